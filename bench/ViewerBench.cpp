// A typical page of about 20 KB with four pictures: shown by the frame viewer, which asks for
// the page and every picture through its request events, against a bare QTextBrowser given the
// same HTML and decoding the same picture bytes. Both lay the page out and paint it once. A
// topic switch between pages of 10 KB to 5 MB dense with links in the page's own colours, some
// visited, against a bare QTextBrowser showing the same page in a fresh document; a switch
// between generated documentation pages of 100 KB to 2.5 MB styled by a theme of chained sheets,
// against the bare browser with the same sheets and with none. Pages that froze the text engine,
// a long line without a space and deep nesting, against the same text in lines and side by
// side. And the page preparation against Qt's layout of its result, for generated pages and for
// pages made of the constructs real documentation is styled with. And the find bar's search on
// long pages.
#include "platform/viewer/FindBar.h"
#include "platform/viewer/FramView.h"
#include "platform/viewer/HtmlBrowser.h"
#include "platform/viewer/HtmlMarkup.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTextBrowser>
#include <QTextDocument>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace {

QByteArray Picture(const char* Format, QSize Size) {
    QImage I(Size, QImage::Format_RGB32);
    I.fill(Qt::darkCyan);
    QPainter(&I).drawEllipse(QRect(QPoint(2, 2), Size - QSize(4, 4)));
    QByteArray B;
    QBuffer Buf(&B);
    Buf.open(QIODevice::WriteOnly);
    I.save(&Buf, Format);
    return B;
}

struct TBook {
    std::map<QString, QByteArray> Entries;
    QByteArray Page;
    TBook() {
        Entries["logo.png"] = Picture("PNG", {120, 60});
        Entries["photo.jpg"] = Picture("JPEG", {320, 200});
        Entries["icon.gif"] = Picture("PNG", {16, 16}); // Qt writes no GIF; the bytes decode alike
        Entries["figure.bmp"] = Picture("BMP", {200, 120});
        Page = "<html><head><title>Chapter</title></head><body><h1>Chapter one</h1>"
               "<p><img src=logo.png> <img src=icon.gif></p>";
        int I = 0;
        while (Page.size() < 20000) {
            ++I;
            Page += "<h3>Section " + QByteArray::number(I) +
                    "</h3><p>Some words of the book "
                    "with <b>bold</b>, <i>italic</i> and <a href=\"page" +
                    QByteArray::number(I) +
                    ".htm\">a link</a> to another topic, followed by "
                    "more plain text that fills the line and wraps.</p>";
            if (I == 5) Page += "<p><img src=photo.jpg></p>";
            if (I == 12)
                Page += "<table border=1><tr><td><img src=figure.bmp></td><td>caption</td></tr>"
                        "</table>";
        }
        Page += "</body></html>";
        Entries["chapter.htm"] = Page;
    }
};

const TBook& Book() {
    static const TBook B;
    return B;
}

class TBareBrowser : public QTextBrowser {
protected:
    QVariant loadResource(int Type, const QUrl& Name) override {
        if (Type != QTextDocument::ImageResource) return {};
        auto It = Book().Entries.find(Name.toString());
        return It == Book().Entries.end() ? QVariant() : QVariant(QImage::fromData(It->second));
    }
};

void Paint(QWidget* W) {
    QImage Target(W->size(), QImage::Format_RGB32);
    W->render(&Target);
    benchmark::DoNotOptimize(Target.bits());
}

void BM_FrameViewerThroughRequests(benchmark::State& State) {
    TFrameViewer V(nullptr);
    V.Widget()->setParent(nullptr); // a control without a form lives hidden otherwise
    V.Widget()->resize(800, 600);
    TMemoryStream Buffer;
    auto Serve = [&](const QString& Name) -> TMemoryStream* {
        Buffer.Clear();
        auto It = Book().Entries.find(Name);
        if (It == Book().Entries.end()) return nullptr;
        Buffer.Write(It->second.constData(), It->second.size());
        return &Buffer;
    };
    V.FOnStreamRequest = [&](TObject*, const QString& Src, TMemoryStream*& S) { S = Serve(Src); };
    V.FOnImageRequest = [&](TObject*, const QString& Src, TMemoryStream*& S) { S = Serve(Src); };
    V.Widget()->show();
    for (auto _ : State) {
        V.LoadFromFile("chapter.htm"); // the page shown again: read, parsed and laid out anew
        Paint(V.Widget());
    }
    State.counters["pictures"] = V.ActiveViewer()->Browser()->DecodedPictures();
}
BENCHMARK(BM_FrameViewerThroughRequests)->Unit(benchmark::kMillisecond);

void BM_BareTextBrowser(benchmark::State& State) {
    TBareBrowser B;
    B.resize(800, 600);
    B.show();
    const QString Html = QString::fromLatin1(Book().Page);
    for (auto _ : State) {
        B.clear();
        B.setHtml(Html);
        Paint(&B);
    }
}
BENCHMARK(BM_BareTextBrowser)->Unit(benchmark::kMillisecond);

// 400 links per 100 KB, one in six of them visited, in colours the page's body gives.
QByteArray LinkPage(int Kilobytes, int Topic, QSet<QString>* Visited) {
    QByteArray Page = "<html><head><title>Reference " + QByteArray::number(Topic) +
                      "</title></head><body link=#0000c0 vlink=#800080 alink=#ff0000>";
    int I = 0;
    while (Page.size() < Kilobytes * 1000) {
        const QByteArray Name = "topic" + QByteArray::number(I) + ".htm";
        if (Visited && I % 25 < 4) Visited->insert(THtmlBrowser::VisitedKey(QString(Name)));
        Page += "<p>Entry " + QByteArray::number(I) + " of the reference, <a href=\"" + Name +
                "\">see topic " + QByteArray::number(I) +
                "</a>, with words around the link that fill a line of the page and wrap once "
                "or twice at the width of the window, and a few words more before the entry ends, "
                "as entries of a reference do.</p>";
        ++I;
    }
    return Page + "</body></html>";
}

