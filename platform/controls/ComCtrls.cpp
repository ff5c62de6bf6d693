// The status bar over labels in a row, and the tree view over QTreeWidget with the reader of
// the saved node stream.
#include "platform/controls/ComCtrls.h"

#include "platform/controls/ImgList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSizeGrip>
#include <QTreeWidget>
#include <utility>

// Draws a status bar from a collection of panels and shows a tree of nodes kept apart from the
// widget items that draw them. A change in the panels leads to one method that matches labels to
// panels and fills the row again. Tree nodes own their children and their items; an item is often
// made late, when its parent opens or somebody asks for it, and roots added during an update wait
// in a list until it ends. Saved trees are parsed whole into plain records, then added through the
// same insertion path as nodes added by hand. Code that needs the widget's rows attaches the
// waiting roots first.
const TEnumInfo StatusPanelBevelInfo{"TStatusPanelBevel", {"pbNone", "pbLowered", "pbRaised"}};
const TEnumInfo StatusPanelStyleInfo{"TStatusPanelStyle", {"psText", "psOwnerDraw"}};
const TEnumInfo SortTypeInfo{"TSortType", {"stNone", "stData", "stText", "stBoth"}};
const TEnumInfo MultiSelectStyleInfo{
    "TMultiSelectStyles", {"msControlSelect", "msShiftSelect", "msVisibleOnly", "msSiblingOnly"}};

// The table is a local static, built on the first call. Asking for the parent's table among the
// arguments means that the parent's is built before this one.
const TClassInfo& TStatusPanel::StaticClassInfo() {
    static const TClassInfo Info(
        "TStatusPanel", &TCollectionItem::StaticClassInfo(), CreateInstance<TStatusPanel>,
        {
            Prop::Enum("Alignment", AlignmentInfo, &TStatusPanel::SetAlignment),
            Prop::Enum("Bevel", StatusPanelBevelInfo, &TStatusPanel::SetBevel),
            Prop::KeepEnum("BiDiMode", BiDiModeInfo),
            Prop::KeepBool("ParentBiDiMode"),
            Prop::Enum("Style", StatusPanelStyleInfo, &TStatusPanel::SetStyle),
            Prop::Text("Text", &TStatusPanel::SetText),
            Prop::Int("Width", &TStatusPanel::SetWidth),
        });
    return Info;
}

// A panel that belongs to no collection keeps its new value and tells nobody.
void TStatusPanel::Changed() {
    if (Collection()) Collection()->Changed();
}

void TStatusPanel::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    Changed();
}

void TStatusPanel::SetBevel(TStatusPanelBevel Value) {
    FBevel = Value;
    Changed();
}

void TStatusPanel::SetStyle(TStatusPanelStyle Value) {
    FStyle = Value;
    Changed();
}

// Equal text returns early, so that setting the same text again does not lay out the bar again.
void TStatusPanel::SetText(const QString& Value) {
    if (Value == FText) return;
    FText = Value;
    Changed();
}

// The value is kept as given, even below zero; UpdatePanels clamps it to 0 when it sizes the
// label.
void TStatusPanel::SetWidth(int Value) {
    FWidth = Value;
    Changed();
}

const TClassInfo& TStatusPanels::StaticClassInfo() {
    static const TClassInfo Info("TStatusPanels", &TCollection::StaticClassInfo(), nullptr, {});
    return Info;
}

TStatusPanels::TStatusPanels() : TCollection(TStatusPanel::StaticClassInfo()) {}

const TClassInfo& TStatusBar::StaticClassInfo() {
    static const TClassInfo Info("TStatusBar", &TWinControl::StaticClassInfo(),
                                 CreateInstance<TStatusBar>,
                                 {
                                     Prop::Bool("AutoHint", &TStatusBar::SetAutoHint),
                                     Prop::Int("BorderWidth", &TStatusBar::SetBorderWidth),
                                     Prop::Collection("Panels", &TStatusBar::Panels),
                                     Prop::Bool("SimplePanel", &TStatusBar::SetSimplePanel),
                                     Prop::Text("SimpleText", &TStatusBar::SetSimpleText),
                                     Prop::Bool("SizeGrip", &TStatusBar::SetSizeGrip),
                                     Prop::Bool("UseSystemFont", &TStatusBar::SetUseSystemFont),
                                     Prop::Hide("Caption"),
                                     Prop::Event("OnHint", &TStatusBar::FOnHint),
                                     Prop::KeepEvent("OnCreatePanelClass"),
                                     Prop::KeepEvent("OnDrawPanel"),
                                 });
    return Info;
}

// The layout, the simple label and the grip have to exist before the first UpdatePanels, which
// uses all three. The bar starts at the bottom of its parent, 200 wide and 19 high.
TStatusBar::TStatusBar(TComponent* Owner)
    : TWinControl(Owner), FPanels(std::make_unique<TStatusPanels>()) {
    QWidget* W = Widget();
    // Giving the layout its widget here is what lets UpdatePanels and SetBorderWidth find it again
    // through Widget()->layout().
    auto* Row = new QHBoxLayout(W);
    Row->setContentsMargins(0, 2, 0, 0);
    Row->setSpacing(2);
    FSimpleLabel = new QLabel(W);
    FSimpleLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Plain text keeps Qt from reading markup into a text that happens to look like HTML.
    FSimpleLabel->setTextFormat(Qt::PlainText);
    FGrip = new QSizeGrip(W);
    // The hook holds a bare pointer to the bar, so the destructor has to take it out again.
    FPanels->OnChange = [this] { UpdatePanels(); };
    SetAlign(alBottom);
    SetBounds(0, 0, 200, 19);
    UpdatePanels();
}

TStatusBar::~TStatusBar() {
    // Without this, a change reported while the panels are being destroyed would call UpdatePanels
    // on a bar that is already partly gone.
    FPanels->OnChange = nullptr;
}

// The panels and their labels are kept while the simple text shows; they are only hidden, so
// switching back needs no new labels.
void TStatusBar::SetSimplePanel(bool Value) {
    FSimplePanel = Value;
    UpdatePanels();
}

void TStatusBar::SetSimpleText(const QString& Value) {
    FSimpleText = Value;
    // Set even while the label is hidden, so that a later switch to the simple panel shows the
    // current text.
    FSimpleLabel->setText(Value);
}

void TStatusBar::SetSizeGrip(bool Value) {
    FSizeGrip = Value;
    UpdatePanels();
}

