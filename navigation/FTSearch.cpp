// The full-text search: splitting the search text, scanning a page for a word outside its tags,
// and the scan of every topic page of a book, on one thread or on several.
#include "navigation/FTSearch.h"

#include "book/QBCompare.h"
#include "book/QBEntryNames.h"
#include "book/QBFile.h"
#include "book/QBTable.h"
#include "components/CodePage.h"
#include "platform/controls/StdCtrls.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace {

bool IsBlankOrControl(QChar C) {
    return C.unicode() <= ' ';
}

struct TCandidate {
    int32_t Index;
    QByteArray Name;
    QByteArray Title;
    int32_t Position; // where GetEntry of the name reads
};

std::vector<TCandidate> TopicPages(const TQBFile& Book) {
    std::vector<TCandidate> Pages;
    for (int32_t J = 0; J < Book.Count(); ++J) {
        TQBFileRecord R = Book.GetRecord(J);
        if (R.Name.isEmpty() || R.Name.startsWith('|') || R.Title.isEmpty() || HasExtension(R.Name))
            continue;
        const int32_t Position = Book.SearchEntry(R.Name);
        Pages.push_back({J, std::move(R.Name), std::move(R.Title), Position});
    }
    return Pages;
}

bool FoundIn(const std::vector<TFTSearch>& Words, const QByteArray& Page) {
    for (const TFTSearch& W : Words)
        if (W.FindIn(Page.constData(), Page.size())) return true;
    return false;
}

// Each worker inflates into a reader of its own and takes the next few pages until none is
// left; a page lands in its own slot of Hits, so no order depends on the threads.
void ScanInParallel(const TQBFile& Book, const std::vector<TCandidate>& Pages,
                    const std::vector<TFTSearch>& Words, std::vector<uint8_t>& Hits, int Workers) {
    std::vector<std::unique_ptr<TQBEntryReader>> Readers;
    Readers.reserve(size_t(std::max(Workers, 0)));
    for (int I = 0; I < Workers; ++I)
        Readers.push_back(std::make_unique<TQBEntryReader>(Book));
    std::atomic<size_t> Next{0};
    constexpr size_t Chunk = 4;
    auto Work = [&](TQBEntryReader* Reader) noexcept {
        for (;;) {
            const size_t First = Next.fetch_add(Chunk, std::memory_order_relaxed);
            if (First >= Pages.size()) return;
            const size_t Last = std::min(First + Chunk, Pages.size());
            for (size_t I = First; I < Last; ++I) {
                try {
                    Hits[I] = FoundIn(Words, Reader->EntryAt(Pages[I].Position));
                } catch (...) {
                    Hits[I] = 0; // as an extraction that fails
                }
            }
        }
    };
    std::vector<std::thread> Threads;
    for (int I = 1; I < Workers; ++I) {
        try {
            Threads.emplace_back(Work, Readers[size_t(I)].get());
        } catch (const std::system_error&) {
            break; // the threads that did start and this one share the pages
        }
    }
    Work(Readers[0].get());
    for (std::thread& T : Threads)
        T.join();
}

int WorkersFor(int Workers, size_t Pages) {
    if (Workers <= 0) Workers = int(std::max(1u, std::thread::hardware_concurrency()));
    Workers = std::min(Workers, 256);
    // A few pages are not worth a thread.
    return int(std::min<size_t>(size_t(Workers), std::max<size_t>(1, Pages / 16)));
}

} // namespace

QString TrimSearchText(const QString& Text) {
    qsizetype First = 0, Last = Text.size();
    while (First < Last && IsBlankOrControl(Text[First]))
        ++First;
    while (Last > First && IsBlankOrControl(Text[Last - 1]))
        --Last;
    return Text.mid(First, Last - First);
}

QStringList SearchWordsAsShown(const QString& Text, int Charset) {
    QStringList Shown;
    for (QString Word : SplitSearchText(Text)) {
        if (!EncodeBookText(Word, Charset)) continue;
        Word.replace(QLatin1String("&lt;"), QLatin1String("<"));
        Word.replace(QLatin1String("&gt;"), QLatin1String(">"));
        Shown.append(std::move(Word));
    }
    return Shown;
}

