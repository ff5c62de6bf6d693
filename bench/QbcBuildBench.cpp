// qbc build of generated sites of 500, 2,000 and 5,000 pages (about 10 KB of HTML each, with
// links, a style sheet, a contents outline and some pictures): time and peak memory of the qbc
// process, against deflating the same files' bytes with a bare zlib loop.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr int PagesPerFolder = 100;
constexpr int PagesPerPicture = 25;

// The site lies on disk only: qbc's peak memory counts what it shares with this process while
// it starts, so this process keeps no more of the site than the names of its files.
struct TSite {
    QString Folder;
    QStringList Files;
    int64_t HtmlBytes = 0;
    int64_t AllBytes = 0;
};

QString PagePath(int Page) {
    return QStringLiteral("part%1/page%2.htm").arg(Page / PagesPerFolder).arg(Page);
}

void WriteFile(TSite& Site, const QString& Path, const QByteArray& Bytes) {
    const QString Full = Site.Folder + u'/' + Path;
    QDir().mkpath(QFileInfo(Full).absolutePath());
    QFile F(Full);
    if (!F.open(QIODevice::WriteOnly) || F.write(Bytes) != Bytes.size()) std::abort();
    Site.Files.append(Full);
    Site.AllBytes += Bytes.size();
}

// A help page of about 10 KB: words, a few letters the default code page lacks, links to other
// pages (some with anchors), sections with ids, and a picture on every 25th page.
QByteArray PageHtml(std::mt19937& Random, int Page, int Pages) {
    static const char* const Words[] = {
        "the",    "book",   "reader", "page",    "topic", "index",  "of",      "and",
        "window", "search", "café",   "with",    "shows", "select", "keyword", "to",
        "a",      "in",     "text",   "button",  "menu",  "for",    "list",    "open",
        "file",   "is",     "that",   "control", "print", "font",   "help",    "→"};
    QByteArray Out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>Topic " +
                     QByteArray::number(Page) +
                     "</title>\n<link rel=\"stylesheet\" href=\"../style.css\">\n</head><body>\n"
                     "<h1 id=\"top\">Topic " +
                     QByteArray::number(Page) + "</h1>\n<p>";
    if (Page % PagesPerPicture == 0)
        Out += "<img src=\"../pictures/figure" + QByteArray::number(Page / PagesPerPicture) +
               ".png\" alt=\"figure\"> ";
    int Section = 0;
    while (Out.size() < 10000) {
        const uint32_t R = Random();
        if (R % 89 == 0) {
            Out += "</p>\n<h2 id=\"s" + QByteArray::number(++Section) + "\">Section</h2>\n<p>";
        } else if (R % 31 == 0) {
            const int Other = int((R >> 8) % uint32_t(Pages));
            Out += "<a href=\"../" + PagePath(Other).toUtf8() + (R % 3 == 0 ? "#s1" : "") +
                   "\">topic " + QByteArray::number(Other) + "</a> ";
        }
        Out += Words[(R >> 12) % std::size(Words)];
        Out += ' ';
    }
    return Out + "</p>\n<p><a href=\"#top\">top</a></p>\n</body></html>\n";
}

const TSite& Site(int Pages) {
    static QTemporaryDir Dir;
    static std::map<int, TSite> Sites;
    if (auto It = Sites.find(Pages); It != Sites.end()) return It->second;
    TSite& Site = Sites[Pages];
    Site.Folder = Dir.filePath(QStringLiteral("site%1").arg(Pages));
    std::mt19937 Random{uint32_t(Pages)};
    QByteArray Contents, Keywords;
    for (int Page = 0; Page < Pages; ++Page) {
        const QByteArray Html = PageHtml(Random, Page, Pages);
        WriteFile(Site, PagePath(Page), Html);
        Site.HtmlBytes += Html.size();
        if (Page % PagesPerFolder == 0)
            Contents += "Part " + QByteArray::number(Page / PagesPerFolder) + " |\n";
        Contents +=
            "    Topic " + QByteArray::number(Page) + " | " + PagePath(Page).toUtf8() + "\n";
        if (Page % 10 == 0)
            Keywords +=
                "keyword" + QByteArray::number(Page) + " | " + PagePath(Page).toUtf8() + "\n";
        if (Page % PagesPerPicture == 0) {
            // Pictures are compressed already: deflate finds nothing to take out of them.
            QByteArray Picture(30000, '\0');
            for (char& C : Picture)
                C = char(Random());
            WriteFile(Site, QStringLiteral("pictures/figure%1.png").arg(Page / PagesPerPicture),
                      Picture);
        }
    }
    WriteFile(Site, QStringLiteral("style.css"),
              "body { font-family: sans-serif }\nh1 { color: #336 }\n/* «style» */\n");
    WriteFile(Site, QStringLiteral("contents.txt"), Contents);
    WriteFile(Site, QStringLiteral("keywords.txt"), Keywords);
    WriteFile(Site, QStringLiteral("book.cfg"), "TITLE=Generated help\nCONTENTS=part0/page0.htm\n");
    QFile Window(QStringLiteral(QBV_SOURCE_DIR "/samples/guide/window.dfm"));
    if (!Window.open(QIODevice::ReadOnly)) std::abort();
    WriteFile(Site, QStringLiteral("window.dfm"), Window.readAll());
    return Site;
}

