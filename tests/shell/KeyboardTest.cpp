// The reader by keyboard alone, on the guide book and on small books: Tab through the tool bar,
// the pane and the page; F6 between the pane, the page and the find bar; the pane's pages by
// Ctrl+Tab and Ctrl+PgDn; the text size keys and Ctrl+wheel; the menu keys; Ctrl+O and books
// dropped on the window. Keys go in as QTest key events to the widget with the focus.
#include "ShellFixtures.h"

#include "navigation/QBPagecontrol.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/viewer/FindBar.h"
#include "platform/viewer/FramView.h"
#include "platform/viewer/HtmlBrowser.h"
#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"
#include "tests/support/EffectsRecorder.h"

#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <limits>
#include <sys/stat.h>

using namespace shelltest;

namespace {

const char* const Guide = QBV_BINARY_DIR "/samples/guide.qbf";

// One main window, shown and active, on a book; effects recorded.
class TKeyReader {
public:
    explicit TKeyReader(const QString& Book = QString::fromLatin1(Guide))
        : Scope(Effects), Main(new TFrmMain(nullptr)) {
        Main->OpenFile(Book, {});
        Main->Widget()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Main->Widget()));
    }
    ~TKeyReader() { delete Main; }

    // A key as the reader types it, to whatever has the focus.
    void Press(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        QWidget* Focus = QApplication::focusWidget();
        QTest::keyClick(Focus ? Focus : Main->Widget(), Qt::Key(Key), Mods);
    }
    THtmlBrowser* Page() const { return Main->FViewer->ActiveViewer()->Browser(); }
    TQBPagecontrol& Pane() const { return *Main->FPane; }
    // What has the focus: a control of the window by its name, the pane's controls (where
    // there is a pane), the page or the find bar.
    QString Focus() const {
        QWidget* F = QApplication::focusWidget();
        if (!F) return "nothing";
        if (F == Page()) return "page";
        if (F == Main->FViewer->FindBar()->Edit()) return "find";
        if (TQBPagecontrol* P = Main->FPane) {
            const std::pair<TControl*, const char*> Pane[] = {
                {P->ContentTree(), "tree"},           {P->KeywordEdit(), "keyword edit"},
                {P->Keywordlist(), "keywords"},       {P->SearchEdit(), "search edit"},
                {P->SearchButton(), "search button"}, {P->ResultList(), "results"}};
            for (const auto& [Control, Name] : Pane)
                if (Control->Widget() == F) return Name;
        }
        for (int I = 0; I < Main->ComponentCount(); ++I)
            if (auto* C = dynamic_cast<TControl*>(Main->Components(I)); C && C->Widget() == F)
                return C->Name();
        return F->metaObject()->className();
    }
    TControl& Control(const char* Name) const {
        auto* C = dynamic_cast<TControl*>(Main->FindComponent(QString::fromLatin1(Name)));
        EXPECT_NE(C, nullptr) << Name;
        return *C;
    }

    TRecordingEffects Effects;
    TEffectsScope Scope;
    TFrmMain* Main;
};

