/*
 * Tests the owner import. Parcel, booking, sheet, name-number, person and address documents are
 * built as XML strings and served by id through an in-memory data source that counts its loads.
 * The tests then check the entries TEigentuemerImport adds to a shared entry list. The fixture
 * wires the source, options, office and lists into one environment, and each import runs
 * DatenSuchen and then EintraegeNeu. The checks cover entry fields, duplicates across repeated
 * imports, load counts that show which objects were read again, cyclic bookings, missing objects
 * and several free helpers. A last test repeats the chain against the simulated CAD.
 */
#include "transfer/eigentuemerimport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/qvtnumbers.h"
#include "datasources/datenquelle.h"
#include "datasources/datenquelleterax.h"
#include "datasources/defs.h"
#include "datasources/teraxxmlobjekt.h"
#include "datasources/tests/objektfixtures.h"
#include "datasources/cad/teraxsimulation.h"
#include "platform/rtl.h"
#include "transfer/geobuero.h"
#include "transfer/namensabgleich.h"
#include "transfer/optionen.h"

namespace {

// ---- object documents ------------------------------------------------------------------

std::string Wurzel(const std::string& typ, const std::string& id, const std::string& inhalt) {
  // The Name attribute carries the id, and TObjektQuelle::Add reads its key from that attribute,
  // so every document built here can be stored by id. Content is inserted as given, without
  // escaping.
  return "<" + typ + " xmlns=\"" + TERAXNamespaceURI(cMoxtBasis) +
         "\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" Name=\"" + id + "\">" + inhalt + "</" + typ + ">";
}

// Builds one child per id. For example, Liste("hat", "AX_Anschrift", {"A1", "A2"}) gives
// <hat><AX_Anschrift>A1</AX_Anschrift><AX_Anschrift>A2</AX_Anschrift></hat>, and an empty id list
// gives an empty element.
std::string Liste(const std::string& element, const std::string& kindtyp, const std::vector<std::string>& ids) {
  std::string s = "<" + element + ">";
  for (const auto& id : ids) s += "<" + kindtyp + ">" + id + "</" + kindtyp + ">";
  return s + "</" + element + ">";
}

// A ring of easting/northing pairs (closed by repeating the first).
std::string Ring(const std::vector<std::pair<double, double>>& p) {
  std::string s;
  // Truncates toward zero and appends ".0", so fractional coordinates lose their fraction; the
  // tests use only whole metres.
  auto zahl = [](double v) { return std::to_string(static_cast<long long>(v)) + ".0"; };
  // Runs size()+1 times, and i % size wraps the last index back to the first point, so four
  // corners give five coordinate pairs.
  for (size_t i = 0; i <= p.size(); ++i) {
    const auto& q = p[i % p.size()];
    s += zahl(q.first) + " " + zahl(q.second) + " ";
  }
  return "<gml:LinearRing><gml:posList>" + s + "</gml:posList></gml:LinearRing>";
}

// A square parcel [l, l+w]² of zone 32 (with an optional hole) and its bounding box.
std::string Geometrie(double l, double u, double w, double lochRand = 0) {
  // The local offsets l, u and w are added to fixed bases, and tests subtract the same bases
  // again. For example, Geometrie(0, 0, 10) spans 32400000..32400010 by 5500000..5500010, whose
  // centre 32400005/5500005 the first test expects as Rechtswert and Hochwert.
  const double L = 32400000 + l, U0 = 5500000 + u;
  std::string loch;
  // The hole is the square inset by lochRand on every side. Geometrie(0, 0, 30, 10) gives a hole
  // at 10..20 inside 0..30, which covers the centre 15/15.
  if (lochRand > 0)
    loch = "<gml:interior>" +
           Ring({{L + lochRand, U0 + lochRand},
                 {L + lochRand, U0 + w - lochRand},
                 {L + w - lochRand, U0 + w - lochRand},
                 {L + w - lochRand, U0 + lochRand}}) +
           "</gml:interior>";
  // The bounding-box values are written as plain integers, unlike the ".0" coordinates of the
  // rings.
  auto ganz = [](double v) { return std::to_string(static_cast<long long>(v)); };
  return "<position><gml:Surface srsName=\"urn:adv:crs:ETRS89_UTM32\"><gml:patches><gml:PolygonPatch><gml:exterior>" +
         Ring({{L, U0}, {L + w, U0}, {L + w, U0 + w}, {L, U0 + w}}) + "</gml:exterior>" + loch +
         "</gml:PolygonPatch></gml:patches></gml:Surface></position><PositionGrenzeLinks>" + ganz(L) +
         "</PositionGrenzeLinks><PositionGrenzeRechts>" + ganz(L + w) + "</PositionGrenzeRechts><PositionGrenzeUnten>" +
         ganz(U0) + "</PositionGrenzeUnten><PositionGrenzeOben>" + ganz(U0 + w) + "</PositionGrenzeOben>";
}

// Gemarkung 07/1234, district membership 07/3/15/000/1, area 100 and number 12/3 are fixed; the
// first test expects Gemarkung "071234" and Gemeindeschluessel "073150001" from them. Extra
// elements go before the 10 m square geometry.
std::string Flurstueck(const std::string& id, const std::string& buchung, const std::string& flur = "7",
                       const std::string& extra = "") {
  return Wurzel("AX_Flurstueck", id,
                "<gemarkung><land>07</land><gemarkungsnummer>1234</gemarkungsnummer></gemarkung>"
                "<gemeindezugehoerigkeit><land>07</land><regierungsbezirk>3</regierungsbezirk><kreis>15</kreis>"
                "<gemeinde>000</gemeinde><gemeindeteil>1</gemeindeteil></gemeindezugehoerigkeit>"
                "<flurnummer>" +
                    flur +
                    "</flurnummer><amtlicheFlaeche>100</amtlicheFlaeche>"
                    "<flurstuecksnummer><zaehler>12</zaehler><nenner>3</nenner></flurstuecksnummer>"
                    "<istGebucht>" +
                    buchung + "</istGebucht>" + extra + Geometrie(0, 0, 10));
}

// The ids in an are written as inversZu_an, meaning bookings that point at this one; the element
// is left out when the list is empty. The default type is 1100.
std::string Buchung(const std::string& id, const std::string& blatt, const std::string& nr,
                    const std::vector<std::string>& an = {}, const std::string& art = "1100") {
  return Wurzel("AX_Buchungsstelle", id,
                "<buchungsart>" + art + "</buchungsart><laufendeNummer>" + nr + "</laufendeNummer><istBestandteilVon>" +
                    blatt + "</istBestandteilVon>" + (an.empty() ? "" : Liste("inversZu_an", "AX_Buchungsstelle", an)));
}

// The last four characters of the identifier become the sheet number, so "071234000001234" gives
// "1234", the expected Grundbuchblatt. The identifier therefore needs at least four characters.
// The part list may also name bookings, which some tests do on purpose.
std::string Blatt(const std::string& id, const std::string& kennzeichen, const std::vector<std::string>& nn) {
  return Wurzel("AX_Buchungsblatt", id,
                "<buchungsblattkennzeichen>" + kennzeichen +
                    "</buchungsblattkennzeichen>"
                    "<buchungsblattnummerMitBuchstabenerweiterung>" +
                    kennzeichen.substr(kennzeichen.size() - 4) + "</buchungsblattnummerMitBuchstabenerweiterung>" +
                    Liste("inversZu_istBestandteilVon", "AX_Namensnummer", nn));
}

std::string Namensnummer(const std::string& id, const std::string& person) {
  return Wurzel("AX_Namensnummer", id, "<benennt>" + person + "</benennt>");
}

// Addresses are linked through hat, and the element is omitted for a person without addresses.
std::string Person(const std::string& id, const std::string& vorname, const std::string& nachname,
                   const std::vector<std::string>& anschriften) {
  return Wurzel("AX_Person", id,
                "<vorname>" + vorname + "</vorname><nachnameOderFirma>" + nachname + "</nachnameOderFirma>" +
                    (anschriften.empty() ? "" : Liste("hat", "AX_Anschrift", anschriften)));
}

// Postcode, street and house number are fixed. A non-empty herkunft is written as the organisation
// name of a processing step in the quality data, and the origin test tells the land-register and
// cadastre addresses apart by it.
std::string Anschrift(const std::string& id, const std::string& ort, const std::string& herkunft = "") {
  std::string q;
  if (!herkunft.empty())
    q = "<qualitaetsangaben><herkunft><processStep><LI_ProcessStep><processor><CI_ResponsibleParty><organisationName>" +
        herkunft +
        "</organisationName></CI_ResponsibleParty></processor></LI_ProcessStep></processStep></herkunft>"
        "</qualitaetsangaben>";
  return Wurzel("AX_Anschrift", id,
                "<postleitzahlPostzustellung>55122</postleitzahlPostzustellung><ort_Post>" + ort +
                    "</ort_Post><strasse>Weg</strasse><hausnummer>1</hausnummer>" + q);
}

// A data source over object documents held as texts; counts its loads.
class TObjektQuelle : public TDatenquelle {
 public:
  // Maps each id to its document text.
  std::map<std::string, std::string> objekte;
  // Counts every call to LoadTERAXXMLObjekt, failed ones included, so tests can see which objects
  // an import had to read again.
  int iLadungen = 0;

