// A further book opened into the window that shows a book: its own template replaces the first
// one's, nothing of the first book stays behind, an opening from one of the first template's own
// events is safe, and a failure ends as it does for a first book. The screen is 1000 x 1000.
#include "ShellFixtures.h"

#include "navigation/QBPagecontrol.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/viewer/FramView.h"
#include "platform/viewer/HtmlBrowser.h"
#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"
#include "tests/support/EffectsRecorder.h"

#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryFile>
#include <QTest>

using namespace shelltest;

namespace {

// A pane, buttons, a viewer with its page menu, a status bar and a main menu.
const char* const FirstTemplate = R"(object Book: TForm
  Caption = 'First template'
  Menu = Menus
  object Pane: TQBPagecontrol
    Align = alLeft
    Width = 180
  end
  object GOBACK: TSpeedButton
    Left = 200
    Width = 40
    Height = 30
    Hint = 'GOBACK'
    Caption = 'GOBACK'
  end
  object Button1: TButton
    Left = 250
    Caption = 'Other'
  end
  object View: TFrameViewer
    Align = alClient
    PopupMenu = PageMenu
  end
  object Status: TStatusBar
  end
  object PageMenu: TPopupMenu
  end
  object Menus: TMainMenu
    object FileItem: TMenuItem
      Caption = 'File'
    end
  end
end
)";

// Another window: a label over a viewer of another name, another menu, no pane.
const char* const SecondTemplate = R"(object Book: TForm
  Caption = 'Second template'
  Menu = Help
  object Note: TLabel
    Align = alTop
    Caption = 'Second'
  end
  object Page: TFrameViewer
    Align = alClient
  end
  object Help: TMainMenu
    object HelpItem: TMenuItem
      Caption = 'Help'
    end
  end
end
)";

TEntries FirstBook() {
    return {
        {"|CONFIG", "TITLE=First\nCONTENTS=a.htm\nWINDOWMAXIMIZED=1\nENABLESELECT=0\n"},
        {"|MAINFORM", TemplateResource(FirstTemplate)},
        {"|LANGUAGE", "GOBACK.hint=Back\n"},
        {"|KEYWORDS", "both\ta.htm\tb.htm\t\r\n"},
        {"|ABOUT", "<html><body>About the first book</body></html>"},
        {"|MAINICON", PictureBytes("ICO", Qt::blue, {16, 16})},
        {"|SPLASHBMP", PictureBytes("BMP", Qt::green, {40, 30})},
        {"a.htm", "<html><body><p>Page A</p><a href=\"b.htm\">to b</a></body></html>"},
        {"b.htm", "<html><body><p>Page B</p></body></html>"},
        {"tone.wav", ToneWave(100)},
    };
}

// Placed by the book: on the 1000 x 1000 screen at 98, 195, 500 x 250.
TEntries SecondBook() {
    return {
        {"|CONFIG", "TITLE=Second\nCONTENTS=x.htm\nLEFT=100\nTOP=200\nWIDTH=512\nHEIGHT=256\n"},
        {"|MAINFORM", TemplateResource(SecondTemplate)},
        {"x.htm", "<html><body><p>Page X</p></body></html>"},
    };
}

// The first book's template under another book: the same component names.
TEntries CopiedTemplateBook() {
    return {
        {"|CONFIG", "TITLE=Copied\nCONTENTS=y.htm\n"},
        {"|MAINFORM", TemplateResource(FirstTemplate)},
        {"|LANGUAGE", "GOBACK.hint=Step back\n"},
        {"|KEYWORDS", "why\ty.htm\t\r\n"},
        {"y.htm", "<html><body><p>Page Y</p></body></html>"},
    };
}

// One main window and the books it opens one after the other; effects recorded, dialogs
// answered.
class TWindow {
public:
    TWindow() : Scope(Effects), Main(new TFrmMain(nullptr)) {}
    ~TWindow() { delete Main; }

