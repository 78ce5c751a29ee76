/*
 * Tests the logic that TDatenquelle itself provides, through TTabellenquelle, a subclass that
 * answers object loads and catalogue lookups from maps and logs every request. FlurstueckslageGet
 * follows a parcel's weistAuf and zeigtAuf references to location labels and loads each label with
 * the type named by its reference. Coded labels are turned into street names through
 * KatalogeintragGet. The distinct texts are joined in sorted order, and the logs show which loads
 * and keys were requested, in order. The other tests check what the CAD methods do by default and
 * the shape of the land-use tables.
 */
#include "datasources/datenquelle.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "datasources/tests/objektfixtures.h"

namespace {

// A source that serves objects and catalogue entries from tables and notes what it was
// asked for.
class TTabellenquelle : public TDatenquelle {
 public:
  std::map<std::string, std::string> tObjekte;   // GML identifier -> text ({NS} for the namespaces)
  std::map<UString, UString> tKatalog;           // location key -> street name
  std::vector<std::string> asGeladen;            // identifier and type of every load
  std::vector<UString> asSchluessel;             // every catalogue key asked

  UString ProjektnameGet() override { return UString(); }
  RawBytes LagesystemGet() override { return RawBytes(); }
  // Logs the request before the lookup. Returns null for an unknown identifier, for text that
  // fails to load, or when the root type differs from the requested type, so a label of the wrong
  // kind looks exactly like a missing one.
  std::unique_ptr<TQVTXML> LoadTERAXXMLObjekt(const UString& sGMLID, const UString& sObjekttyp) override {
    asGeladen.push_back(UStringToUtf8(sGMLID) + " " + UStringToUtf8(sObjekttyp));
    auto it = tObjekte.find(UStringToUtf8(sGMLID));
    if (it == tObjekte.end()) return nullptr;
    std::unique_ptr<TQVTXML> obXML = fixtures::Load(it->second.c_str());
    if (obXML == nullptr || TERAXObjekttypGet(obXML.get()) != UStringToUtf8(sObjekttyp)) return nullptr;
    return obXML;
  }
  bool NachbarnGet(const UString&, TStringList*) override { return false; }
  UString GemeindenamenGet(const UString&) override { return UString(); }
  UString GemarkungsnamenGet(const UString&) override { return UString(); }
  // Logs the key even when there is no entry; an unknown key gives an empty name.
  UString KatalogeintragGet(const UString& sSchluessel) override {
    asSchluessel.push_back(sSchluessel);
    auto it = tKatalog.find(sSchluessel);
    return it == tKatalog.end() ? UString() : it->second;
  }
  bool FlurstueckeGet(TObjectList*) override { return false; }
  bool PersonenGet(TObjectList*) override { return false; }
  bool AntragsgebietFlurstueckeGet(TStringList*) override { return false; }
  UString BaulastnrGet(TQVTXML*) override { return UString(); }
  UString NutzungsartGet(TQVTXML*) override { return UString(); }
};

// A location label of the given type in the moxtBasis namespace, with its identifier in the Name
// attribute.
std::string Lage(const std::string& sTyp, const std::string& sGMLID, const std::string& sInhalt) {
  return "<" + sTyp + " xmlns=\"{NS}/ns/moxtBasis\" Name=\"" + sGMLID + "\">" + sInhalt + "</" + sTyp + ">";
}

std::string Verschluesselt(const std::string& sTeile) {
  return "<lagebezeichnung><verschluesselt>" + sTeile + "</verschluesselt></lagebezeichnung>";
}

const char* const kMit = "AX_LagebezeichnungMitHausnummer";
const char* const kOhne = "AX_LagebezeichnungOhneHausnummer";

// A parcel whose weistAuf holds the labels with house number and whose zeigtAuf holds those
// without, each as a child element named by the label type.
std::unique_ptr<TQVTXML> Flurstueck(const std::string& sWeistAuf, const std::string& sZeigtAuf) {
  const std::string text = "<AX_Flurstueck xmlns=\"{NS}/ns/moxtBasis\" Name=\"DERP1234000002DE\"><weistAuf>" +
                           sWeistAuf + "</weistAuf><zeigtAuf>" + sZeigtAuf + "</zeigtAuf></AX_Flurstueck>";
  return fixtures::Load(text.c_str());
}

}  // namespace

