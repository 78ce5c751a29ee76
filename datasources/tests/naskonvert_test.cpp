/*
 * Tests the conversion of NAS objects into target documents, driven by rule packages made at test
 * time. Each fixture test builds an environment with a zipped rule package, reads a stock extract
 * into a file held in memory, and builds a converter over both. It then converts objects by their
 * gml:id into new documents and reads the results through Wert and Attribut. The free tests cover
 * date parsing, comments in the store, positions already in the CAD's form and the parcels of a
 * real stock extract.
 */
#include "datasources/naskonvert.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/qvtnumbers.h"
#include "base/qvtstreams.h"
#include "datasources/teraxxmlobjekt.h"
#include "datasources/tests/nasfixtures.h"
#include "datasources/grafikcontainernas.h"

using namespace nasfixtures;

namespace {

// The value at a "."-separated path below the element; "<fehlt>" when the path is missing.
std::string Wert(TQVTXMLElement* obElement, const std::string& sPfad) {
  // The path is split at "." before walking, so "moxtBasis:gruppe.moxtBasis:zahl" becomes two
  // names looked up one below the other. A missing element gives "<fehlt>", which lets a test tell
  // an absent element from one whose value is empty.
  const TQVTXMLElement* e = NASElementPfad(obElement, NASPfadZerlegen(sPfad), false);
  return e == nullptr ? "<fehlt>" : UStringToUtf8(e->tValue.StringGet());
}

// A null element also gives "<fehlt>", so a lookup chained on a failed path still yields a value
// to compare.
std::string Attribut(const TQVTXMLElement* e, const char* name) {
  RawBytes s;
  if (e == nullptr || !e->AttributeGet(name, s)) return "<fehlt>";
  return s;
}

// A package with the given mappings, one stock extract of the given members, and the
// conversion that looks references up in the file.
class NASKonvert : public ::testing::Test {
 protected:
  // The order is fixed: the file reads through the environment, and the converter needs the
  // environment, the file and the package "ADV". Umgebung adds an AX_Flurstueck mapping beside the
  // given ones, and the extract uses the 7.1 namespace to match the version qvtADV71.
  void Laden(const std::string& objekte, const std::string& members) {
    u = Umgebung(dir, qvtADV71, objekte);
    d = std::make_unique<TALKISNASDateiRAM>(u.get());
    ASSERT_TRUE(Lesen(*d, Bestandsdatenauszug(kNS71, members)));
    k = std::make_unique<TALKISNASNASZuTERAXNASDatei>(u.get(), d.get(), u->RegelpaketGet("ADV"));
  }
  // The object converted into a new document; its root.
  TQVTXMLElement* Konvertieren(const char* sID) {
    // The object is taken from the file as it is stored, so the converter works on that stored
    // element itself.
    TQVTXMLElement* nas = d->ObjektOpen(sID);
    EXPECT_NE(nas, nullptr) << sID;
    // Every new document is kept in docs, so each returned root stays valid until the test ends;
    // docs[0] is the first conversion of the test.
    docs.push_back(MakeNASXMLObjekt());
    TQVTXMLElement* root = docs.back()->GetRoot();
    // A null mapping makes the converter choose the mapping from the NAS element's own name.
    EXPECT_TRUE(k->NASObjektAuswerten(nas, root, nullptr)) << sID;
    return root;
  }

  // Declared first so it is destroyed last, after the package that was written into it.
  ScratchDir dir;
  // The converter and the file are built from this environment.
  std::unique_ptr<TALKISNASUmgebung> u;
  std::unique_ptr<TALKISNASDateiRAM> d;
  // Holds pointers into u and d; members are destroyed in reverse order of declaration, so k goes
  // before both.
  std::unique_ptr<TALKISNASNASZuTERAXNASDatei> k;
  std::vector<std::unique_ptr<TQVTXML>> docs;
};

// Extra rule child for a path whose last name does not exist. With it, "adv:huelle.adv:nichtda"
// yields the first child of huelle, and the single name "adv:nichtda" yields the object's own
// first child.
const std::string kLetzterKnoten = "<NASPfadLetzterKnoten>ja</NASPfadLetzterKnoten>";

}  // namespace

// Runs both date converters on one table; an empty expectation means the text is rejected.
TEST(NASKonvertDatum, DatesAndDateTimes) {
  struct Fall {
    const char* text;
    const char* datum;
    const char* datumZeit;
  };
  // Blanks around the text are trimmed, and a date already in German form passes unchanged. A
  // year-9999 date-time gets the time 00:00:00 even when one is given. A blank in place of "T" is
  // rejected by both converters.
  const Fall faelle[] = {
      {"2017-05-31", "31.05.2017", ""},
      {" 2017-05-31T00:00:00Z ", "31.05.2017", "31.05.2017 00:00:00"},
      {"2017-05-31T12:30:00Z", "31.05.2017", "31.05.2017 12:30:00"},
      {"31.05.2017", "31.05.2017", ""},
      {"9999-01-01T13:14:15Z", "01.01.9999", "01.01.9999 00:00:00"},
      {"9999-01-01T", "01.01.9999", "01.01.9999 00:00:00"},
      {"2017-05-31T12:30:00.5Z", "31.05.2017", ""},  // fractional seconds: no date-time
      {"2017-05-31 12:30:00", "", ""},
      {"kein Datum", "", ""},
      {"", "", ""},
  };
  // Every text goes through both converters, so one row pins the date result and the date-time
  // result together.
  for (const Fall& f : faelle) {
    EXPECT_EQ(NASDatumKonvertieren(f.text), f.datum) << f.text;
    EXPECT_EQ(NASDatumZeitKonvertieren(f.text), f.datumZeit) << f.text;
  }
}

