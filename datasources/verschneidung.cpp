#include "datasources/verschneidung.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/qvtbytestring.h"
#include "datasources/teraxxmlobjekt.h"
#include "geometry/kantenform.h"
#include "platform/rtl.h"
#include "platform/threadpool.h"

namespace {

// The work objects of one test, in the order they are created: "D" is the container's
// first object, which the export writes.
constexpr char cObjektErgebnis[] = "D";
constexpr char cObjektKandidat[] = "S";
constexpr char cObjektReferenz[] = "I";
constexpr char cObjektVorbereitet[] = "O";

bool HatFlaechen(const TGrafikContainerObjekt* X) { return X->GetFlaecheCount() > 0; }
bool HatLinien(const TGrafikContainerObjekt* X) { return X->GetLinieCount() > 0; }

// Tests the object's points, stopping at the first that passes; an object without points
// but with a valid reference point tests that one instead.
template <class Test>
bool PunkteTesten(const TGrafikContainerObjekt* X, Test test) {
  if (X->GetPunktCount() > 0) {
    for (int i = 0; i < X->GetPunktCount(); ++i) {
      const TGrafikContainerPunkt* p = X->PunktGet(i);
      if (p != nullptr && test(p->GetR(), p->GetH())) return true;
    }
    return false;
  }
  return X->IsValid() && test(X->GetSR(), X->GetSH());
}

// S and I hold the same point object (they were read into one container).
bool GemeinsamerPunkt(const TGrafikContainerObjekt* S, const TGrafikContainerObjekt* I) {
  const std::vector<TGrafikContainerPunkt*> ps = S->PunktListe();
  const std::vector<TGrafikContainerPunkt*> pi = I->PunktListe();
  for (const TGrafikContainerPunkt* p : ps)
    if (std::find(pi.begin(), pi.end(), p) != pi.end()) return true;
  return false;
}

// The four bounding-box values of an object document; a missing one reads 0. False when
// one is missing.
bool BoxLesen(const TQVTXMLElement* obRoot, int& iL, int& iR, int& iU, int& iO) {
  bool oVollstaendig = obRoot->ChildValueGetInteger(cElementGrenzeLinks, iL);
  oVollstaendig = obRoot->ChildValueGetInteger(cElementGrenzeRechts, iR) && oVollstaendig;
  oVollstaendig = obRoot->ChildValueGetInteger(cElementGrenzeUnten, iU) && oVollstaendig;
  oVollstaendig = obRoot->ChildValueGetInteger(cElementGrenzeOben, iO) && oVollstaendig;
  return oVollstaendig;
}

// A point inside both objects' areas, this far from all their edges, proves a common area
// whatever the overlay's snapping (a few millimetres) makes of the boundaries.
constexpr double cKlarerAbstand = 0.25;

// The object's geometry read into a new object sName of the container by an import with the
// position system sBezugLage; oOhneSystem, when given, tells whether the import met a
// position that no srsName names.
TGrafikContainerObjekt* GeometrieLesen(TGrafikContainer& c, const char* sName, const RawBytes& sBezugLage,
                                       const TQVTXMLElement* obRoot, TGMLPositionsspeicher* obAblage = nullptr,
                                       bool* oOhneSystem = nullptr) {
  TGrafikContainerNASImport obImport(&c, nullptr, sBezugLage);
  obImport.PositionsspeicherFuellen(obAblage);
  obImport.PositionsspeicherLesen(obAblage);
  TGrafikContainerObjekt* X = c.ObjektFind(sName, true, gctDefinition);
  obImport.GMLInterpret(X, obRoot);
  if (oOhneSystem != nullptr) *oOhneSystem = obImport.GetPositionOhneSystem();
  return X;
}

bool KlarUeberlappend(const TGrafikContainerObjekt* S, const TGrafikContainerObjekt* I) {
  TKantenform a, b;
  return a.Lesen(S) && b.Lesen(I) && TKantenform::KlarUeberlappend(a, b, cKlarerAbstand);
}

// A document of the CAD's enumerator: the CAD's two namespaces registered before parsing.
// nil when the text does not parse.
std::unique_ptr<TQVTXML> KandidatParsen(const UString& sXML) {
  auto obXML = std::make_unique<TQVTXML>();
  obXML->NamespaceAdd(TERAXNamespaceURI(cMoxtBasis), cMoxtBasis, false);
  obXML->NamespaceAdd(TERAXNamespaceURI(cMoxtXmlDokument), cMoxtXmlDokument, false);
  if (!obXML->XMLFromString(sXML) || !obXML->HasRoot()) return nullptr;
  return obXML;
}

}  // namespace

