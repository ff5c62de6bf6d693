// Later starts of the qbv executable hand their arguments to the reader already running and
// end; the running reader acts on them. Each test runs its readers under a runtime folder of its
// own and tells what the running one shows by the colour of its page on a remote screen.
#include "HandOverFixtures.h"

#include "platform/system/Instance.h"
#include "tests/support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shelltest;

namespace {

TEST(HandOver, ALaterStartActsInTheRunningReaderAndEnds) {
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("book.qbf");
    WriteBook(Book, ColouredBook());
    // The running reader works in a folder where "book.qbf" is no book: a name that the later
    // start did not make absolute would be looked up there.
    QDir().mkpath(Dir.filePath("reader"));
    {
        QFile Decoy(Dir.filePath("reader/book.qbf"));
        ASSERT_TRUE(Decoy.open(QIODevice::WriteOnly));
        Decoy.write("no book");
    }
    THandOverPlace Place;
    TRunningReader Reader(Place, {Book}, Qbv, Dir.filePath("reader"));
    ASSERT_TRUE(Reader.Connected());
    ASSERT_TRUE(Reader.WaitForPage(ColourA)) << "the default topic";

    QStringList Twelve = {Book, "d:c.htm"};
    for (int I = 3; I <= 12; ++I)
        Twelve << QString("GOBACK%1").arg(I);
    // Cut to 300 characters the command is "d:b.htm" and blanks, which the command drops.
    const QString Long = "d:b.htm" + QString(293, ' ') + QString(100, 'x');
    const struct {
        const char* Name;
        QStringList Arguments;
        QRgb Shown;
        QString WorkingDirectory;
    } Cases[] = {
        {"no arguments change nothing", {}, ColourA, {}},
        {"a command alone runs in the open book", {"d:b.htm"}, ColourB, {}},
        {"the open book alone is not opened again", {Book}, ColourB, {}},
        {"the open book and a command", {Book, "d:c.htm"}, ColourC, {}},
        {"the open book by a relative name", {"book.qbf", "d:a.htm"}, ColourA, Dir.path()},
        {"a 400-character argument arrives as 300", {Long}, ColourB, {}},
        {"twelve arguments", Twelve, ColourC, {}},
        {"a command that is none does nothing", {"d:"}, ColourC, {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        ExpectHandedOver(Place.SecondStart(Case.Arguments, Qbv, Case.WorkingDirectory));
        EXPECT_TRUE(Reader.WaitForPage(Case.Shown));
        EXPECT_TRUE(Reader.Running());
    }
}

// The running reader is known by the executable's file name, not by its folder: a copy, a link
// and a self-running book of that name all hand over; a copy under another name does not.
TEST(HandOver, TheSameFileNameInAnotherFolderHandsOver) {
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("book.qbf");
    WriteBook(Book, ColouredBook());
    for (const char* Folder : {"copy", "link", "self", "renamed"})
        QDir().mkpath(Dir.filePath(Folder));
    const QString Copy = Dir.filePath("copy/qbv"), Link = Dir.filePath("link/qbv");
    const QString SelfRunning = Dir.filePath("self/qbv"), Renamed = Dir.filePath("renamed/qbv2");
    ASSERT_TRUE(QFile::copy(Qbv, Copy));
    ASSERT_TRUE(QFile::link(Qbv, Link));
    ASSERT_TRUE(QFile::copy(Qbv, Renamed));
    const TProcessRun Append =
        RunProcess(QBV_BINARY_DIR "/tools/qbc",
                   {"append", QBV_BINARY_DIR "/samples/guide.qbf", Qbv, "-o", SelfRunning}, 20000);
    ASSERT_EQ(Append.Exit, 0) << Append.Err.data();
    QFile::setPermissions(SelfRunning, QFile::permissions(SelfRunning) | QFile::ExeOwner);

    THandOverPlace Place;
    TRunningReader Reader(Place, {Book});
    ASSERT_TRUE(Reader.Connected());
    ASSERT_TRUE(Reader.WaitForPage(ColourA));
    const struct {
        const char* Name;
        QString Program;
        QStringList Arguments;
        QRgb Shown;
    } Cases[] = {
        {"a copy", Copy, {"d:b.htm"}, ColourB},
        {"a link", Link, {"d:c.htm"}, ColourC},
        {"a self-running book", SelfRunning, {}, ColourC},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        ExpectHandedOver(Place.SecondStart(Case.Arguments, Case.Program));
        EXPECT_TRUE(Reader.WaitForPage(Case.Shown));
    }

    // Another file name is another reader: it opens its own window and stays.
    TChildProcess Other(Renamed, {Book, "d:b.htm"}, Place.Setup());
    ASSERT_TRUE(Other.Started());
    EXPECT_FALSE(Other.WaitForEnd(1500));
    EXPECT_TRUE(Reader.Shows(ColourC));
}

// The opening lets the event loop run in its splash and its password prompt: a hand-over that
// arrives then waits until the opening has ended, and its start waits with it.
TEST(HandOver, AHandOverDuringTheOpeningWaitsUntilTheOpeningHasEnded) {
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("book.qbf");
    TEntries Entries = ColouredBook("PASSWORD=k\n");
    Entries["|SPLASHBMP"] = PictureBytes("BMP", Qt::yellow, {100, 50});
    WriteBook(Book, Entries);
    THandOverPlace Place;
    TRunningReader Reader(Place, {Book});
    ASSERT_TRUE(Reader.Connected());
    ASSERT_FALSE(Reader.Process().WaitForEnd(700)) << "the prompt waits";

    // Both a command and the book itself, one after the other: neither may start anything
    // inside the opening.
    TChildProcess Command(Qbv, {"d:b.htm"}, Place.Setup());
    ASSERT_TRUE(Command.Started());
    EXPECT_FALSE(Command.WaitForEnd(1000)) << "the start waits for the opening";
    TChildProcess SameBook(Qbv, {Book, "d:c.htm"}, Place.Setup());
    ASSERT_TRUE(SameBook.Started());
    EXPECT_FALSE(SameBook.WaitForEnd(1000));
    EXPECT_TRUE(Command.Running());
    EXPECT_EQ(Reader.PagePixels(ColourB), 0);

    Reader.Screen().Type("k");
    Reader.Screen().Press(TRemoteScreen::Return);
    ExpectHandedOver(Command.Finish(8000));
    ExpectHandedOver(SameBook.Finish(8000));
    EXPECT_TRUE(Reader.WaitForPage(ColourC)) << "both were handled, in order, after the opening";
    EXPECT_TRUE(Reader.Running());
}

// A later start that ends while the running reader still asks for the password of the book it
// handed over (killed, or gone on as a reader of its own): the reader opens the book once the
// password is typed and runs on. Each round hands over another book with a password.
TEST(HandOver, ALaterStartThatEndsDuringThePasswordPromptLeavesTheReaderRunning) {
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("book.qbf");
    WriteBook(Book, ColouredBook());
    const QString Locked[] = {Dir.filePath("p.qbf"), Dir.filePath("q.qbf")};
    for (const QString& Name : Locked)
        WriteBook(Name, ColouredBook("PASSWORD=k\n"));
    THandOverPlace Place;
    TRunningReader Reader(Place, {Book, "d:c.htm"});
    ASSERT_TRUE(Reader.Connected());
    ASSERT_TRUE(Reader.WaitForPage(ColourC));
    for (int Round = 0; Round < 4; ++Round) {
        SCOPED_TRACE(Round);
        const QRgb Shown = Round % 2 ? ColourC : ColourB;
        TChildProcess Later(Qbv, {Locked[Round % 2], Round % 2 ? "d:c.htm" : "d:b.htm"},
                            Place.Setup());
        ASSERT_TRUE(Later.Started());
        EXPECT_FALSE(Later.WaitForEnd(800)) << "the reader asks for the password";
        Later.Finish(0);
        // The reader sees the connection go while its prompt is open.
        QThread::msleep(300);
        ASSERT_TRUE(Reader.Running());
        Reader.Screen().Type("k");
        Reader.Screen().Press(TRemoteScreen::Return);
        EXPECT_TRUE(Reader.WaitForPage(Shown)) << "the book handed over is open";
        if (Reader.Process().WaitForEnd(300)) {
            const TProcessRun End = Reader.Process().Finish(0);
            FAIL() << "the reader ended" << (End.Crashed ? ", crashed (signal " : " (status ")
                   << End.Exit << ")\n"
                   << End.Err.data();
        }
    }
    ExpectHandedOver(Place.SecondStart({"d:a.htm"}));
    EXPECT_TRUE(Reader.WaitForPage(ColourA)) << "and later starts still hand over to it";
}

// Without a runtime folder the readers meet in runtime-<user> of the temporary folder. Another
// user who made that folder first, and listens there and where a bare name would go, learns
// nothing: the start opens the book itself.
TEST(HandOver, AnotherUsersFolderInTheTemporaryFolderTakesNoHandOver) {
    if (!TOtherUsersListener::Available()) GTEST_SKIP() << "needs root to be another user";
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("book.qbf");
    WriteBook(Book, ColouredBook());
    // A temporary folder of the test's own, open to everybody as the system's is.
    const QString Temp = Dir.filePath("tmp");
    QDir().mkpath(Temp);
    ::chmod(QFile::encodeName(Dir.path()).constData(), 0711);
    ::chmod(QFile::encodeName(Temp).constData(), 01777);
    const QString Fallback =
        Temp + "/runtime-" + QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    QDir().mkpath(Fallback);
    ::chmod(QFile::encodeName(Fallback).constData(), 0700);
    ASSERT_EQ(::chown(QFile::encodeName(Fallback).constData(), TOtherUsersListener::Uid(),
                      TOtherUsersListener::Uid()),
              0);
    // The name the readers take, as a trusted runtime folder would hold it.
    THandOverPlace Place;
    const bool Had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray Was = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", Place.RuntimeFolder().toUtf8());
    const QByteArray Base = QFile::encodeName(QFileInfo(InstanceName(Qbv)).fileName());
    if (Had)
        qputenv("XDG_RUNTIME_DIR", Was);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    TOtherUsersListener Listener(
        {QFile::encodeName(Temp) + '/' + Base, QFile::encodeName(Fallback) + '/' + Base}, 8000);
    ASSERT_TRUE(Listener.WaitUntilListening());

    TProcessSetup Setup;
    Setup.Environment << "QT_QPA_PLATFORM=offscreen"
                      << "XDG_RUNTIME_DIR="
                      << "TMPDIR=" + Temp;
    TChildProcess Start(Qbv, {Book, "d:b.htm"}, Setup);
    ASSERT_TRUE(Start.Started());
    EXPECT_FALSE(Start.WaitForEnd(2000)) << "it handed over and ended";
    const auto Served = Listener.Finish();
    EXPECT_EQ(Served.Connections, 0);
    EXPECT_EQ(Served.Bytes, 0);
    EXPECT_EQ(QDir(Temp).entryList({"qbv-*"}, QDir::System).size(), 1) << "the listener's alone";
}

TEST(HandOver, TheKeywordMenuIsGoneAfterAHandOver) {
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("book.qbf");
    TEntries Entries = ColouredBook();
    Entries["|KEYWORDS"] = "one\ta.htm\t\r\ntwo\tb.htm\tc.htm\t\r\n";
    WriteBook(Book, Entries);
    THandOverPlace Place;
    TRunningReader Reader(Place, {Book});
    ASSERT_TRUE(Reader.Connected());
    ASSERT_TRUE(Reader.WaitForPage(ColourA));

    // A keyword of two topics offers them in a menu beside the index.
    ExpectHandedOver(Place.SecondStart({"k:two"}));
    QThread::msleep(300);
    const QImage WithMenu = Reader.Screen().Grab();
    ExpectHandedOver(Place.SecondStart({}));
    QThread::msleep(300);
    const QImage Without = Reader.Screen().Grab();
    ASSERT_EQ(WithMenu.size(), Without.size());
    QRect Gone;
    for (int Y = 0; Y < Without.height(); ++Y)
        for (int X = 0; X < Without.width(); ++X)
            if (WithMenu.pixel(X, Y) != Without.pixel(X, Y)) Gone |= QRect(X, Y, 1, 1);
    EXPECT_GT(Gone.width(), 40) << "a menu was there and is gone";
    EXPECT_GT(Gone.height(), 20);
    EXPECT_LT(Gone.width() * Gone.height(), 1024 * 768 / 4) << "nothing but the menu changed";
    QThread::msleep(300);
    EXPECT_EQ(Reader.Screen().Grab(), Without);
    EXPECT_TRUE(Reader.Running());
}

TEST(HandOver, AKilledReaderLeavesNothingThatStopsTheNextStart) {
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("book.qbf");
    WriteBook(Book, ColouredBook());
    THandOverPlace Place;
    {
        TRunningReader Killed(Place, {Book});
        ASSERT_TRUE(Killed.Connected());
        ASSERT_TRUE(Killed.WaitForPage(ColourA));
        Killed.Process().Finish(0); // killed at once, with SIGKILL
    }
    ASSERT_FALSE(QDir(Place.RuntimeFolder()).entryList({"qbv-*"}, QDir::System).isEmpty())
        << "the killed reader's socket is still there";

    TRunningReader Next(Place, {Book, "d:b.htm"});
    ASSERT_TRUE(Next.Connected()) << "the next start is a reader of its own";
    EXPECT_TRUE(Next.WaitForPage(ColourB));
    ExpectHandedOver(Place.SecondStart({"d:c.htm"}));
    EXPECT_TRUE(Next.WaitForPage(ColourC)) << "and later starts hand over to it";
}

// A reader ended by a termination signal ends as a closed window ends it, also while it asks
// for a password: status 0, its socket gone, and the next start is the running reader at once.
TEST(HandOver, AReaderEndedByASignalEndsNormallyAndGivesItsNameUp) {
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("book.qbf"), Locked = Dir.filePath("locked.qbf");
    WriteBook(Book, ColouredBook());
    WriteBook(Locked, ColouredBook("PASSWORD=k\n"));
    THandOverPlace Place;
    const struct {
        int Signal;
        bool AtThePrompt;
    } Cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(strsignal(Case.Signal)) +
                     (Case.AtThePrompt ? " at the prompt" : ""));
        TRunningReader Reader(Place, {Case.AtThePrompt ? Locked : Book});
        ASSERT_TRUE(Reader.Connected());
        if (Case.AtThePrompt)
            ASSERT_FALSE(Reader.Process().WaitForEnd(700)) << "the prompt waits";
        else
            ASSERT_TRUE(Reader.WaitForPage(ColourA));
        ASSERT_FALSE(QDir(Place.RuntimeFolder()).entryList({"qbv-*"}, QDir::System).isEmpty());
        ::kill(pid_t(Reader.Process().Process().processId()), Case.Signal);
        const TProcessRun End = Reader.Process().Finish(5000);
        EXPECT_FALSE(End.TimedOut);
        EXPECT_FALSE(End.Crashed) << "killed by the signal";
        EXPECT_EQ(End.Exit, 0) << End.Err.data();
        EXPECT_TRUE(QDir(Place.RuntimeFolder()).entryList({"qbv-*"}, QDir::System).isEmpty())
            << "the socket is still there";
    }
    // A start that found a reader that does not answer would wait ten seconds before it showed
    // its screen.
    QElapsedTimer Clock;
    Clock.start();
    TRunningReader Next(Place, {Book, "d:b.htm"});
    ASSERT_TRUE(Next.Connected());
    EXPECT_TRUE(Next.WaitForPage(ColourB));
    EXPECT_LT(Clock.elapsed(), 9000) << "it waited for a reader that was gone";
    ExpectHandedOver(Place.SecondStart({"d:c.htm"}));
    EXPECT_TRUE(Next.WaitForPage(ColourC)) << "and later starts hand over to it";

    // Ended while it asks for the password of a book handed over: the start that waited for it
    // goes on at once as the running reader, asking for the password itself.
    TRunningReader Later(Place, {Locked, "d:b.htm"}, Qbv, {}, false);
    ASSERT_TRUE(Later.Process().Started());
    ASSERT_FALSE(Later.Process().WaitForEnd(800)) << "the reader asks for the password";
    ::kill(pid_t(Next.Process().Process().processId()), SIGTERM);
    const TProcessRun End = Next.Process().Finish(5000);
    EXPECT_FALSE(End.Crashed);
    EXPECT_EQ(End.Exit, 0) << End.Err.data();
    Clock.restart();
    ASSERT_TRUE(Later.Connect());
    EXPECT_LT(Clock.elapsed(), 9000) << "it waited for a reader that was gone";
    Later.Screen().Type("k");
    Later.Screen().Press(TRemoteScreen::Return);
    EXPECT_TRUE(Later.WaitForPage(ColourB));
    ExpectHandedOver(Place.SecondStart({"d:c.htm"}));
    EXPECT_TRUE(Later.WaitForPage(ColourC)) << "and later starts hand over to it";
}

// Second starts in quick succession, each with another topic: every one ends with status 0,
// opens no window and is handled once its turn comes; none is lost.
TEST(HandOver, AHundredStartsInQuickSuccessionAreHandledInOrder) {
    constexpr int Starts = 100;
    const auto Colour = [](int I) { return qRgb(20 + 2 * I, 250 - 2 * I, (I * 53) % 200); };
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("book.qbf");
    TEntries Entries = ColouredBook();
    for (int I = 0; I < Starts; ++I)
        Entries[QByteArray("t") + QByteArray::number(I) + ".htm"] = ColouredPage(Colour(I));
    WriteBook(Book, Entries);
    THandOverPlace Place;
    TRunningReader Reader(Place, {Book});
    ASSERT_TRUE(Reader.Connected());
    ASSERT_TRUE(Reader.WaitForPage(ColourA));
    QElapsedTimer Clock;
    Clock.start();
    for (int I = 0; I < Starts; ++I) {
        SCOPED_TRACE(I);
        ExpectHandedOver(Place.SecondStart({QString("d:t%1.htm").arg(I)}));
        ASSERT_TRUE(Reader.WaitForPage(Colour(I), 2000));
    }
    EXPECT_TRUE(Reader.Running());
    RecordProperty("Milliseconds", int(Clock.elapsed()));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
