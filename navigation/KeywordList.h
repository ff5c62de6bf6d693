// The lines of the keyword entry as the navigation pane keeps them, and the main keywords'
// collation keys that the incremental search compares.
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

// The main keywords of a keyword list (items that do not begin with a space) with their sort
// keys in the user's locale, letter case ignored: a keystroke's text is collated once and then
// compared with ready keys instead of collating every item again.
class TKeywordFinder {
public:
    TKeywordFinder();
    // Keys for Items; kept until the items differ from these.
    void Index(const QStringList& Items);
    bool IndexedFor(const QStringList& Items) const { return Items == FItems; }
    // Walking from the last item to the first, the main item after the last one that sorts
    // before Text; the first main item when none does; -1 for no main items or an empty Text.
    int Find(const QString& Text) const;

private:
    QCollator FCollator;
    QStringList FItems; // shares the list's own, so an unchanged list is recognised at once
    std::vector<int> FMain;
    std::vector<QCollatorSortKey> FKeys;
};