void TStatusBar::SetBorderWidth(int Value) {
    // A negative width counts as 0. The top margin keeps 2 more than the other sides, as in the
    // constructor: a width of 3 gives margins of 3 left, 5 top, 3 right and 3 bottom.
    FBorderWidth = std::max(0, Value);
    Widget()->layout()->setContentsMargins(FBorderWidth, FBorderWidth + 2, FBorderWidth,
                                           FBorderWidth);
}

// A negative index stands for the simple label. An index past the last panel gives null, so
// callers have to test the result.
QLabel* TStatusBar::PanelLabel(int Index) const {
    if (Index < 0) return FSimpleLabel;
    return Index < int(FLabels.size()) ? FLabels[size_t(Index)] : nullptr;
}

// Fonts are set on each label here; labels made later get theirs in UpdatePanels as they are
// created.
void TStatusBar::FontChanged() {
    TWinControl::FontChanged();
    ApplyFontTo(FSimpleLabel);
    for (QLabel* L : FLabels)
        ApplyFontTo(L);
}

// Brings the row in line with the panels in three steps: as many labels as panels, an empty
// layout, then the widgets added again in order. Labels belong to positions, not to panels: when
// the first of three panels goes, the third label is deleted and the other two take over the texts
// of the panels that remain.
void TStatusBar::UpdatePanels() {
    auto* Row = static_cast<QHBoxLayout*>(Widget()->layout());
    while (int(FLabels.size()) > FPanels->Count()) {
        delete FLabels.back();
        FLabels.pop_back();
    }
    while (int(FLabels.size()) < FPanels->Count()) {
        auto* L = new QLabel(Widget());
        L->setTextFormat(Qt::PlainText);
        ApplyFontTo(L);
        FLabels.push_back(L);
    }
    // Adding a widget to a layout appends it, so the row is emptied first; otherwise old entries,
    // the grip's among them, would stay ahead of the new ones.
    while (Row->count() > 0)
        delete Row->takeAt(0); // the item only; the label stays
    if (FSimplePanel) {
        Row->addWidget(FSimpleLabel, 1);
    } else {
        // Each panel has its width; the last one reaches to the end of the bar.
        for (int I = 0; I < FPanels->Count(); ++I) {
            const TStatusPanel* P = FPanels->Items(I);
            QLabel* L = FLabels[size_t(I)];
            L->setText(P->Text());
            L->setFrameStyle(P->Bevel() == pbNone     ? QFrame::NoFrame
                             : P->Bevel() == pbRaised ? QFrame::Panel | QFrame::Raised
                                                      : QFrame::Panel | QFrame::Sunken);
            L->setAlignment(Qt::AlignVCenter | (P->Alignment() == taRightJustify ? Qt::AlignRight
                                                : P->Alignment() == taCenter     ? Qt::AlignHCenter
                                                                                 : Qt::AlignLeft));
            const bool Last = I + 1 == FPanels->Count();
            // The label may have had a fixed width from a time when another panel followed it.
            // With widths 50 and 80, removing the second panel makes the first label the last one,
            // and it has to be freed from its 50 to fill the bar.
            if (Last) {
                L->setMinimumWidth(0);
                L->setMaximumWidth(QWIDGETSIZE_MAX);
            } else {
                L->setFixedWidth(std::max(0, P->Width()));
            }
            Row->addWidget(L, Last ? 1 : 0);
        }
        // With no label to stretch, an empty stretch takes the room and keeps the grip at the
        // right end.
        if (FPanels->Count() == 0) Row->addStretch(1);
    }
    // Labels left out of the layout are still children of the bar and would be drawn at their old
    // places, so the set not in use is hidden.
    FSimpleLabel->setVisible(FSimplePanel);
    for (QLabel* L : FLabels)
        L->setVisible(!FSimplePanel);
    // Added last in both modes, which puts it at the end of the row.
    Row->addWidget(FGrip, 0, Qt::AlignBottom | Qt::AlignRight);
    FGrip->setVisible(FSizeGrip);
}

namespace {

// A type of its own lets NodeOf recognise a TNodeItem before it casts to one.
constexpr int NodeItemType = QTreeWidgetItem::UserType + 1;

} // namespace

// A node's item asks the tree for its images whenever the view draws it, as the platform's
// tree asks its image events. Its text is the node's: a copy in the item would cost a few
// allocations more for each entry of a large contents.
class TNodeItem : public QTreeWidgetItem {
public:
    // The item does not own the node. It is the node that deletes its item, except in Clear, where
    // the widget does so.
    explicit TNodeItem(TTreeNode* Node) : QTreeWidgetItem(NodeItemType), FNode(Node) {}
    TTreeNode* Node() const { return FNode; }
    // The text and the picture are read from the node at each request, so nothing in the item can
    // go stale. The picture goes through NodeIcon, which means that the image handlers can run
    // while the view paints. Other roles and columns are left to the base class.
    QVariant data(int Column, int Role) const override {
        if (Column == 0 && (Role == Qt::DisplayRole || Role == Qt::EditRole)) return FNode->Text();
        if (Column == 0 && Role == Qt::DecorationRole)
            if (TCustomTreeView* T = FNode->TreeView()) return T->NodeIcon(FNode);
        return QTreeWidgetItem::data(Column, Role);
    }
    // The item holds no text of its own that Qt could see changing, so the view has to be told to
    // ask again.
    void TextChanged() { emitDataChanged(); }

private:
    TTreeNode* FNode;
};

TTreeNode::TTreeNode(TTreeNodes* Owner) : FOwner(Owner) {}

TTreeNode::~TTreeNode() {
    // The children go first, and each deletes its own item, which leaves this item without child
    // items. In the other order, deleting this item would delete the child items with it, and the
    // children would then delete them a second time.
    FChildren.clear();
    delete FItem;
}

// Asking for an item can make some. If the parent has no item either, MakeChildItems asks for the
// parent's in the same way, so the calls climb to the nearest ancestor that has one and items are
// made from there down. A root without an item gives null.
QTreeWidgetItem* TTreeNode::Item() const {
    if (!FItem && FParent && FOwner) FOwner->MakeChildItems(FParent);
    return FItem;
}

TCustomTreeView* TTreeNode::TreeView() const {
    return FOwner ? FOwner->Owner() : nullptr;
}

void TTreeNode::SetText(const QString& Value) {
    FText = Value;
    // A node without an item needs no notice: the item made later reads the text then.
    if (FItem) static_cast<TNodeItem*>(FItem)->TextChanged();
}

void TTreeNode::SetImageIndex(int Value) {
    FImageIndex = Value;
    if (TreeView()) TreeView()->UpdateNodeImages(this);
}

void TTreeNode::SetSelectedIndex(int Value) {
    FSelectedIndex = Value;
    if (TreeView()) TreeView()->UpdateNodeImages(this);
}

