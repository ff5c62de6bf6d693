// A running reader that takes a later start's message and does not answer in time: the start
// waits its ten seconds and then becomes a reader of its own. Slow by nature: about ten seconds
// each.
#include "HandOverFixtures.h"

#include "platform/system/Instance.h"

#include <QFile>
#include <QLocalServer>
#include <sys/stat.h>

using namespace shelltest;

namespace {

TEST(HandOverSlow, AReaderThatDoesNotAnswerIsLeftAfterTenSeconds) {
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("book.qbf");
    WriteBook(Book, ColouredBook());
    THandOverPlace Place;
    // The name the readers take, in the test's runtime folder: here a server that lets
    // connections wait in its queue and never reads them.
    qputenv("XDG_RUNTIME_DIR", Place.RuntimeFolder().toUtf8());
    QLocalServer Silent;
    ASSERT_TRUE(Silent.listen(InstanceName(Qbv)));

    const auto Inode = [&] {
        struct stat Now {};
        return ::stat(QFile::encodeName(InstanceName(Qbv)).constData(), &Now) == 0 ? Now.st_ino : 0;
    };
    const auto Silents = Inode();

    QElapsedTimer Clock;
    Clock.start();
    TRunningReader Reader(Place, {Book, "d:b.htm"}, Qbv, {}, false);
    // Its screen answers only once it has stopped waiting: it takes the name then.
    while (Inode() == Silents && Clock.elapsed() < 20000 && Reader.Running())
        QThread::msleep(20);
    EXPECT_GE(Clock.elapsed(), 9500) << "it waited for the silent one";
    EXPECT_LT(Clock.elapsed(), 15000);
    ASSERT_TRUE(Reader.Connect());
    EXPECT_TRUE(Reader.WaitForPage(ColourB)) << "it opened the book itself";

    // It is the running reader now.
    ExpectHandedOver(Place.SecondStart({"d:c.htm"}));
    EXPECT_TRUE(Reader.WaitForPage(ColourC));
}

// The running reader asks for the password of the book handed over; the later start stops
// waiting and goes on as a reader of its own; then the password is typed in the first reader,
// which opens the book and runs on.
TEST(HandOverSlow, AReaderAskingForAPasswordRunsOnAfterTheStartHasGoneOn) {
    QTemporaryDir Dir;
    const QString Book = Dir.filePath("book.qbf"), Locked = Dir.filePath("locked.qbf");
    WriteBook(Book, ColouredBook());
    WriteBook(Locked, ColouredBook("PASSWORD=k\n"));
    THandOverPlace Place;
    TRunningReader Reader(Place, {Book, "d:c.htm"});
    ASSERT_TRUE(Reader.Connected());
    ASSERT_TRUE(Reader.WaitForPage(ColourC));
    qputenv("XDG_RUNTIME_DIR", Place.RuntimeFolder().toUtf8());
    const auto Inode = [&] {
        struct stat Now {};
        return ::stat(QFile::encodeName(InstanceName(Qbv)).constData(), &Now) == 0 ? Now.st_ino : 0;
    };
    const auto Readers = Inode();
    ASSERT_NE(Readers, 0u);

    TChildProcess Later(Qbv, {Locked, "d:b.htm"}, Place.Setup());
    ASSERT_TRUE(Later.Started());
    QElapsedTimer Clock;
    Clock.start();
    // It takes the name once it has stopped waiting.
    while (Inode() == Readers && Clock.elapsed() < 20000 && Later.Running())
        QThread::msleep(20);
    EXPECT_GE(Clock.elapsed(), 9500) << "it waited for the reader";
    ASSERT_TRUE(Later.Running()) << "it is a reader of its own, asking for the password too";
    ASSERT_TRUE(Reader.Running());

    Reader.Screen().Type("k");
    Reader.Screen().Press(TRemoteScreen::Return);
    EXPECT_TRUE(Reader.WaitForPage(ColourB)) << "the book handed over is open";
    if (Reader.Process().WaitForEnd(500)) {
        const TProcessRun End = Reader.Process().Finish(0);
        FAIL() << "the reader ended" << (End.Crashed ? ", crashed (signal " : " (status ")
               << End.Exit << ")";
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
