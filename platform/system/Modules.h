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
