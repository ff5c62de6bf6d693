// The hand-over over real local sockets: the later start runs on its own thread, blocking as
// it does in a real second process, while the running reader's event loop runs here.
#include "platform/system/Instance.h"

#include "tests/support/OtherUser.h"
#include "tests/support/QtTestApp.h"
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <functional>
#include <future>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Exercises the naming, the meeting folder and the hand-over between two starts on real sockets
// and folders. HandOver blocks, so a test that expects a server to answer runs it through
// std::async and keeps processing Qt events on the test thread, where the server accepts, reads
// and calls OnHandOver. Handler and assertions share that thread, so their counters and lists need
// no lock. Environment variables and the umask belong to the whole process and are put back after
// each case that changes them.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& S, std::ostream* Out) {
    *Out << '"' << S.toStdString() << '"';
}
// gtest finds PrintTo by argument-dependent lookup, so the overloads stand in Qt's own namespace.
// Elements are joined without quotes: a list holding one empty string prints as [], just like an
// empty list.
inline void PrintTo(const QStringList& L, std::ostream* Out) {
    *Out << '[' << L.join("|").toStdString() << ']';
}
QT_END_NAMESPACE

namespace {

QBV_TEST_APPLICATION(QCoreApplication);

// A name of this test's own, so that runs side by side do not meet.
QString TestName(const char* Tag) {
    // Only the last part of the path counts for the name, so process id and tag must both be in
    // it. Process 4711 with the tag "own" asks for the name of /opt/test-instance-4711-own.
    return InstanceName(QString("/opt/test-instance-%1-%2")
                            .arg(QCoreApplication::applicationPid())
                            .arg(QString::fromLatin1(Tag)));
}

// Runs a later start on its own thread and the event loop here until it is done.
bool HandOverFromAnotherStart(const QString& Name, const QStringList& Arguments,
                              int AcceptMs = 5000, int DoneMs = 5000) {
    // The lambda captures by value, so the thread works on its own copies of the name and the
    // arguments.
    auto Result =
        std::async(std::launch::async, [=] { return HandOver(Name, Arguments, AcceptMs, DoneMs); });
    // A zero wait only asks whether the thread is done. Calling get() right away would block the
    // thread that the server needs for its events, and the start would run into its timeout.
    while (Result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return Result.get();
}

// Sets an environment variable for the life of a scope; an empty Value unsets it.
class TEnvironmentScope {
public:
    // The old state is read in the initializer list, before the body changes the variable.
    TEnvironmentScope(const char* Name, const QByteArray& Value)
        : FName(Name), FHad(qEnvironmentVariableIsSet(Name)), FWas(qgetenv(Name)) {
        if (Value.isEmpty())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    ~TEnvironmentScope() {
        if (FHad)
            qputenv(FName, FWas);
        else
            qunsetenv(FName);
    }
    // A copy would restore the variable a second time, at the end of its own life.
    TEnvironmentScope(const TEnvironmentScope&) = delete;
    TEnvironmentScope& operator=(const TEnvironmentScope&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the scope; the string literals used here
    // do.
    const char* FName;
    // Tells an unset variable from one set to nothing, since qgetenv returns an empty array for
    // both.
    bool FHad;
    QByteArray FWas;
};

// Builds a number field of the message by hand, the same on every host: Le32(301) gives the bytes
// 2D 01 00 00.
QByteArray Le32(uint32_t V) {
    V = qToLittleEndian(V);
    // QByteArray copies the four bytes, so the result does not point into the local V.
    return QByteArray(reinterpret_cast<const char*>(&V), 4);
}

} // namespace

TEST(Instance, NameFollowsTheFileNameNotTheFolder) {
    EXPECT_EQ(InstanceName("/a/b/qbv"), InstanceName("/elsewhere/qbv"));
    EXPECT_EQ(InstanceName("/a/b/qbv"), InstanceName("qbv"));
    // Case counts: a program renamed to QBV does not meet the readers of qbv.
    EXPECT_NE(InstanceName("/a/b/qbv"), InstanceName("/a/b/QBV"));
    EXPECT_NE(InstanceName("/a/b/qbv"), InstanceName("/a/b/guide"));
}

// Another user's start never reaches this user's reader: the name lies in the user's own runtime
// folder, and only the user may use the socket.
TEST(Instance, TheRunningReadersSocketIsTheUsersOwn) {
    const QString Name = TestName("own");
    const QFileInfo Folder(QFileInfo(Name).absolutePath());
    EXPECT_EQ(Folder.absoluteFilePath(), QFileInfo(InstanceFolder()).absoluteFilePath());
    EXPECT_EQ(Folder.ownerId(), getuid());
    // These are the six bits 077. A mode of 0700 or 0600 passes, while 0750 fails through
    // ReadGroup and ExeGroup.
    const auto Others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(Folder.permissions() & Others);
    TInstanceServer Server;
    // The socket file exists only once Listen has succeeded, so the owner and permission checks on
    // it have to come after.
    ASSERT_TRUE(Server.Listen(Name));
    EXPECT_EQ(QFileInfo(Name).ownerId(), getuid());
    EXPECT_FALSE(QFileInfo(Name).permissions() & Others);
}

// Where the readers meet when the runtime folder is missing or cannot be trusted: a folder of
// the user's own in the temporary folder, which anybody may write to. A folder somebody else
// made first, or that others may enter, or a link, is no meeting place: then there is none.
TEST(Instance, TheMeetingFolderIsAPrivateFolderOfTheUsersOwn) {
    // A user without a name is known by number.
    const passwd* Entry = getpwuid(geteuid());
    // Forms the end of the expected fallback path: uid 1000 without an entry gives runtime-1000.
    // The name is copied at once because a later getpwuid may overwrite the entry.
    const QString User =
        Entry ? QString::fromLocal8Bit(Entry->pw_name) : QString::number(geteuid());
    const auto Mode = [](const QString& Path) {
        struct stat Now {};
        // lstat looks at a link itself and not at its target. The mask drops the file type but
        // keeps the sticky bit, and a path that cannot be read gives 0, which never equals the
        // expected 0700.
        return ::lstat(QFile::encodeName(Path).constData(), &Now) == 0 ? Now.st_mode & 07777 : 0u;
    };
    const auto MakeFolder = [](const QString& Path, mode_t FolderMode) {
        // mkpath creates folders with the umask applied, so the chmod after it is what sets the
        // exact mode, the sticky bit of 01777 included.
        QDir().mkpath(Path);
        ::chmod(QFile::encodeName(Path).constData(), FolderMode);
    };
    const auto Foreign = [](const QString& Path) {
        // Giving a folder away takes root, so for an ordinary user this returns false and changes
        // nothing.
        return ::chown(QFile::encodeName(Path).constData(), TOtherUsersListener::Uid(),
                       TOtherUsersListener::Uid()) == 0;
    };
    const bool Root = TOtherUsersListener::Available();
    // Each case gets a temporary folder of its own (everybody's, as the system's is) and a
    // runtime folder "run" beside it; Prepare makes what is there, Folder is the one expected.
    const struct {
        const char* Name;
        // False hands an empty value to TEnvironmentScope, which unsets XDG_RUNTIME_DIR for the
        // case.
        bool WithRuntime;
        // Returns false when the situation could not be made; the loop then skips the case.
        std::function<bool(const QString& Temp, const QString& Run, const QString& Fallback)>
            Prepare;
        QString Expected; // "run", "fallback" or empty
        // In force only around the calls that may create the folder, so it does not disturb what
        // Prepare makes.
        mode_t Umask = 022;
    } Cases[] = {
        {"the runtime folder", true,
         [&](auto&, auto& Run, auto&) { return MakeFolder(Run, 0700), true; }, "run"},
        {"a runtime folder that others may enter", true,
         [&](auto&, auto& Run, auto&) { return MakeFolder(Run, 0755), true; }, "fallback"},
        {"a runtime folder of another user", true,
         [&](auto&, auto& Run, auto&) { return MakeFolder(Run, 0700), Root && Foreign(Run); },
         "fallback"},
        {"a runtime folder that is a link", true,
         [&](auto& Temp, auto& Run, auto&) {
             // The target is private and the user's own, so being a link is the only ground for
             // refusing it.
             MakeFolder(Temp + "/real", 0700);
             return QFile::link(Temp + "/real", Run);
         },
         "fallback"},
        {"no runtime folder: the fallback is made", false, [](auto&, auto&, auto&) { return true; },
         "fallback"},
        {"made whatever the umask takes away", false, [](auto&, auto&, auto&) { return true; },
         "fallback", 0277},
        {"the fallback there before, the user's own", false,
         [&](auto&, auto&, auto& Fallback) { return MakeFolder(Fallback, 0700), true; },
         "fallback"},
        {"the fallback there before, others may enter", false,
         [&](auto&, auto&, auto& Fallback) { return MakeFolder(Fallback, 0755), true; }, ""},
        {"the fallback made by another user", false,
         [&](auto&, auto&, auto& Fallback) {
             // The comma makes the folder first and then yields whether it could be given away.
             // Without root the && stops before the chown and the case counts as not prepared.
             return MakeFolder(Fallback, 0700), Root && Foreign(Fallback);
         },
         ""},
        {"the fallback a link to a private folder", false,
         [&](auto& Temp, auto&, auto& Fallback) {
             MakeFolder(Temp + "/elsewhere", 0700);
             return QFile::link(Temp + "/elsewhere", Fallback);
         },
         ""},
        {"the fallback a file", false,
         [](auto&, auto&, auto& Fallback) {
             QFile File(Fallback);
             // Leaves an empty file where the folder would go; the destructor of File closes it.
             return File.open(QIODevice::WriteOnly);
         },
         ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Made anew for each case and removed at its end, so no folder left by one case can
        // satisfy the next.
        QTemporaryDir Dir;
        const QString Temp = Dir.filePath("tmp"), Run = Dir.filePath("run");
        const QString Fallback = Temp + "/runtime-" + User;
        MakeFolder(Temp, 01777);
        // A case may be skipped only without root. As root each situation can be made, so a
        // Prepare that fails there is reported.
        if (!C.Prepare(Temp, Run, Fallback)) {
            // Another user's folder needs root to make.
            EXPECT_FALSE(Root);
            continue;
        }
        const TEnvironmentScope Runtime("XDG_RUNTIME_DIR",
                                        C.WithRuntime ? QFile::encodeName(Run) : QByteArray());
        // The fallback is looked for in this case's own folder, and the system's shared temporary
        // folder stays untouched. Both scopes end with the loop body, before the next case sets
        // its values.
        const TEnvironmentScope Temporary("TMPDIR", QFile::encodeName(Temp));
        // With a umask of 0277 a folder created with mode 0700 comes out as 0500. The check for
        // 0700 below therefore fails if the creating call alone decides the mode.
        const mode_t Was = ::umask(C.Umask);
        const QString Folder = InstanceFolder();
        // By now the first call may have made the fallback, so this one also shows that a folder
        // just made is accepted when it is met again.
        const QString Name = InstanceName("/usr/bin/qbv");
        ::umask(Was);
        const QString Expected = QString(C.Expected) == "run"        ? Run
                                 : QString(C.Expected) == "fallback" ? Fallback
                                                                     : QString();
        EXPECT_EQ(Folder, Expected);
        if (Expected.isEmpty()) {
            EXPECT_TRUE(Name.isEmpty());
            // Nothing listens anywhere, the temporary folder least of all.
            TInstanceServer Server;
            EXPECT_FALSE(Server.Listen(Name));
            // Called directly on this thread, since no server here needs the event loop. The short
            // times keep the case quick.
            EXPECT_FALSE(HandOver(Name, {"x"}, 200, 200));
            // Sockets are listed only with QDir::System; without that flag a stray one would go
            // unnoticed.
            EXPECT_TRUE(QDir(Temp).entryList({"qbv-*"}, QDir::AllEntries | QDir::System).isEmpty());
        } else {
            EXPECT_EQ(QFileInfo(Name).absolutePath(), Expected);
            EXPECT_EQ(Mode(Expected), 0700u);
        }
    }
}

// A listener of another user is sent nothing and is not taken for a reader; a start of another
// user is not served. Both reach the socket here because the test lets them in.
TEST(Instance, AnotherUsersProcessIsNeitherToldNorServed) {
    // GTEST_SKIP returns from the test, so nothing below runs without root.
    if (!TOtherUsersListener::Available()) GTEST_SKIP() << "needs root to be another user";
    // QTemporaryDir makes its folder for the owner alone, so the mode is widened to let the other
    // user in.
    QTemporaryDir Open;
    ::chmod(QFile::encodeName(Open.path()).constData(), 0777);

    const QString Theirs = Open.filePath("theirs");
    TOtherUsersListener Listener({QFile::encodeName(Theirs)}, 5000);
    // Without this the refusal below could simply mean that nobody was listening yet.
    ASSERT_TRUE(Listener.WaitUntilListening());
    EXPECT_FALSE(HandOverFromAnotherStart(Theirs, {"/home/me/secret.qbf", "d:x"}));
    const auto Served = Listener.Finish();
    // One connection with no bytes shows that the start did reach the socket and held back the
    // message after that.
    EXPECT_EQ(Served.Connections, 1);
    EXPECT_EQ(Served.Bytes, 0) << "the book's name went to another user";

    const QString Ours = Open.filePath("ours");
    TInstanceServer Server;
    // Listen leaves the socket closed to others, so the chmod must follow it. Only then can the
    // other user connect and be turned away by the server instead of the file system.
    ASSERT_TRUE(Server.Listen(Ours));
    ::chmod(QFile::encodeName(Ours).constData(), 0666);
    int Calls = 0;
    Server.OnHandOver = [&](const QStringList&) { ++Calls; };
    // The message is well formed, so the only thing wrong with it is who sends it.
    TOtherUsersStart Start(QFile::encodeName(Ours), EncodeHandOver({"d:x"}));
    auto Result = std::async(std::launch::async, [&] { return Start.Finish(5000); });
    while (Result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto Got = Result.get();
    EXPECT_TRUE(Got.Connected);
    EXPECT_EQ(Got.BytesBack, 0) << "another user's start was answered";
    EXPECT_EQ(Calls, 0);
    EXPECT_TRUE(HandOverFromAnotherStart(Ours, {"d:y"})) << "the user's own starts still are";
    EXPECT_EQ(Calls, 1);
}

TEST(Instance, ArgumentsArriveWithinTheirLimitsAndTheStartWaitsForTheHandling) {
    TInstanceServer Server;
    ASSERT_TRUE(Server.Listen(TestName("args")));
    QStringList Received;
    int Calls = 0;
    Server.OnHandOver = [&](const QStringList& A) {
        ++Calls;
        Received = A;
    };
    QStringList Twelve;
    for (int I = 1; I <= 12; ++I)
        Twelve << QString("arg%1").arg(I);
    // The character takes two UTF-16 units, so 299 x and this one make 301. A plain cut at 300
    // would keep a lone first half; the expected result drops it and ends at 299.
    const QString Pair = QString::fromUtf8("\xF0\x9F\x93\x96"); // one character, two halves
    struct {
        const char* Name;
        QStringList Sent;
        QStringList Expected;
    } Cases[] = {
        {"none", {}, {}},
        {"book and command", {"/books/guide.qbv", "d:Intro"}, {"/books/guide.qbv", "d:Intro"}},
        {"empty argument kept", {"", "d:x"}, {"", "d:x"}},
        {"twelve give ten", Twelve, Twelve.mid(0, 10)},
        {"400 characters cut to 300", {QString(400, 'x')}, {QString(300, 'x')}},
        {"no half character left at the cut", {QString(299, 'x') + Pair}, {QString(299, 'x')}},
        {"any text",
         {QString::fromUtf8("d:Übersicht ünd 目次")},
         {QString::fromUtf8("d:Übersicht ünd 目次")}},
    };
    for (const auto& C : Cases) {
        // One server serves all cases, so the count starts again for each. For "none" the count is
        // what shows that the handler ran, since an empty list is also what Received starts with.
        Calls = 0;
        // True means that the handler has finished, so Calls and Received can be checked right
        // away.
        EXPECT_TRUE(HandOverFromAnotherStart(TestName("args"), C.Sent)) << C.Name;
        EXPECT_EQ(Calls, 1) << C.Name;
        EXPECT_EQ(Received, C.Expected) << C.Name;
    }
}

TEST(Instance, NoRunningReaderMeansNoHandOver) {
    EXPECT_FALSE(HandOverFromAnotherStart(TestName("nobody"), {"x"}));
}

TEST(Instance, AStartStopsWaitingWhenTheHandlingTakesTooLong) {
    TInstanceServer Server;
    ASSERT_TRUE(Server.Listen(TestName("slow")));
    bool Finished = false;
    Server.OnHandOver = [&](const QStringList&) {
        // qWait keeps processing events while the handler is held up, as a dialog would.
        QTest::qWait(600); // a modal dialog, say
        Finished = true;
    };
    // The start has 5000 ms to be accepted but only 150 ms for the handling, which the 600 ms
    // handler overruns.
    EXPECT_FALSE(HandOverFromAnotherStart(TestName("slow"), {"x"}, 5000, 150));
    // The start giving up does not break off the handling: the handler still runs to its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Finished; }, 2000));
}

TEST(Instance, HandOversArrivingDuringOneAreHandledAfterItInOrder) {
    TInstanceServer Server;
    ASSERT_TRUE(Server.Listen(TestName("nested")));
    QStringList Order;
    int Depth = 0, MaxDepth = 0;
    // Lives outside the handler because the destructor of a future from std::async waits for its
    // thread. Inside, it would hold up the first handling for an answer that comes only after that
    // handling.
    std::future<bool> Second;
    Server.OnHandOver = [&](const QStringList& A) {
        // Depth goes up on entry and down at the end, so a second call made inside the first would
        // raise MaxDepth to 2.
        MaxDepth = std::max(MaxDepth, ++Depth);
        // value(0) gives an empty string for an empty list, where an index would be out of range.
        Order << A.value(0);
        if (A.value(0) == "first") {
            // While this one runs a nested loop, another start hands over.
            Second = std::async(std::launch::async,
                                [] { return HandOver(TestName("nested"), {"second"}); });
            // The events processed in these 300 ms let the server see the second start while the
            // first handler is still running.
            QTest::qWait(300);
        }
        --Depth;
    };
    EXPECT_TRUE(HandOverFromAnotherStart(TestName("nested"), {"first"}));
    // Second is valid here because the first hand-over returned true, so its handler has run and
    // assigned it.
    while (Second.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(Second.get());
    EXPECT_EQ(Order, QStringList({"first", "second"}));
    EXPECT_EQ(MaxDepth, 1);
}

TEST(Instance, PausedServerAcceptsButHandlesOnlyWhenResumed) {
    TInstanceServer Server;
    ASSERT_TRUE(Server.Listen(TestName("paused")));
    QStringList Received;
    Server.OnHandOver = [&](const QStringList& A) { Received << A; };
    Server.SetPaused(true);
    auto Later =
        std::async(std::launch::async, [] { return HandOver(TestName("paused"), {"waiting"}); });
    // Gives the message time to arrive while the server is paused; without the wait the empty list
    // below would prove little.
    QTest::qWait(200);
    EXPECT_TRUE(Received.isEmpty());
    Server.SetPaused(false);
    while (Later.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(Later.get());
    EXPECT_EQ(Received, QStringList({"waiting"}));
}

TEST(Instance, ALaterReaderTakesTheNameOverFromOneThatHoldsItOrLeftItBehind) {
    const QString Name = TestName("takeover");
    TInstanceServer Old, New;
    ASSERT_TRUE(Old.Listen(Name));
    int OldCalls = 0, NewCalls = 0;
    Old.OnHandOver = [&](const QStringList&) { ++OldCalls; };
    New.OnHandOver = [&](const QStringList&) { ++NewCalls; };
    // The second Listen succeeds although Old still holds the name, so from here on starts reach
    // New.
    ASSERT_TRUE(New.Listen(Name));
    // The reader that lost the name ends later; the name stays with the one that took it.
    Old.Close();
    EXPECT_TRUE(HandOverFromAnotherStart(Name, {"x"}));
    EXPECT_EQ(OldCalls, 0);
    EXPECT_EQ(NewCalls, 1);
    New.Close();
    EXPECT_FALSE(QFile::exists(Name)) << "a reader that ends gives its name up";

    // A socket file left by a reader that ended without closing.
    ASSERT_TRUE(Name.startsWith("/"));
    // An empty ordinary file stands in for the socket left behind. A socket cannot be bound to a
    // path that exists, so Listen has to clear it first.
    QFile Stale(Name);
    ASSERT_TRUE(Stale.open(QIODevice::WriteOnly));
    Stale.close();
    TInstanceServer Next;
    EXPECT_TRUE(Next.Listen(Name));
}

TEST(Instance, MalformedMessagesAreDroppedWithoutHandling) {
    const QString Name = TestName("malformed");
    TInstanceServer Server;
    ASSERT_TRUE(Server.Listen(Name));
    int Calls = 0;
    Server.OnHandOver = [&](const QStringList&) { ++Calls; };
    struct {
        const char* Name;
        // The raw message: the letters QBVH, a count, then for each argument its length in bytes
        // and its UTF-8 text. The last case announces ten arguments and sends eleven of 900 bytes,
        // 8 + 11 * 904 = 9952 bytes in all.
        QByteArray Bytes;
    } Cases[] = {
        {"wrong magic", QByteArray("XXXX") + Le32(0)},
        {"eleven arguments", QByteArray("QBVH") + Le32(11)},
        {"argument too long", QByteArray("QBVH") + Le32(1) + Le32(5000)},
        {"huge count", QByteArray("QBVH") + Le32(0xFFFFFFFF)},
        {"argument of 301 characters",
         QByteArray("QBVH") + Le32(1) + Le32(301) + QByteArray(301, 'x')},
        {"no UTF-8", QByteArray("QBVH") + Le32(1) + Le32(2) + "\xC3("},
        {"UTF-8 cut short", QByteArray("QBVH") + Le32(1) + Le32(1) + "\xC3"},
        {"a message longer than any",
         QByteArray("QBVH") + Le32(10) + (Le32(900) + QByteArray(900, 'x')).repeated(11)},
    };
    for (const auto& C : Cases) {
        auto Closed = std::async(std::launch::async, [&] {
            // Created on the thread that uses it, as a Qt socket must be. Its waitFor calls need
            // no event loop there.
            QLocalSocket S;
            S.connectToServer(Name);
            if (!S.waitForConnected(2000)) return false;
            S.write(C.Bytes);
            S.waitForBytesWritten(2000);
            // The server answers nothing and closes.
            S.waitForReadyRead(2000);
            // A server that merely stays silent leaves the socket connected after the timeout, so
            // the case passes only when the server has closed it without an answer.
            return S.bytesAvailable() == 0 && S.state() != QLocalSocket::ConnectedState;
        });
        while (Closed.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(Closed.get()) << C.Name;
    }
    EXPECT_EQ(Calls, 0);
    // The server still serves well-formed hand-overs.
    EXPECT_TRUE(HandOverFromAnotherStart(Name, {"ok"}));
    EXPECT_EQ(Calls, 1);
}

TEST(Instance, MessagesDecodeOnlyWhenComplete) {
    const QByteArray Full = EncodeHandOver({"ab", "c"});
    // Tries every proper prefix, from the empty one to the message without its last byte.
    for (qsizetype Cut = 0; Cut < Full.size(); ++Cut) {
        QStringList A;
        // Starts at -1 so that the check for 0 shows the decoder itself setting it.
        qsizetype Used = -1;
        EXPECT_EQ(DecodeHandOver(Full.left(Cut), A, Used), THandOverDecode::NeedMore) << Cut;
        EXPECT_EQ(Used, 0);
    }
    QStringList A;
    qsizetype Used = 0;
    EXPECT_EQ(DecodeHandOver(Full + "trailing", A, Used), THandOverDecode::Complete);
    // Used stops at the end of the message, so the bytes after it are left to the caller.
    EXPECT_EQ(Used, Full.size());
    EXPECT_EQ(A, QStringList({"ab", "c"}));
}

TEST(Instance, ABookNamedRelativelyIsHandedOverAbsolutely) {
    QTemporaryDir Dir;
    QFile Book(Dir.filePath("book.qbf"));
    ASSERT_TRUE(Book.open(QIODevice::WriteOnly));
    Book.close();
    // The folder must exist for sub/../book.qbf to lead to the book. The expected path keeps the
    // "..": it is made absolute but not tidied.
    QDir().mkpath(Dir.filePath("sub"));
    const QString Absolute = Dir.filePath("book.qbf");
    const struct {
        const char* Name;
        QStringList Given;
        QStringList Sent;
    } Cases[] = {
        {"nothing", {}, {}},
        {"a relative book", {"book.qbf", "d:x"}, {Absolute, "d:x"}},
        {"through a folder", {"sub/../book.qbf"}, {Dir.filePath("sub/../book.qbf")}},
        {"an absolute book", {Absolute}, {Absolute}},
        {"a command", {"d:book.qbf"}, {"d:book.qbf"}},
        {"no such file", {"other.qbf", "GOBACK"}, {"other.qbf", "GOBACK"}},
        {"a folder is no book", {"sub"}, {"sub"}},
        {"only the first names a book", {"d:x", "book.qbf"}, {"d:x", "book.qbf"}},
        {"an empty first", {"", "book.qbf"}, {"", "book.qbf"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Relative names are looked up in the folder passed in, not in the current folder of the
        // test process.
        EXPECT_EQ(HandOverArguments(C.Given, Dir.path()), C.Sent);
    }
}

// The reader's own loop runs here as the application's loop does; a dialog's loop inside it.
TEST(Instance, AHandOverDuringADialogWaitsUntilTheDialogHasClosed) {
    TInstanceServer Server;
    ASSERT_TRUE(Server.Listen(TestName("dialog")));
    int Calls = 0;
    // Stays at -1 if the dialog never ran, so the later check for 0 cannot pass by accident.
    int CallsWhileTheDialogRan = -1;
    Server.OnHandOver = [&](const QStringList&) { ++Calls; };
    std::future<bool> Later;
    QEventLoop Application;
    // Fires once Application runs, so the loop of Dialog is nested inside it.
    QTimer::singleShot(0, [&] {
        QEventLoop Dialog;
        Later =
            std::async(std::launch::async, [] { return HandOver(TestName("dialog"), {"during"}); });
        QTimer::singleShot(400, &Dialog, &QEventLoop::quit);
        Dialog.exec();
        // Read before control returns to the outer loop, where the waiting hand-over may be
        // handled.
        CallsWhileTheDialogRan = Calls;
    });
    // Back in the application's loop, which ends once the start is released.
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        // Later has no state until the dialog's lambda assigns it, and waiting on such a future is
        // undefined, hence valid() first.
        if (Later.valid() &&
            Later.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
            Application.quit();
    });
    Poll.start(10);
    Application.exec();
    EXPECT_EQ(CallsWhileTheDialogRan, 0);
    EXPECT_TRUE(Later.get());
    EXPECT_EQ(Calls, 1);
}

TEST(Instance, AHandOverWhoseStartStoppedWaitingIsDropped) {
    TInstanceServer Server;
    ASSERT_TRUE(Server.Listen(TestName("gaveup")));
    QStringList Received;
    Server.OnHandOver = [&](const QStringList& A) { Received << A; };
    Server.SetPaused(true);
    EXPECT_FALSE(HandOverFromAnotherStart(TestName("gaveup"), {"given up"}, 5000, 200));
    // Lets the server notice that the start has hung up before it is resumed.
    QTest::qWait(100);
    Server.SetPaused(false);
    EXPECT_TRUE(Received.isEmpty());
    EXPECT_TRUE(HandOverFromAnotherStart(TestName("gaveup"), {"next"}));
    // The exact list also shows that the abandoned message was not handled late, along with the
    // next one.
    EXPECT_EQ(Received, QStringList({"next"}));
}
