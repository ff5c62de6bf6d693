// The reader's own shared modules (sound output, printing), loaded on first use so that a start
// that needs neither maps none of their libraries. A module is looked for only where the
// executable itself lies (its installed place, or the build tree the executable was built in)
// and in the folder the build was configured to install them to, for a copy of the reader that
// carries a book; never the current folder or a path from the environment, which a second user
// could set.
#pragma once

#include <QString>
#include <QStringList>

// The folder that holds the modules of an executable installed in ExecutableFolder.
QString InstalledModuleFolder(const QString& ExecutableFolder);

// Where the build tree puts the modules it builds.
QString BuildTreeModuleFolder();

// Where this process looks for modules, in order: the installed place beside the executable,
// the build tree's module folder when the executable lies in that tree, and the configured
// install folder.
QStringList ModuleFolders();

// Loads the module FileName from the first of ModuleFolders() that holds it and calls its entry
// function Entry, which returns the module's interface. Null, with Why set to one line, when
// there is no such module, it is not the user's or root's own or others may change it, or it
// cannot be loaded. A module once loaded stays.
void* LoadModule(const QString& FileName, const char* Entry, QString& Why);
// The same from the folders given, in order; safe on any thread.
void* LoadModule(const QStringList& Folders, const QString& FileName, const char* Entry,
                 QString& Why);

// Begins loading the sound module on a thread of its own, for a start that will play a sound
// before its first page: mapping Qt Multimedia and the sound libraries then goes on beside the
// window's making. The first SoundModule() takes what it loaded, waiting if need be; a failure
// is said there, once, as without the early start.
void PreloadSoundModule();
// Waits until an early load begun by PreloadSoundModule has ended, so that the libraries it maps
// do not start while Qt itself is being torn down.
void WaitForEarlyModules();
