// The contents tree control and its nodes.
#include "navigation/QBTreeView.h"

#include <algorithm>

TQBTreeNode::TQBTreeNode(TTreeNodes* Owner) : TTreeNode(Owner) {
    SetImageIndex(-1);
    SetSelectedIndex(-1);
    SetStateIndex(-1);
    SetOverlayIndex(0);
}

TQBTreeNode::~TQBTreeNode() {
    if (auto* T = dynamic_cast<TQBTreeView*>(TreeView())) T->RemoveSelection(this);
}

TQBTreeNodeData& TQBTreeNode::NodeData() {
    if (!FData) FData = std::make_unique<TQBTreeNodeData>();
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

void TQBTreeNode::SetImageNumber(int32_t Value) {
    NodeData().ImageNumber = Value;
}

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

TQBTreeView::TQBTreeView(TComponent* Owner) : TTreeView(Owner) {}

TQBTreeView::~TQBTreeView() {
    // Nodes remove themselves from the selection as they go; they go with the items now.
    Items()->Clear();
}

void TQBTreeView::RemoveSelection(TTreeNode* Node) {
    FSelections.erase(std::remove(FSelections.begin(), FSelections.end(), Node), FSelections.end());
}

std::unique_ptr<TTreeNode> TQBTreeView::CreateNode() {
    return std::make_unique<TQBTreeNode>(Items());
}
