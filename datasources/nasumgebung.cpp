/*
 * Rule packages are read here from a zip archive, taken from a file or from an embedded resource.
 * Each entry that parses as XML is dispatched by its root name into object mappings with their
 * rules, export filters or namespace additions, after documents meant for other federal states are
 * dropped. Once every entry is read, RegelnSetup rebuilds the lookup hashes and sorts the master
 * list, so it must follow any change to the mappings. The environment owns the packages, and the
 * first package that loads fixes the ALKIS version against which later packages are checked.
 */
#include "datasources/nasumgebung.h"

#include <algorithm>
#include <array>

#include "base/qvtbytestring.h"
#include "base/qvtstreams.h"
#include "zip/karpex.h"

// Starts out as an empty std::function; PaketLaden tests it before calling, so without an
// installed hook a resource id reads nothing.
TRCDataResourceGet pfRCDataResourceGet;

namespace {

// Indexed by TAbbildungstyp value, so the order must match the enum exactly; entry 0 stands for
// atNone and is skipped by the lookup.
constexpr std::array<const char*, 22> kAbbildungstypNamen = {
    "",          "BooleanListe",  "Boolean",         "Boolean3S",  "GanzzahlListe", "Ganzzahl",
    "FliesskommazahlListe", "Fliesskommazahl", "Datum", "DatumZeit", "ZeichenkettenListe",
    "Zeichenkette", "Attribut",   "AttributBeiWert", "XML",        "Objekt",        "Referenz",
    "Codeliste",   "ListeWert",   "ListeObjekt",     "ListeReferenz", "ListeCodeliste"};

// Whether a rule document's "Bundesland" attribute lets it apply to the state.
bool DokumentGiltFuer(const RawBytes& sAttribut, Bundesland BL) {
  // An empty or blank attribute makes the document apply to every state. A leading "!" turns the
  // list into an exclusion, e.g. "!BY, HE" with BL = blHE gives false, with any other known state
  // true.
  RawBytes s = NASTrim(sAttribut);
  if (s.empty()) return true;
  const bool oAusser = s[0] == '!';
  if (oAusser) {
    // An exclusion list never applies while the state is unknown, so such documents are skipped
    // until BL is set.
    if (BL == blUnknown) return false;
    s.erase(0, 1);
  }
  bool oGelistet = false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t komma = s.find(',', start);
    // Items are trimmed, so spaces after commas do not matter; the last item runs to the end of
    // the text.
    const RawBytes sItem = NASTrim(s.substr(start, komma == RawBytes::npos ? RawBytes::npos : komma - start));
    if (BundeslandGet(sItem) == BL) oGelistet = true;
    if (komma == RawBytes::npos) break;
    start = komma + 1;
  }
  return oAusser ? !oGelistet : oGelistet;
}

// The child's value as a path; an empty path when the child is missing.
std::vector<RawBytes> ChildPfad(const TQVTXMLElement* obElement, const RawBytes& sName) {
  RawBytes s;
  // A missing child gives an empty vector, while a present but empty child gives one empty name,
  // because NASPfadZerlegen("") returns {""}.
  if (!obElement->ChildValueGet(sName, s)) return {};
  return NASPfadZerlegen(s);
}

bool ChildBoolean(const TQVTXMLElement* obElement, const RawBytes& sName) {
  bool o = false;
  // A missing or unreadable child leaves o at false.
  obElement->ChildValueGetBoolean(sName, o);
  return o;
}

// The state-specific child decides when it is present, else the plain one; missing: False.
bool ChildOption(const TQVTXMLElement* obElement, const RawBytes& sLandName, const RawBytes& sName) {
  // A present state-specific child decides even when it says false; the plain child is then not
  // read.
  if (obElement->ChildFind(sLandName) != nullptr) return ChildBoolean(obElement, sLandName);
  return ChildBoolean(obElement, sName);
}

