/*
 * Each node records its tree, parent and sibling index when added, so GetNextSibling reads the
 * next slot of the same list.
 */
#include "helpviewer/helptree.h"

THelpTreeNode* THelpTreeNode::GetNextSibling() const {
  const auto& level = FParent != nullptr ? FParent->FChildren : FTree->FTop;
  return FIndex + 1 < level.size() ? level[FIndex + 1].get() : nullptr;
}

THelpTreeNode* THelpTree::Add(THelpTreeNode* parent, const UString& sText, THelpPage* data) {
  auto& level = parent != nullptr ? parent->FChildren : FTop;
  auto node = std::make_unique<THelpTreeNode>();
  node->Text = sText;
  node->Data = data;
  node->FTree = this;
  node->FParent = parent;
  // Add only appends, so the old size is the node's index.
  node->FIndex = level.size();
  level.push_back(std::move(node));
  return level.back().get();
}