// ---- TVerschnittKandidat -------------------------------------------------------------------

void TVerschnittKandidat::Lesen(const TQVTXMLElement* obRoot, const RawBytes& _sBezugLage) {
  sBezugLage = _sBezugLage;
  iL = iR = iU = iO = 0;
  BoxLesen(obRoot, iL, iR, iU, iO);
  // Areas of straight edges are read as their rings alone: the container's points, lines
  // and areas would only be made to be read back and dropped.
  {
    TGrafikContainer c;
    TGrafikContainerNASImport obImport(&c, nullptr, sBezugLage);
    std::vector<TGrafikContainerGMLImportKoordinatenArray> umringe;
    const TQVTXMLElement* obPosition = obRoot->ChildFind(cElementPosition);
    if (obPosition == nullptr || obImport.UmringeLesen(obPosition, umringe)) {
      sSystemLage = c.GetSystemLage();
      obKanten.Lesen(umringe);
      return;
    }
  }
  TGrafikContainer c;
  const TGrafikContainerObjekt* S = GeometrieLesen(c, cObjektKandidat, sBezugLage, obRoot);
  sSystemLage = c.GetSystemLage();
  obKanten.Lesen(S);
}

// ---- TObjektverschnittBasis ----------------------------------------------------------------

TObjektverschnittBasis::TObjektverschnittBasis(TALKISADVVersion _AktuelleALKISADVVersion)
    : AktuelleALKISADVVersion(_AktuelleALKISADVVersion) {}

TObjektverschnittBasis::~TObjektverschnittBasis() {
  obObjektGrafikobjekt = nullptr;
  obObjektRoot = nullptr;
  obObjektContainer.reset();
  obObjektXML.reset();
}

bool TObjektverschnittBasis::Init(const TQVTXMLElement* _obObjektXMLRoot) {
  obObjektXML.reset();
  if (_obObjektXMLRoot == nullptr) return Vorbereiten(nullptr);
  obObjektXML = std::make_unique<TQVTXML>();
  obObjektXML->GetRoot()->CopyFrom(_obObjektXMLRoot);
  if (Vorbereiten(obObjektXML->GetRoot())) return true;
  obObjektXML.reset();
  return false;
}

bool TObjektverschnittBasis::InitOhneKopie(const TQVTXMLElement* _obObjektXMLRoot) {
  obObjektXML.reset();
  return Vorbereiten(_obObjektXMLRoot);
}

bool TObjektverschnittBasis::Vorbereiten(const TQVTXMLElement* obRoot) {
  obObjektRoot = nullptr;
  obObjektPositionen.Clear();
  obObjektContainer.reset();
  obObjektGrafikobjekt = nullptr;
  iObjektLinienAnzahl = 0;
  aeDifferenzFaktor[1] = 2.0L;
  if (obRoot == nullptr) return false;
  if (!obRoot->ChildValueGetInteger(cElementGrenzeLinks, iOGL) ||
      !obRoot->ChildValueGetInteger(cElementGrenzeRechts, iOGR) ||
      !obRoot->ChildValueGetInteger(cElementGrenzeUnten, iOGU) ||
      !obRoot->ChildValueGetInteger(cElementGrenzeOben, iOGO))
    return false;
  obObjektRoot = obRoot;

  if (!sBezugLage.empty()) {
    obObjektContainer = std::make_unique<TGrafikContainer>();
    obObjektGrafikobjekt = obObjektContainer->ObjektFind(cObjektVorbereitet, true, gctDefinition);
    TGrafikContainerNASImport obImport(obObjektContainer.get(), nullptr, sBezugLage);
    obImport.GMLInterpret(obObjektGrafikobjekt, obRoot);
    for (int i = 0; i < obObjektGrafikobjekt->GetFlaecheCount(); ++i) {
      const TGrafikContainerFlaeche* f = obObjektGrafikobjekt->FlaecheGet(i);
      iObjektLinienAnzahl += f->GetUmring()->Count();
      for (int k = 0; k < f->GetAussparungCount(); ++k) iObjektLinienAnzahl += f->AussparungGet(k)->Count();
    }
  }
  ObjektKantenLesen();
  return true;
}

