// The navigation pane's Index page: the keyword list filled from "|KEYWORDS", the incremental
// search of the keyword edit, and the keyword command.
#include "book/QBFile.h"
#include "book/QBKeywords.h"
#include "navigation/QBPagecontrol.h"

void TQBPagecontrol::LoadKeywords(TQBFile* Book) {
    if (Book && Book->Exists("|KEYWORDS"))
        LoadKeywordEntry(Book->GetEntry("|KEYWORDS").Bytes(), Book->Charset());
    if (FChildrenGone) return;
    // Set without a repaint: the book's setting follows, and SetBook repaints.
    FIndexVisible = FKeywordlist->Count() > 0 || FTree->Items()->Count() == 0;
}

void TQBPagecontrol::LoadKeywordEntry(const QByteArray& Entry, int Charset) {
    // One decoder for every line, and no copy of a line's bytes: both cost more than the line's
    // own decoding.
    const QStringList Texts = ReadKeywordLines(Entry, Charset);
    FKeywordstrings->SetStrings(Texts);
    if (FChildrenGone) return;
    FKeywordlist->Clear();
    if (Texts.isEmpty()) return;
    FKeywordEdit->SetText(QString());
    // The items are parts of the decoded lines: nothing is decoded twice. They reach the list
    // at once, each made with one allocation.
    const QList<TKeywordSpan> Spans = ListKeywordSpans(Texts);
    QStringList Lines;
    QList<intptr_t> Data;
    Lines.reserve(Spans.size());
    Data.reserve(Spans.size());
    const QLatin1StringView Indent(SubKeywordIndent);
    for (const TKeywordSpan& Span : Spans) {
        const QStringView Keyword = QStringView(Texts[Span.Line]).sliced(Span.Begin, Span.Length);
        QString Line;
        Line.reserve((Span.Sub ? Indent.size() : 0) + Keyword.size());
        if (Span.Sub) Line.append(Indent);
        Line.append(Keyword);
        Lines.append(std::move(Line));
        Data.append(intptr_t(Span.Line));
    }
    FKeywordlist->SetItems(Lines, Data);
    // The search indexes the list at the first keystroke: a reader who never types pays nothing.
}

void TQBPagecontrol::FindKeyword() {
    if (FChildrenGone) return;
    const QString Text = FKeywordEdit->Text();
    if (Text.isEmpty()) {
        FKeywordlist->SetItemIndex(-1);
        return;
    }
    const QStringList& Items = FKeywordlist->Items()->Strings();
    if (!FKeywordFinder.IndexedFor(Items)) FKeywordFinder.Index(Items);
    FKeywordlist->SetItemIndex(FKeywordFinder.Find(Text));
}

bool TQBPagecontrol::ShowKeyword(const QString& Keyword) {
    if (!FIndexVisible || FChildrenGone) return false;
    SetTabIndex(1);
    // An unchanged text raises no change, but the list's selection may have moved since.
    if (FKeywordEdit->Text() == Keyword)
        FindKeyword();
    else
        FKeywordEdit->SetText(Keyword);
    if (FOnKeywordClick) FOnKeywordClick(FKeywordlist);
    return true;
}
