// Intersection of one reference object (a parcel) with candidate objects given as object
// documents in the CAD's object form.
//
// TObjektverschnittBasis holds the reference and decides for one candidate whether the two
// intersect; on a hit between areas or lines it replaces the candidate's geometry in the
// candidate's document by the common part (the intersection area, or the common or
// enclosed lines). TObjektverschnitt adds the search in the CAD: it enumerates the objects
// of a type whose bounding box touches the reference's, tests them one by one (or in
// batches on the default thread pool when the reference has more than 500 outline and
// hole lines) and returns the hits in the order the CAD delivered them.
//
// Threads: SchnittTest only reads the reference and may run for several candidates at the
// same time; Init, Schnitt and the settings belong to the calling thread.
#pragma once

#include <array>
#include <memory>

#include "base/qvtxml.h"
#include "datasources/alkisbasis.h"
#include "datasources/cadverbindung.h"
#include "geometry/grafikcontainer.h"
#include "datasources/grafikcontainernas.h"
#include "geometry/kantenform.h"
#include "platform/classes.h"

// References with more lines than this are tested against their candidates in parallel.
constexpr int cObjektverschnittParallelAbLinien = 500;

// A candidate's areas as the intersection test reads them first, into a new work
// container: kept, a candidate met by many references need not be read again for the
// quick decision that it plainly overlaps one or plainly lies apart. Its positions are not
// kept: the few candidates the quick decision leaves open are read again in full.
struct TVerschnittKandidat {
  RawBytes sBezugLage;   // the position system it was read with
  RawBytes sSystemLage;  // the work container's position system after reading
  TKantenform obKanten;  // invalid where the quick decision cannot be made
  // Its document's bounding box (a missing value reads 0).
  int iL = 0, iR = 0, iU = 0, iO = 0;

  void Lesen(const TQVTXMLElement* obRoot, const RawBytes& _sBezugLage);
};

class TObjektverschnittBasis : public TObject {
 public:
  explicit TObjektverschnittBasis(TALKISADVVersion _AktuelleALKISADVVersion);
  ~TObjektverschnittBasis() override;
  TObjektverschnittBasis(const TObjektverschnittBasis&) = delete;
  TObjektverschnittBasis& operator=(const TObjektverschnittBasis&) = delete;

  // Takes a copy of the reference's object document and its bounding box; with a position
  // system set, also prepares its geometry. False (no reference) for nil or a document
  // without the four bounding-box values. Replaces a previous reference.
  bool Init(const TQVTXMLElement* _obObjektXMLRoot);
  // The same without a copy: the reference is read where it stands, so the document must
  // stay as it is while this intersection uses it (GetObjektXML then gives nil).
  bool InitOhneKopie(const TQVTXMLElement* _obObjektXMLRoot);
  // True when the candidate intersects the reference. On a hit between areas or lines the
  // candidate's geometry has been replaced by the common part. False without a reference.
  bool SchnittTest(TQVTXML* obTERAXXML, TGMLLineCurveTypeSet GMLLineCurveTypes) const;
  // The same test on a candidate that is only read: the common part, where a hit has one,
  // goes into obZiel (a scratch document when nil) instead of the candidate. Without a
  // target, the candidate's areas read before (obGelesen, from the same document) may
  // decide a plain overlap without reading the document again.
  bool SchnittTest(const TQVTXMLElement* obKandidat, TQVTXMLElement* obZiel, TGMLLineCurveTypeSet GMLLineCurveTypes,
                   const TVerschnittKandidat* obGelesen = nullptr) const;
  // True when SchnittTest without a target finds the candidate of the areas read before a
  // hit by the quick decision alone (boxes that touch, areas that plainly overlap the
  // reference's). False without a reference.
  bool KlarerTreffer(const TVerschnittKandidat& obGelesen) const;
  // True when SchnittTest without a target finds the candidate of the areas read before no
  // hit by the quick decision alone (boxes apart, or areas without a point in common with
  // the reference's while touching boundaries are not asked for). False without a reference.
  bool KlarGetrennt(const TVerschnittKandidat& obGelesen) const;

