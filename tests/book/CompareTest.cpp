// The name collation: word-sort order, equality only across letter case, and a consistent order;
// the keyword order: the same in every locale, letter case ignored, and its keys.
#include "book/QBCompare.h"
#include "tests/support/KeywordWalk.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <random>
#include <vector>

namespace {

int Sign(int V) {
    return (V > 0) - (V < 0);
}

TEST(Collation, OrdersNamesLikeAWordSort) {
    // Each row: the left name sorts before the right one.
    const std::pair<QByteArray, QByteArray> Before[] = {
        {"", "a"},
        {"a", "ab"},
        {"a", "B"},
        {"A", "b"},
        {"\x01", " "},        // controls before space
        {" ", "!"},           // space before punctuation
        {"_", "0"},           // punctuation before digits
        {"|CONFIG", "0.htm"}, // so reserved entries come first
        {"9", "a"},           // digits before letters
        {"10", "9"},          // digit by digit, no numeric value
        {"z", "\x80"},        // bytes of 128 and above after ASCII
        {"\xc0", "\xe1"},     // folded: A grave before a acute
        {"cook", "co-op"},    // the hyphen carries no weight first...
        {"co-op", "coop"},    // ...and breaks the tie with its byte
        {"coop", "cooperate"},
        {"it's", "its"}, // apostrophe: the tie goes to the byte (' before s)
        {"its", "itsy"},
        {"a b", "a-c"},
    };
    for (const auto& [A, B] : Before) {
        SCOPED_TRACE(A.toStdString() + " < " + B.toStdString());
        EXPECT_LT(CompareNames(A, B), 0);
        EXPECT_GT(CompareNames(B, A), 0);
        EXPECT_FALSE(SameTextIgnoreCase(A, B));
    }
}

TEST(Collation, OnlyLetterCaseIsIgnored) {
    const std::pair<QByteArray, QByteArray> Same[] = {{"|config", "|CONFIG"},
                                                      {"Index.HTM", "index.htm"},
                                                      {"\xc9t\xe9", "\xe9t\xc9"},
                                                      {"\x8a\x8c\x8e\x9f", "\x9a\x9c\x9e\xff"},
                                                      {"", ""}};
    for (const auto& [A, B] : Same) {
        EXPECT_EQ(CompareNames(A, B), 0) << A.toStdString();
        EXPECT_TRUE(SameTextIgnoreCase(A, B)) << A.toStdString();
        EXPECT_EQ(HashFoldedName(A.constData(), size_t(A.size())),
                  HashFoldedName(B.constData(), size_t(B.size())));
    }
    // Look-alikes that stay different: no accent folding, the multiplication and division signs
    // are no letters, hyphen and apostrophe count in the end.
    const std::pair<QByteArray, QByteArray> Different[] = {
        {"e", "\xe9"}, {"\xd7", "\xf7"}, {"coop", "co-op"},
        {"a", "a "},   {"\xb5", "\xdf"}, {QByteArray("a\0", 2), "a"}};
    for (const auto& [A, B] : Different) {
        EXPECT_NE(CompareNames(A, B), 0) << A.toStdString();
        EXPECT_FALSE(SameTextIgnoreCase(A, B)) << A.toStdString();
    }
}

TEST(Collation, IsATotalOrderOverTrickyNames) {
    // Sorting needs antisymmetry and transitivity; names from a small alphabet of the awkward
    // bytes meet every corner of the comparison.
    const char Alphabet[] = {'a', 'A', 'b', '-', '\'', ' ', '0', '_', '\xe9', '\xc9', '.'};
    std::mt19937 Random(42);
    std::vector<QByteArray> Names;
    for (int I = 0; I < 300; ++I) {
        QByteArray N;
        for (int L = int(Random() % 5); L > 0; --L)
            N += Alphabet[Random() % sizeof(Alphabet)];
        Names.push_back(N);
    }
    for (const QByteArray& A : Names)
        for (const QByteArray& B : Names) {
            ASSERT_EQ(Sign(CompareNames(A, B)), -Sign(CompareNames(B, A)));
            ASSERT_EQ(CompareNames(A, B) == 0, SameTextIgnoreCase(A, B));
        }
    std::sort(Names.begin(), Names.end(),
              [](const QByteArray& A, const QByteArray& B) { return CompareNames(A, B) < 0; });
    for (size_t I = 0; I < Names.size(); ++I)
        for (size_t J = I + 1; J < Names.size(); ++J)
            ASSERT_LE(CompareNames(Names[I], Names[J]), 0)
                << Names[I].toStdString() << " / " << Names[J].toStdString();
}

TEST(Collation, HighBytesFoldByTheBooksCodePage) {
    // Charset, two names, whether they are one name. Cyrillic pairs fold in windows-1251 and
    // "\x9f"/"\xff" (dzhe, ya) stay apart there, while windows-1252 folds them as Y diaeresis;
    // a multi-byte code page folds no byte above 0x7F, since those are parts of characters.
    struct TRow {
        int Charset;
        QByteArray A, B;
        bool Same;
    };
    const TRow Rows[] = {
        {0, "\x9f", "\xff", true},
        {204, "\x9f", "\xff", false},
        {204, "\xd7", "\xf7", true},
        {0, "\xd7", "\xf7", false},
        {204, "\xa8", "\xb8", true},
        {204, "\xc0\xe1\xc2", "\xe0\xc1\xe2", true},
        {238, "\x8a\xa3", "\x9a\xb3", true},
        {161, "\xc1", "\xe1", true},
        {128, "\xc0", "\xe0", false},
        {204, "Index", "INDEX", true},
        {204 + 256, "\xd7", "\xf7", true}, // only the low byte counts
        // Letters after a byte the code page lacks: Greek sigma to omega after 0xD2, Turkish
        // S cedilla, and the Baltic capitals.
        {161, "\xd3\xd9", "\xf3\xf9", true},
        {162, "\xde", "\xfe", true},
        {186, "\xc0\xde", "\xe0\xfe", true},
    };
    for (const TRow& R : Rows) {
        SCOPED_TRACE(std::to_string(R.Charset) + ": " + R.A.toHex().toStdString() + " / " +
                     R.B.toHex().toStdString());
        const TNameCollation& C = NameCollation(R.Charset);
        EXPECT_EQ(CompareNames(R.A, R.B, C) == 0, R.Same);
        EXPECT_EQ(SameTextIgnoreCase(R.A, R.B, C), R.Same);
        if (R.Same)
            EXPECT_EQ(HashFoldedName(R.A.constData(), size_t(R.A.size()), C),
                      HashFoldedName(R.B.constData(), size_t(R.B.size()), C));
        else
            EXPECT_EQ(Sign(CompareNames(R.A, R.B, C)), -Sign(CompareNames(R.B, R.A, C)));
    }
    EXPECT_EQ(&NameCollation(0), &NameCollation(1)) << "one code page, one collation";
}

QString Keyword(const char* Utf8) {
    return QString::fromUtf8(Utf8);
}

TEST(KeywordOrder, SortsAsTheIndexReadsInEveryLocale) {
    const QLocale Kept;
    for (const char* Locale : {"C", "en_US", "sv_SE", "tr_TR", "de_DE"}) {
        SCOPED_TRACE(Locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(Locale)));
        for (size_t G = 0; G < OrderedKeywordGroups.size(); ++G)
            for (size_t H = 0; H < OrderedKeywordGroups.size(); ++H)
                for (const char* A : OrderedKeywordGroups[G])
                    for (const char* B : OrderedKeywordGroups[H]) {
                        SCOPED_TRACE(std::string(A) + " / " + B);
                        const int Expected = (G > H) - (G < H);
                        EXPECT_EQ(Sign(CompareKeywords(Keyword(A), Keyword(B))), Expected);
                        const QByteArray KA = KeywordSortKey(Keyword(A));
                        const QByteArray KB = KeywordSortKey(Keyword(B));
                        EXPECT_EQ((KA > KB) - (KA < KB), Expected);
                    }
    }
    QLocale::setDefault(Kept);
}

