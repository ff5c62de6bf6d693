// The contents and keyword sources compiled into the bytes the reader's pane loads, read back
// with the pane's own readers.
#include "tools/qbcOutline.h"
#include "book/QBContents.h"
#include "book/QBKeywords.h"
#include "components/CodePage.h"
#include "tests/support/KeywordWalk.h"
#include "tools/qbcCommon.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// Pages of an imagined book: file names map to topic names, "pic.gif" stays a file.
std::optional<QString> Resolve(const QString& Written, QString& Problem) {
    // Both "index.htm" and "index" give the same topic, so a source may name a page by file or by
    // topic. A "#part" is cut off before the call: "nowhere.htm#part" fails below as nowhere.htm
    // alone.
    if (Written == u"index.htm" || Written == u"index") return QStringLiteral("index");
    if (Written == u"sub/a.htm") return QStringLiteral("sub/a");
    if (Written == u"b.htm") return QStringLiteral("b");
    if (Written == u"pic.gif") return QStringLiteral("pic.gif");
    Problem = QStringLiteral("%1 names no page").arg(Written);
    return std::nullopt;
}

// The compilers with a log of their own: the compiled bytes, which must come without errors, and
// the error lines of sources with faults.
QByteArray CompiledContents(const QString& Source, int Charset = 0) {
    TProblemLog Problems{QString()};
    // The bytes are returned even when errors were logged, because EXPECT_FALSE records the
    // failure and goes on; the test then reads whatever the compiler gave.
    const QByteArray Bytes = CompileContents(Source, "c.txt", Charset, Resolve, Problems);
    EXPECT_FALSE(Problems.HasErrors()) << Problems.Errors().join(u'\n').toStdString();
    return Bytes;
}
QByteArray CompiledKeywords(const QString& Source) {
    TProblemLog Problems{QString()};
    const QByteArray Bytes = CompileKeywords(Source, "k.txt", 0, Resolve, Problems);
    EXPECT_FALSE(Problems.HasErrors()) << Problems.Errors().join(u'\n').toStdString();
    return Bytes;
}
QStringList ContentsErrors(const char* Source) {
    TProblemLog Problems{QString()};
    // The compiled bytes are dropped. The source comes as UTF-8, so a case can hold a character
    // outside the book's code page.
    CompileContents(QString::fromUtf8(Source), "c.txt", 0, Resolve, Problems);
    return Problems.Errors();
}
QStringList KeywordErrors(const char* Source) {
    TProblemLog Problems{QString()};
    CompileKeywords(QString::fromUtf8(Source), "k.txt", 0, Resolve, Problems);
    return Problems.Errors();
}

// Ten source lines give eight entries, since the comment and the blank line make none. The web
// address becomes the topic unchanged although Resolve would refuse it, so it does not pass
// through Resolve. An empty topic field, as in "Deeper group | | 3", still lets an image number
// follow.
TEST(QbcContents, IndentationGivesLevelsAndTopicsBecomeEntryNames) {
    const QString Good = QStringLiteral("# comment\n"
                                        "Start | index.htm | 9\n"
                                        "Group\n"
                                        "    Child | sub/a.htm\n"
                                        "\n"
                                        "    Deeper group | | 3\n"
                                        "        Deeper | b.htm\n"
                                        "    Back one level | index\n"
                                        "Web | HTTP://Example.org/x | 13\n"
                                        "Picture | pic.gif\n");
    const TContents Contents = ReadContents(CompiledContents(Good));
    EXPECT_TRUE(Contents.Problem.isEmpty()) << Contents.Problem.toStdString();
    struct {
        int Level;
        int Image;
        const char* Caption;
        const char* Topic;
        // Index of the parent in this same list, or -1 at the top level. "Deeper" has 3, the row
        // of "Deeper group"; "Back one level" returns to 1, the row of "Group".
        qsizetype Parent; // as the pane places it
    } const Expected[] = {
        {0, 9, "Start", "index", -1},
        {0, 0, "Group", "", -1},
        {1, 0, "Child", "sub/a", 1},
        {1, 3, "Deeper group", "", 1},
        {2, 0, "Deeper", "b", 3},
        {1, 0, "Back one level", "index", 1},
        {0, 13, "Web", "HTTP://Example.org/x", -1},
        {0, 0, "Picture", "pic.gif", -1},
    };
    // Stops the test on a wrong count, because the loop takes its bound from Contents.Items and
    // could read past the end of Expected.
    ASSERT_EQ(Contents.Items.size(), qsizetype(std::size(Expected)));
    for (qsizetype I = 0; I < Contents.Items.size(); ++I) {
        SCOPED_TRACE(I);
        const TContentsItem& Item = Contents.Items[I];
        EXPECT_EQ(Item.Record.Level, Expected[I].Level);
        EXPECT_EQ(Item.PlacedLevel, Expected[I].Level);
        EXPECT_EQ(Item.Parent, Expected[I].Parent);
        EXPECT_EQ(Item.Record.Image, Expected[I].Image);
        EXPECT_EQ(Item.Record.Caption, Expected[I].Caption);
        EXPECT_EQ(Item.Record.Topic, Expected[I].Topic);
    }
}

