#include "datasources/datenquellenasdatei.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "base/qvtstreams.h"
#include "components/progressstatusbar.h"
#include "datasources/alkisbasis.h"
#include "datasources/bundland.h"
#include "datasources/defs.h"
#include "datasources/teraxxmlobjekt.h"
#include "datasources/verschneidung.h"
#include "platform/process.h"
#include "platform/rtl.h"
#include "platform/streams.h"
#include "platform/threadpool.h"
#include "zip/karpex.h"

namespace {

constexpr char cFlurstueck[] = "adv:AX_Flurstueck";
constexpr char cPerson[] = "adv:AX_Person";
constexpr char cGemeinde[] = "adv:AX_Gemeinde";
constexpr char cGemarkung[] = "adv:AX_Gemarkung";
constexpr char cKatalogeintrag[] = "adv:AX_LagebezeichnungKatalogeintrag";
constexpr char cBauRaumOderBodenordnungsrecht[] = "adv:AX_BauRaumOderBodenordnungsrecht";
constexpr char cTERAXFlurstueck[] = "moxtBasis:AX_Flurstueck";
constexpr char cSchluesselGesamt[] = "moxtBasis:schluesselGesamt";
constexpr char cBezeichnung[] = "moxtBasis:bezeichnung";

// Documents are converted in this many steps between two progress updates.
constexpr int cObjekteJeFortschritt = 100;

const TGMLLineCurveTypeSet kKurven{gmllctCurve, gmllctMultiCurve, gmllctCompositeCurve};

UString Verbinden(const TStringList& obListe) {
  UString s;
  for (int i = 0; i < obListe.Count(); ++i) {
    if (i > 0) s += u", ";
    s += obListe[i];
  }
  return s;
}

// A sorted list that keeps each text once, without regard to case.
void NamenslisteEinrichten(TStringList& obListe) {
  obListe.SetCaseSensitive(false);
  obListe.Duplicates = dupIgnore;
  obListe.SetSorted(true);
}

UString KleinErweiterung(const UString& sDatei) { return LowerCase(ExtractFileExt(sDatei)); }

// The GML id part (first 16 characters) of an identifier that may carry a timestamp.
RawBytes GMLIDTeil(const RawBytes& sID) { return sID.substr(0, 16); }

// The two-digit state key of a parcel element: its district's, else its municipality's.
RawBytes LandschluesselGet(const TQVTXMLElement* obFlurstueck) {
  RawBytes sLand;
  if (obFlurstueck->ChildValueGet({"adv:gemarkung", "adv:AX_Gemarkung_Schluessel", "adv:land"}, sLand) &&
      !NASTrim(sLand).empty())
    return NASTrim(sLand);
  if (obFlurstueck->ChildValueGet({"adv:gemeindezugehoerigkeit", "adv:AX_Gemeindekennzeichen", "adv:land"}, sLand))
    return NASTrim(sLand);
  return RawBytes();
}

Bundesland BundeslandAusSchluessel(const RawBytes& sSchluessel) {
  if (sSchluessel.empty()) return blUnknown;
  for (int i = 1; i < cBundeslandAnzahl; ++i)
    if (sSchluessel == BundeslandSchluessel[static_cast<std::size_t>(i)]) return static_cast<Bundesland>(i);
  return blUnknown;
}

}  // namespace

// ---- Objects by place --------------------------------------------------------------------

// The objects of one type list, each converted once, found by their bounding boxes (the
// whole-number boxes of the documents, as the intersection test reads them) through a grid
// of cells about as large as an average box. A box that would fill many cells is tested for
// every query instead.
class TDatenquelleNASDatei::TOrtsindex {
 public:
  struct TObjekt {
    // Its document as converted, without the position: the geometry, by far the largest
    // part, is read into obGelesen and converted again for the few tests that need it.
    std::unique_ptr<TQVTXML> obXML;
    int iListe = 0;  // its place in the type list
    // its areas and box, read once for all references (the lookups read without position
    // system)
    TVerschnittKandidat obGelesen;
  };

  TOrtsindex(TDatenquelleNASDatei& quelle, TALKISNASObjekttypListe* _obListe) : obListe(_obListe) {
    // Each object is converted and its areas read on its own: side by side. The conversion
    // only reads the file's objects and the rule package.
    obObjekte.resize(static_cast<std::size_t>(std::max(obListe->Count(), 0)));
    TThreadPool::Default().ParallelFor(0, static_cast<int>(obObjekte.size()) - 1, [&](int i) {
      TObjekt& o = obObjekte[static_cast<std::size_t>(i)];
      o.iListe = i;
      o.obXML = quelle.TERAXDokumentErzeugen(obListe, i);
      if (!o.obXML) return;
      TQVTXMLElement* r = o.obXML->GetRoot();
      o.obGelesen.Lesen(r, RawBytes());
      for (int k = r->GetChildCount() - 1; k >= 0; --k)
        if (r->GetChild(k)->sElementName == cElementPosition) r->ChildExtract(k);
      // The objects stay: the helper's heap grows with every one.
      FadenHeapVorhalten(nullptr, true);
    });
    std::erase_if(obObjekte, [](const TObjekt& o) { return !o.obXML; });
    RasterBilden();
  }

