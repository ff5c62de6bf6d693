// Common controls: the status bar with its panels or simple text, and the tree view with its
// nodes, read from the platform's saved node stream.
#pragma once

#include "platform/controls/StdCtrls.h"

#include <QIcon>
#include <QList>
#include <map>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QSizeGrip;
class TCustomImageList;
class TCustomTreeView;

enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
enum TStatusPanelStyle { psText, psOwnerDraw };
extern const TEnumInfo StatusPanelBevelInfo, StatusPanelStyleInfo;

class TStatusPanel : public TCollectionItem {
    QBV_PERSISTENT(TStatusPanel)
public:
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TStatusPanelBevel Bevel() const { return FBevel; }
    void SetBevel(TStatusPanelBevel Value);
    TStatusPanelStyle Style() const { return FStyle; }
    void SetStyle(TStatusPanelStyle Value);
    const QString& Text() const { return FText; }
    void SetText(const QString& Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);

private:
    void Changed();
    TAlignment FAlignment = taLeftJustify;
    TStatusPanelBevel FBevel = pbLowered;
    TStatusPanelStyle FStyle = psText;
    QString FText;
    int FWidth = 50;
};

class TStatusPanels : public TCollection {
    QBV_PERSISTENT(TStatusPanels)
public:
    TStatusPanels();
    TStatusPanel* Items(int Index) const {
        return static_cast<TStatusPanel*>(TCollection::Items(Index));
    }
    TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
};

class TStatusBar : public TWinControl {
    QBV_PERSISTENT(TStatusBar)
public:
    explicit TStatusBar(TComponent* Owner);
    ~TStatusBar() override;

    TStatusPanels* Panels() const { return FPanels.get(); }
    // One text over the whole bar instead of the panels.
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool Value);
    const QString& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const QString& Value);
    bool SizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool Value);
    bool AutoHint() const { return FAutoHint; }
    void SetAutoHint(bool Value) { FAutoHint = Value; }
    bool UseSystemFont() const { return FUseSystemFont; }
    void SetUseSystemFont(bool Value) { FUseSystemFont = Value; }
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);

    // The label that shows panel Index (or the simple text, Index -1).
    QLabel* PanelLabel(int Index) const;
    TNotifyEvent FOnHint;

protected:
    void FontChanged() override;

private:
    void UpdatePanels();
    std::unique_ptr<TStatusPanels> FPanels;
    std::vector<QLabel*> FLabels;
    QLabel* FSimpleLabel = nullptr;
    QSizeGrip* FGrip = nullptr;
    bool FSimplePanel = false, FSizeGrip = true, FAutoHint = false, FUseSystemFont = true;
    QString FSimpleText;
    int FBorderWidth = 0;
};

class TTreeNodes;

class TTreeNode {
public:
    explicit TTreeNode(TTreeNodes* Owner);
    virtual ~TTreeNode();
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    TTreeNodes* Owner() const { return FOwner; }
    TCustomTreeView* TreeView() const;
    // The node's item in the widget, made now (with its siblings) if it was not yet.
    QTreeWidgetItem* Item() const;
    // Whether the item is made: the children of an entry that was never open, added while the
    // nodes updated, have none until something needs them.
    bool HasItem() const { return FItem != nullptr; }

    const QString& Text() const { return FText; }
    void SetText(const QString& Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int Value);
    int StateIndex() const { return FStateIndex; }
    void SetStateIndex(int Value) { FStateIndex = Value; }
    int OverlayIndex() const { return FOverlayIndex; }
    void SetOverlayIndex(int Value) { FOverlayIndex = Value; }
    intptr_t Data() const { return FData; }
    void SetData(intptr_t Value) { FData = Value; }

    TTreeNode* Parent() const { return FParent; }
    // Children still to be made count as children; asking for one makes them.
    int Count() const { return int(FChildren.size()) + FChildrenLater; }
    bool HasChildren() const { return Count() > 0; }
    TTreeNode* Item(int Index) const {
        if (FChildrenLater > 0) MakeLaterChildren();
        return FChildren[size_t(Index)].get();
    }
    int Index() const;
    int Level() const;
    TTreeNode* GetFirstChild() const { return HasChildren() ? Item(0) : nullptr; }
    TTreeNode* GetLastChild() const { return HasChildren() ? Item(Count() - 1) : nullptr; }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // Tree order: first child, else next sibling, else the next sibling of an ancestor.
    TTreeNode* GetNext() const;
    TTreeNode* GetPrev() const;
    bool Expanded() const;
    void SetExpanded(bool Value);
    void Expand(bool Recurse = false);
    void Collapse(bool Recurse = false);
    bool Selected() const;
    void SetSelected(bool Value);
    void MakeVisible();
    // Frees the node and its children.
    void Delete();

private:
    friend class TTreeNodes;
    void MakeLaterChildren() const;
    TTreeNodes* FOwner;
    TTreeNode* FParent = nullptr;
    QTreeWidgetItem* FItem = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> FChildren;
    // Children the nodes' maker has not made yet (only while FChildren is empty), and all the
    // nodes below this one they bring.
    int FChildrenLater = 0, FBranchLater = 0;
    // The place among its siblings, kept by every change of the list: a walk of a long flat
    // level must not search for each node.
    int FIndex = -1;
    // Every child has its item, under this node's item.
    bool FChildItems = false;
    QString FText;
    int FImageIndex = 0, FSelectedIndex = 0, FStateIndex = -1, FOverlayIndex = -1;
    intptr_t FData = 0;
};

