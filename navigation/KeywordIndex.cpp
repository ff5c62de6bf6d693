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
    std::optional<std::future<QStringList>> Lines;
    if (Entry && Entry->size() >= ThreadedKeywordBytes) {
        // The lines are decoded from a copy of their own, with a decoder of their own: the
        // thread shares nothing with the tree. Without a thread they are decoded after it.
        try {
            Lines = std::async(std::launch::async, [Bytes = *Entry, Charset = Book->Charset()] {
                return ReadKeywordLines(Bytes, Charset);
            });
        } catch (const std::system_error&) {
        }
    }
    if (!FChildrenGone && Book) FTree->LoadContents(Book);
    if (Lines)
        LoadKeywordLines(Lines->get());
    else if (Entry)
        LoadKeywordEntry(*Entry, Book->Charset());
    if (FChildrenGone) return;
    // Set without a repaint: the book's setting follows, and SetBook repaints.
    FIndexVisible = FKeywordlist->Count() > 0 || FTree->Items()->Count() == 0;
}

void TQBPagecontrol::LoadKeywordEntry(const QByteArray& Entry, int Charset) {
    // One decoder for every line, and no copy of a line's bytes: both cost more than the line's
    // own decoding.
    LoadKeywordLines(ReadKeywordLines(Entry, Charset));
}

void TQBPagecontrol::LoadKeywordLines(const QStringList& Texts) {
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
