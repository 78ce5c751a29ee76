// The readers of the AdV's order and result documents: set-up orders, update orders (also
// in the GB form), user-related stock updates and reservation results.
#include <algorithm>

#include "base/qvtbytestring.h"
#include "base/qvtnumbers.h"
#include "datasources/nasdatei.h"
#include "datasources/teraxxmlobjekt.h"

namespace {

constexpr TDateTime cEineSekunde = 1.0 / 86400.0;

const std::vector<RawBytes>& LebensbeginnPfad() {
  static const std::vector<RawBytes> p = {"adv:lebenszeitintervall", "adv:AA_Lebenszeitintervall", "adv:beginnt"};
  return p;
}
const std::vector<RawBytes>& LebensendePfad() {
  static const std::vector<RawBytes> p = {"adv:lebenszeitintervall", "adv:AA_Lebenszeitintervall", "adv:endet"};
  return p;
}

RawBytes Zweistellig(int i) { return AnsiPadLeft('0', 2, AnsiIntToStr(i)); }

// "yyyy-mm-ddThh:nn:ssZ"
RawBytes NASZeitText(TDateTime t) {
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  DecodeDate(t, y, m, d);
  DecodeTime(t, h, n, s, ms);
  return AnsiPadLeft('0', 4, AnsiIntToStr(y)) + "-" + Zweistellig(m) + "-" + Zweistellig(d) + "T" + Zweistellig(h) +
         ":" + Zweistellig(n) + ":" + Zweistellig(s) + "Z";
}

bool IstReplace(const RawBytes& sName) {
  return sName == "wfs:Replace" || sName == "adv:Replace" || sName == "wfsext:Replace";
}

bool NurZiffern(const RawBytes& s, std::size_t von, std::size_t bis) {
  for (std::size_t i = von; i < bis; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Every element name loses its first "erh:" to "adv:".
void ERHNachADV(TQVTXMLElement* obElement) {
  // The tree is as deep as the input makes it: walked with a stack of its own.
  std::vector<TQVTXMLElement*> obOffen{obElement};
  while (!obOffen.empty()) {
    TQVTXMLElement* e = obOffen.back();
    obOffen.pop_back();
    const std::size_t p = e->sElementName.find("erh:");
    if (p != RawBytes::npos) {
      RawBytes sName = e->sElementName;
      e->sElementName = sName.replace(p, 4, "adv:");
    }
    for (int i = 0; i < e->GetChildCount(); ++i) obOffen.push_back(e->GetChild(i));
  }
}

// One reservation object in the CAD's form; nil when the number does not fit the kind.
std::unique_ptr<TQVTXMLElement> ReservierungErzeugen(int iArt, const RawBytes& sKindText, const RawBytes& sNummer) {
  auto e = std::make_unique<TQVTXMLElement>("moxtBasis:ReserviertesKennzeichenObjekt");
  e->SetNamespaceURI(TERAXNamespaceURI(cMoxtBasis));
  e->NamespaceAdd(TERAXNamespaceURI(cMoxtBasis), cMoxtBasis);
  e->NamespaceAdd(TERAXNamespaceURI(cMoxtXmlDokument), cMoxtXmlDokument);
  e->ChildValueSet("moxtBasis:Art", sKindText);
  e->ChildValueSet("moxtBasis:Herkunft", RawBytes("1"));
  e->ChildValueSet("moxtBasis:Status", RawBytes("1"));
  if (iArt >= 1000 && iArt <= 2999) {
    RawBytes sBezirk, sTrenner, sPunkt;
    if (sNummer.size() == 13 && NurZiffern(sNummer, 0, 13)) {
      sBezirk = sNummer.substr(0, 8);
      sTrenner = "_";
      sPunkt = sNummer.substr(8, 5);
    } else if (sNummer.size() == 14 && NurZiffern(sNummer, 0, 8) && NurZiffern(sNummer, 9, 14)) {
      sBezirk = sNummer.substr(0, 8);
      sTrenner = NurZiffern(sNummer, 8, 9) ? sNummer.substr(8, 1) : RawBytes("_");
      sPunkt = sNummer.substr(9, 5);
    } else {
      return nullptr;
    }
    e->AttributeSet(cAttributName, sBezirk + sTrenner + sPunkt);
    e->ChildValueSet("moxtBasis:Nummer", LeadingZerosStrip(sPunkt, true));
    e->ChildValueSet("moxtBasis:Nummerierungsbezirk", sBezirk);
  } else if (iArt == 3000) {
    RawBytes sLand, sGemarkung, sFlur, sZaehler, sNenner, sFolge;
    if (!FlurstueckskennzeichenZerlegen(sNummer, sLand, sGemarkung, sFlur, sZaehler, sNenner, sFolge)) return nullptr;
    e->AttributeSet(cAttributName, sNummer);
    e->ChildValueSet("moxtBasis:Nummer", sNenner.empty() ? sZaehler : sZaehler + "/" + sNenner);
    e->ChildValueSet("moxtBasis:Bundesland", AnsiPadLeft('0', 2, sLand));
    e->ChildValueSet("moxtBasis:Gemarkungsnummer", sGemarkung);
    e->ChildValueSet("moxtBasis:GemarkungsteilFlur", sFlur);
  } else if (iArt == 4000) {
    e->AttributeSet(cAttributName, "FN" + sNummer);
    e->ChildValueSet("moxtBasis:Nummer", sNummer);
  } else {
    return nullptr;
  }
  return e;
}

}  // namespace

// ---- TALKISNASFortfuehrungItem ---------------------------------------------------------------

void TALKISNASFortfuehrungItem::FIDSet(const RawBytes& sID) {
  sFID = sID;
  sGMLID = GMLIDAusFID(sID, true);
}

void TALKISNASFortfuehrungItem::LebensbeginnBestimmen() {
  Lebensbeginn = 0;
  TDateTime t = 0;
  if (FIDZeitstempelGet(sFID, t)) {
    Lebensbeginn = t;
  } else if (obElement) {
    const TQVTXMLElement* e = NASElementPfad(obElement.get(), LebensbeginnPfad(), false);
    if (e != nullptr && !e->tValue.IsEmpty())
      Lebensbeginn = ISODatumZeitGet(NASTrim(e->tValue.AnsiStringGet()), false, ".-");
  }
  if (Lebensbeginn != 0) {
    int y = 0, m = 0, d = 0;
    DecodeDate(Lebensbeginn, y, m, d);
    if (y > 9998) Lebensbeginn = 0;  // 9999-01-01 stands for "open"
  }
}

void TALKISNASFortfuehrungItem::FIDAnpassen(bool oAktuell, TDateTime Lebensende) {
  if (oAktuell) {
    sFID = sGMLID;
  } else {
    RawBytes s;
    FIDBilden(sGMLID, s, Lebensbeginn);
    sFID = s;
  }
  if (!obElement) return;
  obElement->AttributeSet("gml:id", sFID);
  if (TQVTXMLElement* b = NASElementPfad(obElement.get(), LebensbeginnPfad(), true))
    b->tValue.AnsiStringSet(NASZeitText(Lebensbeginn));
  if (TQVTXMLElement* e = NASElementPfad(obElement.get(), LebensendePfad(), true))
    e->tValue.AnsiStringSet(Lebensende == 0 ? RawBytes() : NASZeitText(Lebensende));
}

void TALKISNASFortfuehrungItem::LebensbeginnSetzen(const std::vector<TALKISNASFortfuehrungItem*>& obElementliste,
                                                   TDateTime LebensbeginnDef) {
  if (obElementliste.empty()) return;
  if (obElementliste.size() == 1) {
    if (obElementliste[0]->Lebensbeginn == 0) obElementliste[0]->Lebensbeginn = LebensbeginnDef;
    return;
  }
  TDateTime laufend = 0;
  for (TALKISNASFortfuehrungItem* item : obElementliste) {
    if (item->Lebensbeginn != 0) {
      laufend = item->Lebensbeginn;
    } else if (laufend != 0) {
      item->Lebensbeginn = laufend + cEineSekunde;
      laufend = item->Lebensbeginn;
    }
  }
  laufend = laufend == 0 ? LebensbeginnDef : 0;
  for (auto it = obElementliste.rbegin(); it != obElementliste.rend(); ++it) {
    TALKISNASFortfuehrungItem* item = *it;
    if (item->Lebensbeginn != 0) {
      laufend = item->Lebensbeginn;
    } else if (laufend != 0) {
      item->Lebensbeginn = laufend;
      laufend -= cEineSekunde;
    }
  }
}

void TALKISNASFortfuehrungItem::FIDSetzen(const std::vector<TALKISNASFortfuehrungItem*>& obElementliste,
                                          TDateTime LebensbeginnDef) {
  TDateTime Lebensende = 0;
  bool oAktuell = true;
  for (std::size_t i = obElementliste.size(); i-- > 0;) {
    TALKISNASFortfuehrungItem* item = obElementliste[i];
    if (item->Typ == anfitDelete) {
      if (i > 0) {
        const TALKISNASFortfuehrungItem* vorher = obElementliste[i - 1];
        item->Typ = anfitReplace;
        item->obElement = std::make_unique<TQVTXMLElement>();
        if (vorher->obElement) item->obElement->CopyFrom(vorher->obElement.get());
        item->obElement->AttributeSet("QVTFortfuehrungsfallID", item->sFallID);
        if (Lebensende == 0) Lebensende = std::max(item->Lebensbeginn, LebensbeginnDef);
      } else {
        oAktuell = false;
      }
    }
    item->FIDAnpassen(oAktuell, Lebensende);
    Lebensende = item->Lebensbeginn;
    oAktuell = false;
  }
}

// ---- Readers ---------------------------------------------------------------------------------

TQVTXMLElement* TALKISNASDatei::TransaktionSuchen(TQVTXMLElement* obRoot) const {
  for (const char* sBehaelter : {"adv:neueObjekte", "adv:geaenderteObjekte"}) {
    if (TQVTXMLElement* b = obRoot->ChildFind(sBehaelter, false)) {
      if (TQVTXMLElement* t = b->ChildFind("wfs:Transaction", false)) return t;
    }
  }
  return obRoot->ChildFind("wfs:Transaction", false);
}

RawBytes TALKISNASDatei::FilterIDGet(const TQVTXMLElement* obOperation) const {
  const TALKISADVVersion v = obUmgebung ? obUmgebung->ADVVersion() : qvtADVUnbekannt;
  const bool oOGC = v == qvtADV60 || v == qvtADV601;
  const TQVTXMLElement* f = obOperation->ChildFind(oOGC ? "ogc:Filter" : "fes:Filter");
  if (f == nullptr) return RawBytes();
  const TQVTXMLElement* id = f->ChildFind(oOGC ? "ogc:FeatureId" : "fes:ResourceId");
  RawBytes s;
  if (id == nullptr || !id->AttributeGet(oOGC ? "fid" : "rid", s)) return RawBytes();
  return s;
}

bool TALKISNASDatei::EinrichtungsauftragLesen(TQVTXML& obXML) {
  TQVTXMLElement* obRoot = obXML.GetRoot();
  KoordinatenangabenLesen(obRoot);
  TQVTXMLElement* t = TransaktionSuchen(obRoot);
  if (t == nullptr) return false;
  oObjekteAusDBNachladen = true;
  const int n = t->GetChildCount();
  ProgressbarBeginn(u"Analysiere Einrichtungsauftrag", n);
  for (int i = 0; i < n; ++i) {
    if (i % 50 == 0) ProgressbarUpdate(i);
    TQVTXMLElement* op = t->GetChild(i);
    if (op->sElementName == "wfs:Insert") {
      KinderAufnehmen(op);
    } else if (IstReplace(op->sElementName)) {
      if (op->GetChildCount() > 0) ObjektAufnehmen(op->ChildExtract(0));
    } else if (op->sElementName == "wfs:Delete") {
      const RawBytes sID = FilterIDGet(op);
      RawBytes sTyp;
      if (!sID.empty() && op->AttributeGet("typeName", sTyp) && !sTyp.empty()) DeleteEintragen(sTyp, sID, RawBytes());
    }
  }
  ProgressbarEnde();
  return true;
}

bool TALKISNASDatei::FortfuehrungsauftragLesen(TQVTXML& obXML) {
  TQVTXMLElement* obRoot = obXML.GetRoot();
  KoordinatenangabenLesen(obRoot);
  const Bundesland bl = BL();
  AntragsnummerLesen(obRoot, bl != blSN && bl != blTH && bl != blSH);
  TQVTXMLElement* t = TransaktionSuchen(obRoot);
  if (t == nullptr) return false;
  oObjekteAusDBNachladen = true;

  std::vector<std::unique_ptr<TALKISNASFortfuehrungItem>> obItems;
  RawBytes sFallID;
  TDateTime tSpaetester = 0;
  auto aufnehmen = [&](std::unique_ptr<TQVTXMLElement> e, TALKISNASFortfuehrungItemTyp typ,
                       const TQVTXMLElement* op) {
    RawBytes sGMLID;
    const bool oMitID = e->AttributeGet("gml:id", sGMLID);
    if (e->sElementName == "adv:AX_Fortfuehrungsfall") {
      if (oMitID) sFallID = sGMLID;
    } else if (!sFallID.empty()) {
      e->AttributeSet("QVTFortfuehrungsfallID", sFallID);
    }
    if (!oMitID) return;
    auto item = std::make_unique<TALKISNASFortfuehrungItem>(typ);
    item->FIDSet(sGMLID);
    item->obElement = std::move(e);
    item->LebensbeginnBestimmen();
    tSpaetester = std::max(tSpaetester, item->Lebensbeginn);
    if (oOperatorAttribut) {
      item->obElement->AttributeSet("QVTOperator", RawBytes(typ == anfitInsert ? "Insert" : "Replace"));
      if (typ == anfitReplace) {
        const RawBytes sFilter = FilterIDGet(op);
        if (!sFilter.empty()) item->obElement->AttributeSet("QVTFID", sFilter);
      }
    }
    obItems.push_back(std::move(item));
  };

  const int n = t->GetChildCount();
  ProgressbarBeginn(u"Analysiere Fortf\u00FChrungsauftrag", n);
  for (int i = 0; i < n; ++i) {
    if (i % 50 == 0) ProgressbarUpdate(i);
    TQVTXMLElement* op = t->GetChild(i);
    if (op->sElementName == "wfs:Insert") {
      std::vector<std::unique_ptr<TQVTXMLElement>> obKinder;
      for (int k = op->GetChildCount() - 1; k >= 0; --k) obKinder.push_back(op->ChildExtract(k));
      for (auto it = obKinder.rbegin(); it != obKinder.rend(); ++it) aufnehmen(std::move(*it), anfitInsert, op);
    } else if (IstReplace(op->sElementName)) {
      if (op->GetChildCount() > 0) aufnehmen(op->ChildExtract(0), anfitReplace, op);
    } else if (op->sElementName == "wfs:Delete") {
      const RawBytes sID = FilterIDGet(op);
      RawBytes sTyp;
      if (sID.empty() || !op->AttributeGet("typeName", sTyp) || sTyp.empty()) continue;
      auto item = std::make_unique<TALKISNASFortfuehrungItem>(anfitDelete);
      item->FIDSet(sID);
      item->sFallID = sFallID;
      item->sObjektTyp = sTyp;
      item->LebensbeginnBestimmen();
      tSpaetester = std::max(tSpaetester, item->Lebensbeginn);
      obItems.push_back(std::move(item));
    }
  }
  ProgressbarEnde();
  if (tSpaetester == 0) tSpaetester = Now();

  const int m = static_cast<int>(obItems.size());
  ProgressbarBeginn(u"Analysiere Objektfolgen", m);
  for (int i = 0; i < m; ++i) {
    if (i % 50 == 0) ProgressbarUpdate(i);
    if (obItems[i]->oBehandelt) continue;
    std::vector<TALKISNASFortfuehrungItem*> obFolge = {obItems[i].get()};
    for (int k = i + 1; k < m; ++k) {
      if (obItems[k]->sGMLID == obItems[i]->sGMLID) {
        obItems[k]->oBehandelt = true;
        obFolge.push_back(obItems[k].get());
      }
    }
    TALKISNASFortfuehrungItem::LebensbeginnSetzen(obFolge, tSpaetester);
    TALKISNASFortfuehrungItem::FIDSetzen(obFolge, tSpaetester);
  }
  ProgressbarEnde();

  ProgressbarBeginn(u"Plaziere Objekte", m);
  for (int i = 0; i < m; ++i) {
    if (i % 50 == 0) ProgressbarUpdate(i);
    TALKISNASFortfuehrungItem* item = obItems[i].get();
    if (item->Typ == anfitDelete)
      DeleteEintragen(item->sObjektTyp, item->sFID, item->sFallID);
    else if (item->obElement)
      ObjektAufnehmen(std::move(item->obElement));
  }
  ProgressbarEnde();
  return true;
}

bool TALKISNASDatei::GBFortfuehrungsauftragLesen(TQVTXML& obXML) {
  oObjekteMitDBAbgleichen = true;
  ERHNachADV(obXML.GetRoot());
  return FortfuehrungsauftragLesen(obXML);
}

bool TALKISNASDatei::NBALesen(TQVTXML& obXML) {
  TQVTXMLElement* obRoot = obXML.GetRoot();
  KoordinatenangabenLesen(obRoot);
  TQVTXMLElement* t = nullptr;
  if (TQVTXMLElement* g = obRoot->ChildFind("adv:geaenderteObjekte", false)) t = g->ChildFind("wfs:Transaction", false);
  if (t == nullptr) t = obRoot->ChildFind("wfs:Transaction", false);
  if (t == nullptr) return false;
  oObjekteAusDBNachladen = true;

  auto aufnehmen = [&](std::unique_ptr<TQVTXMLElement> e) {
    RawBytes sGMLID;
    if (e->AttributeGet("gml:id", sGMLID)) e->AttributeSet("gml:id", sGMLID.substr(0, 16));
    ObjektAufnehmen(std::move(e));
  };
  const int n = t->GetChildCount();
  ProgressbarBeginn(u"Analysiere NutzerbezogeneBestandsdatenaktualisierung_NBA", n);
  for (int i = 0; i < n; ++i) {
    if (i % 50 == 0) ProgressbarUpdate(i);
    TQVTXMLElement* op = t->GetChild(i);
    if (op->sElementName == "wfs:Insert") {
      std::vector<std::unique_ptr<TQVTXMLElement>> obKinder;
      for (int k = op->GetChildCount() - 1; k >= 0; --k) obKinder.push_back(op->ChildExtract(k));
      for (auto it = obKinder.rbegin(); it != obKinder.rend(); ++it) aufnehmen(std::move(*it));
    } else if (IstReplace(op->sElementName)) {
      if (op->GetChildCount() > 0) aufnehmen(op->ChildExtract(0));
    } else if (op->sElementName == "wfs:Delete" || op->sElementName == "wfs:Update") {
      const RawBytes sID = FilterIDGet(op);
      RawBytes sTyp;
      if (!sID.empty() && op->AttributeGet("typeName", sTyp) && !sTyp.empty())
        DeleteEintragen(sTyp, sID.substr(0, 16), RawBytes());
    }
  }
  ProgressbarEnde();
  return true;
}

bool TALKISNASDatei::ReservierungsergebnisLesen(TQVTXML& obXML) {
  TQVTXMLElement* obRoot = obXML.GetRoot();
  bool oErfolgreich = false;
  if (!obRoot->ChildValueGetBoolean("adv:erfolgreich", oErfolgreich) || !oErfolgreich) return false;
  const Bundesland bl = BL();
  AntragsnummerLesen(obRoot, bl == blNI || bl == blSN || bl == blTH || bl == blSH);

  RawBytes sArt;
  std::int32_t iArt = 0;
  obRoot->ChildValueGet("adv:art", sArt);
  if (!AnsiTryStrToInt(NASTrim(sArt), iArt)) return false;
  RawBytes sKind;
  if (iArt >= 1000 && iArt <= 2999)
    sKind = "PKZ_ALKIS_";
  else if (iArt == 3000)
    sKind = "FKZ_ALKIS_";
  else if (iArt == 4000)
    sKind = "FNN_ALKIS_";
  else if (iArt == 5000)
    sKind = "APN_ALKIS_";
  else if (iArt >= 6000 && iArt <= 6999)
    sKind = "BKZ_ALKIS_";
  else
    return false;
  sKind += AnsiIntToStr(iArt);

  std::vector<RawBytes> asNummern;
  for (int i = 0; i < obRoot->GetChildCount(); ++i) {
    const TQVTXMLElement* c = obRoot->GetChild(i);
    if (c->sElementName == "adv:reservierteNummern") asNummern.push_back(NASTrim(c->tValue.AnsiStringGet()));
  }
  const int n = static_cast<int>(asNummern.size());
  ProgressbarBeginn(u"Analysiere Reservierungen", n);
  for (int i = 0; i < n; ++i) {
    if (i % 10 == 0) ProgressbarUpdate(i);
    if (auto e = ReservierungErzeugen(iArt, sKind, asNummern[static_cast<std::size_t>(i)]))
      TERAXObjektAufnehmen(std::move(e));
  }
  ProgressbarEnde();
  return true;
}
