// The window template reader: checks the resource header and the signature, then hands the
// component stream to the component reader.
#include "book/QBTemplate.h"

#include "components/CodePage.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr uint8_t ResourceMarker = 0xFF;
constexpr uint16_t ResourceType = 10;
constexpr int16_t ResourceMemoryFlags = 0x1030; // moveable, pure, discardable: as designers write
// What the reader looks at: marker, type and the longest name.
constexpr int HeaderWindow = 3 + MaxTemplateResourceName;

[[noreturn]] void Fail(const QString& Reason, int64_t Offset) {
    throw EReadError(Reason, QString(), QString(), QString(), Offset);
}

} // namespace

TTemplateHeader ReadTemplateHeader(const QByteArray& Resource) {
    const auto Refused = [](const char* Reason, int64_t Offset) {
        TTemplateHeader Header;
        Header.Reason = QString::fromLatin1(Reason);
        Header.Offset = Offset;
        return Header;
    };
    TByteReader Head(Resource.constData(), std::min<int64_t>(Resource.size(), HeaderWindow));
    uint8_t Marker = 0;
    uint16_t Type = 0;
    if (!Head.ReadUInt8(Marker) || !Head.ReadUInt16(Type))
        return Refused("The resource header is missing", 0);
    if (Marker != ResourceMarker) return Refused("The resource marker is wrong", 0);
    if (Type != ResourceType) return Refused("The resource type is not 10", 1);
    // A name that fills the 76 bytes has its zero byte just after them; it is not looked at.
    const auto* Zero = static_cast<const char*>(std::memchr(Head.Here(), 0, size_t(Head.Left())));
    const int64_t NameLength = Zero ? Zero - Head.Here() : Head.Left();
    // Name, its zero byte, the memory flags and the data size come before the signature.
    TByteReader In(Resource, NameLength + 10);
    const char* Signature = nullptr;
    if (!In.ReadView(4, Signature)) return Refused("The stream ends early", Resource.size());
    if (std::memcmp(Signature, TemplateSignature, 4) != 0)
        return Refused("The stream signature is not TPF0", NameLength + 10);
    TTemplateHeader Header;
    Header.ComponentsAt = In.Position();
    return Header;
}

QByteArray TemplateResource(const QByteArray& Name, const QByteArray& Stream) {
    QByteArray Out;
    Out.append(char(ResourceMarker));
    AppendLittleInt16(Out, int16_t(ResourceType));
    Out.append(Name);
    Out.append('\0');
    AppendLittleInt16(Out, ResourceMemoryFlags);
    AppendLittleInt32(Out, int32_t(Stream.size()));
    return Out + Stream;
}

void ReadTemplate(TMemoryStream& Bytes, TComponent& MainWindow, int Charset) {
    const QByteArray& Data = Bytes.Bytes();
    const TTemplateHeader Header = ReadTemplateHeader(Data);
    if (!Header.Ok()) Fail(Header.Reason, Header.Offset);
    // One decoder for the whole stream: opening a code page per text is slow.
    auto Decoder = std::make_shared<TBookTextDecoder>(Charset);
    TReader Reader(Data, Header.ComponentsAt,
                   [Decoder](const QByteArray& Text) { return Decoder->Decode(Text); });
    Reader.ReadRootComponent(MainWindow);
    Bytes.SetPosition(Bytes.Size());
}
