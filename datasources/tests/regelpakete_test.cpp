// The shipped AdV rule packages: each loads for its ALKIS version, and every element that
// the readers of the object documents take from a converted NAS object is produced by a rule
// of the package. The table below lists, per object type, the element and the rule.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "datasources/datenquelle.h"
#include "datasources/nasumgebung.h"
#include "platform/streams.h"
#include "platform/ustring.h"

namespace {

// A shipped package file and the version that RegelnLaden is asked to load it as.
struct Paket {
  const char* datei;
  TALKISADVVersion version;
};
const Paket kPakete[] = {{"AdV-GID60.beo", qvtADV60}, {"AdV-GID601.beo", qvtADV601}, {"AdV-GID71.beo", qvtADV71}};
// The file's name in test listings, which CTest names its tests after (without it GoogleTest
// would print the bytes, address of the name included).
void PrintTo(const Paket& p, std::ostream* os) { *os << p.datei; }

// Packages are looked up in QVT_REGELPAKET_DIR, the directory set at build time.
UString PaketPfad(const char* datei) { return Utf8ToUString(std::string(QVT_REGELPAKET_DIR) + "/" + datei); }

// Joins parts with "." and no leading dot, e.g. {"adv:a","adv:b"} gives "adv:a.adv:b"; an empty
// vector gives "". This makes rule paths comparable with the table's dotted strings.
RawBytes Pfad(const std::vector<RawBytes>& asPfad) {
  RawBytes s;
  for (const RawBytes& n : asPfad) s += (s.empty() ? "" : ".") + n;
  return s;
}

// One element a reader takes from an object document, and the rule that produces it.
struct Erwartet {
  const char* nas;    // NAS object type (local name) whose mapping holds the rule
  const char* terax;  // the element's path below the document root
  // The rule type expected for this element.
  TAbbildungstyp typ;
  const char* quelle;        // the NAS path the rule reads
  const char* spiegel = "";  // the mirror field on the referenced object
};

// Shared path prefixes: adjacent literals join, so FS "adv:zaehler" is the whole path from
// adv:flurstuecksnummer down to adv:zaehler.
#define FS "adv:flurstuecksnummer.adv:AX_Flurstuecksnummer."
#define GK "adv:gemeindezugehoerigkeit.adv:AX_Gemeindekennzeichen."
#define LZ "adv:lebenszeitintervall.adv:AA_Lebenszeitintervall."
#define VL "adv:lagebezeichnung.adv:AX_Lagebezeichnung.adv:verschluesselt.adv:AX_VerschluesselteLagebezeichnung."

// A rule row passes only if the mapping for "nas" has a rule whose TERAX path equals "terax" and
// whose type, NAS path and inverse field all match. Rows without a mirror expect an empty inverse
// field.
const std::vector<Erwartet> kElemente = {
    // parcel: owner import, parcel data, parcel list, reference point, intersection
    {"AX_Flurstueck", "moxtBasis:istGebucht", atXLINKHREF, "adv:istGebucht"},
    {"AX_Flurstueck", "moxtBasis:gemarkung.moxtBasis:land", atZeichenkette,
     "adv:gemarkung.adv:AX_Gemarkung_Schluessel.adv:land"},
    {"AX_Flurstueck", "moxtBasis:gemarkung.moxtBasis:gemarkungsnummer", atZeichenkette,
     "adv:gemarkung.adv:AX_Gemarkung_Schluessel.adv:gemarkungsnummer"},
    {"AX_Flurstueck", "moxtBasis:gemeindezugehoerigkeit.moxtBasis:land", atZeichenkette, GK "adv:land"},
    {"AX_Flurstueck", "moxtBasis:gemeindezugehoerigkeit.moxtBasis:regierungsbezirk", atZeichenkette,
     GK "adv:regierungsbezirk"},
    {"AX_Flurstueck", "moxtBasis:gemeindezugehoerigkeit.moxtBasis:kreis", atZeichenkette, GK "adv:kreis"},
    {"AX_Flurstueck", "moxtBasis:gemeindezugehoerigkeit.moxtBasis:gemeinde", atZeichenkette, GK "adv:gemeinde"},
    {"AX_Flurstueck", "moxtBasis:gemeindezugehoerigkeit.moxtBasis:gemeindeteil", atZeichenkette, GK "adv:gemeindeteil"},
    {"AX_Flurstueck", "moxtBasis:flurnummer", atGanzzahl, "adv:flurnummer"},
    {"AX_Flurstueck", "moxtBasis:amtlicheFlaeche", atFliesskommazahl, "adv:amtlicheFlaeche"},
    {"AX_Flurstueck", "moxtBasis:flurstuecksnummer.moxtBasis:zaehler", atZeichenkette, FS "adv:zaehler"},
    {"AX_Flurstueck", "moxtBasis:flurstuecksnummer.moxtBasis:nenner", atZeichenkette, FS "adv:nenner"},
    {"AX_Flurstueck", "moxtBasis:flurstuecksfolge", atZeichenkette, "adv:flurstuecksfolge"},
    {"AX_Flurstueck", "moxtBasis:lebenszeitintervall.moxtBasis:beginnt", atZeichenkette, LZ "adv:beginnt"},
    {"AX_Flurstueck", "moxtBasis:lebenszeitintervall.moxtBasis:endet", atZeichenkette, LZ "adv:endet"},
    {"AX_Flurstueck", "moxtBasis:weistAuf", atListeXLINKHREF, "adv:weistAuf"},
    {"AX_Flurstueck", "moxtBasis:zeigtAuf", atListeXLINKHREF, "adv:zeigtAuf"},
    {"AX_Flurstueck", "moxtBasis:position", atXML, "adv:position"},
    // booking, sheet, name number
    {"AX_Buchungsstelle", "moxtBasis:buchungsart", atGanzzahl, "adv:buchungsart"},
    {"AX_Buchungsstelle", "moxtBasis:laufendeNummer", atZeichenkette, "adv:laufendeNummer"},
    {"AX_Buchungsstelle", "moxtBasis:istBestandteilVon", atXLINKHREF, "adv:istBestandteilVon",
     "inversZu_istBestandteilVon"},
    {"AX_Buchungsstelle", "moxtBasis:an", atListeXLINKHREF, "adv:an", "inversZu_an"},
    {"AX_Buchungsstelle", "moxtBasis:durch", atListeXLINKHREF, "adv:durch", "inversZu_durch"},
    {"AX_Buchungsstelle", "moxtBasis:zu", atListeXLINKHREF, "adv:zu", "inversZu_zu"},
    {"AX_Buchungsstelle", "moxtBasis:inversZu_an", atListeXLINKHREF, "adv:inversZu_an"},
    {"AX_Buchungsstelle", "moxtBasis:inversZu_durch", atListeXLINKHREF, "adv:inversZu_durch"},
    {"AX_Buchungsstelle", "moxtBasis:inversZu_zu", atListeXLINKHREF, "adv:inversZu_zu"},
    {"AX_Buchungsblatt", "moxtBasis:inversZu_istBestandteilVon", atListeXLINKHREF, "adv:inversZu_istBestandteilVon"},
    {"AX_Buchungsblatt", "moxtBasis:buchungsblattkennzeichen", atZeichenkette, "adv:buchungsblattkennzeichen"},
    {"AX_Buchungsblatt", "moxtBasis:buchungsblattnummerMitBuchstabenerweiterung", atZeichenkette,
     "adv:buchungsblattnummerMitBuchstabenerweiterung"},
    {"AX_Namensnummer", "moxtBasis:istBestandteilVon", atXLINKHREF, "adv:istBestandteilVon",
     "inversZu_istBestandteilVon"},
    {"AX_Namensnummer", "moxtBasis:benennt", atXLINKHREF, "adv:benennt", "inversZu_benennt"},
    // person
    {"AX_Person", "moxtBasis:hat", atListeXLINKHREF, "adv:hat", "inversZu_hat"},
    {"AX_Person", "moxtBasis:anrede", atZeichenkette, "adv:anrede"},
    {"AX_Person", "moxtBasis:akademischerGrad", atZeichenkette, "adv:akademischerGrad"},
    {"AX_Person", "moxtBasis:vorname", atZeichenkette, "adv:vorname"},
    {"AX_Person", "moxtBasis:namensbestandteil", atZeichenkette, "adv:namensbestandteil"},
    {"AX_Person", "moxtBasis:nachnameOderFirma", atZeichenkette, "adv:nachnameOderFirma"},
    {"AX_Person", "moxtBasis:geburtsname", atZeichenkette, "adv:geburtsname"},
    {"AX_Person", "moxtBasis:geburtsdatum", atZeichenkette, "adv:geburtsdatum"},
    {"AX_Person", "moxtBasis:beruf", atZeichenkette, "adv:beruf"},
    // address, contacts and the address's origin
    {"AX_Anschrift", "moxtBasis:postleitzahlPostzustellung", atZeichenkette, "adv:postleitzahlPostzustellung"},
    {"AX_Anschrift", "moxtBasis:bestimmungsland", atZeichenkette, "adv:bestimmungsland"},
    {"AX_Anschrift", "moxtBasis:ort_Post", atZeichenkette, "adv:ort_Post"},
    {"AX_Anschrift", "moxtBasis:ortsteil", atZeichenkette, "adv:ortsteil"},
    {"AX_Anschrift", "moxtBasis:strasse", atZeichenkette, "adv:strasse"},
    {"AX_Anschrift", "moxtBasis:hausnummer", atZeichenkette, "adv:hausnummer"},
    {"AX_Anschrift", "moxtBasis:postfach", atZeichenkette, "adv:postfach"},
    {"AX_Anschrift", "moxtBasis:postleitzahlPostfach", atZeichenkette, "adv:postleitzahlPostfach"},
    {"AX_Anschrift", "moxtBasis:telefon", atZeichenkettenListe, "adv:telefon"},
    {"AX_Anschrift", "moxtBasis:fax", atZeichenkettenListe, "adv:fax"},
    {"AX_Anschrift", "moxtBasis:weitereAdressen", atZeichenkettenListe, "adv:weitereAdressen"},
    {"AX_Anschrift", "moxtBasis:qualitaetsangaben", atObjekt, "adv:qualitaetsangaben"},
    // ... qualitaetsangaben/herkunft/processStep/LI_ProcessStep/processor/CI_ResponsibleParty/organisationName
    {"AX_DQOhneDatenerhebung", "moxtBasis:herkunft", atListeObjekt, "adv:herkunft.gmd:LI_Lineage.gmd:processStep"},
    {"LI_ProcessStep", "moxtBasis:LI_ProcessStep", atListeObjekt, "gmd:processor"},
    {"CI_ResponsibleParty", "moxtBasis:CI_ResponsibleParty.moxtBasis:organisationName", atZeichenkette,
     "gmd:organisationName.gco:CharacterString"},
    // locations and the catalogues behind them
    {"AX_LagebezeichnungMitHausnummer", "moxtBasis:lagebezeichnung.moxtBasis:verschluesselt.moxtBasis:land",
     atZeichenkette, VL "adv:land"},
    {"AX_LagebezeichnungMitHausnummer", "moxtBasis:lagebezeichnung.moxtBasis:verschluesselt.moxtBasis:regierungsbezirk",
     atZeichenkette, VL "adv:regierungsbezirk"},
    {"AX_LagebezeichnungMitHausnummer", "moxtBasis:lagebezeichnung.moxtBasis:verschluesselt.moxtBasis:kreis",
     atZeichenkette, VL "adv:kreis"},
    {"AX_LagebezeichnungMitHausnummer", "moxtBasis:lagebezeichnung.moxtBasis:verschluesselt.moxtBasis:gemeinde",
     atZeichenkette, VL "adv:gemeinde"},
    {"AX_LagebezeichnungMitHausnummer", "moxtBasis:lagebezeichnung.moxtBasis:verschluesselt.moxtBasis:lage",
     atZeichenkette, VL "adv:lage"},
    {"AX_LagebezeichnungMitHausnummer", "moxtBasis:lagebezeichnung.moxtBasis:unverschluesselt", atZeichenkette,
     "adv:lagebezeichnung.adv:AX_Lagebezeichnung.adv:unverschluesselt"},
    {"AX_LagebezeichnungMitHausnummer", "moxtBasis:hausnummer", atZeichenkette, "adv:hausnummer"},
    {"AX_LagebezeichnungOhneHausnummer", "moxtBasis:lagebezeichnung.moxtBasis:verschluesselt.moxtBasis:lage",
     atZeichenkette, VL "adv:lage"},
    {"AX_LagebezeichnungOhneHausnummer", "moxtBasis:lagebezeichnung.moxtBasis:unverschluesselt", atZeichenkette,
     "adv:lagebezeichnung.adv:AX_Lagebezeichnung.adv:unverschluesselt"},
    {"AX_LagebezeichnungKatalogeintrag", "moxtBasis:schluesselGesamt", atZeichenkette, "adv:schluesselGesamt"},
    {"AX_LagebezeichnungKatalogeintrag", "moxtBasis:bezeichnung", atZeichenkette, "adv:bezeichnung"},
    {"AX_Gemeinde", "moxtBasis:schluesselGesamt", atZeichenkette, "adv:schluesselGesamt"},
    {"AX_Gemeinde", "moxtBasis:bezeichnung", atZeichenkette, "adv:bezeichnung"},
    {"AX_Gemarkung", "moxtBasis:schluesselGesamt", atZeichenkette, "adv:schluesselGesamt"},
    {"AX_Gemarkung", "moxtBasis:bezeichnung", atZeichenkette, "adv:bezeichnung"},
    // land-law areas
    {"AX_BauRaumOderBodenordnungsrecht", "moxtBasis:bezeichnung", atZeichenkette, "adv:bezeichnung"},
    {"AX_BauRaumOderBodenordnungsrecht", "moxtBasis:position", atXML, "adv:position"},
};

// The rule of the mapping whose CAD path is the given one; nil when none.
const TALKISNASAbbildungsregel* RegelZu(const TALKISNASObjektAbbildungsregeln& m, const RawBytes& sTERAX) {
  // Linear search; if several rules share the path, the first one wins.
  for (const auto& r : m.obRegeln)
    if (Pfad(r->asTERAXObjektpfad) == sTERAX) return r.get();
  return nullptr;
}

class Regelpakete : public ::testing::TestWithParam<Paket> {};

}  // namespace

