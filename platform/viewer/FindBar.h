// The find bar under the pages: finds a text in one page, letter case ignored, or the words a
// search found the page by, marks every match and steps through them.
#pragma once

#include "platform/viewer/HtmlBrowser.h"
#include "platform/viewer/PageEngine.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QWidget>
#include <functional>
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

// Words to mark in a page as the search that named them finds them: each wherever it occurs,
// inside longer words too, its characters compared as Fold gives them.
struct TPageWords {
    // What the find bar's edit shows for them.
    QString Text;
    QStringList Words;
    // A character as the words' search compares it (its letter case folded); without one, as it
    // is.
    std::function<QChar(QChar)> Fold;
};

// Where a page's text holds one of the words, in the order of the text. A match may run over
// the zero-width spaces the page's preparation put into overlong runs; where two words overlap,
// the one that starts first is kept, and of two that start together the longer.
std::vector<TTextRange> FindPageWords(QStringView Text, const TPageWords& Words);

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
    // Shows the bar for Page with every place of Words marked and the first scrolled to, the
    // focus left where it is; typing in the edit finds the typed text again. False, and the bar
    // closed, when the page shows none of the words.
    bool ShowWords(THtmlBrowser* Page, const TPageWords& Words);
    // The same on an engine that searches itself: its page's text comes later, so true until
    // then; the bar shows once the words are marked, and closes when the page has none.
    bool ShowWords(TPageEngine* Engine, const TPageWords& Words);
    // The page was shown again (at another text size): the same text, or the same words, found
    // in its new document, the current match kept by its number and scrolled to.
    void FindAgain();
    // The next match after the current one, or the one before it; wraps at the ends.
    void FindNext(bool Backward = false);

    const TFindTexts& Texts() const { return FTexts; }
    void SetTexts(const TFindTexts& Texts);

    QLineEdit* Edit() const { return FEdit; }
    QLabel* Label() const { return FLabel; }
    // Where the bar says how the search went.
    QLabel* Status() const { return FStatus; }
    THtmlBrowser* Page() const { return FPage; }
    int MatchCount() const { return EngineFinds() ? FEngineCount : int(FMatches.size()); }
    // How many matches before and after the current one are marked at most.
    static constexpr int MarkedAround = 500;
    // Document position of the current match, -1 without one.
    int CurrentPosition() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Attach(THtmlBrowser* Page);
    // Finds the text (or the words a search gave) anew in the page's document.
    void Collect();
    void Search();
    // The page was prepared again: the same matches in its new document.
    void Follow();
    QTextCursor CursorAt(const TTextRange& Range) const;
    void Mark();
    void ScrollToCurrent();
    void ShowStatus();
    // The engine's search for the edit's text, one step on or back.
    void EngineFind(bool Backward);
    // Whether the engine's own search finds the edit's text (not the words of a search).
    bool EngineFinds() const { return FEngineFrame && FWords.Words.isEmpty(); }
    void UseEngine(TPageEngine* Engine);
    // The words found in the engine's page text anew and marked there, the current one kept by
    // its number.
    void MarkEngineWords(int Current);
    // Turns back the engine's text of a search now gone.
    quint64 FEngineWords = 0;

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
    // The words a search gave, marked until the reader types; none while the edit's text is
    // what is found.
    TPageWords FWords;
    // Where the matches are, in text order; a cursor is made only for those marked.
    std::vector<TTextRange> FMatches;
    int FCurrent = -1;
};