  void Add(const std::string& text) {
    // The key is the text between the first Name=" and the next quote. Adding a text with an
    // existing id replaces the stored one.
    const auto p = text.find("Name=\"") + 6;
    objekte[text.substr(p, text.find('"', p) - p)] = text;
  }
  UString ProjektnameGet() override { return UString(); }
  RawBytes LagesystemGet() override { return "ETRS89_UTM32"; }
  // Returns null when the id is unknown or when the root element name differs from the requested
  // type. This is how a booking listed among a sheet's parts fails when it is asked for as a name
  // number, yet still counts as a load.
  std::unique_ptr<TQVTXML> LoadTERAXXMLObjekt(const UString& sGMLID, const UString& sObjekttyp) override {
    ++iLadungen;
    auto it = objekte.find(UStringToUtf8(sGMLID));
    if (it == objekte.end()) return nullptr;
    auto doc = MakeTERAXXMLObjektFromString(Utf8ToUString(it->second));
    if (!doc || UStringToUtf8(sObjekttyp) != doc->GetRoot()->GetName()) return nullptr;
    return doc;
  }
  bool NachbarnGet(const UString&, TStringList*) override { return false; }
  UString GemeindenamenGet(const UString&) override { return UString(); }
  // Only district key 071234 has a name, which the first test finds again in the district list.
  UString GemarkungsnamenGet(const UString& s) override { return s == u"071234" ? u"Gonsenheim" : UString(); }
  UString KatalogeintragGet(const UString&) override { return UString(); }
  bool FlurstueckeGet(TObjectList*) override { return false; }
  bool PersonenGet(TObjectList*) override { return false; }
  bool AntragsgebietFlurstueckeGet(TStringList*) override { return false; }
  // Fixed values that the first test expects as Baulastnr and Nutzungsart.
  UString BaulastnrGet(TQVTXML*) override { return u"B 12"; }
  UString NutzungsartGet(TQVTXML*) override { return u"Wald"; }
};

// Assumes the list holds TEintrag objects, as the import appends them.
TEintrag* Eintrag(const TObjectList& l, int i) { return static_cast<TEintrag*>(l.Items(i)); }

class Eigentuemerimport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Type 5 (ST) is the one every entry gets in these tests, and 7 (EB) is added for a hereditary
    // building right. Infotype 2 is what the default option yields in the first test.
    geo.Adresstypen = {{5, u"ST", u"Standard"}, {7, u"EB", u"Erbbauberechtigt"}, {9, u"EI", u"Eigentümer"}};
    geo.Flurstuecksinfotypen = {{1, u"A", U8("altes Flurstück")}, {2, u"N", U8("neues Flurstück")}};
    // The global lookup captures this fixture's office. TearDown clears it so no later code calls
    // a lambda that holds a destroyed fixture.
    pfGetFlurstuecksinfotypID = [this](const UString& s) { return GetFlurstuecksinfotypID(&geo, s); };
  }
  void TearDown() override { pfGetFlurstuecksinfotypID = nullptr; }

  // Each environment points at the fixture members, so entries and district names build up across
  // imports within one test. OnEintragNeu records every new entry together with its picture code
  // in zeilen.
  TEigentuemerImportUmgebung Umgebung() {
    TEigentuemerImportUmgebung u;
    u.obDatenquelle = &quelle;
    u.optionen = &optionen;
    u.obGeobuero = &geo;
    u.obListEintraege = &eintraege;
    u.obListGemarkung = &gemarkungen;
    u.OnEintragNeu = [this](TEintrag* e, int bild) { zeilen.emplace_back(e, bild); };
    return u;
  }
  // A fresh importer is built on every call, so anything a later call knows of earlier ones
  // reaches it only through the environment, for example the entry list. Returns the number of
  // entries added by this call.
  int Importieren(const UString& sFlurstueck) {
    TEigentuemerImport imp(Umgebung());
    imp.DatenSuchen(sFlurstueck);
    return imp.EintraegeNeu();
  }

  TObjektQuelle quelle;
  TOptionen optionen;
  TGeobuero geo;
  TObjectList eintraege{true};
  TObjectList gemarkungen{true};
  std::vector<std::pair<TEintrag*, int>> zeilen;
};

}  // namespace

