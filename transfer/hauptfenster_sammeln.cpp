// The main window's ways of gathering parcels (all parcels or persons at start, the CAD's
// selection, the application area, land-law areas, neighbours, the parcel list), the rows
// of the entries they bring, and the commands that show an entry's objects in the CAD.
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <set>

#include "base/forms/qvtscaledform.h"
#include "components/progressstatusbar.h"
#include "datasources/defs.h"
#include "datasources/teraxxmlobjekt.h"
#include "platform/exceptions.h"
#include "platform/rtl.h"
#include "transfer/auswahl.h"
#include "transfer/hauptfenster.h"
#include "transfer/meldungen.h"
#include "transfer/namensabgleich.h"
#include "platform/gui/qtext.h"

// BeginUpdate/EndUpdate of the entry list: painting stops while a bracket is open, and a
// sort that falls due inside is done once when the last bracket closes.
class TListeUpdate {
 public:
  // Only the outermost bracket turns painting off. Example: FlurstueckeImportieren opens one
  // inside BauRaumOderBodenordnungsrechtAuswaehlen's, so the count reaches 2 and the sort waits
  // until it drops back to 0.
  explicit TListeUpdate(TfrmMain* f) : frm(f) {
    if (frm->iListeUpdate++ == 0) frm->ListView1->setUpdatesEnabled(false);
  }
  ~TListeUpdate() {
    // Inner brackets only count down; the outermost one runs any pending sort and then turns
    // painting back on.
    if (--frm->iListeUpdate > 0) return;
    // The flag is cleared before sorting, so each pending sort runs exactly once.
    if (frm->oListeSortieren) {
      frm->oListeSortieren = false;
      frm->ListeSortieren();
    }
    frm->ListView1->setUpdatesEnabled(true);
  }
  TListeUpdate(const TListeUpdate&) = delete;
  TListeUpdate& operator=(const TListeUpdate&) = delete;

 private:
  TfrmMain* frm;
};

// A gathering command runs; the data source stays while one does.
class TSammelnLaeuft {
 public:
  // CADBeendet reads the counter and waits while it is above 0.
  explicit TSammelnLaeuft(TfrmMain* f) : frm(f) { ++frm->iSammelnAktiv; }
  ~TSammelnLaeuft() { --frm->iSammelnAktiv; }
  TSammelnLaeuft(const TSammelnLaeuft&) = delete;
  TSammelnLaeuft& operator=(const TSammelnLaeuft&) = delete;

 private:
  TfrmMain* frm;
};

namespace {


// This label is written into the parcel-info type of every neighbour entry in btNachbarn_OnClick.
constexpr char16_t cBetroffenesFlurstueck[] = u"betroffenes Flurst\u00FCck";
constexpr char16_t cAdresstypEigentuemer[] = u"EI";

// The columns of the entry list.
constexpr int ciSpalteFlurstueckID = 3;
// Column 1 holds the parcel number and column 2 the name; columns 3 to 5 hold the IDs that the
// display commands read.
constexpr int ciSpaltePersonID = 4;
constexpr int ciSpalteAdressID = 5;


// The selected row's text in a column; empty without selection.
UString ZeilenText(const QTreeWidget* lv, int iSpalte) {
  // Without a selected current row the result is empty, and that empty value is what the display
  // commands pass on.
  const QTreeWidgetItem* item = lv->currentItem();
  if (!item || !item->isSelected()) return UString();
  return FromQ(item->text(iSpalte));
}

// Hides the window while the user picks in the CAD; shows it again and brings it to the
// front afterwards.
class TCADAuswahl {
 public:
  // The destructor shows the window again even when an exception leaves the scope, because
  // Ausfuehren catches outside it.
  explicit TCADAuswahl(QWidget* w) : fenster(w) { fenster->setVisible(false); }
  ~TCADAuswahl() {
    fenster->setVisible(true);
    ForegroundForce(fenster);
  }
  TCADAuswahl(const TCADAuswahl&) = delete;
  TCADAuswahl& operator=(const TCADAuswahl&) = delete;

