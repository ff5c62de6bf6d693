// The component stream's values as the template reader takes them: every width and kind, and
// the error, with its offset, for bytes that end early or do not hold a value.
#include "components/Classes.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The values come in as int so that a table row can mix value-type constants, characters and bytes
// above 127. The cast to uint8_t keeps the low 8 bits, so 0xFF becomes one byte with all bits set
// whether or not char is signed.
QByteArray Bytes(std::initializer_list<int> Values) {
    QByteArray Out;
    for (int Value : Values)
        Out += char(uint8_t(Value));
    return Out;
}

// A complete value is 11 bytes: the type byte and the ten bytes of the float. The rows that cut it
// short count from there: chopped(1) leaves 10 bytes and chopped(3) leaves 8, and those sizes are
// the error offsets they expect.
QByteArray Extended(double Value) {
    return Bytes({vaExtended}) + DoubleToExtended(Value);
}

using TRead = std::function<QString(TReader&)>;

// Each reader call is reduced to a QString so that one table column can hold the expected result
// of every kind.
const TRead Integer = [](TReader& R) { return QString::number(R.ReadInteger()); };
// QString::number keeps six significant digits by default, which is enough for -2.5 and 7; a row
// with a longer fraction would be compared rounded.
const TRead Float = [](TReader& R) { return QString::number(R.ReadFloat()); };
const TRead Text = [](TReader& R) { return R.ReadString(); };
const TRead Ident = [](TReader& R) { return R.ReadIdent(); };
const TRead Binary = [](TReader& R) { return QString::fromLatin1(R.ReadBinary().toHex()); };
// A skip yields no value, so its rows expect an empty text and the end position alone shows that
// the whole value was passed over.
const TRead Skip = [](TReader& R) {
    R.SkipValue();
    return QString();
};

TEST(ReaderValues, ReadEachKindOrNameWhatIsWrong) {
    // The top mantissa bit is set and the exponent field is 0x7FFE, one below the all-ones field
    // of an infinity. The number is therefore finite, 2 to the power 16383, but far above the
    // largest double, which lies just under 2 to the power 1024.
    const QByteArray Huge = Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F});
    const QByteArray Infinite = Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F});
    // A shortfall is reported at the end of the data, not at the value's start: vaInt16 with one
    // byte after it fails at offset 2. A wrong or unknown type, or a float that cannot be
    // represented, is reported at the type byte, offset 0. The skipped list ends at 8 of 9 bytes,
    // which shows that the byte after its vaNull is left alone.
    const struct {
        const char* Name;
        QByteArray Data;
        TRead Read;
        QString Value; // what it reads, or the reason it fails with
        int64_t End;   // the position after the value, or the offset of the error
        bool Fails;
    } Cases[] = {
        {"8 bits", Bytes({vaInt8, 0xFF}), Integer, "-1", 2, false},
        {"16 bits", Bytes({vaInt16, 0xFE, 0xFF}), Integer, "-2", 3, false},
        {"32 bits", Bytes({vaInt32, 0x00, 0x00, 0x00, 0x80}), Integer, "-2147483648", 5, false},
        {"16 bits cut short", Bytes({vaInt16, 0xFE}), Integer, "The stream ends early", 2, true},
        {"32 bits cut short", Bytes({vaInt32, 1, 2, 3}), Integer, "The stream ends early", 4, true},
        {"a text for an integer", Bytes({vaString, 1, 'a'}), Integer, "An integer was expected", 0,
         true},
        {"no value at all", QByteArray(), Integer, "The stream ends early", 0, true},
        {"an unknown value type", Bytes({15, 0}), Integer, "Unknown value type 15", 0, true},
        {"an extended float", Extended(-2.5), Float, "-2.5", 11, false},
        {"an integer as a float", Bytes({vaInt8, 7}), Float, "7", 2, false},
        {"an extended cut short", Extended(1).chopped(1), Float, "The stream ends early", 10, true},
        {"an infinite extended", Infinite, Float, "The number is not finite", 0, true},
        {"an extended beyond a double", Huge, Float, "The number is out of range", 0, true},
        {"a short string", Bytes({vaString, 2, 'a', 'b'}), Text, "ab", 4, false},
        {"a long string", Bytes({vaLString, 3, 0, 0, 0, 'x', 'y', 'z'}), Text, "xyz", 8, false},
        {"a long string cut short", Bytes({vaLString, 3, 0, 0, 0, 'x'}), Text,
         "The stream ends early", 6, true},
        {"a long string of a negative length", Bytes({vaLString, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}),
         Text, "The stream ends early", 6, true},
        {"a short string cut short", Bytes({vaString, 5, 'a'}), Text, "The stream ends early", 3,
         true},
        {"an identifier", Bytes({vaIdent, 3, 'c', 'l', 'X'}), Ident, "clX", 5, false},
        {"true as an identifier", Bytes({vaTrue}), Ident, "True", 1, false},
        {"binary data", Bytes({vaBinary, 2, 0, 0, 0, 0xAB, 0xCD}), Binary, "abcd", 7, false},
        {"binary data cut short", Bytes({vaBinary, 2, 0, 0, 0, 0xAB}), Binary,
         "The stream ends early", 6, true},
        {"binary data with its length cut", Bytes({vaBinary, 2, 0}), Binary,
         "The stream ends early", 3, true},
        {"skipping a list", Bytes({vaList, vaInt16, 1, 2, vaString, 1, 'a', vaNull, 9}), Skip, "",
         8, false},
        {"skipping a set", Bytes({vaSet, 1, 'a', 2, 'b', 'c', 0}), Skip, "", 7, false},
        {"skipping a collection",
         Bytes({vaCollection, vaInt8, 0, vaList, 1, 'P', vaInt8, 1, 0, vaNull}), Skip, "", 10,
         false},
        {"skipping an extended cut short", Extended(1).chopped(3), Skip, "The stream ends early", 8,
         true},
        {"skipping binary data cut short", Bytes({vaBinary, 9, 0, 0, 0, 1}), Skip,
         "The stream ends early", 6, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TReader R(Case.Data, 0);
        // One table serves both outcomes. A read that should have failed but returns is caught by
        // the check of Fails, and an unexpected EReadError by the one in the handler; neither
        // stops the remaining rows.
        try {
            const QString Value = Case.Read(R);
            EXPECT_FALSE(Case.Fails) << "read " << Value.toStdString();
            EXPECT_EQ(Value, Case.Value);
            EXPECT_EQ(R.Position(), Case.End);
        } catch (const EReadError& E) {
            EXPECT_TRUE(Case.Fails) << E.Message().toStdString();
            // Reason is compared as a whole, so a change of wording in the reader has to be made
            // in the table too.
            EXPECT_EQ(E.Reason(), Case.Value);
            EXPECT_EQ(E.Offset(), Case.End);
        }
    }
}

} // namespace
