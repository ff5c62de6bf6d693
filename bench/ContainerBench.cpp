// Container speed and memory: extraction against a bare zlib inflate loop over the same streams,
// opening a book of 200,000 or 1,000,000 entries against inflating its directory alone,
// directory memory, lookups.
#include "book/QBFile.h"

#include <benchmark/benchmark.h>
#include <numeric>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

// Page-like text: words from a small vocabulary, so it deflates about as well as real HTML.
QByteArray PageText(qsizetype Size, uint32_t Seed) {
    static const char* const Words[] = {"<p>",  "</p>",    "the",     "book",  "reader",
                                        "page", "<a href", "=\"x\">", "topic", "index",
                                        "of",   "and",     "window",  "</a>",  "contents",
                                        "with", "search",  "<b>",     "</b>",  "keyword"};
    std::mt19937 Random(Seed);
    QByteArray Out;
    Out.reserve(Size + 16);
    while (Out.size() < Size) {
        Out += Words[Random() % std::size(Words)];
        Out += (Random() % 13 == 0) ? '\n' : ' ';
        if (Random() % 50 == 0) Out += QByteArray::number(Random());
    }
    Out.resize(Size);
    return Out;
}

QByteArray ReadRange(const QString& Path, int64_t From, int64_t To) {
    QFile F(Path);
    F.open(QIODevice::ReadOnly);
    F.seek(From);
    return F.read(To - From);
}

struct TStreams {
    QString Path;
    std::vector<QByteArray> Compressed; // the entries' streams as they lie in the file
    std::vector<int32_t> Positions;
    std::vector<QByteArray> Names;
    int64_t PlainBytes = 0;
};

// A book of Count entries of Size bytes each, and a copy of their streams in memory.
TStreams MakeBook(QTemporaryDir& Dir, const char* Name, int Count, qsizetype Size) {
    TStreams S;
    S.Path = Dir.filePath(Name);
    {
        TQBFile W;
        W.Open(S.Path, -1);
        for (int I = 0; I < Count; ++I) {
            S.Names.push_back("page" + QByteArray::number(I) + ".htm");
            W.AddEntry(S.Names.back(), {}, PageText(Size, uint32_t(I)));
            S.PlainBytes += Size;
        }
        W.Close();
    }
    TQBFile R;
    R.Open(S.Path, 0);
    for (const QByteArray& N : S.Names)
        S.Positions.push_back(R.SearchEntry(N));
    for (size_t I = 0; I < S.Positions.size(); ++I) {
        const int64_t End = I + 1 < S.Positions.size() ? S.Positions[I + 1] : S.Positions[I] + 0;
        S.Compressed.push_back(End > S.Positions[I] ? ReadRange(S.Path, S.Positions[I], End)
                                                    : QByteArray());
    }
    if (!S.Positions.empty()) {
        // The last entry runs up to the directory, whose position the trailer gives.
        QFile F(S.Path);
        F.open(QIODevice::ReadOnly);
        const QByteArray T = ReadRange(S.Path, F.size() - 11, F.size());
        int32_t Directory;
        memcpy(&Directory, T.constData(), 4);
        S.Compressed.back() = ReadRange(S.Path, S.Positions.back(), Directory);
    }
    return S;
}

QTemporaryDir& Dir() {
    static QTemporaryDir D;
    return D;
}

const TStreams& Large() {
    static const TStreams S = MakeBook(Dir(), "large.qbf", 1, 64 << 20);
    return S;
}

const TStreams& Small() {
    static const TStreams S = MakeBook(Dir(), "small.qbf", 10000, 4096);
    return S;
}

// The floor: inflate each stream from memory into a buffer of the right size.
void InflateFloor(benchmark::State& State, const TStreams& S) {
    z_stream Z{};
    inflateInit2(&Z, -15);
    std::vector<char> Out(size_t(S.PlainBytes / int64_t(S.Compressed.size())) + 1);
    for (auto _ : State) {
        for (const QByteArray& C : S.Compressed) {
            inflateReset(&Z);
            Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(C.constData()));
            Z.avail_in = uInt(C.size());
            Z.next_out = reinterpret_cast<Bytef*>(Out.data());
            Z.avail_out = uInt(Out.size());
            if (inflate(&Z, Z_FINISH) != Z_STREAM_END) State.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(Out.data());
        }
    }
    inflateEnd(&Z);
    State.SetBytesProcessed(int64_t(State.iterations()) * S.PlainBytes);
}

