// The main window on real books: the opening sequence and its failures, the settings' effects,
// the binding, the command language, links, requests and sounds. The screen is 1000 x 1000.
#include "ShellFixtures.h"

#include "book/QBContents.h"

#include "navigation/QBPagecontrol.h"
#include "navigation/QBTreeView.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/system/Instance.h"
#include "platform/system/Sound.h"
#include "platform/viewer/FindBar.h"
#include "platform/viewer/FramView.h"
#include "platform/viewer/HtmlBrowser.h"
#include "shell/QBViewRules.h"
#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"
#include "tests/support/EffectsRecorder.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>
#include <future>

using namespace shelltest;

namespace {

// One main window on one book written for the test; effects are recorded, dialogs answered.
class TReader {
public:
    // The constructor writes the book and creates the window but opens nothing, so a test can
    // still change entries, set dialog answers or read the window's state before it calls Open.
    // Version is the book's format number: the tests use 100 for a book that opens and 101 for one
    // that this viewer refuses as newer.
    explicit TReader(const TEntries& Entries, int Version = 100) {
        Path = Dir.filePath("book.qbf");
        WriteBook(Path, Entries, Version);
        // The recorder is put in place before the window exists, so effects that start while the
        // window is being created are recorded as well.
        Scope = std::make_unique<TEffectsScope>(Effects);
        Main = new TFrmMain(nullptr);
    }
    ~TReader() {
        // The window goes first, while the recorder still stands. A template's OnDestroy handler
        // or a sound stopped at closing then reaches Effects and not the real devices. Main is a
        // raw pointer that this class owns, and a test must not delete it.
        delete Main;
        Scope.reset();
    }

    // Opens the book; false when the opening ended the program.
    bool Open(const QString& Command = {}) {
        // A halt arrives here as the exception EHalted, so the test process lives on after an
        // opening that would end the program. Other exceptions are not caught and fail the test
        // that called Open. The status is checked here, so tests of failing openings need only
        // look at the result and at Effects.Halts.
        try {
            Main->OpenFile(Path, Command);
            return true;
        } catch (const EHalted& Halted) {
            EXPECT_EQ(Halted.Status(), 1) << "a failure is not reported as success";
            return false;
        }
    }

    // Dereferences FViewer without a check: call it only after a successful Open of a book whose
    // template holds a viewer. Shown below is the form for other cases, since it gives an empty
    // name while there is no viewer.
    TFrameViewer& View() { return *Main->FViewer; }
    QString Shown() { return Main->FViewer ? Main->FViewer->CurrentFile() : QString(); }

