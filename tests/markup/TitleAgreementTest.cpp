// qbc and the reader read a page's title with the same scanner and entity table: the title qbc
// writes into a book's directory is the caption the reader shows for the page.
#include "platform/viewer/HtmlMarkup.h"
#include "tools/qbcPages.h"

#include <gtest/gtest.h>

TEST(TitleAgreement, QbcsDirectoryTitleIsTheReadersCaption) {
    static const struct {
        const char* Html;
        const char16_t* Title;
    } Cases[] = {
        {"<title>Intro &mdash; Part&nbsp;1</title>", u"Intro \u2014 Part\u00a01"},
        {"<TITLE>A &amp B &copy 2024 &hellip;</TITLE>", u"A & B \u00a9 2024 \u2026"},
        {"<title>&MDASH; &Eacute;t&eacute; &#x2014; &#151;</title>",
         u"&MDASH; \u00c9t\u00e9 \u2014 \u2014"},
        {"<title>\n  a <b>b</b>\n c </title>", u"a <b>b</b> c"},
        {"<title>never closed &lt;", u"never closed <"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Html);
        const QString Html = QString::fromUtf8(Case.Html);
        const QString Expected = QString::fromUtf16(Case.Title);
        EXPECT_EQ(ScanPage(Html).Title, Expected);
        EXPECT_EQ(PreparePage(Html).Title, Expected);
    }
}