 private:
  QWidget* fenster;
};

bool IstNASObjekt(const TQVTXMLElement* root) {
  // Only the value "ja", in any letter case, counts as a NAS object; a missing or other value does
  // not.
  return LowerCase(ElementChildValueGet(root, cElementNASDaten)) == u"ja";
}

// Runs a command; an error of the CAD's interface ends it with the error's message (the
// window shown again and unlocked, the progress ended) instead of leaving the event loop.
template <class Befehl>
void Ausfuehren(TfrmMain* frm, Befehl&& befehl) {
  // The counter is held across both the try and the catch, so CADBeendet waits until error
  // handling has finished.
  TSammelnLaeuft laeuft(frm);
  try {
    befehl();
  } catch (const Exception& e) {
    StatusbarProgressEnde();
    frm->Lock(false);
    frm->UpdateControls();
    ErrorMsg(e.Message());
  }
}

}  // namespace

// ---- parcel list ------------------------------------------------------------------------

UString FlurstueckslisteBezeichnung(const TQVTXMLElement* root, Bundesland bl) {
  // The label is "district-flur-number", for example "1234-5-67"; for BW and SN a non-empty
  // flurstuecksfolge is appended, giving for example "1234-5-67(0001)".
  if (!root) return UString();
  const UString nummer = FlurstuecksnummerGet(root);
  const UString gemarkung = ElementChildValueGet(root->ChildFind("moxtBasis:gemarkung"), "moxtBasis:gemarkungsnummer");
  const UString flur = ElementChildValueGet(root, "moxtBasis:flurnummer");
  UString s = gemarkung + u"-" + flur + u"-" + nummer;
  if (bl == blBW || bl == blSN) {
    const UString folge = ElementChildValueGet(root, "moxtBasis:flurstuecksfolge");
    if (!folge.empty()) s += u"(" + folge + u")";
  }
  return s;
}

UString FlurstueckslisteEintragen(TFormFlurstuecksliste& dlg, const TQVTXML* obFlurstueck, Bundesland bl) {
  if (!obFlurstueck || !obFlurstueck->HasRoot()) return UString();
  // The const_cast is needed only because GetRoot is called on a const pointer.
  const TQVTXMLElement* root = const_cast<TQVTXML*>(obFlurstueck)->GetRoot();
  const UString sBezeichnung = FlurstueckslisteBezeichnung(root, bl);
  const UString sID = GMLIDGet(obFlurstueck);
  const TQVTXMLElement* leben = root->ChildFind("moxtBasis:lebenszeitintervall");
  const UString beginnt = ElementChildValueGet(leben, "moxtBasis:beginnt");
  const UString endet = ElementChildValueGet(leben, "moxtBasis:endet");
  // The existing item is looked up by label before either branch decides what to do.
  TDataItem* vorhanden = dlg.GetItem(sBezeichnung);
  if (IstNASObjekt(root)) {
    // From NAS files: the first parcel of a label stays.
    if (!vorhanden) dlg.ItemAdd(sBezeichnung, endet.empty() ? u"Bestand" : u"untergehend", sID);
    return sBezeichnung;
  }
  // From the CAD: planned parcels and those that go; the last of a label wins.
  if (!endet.empty() && endet == beginnt) return UString();
  const UString sZustand = endet.empty() ? U8("zukünftig") : u"untergehend";
  // For a CAD parcel, an existing item takes the later parcel's state and GML ID.
  if (vorhanden) {
    vorhanden->FZustand = sZustand;
    vorhanden->FGMLID = sID;
  } else {
    dlg.ItemAdd(sBezeichnung, sZustand, sID);
  }
  return sBezeichnung;
}

// ---- the window's part ------------------------------------------------------------------

