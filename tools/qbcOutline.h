// The readable sources of the contents (contents.txt) and of the keyword index (keywords.txt),
// compiled into the book's "|TOC" records and "|KEYWORDS" lines.
#pragma once

#include "tools/qbcCommon.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Maps a topic as the author wrote it (a page file name, a topic name or another file of the
// book) to its entry name; empty with Problem set when it names nothing in the book.
using TTopicResolver =
    std::function<std::optional<QString>(const QString& Written, QString& Problem)>;

// Lines "caption | topic | image"; indentation gives the level; blank lines and lines that begin
// with "#" are left out. The topic may be empty (an entry that groups its children) or an outside
// address; the image number (0 to MaxContentsImage, default 0) is optional. Each faulty line is
// an error in Problems, named by file and line, and is left out.
QByteArray CompileContents(const QString& Text, const QString& FileName, int Charset,
                           const TTopicResolver& Resolve, TProblemLog& Problems);

// Lines "keyword | topic | topic ..."; an indented line is a sub-keyword of the keyword above it.
// Keywords are sorted (the reader's incremental search expects that) and a main keyword always
// gets a line of its own, so that a longer keyword is never taken for its sub-keyword. Faults are
// errors in Problems, as for the contents.
QByteArray CompileKeywords(const QString& Text, const QString& FileName, int Charset,
                           const TTopicResolver& Resolve, TProblemLog& Problems);
