// The contents tree control: a tree view whose nodes carry a topic and an image number, with
// its own sort setting, multiple selection and the selection event.
#pragma once

#include "platform/controls/ComCtrls.h"

// Created on first access to a node's topic or image number.
struct TQBTreeNodeData {
    QString Topic;
    int32_t ImageNumber = 0;
};

class TQBTreeNode : public TTreeNode {
public:
    explicit TQBTreeNode(TTreeNodes* Owner);
    ~TQBTreeNode() override;

    QString Topic();
    void SetTopic(const QString& Value);
    int32_t ImageNumber();
    void SetImageNumber(int32_t Value);

private:
    TQBTreeNodeData& NodeData();
    std::unique_ptr<TQBTreeNodeData> FData;
};

using TSelectionChangeEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;

class TQBTreeView : public TTreeView {
    QBV_PERSISTENT(TQBTreeView)
public:
    explicit TQBTreeView(TComponent* Owner);
    ~TQBTreeView() override;

    // The nodes of the multiple selection.
    const std::vector<TTreeNode*>& Selections() const { return FSelections; }
    // A node that goes leaves the selection.
    void RemoveSelection(TTreeNode* Node);

    TSelectionChangeEvent FOnSelectionChange;

protected:
    std::unique_ptr<TTreeNode> CreateNode() override;

private:
    std::vector<TTreeNode*> FSelections;
};
