// The commands of the main window that act on whole entries of its list: checking,
// removing, joining and splitting persons, swapping them, reloading from the data source,
// loading from the office database, choosing and viewing the office address and choosing
// the address types; with the wiring of the buttons and menus and the leaving of the job box.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "base/qvtxml.h"
#include "components/editgrid.h"
#include "datasources/defs.h"
#include "platform/rtl.h"
#include "transfer/adressdialog.h"
#include "transfer/auswahl.h"
#include "transfer/hauptfenster.h"
#include "transfer/meldungen.h"
#include "transfer/namensabgleich.h"
#include "platform/gui/qtext.h"

namespace {


std::vector<QTreeWidgetItem*> Zeilen(QTreeWidget* lv) {
  std::vector<QTreeWidgetItem*> v;
  for (int i = 0; i < lv->topLevelItemCount(); ++i) v.push_back(lv->topLevelItem(i));
  return v;
}

// Every row's check box and its entry's flag. The window's controls follow once, not once per
// row (which looks through the rows each time).
void AlleHaken(QTreeWidget* lv, bool oHaken) {
  // The guard lives for the whole loop, so whatever it holds back stays held back until the last
  // row has been changed.
  const TListeStill still(lv);
  for (QTreeWidgetItem* row : Zeilen(lv)) {
    row->setCheckState(0, oHaken ? Qt::Checked : Qt::Unchecked);
    // A row without an entry pointer only gets its check box set.
    if (TEintrag* e = TfrmMain::ZeilenEintrag(row)) e->Checked = oHaken;
  }
}

// Leaving the job box shows the job again.
class TVerlassenFilter : public QObject {
 public:
  // The filter is created as a child of the object it watches, so Qt deletes it together with that
  // object.
  TVerlassenFilter(QObject* parent, std::function<void()> f) : QObject(parent), FAktion(std::move(f)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // Returning false passes the event on, so the combo box still handles its own focus loss
    // normally.
    if (e->type() == QEvent::FocusOut) FAktion();
    return false;
  }

 private:
  std::function<void()> FAktion;
};

// A click on the status panel.
class TKlickFilter : public QObject {
 public:
  TKlickFilter(QObject* parent, std::function<void()> f) : QObject(parent), FAktion(std::move(f)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // The action fires on the release of any mouse button, not on the press, and the event still
    // reaches the panel.
    if (e->type() == QEvent::MouseButtonRelease) FAktion();
    return false;
  }

 private:
  std::function<void()> FAktion;
};

// Swaps the fields of two persons that belong to the person (the firm stays).
void PersonTauschen(TPersonendaten& a, TPersonendaten& b) {
  // The ID moves with the person, so later reloads by ID fetch the right record for each slot;
  // Firma is left out of the swap.
  std::swap(a.ID, b.ID);
  std::swap(a.Anrede, b.Anrede);
  std::swap(a.Titel, b.Titel);
  std::swap(a.Vorname, b.Vorname);
  std::swap(a.Nachname, b.Nachname);
  std::swap(a.Geburtsname, b.Geburtsname);
  std::swap(a.Geburtsdatum, b.Geburtsdatum);
  std::swap(a.Beruf, b.Beruf);
}

}  // namespace