// Entries in file order, or by name in a shuffled order: the reads jump across the file, so no
// read-ahead window helps.
void GetEntries(benchmark::State& State, const TStreams& S, bool ByName, bool Shuffled = false) {
    TQBFile R;
    R.Open(S.Path, 0);
    std::vector<size_t> Order(S.Positions.size());
    std::iota(Order.begin(), Order.end(), size_t(0));
    if (Shuffled) std::shuffle(Order.begin(), Order.end(), std::mt19937(17));
    for (auto _ : State) {
        for (const size_t I : Order) {
            const TMemoryStream& M = ByName ? R.GetEntry(S.Names[I]) : R.GetEntryAt(S.Positions[I]);
            if (M.Size() == 0) State.SkipWithError("empty entry");
            benchmark::DoNotOptimize(M.Memory());
        }
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * S.PlainBytes);
}

// On a shared machine the fastest repetition is the fairest comparison of two loops.
double Fastest(const std::vector<double>& Runs) {
    return *std::min_element(Runs.begin(), Runs.end());
}

void BM_LargeEntry_ZlibFloor(benchmark::State& State) {
    InflateFloor(State, Large());
}
void BM_LargeEntry_GetEntry(benchmark::State& State) {
    GetEntries(State, Large(), true);
}
void BM_SmallEntries_ZlibFloor(benchmark::State& State) {
    InflateFloor(State, Small());
}
void BM_SmallEntries_GetEntryAt(benchmark::State& State) {
    GetEntries(State, Small(), false);
}
void BM_SmallEntries_GetEntry(benchmark::State& State) {
    GetEntries(State, Small(), true);
}
void BM_SmallEntries_GetEntryRandomOrder(benchmark::State& State) {
    GetEntries(State, Small(), true, true);
}

BENCHMARK(BM_LargeEntry_ZlibFloor)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_LargeEntry_GetEntry)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_SmallEntries_ZlibFloor)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_SmallEntries_GetEntryAt)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_SmallEntries_GetEntry)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_SmallEntries_GetEntryRandomOrder)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->ComputeStatistics("min", Fastest);

// A directory of Count records with page-like names and titles.
struct TBigBook {
    QString Path;
    QByteArray DirectoryStream;
    int64_t NameAndTitleBytes = 0;
    int Count = 0;
};

const TBigBook& BigBook(int Count) {
    static std::map<int, TBigBook> Books;
    auto It = Books.find(Count);
    if (It != Books.end()) return It->second;
    TBigBook& B = Books[Count];
    B.Count = Count;
    B.Path = Dir().filePath(QStringLiteral("big%1.qbf").arg(Count));
    TQBFile W;
    W.Open(B.Path, -1);
    std::mt19937 Random(5);
    for (int I = 0; I < B.Count; ++I) {
        const QByteArray Name =
            "chapter" + QByteArray::number(I % 97) + "/topic-" + QByteArray::number(I) + ".htm";
        const QByteArray Title = "Topic " + QByteArray::number(I) + " about " +
                                 PageText(8 + Random() % 30, uint32_t(I)).replace('\n', ' ');
        B.NameAndTitleBytes += Name.size() + Title.size();
        W.AddDeflatedEntry(Name, Title, QByteArray("\x03\x00", 2));
    }
    W.Close();
    QFile F(B.Path);
    F.open(QIODevice::ReadOnly);
    const int64_t Size = F.size();
    const QByteArray T = ReadRange(B.Path, Size - 11, Size);
    int32_t Directory;
    memcpy(&Directory, T.constData(), 4);
    B.DirectoryStream = ReadRange(B.Path, Directory, Size - 11);
    return B;
}

// Inflates the directory's stream into Out, which must have room for it; its size, or -1.
int64_t InflateDirectory(z_stream& Z, const TBigBook& B, char* Out, size_t Room) {
    inflateReset(&Z);
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(B.DirectoryStream.constData()));
    Z.avail_in = uInt(B.DirectoryStream.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out);
    Z.avail_out = uInt(Room);
    return inflate(&Z, Z_FINISH) == Z_STREAM_END ? int64_t(Room - Z.avail_out) : -1;
}

