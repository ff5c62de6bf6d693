// The one collation of entry names and settings keys, shared by the book writer and the reader.
// Bytes at or above 0x80 fold as the book's code page folds them.
#pragma once

#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>

// The weights and the case folding of the bytes in one code page.
struct TNameCollation {
    std::array<uint16_t, 256> Weights{}; // primary weight; 0 carries no weight in the first pass
    std::array<uint8_t, 256> Folds{};    // the byte with its letter case folded (to lower case)
};

// The collation of a Windows character-set number (its low 8 bits; the default is
// Windows-1252). Made once per code page and kept.
const TNameCollation& NameCollation(int Charset = 0);

// Less than zero, zero or greater than zero; zero only for names that differ in letter case alone.
int CompareNames(const QByteArray& A, const QByteArray& B,
                 const TNameCollation& Collation = NameCollation());
int CompareNames(const char* A, size_t ALength, const char* B, size_t BLength,
                 const TNameCollation& Collation = NameCollation());
// Equal when compared byte by byte with letters folded.
bool SameTextIgnoreCase(const QByteArray& A, const QByteArray& B,
                        const TNameCollation& Collation = NameCollation());
bool SameTextIgnoreCase(const char* A, size_t ALength, const char* B, size_t BLength,
                        const TNameCollation& Collation = NameCollation());
// The byte with its letter case folded, as the functions above fold it.
uint8_t FoldNameByte(uint8_t Byte, const TNameCollation& Collation = NameCollation());
// A hash that agrees with SameTextIgnoreCase: equal texts give equal hashes.
uint64_t HashFoldedName(const char* Name, size_t Length,
                        const TNameCollation& Collation = NameCollation());
