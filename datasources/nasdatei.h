// The NAS file: ALKIS NAS documents (stock extracts, feature collections, set-up and update
// orders, user-related stock updates and reservation results) read one after another into
// one object store. Every NAS object is kept as its XML element, found by its gml:id through
// a hash map and by its type through per-type lists; deleted objects are kept per type.
//
// Texts are ANSI (Windows-1252 bytes) unless they are file names or progress texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/qvtansistringlist.h"
#include "base/qvtelementlists.h"
#include "base/qvtxml.h"
#include "datasources/alkisbasis.h"
#include "datasources/nasumgebung.h"
#include "platform/classes.h"
#include "platform/streams.h"
#include "platform/ustring.h"

// ---- Namespaces the NAS file registers ------------------------------------------------------

inline constexpr char cNamespaceADV71[] = "http://www.adv-online.de/namespaces/adv/gid/7.1";
inline constexpr char cNamespaceADV601[] = "http://www.adv-online.de/namespaces/adv/gid/6.0.1";
inline constexpr char cNamespaceADV60[] = "http://www.adv-online.de/namespaces/adv/gid/6.0";
inline constexpr char cNamespaceADVWFS[] = "http://www.adv-online.de/namespaces/adv/gid/wfs";
inline constexpr char cNamespaceADVWFSExt[] = "http://www.adv-online.de/namespaces/adv/gid/wfsext";
inline constexpr char cNamespaceADVOGC[] = "http://www.adv-online.de/namespaces/adv/gid/ogc";
inline constexpr char cNamespaceWFS20[] = "http://www.opengis.net/wfs/2.0";
inline constexpr char cNamespaceFES20[] = "http://www.opengis.net/fes/2.0";
inline constexpr char cNamespaceXLink[] = "http://www.w3.org/1999/xlink";
// North Rhine-Westphalia's extensions, read as 6.0.1 and 7.1.
inline constexpr char cNamespaceERH40[] = "http://www.lverma.nrw.de/namespaces/geobasis/4.0/erh";
inline constexpr char cNamespaceNASERH71[] = "http://www.lverma.nrw.de/namespaces/nas-erh/7.1";

inline constexpr char cURNADVOID[] = "urn:adv:oid:";
inline constexpr char cURNADVCRS[] = "urn:adv:crs:";

// ---- Identifier and path functions ---------------------------------------------------------

// "urn:adv:oid:" + id, unless the id already begins so.
RawBytes NASReferenzAusID(const RawBytes& sID);
// The text after "urn:adv:oid:" when it begins so, else the text unchanged.
RawBytes NASIDAusReferenz(const RawBytes& sReferenz);
// "urn:adv:crs:ETRS89_UTM32" gives "ETRS89_UTM32"; otherwise everything up to and including
// the first "#" goes; a name with neither comes back unchanged.
RawBytes NASCRSKurzname(const RawBytes& sName);
// Follows the names child by child (first match each), creating missing ones with
// oErzeugen; nil for an empty path, an empty name or a missing step.
TQVTXMLElement* NASElementPfad(TQVTXMLElement* obElement, const std::vector<RawBytes>& asPfad, bool oErzeugen);
// The same with the names taken once (see TQVTXMLElement::ChildFindName).
TQVTXMLElement* NASElementPfadNamen(TQVTXMLElement* obElement, const std::vector<TQVTXMLName>& aPfad, bool oErzeugen);
// The element at all names but the last without creating any: the element itself for a
// path of one name; nil for an empty path, an empty name or a missing step.
TQVTXMLElement* NASElternPfad(TQVTXMLElement* obElement, const std::vector<RawBytes>& asPfad);
// The element at all names but the last, then all its children named like the last name,
// in order (empty when none).
std::vector<TQVTXMLElement*> NASElementeListenpfad(TQVTXMLElement* obElement, const std::vector<RawBytes>& asPfad);
// The "xlink:href" of the element at the path, without "urn:adv:oid:"; empty when missing.
RawBytes NASReferenzGet(TQVTXMLElement* obElement, const std::vector<RawBytes>& asPfad);
// Writes "urn:adv:oid:" + id into "xlink:href" of the element at the path, creating the path.
bool NASReferenzSet(TQVTXMLElement* obElement, const std::vector<RawBytes>& asPfad, const RawBytes& sID);

