/*
 * Tests the TERAX XML object helpers: building documents on registered namespaces, writing them as
 * one line of text, parsing that text back, and the free functions that read or set the
 * identifier, values, references, position geometry, box and point positions. Documents come from
 * MakeTERAXXMLObjekt, MakeNASXMLObjekt, MakeTERAXXMLObjektFromString or fixtures::Load, are filled
 * or read with the accessors, and are often sent through TERAXXMLObjektText and parsed again to
 * prove that what was written reads back. Element names are checked in their registered prefixed
 * form such as "moxtBasis:...", whatever prefixes the source text used.
 */
#include "datasources/teraxxmlobjekt.h"

#include <gtest/gtest.h>

#include "datasources/defs.h"
#include "objektfixtures.h"

namespace {

// Returns what ChildFind gives for the prefixed name with false as its second argument; the tests
// compare the result with nullptr to tell whether the child exists.
TQVTXMLElement* Child(TQVTXMLElement* e, const char* name) { return e->ChildFind(RawBytes(name), false); }

}  // namespace

// Each registry entry is checked by position, so both the count and the order of registration are
// part of what is tested.
TEST(TERAXXMLObjekt, EmptyDocumentRegistersTheNamespaces) {
  std::unique_ptr<TQVTXML> doc = MakeTERAXXMLObjekt();
  const TQVTXMLNamespaceList* reg = doc->GetNamespaceList();
  // At least nine entries are required, not exactly nine. ASSERT stops the test before ItemGet
  // would be called past the end.
  ASSERT_GE(reg->GetCount(), 9);
  const char* prefixes[] = {"moxtBasis", "moxtPunkte", "moxtFlaechen",         "moxtSysteme",    "gml",
                            "gml",       "gml",        "moxtObjektDefinition", "moxtXmlDokument"};
  // "gml" stands at three positions, so one prefix covers several namespace URIs; only the entry
  // at index 5 is tied to GML 3.2.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(reg->ItemGet(i)->sName, prefixes[i]) << i;
  // The first URI is the TERAX base with "/ns/moxtBasis" appended, the same form the fixtures
  // write as "{NS}/ns/moxtBasis".
  EXPECT_EQ(reg->ItemGet(0)->sURI, RawBytes(cTERAXNamespaceBasis) + "/ns/moxtBasis");
  EXPECT_EQ(reg->ItemGet(5)->sURI, cNamespaceGML32);
  // This output mode is why written text contains no line feed, which WrittenDocumentReadsBack
  // checks.
  EXPECT_EQ(doc->GetAusgabe(), qvtxaKeinZeilenvorschub);
  EXPECT_EQ(doc->GetRoot()->GetNamespaceURI(), TERAXNamespaceURI(cMoxtBasis));

  std::unique_ptr<TQVTXML> nas = MakeNASXMLObjekt();
  // A NAS document starts with exactly three entries and puts moxtPunkte before moxtBasis. The
  // third entry is not checked.
  ASSERT_EQ(nas->GetNamespaceList()->GetCount(), 3);
  EXPECT_EQ(nas->GetNamespaceList()->ItemGet(0)->sName, "moxtPunkte");
  EXPECT_EQ(nas->GetNamespaceList()->ItemGet(1)->sName, "moxtBasis");
  EXPECT_EQ(nas->GetRoot()->GetNamespaceURI(), TERAXNamespaceURI(cMoxtBasis));
}

