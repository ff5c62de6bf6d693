// The pane of the reader, made headless over the book, and its contents, keywords and search
// results written out as text.
#include "tools/qbcNavigation.h"

#include "book/QBFile.h"
#include "book/QBTable.h"
#include "components/CodePage.h"
#include "navigation/FTSearch.h"
#include "navigation/QBPagecontrol.h"
#include "navigation/QBTreeView.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "tools/qbcBookCommands.h"

#include <QApplication>

namespace {

// The pane on a window that is never shown, filled as the reader fills it.
class TPaneOverBook {
public:
    explicit TPaneOverBook(const QString& FileName) : FForm(nullptr) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            throw EQbcError(QStringLiteral("the navigation pane needs the widget layer"));
        // The book is opened first and handed over last, once the pane has its parent and Loaded
        // has run, so SetBook finds both sides complete.
        OpenBookAsTheReader(FBook, FileName);
        FPane = new TQBPagecontrol(&FForm);
        FPane->SetParent(&FForm);
        FPane->Loaded();
        FPane->SetBook(&FBook);
    }
    // Takes the book away from the pane while both still exist.
    ~TPaneOverBook() { FPane->SetBook(nullptr); }
    TQBPagecontrol& Pane() { return *FPane; }

private:
    // Declared before FForm on purpose: members are destroyed in reverse order, so the book
    // outlives the window and the pane on it.
    TQBFile FBook;
    TForm FForm;
    TQBPagecontrol* FPane = nullptr;
};

} // namespace

void PrintContents(const QString& Book, const TQbcOutput& Output) {
    TPaneOverBook Over(Book);
    TTreeNodes* Nodes = Over.Pane().ContentTree()->Items();
    // GetNext goes on into children and back out, so one loop visits all levels; the depth comes
    // from Level().
    for (TTreeNode* Node = Nodes->GetFirstNode(); Node; Node = Node->GetNext()) {
        auto* Entry = dynamic_cast<TQBTreeNode*>(Node);
        // A node that is not a TQBTreeNode carries no image number and prints 0.
        const int Image =
            Entry ? ContentsImage(Entry->ImageNumber(), Node->HasChildren(), false) : 0;
        const QString Topic = TQBTreeView::TopicOf(Node);
        // The indentation is four spaces a level, so level 2 starts with eight; the JSON form
        // gives the number instead.
        Output.Result(QString(qsizetype(Node->Level()) * 4, u' ') + Node->Text() + u'\t' + Topic +
                          u'\t' + QString::number(Image),
                      {{"level", Node->Level()},
                       {"caption", Node->Text()},
                       {"topic", Topic},
                       {"image", Image}});
    }
    Output.Out->flush();
}

void PrintKeywords(const QString& Book, const TQbcOutput& Output) {
    TPaneOverBook Over(Book);
    const TListBox* List = Over.Pane().Keywordlist();
    // Without a list the loop ends at once and nothing is printed.
    for (int I = 0; List && I < List->Count(); ++I) {
        const QString Keyword = List->Items()->Strings()[I];
        // The item data counts lines from 0, so 0 is printed as 1.
        const int Line = int(List->ItemData(I)) + 1;
        Output.Result(Keyword + u'\t' + QString::number(Line),
                      {{"keyword", Keyword}, {"line", Line}});
    }
    Output.Out->flush();
}

void PrintSearch(const QString& BookName, const QString& Text, const TQbcOutput& Output) {
    TQBFile Book;
    OpenBookAsTheReader(Book, BookName);
    // The search works on the book alone, without the pane, so it needs no QApplication.
    for (const TSearchHit& Hit : SearchTopics(Book, Text, BookCharsetOf(Book), 0)) {
        // The hit holds the entry name as book bytes, which need decoding before they are printed.
        const QString Name = DecodeBookText(Hit.Name, Book.Charset());
        Output.Result(Hit.Title + u'\t' + Name, {{"title", Hit.Title}, {"name", Name}});
    }
    Output.Out->flush();
}