// Puts one rule of each simple type on a single object and checks every target path in turn.
TEST_F(NASKonvert, ValuesListsDatesAttributesAndCodeLists) {
  const std::string regeln =
      Regel("Zeichenkette", "moxtBasis:name", "adv:name") + Regel("Zeichenkette", "moxtBasis:leer", "adv:leer") +
      Regel("Zeichenkette", "moxtBasis:fehlt", "adv:nichtda") + Regel("Boolean", "moxtBasis:b", "adv:leer") +
      Regel("Boolean3S", "moxtBasis:b3leer", "adv:leer") + Regel("Boolean3S", "moxtBasis:b3", "adv:wahr") +
      Regel("Ganzzahl", "moxtBasis:gruppe.moxtBasis:zahl", "adv:tiefer.adv:zahl") +
      Regel("Datum", "moxtBasis:datum", "adv:datum") + Regel("Datum", "moxtBasis:datumFalsch", "adv:name") +
      Regel("DatumZeit", "moxtBasis:zeit", "adv:zeit") +
      Regel("ZeichenkettenListe", "moxtBasis:liste", "adv:wort") +
      Regel("ZeichenkettenListe", "moxtBasis:liste", "adv:tiefer.adv:wort") +
      Regel("ListeWert", "moxtBasis:keine", "adv:nichtda") +
      Regel("Attribut", "moxtBasis:typ", "adv:wert", "<Attributname>uom</Attributname>") +
      Regel("AttributBeiWert", "moxtBasis:ohne", "adv:wert", "<Attributname>anders</Attributname>") +
      Regel("Attribut", "moxtBasis:srsUnten", "adv:tiefer", "<Attributname>srsName</Attributname>") +
      Regel("Attribut", "moxtBasis:srsStandard", "adv:name", "<Attributname>srsName</Attributname>") +
      Regel("Referenz", "moxtBasis:ref", "adv:ref") + Regel("Referenz", "moxtBasis:refLeer", "adv:nichtda") +
      Regel("Codeliste", "moxtBasis:code", "adv:code") +
      Regel("ListeCodeliste", "moxtBasis:codes", "adv:codes", "<CodelisteObjekt>moxtBasis:Eintrag</CodelisteObjekt>") +
      Regel("ListeCodeliste", "moxtBasis:codesOhneTyp", "adv:codes") +
      Regel("Zeichenkette", "moxtBasis:erstes", "adv:huelle.adv:nichtda", kLetzterKnoten) +
      Regel("Zeichenkette", "moxtBasis:erstesOben", "adv:nichtda", kLetzterKnoten) +
      Regel("Unbekannt", "moxtBasis:x", "adv:name");
  // The object's gml:id and its QVTFortfuehrungsfallID attribute are carried over separately from
  // the rules, as the root's Name attribute and a NASFortfuehrungsfall child.
  Laden(Objekt("moxtBasis:Test", "adv:AX_Test", regeln),
        Member("<AX_Test gml:id=\"DEBY000000000001\" QVTFortfuehrungsfallID=\"FALL0001\">"
               "<name>Hof am See</name><leer/><wahr>true</wahr><tiefer>"
               "<zahl srsName=\"urn:adv:crs:DE_DHDN_3GK4\">42</zahl><wort>c</wort></tiefer>"
               "<datum>2017-05-31</datum><zeit>2017-05-31T12:30:00Z</zeit><wort>a</wort><wort>b</wort>"
               "<wert uom=\"xs:string\">7</wert>"
               "<ref xlink:href=\"urn:adv:oid:DEBY00000000000X\"/>"
               "<code xlink:title=\"Acker\" xlink:href=\"http://codes/1000\"/>"
               "<codes xlink:title=\"A\" xlink:href=\"h1\"/><codes xlink:href=\"h2\"/>"
               "<huelle><innen>erstes Kind</innen><zweites>x</zweites></huelle>"
               "</AX_Test>"));

  // The root takes the name given by the mapping's TERAX element, not the NAS element's name.
  TQVTXMLElement* r = Konvertieren("DEBY000000000001");
  EXPECT_EQ(r->sElementName, "moxtBasis:Test");
  EXPECT_EQ(Attribut(r, "Name"), "DEBY000000000001");
  EXPECT_EQ(Wert(r, "moxtBasis:NASFortfuehrungsfall"), "FALL0001");

  struct Fall {
    const char* pfad;
    const char* erwartet;
  };
  // Boolean on an empty element writes "", while Boolean3S writes nothing at all. The uom value
  // "xs:string" is written as "xsd:string". An AttributBeiWert rule whose attribute is missing
  // writes nothing. srsUnten finds srsName on the zahl element below tiefer, and srsStandard falls
  // back to the extract's default CRS. The prefix "urn:adv:oid:" is removed from references. An
  // unknown rule type writes nothing.
  const Fall faelle[] = {
      {"moxtBasis:name", "Hof am See"},
      {"moxtBasis:leer", ""},  // an empty text is copied
      {"moxtBasis:fehlt", "<fehlt>"},
      {"moxtBasis:b", ""},
      {"moxtBasis:b3leer", "<fehlt>"},  // three-state: blank writes nothing
      {"moxtBasis:b3", "true"},
      {"moxtBasis:gruppe.moxtBasis:zahl", "42"},
      {"moxtBasis:datum", "31.05.2017"},
      {"moxtBasis:datumFalsch", ""},
      {"moxtBasis:zeit", "31.05.2017 12:30:00"},
      {"moxtBasis:liste", "a|b|c"},  // the second rule appends to the first
      {"moxtBasis:keine", "<fehlt>"},
      {"moxtBasis:typ", "xsd:string"},
      {"moxtBasis:ohne", "<fehlt>"},
      {"moxtBasis:srsUnten", "urn:adv:crs:DE_DHDN_3GK4"},
      {"moxtBasis:srsStandard", "urn:adv:crs:ETRS89_UTM32"},
      {"moxtBasis:ref", "DEBY00000000000X"},
      {"moxtBasis:refLeer", ""},  // a reference is always written
      {"moxtBasis:code.moxtBasis:title", "Acker"},
      {"moxtBasis:code.moxtBasis:href", "http://codes/1000"},
      {"moxtBasis:codesOhneTyp", "<fehlt>"},
      {"moxtBasis:erstes", "erstes Kind"},
      {"moxtBasis:x", "<fehlt>"},
  };
  // Each path is checked separately, so one failure names its path and the rest still run.
  for (const Fall& f : faelle) EXPECT_EQ(Wert(r, f.pfad), f.erwartet) << f.pfad;
  // one path name: the NAS object's own first child
  EXPECT_EQ(Wert(r, "moxtBasis:erstesOben"), "Hof am See");

  // The ListeCodeliste rule with <CodelisteObjekt> makes one child per NAS element, named after
  // that type. An entry without xlink:title still gets an empty title, and the rule without a type
  // writes no element.
  TQVTXMLElement* codes = r->ChildFind("moxtBasis:codes", false);
  ASSERT_NE(codes, nullptr);
  ASSERT_EQ(codes->GetChildCount(), 2);
  EXPECT_EQ(codes->GetChild(0)->sElementName, "moxtBasis:Eintrag");
  EXPECT_EQ(Wert(codes->GetChild(0), "moxtBasis:title"), "A");
  EXPECT_EQ(Wert(codes->GetChild(1), "moxtBasis:title"), "");
  EXPECT_EQ(Wert(codes->GetChild(1), "moxtBasis:href"), "h2");
  // No rule maps a position, so the four box values are not written.
  EXPECT_EQ(r->ChildFind("moxtBasis:PositionGrenzeLinks", false), nullptr);  // no position, no box
}