    QString Book(const char* Name, const TEntries& Entries) {
        const QString Path = Dir.filePath(Name);
        WriteBook(Path, Entries);
        return Path;
    }
    // False when the opening ended the program.
    bool Open(const QString& Path, const QString& Command = {}) {
        try {
            Main->OpenFile(Path, Command);
            return true;
        } catch (const EHalted& Halted) {
            EXPECT_EQ(Halted.Status(), 1);
            return false;
        }
    }
    QString Shown() const { return Main->FViewer ? Main->FViewer->CurrentFile() : QString(); }
    QString Text() const {
        return Main->FViewer ? Main->FViewer->ActiveViewer()->Browser()->toPlainText() : QString();
    }
    // Names of the components after the window's own, in order.
    QStringList BookComponents() const {
        QStringList Names;
        for (int I = Own; I < Main->ComponentCount(); ++I)
            Names << Main->Components(I)->Name();
        return Names;
    }

    QTemporaryDir Dir;
    TRecordingEffects Effects;
    TEffectsScope Scope;
    TDialogAnswerer Dialogs;
    TFrmMain* Main;
    const int Own = Main->ComponentCount();
};

// What a closed book gave up is freed once the event loop has control again.
void FreeReleased() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const QStringList FirstComponents{"Pane",   "GOBACK",   "Button1", "View",
                                  "Status", "PageMenu", "Menus",   "FileItem"};
const QStringList SecondComponents{"Note", "Page", "Help", "HelpItem"};

TEST(FurtherBook, ItsOwnTemplateReplacesTheFirstAndTheFirstComesBack) {
    TWindow W;
    const QString First = W.Book("first.qbf", FirstBook());
    const QString Second = W.Book("second.qbf", SecondBook());
    ASSERT_TRUE(W.Open(First));
    TFrmMain& M = *W.Main;
    EXPECT_EQ(W.BookComponents().mid(0, FirstComponents.size()), FirstComponents);
    EXPECT_EQ(M.WindowState(), wsMaximized);
    QPointer<QWidget> FirstView = M.FViewer->Widget();
    QPointer<QWidget> FirstBar = dynamic_cast<TMainMenu*>(M.Menu())->MenuBarWidget();
    M.ExecCommand("INCFONT");

    ASSERT_TRUE(W.Open(Second));
    EXPECT_EQ(W.BookComponents(), SecondComponents) << "nothing of the first template is left";
    EXPECT_EQ(M.Caption(), "Second");
    EXPECT_EQ(M.Name(), "Book") << "named as by a first template";
    EXPECT_EQ(M.WindowState(), wsNormal);
    EXPECT_EQ(QRect(M.Left(), M.Top(), M.Width(), M.Height()), QRect(98, 195, 500, 250));
    ASSERT_NE(M.FViewer, nullptr);
    EXPECT_EQ(M.FViewer->Name(), "Page");
    EXPECT_EQ(M.FPane, nullptr);
    EXPECT_EQ(M.FStatusBar, nullptr);
    EXPECT_EQ(M.Menu(), M.FindComponent(u"Help"));
    EXPECT_EQ(W.Shown(), "x.htm");
    EXPECT_TRUE(W.Text().contains("Page X"));
    EXPECT_EQ(M.FDefaultTopic, "x.htm");
    EXPECT_EQ(M.FCurrentTopic, "x.htm");
    EXPECT_EQ(M.FViewer->DefFontSize(), 12) << "the first page's larger font stayed with it";
    EXPECT_FALSE(M.FViewer->BackButtonEnabled()) << "a history of its own";
    EXPECT_TRUE(QApplication::windowIcon().isNull()) << "the first book's icon is gone";
    ASSERT_TRUE(FirstView && FirstBar);
    EXPECT_FALSE(FirstView->isVisible());
    EXPECT_FALSE(FirstBar->isVisible());
    FreeReleased();
    EXPECT_FALSE(FirstView) << "freed once the event loop is back";
    EXPECT_FALSE(FirstBar);

    ASSERT_TRUE(W.Open(First, "d:b.htm"));
    EXPECT_EQ(W.BookComponents().mid(0, FirstComponents.size()), FirstComponents);
    EXPECT_EQ(M.Caption(), "First");
    EXPECT_EQ(M.WindowState(), wsMaximized);
    ASSERT_NE(M.FPane, nullptr);
    EXPECT_EQ(M.FPane->Book(), M.FBook.get());
    EXPECT_EQ(M.FPane->Keywordlist()->Items()->Strings(), QStringList{"both"});
    EXPECT_EQ(W.Shown(), "b.htm") << "the command given, not the default topic";
    EXPECT_EQ(M.FViewer->Name(), "View");
    EXPECT_EQ(M.Menu(), M.FindComponent(u"Menus"));
    EXPECT_TRUE(W.Effects.Messages.empty());
    EXPECT_TRUE(W.Effects.Halts.empty());
    EXPECT_EQ(W.Effects.Beeps, 0);
}

