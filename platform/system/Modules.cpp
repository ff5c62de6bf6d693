// Finding, checking and loading the reader's modules.
#include "platform/system/Modules.h"

#include "platform/system/Effects.h"
#include "platform/system/PrintModule.h"
#include "platform/system/SoundModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Whom a module's file and folder must belong to: code loaded into the reader runs as its user,
// so nobody else may have put it there or be able to change it. Of the folders further up, none
// may be another user's or open to everybody or to a group not the user's own (but for a sticky
// one such as /tmp, where nobody can move another's entries), or the module's folder could be
// swapped as a whole.
QString Untrusted(const QString& Path, bool Near) {
    struct stat S {};
    if (::stat(QFile::encodeName(Path).constData(), &S) != 0) return Path + " cannot be read";
    if (S.st_uid != ::geteuid() && S.st_uid != 0) return Path + " belongs to another user";
    const bool Sticky = S_ISDIR(S.st_mode) && (S.st_mode & S_ISVTX);
    const bool Writable =
        (S.st_mode & S_IWOTH) || ((S.st_mode & S_IWGRP) && S.st_gid != ::getegid());
    const bool Open = Near ? Writable : Writable && !Sticky;
    if (Open) return Path + " may be changed by other users";
    return {};
}

QString UntrustedPlace(const QString& File) {
    QString Bad = Untrusted(File, true);
    QString Folder = QFileInfo(File).absolutePath();
    if (Bad.isEmpty()) Bad = Untrusted(Folder, true);
    while (Bad.isEmpty() && Folder != QLatin1String("/")) {
        Folder = QFileInfo(Folder).absolutePath();
        Bad = Untrusted(Folder, false);
    }
    return Bad;
}

// A module being loaded on a thread of its own, and why it could not be, once it is done.
struct TEarlyLoad {
    void* Module = nullptr;
    QString Why;
};

// The sound module's early load, if one was begun; its end is waited for at exit at the latest.
std::future<TEarlyLoad>& EarlySoundLoad() {
    static std::future<TEarlyLoad> Load;
    return Load;
}

// A module's interface, loaded once (or taken from its early load); a failure is said once, as
// What cannot be had.
template <class T>
T* Loaded(const char* FileName, const char* Entry, const char* What,
          std::future<TEarlyLoad>* Early = nullptr) {
    static bool Tried = false;
    static T* Module = nullptr;
    if (!Tried) {
        Tried = true;
        QString Why;
        if (Early && Early->valid()) {
            TEarlyLoad Load = Early->get();
            Module = static_cast<T*>(Load.Module);
            Why = Load.Why;
        } else {
            Module = static_cast<T*>(LoadModule(QString::fromLatin1(FileName), Entry, Why));
        }
        if (!Module) Effects().Tell(QString::fromLatin1(What) + ": " + Why);
    }
    return Module;
}

bool Inside(const QString& Path, const QString& Folder) {
    return !Folder.isEmpty() && (Path == Folder || Path.startsWith(Folder + '/'));
}

} // namespace

QString InstalledModuleFolder(const QString& ExecutableFolder) {
    return QDir::cleanPath(ExecutableFolder + QStringLiteral("/" QBV_MODULES_FROM_BINDIR));
}

QString BuildTreeModuleFolder() {
    return QStringLiteral(QBV_BUILD_MODULES);
}

QStringList ModuleFolders() {
    const QString Folder = QCoreApplication::applicationDirPath();
    QStringList Folders{InstalledModuleFolder(Folder)};
    const QString Tree = QFileInfo(QStringLiteral(QBV_BUILD_TREE)).canonicalFilePath();
    const QString Own = QFileInfo(Folder).canonicalFilePath();
    const QString Built = BuildTreeModuleFolder();
    if (Inside(Own, Tree) && !Folders.contains(Built)) Folders << Built;
    // A self-running book is the reader's executable with the book behind it, copied wherever
    // its reader likes: it finds the modules of the reader installed on the machine.
    const QString Configured = QStringLiteral(QBV_INSTALLED_MODULES);
    if (!Folders.contains(Configured)) Folders << Configured;
    return Folders;
}

void* LoadModule(const QString& FileName, const char* Entry, QString& Why) {
    return LoadModule(ModuleFolders(), FileName, Entry, Why);
}

void* LoadModule(const QStringList& Folders, const QString& FileName, const char* Entry,
                 QString& Why) {
    for (const QString& Folder : Folders) {
        const QFileInfo File(Folder + '/' + FileName);
        if (!File.exists()) continue;
        // The file that will be mapped, and the folder it lies in, whatever links lead there.
        const QString Real = File.canonicalFilePath();
        if (const QString Bad = UntrustedPlace(Real); !Bad.isEmpty()) {
            Why = FileName + " is not loaded: " + Bad;
            return nullptr;
        }
        void* Handle = ::dlopen(QFile::encodeName(Real).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle) {
            Why = FileName + " cannot be loaded: " + QString::fromLocal8Bit(::dlerror());
            return nullptr;
        }
        using TEntry = void* (*)();
        auto* Function = reinterpret_cast<TEntry>(::dlsym(Handle, Entry));
        void* Module = Function ? Function() : nullptr;
        if (!Module) {
            ::dlclose(Handle);
            Why = Real + " is no module of this reader";
            return nullptr;
        }
        return Module;
    }
    Why = "no " + FileName + " in " + Folders.join(", ");
    return nullptr;
}

TSoundModule* SoundModule() {
    return Loaded<TSoundModule>(SoundModuleFile, SoundModuleEntry, "no sound is played",
                                &EarlySoundLoad());
}

void WaitForEarlyModules() {
    if (EarlySoundLoad().valid()) EarlySoundLoad().wait();
}

void PreloadSoundModule() {
    static bool Begun = false;
    if (std::exchange(Begun, true)) return;
    std::future<TEarlyLoad>& Load = EarlySoundLoad();
    // The folders are asked for here: they come from the application object.
    Load = std::async(std::launch::async, [Folders = ModuleFolders()] {
        TEarlyLoad Done;
        Done.Module =
            LoadModule(Folders, QString::fromLatin1(SoundModuleFile), SoundModuleEntry, Done.Why);
        return Done;
    });
}

TPrintModule* PrintModule() {
    return Loaded<TPrintModule>(PrintModuleFile, PrintModuleEntry, "nothing can be printed");
}
