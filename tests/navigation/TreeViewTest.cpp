// The contents tree: filling from "|TOC", the image rule, finding and stepping through topics,
// the multiple selection and the drag zones, on a pane read from a template.
#include "book/QBContents.h"
#include "book/QBFile.h"
#include "navigation/QBPagecontrol.h"
#include "platform/controls/Forms.h"
#include "tests/support/TemplateRead.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One contents record as the tests write it: its depth, the topic it leads to and its image
// number. The caption is left to Toc, which derives it from the position.
struct TEntry {
    int32_t Level;
    QByteArray Topic;
    int32_t Image = 0;
};

// Captions are "e0", "e1", ... in stored order.
QByteArray Toc(const std::vector<TEntry>& Entries) {
    // Returns the bytes of a whole "|TOC" entry, ready for LoadContents or for cutting and
    // damaging in a test.
    QList<TContentsRecord> Records;
    for (size_t I = 0; I < Entries.size(); ++I)
        Records.append({Entries[I].Level, Entries[I].Image, "e" + QByteArray::number(qsizetype(I)),
                        Entries[I].Topic});
    return WriteContents(Records);
}

// Builds entries from depths alone. The size is read before the push, so the topics count from
// t0.htm and entry eN has topic tN.htm.
std::vector<TEntry> Levels(std::initializer_list<int32_t> L) {
    std::vector<TEntry> E;
    for (int32_t Level : L)
        E.push_back({Level, "t" + QByteArray::number(qsizetype(E.size())) + ".htm"});
    return E;
}

// The tree as captions with children in brackets: "e0(e1,e2),e3".
QString Shape(TTreeNodes* Nodes) {
    // A std::function, so that the lambda can call itself. It reaches children through the nodes,
    // which makes entries that were not made yet; a test that counts made entries must count
    // before calling this.
    std::function<QString(TTreeNode*)> Of = [&](TTreeNode* N) {
        QString S = N->Text();
        if (N->HasChildren()) {
            QStringList C;
            for (int I = 0; I < N->Count(); ++I)
                C << Of(N->Item(I));
            S += "(" + C.join(",") + ")";
        }
        return S;
    };
    QStringList Roots;
    for (int I = 0; I < Nodes->RootCount(); ++I)
        Roots << Of(Nodes->Root(I));
    return Roots.join(",");
}

// The same for the items the widget holds.
QString WidgetShape(QTreeWidget* W) {
    // Reads the items that exist and asks no node for one, so it shows fewer entries than Shape
    // while branches are still closed.
    std::function<QString(QTreeWidgetItem*)> Of = [&](QTreeWidgetItem* I) {
        QString S = I->text(0);
        if (I->childCount() > 0) {
            QStringList C;
            for (int K = 0; K < I->childCount(); ++K)
                C << Of(I->child(K));
            S += "(" + C.join(",") + ")";
        }
        return S;
    };
    QStringList Roots;
    for (int K = 0; K < W->topLevelItemCount(); ++K)
        Roots << Of(W->topLevelItem(K));
    return Roots.join(",");
}

// A form with one pane, read from a template and shown. Tests fill Tree directly or through a
// book, act on it, and compare the nodes with what the widget holds; Raised collects the topics
// that the pane announces, in order.
class TreeView : public ::testing::Test {
protected:
    void SetUp() override {
        ReadTextTemplate(R"(object Main: TForm
  Width = 400
  Height = 400
  object Pane: TQBPagecontrol
    Left = 0
    Top = 0
    Width = 220
    Height = 300
  end
end
)",
                         Form);
        Pane = dynamic_cast<TQBPagecontrol*>(Form.FindComponent(u"Pane"));
        // The cast gives null if the template has no such component or it is of another class. A
        // fatal failure in SetUp keeps the test body from running with a null pane.
        ASSERT_NE(Pane, nullptr);
        Tree = Pane->ContentTree();
        // Records each announcement, an empty topic included, so tests can tell "raised with no
        // topic" from "not raised".
        Pane->FOnContentChange = [this](TObject* Sender, const QString& Data) {
            EXPECT_EQ(Sender, Pane);
            Raised << Data;
        };
        // Row rectangles, painting and scrolling need a form that has been shown.
        Form.Widget()->show();
    }

    // The first entry in tree order with this caption, or null. The walk goes through GetNext and
    // so also reaches entries inside closed groups, making them on its way.
    TTreeNode* NodeOf(const QString& Caption) {
        for (TTreeNode* N = Tree->Items()->GetFirstNode(); N; N = N->GetNext())
            if (N->Text() == Caption) return N;
        return nullptr;
    }
    QString SelectedCaption() const {
        return Tree->Selected() ? Tree->Selected()->Text() : QString();
    }

    TForm Form{nullptr};
    TQBPagecontrol* Pane = nullptr;
    TQBTreeView* Tree = nullptr;
    QStringList Raised;
};

