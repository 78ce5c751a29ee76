/*
 * Builds and reads the CAD's per-object XML documents. The factory functions register namespace
 * lists in a TQVTXML, and DeclarePrefixes makes the root declare them. NAS documents may instead
 * share one registry, which TSharedRegistryXML keeps alive. The accessors read and write attribute
 * children, texts with several values joined by "|", references, the position geometry with its
 * bounding box, NAS marks and named point positions. Lookups go through FirstChild and ChildText,
 * which treat a null element as absent, so chained lookups need no checks in between.
 */
#include "datasources/teraxxmlobjekt.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/qvtansistringlist.h"
#include "base/qvtbytestring.h"
#include "base/qvtnumbers.h"
#include "base/qvtstreams.h"

namespace {

// A missing parent gives nullptr, so lookups can be chained without checking each step.
const TQVTXMLElement* FirstChild(const TQVTXMLElement* obElement, const RawBytes& sName) {
  return obElement == nullptr ? nullptr : obElement->ChildFind(sName);
}

// Gives an empty string when either the element or the child is missing, so callers cannot tell an
// empty child from an absent one.
UString ChildText(const TQVTXMLElement* obElement, const RawBytes& sName) {
  const TQVTXMLElement* c = FirstChild(obElement, sName);
  return c == nullptr ? UString() : c->tValue.StringGet();
}

// Null for a null document or one without a root. GetRoot is called through a non-const pointer,
// and the root is handed back as const.
const TQVTXMLElement* RootOf(const TQVTXML* obXML) {
  if (obXML == nullptr || !obXML->HasRoot()) return nullptr;
  return const_cast<TQVTXML*>(obXML)->GetRoot();
}

// The prefixed namespaces that a new root declares, so that written text is well-formed
// wherever these prefixes occur.
void DeclarePrefixes(TQVTXMLElement* obRoot, const TQVTXMLNamespaceList* obRegistry) {
  // The root's default namespace is moxtBasis, so the loop below skips that prefix.
  static const RawBytes kBasisURI = TERAXNamespaceURI(cMoxtBasis);
  obRoot->SetNamespaceURI(kBasisURI);
  for (int i = 0; i < obRegistry->GetCount(); ++i) {
    const TQVTXMLNamespace* ns = obRegistry->ItemGet(i);
    // Entries without a prefix get no prefixed declaration.
    if (ns->sName.empty() || ns->sName == cMoxtBasis) continue;
    // One declaration per prefix: GML 3.2 stands for the three GML namespaces.
    bool declared = false;
    // GetNamespace may give nullptr while the root declares nothing yet; the prefix then counts as
    // undeclared.
    if (const TQVTXMLElementNamespace* decl = obRoot->GetNamespace())
      declared = decl->ItemNameGet(ns->sName) != nullptr;
    if (!declared) obRoot->NamespaceAdd(ns->sName == cGML ? RawBytes(cNamespaceGML32) : ns->sURI, ns->sName);
  }
}

std::unique_ptr<TQVTXML> NewDocument(const std::vector<std::pair<RawBytes, RawBytes>>& namespaces) {
  auto obXML = std::make_unique<TQVTXML>();
  // Registers the pairs in the given order; the third argument is true exactly for the "gml"
  // prefix.
  for (const auto& [sURI, sPrefix] : namespaces) obXML->NamespaceAdd(sURI, sPrefix, sPrefix == cGML);
  obXML->SetAusgabe(qvtxaKeinZeilenvorschub);
  // Declaring runs after all registrations, so the root sees the complete list.
  DeclarePrefixes(obXML->GetRoot(), obXML->GetNamespaceList());
  return obXML;
}

// Built once on first use, and shared by MakeNASXMLObjekt and NASNamespaceRegistry so that both
// register the same pairs in the same order.
const std::vector<std::pair<RawBytes, RawBytes>>& NASNamespaces() {
  static const std::vector<std::pair<RawBytes, RawBytes>> kNamespaces{
      {TERAXNamespaceURI(cMoxtPunkte), cMoxtPunkte},
      {TERAXNamespaceURI(cMoxtBasis), cMoxtBasis},
      {TERAXNamespaceURI(cMoxtXmlDokument), cMoxtXmlDokument},
  };
  return kNamespaces;
}

// The registry holder comes first among the bases, so that it outlives the document part.
struct TRegistryHolder {
  // Shared ownership lets several documents use one list; the list lives as long as its last
  // holder.
  std::shared_ptr<TQVTXMLNamespaceList> obRegistry;
};

class TSharedRegistryXML : private TRegistryHolder, public TQVTXML {
 public:
  // Bases are initialised in declaration order, so obRegistry is already set when TQVTXML receives
  // its raw pointer. With the bases swapped, obRegistry would be read before it exists.
  explicit TSharedRegistryXML(std::shared_ptr<TQVTXMLNamespaceList> r)
      : TRegistryHolder{std::move(r)}, TQVTXML(obRegistry.get()) {}
};

// Appends the x and y of every tuple of a coordinate text to the box.
void CoordinatesCollect(const RawBytes& sText, int iDimension, bool& oFound, Extended& eMinX, Extended& eMinY,
                        Extended& eMaxX, Extended& eMaxY) {
  // All numbers are parsed first and paired afterwards. A token that is not a number, or that
  // gives an invalid float, returns before any value of this text reaches the box.
  std::vector<Extended> values;
  std::size_t i = 0;
  while (i < sText.size()) {
    while (i < sText.size() && static_cast<Byte>(sText[i]) <= 32) ++i;
    std::size_t j = i;
    while (j < sText.size() && static_cast<Byte>(sText[j]) > 32) ++j;
    if (j > i) {
      Extended v;
      if (!AnsiTryStrToFloat(sText.substr(i, j - i), v, ProgrammFormatSettings()) || IsInvalidFloat(v)) return;
      values.push_back(v);
    }
    i = j;
  }
  // A dimension below 2 is read as 2, so each tuple still holds an x and a y.
  if (iDimension < 2) iDimension = 2;
  // Steps by the dimension and takes the first two values of each tuple. For example, "1 2 5 3 4
  // 6" with dimension 3 gives (1,2) and (3,4), a box of 1..3 by 2..4. A trailing lone x fails k +
  // 1 < size and is dropped.
  for (std::size_t k = 0; k + 1 < values.size(); k += static_cast<std::size_t>(iDimension)) {
    const Extended x = values[k], y = values[k + 1];
    // oFound is shared across calls, so the first tuple of the whole walk seeds all four bounds
    // and later elements widen the same box.
    if (!oFound) {
      eMinX = eMaxX = x;
      eMinY = eMaxY = y;
      oFound = true;
    } else {
      eMinX = std::min(eMinX, x);
      eMaxX = std::max(eMaxX, x);
      eMinY = std::min(eMinY, y);
      eMaxY = std::max(eMaxY, y);
    }
  }
}

// The box of every position at and below obStart, each read with the nearest dimension at
// or above it. The walk keeps its own stack: a document may nest elements as deep as it likes.
void GeometryWalk(const TQVTXMLElement* obStart, int iStartDimension, bool& oFound, Extended& eMinX,
                  Extended& eMinY, Extended& eMaxX, Extended& eMaxY) {
  // Each entry carries the dimension inherited from its ancestors. An own srsDimension from 2 to 4
  // overrides it for the element and its subtree; any other value is ignored.
  std::vector<std::pair<const TQVTXMLElement*, int>> stapel{{obStart, iStartDimension}};
  RawBytes sDim;
  while (!stapel.empty()) {
    const auto [e, iVorgabe] = stapel.back();
    stapel.pop_back();
    int iDimension = iVorgabe;
    std::int32_t d;
    if (e->AttributeGet(RawBytes("srsDimension"), sDim) && AnsiTryStrToInt(sDim, d) && d >= 2 && d <= 4)
      iDimension = d;
    const RawBytes& n = e->sElementName;
    if (n == "gml:pos" || n == "gml:posList" || n == cElementPos)
      CoordinatesCollect(e->tValue.AnsiStringGet(), iDimension, oFound, eMinX, eMinY, eMaxX, eMaxY);
    // Children are pushed in reverse, so they are popped in document order.
    for (int i = e->GetChildCount() - 1; i >= 0; --i) stapel.emplace_back(e->GetChild(i), iDimension);
  }
}

// The text is trimmed before parsing. On a missing element or unreadable text, iValue stays
// untouched and the result is false.
bool ReadWholeNumber(const TQVTXMLElement* obRoot, const char* sName, int& iValue) {
  const TQVTXMLElement* c = FirstChild(obRoot, RawBytes(sName));
  std::int32_t v = 0;
  if (c == nullptr || !AnsiTryStrToInt(UTF8Trim(c->tValue.AnsiStringGet()), v)) return false;
  iValue = v;
  return true;
}

}  // namespace

