// The markup scanner: link and picture names kept as written, what the page is mended with,
// targets, charsets, framesets and frame sizes.
#include "platform/viewer/HtmlMarkup.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>
#include <map>

// Feeds literal page strings to the page preparer and checks the mended markup it returns together
// with what it collected on the way: links, pictures, style sheets, width limits and the marks of
// the main block. Most tests are tables of cases, run in a loop that names the failing case; two
// of the tables go through one shared helper that puts a style block before the page. Style sheets
// come in through a callback, which also records the names asked for, so the order and number of
// requests can be checked. The text page, charset and frame functions are also called directly,
// and the tests share no state, so each can run alone.
TEST(HtmlMarkup, LinksAndPicturesKeepTheirNamesAndTargets) {
    const TPreparedPage P =
        PreparePage("<html><head><title>A &amp; B</title><base target=main></head><body>"
                    "<a href=\"|ABOUT\" target=\"Popup\">about</a>"
                    "<A HREF='Intro Page.htm#Section 2'>intro</A>"
                    "<a href=http://Example.com/x?a=1&amp;b=2>web</a>"
                    "<a name=top>no link</a>"
                    "<img src=\"pics\\Logo.GIF\" width=10><img SRC=a.png>"
                    "<!-- <a href=hidden.htm>x</a> --><script>var s='<a href=no.htm>';</script>"
                    "</body></html>");
    // Three of the six anchors written in the page count: the one with only a name, the one in the
    // comment and the one in the script do not. This is an ASSERT because the lines below index
    // the list and must not run on a shorter one.
    ASSERT_EQ(P.Links.size(), 3u);
    EXPECT_EQ(P.Links[0].URL, "|ABOUT");
    EXPECT_EQ(P.Links[0].Target, "Popup");
    EXPECT_EQ(P.Links[1].URL, "Intro Page.htm#Section 2");
    // A link without a target keeps an empty one here; the page's base target is not copied into
    // it but reported apart, as BaseTarget.
    EXPECT_EQ(P.Links[1].Target, "");
    // Entities are decoded in the collected address, so &amp; becomes a plain &, while the
    // capitals of the host stay as written.
    EXPECT_EQ(P.Links[2].URL, "http://Example.com/x?a=1&b=2");
    // The list follows page order, and a picture's place in it is the number that its rewritten
    // src carries.
    EXPECT_EQ(P.Images, QStringList({"pics\\Logo.GIF", "a.png"}));
    EXPECT_EQ(P.Title, "A & B");
    EXPECT_EQ(P.BaseTarget, "main");
    EXPECT_TRUE(P.Html.contains("<a href=\"" + LinkHref(0) + "\" target="));
    // Only the value is replaced: the attribute name keeps its capitals, and the new value is in
    // double quotes although the page used single ones.
    EXPECT_TRUE(P.Html.contains("HREF=\"" + LinkHref(1) + "\">intro"));
    EXPECT_TRUE(P.Html.contains("src=\"" + ImageSrc(0) + "\" width=10"));
    EXPECT_TRUE(P.Html.contains("<a name=top>"));
    // Script text passes through as it is; rewriting the address inside it would change a string
    // of the script.
    EXPECT_TRUE(P.Html.contains("var s='<a href=no.htm>'"));
    // The number must survive the way into the markup and back, since it is what leads from a
    // rewritten address to the entry in Links.
    EXPECT_EQ(LinkIndexOf(LinkHref(2)), 2);
    EXPECT_EQ(ImageIndexOf(ImageSrc(1)), 1);
    // An address that was not made by LinkHref gives -1, which cannot be mistaken for an index.
    EXPECT_EQ(LinkIndexOf("page.htm"), -1);
}

TEST(HtmlMarkup, DamagedMarkupNeverBreaksTheScanner) {
    // Each string stops or goes wrong at a different point: in a tag name, before or after an
    // equals sign, inside a quoted value, in a comment, in a script, in an end tag. The last one
    // has tabs and line breaks around the equals sign, which HTML allows, and an end tag that is
    // cut off.
    const char* Cases[] = {"<",
                           "<a",
                           "<a href",
                           "<a href=",
                           "<a href=\"open",
                           "<img src='x",
                           "<!--",
                           "<script>",
                           "<a href=x.htm target",
                           "<<<>>>",
                           "</",
                           "<frameset rows=",
                           "<a\thref\n=\nx.htm>ok</a"};
    for (const char* C : Cases) {
        const TPreparedPage P = PreparePage(QString::fromLatin1(C));
        // Not null is weaker than not empty: a page of which nothing is left may give an empty
        // string, but the preparer must still return a string it has built.
        EXPECT_FALSE(P.Html.isNull()) << C;
        // The results of this call and the next are dropped; it is enough that both come back from
        // damaged input.
        ParseFrameSet(QString::fromLatin1(C));
        DeclaredCharset(QByteArray(C));
    }
    // A quote that is never closed runs to the end of the page, so the value is what was read up
    // to there and the link is still counted.
    EXPECT_EQ(PreparePage("<a href=\"open").Links.at(0).URL, "open");
}

TEST(HtmlMarkup, PagesAreMendedWhereTheTextEngineFallsShort) {
    // The whole output is compared, so a blank or a quote too many fails a case. In the var()
    // case, --bg leads to --accent and so to #c00000; the paragraph asks for --none, which is not
    // defined, and gets #c00000 through its fallback; the i element has no fallback, so its
    // var(--none) stays as written.
    struct {
        const char* Rule;
        // Both strings are read as Latin-1, one byte to one character, so a character outside
        // ASCII can be written as an escape such as \xb6.
        const char* Page;
        // Link numbers in the expected text count only links that remain: when a hidden section
        // takes its link with it, the next link of the page becomes qbvlink:0.
        const char* Html;
    } Cases[] = {
        {"style sheets reach the engine in the elements' styles, not as links or blocks",
         "<link rel=stylesheet href=\"a b.css\">x<LINK REL=\"Stylesheet\" TYPE=\"text/x-css\" "
         "href='a.css' /><STYLE type=text/css>p { color: red }</Style >y",
         "xy"},
        {"an alternate sheet stays off", "<link rel=\"alternate stylesheet\" href=\"b.css\">",
         "<link rel=\"alternate stylesheet\" href=\"b.css\"/>"},
        {"a comment leaves the space after it", "Chapter 1<!-- x --> for", "Chapter 1 for"},
        {"comments in a row and one holding tags", "a <!-- <p>one</p> --><!--two--> b", "a  b"},
        {"inline display:none leaves the element out, nested ones too",
         "<p>a</p><div style=\"color:red; display: none\">menu<div>inner</div></div><p>b</p>",
         "<p>a</p><p>b</p>"},
        {"the hidden attribute, and its links go with it",
         "<section hidden><a href=x.htm>x</a><img src=x.png></section><a href=y.htm>y</a>",
         "<a href=\"qbvlink:0\">y</a>"},
        {"a hidden picture", "<img hidden src=a.png>b", "b"},
        {"class, element and id rules of the page's sheets",
         "<style>.menu{display:none} nav { DISPLAY : none !important } #dlg{display:none}</style>"
         "<nav>n</nav><div class=\"wide menu\">m</div><div id=dlg>d</div><p class=menu "
         "style=\"display:block\">kept</p><div class=wide>kept</div>",
         "<p class=menu style=\"display:block\">kept</p><div class=wide>kept</div>"},
        {"an element with a class, a later rule winning, compound selectors left alone",
         "<style>div.x, .y {display:none} .y{display:inline} .a .b{display:none}</style>"
         "<div class=x>1</div><p class=x>2</p><span class=y>3</span><i class=b>4</i>",
         "<p class=x>2</p><span class=y>3</span><i class=b>4</i>"},
        {"rules under @media apply on the screen, not in print nor by the screen's size",
         "<style>@media print { .a { display: none } } @media screen, print { .b { display: none"
         " } } @media all and (max-width: 900px) { .c { display: none } } @MEDIA ALL{.d{display:"
         "none}}</style><p class=a>a</p><p class=b>b</p><p class=c>c</p><p class=d>d</p>",
         "<p class=a>a</p><p class=c>c</p>"},
        {"a closed dialog and a template",
         "<dialog>d</dialog><template>t</template>"
         "<dialog open>o</dialog>",
         "<dialog open>o</dialog>"},
        {"elements whose end tag is left out end where the next begins or their holder ends",
         "<ul><li hidden>a<ul><li>b</li></ul></li><li>c</ul><p hidden>x<b>y</b><p>z"
         "<div><p hidden>q</div><p style=display:none>r<table><tr><td hidden>1<td>2</table>"
         "<p hidden>to the end",
         "<ul><li>c</ul><p>z<div></div><table><tr><td>2</table>"},
        {"a page hiding itself until a script shows it is shown",
         "<style>body, html { display: none }</style><body style=\"display:none\">text</body>",
         "<body style=\"display:none\">text</body>"},
        {"a hidden element never closed is shown rather than the page lost",
         "<div hidden><a href=x.htm>rest</a>", "<div hidden><a href=\"qbvlink:0\">rest</a>"},
        {"var() takes :root properties, in sheets and style attributes",
         "<style>:root { --accent: #c00000; --bg: var(--accent) } h1 { color: var(--accent) }"
         " p { color: var(--none, var(--bg)) } i { color: var(--none) }</style>"
         "<h1 style=\"background: var(--bg)\">t</h1><p>p</p><i>i</i>",
         "<h1 style=\"color: #c00000\" style=\"background: #c00000\">t</h1>"
         "<p style=\"color: #c00000\">p</p><i style=\"color: var(--none)\">i</i>"},
    };
    for (const auto& C : Cases) {
        // Adds the rule to the message of any check that fails in this round of the loop; without
        // it only the two strings would be shown.
        SCOPED_TRACE(C.Rule);
        EXPECT_EQ(PreparePage(QString::fromLatin1(C.Page)).Html, QString::fromLatin1(C.Html));
    }
}

// A page read after a <style> block, and what the text engine gets of it.
struct TStyledCase {
    const char* Rule;
    // Rules alone, without tags; ExpectStyled wraps them in a style block and sets it before Page.
    const char* Css;
    const char* Page;
    // The style block does not appear here, because the preparer takes it out of the page once its
    // rules are read.
    const char* Html;
};

// Taking the array by reference lets the compiler work out N, so a table can grow without a count
// to keep in step; passed as a pointer it would lose its length and the range loop would not
// compile.
template <size_t N> void ExpectStyled(const TStyledCase (&Cases)[N]) {
    for (const TStyledCase& C : Cases) {
        SCOPED_TRACE(C.Rule);
        const QString Style = QStringLiteral("<style>%1</style>").arg(QString::fromLatin1(C.Css));
        // The result is compared as UTF-8 bytes, while Css and Page are read as Latin-1. Expected
        // text in these tables must therefore be ASCII or UTF-8; a bare \xb6 would work in Page
        // but never match here.
        EXPECT_EQ(PreparePage(Style + QString::fromLatin1(C.Page)).Html.toStdString(), C.Html);
    }
}

TEST(HtmlMarkup, InvisibleElementsAndOnesInsideWhatRulesNameAreLeftOut) {
    // Ranking follows CSS specificity. For the list under li.current, ".toc li ul" has one class
    // and two elements, ".toc li.current ul" two classes and two elements, so the list stays open
    // and its neighbour is shut. ".x .y" with two classes beats the later ".y" with one, and of
    // the two equal ".p .q" rules the later wins. Selectors see the names the page uses, not the
    // replaced ones: "div *" spares the div directly inside nav, although nav itself comes out as
    // a div.
    const TStyledCase Cases[] = {
        {"visibility:hidden by a class rule, links and all; a hover rule shows nothing",
         "a.headerlink { visibility: hidden } h1:hover > a.headerlink { visibility: visible }",
         "<h1>Title<a class=headerlink href=\"#t\">\xb6</a></h1><a href=x.htm>x</a>",
         "<h1>Title</h1><a href=\"qbvlink:0\">x</a>"},
        {"inline, by element and by id, and collapse",
         "span { visibility: hidden } #x { visibility: collapse }",
         "<p style=\"visibility:hidden\">a</p><span>b</span><div id=x>c</div><p>d</p>", "<p>d</p>"},
        {"a style attribute or a stronger rule shows it again; another display does not",
         ".x { visibility: hidden } #y { visibility: visible } .z { visibility: hidden; "
         "display: block }",
         "<b class=x style=\"visibility: visible\">1</b><b class=x id=y>2</b><b class=z>3</b>"
         "<b class=x style=display:inline>4</b>",
         "<b class=x style=\"visibility: visible\">1</b><b class=x id=y>2</b>"},
        {"pseudo-classes and pseudo-elements hide nothing",
         "a.headerlink:hover { visibility: hidden } p:first-child { display: none }"
         " li::marker { display: none } .a:hover .b { display: none }",
         "<a class=headerlink>1</a><p>2</p><ul><li>3</ul><div class=a><i class=b>4</i></div>",
         "<a class=headerlink>1</a><p>2</p><ul><li>3</ul><div class=a><i class=b>4</i></div>"},
        {"elements inside ones that rules name, however deep",
         "div.related h3 { display: none } .sidebar .search { display: none }\n"
         "nav\tul { display: none }",
         "<div class=related><h3>gone</h3></div><h3>kept</h3><div class=\"wide sidebar\"><div>"
         "<form class=search>gone</form></div></div><p class=search>kept</p>"
         "<nav><div><ul><li>gone</ul></div></nav><ul><li>kept</ul>",
         "<div class=related></div><h3>kept</h3><div class=\"wide sidebar\"><div></div></div>"
         "<p class=search>kept</p><div><div></div></div><ul><li>kept</ul>"},
        {"the rule that ranks highest wins, of those inside others and plain ones",
         ".toc li ul { display: none } .toc li.current ul { display: block }"
         " .x .y { display: none } .y { display: block } .p .q { display: none }"
         " .p .q { display: inline }",
         "<div class=toc><ul><li class=current>a<ul><li>open</ul><li>b<ul><li>shut</ul></ul>"
         "</div><div class=x><i class=y>gone</i></div><div class=p><i class=q>kept</i></div>",
         "<div class=toc><ul><li class=current>a<ul><li>open</ul><li>b</ul></div>"
         "<div class=x></div><div class=p><i class=q>kept</i></div>"},
        {"what is open around an element: ends left out, end tags that close nothing",
         ".a .b { display: none }",
         "<p class=a>x<div><i class=b>kept</i></div><ul class=a><li>y</span></div><li>"
         "<i class=b>gone</i></ul><i class=b>kept</i>",
         "<p class=a>x<div><i class=b>kept</i></div><ul class=a><li>y</span></div><li></ul>"
         "<i class=b>kept</i>"},
        {"children, neighbours, attributes, two classes, any element, negation",
         "nav > ul { display: none } h1 + p { display: none } div ul[x] { display: none }"
         " .a.b i { display: none } div * { display: none } h2 ~ b:not(.k) { display: none }"
         " ol li:nth-child(2n) { display: none } [data-x|=en] {display: none}",
         "<nav><div><ul><li>1</ul></div><ul><li>2</ul></nav><h1>3</h1><p>4</p><p>5</p>"
         "<div class=\"a b\"><i>6</i></div><h2>7</h2><b>8</b><b class=k>9</b><i>10</i><b>11</b>"
         "<ol><li>12<li>13<li>14</ol><p data-x=en-gb>15</p><p data-x=enx>16</p>",
         "<div><div></div></div><h1>3</h1><p>5</p><div class=\"a b\"></div><h2>7</h2>"
         "<b class=k>9</b><i>10</i><ol><li>12<li>14</ol><p data-x=enx>16</p>"},
        {"what the text engine's own reader stops at leaves the rules after it in force",
         "ol.simple > li:not(:first-child) > p { display: none } .x { display: none }"
         " p:lang(en), .y { display: none } a::before, .z { display: none }",
         "<ol class=simple><li><p>1</p><li><p>2</p></ol><p class=x>3</p><p class=y>4</p>"
         "<p class=z>5</p>",
         "<ol class=simple><li><p>1</p><li></ol>"},
    };
    // Each case gets a fresh page, so no rule of one case can reach the next.
    ExpectStyled(Cases);
    // A sheet read inside the elements it names applies to what follows within them.
    EXPECT_EQ(
        PreparePage("<div class=a><style>.a .b{display:none}</style><i class=b>x</i></div>").Html,
        "<div class=a></div>");
}