void TfrmMain::SammelnVerbinden() {
  // A null hint leaves the button's tooltip as it is; two buttons share a handler in each of two
  // cases.
  const struct {
    QPushButton* b;
    const char* hint;
    void (TfrmMain::*handler)();
  } knoepfe[] = {
      {btSelectCAD, "Auswahl der Flurstücke über die CAD", &TfrmMain::btCADSelect},
      {btSchnittAntragsgebiet, "Flurstücke des Antraggebietes automatisch auswählen", &TfrmMain::btAntragsSchnitt},
      {btnBauRaumOderBodenordnungsrechtSchnitt, "Wahl eins Bau-, Raum- oder Bodenordnungsrechts aus der CAD",
       &TfrmMain::btBauRaumOderBodenordnungsrechtSchnitt},
      {btBauRaumOderBodenordnungsrechtSchnittNachbarn,
       "Wahl eins Bau-, Raum- oder Bodenordnungsrechts inklusive aller Nachbarn aus der CAD",
       &TfrmMain::btBauRaumOderBodenordnungsrechtSchnittNachbarnClick},
      {btSelectListe, "Auswahl des Flurstückes über eine Liste", &TfrmMain::btFlurstueckAusListe},
      {btNachbarn, "Ermitteln der Nachbarn eines Flurstückes", &TfrmMain::btNachbarn_OnClick},
      {btAugen, "Zeigt das ausgewählte Flurstück in der CAD an", &TfrmMain::btAugenClick},
      {btAnzeigeFlurstueck, nullptr, &TfrmMain::btAnzeigeFlurstueckClick},
      {btAnzeigeAuftrag, nullptr, &TfrmMain::btAnzeigeFlurstueckClick},
      {btAnzeigePerson, nullptr, &TfrmMain::btAnzeigePersonClick},
      {btAnzeigeAdresse, nullptr, &TfrmMain::btAnzeigeAdresseClick},
      {btAnzeigeKontakt, nullptr, &TfrmMain::btAnzeigeAdresseClick},
  };
  for (const auto& k : knoepfe) {
    if (k.hint) k.b->setToolTip(QString::fromUtf8(k.hint));
    // Every click runs through Ausfuehren, so an error is shown as a message and the gathering
    // counter is held during the command, the display buttons included.
    connect(k.b, &QPushButton::clicked, this, [this, h = k.handler] { Ausfuehren(this, [this, h] { (this->*h)(); }); });
  }
  ListView1->setIconSize(QSize(16, 16));
}

void TfrmMain::CADBeendet() {
  // While a gathering command runs, the close is retried every 20 ms, so the data source is not
  // released underneath it.
  if (iSammelnAktiv > 0) {
    QTimer::singleShot(20, this, [this] { CADBeendet(); });
    return;
  }
  // The data source is released and oLock cleared before the window closes.
  obDatenquelle.reset();
  oLock = false;
  close();
}

int TfrmMain::GetFlurstuecksinfotypID(const UString& sFlurstuecksinfo) {
  return ::GetFlurstuecksinfotypID(obGeobuero.get(), sFlurstuecksinfo);
}

TEigentuemerImportUmgebung TfrmMain::ImportUmgebung() {
  // The lists are created when first needed; the environment holds raw pointers to the window's
  // members, and OnEintragNeu makes a row for each new entry.
  if (!obListEintraege) obListEintraege = std::make_unique<TObjectList>(true);
  if (!obListGemarkung) obListGemarkung = std::make_unique<TObjectList>(true);
  TEigentuemerImportUmgebung u;
  u.obDatenquelle = obDatenquelle.get();
  u.optionen = optionen.get();
  u.obGeobuero = obGeobuero.get();
  u.obAuftrag = AusgewaehlterAuftrag();
  u.obListEintraege = obListEintraege.get();
  u.obListGemarkung = obListGemarkung.get();
  u.OnEintragNeu = [this](TEintrag* e, int iBild) { EintragZeileAnlegen(e, iBild); };
  return u;
}