// For example, cMoxtBasis gives cTERAXNamespaceBasis followed by "/ns/moxtBasis".
RawBytes TERAXNamespaceURI(std::string_view sName) {
  RawBytes s(cTERAXNamespaceBasis);
  s += "/ns/";
  s += sName;
  return s;
}

std::unique_ptr<TQVTXML> MakeTERAXXMLObjekt() {
  static const std::vector<std::pair<RawBytes, RawBytes>> kNamespaces{
      {TERAXNamespaceURI(cMoxtBasis), cMoxtBasis},
      {TERAXNamespaceURI(cMoxtPunkte), cMoxtPunkte},
      {TERAXNamespaceURI(cMoxtFlaechen), cMoxtFlaechen},
      {TERAXNamespaceURI(cMoxtSysteme), cMoxtSysteme},
      {cNamespaceGML, cGML},
      {cNamespaceGML32, cGML},
      {cNamespaceGML33, cGML},
      {TERAXNamespaceURI(cMoxtObjektDefinition), cMoxtObjektDefinition},
      {TERAXNamespaceURI(cMoxtXmlDokument), cMoxtXmlDokument},
      // Registered as well, so that the nested-type attribute keeps its name whatever
      // prefix a text gives this namespace.
      {TERAXNamespaceURI(cMoxtXMLDokument), cMoxtXMLDokument},
  };
  return NewDocument(kNamespaces);
}

