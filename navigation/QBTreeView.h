// The contents tree control: a tree view whose nodes carry a topic and an image number, filled
// from the book's contents, with its own sort setting, multiple selection and drag scrolling.
#pragma once

#include "platform/controls/ComCtrls.h"

#include <QPointer>

#include <memory>
#include <optional>

class QTimer;
class TQBFile;

// Created on first access to a node's topic or image number.
struct TQBTreeNodeData {
    QString Topic;
    int32_t ImageNumber = 0;
};

class TQBTreeView;
struct TLaterContents;

class TQBTreeNode : public TTreeNode {
public:
    TQBTreeNode(TTreeNodes* Owner, TQBTreeView* Tree);
    ~TQBTreeNode() override;

    QString Topic();
    void SetTopic(const QString& Value);
    int32_t ImageNumber();
    // The tree asks for the node's images again.
    void SetImageNumber(int32_t Value);

private:
    friend class TQBTreeView;
    TQBTreeNodeData& NodeData();
    TQBTreeView* FTree;
    // The contents record the node was made from, whose topic and image it takes when first
    // asked; -1 for a node made otherwise.
    int32_t FRecord = -1;
    // In place rather than on the heap: a large contents has one per entry.
    std::optional<TQBTreeNodeData> FData;
};

using TSelectionChangeEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;

// The image a contents entry shows: 0 picks 1 for an entry with children and 11 for one
// without; 1 to 8 are closed/open pairs (odd collapsed, even expanded, whichever of a pair is
// stored); 9 and above as stored.
int ContentsImage(int32_t ImageNumber, bool HasChildren, bool Expanded);

// Where a point of the client area lies for something dragged over the tree.
enum TDragZone { dzNone, dzBottom, dzTop, dzExpand };

class TQBTreeView : public TTreeView {
    QBV_PERSISTENT(TQBTreeView)
public:
    explicit TQBTreeView(TComponent* Owner);
    ~TQBTreeView() override;

    // Replaces all entries with those of the book's "|TOC" (nothing happens without a book).
    // Damaged data ends the reading silently; the entries read before it stay.
    void LoadContents(TQBFile* Book);
    // The same from the entry's bytes, captions and topics in the code page of Charset.
    void LoadContents(const QByteArray& Entry, int Charset);
    // The topic of a node of this class; empty for any other.
    static QString TopicOf(TTreeNode* Node);
    // Sets the node's image and selected image by ContentsImage.
    static void ShowContentsImage(TTreeNode* Node);

    // Selects the first entry in tree order (collapsed branches too) whose topic is Topic,
    // compared with case, without raising OnChange; true when the selected entry has that topic.
    bool SelectTopic(const QString& Topic);
    // Selects the next (Forward) or previous entry that names a page of the book, giving the
    // tree the focus and raising OnChange; groups and outside addresses are passed over.
    void StepTopic(bool Forward);
    // Return on the selected entry: a group opens or closes, an entry shows its page again (its
    // topic raised as a change). False without a selection.
    bool ReturnKey();

    // A new value of stText or stBoth sorts at once, as does stData with OnCompare set.
    void SetSortType(TSortType Value) override;
    // The root level by text without case, then every entry's children by OnCompare (else by
    // text with case).
    void SortNodes();

    // The nodes of the multiple selection.
    const std::vector<TTreeNode*>& Selections() const { return FSelections; }
    // A node that goes leaves the selection.
    void RemoveSelection(TTreeNode* Node);
    TShiftState ShiftState() const { return FShiftState; }
    bool Extending() const { return FExtend; }
    // Takes the shift keys of an arrow key or left click: the next change extends the multiple
    // selection when Shift or Ctrl is held and something is selected already.
    void SetShiftState(TShiftState Shift);
    // Plain: Node alone; else Ctrl toggles Node, Shift runs from the first of the selection to
    // Node over entries not above the first one's level. Raises OnSelectionChange.
    void UpdateSelection(TTreeNode* Node, bool Plain);
    // Whether Node carries the mark of the multiple selection.
    static bool Marked(const TTreeNode* Node);

    // Classifies a point of the client area.
    TDragZone DragZoneAt(int X, int Y) const;
    // Something is dragged over the point: scrolling zones run the timer at 200 ms, the expand
    // zone at 600 ms, elsewhere it stops.
    void DragOver(int X, int Y);
    // A tick of the drag timer with the pointer at the point: scrolls two lines, or expands.
    void DragTick(int X, int Y);
    const QTimer* DragTimer() const { return FDragTimer; }

    TSelectionChangeEvent FOnSelectionChange;

protected:
    std::unique_ptr<TTreeNode> CreateNode() override;
    void Change(TTreeNode* Node) override;

private:
    class TInput;
    friend class TInput;
    friend class TQBTreeNode;
    // A left click or arrow key that would move the selection to Node while extending: the
    // multiple selection grows instead and the single selection stays. True when it was taken.
    bool ExtendTo(TTreeNode* Node);
    void Mark(TTreeNode* Node, bool On);

    // Makes the nodes of Parent's child records.
    void MakeEntries(TLaterContents& Contents, TTreeNode* Parent);

    // The records of the contents read last; the nodes' maker holds them, so they go with the
    // nodes.
    std::weak_ptr<TLaterContents> FContents;
    std::vector<TTreeNode*> FSelections;
    TShiftState FShiftState = 0;
    bool FExtend = false;
    QTimer* FDragTimer = nullptr;
    // The input filter on the widget; it goes first when the tree does, so that no event of a
    // widget being taken down reaches a half-destroyed tree.
    QPointer<QObject> FInput;
};
