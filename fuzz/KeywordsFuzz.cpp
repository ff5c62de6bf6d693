// Arbitrary bytes as a book's "|KEYWORDS" in a navigation pane, then the search at a few typed
// texts. Any crash or sanitizer report is a find, and so is a search that answers otherwise than
// the walk from the last item.
#include "components/CodePage.h"
#include "navigation/QBPagecontrol.h"
#include "tests/support/KeywordWalk.h"

#include <QApplication>
#include <cstdint>
#include <cstdlib>

namespace {

TQBPagecontrol* Pane = nullptr;

void Search(const QString& Text) {
    Pane->KeywordEdit()->SetText(Text);
    Pane->FindKeyword();
    TListBox* List = Pane->Keywordlist();
    if (List->ItemIndex() != WalkedKeyword(List->Items()->Strings(), Text)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*Argc, *Argv);
    // A reader's locale: the keyword order must not depend on it.
    QLocale::setDefault(QLocale(QLocale::English));
    Pane = new TQBPagecontrol(nullptr);
    Pane->Loaded();
    return 0;
}

// The first byte chooses the code page, the rest is the entry; its last bytes are typed too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    const int Charset = Data[0];
    const QByteArray Entry(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    Pane->LoadKeywordEntry(Entry, Charset);
    TListBox* List = Pane->Keywordlist();
    if (List->Count() > 0) {
        const QString First = List->Items()->Strings().front();
        Search(First);
        Search(First.left(1));
    }
    Search(DecodeBookText(Entry.right(6), Charset));
    Search(QStringLiteral("m"));
    Pane->ShowKeyword(DecodeBookText(Entry.left(4), Charset));
    return 0;
}