std::unique_ptr<TQVTXML> MakeTERAXXMLObjektFromString(const UString& sXML) {
  std::unique_ptr<TQVTXML> obXML = MakeTERAXXMLObjekt();
  // When the text fails to parse, the partly filled document is released and nullptr is returned.
  if (!obXML->XMLFromString(sXML)) return nullptr;
  return obXML;
}

std::unique_ptr<TQVTXML> MakeTERAXXMLObjektFromString(const RawBytes& sXMLAnsi) {
  std::unique_ptr<TQVTXML> obXML = MakeTERAXXMLObjekt();
  if (!obXML->XMLFromString(sXMLAnsi)) return nullptr;
  return obXML;
}

std::unique_ptr<TQVTXML> MakeNASXMLObjekt() { return NewDocument(NASNamespaces()); }

std::shared_ptr<TQVTXMLNamespaceList> NASNamespaceRegistry() {
  auto obRegistry = std::make_shared<TQVTXMLNamespaceList>();
  for (const auto& [sURI, sPrefix] : NASNamespaces()) obRegistry->Add(sURI, sPrefix, sPrefix == cGML);
  return obRegistry;
}

std::unique_ptr<TQVTXML> MakeNASXMLObjekt(std::shared_ptr<TQVTXMLNamespaceList> obRegistry, bool oDeklarieren) {
  // A null registry falls back to a document with a registry of its own.
  if (!obRegistry) return MakeNASXMLObjekt();
  // The root declares what a new registry holds: writing documents enters the namespaces
  // they declare into the shared one, and those are no declarations of an empty document.
  static const std::shared_ptr<const TQVTXMLNamespaceList> kNeu = NASNamespaceRegistry();
  auto obXML = std::make_unique<TSharedRegistryXML>(std::move(obRegistry));
  obXML->SetAusgabe(qvtxaKeinZeilenvorschub);
  // Without oDeklarieren the root carries no namespace declarations at all.
  if (oDeklarieren) DeclarePrefixes(obXML->GetRoot(), kNeu.get());
  return obXML;
}

UString TERAXXMLObjektText(TQVTXML* obXML) {
  if (obXML == nullptr) return UString();
  const TQVTXMLEncoding encoding = obXML->GetEncoding();
  // UTF-8 is set only for this write; the caller's encoding is restored right after.
  obXML->SetEncoding(qvtxeUTF8);
  RawBytes sUTF8;
  QVTUTF8StringStream stream(&sUTF8);
  obXML->XMLToStream(&stream, false);
  obXML->SetEncoding(encoding);
  return UTF8ToUnicode(sUTF8);
}