// clear drops the earlier actions before the four are added again; the action pointers go into
// members that PopupMenu1Popup and the click handlers read.
void TfrmMain::HandlerVerbinden() {
  PopupMenu1->clear();
  PersonenalsEheleutemarkieren1 = PopupMenu1->addAction(QString::fromUtf8("Personen zusammenfügen"));
  Personentrennen1 = PopupMenu1->addAction(QStringLiteral("Personen trennen"));
  PopupMenu1->addSeparator();
  AlleAktivieren1 = PopupMenu1->addAction(QStringLiteral("Alle Aktivieren"));
  AlleDeaktivieren1 = PopupMenu1->addAction(QStringLiteral("Alle Deaktivieren"));
  // The enabled state of the two person actions is worked out anew each time the menu is about to
  // open.
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
  connect(PersonenalsEheleutemarkieren1, &QAction::triggered, this, [this] { PersonenalsEheleutemarkieren1Click(); });
  connect(Personentrennen1, &QAction::triggered, this, [this] { Personentrennen1Click(); });
  connect(AlleAktivieren1, &QAction::triggered, this, [this] { AlleAktivieren1Click(); });
  connect(AlleDeaktivieren1, &QAction::triggered, this, [this] { AlleDeaktivieren1Click(); });

  btEntfernen->setToolTip(ToQ(U8("Löscht den ausgewählten Eintrag aus der Liste")));
  btAlleEntfernen->setToolTip(ToQ(U8("Löscht alle Einträge aus der Liste")));
  btPersonentauschen->setToolTip(QStringLiteral("Tauscht die Reihenfolge der Personen"));
  btReloadAuftrag->setToolTip(QStringLiteral("Lädt die Auftragsdaten neu aus"));
  btReloadPerson->setToolTip(QString::fromUtf8("Lädt die Personendaten neu"));
  btReloadAdresse->setToolTip(QString::fromUtf8("Lädt die Adressdaten neu"));
  btReloadKontakt->setToolTip(QString::fromUtf8("Lädt die Kontaktdaten neu"));
  btLadePersonAusGEObuero->setToolTip(QString::fromUtf8("Lädt die Personendaten aus GEObüro"));
  btLadeAdresseAusGEObuero->setToolTip(QString::fromUtf8("Lädt die Adressdaten aus GEObüro"));
  btLadeKontaktAusGEObuero->setToolTip(QString::fromUtf8("Lädt die Kontaktdaten aus GEObüro"));
  btnGBAdressSearch->setToolTip(QString::fromUtf8("GEObüro Adresse wählen"));
  btnEditGBAdresse->setToolTip(QString::fromUtf8("GEObüro-Adresse anzeigen"));
  btnAdresstypWaehlen->setToolTip(QString::fromUtf8("Adresstyp auswählen"));

  // Each button is paired with a member-function pointer, and the loop below connects every pair
  // to the same kind of lambda.
  const std::pair<QPushButton*, void (TfrmMain::*)()> knoepfe[] = {
      {btnCheckAll, &TfrmMain::AlleAktivieren1Click},
      {btnUncheckAll, &TfrmMain::AlleDeaktivieren1Click},
      {btEntfernen, &TfrmMain::btEntfernenClick},
      {btAlleEntfernen, &TfrmMain::btAlleEntfernenClick},
      {btPersonentauschen, &TfrmMain::btPersonentauschenClick},
      {btReloadAuftrag, &TfrmMain::btReloadAuftragClick},
      {btReloadPerson, &TfrmMain::btReloadPersonClick},
      {btReloadAdresse, &TfrmMain::btReloadAdresseClick},
      {btReloadKontakt, &TfrmMain::btReloadKontaktClick},
      {btLadePersonAusGEObuero, &TfrmMain::btLadePersonAusGEObueroClick},
      {btLadeAdresseAusGEObuero, &TfrmMain::btLadeAdresseAusGEObueroClick},
      {btLadeKontaktAusGEObuero, &TfrmMain::btLadeKontaktAusGEObueroClick},
      {btnGBAdressSearch, &TfrmMain::btnGBAdressSearchClick},
      {btnAdresstypWaehlen, &TfrmMain::btnAdresstypWaehlenClick},
      {btnWriteToDB, &TfrmMain::btnWriteToDBClick},
  };
  for (const auto& [knopf, handler] : knoepfe)
    connect(knopf, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
  // The Shift state is read at click time; with Shift held, the edit form opens with the master
  // data editable and the save button visible.
  connect(btnEditGBAdresse, &QPushButton::clicked, this,
          [this] { btnEditGBAdresseClick(QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)); });
  // A click on the address-ID panel behaves like the search button, but only while that button is
  // enabled.
  pGBAdressID->installEventFilter(new TKlickFilter(pGBAdressID, [this] { pGBAdressIDClick(); }));
  // When focus leaves ComboBox1, the job is shown again, except while oLock is set.
  ComboBox1->installEventFilter(new TVerlassenFilter(ComboBox1, [this] {
    if (!oLock) AuftragAnzeigen();
  }));
}

