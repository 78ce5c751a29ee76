// "nach GEObüro schreiben" of the main window: the rows of the list as the write action sees
// them, the window's answers to its questions (the decision dialog, the names of district
// and municipality, showing an entry anew, the lock), and the rows afterwards.
#include <QComboBox>
#include <QTreeWidget>

#include <unordered_map>

#include "components/progressstatusbar.h"
#include "datasources/defs.h"
#include "transfer/adressdialog.h"
#include "transfer/gbschreiben.h"
#include "transfer/hauptfenster.h"
#include "transfer/namensabgleich.h"

namespace {

// The rows of the list first to last; an entry's Checked is its row's check box.
std::vector<TSchreibZeile> ZeilenLesen(QTreeWidget* lv) {
  std::vector<TSchreibZeile> zeilen;
  for (int i = 0; i < lv->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = lv->topLevelItem(i);
    TEintrag* e = TfrmMain::ZeilenEintrag(row);
    if (e != nullptr) e->Checked = row->checkState(0) == Qt::Checked;
    zeilen.push_back({e, TfrmMain::ZeilenBild(row)});
  }
  return zeilen;
}

// The state images and check boxes the write action left.
void ZeilenSchreiben(TfrmMain& frm, const std::vector<TSchreibZeile>& zeilen) {
  QTreeWidget* lv = frm.ListView1;
  const TListeStill still(lv);
  for (int i = 0; i < lv->topLevelItemCount() && i < static_cast<int>(zeilen.size()); ++i) {
    QTreeWidgetItem* row = lv->topLevelItem(i);
    const TSchreibZeile& z = zeilen[static_cast<std::size_t>(i)];
    if (z.Eintrag == nullptr) continue;
    frm.ZeilenBildSetzen(row, z.Bild);
    row->setCheckState(0, z.Eintrag->Checked ? Qt::Checked : Qt::Unchecked);
  }
}

}  // namespace

void TfrmMain::btnWriteToDBClick() {
  // an office database the window could not read whole takes no write (its button is off)
  if (!obGeobuero || !optionen || oLock || SchreibenGesperrt()) return;
  std::vector<TSchreibZeile> zeilen = ZeilenLesen(ListView1);

  TGBSchreibUmgebung umgebung;
  umgebung.Geobuero = obGeobuero.get();
  umgebung.Optionen = optionen.get();
  umgebung.Auftrag = AusgewaehlterAuftrag();
  umgebung.Zeilen = &zeilen;
  umgebung.Entscheidung = &eEntscheidung;
  umgebung.OnLock = [this](bool v) { Lock(v); };
  umgebung.OnEntscheidung = [this](TGBAdresse* a, TEintrag* e, bool oGeaendert) {
    return EntscheidungErfragen(this, a, e, oGeaendert);
  };
  std::unordered_map<const TEintrag*, const TSchreibZeile*> zeileDesEintrags;
  for (const TSchreibZeile& z : zeilen)
    if (z.Eintrag != nullptr) zeileDesEintrags.emplace(z.Eintrag, &z);
  umgebung.OnEintragAnzeigen = [this, &zeileDesEintrags](TEintrag* e) {
    // the row shows what was written at once
    const auto z = zeileDesEintrags.find(e);
    if (auto* row = static_cast<QTreeWidgetItem*>(e->Item); row != nullptr && z != zeileDesEintrags.end()) {
      const TListeStill still(ListView1);
      ZeilenBildSetzen(row, z->second->Bild);
      row->setCheckState(0, e->Checked ? Qt::Checked : Qt::Unchecked);
    }
    EintragAnzeigen(e);
  };
  umgebung.OnAktuellenEintragAnzeigen = [this] { EintragAnzeigen(AktuellerEintrag()); };
  umgebung.OnGemeindename = [this](const UString& sSchluessel) {
    return obDatenquelle ? obDatenquelle->GemeindenamenGet(sSchluessel) : UString();
  };
  umgebung.OnGemarkungsname = [this](const UString& sSchluessel) { return GemarkungsnameGet(sSchluessel); };

  const TGBSchreibErgebnis ergebnis = GBSchreiben(umgebung);
  ZeilenSchreiben(*this, zeilen);
  // a deleted job is offered no more
  if (ergebnis.oAuftragGeloescht) AuftraegeNeuLesen();
  UpdateControls();
  // after UpdateControls, which shows the current entry's state there
  ProgressStatusbar1->SetText(ergebnis.Zusammenfassung());
}

void TfrmMain::AuftraegeNeuLesen() {
  if (!obGeobuero) return;
  // the job box points at the jobs read before: it is emptied first, and then offers the jobs
  // of the list chosen as the list box changes them
  ComboBox1->blockSignals(true);
  ComboBox1->clear();
  ComboBox1->blockSignals(false);
  BueroLesen([this] { obGeobuero->LadeAuftraege(); }, lsKeine);
  AuftragslisteChange();
}