// A bare QTextBrowser showing each page in a fresh document, with the page's link colour.
class TBareLinkPages {
public:
    explicit TBareLinkPages(int Kilobytes)
        : FPages{QString::fromLatin1(LinkPage(Kilobytes, 0, nullptr)),
                 QString::fromLatin1(LinkPage(Kilobytes, 1, nullptr))} {
        FBrowser.resize(800, 600);
        FBrowser.show();
    }
    ~TBareLinkPages() { FBrowser.setDocument(nullptr); }
    void Switch() {
        auto Doc = std::make_unique<QTextDocument>();
        Doc->setDefaultStyleSheet("a { color: #0000c0; text-decoration: underline; }");
        Doc->setHtml(FPages[++FTopic % 2]);
        FBrowser.setDocument(Doc.get());
        FShown = std::move(Doc);
        Paint(&FBrowser);
    }

private:
    QTextBrowser FBrowser;
    QString FPages[2];
    std::unique_ptr<QTextDocument> FShown;
    int FTopic = 0;
};

// The viewer's switch is the measured time; the bare switch runs in turn with it, so that both
// see the same machine, and the ratio is reported.
void BM_LinkPageSwitch(benchmark::State& State) {
    const int Kilobytes = int(State.range(0));
    TFrameViewer V(nullptr);
    V.Widget()->setParent(nullptr);
    V.Widget()->resize(800, 600);
    auto Visited = std::make_shared<QSet<QString>>();
    const QByteArray Pages[] = {LinkPage(Kilobytes, 0, Visited.get()),
                                LinkPage(Kilobytes, 1, nullptr)};
    TMemoryStream Buffer;
    V.FOnStreamRequest = [&](TObject*, const QString& Src, TMemoryStream*& S) {
        Buffer.Clear();
        const QByteArray& Page = Pages[Src == "b.htm"];
        Buffer.Write(Page.constData(), Page.size());
        S = &Buffer;
    };
    V.Widget()->show();
    V.LoadFromFile("a.htm");
    V.ActiveViewer()->Browser()->VisitedLinks()->unite(*Visited);
    TBareLinkPages Bare(Kilobytes);
    double ViewerSeconds = 0, BareSeconds = 0;
    int Topic = 0;
    for (auto _ : State) {
        auto Start = std::chrono::steady_clock::now();
        V.LoadFromFile(++Topic % 2 ? "b.htm" : "a.htm");
        Paint(V.Widget());
        // The page shown before goes as it would in the event loop, as the bare one's does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double Viewer =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        Start = std::chrono::steady_clock::now();
        Bare.Switch();
        const double Floor =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        State.SetIterationTime(Viewer);
        ViewerSeconds += Viewer;
        BareSeconds += Floor;
    }
    State.counters["links"] = double(V.ActiveViewer()->Browser()->Page().Links.size());
    State.counters["bare_ms"] = 1000 * BareSeconds / double(State.iterations());
    State.counters["ratio"] = ViewerSeconds / BareSeconds;
}
BENCHMARK(BM_LinkPageSwitch)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A documentation theme of our own, shaped as generated documentation sites link theirs: a theme
// sheet importing a default one, which imports a classic look, which imports the basic layout,
// and a sheet for highlighted code. Most rules have class selectors; some use what Qt's CSS
// parser cannot read (:not(), :nth-child, ::before, attribute values, @media queries, custom
// properties), and a few hide parts of the page.
QString BasicSheet() {
    QString Css = R"(div.section::after { display: block; content: ""; clear: left; }
div.related li:not(:first-child)::before { content: " | "; }
table.docutils tr:nth-child(2n) td { background-color: #f5f6f2; }
li:nth-child(2n) { margin-bottom: 0.1em; }
dl.field-list > dt:not(:first-child) { margin-top: 0.4em; }
a.headerlink::before { content: ""; }
div[data-level=1] > p { margin-left: 1.5em; }
p:not(:first-child) > code.xref { font-weight: normal; }
div.clearer { clear: both; }
div.related { width: 100%; font-size: 90%; }
div.related h3 { display: none; }
div.related ul { margin: 0; padding: 0 0 0 12px; list-style: none; }
div.related li { display: inline; }
div.related li.right { float: right; margin-right: 6px; }
div.document { margin: 0; }
div.documentwrapper { float: left; width: 100%; }
div.bodywrapper { margin: 0 0 0 240px; }
div.body { min-width: 380px; max-width: 820px; }
div.body p { line-height: 140%; }
div.body dd { margin-top: 2px; }
div.body li { margin-top: 1px; }
div.body blockquote { margin: 0 0 0 24px; }
div.sphinxsidebar { float: left; width: 240px; margin-left: -100%; font-size: 90%; }
div.sphinxsidebarwrapper { padding: 10px 6px 0 10px; }
div.sphinxsidebar ul { list-style: none; }
div.sphinxsidebar ul ul { margin-left: 18px; list-style: square; }
div.sphinxsidebar h3 { margin: 0; }
div.sphinxsidebar input { border: 1px solid #9ab; font-size: 1em; }
div.sphinxsidebar form.search { overflow: hidden; }
div.footer { width: 100%; padding: 9px 0; text-align: center; font-size: 75%; }
a.headerlink { visibility: hidden; }
dt:target > a.headerlink { visibility: visible; }
span.highlighted { background-color: #fbe54e; }
dl.field-list { display: grid; grid-template-columns: fit-content(30%) auto; }
dl.field-list > dt { font-weight: bold; word-break: break-word; padding-right: 5px; }
dl.field-list > dd { padding-left: 0.5em; margin-left: 0; }
dl.field-list > dd > ul { padding-left: 1em; }
dt.field-odd { background-color: transparent; }
dt.field-even { background-color: transparent; }
span.colon { padding-left: 1px; }
table.docutils { border: 0; border-collapse: collapse; }
table.docutils td { padding: 1px 8px 1px 5px; border-bottom: 1px solid #aaa; }
table.docutils th { padding: 1px 8px 1px 5px; border-bottom: 1px solid #aaa; }
table.docutils td > p { margin: 0; }
th.head { text-align: left; }
tr.row-odd { background-color: #fcfcfc; }
tr.row-even { background-color: #ffffff; }
.sig { font-family: monospace; font-size: 1.05em; }
.sig-name { font-weight: bold; }
.sig-prename { font-weight: normal; }
.sig-param { font-style: normal; }
.sig-paren { font-size: larger; }
em.sig-param span.n { font-style: italic; }
dl.py > dt { margin-top: 1em; }
dl.py > dd { margin-left: 30px; }
dl.function > dt { font-weight: normal; }
dl.class > dt { font-weight: normal; }
dl.method > dt { font-weight: normal; }
span.default_value { color: #555; }
)";
    Css += "@media (max-width: 870px) {\n"
           "div.sphinxsidebar { display: none; }\n"
           "div.bodywrapper { margin: 0; }\n"
           "div.body { min-width: 0; }\n"
           "div.related li.right { display: none; }\n"
           "}\n";
    Css += R"(code.xref { font-weight: bold; background-color: transparent; }
code.literal { font-size: 0.95em; }
span.pre { white-space: pre; hyphens: none; }
a.reference.internal { text-decoration: none; }
a.reference.external { text-decoration: underline; }
pre { overflow: auto; overflow-y: hidden; }
div.highlight-python { margin: 1em 0; }
div.highlight { background-color: transparent; }
div.highlight pre { padding: 5px 10px; line-height: 125%; }
div.literal-block-wrapper { margin: 1em 0; }
ul.simple { margin-bottom: 1em; }
ol.simple { margin-bottom: 1em; }
ul.simple > li > p { margin: 0; }
ol.arabic { list-style: decimal; }
ol.loweralpha { list-style: lower-alpha; }
ol.upperalpha { list-style: upper-alpha; }
ol.lowerroman { list-style: lower-roman; }
ol.upperroman { list-style: upper-roman; }
div.toctree-wrapper { margin: 0.5em 0; }
p.caption { font-weight: bold; }
span.caption-number { font-style: normal; }
div.topic { border: 1px solid #ccc; padding: 7px; margin: 10px 0; }
p.topic-title { font-size: 1.1em; font-weight: bold; }
p.rubric { font-weight: bold; margin-top: 30px; }
div.admonition { margin-bottom: 10px; padding: 7px; }
p.admonition-title { margin: 0 10px 5px 0; font-weight: bold; }
.hide-when-printed { display: none; }
)";
    for (int N = 1; N <= 6; ++N) {
        const QString H = "h" + QString::number(N);
        Css += H + ":hover > a.headerlink { visibility: visible; }\n";
        Css += "div.body " + H + " { margin: " + QString::number(28 - 3 * N) +
               "px 0 8px 0; font-size: " + QString::number(200 - 20 * N) + "%; }\n";
    }
    for (int L = 1; L <= 4; ++L) {
        const QString Li = "li.toctree-l" + QString::number(L);
        Css += Li + " > a { font-size: " + QString::number(104 - 4 * L) + "%; }\n";
        Css +=
            "div.toctree-wrapper " + Li + " { margin-left: " + QString::number(L - 1) + "em; }\n";
    }
    for (const char* Side : {"left", "center", "right", "default"}) {
        const QString A = QString("align-") + Side;
        Css += "table." + A + " { margin-left: auto; margin-right: auto; }\n";
        Css += "img." + A + " { display: block; }\n";
        Css += "." + A + " { text-align: " + (A == "align-default" ? "center" : Side) + "; }\n";
    }
    for (const char* Kind : {"note", "seealso", "warning", "tip", "hint", "important", "caution",
                             "danger", "attention", "error"})
        Css += QString("div.admonition.") + Kind + " { border-left: 3px solid #" +
               QString::number(0x406080 + 0x0a1408 * int(qstrlen(Kind)), 16) + "; }\n";
    return Css;
}

QString ClassicSheet() {
    return R"(@import url("basic.css");
body { margin: 0; padding: 0; color: #111; background: #2b2f36; font: 100% sans-serif; }
div.document { background-color: #3a4150; }
div.body { color: #1d1d1d; background-color: #fff; padding: 4px 22px 28px; }
div.footer { color: #e8e8e8; background-color: #2b2f36; }
div.footer a { color: #e8e8e8; }
div.related { color: #f2f2f2; background-color: #4b5a6e; line-height: 28px; }
div.related a { color: #f2f2f2; }
div.sphinxsidebar h3 { color: #f2f2f2; font-size: 1.3em; }
div.sphinxsidebar h3 a { color: #f2f2f2; }
div.sphinxsidebar h4 { color: #f2f2f2; font-size: 1.15em; }
div.sphinxsidebar p { color: #dfe4ea; }
div.sphinxsidebar p.topless { margin: 4px 8px 8px; }
div.sphinxsidebar ul { color: #dfe4ea; margin: 8px; padding: 0; }
div.sphinxsidebar a { color: #b8d4ee; }
div.sphinxsidebar input { border: 1px solid #b8d4ee; }
a { color: #1b5e8c; text-decoration: none; }
a:visited { color: #5b3f86; }
a:hover { text-decoration: underline; }
div.body h1 { color: #2e3b4e; font-family: serif; border-bottom: 2px solid #d5d9de; }
div.body h2 { color: #2e3b4e; font-family: serif; border-bottom: 1px solid #d5d9de; }
div.body h3 { color: #2e3b4e; font-family: serif; }
div.body h4 { color: #2e3b4e; font-style: italic; }
a.headerlink { color: #8c2d19; font-size: 0.75em; padding: 0 3px; }
a.headerlink:hover { color: #fff; background-color: #8c2d19; }
div.body p { line-height: 135%; }
div.body dd { line-height: 135%; }
div.body li { line-height: 135%; }
div.admonition p.admonition-title + p { display: inline; }
div.admonition p { margin-bottom: 4px; }
div.admonition pre { margin-bottom: 4px; }
div.admonition ul { margin-bottom: 4px; }
div.note { background-color: #edf0f2; border: 1px solid #c3cad1; }
div.seealso { background-color: #f7f3df; border: 1px solid #e1d69b; }
div.warning { background-color: #f8e6e1; border: 1px solid #d99a8a; }
p.admonition-title { display: inline; }
p.admonition-title::after { content: ":"; }
pre { color: #262626; background-color: #f4f7ec; padding: 6px; border-top: 1px solid #c5d0a8; }
code { background-color: #eef0f2; padding: 0 2px; }
th { background-color: #e9e6ef; }
.warning code { background-color: #f0d0c8; }
.note code { background-color: #dcdfe3; }
div.viewcode-block:target { background-color: #f6e9cf; border-bottom: 1px solid #c5d0a8; }
)";
}

QString DefaultSheet() {
    return "@import url(\"classic.css\");\n";
}

QString ThemeSheet() {
    QString Css = R"(@import url("default.css");
:root {
  --body-bg: #fdfdfb;
  --body-text: #1f1f1f;
  --link: #2c5d9a;
  --link-visited: #5a3d8f;
  --heading: #173a57;
  --sidebar-bg: #eef1f3;
  --code-bg: #f3f5f7;
  --border: #c9d1d8;
  --note-bg: #eef5fb;
  --warning-bg: #fbefef;
}
body { background-color: var(--body-bg); color: var(--body-text); font-size: 0.95em;
  font-family: "Lucida Grande", Arial, sans-serif; }
div.document { background-color: var(--sidebar-bg); }
div.body { background-color: var(--body-bg); color: var(--body-text); padding: 0 28px 30px;
  border-left: 1px solid var(--border); }
div.body a { color: var(--link); }
div.body a:visited { color: var(--link-visited); }
div.body h1 { background-color: transparent; color: var(--heading); font-size: 180%; border: 0; }
div.body h2 { background-color: transparent; color: var(--heading); font-size: 150%; border: 0;
  border-bottom: 1px solid var(--border); }
div.body h3 { background-color: transparent; color: var(--heading); font-size: 125%; }
div.body h4 { color: var(--heading); }
div.body p { text-align: left; }
div.body dd { text-align: left; }
div.body li { text-align: left; }
div.related { background-color: #274e6e; }
div.related a { color: #f0f4f8; }
div.related ul { padding-left: 16px; }
div.related li.right a { font-weight: bold; }
div.sphinxsidebar { background-color: var(--sidebar-bg); }
div.sphinxsidebar h3 { color: var(--heading); font-size: 1.2em; }
div.sphinxsidebar h3 a { color: var(--heading); }
div.sphinxsidebar a { color: var(--link); }
div.sphinxsidebar ul { color: var(--body-text); }
div.sphinxsidebar li.toctree-l1 > a { font-weight: bold; }
div.sphinxsidebar li.toctree-l2 > a { font-weight: normal; }
div.sphinxsidebar #searchbox { margin-top: 1em; }
div.footer { background-color: #274e6e; color: #dde6ee; }
pre { background-color: var(--code-bg); border: 1px solid var(--border); border-radius: 3px; }
code { background-color: var(--code-bg); border-radius: 2px; }
code.xref { background-color: transparent; color: var(--link); }
a.reference.internal code { color: var(--link); }
a.reference.external::after { content: " \2197"; font-size: 80%; }
.sig-name { color: #0c3762; }
.sig-prename { color: #4a5a6a; }
dl.py > dt { background-color: #eef3f7; border-top: 3px solid #7ba0c2; padding: 2px 6px; }
dl.py.function > dt { background-color: #eef3f7; }
dl.py.class > dt { background-color: #f1efe6; }
dl.field-list > dt { color: #38495a; }
table.docutils { border: 1px solid var(--border); }
table.docutils th { background-color: #e7ecf0; border: 1px solid var(--border); }
table.docutils td { border: 1px solid var(--border); }
div.admonition { border-radius: 3px; }
div.note { background-color: var(--note-bg); border: 1px solid #b9d3ea; }
div.warning { background-color: var(--warning-bg); border: 1px solid #e6b8b8; }
div.seealso { background-color: #f7f7e8; border: 1px solid #dedeb0; }
div.topic { background-color: #f5f5f5; }
li.toctree-l1 > a { color: var(--link); }
li.toctree-l2 > a { color: var(--link); }
.viewcode-link { float: right; }
span.sig-paren { color: #555555; }
div.highlight pre { background-color: var(--code-bg); }
dl.field-list > dd p { margin: 0; }
div.sphinxsidebarwrapper > ul > li.toctree-l1 { margin-top: 0.5em; }
div.body code.xref:hover { text-decoration: underline; }
.mobile-nav { display: none; }
#searchbox input[type="text"] { border-radius: 2px; }
)";
    Css += "@media (max-width: 870px) {\n"
           "div.sphinxsidebar { display: none; }\n"
           "div.bodywrapper { margin-left: 0; }\n"
           "div.body { border-left: 0; padding: 0 12px 20px 12px; }\n"
           ".mobile-nav { display: block; }\n"
           "}\n"
           "@media screen and (max-width: 1023px) {\n"
           "div.body { max-width: none; }\n"
           "div.related li.right { margin-right: 2px; }\n"
           "}\n";
    return Css;
}

// Highlighting classes of code, each in a colour and maybe a weight or a style of its own.
QString HighlightSheet() {
    const char* Codes[] = {
        "hll", "c",  "err", "k",  "o",  "ch", "cm", "cp", "cpf", "c1", "cs", "gd", "ge", "gr",
        "gh",  "gi", "go",  "gp", "gs", "gu", "gt", "kc", "kd",  "kn", "kp", "kr", "kt", "m",
        "s",   "na", "nb",  "nc", "no", "nd", "ni", "ne", "nf",  "nl", "nn", "nt", "nv", "ow",
        "w",   "mb", "mf",  "mh", "mi", "mo", "sa", "sb", "sc",  "dl", "sd", "s2", "se", "sh",
        "si",  "sx", "sr",  "s1", "ss", "bp", "fm", "vc", "vg",  "vi", "vm", "il", "n",  "p"};
    QString Css =
        "pre { line-height: 125%; }\n"
        "span.linenos { color: inherit; background-color: transparent; padding: 0 5px; }\n";
    int I = 0;
    for (const char* Code : Codes) {
        const QString C = Code;
        Css += ".highlight ." + C + " { color: #" +
               QString::number((0x102030 + 0x2b3d17 * ++I) & 0xbfbfbf, 16).rightJustified(6, u'0');
        if (C.startsWith('k') || C == "nn" || C == "ow" || C == "gh" || C == "gs")
            Css += "; font-weight: bold";
        if (C.startsWith('c') || C == "ge" || C == "sd") Css += "; font-style: italic";
        Css += " }\n";
    }
    return Css;
}

// Every sheet of the theme by its file name: the page links two of them by a path, and the
// sheets import one another by names beside them.
const std::map<QString, QString>& ThemeSheets() {
    static const std::map<QString, QString> Sheets = {{"basic.css", BasicSheet()},
                                                      {"classic.css", ClassicSheet()},
                                                      {"default.css", DefaultSheet()},
                                                      {"theme.css", ThemeSheet()},
                                                      {"pygments.css", HighlightSheet()}};
    return Sheets;
}

std::optional<QString> ServedSheet(const QString& Name) {
    const auto It = ThemeSheets().find(Name.mid(Name.lastIndexOf(u'/') + 1));
    if (It == ThemeSheets().end()) return std::nullopt;
    return It->second;
}

// A page of generated documentation of about Kilobytes KB, about 300 links per 100 KB: navigation
// bars, a contents list, sections documenting functions with signatures, fields, cross
// references, highlighted examples and tables, and the side bar after the body. Without Linked
// its head links no sheets.
QString ThemedPage(int Kilobytes, int Topic, bool Linked) {
    const QString Module = "topic" + QString::number(Topic);
    const QString Related =
        "<div class=\"related\" role=\"navigation\" aria-label=\"related navigation\">"
        "<h3>Navigation</h3><ul><li class=\"right\"><a href=\"genindex.html\" title=\"General "
        "Index\" accesskey=\"I\">index</a></li><li class=\"right\"><a href=\"py-modindex.html\" "
        "title=\"Module Index\">modules</a> |</li><li class=\"nav-item nav-item-0\"><a "
        "href=\"index.html\">Reference</a> &#187;</li><li class=\"nav-item nav-item-1\"><a "
        "href=\"library.html\" accesskey=\"U\">Library</a> &#187;</li></ul></div>\n";
    QString Head = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                   "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                   "<title>" +
                   Module + " &#8212; Reference</title>";
    if (Linked)
        Head += "<link rel=\"stylesheet\" type=\"text/css\" href=\"_static/pygments.css\">"
                "<link rel=\"stylesheet\" type=\"text/css\" href=\"_static/theme.css\">";
    Head += "</head><body>\n" + Related +
            "<div class=\"document\"><div class=\"documentwrapper\"><div class=\"bodywrapper\">"
            "<div class=\"body\" role=\"main\"><section id=\"module-" +
            Module + "\"><h1>" + Module +
            " &#8212; Reading and writing records<a class=\"headerlink\" href=\"#module-" + Module +
            "\" title=\"Link to this heading\">&#182;</a></h1><p>This module reads and writes the "
            "records of a store, one function for each step.</p>\n";
    QString Body, Toc;
    const QString Tail = "</section></div></div></div>";
    const qsizetype Target = qsizetype(Kilobytes) * 1000;
    for (int I = 0; Head.size() + Body.size() + 2 * Toc.size() + Tail.size() < Target; ++I) {
        const QString N = QString::number(I), Next = QString::number(I + 1);
        const QString Func = "read_" + N, Id = Module + "." + Func;
        const QString Ref = "<a class=\"reference internal\" href=\"#" + Module + ".read_" + Next +
                            "\" title=\"" + Module + ".read_" + Next +
                            "\"><code class=\"xref py py-func docutils literal notranslate\">"
                            "<span class=\"pre\">read_" +
                            Next + "()</span></code></a>";
        Toc += "<li class=\"toctree-l2\"><a class=\"reference internal\" href=\"#section-" + N +
               "\">Records of kind " + N + "</a></li>";
        Body += "<section id=\"section-" + N + "\"><h2>Records of kind " + N +
                "<a class=\"headerlink\" href=\"#section-" + N +
                "\" title=\"Link to this heading\">&#182;</a></h2>"
                "<dl class=\"py function\"><dt class=\"sig sig-object py\" id=\"" +
                Id + "\"><span class=\"sig-prename descclassname\"><span class=\"pre\">" + Module +
                ".</span></span><span class=\"sig-name descname\"><span class=\"pre\">" + Func +
                "</span></span><span class=\"sig-paren\">(</span><em class=\"sig-param\"><span "
                "class=\"n\"><span class=\"pre\">path</span></span></em>, <em "
                "class=\"sig-param\"><span class=\"n\"><span class=\"pre\">mode</span></span><span "
                "class=\"o\"><span class=\"pre\">=</span></span><span class=\"default_value\">"
                "<span class=\"pre\">'r'</span></span></em><span class=\"sig-paren\">)</span>"
                "<a class=\"headerlink\" href=\"#" +
                Id +
                "\" title=\"Link to this definition\">&#182;</a></dt>"
                "<dd><p>Read the records of kind " +
                N +
                " from <em>path</em> and return them as a list, in the order of the store. "
                "The records of the next kind are read by " +
                Ref + ", and written back by <a class=\"reference internal\" href=\"#" + Module +
                ".write\" title=\"" + Module +
                ".write\"><code class=\"xref py py-func docutils literal notranslate\"><span "
                "class=\"pre\">write()</span></code></a>.</p>"
                "<dl class=\"field-list simple\"><dt class=\"field-odd\">Parameters<span "
                "class=\"colon\">:</span></dt><dd class=\"field-odd\"><ul class=\"simple\"><li><p>"
                "<strong>path</strong> (<a class=\"reference internal\" href=\"#" +
                Module + ".Path\" title=\"" + Module +
                ".Path\"><em>Path</em></a>) &#8211; the store to read.</p></li><li><p><strong>"
                "mode</strong> (<a class=\"reference external\" href=\"stdtypes.html#str\"><em>str"
                "</em></a>) &#8211; how to open it, as <a class=\"reference external\" "
                "href=\"functions.html#open\"><code class=\"xref py py-func docutils literal "
                "notranslate\"><span class=\"pre\">open()</span></code></a> "
                "does.</p></li></ul></dd><dt class=\"field-even\">"
                "Returns<span class=\"colon\">:</span></dt><dd class=\"field-even\"><p>the "
                "records, as <a class=\"reference internal\" href=\"#" +
                Module + ".Record\" title=\"" + Module +
                ".Record\"><code class=\"xref py py-class docutils literal notranslate\"><span "
                "class=\"pre\">Record</span></code></a> objects.</p></dd></dl></dd></dl>"
                "<div class=\"highlight-python notranslate\"><div class=\"highlight\"><pre><span>"
                "</span><span class=\"kn\">import</span> <span class=\"nn\">" +
                Module +
                "</span>\n<span class=\"n\">records</span> <span class=\"o\">=</span> <span "
                "class=\"n\">" +
                Module + "</span><span class=\"o\">.</span><span class=\"n\">" + Func +
                "</span><span class=\"p\">(</span><span class=\"s2\">&quot;store.db&quot;</span>"
                "<span class=\"p\">,</span> <span class=\"n\">mode</span><span class=\"o\">="
                "</span><span class=\"s2\">&quot;r&quot;</span><span class=\"p\">)</span>\n"
                "<span class=\"k\">for</span> <span class=\"n\">r</span> <span class=\"ow\">in"
                "</span> <span class=\"n\">records</span><span class=\"p\">[:</span><span "
                "class=\"mi\">" +
                QString::number(I % 9 + 1) +
                "</span><span class=\"p\">]:</span>  <span class=\"c1\"># the first few</span>\n"
                "    <span class=\"nb\">print</span><span class=\"p\">(</span><span "
                "class=\"nb\">len</span><span class=\"p\">(</span><span class=\"n\">r</span>"
                "<span class=\"p\">))</span>\n</pre></div></div>"
                "<p>See also <a class=\"reference internal\" href=\"#section-" +
                Next + "\"><span class=\"std std-ref\">Records of kind " + Next +
                "</span></a> and <a class=\"reference internal\" href=\"library.html#store\">"
                "<span class=\"std std-ref\">The store</span></a>.</p>";
        if (I % 3 == 0)
            Body += "<table class=\"docutils align-default\"><thead><tr class=\"row-odd\"><th "
                    "class=\"head\"><p>Mode</p></th><th class=\"head\"><p>Meaning</p></th></tr>"
                    "</thead><tbody><tr class=\"row-even\"><td><p><code class=\"docutils literal "
                    "notranslate\"><span class=\"pre\">'r'</span></code></p></td><td><p>read "
                    "only</p></td></tr><tr class=\"row-odd\"><td><p><code class=\"docutils "
                    "literal notranslate\"><span class=\"pre\">'w'</span></code></p></td><td><p>"
                    "write, see <a class=\"reference internal\" href=\"#" +
                    Module +
                    ".write\"><code class=\"xref py py-func docutils literal notranslate\"><span "
                    "class=\"pre\">write()</span></code></a></p></td></tr></tbody></table>";
        Body += "</section>\n";
    }
    const QString Contents = "<div class=\"toctree-wrapper compound\"><ul><li class=\"toctree-l1\">"
                             "<a class=\"reference internal\" href=\"#module-" +
                             Module + "\">" + Module + "</a><ul>" + Toc + "</ul></li></ul></div>\n";
    return Head + Contents + Body + Tail +
           "<div class=\"sphinxsidebar\" role=\"navigation\" aria-label=\"main navigation\">"
           "<div class=\"sphinxsidebarwrapper\"><h3><a href=\"index.html\">Table of Contents</a>"
           "</h3>" +
           Contents +
           "<div id=\"searchbox\" style=\"display: none\" role=\"search\"><h3 id=\"searchlabel\">"
           "Quick search</h3><div class=\"searchformwrapper\"><form class=\"search\" "
           "action=\"search.html\" method=\"get\"><input type=\"text\" name=\"q\"><input "
           "type=\"submit\" value=\"Go\"></form></div></div></div></div><div class=\"clearer\">"
           "</div></div>\n" +
           Related + "<div class=\"footer\">&#169; The authors.</div></body></html>\n";
}

// Elements of a page: its start tags.
int ElementCount(const QString& Html) {
    int N = 0;
    for (qsizetype I = Html.indexOf(u'<'); I >= 0 && I + 1 < Html.size();
         I = Html.indexOf(u'<', I + 1))
        N += Html[I + 1].isLetter();
    return N;
}

// A bare QTextBrowser showing each page in a fresh document of its own, which asks the
// browser's loadResource for the sheets the page links and they import.
class TBareThemedPages {
public:
    TBareThemedPages(int Kilobytes, bool Linked)
        : FPages{ThemedPage(Kilobytes, 0, Linked), ThemedPage(Kilobytes, 1, Linked)} {
        FBrowser.resize(800, 600);
        FBrowser.show();
    }
    ~TBareThemedPages() { FBrowser.setDocument(nullptr); }
    void Switch() {
        auto Doc = std::make_unique<QTextDocument>(&FBrowser);
        Doc->setHtml(FPages[++FTopic % 2]);
        FBrowser.setDocument(Doc.get());
        FShown = std::move(Doc);
        Paint(&FBrowser);
    }

private:
    class TBrowser : public QTextBrowser {
    protected:
        QVariant loadResource(int Type, const QUrl& Name) override {
            if (Type != QTextDocument::StyleSheetResource) return {};
            return ServedSheet(Name.toString()).value_or(QString());
        }
    };
    TBrowser FBrowser;
    QString FPages[2];
    std::unique_ptr<QTextDocument> FShown;
    int FTopic = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point Start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// The viewer's switch is the measured time, with its sheets served through the request event.
// Qt alone with the same sheets ("bare") and with no sheets at all ("plain", the engine's floor
// for the markup) run in turn with it.
void BM_ThemedPageSwitch(benchmark::State& State) {
    const int Kilobytes = int(State.range(0));
    TFrameViewer V(nullptr);
    V.Widget()->setParent(nullptr);
    V.Widget()->resize(800, 600);
    const QByteArray Pages[] = {ThemedPage(Kilobytes, 0, true).toUtf8(),
                                ThemedPage(Kilobytes, 1, true).toUtf8()};
    TMemoryStream Buffer;
    int SheetRequests = 0;
    V.FOnStreamRequest = [&](TObject*, const QString& Src, TMemoryStream*& S) {
        Buffer.Clear();
        S = nullptr;
        QByteArray Bytes;
        if (Src == "a.htm" || Src == "b.htm") {
            Bytes = Pages[Src == "b.htm"];
        } else if (const std::optional<QString> Css = ServedSheet(Src)) {
            Bytes = Css->toUtf8();
            ++SheetRequests;
        } else {
            return;
        }
        Buffer.Write(Bytes.constData(), Bytes.size());
        S = &Buffer;
    };
    V.Widget()->show();
    V.LoadFromFile("a.htm");
    TBareThemedPages Bare(Kilobytes, true), Plain(Kilobytes, false);
    double ViewerSeconds = 0, BareSeconds = 0, PlainSeconds = 0;
    int Topic = 0;
    for (auto _ : State) {
        SheetRequests = 0;
        auto Start = std::chrono::steady_clock::now();
        V.LoadFromFile(++Topic % 2 ? "b.htm" : "a.htm");
        Paint(V.Widget());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double Viewer = SecondsSince(Start);
        Start = std::chrono::steady_clock::now();
        Bare.Switch();
        BareSeconds += SecondsSince(Start);
        Start = std::chrono::steady_clock::now();
        Plain.Switch();
        PlainSeconds += SecondsSince(Start);
        State.SetIterationTime(Viewer);
        ViewerSeconds += Viewer;
    }
    const double Iterations = double(State.iterations());
    State.counters["elements"] = ElementCount(QString::fromUtf8(Pages[0]));
    State.counters["links"] = double(V.ActiveViewer()->Browser()->Page().Links.size());
    // The sheets the last switch asked for, linked and imported: all five, or the viewer showed
    // less of the theme than the bare browser.
    State.counters["sheets"] = SheetRequests;
    State.counters["bare_ms"] = 1000 * BareSeconds / Iterations;
    State.counters["ratio"] = ViewerSeconds / BareSeconds;
    State.counters["plain_ms"] = 1000 * PlainSeconds / Iterations;
    State.counters["plain_ratio"] = ViewerSeconds / PlainSeconds;
}
BENCHMARK(BM_ThemedPageSwitch)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThemedPageSwitch)
    ->Arg(1000)
    ->Arg(2500)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A page as the viewer shows one: prepared, read by the text engine, laid out and painted once.
double SecondsToSettle(THtmlBrowser& Browser, const QString& Html) {
    const auto Start = std::chrono::steady_clock::now();
    Browser.ShowPage(Html);
    benchmark::DoNotOptimize(Browser.document()->documentLayout()->documentSize());
    Paint(&Browser);
    const double Seconds = SecondsSince(Start);
    Browser.ClearPage();
    return Seconds;
}

// Pages the text engine alone takes minutes over, each timed in turn with a page of the same
// text it lays out in ordinary time ("floor"): a line of Kilobytes without a space against the
// same characters in words of 79, and Levels of nested elements around a line of text against
// as many elements one after another. How the ratio grows with the size is the cost's growth.
enum TFreezeCase { fcOneLine, fcNestedDivs, fcNestedLists, fcNestedTables };

std::pair<QString, QString> FreezePages(TFreezeCase Case, int Size) {
    switch (Case) {
    case fcOneLine: {
        QString Lines;
        for (int I = 0; I < Size * 1000 / 80; ++I)
            Lines += QString(79, u'x') + u' ';
        return {"<p>" + QString(Size * 1000, u'x') + "</p>", "<p>" + Lines + "</p>"};
    }
    case fcNestedDivs:
        return {QString("<div>").repeated(Size) + "text" + QString("</div>").repeated(Size),
                QString("<div>text</div>").repeated(Size)};
    case fcNestedLists:
        return {QString("<ul><li>").repeated(Size) + "text" + QString("</li></ul>").repeated(Size),
                QString("<ul><li>text</li></ul>").repeated(Size)};
    case fcNestedTables:
        return {QString("<table><tr><td>").repeated(Size) + "text" +
                    QString("</td></tr></table>").repeated(Size),
                QString("<table><tr><td>text</td></tr></table>").repeated(Size)};
    }
    return {};
}

void BM_PageThatFroze(benchmark::State& State) {
    const auto [Page, Floor] = FreezePages(TFreezeCase(State.range(0)), int(State.range(1)));
    THtmlBrowser Browser;
    Browser.resize(800, 600);
    Browser.show();
    double PageSeconds = 0, FloorSeconds = 0;
    for (auto _ : State) {
        const double Seconds = SecondsToSettle(Browser, Page);
        FloorSeconds += SecondsToSettle(Browser, Floor);
        PageSeconds += Seconds;
        State.SetIterationTime(Seconds);
    }
    State.counters["floor_ms"] = 1000 * FloorSeconds / double(State.iterations());
    State.counters["ratio"] = PageSeconds / FloorSeconds;
}
BENCHMARK(BM_PageThatFroze)
    ->ArgNames({"case", "size"})
    ->ArgsProduct({{fcOneLine}, {10, 100, 1000, 2000, 5000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The nested page is timed, the floor is not: a few rounds, as 100,000 tables side by side take
// the engine seconds.
BENCHMARK(BM_PageThatFroze)
    ->ArgNames({"case", "size"})
    ->ArgsProduct({{fcNestedDivs, fcNestedLists, fcNestedTables}, {1000, 10000, 100000}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// The page preparation of generated pages of 10 KB to 5 MB, timed in turn with Qt reading and
// laying out the result: the pass must stay a small part of a topic switch ("share"). The
// linked sheet hides by visibility and by rules for elements inside others, as generated
// documentation does.
QString GeneratedPage(int Kilobytes) {
    const QString Section =
        "<div class=menu><a href=a.htm>menu</a></div><!-- generated --><h2 id=s>Section"
        "<a class=headerlink href=\"#s\">&#182;</a></h2>"
        "<div class=sidebar><div class=search><a href=s.htm>search</a></div></div>"
        "<p style=\"color: var(--text)\">Some text &amp; a <a href=\"x y.htm\">link</a> "
        "<code>code</code><img src=p.png></p><p hidden>dialog</p>\n";
    return "<link rel=stylesheet href=site.css>"
           "<style>:root { --text: #202020 } .menu { display: none }</style>" +
           Section.repeated(std::max<qsizetype>(Kilobytes * 1000 / Section.size(), 1));
}

// Times the preparation of Page (the iteration's time) and Qt's layout of its result apart, and
// gives the layout's time, the preparation's share of both and its time per 100 KB of page,
// alike at every size when it is linear.
void PrepareAndLayOut(benchmark::State& State, const QString& Page, const TStyleSheetSource& Sheet,
                      double FontPixels) {
    double PrepareSeconds = 0, LayoutSeconds = 0;
    for (auto _ : State) {
        auto Start = std::chrono::steady_clock::now();
        const TPreparedPage Prepared = PreparePage(Page, 800, Sheet, FontPixels);
        const double Prepare =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        Start = std::chrono::steady_clock::now();
        {
            QTextDocument Doc;
            Doc.setHtml(Prepared.Html);
            Doc.setTextWidth(800);
            benchmark::DoNotOptimize(Doc.documentLayout()->documentSize());
        }
        LayoutSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        PrepareSeconds += Prepare;
        State.SetIterationTime(Prepare);
    }
    const double Iterations = double(State.iterations());
    State.counters["layout_ms"] = 1000 * LayoutSeconds / Iterations;
    State.counters["share"] = PrepareSeconds / (PrepareSeconds + LayoutSeconds);
    State.counters["ms_per_100kb"] =
        1000 * PrepareSeconds / Iterations / (double(Page.size()) / 100000);
}

void BM_PreparePage(benchmark::State& State) {
    const QString Page = GeneratedPage(int(State.range(0)));
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("body { color: #202020 } .menu { display: none } img { max-width: 100% }"
                       " a.headerlink { visibility: hidden } h2:hover > a.headerlink { visibility:"
                       " visible } div.related h3 { display: none } .sidebar .search { display:"
                       " none } nav ul { display: none } .toc li ul { display: none }"
                       " .toc li.current ul { display: block } div.body p { display: block }");
    };
    PrepareAndLayOut(State, Page, Sheet, 16);
}
BENCHMARK(BM_PreparePage)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A page of what real documentation sets are styled with, of about Kilobytes: a navigation bar of
// floated items, a summary grid, background pictures placed once, sizes in em and percent,
// headings sized by the sheet, line heights as numbers and in the font shorthand, listings asking
// for one of several fixed fonts, list markers by the shorthand, gradients and flex rows.
QString ConstructsPage(int Kilobytes) {
    const QString Section =
        "<header class=flex-header><div class=logo><img src=logo.png></div><nav><a href=i.htm>"
        "Index</a></nav></header>"
        "<ul class=nav-list><li><a href=o.htm>Overview</a></li><li><a href=p.htm>Package</a></li>"
        "<li class=current>Class</li><li><a href=t.htm>Tree</a></li></ul>"
        "<h1 class=title>Class <span class=type>StringUtils</span></h1>"
        "<div class=toc><h3>Table of Contents</h3><ul><li class=level1><a href=#a>Summary</a>"
        "</li><li class=level2><a href=#b>Details</a></li></ul></div>"
        "<div class=summary-table><div class=col-first>static String</div><div class=col-second>"
        "<code><a href=#m>abbreviate</a>(String str, int maxWidth)</code></div><div "
        "class=col-last>Abbreviates a String using ellipses <small class=since>(3.0)</small>."
        "</div><div class=col-first>static boolean</div><div class=col-second><code>isBlank"
        "</code></div><div class=col-last>Checks if a CharSequence is empty.</div></div>"
        "<div class=fragment><div class=line>#include &lt;Eigen/Dense&gt;</div><div class=line>"
        "int main() { return 0; }</div></div>"
        "<p class=memo>A paragraph with <em>em sizes</em>, a <span class=mark>marker</span> and"
        " a link <a href=x.htm>to a topic</a> that fills the line and wraps.<br></p>\n";
    const QString Sheet =
        "<style>body { font: 400 14px/22px Roboto, sans-serif } h1 { font-size: 20px }"
        " .title { font-size: 1.6em } .type { font-size: 0.8em } ul.nav-list { list-style: none"
        " outside none; padding: 0 } ul.nav-list li { float: left; padding: 5px 6px }"
        " .toc li { background: url(bdwn.png) no-repeat scroll 0 5px transparent; font: 10px/1.2"
        " Verdana, sans-serif } .toc h3 { font: bold 12px/1.2 Arial, sans-serif }"
        " .summary-table { display: grid; grid-template-columns: minmax(15%, max-content)"
        " minmax(20%, max-content) auto } .since { font-size: 80% }"
        " .fragment { font-family: SFMono-Regular, Menlo, monospace; background: linear-gradient("
        "#fbfcfd, #eef1f7) } .line { font-size: 13px; line-height: 1.0 }"
        " .flex-header { display: flex } .memo { line-height: 1.4 } .mark { font-size: 0.9em }"
        " ul { list-style: disc outside none }</style>";
    return Sheet + Section.repeated(std::max<qsizetype>(Kilobytes * 1000 / Section.size(), 1));
}

void BM_PrepareConstructsPage(benchmark::State& State) {
    PrepareAndLayOut(State, ConstructsPage(int(State.range(0))), {}, 16);
}
BENCHMARK(BM_PrepareConstructsPage)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The words of a search found in a page, as its hits are marked: a page of one letter with words
// that each match it up to their last character at every place, the case that cost the summed
// length of the words for each character, against a pass that folds the page's letter case
// ("floor"). Arguments: the page in Kilobytes, the number of words.
void BM_FindPageWords(benchmark::State& State) {
    const qsizetype Length = qsizetype(State.range(0)) * 1024;
    const int Count = int(State.range(1));
    const QString Page(Length, u'a');
    TPageWords Words{{}, {}, [](QChar C) { return C.toLower(); }};
    for (int I = 0; I < Count; ++I)
        Words.Words << QString(24 + I % 8, u'a') + QChar(u'b' + I % 20) + QString::number(I);
    Words.Words << QStringLiteral("a");
    double WordsSeconds = 0, FloorSeconds = 0;
    size_t Found = 0;
    for (auto _ : State) {
        auto Start = std::chrono::steady_clock::now();
        Found = FindPageWords(Page, Words).size();
        auto Middle = std::chrono::steady_clock::now();
        QString Folded(Page.size(), Qt::Uninitialized);
        for (qsizetype I = 0; I < Page.size(); ++I)
            Folded[I] = Words.Fold(Page[I]);
        benchmark::DoNotOptimize(Folded.data());
        auto End = std::chrono::steady_clock::now();
        WordsSeconds += std::chrono::duration<double>(Middle - Start).count();
        FloorSeconds += std::chrono::duration<double>(End - Middle).count();
        State.SetIterationTime(std::chrono::duration<double>(Middle - Start).count());
    }
    State.counters["found"] = double(Found);
    State.counters["floor_ms"] = 1000 * FloorSeconds / double(State.iterations());
    State.counters["ratio"] = WordsSeconds / FloorSeconds;
}
BENCHMARK(BM_FindPageWords)
    ->Args({64, 1})
    ->Args({64, 500})
    ->Args({1024, 500})
    ->Args({5120, 500})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The find bar over a long page of words, as text typed in it or the words of a search: every
// match found, counted and the ones about the current match marked, against laying the page's
// words out once ("floor", the cost of showing the page at all). Arguments: the page in
// Kilobytes, and 1 for the words of a search. The letter found is in every word.
void BM_FindBarOnALongPage(benchmark::State& State) {
    const int Words = int(State.range(0)) * 1024 / 8;
    const bool OfSearch = State.range(1) != 0;
    QString Html = "<p>";
    for (int I = 0; I < Words; ++I)
        Html += QStringLiteral("abcdefg ");
    Html += "</p>";
    THtmlBrowser Browser;
    Browser.resize(800, 600);
    const double Floor = SecondsToSettle(Browser, Html);
    Browser.ShowPage(Html);
    benchmark::DoNotOptimize(Browser.document()->documentLayout()->documentSize());
    TFindBar Find;
    double Seconds = 0;
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        if (OfSearch) {
            Find.ShowWords(&Browser, {QStringLiteral("d"), {QStringLiteral("d")}, nullptr});
        } else {
            Find.Open(&Browser);
            Find.Edit()->setText(QStringLiteral("d"));
            Find.FindAgain();
        }
        Paint(&Browser);
        const double Took = SecondsSince(Start);
        Seconds += Took;
        State.SetIterationTime(Took);
        if (Find.MatchCount() != Words) State.SkipWithError("not every match found");
        Find.Close();
    }
    State.counters["floor_ms"] = 1000 * Floor;
    State.counters["ratio"] = Seconds / double(State.iterations()) / Floor;
}
BENCHMARK(BM_FindBarOnALongPage)
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({5000, 0})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Args({5000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
