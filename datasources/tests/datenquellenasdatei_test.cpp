/*
 * Tests TDatenquelleNASDatei, which loads NAS files, plain or zipped, under the rule package of
 * one ADV version and serves their objects as documents. The helpers here and in nasfixtures build
 * the file texts; Inhalt gives a small extract. NASQuelle opens a source with a shipped package
 * and collects its messages. Each test then loads files and checks parcels, persons, key lookups,
 * reference chains, lookups by place, error reports and loads of selected fields. Some tests run
 * zip or python3, or read QVT_TESTDATA, and are skipped when that file is absent.
 */
#include "datasources/datenquellenasdatei.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datasources/defs.h"
#include "datasources/teraxxmlobjekt.h"
#include "datasources/verschneidung.h"
#include "datasources/tests/nasfixtures.h"
#include "platform/streams.h"

using namespace nasfixtures;

namespace {

// A path into the directory of shipped rule packages, which is set at build time.
UString PaketPfad(const char* datei) { return Utf8ToUString(std::string(QVT_REGELPAKET_DIR) + "/" + datei); }

std::string U(const UString& s) { return UStringToUtf8(s); }

// The value at a "."-separated path below the root; "<fehlt>" when missing.
std::string Wert(TQVTXML* obXML, const std::string& sPfad) {
  // A null document gets its own marker, so a failed load shows up in a comparison instead of
  // being dereferenced.
  if (obXML == nullptr) return "<kein Dokument>";
  const TQVTXMLElement* e = NASElementPfad(obXML->GetRoot(), NASPfadZerlegen(sPfad), false);
  return e == nullptr ? "<fehlt>" : U(e->tValue.StringGet());
}

// A square area with the lower left corner (e, n) and the side s, in UTM zone 32.
std::string Quadrat(double e, double n, double s, const std::string& srs = "urn:adv:crs:ETRS89_UTM32") {
  auto p = [](double x, double y) { return std::to_string(x) + " " + std::to_string(y) + " "; };
  return "<position><gml:Polygon" + (srs.empty() ? std::string() : " srsName=\"" + srs + "\"") +
         "><gml:exterior><gml:LinearRing><gml:posList>" + p(e, n) + p(e + s, n) + p(e + s, n + s) + p(e, n + s) +
         p(e, n) + "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></position>";
}

// An xlink reference to an object identifier in the urn:adv:oid: form.
std::string Ref(const std::string& name, const std::string& id) {
  return "<" + name + " xlink:href=\"urn:adv:oid:" + id + "\"/>";
}

// A parcel in state 07, district 1234 and field 7, with the given numerator. The text in more goes
// before the geometry and carries references.
std::string Flurstueck(const std::string& id, const std::string& zaehler, const std::string& geometrie,
                       const std::string& more = "") {
  return Member("<AX_Flurstueck gml:id=\"" + id +
                "\"><gemarkung><AX_Gemarkung_Schluessel><land>07</land><gemarkungsnummer>1234</gemarkungsnummer>"
                "</AX_Gemarkung_Schluessel></gemarkung><gemeindezugehoerigkeit><AX_Gemeindekennzeichen><land>07"
                "</land><regierungsbezirk>1</regierungsbezirk><kreis>23</kreis><gemeinde>456</gemeinde>"
                "</AX_Gemeindekennzeichen></gemeindezugehoerigkeit><flurnummer>7</flurnummer>"
                "<flurstuecksnummer><AX_Flurstuecksnummer><zaehler>" +
                zaehler + "</zaehler></AX_Flurstuecksnummer></flurstuecksnummer>" + more + geometrie +
                "</AX_Flurstueck>");
}

// Two parcels side by side, a third far away, an old version of the first, their owners,
// catalogues, a land-law area and two land uses.
std::string Inhalt(const std::string& praefix = "DEBY") {
  const std::string a = praefix + "000000000A01";
  // A01 is the 10 m square from easting 350000 and northing 5500000. A02 sits at 350010 and shares
  // A01's east edge, and A03 lies 10 km away. H01 (3 m, from 350002) lies inside A01. The wood H02
  // spans eastings 349995 to 350003 and so overlaps A01's west edge. The farmland H03 lies inside
  // A02.
  return Flurstueck(a, "1", Quadrat(350000, 5500000, 10),
                    Ref("istGebucht", praefix + "000000000B01") + Ref("weistAuf", praefix + "000000000L01") +
                        Ref("zeigtAuf", praefix + "000000000L02")) +
         Member("<AX_LagebezeichnungMitHausnummer gml:id=\"" + praefix +
                "000000000L01\"><lagebezeichnung><AX_Lagebezeichnung><verschluesselt>"
                "<AX_VerschluesselteLagebezeichnung><land>07</land><regierungsbezirk>1</regierungsbezirk><kreis>23"
                "</kreis><gemeinde>456</gemeinde><lage>001</lage></AX_VerschluesselteLagebezeichnung></verschluesselt>"
                "</AX_Lagebezeichnung></lagebezeichnung><hausnummer>3</hausnummer></AX_LagebezeichnungMitHausnummer>") +
         Member("<AX_LagebezeichnungOhneHausnummer gml:id=\"" + praefix +
                "000000000L02\"><lagebezeichnung><AX_Lagebezeichnung><unverschluesselt>Am Feld</unverschluesselt>"
                "</AX_Lagebezeichnung></lagebezeichnung></AX_LagebezeichnungOhneHausnummer>") +
         Flurstueck(praefix + "000000000A02", "2", Quadrat(350010, 5500000, 10)) +
         Flurstueck(praefix + "000000000A03", "3", Quadrat(360000, 5500000, 10)) +
         Flurstueck(a + "20010101T000000Z", "1", Quadrat(350000, 5500000, 10)) +
         Member("<AX_Buchungsstelle gml:id=\"" + praefix + "000000000B01\"><buchungsart>1100</buchungsart>" +
                Ref("istBestandteilVon", praefix + "000000000C01") + "</AX_Buchungsstelle>") +
         Member("<AX_Buchungsblatt gml:id=\"" + praefix +
                "000000000C01\"><buchungsblattkennzeichen>071234000123</buchungsblattkennzeichen>"
                "</AX_Buchungsblatt>") +
         Member("<AX_Namensnummer gml:id=\"" + praefix + "000000000D01\">" +
                Ref("istBestandteilVon", praefix + "000000000C01") + Ref("benennt", praefix + "000000000E01") +
                "</AX_Namensnummer>") +
         Member("<AX_Person gml:id=\"" + praefix +
                "000000000E01\"><nachnameOderFirma>M\xC3\xBCller</nachnameOderFirma><vorname>Hans</vorname>" +
                Ref("hat", praefix + "000000000F01") + "</AX_Person>") +
         Member("<AX_Person gml:id=\"" + praefix +
                "000000000E02\"><nachnameOderFirma>Bau AG</nachnameOderFirma></AX_Person>") +
         Member("<AX_Anschrift gml:id=\"" + praefix +
                "000000000F01\"><ort_Post>Mainz</ort_Post><strasse>Hauptstra\xC3\x9F"
                "e</strasse>"
                "<telefon>06131 1</telefon><telefon>0171 2</telefon></AX_Anschrift>") +
         Member("<AX_Gemeinde gml:id=\"" + praefix +
                "000000000G01\"><schluesselGesamt>07123456</schluesselGesamt><bezeichnung>Musterdorf"
                "</bezeichnung></AX_Gemeinde>") +
         Member("<AX_Gemarkung gml:id=\"" + praefix +
                "000000000G02\"><schluesselGesamt>071234</schluesselGesamt><bezeichnung>Musterhausen"
                "</bezeichnung></AX_Gemarkung>") +
         Member("<AX_LagebezeichnungKatalogeintrag gml:id=\"" + praefix +
                "000000000G03\"><schluesselGesamt>07123456001</schluesselGesamt><bezeichnung>Hauptstra\xC3\x9F"
                "e</bezeichnung></AX_LagebezeichnungKatalogeintrag>") +
         Member("<AX_BauRaumOderBodenordnungsrecht gml:id=\"" + praefix +
                "000000000H01\"><bezeichnung>Umlegung 7</bezeichnung>" + Quadrat(350002, 5500002, 3) +
                "</AX_BauRaumOderBodenordnungsrecht>") +
         Member("<AX_Wald gml:id=\"" + praefix + "000000000H02\">" + Quadrat(349995, 5500002, 8) + "</AX_Wald>") +
         Member("<AX_Landwirtschaft gml:id=\"" + praefix + "000000000H03\">" + Quadrat(350012, 5500002, 3) +
                "</AX_Landwirtschaft>");
}

// A source with the shipped package of the version; its messages are collected.
class NASQuelle : public ::testing::Test {
 protected:
  // Replaces the source and hooks OnMeldung before the rules load, so every message, from loading
  // the rules on, lands in meldungen with "F: " for errors and "I: " otherwise. Call it once
  // before Laden.
  void Oeffnen(TALKISADVVersion version, const char* paket) {
    q = std::make_unique<TDatenquelleNASDatei>();
    q->GetNASUmgebung()->OnMeldung = [this](const UString& s, bool oFehler) {
      meldungen.push_back((oFehler ? "F: " : "I: ") + U(s));
    };
    ASSERT_TRUE(q->GetNASUmgebung()->RegelnLaden("ADV", version, PaketPfad(paket), 0));
  }
  // Writes the text below the scratch directory and returns the full path for Laden.
  std::string Datei(const std::string& name, const std::string& inhalt) {
    WriteBytes(dir.Path(name), inhalt);
    return dir.Path(name);
  }
  // The paths go to Load in list order, and Load's result is returned unchanged for the test to
  // check.
  bool Laden(const std::vector<std::string>& dateien) {
    TStringList l;
    for (const auto& d : dateien) l.Add(Utf8ToUString(d));
    return q->Load(&l);
  }
  std::vector<std::string> GMLIDs(TObjectList& l) {
    std::vector<std::string> ids;
    for (int i = 0; i < l.Count(); ++i) ids.push_back(U(GMLIDGet(static_cast<TQVTXML*>(l.Items(i)))));
    return ids;
  }

