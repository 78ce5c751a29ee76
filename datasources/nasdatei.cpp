/*
 * Loads an NAS XML document from a file or stream and checks the ADV version of its root namespace
 * against earlier documents of the same file and the environment. It then hands the tree, by the
 * root's local name, to one reader. Readers move object elements out of the tree into
 * ObjektAufnehmen or ObjekteAufnehmen, and deletions into DeleteEintragen. The RAM variant owns
 * each element in an open-addressing table keyed by gml:id, and its per-type lists only point into
 * that table. After loading, InverseReferenzenErzeugen uses the rule package to write
 * back-references into the referenced objects. The helpers for paths and references work on any
 * element tree.
 */
#include "datasources/nasdatei.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "base/qvtbytestring.h"
#include "base/qvttextroutines.h"
#include "datasources/teraxxmlobjekt.h"
#include "platform/process.h"
#include "platform/threadpool.h"

namespace {

struct TNamespaceEintrag {
  const char* sPrefix;
  const char* sURI;
  bool oGeteilt;  // the prefix may stand for several namespaces
};

// Registered from construction, so that stored names carry these prefixes whatever a file used.
const TNamespaceEintrag kNASNamespaces[] = {
    {"adv", cNamespaceADV71, true},
    {"adv", cNamespaceADV601, true},
    {"adv", cNamespaceADV60, true},
    {"gml", cNamespaceGML, true},
    {"gml", cNamespaceGML32, true},
    {"gml", cNamespaceGML33, true},
    {"exr", "http://www.opengis.net/gml/3.3/exr", true},
    {"ows", "http://www.opengeospatial.net/ows", true},
    {"ows", "http://www.opengis.net/ows", true},
    {"ows", "http://www.opengis.net/ows/1.1", true},
    {"wfs", "http://www.opengis.net/wfs", true},
    {"wfs", cNamespaceWFS20, true},
    {"fes", cNamespaceFES20, true},
    {"wfs", cNamespaceADVWFS, true},
    {"wfsext", cNamespaceADVWFSExt, true},
    {"wfsext", "http://www.adv-online.de/namespaces/adv/gid/wfsext/2.0", true},
    {"sc", "http://www.interactive-instruments.de/ShapeChange/AppInfo", false},
    {"gmd", "http://www.isotc211.org/2005/gmd", false},
    {"gco", "http://www.isotc211.org/2005/gco", false},
    {"ogc", "http://www.opengis.net/ogc", true},
    {"ogc", cNamespaceADVOGC, true},
    {"feCap", "http://www.opengis.net/ogc/filterCapabilities", false},
    {"ogcFC", "http://www.opengis.net/ogc/filterCapabilities", false},
    {"wfsCap", "http://www.opengis.net/wfs/capabilities", false},
    {"xlink", cNamespaceXLink, false},
    {"xs", "http://www.w3.org/2001/XMLSchema", false},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", false},
    {"erh", cNamespaceERH40, false},
    {"erh", cNamespaceNASERH71, false},
    {"asd", "http://www.ibr-bonn.de/namespaces/asd", false},
};

// rfind with position 0 only compares at the start, so a long string is not scanned when the
// prefix is absent.
bool BeginntMit(const RawBytes& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The id a reference names, as NASIDAusReferenz gives it, viewed inside the reference.
std::string_view IDAusReferenz(const RawBytes& sReferenz) {
  // sizeof(cURNADVOID) - 1 is the prefix length only while cURNADVOID is a character array and not
  // a pointer. The returned view points into sReferenz, which must outlive it.
  const std::string_view s(sReferenz);
  return BeginntMit(sReferenz, cURNADVOID) ? s.substr(sizeof(cURNADVOID) - 1) : s;
}

// The ERH namespaces map onto the ADV version they accompany: cNamespaceERH40 gives 6.0.1 and
// cNamespaceNASERH71 gives 7.1. Any other URI is unknown, and NASStreamLaden then refuses the
// document.
TALKISADVVersion VersionAusNamespace(const RawBytes& sURI) {
  if (sURI == cNamespaceADV60) return qvtADV60;
  if (sURI == cNamespaceADV601) return qvtADV601;
  if (sURI == cNamespaceADV71) return qvtADV71;
  if (sURI == cNamespaceERH40) return qvtADV601;
  if (sURI == cNamespaceNASERH71) return qvtADV71;
  return qvtADVUnbekannt;
}

// Every "srsName" in the tree whose EPSG code the AdV names otherwise gets the AdV's name.
void SrsNamenErsetzen(TQVTXMLElement* obElement) {
  // The tree is as deep as the input makes it: walked with a stack of its own.
  std::vector<TQVTXMLElement*> obOffen{obElement};
  while (!obOffen.empty()) {
    TQVTXMLElement* e = obOffen.back();
    obOffen.pop_back();
    // Only these two EPSG codes are rewritten; every other srsName, and every element without one,
    // is left as it is.
    if (TQVTXMLAttribut* a = e->GetAttributeByName("srsName")) {
      const RawBytes s = a->tValue.AnsiStringGet();
      if (s == "urn:ogc:def:crs:EPSG::25832")
        a->tValue.AnsiStringSet("urn:adv:crs:ETRS89_UTM32");
      else if (s == "urn:ogc:def:crs:EPSG::25833")
        a->tValue.AnsiStringSet("urn:adv:crs:ETRS89_UTM33");
    }
    for (int i = 0; i < e->GetChildCount(); ++i) obOffen.push_back(e->GetChild(i));
  }
}

// The back-references the targets already hold, so that each is written once. A target with
// few children under the field is searched directly; one with many gets the set of the ids
// it names on first use, kept up to date as references are added, so that a sheet of many
// bookings costs time in proportion to them.
class TRueckverweise {
 public:
  // True when obEltern holds no child sName whose "xlink:href" names sGMLID; the caller then
  // adds one, and from here on it counts as held.
  bool Neu(const TQVTXMLElement* obEltern, const RawBytes& sName, const RawBytes& sGMLID) {
    // Once a set exists for the pair it is the only record, so insert tells whether the id is new
    // and also registers it. The caller must then really add the child, or the set and the tree
    // drift apart.
    const auto it = obMengen.find({obEltern, sName});
    if (it != obMengen.end()) return it->second.insert(sGMLID).second;
    // Below 32 children nothing is cached. A linear scan is cheap, and it finds the child the
    // caller adds next time without any bookkeeping.
    if (obEltern->GetChildCount() < cDirekt) {
      RawBytes s;
      for (int k = 0; k < obEltern->GetChildCount(); ++k)
        if (Verweis(obEltern->GetChild(k), sName, s) && s == sGMLID) return false;
      return true;
    }
    // At 32 or more children the set is built once from all existing references under this name,
    // so each later call costs one hash lookup instead of a scan. Children added later by other
    // code are not seen by it.
    std::unordered_set<RawBytes>& ids = obMengen[{obEltern, sName}];
    RawBytes s;
    for (int k = 0; k < obEltern->GetChildCount(); ++k)
      if (Verweis(obEltern->GetChild(k), sName, s)) ids.insert(s);
    return ids.insert(sGMLID).second;
  }

 private:
  static constexpr int cDirekt = 32;

  // The id a child named sName refers to; False for another child or one without reference.
  static bool Verweis(const TQVTXMLElement* c, const RawBytes& sName, RawBytes& sID) {
    if (c->sElementName != sName || !c->AttributeGet("xlink:href", sID)) return false;
    // The prefix cURNADVOID is stripped so that a full reference and a bare id compare equal.
    sID = NASIDAusReferenz(sID);
    return true;
  }

  // Keyed by parent element address and child name, because one target can carry several list
  // fields.
  std::map<std::pair<const TQVTXMLElement*, RawBytes>, std::unordered_set<RawBytes>> obMengen;
};

}  // namespace

// ---- Identifier and path functions ---------------------------------------------------------

RawBytes NASReferenzAusID(const RawBytes& sID) {
  // Adds the prefix only when it is missing, so applying it twice gives the same reference.
  return BeginntMit(sID, cURNADVOID) ? sID : RawBytes(cURNADVOID) + sID;
}

RawBytes NASIDAusReferenz(const RawBytes& sReferenz) { return RawBytes(IDAusReferenz(sReferenz)); }

// The cURNADVCRS prefix is removed; otherwise the text after the first '#' is taken, e.g.
// "abc#XYZ" gives "XYZ"; otherwise the name is returned unchanged.
RawBytes NASCRSKurzname(const RawBytes& sName) {
  if (BeginntMit(sName, cURNADVCRS)) return sName.substr(sizeof(cURNADVCRS) - 1);
  const std::size_t raute = sName.find('#');
  return raute == RawBytes::npos ? sName : sName.substr(raute + 1);
}

namespace {

// Follows a path of texts or of names taken once, child by child.
template <typename TName>
TQVTXMLElement* PfadFolgen(TQVTXMLElement* obElement, const std::vector<TName>& aPfad, bool oErzeugen) {
  // An empty path, or an empty name anywhere in it, gives nil even when oErzeugen is set;
  // oErzeugen is passed on to every step.
  if (obElement == nullptr || aPfad.empty()) return nullptr;
  TQVTXMLElement* e = obElement;
  for (const TName& sName : aPfad) {
    if (sName.empty()) return nullptr;
    // The branch is chosen at compile time: TQVTXMLName paths use ChildFindName, text paths use
    // ChildFind.
    if constexpr (std::is_same_v<TName, TQVTXMLName>)
      e = e->ChildFindName(sName, oErzeugen);
    else
      e = e->ChildFind(sName, oErzeugen);
    if (e == nullptr) return nullptr;
  }
  return e;
}

}  // namespace

TQVTXMLElement* NASElementPfad(TQVTXMLElement* obElement, const std::vector<RawBytes>& asPfad, bool oErzeugen) {
  return PfadFolgen(obElement, asPfad, oErzeugen);
}

TQVTXMLElement* NASElementPfadNamen(TQVTXMLElement* obElement, const std::vector<TQVTXMLName>& aPfad, bool oErzeugen) {
  return PfadFolgen(obElement, aPfad, oErzeugen);
}

// Walks every name but the last and never creates elements. A one-name path therefore returns
// obElement itself.
TQVTXMLElement* NASElternPfad(TQVTXMLElement* obElement, const std::vector<RawBytes>& asPfad) {
  if (obElement == nullptr || asPfad.empty()) return nullptr;
  TQVTXMLElement* e = obElement;
  for (std::size_t i = 0; i + 1 < asPfad.size(); ++i) {
    if (asPfad[i].empty()) return nullptr;
    e = e->ChildFind(asPfad[i], false);
    if (e == nullptr) return nullptr;
  }
  return e;
}

// Gives every child of the parent path whose name equals the last name, in document order. It
// gives an empty list when the last name is empty or the parent is missing.
std::vector<TQVTXMLElement*> NASElementeListenpfad(TQVTXMLElement* obElement, const std::vector<RawBytes>& asPfad) {
  std::vector<TQVTXMLElement*> obListe;
  if (obElement == nullptr || asPfad.empty() || asPfad.back().empty()) return obListe;
  TQVTXMLElement* obEltern = NASElternPfad(obElement, asPfad);
  if (obEltern == nullptr) return obListe;
  for (int i = 0; i < obEltern->GetChildCount(); ++i) {
    TQVTXMLElement* c = obEltern->GetChild(i);
    if (c->sElementName == asPfad.back()) obListe.push_back(c);
  }
  return obListe;
}

// Empty when the element or its xlink:href is missing; otherwise the bare id without the reference
// prefix.
RawBytes NASReferenzGet(TQVTXMLElement* obElement, const std::vector<RawBytes>& asPfad) {
  const TQVTXMLElement* e = NASElementPfad(obElement, asPfad, false);
  RawBytes s;
  if (e == nullptr || !e->AttributeGet("xlink:href", s)) return RawBytes();
  return NASIDAusReferenz(s);
}

// Creates missing path elements, and stores the id as a full reference whether or not the prefix
// was given.
bool NASReferenzSet(TQVTXMLElement* obElement, const std::vector<RawBytes>& asPfad, const RawBytes& sID) {
  TQVTXMLElement* e = NASElementPfad(obElement, asPfad, true);
  if (e == nullptr) return false;
  e->AttributeSet("xlink:href", NASReferenzAusID(sID));
  return true;
}

// ---- Store items -----------------------------------------------------------------------------

RawBytes TALKISNASDeleteItem::GMLID() const { return sFID.substr(0, 16); }

// A 32-character FID is taken as a 16-character id followed by a 16-character timestamp; any other
// length has no timestamp.
RawBytes TALKISNASDeleteItem::Zeitstempel() const { return sFID.size() == 32 ? sFID.substr(16, 16) : RawBytes(); }

// Reorders a timestamp part laid out as "YYYYMMDDxhhnnssx" into "DD.MM.YYYY hh:nn:ss"; characters
// 24 and 31 (0-based) are skipped.
RawBytes TALKISNASDeleteItem::DatumZeit() const {
  if (sFID.size() != 32) return RawBytes();
  // 1-based: year 17-20, month 21-22, day 23-24, hour 26-27, minute 28-29, second 30-31
  return sFID.substr(22, 2) + "." + sFID.substr(20, 2) + "." + sFID.substr(16, 4) + " " + sFID.substr(25, 2) + ":" +
         sFID.substr(27, 2) + ":" + sFID.substr(29, 2);
}

// Empty FIDs are ignored; duplicates are kept, each as an item of its own.
void TALKISNASDeleteListeRAM::Add(const RawBytes& sFID, const RawBytes& sFallID) {
  if (sFID.empty()) return;
  obObjekte.push_back(std::make_unique<TALKISNASDeleteItem>(sFID, sFallID));
}

// An index out of range gives nil instead of failing.
TALKISNASDeleteItem* TALKISNASDeleteListeRAM::ItemOpen(int Idx) {
  if (Idx < 0 || Idx >= Count()) return nullptr;
  return obObjekte[static_cast<std::size_t>(Idx)].get();
}

TQVTXMLElement* TALKISNASObjekttypListeRAM::ItemOpen(int Idx) {
  if (Idx < 0 || Idx >= Count()) return nullptr;
  return obListe[static_cast<std::size_t>(Idx)];
}

// ---- TALKISNASDatei --------------------------------------------------------------------------

TALKISNASDatei::TALKISNASDatei(TALKISNASUmgebung* _obUmgebung)
    : obUmgebung(_obUmgebung),
      obRegelpaket(_obUmgebung ? _obUmgebung->RegelpaketGet("ADV") : nullptr),
      obNamespaceListe(std::make_unique<TQVTXMLNamespaceList>()) {
  // Every prefix is registered before any document is read, so stored element names use these
  // prefixes whatever a file declares.
  for (const TNamespaceEintrag& n : kNASNamespaces) obNamespaceListe->Add(n.sURI, n.sPrefix, n.oGeteilt);
}

TALKISNASDatei::~TALKISNASDatei() = default;

// A failure to open the file ends as False. The stream lives only for this call.
bool TALKISNASDatei::NASDateiLaden(const UString& sDatei, const UString& sLadetext) {
  std::unique_ptr<TFileStream> obStream;
  try {
    obStream = std::make_unique<TFileStream>(sDatei, static_cast<Word>(fmOpenRead | fmShareDenyNone));
  } catch (const std::exception&) {
    return false;
  }
  return NASStreamLaden(obStream.get(), sLadetext);
}

bool TALKISNASDatei::NASStreamLaden(TStream* obStream, const UString& sLadetext) {
  if (obStream == nullptr) return false;
  // The rule package checks the namespace list before the parse that uses it.
  if (obRegelpaket != nullptr) obRegelpaket->NamespaceVerify(obNamespaceListe.get());

  TQVTXML obXML(obNamespaceListe.get());
  obXML.SetWhiteSpaces(qvtxwsPreserveComplete);
  // Comments are kept only when BL() is blHE.
  obXML.SetKommentare(BL() == blHE);

  ProgressbarBeginn(sLadetext, 100);
  // Size and progress count from the stream's current position, so a stream that has already been
  // partly read reports correctly.
  const std::int64_t liStart = obStream->GetPosition();
  const std::int64_t liGroesse = obStream->GetSize() - liStart;
  // The document read takes well more memory than the file has bytes; threads reading
  // later pieces of it take theirs from heaps of their own.
  const TSpeicherVorhalt vorhalt(liGroesse > 0 ? static_cast<std::size_t>(liGroesse / obXML.TeileFuer(liGroesse)) : 0);
  const bool oGelesen = obXML.XMLFromStream(
      obStream,
      [&](std::int64_t liGelesen, void*) {
        // Percent of bytes read, capped at 100, e.g. 30 of 120 bytes gives 25. An empty or unknown
        // remaining size reports -1.
        ProgressbarUpdate(liGroesse > 0 ? static_cast<int>(std::min<std::int64_t>(liGelesen, liGroesse) * 100 / liGroesse)
                                        : -1);
      },
      nullptr, 10);
  ProgressbarEnde();
  if (!oGelesen || !obXML.HasRoot()) return false;

  TQVTXMLElement* obRoot = obXML.GetRoot();
  // For blBW a "Gebietsgrenze" root is accepted without a namespace check and without reading any
  // objects. Only an unset file version is set to 6.0.1.
  if (BL() == blBW && obRoot->sElementName.find(":Gebietsgrenze") != RawBytes::npos) {
    if (FADVVersion == qvtADVUnbekannt) FADVVersion = qvtADV601;
    return true;
  }

  // When the root has no namespace URI but an "adv:" name, the URI declared for the "adv" prefix
  // is used.
  RawBytes sNamespace = obRoot->GetNamespaceURI();
  if (sNamespace.empty() && XMLNamePrefix(obRoot->sElementName) == "adv" && obRoot->GetNamespace() != nullptr) {
    if (const TQVTXMLNamespace* n = obRoot->GetNamespace()->ItemNameGet("adv")) sNamespace = n->sURI;
  }
  const TALKISADVVersion Version = VersionAusNamespace(sNamespace);
  if (Version == qvtADVUnbekannt) return false;
  // A refused document must not fix the file's version: it is taken only on acceptance.
  const TALKISADVVersion DateiVersion = FADVVersion == qvtADVUnbekannt ? Version : FADVVersion;
  // Every later document must be compatible with the version set by the first accepted one, and
  // the environment must accept that version.
  if (!ALKISADVVersionKompatibel(DateiVersion, Version)) return false;
  if (obUmgebung == nullptr || !obUmgebung->ADVVersionCheck(DateiVersion)) return false;
  FADVVersion = DateiVersion;

  // Dispatch is on the local name only; an unknown root type gives False after the version has
  // already been set.
  const RawBytes sTyp = XMLNameLocal(obRoot->sElementName);
  if (sTyp == "FeatureCollection") return FeatureCollectionLesen(obXML);
  if (sTyp == "AX_Bestandsdatenauszug") return BestandsdatenauszugLesen(obXML);
  if (sTyp == "AX_Einrichtungsauftrag") return EinrichtungsauftragLesen(obXML);
  if (sTyp == "AX_Fortfuehrungsauftrag") return FortfuehrungsauftragLesen(obXML);
  if (sTyp == "GB_Fortfuehrungsauftrag") return GBFortfuehrungsauftragLesen(obXML);
  if (sTyp == "AX_NutzerbezogeneBestandsdatenaktualisierung_NBA") return NBALesen(obXML);
  if (sTyp == "AX_Reservierungsergebnis") return ReservierungsergebnisLesen(obXML);
  return false;
}

// The sum over every type list, including the lists kept for TERAX-direct objects.
int TALKISNASDatei::ObjektAnzahl() const {
  int n = 0;
  for (const auto& l : obObjekttypListe) n += l->Count();
  return n;
}

int TALKISNASDatei::ObjektAnzahlDelete() const {
  int n = 0;
  for (const auto& l : obDeleteListe) n += l->Count();
  return n;
}

// A list is identified by type and oTERAXDirekt together, so one type can have two lists. The
// search is linear over all lists, and a list that cannot be created gives nil.
TALKISNASObjekttypListe* TALKISNASDatei::ObjekttypListeSuchen(const RawBytes& sObjekttyp, bool oTERAXDirekt,
                                                              bool oErzeugen) {
  if (sObjekttyp.empty()) return nullptr;
  for (const auto& l : obObjekttypListe)
    if (l->sObjekttyp == sObjekttyp && l->oTERAXDirekt == oTERAXDirekt) return l.get();
  if (!oErzeugen) return nullptr;
  std::unique_ptr<TALKISNASObjekttypListe> l = ObjekttypListeErzeugen(sObjekttyp);
  if (!l) return nullptr;
  l->oTERAXDirekt = oTERAXDirekt;
  obObjekttypListe.push_back(std::move(l));
  return obObjekttypListe.back().get();
}

TALKISNASObjekttypListe* TALKISNASDatei::ObjekttypListeNameGet(const RawBytes& sObjekttyp) {
  return ObjekttypListeSuchen(sObjekttyp, false, false);
}

// One delete list per type, found by linear search and created on demand.
TALKISNASDeleteListe* TALKISNASDatei::DeleteListeSuchen(const RawBytes& sObjekttyp, bool oErzeugen) {
  if (sObjekttyp.empty()) return nullptr;
  for (const auto& l : obDeleteListe)
    if (l->sObjekttyp == sObjekttyp) return l.get();
  if (!oErzeugen) return nullptr;
  std::unique_ptr<TALKISNASDeleteListe> l = DeleteListeErzeugen(sObjekttyp);
  if (!l) return nullptr;
  obDeleteListe.push_back(std::move(l));
  return obDeleteListe.back().get();
}

// Children are pushed in reverse so that the first child is popped first. The first non-empty
// srsName in document order wins. A nil element gives False and leaves the system as it was.
bool TALKISNASDatei::StandardsystemSuchenIn(const TQVTXMLElement* obElement) {
  if (obElement == nullptr) return false;
  // Depth-first in document order, with a stack of its own (the input decides the depth).
  std::vector<const TQVTXMLElement*> obOffen{obElement};
  while (!obOffen.empty()) {
    const TQVTXMLElement* e = obOffen.back();
    obOffen.pop_back();
    RawBytes s;
    if (e->AttributeGet("srsName", s) && !s.empty()) {
      sStandardsystemLageNAS = s;
      sStandardsystemLage = NASCRSKurzname(s);
      return true;
    }
    for (int i = e->GetChildCount() - 1; i >= 0; --i) obOffen.push_back(e->GetChild(i));
  }
  return false;
}

// Every standard entry overwrites the previous one, so the last standard system in the document
// wins. An xlink:href takes precedence over the element's text.
void TALKISNASDatei::KoordinatenangabenLesen(TQVTXMLElement* obRoot) {
  sStandardsystemLage.clear();
  sStandardsystemLageNAS.clear();
  for (int i = 0; i < obRoot->GetChildCount(); ++i) {
    TQVTXMLElement* k = obRoot->GetChild(i);
    if (k->sElementName != "adv:koordinatenangaben") continue;
    TQVTXMLElement* obAngaben = k->ChildFind("adv:AA_Koordinatenreferenzsystemangaben", false);
    if (obAngaben == nullptr) continue;
    bool oStandard = false;
    if (!obAngaben->ChildValueGetBoolean("adv:standard", oStandard) || !oStandard) continue;
    const TQVTXMLElement* obCRS = obAngaben->ChildFind("adv:crs", false);
    if (obCRS == nullptr) continue;
    RawBytes s;
    if (!obCRS->AttributeGet("xlink:href", s)) {
      if (obCRS->tValue.IsEmpty()) continue;
      s = NASTrim(obCRS->tValue.AnsiStringGet());
    }
    sStandardsystemLageNAS = s;
    sStandardsystemLage = NASCRSKurzname(s);
  }
}

// The first number read over all documents of the file is kept. For blNI the values "pro" and
// "prod" are ignored, in any case.
void TALKISNASDatei::AntragsnummerLesen(TQVTXMLElement* obRoot, bool oErlaubt) {
  if (!sAntragsnummer.empty() || !oErlaubt) return;
  RawBytes s;
  if (!obRoot->ChildValueGet("adv:antragsnummer", s)) return;
  if (BL() == blNI && (AnsiTextEqual(s, "pro") || AnsiTextEqual(s, "prod"))) return;
  sAntragsnummer = s;
}

void TALKISNASDatei::KinderSammeln(TQVTXMLElement* obEltern, std::vector<std::unique_ptr<TQVTXMLElement>>& obZiel) {
  // taken from the back (cheap), kept in document order
  const std::size_t iAb = obZiel.size();
  // The children are extracted from the back so that no remaining child shifts. The appended range
  // is then reversed, which leaves anything already in obZiel in place.
  for (int i = obEltern->GetChildCount() - 1; i >= 0; --i) obZiel.push_back(obEltern->ChildExtract(i));
  std::reverse(obZiel.begin() + static_cast<std::ptrdiff_t>(iAb), obZiel.end());
}

void TALKISNASDatei::KinderAufnehmen(TQVTXMLElement* obEltern) {
  std::vector<std::unique_ptr<TQVTXMLElement>> obKinder;
  KinderSammeln(obEltern, obKinder);
  ObjekteAufnehmen(obKinder);
}

// Base version: one ObjektAufnehmen per element. The vector is left empty, with every element
// moved out.
void TALKISNASDatei::ObjekteAufnehmen(std::vector<std::unique_ptr<TQVTXMLElement>>& obObjekte) {
  for (auto& e : obObjekte) ObjektAufnehmen(std::move(e));
  obObjekte.clear();
}

// A collection with neither gml:boundedBy nor wfs:boundedBy reads nothing but still returns True.
// Only the WFS form has its srsNames rewritten to the AdV names.
bool TALKISNASDatei::FeatureCollectionLesen(TQVTXML& obXML) {
  TQVTXMLElement* obRoot = obXML.GetRoot();
  sStandardsystemLage.clear();
  sStandardsystemLageNAS.clear();
  oObjekteAusDBNachladen = true;
  const int n = obRoot->GetChildCount();
  if (TQVTXMLElement* obBounded = obRoot->ChildFind("gml:boundedBy", false)) {
    StandardsystemSuchenIn(obBounded);
    ObjektePlatzSchaffen(static_cast<std::size_t>(n));  // a member holds one object as a rule
    ProgressbarBeginn(u"Analysiere GML Feature Collection", n);
    std::vector<std::unique_ptr<TQVTXMLElement>> obObjekte;
    obObjekte.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      if (i % 50 == 0) ProgressbarUpdate(i);
      TQVTXMLElement* c = obRoot->GetChild(i);
      if (c->sElementName == "gml:featureMember") KinderSammeln(c, obObjekte);
    }
    ObjekteAufnehmen(obObjekte);
    ProgressbarEnde();
  } else if (TQVTXMLElement* obWFSBounded = obRoot->ChildFind("wfs:boundedBy", false)) {
    SrsNamenErsetzen(obRoot);
    StandardsystemSuchenIn(obWFSBounded);
    ObjektePlatzSchaffen(static_cast<std::size_t>(n));
    ProgressbarBeginn(u"Analysiere WFS Feature Collection", n);
    for (int i = 0; i < n; ++i) {
      if (i % 50 == 0) ProgressbarUpdate(i);
      TQVTXMLElement* c = obRoot->GetChild(i);
      if (c->sElementName != "wfs:member") continue;
      // A member holds its feature directly (WFS 2.0, NAS 7.1) or a collection whose
      // members hold them.
      for (int k = 0; k < c->GetChildCount(); ++k) {
        TQVTXMLElement* cc = c->GetChild(k);
        if (XMLNameLocal(cc->sElementName) != "FeatureCollection") {
          // The next child moves into index k after the extraction, so k is stepped back. A nested
          // FeatureCollection stays in place, and only its members' children are taken.
          ObjektAufnehmen(c->ChildExtract(k--));
          continue;
        }
        for (int m = 0; m < cc->GetChildCount(); ++m) KinderAufnehmen(cc->GetChild(m));
      }
    }
    ProgressbarEnde();
  }
  return true;
}

