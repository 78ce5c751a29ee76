// The CAD's object form: one XML document per object (parcel, person, address, booking,
// ...). The root element is named after the object type ("moxtBasis:AX_Flurstueck") and
// carries the GML identifier in its attribute "Name"; every attribute of the object is a
// child element "moxtBasis:" + attribute name. Geometry lives in "moxtBasis:position", the
// whole-number bounding box in the four "moxtBasis:PositionGrenze..." elements.
//
// Element names are held with the registered prefixes of the XML model: whatever prefixes a
// text used for these namespaces, readers look for "moxtBasis:...", "moxtPunkte:..." and
// "gml:...".
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "base/qvtxml.h"
#include "platform/ustring.h"

// ---- Namespaces --------------------------------------------------------------------------

// Where the CAD maker's namespaces live; each one is this base + "/ns/" + its name.
inline constexpr std::string_view cTERAXNamespaceBasis = "http://www.moxt.de";

// Registered prefixes; for the CAD's own namespaces the prefix is also the namespace name.
inline constexpr char cMoxtBasis[] = "moxtBasis";
inline constexpr char cMoxtPunkte[] = "moxtPunkte";
inline constexpr char cMoxtFlaechen[] = "moxtFlaechen";
inline constexpr char cMoxtSysteme[] = "moxtSysteme";
inline constexpr char cMoxtObjektDefinition[] = "moxtObjektDefinition";
inline constexpr char cMoxtXmlDokument[] = "moxtXmlDokument";
// The upper-case spelling used by search masks and by the nested-type attribute.
inline constexpr char cMoxtXMLDokument[] = "moxtXMLDokument";
inline constexpr char cGML[] = "gml";

// The URI of one of the CAD's namespaces: TERAXNamespaceURI(cMoxtBasis).
RawBytes TERAXNamespaceURI(std::string_view sName);

// The three GML namespaces, all read under the prefix "gml".
inline constexpr char cNamespaceGML[] = "http://www.opengis.net/gml";
inline constexpr char cNamespaceGML32[] = "http://www.opengis.net/gml/3.2";
inline constexpr char cNamespaceGML33[] = "http://www.opengis.net/gml/3.3";

// ---- Shared element names ----------------------------------------------------------------

inline constexpr char cAttributName[] = "Name";
inline constexpr char cElementPosition[] = "moxtBasis:position";
inline constexpr char cElementPos[] = "moxtBasis:pos";
inline constexpr char cElementSrsName[] = "moxtBasis:srsName";
inline constexpr char cAttributSrsName[] = "srsName";
inline constexpr char cElementGrenzeLinks[] = "moxtBasis:PositionGrenzeLinks";
inline constexpr char cElementGrenzeRechts[] = "moxtBasis:PositionGrenzeRechts";
inline constexpr char cElementGrenzeUnten[] = "moxtBasis:PositionGrenzeUnten";
inline constexpr char cElementGrenzeOben[] = "moxtBasis:PositionGrenzeOben";
inline constexpr char cElementNASDaten[] = "moxtBasis:NASDaten";
inline constexpr char cElementNASFortfuehrungsfall[] = "moxtBasis:NASFortfuehrungsfall";
inline constexpr char cElementAAObjekt[] = "moxtBasis:AA_Objekt";
inline constexpr char cElementTitle[] = "moxtBasis:title";
inline constexpr char cElementHref[] = "moxtBasis:href";
inline constexpr char cAttributObjektTyp[] = "moxtXMLDokument:ObjektTyp";
inline constexpr char cElementPunkt[] = "moxtPunkte:Punkt";
inline constexpr char cElementLagen[] = "moxtPunkte:Lagen";
inline constexpr char cElementLage[] = "moxtPunkte:Lage";
inline constexpr char cElementR[] = "moxtPunkte:R";
inline constexpr char cElementH[] = "moxtPunkte:H";

// Separator of the values of a simple attribute with several values.
inline constexpr char16_t cWerteTrenner = u'|';

// ---- Documents ---------------------------------------------------------------------------

// An empty object document of the CAD: the CAD's namespaces and the GML namespaces
// registered, a root without a name whose default namespace is moxtBasis and which
// declares the other prefixes, layout without line breaks.
std::unique_ptr<TQVTXML> MakeTERAXXMLObjekt();
// MakeTERAXXMLObjekt with the text parsed into it; nullptr when the text is not well-formed.
std::unique_ptr<TQVTXML> MakeTERAXXMLObjektFromString(const UString& sXML);
std::unique_ptr<TQVTXML> MakeTERAXXMLObjektFromString(const RawBytes& sXMLAnsi);
// An empty object document as the NAS source builds it: only moxtPunkte, moxtBasis and
// moxtXmlDokument registered, otherwise as MakeTERAXXMLObjekt.
std::unique_ptr<TQVTXML> MakeNASXMLObjekt();
// A new registry as MakeNASXMLObjekt fills it.
std::shared_ptr<TQVTXMLNamespaceList> NASNamespaceRegistry();
// MakeNASXMLObjekt on a registry shared with other documents (one from NASNamespaceRegistry);
// the document keeps it alive. Reading text into such a document or writing it enters the
// namespaces met into the shared registry. nullptr: a registry of its own. Without
// oDeklarieren the root declares no namespaces: enough for a document that is only read.
std::unique_ptr<TQVTXML> MakeNASXMLObjekt(std::shared_ptr<TQVTXMLNamespaceList> obRegistry, bool oDeklarieren = true);
// The document as UTF-16 text (written as UTF-8, without declaration); empty for nullptr.
UString TERAXXMLObjektText(TQVTXML* obXML);

