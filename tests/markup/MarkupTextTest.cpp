// The markup room's readers of text: character references, attribute escaping, the tag
// scanner, the edit list, CSS text and colours.
#include "markup/CssColour.h"
#include "markup/CssText.h"
#include "markup/EditList.h"
#include "markup/Entities.h"
#include "markup/TagScanner.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(Entities, ReferencesReadAsABrowserReadsThem) {
    static const struct {
        const char* Text;
        // The context matters only for a legacy name without its ';'. In an attribute it stays as
        // written when a letter, as in "&ampx", or '=', as in "&copy=2", comes next; before a
        // blank or at the end it is still read.
        TEntityContext Context;
        const char16_t* Expected;
    } Cases[] = {
        {"&amp;&lt;&gt;&quot;&apos;", TEntityContext::Text, u"&<>\"'"},
        {"A &mdash; B &ndash; C&hellip;&trade;&euro;", TEntityContext::Text,
         u"A \u2014 B \u2013 C\u2026\u2122\u20ac"},
        {"&alpha;&Omega;&rarr;&hearts;&nbsp;", TEntityContext::Text,
         u"\u03b1\u03a9\u2192\u2665\u00a0"},
        // Names are case-sensitive; the upper-case legacy ones exist of their own.
        {"&MDASH; &Amp; &AMP; &COPY;", TEntityContext::Text, u"&MDASH; &Amp; & \u00a9"},
        // The legacy few need no ';', the longest of them that starts the run is read.
        {"&copy 2024 &amp &lt;x&gt", TEntityContext::Text, u"\u00a9 2024 & <x>"},
        {"&notit; &nbspx", TEntityContext::Text, u"\u00acit; \u00a0x"},
        // A name that needs its ';' is left as written without it.
        {"&mdash and &hellip", TEntityContext::Text, u"&mdash and &hellip"},
        // In an attribute a legacy name that runs on is part of a query.
        {"?a=1&copy=2&ampx&amp x&lt;", TEntityContext::Attribute, u"?a=1&copy=2&ampx& x<"},
        {"?a=1&copy", TEntityContext::Attribute, u"?a=1\u00a9"},
        {"&#38;&#x26;&#X26;&#38 &#x41B", TEntityContext::Text, u"&&&& \u041b"},
        // Numbers that are no character, and the Windows-1252 ones.
        {"&#0;&#xD800;&#x110000;&#99999999999999;", TEntityContext::Text,
         u"\ufffd\ufffd\ufffd\ufffd"},
        {"&#150;&#x80;&#159;", TEntityContext::Text, u"\u2013\u20ac\u0178"},
        {"&#; &#x; &; & &unknown; a&", TEntityContext::Text, u"&#; &#x; &; & &unknown; a&"},
        {"&#x1F600;", TEntityContext::Text, u"\U0001F600"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(DecodeEntities(QString::fromUtf8(Case.Text), Case.Context),
                  QString::fromUtf16(Case.Expected));
    }
    // A long run after '&' is read once, and stays.
    const QString Run = u'&' + QString(100000, u'a');
    EXPECT_EQ(DecodeEntities(Run), Run);
    // The bare name goes in, without '&' or ';', and its case counts; 0 stands for no such name.
    EXPECT_EQ(NamedEntity(u"mdash"), u'\u2014');
    EXPECT_EQ(NamedEntity(u"Mdash"), 0);
}

