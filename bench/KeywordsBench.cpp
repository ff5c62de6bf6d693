// The keyword index of a large book: filling the pane's list from 10,000 to 100,000 lines against
// reading the same lines with one code-page decoder, and the search that runs at every keystroke,
// against the plain walk over every item that it replaces.
#include "book/QBCompare.h"
#include "book/QBFile.h"
#include "book/QBKeywords.h"
#include "components/CodePage.h"
#include "navigation/QBPagecontrol.h"
#include "platform/controls/Forms.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>

namespace {

constexpr int LineCount = 50000;

// Made-up words, sorted as a book lists them; every fourth line is a sub-keyword of the main
// keyword before it. Shuffled, the main keywords come in no order at all.
QByteArray KeywordEntry(bool Sorted, int LineCount = LineCount) {
    static const char* const Syllables[] = {"ka", "to",  "ri",  "mun", "el", "sa", "bo",
                                            "ve", "lin", "dor", "qu",  "pe", "zi", "ha"};
    std::mt19937 Random(7);
    QStringList Words;
    while (Words.size() < LineCount * 3 / 4) {
        QByteArray Word;
        for (int N = 2 + int(Random() % 3); N > 0; --N)
            Word += Syllables[Random() % std::size(Syllables)];
        if (Random() % 5 == 0) Word[0] = char(Word[0] - 'a' + 'A');
        Words << QString::fromLatin1(Word);
    }
    if (Sorted)
        std::sort(Words.begin(), Words.end(),
                  [](const QString& A, const QString& B) { return CompareKeywords(A, B) < 0; });
    else
        std::shuffle(Words.begin(), Words.end(), Random);
    QByteArray Out;
    for (qsizetype I = 0; I < Words.size(); ++I) {
        AppendKeywordLine(Out, Words[I].toLatin1(), {}, {"t1", "t2"});
        if (I % 3 == 2) AppendKeywordLine(Out, Words[I].toLatin1(), "more", {"t3"});
    }
    return Out;
}

struct TBook {
    explicit TBook(bool Sorted, int Lines = LineCount) {
        const QString Path = Dir.filePath(QStringLiteral("keywords.qbf"));
        TQBFile W;
        W.Open(Path, -1);
        W.AddEntry("|KEYWORDS", "", KeywordEntry(Sorted, Lines));
        W.AddEntry("t1", "Topic", "<html></html>");
        W.Close();
        Book.Open(Path, 0);
    }
    QTemporaryDir Dir;
    TQBFile Book;
};

TBook& SortedBook() {
    static TBook Book(true);
    return Book;
}

TBook& ShuffledBook() {
    static TBook Book(false);
    return Book;
}

// A pane shown on a window, so that each selection also scrolls the list as the reader sees it.
struct TShownPane {
    explicit TShownPane(TBook& Book) {
        Form.SetBounds(0, 0, 400, 600);
        Pane = new TQBPagecontrol(&Form);
        Pane->SetParent(&Form);
        Pane->SetBounds(0, 0, 300, 560);
        Pane->Loaded();
        Pane->LoadKeywords(&Book.Book);
        Pane->SetTabIndex(1);
        Form.Show();
        QCoreApplication::processEvents();
    }
    TForm Form{nullptr};
    TQBPagecontrol* Pane;
};

// Words typed letter by letter: some that the book has, some that fall between its keywords,
// some before the first and after the last.
QStringList Keystrokes() {
    QStringList Out;
    for (const char* Word : {"Kamunel", "tosari", "aaa", "zzzz", "Velinqu", "hapezi", "bodorka",
                             "mundor", "qupe", "rivesa"}) {
        const QString W = QString::fromLatin1(Word);
        for (qsizetype N = 1; N <= W.size(); ++N)
            Out << W.left(N);
    }
    return Out;
}

// A sorted book of each size, written once.
TBook& BookOfLines(int Lines) {
    static std::map<int, std::unique_ptr<TBook>> Books;
    std::unique_ptr<TBook>& Book = Books[Lines];
    if (!Book) Book = std::make_unique<TBook>(true, Lines);
    return *Book;
}

// Nanoseconds per iteration of each floor, by line count, for the loader's ratio; the floors run
// first.
std::map<int, double>& FloorNs() {
    static std::map<int, double> Ns;
    return Ns;
}

double NsPerIteration(std::chrono::steady_clock::duration Spent, benchmark::IterationCount N) {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Spent).count()) / double(N);
}

