// A search on a book made by qbc, as a reader uses it: results told apart by their entry names
// where titles repeat, and the page of a result with the searched words marked until a link
// leads to another page.
#include "ShellFixtures.h"

#include "navigation/QBPagecontrol.h"
#include "platform/controls/StdCtrls.h"
#include "platform/viewer/FindBar.h"
#include "platform/viewer/FramView.h"
#include "platform/viewer/HtmlBrowser.h"
#include "shell/uQBviewMain.h"
#include "tests/support/EffectsRecorder.h"
#include "tests/support/QtTestApp.h"
#include "tools/qbcBuild.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

using namespace shelltest;

// Builds a small book from pages written to a temporary folder, opens it in the main window and
// drives the search with real key and mouse events. The fixture makes the book afresh for each
// test; the tests then type a query, click a result by row and read back the current topic, the
// find bar and the marks on the page. The expected lists and counts follow from the words in the
// fixture's pages, so a change to a page's text changes them too.
QBV_TEST_APPLICATION(QApplication);

namespace {

class SearchHits : public testing::Test {
protected:
    void SetUp() override {
        Write("book.cfg", "CONTENTS=index.htm\n");
        Write("window.bin", TemplateResource(FullTemplate));
        Write("index.htm", "<html><head><title>Start</title></head><body><p>start</p></body>"
                           "</html>");
        // The link stands at the top and the searched words below 120 filler lines, so they start
        // out of view: a scroll bar above zero then proves the page moved to the first mark.
        // "pineapple" gives a match inside a longer word.
        QByteArray Fruit = "<html><head><title>Fruit</title></head><body>"
                           "<p>Go <a href=\"other.htm\">elsewhere</a>.</p>";
        for (int I = 0; I < 120; ++I)
            Fruit += "<p>line</p>";
        Fruit += "<p>An Apple and a pear.</p><p>More pineapple.</p></body></html>";
        Write("fruit.htm", Fruit);
        Write("other.htm", "<html><head><title>Other</title></head><body><p>apple</p></body>"
                           "</html>");
        // Two pages with the same title, "Index", so that their results can be told apart only by
        // entry name.
        for (const char* Letter : {"A", "B"})
            Write(QByteArray("genindex-") + Letter + ".html",
                  QByteArray("<html><head><title>Index</title></head><body><p>") + Letter +
                      ": apple</p></body></html>");
        Path = Out.filePath("book.qbf");
        // The pages have to be on disk by now, as the book is built from the folder as it stands.
        BuildBook(Source.path(), Path, TQbcOutput{});
        Main = std::make_unique<TFrmMain>(nullptr);
        Main->OpenFile(Path, QString());
        ASSERT_NE(Main->FPane, nullptr);
        ASSERT_NE(Main->FViewer, nullptr);
        Main->Widget()->activateWindow();
        // Keyboard focus is held only in an active window; the later check that the list has the
        // focus depends on it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main->Widget()));
    }
    void Write(const QByteArray& Name, const QByteArray& Bytes) {
        QFile F(Source.filePath(QString::fromLatin1(Name)));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }
    // Searches as the reader does: the Search page, the words typed, the button.
    void SearchFor(const QString& Text) {
        TQBPagecontrol* Pane = Main->FPane;
        Pane->SetTabIndex(2);
        // Typed keys add to the text already there, so the field is emptied first.
        Pane->SearchEdit()->LineEdit()->clear();
        QTest::keyClicks(Pane->SearchEdit()->LineEdit(), Text);
        QTest::mouseClick(Pane->SearchButton()->Widget(), Qt::LeftButton);
    }
    // Row counts from 0. The click goes to the viewport, where an item view takes its mouse events
    // and which visualRect measures in.
    void ClickResult(int Row) {
        QListView* L = Main->FPane->ResultList()->ListView();
        QTest::mouseClick(L->viewport(), Qt::LeftButton, {},
                          L->visualRect(L->model()->index(Row, 0)).center());
    }
    THtmlBrowser* Page() const { return Main->FViewer->ActiveViewer()->Browser(); }
    // The marked texts in the order the browser holds them, with the page's own letter case: a
    // search for "apple" can give "Apple".
    QStringList Marked() const {
        QStringList Texts;
        for (const QTextEdit::ExtraSelection& Mark : Page()->extraSelections())
            Texts << Mark.cursor.selectedText();
        return Texts;
    }

