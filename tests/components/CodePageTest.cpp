// Book texts in the code page of a Windows character set: decoding and the exact encoding.
#include "components/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, DecodesEachCharacterSet) {
    const struct {
        int Charset;
        QByteArray Bytes;
        QString Text;
    } Cases[] = {
        {0, "\x80 \xe9", QStringLiteral(u"\u20ac \u00e9")},
        {1, "\x9f", QStringLiteral(u"\u0178")},
        {2, "\xe9", QStringLiteral(u"\u00e9")},
        {77, "\x8e", QStringLiteral(u"\u00e9")},
        {128, "\x82\xa0", QStringLiteral(u"\u3042")},
        {129, "\xb0\xa1", QStringLiteral(u"\uac00")},
        {134, "\xc4\xe3", QStringLiteral(u"\u4f60")},
        {136, "\xa4\xa4", QStringLiteral(u"\u4e2d")},
        {161, "\xe1", QStringLiteral(u"\u03b1")},
        {162, "\xfd", QStringLiteral(u"\u0131")},
        {163, "\xd5", QStringLiteral(u"\u01a0")},
        {177, "\xe0", QStringLiteral(u"\u05d0")},
        {178, "\xc7", QStringLiteral(u"\u0627")},
        {186, "\xe0", QStringLiteral(u"\u0105")},
        {204, "\xc0\xe6", QStringLiteral(u"\u0410\u0436")},
        {204 + 256, "\xc0", QStringLiteral(u"\u0410")}, // only the low 8 bits count
        {222, "\xa1", QStringLiteral(u"\u0e01")},
        {238, "\x8a", QStringLiteral(u"\u0160")},
        {255, "\x82\xdb", QStringLiteral(u"\u00e9\u2588")},
        {99, "\x80", QStringLiteral(u"\u20ac")}, // unknown: the default page
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Charset);
        EXPECT_EQ(DecodeBookText(Case.Bytes, Case.Charset), Case.Text);
        EXPECT_EQ(EncodeBookText(Case.Text, Case.Charset), Case.Bytes);
    }
    EXPECT_EQ(CodePageOfCharset(204), "windows-1251");
    // ICU here has no Johab page: its texts read as the default page rather than not at all.
    EXPECT_EQ(DecodeBookText("\x80", 130), QStringLiteral(u"\u20ac"));
}

TEST(CodePage, EncodingRefusesCharactersThePageLacks) {
    EXPECT_EQ(EncodeBookText(QStringLiteral(u"\u0436"), 0), std::nullopt);
    EXPECT_EQ(EncodeBookText(QStringLiteral(u"\u0100"), 0), std::nullopt) << "no look-alike 'A'";
    EXPECT_EQ(EncodeBookText(QStringLiteral(u"\u00e9"), 204), std::nullopt);
    EXPECT_EQ(EncodeBookText(QStringLiteral(u"\u20ac"), 204), QByteArray("\x88"));
    EXPECT_EQ(EncodeBookText(QString(), 204), QByteArray());
}

} // namespace
