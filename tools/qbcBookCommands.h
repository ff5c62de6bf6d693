// The commands that read a finished book: list, cat, extract, verify, and append (which puts a
// copy of a book behind an executable).
#pragma once

#include "tools/qbcCommon.h"

#include "book/QBFile.h"

#include <QIODevice>

// Opens a book through the container, with a message that says why a file is no book.
void OpenBook(TQBFile& Book, const QString& FileName);
// Opened, with names folding by the book's code page, as the reader has it once the settings
// are read.
void OpenBookAsTheReader(TQBFile& Book, const QString& FileName);

void ListBook(const QString& Book, const TQbcOutput& Output);
void CatEntry(const QString& Book, const QString& Name, QIODevice& Out);
// Entries whose names would leave Dir are refused (named in an error after the others are
// written).
void ExtractBook(const QString& Book, const QString& Dir, const TQbcOutput& Output);
// Writes one line per finding; the number of problems.
int VerifyBook(const QString& Book, const TQbcOutput& Output);
// Refuses a book whose container is damaged or whose version the reader refuses, before
// writing anything.
void AppendBook(const QString& Book, const QString& Executable, const QString& OutputFile,
                const TQbcOutput& Output);
