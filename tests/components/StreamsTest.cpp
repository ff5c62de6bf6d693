// The bounded byte reader over bytes from outside, its throwing face for stored data, and the
// stream's extended float.
#include "components/Streams.h"
#include "components/Classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// The unnamed namespace keeps this helper local, so another test source can define the same name
// without a clash at link time.
QByteArray Bytes(std::initializer_list<int> Values) {
    QByteArray Out;
    for (int Value : Values)
        Out += char(uint8_t(Value));
    return Out;
}

// One step on a reader; Got is what it read, as decimal digits for a number.
using TStep = std::function<bool(TByteReader& In, QByteArray& Got)>;

// T is deduced from the parameter of the method passed in, so one template covers the signed and
// unsigned widths. Widening to qlonglong keeps the sign apart: four 0xFF bytes give 4294967295
// through ReadUInt32 and -1 through ReadInt32.
template <class T> TStep Number(bool (TByteReader::*Read)(T&)) {
    return [Read](TByteReader& In, QByteArray& Got) {
        T Value{};
        if (!(In.*Read)(Value)) return false;
        Got = QByteArray::number(qlonglong(Value));
        return true;
    };
}
TStep Peek() {
    return [](TByteReader& In, QByteArray& Got) {
        uint8_t Value = 0;
        if (!In.PeekUInt8(Value)) return false;
        // The uint8_t is promoted to an integer here, so Got holds the digit "3" for a byte of
        // value 3 and not the raw byte.
        Got = QByteArray::number(Value);
        return true;
    };
}
TStep Copy(int64_t Count) {
    // Count is captured by value because the step runs later from the table, after this function
    // has returned.
    return [Count](TByteReader& In, QByteArray& Got) { return In.ReadBytes(Count, Got); };
}
TStep View(int64_t Count) {
    return [Count](TByteReader& In, QByteArray& Got) {
        const char* Begin = nullptr;
        // The refusal must come before the copy below: QByteArray takes a negative size to mean a
        // zero-terminated text, so a Count of -2 must not reach it.
        if (!In.ReadView(Count, Begin)) return false;
        Got = QByteArray(Begin, qsizetype(Count));
        return true;
    };
}
TStep Prefixed() {
    return [](TByteReader& In, QByteArray& Got) { return In.ReadLengthPrefixed(Got); };
}
TStep Skip(int64_t Count) {
    // Got is left untouched, which is why the rows for skips and seeks that succeed expect it to
    // be empty.
    return [Count](TByteReader& In, QByteArray&) { return In.Skip(Count); };
}
TStep Seek(int64_t Position) {
    return [Position](TByteReader& In, QByteArray&) { return In.Seek(Position); };
}