TEST_F(Eigentuemerimport, TwoPersonsOnOneSheetGiveTwoEntriesWithTheParcelData) {
  // A width of 3 pads the flur "7" to "007", as checked below.
  optionen.iFlurStellen = 3;
  quelle.Add(Flurstueck("F1", "B1"));
  quelle.Add(Buchung("B1", "S1", "0004"));
  quelle.Add(Blatt("S1", "071234000001234", {"N1", "N2"}));
  quelle.Add(Namensnummer("N1", "P1"));
  quelle.Add(Namensnummer("N2", "P2"));
  quelle.Add(Person("P1", "Hans", "Müller", {"A1"}));
  quelle.Add(Person("P2", "Erika", "Müller", {}));
  quelle.Add(Anschrift("A1", "Mainz"));

  ASSERT_EQ(Importieren(u"F1"), 2);
  ASSERT_EQ(eintraege.Count(), 2);
  const TEintrag* e1 = Eintrag(eintraege, 0);
  const TEintrag* e2 = Eintrag(eintraege, 1);
  EXPECT_EQ(e1->FlurstueckID, u"F1");
  EXPECT_EQ(e1->Person->ID, u"P1");
  EXPECT_EQ(e1->AdressID, u"A1");
  EXPECT_EQ(e1->Adresse->Ort, u"Mainz");
  EXPECT_EQ(e1->Kontaktdaten->Telefon->Count(), 1);
  EXPECT_EQ(e1->GetName(), U8("Müller, Hans"));
  // A person without an address gets the id made of parcel id, "|+|" and person id, which keeps
  // that entry distinct per parcel.
  EXPECT_EQ(e2->AdressID, u"F1|+|P2");  // a person without address
  EXPECT_TRUE(e2->Adresse->Ort.empty());
  for (const TEintrag* e : {e1, e2}) {
    EXPECT_TRUE(e->Checked);
    EXPECT_EQ(e->Flurstuecksnummer, u"12/3");
    EXPECT_EQ(e->Buchungsblattkennzeichen, u"071234000001234");
    EXPECT_EQ(e->AdresstypID, u"5");
    // -1 is expected for entries that have no office address.
    EXPECT_EQ(e->GEObueroAdressID, u"-1");
    const TFlurstuecksdaten& fd = *e->Flurstuecksdaten;
    EXPECT_EQ(fd.ID, u"F1");
    EXPECT_EQ(fd.Flurstueck, u"12/3");
    EXPECT_EQ(fd.Gemarkung, u"071234");
    EXPECT_EQ(fd.Gemeindeschluessel, u"073150001");
    EXPECT_EQ(fd.Flur, u"007");
    EXPECT_EQ(fd.Buchflaeche, u"100");
    EXPECT_EQ(fd.Grundbuchblatt, u"1234");
    EXPECT_EQ(fd.BuchungsNr, u"0004");
    // The centre of the 10 m square, written with two decimals.
    EXPECT_EQ(fd.Rechtswert, u"32400005.00");
    EXPECT_EQ(fd.Hochwert, u"5500005.00");
    EXPECT_EQ(fd.Baulastnr, u"B 12");
    EXPECT_EQ(fd.Nutzungsart, u"Wald");
    EXPECT_EQ(fd.GetFlurstuecksinfotyp(), U8("neues Flurstück"));
    EXPECT_EQ(fd.FlurstuecksinfotypID, u"2");
  }
  EXPECT_EQ(GemarkungsnameGet(&gemarkungen, u"071234"), u"Gonsenheim");
  ASSERT_EQ(zeilen.size(), 2u);
  EXPECT_EQ(zeilen[0].first, e1);
  EXPECT_EQ(zeilen[0].second, ciBildNeu);

  // The same parcel again adds nothing.
  EXPECT_EQ(Importieren(u"F1"), 0);
  EXPECT_EQ(eintraege.Count(), 2);
}

