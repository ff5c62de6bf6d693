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

using TQbcRun = TProcessRun;
TQbcRun RunQbc(const QStringList& Arguments);
// As RunQbc, with files limited to Bytes, so that a write fails as on a full disk.
TQbcRun RunQbcWithFileLimit(const QStringList& Arguments, qint64 Bytes);

// A minimal window template resource: enough for the header checks of verify.
QByteArray MinimalWindowBin();
// A small complete source folder whose book passes verify.
void WriteSmallBook(TSourceFolder& Folder);