  // The object's whole document, converted again; nil where the conversion fails.
  std::unique_ptr<TQVTXML> Dokument(TDatenquelleNASDatei& quelle, const TObjekt& o) const {
    return quelle.TERAXDokumentErzeugen(obListe, o.iListe);
  }

  // The objects whose box meets the given one (edges touching count), in list order.
  void Suchen(int iL, int iR, int iU, int iO, std::vector<const TObjekt*>& obErgebnis) const {
    obErgebnis.clear();
    std::vector<int> idx(obGross);
    if (iNX > 0) {
      // a reversed box still meets the objects that span it
      const long long x0 = std::max<long long>(0, Zelle(std::min(iL, iR), iMinX));
      const long long x1 = std::min<long long>(iNX - 1, Zelle(std::max(iL, iR), iMinX));
      const long long y0 = std::max<long long>(0, Zelle(std::min(iU, iO), iMinY));
      const long long y1 = std::min<long long>(iNY - 1, Zelle(std::max(iU, iO), iMinY));
      for (long long y = y0; y <= y1; ++y)
        for (long long x = x0; x <= x1; ++x) {
          const std::vector<int>& z = obZellen[static_cast<std::size_t>(y * iNX + x)];
          idx.insert(idx.end(), z.begin(), z.end());
        }
    }
    std::sort(idx.begin(), idx.end());
    idx.erase(std::unique(idx.begin(), idx.end()), idx.end());
    for (int i : idx) {
      const TObjekt& x = obObjekte[static_cast<std::size_t>(i)];
      const TVerschnittKandidat& o = x.obGelesen;
      if (iL <= o.iR && iR >= o.iL && iO >= o.iU && iU <= o.iO) obErgebnis.push_back(&x);
    }
  }

 private:
  // Boxes that would fill more cells than this are tested for every query.
  static constexpr long long cZellenJeObjektMax = 64;

  long long Zelle(long long v, long long iMin) const { return (v - iMin) / iZelle; }

  void RasterBilden() {
    // Reversed boxes are kept among the objects tested for every query.
    long long iMaxX = 0, iMaxY = 0, iSumme = 0, n = 0;
    for (const TObjekt& x : obObjekte) {
      const TVerschnittKandidat& o = x.obGelesen;
      if (o.iR < o.iL || o.iO < o.iU) continue;
      if (n == 0) {
        iMinX = o.iL;
        iMinY = o.iU;
        iMaxX = o.iR;
        iMaxY = o.iO;
      }
      iMinX = std::min<long long>(iMinX, o.iL);
      iMinY = std::min<long long>(iMinY, o.iU);
      iMaxX = std::max<long long>(iMaxX, o.iR);
      iMaxY = std::max<long long>(iMaxY, o.iO);
      iSumme += std::max(o.iR - o.iL, o.iO - o.iU) + 1;
      ++n;
    }
    if (n == 0) {
      for (std::size_t i = 0; i < obObjekte.size(); ++i) obGross.push_back(static_cast<int>(i));
      return;
    }
    iZelle = std::max<long long>(1, iSumme / n);
    // not many more cells than objects
    while (((iMaxX - iMinX) / iZelle + 1) * ((iMaxY - iMinY) / iZelle + 1) > 4 * n + 16) iZelle *= 2;
    iNX = (iMaxX - iMinX) / iZelle + 1;
    iNY = (iMaxY - iMinY) / iZelle + 1;
    obZellen.assign(static_cast<std::size_t>(iNX * iNY), {});
    for (std::size_t i = 0; i < obObjekte.size(); ++i) {
      const TVerschnittKandidat& o = obObjekte[i].obGelesen;
      if (o.iR < o.iL || o.iO < o.iU) {
        obGross.push_back(static_cast<int>(i));
        continue;
      }
      const long long x0 = Zelle(o.iL, iMinX), x1 = Zelle(o.iR, iMinX);
      const long long y0 = Zelle(o.iU, iMinY), y1 = Zelle(o.iO, iMinY);
      if ((x1 - x0 + 1) * (y1 - y0 + 1) > cZellenJeObjektMax) {
        obGross.push_back(static_cast<int>(i));
        continue;
      }
      for (long long y = y0; y <= y1; ++y)
        for (long long x = x0; x <= x1; ++x) obZellen[static_cast<std::size_t>(y * iNX + x)].push_back(static_cast<int>(i));
    }
  }

