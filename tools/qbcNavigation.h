// qbc contents, keywords and search: the navigation pane as the reader fills it, printed one
// line per entry, so that an author can check a book without opening a window.
#pragma once

#include "tools/qbcCommon.h"

// The contents tree in tree order: four spaces per level, the caption, a TAB, the topic, a TAB,
// the image number the entry shows while collapsed. Needs a QApplication.
void PrintContents(const QString& Book, const TQbcOutput& Output);
// The keyword list: each item's text as the list shows it, a TAB, the number of its line in
// "|KEYWORDS" (counted from 1). Needs a QApplication.
void PrintKeywords(const QString& Book, const TQbcOutput& Output);
// The search results in the reader's order: the title, a TAB, the entry name.
void PrintSearch(const QString& Book, const QString& Text, const TQbcOutput& Output);
