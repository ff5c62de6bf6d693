// What a start of the reader loads: the libraries of sound output and printing only with the
// first sound or print, as modules found where the executable lies, and a sound that cannot be
// had said once on the standard error while the reader goes on.
#include "HandOverFixtures.h"
#include "platform/system/Modules.h"
#include "tests/support/Waves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <unistd.h>

using namespace shelltest;

namespace {

// What the modules bring and no start without a sound or a print needs; the first sound brings
// those of sound output.
const struct {
    const char* Name;
    bool OfSound;
} ModuleLibraries[] = {
    {"libQt6Multimedia", true}, {"libsndfile", true},          {"libpulse", true},
    {"qbv-sound.so", true},     {"libQt6PrintSupport", false}, {"qbv-print.so", false},
};

// The shared objects a running process has mapped, one path a line.
QStringList Mapped(qint64 Pid) {
    QFile Maps(QString("/proc/%1/maps").arg(Pid));
    if (!Maps.open(QIODevice::ReadOnly)) return {};
    QStringList Paths;
    for (const QByteArray& Line : Maps.readAll().split('\n')) {
        const qsizetype Slash = Line.indexOf('/');
        if (Slash < 0) continue;
        const QString Path = QString::fromLocal8Bit(Line.mid(Slash));
        if (Path.contains(".so") && !Paths.contains(Path)) Paths << Path;
    }
    return Paths;
}

QStringList Matching(const QStringList& Paths, const char* Part) {
    QStringList Found;
    for (const QString& P : Paths)
        if (P.contains(QLatin1String(Part))) Found << P;
    return Found;
}

QStringList ReaderLines(const QByteArray& Err) {
    QStringList Lines;
    for (const QByteArray& Line : Err.split('\n'))
        if (Line.startsWith("qbv: ")) Lines << QString::fromLocal8Bit(Line);
    return Lines;
}

// How the sound module of an installed copy is damaged.
struct TDamage {
    // The built module copied in its place ("qbv-sound.so" itself when empty).
    const char* SoundModuleFrom = nullptr;
    // Its permissions, when set.
    QFile::Permissions Permissions = {};
    // The permissions of the folder of the whole install, when set.
    QFile::Permissions PrefixPermissions = {};
    // Whether that folder is given to a group of which this user is not, who are other users.
    bool PrefixOfOtherGroup = false;
    // The sound module moved into a folder of these permissions, a link left in its place.
    QFile::Permissions LinkedFrom = {};
};

// A group that files may be given to but is not this process's own, if there is one: any for
// root, else one of the user's further groups.
std::optional<gid_t> OtherGroup() {
    if (::geteuid() == 0) return ::getegid() + 1;
    gid_t Groups[256];
    const int Count = ::getgroups(256, Groups);
    for (int I = 0; I < Count; ++I)
        if (Groups[I] != ::getegid()) return Groups[I];
    return std::nullopt;
}

// The reader as installed below Prefix: bin/qbv and its modules where an install puts them;
// none when the damage cannot be done here.
QString Installed(const QString& Prefix, bool WithModules, TDamage Damage = {}) {
    const std::optional<gid_t> Group = OtherGroup();
    if (Damage.PrefixOfOtherGroup && !Group) return {};
    const QString Bin = Prefix + "/bin";
    QDir().mkpath(Bin);
    EXPECT_TRUE(QFile::copy(Qbv, Bin + "/qbv"));
    if (WithModules) {
        const QString Folder = InstalledModuleFolder(Bin);
        QDir().mkpath(Folder);
        for (QString Name : {"qbv-sound.so", "qbv-print.so"}) {
            const QString From = Name == "qbv-sound.so" && Damage.SoundModuleFrom
                                     ? QString::fromLatin1(Damage.SoundModuleFrom)
                                     : Name;
            EXPECT_TRUE(QFile::copy(BuildTreeModuleFolder() + '/' + From, Folder + '/' + Name));
        }
        if (Damage.Permissions) QFile::setPermissions(Folder + "/qbv-sound.so", Damage.Permissions);
        if (Damage.LinkedFrom) {
            const QString Elsewhere = Prefix + "/elsewhere";
            QDir().mkpath(Elsewhere);
            EXPECT_TRUE(QFile::rename(Folder + "/qbv-sound.so", Elsewhere + "/qbv-sound.so"));
            EXPECT_TRUE(QFile::link(Elsewhere + "/qbv-sound.so", Folder + "/qbv-sound.so"));
            QFile::setPermissions(Elsewhere, Damage.LinkedFrom);
        }
    }
    if (Damage.PrefixPermissions) QFile::setPermissions(Prefix, Damage.PrefixPermissions);
    if (Damage.PrefixOfOtherGroup) {
        EXPECT_EQ(::chown(QFile::encodeName(Prefix).constData(), uid_t(-1), *Group), 0);
    }
    return Bin + "/qbv";
}

// A link at Link to the program, which is started through it.
QString LinkedProgram(const QString& Program, const QString& Link) {
    EXPECT_TRUE(QFile::link(Program, Link));
    return Link;
}

} // namespace