bool TALKISNASDatei::BestandsdatenauszugLesen(TQVTXML& obXML) {
  TQVTXMLElement* obRoot = obXML.GetRoot();
  KoordinatenangabenLesen(obRoot);
  const Bundesland bl = BL();
  AntragsnummerLesen(obRoot, bl != blSN && bl != blTH && bl != blSH);

  // General details of all documents are gathered in one tree that is created on first use, with
  // the children moved out of the document.
  if (TQVTXMLElement* obAngaben = obRoot->ChildFind("adv:allgemeineAngaben", false)) {
    if (!obAllgemeineAngaben) {
      obAllgemeineAngaben = std::make_unique<TQVTXML>(obNamespaceListe.get());
      obAllgemeineAngaben->GetRoot()->SetName("adv:allgemeineAngaben");
    }
    TQVTXMLElement* obZiel = obAllgemeineAngaben->GetRoot();
    while (obAngaben->GetChildCount() > 0) obZiel->ChildAdd(obAngaben->ChildExtract(0));
    const RawBytes& sBeschreibung = obXML.GetBeschreibung();
    // For blHE documents whose description names that generator, the description fills an empty
    // benutzungsparameter, whose path is created when missing.
    if (bl == blHE && sBeschreibung.find("Generated by Smallworld NRM ALKIS") != RawBytes::npos) {
      TQVTXMLElement* p = NASElementPfad(obZiel, {"adv:AX_K_Benutzungsergebnis", "adv:benutzungsparameter"}, true);
      if (p != nullptr && p->tValue.IsEmpty()) p->tValue.AnsiStringSet(sBeschreibung);
    }
  }

  TQVTXMLElement* obCollection = nullptr;
  if (TQVTXMLElement* obEnthaelt = obRoot->ChildFind("adv:enthaelt", false))
    obCollection = obEnthaelt->ChildFind("wfs:FeatureCollection", false);
  // The collection is looked for under adv:enthaelt first, then directly under the root. Without
  // one the document gives False.
  if (obCollection == nullptr) obCollection = obRoot->ChildFind("wfs:FeatureCollection", false);
  if (obCollection == nullptr) return false;

  oObjekteAusDBNachladen = true;
  // The bounding box supplies the system only when koordinatenangaben gave none.
  if (sStandardsystemLage.empty()) StandardsystemSuchenIn(obCollection->ChildFind("gml:boundedBy", false));

  const int n = obCollection->GetChildCount();
  ObjektePlatzSchaffen(static_cast<std::size_t>(n));  // a member holds one object as a rule
  ProgressbarBeginn(u"Analysiere Bestandsdatenauszug", n);
  std::vector<std::unique_ptr<TQVTXMLElement>> obObjekte;
  obObjekte.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (i % 50 == 0) ProgressbarUpdate(i);
    TQVTXMLElement* c = obCollection->GetChild(i);
    if (c->sElementName == "gml:featureMember" || c->sElementName == "wfs:member") KinderSammeln(c, obObjekte);
  }
  ObjekteAufnehmen(obObjekte);
  ProgressbarEnde();

  // Extra objects come from wfs:member children of a nested collection and are taken after the
  // main members.
  if (TQVTXMLElement* obZusatz = obCollection->ChildFind("wfs:additionalObjects", false)) {
    if (TQVTXMLElement* obZusatzCollection = obZusatz->ChildFind("wfs:FeatureCollection", false)) {
      const int m = obZusatzCollection->GetChildCount();
      ProgressbarBeginn(u"Analysiere Bestandsdatenauszug zus\u00E4tzliche Objekte", m);
      for (int i = 0; i < m; ++i) {
        if (i % 50 == 0) ProgressbarUpdate(i);
        TQVTXMLElement* c = obZusatzCollection->GetChild(i);
        if (c->sElementName == "wfs:member") KinderAufnehmen(c);
      }
      ProgressbarEnde();
    }
  }
  return true;
}

