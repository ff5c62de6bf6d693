// Full-text search speed: the search of a generated book on one thread and on eight, and the
// Search page's ListTopics, each against the floor of inflating all its topic pages with a bare
// zlib loop.
#include "book/QBFile.h"
#include "navigation/FTSearch.h"
#include "navigation/QBPagecontrol.h"
#include "platform/controls/Forms.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

// Words of a help page; "threnody" is planted in one page of a thousand and "jump" in one of
// twenty, so that the searches see a rare word and a rare letter.
QByteArray PageHtml(std::mt19937& Random, int Index, qsizetype Size) {
    // None of these 32 words has a "j", so in the text of a page that letter comes only from a
    // planted "jump".
    static const char* const Words[] = {
        "the",    "book",   "reader",   "page",    "topic", "index",  "of",      "and",
        "window", "search", "contents", "with",    "shows", "select", "keyword", "to",
        "a",      "in",     "text",     "button",  "menu",  "for",    "list",    "open",
        "file",   "is",     "that",     "control", "print", "font",   "help",    "link"};
    // The keywords attribute puts both planted words into the raw HTML of every page, so a plain
    // scan of the bytes would match them all; only the words added at the end of the body are
    // rare.
    QByteArray Out = "<html><head><title>Topic " + QByteArray::number(Index) +
                     "</title><meta name=\"keywords\" content=\"threnody jump\"></head>"
                     "<body bgcolor=\"#FFFFFF\" text=\"#000000\">\n<h1>Topic " +
                     QByteArray::number(Index) + "</h1>\n<p>";
    Out.reserve(Size + 256);
    // A book of 2,000 pages gets "threnody" on pages 7 and 1007 and "jump" on 100 pages (3, 23, 43
    // and so on). No page gets both, since an index ending in 007 leaves 7 when divided by 20.
    const bool Rare = Index % 1000 == 7, Jump = Index % 20 == 3;
    while (Out.size() < Size) {
        const uint32_t R = Random();
        if (R % 97 == 0)
            Out += "</p>\n<p>";
        else if (R % 61 == 0)
            Out += "<a href=\"topic" + QByteArray::number(R % 20000) + "\">link</a> ";
        else if (R % 43 == 0)
            Out += "<b>" + QByteArray(Words[R % std::size(Words)]) + "</b> ";
        // The shift takes the word from higher bits than the low ones that weigh in the markup
        // tests above; each round adds a word, with markup or without.
        Out += Words[(R >> 8) % std::size(Words)];
        Out += ' ';
    }
    if (Rare) Out += "threnody ";
    if (Jump) Out += "jump ";
    return Out + "</p>\n</body></html>\n";
}

struct TBook {
    QString Path;
    std::vector<QByteArray> Streams; // the topic pages' deflate streams, for the bare loop
    // HTML bytes of the topic pages before compression, without the configuration and the picture;
    // the base of the throughput figures.
    int64_t PlainBytes = 0;
    double FloorSeconds = 0;
};

QTemporaryDir& Dir() {
    static QTemporaryDir D;
    return D;
}

// Inflates all streams in three rounds and returns the fastest, in seconds. One z_stream and one
// output buffer serve every page, so setup and allocation stay out of the time.
double BareInflateSeconds(const TBook& B) {
    z_stream Z{};
    // Negative window bits mean raw deflate data, with no zlib header or checksum.
    inflateInit2(&Z, -15);
    std::vector<unsigned char> Out(1 << 20);
    double Best = 1e9;
    for (int Round = 0; Round < 3; ++Round) {
        const auto Start = std::chrono::steady_clock::now();
        int64_t Total = 0;
        for (const QByteArray& S : B.Streams) {
            inflateReset(&Z);
            Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(S.constData()));
            Z.avail_in = uInt(S.size());
            int Status;
            // With Z_FINISH, a full output buffer gives Z_BUF_ERROR and no room left, and the loop
            // goes on; input that ends early gives the same code with room left and stops it.
            // Pages of about 18 KB at most fit the 1 MB buffer in one call.
            do {
                Z.next_out = Out.data();
                Z.avail_out = uInt(Out.size());
                Status = inflate(&Z, Z_FINISH);
                Total += int64_t(Out.size() - Z.avail_out);
            } while (Status == Z_BUF_ERROR && Z.avail_out == 0);
        }
        benchmark::DoNotOptimize(Total);
        Best = std::min(
            Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    }
    inflateEnd(&Z);
    return Best;
}

