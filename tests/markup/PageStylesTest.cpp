// The cascade of a page's sheets, tested as a table of sheets against a small tree of elements:
// selectors and combinators, specificity and order, !important, @media, custom properties,
// colours, and the bounds that keep hostile sheets cheap.
#include "markup/PageStyles.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A tree of elements added to the styles in document order, as the page's preparation adds
// them: each with its parent and the element before it there.
class TTree {
public:
    explicit TTree(TPageStyles& Styles) : FStyles(Styles) {}

    // Attributes as "name=value" pairs.
    int Add(const char* Name, int Parent, bool Block, QStringList Attributes = {}) {
        TTag Tag;
        Tag.Name = QLatin1String(Name);
        for (const QString& A : Attributes) {
            const qsizetype Eq = A.indexOf(u'=');
            TAttr Attr;
            Attr.Name = A.left(Eq);
            Attr.Value = A.mid(Eq + 1);
            Attr.ValueStart = 0;
            Tag.Attrs.push_back(Attr);
        }
        int& Last = Parent < 0 ? FTopLast : FLastChild[Parent];
        const int Node = FStyles.AddElement(Tag, Parent, Last, Block);
        Last = Node;
        FLastChild.resize(size_t(Node) + 1, -1);
        return Node;
    }

private:
    TPageStyles& FStyles;
    int FTopLast = -1;
    std::vector<int> FLastChild = std::vector<int>(1, -1);
};

// The page every case is matched against:
//   html > body > div#main.content.wide > (p.intro > a[href][title]) (p > span.note)
//               > ul.menu > li, li.current, li
enum { Html, Body, Main, Intro, Link, Second, Note, Menu, Item1, Item2, Item3, Elements };

std::vector<TElementStyle> StylesOf(const QStringList& Sheets) {
    TPageStyles Styles;
    for (const QString& Sheet : Sheets)
        Styles.AddSheet(Sheet);
    TTree Tree(Styles);
    Tree.Add("html", -1, true);
    Tree.Add("body", Html, true);
    Tree.Add("div", Body, true, {"id=main", "class=content  wide"});
    Tree.Add("p", Main, true, {"class=intro"});
    Tree.Add("a", Intro, false, {"href=pages/x.htm", "title=see more"});
    Tree.Add("p", Main, true);
    Tree.Add("span", Second, false, {"class=note"});
    Tree.Add("ul", Body, true, {"class=menu"});
    Tree.Add("li", Menu, true);
    Tree.Add("li", Menu, true, {"class=current"});
    Tree.Add("li", Menu, true);
    std::vector<TElementStyle> Out;
    for (int E = 0; E < Elements; ++E)
        Out.push_back(Styles.StyleOf(E));
    return Out;
}

QString MatchedBy(const std::vector<TElementStyle>& Styles, const QString& Css) {
    static const char* Names[] = {"html", "body", "main",  "intro", "link", "second",
                                  "note", "menu", "item1", "item2", "item3"};
    QStringList Matched;
    for (size_t E = 0; E < Styles.size(); ++E)
        if (Styles[E].Css.contains(Css)) Matched.append(QLatin1String(Names[E]));
    return Matched.join(u' ');
}

} // namespace

TEST(PageStyles, SelectorsAndCombinatorsMatchTheElementsABrowserMatches) {
    static const struct {
        const char* Selector;
        const char* Matched; // the elements that get the rule's colour
    } Cases[] = {
        {"p", "intro second"},
        {"#main", "main"},
        {".content.wide", "main"},
        {".content.narrow", ""},
        {"DIV#main.wide", "main"},
        {"*.note", "note"},
        {"div p", "intro second"},
        {"body > p", ""},
        {"div > p a", "link"},
        {"p + p", "second"},
        {"p ~ p", "second"},
        {".intro ~ p span", "note"},
        {"a[href]", "link"},
        {"a[href$='.htm']", "link"},
        {"a[href^=pages/]", "link"},
        {"a[href^=other]", ""},
        {"[title~=more]", "link"},
        {"[title*=\"e m\"]", "link"},
        {"[title=\"SEE MORE\" i]", "link"},
        {"li:first-child", "item1"},
        {"li:nth-child(2n+1)", "item1 item3"},
        {"li:not(.current)", "item1 item3"},
        {":is(ul, ol) > .current", "item2"},
        {"p, li.current", "intro second item2"},
        // What cannot be known as the element is read, or cannot be shown, matches nothing.
        {"li:last-child", ""},
        {"a:hover", ""},
        {"p::first-line", ""},
        {"p::", ""},
        {"p >", ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Selector);
        const auto Styles = StylesOf({QString::fromUtf8(Case.Selector) + " { color: #123456 }"});
        EXPECT_EQ(MatchedBy(Styles, "color: #123456"), Case.Matched);
    }
}