TEST(Keyboard, TabGoesThroughTheToolBarThePaneAndThePage) {
    TKeyReader R;
    EXPECT_EQ(R.Focus(), "page") << "the keyboard starts on the page";
    // The page's links come first; Tab leaves the page after its last one.
    QStringList Seen;
    for (int I = 0; I < 40 && R.Focus() == "page"; ++I)
        R.Press(Qt::Key_Tab);
    // Back and forward are disabled at the start of the history, so Tab passes them over.
    for (int I = 0; I < 7; ++I) {
        Seen << R.Focus();
        R.Press(Qt::Key_Tab);
    }
    EXPECT_EQ(Seen,
              (QStringList{"GODEFAULT", "PRINT", "INCFONT", "DECFONT", "ABOUT", "tree", "page"}));
    R.Press(Qt::Key_Backtab);
    EXPECT_EQ(R.Focus(), "tree");
    R.Press(Qt::Key_Backtab);
    EXPECT_EQ(R.Focus(), "ABOUT");

    // Space and Return press a button of the tool bar, as a click does.
    R.Control("INCFONT").Widget()->setFocus(Qt::TabFocusReason);
    R.Press(Qt::Key_Space);
    EXPECT_EQ(R.Main->FViewer->DefFontSize(), 14);
    R.Press(Qt::Key_Return);
    EXPECT_EQ(R.Main->FViewer->DefFontSize(), 16);
    R.Press(Qt::Key_Tab);
    EXPECT_EQ(R.Focus(), "DECFONT");
    R.Press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(R.Main->FViewer->DefFontSize(), 14);
    R.Control("ABOUT").Widget()->setFocus(Qt::TabFocusReason);
    R.Press(Qt::Key_Space);
    ASSERT_NE(FrmPopup, nullptr) << "ABOUT opens the about page";
    EXPECT_TRUE(R.Effects.Messages.empty());
}

// The pane's page between the tool bar and the page, its controls in their order.
TEST(Keyboard, TheIndexAndSearchPagesInTabOrder) {
    TKeyReader R;
    R.Pane().SetTabIndex(1);
    R.Pane().KeywordEdit()->Widget()->setFocus(Qt::TabFocusReason);
    R.Press(Qt::Key_Backtab);
    EXPECT_EQ(R.Focus(), "ABOUT") << "the pane comes after the tool bar";
    R.Press(Qt::Key_Tab);
    EXPECT_EQ(R.Focus(), "keyword edit");
    R.Press(Qt::Key_Tab);
    EXPECT_EQ(R.Focus(), "keywords");
    R.Press(Qt::Key_Tab);
    EXPECT_EQ(R.Focus(), "page");
    R.Pane().SetTabIndex(2);
    R.Pane().SearchEdit()->Widget()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(R.Pane().SearchEdit()->Widget(), "contents");
    R.Press(Qt::Key_Tab);
    EXPECT_EQ(R.Focus(), "search button");
    R.Press(Qt::Key_Space);
    ASSERT_GT(R.Pane().ResultList()->Items()->Count(), 0) << "Space on the button searches";
    R.Press(Qt::Key_Tab);
    EXPECT_EQ(R.Focus(), "results");
    R.Press(Qt::Key_Down);
    EXPECT_FALSE(R.Main->FCurrentTopic.isEmpty());
    R.Press(Qt::Key_Tab);
    EXPECT_EQ(R.Focus(), "page");
}