TEST(HtmlMarkup, SheetRulesReachTheEngineAsEachElementsOwnStyleInCascadeOrder) {
    const TStyledCase Cases[] = {
        {"by specificity, then the later rule",
         "p { color: red } .a { color: blue } p { color: green } #x { color: black }",
         "<p class=a>1</p><p>2</p><p id=x class=a>3</p>",
         "<p style=\"color: blue\" class=a>1</p><p style=\"color: green\">2</p>"
         "<p style=\"color: black\" id=x class=a>3</p>"},
        {"!important over specificity", "#x { color: red } p { color: blue !important }",
         "<p id=x>1</p>", "<p style=\"color: blue\" id=x>1</p>"},
        {"what the engine does not read is left out; a shorthand keeps its place after its part",
         "p { margin-top: 4px; display: block; transition: all 1s; margin: 0; hyphens: auto }",
         "<p>1</p>", "<p style=\"margin-top: 4px; margin: 0\">1</p>"},
        {"block properties reach the blocks inside, not what is inline",
         "div.body { line-height: 20px; color: #333 }", "<div class=body><p>a <b>b</b></p></div>",
         "<div style=\"line-height: 20px; color: #333\" class=body><p style=\"line-height: "
         "20px\">a <b>b</b></p></div>"},
        {"the element's own style and attributes come after the rules, and win",
         "p { text-align: left; color: red }", "<p align=center style=\"color: blue\">x</p>",
         "<p style=\"text-align: left; color: red\" align=center style=\"color: blue\">x</p>"},
        {"a selector in a list and again in a later rule",
         ".a, .b { color: red } .b { color: blue }", "<i class=\"a b\">x</i>",
         "<i style=\"color: blue\" class=\"a b\">x</i>"},
        {"links, first children; states the page cannot be in match nothing",
         "a:link { color: red } li:first-child { color: blue } a:visited, a:hover { color: green }"
         " li:last-child { color: green }",
         "<a href=x>1</a><a name=y>2</a><ul><li>3<li>4</ul>",
         "<a style=\"color: red\" href=\"qbvlink:0\">1</a><a name=y>2</a><ul><li "
         "style=\"color: blue\">3<li>4</ul>"},
        {"a value that gives the property back leaves it out",
         "p { color: red } .a { color: unset;"
         " background: #eee } .b { background: INHERIT }",
         "<p class=a>1</p><p class=\"a b\">2</p>",
         "<p style=\"background: #eee\" class=a>1</p><p class=\"a b\">2</p>"},
        {"blocks shown inline reach the engine as spans, ended where they end",
         "div.related li { display: inline } h1 { display: inline-block }",
         "<div class=related><ul><li>a</li><li>b<li>c</ul></div><h1>t</h1>"
         "<p style=\"display: inline\">x<p>y<table style=display:inline><tr><td>z</table>",
         "<div class=related><ul><span>a</span><span>b</span><span>c</span></ul></div>"
         "<span>t</span><span style=\"display: inline\">x</span><p>y<table "
         "style=display:inline><tr><td>z</table>"},
        {"quotes in a value", "p { font-family: \"Lucida Grande\", 'A&B' }", "<p>x</p>",
         "<p style=\"font-family: &quot;Lucida Grande&quot;, 'A&amp;B'\">x</p>"},
    };
    ExpectStyled(Cases);
}

TEST(HtmlMarkup, StyleSheetsAreAskedForByTheirNamesAndHiddenLinksKeepTheRestInOrder) {
    // Filled by the callback below while PreparePage runs, so it must be declared before the call.
    QStringList Asked;
    const TPreparedPage P =
        PreparePage("<link rel=stylesheet href=\"css\\Main Sheet.css\"><link rel=icon href=i.png>"
                    "<link rel='STYLESHEET' type=text/css href=|Print.css>"
                    "<div hidden><a href=gone.htm>x</a><link rel=stylesheet href=gone.css></div>"
                    "<a href=kept.htm>kept</a>",
                    0, [&](const QString& Src) -> std::optional<QString> {
                        Asked << Src;
                        // This is an optional that holds an empty string, which means a sheet that
                        // was found but has no rules. Returning nullopt would mean that there is
                        // no such sheet, and the count of three below would fail.
                        return QString();
                    });
    // Names reach the callback as the page wrote them, with blanks, capitals, backslash and
    // leading bar. The icon link is not asked for, while the sheet linked inside the hidden div
    // is.
    EXPECT_EQ(Asked, QStringList({"css\\Main Sheet.css", "|Print.css", "gone.css"}))
        << "a sheet applies wherever its link stands";
    EXPECT_EQ(P.Sheets.keys().size(), 3);
    // The callback saw "css\\Main Sheet.css", but the key is in lower case, so a lookup in Sheets
    // must use the lower-case name.
    EXPECT_TRUE(P.Sheets.contains("css\\main sheet.css"));
    // The link in the hidden div leaves the list as well as the markup; otherwise the numbers in
    // the markup and the places in Links would drift apart.
    ASSERT_EQ(P.Links.size(), 1u);
    EXPECT_EQ(P.Links[0].URL, "kept.htm");
    // Only links to style sheets are dropped. The icon link stays, closed with a slash, and the
    // kept anchor has number 0 because the hidden one no longer counts.
    EXPECT_EQ(P.Html, "<link rel=icon href=i.png/><a href=\"qbvlink:0\">kept</a>");
}

