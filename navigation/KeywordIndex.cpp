// The navigation pane's Index page: the keyword list filled from "|KEYWORDS", the incremental
// search of the keyword edit, and the keyword command.
#include "book/QBFile.h"
#include "book/QBKeywords.h"
#include "navigation/QBPagecontrol.h"

#include <future>
#include <optional>
#include <system_error>

namespace {

const QByteArray KeywordsEntry = QByteArrayLiteral("|KEYWORDS");

// Below this, decoding the lines costs less than starting a thread.
constexpr qsizetype ThreadedKeywordBytes = 256 * 1024;

} // namespace

void TQBPagecontrol::LoadKeywords(TQBFile* Book) {
    if (Book && Book->Exists(KeywordsEntry))
        LoadKeywordEntry(Book->GetEntry(KeywordsEntry).Bytes(), Book->Charset());
    if (FChildrenGone) return;
    // Set without a repaint: the book's setting follows, and SetBook repaints.
    FIndexVisible = FKeywordlist->Count() > 0 || FTree->Items()->Count() == 0;
}

void TQBPagecontrol::LoadContentsAndKeywords(TQBFile* Book) {
    std::optional<QByteArray> Entry;
    if (Book && Book->Exists(KeywordsEntry)) Entry = Book->GetEntry(KeywordsEntry).Bytes();
    std::optional<std::future<TKeywordRows>> Rows;
    if (Entry && Entry->size() >= ThreadedKeywordBytes) {
        // The rows are made from a copy of the bytes, with a decoder of their own: the thread
        // shares nothing with the tree. Without a thread they are made after it.
        try {
            Rows = std::async(std::launch::async, [Bytes = *Entry, Charset = Book->Charset()] {
                return ReadKeywordRows(Bytes, Charset);
            });
        } catch (const std::system_error&) {
        }
    }
    if (!FChildrenGone && Book) FTree->LoadContents(Book);
    if (Rows)
        FillKeywords(Rows->get());
    else if (Entry)
        LoadKeywordEntry(*Entry, Book->Charset());
    if (FChildrenGone) return;
    // Set without a repaint: the book's setting follows, and SetBook repaints.
    FIndexVisible = FKeywordlist->Count() > 0 || FTree->Items()->Count() == 0;
}

void TQBPagecontrol::LoadKeywordEntry(const QByteArray& Entry, int Charset) {
    FillKeywords(ReadKeywordRows(Entry, Charset));
}

TQBPagecontrol::TKeywordRows TQBPagecontrol::ReadKeywordRows(const QByteArray& Entry, int Charset) {
    // One decoder for every line, and no copy of a line's bytes: both cost more than the line's
    // own decoding.
    TKeywordRows Rows{ReadKeywordLines(Entry, Charset), {}, {}};
    // The items are parts of the decoded lines: nothing is decoded twice. Each is made with one
    // allocation.
    const QList<TKeywordSpan> Spans = ListKeywordSpans(Rows.Texts);
    Rows.Items.reserve(Spans.size());
    Rows.Lines.reserve(Spans.size());
    const QLatin1StringView Indent(SubKeywordIndent);
    for (const TKeywordSpan& Span : Spans) {
        const QStringView Keyword =
            QStringView(Rows.Texts[Span.Line]).sliced(Span.Begin, Span.Length);
        QString Item;
        Item.reserve((Span.Sub ? Indent.size() : 0) + Keyword.size());
        if (Span.Sub) Item.append(Indent);
        Item.append(Keyword);
        Rows.Items.append(std::move(Item));
        Rows.Lines.append(intptr_t(Span.Line));
    }
    return Rows;
}

void TQBPagecontrol::FillKeywords(const TKeywordRows& Rows) {
    FKeywordstrings->SetStrings(Rows.Texts);
    if (FChildrenGone) return;
    FKeywordlist->Clear();
    if (Rows.Texts.isEmpty()) return;
    FKeywordEdit->SetText(QString());
    // The lines reach the list at once.
    FKeywordlist->SetItems(Rows.Items, Rows.Lines);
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