// A record goes under the last entry one level above it. One that skips a level, or lies above the
// top, becomes a top entry, and the records after it are placed as if its level were 0.
TEST_F(TreeView, LoadContentsPlacesRecordsByTheirLevels) {
    const QByteArray ThreeRecords = Toc(Levels({0, 1, 1}));
    // In {0, 2, 1} the record of level 2 has no parent of level 1, so it goes to the top and
    // counts as 0; the following 1 is then its child, giving e0,e1(e2). Damaged data keeps the
    // records read before the damage.
    struct TCase {
        const char* Name;
        QByteArray Entry;
        QString Shape;
    } Cases[] = {
        {"children, a grandchild, back to the top", Toc(Levels({0, 1, 1, 2, 0})),
         "e0(e1,e2(e3)),e4"},
        {"two levels deeper goes to the top and counts as 0", Toc(Levels({0, 2, 1})), "e0,e1(e2)"},
        {"a first record below the top", Toc(Levels({3, 1})), "e0(e1)"},
        {"shallower than the top", Toc(Levels({0, 1, -4})), "e0(e1),e2"},
        {"count 0", Toc({}), ""},
        {"no count", QByteArray("\1\0", 2), ""},
        {"truncated last record keeps the others", ThreeRecords.left(ThreeRecords.size() - 3),
         "e0(e1)"},
        {"count beyond the records",
         [] {
             // Overwrites the four count bytes at the start; read low byte first they give
             // 2147483647. The reading must end with the two records that are there, without
             // trusting the count for its length.
             QByteArray B = Toc(Levels({0, 1}));
             B[0] = char(0xFF);
             B[1] = char(0xFF);
             B[2] = char(0xFF);
             B[3] = char(0x7F);
             return B;
         }(),
         "e0(e1)"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Fills the tree with other entries first, so anything the second load failed to remove
        // would show in the shapes.
        Tree->LoadContents(Toc(Levels({0, 0, 0})), 0);
        Tree->LoadContents(C.Entry, 0);
        EXPECT_EQ(Shape(Tree->Items()), C.Shape);
        // Asks each node for its item, since the widget otherwise holds only the top entries and
        // its shape could not match the full tree.
        for (TTreeNode* N = Tree->Items()->GetFirstNode(); N; N = N->GetNext())
            N->Item();
        EXPECT_EQ(WidgetShape(Tree->TreeWidget()), C.Shape);
        // An update begun by the load must also be ended for damaged or empty data, or the view
        // would stay frozen.
        EXPECT_FALSE(Tree->Items()->Updating());
    }
}

// The view announces every insertion to its layout and selection; one per node made the fill of
// a large contents several times slower than the nodes themselves. The children of an entry get
// their items as it opens, or as one of them is chosen.
TEST_F(TreeView, LoadContentsHandsTheWidgetTheWholeTreeAtOnce) {
    // A first tree with a selected entry, so that the load under test has something to replace and
    // a selection to drop.
    Tree->LoadContents(Toc(Levels({0, 0})), 0);
    Tree->SetSelected(Tree->Items()->Root(1));
    int Insertions = 0;
    // Connected after the first load, so only the insertions of the second one are counted.
    QObject::connect(Tree->TreeWidget()->model(), &QAbstractItemModel::rowsInserted,
                     [&Insertions] { ++Insertions; });
    Raised.clear();
    Tree->LoadContents(Toc(Levels({0, 1, 1, 2, 0, 1, 2, 0})), 0);
    EXPECT_EQ(Insertions, 1);
    QTreeWidget* W = Tree->TreeWidget();
    EXPECT_EQ(WidgetShape(W), QStringLiteral("e0,e4,e7"));
    // True if exactly one item has this caption and the model says it has children, whether or not
    // their items exist yet. That answer is what lets the view offer to open an entry before its
    // children are made.
    const auto Openable = [W](const char* Caption) {
        const auto Found = W->findItems(Caption, Qt::MatchExactly | Qt::MatchRecursive);
        return Found.size() == 1 && W->model()->hasChildren(W->indexFromItem(Found[0]));
    };
    EXPECT_TRUE(Openable("e0") && Openable("e4") && !Openable("e7"));
    // The old selection goes with the old tree and nothing takes its place.
    EXPECT_EQ(Tree->Selected(), nullptr);
    // Opened by the user, an entry shows its children, each openable as it has children.
    W->expand(W->indexFromItem(W->topLevelItem(0)));
    EXPECT_EQ(WidgetShape(W), QStringLiteral("e0(e1,e2),e4,e7"));
    EXPECT_TRUE(NodeOf("e0")->Expanded());
    EXPECT_TRUE(Openable("e2") && !Openable("e1"));
    // The entries work as ever once in the widget: chosen, opened, found and their images.
    Tree->SetSelected(NodeOf("e6"));
    // Choosing e6 makes items just along its path, e4, e5 and e6, and opens the groups above it.
    // The child e3 of e2 still has none, as e2 is closed.
    EXPECT_EQ(WidgetShape(W), QStringLiteral("e0(e1,e2),e4(e5(e6)),e7"));
    EXPECT_TRUE(Tree->TreeWidget()->currentItem() == NodeOf("e6")->Item());
    EXPECT_TRUE(NodeOf("e4")->Expanded() && NodeOf("e5")->Expanded());
    // One announcement, for the chosen entry; neither the load nor the opening of groups raised
    // any.
    EXPECT_EQ(Raised, QStringList{"t6.htm"});
    ASSERT_TRUE(Tree->SelectTopic("t2.htm"));
    EXPECT_EQ(SelectedCaption(), QStringLiteral("e2"));
    // Image number 0 on an open group shows picture 2.
    EXPECT_EQ(NodeOf("e4")->ImageIndex(), 2);
}

// Nesting is limited to MaxContentsLevel. The first record beyond it ends the reading and the
// entries before it are kept.
TEST_F(TreeView, AChainDeeperThanTheTreeTakesEndsTheReading) {
    std::vector<TEntry> Chain;
    // Each record is one level deeper than the one before, for 200 levels past the limit.
    for (int32_t L = 0; L < MaxContentsLevel + 200; ++L)
        Chain.push_back({L, "t.htm"});
    Tree->LoadContents(Toc(Chain), 0);
    // Levels run from 0 to MaxContentsLevel, which is one more entry than the limit.
    EXPECT_EQ(Tree->Items()->Count(), MaxContentsLevel + 1);
    TTreeNode* Deepest = Tree->Items()->GetFirstNode();
    while (Deepest->HasChildren())
        Deepest = Deepest->GetFirstChild();
    EXPECT_EQ(Deepest->Level(), MaxContentsLevel);
    // Loading again drops the deep chain, so this also checks that a tree of the greatest depth
    // can be taken down.
    Tree->LoadContents(Toc(Levels({0})), 0);
    EXPECT_EQ(Tree->Items()->Count(), 1);
}

// A contents tree that counts the entries it makes.
class TCountingTree : public TQBTreeView {
public:
    using TQBTreeView::TQBTreeView;
    // Counts calls of CreateNode since the test last set it to 0.
    int Made = 0;

protected:
    // The tree makes its nodes through this virtual method, so counting here catches each one,
    // whether the load, a search or an opening branch asked for it. The base still makes the node,
    // so the entries are the usual ones.
    std::unique_ptr<TTreeNode> CreateNode() override {
        ++Made;
        return TQBTreeView::CreateNode();
    }
};

// e0(e1,e2(e3)),e4(e5(e6,e7)),e8: the groups e4 and e5 have no topic.
std::vector<TEntry> Chapters() {
    // Nine entries, three of them on the top level. Captions come from Toc, so the fifth record is
    // e4.
    return {{0, "t0.htm"}, {1, "t1.htm"}, {1, "t2.htm"}, {2, "t3.htm"}, {0, ""},
            {1, ""},       {2, "t6.htm"}, {2, "t7.htm"}, {0, "t8.htm"}};
}
// What Shape gives for Chapters once its entries are made; the two have to be changed together.
const QString ChaptersShape = QStringLiteral("e0(e1,e2(e3)),e4(e5(e6,e7)),e8");

// A large contents is read at once but its entries below the top are made as something needs
// them: a branch opens, a page's topic is looked for, a step or a walk reaches them. Each way
// leaves the tree as a full fill would have: the same entries, order, selection and open groups.
TEST(LaterEntries, AreMadeAsTheyAreNeededAndMakeTheSameTree) {
    // The numbers under Made: the load makes the top level, e0, e4 and e8, so 3. Opening e4 adds
    // e5, so 4; expanding e4 with everything below adds e5, e6 and e7, so 6. A search or walk that
    // has to go below the top makes the lot, 9.
    struct TCase {
        const char* Name;
        std::function<void(TCountingTree&)> Act;
        int Made;             // entries made by then
        const char* Selected; // caption, "" for none
        const char* Open;     // the groups open, in tree order
    } Cases[] = {
        {"nothing asked: the top level only", [](TCountingTree&) {}, 3, "", ""},
        {"a topic found on the top level", [](TCountingTree& T) { T.SelectTopic("t0.htm"); }, 3,
         "e0", ""},
        {"a branch opened by the view",
         [](TCountingTree& T) {
             // Opens the branch through the widget, as a user's click would, and not through the
             // node.
             QTreeWidget* W = T.TreeWidget();
             W->expand(W->indexFromItem(W->topLevelItem(1)));
         },
         4, "", "e4"},
        {"a deep topic synced from a page opens its branch",
         [](TCountingTree& T) { EXPECT_TRUE(T.SelectTopic("t7.htm")); }, 9, "e7", "e4,e5"},
        {"a topic in no entry", [](TCountingTree& T) { EXPECT_FALSE(T.SelectTopic("none.htm")); },
         9, "", ""},
        {"a step forward over groups not made yet",
         [](TCountingTree& T) {
             // From e3 the next entries are e4 and e5, groups without a topic, so the step goes on
             // to e6 and opens both groups to show it.
             T.SelectTopic("t3.htm");
             T.StepTopic(true);
         },
         9, "e6", "e0,e2,e4,e5"},
        {"a step back into the last entry of a branch not made yet",
         [](TCountingTree& T) {
             // The entry before e8 in tree order is not e4 but e7, the last one deep inside e4's
             // branch.
             T.SelectTopic("t8.htm");
             T.StepTopic(false);
         },
         9, "e7", "e4,e5"},
        {"an entry by its place in tree order",
         [](TCountingTree& T) { T.SetSelected(T.Items()->Item(6)); }, 9, "e6", "e4,e5"},
        {"keys: Right opens the current group and Down enters it",
         [](TCountingTree& T) {
             // Right opens e4, which makes e5, and Down then moves to it. Its children e6 and e7
             // are not needed and stay unmade.
             T.SetSelected(T.Items()->Root(1));
             QTest::keyClick(T.TreeWidget(), Qt::Key_Right);
             QTest::keyClick(T.TreeWidget(), Qt::Key_Down);
         },
         4, "e5", "e4"},
        {"expand all", [](TCountingTree& T) { T.Items()->Root(1)->Expand(true); }, 6, "",
         "e4,e5,e6,e7"},
        {"the top level sorted", [](TCountingTree& T) { T.SetSortType(stText); }, 9, "", ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TCountingTree Tree(nullptr);
        // An earlier tree with a child not made yet, so the load under test must also discard
        // records waiting from the one before.
        Tree.LoadContents(Toc(Levels({0, 1})), 0);
        // Reset here, so the count covers the second load and the action, not the first load.
        Tree.Made = 0;
        Tree.LoadContents(Toc(Chapters()), 0);
        // What is not made yet counts all the same.
        EXPECT_EQ(Tree.Items()->Count(), 9);
        // Neither this nor the checks beside it may make an entry: the first case does nothing
        // more and still expects 3.
        EXPECT_EQ(Tree.Items()->Root(1)->Count(), 1);
        EXPECT_TRUE(Tree.Items()->Root(1)->HasChildren());
        EXPECT_FALSE(Tree.Items()->Root(2)->HasChildren());
        C.Act(Tree);
        // Checked before the walks below, because GetNext and Shape make whatever is still
        // missing.
        EXPECT_EQ(Tree.Made, C.Made);
        EXPECT_EQ(Tree.Selected() ? Tree.Selected()->Text() : QString(), C.Selected);
        QStringList Open;
        // Expanding a whole branch also marks its leaves as expanded, which is why that case lists
        // e6 and e7.
        for (TTreeNode* N = Tree.Items()->GetFirstNode(); N; N = N->GetNext())
            if (N->Expanded()) Open << N->Text();
        EXPECT_EQ(Open.join(","), C.Open);
        if (TTreeNode* S = Tree.Selected()) {
            EXPECT_EQ(Tree.TreeWidget()->currentItem(), S->Item());
        }
        EXPECT_EQ(Shape(Tree.Items()), ChaptersShape);
        // Still 9 after two full walks: each entry was made once and then reused.
        EXPECT_EQ(Tree.Made, 9);
        EXPECT_EQ(Tree.Items()->Count(), 9);
    }
}

// Entries made later take their caption, topic and image from their own record, in the book's
// code page, also after a damaged record ended the reading and after the tree was filled again.
TEST(LaterEntries, TakeTheirRecordsAndStopWhereTheDamageBegan) {
    // Five records with different images, and one with bytes beyond ASCII, so a later entry that
    // took its data from a neighbouring record would be noticed.
    const QByteArray Whole = WriteContents({{0, 0, "A", "a.htm"},
                                            {1, 0, "B", "b.htm"},
                                            {2, 15, "Caf\xE9", "caf\xE9.htm"},
                                            {1, 3, "D", ""},
                                            {2, 0, "E", "e.htm"}});
    TQBTreeView Tree(nullptr);
    // The first fill also leaves a child that was not made. If its record survived, "old child"
    // could turn up under A.
    Tree.LoadContents(WriteContents({{0, 0, "old", "old.htm"}, {1, 0, "old child", "x.htm"}}), 0);
    // Two bytes short, so the last record is incomplete and E is left out, while the four before
    // it stay.
    Tree.LoadContents(Whole.left(Whole.size() - 2), 0);
    EXPECT_EQ(Tree.Items()->Count(), 4);
    EXPECT_EQ(Shape(Tree.Items()), QString::fromUtf8("A(B(Café),D)"));
    struct TCase {
        const char* Caption;
        const char* Topic;
        int32_t Image;
        bool HasChildren;
    } Cases[] = {
        {"A", "a.htm", 0, true},
        {"B", "b.htm", 0, true},
        {"Café", "café.htm", 15, false},
        {"D", "", 3, false}, // its child was in the damaged record
    };
    // Walks the tree alongside the table, whose rows must therefore be in tree order: A, B, Café,
    // D.
    TTreeNode* N = Tree.Items()->GetFirstNode();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Caption);
        // Stops the test if the tree ends early, since the lines below use the node.
        ASSERT_NE(N, nullptr);
        auto* Entry = dynamic_cast<TQBTreeNode*>(N);
        ASSERT_NE(Entry, nullptr);
        EXPECT_EQ(N->Text(), QString::fromUtf8(C.Caption));
        EXPECT_EQ(Entry->Topic(), QString::fromUtf8(C.Topic));
        EXPECT_EQ(Entry->ImageNumber(), C.Image);
        EXPECT_EQ(N->HasChildren(), C.HasChildren);
        N = N->GetNext();
    }
    // After the last row the walk must be over; an extra entry would be left here.
    EXPECT_EQ(N, nullptr);
}

