// The contents tree control and its nodes: filling from "|TOC", the image rule, finding and
// stepping through topics, sorting, the multiple selection and scrolling while dragging.
#include "navigation/QBTreeView.h"

#include "book/QBContents.h"
#include "book/QBFile.h"
#include "components/CodePage.h"
#include "platform/controls/Cursors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

// Builds a tree of nodes that each carry a topic and an image number, and keeps its own ordered
// list of selected nodes beside the widget's marks. An input filter sees presses, arrow keys and
// drags first; with Shift or Ctrl held it can take over a selection step, otherwise the event goes
// on to the widget. Both routes end in UpdateSelection, whose first list entry anchors Shift
// ranges. Loading, topic search, stepping and sorting work on the node tree, open or collapsed. A
// node removes itself from the list when destroyed, so the list must outlive the nodes.
TQBTreeNode::TQBTreeNode(TTreeNodes* Owner, TQBTreeView* Tree) : TTreeNode(Owner), FTree(Tree) {
    SetImageIndex(-1);
    SetSelectedIndex(-1);
    SetStateIndex(-1);
    SetOverlayIndex(0);
}

TQBTreeNode::~TQBTreeNode() {
    if (FTree) FTree->RemoveSelection(this);
}

// The records of a contents entry, placed, with the bytes they lie in: the nodes of a large
// contents are made as they are needed (a branch opens, a walk reaches them), each from its
// record.
struct TLaterContents {
    QByteArray Entry;
    QList<TContentsPlace> Places;
    // One past the last record of each record's branch: the records of a branch follow it.
    std::vector<int32_t> End;
    TBookTextDecoder Texts;

    explicit TLaterContents(int Charset) : Texts(Charset) {}
    QString Caption(int32_t Record) {
        const TContentsPlace& P = Places[Record];
        return Texts.Decode(ContentsText(Entry, P.CaptionAt, P.CaptionSize));
    }
    QString Topic(int32_t Record) {
        const TContentsPlace& P = Places[Record];
        return Texts.Decode(ContentsText(Entry, P.TopicAt, P.TopicSize));
    }
};

TQBTreeNodeData& TQBTreeNode::NodeData() {
    if (!FData) {
        FData.emplace();
        if (FRecord >= 0 && FTree)
            if (const auto Contents = FTree->FContents.lock()) {
                FData->Topic = Contents->Topic(FRecord);
                FData->ImageNumber = Contents->Places[FRecord].Image;
            }
    }
    return *FData;
}

QString TQBTreeNode::Topic() {
    return NodeData().Topic;
}

void TQBTreeNode::SetTopic(const QString& Value) {
    NodeData().Topic = Value;
}

int32_t TQBTreeNode::ImageNumber() {
    return NodeData().ImageNumber;
}

// The number is stored before the images are refreshed, because the refresh reads it back from the
// node.
void TQBTreeNode::SetImageNumber(int32_t Value) {
    NodeData().ImageNumber = Value;
    if (TreeView()) TreeView()->UpdateNodeImages(this);
}

// Numbers below 9 form closed/open pairs, odd for closed and even for open: 3 and 4 both give Open
// = 4, so 4 when expanded and 3 when collapsed. Zero picks a default: 1 or 2 for a node with
// children, 11 for a leaf. From 9 on the number is used unchanged.
int ContentsImage(int32_t ImageNumber, bool HasChildren, bool Expanded) {
    int N = ImageNumber;
    if (N == 0) N = HasChildren ? 1 : 11;
    if (N < 9) {
        const int Open = (N + 1) / 2 * 2;
        N = Expanded ? Open : Open - 1;
    }
    return N;
}

namespace {

// Tree order from a node on, without looking a node up among its siblings at every step: the
// path holds each level's node and its place.
class TTreeWalk {
public:
    TTreeWalk(TTreeNodes* Nodes, TTreeNode* From) : FNodes(Nodes) {
        for (TTreeNode* N = From; N; N = N->Parent())
            FPath.push_back({N, N->Index()});
        // The path was gathered from the node up to its root; reversed, its back is the current
        // node and each entry's parent stands just before it.
        std::reverse(FPath.begin(), FPath.end());
    }

