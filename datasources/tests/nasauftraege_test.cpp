/*
 * Tests how NAS orders of several kinds are read into the in-memory file: update orders, set-up
 * orders, user-related updates, GB orders and reservation results. Each test builds the XML from
 * the fixture helpers and the local helpers below, reads it with Lesen, and then checks the stored
 * objects, their lifetime intervals, the QVT attributes and the delete lists. The expectations
 * show that a gml:id with a timestamp suffix is a version: the newest version is kept under the
 * 16-character identifier, and older versions keep their full identifier and get an end.
 */
#include <gtest/gtest.h>

#include "datasources/nasdatei.h"
#include "datasources/teraxxmlobjekt.h"
#include "datasources/tests/nasfixtures.h"

using namespace nasfixtures;

namespace {

// Puts the operations into a wfs:Transaction inside the container element, which is
// geaenderteObjekte by default and neueObjekte for set-up orders. The coordinate statement in
// front of it is why the tests expect sStandardsystemLage to be ETRS89_UTM32.
std::string Auftrag(const std::string& root, const std::string& ns, const std::string& ops,
                    const std::string& behaelter = "geaenderteObjekte") {
  return NASDokument(root, ns,
                     Koordinatenangaben("urn:adv:crs:ETRS89_UTM32") + "<" + behaelter + "><wfs:Transaction>" + ops +
                         "</wfs:Transaction></" + behaelter + ">");
}

// Builds the 6.0 filter form; the 7.1 test shows that this form is not counted there.
std::string OGCFilter(const std::string& fid) {
  return "<ogc:Filter><ogc:FeatureId fid=\"" + fid + "\"/></ogc:Filter>";
}

// The filter may be empty, which gives a deletion without any identifier.
std::string Delete(const std::string& typ, const std::string& filter) {
  return "<wfs:Delete typeName=\"" + typ + "\">" + filter + "</wfs:Delete>";
}

// The result of ChildValueGet is ignored, so a null element or a missing path both come back as an
// empty text instead of failing.
RawBytes Wert(TQVTXMLElement* e, std::vector<RawBytes> pfad) {
  RawBytes s;
  if (e != nullptr) e->ChildValueGet(pfad, s);
  return s;
}

// Input elements are written without a prefix, but they are read back under adv:, because the
// reader stores objects with that prefix.
RawBytes Beginnt(TQVTXMLElement* e) {
  return Wert(e, {"adv:lebenszeitintervall", "adv:AA_Lebenszeitintervall", "adv:beginnt"});
}
RawBytes Endet(TQVTXMLElement* e) {
  return Wert(e, {"adv:lebenszeitintervall", "adv:AA_Lebenszeitintervall", "adv:endet"});
}
RawBytes Attribut(const TQVTXMLElement* e, const char* name) {
  RawBytes s;
  if (e != nullptr) e->AttributeGet(name, s);
  return s;
}

}  // namespace