// Made once per size, on first use, with the book writer.
const TBook& BookOf(int Topics) {
    static std::map<int, std::unique_ptr<TBook>> Made;
    std::unique_ptr<TBook>& Slot = Made[Topics];
    if (Slot) return *Slot;
    auto B = std::make_unique<TBook>();
    B->Path = Dir().filePath(QStringLiteral("search%1.qbf").arg(Topics));
    // Seeding with the topic count gives the same pages on every run.
    std::mt19937 Random{uint32_t(Topics)};
    {
        // The writer lives in its own block, so it is destroyed before the same path is opened for
        // reading.
        TQBFile W;
        W.Open(B->Path, -1);
        W.AddEntry("|CONFIG", "", "TITLE=Search bench\r\nCHARSET=0\r\n");
        for (int I = 0; I < Topics; ++I) {
            const QByteArray Page = PageHtml(Random, I, qsizetype(2000 + Random() % 16000));
            B->PlainBytes += Page.size();
            W.AddEntry("topic" + QByteArray::number(I), "Topic " + QByteArray::number(I), Page);
        }
        W.AddEntry("picture.gif", "", QByteArray(4000, 'x'));
    }
    TQBFile R;
    R.Open(B->Path, 0);
    QFile F(B->Path);
    F.open(QIODevice::ReadOnly);
    const QByteArray All = F.readAll();
    std::vector<int32_t> Starts;
    for (int32_t I = 0; I < R.Count(); ++I)
        Starts.push_back(R.GetRecord(I).Position);
    // Records give only a start, so a stream's end is taken as the next higher start in the file,
    // or the directory's position after the last one. With starts 100, 400 and 900 and the
    // directory at 1500, the record at 400 spans 300 bytes and the one at 900 spans 600. The
    // picture's and the configuration's starts must be in the list too, as they can bound a topic.
    std::vector<int32_t> Sorted = Starts;
    std::sort(Sorted.begin(), Sorted.end());
    const int32_t DirectoryAt = R.DirectoryReading().Position;
    for (int32_t I = 0; I < R.Count(); ++I) {
        const TQBFileRecord Rec = R.GetRecord(I);
        if (!Rec.Name.startsWith("topic")) continue;
        const auto Next = std::upper_bound(Sorted.begin(), Sorted.end(), Rec.Position);
        const int32_t End = Next == Sorted.end() ? DirectoryAt : *Next;
        B->Streams.push_back(All.mid(Rec.Position, End - Rec.Position));
    }
    B->FloorSeconds = BareInflateSeconds(*B);
    // The slot is filled last, so a book found in the map already has its streams and its floor.
    Slot = std::move(B);
    return *Slot;
}

// The benchmarks' second argument is an index into this list.
const char* const Texts[] = {"threnody", "e", "j"};

void Search(benchmark::State& State) {
    const int Topics = int(State.range(0));
    const char* Text = Texts[State.range(1)];
    const int Workers = int(State.range(2));
    // The library may call this function several times while it settles the iteration count; the
    // book is made only once, and outside the timed loop.
    const TBook& B = BookOf(Topics);
    TQBFile Book;
    Book.Open(B.Path, 0);
    size_t Found = 0;
    double Seconds = 0;
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        Found = SearchTopics(Book, QString::fromLatin1(Text), 0, Workers).size();
        Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    }
    State.SetLabel(std::string(Text) + (Workers == 1 ? ", one thread" : ", 8 threads"));
    State.counters["found"] = double(Found);
    State.counters["MB"] = double(B.PlainBytes) / 1e6;
    State.counters["floor_ms"] = B.FloorSeconds * 1e3;
    // The limits: 1.5 on one thread, 0.35 on eight.
    State.counters["x_floor"] = Seconds / double(State.iterations()) / B.FloorSeconds;
    State.SetBytesProcessed(int64_t(State.iterations()) * B.PlainBytes);
}

// The whole search of the Search page, on every core, with the result list filled.
void ListTopics(benchmark::State& State) {
    const TBook& B = BookOf(int(State.range(0)));
    const char* Text = Texts[State.range(1)];
    TQBFile Book;
    Book.Open(B.Path, 0);
    // Declared after Book, the form is destroyed first, while the book whose address the pane was
    // given still exists.
    TForm Form(nullptr);
    auto* Pane = new TQBPagecontrol(&Form);
    Pane->SetParent(&Form);
    Pane->Loaded();
    Pane->SetBook(&Book);
    Pane->SearchEdit()->SetText(QString::fromLatin1(Text));
    double Seconds = 0;
    for (auto _ : State) {
        const auto Start = std::chrono::steady_clock::now();
        Pane->ListTopics();
        Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    }
    State.SetLabel(Text);
    State.counters["found"] = double(Pane->ResultList()->Count());
    // Mean time of one search over the floor: 3 s in 10 iterations against a floor of 0.2 s gives
    // 1.5.
    State.counters["x_floor"] = Seconds / double(State.iterations()) / B.FloorSeconds;
}

} // namespace

BENCHMARK(ListTopics)
    ->ArgsProduct({{2000, 20000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// Twelve runs: two sizes, three texts, one or eight workers. Real time is needed because the main
// thread's processor time would leave out the work of other threads.
BENCHMARK(Search)
    ->ArgsProduct({{2000, 20000}, {0, 1, 2}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
