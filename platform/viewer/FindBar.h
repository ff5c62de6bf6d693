// The find bar under the pages: finds a text in one page, letter case ignored, marks every
// match and steps through them.
#pragma once

#include <QPointer>
#include <QTextCursor>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class THtmlBrowser;

class TFindBar : public QWidget {
    Q_OBJECT
public:
    explicit TFindBar(QWidget* Parent = nullptr);

    // Shows the bar for Page with the focus in its edit, the text there selected.
    void Open(THtmlBrowser* Page);
    // Hides the bar and clears the marks; the page gets the focus back if the bar had it.
    void Close();
    // The next match after the current one, or the one before it; wraps at the ends.
    void FindNext(bool Backward = false);

    QLineEdit* Edit() const { return FEdit; }
    THtmlBrowser* Page() const { return FPage; }
    int MatchCount() const { return int(FMatches.size()); }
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

    QLabel* FLabel;
    QLineEdit* FEdit;
    QPointer<THtmlBrowser> FPage;
    QMetaObject::Connection FFollowing;
    std::vector<QTextCursor> FMatches;
    int FCurrent = -1;
};
