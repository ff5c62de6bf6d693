// The navigation pane's Index page: the keyword list filled from "|KEYWORDS", the incremental
// search of the keyword edit, and the keyword command.
#include "book/QBFile.h"
#include "book/QBKeywords.h"
#include "components/CodePage.h"
#include "navigation/QBPagecontrol.h"

void TQBPagecontrol::LoadKeywords(TQBFile* Book) {
    if (Book && Book->Exists("|KEYWORDS"))
        LoadKeywordEntry(Book->GetEntry("|KEYWORDS").Bytes(), Book->Charset());
    if (FChildrenGone) return;
    // Set without a repaint: the book's setting follows, and SetBook repaints.
    FIndexVisible = FKeywordlist->Count() > 0 || FTree->Items()->Count() == 0;
}

void TQBPagecontrol::LoadKeywordEntry(const QByteArray& Entry, int Charset) {
    const QList<QByteArray> Lines = ReadKeywordLines(Entry);
    QStringList Texts;
    Texts.reserve(Lines.size());
    for (const QByteArray& Line : Lines)
        Texts.append(DecodeBookText(Line, Charset));
    FKeywordstrings->SetStrings(Texts);
    if (FChildrenGone) return;
    FKeywordlist->Clear();
    if (Lines.isEmpty()) return;
    TStrings* Items = FKeywordlist->Items();
    Items->BeginUpdate();
    FKeywordEdit->SetText(QString());
    for (const TKeywordItem& Item : ListKeywords(Lines))
        FKeywordlist->AddItem(DecodeBookText(Item.Text, Charset), intptr_t(Item.Line));
    Items->EndUpdate();
    FKeywordFinder.Index(Items->Strings());
}

void TQBPagecontrol::FindKeyword() {
    if (FChildrenGone) return;
    const QStringList& Items = FKeywordlist->Items()->Strings();
    if (!FKeywordFinder.IndexedFor(Items)) FKeywordFinder.Index(Items);
    FKeywordlist->SetItemIndex(FKeywordFinder.Find(FKeywordEdit->Text()));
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