// ---- Store items -----------------------------------------------------------------------------

// One deleted object.
class TALKISNASDeleteItem : public TObject {
 public:
  TALKISNASDeleteItem(const RawBytes& _sFID, const RawBytes& _sFallID) : sFID(_sFID), sFallID(_sFallID) {}

  RawBytes sFID;     // GML id, optionally followed by the timestamp yyyymmddThhnnssZ
  RawBytes sFallID;  // the update case; may be empty

  TQVTXML* GetXML() const { return obXML.get(); }
  void SetXML(std::unique_ptr<TQVTXML> _obXML) { obXML = std::move(_obXML); }

  // The first 16 characters of the identifier.
  RawBytes GMLID() const;
  // Characters 17 to 32 of a 32-character identifier, else empty.
  RawBytes Zeitstempel() const;
  // "dd.mm.yyyy hh:nn:ss" from a 32-character identifier, else empty.
  RawBytes DatumZeit() const;

 private:
  std::unique_ptr<TQVTXML> obXML;
};

// The deleted objects of one type.
class TALKISNASDeleteListe : public TObject {
 public:
  explicit TALKISNASDeleteListe(const RawBytes& _sObjekttyp) : sObjekttyp(_sObjekttyp) {}
  RawBytes sObjekttyp;  // with prefix, "adv:AX_Flurstueck"

  virtual void Add(const RawBytes& sFID, const RawBytes& sFallID) = 0;
  virtual int Count() const = 0;
  virtual TALKISNASDeleteItem* ItemOpen(int Idx) = 0;
  virtual void ItemClose(TALKISNASDeleteItem* obItem, bool oUpdated) = 0;
};

class TALKISNASDeleteListeRAM : public TALKISNASDeleteListe {
 public:
  using TALKISNASDeleteListe::TALKISNASDeleteListe;
  // An empty identifier is ignored.
  void Add(const RawBytes& sFID, const RawBytes& sFallID) override;
  int Count() const override { return static_cast<int>(obObjekte.size()); }
  TALKISNASDeleteItem* ItemOpen(int Idx) override;  // nil outside 0..Count-1
  void ItemClose(TALKISNASDeleteItem* obItem, bool oUpdated) override {}

  std::vector<std::unique_ptr<TALKISNASDeleteItem>> obObjekte;
};

// The objects of one type: NAS objects, or objects already in the CAD's form.
class TALKISNASObjekttypListe : public TObject {
 public:
  explicit TALKISNASObjekttypListe(const RawBytes& _sObjekttyp) : sObjekttyp(_sObjekttyp) {}
  RawBytes sObjekttyp;        // the element name with prefix
  bool oTERAXDirekt = false;  // objects in the CAD's form (reservations)

  virtual int Count() const = 0;
  virtual TQVTXMLElement* ItemOpen(int Idx) = 0;
  virtual void ItemClose(TQVTXMLElement* obItem, bool oUpdated) = 0;
};

class TALKISNASObjekttypListeRAM : public TALKISNASObjekttypListe {
 public:
  using TALKISNASObjekttypListe::TALKISNASObjekttypListe;
  int Count() const override { return static_cast<int>(obListe.size()); }
  TQVTXMLElement* ItemOpen(int Idx) override;  // nil outside 0..Count-1
  void ItemClose(TQVTXMLElement* obItem, bool oUpdated) override {}

  std::vector<TQVTXMLElement*> obListe;  // in the order added; not owned
};

// ---- Update orders -------------------------------------------------------------------------

enum TALKISNASFortfuehrungItemTyp { anfitInsert, anfitReplace, anfitDelete };

// One operation of an update order: one version of one object.
class TALKISNASFortfuehrungItem : public TObject {
 public:
  explicit TALKISNASFortfuehrungItem(TALKISNASFortfuehrungItemTyp _Typ) : Typ(_Typ) {}