// ---- check boxes and removing ----------------------------------------------------------------

void TfrmMain::AlleAktivieren1Click() {
  // After the check marks change, UpdateControls refreshes the controls that depend on them.
  AlleHaken(ListView1, true);
  UpdateControls();
}

void TfrmMain::AlleDeaktivieren1Click() {
  AlleHaken(ListView1, false);
  UpdateControls();
}

// The current entry's row and its entry are removed; an entry that is not in the list (IndexOf
// below 0) leaves the list untouched.
void TfrmMain::btEntfernenClick() {
  TEintrag* e = AktuellerEintrag();
  if (e == nullptr || !obListEintraege) return;
  auto* row = static_cast<QTreeWidgetItem*>(e->Item);
  delete row;  // the row first: it points at the entry
  const int i = obListEintraege->IndexOf(e);
  if (i >= 0) obListEintraege->Delete(i);
  // The detail panes show whatever selection remains after the removal.
  SelektionAnzeigen();
  UpdateControls();
}

void TfrmMain::btAlleEntfernenClick() {
  // The rows go before the entries, in the same order as single removal, so no row is left
  // pointing at a cleared entry.
  ListView1->clear();
  if (obListEintraege) obListEintraege->Clear();
  SelektionAnzeigen();
  UpdateControls();
}

// ---- persons ---------------------------------------------------------------------------------

void TfrmMain::PopupMenu1Popup() {
  // Both actions start disabled, so every early return leaves them off.
  PersonenalsEheleutemarkieren1->setEnabled(false);
  Personentrennen1->setEnabled(false);
  TEintrag* e = AktuellerEintrag();
  if (e == nullptr) return;
  // Splitting is offered only for an entry that holds a couple.
  Personentrennen1->setEnabled(e->GetEhepaar());
  const QList<QTreeWidgetItem*> sel = ListView1->selectedItems();
  // Joining needs exactly two selected rows, both showing ciBildNeu and both with the same column
  // 1 text. Example: two new rows for parcel "12/3" enable it; a third selected row or one older
  // row disables it.
  if (sel.size() == 2)
    PersonenalsEheleutemarkieren1->setEnabled(ZeilenBild(sel[0]) == ciBildNeu && ZeilenBild(sel[1]) == ciBildNeu &&
                                              sel[0]->text(1) == sel[1]->text(1));
}

void TfrmMain::PersonenalsEheleutemarkieren1Click() {
  QList<QTreeWidgetItem*> sel = ListView1->selectedItems();
  if (sel.size() != 2 || !obListEintraege) return;
  // The rows are sorted by list position, so the upper row is A, which stays, and the lower row B
  // is absorbed into it.
  std::sort(sel.begin(), sel.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return ListView1->indexOfTopLevelItem(a) < ListView1->indexOfTopLevelItem(b);
  });
  QTreeWidgetItem* rowA = sel[0];
  QTreeWidgetItem* rowB = sel[1];
  TEintrag* a = ZeilenEintrag(rowA);
  TEintrag* b = ZeilenEintrag(rowB);
  if (a == nullptr || b == nullptr) return;
  // only rows of one parcel: B's parcel number (column 1) against A's
  if (FromQ(rowB->text(1)) != a->Flurstuecksnummer) return;
  // B's first person becomes A's second person; B's own Person2 is not carried over.
  a->Person2->CopyFrom(b->Person.get());
  // As in single removal, the row is deleted before its entry leaves the list.
  delete rowB;
  const int i = obListEintraege->IndexOf(b);
  if (i >= 0) obListEintraege->Delete(i);
  ListView1->clearSelection();
  // A becomes the only selected, current row, and ListView1SelectItem is called directly so the
  // details show the joined entry.
  ListView1->setCurrentItem(rowA);
  rowA->setSelected(true);
  ListView1SelectItem(rowA, true);
  // The name column is refreshed from GetName now that Person2 is filled.
  rowA->setText(2, ToQ(a->GetName()));
  UpdateControls();
}