// An object whose element name has no mapping and no mapping handed in: the call fails and the
// root stays as MakeNASXMLObjekt made it.
TEST_F(NASKonvert, NoMappingLeavesTargetUntouched) {
  Laden("", Member("<AX_Ohne gml:id=\"DEBY000000000001\"><name>x</name></AX_Ohne>"));
  TQVTXMLElement* nas = d->ObjektOpen("DEBY000000000001");
  ASSERT_NE(nas, nullptr);
  auto doc = MakeNASXMLObjekt();
  TQVTXMLElement* root = doc->GetRoot();
  EXPECT_FALSE(k->NASObjektAuswerten(nas, root, nullptr));
  EXPECT_EQ(root->sElementName, "");
  EXPECT_EQ(root->GetAttributeCount(), 0);
  EXPECT_EQ(root->GetChildCount(), 0);

  // a mapping handed in is used whatever the element's name; a missing gml:id gives ""
  TALKISNASObjektAbbildungsregeln* fl = u->RegelpaketGet("ADV")->SucheObjektabbildungNASObjekt("AX_Flurstueck");
  ASSERT_NE(fl, nullptr);
  // The adv:name element has no gml:id attribute, which is why the Name attribute is written
  // empty.
  EXPECT_TRUE(k->NASObjektAuswerten(nas->ChildFind("adv:name", false), root, fl));
  EXPECT_EQ(root->sElementName, "moxtBasis:AX_Flurstueck");
  EXPECT_EQ(Attribut(root, "Name"), "");

  // without a package nothing converts
  TALKISNASNASZuTERAX ohne(u.get(), "", "", nullptr, nullptr);
  auto leer = MakeNASXMLObjekt();
  EXPECT_FALSE(ohne.NASObjektAuswerten(nas, leer->GetRoot(), nullptr));
}

