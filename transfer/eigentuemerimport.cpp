#include "transfer/eigentuemerimport.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "base/qvtnumbers.h"
#include "datasources/datenquelle.h"
#include "datasources/defs.h"
#include "datasources/teraxxmlobjekt.h"
#include "geometry/grafikcontainer.h"
#include "datasources/grafikcontainernas.h"
#include "geometry/schwerpunktermittlung.h"
#include "platform/process.h"
#include "platform/rtl.h"
#include "platform/threadpool.h"
#include "transfer/geobuero.h"
#include "transfer/namensabgleich.h"
#include "transfer/optionen.h"

// ---- helpers -----------------------------------------------------------------------------

int ChildCountGet(const TQVTXMLElement* obElement) { return obElement ? obElement->GetChildCount() : 0; }

UString GemarkungsnameGet(const TObjectList* obListGemarkung, const UString& sGemarkung) {
  if (!obListGemarkung) return UString();
  for (int i = 0; i < obListGemarkung->Count(); ++i) {
    const auto* g = static_cast<const TGemarkung*>(obListGemarkung->Items(i));
    if (g->Nr == sGemarkung) return g->Name;
  }
  return UString();
}

void GemarkungsnameSetzen(TObjectList* obListGemarkung, const UString& sGemarkung, const UString& sName) {
  if (!obListGemarkung) return;
  for (int i = 0; i < obListGemarkung->Count(); ++i) {
    auto* g = static_cast<TGemarkung*>(obListGemarkung->Items(i));
    if (g->Nr == sGemarkung) {
      g->Name = sName;
      return;
    }
  }
  auto* g = new TGemarkung();
  g->Nr = sGemarkung;
  g->Name = sName;
  obListGemarkung->Add(g);
}

int GetFlurstuecksinfotypID(const TGeobuero* obGeobuero, const UString& sFlurstuecksinfo) {
  if (!obGeobuero) return 0;
  for (const auto& t : obGeobuero->Flurstuecksinfotypen)
    if (t.Name == sFlurstuecksinfo) return t.ID;
  return 0;
}

bool FlurstuecksinfotypSetzen(TFlurstuecksdaten* obDaten, const UString& sName) {
  if (!obDaten) return false;
  obDaten->SetFlurstuecksinfotyp(sName);
  return !obDaten->FlurstuecksinfotypID.empty();
}

UString FlurAuffuellen(const UString& sFlur, int iStellen) {
  if (static_cast<int>(sFlur.size()) >= iStellen) return sFlur;
  return UString(static_cast<size_t>(iStellen) - sFlur.size(), u'0') + sFlur;
}

UString FlurstuecksinfotypAutomatisch(const TQVTXMLElement* obFlurstueckRoot) {
  const TQVTXMLElement* leben =
      obFlurstueckRoot ? obFlurstueckRoot->ChildFind("moxtBasis:lebenszeitintervall") : nullptr;
  if (!ElementChildValueGet(leben, "moxtBasis:endet").empty()) return cAltesFlurstueck;
  bool oNAS = false;
  if (obFlurstueckRoot) obFlurstueckRoot->ChildValueGetBoolean(cElementNASDaten, oNAS);
  return oNAS ? cAltesFlurstueck : cNeuesFlurstueck;
}

UString FlurstuecksnummerGet(const TQVTXMLElement* obFlurstueckRoot) {
  const TQVTXMLElement* nummer =
      obFlurstueckRoot ? obFlurstueckRoot->ChildFind("moxtBasis:flurstuecksnummer") : nullptr;
  UString s = ElementChildValueGet(nummer, "moxtBasis:zaehler");
  const UString nenner = ElementChildValueGet(nummer, "moxtBasis:nenner");
  if (!nenner.empty()) s += u"/" + nenner;
  return s;
}

// ---- reference point ---------------------------------------------------------------------

namespace {

bool Innen(const TFLTestListe* tests, Extended r, Extended h) {
  return TGrafikContainerObjekt::FLTest(tests, r, h) == pfoInnen;
}

// 4. The raster search; a point off the areas is moved to the nearest container point.
bool RasterSuche(const TGrafikContainer& c, const TGrafikContainerObjekt* X, Extended& eR, Extended& eH) {
  TSchwerpunktermittlung s;
  s.BoundingBox(X->GetBUR(), X->GetBUH(), X->GetBOR(), X->GetBOH());
  SchwerpunktObjektEintragen(&s, X, false);
  s.Init();
  if (!s.Bezugspunkt(eR, eH)) return false;
  if (X->GetFlaecheCount() > 0 && !X->PunktFlaechenTest(eR, eH))
    if (const TGrafikContainerPunkt* p = c.PunktNearest(eR, eH)) {
      eR = p->GetR();
      eH = p->GetH();
    }
  return true;
}

// The centre of the bounding box and the centres of its four quarters, then a scan of the
// box in steps of 1, 0.75, 0.5 and 0.25. Without areas no point can lie inside; a step that
// would test more than a few million points is passed over, since broken or hostile bounds
// would otherwise keep the scan going practically for ever.
bool BoxSuche(const TQVTXMLElement* root, const TFLTestListe* tests, Extended& eR, Extended& eH) {
  constexpr Extended kMaxPunkte = 4e6;
  if (!tests || tests->empty()) return false;
  Extended L = 0, R = 0, O = 0, Un = 0;
  if (!root->ChildValueGetExtended(cElementGrenzeLinks, L) || !root->ChildValueGetExtended(cElementGrenzeRechts, R) ||
      !root->ChildValueGetExtended(cElementGrenzeOben, O) || !root->ChildValueGetExtended(cElementGrenzeUnten, Un))
    return false;
  if (IsInvalidFloat(L) || IsInvalidFloat(R) || IsInvalidFloat(O) || IsInvalidFloat(Un)) return false;
  const Extended cR = (R + L) / 2, cH = (O + Un) / 2;
  const Extended kandidaten[][2] = {{cR, cH},
                                    {cR + (R - cR) / 2, cH - (cH - Un) / 2},
                                    {cR - (cR - L) / 2, cH - (cH - Un) / 2},
                                    {cR - (cR - L) / 2, cH + (O - cH) / 2},
                                    {cR + (R - cR) / 2, cH + (O - cH) / 2}};
  for (const auto& k : kandidaten)
    if (Innen(tests, k[0], k[1])) {
      eR = k[0];
      eH = k[1];
      return true;
    }
  for (Extended s = 1.0; s > 0; s -= 0.25) {
    if (((R - L) / s + 1) * ((O - Un) / s + 1) > kMaxPunkte) continue;
    for (Extended h = O; h >= Un; h -= s)
      for (Extended r = L; r <= R; r += s)
        if (Innen(tests, r, h)) {
          eR = r;
          eH = h;
          return true;
        }
  }
  return false;
}

}  // namespace

bool PositionErmitteln(const TQVTXML* obFlurstueck, const RawBytes& sLagesystem, Extended& eR, Extended& eH) {
  // 1.
  eR = eH = cUndefined;
  if (!obFlurstueck || !obFlurstueck->HasRoot()) return false;
  const TQVTXMLElement* root = const_cast<TQVTXML*>(obFlurstueck)->GetRoot();
  // 2. The parcel's geometry as object "X".
  TGrafikContainer c;
  c.SetSystemLage(sLagesystem);
  TGrafikContainerObjekt* X = c.ObjektFind("X", true, gctDefinition);
  {
    TGrafikContainerNASImport import(&c, nullptr, sLagesystem);
    import.GMLInterpret(X, root);
  }
  // 3. Its own reference point.
  const std::unique_ptr<TFLTestListe> tests = X->FLTestListe();
  if (!IsInvalidFloat(X->GetSR()) && !IsInvalidFloat(X->GetSH()) && Innen(tests.get(), X->GetSR(), X->GetSH())) {
    eR = X->GetSR();
    eH = X->GetSH();
    return true;
  }
  // 4. Raster, then the bounding box.
  if (RasterSuche(c, X, eR, eH)) return true;
  eR = eH = cUndefined;
  if (BoxSuche(root, tests.get(), eR, eH)) return true;
  eR = eH = cUndefined;
  return false;
}