// After the four-byte count each record holds level, image, caption length, caption, topic length
// and topic, with four bytes for each number. "C" has no topic, so its record ends with a length
// of zero. Its two spaces make level 1 just as four do in the test above.
TEST(QbcContents, RecordBytesAreTheLittleEndianLayout) {
    const QByteArray Bytes = CompiledContents(QStringLiteral("Ab | index.htm | 2\n  C\n"));
    // The length is given because the literal is full of zero bytes, at which a plain conversion
    // would stop. The terms add up to 44: 4 for the count, 23 for "Ab" and 17 for "C".
    const QByteArray Expected("\x02\0\0\0"                                    // count
                              "\0\0\0\0\x02\0\0\0\x02\0\0\0Ab\x05\0\0\0index" // level, image
                              "\x01\0\0\0\0\0\0\0\x01\0\0\0C\0\0\0\0",
                              4 + 4 + 4 + 4 + 2 + 4 + 5 + 4 + 4 + 4 + 1 + 4);
    EXPECT_EQ(Bytes.toHex(), Expected.toHex());
}

TEST(QbcContents, CaptionsAreWrittenInTheBooksCodePage) {
    const QString Caption = QString::fromUtf8("Глава");
    // Charset 204 stands for the Cyrillic code page, where each letter takes one byte. The five
    // letters of the caption therefore make five bytes, against ten in UTF-8.
    const QByteArray Bytes = CompiledContents(Caption + u'\n', 204);
    const TContents Contents = ReadContents(Bytes);
    ASSERT_EQ(Contents.Items.size(), 1);
    EXPECT_EQ(Contents.Items[0].Record.Caption, *EncodeBookText(Caption, 204));
    EXPECT_EQ(Contents.Items[0].Record.Caption.size(), 5);
}

// Each source holds one fault. In the first, the two spaces before C match neither the 0 of A nor
// the 4 of B. In the last, the character is missing from the code page of charset 0.
TEST(QbcContents, FaultsNameFileAndLine) {
    struct {
        const char* Source;
        const char* Message;
    } const Cases[] = {
        {"A\n    B\n  C\n", "c.txt:3: the indentation matches no line above"},
        {"A | index.htm | 43\n", "c.txt:1: the image number \"43\""},
        {"A | index.htm | x\n", "c.txt:1: the image number \"x\""},
        {"A\nB | #part\n", "c.txt:2: \"#part\" names a place but no page"},
        {"A\nB | nowhere.htm#part\n", "c.txt:2: nowhere.htm names no page"},
        {"A | nowhere.htm\n", "c.txt:1: nowhere.htm names no page"},
        {"A\n | index.htm\n", "c.txt:2: the caption is empty"},
        {"A | index.htm | 1 | 2\n", "c.txt:1: a line holds at most"},
        {"A\n\xE4\xB8\xAD\n", "c.txt:2: the character \"\xE4\xB8\xAD\" (U+4E2D) cannot be written"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Source);
        const QStringList Errors = ContentsErrors(Case.Source);
        // Exactly one error is wanted: a fault must not draw a second message after it, and
        // Errors[0] below needs a list that is not empty.
        ASSERT_EQ(Errors.size(), 1) << Errors.join(u'\n').toStdString();
        EXPECT_TRUE(Errors[0].startsWith(QString::fromUtf8(Case.Message)))
            << Errors[0].toStdString();
    }
}

