// Fixtures of the qbc tests: source folders written in the test, and the qbc program run as a
// separate process.
#pragma once

#include "tests/support/Process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TSourceFolder {
public:
    TSourceFolder();
    // Writes a file below the folder (creating folders on the way); Text is taken as bytes.
    void Write(const QString& Path, const QByteArray& Text);
    QString Path(const QString& Relative = QString()) const;
    QStringList Files() const; // every file below the folder, relative, sorted

private:
    QTemporaryDir FDir;
};

// A file system of a few kilobytes of its own, so that a write fails as on a full disk. It is
// mounted in a mount namespace of the test's own (nothing outside sees it, and it goes with the
// test process), which needs the right to mount: CI runs as root; elsewhere Mounted() is false.
class TSmallDisk {
public:
    explicit TSmallDisk(int KiB);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    bool Mounted() const { return FMounted; }
    QString Path(const QString& Relative = QString()) const;
    // Every name below it, folders as well, relative and sorted.
    QStringList Names() const;

private:
    QTemporaryDir FDir;
    bool FMounted = false;
};

using TQbcRun = TProcessRun;
TQbcRun RunQbc(const QStringList& Arguments);
TQbcRun RunQbc(const QStringList& Arguments, const TProcessSetup& Setup);
// The qbc program's path, for a test that starts it itself.
QString QbcProgram();
// As RunQbc, with files limited to Bytes, so that a write fails as on a full disk.
TQbcRun RunQbcWithFileLimit(const QStringList& Arguments, qint64 Bytes);

// A minimal window template resource: enough for the header checks of verify.
QByteArray MinimalWindowBin();
// A small complete source folder whose book passes verify.
void WriteSmallBook(TSourceFolder& Folder);