// ---- the import --------------------------------------------------------------------------

namespace {

// What the duplicate test compares: parcel, person and address.
UString DuplikatSchluessel(const TEintrag* e) {
  const TPersonendaten& p = *e->Person;
  const TAdressdaten& a = *e->Adresse;
  const std::initializer_list<const UString*> teile = {
      &e->FlurstueckID, &p.Anrede, &p.Firma, &p.Titel,   &p.Vorname,    &p.Nachname,    &p.Geburtsname, &p.Geburtsdatum,
      &p.Beruf,         &a.PLZ,    &a.Ort,   &a.Strasse, &a.Hausnummer, &a.PLZPostfach, &a.Postfach};
  std::size_t n = 0;
  for (const UString* s : teile) n += s->size() + 1;
  UString k;
  k.reserve(n);
  for (const UString* s : teile) {
    k += *s;
    k += u'\x1F';
  }
  return k;
}

TQVTXMLElement* RootOf(TQVTXML* x) { return (x && x->HasRoot()) ? x->GetRoot() : nullptr; }

// The children of the objects that the import reads; the source may leave out the rest.
const std::vector<RawBytes>& FelderBuchungsstelle() {
  static const std::vector<RawBytes> felder = {"moxtBasis:buchungsart", "moxtBasis:istBestandteilVon",
                                               "moxtBasis:inversZu_an", "moxtBasis:laufendeNummer"};
  return felder;
}
const std::vector<RawBytes>& FelderBuchungsblatt() {
  static const std::vector<RawBytes> felder = {"moxtBasis:buchungsblattkennzeichen",
                                               "moxtBasis:buchungsblattnummerMitBuchstabenerweiterung",
                                               "moxtBasis:inversZu_istBestandteilVon"};
  return felder;
}
const std::vector<RawBytes>& FelderNamensnummer() {
  static const std::vector<RawBytes> felder = {"moxtBasis:benennt"};
  return felder;
}
const std::vector<RawBytes>& FelderPerson() {
  static const std::vector<RawBytes> felder = [] {
    std::vector<RawBytes> f = TPersonendaten::Felder();
    f.push_back("moxtBasis:hat");
    return f;
  }();
  return felder;
}
const std::vector<RawBytes>& FelderAnschrift() {
  static const std::vector<RawBytes> felder = [] {
    std::vector<RawBytes> f = TAdressdaten::Felder();
    for (const auto* teil : {&TKontaktdaten::Felder(), &TEintrag::HerkunftFelder()})
      f.insert(f.end(), teil->begin(), teil->end());
    return f;
  }();
  return felder;
}

// The children the import reads of an object of the type; nil: all.
const std::vector<RawBytes>* FelderDesTyps(const UString& sObjekttyp) {
  if (sObjekttyp == cTypBuchungsstelle) return &FelderBuchungsstelle();
  if (sObjekttyp == cTypBuchungsblatt) return &FelderBuchungsblatt();
  if (sObjekttyp == cTypNamensnummer) return &FelderNamensnummer();
  if (sObjekttyp == cTypPerson) return &FelderPerson();
  if (sObjekttyp == cTypAnschrift) return &FelderAnschrift();
  return nullptr;
}

// An object as the import loads it: only the children it reads where the type has a list;
// nil for an empty id.
std::unique_ptr<TQVTXML> ObjektLesen(TDatenquelle& quelle, const UString& id, const UString& sObjekttyp) {
  if (id.empty()) return nullptr;
  const std::vector<RawBytes>* felder = FelderDesTyps(sObjekttyp);
  return felder ? quelle.LoadTERAXXMLObjektFelder(id, sObjekttyp, *felder) : quelle.LoadTERAXXMLObjekt(id, sObjekttyp);
}

// The options of an import that is given none.
const TOptionen& StandardOptionen() {
  static const TOptionen standard;
  return standard;
}

// One value that is taken only when its element is present.
struct TVorhanden {
  bool o = false;
  UString s;
  static TVorhanden Lesen(const TQVTXMLElement* e, const char* name) {
    TVorhanden v;
    if (e) v.o = e->ChildValueGet(RawBytes(name), v.s);
    return v;
  }
  void Nach(UString& ziel) const {
    if (o) ziel = s;
  }
};

}  // namespace

// Sheet mark, sheet number and running number of one booking.
struct TBuchungsangaben {
  TVorhanden Kennzeichen, Blatt, Nummer;
  void Nach(TEintrag* e) const {
    Kennzeichen.Nach(e->Buchungsblattkennzeichen);
    Blatt.Nach(e->Flurstuecksdaten->Grundbuchblatt);
    Nummer.Nach(e->Flurstuecksdaten->BuchungsNr);
  }
};

// What the import reads of a booking sheet.
struct TEigentuemerImport::TBlatt {
  TVorhanden Kennzeichen, Blatt;
  std::vector<UString> Personen;  // the GML ids the name numbers name, in the order of the parts
};

struct TEigentuemerImport::TBuchungsdaten {
  bool oGebucht = false;
  TBuchungsangaben Eigene;
  // The persons of the sheets of the bookings that point at the parcel's booking.
  std::vector<std::pair<UString, TBuchungsangaben>> Verweise;
};

struct TEigentuemerImport::TFlurstueckWerte {
  // What the parcel document gives.
  UString sID, sGemarkung, sGemeindeschluessel, sFlur, sBuchflaeche, sNummer;
  UString sInfotypAutomatisch;
  bool oPosition = false;
  Extended eR = cUndefined, eH = cUndefined;
  UString sRechtswert, sHochwert;  // the reference point as the parcel data show it
  UString sLage, sBaulastnr, sNutzungsart;
  TBuchungsdaten Buchung;
};

// What one thread keeps while it reads parcels: the objects loaded (a parcel's bookings,
// persons and addresses), by GML id and type, so that each is converted once. They are kept
// for the parcels that follow, which mostly share sheets and owners with the one before,
// until more than cObjekteBehalten that it did not use have gathered; then the outermost
// call, as it ends, drops those. The source does not change while an import lives.
struct TEigentuemerImport::TLeser {
  static constexpr std::size_t cObjekteBehalten = 256;
  // A call that uses more than this drops what each booking it follows loaded once the
  // booking is done: a parcel of a thousand owners (a condominium's) does not hold all their
  // persons and addresses at once. A sheet of some hundred persons stays kept whole.
  static constexpr std::size_t cObjekteImAufruf = 4 * cObjekteBehalten;
  struct TGehalten {
    std::unique_ptr<TQVTXML> obXML;
    unsigned iAufruf = 0;  // the outermost call that used it last
  };
  std::unordered_map<UString, TGehalten> FObjekte;
  unsigned iAufruf = 0;        // counts the outermost calls
  std::size_t iGenutzt = 0;    // objects the outermost call used so far
  int iObjekteTiefe = 0;
  std::vector<const UString*> FNeu;  // the keys of those the outermost call loaded, in order

