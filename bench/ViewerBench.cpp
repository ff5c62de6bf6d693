// A typical page of about 20 KB with four pictures: shown by the frame viewer, which asks for
// the page and every picture through its request events, against a bare QTextBrowser given the
// same HTML and decoding the same picture bytes. Both lay the page out and paint it once.
#include "platform/viewer/FramView.h"
#include "platform/viewer/HtmlBrowser.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <benchmark/benchmark.h>
#include <map>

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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