TEST_F(Eigentuemerimport, AddressesOfTheWrongOriginArePassedOver) {
  optionen.AdresseHerkunft = ahGrundbuch;
  quelle.Add(Flurstueck("F1", "B1"));
  quelle.Add(Buchung("B1", "S1", "1"));
  quelle.Add(Blatt("S1", "071234000000001", {"N1", "N2"}));
  quelle.Add(Namensnummer("N1", "P1"));
  quelle.Add(Namensnummer("N2", "P2"));
  // P1: only the second of three addresses is of the land register.
  quelle.Add(Person("P1", "Hans", "Berg", {"A1", "A2", "A3"}));
  quelle.Add(Anschrift("A1", "Kastel", "Kataster"));
  quelle.Add(Anschrift("A2", "Mainz", "Grundbuchamt"));
  quelle.Add(Anschrift("A3", "Bingen", "Kataster"));
  // P2: both of the cadastre; the last one still gives an entry, without address.
  quelle.Add(Person("P2", "Eva", "Tal", {"A4", "A5"}));
  quelle.Add(Anschrift("A4", "Worms", "Kataster"));
  quelle.Add(Anschrift("A5", "Speyer", "Kataster"));

  // P1 gives one entry, for A2, and P2 gives one entry with the parcel-person id because neither
  // of its addresses passes.
  ASSERT_EQ(Importieren(u"F1"), 2);
  EXPECT_EQ(Eintrag(eintraege, 0)->AdressID, u"A2");
  EXPECT_EQ(Eintrag(eintraege, 0)->Adresse->Ort, u"Mainz");
  EXPECT_EQ(Eintrag(eintraege, 0)->Herkunft, ahGrundbuch);
  EXPECT_EQ(Eintrag(eintraege, 1)->AdressID, u"F1|+|P2");
  EXPECT_TRUE(Eintrag(eintraege, 1)->Adresse->Ort.empty());

  // Imported again: neither the addressed entry nor the one without address comes twice.
  EXPECT_EQ(Importieren(u"F1"), 0);

  // With both origins allowed every address gives an entry.
  optionen.AdresseHerkunft = ahGrundbuchUndKataster;
  // Cleared so the earlier entries do not count as existing ones; 5 is P1's three addresses plus
  // P2's two.
  eintraege.Clear();
  EXPECT_EQ(Importieren(u"F1"), 5);
}

