// Reading the GML 3.2 geometry of one object into a graphic-container object: areas with
// holes, straight lines, arcs and circles, points and the bounding box. Only coordinates of
// one kind of position system are read (UTM, 3-degree or 6-degree Gauss-Krueger zones);
// eastings written without their zone number get it back.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/qvtxml.h"
#include "geometry/grafikcontainer.h"

struct TGrafikContainerGMLImportKoordinate {
  Extended eR;
  Extended eH;
};
using TGrafikContainerGMLImportKoordinatenArray = std::vector<TGrafikContainerGMLImportKoordinate>;

// The false-easting prefix of the zone named in an srsName: "_UTM31".."_UTM33" give 31 to 33
// million, "_3GK2".."_3GK5" 2 to 5 million, "_6GK2" and "_6GK3" 2 and 3 million; 0 otherwise.
Extended RechtswertZoneGet(const RawBytes& sName);
// The kind of position system of a name: "_UTM", "_3GK", "_6GK" or empty.
RawBytes SystemLageTypGet(const RawBytes& sName);
// The numbers of a "gml:pos" or "gml:posList" text: split at every run of blanks, tabs and
// line breaks, as GML allows them between coordinates.
std::vector<RawBytes> GMLWoerter(const RawBytes& sText);
// The same words as views into the text.
std::vector<std::string_view> GMLWoerterAnsichten(std::string_view sText);
// The same words handed to f one by one, as long as f gives True; no list is made.
template <class F>
void GMLWoerterDurchgehen(std::string_view sText, F&& f) {
  const std::size_t n = sText.size();
  std::size_t i = 0;
  while (i < n) {
    while (i < n && static_cast<unsigned char>(sText[i]) <= 32) ++i;
    const std::size_t start = i;
    while (i < n && static_cast<unsigned char>(sText[i]) > 32) ++i;
    if (i > start && !f(sText.substr(start, i - start))) return;
  }
}
// The Windows-1252 text of a coordinate value: the bytes themselves when they are ANSI or
// plain ASCII, else converted into sPuffer.
std::string_view GMLAnsiText(const TQVTByteString& tWert, RawBytes& sPuffer);

// Coordinates (metres, easting with its zone) of this magnitude or more are no survey
// coordinates: an object whose GML holds one is refused as a whole.
constexpr Extended cGMLKoordinateGrenze = 1e9L;
// True for a finite coordinate below cGMLKoordinateGrenze in magnitude.
bool GMLKoordinatePlausibel(Extended e);
// A number of a position text as the import reads it.
Extended GMLZahl(std::string_view sWort);

// The numbers of an object's position lists and the outcome of its coordinate check, kept by
// the elements they were read from: an import given the store reads the very same values
// from it instead of from the texts again. The elements must stay as they were while the
// store is used. Filled by one import at a time; imports that only look things up may share
// it between threads.
class TGMLPositionsspeicher {
 public:
  bool IsEmpty() const { return obListen.empty() && obPlausibel.empty(); }
  void Clear() {
    obListen.clear();
    obPlausibel.clear();
  }

 private:
  friend class TGrafikContainerGMLImport;
  // Easting as written, without a zone. A plain decimal text reads as a double: where every
  // number of the list is one, the list keeps them as such (easting and northing by turns,
  // half the room) and a stays empty.
  struct TListe {
    std::size_t iSchritt = 2;  // numbers per position
    std::vector<double> aeDouble;
    TGrafikContainerGMLImportKoordinatenArray a;
  };
  std::unordered_map<const TQVTXMLElement*, TListe> obListen;  // by "gml:posList" element
  std::unordered_map<const TQVTXMLElement*, bool> obPlausibel;  // by the root GMLInterpret was given
};

class TGrafikContainerGMLImport : public TGrafikContainerIO {
 public:
  // The importer reads positions of the kind of _sSystemLageTyp (a position-system name);
  // with a name of no known kind, the first srsName of a known kind fixes it.
  TGrafikContainerGMLImport(TGrafikContainer* _obContainer, const RawBytes& _sSystemLageTyp);