void TfrmMain::Personentrennen1Click() {
  TEintrag* e = AktuellerEintrag();
  if (e == nullptr || !e->GetEhepaar() || !obListEintraege) return;
  auto* rowE = static_cast<QTreeWidgetItem*>(e->Item);
  // 1. the second person as an entry of its own
  auto* n = new TEintrag();
  n->Person->CopyFrom(e->Person2.get());
  n->Adresse->CopyFrom(e->Adresse.get());
  n->Flurstuecksdaten->CopyFrom(e->Flurstuecksdaten.get());
  n->Kontaktdaten->CopyFrom(e->Kontaktdaten.get());
  n->AdresstypID = e->AdresstypID;
  n->AdresstypenEntfernt = e->AdresstypenEntfernt;
  n->AdresstypenMitgebracht = e->AdresstypenMitgebracht;
  // N inherits E's check mark, and its row below gets the same check state.
  n->Checked = e->Checked;
  // 2. its row above E's, with E's parcel number, parcel id and address id
  auto* rowN = new QTreeWidgetItem();
  rowN->setText(1, rowE->text(1));
  rowN->setText(2, ToQ(n->GetName()));
  rowN->setText(3, rowE->text(3));
  rowN->setText(4, ToQ(e->Person2->ID));
  rowN->setText(5, rowE->text(5));
  rowN->setData(0, Qt::UserRole, QVariant::fromValue<void*>(n));
  rowN->setCheckState(0, rowE->checkState(0));
  n->Item = rowN;
  // Inserting at E's index puts N directly above E, which moves down by one place.
  ListView1->insertTopLevelItem(ListView1->indexOfTopLevelItem(rowE), rowN);
  TGBAuftrag* auftrag = AusgewaehlterAuftrag();
  UString ergebnis;
  // Each row's state image comes from matching its entry against the office addresses, and only
  // when an office database is present. N is matched before E's second person is cleared; ergebnis
  // is reused and not read here.
  if (obGeobuero) ZeilenBildSetzen(rowN, GBAdressIDErmitteln(n, *obGeobuero, auftrag, ergebnis));
  // 3. E keeps the first person
  e->Person2->Clear();
  rowE->setText(2, ToQ(e->GetName()));
  if (obGeobuero) ZeilenBildSetzen(rowE, GBAdressIDErmitteln(e, *obGeobuero, auftrag, ergebnis));
  // 4.
  obListEintraege->Add(n);
  ListView1->clearSelection();
  // The selection moves to the new row, and its details are shown.
  ListView1->setCurrentItem(rowN);
  rowN->setSelected(true);
  ListView1SelectItem(rowN, true);
  UpdateControls();
}

void TfrmMain::btPersonentauschenClick() {
  TEintrag* e = AktuellerEintrag();
  if (e == nullptr) return;
  // The persons are swapped in place in the entry, and PersonendatenAnzeigen then shows the new
  // order.
  PersonTauschen(*e->Person, *e->Person2);
  PersonendatenAnzeigen(e);
  UpdateControls();
}

// ---- reload from the data source ---------------------------------------------------------------

void TfrmMain::btReloadAuftragClick() {
  TEintrag* e = AktuellerEintrag();
  if (e == nullptr || !obDatenquelle) return;
  std::unique_ptr<TQVTXML> xml = obDatenquelle->LoadTERAXXMLObjekt(e->FlurstueckID, u"moxtBasis:AX_Flurstueck");
  // A failed or empty load changes nothing.
  if (!xml || !xml->HasRoot()) return;
  // Every entry of the same parcel re-reads its parcel data from the one loaded document; the
  // parcel number written back is discarded.
  if (obListEintraege)
    for (int i = 0; i < obListEintraege->Count(); ++i) {
      auto* andere = static_cast<TEintrag*>(obListEintraege->Items(i));
      UString sFlurstuecksnummer;
      if (andere->FlurstueckID == e->FlurstueckID) FlurstuecksdatenLesen(xml.get(), andere, sFlurstuecksnummer);
    }
  AuftragsdatenAnzeigen(e);
  UpdateControls();
}

