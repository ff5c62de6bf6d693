// The navigation pane's Index page: the keyword list filled from "|KEYWORDS", the incremental
// search of the keyword edit, and the keyword command.
#include "book/QBFile.h"
#include "book/QBKeywords.h"
#include "book/QBTable.h"
#include "navigation/QBPagecontrol.h"

#include <utility>

void TQBPagecontrol::LoadKeywords(TQBFile* Book) {
    std::optional<QByteArray> Entry;
    if (Book && Book->Exists("|KEYWORDS")) Entry = Book->GetEntry("|KEYWORDS").Bytes();
    TakeKeywords(std::move(Entry), Book ? Book->Charset() : 0);
}

void TQBPagecontrol::TakeKeywords(std::optional<QByteArray> Entry, int Charset) {
    if (Entry) {
        FPendingKeywords = std::move(Entry);
        FPendingCharset = Charset;
    }
    if (FChildrenGone) {
        FillKeywords();
        return;
    }
    // An entry with lines empties the edit now, as its list would: the reader may type before
    // the list is filled.
    if (FPendingKeywords && FindTextLine(*FPendingKeywords, [](QByteArrayView) { return true; }))
        FKeywordEdit->SetText(QString());
    const bool Items = FPendingKeywords ? HasKeywordItems(*FPendingKeywords, FPendingCharset)
                                        : FKeywordlist->Count() > 0;
    // Set without a repaint: the book's setting follows, and SetBook repaints.
    FIndexVisible = Items || FTree->Items()->Count() == 0;
    if (FTabIndex == 1) FillKeywords();
}

void TQBPagecontrol::FillKeywords() const {
    if (!FPendingKeywords) return;
    const QByteArray Entry = *std::exchange(FPendingKeywords, std::nullopt);
    // Filling changes what the list shows, not what the pane is to its callers.
    const_cast<TQBPagecontrol*>(this)->FillKeywordList(Entry, FPendingCharset, false);
}

void TQBPagecontrol::LoadKeywordEntry(const QByteArray& Entry, int Charset) {
    FillKeywordList(Entry, Charset, true);
}

void TQBPagecontrol::FillKeywordList(const QByteArray& Entry, int Charset, bool EmptyEdit) {
    // These keywords replace any the book left for later.
    FPendingKeywords.reset();
    // One decoder for every line, and no copy of a line's bytes: both cost more than the line's
    // own decoding.
    const QStringList Texts = ReadKeywordLines(Entry, Charset);
    FKeywordstrings->SetStrings(Texts);
    if (FChildrenGone) return;
    FKeywordlist->Clear();
    if (Texts.isEmpty()) return;
    if (EmptyEdit) FKeywordEdit->SetText(QString());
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
    FillKeywords();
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