// A refused step ends where it began, so End equals Start in those rows. The exception is a Start
// outside the data, which is first brought to the nearest end: 9 in six bytes stands at 6, and -3
// stands at 0, from where one read gives 1 and ends at 1.
TEST(ByteReader, ReadsWhatFitsAndLeavesThePositionOnAShortfall) {
    // Each byte is its offset plus one, so a result shows where it was read. The 32 bits at offset
    // 2 are 03 04 05 06, low byte first: 0x06050403, or 100992003.
    const QByteArray Six = Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    const QByteArray Ten = Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A});
    const struct {
        const char* Name;
        QByteArray Data;
        int64_t Start;
        TStep Step;
        bool Fits;
        QByteArray Got; // when it fits
        int64_t End;
    } Cases[] = {
        {"the last byte", Six, 5, Number(&TByteReader::ReadUInt8), true, "6", 6},
        {"a byte at the end", Six, 6, Number(&TByteReader::ReadUInt8), false, "", 6},
        {"a signed byte", Bytes({0xFF}), 0, Number(&TByteReader::ReadInt8), true, "-1", 1},
        {"a peek stays", Six, 2, Peek(), true, "3", 2},
        {"a peek at the end", Six, 6, Peek(), false, "", 6},
        {"16 bits, low byte first", Bytes({0x34, 0x12}), 0, Number(&TByteReader::ReadUInt16), true,
         "4660", 2},
        {"16 bits signed", Bytes({0xFE, 0xFF}), 0, Number(&TByteReader::ReadInt16), true, "-2", 2},
        {"16 bits with one byte left", Six, 5, Number(&TByteReader::ReadUInt16), false, "", 5},
        {"32 bits at the end", Six, 2, Number(&TByteReader::ReadUInt32), true, "100992003", 6},
        {"32 bits with the top bit", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0,
         Number(&TByteReader::ReadUInt32), true, "4294967295", 4},
        {"32 bits signed", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0, Number(&TByteReader::ReadInt32),
         true, "-1", 4},
        {"32 bits with three bytes left", Six, 3, Number(&TByteReader::ReadInt32), false, "", 3},
        {"64 bits", Ten, 2, Number(&TByteReader::ReadInt64), true, "723118041428460547", 10},
        {"64 bits with seven bytes left", Ten, 3, Number(&TByteReader::ReadInt64), false, "", 3},
        {"a run to the end", Six, 4, Copy(2), true, Bytes({5, 6}), 6},
        {"a run one byte too long", Six, 4, Copy(3), false, "", 4},
        {"an empty run at the end", Six, 6, Copy(0), true, "", 6},
        {"a negative run", Six, 2, Copy(-1), false, "", 2},
        {"a view", Six, 1, View(3), true, Bytes({2, 3, 4}), 4},
        {"a view past the end", Six, 1, View(6), false, "", 1},
        {"a negative view", Six, 1, View(-2), false, "", 1},
        {"a length and its bytes", Bytes({2, 0, 0, 0, 'a', 'b', 'c'}), 0, Prefixed(), true, "ab",
         6},
        {"a length with no bytes", Bytes({0, 0, 0, 0}), 0, Prefixed(), true, "", 4},
        {"a length longer than the rest", Bytes({3, 0, 0, 0, 'a', 'b'}), 0, Prefixed(), false, "",
         0},
        {"a negative length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'}), 0, Prefixed(), false, "", 0},
        {"a short length", Bytes({2, 0, 0}), 0, Prefixed(), false, "", 0},
        {"a skip to the end", Six, 1, Skip(5), true, "", 6},
        {"a skip past the end", Six, 1, Skip(6), false, "", 1},
        {"a negative skip", Six, 3, Skip(-1), false, "", 3},
        {"a seek to the start", Six, 4, Seek(0), true, "", 0},
        {"a seek to the end", Six, 0, Seek(6), true, "", 6},
        {"a seek past the end", Six, 2, Seek(7), false, "", 2},
        {"a seek before the start", Six, 2, Seek(-1), false, "", 2},
        {"a start past the end stands at the end", Six, 9, Number(&TByteReader::ReadUInt8), false,
         "", 6},
        {"a start before the start stands at it", Six, -3, Number(&TByteReader::ReadUInt8), true,
         "1", 1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TByteReader In(Case.Data, Case.Start);
        QByteArray Got;
        EXPECT_EQ(Case.Step(In, Got), Case.Fits);
        // What Got holds after a refusal is not checked, so callers should not rely on it.
        if (Case.Fits) {
            EXPECT_EQ(Got, Case.Got);
        }
        EXPECT_EQ(In.Position(), Case.End);
        // Position and Left must add up to the size after refusals too: a run of 3 refused at
        // offset 4 of six bytes still leaves 2.
        EXPECT_EQ(In.Left(), Case.Data.size() - Case.End);
    }
}

// The data holds a byte, a 16-bit word, and a length of 5 with only two bytes behind it.
TEST(ByteReader, ReadsInSequenceAndKeepsWhatItReadBeforeAShortfall) {
    const QByteArray Data = Bytes({0x07, 0x34, 0x12, 0x05, 0x00, 0x00, 0x00, 'h', 'i'});
    TByteReader In(Data);
    uint8_t Type = 0;
    uint16_t Word = 0;
    QByteArray Text;
    ASSERT_TRUE(In.ReadUInt8(Type));
    ASSERT_TRUE(In.ReadUInt16(Word));
    // The length itself can be read but its bytes cannot, so the reader has to go back over the
    // four length bytes to position 3. If it stayed behind them, the ReadInt32 below would find
    // only "hi" and fail.
    EXPECT_FALSE(In.ReadLengthPrefixed(Text));
    EXPECT_EQ(Type, 7);
    EXPECT_EQ(Word, 0x1234);
    EXPECT_EQ(In.Position(), 3);
    // What is there is still readable after the refusal.
    int32_t Length = 0;
    ASSERT_TRUE(In.ReadInt32(Length));
    EXPECT_EQ(Length, 5);
    // Left is 2 here, after the length has been consumed, so this takes exactly the rest.
    EXPECT_TRUE(In.ReadBytes(In.Left(), Text));
    EXPECT_EQ(Text, "hi");
    EXPECT_TRUE(In.AtEnd());
}

TEST(DataReader, AShortfallIsTheDecodersErrorAndLeavesThePosition) {
    const QByteArray Data = Bytes({0x01, 0x02, 0x03});
    // The start of 1 passes over the first byte, so U16 takes 02 03 as 0x0302 and leaves the
    // reader at the end.
    TDataReader In(Data, QStringLiteral("Gadget data ends early"), 1);
    EXPECT_EQ(In.U16(), 0x0302);
    try {
        In.U8();
        // Reached only if U8 returns; FAIL then leaves the test at once.
        FAIL() << "read past the end";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Reason(), QStringLiteral("Gadget data ends early"));
        EXPECT_FALSE(E.HasContext());
    }
    EXPECT_EQ(In.Pos(), 3);
    // A negative skip has to throw like a shortfall, or the position would move backwards
    // unnoticed.
    EXPECT_THROW(In.Skip(-1), EReadError);
    EXPECT_THROW(In.Need(1), EReadError);
    EXPECT_EQ(In.Pos(), 3);
}

