// The find bar under the pages: finds a text in one page, letter case ignored, marks every
// match and steps through them.
#pragma once

#include "platform/viewer/HtmlBrowser.h"
#include "platform/viewer/PageEngine.h"

#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;

// What the find bar shows, for its owner to give in the book's language.
struct TFindTexts {
    QString Label = QStringLiteral("Find:");
    QString NotFound = QStringLiteral("Not found");
    // The current match's number and the number of matches stand for %1 and %2.
    QString Matches = QStringLiteral("%1 of %2");
};

class TFindBar : public QWidget {
    Q_OBJECT
public:
    explicit TFindBar(QWidget* Parent = nullptr);

    // Shows the bar for Page with the focus in its edit, the text there selected.
    void Open(THtmlBrowser* Page);
    // The same for a page on an engine that searches itself (the web engine); Frame is its
    // widget, which goes with it.
    void Open(TPageEngine* Engine);
    // Hides the bar and clears the marks; the page gets the focus back if the bar had it.
    void Close();
    // The next match after the current one, or the one before it; wraps at the ends.
    void FindNext(bool Backward = false);

    const TFindTexts& Texts() const { return FTexts; }
    void SetTexts(const TFindTexts& Texts);

    QLineEdit* Edit() const { return FEdit; }
    QLabel* Label() const { return FLabel; }
    // Where the bar says how the search went.
    QLabel* Status() const { return FStatus; }
    THtmlBrowser* Page() const { return FPage; }
    int MatchCount() const { return FEngineFrame ? FEngineCount : int(FMatches.size()); }
    // Document position of the current match, -1 without one.
    int CurrentPosition() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Finds the text anew in the page's document.
    void Collect();
    void Search();
    // The page was prepared again: the same matches in its new document.
    void Follow();
    void Mark();
    void ScrollToCurrent();
    void ShowStatus();
    // The engine's search for the edit's text, one step on or back.
    void EngineFind(bool Backward);

    TFindTexts FTexts;
    QLabel* FLabel;
    QLineEdit* FEdit;
    QLabel* FStatus;
    QPointer<THtmlBrowser> FPage;
    // The engine that searches itself, while its widget is there; its current match and count.
    TPageEngine* FEngine = nullptr;
    QPointer<QFrame> FEngineFrame;
    int FEngineCurrent = 0, FEngineCount = 0;
    QMetaObject::Connection FFollowing;
    std::vector<QTextCursor> FMatches;
    int FCurrent = -1;
};
