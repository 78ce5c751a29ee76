// The owner import: from a parcel document through its booking, booking sheet and name
// numbers to the persons and their addresses, one entry per person and address, with the
// parcel's data, a reference point inside the parcel and the match against the office
// database. Every object is loaded by its GML identifier from the data source, so the
// import reads the CAD and NAS files alike. It runs without a window: the main window
// hands it the data source, the options, the office database with its caches and the
// entry list, and makes a list row for each entry it reports.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/qvtxml.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class TDatenquelle;
class TEintrag;
class TFlurstuecksdaten;
class TGBAuftrag;
class TGeobuero;
class TOptionen;

// The object types the import loads.
inline constexpr char16_t cTypFlurstueck[] = u"moxtBasis:AX_Flurstueck";
inline constexpr char16_t cTypBuchungsstelle[] = u"moxtBasis:AX_Buchungsstelle";
inline constexpr char16_t cTypBuchungsblatt[] = u"moxtBasis:AX_Buchungsblatt";
inline constexpr char16_t cTypNamensnummer[] = u"moxtBasis:AX_Namensnummer";
inline constexpr char16_t cTypPerson[] = u"moxtBasis:AX_Person";
inline constexpr char16_t cTypAnschrift[] = u"moxtBasis:AX_Anschrift";

// The booking type of a hereditary building right; its owners get the address type "EB".
constexpr int cBuchungsartErbbaurecht = 2101;

// The address id of an entry without address data: parcel id + "|+|" + person id.
inline constexpr char16_t cOhneAdresse[] = u"|+|";
// The parcel-information types the automatic choice gives.
inline constexpr char16_t cAltesFlurstueck[] = u"altes Flurst\u00FCck";
inline constexpr char16_t cNeuesFlurstueck[] = u"neues Flurst\u00FCck";
// The option values of the parcel-information type that are no type names.
inline constexpr char16_t cFlurstuecksinfoAutomatisch[] = u"<automatisch>";
inline constexpr char16_t cFlurstuecksinfoLeer[] = u"<leer>";

// What the import works with. Only the entry list is required.
struct TEigentuemerImportUmgebung {
  TDatenquelle* obDatenquelle = nullptr;   // nullptr: nothing can be loaded
  const TOptionen* optionen = nullptr;     // nullptr: the default options
  TGeobuero* obGeobuero = nullptr;         // nullptr: no matching, no address types of the office
  const TGBAuftrag* obAuftrag = nullptr;   // the selected job; nullptr: none
  TObjectList* obListEintraege = nullptr;  // the entries (TEintrag), owning; new ones are appended
  TObjectList* obListGemarkung = nullptr;  // the district-name cache (TGemarkung); nullptr: none
  // Called with each new entry once it is in the list and matched, with the state image of
  // the matching (ciBild...): the window makes its row here.
  std::function<void(TEintrag*, int iBild)> OnEintragNeu;
};

// ---- helpers -----------------------------------------------------------------------------

// The number of children of an element; 0 for nullptr.
int ChildCountGet(const TQVTXMLElement* obElement);
// The name of the first cached district whose number equals sGemarkung; empty when none.
UString GemarkungsnameGet(const TObjectList* obListGemarkung, const UString& sGemarkung);
// Replaces the name of the first cached district with that number, or appends one.
void GemarkungsnameSetzen(TObjectList* obListGemarkung, const UString& sGemarkung, const UString& sName);
// The id of the first office parcel-information type of exactly this name; 0 without
// database, types or match.
int GetFlurstuecksinfotypID(const TGeobuero* obGeobuero, const UString& sFlurstuecksinfo);
// Sets the parcel data's type name through its property; True when an id was stored.
bool FlurstuecksinfotypSetzen(TFlurstuecksdaten* obDaten, const UString& sName);
// The Flur number padded on the left with "0" to iStellen digits (never cut).
UString FlurAuffuellen(const UString& sFlur, int iStellen);
// The automatic parcel-information type of a parcel document: "altes Flurstück" when its
// lifetime has an end or it comes from NAS files, else "neues Flurstück".
UString FlurstuecksinfotypAutomatisch(const TQVTXMLElement* obFlurstueckRoot);
// The parcel number: numerator, and "/" + denominator when there is one.
UString FlurstuecksnummerGet(const TQVTXMLElement* obFlurstueckRoot);

// The address types that the selected job gives the entry's office address (its
// GEObueroAdressID, one id), where they are the entry's alone: the job holds the entry's parcel
// row for that address (the entry went into the job before, and the office may have changed its
// types since), or the write makes no parcel row for the entry (no district key, parcel data
// not written), so that nothing tells. Empty otherwise.
UString AuftragsAdresstypen(const TEintrag& obEintrag, const TGeobuero* obGeobuero, const TGBAuftrag* obAuftrag,
                            const TOptionen& optionen);