TEST(HtmlMarkup, PicturesInPercentGetPixelsOfTheViewersWidth) {
    struct {
        const char* Page;
        // The width that percentages are taken from: 12.5 % of 800 gives 100. With 0 there is
        // nothing to take them from, so width=50% stays as written and a max-width of 100% sets no
        // limit.
        int ViewWidth;
        // A width in the style goes before the width attribute: 25% of 400 gives 100 although the
        // attribute says 300. A width in em is not turned into pixels, so there the attribute
        // counts. For max-width:100% at 400, a picture of 800 by 600 becomes 400 by 300, the
        // height cut in the same proportion.
        const char* Html;
        // Set by a percentage on a picture, even when ViewWidth is 0 and nothing could be worked
        // out yet. Widths in pixels leave it false, and so does a percentage on a table cell,
        // which is not touched.
        bool WidthDependent;
        // One entry for each picture with a src, in the order of Images. A number is a limit still
        // to be applied once the picture's own size is known; 0 means nothing is left to do,
        // because there is no limit or the width attribute already settled it. In the last case
        // the limits are 100% and 50% of 600, and the picture button gets 0, since the rules name
        // only img and .thumb.
        QList<int> MaxWidths;
    } Cases[] = {
        {"<img src=a.png width=50%>", 400, "<img src=\"qbvimg:0\" width=\"200\">", true, {0}},
        {"<img style=\"width: 25%\" src=a.png width=300>",
         400,
         "<img style=\"width: 25%\" src=\"qbvimg:0\" width=\"100\">",
         true,
         {0}},
        {"<IMG style=\"border: 0; width: 120PX\">",
         400,
         "<IMG width=\"120\" style=\"border: 0; width: 120PX\">",
         false,
         {}},
        {"<img width=\"12.5 %\" style=\"width: 10em\">",
         800,
         "<img width=\"100\" style=\"width: 10em\">",
         true,
         {}},
        {"<img width=120>", 400, "<img width=120>", false, {}},
        {"<img width=50%>", 0, "<img width=50%>", true, {}},
        {"<td width=50%>", 400, "<td width=50%>", false, {}},
        // max-width: a width too large is cut down, the height with it; a picture without one
        // is limited when its own size is known
        {"<img src=a.png style=\"max-width:100%\" width=800 height=600>",
         400,
         "<img src=\"qbvimg:0\" style=\"max-width:100%\" width=\"400\" height=\"300\">",
         true,
         {0}},
        {"<img src=a.png style=\"max-width: 100%\">",
         400,
         "<img src=\"qbvimg:0\" style=\"max-width: 100%\">",
         true,
         {400}},
        {"<img src=a.png style=\"max-width: 150px\"><img src=b.png width=100 "
         "style=\"max-width:150px\">",
         400,
         "<img src=\"qbvimg:0\" style=\"max-width: 150px\"><img src=\"qbvimg:1\" width=100 "
         "style=\"max-width:150px\">",
         false,
         {150, 0}},
        {"<img src=a.png style=\"max-width: 100%\">",
         0,
         "<img src=\"qbvimg:0\" style=\"max-width: 100%\">",
         true,
         {0}},
        {"<style>img { max-width: 100% } .thumb { max-width: 50% }</style><img src=a.png>"
         "<img class=thumb src=b.png><p class=thumb><input type=image src=c.png>",
         600,
         "<img src=\"qbvimg:0\">"
         "<img class=thumb src=\"qbvimg:1\"><p class=thumb><input type=image src=\"qbvimg:2\">",
         true,
         {600, 300, 0}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        const TPreparedPage P = PreparePage(QString::fromLatin1(C.Page), C.ViewWidth);
        EXPECT_EQ(P.Html, QString::fromLatin1(C.Html));
        EXPECT_EQ(P.WidthDependent, C.WidthDependent);
        // Compared as a whole list, so a picture without a src, which must add no entry, is caught
        // as well.
        EXPECT_EQ(P.MaxWidths, C.MaxWidths);
    }
}

TEST(HtmlMarkup, LinkedSheetsHideWhatComesAfterThemAndAreReadOnce) {
    // The keys are spelled as the page spells them, because the lookup below is exact; what the
    // preparer does to its own keys shows only in P.Sheets.
    const std::map<QString, QString> Sheets = {
        {"css\\Site.css", ".menu { display: none } nav{display:none} #dlg { display: none }"
                          " :root { --accent: #c00000 } h1 { color: var(--accent) }"},
        {"print.css", ".screen-only { display: none }"},
        {"late.css", ".early { display: none }"},
    };
    QStringList Asked;
    // The callback holds Asked and Sheets by reference, so both have to outlive the call that uses
    // it.
    const TStyleSheetSource Source = [&](const QString& Src) -> std::optional<QString> {
        // Recorded before the lookup, so a name that is not found still shows in the list of
        // requests.
        Asked << Src;
        auto It = Sheets.find(Src);
        // nullopt says that the sheet does not exist; the page is prepared without it and the name
        // is kept out of P.Sheets.
        if (It == Sheets.end()) return std::nullopt;
        return It->second;
    };
    const TPreparedPage P = PreparePage(
        "<p class=early>early</p>"
        "<link rel=stylesheet href=\"css\\Site.css\"><link rel=stylesheet href=gone.css>"
        "<link rel=stylesheet media=print href=print.css><link rel=icon href=i.png>"
        "<nav>n</nav><div class=\"wide menu\">m</div><div id=dlg>d</div><p>kept</p>"
        "<p class=screen-only>screen</p><link rel=stylesheet href=late.css><p class=early>late</p>"
        "<h1>title</h1>",
        0, Source);
    // The media attribute is judged before the request, which is why print.css is missing here
    // even though the map has it.
    EXPECT_EQ(Asked, QStringList({"css\\Site.css", "gone.css", "late.css"}))
        << "a sheet for print only hides nothing on the screen, and is not asked for here";
    // Rules apply from the place where their sheet is linked: the first paragraph of class early
    // stands before late.css and stays, and the one after it goes.
    EXPECT_TRUE(P.Html.contains(">early<")) << "a sheet hides only what comes after it";
    // One text for each way of matching: an element name, one class among two, an id, and a class
    // from a sheet linked halfway down the page.
    for (const char* Gone : {">n<", ">m<", ">d<", ">late<"})
        EXPECT_FALSE(P.Html.contains(Gone)) << Gone;
    EXPECT_TRUE(P.Html.contains(">kept<"));
    EXPECT_TRUE(P.Html.contains(">screen<"));
    EXPECT_TRUE(P.Html.contains("<h1 style=\"color: #c00000\">title</h1>"))
        << "the text engine gets the rules in the element's style, var() resolved";
    EXPECT_FALSE(P.Html.contains("<link rel=stylesheet"));
    // What is stored is the sheet's text untouched, with its var() still in it; only the styles
    // written into the elements have it resolved.
    EXPECT_EQ(P.Sheets.value("css\\site.css"), Sheets.at("css\\Site.css")) << "as read";
    // The two missing sheets have different reasons: this one was asked for and not found, the
    // next was never asked for.
    EXPECT_FALSE(P.Sheets.contains("gone.css"));
    EXPECT_FALSE(P.Sheets.contains("print.css"));
}

// A book's sheets by name, each request recorded.
struct TSheetBook {
    // Keys must be in lower case, since Source lowers each name before looking it up; a key with a
    // capital would never be found.
    std::map<QString, QString> Sheets;
    QStringList Asked;
    // The returned callback keeps a pointer to this book, so the book must stay alive and in place
    // for as long as the callback is used.
    TStyleSheetSource Source() {
        return [this](const QString& Src) -> std::optional<QString> {
            // Kept in the spelling that was asked for, before it is lowered, so that the tests see
            // exactly what the preparer requested.
            Asked << Src;
            auto It = Sheets.find(Src.toLower());
            if (It == Sheets.end()) return std::nullopt;
            return It->second;
        };
    }
};

TEST(HtmlMarkup, ImportedSheetsCountBeforeTheImportersOwnRulesAndAreReadOnce) {
    TSheetBook Book;
    // The sheets are tied into a ring: classic.css imports basic.css, which imports classic.css
    // again. The import of late.css stands after rules, where CSS no longer allows one.
    Book.Sheets = {
        {"classic.css", "@charset \"utf-8\";\n/* theme */ @import url(\"basic.css\");\n"
                        "@import \"print.css\" print;\n@import url(gone.css);\n"
                        ".shown { display: block } h1 { color: var(--accent) }"},
        {"basic.css", "@import 'classic.css' screen;\n:root { --accent: #c00000 }\n"
                      ".shown { display: none } .related { display: none }\n"
                      "div.sphinxsidebar h3 { display: none }\n@import 'late.css';"},
        {"print.css", ".printed { display: none }"},
        {"late.css", ".late { display: none }"},
        {"own.css", ".own { display: none }"},
    };
    // Classic.css is a second spelling of a sheet already read, and the style block imports
    // basic.css once more; neither may lead to a new request.
    const TPreparedPage P = PreparePage(
        "<p class=late>before</p><link rel=stylesheet href=classic.css>"
        "<link rel=stylesheet href=Classic.css><style>@import url('own.css'); @import "
        "'basic.css';</style><p class=shown>shown</p><div class=related>related</div>"
        "<div class=sphinxsidebar><h3>Navigation</h3><p>search</p></div><p class=printed>printed"
        "</p><p class=late>late</p><p class=own>own</p><h1>t</h1>",
        0, Book.Source());
    // The requests go depth first in the order written: classic.css, then its imports basic.css
    // and gone.css, then own.css from the style block.
    EXPECT_EQ(Book.Asked, QStringList({"classic.css", "basic.css", "gone.css", "own.css"}))
        << "each sheet once, whatever the spelling; nothing for print; an import after a rule "
           "counts for nothing; a cycle ends";
    // basic.css hides .shown and classic.css shows it again with an equal selector, so the later
    // one wins. If the second import of basic.css in the style block added its rules again, they
    // would come last and hide the paragraph.
    EXPECT_TRUE(P.Html.contains(">shown<")) << "the importer's own rules come after the import's";
    for (const char* Gone : {">related<", ">Navigation<", ">own<"})
        EXPECT_FALSE(P.Html.contains(Gone)) << Gone;
    // Each stays for its own reason: the sidebar rule names only the h3, print.css is for print,
    // and late.css is imported after rules and so never read.
    for (const char* Kept : {">search<", ">printed<", ">late<", ">before<"})
        EXPECT_TRUE(P.Html.contains(Kept)) << Kept;
    // The colour is defined in basic.css and used in classic.css, so custom properties must be
    // gathered across imports before var() is resolved.
    EXPECT_TRUE(P.Html.contains("<h1 style=\"color: #c00000\">"))
        << "an imported sheet's custom properties count";
    for (const char* Read : {"classic.css", "basic.css", "own.css"})
        EXPECT_EQ(P.Sheets.value(Read), Book.Sheets.at(Read)) << Read;
    EXPECT_FALSE(P.Sheets.contains("gone.css"));
    EXPECT_FALSE(P.Sheets.contains("print.css"));
}

TEST(HtmlMarkup, ImportsAreReadInEveryWayTheyAreWrittenAndBounded) {
    struct TCase {
        const char* Name;
        // The text of top.css, the one sheet the page links to; its imports are what the case is
        // about.
        QString Sheet;
        QStringList Asked; // after the linked sheet itself
    } Cases[] = {
        {"url without quotes", "@import url(a.css);", {"a.css"}},
        {"url with blanks and quotes", "@import url( 'a b.css' ) screen;", {"a b.css"}},
        {"string with media",
         "@import \"a.css\" screen, print;\n@import 'b.css' all;",
         {"a.css", "b.css"}},
        {"capitals and a comment between",
         "@IMPORT /* x */ \"a.css\";@Import\"b.css\";",
         {"a.css", "b.css"}},
        {"print only", "@import 'a.css' print; @import url(b.css) speech;", {}},
        {"after a rule", "p { color: red } @import 'a.css';", {}},
        {"unclosed", "@import url(a.css", {}},
        {"no name", "@import ; @import ''; @import 'a.css';", {"a.css"}},
        {"itself", "@import 'top.css'; @import 'top.css';", {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TSheetBook Book;
        // The imported sheets exist but are empty, so nothing in them can add a request of its
        // own.
        Book.Sheets = {{"top.css", C.Sheet}, {"a.css", ""}, {"a b.css", ""}, {"b.css", ""}};
        // The prepared page is dropped, because only the names asked for are checked.
        PreparePage("<link rel=stylesheet href=top.css>", 0, Book.Source());
        // top.css is always the first request. A sheet that imports itself adds nothing to that,
        // nor does an import with an empty name, an unclosed one, or one meant only for print or
        // speech.
        EXPECT_EQ(Book.Asked, QStringList("top.css") + C.Asked);
    }

    TSheetBook Chain;
    // Each sheet imports the next one and hides a class with its own number, so the page shows how
    // far the chain was followed. With 20 sheets the chain is longer than the depth allowed.
    for (int I = 0; I < 20; ++I)
        Chain.Sheets[QStringLiteral("s%1.css").arg(I)] =
            QStringLiteral("@import 's%1.css'; .c%2 { display: none }").arg(I + 1).arg(I);
    const TPreparedPage Deep =
        PreparePage("<link rel=stylesheet href=s0.css><p class=c8>eight</p><p class=c9>nine</p>", 0,
                    Chain.Source());
    // Nine requests are the linked s0.css and the eight imports below it, s1.css to s8.css.
    EXPECT_EQ(Chain.Asked.size(), 9) << "imports are followed eight levels deep";
    // Class c8 is hidden by the last sheet that is read, and c9 stays because s9.css is never
    // asked for; together they pin the limit from both sides.
    EXPECT_FALSE(Deep.Html.contains(">eight<"));
    EXPECT_TRUE(Deep.Html.contains(">nine<"));

    TSheetBook Wide;
    QString Many;
    for (int I = 0; I < 1000; ++I)
        Many += QStringLiteral("@import 'w%1.css';").arg(I);
    // None of the thousand imported sheets is in the book, so all those requests fail, and they
    // count towards the limit all the same.
    Wide.Sheets["wide.css"] = Many;
    PreparePage("<link rel=stylesheet href=wide.css><link rel=stylesheet href=other.css>", 0,
                Wide.Source());
    // The count includes wide.css itself, which leaves room for 63 of its imports.
    EXPECT_EQ(Wide.Asked.size(), 64) << "a page reads a bounded number of sheets";
    // The limit holds for the page and not for each link: once wide.css has used it up, the next
    // linked sheet is not asked for.
    EXPECT_FALSE(Wide.Asked.contains("other.css"));
}

TEST(HtmlMarkup, TextPagesAreShownAsWrittenInTheirLines) {
    // The last extension decides, and only in the file name: "a.txt.htm" is a web page, and the
    // dot in "dir.txt\\page" belongs to a folder. Capitals do not matter, .tx counts, and .text
    // does not.
    struct {
        const char* Name;
        bool Text;
    } Names[] = {
        {"notes.txt", true},  {"NOTES.TXT", true},      {"_sources/index.rst.txt", true},
        {"a.tx", true},       {"a.htm", false},         {"a.text", false},
        {"readme", false},    {"dir.txt\\page", false}, {"notes.txt:1", false},
        {"a.txt.htm", false}, {"a.gif", false},         {"", false},
    };
    for (const auto& N : Names)
        EXPECT_EQ(IsTextPageName(N.Name), N.Text) << N.Name;

    const QByteArray Cyrillic = "\xcf\xf0\xe8"; // "При" in windows-1251
    struct {
        const char* Why;
        QByteArray Bytes;
        // The charset number given for the book: 204 makes the bytes read as windows-1251, and
        // with 0 the byte \xe9 is read as é.
        int Charset;
        // The text as the reader sees it, with every kind of line end turned into \n: \r\n\r\n
        // gives two and a lone \r gives one.
        QString Shown;
    } Cases[] = {
        {"markup as written", "<p>a &amp; b</p> <b>bold\r\n\r\n\tend\rlast", 0,
         "<p>a &amp; b</p> <b>bold\n\n\tend\nlast"},
        {"first and last blank lines kept", "\n\nbody\n\n", 0, "\n\nbody\n\n"},
        {"the book's charset", Cyrillic, 204, QString::fromUtf8("При")},
        {"a charset written in the text is text", "<meta charset=\"utf-8\">\xe9", 0,
         QString::fromUtf8("<meta charset=\"utf-8\">é")},
        {"a byte-order mark wins", "\xEF\xBB\xBF\xc3\xa9 <", 204, QString::fromUtf8("é <")},
        {"empty", "", 0, ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        // Both steps are run, because the text has to survive the scanner too: markup that
        // PageHtml lets through as text must not be taken for tags afterwards.
        const TPreparedPage P = PreparePage(PageHtml(C.Bytes, "notes.txt", C.Charset));
        QTextDocument Doc;
        // The result is loaded into the text engine, so the check is on what is displayed and does
        // not depend on how the markup was escaped.
        Doc.setHtml(P.Html);
        // Blank lines at the start and the end are the delicate part, since HTML readers drop a
        // line break right after an opening pre tag.
        EXPECT_EQ(Doc.toPlainText(), C.Shown);
        EXPECT_TRUE(P.Links.empty());
        QTextCursor At(&Doc);
        // At the end of the document the cursor reports the format of the character before it,
        // that is, of the last one shown.
        At.movePosition(QTextCursor::End);
        // An empty page has no character whose format could be asked for.
        if (!C.Shown.isEmpty()) {
            EXPECT_EQ(At.charFormat().fontFamilies().toStringList(), QStringList("monospace"))
                << "preformatted";
        }
    }
    // A name that is not a text page only has its bytes decoded, and the markup is passed on as it
    // stands.
    EXPECT_EQ(PageHtml("<p>x</p>", "page.htm", 0), "<p>x</p>") << "other pages are markup";
}

TEST(HtmlMarkup, NamesReachTheBlockTheyStandBefore) {
    // The text engine takes the block elements it does not know for inline ones, and gives the
    // white space after an empty named anchor, name and all, to the block before it.
    struct {
        const char* Rule;
        const char* Page;
        // Section and the other sectioning elements come out as div, end tags included. Blanks go
        // only between an empty anchor or span and a block that follows: the comment between them
        // does not save the blanks, but text, inline markup or an anchor with content does. The
        // article alone gets zero side margins, because it holds the main element.
        const char* Html;
    } Cases[] = {
        {"sections become blocks the engine knows",
         "<SECTION id=\"s\">\n<span id=\"t\"></span><h2>T</h2></Section>",
         "<div id=\"s\">\n<span id=\"t\"></span><h2>T</h2></div>"},
        {"and the other sectioning elements",
         "<article><header>h</header><nav>n</nav><main>m</main><aside>a</aside>"
         "<figure><figcaption>c</figcaption></figure><footer>f</footer></article>",
         "<div style=\"margin-left: 0; margin-right: 0\"><div>h</div><div>n</div><div>m</div>"
         "<div>a</div>"
         "<div><div>c</div></div><div>f</div></div>"},
        {"space after an empty anchor before a heading",
         "<p>one</p>\n<a name=\"x\"></a>\n  <h2>Two</h2>",
         "<p>one</p>\n<a name=\"x\"></a><h2>Two</h2>"},
        {"after several, and around a comment",
         "<p>one</p><a name=a></a> <span id=b></span>\n<!-- c -->\n<table>",
         "<p>one</p><a name=a></a><span id=b></span><table>"},
        {"space before text or inline markup stays",
         "<a name=x></a> text <a id=y></a> <b>bold</b> <a name=z>named</a>\n<p>p</p>",
         "<a name=x></a> text <a id=y></a> <b>bold</b> <a name=z>named</a>\n<p>p</p>"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Rule);
        EXPECT_EQ(PreparePage(QString::fromLatin1(C.Page)).Html, QString::fromLatin1(C.Html));
    }
}

TEST(HtmlMarkup, TheMainContentsOwnBackgroundIsMarkedForTheViewer) {
    // The same sheet is given for any name, so the cases can link to whatever they like; a case
    // without a link gets none of these rules.
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("body { background-color: #11303d } div.body { background-color: #ffffff }"
                       " .plain { color: red } #side { background: url(x.png) #eeeeee }");
    };
    struct {
        const char* Name;
        const char* Page;
        // The colour as it was written, or empty when the main block has none; transparent counts
        // as none. From a shorthand such as "url(x.png) #eeeeee" only the colour is taken.
        const char* Background;
        // The id by which the main block can be found. An id that the page gave it is used, here
        // "side"; otherwise qbv-main is written into the tag. Without a background nothing is
        // marked and this stays empty.
        const char* Start;
        // The id of the first block that starts after the main one has ended, its own or
        // qbv-main-end. It is empty when no block follows, as for a main element at the end of the
        // page.
        const char* End;
        // Blocks around the main one lose their side margins whether or not it has a background,
        // and the zero margins are written before the element's other declarations.
        const char* Html;
    } Cases[] = {
        {"by a rule of a linked sheet, ended where the next block starts",
         "<link rel=stylesheet href=s.css><div class=related></div>"
         "<div class=\"body\" role=\"main\"><div><p>text</p></div></div>\n<div>side</div>",
         "#ffffff", "qbv-main", "qbv-main-end",
         "<div class=related></div><div id=\"qbv-main\" style=\"background-color: #ffffff\" "
         "class=\"body\" role=\"main\"><div><p>text</p></div></div>\n"
         "<div id=\"qbv-main-end\">side</div>"},
        {"inline, on a main element at the page's end", "<main style=\"background: #eee\">m</main>",
         "#eee", "qbv-main", "", "<div id=\"qbv-main\" style=\"background: #eee\">m</div>"},
        {"a shorthand with a picture, blocks with ids of their own",
         "<link rel=stylesheet href=s.css><div id=side role=main>x</div><p id=after>y", "#eeeeee",
         "side", "after",
         "<div style=\"background: url(x.png) #eeeeee\" id=side role=main>x</div><p id=after>y"},
        {"none of its own", "<div class=plain role=main><p>x</p></div><p>y</p>", "", "", "",
         "<div class=plain role=main><p>x</p></div><p>y</p>"},
        {"the blocks around it keep no side margins, the room of side bars floated beside it",
         "<div class=document><section style=\"color: red\"><div class=side></div>"
         "<div role=main>x</div></section></div>",
         "", "", "",
         "<div style=\"margin-left: 0; margin-right: 0\" class=document>"
         "<div style=\"margin-left: 0; margin-right: 0; color: red\"><div class=side></div>"
         "<div role=main>x</div></div></div>"},
        {"transparent is none", "<div role=main style=\"background-color: transparent\">x</div>",
         "", "", "", "<div role=main style=\"background-color: transparent\">x</div>"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TPreparedPage P = PreparePage(QString::fromLatin1(C.Page), 0, Sheet);
        EXPECT_EQ(P.MainBackground, C.Background);
        EXPECT_EQ(P.MainStart, C.Start);
        EXPECT_EQ(P.MainEnd, C.End);
        // Compared as UTF-8 bytes, which makes a failing case readable in the test output.
        EXPECT_EQ(P.Html.toStdString(), C.Html);
    }
}

// A megabyte page is mended in one pass; damaged pages that would stall a quadratic rescan end
// (their cost against the text engine's own layout is measured in bench_viewer).
TEST(HtmlMarkup, LargeAndDamagedPagesAreMendedInOnePass) {
    // Every repeat has something for each part of the work: a block hidden by a rule, a comment, a
    // var() in a style attribute, a link, a picture and a hidden paragraph.
    const QString Section =
        "<div class=menu><a href=a.htm>menu</a></div><!-- generated --><h2 id=s>Section</h2>"
        "<p style=\"color: var(--text)\">Some text &amp; a <a href=\"x y.htm\">link</a> "
        "<code>code</code><img src=p.png></p><p hidden>dialog</p>\n";
    // Whole sections only, through integer division, so the page comes out just under 1024 * 1024
    // characters plus the style block.
    const QString Page = "<style>:root { --text: #202020 } .menu { display: none }</style>" +
                         Section.repeated(1024 * 1024 / Section.size());
    const TPreparedPage P = PreparePage(Page);
    EXPECT_FALSE(P.Html.contains(">menu<"));
    EXPECT_FALSE(P.Html.contains(">dialog<"));
    // The only var() in the page stands in the style attributes, so this one check covers every
    // repeat.
    EXPECT_FALSE(P.Html.contains("var("));

    // Each string repeats something that invites a search to the end of the page, or a deep
    // nesting. In the first, 50000 hidden blocks of 13 characters are never closed; looking for an
    // end tag from each would read about 16 billion characters. In the last, 1000 paragraphs lie
    // under 100000 open elements, so walking up from each to the one of class a would take 100
    // million steps.
    const QString Damaged[] = {
        "<div hidden>" + QString("<div hidden>x").repeated(50000),
        "<p>" + QString("&").repeated(200000),
        "<style>" + QString("@a;").repeated(100000) + "{}</style>",
        "<style>:root{--a:red} p{color:" + QString("var(--x,").repeated(50000) + "red" +
            QString(")").repeated(50000) + "}</style>",
        "<a title=\"" + QString("<!--").repeated(100000),
        QString("<p hidden>a").repeated(100000),
        "<style>" + QString(".a .b .c { display: none } .a .b { display: block }").repeated(1000) +
            "</style>" + QString("<div class=a><i class=b><span class=c>x</span>").repeated(50000),
        "<style>p" + QString(":not(").repeated(50000) + "{color:red}</style><p>x",
        "<style>" + QString("{\"").repeated(50000) + "</style><p>x",
        "<style>.a " + QString("~ b ").repeated(15) + "{color:red}</style>" +
            QString("<b>x</b>").repeated(50000),
        "<style>.a .z { color: red }</style><div class=a>" + QString("<i>").repeated(100000) +
            QString("<p class=z>x</p>").repeated(1000),
    };
    // There is no time limit in the check itself: work that grows with the square of the page
    // would show as a test that does not finish. The message holds only the first 20 characters,
    // since the pages are far too long to print.
    for (const QString& D : Damaged)
        EXPECT_FALSE(PreparePage(D).Html.isNull()) << D.left(20).toStdString();
}

// A style block ends where the scanner reads its end tag: the link after an end tag left open
// is kept, and a longer name after "</style" ends nothing, so what follows is the sheet's text.
TEST(HtmlMarkup, AStyleBlockEndsWhereTheScannerReadsItsEndTag) {
    struct {
        const char* Page;
        std::vector<const char*> Links;
        const char* Html;
    } Cases[] = {
        {"<style>p { color: red }</style <a href=a.htm>x</a>",
         {"a.htm"},
         "<a href=\"qbvlink:0\">x</a>"},
        {"<style>p{}</style\n><a href=a.htm>x</a>", {"a.htm"}, "<a href=\"qbvlink:0\">x</a>"},
        {"<style>p{}</stylewin<a href=\"x\n<img src='q.gif'>\">y</style><a href=b.htm>b</a>",
         {"b.htm"},
         "<a href=\"qbvlink:0\">b</a>"},
        {"<STYLE>p{}</Style-x><a href=a.htm>x</a>", {}, ""},
        {"<style>p{}</style", {}, ""},
    };
    for (const auto& C : Cases) {
        const TPreparedPage P = PreparePage(C.Page);
        std::vector<std::string> Urls;
        for (const THtmlLink& L : P.Links)
            Urls.push_back(L.URL.toStdString());
        EXPECT_EQ(Urls, std::vector<std::string>(C.Links.begin(), C.Links.end())) << C.Page;
        EXPECT_EQ(P.Html.toStdString(), C.Html) << C.Page;
    }
}

// The longest run of a text without a place the text engine may break a line at.
qsizetype LongestUnbrokenRun(const QString& Text) {
    qsizetype Longest = 0, Run = 0;
    for (QChar C : Text) {
        const bool Breaks = (C.isSpace() && C != QChar::Nbsp) || C == QChar(0x200B) ||
                            (C.unicode() >= 0x3000 && C.unicode() <= 0x9FFF);
        Run = Breaks ? 0 : Run + 1;
        Longest = std::max(Longest, Run);
    }
    return Longest;
}

QString PlainTextOf(const QString& Html) {
    QTextDocument Doc;
    Doc.setHtml(Html);
    return Doc.toPlainText();
}

// A run of text without a break opportunity gets one at bounded distances, as the text engine
// lays out such a run in quadratic time; the text is otherwise the same, and shorter runs, CJK
// text and what is not text stay as written.
TEST(HtmlMarkup, LongRunsWithoutABreakGetBreakOpportunities) {
    const QString Cjk = QString::fromUtf8("\xe6\x96\x87\xe5\xad\x97").repeated(2000);
    const QString Long = QString(511, u'y'), Part = QString(300, u'w');
    const QString Script = "<script>var a='" + QString(5000, u'q') + "';</script><textarea>" +
                           QString(5000, u'q') + "</textarea>";
    struct {
        const char* What;
        QString Page;
        bool Changed;
        // the prepared page without its zero-width spaces, when it is not the page itself
        QString Html = {};
    } Cases[] = {
        {"a megabyte on one line", "<p>" + QString(1 << 20, u'x') + "</p>", true},
        {"entities in the run", "<p>" + QString("a&amp;&#233;&nbsp;b").repeated(20000), true},
        {"no-break spaces", "<p>" + QString(QChar::Nbsp).repeated(5000), true},
        {"across inline tags", "<p>" + QString("a<b>b</b><i>c</i>").repeated(20000), true},
        {"surrogate pairs", QString::fromUtf8("\xf0\x9f\x98\x80").repeated(3000), true},
        {"a text page's line", PageHtml(QByteArray(100000, 'z'), "a.txt", 0), true},
        {"across blocks left out or shown in the line",
         "<p>" + QString(Part + "<div hidden>h</div><div style=\"display: inline\">" + Part +
                         "</div></div>")
                     .repeated(10),
         true,
         "<p>" + QString(Part + "<span style=\"display: inline\">" + Part + "</span></div>")
                     .repeated(10)},
        {"a word a little shorter than the bound",
         "<p>" + Long + " " + Long + " <b>" + Long + "</b></p>", false},
        // (the line break at the paragraph's end goes, as it shows nothing in a browser)
        {"blocks side by side end each run",
         "<ul>" + QString("<li><b>" + Part + "</b></li>").repeated(10) + "</ul><p>" +
             QString(Part + "<br>").repeated(10) + "</p>",
         false,
         "<ul>" + QString("<li><b>" + Part + "</b></li>").repeated(10) + "</ul><p>" +
             QString(Part + "<br>").repeated(10).chopped(4) + "</p>"},
        {"CJK text breaks between its characters", "<p>" + Cjk + "</p>", false},
        {"script and style text",
         "<script>var a='" + QString(5000, u'q') + "';</script><style>p{x:" + QString(5000, u'q') +
             "}</style><textarea>" + QString(5000, u'q') + "</textarea>",
         false, Script},
        {"a tag's attributes", "<a title=\"" + QString(5000, u't') + "\">x</a>", false},
    };
    for (const auto& C : Cases) {
        const TPreparedPage P = PreparePage(C.Page);
        const QString Html = QString(P.Html).remove(QChar(0x200B));
        const QString Expected = C.Html.isNull() ? C.Page : C.Html;
        EXPECT_EQ(Html, Expected) << C.What;
        EXPECT_EQ(P.BreaksAdded, C.Changed) << C.What;
        EXPECT_EQ(P.Html != Html, C.Changed) << C.What;
        if (C.Changed) {
            const QString Plain = PlainTextOf(P.Html);
            EXPECT_LE(LongestUnbrokenRun(Plain), 512) << C.What;
            EXPECT_EQ(QString(Plain).remove(QChar(0x200B)), PlainTextOf(Expected)) << C.What;
        }
    }
}

// Nesting deeper than the text engine reads in reasonable time loses its tags beyond the bound,
// a table's parts with it; the content, links and the balance of the rest stay.
TEST(HtmlMarkup, NestingTooDeepForTheTextEngineIsFlattened) {
    struct {
        const char* Open;
        const char* Close;
        const char* Tag;
        int Kept;
    } Cases[] = {
        {"<div>", "</div>", "div", 128},
        {"<ul><li>", "</li></ul>", "ul", 64},
        {"<table><tr><td>", "</td></tr></table>", "td", 8},
        {"<blockquote><span class=a>", "</span></blockquote>", "span", 64},
        {"<section>", "</section>", "div", 128},
        {"<font size=2>", "", "font", 128}, // left open, as damaged pages do
    };
    for (const auto& C : Cases)
        for (int Depth : {1000, 100000}) {
            const QString Page = QString(C.Open).repeated(Depth) +
                                 "<p>deep <a href=deep.htm>link</a><script>x<y</script>" +
                                 QString(C.Close).repeated(Depth) + "<p>after</p>";
            const TPreparedPage P = PreparePage(Page);
            const std::string What = std::string(C.Open) + " " + std::to_string(Depth);
            const QString Tag = QString(C.Tag);
            EXPECT_EQ(P.Html.count("<" + Tag), C.Kept) << What;
            if (*C.Close) {
                EXPECT_EQ(P.Html.count("</" + Tag + ">"), C.Kept) << What;
                EXPECT_TRUE(P.Html.endsWith("<p>after</p>")) << What;
            }
            ASSERT_EQ(P.Links.size(), 1u) << What;
            EXPECT_TRUE(P.Html.contains("deep <a href=\"" + LinkHref(0) +
                                        "\">link</a><script>x<y</script>"))
                << What;
        }
    // Nesting a page has in earnest stays as written, and so do paragraphs, items and cells
    // that end where the next one starts with their inline elements left open: the text engine
    // ends them all there.
    const QString Ordinary[] = {
        QString("<div class=a><ul><li><table><tr><td>").repeated(6) + "x" +
            QString("</td></tr></table></li></ul></div>").repeated(6),
        "<body>" + QString("<p><font face=Arial>text").repeated(500),
        "<ul>" + QString("<li><b><i>item").repeated(500) + "</ul>",
        "<table>" + QString("<tr><td><font size=2>cell<td><span>cell").repeated(500) + "</table>",
        "<dl>" + QString("<dt><a name=x>term</a><em>x<dd><tt>definition").repeated(500) + "</dl>",
    };
    for (const QString& Page : Ordinary)
        EXPECT_EQ(PreparePage(Page).Html, Page) << Page.left(40).toStdString();
}

TEST(HtmlMarkup, PageCharsetWinsOverTheBookOne) {
    const QByteArray Cyrillic = "\xcf\xf0\xe8"; // "При" in windows-1251
    struct {
        QByteArray Bytes;
        // Used only when the page does not name a charset that can be used. The unknown name
        // "no-such-set" falls back to it, and 0 then reads \xe9 as é.
        int Charset;
        // The meta tag stays in the text, for it is part of the page, but a byte-order mark is
        // removed. The mark also wins over the book's 204: the bytes \xc3\xa9 after it become one
        // é.
        QString Text;
    } Cases[] = {
        {"<p>" + Cyrillic, 204, QString::fromUtf8("<p>При")},
        {"<p>\xe9", 0, QString::fromUtf8("<p>é")},
        {"<meta charset=\"utf-8\"><p>\xc3\xa9", 204,
         QString::fromUtf8("<meta charset=\"utf-8\"><p>é")},
        {"<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">" + Cyrillic, 0,
         QString::fromUtf8("<meta http-equiv=Content-Type content=\"text/html; "
                           "charset=windows-1251\">При")},
        {"<meta charset=no-such-set><p>\xe9", 0,
         QString::fromUtf8("<meta charset=no-such-set><p>é")},
        {"\xEF\xBB\xBF<p>\xc3\xa9", 204, QString::fromUtf8("<p>é")},
    };
    // The raw bytes are printed on failure, because the decoded text alone would not show which
    // case it was.
    for (const auto& C : Cases)
        EXPECT_EQ(DecodePage(C.Bytes, C.Charset), C.Text) << C.Bytes.constData();
}

TEST(HtmlMarkup, FrameSetsNestAndIgnoreNoFrames) {
    auto Root = ParseFrameSet("<html><head><title>t</title></head>"
                              "<FRAMESET cols=\"200,*\" border=0>"
                              "<frame name=toc src=toc.htm noresize>"
                              "<frameset rows=\"30%,*\"><frame name=top src=\"a b.htm\">"
                              "<frame name=main src=main.htm scrolling=NO></frameset>"
                              "<noframes><body><frame name=bogus src=x></body></noframes>"
                              "</frameset></html>");
    // The result is tested like a pointer and is false for a page without a frameset, so the lines
    // below may only follow it once this holds.
    ASSERT_TRUE(Root);
    // Sizes are kept as written here, stars and percent signs included; turning them into pixels
    // is the work of FrameSizes.
    EXPECT_EQ(Root->Cols, QStringList({"200", "*"}));
    EXPECT_EQ(Root->BorderWidth, 0);
    // The toc frame and the nested frameset are the two children. The frame inside noframes would
    // make a third if it were counted.
    ASSERT_EQ(Root->Children.size(), 2u);
    EXPECT_TRUE(Root->Children[0]->IsFrame);
    EXPECT_EQ(Root->Children[0]->Name, "toc");
    EXPECT_TRUE(Root->Children[0]->NoResize);
    // A child is either a frame or another frameset, told apart by IsFrame; a frameset has sizes
    // and children of its own.
    const TFrameSetNode& Inner = *Root->Children[1];
    EXPECT_FALSE(Inner.IsFrame);
    EXPECT_EQ(Inner.Rows, QStringList({"30%", "*"}));
    ASSERT_EQ(Inner.Children.size(), 2u);
    EXPECT_EQ(Inner.Children[0]->Source, "a b.htm");
    // The page says NO: the value is turned into lower case, so it can be compared without regard
    // to spelling.
    EXPECT_EQ(Inner.Children[1]->Scrolling, "no");

    // A frameset inside the body does not count, and such a page is shown as an ordinary one.
    EXPECT_FALSE(ParseFrameSet("<body><frameset cols=*><frame src=a></frameset></body>"));
    EXPECT_FALSE(ParseFrameSet("<p>plain page</p>"));
}

TEST(HtmlMarkup, FrameSizesSharePixelsPercentAndStars) {
    struct {
        // A plain number is in pixels, "25%" is a part of Total, and "*" or "2*" are shares of
        // what is left. For 25%, * and 2* of 800, the first takes 200 and the remaining 600 make
        // three shares of 200, so the sizes are 200, 200 and 400.
        QStringList Written;
        int Total;
        // In every case the sizes add up to Total, so no strip stays uncovered and none overlaps.
        // Three equal shares of 100 become 33, 34 and 33, as when the edges at 33.3, 66.7 and 100
        // are rounded. Two of 60% are scaled down to 50 each, an empty list is one frame over the
        // whole room, and a Total of 0 gives zeros.
        QList<int> Sizes;
    } Cases[] = {
        {{"200", "*"}, 800, {200, 600}},
        {{"25%", "*", "2*"}, 800, {200, 200, 400}},
        {{"100", "20%", "*"}, 1000, {100, 200, 700}},
        {{"300", "300"}, 400, {200, 200}}, // fixed sizes larger than the room shrink
        {{"100", "100"}, 400, {200, 200}}, // and widen when nothing takes the rest
        {{"60%", "60%"}, 100, {50, 50}},
        {{"abc", "*"}, 90, {45, 45}}, // unreadable sizes count as one share
        {{}, 300, {300}},
        {{"*", "*", "*"}, 100, {33, 34, 33}},
        {{"100", "*"}, 0, {0, 0}},
    };
    for (const auto& C : Cases) {
        // The written sizes are joined for the message, since these cases have no name of their
        // own.
        EXPECT_EQ(FrameSizes(C.Written, C.Total), C.Sizes) << C.Written.join(',').toStdString();
    }
}

// Source listings hang their first line: a negative text-indent with a left padding as wide. The
// engine reads no padding of such a block, so the line started left of it, its first characters
// cut off ("#ifndef" showed as "ifndef").
TEST(HtmlMarkup, AHangingFirstLineStartsWhereTheBlocksPaddingMadeRoomForIt) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("div.line { text-indent: -53px; padding-left: 53px; white-space: pre-wrap }"
                       " div.fragment { margin-left: 10px }");
    };
    const QString Long = QString("word ").repeated(60);
    struct {
        const char* Name;
        const char* Page;
        double First, Wrapped; // where the first line and the lines it wraps to start
    } Cases[] = {
        {"by a linked sheet's rule",
         "<link rel=stylesheet href=s.css><div class=line>#ifndef X %1</div>", 0, 53},
        {"by its own style, padding as a shorthand",
         "<div style=\"text-indent: -20px; padding: 0 0 0 30px\">#ifndef X %1</div>", 10, 30},
        {"beside a margin of its own",
         "<div style=\"text-indent: -53px; padding-left: 53px; margin-left: 7px\">#if %1</div>", 7,
         60},
        {"inside a block with a margin",
         "<link rel=stylesheet href=s.css><div class=fragment><div class=line>#if %1</div></div>",
         10, 63},
        {"a positive indent is the engine's own", "<p style=\"text-indent: 20px\">#if %1</p>", 20,
         0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TPreparedPage P = PreparePage(QString::fromLatin1(C.Page).arg(Long), 0, Sheet);
        QTextDocument Doc;
        Doc.setDocumentMargin(0);
        Doc.setHtml(P.Html);
        Doc.setTextWidth(400);
        Doc.documentLayout()->documentSize();
        QTextBlock Block = Doc.begin();
        while (Block.isValid() && !Block.text().startsWith(u'#'))
            Block = Block.next();
        ASSERT_TRUE(Block.isValid());
        const QTextLayout* Layout = Block.layout();
        ASSERT_GE(Layout->lineCount(), 2);
        const double Left = Doc.documentLayout()->blockBoundingRect(Block).x();
        EXPECT_NEAR(Left + Layout->lineAt(0).x(), C.First, 0.5);
        EXPECT_NEAR(Left + Layout->lineAt(1).x(), C.Wrapped, 0.5);
    }
}

// Listings written with CR LF line ends: where a style keeps white space, the engine ended a
// line at the CR and again at the LF, an empty line after every line.
TEST(HtmlMarkup, LineEndsAreReadAsABrowserReadsThem) {
    struct {
        const char* Name;
        const char* Page;
        const char* Text; // the page's text as the engine lays it out, lines joined by '|'
    } Cases[] = {
        {"CR LF in pre-wrap", "<div style=\"white-space: pre-wrap\">a\r\nb\r\nc</div>", "a|b|c"},
        {"CR LF in pre-line by a rule",
         "<style>.l { white-space: pre-line }</style><div class=l>a\r\nb</div>", "a|b"},
        {"a lone CR", "<div style=\"white-space: pre-wrap\">a\rb</div>", "a|b"},
        {"CR LF in pre", "<pre>a\r\nb</pre>", "a|b"},
        {"CR LF in flowing text is a blank", "<p>a\r\nb</p>", "a b"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        QTextDocument Doc;
        Doc.setHtml(PreparePage(QString::fromLatin1(C.Page)).Html);
        EXPECT_EQ(Doc.toPlainText().replace(u'\n', u'|'), C.Text);
    }
    EXPECT_EQ(PreparePage("<a href=\"x\r\ny.htm\">x</a>").Links[0].URL, "x\ny.htm");
}

// Navigation bars are lists of floated items: the engine floats no block, and each item took a
// line of its own, indented as a list. Links moved off the screen for screen readers showed.
TEST(HtmlMarkup, FloatedItemsShareALineAndWhatIsMovedOffScreenIsLeftOut) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("ul.nav { padding: 0; list-style: none } ul.nav li { float: left;"
                       " padding: 5px 6px } .skip { position: absolute; top: auto; left: -9999px }"
                       " .near { position: absolute; left: -5px } .sep { float: left; width: 8px }"
                       " .head { float: left; padding-left: 4px } .side { float: right; width:"
                       " 30% }");
    };
    struct {
        const char* Name;
        const char* Page;
        // the page's text as the engine lays it out, blocks joined by '|', its no-break spaces
        // plain ones
        const char16_t* Text;
    } Cases[] = {
        {"a bar by a sheet's rules, its items apart by their padding",
         "<link rel=stylesheet href=s.css><div class=skip><a href=#n>SKIP</a></div>"
         "<ul class=nav><li>Overview<li>Package</li></ul><p>after</p>",
         u"\u200b   Overview\u200b   Package|after"},
        {"floated by its own style, without room around it",
         "<ul><li style=\"float: right\">a</li><li style=\"float:left\">b</li></ul>", u"ab"},
        {"fixed off screen by its own style",
         "<p>a</p><p style=\"position: fixed; top: -2000px\">gone</p><p>b</p>", u"a|b"},
        {"narrow floated blocks, as a breadcrumb's parts",
         "<link rel=stylesheet href=s.css><div><div class=sep> </div><div class=head><a href=a>"
         "C++</a><div style=\"display: none\">menu</div></div><div class=sep> </div><div "
         "class=head><a href=b>vector</a></div></div><p>after</p>",
         u"\u200b C++ \u200b vector|after"},
        {"a floated column keeps its block",
         "<link rel=stylesheet href=s.css><div class=side>side</div><p>main</p>", u"side|main"},
        {"a little to the left is shown, and so is an item that does not float",
         "<link rel=stylesheet href=s.css><p class=near>near</p><ul><li>one</li></ul>",
         u"near|one"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        QTextDocument Doc;
        Doc.setDocumentMargin(0);
        Doc.setHtml(PreparePage(QString::fromLatin1(C.Page), 0, Sheet).Html);
        Doc.setTextWidth(800);
        Doc.documentLayout()->documentSize();
        EXPECT_EQ(Doc.toPlainText().replace(u'\n', u'|'), QString::fromUtf16(C.Text));
        // The bar is no list, so not indented as one.
        if (C.Text[0] == u'\u200b') {
            EXPECT_EQ(Doc.documentLayout()->blockBoundingRect(Doc.begin()).x(), 0);
            EXPECT_EQ(Doc.begin().textList(), nullptr);
        }
    }
}

// MediaWiki ends each declaration's line with a <br> just before the block's end: the engine
// showed an empty line after each.
TEST(HtmlMarkup, ALineBreakAtABlocksEdgeAddsNoEmptyLine) {
    struct {
        const char* Page;
        const char* Text; // the page's text as the engine lays it out, lines joined by '|'
    } Cases[] = {
        {"<div>a<br></div><p>b</p>", "a|b"},
        {"<div>a<br> <!-- c --> <div>x</div></div>", "a|x"},
        {"<dd>a<br>\n</dd><dt>x</dt>", "a|x"},
        {"<div>a<br><span hidden>h</span></div><p>b</p>", "a|b"},
        // A break after a break is an empty line in a browser too; one inside a line stays.
        {"<div>a<br><br></div><p>b</p>", "a||b"},
        {"<p>a<br>b</p>", "a|b"},
        {"<div>a<br><span>b</span></div>", "a|b"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        QTextDocument Doc;
        Doc.setHtml(PreparePage(QString::fromLatin1(C.Page)).Html);
        // A blank the engine keeps at a line's end shows nothing.
        EXPECT_EQ(Doc.toPlainText()
                      .replace(u'\n', u'|')
                      .replace(QChar(0x2028), u'|')
                      .replace(QLatin1String(" |"), QLatin1String("|")),
                  C.Text);
    }
}

// The engine reads font sizes in pixels, points and its own words only: sizes in em, rem, percent
// and smaller or larger from sheets or styles were left at the size around them.
TEST(HtmlMarkup, FontSizesInEmAndPercentReachTheEngineInPixels) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString(".title { font-size: 2.5em } .mark { font-size: 80% }"
                       " .short { font: bold 1.5em/2 serif }");
    };
    struct {
        const char* Page;
        int Pixels; // of the text "x", over a default font of 10 pixels
    } Cases[] = {
        {"<link rel=stylesheet href=s.css><div class=title>x</div>", 25},
        {"<link rel=stylesheet href=s.css><div style=\"font-size: 20px\"><span class=mark>x</span>"
         "</div>",
         16},
        {"<div style=\"font-size: 20px\"><span style=\"font-size: 150%\"><b>x</b></span></div>",
         30},
        {"<link rel=stylesheet href=s.css><p class=short>x</p>", 15},
        {"<div style=\"font-size: 2em\"><p style=\"font-size: 1rem\">x</p></div>", 10},
        {"<div style=\"font-size: 30px\"><span style=\"font-size: smaller\">x</span></div>", 25},
        {"<p style=\"font-size: 13px\">x</p>", 13},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        QTextDocument Doc;
        Doc.setHtml(PreparePage(QString::fromLatin1(C.Page), 0, Sheet, 10).Html);
        QTextBlock Block = Doc.begin();
        while (Block.isValid() && Block.text() != "x")
            Block = Block.next();
        ASSERT_TRUE(Block.isValid());
        EXPECT_EQ(Block.begin().fragment().charFormat().font().pixelSize(), C.Pixels);
    }
}

// The format of the text "x" in a page prepared and read as the viewer does, over a default font
// of so many pixels.
static QTextCharFormat FormatOfX(const QString& Page, const TStyleSheetSource& Sheets,
                                 int FontPixels, QTextBlockFormat* BlockFormat = nullptr) {
    QTextDocument Doc;
    QFont Font;
    Font.setPixelSize(FontPixels);
    Doc.setDefaultFont(Font);
    Doc.setHtml(PreparePage(Page, 0, Sheets, FontPixels).Html);
    for (QTextBlock Block = Doc.begin(); Block.isValid(); Block = Block.next())
        for (auto It = Block.begin(); !It.atEnd(); ++It)
            if (It.fragment().text() == "x") {
                if (BlockFormat) *BlockFormat = Block.blockFormat();
                return It.fragment().charFormat();
            }
    ADD_FAILURE() << "no text x in " << Page.toStdString();
    return {};
}

// The engine sizes headings and big and small text by its own scale of the default font, over
// any size a sheet or style gives them or the text inside them: a heading of 20 pixels came out
// at 32, a title in a page of 14 pixels at the engine's size, and a span in em inside a heading
// at the heading's size.
TEST(HtmlMarkup, HeadingsAndTheirTextTakeTheSizesThePageGives) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString(
            "body { font-size: 14px } h1 { font-size: 24px } .title { font-size: 15px }"
            " div.toc h3 { font: bold 12px/1.2 Arial, sans-serif }"
            " h4.plain { font-weight: normal; margin-top: 0 } .big { font-size: x-large }");
    };
    struct {
        const char* Page;
        int Pixels;       // of the text "x", over a default font of 10 pixels
        bool Bold = true; // as a heading is
    } Cases[] = {
        {"<link rel=stylesheet href=s.css><h1>x</h1>", 24},
        {"<link rel=stylesheet href=s.css><h2 class=title>x</h2>", 15},
        {"<link rel=stylesheet href=s.css><div class=toc><h3>x</h3></div>", 12},
        {"<link rel=stylesheet href=s.css><body><h2>x</h2>", 21},
        {"<div style=\"font-size: 14px\"><h1>x</h1></div>", 28},
        {"<h2>Title <span style=\"font-size: 0.6em\">x</span></h2>", 9},
        {"<h1>Title <code style=\"font-size: 12px\">x</code></h1>", 12},
        {"<p style=\"font-size: 20px\"><big>x</big></p>", 24, false},
        {"<p style=\"font-size: 20px\">a <small>b <span style=\"font-size: 2em\">x</span></small>"
         "</p>",
         33, false},
        {"<link rel=stylesheet href=s.css><body><h4 class=plain>x</h4>", 14, false},
        // a size given as a word is the same scale of the engine's
        {"<p style=\"font-size: 20px\"><span style=\"font-size: small\">a <b style=\"font-size:"
         " 30px\">x</b></span></p>",
         30},
        {"<link rel=stylesheet href=s.css><div class=big><span style=\"font-size: 0.6em\">x"
         "</span></div>",
         9, false},
        {"<div style=\"font-size: small\">x</div>", 8, false},
        // where the engine's own scale gives what a browser does, it is let be
        {"<h1>x</h1>", 20},
        {"<h3>x</h3>", 12},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        const QTextCharFormat Format = FormatOfX(QString::fromLatin1(C.Page), Sheet, 10);
        EXPECT_EQ(Format.font().pixelSize(), C.Pixels);
        EXPECT_EQ(Format.font().bold(), C.Bold);
    }
    // A heading given its size keeps the room the engine gives a heading above and below it,
    // and its end ends it.
    QTextBlockFormat Block;
    FormatOfX("<link rel=stylesheet href=s.css><h1>x</h1>", Sheet, 10, &Block);
    EXPECT_EQ(Block.topMargin(), 18);
    EXPECT_EQ(Block.bottomMargin(), 12);
    const QString Html =
        PreparePage("<link rel=stylesheet href=s.css><h1>x</h1><p>y</p>", 0, Sheet, 10).Html;
    EXPECT_FALSE(Html.contains("h1")) << Html.toStdString();
}

