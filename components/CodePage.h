// Book texts are 8-bit in the code page that the setting CHARSET names; these turn them into
// Unicode for display and back (for qbc, which compiles UTF-8 sources into a book).
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// The code page name (as QStringDecoder/ICU knows it) of a Windows character-set number; only
// the low 8 bits count. Unknown numbers give the default code page, windows-1252.
QByteArray CodePageOfCharset(int Charset);
QString DecodeBookText(const QByteArray& Bytes, int Charset);
// DecodeBookText for many texts of one code page: the converter is looked up once.
class TBookTextDecoder {
public:
    explicit TBookTextDecoder(int Charset);
    ~TBookTextDecoder();
    TBookTextDecoder(const TBookTextDecoder&) = delete;
    TBookTextDecoder& operator=(const TBookTextDecoder&) = delete;
    QString Decode(const QByteArray& Bytes);

private:
    std::unique_ptr<class QStringDecoder> FDecoder;
    bool FAsciiAsIs = false;
};
// Empty optional when a character cannot be written in the code page.
std::optional<QByteArray> EncodeBookText(const QString& Text, int Charset);