  TALKISNASFortfuehrungItemTyp Typ;
  std::unique_ptr<TQVTXMLElement> obElement;  // nil for a deletion
  RawBytes sFID;         // as read; later the identifier the version is stored under
  RawBytes sGMLID;       // the 16-character GML id
  RawBytes sFallID;      // the update case of a deletion
  RawBytes sObjektTyp;   // the type a deletion names
  TDateTime Lebensbeginn = 0;  // 0: not set
  bool oBehandelt = false;     // already part of an earlier item's history

  void FIDSet(const RawBytes& sID);
  // From the identifier's timestamp, else from the element's lifetime start. Raises
  // EConvertError for a lifetime text that cannot be read.
  void LebensbeginnBestimmen();
  // The identifier to store under (plain GML id for the current version), written into
  // the element with the lifetime start and end.
  void FIDAnpassen(bool oAktuell, TDateTime Lebensende);

  // Fills missing lifetime starts of one object's history.
  static void LebensbeginnSetzen(const std::vector<TALKISNASFortfuehrungItem*>& obElementliste,
                                 TDateTime LebensbeginnDef);
  // Gives each version of a history its identifier and lifetime end; a deletion after a
  // version becomes an ended copy of it.
  static void FIDSetzen(const std::vector<TALKISNASFortfuehrungItem*>& obElementliste, TDateTime LebensbeginnDef);
};

// ---- The NAS file ------------------------------------------------------------------------------

class TALKISNASDatei : public TObject {
 public:
  explicit TALKISNASDatei(TALKISNASUmgebung* _obUmgebung);
  ~TALKISNASDatei() override;
  TALKISNASDatei(const TALKISNASDatei&) = delete;
  TALKISNASDatei& operator=(const TALKISNASDatei&) = delete;

  TALKISNASUmgebung* obUmgebung;   // not owned
  TALKISNASRegelpaket* obRegelpaket;  // the environment's package "ADV"; not owned
  TALKISADVVersion FADVVersion = qvtADVUnbekannt;
  RawBytes sStandardsystemLage;     // short form, "ETRS89_UTM32"
  RawBytes sStandardsystemLageNAS;  // as written, "urn:adv:crs:ETRS89_UTM32"
  bool oObjekteAusDBNachladen = false;
  bool oObjekteMitDBAbgleichen = false;
  RawBytes sAntragsnummer;
  std::unique_ptr<TQVTXML> obAllgemeineAngaben;
  std::vector<std::unique_ptr<TALKISNASObjekttypListe>> obObjekttypListe;
  std::vector<std::unique_ptr<TALKISNASDeleteListe>> obDeleteListe;
  const std::unique_ptr<TQVTXMLNamespaceList> obNamespaceListe;
  bool oOperatorAttribut = false;  // update orders mark objects with "QVTOperator"/"QVTFID"

  TALKISADVVersion ADVVersion() const { return FADVVersion; }

  virtual std::unique_ptr<TALKISNASDeleteListe> DeleteListeErzeugen(const RawBytes& sObjekttyp) = 0;
  virtual std::unique_ptr<TALKISNASObjekttypListe> ObjekttypListeErzeugen(const RawBytes& sObjekttyp) = 0;
  // Takes a NAS object into the store; the file owns the element afterwards in every case.
  virtual bool ObjektAufnehmen(std::unique_ptr<TQVTXMLElement> obElement) = 0;
  // Takes the objects in their order, as ObjektAufnehmen one after the other would; the
  // vector is left empty.
  virtual void ObjekteAufnehmen(std::vector<std::unique_ptr<TQVTXMLElement>>& obObjekte);
  // Room for about this many more objects (a hint before many are taken).
  virtual void ObjektePlatzSchaffen(std::size_t /*iAnzahl*/) {}
  // Takes an object already in the CAD's form.
  virtual bool TERAXObjektAufnehmen(std::unique_ptr<TQVTXMLElement> obElement) = 0;
  // Records a deleted object of an imported type. Always True.
  virtual bool DeleteEintragen(const RawBytes& sObjekttyp, const RawBytes& sFID, const RawBytes& sFallID) = 0;

