// The one collation of entry names and settings keys, shared by the book writer and the reader.
#pragma once

#include <QByteArray>

// Less than zero, zero or greater than zero; zero only for names that differ in letter case alone.
int CompareNames(const QByteArray& A, const QByteArray& B);
// Equal when compared byte by byte with letters folded (Windows-1252 case mapping).
bool SameTextIgnoreCase(const QByteArray& A, const QByteArray& B);
