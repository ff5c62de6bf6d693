// The one collation of entry names and settings keys, shared by the book writer and the reader.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// Less than zero, zero or greater than zero; zero only for names that differ in letter case alone.
int CompareNames(const QByteArray& A, const QByteArray& B);
int CompareNames(const char* A, size_t ALength, const char* B, size_t BLength);
// Equal when compared byte by byte with letters folded (Windows-1252 case mapping).
bool SameTextIgnoreCase(const QByteArray& A, const QByteArray& B);
bool SameTextIgnoreCase(const char* A, size_t ALength, const char* B, size_t BLength);
// The byte with its letter case folded (to lower case), as both functions above fold it.
uint8_t FoldNameByte(uint8_t Byte);
// A hash that agrees with SameTextIgnoreCase: equal texts give equal hashes.
uint64_t HashFoldedName(const char* Name, size_t Length);
