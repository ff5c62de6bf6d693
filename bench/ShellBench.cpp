// The reader against a bare QTextBrowser: from process start to the guide's first page on the
// screen, and showing one topic of a book of 20,000 topics through the page request.
#include "tests/shell/RemoteScreen.h"
#include "tests/shell/ShellFixtures.h"

#include "book/QBTable.h"
#include "platform/viewer/FramView.h"
#include "platform/viewer/HtmlBrowser.h"
#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <optional>

using namespace shelltest;

namespace {

const QString Guide = QStringLiteral(QBV_BINARY_DIR "/samples/guide.qbf");

// The page is on the screen once a good part of it is page background (white) with text on it.
bool PagePainted(const QImage& Screen) {
    if (Screen.isNull()) return false;
    int White = 0, Dark = 0;
    for (int Y = 0; Y < Screen.height(); Y += 2) {
        const QRgb* Line = reinterpret_cast<const QRgb*>(Screen.constScanLine(Y));
        for (int X = 0; X < Screen.width(); X += 2) {
            const QRgb P = Line[X];
            if (P == qRgb(255, 255, 255) || (P & 0xFFFFFF) == 0xFFFFFF)
                ++White;
            else if (qRed(P) < 90 && qGreen(P) < 90 && qBlue(P) < 90 && (P & 0xFFFFFF) != 0)
                ++Dark;
        }
    }
    return White > 20000 && Dark > 100;
}

// Milliseconds from starting Program to its page on the screen.
double StartToPage(const QString& Program, const QStringList& Arguments) {
    const int Port = FreePort();
    QProcess Process;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("QT_QPA_PLATFORM", VncPlatform(Port));
    // A runtime folder of its own: a reader the user has open must not take the start over.
    QTemporaryDir Runtime;
    Env.insert("XDG_RUNTIME_DIR", Runtime.path());
    Process.setProcessEnvironment(Env);
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer Clock;
    Clock.start();
    Process.start(Program, Arguments);
    TRemoteScreen Screen;
    double Ms = -1;
    if (Screen.Connect(Port, Process))
        while (Clock.elapsed() < 20000)
            if (PagePainted(Screen.Grab())) {
                Ms = double(Clock.nsecsElapsed()) / 1e6;
                break;
            }
    Process.kill();
    Process.waitForFinished();
    return Ms;
}

void Report(benchmark::State& State, const QString& Program, const QStringList& Arguments) {
    for (auto _ : State) {
        const double Ms = StartToPage(Program, Arguments);
        if (Ms < 0) {
            State.SkipWithError("the page never appeared");
            return;
        }
        State.SetIterationTime(Ms / 1000);
    }
}

void BM_StartToFirstPage_Reader(benchmark::State& State) {
    Report(State, QBV_BINARY_DIR "/shell/qbv", {Guide});
}

// The guide's first page (its CONTENTS topic) and its picture, side by side for the bare browser.
QString ExtractFirstPage(const QTemporaryDir& Dir) {
    TQBFile Book;
    Book.Open(Guide, 0);
    TQBTable Config;
    Config.LoadFromBytes(Book.GetEntry("|CONFIG").Bytes());
    QDir().mkpath(Dir.filePath("pictures"));
    const std::pair<QByteArray, QString> Files[] = {{Config.Value("CONTENTS"), "index.htm"},
                                                    {"pictures/shelf.jpg", "pictures/shelf.jpg"}};
    for (const auto& [Entry, File] : Files) {
        QFile F(Dir.filePath(File));
        F.open(QIODevice::WriteOnly);
        F.write(Book.GetEntry(Entry).Bytes());
    }
    return Dir.filePath("index.htm");
}

void BM_StartToFirstPage_BareBrowser(benchmark::State& State) {
    QTemporaryDir Dir;
    Report(State, QBV_BINARY_DIR "/bench/bench_bare_page", {ExtractFirstPage(Dir), "768", "600"});
}

BENCHMARK(BM_StartToFirstPage_Reader)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_StartToFirstPage_BareBrowser)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

