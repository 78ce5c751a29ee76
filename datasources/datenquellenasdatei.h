// The data source for NAS exchange files: the files (plain XML or zip archives of NAS
// documents) are read into one in-memory NAS file under the "ADV" rule package, and every
// object the source hands out is a new document in the CAD's object form, converted on
// demand. Neighbours, land-law areas and land uses of a parcel come from the object
// intersection with the stored objects.
//
// Progress goes to the status bar; messages go to the sink the main window binds
// (TALKISNASUmgebungDLG::OnMeldung), so that the source runs without a display.
//
// Everything runs on the GUI thread, except the look-ups by place that the computation of
// OrtsangabenRechnung hands to the thread pool, the building of their indexes, which Load
// starts on a thread of its own, and the reading of objects, names and place values for an
// owner import that reads parcels ahead on threads of its own (MehrfaedigLesbar).
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "datasources/datenquelle.h"
#include "datasources/nasdatei.h"
#include "datasources/naskonvert.h"
#include "datasources/nasumgebung.h"

class TObjektverschnittBasis;

// The NAS environment of the program: progress on the status bar, messages to the sink.
class TALKISNASUmgebungDLG : public TALKISNASUmgebung {
 public:
  void ProgressbarBeginn(const UString& sMeldung, int iMax) override;
  void ProgressbarUpdate(int iWert) override;
  void ProgressbarEnde() override;
  // To the sink (an error box or an information box); nothing while none is bound.
  void Meldung(const UString& sMeldung, bool oFehler) override;

  std::function<void(const UString& sMeldung, bool oFehler)> OnMeldung;
};

class TDatenquelleNASDatei : public TDatenquelle {
 public:
  TDatenquelleNASDatei();
  ~TDatenquelleNASDatei() override;
  TDatenquelleNASDatei(const TDatenquelleNASDatei&) = delete;
  TDatenquelleNASDatei& operator=(const TDatenquelleNASDatei&) = delete;

  // The caller sets the state and loads the rule package ("ADV") through it before Load.
  TALKISNASUmgebungDLG* GetNASUmgebung() const { return obNASUmgebung.get(); }
  TALKISNASDatei* GetNASDatei() const { return obNASDatei.get(); }

  // Reads the files in order; a ".zip" path as an archive whose every entry is tried. A file
  // or entry that cannot be read is reported and the next one follows. After reading, the
  // inverse references are built once and the source's state (GetBL) is set: the
  // environment's, else that of the parcels read. True when at least one file or entry was
  // read.
  bool Load(const TStringList* obDateiliste);

  // The federal state of the parcels read: the state key of the first parcel's district
  // (else of its municipality); blUnknown when no parcel names a known state.
  Bundesland BundeslandDerFlurstuecke();

  UString ProjektnameGet() override;
  RawBytes LagesystemGet() override;
  std::unique_ptr<TQVTXML> LoadTERAXXMLObjekt(const UString& sGMLID, const UString& sObjekttyp) override;
  // Applies only the rules that write the fields.
  std::unique_ptr<TQVTXML> LoadTERAXXMLObjektFelder(const UString& sGMLID, const UString& sObjekttyp,
                                                    const std::vector<RawBytes>& asFelder) override;
  bool NachbarnGet(const UString& sGMLID, TStringList* obList) override;
  UString GemeindenamenGet(const UString& sGemeindeschluessel) override;
  UString GemarkungsnamenGet(const UString& sGemarkungsschluessel) override;
  UString KatalogeintragGet(const UString& sSchluessel) override;
  bool FlurstueckeGet(TObjectList* obList) override;
  bool PersonenGet(TObjectList* obList) override;
  bool AntragsgebietFlurstueckeGet(TStringList* obList) override;
  UString BaulastnrGet(TQVTXML* obFlurstueck) override;
  UString NutzungsartGet(TQVTXML* obFlurstueck) override;
  void OrtsangabenGet(TQVTXML* obFlurstueck, UString& sBaulastnr, UString& sNutzungsart) override;
  bool MehrfaedigLesbar() const override { return true; }
  // Land-law areas and land use of the parcels computed on the thread pool and kept (with
  // the parcel's GML id) until the next block or load; an empty block just forgets them.
  std::function<std::function<void()>()> OrtsangabenRechnung(const std::vector<TQVTXML*>& obFlurstuecke) override;

  // The stored NAS element converted into a new object document; nil for nil, an element
  // without mapping or a failed conversion. With asFelder only the rules that write those
  // children of the root are applied (see TALKISNASNASZuTERAX::NASObjektAuswerten).
  std::unique_ptr<TQVTXML> TERAXDokumentErzeugen(TQVTXMLElement* obElement,
                                                 const std::vector<RawBytes>* asFelder = nullptr);
  // The same for the object at index i of the type list, opened and closed around it.
  std::unique_ptr<TQVTXML> TERAXDokumentErzeugen(TALKISNASObjekttypListe* obListe, int i);

