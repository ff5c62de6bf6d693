// The keyword list's search as it is meant, walked item by item: what the index's fast search is
// checked against in the tests and the fuzzer; and keywords in the order an index lists them.
#pragma once

#include "book/QBCompare.h"

#include <QString>
#include <QStringList>
#include <vector>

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

// Groups of keywords in the order of the index: a group's keywords are equal, each group sorts
// before the next. Lines of a programming manual's index, accents, case pairs, another script.
inline const std::vector<std::vector<const char*>> OrderedKeywordGroups = {
    {"'' (empty string)"},
    {"(? (in regular expressions)"},
    {"--help"},
    {"-O"},
    {"-x", "-X"},
    {"__future__"},
    {"__init__() (object method)"},
    {"_thread"},
    {"10"},
    {"2to3"},
    {"cote"},
    {"coté", "COTÉ"},
    {"côte"},
    {"côté"},
    {"e", "E"},
    {"é", "É"},
    {"ecole"},
    {"école", "École", "E\u0301cole"},
    {"etage", "ETAGE"},
    {"étage"},
    {"open() (built-in function)"},
    {"open() (in module os)"},
    {"OpenerDirector (class in urllib.request)"},
    {"os"},
    {"os.path"},
    {"os.path.abspath() (in module os.path)"},
    {"os.pathsep (in module os)"},
    {"OSError"},
    {"print() (built-in function)"},
    {"printable (in module string)"},
    {"X (in module re)"},
    {"x (in module tkinter.ttk)"},
    {"XML"},
    {"xml.dom"},
    {"Zoo"},
    {"\u00B5s"},            // micro sign, folded as the Greek letter mu
    {"\u03A3\u03B9\u03C2"}, // Greek, its final sigma folded as any sigma
    {"\u0451\u0436"},       // Cyrillic: yo with the letter e it decomposes to...
    {"\u043E\u043A\u043D\u043E", "\u041E\u043A\u043D\u043E"}, // ...before o
    {"\U0001D400"},                                           // beyond the first 65,536 code points
};