  ScratchDir dir;
  std::unique_ptr<TDatenquelleNASDatei> q;
  std::vector<std::string> meldungen;
};

}  // namespace

// Every package reads its own version's namespace, from a plain file or from an entry in a
// subfolder of a zip, without messages. Parcels and persons come in file order, so the old version
// of A01 comes last, and the coordinate system is taken from srsName.
TEST_F(NASQuelle, EachVersionPlainAndZippedGivesItsParcelsAndPersons) {
  struct Fall {
    TALKISADVVersion version;
    const char* paket;
    const char* ns;
  };
  // 6.0.1 files carry the namespace of 6.0.
  for (const Fall& f : {Fall{qvtADV60, "AdV-GID60.beo", kNS60}, Fall{qvtADV601, "AdV-GID601.beo", kNS60},
                        Fall{qvtADV71, "AdV-GID71.beo", kNS71}}) {
    for (bool zip : {false, true}) {
      SCOPED_TRACE(std::string(f.paket) + (zip ? " zip" : " xml"));
      meldungen.clear();
      Oeffnen(f.version, f.paket);
      const std::string xml = Bestandsdatenauszug(f.ns, Inhalt());
      const std::string pfad = zip ? U(MakeArchive(dir, std::string("n") + f.paket + ".zip", {{"teil/nas.xml", xml}}))
                                   : Datei(std::string("n") + f.paket + ".xml", xml);
      ASSERT_TRUE(Laden({pfad}));
      EXPECT_TRUE(meldungen.empty()) << meldungen.front();
      EXPECT_EQ(q->LagesystemGet(), "ETRS89_UTM32");

      TObjectList fs(true), ps(true);
      ASSERT_TRUE(q->FlurstueckeGet(&fs));
      EXPECT_EQ(GMLIDs(fs), (std::vector<std::string>{"DEBY000000000A01", "DEBY000000000A02", "DEBY000000000A03",
                                                      "DEBY000000000A0120010101T000000Z"}));
      ASSERT_TRUE(q->PersonenGet(&ps));
      EXPECT_EQ(GMLIDs(ps), (std::vector<std::string>{"DEBY000000000E01", "DEBY000000000E02"}));

      auto* f1 = static_cast<TQVTXML*>(fs.Items(0));
      // Documents read from NAS files are marked with NASDaten set to "ja".
      EXPECT_EQ(Wert(f1, "moxtBasis:NASDaten"), "ja");
      EXPECT_EQ(Wert(f1, "moxtBasis:flurstuecksnummer.moxtBasis:zaehler"), "1");
      EXPECT_EQ(Wert(f1, "moxtBasis:gemarkung.moxtBasis:gemarkungsnummer"), "1234");
      // The left edge carries the zone in front: easting 350000 in zone 32 gives 32350000.
      EXPECT_EQ(Wert(f1, "moxtBasis:PositionGrenzeLinks"), "32350000");
      EXPECT_EQ(q->GetBL(), blRP);  // from the parcels' state key "07"
    }
  }
}