struct TOptionNamen {
  RawBytes sExport, sExportAlsLeer, sExportWennLeer, sExportAnlass;
};

// Yields nil unless "Typ", "TERAX" and "NAS" are all present, and the caller drops such rules. An
// unknown type text still gives a rule, with Typ atNone.
std::unique_ptr<TALKISNASAbbildungsregel> RegelLesen(const TQVTXMLElement* obRegelElement,
                                                     const TOptionNamen& tNamen) {
  RawBytes sTyp, sTERAX, sNAS;
  if (!obRegelElement->ChildValueGet("Typ", sTyp) || !obRegelElement->ChildValueGet("TERAX", sTERAX) ||
      !obRegelElement->ChildValueGet("NAS", sNAS))
    return nullptr;
  auto obRegel = std::make_unique<TALKISNASAbbildungsregel>();
  obRegel->asTERAXObjektpfad = NASPfadZerlegen(sTERAX);
  obRegel->asNASObjektpfad = NASPfadZerlegen(sNAS);
  // Both name arrays are filled here from the split paths, so the conversion does not have to
  // build names from texts for rules read by this function.
  obRegel->aTERAXPfadNamen.assign(obRegel->asTERAXObjektpfad.begin(), obRegel->asTERAXObjektpfad.end());
  obRegel->aNASPfadNamen.assign(obRegel->asNASObjektpfad.begin(), obRegel->asNASObjektpfad.end());
  obRegelElement->ChildValueGet("Objektbedingung", obRegel->sObjektbedingung);
  obRegel->Typ = AbbildungstypGet(sTyp);
  obRegelElement->ChildValueGet("NASInversesReferenzFeld", obRegel->sNASInversesReferenzFeld);
  switch (obRegel->Typ) {
    case atObjekt:
    case atXLINKHREF:
    case atListeObjekt:
    case atListeXLINKHREF:
      // Object and reference kinds take their type from "ObjektTyp", code-list kinds from
      // "CodelisteObjekt"; every other kind leaves sObjektTyp empty.
      obRegelElement->ChildValueGet("ObjektTyp", obRegel->sObjektTyp);
      break;
    case atCodeliste:
    case atListeCodeliste:
      obRegelElement->ChildValueGet("CodelisteObjekt", obRegel->sObjektTyp);
      break;
    default:
      break;
  }
  obRegelElement->ChildValueGet("Attributname", obRegel->sAttributname);
  // Every "NASExportAttribut" child adds one fixed attribute, kept in document order; missing XML
  // attributes leave empty texts.
  for (int i = 0; i < obRegelElement->GetChildCount(); ++i) {
    const TQVTXMLElement* c = obRegelElement->GetChild(i);
    if (c->sElementName != "NASExportAttribut") continue;
    auto obAttribut = std::make_unique<TALKISNASExportAttribut>();
    c->AttributeGet("Name", obAttribut->sName);
    c->AttributeGet("Wert", obAttribut->sWert);
    obRegel->obExportAttributeList.push_back(std::move(obAttribut));
  }
  TALKISNASAbbildungsregelOptionSet& o = obRegel->Optionen;
  // Each option is assigned outright, so the default aroExport bit of a new rule is replaced by
  // what the document says (false when absent).
  o.set(aroNASPfadLetzterKnoten, ChildBoolean(obRegelElement, "NASPfadLetzterKnoten"));
  o.set(aroExportGMLIDCheck, ChildBoolean(obRegelElement, "NASExportGMLID"));
  o.set(aroExport, ChildOption(obRegelElement, tNamen.sExport, "NASExport"));
  o.set(aroExportAlsLeer, ChildOption(obRegelElement, tNamen.sExportAlsLeer, "NASExportAlsLeer"));
  o.set(aroExportWennLeer, ChildOption(obRegelElement, tNamen.sExportWennLeer, "NASExportWennLeer"));
  // The occasion bit is set further down only when a non-empty occasion list is actually built.
  o.reset(aroExportAnlass);
  if (o.test(aroExport)) {
    RawBytes sAnlass;
    obRegelElement->ChildValueGet(tNamen.sExportAnlass, sAnlass);
    // The state-specific occasion text wins unless it is blank; then the plain "NASExportAnlass"
    // is read.
    if (NASTrim(sAnlass).empty()) obRegelElement->ChildValueGet("NASExportAnlass", sAnlass);
    sAnlass = NASTrim(sAnlass);
    if (!sAnlass.empty()) {
      obRegel->obAnlassList = std::make_unique<TAnsiStringList>();
      // Delimiter, strictness and sorting are set before the text is assigned so the split uses
      // them: "B|A" becomes the sorted keys A, B, and spaces inside a key stay in it.
      obRegel->obAnlassList->SetDelimiter('|');
      obRegel->obAnlassList->SetStrictDelimiter(true);
      obRegel->obAnlassList->SetSorted(true);
      obRegel->obAnlassList->SetDelimitedText(sAnlass);
      o.set(aroExportAnlass);
    }
  }
  return obRegel;
}

}  // namespace