    // Goes to the first child, else to the next sibling of the nearest level that has one. From
    // the last of three children of root 0, index 3 fails against the count of 3, the path shrinks
    // to the root, and root 1 is tried. After the end the path is empty and further calls return
    // null.
    TTreeNode* Next() {
        if (FPath.empty()) return nullptr;
        if (TTreeNode* Child = FPath.back().Node->GetFirstChild()) {
            FPath.push_back({Child, 0});
            return Child;
        }
        while (!FPath.empty()) {
            const int I = FPath.back().Index + 1;
            // The pop must come before Siblings and Enter: both take the back of the path as the
            // parent, and an empty path as the root level.
            FPath.pop_back();
            if (I < Siblings()) return Enter(I);
        }
        return nullptr;
    }

    // The mirror of Next: a first child steps back to its parent, any other node to the deepest
    // last descendant of its previous sibling. Going back from root 1 thus lands on the last node
    // inside root 0, not on root 0 itself, unless that has no children.
    TTreeNode* Prev() {
        if (FPath.empty()) return nullptr;
        const int I = FPath.back().Index - 1;
        FPath.pop_back();
        if (I < 0) return FPath.empty() ? nullptr : FPath.back().Node;
        TTreeNode* N = Enter(I);
        while (N->HasChildren()) {
            FPath.push_back({N->GetLastChild(), N->Count() - 1});
            N = FPath.back().Node;
        }
        return N;
    }

private:
    struct TStep {
        TTreeNode* Node;
        int Index;
    };
    int Siblings() const {
        return FPath.empty() ? FNodes->RootCount() : FPath.back().Node->Count();
    }
    TTreeNode* Enter(int I) {
        TTreeNode* N = FPath.empty() ? FNodes->Root(I) : FPath.back().Node->Item(I);
        FPath.push_back({N, I});
        return N;
    }
    TTreeNodes* FNodes;
    std::vector<TStep> FPath;
};

// Every node in tree order, collapsed branches included; Visit returns false to stop.
template <class F> void VisitInOrder(TTreeNodes* Nodes, F&& Visit) {
    // An explicit stack replaces recursion. Siblings are pushed last to first so that the first
    // comes off first, and a node's children go on top, ahead of its later siblings. Visit must
    // not free nodes, since the stack still holds pointers to them.
    std::vector<TTreeNode*> Stack;
    for (int I = Nodes->RootCount() - 1; I >= 0; --I)
        Stack.push_back(Nodes->Root(I));
    while (!Stack.empty()) {
        TTreeNode* N = Stack.back();
        Stack.pop_back();
        if (!Visit(N)) return;
        for (int I = N->Count() - 1; I >= 0; --I)
            Stack.push_back(N->Item(I));
    }
}

// The screen cursor is one value, not a stack: the hourglass until the default comes back.
class THourGlass {
public:
    THourGlass() { ShowScreenHourGlass(true); }
    ~THourGlass() { ShowScreenHourGlass(false); }
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;
};

// The place of a node in tree order, counted from the first root.
int AbsoluteIndex(TTreeNodes* Nodes, const TTreeNode* Node) {
    int Index = -1, At = 0;
    VisitInOrder(Nodes, [&](TTreeNode* N) {
        if (N == Node) Index = At;
        ++At;
        return Index < 0;
    });
    return Index;
}

// Height in pixels of the scrolling strips at the top and bottom of the viewport. In a viewport
// 200 high, Y from 1 to 19 is the top strip and 181 to 199 the bottom one.
constexpr int DragEdge = 20;

} // namespace

