// The main window's contents tree and index: mirrors of the help file's tree and index
// list, opening their pages, and the contents node of the page shown.
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include "helpviewer/app/hilfefenster.h"

namespace {

QString Q(const UString& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

THelpPage* PageOf(QTreeWidgetItem* item) {
  return item ? static_cast<THelpPage*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

void ItemsAdd(QTreeWidgetItem* parent, QTreeWidget* tree, THelpTreeNode* node) {
  for (; node != nullptr; node = node->GetNextSibling()) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, Q(node->Text));
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node->Data)));
    ItemsAdd(item, tree, node->GetFirstChild());
  }
}

// Depth first: every item whose page has the URL; the last one found counts.
void ItemFind(QTreeWidgetItem* item, const UString& sURL, QTreeWidgetItem*& found) {
  if (THelpPage* page = PageOf(item); page && page->FURL == sURL) {
    found = item;
    return;
  }
  for (int i = 0; i < item->childCount(); ++i) ItemFind(item->child(i), sURL, found);
}

}  // namespace

void TMoxtHilfeMain::ContentsFill() {
  tvInhalt->clear();
  ItemsAdd(nullptr, tvInhalt, obHelp.Contents().GetFirstNode());
}

void TMoxtHilfeMain::IndexFill() {
  lbIndex->clear();
  for (int i = 0; i < obHelp.Index().Count(); ++i) lbIndex->addItem(Q(obHelp.Index()[i]));
  IndexFilter(Edit2->text());
}

QTreeWidgetItem* TMoxtHilfeMain::ItemOfPageUrl(const UString& sURL) const {
  QTreeWidgetItem* found = nullptr;
  if (sURL.empty()) return found;
  for (int i = 0; i < tvInhalt->topLevelItemCount(); ++i) ItemFind(tvInhalt->topLevelItem(i), sURL, found);
  return found;
}

void TMoxtHilfeMain::SelectNodeByUrl(const UString& sURL) {
  QTreeWidgetItem* item = ItemOfPageUrl(sURL);
  if (item == nullptr) return;
  tvInhalt->setCurrentItem(item);
  if (item->parent()) item->parent()->setExpanded(true);
}

void TMoxtHilfeMain::ContentsOpen(QTreeWidgetItem* item) {
  if (THelpPage* page = PageOf(item)) {
    if (page->FURL != sCurrentPage) ShowPage(page->FURL);
  } else if (item) {
    item->setExpanded(!item->isExpanded());
  }
}

void TMoxtHilfeMain::IndexOpen(const UString& sName) {
  const UString sURL = obHelp.PageUrlByName(sName);
  if (!sURL.empty()) ShowPage(sURL);
}

void TMoxtHilfeMain::IndexFilter(const QString& text) {
  // The first entry that begins with the text typed is chosen.
  for (int i = 0; i < lbIndex->count(); ++i) {
    if (lbIndex->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
      lbIndex->setCurrentRow(i);
      lbIndex->scrollToItem(lbIndex->item(i), QAbstractItemView::PositionAtTop);
      return;
    }
  }
}