namespace {
// The rule of the target's mapping that is the mirror field sFeld (a local name) names.
const TALKISNASAbbildungsregel* SpiegelregelSuchen(const TALKISNASObjektAbbildungsregeln& obZielAbbildung,
                                                  const RawBytes& sFeld) {
  // The first rule whose last path name has the local name sFeld; the prefixes of both names are
  // ignored.
  for (const auto& r : obZielAbbildung.obRegeln)
    if (!r->asNASObjektpfad.empty() && XMLNameLocal(r->asNASObjektpfad.back()) == sFeld) return r.get();
  return nullptr;
}
}  // namespace

// True when any rule of any mapping names an inverse field whose local name matches the last path
// name of some rule of this type's mapping. Which type that rule itself points at is not checked.
bool TALKISNASDatei::InverseReferenzZiel(const RawBytes& sObjekttyp) const {
  if (obRegelpaket == nullptr) return false;
  const TALKISNASObjektAbbildungsregeln* obZiel = obRegelpaket->SucheObjektabbildungNASObjekt(sObjekttyp);
  if (obZiel == nullptr) return false;
  for (const auto& a : obRegelpaket->obAbbildungen)
    for (const auto& r : a->obRegeln)
      if (!r->sNASInversesReferenzFeld.empty() &&
          SpiegelregelSuchen(*obZiel, XMLNameLocal(r->sNASInversesReferenzFeld)) != nullptr)
        return true;
  return false;
}

