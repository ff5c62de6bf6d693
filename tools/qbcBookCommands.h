// The commands that read a finished book: list, cat, extract, verify, and append (which puts a
// copy of a book behind an executable).
#pragma once

#include "tools/qbcCommon.h"

#include <QIODevice>
#include <QList>
#include <QStringList>
#include <cstdint>

// One raw deflate stream inflated from a position of a file held in memory.
struct TInflated {
    QByteArray Data;
    int64_t End = 0; // the offset just after the stream's final block
    QString Problem; // empty when the stream inflated completely
};
TInflated InflateRaw(const QByteArray& File, int64_t Position);

struct TBookRecord {
    QByteArray Name;
    QByteArray Title;
    int32_t Position = 0;
};

// A book file read strictly: the trailer, the directory and its records. A file that is no book
// at all raises EQbcError; anything else that is wrong is listed in Problems.
struct TBookImage {
    QString FileName;
    QByteArray Bytes;
    int32_t DirectoryPosition = 0;
    int32_t Version = 0;
    QByteArray Header;
    QList<TBookRecord> Records;
    QStringList Problems;
};
TBookImage ReadBookImage(const QString& FileName);

void ListBook(const QString& Book, const TQbcOutput& Output);
void CatEntry(const QString& Book, const QString& Name, QIODevice& Out);
// Entries whose names would leave Dir are refused (named in an error after the others are
// written).
void ExtractBook(const QString& Book, const QString& Dir, const TQbcOutput& Output);
// Writes one line per problem; the number of problems.
int VerifyBook(const QString& Book, const TQbcOutput& Output);
void AppendBook(const QString& Book, const QString& Executable, const QString& OutputFile,
                const TQbcOutput& Output);