// The engine takes a line height given as a number or in percent of its font's lines, which are
// higher than the font is big, and reads none in em or after a font shorthand's size: listings
// of lines one font high took 17 pixels a line for 13.
TEST(HtmlMarkup, LineHeightsReachTheEngineInPixelsOfTheElementsFont) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("body, div, p { font: 400 14px/22px Roboto, sans-serif }"
                       " div.line { font-size: 13px; line-height: 1.0 }"
                       " .loose { line-height: 150% } .web { font: 12px sans-serif }");
    };
    using H = QTextBlockFormat::LineHeightTypes;
    struct {
        const char* Page;
        double Height; // of the line of the text "x", over a default font of 10 pixels
        int Type = H::MinimumHeight;
    } Cases[] = {
        {"<link rel=stylesheet href=s.css><body><div class=line>x</div>", 13},
        {"<link rel=stylesheet href=s.css><body><p>x</p>", 22},
        {"<link rel=stylesheet href=s.css><body><p class=loose>x</p>", 21},
        {"<link rel=stylesheet href=s.css><body><p class=web>x</p>", 0, H::SingleHeight},
        {"<p style=\"font-size: 20px; line-height: 1.2\">x</p>", 24},
        {"<p style=\"font-size: 20px; line-height: 2\">x</p>", 40},
        {"<pre style=\"font-size: 12px; line-height: 1.2em\">x</pre>", 14.4},
        {"<div style=\"line-height: 1rem\">x</div>", 10},
        {"<p style=\"line-height: normal\">x</p>", 0, H::SingleHeight},
        // the engine reads pixels as a browser does
        {"<p style=\"line-height: 30px\">x</p>", 30},
        // a height in a container's own style reaches the blocks inside it, a number of their
        // own font
        {"<div style=\"line-height: 30px\"><p>x</p></div>", 30},
        {"<div style=\"font-size: 10px; line-height: 2em\"><ul><li><p>x</p></li></ul></div>", 20},
        {"<div style=\"line-height: 1.5\"><p style=\"font-size: 20px\">x</p></div>", 30},
        {"<div style=\"font: bold 12px/1.5 sans-serif\"><p>x</p></div>", 18},
        {"<div style=\"line-height: 30px\"><p style=\"line-height: normal\">x</p></div>", 0,
         H::SingleHeight},
        {"<div style=\"line-height: 30px\"><div style=\"line-height: normal\"><p>x</p></div>"
         "</div>",
         0, H::SingleHeight},
        {"<div style=\"line-height: 30px\">a</div><p>x</p>", 0, H::SingleHeight},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        QTextBlockFormat Block;
        FormatOfX(QString::fromLatin1(C.Page), Sheet, 10, &Block);
        EXPECT_EQ(Block.lineHeightType(), C.Type);
        EXPECT_DOUBLE_EQ(Block.lineHeight(), C.Height);
    }
}