bool TALKISNASDatei::InverseReferenzenErzeugen(TAnsiStringList* obGIDIgnore) {
  if (obRegelpaket == nullptr) return false;
  const int iAnzahl = ObjektAnzahl();
  ProgressbarBeginn(u"Erzeuge inverse Referenzen...", iAnzahl);
  // At least 1 so the modulo never divides by zero, e.g. 250 objects gives a step of 2 and 40
  // gives 1.
  const int iSchritt = std::max(1, iAnzahl / 100);
  int iZaehler = 0;
  // The mirror field of a rule in the mapping of a target type, found once per pair.
  std::map<std::pair<const TALKISNASObjektAbbildungsregeln*, const TALKISNASAbbildungsregel*>,
           const TALKISNASAbbildungsregel*>
      obSpiegelregeln;
  auto Spiegelregel = [&obSpiegelregeln](const TALKISNASObjektAbbildungsregeln* obZielAbbildung,
                                         const TALKISNASAbbildungsregel* obRegel) {
    // The mirror rule of each (target mapping, rule) pair is searched once; a nil result is cached
    // as well.
    const auto [it, neu] = obSpiegelregeln.try_emplace({obZielAbbildung, obRegel}, nullptr);
    if (neu) it->second = SpiegelregelSuchen(*obZielAbbildung, XMLNameLocal(obRegel->sNASInversesReferenzFeld));
    return it->second;
  };

  TRueckverweise obRueckverweise;

  for (std::size_t t = 0; t < obObjekttypListe.size(); ++t) {
    TALKISNASObjekttypListe* obListe = obObjekttypListe[t].get();
    // TERAX-direct lists have no mapping, and neither do types whose mapping lacks
    // arnoNASInverseReferenzen. Their objects are still counted, so the progress bar reaches the
    // total.
    const TALKISNASObjektAbbildungsregeln* obAbbildung =
        obListe->oTERAXDirekt ? nullptr : obRegelpaket->SucheObjektabbildungNASObjekt(obListe->sObjekttyp);
    const bool oMitInversen = obAbbildung != nullptr && obAbbildung->Optionen.test(arnoNASInverseReferenzen);
    for (int i = 0; i < obListe->Count(); ++i) {
      ++iZaehler;
      if (iZaehler % iSchritt == 0) ProgressbarUpdate(iZaehler);
      if (!oMitInversen) continue;
      TQVTXMLElement* obObjekt = obListe->ItemOpen(i);
      if (obObjekt == nullptr) continue;
      RawBytes sGMLID;
      obObjekt->AttributeGet("gml:id", sGMLID);
      TDateTime tZeit = 0;
      // A 32-character gml:id with a readable timestamp lets a target be looked up in the version
      // of the same time.
      const bool oMitZeit = sGMLID.size() == 32 && FIDZeitstempelGet(sGMLID, tZeit);

      for (const auto& obRegel : obAbbildung->obRegeln) {
        if (obRegel->sNASInversesReferenzFeld.empty()) continue;
        std::vector<RawBytes> asIDs;
        if (obRegel->Typ == atXLINKHREF) {
          const RawBytes s = NASReferenzGet(obObjekt, obRegel->asNASObjektpfad);
          if (!s.empty()) asIDs.push_back(s);
        } else if (obRegel->Typ == atListeXLINKHREF) {
          for (TQVTXMLElement* e : NASElementeListenpfad(obObjekt, obRegel->asNASObjektpfad)) {
            RawBytes s;
            if (e->AttributeGet("xlink:href", s) && !s.empty()) asIDs.push_back(NASIDAusReferenz(s));
          }
        }
        for (const RawBytes& sID : asIDs) {
          TQVTXMLElement* obZiel = nullptr;
          // For a valid 16-character target id, the FID built from it and the source's timestamp
          // is tried first; the bare id is the fallback.
          if (oMitZeit && GMLIDCheck(sID, true) && sID.size() == 16) {
            RawBytes sFID;
            if (FIDBilden(sID, sFID, tZeit)) obZiel = ObjektOpen(sFID);
          }
          if (obZiel == nullptr) obZiel = ObjektOpen(sID);
          if (obZiel == nullptr) continue;
          bool oGeaendert = false;
          const TALKISNASObjektAbbildungsregeln* obZielAbbildung =
              obRegelpaket->SucheObjektabbildungNASObjekt(obZiel->sElementName);
          const TALKISNASAbbildungsregel* obSpiegel =
              obZielAbbildung != nullptr ? Spiegelregel(obZielAbbildung, obRegel.get()) : nullptr;
          // A single mirror reference is overwritten, and counts as a change only when the
          // reference differs.
          if (obSpiegel != nullptr && obSpiegel->Typ == atXLINKHREF) {
            TQVTXMLElement* e = NASElementPfad(obZiel, obSpiegel->asNASObjektpfad, true);
            const RawBytes sRef = NASReferenzAusID(sGMLID);
            RawBytes sAlt;
            if (e != nullptr && !(e->AttributeGet("xlink:href", sAlt) && sAlt == sRef)) {
              e->AttributeSet("xlink:href", sRef);
              oGeaendert = true;
            }
          } else if (obSpiegel != nullptr && obSpiegel->Typ == atListeXLINKHREF) {
            // For a list field the parent path is created, and TRueckverweise keeps a source from
            // being added twice under the same parent.
            const std::vector<RawBytes>& p = obSpiegel->asNASObjektpfad;
            TQVTXMLElement* obEltern =
                p.size() > 1 ? NASElementPfad(obZiel, std::vector<RawBytes>(p.begin(), p.end() - 1), true) : obZiel;
            if (obEltern != nullptr && !p.back().empty() && obRueckverweise.Neu(obEltern, p.back(), sGMLID)) {
              obEltern->ChildNew(p.back())->AttributeSet("xlink:href", NASReferenzAusID(sGMLID));
              oGeaendert = true;
            }
          }
          // A changed target's id is removed from obGIDIgnore, when present there.
          if (oGeaendert && obGIDIgnore != nullptr) {
            const int idx = obGIDIgnore->IndexOf(sID);
            if (idx >= 0) obGIDIgnore->Delete(idx);
          }
          // Every opened target is closed, with the change flag; the source is closed unchanged.
          ObjektClose(obZiel, oGeaendert);
        }
      }
      obListe->ItemClose(obObjekt, false);
    }
  }
  ProgressbarEnde();
  return true;
}

