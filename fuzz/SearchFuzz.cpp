// Feeds arbitrary bytes to the search's word splitting and page scan, and checks the scan against
// a plain reading of its rule: from the first "<body " on, outside tags, case folded.
#include "book/QBCompare.h"
#include "components/CodePage.h"
#include "navigation/FTSearch.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const int Charsets[] = {0, 204, 161, 238, 128, 134, 77, 255};

bool PlainFindIn(const QByteArray& Word, const char* Text, int64_t Size,
                 const TNameCollation& Collation) {
    const auto& F = Collation.Folds;
    const int64_t Length = Word.size();
    if (Length == 0) return false;
    int64_t P = 0;
    const QByteArray Page = QByteArray::fromRawData(Text, qsizetype(Size));
    if (const qsizetype Body = Page.indexOf("<body "); Body >= 0) P = Body;
    bool Tag = false;
    for (; P < Size; ++P) {
        const auto B = uint8_t(Text[P]);
        if (B == '<') {
            Tag = true;
        } else if (B == '>') {
            Tag = false;
        } else if (!Tag) {
            bool Flagged = false;
            for (const char C : Word)
                Flagged = Flagged || F[B] == F[uint8_t(C)];
            if (!Flagged || P + Length > Size) continue;
            int64_t I = 0;
            while (I < Length && F[uint8_t(Text[P + I])] == F[uint8_t(Word[qsizetype(I)])])
                ++I;
            if (I == Length) return true;
        }
    }
    return false;
}

void Check(const QByteArray& Word, const QByteArray& Page, const TNameCollation& Collation) {
    TFTSearch S(Collation);
    S.SetWord(Word);
    if (S.Length() != Word.size()) std::abort();
    // The page is copied to a block of its own size, so that reading past it is caught.
    char* Copy = static_cast<char*>(std::malloc(size_t(Page.size()) + 1));
    if (!Copy) return;
    std::memcpy(Copy, Page.constData(), size_t(Page.size()));
    if (S.FindIn(Copy, Page.size()) != PlainFindIn(Word, Copy, Page.size(), Collation))
        std::abort();
    std::free(Copy);
}

} // namespace

// The first byte picks a code page; the text up to the first NUL is the search text (and, as it
// is, one raw word); the rest is the page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    const int Charset = Charsets[Data[0] % (sizeof Charsets / sizeof Charsets[0])];
    const QByteArray Rest(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    const qsizetype Nul = Rest.indexOf('\0');
    const QByteArray Text = Nul < 0 ? Rest : Rest.left(Nul);
    const QByteArray Page = Nul < 0 ? QByteArray() : Rest.mid(Nul + 1);
    const TNameCollation& Collation = NameCollation(Charset);
    const QString Search = DecodeBookText(Text, Charset);
    const QStringList Words = SplitSearchText(Search);
    for (const QString& W : Words) {
        if (TrimSearchText(W) != W || W.isEmpty()) std::abort();
        if (const auto Bytes = EncodeBookText(W, Charset)) Check(*Bytes, Page, Collation);
    }
    Check(Text, Page, Collation);
    return 0;
}