TQVTXMLElement* TERAXObjektAnlegen(TQVTXML* obXML, const RawBytes& sObjekttyp, const UString& sGMLID) {
  TQVTXMLElement* obRoot = obXML->GetRoot();
  // Renames the existing root instead of creating a new element, so the declarations the factories
  // placed on it stay.
  obRoot->SetName(sObjekttyp);
  if (!sGMLID.empty()) obRoot->AttributeSet(RawBytes(cAttributName), sGMLID);
  return obRoot;
}

RawBytes TERAXObjekttypGet(const TQVTXML* obXML) {
  const TQVTXMLElement* obRoot = RootOf(obXML);
  return obRoot == nullptr ? RawBytes() : obRoot->sElementName.str();
}

std::vector<UString> WerteTrennen(const UString& sText) {
  std::vector<UString> asWerte;
  // Empty text gives no values rather than one empty value. Otherwise n separators give n + 1
  // values: "a||b|" gives "a", "", "b" and "".
  if (sText.empty()) return asWerte;
  std::size_t start = 0;
  for (;;) {
    const std::size_t p = sText.find(cWerteTrenner, start);
    if (p == UString::npos) {
      asWerte.push_back(sText.substr(start));
      return asWerte;
    }
    asWerte.push_back(sText.substr(start, p - start));
    start = p + 1;
  }
}

std::vector<UString> AttributWerteGet(const TQVTXMLElement* obElement, const RawBytes& sName) {
  return WerteTrennen(ChildText(obElement, sName));
}

void AttributWerteSetzen(TQVTXMLElement* obElement, const RawBytes& sName, const std::vector<UString>& asWerte) {
  UString s;
  // An empty vector stores an empty text. A vector with one empty value stores the same text, and
  // WerteTrennen reads both back as no values.
  for (std::size_t i = 0; i < asWerte.size(); ++i) {
    if (i > 0) s += cWerteTrenner;
    s += asWerte[i];
  }
  obElement->ChildValueSet(sName, s);
}

UString ZahlText(Extended eWert) { return FloatToStr(eWert, ProgrammFormatSettings()); }

void ReferenzSetzen(TQVTXMLElement* obElement, const RawBytes& sName, const UString& sGMLID) {
  obElement->ChildValueSet(sName, sGMLID);
}

void ReferenzListeHinzufuegen(TQVTXMLElement* obElement, const RawBytes& sName, const RawBytes& sZieltyp,
                              const UString& sGMLID) {
  // Children already in the list stay, so adding the same identifier twice lists it twice.
  TQVTXMLElement* obListe = obElement->ChildFind(sName, true);
  TQVTXMLElement* obZiel = obListe->ChildNew(sZieltyp.empty() ? RawBytes(cElementAAObjekt) : sZieltyp);
  obZiel->tValue.StringSet(sGMLID);
}

std::vector<UString> ReferenzListeGet(const TQVTXMLElement* obElement, const RawBytes& sName,
                                      const RawBytes& sZieltyp) {
  std::vector<UString> asIDs;
  const TQVTXMLElement* obListe = FirstChild(obElement, sName);
  if (obListe == nullptr) return asIDs;
  for (int i = 0; i < obListe->GetChildCount(); ++i) {
    const TQVTXMLElement* c = obListe->GetChild(i);
    // Children of other names are skipped only when sZieltyp is given.
    if (!sZieltyp.empty() && c->sElementName != sZieltyp) continue;
    UString sID = c->tValue.StringGet();
    if (!sID.empty()) asIDs.push_back(std::move(sID));
  }
  return asIDs;
}

void ExterneReferenzSetzen(TQVTXMLElement* obElement, const RawBytes& sName, const UString& sTitle,
                           const UString& sHref) {
  TQVTXMLElement* obRef = obElement->ChildFind(sName, true);
  obRef->ChildValueSet(RawBytes(cElementTitle), sTitle);
  obRef->ChildValueSet(RawBytes(cElementHref), sHref);
}