// Documents that share one registry from NASNamespaceRegistry must write the same text as a
// document with a list of its own. Writing may add entries to the shared registry, and a document
// must keep working after every other holder of the registry is gone.
TEST(TERAXXMLObjekt, NASDocumentsOnOneRegistryWriteAsDocumentsWithTheirOwn) {
  // An object whose geometry declares its GML prefix, as the conversion copies it.
  auto Fuellen = [](TQVTXML* doc) {
    TQVTXMLElement* root = TERAXObjektAnlegen(doc, "moxtBasis:AX_Flurstueck", u"DENW000000000001");
    // ChildFind with true supplies the position element, and the point is placed under it.
    TQVTXMLElement* punkt = root->ChildFind(RawBytes(cElementPosition), true)->ChildNew("gml:Point");
    // The point declares its own GML prefix, as geometry copied from another document would.
    punkt->NamespaceAdd(cNamespaceGML32, "gml");
    punkt->ChildNew("gml:pos")->tValue.AnsiStringSet("1 2");
  };
  std::unique_ptr<TQVTXML> eigen = MakeNASXMLObjekt();
  Fuellen(eigen.get());
  // The expected text comes from a document with its own namespace list.
  const UString erwartet = TERAXXMLObjektText(eigen.get());

  std::shared_ptr<TQVTXMLNamespaceList> reg = NASNamespaceRegistry();
  std::vector<std::unique_ptr<TQVTXML>> geteilt;
  for (int i = 0; i < 2; ++i) {
    geteilt.push_back(MakeNASXMLObjekt(reg));
    Fuellen(geteilt.back().get());
    // Both documents must give the same text, so what the first one's writing enters into the
    // registry must not change how the second one writes.
    EXPECT_EQ(TERAXXMLObjektText(geteilt.back().get()), erwartet) << i;
  }
  // Three entries from the NAS start plus the GML namespace entered while writing give four.
  ASSERT_EQ(reg->GetCount(), 4);  // writing entered the GML namespace

  // A new document declares what a new one of its own does, and keeps the registry alive.
  std::unique_ptr<TQVTXML> neu = MakeNASXMLObjekt(reg);
  // Only neu still holds the registry after this and the next line, so it must keep its own
  // reference for the writes below to work.
  reg.reset();
  geteilt.clear();
  // An empty neu writes like a new NAS document, so the GML entry that is now in the registry does
  // not show up as a declaration.
  EXPECT_EQ(TERAXXMLObjektText(neu.get()), TERAXXMLObjektText(MakeNASXMLObjekt().get()));
  Fuellen(neu.get());
  EXPECT_EQ(TERAXXMLObjektText(neu.get()), erwartet);
}

// Names are resolved by namespace URI, not by prefix: the default namespace reads as moxtBasis,
// "g" and "gml33" both read as gml, and "p" reads as moxtPunkte.
TEST(TERAXXMLObjekt, ReadsRegisteredNamesWhateverThePrefixes) {
  // moxtBasis as default namespace, GML 3.2 under "g", moxtPunkte under "p", GML 3.3 under "gml33"
  const std::string text =
      fixtures::WithNamespaces(R"(<AX_Flurstueck xmlns="{NS}/ns/moxtBasis" xmlns:g="http://www.opengis.net/gml/3.2" )"
                               R"(xmlns:p="{NS}/ns/moxtPunkte" xmlns:gml33="http://www.opengis.net/gml/3.3" )"
                               R"(xmlns:typ="{NS}/ns/moxtXMLDokument" Name="DERP1234000002DE">)"
                               R"(<position><g:Point srsName="EPSG:25832"><g:pos>1 2</g:pos></g:Point></position>)"
                               R"(<p:Lagen/><gml33:x/><lagebezeichnung typ:ObjektTyp="AX_Lage"/></AX_Flurstueck>)");
  std::unique_ptr<TQVTXML> doc = MakeTERAXXMLObjektFromString(U8(text.c_str()));
  ASSERT_TRUE(doc);
  TQVTXMLElement* root = doc->GetRoot();
  // The object type is the root's name in registered form, although the text wrote the root
  // without a prefix.
  EXPECT_EQ(TERAXObjekttypGet(doc.get()), "moxtBasis:AX_Flurstueck");
  // The identifier is read from the root's Name attribute.
  EXPECT_EQ(GMLIDGet(doc.get()), u"DERP1234000002DE");
  ASSERT_NE(PositionGeometrieGet(root), nullptr);
  EXPECT_EQ(PositionGeometrieGet(root)->GetName(), "gml:Point");
  EXPECT_NE(PositionGeometrieGet(root)->ChildFind(RawBytes("gml:pos"), false), nullptr);
  EXPECT_NE(Child(root, "moxtPunkte:Lagen"), nullptr);
  // The GML 3.3 element is found under "gml" like the GML 3.2 ones, which fits the registry's
  // several "gml" entries.
  EXPECT_NE(Child(root, "gml:x"), nullptr);
  // The attribute written with the "typ" prefix is found under cAttributObjektTyp.
  EXPECT_TRUE(Child(root, "moxtBasis:lagebezeichnung")->AttributeExist(cAttributObjektTyp));

  // Text that is not well-formed (b is never closed) gives no document at all, not a partial one.
  EXPECT_EQ(MakeTERAXXMLObjektFromString(UString(u"<a><b></a>")), nullptr);
}