// Covers objects held inside objects, lists of them and references resolved through the file.
TEST_F(NASKonvert, NestedObjectsAndReferences) {
  const std::string regeln =
      Regel("Objekt", "moxtBasis:lage", "adv:lage", "<ObjektTyp>moxtBasis:Lage</ObjektTyp>") +
      Regel("Objekt", "moxtBasis:fremd", "adv:fremd") +
      Regel("ListeObjekt", "moxtBasis:teile", "adv:teil") +
      Regel("ListeReferenz", "moxtBasis:personen", "adv:person") + Regel("Referenz", "moxtBasis:blatt", "adv:blatt");
  // AX_Lage maps itself recursively through innen; the AX_Unbekannt elements have no mapping.
  Laden(Objekt("moxtBasis:AX_Buchung", "adv:AX_Buchung", regeln) +
            Objekt("moxtBasis:AX_Lage", "adv:AX_Lage",
                   Regel("Zeichenkette", "moxtBasis:strasse", "adv:strasse") +
                       Regel("Objekt", "moxtBasis:innen", "adv:innen")) +
            Objekt("moxtBasis:AX_Person", "adv:AX_Person", Regel("Zeichenkette", "moxtBasis:name", "adv:name")),
        Member("<AX_Buchung gml:id=\"DEBY000000000001\">"
               "<lage><AX_Lage><strasse>Hauptstr.</strasse><innen><AX_Lage><strasse>Hof</strasse></AX_Lage></innen>"
               "</AX_Lage></lage>"
               "<fremd><AX_Unbekannt><a>1</a></AX_Unbekannt></fremd>"
               "<teil><AX_Person><name>Erna</name></AX_Person></teil><teil><AX_Unbekannt/></teil>"
               "<teil><AX_Person><name>Emil</name></AX_Person></teil>"
               "<person xlink:href=\"urn:adv:oid:DEBY000000000002\"/><person xlink:href=\"DEBY00000000000Z\"/>"
               "<blatt xlink:href=\"DEBY000000000002\"/>"
               "</AX_Buchung>") +
            Member("<AX_Person gml:id=\"DEBY000000000002\"><name>Erna</name></AX_Person>"));
  TQVTXMLElement* r = Konvertieren("DEBY000000000001");

  // The ObjektTyp attribute comes from the mapping of the held AX_Lage, not from the rule's
  // <ObjektTyp>, and nested objects get no Name attribute.
  TQVTXMLElement* lage = r->ChildFind("moxtBasis:lage", false);
  ASSERT_NE(lage, nullptr);
  EXPECT_EQ(Attribut(lage, "moxtXMLDokument:ObjektTyp"), "moxtBasis:AX_Lage");
  EXPECT_EQ(Wert(lage, "moxtBasis:strasse"), "Hauptstr.");
  EXPECT_EQ(Wert(lage, "moxtBasis:innen.moxtBasis:strasse"), "Hof");  // recursively
  EXPECT_EQ(Attribut(lage, "Name"), "<fehlt>");

  // a nested object without mapping leaves an empty target
  TQVTXMLElement* fremd = r->ChildFind("moxtBasis:fremd", false);
  ASSERT_NE(fremd, nullptr);
  EXPECT_EQ(fremd->GetChildCount(), 0);
  EXPECT_EQ(fremd->GetAttributeCount(), 0);

  // ListeObjekt keeps the order of the mapped entries and skips the one without a mapping, so Emil
  // is the second child.
  TQVTXMLElement* teile = r->ChildFind("moxtBasis:teile", false);
  ASSERT_NE(teile, nullptr);
  ASSERT_EQ(teile->GetChildCount(), 2);  // the unmapped one gives no child
  EXPECT_EQ(teile->GetChild(0)->sElementName, "moxtBasis:AX_Person");
  EXPECT_EQ(Wert(teile->GetChild(0), "moxtBasis:name"), "Erna");
  EXPECT_EQ(Wert(teile->GetChild(1), "moxtBasis:name"), "Emil");

  // list references name the type of a held object, "moxtBasis:AA_Objekt" otherwise
  TQVTXMLElement* personen = r->ChildFind("moxtBasis:personen", false);
  ASSERT_NE(personen, nullptr);
  ASSERT_EQ(personen->GetChildCount(), 2);
  EXPECT_EQ(personen->GetChild(0)->sElementName, "moxtBasis:AX_Person");
  EXPECT_EQ(UStringToUtf8(personen->GetChild(0)->tValue.StringGet()), "DEBY000000000002");
  EXPECT_EQ(personen->GetChild(1)->sElementName, "moxtBasis:AA_Objekt");
  EXPECT_EQ(UStringToUtf8(personen->GetChild(1)->tValue.StringGet()), "DEBY00000000000Z");
  EXPECT_EQ(Wert(r, "moxtBasis:blatt"), "DEBY000000000002");

  // the conversion without a file knows no referenced object
  TALKISNASNASZuTERAX ohneDatei(u.get(), "", "", nullptr, u->RegelpaketGet("ADV"));
  auto doc = MakeNASXMLObjekt();
  ASSERT_TRUE(ohneDatei.NASObjektAuswerten(d->ObjektOpen("DEBY000000000001"), doc->GetRoot(), nullptr));
  TQVTXMLElement* p = doc->GetRoot()->ChildFind("moxtBasis:personen", false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetChild(0)->sElementName, "moxtBasis:AA_Objekt");
}