TEST_P(Regelpakete, LoadsForItsVersionAndProducesEveryElementTheReadersTake) {
  const Paket p = GetParam();
  TALKISNASUmgebung u;
  ASSERT_TRUE(FileExists(PaketPfad(p.datei))) << p.datei;
  ASSERT_TRUE(u.RegelnLaden("ADV", p.version, PaketPfad(p.datei), 0)) << p.datei;
  EXPECT_EQ(u.ADVVersion(), p.version);
  const TALKISNASRegelpaket* paket = u.RegelpaketGet("ADV");
  ASSERT_NE(paket, nullptr);
  // No mapping in a shipped package may switch the import check on.
  EXPECT_FALSE(paket->ImportPruefung());  // every object type is taken in

  for (const Erwartet& e : kElemente) {
    // Names the package and row in every failure inside the loop.
    SCOPED_TRACE(std::string(p.datei) + ": " + e.nas + " " + e.terax);
    const TALKISNASObjektAbbildungsregeln* m = paket->SucheObjektabbildungNASObjekt(e.nas);
    ASSERT_NE(m, nullptr);
    const TALKISNASAbbildungsregel* r = RegelZu(*m, e.terax);
    ASSERT_NE(r, nullptr) << "no rule";
    EXPECT_EQ(r->Typ, e.typ);
    EXPECT_EQ(Pfad(r->asNASObjektpfad), e.quelle);
    EXPECT_EQ(r->sNASInversesReferenzFeld, e.spiegel);
  }

  // The root names the readers load by.
  for (const char* typ :
       {"AX_Flurstueck", "AX_Buchungsstelle", "AX_Buchungsblatt", "AX_Namensnummer", "AX_Person", "AX_Anschrift",
        "AX_LagebezeichnungMitHausnummer", "AX_LagebezeichnungOhneHausnummer", "AX_LagebezeichnungKatalogeintrag",
        "AX_Gemeinde", "AX_Gemarkung", "AX_BauRaumOderBodenordnungsrecht"}) {
    const TALKISNASObjektAbbildungsregeln* m = paket->SucheObjektabbildungNASObjekt(typ);
    ASSERT_NE(m, nullptr) << typ;
    // Mapping roots are expected to be the NAS type under the "moxtBasis:" prefix.
    EXPECT_EQ(m->sTERAXObjektname, RawBytes("moxtBasis:") + typ);
  }
  // Nested data types become the children the readers walk.
  EXPECT_EQ(paket->SucheObjektabbildungNASObjekt("LI_ProcessStep")->sTERAXObjektname, "moxtBasis:processStep");
  EXPECT_EQ(paket->SucheObjektabbildungNASObjekt("CI_ResponsibleParty")->sTERAXObjektname, "moxtBasis:processor");

  // Every land-use type: its geometry, so that the intersection can test it.
  for (const char* typ : NutzungsartObjekttypen) {
    const RawBytes sTyp = typ;
    const TALKISNASObjektAbbildungsregeln* m = paket->SucheObjektabbildungNASObjekt(sTyp);
    ASSERT_NE(m, nullptr) << typ;
    EXPECT_EQ(m->sTERAXObjektname, sTyp);
    const TALKISNASAbbildungsregel* r = RegelZu(*m, "moxtBasis:position");
    ASSERT_NE(r, nullptr) << typ;
    EXPECT_EQ(r->Typ, atXML);
  }
}