void TObjektverschnittBasis::ObjektKantenLesen() {
  obObjektKanten = TKantenform();
  sObjektKantenSystem.clear();
  oObjektKantenFest = false;
  const TGrafikContainerObjekt* O = obObjektGrafikobjekt;
  if (O != nullptr && (HatFlaechen(O) || HatLinien(O))) {
    // ReferenzLaden copies the prepared geometry, whatever was read before.
    oObjektKantenFest = obObjektKanten.Lesen(O);
    return;
  }
  // Read from the document, the reference depends on what the candidate read before it
  // left in the container and the import: its position system. The edges count only when
  // reading alone and reading after a candidate of that system give the same.
  const TQVTXMLElement* obRoot = obObjektRoot;
  TGrafikContainer c1;
  bool oOhneSystem = true;
  const TGrafikContainerObjekt* X1 =
      GeometrieLesen(c1, cObjektReferenz, sBezugLage, obRoot, &obObjektPositionen, &oOhneSystem);
  const RawBytes sSystem = c1.GetSystemLage();
  if (sSystem.empty() || !obObjektKanten.Lesen(X1)) {
    obObjektKanten = TKantenform();
    return;
  }
  // Every position named its system: the container's system, which is the first of them, and
  // the import's kind, which that system fixes as well, change nothing read after a candidate
  // of that system.
  if (!oOhneSystem) {
    sObjektKantenSystem = sSystem;
    return;
  }
  TGrafikContainer c2;
  c2.SetSystemLage(sSystem);
  const TGrafikContainerObjekt* X2 =
      GeometrieLesen(c2, cObjektReferenz, sBezugLage.empty() ? sSystem : sBezugLage, obRoot, &obObjektPositionen);
  TKantenform danach;
  if (!danach.Lesen(X2) || !danach.IsEqual(obObjektKanten)) {
    obObjektKanten = TKantenform();
    return;
  }
  sObjektKantenSystem = sSystem;
}

void TObjektverschnittBasis::ReferenzLaden(TGrafikContainer& obContainer, TGrafikContainerNASImport& obImport,
                                           TGrafikContainerObjekt* X) const {
  const TGrafikContainerObjekt* O = obObjektGrafikobjekt;
  if (O != nullptr && (HatFlaechen(O) || HatLinien(O))) {
    X->LinienNeuErzeugen(&obContainer, O);
  } else {
    // Only read here.
    obImport.GMLInterpret(X, obObjektRoot);
  }
}

bool TObjektverschnittBasis::SchnittTest(TQVTXML* obTERAXXML, TGMLLineCurveTypeSet GMLLineCurveTypes) const {
  if (obTERAXXML == nullptr || !obTERAXXML->HasRoot()) return false;
  return SchnittTest(obTERAXXML->GetRoot(), obTERAXXML->GetRoot(), GMLLineCurveTypes);
}

bool TObjektverschnittBasis::GelesenPasst(const TVerschnittKandidat& obGelesen) const {
  // The candidate is read into the work container first, so its edges are those; the
  // reference's are those of the container when they do not depend on the candidate's
  // position system.
  return obGelesen.sBezugLage == sBezugLage &&
         (oObjektKantenFest || (!sObjektKantenSystem.empty() && obGelesen.sSystemLage == sObjektKantenSystem));
}

bool TObjektverschnittBasis::BoxBeruehrt(const TQVTXMLElement* obRoot) const {
  int iL = 0, iR = 0, iU = 0, iO = 0;
  BoxLesen(obRoot, iL, iR, iU, iO);
  return BoxBeruehrt(iL, iR, iU, iO);
}

bool TObjektverschnittBasis::KlarerTreffer(const TVerschnittKandidat& obGelesen) const {
  if (obObjektRoot == nullptr || !BoxBeruehrt(obGelesen.iL, obGelesen.iR, obGelesen.iU, obGelesen.iO)) return false;
  return GelesenPasst(obGelesen) && TKantenform::KlarUeberlappend(obGelesen.obKanten, obObjektKanten, cKlarerAbstand);
}