// Runs qbc build over the site; its peak resident memory in bytes, or -1 when it failed.
int64_t RunQbcBuild(const TSite& Site, const QString& Book) {
    const QByteArray Source = QFile::encodeName(Site.Folder);
    const QByteArray Output = QFile::encodeName(Book);
    const pid_t Child = fork();
    if (Child == 0) {
        if (!freopen("/dev/null", "w", stderr)) _exit(126);
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        execl(QBC_PATH, QBC_PATH, "build", Source.constData(), "-o", Output.constData(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int Status = 0;
    struct rusage Usage {};
    if (Child < 0 || wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) ||
        WEXITSTATUS(Status) != 0)
        return -1;
    return int64_t(Usage.ru_maxrss) * 1024;
}

void BM_QbcBuild(benchmark::State& State) {
    const TSite& S = Site(int(State.range(0)));
    const QString Book = S.Folder + QStringLiteral(".qbf");
    int64_t Peak = 0;
    for (auto _ : State) {
        const int64_t Memory = RunQbcBuild(S, Book);
        if (Memory < 0) State.SkipWithError("qbc build failed");
        Peak = std::max(Peak, Memory);
    }
    State.counters["html_mb"] = double(S.HtmlBytes) / (1 << 20);
    State.counters["files_mb"] = double(S.AllBytes) / (1 << 20);
    State.counters["book_mb"] = double(QFileInfo(Book).size()) / (1 << 20);
    State.counters["peak_rss_mb"] = double(Peak) / (1 << 20);
}

// The floor: every file deflated from memory as qbc deflates an entry, raw at the default level.
void BM_QbcBuild_DeflateFloor(benchmark::State& State) {
    const TSite& S = Site(int(State.range(0)));
    std::vector<QByteArray> Files;
    for (const QString& Name : S.Files) {
        QFile F(Name);
        if (!F.open(QIODevice::ReadOnly)) std::abort();
        Files.push_back(F.readAll());
    }
    z_stream Z{};
    deflateInit2(&Z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<char> Out(1 << 20);
    int64_t Deflated = 0;
    for (auto _ : State) {
        Deflated = 0;
        for (const QByteArray& File : Files) {
            deflateReset(&Z);
            Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(File.constData()));
            Z.avail_in = uInt(File.size());
            int Status;
            do {
                Z.next_out = reinterpret_cast<Bytef*>(Out.data());
                Z.avail_out = uInt(Out.size());
                Status = deflate(&Z, Z_FINISH);
                Deflated += int64_t(Out.size() - Z.avail_out);
            } while (Status == Z_OK);
            if (Status != Z_STREAM_END) State.SkipWithError("deflate failed");
        }
    }
    deflateEnd(&Z);
    State.counters["deflated_mb"] = double(Deflated) / (1 << 20);
    State.SetBytesProcessed(int64_t(State.iterations()) * S.AllBytes);
}

// On a shared machine the fastest repetition is the fairest comparison of two loops.
double Fastest(const std::vector<double>& Runs) {
    return *std::min_element(Runs.begin(), Runs.end());
}

BENCHMARK(BM_QbcBuild)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_QbcBuild_DeflateFloor)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ComputeStatistics("min", Fastest);

} // namespace

BENCHMARK_MAIN();
