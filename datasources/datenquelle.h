// The abstract data source through which the transfer application reads parcels, persons,
// addresses and the objects around them, whether they come from the running CAD or from
// NAS files. Every object is handed out as an object document in the CAD's object form.
//
// Contract of the operations (every implementation follows it):
// - Returned documents are new; the caller owns them. nullptr: the object is not available.
//   Documents passed in are only read and stay with the caller.
// - Lists passed in belong to the caller and are appended to, not cleared first (the NAS
//   source's AntragsgebietFlurstueckeGet is the exception: it empties the list). String
//   lists receive GML identifiers; the object lists of FlurstueckeGet and PersonenGet own
//   their items, one new document (TQVTXML) per object.
// - A Boolean result is True when the caller's list holds at least one entry afterwards,
//   also when it held entries before.
// - Text results are empty when nothing was found.
// - FlurstueckeGet and PersonenGet report progress ("Hole Flurstücke..." resp. "Hole
//   Personen...", a running bar, a position update every 100 objects).
// - ObjektdatenAnzeigen to CADSelectPunkt are CAD interactions: this class answers them with
//   False (lists untouched) resp. nullptr.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "base/qvtxml.h"
#include "datasources/bundland.h"
#include "platform/classes.h"
#include "platform/ustring.h"

// The land-use object types that both sources intersect with a parcel, in the order of
// intersection, and their display names.
constexpr int cNutzungsartAnzahl = 36;
extern const std::array<const char*, cNutzungsartAnzahl> NutzungsartObjekttypen;
extern const std::array<const char16_t*, cNutzungsartAnzahl> NutzungsartBezeichnungen;

class TDatenquelle : public TObject {
 public:
  TDatenquelle() = default;

  // The source talks to the CAD application.
  bool GetTERAXConnected() const { return FoTERAXConnected; }
  // The CAD can interact with the user: pick objects and points, show objects.
  bool GetCADConnected() const { return FoCADConnected; }
  // The federal state of the project.
  Bundesland GetBL() const { return FBL; }

  // Name of the project (the CAD's project; empty for NAS files).
  virtual UString ProjektnameGet() = 0;
  // Name of the coordinate reference system of the positions (ANSI).
  virtual RawBytes LagesystemGet() = 0;
  // The object of a GML identifier; with an object type only an object of that type.
  virtual std::unique_ptr<TQVTXML> LoadTERAXXMLObjekt(const UString& sGMLID, const UString& sObjekttyp) = 0;
  // The same object for a caller that reads only the root's children named in asFelder (and
  // the root's name and identifier): those come out as LoadTERAXXMLObjekt gives them, the
  // rest may be left out. By default the whole object.
  virtual std::unique_ptr<TQVTXML> LoadTERAXXMLObjektFelder(const UString& sGMLID, const UString& sObjekttyp,
                                                            const std::vector<RawBytes>& asFelder) {
    return LoadTERAXXMLObjekt(sGMLID, sObjekttyp);
  }
  // Appends the neighbours of a parcel.
  virtual bool NachbarnGet(const UString& sGMLID, TStringList* obList) = 0;
  virtual UString GemeindenamenGet(const UString& sGemeindeschluessel) = 0;
  virtual UString GemarkungsnamenGet(const UString& sGemarkungsschluessel) = 0;
  // The street name of a location key; used by FlurstueckslageGet.
  virtual UString KatalogeintragGet(const UString& sSchluessel) = 0;
  // Appends a document of every parcel resp. person.
  virtual bool FlurstueckeGet(TObjectList* obList) = 0;
  virtual bool PersonenGet(TObjectList* obList) = 0;
  // Appends the parcels of application areas (the areas the user picks on GEOgraf, else
  // every one of the project).
  virtual bool AntragsgebietFlurstueckeGet(TStringList* obList) = 0;
  // The names of the land-law areas crossing a parcel, joined by ", ".
  virtual UString BaulastnrGet(TQVTXML* obFlurstueck) = 0;
  // The display names of the land-use types crossing a parcel, joined by ", ".
  virtual UString NutzungsartGet(TQVTXML* obFlurstueck) = 0;
  // Lets a source compute BaulastnrGet and NutzungsartGet of these parcels ahead, on
  // several threads where it can; the calls for them then give what was computed, until
  // the next block is taken (an empty one only forgets). The documents are only read and
  // stay unchanged until then. In two steps, so that a block can be computed while the one
  // before is imported: OrtsangabenRechnung prepares on the calling thread and returns the
  // computation, which only reads the source and the documents and may run on one other
  // thread; what the computation returns, run on the calling thread, takes the block.
  // Computes nothing by default.
  virtual std::function<std::function<void()>()> OrtsangabenRechnung(const std::vector<TQVTXML*>& obFlurstuecke);
  // BaulastnrGet and NutzungsartGet of one parcel, from one preparation of its geometry where
  // the source can.
  virtual void OrtsangabenGet(TQVTXML* obFlurstueck, UString& sBaulastnr, UString& sNutzungsart) {
    sBaulastnr = BaulastnrGet(obFlurstueck);
    sNutzungsart = NutzungsartGet(obFlurstueck);
  }
  // True where LoadTERAXXMLObjekt(Felder), FlurstueckslageGet, KatalogeintragGet,
  // GemarkungsnamenGet and OrtsangabenGet may be called from several threads at once (while
  // no block is computed ahead). False by default.
  virtual bool MehrfaedigLesbar() const { return false; }
  // Both steps on the calling thread.
  void OrtsangabenVorberechnen(const std::vector<TQVTXML*>& obFlurstuecke) { OrtsangabenRechnung(obFlurstuecke)()(); }
  // The locations of a parcel: its labels with and without house number, resolved through
  // LoadTERAXXMLObjekt and KatalogeintragGet, sorted without regard to case, each text once,
  // joined by ", ". Labels that cannot be loaded or resolved are left out.
  virtual UString FlurstueckslageGet(TQVTXML* obFlurstueck);
  // Shows an object's data in the CAD.
  virtual bool ObjektdatenAnzeigen(const UString& sGMLID);
  // Shows a parcel in the CAD's drawing.
  virtual bool CADFlurstueckAnzeigen(const UString& sGMLID);
  // Appends the parcels the user picks in the CAD.
  virtual bool CADSelectFlurstuecke(TStringList* obList);
  // Appends the parcels of a land-law area the user picks, and with oNachbarn those it
  // touches to obNachbarnList.
  virtual bool CADSelectBauRaumOderBodenordnungsrecht(TStringList* obList, TStringList* obNachbarnList,
                                                      bool oNachbarn);
  // A point the user picks, and the name of the coordinate system of its position.
  virtual std::unique_ptr<TQVTXML> CADSelectPunkt(UString& sLagesystem);

 protected:
  bool FoTERAXConnected = false;
  bool FoCADConnected = false;
  Bundesland FBL = blUnknown;
};