bool TObjektverschnittBasis::KlarGetrennt(const TVerschnittKandidat& obGelesen) const {
  if (obObjektRoot == nullptr) return false;
  if (!BoxBeruehrt(obGelesen.iL, obGelesen.iR, obGelesen.iU, obGelesen.iO)) return true;
  return !oFlaechenteile && GelesenPasst(obGelesen) && TKantenform::KlarGetrennt(obGelesen.obKanten, obObjektKanten);
}

bool TObjektverschnittBasis::SchnittTest(const TQVTXMLElement* obRoot, TQVTXMLElement* obZiel,
                                         TGMLLineCurveTypeSet GMLLineCurveTypes,
                                         const TVerschnittKandidat* obGelesen) const {
  if (obObjektRoot == nullptr || obRoot == nullptr) return false;

  // Boxes that touch pass.
  if (!BoxBeruehrt(obRoot)) return false;

  // Areas read before that plainly have no point in common with the reference's: no overlay
  // finds a common area of them, and only that counts unless touching boundaries are asked
  // for. Those that plainly overlap are a hit.
  const bool oGelesenPasst = obZiel == nullptr && obGelesen != nullptr && GelesenPasst(*obGelesen);
  if (oGelesenPasst && !oFlaechenteile && TKantenform::KlarGetrennt(obGelesen->obKanten, obObjektKanten)) return false;
  if (oGelesenPasst && TKantenform::KlarUeberlappend(obGelesen->obKanten, obObjektKanten, cKlarerAbstand)) return true;

  // The export's result depends on the work container only; without a target it writes
  // into a document of its own.
  std::unique_ptr<TQVTXML> obAblage;
  auto ziel = [&]() {
    if (obZiel == nullptr) {
      obAblage = std::make_unique<TQVTXML>();
      obZiel = obAblage->GetRoot();
    }
    return obZiel;
  };

  TGrafikContainer c;
  TGrafikContainerNASImport obImport(&c, nullptr, sBezugLage);
  // The reference's numbers read before stand for its texts.
  obImport.PositionsspeicherLesen(nullptr, &obObjektPositionen);
  TGrafikContainerObjekt* D = c.ObjektFind(cObjektErgebnis, true, gctDefinition);
  TGrafikContainerObjekt* S = c.ObjektFind(cObjektKandidat, true, gctDefinition);
  TGrafikContainerObjekt* I = c.ObjektFind(cObjektReferenz, true, gctDefinition);
  obImport.GMLInterpret(S, obRoot);
  ReferenzLaden(c, obImport, I);

  auto linienExport = [&]() {
    TGrafikContainerNASExport obExport(&c, AktuelleALKISADVVersion);
    return obExport.ExportLinien(ziel(), c.GetSystemLage(), GMLLineCurveTypes, true, nullptr);
  };

  if (HatFlaechen(I)) {
    if (HatFlaechen(S)) {
      // Without a target only the answer counts: areas that plainly overlap need no overlay.
      // (Edges read before that fit have been asked already.)
      if (obZiel == nullptr && !oGelesenPasst && KlarUeberlappend(S, I)) return true;
      // A1: area against area. The common part by masking with both; a second pass with a
      // wider snap distance when the first finds nothing.
      TList L;
      L.Add(S);
      L.Add(I);
      bool oTreffer = false;
      for (size_t iDurchgang = 0; iDurchgang < aeDifferenzFaktor.size() && !oTreffer; ++iDurchgang) {
        if (iDurchgang > 0) {
          S->Clear();
          I->Clear();
          obImport.GMLInterpret(S, obRoot);
          ReferenzLaden(c, obImport, I);
        }
        S->LinienTeilen(&c, I, true, false, aeDifferenzFaktor[iDurchgang]);
        D->Clear();
        D->LinienUebernehmen(&c, S);
        D->LinienUebernehmen(&c, I);
        oTreffer = D->Maskierung(&c, &L, true);
      }
      if (oTreffer) {
        // Without a target only the answer counts: the outline export succeeds exactly
        // when the container's first object, D, holds areas.
        if (obZiel == nullptr) return HatFlaechen(D);
        TGrafikContainerNASExport obExport(&c, AktuelleALKISADVVersion);
        return obExport.ExportUmring(obZiel, c.GetSystemLage(), true, nullptr);
      }
      if (!oFlaechenteile) return false;

      // Areas that only touch: the boundary pieces both have in common.
      D->Clear();
      obImport.GMLInterpret(D, obRoot);
      ReferenzLaden(c, obImport, D);
      D->UmringeZuLinien();
      const bool oKreuzung = D->LinienTeilen(&c, D, true, false, 1.0L);
      D->ReduzierenDifferenz();
      D->AusgestaltungslinienSortieren();
      if (HatLinien(D)) return linienExport();
      if (GemeinsamerPunkt(S, I)) return true;
      if (!oKreuzung) return false;
      // A crossing without common boundary: counts only when neither object crosses itself.
      D->Clear();
      obImport.GMLInterpret(D, obRoot);
      D->UmringeZuLinien();
      if (D->LinienTeilen(&c, D, true, false, 1.0L)) return false;
      D->Clear();
      ReferenzLaden(c, obImport, D);
      D->UmringeZuLinien();
      if (D->LinienTeilen(&c, D, true, false, 1.0L)) return false;
      return true;
    }
    if (HatLinien(S)) {
      // A2: the candidate's lines inside the reference's areas.
      obImport.GMLInterpret(D, obRoot);
      D->LinienTeilen(&c, D, true, true, 1.0L);
      D->LinienTeilen(&c, I, true, true, 1.0L);
      TList M;
      M.Add(I);
      if (!D->Maskierung(&c, &M, false)) return false;
      return linienExport();
    }
    return PunkteTesten(S, [I](Extended r, Extended h) { return I->PunktFlaechenTest(r, h); });
  }

  if (HatLinien(I)) {
    if (HatFlaechen(S)) {
      // B1: the reference's lines inside the candidate's areas.
      ReferenzLaden(c, obImport, D);
      D->LinienTeilen(&c, D, true, true, 1.0L);
      D->LinienTeilen(&c, S, true, true, 1.0L);
      TList M;
      M.Add(S);
      if (!D->Maskierung(&c, &M, false)) return false;
      return linienExport();
    }
    if (HatLinien(S)) {
      // B2: line against line: common pieces, else a crossing or a shared point.
      obImport.GMLInterpret(D, obRoot);
      ReferenzLaden(c, obImport, D);
      const bool oKreuzung = D->LinienTeilen(&c, D, true, false, 1.0L);
      D->ReduzierenDifferenz();
      D->AusgestaltungslinienSortieren();
      if (HatLinien(D)) return linienExport();
      return oKreuzung || GemeinsamerPunkt(S, I);
    }
    return PunkteTesten(S, [I](Extended r, Extended h) { return I->PunktLinienTest(r, h); });
  }

  // The reference has neither areas nor lines: its points against the candidate.
  if (I->GetPunktCount() == 0 && !I->IsValid()) return false;
  if (HatFlaechen(S)) return PunkteTesten(I, [S](Extended r, Extended h) { return S->PunktFlaechenTest(r, h); });
  if (HatLinien(S)) return PunkteTesten(I, [S](Extended r, Extended h) { return S->PunktLinienTest(r, h); });
  if (S->GetPunktCount() == 0 && !S->IsValid()) return false;
  return PunkteTesten(I, [S](Extended r, Extended h) { return S->PunktPunktTest(r, h); });
}

