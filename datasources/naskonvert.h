// Conversion of stored NAS objects into the CAD's object form. One NAS object (an element
// of the NAS file) becomes the root of a CAD object document by the object mapping of the
// rule package: the root is named after the CAD object type, "Name" holds the gml:id, every
// rule of the mapping copies one value, list, date, attribute, embedded XML (the geometry),
// nested object, reference or code-list entry, the update case is recorded and the
// bounding box of the geometry is computed.
//
// Texts are ANSI (Windows-1252 bytes); element values keep the encoding they were read in.
#pragma once

#include <vector>

#include "base/qvtxml.h"
#include "datasources/nasdatei.h"
#include "datasources/nasumgebung.h"
#include "platform/classes.h"

// The conversion. Holds no state between calls; the CRS texts are copied at creation.
class TALKISNASNASZuTERAX : public TObject {
 public:
  TALKISNASNASZuTERAX(TALKISNASUmgebung* _obUmgebung, const RawBytes& _sStandardsystemLageNAS,
                      const RawBytes& _sStandardsystemLage, TQVTXMLNamespaceList* _obNamespaceListe,
                      TALKISNASRegelpaket* _obRegelpaket);
  ~TALKISNASNASZuTERAX() override = default;
  TALKISNASNASZuTERAX(const TALKISNASNASZuTERAX&) = delete;
  TALKISNASNASZuTERAX& operator=(const TALKISNASNASZuTERAX&) = delete;

  TALKISNASUmgebung* obUmgebung;          // not owned
  TALKISNASRegelpaket* obRegelpaket;      // whose object mappings are used; not owned
  TQVTXMLNamespaceList* obNamespaceListe;  // of the NAS file; declares prefixes of embedded XML
  RawBytes sStandardsystemLage;            // default CRS, short form ("ETRS89_UTM32")
  RawBytes sStandardsystemLageNAS;         // the same as the NAS file wrote it

  // The object mapping of the object a reference points to; nil here.
  virtual TALKISNASObjektAbbildungsregeln* ReferenzObjektabbildung(const RawBytes& sID);

  // Converts obNASObjekt into obTERAXObjekt (the root of a document the caller made) by
  // obRegeln, or, when that is nil, by the package's mapping of the NAS element's name.
  // False, target untouched, when there is no mapping. The NAS element is only read, except
  // that embedded XML without "srsName" gets the default CRS.
  // With asFelder only the rules whose CAD path begins with one of its names are applied:
  // a rule writes below the first element of its path alone, so the root's first child of
  // each such name comes out as the whole conversion makes it, at a fraction of the work.
  bool NASObjektAuswerten(TQVTXMLElement* obNASObjekt, TQVTXMLElement* obTERAXObjekt,
                          TALKISNASObjektAbbildungsregeln* obRegeln, const std::vector<RawBytes>* asFelder = nullptr);

 private:
  // Applies every rule of the mapping in order; with asFelder only those whose CAD path
  // begins with one of its names.
  void RegelnAnwenden(TQVTXMLElement* obNASObjekt, TQVTXMLElement* obTERAXObjekt,
                      const TALKISNASObjektAbbildungsregeln& obRegeln, const std::vector<RawBytes>* asFelder = nullptr);
  void RegelAnwenden(TQVTXMLElement* obNASObjekt, TQVTXMLElement* obTERAXObjekt,
                     const TALKISNASAbbildungsregel& obRegel);
  // The value an attribute rule writes; False when it writes nothing.
  bool AttributWertGet(const TQVTXMLElement* obQuelle, const RawBytes& sAttributname, TQVTByteString& tWert) const;
  // Appends an independent copy of the source's first child to the target.
  void XMLKopieren(TQVTXMLElement* obQuelle, TQVTXMLElement* obZiel);
  // The four "moxtBasis:PositionGrenze..." children from the coordinates below
  // "moxtBasis:position"; nothing when there is none.
  void PositionGrenzenErmitteln(TQVTXMLElement* obTERAXObjekt) const;

 protected:
  // The mapping of a NAS element name in the package; nil without package or mapping.
  TALKISNASObjektAbbildungsregeln* Abbildung(const RawBytes& sNASName) const;
};

// The conversion with the objects of a NAS file at hand, so that list references name the
// type of the object they point to. The file's CRS texts are copied at creation.
class TALKISNASNASZuTERAXNASDatei : public TALKISNASNASZuTERAX {
 public:
  TALKISNASNASZuTERAXNASDatei(TALKISNASUmgebung* _obUmgebung, TALKISNASDatei* _obNAS,
                              TALKISNASRegelpaket* _obRegelpaket);

  TALKISNASDatei* obNAS;  // not owned

  // The mapping of the referenced object's element name ("urn:adv:oid:" allowed); nil when
  // the file does not hold the object or the package has no mapping for it.
  TALKISNASObjektAbbildungsregeln* ReferenzObjektabbildung(const RawBytes& sID) override;
};

// "2017-05-31", "2017-05-31T00:00:00Z" and "31.05.2017" give "31.05.2017"; empty for a text
// that is no date.
RawBytes NASDatumKonvertieren(const RawBytes& sText);
// "2017-05-31T12:30:00Z" gives "31.05.2017 12:30:00"; the open end "9999-01-01T..." gives
// "01.01.9999 00:00:00"; empty for any other form.
RawBytes NASDatumZeitKonvertieren(const RawBytes& sText);
