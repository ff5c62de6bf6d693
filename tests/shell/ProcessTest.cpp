// The qbv executable itself: its options, and the openings that end the program after one
// message. The program runs on Qt's VNC platform, so that the test can press keys in its dialogs
// the way a person would; the book files are written with the container's own writer.
#include "tests/support/Process.h"
#include "RemoteScreen.h"
#include "ShellFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

using namespace shelltest;

namespace {

const QString Qbv = QStringLiteral(QBV_BINARY_DIR "/shell/qbv");

// A copy of the reader under a name of its own: a running reader is known by its file name, so
// readers that tests start side by side must not take each other for a first start.
QString OwnReader(const QTemporaryDir& Dir, const QString& Reader = Qbv) {
    const QString Copy =
        Dir.filePath(QString("qbv-%1-%2")
                         .arg(testing::UnitTest::GetInstance()->current_test_info()->name())
                         .arg(QCoreApplication::applicationPid()));
    if (!QFile::exists(Copy)) {
        EXPECT_TRUE(QFile::copy(Reader, Copy));
    }
    return Copy;
}

// The reader on a remote screen of Size at Port, so that a test can type and look.
TProcessSetup OnRemoteScreen(int Port, QSize Size = {1024, 768}) {
    TProcessSetup Setup;
    Setup.Environment << "QT_QPA_PLATFORM=" + VncPlatform(Port, Size);
    Setup.MergedOutput = true;
    return Setup;
}

struct TRun {
    TProcessRun Process;
    bool WaitedForTheMessage = false;
};

// Starts qbv with Arguments and answers its dialogs one after the other: for each answer it waits
// until the dialog is there (the process is still running), types the text and presses Return;
// then it waits for the process to end.
TRun RunToTheMessage(const QTemporaryDir& Dir, const QStringList& Arguments,
                     const QStringList& Answers = {QString()}) {
    TRun Run;
    const int Port = FreePort();
    TChildProcess Reader(OwnReader(Dir), Arguments, OnRemoteScreen(Port));
    EXPECT_TRUE(Reader.Started());
    TRemoteScreen Keyboard;
    if (Keyboard.Connect(Port, Reader.Process())) {
        Run.WaitedForTheMessage = true;
        for (const QString& Answer : Answers) {
            // Each dialog is modal: until it is answered the process stays.
            Run.WaitedForTheMessage = Run.WaitedForTheMessage && !Reader.WaitForEnd(700);
            Keyboard.Type(Answer);
            Keyboard.Press(TRemoteScreen::Return);
        }
    }
    Run.Process = Reader.Finish(10000);
    return Run;
}

TEST(Qbv, HelpAndVersion) {
    const struct {
        QStringList Arguments;
        const char* Out;
    } Cases[] = {
        {{"--help"}, "Usage: qbv"},         {{"-h"}, "Usage: qbv"},
        {{"--version"}, "qbv 0."},          {{"-V"}, "qbv 0."},
        {{"book.qbf", "-h"}, "Usage: qbv"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments.join(' ').toStdString());
        const TProcessRun Run = RunProcess(Qbv, Case.Arguments, 10000);
        EXPECT_EQ(Run.Exit, 0);
        EXPECT_TRUE(Run.Out.startsWith(Case.Out)) << Run.Out.data();
        EXPECT_TRUE(Run.Err.isEmpty()) << Run.Err.data();
    }
}

// An option the reader does not know is no book: the usage goes to the standard error and the
// start ends with status 2 before any window or hand-over. Without a display, a start that went
// on to make its window would abort instead.
TEST(Qbv, UnknownOptionsEndWithStatusTwoBeforeAnyWindow) {
    TProcessSetup NoDisplay;
    NoDisplay.Environment << "QT_QPA_PLATFORM=xcb"
                          << "DISPLAY="
                          << "WAYLAND_DISPLAY=";
    const QStringList Cases[] = {
        {"--nonsense"}, {"-x"},
        {"--help=no"},  {"book.qbf", "--nonsense"},
        {"-style"},     {"--engine=gecko"},
        {"--engine="},  {"--engine", "web"},
    };
    for (const QStringList& Arguments : Cases) {
        SCOPED_TRACE(Arguments.join(' ').toStdString());
        const TProcessRun Run = RunProcess(Qbv, Arguments, 10000, NoDisplay);
        EXPECT_FALSE(Run.Crashed);
        EXPECT_EQ(Run.Exit, 2);
        EXPECT_TRUE(Run.Out.isEmpty()) << Run.Out.data();
        EXPECT_TRUE(Run.Err.startsWith("qbv: unknown option \"")) << Run.Err.data();
        EXPECT_TRUE(Run.Err.contains("Usage: qbv")) << Run.Err.data();
    }
}

// A book that cannot be opened is a failure to whatever started the reader.
TEST(Qbv, FatalOpeningsEndWithStatusOneAfterTheMessage) {
    QTemporaryDir Dir;
    const QString Newer = Dir.filePath("newer.qbf");
    WriteBook(Newer, {{"|CONFIG", "TITLE=x"}}, 101);
    const QString NoTemplate = Dir.filePath("notemplate.qbf");
    WriteBook(NoTemplate, {{"|CONFIG", "TITLE=x"}, {"a.htm", "<p>a</p>"}});
    const QString Locked = Dir.filePath("locked.qbf");
    WriteBook(Locked, {{"|CONFIG", "PASSWORD=Open Sesame\nCONTENTS=a.htm"},
                       {"|MAINFORM", TemplateResource(ViewerTemplate)},
                       {"a.htm", "<p>a</p>"}});
    const QString Plain = Dir.filePath("plain.bin");
    {
        QFile F(Plain);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray(4096, 'x'));
    }

