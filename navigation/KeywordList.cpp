// The keyword lines' two parts, and the incremental search over collation keys.
#include "navigation/KeywordList.h"

#include "book/QBKeywords.h"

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

TKeywordFinder::TKeywordFinder() {
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
}

void TKeywordFinder::Index(const QStringList& Items) {
    FItems = Items;
    FMain.clear();
    FKeys.clear();
    for (qsizetype I = 0; I < Items.size(); ++I) {
        if (Items[I].startsWith(u' ')) continue;
        FMain.push_back(int(I));
        FKeys.push_back(FCollator.sortKey(Items[I]));
    }
}

int TKeywordFinder::Find(const QString& Text) const {
    if (Text.isEmpty()) return -1;
    const QCollatorSortKey Key = FCollator.sortKey(Text);
    int Candidate = -1;
    for (size_t I = FKeys.size(); I-- > 0;) {
        if (Key.compare(FKeys[I]) > 0) break;
        Candidate = FMain[I];
    }
    return Candidate;
}