std::function<QChar(QChar)> SearchFold(int Charset) {
    const TNameCollation& Collation = NameCollation(Charset);
    TBookTextDecoder Decoder(Charset);
    QHash<char16_t, char16_t> Folds;
    const auto One = [&](uint8_t Byte) -> std::optional<char16_t> {
        const QString C = Decoder.Decode(QByteArray(1, char(Byte)));
        if (C.size() != 1 || C[0] == QChar::ReplacementCharacter) return std::nullopt;
        return C[0].unicode();
    };
    for (int B = 1; B < 256; ++B) {
        const auto Fold = Collation.Folds[size_t(B)];
        if (Fold == B) continue;
        const std::optional<char16_t> From = One(uint8_t(B)), To = One(Fold);
        if (From && To) Folds.insert(*From, *To);
    }
    return [Folds = std::move(Folds)](QChar C) {
        return QChar(Folds.value(C.unicode(), C.unicode()));
    };
}

QStringList SplitSearchText(const QString& Text) {
    QStringList Words;
    QString Current;
    bool Quoted = false;
    auto Finish = [&] {
        QString Word = TrimSearchText(Current);
        if (!Word.isEmpty()) Words.append(std::move(Word));
        Current.clear();
    };
    for (const QChar C : Text) {
        if (!Quoted && (C == u' ' || C == u',' || C == u';')) {
            Finish();
        } else if (C == u'"') {
            // Text before an opening quote joins the quoted part.
            if (Quoted) Finish();
            Quoted = !Quoted;
        } else if (C == u'<') {
            Current += QStringLiteral("&lt;");
        } else if (C == u'>') {
            Current += QStringLiteral("&gt;");
        } else {
            Current += C;
        }
    }
    Finish();
    return Words;
}

TFTSearch::TFTSearch(const TNameCollation& Collation) : FFolds(&Collation.Folds) {}

void TFTSearch::SetWord(const QByteArray& Word) {
    const auto& Folds = *FFolds;
    FWord = Word;
    FLength = int32_t(Word.size());
    FFolded.resize(Word.size());
    for (qsizetype I = 0; I < Word.size(); ++I)
        FFolded[I] = char(Folds[uint8_t(Word[I])]);
    std::array<bool, 256> InWord{};
    std::array<int32_t, 256> ShiftOfFold;
    ShiftOfFold.fill(std::max(FLength, 1));
    for (int32_t I = 0; I < FLength; ++I) {
        InWord[uint8_t(FFolded[I])] = true;
        if (I < FLength - 1) ShiftOfFold[uint8_t(FFolded[I])] = FLength - 1 - I;
    }
    FStops.fill(0);
    for (int C = 0; C < 256; ++C) {
        FTable[size_t(C)] = InWord[Folds[size_t(C)]];
        FShifts[size_t(C)] = ShiftOfFold[Folds[size_t(C)]];
        // A comparison that begins at any other flagged byte fails at the first character.
        if (FLength > 0 && Folds[size_t(C)] == uint8_t(FFolded[0])) FStops[size_t(C)] = 2;
    }
    FStops['<'] = 1;
    FStops['>'] = 0;
}

bool TFTSearch::MatchesAt(const uint8_t* P) const {
    const auto& Folds = *FFolds;
    const auto* W = reinterpret_cast<const uint8_t*>(FFolded.constData());
    for (int32_t I = 0; I < FLength; ++I)
        if (Folds[P[I]] != W[I]) return false;
    return true;
}

bool TFTSearch::FindIn(const char* Text, int64_t Size) const {
    if (FLength == 0 || !Text || Size < FLength) return false;
    // "<" and ">" only move in and out of tags; no comparison begins at them.
    if (FFolded[0] == '<' || FFolded[0] == '>') return false;
    const auto* Start = reinterpret_cast<const uint8_t*>(Text);
    const uint8_t* const End = Start + Size;
    // The head (title, keywords) is not searched when the page has a body tag.
    if (const void* Body = memmem(Text, size_t(Size), "<body ", 6))
        Start = static_cast<const uint8_t*>(Body);
    return FLength == 1 ? FindLetter(Start, End) : FindWord(Start, End);
}