TEST_F(Eigentuemerimport, BookingsPointingAtTheParcelsBookingBringTheirOwners) {
  // B1 (sheet S1, owner P1) is pointed at by the hereditary building right B2 (sheet S2,
  // owner P2) and by the share B3 (sheet S3, owners P3 and P4).
  quelle.Add(Flurstueck("F1", "B1"));
  quelle.Add(Buchung("B1", "S1", "1", {"B2", "B3"}));
  quelle.Add(Buchung("B2", "S2", "2", {}, "2101"));
  quelle.Add(Buchung("B3", "S3", "3"));
  quelle.Add(Blatt("S1", "071234000000001", {"N1"}));
  quelle.Add(Blatt("S2", "071234000000002", {"N2"}));
  // B1 is loaded as a name number, fails on its type and yields no person.
  quelle.Add(Blatt("S3", "071234000000003", {"N3", "N4", "B1"}));  // a booking among the parts is passed over
  for (const char* n : {"1", "2", "3", "4"}) {
    quelle.Add(Namensnummer(std::string("N") + n, std::string("P") + n));
    quelle.Add(Person(std::string("P") + n, "V", std::string("Name") + n, {}));
  }

  ASSERT_EQ(Importieren(u"F1"), 4);
  // Each object (by id and type) is loaded once for the parcel: the parcel, three bookings,
  // three sheets, four name numbers and the booking asked for as one, four persons.
  EXPECT_EQ(quelle.iLadungen, 16);
  struct {
    const char16_t* person;
    const char16_t* kennzeichen;
    const char16_t* nr;
    const char16_t* typen;
  } const erwartet[] = {{u"P1", u"071234000000001", u"1", u"5"},
                        {u"P2", u"071234000000002", u"2", u"5|7"},
                        {u"P3", u"071234000000003", u"3", u"5"},
                        {u"P4", u"071234000000003", u"3", u"5"}};
  for (int i = 0; i < 4; ++i) {
    const TEintrag* e = Eintrag(eintraege, i);
    SCOPED_TRACE(i);
    EXPECT_EQ(e->Person->ID, erwartet[i].person);
    EXPECT_EQ(e->Buchungsblattkennzeichen, erwartet[i].kennzeichen);
    EXPECT_EQ(e->Flurstuecksdaten->BuchungsNr, erwartet[i].nr);
    EXPECT_EQ(e->AdresstypID, erwartet[i].typen);
  }

  // Without an "EB" type in the office the hereditary owner keeps the standard type alone.
  geo.Adresstypen.clear();
  // Cleared so the repeated import adds its entries again; index 1 is P2's entry.
  eintraege.Clear();
  Importieren(u"F1");
  EXPECT_EQ(Eintrag(eintraege, 1)->AdresstypID, u"5");
}

