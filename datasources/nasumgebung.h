// The NAS environment and its rule packages. A rule package is a zip archive of XML rule
// documents that says, for every NAS object type, which CAD object type it becomes and how
// each attribute is carried over; the environment holds the federal state, the ALKIS
// version in force, the loaded packages and the hooks through which loading reports
// progress and messages.
//
// Texts are ANSI (Windows-1252 bytes) unless they are file names.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/qvtansistringlist.h"
#include "base/qvtxml.h"
#include "datasources/alkisbasis.h"
#include "datasources/bundland.h"
#include "platform/classes.h"
#include "platform/streams.h"
#include "platform/ustring.h"

// The kind of a mapping rule; the rule documents name it by the text in the comment.
enum TAbbildungstyp : std::uint8_t {
  atNone,                  // any other text
  atBooleanListe,          // "BooleanListe"
  atBoolean,               // "Boolean"
  atBoolean3S,             // "Boolean3S"
  atGanzzahlListe,         // "GanzzahlListe"
  atGanzzahl,              // "Ganzzahl"
  atFliesskommazahlListe,  // "FliesskommazahlListe"
  atFliesskommazahl,       // "Fliesskommazahl"
  atDatum,                 // "Datum"
  atDatumZeit,             // "DatumZeit"
  atZeichenkettenListe,    // "ZeichenkettenListe"
  atZeichenkette,          // "Zeichenkette"
  atAttribut,              // "Attribut"
  atAttributBeiWert,       // "AttributBeiWert"
  atXML,                   // "XML"
  atObjekt,                // "Objekt"
  atXLINKHREF,             // "Referenz"
  atCodeliste,             // "Codeliste"
  atListeWert,             // "ListeWert"
  atListeObjekt,           // "ListeObjekt"
  atListeXLINKHREF,        // "ListeReferenz"
  atListeCodeliste         // "ListeCodeliste"
};

// The kind named by a rule document's type text (compared exactly); atNone for any other.
TAbbildungstyp AbbildungstypGet(const RawBytes& sTyp);

// Options of one rule (bit positions in TALKISNASAbbildungsregelOptionSet).
enum TALKISNASAbbildungsregelOption {
  aroExport,
  aroExportAlsLeer,
  aroExportWennLeer,
  aroExportGMLIDCheck,
  aroExportAnlass,
  aroNASPfadLetzterKnoten
};
using TALKISNASAbbildungsregelOptionSet = std::bitset<8>;

// Options of one object mapping (bit positions in TALKISNASAbbildungsregelnOptionSet).
enum TALKISNASAbbildungsregelnOption {
  arnoImport,
  arnoExport,
  arnoExportAnlass,
  arnoNASInverseReferenzen,
  arnoDientZurDarstellungVon
};
using TALKISNASAbbildungsregelnOptionSet = std::bitset<8>;

// A path of element names has at most this many names.
constexpr int cALKISNASPfadMax = 20;

// One fixed attribute written on export.
class TALKISNASExportAttribut : public TObject {
 public:
  RawBytes sName;
  RawBytes sWert;
};

// One mapping rule of an object type.
class TALKISNASAbbildungsregel : public TObject {
 public:
  TAbbildungstyp Typ = atNone;
  std::vector<RawBytes> asTERAXObjektpfad;  // where the value goes below the CAD object
  std::vector<RawBytes> asNASObjektpfad;    // where it is taken from below the NAS object
  // The two paths as names taken once, for the conversion; the rule reader sets them with
  // the paths. A rule made otherwise has none, and its paths are followed as texts.
  std::vector<TQVTXMLName> aTERAXPfadNamen, aNASPfadNamen;
  RawBytes sObjektbedingung;                // kept, not evaluated
  RawBytes sNASInversesReferenzFeld;        // the mirror field on the referenced object
  RawBytes sObjektTyp;                      // object type of a reference, or code-list element
  RawBytes sAttributname;                   // read by atAttribut and atAttributBeiWert
  std::vector<std::unique_ptr<TALKISNASExportAttribut>> obExportAttributeList;
  TALKISNASAbbildungsregelOptionSet Optionen{1u << aroExport};
  std::unique_ptr<TAnsiStringList> obAnlassList;  // sorted occasion keys; nil until needed
};