// Left clicks and arrow keys that extend the multiple selection, and things dragged over the
// client area.
class TQBTreeView::TInput : public QObject {
public:
    explicit TInput(TQBTreeView* Tree) : QObject(Tree->TreeWidget()), FTree(Tree) {
        // Both objects are watched because keys are taken from the tree widget, while presses and
        // drags are taken from its viewport.
        Tree->TreeWidget()->installEventFilter(this);
        Tree->TreeWidget()->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override {
        QTreeWidget* W = FTree->TreeWidget();
        switch (E->type()) {
        case QEvent::MouseButtonPress: {
            auto* M = static_cast<QMouseEvent*>(E);
            if (Watched != W->viewport() || M->button() != Qt::LeftButton) return false;
            FTree->SetShiftState(ShiftStateOf(M->modifiers(), M->buttons()));
            const QPoint P = M->position().toPoint();
            return FTree->ExtendTo(FTree->GetNodeAt(P.x(), P.y()));
        }
        case QEvent::ShortcutOverride:
            // Return on an entry is the tree's own, not a default button's of the window.
            if (Watched != W || !IsReturn(*static_cast<QKeyEvent*>(E)) || !FTree->Selected())
                return false;
            E->accept();
            return true;
        case QEvent::KeyPress: {
            if (Watched != W) return false;
            auto* K = static_cast<QKeyEvent*>(E);
            if (K->key() != Qt::Key_Up && K->key() != Qt::Key_Down) {
                FTree->FShiftState = 0;
                FTree->FExtend = false;
                return IsReturn(*K) && FTree->ReturnKey();
            }
            FTree->SetShiftState(ShiftStateOf(K->modifiers()));
            QTreeWidgetItem* Current = W->currentItem();
            if (!Current) return false;
            QTreeWidgetItem* To =
                K->key() == Qt::Key_Up ? W->itemAbove(Current) : W->itemBelow(Current);
            return FTree->ExtendTo(FTree->Items()->NodeOf(To));
        }
        case QEvent::DragMove: {
            if (Watched != W->viewport()) return false;
            const QPoint P = static_cast<QDragMoveEvent*>(E)->position().toPoint();
            FTree->DragOver(P.x(), P.y());
            return false;
        }
        case QEvent::Drop:
            if (Watched == W->viewport()) FTree->FDragTimer->stop();
            return false;
        default:
            return false;
        }
    }

private:
    // Return or the keypad's Enter, without a modifier.
    static bool IsReturn(const QKeyEvent& K) {
        return (K.key() == Qt::Key_Return || K.key() == Qt::Key_Enter) &&
               !(K.modifiers() & ~Qt::KeypadModifier);
    }

    TQBTreeView* FTree;
};

const TClassInfo& TQBTreeView::StaticClassInfo() {
    static const TClassInfo Info(
        "TQBTreeView", &TTreeView::StaticClassInfo(), CreateInstance<TQBTreeView>,
        {
            Prop::Enum("SortType", SortTypeInfo, &TQBTreeView::SetSortType),
            Prop::Bool("MultiSelect", &TQBTreeView::SetMultiSelect),
            Prop::Event("OnSelectionChange", &TQBTreeView::FOnSelectionChange),
        });
    return Info;
}

TQBTreeView::TQBTreeView(TComponent* Owner)
    : TTreeView(Owner), FDragTimer(new QTimer(TreeWidget())) {
    FDragTimer->setInterval(200);
    QObject::connect(FDragTimer, &QTimer::timeout, [this] {
        const QPoint P = TreeWidget()->viewport()->mapFromGlobal(QCursor::pos());
        DragTick(P.x(), P.y());
    });
    FInput = new TInput(this);
    // A large contents opens with thousands of entries that are never opened.
    Items()->SetChildItemsLater(true);
}

TQBTreeView::~TQBTreeView() {
    // The filter goes first so that no event reaches the tree while it is being taken apart.
    delete FInput;
    // Nodes remove themselves from the selection as they go; they go with the items now.
    Items()->Clear();
}

// LoadContents casts added nodes to TQBTreeNode without a check and relies on this override.
std::unique_ptr<TTreeNode> TQBTreeView::CreateNode() {
    return std::make_unique<TQBTreeNode>(Items(), this);
}

QString TQBTreeView::TopicOf(TTreeNode* Node) {
    auto* N = dynamic_cast<TQBTreeNode*>(Node);
    return N ? N->Topic() : QString();
}

void TQBTreeView::ShowContentsImage(TTreeNode* Node) {
    auto* N = dynamic_cast<TQBTreeNode*>(Node);
    if (!N) return;
    const int32_t Number = N->ImageNumber();
    // Asking the view whether a node is open costs more than the rest: only pairs need it.
    const bool Pair = Number < 9 && (Number != 0 || N->HasChildren());
    const int Image = ContentsImage(Number, N->HasChildren(), Pair && N->Expanded());
    N->SetImageIndex(Image);
    N->SetSelectedIndex(Image);
}

// A null book leaves the tree as it is; a book without the entry empties it.
void TQBTreeView::LoadContents(TQBFile* Book) {
    if (!Book) return;
    static const QByteArray Name = QByteArrayLiteral("|TOC");
    if (Book->Exists(Name))
        LoadContents(Book->GetEntry(Name).Bytes(), Book->Charset());
    else
        Items()->Clear();
}

void TQBTreeView::LoadContents(const QByteArray& Entry, int Charset) {
    TTreeNodes* Nodes = Items();
    struct TBulk {
        TTreeNodes* Nodes;
        ~TBulk() { Nodes->EndUpdate(); }
    } Bulk{Nodes};
    Nodes->BeginUpdate();
    Nodes->Clear();
    // The reader keeps what it read before any damage, and holds only records that were there.
    auto Contents = std::make_shared<TLaterContents>(Charset);
    Contents->Entry = Entry;
    Contents->Places = PlaceContents(Entry).Places;
    const auto Count = int32_t(Contents->Places.size());
    if (Count == 0) return;
    std::vector<int32_t>& End = Contents->End;
    End.resize(size_t(Count));
    // A parent comes before its children, so a walk from the last record up closes every
    // branch before its parent's.
    for (int32_t I = Count - 1; I >= 0; --I) {
        End[size_t(I)] = std::max(End[size_t(I)], I + 1);
        if (const qsizetype P = Contents->Places[I].Parent; P >= 0)
            End[size_t(P)] = std::max(End[size_t(P)], End[size_t(I)]);
    }
    FContents = Contents;
    Nodes->SetChildMaker([this, Contents](TTreeNode* Parent) { MakeEntries(*Contents, Parent); });
    MakeEntries(*Contents, nullptr);
}

void TQBTreeView::MakeEntries(TLaterContents& Contents, TTreeNode* Parent) {
    auto* Node = static_cast<TQBTreeNode*>(Parent);
    const int32_t First = Node ? Node->FRecord + 1 : 0;
    const int32_t Last = Node ? Contents.End[size_t(Node->FRecord)] : int32_t(Contents.End.size());
    for (int32_t R = First; R < Last; R = Contents.End[size_t(R)]) {
        auto* N = static_cast<TQBTreeNode*>(Items()->AddChild(Parent, Contents.Caption(R)));
        N->FRecord = R;
        if (Contents.End[size_t(R)] > R + 1) {
            int Children = 0;
            for (int32_t C = R + 1; C < Contents.End[size_t(R)]; C = Contents.End[size_t(C)])
                ++Children;
            Items()->AddChildrenLater(N, Children, Contents.End[size_t(R)] - R - 1);
        }
    }
}

// A selected node that already has the topic wins, even if an earlier one shares it; otherwise the
// first match in tree order is taken. Without a match the selection stays and the result is false.
bool TQBTreeView::SelectTopic(const QString& Topic) {
    if (TTreeNode* S = Selected(); S && TopicOf(S) == Topic) return true;
    struct TAside {
        TTVChangedEvent& Slot;
        // FOnChange is empty while the node is selected, so the caller is not told of its own
        // request. The destructor puts the handler back on each return and on an exception.
        TTVChangedEvent Kept;
        ~TAside() { Slot = std::move(Kept); }
    } Aside{FOnChange, std::exchange(FOnChange, nullptr)};
    const THourGlass Busy;
    TTreeNode* Found = nullptr;
    VisitInOrder(Items(), [&](TTreeNode* N) {
        if (TopicOf(N) == Topic) Found = N;
        return !Found;
    });
    if (Found) SetSelected(Found);
    return Found != nullptr;
}

void TQBTreeView::StepTopic(bool Forward) {
    TTreeNode* From = Selected();
    if (!From) From = Items()->GetFirstNode();
    if (!From) return;
    TTreeWalk Walk(Items(), From);
    while (TTreeNode* N = Forward ? Walk.Next() : Walk.Prev()) {
        const QString Topic = TopicOf(N);
        // Entries without a topic, such as plain headings, and those HasExternalStart recognises
        // are passed over. If no other entry follows in that direction, focus and selection stay
        // unchanged.
        if (Topic.isEmpty() || HasExternalStart(Topic)) continue;
        SetFocus();
        SetSelected(N);
        return;
    }
}

bool TQBTreeView::ReturnKey() {
    TTreeNode* Node = Selected();
    if (!Node) return false;
    if (Node->HasChildren()) {
        if (Node->Expanded())
            Node->Collapse();
        else
            Node->Expand();
    } else {
        // The entry is selected already, by the keys that reached it; its page may have been
        // left by a link since.
        Change(Node);
    }
    return true;
}

void TQBTreeView::SetSortType(TSortType Value) {
    if (Value == SortType()) return;
    TTreeView::SetSortType(Value);
    if (Value == stText || Value == stBoth || ((Value == stData || Value == stBoth) && FOnCompare))
        SortNodes();
}

void TQBTreeView::SortNodes() {
    if (!TreeWidget()) return;
    TTreeNodes* Nodes = Items();
    // Roots are ordered by lower-cased text in the user's locale, even when FOnCompare is set; the
    // handler is asked only for the levels below.
    Nodes->SortChildren(nullptr, [](const TTreeNode* A, const TTreeNode* B) {
        return QString::localeAwareCompare(A->Text().toLower(), B->Text().toLower()) < 0;
    });
    // The parents are collected before any is sorted, so the walk never runs over child lists that
    // are being reordered.
    std::vector<TTreeNode*> Parents;
    VisitInOrder(Nodes, [&](TTreeNode* N) {
        if (N->HasChildren()) Parents.push_back(N);
        return true;
    });
    for (TTreeNode* P : Parents)
        Nodes->SortChildren(P, [this](const TTreeNode* A, const TTreeNode* B) {
            if (FOnCompare) {
                // A negative result puts A before B. Starting at 0 makes nodes equal if the
                // handler leaves the value alone.
                int Compare = 0;
                FOnCompare(this, const_cast<TTreeNode*>(A), const_cast<TTreeNode*>(B), 0, Compare);
                return Compare < 0;
            }
            return QString::localeAwareCompare(A->Text(), B->Text()) < 0;
        });
}

void TQBTreeView::RemoveSelection(TTreeNode* Node) {
    if (FSelections.empty()) return;
    // The order of the rest is kept, so when the anchor goes, the next selected node becomes the
    // anchor.
    FSelections.erase(std::remove(FSelections.begin(), FSelections.end(), Node), FSelections.end());
}

// Extending needs an existing selection to build on: with an empty list, even a Ctrl click is
// handled as a plain one.
void TQBTreeView::SetShiftState(TShiftState Shift) {
    FShiftState = Shift;
    FExtend = MultiSelect() && !FSelections.empty() &&
              (Shift & (SetOf({ssShift}) | SetOf({ssCtrl}))) != 0;
}

bool TQBTreeView::Marked(const TTreeNode* Node) {
    return Node && Node->HasItem() && Node->Item()->isSelected();
}

void TQBTreeView::Mark(TTreeNode* Node, bool On) {
    // An item outside the widget cannot carry the mark.
    Items()->AttachPending();
    if (Node && (On || Node->HasItem()))
        if (QTreeWidgetItem* I = Node->Item()) I->setSelected(On);
}

// The result says whether the event is used up, not whether the selection changed: a refusal by
// FOnChanging also returns true, so the widget does not select the node after all.
bool TQBTreeView::ExtendTo(TTreeNode* Node) {
    if (!FExtend || !Node || !Selected()) return false;
    bool Allow = true;
    if (FOnChanging) FOnChanging(this, Node, Allow);
    if (Allow) UpdateSelection(Node, false);
    return true;
}

void TQBTreeView::Change(TTreeNode* Node) {
    // The list is brought up to date before the base class reacts to the change.
    if (MultiSelect()) UpdateSelection(Node, true);
    TTreeView::Change(Node);
}

// Plain reduces the selection to Node, or to nothing for null. Otherwise Ctrl toggles Node and
// Shift selects the range from the anchor to Node. Ctrl is tested first, so Ctrl with Shift
// toggles.
void TQBTreeView::UpdateSelection(TTreeNode* Node, bool Plain) {
    if (Plain) {
        for (TTreeNode* S : FSelections)
            if (S != Node) Mark(S, false);
        FSelections.clear();
        if (Node) FSelections.push_back(Node);
        FExtend = false;
    } else if (FShiftState & SetOf({ssCtrl})) {
        const auto At = std::find(FSelections.begin(), FSelections.end(), Node);
        const bool Add = At == FSelections.end();
        if (Add)
            FSelections.push_back(Node);
        else
            FSelections.erase(At);
        Mark(Node, Add);
    } else if ((FShiftState & SetOf({ssShift})) && Node) {
        if (FSelections.empty()) FSelections.push_back(Node);
        TTreeNode* Anchor = FSelections.front();
        // The previous range is unmarked down to the anchor, so a second Shift click replaces the
        // range instead of adding to it.
        for (size_t I = 1; I < FSelections.size(); ++I)
            Mark(FSelections[I], false);
        FSelections.resize(1);
        Mark(Anchor, true);
        const int AnchorLevel = Anchor->Level();
        // The walk goes one way only, so the direction has to be known beforehand.
        const bool Backward = AbsoluteIndex(Items(), Node) < AbsoluteIndex(Items(), Anchor);
        TTreeWalk Walk(Items(), Anchor);
        for (TTreeNode* N = Anchor; N != Node;) {
            N = Backward ? Walk.Prev() : Walk.Next();
            // The range ends before the first node above the anchor's level. From an anchor at
            // level 1 it stops at the next root, at level 0, and leaves that root unselected even
            // if Node lies beyond it.
            if (!N || N->Level() < AnchorLevel) break;
            FSelections.push_back(N);
            Mark(N, true);
        }
    }
    if (FOnSelectionChange) FOnSelectionChange(this, Node);
}

// A collapsed node's button and icon take precedence over the scrolling strips, so a branch at the
// edge can still be opened. A Y above or below the viewport gives no strip.
TDragZone TQBTreeView::DragZoneAt(int X, int Y) const {
    QTreeWidget* W = TreeWidget();
    if (TTreeNode* N = GetNodeAt(X, Y); N && N->HasChildren() && !N->Expanded()) {
        // The expand button sits in the indent left of the item, the icon at its start.
        const QRect R = W->visualItemRect(N->Item());
        // With an indentation of 20, an item starting at 40 and an icon 16 wide, X from 20 to 59
        // counts.
        if (X >= R.left() - W->indentation() && X < R.left() + W->iconSize().width() + 4)
            return dzExpand;
    }
    if (Items()->Count() == 0) return dzNone;
    const int H = W->viewport()->height();
    if (H - DragEdge < Y && Y < H) return dzBottom;
    if (0 < Y && Y < DragEdge) return dzTop;
    return dzNone;
}

void TQBTreeView::DragOver(int X, int Y) {
    const TDragZone Zone = DragZoneAt(X, Y);
    if (Zone == dzNone) {
        FDragTimer->stop();
        return;
    }
    // Opening a branch takes a longer rest than scrolling, so branches merely crossed by the
    // pointer stay closed.
    const int Interval = Zone == dzExpand ? 600 : 200;
    // A running timer keeps its rhythm while the pointer stays in a zone of the same pace.
    if (!FDragTimer->isActive() || FDragTimer->interval() != Interval) FDragTimer->start(Interval);
}

// The zone is worked out again because the pointer may have moved since the timer started. In a
// strip the timer runs on, two single steps per tick.
void TQBTreeView::DragTick(int X, int Y) {
    const TDragZone Zone = DragZoneAt(X, Y);
    if (Zone == dzBottom || Zone == dzTop) {
        QScrollBar* Bar = TreeWidget()->verticalScrollBar();
        const auto Step = Zone == dzBottom ? QAbstractSlider::SliderSingleStepAdd
                                           : QAbstractSlider::SliderSingleStepSub;
        Bar->triggerAction(Step);
        Bar->triggerAction(Step);
        return;
    }
    // Stopping first makes expansion happen once per start, and also ends the timer when the
    // pointer has left the zones.
    FDragTimer->stop();
    if (Zone == dzExpand)
        if (TTreeNode* N = GetNodeAt(X, Y)) N->Expand();
}
