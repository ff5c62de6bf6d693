// Finding, checking and loading the reader's modules.
#include "platform/system/Modules.h"

#include "platform/system/Effects.h"
#include "platform/system/PrintModule.h"
#include "platform/system/SoundModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whom a module's file or folder must belong to: code loaded into the reader runs as its user,
// so nobody else may have put it there or be able to change it.
QString Untrusted(const QString& Path) {
    struct stat S {};
    if (::stat(QFile::encodeName(Path).constData(), &S) != 0) return Path + " cannot be read";
    if (S.st_uid != ::geteuid() && S.st_uid != 0) return Path + " belongs to another user";
    if ((S.st_mode & S_IWOTH) || ((S.st_mode & S_IWGRP) && S.st_gid != ::getegid()))
        return Path + " may be changed by other users";
    return {};
}

// A module's interface, loaded once; a failure is said once, as What cannot be had.
template <class T> T* Loaded(const char* FileName, const char* Entry, const char* What) {
    static bool Tried = false;
    static T* Module = nullptr;
    if (!Tried) {
        Tried = true;
        QString Why;
        Module = static_cast<T*>(LoadModule(QString::fromLatin1(FileName), Entry, Why));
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
    return Folders;
}

void* LoadModule(const QString& FileName, const char* Entry, QString& Why) {
    const QStringList Folders = ModuleFolders();
    for (const QString& Folder : Folders) {
        const QFileInfo File(Folder + '/' + FileName);
        if (!File.exists()) continue;
        // The file that will be mapped, and the folder it lies in, whatever links lead there.
        const QString Real = File.canonicalFilePath();
        for (const QString& Path : {Real, QFileInfo(Real).absolutePath()})
            if (const QString Bad = Untrusted(Path); !Bad.isEmpty()) {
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
    return Loaded<TSoundModule>(SoundModuleFile, SoundModuleEntry, "no sound is played");
}

TPrintModule* PrintModule() {
    return Loaded<TPrintModule>(PrintModuleFile, PrintModuleEntry, "nothing can be printed");
}