bool ExterneReferenzGet(const TQVTXMLElement* obElement, const RawBytes& sName, UString& sTitle, UString& sHref) {
  const TQVTXMLElement* obRef = FirstChild(obElement, sName);
  // Both texts are read even when obRef is null; ChildText then gives empty strings, so the
  // outputs are always reset.
  sTitle = ChildText(obRef, RawBytes(cElementTitle));
  sHref = ChildText(obRef, RawBytes(cElementHref));
  return obRef != nullptr;
}

void PositionGeometrieSetzen(TQVTXMLElement* obRoot, std::unique_ptr<TQVTXMLElement> obGeometrie) {
  TQVTXMLElement* obPosition = obRoot->ChildFind(RawBytes(cElementPosition), true);
  // Clearing both the children and the text leaves the position holding only the new geometry.
  obPosition->ChildClear();
  obPosition->tValue.Clear();
  obPosition->ChildAdd(std::move(obGeometrie));
}

void PositionPunktSetzen(TQVTXMLElement* obRoot, Extended eRechts, Extended eHoch, const UString& sSrsName) {
  TQVTXMLElement* obPosition = obRoot->ChildFind(RawBytes(cElementPosition), true);
  obPosition->ChildClear();
  obPosition->tValue.Clear();
  // The point form keeps easting and northing in one text, joined by a blank, followed by the
  // coordinate system element.
  obPosition->ChildNew(RawBytes(cElementPos))->tValue.StringSet(ZahlText(eRechts) + u" " + ZahlText(eHoch));
  obPosition->ChildNew(RawBytes(cElementSrsName))->tValue.StringSet(sSrsName);
}

TQVTXMLElement* PositionGeometrieGet(const TQVTXMLElement* obRoot) {
  const TQVTXMLElement* obPosition = FirstChild(obRoot, RawBytes(cElementPosition));
  if (obPosition == nullptr) return nullptr;
  for (int i = 0; i < obPosition->GetChildCount(); ++i) {
    TQVTXMLElement* c = obPosition->GetChild(i);
    // Children named "!--" are passed over; the first other child counts as the geometry.
    if (c->sElementName != "!--") return c;
  }
  return nullptr;
}

UString PositionSrsNameGet(const TQVTXMLElement* obRoot) {
  const TQVTXMLElement* obGeometrie = PositionGeometrieGet(obRoot);
  if (obGeometrie == nullptr) return UString();
  // In the point form the coordinate system is the sibling element, not an attribute.
  if (obGeometrie->sElementName == cElementPos)
    return ChildText(FirstChild(obRoot, RawBytes(cElementPosition)), RawBytes(cElementSrsName));
  UString s;
  obGeometrie->AttributeGet(RawBytes(cAttributSrsName), s);
  return s;
}

bool PositionSrsNameErgaenzen(TQVTXMLElement* obRoot, const UString& sSrsName) {
  TQVTXMLElement* obGeometrie = PositionGeometrieGet(obRoot);
  // Only a missing or empty name is filled; an existing one is never overwritten.
  if (obGeometrie == nullptr || !PositionSrsNameGet(obRoot).empty()) return false;
  if (obGeometrie->sElementName == cElementPos)
    obRoot->ChildFind(RawBytes(cElementPosition), false)->ChildValueSet(RawBytes(cElementSrsName), sSrsName);
  else
    obGeometrie->AttributeSet(RawBytes(cAttributSrsName), sSrsName);
  return true;
}

void PositionGrenzenSetzen(TQVTXMLElement* obRoot, Extended eLinks, Extended eUnten, Extended eRechts, Extended eOben) {
  auto set = [obRoot](const char* sName, Extended e) {
    // floor and ceil run before the cast, so the box encloses every coordinate. For example, left
    // 10.2 is stored as 10 and right 20.1 as 21.
    obRoot->ChildValueSet(RawBytes(sName), IntToStr(static_cast<std::int64_t>(e)));
  };
  set(cElementGrenzeLinks, std::floor(eLinks));
  set(cElementGrenzeRechts, std::ceil(eRechts));
  set(cElementGrenzeUnten, std::floor(eUnten));
  set(cElementGrenzeOben, std::ceil(eOben));
}