TEST_P(Regelpakete, VersionDifferences) {
  const Paket p = GetParam();
  TALKISNASUmgebung u;
  ASSERT_TRUE(u.RegelnLaden("ADV", p.version, PaketPfad(p.datei), 0));
  const TALKISNASObjektAbbildungsregeln* person = u.RegelpaketGet("ADV")->SucheObjektabbildungNASObjekt("AX_Person");
  ASSERT_NE(person, nullptr);
  // Only the 71 package has rules for rufname and sterbedatum; the other two must lack them.
  const bool o71 = p.version == qvtADV71;
  EXPECT_EQ(RegelZu(*person, "moxtBasis:rufname") != nullptr, o71);
  EXPECT_EQ(RegelZu(*person, "moxtBasis:sterbedatum") != nullptr, o71);
}

INSTANTIATE_TEST_SUITE_P(AdV, Regelpakete, ::testing::ValuesIn(kPakete), [](const ::testing::TestParamInfo<Paket>& i) {
  std::string s = i.param.datei;
  // Drops the four characters of "AdV-" and of ".beo": "AdV-GID60.beo" is 13 long, so substr(4, 5)
  // gives "GID60".
  return s.substr(4, s.size() - 8);  // "GID60", ...
});

// Same package name each time: 601 is accepted after 60, 71 is refused, and the fixed version
// stays 60.
TEST(RegelpaketeVersion, A71PackageAfterA60PackageIsRefused) {
  TALKISNASUmgebung u;
  ASSERT_TRUE(u.RegelnLaden("ADV", qvtADV60, PaketPfad("AdV-GID60.beo"), 0));
  EXPECT_TRUE(u.RegelnLaden("ADV", qvtADV601, PaketPfad("AdV-GID601.beo"), 0));
  EXPECT_FALSE(u.RegelnLaden("ADV", qvtADV71, PaketPfad("AdV-GID71.beo"), 0));
  EXPECT_EQ(u.ADVVersion(), qvtADV60);
}