// Authors copy templates: a further book whose template has the first one's names.
// What a later template leaves unnamed is the window's own, as for a first template: the first
// one's font and colour do not carry over, nor is a font scaled to the screen a second time.
TEST(FurtherBook, WhatTheTemplateDoesNotNameIsTheWindowsOwn) {
    const auto Book = [](const char* Template) {
        return TEntries{{"|CONFIG", "TITLE=T\nCONTENTS=p.htm\n"},
                        {"|MAINFORM", TemplateResource(Template)},
                        {"p.htm", "<html><body>p</body></html>"}};
    };
    const char* const Styled = "object Book: TForm\n  Color = clRed\n  Font.Height = -15\n"
                               "  PixelsPerInch = 120\n  TextHeight = 16\n  object V: "
                               "TFrameViewer\n    Align = alClient\n  end\nend\n";
    const char* const Plain = "object Book: TForm\n  PixelsPerInch = 120\n  TextHeight = 16\n"
                              "  object V: TFrameViewer\n    Align = alClient\n  end\nend\n";
    TWindow Alone;
    ASSERT_TRUE(Alone.Open(Alone.Book("plain.qbf", Book(Plain))));
    TWindow After;
    ASSERT_TRUE(After.Open(After.Book("styled.qbf", Book(Styled))));
    ASSERT_NE(After.Main->Color(), Alone.Main->Color());
    ASSERT_TRUE(After.Open(After.Book("plain.qbf", Book(Plain))));
    EXPECT_EQ(After.Main->Color(), Alone.Main->Color());
    EXPECT_EQ(After.Main->Font()->Height(), Alone.Main->Font()->Height());
    EXPECT_EQ(After.Main->PixelsPerInch(), Alone.Main->PixelsPerInch());
}

TEST(FurtherBook, ATemplateWithTheFirstOnesNamesIsBoundAnew) {
    TWindow W;
    ASSERT_TRUE(W.Open(W.Book("first.qbf", FirstBook())));
    TFrmMain& M = *W.Main;
    const TFrameViewer* FirstViewer = M.FViewer;
    ASSERT_TRUE(W.Open(W.Book("copied.qbf", CopiedTemplateBook())));
    EXPECT_TRUE(W.Dialogs.Seen.empty()) << "no message";
    EXPECT_EQ(W.BookComponents(), FirstComponents);
    EXPECT_NE(M.FViewer, FirstViewer);
    EXPECT_EQ(M.Caption(), "Copied");
    EXPECT_EQ(M.WindowState(), wsNormal);
    EXPECT_TRUE(W.Text().contains("Page Y"));
    auto* Back = dynamic_cast<TSpeedButton*>(M.FindComponent(u"GOBACK"));
    ASSERT_NE(Back, nullptr);
    EXPECT_EQ(Back->Hint(), "Step back") << "the new book's language";
    auto* Menu = dynamic_cast<TPopupMenu*>(M.FindComponent(u"PageMenu"));
    ASSERT_NE(Menu, nullptr);
    EXPECT_EQ(Menu->Items()->Count(), 6) << "the page menu's items once, for this book";
    EXPECT_EQ(Menu->Items()->Items(5)->Caption(), "ABOUT.HINT Copied");
    EXPECT_EQ(M.FPane->Keywordlist()->Items()->Strings(), QStringList{"why"});
    M.ExecCommand("GOBACK");
    EXPECT_TRUE(W.Text().contains("Page Y")) << "no step back into the first book";
    FreeReleased();
    EXPECT_TRUE(W.Effects.Halts.empty());
}