  TALKISNASObjekttypListe* obListe;
  std::vector<TObjekt> obObjekte;
  long long iMinX = 0, iMinY = 0, iZelle = 1, iNX = 0, iNY = 0;
  std::vector<std::vector<int>> obZellen;  // object indices per cell, row by row
  std::vector<int> obGross;                // objects tested for every query
};

// ---- The environment ---------------------------------------------------------------------

void TALKISNASUmgebungDLG::ProgressbarBeginn(const UString& sMeldung, int iMax) {
  StatusbarProgressBeginn(sMeldung, iMax);
}

void TALKISNASUmgebungDLG::ProgressbarUpdate(int iWert) { StatusbarProgressPosition(iWert); }

void TALKISNASUmgebungDLG::ProgressbarEnde() { StatusbarProgressEnde(); }

void TALKISNASUmgebungDLG::Meldung(const UString& sMeldung, bool oFehler) {
  if (OnMeldung) OnMeldung(sMeldung, oFehler);
}

// ---- The source --------------------------------------------------------------------------

TDatenquelleNASDatei::TDatenquelleNASDatei()
    : obNASUmgebung(std::make_unique<TALKISNASUmgebungDLG>()),
      obNASDatei(std::make_unique<TALKISNASDateiRAM>(obNASUmgebung.get())),
      obNASZuTERAX(std::make_unique<TALKISNASNASZuTERAXNASDatei>(obNASUmgebung.get(), obNASDatei.get(),
                                                                 obNASDatei->obRegelpaket)),
      obDokumentRegistry(NASNamespaceRegistry()) {}

TDatenquelleNASDatei::~TDatenquelleNASDatei() { OrtsindizesAbwarten(); }

bool TDatenquelleNASDatei::Load(const TStringList* obDateiliste) {
  if (obDateiliste == nullptr) return false;
  OrtsindizesAbwarten();
  obOrtsindizes.clear();
  obBezeichnungen.clear();
  obOrtsangaben.clear();
  bool oGelesen = false;
  for (int i = 0; i < obDateiliste->Count(); ++i) {
    const UString& sDatei = (*obDateiliste)[i];
    const bool oOK = KleinErweiterung(sDatei) == u".zip" ? ArchivLaden(sDatei) : DateiLaden(sDatei);
    oGelesen = oGelesen || oOK;
  }
  if (oGelesen) {
    // From here on the files' objects are only read, but by the inverse references, which
    // fill fields of the objects referred to. The place indexes are built beside them where
    // no object they read has such a field, else after them.
    const bool oVorher = OrtsindizesVorInversen();
    if (oVorher) obOrtsindizesVorlauf = std::async(std::launch::async, [this] { OrtsListenBilden(); });
    obNASDatei->InverseReferenzenErzeugen(nullptr);
    // The source's state: the environment's when set, else that of the parcels read.
    FBL = obNASUmgebung->BL != blUnknown ? obNASUmgebung->BL : BundeslandDerFlurstuecke();
    if (!oVorher) obOrtsindizesVorlauf = std::async(std::launch::async, [this] { OrtsListenBilden(); });
  }
  return oGelesen;
}

bool TDatenquelleNASDatei::DateiLaden(const UString& sDatei) {
  bool oOK = false;
  try {
    oOK = obNASDatei->NASDateiLaden(sDatei, u"Lade Datei " + sDatei + u"...");
  } catch (const std::exception&) {
    // A value the readers cannot convert (a lifetime text, for example) spoils this file
    // only; the files after it are read all the same.
    oOK = false;
  }
  if (!oOK) obNASUmgebung->Meldung(u"Datei " + sDatei + u": Fehler beim Laden.", true);
  return oOK;
}