TEST(Datenquelle, FlurstueckslageCollectsSortedDistinctLocations) {
  TTabellenquelle q;
  // The catalogue key is the components concatenated in document order with no padding: 07, 3, 15,
  // 000 and 01234 give 0731500001234, which matches the entry below.
  const std::string kSchluessel = "<land>07</land><regierungsbezirk>3</regierungsbezirk><kreis>15</kreis>"
                                  "<gemeinde>000</gemeinde><lage>01234</lage>";
  q.tKatalog[u"0731500001234"] = u"Hauptweg";
  q.tObjekte = {
      {"L1", Lage(kMit, "L1", Verschluesselt(kSchluessel) + "<hausnummer>5</hausnummer>")},
      {"L2", Lage(kMit, "L2", Verschluesselt(kSchluessel) + "<hausnummer>5</hausnummer>")},  // same text
      {"L3", Lage(kMit, "L3", "<lagebezeichnung><unverschluesselt>HAUPTWEG</unverschluesselt></lagebezeichnung>"
                              "<hausnummer>5</hausnummer>")},  // same text in other case
      {"L4", Lage(kMit, "L4", Verschluesselt("<land>07</land><lage>99999</lage>"))},  // not in the catalogue
      {"L5", Lage(kMit, "L5", Verschluesselt("<land>07</land><kreis>15</kreis><gemeinde>001</gemeinde>"
                                             "<lage>234</lage>"))},
      {"L6", Lage(kMit, "L6", "<hausnummer>1</hausnummer>")},  // neither coded nor uncoded
      {"O1", Lage(kOhne, "O1", "<lagebezeichnung><unverschluesselt>Am Anger</unverschluesselt></lagebezeichnung>"
                               "<hausnummer>9</hausnummer>")},
      {"O2", Lage(kOhne, "O2", Verschluesselt("<land>07</land><kreis>15</kreis><gemeinde>000</gemeinde>"
                                              "<lage>01234</lage>"))},
      {"X1", Lage("AA_Objekt", "X1", "<lagebezeichnung><unverschluesselt>Zzz</unverschluesselt></lagebezeichnung>")},
  };
  q.tKatalog[u"071500001234"] = u"Feldweg";  // O2: the missing component adds nothing
  auto f = Flurstueck(
      "<AX_LagebezeichnungMitHausnummer>L1</AX_LagebezeichnungMitHausnummer>"
      "<AX_LagebezeichnungMitHausnummer>L2</AX_LagebezeichnungMitHausnummer>"
      "<AX_LagebezeichnungMitHausnummer>L3</AX_LagebezeichnungMitHausnummer>"
      "<AX_LagebezeichnungMitHausnummer>L4</AX_LagebezeichnungMitHausnummer>"
      "<AX_LagebezeichnungMitHausnummer>L6</AX_LagebezeichnungMitHausnummer>"
      "<AX_LagebezeichnungMitHausnummer>FEHLT0000000000A</AX_LagebezeichnungMitHausnummer>"
      "<AX_LagebezeichnungMitHausnummer></AX_LagebezeichnungMitHausnummer>"
      "<AA_Objekt>X1</AA_Objekt>",
      "<AX_LagebezeichnungOhneHausnummer>O1</AX_LagebezeichnungOhneHausnummer>"
      "<AX_LagebezeichnungOhneHausnummer>O2</AX_LagebezeichnungOhneHausnummer>"
      "<AX_LagebezeichnungMitHausnummer>L5</AX_LagebezeichnungMitHausnummer>");
  ASSERT_NE(f, nullptr);

  // Labels without house number never get one; a label of the wrong kind under a reference
  // and an "AA_Objekt" are not followed.
  EXPECT_EQ(q.FlurstueckslageGet(f.get()), U8("Am Anger, Feldweg, Hauptweg 5"));
  const std::vector<std::string> geladen = {
      "L1 moxtBasis:AX_LagebezeichnungMitHausnummer", "L2 moxtBasis:AX_LagebezeichnungMitHausnummer",
      "L3 moxtBasis:AX_LagebezeichnungMitHausnummer", "L4 moxtBasis:AX_LagebezeichnungMitHausnummer",
      "L6 moxtBasis:AX_LagebezeichnungMitHausnummer", "FEHLT0000000000A moxtBasis:AX_LagebezeichnungMitHausnummer",
      "O1 moxtBasis:AX_LagebezeichnungOhneHausnummer", "O2 moxtBasis:AX_LagebezeichnungOhneHausnummer"};
  // Labels load in reference order, weistAuf first, each with the type named by its reference
  // element. The empty reference, the AA_Objekt reference and L5, a label with house number placed
  // under zeigtAuf, are never requested.
  EXPECT_EQ(q.asGeladen, geladen);
  // A key is asked once per coded label, duplicates included. Absent components are skipped: L4
  // gives 0799999. Uncoded labels ask for nothing.
  EXPECT_EQ(q.asSchluessel, (std::vector<UString>{u"0731500001234", u"0731500001234", u"0799999", u"071500001234"}));
}