  // Drops the objects the call loaded from the iAb-th on, where it uses too many.
  void Abgeben(std::size_t iAb) {
    if (iGenutzt <= cObjekteImAufruf || iAb >= FNeu.size()) return;
    for (std::size_t i = iAb; i < FNeu.size(); ++i)
      if (const auto it = FObjekte.find(*FNeu[i]); it != FObjekte.end()) FObjekte.erase(it);
    iGenutzt -= FNeu.size() - iAb;
    FNeu.resize(iAb);
  }
  std::set<UString> FBuchungenAktiv;              // bookings being followed
  const TQVTXML* FAktuellesFlurstueck = nullptr;  // the parcel being read
  std::unique_ptr<TFlurstueckWerte> FWerte;       // its values, once computed
};

// One entry as a call would add it unless one like it is in the list.
struct TEigentuemerImport::TKandidat {
  std::unique_ptr<TEintrag> e;
  UString sSchluessel;          // its duplicate key
  bool oFlurstueck = false;     // it has parcel data
  UString sInfotypAutomatisch;  // the parcel's information type for "<automatisch>"
  bool oErbbaurecht = false;
  bool oErsteBuchung = false;   // of the first booking of the call
};

// Holds the loaded objects while a call reads; when too many it did not use have gathered,
// the outermost one drops those. (A sheet of many persons, which parcel after parcel uses,
// is not looked through again for each of them.)
struct TEigentuemerImport::TObjekteHalten {
  TLeser& L;
  explicit TObjekteHalten(TLeser& l) : L(l) {
    if (L.iObjekteTiefe++ != 0) return;
    ++L.iAufruf;
    L.iGenutzt = 0;
    L.FNeu.clear();
  }
  ~TObjekteHalten() {
    if (--L.iObjekteTiefe != 0) return;
    L.FNeu.clear();
    if (L.FObjekte.size() - L.iGenutzt <= TLeser::cObjekteBehalten) return;
    std::erase_if(L.FObjekte, [this](const auto& o) { return o.second.iAufruf != L.iAufruf; });
  }
  TObjekteHalten(const TObjekteHalten&) = delete;
  TObjekteHalten& operator=(const TObjekteHalten&) = delete;
};

TEigentuemerImport::TEigentuemerImport(TEigentuemerImportUmgebung umgebung)
    : U(std::move(umgebung)), FLeser(std::make_unique<TLeser>()) {}

// The sheets read and the entries' keys go one after the other: freed on two threads at
// once, their blocks wait on each other at the heap's lock, which takes longer than one
// thread alone.
TEigentuemerImport::~TEigentuemerImport() = default;

const RawBytes& TEigentuemerImport::Lagesystem() {
  if (!FLagesystem) FLagesystem = U.obDatenquelle ? U.obDatenquelle->LagesystemGet() : RawBytes();
  return *FLagesystem;
}

std::unique_ptr<TQVTXML> TEigentuemerImport::VerweisLaden(const TQVTXMLElement* obElement, const UString& sObjekttyp) {
  if (!obElement || !U.obDatenquelle) return nullptr;
  const UString id = obElement->tValue.StringGet();
  if (id.empty()) return nullptr;
  return U.obDatenquelle->LoadTERAXXMLObjekt(id, sObjekttyp);
}

std::unique_ptr<TQVTXML> TEigentuemerImport::VerweisLadenIndex(const TQVTXMLElement* obElement, int i,
                                                               const UString& sObjekttyp) {
  if (!obElement || i < 0 || i >= obElement->GetChildCount()) return nullptr;
  return VerweisLaden(obElement->GetChild(i), sObjekttyp);
}

TQVTXML* TEigentuemerImport::VerweisHolen(TLeser& L, const TQVTXMLElement* obElement, const UString& sObjekttyp) {
  if (!obElement) return nullptr;
  return ObjektHolen(L, obElement->tValue.StringGet(), sObjekttyp);
}

TQVTXML* TEigentuemerImport::ObjektHolen(TLeser& L, const UString& id, const UString& sObjekttyp) {
  if (id.empty() || !U.obDatenquelle) return nullptr;
  UString schluessel = id;
  schluessel += u'\x1F';
  schluessel += sObjekttyp;
  auto [it, neu] = L.FObjekte.try_emplace(std::move(schluessel));
  if (neu) {
    if (L.iObjekteTiefe > 0) L.FNeu.push_back(&it->first);
    it->second.obXML = ObjektLesen(*U.obDatenquelle, id, sObjekttyp);
  }
  if (it->second.iAufruf != L.iAufruf) ++L.iGenutzt;
  it->second.iAufruf = L.iAufruf;
  return it->second.obXML.get();
}

TQVTXML* TEigentuemerImport::VerweisHolenIndex(TLeser& L, const TQVTXMLElement* obElement, int i,
                                               const UString& sObjekttyp) {
  if (!obElement || i < 0 || i >= obElement->GetChildCount()) return nullptr;
  return VerweisHolen(L, obElement->GetChild(i), sObjekttyp);
}

TEintrag* TEigentuemerImport::DatenSuchen(const UString& sFlurstueckGMLID) {
  if (!U.obDatenquelle) return nullptr;
  std::unique_ptr<TQVTXML> flurstueck = U.obDatenquelle->LoadTERAXXMLObjekt(sFlurstueckGMLID, cTypFlurstueck);
  if (!flurstueck) return nullptr;
  return DatenSuchen(flurstueck.get());
}

TEintrag* TEigentuemerImport::DatenSuchen(TQVTXML* obFlurstueck) {
  TGelesen gelesen;
  FlurstueckLesen(*FLeser, obFlurstueck, gelesen);
  return Eintragen(gelesen);
}

void TEigentuemerImport::FlurstueckLesen(TLeser& L, TQVTXML* obFlurstueck, TGelesen& obAus) {
  TQVTXMLElement* root = RootOf(obFlurstueck);
  if (!root) return;
  const TObjekteHalten halten(L);
  TQVTXML* buchung = VerweisHolen(L, root->ChildFind("moxtBasis:istGebucht"), cTypBuchungsstelle);
  if (!buchung) return;
  // The parcel's own values are computed once for all its owners, and forgotten with it.
  struct TFlurstueckScope {
    TLeser& L;
    TFlurstueckScope(TLeser& l, const TQVTXML* f) : L(l) {
      L.FAktuellesFlurstueck = f;
      L.FWerte.reset();
    }
    ~TFlurstueckScope() {
      L.FAktuellesFlurstueck = nullptr;
      L.FWerte.reset();
    }
  } scope(L, obFlurstueck);
  BuchungLesen(L, obFlurstueck, buchung, obAus);
}

namespace {
// Parcels computed ahead together: enough to keep every thread busy, few enough that the
// window's progress moves on.
constexpr std::size_t cBlockGroesse = 128;
// Blocks computed ahead at a time.
constexpr std::size_t cVorlaufBloecke = 2;
}  // namespace