// A listing asks for lines as high as its font or less (Doxygen: 13 pixels a line); the engine
// paints each line's block, background and all, after the one above it, so a line lower than
// its font's own would have its descenders painted over by the next: every underscore of the
// listing was lost. Lines keep at least their font's height.
TEST(HtmlMarkup, ListingLinesNeverOverlapTheLineBelow) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("div.fragment { background: #fbfcfd; font: 13px/1.0 monospace }"
                       " div.line { line-height: 13px; background: #fbfcfd }"
                       " pre.tight { line-height: 0.9 }");
    };
    for (const char* Page : {
             "<link rel=stylesheet href=s.css><div class=fragment><div class=line>a_b</div>"
             "<div class=line>c_d</div><div class=line>e_f</div></div>",
             "<link rel=stylesheet href=s.css><pre class=tight>a_b\nc_d\ne_f</pre>",
         }) {
        SCOPED_TRACE(Page);
        QTextDocument Doc;
        QFont Font;
        Font.setPixelSize(10);
        Doc.setDefaultFont(Font);
        Doc.setHtml(PreparePage(QString::fromLatin1(Page), 0, Sheet, 10).Html);
        Doc.setTextWidth(400);
        auto* Layout = Doc.documentLayout();
        int Lines = 0;
        for (QTextBlock Block = Doc.begin(); Block.isValid(); Block = Block.next()) {
            if (!Block.text().contains(u'_')) continue;
            const QFontMetricsF Metrics(Block.begin().fragment().charFormat().font());
            for (int L = 0; L < Block.layout()->lineCount(); ++L, ++Lines) {
                const QTextLine Line = Block.layout()->lineAt(L);
                EXPECT_GE(Line.height() + 0.01, Metrics.ascent() + Metrics.descent())
                    << Block.text().toStdString();
            }
            // the next block starts no higher than this one's text ends
            const QTextBlock Next = Block.next();
            if (Next.isValid() && Next.text().contains(u'_')) {
                EXPECT_GE(Layout->blockBoundingRect(Next).top() + 0.01,
                          Layout->blockBoundingRect(Block).top() + Metrics.ascent() +
                              Metrics.descent())
                    << Block.text().toStdString();
            }
        }
        EXPECT_EQ(Lines, 3);
    }
}