// The floor: the entry taken from the book and its lines decoded with one decoder, which the
// loader cannot do without.
void BM_ReadLinesWithOneDecoder(benchmark::State& State) {
    const int Lines = int(State.range(0));
    TBook& Book = BookOfLines(Lines);
    const auto Start = std::chrono::steady_clock::now();
    for (auto _ : State) {
        const QList<QByteArray> Read = ReadKeywordLines(Book.Book.GetEntry("|KEYWORDS").Bytes());
        TBookTextDecoder Decoder(0);
        QStringList Texts;
        Texts.reserve(Read.size());
        for (const QByteArray& Line : Read)
            Texts.append(Decoder.Decode(Line));
        benchmark::DoNotOptimize(Texts);
    }
    FloorNs()[Lines] = NsPerIteration(std::chrono::steady_clock::now() - Start, State.iterations());
    State.SetComplexityN(Lines);
}
BENCHMARK(BM_ReadLinesWithOneDecoder)
    ->Arg(10000)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The pane's LoadKeywords into a fresh pane, as a book is opened; x_floor is its time over the
// floor's for the same lines.
void BM_LoadKeywords(benchmark::State& State) {
    const int Lines = int(State.range(0));
    TBook& Book = BookOfLines(Lines);
    std::chrono::steady_clock::duration Spent{};
    int Items = 0;
    for (auto _ : State) {
        State.PauseTiming();
        {
            TQBPagecontrol Pane(nullptr);
            Pane.Loaded();
            State.ResumeTiming();
            const auto Start = std::chrono::steady_clock::now();
            Pane.LoadKeywords(&Book.Book);
            Spent += std::chrono::steady_clock::now() - Start;
            State.PauseTiming();
            Items = Pane.Keywordlist()->Count();
        }
        State.ResumeTiming();
    }
    State.counters["items"] = Items;
    if (FloorNs().count(Lines))
        State.counters["x_floor"] = NsPerIteration(Spent, State.iterations()) / FloorNs()[Lines];
    State.SetComplexityN(Lines);
}
BENCHMARK(BM_LoadKeywords)
    ->Arg(10000)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The first keystroke after opening, which also indexes the keywords for the search.
void BM_FirstKeystroke(benchmark::State& State) {
    TBook& Book = BookOfLines(int(State.range(0)));
    for (auto _ : State) {
        State.PauseTiming();
        {
            TQBPagecontrol Pane(nullptr);
            Pane.Loaded();
            Pane.LoadKeywords(&Book.Book);
            State.ResumeTiming();
            Pane.KeywordEdit()->SetText(QStringLiteral("m"));
            State.PauseTiming();
        }
        State.ResumeTiming();
    }
    State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_FirstKeystroke)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void SearchPerKeystroke(benchmark::State& State, TBook& Book) {
    TShownPane Shown(Book);
    const QStringList Typed = Keystrokes();
    qsizetype Next = 0;
    for (auto _ : State) {
        Shown.Pane->KeywordEdit()->SetText(Typed[Next]);
        Next = (Next + 1) % Typed.size();
    }
    State.SetItemsProcessed(State.iterations());
}

void FindKeywordPerKeystroke(benchmark::State& State) {
    SearchPerKeystroke(State, SortedBook());
}
BENCHMARK(FindKeywordPerKeystroke)->Unit(benchmark::kMicrosecond);

void FindKeywordPerKeystrokeUnsorted(benchmark::State& State) {
    SearchPerKeystroke(State, ShuffledBook());
}
BENCHMARK(FindKeywordPerKeystrokeUnsorted)->Unit(benchmark::kMicrosecond);

// What each keystroke would cost comparing every item from the last, as the walk reads.
void PlainWalkPerKeystroke(benchmark::State& State) {
    TQBPagecontrol Pane(nullptr);
    Pane.Loaded();
    Pane.LoadKeywords(&SortedBook().Book);
    const QStringList Items = Pane.Keywordlist()->Items()->Strings();
    const QStringList Typed = Keystrokes();
    qsizetype Next = 0;
    for (auto _ : State) {
        const QString& Text = Typed[Next];
        Next = (Next + 1) % Typed.size();
        qsizetype Candidate = -1;
        for (qsizetype I = Items.size(); I-- > 0;) {
            if (Items[I].startsWith(u' ')) continue;
            if (CompareKeywords(Text, Items[I]) > 0) break;
            Candidate = I;
        }
        benchmark::DoNotOptimize(Candidate);
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(PlainWalkPerKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int Argc, char** Argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(Argc, Argv);
    benchmark::Initialize(&Argc, Argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