// The ten bytes are a 64-bit mantissa, low byte first, whose top bit is the explicit leading 1,
// then 15 exponent bits and the sign. The exponent bias is 16383, so 1.0 has the field 0x3FFF. A
// double has 53 significant bits, which leaves the low 11 mantissa bits zero: the largest double
// starts with 00 F8.
TEST(ExtendedFloat, HoldsEveryDoubleExactly) {
    // The smallest subnormal, 2 to the power -1074, is an ordinary normalized number in the wider
    // format: its exponent field is 16383 - 1074 = 15309, or 0x3BCD. The encoder therefore has to
    // shift the leading 1 up to the top bit.
    const double Min = std::numeric_limits<double>::denorm_min();
    const struct {
        double Value;
        QByteArray Bytes;
    } Cases[] = {
        {1.0, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
        {-0.0, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
        {0.1, Bytes({0, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F})},
        {Min, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B})},
        {std::numeric_limits<double>::min(), Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x3C})},
        {std::numeric_limits<double>::max(),
         Bytes({0, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x43})},
        {-std::numeric_limits<double>::infinity(), Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF})},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        const QByteArray Extended = DoubleToExtended(Case.Value);
        // Compared as hex text so that a mismatch prints readable bytes.
        EXPECT_EQ(Extended.toHex(' '), Case.Bytes.toHex(' '));
        const double Back = ExtendedToDouble(Extended.constData());
        EXPECT_EQ(Back, Case.Value);
        // -0.0 compares equal to 0.0, so the check above would miss a lost sign.
        EXPECT_EQ(std::signbit(Back), std::signbit(Case.Value));
    }
    // A NaN is unequal even to itself, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(ExtendedToDouble(DoubleToExtended(std::nan("")).constData())));
    // An extended with more precision than a double rounds to the nearest one: just below 2.
    EXPECT_EQ(ExtendedToDouble(
                  Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F}).constData()),
              2.0);
}

} // namespace