// Room for the largest directory of these benchmarks.
constexpr size_t DirectoryRoom = size_t(256) << 20;

void BM_BigDirectory_InflateAlone(benchmark::State& State) {
    const TBigBook& B = BigBook(int(State.range(0)));
    // Sized once, as an inflater that knew the size would do.
    z_stream Z{};
    inflateInit2(&Z, -15);
    std::vector<char> Out(DirectoryRoom);
    for (auto _ : State) {
        if (InflateDirectory(Z, B, Out.data(), Out.size()) < 0)
            State.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(Out.data());
    }
    inflateEnd(&Z);
}

// As above, with the output in fresh memory as every opening has it.
void BM_BigDirectory_InflateAloneFreshBuffer(benchmark::State& State) {
    const TBigBook& B = BigBook(int(State.range(0)));
    z_stream Z{};
    inflateInit2(&Z, -15);
    int64_t Size = 0;
    for (auto _ : State) {
        std::unique_ptr<char[]> Out(new char[DirectoryRoom]);
        Size = InflateDirectory(Z, B, Out.get(), DirectoryRoom);
        if (Size < 0) State.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(Out.get());
    }
    inflateEnd(&Z);
    State.counters["dir_mb"] = double(Size) / (1 << 20);
}

size_t HeapInUse() {
    const struct mallinfo2 M = mallinfo2();
    return M.uordblks + M.hblkhd;
}

void BM_BigDirectory_Open(benchmark::State& State) {
    const TBigBook& B = BigBook(int(State.range(0)));
    for (auto _ : State) {
        TQBFile R;
        if (!R.Open(B.Path, 0) || R.Count() != B.Count) State.SkipWithError("open failed");
    }
    // Memory of an open book, after a miss has built the index of folded names.
    const size_t Before = HeapInUse();
    auto R = std::make_unique<TQBFile>();
    R->Open(B.Path, 0);
    R->Exists("no such entry");
    const double Used = double(HeapInUse() - Before);
    const double Budget = double(B.NameAndTitleBytes) + 48.0 * B.Count;
    State.counters["dir_bytes"] = Used;
    State.counters["names_titles_48"] = Budget;
    State.counters["ratio"] = Used / Budget;
}

// The opening and the first miss, which builds the index of folded names: what a reader pays
// before its first lookup of a name the binary search does not find.
void BM_BigDirectory_OpenAndFirstMiss(benchmark::State& State) {
    const TBigBook& B = BigBook(int(State.range(0)));
    for (auto _ : State) {
        TQBFile R;
        if (!R.Open(B.Path, 0) || R.Exists("no such entry")) State.SkipWithError("open failed");
    }
}

void BM_BigDirectory_Exists(benchmark::State& State) {
    const TBigBook& B = BigBook(200000);
    TQBFile R;
    R.Open(B.Path, 0);
    std::vector<QByteArray> Keys;
    std::mt19937 Random(9);
    for (int I = 0; I < 10000; ++I) {
        const int N = int(Random() % uint32_t(B.Count));
        QByteArray Hit =
            "CHAPTER" + QByteArray::number(N % 97) + "/TOPIC-" + QByteArray::number(N) + ".htm";
        QByteArray Miss =
            "chapter" + QByteArray::number(N % 97) + "/topic-" + QByteArray::number(N) + ".html";
        Keys.push_back(Hit);
        Keys.push_back(Miss);
    }
    int64_t Found = 0;
    for (auto _ : State)
        for (int Round = 0; Round < 50; ++Round)
            for (const QByteArray& K : Keys)
                Found += R.Exists(K);
    if (Found != int64_t(State.iterations()) * 50 * 10000)
        State.SkipWithError("wrong number of hits");
    State.SetItemsProcessed(int64_t(State.iterations()) * 1000000);
}

// Each at 200,000 and 1,000,000 records.
BENCHMARK(BM_BigDirectory_InflateAlone)
    ->Arg(200000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_BigDirectory_InflateAloneFreshBuffer)
    ->Arg(200000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_BigDirectory_Open)
    ->Arg(200000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_BigDirectory_OpenAndFirstMiss)
    ->Arg(200000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_BigDirectory_Exists)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->ComputeStatistics("min", Fastest);

} // namespace

BENCHMARK_MAIN();