TEST(QbcContents, EveryFaultyLineIsToldInTheOrderOfTheLines) {
    const QStringList Errors = ContentsErrors("A | nowhere.htm\n"
                                              "B | index.htm | 99\n"
                                              "    C | sub/a.htm\n"
                                              "  D\n"
                                              "E | #x\n"
                                              "F | b.htm\n");
    ASSERT_EQ(Errors.size(), 4) << Errors.join(u'\n').toStdString();
    EXPECT_TRUE(Errors[0].startsWith("c.txt:1: nowhere.htm names no page"));
    EXPECT_TRUE(Errors[1].startsWith("c.txt:2: the image number \"99\""));
    EXPECT_TRUE(Errors[2].startsWith("c.txt:4: the indentation matches no line above"));
    EXPECT_TRUE(Errors[3].startsWith("c.txt:5: \"#x\" names a place but no page"));
}

// A compiled line is the keyword, a TAB, each topic followed by a TAB, and a CRLF. A sub-keyword
// stands after its main keyword and a comma. "Formula" has no topic in the source and takes
// "sub/a" from its sub-keyword "x"; "apple" takes "pic.gif" in the same way.
TEST(QbcKeywords, CompiledLinesAreSortedAndEveryMainKeywordHasItsOwnLine) {
    const QString Source = QStringLiteral("zebra | b.htm\n"
                                          "Formula\n"
                                          "    x | sub/a.htm\n"
                                          "Form | index.htm | b.htm\n"
                                          "    methods | b.htm\n"
                                          "    events | sub/a.htm\n"
                                          "apple\n"
                                          "    red, green | pic.gif\n");
    // Letter case does not decide the order: by byte value "Form" would stand before "apple".
    const QByteArray Expected = "apple\tpic.gif\t\r\n"
                                "apple, red, green\tpic.gif\t\r\n"
                                "Form\tindex\tb\t\r\n"
                                "Form, events\tsub/a\t\r\n"
                                "Form, methods\tb\t\r\n"
                                "Formula\tsub/a\t\r\n"
                                "Formula, x\tsub/a\t\r\n"
                                "zebra\tb\t\r\n";
    EXPECT_EQ(CompiledKeywords(Source), Expected);
}

TEST(QbcKeywords, TheOrderWrittenIsTheOrderTheIndexSearchWalks) {
    // Every keyword of the order's table that the code page holds, given in no order.
    QStringList Given;
    // Keywords of one group count as equal in the order, so the checks below compare group numbers
    // and not the texts.
    std::map<QString, size_t> GroupOf;
    for (size_t G = 0; G < OrderedKeywordGroups.size(); ++G)
        for (const char* Utf8 : OrderedKeywordGroups[G]) {
            const QString Keyword = QString::fromUtf8(Utf8);
            if (!EncodeBookText(Keyword, 0)) continue;
            Given << Keyword;
            GroupOf[Keyword] = G;
        }
    std::shuffle(Given.begin(), Given.end(), std::mt19937(5));
    QString Source;
    for (const QString& Keyword : Given)
        Source += Keyword + QStringLiteral(" | index.htm\n");
    QStringList Listed;
    for (const TKeywordItem& Item : ListKeywords(ReadKeywordLines(CompiledKeywords(Source))))
        Listed << DecodeBookText(Item.Text, 0);
    ASSERT_EQ(Listed.size(), Given.size());
    // Comparing neighbours is enough to prove the whole order. Equal groups may stand side by
    // side, as the order within a group is left open.
    for (qsizetype I = 1; I < Listed.size(); ++I)
        EXPECT_LE(GroupOf[Listed[I - 1]], GroupOf[Listed[I]])
            << Listed[I - 1].toStdString() << " before " << Listed[I].toStdString();
    // So typing a keyword finds it, or the one equal to it that comes first.
    for (const QString& Keyword : Given) {
        const int Found = WalkedKeyword(Listed, Keyword);
        ASSERT_GE(Found, 0) << Keyword.toStdString();
        EXPECT_EQ(GroupOf[Listed[Found]], GroupOf[Keyword]) << Keyword.toStdString();
        // The entry before the found one must belong to a lower group, which makes the found one
        // the first of its equals. At index 0 there is no entry before it.
        EXPECT_TRUE(Found == 0 || GroupOf[Listed[Found - 1]] < GroupOf[Keyword]);
    }
}