// Handlers told of each entry that comes or goes are told of every one, made or not.
TEST(LaterEntries, AdditionAndDeletionHandlersAreToldOfEveryEntry) {
    TCountingTree Tree(nullptr);
    QStringList Added, Deleted;
    // Set before the load, so the handler is told of all nine entries, in stored order and not
    // just of the top level.
    Tree.FOnAddition = [&Added](TObject*, TTreeNode* N) { Added << N->Text(); };
    Tree.LoadContents(Toc(Chapters()), 0);
    EXPECT_EQ(Added.join(","), "e0,e1,e2,e3,e4,e5,e6,e7,e8");
    // Taken away again so that the next load leaves the lower entries unmade; the deletion handler
    // set after it must be told of them all the same.
    Tree.FOnAddition = nullptr;
    Tree.LoadContents(Toc(Chapters()), 0);
    Tree.FOnDeletion = [&Deleted](TObject*, TTreeNode* N) { Deleted << N->Text(); };
    Tree.Items()->Delete(Tree.Items()->Root(1));
    // A deleted branch is reported from its top downwards, including e5, e6 and e7, which nothing
    // had asked for before.
    EXPECT_EQ(Deleted.join(","), "e4,e5,e6,e7");
    EXPECT_EQ(Tree.Items()->Count(), 5);
    Deleted.clear();
    Tree.Items()->Clear();
    // Sorted because this check is about which entries are reported and not about their order.
    Deleted.sort();
    EXPECT_EQ(Deleted.join(","), "e0,e1,e2,e3,e8");
    EXPECT_EQ(Tree.Items()->Count(), 0);

    // Without a handler the entries not made go uncounted, and a child added to their branch
    // comes after them.
    Tree.FOnDeletion = nullptr;
    Tree.LoadContents(Toc(Chapters()), 0);
    Tree.Items()->Delete(Tree.Items()->Root(0));
    // Deleting e0 takes its three unmade descendants out of the count as well: 9 less 4 is 5.
    EXPECT_EQ(Tree.Items()->Count(), 5);
    // The first root is now e4, and its child e5 is not made yet. The new child must not take its
    // place: x has to come after e5.
    Tree.Items()->AddChild(Tree.Items()->Root(0), "x");
    EXPECT_EQ(Shape(Tree.Items()), "e4(e5(e6,e7),x),e8");
    EXPECT_EQ(Tree.Items()->Count(), 6);
}

