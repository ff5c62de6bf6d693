// The reader against a bare QTextBrowser, and the reader on its web engine against a bare
// QWebEngineView: from process start to the guide's first page on the screen, with its splash
// sound and without, the same for the guide with a keyword index of 10,000 to 100,000 lines and
// contents of 50,000 entries, and showing one topic of a book of 20,000 topics through the page
// request.
#include "tests/shell/RemoteScreen.h"
#include "tests/shell/ShellFixtures.h"

#include "book/QBCompare.h"
#include "book/QBContents.h"
#include "book/QBKeywords.h"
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
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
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

// The guide's first page is on the screen with its picture: the blue book on its shelf shows.
// The web engine's page comes after the window, whose contents tree alone reads as a page.
bool PictureShown(const QImage& Screen) {
    if (Screen.isNull()) return false;
    int Blue = 0;
    for (int Y = 0; Y < Screen.height(); Y += 2) {
        const QRgb* Line = reinterpret_cast<const QRgb*>(Screen.constScanLine(Y));
        for (int X = 0; X < Screen.width(); X += 2) {
            const QRgb P = Line[X];
            Blue += std::abs(qRed(P) - 47) < 12 && std::abs(qGreen(P) - 90) < 12 &&
                    std::abs(qBlue(P) - 141) < 12;
        }
    }
    return Blue > 100;
}

using TShown = bool (*)(const QImage&);