// The mapping of one NAS object type onto a CAD object type.
class TALKISNASObjektAbbildungsregeln : public TObject {
 public:
  TALKISNASObjektAbbildungsregeln(const RawBytes& _sTERAXObjektname, const RawBytes& _sNASObjektname,
                                  const RawBytes& _sAnzeigename);

  RawBytes sTERAXObjektname;  // with prefix; the root name of a converted document
  RawBytes sNASObjektname;    // as the rule document gives it
  RawBytes sAnzeigename;      // the local part of sTERAXObjektname when none is given
  RawBytes sNASName;          // local part of sNASObjektname: the lookup key
  std::vector<std::unique_ptr<TALKISNASAbbildungsregel>> obRegeln;  // document order
  // Hints for the CAD's point and area handling; kept, not used here.
  RawBytes sTERAXPunktkennzeichen;
  std::vector<RawBytes> asTERAXPunktreferenz;
  std::vector<RawBytes> asTERAXFlaechenkennzeichen;
  std::vector<RawBytes> asTERAXFlaechenreferenz;
  std::vector<RawBytes> asTERAXFlaechenBuchflaeche;
  std::vector<RawBytes> asTERAXFlaechenBuchflaecheReferenz;
  TALKISNASAbbildungsregelnOptionSet Optionen{(1u << arnoImport) | (1u << arnoExport)};

  void Add(std::unique_ptr<TALKISNASAbbildungsregel> obRegel);
  // nil outside 0..Count-1.
  TALKISNASAbbildungsregel* RegelGet(int Idx) const;
  int Count() const { return static_cast<int>(obRegeln.size()); }
};

// The objects to export for one main occasion (empty: the standard filter).
class TALKISNASExportFilter : public TObject {
 public:
  RawBytes sHauptanlass;
  const std::unique_ptr<TAnsiStringList> obObjekte = std::make_unique<TAnsiStringList>(dupAccept, false, true);
};

class TALKISNASUmgebung;

// One rule package: object mappings, export filters and namespace additions, gathered from
// the rule documents of one archive.
class TALKISNASRegelpaket : public TObject {
 public:
  explicit TALKISNASRegelpaket(const RawBytes& _sName);
  ~TALKISNASRegelpaket() override;
  TALKISNASRegelpaket(const TALKISNASRegelpaket&) = delete;
  TALKISNASRegelpaket& operator=(const TALKISNASRegelpaket&) = delete;

  RawBytes sPaketName;  // upper-cased
  std::vector<std::unique_ptr<TQVTXMLNamespace>> obNamespaces;
  std::vector<std::unique_ptr<TALKISNASObjektAbbildungsregeln>> obAbbildungen;  // load order
  const std::unique_ptr<TAnsiStringHash> obNASObjektHash = std::make_unique<TAnsiStringHash>(256);
  const std::unique_ptr<TAnsiStringHash> obTERAXObjektHash = std::make_unique<TAnsiStringHash>(256);
  std::vector<std::unique_ptr<TALKISNASExportFilter>> obFilter;
  std::vector<TALKISNASObjektAbbildungsregeln*> obMasterobjekte;  // not owning; by display name
  bool oImportPruefung = false;

  TALKISNASObjektAbbildungsregeln* Regeln(int Idx) const;  // nil outside the list
  int RegelnCount() const { return static_cast<int>(obAbbildungen.size()); }
  TALKISNASObjektAbbildungsregeln* MasterObjektRegeln(int Idx) const;
  int MasterObjektRegelnCount() const { return static_cast<int>(obMasterobjekte.size()); }
  bool ImportPruefung() const { return oImportPruefung; }