// ---- TALKISNASIDTabelle ----------------------------------------------------------------------

TALKISNASIDTabelle::~TALKISNASIDTabelle() {
  // in the order taken, which is mostly the order of the memory
  for (TQVTXMLElement* e : obObjekte) delete e;
}

// Linear probing over a power-of-two table. It gives the slot holding sID or the first empty one.
// The hash and the length are compared before the bytes. The load limit in Aufnehmen keeps an
// empty slot, so the loop ends.
std::size_t TALKISNASIDTabelle::PlatzSuchen(std::string_view s, std::uint64_t h) const {
  const std::size_t iMaske = iPlaetze - 1;
  for (std::size_t i = static_cast<std::size_t>(h) & iMaske;; i = (i + 1) & iMaske) {
    const TPlatz& p = obPlaetze[i];
    if (p.obElement == nullptr) return i;
    if (p.iHash == h && p.iLaenge == s.size() && std::memcmp(p.pID, s.data(), s.size()) == 0) return i;
  }
}

std::uint64_t TALKISNASIDTabelle::Hash(std::string_view sID) { return TextHash64(sID); }

TQVTXMLElement* TALKISNASIDTabelle::Suchen(std::string_view sID) const {
  // A table that has never been sized has no slots to probe.
  if (iPlaetze == 0) return nullptr;
  return obPlaetze[PlatzSuchen(sID, Hash(sID))].obElement;
}