// Each call builds a fresh import from the current environment; update is destroyed before imp, so
// the deferred sort and repaint happen at the end of the call.
TEintrag* TfrmMain::DatenSuchen(const UString& sFlurstueckGMLID) {
  if (!obDatenquelle) return nullptr;
  TEigentuemerImport imp(ImportUmgebung());
  TListeUpdate update(this);
  return imp.DatenSuchen(sFlurstueckGMLID);
}

TEintrag* TfrmMain::DatenSuchen(TQVTXML* obFlurstueck) {
  if (!obDatenquelle) return nullptr;
  TEigentuemerImport imp(ImportUmgebung());
  TListeUpdate update(this);
  return imp.DatenSuchen(obFlurstueck);
}

TEintrag* TfrmMain::BuchungAuswerten(TQVTXML* obFlurstueck, TQVTXML* obBuchung) {
  TEigentuemerImport imp(ImportUmgebung());
  TListeUpdate update(this);
  return imp.BuchungAuswerten(obFlurstueck, obBuchung);
}

TEintrag* TfrmMain::PersonenEintragen(TQVTXML* obFlurstueck, TQVTXML* obPerson, bool oErbbaurecht) {
  TEigentuemerImport imp(ImportUmgebung());
  TListeUpdate update(this);
  return imp.PersonenEintragen(obFlurstueck, obPerson, oErbbaurecht);
}

void TfrmMain::FlurstuecksdatenLesen(TQVTXML* obFlurstueck, TEintrag* obEintrag, UString& sFlurstuecksnummer) {
  TEigentuemerImport(ImportUmgebung()).FlurstuecksdatenLesen(obFlurstueck, obEintrag, sFlurstuecksnummer);
}

bool TfrmMain::PositionErmitteln(const TQVTXML* obFlurstueck, Extended& eR, Extended& eH) {
  return TEigentuemerImport(ImportUmgebung()).PositionErmitteln(obFlurstueck, eR, eH);
}

UString TfrmMain::GemarkungsnameGet(const UString& sGemarkung) const {
  return ::GemarkungsnameGet(obListGemarkung.get(), sGemarkung);
}

void TfrmMain::GemarkungsnameSetzen(const UString& sGemarkung, const UString& sName) {
  if (!obListGemarkung) obListGemarkung = std::make_unique<TObjectList>(true);
  ::GemarkungsnameSetzen(obListGemarkung.get(), sGemarkung, sName);
}

// The entry pointer is stored in column 0's UserRole, and the row pointer in the entry's Item, so
// each can find the other.
void TfrmMain::EintragZeileAnlegen(TEintrag* obEintrag, int iBild) {
  auto* item = new QTreeWidgetItem();
  item->setText(1, ToQ(obEintrag->Flurstuecksnummer));
  item->setText(2, ToQ(obEintrag->GetName()));
  item->setText(ciSpalteFlurstueckID, ToQ(obEintrag->FlurstueckID));
  item->setText(ciSpaltePersonID, ToQ(obEintrag->Person->ID));
  item->setText(ciSpalteAdressID, ToQ(obEintrag->AdressID));
  item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(obEintrag));
  obEintrag->Item = item;
  ZeilenBildSetzen(item, iBild);
  // Checked before the row is in the list, so that no change is reported for it.
  item->setCheckState(0, obEintrag->Checked ? Qt::Checked : Qt::Unchecked);
  // Sort option 1, also the default without options, puts new rows on top; any other value appends
  // them; option 3 also sorts, deferred while a bracket is open.
  const int sortierung = optionen ? optionen->iSortierung : 1;
  if (sortierung == 1)
    ListView1->insertTopLevelItem(0, item);
  else
    ListView1->addTopLevelItem(item);
  if (sortierung == 3) {
    if (iListeUpdate > 0)
      oListeSortieren = true;
    else
      ListeSortieren();
  }
}

