// The contents tree of a help file, without a user interface: nodes with a caption and the
// page they show. The main window mirrors it into its tree view. Nodes are owned by the
// tree; their data (THelpPage) are not.
#pragma once

#include <memory>
#include <vector>

#include "helpviewer/helppage.h"
#include "platform/ustring.h"

class THelpTree;

class THelpTreeNode {
 public:
  UString Text;
  THelpPage* Data = nullptr;  // nil for a level that no page names

  THelpTreeNode* GetParent() const { return FParent; }
  int GetCount() const { return static_cast<int>(FChildren.size()); }
  THelpTreeNode* GetItem(int index) const { return FChildren[static_cast<std::size_t>(index)].get(); }
  THelpTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front().get(); }
  // The next node on the same level; nullptr for the last.
  THelpTreeNode* GetNextSibling() const;

 private:
  friend class THelpTree;
  THelpTree* FTree = nullptr;
  THelpTreeNode* FParent = nullptr;  // nullptr on the top level
  std::size_t FIndex = 0;            // position among its siblings
  std::vector<std::unique_ptr<THelpTreeNode>> FChildren;
};

class THelpTree {
 public:
  // The first top-level node; nullptr in an empty tree.
  THelpTreeNode* GetFirstNode() const { return FTop.empty() ? nullptr : FTop.front().get(); }
  int GetTopCount() const { return static_cast<int>(FTop.size()); }
  THelpTreeNode* GetTopItem(int index) const { return FTop[static_cast<std::size_t>(index)].get(); }
  // Appends a node on the top level, or as the last child of parent.
  THelpTreeNode* Add(THelpTreeNode* parent, const UString& sText, THelpPage* data = nullptr);
  void Clear() { FTop.clear(); }

 private:
  friend class THelpTreeNode;
  std::vector<std::unique_ptr<THelpTreeNode>> FTop;
};