  // Reads the geometry held by obGML into the object and the container. Nothing is read
  // when a position below obGML holds a coordinate out of range.
  virtual void GMLInterpret(TGrafikContainerObjekt* obObjekt, const TQVTXMLElement* obGML);

  // The outer rings of the areas that GMLInterpret would read from obGML, each as the
  // positions of its vertices in order, a position repeated at once left out. Only for
  // geometry of areas with straight edges and no holes, whose distinct positions all lie
  // farther apart than the container's tolerance: there each position is a point of its own,
  // and the container's lines run from each to the next. The position system is entered as
  // GMLInterpret enters it. False for any other geometry, which GMLInterpret must read (on a
  // new importer and container); true without rings where it reads no area.
  bool UmringeLesen(const TQVTXMLElement* obGML, std::vector<TGrafikContainerGMLImportKoordinatenArray>& umringe);

  const RawBytes& GetSystemLageTyp() const { return sSystemLageTyp; }
  // True once a position was met that no srsName at or above it names: only such a one may
  // read otherwise when the container already has a position system as the reading starts.
  bool GetPositionOhneSystem() const { return oPositionOhneSystem; }

  // From now on, what is read goes into obAblage (nil: nowhere).
  void PositionsspeicherFuellen(TGMLPositionsspeicher* obAblage) { obFuellen = obAblage; }
  // Stores whose values are taken for the elements they hold (up to two; nil ones are passed over).
  void PositionsspeicherLesen(const TGMLPositionsspeicher* a, const TGMLPositionsspeicher* b = nullptr) {
    obSpeicher[0] = a;
    obSpeicher[1] = b;
  }

 protected:
  struct Bezug {
    RawBytes sSrsName;
    int iDimension = 2;
  };

  RawBytes sSystemLageTyp;

 private:
  Bezug Eintreten(const TQVTXMLElement* e, const Bezug& bezug);
  bool Lesbar(const Bezug& b) const;
  // One position ("gml:pos", "moxtBasis:pos"); False when it is not read.
  bool PositionLesen(const TQVTXMLElement* e, const Bezug& b, Extended& eR, Extended& eH) const;
  void PositionListeLesen(const TQVTXMLElement* e, const Bezug& b, TGrafikContainerGMLImportKoordinatenArray& a) const;
  // The positions of the "gml:pos" and "gml:posList" children in document order.
  TGrafikContainerGMLImportKoordinatenArray Positionen(const TQVTXMLElement* e, const Bezug& b);
  TGrafikContainerLinie* LinieNeu(TGrafikContainerPunkt* a, TGrafikContainerPunkt* e, TGrafikContainerPunkt* bogen,
                                  TGrafikContainerLinieListe& liste);

  // Calls flaeche(element, its Bezug) for every area of the area geometry k (gml:Surface,
  // gml:MultiSurface, gml:Polygon) in document order, entering the elements on the way.
  template <class F>
  void FlaechenDurchgehen(const TQVTXMLElement* k, const Bezug& kb, F&& flaeche);
  void FlaecheLesen(TGrafikContainerObjekt* o, const TQVTXMLElement* e, const Bezug& b);
  void RingLesen(const TQVTXMLElement* e, const Bezug& b, TGrafikContainerLinieListe& liste);
  void CurveLesen(const TQVTXMLElement* e, const Bezug& b, TGrafikContainerLinieListe& liste);
  void LineStringLesen(const TQVTXMLElement* e, const Bezug& b, TGrafikContainerLinieListe& liste);
  void ArcLesen(const TQVTXMLElement* e, const Bezug& b, TGrafikContainerLinieListe& liste);
  void CircleLesen(const TQVTXMLElement* e, const Bezug& b, TGrafikContainerLinieListe& liste);
  void MoxtPosLesen(TGrafikContainerObjekt* o, const TQVTXMLElement* obGML, const TQVTXMLElement* pos, const Bezug& b);
  bool Plausibel(const TQVTXMLElement* obGML);

  TGMLPositionsspeicher* obFuellen = nullptr;
  const TGMLPositionsspeicher* obSpeicher[2] = {nullptr, nullptr};
  mutable bool oPositionOhneSystem = false;
};
