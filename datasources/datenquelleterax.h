// The data source that reads from the running CAD application TERAX: objects come from
// the CAD's element access and element enumerator, the parcels an object cuts or touches
// from the CAD's intersection query, and the user picks parcels, land-law areas,
// application areas and points in the CAD's drawing (or, when the CAD runs on GEOgraf, in
// GEOgraf's drawing). Land-law area names and land-use types of a parcel come from the
// object intersection.
//
// Every operation gives its empty result (False, nullptr, empty text) while the source has
// no connection to the CAD; the interactive ones also while the CAD cannot interact
// (GetCADConnected). The CAD's refusals (no element, empty answers, unparsable XML) give
// empty results as well. An error the CAD raises inside an operation (EOleSysError) goes to
// the caller; only Connect turns the connection's own error into False.
//
// Everything runs on the GUI thread.
#pragma once

#include <memory>

#include "datasources/cadverbindung.h"
#include "datasources/datenquelle.h"

class TGGOLI2;

// The GEOgraf connection of the process: created by Connect when the CAD runs on GEOgraf,
// ended and freed by the destructor of the source; nullptr otherwise.
TGGOLI2* GEOgrafClientGet();

class TDatenquelleTERAX : public TDatenquelle {
 public:
  TDatenquelleTERAX();
  ~TDatenquelleTERAX() override;
  TDatenquelleTERAX(const TDatenquelleTERAX&) = delete;
  TDatenquelleTERAX& operator=(const TDatenquelleTERAX&) = delete;

  // Finds the CAD (see TTERAXConnection::Connect), initialises it and reads the project
  // name, the federal state and whether the CAD can interact; on GEOgraf also connects to
  // GEOgraf's job. False when the CAD cannot be reached.
  bool Connect();

  TTERAXConnection* GetTERAX() const { return obTerax.get(); }

  UString ProjektnameGet() override;
  RawBytes LagesystemGet() override;
  std::unique_ptr<TQVTXML> LoadTERAXXMLObjekt(const UString& sGMLID, const UString& sObjekttyp) override;
  bool NachbarnGet(const UString& sGMLID, TStringList* obList) override;
  UString GemeindenamenGet(const UString& sGemeindeschluessel) override;
  UString GemarkungsnamenGet(const UString& sGemarkungsschluessel) override;
  UString KatalogeintragGet(const UString& sSchluessel) override;
  bool FlurstueckeGet(TObjectList* obList) override;
  bool PersonenGet(TObjectList* obList) override;
  bool AntragsgebietFlurstueckeGet(TStringList* obList) override;
  UString BaulastnrGet(TQVTXML* obFlurstueck) override;
  UString NutzungsartGet(TQVTXML* obFlurstueck) override;
  bool ObjektdatenAnzeigen(const UString& sGMLID) override;
  bool CADFlurstueckAnzeigen(const UString& sGMLID) override;
  bool CADSelectFlurstuecke(TStringList* obList) override;
  bool CADSelectBauRaumOderBodenordnungsrecht(TStringList* obList, TStringList* obNachbarnList,
                                              bool oNachbarn) override;
  std::unique_ptr<TQVTXML> CADSelectPunkt(UString& sLagesystem) override;

  // The GML identifiers of the objects of type sZieltyp that the object cuts (with
  // oFlaechenteile: touches), as the CAD answers its intersection query; sorted
  // case-sensitively, each once, never the object's own identifier.
  std::unique_ptr<TStringList> ALKISObjektschnitt(const TQVTXML* obXML, const RawBytes& sObjekttyp, bool oFlaechenteile,
                                                  const RawBytes& sZieltyp);
  // The "moxtBasis:bezeichnung" of the first object of the type whose "schluesselGesamt"
  // equals the key; empty for a blank key or when there is none.
  UString BezeichnungGet(const RawBytes& sObjekttyp, const UString& sSchluessel);
  // Appends a document of every object of the type (nullptr for a text that does not
  // parse), showing progress with the text. True when the list holds entries afterwards.
  bool ObjekteHolen(TObjectList* obList, const RawBytes& sObjekttyp, const UString& sText);

 private:
  // The connection reaches the CAD's interface.
  bool Verbunden() const;
  // GEOgraf's drawing is to be used for picking.
  bool GEOgrafAktiv();
  // Appends the parcels an area document cuts (and, with oNachbarn, those it touches).
  void BereichAuswerten(TQVTXML* obBereich, TStringList* obList, TStringList* obNachbarnList, bool oNachbarn);
  // A CAD question to client "TERAX".
  UString Frage(const UString& sMsg, const UString& sParam = UString());

  std::unique_ptr<TTERAXConnection> obTerax;
  UString sTERAXProjekt;
};
