// The keyword list's search as it is meant, walked item by item: what the index's fast search is
// checked against in the tests and the fuzzer.
#pragma once

#include "book/QBCompare.h"

#include <QString>
#include <QStringList>

// From the last item, sub-keywords (led by a space) passed over, stopping at the first main item
// that the text sorts after in the keyword order; -1 for an empty text.
inline int WalkedKeyword(const QStringList& Items, const QString& Text) {
    if (Text.isEmpty()) return -1;
    int Candidate = -1;
    for (qsizetype I = Items.size(); I-- > 0;) {
        if (Items[I].startsWith(u' ')) continue;
        if (CompareKeywords(Text, Items[I]) > 0) break;
        Candidate = int(I);
    }
    return Candidate;
}