  // Passed on to the GML export.
  TALKISADVVersion AktuelleALKISADVVersion;
  // Position system of the reference; every import takes its kind from it. Empty: Init
  // prepares nothing and the imports take the kind of the first srsName they meet.
  RawBytes sBezugLage;
  // Areas that only touch count as hits.
  bool oFlaechenteile = false;
  // Tolerance factors of the two splitting passes of an area against an area.
  std::array<Extended, 2> aeDifferenzFaktor{1.0L, 2.0L};

  // The reference's document copy; nil without a reference or one read in place.
  const TQVTXML* GetObjektXML() const { return obObjektXML.get(); }
  // Lines in the outer rings and holes of the prepared reference's areas.
  int GetObjektLinienAnzahl() const { return iObjektLinienAnzahl; }
  // The reference's bounding box from its document.
  int GetOGL() const { return iOGL; }
  int GetOGR() const { return iOGR; }
  int GetOGU() const { return iOGU; }
  int GetOGO() const { return iOGO; }

 protected:
  std::unique_ptr<TQVTXML> obObjektXML;
  // The reference's root: that of the copy, or the caller's; nil without a reference.
  const TQVTXMLElement* obObjektRoot = nullptr;
  std::unique_ptr<TGrafikContainer> obObjektContainer;
  TGrafikContainerObjekt* obObjektGrafikobjekt = nullptr;  // "O" in obObjektContainer
  int iObjektLinienAnzahl = 0;
  int iOGL = 0;
  int iOGR = 0;
  int iOGU = 0;
  int iOGO = 0;
  // The reference's areas as ReferenzLaden puts them into a work container, for the quick
  // decision: valid only when they are the same after every candidate of the position
  // system sObjektKantenSystem (or after every candidate when oObjektKantenFest).
  TKantenform obObjektKanten;
  // The numbers of the document copy's positions, read once for all candidates.
  TGMLPositionsspeicher obObjektPositionen;
  RawBytes sObjektKantenSystem;
  bool oObjektKantenFest = false;

 private:
  // Puts the reference's geometry into X of the work container.
  void ReferenzLaden(TGrafikContainer& obContainer, TGrafikContainerNASImport& obImport,
                     TGrafikContainerObjekt* X) const;
  bool Vorbereiten(const TQVTXMLElement* obRoot);
  void ObjektKantenLesen();
  // The read areas fit the reference's edges for the quick decision.
  bool GelesenPasst(const TVerschnittKandidat& obGelesen) const;
  // The candidate's box (a missing value reads 0) touches the reference's.
  bool BoxBeruehrt(const TQVTXMLElement* obKandidat) const;
  bool BoxBeruehrt(int iL, int iR, int iU, int iO) const { return iOGL <= iR && iOGR >= iL && iOGO >= iU && iOGU <= iO; }
};

class TObjektverschnitt : public TObjektverschnittBasis {
 public:
  // With a connection, the position system is the CAD's "BEZUG.LAGE" (errors of the CAD
  // are raised).
  TObjektverschnitt(TTERAXConnection* _obTERAX, TALKISADVVersion _AktuelleALKISADVVersion);

  // Clears obListe (an owning list) and fills it with the documents (TQVTXML) of the CAD's
  // objects of type sObjektTyp that intersect the reference, in the CAD's order. False for
  // an empty type, a nil list or no reference; True after the search, with or without hit.
  // Errors of the CAD's enumerator and of a test are raised.
  bool Schnitt(const RawBytes& sObjektTyp, TObjectList* obListe, TGMLLineCurveTypeSet GMLLineCurveTypes);

  // The search mask of Schnitt for an object type, from the reference's bounding box.
  UString SuchmaskeGet(const RawBytes& sObjektTyp) const;

  TTERAXConnection* obTERAX;  // not owned
  // Further mask attributes, inserted into the search mask as they stand.
  RawBytes sAttributmaske;
};

// One pending candidate of the parallel search.
class TObjektverschnittThreadObjekt : public TObject {
 public:
  std::unique_ptr<TQVTXML> obTERAXXML;
  bool oTest = false;
};