TEST_F(NASKonvert, GeometryIsCopiedWithItsDeclarationsAndBoundingBox) {
  // Line breaks and blanks between the elements test that whitespace-only text is dropped from the
  // copy.
  const char* kPunkt =
      "<position><gml:Point gml:id=\"p1\">\n  <gml:pos>412345.67 5654321.00</gml:pos>\n</gml:Point></position>";
  // The second object has an odd posList of five numbers in zone 33; the third has a point with
  // three values.
  Laden(Objekt("moxtBasis:Punkt", "adv:AX_Punkt",
               Regel("XML", "moxtBasis:position", "adv:position") + Regel("XML", "moxtBasis:text", "adv:text")),
        Member(std::string("<AX_Punkt gml:id=\"DEBY000000000001\">") + kPunkt +
               "<text><inschrift>\xC5\x81\xC3\xB3" "d\xC5\xBA</inschrift></text></AX_Punkt>") +
            Member("<AX_Punkt gml:id=\"DEBY000000000002\"><position>"
                   "<gml:LineString srsName=\"urn:adv:crs:ETRS89_UTM33\">"
                   "<gml:posList>33500000.2 5900000.5 499999.5 5899999.1 7</gml:posList></gml:LineString>"
                   "</position></AX_Punkt>") +
            Member("<AX_Punkt gml:id=\"DEBY000000000003\"><position><gml:Point srsName=\"x\">"
                   "<gml:pos>1 2 3</gml:pos></gml:Point></position></AX_Punkt>"));

  // Taken before the conversion to show that the conversion changes the stored element itself.
  TQVTXMLElement* nas = d->ObjektOpen("DEBY000000000001");
  TQVTXMLElement* r = Konvertieren("DEBY000000000001");
  // The geometry keeps its gml prefix below the target element.
  TQVTXMLElement* punkt = NASElementPfad(r, {"moxtBasis:position", "gml:Point"}, false);
  ASSERT_NE(punkt, nullptr);
  // the default CRS is added, to the stored NAS element as well
  EXPECT_EQ(Attribut(punkt, "srsName"), "urn:adv:crs:ETRS89_UTM32");
  EXPECT_EQ(Attribut(NASElementPfad(nas, {"adv:position", "gml:Point"}, false), "srsName"), "urn:adv:crs:ETRS89_UTM32");
  EXPECT_EQ(Attribut(punkt, "gml:id"), "p1");
  EXPECT_TRUE(punkt->tValue.IsNull());  // whitespace between elements is gone
  ASSERT_NE(punkt->GetNamespace(), nullptr);
  EXPECT_NE(punkt->GetNamespace()->ItemNameGet("gml"), nullptr);
  // the copy is independent of the store
  punkt->ChildFind("gml:pos", false)->tValue.AnsiStringSet("0 0");
  EXPECT_EQ(Wert(nas, "adv:position.gml:Point.gml:pos"), "412345.67 5654321.00");
  // characters beyond Windows-1252 survive
  EXPECT_EQ(Wert(r, "moxtBasis:text.adv:inschrift"), "\xC5\x81\xC3\xB3" "d\xC5\xBA");

  struct Fall {
    const char* sID;
    const char* links;
    const char* rechts;
    const char* unten;
    const char* oben;
  };
  // First row: 412345.67 gets zone 32 from the default CRS, giving a floor of 32412345 and a
  // ceiling of 32412346; the whole northing 5654321.00 gives 5654321 for both. Second row: pairs
  // (33500000.2, 5900000.5) and (499999.5, 5899999.1); 499999.5 becomes 33499999.5 from the UTM33
  // srsName. That gives left 33499999, right ceil(33500000.2)=33500001, bottom 5899999 and top
  // 5900001.
  const Fall faelle[] = {
      {"DEBY000000000001", "32412345", "32412346", "5654321", "5654321"},
      // the easting without zone gets it; the odd last value counts nothing
      {"DEBY000000000002", "33499999", "33500001", "5899999", "5900001"},
      // a position with three values counts nothing: no box
      {"DEBY000000000003", "<fehlt>", "<fehlt>", "<fehlt>", "<fehlt>"},
  };
  // Each case is a fresh conversion, so every row adds a document to docs.
  for (const Fall& f : faelle) {
    TQVTXMLElement* o = Konvertieren(f.sID);
    EXPECT_EQ(Wert(o, "moxtBasis:PositionGrenzeLinks"), f.links) << f.sID;
    EXPECT_EQ(Wert(o, "moxtBasis:PositionGrenzeRechts"), f.rechts) << f.sID;
    EXPECT_EQ(Wert(o, "moxtBasis:PositionGrenzeUnten"), f.unten) << f.sID;
    EXPECT_EQ(Wert(o, "moxtBasis:PositionGrenzeOben"), f.oben) << f.sID;
  }

  // the document written as text reads back with its geometry
  auto text = MakeTERAXXMLObjektFromString(TERAXXMLObjektText(docs[0].get()));
  ASSERT_NE(text, nullptr);
  EXPECT_NE(NASElementPfad(text->GetRoot(), {"moxtBasis:position", "gml:Point", "gml:pos"}, false), nullptr);
}