void TTreeNode::MakeLaterChildren() const {
    // Making the children changes what the node holds, not what it is to its callers.
    if (FOwner) FOwner->MakeChildren(const_cast<TTreeNode*>(this));
}

// The position is stored, not searched for. It holds only as long as each change to a sibling list
// is followed by Renumber, as in InsertNode, Delete and SortChildren.
int TTreeNode::Index() const {
    return FIndex;
}

// Counts the ancestors, so a root is at level 0 and its child at level 1.
int TTreeNode::Level() const {
    int L = 0;
    for (TTreeNode* P = FParent; P; P = P->FParent)
        ++L;
    return L;
}

// Roots are siblings of each other through the owner's list, so a root has to have an owner here.
TTreeNode* TTreeNode::GetNextSibling() const {
    const auto& L = FParent ? FParent->FChildren : FOwner->FRoots;
    const int I = Index();
    return I >= 0 && I + 1 < int(L.size()) ? L[size_t(I) + 1].get() : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    const auto& L = FParent ? FParent->FChildren : FOwner->FRoots;
    const int I = Index();
    return I > 0 ? L[size_t(I - 1)].get() : nullptr;
}

// Goes through the tree from top to bottom, parents before children: into the node if it has
// children, otherwise to the next sibling of the node or of its nearest ancestor that has one. If
// A holds B, B holds C, and D follows A, then C leads to D by way of B and A.
TTreeNode* TTreeNode::GetNext() const {
    if (HasChildren()) return GetFirstChild();
    for (const TTreeNode* N = this; N; N = N->FParent)
        if (TTreeNode* S = N->GetNextSibling()) return S;
    return nullptr;
}

// The reverse of GetNext: the last and deepest descendant of the previous sibling, or the parent
// when there is no previous sibling.
TTreeNode* TTreeNode::GetPrev() const {
    TTreeNode* S = GetPrevSibling();
    if (!S) return FParent;
    while (S->HasChildren())
        S = S->GetLastChild();
    return S;
}

// Does not make an item just to ask it: a node without one counts as closed.
bool TTreeNode::Expanded() const {
    return FItem && FItem->isExpanded();
}

void TTreeNode::SetExpanded(bool Value) {
    // A node without an item was never open.
    if (!Value && !FItem) return;
    // An item outside the widget forgets that it is open, and an open one shows its children.
    if (FOwner) {
        FOwner->AttachPending();
        if (Value) FOwner->MakeChildItems(this);
    }
    // For a node deep in the tree, Item makes the items of its ancestors as well, but opens none
    // of them.
    if (QTreeWidgetItem* I = Item()) I->setExpanded(Value);
}

// With Recurse, the announced nodes of the whole branch are made and given items, so on a large
// tree this costs all that the late making saves.
void TTreeNode::Expand(bool Recurse) {
    SetExpanded(true);
    if (!Recurse) return;
    // Where SetExpanded has made the children already, this finds none announced and returns.
    if (FOwner) FOwner->MakeChildren(this);
    for (auto& C : FChildren)
        C->Expand(true);
}

void TTreeNode::Collapse(bool Recurse) {
    SetExpanded(false);
    // Children not made yet were never open.
    if (Recurse)
        for (auto& C : FChildren)
            C->Collapse(true);
}

bool TTreeNode::Selected() const {
    return TreeView() && TreeView()->Selected() == this;
}

// Clearing acts only if this node is the selected one, so that setting false on another node
// leaves the selection alone.
void TTreeNode::SetSelected(bool Value) {
    if (!TreeView()) return;
    if (Value)
        TreeView()->SetSelected(this);
    else if (Selected())
        TreeView()->SetSelected(nullptr);
}

void TTreeNode::MakeVisible() {
    // A root still waiting in the list has an item without a widget, and there would be nothing to
    // scroll.
    if (FOwner) FOwner->AttachPending();
    if (QTreeWidgetItem* I = Item(); I && I->treeWidget()) I->treeWidget()->scrollToItem(I);
}

// The node is destroyed in this call, so neither it nor its descendants may be used afterwards.
void TTreeNode::Delete() {
    FOwner->Delete(this);
}

// Reads a count of roots and then the records, each followed directly by the records of its
// children. The Unicode form begins with a version byte and holds text in 16-bit units; the other
// form goes through Decode, or is taken as Latin-1 if there is none. A stack of lists being filled
// takes the place of recursion. Bad versions, counts and depths throw EReadError, and the caller
// then gets no nodes at all.
std::vector<TTreeNodeInfo>
ReadTreeNodeStream(const QByteArray& Data, bool Unicode,
                   const std::function<QString(const QByteArray&)>& Decode) {
    TDataReader In(Data, QStringLiteral("Tree node data ends early"));
    int Version = 0; // the 8-bit form
    if (Unicode) {
        Version = In.U8();
        if (Version < 1 || Version > 4)
            throw EReadError(
                QStringLiteral("Tree node data of version %1 is not known").arg(Version));
    }
    // Versions 2 and 4 hold 64 bits of node data instead of 32; versions 3 and 4 add the expanded
    // image index and the enabled byte.
    const bool Wide = Version == 2 || Version == 4;
    const bool Expanded = Version >= 3;
    // The smallest record, so that no count can promise more nodes than the bytes hold.
    const qsizetype MinRecord = 4 + 24 + (Wide ? 4 : 0) + (Expanded ? 5 : 0) + 1;
    std::vector<TTreeNodeInfo> Roots;
    // List is where the next record of this level goes, and Left is how many records the level
    // still lacks.
    struct TFrame {
        std::vector<TTreeNodeInfo>* List;
        int64_t Left;
    };
    const int32_t Top = In.I32();
    // With 100 bytes left and records of at least 29, 100 / 29 gives 3, so a count of 4 is refused
    // before anything is read for it.
    if (Top < 0 || Top > In.Left() / MinRecord)
        throw EReadError(QStringLiteral("Tree node data has an invalid count"));
    std::vector<TFrame> Stack{{&Roots, Top}};
    while (!Stack.empty()) {
        // Deeper trees than this are damage, and would exhaust the stack of whoever frees them.
        if (Stack.size() > 1000)
            throw EReadError(QStringLiteral("Tree nodes are nested too deeply"));
        // This reference points into the stack's own storage and is void after a push, so the push
        // comes last in the loop.
        TFrame& F = Stack.back();
        if (F.Left == 0) {
            Stack.pop_back();
            continue;
        }
        --F.Left;
        const int32_t Size = In.I32();
        // Taken after the size field, because Size counts only the bytes that follow it.
        const int64_t Start = In.Pos();
        In.Need(Size);
        TTreeNodeInfo N;
        N.ImageIndex = In.I32();
        N.SelectedIndex = In.I32();
        N.StateIndex = In.I32();
        N.OverlayIndex = In.I32();
        if (Expanded) N.ExpandedImageIndex = In.I32();
        N.Data = Wide ? In.I64() : In.I32();
        const int32_t Count = In.I32();
        if (Expanded) N.Enabled = In.U8() != 0;
        // One byte holds the length, so a text has at most 255 units; the Unicode form takes two
        // bytes for each.
        const int L = In.U8();
        if (Unicode) {
            In.Need(2 * int64_t(L));
            QString S(L, Qt::Uninitialized);
            for (int I = 0; I < L; ++I)
                S[I] = QChar(In.U16());
            N.Text = S;
        } else {
            const QByteArray Text = In.Bytes(L);
            N.Text = Decode ? Decode(Text) : QString::fromLatin1(Text);
        }
        // The record's size wins over what was read, so that fields of a newer writer are
        // skipped; a record that holds more than its size says fails the skip.
        In.Skip(Size - (In.Pos() - Start));
        // Checked after the skip, so that only bytes beyond this record count as room for its
        // children.
        if (Count < 0 || Count > In.Left() / MinRecord)
            throw EReadError(QStringLiteral("Tree node data has an invalid count"));
        F.List->push_back(std::move(N));
        if (Count > 0) {
            // The pointer stays good while it is in use: nothing is added to the parent's list
            // until the frame of the children has been popped, so the list cannot move its
            // elements before then.
            std::vector<TTreeNodeInfo>* Children = &F.List->back().Children;
            Stack.push_back({Children, Count});
        }
    }
    return Roots;
}