// One node of a saved node stream, with its children.
struct TTreeNodeInfo {
    QString Text;
    int ImageIndex = 0, SelectedIndex = 0, StateIndex = -1, OverlayIndex = -1;
    int ExpandedImageIndex = -1;
    int64_t Data = 0;
    bool Enabled = true;
    std::vector<TTreeNodeInfo> Children;
};
// The nodes of "Items.Data" (8-bit texts, decoded by Decode) or, with Unicode true, of
// "Items.NodeData" (a version byte, UTF-16 texts). Raises EReadError on a damaged stream.
std::vector<TTreeNodeInfo>
ReadTreeNodeStream(const QByteArray& Data, bool Unicode,
                   const std::function<QString(const QByteArray&)>& Decode);

class TTreeNodes : public TPersistent {
    QBV_PERSISTENT(TTreeNodes)
public:
    explicit TTreeNodes(TCustomTreeView* Owner);
    ~TTreeNodes() override;

    TCustomTreeView* Owner() const { return FOwner; }
    // All nodes, at every level.
    int Count() const { return FCount; }
    TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front().get(); }
    // The node at place Index in tree order.
    TTreeNode* Item(int Index) const;
    int RootCount() const { return int(FRoots.size()); }
    TTreeNode* Root(int Index) const { return FRoots[size_t(Index)].get(); }

    // A sibling of Sibling at the end of its level (the root level when Sibling is null).
    TTreeNode* Add(TTreeNode* Sibling, const QString& Text);
    TTreeNode* AddFirst(TTreeNode* Sibling, const QString& Text);
    TTreeNode* AddChild(TTreeNode* Parent, const QString& Text);
    TTreeNode* AddChildFirst(TTreeNode* Parent, const QString& Text);
    // Before Sibling, on its level.
    TTreeNode* Insert(TTreeNode* Sibling, const QString& Text);
    void Delete(TTreeNode* Node);
    // Puts the children of Parent (the root level when null) in the order of Less, stably; which
    // nodes are open, the current one and the marked ones stay so, and no change is raised.
    void SortChildren(TTreeNode* Parent,
                      const std::function<bool(const TTreeNode*, const TTreeNode*)>& Less);
    void Clear() override;
    // Between the two, nodes added at the end of the root level build their subtrees outside
    // the widget; the last EndUpdate hands them all over in one insertion.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    // Puts the held back roots into the widget now, for anything that needs their items there.
    void AttachPending();
    // Makes the items of Parent's children that have none, in their order.
    void MakeChildItems(TTreeNode* Parent);
    // True: while updating, the children of an entry that was never open get no items until
    // something needs them (the entry opens, a child is chosen, marked or asked for its item).
    // The widget then holds fewer items than there are nodes.
    void SetChildItemsLater(bool Value) { FChildItemsLater = Value; }

    TTreeNode* NodeOf(const QTreeWidgetItem* Item) const;

    // Children made when something first asks for them: Count children of Node, which has none,
    // with Below nodes in all under Node (counted in Count() now), are announced now and made
    // by the maker (with AddChild, without items) when they are needed. With an addition handler
    // set they are made at once. The maker goes with the nodes (Clear), and with it whatever it
    // holds.
    using TChildMaker = std::function<void(TTreeNode* Parent)>;
    void SetChildMaker(TChildMaker Maker) { FChildMaker = std::move(Maker); }
    void AddChildrenLater(TTreeNode* Node, int Count, int Below);
    // Makes Node's children that were announced and not made yet.
    void MakeChildren(TTreeNode* Node);

private:
    friend class TTreeNode;
    TTreeNode* InsertNode(TTreeNode* Parent, int Index, const QString& Text);
    void ReadData(TReader& Reader);
    void ReadNodeData(TReader& Reader);
    void Load(const std::vector<TTreeNodeInfo>& Nodes, TTreeNode* Parent);
    std::vector<std::unique_ptr<TTreeNode>>& ListOf(TTreeNode* Parent);
    static void Renumber(std::vector<std::unique_ptr<TTreeNode>>& List, size_t From);

    TCustomTreeView* FOwner;
    std::vector<std::unique_ptr<TTreeNode>> FRoots;
    // The items of the last roots, added while updating and not yet in the widget. The view
    // announces every row put under an item it holds, a cost per node that grows the fill of
    // a large contents several times over; items outside it cost nothing to fill.
    QList<QTreeWidgetItem*> FPending;
    int FCount = 0;
    int FUpdateCount = 0;
    bool FChildItemsLater = false;
    TChildMaker FChildMaker;
    // The node whose announced children the maker is making now.
    TTreeNode* FMaking = nullptr;
};