// The keyword menu, an open popup, a playing sound, the splash and its timer, a drag on the
// page: none outlives the book they belong to.
TEST(FurtherBook, NothingOfTheFirstBookStaysBehind) {
    TWindow W;
    ASSERT_TRUE(W.Open(W.Book("first.qbf", FirstBook())));
    TFrmMain& M = *W.Main;
    TListBox* Keywords = M.FPane->Keywordlist();
    Keywords->SetItemIndex(0);
    M.KeywordListClick(Keywords);
    ASSERT_NE(M.FKeywordMenu, nullptr);
    QPointer<QWidget> KeywordMenu = M.FKeywordMenu->RootWidget();
    ASSERT_TRUE(KeywordMenu && KeywordMenu->isVisible());
    M.ExecCommand("ABOUT");
    ASSERT_NE(FrmPopup, nullptr);
    QPointer<QWidget> Popup = FrmPopup->Widget();
    TMemoryStream Tone;
    Tone.Data() = ToneWave(100);
    M.PlayWAV(&Tone, true);
    ASSERT_TRUE(W.Effects.Audio.IsPlaying());
    ASSERT_NE(M.FSplashForm, nullptr);
    M.VIEWMouseDown(M.FViewer, mbLeft, 0, 10, 100);
    ASSERT_TRUE(M.FDragging);

    ASSERT_TRUE(W.Open(W.Book("second.qbf", SecondBook())));
    EXPECT_EQ(M.FKeywordMenu, nullptr);
    EXPECT_FALSE(KeywordMenu && KeywordMenu->isVisible());
    EXPECT_EQ(FrmPopup, nullptr);
    EXPECT_FALSE(Popup && Popup->isVisible());
    EXPECT_FALSE(W.Effects.Audio.IsPlaying());
    EXPECT_EQ(M.FSoundStream, nullptr);
    EXPECT_EQ(M.FSplashForm, nullptr);
    EXPECT_FALSE(M.FDragging);
    EXPECT_EQ(W.BookComponents(), SecondComponents) << "the splash timer went with the book";
    FreeReleased();
    EXPECT_FALSE(KeywordMenu);
    EXPECT_FALSE(Popup);
    EXPECT_EQ(M.FViewer->Cursor(), crHandPoint);
}