// Both stored forms end in the same nodes: Data is the 8-bit stream, NodeData the one with a
// version byte.
const TClassInfo& TTreeNodes::StaticClassInfo() {
    static const TClassInfo Info("TTreeNodes", &TPersistent::StaticClassInfo(), nullptr, {},
                                 {
                                     Prop::Stored("Data", &TTreeNodes::ReadData),
                                     Prop::Stored("NodeData", &TTreeNodes::ReadNodeData),
                                 });
    return Info;
}

TTreeNodes::TTreeNodes(TCustomTreeView* Owner) : FOwner(Owner) {}

TTreeNodes::~TTreeNodes() {
    // Roots still waiting in FPending need no care of their own: that list holds bare pointers,
    // and each item is deleted by its node.
    FRoots.clear();
}

// Steps through the tree from the first node, so the cost grows with the index; a loop over the
// whole tree is cheaper with GetNext. An index below zero or past the end gives null.
TTreeNode* TTreeNodes::Item(int Index) const {
    if (Index < 0) return nullptr;
    TTreeNode* N = GetFirstNode();
    for (; N && Index > 0; --Index)
        N = N->GetNext();
    return N;
}

// A null parent stands for the root level, here and in the methods that take a parent.
std::vector<std::unique_ptr<TTreeNode>>& TTreeNodes::ListOf(TTreeNode* Parent) {
    return Parent ? Parent->FChildren : FRoots;
}

// Only the nodes from From on have moved. After an insertion at 2 in a list of five, the nodes now
// at 2 to 5 get new numbers, and 0 and 1 keep theirs.
void TTreeNodes::Renumber(std::vector<std::unique_ptr<TTreeNode>>& List, size_t From) {
    for (size_t I = From; I < List.size(); ++I)
        List[I]->FIndex = int(I);
}

// The adding methods all end here. The node is linked and numbered first; then its item is made
// now, made later with those of its siblings, or held back with the waiting roots, depending on
// the parent and on whether an update is running. The addition handler comes last and finds the
// node in its place.
TTreeNode* TTreeNodes::InsertNode(TTreeNode* Parent, int Index, const QString& Text) {
    // An announced child comes before any added beside it.
    if (Parent != FMaking) MakeChildren(Parent);
    std::unique_ptr<TTreeNode> Owned =
        FOwner ? FOwner->CreateNode() : std::make_unique<TTreeNode>(this);
    TTreeNode* N = Owned.get();
    N->FOwner = this;
    N->FParent = Parent;
    N->FText = Text;
    auto& List = ListOf(Parent);
    // An index out of range is moved to the nearest end: in a list of three, -1 becomes 0 and 99
    // becomes 3, which appends.
    Index = std::clamp(Index, 0, int(List.size()));
    List.insert(List.begin() + Index, std::move(Owned));
    Renumber(List, size_t(Index));
    ++FCount;
    if (Parent && !Parent->FChildItems) {
        // While a book fills, the children of an entry wait for the entry to open: an item
        // costs more than its node, and most entries of a large contents are never opened.
        if ((FOwner && FUpdateCount > 0 && FChildItemsLater) || Parent == FMaking) {
            // The first waiting child gives its parent the mark of an entry that can be opened,
            // since the widget sees no child items there yet.
            if (Parent->FItem && List.size() == 1)
                Parent->FItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        } else {
            MakeChildItems(Parent);
        }
    } else if (Parent) {
        // Once the parent's child items are made they match its children one for one, so the
        // node's index is also the item's.
        N->FItem = new TNodeItem(N);
        Parent->FItem->insertChild(Index, N->FItem);
    } else if (FOwner && FUpdateCount > 0 && Index == int(List.size()) - 1) {
        N->FItem = new TNodeItem(N);
        FPending.append(N->FItem);
    } else {
        N->FItem = new TNodeItem(N);
        // The index counts the waiting roots too. With three of them waiting and a root inserted
        // at 1, the widget must have those three before position 1 means the same place in it.
        AttachPending();
        if (FOwner) FOwner->TreeWidget()->insertTopLevelItem(Index, N->FItem);
    }
    if (FOwner) {
        FOwner->UpdateNodeImages(N);
        // An announced child changes nothing its parent shows.
        if (Parent && Parent != FMaking) FOwner->UpdateNodeImages(Parent);
        if (FOwner->FOnAddition) FOwner->FOnAddition(FOwner, N);
    }
    return N;
}

