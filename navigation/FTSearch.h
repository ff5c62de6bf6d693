// The full-text search of a book's topic pages: the words of a search text, the scan of one
// page for one word, and the ordered topics that contain any of the words.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TQBFile;
struct TNameCollation;

// Blanks, commas and semicolons part words outside double quotes; a closing quote ends a word;
// "<" and ">" become "&lt;" and "&gt;", as page text writes them. Words are trimmed, empty ones
// dropped; the order is the text's, repeats kept.
QStringList SplitSearchText(const QString& Text);
// Without the leading and trailing blanks and control characters.
QString TrimSearchText(const QString& Text);
// The words of Text as a page that the search finds by them shows them: "<" and ">" again
// where the search looks for their entities, and without the words the code page of Charset
// cannot write, which no page holds.
QStringList SearchWordsAsShown(const QString& Text, int Charset);
// A character with its letter case folded as the search folds the bytes of the code page of
// Charset; a character the code page writes in more than one byte, or not at all, stays as it is.
std::function<QChar(QChar)> SearchFold(int Charset);

// One search word, prepared for scanning pages whose bytes are in the book's code page.
class TFTSearch {
public:
    // Letters compare with their case folded as Collation folds them.
    explicit TFTSearch(const TNameCollation& Collation);

    // Stores the word and flags every byte value that equals one of its characters.
    void SetWord(const QByteArray& Word);
    const QByteArray& Word() const { return FWord; }
    int32_t Length() const { return FLength; }
    bool Flagged(uint8_t Byte) const { return FTable[Byte]; }

    // Whether the word occurs in the page's text outside tags, from its "<body " tag on when it
    // has one. Safe to call from several threads at once.
    bool FindIn(const char* Text, int64_t Size) const;

private:
    bool MatchesAt(const uint8_t* P) const;
    bool FindLetter(const uint8_t* P, const uint8_t* End) const;
    bool FindWord(const uint8_t* Start, const uint8_t* End) const;

    const std::array<uint8_t, 256>* FFolds;
    QByteArray FWord;
    QByteArray FFolded;
    int32_t FLength = 0;
    std::array<bool, 256> FTable{};
    // What the scan of a one-letter word stops at outside a tag: 1 for "<", 2 for the letter.
    std::array<uint8_t, 256> FStops{};
    // How far a longer word may move on past the byte under its last character.
    std::array<int32_t, 256> FShifts{};
};

// One topic found: its title as the result list shows it, its entry name and directory index.
struct TSearchHit {
    QString Title;
    QByteArray Name;
    int32_t Index = 0;
    bool operator==(const TSearchHit&) const = default;
};

// The topics of Book whose page contains any word of Text, ordered by title as a sorted list
// box orders them (letter case ignored, in the user's locale; equal titles in directory order).
// Reserved entries, entries without a title and names with an extension are never found.
// Workers: 1 scans on the calling thread, 0 on every core, n on n threads; the result is the
// same. Afterwards the container's buffer holds the last page that the search looked at.
std::vector<TSearchHit> SearchTopics(TQBFile& Book, const QString& Text, int Charset,
                                     int Workers = 1);
// The result list's line of each hit: its title, and where the list has that title more than
// once (letter case ignored, as the list orders them), its entry name beside it, so that
// "Index (genindex-A)" and "Index (genindex-B)" can be told apart. Hits in the list's order.
QStringList SearchResultTexts(const std::vector<TSearchHit>& Hits, int Charset);
