// Window templates in their two forms: the UTF-8 text form an author writes and the binary
// component stream ("TPF0", optionally behind a resource header) that the reader loads.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Where and why a conversion failed. Line and Column are 1-based and point into the text form;
// for a binary input Line is 0 and Column is the byte offset of the fault.
struct TTextFormError {
    QString File;
    int Line = 0;
    int Column = 0;
    QString Message;
};

// "FILE:LINE:COLUMN: MESSAGE" (for a binary input "FILE: offset N: MESSAGE"), as tools print it.
QString FormatTextFormError(const TTextFormError& Error);

// Text form to the bare component stream, beginning with "TPF0". Texts are encoded into the code
// page of the Windows character-set number Charset. File only names the input in Error.
std::optional<QByteArray> TextFormToBinary(const QByteArray& Utf8Text, int Charset,
                                           TTextFormError* Error, const QString& File = {});

// The same stream behind the resource header that a "|MAINFORM" entry carries: 0xFF, type 10,
// the upper-cased root class name ended by a zero byte, memory flags, data size.
std::optional<QByteArray> TextFormToResource(const QByteArray& Utf8Text, int Charset,
                                             TTextFormError* Error, const QString& File = {});

// A binary stream, with or without the resource header, back to the text form (UTF-8).
std::optional<QByteArray> ResourceToTextForm(const QByteArray& Bytes, int Charset,
                                             TTextFormError* Error, const QString& File = {});