// Announces children that the maker will add when they are needed. Count is the number of direct
// children, Below the number of nodes in the whole branch, the children included, hence never less
// than Count. Nothing happens for a node that has children already or when there is no maker.
void TTreeNodes::AddChildrenLater(TTreeNode* Node, int Count, int Below) {
    if (!Node || Count <= 0 || Below < Count || !Node->FChildren.empty() || !FChildMaker) return;
    Node->FChildrenLater += Count;
    Node->FBranchLater += Below;
    // The whole branch counts at once. For 3 children with 10 nodes in all, the count rises by 10;
    // MakeChildren takes the 10 off again, the 3 add themselves, and the maker announces the other
    // 7 below them.
    FCount += Below;
    // A handler told of every addition is told of these now, as they come in.
    if (Node->FChildItems || (FOwner && FOwner->FOnAddition)) {
        MakeChildren(Node);
        return;
    }
    if (Node->FItem) Node->FItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void TTreeNodes::MakeChildren(TTreeNode* Node) {
    if (!Node || Node->FChildrenLater == 0) return;
    // Cleared before the maker runs, so that a call back into this method for the same node
    // returns at once instead of making the children twice.
    Node->FChildrenLater = 0;
    // The children made count themselves, and announce what lies below them.
    FCount -= std::exchange(Node->FBranchLater, 0);
    if (!FChildMaker) return;
    // The maker can lead to another node's children being made, so the outer node is kept and put
    // back afterwards. While FMaking is set, InsertNode leaves the items of that node's children
    // to MakeChildItems.
    TTreeNode* const Outer = std::exchange(FMaking, Node);
    FChildMaker(Node);
    FMaking = Outer;
}

// Appends to the level of Sibling, wherever Sibling stands in it; null means the root level.
TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const QString& Text) {
    TTreeNode* P = Sibling ? Sibling->FParent : nullptr;
    return InsertNode(P, int(ListOf(P).size()), Text);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* Sibling, const QString& Text) {
    return InsertNode(Sibling ? Sibling->FParent : nullptr, 0, Text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const QString& Text) {
    // At the end of the children announced too.
    if (Parent != FMaking) MakeChildren(Parent);
    return InsertNode(Parent, int(ListOf(Parent).size()), Text);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, const QString& Text) {
    return InsertNode(Parent, 0, Text);
}

// The new node takes the place of Sibling and pushes it one further; without a sibling it goes to
// the end of the roots.
TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, const QString& Text) {
    if (!Sibling) return Add(nullptr, Text);
    return InsertNode(Sibling->FParent, Sibling->Index(), Text);
}

void TTreeNodes::Delete(TTreeNode* Node) {
    if (!Node) return;
    // The node deletes its item, so an item still in the waiting list would leave a dangling
    // pointer there.
    AttachPending();
    // The node and its descendants, each told to the deletion handler.
    const bool Told = FOwner && FOwner->FOnDeletion;
    // The list grows while it is gone through, so the loop uses an index; an iterator would not
    // survive the growth. Parents come before their children.
    std::vector<TTreeNode*> Gone{Node};
    int Later = 0;
    for (size_t I = 0; I < Gone.size(); ++I) {
        // A handler is told of every node that goes, made for it if need be.
        if (Told) MakeChildren(Gone[I]);
        // Announced nodes that were never made are in the count as well. A node with two children,
        // one of which has 5 announced below it, lowers the count by 3 + 5 = 8.
        Later += Gone[I]->FBranchLater;
        for (auto& C : Gone[I]->FChildren)
            Gone.push_back(C.get());
    }
    // The handler is called before anything is freed, so it can still read each node and its
    // relatives.
    if (Told)
        for (TTreeNode* N : Gone)
            FOwner->FOnDeletion(FOwner, N);
    FCount -= int(Gone.size()) + Later;
    TTreeNode* Parent = Node->FParent;
    auto& List = ListOf(Parent);
    // Read now, because the erase below destroys the node together with its branch and their
    // items.
    const int Place = Node->Index();
    List.erase(List.begin() + Place);
    Renumber(List, size_t(Place));
    // The mark may have been forced on for waiting children; with the last child gone it has to
    // follow the real state again.
    if (Parent && List.empty() && Parent->FItem)
        Parent->FItem->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (Parent && FOwner) FOwner->UpdateNodeImages(Parent);
}

// Sorts one level and leaves the order further down as it is. Nodes that Less finds equal keep
// their order. The node list is sorted first, and the items, if made, are then put back in the
// same order with their open, current and selected states.
void TTreeNodes::SortChildren(TTreeNode* Parent,
                              const std::function<bool(const TTreeNode*, const TTreeNode*)>& Less) {
    // For the root level, items still waiting would be missing from the widget when its items are
    // taken out and put back.
    AttachPending();
    MakeChildren(Parent);
    auto& List = ListOf(Parent);
    if (List.size() < 2) return;
    std::stable_sort(List.begin(), List.end(),
                     [&Less](const auto& A, const auto& B) { return Less(A.get(), B.get()); });
    Renumber(List, 0);
    // Children without items get them in the new order when they are needed.
    if (!FOwner || !FOwner->TreeWidget() || (Parent && !Parent->FChildItems)) return;
    QTreeWidget* W = FOwner->TreeWidget();
    // Taking the items out makes the view forget which of them were open or marked.
    std::vector<TTreeNode*> Open, Marked;
    if (Parent && Parent->Expanded()) Open.push_back(Parent);
    std::vector<TTreeNode*> Stack;
    Stack.reserve(List.size());
    for (auto& N : List)
        Stack.push_back(N.get());
    while (!Stack.empty()) {
        TTreeNode* N = Stack.back();
        Stack.pop_back();
        if (N->Expanded()) Open.push_back(N);
        if (N->FItem && N->FItem->isSelected()) Marked.push_back(N);
        for (auto& C : N->FChildren)
            Stack.push_back(C.get());
    }
    // Read before the items are taken out, because the widget then loses its current item.
    TTreeNode* Current = FOwner->Selected();
    // The current item goes and comes back below; without the blocker the change handler would
    // hear of a selection that in the end stays the same.
    const QSignalBlocker Quiet(W);
    QTreeWidgetItem* Holder = Parent ? Parent->FItem : W->invisibleRootItem();
    // The returned list can be dropped: the nodes still hold the pointers, and the items go back
    // in below.
    Holder->takeChildren();
    QList<QTreeWidgetItem*> Items;
    Items.reserve(qsizetype(List.size()));
    for (auto& N : List)
        Items.append(N->FItem);
    Holder->addChildren(Items);
    for (TTreeNode* N : Open)
        N->FItem->setExpanded(true);
    // Comes before the marks are restored, because making an item current can change which items
    // are selected.
    if (Current) W->setCurrentItem(Current->FItem);
    for (TTreeNode* N : Marked)
        N->FItem->setSelected(true);
}