// Typing in the Index or Search page's edit is enough: Return shows the keyword the text chose,
// Up and Down move through the list below as they do in the list.
TEST(Keyboard, TheIndexAndSearchListsFromTheirEdits) {
    TKeyReader R;
    R.Press(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(R.Focus(), "keyword edit");
    QTest::keyClicks(QApplication::focusWidget(), "print");
    EXPECT_EQ(R.Main->FViewer->CurrentFile(), "index") << "typing only chooses";
    R.Press(Qt::Key_Return);
    EXPECT_EQ(R.Main->FViewer->CurrentFile(), "printing");
    R.Press(Qt::Key_Down);
    EXPECT_EQ(R.Main->FViewer->CurrentFile(), "qbc/making") << "qbc, as its first sub-keyword";
    R.Press(Qt::Key_Up);
    EXPECT_EQ(R.Main->FViewer->CurrentFile(), "printing");
    EXPECT_EQ(R.Focus(), "keyword edit");

    R.Press(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(R.Focus(), "search edit");
    QTest::keyClicks(QApplication::focusWidget(), "keyboard");
    R.Press(Qt::Key_Return);
    TListBox& Results = *R.Pane().ResultList();
    ASSERT_GT(Results.Items()->Count(), 0);
    R.Press(Qt::Key_Down);
    EXPECT_EQ(Results.ItemIndex(), 0);
    EXPECT_EQ(R.Main->FViewer->DocumentTitle(), Results.Items()->Strings()[0]);
    EXPECT_EQ(R.Focus(), "search edit");
    EXPECT_EQ(R.Effects.Beeps, 0);
}

// While the Search page shows, its List Topics button is the window's default: Return in its
// edit searches, but a button of the tool bar, a link of the page, the contents and the lists
// take Return themselves, as the search would start again and drop the result chosen.
TEST(Keyboard, ReturnIsTheFocusedControlsBesideTheDefaultButton) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("book.qbf");
    WriteBook(
        Path,
        {{"|CONFIG", "CONTENTS=a\n"},
         {"|MAINFORM", TemplateResource(FullTemplate)},
         {"a", "<html><body bgcolor=\"#ffffff\"><p>Page A, a word</p><p><a href=\"b\">to B</a></p>"
               "</body></html>"},
         {"b", "<html><body bgcolor=\"#ffffff\"><p>Page B, a word</p></body></html>"}});
    TKeyReader R(Path);
    TListBox& Results = *R.Pane().ResultList();
    R.Press(Qt::Key_Tab, Qt::ControlModifier);
    R.Press(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(R.Focus(), "search edit");
    QTest::keyClicks(QApplication::focusWidget(), "word");
    R.Press(Qt::Key_Return);
    ASSERT_EQ(Results.Count(), 2) << "Return in the edit searches";
    Results.SetItemIndex(0);
    ASSERT_EQ(R.Main->FViewer->CurrentFile(), "a");
    R.Pane().SearchEdit()->SetText("nothing");
    const int Size = R.Main->FViewer->DefFontSize();
    const struct {
        const char* Name;
        std::function<void()> Focus;
        std::function<bool()> Done;
    } Cases[] = {
        {"a button of the tool bar (a push button)",
         [&] { R.Control("INCFONT").Widget()->setFocus(Qt::TabFocusReason); },
         [&] { return R.Main->FViewer->DefFontSize() == Size + 2; }},
        {"a link of the page",
         [&] {
             R.Page()->setFocus(Qt::TabFocusReason);
             R.Press(Qt::Key_Tab);
         },
         [&] { return R.Main->FViewer->CurrentFile() == "b"; }},
        {"the result list", [&] { Results.Widget()->setFocus(Qt::TabFocusReason); },
         [&] { return R.Main->FViewer->CurrentFile() == "a"; }},
        {"a speed button", [&] { R.Control("GOBACK").Widget()->setFocus(Qt::TabFocusReason); },
         [&] { return R.Main->FViewer->CurrentFile() == "b"; }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Case.Focus();
        R.Press(Qt::Key_Return);
        EXPECT_TRUE(Case.Done());
        EXPECT_EQ(Results.Count(), 2) << "no search for the edit's text";
        EXPECT_EQ(R.Pane().ListedText(), "word");
    }
}

// F6 and Shift+F6 go round the pane, the page and the find bar while it shows; from anywhere
// else F6 starts at the pane and Shift+F6 at the last.
TEST(Keyboard, F6GoesRoundThePaneThePageAndTheFindBar) {
    TKeyReader R;
    const struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        const char* Focus;
    } Steps[] = {
        {Qt::Key_F6, Qt::NoModifier, "tree"},
        {Qt::Key_F6, Qt::NoModifier, "page"},
        {Qt::Key_F6, Qt::NoModifier, "tree"},
        {Qt::Key_F6, Qt::ShiftModifier, "page"},
        {Qt::Key_F, Qt::ControlModifier, "find"},
        {Qt::Key_F6, Qt::NoModifier, "tree"},
        {Qt::Key_F6, Qt::NoModifier, "page"},
        {Qt::Key_F6, Qt::NoModifier, "find"},
        {Qt::Key_F6, Qt::ShiftModifier, "page"},
        {Qt::Key_F6, Qt::ShiftModifier, "tree"},
        {Qt::Key_F6, Qt::ShiftModifier, "find"},
        {Qt::Key_Escape, Qt::NoModifier, "page"},
        {Qt::Key_F6, Qt::ShiftModifier, "tree"},
        {Qt::Key_Tab, Qt::ControlModifier, "keyword edit"},
        {Qt::Key_F6, Qt::NoModifier, "page"},
        {Qt::Key_F6, Qt::NoModifier, "keyword edit"},
    };
    for (const auto& Step : Steps) {
        R.Press(Step.Key, Step.Mods);
        EXPECT_EQ(R.Focus(), Step.Focus)
            << QKeySequence(Step.Key | Step.Mods).toString().toStdString();
    }
    R.Control("GODEFAULT").Widget()->setFocus(Qt::TabFocusReason);
    R.Press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(R.Focus(), "page");
    R.Control("GODEFAULT").Widget()->setFocus(Qt::TabFocusReason);
    R.Press(Qt::Key_F6);
    EXPECT_EQ(R.Focus(), "keyword edit");
}

// Without a pane the page comes first and the find bar after it, where the other controls of
// the window stand around the viewer in the order the template gives.
TEST(Keyboard, TheFindBarComesAfterThePageWithoutAPane) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("book.qbf");
    WriteBook(Path, {{"|CONFIG", "CONTENTS=a.htm\n"},
                     {"|MAINFORM", TemplateResource(R"(object Book: TForm
  object Before: TButton
    Caption = 'Before'
  end
  object View: TFrameViewer
    Align = alClient
  end
  object After: TButton
    Caption = 'After'
  end
end
)")},
                     {"a.htm", "<html><body><p>Page A</p></body></html>"}});
    TKeyReader R(Path);
    EXPECT_EQ(R.Focus(), "page") << "the keyboard starts on the page";
    const struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        const char* Focus;
    } Steps[] = {
        {Qt::Key_F, Qt::ControlModifier, "find"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "page"},
        {Qt::Key_Tab, Qt::NoModifier, "find"},
        {Qt::Key_Tab, Qt::NoModifier, "After"},
        {Qt::Key_Tab, Qt::NoModifier, "Before"},
        {Qt::Key_Tab, Qt::NoModifier, "page"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Before"},
    };
    for (const auto& Step : Steps) {
        R.Press(Step.Key, Step.Mods);
        EXPECT_EQ(R.Focus(), Step.Focus)
            << QKeySequence(Step.Key | Step.Mods).toString().toStdString();
    }
}

// The pages of a frameset shown after the window was bound stand where the viewer stands in
// the Tab order, in the order of their frames: after the pane, before the find bar.
TEST(Keyboard, FramePagesMadeLaterComeWhereTheViewerStands) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("book.qbf");
    WriteBook(Path, {{"|CONFIG", "CONTENTS=a.htm\n"},
                     {"|MAINFORM", TemplateResource(FullTemplate)},
                     {"a.htm", "<html><body><p>Page A</p></body></html>"},
                     {"frames.htm", "<html><frameset cols=\"30%,*\"><frame name=\"left\" "
                                    "src=\"l.htm\"><frameset rows=\"50%,*\"><frame "
                                    "name=\"top\" src=\"t.htm\"><frame name=\"bottom\" "
                                    "src=\"b.htm\"></frameset></frameset></html>"},
                     {"l.htm", "<html><body><p>Left</p></body></html>"},
                     {"t.htm", "<html><body><p>Top</p></body></html>"},
                     {"b.htm", "<html><body><p>Bottom</p></body></html>"}});
    TKeyReader R(Path);
    R.Main->ExecCommand("d:frames.htm");
    TFrameViewer& View = *R.Main->FViewer;
    ASSERT_EQ(View.FrameNames(), (QStringList{"left", "top", "bottom"}));
    const auto Focus = [&]() -> QString {
        for (const QString& Name : View.FrameNames())
            if (QApplication::focusWidget() == View.FindViewer(Name)->Browser()) return Name;
        return R.Focus();
    };
    R.Pane().ContentTree()->Widget()->setFocus(Qt::TabFocusReason);
    QStringList Forward{Focus()}, Backward;
    for (int I = 0; I < 3; ++I) {
        R.Press(Qt::Key_Tab);
        Forward << Focus();
    }
    R.Press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(Focus(), "find");
    for (int I = 0; I < 4; ++I) {
        R.Press(Qt::Key_Backtab, Qt::ShiftModifier);
        Backward << Focus();
    }
    EXPECT_EQ(Forward, (QStringList{"tree", "left", "top", "bottom"}));
    EXPECT_EQ(Backward, (QStringList{"bottom", "top", "left", "tree"}));
}

// Ctrl+Tab and Ctrl+PgDn go to the next page whose tab shows, from anywhere in the window, and
// the focus goes with them.
TEST(Keyboard, CtrlTabAndCtrlPageDownSwitchThePanesPages) {
    const struct {
        const char* Config;
        std::vector<std::tuple<int, Qt::KeyboardModifiers, int, const char*>> Steps;
    } Cases[] = {
        {"CONTENTS=a.htm\n",
         {{Qt::Key_Tab, Qt::ControlModifier, 1, "keyword edit"},
          {Qt::Key_Tab, Qt::ControlModifier, 2, "search edit"},
          {Qt::Key_Tab, Qt::ControlModifier, 0, "tree"},
          {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2, "search edit"},
          {Qt::Key_PageUp, Qt::ControlModifier, 1, "keyword edit"},
          {Qt::Key_PageDown, Qt::ControlModifier, 2, "search edit"},
          {Qt::Key_PageDown, Qt::ControlModifier, 0, "tree"},
          {Qt::Key_PageUp, Qt::ControlModifier, 2, "search edit"}}},
        {"CONTENTS=a.htm\nSHOWINDEX=0\n",
         {{Qt::Key_Tab, Qt::ControlModifier, 2, "search edit"},
          {Qt::Key_PageDown, Qt::ControlModifier, 0, "tree"},
          {Qt::Key_PageUp, Qt::ControlModifier, 2, "search edit"}}},
        {"CONTENTS=a.htm\nSHOWINDEX=0\nSHOWSEARCH=0\n",
         {{Qt::Key_Tab, Qt::ControlModifier, 0, "tree"},
          {Qt::Key_PageUp, Qt::ControlModifier, 0, "tree"}}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Config);
        QTemporaryDir Dir;
        const QString Path = Dir.filePath("book.qbf");
        WriteBook(Path, {{"|CONFIG", Case.Config},
                         {"|MAINFORM", TemplateResource(FullTemplate)},
                         {"|KEYWORDS", "word\ta.htm\t\r\n"},
                         {"a.htm", "<html><body><p>Page A</p></body></html>"}});
        TKeyReader R(Path);
        EXPECT_EQ(R.Focus(), "page");
        for (const auto& [Key, Mods, Page, Focus] : Case.Steps) {
            R.Press(Key, Mods);
            EXPECT_EQ(R.Pane().TabIndex(), Page);
            EXPECT_EQ(R.Focus(), Focus);
        }
    }
}

// Ctrl+=, Ctrl++ and the keypad's plus step as A+ does and Ctrl+- as A- does, but both stop at
// the ends of the range; Ctrl+0 goes back to the book's own size. The A+ button still starts
// again at the smallest size after the largest.
TEST(Keyboard, TextSizeKeysStopAtTheEndsAndCtrlZeroGoesBack) {
    TKeyReader R;
    TFrameViewer& View = *R.Main->FViewer;
    ASSERT_EQ(View.DefFontSize(), 12) << "the guide's DEFFONTSIZE";
    const auto TextHeight = [&] { return R.Page()->document()->size().height(); };
    const double Before = TextHeight();
    const struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        int Size;
    } Steps[] = {
        {Qt::Key_Equal, Qt::ControlModifier, 14},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 16},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 18},
        {Qt::Key_Plus, Qt::ControlModifier, 20},
        {Qt::Key_Equal, Qt::ControlModifier, 22},
        {Qt::Key_Equal, Qt::ControlModifier, 24},
        {Qt::Key_Equal, Qt::ControlModifier, 24},
        {Qt::Key_0, Qt::ControlModifier, 12},
        {Qt::Key_Minus, Qt::ControlModifier, 10},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 8},
        {Qt::Key_Minus, Qt::ControlModifier, 6},
        {Qt::Key_Minus, Qt::ControlModifier, 4},
        {Qt::Key_Minus, Qt::ControlModifier, 4},
        {Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, 12},
        {Qt::Key_0, Qt::ControlModifier, 12},
    };
    for (const auto& Step : Steps) {
        R.Press(Step.Key, Step.Mods);
        EXPECT_EQ(View.DefFontSize(), Step.Size)
            << QKeySequence(Step.Key | Step.Mods).toString().toStdString();
    }
    R.Press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_GT(TextHeight(), Before) << "the page's text is larger";
    R.Press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(TextHeight(), Before) << "and as it was";

    // The keys act wherever the focus is in the window.
    R.Press(Qt::Key_F6);
    ASSERT_EQ(R.Focus(), "tree");
    R.Press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(View.DefFontSize(), 14);

    // A notch of the wheel with Ctrl on the page is a step; a fine wheel's parts add up to one.
    QWidget* Surface = R.Page()->viewport();
    const auto Wheel = [&](int Delta) {
        const QPointF At(20, 20);
        QWheelEvent Event(At, Surface->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Surface, &Event);
    };
    Wheel(120);
    EXPECT_EQ(View.DefFontSize(), 16);
    Wheel(-120);
    Wheel(-120);
    EXPECT_EQ(View.DefFontSize(), 12);
    Wheel(60);
    EXPECT_EQ(View.DefFontSize(), 12);
    Wheel(60);
    EXPECT_EQ(View.DefFontSize(), 14);
    // A device's wildest deltas, one after another, stop at the ends as the keys do.
    const struct {
        int Delta;
        int Size;
    } Huge[] = {
        {std::numeric_limits<int>::max(), 24}, {std::numeric_limits<int>::max(), 24},
        {std::numeric_limits<int>::min(), 4},  {std::numeric_limits<int>::min(), 4},
        {std::numeric_limits<int>::max(), 24}, {-120, 22},
    };
    for (const auto& Turn : Huge) {
        Wheel(Turn.Delta);
        EXPECT_EQ(View.DefFontSize(), Turn.Size) << Turn.Delta;
    }
    R.Press(Qt::Key_0, Qt::ControlModifier);

    auto& Larger = dynamic_cast<TSpeedButton&>(R.Control("INCFONT"));
    for (int I = 0; I < 6; ++I)
        Larger.Click();
    EXPECT_EQ(View.DefFontSize(), 24);
    Larger.Click();
    EXPECT_EQ(View.DefFontSize(), 8) << "the button wraps as INCFONT does";
    EXPECT_EQ(R.Effects.Beeps, 0);
}