// The entry's address types with the job: AuftragsAdresstypen where they are the entry's alone;
// else the types the job gives the address (the office's own assignments, which stay) followed
// by those of sMitgebracht it lacks (the delivery's: a parcel new to the job for the address, a
// write cut off after an owner's first entry).
UString AdresstypenMitAuftrag(const TEintrag& obEintrag, const TGeobuero* obGeobuero, const TGBAuftrag* obAuftrag,
                              const TOptionen& optionen, const UString& sMitgebracht);
// Sets the address types of a matched entry of the import (AdresstypID): AdresstypenMitAuftrag
// with the delivery's (kept in AdresstypenMitgebracht): the default type of the options and, for
// a parcel in hereditary building right, the office's type "EB" when there is one.
void AdresstypenSetzen(TEintrag* obEintrag, bool oErbbaurecht, const TGeobuero* obGeobuero, const TGBAuftrag* obAuftrag,
                       const TOptionen& optionen);
// The user chose the entry's address types in the window (sNeu), which the entry brings from now
// on (AdresstypenMitgebracht): the types taken out of those it had are noted in
// AdresstypenEntfernt (the write removes their assignments), the ones chosen again leave that
// note.
void AdresstypenGewaehlt(TEintrag& obEintrag, const UString& sNeu);

// A reference point inside the parcel's area: the area's own reference point when it lies
// inside, else the raster search for the point of largest clearance, else test points of
// the bounding box and finally a scan of the box with shrinking steps. sLagesystem is the
// name of the position system of the source. False (both 1e30) when none is found.
bool PositionErmitteln(const TQVTXML* obFlurstueck, const RawBytes& sLagesystem, Extended& eR, Extended& eH);

// ---- the import --------------------------------------------------------------------------

class TEigentuemerImport {
 public:
  // The entries already in the list count for the duplicate test from now on. The data
  // source must not change while the import lives: loaded objects are reused.
  explicit TEigentuemerImport(TEigentuemerImportUmgebung umgebung);
  ~TEigentuemerImport();
  TEigentuemerImport(const TEigentuemerImport&) = delete;
  TEigentuemerImport& operator=(const TEigentuemerImport&) = delete;

  // Loads the parcel and imports its owners; nil without source or parcel. The result of
  // both is the last entry created, nil when none.
  TEintrag* DatenSuchen(const UString& sFlurstueckGMLID);
  // Imports the owners of the parcel's booking ("moxtBasis:istGebucht").
  TEintrag* DatenSuchen(TQVTXML* obFlurstueck);
  // DatenSuchen for each parcel document of the list in turn, with the same entries in the
  // same order. Where the source may be read on several threads at once, the parcels are
  // read ahead, owners and all, on as many threads as there are processors (this one among
  // them), and their entries are entered here in order. Else the values that depend on a
  // parcel's place (land use, land-law areas, reference point) are computed ahead for a
  // block of parcels at a time, on several threads where the source allows it, the next
  // block's while this one is imported. The documents are only read until their block is
  // imported. An owning list frees the documents block by block once their owners are in,
  // and keeps its count with nil items. OnSchritt, when set, is called after each parcel
  // with its index.
  void DatenSuchen(TObjectList& obFlurstuecke, const std::function<void(int)>& OnSchritt);
  // The same for parcels given by GML id; ids that cannot be loaded are passed over.
  void DatenSuchen(const TStringList& obFlurstueckGMLIDs, const std::function<void(int)>& OnSchritt);
  // The owners of the booking's sheet, then those of every booking that points at it
  // ("moxtBasis:inversZu_an"), depth-first through any length of chain; a booking already
  // being followed is passed over, so a chain that leads back to itself ends.
  TEintrag* BuchungAuswerten(TQVTXML* obFlurstueck, TQVTXML* obBuchung);
  // One entry per address of the person (one without address when it has none); the
  // parcel may be nil. The last entry created, nil when none.
  TEintrag* PersonenEintragen(TQVTXML* obFlurstueck, TQVTXML* obPerson, bool oErbbaurecht);
  // Fills the entry's parcel data; sFlurstuecksnummer is the parcel number (empty when
  // parcel, source or entry is missing).
  void FlurstuecksdatenLesen(TQVTXML* obFlurstueck, TEintrag* obEintrag, UString& sFlurstuecksnummer);
  // The reference point with the source's position system.
  bool PositionErmitteln(const TQVTXML* obFlurstueck, Extended& eR, Extended& eH);

  // The object whose GML id is the element's text; nil without element or source.
  std::unique_ptr<TQVTXML> VerweisLaden(const TQVTXMLElement* obElement, const UString& sObjekttyp);
  // The same for the element's child i (nil when that child is missing).
  std::unique_ptr<TQVTXML> VerweisLadenIndex(const TQVTXMLElement* obElement, int i, const UString& sObjekttyp);

  // The number of entries this import added to the list.
  int EintraegeNeu() const { return iEintraegeNeu; }