// Drops all nodes and the child maker. The deletion handler hears of each node while the tree is
// still whole, with announced nodes made for it first.
void TTreeNodes::Clear() {
    if (FRoots.empty()) {
        // Even an empty tree may have a maker set, which would otherwise stay for the next
        // contents.
        FChildMaker = nullptr;
        return;
    }
    BeginUpdate();
    const bool Told = FOwner && FOwner->FOnDeletion;
    std::vector<TTreeNode*> All;
    for (auto& R : FRoots)
        All.push_back(R.get());
    for (size_t I = 0; I < All.size(); ++I) {
        if (Told) MakeChildren(All[I]);
        for (auto& C : All[I]->FChildren)
            All.push_back(C.get());
    }
    if (Told)
        for (TTreeNode* N : All)
            FOwner->FOnDeletion(FOwner, N);
    // The widget drops all its items at once: taking them out one by one costs a search of the
    // siblings for each.
    if (FOwner && FOwner->TreeWidget()) {
        // The widget deletes these items in its clear. The nodes must forget them first, or their
        // destructors would delete them again.
        for (TTreeNode* N : All)
            N->FItem = nullptr;
        const QSignalBlocker Quiet(FOwner->TreeWidget());
        FOwner->TreeWidget()->clear();
        // The waiting roots never reached the widget, so its clear does not free their items.
        qDeleteAll(std::exchange(FPending, {}));
    }
    FCount = 0;
    // Leaves first, so that no node frees a chain of descendants on the stack.
    for (auto I = All.rbegin(); I != All.rend(); ++I)
        (*I)->FChildren.clear();
    FRoots.clear();
    // What the maker holds (a book's entry) goes with the nodes it would have made.
    FChildMaker = nullptr;
    EndUpdate();
}

// Updates nest, and only the outermost pair acts: Clear opens its own update inside that of
// ReadData, and the view stays frozen until ReadData ends its one.
void TTreeNodes::BeginUpdate() {
    if (FUpdateCount++ == 0 && FOwner && FOwner->TreeWidget())
        FOwner->TreeWidget()->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate() {
    // An end without a beginning is ignored, so that the counter cannot go below zero.
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0 && FOwner && FOwner->TreeWidget()) {
        // The roots gathered during the update go into the widget in one insertion, before it may
        // paint again.
        AttachPending();
        FOwner->TreeWidget()->setUpdatesEnabled(true);
        // UpdateNodeImages does nothing during an update, so one repaint makes up for all the
        // calls it passed over.
        FOwner->UpdateAllImages();
    }
}

// Needed before anything that relies on the widget's rows or on an item being inside the widget;
// with nothing waiting it returns at once.
void TTreeNodes::AttachPending() {
    if (FPending.isEmpty() || !FOwner || !FOwner->TreeWidget()) return;
    // The held back roots are the last of the root level, in order.
    QTreeWidget* W = FOwner->TreeWidget();
    W->insertTopLevelItems(W->topLevelItemCount(), std::exchange(FPending, {}));
}

// Gives all children of a node their items in one go. It runs when the node opens, when the item
// of a child is asked for, and when a child is added outside the cases where items wait. A second
// call does nothing.
void TTreeNodes::MakeChildItems(TTreeNode* Parent) {
    if (!Parent || Parent->FChildItems) return;
    QTreeWidgetItem* Holder = Parent->Item();
    if (!Holder) return;
    // Has to come before the flag is set. With FChildItems already true, InsertNode would give
    // each child made here an item, and the loop below would make a second one.
    MakeChildren(Parent);
    Parent->FChildItems = true;
    // The real child items now decide whether the entry can be opened; if the maker added none,
    // the mark goes away.
    Holder->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    QList<QTreeWidgetItem*> Items;
    Items.reserve(qsizetype(Parent->FChildren.size()));
    for (auto& C : Parent->FChildren) {
        C->FItem = new TNodeItem(C.get());
        // Its own children wait for it to open; the view offers to open it all the same.
        if (C->HasChildren()) C->FItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        Items.append(C->FItem);
    }
    Holder->addChildren(Items);
}

// Null for no item and for an item of another type, so results from the widget can be passed in
// untested.
TTreeNode* TTreeNodes::NodeOf(const QTreeWidgetItem* Item) const {
    return Item && Item->type() == NodeItemType ? static_cast<const TNodeItem*>(Item)->Node()
                                                : nullptr;
}

void TTreeNodes::Load(const std::vector<TTreeNodeInfo>& Nodes, TTreeNode* Parent) {
    // Iterative, so that a deep chain of nodes cannot exhaust the stack.
    struct TFrame {
        const std::vector<TTreeNodeInfo>* List;
        size_t Next;
        TTreeNode* Parent;
    };
    std::vector<TFrame> Stack{{&Nodes, 0, Parent}};
    while (!Stack.empty()) {
        // As in the stream reader, the reference is void after a push, so the push ends the loop
        // body. Info points into the caller's list and is not affected.
        TFrame& F = Stack.back();
        if (F.Next == F.List->size()) {
            Stack.pop_back();
            continue;
        }
        const TTreeNodeInfo& Info = (*F.List)[F.Next++];
        TTreeNode* N = AddChild(F.Parent, Info.Text);
        // The fields are set directly, not through the setters, so that the images are asked for
        // once, when all the values are in.
        N->FImageIndex = Info.ImageIndex;
        N->FSelectedIndex = Info.SelectedIndex;
        N->FStateIndex = Info.StateIndex;
        N->FOverlayIndex = Info.OverlayIndex;
        N->FData = intptr_t(Info.Data);
        if (FOwner) FOwner->UpdateNodeImages(N);
        if (!Info.Children.empty()) Stack.push_back({&Info.Children, 0, N});
    }
}

void TTreeNodes::ReadData(TReader& Reader) {
    const QByteArray Bytes = Reader.ReadBinary();
    // The stream is parsed completely before Clear, so damaged data throws while the old nodes are
    // still in place.
    const auto Nodes = ReadTreeNodeStream(
        Bytes, false, [&Reader](const QByteArray& B) { return Reader.DecodeText(B); });
    BeginUpdate();
    Clear();
    Load(Nodes, nullptr);
    EndUpdate();
}

void TTreeNodes::ReadNodeData(TReader& Reader) {
    // Parsed before the old nodes go, as in ReadData. The text is in 16-bit units already, so no
    // decoder is passed.
    const auto Nodes = ReadTreeNodeStream(Reader.ReadBinary(), true, {});
    BeginUpdate();
    Clear();
    Load(Nodes, nullptr);
    EndUpdate();
}

const TClassInfo& TCustomTreeView::StaticClassInfo() {
    static const TClassInfo Info("TCustomTreeView", &TWinControl::StaticClassInfo(),
                                 CreateInstance<TCustomTreeView>, {});
    return Info;
}

