// A typical page of about 20 KB with four pictures: shown by the frame viewer, which asks for
// the page and every picture through its request events, against a bare QTextBrowser given the
// same HTML and decoding the same picture bytes. Both lay the page out and paint it once. And a
// topic switch between pages of 10 KB to 5 MB dense with links in the page's own colours, some
// visited, against a bare QTextBrowser showing the same page in a fresh document.
#include "platform/viewer/FramView.h"
#include "platform/viewer/HtmlBrowser.h"
#include "platform/viewer/HtmlMarkup.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <QTextDocument>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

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

void BM_PreparePage(benchmark::State& State) {
    const QString Page = GeneratedPage(int(State.range(0)));
    const TStyleSheetSource Sheet = [](const QString&) -> std::optional<QString> {
        return QString("body { color: #202020 } .menu { display: none } img { max-width: 100% }"
                       " a.headerlink { visibility: hidden } h2:hover > a.headerlink { visibility:"
                       " visible } div.related h3 { display: none } .sidebar .search { display:"
                       " none } nav ul { display: none } .toc li ul { display: none }"
                       " .toc li.current ul { display: block } div.body p { display: block }");
    };
    double PrepareSeconds = 0, LayoutSeconds = 0;
    for (auto _ : State) {
        auto Start = std::chrono::steady_clock::now();
        const TPreparedPage Prepared = PreparePage(Page, 800, Sheet);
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
    State.counters["layout_ms"] = 1000 * LayoutSeconds / double(State.iterations());
    State.counters["share"] = PrepareSeconds / (PrepareSeconds + LayoutSeconds);
}
BENCHMARK(BM_PreparePage)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