bool TDatenquelleNASDatei::ArchivLaden(const UString& sDatei) {
  bool oGelesen = false;
  int iEintraege = 0;
  try {
    TKarpex obArchiv;
    obArchiv.OnOverallProgress = [this](TObject*, double progress, TKXProcessOperation, TKXProgressPhase phase, bool&) {
      switch (phase) {
        case ppStart:
          obNASUmgebung->ProgressbarBeginn(sZipProgressMsg, 100);
          break;
        case ppProcess:
          obNASUmgebung->ProgressbarUpdate(static_cast<int>(progress));
          break;
        case ppEnd:
          obNASUmgebung->ProgressbarEnde();
          break;
      }
    };
    // Encrypted entries are not unpacked: no password, the entry is skipped.
    obArchiv.OnPassword = [](TObject*, const UString&, RawBytes& newPassword, bool& skipFile) {
      newPassword.clear();
      skipFile = true;
    };
    obArchiv.SetFileName(sDatei);
    obArchiv.OpenArchive(static_cast<Word>(fmOpenRead | fmShareDenyNone));

    TKXArchiveItem f;
    bool oWeiter = obArchiv.FindFirst(u"*.*", f, 10431);
    while (oWeiter) {
      ++iEintraege;
      const UString sEintrag = f.StoredPath + f.FileName;
      const UString sImArchiv = u" aus Archiv " + sDatei;
      try {
        sZipProgressMsg = u"Entpacke Datei " + sEintrag + sImArchiv + u"...";
        QVTMemStream obStream;
        obArchiv.ExtractToStream(sEintrag, obStream);
        obStream.SetPosition(0);
        if (obNASDatei->NASStreamLaden(&obStream, u"Lade Datei " + sEintrag + sImArchiv + u"..."))
          oGelesen = true;
        else
          obNASUmgebung->Meldung(u"Datei " + sEintrag + sImArchiv + u": Fehler beim Laden.", true);
      } catch (const std::exception&) {
        obNASUmgebung->Meldung(u"Datei " + sEintrag + sImArchiv + u": Fehler beim Entpacken.", true);
      }
      oWeiter = obArchiv.FindNext(f);
    }
  } catch (const std::exception&) {
    obNASUmgebung->Meldung(u"Fehler beim Lesen aus Archiv " + sDatei, true);
    return oGelesen;
  }
  // An archive without any entry has nothing to read either.
  if (iEintraege == 0) obNASUmgebung->Meldung(u"Fehler beim Lesen aus Archiv " + sDatei, true);
  return oGelesen;
}

Bundesland TDatenquelleNASDatei::BundeslandDerFlurstuecke() {
  TALKISNASObjekttypListe* obListe = obNASDatei->ObjekttypListeNameGet(cFlurstueck);
  if (obListe == nullptr) return blUnknown;
  for (int i = 0; i < obListe->Count(); ++i) {
    TQVTXMLElement* e = obListe->ItemOpen(i);
    const Bundesland bl = e == nullptr ? blUnknown : BundeslandAusSchluessel(LandschluesselGet(e));
    obListe->ItemClose(e, false);
    if (bl != blUnknown) return bl;
  }
  return blUnknown;
}

std::unique_ptr<TQVTXML> TDatenquelleNASDatei::TERAXDokumentErzeugen(TALKISNASObjekttypListe* obListe, int i) {
  TQVTXMLElement* e = obListe->ItemOpen(i);
  std::unique_ptr<TQVTXML> obXML = TERAXDokumentErzeugen(e);
  obListe->ItemClose(e, false);
  return obXML;
}

std::unique_ptr<TQVTXML> TDatenquelleNASDatei::TERAXDokumentErzeugen(TQVTXMLElement* obElement,
                                                                     const std::vector<RawBytes>* asFelder) {
  // 1. Only objects the rule package maps.
  if (obElement == nullptr || obNASDatei->obRegelpaket == nullptr) return nullptr;
  TALKISNASObjektAbbildungsregeln* obRegeln =
      obNASDatei->obRegelpaket->SucheObjektabbildungNASObjekt(obElement->sElementName);
  if (obRegeln == nullptr) return nullptr;

  // 2. A document of the NAS source's kind on the source's registry, named after the CAD type.
  // A document with only some fields is only read: it needs no declarations.
  std::unique_ptr<TQVTXML> obXML = MakeNASXMLObjekt(obDokumentRegistry, asFelder == nullptr);
  TQVTXMLElement* obRoot = obXML->GetRoot();
  obRoot->SetName(obRegeln->sTERAXObjektname);

  // 3. The conversion.
  if (!obNASZuTERAX->NASObjektAuswerten(obElement, obRoot, obRegeln, asFelder)) return nullptr;

  // 4. The mark of NAS-made objects.
  if (asFelder == nullptr || std::find(asFelder->begin(), asFelder->end(), cElementNASDaten) != asFelder->end())
    NASDatenSetzen(obRoot, UString());

  // 5. A geometry without coordinate system gets the file's (the converter was made before
  // the files were read and has none of its own).
  if (TQVTXMLElement* obGeometrie = PositionGeometrieGet(obRoot)) {
    RawBytes sSrs;
    if (obGeometrie->AttributeGet("srsName", sSrs) && sSrs.empty())
      obGeometrie->AttributeSet("srsName", LagesystemGet());
  }
  return obXML;
}

const TDatenquelleNASDatei::TOrtsindex* TDatenquelleNASDatei::OrtsindexGet(TALKISNASObjekttypListe* obListe) {
  if (obListe == nullptr) return nullptr;
  // Found without touching the map: the threads of OrtsangabenVorberechnen only find.
  if (const auto it = obOrtsindizes.find(obListe); it != obOrtsindizes.end()) return it->second.get();
  return obOrtsindizes.emplace(obListe, std::make_unique<TOrtsindex>(*this, obListe)).first->second.get();
}

