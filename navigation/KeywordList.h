// The lines of the keyword entry as the navigation pane keeps them, and the main keywords in
// sorted order for the incremental search.
#pragma once

#include "components/Classes.h"

#include <QByteArray>
#include <vector>

class TKeywordList : public TStrings {
    QBV_PERSISTENT(TKeywordList)
public:
    // Line Index up to its first TAB; empty when it has none or there is no such line.
    QString GetKeyword(int Index) const;
    // Line Index after its first TAB; empty when it has none or there is no such line.
    QString GetTopics(int Index) const;
};

// The main keywords of a keyword list (items that do not begin with a space) in the keyword order
// that qbc writes them in, so that each keystroke's text is placed among them by a binary search
// instead of being compared with every item. For a list in another order (a book made elsewhere)
// the finder sorts its own order of the keywords first; the list stays as it is.
class TKeywordFinder {
public:
    // Keys for Items; kept until the items differ from these. Sorts only what is out of order.
    void Index(const QStringList& Items);
    bool IndexedFor(const QStringList& Items) const { return Items == FItems; }
    // Walking from the last item to the first, the main item after the last one that sorts
    // before Text; the first main item when none does; -1 for no main items or an empty Text.
    int Find(const QString& Text) const;

private:
    QStringList FItems;            // shares the list's own, so an unchanged list is seen at once
    std::vector<int> FMain;        // item index of each main keyword, in list order
    std::vector<QByteArray> FKeys; // sort key of each main keyword, in list order
    std::vector<int> FOrder;       // positions in FMain, sorted by their keywords
    std::vector<int> FLatest;      // of FOrder's first n + 1 positions, the one latest in the list
};