// ---- TObjektverschnitt ---------------------------------------------------------------------

TObjektverschnitt::TObjektverschnitt(TTERAXConnection* _obTERAX, TALKISADVVersion _AktuelleALKISADVVersion)
    : TObjektverschnittBasis(_AktuelleALKISADVVersion), obTERAX(_obTERAX) {
  if (obTERAX != nullptr) {
    UString sWert;
    obTERAX->InformationGet(u"BEZUG.LAGE", sWert);
    sBezugLage = UnicodeToWin1252(sWert);
  }
}

UString TObjektverschnitt::SuchmaskeGet(const RawBytes& sObjektTyp) const {
  const UString T = XMLEscape(Win1252ToUnicode(sObjektTyp));
  UString s = u"<Maske xmlns=\"" + Win1252ToUnicode(TERAXNamespaceURI(cMoxtBasis)) + u"\" xmlns:" +
              Win1252ToUnicode(cMoxtXMLDokument) + u"=\"" + Win1252ToUnicode(TERAXNamespaceURI(cMoxtXMLDokument)) +
              u"\"><Maskenattribute>";
  // Each inverted range leaves out the objects beyond one side of the box widened by 1.
  auto bereich = [&](const char16_t* sFeld, std::int64_t liVon, std::int64_t liBis) {
    s += u"<Maskenattribut Name=\"" + T + sFeld +
         u"\"><Maskenattributbereiche><Maskenattributbereich><Invert>ja</Invert><Und>nein</Und><Von>" +
         IntToStr(liVon) + u"</Von><Bis>" + IntToStr(liBis) +
         u"</Bis></Maskenattributbereich></Maskenattributbereiche></Maskenattribut>";
  };
  bereich(u".PositionGrenzeLinks", std::int64_t{iOGR} + 1, 999999999);
  bereich(u".PositionGrenzeRechts", -999999999, std::int64_t{iOGL} - 1);
  bereich(u".PositionGrenzeUnten", std::int64_t{iOGO} + 1, 999999999);
  bereich(u".PositionGrenzeOben", -999999999, std::int64_t{iOGU} - 1);
  s += Win1252ToUnicode(sAttributmaske);
  s += u"</Maskenattribute></Maske>";
  return s;
}

