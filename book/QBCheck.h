// The strict check of a book: the container, the settings, the window template's framing, the
// contents and the keywords judged by the reader's own rules, with the findings as values.
#pragma once

#include "book/QBFile.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct TCheckFinding {
    enum TKind : uint8_t {
        Problem, // the reader refuses the book or shows something other than the author meant
        Warning, // a reference that leads nowhere, kept as written: the reader opens the book
        Note,    // worth knowing; the book is fine as it is
    };
    TKind Kind = Problem;
    QString Text;
    // The same finding in many places is told once: as it reads after its count ("links to the
    // missing..."), and each place as that line names it ("guide/start:12"). Without Counted
    // only the same Text is the same finding.
    QString Counted = {};
    QString Place = {};
};

struct TBookCheck {
    QList<TCheckFinding> Findings;
    int32_t Entries = 0; // records in the directory
    qsizetype Problems() const;
    // The first problem's text; empty when there is none.
    QString FirstProblem() const;
};

// What only the reader's widgets and the page scanner can judge.
struct TBookCheckHooks {
    // Reads a window template into the reader's main window; the reader's message when it fails.
    std::function<std::optional<QString>(const QByteArray& Resource, int Charset)> ReadTemplate;
    // Judges an entry the reader may show as a page (every entry that is not reserved, and
    // "|ABOUT"). It may ask Book for names, never for entries: Bytes is Book's buffer.
    std::function<QList<TCheckFinding>(const TQBFile& Book, const QByteArray& Name,
                                       const QByteArray& Bytes, int Charset)>
        CheckPage;
};

// Opens FileName for reading; nothing when it opened, else why it is no book or why its
// directory cannot be read.
std::optional<QString> OpenForChecking(TQBFile& Book, const QString& FileName);

// The container of an open book: the version, the directory and every entry's stream. A book
// with a problem here must not be copied: the reader would refuse the copy or lose entries.
TBookCheck CheckContainer(TQBFile& Book);
// The container and everything the reader reads from it.
TBookCheck CheckBook(TQBFile& Book, const TBookCheckHooks& Hooks);

// Why a stream did not read to its final block; empty when it did.
QString DescribeStreamEnd(const TQBStreamEnd& End);