void TDatenquelleNASDatei::SchnittKandidaten(
    const std::vector<TALKISNASObjekttypListe*>& obListen, const TObjektverschnittBasis& obVerschnitt,
    bool oEinTrefferJeListe, const std::function<void(std::size_t iListe, TQVTXML& obTreffer)>& OnTreffer,
    bool oIrgendeiner) {
  std::vector<const TOrtsindex::TObjekt*> obKandidaten;
  for (std::size_t l = 0; l < obListen.size(); ++l) {
    const TOrtsindex* obIndex = OrtsindexGet(obListen[l]);
    if (obIndex == nullptr) continue;
    obIndex->Suchen(obVerschnitt.GetOGL(), obVerschnitt.GetOGR(), obVerschnitt.GetOGU(), obVerschnitt.GetOGO(),
                    obKandidaten);
    if (oEinTrefferJeListe && oIrgendeiner) {
      // Any hit will do. The candidates whose boxes share most of the reference's come first:
      // the one that covers the reference is mostly among them, and a plain overlap found
      // ends the search before the others are shown apart. The candidates plainly apart are
      // left out of the full test.
      std::vector<std::pair<double, std::size_t>> obNachDeckung;
      obNachDeckung.reserve(obKandidaten.size());
      for (std::size_t i = 0; i < obKandidaten.size(); ++i) {
        const TVerschnittKandidat& o = obKandidaten[i]->obGelesen;
        const double b = static_cast<double>(std::min(o.iR, obVerschnitt.GetOGR())) -
                         static_cast<double>(std::max(o.iL, obVerschnitt.GetOGL()));
        const double h = static_cast<double>(std::min(o.iO, obVerschnitt.GetOGO())) -
                         static_cast<double>(std::max(o.iU, obVerschnitt.GetOGU()));
        obNachDeckung.emplace_back(std::max(b, 0.0) * std::max(h, 0.0), i);
      }
      std::stable_sort(obNachDeckung.begin(), obNachDeckung.end(),
                       [](const auto& a, const auto& b) { return a.first > b.first; });
      const TOrtsindex::TObjekt* obKlar = nullptr;
      std::vector<bool> oOffen(obKandidaten.size(), false);
      for (const auto& [d, i] : obNachDeckung) {
        const TOrtsindex::TObjekt* o = obKandidaten[i];
        if (obVerschnitt.KlarGetrennt(o->obGelesen)) continue;
        if (obVerschnitt.KlarerTreffer(o->obGelesen)) {
          obKlar = o;
          break;
        }
        oOffen[i] = true;
      }
      if (obKlar != nullptr) {
        OnTreffer(l, *obKlar->obXML);
        continue;
      }
      // the rest in list order
      std::size_t k = 0;
      for (std::size_t i = 0; i < obKandidaten.size(); ++i)
        if (oOffen[i]) obKandidaten[k++] = obKandidaten[i];
      obKandidaten.resize(k);
    }
    // The candidates are only read; the common part of a hit is not asked for. What the
    // quick decisions leave open (all that is left of a search for any hit) is tested on
    // the whole document, as SchnittTest would.
    const bool oNurOffene = oEinTrefferJeListe && oIrgendeiner;
    for (const TOrtsindex::TObjekt* o : obKandidaten) {
      if (!oNurOffene && obVerschnitt.KlarGetrennt(o->obGelesen)) continue;
      if (oNurOffene || !obVerschnitt.KlarerTreffer(o->obGelesen)) {
        const std::unique_ptr<TQVTXML> obGanz = obIndex->Dokument(*this, *o);
        if (!obGanz || !obVerschnitt.SchnittTest(obGanz->GetRoot(), nullptr, kKurven, &o->obGelesen)) continue;
      }
      OnTreffer(l, *o->obXML);
      if (oEinTrefferJeListe) break;
    }
  }
}

UString TDatenquelleNASDatei::ProjektnameGet() { return UString(); }

RawBytes TDatenquelleNASDatei::LagesystemGet() { return obNASDatei->sStandardsystemLage; }

std::unique_ptr<TQVTXML> TDatenquelleNASDatei::LoadTERAXXMLObjekt(const UString& sGMLID, const UString& sObjekttyp) {
  return ObjektLaden(sGMLID, sObjekttyp, nullptr);
}

std::unique_ptr<TQVTXML> TDatenquelleNASDatei::LoadTERAXXMLObjektFelder(const UString& sGMLID,
                                                                        const UString& sObjekttyp,
                                                                        const std::vector<RawBytes>& asFelder) {
  return ObjektLaden(sGMLID, sObjekttyp, &asFelder);
}