    const QString Missing = Dir.filePath("missing.qbf");
    const struct {
        const char* Name;
        QStringList Arguments;
        QStringList Answers; // one per dialog, in order
        QString Told;        // the message, as its line on the standard error
    } Cases[] = {
        {"a newer format",
         {Newer},
         {""},
         "qbv: This viewer is not up-to-date. Please get a newer version.\n"},
        {"no template", {NoTemplate}, {""}, "qbv: No form template defined\n"},
        {"a file that is no book",
         {Plain},
         {""},
         "qbv: The file \"" + Plain + "\" is not a book.\n"},
        {"a file that does not exist",
         {Missing},
         {""},
         "qbv: The file \"" + Missing + "\" does not exist.\n"},
        {"a book after Qt's own options",
         {"-style", "Fusion", "--reverse", Missing},
         {""},
         "qbv: The file \"" + Missing + "\" does not exist.\n"},
        {"a wrong password", {Locked}, {"open sesame", ""}, "qbv: INVALIDPASSWORD\n"},
        {"an empty password", {Locked}, {"", ""}, "qbv: INVALIDPASSWORD\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TRun Run = RunToTheMessage(Dir, Case.Arguments, Case.Answers);
        EXPECT_TRUE(Run.WaitedForTheMessage);
        EXPECT_FALSE(Run.Process.TimedOut);
        EXPECT_FALSE(Run.Process.Crashed);
        EXPECT_EQ(Run.Process.Exit, 1);
        EXPECT_TRUE(Run.Process.Out.contains(Case.Told.toLocal8Bit())) << Run.Process.Out.data();
    }
}

// A further book handed over to the running reader that cannot be opened ends it as a first
// book would: one message, then status 1.
TEST(Qbv, AFurtherBookThatCannotBeOpenedEndsTheReaderAfterItsMessage) {
    QTemporaryDir Dir;
    const QString First = Dir.filePath("first.qbf");
    WriteBook(First, {{"|CONFIG", "CONTENTS=a.htm"},
                      {"|MAINFORM", TemplateResource(ViewerTemplate)},
                      {"a.htm", "<p>a</p>"}});
    const QString Plain = Dir.filePath("plain.bin");
    {
        QFile F(Plain);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray(4096, 'x'));
    }
    const QString Broken = Dir.filePath("broken.qbf");
    WriteBook(Broken,
              {{"|CONFIG", "CONTENTS=a.htm"},
               {"|MAINFORM", TemplateResource("object F: TForm\n object E: TEdit\n end\nend\n")},
               {"a.htm", "<p>a</p>"}});
    for (const QString& Later : {Plain, Broken}) {
        SCOPED_TRACE(Later.toStdString());
        // The two starts meet in a runtime folder of their own.
        QTemporaryDir Runtime;
        const QString Meeting = "XDG_RUNTIME_DIR=" + Runtime.path();
        const QString Program = OwnReader(Dir);
        const int Port = FreePort();
        TProcessSetup OnScreen = OnRemoteScreen(Port);
        OnScreen.Environment << Meeting;
        TChildProcess Reader(Program, {First}, OnScreen);
        ASSERT_TRUE(Reader.Started());
        TRemoteScreen Keyboard;
        ASSERT_TRUE(Keyboard.Connect(Port, Reader.Process()));
        // A later start hands the other file over; until the message is answered the running
        // reader stays, so Return is pressed until it ends.
        TProcessSetup Quiet;
        Quiet.Environment << "QT_QPA_PLATFORM=offscreen" << Meeting;
        TChildProcess Second(Program, {Later}, Quiet);
        EXPECT_FALSE(Reader.WaitForEnd(1500)) << "the first book stays open, then the message";
        for (int Try = 0; Try < 20 && !Reader.WaitForEnd(300); ++Try)
            Keyboard.Press(TRemoteScreen::Return);
        const TProcessRun Run = Reader.Finish(5000);
        EXPECT_FALSE(Run.TimedOut);
        EXPECT_FALSE(Run.Crashed);
        EXPECT_EQ(Run.Exit, 1);
        // The later start's reader ended before the handling did: it goes on as a start of its
        // own, which meets the same file; it is not what this test looks at.
        Second.Finish(0);
    }
}