namespace {

// Name, value (bytes and encoding), attributes and children alike, below the root's
// declarations; an element with children counts a whitespace value as none, as the copy
// drops it.
void Gleich(const TQVTXMLElement* a, const TQVTXMLElement* b, const std::string& wo) {
  // Names must match before the rest is compared, as the children are paired by index.
  ASSERT_EQ(a->sElementName, b->sElementName) << wo;
  // A whitespace value is ignored only when the expected element has children, so text inside a
  // leaf such as gml:pos must match byte for byte.
  const bool oKinder = b->GetChildCount() > 0;
  const bool oLeerA = a->tValue.IsNull() || (oKinder && a->tValue.IsWhitespace());
  const bool oLeerB = b->tValue.IsNull() || (oKinder && b->tValue.IsWhitespace());
  EXPECT_EQ(oLeerA, oLeerB) << wo;
  if (!oLeerA && !oLeerB) {
    EXPECT_EQ(a->tValue.sRawByteString, b->tValue.sRawByteString) << wo;
    EXPECT_EQ(a->tValue.Encoding(), b->tValue.Encoding()) << wo;
  }
  ASSERT_EQ(a->GetAttributeCount(), b->GetAttributeCount()) << wo;
  // Attributes are compared by index, so their order must also agree.
  for (int i = 0; i < a->GetAttributeCount(); ++i) {
    EXPECT_EQ(a->GetAttribute(i)->sName, b->GetAttribute(i)->sName) << wo;
    EXPECT_EQ(a->GetAttribute(i)->tValue.sRawByteString, b->GetAttribute(i)->tValue.sRawByteString) << wo;
    EXPECT_EQ(a->GetAttribute(i)->tValue.Encoding(), b->GetAttribute(i)->tValue.Encoding()) << wo;
  }
  ASSERT_EQ(a->GetChildCount(), b->GetChildCount()) << wo;
  for (int i = 0; i < a->GetChildCount(); ++i) Gleich(a->GetChild(i), b->GetChild(i), wo + "/" + a->sElementName);
}

}  // namespace

// The copied geometry is the stored one written as UTF-8 text and read back, whether the
// tree is copied directly or goes through the text.
TEST_F(NASKonvert, GeometryCopyIsTheTextRoundTrip) {
  // Each geometry becomes one AX_Punkt whose ID ends in its index, which is 0 to 5.
  const std::string geometrien[] = {
      // plain: copied directly; values and attributes turn UTF-8
      "<gml:Polygon gml:id=\"a\"><gml:exterior><gml:LinearRing><gml:posList>1 2 3 4 1 2</gml:posList>"
      "</gml:LinearRing></gml:exterior></gml:Polygon>",
      "<gml:Point srsName=\"urn:adv:crs:ETRS89_UTM32\"><gml:pos>7 8</gml:pos><gml:name>Stra\xC3\x9F" "e &amp; "
      "&lt;Weg&gt;</gml:name><gml:leer></gml:leer><gml:leer2/></gml:Point>",
      // a value with line breaks and blanks at its ends, a line feed in an attribute
      "<gml:Point gml:id=\"a&#10;b\"><gml:pos>\n  7   8\t</gml:pos></gml:Point>",
      // attribute values that the reader folds: through the text
      "<gml:Point gml:id=\" x  y \"><gml:pos>7 8</gml:pos></gml:Point>",
      "<gml:Point gml:id=\"x&#9;y\" gml:id=\"z\"><gml:pos>7 8</gml:pos></gml:Point>",
      // declarations on the geometry: through the text
      "<g:Point xmlns:g=\"http://www.opengis.net/gml/3.2\"><g:pos>7 8</g:pos></g:Point>",
  };
  std::string members;
  // With one digit appended the IDs have 16 characters, such as DEBY000000000000.
  for (std::size_t i = 0; i < std::size(geometrien); ++i)
    members += Member("<AX_Punkt gml:id=\"DEBY00000000000" + std::to_string(i) + "\"><position>" + geometrien[i] +
                      "</position></AX_Punkt>");
  Laden(Objekt("moxtBasis:Punkt", "adv:AX_Punkt", Regel("XML", "moxtBasis:position", "adv:position")), members);

  // The expected tree is the stored geometry written as UTF-8 without line feeds and parsed again,
  // compared with the converted copy.
  for (std::size_t i = 0; i < std::size(geometrien); ++i) {
    const std::string sID = "DEBY00000000000" + std::to_string(i);
    TQVTXMLElement* kopie = Konvertieren(sID.c_str());
    TQVTXMLElement* position = kopie->ChildFind("moxtBasis:position", false);
    ASSERT_NE(position, nullptr) << sID;
    ASSERT_EQ(position->GetChildCount(), 1) << sID;
    // the stored geometry (which has its CRS by now) through the text
    const TQVTXMLElement* gespeichert = d->ObjektOpen(sID)->ChildFind("adv:position", false)->GetChild(0);
    // The document uses the file's namespace list, so the gml prefix of the copied element
    // resolves when written.
    TQVTXML text(d->obNamespaceListe.get());
    text.SetAusgabe(qvtxaKeinZeilenvorschub);
    text.SetEncoding(qvtxeUTF8);
    // The stored geometry becomes the root of this document.
    text.GetRoot()->CopyFrom(gespeichert);
    RawBytes s;
    {
      QVTUTF8StringStream stream(&s);
      ASSERT_TRUE(text.XMLToStream(&stream, false));
    }
    // The check of the encoding named in the processing instruction is turned off before s is read
    // back.
    text.tFormatParameter.ProcessingInstructionEncodingCheck = false;
    {
      QVTUTF8StringStream stream(&s);
      ASSERT_TRUE(text.XMLFromStream(&stream)) << s;
    }
    // The ID is passed as the start of the location shown by a failing comparison.
    Gleich(position->GetChild(0), text.GetRoot(), sID);
  }
}