std::unique_ptr<TQVTXML> TDatenquelleNASDatei::ObjektLaden(const UString& sGMLID, const UString& sObjekttyp,
                                                           const std::vector<RawBytes>* asFelder) {
  TQVTXMLElement* obElement = obNASDatei->ObjektOpen(UnicodeToWin1252(sGMLID));
  if (obElement == nullptr) return nullptr;
  const RawBytes sTyp = UnicodeToWin1252(sObjekttyp);
  // A converted document is named after its mapping's CAD type, so an object of another
  // type is turned away before the conversion (a sheet's parts are bookings and name
  // numbers alike).
  if (!sObjekttyp.empty() && obNASDatei->obRegelpaket != nullptr) {
    const TALKISNASObjektAbbildungsregeln* obRegeln =
        obNASDatei->obRegelpaket->SucheObjektabbildungNASObjekt(obElement->sElementName);
    if (obRegeln != nullptr && obRegeln->sTERAXObjektname != sTyp) {
      obNASDatei->ObjektClose(obElement, false);
      return nullptr;
    }
  }
  std::unique_ptr<TQVTXML> obXML = TERAXDokumentErzeugen(obElement, asFelder);
  obNASDatei->ObjektClose(obElement, false);
  if (obXML && !sObjekttyp.empty() && obXML->GetRoot()->sElementName != sTyp) return nullptr;
  return obXML;
}

bool TDatenquelleNASDatei::NachbarnGet(const UString& sGMLID, TStringList* obList) {
  if (obList == nullptr) return false;
  OrtsindizesAbwarten();
  const std::unique_ptr<TQVTXML> obFlurstueck = LoadTERAXXMLObjekt(sGMLID, Win1252ToUnicode(cTERAXFlurstueck));
  if (!obFlurstueck) return false;
  TObjektverschnittBasis obVerschnitt(obNASUmgebung->ADVVersion());
  obVerschnitt.oFlaechenteile = true;
  // The parcel and its historic versions are no neighbours of it.
  const RawBytes sEigeneID = GMLIDTeil(UnicodeToWin1252(GMLIDGet(obFlurstueck.get())));
  TALKISNASObjekttypListe* obListe = obNASDatei->ObjekttypListeNameGet(cFlurstueck);
  if (obListe != nullptr && obVerschnitt.InitOhneKopie(obFlurstueck->GetRoot())) {
    SchnittKandidaten({obListe}, obVerschnitt, false, [&](std::size_t, TQVTXML& obTreffer) {
      const UString sKandidat = GMLIDGet(&obTreffer);
      if (GMLIDTeil(UnicodeToWin1252(sKandidat)) != sEigeneID) obList->Add(sKandidat);
    });
  }
  return obList->Count() > 0;
}

UString TDatenquelleNASDatei::BezeichnungGet(const RawBytes& sObjekttyp, const UString& sSchluessel) {
  if (Trim(sSchluessel).empty()) return UString();
  TALKISNASObjekttypListe* obListe = obNASDatei->ObjekttypListeNameGet(sObjekttyp);
  if (obListe == nullptr) return UString();
  // A key met before, else the list read on until it turns up.
  const std::lock_guard<std::mutex> sperre(obBezeichnungenSperre);
  TBezeichnungen& b = obBezeichnungen[sObjekttyp];
  if (const auto it = b.obNamen.find(sSchluessel); it != b.obNamen.end()) return it->second;
  while (b.iGelesen < obListe->Count()) {
    std::unique_ptr<TQVTXML> obXML = TERAXDokumentErzeugen(obListe, b.iGelesen++);
    if (!obXML) continue;
    const TQVTXMLElement* obRoot = obXML->GetRoot();
    UString sName = ElementChildValueGet(obRoot, cBezeichnung);
    if (sName.empty()) continue;
    const auto [it, neu] = b.obNamen.try_emplace(ElementChildValueGet(obRoot, cSchluesselGesamt), std::move(sName));
    if (neu && it->first == sSchluessel) return it->second;
  }
  return UString();
}

UString TDatenquelleNASDatei::GemeindenamenGet(const UString& sGemeindeschluessel) {
  return BezeichnungGet(cGemeinde, sGemeindeschluessel);
}

UString TDatenquelleNASDatei::GemarkungsnamenGet(const UString& sGemarkungsschluessel) {
  return BezeichnungGet(cGemarkung, sGemarkungsschluessel);
}

UString TDatenquelleNASDatei::KatalogeintragGet(const UString& sSchluessel) {
  return BezeichnungGet(cKatalogeintrag, sSchluessel);
}