// Names the root (object type with prefix) and sets its "Name" unless sGMLID is empty.
// Gives the root.
TQVTXMLElement* TERAXObjektAnlegen(TQVTXML* obXML, const RawBytes& sObjekttyp, const UString& sGMLID);
// The object type: the root's name; empty for nullptr or a document without root.
RawBytes TERAXObjekttypGet(const TQVTXML* obXML);

// ---- Attributes --------------------------------------------------------------------------

// The values of a simple attribute split at "|": an empty or missing attribute gives no
// value, a trailing "|" gives a last empty value. Values are not trimmed.
std::vector<UString> AttributWerteGet(const TQVTXMLElement* obElement, const RawBytes& sName);
// Stores the values joined by "|".
void AttributWerteSetzen(TQVTXMLElement* obElement, const RawBytes& sName, const std::vector<UString>& asWerte);
// Splits a text at "|" as AttributWerteGet does.
std::vector<UString> WerteTrennen(const UString& sText);

// A number with "." as decimal separator, as attribute elements hold it.
UString ZahlText(Extended eWert);

// ---- References --------------------------------------------------------------------------

// A reference to one object: the attribute element holds the target's GML identifier.
void ReferenzSetzen(TQVTXMLElement* obElement, const RawBytes& sName, const UString& sGMLID);
// A reference to several objects: appends a child named after the target's type (or
// "moxtBasis:AA_Objekt" when sZieltyp is empty) holding the identifier.
void ReferenzListeHinzufuegen(TQVTXMLElement* obElement, const RawBytes& sName, const RawBytes& sZieltyp,
                              const UString& sGMLID);
// The identifiers of a list reference in order; with sZieltyp only the children of that
// name. Children with an empty text are skipped.
std::vector<UString> ReferenzListeGet(const TQVTXMLElement* obElement, const RawBytes& sName,
                                      const RawBytes& sZieltyp = RawBytes());
// A reference to something outside the data (a code list or document): "moxtBasis:title"
// and "moxtBasis:href" below the attribute element.
void ExterneReferenzSetzen(TQVTXMLElement* obElement, const RawBytes& sName, const UString& sTitle,
                           const UString& sHref);
// False when the attribute element is missing; title and href empty when missing.
bool ExterneReferenzGet(const TQVTXMLElement* obElement, const RawBytes& sName, UString& sTitle, UString& sHref);

// ---- Geometry and bounding box -----------------------------------------------------------

// Replaces the content of "moxtBasis:position" by one GML geometry element.
void PositionGeometrieSetzen(TQVTXMLElement* obRoot, std::unique_ptr<TQVTXMLElement> obGeometrie);
// Replaces the content of "moxtBasis:position" by the CAD's point form: "moxtBasis:pos"
// (easting blank northing) and "moxtBasis:srsName".
void PositionPunktSetzen(TQVTXMLElement* obRoot, Extended eRechts, Extended eHoch, const UString& sSrsName);
// The first element below "moxtBasis:position" (a GML geometry or "moxtBasis:pos");
// nullptr when there is none.
TQVTXMLElement* PositionGeometrieGet(const TQVTXMLElement* obRoot);
// The coordinate system of the position: the "srsName" attribute of the geometry element,
// or the "moxtBasis:srsName" beside the CAD's point form.
UString PositionSrsNameGet(const TQVTXMLElement* obRoot);
// Gives the geometry element the coordinate system when its "srsName" is empty or missing
// (the CAD's point form: its "moxtBasis:srsName"). False when there is no geometry or it
// already names one.
bool PositionSrsNameErgaenzen(TQVTXMLElement* obRoot, const UString& sSrsName);

// Writes the bounding box: floor of the smallest and ceiling of the largest coordinates.
void PositionGrenzenSetzen(TQVTXMLElement* obRoot, Extended eLinks, Extended eUnten, Extended eRechts, Extended eOben);
// Reads the four bounding-box elements; False unless all four hold whole numbers.
bool PositionGrenzenGet(const TQVTXMLElement* obRoot, int& iLinks, int& iUnten, int& iRechts, int& iOben);
// Computes the bounding box from every coordinate of the position ("gml:pos",
// "gml:posList" with their "srsDimension", the CAD's "moxtBasis:pos") and writes it.
// False, nothing written, when the position holds no readable coordinate.
bool PositionGrenzenBerechnen(TQVTXMLElement* obRoot);

// ---- Marks of NAS-made objects -----------------------------------------------------------

// "moxtBasis:NASDaten" = "ja"; "moxtBasis:NASFortfuehrungsfall" = the update order, unless empty.
void NASDatenSetzen(TQVTXMLElement* obRoot, const UString& sFortfuehrungsfall);
// True when "moxtBasis:NASDaten" reads "ja" in any case.
bool IstNASDaten(const TQVTXML* obXML);
UString NASFortfuehrungsfallGet(const TQVTXML* obXML);

// ---- Points ------------------------------------------------------------------------------

// Sets (adds or replaces) the position of the point in one coordinate system.
void PunktLageSetzen(TQVTXMLElement* obRoot, const UString& sLagesystem, Extended eR, Extended eH);
// The position of the point in the coordinate system of this name; False when the point
// has none or its numbers cannot be read.
bool PunktLageGet(const TQVTXMLElement* obRoot, const UString& sLagesystem, Extended& eR, Extended& eH);