    // Members are destroyed in reverse order, so the folder declared first outlives the rest and
    // the book file stays on disk until the window and the scope are gone.
    QTemporaryDir Dir;
    QString Path;
    // Declared before Scope, which refers to it: the recorder must outlive the scope that installs
    // it.
    TRecordingEffects Effects;
    // Held by pointer so that the destructor can end it at a chosen moment, after the window's
    // deletion and before the other members go.
    std::unique_ptr<TEffectsScope> Scope;
    TDialogAnswerer Dialogs;
    // Created in the constructor and deleted in the destructor, hence not null for the tests in
    // between.
    TFrmMain* Main = nullptr;
};

// The book that most tests start from; they add, replace or erase entries in the returned map
// before it is written. A key given in Config decides the settings, and TextForm replaces the
// template for tests that need other controls.
TEntries BasicBook(const QByteArray& Config, const char* TextForm = FullTemplate) {
    // The entries differ on purpose where a test must tell them apart. The sounds have 100, 300
    // and 50 frames, so a decoded length of 300 means http.wav. The language table has no line for
    // GOBACK.caption, INCFONT.hint or GONEXT.HINT, which lets the tests see what a missing line
    // gives. The page pics.htm names gone.png, which is not in the book.
    return {
        {"|CONFIG", Config},
        {"|MAINFORM", TemplateResource(TextForm)},
        {"|LANGUAGE", "GOBACK.hint=Back\nOther.caption=Other one\nPRINT.HINT=Print\n"
                      "ABOUT.HINT=About\nCOPY.HINT=Copy\nENTERPASSWORD=Key needed\n"
                      "PASSWORD=Key:\nINVALIDPASSWORD=Wrong key\nOK=Fine\nCANCEL=Stop\n"
                      "FIND.CAPTION=Suchen:\nFIND.MATCHES=%1 von %2\n"},
        {"a.htm", "<html><body><p>Page A</p><a href=\"b.htm\">to b</a></body></html>"},
        {"b.htm", "<html><body><p>Page B</p><a name=\"part\"></a></body></html>"},
        {"c.htm", "<html><body><p>Page C</p></body></html>"},
        {"pic.png", PictureBytes("PNG", Qt::red)},
        {"pic.jpg", PictureBytes("JPG", Qt::blue)},
        {"pics.htm", "<html><body><img src=\"pic.png\"><img src=\"gone.png\"></body></html>"},
        {"|ABOUT", "<html><body>About this book</body></html>"},
        {"local.wav", ToneWave(100)},
        {"http.wav", ToneWave(300)},
        {"splash.wav", ToneWave(50)},
    };
}

TEST(MainWindow, OpeningRunsItsStepsInOrder) {
    // Every step whose place in the order is checked needs its setting here: the title, the splash
    // sound, the password that stops the opening half way, and two page settings whose effect
    // shows whether they have run yet.
    TEntries Entries =
        BasicBook("TITLE=Ordered\nCONTENTS=a.htm\nSPLASHWAV=splash.wav\nPASSWORD=Secret\n"
                  "DEFFONTSIZE=3\nENABLESELECT=1\n");
    // The picture's 40 x 30 pixels are checked again below, in the size of the label and in the
    // place of the splash on the screen.
    Entries["|SPLASHBMP"] = PictureBytes("BMP", Qt::green, {40, 30});
    TReader R(Entries);
    R.Dialogs.Answers = {{true, "Secret", true}};
    // A snapshot of the window at the moment the password prompt is up. Visible and SoundsReady
    // start as true because false is expected of them: if the hook did not run, these defaults
    // would make the test fail instead of letting it pass unnoticed.
    struct {
        bool SplashVisible = false, Bound = false, Visible = true, SoundsReady = true;
        size_t Sounds = 0;
        QString Caption, Shown;
        int FontSize = 0;
    } AtPrompt;
    // Runs while the prompt is open, in the middle of OpenFile. It stores values for later and
    // compares nothing itself, and it checks the pointers first, so that an opening in the wrong
    // order gives failed expectations and not a crash.
    R.Dialogs.OnDialog = [&] {
        TFrmMain& M = *R.Main;
        AtPrompt.SplashVisible = M.FSplashForm && M.FSplashForm->Widget()->isVisible();
        AtPrompt.Sounds = R.Effects.Audio.Starts.size();
        AtPrompt.Caption = M.Caption();
        AtPrompt.Bound = M.FViewer && M.FPane && M.FStatusBar;
        AtPrompt.FontSize = M.FViewer ? M.FViewer->DefFontSize() : 0;
        AtPrompt.Visible = M.Widget()->isVisible();
        AtPrompt.SoundsReady = M.FSoundsReady;
        AtPrompt.Shown = R.Shown();
    };
    ASSERT_TRUE(R.Open());

    ASSERT_EQ(R.Dialogs.Seen.size(), 1u);
    const auto& Prompt = R.Dialogs.Seen[0];
    // The prompt's title, label and buttons come from the lines ENTERPASSWORD, PASSWORD, OK and
    // CANCEL of the book's language table, which must therefore have been read before the prompt
    // appears.
    EXPECT_EQ(Prompt.Title, "Key needed");
    EXPECT_TRUE(Prompt.Labels.contains("Key:"));
    EXPECT_EQ(Prompt.Buttons, (QStringList{"Fine", "Stop"}));
    EXPECT_TRUE(Prompt.Password);
    // Splash, its sound, the title and the binding come before the password; page settings,
    // showing the window and the first topic after it.
    EXPECT_TRUE(AtPrompt.SplashVisible);
    // One sound has been started by now, the splash sound. Opening the first topic later adds none
    // that this count could confuse with it, because the snapshot was taken before.
    EXPECT_EQ(AtPrompt.Sounds, 1u);
    EXPECT_EQ(AtPrompt.Caption, "Ordered");
    EXPECT_TRUE(AtPrompt.Bound);
    // The size before the page settings apply. DEFFONTSIZE=3 makes it 16 after the password is
    // accepted, so 11 here shows that this step had not run when the prompt came up.
    EXPECT_EQ(AtPrompt.FontSize, 11);
    EXPECT_FALSE(AtPrompt.Visible);
    EXPECT_FALSE(AtPrompt.SoundsReady);
    EXPECT_EQ(AtPrompt.Shown, "");

    EXPECT_EQ(R.View().DefFontSize(), 16);
    EXPECT_TRUE(R.Main->Widget()->isVisible());
    EXPECT_TRUE(R.Main->FSoundsReady);
    // The busy flag must be down again at the end of an opening, since ContentTreeChange ignores
    // choices in the contents while it is set.
    EXPECT_FALSE(R.Main->FBusy);
    EXPECT_EQ(R.Shown(), "a.htm");
    EXPECT_EQ(R.Main->FCurrentTopic, "a.htm");
    EXPECT_TRUE(R.Effects.Messages.empty());
    EXPECT_EQ(R.Effects.Beeps, 0);

    // A click on the picture hides the splash at once; its timer still fires later and goes.
    QWidget* Splash = R.Main->FSplashForm->Widget();
    // The splash is a form that holds its picture in a label. The label takes the click, so the
    // test has to aim at it and not at the form.
    QLabel* Picture = Splash->findChild<QLabel*>();
    ASSERT_NE(Picture, nullptr);
    EXPECT_EQ(Picture->size(), QSize(40, 30));
    // On the screen of 1000 x 1000 a picture of 40 x 30 starts at (1000 - 40) / 2 = 480 and (1000
    // - 30) / 2 = 485.
    EXPECT_EQ(Splash->geometry(), QRect(480, 485, 40, 30)) << "centred on the screen";
    // Counted while the splash timer is still a component of the window. The comparison after the
    // wait then shows that the timer has removed itself and that nothing else was added or
    // removed.
    const int Components = R.Main->ComponentCount();
    QTest::mouseClick(Picture, Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_FALSE(Splash->isVisible());
    // Long enough for the timer to fire although the click has already hidden the splash. The
    // timer must cope with a form that is hidden but still exists.
    QTest::qWait(2700);
    EXPECT_EQ(R.Main->ComponentCount(), Components - 1) << "the timer is gone";
    EXPECT_NE(R.Main->FSplashForm, nullptr) << "kept until the book is closed";
}

TEST(MainWindow, FatalOpeningsShowOneMessageAndEnd) {
    const QByteArray NoTemplate = "TITLE=x\n";
    // Each row names the one kind of message it expects: either Box or Dialog is set and the other
    // is null. The rows with a wrong password also beep once.
    const struct {
        const char* Name;
        TEntries Entries;
        int Version;
        // The replies to the dialogs in the order they appear. In the row of the cancelled
        // password the right word is typed but the dialog is not accepted, which must count as a
        // refusal.
        std::vector<TDialogAnswerer::TAnswer> Answers;
        const char* Box;    // system message box text, or null
        const char* Dialog; // the reader's own dialog text, or null
        // It also picks the expected button text further down: the rows that beep use a book with
        // a language table, where OK reads "Fine", while the dialog rows without a beep have no
        // such table and show "OK".
        int Beeps;
    } Cases[] = {
        {"newer format",
         BasicBook("TITLE=x\n"),
         101,
         {},
         "This viewer is not up-to-date. Please get a newer version.",
         nullptr,
         0},
        {"no template", {{"|CONFIG", NoTemplate}}, 100, {}, nullptr, "No form template defined", 0},
        {"empty template",
         {{"|CONFIG", NoTemplate}, {"|MAINFORM", ""}},
         100,
         {},
         nullptr,
         "No form template defined",
         0},
        {"damaged template",
         {{"|CONFIG", NoTemplate}, {"|MAINFORM", TemplateResource(FullTemplate).left(60)}},
         100,
         {},
         nullptr,
         "No form template defined",
         0},
        {"class outside the set",
         {{"|CONFIG", NoTemplate},
          {"|MAINFORM", TemplateResource("object F: TForm\n object E: TEdit\n end\nend\n")}},
         100,
         {},
         nullptr,
         "No form template defined",
         0},
        {"wrong password",
         BasicBook("PASSWORD=Secret\n"),
         100,
         {{true, "secret", true}},
         nullptr,
         "Wrong key",
         1},
        {"cancelled password",
         BasicBook("PASSWORD=Secret\n"),
         100,
         {{false, "Secret", true}},
         nullptr,
         "Wrong key",
         1},
        {"password with a blank",
         BasicBook("PASSWORD=Secret\n"),
         100,
         {{true, "Secret ", true}},
         nullptr,
         "Wrong key",
         1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // A new window and a new book for each row, since a failed opening leaves the window in a
        // state that no later row should depend on.
        TReader R(Case.Entries, Case.Version);
        R.Dialogs.Answers = Case.Answers;
        EXPECT_FALSE(R.Open());
        // Comparing the whole list shows two things at once: the status is 1, and the program was
        // told to end once and not again by an outer step that handled the same failure.
        EXPECT_EQ(R.Effects.Halts, std::vector<int>{1});
        EXPECT_EQ(R.Effects.Beeps, Case.Beeps);
        EXPECT_FALSE(R.Main->Widget()->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "cursor reset before the message";
        if (Case.Box) {
            ASSERT_EQ(R.Effects.Messages.size(), 1u);
            EXPECT_EQ(R.Effects.Messages[0].Text, Case.Box);
            EXPECT_EQ(R.Effects.Messages[0].Caption, "ZA dizudu");
            EXPECT_EQ(R.Effects.Messages[0].Flags, MB_ICONERROR);
        } else {
            EXPECT_TRUE(R.Effects.Messages.empty());
        }
        if (Case.Dialog) {
            // The last dialog is taken because a password row shows two, first the prompt and then
            // the error, while a template row shows just the error.
            ASSERT_FALSE(R.Dialogs.Seen.empty());
            const auto& Last = R.Dialogs.Seen.back();
            EXPECT_EQ(Last.Title, "Error");
            EXPECT_TRUE(Last.Labels.contains(Case.Dialog)) << Last.Labels.join('|').toStdString();
            EXPECT_EQ(Last.Buttons, QStringList{QString(Case.Beeps ? "Fine" : "OK")});
        }
    }
}

// A failure in the opening that no step catches itself (here the beep of a refused password, on
// a device that raises) shows the invalid-data message and ends the program with status 1.
TEST(MainWindow, AFailureNoStepCatchesIsInvalidData) {
    // A beep that throws stands for a failure at a place where the opening does not expect one.
    // The rest of the recorder is inherited, so messages and halts are still recorded, in this
    // object.
    struct TRaisingBeep : TRecordingEffects {
        void Beep() override { throw std::runtime_error("no beep"); }
    } Raising;
    TReader R(BasicBook("PASSWORD=Secret\n"));
    // Laid over the scope that TReader installed, so effects go to Raising from here on. It is
    // declared after R and ends before it, which keeps the two scopes nested, and Raising is
    // declared before both and outlives them.
    const TEffectsScope Scope(Raising);
    R.Dialogs.Answers = {{true, "wrong", true}};
    EXPECT_FALSE(R.Open());
    ASSERT_EQ(Raising.Messages.size(), 1u);
    EXPECT_EQ(Raising.Messages[0].Text, "The document contains invalid data.");
    EXPECT_EQ(Raising.Messages[0].Flags, MB_ICONERROR);
    EXPECT_EQ(Raising.Halts, std::vector<int>{1});
    // The prompt is counted by R, the message by Raising. One dialog means that the throwing beep
    // cut the refusal short before its own message could be shown.
    EXPECT_EQ(R.Dialogs.Seen.size(), 1u) << "the prompt only; no password message";
    EXPECT_FALSE(R.Main->Widget()->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(MainWindow, OptionalStepsThatFailAreSkipped) {
    TEntries Entries = BasicBook("CONTENTS=a.htm\nSPLASHWAV=a.htm\nCHARSET=abc\nLEFT=x\nTOP=1\n"
                                 "WIDTH=500\nHEIGHT=500\nDEFLINKNORMAL=#0000FF\n");
    Entries["|MAINICON"] = "not an icon";
    Entries["|SPLASHBMP"] = "not a bitmap";
    TReader R(Entries);
    const QRect Before = R.Main->Widget()->geometry();
    const qint64 ApplicationIcon = QApplication::windowIcon().cacheKey();
    ASSERT_TRUE(R.Open());
    EXPECT_TRUE(R.Effects.Messages.empty());
    // LEFT does not parse: none of the four is applied. The built-in window keeps its size and
    // its place, moved in only as far as the screen needs to show all of it.
    EXPECT_EQ(R.Main->Widget()->geometry(),
              FirstWindowBounds(Before, QGuiApplication::primaryScreen()->availableGeometry()));
    EXPECT_EQ(R.Main->Widget()->size(), Before.size());
    // The icon is no icon: the application's and the window's stay as they were.
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), ApplicationIcon);
    EXPECT_FALSE(R.Main->Widget()->testAttribute(Qt::WA_SetWindowIcon));
    EXPECT_EQ(R.Main->FSplashForm, nullptr);
    EXPECT_EQ(R.Main->FCharset, 0);
    // The splash sound names a page: nothing plays, and the opening goes on to its end.
    EXPECT_TRUE(R.Effects.Audio.Starts.empty());
    EXPECT_TRUE(R.Main->FSoundsReady);
    EXPECT_EQ(R.View().DefHotSpotColor(), clNavy);
    EXPECT_EQ(R.Shown(), "a.htm");
}

TEST(MainWindow, SettingsShapeTheWindowAndThePage) {
    // Not placed: the size of the built-in window, which the template leaves, and the place the
    // system chooses.
    const auto Unplaced = [](TFrmMain& M) {
        // These numbers are the window's own size and must not depend on the book's other
        // placement values. With WIDTH=500 applied the width would be 488, so 698 shows that the
        // row's valid values were dropped along with the bad one.
        EXPECT_EQ(M.Width(), 698);
        EXPECT_EQ(M.Height(), 367);
        EXPECT_EQ(M.Position(), poDefault);
    };
    const struct {
        const char* Config;
        // Receives the window after a successful opening. The table keeps each setting beside its
        // check, so a new setting needs one new row and no change to the loop.
        std::function<void(TFrmMain&)> Check;
    } Cases[] = {
        {"LEFT=64\nTOP=192\nWIDTH=512\nHEIGHT=$100\n",
         [](TFrmMain& M) {
             // The settings count in units of 1/1024 of the screen. On 1000 pixels LEFT=64 gives
             // 62.5 and TOP=192 gives 187.5; the results 62 and 188 show that a half is rounded to
             // the even neighbour. WIDTH=512 gives 500, and HEIGHT=$100 is hexadecimal for 256 and
             // gives 250.
             EXPECT_EQ(M.Left(), 62);
             EXPECT_EQ(M.Top(), 188);
             EXPECT_EQ(M.Width(), 500);
             EXPECT_EQ(M.Height(), 250);
             EXPECT_EQ(M.WindowState(), wsNormal);
         }},
        {"LEFT=\nTOP=10\nWIDTH=500\nHEIGHT=500\n",
         [&](TFrmMain& M) {
             // An empty LEFT cancels the placement, although the other three values are valid.
             SCOPED_TRACE("no placement without LEFT");
             Unplaced(M);
         }},
        {"LEFT=64 \nTOP=10\nWIDTH=500\nHEIGHT=500\n",
         [&](TFrmMain& M) {
             // The blank after 64 makes the value unreadable: numbers are not trimmed before they
             // are parsed.
             SCOPED_TRACE("an unreadable value: no placement");
             Unplaced(M);
         }},
        {"WINDOWMAXIMIZED=1\nLEFT=64\nTOP=10\nWIDTH=500\nHEIGHT=500\n",
         [](TFrmMain& M) { EXPECT_EQ(M.WindowState(), wsMaximized); }},
        {"WINDOWMAXIMIZED=yes\nLEFT=64\nTOP=10\nWIDTH=512\nHEIGHT=500\n",
         [](TFrmMain& M) {
             // The value "yes" does not maximise the window, and it does not disturb the placement
             // either: 512 of 1024 parts of 1000 pixels are 500.
             EXPECT_EQ(M.WindowState(), wsNormal);
             EXPECT_EQ(M.Width(), 500);
         }},
        {"DEFFONTSIZE=3\n", [](TFrmMain& M) { EXPECT_EQ(M.FViewer->DefFontSize(), 16); }},
        {"DEFFONTSIZE=0\n", [](TFrmMain& M) { EXPECT_EQ(M.FViewer->DefFontSize(), 8); }},
        {"DEFFONTSIZE=5\n", [](TFrmMain& M) { EXPECT_EQ(M.FViewer->DefFontSize(), 11); }},
        {"DEFFONTSIZE=-1\n", [](TFrmMain& M) { EXPECT_EQ(M.FViewer->DefFontSize(), 11); }},
        {"DEFFONTSIZE=x\n", [](TFrmMain& M) { EXPECT_EQ(M.FViewer->DefFontSize(), 12); }},
        {"", [](TFrmMain& M) { EXPECT_EQ(M.FViewer->DefFontSize(), 12); }},
        {"DEFLINKNORMAL=$0000FF\nDEFLINKHOVER=255\nDEFLINKVISITED=$FF0000\n",
         [](TFrmMain& M) {
             // Colour numbers hold blue in the high byte and red in the low one, so $0000FF is
             // red, and so is the decimal 255, while $FF0000 is blue. Reading them in the order of
             // HTML colours would swap the two.
             EXPECT_EQ(M.FViewer->DefHotSpotColor(), clRed);
             EXPECT_EQ(M.FViewer->DefOverLinkColor(), clRed);
             EXPECT_EQ(M.FViewer->DefVisitedLinkColor(), clBlue);
             // The link and hover colours are the same red here, and the hover option is then left
             // off. The next row sets just the hover colour, which differs from the template's
             // navy and turns the option on.
             EXPECT_FALSE(M.FViewer->fvOptions() & SetOf({fvOverLinksActive}));
         }},
        {"DEFLINKHOVER=$0000FF\n",
         [](TFrmMain& M) {
             EXPECT_EQ(M.FViewer->DefHotSpotColor(), clNavy) << "the template's colour stays";
             EXPECT_TRUE(M.FViewer->fvOptions() & SetOf({fvOverLinksActive}));
         }},
        {"",
         [](TFrmMain& M) {
             EXPECT_FALSE(M.FViewer->fvOptions() & SetOf({fvOverLinksActive}))
                 << "equal template colours: no hover colour";
         }},
        {"CHARSET=204\n",
         [](TFrmMain& M) {
             // The number has to reach the window, its font, the viewer and the pane, hence four
             // checks. In the next row 460 arrives in the viewer as 204, because 460 - 256 = 204:
             // only the low byte counts.
             EXPECT_EQ(M.FCharset, 204);
             EXPECT_EQ(M.Font()->Charset(), 204);
             EXPECT_EQ(M.FViewer->CharSet(), 204);
             EXPECT_EQ(M.FPane->Font()->Charset(), 204);
         }},
        {"CHARSET=460\n", [](TFrmMain& M) { EXPECT_EQ(M.FViewer->CharSet(), 204); }},
        {"CHARSET=abc\n", [](TFrmMain& M) { EXPECT_EQ(M.FCharset, 0); }},
        {"ENABLESELECT=1\n",
         [](TFrmMain& M) {
             // Text selection and the plain cursor go together. Without selection the page shows
             // the hand instead, because a press of the mouse drags it. In the next row "yes" does
             // not switch selection on.
             EXPECT_FALSE(M.FViewer->NoSelect());
             EXPECT_EQ(M.FViewer->Cursor(), crDefault);
         }},
        {"ENABLESELECT=yes\n",
         [](TFrmMain& M) {
             EXPECT_TRUE(M.FViewer->NoSelect());
             EXPECT_EQ(M.FViewer->Cursor(), crHandPoint);
         }},
        {"TITLE=My Book\n",
         [](TFrmMain& M) {
             EXPECT_EQ(M.Caption(), "My Book");
             EXPECT_EQ(M.Widget()->windowTitle(), "My Book");
         }},
        {"", [](TFrmMain& M) { EXPECT_EQ(M.Caption(), "") << "no TITLE: no caption"; }},
        {"DEFFONTNAME=Serif Face\n",
         [](TFrmMain& M) { EXPECT_EQ(M.FViewer->DefFontName(), "Serif Face"); }},
        {"TITLE=Find bar\n",
         [](TFrmMain& M) {
             SCOPED_TRACE("the find bar's texts from the language table, where it has them");
             EXPECT_EQ(M.FViewer->FindTexts().Label, "Suchen:");
             // The language table has no line for this text, and the built-in English stays. A
             // button's hint without a line shows its key instead, as the binding test checks, so
             // the two kinds of text must not be treated alike.
             EXPECT_EQ(M.FViewer->FindTexts().NotFound, "Not found");
             EXPECT_EQ(M.FViewer->FindTexts().Matches, "%1 von %2");
         }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Config);
        // The row's settings follow a fixed CONTENTS line, so that a page is loaded for every row
        // and an empty row still is a usable book.
        TReader R(BasicBook(QByteArray("CONTENTS=a.htm\n") + Case.Config));
        ASSERT_TRUE(R.Open());
        EXPECT_TRUE(R.Effects.Messages.empty());
        Case.Check(*R.Main);
    }
}

// On the 1000 x 1000 test screen: a template's size the screen cannot hold is cut to it before
// the window first shows, a template's own place moves in, and a size that fits or that the
// settings give stays.
TEST(MainWindow, TheFirstWindowFitsInsideTheScreen) {
    const struct {
        const char* Name;
        QByteArray Form, Config;
        QRect Expected;
    } Cases[] = {
        {"fits", "Width = 600\n  Height = 400\n", "", {0, 0, 600, 400}},
        {"too large", "Width = 1400\n  Height = 1200\n", "", {0, 0, 1000, 1000}},
        {"placed and hanging over",
         "Left = 700\n  Top = 100\n  Width = 500\n  Height = 1100\n  Position = poDesigned\n",
         "",
         {500, 0, 500, 1000}},
        {"placed by the window manager and hanging over",
         "Left = 700\n  Top = 100\n  Width = 500\n  Height = 400\n  Position = poDefault\n",
         "",
         {500, 100, 500, 400}},
        {"placed by the settings",
         "Width = 600\n  Height = 400\n",
         "LEFT=0\nTOP=0\nWIDTH=2048\nHEIGHT=512\n",
         {0, 0, 2000, 500}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QByteArray Form = "object Book: TForm\n  " + C.Form +
                                "  object View: TFrameViewer\n    Align = alClient\n  end\nend\n";
        TReader R(BasicBook("CONTENTS=a.htm\n" + C.Config, Form.constData()));
        ASSERT_TRUE(R.Open());
        EXPECT_EQ(QSize(R.Main->Width(), R.Main->Height()), C.Expected.size());
        EXPECT_EQ(R.Main->Widget()->size(), C.Expected.size());
        if (QByteArray(C.Name).startsWith("placed")) {
            EXPECT_EQ(R.Main->Widget()->pos(), C.Expected.topLeft());
        }
    }
}

TEST(MainWindow, BindingFindsTheControlsAndBuildsThePageMenu) {
    // Run once with text selection and once without, since the page menu offers Copy just in the
    // first case and the other items must keep their tags in both.
    for (const bool Select : {true, false}) {
        SCOPED_TRACE(Select);
        TReader R(BasicBook(QByteArray("TITLE=Book\nCONTENTS=a.htm\nENABLESELECT=") +
                            (Select ? "1" : "0") + "\n"));
        ASSERT_TRUE(R.Open());
        TFrmMain& M = *R.Main;
        // The cast gives null both for a missing component and for one of another class, so the
        // single assertion below covers the two mistakes for all three buttons.
        auto* Back = dynamic_cast<TSpeedButton*>(M.FindComponent(u"GOBACK"));
        auto* Inc = dynamic_cast<TButton*>(M.FindComponent(u"INCFONT"));
        auto* Other = dynamic_cast<TButton*>(M.FindComponent(u"Button1"));
        ASSERT_TRUE(Back && Inc && Other);
        EXPECT_EQ(Back->Hint(), "Back");
        EXPECT_TRUE(Back->ShowHint());
        EXPECT_EQ(Back->Caption(), "GOBACK.caption") << "no language line: the key itself";
        EXPECT_EQ(Inc->Hint(), "INCFONT.hint");
        EXPECT_EQ(Inc->Caption(), "") << "an empty caption stays empty";
        // An empty hint stays empty and is not looked up as a key. It also switches ShowHint off,
        // so no empty hint window appears.
        EXPECT_EQ(Other->Hint(), "");
        EXPECT_FALSE(Other->ShowHint());
        // The text is found by the key Other.caption, although the button itself is called
        // Button1: the lookup uses the text the template gives the button, not its name.
        EXPECT_EQ(Other->Caption(), "Other one");
        // Hovering over a link writes SimpleText, which needs the bar in its simple form, without
        // panels.
        EXPECT_EQ(M.FStatusBar->Panels()->Count(), 0);
        EXPECT_TRUE(M.FStatusBar->SimplePanel());

        // The template need not hold this menu: the binding builds it and gives it this name, by
        // which it is found here like any other component.
        auto* Menu = dynamic_cast<TPopupMenu*>(M.FindComponent(u"PageMenu"));
        ASSERT_TRUE(Menu);
        QStringList Captions;
        std::vector<int> Tags;
        for (int I = 0; I < Menu->Items()->Count(); ++I) {
            Captions << Menu->Items()->Items(I)->Caption();
            Tags.push_back(Menu->Items()->Items(I)->Tag());
        }
        // The line GOBACK.hint=Back serves the button's hint and the menu item alike.
        QStringList Expected{"Print", "GODEFAULT.HINT", "Back", "GONEXT.HINT", "-", "About Book"};
        // A tag says what an item does, whatever its position. Print is 1 with or without Copy
        // above it, Copy is 0, and the separator has -1, so it matches no action. The last caption
        // joins the language line ABOUT.HINT=About with the title "Book".
        std::vector<int> ExpectedTags{1, 2, 3, 4, -1, 5};
        if (Select) {
            Expected.prepend("Copy");
            ExpectedTags.insert(ExpectedTags.begin(), 0);
        }
        EXPECT_EQ(Captions, Expected);
        EXPECT_EQ(Tags, ExpectedTags);
        // The separator is a bare line on the screen, not a line with a "-" beside it.
        QAction* Line = Menu->Items()->Items(Menu->Items()->Count() - 2)->Action();
        // The separator is the second item from the end, just above the About item.
        EXPECT_TRUE(Line->isSeparator());
        EXPECT_EQ(Line->text(), "");

        // The Back item follows the history each time the menu opens.
        auto ItemOfTag = [&](int Tag) {
            // Items are searched by tag because their positions shift by one when Copy is present.
            for (int I = 0; I < Menu->Items()->Count(); ++I)
                if (Menu->Items()->Items(I)->Tag() == Tag) return Menu->Items()->Items(I);
            // The cast gives both return statements the same type, which the lambda needs. A tag
            // that is not found yields null, and the calls below would then crash, so they use
            // tags that the list above has already confirmed.
            return static_cast<TMenuItem*>(nullptr);
        };
        // Called directly in place of a right click. The handler brings the items up to date when
        // the menu opens, so it has to run again after each navigation before Enabled is checked.
        M.VIEWMenuPopup(Menu);
        EXPECT_FALSE(ItemOfTag(3)->Enabled());
        EXPECT_FALSE(Back->Enabled()) << "GoBack follows the history";
        // Makes a second entry in the history, which gives Back something to return to. A newly
        // shown topic has nothing after it, so the Next item stays disabled until Back has been
        // used.
        M.ExecCommand("d:b.htm");
        M.VIEWMenuPopup(Menu);
        EXPECT_TRUE(ItemOfTag(3)->Enabled());
        EXPECT_FALSE(ItemOfTag(4)->Enabled());
        EXPECT_TRUE(Back->Enabled());
        // Clicking the item must act like the command GOBACK. It returns to a.htm and leaves b.htm
        // ahead in the history, which the following popup reports through the Next item.
        ItemOfTag(3)->Click();
        EXPECT_EQ(R.Shown(), "a.htm");
        M.VIEWMenuPopup(Menu);
        EXPECT_TRUE(ItemOfTag(4)->Enabled());

        // A button runs its own name; one named after no command does nothing.
        const int Size = M.FViewer->DefFontSize();
        // The click carries no argument: the handler takes the button's name as the command, and
        // INCFONT adds 2, here from 12 to 14.
        Inc->Click();
        EXPECT_EQ(M.FViewer->DefFontSize(), Size + 2);
        Other->Click();
        EXPECT_EQ(R.Effects.Beeps, 0);
    }
}

TEST(MainWindow, TheLastViewerBindsAndHistoryControlsTakeColours) {
    // Two viewers and a list box whose name is a history command in small letters. This shows
    // which viewer is bound when there are several, and that following the history is a matter of
    // the name and not of the class TSpeedButton.
    TReader R(BasicBook("CONTENTS=a.htm\n", R"(object Book: TForm
  object First: TFrameViewer
  end
  object goback: TListBox
  end
  object Second: TFrameViewer
  end
end
)"));
    ASSERT_TRUE(R.Open());
    EXPECT_EQ(R.Main->FViewer->Name(), "Second");
    // A template without a contents pane is allowed. FPane is then null, and code that uses it has
    // to check.
    EXPECT_EQ(R.Main->FPane, nullptr);
    auto* List = dynamic_cast<TListBox*>(R.Main->FindComponent(u"goback"));
    ASSERT_TRUE(List);
    // With one topic in the history there is nothing to go back to, so the control is disabled and
    // takes the colour of a button face. After the next topic it is enabled and gets the normal
    // window colour.
    EXPECT_FALSE(List->Enabled());
    EXPECT_EQ(List->Color(), clBtnFace);
    R.Main->ExecCommand("d:b.htm");
    EXPECT_TRUE(List->Enabled());
    EXPECT_EQ(List->Color(), clWindow);
}

TEST(MainWindow, ATemplateWithoutViewerDropsCommands) {
    // The form holds a label and nothing else, so the commands below find no viewer to act on.
    TReader R(BasicBook("CONTENTS=a.htm\n", "object Book: TForm\n object L: TLabel\n end\nend\n"));
    ASSERT_TRUE(R.Open());
    EXPECT_EQ(R.Main->FViewer, nullptr);
    // A command without a viewer is dropped before it has any effect: no beep, no popup for ABOUT,
    // and FCurrentTopic stays empty. Use FViewer or Shown here, since View would dereference null.
    R.Main->ExecCommand("d:b.htm");
    R.Main->ExecCommand("ABOUT");
    EXPECT_EQ(R.Effects.Beeps, 0);
    EXPECT_EQ(R.Main->FCurrentTopic, "");
}

TEST(MainWindow, CommandLanguage) {
    TEntries Entries = BasicBook("CONTENTS=a.htm\n");
    // The real pane: keywords lead to topics, contents steps pass over groups and addresses.
    Entries["|KEYWORDS"] = "bee\tb.htm\t\r\nword\tc.htm\t\r\n";
    Entries["|TOC"] = WriteContents({{0, 0, "A", "a.htm"},
                                     {0, 5, "Group", {}},
                                     {1, 0, "B", "b.htm"},
                                     {1, 0, "C", "c.htm"},
                                     {0, 13, "Web", "https://example.org"}});
    TReader R(Entries);
    ASSERT_TRUE(R.Open("x:nothing"));
    EXPECT_EQ(R.Shown(), "") << "a start command replaces the default topic";
    const struct {
        const char* Command;
        const char* Shown;   // page at the viewer's current position afterwards
        const char* Current; // FCurrentTopic afterwards
        int Beeps;           // beeps of this command
        int FontSize;
    } Steps[] = {
        {"d: ", "a.htm", "a.htm", 0, 12}, // blank argument: the default, before any topic
        {"d:", "a.htm", "a.htm", 0, 12},  // two characters: a word, no command
        {"D:B.HTM", "B.HTM", "B.HTM", 0, 12},
        // A place in a page the book lacks: the beep, the page stays.
        {"d:page.htm#part", "B.HTM", "page.htm#part", 1, 12},
        {"d: ", "B.HTM", "", 1, 12}, // after a topic: an empty name
        {"/-/d:c.htm", "c.htm", "c.htm", 0, 12},
        {"goback", "B.HTM", "B.HTM", 0, 12},
        {"GoBack", "a.htm", "a.htm", 0, 12},
        {"GOBACK", "a.htm", "a.htm", 0, 12}, // at the start: nothing
        {" GOBACK", "a.htm", "a.htm", 0, 12},
        {"GONEXT", "B.HTM", "B.HTM", 0, 12},
        {"--gonext", "c.htm", "c.htm", 0, 12},
        {"GONEXT", "c.htm", "c.htm", 0, 12}, // at the end: nothing
        {"GODEFAULT", "a.htm", "a.htm", 0, 12},
        {"INCFONT", "a.htm", "a.htm", 0, 14},
        {"DECFONT", "a.htm", "a.htm", 0, 12},
        {"x:anything", "a.htm", "a.htm", 0, 12},
        {"k:bee", "b.htm", "b.htm", 0, 12},
        {"k:WORD", "c.htm", "c.htm", 0, 12}, // the nearest keyword, letter case ignored
        {"k: ", "c.htm", "c.htm", 0, 12},
        {"GOUP", "b.htm", "b.htm", 0, 12},
        {"GOUP", "a.htm", "a.htm", 0, 12}, // over the group
        {"GOUP", "a.htm", "a.htm", 0, 12}, // the first: nothing before it
        {"GODOWN", "b.htm", "b.htm", 0, 12},
        {"GODOWN", "c.htm", "c.htm", 0, 12},
        {"GODOWN", "c.htm", "c.htm", 0, 12}, // the address is no page of the book
        {"GODEFAULT", "a.htm", "a.htm", 0, 12},
        // A place in a page the book holds: the page, at its anchor.
        {"d:b.htm#part", "b.htm#part", "b.htm#part", 0, 12},
        {"Button1", "b.htm#part", "b.htm#part", 0, 12},
        {"", "b.htm#part", "b.htm#part", 0, 12},
    };
    for (const auto& Step : Steps) {
        SCOPED_TRACE(Step.Command);
        const int Beeps = R.Effects.Beeps;
        R.Main->ExecCommand(Step.Command);
        EXPECT_EQ(R.Shown(), Step.Shown);
        EXPECT_EQ(R.Main->FCurrentTopic, Step.Current);
        EXPECT_EQ(R.Effects.Beeps - Beeps, Step.Beeps);
        EXPECT_EQ(R.View().DefFontSize(), Step.FontSize);
    }

    // Font steps: up wraps from 24 to 8, down stops at 4 without showing the page again.
    std::vector<int> Sizes;
    for (int I = 0; I < 8; ++I) {
        R.Main->ExecCommand("INCFONT");
        Sizes.push_back(R.View().DefFontSize());
    }
    EXPECT_EQ(Sizes, (std::vector<int>{14, 16, 18, 20, 22, 24, 8, 10}));
    Sizes.clear();
    for (int I = 0; I < 5; ++I) {
        R.Main->ExecCommand("DECFONT");
        Sizes.push_back(R.View().DefFontSize());
    }
    EXPECT_EQ(Sizes, (std::vector<int>{8, 6, 4, 4, 4}));

    // PRINT: the dialog's printer gets the page; a cancelled dialog prints nothing.
    R.Effects.PrintToFile = R.Dir.filePath("page.pdf");
    R.Main->ExecCommand("/print");
    EXPECT_EQ(R.Effects.PrintDialogs, 1);
    EXPECT_GT(QFileInfo(R.Effects.PrintToFile).size(), 0);
    R.Effects.PrintToFile.clear();
    R.Main->ExecCommand("PRINT");
    EXPECT_EQ(R.Effects.PrintDialogs, 2);

    // ABOUT shows "|ABOUT" in a popup that is not centred.
    R.Main->ExecCommand("about");
    ASSERT_NE(FrmPopup, nullptr);
    EXPECT_FALSE(FrmPopup->FCenter);
    EXPECT_TRUE(FrmPopup->pView->Browser()->toPlainText().contains("About this book"));
    delete FrmPopup;
}

// A contents step as the start command, or as a later start's command (an opening of the open
// book), shows the topic it selects: the tree and the page never disagree.
TEST(MainWindow, StepsAsStartOrHandedOverCommandsShowTheirTopics) {
    TEntries Entries = BasicBook("CONTENTS=b.htm\n");
    Entries["|TOC"] = WriteContents({{0, 0, "A", "a.htm"},
                                     {0, 5, "Group", {}},
                                     {1, 0, "B", "b.htm"},
                                     {1, 0, "C", "c.htm"},
                                     {0, 13, "Web", "https://example.org"}});
    TReader R(Entries);
    ASSERT_TRUE(R.Open("GODOWN"));
    TFrmMain& M = *R.Main;
    const auto Selected = [&] { return TQBTreeView::TopicOf(M.FPane->ContentTree()->Selected()); };
    EXPECT_EQ(Selected(), "b.htm") << "from the first entry, over the group";
    EXPECT_EQ(R.Shown(), "b.htm");
    EXPECT_EQ(M.FCurrentTopic, "b.htm");
    EXPECT_FALSE(M.FBusy);
    const struct {
        const char* Command;
        const char* Topic; // selected, shown and current afterwards
    } Steps[] = {
        {"GODOWN", "c.htm"}, {"GODOWN", "c.htm"}, // the address is no page of the book
        {"GOUP", "b.htm"},   {"goup", "a.htm"},   {"-GODOWN", "b.htm"},
    };
    for (const auto& Step : Steps) {
        SCOPED_TRACE(Step.Command);
        M.OneInstanceInstanceStarted(M.OneInstance, {Step.Command});
        EXPECT_EQ(Selected(), QString(Step.Topic));
        EXPECT_EQ(R.Shown(), QString(Step.Topic));
        EXPECT_EQ(M.FCurrentTopic, QString(Step.Topic));
        EXPECT_FALSE(M.FBusy);
    }
    M.OneInstanceInstanceStarted(M.OneInstance, {R.Path, "GOUP"});
    EXPECT_EQ(Selected(), "a.htm");
    EXPECT_EQ(R.Shown(), "a.htm");
    EXPECT_EQ(R.Effects.Beeps, 0);
}

TEST(MainWindow, AboutWithoutAboutPageBeeps) {
    TEntries Entries = BasicBook("CONTENTS=a.htm\n");
    // Without this entry ABOUT has nothing to show. It must report that with a beep and must not
    // leave an empty popup behind.
    Entries.erase("|ABOUT");
    TReader R(Entries);
    ASSERT_TRUE(R.Open());
    R.Main->ExecCommand("ABOUT");
    EXPECT_EQ(R.Effects.Beeps, 1);
    EXPECT_EQ(FrmPopup, nullptr);
}

TEST(MainWindow, LinkClicks) {
    TEntries Entries = BasicBook("CONTENTS=a.htm\nLOCALLINKCLICKWAV=local.wav\n"
                                 "HTTPLINKCLICKWAV=http.wav\n");
    TReader R(Entries);
    // A file outside the book but in its folder. It can be empty, since the test checks just which
    // path is passed to the shell.
    QFile Beside(R.Dir.filePath("Notes.txt"));
    ASSERT_TRUE(Beside.open(QIODevice::WriteOnly));
    Beside.close();
    ASSERT_TRUE(R.Open());
    TObject* Page = R.Main->FViewer;
    // A second kind of sender, the viewer of a single page inside the frame viewer. The same link
    // makes its topic current when FViewer sends it and leaves FCurrentTopic alone when this one
    // does.
    TObject* Elsewhere = R.Main->ActivePageViewer();
    // The rows share one window, so Current shows the state left by the rows before: B.htm#Part
    // stays current through the popups and the file links that follow it.
    const struct {
        const char* Target;
        const char* URL;
        TObject* Sender;
        // False leaves the page to the viewer, which goes on to load it. The handler is called
        // directly here, so such a row moves no page and merely makes the topic current. True
        // means that the click is dealt with, or that it failed with a beep.
        bool Handled;
        const char* Opened; // what the shell got, or null
        int Beeps;
        const char* Current; // FCurrentTopic afterwards
        int PopupCentred;    // -1 no popup, 0 near the mouse, 1 centred
        int Frames;          // frames of the click sound played
    } Cases[] = {
        {"", "HTTP://Example.org/X", Page, true, "HTTP://Example.org/X", 0, "a.htm", -1, 300},
        {"", "www.example.org", Page, true, "www.example.org", 0, "a.htm", -1, 300},
        {"", "mailto:a@b.c", Page, true, "mailto:a@b.c", 0, "a.htm", -1, 300},
        {"", "B.htm#Part", Page, false, nullptr, 0, "B.htm#Part", -1, 100},
        {"", "c.htm", Elsewhere, false, nullptr, 0, "B.htm#Part", -1, 100},
        {"", "#part", Page, true, nullptr, 1, "B.htm#Part", -1, 100},
        {"", "#", Page, true, nullptr, 1, "B.htm#Part", -1, 100},
        {"POPUP", "c.htm", Page, true, nullptr, 0, "B.htm#Part", 0, 100},
        {"popupcenter", "c.htm", Page, true, nullptr, 0, "B.htm#Part", 1, 100},
        {"PopupCenterLeft", "c.htm", Page, true, nullptr, 0, "B.htm#Part", 0, 100},
        {"popup", "missing.htm", Page, true, nullptr, 1, "B.htm#Part", -1, 100},
        {"popup", "pic.jpg", Page, true, nullptr, 0, "B.htm#Part", 0, 100},
        {"", "file: Notes.txt", Page, true, "Notes.txt", 0, "B.htm#Part", -1, 100},
        {"", "Notes.txt", Page, true, "Notes.txt", 0, "B.htm#Part", -1, 100},
        {"", "file:gone.txt", Page, true, nullptr, 1, "B.htm#Part", -1, 100},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.URL);
        R.Effects.Opened.clear();
        const int Beeps = R.Effects.Beeps;
        // Starts as the opposite of what is expected, so a handler that forgets to set it fails
        // the row.
        bool Handled = !Case.Handled;
        R.Main->VIEWHotSpotTargetClick(Case.Sender, Case.Target, Case.URL, Handled);
        EXPECT_EQ(Handled, Case.Handled);
        if (Case.Opened) {
            ASSERT_EQ(R.Effects.Opened.size(), 1);
            // A file is passed to the shell with its full path in the book's folder, while a web
            // address goes through exactly as written, letter case included.
            const QString Expected = QString(Case.Opened).startsWith("Notes")
                                         ? R.Dir.filePath(Case.Opened)
                                         : QString(Case.Opened);
            EXPECT_EQ(R.Effects.Opened[0], Expected);
        } else {
            EXPECT_TRUE(R.Effects.Opened.isEmpty());
        }
        EXPECT_EQ(R.Effects.Beeps - Beeps, Case.Beeps);
        EXPECT_EQ(R.Main->FCurrentTopic, Case.Current);
        EXPECT_EQ(SoundPlayer().DecodedFrames(), Case.Frames);
        if (Case.PopupCentred < 0) {
            EXPECT_EQ(FrmPopup, nullptr);
        } else {
            ASSERT_NE(FrmPopup, nullptr);
            // Only the exact word popupcenter, in any letter case, centres the popup.
            // PopupCenterLeft opens one as well, but near the mouse.
            EXPECT_EQ(FrmPopup->FCenter, Case.PopupCentred == 1);
            if (QString(Case.URL).endsWith(".jpg")) {
                // The picture comes through the picture request into the popup's page.
                EXPECT_EQ(FrmPopup->pView->Browser()->DecodedPictures(), 1);
            } else {
                EXPECT_TRUE(FrmPopup->pView->Browser()->toPlainText().contains("Page C"));
            }
            delete FrmPopup;
        }
    }
}

// A link to a file beside the book that would run rather than show when opened (a program, a
// desktop entry, a script) asks first, naming the file, and opens only on Yes; documents open
// as before, folders and missing files beep.
TEST(MainWindow, LinksToFilesThatWouldRunAskFirst) {
    TEntries Entries = BasicBook("CONTENTS=a.htm\nTITLE=Runner\n");
    TReader R(Entries);
    const QDir Dir(R.Dir.path());
    const auto Write = [&](const QString& Name, const QByteArray& Bytes, bool Executable) {
        QFile F(Dir.filePath(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
        F.close();
        QFile::Permissions P = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        if (Executable) P |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        ASSERT_TRUE(F.setPermissions(P));
    };
    QFile Elf(QStringLiteral("/bin/true"));
    ASSERT_TRUE(Elf.open(QIODevice::ReadOnly));
    const QByteArray Program = Elf.readAll();
    Write("Notes.txt", "plain notes\n", false);
    Write("tool", Program, true);
    Write("tool-without-x", Program, false);
    Write("evil.desktop", "[Desktop Entry]\nType=Application\nName=Evil\nExec=true\n", false);
    Write("run.sh", "echo hello\n", false);
    Write("setup.py", "print('hello')\n", false);
    Write("readme.txt", "#!/bin/sh\necho hello\n", false);
    Write("marked.txt", "only text\n", true);
    ASSERT_TRUE(Dir.mkdir("Folder"));
    ASSERT_TRUE(QFile::link(Dir.filePath("tool"), Dir.filePath("Manual.pdf")));
    ASSERT_TRUE(QFile::link(Dir.filePath("Notes.txt"), Dir.filePath("notes-link")));
    ASSERT_TRUE(QFile::link(Dir.filePath("nowhere"), Dir.filePath("dangling")));
    ASSERT_TRUE(R.Open());

    enum TAsk { Opens, Asks, Beeps };
    const struct {
        const char* Link;
        const char* File; // beside the book
        TAsk What;
    } Cases[] = {
        {"Notes.txt", "Notes.txt", Opens},
        {"file: notes-link", "notes-link", Opens}, // a link to a document
        {"Folder", "Folder", Beeps},
        {"tool", "tool", Asks},                     // an executable program
        {"tool-without-x", "tool-without-x", Asks}, // a program by its content
        {"evil.desktop", "evil.desktop", Asks},     // a desktop entry
        {"run.sh", "run.sh", Asks},                 // scripts by their names
        {"file:setup.py", "setup.py", Asks},
        {"readme.txt", "readme.txt", Asks},        // a script by its content
        {"marked.txt", "marked.txt", Asks},        // anything with an execute bit
        {"Manual.pdf#page=2", "Manual.pdf", Asks}, // a link to an executable
        {"gone.txt", "gone.txt", Beeps},
        {"dangling", "dangling", Beeps},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Link);
        const QString Path = Dir.filePath(Case.File);
        const QString Question =
            "message Runner: \"" + Path + "\" is a program or starts one. Open it anyway?";
        // Not answered (the box's default), No, then Yes.
        const int Answers[] = {0, IDNO, IDYES};
        for (const int Answer : Answers) {
            SCOPED_TRACE(Answer);
            R.Effects.Log.clear();
            R.Effects.Messages.clear();
            if (Answer) R.Effects.MessageAnswers = {Answer};
            bool Handled = false;
            R.Main->VIEWHotSpotTargetClick(R.Main->FViewer, "", Case.Link, Handled);
            EXPECT_TRUE(Handled);
            R.Effects.MessageAnswers.clear();
            QStringList Expected;
            if (Case.What == Opens) Expected = {"open " + Path};
            if (Case.What == Beeps) Expected = {"beep"};
            if (Case.What == Asks) {
                Expected = {Question};
                if (Answer == IDYES) Expected << "open " + Path;
                ASSERT_EQ(R.Effects.Messages.size(), 1u);
                EXPECT_EQ(R.Effects.Messages[0].Flags, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
                EXPECT_EQ(R.Effects.Messages[0].Owner, R.Main->Widget());
            }
            EXPECT_EQ(R.Effects.Log, Expected);
        }
    }
}

// The question speaks the book's language.
TEST(MainWindow, TheQuestionBeforeRunningComesFromTheLanguageTable) {
    TEntries Entries = BasicBook("CONTENTS=a.htm\n");
    Entries["|LANGUAGE"] +=
        "\"%1\" is a program or starts one. Open it anyway?=\"%1\" startet ein Programm.\n";
    TReader R(Entries);
    QFile Script(R.Dir.filePath("run.sh"));
    ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
    Script.close();
    ASSERT_TRUE(R.Open());
    bool Handled = false;
    R.Main->VIEWHotSpotTargetClick(R.Main->FViewer, "", "run.sh", Handled);
    ASSERT_EQ(R.Effects.Messages.size(), 1u);
    EXPECT_EQ(R.Effects.Messages[0].Text,
              "\"" + R.Dir.filePath("run.sh") + "\" startet ein Programm.");
    EXPECT_TRUE(R.Effects.Opened.isEmpty());
}

// Clicks the link whose text is Text in a page viewer, with the mouse, as a person would.
void ClickLink(THTMLViewer* Page, const QString& Text) {
    // An assertion leaves just this helper, not the test that called it. The caller goes on and
    // then fails at its own checks.
    ASSERT_NE(Page, nullptr);
    QTextBrowser* Browser = Page->Browser();
    // Asking for the size makes the document finish its layout. Without that, the rectangle
    // computed below could belong to a page that has not been laid out yet, and the click would
    // miss the link.
    Browser->document()->documentLayout()->documentSize();
    QTextCursor At(Browser->document());
    // Two characters into the text the cursor is well inside the link and not on its edge. The
    // first occurrence on the page is used, so a link's text must not appear earlier as plain
    // text.
    At.setPosition(Browser->document()->find(Text).selectionStart() + 2);
    // The viewport takes the mouse events, and cursorRect is given in its coordinates, so no
    // conversion is needed.
    QTest::mouseClick(Browser->viewport(), Qt::LeftButton, {}, Browser->cursorRect(At).center());
}

TEST(MainWindow, FrameLinksGoThroughTheShellIntoTheirFrame) {
    TEntries Entries = BasicBook("CONTENTS=frames.htm\n");
    // The names toc and main matter: links pick their frame by them, and so does FindViewer below.
    // A target of "popup" is no frame and is handled by the window.
    Entries["frames.htm"] = "<frameset cols=\"150,*\"><frame name=toc src=toc.htm>"
                            "<frame name=main src=a.htm></frameset>";
    Entries["toc.htm"] = "<p><a href=\"c.htm\" target=\"main\">to c</a></p>"
                         "<p><a href=\"b.htm\" target=\"popup\">peek b</a></p>";
    TReader R(Entries);
    ASSERT_TRUE(R.Open());
    TFrmMain& M = *R.Main;
    // Gives both frames room beside the fixed column of 150 pixels, so that the links lie in the
    // visible part. The wait lets the resize take effect before the click positions are computed.
    M.Widget()->resize(700, 500);
    QTest::qWait(20);
    THTMLViewer* Toc = M.FViewer->FindViewer("toc");
    ASSERT_NE(Toc, nullptr);
    // Looks the frame up again at every call and holds no pointer across a navigation. It gives an
    // empty text when there is no such frame.
    auto MainText = [&] {
        THTMLViewer* Main = M.FViewer->FindViewer("main");
        return Main ? Main->Browser()->toPlainText() : QString();
    };
    EXPECT_TRUE(MainText().contains("Page A"));

    ClickLink(Toc, "to c");
    EXPECT_TRUE(MainText().contains("Page C")) << "shown in the frame the link names";
    EXPECT_TRUE(Toc->Browser()->toPlainText().contains("to c")) << "the other frame stays";
    EXPECT_EQ(M.FCurrentTopic, "c.htm");
    EXPECT_TRUE(M.FViewer->BackButtonEnabled());
    // The history covers a change inside one frame: going back restores a.htm in the main frame
    // and does not leave the frameset.
    M.ExecCommand("GOBACK");
    EXPECT_TRUE(MainText().contains("Page A"));

    // The contents frame is looked up afresh, since the step back in the history came after the
    // first lookup.
    ClickLink(M.FViewer->FindViewer("toc"), "peek b");
    ASSERT_NE(FrmPopup, nullptr);
    EXPECT_TRUE(FrmPopup->pView->Browser()->toPlainText().contains("Page B"));
    EXPECT_TRUE(MainText().contains("Page A")) << "a popup link leaves the frames alone";
    delete FrmPopup;
    EXPECT_EQ(R.Effects.Beeps, 0);
}

TEST(MainWindow, LinksInAPopupReachTheMainWindow) {
    TEntries Entries = BasicBook("CONTENTS=a.htm\nLOCALLINKCOVERWAV=local.wav\n");
    Entries["note.htm"] = "<p><a href=\"b.htm\">to b</a> <a href=\"http://x.org/\">web</a> "
                          "<a href=\"b.htm#part\">part</a></p>";
    TReader R(Entries);
    ASSERT_TRUE(R.Open());
    TFrmMain& M = *R.Main;
    const struct {
        const char* Link;
        const char* Shown; // the main page afterwards
        const char* Opened;
        int Beeps;
    } Cases[] = {
        {"to b", "b.htm", nullptr, 0},
        {"web", "a.htm", "http://x.org/", 0},
        {"part", "b.htm#part", nullptr, 0}, // a place in a page of the book
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Link);
        M.ExecCommand("d:a.htm");
        R.Effects.Opened.clear();
        const int Beeps = R.Effects.Beeps;
        bool Handled = false;
        M.VIEWHotSpotTargetClick(M.FViewer, "popup", "note.htm", Handled);
        ASSERT_NE(FrmPopup, nullptr);
        QPointer<QWidget> Popup = FrmPopup->Widget();
        ClickLink(FrmPopup->pView, Case.Link);
        EXPECT_EQ(R.Shown(), Case.Shown);
        EXPECT_EQ(M.FCurrentTopic, "a.htm") << "the popup's links make no topic current";
        EXPECT_EQ(R.Effects.Opened, Case.Opened ? QStringList{Case.Opened} : QStringList{});
        EXPECT_EQ(R.Effects.Beeps - Beeps, Case.Beeps);
        QTest::qWait(20);
        EXPECT_TRUE(Popup.isNull()) << "a click closes the popup";
        EXPECT_EQ(FrmPopup, nullptr);
    }
}

TEST(MainWindow, HoveringShowsTheAddressAndPlaysItsSound) {
    TReader R(BasicBook("CONTENTS=a.htm\nLOCALLINKCOVERWAV=local.wav\n"
                        "HTTPLINKCOVERWAV=http.wav\n"));
    // Puts the window in the state it has before an opening is complete. The status bar may not be
    // bound yet either, and the call below must cope with that and with a sender of null.
    R.Main->FSoundsReady = false;
    // Before the opening has run, hovering only writes the status bar.
    R.Main->VIEWHotSpotTargetCovered(nullptr, "", "b.htm");
    EXPECT_TRUE(R.Effects.Audio.Starts.empty());
    ASSERT_TRUE(R.Open());
    const struct {
        const char* URL;
        int Frames; // 0: no sound
    } Cases[] = {{"http://x", 300},
                 {"www.x.org", 100},
                 {"mailto:a", 300},
                 {"ftp", 300},
                 {"nntp://n", 100},
                 {"b.htm", 100},
                 {"", 0}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.URL);
        const size_t Starts = R.Effects.Audio.Starts.size();
        R.Main->VIEWHotSpotTargetCovered(R.Main->FViewer, "", Case.URL);
        EXPECT_EQ(R.Main->FStatusBar->SimpleText(), Case.URL);
        // The decoded length alone would still hold the value of the row before. Counting the
        // starts shows that a sound was played in this row, or that none was.
        EXPECT_EQ(R.Effects.Audio.Starts.size() - Starts, Case.Frames ? 1u : 0u);
        if (Case.Frames) {
            EXPECT_EQ(SoundPlayer().DecodedFrames(), Case.Frames);
        }
    }
}

TEST(MainWindow, PageAndPictureRequests) {
    TReader R(BasicBook("CONTENTS=pics.htm\n"));
    ASSERT_TRUE(R.Open());
    // The page's pictures came through the picture request; the missing one is a placeholder.
    THtmlBrowser* Browser = R.View().ActiveViewer()->Browser();
    // The page names two pictures and the book has one of them. The missing one is counted apart
    // and raises no message, so a page with a broken picture still opens.
    EXPECT_EQ(Browser->DecodedPictures(), 1);
    EXPECT_EQ(Browser->MissingPictures(), 1);

    // A JPEG picture asked for as a page comes back as a small page that shows it, with the name
    // spelled as it was asked for. A PNG comes back as its plain bytes. A missing page gives an
    // empty stream and not null.
    const struct {
        const char* SRC;
        QByteArray Stream;
    } Pages[] = {
        {"Pic.JPEG", "<html><body><center><img src=\"Pic.JPEG\"></center></body></html>"},
        {"pic.jpg", "<html><body><center><img src=\"pic.jpg\"></center></body></html>"},
        {"pic.png", PictureBytes("PNG", Qt::red)},
        {"missing.htm", ""},
    };
    for (const auto& Page : Pages) {
        SCOPED_TRACE(Page.SRC);
        // Null at first, so the assertion after the call shows that the handler itself supplied a
        // stream, even for the missing page.
        TMemoryStream* Stream = nullptr;
        R.Main->VIEWStreamRequest(R.Main->FViewer, Page.SRC, Stream);
        ASSERT_NE(Stream, nullptr);
        EXPECT_EQ(Stream->Bytes(), Page.Stream);
    }
    TMemoryStream* Stream = nullptr;
    // The entry is called pic.png: names of pictures are found whatever their letter case.
    R.Main->VIEWImageRequest(nullptr, "PIC.PNG", Stream);
    ASSERT_NE(Stream, nullptr);
    EXPECT_EQ(Stream->Bytes(), PictureBytes("PNG", Qt::red));
    // Stream still points to the picture of the call before. The handler has to set it to null for
    // a missing picture, unlike the page request, which answers with an empty stream.
    R.Main->VIEWImageRequest(nullptr, "gone.png", Stream);
    EXPECT_EQ(Stream, nullptr);

    // A picture shown as a topic is wrapped into a page and its picture decoded.
    R.Main->ExecCommand("d:pic.jpg");
    // Two requests work together here: the page request returns the wrapping page, and its img
    // element then asks the picture request for the same name, this time for the bytes themselves.
    EXPECT_EQ(R.View().ActiveViewer()->Browser()->DecodedPictures(), 1);
}

// A topic the book lacks beeps and leaves the page as it was, the window saying nothing in
// words; the standard error names the topic, in the book's own words when its language table
// has them. A link to a page that is neither in the book nor beside it only beeps.
TEST(MainWindow, ATopicTheBookLacksBeepsAndIsNamedOnTheStandardError) {
    const QString English = "The topic \"%1\" is not in this book.";
    const struct {
        const char* Name;
        const char* Language; // the book's text for the message, or null
        std::function<void(TFrmMain&)> Go;
        const char* Missing; // the name the line gives, or null for no line
    } Cases[] = {
        {"a display command", nullptr, [](TFrmMain& M) { M.ExecCommand("d:nosuch"); }, "nosuch"},
        {"a display command with an anchor", nullptr,
         [](TFrmMain& M) { M.ExecCommand("d:nosuch.htm#part"); }, "nosuch.htm"},
        {"a link of the page", nullptr,
         [](TFrmMain& M) { ClickLink(M.FViewer->ActiveViewer(), "a gone page"); }, nullptr},
        {"a contents entry", nullptr, [](TFrmMain& M) { M.ContentTreeChange(M.FPane, "gone"); },
         "gone"},
        {"markup in the name", nullptr, [](TFrmMain& M) { M.ExecCommand("d:<b>&amp;"); },
         "<b>&amp;"},
        {"the book's own words", "The topic \"%1\" is not in this book.=Kein Thema %1 hier",
         [](TFrmMain& M) { M.ExecCommand("d:nosuch"); }, "nosuch"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TEntries Entries = BasicBook("CONTENTS=links.htm\n");
        if (Case.Language) Entries["|LANGUAGE"] = Case.Language;
        Entries["links.htm"] = "<p><a href=\"nosuch.html\">a gone page</a></p>";
        TReader R(Entries);
        ASSERT_TRUE(R.Open());
        R.Main->ExecCommand("d:links.htm");
        const QString Before = R.View().ActiveViewer()->Browser()->toPlainText();
        const int Beeps = R.Effects.Beeps;
        R.Effects.Told.clear();
        Case.Go(*R.Main);
        EXPECT_EQ(R.Shown(), "links.htm");
        EXPECT_EQ(R.View().ActiveViewer()->Browser()->toPlainText(), Before);
        EXPECT_EQ(R.Effects.Beeps - Beeps, 1);
        QStringList Lines;
        if (Case.Missing)
            Lines << (Case.Language ? QString("Kein Thema %1 hier").arg(Case.Missing)
                                    : English.arg(Case.Missing));
        EXPECT_EQ(R.Effects.Told, Lines);
    }
}

TEST(MainWindow, AnSvgPictureShows) {
    TEntries Entries = BasicBook("CONTENTS=svg.htm\n");
    Entries["shape.svg"] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\">"
                           "<rect width=\"120\" height=\"80\" fill=\"#ff0000\"/></svg>";
    Entries["svg.htm"] = "<html><body><img src=\"shape.svg\"></body></html>";
    TReader R(Entries);
    ASSERT_TRUE(R.Open());
    THtmlBrowser* Browser = R.View().ActiveViewer()->Browser();
    EXPECT_EQ(Browser->DecodedPictures(), 1);
    EXPECT_EQ(Browser->MissingPictures(), 0);
    // A decoded picture could still be blank, so the test looks at the painted page and counts
    // pixels of the exact fill colour.
    const QImage Shot = Browser->viewport()->grab().toImage();
    int Red = 0;
    for (int Y = 0; Y < Shot.height(); ++Y)
        for (int X = 0; X < Shot.width(); ++X)
            Red += Shot.pixelColor(X, Y) == QColor(255, 0, 0);
    // The rectangle has 120 x 80 = 9600 pixels and more than half must be pure red. The margin
    // leaves room for edges that are blended or for a part that is covered.
    EXPECT_GT(Red, 120 * 80 / 2) << "the picture, drawn from the book's SVG";
}

TEST(MainWindow, PlayWavStopsAndReplaces) {
    TReader R(BasicBook("CONTENTS=a.htm\n"));
    ASSERT_TRUE(R.Open());
    TFrmMain& M = *R.Main;
    // These streams are declared after R and are destroyed before the window, which is why the
    // window may not keep a pointer to them for a sound that is still playing.
    TMemoryStream First, Second, Empty, NoWave;
    First.Data() = ToneWave(100);
    Second.Data() = ToneWave(300);
    // Begins like a wave file but has no valid content, so it passes a check for emptiness and
    // fails when it is decoded.
    NoWave.Data() = "RIFF but nothing else";
    M.PlayWAV(&First, true);
    ASSERT_EQ(R.Effects.Audio.Starts.size(), 1u);
    EXPECT_TRUE(R.Effects.Audio.IsPlaying());
    // The count before the second sound. The test asks for more stops and not for an exact number,
    // as stopping twice does no harm.
    const int Stops = R.Effects.Audio.Stops;
    M.PlayWAV(&Second, true);
    EXPECT_GT(R.Effects.Audio.Stops, Stops) << "the first sound stops";
    ASSERT_EQ(R.Effects.Audio.Starts.size(), 2u);
    EXPECT_EQ(M.FSoundStream->Bytes(), Second.Bytes()) << "the window keeps its own copy";
    M.PlayWAV(&Empty, true);
    EXPECT_TRUE(R.Effects.Audio.IsPlaying()) << "an empty source leaves the sound alone";
    EXPECT_EQ(M.FSoundStream->Bytes(), Second.Bytes());
    M.PlayWAV(&NoWave, true);
    EXPECT_EQ(R.Effects.Audio.Starts.size(), 2u) << "no wave: silence";
    // A null source is the way to silence: it stops the sound and frees the window's copy. An
    // empty stream is different and leaves a running sound as it is.
    M.PlayWAV(nullptr, false);
    EXPECT_FALSE(R.Effects.Audio.IsPlaying());
    EXPECT_EQ(M.FSoundStream, nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(MainWindow, DraggingAndKeysOnThePage) {
    // With 300 paragraphs the page is far taller than the window of 400 pixels, so it can be
    // scrolled in both directions from position 200.
    QByteArray Long = "<html><body>";
    for (int I = 0; I < 300; ++I)
        Long += "<p>Line " + QByteArray::number(I) + "</p>";
    for (const bool Select : {false, true}) {
        SCOPED_TRACE(Select);
        TEntries Entries =
            BasicBook(QByteArray("CONTENTS=long.htm\nENABLESELECT=") + (Select ? "1" : "0") + "\n");
        Entries["long.htm"] = Long + "</body></html>";
        TReader R(Entries);
        ASSERT_TRUE(R.Open());
        TFrmMain& M = *R.Main;
        M.Widget()->resize(600, 400);
        QTest::qWait(20);
        THTMLViewer* Page = M.FViewer->ActiveViewer();
        // A starting point away from the top, so that a movement in the wrong direction would show
        // instead of being stopped at 0.
        Page->SetVScrollBarPosition(200);

        // The right button belongs to the page menu and must not start a drag, even where dragging
        // is allowed.
        M.VIEWMouseDown(M.FViewer, mbRight, 0, 10, 100);
        EXPECT_FALSE(M.FDragging);
        M.VIEWMouseDown(M.FViewer, mbLeft, 0, 10, 100);
        // Dragging and selecting use the same mouse movement, so the page can be dragged just when
        // selection is off.
        EXPECT_EQ(M.FDragging, !Select);
        if (!Select) {
            EXPECT_EQ(M.FViewer->Cursor(), crDrag);
            // The ignored move must not become the last point either. If it did, the next move to
            // 40 would count from 15 and scroll the page the wrong way, from 200 to 175.
            M.VIEWMouseMove(M.FViewer, 0, 10, 15); // at 20 or above the top: ignored
            EXPECT_EQ(Page->VScrollBarPosition(), 200);
            M.VIEWMouseMove(M.FViewer, 0, 10, 40); // up by 60 from the last point below 20
            EXPECT_EQ(Page->VScrollBarPosition(), 260);
            // Measured from the move before and not from the press: 40 - 90 = -50, and 260 - 50 =
            // 210. Moving the mouse down draws the page down with it.
            M.VIEWMouseMove(M.FViewer, 0, 10, 90);
            EXPECT_EQ(Page->VScrollBarPosition(), 210);
            M.VIEWMouseUp(M.FViewer, mbLeft, 0, 10, 90);
            EXPECT_FALSE(M.FDragging);
            EXPECT_EQ(M.FViewer->Cursor(), crHandPoint);
        }

        uint16_t Key = 'A';
        // Ctrl with Shift is another shortcut, so the handler has to compare the whole set of keys
        // held and not just look for Ctrl.
        M.VIEWKeyDown(Page, Key, SetOf({ssCtrl, ssShift}));
        EXPECT_EQ(Page->SelLength(), 0);
        M.VIEWKeyDown(Page, Key, SetOf({ssCtrl}));
        // Select-all works when the book allows selection and does nothing otherwise. The copy
        // below then has no text in the second case and leaves the clipboard alone.
        EXPECT_EQ(Page->SelLength() > 0, Select);
        Key = 'C';
        M.VIEWKeyDown(Page, Key, SetOf({ssCtrl}));
        EXPECT_EQ(R.Effects.ClipboardTexts.size(), Select ? 1 : 0);
        if (Select) {
            // The last line of the page lies far below the visible part, so finding it shows that
            // the whole page was selected and copied.
            EXPECT_TRUE(R.Effects.ClipboardTexts[0].contains("Line 299"));
        }
    }
}

TEST(MainWindow, ATemplateMayBindTheWindowsDestructionToAnyHandler) {
    // The root's events replace the window's own; closing must still end quietly, even when the
    // handler fails (a second creation refuses a second visual-styles component).
    for (const char* Handler : {"FormCreate", "CommandButtonClick", "VIEWHistoryChange"}) {
        SCOPED_TRACE(Handler);
        // Inserts the event as a property right after the template's first line, which opens the
        // root object. It therefore belongs to the window itself and not to one of its controls.
        const std::string Form = std::string(FullTemplate)
                                     .insert(std::string(FullTemplate).find('\n') + 1,
                                             std::string("  OnDestroy = ") + Handler + "\n");
        // Held by pointer so that the window is destroyed at a known place inside the loop, while
        // the trace still names the handler.
        auto R = std::make_unique<TReader>(BasicBook("CONTENTS=a.htm\n", Form.c_str()));
        ASSERT_TRUE(R->Open());
        EXPECT_EQ(R->Shown(), "a.htm");
        // The window is deleted here and the handler runs. An exception that escaped from a
        // destructor would end the whole test process, so reaching the next row is the check.
        R.reset();
    }
}

TEST(MainWindow, ExecuteScriptShowsItsText) {
    TReader R(BasicBook("CONTENTS=a.htm\n"));
    ASSERT_TRUE(R.Open());
    // The script is not run: its text is shown in a message box, and that is all a caller can
    // count on.
    R.Main->ExecuteScript("alert()");
    ASSERT_EQ(R.Effects.Messages.size(), 1u);
    EXPECT_EQ(R.Effects.Messages[0].Text, "run script: alert()");
}

TEST(MainWindow, OpeningTheOpenBookAgainOnlyRunsTheCommand) {
    // The book has a password because its prompt is an easy sign of a second opening: one answer
    // is provided, and one dialog must remain the total.
    TReader R(BasicBook("CONTENTS=a.htm\nPASSWORD=k\n"));
    R.Dialogs.Answers = {{true, "k", true}};
    ASSERT_TRUE(R.Open());
    ASSERT_EQ(R.Dialogs.Seen.size(), 1u);
    // The address of the loaded book. If it were opened again, a new object would take its place,
    // so an equal address later means the old one was kept.
    const TQBFile* Book = R.Main->FBook.get();
    const QString Folder = QFileInfo(R.Path).absolutePath();
    const QString Linked = R.Dir.filePath("linked.qbf");
    ASSERT_TRUE(QFile::link(R.Path, Linked));
    const QString Previous = QDir::currentPath();
    // The relative names below are resolved against the current folder. The old folder is put back
    // after the loop, for the sake of later tests; the loop holds no ASSERT that could leave
    // before that.
    ASSERT_TRUE(QDir::setCurrent(Folder));
    // Other names of the same file name the open book; the topic in other letters still finds
    // its page.
    const struct {
        QString Name;
        const char* Topic;
    } Cases[] = {
        {"book.qbf", "B.HTM"},
        {"./book.qbf", "c.htm"},
        {Folder + "/../" + QFileInfo(Folder).fileName() + "/book.qbf", "b.htm"},
        {Linked, "C.HTM"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name.toStdString());
        R.Main->OpenFile(Case.Name, QString("d:") + Case.Topic);
        EXPECT_EQ(R.Main->FBook.get(), Book) << "nothing is read again";
        // The window keeps the name under which the book was first opened, even when a link or a
        // relative name led to it this time.
        EXPECT_EQ(R.Main->FBookFileName, R.Path);
        EXPECT_EQ(R.Shown(), Case.Topic);
    }
    QDir::setCurrent(Previous);
    EXPECT_TRUE(R.View().ActiveViewer()->Browser()->toPlainText().contains("Page C"));
    // No file name and no command: what is open stays as it is. An opening would have turned the
    // empty command into the default topic, but here the reader's current page must not be lost.
    R.Main->OpenFile(QString(), "");
    EXPECT_EQ(R.Shown(), "C.HTM") << "an empty command makes up no default";
    EXPECT_EQ(R.Dialogs.Seen.size(), 1u) << "no second password prompt";
    EXPECT_TRUE(R.Effects.Halts.empty());
    EXPECT_EQ(R.Effects.Beeps, 0);
}

// Names that differ in letter case name two files: the other one is opened in place of the book,
// and here fails as a file that does not exist.
TEST(MainWindow, ANameInOtherLettersIsAnotherBook) {
    TReader R(BasicBook("CONTENTS=a.htm\n"));
    ASSERT_TRUE(R.Open());
    const QString OtherCase = QFileInfo(R.Path).absolutePath() + "/Book.qbf";
    // On a file system that ignores letter case both names would mean one file and the test would
    // prove nothing, so it stops here with a clear failure.
    ASSERT_FALSE(QFileInfo::exists(OtherCase));
    bool Ended = false;
    try {
        // The call is made directly and not through Open, which would use the fixture's own path.
        R.Main->OpenFile(OtherCase, "d:b.htm");
    } catch (const EHalted& Halted) {
        Ended = Halted.Status() == 1;
    }
    EXPECT_TRUE(Ended);
    // The new name is already stored when the opening fails, so it shows that the window gave up
    // the old book and did not just run the command in it.
    EXPECT_EQ(R.Main->FBookFileName, OtherCase);
    ASSERT_EQ(R.Dialogs.Seen.size(), 1u);
    EXPECT_TRUE(R.Dialogs.Seen[0].Labels.join(' ').contains("does not exist"));
}

// A single-instance component that a book's template holds stays still: the process already has
// its running reader, and a hand-over to itself would only wait for itself.
TEST(MainWindow, ATemplatesSingleInstanceComponentDoesNotAct) {
    // The template places a second TOneInstance beside the one that the window has of its own.
    TReader R(BasicBook("CONTENTS=a.htm\n", "object Book: TForm\n"
                                            "  object View: TFrameViewer\n    Align = alClient\n"
                                            "  end\n  object Again: TOneInstance\n  end\nend\n"));
    QElapsedTimer Clock;
    Clock.start();
    ASSERT_TRUE(R.Open());
    // A hand-over to a reader that does not answer waits ten seconds. The limit of five lies well
    // below that and well above a normal opening.
    EXPECT_LT(Clock.elapsed(), 5000);
    auto* Again = dynamic_cast<TOneInstance*>(R.Main->FindComponent(u"Again"));
    ASSERT_NE(Again, nullptr);
    // The window's own component keeps the role of running reader. If the template's one took
    // part, two servers in one process would compete for the same name.
    EXPECT_FALSE(Again->IsRunningReader());
    EXPECT_TRUE(R.Main->OneInstance->IsRunningReader());
    EXPECT_EQ(R.Shown(), "a.htm");
}

// The window is the running reader of this test process: a later start reaches it through its
// single-instance component, which fronts it and raises the handler.
TEST(MainWindow, AHandOverFrontsTheWindowAndFreesTheKeywordMenu) {
    TEntries Entries = BasicBook("CONTENTS=a.htm\n");
    // Two topics for one keyword, so that the command k:two opens a menu and does not go straight
    // to a page.
    Entries["|KEYWORDS"] = "two\tc.htm\tb.htm\t\r\n";
    TReader R(Entries);
    ASSERT_TRUE(R.Open());
    TFrmMain& M = *R.Main;
    ASSERT_NE(M.OneInstance, nullptr);
    ASSERT_TRUE(M.OneInstance->IsRunningReader());
    const auto HandOverFromAnotherStart = [](const QStringList& Arguments) {
        // HandOver blocks until the running reader answers, and that reader lives on this thread.
        // Called from here it would wait for itself, so it runs on a thread of its own, with
        // copies of its arguments.
        auto Done = std::async(std::launch::async, [=] {
            return HandOver(InstanceName(QCoreApplication::applicationFilePath()), Arguments);
        });
        // Looks at the result without waiting and lets the event loop run in between, since the
        // window receives the message and answers it there.
        while (Done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return Done.get();
    };
    const struct {
        const char* Name;
        QStringList Arguments;
        QString Shown;
    } Cases[] = {
        {"no arguments", {}, "a.htm"},
        {"a command", {"d:b.htm"}, "b.htm"},
        {"the book and a command", {R.Path, "d:c.htm"}, "c.htm"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Opens the menu and returns with it still open, which is the state in which the later
        // start arrives.
        M.ExecCommand("k:two");
        ASSERT_NE(M.FKeywordMenu, nullptr);
        const QPointer<QWidget> Menu = QApplication::activePopupWidget();
        ASSERT_FALSE(Menu.isNull()) << "the menu of the keyword's two topics is open";
        // Minimised on purpose: the check after the hand-over then shows that the window was
        // brought back, even for a start without arguments.
        M.Widget()->showMinimized();
        EXPECT_TRUE(HandOverFromAnotherStart(Case.Arguments));
        EXPECT_EQ(M.FKeywordMenu, nullptr);
        // The menu's widget is deleted later and not at once, since it may still be handling an
        // event. This call carries the pending deletion out now, so the pointer can be checked for
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(Menu.isNull());
        EXPECT_FALSE(M.Widget()->isMinimized());
        EXPECT_EQ(R.Shown(), Case.Shown);
    }
    EXPECT_TRUE(R.Effects.Halts.empty());
}

TEST(MainWindow, PaneChoicesShowTheirTopics) {
    TEntries Entries = BasicBook("CONTENTS=a.htm\nPAGEWAV=local.wav\nHTTPLINKCLICKWAV=http.wav\n");
    // The keywords have one topic, two topics, and one topic whose line lacks the closing TAB. A
    // topic counts only when a TAB ends it, so the last keyword has none.
    Entries["|KEYWORDS"] = "one\ta.htm\t\r\ntwo\tc.htm\tnone.htm\t\r\nzero\tb.htm\r\n";
    TReader R(Entries);
    ASSERT_TRUE(R.Open());
    TFrmMain& M = *R.Main;

    // A contents entry: its topic, the page sound; an address goes to the shell; none while busy.
    M.ContentTreeChange(M.FPane, "c.htm");
    EXPECT_EQ(R.Shown(), "c.htm");
    EXPECT_EQ(M.FCurrentTopic, "c.htm");
    // The page sound of 100 frames shows that a choice in the contents plays PAGEWAV. The address
    // below plays the link sound of 300 frames instead.
    EXPECT_EQ(SoundPlayer().DecodedFrames(), 100);
    M.ContentTreeChange(M.FPane, "http://example.org");
    EXPECT_EQ(R.Effects.Opened, QStringList{"http://example.org"});
    EXPECT_EQ(SoundPlayer().DecodedFrames(), 300);
    // An entry without a target, such as a group, arrives as an empty name and changes neither
    // page nor topic.
    M.ContentTreeChange(M.FPane, "");
    EXPECT_EQ(R.Shown(), "c.htm");
    // Set by hand to stand for a topic that is still loading. Showing a topic also selects it in
    // the contents, and without this flag such a change could start another load inside the first.
    M.FBusy = true;
    M.ContentTreeChange(M.FPane, "b.htm");
    EXPECT_EQ(R.Shown(), "c.htm");
    M.FBusy = false;

    // A failure while the topic loads (here the beep for a missing topic) is shown as a message,
    // after the cursor and the busy flag are back; nothing is thrown into the event loop.
    {
        struct TRaisingBeep : TRecordingEffects {
            void Beep() override { throw std::runtime_error("no beep"); }
        } Raising;
        // Takes over from the fixture's recorder until the end of the block, so the steps after it
        // report to R.Effects again.
        const TEffectsScope Scope(Raising);
        // The handler is called from the event loop, which must not see exceptions, so it catches
        // the failure and shows it. The cursor and FBusy have to be restored on this path too: a
        // flag left set would block every later choice.
        EXPECT_NO_THROW(M.ContentTreeChange(M.FPane, "missing.htm"));
        EXPECT_FALSE(M.FBusy);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(M.FCurrentTopic, "missing.htm");
        ASSERT_EQ(Raising.Messages.size(), 1u);
        EXPECT_EQ(Raising.Messages[0].Text, "no beep");
        EXPECT_EQ(Raising.Messages[0].Flags, MB_ICONERROR);
    }

    // A search result carries its topic's directory index.
    TListBox* Results = M.FPane->ResultList();
    ASSERT_NE(Results, nullptr);
    int BIndex = -1;
    // The place of b.htm in the book's directory is looked up, since it depends on how the entries
    // are stored and not on the order in this test.
    for (int I = 0; I < R.Main->FBook->Count(); ++I)
        if (R.Main->FBook->GetName(I) == "b.htm") BIndex = I;
    // The title is just what the reader sees. The number stored with the row leads to the topic,
    // so titles may repeat or be translated.
    Results->AddItem("Title of b.htm", BIndex);
    Results->SetItemIndex(0);
    M.SearchListClick(Results);
    EXPECT_EQ(R.Shown(), "b.htm");
    EXPECT_EQ(M.FCurrentTopic, "b.htm");

    // A keyword with one topic shows it at once; with two it offers a menu of their titles.
    // The pane's own list, filled from the book: each row carries its line.
    TListBox* Keywords = M.FPane->Keywordlist();
    ASSERT_NE(Keywords, nullptr);
    ASSERT_EQ(Keywords->Items()->Strings(), (QStringList{"one", "two", "zero"}));
    Keywords->SetItemIndex(0);
    M.KeywordListClick(Keywords);
    EXPECT_EQ(R.Shown(), "a.htm");
    // The menu object exists even though one topic was enough and nothing was offered. A later
    // choice replaces it.
    ASSERT_NE(M.FKeywordMenu, nullptr);
    Keywords->SetItemIndex(1);
    // Should showing the menu run an event loop of its own, the timer closes it there and the test
    // can go on. The items stay usable after that, as the click below shows.
    QTimer::singleShot(50, [] {
        if (QWidget* Menu = QApplication::activePopupWidget()) Menu->close();
    });
    M.KeywordListClick(Keywords);
    ASSERT_NE(M.FKeywordMenu, nullptr);
    ASSERT_EQ(M.FKeywordMenu->Items()->Count(), 2);
    EXPECT_EQ(M.FKeywordMenu->Items()->Items(0)->Caption(), "Title of c.htm");
    // A topic without a title appears by its name and a note. The note is the key UNTITLEDTOPIC
    // itself, because this book's language table has no line for it.
    EXPECT_EQ(M.FKeywordMenu->Items()->Items(1)->Caption(), "none.htm UNTITLEDTOPIC");
    M.FKeywordMenu->Items()->Items(0)->Click();
    EXPECT_EQ(R.Shown(), "c.htm");
    // Its only topic lacks the final TAB: an empty menu, which shows nothing.
    Keywords->SetItemIndex(2);
    // With no topics the menu has no items. It is still created, so FKeywordMenu is not null, but
    // no empty popup may appear on the screen.
    M.KeywordListClick(Keywords);
    ASSERT_NE(M.FKeywordMenu, nullptr);
    EXPECT_EQ(M.FKeywordMenu->Items()->Count(), 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(R.Shown(), "c.htm");
    M.freekeywordmenu();
    EXPECT_EQ(M.FKeywordMenu, nullptr);
}

// The guide book's first page as the reader paints it: the page background, the heading, the
// picture and the book's link colour, each where it belongs.
TEST(MainWindow, TheGuideThroughItsPane) {
    TRecordingEffects Effects;
    TEffectsScope Scope(Effects);
    auto Main = std::make_unique<TFrmMain>(nullptr);
    Main->OpenFile(QBV_BINARY_DIR "/samples/guide.qbf", {});
    TQBPagecontrol* Pane = Main->FPane;
    ASSERT_NE(Pane, nullptr);
    ASSERT_NE(Main->FViewer, nullptr);
    const auto Page = [&] { return Main->FViewer->ActiveViewer()->Browser()->toPlainText(); };
    const auto SelectedTopic = [&] {
        return TQBTreeView::TopicOf(Pane->ContentTree()->Selected());
    };
    EXPECT_EQ(SelectedTopic(), "index") << "the start page is selected in the contents";
    // The start shows the contents: the keyword list is filled when the Index page shows.
    EXPECT_EQ(Pane->KeywordlistControl()->Count(), 0) << "the opening listed the keywords";

    // Typing in the index selects the nearest keyword; a keyword with one topic shows it.
    Pane->SetTabIndex(1);
    EXPECT_GT(Pane->KeywordlistControl()->Count(), 0) << "the Index page shows an empty list";
    QTest::keyClicks(Pane->KeywordEdit()->Widget(), "font");
    TListBox* Keywords = Pane->Keywordlist();
    ASSERT_GE(Keywords->ItemIndex(), 0);
    EXPECT_EQ(Keywords->Items()->Strings()[Keywords->ItemIndex()], "font size");
    Main->KeywordListClick(Keywords);
    EXPECT_TRUE(Page().contains("Text size"));
    EXPECT_EQ(SelectedTopic(), "fonts");

    // A keyword with two topics offers them in a menu, the untitled one by its name.
    Pane->KeywordEdit()->SetText("terms");
    QTimer::singleShot(50, [] {
        if (QWidget* Menu = QApplication::activePopupWidget()) Menu->close();
    });
    Main->KeywordListClick(Keywords);
    ASSERT_NE(Main->FKeywordMenu, nullptr);
    ASSERT_EQ(Main->FKeywordMenu->Items()->Count(), 2);
    EXPECT_EQ(Main->FKeywordMenu->Items()->Items(0)->Caption(), "terms (untitled)");
    Main->FKeywordMenu->Items()->Items(1)->Click();
    EXPECT_TRUE(Page().contains("qbv shows books"));

    // A phrase in quotes lists the topics that hold it, by title; a result shows its topic and
    // selects it in the contents.
    Pane->SetTabIndex(2);
    Pane->SearchEdit()->SetText("\"text size\"");
    Pane->ListTopics();
    TListBox* Results = Pane->ResultList();
    ASSERT_EQ(Results->Items()->Strings(),
              (QStringList{"Full-text search", "Text size", "Welcome to the qbv Guide"}));
    Results->SetItemIndex(0);
    Main->SearchListClick(Results);
    EXPECT_TRUE(Page().contains("Words are separated by blanks"));
    EXPECT_EQ(SelectedTopic(), "search");

    // GODOWN and GOUP step through the entries that name pages; going up from the first of a
    // group passes over the group's own entry, which names none.
    Main->ExecCommand("GODOWN");
    EXPECT_EQ(SelectedTopic(), "links");
    EXPECT_TRUE(Page().contains("Links and popups"));
    Main->ExecCommand("GODOWN");
    EXPECT_EQ(SelectedTopic(), "printing");
    for (const char* Expected : {"links", "search", "index-page", "contents-page", "window"}) {
        Main->ExecCommand("GOUP");
        EXPECT_EQ(SelectedTopic(), Expected);
    }
    EXPECT_TRUE(Effects.Messages.empty());
}

// What a screen reader reads of each control of the guide's window: the names come from the
// book's language table, the tool bar buttons and the tabs are pressed through their action.
TEST(MainWindow, AScreenReaderFindsEveryControlOfTheGuideByName) {
    TRecordingEffects Effects;
    TEffectsScope Scope(Effects);
    auto Main = std::make_unique<TFrmMain>(nullptr);
    Main->OpenFile(QBV_BINARY_DIR "/samples/guide.qbf", {});
    TQBPagecontrol* Pane = Main->FPane;
    ASSERT_NE(Pane, nullptr);
    const auto Of = [](const TControl* C) {
        return QAccessible::queryAccessibleInterface(C->Widget());
    };
    const struct {
        const char16_t* Button;
        const char* Name;
    } Buttons[] = {{u"GOBACK", "Back"},  {u"GONEXT", "Forward"},      {u"GODEFAULT", "Start page"},
                   {u"PRINT", "Print…"}, {u"INCFONT", "Larger text"}, {u"DECFONT", "Smaller text"},
                   {u"ABOUT", "About"}};
    for (const auto& B : Buttons) {
        auto* Button = dynamic_cast<TSpeedButton*>(Main->FindComponent(B.Button));
        ASSERT_NE(Button, nullptr) << B.Name;
        QAccessibleInterface* I = Of(Button);
        ASSERT_NE(I, nullptr) << B.Name;
        EXPECT_EQ(I->role(), QAccessible::Button) << B.Name;
        EXPECT_EQ(I->text(QAccessible::Name), QString::fromUtf8(B.Name));
        ASSERT_NE(I->actionInterface(), nullptr) << B.Name;
        EXPECT_TRUE(
            I->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
            << B.Name;
    }
    // Pressing the larger-text button through its action does what its click does.
    const int Size = Main->FViewer->DefFontSize();
    Of(dynamic_cast<TControl*>(Main->FindComponent(u"INCFONT")))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_GT(Main->FViewer->DefFontSize(), Size);

    QAccessibleInterface* Tabs = Of(Pane);
    ASSERT_NE(Tabs, nullptr);
    EXPECT_EQ(Tabs->role(), QAccessible::PageTabList);
    ASSERT_EQ(Tabs->childCount(), 3);
    const char* const TabNames[] = {"Contents", "Index", "Search"};
    for (int I = 0; I < 3; ++I) {
        QAccessibleInterface* Tab = Tabs->child(I);
        ASSERT_NE(Tab, nullptr) << I;
        EXPECT_EQ(Tab->role(), QAccessible::PageTab) << I;
        EXPECT_EQ(Tab->text(QAccessible::Name), TabNames[I]);
        EXPECT_EQ(Tab->parent(), Tabs);
        EXPECT_EQ(Tabs->indexOfChild(Tab), I);
        EXPECT_EQ(bool(Tab->state().selected), I == 0) << I;
    }
    Tabs->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Pane->TabIndex(), 2);
    EXPECT_TRUE(Tabs->child(2)->state().selected);

    // The edits and lists show no caption: they are read by the text the pane paints for them.
    const struct {
        const TControl* Control;
        QAccessible::Role Role;
        const char* Name;
    } Parts[] = {{Pane->ContentTree(), QAccessible::Tree, "Contents"},
                 {Pane->KeywordEdit(), QAccessible::EditableText, "Type the word to find:"},
                 {Pane->Keywordlist(), QAccessible::List, "Index"},
                 {Pane->SearchEdit(), QAccessible::EditableText, "Type the word to find:"},
                 {Pane->ResultList(), QAccessible::List, "Topics found:"},
                 {Pane->SearchButton(), QAccessible::Button, "List Topics"}};
    for (const auto& P : Parts) {
        QAccessibleInterface* I = Of(P.Control);
        ASSERT_NE(I, nullptr) << P.Name;
        EXPECT_EQ(I->role(), P.Role) << P.Name;
        EXPECT_EQ(I->text(QAccessible::Name), P.Name);
    }
    EXPECT_TRUE(Effects.Messages.empty());
}

TEST(MainWindow, GuideBookFirstPageOnTheScreen) {
    TRecordingEffects Effects;
    TEffectsScope Scope(Effects);
    auto Main = std::make_unique<TFrmMain>(nullptr);
    Main->OpenFile(QBV_BINARY_DIR "/samples/guide.qbf", {});
    ASSERT_NE(Main->FViewer, nullptr);
    EXPECT_FALSE(Main->FDefaultTopic.isEmpty());
    // Opening without a command shows the default topic, which this book names.
    EXPECT_EQ(Main->FViewer->CurrentFile(), Main->FDefaultTopic);
    // The book's icon, on the application and on the window.
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_TRUE(Main->Widget()->testAttribute(Qt::WA_SetWindowIcon));
    EXPECT_FALSE(Main->Widget()->windowIcon().availableSizes().isEmpty());
    // Lets the window be laid out and painted before the picture of it is taken.
    QTest::qWait(50);
    THTMLViewer* Page = Main->FViewer->ActiveViewer();
    // One fixed pixel format makes the exact colour comparisons below independent of the
    // platform's own format.
    const QImage Shot = Page->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(Shot.isNull());
    const int W = Shot.width(), H = Shot.height();
    // A window that was too small would make the counts below fail in a puzzling way, so its size
    // is checked first.
    ASSERT_GT(W, 300);
    ASSERT_GT(H, 300);
    int White = 0, Dark = 0, Picture = 0, Link = 0, Sampled = 0;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W - 30; ++X) { // the scroll bar is not the page
            const QColor C = Shot.pixelColor(X, Y);
            ++Sampled;
            // Each pixel falls into one class, and the order matters: the link colour (0, 64, 160)
            // is strongly coloured as well and would count as picture if it were not tested first.
            // Pixels that fit no class, such as the grey edges of letters, are left out.
            if (C == QColor(255, 255, 255))
                ++White;
            else if (C.red() < 60 && C.green() < 60 && C.blue() < 60)
                ++Dark;
            else if (C == QColor(0, 64, 160))
                ++Link;
            else if (C.hsvSaturation() > 60 && C.value() > 60)
                ++Picture;
        }
    // The counts are lower bounds and not exact numbers, because fonts and the smoothing of
    // letters differ between systems.
    EXPECT_GT(White, Sampled / 2) << "the page's white background";
    EXPECT_GT(Dark, 2000) << "the heading and the text";
    EXPECT_GT(Picture, 3000) << "the shelf picture, fetched from the book";
    EXPECT_GT(Link, 300) << "links in the book's DEFLINKNORMAL colour";
    // The heading is at the top of the page, the picture below it.
    int HeadingDark = 0;
    // Counts dark pixels in the top eighth of the page and its left half, where the heading
    // belongs. The totals above would also be met by a heading in the wrong place.
    for (int Y = 0; Y < H / 8; ++Y)
        for (int X = 0; X < W / 2; ++X)
            HeadingDark += Shot.pixelColor(X, Y).value() < 60;
    EXPECT_GT(HeadingDark, 500);
    EXPECT_TRUE(Effects.Messages.empty());
    EXPECT_EQ(Effects.Beeps, 0);
}

} // namespace

int main(int argc, char** argv) {
    // The helper provides the screen of 1000 x 1000 on which the placement and splash numbers
    // rest. The template classes have to be registered before the first book is opened, since a
    // template names its components by class.
    return RunOnThousandPixelScreen(argc, argv, RegisterTemplateClasses);
}