TEST(NASAuftraege, UpdateOrderStoresVersionHistory) {
  ScratchDir dir;
  auto u = Umgebung(dir, qvtADV60);
  TALKISNASDateiRAM d(u.get());
  // Turned on so that the QVTOperator attribute can be checked below; the deletion test leaves it
  // off.
  d.oOperatorAttribut = true;
  // Includes an element without an identifier and an unknown operation; the read must skip both
  // and still succeed, which leaves 4 objects: the building, the case, and the old and current
  // parcel.
  const std::string ops =
      "<wfs:Insert><AX_Gebaeude gml:id=\"DEGB000000000001\"/></wfs:Insert>"
      "<wfs:Insert><AX_Fortfuehrungsfall gml:id=\"DEFF000000000001\"/>"
      "<AX_Flurstueck gml:id=\"DEFS00000000000120100101T100000Z\"><a/></AX_Flurstueck><ohneID/></wfs:Insert>"
      "<wfsext:Replace><AX_Flurstueck gml:id=\"DEFS00000000000120100202T100000Z\"><b/></AX_Flurstueck>" +
      OGCFilter("DEFS00000000000120100101T100000Z") + "</wfsext:Replace><wfs:Unbekannt/>";
  ASSERT_TRUE(Lesen(d, Auftrag("AX_Fortfuehrungsauftrag", kNS60, ops)));
  // Update orders ask for objects to be reloaded from the database.
  EXPECT_TRUE(d.oObjekteAusDBNachladen);
  EXPECT_EQ(d.sStandardsystemLage, "ETRS89_UTM32");

  // The Replace version is stored under the identifier without its suffix, and its start comes
  // from that suffix: 20100202T100000Z becomes 2010-02-02T10:00:00Z.
  TQVTXMLElement* aktuell = d.ObjektOpen("DEFS000000000001");
  ASSERT_NE(aktuell, nullptr);
  EXPECT_NE(aktuell->ChildFind("adv:b"), nullptr);
  EXPECT_EQ(Attribut(aktuell, "gml:id"), "DEFS000000000001");
  EXPECT_EQ(Beginnt(aktuell), "2010-02-02T10:00:00Z");
  EXPECT_EQ(Endet(aktuell), "");
  EXPECT_EQ(Attribut(aktuell, "QVTFortfuehrungsfallID"), "DEFF000000000001");
  EXPECT_EQ(Attribut(aktuell, "QVTOperator"), "Replace");
  // QVTFID keeps the filter's fid, which is the version this object replaces.
  EXPECT_EQ(Attribut(aktuell, "QVTFID"), "DEFS00000000000120100101T100000Z");

  // The inserted older version stays under its full identifier and ends when its successor begins.
  TQVTXMLElement* alt = d.ObjektOpen("DEFS00000000000120100101T100000Z");
  ASSERT_NE(alt, nullptr);
  EXPECT_NE(alt->ChildFind("adv:a"), nullptr);
  EXPECT_EQ(Beginnt(alt), "2010-01-01T10:00:00Z");
  EXPECT_EQ(Endet(alt), "2010-02-02T10:00:00Z");
  EXPECT_EQ(Attribut(alt, "QVTOperator"), "Insert");
  EXPECT_FALSE(alt->AttributeExist("QVTFID"));

  // the update case itself is stored; objects before it carry no case
  TQVTXMLElement* fall = d.ObjektOpen("DEFF000000000001");
  ASSERT_NE(fall, nullptr);
  EXPECT_FALSE(fall->AttributeExist("QVTFortfuehrungsfallID"));
  // The building is inserted before the update case appears, so it is linked to no case.
  EXPECT_FALSE(d.ObjektOpen("DEGB000000000001")->AttributeExist("QVTFortfuehrungsfallID"));
  // without a start of its own, a single version starts at the order's latest start
  EXPECT_EQ(Beginnt(fall), "2010-02-02T10:00:00Z");
  EXPECT_EQ(d.ObjektAnzahl(), 4);
  EXPECT_EQ(d.ObjektAnzahlDelete(), 0);
}

// The Replace names a version dated 20091231 that is not in the document. Of the deletions, only
// object 2 has an earlier version, object 3 has none, one filter is empty, and one has no
// typeName.
TEST(NASAuftraege, DeletionAfterVersionLeavesEndedCopy) {
  ScratchDir dir;
  auto u = Umgebung(dir, qvtADV60);
  TALKISNASDateiRAM d(u.get());
  const std::string ops =
      "<wfs:Insert><AX_Fortfuehrungsfall gml:id=\"DEFF000000000001\"/></wfs:Insert>"
      "<wfs:Replace><AX_Flurstueck gml:id=\"DEFS00000000000220100101T100000Z\"><a/></AX_Flurstueck>" +
      OGCFilter("DEFS00000000000220091231T100000Z") + "</wfs:Replace>" +
      Delete("adv:AX_Flurstueck", OGCFilter("DEFS00000000000220100303T100000Z")) +
      Delete("adv:AX_Flurstueck", OGCFilter("DEFS00000000000320100404T100000Z")) +
      Delete("adv:AX_Flurstueck", "") + "<wfs:Delete>" + OGCFilter("DEFS00000000000420100404T100000Z") +
      "</wfs:Delete>";
  ASSERT_TRUE(Lesen(d, Auftrag("AX_Fortfuehrungsauftrag", kNS60, ops)));

  TQVTXMLElement* alt = d.ObjektOpen("DEFS00000000000220100101T100000Z");
  ASSERT_NE(alt, nullptr);
  // The stored version ends at the timestamp in the deletion's fid, 2010-03-03.
  EXPECT_EQ(Endet(alt), "2010-03-03T10:00:00Z");
  // The deletion leaves an ended copy under the short identifier, holding the old content.
  TQVTXMLElement* kopie = d.ObjektOpen("DEFS000000000002");
  ASSERT_NE(kopie, nullptr);
  EXPECT_NE(kopie->ChildFind("adv:a"), nullptr);
  EXPECT_EQ(Beginnt(kopie), "2010-03-03T10:00:00Z");
  EXPECT_EQ(Endet(kopie), "2010-04-04T10:00:00Z");  // the order's latest start is later
  EXPECT_EQ(Attribut(kopie, "QVTFortfuehrungsfallID"), "DEFF000000000001");

  // only the deletion without an earlier version is recorded, under its own identifier
  ASSERT_EQ(d.ObjektAnzahlDelete(), 1);
  // ItemOpen(0) relies on the count check above, which ensures the list has an item.
  const TALKISNASDeleteItem* item = d.DeleteListeSuchen("adv:AX_Flurstueck", false)->ItemOpen(0);
  EXPECT_EQ(item->sFID, "DEFS00000000000320100404T100000Z");
  EXPECT_EQ(item->sFallID, "DEFF000000000001");
  // A recorded deletion does not create an object.
  EXPECT_FALSE(d.ObjektExists("DEFS000000000003"));
}

