// The main window's contents tree, index and title search: mirrors of the help file's tree
// and index list, opening their pages, and the contents node of the page shown.
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include "helpviewer/app/hilfefenster.h"
#include "platform/gui/qtext.h"

namespace {


// ItemsAdd puts each node's page pointer in column 0 under Qt::UserRole; a null item, or a node
// without a page, gives nullptr.
THelpPage* PageOf(QTreeWidgetItem* item) {
  return item ? static_cast<THelpPage*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// Walks the chain of siblings and recurses into each node's first child, so the Qt tree keeps the
// order and nesting of the contents; with a null parent the items go to the top level of the tree.
void ItemsAdd(QTreeWidgetItem* parent, QTreeWidget* tree, THelpTreeNode* node) {
  for (; node != nullptr; node = node->GetNextSibling()) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, ToQ(node->Text));
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node->Data)));
    // Only nodes with a page get a tooltip.
    if (node->Data) item->setToolTip(0, ToQ(node->Text));
    ItemsAdd(item, tree, node->GetFirstChild());
  }
}

// Depth first: every item whose page has the URL; the last one found counts.
void ItemFind(QTreeWidgetItem* item, const UString& sURL, QTreeWidgetItem*& found) {
  // Returning on a match skips that item's children; siblings and later subtrees are still
  // searched and may overwrite found.
  if (THelpPage* page = PageOf(item); page && page->FURL == sURL) {
    found = item;
    return;
  }
  for (int i = 0; i < item->childCount(); ++i) ItemFind(item->child(i), sURL, found);
}

}  // namespace

void TMoxtHilfeMain::ContentsWire() {
  // A click and an activation can both arrive for one item; the second ContentsOpen finds the item
  // equal to obSelectedNode and loads nothing again.
  connect(tvInhalt, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ContentsOpen(item); });
  connect(tvInhalt, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { ContentsOpen(item); });
  // The flag is consumed and reset by the next ContentsOpen, or by ContentsExpandAll.
  connect(tvInhalt, &QTreeWidget::itemCollapsed, this, [this] { oCollapsed = true; });
  connect(tvInhalt, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* item) { ContentsHover(item); });
  tvInhalt->viewport()->installEventFilter(this);
}

void TMoxtHilfeMain::ContentsFill() {
  // Cleared before the tree is cleared, so the comparison in ContentsOpen never meets an item that
  // has been deleted.
  obSelectedNode = nullptr;
  tvInhalt->clear();
  ItemsAdd(nullptr, tvInhalt, obHelp.Contents().GetFirstNode());
}

void TMoxtHilfeMain::ContentsOpen(QTreeWidgetItem* item) {
  // The node opened last is not opened again; a click that collapsed a node does not
  // expand it again.
  if (item != nullptr && item != obSelectedNode) {
    obSelectedNode = item;
    if (THelpPage* page = PageOf(item)) ShowPage(page->FURL);
    if (!oCollapsed) item->setExpanded(true);
  }
  oCollapsed = false;
}

void TMoxtHilfeMain::ContentsExpandAll(bool oExpand) {
  // Updates are held off while every item changes, so the tree is painted once at the end.
  tvInhalt->setUpdatesEnabled(false);
  if (oExpand)
    tvInhalt->expandAll();
  else
    tvInhalt->collapseAll();
  tvInhalt->setUpdatesEnabled(true);
  // A flag left from expanding or collapsing here would keep the next opened node from expanding.
  oCollapsed = false;
}

void TMoxtHilfeMain::ContentsHover(QTreeWidgetItem* item) {
  // While a page loads, the status line keeps its loading text.
  if (mhsCurrentStatus == mhsLoading) return;
  // An item without a page leaves the ready text; one with a page replaces it with the page's URL.
  StatusSet(u"Fertig");
  if (THelpPage* page = PageOf(item)) StatusSet(page->FURL);
}

void TMoxtHilfeMain::IndexFill() {
  lbIndex->clear();
  for (int i = 0; i < obHelp.Index().Count(); ++i) lbIndex->addItem(ToQ(obHelp.Index()[i]));
  // The filter is applied again after a refill, so the selection follows the text already typed.
  IndexFilter(Edit2->text());
}

QTreeWidgetItem* TMoxtHilfeMain::ItemOfPageUrl(const UString& sURL) const {
  QTreeWidgetItem* found = nullptr;
  // An empty URL matches nothing, not even items whose page has an empty URL.
  if (sURL.empty()) return found;
  // All top-level subtrees are searched in order; with duplicates, the last match wins.
  for (int i = 0; i < tvInhalt->topLevelItemCount(); ++i) ItemFind(tvInhalt->topLevelItem(i), sURL, found);
  return found;
}

void TMoxtHilfeMain::SelectNodeByUrl(const UString& sURL) {
  QTreeWidgetItem* item = ItemOfPageUrl(sURL);
  if (item == nullptr) return;
  obSelectedNode = item;
  tvInhalt->setCurrentItem(item);
  // Only the direct parent is expanded; ancestors further up keep their state.
  if (item->parent()) item->parent()->setExpanded(true);
}

void TMoxtHilfeMain::KeywordNodeSelect(const UString& sURL) {
  // Only a URL with an anchor moves the selection, and it is matched by the part before "#": for
  // "start.htm#kommandozeile" the node of "start.htm" is chosen. In every case the current item is
  // expanded.
  const std::size_t hash = sURL.find(u'#');
  if (hash != UString::npos) {
    if (QTreeWidgetItem* item = ItemOfPageUrl(sURL.substr(0, hash))) {
      obSelectedNode = item;
      tvInhalt->setCurrentItem(item);
    }
  }
  if (QTreeWidgetItem* item = tvInhalt->currentItem()) item->setExpanded(true);
}

void TMoxtHilfeMain::IndexOpen(const UString& sName) {
  // A name without a page gives an empty URL, and nothing is shown.
  const UString sURL = obHelp.PageUrlByName(sName);
  if (!sURL.empty()) ShowPage(sURL);
}

void TMoxtHilfeMain::IndexFilter(const QString& text) {
  // The first entry that contains the text typed, case ignored; without one the selection stays.
  if (text.isEmpty()) return;
  for (int i = 0; i < lbIndex->count(); ++i) {
    if (lbIndex->item(i)->text().contains(text, Qt::CaseInsensitive)) {
      lbIndex->setCurrentRow(i);
      lbIndex->scrollToItem(lbIndex->item(i), QAbstractItemView::PositionAtTop);
      return;
    }
  }
}

void TMoxtHilfeMain::IndexShowSelected() {
  // As with the favourites, a current item counts only while it is selected.
  if (QListWidgetItem* item = lbIndex->currentItem(); item && item->isSelected()) IndexOpen(FromQ(item->text()));
}

void TMoxtHilfeMain::SearchRun() {
  lbSearch->clear();
  // Each run replaces the earlier results.
  for (const UString& sName : obHelp.TitleSearch(FromQ(Edit1->text()))) lbSearch->addItem(ToQ(sName));
}

void TMoxtHilfeMain::SearchShowSelected() {
  if (QListWidgetItem* item = lbSearch->currentItem(); item && item->isSelected()) IndexOpen(FromQ(item->text()));
}