void TfrmMain::ListeSortieren() {
  // The current row is remembered, because taking every row out loses it.
  QTreeWidgetItem* aktuell = ListView1->currentItem();
  std::vector<QTreeWidgetItem*> zeilen;
  while (ListView1->topLevelItemCount() > 0) zeilen.push_back(ListView1->takeTopLevelItem(0));
  auto typ3 = [](const QTreeWidgetItem* r) {
    const TEintrag* e = TfrmMain::ZeilenEintrag(r);
    return e && e->Flurstuecksdaten->FlurstuecksinfotypID == u"3";
  };
  // Rows of info type "3" move to the front and both groups keep their order. Example: A(3), B(1),
  // C(3) becomes A, C, B.
  std::stable_partition(zeilen.begin(), zeilen.end(), typ3);
  for (auto* r : zeilen) ListView1->addTopLevelItem(r);
  if (aktuell) ListView1->setCurrentItem(aktuell);
}

void TfrmMain::FlurstueckeImportieren(const TStringList& obListe, TEigentuemerImport& imp) {
  const int n = obListe.Count();
  TListeUpdate update(this);
  // Progress is shown only for more than one parcel.
  if (n > 1) StatusbarProgressBeginn(U8("Lade Flurstücke..."), n);
  imp.DatenSuchen(obListe, [&](int i) {
    if (n > 1) StatusbarProgressSchritt(i);
  });
  if (n > 1) StatusbarProgressEnde();
}

void TfrmMain::AlleFlurstueckeBereitstellen() {
  // Runs at start-up, outside the frame of the buttons.
  Ausfuehren(this, [this] {
    if (!obDatenquelle) return;
    TObjectList flurstuecke(true);
    if (!obDatenquelle->FlurstueckeGet(&flurstuecke)) return;
    TEigentuemerImport imp(ImportUmgebung());
    TListeUpdate update(this);
    StatusbarProgressBeginn(U8("Lade alle Flurstücke..."), flurstuecke.Count());
    // The parcels' documents go block by block as their owners are in.
    imp.DatenSuchen(flurstuecke, [this](int i) { StatusbarProgressSchritt(i); });
    StatusbarProgressEnde();
    // The write button follows the check marks of the new rows.
    UpdateControls();
  });
}

void TfrmMain::AllePersonenBereitstellen() {
  // Runs at start-up, outside the frame of the buttons.
  Ausfuehren(this, [this] {
    if (!obDatenquelle) return;
    TObjectList personen(true);
    if (!obDatenquelle->PersonenGet(&personen)) return;
    TEigentuemerImport imp(ImportUmgebung());
    TListeUpdate update(this);
    StatusbarProgressBeginn(U8("Lade alle Personen..."), personen.Count());
    // Each person is entered without a parcel and without Erbbaurecht; a null item is skipped but
    // still counts a progress step.
    for (int i = 0; i < personen.Count(); ++i) {
      if (auto* p = static_cast<TQVTXML*>(personen.Items(i))) imp.PersonenEintragen(nullptr, p, false);
      StatusbarProgressSchritt(i);
    }
    StatusbarProgressEnde();
    // The write button follows the check marks of the new rows.
    UpdateControls();
  });
}

void TfrmMain::btCADSelect() {
  if (!obDatenquelle || !obDatenquelle->GetCADConnected()) return;
  TStringList liste;
  {
    TCADAuswahl auswahl(this);
    if (obDatenquelle->CADSelectFlurstuecke(&liste)) {
      TEigentuemerImport imp(ImportUmgebung());
      FlurstueckeImportieren(liste, imp);
    }
  }
  UpdateControls();
}

void TfrmMain::btAntragsSchnitt() {
  if (!obDatenquelle) return;
  TStringList liste;
  if (obDatenquelle->AntragsgebietFlurstueckeGet(&liste)) {
    TEigentuemerImport imp(ImportUmgebung());
    FlurstueckeImportieren(liste, imp);
  }
  UpdateControls();
}