const TClassInfo& TTreeView::StaticClassInfo() {
    static const TClassInfo Info(
        "TTreeView", &TCustomTreeView::StaticClassInfo(), CreateInstance<TTreeView>,
        {
            Prop::KeepInt("BorderWidth"),
            Prop::Bool("AutoExpand", &TTreeView::SetAutoExpand),
            Prop::Enum("BorderStyle", BorderStyleInfo, &TTreeView::SetBorderStyle),
            Prop::Int("ChangeDelay", &TTreeView::SetChangeDelay),
            Prop::Bool("HideSelection", &TTreeView::SetHideSelection),
            Prop::Bool("HotTrack", &TTreeView::SetHotTrack),
            Prop::Ref("Images", "TCustomImageList", &TTreeView::SetImages),
            Prop::Int("Indent", &TTreeView::SetIndent),
            Prop::Object("Items", &TTreeView::Items),
            Prop::Bool("MultiSelect", &TTreeView::SetMultiSelect),
            Prop::KeepSet("MultiSelectStyle", MultiSelectStyleInfo),
            Prop::Bool("ReadOnly", &TTreeView::SetReadOnly),
            Prop::Bool("RightClickSelect", &TTreeView::SetRightClickSelect),
            Prop::Bool("RowSelect", &TTreeView::SetRowSelect),
            Prop::Bool("ShowButtons", &TTreeView::SetShowButtons),
            Prop::Bool("ShowLines", &TTreeView::SetShowLines),
            Prop::Bool("ShowRoot", &TTreeView::SetShowRoot),
            Prop::Enum("SortType", SortTypeInfo, &TTreeView::SetSortType),
            Prop::Ref("StateImages", "TCustomImageList", &TTreeView::SetStateImages),
            Prop::Bool("ToolTips", &TTreeView::SetToolTips),
            Prop::Hide("Caption"),
            Prop::Event("OnChange", &TTreeView::FOnChange),
            Prop::Event("OnChanging", &TTreeView::FOnChanging),
            Prop::Event("OnCollapsed", &TTreeView::FOnCollapsed),
            Prop::Event("OnCollapsing", &TTreeView::FOnCollapsing),
            Prop::Event("OnCompare", &TTreeView::FOnCompare),
            Prop::Event("OnDeletion", &TTreeView::FOnDeletion),
            Prop::Event("OnAddition", &TTreeView::FOnAddition),
            Prop::Event("OnExpanded", &TTreeView::FOnExpanded),
            Prop::Event("OnExpanding", &TTreeView::FOnExpanding),
            Prop::Event("OnGetImageIndex", &TTreeView::FOnGetImageIndex),
            Prop::Event("OnGetSelectedIndex", &TTreeView::FOnGetSelectedIndex),
            Prop::KeepEvent("OnAdvancedCustomDraw"),
            Prop::KeepEvent("OnAdvancedCustomDrawItem"),
            Prop::KeepEvent("OnCreateNodeClass"),
            Prop::KeepEvent("OnCustomDraw"),
            Prop::KeepEvent("OnCustomDrawItem"),
            Prop::KeepEvent("OnEdited"),
            Prop::KeepEvent("OnEditing"),
            Prop::KeepEvent("OnCancelEdit"),
            Prop::KeepEvent("OnHint"),
        });
    return Info;
}

TCustomTreeView::TCustomTreeView(TComponent* Owner)
    : TWinControl(Owner, new QTreeWidget), FItems(std::make_unique<TTreeNodes>(this)) {
    QTreeWidget* T = TreeWidget();
    T->setHeaderHidden(true);
    T->setColumnCount(1);
    T->setIndentation(FIndent);
    T->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetTabStop(true);
    RaiseMouseEventsFrom(this, T);
    QObject::connect(T, &QTreeWidget::currentItemChanged,
                     [this](QTreeWidgetItem* Current, QTreeWidgetItem* Previous) {
                         // The entry left and the entry reached may each show another picture now,
                         // so both are asked for their images before the change is reported.
                         if (TTreeNode* P = FItems->NodeOf(Previous)) UpdateNodeImages(P);
                         TTreeNode* N = FItems->NodeOf(Current);
                         if (N) UpdateNodeImages(N);
                         Change(N);
                     });
    QObject::connect(T, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* I) {
        TTreeNode* N = FItems->NodeOf(I);
        // When the user opens an entry, its children may not have items yet or may only be
        // announced; this makes them. After SetExpanded they exist already and the call returns at
        // once.
        FItems->MakeChildItems(N);
        UpdateNodeImages(N);
        if (FOnExpanded) FOnExpanded(this, N);
    });
    QObject::connect(T, &QTreeWidget::itemCollapsed, [this](QTreeWidgetItem* I) {
        TTreeNode* N = FItems->NodeOf(I);
        UpdateNodeImages(N);
        if (FOnCollapsed) FOnCollapsed(this, N);
    });
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
}

TCustomTreeView::~TCustomTreeView() {
    // The nodes go before the widget that holds their items.
    QObject::disconnect(TreeWidget(), nullptr, nullptr, nullptr);
    FItems.reset();
}

QTreeWidget* TCustomTreeView::TreeWidget() const {
    return static_cast<QTreeWidget*>(Widget());
}

std::unique_ptr<TTreeNode> TCustomTreeView::CreateNode() {
    return std::make_unique<TTreeNode>(FItems.get());
}

void TCustomTreeView::Change(TTreeNode* Node) {
    if (FOnChange) FOnChange(this, Node);
}

// The widget's current item is taken as the selected node. The result is null without a current
// item and also when FItems is gone.
TTreeNode* TCustomTreeView::Selected() const {
    return TreeWidget() && FItems ? FItems->NodeOf(TreeWidget()->currentItem()) : nullptr;
}

void TCustomTreeView::SetSelected(TTreeNode* Node) {
    FItems->AttachPending();
    // Its groups open first: the view tells a screen reader of the new current entry by its
    // row among the rows shown, and an entry inside a closed group had none (the reader was told
    // of the header).
    if (Node) Node->MakeVisible();
    // Change is not called here; it follows from the widget's signal, so choosing the node that is
    // already current reports nothing.
    TreeWidget()->setCurrentItem(Node ? Node->Item() : nullptr);
}

TTreeNode* TCustomTreeView::TopItem() const {
    FItems->AttachPending();
    return FItems->NodeOf(TreeWidget()->itemAt(0, 0));
}

// The point is in the coordinates of the viewport; null means that no entry lies there.
TTreeNode* TCustomTreeView::GetNodeAt(int X, int Y) const {
    FItems->AttachPending();
    return FItems->NodeOf(TreeWidget()->itemAt(X, Y));
}