bool TALKISNASIDTabelle::Aufnehmen(std::string_view sID, std::uint64_t h, std::unique_ptr<TQVTXMLElement>& obElement) {
  if (!obElement) return false;
  // The table grows before the object that would push the load past three quarters is placed, e.g.
  // with 1024 slots the 769th object triggers it.
  if ((obObjekte.size() + 1) * 4 > iPlaetze * 3) Wachsen();
  TPlatz& p = obPlaetze[PlatzSuchen(sID, h)];
  // A duplicate id gives False, and obElement stays owned by the caller.
  if (p.obElement != nullptr) return false;
  // what may throw first, the object taken over last
  const char* pID = TextAblegen(sID);
  obObjekte.push_back(obElement.get());
  p.pID = pID;
  p.iLaenge = sID.size();
  p.iHash = h;
  // Ownership passes from the caller's pointer only after every step that can fail has run.
  p.obElement = obElement.release();
  return true;
}

void TALKISNASIDTabelle::Reservieren(std::size_t iAnzahl) {
  // At least 1024 slots, doubled until iAnzahl fits within three quarters, e.g. 2000 gives 4096.
  // The table never shrinks here.
  std::size_t n = std::max<std::size_t>(iPlaetze, 1024);
  while (iAnzahl * 4 > n * 3) n *= 2;
  if (n != iPlaetze) Umbauen(n);
  obObjekte.reserve(iAnzahl);
}