// Gemeinde, Gemarkung and catalogue names are looked up by key. A key made only of blanks, a key
// with a leading blank and an unknown key all give an empty name.
TEST_F(NASQuelle, KeyLookupsAndTypedLoading) {
  Oeffnen(qvtADV60, "AdV-GID60.beo");
  ASSERT_TRUE(Laden({Datei("a.xml", Bestandsdatenauszug(kNS60, Inhalt()))}));
  EXPECT_EQ(U(q->GemeindenamenGet(u"07123456")), "Musterdorf");
  EXPECT_EQ(U(q->GemarkungsnamenGet(u"071234")), "Musterhausen");
  EXPECT_EQ(U(q->KatalogeintragGet(u"07123456001")),
            "Hauptstra\xC3\x9F"
            "e");
  EXPECT_EQ(U(q->GemeindenamenGet(u"   ")), "");
  EXPECT_EQ(U(q->GemeindenamenGet(u" 07123456")), "");  // the key as passed
  EXPECT_EQ(U(q->GemarkungsnamenGet(u"079999")), "");
  // the parcel's locations through its labels and the street catalogue
  auto f = q->LoadTERAXXMLObjekt(u"DEBY000000000A01", u"");
  EXPECT_EQ(U(q->FlurstueckslageGet(f.get())),
            "Am Feld, Hauptstra\xC3\x9F"
            "e 3");

  // The urn:adv:oid: prefix is accepted on an identifier. A type given must match, an empty type
  // accepts any, and an unknown identifier gives null.
  EXPECT_NE(q->LoadTERAXXMLObjekt(u"urn:adv:oid:DEBY000000000A01", u"moxtBasis:AX_Flurstueck"), nullptr);
  EXPECT_NE(q->LoadTERAXXMLObjekt(u"DEBY000000000E01", u""), nullptr);
  EXPECT_EQ(q->LoadTERAXXMLObjekt(u"DEBY000000000E01", u"moxtBasis:AX_Flurstueck"), nullptr);
  EXPECT_EQ(q->LoadTERAXXMLObjekt(u"DEBY00000000ZZZZ", u""), nullptr);

  // Files provide no application area: the call gives false and clears the list it was given, "x"
  // included.
  TStringList l;
  l.Add(u"x");
  EXPECT_FALSE(q->AntragsgebietFlurstueckeGet(&l));
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(q->ProjektnameGet(), u"");
}