// Milliseconds of processor time the process and all its threads have had so far, from the
// scheduler's own account (nanoseconds, unlike the clock ticks of /proc/PID/stat): a measure of
// the start that the load of the rest of the machine moves little.
double ProcessorMs(qint64 Pid) {
    double Ns = 0;
    const QString Tasks = QStringLiteral("/proc/%1/task").arg(Pid);
    for (const QString& Task : QDir(Tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile Stat(Tasks + '/' + Task + QStringLiteral("/schedstat"));
        if (Stat.open(QIODevice::ReadOnly)) Ns += Stat.readAll().split(' ').value(0).toDouble();
    }
    return Ns / 1e6;
}

struct TStartTimes {
    double WallMs = -1;
    double ProcessorMs = 0;
};

// From starting Program to its page on the screen: the time passed and the processor time it
// took.
TStartTimes StartToPage(const QString& Program, const QStringList& Arguments,
                        TShown Shown = PagePainted) {
    const int Port = FreePort();
    QProcess Process;
    QTemporaryDir Runtime;
    Process.setProcessEnvironment(RemoteScreenEnvironment(Port, Runtime.path()));
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer Clock;
    Clock.start();
    Process.start(Program, Arguments);
    TRemoteScreen Screen;
    TStartTimes Times;
    if (Screen.Connect(Port, Process))
        while (Clock.elapsed() < 20000)
            if (Shown(Screen.Grab())) {
                Times.WallMs = double(Clock.nsecsElapsed()) / 1e6;
                Times.ProcessorMs = ProcessorMs(Process.processId());
                break;
            }
    Process.kill();
    Process.waitForFinished();
    return Times;
}

// The bare program's mean start and processor time, once it has run: the floor of the reader's.
struct TFloor {
    double WallMs = 0;
    double ProcessorMs = 0;
};

TFloor& BareStartMs() {
    static TFloor Floor;
    return Floor;
}

// The bare web view's, the floor of the reader's starts on its web engine (whose page is drawn
// by other processes: only the time passed is compared).
TFloor& BareWebStartMs() {
    static TFloor Floor;
    return Floor;
}

void Report(benchmark::State& State, const QString& Program, const QStringList& Arguments,
            TFloor& Floor = BareStartMs(), TShown Shown = PagePainted) {
    double Total = 0, Processor = 0;
    for (auto _ : State) {
        const TStartTimes Times = StartToPage(Program, Arguments, Shown);
        if (Times.WallMs < 0) {
            State.SkipWithError("the page never appeared");
            return;
        }
        Total += Times.WallMs;
        Processor += Times.ProcessorMs;
        State.SetIterationTime(Times.WallMs / 1000);
    }
    const double Mean = Total / double(State.iterations());
    const double MeanProcessor = Processor / double(State.iterations());
    State.counters["cpu_ms"] = MeanProcessor;
    if (Program.endsWith(u"bench_bare_page") || Program.endsWith(u"bench_bare_web_page")) {
        Floor = {Mean, MeanProcessor};
    } else if (Floor.WallMs > 0) {
        State.counters["x_bare"] = Mean / Floor.WallMs;
        if (&Floor == &BareStartMs())
            State.counters["cpu_x_bare"] = MeanProcessor / Floor.ProcessorMs;
    }
}

// The reader measured: this build's, or another one named by QBV_BENCH_READER (an earlier build
// kept with its modules folder beside it), so that two builds are compared in turns under the
// same load.
QString Reader() {
    const QString Other = qEnvironmentVariable("QBV_BENCH_READER");
    return Other.isEmpty() ? QStringLiteral(QBV_BINARY_DIR "/shell/qbv") : Other;
}

void BM_StartToFirstPage_Reader(benchmark::State& State) {
    Report(State, Reader(), {Guide});
}

// The guide without its sounds: the opening plays its splash sound before the first page, which
// loads the sound module and asks for the sound device; the difference is what that costs.
QString GuideWithoutSounds() {
    static QTemporaryDir Dir;
    static QString Path;
    if (!Path.isEmpty()) return Path;
    Path = Dir.filePath("quiet.qbf");
    TQBFile Source;
    Source.Open(Guide, 0);
    TQBFile Book;
    Book.Open(Path, -1);
    for (int32_t I = 0; I < Source.Count(); ++I) {
        const QByteArray Name = Source.GetName(I);
        QByteArray Bytes = Source.GetEntry(Name).Bytes();
        if (Name == "|CONFIG") {
            QByteArray Quiet;
            for (const QByteArray& Line : Bytes.split('\n'))
                if (!Line.toUpper().contains("WAV=")) Quiet += Line + '\n';
            Bytes = Quiet;
        }
        Book.AddEntry(Name, Source.GetTitle(I), Bytes);
    }
    Book.Close();
    return Path;
}

void BM_StartToFirstPage_ReaderWithoutSounds(benchmark::State& State) {
    Report(State, Reader(), {GuideWithoutSounds()});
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

void BM_StartToFirstPage_BareWebView(benchmark::State& State) {
    QTemporaryDir Dir;
    Report(State, QBV_BINARY_DIR "/bench/bench_bare_web_page",
           {ExtractFirstPage(Dir), "768", "600"}, BareWebStartMs(), PictureShown);
}

void BM_StartToFirstPage_ReaderOnTheWebEngine(benchmark::State& State) {
    Report(State, QBV_BINARY_DIR "/shell/qbv", {"--engine=web", Guide}, BareWebStartMs(),
           PictureShown);
}

// The text engine by the same measure, for the ratio of the two engines.
void BM_StartToFirstPicture_Reader(benchmark::State& State) {
    Report(State, QBV_BINARY_DIR "/shell/qbv", {Guide}, BareWebStartMs(), PictureShown);
}

// The guide with a large index and contents in place of its own: Keywords lines of made-up
// words in the keyword order (every fourth a sub-keyword), and 50,000 contents entries in
// chapters of ten, leading to the guide's pages.
QString GuideWithLargeIndex(int Keywords) {
    static std::map<int, std::pair<std::unique_ptr<QTemporaryDir>, QString>> Made;
    auto& [Dir, Path] = Made[Keywords];
    if (Dir) return Path;
    Dir = std::make_unique<QTemporaryDir>();
    Path = Dir->filePath("large-index.qbf");
    TQBFile Source;
    Source.Open(Guide, 0);
    TQBFile Book;
    Book.Open(Path, -1);
    QList<QByteArray> Pages;
    for (int32_t I = 0; I < Source.Count(); ++I) {
        const QByteArray Name = Source.GetName(I);
        if (Name == "|TOC" || Name == "|KEYWORDS") continue;
        if (!Source.GetTitle(I).isEmpty()) Pages << Name;
        Book.AddEntry(Name, Source.GetTitle(I), Source.GetEntry(Name).Bytes());
    }
    static const char* const Syllables[] = {"ka", "to",  "ri",  "mun", "el", "sa", "bo",
                                            "ve", "lin", "dor", "qu",  "pe", "zi", "ha"};
    QStringList Words;
    for (int I = 0; Words.size() < Keywords * 3 / 4; ++I) {
        QString Word;
        for (int N = I; Word.size() < 6 || N > 0; N /= int(std::size(Syllables)))
            Word += QLatin1StringView(Syllables[N % std::size(Syllables)]);
        Words << Word;
    }
    std::sort(Words.begin(), Words.end(),
              [](const QString& A, const QString& B) { return CompareKeywords(A, B) < 0; });
    QByteArray Index;
    for (qsizetype I = 0; I < Words.size(); ++I) {
        const QByteArray Word = Words[I].toLatin1();
        AppendKeywordLine(Index, Word, {}, {Pages[I % Pages.size()]});
        if (I % 3 == 2) AppendKeywordLine(Index, Word, "more", {Pages[(I + 1) % Pages.size()]});
    }
    Book.AddEntry("|KEYWORDS", {}, Index);
    static const int32_t Levels[] = {0, 1, 1, 2, 2, 1, 2, 1, 1, 2};
    QList<TContentsRecord> Contents;
    for (int I = 0; I < 50000; ++I)
        Contents.append(
            {Levels[I % 10], 0, "Topic number " + QByteArray::number(I), Pages[I % Pages.size()]});
    Book.AddEntry("|TOC", {}, WriteContents(Contents));
    Book.Close();
    return Path;
}

void BM_StartToFirstPage_ReaderWithLargeIndex(benchmark::State& State) {
    Report(State, Reader(), {GuideWithLargeIndex(int(State.range(0)))});
}

// The floor first, so that each reader's start has its ratio to it (x_bare).
BENCHMARK(BM_StartToFirstPage_BareBrowser)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_StartToFirstPage_Reader)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_StartToFirstPage_ReaderWithoutSounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_StartToFirstPage_BareWebView)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_StartToFirstPage_ReaderOnTheWebEngine)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_StartToFirstPicture_Reader)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_StartToFirstPage_ReaderWithLargeIndex)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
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