TEST(LeanStart, SoundLibrariesComeWithTheFirstSoundAndPrintingNeverAtStart) {
    QTemporaryDir Dir;
    const QString Quiet = Dir.filePath("quiet.qbf"), Sounding = Dir.filePath("sounding.qbf");
    WriteBook(Quiet, ColouredBook());
    TEntries WithSplash = ColouredBook("SPLASHWAV=splash.wav\n");
    WithSplash["splash.wav"] = ToneWave(4000);
    WriteBook(Sounding, WithSplash);
    const QString Unheard = Dir.filePath("unheard.qbf");
    WriteBook(Unheard, ColouredBook("SPLASHWAV=nosuch.wav\n"));
    const QFile::Permissions OthersMayWrite = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ExeOwner | QFile::ReadOther |
                                              QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions GroupMayWrite =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const struct {
        const char* Name;
        QString Program;
        QString Book;
        // The sound module is mapped once the page shows, from this folder.
        QString SoundFrom;
        // What the one line the reader says tells, or none.
        const char* Says;
    } Cases[] = {
        {"a book without sounds", Qbv, Quiet, {}, nullptr},
        {"a splash sound the book lacks", Qbv, Unheard, {}, nullptr},
        {"a splash sound in the build tree", Qbv, Sounding, BuildTreeModuleFolder(), nullptr},
        {"a splash sound, installed", Installed(Dir.filePath("good"), true), Sounding,
         InstalledModuleFolder(Dir.filePath("good/bin")), nullptr},
        {"a splash sound, no modules beside the program",
         Installed(Dir.filePath("bare"), false),
         Sounding,
         {},
         "no qbv-sound.so in "},
        {"a splash sound, installed and run through a link in the temporary folder",
         LinkedProgram(Installed(Dir.filePath("through"), true), Dir.filePath("linked-qbv")),
         Sounding, InstalledModuleFolder(Dir.filePath("through/bin")), nullptr},
        {"a splash sound, a module that others may change",
         Installed(Dir.filePath("open"), true, {nullptr, OthersMayWrite}),
         Sounding,
         {},
         "may be changed by other users"},
        {"a splash sound, installed in a folder that others may change",
         Installed(Dir.filePath("wide"), true, {nullptr, {}, OthersMayWrite}),
         Sounding,
         {},
         "may be changed by other users"},
        {"a splash sound, installed in a folder that a group of others may change",
         Installed(Dir.filePath("shared"), true, {nullptr, {}, GroupMayWrite, true}),
         Sounding,
         {},
         "may be changed by other users"},
        {"a splash sound, the module a link into a folder that others may change",
         Installed(Dir.filePath("linked"), true, {nullptr, {}, {}, false, OthersMayWrite}),
         Sounding,
         {},
         "may be changed by other users"},
        {"a splash sound, the module a link into a folder of the user's own",
         Installed(Dir.filePath("own"), true, {nullptr, {}, {}, false, OwnerOnly}), Sounding,
         Dir.filePath("own/elsewhere"), nullptr},
        {"a splash sound, another module in the sound module's place",
         Installed(Dir.filePath("other"), true, {"qbv-print.so"}),
         Sounding,
         {},
         "is no module of this reader"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        if (C.Program.isEmpty()) continue; // no group of others to give a folder to
        THandOverPlace Place;
        TRunningReader Reader(Place, {C.Book}, C.Program);
        ASSERT_TRUE(Reader.Connected());
        // The reader goes on to its page whatever became of the sound.
        ASSERT_TRUE(Reader.WaitForPage(ColourA));
        const QStringList Maps = Mapped(Reader.Process().Process().processId());
        ASSERT_FALSE(Maps.isEmpty());
        for (const auto& Library : ModuleLibraries) {
            const QStringList Found = Matching(Maps, Library.Name);
            if (Library.OfSound && !C.SoundFrom.isEmpty())
                EXPECT_FALSE(Found.isEmpty()) << Library.Name;
            else
                EXPECT_TRUE(Found.isEmpty()) << Found.join(' ').toStdString();
        }
        if (!C.SoundFrom.isEmpty()) {
            const QStringList Module = Matching(Maps, "qbv-sound.so");
            ASSERT_EQ(Module.size(), 1);
            EXPECT_EQ(QFileInfo(Module[0]).canonicalPath(),
                      QFileInfo(C.SoundFrom).canonicalFilePath());
        }
        EXPECT_TRUE(Reader.Running());
        const TProcessRun Run = Reader.Process().Finish(0);
        const QStringList Said = ReaderLines(Run.Err + Run.Out);
        if (C.Says) {
            ASSERT_EQ(Said.size(), 1) << Run.Err.data();
            EXPECT_TRUE(Said[0].startsWith("qbv: no sound is played: ")) << Said[0].toStdString();
            EXPECT_TRUE(Said[0].contains(C.Says)) << Said[0].toStdString();
        } else {
            EXPECT_TRUE(Said.isEmpty()) << Run.Err.data();
        }
        if (C.SoundFrom.isEmpty()) {
            EXPECT_FALSE(Run.Err.contains("PulseAudio")) << Run.Err.data();
        }
    }
}

// Qt's raster engine hands tall fills, as the gradients of a first paint's scroll bars, to the
// global thread pool in pieces and started a thread for each piece: seven threads and their
// switching cost a start more than the fills. The first page comes on with at most one.
TEST(LeanStart, TheFirstPageIsPaintedWithoutAThreadForEachPieceOfAFill) {
    TEntries Book = ColouredBook();
    QByteArray Long = ColouredPage(ColourA);
    Long.replace("<p>page</p>", QByteArray("<p>line</p>").repeated(400));
    Book["a.htm"] = Long;
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("long.qbf");
    WriteBook(Path, Book);
    THandOverPlace Place;
    TRunningReader Reader(Place, {Path});
    ASSERT_TRUE(Reader.Connected());
    ASSERT_TRUE(Reader.WaitForPage(ColourA));
    const QString Tasks = QString("/proc/%1/task").arg(Reader.Process().Process().processId());
    int Pooled = 0;
    for (const QString& Task : QDir(Tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile Name(Tasks + '/' + Task + "/comm");
        Pooled += Name.open(QIODevice::ReadOnly) && Name.readAll().startsWith("Thread (pooled)");
    }
    EXPECT_LE(Pooled, 1);
    Reader.Process().Finish(0);
}