TEST_F(TreeView, SetBookFillsTheTreeFromTheBookInItsCodePage) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("book.qbf");
    {
        // The writer lives in its own block, so it is closed and gone before the file is opened
        // for reading.
        TQBFile W;
        ASSERT_TRUE(W.Open(Path, -1));
        W.AddEntry("|TOC", {}, WriteContents({{0, 0, "Caf\xE9", "caf\xE9.htm"}, {1, 15, "B", {}}}));
        W.AddEntry("p.htm", "P", "<p>x</p>");
        W.Close();
    }
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Path, 0));
    Pane->SetBook(&Book);
    // The stored byte 0xE9 comes out as é: this book has no |CONFIG, so it is read as
    // windows-1252.
    EXPECT_EQ(Shape(Tree->Items()), QString::fromUtf8("Café(B)"));
    EXPECT_EQ(TQBTreeView::TopicOf(Tree->Items()->GetFirstNode()), QString::fromUtf8("café.htm"));
    // Filling the tree selects nothing, so no page is announced by setting a book.
    EXPECT_TRUE(Raised.isEmpty());

    // A book without contents leaves the tree empty.
    QTemporaryDir Other;
    {
        TQBFile W;
        ASSERT_TRUE(W.Open(Other.filePath("b.qbf"), -1));
        W.AddEntry("p.htm", "P", "<p>x</p>");
        W.Close();
    }
    TQBFile Bare;
    ASSERT_TRUE(Bare.Open(Other.filePath("b.qbf"), 0));
    // The same pane takes a second book, so the entries of the first must go although this one has
    // no "|TOC" to replace them.
    Pane->SetBook(&Bare);
    EXPECT_EQ(Tree->Items()->Count(), 0);
}

TEST_F(TreeView, ClosingTheBookEmptiesThePane) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("book.qbf");
    {
        TQBFile W;
        ASSERT_TRUE(W.Open(Path, -1));
        // One contents entry, one keyword and one page that the search can find, so that each of
        // the three lists has something to lose. The name p has no dot and therefore counts as a
        // topic.
        W.AddEntry("|TOC", {}, WriteContents({{0, 0, "P", "p"}}));
        W.AddEntry("|KEYWORDS", {}, "alpha\tp\t\r\n");
        W.AddEntry("p", "P", "<html><body >findme</body></html>");
        W.Close();
    }
    TQBFile Book;
    ASSERT_TRUE(Book.Open(Path, 0));
    Pane->SetBook(&Book);
    Pane->SearchEdit()->SetText("findme");
    Pane->ListTopics();
    // The lists must be filled first, or finding them empty after SetBook(nullptr) would prove
    // nothing.
    ASSERT_EQ(Tree->Items()->Count(), 1);
    ASSERT_EQ(Pane->Keywordlist()->Count(), 1);
    ASSERT_EQ(Pane->ResultList()->Count(), 1);
    Pane->SetBook(nullptr);
    EXPECT_EQ(Pane->Book(), nullptr);
    EXPECT_EQ(Tree->Items()->Count(), 0);
    EXPECT_EQ(Pane->Keywordlist()->Count(), 0);
    // The strings behind the keyword list are kept apart from the shown list, so both are checked.
    EXPECT_EQ(Pane->Keywordstrings()->Count(), 0);
    EXPECT_EQ(Pane->ResultList()->Count(), 0);
}