TEST(PageStyles, TheCascadeOrdersBySpecificityOrderAndImportance) {
    static const struct {
        const char* Name;
        const char* Sheet;
        const char* Css; // what the intro paragraph gets
    } Cases[] = {
        {"later wins among equals", "p { color: red } p { color: blue }", "color: blue"},
        {"an id wins over order", "#main p { color: red } p { color: blue }", "color: red"},
        {"a class wins over an element", ".intro { color: red } p { color: blue }", "color: red"},
        {"important wins over specificity",
         "p { color: red !important } #main .intro { color: blue }", "color: red"},
        {"later important wins among important ones",
         "p { color: red !important } p { color: blue ! IMPORTANT }", "color: blue"},
        {"each property on its own", "p { color: red; margin-top: 2px } p { color: blue }",
         "margin-top: 2px; color: blue"},
        {"a print rule is left out", "@media print { p { color: red } } p { color: blue }",
         "color: blue"},
        {"a screen rule counts in its place",
         "p { color: blue } @media screen { p { color: red } }", "color: red"},
        {"a query on the screen's features does not apply",
         "@media (max-width: 600px) { p { color: red } }", ""},
        {"custom properties of :root", ":root { --c: red; --d: var(--c) } p { color: var(--d) }",
         "color: red"},
        {"a var() fallback", "p { color: var(--none, green) }", "color: green"},
        {"what the engine cannot read stays out", "p { color: red; transition: all 1s }",
         "color: red"},
        {"a damaged rule ends at its block", "p { color: red; } } p { color: blue", "color: blue"},
        {"comments and cdo/cdc are passed over",
         "<!-- /* p { color: red } */ p { color: blue } -->", "color: blue"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(StylesOf({QString::fromUtf8(Case.Sheet)})[Intro].Css, Case.Css);
    }
    // Sheets read later come after the earlier ones.
    EXPECT_EQ(StylesOf({"p { color: red }", "p { color: blue }"})[Intro].Css, "color: blue");
    // Text-indent, line-height and text-align reach the blocks inside, as a browser inherits them.
    const auto Inherited = StylesOf({"#main { text-indent: 2em; color: red }"});
    EXPECT_EQ(Inherited[Intro].Css, "text-indent: 2em");
    EXPECT_EQ(Inherited[Link].Css, "");
    // The attribute form escapes what the value holds.
    EXPECT_EQ(StylesOf({"p { font-family: \"A&B\" }"})[Intro].Attribute,
              " style=\"font-family: &quot;A&amp;B&quot;\"");
}

// Pages size their columns for the window's width with @media rules on it (DocBook's page card
// is 45em wide up to 1024 pixels, 70em beyond); such a rule applies as it does in a browser
// whose view is as wide as the reader's.
TEST(PageStyles, MediaRulesOnTheWidthApplyForTheViewsWidth) {
    static const struct {
        const char* Media;
        int Width; // of the view, 0 where it is not known
        bool Applies;
    } Cases[] = {
        {"(max-width: 1024px)", 1000, true},
        {"(max-width: 1024px)", 1200, false},
        {"(min-width: 1025px)", 1200, true},
        {"(min-width: 1025px)", 1000, false},
        {"screen and (min-width:600px) and (max-width:1100px)", 1000, true},
        {"screen and (min-width: 40em)", 600, false},
        {"only screen and (max-width: 5in)", 400, true},
        {"(max-width: 5in), (max-device-width: 5in)", 1000, false},
        {"print and (min-width: 100px)", 1000, false},
        {"not screen and (max-width: 1024px)", 1000, false},
        {"(orientation: portrait)", 1000, false},
        {"(max-width: 1024px)", 0, false},
        {"(max-width: wide)", 1000, false},
        {"screen", 1000, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Media);
        SCOPED_TRACE(C.Width);
        bool Asked = false;
        EXPECT_EQ(IsScreenMedia(QString::fromLatin1(C.Media), C.Width, &Asked), C.Applies);
        // whether a wider or narrower view could change the answer
        const bool WidthCounts = QLatin1String(C.Media).contains(QLatin1String("width")) &&
                                 !QLatin1String(C.Media).startsWith(QLatin1String("print")) &&
                                 !QLatin1String(C.Media).startsWith(QLatin1String("not"));
        EXPECT_EQ(Asked, WidthCounts);
        // An @media rule the same.
        TPageStyles Styles;
        Styles.SetViewWidth(C.Width);
        Styles.AddSheet(QString("@media %1 { p { color: red } }").arg(QLatin1String(C.Media)));
        TTree Tree(Styles);
        const int P = Tree.Add("p", -1, true);
        EXPECT_EQ(Styles.StyleOf(P).Css, C.Applies ? "color: red" : "");
        EXPECT_EQ(Styles.WidthAsked(), Asked);
    }
}

TEST(PageStyles, DisplayVisibilityAndBackgroundsAreToldApart) {
    const auto Styles = StylesOf({"p { display: NONE } .note { visibility: hidden }"
                                  " li { visibility: collapse } .current { visibility: visible }"
                                  " a { display: inline-block; max-width: 50% }"});
    EXPECT_EQ(Styles[Intro].Display, "none");
    EXPECT_EQ(Styles[Note].Invisible, true);
    EXPECT_EQ(Styles[Item1].Invisible, true);
    EXPECT_EQ(Styles[Item2].Invisible, false);
    EXPECT_FALSE(Styles[Main].Invisible.has_value());
    EXPECT_EQ(Styles[Link].Display, "inline-block");
    EXPECT_EQ(Styles[Link].MaxWidth, "50%");
    EXPECT_TRUE(Styles[Main].MaxWidth.isNull());

    static const struct {
        const char* Declaration;
        const char* Background; // null where none is given
    } Cases[] = {
        {"background-color: #fff", "#fff"},
        {"background: url(a b.png) no-repeat Navy", "Navy"},
        {"background: url(x.png) rgb(255 0 0) top", "rgb(255 0 0)"},
        {"background: hsl(120, 100%, 25%)", "hsl(120, 100%, 25%)"},
        {"background-color: #ffffff80", "#ffffff80"},
        // What lets what is behind show through is none.
        {"background-color: transparent", ""},
        {"background-color: rgba(0, 0, 0, 0)", ""},
        {"background-color: #ff000000", ""},
        {"background: url(x.png)", ""},
        {"background-color: nocolour", ""},
        {"color: red", nullptr},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Declaration);
        const auto Got = StylesOf({QString("#main { %1 }").arg(Case.Declaration)})[Main].Background;
        if (Case.Background)
            EXPECT_EQ(Got, Case.Background);
        else
            EXPECT_TRUE(Got.isNull());
    }
}