// ---- Helpers ------------------------------------------------------------------------------

RawBytes NASTrim(const RawBytes& s) {
  // Any byte up to 32, control bytes included, is trimmed. The unsigned cast keeps Windows-1252
  // letters at 128 and above from counting as blanks; " a\t" gives "a" and an all-blank text gives
  // "".
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

// Splits at every '.', trimming each part: "a. b.c" gives {"a","b","c"} and "a..b" gives
// {"a","","b"}. Once cALKISNASPfadMax names are collected the loop ends and the rest of the text
// is dropped.
std::vector<RawBytes> NASPfadZerlegen(const RawBytes& sPfad) {
  std::vector<RawBytes> asPfad;
  std::size_t start = 0;
  while (static_cast<int>(asPfad.size()) < cALKISNASPfadMax) {
    const std::size_t punkt = sPfad.find('.', start);
    asPfad.push_back(NASTrim(sPfad.substr(start, punkt == RawBytes::npos ? RawBytes::npos : punkt - start)));
    if (punkt == RawBytes::npos) break;
    start = punkt + 1;
  }
  return asPfad;
}

// Comparison is exact and case-sensitive; "boolean" gives atNone.
TAbbildungstyp AbbildungstypGet(const RawBytes& sTyp) {
  for (std::size_t i = 1; i < kAbbildungstypNamen.size(); ++i)
    if (sTyp == kAbbildungstypNamen[i]) return static_cast<TAbbildungstyp>(i);
  return atNone;
}

// ---- TALKISNASObjektAbbildungsregeln --------------------------------------------------------

TALKISNASObjektAbbildungsregeln::TALKISNASObjektAbbildungsregeln(const RawBytes& _sTERAXObjektname,
                                                                 const RawBytes& _sNASObjektname,
                                                                 const RawBytes& _sAnzeigename)
    : sTERAXObjektname(_sTERAXObjektname),
      sNASObjektname(_sNASObjektname),
      sAnzeigename(_sAnzeigename.empty() ? XMLNameLocal(_sTERAXObjektname) : _sAnzeigename),
      sNASName(XMLNameLocal(_sNASObjektname)) {}

void TALKISNASObjektAbbildungsregeln::Add(std::unique_ptr<TALKISNASAbbildungsregel> obRegel) {
  // A nil rule is ignored, so RegelLesen's failures can be passed straight in.
  if (obRegel) obRegeln.push_back(std::move(obRegel));
}

TALKISNASAbbildungsregel* TALKISNASObjektAbbildungsregeln::RegelGet(int Idx) const {
  if (Idx < 0 || Idx >= Count()) return nullptr;
  return obRegeln[static_cast<std::size_t>(Idx)].get();
}

// ---- TALKISNASRegelpaket ------------------------------------------------------------------

TALKISNASRegelpaket::TALKISNASRegelpaket(const RawBytes& _sName) : sPaketName(AnsiUpperCopy(_sName)) {}

TALKISNASRegelpaket::~TALKISNASRegelpaket() = default;

TALKISNASObjektAbbildungsregeln* TALKISNASRegelpaket::Regeln(int Idx) const {
  if (Idx < 0 || Idx >= RegelnCount()) return nullptr;
  return obAbbildungen[static_cast<std::size_t>(Idx)].get();
}

// The entries point into obAbbildungen and stay valid only as long as that list holds the
// mappings.
TALKISNASObjektAbbildungsregeln* TALKISNASRegelpaket::MasterObjektRegeln(int Idx) const {
  if (Idx < 0 || Idx >= MasterObjektRegelnCount()) return nullptr;
  return obMasterobjekte[static_cast<std::size_t>(Idx)];
}

TALKISNASObjektAbbildungsregeln* TALKISNASRegelpaket::SucheObjektabbildungNASObjekt(const RawBytes& sNASName) const {
  // The hash value is a position in obAbbildungen; Regeln turns any position outside the list into
  // nil.
  const std::int32_t idx = obNASObjektHash->ValueOf(XMLNameLocal(sNASName));
  return Regeln(idx);
}

bool TALKISNASRegelpaket::ObjektImportCheck(const RawBytes& sObjekttyp) const {
  // Without restriction every type passes, including types with no mapping at all.
  if (!oImportPruefung) return true;
  const TALKISNASObjektAbbildungsregeln* obAbbildung = SucheObjektabbildungNASObjekt(sObjekttyp);
  return obAbbildung != nullptr && obAbbildung->Optionen.test(arnoImport);
}

TALKISNASExportFilter* TALKISNASRegelpaket::SucheExportFilter(const RawBytes& sHauptanlass) const {
  for (const auto& f : obFilter)
    if (f->sHauptanlass == sHauptanlass) return f.get();
  return nullptr;
}

void TALKISNASRegelpaket::NamespaceVerify(TQVTXMLNamespaceList* obNamespaceListe) const {
  if (obNamespaceListe == nullptr) return;
  for (const auto& ns : obNamespaces) obNamespaceListe->Add(ns->sURI, ns->sName, true);
}

void TALKISNASRegelpaket::RegelnSetup() {
  // Imports are restricted as soon as one mapping has its arnoImport bit cleared.
  oImportPruefung = std::any_of(obAbbildungen.begin(), obAbbildungen.end(),
                                [](const auto& a) { return !a->Optionen.test(arnoImport); });
  // stable_sort keeps load order among equal display names; names are converted from Windows-1252
  // before comparing.
  std::stable_sort(obMasterobjekte.begin(), obMasterobjekte.end(),
                   [](const TALKISNASObjektAbbildungsregeln* a, const TALKISNASObjektAbbildungsregeln* b) {
                     return AnsiCompareText(Win1252ToUnicode(a->sAnzeigename), Win1252ToUnicode(b->sAnzeigename)) < 0;
                   });
  // Both hashes map names to positions in obAbbildungen, so they are rebuilt from scratch after
  // every load.
  obNASObjektHash->Clear();
  obTERAXObjektHash->Clear();
  for (std::size_t i = 0; i < obAbbildungen.size(); ++i) {
    obNASObjektHash->Add(obAbbildungen[i]->sNASName, static_cast<std::int32_t>(i));
    obTERAXObjektHash->Add(obAbbildungen[i]->sTERAXObjektname, static_cast<std::int32_t>(i));
  }
}

void TALKISNASRegelpaket::Leeren() {
  // The master list holds raw pointers into obAbbildungen and is emptied first so it never points
  // at destroyed mappings.
  obMasterobjekte.clear();
  obAbbildungen.clear();
  obFilter.clear();
  obNASObjektHash->Clear();
  obTERAXObjektHash->Clear();
}

bool TALKISNASRegelpaket::PaketLaden(TALKISNASUmgebung* obUmgebung, const UString& sDatei, int iResourceID) {
  // Emptying first means a failed load leaves an empty package rather than the previous rules.
  Leeren();
  if (obUmgebung == nullptr) return false;

  obUmgebung->ProgressbarBeginn(u"NAS Abbildungsregeln " + Win1252ToUnicode(sPaketName) + u" laden...", -1);
  bool oGeladen = false;
  std::unique_ptr<TStream> obResource;
  {
    TKarpex obArchiv;
    // nobody can give a password for a rule package: an entry that wants one is skipped,
    // never asked for through the program's archive dialogs
    obArchiv.OnPassword = [](TObject*, const UString&, RawBytes&, bool& oUeberspringen) { oUeberspringen = true; };
    bool oOffen = false;
    // Stays true for a resource, whose entries are therefore read through the decrypting stream; a
    // file is tested for itself.
    bool oVerschluesselt = true;
    try {
      // A file that exists takes precedence; the resource is used only when there is none.
      if (!sDatei.empty() && FileExists(sDatei)) {
        oVerschluesselt = IsCryptFile(sDatei);
        obArchiv.SetFileName(sDatei);
        obArchiv.OpenArchive(static_cast<Word>(fmOpenRead | fmShareDenyNone));
        oOffen = true;
      } else if (iResourceID != 0 && pfRCDataResourceGet) {
        obResource = pfRCDataResourceGet(iResourceID);
        if (obResource) {
          obArchiv.OpenArchive(*obResource, false);
          oOffen = true;
        }
      }
    } catch (const std::exception&) {
      oOffen = false;
    }

    if (oOffen) {
      TKXArchiveItem f;
      int iEintrag = 0;
      bool oWeiter = false;
      try {
        oWeiter = obArchiv.FindFirst(u"*.*", f, 10431);
      } catch (const std::exception&) {
        oWeiter = false;
      }
      while (oWeiter) {
        // Each entry has its own try so one failing entry does not end the loop.
        try {
          std::unique_ptr<QVTMemoryStream> obStream;
          if (oVerschluesselt)
            obStream = std::make_unique<TQVTMemoryStreamCryptReader>();
          else
            obStream = std::make_unique<QVTMemoryStream>();
          // a skipped entry (no password for it) is no empty document: it is left out
          const bool oGelesen = obArchiv.ExtractToStream(f.StoredPath + f.FileName, *obStream);
          // Rewinds the stream to its start before it is parsed.
          obStream->SetPosition(0);
          TQVTXML obXML;
          if (oGelesen && obStream->GetSize() > 0 && obXML.XMLFromStream(obStream.get()) && obXML.HasRoot()) {
            DokumentAuswerten(obUmgebung, obXML);
            // Counts as loaded even when DokumentAuswerten ignores the document for its state or
            // root name.
            oGeladen = true;
          }
        } catch (const std::exception&) {
          // a damaged entry is left out
        }
        ++iEintrag;
        // The progress bar is only nudged every 25 entries.
        if (iEintrag % 25 == 0) obUmgebung->ProgressbarUpdate(-1);
        try {
          oWeiter = obArchiv.FindNext(f);
        } catch (const std::exception&) {
          oWeiter = false;
        }
      }
    }
  }
  obResource.reset();
  obUmgebung->ProgressbarEnde();
  // Runs even when nothing was read, so the hashes and import check match the emptied package.
  RegelnSetup();
  return oGeladen;
}

void TALKISNASRegelpaket::DokumentAuswerten(TALKISNASUmgebung* obUmgebung, TQVTXML& obXML) {
  TQVTXMLElement* obRoot = obXML.GetRoot();
  RawBytes sBundesland;
  obRoot->AttributeGet("Bundesland", sBundesland);
  // Documents whose "Bundesland" excludes the current state add nothing to the package.
  if (!DokumentGiltFuer(sBundesland, obUmgebung->BL)) return;

  if (obRoot->sElementName == "NASAbbildungsregeln") {
    const RawBytes sKuerzel = BundeslandKuerzel[obUmgebung->BL];
    TOptionNamen tNamen;
    // Hesse's export switch is written "NASExportHE", whatever its code.
    tNamen.sExport = RawBytes("NASExport") + (obUmgebung->BL == blHE ? RawBytes("HE") : sKuerzel);
    tNamen.sExportAlsLeer = "NASExportAlsLeer" + sKuerzel;
    tNamen.sExportWennLeer = "NASExportWennLeer" + sKuerzel;
    tNamen.sExportAnlass = "NASExportAnlass" + sKuerzel;

    for (int i = 0; i < obRoot->GetChildCount(); ++i) {
      const TQVTXMLElement* obObjekt = obRoot->GetChild(i);
      if (obObjekt->sElementName != "Objekt") continue;
      RawBytes sTERAX, sNAS, sAnzeige;
      // An "Objekt" without both "TERAX" and "NAS" is skipped with all its rules.
      if (!obObjekt->ChildValueGet("TERAX", sTERAX) || !obObjekt->ChildValueGet("NAS", sNAS)) continue;
      obObjekt->ChildValueGet("Anzeige", sAnzeige);
      auto obAbbildung = std::make_unique<TALKISNASObjektAbbildungsregeln>(sTERAX, sNAS, sAnzeige);
      if (ChildBoolean(obObjekt, "DientZurDarstellungVon")) obAbbildung->Optionen.set(arnoDientZurDarstellungVon);
      if (const TQVTXMLElement* p = obObjekt->ChildFind("TERAXPunkt")) {
        p->ChildValueGet("Kennzeichen", obAbbildung->sTERAXPunktkennzeichen);
        obAbbildung->asTERAXPunktreferenz = ChildPfad(p, "Referenz");
      }
      if (const TQVTXMLElement* p = obObjekt->ChildFind("TERAXFlaeche")) {
        obAbbildung->asTERAXFlaechenkennzeichen = ChildPfad(p, "Kennzeichen");
        obAbbildung->asTERAXFlaechenreferenz = ChildPfad(p, "Referenz");
        obAbbildung->asTERAXFlaechenBuchflaeche = ChildPfad(p, "Buchflaeche");
        obAbbildung->asTERAXFlaechenBuchflaecheReferenz = ChildPfad(p, "BuchflaecheReferenz");
      }
      for (int k = 0; k < obObjekt->GetChildCount(); ++k) {
        const TQVTXMLElement* c = obObjekt->GetChild(k);
        if (c->sElementName != "Regel") continue;
        auto obRegel = RegelLesen(c, tNamen);
        if (!obRegel) continue;
        // One rule with an inverse reference field or an occasion list is enough to mark the whole
        // mapping.
        if (!obRegel->sNASInversesReferenzFeld.empty()) obAbbildung->Optionen.set(arnoNASInverseReferenzen);
        if (obRegel->Optionen.test(aroExportAnlass)) obAbbildung->Optionen.set(arnoExportAnlass);
        obAbbildung->Add(std::move(obRegel));
      }
      // The raw pointer is taken before ownership moves into obAbbildungen; the object itself does
      // not move, so the pointer stays valid.
      if (ChildBoolean(obObjekt, "ObjektMaster")) obMasterobjekte.push_back(obAbbildung.get());
      obAbbildungen.push_back(std::move(obAbbildung));
    }
  } else if (obRoot->sElementName == "NASExportFilter") {
    for (int i = 0; i < obRoot->GetChildCount(); ++i) {
      const TQVTXMLElement* c = obRoot->GetChild(i);
      // "Standard" is the filter without main occasion; "Hauptanlass" needs its name
      RawBytes sHauptanlass;
      // "Standard" leaves sHauptanlass empty, which is the key of the standard filter.
      const bool oStandard = c->sElementName == "Standard";
      if (!oStandard && !(c->sElementName == "Hauptanlass" && c->AttributeGet("Name", sHauptanlass) &&
                          !sHauptanlass.empty()))
        continue;
      // Filters of one occasion from several documents or elements merge into one, so object lists
      // accumulate.
      TALKISNASExportFilter* obFilterItem = SucheExportFilter(sHauptanlass);
      if (obFilterItem == nullptr) {
        auto f = std::make_unique<TALKISNASExportFilter>();
        f->sHauptanlass = sHauptanlass;
        obFilterItem = f.get();
        obFilter.push_back(std::move(f));
      }
      for (int k = 0; k < c->GetChildCount(); ++k) {
        const TQVTXMLElement* o = c->GetChild(k);
        if (o->sElementName == "Objekt") obFilterItem->obObjekte->Add(o->tValue.AnsiStringGet());
      }
    }
  } else if (obRoot->sElementName == "NASNamespaces") {
    for (int i = 0; i < obRoot->GetChildCount(); ++i) {
      const TQVTXMLElement* c = obRoot->GetChild(i);
      if (c->sElementName != "Namespace") continue;
      RawBytes sName, sURI;
      // Entries lacking a name or URI, or with either empty, are dropped.
      if (c->AttributeGet("Name", sName) && c->AttributeGet("URI", sURI) && !sName.empty() && !sURI.empty())
        obNamespaces.push_back(std::make_unique<TQVTXMLNamespace>(sURI, sName));
    }
  }
}

// ---- TALKISNASUmgebung ----------------------------------------------------------------------

TALKISNASUmgebung::TALKISNASUmgebung() { obRegelpakete.push_back(std::make_unique<TALKISNASRegelpaket>("ADV")); }

TALKISNASUmgebung::~TALKISNASUmgebung() = default;

bool TALKISNASUmgebung::ADVVersionCheck(TALKISADVVersion Version) {
  return ALKISADVVersionKompatibel(FADVVersion, Version);
}

bool TALKISNASUmgebung::RegelnLaden(const RawBytes& sName, TALKISADVVersion Version, const UString& sDatei,
                                     int iResourceID) {
  // Fails without touching the version when there is no name or no source.
  if (sName.empty() || (sDatei.empty() && iResourceID == 0)) return false;
  // Only the first package takes its version unchecked; every later one must pass ADVVersionCheck.
  const bool oErstesPaket = FADVVersion == qvtADVUnbekannt;
  if (oErstesPaket)
    FADVVersion = Version;
  else if (!ADVVersionCheck(Version))
    return false;
  // Names are matched upper-cased, so loading "adv" reloads the "ADV" package made by the
  // constructor, which PaketLaden empties first.
  TALKISNASRegelpaket* obPaket = RegelpaketGet(sName);
  if (obPaket == nullptr) {
    obRegelpakete.push_back(std::make_unique<TALKISNASRegelpaket>(sName));
    obPaket = obRegelpakete.back().get();
  }
  const bool oGeladen = obPaket->PaketLaden(this, sDatei, iResourceID);
  // Only a package that loaded fixes the version: after a failed first attempt a package
  // of any version may still follow.
  if (!oGeladen && oErstesPaket) FADVVersion = qvtADVUnbekannt;
  return oGeladen;
}

TALKISNASRegelpaket* TALKISNASUmgebung::RegelpaketGet(const RawBytes& sName) const {
  // sPaketName is stored upper-cased, so any spelling of a name finds the same package.
  const RawBytes s = AnsiUpperCopy(sName);
  for (const auto& p : obRegelpakete)
    if (p->sPaketName == s) return p.get();
  return nullptr;
}

TALKISNASRegelpaket* TALKISNASUmgebung::RegelpaketGet(int Idx) const {
  if (Idx < 0 || Idx >= RegelpaketCount()) return nullptr;
  return obRegelpakete[static_cast<std::size_t>(Idx)].get();
}
