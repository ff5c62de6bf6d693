// The readable sources of the contents (contents.txt) and of the keyword index (keywords.txt),
// compiled into the book's "|TOC" records and "|KEYWORDS" lines, and read back for checking.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// Maps a topic as the author wrote it (a page file name, a topic name or another file of the
// book) to its entry name; empty with Problem set when it names nothing in the book.
using TTopicResolver =
    std::function<std::optional<QString>(const QString& Written, QString& Problem)>;

// Lines "caption | topic | image"; indentation gives the level; blank lines and lines that begin
// with "#" are left out. The topic may be empty (an entry that groups its children) or an outside
// address; the image number (0 to 42, default 0) is optional. Errors name the file and line.
QByteArray CompileContents(const QString& Text, const QString& FileName, int Charset,
                           const TTopicResolver& Resolve);

// Lines "keyword | topic | topic ..."; an indented line is a sub-keyword of the keyword above it.
// Keywords are sorted (the reader's incremental search expects that) and a main keyword always
// gets a line of its own, so that a longer keyword is never taken for its sub-keyword.
QByteArray CompileKeywords(const QString& Text, const QString& FileName, int Charset,
                           const TTopicResolver& Resolve);

struct TContentsRecord {
    int32_t Level = 0;
    int32_t Image = 0;
    QByteArray Caption;
    QByteArray Topic;
};

// Reads "|TOC" records; a record that runs past the end, a negative count or bytes left over
// set Problem (the records read so far are returned).
QList<TContentsRecord> ReadContents(const QByteArray& Bytes, QString* Problem);

struct TKeywordLine {
    int Line = 0; // 1-based
    QByteArray Keyword;
    QList<QByteArray> Topics; // the TAB-terminated names
    QByteArray Untaken;       // text after the last TAB, which the reader ignores
    bool HasTab = false;
};

// "|KEYWORDS" split as the reader splits it: lines at CR LF, CR or LF, a NUL ends the text.
QList<TKeywordLine> ReadKeywords(const QByteArray& Bytes);