TEST_F(Eigentuemerimport, ParcelsOfOneSheetShareTheLoadedObjects) {
  // F1 and F2 are booked on B1 and B2 of one sheet, whose parts name B2 as well.
  quelle.Add(Flurstueck("F1", "B1"));
  quelle.Add(Flurstueck("F2", "B2"));
  quelle.Add(Buchung("B1", "S1", "1"));
  quelle.Add(Buchung("B2", "S1", "2"));
  quelle.Add(Blatt("S1", "071234000000001", {"N1", "N2", "B2"}));
  quelle.Add(Namensnummer("N1", "P1"));
  quelle.Add(Namensnummer("N2", "P2"));
  quelle.Add(Person("P1", "A", "Eins", {"A1"}));
  quelle.Add(Person("P2", "B", "Zwei", {}));
  quelle.Add(Anschrift("A1", "Mainz"));

  TEigentuemerImport imp(Umgebung());
  imp.DatenSuchen(u"F1");
  // F1, B1, S1, N1, N2, B2 asked for as a name number, P1, A1, P2
  EXPECT_EQ(quelle.iLadungen, 9);
  imp.DatenSuchen(u"F2");
  // F2 and B2 as a booking (not the failed load as a name number); the rest is at hand
  EXPECT_EQ(quelle.iLadungen, 11);
  // One importer collects both parcels, so four entries come out: two persons for each of the two
  // parcels, in import order.
  ASSERT_EQ(imp.EintraegeNeu(), 4);
  const struct {
    const char16_t* flurstueck;
    const char16_t* person;
    const char16_t* adresse;
    const char16_t* nr;
  } erwartet[] = {{u"F1", u"P1", u"A1", u"1"}, {u"F1", u"P2", u"F1|+|P2", u"1"},
                  {u"F2", u"P1", u"A1", u"2"}, {u"F2", u"P2", u"F2|+|P2", u"2"}};
  for (int i = 0; i < 4; ++i) {
    const TEintrag* e = Eintrag(eintraege, i);
    SCOPED_TRACE(i);
    EXPECT_EQ(e->FlurstueckID, erwartet[i].flurstueck);
    EXPECT_EQ(e->Person->ID, erwartet[i].person);
    EXPECT_EQ(e->AdressID, erwartet[i].adresse);
    EXPECT_EQ(e->Flurstuecksdaten->BuchungsNr, erwartet[i].nr);
  }
}

TEST_F(Eigentuemerimport, ManyHeldObjectsDropThoseTheLastParcelDidNotUse) {
  // F1 and F2 on sheet S1 of 300 owners, more objects than are held; F3 on S2 of one owner.
  std::vector<std::string> nn;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    nn.push_back("N" + n);
    quelle.Add(Namensnummer("N" + n, "P" + n));
    quelle.Add(Person("P" + n, "V", "Name" + n, {}));
  }
  quelle.Add(Blatt("S1", "071234000000001", nn));
  quelle.Add(Blatt("S2", "071234000000002", {"NQ"}));
  quelle.Add(Namensnummer("NQ", "Q"));
  quelle.Add(Person("Q", "Q", "Quer", {}));
  quelle.Add(Buchung("B1", "S1", "1"));
  quelle.Add(Buchung("B2", "S1", "2"));
  quelle.Add(Buchung("B3", "S2", "3"));
  for (const char* f : {"1", "2", "3"}) quelle.Add(Flurstueck(std::string("F") + f, std::string("B") + f));

  TEigentuemerImport imp(Umgebung());
  const struct {
    const char16_t* flurstueck;
    int iLadungen;
  } schritte[] = {
      {u"F1", 603},  // F1, B1, S1, 300 name numbers, 300 persons
      {u"F2", 2},    // F2 and B2: the persons of the parcel before are at hand
      {u"F3", 5},    // F3, B3, S2, NQ and Q; then only what F3 used is kept
      {u"F1", 302},  // F1, B1 and the persons again; the sheet was read before
  };
  for (const auto& s : schritte) {
    const int iVorher = quelle.iLadungen;
    imp.DatenSuchen(s.flurstueck);
    EXPECT_EQ(quelle.iLadungen - iVorher, s.iLadungen) << UStringToUtf8(s.flurstueck);
  }
  // 601 = 300 owners for F1, 300 for F2 and Q for F3; the repeated F1 adds no entry.
  EXPECT_EQ(imp.EintraegeNeu(), 601);
}

TEST_F(Eigentuemerimport, AChainOfBookingsLeadingBackToItselfEnds) {
  quelle.Add(Flurstueck("F1", "B1"));
  // B1 names itself, and B1 → B2 → B3 → B1 forms a loop; the import still has to end.
  quelle.Add(Buchung("B1", "S1", "1", {"B2", "B1"}));  // itself, and a circle through B2 and B3
  quelle.Add(Buchung("B2", "S2", "2", {"B3"}));
  quelle.Add(Buchung("B3", "S1", "3", {"B1", "B2"}));
  quelle.Add(Blatt("S1", "071234000000001", {"N1"}));
  quelle.Add(Blatt("S2", "071234000000002", {"N2"}));
  quelle.Add(Namensnummer("N1", "P1"));
  quelle.Add(Namensnummer("N2", "P2"));
  quelle.Add(Person("P1", "A", "Eins", {}));
  quelle.Add(Person("P2", "B", "Zwei", {}));

  // Each of the two persons on S1 and S2 gives one entry despite the loops. The load bound only
  // shows that the walk ends.
  EXPECT_EQ(Importieren(u"F1"), 2);
  EXPECT_LT(quelle.iLadungen, 200);
}

