// The main window's favourites: the list of the open help file's favourites, adding the
// page shown under the topic's name, showing and removing one.
#include <QLineEdit>
#include <QListWidget>

#include "helpviewer/app/hilfefenster.h"
#include "platform/gui/qtext.h"

namespace {


// The current item counts only while it is also selected: a list can keep a current item after its
// selection is cleared, and then nothing is acted on.
QListWidgetItem* Selected(QListWidget* list) {
  QListWidgetItem* item = list->currentItem();
  return item && item->isSelected() ? item : nullptr;
}

}  // namespace

void TMoxtHilfeMain::FavoritesLoad() {
  lbFavoriten->clear();
  for (const UString& sName : obFavoriten.FavoritesLoad()) lbFavoriten->addItem(ToQ(sName));
}

void TMoxtHilfeMain::FavoriteAddClick() {
  const UString sName = FromQ(edThema->text());
  // Nothing is stored without a name, or while no page is shown.
  if (sName.empty() || sCurrentPage.empty()) return;
  // Names are compared exactly and case-sensitive, so "Start" and "start" can both be favourites;
  // a duplicate is refused before anything is written.
  if (!lbFavoriten->findItems(ToQ(sName), Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
    MessageShow(u"Ein Favorit mit diesem Namen existiert bereits.\r\n\r\nBitte vergeben Sie einen anderen Namen!",
                u"Information", false);
    return;
  }
  if (!obFavoriten.FavoriteAdd(sName, sCurrentPage)) {
    MessageShow(u"Der Favorit konnte nicht gespeichert werden: Die Datei \"" + obFavoriten.sFavoritenDatei +
                    u"\" lässt sich nicht schreiben.",
                u"Fehler", true);
    return;
  }
  // The item is added only after the store succeeded, so the list and the store keep the same
  // names.
  lbFavoriten->addItem(ToQ(sName));
}

void TMoxtHilfeMain::FavoriteRemoveClick() {
  QListWidgetItem* item = Selected(lbFavoriten);
  if (item == nullptr) return;
  if (!obFavoriten.FavoriteRemove(FromQ(item->text())))
    MessageShow(u"Der Favorit konnte nicht entfernt werden: Die Datei \"" + obFavoriten.sFavoritenDatei +
                    u"\" lässt sich nicht schreiben.",
                u"Fehler", true);
  // The list is read again from the store even after a failed removal, so it shows what the store
  // holds.
  FavoritesLoad();
}

void TMoxtHilfeMain::FavoriteShowClick() {
  QListWidgetItem* item = Selected(lbFavoriten);
  if (item == nullptr) return;
  UString sURL;
  // When FavoriteUrlGet returns false, the page shown stays as it is.
  if (obFavoriten.FavoriteUrlGet(FromQ(item->text()), sURL)) ShowPage(sURL);
}