// Low numbers are pairs of an odd picture for closed and the next even one for open, and either
// number of a pair stands for both: 8 without children shows 7, and 7 expanded shows 8. From 9 on,
// and below 0, the number is shown as it is.
TEST(ContentsImage, PairsShowClosedAndOpenPictures) {
    // Number 0 leaves the choice to the entry: 11 without children, 1 for a closed group, 2 for an
    // open one.
    struct TCase {
        int32_t Number;
        bool Children, Expanded;
        int Shown;
    } Cases[] = {
        {0, false, false, 11},  {0, true, false, 1},    {0, true, true, 2},    {1, true, false, 1},
        {2, true, false, 1},    {2, true, true, 2},     {7, false, false, 7},  {8, false, false, 7},
        {7, true, true, 8},     {9, true, true, 9},     {15, true, false, 15}, {15, true, true, 15},
        {42, false, false, 42}, {-3, false, false, -3},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message()
                     << C.Number << " children " << C.Children << " expanded " << C.Expanded);
        EXPECT_EQ(ContentsImage(C.Number, C.Children, C.Expanded), C.Shown);
    }
}

// The image a node shows, asked as the view asks when it draws the node.
int DrawnImage(TTreeNode* Node) {
    (void)Node->Item()->icon(0);
    // The selected image must match the plain one, or an entry would change its picture when
    // chosen.
    EXPECT_EQ(Node->SelectedIndex(), Node->ImageIndex());
    return Node->ImageIndex();
}

TEST_F(TreeView, ExpandingAndCollapsingSwitchTheImageOfAPair) {
    // A group with the pair number 5, a child with 0, which shows 11 as it has no children, and an
    // entry with 15, which belongs to no pair.
    Tree->LoadContents(Toc({{0, "a.htm", 5}, {1, "b.htm"}, {0, "c.htm", 15}}), 0);
    TTreeNode* Folder = NodeOf("e0");
    ASSERT_NE(Folder, nullptr);
    EXPECT_EQ(DrawnImage(Folder), 5);
    EXPECT_EQ(DrawnImage(NodeOf("e1")), 11);
    EXPECT_EQ(DrawnImage(NodeOf("e2")), 15);
    // Expanding asks at once, before any drawing.
    Folder->Expand();
    EXPECT_EQ(Folder->ImageIndex(), 6);
    EXPECT_EQ(Folder->SelectedIndex(), 6);
    // Compares pixels, to see that the number also reaches the icon. Both images are brought to
    // one format first, because images of different formats can differ while looking the same.
    const QImage Shown =
        Folder->Item()->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(Shown, Pane->TreeImages()->GetImage(6).convertToFormat(QImage::Format_ARGB32));
    Folder->Collapse();
    EXPECT_EQ(Folder->ImageIndex(), 5);
}

// Counts the paint events of a widget.
class TPaints : public QObject {
public:
    // Installed as an event filter on the widget, which sees its events before it does. Qt drops
    // the filter when this object is destroyed.
    explicit TPaints(QWidget* W) { W->installEventFilter(this); }
    int Count = 0;

protected:
    // Returns false so that the event still reaches the widget; true would swallow it and nothing
    // would be painted.
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Paint) ++Count;
        return false;
    }
};

// Every entry of a large contents expanded, then collapsed, by the recursive expand and
// collapse of each root: each entry shows the picture of its state, the view repaints, and no
// change is announced for one row alone, which makes the view walk the rows above it to find
// that row (a cost per visible row for every entry).
TEST_F(TreeView, ExpandingAndCollapsingAllShowEachStateAndRepaintWithoutFindingRows) {
    // 300 chapters of five entries make 1500. Each is c(s(p),f(q)), with image numbers from pairs,
    // 0 and 15, so the different branches of the image rule are drawn.
    std::vector<TEntry> Entries;
    for (int Chapter = 0; Chapter < 300; ++Chapter)
        for (const TEntry& E : std::initializer_list<TEntry>{{0, "c.htm", 1},
                                                             {1, "s.htm", 0},
                                                             {2, "p.htm", 0},
                                                             {1, "f.htm", 6},
                                                             {2, "q.htm", 15}})
            Entries.push_back(E);
    Tree->LoadContents(Toc(Entries), 0);
    QTreeWidget* W = Tree->TreeWidget();
    // A hidden widget gets no paint events, so the paint count below would fail for the wrong
    // reason.
    ASSERT_TRUE(W->isVisible());
    int RowNotices = 0;
    // Counts a change whose first and last index are the same row of the same parent, that is, one
    // announced for a single entry. Changes over a range do not count.
    QObject::connect(W->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& From, const QModelIndex& To) {
                         RowNotices += From.row() == To.row() && From.parent() == To.parent();
                     });
    TPaints Paints(W->viewport());
    TTreeNodes* Nodes = Tree->Items();
    // Expanding comes first, so that the collapse starts from a fully open tree.
    for (const bool Expand : {true, false}) {
        SCOPED_TRACE(Expand ? "expand all" : "collapse all");
        RowNotices = 0;
        Paints.Count = 0;
        for (int I = 0; I < Nodes->RootCount(); ++I)
            Expand ? Nodes->Root(I)->Expand(true) : Nodes->Root(I)->Collapse(true);
        // Repaints are queued, so they arrive only once the events are processed.
        QApplication::processEvents();
        // Checked before the walk below, which asks each node for its icon and must not add to the
        // count.
        EXPECT_EQ(RowNotices, 0);
        EXPECT_GE(Paints.Count, 1);
        // Wrong pictures are counted and reported once, not as up to 1500 separate failures.
        int Wrong = 0;
        for (TTreeNode* N = Nodes->GetFirstNode(); N; N = N->GetNext()) {
            auto* Q = static_cast<TQBTreeNode*>(N);
            if (N->HasChildren()) {
                EXPECT_EQ(N->Expanded(), Expand);
            }
            // The expected picture comes from ContentsImage with the state just set; an entry
            // without children gets the same picture either way.
            Wrong += DrawnImage(N) != ContentsImage(Q->ImageNumber(), N->HasChildren(), Expand);
        }
        EXPECT_EQ(Wrong, 0);
    }
}