TEST(TERAXXMLObjekt, WrittenDocumentReadsBack) {
  std::unique_ptr<TQVTXML> doc = MakeTERAXXMLObjekt();
  TQVTXMLElement* root = TERAXObjektAnlegen(doc.get(), "moxtBasis:AX_Flurstueck", u"DERP1234000002DE");
  // The two names form a path; the nested zaehler is read back through the same path.
  root->ChildValueSet(std::vector<RawBytes>{"moxtBasis:flurstuecksnummer", "moxtBasis:zaehler"}, u"12");
  // False is written as the text "nein", as the read-back below shows.
  root->ChildValueSetBoolean("moxtBasis:abweichenderRechtszustand", false);
  // The empty middle value and the non-ASCII character both have to survive writing and reading.
  AttributWerteSetzen(root, "moxtBasis:telefon", {u"0171 1", u"", u"Stra\u00DFe"});
  ReferenzSetzen(root, "moxtBasis:istGebucht", u"DERP12340000B001");
  ReferenzListeHinzufuegen(root, "moxtBasis:weistAuf", "moxtBasis:AX_LagebezeichnungMitHausnummer",
                           u"DERP12340000L001");
  // With an empty type the reference is written as a moxtBasis:AA_Objekt element, which the checks
  // below find as the second child of weistAuf.
  ReferenzListeHinzufuegen(root, "moxtBasis:weistAuf", "", u"DERP12340000L002");
  ExterneReferenzSetzen(root, "moxtBasis:zustaendigeStelle", u"Katasteramt", u"urn:adv:stelle:1234");
  auto point = std::make_unique<TQVTXMLElement>("gml:Point");
  point->AttributeSet(RawBytes("srsName"), RawBytes("EPSG:25832"));
  point->ChildNew("gml:pos")->tValue.AnsiStringSet("32445000.25 5540000.75");
  // The element is moved in, so the position takes it over.
  PositionGeometrieSetzen(root, std::move(point));
  // Box from the single position: floor and ceil of 32445000.25 give 32445000 and 32445001, and of
  // 5540000.75 give 5540000 and 5540001.
  ASSERT_TRUE(PositionGrenzenBerechnen(root));
  // Marks the object as NAS data with this identifier; IstNASDaten and NASFortfuehrungsfallGet
  // read both back.
  NASDatenSetzen(root, u"DERP12340000F001");

  const UString text = TERAXXMLObjektText(doc.get());
  EXPECT_EQ(text.find(u'\n'), UString::npos);  // one line
  // The root is written under the default namespace, without a prefix.
  EXPECT_NE(text.find(u"<AX_Flurstueck xmlns=\""), UString::npos) << UStringToUtf8(text);
  EXPECT_NE(text.find(u"xmlns:gml=\"http://www.opengis.net/gml/3.2\""), UString::npos);

  std::unique_ptr<TQVTXML> back = MakeTERAXXMLObjektFromString(text);
  ASSERT_TRUE(back);
  TQVTXMLElement* r = back->GetRoot();
  EXPECT_EQ(TERAXObjekttypGet(back.get()), "moxtBasis:AX_Flurstueck");
  EXPECT_EQ(GMLIDGet(back.get()), u"DERP1234000002DE");
  RawBytes zaehler;
  EXPECT_TRUE(r->ChildValueGet(std::vector<RawBytes>{"moxtBasis:flurstuecksnummer", "moxtBasis:zaehler"}, zaehler));
  EXPECT_EQ(zaehler, "12");
  EXPECT_EQ(ElementChildValueGet(r, "moxtBasis:abweichenderRechtszustand"), u"nein");
  EXPECT_EQ(AttributWerteGet(r, "moxtBasis:telefon"), (std::vector<UString>{u"0171 1", u"", u"Stra\u00DFe"}));
  EXPECT_EQ(ElementChildValueGet(r, "moxtBasis:istGebucht"), u"DERP12340000B001");
  EXPECT_EQ(ReferenzListeGet(r, "moxtBasis:weistAuf"),
            (std::vector<UString>{u"DERP12340000L001", u"DERP12340000L002"}));
  // Naming a type keeps only the references written with that type, so the untyped second
  // reference drops out.
  EXPECT_EQ(ReferenzListeGet(r, "moxtBasis:weistAuf", "moxtBasis:AX_LagebezeichnungMitHausnummer"),
            std::vector<UString>{u"DERP12340000L001"});
  EXPECT_EQ(Child(r, "moxtBasis:weistAuf")->GetChild(1)->GetName(), "moxtBasis:AA_Objekt");
  UString title, href;
  EXPECT_TRUE(ExterneReferenzGet(r, "moxtBasis:zustaendigeStelle", title, href));
  EXPECT_EQ(title, u"Katasteramt");
  EXPECT_EQ(href, u"urn:adv:stelle:1234");
  // An absent element gives false.
  EXPECT_FALSE(ExterneReferenzGet(r, "moxtBasis:fehlt", title, href));
  EXPECT_EQ(PositionSrsNameGet(r), u"EPSG:25832");
  int links, unten, rechts, oben;
  ASSERT_TRUE(PositionGrenzenGet(r, links, unten, rechts, oben));
  EXPECT_EQ(links, 32445000);
  EXPECT_EQ(rechts, 32445001);
  EXPECT_EQ(unten, 5540000);
  EXPECT_EQ(oben, 5540001);
  EXPECT_TRUE(IstNASDaten(back.get()));
  EXPECT_EQ(NASFortfuehrungsfallGet(back.get()), u"DERP12340000F001");
}