// The state is Hesse, and the store keeps the comments here. A comment before the geometry or
// before the first child must be skipped.
TEST(NASKonvertKommentare, CommentsAreNeverTakenForTheFirstChild) {
  // Hesse keeps comments in the store; they stand before the geometry here
  ScratchDir dir;
  auto u = Umgebung(dir, qvtADV71,
                    Objekt("moxtBasis:Punkt", "adv:AX_Punkt",
                           Regel("XML", "moxtBasis:position", "adv:position") +
                               Regel("Zeichenkette", "moxtBasis:erstes", "adv:huelle.adv:nichtda", kLetzterKnoten)),
                    blHE);
  TALKISNASDateiRAM d(u.get());
  ASSERT_TRUE(Lesen(d, Bestandsdatenauszug(kNS71, Member("<AX_Punkt gml:id=\"DEBY000000000001\"><position><!-- Lage -->"
                                                          "<gml:Point><gml:pos>1 2</gml:pos></gml:Point></position>"
                                                          "<huelle><!-- Text --><a>erstes</a></huelle></AX_Punkt>"))));
  TQVTXMLElement* nas = d.ObjektOpen("DEBY000000000001");
  ASSERT_NE(nas, nullptr);
  // Confirms that the store really holds the comment as the first child, named "!--", so the test
  // covers the case it claims.
  ASSERT_EQ(nas->ChildFind("adv:position", false)->GetChild(0)->sElementName, "!--");
  TALKISNASNASZuTERAXNASDatei k(u.get(), &d, u->RegelpaketGet("ADV"));
  auto doc = MakeNASXMLObjekt();
  ASSERT_TRUE(k.NASObjektAuswerten(nas, doc->GetRoot(), nullptr));
  EXPECT_NE(NASElementPfad(doc->GetRoot(), {"moxtBasis:position", "gml:Point", "gml:pos"}, false), nullptr);
  // The last-node rule skips the comment in huelle and takes the element a.
  EXPECT_EQ(Wert(doc->GetRoot(), "moxtBasis:erstes"), "erstes");
  // Point "1 2" with zone 32 from the default CRS: the easting 1 becomes 32000001.
  EXPECT_EQ(Wert(doc->GetRoot(), "moxtBasis:PositionGrenzeLinks"), "32000001");
}

TEST(NASKonvertGrenzen, CadPointFormAndDefaultSystem) {
  // positions already in the CAD's form: the system beside "moxtBasis:pos", else the
  // conversion's default; a value that is no number counts nothing
  TALKISNASNASZuTERAX k(nullptr, "urn:adv:crs:ETRS89_UTM32", "ETRS89_UTM32", nullptr, nullptr);
  // The rules are built in code and write pos, srsName and a further gml:pos below
  // moxtBasis:position, the CAD's form of a position.
  TALKISNASObjektAbbildungsregeln abbildung("moxtBasis:Punkt", "adv:AX_Punkt", "");
  auto regel = std::make_unique<TALKISNASAbbildungsregel>();
  regel->Typ = atZeichenkette;
  regel->asNASObjektpfad = {"adv:pos"};
  regel->asTERAXObjektpfad = {"moxtBasis:position", "moxtBasis:pos"};
  abbildung.Add(std::move(regel));
  regel = std::make_unique<TALKISNASAbbildungsregel>();
  regel->Typ = atZeichenkette;
  regel->asNASObjektpfad = {"adv:srs"};
  regel->asTERAXObjektpfad = {"moxtBasis:position", "moxtBasis:srsName"};
  abbildung.Add(std::move(regel));
  regel = std::make_unique<TALKISNASAbbildungsregel>();
  regel->Typ = atZeichenkette;
  regel->asNASObjektpfad = {"adv:weitere"};
  regel->asTERAXObjektpfad = {"moxtBasis:position", "moxtBasis:weitere", "gml:pos"};
  abbildung.Add(std::move(regel));

  struct Fall {
    const char* pos;
    const char* srs;  // nullptr: none
    const char* weitere;
    const char* links;
    const char* rechts;
  };
  // A comma may separate the values. The DHDN_3GK4 easting 4500000.4 already carries its zone and
  // stays as it is. A missing or empty system falls back to UTM32, giving 32500000 and 32500001.
  // GK3 turns 500000.4 into 3500000.4. The pos "abc 5600000" is not a number and adds nothing.
  const Fall faelle[] = {
      {"4500000.4,5600000.6", "urn:adv:crs:DE_DHDN_3GK4", "", "4500000", "4500001"},
      {"500000.4 5600000.6", nullptr, "", "32500000", "32500001"},
      {"500000.4 5600000.6", "", "", "32500000", "32500001"},
      {"500000.4 5600000.6", "urn:adv:crs:DE_DHDN_3GK3", "abc 5600000", "3500000", "3500001"},
  };
  for (const Fall& f : faelle) {
    // A new NAS element is built for each case, so no value leaks from one row into the next.
    TQVTXMLElement nas("adv:AX_Punkt");
    nas.ChildValueSet(RawBytes("adv:pos"), RawBytes(f.pos));
    if (f.srs != nullptr) nas.ChildValueSet(RawBytes("adv:srs"), RawBytes(f.srs));
    // An empty weitere string means the child is left out.
    if (*f.weitere != 0) nas.ChildValueSet(RawBytes("adv:weitere"), RawBytes(f.weitere));
    auto doc = MakeNASXMLObjekt();
    ASSERT_TRUE(k.NASObjektAuswerten(&nas, doc->GetRoot(), &abbildung));
    // In every row the northing 5600000.6 gives a bottom of 5600000 and a top of 5600001.
    EXPECT_EQ(Wert(doc->GetRoot(), "moxtBasis:PositionGrenzeLinks"), f.links) << f.pos;
    EXPECT_EQ(Wert(doc->GetRoot(), "moxtBasis:PositionGrenzeRechts"), f.rechts) << f.pos;
    EXPECT_EQ(Wert(doc->GetRoot(), "moxtBasis:PositionGrenzeUnten"), "5600000") << f.pos;
    EXPECT_EQ(Wert(doc->GetRoot(), "moxtBasis:PositionGrenzeOben"), "5600001") << f.pos;
  }
}

