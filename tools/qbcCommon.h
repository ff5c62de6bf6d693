// What every qbc command shares: its one error type, whole-file reading, replacing an output
// only when it is complete, and the link tests the reader applies to names in a book.
#pragma once

#include "shell/QBViewRules.h"

#include <QByteArray>
#include <QString>
#include <QTextStream>
#include <functional>
#include <stdexcept>

// Every failure of a command: a message that already names the file (and line) and the problem.
class EQbcError : public std::runtime_error {
public:
    explicit EQbcError(const QString& Message) : std::runtime_error(Message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// Where commands write their notes; tests point it at a buffer.
struct TQbcOutput {
    QTextStream* Out = nullptr;      // results (list, verify problems)
    QTextStream* Warnings = nullptr; // "warning:" and "note:" lines of build
    void Warn(const QString& Text) const;
    void Note(const QString& Text) const;
};

// Raises EQbcError unless FileName is a regular file; the message says what it is instead.
void RequireFile(const QString& FileName);
QByteArray ReadWholeFile(const QString& FileName);

// Writes Target by letting Write fill a temporary file beside it, then renames it over Target,
// so a failure never leaves a half-written output. Write receives the temporary file's name.
// A read-only Target is refused.
void ReplaceFileWith(const QString& Target, const std::function<void(const QString&)>& Write,
                     bool Executable = false);

// A link the reader hands to the shell, on an entry name's bytes (IsExternalAddress of the
// book's rules).
bool IsExternalLink(const QByteArray& Link);
// "scheme:" at the start (two or more letters, so a drive letter is no scheme).
bool HasUrlScheme(const QString& Link);
// The name has an extension when its last ".", "\" or ":" is a "."; topic names have none.
bool HasExtension(const QString& Name);
// Pages are what the reader serves as documents: names without extension, .htm and .html.
bool IsPageName(const QByteArray& Name);

// A name or text in double quotes, for messages.
QString Quoted(const QString& Text);

// The first byte offset at which Bytes stops being valid UTF-8, or -1.
qsizetype FirstInvalidUtf8(const QByteArray& Bytes);
// 1-based line of an offset in a text.
int LineOfOffset(const QByteArray& Bytes, qsizetype Offset);
int LineOfOffset(const QString& Text, qsizetype Offset);

// A UTF-8 source text as Unicode; a byte-order mark is dropped. Invalid UTF-8 raises an error
// naming the file and line.
QString DecodeSourceText(const QByteArray& Bytes, const QString& FileName);
// Text encoded into the book's code page; a character the code page lacks raises an error that
// names the file and the line (counted from FirstLine).
QByteArray EncodeSourceText(const QString& Text, int Charset, const QString& FileName,
                            int FirstLine = 1);