bool PositionGrenzenGet(const TQVTXMLElement* obRoot, int& iLinks, int& iUnten, int& iRechts, int& iOben) {
  // All four outputs start at 0. The && chain stops at the first missing value, leaving the later
  // ones at 0.
  iLinks = iUnten = iRechts = iOben = 0;
  return ReadWholeNumber(obRoot, cElementGrenzeLinks, iLinks) && ReadWholeNumber(obRoot, cElementGrenzeUnten, iUnten) &&
         ReadWholeNumber(obRoot, cElementGrenzeRechts, iRechts) && ReadWholeNumber(obRoot, cElementGrenzeOben, iOben);
}

bool PositionGrenzenBerechnen(TQVTXMLElement* obRoot) {
  const TQVTXMLElement* obPosition = FirstChild(obRoot, RawBytes(cElementPosition));
  if (obPosition == nullptr) return false;
  bool oFound = false;
  Extended eMinX = 0, eMinY = 0, eMaxX = 0, eMaxY = 0;
  // The walk starts at the position element with dimension 2.
  GeometryWalk(obPosition, 2, oFound, eMinX, eMinY, eMaxX, eMaxY);
  // Without a readable coordinate, the existing bounds stay untouched.
  if (!oFound) return false;
  PositionGrenzenSetzen(obRoot, eMinX, eMinY, eMaxX, eMaxY);
  return true;
}

void NASDatenSetzen(TQVTXMLElement* obRoot, const UString& sFortfuehrungsfall) {
  obRoot->ChildValueSetBoolean(RawBytes(cElementNASDaten), true);
  if (!sFortfuehrungsfall.empty()) obRoot->ChildValueSet(RawBytes(cElementNASFortfuehrungsfall), sFortfuehrungsfall);
}

bool IstNASDaten(const TQVTXML* obXML) {
  const TQVTXMLElement* c = FirstChild(RootOf(obXML), RawBytes(cElementNASDaten));
  // The text is lowered before comparing, so "Ja" and "JA" count as well.
  return c != nullptr && AnsiLowerCopy(c->tValue.AnsiStringGet()) == "ja";
}

UString NASFortfuehrungsfallGet(const TQVTXML* obXML) {
  return ChildText(RootOf(obXML), RawBytes(cElementNASFortfuehrungsfall));
}

void PunktLageSetzen(TQVTXMLElement* obRoot, const UString& sLagesystem, Extended eR, Extended eH) {
  TQVTXMLElement* obLagen = obRoot->ChildFind(RawBytes(cElementLagen), true);
  TQVTXMLElement* obLage = nullptr;
  // The loop stops at the first Lage whose Name matches sLagesystem.
  for (int i = 0; i < obLagen->GetChildCount() && obLage == nullptr; ++i) {
    TQVTXMLElement* c = obLagen->GetChild(i);
    UString sName;
    if (c->sElementName == cElementLage && c->AttributeGet(RawBytes(cAttributName), sName) && sName == sLagesystem)
      obLage = c;
  }
  // When nothing matches, a new Lage with that Name is created, so each coordinate system gets a
  // single entry.
  if (obLage == nullptr) {
    obLage = obLagen->ChildNew(RawBytes(cElementLage));
    obLage->AttributeSet(RawBytes(cAttributName), sLagesystem);
  }
  obLage->ChildValueSet(RawBytes(cElementR), ZahlText(eR));
  obLage->ChildValueSet(RawBytes(cElementH), ZahlText(eH));
}

bool PunktLageGet(const TQVTXMLElement* obRoot, const UString& sLagesystem, Extended& eR, Extended& eH) {
  // Only the first matching Lage is read. If its R or H is missing or unreadable, that value stays
  // cUndefined and the result is false.
  eR = eH = cUndefined;
  const TQVTXMLElement* obLagen = FirstChild(obRoot, RawBytes(cElementLagen));
  if (obLagen == nullptr) return false;
  for (int i = 0; i < obLagen->GetChildCount(); ++i) {
    const TQVTXMLElement* c = obLagen->GetChild(i);
    UString sName;
    if (c->sElementName != cElementLage || !c->AttributeGet(RawBytes(cAttributName), sName) || sName != sLagesystem)
      continue;
    c->ChildValueGetExtended(RawBytes(cElementR), eR);
    c->ChildValueGetExtended(RawBytes(cElementH), eH);
    return eR != cUndefined && eH != cUndefined;
  }
  return false;
}