std::function<std::function<void()>()> TEigentuemerImport::BlockRechnung(const std::vector<TQVTXML*>& obBlock) {
  if (!U.obDatenquelle) return [this] { return [this] { FPositionen.clear(); }; };
  // An empty block makes the source forget the values of the last one.
  std::function<std::function<void()>()> obOrtsangaben = U.obDatenquelle->OrtsangabenRechnung(obBlock);
  const RawBytes sLagesystem = obBlock.empty() ? RawBytes() : Lagesystem();
  return [this, obBlock, obOrtsangaben, sLagesystem]() -> std::function<void()> {
    std::function<void()> obOrtsangabenNehmen = obOrtsangaben();
    // The reference points only read the parcel documents.
    auto positionen = std::make_shared<std::vector<TPosition>>(obBlock.size());
    TThreadPool::Default().ParallelFor(0, static_cast<int>(obBlock.size()) - 1, [&](int i) {
      const TQVTXML* f = obBlock[static_cast<std::size_t>(i)];
      TPosition& p = (*positionen)[static_cast<std::size_t>(i)];
      if (f != nullptr && f->HasRoot()) p.oGefunden = ::PositionErmitteln(f, sLagesystem, p.eR, p.eH);
    });
    return [this, obBlock, obOrtsangabenNehmen, positionen]() {
      obOrtsangabenNehmen();
      FPositionen.clear();
      for (std::size_t i = 0; i < obBlock.size(); ++i)
        if (obBlock[i] != nullptr && obBlock[i]->HasRoot()) FPositionen.emplace(obBlock[i], (*positionen)[i]);
    };
  };
}

void TEigentuemerImport::DatenSuchen(TObjectList& obFlurstuecke, const std::function<void(int)>& OnSchritt) {
  DatenSuchenBlockweise(
      static_cast<std::size_t>(obFlurstuecke.Count()),
      [&](std::size_t iVon, std::size_t iBis) {
        std::vector<TQVTXML*> obBlock;
        for (std::size_t i = iVon; i < iBis; ++i)
          obBlock.push_back(static_cast<TQVTXML*>(obFlurstuecke.Items(static_cast<int>(i))));
        return obBlock;
      },
      [&](std::size_t iVon, std::size_t iBis) {
        if (!obFlurstuecke.OwnsObjects) return;
        for (std::size_t i = iVon; i < iBis; ++i) obFlurstuecke.Put(static_cast<int>(i), nullptr);
      },
      OnSchritt);
}

void TEigentuemerImport::DatenSuchen(const TStringList& obFlurstueckGMLIDs, const std::function<void(int)>& OnSchritt) {
  std::vector<std::unique_ptr<TQVTXML>> obGeladen;
  DatenSuchenBlockweise(
      static_cast<std::size_t>(obFlurstueckGMLIDs.Count()),
      [&](std::size_t iVon, std::size_t iBis) {
        std::vector<TQVTXML*> obBlock;
        for (std::size_t i = iVon; i < iBis; ++i) {
          obGeladen.push_back(U.obDatenquelle ? U.obDatenquelle->LoadTERAXXMLObjekt(
                                                    obFlurstueckGMLIDs[static_cast<int>(i)], cTypFlurstueck)
                                              : nullptr);
          obBlock.push_back(obGeladen.back().get());
        }
        return obBlock;
      },
      [&](std::size_t iVon, std::size_t iBis) {
        // the next block's documents are loaded already
        obGeladen.erase(obGeladen.begin(), obGeladen.begin() + static_cast<std::ptrdiff_t>(iBis - iVon));
      },
      OnSchritt);
}

namespace {

// Runs the computations handed to it one after another on a thread of its own, so that the
// next one starts as soon as one is done, without waiting for the import of a block. One
// thread for the whole import: its memory is kept in one heap.
class TVorlaufFaden {
 public:
  using TRechnung = std::function<std::function<void()>()>;

  TVorlaufFaden() : obFaden([this] { Laufen(); }) {}
  // Computations not begun are dropped; the one running is finished.
  ~TVorlaufFaden() {
    {
      const std::lock_guard<std::mutex> sperre(obSperre);
      oEnde = true;
    }
    cvArbeit.notify_one();
    obFaden.join();
  }
  TVorlaufFaden(const TVorlaufFaden&) = delete;
  TVorlaufFaden& operator=(const TVorlaufFaden&) = delete;

  std::future<std::function<void()>> Uebergeben(TRechnung pfRechnung) {
    std::packaged_task<std::function<void()>()> obAufgabe(std::move(pfRechnung));
    std::future<std::function<void()>> obErgebnis = obAufgabe.get_future();
    {
      const std::lock_guard<std::mutex> sperre(obSperre);
      obAufgaben.push_back(std::move(obAufgabe));
    }
    cvArbeit.notify_one();
    return obErgebnis;
  }

 private:
  void Laufen() {
    for (;;) {
      std::packaged_task<std::function<void()>()> obAufgabe;
      {
        std::unique_lock<std::mutex> sperre(obSperre);
        cvArbeit.wait(sperre, [this] { return oEnde || !obAufgaben.empty(); });
        if (oEnde) return;
        obAufgabe = std::move(obAufgaben.front());
        obAufgaben.pop_front();
      }
      obAufgabe();
    }
  }

  std::mutex obSperre;
  std::condition_variable cvArbeit;
  std::deque<std::packaged_task<std::function<void()>()>> obAufgaben;
  bool oEnde = false;
  std::thread obFaden;  // last: starts once the rest is made
};

}  // namespace

namespace {
// Parcels one reading thread reads in turn: neighbours mostly share sheets and owners.
constexpr std::size_t cStueckGroesse = 16;
}  // namespace

