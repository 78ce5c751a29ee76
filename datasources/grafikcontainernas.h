// The geometry of an object document in the CAD's object form: reading the GML held in
// "moxtBasis:position" into a graphic container, and writing an object's areas or lines back
// into it as GML 3.2, followed by the document's bounding box.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "base/qvtxml.h"
#include "datasources/alkisbasis.h"
#include "geometry/grafikcontainer.h"
#include "geometry/grafikcontainergml.h"
#include "geometry/logik.h"

// Post-processing of NAS objects; nothing fills it in this program.
class TALKISObjektNachbehandlung : public TObject {
 public:
  std::vector<std::unique_ptr<TObject>> obListe;
};

class TGrafikContainerNASImport : public TGrafikContainerGMLImport {
 public:
  // The fetcher (may be nil) is owned from now on.
  TGrafikContainerNASImport(TGrafikContainer* _obContainer, std::unique_ptr<TLogikElementFetcher> _obFetcher,
                            const RawBytes& _sSystemLageTyp);
  ~TGrafikContainerNASImport() override;

  // Reads the geometry of the object document whose root is obRoot ("moxtBasis:position").
  void GMLInterpret(TGrafikContainerObjekt* obObjekt, const TQVTXMLElement* obRoot) override;
  // Hook for the post-processing of an object; nothing to do here.
  virtual int NachbehandlungAusfuehren() { return 0; }

 private:
  std::unique_ptr<TLogikElementFetcher> obFetcher;
  std::unique_ptr<TALKISObjektNachbehandlung> obNachbehandlung;
};

// The line geometries that the line export may write.
enum TGMLLineCurveType { gmllctCurve, gmllctMultiCurve, gmllctCompositeCurve };
class TGMLLineCurveTypeSet {
 public:
  constexpr TGMLLineCurveTypeSet() = default;
  constexpr TGMLLineCurveTypeSet(std::initializer_list<TGMLLineCurveType> typen) {
    for (TGMLLineCurveType t : typen) bits_ |= static_cast<unsigned>(1u << t);
  }
  constexpr bool Contains(TGMLLineCurveType t) const { return (bits_ >> t) & 1u; }

 private:
  unsigned bits_ = 0;
};

class TGrafikContainerNASExport : public TGrafikContainerIO {
 public:
  TGrafikContainerNASExport(TGrafikContainer* _obContainer, TALKISADVVersion _ALKISADVVersion);

  // Writes the object's areas into "moxtBasis:position" of the document, then its box.
  // The object: with oErstesObjekt the container's first, else obObjekt, else the one
  // whose ID is the root's "Name". False when there is no root, object or area.
  bool ExportUmring(TQVTXMLElement* obRoot, const RawBytes& sSrsName, bool oErstesObjekt,
                    TGrafikContainerObjekt* obObjekt);
  // Writes the object's free lines as gml:Curve, gml:MultiCurve or gml:CompositeCurve, as
  // the set allows. True when an element was written.
  bool ExportLinien(TQVTXMLElement* obRoot, const RawBytes& sSrsName, TGMLLineCurveTypeSet GMLLinecurveTypes,
                    bool oErstesObjekt, TGrafikContainerObjekt* obObjekt);

  TALKISADVVersion GetALKISADVVersion() const { return ALKISADVVersion; }

 private:
  TGrafikContainerObjekt* ObjektWaehlen(const TQVTXMLElement* obRoot, bool oErstesObjekt,
                                        TGrafikContainerObjekt* obObjekt) const;

  TALKISADVVersion ALKISADVVersion;
};

// A coordinate as the export writes it: rounded to 3 decimals, fixed point, "." separator.
RawBytes GMLKoordinateText(Extended eWert);
// Recomputes the four "moxtBasis:PositionGrenze..." children of the root from every
// position below "moxtBasis:position", eastings with their zone restored. False when the
// element is missing or holds no position.
bool GMLBoundingBoxBerechnen(TQVTXMLElement* obRoot);