  bool NASObjektAdd(std::unique_ptr<TQVTXMLElement> obElement) { return ObjektAufnehmen(std::move(obElement)); }
  // Opens the file (share mode deny-none) and reads it; False when it cannot be opened.
  virtual bool NASDateiLaden(const UString& sDatei, const UString& sLadetext);
  // Reads one document from the stream; True when it was read and accepted.
  virtual bool NASStreamLaden(TStream* obStream, const UString& sLadetext);
  virtual int ObjektAnzahl() const;
  virtual int ObjektAnzahlDelete() const;
  virtual bool ObjektExists(const RawBytes& sOID) const = 0;
  // The stored element (still owned by the file); nil when none.
  virtual TQVTXMLElement* ObjektOpen(const RawBytes& sOID) = 0;
  virtual void ObjektClose(TQVTXMLElement* obObjekt, bool oUpdated) = 0;

  // The list of exactly this type and kind; created when missing and oErzeugen; nil for an
  // empty type.
  TALKISNASObjekttypListe* ObjekttypListeSuchen(const RawBytes& sObjekttyp, bool oTERAXDirekt, bool oErzeugen);
  // The NAS-object list of this type; nil when no object of it was read.
  TALKISNASObjekttypListe* ObjekttypListeNameGet(const RawBytes& sObjekttyp);
  TALKISNASDeleteListe* DeleteListeSuchen(const RawBytes& sObjekttyp, bool oErzeugen);
  int ObjekttypListeCount() const { return static_cast<int>(obObjekttypListe.size()); }
  int DeleteListeCount() const { return static_cast<int>(obDeleteListe.size()); }
  // Completes references that the file gives in one direction only, by the rules' mirror
  // fields. Ids that got a reference are removed from obGIDIgnore. False without a package.
  bool InverseReferenzenErzeugen(TAnsiStringList* obGIDIgnore);
  // True when InverseReferenzenErzeugen may write into objects of this NAS type: its mapping
  // has a mirror field of some rule. False without a package.
  bool InverseReferenzZiel(const RawBytes& sObjekttyp) const;

 protected:
  Bundesland BL() const { return obUmgebung ? obUmgebung->BL : blUnknown; }
  void ProgressbarBeginn(const UString& s, int iMax) {
    if (obUmgebung) obUmgebung->ProgressbarBeginn(s, iMax);
  }
  void ProgressbarUpdate(int i) {
    if (obUmgebung) obUmgebung->ProgressbarUpdate(i);
  }
  void ProgressbarEnde() {
    if (obUmgebung) obUmgebung->ProgressbarEnde();
  }

  // The first non-empty "srsName" in the element or below it, depth-first, becomes the
  // default CRS; False when there is none.
  bool StandardsystemSuchenIn(const TQVTXMLElement* obElement);
  void KoordinatenangabenLesen(TQVTXMLElement* obRoot);
  void AntragsnummerLesen(TQVTXMLElement* obRoot, bool oErlaubt);
  // Takes every child of obEltern out of the document into the store.
  void KinderAufnehmen(TQVTXMLElement* obEltern);
  // Moves the children of obEltern, in their order, to the end of obZiel.
  static void KinderSammeln(TQVTXMLElement* obEltern, std::vector<std::unique_ptr<TQVTXMLElement>>& obZiel);

  bool FeatureCollectionLesen(TQVTXML& obXML);
  bool BestandsdatenauszugLesen(TQVTXML& obXML);
  bool EinrichtungsauftragLesen(TQVTXML& obXML);
  bool FortfuehrungsauftragLesen(TQVTXML& obXML);
  bool GBFortfuehrungsauftragLesen(TQVTXML& obXML);
  bool NBALesen(TQVTXML& obXML);
  bool ReservierungsergebnisLesen(TQVTXML& obXML);

  // The transaction inside "adv:neueObjekte" or "adv:geaenderteObjekte", else below the root.
  TQVTXMLElement* TransaktionSuchen(TQVTXMLElement* obRoot) const;
  // The identifier named by an operation's filter; empty when there is none.
  RawBytes FilterIDGet(const TQVTXMLElement* obOperation) const;
};