// WerteTrennen splits at '|' without trimming: "" gives no values, "a||b" keeps the empty middle
// value, "a|" keeps a trailing empty value, and spaces stay in place.
TEST(TERAXXMLObjekt, MultiValuesAndListReferences) {
  struct Case {
    const char16_t* text;
    std::vector<UString> values;
  };
  const Case cases[] = {
      {u"", {}}, {u"a", {u"a"}}, {u"a||b", {u"a", u"", u"b"}}, {u"a|", {u"a", u""}}, {u" a | b ", {u" a ", u" b "}},
  };
  for (const Case& c : cases) EXPECT_EQ(WerteTrennen(c.text), c.values) << UStringToUtf8(c.text);

  // hat is empty, leer has empty content, and x holds one AA_Objekt with text and one without.
  std::unique_ptr<TQVTXML> doc = fixtures::Load(
      R"(<AX_Person xmlns="{NS}/ns/moxtBasis" Name="P"><hat/><leer></leer><x><AA_Objekt>A1</AA_Objekt><AA_Objekt/></x></AX_Person>)");
  ASSERT_TRUE(doc);
  TQVTXMLElement* r = doc->GetRoot();
  // An empty or absent reference element gives no identifiers. The empty AA_Objekt under x is left
  // out of the list.
  EXPECT_TRUE(ReferenzListeGet(r, "moxtBasis:hat").empty());
  EXPECT_TRUE(ReferenzListeGet(r, "moxtBasis:fehlt").empty());
  EXPECT_EQ(ReferenzListeGet(r, "moxtBasis:x"), std::vector<UString>{u"A1"});
  // Empty content gives no values, matching the "" case of WerteTrennen.
  EXPECT_TRUE(AttributWerteGet(r, "moxtBasis:leer").empty());
}

TEST(TERAXXMLObjekt, IdentifierAndNASMark) {
  struct Case {
    const char* body;
    bool nas;
  };
  // Only "ja" counts as NAS data, in any case; "nein", "true" and a missing element do not.
  const Case cases[] = {
      {"<NASDaten>ja</NASDaten>", true},    {"<NASDaten>Ja</NASDaten>", true},    {"<NASDaten>JA</NASDaten>", true},
      {"<NASDaten>nein</NASDaten>", false}, {"<NASDaten>true</NASDaten>", false}, {"", false},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(R"(<AX_Person xmlns="{NS}/ns/moxtBasis">)") + c.body + "</AX_Person>";
    std::unique_ptr<TQVTXML> doc = fixtures::Load(text.c_str());
    ASSERT_TRUE(doc) << c.body;
    EXPECT_EQ(IstNASDaten(doc.get()), c.nas) << c.body;
    EXPECT_EQ(GMLIDGet(doc.get()), u"");  // no "Name": no identifier
  }
  // A null document is accepted and reads as no NAS data and no identifier.
  EXPECT_FALSE(IstNASDaten(nullptr));
  EXPECT_EQ(GMLIDGet(nullptr), u"");
  // A default-constructed document has no root; every getter here then returns an empty result.
  TQVTXML rootless;
  EXPECT_EQ(GMLIDGet(&rootless), u"");
  EXPECT_EQ(TERAXObjekttypGet(&rootless), "");
}

