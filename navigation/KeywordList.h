// The lines of the keyword entry as the navigation pane keeps them, and the main keywords in
// sorted order for the incremental search.
#pragma once

#include "components/Classes.h"

#include <QCollator>
#include <vector>

class TKeywordList : public TStrings {
    QBV_PERSISTENT(TKeywordList)
public:
    // Line Index up to its first TAB; empty when it has none or there is no such line.
    QString GetKeyword(int Index) const;
    // Line Index after its first TAB; empty when it has none or there is no such line.
    QString GetTopics(int Index) const;
};

// The main keywords of a keyword list (items that do not begin with a space) in the order that
// the user's locale sorts them, letter case ignored, so that each keystroke's text is placed
// among them by a binary search instead of being compared with every item.
class TKeywordFinder {
public:
    // Keys for Items; kept until the items differ from these. Sorts only what is out of order.
    void Index(const QStringList& Items);
    bool IndexedFor(const QStringList& Items) const { return Items == FItems; }
    // Walking from the last item to the first, the main item after the last one that sorts
    // before Text; the first main item when none does; -1 for no main items or an empty Text.
    int Find(const QString& Text) const;

private:
    QCollator FCollator;
    QStringList FItems;       // shares the list's own, so an unchanged list is seen at once
    std::vector<int> FMain;   // item index of each main keyword, in list order
    std::vector<int> FOrder;  // positions in FMain, sorted by their keywords
    std::vector<int> FLatest; // of FOrder's first n + 1 positions, the one latest in the list
};
