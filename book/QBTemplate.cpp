// The window template reader: checks the resource header and the signature, then hands the
// component stream to the component reader.
#include "book/QBTemplate.h"

#include "components/CodePage.h"

#include <QStringDecoder>
#include <memory>

namespace {

constexpr int HeaderWindow = 79; // the most the header may take: marker, type, 76 + 1 name bytes

// Whether the decoder reads every printable ASCII byte as itself (a few code pages put other
// signs there); asked once per stream.
bool KeepsPrintableAscii(QStringDecoder& Decoder) {
    QByteArray All;
    for (char C = 0x20; C < 0x7F; ++C)
        All += C;
    Decoder.resetState();
    const QString Decoded = Decoder.decode(All);
    Decoder.resetState();
    return Decoded == QLatin1StringView(All);
}

bool IsPrintableAscii(const QByteArray& Text) {
    for (char C : Text)
        if (C < 0x20 || C > 0x7E) return false;
    return true;
}

[[noreturn]] void Fail(const QString& Reason, int64_t Offset) {
    throw EReadError(Reason, QString(), QString(), QString(), Offset);
}

} // namespace

void ReadTemplate(TMemoryStream& Bytes, TComponent& MainWindow, int Charset) {
    const QByteArray& Data = Bytes.Bytes();
    const QByteArray Head = Data.left(HeaderWindow);
    if (Head.size() < 3) Fail(QStringLiteral("The resource header is missing"), 0);
    if (uint8_t(Head[0]) != 0xFF) Fail(QStringLiteral("The resource marker is wrong"), 0);
    if (uint8_t(Head[1]) != 10 || uint8_t(Head[2]) != 0)
        Fail(QStringLiteral("The resource type is not 10"), 1);
    // A name that fills the 76 bytes has its zero byte just after them; it is not looked at.
    const qsizetype Zero = Head.indexOf('\0', 3);
    const int64_t NameLength = Zero < 0 ? Head.size() - 3 : Zero - 3;
    // Name, its zero byte, the memory flags and the data size come before the signature.
    const int64_t Signature = NameLength + 10;
    if (Signature + 4 > Data.size()) Fail(QStringLiteral("The stream ends early"), Data.size());
    if (Data.mid(qsizetype(Signature), 4) != "TPF0")
        Fail(QStringLiteral("The stream signature is not TPF0"), Signature);
    // One decoder for the whole stream: opening a code page per text is slow.
    auto Decoder = std::make_shared<QStringDecoder>(CodePageOfCharset(Charset).constData());
    // Most texts are plain ASCII: those need no decoder at all.
    const bool AsciiAsIs = Decoder->isValid() && KeepsPrintableAscii(*Decoder);
    TReader Reader(Data, Signature + 4, [Charset, Decoder, AsciiAsIs](const QByteArray& Text) {
        if (AsciiAsIs && IsPrintableAscii(Text)) return QString::fromLatin1(Text);
        if (!Decoder->isValid()) return DecodeBookText(Text, Charset);
        Decoder->resetState();
        return QString(Decoder->decode(Text));
    });
    Reader.ReadRootComponent(MainWindow);
    Bytes.SetPosition(Bytes.Size());
}