 private:
  struct TBlatt;
  struct TBuchungsdaten;
  struct TFlurstueckWerte;
  struct TObjekteHalten;
  struct TLeser;
  struct TKandidat;
  // The entries one call would add, in order, read ahead of the list.
  using TGelesen = std::vector<TKandidat>;

  // Reading: what a parcel, a booking or a person gives, read with the thread's reader
  // without touching the list; only the sheets read are shared between the readers.
  void FlurstueckLesen(TLeser& L, TQVTXML* obFlurstueck, TGelesen& obAus);
  void BuchungLesen(TLeser& L, TQVTXML* obFlurstueck, TQVTXML* obBuchung, TGelesen& obAus);
  void PersonLesen(TLeser& L, TQVTXML* obFlurstueck, TQVTXML* obPerson, bool oErbbaurecht, bool oErsteBuchung,
                   TGelesen& obAus);
  // Entering what was read: each entry not like one in the list is added, matched and
  // shown, in order. The last entry added of the first booking (of the person for one
  // person), nil when none.
  TEintrag* Eintragen(TGelesen& obGelesen);
  // The part of the parcel data that depends on the list and the office: the district's
  // name in the cache and the parcel-information type.
  void FlurstuecksdatenBinden(TEintrag* obEintrag, const UString& sInfotypAutomatisch);

  TBuchungsdaten BuchungsdatenErmitteln(TLeser& L, const TQVTXMLElement* obFlurstueckRoot);
  // The values of a parcel that do not depend on the owner.
  std::unique_ptr<TFlurstueckWerte> WerteBerechnen(TLeser& L, TQVTXML* obFlurstueck);
  // Those values for the parcel, once per parcel while the reader works on it (else in
  // obEinmal); the parcel data of the entry from them.
  const TFlurstueckWerte& WerteGet(TLeser& L, TQVTXML* obFlurstueck, std::unique_ptr<TFlurstueckWerte>& obEinmal);
  void WerteNach(const TFlurstueckWerte& w, TEintrag* obEintrag);
  const RawBytes& Lagesystem();
  // The referenced object from the objects the reader holds for the current call, loaded on
  // first use; nil as VerweisLaden gives it. Valid until the outermost call returns.
  // Bookings, persons and addresses hold only the children the import reads of them.
  TQVTXML* VerweisHolen(TLeser& L, const TQVTXMLElement* obElement, const UString& sObjekttyp);
  TQVTXML* VerweisHolenIndex(TLeser& L, const TQVTXMLElement* obElement, int i, const UString& sObjekttyp);
  TQVTXML* ObjektHolen(TLeser& L, const UString& sGMLID, const UString& sObjekttyp);
  // The referenced sheet as the import reads it; nil when it cannot be loaded. Read once
  // per sheet, by whichever reader needs it first.
  const TBlatt* BlattHolen(const TQVTXMLElement* obVerweis);

  TEigentuemerImportUmgebung U;
  std::unordered_set<UString> FSchluessel;  // duplicate keys of the entries in the list
  int iListeAnzahl = -1;                    // the list's count when the keys were taken
  // Reference points computed ahead for the parcels of the current block.
  struct TPosition {
    bool oGefunden = false;
    Extended eR = 0;
    Extended eH = 0;
  };
  std::unordered_map<const TQVTXML*, TPosition> FPositionen;
  // Computing ahead what the parcels' place gives (see DatenSuchen of a list), in the two
  // steps of TDatenquelle::OrtsangabenRechnung: the computation only reads the source and
  // the documents; what it returns takes the block (an empty one forgets the last).
  std::function<std::function<void()>()> BlockRechnung(const std::vector<TQVTXML*>& obBlock);
  // DatenSuchen of n parcels, block by block: BlockHolen(iVon, iBis) gives the documents of
  // the parcels iVon..iBis-1 (nil for one that is missing), BlockFertig(iVon, iBis) is
  // called when they are done.
  void DatenSuchenBlockweise(std::size_t n,
                             const std::function<std::vector<TQVTXML*>(std::size_t, std::size_t)>& BlockHolen,
                             const std::function<void(std::size_t, std::size_t)>& BlockFertig,
                             const std::function<void(int)>& OnSchritt);
  // The same where the source may be read on several threads: the parcels are read ahead,
  // a piece of neighbours at a time, and entered here in order.
  void DatenSuchenVorgelesen(std::size_t n,
                             const std::function<std::vector<TQVTXML*>(std::size_t, std::size_t)>& BlockHolen,
                             const std::function<void(std::size_t, std::size_t)>& BlockFertig,
                             const std::function<void(int)>& OnSchritt);
  std::optional<RawBytes> FLagesystem;
  // The reader of the public calls, on the caller's thread.
  std::unique_ptr<TLeser> FLeser;
  // The sheets read, by GML id (nil for one that cannot be loaded): a sheet of many bookings
  // is converted and walked once, not once for each of its parcels.
  std::mutex FBlaetterSperre;
  std::unordered_map<UString, std::unique_ptr<TBlatt>> FBlaetter;
  int iEintraegeNeu = 0;
};