bool TDatenquelleNASDatei::ObjekteHolen(TObjectList* obList, const RawBytes& sObjekttyp, const UString& sText) {
  if (obList == nullptr) return false;
  TALKISNASObjekttypListe* obListe = obNASDatei->ObjekttypListeNameGet(sObjekttyp);
  if (obListe == nullptr) return false;
  obNASUmgebung->ProgressbarBeginn(sText, -1);
  // Converted side by side a block at a time (the conversion only reads the files' objects
  // and the rule package), and listed in list order.
  constexpr int cBlock = 4 * cObjekteJeFortschritt;
  std::vector<std::unique_ptr<TQVTXML>> obBlock;
  for (int iVon = 0; iVon < obListe->Count(); iVon += cBlock) {
    const int n = std::min(cBlock, obListe->Count() - iVon);
    obBlock.clear();
    obBlock.resize(static_cast<std::size_t>(n));
    TThreadPool::Default().ParallelFor(0, n - 1, [&](int i) {
      obBlock[static_cast<std::size_t>(i)] = TERAXDokumentErzeugen(obListe, iVon + i);
      FadenHeapVorhalten(nullptr, true);  // the documents stay
    });
    for (int i = 0; i < n; ++i) {
      obList->Add(obBlock[static_cast<std::size_t>(i)].release());
      if ((iVon + i) % cObjekteJeFortschritt == 0) obNASUmgebung->ProgressbarUpdate(1);
    }
  }
  obNASUmgebung->ProgressbarEnde();
  return obList->Count() > 0;
}

bool TDatenquelleNASDatei::FlurstueckeGet(TObjectList* obList) {
  return ObjekteHolen(obList, cFlurstueck, U8("Hole Flurstücke..."));
}

bool TDatenquelleNASDatei::PersonenGet(TObjectList* obList) {
  return ObjekteHolen(obList, cPerson, u"Hole Personen...");
}

bool TDatenquelleNASDatei::AntragsgebietFlurstueckeGet(TStringList* obList) {
  if (obList != nullptr) obList->Clear();
  return false;
}

const TDatenquelleNASDatei::TOrtsangaben* TDatenquelleNASDatei::OrtsangabenGet(const TQVTXML* obFlurstueck) const {
  const auto it = obOrtsangaben.find(obFlurstueck);
  if (it == obOrtsangaben.end() || GMLIDGet(obFlurstueck) != it->second.sGMLID) return nullptr;
  return &it->second;
}

std::function<std::function<void()>()> TDatenquelleNASDatei::OrtsangabenRechnung(
    const std::vector<TQVTXML*>& obFlurstuecke) {
  // The lists and their indexes are got here: the computation only reads them.
  auto obListen = std::make_shared<const TOrtsListen>(obFlurstuecke.empty() ? TOrtsListen() : OrtsListenGet());
  return [this, obFlurstuecke, obListen]() -> std::function<void()> {
    auto werte = std::make_shared<std::vector<TOrtsangaben>>(obFlurstuecke.size());
    TThreadPool::Default().ParallelFor(0, static_cast<int>(obFlurstuecke.size()) - 1, [&](int i) {
      TQVTXML* f = obFlurstuecke[static_cast<std::size_t>(i)];
      TOrtsangaben& w = (*werte)[static_cast<std::size_t>(i)];
      OrtsangabenBerechnen(f, *obListen, &w.sBaulastnr, &w.sNutzungsart);
    });
    return [this, obFlurstuecke, werte]() {
      obOrtsangaben.clear();
      for (std::size_t i = 0; i < obFlurstuecke.size(); ++i) {
        const TQVTXML* f = obFlurstuecke[i];
        if (f == nullptr || !f->HasRoot()) continue;
        (*werte)[i].sGMLID = GMLIDGet(f);
        obOrtsangaben[f] = std::move((*werte)[i]);
      }
    };
  };
}

UString TDatenquelleNASDatei::BaulastnrGet(TQVTXML* obFlurstueck) {
  if (const TOrtsangaben* w = OrtsangabenGet(obFlurstueck)) return w->sBaulastnr;
  return BaulastnrBerechnen(obFlurstueck);
}

UString TDatenquelleNASDatei::NutzungsartGet(TQVTXML* obFlurstueck) {
  if (const TOrtsangaben* w = OrtsangabenGet(obFlurstueck)) return w->sNutzungsart;
  return NutzungsartBerechnen(obFlurstueck);
}

void TDatenquelleNASDatei::OrtsangabenGet(TQVTXML* obFlurstueck, UString& sBaulastnr, UString& sNutzungsart) {
  if (const TOrtsangaben* w = OrtsangabenGet(obFlurstueck)) {
    sBaulastnr = w->sBaulastnr;
    sNutzungsart = w->sNutzungsart;
    return;
  }
  sBaulastnr.clear();
  sNutzungsart.clear();
  OrtsangabenBerechnen(obFlurstueck, OrtsListenGet(), &sBaulastnr, &sNutzungsart);
}

UString TDatenquelleNASDatei::BaulastnrBerechnen(TQVTXML* obFlurstueck) {
  UString s;
  OrtsangabenBerechnen(obFlurstueck, OrtsListenGet(), &s, nullptr);
  return s;
}