// K001 has no name, and K003 and K004 share its key. The first of them that has a name, Hauptweg,
// is the answer whatever the order of lookups. The keys are therefore asked repeatedly and
// interleaved.
TEST_F(NASQuelle, CatalogueLookupsInAnyOrderGiveTheFirstNamedEntry) {
  Oeffnen(qvtADV60, "AdV-GID60.beo");
  auto Eintrag = [](const std::string& id, const std::string& schluessel, const std::string& name) {
    return Member("<AX_LagebezeichnungKatalogeintrag gml:id=\"DEBY00000000" + id + "\"><schluesselGesamt>" +
                  schluessel + "</schluesselGesamt>" + (name.empty() ? "" : "<bezeichnung>" + name + "</bezeichnung>") +
                  "</AX_LagebezeichnungKatalogeintrag>");
  };
  ASSERT_TRUE(Laden({Datei("a.xml", Bestandsdatenauszug(kNS60, Eintrag("K001", "0712345600001", "") +
                                                                  Eintrag("K002", "0712345600002", "Am Feld") +
                                                                  Eintrag("K003", "0712345600001", "Hauptweg") +
                                                                  Eintrag("K004", "0712345600001", "Nebenweg")))}));
  const struct {
    const char16_t* schluessel;
    const char* name;
  } faelle[] = {
      {u"0712345600002", "Am Feld"},   {u"0712345600001", "Hauptweg"}, {u"0712345600009", ""},
      {u"0712345600002", "Am Feld"},   {u"0712345600001", "Hauptweg"}, {u" 0712345600001", ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(U(q->KatalogeintragGet(f.schluessel)), f.name) << U(f.schluessel);

  // A new load brings its own entries.
  ASSERT_TRUE(Laden({Datei("b.xml", Bestandsdatenauszug(kNS60, Eintrag("K005", "0712345600009", "Ring")))}));
  EXPECT_EQ(U(q->KatalogeintragGet(u"0712345600009")), "Ring");
}

// The chain goes forward from parcel to booking to sheet. It then leads back from the sheet to its
// entries through inversZu_istBestandteilVon, which holds each referring object's identifier under
// a child named by that object's type.
TEST_F(NASQuelle, OwnerChainWithInverseReferences) {
  Oeffnen(qvtADV60, "AdV-GID60.beo");
  ASSERT_TRUE(Laden({Datei("a.xml", Bestandsdatenauszug(kNS60, Inhalt()))}));
  auto f = q->LoadTERAXXMLObjekt(u"DEBY000000000A01", u"moxtBasis:AX_Flurstueck");
  auto b = q->LoadTERAXXMLObjekt(Utf8ToUString(Wert(f.get(), "moxtBasis:istGebucht")), u"moxtBasis:AX_Buchungsstelle");
  auto c =
      q->LoadTERAXXMLObjekt(Utf8ToUString(Wert(b.get(), "moxtBasis:istBestandteilVon")), u"moxtBasis:AX_Buchungsblatt");
  // The sheet lists its booking and its name number, each under its type.
  EXPECT_EQ(Wert(c.get(), "moxtBasis:inversZu_istBestandteilVon.moxtBasis:AX_Buchungsstelle"), "DEBY000000000B01");
  EXPECT_EQ(Wert(c.get(), "moxtBasis:inversZu_istBestandteilVon.moxtBasis:AX_Namensnummer"), "DEBY000000000D01");
  auto n = q->LoadTERAXXMLObjekt(u"DEBY000000000D01", u"moxtBasis:AX_Namensnummer");
  auto p = q->LoadTERAXXMLObjekt(Utf8ToUString(Wert(n.get(), "moxtBasis:benennt")), u"moxtBasis:AX_Person");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Wert(p.get(), "moxtBasis:hat.moxtBasis:AX_Anschrift"), "DEBY000000000F01");
  auto a = q->LoadTERAXXMLObjekt(u"DEBY000000000F01", u"moxtBasis:AX_Anschrift");
  // Of the address's two telefon values, one lands in Telefon and the other in Handy.
  TKontaktdaten k;
  k.Load(a.get());
  ASSERT_EQ(k.Telefon->Count(), 1);
  EXPECT_EQ(U((*k.Telefon)[0]), "06131 1");
  EXPECT_EQ(U((*k.Handy)[0]), "0171 2");
  TAdressdaten ad;
  ad.Load(a.get());
  EXPECT_EQ(U(ad.Strasse),
            "Hauptstra\xC3\x9F"
            "e");
}

// A01 and A02 share an edge, so each neighbours the other. A03 touches nothing and gives false,
// and so does an identifier that is not a parcel. The land-law area is found by its position
// inside A01, the wood over A01 and the farmland inside A02.
TEST_F(NASQuelle, NeighboursLandLawAreasAndLandUses) {
  Oeffnen(qvtADV60, "AdV-GID60.beo");
  ASSERT_TRUE(Laden({Datei("a.xml", Bestandsdatenauszug(kNS60, Inhalt()))}));
  TStringList l;
  // Neither the parcel itself nor its old version is its neighbour.
  ASSERT_TRUE(q->NachbarnGet(u"DEBY000000000A01", &l));
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(U(l[0]), "DEBY000000000A02");
  TStringList l3;
  EXPECT_FALSE(q->NachbarnGet(u"DEBY000000000A03", &l3));
  EXPECT_FALSE(q->NachbarnGet(u"DEBY000000000E01", &l3));  // a person is no parcel

  auto f1 = q->LoadTERAXXMLObjekt(u"DEBY000000000A01", u"");
  auto f2 = q->LoadTERAXXMLObjekt(u"DEBY000000000A02", u"");
  auto f3 = q->LoadTERAXXMLObjekt(u"DEBY000000000A03", u"");
  EXPECT_EQ(U(q->BaulastnrGet(f1.get())), "Umlegung 7");
  EXPECT_EQ(U(q->BaulastnrGet(f2.get())), "");
  EXPECT_EQ(U(q->NutzungsartGet(f1.get())), "Wald");
  EXPECT_EQ(U(q->NutzungsartGet(f2.get())), "Landwirtschaft");
  EXPECT_EQ(U(q->NutzungsartGet(f3.get())), "");
  EXPECT_EQ(U(q->NutzungsartGet(nullptr)), "");
}

TEST_F(NASQuelle, GeometryWithoutCoordinateSystemGetsTheFiles) {
  Oeffnen(qvtADV60, "AdV-GID60.beo");
  const std::string xml =
      NASDokument("AX_Bestandsdatenauszug", kNS60,
                  Koordinatenangaben("urn:adv:crs:ETRS89_UTM33") + "<enthaelt><wfs:FeatureCollection>" +
                      Flurstueck("DEBY000000000A01", "1", Quadrat(350000, 5500000, 10, "")) +
                      "</wfs:FeatureCollection></enthaelt>");
  ASSERT_TRUE(Laden({Datei("a.xml", xml)}));
  auto f = q->LoadTERAXXMLObjekt(u"DEBY000000000A01", u"");
  ASSERT_NE(f, nullptr);
  // The polygon has no srsName, so the position takes the system from the file's
  // Koordinatenangaben, zone 33, without the urn:adv:crs: prefix.
  EXPECT_EQ(U(PositionSrsNameGet(f->GetRoot())), "ETRS89_UTM33");
}

// Every file in the list is tried, and each failure gives exactly one error, in list order. The
// load as a whole still succeeds because good files remain. A failed entry is reported by its name
// and its archive; an archive that cannot be read at all is reported by the archive alone.
TEST_F(NASQuelle, BadFilesAreReportedAndTheOthersStillLoad) {
  Oeffnen(qvtADV601, "AdV-GID601.beo");
  const std::string gut = Bestandsdatenauszug(kNS60, Inhalt());
  const std::string pZip = U(MakeArchive(dir, "paket.zip",
                                         {{"eins.xml", Bestandsdatenauszug(kNS60, Inhalt("DEHE"))},
                                          {"liesmich.txt", "kein NAS"},
                                          {"zwei.xml", Bestandsdatenauszug(kNS60, Inhalt("DENW"))}}));
  const std::string p71 = Datei("v71.xml", Bestandsdatenauszug(kNS71, Inhalt("DEBW")));
  const std::string pKaputt = Datei("kaputt.xml", gut.substr(0, gut.size() / 2));
  const std::string pKeinNAS = Datei("fremd.xml", "<?xml version=\"1.0\"?><html><body/></html>");
  const std::string pLeererZip = Datei("leer.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  const std::string pKeinZip = Datei("falsch.zip", "kein Archiv");
  const std::string pFehlt = dir.Path("gibtsnicht.xml");
  // A lifetime text that cannot be converted spoils its own file only.
  const std::string pLebenszeit = Datei(
      "lebenszeit.xml",
      NASDokument("AX_Fortfuehrungsauftrag", kNS60,
                  "<geaenderteObjekte><wfs:Transaction><wfs:Insert><AX_Flurstueck gml:id=\"DEFS000000000004\">"
                  "<lebenszeitintervall><AA_Lebenszeitintervall><beginnt>gestern</beginnt></AA_Lebenszeitintervall>"
                  "</lebenszeitintervall></AX_Flurstueck></wfs:Insert></wfs:Transaction></geaenderteObjekte>"));
  // An encrypted entry is not unpacked: no password is asked for.
  WriteBytes(dir.Path("geheim.xml"), Bestandsdatenauszug(kNS60, Inhalt("DESN")));
  const std::string pGeheim = dir.Path("geheim.zip");
  // Needs the zip command. -P sets a password, so the entry is stored encrypted.
  ASSERT_EQ(std::system(("cd '" + dir.Root() + "' && zip -q -P pw geheim.zip geheim.xml").c_str()), 0);
  const std::string pGut = Datei("gut.xml", gut);

  ASSERT_TRUE(Laden({p71, pZip, pKaputt, pKeinNAS, pLeererZip, pKeinZip, pFehlt, pGeheim, pLebenszeit, pGut}));
  const std::vector<std::string> erwartet = {
      "F: Datei " + p71 + ": Fehler beim Laden.",
      "F: Datei liesmich.txt aus Archiv " + pZip + ": Fehler beim Laden.",
      "F: Datei " + pKaputt + ": Fehler beim Laden.",
      "F: Datei " + pKeinNAS + ": Fehler beim Laden.",
      "F: Fehler beim Lesen aus Archiv " + pLeererZip,
      "F: Fehler beim Lesen aus Archiv " + pKeinZip,
      "F: Datei " + pFehlt + ": Fehler beim Laden.",
      "F: Datei geheim.xml aus Archiv " + pGeheim + ": Fehler beim Laden.",
      "F: Datei " + pLebenszeit + ": Fehler beim Laden.",
  };
  EXPECT_EQ(meldungen, erwartet);
  TObjectList fs(true);
  // Each good extract holds four parcels: three plus the old version. The two zip entries and
  // gut.xml make 12, while the 7.1 file is refused under the 6.0.1 package.
  ASSERT_TRUE(q->FlurstueckeGet(&fs));
  EXPECT_EQ(fs.Count(), 12);  // both zip entries and the good file
}

// Files nested without end: every walk over the tree keeps its own stack.
TEST_F(NASQuelle, DeeplyNestedFilesDoNotBringTheProgramDown) {
  Oeffnen(qvtADV601, "AdV-GID601.beo");
  // Opens tiefe nested a elements and closes them again, 7 bytes per level: 100000 levels make 0.7
  // MB.
  auto verschachtelt = [](int tiefe) {
    std::string s;
    for (int i = 0; i < tiefe; ++i) s += "<a>";
    for (int i = 0; i < tiefe; ++i) s += "</a>";
    return s;
  };
  const std::string tief = verschachtelt(100000);  // 0.7 MB
  const std::string halb = verschachtelt(50000);
  const std::string flacher = verschachtelt(10000);
  const std::string bestand =
      Bestandsdatenauszug(kNS60, Flurstueck("DEBY000000000A01", "1", "<position>" + flacher + "</position>"));
  const std::string wfs =
      NASDokument("wfs:FeatureCollection", kNS60,
                  "<wfs:boundedBy>" + tief + "</wfs:boundedBy><wfs:member><AX_Flurstueck gml:id=\"DEBY000000000A02\">" +
                      flacher + "</AX_Flurstueck></wfs:member>");
  const std::string gb = "<?xml version=\"1.0\"?><GB_Fortfuehrungsauftrag xmlns=\"" + std::string(cNamespaceERH40) +
                         "\"" + kNASDeklarationen + "><geaenderteObjekte><wfs:Transaction><wfs:Insert>" + halb +
                         "</wfs:Insert></wfs:Transaction></geaenderteObjekte></GB_Fortfuehrungsauftrag>";
  const std::string unbalanciert =
      Bestandsdatenauszug(kNS60, "<gml:featureMember>" + flacher.substr(0, flacher.size() / 2));  // cut off
  // The deep trees sit inside a position, in a bounding box before the members, in an insert of a
  // land register order, and cut off halfway. Only the cut-off file is reported, and the parcel of
  // the first file still loads.
  ASSERT_TRUE(Laden({Datei("tief1.xml", bestand), Datei("tief2.xml", wfs), Datei("tief3.xml", gb),
                     Datei("tief4.xml", unbalanciert)}));
  EXPECT_EQ(meldungen, std::vector<std::string>{"F: Datei " + dir.Path("tief4.xml") + ": Fehler beim Laden."});
  EXPECT_NE(q->LoadTERAXXMLObjekt(u"DEBY000000000A01", u"moxtBasis:AX_Flurstueck"), nullptr);
}

// The only input is a 7.1 file under the 6.0.1 package. It gives one message, Load returns false,
// and FlurstueckeGet gives false with an empty list.
TEST_F(NASQuelle, NothingLoadableGivesFalseAndNoParcels) {
  Oeffnen(qvtADV601, "AdV-GID601.beo");
  EXPECT_FALSE(Laden({Datei("v71.xml", Bestandsdatenauszug(kNS71, Inhalt()))}));
  ASSERT_EQ(meldungen.size(), 1u);
  TObjectList fs(true);
  EXPECT_FALSE(q->FlurstueckeGet(&fs));
  EXPECT_EQ(fs.Count(), 0);
}

// The parcels of a real stock extract lead to the owners the file holds: parcel, booking
// (and the bookings booked "an" it), sheet, name number, person, address, walked as the
// owner import walks them.
TEST_F(NASQuelle, RhinelandPalatinateExcerptLeadsToItsOwners) {
  // QVT_TESTDATA in the environment overrides the directory set at build time; the test is skipped
  // when the file is missing.
  const char* td = std::getenv("QVT_TESTDATA");
  const std::string datei = std::string(td ? td : QVT_TESTDATA) + "/nas/rlp-gm2566-owner-excerpt.xml";
  if (!FileExists(Utf8ToUString(datei))) GTEST_SKIP() << datei;
  Oeffnen(qvtADV60, "AdV-GID60.beo");
  ASSERT_TRUE(Laden({datei}));

  // An empty reference gives null instead of a load with an empty identifier.
  auto laden = [this](const std::string& id, const char16_t* typ) {
    return id.empty() ? nullptr : q->LoadTERAXXMLObjekt(Utf8ToUString(id), typ);
  };
  auto kinder = [](TQVTXML* x, const char* name) {
    std::vector<std::string> ids;
    for (const UString& s : ReferenzListeGet(x->GetRoot(), name)) ids.push_back(U(s));
    return ids;
  };
  std::map<std::string, std::set<std::string>> eigentuemer;
  // Walks one booking: from its sheet's name numbers to the persons and the addresses that load,
  // then recursively into the bookings that point at it through "an". The missing-booking check
  // comes before besucht.insert, and besucht stops a booking from being visited twice, so a cycle
  // of "an" references ends.
  std::function<void(const std::string&, const std::string&, std::set<std::string>&)> buchung =
      [&](const std::string& fs, const std::string& id, std::set<std::string>& besucht) {
        auto b = laden(id, u"moxtBasis:AX_Buchungsstelle");
        if (!b || !besucht.insert(id).second) return;
        if (auto blatt = laden(Wert(b.get(), "moxtBasis:istBestandteilVon"), u"moxtBasis:AX_Buchungsblatt")) {
          for (const std::string& nid : kinder(blatt.get(), "moxtBasis:inversZu_istBestandteilVon")) {
            auto nn = laden(nid, u"moxtBasis:AX_Namensnummer");
            if (!nn) continue;
            auto p = laden(Wert(nn.get(), "moxtBasis:benennt"), u"moxtBasis:AX_Person");
            if (!p) continue;
            std::string adressen;
            for (const std::string& aid : kinder(p.get(), "moxtBasis:hat"))
              if (laden(aid, u"moxtBasis:AX_Anschrift")) adressen += " " + aid;
            TPersonendaten pd;
            pd.Load(p.get());
            // Each owner is recorded as the person ID, surname and firm joined, and the
            // identifiers of the addresses that load.
            eigentuemer[fs].insert(U(pd.ID) + " " + U(pd.Nachname + pd.Firma) + adressen);
          }
        }
        for (const std::string& an : kinder(b.get(), "moxtBasis:inversZu_an")) buchung(fs, an, besucht);
      };
  TObjectList fs(true);
  ASSERT_TRUE(q->FlurstueckeGet(&fs));
  ASSERT_EQ(fs.Count(), 5);
  for (int i = 0; i < fs.Count(); ++i) {
    auto* f = static_cast<TQVTXML*>(fs.Items(i));
    std::set<std::string> besucht;
    buchung(U(GMLIDGet(f)), Wert(f, "moxtBasis:istGebucht"), besucht);
  }
  const std::map<std::string, std::set<std::string>> erwartet = {
      {"DERP1234000002Iz", {"DERP123400000b9B Ortsgemeinde Osann-Monzel"}},
      {"DERP1234000002DE", {"DERP123400000b9B Ortsgemeinde Osann-Monzel"}},
      {"DERP123400000382",
       {"DERP123400000byn Katholische Kirchengemeinde, Pfarrdotalgut DERP123400000bDo",
        "DERP123400000dNW Mann DERP123400000dTL"}},
      {"DERP123400000301",
       {"DERP123400000glq Valsmann DERP123400000glk", "DERP123400000glp Valsmann DERP123400000glj",
        "DERP123400000glo Valsmann DERP123400000gli", "DERP123400000gln Valsmann DERP123400000glh",
        "DERP123400000glm Ludtker DERP123400000glg", "DERP123400000gll Valsmann DERP123400000glf"}},
      {"DERP1234000002DD",
       {"DERP123400000b7s Seifert DERP123400000bc0", "DERP123400000b7t Seifert DERP123400000bc1",
        "DERP123400000b7u Bladowitz DERP123400000bc2", "DERP123400000b7v Kasel",
        "DERP123400000b7w Lorbeer DERP123400000bc3", "DERP123400000b7x Bleth DERP123400000bc4"}},
  };
  EXPECT_EQ(eigentuemer, erwartet);
  EXPECT_EQ(q->BundeslandDerFlurstuecke(), blRP);
}

namespace {

// The name a hit gives; none for a hit that does not count.
using TNamensgeber = std::function<std::optional<UString>(TQVTXML&)>;

// What a look-up by intersection gives when every object of the types is converted and
// tested, the geometry looking at every edge, line and point: the names of the hits, sorted
// without regard to case, each once, joined by ", ".
std::string VollerSchnitt(TDatenquelleNASDatei& quelle, TQVTXML* obFlurstueck,
                          const std::vector<std::pair<RawBytes, TNamensgeber>>& typen, bool oFlaechenteile = false) {
  // The geometry indexes are switched off while this runs, and the destructor switches them back
  // on after every return. The reference result thus comes without the indexes that
  // NutzungsartGet, BaulastnrGet and NachbarnGet may use.
  struct OhneIndizes {
    OhneIndizes() { GeometrieIndizesSetzen(false); }
    ~OhneIndizes() { GeometrieIndizesSetzen(true); }
  } ohne;
  TObjektverschnittBasis v(quelle.GetNASUmgebung()->ADVVersion());
  v.oFlaechenteile = oFlaechenteile;
  // Init fails for a parcel it cannot use; the marker then differs from any real result.
  if (!v.Init(obFlurstueck->GetRoot())) return "<kein Bezug>";
  TStringList namen;
  // Case-insensitive, sorted and free of duplicates, so the joined names come out in one fixed
  // order.
  namen.SetCaseSensitive(false);
  namen.Duplicates = dupIgnore;
  namen.SetSorted(true);
  for (const auto& [typ, name] : typen) {
    TALKISNASObjekttypListe* l = quelle.GetNASDatei()->ObjekttypListeNameGet(typ);
    for (int i = 0; l != nullptr && i < l->Count(); ++i) {
      // Every object of the type is converted and tested with its curve geometries included. A
      // name is added only when the callback gives one.
      std::unique_ptr<TQVTXML> k = quelle.TERAXDokumentErzeugen(l->ItemOpen(i));
      if (k && v.SchnittTest(k.get(), {gmllctCurve, gmllctMultiCurve, gmllctCompositeCurve}))
        if (const std::optional<UString> n = name(*k)) namen.Add(*n);
    }
  }
  std::string s;
  for (int i = 0; i < namen.Count(); ++i) s += (i > 0 ? ", " : "") + U(namen[i]);
  return s;
}

}  // namespace

// The look-ups by place find exactly what converting and testing every object finds, on a
// generated extract whose land uses tile the area, meet six parcels each and follow their
// boundaries with many vertices, as real ones do.
TEST_F(NASQuelle, LookupsByPlaceGiveWhatTheFullScanGives) {
  Oeffnen(qvtADV71, "AdV-GID71.beo");
  const std::string datei = dir.Path("nutzung.xml");
  // Generates the extract with python3 and the generator from the source tree. The arguments and
  // seed are fixed, so the data is the same on every run.
  const std::string befehl = std::string("python3 '") + QVT_SOURCE_DIR + "/tools/gen-nas-document' 300K '" + datei +
                             "' --bestand --nutzung --spalten 8 --seed 3 2>/dev/null";
  ASSERT_EQ(std::system(befehl.c_str()), 0) << befehl;
  ASSERT_TRUE(Laden({datei}));

  std::vector<std::pair<RawBytes, TNamensgeber>> nutzungen, baulasten;
  for (int t = 0; t < cNutzungsartAnzahl; ++t) {
    const RawBytes sTyp = NutzungsartObjekttypen[static_cast<std::size_t>(t)];
    const UString sName = NutzungsartBezeichnungen[static_cast<std::size_t>(t)];
    // Rule-package types use the adv: prefix: "moxtBasis:AX_Wohnbauflaeche" becomes
    // "adv:AX_Wohnbauflaeche". Every land use gives its display name for any hit.
    nutzungen.emplace_back("adv:" + sTyp.substr(sTyp.find(':') + 1),
                           [sName](TQVTXML&) -> std::optional<UString> { return sName; });
  }
  baulasten.emplace_back("adv:AX_BauRaumOderBodenordnungsrecht", [](TQVTXML& x) -> std::optional<UString> {
    return ElementChildValueGet(x.GetRoot(), "moxtBasis:bezeichnung");
  });

  TObjectList parzellen(true);
  ASSERT_TRUE(q->FlurstueckeGet(&parzellen));
  ASSERT_GT(parzellen.Count(), 30);
  int iMehrereNutzungen = 0, iMitBaulast = 0;
  for (int i = 0; i < parzellen.Count(); ++i) {
    auto* f = static_cast<TQVTXML*>(parzellen.Items(i));
    const std::string sNutzung = U(q->NutzungsartGet(f));
    EXPECT_EQ(sNutzung, VollerSchnitt(*q, f, nutzungen)) << i;
    EXPECT_EQ(U(q->BaulastnrGet(f)), VollerSchnitt(*q, f, baulasten)) << i;
    if (sNutzung.find(',') != std::string::npos) ++iMehrereNutzungen;
    if (!q->BaulastnrGet(f).empty()) ++iMitBaulast;

    // the neighbours: every other parcel that meets it, touching counts
    const UString sEigene = GMLIDGet(f);
    // A hit on the parcel itself gives no name, so the full scan lists every other parcel that
    // meets this one. The scan runs with oFlaechenteile set.
    const std::vector<std::pair<RawBytes, TNamensgeber>> andere{
        {"adv:AX_Flurstueck", [&](TQVTXML& x) -> std::optional<UString> {
           if (GMLIDGet(&x) == sEigene) return std::nullopt;
           return GMLIDGet(&x);
         }}};
    TStringList nachbarn;
    q->NachbarnGet(sEigene, &nachbarn);
    // NachbarnGet's list is sorted without regard to case so that it joins in the same order as
    // the scan.
    nachbarn.SetCaseSensitive(false);
    nachbarn.SetSorted(true);
    std::string sIst;
    for (int k = 0; k < nachbarn.Count(); ++k) sIst += (k > 0 ? ", " : "") + U(nachbarn[k]);
    EXPECT_EQ(sIst, VollerSchnitt(*q, f, andere, true)) << i;
  }
  // a land use that leaves a parcel out only touches it: fewer parcels have several
  EXPECT_GT(iMehrereNutzungen, parzellen.Count() / 4);
  EXPECT_GT(iMitBaulast, 0);
}

namespace {

// The element with its name, value, attributes and children as one text.
std::string Baum(const TQVTXMLElement* e) {
  if (e == nullptr) return "<fehlt>";
  std::string s = "<" + std::string(e->GetName());
  for (int i = 0; i < e->GetAttributeCount(); ++i)
    s += " " + std::string(e->GetAttribute(i)->sName) + "=" + U(e->GetAttribute(i)->tValue.StringGet());
  s += ">" + U(e->tValue.StringGet());
  // Children are rendered recursively in order and each element closes with "</>", so two trees
  // are equal only with the same order, attributes and values.
  for (int i = 0; i < e->GetChildCount(); ++i) s += Baum(e->GetChild(i));
  return s + "</>";
}

}  // namespace

// A caller that reads only some children of an object gets those as the whole object has
// them, and the owner records read from such documents what they read from whole ones.
TEST_F(NASQuelle, ObjectsWithSomeFieldsGiveThemAsTheWholeObject) {
  Oeffnen(qvtADV60, "AdV-GID60.beo");
  // A lineage in the ISO metadata namespaces that names a processor organisation; SetHerkunft
  // reads it as ahGrundbuch.
  const std::string herkunft =
      "<qualitaetsangaben><AX_DQOhneDatenerhebung><herkunft><gmd:LI_Lineage"
      " xmlns:gmd=\"http://www.isotc211.org/2005/gmd\" xmlns:gco=\"http://www.isotc211.org/2005/gco\">"
      "<gmd:processStep><gmd:LI_ProcessStep><gmd:processor><gmd:CI_ResponsibleParty><gmd:organisationName>"
      "<gco:CharacterString>Grundbuchamt</gco:CharacterString></gmd:organisationName></gmd:CI_ResponsibleParty>"
      "</gmd:processor></gmd:LI_ProcessStep></gmd:processStep></gmd:LI_Lineage></herkunft></AX_DQOhneDatenerhebung>"
      "</qualitaetsangaben>";
  // Person E03 has two addresses, a back-reference to its name number and many name fields.
  // Address F02 fills many address and contact fields as well as the lineage.
  const std::string mehr =
      Member(
          "<AX_Person gml:id=\"DEBY000000000E03\"><lebenszeitintervall><AA_Lebenszeitintervall><beginnt>"
          "2001-01-01T00:00:00Z</beginnt></AA_Lebenszeitintervall></lebenszeitintervall><anrede>1000</anrede>"
          "<akademischerGrad>Dr.</akademischerGrad><vorname>Eva</vorname><namensbestandteil>von</namensbestandteil>"
          "<nachnameOderFirma>Berg</nachnameOderFirma><geburtsname>Tal</geburtsname><geburtsdatum>1970-02-03"
          "</geburtsdatum><beruf>Winzerin</beruf><rufname>Evi</rufname>" +
          Ref("hat", "DEBY000000000F02") + Ref("hat", "DEBY000000000F01") +
          Ref("inversZu_benennt", "DEBY000000000D02") + "</AX_Person>") +
      Member(
          "<AX_Namensnummer gml:id=\"DEBY000000000D02\"><laufendeNummerNachDIN1421>0001</laufendeNummerNachDIN1421>" +
          Ref("istBestandteilVon", "DEBY000000000C01") + Ref("benennt", "DEBY000000000E03") + "</AX_Namensnummer>") +
      Member(
          "<AX_Anschrift gml:id=\"DEBY000000000F02\"><ort_Post>Wien</ort_Post><ortsteil>Mitte</ortsteil>"
          "<bestimmungsland>\xC3\x96sterreich</bestimmungsland><postleitzahlPostzustellung>1010"
          "</postleitzahlPostzustellung><strasse>Ring</strasse><hausnummer>1</hausnummer><postfach>12</postfach>"
          "<postleitzahlPostfach>1011</postleitzahlPostfach><telefon>0043 1</telefon><fax>0043 2</fax>"
          "<weitereAdressen>eva@example.org</weitereAdressen><weitereAdressen>www.example.org</weitereAdressen>" +
          herkunft + Ref("inversZu_hat", "DEBY000000000E03") + "</AX_Anschrift>");
  ASSERT_TRUE(Laden({Datei("a.xml", Bestandsdatenauszug(kNS60, Inhalt() + mehr))}));

  const std::vector<RawBytes> person = {"moxtBasis:vorname", "moxtBasis:nachnameOderFirma", "moxtBasis:hat",
                                        "moxtBasis:lebenszeitintervall"};
  const std::vector<RawBytes> anschrift = {"moxtBasis:strasse", "moxtBasis:telefon", "moxtBasis:qualitaetsangaben"};
  const struct {
    const char16_t* id;
    const char16_t* typ;
    const std::vector<RawBytes>& felder;
  } faelle[] = {
      {u"DEBY000000000E03", u"moxtBasis:AX_Person", person},
      {u"DEBY000000000E01", u"moxtBasis:AX_Person", person},
      {u"DEBY000000000F02", u"moxtBasis:AX_Anschrift", anschrift},
      {u"DEBY000000000F01", u"moxtBasis:AX_Anschrift", anschrift},
      {u"DEBY000000000C01", u"moxtBasis:AX_Buchungsblatt", {"moxtBasis:inversZu_istBestandteilVon"}},
      {u"DEBY000000000D02", u"moxtBasis:AX_Namensnummer", {"moxtBasis:benennt", "moxtBasis:fehlt"}},
  };
  // A load of selected fields must give the same root name, the same identifier and the same
  // requested children as the whole load. "moxtBasis:fehlt", which neither load has, compares as
  // missing in both.
  for (const auto& f : faelle) {
    SCOPED_TRACE(U(f.id));
    const std::unique_ptr<TQVTXML> ganz = q->LoadTERAXXMLObjekt(f.id, f.typ);
    const std::unique_ptr<TQVTXML> teil = q->LoadTERAXXMLObjektFelder(f.id, f.typ, f.felder);
    ASSERT_NE(ganz, nullptr);
    ASSERT_NE(teil, nullptr);
    EXPECT_EQ(teil->GetRoot()->GetName(), ganz->GetRoot()->GetName());
    EXPECT_EQ(GMLIDGet(teil.get()), GMLIDGet(ganz.get()));
    for (const RawBytes& feld : f.felder)
      EXPECT_EQ(Baum(teil->GetRoot()->ChildFind(feld)), Baum(ganz->GetRoot()->ChildFind(feld))) << feld;
    // Another type is turned away as by the whole load.
    EXPECT_EQ(q->LoadTERAXXMLObjektFelder(f.id, u"moxtBasis:AX_Flurstueck", f.felder), nullptr);
  }
  // What is not asked for is left out: the person's name numbers, the address's owner.
  auto p = q->LoadTERAXXMLObjektFelder(u"DEBY000000000E03", u"moxtBasis:AX_Person", person);
  EXPECT_EQ(p->GetRoot()->ChildFind("moxtBasis:inversZu_benennt"), nullptr);
  EXPECT_NE(q->LoadTERAXXMLObjekt(u"DEBY000000000E03", u"")->GetRoot()->ChildFind("moxtBasis:inversZu_benennt"),
            nullptr);

  // The records read the same from documents with the children they name.
  std::vector<RawBytes> adresse = TAdressdaten::Felder();
  for (const auto* teil : {&TKontaktdaten::Felder(), &TEintrag::HerkunftFelder()})
    adresse.insert(adresse.end(), teil->begin(), teil->end());
  for (const char16_t* id : {u"DEBY000000000E03", u"DEBY000000000E01", u"DEBY000000000E02"}) {
    TPersonendaten ganz, teil;
    ganz.Load(q->LoadTERAXXMLObjekt(id, u"moxtBasis:AX_Person").get());
    teil.Load(q->LoadTERAXXMLObjektFelder(id, u"moxtBasis:AX_Person", TPersonendaten::Felder()).get());
    // A person record read from a load of TPersonendaten::Felder() must equal the record read from
    // the whole document.
    EXPECT_TRUE(teil.IsEqual(&ganz)) << U(id);
    EXPECT_EQ(teil.ID, ganz.ID);
  }
  for (const char16_t* id : {u"DEBY000000000F02", u"DEBY000000000F01"}) {
    SCOPED_TRACE(U(id));
    const std::unique_ptr<TQVTXML> ganz = q->LoadTERAXXMLObjekt(id, u"moxtBasis:AX_Anschrift");
    const std::unique_ptr<TQVTXML> teil = q->LoadTERAXXMLObjektFelder(id, u"moxtBasis:AX_Anschrift", adresse);
    TAdressdaten ag, at;
    ag.Load(ganz.get());
    at.Load(teil.get());
    EXPECT_TRUE(at.IsEqual(&ag));
    EXPECT_EQ(at.ID, ag.ID);
    TKontaktdaten kg, kt;
    kg.Load(ganz.get());
    kt.Load(teil.get());
    for (auto liste : {&TKontaktdaten::Telefon, &TKontaktdaten::Fax, &TKontaktdaten::Handy, &TKontaktdaten::Email,
                       &TKontaktdaten::Web})
      EXPECT_EQ(U(std::as_const(kt.*liste)->GetText()), U(std::as_const(kg.*liste)->GetText()));
    TEintrag eg, et;
    eg.SetHerkunft(ganz.get());
    et.SetHerkunft(teil.get());
    EXPECT_EQ(et.Herkunft, eg.Herkunft);
  }
  // The fixture has what the records read.
  TAdressdaten wien;
  wien.Load(q->LoadTERAXXMLObjekt(u"DEBY000000000F02", u"").get());
  // Ort joins country, town and district with ", ".
  EXPECT_EQ(U(wien.Ort), "\xC3\x96sterreich, Wien, Mitte");
  TEintrag grundbuch;
  grundbuch.SetHerkunft(q->LoadTERAXXMLObjekt(u"DEBY000000000F02", u"").get());
  EXPECT_EQ(grundbuch.Herkunft, ahGrundbuch);
}