TEST(PageStyles, HostileSheetsAreBounded) {
    // A sheet of more rules than a page needs: those past the bound are not read.
    QString Many;
    for (int I = 0; I < 30000; ++I)
        Many += QString(".c%1 { color: red }\n").arg(I);
    {
        TPageStyles Styles;
        Styles.AddSheet(Many);
        TTree Tree(Styles);
        const int Early = Tree.Add("p", -1, true, {"class=c100"});
        const int Late = Tree.Add("p", -1, true, {"class=c29000"});
        EXPECT_EQ(Styles.StyleOf(Early).Css, "color: red");
        EXPECT_EQ(Styles.StyleOf(Late).Css, "");
    }
    // Selectors that walk up a deep tree and fail: the matching stops at its budget, and an
    // ordinary rule still applies to the elements after.
    TPageStyles Styles;
    Styles.AddSheet(QString("section div div div div div div div div div div span { color: red }")
                        .repeated(50) +
                    "span.after { color: blue }" + QString(":not(:not(:not(:not(:not(p))))) {}"));
    TTree Tree(Styles);
    int Parent = -1;
    for (int I = 0; I < 2000; ++I)
        Parent = Tree.Add("div", Parent, true);
    std::vector<int> Spans;
    for (int I = 0; I < 200; ++I)
        Spans.push_back(Tree.Add("span", Parent, false));
    const int After = Tree.Add("span", Parent, false, {"class=after"});
    for (const int Span : Spans)
        EXPECT_EQ(Styles.StyleOf(Span).Css, "");
    EXPECT_EQ(Styles.StyleOf(After).Css, "color: blue");
    // Nesting brackets and at-rules too deep ends the sheet's reading, not the program.
    TPageStyles Deep;
    Deep.AddSheet(QString("@media screen {").repeated(100000) + "p { color: red }");
    Deep.AddSheet(QString("p:is(").repeated(100000) + "a { color: red }");
    Deep.AddSheet(QString("[").repeated(100000) + "{}");
    TTree DeepTree(Deep);
    EXPECT_EQ(Deep.StyleOf(DeepTree.Add("p", -1, true)).Css, "");
}
