// Settings and language tables: line splitting, first-match lookup, flags, integers, colours.
#include "book/QBTable.h"

#include <gtest/gtest.h>

namespace {

TEST(Table, SplitsLinesAndLooksUpTheFirstMatch) {
    const char Text[] = "title=My Book\r\nTITLE=Second\rTITLE =Blank\n\nTOPIC= a\r\n"
                        "CONTENTS=a=b.htm\nOK=\nINDEX\nEMPTY=\r\n\r\n"
                        "ENABLESELECT=1 \nAFTER=nul\0HIDDEN=yes\n";
    TQBTable T;
    // The explicit length keeps the NUL inside Text and drops only the closing one. Passed as a
    // plain C string, Text would be cut before the table ever saw "HIDDEN=yes".
    T.LoadFromBytes(QByteArray(Text, sizeof(Text) - 1));
    // A "\r\n" pair, a lone "\r" and a lone "\n" each end one line, and the last line end adds no
    // empty line after it. The count is asserted because fixed indices up to 11 follow.
    ASSERT_EQ(T.Lines().size(), 12);
    EXPECT_EQ(T.Lines()[3], "") << "empty lines are kept";
    EXPECT_EQ(T.Lines()[10], "ENABLESELECT=1 ");
    EXPECT_EQ(T.Lines()[11], "AFTER=nul") << "a NUL ends the text";

    const std::pair<const char*, const char*> Values[] = {
        {"TITLE", "My Book"},    // case of the name ignored, first line wins
        {"Title ", "Blank"},     // the blank belongs to the name
        {"TOPIC", " a"},         // nor is the value trimmed
        {"CONTENTS", "a=b.htm"}, // split at the first '='
        {"OK", ""},              // present but empty
        {"INDEX", ""},           // a line without '=' takes no part
        {"HIDDEN", ""},          // after the NUL
        {"MISSING", ""},
        {"", ""},
    };
    // Value gives "" for an empty value, for a line without '=' and for a missing name alike, so
    // its result alone can't tell them apart.
    for (const auto& [Name, Value] : Values)
        EXPECT_EQ(T.Value(Name), Value) << Name;

    EXPECT_EQ(T.Lang("TITLE"), "My Book");
    EXPECT_EQ(T.Lang("OK"), "OK") << "an empty value falls back to the key";
    EXPECT_EQ(T.Lang("INDEX"), "INDEX");
    EXPECT_EQ(T.Lang("GOBACK.hint"), "GOBACK.hint");
    EXPECT_FALSE(T.IsOn("ENABLESELECT")) << "\"1 \" is not \"1\"";

    TQBTable Empty;
    // No bytes give no lines at all, not one empty line, and Lang still answers with the key.
    Empty.LoadFromBytes({});
    EXPECT_TRUE(Empty.Lines().isEmpty());
    EXPECT_EQ(Empty.Lang("CONTENT"), "CONTENT");
}

TEST(Table, FlagsAreExactlyOneOrZero) {
    // On and Off are both false for any text but the exact "1" or "0", so "not on" doesn't mean
    // "off".
    const struct {
        const char* Value;
        bool On;
        bool Off;
    } Cases[] = {{"1", true, false},   {"0", false, true},   {"01", false, false},
                 {"1 ", false, false}, {" 0", false, false}, {"yes", false, false},
                 {"no", false, false}, {"", false, false}};
    for (const auto& Case : Cases) {
        TQBTable T;
        T.LoadFromBytes(QByteArray("FLAG=") + Case.Value);
        EXPECT_EQ(T.IsOn("flag"), Case.On) << Case.Value;
        EXPECT_EQ(T.IsOff("FLAG"), Case.Off) << Case.Value;
    }
}

TEST(Table, IntegersAndColours) {
    const struct {
        const char* Text;
        // An empty optional means the text is no integer, which keeps it apart from a real 0. Up
        // to eight digits after "$" are taken as a 32-bit pattern, so "$80000005" is INT32_MIN +
        // 5, while a decimal just past either limit is refused. Blanks may lead but not trail.
        std::optional<int32_t> Value;
    } Cases[] = {
        {"100", 100},
        {"  100", 100},
        {"+7", 7},
        {"-7", -7},
        {"0012", 12},
        {"$40", 64},
        {" $ff", 255},
        {"$FFFFFFFF", -1},
        {"$80000005", INT32_MIN + 5},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"99999999999999999999", {}},
        {"100 ", {}},
        {"1x", {}},
        {"", {}},
        {" ", {}},
        {"+", {}},
        {"-", {}},
        {"$", {}},
        {"$123456789", {}},
        {"$G", {}},
        {"-$10", {}},
        {"$-10", {}},
        {"#0000FF", {}},
        {"0x10", {}},
        {"\t5", {}},
        {"1.5", {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(ReadSettingInteger(Case.Text), Case.Value);
        TQBTable T;
        T.LoadFromBytes(QByteArray("LEFT=") + Case.Text);
        // The same text must read alike through the table, which hands on its leading blanks
        // untouched.
        EXPECT_EQ(T.Integer("left"), Case.Value);
    }
    // 0x00BBGGRR: red in the low byte; 0x800000nn names a system colour.
    EXPECT_EQ(ReadSettingColour("255"), 0x0000FFu);
    EXPECT_EQ(ReadSettingColour("$0000FF"), 0x0000FFu);
    EXPECT_EQ(ReadSettingColour("$FF0000"), 0xFF0000u);
    // The colour is unsigned: the bits that read as a negative integer come back here unchanged,
    // with the high byte kept.
    EXPECT_EQ(ReadSettingColour("$80000008"), 0x80000008u);
    EXPECT_EQ(ReadSettingColour("#0000FF"), std::nullopt);
    TQBTable T;
    T.LoadFromBytes("DEFLINKNORMAL=$0000ff");
    EXPECT_EQ(T.Colour("DefLinkNormal"), 0x0000FFu);
}

TEST(Table, EngineSetting) {
    const struct {
        const char* Text;
        // None is the answer for blank text, an empty optional the one for an unknown word. Unlike
        // flags, the word may have blanks around it, but it must be whole: "w" and "webkit" are
        // both refused.
        std::optional<TEngineSetting> Engine;
    } Cases[] = {
        {"", TEngineSetting::None},
        {"  ", TEngineSetting::None},
        {"web", TEngineSetting::Web},
        {"WEB", TEngineSetting::Web},
        {" Web ", TEngineSetting::Web},
        {"text", TEngineSetting::Text},
        {"Text", TEngineSetting::Text},
        {"webkit", {}},
        {"w", {}},
        {"1", {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(ReadEngineSetting(Case.Text), Case.Engine);
    }
}

} // namespace