 private:
  // LoadTERAXXMLObjekt, with all rules (asFelder nil) or those of the fields.
  std::unique_ptr<TQVTXML> ObjektLaden(const UString& sGMLID, const UString& sObjekttyp,
                                       const std::vector<RawBytes>* asFelder);
  bool DateiLaden(const UString& sDatei);
  bool ArchivLaden(const UString& sDatei);
  bool ObjekteHolen(TObjectList* obList, const RawBytes& sObjekttyp, const UString& sText);
  UString BezeichnungGet(const RawBytes& sObjekttyp, const UString& sSchluessel);
  // BaulastnrGet and NutzungsartGet without what was computed ahead. Once the lists' place
  // indexes are built they only read the source, so they may run on several threads.
  UString BaulastnrBerechnen(TQVTXML* obFlurstueck);
  UString NutzungsartBerechnen(TQVTXML* obFlurstueck);
  // The lists the place values look into: the land-law areas (nil when the files hold
  // none) and the land-use types (empty when the files hold no land-use object), with
  // their place indexes built.
  struct TOrtsListen {
    TALKISNASObjekttypListe* obBaulasten = nullptr;
    std::vector<TALKISNASObjekttypListe*> obNutzungen;
  };
  TOrtsListen OrtsListenGet();
  std::mutex obOrtsListenSperre;  // OrtsListenGet is called from several threads
  // OrtsListenGet without waiting for the indexes built ahead.
  TOrtsListen OrtsListenBilden();
  // True when the inverse references write none of the objects the place indexes read: no
  // mapping of a land-law or land-use type has a field that an inverse reference fills.
  bool OrtsindizesVorInversen();
  // Waits until the place indexes that Load started building are built (or failed: then
  // they are built again on first use).
  void OrtsindizesAbwarten();
  // Both from one preparation of the parcel's geometry; nil leaves one out. Only reads the
  // source once the lists are got.
  void OrtsangabenBerechnen(TQVTXML* obFlurstueck, const TOrtsListen& obListen, UString* sBaulastnr,
                            UString* sNutzungsart);
  // The lists of the land-use types, nil where the files hold none.
  std::vector<TALKISNASObjekttypListe*> NutzungsartListen();

  class TOrtsindex;
  // The objects of the list placed by their bounding boxes, built on first use and kept
  // until the next load; nil for nil.
  const TOrtsindex* OrtsindexGet(TALKISNASObjekttypListe* obListe);
  // The objects of the lists that intersect the prepared reference, with their documents
  // as converted but without their position (only to be read), list after list and in
  // list order, with the index of their list (nil lists find nothing). With
  // oEinTrefferJeListe only the first hit of each list is reported: the rest of a list
  // that has a hit is not tested. With oIrgendeiner as well, any one hit of a list is
  // reported, a plain overlap that needs no full test before the others.
  void SchnittKandidaten(const std::vector<TALKISNASObjekttypListe*>& obListen,
                         const TObjektverschnittBasis& obVerschnitt, bool oEinTrefferJeListe,
                         const std::function<void(std::size_t iListe, TQVTXML& obTreffer)>& OnTreffer,
                         bool oIrgendeiner = false);

  // The names of one object type by key ("moxtBasis:schluesselGesamt": the first non-empty
  // "moxtBasis:bezeichnung" in list order), read only as far as the lookups so far needed,
  // so that each object is converted once; kept until the next load.
  struct TBezeichnungen {
    int iGelesen = 0;  // objects of the list read
    std::unordered_map<UString, UString> obNamen;
  };

  const std::unique_ptr<TALKISNASUmgebungDLG> obNASUmgebung;
  const std::unique_ptr<TALKISNASDatei> obNASDatei;
  const std::unique_ptr<TALKISNASNASZuTERAXNASDatei> obNASZuTERAX;
  // The namespace registry of every document the source converts.
  const std::shared_ptr<TQVTXMLNamespaceList> obDokumentRegistry;
  UString sZipProgressMsg;  // progress text of the archive entry being unpacked
  std::map<const TALKISNASObjekttypListe*, std::unique_ptr<TOrtsindex>> obOrtsindizes;
  // The place indexes of land-law areas and land uses, which every import of owners looks
  // into, are built on another thread from the end of Load on, while the caller goes on
  // (say, with the parcels); whatever touches the indexes waits for them first.
  std::future<void> obOrtsindizesVorlauf;
  std::mutex obBezeichnungenSperre;  // the names are looked up from several threads
  std::map<RawBytes, TBezeichnungen> obBezeichnungen;  // by NAS object type
  // What the computation of OrtsangabenRechnung computed, by parcel document.
  struct TOrtsangaben {
    UString sGMLID;
    UString sBaulastnr;
    UString sNutzungsart;
  };
  std::unordered_map<const TQVTXML*, TOrtsangaben> obOrtsangaben;
  // The entry computed ahead for the document, when it is still the same parcel.
  const TOrtsangaben* OrtsangabenGet(const TQVTXML* obFlurstueck) const;
};