TEST(Entities, AttributeValuesAreEscapedForTheirQuote) {
    static const struct {
        const char* Value;
        // Only the quote that would end the value is escaped, and '&' in every row. A zero Quote
        // escapes the double quote, just as '"' does.
        char Quote;
        const char* Expected;
    } Cases[] = {
        {"a&b \"c\" 'd'", '"', "a&amp;b &quot;c&quot; 'd'"},
        {"a&b \"c\" 'd'", '\'', "a&amp;b \"c\" &#39;d&#39;"},
        {"a&b \"c\"", 0, "a&amp;b &quot;c&quot;"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        const QString Value = QString::fromUtf8(Case.Value);
        EXPECT_EQ(EscapeAttribute(Value, QChar(Case.Quote)), QString::fromUtf8(Case.Expected));
        // What is written reads back as it was.
        EXPECT_EQ(
            DecodeEntities(EscapeAttribute(Value, QChar(Case.Quote)), TEntityContext::Attribute),
            Value);
    }
    // The surrounding double quotes are part of the result, so it can be put straight after '='.
    EXPECT_EQ(QuotedAttribute(u"x\"&"), "\"x&quot;&amp;\"");
}

TEST(TagScanner, TagsAttributesAndTheirPlaces) {
    // The text holds what could mislead a scanner: a link inside a comment, a ">" inside a quoted
    // value, markup inside a title, an end tag that only begins like "</style>", and an input that
    // ends in the middle of a value.
    const QString Html = QStringLiteral(
        "<!DOCTYPE html><!-- <a href=no> --><A HREF=\"a&amp;b.htm\" Target=top>x</A>"
        "<img src='p.png' alt=\"a > b\" hidden><input value=v&lt;w/></p>"
        "<title>T <b>&mdash;</b> x</title><style>p{}</stylex></style><br/><a href=\"open");
    TTagScanner Scanner(Html, true);
    TTag Tag;
    QStringList Read;
    std::vector<TTag> Tags;
    while (Scanner.Next(Tag)) {
        Read.append((Tag.IsEnd ? "/" : "") + Tag.Name);
        // Next fills the same Tag on each round, so a copy is kept for the checks on places below.
        Tags.push_back(Tag);
    }
    // Names come out in lower case, and the doctype is not reported. Neither is the "<b>" in the
    // title, whose content is passed over as raw text. "/p" shows that end tags are not paired
    // with start tags. The fixed indices into Tags below follow this list.
    EXPECT_EQ(Read, QStringList({"!--", "a", "/a", "img", "input", "/p", "title", "/title", "style",
                                 "/style", "br", "a"}));
    const TAttr* Href = Tags[1].Attr("href");
    ASSERT_TRUE(Href);
    EXPECT_EQ(Href->Value, "a&b.htm");
    // ValueStart and ValueEnd are places in Html and take in the quotes, 13 characters here.
    // TextStart and TextLength leave them out, giving the 11 of "a&amp;b.htm". Both cover the text
    // as written, while Value is the decoded form, so an edit has to use the places and not the
    // length of Value.
    EXPECT_EQ(Html.mid(Href->ValueStart, Href->ValueEnd - Href->ValueStart), "\"a&amp;b.htm\"");
    EXPECT_EQ(Html.mid(Href->TextStart(), Href->TextLength(Html)), "a&amp;b.htm");
    EXPECT_EQ(Href->Quote, u'"');
    EXPECT_EQ(Tags[1].Value("target"), "top");
    EXPECT_EQ(Tags[3].Value("alt"), "a > b");
    ASSERT_TRUE(Tags[3].Attr("hidden"));
    // A bare attribute is present but has no value, which HasValue tells apart.
    EXPECT_FALSE(Tags[3].Attr("hidden")->HasValue());
    // An unquoted value runs up to the ">", so the "/" belongs to it and doesn't close the tag.
    EXPECT_EQ(Tags[4].Value("value"), "v<w/");
    // A title's content is text, read as a caption reads.
    EXPECT_EQ(RawTextOf(Html, Tags[6]), QString::fromUtf16(u"T <b>\u2014</b> x"));
    // Raw content lies between End and RawEnd. "</stylex>" is inside it because the name in an end
    // tag must match as a whole.
    EXPECT_EQ(Html.mid(Tags[8].End, Tags[8].RawEnd - Tags[8].End), "p{}</stylex>");
    // A value whose quote never closes runs to the end.
    const TAttr* Open = Tags[11].Attr("href");
    ASSERT_TRUE(Open);
    EXPECT_EQ(Open->Value, "open");
    // With no closing quote there is only the opening one to leave out, so the text is all four
    // letters up to the end of Html.
    EXPECT_EQ(Html.mid(Open->TextStart(), Open->TextLength(Html)), "open");
}

TEST(EditList, EditsAreMadeInOnePassInTheirOrder) {
    // All places refer to the text as it was before any edit, so edits may be added in any order
    // without allowing for each other. On "abcdef" the two inserts come first, "a" stays, "bc"
    // goes, "d" stays, "e" becomes "E" and "f" stays.
    TEditList Edits;
    EXPECT_EQ(Edits.ApplyTo("abc"), "abc");
    Edits.Replace(4, 5, "E");  // "e"
    Edits.Insert(0, "[");      // before everything
    Edits.Insert(0, "(");      // after the one added first at the same place
    Edits.Remove(1, 3);        // "bc"
    Edits.Replace(2, 3, "no"); // inside the removal: left out
    EXPECT_EQ(Edits.ApplyTo("abcdef"), "[(adEf");
    // Count serves as a mark: TakeBackTo drops what was added after it and keeps the earlier
    // edits, which can be applied again.
    const size_t Kept = Edits.Count();
    Edits.Insert(6, "!");
    Edits.TakeBackTo(Kept);
    EXPECT_EQ(Edits.ApplyTo("abcdef"), "[(adEf");
}

TEST(CssText, StringsEscapesImportsAndDeclarations) {
    static const struct {
        const char* Escaped;
        const char16_t* Text;
    } Escapes[] = {
        {"a\\62 c", u"abc"}, {"\\26\\", u"&"},           {"\\0 x", u"\ufffdx"},
        {"a\\\"b", u"a\"b"}, {"\\1F600", u"\U0001F600"}, {"line\\\nend", u"lineend"},
    };
    // A hex escape swallows one blank after it, so "\62 c" gives "bc". A backslash before a line
    // end joins the lines, a lone one at the very end vanishes, and code zero becomes U+FFFD.
    for (const auto& Case : Escapes) {
        SCOPED_TRACE(Case.Escaped);
        EXPECT_EQ(UnescapeCss(QString::fromUtf8(Case.Escaped)), QString::fromUtf16(Case.Text));
    }
    const QString Strings = QStringLiteral("'a\\'b' \"x\ny\"");
    // The result is the index of the closing quote itself, 5 here, as the escaped quote at 3
    // doesn't count. The string opened at 7 meets a bare line end before its quote, hence -1.
    EXPECT_EQ(CssStringEnd(Strings, 0, Strings.size()), 5);
    EXPECT_EQ(CssStringEnd(Strings, 7, Strings.size()), -1);
    // Blanks and comments are skipped in turn: 2 + 7 + 1 + 7 gives 17, the index of "a".
    EXPECT_EQ(SkipCssBlanks(u"  /* x */ /* y */a", 0), 17);

    const std::vector<TSheetImport> Imports =
        SheetImports(u"@charset \"utf-8\"; /* c */ @import url(\"a.css\") screen;"
                     u"@import 'b.css';@import;p{} @import \"late.css\";");
    // "@charset" and comments may come before an import, and one without an address is passed
    // over. The rule "p{}" ends the search, so "late.css" is not listed.
    ASSERT_EQ(Imports.size(), 2u);
    EXPECT_EQ(Imports[0].Href, "a.css");
    EXPECT_EQ(Imports[0].Media.trimmed(), u"screen");
    EXPECT_EQ(Imports[1].Href, "b.css");

    QStringList Read;
    // A ";" inside brackets or quotes doesn't split. Names are put in lower case except those
    // starting with "--", and a piece lacking a colon or a name, such as "b" or ":no", is skipped.
    // "! important" is taken off the value and passed as the flag, shown as "!" below.
    ForEachCssDeclaration(u"COLOR: Red ; --Main:a;b;x:url(a;b) ! important;content:'a;b';:no;",
                          [&](const QString& Name, QStringView Value, bool Important) {
                              Read.append(Name + u'=' + Value.toString() + (Important ? "!" : ""));
                          });
    EXPECT_EQ(Read, QStringList({"color=Red", "--Main=a", "x=url(a;b)!", "content='a;b'"}));
}

TEST(CssColour, ColoursAreReadAsABrowserReadsThem) {
    static const struct {
        const char* Value;
        bool Colour;
        // Alpha runs from 0 to 255 like the others, and fractions are rounded: 25% of 255 is
        // 63.75, so 64, and 50% is 127.5, so 128. Numbers out of range are clamped, 300 to 255 and
        // -5 to 0.
        int Red, Green, Blue, Alpha;
    } Cases[] = {
        {"Navy", true, 0, 0, 128, 255},
        {"rebeccapurple", true, 0x66, 0x33, 0x99, 255},
        {"transparent", true, 0, 0, 0, 0},
        {"#abc", true, 0xAA, 0xBB, 0xCC, 255},
        {"#abcd", true, 0xAA, 0xBB, 0xCC, 0xDD},
        {"#102030", true, 0x10, 0x20, 0x30, 255},
        // the alpha of eight digits comes last, as CSS writes it
        {"#10203040", true, 0x10, 0x20, 0x30, 0x40},
        {"rgb(1, 2, 3)", true, 1, 2, 3, 255},
        {"RGBA(100%, 0%, 50%, 0.5)", true, 255, 0, 128, 128},
        {"rgb(1 2 3 / 25%)", true, 1, 2, 3, 64},
        {"rgb(300, -5, 3)", true, 255, 0, 3, 255},
        {"hsl(120, 100%, 25%)", true, 0, 128, 0, 255},
        {"hsla(0deg 100% 50% / 0)", true, 255, 0, 0, 0},
        {"#12345", false, 0, 0, 0, 0},
        {"#ggg", false, 0, 0, 0, 0},
        {"rgb(1, 2)", false, 0, 0, 0, 0},
        {"rgb(1, 2, 3", false, 0, 0, 0, 0},
        {"hsl(1, 2, 3)", false, 0, 0, 0, 0},
        {"url(x.png)", false, 0, 0, 0, 0},
        {"notacolour", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        const std::optional<TCssColour> C = ReadCssColour(QString::fromUtf8(Case.Value));
        ASSERT_EQ(C.has_value(), Case.Colour);
        // A refused value has no parts to compare, so the zeros in those rows are only fillers.
        if (!C) continue;
        EXPECT_EQ(C->Red, Case.Red);
        EXPECT_EQ(C->Green, Case.Green);
        EXPECT_EQ(C->Blue, Case.Blue);
        EXPECT_EQ(C->Alpha, Case.Alpha);
    }
}