TEST(Qbv, TheRightPasswordOpensTheBook) {
    QTemporaryDir Dir;
    const QString Locked = Dir.filePath("locked.qbf");
    WriteBook(Locked, {{"|CONFIG", "PASSWORD=Open Sesame\nCONTENTS=a.htm"},
                       {"|MAINFORM", TemplateResource(ViewerTemplate)},
                       {"a.htm", "<body bgcolor=\"#00ff00\"><p>a</p></body>"}});
    const int Port = FreePort();
    TChildProcess Reader(OwnReader(Dir), {Locked}, OnRemoteScreen(Port));
    ASSERT_TRUE(Reader.Started());
    TRemoteScreen Screen;
    ASSERT_TRUE(Screen.Connect(Port, Reader.Process()));
    EXPECT_FALSE(Reader.WaitForEnd(700)) << "the prompt waits";
    Screen.Type("Open Sesame");
    Screen.Press(TRemoteScreen::Return);
    // The book opens: its page, green all over, comes onto the screen and the reader stays.
    bool PageShown = false;
    for (int Try = 0; Try < 50 && !PageShown; ++Try) {
        const QImage Shot = Screen.Grab();
        int Green = 0;
        for (int Y = 0; Y < Shot.height(); Y += 4)
            for (int X = 0; X < Shot.width(); X += 4)
                Green += Shot.pixel(X, Y) == qRgb(0, 255, 0);
        PageShown = Green > 1000;
        if (!PageShown) QThread::msleep(100);
    }
    EXPECT_TRUE(PageShown);
    EXPECT_TRUE(Reader.Running());
}

// Dark pixels (text) in the page part of the guide's window, on a 1024 x 768 screen.
int TextPixels(const QImage& Shot) {
    int Dark = 0;
    for (int Y = 110; Y < std::min(Shot.height(), 640); ++Y)
        for (int X = 345; X < std::min(Shot.width(), 870); ++X)
            Dark += qGray(Shot.pixel(X, Y)) < 80;
    return Dark;
}

// The guide behind a copy of the reader opens by itself, with its window, its first page and its
// tool buttons: the larger font makes more text pixels, the smaller one as many as before.
TEST(Qbv, TheSelfRunningGuideOpensAndAnswersItsButtons) {
    QTemporaryDir Dir;
    const QString Guide = Dir.filePath(QString("guide-%1").arg(QCoreApplication::applicationPid()));
    const TProcessRun Append = RunProcess(
        QBV_BINARY_DIR "/tools/qbc",
        {"append", QBV_BINARY_DIR "/samples/guide.qbf", OwnReader(Dir), "-o", Guide}, 20000);
    ASSERT_EQ(Append.Exit, 0) << Append.Err.data();
    QFile::setPermissions(Guide, QFile::permissions(Guide) | QFile::ExeOwner);

    const int Port = FreePort();
    TChildProcess Reader(Guide, {}, OnRemoteScreen(Port, {1024, 768}));
    ASSERT_TRUE(Reader.Started());
    TRemoteScreen Screen;
    ASSERT_TRUE(Screen.Connect(Port, Reader.Process()));
    int Before = 0;
    for (int Try = 0; Try < 50 && Before < 2000; ++Try) {
        QThread::msleep(100);
        Before = TextPixels(Screen.Grab());
    }
    ASSERT_GT(Before, 2000) << "the first page is on the screen";

    // The window sits at the book's placement (128, 72); the buttons at the template's places.
    Screen.Click(128 + 124 + 12, 72 + 3 + 12); // INCFONT
    QThread::msleep(500);
    const int Larger = TextPixels(Screen.Grab());
    EXPECT_GT(Larger, Before * 11 / 10);
    Screen.Click(128 + 150 + 12, 72 + 3 + 12); // DECFONT
    QThread::msleep(500);
    const int Again = TextPixels(Screen.Grab());
    EXPECT_NEAR(Again, Before, Before / 20);
    EXPECT_TRUE(Reader.Running());
}

