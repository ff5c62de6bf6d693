// The keyword entry read as the navigation pane reads it: the lines, their TAB rules, and the
// list of main and sub-keywords with the line each leads to.
#include "book/QBKeywords.h"

#include <gtest/gtest.h>

namespace {

// Items written as in a list box: sub-keywords with their leading spaces as dots, and the line.
QStringList Listed(const QByteArray& Entry) {
    QStringList Items;
    for (const TKeywordItem& Item : ListKeywords(ReadKeywordLines(Entry))) {
        // The flag and the leading space must agree, as the listing below shows only the text.
        EXPECT_EQ(Item.Sub, Item.Text.startsWith(' '));
        Items << QStringLiteral("[%1] (%2)")
                     .arg(QString::fromLatin1(Item.Text).replace(u' ', u'.'))
                     .arg(Item.Line);
    }
    return Items;
}

TEST(Keywords, ThePaneListsMainAndSubKeywordsWithTheirLines) {
    const struct {
        QByteArray Entry;
        QStringList Items;
    } Cases[] = {
        {"Form\tt1\t\r\nForm, events\tt2\t\r\nForm, methods\tt3\t\r\n",
         {"[Form] (0)", "[...events] (1)", "[...methods] (2)"}},
        {"Button , caption\tt4\t", {"[Button] (0)", "[...caption] (0)"}},
        {"Form\tt1\t\nFormula, x\tt5\t", {"[Form] (0)", "[...x] (1)"}},
        {"Form\tt1\t\rform, x\tt6\t", {"[Form] (0)", "[form] (1)", "[...x] (1)"}},
        {"Form\tt1\t\r\nForm,   \tt7\t", {"[Form] (0)"}},
        {"Form", {}},
        {" \x01 Tabbed \x1f\tt\t\n\tt\t\n  \tt\t", {"[Tabbed] (0)"}},
        {"a, b, c\tt\t", {"[a] (0)", "[...b,.c] (0)"}},
        {", lone\tt\t", {"[] (0)", "[...lone] (0)"}},
        {QByteArray("x\tt\t\0y\tt\t", 10), {"[x] (0)"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Entry.toStdString());
        EXPECT_EQ(Listed(Case.Entry), Case.Items);
    }
}

TEST(Keywords, KeywordAndTopicsAreTheTwoSidesOfTheFirstTab) {
    // The pair \r\n is one line break. A TAB at the very start leaves the keyword empty but still
    // gives topics.
    const QList<QByteArray> Lines =
        ReadKeywordLines("Form\tt1\tt2\t\r\nno tab\r\n\tonly topics\t\nk\tt\tlast");
    ASSERT_EQ(Lines.size(), 4);
    EXPECT_EQ(KeywordOfLine(Lines[0]), "Form");
    EXPECT_EQ(TopicsOfLine(Lines[0]), "t1\tt2\t");
    EXPECT_EQ(KeywordOfLine(Lines[1]), "");
    EXPECT_EQ(TopicsOfLine(Lines[1]), "") << "a line without a TAB has no topics";
    EXPECT_EQ(KeywordOfLine(Lines[2]), "");
    EXPECT_EQ(TopicsOfLine(Lines[2]), "only topics\t");

    // Receives what stands after the last TAB, and is emptied when nothing does.
    QByteArray Untaken;
    EXPECT_EQ(SplitTopics(TopicsOfLine(Lines[0]), &Untaken), (QList<QByteArray>{"t1", "t2"}));
    EXPECT_EQ(Untaken, "");
    EXPECT_EQ(SplitTopics(TopicsOfLine(Lines[3]), &Untaken), QList<QByteArray>{"t"});
    EXPECT_EQ(Untaken, "last") << "a name without its TAB is not taken";
    EXPECT_EQ(SplitTopics("t1\tt2"), QList<QByteArray>{"t1"});
    // TABs in a row give empty names, which are kept.
    EXPECT_EQ(SplitTopics("\t\tx\t"), (QList<QByteArray>{"", "", "x"}));
    EXPECT_TRUE(SplitTopics("").isEmpty());
}

TEST(Keywords, WrittenLinesReadBackAsWritten) {
    QByteArray Out;
    AppendKeywordLine(Out, "Form", {}, {"t1", "t2"});
    // Reading splits at the first comma, the one written after Form, so the comma inside "events,
    // all" stays part of the sub-keyword.
    AppendKeywordLine(Out, "Form", "events, all", {"t3"});
    EXPECT_EQ(Out, "Form\tt1\tt2\t\r\nForm, events, all\tt3\t\r\n");
    EXPECT_EQ(Listed(Out), (QStringList{"[Form] (0)", "[...events,.all] (1)"}));
}

} // namespace
