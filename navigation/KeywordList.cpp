// The keyword lines' two parts, and the incremental search by bisection of the sorted keywords.
#include "navigation/KeywordList.h"

#include "book/QBCompare.h"
#include "book/QBKeywords.h"

#include <algorithm>
#include <numeric>

const TClassInfo& TKeywordList::StaticClassInfo() {
    static const TClassInfo Info("TKeywordList", &TStrings::StaticClassInfo(),
                                 CreateInstance<TKeywordList>, {});
    return Info;
}

QString TKeywordList::GetKeyword(int Index) const {
    return Index >= 0 && Index < Count() ? KeywordOfLine(Strings()[Index]) : QString();
}

QString TKeywordList::GetTopics(int Index) const {
    return Index >= 0 && Index < Count() ? TopicsOfLine(Strings()[Index]) : QString();
}

void TKeywordFinder::Index(const QStringList& Items) {
    FItems = Items;
    FMain.clear();
    FKeys.clear();
    for (qsizetype I = 0; I < Items.size(); ++I)
        if (!Items[I].startsWith(u' ')) {
            FMain.push_back(int(I));
            FKeys.push_back(KeywordSortKey(Items[I]));
        }
    FOrder.resize(FMain.size());
    std::iota(FOrder.begin(), FOrder.end(), 0);
    const auto Before = [this](int A, int B) { return FKeys[size_t(A)] < FKeys[size_t(B)]; };
    // A book lists its keywords in order; then one pass says so.
    if (!std::is_sorted(FOrder.begin(), FOrder.end(), Before))
        std::stable_sort(FOrder.begin(), FOrder.end(), Before);
    FLatest.resize(FOrder.size());
    int Latest = -1;
    for (size_t I = 0; I < FOrder.size(); ++I)
        FLatest[I] = Latest = std::max(Latest, FOrder[I]);
}

// The walk stops at the latest main item that sorts before Text. Those items are a leading run
// of the sorted order, so the run's length is found by bisection and its latest item looked up.
int TKeywordFinder::Find(const QString& Text) const {
    if (Text.isEmpty() || FMain.empty()) return -1;
    const QByteArray Key = KeywordSortKey(Text);
    const auto Sorted = std::partition_point(
        FOrder.begin(), FOrder.end(), [&](int Position) { return FKeys[size_t(Position)] < Key; });
    const size_t Run = size_t(Sorted - FOrder.begin());
    if (Run == 0) return FMain.front();
    const size_t Next = size_t(FLatest[Run - 1]) + 1;
    return Next < FMain.size() ? FMain[Next] : -1;
}