// The splash stays above the window that opens after it, until its timer closes it.
TEST(Qbv, TheSplashStaysAboveTheWindowUntilItsTimer) {
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("splash.qbf");
    WriteBook(Book,
              {{"|CONFIG", "CONTENTS=a.htm\nLEFT=0\nTOP=0\nWIDTH=1024\nHEIGHT=1024\n"},
               {"|MAINFORM", TemplateResource("object F: TForm\n object View: TFrameViewer\n"
                                              "  Align = alClient\n  DefBackground = clWhite\n"
                                              " end\nend\n")},
               {"|SPLASHBMP", PictureBytes("BMP", Qt::green, {200, 100})},
               {"a.htm", "<html><body><p>Page</p></body></html>"}});
    const int Port = FreePort();
    TChildProcess Reader(OwnReader(Dir), {Book}, OnRemoteScreen(Port, {1000, 800}));
    ASSERT_TRUE(Reader.Started());
    TRemoteScreen Screen;
    ASSERT_TRUE(Screen.Connect(Port, Reader.Process()));
    const QRgb Green = qRgb(0, 255, 0);
    // Wait for the window: the page's white beside the splash.
    QImage Shot;
    for (int Try = 0; Try < 40; ++Try) {
        Shot = Screen.Grab();
        if (!Shot.isNull() && Shot.pixel(200, 600) == qRgb(255, 255, 255)) break;
        QThread::msleep(50);
    }
    ASSERT_FALSE(Shot.isNull());
    ASSERT_EQ(Shot.pixel(200, 600), qRgb(255, 255, 255)) << "the window is open";
    EXPECT_EQ(Shot.pixel(500, 400), Green) << "the splash is above it";
    QThread::msleep(3000);
    Shot = Screen.Grab();
    EXPECT_EQ(Shot.pixel(500, 400), qRgb(255, 255, 255)) << "the timer closed the splash";
}

TEST(Qbv, WithoutArgumentsItReadsItselfAndFindsNoTemplate) {
    QTemporaryDir Dir;
    const TRun Run = RunToTheMessage(Dir, {});
    EXPECT_TRUE(Run.WaitedForTheMessage);
    EXPECT_FALSE(Run.Process.TimedOut);
    EXPECT_FALSE(Run.Process.Crashed);
    EXPECT_EQ(Run.Process.Exit, 1);
}

} // namespace

namespace {

// The reader writes nothing: every open, create, rename and removal it makes while it opens a
// book and shows its first page is traced, and none of them may write outside /dev and /proc,
// but for the socket in the user's runtime folder that later starts hand over through.
// (Folders that the platform's libraries make for themselves are no files and not looked at.)
TEST(Qbv, OpensNoFileForWriting) {
    if (QStandardPaths::findExecutable("strace").isEmpty())
        GTEST_SKIP() << "strace is not installed";
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("book.qbf");
    WriteBook(Book, {{"|CONFIG", "CONTENTS=a.htm\nTITLE=Traced"},
                     {"|MAINFORM", TemplateResource(ViewerTemplate)},
                     {"a.htm", "<p>a <img src=\"p.png\"></p>"},
                     {"p.png", PictureBytes("PNG", Qt::red)}});
    const QString Log = Dir.filePath("trace.log");
    QTemporaryDir Runtime;
    TProcessSetup Offscreen;
    Offscreen.Environment << "QT_QPA_PLATFORM=offscreen"
                          << "XDG_RUNTIME_DIR=" + Runtime.path();
    const QByteArray InstanceSocket = (Runtime.path() + "/qbv-").toUtf8();
    // The reader does not end by itself: a shell under the same trace ends it after a while.
    const TProcessRun Trace =
        RunProcess("strace",
                   {"-f", "-qq", "-o", Log, "-e",
                    "trace=open,openat,creat,truncate,rename,renameat,renameat2,"
                    "unlink,unlinkat",
                    "sh", "-c", "\"$0\" \"$1\" & sleep 3; kill -9 $!", OwnReader(Dir), Book},
                   20000, Offscreen);
    ASSERT_TRUE(Trace.Started);
    ASSERT_FALSE(Trace.TimedOut);

    QFile F(Log);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QList<QByteArray> Calls = F.readAll().split('\n');
    int Opens = 0;
    bool SawTheBook = false;
    for (const QByteArray& Call : Calls) {
        if (Call.contains("open")) ++Opens;
        if (Call.contains(Book.toUtf8())) SawTheBook = true;
        const bool Writes = Call.contains("O_WRONLY") || Call.contains("O_RDWR") ||
                            Call.contains("O_CREAT") || Call.contains("O_TRUNC") ||
                            Call.contains("creat(") || Call.contains("truncate(") ||
                            Call.contains("rename") || Call.contains("unlink");
        const bool Failed = Call.contains("= -1 E");
        const bool Device = Call.contains("\"/dev/") || Call.contains("\"/proc/");
        const bool Instance = Call.contains(InstanceSocket);
        EXPECT_FALSE(Writes && !Failed && !Device && !Instance) << Call.data();
    }
    EXPECT_TRUE(SawTheBook);
    EXPECT_GT(Opens, 10) << "the trace saw the program";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