void TfrmMain::BauRaumOderBodenordnungsrechtAuswaehlen(bool oNachbarn) {
  if (!obDatenquelle || !obDatenquelle->GetCADConnected()) return;
  TStringList liste, nachbarn;
  {
    TCADAuswahl auswahl(this);
    // Both lists are imported inside one bracket, so a pending sort runs once for parcels and
    // neighbours together.
    if (obDatenquelle->CADSelectBauRaumOderBodenordnungsrecht(&liste, &nachbarn, oNachbarn)) {
      TEigentuemerImport imp(ImportUmgebung());
      TListeUpdate update(this);
      FlurstueckeImportieren(liste, imp);
      if (oNachbarn) FlurstueckeImportieren(nachbarn, imp);
    }
  }
  UpdateControls();
}

void TfrmMain::btBauRaumOderBodenordnungsrechtSchnitt() { BauRaumOderBodenordnungsrechtAuswaehlen(false); }

void TfrmMain::btBauRaumOderBodenordnungsrechtSchnittNachbarnClick() { BauRaumOderBodenordnungsrechtAuswaehlen(true); }

void TfrmMain::btNachbarn_OnClick() {
  TEintrag* eintrag = AktuellerEintrag();
  if (!obDatenquelle || !eintrag) return;
  // The parcel ID comes from the selected row's column 3.
  const UString sFlurstueck = ZeilenText(ListView1, ciSpalteFlurstueckID);
  // 1./2. The selected entry owns a neighbour: address type "EI" (set before the progress
  // lets other commands run). An office without that type leaves the entry's types as they
  // are, so that the entry can still be written.
  const UString sEigentuemerTyp = obGeobuero ? obGeobuero->GetAdresstypID(cAdresstypEigentuemer) : UString();
  if (!sEigentuemerTyp.empty()) {
    eintrag->AdresstypID = sEigentuemerTyp;
    edAdresstyp->setText(ToQ(cAdresstypEigentuemer));
  }
  // The progress runs to 100: 50 after the neighbours are found, and the rest is spread over their
  // import.
  StatusbarProgressBeginn(U8("Nachbarflurstücke werden ermittelt..."), 100);
  // 3.
  TStringList nachbarn;
  obDatenquelle->NachbarnGet(sFlurstueck, &nachbarn);
  StatusbarProgressSchritt(50);
  // 4.
  const int n = nachbarn.Count();
  {
    TEigentuemerImport imp(ImportUmgebung());
    TListeUpdate update(this);
    for (int i = 0; i < n; ++i) {
      imp.DatenSuchen(nachbarn[i]);
      // Example: with n = 10, Round(50/10) = 5, so the steps are 50, 55, … 95; with n = 0 the loop
      // never runs.
      StatusbarProgressSchritt(static_cast<int>(i * Round(50.0L / n) + 50));
    }
  }
  // 5. Every entry of a neighbour, new or not, is an affected parcel.
  const std::set<UString> ids = [&] {
    std::set<UString> s;
    for (int i = 0; i < n; ++i) s.insert(nachbarn[i]);
    return s;
  }();
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
    if (TEintrag* e = TfrmMain::ZeilenEintrag(ListView1->topLevelItem(i)); e && ids.count(e->FlurstueckID))
      FlurstuecksinfotypSetzen(e->Flurstuecksdaten.get(), cBetroffenesFlurstueck);
  // 6.
  StatusbarProgressEnde();
  UpdateControls();
  // after UpdateControls, which shows the current entry's state there
  if (sEigentuemerTyp.empty())
    ProgressStatusbar1->SetText(U8("Die Bürodatenbank kennt keinen Adresstyp \"EI\": die Adresstypen des "
                                   "gewählten Eintrags bleiben unverändert."));
}