UString TDatenquelleNASDatei::NutzungsartBerechnen(TQVTXML* obFlurstueck) {
  UString s;
  OrtsangabenBerechnen(obFlurstueck, OrtsListenGet(), nullptr, &s);
  return s;
}

void TDatenquelleNASDatei::OrtsindizesAbwarten() {
  if (!obOrtsindizesVorlauf.valid()) return;
  try {
    obOrtsindizesVorlauf.get();
  } catch (...) {
    // what failed is built again, and fails again, where it is needed
  }
}

TDatenquelleNASDatei::TOrtsListen TDatenquelleNASDatei::OrtsListenGet() {
  const std::lock_guard<std::mutex> sperre(obOrtsListenSperre);
  OrtsindizesAbwarten();
  return OrtsListenBilden();
}

bool TDatenquelleNASDatei::OrtsindizesVorInversen() {
  if (obNASDatei->obRegelpaket == nullptr) return false;
  std::vector<TALKISNASObjekttypListe*> obListen = NutzungsartListen();
  obListen.push_back(obNASDatei->ObjekttypListeNameGet(cBauRaumOderBodenordnungsrecht));
  return std::none_of(obListen.begin(), obListen.end(), [this](const TALKISNASObjekttypListe* l) {
    return l != nullptr && obNASDatei->InverseReferenzZiel(l->sObjekttyp);
  });
}

TDatenquelleNASDatei::TOrtsListen TDatenquelleNASDatei::OrtsListenBilden() {
  TOrtsListen l;
  l.obBaulasten = obNASDatei->ObjekttypListeNameGet(cBauRaumOderBodenordnungsrecht);
  if (l.obBaulasten != nullptr && l.obBaulasten->Count() == 0) l.obBaulasten = nullptr;
  l.obNutzungen = NutzungsartListen();
  if (std::none_of(l.obNutzungen.begin(), l.obNutzungen.end(), [](auto* o) { return o != nullptr && o->Count() > 0; }))
    l.obNutzungen.clear();
  OrtsindexGet(l.obBaulasten);
  for (TALKISNASObjekttypListe* o : l.obNutzungen) OrtsindexGet(o);
  return l;
}

void TDatenquelleNASDatei::OrtsangabenBerechnen(TQVTXML* obFlurstueck, const TOrtsListen& obListen,
                                                UString* sBaulastnr, UString* sNutzungsart) {
  if (obFlurstueck == nullptr || !obFlurstueck->HasRoot()) return;
  // Without any land-law area or land-use object the parcel's geometry need not be prepared.
  TALKISNASObjekttypListe* obBaulasten = sBaulastnr != nullptr ? obListen.obBaulasten : nullptr;
  const bool oNutzungen = sNutzungsart != nullptr && !obListen.obNutzungen.empty();
  if (obBaulasten == nullptr && !oNutzungen) return;
  TObjektverschnittBasis obVerschnitt(obNASUmgebung->ADVVersion());
  // The parcel's document stays as it is while it is intersected here.
  if (!obVerschnitt.InitOhneKopie(obFlurstueck->GetRoot())) return;
  if (obBaulasten != nullptr) {
    TStringList obNamen;
    NamenslisteEinrichten(obNamen);
    SchnittKandidaten({obBaulasten}, obVerschnitt, false, [&](std::size_t, TQVTXML& obTreffer) {
      obNamen.Add(ElementChildValueGet(obTreffer.GetRoot(), cBezeichnung));
    });
    *sBaulastnr = Verbinden(obNamen);
  }
  if (oNutzungen) {
    TStringList obNamen;
    NamenslisteEinrichten(obNamen);
    // One hit of a type names it.
    SchnittKandidaten(
        obListen.obNutzungen, obVerschnitt, true,
        [&](std::size_t t, TQVTXML&) { obNamen.Add(NutzungsartBezeichnungen[t]); }, true);
    *sNutzungsart = Verbinden(obNamen);
  }
}

std::vector<TALKISNASObjekttypListe*> TDatenquelleNASDatei::NutzungsartListen() {
  static const std::vector<RawBytes> asNASTypen = [] {
    std::vector<RawBytes> a;
    for (const char* p : NutzungsartObjekttypen) {
      const RawBytes sTyp = p;
      a.push_back("adv:" + sTyp.substr(sTyp.find(':') + 1));
    }
    return a;
  }();
  std::vector<TALKISNASObjekttypListe*> obListen(cNutzungsartAnzahl, nullptr);
  for (int t = 0; t < cNutzungsartAnzahl; ++t)
    obListen[static_cast<std::size_t>(t)] = obNASDatei->ObjekttypListeNameGet(asNASTypen[static_cast<std::size_t>(t)]);
  return obListen;
}