// A null parcel and a parcel without references both give an empty text.
TEST(Datenquelle, FlurstueckslageOfNothing) {
  TTabellenquelle q;
  EXPECT_EQ(q.FlurstueckslageGet(nullptr), u"");
  auto f = Flurstueck("", "");
  EXPECT_EQ(q.FlurstueckslageGet(f.get()), u"");
  // A label text with a house number element that is empty keeps the separating blank.
  q.tObjekte["L1"] = Lage(kMit, "L1", "<lagebezeichnung><unverschluesselt>Weg</unverschluesselt></lagebezeichnung>"
                                      "<hausnummer></hausnummer>");
  f = Flurstueck("<AX_LagebezeichnungMitHausnummer>L1</AX_LagebezeichnungMitHausnummer>", "");
  EXPECT_EQ(q.FlurstueckslageGet(f.get()), u"Weg ");
}

// The base class's CAD methods do nothing. There is no connection and the state is unknown. Every
// display and selection gives false and leaves the lists it was given as they were. CADSelectPunkt
// gives null and leaves the coordinate system text unchanged.
TEST(Datenquelle, CADInteractionsDoNothingByDefault) {
  TTabellenquelle q;
  EXPECT_FALSE(q.GetTERAXConnected());
  EXPECT_FALSE(q.GetCADConnected());
  EXPECT_EQ(q.GetBL(), blUnknown);

  TStringList liste, nachbarn;
  liste.Add(u"DERP1234000002DE");
  EXPECT_FALSE(q.ObjektdatenAnzeigen(u"DERP1234000002DE"));
  EXPECT_FALSE(q.CADFlurstueckAnzeigen(u"DERP1234000002DE"));
  EXPECT_FALSE(q.CADSelectFlurstuecke(&liste));
  EXPECT_FALSE(q.CADSelectBauRaumOderBodenordnungsrecht(&liste, &nachbarn, true));
  EXPECT_EQ(liste.Count(), 1);
  EXPECT_EQ(nachbarn.Count(), 0);
  UString lagesystem = u"ETRS89_UTM32";
  EXPECT_EQ(q.CADSelectPunkt(lagesystem), nullptr);
  EXPECT_EQ(lagesystem, u"ETRS89_UTM32");
}

// NutzungsartObjekttypen holds cNutzungsartAnzahl distinct type names, and
// NutzungsartBezeichnungen holds the display name at the same index, as indices 5 and 35 show.
TEST(Datenquelle, LandUseTypes) {
  std::set<std::string> typen;
  for (const char* t : NutzungsartObjekttypen) {
    // rfind starting at position 0 checks only for the prefix.
    EXPECT_EQ(std::string(t).rfind("moxtBasis:AX_", 0), 0u) << t;
    typen.insert(t);
  }
  EXPECT_EQ(typen.size(), static_cast<std::size_t>(cNutzungsartAnzahl));
  EXPECT_EQ(std::string(NutzungsartObjekttypen[5]), "moxtBasis:AX_FlaecheBesondererFunktionalerPraegung");
  EXPECT_EQ(UString(NutzungsartBezeichnungen[5]), U8("Fläche besonderer funktionaler Prägung"));
  EXPECT_EQ(UString(NutzungsartBezeichnungen[8]), U8("Fließgewässer"));
  EXPECT_EQ(UString(NutzungsartBezeichnungen[24]), U8("Sport-, Freizeit- und Erholungsfläche"));
  EXPECT_EQ(std::string(NutzungsartObjekttypen[35]), "moxtBasis:AX_Wohnbauflaeche");
  EXPECT_EQ(UString(NutzungsartBezeichnungen[35]), U8("Wohnbaufläche"));
}