TEST_F(Eigentuemerimport, MissingObjectsEndTheirBranchQuietly) {
  quelle.Add(Flurstueck("F1", "B1"));
  quelle.Add(Flurstueck("F2", "B9"));  // booking missing
  quelle.Add(Buchung("B1", "S1", "1"));
  quelle.Add(Blatt("S1", "071234000000001", {"N1", "N2", "N3"}));
  quelle.Add(Namensnummer("N1", "P9"));  // person missing
  quelle.Add(Namensnummer("N2", "P2"));
  quelle.Add(Person("P2", "B", "Zwei", {"A9"}));  // address missing

  // F0 is unknown and F2's booking is missing, so both end without entries.
  EXPECT_EQ(Importieren(u"F0"), 0);
  EXPECT_EQ(Importieren(u"F2"), 0);
  // N1's person is missing and N3 does not exist at all, so only P2 remains. Its missing address
  // A9 falls back to the parcel-person id.
  ASSERT_EQ(Importieren(u"F1"), 1);
  EXPECT_EQ(Eintrag(eintraege, 0)->AdressID, u"F1|+|P2");

  // Without a data source nothing happens.
  TEigentuemerImportUmgebung u = Umgebung();
  u.obDatenquelle = nullptr;
  TEigentuemerImport imp(u);
  // Without a data source DatenSuchen returns null.
  EXPECT_EQ(imp.DatenSuchen(u"F1"), nullptr);
}

TEST_F(Eigentuemerimport, PersonsWithoutParcel) {
  quelle.Add(Person("P1", "Hans", "Berg", {"A1", "A2"}));
  quelle.Add(Anschrift("A1", "Mainz"));
  quelle.Add(Anschrift("A2", "Bingen"));
  optionen.oNeuAnhaken = false;
  TEigentuemerImport imp(Umgebung());
  auto person = quelle.LoadTERAXXMLObjekt(u"P1", cTypPerson);
  // Without a parcel, each of the person's two addresses gives one entry, and the last one is
  // returned. Its parcel fields stay empty. Because oNeuAnhaken is false, the entry is not
  // checked.
  TEintrag* letzter = imp.PersonenEintragen(nullptr, person.get(), false);
  ASSERT_EQ(eintraege.Count(), 2);
  EXPECT_EQ(letzter, Eintrag(eintraege, 1));
  EXPECT_EQ(letzter->AdressID, u"A2");
  EXPECT_TRUE(letzter->FlurstueckID.empty());
  EXPECT_TRUE(letzter->Flurstuecksdaten->ID.empty());
  EXPECT_FALSE(letzter->Checked);
}

// "<automatisch>" chooses the new type unless NASDaten is JA or the lifetime has ended. "<leer>"
// and unknown names give no type, and a type's own name selects that type. A four-digit flur is
// kept whole.
TEST_F(Eigentuemerimport, ParcelInformationTypeByTheOption) {
  struct {
    const char* option;
    std::string extra;
    const char* typ;
  } const faelle[] = {
      {"<automatisch>", "", "neues Flurstück"},
      {"<automatisch>", "<NASDaten>JA</NASDaten>", "altes Flurstück"},
      {"<automatisch>", "<lebenszeitintervall><beginnt>2001</beginnt><endet>2009</endet></lebenszeitintervall>",
       "altes Flurstück"},
      {"<leer>", "", ""},
      {"Unbekannt", "", ""},
      {"altes Flurstück", "", "altes Flurstück"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.typ);
    optionen.sFlurstuecksinfo = U8(f.option);
    quelle.objekte.clear();
    quelle.Add(Flurstueck("F1", "B1", "1234", f.extra));
    quelle.Add(Buchung("B1", "S1", "1"));
    quelle.Add(Blatt("S1", "071234000000001", {"N1"}));
    quelle.Add(Namensnummer("N1", "P1"));
    quelle.Add(Person("P1", "A", "Eins", {}));
    eintraege.Clear();
    ASSERT_EQ(Importieren(u"F1"), 1);
    EXPECT_EQ(Eintrag(eintraege, 0)->Flurstuecksdaten->GetFlurstuecksinfotyp(), U8(f.typ));
    EXPECT_EQ(Eintrag(eintraege, 0)->Flurstuecksdaten->Flur, u"1234");
  }
}

TEST(Eigentuemerhilfen, FlurPaddingAndDistrictCache) {
  // Zeros are added on the left up to the width. A longer flur is not shortened, and width 0
  // leaves the value as it is.
  EXPECT_EQ(FlurAuffuellen(u"7", 3), u"007");
  EXPECT_EQ(FlurAuffuellen(u"1234", 3), u"1234");
  EXPECT_EQ(FlurAuffuellen(u"7", 0), u"7");
  TObjectList l(true);
  EXPECT_EQ(GemarkungsnameGet(&l, u"1"), u"");
  GemarkungsnameSetzen(&l, u"1", u"A");
  GemarkungsnameSetzen(&l, u"2", u"B");
  // Setting an existing key replaces its name instead of adding an item, so two items remain.
  GemarkungsnameSetzen(&l, u"1", u"C");
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(GemarkungsnameGet(&l, u"1"), u"C");
  // A null list gives an empty name.
  EXPECT_EQ(GemarkungsnameGet(nullptr, u"1"), u"");
}