// Checks how LebensbeginnSetzen fills zero starts in a version sequence, with D used when no start
// is known. Trailing zeros step forward one second from the last known start, and leading zeros
// step back one second from the first, so {0, 0, T, 0} becomes {T-s, T, T, T+s}, and all zeros end
// at D.
TEST(NASAuftraege, MissingLifetimeStartsAreFilledAlongTheHistory) {
  const TDateTime T = EncodeDate(2012, 3, 4) + EncodeTime(5, 6, 7, 0);
  const TDateTime D = EncodeDate(2020, 1, 1);
  // One second as a fraction of a day, the unit of TDateTime.
  const TDateTime s = 1.0 / 86400.0;
  struct Fall {
    std::vector<TDateTime> vorher, nachher;
  };
  const Fall faelle[] = {
      {{0}, {D}},
      {{T}, {T}},
      {{0, 0, 0}, {D - 2 * s, D - s, D}},
      {{0, T, 0}, {T, T, T + s}},
      {{0, 0, T, 0}, {T - s, T, T, T + s}},
      {{T, 0, 0}, {T, T + s, T + 2 * s}},
  };
  for (const Fall& f : faelle) {
    std::vector<std::unique_ptr<TALKISNASFortfuehrungItem>> items;
    std::vector<TALKISNASFortfuehrungItem*> folge;
    for (TDateTime v : f.vorher) {
      items.push_back(std::make_unique<TALKISNASFortfuehrungItem>(anfitReplace));
      items.back()->Lebensbeginn = v;
      folge.push_back(items.back().get());
    }
    TALKISNASFortfuehrungItem::LebensbeginnSetzen(folge, D);
    // A tolerance of 1e-9 days is far below one step s, about 1.16e-5, so each second is still
    // told apart.
    for (std::size_t i = 0; i < folge.size(); ++i)
      EXPECT_NEAR(folge[i]->Lebensbeginn, f.nachher[i], 1e-9) << "case of " << f.vorher.size() << " item " << i;
  }
}