void TfrmMain::btFlurstueckAusListe() {
  if (!obDatenquelle) return;
  // 1.
  Lock(true);
  const std::unique_ptr<TFormFlurstuecksliste> dlg = std::make_unique<TFormFlurstuecksliste>(this);
  const QFont schrift = dlg->ListView1->font();
  // The first column starts at its header's width and grows to fit the widest label.
  int iBreite = GetTextWidth(FromQ(dlg->ListView1->headerItem()->text(0)), schrift);
  // 2./3. Every parcel of the source, labelled.
  {
    TObjectList flurstuecke(true);
    // The result is not checked; a failed fetch just gives an empty dialog.
    obDatenquelle->FlurstueckeGet(&flurstuecke);
    StatusbarProgressBeginn(U8("Bearbeite Flurstücke..."), flurstuecke.Count());
    for (int i = 0; i < flurstuecke.Count(); ++i) {
      if (const auto* f = static_cast<const TQVTXML*>(flurstuecke.Items(i))) {
        const UString sBezeichnung = FlurstueckslisteEintragen(*dlg, f, AktuellesBundesland);
        if (!sBezeichnung.empty()) iBreite = std::max(iBreite, GetTextWidth(sBezeichnung, schrift));
      }
      StatusbarProgressPosition(i);
    }
    // 4.
    StatusbarProgressEnde();
  }
  QHeaderView* kopf = dlg->ListView1->header();
  // The first column gets 30 pixels beyond the widest text; the list is as wide as both columns
  // plus 10, and the dialog 20 more than the list.
  kopf->resizeSection(0, iBreite + 30);
  const int iListe = kopf->sectionSize(0) + kopf->sectionSize(1) + 10;
  dlg->ListView1->setMinimumWidth(iListe);
  dlg->resize(iListe + 20, dlg->height());
  // 5.
  ModalAnzeigen(dlg.get());
  // Parcels are imported only when the dialog has left a list behind.
  if (dlg->obFlurstuecksliste) {
    TEigentuemerImport imp(ImportUmgebung());
    TListeUpdate update(this);
    const TStringList& liste = *dlg->obFlurstuecksliste;
    StatusbarProgressBeginn(U8("Lade Flurstücke..."), liste.Count());
    imp.DatenSuchen(liste, [this](int i) { StatusbarProgressSchritt(i); });
    StatusbarProgressEnde();
  }
  // 6. The dialog goes with the scope.
  Lock(false);
}

void TfrmMain::btAugenClick() {
  if (!obDatenquelle || !obDatenquelle->GetCADConnected() || !AktuellerEintrag()) return;
  // The selected row's parcel ID is shown in the CAD; the command needs a CAD connection and a
  // current entry.
  obDatenquelle->CADFlurstueckAnzeigen(ZeilenText(ListView1, ciSpalteFlurstueckID));
}

void TfrmMain::btAnzeigeFlurstueckClick() {
  if (!obDatenquelle || !obDatenquelle->GetTERAXConnected() || !AktuellerEintrag()) return;
  obDatenquelle->ObjektdatenAnzeigen(ZeilenText(ListView1, ciSpalteFlurstueckID));
}

void TfrmMain::btAnzeigePersonClick() {
  if (!obDatenquelle || !obDatenquelle->GetTERAXConnected() || !AktuellerEintrag()) return;
  obDatenquelle->ObjektdatenAnzeigen(ZeilenText(ListView1, ciSpaltePersonID));
}

void TfrmMain::btAnzeigeAdresseClick() {
  if (!obDatenquelle || !obDatenquelle->GetTERAXConnected() || !AktuellerEintrag()) return;
  const UString sAdresse = ZeilenText(ListView1, ciSpalteAdressID);
  // An address column containing cOhneAdresse is not shown.
  if (sAdresse.find(cOhneAdresse) != UString::npos) return;
  obDatenquelle->ObjektdatenAnzeigen(sAdresse);
}
