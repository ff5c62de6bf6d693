// Windows character-set numbers to code page names, and book text conversion through ICU.
#include "components/CodePage.h"

#include <QStringEncoder>
#include <algorithm>

namespace {

constexpr const char* DefaultCodePage = "windows-1252";

} // namespace

QByteArray CodePageOfCharset(int Charset) {
    switch (Charset & 0xFF) {
    case 0:
    case 1:
        return DefaultCodePage;
    case 2: // ICU has no symbol page; its bytes are read as Latin-1.
        return "ISO-8859-1";
    case 77:
        return "macintosh";
    case 128:
        return "windows-932";
    case 129:
        return "windows-949";
    case 130: // not known to every ICU build; decoding then falls back to the default
        return "johab";
    case 134:
        return "windows-936";
    case 136:
        return "windows-950";
    case 161:
        return "windows-1253";
    case 162:
        return "windows-1254";
    case 163:
        return "windows-1258";
    case 177:
        return "windows-1255";
    case 178:
        return "windows-1256";
    case 186:
        return "windows-1257";
    case 204:
        return "windows-1251";
    case 222:
        return "windows-874";
    case 238:
        return "windows-1250";
    case 255:
        return "IBM437";
    default:
        return DefaultCodePage;
    }
}

QString DecodeBookText(const QByteArray& Bytes, int Charset) {
    return TBookTextDecoder(Charset).Decode(Bytes);
}

// Stateless: a text that ends inside a character leaves nothing behind for the next one.
TBookTextDecoder::TBookTextDecoder(int Charset)
    : FDecoder(std::make_unique<QStringDecoder>(CodePageOfCharset(Charset).constData(),
                                                QStringConverter::Flag::Stateless)) {
    if (!FDecoder->isValid())
        *FDecoder = QStringDecoder(DefaultCodePage, QStringConverter::Flag::Stateless);
    // Most book texts are printable ASCII, which nearly every code page reads as itself: those
    // need no converter.
    QByteArray Printable;
    for (char C = 0x20; C < 0x7F; ++C)
        Printable += C;
    FAsciiAsIs =
        FDecoder->isValid() && QString(FDecoder->decode(Printable)) == QLatin1StringView(Printable);
}

TBookTextDecoder::~TBookTextDecoder() = default;

QString TBookTextDecoder::Decode(const QByteArray& Bytes) {
    if (!FDecoder->isValid()) return QString::fromLatin1(Bytes);
    if (FAsciiAsIs &&
        std::all_of(Bytes.cbegin(), Bytes.cend(), [](char C) { return C >= 0x20 && C < 0x7F; }))
        return QString::fromLatin1(Bytes);
    return FDecoder->decode(Bytes);
}

std::optional<QByteArray> EncodeBookText(const QString& Text, int Charset) {
    QStringEncoder Encoder(CodePageOfCharset(Charset).constData());
    if (!Encoder.isValid()) Encoder = QStringEncoder(DefaultCodePage);
    if (!Encoder.isValid()) return std::nullopt;
    QByteArray Bytes = Encoder.encode(Text);
    if (Encoder.hasError()) return std::nullopt;
    // ICU may write a look-alike for a missing character; only an exact round trip counts.
    if (DecodeBookText(Bytes, Charset) != Text) return std::nullopt;
    return Bytes;
}