// A contents that mixes pages with entries a step must pass over. By caption: e0, e4, e5 and e8
// can be stopped at, e1 is a group, and e2, e3, e6 and e7 lead outside, with prefixes in different
// letter case.
class Stepping : public TreeView {
protected:
    void SetUp() override {
        TreeView::SetUp();
        Tree->LoadContents(Toc({{0, "intro.htm"},
                                {0, ""},
                                {1, "HTTP://example.org"},
                                {1, "mailto:a@example.org"},
                                {1, "page.htm"},
                                {0, "www.example.org"},
                                {0, "Ftp://example.org"},
                                {0, "https://example.org"},
                                {0, "last.htm"}}),
                           0);
        // Starts on the Search page, so that a step is seen to bring the contents page, 0, to the
        // front.
        Pane->SetTabIndex(2);
    }
};

TEST_F(Stepping, ForwardPassesOverGroupsAndOutsideAddresses) {
    // Nothing selected: from the first entry on, never the first itself; the group is closed.
    Pane->StepTopic(true);
    EXPECT_EQ(Pane->TabIndex(), 0);
    // From e0 the step passes the group e1 and the outside links e2 and e3, and opens e1 to show
    // e4.
    EXPECT_EQ(SelectedCaption(), "e4");
    Pane->StepTopic(true);
    EXPECT_EQ(SelectedCaption(), "e5"); // "www." is no outside address to this test
    Pane->StepTopic(true);
    EXPECT_EQ(SelectedCaption(), "e8");
    // Past the last entry there is nothing to step to: the selection stays, and the list below
    // shows no second announcement of last.htm.
    Pane->StepTopic(true);
    EXPECT_EQ(SelectedCaption(), "e8");
    EXPECT_EQ(Raised, (QStringList{"page.htm", "www.example.org", "last.htm"}));
}

TEST_F(Stepping, BackwardStopsAtTheFirstEntry) {
    // SelectTopic raises nothing, so Raised begins with the first backward step.
    ASSERT_TRUE(Pane->SelectTopic("last.htm"));
    Pane->StepTopic(false);
    EXPECT_EQ(SelectedCaption(), "e5");
    Pane->StepTopic(false);
    EXPECT_EQ(SelectedCaption(), "e4");
    Pane->StepTopic(false);
    EXPECT_EQ(SelectedCaption(), "e0");
    // No page comes before e0, so this step changes nothing and announces nothing.
    Pane->StepTopic(false);
    EXPECT_EQ(SelectedCaption(), "e0");
    EXPECT_EQ(Raised, (QStringList{"www.example.org", "page.htm", "intro.htm"}));

    // With nothing selected a backward step starts at the first entry and finds nothing.
    Tree->SetSelected(nullptr);
    Raised.clear();
    // Moved off the contents page, so the check on page 0 shows that a step which finds nothing
    // still switches to it.
    Pane->SetTabIndex(1);
    Pane->StepTopic(false);
    EXPECT_EQ(Pane->TabIndex(), 0);
    EXPECT_EQ(Tree->Selected(), nullptr);
    EXPECT_TRUE(Raised.isEmpty());
}

// With no entry to start from, a step must still bring the contents page forward and leave nothing
// selected.
TEST_F(Stepping, AnEmptyTreeOnlyShowsTheContentsPage) {
    Tree->LoadContents(Toc({}), 0);
    Pane->StepTopic(true);
    EXPECT_EQ(Pane->TabIndex(), 0);
    EXPECT_EQ(Tree->Selected(), nullptr);
}

// The search runs in tree order, looks into closed groups and compares with case. It only moves
// the selection: the page is already shown, so announcing it would load it again.
TEST_F(TreeView, SelectTopicComparesWithCaseAndRaisesNothing) {
    Tree->LoadContents(Toc({{0, "a.htm"}, {0, ""}, {1, "Page.htm"}, {0, "Page.htm"}}), 0);
    // Makes sure that e2 lies in a closed group when it is looked for.
    ASSERT_FALSE(NodeOf("e1")->Expanded());
    // The cases depend on their order: each starts from the selection the one before left, so the
    // failed search for page.htm must still show e0.
    struct TCase {
        const char* Topic;
        bool Found;
        const char* Selected;
    } Cases[] = {
        {"Page.htm", true, "e2"}, // inside a collapsed group, before its twin
        {"a.htm", true, "e0"},
        {"page.htm", false, "e0"}, // another case: the old selection stays
        {"", true, "e1"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Topic);
        EXPECT_EQ(Pane->SelectTopic(C.Topic), C.Found);
        EXPECT_EQ(SelectedCaption(), C.Selected);
    }
    EXPECT_TRUE(Raised.isEmpty());
    // A cursor set during a search must be taken back, also after one that found nothing.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The selected entry's own topic is kept without a search, which would find the twin first.
    Tree->SetSelected(NodeOf("e3"));
    // SetSelected announced e3, so the record is cleared before the check.
    Raised.clear();
    EXPECT_TRUE(Pane->SelectTopic("Page.htm"));
    EXPECT_EQ(SelectedCaption(), "e3");
}

TEST_F(TreeView, ChosenEntriesRaiseTheirTopicAndRightClickChooses) {
    Tree->LoadContents(Toc({{0, "a.htm"}, {0, "b.htm"}}), 0);
    Tree->SetSelected(NodeOf("e0"));
    // The rectangle is in viewport coordinates, the same as the click that is sent to the viewport
    // below.
    const QRect R = Tree->TreeWidget()->visualItemRect(NodeOf("e1")->Item());
    QTest::mouseClick(Tree->TreeWidget()->viewport(), Qt::RightButton, {}, R.center());
    EXPECT_EQ(SelectedCaption(), "e1");
    // Both ways of choosing announce the topic, once each: SetSelected for a.htm and the right
    // click for b.htm.
    EXPECT_EQ(Raised, (QStringList{"a.htm", "b.htm"}));
}