enum TSortType { stNone, stData, stText, stBoth };
enum TMultiSelectStyles { msControlSelect, msShiftSelect, msVisibleOnly, msSiblingOnly };
extern const TEnumInfo SortTypeInfo, MultiSelectStyleInfo;

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVExpandingEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVCompareEvent = std::function<void(TObject* Sender, TTreeNode* Node1, TTreeNode* Node2,
                                           int Data, int& Compare)>;

class TCustomTreeView : public TWinControl {
    QBV_PERSISTENT(TCustomTreeView)
public:
    explicit TCustomTreeView(TComponent* Owner);
    ~TCustomTreeView() override;

    TTreeNodes* Items() const { return FItems.get(); }
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* Node);
    TTreeNode* TopItem() const;
    TTreeNode* GetNodeAt(int X, int Y) const;

    bool AutoExpand() const { return FAutoExpand; }
    void SetAutoExpand(bool Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    int ChangeDelay() const { return FChangeDelay; }
    void SetChangeDelay(int Value) { FChangeDelay = Value; }
    // False keeps the selection shown when the tree has no focus.
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    bool HotTrack() const { return FHotTrack; }
    void SetHotTrack(bool Value);
    TComponent* Images() const { return FImages; }
    void SetImages(TComponent* Value);
    TComponent* StateImages() const { return FStateImages; }
    void SetStateImages(TComponent* Value);
    int Indent() const { return FIndent; }
    void SetIndent(int Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool RightClickSelect() const { return FRightClickSelect; }
    void SetRightClickSelect(bool Value) { FRightClickSelect = Value; }
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool Value) { FRowSelect = Value; }
    bool ShowButtons() const { return FShowButtons; }
    void SetShowButtons(bool Value);
    bool ShowLines() const { return FShowLines; }
    void SetShowLines(bool Value);
    bool ShowRoot() const { return FShowRoot; }
    void SetShowRoot(bool Value);
    bool ToolTips() const { return FToolTips; }
    void SetToolTips(bool Value) { FToolTips = Value; }
    TSortType SortType() const { return FSortType; }
    virtual void SetSortType(TSortType Value) { FSortType = Value; }
    bool MultiSelect() const { return FMultiSelect; }
    virtual void SetMultiSelect(bool Value) { FMultiSelect = Value; }

    TTVChangedEvent FOnChange;
    TTVChangingEvent FOnChanging;
    TTVExpandedEvent FOnExpanded, FOnCollapsed, FOnGetImageIndex, FOnGetSelectedIndex, FOnDeletion,
        FOnAddition;
    TTVExpandingEvent FOnExpanding;
    TTVCollapsingEvent FOnCollapsing;
    TTVCompareEvent FOnCompare;

    QTreeWidget* TreeWidget() const;
    // Asks OnGetImageIndex and OnGetSelectedIndex, then draws the node again; nothing during a
    // bulk update of the items, whose end draws them all.
    void UpdateNodeImages(TTreeNode* Node);
    // The node's images as its item is drawn: asked of OnGetImageIndex and OnGetSelectedIndex
    // first.
    QIcon NodeIcon(TTreeNode* Node);
    void Notification(TComponent* Component, TOperation Operation) override;

protected:
    friend class TTreeNodes;
    // The class of new nodes.
    virtual std::unique_ptr<TTreeNode> CreateNode();
    virtual void Change(TTreeNode* Node);
    TColor DefaultColor() const override { return clWindow; }

private:
    void UpdateAllImages();
    void AskImages(TTreeNode* Node);
    std::unique_ptr<TTreeNodes> FItems;
    // One icon per pair of images, made again when the image list changes.
    std::map<std::pair<int, int>, QIcon> FIcons;
    const TCustomImageList* FIconList = nullptr;
    uint32_t FIconGeneration = 0;
    qreal FIconRatio = 1; // the screen scale the icons were made for
    TTreeNode* FImagesAsked = nullptr;
    TComponent* FImages = nullptr;
    TComponent* FStateImages = nullptr;
    bool FAutoExpand = false, FHideSelection = true, FHotTrack = false, FReadOnly = false,
         FRightClickSelect = false, FRowSelect = false, FShowButtons = true, FShowLines = true,
         FShowRoot = true, FToolTips = true, FMultiSelect = false;
    TBorderStyle FBorderStyle = bsSingle;
    int FChangeDelay = 0, FIndent = 19;
    TSortType FSortType = stNone;
};

class TTreeView : public TCustomTreeView {
    QBV_PERSISTENT(TTreeView)
public:
    using TCustomTreeView::TCustomTreeView;
};
