// Making a list of edits in one pass over the text.
#include "markup/EditList.h"

#include <algorithm>

// Sorts pointers to the edits by start, stably, then builds the result in one walk, copying the
// untouched text before each edit; all positions refer to the unedited text.
QString TEditList::ApplyTo(const QString& Text) const {
    if (FEdits.empty()) return Text;
    std::vector<const TEdit*> Order;
    Order.reserve(FEdits.size());
    for (const TEdit& E : FEdits)
        Order.push_back(&E);
    std::stable_sort(Order.begin(), Order.end(),
                     [](const TEdit* A, const TEdit* B) { return A->Start < B->Start; });
    QString Out;
    Out.reserve(Text.size() + qsizetype(FEdits.size()) * 12);
    qsizetype From = 0;
    for (const TEdit* E : Order) {
        if (E->Start < From) continue;
        Out += QStringView(Text).mid(From, E->Start - From);
        Out += E->Text;
        // An End before Start counts as an insertion, so From never moves back.
        From = std::max(E->End, E->Start);
    }
    Out += QStringView(Text).mid(From);
    return Out;
}