// Real parcels: every converted parcel document is read by the geometry import, whose area
// agrees with the official area and whose extent lies within the computed box.
TEST(NASKonvertTestdaten, ParcelsOfAStockExtract) {
  const std::string pfad = std::string(QVT_TESTDATA) + "/nas/rlp-gm2566-owner-excerpt.xml";
  // The test is skipped when the data file is not present.
  if (!std::filesystem::exists(pfad)) GTEST_SKIP() << pfad;
  ScratchDir dir;
  // Built for version 6.0 and mapping AX_Buchungsstelle, so istGebucht references resolve to a
  // named type.
  auto u = Umgebung(dir, qvtADV60,
                    Objekt("moxtBasis:AX_Flurstueck", "adv:AX_Flurstueck",
                           Regel("XML", "moxtBasis:position", "adv:position") +
                               Regel("Zeichenkette", "moxtBasis:flurstueckskennzeichen", "adv:flurstueckskennzeichen") +
                               Regel("Fliesskommazahl", "moxtBasis:amtlicheFlaeche", "adv:amtlicheFlaeche") +
                               Regel("DatumZeit", "moxtBasis:beginnt",
                                     "adv:lebenszeitintervall.adv:AA_Lebenszeitintervall.adv:beginnt") +
                               Regel("Datum", "moxtBasis:zeitpunktDerEntstehung", "adv:zeitpunktDerEntstehung") +
                               Regel("ListeReferenz", "moxtBasis:istGebucht", "adv:istGebucht")) +
                        Objekt("moxtBasis:AX_Buchungsstelle", "adv:AX_Buchungsstelle"));
  TALKISNASDateiRAM d(u.get());
  ASSERT_TRUE(d.NASDateiLaden(Utf8ToUString(pfad), u"Lese NAS"));
  TALKISNASNASZuTERAXNASDatei k(u.get(), &d, u->RegelpaketGet("ADV"));
  TALKISNASObjekttypListe* flurstuecke = d.ObjekttypListeNameGet("adv:AX_Flurstueck");
  ASSERT_NE(flurstuecke, nullptr);
  // The extract is expected to hold exactly five parcels.
  ASSERT_EQ(flurstuecke->Count(), 5);
  for (int i = 0; i < flurstuecke->Count(); ++i) {
    auto doc = MakeNASXMLObjekt();
    TQVTXMLElement* r = doc->GetRoot();
    ASSERT_TRUE(k.NASObjektAuswerten(flurstuecke->ItemOpen(i), r, nullptr));
    // The Name attribute carries the parcel's gml:id, which also keys the graphics object.
    const RawBytes sID = Attribut(r, "Name");
    int links = 0, unten = 0, rechts = 0, oben = 0;
    // Reads the four box values that the conversion wrote.
    ASSERT_TRUE(PositionGrenzenGet(r, links, unten, rechts, oben)) << sID;

    TGrafikContainer c;
    // The converted document itself goes to the geometry import, so the copied position must be
    // readable GML.
    TGrafikContainerObjekt* o = c.ObjektFind(sID, true, gctDefinition);
    TGrafikContainerNASImport imp(&c, nullptr, "");
    imp.GMLInterpret(o, r);
    ASSERT_EQ(o->GetFlaecheCount(), 1) << sID;
    const Extended amtlich = AnsiToFloat(Wert(r, "moxtBasis:amtlicheFlaeche"));
    // The absolute area is compared, so the direction of the ring does not matter. The tolerance
    // is 2% plus 1, so an official 1000 allows a difference of 21.
    EXPECT_NEAR(std::fabs(o->FlaecheGet(0)->GetUmring()->Flaeche()), amtlich, amtlich * 0.02 + 1) << sID;
    // The imported extent's four values must lie within the box, with its bounds inclusive.
    EXPECT_GE(o->GetBUR(), links) << sID;
    EXPECT_LE(o->GetBOR(), rechts) << sID;
    EXPECT_GE(o->GetBUH(), unten) << sID;
    EXPECT_LE(o->GetBOH(), oben) << sID;
    EXPECT_GT(links, 32000000) << sID;  // the zone is part of the easting

    // One known parcel is checked field by field, covering date-time, date and list-reference
    // output.
    if (sID == "DERP1234000002DE") {
      EXPECT_EQ(Wert(r, "moxtBasis:flurstueckskennzeichen"), "07256600100001______");
      EXPECT_EQ(Wert(r, "moxtBasis:beginnt"), "18.11.2008 15:17:26");
      EXPECT_EQ(Wert(r, "moxtBasis:zeitpunktDerEntstehung"), "01.01.1987");
      EXPECT_EQ(Wert(r, "moxtBasis:istGebucht.moxtBasis:AX_Buchungsstelle"), "DERP123400000cSe");
    }
  }
}