// Return (or the keypad's Enter) on a group opens or closes it, as Right and Left do; on an
// entry it shows the entry's page, also when it was selected before the page was left.
TEST_F(TreeView, ReturnOpensAGroupAndShowsAnEntrysPage) {
    // e0, e1(e2(e3)), e4 without a topic and children
    Tree->LoadContents(Toc({{0, "a.htm"}, {0, ""}, {1, ""}, {2, "c.htm"}, {0, ""}}), 0);
    QTreeWidget* W = Tree->TreeWidget();
    W->setFocus();
    Tree->SetSelected(NodeOf("e1"));
    // Choosing e1 in code has announced its empty topic, which does not belong to the steps.
    Raised.clear();
    // One continuous walk: each key acts on what the one before left. Return on a group changes
    // Open and raises nothing, while moving to a group raises an empty topic. After e2 is closed,
    // Down skips the hidden e3 and lands on e4.
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        const char* Selected;
        bool Open;
        QStringList Raised;
    } Steps[] = {
        {Qt::Key_Return, Qt::NoModifier, "e1", true, {}},
        {Qt::Key_Return, Qt::NoModifier, "e1", false, {}},
        {Qt::Key_Enter, Qt::KeypadModifier, "e1", true, {}},
        {Qt::Key_Down, Qt::NoModifier, "e2", false, {""}},
        {Qt::Key_Enter, Qt::KeypadModifier, "e2", true, {}},
        {Qt::Key_Down, Qt::NoModifier, "e3", false, {"c.htm"}},
        {Qt::Key_Return, Qt::NoModifier, "e3", false, {"c.htm"}},
        {Qt::Key_Enter, Qt::KeypadModifier, "e3", false, {"c.htm"}},
        {Qt::Key_Left, Qt::NoModifier, "e2", true, {""}},
        {Qt::Key_Return, Qt::NoModifier, "e2", false, {}},
        // An entry without a topic shows nothing, as a click on it shows nothing.
        {Qt::Key_Down, Qt::NoModifier, "e4", false, {""}},
        {Qt::Key_Return, Qt::NoModifier, "e4", false, {""}},
    };
    for (const auto& S : Steps) {
        SCOPED_TRACE(QKeySequence(S.Key | S.Mods).toString().toStdString() + " to " + S.Selected);
        Raised.clear();
        QTest::keyClick(W, S.Key, S.Mods);
        // Stops at the first wrong selection, since the later steps would start from the wrong
        // entry.
        ASSERT_EQ(SelectedCaption(), S.Selected);
        EXPECT_EQ(Tree->Selected()->Expanded(), S.Open);
        EXPECT_EQ(Raised, S.Raised);
    }
    // Return with a modifier is not the tree's.
    Tree->SetSelected(NodeOf("e1"));
    // Kept for the comparison, because Return without a modifier would have switched it.
    const bool Open = NodeOf("e1")->Expanded();
    QTest::keyClick(W, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(NodeOf("e1")->Expanded(), Open);
}

// The top level sorts by caption whatever the handler says, and the handler decides among
// children. Sorting moves entries but must keep open groups and the selection, and announce
// nothing.
TEST_F(TreeView, SortingOrdersTheTopWithoutCaseAndChildrenByTheCompareHandler) {
    QList<TContentsRecord> Records = {{0, 0, "Zeta", "z.htm"},
                                      {1, 0, "one", "1.htm"},
                                      {1, 0, "two", "2.htm"},
                                      {0, 0, "alpha", "a.htm"},
                                      {0, 0, "Beta", "b.htm"}};
    Tree->LoadContents(WriteContents(Records), 0);
    TTreeNode* Zeta = NodeOf("Zeta");
    Zeta->Expand();
    Tree->SetSelected(NodeOf("two"));
    Raised.clear();
    Tree->SetSortType(stNone);
    EXPECT_EQ(Shape(Tree->Items()), "Zeta(one,two),alpha,Beta");
    // Longer captions first among children, so that the handler is seen to decide there.
    Tree->FOnCompare = [](TObject*, TTreeNode* A, TTreeNode* B, int, int& Compare) {
        // A negative result puts A first: "three" against "one" gives 3 - 5 = -2. Captions of
        // equal length give 0 and keep their order, so "one" stays before "two".
        Compare = int(B->Text().size() - A->Text().size());
    };
    // Changes the list of records and not the tree; the new child appears with the load further
    // down.
    Records.insert(2, {1, 0, "three", "3.htm"});
    // Setting the type sorts the entries already there. Both children have three letters, so they
    // do not move.
    Tree->SetSortType(stData);
    EXPECT_EQ(Shape(Tree->Items()), "alpha,Beta,Zeta(one,two)");
    EXPECT_TRUE(Zeta->Expanded());
    EXPECT_EQ(SelectedCaption(), "two");
    EXPECT_TRUE(Raised.isEmpty());
    Tree->LoadContents(WriteContents(Records), 0);
    // The stored order is now one, three, two; sorting brings the longest first and leaves the
    // other two as they were.
    Tree->SortNodes();
    EXPECT_EQ(Shape(Tree->Items()), "alpha,Beta,Zeta(three,one,two)");
}

// The tree is e0(e1,e2), e3(e4), e5 with multiple selection switched on. Selections is the marked
// set and Selected the single entry that serves as its anchor; Changes records the entry named by
// each change.
class MultiSelection : public TreeView {
protected:
    void SetUp() override {
        TreeView::SetUp();
        // a(b, c), d(e), f
        Tree->LoadContents(Toc(Levels({0, 1, 1, 0, 1, 0})), 0);
        Tree->SetMultiSelect(true);
        Tree->FOnSelectionChange = [this](TObject* Sender, TTreeNode* Node) {
            EXPECT_EQ(Sender, Tree);
            Changes << (Node ? Node->Text() : QString());
        };
    }
    // Also checks that each entry in the set carries its mark, so that list and marks cannot drift
    // apart unnoticed.
    QStringList Selection() const {
        QStringList S;
        for (TTreeNode* N : Tree->Selections()) {
            S << N->Text();
            EXPECT_TRUE(TQBTreeView::Marked(N)) << N->Text().toStdString();
        }
        return S;
    }
    // Stands in for a click with Ctrl or Shift held: the key state is set first, because
    // UpdateSelection decides by it whether to toggle or to run.
    void Extend(const char* Caption, TShiftStateElement Key) {
        Tree->SetShiftState(SetOf({Key}));
        Tree->UpdateSelection(NodeOf(Caption), false);
    }
    QStringList Changes;
};