TEST(TERAXXMLObjekt, BoundingBoxFromCoordinates) {
  std::unique_ptr<TQVTXML> doc = fixtures::Load(fixtures::kParcel);
  ASSERT_TRUE(doc);
  TQVTXMLElement* r = doc->GetRoot();
  int l, u, re, o;
  ASSERT_TRUE(PositionGrenzenGet(r, l, u, re, o));
  EXPECT_EQ(l, 32445000);
  EXPECT_EQ(re, 32445011);
  EXPECT_EQ(u, 5540000);
  EXPECT_EQ(o, 5540021);

  // Three-dimensional coordinates: only easting and northing count; negative values floor down.
  auto line = std::make_unique<TQVTXMLElement>("gml:LineString");
  // srsDimension 3 makes each position a triple, so only its first two values count. Positions
  // (-10.5, 20.2) and (30, -5.5) give left floor(-10.5) = -11, right 30, bottom floor(-5.5) = -6
  // and top ceil(20.2) = 21; the heights 999 and -999 play no part.
  line->AttributeSet(RawBytes("srsDimension"), RawBytes("3"));
  line->ChildNew("gml:posList")->tValue.AnsiStringSet("-10.5 20.2 999 30 -5.5 -999");
  PositionGeometrieSetzen(r, std::move(line));
  ASSERT_TRUE(PositionGrenzenBerechnen(r));
  ASSERT_TRUE(PositionGrenzenGet(r, l, u, re, o));
  EXPECT_EQ(l, -11);
  EXPECT_EQ(re, 30);
  EXPECT_EQ(u, -6);
  EXPECT_EQ(o, 21);

  // Without coordinates nothing is written.
  std::unique_ptr<TQVTXML> empty = MakeTERAXXMLObjekt();
  TQVTXMLElement* e = TERAXObjektAnlegen(empty.get(), "moxtBasis:AA_Antragsgebiet", u"");
  // Without any coordinates the box is not computed and false is returned.
  EXPECT_FALSE(PositionGrenzenBerechnen(e));
  // One box value alone, and not a whole number, is not enough for PositionGrenzenGet to succeed.
  e->ChildValueSet(RawBytes(cElementGrenzeLinks), RawBytes("12.5"));
  EXPECT_FALSE(PositionGrenzenGet(e, l, u, re, o));
}

TEST(TERAXXMLObjekt, CADPointFormAndPoints) {
  std::unique_ptr<TQVTXML> doc = MakeTERAXXMLObjekt();
  TQVTXMLElement* r = TERAXObjektAnlegen(doc.get(), "moxtBasis:AX_Grenzpunkt", u"DERP12340000G001");
  // With an empty system the position is written as "easting northing" with no trailing zeros.
  PositionPunktSetzen(r, 445000.125L, 5540000.5L, u"");
  EXPECT_EQ(ElementChildValueGet(Child(r, "moxtBasis:position"), "moxtBasis:pos"), u"445000.125 5540000.5");
  // The srsName is only added where none is present yet: the second call returns false and keeps
  // the first system.
  EXPECT_TRUE(PositionSrsNameErgaenzen(r, u"ETRS89_UTM32"));
  EXPECT_FALSE(PositionSrsNameErgaenzen(r, u"other"));
  EXPECT_EQ(PositionSrsNameGet(r), u"ETRS89_UTM32");
  ASSERT_TRUE(PositionGrenzenBerechnen(r));
  // The right edge is the ceiling of 445000.125, that is 445001.
  EXPECT_EQ(ElementChildValueGet(r, cElementGrenzeRechts), u"445001");

  std::unique_ptr<TQVTXML> pt = MakeTERAXXMLObjekt();
  // An object with cElementPunkt as its type reads back as moxtPunkte:Punkt.
  TQVTXMLElement* p = TERAXObjektAnlegen(pt.get(), cElementPunkt, u"");
  PunktLageSetzen(p, u"GK3", 3445000.5L, 5540000.25L);
  PunktLageSetzen(p, u"UTM32", 445000, 5540001);
  // A second position for a system already present replaces it, so two Lagen children remain, not
  // three.
  PunktLageSetzen(p, u"GK3", 3445001, 5540002);  // replaces
  std::unique_ptr<TQVTXML> back = MakeTERAXXMLObjektFromString(TERAXXMLObjektText(pt.get()));
  ASSERT_TRUE(back);
  EXPECT_EQ(TERAXObjekttypGet(back.get()), "moxtPunkte:Punkt");
  Extended x, y;
  ASSERT_TRUE(PunktLageGet(back->GetRoot(), u"GK3", x, y));
  EXPECT_EQ(x, 3445001);
  EXPECT_EQ(y, 5540002);
  ASSERT_TRUE(PunktLageGet(back->GetRoot(), u"UTM32", x, y));
  EXPECT_EQ(y, 5540001);
  EXPECT_EQ(Child(back->GetRoot(), "moxtPunkte:Lagen")->GetChildCount(), 2);
  // A system with no position gives false.
  EXPECT_FALSE(PunktLageGet(back->GetRoot(), u"DHDN", x, y));
}
