/*
 * Holds the table of land-use object types and the table of their display names, which match by
 * index. It also holds the default behaviour of the abstract data source. FlurstueckslageGet
 * builds a parcel's location text: it follows the label references in the parcel, loads each label
 * through the virtual LoadTERAXXMLObjekt and resolves coded labels through KatalogeintragGet. The
 * CAD interactions answer false or nullptr, and OrtsangabenRechnung returns a computation that
 * does nothing.
 */
#include "datasources/datenquelle.h"

#include <initializer_list>

// Entry i names the same type as entry i of NutzungsartBezeichnungen. The array size caps the list
// at cNutzungsartAnzahl entries; a missing entry at the end would be null.
const std::array<const char*, cNutzungsartAnzahl> NutzungsartObjekttypen = {
    "moxtBasis:AX_Bahnstrecke",
    "moxtBasis:AX_Bahnverkehr",
    "moxtBasis:AX_Bergbaubetrieb",
    "moxtBasis:AX_Fahrbahnachse",
    "moxtBasis:AX_Fahrwegachse",
    "moxtBasis:AX_FlaecheBesondererFunktionalerPraegung",
    "moxtBasis:AX_FlaecheGemischterNutzung",
    "moxtBasis:AX_FlaecheZurZeitUnbestimmbar",
    "moxtBasis:AX_Fliessgewaesser",
    "moxtBasis:AX_Flugverkehr",
    "moxtBasis:AX_Friedhof",
    "moxtBasis:AX_Gehoelz",
    "moxtBasis:AX_Gewaesserachse",
    "moxtBasis:AX_Hafenbecken",
    "moxtBasis:AX_Halde",
    "moxtBasis:AX_Heide",
    "moxtBasis:AX_IndustrieUndGewerbeflaeche",
    "moxtBasis:AX_Kanal",
    "moxtBasis:AX_Landwirtschaft",
    "moxtBasis:AX_Meer",
    "moxtBasis:AX_Moor",
    "moxtBasis:AX_Platz",
    "moxtBasis:AX_Schiffsverkehr",
    "moxtBasis:AX_Siedlungsflaeche",
    "moxtBasis:AX_SportFreizeitUndErholungsflaeche",
    "moxtBasis:AX_StehendesGewaesser",
    "moxtBasis:AX_Strasse",
    "moxtBasis:AX_Strassenachse",
    "moxtBasis:AX_Strassenverkehr",
    "moxtBasis:AX_Sumpf",
    "moxtBasis:AX_TagebauGrubeSteinbruch",
    "moxtBasis:AX_UnlandVegetationsloseFlaeche",
    "moxtBasis:AX_Wald",
    "moxtBasis:AX_Wasserlauf",
    "moxtBasis:AX_Weg",
    "moxtBasis:AX_Wohnbauflaeche",
};

// Kept in the same order as the types; index 0, AX_Bahnstrecke, is shown as "Bahnstrecke".
const std::array<const char16_t*, cNutzungsartAnzahl> NutzungsartBezeichnungen = {
    u"Bahnstrecke",
    u"Bahnverkehr",
    u"Bergbaubetrieb",
    u"Fahrbahnachse",
    u"Fahrwegachse",
    u"Fl\u00E4che besonderer funktionaler Pr\u00E4gung",
    u"Fl\u00E4che gemischter Nutzung",
    u"Fl\u00E4che zur Zeit unbestimmbar",
    u"Flie\u00DFgew\u00E4sser",
    u"Flugverkehr",
    u"Friedhof",
    u"Geh\u00F6lz",
    u"Gew\u00E4sserachse",
    u"Hafenbecken",
    u"Halde",
    u"Heide",
    u"Industrie- und Gewerbefl\u00E4che",
    u"Kanal",
    u"Landwirtschaft",
    u"Meer",
    u"Moor",
    u"Platz",
    u"Schiffsverkehr",
    u"Siedlungsfl\u00E4che",
    u"Sport-, Freizeit- und Erholungsfl\u00E4che",
    u"Stehendes Gew\u00E4sser",
    u"Stra\u00DFe",
    u"Stra\u00DFenachse",
    u"Stra\u00DFenverkehr",
    u"Sumpf",
    u"Tagebau, Grube, Steinbruch",
    u"Unland, vegetationslose Fl\u00E4che",
    u"Wald",
    u"Wasserlauf",
    u"Weg",
    u"Wohnbaufl\u00E4che",
};

namespace {

// At each step it takes the first child of that name. It returns null as soon as a step finds
// none, and the element itself for an empty path.
const TQVTXMLElement* ChildPath(const TQVTXMLElement* obElement, std::initializer_list<const char*> asPfad) {
  for (const char* sName : asPfad) {
    if (obElement == nullptr) return nullptr;
    obElement = obElement->ChildFind(RawBytes(sName));
  }
  return obElement;
}

// A missing element counts as empty text, so absent parts of a key add nothing.
UString ValueOf(const TQVTXMLElement* obElement) {
  return obElement == nullptr ? UString() : obElement->tValue.StringGet();
}

}  // namespace