// A GB order is declared in the ERH 4.0 namespace and read under ADV 6.0.1.
TEST(NASAuftraege, LifetimeTextsAndGBOrder) {
  ScratchDir dir;
  auto u = Umgebung(dir, qvtADV601);
  TALKISNASDateiRAM d(u.get());
  const std::string lebenszeit = "<lebenszeitintervall><AA_Lebenszeitintervall><beginnt>2011-05-06T07:08:09Z</beginnt>"
                                 "</AA_Lebenszeitintervall></lebenszeitintervall>";
  const std::string gb =
      "<?xml version=\"1.0\"?><GB_Fortfuehrungsauftrag xmlns=\"" + std::string(cNamespaceERH40) + "\"" +
      kNASDeklarationen + "><geaenderteObjekte><wfs:Transaction><wfs:Insert><AX_Flurstueck gml:id=\"DEFS000000000001\">" +
      lebenszeit + "</AX_Flurstueck></wfs:Insert></wfs:Transaction></geaenderteObjekte></GB_Fortfuehrungsauftrag>";
  ASSERT_TRUE(Lesen(d, gb));
  // GB orders match objects against the database instead of reloading them.
  EXPECT_TRUE(d.oObjekteMitDBAbgleichen);
  EXPECT_EQ(d.ADVVersion(), qvtADV601);
  TQVTXMLElement* f = d.ObjektOpen("DEFS000000000001");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->sElementName, "adv:AX_Flurstueck");
  EXPECT_EQ(Beginnt(f), "2011-05-06T07:08:09Z");
  // Reading the object also creates its type list.
  EXPECT_NE(d.ObjekttypListeNameGet("adv:AX_Flurstueck"), nullptr);

  // the open end 9999-01-01 counts as no start; an unreadable one ends the reading
  const std::string offen = Auftrag(
      "AX_Fortfuehrungsauftrag", kNS60,
      "<wfs:Insert><AX_Flurstueck gml:id=\"DEFS000000000002\"><lebenszeitintervall><AA_Lebenszeitintervall>"
      "<beginnt>9999-01-01T00:00:00Z</beginnt></AA_Lebenszeitintervall></lebenszeitintervall></AX_Flurstueck>"
      "<AX_Flurstueck gml:id=\"DEFS00000000000320010101T000000Z\"/></wfs:Insert>");
  // Object 2's 9999 start counts as none, so it takes the latest start in the order,
  // 20010101T000000Z from object 3's suffix.
  ASSERT_TRUE(Lesen(d, offen));
  EXPECT_EQ(Beginnt(d.ObjektOpen("DEFS000000000002")), "2001-01-01T00:00:00Z");
  const std::string kaputt = Auftrag("AX_Fortfuehrungsauftrag", kNS60,
                                     "<wfs:Insert><AX_Flurstueck gml:id=\"DEFS000000000004\"><lebenszeitintervall>"
                                     "<AA_Lebenszeitintervall><beginnt>gestern</beginnt></AA_Lebenszeitintervall>"
                                     "</lebenszeitintervall></AX_Flurstueck></wfs:Insert>");
  // The unreadable date throws EConvertError, and the object is not kept.
  EXPECT_THROW(Lesen(d, kaputt), EConvertError);
  EXPECT_FALSE(d.ObjektExists("DEFS000000000004"));
  // an order without its transaction is refused
  EXPECT_FALSE(Lesen(d, NASDokument("AX_Fortfuehrungsauftrag", kNS60, "<geaenderteObjekte/>")));
}