// The engine takes "inherit" for the name of a font family and keeps the fixed font of code that
// asks for the font around it, and passes over a generic family after named ones that are not
// installed: code in a heading was set in the fixed font, and listings in a proportional one.
TEST(HtmlMarkup, FontFamiliesReachTheEngineAsABrowserTakesThem) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("h1 { font-family: serif } pre, code { font-family: NoSuchFont, monospace }"
                       " h1 code { font-family: inherit }"
                       " .short { font: 12px/1.5 NoSuchFont, monospace }");
    };
    struct {
        const char* Page;
        bool Fixed; // whether the text "x" is in a fixed font
    } Cases[] = {
        {"<link rel=stylesheet href=s.css><pre>x</pre>", true},
        {"<link rel=stylesheet href=s.css><p><code>x</code></p>", true},
        {"<link rel=stylesheet href=s.css><p class=short>x</p>", true},
        {"<p style=\"font-family: NoSuchFont, 'Other Font', monospace\">x</p>", true},
        {"<link rel=stylesheet href=s.css><h1><code>x</code></h1>", false},
        {"<div style=\"font-family: sans-serif\"><pre style=\"font-family: inherit\">x</pre></div>",
         false},
        {"<p style=\"font-family: sans-serif\">x</p>", false},
        // a shorthand with a weight and a line height, which the engine reads without its family
        {"<p style=\"font: bold 12px/1.2 monospace\">x</p>", true},
        {"<p style=\"font: italic bold 12px/30px monospace\">x</p>", true},
        {"<div style=\"font: bold 12px/1.2 monospace\"><p>x</p></div>", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        const QFont Font = FormatOfX(QString::fromLatin1(C.Page), Sheet, 10).font();
        const QFontMetricsF Metrics(Font);
        EXPECT_EQ(Metrics.horizontalAdvance('i') == Metrics.horizontalAdvance('M'), C.Fixed)
            << Font.families().join(", ").toStdString();
    }
}

// The engine reads the last word of a list-style shorthand that it knows for the marker, so that
// a list with discs and no picture ("disc outside none") lost its markers.
TEST(HtmlMarkup, ListMarkersFromTheShorthandReachTheEngine) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("ul { list-style: disc outside none } ul.toc { list-style: none outside"
                       " none } ol.alpha { list-style: lower-alpha inside } ul.sq { list-style:"
                       " outside square url(b.png) } ul.type { list-style: circle;"
                       " list-style-type: square }");
    };
    using S = QTextListFormat::Style;
    struct {
        const char* Page;
        int Style; // of the list the text "x" is in, 0 for none
    } Cases[] = {
        {"<link rel=stylesheet href=s.css><ul><li>x</li></ul>", S::ListDisc},
        {"<link rel=stylesheet href=s.css><ul class=toc><li>x</li></ul>", 0},
        {"<link rel=stylesheet href=s.css><ol class=alpha><li>x</li></ol>", S::ListLowerAlpha},
        {"<link rel=stylesheet href=s.css><ul class=sq><li>x</li></ul>", S::ListSquare},
        {"<link rel=stylesheet href=s.css><ul class=type><li>x</li></ul>", S::ListSquare},
        {"<ul style=\"list-style: outside none\"><li>x</li></ul>", 0},
        {"<ul style=\"list-style: circle outside none\"><li>x</li></ul>", S::ListCircle},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        QTextDocument Doc;
        Doc.setHtml(PreparePage(QString::fromLatin1(C.Page), 0, Sheet).Html);
        QTextBlock Block = Doc.begin();
        while (Block.isValid() && Block.text() != "x")
            Block = Block.next();
        ASSERT_TRUE(Block.isValid());
        EXPECT_EQ(Block.textList() ? int(Block.textList()->format().style()) : 0, C.Style);
    }
}

// The engine draws no gradient and takes a background shorthand with one for no background at
// all, losing the colour it names too: text meant for a dark gradient was left on the page's
// white. It gets the shorthand's own colour, else one of the gradient.
TEST(HtmlMarkup, GradientBackgroundsGiveTheEngineOneOfTheirColours) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString(".bar { background: linear-gradient(to bottom, #404040 0%, #202020 100%) }"
                       " .own { background: #dddddd linear-gradient(#ffffff, #000000) }"
                       " .old { background-color: #f4f4e5; background-image: -webkit-gradient("
                       "linear, center top, center bottom, from(#ffffff), to(#ececde)) }");
    };
    struct {
        const char* Page;
        const char* Colour; // behind the text "x", empty for none
    } Cases[] = {
        {"<link rel=stylesheet href=s.css><p class=bar>x</p>", "#303030"},
        {"<link rel=stylesheet href=s.css><p class=own>x</p>", "#dddddd"},
        {"<link rel=stylesheet href=s.css><p class=old>x</p>", "#f4f4e5"},
        {"<p style=\"background: -webkit-linear-gradient(top, rgb(0, 0, 255), #0000ff)\">x</p>",
         "#0000ff"},
        {"<p style=\"color: white; background: repeating-linear-gradient(45deg, #606dbc, #465298"
         " 10px)\">x</p>",
         "#535faa"},
        {"<p style=\"background: linear-gradient(transparent, transparent)\">x</p>", ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        QTextBlockFormat Block;
        FormatOfX(QString::fromLatin1(C.Page), Sheet, 10, &Block);
        EXPECT_EQ(Block.background().style() == Qt::NoBrush
                      ? std::string()
                      : Block.background().color().name().toStdString(),
                  C.Colour);
    }
}

// The engine lays out no flex box and stacked the items of a row one a line: a row of no great
// size becomes a table of one row, each item a cell, the box keeping its own style; a column, a
// row that wraps or one the table could not hold shows its items plainly, one under the other.
TEST(HtmlMarkup, AFlexRowIsLaidOutAsARowOfCells) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString(".row { display: flex; background: #eeeeee } .col { display: flex;"
                       " flex-direction: column } .wrap { display: flex; flex-flow: row wrap }"
                       " .gone { display: none }");
    };
    struct {
        const char* Page;
        int Cells; // in the one row of the table that holds the text "x", 0 for no table
    } Cases[] = {
        {"<link rel=stylesheet href=s.css><div class=row><div>a</div><div>x</div></div>", 2},
        {"<link rel=stylesheet href=s.css><header class=row><img src=logo.png><nav><a href=a>x</a>"
         "</nav><span class=gone>g</span><span>c</span></header>",
         3},
        {"<div style=\"display: flex\"><section><h2>x</h2></section><aside>b</aside></div>", 2},
        {"<link rel=stylesheet href=s.css><div class=col><div>a</div><div>x</div></div>", 0},
        {"<link rel=stylesheet href=s.css><div class=wrap><div>a</div><div>x</div></div>", 0},
        // shown plainly, in the one box its background makes
        {"<link rel=stylesheet href=s.css><div class=row>text <div>a</div><div>x</div></div>", 1},
        {"<link rel=stylesheet href=s.css><div class=row><div>x</div></div>", 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        QTextDocument Doc;
        const TPreparedPage Page = PreparePage(QString::fromLatin1(C.Page), 0, Sheet);
        Doc.setHtml(Page.Html);
        const int At = int(Doc.toPlainText().indexOf(u'x'));
        ASSERT_GE(At, 0) << Page.Html.toStdString();
        QTextCursor Cursor(&Doc);
        Cursor.setPosition(At);
        const QTextTable* Table = Cursor.currentTable();
        EXPECT_EQ(Table ? Table->columns() : 0, C.Cells) << Page.Html.toStdString();
        if (Table) {
            EXPECT_EQ(Table->rows(), 1);
        }
        EXPECT_FALSE(Doc.toPlainText().contains(u'g'));
    }
    // A row that holds a whole page is shown plainly.
    QString Long = "<div style=\"display: flex\"><div>";
    for (int I = 0; I < 2000; ++I)
        Long += "<p>some text of the page</p>";
    Long += "</div><div>side x</div></div>";
    QTextDocument Doc;
    Doc.setHtml(PreparePage(Long).Html);
    QTextCursor Cursor(&Doc);
    Cursor.setPosition(int(Doc.toPlainText().indexOf(u'x')));
    EXPECT_EQ(Cursor.currentTable(), nullptr);
}