void TCustomTreeView::SetAutoExpand(bool Value) {
    FAutoExpand = Value;
    TreeWidget()->setExpandsOnDoubleClick(!Value);
}

void TCustomTreeView::SetBorderStyle(TBorderStyle Value) {
    FBorderStyle = Value;
    TreeWidget()->setFrameShape(Value == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TCustomTreeView::SetHideSelection(bool Value) {
    FHideSelection = Value;
    // Keeping the selection shown without focus: the inactive highlight equals the active one.
    QPalette P = TreeWidget()->palette();
    // Both cases take their colours from a fresh palette, not from the widget's, so turning the
    // option on again brings back the colours it had changed.
    const QPalette App;
    P.setColor(QPalette::Inactive, QPalette::Highlight,
               Value ? App.color(QPalette::Inactive, QPalette::Highlight)
                     : App.color(QPalette::Active, QPalette::Highlight));
    P.setColor(QPalette::Inactive, QPalette::HighlightedText,
               Value ? App.color(QPalette::Inactive, QPalette::HighlightedText)
                     : App.color(QPalette::Active, QPalette::HighlightedText));
    TreeWidget()->setPalette(P);
}

void TCustomTreeView::SetHotTrack(bool Value) {
    FHotTrack = Value;
    TreeWidget()->setMouseTracking(Value);
}

void TCustomTreeView::SetImages(TComponent* Value) {
    // The old list must no longer report to this view, and the new one must, so that Notification
    // can clear the pointer when the list is destroyed.
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = Value;
    // Forces NodeIcon to drop its icons, even if the new list happens to lie at the address of the
    // old one.
    FIconList = nullptr;
    if (Value) Value->FreeNotification(this);
    // A component of another kind is kept as the value but changes no icon size, and NodeIcon
    // gives no pictures for it.
    if (auto* L = dynamic_cast<TCustomImageList*>(Value))
        TreeWidget()->setIconSize(QSize(L->Width(), L->Height()));
    UpdateAllImages();
}

void TCustomTreeView::SetStateImages(TComponent* Value) {
    if (FStateImages) FStateImages->RemoveFreeNotification(this);
    FStateImages = Value;
    if (Value) Value->FreeNotification(this);
}

void TCustomTreeView::SetIndent(int Value) {
    FIndent = std::max(0, Value);
    TreeWidget()->setIndentation(FIndent);
}

void TCustomTreeView::SetShowButtons(bool Value) {
    FShowButtons = Value;
    TreeWidget()->setItemsExpandable(true);
    TreeWidget()->setRootIsDecorated(FShowRoot && FShowButtons);
}

void TCustomTreeView::SetShowLines(bool Value) {
    FShowLines = Value;
}

void TCustomTreeView::SetShowRoot(bool Value) {
    FShowRoot = Value;
    TreeWidget()->setRootIsDecorated(FShowRoot && FShowButtons);
}

void TCustomTreeView::UpdateNodeImages(TTreeNode* Node) {
    // A node without an item shows nothing, a node whose handlers are running would ask itself
    // again without end, and during an update EndUpdate repaints at the close.
    if (!Node || !Node->HasItem() || Node == FImagesAsked || (FItems && FItems->Updating())) return;
    AskImages(Node);
    // The item asks again as it is drawn. Announcing the change of one row makes the view find
    // that row, a walk over the rows above it, for every node of an expand all; a repaint of the
    // visible rows, made once by the event loop for many changes, does not grow with the tree.
    TreeWidget()->viewport()->update();
}

void TCustomTreeView::AskImages(TTreeNode* Node) {
    // A handler that sets the indexes it is asked for comes back through UpdateNodeImages; the
    // view draws them when the handlers are done.
    if (Node == FImagesAsked) return;
    // A handler may touch another node and so ask for that one's images in between; the outer node
    // is put back so that its guard still holds afterwards.
    TTreeNode* const Outer = std::exchange(FImagesAsked, Node);
    if (FOnGetImageIndex) FOnGetImageIndex(this, Node);
    if (FOnGetSelectedIndex) FOnGetSelectedIndex(this, Node);
    FImagesAsked = Outer;
}

// Called as the view draws an entry. The handlers run first, since they may set the indexes read
// below; the finished icon is then kept under its pair of indexes and shared by the nodes that
// have the same pair.
QIcon TCustomTreeView::NodeIcon(TTreeNode* Node) {
    AskImages(Node);
    auto* List = dynamic_cast<TCustomImageList*>(FImages);
    if (!List) return {};
    // A window moved to a screen of another scale needs the pictures of that scale.
    const qreal Ratio = TreeWidget()->devicePixelRatioF();
    // The kept icons hold for one list, one state of its pictures and one screen scale; a change
    // in any of the three empties them.
    if (List != FIconList || List->Generation() != FIconGeneration || Ratio != FIconRatio) {
        FIcons.clear();
        FIconList = List;
        FIconGeneration = List->Generation();
        FIconRatio = Ratio;
    }
    // The indexes may come from outside (a book's contents): any outside the list stands for
    // no image, so that at most one icon is kept per pair of images.
    const auto InList = [Count = List->Count()](int Index) {
        return Index >= 0 && Index < Count ? Index : -1;
    };
    // In a list of five images, the indexes 2 and 9 become 2 and -1, and the icon gets a normal
    // picture only.
    const int Normal = InList(Node->ImageIndex()), Selected = InList(Node->SelectedIndex());
    if (Normal < 0 && Selected < 0) return {};
    // Made is true only the first time a pair is seen, so the pictures are fetched from the list
    // once and later draws find the finished icon.
    auto [At, Made] = FIcons.try_emplace({Normal, Selected});
    if (Made) {
        if (Normal >= 0)
            At->second.addPixmap(QPixmap::fromImage(List->GetImage(Normal, Ratio)), QIcon::Normal);
        if (Selected >= 0)
            At->second.addPixmap(QPixmap::fromImage(List->GetImage(Selected, Ratio)),
                                 QIcon::Selected);
    }
    return At->second;
}

void TCustomTreeView::UpdateAllImages() {
    // Every item asks again when drawn.
    TreeWidget()->viewport()->update();
}

void TCustomTreeView::Notification(TComponent* Component, TOperation Operation) {
    TWinControl::Notification(Component, Operation);
    if (Operation != opRemove) return;
    if (Component == FImages) {
        FImages = nullptr;
        FIconList = nullptr;
        // The notice can arrive when the nodes are gone, and then there is nothing left to
        // repaint.
        if (FItems) UpdateAllImages();
    }
    // Tested apart from FImages, because one list may serve as both.
    if (Component == FStateImages) FStateImages = nullptr;
}