TEST(QbcKeywords, ThePaneListsEveryKeywordUnderItsOwnMainKeyword) {
    // Keywords that begin like another main keyword: the pane would file "Formula, x" under
    // "Form" if "Formula" had no line of its own before it.
    const QString Source = QStringLiteral("Formula\n"
                                          "    x | sub/a.htm\n"
                                          "Form\n"
                                          "    events | b.htm\n"
                                          "Form2 | index.htm\n");
    const QList<QByteArray> Lines = ReadKeywordLines(CompiledKeywords(Source));
    QList<QByteArray> Listed;
    for (const TKeywordItem& Item : ListKeywords(Lines))
        Listed << Item.Text + " -> " + SplitTopics(TopicsOfLine(Lines[Item.Line])).join(' ');
    // "Form2" stands between the sub-keyword of "Form" and "Formula". The three spaces before
    // "events" and "x" are part of the item's text. "Form" and "Formula", written without a topic,
    // show the one taken from their sub-keyword.
    EXPECT_EQ(Listed, (QList<QByteArray>{"Form -> b", "   events -> b", "Form2 -> index",
                                         "Formula -> sub/a", "   x -> sub/a"}));
}

// Each source draws one message. A main keyword is not reported as well when its sub-keyword has
// no topic, and a repeated keyword is told on its later line with the number of the first. Unlike
// the contents, keywords have two levels at most.
TEST(QbcKeywords, FaultsNameFileAndLine) {
    struct {
        const char* Source;
        const char* Message;
    } const Cases[] = {
        {"a, b | index.htm\n", "k.txt:1: a main keyword cannot hold a comma"},
        {"   sub | index.htm\n", "k.txt:1: the first line must not be indented"},
        {"a | index.htm\nb | b.htm\na | b.htm\n", "k.txt:3: the keyword \"a\" was given on line 1"},
        {"a\n  s | b.htm\n  s | index.htm\n", "k.txt:3: the sub-keyword \"s\" was given on line 2"},
        {"a | index.htm\nlonely\n", "k.txt:2: the keyword \"lonely\" leads to no topic"},
        {"a\n  s\n", "k.txt:2: the sub-keyword \"s\" leads to no topic"},
        {"a | #x\n", "k.txt:1: \"#x\" names a place but no page"},
        {"a\n  b | index.htm\n    c | index.htm\n", "k.txt:3: sub-keywords have no sub-keywords"},
        {"a\tb | index.htm\n", "k.txt:1: the keyword \"a\tb\" holds a TAB"},
        {"a\n  s\tt | index.htm\n", "k.txt:2: the keyword \"s\tt\" holds a TAB"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Source);
        const QStringList Errors = KeywordErrors(Case.Source);
        ASSERT_EQ(Errors.size(), 1) << Errors.join(u'\n').toStdString();
        EXPECT_TRUE(Errors[0].startsWith(QString::fromUtf8(Case.Message)))
            << Errors[0].toStdString();
    }
}

TEST(QbcKeywords, EveryFaultyLineIsTold) {
    // The sub-keyword of a refused keyword goes with it, unread.
    const QStringList Errors = KeywordErrors("a, b | index.htm\n"
                                             "    s | nowhere.htm\n"
                                             "c | nowhere.htm\n"
                                             "d | index.htm\n"
                                             "    t\n"
                                             "d | b.htm\n"
                                             "e\n");
    ASSERT_EQ(Errors.size(), 5) << Errors.join(u'\n').toStdString();
    EXPECT_TRUE(Errors[0].startsWith("k.txt:1: a main keyword cannot hold a comma"));
    EXPECT_TRUE(Errors[1].startsWith("k.txt:3: nowhere.htm names no page"));
    EXPECT_TRUE(Errors[2].startsWith("k.txt:5: the sub-keyword \"t\" leads to no topic"));
    EXPECT_TRUE(Errors[3].startsWith("k.txt:6: the keyword \"d\" was given on line 4"));
    EXPECT_TRUE(Errors[4].startsWith("k.txt:7: the keyword \"e\" leads to no topic"));
}

} // namespace