// The engine tiles every background picture over its whole box: a separator or bullet meant to
// show once became bands of copies over the text, and one at an outside address became tiled
// broken-picture icons. Such a picture is left out; the box keeps its colour.
TEST(HtmlMarkup, BackgroundPicturesTheEngineWouldTileAcrossTheBoxAreLeftOut) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("li.navelem { background-image: url('sep.png'); background-repeat:"
                       " no-repeat; background-position: right } .toc li { background:"
                       " url(\"sep.png\") no-repeat scroll 0 5px transparent } .web {"
                       " background-image: url(http://example.com/sep.png) } .tile {"
                       " background: url(sep.png) } .again { background-repeat: no-repeat;"
                       " background: url(sep.png) }");
    };
    struct {
        const char* Page;
        bool Picture;                 // whether the engine draws a picture behind the text "x"
        const char* Colour = nullptr; // the background colour it keeps, where it has one
    } Cases[] = {
        {"<link rel=stylesheet href=s.css><ul><li class=navelem>x</li></ul>", false},
        {"<link rel=stylesheet href=s.css><div class=toc><ul><li>x</li></ul></div>", false},
        {"<p style=\"background: url(sep.png) repeat-x #ff0000\">x</p>", false, "#ff0000"},
        {"<p style=\"background-image: url(sep.png); background-repeat: repeat no-repeat\">x</p>",
         false},
        {"<link rel=stylesheet href=s.css><p class=web>x</p>", false},
        {"<p style=\"background: url(//example.com/sep.png)\">x</p>", false},
        // a picture that tiles is the engine's to draw, as a browser does
        {"<link rel=stylesheet href=s.css><p class=tile>x</p>", true},
        {"<link rel=stylesheet href=s.css><p class=again>x</p>", true},
        {"<p style=\"background-image: url(sep.png); background-repeat: repeat\">x</p>", true},
    };
    QImage Picture(4, 4, QImage::Format_RGB32);
    Picture.fill(Qt::blue);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        QTextDocument Doc;
        for (const char* Name : {"sep.png", "http://example.com/sep.png", "//example.com/sep.png"})
            Doc.addResource(QTextDocument::ImageResource, QUrl(Name), Picture);
        Doc.setHtml(PreparePage(QString::fromLatin1(C.Page), 0, Sheet).Html);
        QTextBlock Block = Doc.begin();
        while (Block.isValid() && Block.text() != "x")
            Block = Block.next();
        ASSERT_TRUE(Block.isValid());
        const QBrush Behind = Block.blockFormat().background();
        const QBrush Text = Block.begin().fragment().charFormat().background();
        EXPECT_EQ(Behind.style() == Qt::TexturePattern || Text.style() == Qt::TexturePattern,
                  C.Picture);
        if (C.Colour) {
            EXPECT_EQ(Behind.color(), QColor(QString::fromLatin1(C.Colour)));
        }
    }
}

// Text that follows a block inside the block around both is a block of its own in a browser,
// on that block's background; the engine joined it to the last line of the block before, or gave
// it a block without the background (every MediaWiki declaration).
TEST(HtmlMarkup, TextAfterABlockIsABlockOfItsOwnOnTheBackgroundAroundIt) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString(".dcl { background: #ffeeee }");
    };
    struct {
        const char* Page;
        const char* Text;   // the page's text as the engine lays it out, blocks joined by '|'
        const char* Behind; // the block whose background is looked at
    } Cases[] = {
        {"<link rel=stylesheet href=s.css><div class=dcl><div>int f();<br></div>b</div>",
         "|int f();|b|", "b"},
        {"<div style=\"background: #ffeeee\"><p>a</p>b</div>", "|a|b|", "b"},
        {"<table><tr><td style=\"background: #ffeeee\"><div>a</div>b <i>c</i></td></tr></table>",
         "|a|b c|", "b c"},
        {"<div style=\"background: #ffeeee\"><div>a</div><a href=x>b</a> c<div>d</div>e</div>",
         "|a|b c|d|e|", "e"},
        // nothing but an anchor or blanks after the block makes no empty line
        {"<div style=\"background: #ffeeee\"><p>a</p> <a name=x></a> </div><p>b</p>", "|a||b", "a"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        QTextDocument Doc;
        Doc.setHtml(PreparePage(QString::fromLatin1(C.Page), 0, Sheet).Html);
        // A blank the engine keeps at a line's end shows nothing.
        EXPECT_EQ(Doc.toPlainText()
                      .replace(u'\n', u'|')
                      .replace(QChar(0x2028), u'|')
                      .replace(QLatin1String(" |"), QLatin1String("|")),
                  C.Text);
        QTextBlock Block = Doc.begin();
        while (Block.isValid() && Block.text().trimmed() != C.Behind)
            Block = Block.next();
        ASSERT_TRUE(Block.isValid());
        EXPECT_EQ(Block.blockFormat().background().color(), QColor(0xff, 0xee, 0xee));
    }
}

// An inline table, flex or grid box sits in the line with the text around it; the engine made
// each a block of its own, breaking the line before and after it.
TEST(HtmlMarkup, InlineTablesFlexAndGridBoxesStayInTheLine) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString(".lines { display: inline-table } .bar { display: inline-flex }");
    };
    const char* Pages[] = {
        "<div>a <div style=\"display: inline-table\">x</div> b</div>",
        "<link rel=stylesheet href=s.css><ul><li>a <div class=lines>x</div> b</ul>",
        "<link rel=stylesheet href=s.css><div>a <div class=bar>x</div> b</div>",
        "<div>a <div style=\"display: inline-grid\">x</div> b</div>",
    };
    for (const char* Page : Pages) {
        SCOPED_TRACE(Page);
        QTextDocument Doc;
        Doc.setHtml(PreparePage(QString::fromLatin1(Page), 0, Sheet).Html);
        EXPECT_EQ(Doc.toPlainText().trimmed(), "a x b");
    }
}

// Summary tables laid out as grids of divs: the engine lays out no grid and stacked the cells
// one a line. A grid of so many columns reaches it as a table of as many, its rows as they fill.
TEST(HtmlMarkup, AGridOfColumnsIsLaidOutAsATable) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString(".two { display: grid; grid-template-columns: minmax(15%, max-content)"
                       " minmax(15%, auto) } .three { display: grid; grid-template-columns:"
                       " [start] repeat(3, 1fr) [end] } .one { display: grid }");
    };
    struct {
        const char* Page;
        int Columns, Rows; // of the table the engine lays out, 0 for none
        const char* Cell;  // the text of its last row's first cell
    } Cases[] = {
        {"<link rel=stylesheet href=s.css><div class=two><div>Type</div>\n<div>Method</div>\n"
         "<div><code>int</code></div>\n<div><code>f()</code><div>Does f.</div></div></div>"
         "<p>after</p>",
         2, 2, "int"},
        {"<link rel=stylesheet href=s.css><section class=three><div>a</div><div>b</div>"
         "<div>c</div><div>d</div><div hidden>gone</div></section>",
         3, 2, "d"},
        {"<div style=\"display: grid; grid-template-columns: 1fr 2fr\"><div>a</div>"
         "<div>b</div></div>",
         2, 1, "a"},
        // one column, or none that can be read, stays a stack of blocks
        {"<link rel=stylesheet href=s.css><div class=one><div>a</div><div>b</div></div>", 0, 0,
         nullptr},
        {"<div style=\"display: grid; grid-template-columns: repeat(auto-fill, 10em)\">"
         "<div>a</div><div>b</div></div>",
         0, 0, nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        QTextDocument Doc;
        Doc.setHtml(PreparePage(QString::fromLatin1(C.Page), 0, Sheet).Html);
        QTextTable* Table = nullptr;
        for (QTextFrame* Frame : Doc.rootFrame()->childFrames())
            if (!Table) Table = qobject_cast<QTextTable*>(Frame);
        if (!C.Columns) {
            EXPECT_EQ(Table, nullptr);
            continue;
        }
        ASSERT_NE(Table, nullptr);
        EXPECT_EQ(Table->columns(), C.Columns);
        EXPECT_EQ(Table->format().width(), QTextLength(QTextLength::PercentageLength, 100));
        EXPECT_EQ(Table->format().cellSpacing(), 0);
        EXPECT_EQ(Table->rows(), C.Rows);
        const QTextTableCell Cell = Table->cellAt(C.Rows - 1, 0);
        QTextCursor Text = Cell.firstCursorPosition();
        Text.setPosition(Cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        EXPECT_EQ(Text.selectedText().trimmed(), C.Cell);
    }
}

// The text of the blocks of a frame, or of a table's cells, joined by '|'.
static QString TextOf(QTextFrame::iterator It) {
    QString Text;
    for (; !It.atEnd(); ++It)
        if (It.currentBlock().isValid())
            Text += (Text.isEmpty() ? QString() : QStringLiteral("|")) +
                    It.currentBlock().text().trimmed();
    return Text;
}

// The engine paints the background of a block that holds blocks behind each of them apart, and no
// padding or border of a block that is not a table's: a white page card on a grey page showed as
// white stripes, its padding lost, and a listing lost its frame. Such a box reaches the engine as
// a table of one cell, painted as one.
TEST(HtmlMarkup, AContainersBackgroundAndPaddingArePaintedAsOneBox) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("body { background-color: #eeeeee } body > div.chapter { background-color:"
                       " #FFFFFF; margin: 40px auto 4em; padding: 1px 40px 20px 30px } .plain {"
                       " background: #eeeeee } pre.box { border: 1px solid silver; padding: 1em;"
                       " background-color: #F9F9F9 } div.exampleblock > div.content { border-left:"
                       " 3px solid #dddddd; padding-left: 0.5em } div.listingblock > div.content {"
                       " border: 1px solid #dddddd; border-left: 5px solid #f0f0f0; background:"
                       " #f8f8f8; padding: 0.5em }");
    };
    struct {
        const char* Name;
        const char* Page;
        const char* Inside;       // the text of the blocks in the box, null for no box
        const char* Colour = "";  // its background
        int Padding = 0, Top = 0; // its left padding and top margin
        int Border = 0;           // and its left border
    } Cases[] = {
        {"a page card by the sheet's rules",
         "<link rel=stylesheet href=s.css><body><div class=chapter><h1>T</h1><p>one</p>"
         "<p>two</p></div><p>after</p>",
         "T|one|two", "#ffffff", 30, 40},
        {"a frame around blocks, in em",
         "<div style=\"border: 1px solid #aaaaaa; padding: 1em\"><p>a</p><p>b</p></div>", "a|b", "",
         16, 0, 1},
        {"a listing with padding and a border",
         "<link rel=stylesheet href=s.css><pre class=box>"
         "int f();\nint g();</pre>",
         "int f();|int g();", "#f9f9f9", 16, 16, 1},
        {"an example block's side border",
         "<link rel=stylesheet href=s.css><div class=exampleblock><div class=content><div>"
         "<pre>x</pre></div></div></div>",
         "x", "", 8, 0, 3},
        {"a listing's frame, one side wider",
         "<link rel=stylesheet href=s.css><div class=listingblock><div class=content><pre>x</pre>"
         "</div></div>",
         "x", "#f8f8f8", 8, 0, 5},
        {"a box the page never closes", "<div style=\"background: #ffeeee\"><p>a</p><p>b</p>",
         "a|b", "#ffeeee"},
        {"a box closed by what holds it",
         "<section><div style=\"background: #ffeeee\"><p>a</p><p>b</p></section><p>after</p>",
         "a|b", "#ffeeee"},
        // the engine paints these as a browser does
        {"the background around it",
         "<link rel=stylesheet href=s.css><body><div class=plain><p>a</p>"
         "<p>b</p></div>",
         nullptr},
        {"text alone", "<div style=\"background: #ffeeee; padding: 4px\">a</div>", nullptr},
        {"its only block hidden", "<div style=\"background: #ffeeee\">a<p hidden>b</p></div>",
         nullptr},
        {"a listing without a frame", "<pre style=\"background: #eeeeee\">a</pre>", nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        QTextDocument Doc;
        Doc.setHtml(PreparePage(QString::fromLatin1(C.Page), 0, Sheet).Html);
        QTextTable* Box = nullptr;
        for (QTextFrame* Frame : Doc.rootFrame()->childFrames())
            if (!Box) Box = qobject_cast<QTextTable*>(Frame);
        if (!C.Inside) {
            EXPECT_EQ(Box, nullptr);
            continue;
        }
        ASSERT_NE(Box, nullptr);
        ASSERT_EQ(Box->rows() * Box->columns(), 1);
        EXPECT_EQ(Box->format().width(), QTextLength(QTextLength::PercentageLength, 100));
        EXPECT_EQ(Box->format().topMargin(), C.Top);
        if (*C.Colour) {
            EXPECT_EQ(Box->format().background().color(), QColor(QString::fromLatin1(C.Colour)));
        }
        const QTextTableCell Cell = Box->cellAt(0, 0);
        EXPECT_EQ(Cell.format().toTableCellFormat().leftPadding(), C.Padding);
        EXPECT_EQ(Cell.format().toTableCellFormat().leftBorder(), C.Border);
        EXPECT_EQ(TextOf(Cell.begin()), QString::fromLatin1(C.Inside));
        // Nothing after the box went into it.
        EXPECT_EQ(Doc.toPlainText().count("after"), QString(C.Page).count("after"));
    }
}

// The engine gives a table the body's side margins inside the table's own width: a centred
// column on a page with a border round it (DocBook's of 40 pixels) is as wide as it says and
// in the middle of the view all the same.
TEST(HtmlMarkup, AColumnOnAPageWithMarginsKeepsItsWidth) {
    const struct {
        const char* Body;
        int Left; // where the column's text starts in a view of 1000 pixels
    } Cases[] = {
        {"<body style=\"margin: 0\">", 300},
        {"<body style=\"margin: 0; border: 40px solid #eeeeee; padding: 0 10px\">", 300},
        {"<body style=\"margin: 0 10%\">", 300},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Body);
        QTextDocument Doc;
        Doc.setDocumentMargin(0);
        Doc.setHtml(PreparePage(QString::fromLatin1(C.Body) +
                                    "<div style=\"max-width: 400px; margin: 0 auto; background: "
                                    "#ffffff\"><p>a</p><p>b</p></div>",
                                1000)
                        .Html);
        Doc.setTextWidth(1000);
        const QAbstractTextDocumentLayout* Layout = Doc.documentLayout();
        const QTextBlock A = Doc.find("a").block();
        ASSERT_TRUE(A.isValid());
        EXPECT_NEAR(Layout->blockBoundingRect(A).left(), C.Left, 2);
        QTextTable* Box = QTextCursor(A).currentTable();
        ASSERT_NE(Box, nullptr);
        const QRectF Frame = Layout->frameBoundingRect(Box);
        EXPECT_NEAR(Frame.width() - Box->format().leftMargin() - Box->format().rightMargin(), 400,
                    2);
    }
}

// cppreference's tables of parameters: a short name in a cell that does not break, beside a cell
// as wide as the table. Inside a box the name's cell was let break like a listing, and the engine
// gave it a letter a line; it keeps its text on one line, as in a browser.
TEST(HtmlMarkup, AShortCellThatDoesNotBreakKeepsItsLineInsideABox) {
    const QString Table =
        "<table><tr><td style=\"white-space: nowrap\">mutable</td><td>-</td><td style=\"width: "
        "100%\">" +
        QString("allows the body to modify the parameters captured by copy ").repeated(4) +
        "</td></tr></table>";
    const QString Pages[] = {
        "<div style=\"background: #f8f8f8\"><p>a</p>" + Table + "</div>",
        "<div style=\"width: 500px\"><p>a</p>" + Table + "</div>",
    };
    for (const QString& Page : Pages) {
        SCOPED_TRACE(Page.left(40).toStdString());
        QTextDocument Doc;
        Doc.setHtml(PreparePage(Page, 600).Html);
        Doc.setTextWidth(600);
        Doc.documentLayout()->documentSize();
        const QTextBlock Name = Doc.find("mutable").block();
        ASSERT_TRUE(Name.isValid());
        EXPECT_EQ(Name.layout()->lineCount(), 1);
    }
}