// The outer function returns an inner one that does nothing, so taking the block does nothing
// either.
std::function<std::function<void()>()> TDatenquelle::OrtsangabenRechnung(const std::vector<TQVTXML*>&) {
  return [] { return [] {}; };
}

UString TDatenquelle::FlurstueckslageGet(TQVTXML* obFlurstueck) {
  if (obFlurstueck == nullptr || !obFlurstueck->HasRoot()) return UString();
  // Case-insensitive, sorted and without duplicates, "Hauptstraße 5" and "hauptstraße 5" end up as
  // a single entry.
  TStringList obLagen;
  obLagen.SetCaseSensitive(false);
  obLagen.Duplicates = dupIgnore;
  obLagen.SetSorted(true);
  const TQVTXMLElement* root = obFlurstueck->GetRoot();

  // The labels of one list reference; oMitHausnummer adds the house number behind the text.
  auto collect = [&](const char* sReferenz, const char* sObjekttyp, bool oMitHausnummer) {
    const TQVTXMLElement* obReferenz = root->ChildFind(RawBytes(sReferenz));
    if (obReferenz == nullptr) return;
    for (int i = 0; i < obReferenz->GetChildCount(); ++i) {
      const TQVTXMLElement* obKind = obReferenz->GetChild(i);
      // Only children of the expected label type are followed; others under the same reference are
      // passed over.
      if (obKind->sElementName != sObjekttyp) continue;
      const UString sGMLID = obKind->tValue.StringGet();
      if (sGMLID.empty()) continue;
      // The label is loaded through the source's own virtual LoadTERAXXMLObjekt, restricted to the
      // label's type.
      std::unique_ptr<TQVTXML> obLage = LoadTERAXXMLObjekt(sGMLID, Utf8ToUString(sObjekttyp));
      if (obLage == nullptr || !obLage->HasRoot()) continue;
      const TQVTXMLElement* obLageRoot = obLage->GetRoot();
      const TQVTXMLElement* obHausnummer =
          oMitHausnummer ? obLageRoot->ChildFind(RawBytes("moxtBasis:hausnummer")) : nullptr;
      const TQVTXMLElement* obVerschluesselt =
          ChildPath(obLageRoot, {"moxtBasis:lagebezeichnung", "moxtBasis:verschluesselt"});
      UString sText;
      // A coded label is resolved only when its lage part has a value. The key is land,
      // regierungsbezirk, kreis, gemeinde and lage concatenated in that order, and a label whose
      // key resolves to no catalogue text is dropped. Otherwise the uncoded text is used, and an
      // empty one drops the label.
      if (!ValueOf(ChildPath(obVerschluesselt, {"moxtBasis:lage"})).empty()) {
        UString sSchluessel;
        for (const char* sTeil : {"moxtBasis:land", "moxtBasis:regierungsbezirk", "moxtBasis:kreis",
                                  "moxtBasis:gemeinde", "moxtBasis:lage"})
          sSchluessel += ValueOf(ChildPath(obVerschluesselt, {sTeil}));
        sText = KatalogeintragGet(sSchluessel);
        if (sText.empty()) continue;
      } else {
        sText = ValueOf(ChildPath(obLageRoot, {"moxtBasis:lagebezeichnung", "moxtBasis:unverschluesselt"}));
        if (sText.empty()) continue;
      }
      // The house number follows after one blank: "Hauptstraße" and "5" give "Hauptstraße 5".
      if (obHausnummer != nullptr) sText += u" " + obHausnummer->tValue.StringGet();
      obLagen.Add(sText);
    }
  };
  // Labels with a house number come through weistAuf, those without through zeigtAuf. Sorting
  // mixes both kinds.
  collect("moxtBasis:weistAuf", "moxtBasis:AX_LagebezeichnungMitHausnummer", true);
  collect("moxtBasis:zeigtAuf", "moxtBasis:AX_LagebezeichnungOhneHausnummer", false);

  UString sResult;
  // Joined by ", " in sorted order; no labels give an empty text.
  for (int i = 0; i < obLagen.Count(); ++i) {
    if (i > 0) sResult += u", ";
    sResult += obLagen[i];
  }
  return sResult;
}

// The CAD interactions: this class answers false or nullptr and touches neither the lists nor
// sLagesystem.
bool TDatenquelle::ObjektdatenAnzeigen(const UString& sGMLID) { return false; }

bool TDatenquelle::CADFlurstueckAnzeigen(const UString& sGMLID) { return false; }

bool TDatenquelle::CADSelectFlurstuecke(TStringList* obList) { return false; }

bool TDatenquelle::CADSelectBauRaumOderBodenordnungsrecht(TStringList* obList, TStringList* obNachbarnList,
                                                          bool oNachbarn) {
  return false;
}

std::unique_ptr<TQVTXML> TDatenquelle::CADSelectPunkt(UString& sLagesystem) { return nullptr; }