void TALKISNASIDTabelle::Umbauen(std::size_t iNeu) {
  // iNeu must be a power of two, because the mask relies on it. Zeroed slots have a null
  // obElement, which marks them empty.
  auto obNeu = std::make_unique_for_overwrite<TPlatz[]>(iNeu);
  // A large table is cleared side by side: its first touch is what costs.
  constexpr std::size_t kStueck = std::size_t{1} << 15;
  static_assert(std::is_trivially_copyable_v<TPlatz>);
  const auto leeren = [&](std::size_t von, std::size_t bis) {
    std::memset(static_cast<void*>(obNeu.get() + von), 0, (bis - von) * sizeof(TPlatz));
  };
  if (iNeu <= kStueck)
    leeren(0, iNeu);
  else
    TThreadPool::Default().ParallelFor(0, static_cast<int>(iNeu / kStueck) - 1, [&](int k) {
      leeren(static_cast<std::size_t>(k) * kStueck, static_cast<std::size_t>(k + 1) * kStueck);
    });
  const std::size_t iMaske = iNeu - 1;
  for (std::size_t k = 0; k < iPlaetze; ++k) {
    const TPlatz& p = obPlaetze[k];
    if (p.obElement == nullptr) continue;
    // The stored hash is reused, so no id is hashed again. Id pointers stay valid because the text
    // blocks never move.
    std::size_t i = static_cast<std::size_t>(p.iHash) & iMaske;
    while (obNeu[i].obElement != nullptr) i = (i + 1) & iMaske;
    obNeu[i] = p;
  }
  obPlaetze = std::move(obNeu);
  iPlaetze = iNeu;
}

const char* TALKISNASIDTabelle::TextAblegen(std::string_view s) {
  constexpr std::size_t cBlock = 64 * 1024;
  // Ids are packed into 64 KiB blocks without a terminating zero, with the length kept in the
  // slot. A longer id gets a block of its own size. The rest of a block left behind is not reused.
  if (s.size() > iFrei) {
    const std::size_t n = std::max(cBlock, s.size());
    obTextbloecke.push_back(std::make_unique_for_overwrite<char[]>(n));
    pFrei = obTextbloecke.back().get();
    iFrei = n;
  }
  char* p = pFrei;
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  pFrei += s.size();
  iFrei -= s.size();
  return p;
}

// ---- TALKISNASDateiRAM -----------------------------------------------------------------------

TALKISNASDateiRAM::TALKISNASDateiRAM(TALKISNASUmgebung* _obUmgebung) : TALKISNASDatei(_obUmgebung) {}

TALKISNASDateiRAM::~TALKISNASDateiRAM() {
  // the type lists only refer to elements owned here
  obObjekttypListe.clear();
}

std::unique_ptr<TALKISNASDeleteListe> TALKISNASDateiRAM::DeleteListeErzeugen(const RawBytes& sObjekttyp) {
  return std::make_unique<TALKISNASDeleteListeRAM>(sObjekttyp);
}

std::unique_ptr<TALKISNASObjekttypListe> TALKISNASDateiRAM::ObjekttypListeErzeugen(const RawBytes& sObjekttyp) {
  return std::make_unique<TALKISNASObjekttypListeRAM>(sObjekttyp);
}

// An element needs a gml:id attribute and must pass the import check. An empty id goes to the
// direct list, owned but not indexed. A duplicate id returns True, yet the new element is
// destroyed when obElement goes out of scope.
bool TALKISNASDateiRAM::ObjektAufnehmen(std::unique_ptr<TQVTXMLElement> obElement) {
  if (!obElement || obRegelpaket == nullptr) return false;
  RawBytes sGMLID;
  if (!obElement->AttributeGet("gml:id", sGMLID) || !obRegelpaket->ObjektImportCheck(obElement->sElementName))
    return false;
  TQVTXMLElement* obRoh = obElement.get();
  const RawBytes& sTyp = obRoh->sElementName;  // the element stays alive in either store
  // a gml:id already held keeps the first object; the new one is dropped
  if (sGMLID.empty())
    obElementDirektListe.push_back(std::move(obElement));
  else if (!obElemente.Aufnehmen(sGMLID, obElement))
    return true;
  // The type list only points at the element, which the table or the direct list owns.
  auto* obListe = static_cast<TALKISNASObjekttypListeRAM*>(ObjekttypListeSuchen(sTyp, false, true));
  if (obListe != nullptr) obListe->obListe.push_back(obRoh);
  return true;
}

