// Arbitrary bytes as a settings table, looked up by a few names and read as integers and colours.
// Any crash or sanitizer report is a find, and so is a line that keeps a break, text lost in the
// split, or a number read otherwise than a plain reader of the same form reads it.
#include "book/QBTable.h"

#include <QByteArray>
#include <charconv>
#include <cstdint>

namespace {

// Spaces, then an optional sign and decimal digits, or "$" and 1 to 8 hex digits; nothing after.
std::optional<int32_t> PlainInteger(const QByteArray& Text) {
    qsizetype I = 0;
    while (I < Text.size() && Text[I] == ' ')
        ++I;
    const char* P = Text.constData() + I;
    const char* End = Text.constData() + Text.size();
    if (P < End && *P == '$') {
        ++P;
        if (End - P < 1 || End - P > 8) return std::nullopt;
        uint32_t Value = 0;
        const auto R = std::from_chars(P, End, Value, 16);
        if (R.ec != std::errc() || R.ptr != End) return std::nullopt;
        return int32_t(Value);
    }
    if (P < End && *P == '+') {
        ++P;
        if (P == End || *P < '0' || *P > '9') return std::nullopt;
    }
    int32_t Value = 0;
    const auto R = std::from_chars(P, End, Value, 10);
    if (R.ec != std::errc() || R.ptr != End) return std::nullopt;
    return Value;
}

void CheckNumber(const QByteArray& Text) {
    const std::optional<int32_t> Integer = ReadSettingInteger(Text);
    if (Integer != PlainInteger(Text)) __builtin_trap();
    const std::optional<uint32_t> Colour = ReadSettingColour(Text);
    if (Colour.has_value() != Integer.has_value() || (Colour && *Colour != uint32_t(*Integer)))
        __builtin_trap();
}

void CheckLookup(const TQBTable& Table, const QByteArray& Name) {
    const QByteArray Value = Table.Value(Name);
    CheckNumber(Value);
    if (Table.Integer(Name) != ReadSettingInteger(Value)) __builtin_trap();
    if (Table.Colour(Name) != ReadSettingColour(Value)) __builtin_trap();
    if (Table.Lang(Name) != (Value.isEmpty() ? Name : Value)) __builtin_trap();
    if (Table.IsOn(Name) && Table.IsOff(Name)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QByteArray Bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    TQBTable Table;
    Table.LoadFromBytes(Bytes);
    // The lines hold the text before the first NUL without its breaks.
    QByteArray Text = Bytes.left(Bytes.indexOf('\0') < 0 ? Bytes.size() : Bytes.indexOf('\0'));
    Text.replace('\r', QByteArray()).replace('\n', QByteArray());
    QByteArray Joined;
    for (const QByteArray& Line : Table.Lines()) {
        if (Line.contains('\r') || Line.contains('\n') || Line.contains('\0')) __builtin_trap();
        Joined += Line;
    }
    if (Joined != Text) __builtin_trap();
    if (Table.Lines() != SplitTextLines(Bytes)) __builtin_trap();

    for (const char* Name : {"CHARSET", "TITLE", "CONTENTS", "charset", ""})
        CheckLookup(Table, Name);
    if (const int Charset = BookCharset(Table); Charset < 0 || Charset > 255) __builtin_trap();
    for (const QByteArray& Line : Table.Lines()) {
        const qsizetype Equals = Line.indexOf('=');
        if (Equals < 0) continue;
        CheckLookup(Table, Line.left(Equals));
        CheckLookup(Table, Line.left(Equals).toLower());
        break;
    }
    // Slices of the input as number texts.
    CheckNumber(Bytes);
    for (qsizetype Cut = 1; Cut < Bytes.size() && Cut <= 24; ++Cut) {
        CheckNumber(Bytes.left(Cut));
        CheckNumber(Bytes.mid(Cut, 12));
    }
    return 0;
}