void TEigentuemerImport::DatenSuchenVorgelesen(
    std::size_t n, const std::function<std::vector<TQVTXML*>(std::size_t, std::size_t)>& BlockHolen,
    const std::function<void(std::size_t, std::size_t)>& BlockFertig, const std::function<void(int)>& OnSchritt) {
  // A piece of neighbouring parcels and what each gives, once it is read.
  struct TStueck {
    std::vector<TQVTXML*> obFlurstuecke;
    std::vector<TGelesen> obGelesen;
    bool oGelesen = false;  // under the reading's lock
  };
  // Shared with the readers: one that the pool starts only after the import is over finds
  // the end here and touches nothing else.
  struct TLesen {
    std::mutex obSperre;
    std::condition_variable cvArbeit;  // a piece to read, or the end
    std::condition_variable cvGelesen;
    std::condition_variable cvAufgehoert;
    std::deque<std::shared_ptr<TStueck>> obOffen;
    bool oEnde = false;
    int iLesend = 0;              // readers begun and not yet ended
    std::exception_ptr obFehler;  // what a reader met first
  };
  const auto obLesen = std::make_shared<TLesen>();
  TLesen& lesen = *obLesen;
  // A piece is read with one reader throughout; what goes wrong is raised where the entries
  // are entered.
  auto StueckLesen = [this, &lesen](TLeser& L, TStueck& stueck) {
    try {
      for (std::size_t i = 0; i < stueck.obFlurstuecke.size(); ++i) {
        if (TQVTXML* f = stueck.obFlurstuecke[i]) FlurstueckLesen(L, f, stueck.obGelesen[i]);
        // The entries stay: the thread's heap grows as the list does.
        FadenHeapVorhalten(nullptr, true);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> sperre(lesen.obSperre);
      if (!lesen.obFehler) lesen.obFehler = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> sperre(lesen.obSperre);
      stueck.oGelesen = true;
    }
    lesen.cvGelesen.notify_all();
  };
  auto Naechstes = [&lesen]() -> std::shared_ptr<TStueck> {
    if (lesen.obOffen.empty()) return nullptr;
    std::shared_ptr<TStueck> stueck = std::move(lesen.obOffen.front());
    lesen.obOffen.pop_front();
    return stueck;
  };
  // Each reader reads the pieces in the order they are handed out, with a reader object of
  // its own, which it drops itself (the objects it holds came from its thread's heap). One
  // begun after the end touches nothing but the shared state it holds.
  auto Leser = [obLesen, &StueckLesen, &Naechstes] {
    TLesen& lesen = *obLesen;
    {
      const std::lock_guard<std::mutex> sperre(lesen.obSperre);
      if (lesen.oEnde) return;
      ++lesen.iLesend;
    }
    try {
      TLeser L;
      for (;;) {
        std::shared_ptr<TStueck> stueck;
        {
          std::unique_lock<std::mutex> sperre(lesen.obSperre);
          lesen.cvArbeit.wait(sperre, [&] { return lesen.oEnde || !lesen.obOffen.empty(); });
          if (lesen.oEnde) break;
          stueck = Naechstes();
        }
        StueckLesen(L, *stueck);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> sperre(lesen.obSperre);
      if (!lesen.obFehler) lesen.obFehler = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> sperre(lesen.obSperre);
      --lesen.iLesend;
    }
    lesen.cvAufgehoert.notify_all();
  };
  // Whatever the readers take from the import is got here first; nothing is computed ahead
  // by block, each reader computes the place values of its parcels.
  Lagesystem();
  BlockRechnung({})()();
  // A single reader beside this thread (two processors) has a thread of its own: the entries
  // it reads lie together in a heap of its own, which reads measurably faster there. Several
  // are tasks of the pool: its workers' heaps hold the parcels' documents already, and a
  // heap for each reader would leave room unused in each. The end waits only for the
  // readers that began.
  struct TFaeden {
    TLesen& lesen;
    std::thread obFaden;
    ~TFaeden() {
      {
        std::unique_lock<std::mutex> sperre(lesen.obSperre);
        lesen.oEnde = true;
        lesen.cvArbeit.notify_all();
        lesen.cvAufgehoert.wait(sperre, [this] { return lesen.iLesend == 0; });
      }
      if (obFaden.joinable()) obFaden.join();
    }
  } faeden{lesen, {}};
  // This thread reads as well while it waits: entries made here fill the room in its heap
  // that the documents of the parcels entered leave.
  const int iFaeden = TThreadPool::Default().GetMaxWorkerThreads() - 1;
  if (iFaeden == 1) {
    faeden.obFaden = std::thread(Leser);
  } else {
    for (int i = 0; i < iFaeden; ++i) TThreadPool::Default().Submit(Leser);
  }
  TLeser& L = *FLeser;

  struct TBlock {
    std::size_t iVon = 0;
    std::vector<std::shared_ptr<TStueck>> obStuecke;
  };
  std::deque<TBlock> obVorlauf;
  std::size_t iGeholt = 0;  // the parcels before this one are handed out
  while (!obVorlauf.empty() || iGeholt < n) {
    // This block and the next cVorlaufBloecke are read ahead.
    while (obVorlauf.size() <= cVorlaufBloecke && iGeholt < n) {
      TBlock block;
      block.iVon = iGeholt;
      const std::size_t iBis = std::min(n, iGeholt + cBlockGroesse);
      const std::vector<TQVTXML*> obFlurstuecke = BlockHolen(iGeholt, iBis);
      for (std::size_t i = 0; i < obFlurstuecke.size(); i += cStueckGroesse) {
        auto stueck = std::make_shared<TStueck>();
        stueck->obFlurstuecke.assign(obFlurstuecke.begin() + static_cast<std::ptrdiff_t>(i),
                                     obFlurstuecke.begin() +
                                         static_cast<std::ptrdiff_t>(std::min(obFlurstuecke.size(), i + cStueckGroesse)));
        stueck->obGelesen.resize(stueck->obFlurstuecke.size());
        block.obStuecke.push_back(stueck);
      }
      {
        const std::lock_guard<std::mutex> sperre(lesen.obSperre);
        lesen.obOffen.insert(lesen.obOffen.end(), block.obStuecke.begin(), block.obStuecke.end());
      }
      lesen.cvArbeit.notify_all();
      obVorlauf.push_back(std::move(block));
      iGeholt = iBis;
    }
    const TBlock block = std::move(obVorlauf.front());
    obVorlauf.pop_front();
    std::size_t i = block.iVon;
    for (const std::shared_ptr<TStueck>& stueck : block.obStuecke) {
      {
        std::unique_lock<std::mutex> sperre(lesen.obSperre);
        while (!stueck->oGelesen) {
          if (std::shared_ptr<TStueck> eigenes = Naechstes()) {
            sperre.unlock();
            StueckLesen(L, *eigenes);
            sperre.lock();
            continue;
          }
          lesen.cvGelesen.wait(sperre);
        }
        if (lesen.obFehler) std::rethrow_exception(lesen.obFehler);
      }
      for (TGelesen& gelesen : stueck->obGelesen) {
        Eintragen(gelesen);
        TGelesen().swap(gelesen);  // the entries like ones in the list
        if (OnSchritt) OnSchritt(static_cast<int>(i));
        ++i;
      }
    }
    BlockFertig(block.iVon, i);
  }
}

void TEigentuemerImport::DatenSuchenBlockweise(
    std::size_t n, const std::function<std::vector<TQVTXML*>(std::size_t, std::size_t)>& BlockHolen,
    const std::function<void(std::size_t, std::size_t)>& BlockFertig, const std::function<void(int)>& OnSchritt) {
  if (n == 0) return;
  if (U.obDatenquelle && U.obListEintraege && U.obDatenquelle->MehrfaedigLesbar()) {
    DatenSuchenVorgelesen(n, BlockHolen, BlockFertig, OnSchritt);
    return;
  }
  // While a block is imported here, what their place gives is computed for the next
  // cVorlaufBloecke blocks, one after another, on another thread; the first block's on this
  // one.
  std::vector<TQVTXML*> obBlock = BlockHolen(0, std::min(n, cBlockGroesse));
  BlockRechnung(obBlock)()();
  TVorlaufFaden obFaden;
  struct TVorlauf {
    std::vector<TQVTXML*> obBlock;
    std::future<std::function<void()>> obRechnung;
  };
  std::deque<TVorlauf> obVorlauf;
  std::size_t iGeholt = obBlock.size();  // the parcels before this one are fetched
  for (std::size_t iVon = 0; iVon < n;) {
    const std::size_t iBis = std::min(n, iVon + cBlockGroesse);
    while (obVorlauf.size() < cVorlaufBloecke && iGeholt < n) {
      const std::size_t iHolenBis = std::min(n, iGeholt + cBlockGroesse);
      TVorlauf v{BlockHolen(iGeholt, iHolenBis), {}};
      v.obRechnung = obFaden.Uebergeben(BlockRechnung(v.obBlock));
      obVorlauf.push_back(std::move(v));
      iGeholt = iHolenBis;
    }
    for (std::size_t i = iVon; i < iBis; ++i) {
      if (TQVTXML* f = obBlock[i - iVon]) DatenSuchen(f);
      if (OnSchritt) OnSchritt(static_cast<int>(i));
    }
    // The next block's values take the place of this one's (none after the last) before
    // this block's documents may go.
    (obVorlauf.empty() ? BlockRechnung({})() : obVorlauf.front().obRechnung.get())();
    BlockFertig(iVon, iBis);
    if (obVorlauf.empty()) {
      obBlock.clear();
    } else {
      obBlock = std::move(obVorlauf.front().obBlock);
      obVorlauf.pop_front();
    }
    iVon = iBis;
  }
}

TEintrag* TEigentuemerImport::BuchungAuswerten(TQVTXML* obFlurstueck, TQVTXML* obBuchung) {
  TGelesen gelesen;
  BuchungLesen(*FLeser, obFlurstueck, obBuchung, gelesen);
  return Eintragen(gelesen);
}

void TEigentuemerImport::BuchungLesen(TLeser& L, TQVTXML* obFlurstueck, TQVTXML* obBuchung, TGelesen& obAus) {
  if (!RootOf(obBuchung)) return;
  const TObjekteHalten halten(L);
  // The bookings are followed depth-first with a stack of their own, since the file decides
  // how long a chain of bookings "an" one another is. A frame is a booking whose owners are
  // entered and whose referencing bookings are taken one by one; a booking already being
  // followed further up is passed over, so a chain that leads back to itself ends.
  struct TRahmen {
    const TQVTXMLElement* an;  // "moxtBasis:inversZu_an"
    UString id;
    int iNaechste;
    std::size_t iNeuAb;  // the objects loaded for the booking, from the reader's FNeu on
  };
  std::vector<TRahmen> stapel;
  auto Betreten = [&](TQVTXML* buchung, std::size_t iNeuAb) {
    TQVTXMLElement* root = RootOf(buchung);
    UString id = GMLIDGet(buchung);
    if (!id.empty() && !L.FBuchungenAktiv.insert(id).second) return;
    // 1. Hereditary building right?
    int iArt = 0;
    const bool oErbbaurecht =
        root->ChildValueGetInteger("moxtBasis:buchungsart", iArt) && iArt == cBuchungsartErbbaurecht;
    // 2. The persons of the sheet; the result is the last entry of the first booking.
    if (const TBlatt* blatt = BlattHolen(root->ChildFind("moxtBasis:istBestandteilVon"))) {
      for (const UString& sPerson : blatt->Personen)
        if (TQVTXML* person = ObjektHolen(L, sPerson, cTypPerson))
          PersonLesen(L, obFlurstueck, person, oErbbaurecht, stapel.empty(), obAus);
    }
    stapel.push_back({root->ChildFind("moxtBasis:inversZu_an"), std::move(id), 0, iNeuAb});
  };
  auto Verlassen = [&]() {
    if (!stapel.back().id.empty()) L.FBuchungenAktiv.erase(stapel.back().id);
    L.Abgeben(stapel.back().iNeuAb);
    stapel.pop_back();
  };
  struct TAufraeumen {
    std::vector<TRahmen>& stapel;
    std::set<UString>& aktiv;
    ~TAufraeumen() {
      for (const TRahmen& r : stapel)
        if (!r.id.empty()) aktiv.erase(r.id);
    }
  } aufraeumen{stapel, L.FBuchungenAktiv};

  Betreten(obBuchung, L.FNeu.size());
  // 3. The bookings that point at the one on top, in order.
  while (!stapel.empty()) {
    TRahmen& r = stapel.back();
    if (r.iNaechste >= ChildCountGet(r.an)) {
      Verlassen();
      continue;
    }
    const std::size_t iNeuAb = L.FNeu.size();
    if (TQVTXML* andere = VerweisHolenIndex(L, r.an, r.iNaechste++, cTypBuchungsstelle)) Betreten(andere, iNeuAb);
  }
}

const TEigentuemerImport::TBlatt* TEigentuemerImport::BlattHolen(const TQVTXMLElement* obVerweis) {
  if (!obVerweis) return nullptr;
  const UString id = obVerweis->tValue.StringGet();
  if (id.empty()) return nullptr;
  {
    const std::lock_guard<std::mutex> sperre(FBlaetterSperre);
    if (const auto it = FBlaetter.find(id); it != FBlaetter.end()) return it->second.get();
  }
  // The sheet and its name numbers are read for what this gives and dropped at once, since
  // the sheet is not read again. Two readers may read one sheet at the same time: the first
  // one's is kept.
  std::unique_ptr<TBlatt> b;
  if (const std::unique_ptr<TQVTXML> blatt = ObjektLesen(*U.obDatenquelle, id, cTypBuchungsblatt)) {
    b = std::make_unique<TBlatt>();
    const TQVTXMLElement* blattRoot = RootOf(blatt.get());
    b->Kennzeichen = TVorhanden::Lesen(blattRoot, "moxtBasis:buchungsblattkennzeichen");
    b->Blatt = TVorhanden::Lesen(blattRoot, "moxtBasis:buchungsblattnummerMitBuchstabenerweiterung");
    // The sheet's parts may also be bookings: loaded as name numbers they give none.
    const TQVTXMLElement* teile = blattRoot->ChildFind("moxtBasis:inversZu_istBestandteilVon");
    for (int i = 0; i < ChildCountGet(teile); ++i) {
      const std::unique_ptr<TQVTXML> namensnummer =
          ObjektLesen(*U.obDatenquelle, teile->GetChild(i)->tValue.StringGet(), cTypNamensnummer);
      if (!namensnummer) continue;
      UString person = ElementChildValueGet(RootOf(namensnummer.get()), "moxtBasis:benennt");
      if (!person.empty()) b->Personen.push_back(std::move(person));
    }
  }
  const std::lock_guard<std::mutex> sperre(FBlaetterSperre);
  return FBlaetter.try_emplace(id, std::move(b)).first->second.get();
}

TEintrag* TEigentuemerImport::PersonenEintragen(TQVTXML* obFlurstueck, TQVTXML* obPerson, bool oErbbaurecht) {
  TGelesen gelesen;
  PersonLesen(*FLeser, obFlurstueck, obPerson, oErbbaurecht, true, gelesen);
  return Eintragen(gelesen);
}

void TEigentuemerImport::PersonLesen(TLeser& L, TQVTXML* obFlurstueck, TQVTXML* obPerson, bool oErbbaurecht,
                                     bool oErsteBuchung, TGelesen& obAus) {
  TQVTXMLElement* personRoot = RootOf(obPerson);
  if (!personRoot || !U.obListEintraege) return;
  const TObjekteHalten halten(L);
  const TOptionen& opt = U.optionen ? *U.optionen : StandardOptionen();

  const TQVTXMLElement* hat = personRoot->ChildFind("moxtBasis:hat");
  const int n = ChildCountGet(hat);
  // An entry of this person was made in this call (kept, or dropped as one already there).
  bool oPersonEingetragen = false;
  // What every entry of the person takes, read once.
  const UString sFlurstueckID = obFlurstueck ? GMLIDGet(obFlurstueck) : UString();
  TPersonendaten person;
  person.Load(obPerson);
  const UString sOhneAdresse = sFlurstueckID + cOhneAdresse + person.ID;

  // 1. Index -1 only for a person without addresses.
  for (int i = n == 0 ? -1 : 0; i < n; ++i) {
    // 2.
    auto e = std::make_unique<TEintrag>();
    e->FlurstueckID = sFlurstueckID;
    e->Person->ID = person.ID;

    // 3. The address, when it is of the configured origin.
    TQVTXML* adresse = nullptr;
    if (i < 0) {
      e->AdressID = sOhneAdresse;
    } else if ((adresse = VerweisHolenIndex(L, hat, i, cTypAnschrift))) {
      e->SetHerkunft(adresse);
      if (opt.AdresseHerkunft == ahGrundbuchUndKataster || opt.AdresseHerkunft == e->Herkunft) {
        e->AdressID = GMLIDGet(adresse);
      } else if (i < n - 1 || oPersonEingetragen) {
        continue;
      } else {
        e->AdressID = sOhneAdresse;
      }
    } else {
      e->AdressID = sOhneAdresse;
    }

    // 4./5.
    if (e->AdressID.find(cOhneAdresse) == UString::npos) {
      e->Adresse->Load(adresse);
      e->Kontaktdaten->Load(adresse);
    }
    e->Person->CopyFrom(&person);

    // 6. Whether an entry like it is in the list is asked as it is entered.
    oPersonEingetragen = true;
    TKandidat k;
    k.sSchluessel = DuplikatSchluessel(e.get());

    // 7. (What depends on the list and the office follows as it is entered.)
    e->Checked = opt.oNeuAnhaken;
    if (obFlurstueck && RootOf(obFlurstueck) && U.obDatenquelle) {
      std::unique_ptr<TFlurstueckWerte> einmal;
      const TFlurstueckWerte& w = WerteGet(L, obFlurstueck, einmal);
      WerteNach(w, e.get());
      k.oFlurstueck = true;
      k.sInfotypAutomatisch = w.sInfotypAutomatisch;
    }
    k.e = std::move(e);
    k.oErbbaurecht = oErbbaurecht;
    k.oErsteBuchung = oErsteBuchung;
    obAus.push_back(std::move(k));
  }
}

TEintrag* TEigentuemerImport::Eintragen(TGelesen& obGelesen) {
  TEintrag* ergebnis = nullptr;
  for (TKandidat& k : obGelesen) {
    // The keys anew when the list changed other than by this import (entries removed).
    if (U.obListEintraege->Count() != iListeAnzahl) {
      FSchluessel.clear();
      for (int i = 0; i < U.obListEintraege->Count(); ++i)
        FSchluessel.insert(DuplikatSchluessel(static_cast<const TEintrag*>(U.obListEintraege->Items(i))));
      iListeAnzahl = U.obListEintraege->Count();
    }
    // 6. An entry like one in the list is not added again.
    if (FSchluessel.count(k.sSchluessel) > 0) continue;

    // 7.
    if (k.oFlurstueck) FlurstuecksdatenBinden(k.e.get(), k.sInfotypAutomatisch);
    TEintrag* eintrag = k.e.release();
    U.obListEintraege->Add(eintrag);
    FSchluessel.insert(std::move(k.sSchluessel));  // step 7 changes none of its parts
    iListeAnzahl = U.obListEintraege->Count();
    ++iEintraegeNeu;

    // 9. Matching against the office addresses.
    int iBild = ciBildNeu;
    if (U.obGeobuero) {
      UString sErgebnis;
      iBild = GBAdressIDErmitteln(eintrag, *U.obGeobuero, U.obAuftrag, sErgebnis);
    }
    // 10.
    AdresstypenSetzen(eintrag, k.oErbbaurecht, U.obGeobuero, U.obAuftrag,
                      U.optionen ? *U.optionen : StandardOptionen());
    // 8./11. The row.
    if (U.OnEintragNeu) U.OnEintragNeu(eintrag, iBild);
    // 12.
    if (k.oErsteBuchung) ergebnis = eintrag;
  }
  return ergebnis;
}

UString AuftragsAdresstypen(const TEintrag& obEintrag, const TGeobuero* obGeobuero, const TGBAuftrag* obAuftrag,
                            const TOptionen& optionen) {
  const UString& id = obEintrag.GEObueroAdressID;
  if (!obGeobuero || !obAuftrag || id == u"-1" || id.find(u',') != UString::npos) return UString();
  UString typen = obGeobuero->GetAdresstypen(id, IntToStr(obAuftrag->AuftragsID));
  if (typen.empty()) return typen;
  const TFlurstuecksdaten& f = *obEintrag.Flurstuecksdaten;
  if (!optionen.oFlurstuecksdaten || f.Gemarkung.empty()) return typen;
  if (obGeobuero->FlurstueckszeileVorhanden(id, obEintrag.FlurstueckID, f.Gemarkung, f.Flur, f.Flurstueck))
    return typen;
  return UString();
}

namespace {

// The type ids of a "|"-separated list, each once, in order.
std::vector<UString> TypenListe(const UString& s) {
  std::vector<UString> typen;
  std::size_t a = 0;
  while (a <= s.size()) {
    std::size_t b = s.find(u'|', a);
    if (b == UString::npos) b = s.size();
    const UString t = Trim(s.substr(a, b - a));
    if (!t.empty() && std::find(typen.begin(), typen.end(), t) == typen.end()) typen.push_back(t);
    a = b + 1;
  }
  return typen;
}

UString TypenText(const std::vector<UString>& typen) {
  UString s;
  for (const UString& t : typen) s += (s.empty() ? u"" : u"|") + t;
  return s;
}

}  // namespace

UString AdresstypenMitAuftrag(const TEintrag& obEintrag, const TGeobuero* obGeobuero, const TGBAuftrag* obAuftrag,
                              const TOptionen& optionen, const UString& sMitgebracht) {
  const UString eigene = AuftragsAdresstypen(obEintrag, obGeobuero, obAuftrag, optionen);
  if (!eigene.empty()) return eigene;
  const UString& id = obEintrag.GEObueroAdressID;
  std::vector<UString> typen;
  if (obGeobuero && obAuftrag && id != u"-1" && id.find(u',') == UString::npos)
    typen = TypenListe(obGeobuero->GetAdresstypen(id, IntToStr(obAuftrag->AuftragsID)));
  for (const UString& t : TypenListe(sMitgebracht))
    if (std::find(typen.begin(), typen.end(), t) == typen.end()) typen.push_back(t);
  return TypenText(typen);
}

void AdresstypenSetzen(TEintrag* obEintrag, bool oErbbaurecht, const TGeobuero* obGeobuero, const TGBAuftrag* obAuftrag,
                       const TOptionen& optionen) {
  UString lieferung = optionen.sStandardAdresstypID;
  if (oErbbaurecht && obGeobuero) {
    const UString eb = obGeobuero->GetAdresstypID(u"EB");
    if (!eb.empty()) {
      if (!lieferung.empty()) lieferung += u"|";
      lieferung += eb;
    }
  }
  obEintrag->AdresstypenMitgebracht = lieferung;
  obEintrag->AdresstypID = AdresstypenMitAuftrag(*obEintrag, obGeobuero, obAuftrag, optionen, lieferung);
}

void AdresstypenGewaehlt(TEintrag& obEintrag, const UString& sNeu) {
  const std::vector<UString> neu = TypenListe(sNeu);
  std::vector<UString> entfernt;
  for (const UString& t : TypenListe(obEintrag.AdresstypenEntfernt))
    if (std::find(neu.begin(), neu.end(), t) == neu.end()) entfernt.push_back(t);
  for (const UString& t : TypenListe(obEintrag.AdresstypID))
    if (std::find(neu.begin(), neu.end(), t) == neu.end() &&
        std::find(entfernt.begin(), entfernt.end(), t) == entfernt.end())
      entfernt.push_back(t);
  obEintrag.AdresstypID = sNeu;
  obEintrag.AdresstypenMitgebracht = sNeu;
  obEintrag.AdresstypenEntfernt = TypenText(entfernt);
}

TEigentuemerImport::TBuchungsdaten TEigentuemerImport::BuchungsdatenErmitteln(TLeser& L,
                                                                              const TQVTXMLElement* obFlurstueckRoot) {
  TBuchungsdaten d;
  // a. The parcel's own booking.
  TQVTXML* buchung = VerweisHolen(L, obFlurstueckRoot->ChildFind("moxtBasis:istGebucht"), cTypBuchungsstelle);
  if (!buchung) return d;
  d.oGebucht = true;
  const TQVTXMLElement* buchungRoot = RootOf(buchung);
  // b. The persons of the sheets of the bookings pointing at it.
  const TQVTXMLElement* an = buchungRoot->ChildFind("moxtBasis:inversZu_an");
  for (int i = 0; i < ChildCountGet(an); ++i) {
    TQVTXML* andere = VerweisHolenIndex(L, an, i, cTypBuchungsstelle);
    if (!andere) continue;
    const TQVTXMLElement* andereRoot = RootOf(andere);
    const TBlatt* blatt = BlattHolen(andereRoot->ChildFind("moxtBasis:istBestandteilVon"));
    if (!blatt) continue;
    TBuchungsangaben angaben;
    angaben.Kennzeichen = blatt->Kennzeichen;
    angaben.Blatt = blatt->Blatt;
    angaben.Nummer = TVorhanden::Lesen(andereRoot, "moxtBasis:laufendeNummer");
    for (const UString& person : blatt->Personen) d.Verweise.emplace_back(person, angaben);
  }
  // c. The sheet of the own booking.
  d.Eigene.Nummer = TVorhanden::Lesen(buchungRoot, "moxtBasis:laufendeNummer");
  if (const TBlatt* blatt = BlattHolen(buchungRoot->ChildFind("moxtBasis:istBestandteilVon"))) {
    d.Eigene.Kennzeichen = blatt->Kennzeichen;
    d.Eigene.Blatt = blatt->Blatt;
  }
  return d;
}

std::unique_ptr<TEigentuemerImport::TFlurstueckWerte> TEigentuemerImport::WerteBerechnen(TLeser& L,
                                                                                        TQVTXML* obFlurstueck) {
  auto w = std::make_unique<TFlurstueckWerte>();
  const TQVTXMLElement* root = obFlurstueck->GetRoot();
  w->sID = GMLIDGet(obFlurstueck);
  const TQVTXMLElement* gemarkung = root->ChildFind("moxtBasis:gemarkung");
  w->sGemarkung =
      ElementChildValueGet(gemarkung, "moxtBasis:land") + ElementChildValueGet(gemarkung, "moxtBasis:gemarkungsnummer");
  const TQVTXMLElement* gemeinde = root->ChildFind("moxtBasis:gemeindezugehoerigkeit");
  for (const char* teil : {"moxtBasis:land", "moxtBasis:regierungsbezirk", "moxtBasis:kreis", "moxtBasis:gemeinde",
                           "moxtBasis:gemeindeteil"})
    w->sGemeindeschluessel += ElementChildValueGet(gemeinde, teil);
  w->sFlur = ElementChildValueGet(root, "moxtBasis:flurnummer");
  w->sBuchflaeche = ElementChildValueGet(root, "moxtBasis:amtlicheFlaeche");
  w->sInfotypAutomatisch = FlurstuecksinfotypAutomatisch(root);
  w->sNummer = FlurstuecksnummerGet(root);
  if (const auto it = FPositionen.find(obFlurstueck); it != FPositionen.end()) {
    w->oPosition = it->second.oGefunden;
    w->eR = it->second.eR;
    w->eH = it->second.eH;
  } else {
    w->oPosition = PositionErmitteln(obFlurstueck, w->eR, w->eH);
  }
  if (w->oPosition) {
    w->sRechtswert = FormatFloat(u"0.00", w->eR, ProgrammFormatSettings());
    w->sHochwert = FormatFloat(u"0.00", w->eH, ProgrammFormatSettings());
  }
  w->Buchung = BuchungsdatenErmitteln(L, obFlurstueck->GetRoot());
  w->sLage = U.obDatenquelle->FlurstueckslageGet(obFlurstueck);
  U.obDatenquelle->OrtsangabenGet(obFlurstueck, w->sBaulastnr, w->sNutzungsart);
  return w;
}

const TEigentuemerImport::TFlurstueckWerte& TEigentuemerImport::WerteGet(
    TLeser& L, TQVTXML* obFlurstueck, std::unique_ptr<TFlurstueckWerte>& obEinmal) {
  if (L.FAktuellesFlurstueck != obFlurstueck) {
    obEinmal = WerteBerechnen(L, obFlurstueck);
    return *obEinmal;
  }
  if (!L.FWerte) L.FWerte = WerteBerechnen(L, obFlurstueck);
  return *L.FWerte;
}

void TEigentuemerImport::FlurstuecksdatenLesen(TQVTXML* obFlurstueck, TEintrag* obEintrag,
                                               UString& sFlurstuecksnummer) {
  sFlurstuecksnummer.clear();
  if (!RootOf(obFlurstueck) || !U.obDatenquelle || !obEintrag) return;
  const TObjekteHalten halten(*FLeser);
  std::unique_ptr<TFlurstueckWerte> einmal;
  const TFlurstueckWerte& w = WerteGet(*FLeser, obFlurstueck, einmal);
  WerteNach(w, obEintrag);
  FlurstuecksdatenBinden(obEintrag, w.sInfotypAutomatisch);
  sFlurstuecksnummer = obEintrag->Flurstuecksdaten->Flurstueck;
}

void TEigentuemerImport::WerteNach(const TFlurstueckWerte& w, TEintrag* obEintrag) {
  const TOptionen& opt = U.optionen ? *U.optionen : StandardOptionen();
  TFlurstuecksdaten& fd = *obEintrag->Flurstuecksdaten;

  // 1./2. Identifier and district (its name in the cache as the entry is entered).
  fd.ID = w.sID;
  fd.Gemarkung = w.sGemarkung;

  // 3. Municipality key.
  fd.Gemeindeschluessel = w.sGemeindeschluessel;

  // 4./5. Flur and book area.
  if (!w.sFlur.empty()) fd.Flur = FlurAuffuellen(w.sFlur, opt.iFlurStellen);
  fd.Buchflaeche = w.sBuchflaeche;

  // 6. Booking data: the sheet of a booking pointing at the parcel's booking that names
  // the entry's person, else the parcel's own sheet.
  if (w.Buchung.oGebucht) {
    bool oTreffer = false;
    for (const auto& [person, angaben] : w.Buchung.Verweise)
      if (person == obEintrag->Person->ID || person == std::as_const(obEintrag->Person2)->ID) {
        angaben.Nach(obEintrag);
        oTreffer = true;
      }
    if (!oTreffer) w.Buchung.Eigene.Nach(obEintrag);
  }

  // 7. Reference point.
  if (w.oPosition) {
    fd.Rechtswert = w.sRechtswert;
    fd.Hochwert = w.sHochwert;
  }

  // 8. (The parcel-information type as the entry is entered.)

  // 9. Location, land-law areas, land use.
  fd.Flurstueckslage = w.sLage;
  fd.Baulastnr = w.sBaulastnr;
  fd.Nutzungsart = w.sNutzungsart;

  // 10. Parcel number.
  fd.Flurstueck = w.sNummer;
  obEintrag->Flurstuecksnummer = fd.Flurstueck;
}

void TEigentuemerImport::FlurstuecksdatenBinden(TEintrag* obEintrag, const UString& sInfotypAutomatisch) {
  const TOptionen& opt = U.optionen ? *U.optionen : StandardOptionen();
  TFlurstuecksdaten& fd = *obEintrag->Flurstuecksdaten;
  // 2. The district's name in the cache.
  if (GemarkungsnameGet(U.obListGemarkung, fd.Gemarkung).empty())
    GemarkungsnameSetzen(U.obListGemarkung, fd.Gemarkung, U.obDatenquelle->GemarkungsnamenGet(fd.Gemarkung));
  // 8. Parcel-information type.
  if (opt.sFlurstuecksinfo == cFlurstuecksinfoAutomatisch)
    FlurstuecksinfotypSetzen(&fd, sInfotypAutomatisch);
  else if (opt.sFlurstuecksinfo != cFlurstuecksinfoLeer)
    FlurstuecksinfotypSetzen(&fd, opt.sFlurstuecksinfo);
}

bool TEigentuemerImport::PositionErmitteln(const TQVTXML* obFlurstueck, Extended& eR, Extended& eH) {
  return ::PositionErmitteln(obFlurstueck, Lagesystem(), eR, eH);
}