// Ctrl adds or removes one entry. Shift replaces the set by the run from the anchor towards the
// target, and the run ends early at an entry whose level is lower than the anchor's.
TEST_F(MultiSelection, CtrlTogglesAndShiftRunsOverTheAnchorsLevel) {
    // From e1 to e4 the run takes e1 and e2 and stops at e3, since level 0 is lower than 1. From
    // e5 back to e3 the deeper e4 is taken along, and the set lists the entries from the anchor
    // on. In the last case the run drops e5, which Ctrl had added.
    struct TCase {
        const char* Anchor;
        std::vector<std::pair<const char*, TShiftStateElement>> Steps;
        QStringList Selection;
    } Cases[] = {
        {"e1", {{"e3", ssCtrl}}, {"e1", "e3"}},
        {"e1", {{"e3", ssCtrl}, {"e1", ssCtrl}}, {"e3"}},
        {"e1", {{"e4", ssShift}}, {"e1", "e2"}}, // stops at the lower level of e3
        {"e4", {{"e0", ssShift}}, {"e4"}},       // backward, e3 is lower at once
        {"e0", {{"e5", ssShift}}, {"e0", "e1", "e2", "e3", "e4", "e5"}},
        {"e5", {{"e3", ssShift}}, {"e5", "e4", "e3"}}, // backward over deeper entries
        {"e1", {{"e5", ssCtrl}, {"e2", ssShift}}, {"e1", "e2"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Anchor);
        // Neighbouring cases share an anchor, and choosing the entry that is already selected
        // would be no change and would leave the old set. Clearing first makes each choice a real
        // one.
        Tree->SetSelected(nullptr);
        Tree->SetSelected(NodeOf(C.Anchor));
        EXPECT_EQ(Selection(), QStringList{C.Anchor});
        EXPECT_FALSE(Tree->Extending());
        Changes.clear();
        for (const auto& [Caption, Key] : C.Steps)
            Extend(Caption, Key);
        EXPECT_EQ(Selection(), C.Selection);
        // One notice per step, however many entries a run added or removed.
        EXPECT_EQ(Changes.size(), qsizetype(C.Steps.size()));
        EXPECT_EQ(Changes.back(), C.Steps.back().first);
        // Extending leaves the single selection at the anchor, even where Ctrl took the anchor out
        // of the set.
        EXPECT_EQ(SelectedCaption(), C.Anchor);
    }
    // A plain change leaves the new entry alone, unmarking the others.
    TTreeNode* Before = NodeOf("e1");
    Tree->SetSelected(NodeOf("e0"));
    EXPECT_EQ(Selection(), QStringList{"e0"});
    EXPECT_FALSE(TQBTreeView::Marked(Before));
}

// The same with real mouse events, where the tree itself takes the modifier from the click. No
// page may be announced, as the selected entry does not change.
TEST_F(MultiSelection, CtrlClickExtendsAndKeepsTheSingleSelection) {
    Tree->SetSelected(NodeOf("e0"));
    Raised.clear();
    const QRect R = Tree->TreeWidget()->visualItemRect(NodeOf("e3")->Item());
    QTest::mouseClick(Tree->TreeWidget()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      R.center());
    EXPECT_TRUE(Tree->Extending());
    EXPECT_EQ(Selection(), (QStringList{"e0", "e3"}));
    EXPECT_EQ(SelectedCaption(), "e0");
    EXPECT_TRUE(Raised.isEmpty());
    // Without a modifier a click is a plain change again.
    QTest::mouseClick(Tree->TreeWidget()->viewport(), Qt::LeftButton, {}, R.center());
    // e3 was already in the set, but a plain click leaves it alone there and now makes it the
    // selected entry, which announces its page.
    EXPECT_EQ(Selection(), QStringList{"e3"});
    EXPECT_EQ(Raised, QStringList{"t3.htm"});
}

TEST_F(TreeView, DragZonesScrollAndExpand) {
    std::vector<TEntry> Many = {{0, "a.htm"}, {1, "b.htm"}};
    // Enough rows to overfill the viewport, so that the scroll bar has somewhere to go.
    for (int I = 0; I < 60; ++I)
        Many.push_back({0, "x.htm"});
    QTreeWidget* W = Tree->TreeWidget();
    const int H = W->viewport()->height();
    EXPECT_EQ(Tree->DragZoneAt(150, 5), dzNone); // no entries
    Tree->LoadContents(Toc(Many), 0);
    const QRect Folder = W->visualItemRect(NodeOf("e0")->Item());
    // The scroll zones are 19 pixels high: 1 to 19 at the top and H - 19 to H - 1 at the bottom,
    // with 0 and H outside. The expand zone lies around the left edge of a closed group and wins
    // over the top zone; 40 pixels in, the same row is dzTop again.
    struct TCase {
        int X, Y;
        TDragZone Zone;
    } Cases[] = {
        {150, 0, dzNone},
        {150, 1, dzTop},
        {150, 19, dzTop},
        {150, 20, dzNone},
        {150, H - 20, dzNone},
        {150, H - 19, dzBottom},
        {150, H - 1, dzBottom},
        {150, H, dzNone},
        {Folder.left() + 2, Folder.center().y(), dzExpand},
        {Folder.left() - 4, Folder.center().y(), dzExpand},
        {Folder.left() + 40, Folder.center().y(), dzTop},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.X << "," << C.Y);
        EXPECT_EQ(Tree->DragZoneAt(C.X, C.Y), C.Zone);
    }
    const QTimer* Timer = Tree->DragTimer();
    // Hovering starts the timer and sets its pace by the zone: 200 ms for scrolling, 600 ms over a
    // closed group, so that passing over a group does not open it at once.
    Tree->DragOver(150, H - 5);
    EXPECT_TRUE(Timer->isActive());
    EXPECT_EQ(Timer->interval(), 200);
    // The ticks are called directly, so the test does not wait for the timer. One tick moves the
    // bar from 0 to 2, and one in the top zone brings it back.
    Tree->DragTick(150, H - 5);
    EXPECT_EQ(W->verticalScrollBar()->value(), 2);
    Tree->DragTick(150, 5);
    EXPECT_EQ(W->verticalScrollBar()->value(), 0);
    Tree->DragOver(Folder.left() + 2, Folder.center().y());
    EXPECT_EQ(Timer->interval(), 600);
    // Opening the group is done once, so this tick also stops the timer.
    Tree->DragTick(Folder.left() + 2, Folder.center().y());
    EXPECT_FALSE(Timer->isActive());
    EXPECT_TRUE(NodeOf("e0")->Expanded());
    // An open group has no expand zone, so the same point now falls to the top zone in which the
    // row lies.
    EXPECT_EQ(Tree->DragZoneAt(Folder.left() + 2, Folder.center().y()), dzTop);
    Tree->DragOver(150, 100);
    EXPECT_FALSE(Timer->isActive());
}

TEST(ExternalStart, FirstFiveCharactersOccurInTheOutsidePrefixes) {
    struct TCase {
        const char* Link;
        bool External;
    } Cases[] = {
        {"http://x", true}, {"HTTPS://x", true}, {"Ftp://x", true},   {"mailto:a", true},
        {"", true},         {"www.x", false},    {"nntp://x", false}, {"page.htm", false},
        {"tp://", true},    {"http", true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Link);
        EXPECT_EQ(HasExternalStart(C.Link), C.External);
    }
}

} // namespace