// The next book opened by a control of the first template, from inside its own event: the
// control returns into itself, and it lives until the event loop is back, also across the next
// book's password prompt.
TEST(FurtherBook, OpeningFromAFirstTemplateControlsOwnEvent) {
    const struct {
        const char* Name;
        std::function<void(TFrmMain&, const TNotifyEvent&)> Arm;
        std::function<void(TFrmMain&)> Fire;
    } Cases[] = {
        {"push button",
         [](TFrmMain& M, const TNotifyEvent& Open) {
             dynamic_cast<TButton*>(M.FindComponent(u"Button1"))->FOnClick = Open;
         },
         [](TFrmMain& M) {
             QTest::mouseClick(dynamic_cast<TButton*>(M.FindComponent(u"Button1"))->Widget(),
                               Qt::LeftButton);
         }},
        {"speed button",
         [](TFrmMain& M, const TNotifyEvent& Open) {
             auto* Button = dynamic_cast<TSpeedButton*>(M.FindComponent(u"GOBACK"));
             Button->SetEnabled(true); // the history left it disabled
             Button->FOnClick = Open;
         },
         [](TFrmMain& M) {
             QTest::mouseClick(dynamic_cast<TSpeedButton*>(M.FindComponent(u"GOBACK"))->Widget(),
                               Qt::LeftButton, {}, QPoint(5, 5));
         }},
        {"main menu item",
         [](TFrmMain& M, const TNotifyEvent& Open) {
             dynamic_cast<TMenuItem*>(M.FindComponent(u"FileItem"))->FOnClick = Open;
         },
         [](TFrmMain& M) {
             dynamic_cast<TMenuItem*>(M.FindComponent(u"FileItem"))->Action()->trigger();
         }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWindow W;
        TEntries Locked = CopiedTemplateBook();
        Locked["|CONFIG"] += "PASSWORD=k\n";
        const QString Next = W.Book("locked.qbf", Locked);
        ASSERT_TRUE(W.Open(W.Book("first.qbf", FirstBook())));
        TFrmMain& M = *W.Main;
        bool Opened = false;
        Case.Arm(M, [&](TObject*) { Opened = W.Open(Next); });
        QPointer<QWidget> FirstView = M.FViewer->Widget();
        bool AliveAtPrompt = false;
        W.Dialogs.Answers = {{true, "k", true}};
        W.Dialogs.OnDialog = [&] { AliveAtPrompt = !FirstView.isNull(); };
        // As a person's click comes: from the event loop.
        QEventLoop Loop;
        QTimer::singleShot(0, [&] {
            Case.Fire(M);
            Loop.quit();
        });
        Loop.exec();
        EXPECT_TRUE(Opened);
        EXPECT_EQ(W.Dialogs.Seen.size(), 1u);
        EXPECT_TRUE(AliveAtPrompt) << "not freed inside the prompt's loop";
        FreeReleased();
        EXPECT_FALSE(FirstView);
        EXPECT_TRUE(W.Text().contains("Page Y"));
        EXPECT_EQ(W.BookComponents(), FirstComponents);
    }
}

// A further book that cannot be opened shows the message a first book shows and ends the
// program as it does.
TEST(FurtherBook, AFailureEndsAsForAFirstBook) {
    const struct {
        const char* Name;
        std::function<void(const QString& Path)> Write;
    } Cases[] = {
        {"no book",
         [](const QString& Path) {
             QFile F(Path);
             ASSERT_TRUE(F.open(QIODevice::WriteOnly));
             F.write(QByteArray(4096, 'x'));
         }},
        {"missing", [](const QString&) {}},
        {"newer format", [](const QString& Path) { WriteBook(Path, SecondBook(), 101); }},
        {"broken template",
         [](const QString& Path) {
             TEntries Entries = SecondBook();
             Entries["|MAINFORM"] =
                 TemplateResource("object F: TForm\n object E: TEdit\n end\nend\n");
             WriteBook(Path, Entries);
         }},
        {"wrong password",
         [](const QString& Path) {
             TEntries Entries = SecondBook();
             Entries["|CONFIG"] += "PASSWORD=k\n";
             WriteBook(Path, Entries);
         }},
    };
    // What the reader showed and how it ended.
    const auto Ending = [](TWindow& W) {
        QStringList Seen;
        for (const auto& Message : W.Effects.Messages)
            Seen << "box " + Message.Caption + ": " + Message.Text;
        for (const auto& Dialog : W.Dialogs.Seen)
            Seen << "dialog " + Dialog.Title + ": " + Dialog.Labels.join('|') + " [" +
                        Dialog.Buttons.join('|') + "]";
        Seen << "beeps " + QString::number(W.Effects.Beeps);
        for (int Status : W.Effects.Halts)
            Seen << "halt " + QString::number(Status);
        return Seen;
    };
    QTemporaryDir Dir;
    const QString Bad = Dir.filePath("bad.qbf");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QFile::remove(Bad);
        Case.Write(Bad);
        QStringList AsFirst;
        {
            TWindow Alone;
            Alone.Dialogs.Answers = {{true, "wrong", true}};
            EXPECT_FALSE(Alone.Open(Bad));
            AsFirst = Ending(Alone);
        }
        TWindow Further;
        ASSERT_TRUE(Further.Open(Further.Book("first.qbf", FirstBook())));
        Further.Dialogs.Answers = {{true, "wrong", true}};
        EXPECT_FALSE(Further.Open(Bad));
        EXPECT_EQ(Ending(Further), AsFirst);
        EXPECT_EQ(AsFirst.back(), "halt 1");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
    return RunOnThousandPixelScreen(argc, argv, RegisterTemplateClasses);
}