// Both blocks share the scratch directory, but each one has its own environment and file.
TEST(NASAuftraege, SetUpOrderAndUserRelatedUpdate) {
  ScratchDir dir;
  {
    auto u = Umgebung(dir, qvtADV71);
    TALKISNASDateiRAM d(u.get());
    // The Replace here has no prefix, and only its first object is stored; with the two inserts
    // this gives a count of 3. Of the three deletions, only the one that uses fes:ResourceId and
    // has a typeName is recorded.
    const std::string ops =
        "<wfs:Insert><AX_Flurstueck gml:id=\"DEFS000000000001\"/><AX_Flurstueck gml:id=\"DEFS000000000002\"/>"
        "</wfs:Insert><Replace><AX_Flurstueck gml:id=\"DEFS000000000003\"/><AX_Flurstueck "
        "gml:id=\"DEFS000000000004\"/></Replace>" +
        Delete("adv:AX_Gebaeude", "<fes:Filter><fes:ResourceId rid=\"DEGB00000000000120100101T000000Z\"/></fes:Filter>") +
        Delete("adv:AX_Gebaeude", OGCFilter("DEGB000000000002")) +  // the 6.0 filter form counts not in 7.1
        "<wfs:Delete><fes:Filter><fes:ResourceId rid=\"DEGB000000000003\"/></fes:Filter></wfs:Delete>";
    ASSERT_TRUE(Lesen(d, Auftrag("AX_Einrichtungsauftrag", kNS71, ops, "neueObjekte")));
    EXPECT_TRUE(d.oObjekteAusDBNachladen);
    EXPECT_EQ(d.ObjektAnzahl(), 3);
    EXPECT_FALSE(d.ObjektExists("DEFS000000000004"));
    ASSERT_EQ(d.ObjektAnzahlDelete(), 1);
    EXPECT_EQ(d.DeleteListeSuchen("adv:AX_Gebaeude", false)->ItemOpen(0)->sFID, "DEGB00000000000120100101T000000Z");
    // A set-up order without a transaction is refused.
    EXPECT_FALSE(Lesen(d, NASDokument("AX_Einrichtungsauftrag", kNS71, "")));
  }
  {
    auto u = Umgebung(dir, qvtADV60);
    TALKISNASDateiRAM d(u.get());
    // Under the NBA order, a wfs:Update on AX_Person is recorded in the delete list with its
    // suffix removed, ahead of the following deletion.
    const std::string ops =
        "<wfs:Insert><AX_Flurstueck gml:id=\"DEFS00000000000120100101T000000Z\"/></wfs:Insert>"
        "<wfsext:Replace><AX_Flurstueck gml:id=\"DEFS00000000000220100101T000000Z\"/>" +
        OGCFilter("DEFS00000000000220090101T000000Z") + "</wfsext:Replace>" +
        "<wfs:Update typeName=\"adv:AX_Person\">" + OGCFilter("DEPE00000000000120100101T000000Z") + "</wfs:Update>" +
        Delete("adv:AX_Person", OGCFilter("DEPE000000000002"));
    ASSERT_TRUE(Lesen(d, Auftrag("AX_NutzerbezogeneBestandsdatenaktualisierung_NBA", kNS60, ops)));
    EXPECT_TRUE(d.ObjektExists("DEFS000000000001"));
    EXPECT_EQ(Attribut(d.ObjektOpen("DEFS000000000002"), "gml:id"), "DEFS000000000002");
    TALKISNASDeleteListe* l = d.DeleteListeSuchen("adv:AX_Person", false);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->Count(), 2);
    EXPECT_EQ(l->ItemOpen(0)->sFID, "DEPE000000000001");
    EXPECT_EQ(l->ItemOpen(1)->sFID, "DEPE000000000002");
  }
}

// Reads real files from the test data folder and is skipped when they are absent.
TEST(NASAuftraege, PublicUserRelatedUpdates) {
  const std::string ordner = std::string(QVT_TESTDATA) + "/nas/";
  if (!std::filesystem::exists(ordner + "delete_nas.xml")) GTEST_SKIP() << "no test data";
  ScratchDir dir;
  auto u = Umgebung(dir, qvtADV60);
  TALKISNASDateiRAM d(u.get());
  ASSERT_TRUE(d.NASDateiLaden(Utf8ToUString(ordner + "delete_nas.xml"), u"x"));
  // This list name has no adv: prefix, unlike the generated orders.
  TALKISNASDeleteListe* l = d.DeleteListeSuchen("AX_Namensnummer", false);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->Count(), 3);
  EXPECT_EQ(l->ItemOpen(0)->sFID, "DENW44AL00000HJU");
  EXPECT_EQ(d.sStandardsystemLage, "ETRS89_UTM32");

  // The second file is read into the same object.
  ASSERT_TRUE(d.NASDateiLaden(Utf8ToUString(ordner + "replace_nas.xml"), u"x"));
  TQVTXMLElement* f = d.ObjektOpen("DENW44AL00003IkM");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->sElementName, "adv:AX_Flurstueck");
}