// The objects of the NAS file by gml:id, owned: open addressing over one array of slots that
// carry the full hash, the id texts in large blocks of their own, the objects in the order
// taken (and freed in it). A lookup touches one slot and one id text instead of a chain of
// nodes spread over the heap. Ids are never removed.
class TALKISNASIDTabelle {
 public:
  TALKISNASIDTabelle() = default;
  ~TALKISNASIDTabelle();
  TALKISNASIDTabelle(const TALKISNASIDTabelle&) = delete;
  TALKISNASIDTabelle& operator=(const TALKISNASIDTabelle&) = delete;

  // The object of the id; nil when none.
  TQVTXMLElement* Suchen(std::string_view sID) const;
  // Takes the object under the id; False (the object stays with the caller) when the id is
  // held already.
  bool Aufnehmen(std::string_view sID, std::unique_ptr<TQVTXMLElement>& obElement) {
    return Aufnehmen(sID, Hash(sID), obElement);
  }
  // The same with the id's hash (Hash) computed before.
  bool Aufnehmen(std::string_view sID, std::uint64_t iHash, std::unique_ptr<TQVTXMLElement>& obElement);
  static std::uint64_t Hash(std::string_view sID);
  // Fetches the slot where an id of this hash begins its search into the cache, for a
  // lookup soon after.
  void Vorholen(std::uint64_t iHash) const {
    if (iPlaetze > 0) __builtin_prefetch(&obPlaetze[static_cast<std::size_t>(iHash) & (iPlaetze - 1)]);
  }
  std::size_t Anzahl() const { return obObjekte.size(); }
  // Room for this many objects in all, so that the table need not grow while they come.
  void Reservieren(std::size_t iAnzahl);

 private:
  struct TPlatz {
    std::uint64_t iHash = 0;
    TQVTXMLElement* obElement = nullptr;  // nil: free
    const char* pID = nullptr;
    std::size_t iLaenge = 0;
  };
  // The slot of the id, or the free slot where it belongs.
  std::size_t PlatzSuchen(std::string_view s, std::uint64_t h) const;
  void Wachsen() { Umbauen(iPlaetze == 0 ? 1024 : iPlaetze * 2); }
  // The slots anew in an array of iNeu (a power of two).
  void Umbauen(std::size_t iNeu);
  const char* TextAblegen(std::string_view s);

  std::unique_ptr<TPlatz[]> obPlaetze;  // iPlaetze of them, a power of two, at most 3/4 used
  std::size_t iPlaetze = 0;
  std::vector<TQVTXMLElement*> obObjekte;  // owned, in the order taken
  std::vector<std::unique_ptr<char[]>> obTextbloecke;
  char* pFrei = nullptr;  // the free end of the last text block
  std::size_t iFrei = 0;
};

// The NAS file held in memory.
class TALKISNASDateiRAM : public TALKISNASDatei {
 public:
  explicit TALKISNASDateiRAM(TALKISNASUmgebung* _obUmgebung);
  ~TALKISNASDateiRAM() override;

  // The objects by gml:id (the first of an id); objects without an id and the CAD's own
  // objects are held in the direct list.
  TALKISNASIDTabelle obElemente;
  std::vector<std::unique_ptr<TQVTXMLElement>> obElementDirektListe;

  std::unique_ptr<TALKISNASDeleteListe> DeleteListeErzeugen(const RawBytes& sObjekttyp) override;
  std::unique_ptr<TALKISNASObjekttypListe> ObjekttypListeErzeugen(const RawBytes& sObjekttyp) override;
  bool ObjektAufnehmen(std::unique_ptr<TQVTXMLElement> obElement) override;
  void ObjekteAufnehmen(std::vector<std::unique_ptr<TQVTXMLElement>>& obObjekte) override;
  void ObjektePlatzSchaffen(std::size_t iAnzahl) override { obElemente.Reservieren(obElemente.Anzahl() + iAnzahl); }
  bool TERAXObjektAufnehmen(std::unique_ptr<TQVTXMLElement> obElement) override;
  bool DeleteEintragen(const RawBytes& sObjekttyp, const RawBytes& sFID, const RawBytes& sFallID) override;
  bool ObjektExists(const RawBytes& sOID) const override;
  TQVTXMLElement* ObjektOpen(const RawBytes& sOID) override;
  void ObjektClose(TQVTXMLElement* obObjekt, bool oUpdated) override {}
};