// Without a rule package every element is dropped. Otherwise phase one runs in parallel blocks of
// 2048 and only reads, and phase two fills the table serially in document order.
void TALKISNASDateiRAM::ObjekteAufnehmen(std::vector<std::unique_ptr<TQVTXMLElement>>& obObjekte) {
  if (obRegelpaket == nullptr) {
    obObjekte.clear();
    return;
  }
  // What each object is taken under is found side by side; the table is filled in order
  // after, each slot asked for a few objects ahead of its use. An id is read where the
  // element keeps it unless its bytes would change as ANSI text.
  struct TVorbereitet {
    std::uint64_t iHash = 0;
    const char* pID = nullptr;
    std::uint32_t iLaenge = 0;
    enum : std::uint8_t { kNicht, kNehmen, kUmwandeln } iArt = kNicht;
  };
  const std::size_t n = obObjekte.size();
  // filled by the loop below, each of its pages first touched there
  const auto obVorbereitet = std::make_unique_for_overwrite<TVorbereitet[]>(n);
  constexpr std::size_t kBlock = 2048;
  const int iBloecke = static_cast<int>((n + kBlock - 1) / kBlock);
  TThreadPool::Default().ParallelFor(0, iBloecke - 1, [&](int b) {
    for (std::size_t i = static_cast<std::size_t>(b) * kBlock, bis = std::min(n, i + kBlock); i < bis; ++i) {
      TVorbereitet& v = obVorbereitet[i];
      // Every entry is written, since the array was not initialised.
      v = TVorbereitet{};
      const TQVTXMLElement* e = obObjekte[i].get();
      const TQVTXMLAttribut* a = e == nullptr ? nullptr : e->GetAttributeByName("gml:id");
      if (a == nullptr || !obRegelpaket->ObjektImportCheck(e->sElementName)) continue;
      const RawBytes& sRoh = a->tValue.sRawByteString;
      // Ids over 4 GiB, or UTF-8 ids with any byte of 128 or more, are read again through
      // AttributeGet in phase two. All other ids are used in place.
      if (sRoh.size() > UINT32_MAX || (a->tValue.Encoding() == qvtbeUTF8 &&
                                       std::any_of(sRoh.begin(), sRoh.end(), [](char c) { return (c & 0x80) != 0; }))) {
        v.iArt = TVorbereitet::kUmwandeln;
        continue;
      }
      v.iArt = TVorbereitet::kNehmen;
      v.pID = sRoh.data();
      v.iLaenge = static_cast<std::uint32_t>(sRoh.size());
      v.iHash = TALKISNASIDTabelle::Hash({v.pID, v.iLaenge});
    }
  });
  constexpr std::size_t kVoraus = 16;
  const RawBytes* sLetzterTyp = nullptr;
  TALKISNASObjekttypListeRAM* obLetzteListe = nullptr;
  RawBytes sUmgewandelt;
  for (std::size_t i = 0; i < n; ++i) {
    // The slot of the object 16 places ahead is requested early so that its memory is loaded
    // before it is reached.
    if (i + kVoraus < n && obVorbereitet[i + kVoraus].iArt == TVorbereitet::kNehmen)
      obElemente.Vorholen(obVorbereitet[i + kVoraus].iHash);
    std::unique_ptr<TQVTXMLElement> obElement = std::move(obObjekte[i]);
    const TVorbereitet& v = obVorbereitet[i];
    // Elements that are not imported are destroyed at the end of this iteration.
    if (v.iArt == TVorbereitet::kNicht) continue;
    std::string_view sGMLID(v.pID, v.iLaenge);
    std::uint64_t iHash = v.iHash;
    if (v.iArt == TVorbereitet::kUmwandeln) {
      obElement->AttributeGet("gml:id", sUmgewandelt);
      sGMLID = sUmgewandelt;
      iHash = TALKISNASIDTabelle::Hash(sGMLID);
    }
    TQVTXMLElement* obRoh = obElement.get();
    const RawBytes& sTyp = obRoh->sElementName;  // the element stays alive in either store
    // a gml:id already held keeps the first object; the new one is dropped
    if (sGMLID.empty())
      obElementDirektListe.push_back(std::move(obElement));
    else if (!obElemente.Aufnehmen(sGMLID, iHash, obElement))
      continue;
    // Objects of one type mostly come one after the other.
    if (sLetzterTyp == nullptr || *sLetzterTyp != sTyp) {
      obLetzteListe = static_cast<TALKISNASObjekttypListeRAM*>(ObjekttypListeSuchen(sTyp, false, true));
      sLetzterTyp = &sTyp;
    }
    if (obLetzteListe != nullptr) obLetzteListe->obListe.push_back(obRoh);
  }
  obObjekte.clear();
}

// TERAX objects are neither indexed nor checked: each goes to the direct list and to its type's
// TERAX-direct list. The type is copied before the element is moved.
bool TALKISNASDateiRAM::TERAXObjektAufnehmen(std::unique_ptr<TQVTXMLElement> obElement) {
  if (!obElement) return false;
  TQVTXMLElement* obRoh = obElement.get();
  const RawBytes sTyp = obElement->sElementName;
  obElementDirektListe.push_back(std::move(obElement));
  auto* obListe = static_cast<TALKISNASObjekttypListeRAM*>(ObjekttypListeSuchen(sTyp, true, true));
  if (obListe != nullptr) obListe->obListe.push_back(obRoh);
  return true;
}

// Types that fail the import check are ignored silently; the result is always True.
bool TALKISNASDateiRAM::DeleteEintragen(const RawBytes& sObjekttyp, const RawBytes& sFID, const RawBytes& sFallID) {
  if (obRegelpaket != nullptr && obRegelpaket->ObjektImportCheck(sObjekttyp)) {
    if (TALKISNASDeleteListe* l = DeleteListeSuchen(sObjekttyp, true)) l->Add(sFID, sFallID);
  }
  return true;
}

bool TALKISNASDateiRAM::ObjektExists(const RawBytes& sOID) const {
  // Accepts a full reference or a bare id; an empty id gives False or nil without a lookup.
  const std::string_view s = IDAusReferenz(sOID);
  return !s.empty() && obElemente.Suchen(s) != nullptr;
}

TQVTXMLElement* TALKISNASDateiRAM::ObjektOpen(const RawBytes& sOID) {
  const std::string_view s = IDAusReferenz(sOID);
  if (s.empty()) return nullptr;
  return obElemente.Suchen(s);
}