// A byte at a time, jumping over tags.
bool TFTSearch::FindLetter(const uint8_t* P, const uint8_t* End) const {
    const uint8_t* const Stops = FStops.data();
    for (;;) {
        while (End - P >= 8 && !(Stops[P[0]] | Stops[P[1]] | Stops[P[2]] | Stops[P[3]] |
                                 Stops[P[4]] | Stops[P[5]] | Stops[P[6]] | Stops[P[7]]))
            P += 8;
        while (P < End && Stops[*P] == 0)
            ++P;
        if (P == End) return false;
        if (Stops[*P] == 2) return true;
        // Everything up to the next ">" is inside the tag.
        const void* Close = std::memchr(P + 1, '>', size_t(End - P - 1));
        if (!Close) return false;
        P = static_cast<const uint8_t*>(Close) + 1;
    }
}

// Finds the word wherever it lies, skipping ahead by the byte under its last character, and
// only then asks whether the place is outside a tag: the last "<" or ">" before it says so.
bool TFTSearch::FindWord(const uint8_t* Start, const uint8_t* End) const {
    const auto& Folds = *FFolds;
    const auto LastFold = uint8_t(FFolded[FLength - 1]);
    const int64_t Size = End - Start, Last = Size - FLength;
    int64_t Known = 0;  // the tag state is known for the bytes before this offset
    bool InTag = false; // the state there
    for (int64_t At = 0; At <= Last;) {
        const uint8_t C = Start[At + FLength - 1];
        if (Folds[C] == LastFold && MatchesAt(Start + At)) {
            for (int64_t B = At; B > Known;) {
                const uint8_t Byte = Start[--B];
                if (Byte == '<' || Byte == '>') {
                    InTag = Byte == '<';
                    break;
                }
            }
            Known = At;
            if (!InTag) return true;
        }
        At += FShifts[C];
    }
    return false;
}

std::vector<TSearchHit> SearchTopics(TQBFile& Book, const QString& Text, int Charset, int Workers) {
    const TNameCollation& Collation = NameCollation(Charset);
    std::vector<TFTSearch> Words;
    for (const QString& Word : SplitSearchText(Text)) {
        // A word the code page cannot write occurs in no page, and stays in the list as such.
        Words.emplace_back(Collation);
        Words.back().SetWord(EncodeBookText(Word, Charset).value_or(QByteArray()));
    }
    const std::vector<TCandidate> Pages = TopicPages(Book);
    std::vector<uint8_t> Hits(Pages.size(), 0);
    Workers = WorkersFor(Workers, Pages.size());
    bool Parallel = Workers > 1;
    if (Parallel) {
        try {
            ScanInParallel(Book, Pages, Words, Hits, Workers);
            if (!Pages.empty()) Book.GetEntry(Pages.back().Name);
        } catch (const std::bad_alloc&) {
            Parallel = false; // no memory for the readers: scan here
        }
    }
    if (!Parallel) {
        for (size_t I = 0; I < Pages.size(); ++I)
            Hits[I] = FoundIn(Words, Book.GetEntry(Pages[I].Name).Data());
    }
    std::vector<TSearchHit> Found;
    TBookTextDecoder Titles(Charset);
    try {
        for (size_t I = 0; I < Pages.size(); ++I)
            if (Hits[I])
                Found.push_back({Titles.Decode(Pages[I].Title), Pages[I].Name, Pages[I].Index});
    } catch (const std::bad_alloc&) {
        // The topics found so far are the answer.
    }
    const TListBoxOrder Before;
    std::stable_sort(Found.begin(), Found.end(), [&](const TSearchHit& A, const TSearchHit& B) {
        return Before(A.Title, B.Title);
    });
    return Found;
}

QStringList SearchResultTexts(const std::vector<TSearchHit>& Hits, int Charset) {
    const TListBoxOrder Before;
    const auto Same = [&](size_t A, size_t B) {
        return !Before(Hits[A].Title, Hits[B].Title) && !Before(Hits[B].Title, Hits[A].Title);
    };
    TBookTextDecoder Names(Charset);
    QStringList Texts;
    Texts.reserve(qsizetype(Hits.size()));
    // The list is in title order, so the hits of one title are neighbours.
    for (size_t I = 0; I < Hits.size(); ++I) {
        const bool Repeats = (I > 0 && Same(I - 1, I)) || (I + 1 < Hits.size() && Same(I, I + 1));
        Texts.append(Repeats
                         ? Hits[I].Title + QStringLiteral("  (") + Names.Decode(Hits[I].Name) + u')'
                         : Hits[I].Title);
    }
    return Texts;
}
