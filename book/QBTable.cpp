// NAME=value tables: line splitting, first-match lookup, and the flag, integer and colour forms.
#include "book/QBTable.h"

#include "book/QBFile.h"

#include "book/QBCompare.h"

// Splits settings text into lines and reads typed values out of its NAME=value pairs. One line
// walker serves the copying split, the view split and the early-stopping search, so the three
// agree on where lines end. A table holds only the split lines: each lookup scans them again from
// the top, and the typed forms pass the text found to the free readers. A missing name and an
// empty value both arrive there as empty text, so callers can't tell them apart.
const char* const SoundSettings[6] = {"SPLASHWAV",        "PAGEWAV",           "LOCALLINKCOVERWAV",
                                      "HTTPLINKCOVERWAV", "LOCALLINKCLICKWAV", "HTTPLINKCLICKWAV"};

namespace {

// Visits the lines of Text in order until Visit returns true; whether one did.
template <class F> bool VisitLines(QByteArrayView Text, F&& Visit) {
    using TChar = char;
    // The first NUL bounds the whole scan, so padding after it yields no lines.
    const qsizetype End = [&] {
        const qsizetype Nul = Text.indexOf('\0');
        return Nul < 0 ? Text.size() : Nul;
    }();
    const TChar* P = Text.data();
    qsizetype Start = 0;
    qsizetype I = 0;
    while (I < End) {
        if (P[I] != TChar('\r') && P[I] != TChar('\n')) {
            ++I;
            continue;
        }
        if (Visit(QByteArrayView(P + Start, I - Start))) return true;
        // Steps over the LF of a CR LF pair, which would otherwise count as an extra empty line:
        // "a\r\n\nb" gives "a", "" and "b".
        if (P[I] == TChar('\r') && I + 1 < End && P[I + 1] == TChar('\n')) ++I;
        Start = ++I;
    }
    return Start < End && Visit(QByteArrayView(P + Start, End - Start));
}

template <class TLine> QList<TLine> LinesOf(QByteArrayView Text) {
    QList<TLine> Lines;
    VisitLines(Text, [&](QByteArrayView Line) {
        // A QByteArray copies the line here, while a QByteArrayView only points into Text.
        Lines.append(TLine(Line.data(), Line.size()));
        return false;
    });
    return Lines;
}

} // namespace

QList<QByteArray> SplitTextLines(const QByteArray& Bytes) {
    return LinesOf<QByteArray>(Bytes);
}

QList<QByteArrayView> SplitTextLineViews(QByteArrayView Bytes) {
    return LinesOf<QByteArrayView>(Bytes);
}

bool FindTextLine(QByteArrayView Bytes, const std::function<bool(QByteArrayView)>& Found) {
    return VisitLines(Bytes, Found);
}

void TQBTable::LoadFromBytes(const QByteArray& Bytes) {
    FLines = SplitTextLines(Bytes);
}

QByteArray TQBTable::Value(const QByteArray& Name) const {
    for (const QByteArray& Line : FLines) {
        const qsizetype Equals = Line.indexOf('=');
        // A line without '=' can't match, even if its whole text equals Name.
        if (Equals < 0) continue;
        if (SameTextIgnoreCase(Line.constData(), size_t(Equals), Name.constData(),
                               size_t(Name.size())))
            return Line.mid(Equals + 1);
    }
    return {};
}

QByteArray TQBTable::Lang(const QByteArray& Key) const {
    const QByteArray Text = Value(Key);
    return Text.isEmpty() ? Key : Text;
}

bool TQBTable::IsOn(const QByteArray& Name) const {
    return Value(Name) == "1";
}

bool TQBTable::IsOff(const QByteArray& Name) const {
    return Value(Name) == "0";
}

std::optional<int32_t> TQBTable::Integer(const QByteArray& Name) const {
    return ReadSettingInteger(Value(Name));
}

std::optional<uint32_t> TQBTable::Colour(const QByteArray& Name) const {
    return ReadSettingColour(Value(Name));
}

int BookCharset(const TQBTable& Config) {
    // Masking wraps values outside a byte: 460 gives 204 and -1 gives 255.
    return Config.Integer("CHARSET").value_or(0) & 0xFF;
}

std::optional<TEngineSetting> ReadEngineSetting(const QByteArray& Text) {
    const QByteArray Name = Text.trimmed().toLower();
    if (Name.isEmpty()) return TEngineSetting::None;
    if (Name == "text") return TEngineSetting::Text;
    if (Name == "web") return TEngineSetting::Web;
    return std::nullopt;
}

std::optional<int32_t> ReadSettingInteger(const QByteArray& Text) {
    qsizetype I = 0;
    const qsizetype N = Text.size();
    while (I < N && Text[I] == ' ')
        ++I;
    if (I < N && Text[I] == '$') {
        ++I;
        const qsizetype Digits = N - I;
        // Eight digits fill 32 bits exactly, so the shifts below lose none.
        if (Digits < 1 || Digits > 8) return std::nullopt;
        uint32_t Value = 0;
        for (; I < N; ++I) {
            const char C = Text[I];
            int D;
            if (C >= '0' && C <= '9')
                D = C - '0';
            else if (C >= 'a' && C <= 'f')
                D = C - 'a' + 10;
            else if (C >= 'A' && C <= 'F')
                D = C - 'A' + 10;
            else
                return std::nullopt;
            Value = Value << 4 | uint32_t(D);
        }
        // The bit pattern is kept, so "$FFFFFFFF" gives -1.
        return int32_t(Value);
    }
    bool Negative = false;
    if (I < N && (Text[I] == '+' || Text[I] == '-')) Negative = Text[I++] == '-';
    // Empty text and a lone sign both end here.
    if (I == N) return std::nullopt;
    int64_t Value = 0;
    for (; I < N; ++I) {
        const char C = Text[I];
        if (C < '0' || C > '9') return std::nullopt;
        Value = Value * 10 + (C - '0');
        // Lets 2147483648 through because "-2147483648" is valid; without a minus sign it's
        // refused after the loop. Checking at each digit also keeps long input from overflowing
        // the 64-bit sum.
        if (Value > int64_t(INT32_MAX) + 1) return std::nullopt;
    }
    if (Negative) Value = -Value;
    if (Value > INT32_MAX) return std::nullopt;
    return int32_t(Value);
}

std::optional<uint32_t> ReadSettingColour(const QByteArray& Text) {
    const std::optional<int32_t> Value = ReadSettingInteger(Text);
    if (!Value) return std::nullopt;
    // Restores the unsigned pattern: "$80000005" is read as a negative integer and becomes
    // 0x80000005 again.
    return uint32_t(*Value);
}

int BookCharsetOf(TQBFile& Book) {
    TQBTable Config;
    Config.LoadFromBytes(Book.GetEntry("|CONFIG").Bytes());
    return BookCharset(Config);
}