  // The mapping whose sNASName equals the local part of sNASName (case-sensitive); with
  // two of one name the one loaded last. nil when none.
  TALKISNASObjektAbbildungsregeln* SucheObjektabbildungNASObjekt(const RawBytes& sNASName) const;
  // True unless the package restricts imports and the type lacks a mapping with arnoImport.
  bool ObjektImportCheck(const RawBytes& sObjekttyp) const;
  // The first filter of exactly this main occasion; nil when none.
  TALKISNASExportFilter* SucheExportFilter(const RawBytes& sHauptanlass) const;
  // Adds the package's namespaces to the list (prefixes may be shared); nil does nothing.
  void NamespaceVerify(TQVTXMLNamespaceList* obNamespaceListe) const;
  // Recomputes the import check, sorts the master list and rebuilds both hashes.
  void RegelnSetup();
  // Empties the package and reads the rule documents of the archive sDatei, or of the
  // resource iResourceID when no file name is given. True when at least one entry was read
  // as XML.
  bool PaketLaden(TALKISNASUmgebung* obUmgebung, const UString& sDatei, int iResourceID);

 private:
  void Leeren();
  void DokumentAuswerten(TALKISNASUmgebung* obUmgebung, TQVTXML& obXML);
};

// The program's embedded binary resources by numeric id: a stream over the resource, or nil
// when there is none. Installed by whoever carries resources; while unset there are none.
using TRCDataResourceGet = std::function<std::unique_ptr<TStream>(int iResourceID)>;
extern TRCDataResourceGet pfRCDataResourceGet;

// The NAS environment: federal state, ALKIS version, rule packages and the hooks for
// progress and messages (which do nothing here).
class TALKISNASUmgebung : public TObject {
 public:
  TALKISNASUmgebung();
  ~TALKISNASUmgebung() override;
  TALKISNASUmgebung(const TALKISNASUmgebung&) = delete;
  TALKISNASUmgebung& operator=(const TALKISNASUmgebung&) = delete;

  Bundesland BL = blUnknown;  // the state whose rules apply; set before loading

  TALKISADVVersion ADVVersion() const { return FADVVersion; }
  // True when Version fits the version in force.
  virtual bool ADVVersionCheck(TALKISADVVersion Version);
  virtual void ProgressbarBeginn(const UString& sMeldung, int iMax) {}
  virtual void ProgressbarUpdate(int iWert) {}
  virtual void ProgressbarEnde() {}
  virtual void Meldung(const UString& sMeldung, bool oFehler) {}

  // Loads the package sName from the rule file sDatei, or from the resource iResourceID
  // (0: none) when no file is given. The first successful load fixes the version in force;
  // a package of an incompatible version is refused. False when nothing could be read.
  bool RegelnLaden(const RawBytes& sName, TALKISADVVersion Version, const UString& sDatei, int iResourceID);
  // By upper-cased name; nil when none.
  TALKISNASRegelpaket* RegelpaketGet(const RawBytes& sName) const;
  // By position; nil outside the list.
  TALKISNASRegelpaket* RegelpaketGet(int Idx) const;
  TALKISNASRegelpaket* Regelpaket(int Idx) const { return RegelpaketGet(Idx); }
  int RegelpaketCount() const { return static_cast<int>(obRegelpakete.size()); }

 protected:
  TALKISADVVersion FADVVersion = qvtADVUnbekannt;
  std::vector<std::unique_ptr<TALKISNASRegelpaket>> obRegelpakete;
};

// ---- Small text helpers shared by the NAS units -------------------------------------------

// Without bytes up to 32 at both ends.
RawBytes NASTrim(const RawBytes& s);
// A path value: the text split at "." into at most 20 names, each trimmed.
std::vector<RawBytes> NASPfadZerlegen(const RawBytes& sPfad);