    QTemporaryDir Source, Out;
    QString Path;
    // Scope refers to Effects and so comes after it; Main, declared last, is destroyed first,
    // while both and the folders still exist.
    TRecordingEffects Effects;
    TEffectsScope Scope{Effects};
    std::unique_ptr<TFrmMain> Main;
};

TEST_F(SearchHits, RepeatedTitlesShowTheirEntryNamesInTheListsOrder) {
    SearchFor("apple");
    EXPECT_EQ(Main->FPane->ResultList()->Items()->Strings(),
              (QStringList{"Fruit", "Index  (genindex-A)", "Index  (genindex-B)", "Other"}));
    ClickResult(2);
    EXPECT_EQ(Main->FCurrentTopic, "genindex-B");
    EXPECT_TRUE(Page()->toPlainText().contains("B: apple"));
}

TEST_F(SearchHits, AResultsPageShowsBothWordsMarkedUntilALinkLeadsOn) {
    SearchFor("apple PEAR");
    // value(0) gives an empty string for an empty list, so a search without results fails here
    // instead of reading out of range.
    ASSERT_EQ(Main->FPane->ResultList()->Items()->Strings().value(0), "Fruit");
    ClickResult(0);
    ASSERT_EQ(Main->FCurrentTopic, "fruit");
    TFindBar* Find = Main->FViewer->FindBar();
    EXPECT_TRUE(Find->isVisible());
    EXPECT_EQ(Find->Edit()->text(), "apple PEAR");
    EXPECT_EQ(Find->Status()->text(), "1 of 3");
    // Letter case folded and inside longer words, as the search found the page.
    EXPECT_EQ(Marked(), (QStringList{"Apple", "pear", "apple"}));
    const QList<QTextEdit::ExtraSelection> Marks = Page()->extraSelections();
    ASSERT_FALSE(Marks.isEmpty());
    EXPECT_TRUE(Page()->viewport()->rect().contains(Page()->cursorRect(Marks[0].cursor)))
        << "the first is scrolled into view";
    EXPECT_GT(Page()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(Main->FPane->ResultList()->ListView()->hasFocus())
        << "the list keeps the focus, for the next result";

    // The next result by keyboard marks its page in turn.
    QTest::keyClick(Main->FPane->ResultList()->ListView(), Qt::Key_Down);
    // This page has "apple" but no "pear": one of the words is enough for a result, hence the
    // single mark.
    ASSERT_EQ(Main->FCurrentTopic, "genindex-A");
    EXPECT_EQ(Marked(), QStringList{"apple"});
    EXPECT_EQ(Find->Status()->text(), "1 of 1");

    // Back on the first result; a larger text keeps the marks; its link leads to another page,
    // which shows none.
    ClickResult(0);
    ASSERT_EQ(Marked().size(), 3);
    Main->ExecCommand("INCFONT");
    EXPECT_EQ(Marked(), (QStringList{"Apple", "pear", "apple"}));
    EXPECT_EQ(Find->Status()->text(), "1 of 3");
    Page()->verticalScrollBar()->setValue(0);
    // Called for its effect: it completes the layout after the larger text, so that cursorRect
    // gives the link's final place.
    Page()->document()->documentLayout()->documentSize();
    QTextCursor Link = Page()->document()->find("elsewhere");
    ASSERT_FALSE(Link.isNull());
    // One character into the link, then two pixels left of that point, puts the click on its first
    // letter.
    Link.setPosition(Link.selectionStart() + 1);
    QTest::mouseClick(Page()->viewport(), Qt::LeftButton, {},
                      Page()->cursorRect(Link).center() - QPoint(2, 0));
    ASSERT_EQ(Main->FViewer->CurrentFile(), "other");
    ASSERT_FALSE(Page()->toPlainText().contains("pear"));
    EXPECT_FALSE(Find->isVisible());
    // The page does contain "apple", so an empty list shows that the marking ended, not that no
    // word matched.
    EXPECT_TRUE(Marked().isEmpty());
}

} // namespace
