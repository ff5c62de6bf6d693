// The one collation of entry names and settings keys, shared by the book writer and the reader
// (bytes at or above 0x80 fold as the book's code page folds them); and the one order of the
// keyword index, in which qbc writes it and the reader's incremental search places a typed text.
#pragma once

#include <QByteArray>
#include <QStringView>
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

// The keyword order. It is fixed, the same on every machine and in every locale: a book is sorted
// once where it is made and searched wherever it is read, and a search that compares otherwise
// than the sort was made lands on the wrong keyword. Texts compare in Unicode, each character
// taken in its canonical decomposition:
//  1. Character by character: spaces and controls first, then punctuation and symbols, then
//     digits, then letters and every other character; within each of these by code point, with
//     letter case folded and accents (nonspacing marks) left out. A text that another begins
//     with comes before it, so "os" < "os.path" < "os.path.join" < "osa" and "-X" < "X".
//  2. Texts the same so far: by their accents, from the first letter on, a letter without one
//     before the same letter with one ("cote" < "coté" < "côte" < "côté").
//  3. Texts that differ in letter case alone are equal.
// Less than zero, zero or greater than zero.
int CompareKeywords(QStringView A, QStringView B);
// A key of bytes that compare (unsigned, as memcmp) as the texts do, for sorting and searching
// many keywords: made once per text instead of at every comparison.
QByteArray KeywordSortKey(QStringView Keyword);