// A column narrower than the view: DocBook's page card (max-width 45em by a rule for views up to
// 1024 pixels, auto side margins), cppreference's content of 780 pixels and message boxes of
// 80 %. The engine reads no block's width; the table that stands for the box is as wide as
// the column and centred where a browser centres it, never wider than the view.
TEST(HtmlMarkup, AColumnWithAWidthIsAsNarrowAndCentredAsInABrowser) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("body { background-color: #eeeeee } body > div.chapter { background-color:"
                       " #FFFFFF; margin: 40px auto 4em; padding: 1px 40px 20px 30px }"
                       " @media (max-width: 1024px) { body > div.chapter { max-width: 45em } }"
                       " @media (min-width: 1025px) { body > div.chapter { max-width: 70em } }"
                       " div#content { margin: 0 auto; width: 780px; box-sizing: border-box;"
                       " background: white } #content { margin: 0 !important }"
                       " .messagebox { border: 1px solid #aaa; width: 80%; margin: 0 auto 1em"
                       " auto }");
    };
    const QString Card = "<link rel=stylesheet href=s.css><body><div class=chapter><h1>T</h1>"
                         "<p>one</p></div>";
    const QString Content = "<link rel=stylesheet href=s.css><body><div id=content><p>a</p>"
                            "<p>b</p></div>";
    const QTextLength Full(QTextLength::PercentageLength, 100);
    struct {
        const char* Name;
        QString Page;
        int View;
        QTextLength Width;        // of the box, of no kind for no box
        Qt::Alignment Align = {}; // the engine's left
    } Cases[] = {
        {"a page card at 1000 pixels", Card, 1000, QTextLength(QTextLength::FixedLength, 790),
         Qt::AlignHCenter},
        {"a page card at 1200 pixels", Card, 1200, QTextLength(QTextLength::FixedLength, 1190),
         Qt::AlignHCenter},
        {"a page card wider than the view", Card, 700, Full},
        {"a column whose margins are zero after all", Content, 1000,
         QTextLength(QTextLength::FixedLength, 780)},
        {"a message box in percent",
         "<link rel=stylesheet href=s.css><div class=messagebox><p>a</p><p>b</p></div>", 1000,
         QTextLength(QTextLength::PercentageLength, 80), Qt::AlignHCenter},
        {"a column of a width", "<div id=page><div style=\"width: 48.75em\"><p>a</p><p>b</p></div>",
         1000, QTextLength(QTextLength::FixedLength, 780)},
        {"a centred block without a colour",
         "<div style=\"max-width: 400px; margin: 0 auto\"><p>a</p><p>b</p></div>", 1000,
         QTextLength(QTextLength::FixedLength, 400), Qt::AlignHCenter},
        {"centred text alone",
         "<div style=\"width: 300px; margin-left: auto; margin-right: auto\">a</div>", 1000,
         QTextLength(QTextLength::FixedLength, 300), Qt::AlignHCenter},
        // as wide as what holds it
        {"auto margins without a width", "<div style=\"margin: 0 auto\"><p>a</p><p>b</p></div>",
         1000, QTextLength()},
        {"a floated column", "<div style=\"float: left; width: 300px\"><p>a</p><p>b</p></div>",
         1000, QTextLength()},
        {"a column of a width in text alone", "<div style=\"width: 300px\">a</div>", 1000,
         QTextLength()},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TPreparedPage Page = PreparePage(C.Page, C.View, Sheet);
        QTextDocument Doc;
        Doc.setHtml(Page.Html);
        QTextTable* Box = nullptr;
        for (QTextFrame* Frame : Doc.rootFrame()->childFrames())
            if (!Box) Box = qobject_cast<QTextTable*>(Frame);
        if (C.Width.type() == QTextLength::VariableLength) {
            EXPECT_EQ(Box, nullptr);
            continue;
        }
        ASSERT_NE(Box, nullptr);
        EXPECT_EQ(Box->format().width(), C.Width);
        EXPECT_EQ(Box->format().alignment() & Qt::AlignHorizontal_Mask, C.Align);
        EXPECT_EQ(Box->format().leftMargin(), 0);
        // The width follows the view's.
        EXPECT_TRUE(Page.WidthDependent);
    }
}

// Doxygen's member tables: a cell as wide as its table makes a browser stretch the table over the
// block around it, and the separator rows between members are a line of one pixel. The engine
// shrank the table to its text, half the width, and gave each separator a whole line.
TEST(HtmlMarkup, AFullWidthCellStretchesItsTableAndSeparatorRowsAreThin) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString(".memItemRight { width: 100% } .memSeparator { border-bottom: 1px solid"
                       " #DEE4F0; line-height: 1px; margin: 0px; padding: 0px }");
    };
    const QString Members =
        "<tr><td class=memItemLeft>int&#160;</td><td class=memItemRight>size ()</td></tr>"
        "<tr><td class=memSeparator colspan=2>%1</td></tr>";
    struct {
        const char* Name;
        QString Page;
        std::optional<QTextLength> Width; // of the table
        bool Thin;                        // whether its second row is a few pixels high
    } Cases[] = {
        {"by the sheet's rules",
         "<link rel=stylesheet href=s.css><table class=memberdecls>" + Members.arg("&#160;") +
             "</table>",
         QTextLength(QTextLength::PercentageLength, 100), true},
        {"by the cell's own style",
         "<table><tr><td>a</td><td style=\"width: 100%\">b</td></tr><tr><td style=\"line-height:"
         " 2px\"> &nbsp; </td></tr></table>",
         QTextLength(QTextLength::PercentageLength, 100), true},
        {"a table's own width stays",
         "<link rel=stylesheet href=s.css><table width=\"50%\">" + Members.arg("&#160;") +
             "</table>",
         QTextLength(QTextLength::PercentageLength, 50), true},
        {"a separator with text keeps its line",
         "<link rel=stylesheet href=s.css><table>" + Members.arg("text") + "</table>",
         QTextLength(QTextLength::PercentageLength, 100), false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        QTextDocument Doc;
        Doc.setHtml(PreparePage(C.Page, 0, Sheet).Html);
        Doc.setTextWidth(800);
        QTextTable* Table = nullptr;
        for (QTextFrame* Frame : Doc.rootFrame()->childFrames())
            if (!Table) Table = qobject_cast<QTextTable*>(Frame);
        ASSERT_NE(Table, nullptr);
        EXPECT_EQ(Table->format().width(), C.Width);
        const QAbstractTextDocumentLayout* Layout = Doc.documentLayout();
        // The first cell is as narrow as its text.
        EXPECT_LT(
            Layout->blockBoundingRect(Table->cellAt(0, 0).firstCursorPosition().block()).width(),
            60);
        const double Separator =
            Layout->blockBoundingRect(Table->cellAt(1, 0).firstCursorPosition().block()).height();
        EXPECT_EQ(Separator <= 4, C.Thin) << Separator;
    }
}

// Elements a browser shows as blocks of their own, or apart, where the engine ran their words
// together: spans shown as blocks or as a table's rows, a block that ends an open paragraph, text
// after a block at the page's top, buttons side by side.
TEST(HtmlMarkup, WhatABrowserShowsApartIsNotRunTogether) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString(".t-lines > span { display: table-row } a.more { display: block }");
    };
    struct {
        const char* Page;
        const char* Text; // the page's text as the engine lays it out, blocks joined by '|'
    } Cases[] = {
        {"<link rel=stylesheet href=s.css><div><span class=t-lines><span>(1)</span><span>(since"
         " C++11)</span></span></div>",
         "(1)|(since C++11)"},
        {"<span style=\"display: block\">a</span><span style=\"display: block\">b</span>", "a|b"},
        {"<link rel=stylesheet href=s.css><div>x <a class=more href=y>more</a> z</div>",
         "x|more|z"},
        {"<div><span style=\"display: block\">a<b>b</b></div>c", "ab|c"},
        {"<body><p>a<div>b</div>c</p><p>d</p>", "a|b|c|d"},
        {"<body><h1>T</h1>text <i>it</i><p>p</p>", "T|text it|p"},
        {"<button>A</button><button>B</button> <button>C</button>", "A B C"},
        // a span shown inline stays in the line
        {"<p>a <span style=\"display: inline\">b</span> c</p>", "a b c"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Page);
        QTextDocument Doc;
        Doc.setHtml(PreparePage(QString::fromLatin1(C.Page), 0, Sheet).Html);
        // A blank the engine keeps at a line's end shows nothing.
        EXPECT_EQ(Doc.toPlainText()
                      .trimmed()
                      .replace(u'\n', u'|')
                      .replace(QLatin1String(" |"), QLatin1String("|"))
                      .replace(QLatin1String("| "), QLatin1String("|")),
                  C.Text);
    }
}

// The engine gives a container's top margin to its first block but drops its bottom margin when
// it holds blocks (the space after asciidoc's example blocks), and reads a margin in percent as
// pixels (asciidoc's body margins of 5%).
TEST(HtmlMarkup, MarginsOfContainersAndTheBodyReachTheEngine) {
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("body { margin: 1em 5% 1em 5% } div.exampleblock { margin-top: 1em;"
                       " margin-bottom: 1.5em } pre { margin: 0 } p { margin: 0 }");
    };
    struct {
        const char* Name;
        const char* Page;
        int Gap;  // pixels between the bottom of the text "x" and the top of "y"; -1 not asked
        int Left; // the left margin of "x"
    } Cases[] = {
        {"an example block around a listing",
         "<link rel=stylesheet href=s.css><body><div class=exampleblock><div class=content><pre>"
         "x</pre></div></div><p>y</p>",
         24, 50},
        {"the larger of the margins that meet",
         "<div style=\"margin-bottom: 5px\"><p style=\"margin-bottom: 30px\">x</p></div>"
         "<p style=\"margin: 0\">y</p>",
         30, 0},
        {"a container of text alone keeps its own",
         "<div style=\"margin-bottom: 20px\">x</div><p style=\"margin: 0\">y</p>", 20, 0},
        {"text after the last block is the last block",
         "<div style=\"margin-bottom: 20px\"><p style=\"margin: 0\">w</p>x</div><p style=\"margin:"
         " 0\">y</p>",
         0, 0},
        // margins in percent of the view's width, as groff's manual pages and message boxes give
        {"a paragraph's left margin in percent",
         "<p style=\"margin-left:11%; margin-top: 1em\">x</p><p style=\"margin: 0\">y</p>", -1,
         110},
        {"a block's side margins in percent",
         "<div style=\"margin: 0 10%\">x</div><p style=\"margin: 0\">y</p>", -1, 100},
        {"the body's border and padding",
         "<body style=\"margin: 0; border: 40px solid #eeeeee; padding: 0 10px\"><p>x</p>"
         "<p style=\"margin: 0\">y</p>",
         -1, 50},
        {"a sheet's margin in percent",
         "<style>p.in { margin-left: 22% }</style><p class=in>x</p><p style=\"margin: 0\">y</p>",
         -1, 220},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        QTextDocument Doc;
        Doc.setHtml(PreparePage(QString::fromLatin1(C.Page), 1000, Sheet, 16).Html);
        Doc.setTextWidth(1000);
        const QAbstractTextDocumentLayout* Layout = Doc.documentLayout();
        QTextBlock X = Doc.begin(), Y;
        while (X.isValid() && X.text().trimmed() != "x")
            X = X.next();
        ASSERT_TRUE(X.isValid());
        for (Y = X.next(); Y.isValid() && Y.text().trimmed() != "y";)
            Y = Y.next();
        ASSERT_TRUE(Y.isValid());
        const QRectF Above = Layout->blockBoundingRect(X), Below = Layout->blockBoundingRect(Y);
        if (C.Gap >= 0) {
            EXPECT_NEAR(Below.top() - Above.bottom(), C.Gap, 1);
        }
        EXPECT_EQ(X.blockFormat().leftMargin(), C.Left);
    }
}

// The engine makes a table as wide as the longest line in it that does not break: one listing
// line wider than the view made a whole box wider, and every paragraph in it ran past the view's
// edge. A browser lets that line alone stand out; inside a box, such lines break instead.
TEST(HtmlMarkup, ABoxStaysAsWideAsTheViewWhateverItHolds) {
    const QString Long = QString("x_").repeated(200), Words = QString("x ").repeated(200);
    const QString Pages[] = {
        "<div style=\"background: #f8f8f8; border: 1px solid #ededed\"><p>Some words of a"
        " paragraph in the box, enough of them to fill more than one line of the view.</p><pre>" +
            Long + "</pre></div>",
        "<pre style=\"border: 1px solid silver; padding: 4px\">" + Long + "</pre>",
        "<div style=\"background: #f8f8f8\"><div style=\"background: #ffffff\"><p>a</p><p><span "
        "style=\"white-space: nowrap\">" +
            Words + "</span></p></div></div>",
    };
    for (const QString& Page : Pages) {
        SCOPED_TRACE(Page.left(60).toStdString());
        QTextDocument Doc;
        Doc.setHtml(PreparePage(Page).Html);
        Doc.setTextWidth(300);
        bool Boxed = false;
        for (QTextFrame* Frame : Doc.rootFrame()->childFrames())
            Boxed = Boxed || qobject_cast<QTextTable*>(Frame);
        EXPECT_TRUE(Boxed);
        // The page is no wider than the view: nothing runs past its edge.
        EXPECT_LE(Doc.size().width(), 300);
    }
}

// The engine paints a table's cell in the colour of the first block that holds text in it: a box
// whose first block is a heading with a colour of its own (javadoc's member details) was painted
// all in the heading's colour, its paragraphs in stripes of their own.
TEST(HtmlMarkup, ABoxKeepsItsColourWhenItsFirstBlockHasAnother) {
    const char* Pages[] = {
        "<div style=\"background: #f8f8f8\"><div style=\"background: #ffffff\"><h3 "
        "style=\"background: #dee3e9\">abbreviate</h3><p>Abbreviates.</p></div></div>",
        "<div style=\"background: #ffffff; border: 1px solid #cccccc\"><div><div><h3 "
        "style=\"background: #dee3e9\">abbreviate</h3></div></div><p>Abbreviates.</p></div>",
    };
    for (const char* Page : Pages) {
        SCOPED_TRACE(Page);
        QTextDocument Doc;
        Doc.setHtml(PreparePage(QString::fromLatin1(Page)).Html);
        QTextBlock Text = Doc.begin();
        while (Text.isValid() && Text.text() != "Abbreviates.")
            Text = Text.next();
        ASSERT_TRUE(Text.isValid());
        QTextCursor At(Text);
        ASSERT_NE(At.currentTable(), nullptr);
        // The cell shows the table's colour, the box's, or its own.
        const QBrush Cell = At.currentTable()->cellAt(At).format().background();
        EXPECT_TRUE(Cell.style() == Qt::NoBrush || Cell.color() == QColor(Qt::white))
            << Cell.color().name().toStdString();
        EXPECT_EQ(At.currentTable()->format().background().color(), QColor(Qt::white));
    }
}
