// The keyword entry "|KEYWORDS": its lines as the navigation pane keeps them, the list of main and
// sub-keywords the pane derives from them, and the writer of one line.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The lines of "|KEYWORDS", split as every reserved text entry is. A line is a keyword part, a
// TAB, then topic names each followed by a TAB.
QList<QByteArray> ReadKeywordLines(const QByteArray& Entry);
// The same lines decoded from the book's code page, each on its own with one decoder.
QStringList ReadKeywordLines(const QByteArray& Entry, int Charset);
// Whether the decoded lines give the keyword list any item, as ListKeywordSpans would; it reads
// only up to the first line that gives one.
bool HasKeywordItems(const QByteArray& Entry, int Charset);
// The line up to its first TAB; empty when it has none.
QByteArray KeywordOfLine(const QByteArray& Line);
// The line after its first TAB; empty when it has none.
QByteArray TopicsOfLine(const QByteArray& Line);
// The same for a line decoded from the book's code page, where a TAB is still the byte's.
QString KeywordOfLine(const QString& Line);
QString TopicsOfLine(const QString& Line);

// The names of a topic part: each name that a TAB ends, empty ones included. Text after the last
// TAB is no name; Untaken receives it.
QList<QByteArray> SplitTopics(const QByteArray& Topics, QByteArray* Untaken = nullptr);

// Leading and trailing spaces and control characters removed, as the pane trims.
QByteArray TrimKeyword(const QByteArray& Text);

// What the pane puts before a sub-keyword in its list.
inline constexpr char SubKeywordIndent[] = "   ";

struct TKeywordItem {
    QByteArray Text;    // as listed: a main keyword, or SubKeywordIndent and a sub-keyword
    qsizetype Line = 0; // index of the line it leads to
    bool Sub = false;
};

// Where an item's keyword lies in its line: the main keyword, or the sub-keyword without the
// indent the list puts before it.
struct TKeywordSpan {
    qsizetype Line = 0;
    qsizetype Begin = 0;
    qsizetype Length = 0;
    bool Sub = false;
};

// The pane's list, in line order. A keyword part without a comma is a main keyword; with one,
// the text before the first comma is the main keyword and the rest the sub-keyword. A line whose
// keyword part begins with the current main keyword (compared with case) only adds its
// sub-keyword, even when its own main keyword is longer; any other starts a new main keyword,
// listed even when it is empty. An empty keyword part or sub-keyword adds no item.
QList<TKeywordItem> ListKeywords(const QList<QByteArray>& Lines);
// The same items as spans of the lines, for lines in bytes or decoded: a TAB, a comma, a space
// and the control characters are the same bytes in every code page a book may use, never part of
// another character.
QList<TKeywordSpan> ListKeywordSpans(const QList<QByteArray>& Lines);
QList<TKeywordSpan> ListKeywordSpans(const QStringList& Lines);

// One line, with its line break: Main, or Main and Sub joined by ", ", then the topics.
void AppendKeywordLine(QByteArray& Out, const QByteArray& Main, const QByteArray& Sub,
                       const QList<QByteArray>& Topics);