void TfrmMain::btReloadPersonClick() {
  TEintrag* e = AktuellerEintrag();
  if (e == nullptr || !obDatenquelle) return;
  // The IDs are copied, so the IDs searched for stay the ones from before any Load runs on e
  // itself.
  const UString id1 = e->Person->ID;
  const UString id2 = e->Person2->ID;
  std::unique_ptr<TQVTXML> xml1 = obDatenquelle->LoadTERAXXMLObjekt(id1, u"moxtBasis:AX_Person");
  // If the first person cannot be loaded, the whole reload stops, including the clearing of
  // Person2.
  if (!xml1 || !xml1->HasRoot()) return;
  std::unique_ptr<TQVTXML> xml2;
  // Without a second ID, Person2 is cleared; with one, a failed load leaves xml2 null, and laden
  // then skips it.
  if (!id2.empty())
    xml2 = obDatenquelle->LoadTERAXXMLObjekt(id2, u"moxtBasis:AX_Person");
  else
    e->Person2->Clear();
  // Every entry holding the ID as first or second person is reloaded; the first-person match is
  // checked first, and it clears an ID-less Person2. Changed entries get their name column
  // refreshed.
  auto laden = [&](const UString& id, const TQVTXML* xml) {
    if (id.empty() || xml == nullptr || !xml->HasRoot()) return;
    for (int i = 0; obListEintraege && i < obListEintraege->Count(); ++i) {
      auto* andere = static_cast<TEintrag*>(obListEintraege->Items(i));
      bool geaendert = false;
      if (andere->Person->ID == id) {
        andere->Person->Load(xml);
        if (andere->Person2->ID.empty()) andere->Person2->Clear();
        geaendert = true;
      } else if (andere->Person2->ID == id) {
        andere->Person2->Load(xml);
        geaendert = true;
      }
      if (geaendert)
        if (auto* row = static_cast<QTreeWidgetItem*>(andere->Item)) row->setText(2, ToQ(andere->GetName()));
    }
  };
  laden(id1, xml1.get());
  laden(id2, xml2.get());
  // The office address is matched again only if the user has not fixed it by choosing one (see
  // btnGBAdressSearchClick).
  if (!e->GEObueroAdressIDFixed && obGeobuero) {
    UString ergebnis;
    const int bild = GBAdressIDErmitteln(e, *obGeobuero, AusgewaehlterAuftrag(), ergebnis);
    ZeilenBildSetzen(static_cast<QTreeWidgetItem*>(e->Item), bild);
  }
  PersonendatenAnzeigen(e);
  UpdateControls();
}

void TfrmMain::btReloadAdresseClick() {
  TEintrag* e = AktuellerEintrag();
  if (e == nullptr || !obDatenquelle) return;
  // All entries sharing this address ID receive the reloaded address and a recomputed state image.
  const UString id = e->Adresse->ID;
  std::unique_ptr<TQVTXML> xml = obDatenquelle->LoadTERAXXMLObjekt(id, u"moxtBasis:AX_Anschrift");
  if (!xml || !xml->HasRoot()) return;
  TGBAuftrag* auftrag = AusgewaehlterAuftrag();
  for (int i = 0; obListEintraege && i < obListEintraege->Count(); ++i) {
    auto* andere = static_cast<TEintrag*>(obListEintraege->Items(i));
    if (andere->Adresse->ID != id) continue;
    andere->Adresse->Load(xml.get());
    if (obGeobuero) {
      UString ergebnis;
      const int bild = GBAdressIDErmitteln(andere, *obGeobuero, auftrag, ergebnis);
      ZeilenBildSetzen(static_cast<QTreeWidgetItem*>(andere->Item), bild);
    }
  }
  AdressdatenAnzeigen(e);
  UpdateControls();
}

void TfrmMain::btReloadKontaktClick() {
  TEintrag* e = AktuellerEintrag();
  if (e == nullptr || !obDatenquelle) return;
  // Every entry with the same contact ID is reloaded; its five lists are emptied first, so Load
  // fills them from scratch.
  const UString id = e->Kontaktdaten->ID;
  std::unique_ptr<TQVTXML> xml = obDatenquelle->LoadTERAXXMLObjekt(id, u"moxtBasis:AX_Anschrift");
  if (!xml || !xml->HasRoot()) return;
  for (int i = 0; obListEintraege && i < obListEintraege->Count(); ++i) {
    auto* andere = static_cast<TEintrag*>(obListEintraege->Items(i));
    if (andere->Kontaktdaten->ID != id) continue;
    TKontaktdaten& k = *andere->Kontaktdaten;
    for (TStringList* l : {k.Telefon.get(), k.Handy.get(), k.Fax.get(), k.Email.get(), k.Web.get()}) l->Clear();
    k.Load(xml.get());
  }
  KontaktdatenAnzeigen(e);
  UpdateControls();
}