TEST(KeywordOrder, IsATotalOrderWhoseKeysAgreeWithIt) {
    // Texts from a small alphabet of the awkward characters: accents as precomposed letters and
    // as combining marks, marks with no letter before them, a character beyond the first 65,536
    // and a lone surrogate, case pairs, punctuation, digits, spaces.
    const char16_t Alphabet[] = {u'a',      u'A',      u'b',      u'-',      u'\'',     u' ',
                                 u'0',      u'_',      u'.',      u'\u00E9', u'\u00C9', u'\u0301',
                                 u'\u0302', u'\u00EA', u'\xD835', u'\xDC00', u'\u00DF', u'\t'};
    std::mt19937 Random(11);
    std::vector<QString> Texts;
    for (int I = 0; I < 400; ++I) {
        QString T;
        for (int L = int(Random() % 6); L > 0; --L)
            T += QChar(Alphabet[Random() % std::size(Alphabet)]);
        Texts.push_back(T);
    }
    for (const QString& A : Texts)
        for (const QString& B : Texts) {
            const int C = Sign(CompareKeywords(A, B));
            ASSERT_EQ(C, -Sign(CompareKeywords(B, A)));
            const QByteArray KA = KeywordSortKey(A), KB = KeywordSortKey(B);
            ASSERT_EQ(C, (KA > KB) - (KA < KB));
            // Equal only when the texts are the same but for letter case (once decomposed).
            if (C == 0) {
                ASSERT_EQ(A.normalized(QString::NormalizationForm_D).toCaseFolded(),
                          B.normalized(QString::NormalizationForm_D).toCaseFolded());
            }
        }
    std::sort(Texts.begin(), Texts.end(),
              [](const QString& A, const QString& B) { return CompareKeywords(A, B) < 0; });
    for (size_t I = 0; I < Texts.size(); ++I)
        for (size_t J = I + 1; J < Texts.size(); ++J)
            ASSERT_LE(CompareKeywords(Texts[I], Texts[J]), 0);
}

} // namespace
