// Arbitrary bytes as a book's "|TOC" loaded into the pane's contents tree, which is then drawn,
// searched, stepped through, opened and sorted. Nothing may come out of it.
#include "navigation/QBPagecontrol.h"

#include <QApplication>
#include <QImage>
#include <QTreeWidget>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*Argc, *Argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TQBPagecontrol* Pane = [] {
        auto* P = new TQBPagecontrol(nullptr);
        P->Loaded();
        P->ContentTree()->Widget()->resize(200, 300);
        return P;
    }();
    TQBTreeView* Tree = Pane->ContentTree();
    const QByteArray Entry(reinterpret_cast<const char*>(Data), qsizetype(Size));
    // The first byte picks a character set, so that multi-byte code pages see the texts too.
    Tree->LoadContents(Entry, Size > 0 ? Data[0] : 0);
    Pane->StepTopic(true);
    Pane->StepTopic(false);
    if (TTreeNode* Last = Tree->Items()->Item(Tree->Items()->Count() - 1))
        Pane->SelectTopic(TQBTreeView::TopicOf(Last));
    for (TTreeNode* N = Tree->Items()->GetFirstNode(); N; N = N->GetNext())
        if (N->HasChildren()) N->Expand();
    QImage Canvas(200, 300, QImage::Format_ARGB32);
    Tree->TreeWidget()->render(&Canvas);
    Tree->SortNodes();
    Tree->LoadContents({}, 0);
    return 0;
}