// ---- load from the office database -------------------------------------------------------------

void TfrmMain::btLadePersonAusGEObueroClick() {
  TEintrag* e = AktuellerEintrag();
  if (e == nullptr || !obGeobuero) return;
  // LadePerson writes into the fields by reference, using e's office address ID; the second person
  // only receives salutation, title, first and last name.
  TPersonendaten& p = *e->Person;
  TPersonendaten& p2 = *e->Person2;
  obGeobuero->LadePerson(e->GEObueroAdressID, p.Anrede, p.Firma, p.Titel, p.Vorname, p.Nachname, p.Geburtsname, p.Beruf,
                         p.Geburtsdatum, p2.Anrede, p2.Titel, p2.Vorname, p2.Nachname);
  const QString name = ToQ(e->GetName());
  // The current row's name column is updated directly from GetName.
  if (auto* row = static_cast<QTreeWidgetItem*>(e->Item)) row->setText(2, name);
  PersonendatenAnzeigen(e);
  // the other rows of the person show the name (only the rows' text)
  if (!p.ID.empty())
    for (QTreeWidgetItem* row : Zeilen(ListView1))
      if (FromQ(row->text(4)) == p.ID) row->setText(2, name);
  UpdateControls();
}

void TfrmMain::btLadeAdresseAusGEObueroClick() {
  TEintrag* e = AktuellerEintrag();
  if (e == nullptr || !obGeobuero) return;
  TAdressdaten& a = *e->Adresse;
  // The six address fields are filled by reference from the office record.
  obGeobuero->LadeAdresse(e->GEObueroAdressID, a.Strasse, a.Hausnummer, a.PLZ, a.Ort, a.PLZPostfach, a.Postfach);
  AdressdatenAnzeigen(e);
  UpdateControls();
}

void TfrmMain::btLadeKontaktAusGEObueroClick() {
  TEintrag* e = AktuellerEintrag();
  if (e == nullptr || !obGeobuero) return;
  TKontaktdaten& k = *e->Kontaktdaten;
  // The fixed order Telefon, Handy, Fax, Email, Web matches the positional parameters of
  // LadeKontaktdaten.
  const std::array<TStringList*, 5> listen = {k.Telefon.get(), k.Handy.get(), k.Fax.get(), k.Email.get(), k.Web.get()};
  for (TStringList* l : listen) l->Clear();
  obGeobuero->LadeKontaktdaten(e->GEObueroAdressID, listen[0], listen[1], listen[2], listen[3], listen[4]);
  // Any list still empty afterwards gets one empty line, so every list holds at least one line.
  for (TStringList* l : listen)
    if (l->Count() == 0) l->Add(UString());
  KontaktdatenAnzeigen(e);
  UpdateControls();
}

// ---- the office address ------------------------------------------------------------------------