TEST(Eigentuemerhilfen, ReferencePointInsideTheParcel) {
  auto doc = [](const std::string& geometrie) {
    return MakeTERAXXMLObjektFromString(Utf8ToUString(Wurzel("AX_Flurstueck", "F1", geometrie)));
  };
  Extended r = 0, h = 0;
  // A square: its own reference point, the centre.
  ASSERT_TRUE(PositionErmitteln(doc(Geometrie(0, 0, 10)).get(), "ETRS89_UTM32", r, h));
  EXPECT_NEAR(static_cast<double>(r), 32400005, 1e-6);
  EXPECT_NEAR(static_cast<double>(h), 5500005, 1e-6);
  // A ring whose centre lies in the hole: a point on the ring.
  ASSERT_TRUE(PositionErmitteln(doc(Geometrie(0, 0, 30, 10)).get(), "ETRS89_UTM32", r, h));
  const double x = static_cast<double>(r) - 32400000, y = static_cast<double>(h) - 5500000;
  EXPECT_TRUE(x > 0 && x < 30 && y > 0 && y < 30) << x << " " << y;
  EXPECT_FALSE(x > 10 && x < 20 && y > 10 && y < 20) << x << " " << y;
  // No geometry: none, also when the bounds claim a huge box.
  EXPECT_FALSE(PositionErmitteln(doc("").get(), "ETRS89_UTM32", r, h));
  // Bounds alone are not enough; without a surface no position is found, and the easting is then
  // an invalid float.
  EXPECT_FALSE(PositionErmitteln(doc("<PositionGrenzeLinks>0</PositionGrenzeLinks><PositionGrenzeRechts>100000000"
                                     "</PositionGrenzeRechts><PositionGrenzeUnten>0</PositionGrenzeUnten>"
                                     "<PositionGrenzeOben>100000000</PositionGrenzeOben>")
                                     .get(),
                                 "ETRS89_UTM32", r, h));
  EXPECT_TRUE(IsInvalidFloat(r));
  EXPECT_FALSE(PositionErmitteln(nullptr, "ETRS89_UTM32", r, h));
}

// The same chain read from the simulated CAD through its data source.
TEST(EigentuemerimportCAD, ImportsTheOwnersOfACADParcel) {
  // The simulation is set up with empty command-line parameters, a federal state, a coordinate
  // system and the fixture objects, and is then registered as active for TDatenquelleTERAX to
  // connect to.
  CommandLineParametersSet({});
  auto cad = TTERAXSimulation::Create();
  cad->InformationSetzen(u"BUNDESLAND", u"RP");
  cad->InformationSetzen(u"BEZUG.LAGE", u"ETRS89_UTM32");
  for (const auto& [id, text] : fixtures::Objects())
    ASSERT_TRUE(cad->ObjektHinzufuegen(U8(fixtures::WithNamespaces(text).c_str()))) << id;
  cad->AktivRegistrieren();
  {
    TDatenquelleTERAX quelle;
    ASSERT_TRUE(quelle.Connect());
    TObjectList eintraege(true);
    TOptionen optionen;
    TEigentuemerImportUmgebung u;
    u.obDatenquelle = &quelle;
    u.optionen = &optionen;
    // No office is given here; the import still yields two entries for the fixture parcel.
    u.obListEintraege = &eintraege;
    TEigentuemerImport imp(u);
    EXPECT_NE(imp.DatenSuchen(u"DERP1234000002DE"), nullptr);
    ASSERT_EQ(eintraege.Count(), 2);
    const auto* e = static_cast<TEintrag*>(eintraege.Items(0));
    EXPECT_EQ(e->GetName(), U8("von Müller, Hans"));
    EXPECT_EQ(e->AdressID, u"DERP12340000A001");
    EXPECT_EQ(e->Adresse->Ort, u"Mainz, Gonsenheim");
    EXPECT_EQ(e->Buchungsblattkennzeichen, u"071234000001234");
    EXPECT_EQ(e->Flurstuecksnummer, u"12/3");
    EXPECT_EQ(e->Flurstuecksdaten->BuchungsNr, u"1");
    EXPECT_EQ(static_cast<TEintrag*>(eintraege.Items(1))->GetName(), U8("von Müller, Erika"));
    // Nothing is added a second time.
    imp.DatenSuchen(u"DERP1234000002DE");
    EXPECT_EQ(eintraege.Count(), 2);
  }
  cad->Abmelden();
  CommandLineParametersReset();
}
