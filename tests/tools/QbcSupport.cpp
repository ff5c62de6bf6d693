// Source folders for the qbc tests, and running the qbc program.
#include "QbcSupport.h"

#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

// QProcess wants an application object; building a book reads its window template into real
// widgets.
QBV_TEST_APPLICATION(QApplication);

TSourceFolder::TSourceFolder() = default;

void TSourceFolder::Write(const QString& Path, const QByteArray& Text) {
    const QString Full = FDir.filePath(Path);
    QDir().mkpath(QFileInfo(Full).absolutePath());
    QFile File(Full);
    // Google Test's ASSERT_TRUE returns from the function it stands in, which therefore has to
    // return void. It ends Write but not the calling test, which goes on without the file.
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Full.toStdString();
    File.write(Text);
}

QString TSourceFolder::Path(const QString& Relative) const {
    return Relative.isEmpty() ? FDir.path() : FDir.filePath(Relative);
}

QStringList TSourceFolder::Files() const {
    QStringList Files;
    // Hidden and system entries are listed too, so that leftovers such as dot files show up.
    // Folders themselves are not listed, unlike in TSmallDisk::Names.
    QDirIterator It(FDir.path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (It.hasNext())
        Files << It.next().mid(FDir.path().size() + 1);
    // QDirIterator promises no order, so the list is sorted before a test can compare it.
    Files.sort();
    return Files;
}

namespace {

const QString Qbc = QStringLiteral(QBV_BINARY_DIR "/tools/qbc");

} // namespace

TQbcRun RunQbc(const QStringList& Arguments) {
    return RunProcess(Qbc, Arguments);
}

TQbcRun RunQbc(const QStringList& Arguments, const TProcessSetup& Setup) {
    return RunProcess(Qbc, Arguments, 60000, Setup);
}

QString QbcProgram() {
    return Qbc;
}

// If unshare or the first mount fails, for example for want of rights, Private stays false for the
// whole process and no disk is mounted. "/" is made private because mounts can be shared between
// namespaces and would then spread beyond the new one.
TSmallDisk::TSmallDisk(int KiB) {
    // Once per test process: its own mount namespace, whose mounts reach no other process.
    static const bool Private = unshare(CLONE_NEWNS) == 0 &&
                                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const QByteArray Options = "size=" + QByteArray::number(KiB) + "k";
    FMounted = Private && FDir.isValid() &&
               mount("qbc-test", QFile::encodeName(FDir.path()).constData(), "tmpfs", 0,
                     Options.constData()) == 0;
}

TSmallDisk::~TSmallDisk() {
    // The unmount has to come before the member FDir is destroyed, which removes the folder.
    // MNT_DETACH lets it succeed while a file there is still open.
    if (FMounted) umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
}

QString TSmallDisk::Path(const QString& Relative) const {
    return Relative.isEmpty() ? FDir.path() : FDir.filePath(Relative);
}

QStringList TSmallDisk::Names() const {
    QStringList Names;
    QDirIterator It(FDir.path(),
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (It.hasNext())
        Names << It.next().mid(FDir.path().size() + 1);
    Names.sort();
    return Names;
}

TQbcRun RunQbcWithFileLimit(const QStringList& Arguments, qint64 Bytes) {
    TProcessSetup Setup;
    // Runs in the child before qbc is started. An ignored signal and a resource limit both outlast
    // exec, so they hold for qbc. The limit applies to each file by itself, not to their sum.
    Setup.ChildModifier = [Bytes] {
        // Past the limit a write fails with EFBIG instead of ending the process.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit Limit{rlim_t(Bytes), rlim_t(Bytes)};
        setrlimit(RLIMIT_FSIZE, &Limit);
    };
    return RunProcess(Qbc, Arguments, 60000, Setup);
}

QByteArray MinimalWindowBin() {
    static const char Header[] = "\xFF\x0A\x00"
                                 "TFRMMAIN\x00\x30\x10\x00\x00\x00\x00"
                                 "TPF0";
    // The literal is split before "FrmMain" because F is a hex digit and would be taken into the
    // escape "\x07".
    static const char Root[] = "\x08"
                               "TFrmMain\x07"
                               "FrmMain\x00\x00";
    // Taking 1 from sizeof leaves out the closing zero of the literal and keeps the zeros within
    // it.
    QByteArray Form(Header, sizeof Header - 1);
    Form += QByteArray(Root, sizeof Root - 1);
    return Form;
}

// The files depend on each other: index.htm links to the anchor "part" in sub/next.htm and shows
// pic.gif, book.cfg names the sound, and both outline sources name the two pages. Renaming one
// means changing the others.
void WriteSmallBook(TSourceFolder& Folder) {
    Folder.Write("book.cfg", "TITLE=Small\nCONTENTS=index.htm\nPAGEWAV=snd/tick.wav\n");
    Folder.Write("window.bin", MinimalWindowBin());
    Folder.Write("index.htm", "<html><head><title>Start</title></head><body>\n"
                              "<a href=\"sub/next.htm#part\">next</a> <img src=\"pic.gif\">\n"
                              "</body></html>\n");
    Folder.Write("sub/next.htm", "<html><head><title>Next</title></head><body>\n"
                                 "<a name=\"part\"></a><a href=\"../index.htm\">back</a>\n"
                                 "</body></html>\n");
    Folder.Write("pic.gif", "GIF89a-not-really");
    Folder.Write("snd/tick.wav", "RIFF....WAVE");
    Folder.Write("contents.txt", "Start | index.htm\n    Next | sub/next.htm\n");
    Folder.Write("keywords.txt", "next | sub/next.htm\nstart | index.htm | sub/next.htm\n");
}