void TfrmMain::btnGBAdressSearchClick() {
  // The value "-1" is preset; after the dialog, "-1" or an empty value counts as no choice.
  SelectedGBAdressID = u"-1";
  TEintrag* e = AktuellerEintrag();
  if (e != nullptr && obGeobuero) {
    // The chooser opens only for the four status colours listed; any other colour returns without
    // rebuilding the list.
    const Cardinal c = StatusFarbe();
    const bool mehrfach = c == cVorhandenMehrfach;
    if (mehrfach || c == cNeu || c == cVorhanden || c == cVorhandenInAnderemAuftrag) {
      auto* chooser = new TAdressauswahl(this, SelectedGBAdressID);
      chooser->obListGBAdressen = obGeobuero->obListGBAdresse.get();
      // With several matches, GEObueroAdressID holds a comma list, and each trimmed part is shown.
      // Example: "12, 34" shows GetGBAdresse("12") and then GetGBAdresse("34"); the loop ends at
      // the part without a comma.
      if (mehrfach) {
        UString rest = e->GEObueroAdressID;
        while (true) {
          const std::size_t p = rest.find(u',');
          chooser->AdresseAnzeigen(obGeobuero->GetGBAdresse(Trim(rest.substr(0, p))));
          if (p == UString::npos) break;
          rest = rest.substr(p + 1);
        }
      }
      ModalAnzeigen(chooser);
      // A choice is adopted only on OK, with a real ID that differs from the current one.
      if (chooser->ModalResult == mrOk && !SelectedGBAdressID.empty() && SelectedGBAdressID != u"-1" &&
          SelectedGBAdressID != e->GEObueroAdressID) {
        e->GEObueroAdressID = SelectedGBAdressID;
        // Setting the fixed flag keeps btReloadPersonClick from matching the address again.
        e->GEObueroAdressIDFixed = true;
        // the job's types where it holds the entry's parcel row for that address; else the
        // types the job gives that address (the office's own, which stay) and those the entry
        // brought (not those of the address it had before)
        if (optionen) {
          // The brought types are saved only the first time, so repeated choices do not pile up
          // types from earlier addresses.
          if (e->AdresstypenMitgebracht.empty()) e->AdresstypenMitgebracht = e->AdresstypID;
          e->AdresstypID =
              AdresstypenMitAuftrag(*e, obGeobuero.get(), AusgewaehlterAuftrag(), *optionen, e->AdresstypenMitgebracht);
          // If no type results, the standard address type from the options is used.
          if (e->AdresstypID.empty()) e->AdresstypID = optionen->sStandardAdresstypID;
        }
      }
      // The chooser is deleted only after its result has been read.
      delete chooser;
    } else {
      return;
    }
  }
  // the rows are rebuilt and matched again; the selected entry stays selected
  TEintrag* gewaehlt = AktuellerEintrag();
  AuftragAnzeigen();
  if (gewaehlt != nullptr)
    if (auto* row = static_cast<QTreeWidgetItem*>(gewaehlt->Item)) {
      ListView1->setCurrentItem(row);
      row->setSelected(true);
    }
}

void TfrmMain::pGBAdressIDClick() {
  if (btnGBAdressSearch->isEnabled()) btnGBAdressSearchClick();
}

void TfrmMain::btnEditGBAdresseClick(bool bShift) {
  if (!obGeobuero) return;
  // The address is looked up by the panel's text; an unknown ID does nothing.
  TGBAdresse* a = obGeobuero->GetGBAdresse(FromQ(pGBAdressID->text()));
  if (a == nullptr) return;
  auto* form = new TfrmEditGBAdresse(this, obGeobuero->ADOConnection.get());
  form->obGBAdresse = a;
  if (bShift) {
    form->egGBStammdaten->setEnabled(true);
    form->btnSave->show();
  }
  ModalAnzeigen(form);
  delete form;
  // a stored edit changes the names the matching looks at
  a->SoundExName.clear();
  a->SoundExShortName.clear();
  obGeobuero->AdressIndex.Verwerfen();
  UpdateControls();
}

void TfrmMain::btnAdresstypWaehlenClick() {
  TEintrag* e = AktuellerEintrag();
  if (e == nullptr || !obGeobuero || !optionen) return;
  // After OK, the chosen types are copied to every other entry of the same first person; an entry
  // with an empty person ID passes nothing on.
  auto* form = new TfrmAdressauswahl(this, obGeobuero->Adresstypen, *optionen, sIniSettings);
  form->obEintrag = e;
  ModalAnzeigen(form);
  if (form->ModalResult == mrOk && obListEintraege)
    for (int i = 0; i < obListEintraege->Count(); ++i) {
      auto* andere = static_cast<TEintrag*>(obListEintraege->Items(i));
      if (andere != e && !e->Person->ID.empty() && andere->Person->ID == e->Person->ID)
        AdresstypenGewaehlt(*andere, e->AdresstypID);
    }
  delete form;
  // The types are shown again whatever the dialog's result was.
  AdresstypenAnzeigen(e);
}