bool TObjektverschnitt::Schnitt(const RawBytes& sObjektTyp, TObjectList* obListe,
                                TGMLLineCurveTypeSet GMLLineCurveTypes) {
  if (obListe != nullptr) obListe->Clear();
  if (sObjektTyp.empty() || obListe == nullptr || obObjektRoot == nullptr || obTERAX == nullptr) return false;

  std::shared_ptr<ITERAXElementEnumerator> obEnumerator =
      std::dynamic_pointer_cast<ITERAXElementEnumerator>(obTERAX->InterfaceGet(cITERAXElementEnumerator));
  if (obEnumerator == nullptr) throw EOleSysError(cE_NOINTERFACE);
  obEnumerator->ElementtypeSet(Win1252ToUnicode(sObjektTyp));
  const UString sMaske = SuchmaskeGet(sObjektTyp);

  bool oGefunden = false;
  obEnumerator->SearchStart(sMaske, oGefunden);
  if (oGefunden) {
    const bool oParallel = iObjektLinienAnzahl > cObjektverschnittParallelAbLinien;
    TThreadPool& obPool = TThreadPool::Default();
    const int iMax = oParallel ? obPool.GetMaxWorkerThreads() : 0;
    std::vector<std::unique_ptr<TObjektverschnittThreadObjekt>> obOffen;

    // Tests the pending candidates on the pool, then moves the hits over in their order.
    auto stapelVerarbeiten = [&]() {
      obPool.ParallelFor(0, static_cast<int>(obOffen.size()) - 1, [&](int i) {
        TObjektverschnittThreadObjekt* t = obOffen[static_cast<size_t>(i)].get();
        t->oTest = SchnittTest(t->obTERAXXML.get(), GMLLineCurveTypes);
      });
      for (auto& t : obOffen)
        if (t->oTest) obListe->Add(t->obTERAXXML.release());
      obOffen.clear();
    };

    for (;;) {
      UString sName, sWert;
      bool oGeliefert = false;
      obEnumerator->SearchNext(sName, UString(), sWert, oGeliefert);
      if (!oGeliefert) break;
      std::unique_ptr<TQVTXML> obXML = KandidatParsen(sWert);
      if (obXML == nullptr) continue;  // a text that does not parse is no hit
      if (!oParallel) {
        if (SchnittTest(obXML.get(), GMLLineCurveTypes)) obListe->Add(obXML.release());
        continue;
      }
      auto t = std::make_unique<TObjektverschnittThreadObjekt>();
      t->obTERAXXML = std::move(obXML);
      obOffen.push_back(std::move(t));
      if (static_cast<int>(obOffen.size()) > iMax) stapelVerarbeiten();
    }
    if (!obOffen.empty()) stapelVerarbeiten();
  }
  obEnumerator->SearchEnd();
  return true;
}