// Each case gives a reservation type and number, whether reading succeeds, the expected object
// name (or none), and the child values. For example, 1000 with 1234567800042 splits into district
// 12345678 and number 00042, giving the name 12345678_00042 and Nummer 42 without leading zeros;
// numbers of the wrong length, such as 12 digits or 0512, succeed but store nothing.
TEST(NASAuftraege, ReservationResults) {
  struct Fall {
    const char* art;
    const char* nummer;
    bool ergebnis;
    const char* name;  // nullptr: no object
    std::vector<std::pair<RawBytes, RawBytes>> werte;
  };
  const Fall faelle[] = {
      {"1000", "1234567800042", true, "12345678_00042",
       {{"moxtBasis:Art", "PKZ_ALKIS_1000"}, {"moxtBasis:Nummer", "42"}, {"moxtBasis:Nummerierungsbezirk", "12345678"}}},
      {"2999", "12345678900000", true, "12345678900000", {{"moxtBasis:Nummer", "0"}}},
      {"1500", "12345678X00007", true, "12345678_00007", {{"moxtBasis:Nummer", "7"}}},
      {"1000", "123456780004", true, nullptr, {}},
      {"3000", "05123400100123004500", true, "05123400100123004500",
       {{"moxtBasis:Art", "FKZ_ALKIS_3000"}, {"moxtBasis:Nummer", "123/45"}, {"moxtBasis:Bundesland", "05"},
        {"moxtBasis:Gemarkungsnummer", "1234"}, {"moxtBasis:GemarkungsteilFlur", "1"}}},
      {"3000", "05123400100123______", true, "05123400100123______", {{"moxtBasis:Nummer", "123"}}},
      {"3000", "0512", true, nullptr, {}},
      {"4000", "17", true, "FN17", {{"moxtBasis:Art", "FNN_ALKIS_4000"}, {"moxtBasis:Nummer", "17"}}},
      {"5000", "17", true, nullptr, {}},
      {"6500", "17", true, nullptr, {}},
      {"7000", "17", false, nullptr, {}},
      {"abc", "17", false, nullptr, {}},
  };
  ScratchDir dir;
  // The environment is set up for blNI, which the number forms depend on.
  auto u = Umgebung(dir, qvtADV60, "", blNI);
  for (const Fall& f : faelle) {
    // A fresh file for each case keeps the counts apart.
    TALKISNASDateiRAM d(u.get());
    const std::string doc =
        NASDokument("AX_Reservierungsergebnis", kNS60,
                    std::string("<erfolgreich>true</erfolgreich><antragsnummer>A7</antragsnummer><art>") + f.art +
                        "</art><reservierteNummern>" + f.nummer + "</reservierteNummern>");
    EXPECT_EQ(Lesen(d, doc), f.ergebnis) << f.art << " " << f.nummer;
    TALKISNASObjekttypListe* l = d.ObjekttypListeSuchen("moxtBasis:ReserviertesKennzeichenObjekt", true, false);
    if (f.name == nullptr) {
      EXPECT_TRUE(l == nullptr || l->Count() == 0) << f.art << " " << f.nummer;
      continue;
    }
    ASSERT_NE(l, nullptr) << f.nummer;
    ASSERT_EQ(l->Count(), 1);
    TQVTXMLElement* e = l->ItemOpen(0);
    EXPECT_EQ(Attribut(e, "Name"), f.name);
    EXPECT_EQ(Wert(e, {"moxtBasis:Herkunft"}), "1");
    EXPECT_EQ(Wert(e, {"moxtBasis:Status"}), "1");
    for (const auto& [name, wert] : f.werte) EXPECT_EQ(Wert(e, {name}), wert) << f.nummer << " " << name;
    // Reservation objects are kept in the moxtBasis namespace, not under adv.
    EXPECT_EQ(e->GetNamespaceURI(), TERAXNamespaceURI(cMoxtBasis));
    EXPECT_EQ(d.sAntragsnummer, "A7");
  }

  // several numbers; a result that is not successful stores nothing
  TALKISNASDateiRAM d(u.get());
  // Each reservierteNummern element becomes its own object.
  EXPECT_TRUE(Lesen(d, NASDokument("AX_Reservierungsergebnis", kNS60,
                                   "<erfolgreich>true</erfolgreich><art>4000</art><reservierteNummern>1"
                                   "</reservierteNummern><reservierteNummern>2</reservierteNummern>")));
  EXPECT_EQ(d.ObjektAnzahl(), 2);
  EXPECT_FALSE(d.ObjektExists("FN1"));  // CAD-form objects are not in the hash
  TALKISNASDateiRAM n(u.get());
  // An unsuccessful result reads as false and stores nothing.
  EXPECT_FALSE(Lesen(n, NASDokument("AX_Reservierungsergebnis", kNS60,
                                    "<erfolgreich>false</erfolgreich><art>4000</art><reservierteNummern>1"
                                    "</reservierteNummern>")));
  EXPECT_EQ(n.ObjektAnzahl(), 0);
}