constexpr int Topics = 20000;

QByteArray TopicPage(int I) {
    QByteArray Page = "<html><head><title>Topic " + QByteArray::number(I) +
                      "</title></head><body><h1>Topic " + QByteArray::number(I) + "</h1>";
    for (int P = 0; P < 20; ++P)
        Page += "<p>Paragraph " + QByteArray::number(P) +
                " of a topic in a large book, with a <a href=\"t" + QByteArray::number(P) +
                ".htm\">link</a> and <b>some</b> <i>markup</i>.</p>";
    return Page + "</body></html>";
}

QByteArray TopicName(int I) {
    return "t" + QByteArray::number(I) + ".htm";
}

// Topics spread over the whole directory.
int TopicOf(int I) {
    return (I * 7919) % Topics;
}

// The large book, written once.
const QString& LargeBook() {
    static QTemporaryDir Dir;
    static QString Path;
    if (Path.isEmpty()) {
        Path = Dir.filePath("large.qbf");
        TQBFile Book;
        Book.Open(Path, -1);
        Book.AddEntry("|CONFIG", {}, "CONTENTS=t0.htm\nENABLESELECT=1\n");
        Book.AddEntry("|MAINFORM", {}, TemplateResource(ViewerTemplate));
        for (int I = 0; I < Topics; ++I)
            Book.AddEntry(TopicName(I), "Topic " + QByteArray::number(I), TopicPage(I));
        Book.Close();
    }
    return Path;
}

void BM_ShowTopic_Reader(benchmark::State& State) {
    TFrmMain Main(nullptr);
    Main.OpenFile(LargeBook(), {});
    Main.Widget()->resize(800, 600);
    QApplication::processEvents();
    std::vector<QString> Names;
    for (int I = 1; I <= 64; ++I)
        Names.push_back(QString::fromLatin1(TopicName(TopicOf(I))));
    int I = 0;
    for (auto _ : State) {
        Main.LoadTopic(Names[size_t(I++ % 64)]);
        Main.FViewer->ActiveViewer()->Browser()->viewport()->repaint();
    }
    if (!Main.FViewer->CurrentFile().startsWith('t')) State.SkipWithError("no topic shown");
}

// The font the reader's page of the large book is shown in: the bare browser's own default is
// smaller, and a smaller font alone makes a page much cheaper to lay out and paint.
QFont ReaderPageFont() {
    TFrmMain Main(nullptr);
    Main.OpenFile(LargeBook(), {});
    return Main.FViewer->ActiveViewer()->Browser()->document()->defaultFont();
}

void ShowTopicBare(benchmark::State& State, const std::optional<QFont>& Font) {
    QTextBrowser Browser;
    if (Font) Browser.document()->setDefaultFont(*Font);
    Browser.resize(800, 600);
    Browser.show();
    QApplication::processEvents();
    // The same pages the reader shows; only the container and the page request are left out.
    TQBFile Book;
    Book.Open(LargeBook(), 0);
    std::vector<QString> Pages;
    for (int I = 1; I <= 64; ++I)
        Pages.push_back(QString::fromUtf8(Book.GetEntry(TopicName(TopicOf(I))).Bytes()));
    int I = 0;
    for (auto _ : State) {
        Browser.setHtml(Pages[size_t(I++ % 64)]);
        Browser.viewport()->repaint();
    }
}

void BM_ShowTopic_BareBrowser(benchmark::State& State) {
    ShowTopicBare(State, std::nullopt);
}

void BM_ShowTopic_BareBrowserInTheReadersFont(benchmark::State& State) {
    ShowTopicBare(State, ReaderPageFont());
}

BENCHMARK(BM_ShowTopic_Reader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowTopic_BareBrowser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowTopic_BareBrowserInTheReadersFont)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    RegisterTemplateClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