// Shift+F10 and the Menu key open the page's menu where the page is; elsewhere the menu of
// what has the focus, when it has one.
TEST(Keyboard, MenuKeysOpenThePagesMenu) {
    TKeyReader R;
    auto* PageMenu = dynamic_cast<TPopupMenu*>(R.Main->FViewer->PopupMenu());
    ASSERT_NE(PageMenu, nullptr);
    for (const auto& [Key, Mods] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        SCOPED_TRACE(Key);
        ASSERT_EQ(R.Focus(), "page");
        R.Press(Key, Mods);
        QWidget* Open = QApplication::activePopupWidget();
        ASSERT_NE(Open, nullptr);
        EXPECT_EQ(Open, PageMenu->Menu());
        const QRect PageOnScreen(R.Page()->mapToGlobal(QPoint(0, 0)), R.Page()->size());
        EXPECT_TRUE(PageOnScreen.contains(Open->geometry().topLeft()));
        // The menu takes the keys: Escape closes it and the page has the focus again.
        QTest::keyClick(Open, Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    R.Pane().SetTabIndex(2);
    R.Pane().SearchEdit()->Widget()->setFocus(Qt::TabFocusReason);
    R.Press(Qt::Key_F10, Qt::ShiftModifier);
    QWidget* Open = QApplication::activePopupWidget();
    ASSERT_NE(Open, nullptr);
    EXPECT_NE(Open, PageMenu->Menu()) << "the edit's own menu";
    Open->close();
}

// A book chosen in the file dialog (Ctrl+O) or dropped on the window opens as a later start's
// book does; a file that is no book, or one the reader cannot open, leaves the open book
// shown with a message, where the opening would have ended the reader.
TEST(Keyboard, ChosenAndDroppedBooksOpenAsFurtherBooks) {
    QTemporaryDir Dir;
    const QString First = Dir.filePath("first.qbf");
    WriteBook(First, {{"|CONFIG", "TITLE=First\nCONTENTS=a.htm\n"},
                      {"|MAINFORM", TemplateResource(FullTemplate)},
                      {"a.htm", "<html><body><p>Page A</p></body></html>"}});
    const QString Second = Dir.filePath("second.qbf");
    WriteBook(Second, {{"|CONFIG", "TITLE=Second\nCONTENTS=x.htm\n"},
                       {"|MAINFORM", TemplateResource(ViewerTemplate)},
                       {"x.htm", "<html><body><p>Page X</p></body></html>"}});
    // A copy of the reader with the second book behind it, as qbc append makes it.
    const QString Running = Dir.filePath("second-book");
    QProcess Append;
    Append.start(QBV_BINARY_DIR "/tools/qbc",
                 {"append", "--quiet", Second, QBV_BINARY_DIR "/shell/qbv", "-o", Running});
    ASSERT_TRUE(Append.waitForFinished());
    ASSERT_EQ(Append.exitCode(), 0) << Append.readAllStandardError().toStdString();
    const QString NoBook = Dir.filePath("notes.txt");
    {
        QFile F(NoBook);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray(4096, 'x'));
    }
    const QString Newer = Dir.filePath("newer.qbf");
    WriteBook(Newer, {{"|CONFIG", "CONTENTS=x.htm\n"}, {"x.htm", "x"}}, 101);
    // Files a hostile or careless drop gives: a pipe that no writer opens, devices that never
    // end, a folder, a huge file of nothing, links that lead round in a loop, and a book cut
    // short as one being written.
    const QString Pipe = Dir.filePath("pipe.qbf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
    const QString Huge = Dir.filePath("huge.qbf");
    {
        QFile F(Huge);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        ASSERT_TRUE(F.resize(qint64(10) << 30));
    }
    const QString Loop = Dir.filePath("loop.qbf");
    ASSERT_TRUE(QFile::link(Dir.filePath("loop2.qbf"), Loop));
    ASSERT_TRUE(QFile::link(Loop, Dir.filePath("loop2.qbf")));
    const QString Half = Dir.filePath("half.qbf");
    {
        QFile From(Second), To(Half);
        ASSERT_TRUE(From.open(QIODevice::ReadOnly));
        ASSERT_TRUE(To.open(QIODevice::WriteOnly));
        To.write(From.read(From.size() / 2));
    }
    const auto NotABook = [](const QString& File) {
        return "The file \"" + File + "\" is not a book.";
    };

    const struct {
        const char* Name;
        QString File;
        QString Caption, Shown, Message;
    } Cases[] = {
        {"a book", Second, "Second", "x.htm", {}},
        {"a self-running book", Running, "Second", "x.htm", {}},
        {"the open book", First, "First", "a.htm", {}},
        {"no book", NoBook, "First", "a.htm", "The file \"" + NoBook + "\" is not a book."},
        {"missing", Dir.filePath("gone.qbf"), "First", "a.htm",
         "The file \"" + Dir.filePath("gone.qbf") + "\" does not exist."},
        {"newer format", Newer, "First", "a.htm",
         "This viewer is not up-to-date. Please get a newer version."},
        {"a pipe", Pipe, "First", "a.htm", NotABook(Pipe)},
        {"an endless device", "/dev/zero", "First", "a.htm", NotABook("/dev/zero")},
        {"a random device", "/dev/urandom", "First", "a.htm", NotABook("/dev/urandom")},
        {"a folder", Dir.path(), "First", "a.htm", NotABook(Dir.path())},
        {"ten gigabytes of nothing", Huge, "First", "a.htm", NotABook(Huge)},
        {"a loop of links", Loop, "First", "a.htm", "The file \"" + Loop + "\" does not exist."},
        {"a book being written", Half, "First", "a.htm", NotABook(Half)},
    };
    for (const bool Dropped : {false, true}) {
        for (const auto& Case : Cases) {
            SCOPED_TRACE(std::string(Dropped ? "dropped: " : "chosen: ") + Case.Name);
            TKeyReader R(First);
            if (Dropped) {
                QMimeData Data;
                Data.setUrls({QUrl::fromLocalFile(Case.File)});
                QWidget* On = R.Page()->viewport();
                QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton,
                                      Qt::NoModifier);
                QApplication::sendEvent(On, &Enter);
                EXPECT_TRUE(Enter.isAccepted());
                QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton,
                                Qt::NoModifier);
                QApplication::sendEvent(On, &Drop);
                EXPECT_TRUE(Drop.isAccepted());
                EXPECT_EQ(R.Main->Caption(), "First") << "opened once the drop has returned";
                QTest::qWait(1);
            } else {
                R.Effects.ChosenFile = Case.File;
                R.Press(Qt::Key_O, Qt::ControlModifier);
                ASSERT_EQ(R.Effects.FileDialogs.size(), 1u);
                const auto& Dialog = R.Effects.FileDialogs[0];
                EXPECT_EQ(Dialog.Owner, R.Main->Widget());
                EXPECT_EQ(Dialog.Title, "Open a book");
                EXPECT_EQ(Dialog.Folder, Dir.path());
                EXPECT_EQ(Dialog.Filters,
                          (QStringList{"Books (*.qbf)", "All files, self-running books too (*)"}));
            }
            EXPECT_EQ(R.Main->Caption(), Case.Caption);
            ASSERT_NE(R.Main->FViewer, nullptr);
            EXPECT_EQ(R.Main->FViewer->CurrentFile(), Case.Shown);
            QStringList Messages;
            for (const auto& M : R.Effects.Messages)
                Messages << M.Text;
            EXPECT_EQ(Messages, Case.Message.isEmpty() ? QStringList() : QStringList{Case.Message});
            EXPECT_TRUE(R.Effects.Halts.empty());
        }
    }

    // Cancelled: nothing changes. A drag of text, not of a file, is no drop of a book.
    TKeyReader R(First);
    R.Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(R.Effects.FileDialogs.size(), 1u);
    EXPECT_EQ(R.Main->Caption(), "First");
    QMimeData Text;
    Text.setText(Second);
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(R.Main->Widget(), &Enter);
    EXPECT_FALSE(Enter.isAccepted());
}

} // namespace

int main(int argc, char** argv) {
    return RunOnThousandPixelScreen(argc, argv, RegisterTemplateClasses);
}
