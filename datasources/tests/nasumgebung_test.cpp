/*
 * Loads rule packages into a TALKISNASUmgebung through RegelnLaden and checks the packages, object
 * mappings, rules, export filters and namespaces that come out. Each test builds its archives in a
 * ScratchDir with MakeArchive. The environment's BL is set before loading because it decides which
 * state-specific document attributes and options apply. Two local subclasses replace hooks: one
 * counts progress-bar calls and the other answers archive password prompts. The tests also cover
 * the version lock across repeated loads, unreadable or partly broken archives, the fallback to a
 * resource through pfRCDataResourceGet, and password-protected entries; each test that sets a
 * global hook clears it again before it ends.
 */
#include "datasources/nasumgebung.h"

#include <gtest/gtest.h>

#include "datasources/tests/nasfixtures.h"
#include "platform/streams.h"
#include "zip/kxprompts.h"

using namespace nasfixtures;

namespace {

// Counts the hook calls of a load.
class TZaehlUmgebung : public TALKISNASUmgebung {
 public:
  // Counts the calls and keeps only the last message and maximum, so after one load the fields
  // show exactly what that load reported.
  void ProgressbarBeginn(const UString& sMeldung, int iMax) override {
    ++iBeginn;
    sText = sMeldung;
    this->iMax = iMax;
  }
  void ProgressbarEnde() override { ++iEnde; }
  // The counters start at zero, so a test can tell "never called" apart from "called once".
  int iBeginn = 0, iEnde = 0, iMax = 0;
  UString sText;
};

// Builds one AX_Flurstueck mapping with five rule elements. The first four go through Regel; the
// fifth is written by hand with only a TERAX part, and the first test expects the loader to drop
// it (four rules remain). The Codeliste rule also names AX_Art, and the "Gibtsnicht" type is kept
// with type atNone. "more" is appended to the mapping's options for variants.
std::string Flurstueck(const std::string& more = "") {
  return Objekt("moxtBasis:AX_Flurstueck", "adv:AX_Flurstueck",
                Regel("Zeichenkette", "moxtBasis:flurstueckskennzeichen", "adv:flurstueckskennzeichen",
                      "<NASExport>true</NASExport>") +
                    Regel("ListeReferenz", "moxtBasis:istGebucht", "adv:istGebucht",
                          "<ObjektTyp>AX_Buchungsstelle</ObjektTyp><NASInversesReferenzFeld>grundstueckBestehtAus"
                          "</NASInversesReferenzFeld><NASExportAttribut Name=\"a\" Wert=\"b\"/>"
                          "<NASExportAttribut Name=\"c\" Wert=\"d\"/>") +
                    Regel("Codeliste", "moxtBasis:art", "adv:art", "<CodelisteObjekt>AX_Art</CodelisteObjekt>") +
                    Regel("Gibtsnicht", "moxtBasis:x", "adv:x") +
                    "<Regel><Typ>Zeichenkette</Typ><TERAX>ohneNAS</TERAX></Regel>",
                "<Anzeige>Flurst\xFC" "ck</Anzeige><ObjektMaster>ja</ObjektMaster>" + more);
}

}  // namespace

// One archive holds four entries: a rule document, an export filter, a namespace list and an
// unrelated document. Only the two object mappings count; the object element without a NAS part,
// the <Anderes/> element and the foreign root add no rules. In the filter, the two Standard blocks
// merge into one filter (AX_Flurstueck, AX_Gebaeude) and the nameless Hauptanlass is not kept,
// giving two filters. Of the three namespaces, only "foo" survives; the entries with an empty or
// missing Name are left out.
TEST(NASUmgebung, LoadsMappingsFiltersAndNamespacesFromScrambledPackage) {
  ScratchDir dir;
  const UString sPaket = MakeArchive(
      dir, "AdV.beo",
      {{"regeln/flurstueck.xml",
        Abbildungsregeln(Flurstueck() +
                         Objekt("moxtBasis:AX_Person", "adv:AX_Person", "",
                                "<ObjektMaster>true</ObjektMaster><DientZurDarstellungVon>yes</DientZurDarstellungVon>"
                                "<TERAXPunkt><Kennzeichen>PK</Kennzeichen><Referenz>a . b</Referenz></TERAXPunkt>"
                                "<TERAXFlaeche><Kennzeichen>k</Kennzeichen><Buchflaeche>x.y.z</Buchflaeche></TERAXFlaeche>") +
                         "<Objekt><TERAX>nur TERAX</TERAX></Objekt><Anderes/>")},
       {"filter.xml",
        "<NASExportFilter><Standard><Objekt>AX_Flurstueck</Objekt></Standard>"
        "<Hauptanlass Name=\"010102\"><Objekt>AX_Person</Objekt></Hauptanlass>"
        "<Standard><Objekt>AX_Gebaeude</Objekt></Standard><Hauptanlass><Objekt>ohneName</Objekt></Hauptanlass>"
        "</NASExportFilter>"},
       {"ns.xml",
        "<NASNamespaces><Namespace Name=\"foo\" URI=\"urn:foo\"/><Namespace Name=\"\" URI=\"urn:leer\"/>"
        "<Namespace URI=\"urn:ohne\"/></NASNamespaces>"},
       {"anderes.xml", "<Irgendwas><Objekt><TERAX>a</TERAX><NAS>b</NAS></Objekt></Irgendwas>"}});

  TZaehlUmgebung u;
  // BL is set before RegelnLaden because the loader reads the state while it parses.
  u.BL = blRP;
  // The package is named "adv" here, yet the count stays 1 and "Adv" finds it. So the name
  // compares without regard to case and reuses the package that the constructor made.
  ASSERT_TRUE(u.RegelnLaden("adv", qvtADV60, sPaket, 0));
  EXPECT_EQ(u.ADVVersion(), qvtADV60);
  EXPECT_EQ(u.iBeginn, 1);
  EXPECT_EQ(u.iEnde, 1);
  // A maximum of -1 means the load reports no step count.
  EXPECT_EQ(u.iMax, -1);
  // The message uses the package name in upper case even though "adv" was passed.
  EXPECT_EQ(u.sText, u"NAS Abbildungsregeln ADV laden...");
  ASSERT_EQ(u.RegelpaketCount(), 1);  // the package "ADV" made by the constructor was refilled
  TALKISNASRegelpaket* p = u.RegelpaketGet("Adv");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, u.RegelpaketGet(0));
  EXPECT_EQ(u.RegelpaketGet(1), nullptr);

  ASSERT_EQ(p->RegelnCount(), 2);
  // Lookup ignores any prefix ("xyz:" still finds the mapping) but matches the local name with
  // case, so "ax_flurstueck" fails.
  TALKISNASObjektAbbildungsregeln* f = p->SucheObjektabbildungNASObjekt("xyz:AX_Flurstueck");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(p->SucheObjektabbildungNASObjekt("ax_flurstueck"), nullptr);  // case-sensitive
  EXPECT_EQ(f->sNASName, "AX_Flurstueck");
  EXPECT_EQ(f->sAnzeigename, "Flurst\xFC" "ck");
  EXPECT_TRUE(f->Optionen.test(arnoImport));
  EXPECT_TRUE(f->Optionen.test(arnoNASInverseReferenzen));
  EXPECT_FALSE(f->Optionen.test(arnoDientZurDarstellungVon));
  ASSERT_EQ(f->Count(), 4);  // the rule without "NAS" was dropped
  // Both ends out of range, 4 with Count 4 and -1, return nullptr instead of failing.
  EXPECT_EQ(f->RegelGet(4), nullptr);
  EXPECT_EQ(f->RegelGet(-1), nullptr);

  const TALKISNASAbbildungsregel* r0 = f->RegelGet(0);
  EXPECT_EQ(r0->Typ, atZeichenkette);
  EXPECT_TRUE(r0->Optionen.test(aroExport));
  EXPECT_EQ(r0->asNASObjektpfad, (std::vector<RawBytes>{"adv:flurstueckskennzeichen"}));
  const TALKISNASAbbildungsregel* r1 = f->RegelGet(1);
  // The document type "ListeReferenz" is read as atListeXLINKHREF. Each NASExportAttribut child
  // becomes one entry, kept in document order.
  EXPECT_EQ(r1->Typ, atListeXLINKHREF);
  EXPECT_EQ(r1->sObjektTyp, "AX_Buchungsstelle");
  EXPECT_EQ(r1->sNASInversesReferenzFeld, "grundstueckBestehtAus");
  ASSERT_EQ(r1->obExportAttributeList.size(), 2u);
  EXPECT_EQ(r1->obExportAttributeList[1]->sName, "c");
  EXPECT_EQ(r1->obExportAttributeList[1]->sWert, "d");
  EXPECT_FALSE(r1->Optionen.test(aroExport));  // no "NASExport" child
  EXPECT_EQ(f->RegelGet(2)->Typ, atCodeliste);
  EXPECT_EQ(f->RegelGet(2)->sObjektTyp, "AX_Art");
  // An unknown type still yields a rule, typed atNone.
  EXPECT_EQ(f->RegelGet(3)->Typ, atNone);

  TALKISNASObjektAbbildungsregeln* person = p->SucheObjektabbildungNASObjekt("AX_Person");
  ASSERT_NE(person, nullptr);
  // Without an Anzeige element, the display name falls back to the NAS local name.
  EXPECT_EQ(person->sAnzeigename, "AX_Person");
  EXPECT_TRUE(person->Optionen.test(arnoDientZurDarstellungVon));
  EXPECT_EQ(person->sTERAXPunktkennzeichen, "PK");
  // Paths are split at dots with the surrounding blanks trimmed: "a . b" becomes {"a","b"} and
  // "x.y.z" becomes three parts.
  EXPECT_EQ(person->asTERAXPunktreferenz, (std::vector<RawBytes>{"a", "b"}));
  EXPECT_EQ(person->asTERAXFlaechenBuchflaeche, (std::vector<RawBytes>{"x", "y", "z"}));

  // master objects sorted by display name, ignoring case
  ASSERT_EQ(p->MasterObjektRegelnCount(), 2);
  EXPECT_EQ(p->MasterObjektRegeln(0), person);
  EXPECT_EQ(p->MasterObjektRegeln(1), f);
  EXPECT_EQ(p->MasterObjektRegeln(2), nullptr);

  // With every mapping set to import, the check is off, and ObjektImportCheck then accepts even an
  // unknown type.
  EXPECT_FALSE(p->ImportPruefung());
  EXPECT_TRUE(p->ObjektImportCheck("adv:AX_Irgendwas"));

  ASSERT_EQ(p->obFilter.size(), 2u);
  // An empty name selects the merged Standard filter; a Hauptanlass filter is found only by its
  // exact Name.
  const TALKISNASExportFilter* standard = p->SucheExportFilter("");
  ASSERT_NE(standard, nullptr);
  ASSERT_EQ(standard->obObjekte->Count(), 2);
  EXPECT_EQ(standard->obObjekte->Get(1), "AX_Gebaeude");
  ASSERT_NE(p->SucheExportFilter("010102"), nullptr);
  EXPECT_EQ(p->SucheExportFilter("010103"), nullptr);

  ASSERT_EQ(p->obNamespaces.size(), 1u);
  // The list already uses prefix "foo" for another URI. After NamespaceVerify, "urn:foo" is
  // present under the same prefix "foo". The nullptr call is accepted without effect on the test.
  TQVTXMLNamespaceList liste;
  liste.Add("urn:schon", "foo", false);
  p->NamespaceVerify(&liste);
  p->NamespaceVerify(nullptr);
  ASSERT_NE(liste.ItemURIGet("urn:foo"), nullptr);
  EXPECT_EQ(liste.ItemURIGet("urn:foo")->sName, "foo");  // prefix shared
}

// Each case puts the attribute on the document a.xml only, while b.xml carries none, so B must
// load in every case. Values compare without regard to case and surrounding blanks (" he , NW "
// applies to NW), and a leading "!" negates the list. Empty or blank applies to every state. An
// unknown state matches no named list, even a negated one. Yet "XX" alone applies with an unknown
// state, and "BY,XX" does not apply to BW.
TEST(NASUmgebung, DocumentAppliesByFederalState) {
  struct Fall {
    const char* attribut;
    Bundesland bl;
    bool gilt;
  };
  const Fall faelle[] = {
      {"", blUnknown, true},          {" \t", blHE, true},         {"HE", blHE, true},
      {"HE", blNW, false},            {"HE", blUnknown, false},    {" he , NW ", blNW, true},
      {"!HE,NW", blBY, true},         {"!HE,NW", blHE, false},     {"!HE, NW", blNW, false},
      {"!HE,NW", blUnknown, false},   {"XX", blUnknown, true},     {"BY,XX", blBW, false},
  };
  ScratchDir dir;
  int n = 0;
  for (const Fall& fall : faelle) {
    // n gives each case its own archive name, so no case overwrites an earlier archive.
    const UString sPaket = MakeArchive(
        dir, "p" + AnsiIntToStr(n++) + ".zip",
        {{"a.xml", Abbildungsregeln(Objekt("moxtBasis:A", "adv:A"), fall.attribut)},
         {"b.xml", Abbildungsregeln(Objekt("moxtBasis:B", "adv:B"))}});
    TALKISNASUmgebung u;
    u.BL = fall.bl;
    ASSERT_TRUE(u.RegelnLaden("ADV", qvtADV71, sPaket, 0));
    const TALKISNASRegelpaket* p = u.RegelpaketGet("ADV");
    EXPECT_EQ(p->SucheObjektabbildungNASObjekt("A") != nullptr, fall.gilt)
        << "'" << fall.attribut << "' state " << fall.bl;
    EXPECT_NE(p->SucheObjektabbildungNASObjekt("B"), nullptr);
  }
}

// A state-suffixed option (e.g. NASExportHE) overrides the plain one for that state only. Under
// HE, NASExportHE false beats NASExport true, so the occasion list is not read either. Under BY,
// the plain NASExport applies, AlsLeerBY "ja" sets the flag, and WennLeerBY "nein" clears the
// plain true. The blank AnlassBY falls back to the plain " 300|100|200 ", which is trimmed and
// sorted to "100|200|300". The second rule has an occasion but no NASExport.
TEST(NASUmgebung, StateSpecificOptionsWinOverPlainOnes) {
  const std::string regeln = Abbildungsregeln(Objekt(
      "moxtBasis:A", "adv:A",
      Regel("Zeichenkette", "t", "n",
            "<NASExportHE>false</NASExportHE><NASExport>true</NASExport>"
            "<NASExportAlsLeerBY>ja</NASExportAlsLeerBY><NASExportWennLeer>true</NASExportWennLeer>"
            "<NASExportWennLeerBY>nein</NASExportWennLeerBY><NASExportGMLID>true</NASExportGMLID>"
            "<NASPfadLetzterKnoten>true</NASPfadLetzterKnoten>"
            "<NASExportAnlassBY>  </NASExportAnlassBY><NASExportAnlass> 300|100|200 </NASExportAnlass>") +
          Regel("Zeichenkette", "t", "n", "<NASExportAnlass>100</NASExportAnlass>")));
  ScratchDir dir;
  const UString sPaket = MakeArchive(dir, "r.zip", {{"r.xml", regeln}});

  TALKISNASUmgebung he;
  he.BL = blHE;
  ASSERT_TRUE(he.RegelnLaden("ADV", qvtADV60, sPaket, 0));
  const TALKISNASObjektAbbildungsregeln* a = he.RegelpaketGet("ADV")->SucheObjektabbildungNASObjekt("A");
  ASSERT_NE(a, nullptr);
  const TALKISNASAbbildungsregel* r = a->RegelGet(0);
  EXPECT_FALSE(r->Optionen.test(aroExport));
  EXPECT_FALSE(r->Optionen.test(aroExportAnlass));
  EXPECT_EQ(r->obAnlassList, nullptr);
  EXPECT_FALSE(r->Optionen.test(aroExportAlsLeer));
  EXPECT_TRUE(r->Optionen.test(aroExportWennLeer));
  EXPECT_TRUE(r->Optionen.test(aroExportGMLIDCheck));
  EXPECT_TRUE(r->Optionen.test(aroNASPfadLetzterKnoten));
  // The mapping's arnoExportAnlass follows its rules: it is off here because no rule got
  // aroExportAnlass, and on under BY below.
  EXPECT_FALSE(a->Optionen.test(arnoExportAnlass));

  TALKISNASUmgebung by;
  by.BL = blBY;
  ASSERT_TRUE(by.RegelnLaden("ADV", qvtADV60, sPaket, 0));
  a = by.RegelpaketGet("ADV")->SucheObjektabbildungNASObjekt("A");
  r = a->RegelGet(0);
  EXPECT_TRUE(r->Optionen.test(aroExport));
  EXPECT_TRUE(r->Optionen.test(aroExportAlsLeer));
  EXPECT_FALSE(r->Optionen.test(aroExportWennLeer));  // the state's "nein" wins
  ASSERT_TRUE(r->Optionen.test(aroExportAnlass));      // blank state value: the plain one
  ASSERT_NE(r->obAnlassList, nullptr);
  EXPECT_EQ(r->obAnlassList->GetDelimitedText(), "100|200|300");
  EXPECT_TRUE(a->Optionen.test(arnoExportAnlass));
  // without "NASExport" the occasion list is not read
  EXPECT_FALSE(a->RegelGet(1)->Optionen.test(aroExport));
  EXPECT_FALSE(a->RegelGet(1)->Optionen.test(aroExportAnlass));
}

TEST(NASUmgebung, ImportCheckDuplicatesAndLongPaths) {
  // Builds a path of 25 parts "p1 . p2 . … . p25"; only the first 20 are expected to be kept.
  std::string lang = "p1";
  for (int i = 2; i <= 25; ++i) lang += " . p" + AnsiIntToStr(i);
  // Both documents map NAS type AX_Doppelt. Both mappings are kept (three in all), but lookup
  // returns the one loaded later ("Zweiter"), and Regeln(0) is expected to be the first
  // document's.
  const std::string erste = Abbildungsregeln(Objekt("moxtBasis:Erster", "adv:AX_Doppelt", Regel("Zeichenkette", lang, "n")));
  const std::string zweite = Abbildungsregeln(
      Objekt("moxtBasis:Zweiter", "adv:AX_Doppelt") + Objekt("moxtBasis:C", "adv:AX_C"));
  ScratchDir dir;
  const UString sPaket = MakeArchive(dir, "d.beo", {{"1.xml", erste}, {"2.xml", zweite}});
  TALKISNASUmgebung u;
  ASSERT_TRUE(u.RegelnLaden("ADV", qvtADV601, sPaket, 0));
  TALKISNASRegelpaket* p = u.RegelpaketGet("ADV");
  ASSERT_EQ(p->RegelnCount(), 3);
  EXPECT_EQ(p->SucheObjektabbildungNASObjekt("AX_Doppelt")->sTERAXObjektname, "moxtBasis:Zweiter");
  const auto& pfad = p->Regeln(0)->RegelGet(0)->asTERAXObjektpfad;
  ASSERT_EQ(pfad.size(), 20u);
  EXPECT_EQ(pfad.front(), "p1");
  EXPECT_EQ(pfad.back(), "p20");

  // one mapping without import switches the import check on
  EXPECT_FALSE(p->ImportPruefung());
  // Regeln(2) is AX_C. RegelnSetup is called after the option change so that ImportPruefung is
  // worked out again. Once the check is on, only types with a mapping that imports pass, and
  // unknown types fail.
  p->Regeln(2)->Optionen.reset(arnoImport);
  p->RegelnSetup();
  EXPECT_TRUE(p->ImportPruefung());
  EXPECT_TRUE(p->ObjektImportCheck("adv:AX_Doppelt"));
  EXPECT_FALSE(p->ObjektImportCheck("adv:AX_C"));
  EXPECT_FALSE(p->ObjektImportCheck("adv:AX_Unbekannt"));
}

// The first successful load fixes the version at 60. A 601 package still loads under another name,
// but a 71 package is refused and leaves the existing "ADV" package untouched. ADVVersionCheck
// accepts 601 under a fixed 60 and rejects the unknown version.
TEST(NASUmgebung, VersionInForceRefusesIncompatiblePackages) {
  ScratchDir dir;
  const UString sPaket = MakeArchive(dir, "v.zip", {{"r.xml", Abbildungsregeln(Objekt("moxtBasis:A", "adv:A"))}});
  TALKISNASUmgebung u;
  EXPECT_EQ(u.ADVVersion(), qvtADVUnbekannt);
  ASSERT_TRUE(u.RegelnLaden("ADV", qvtADV60, sPaket, 0));
  EXPECT_TRUE(u.RegelnLaden("NRW", qvtADV601, sPaket, 0));
  EXPECT_EQ(u.RegelpaketCount(), 2);
  EXPECT_NE(u.RegelpaketGet("nrw"), nullptr);
  EXPECT_FALSE(u.RegelnLaden("ADV", qvtADV71, sPaket, 0));
  EXPECT_EQ(u.ADVVersion(), qvtADV60);
  EXPECT_EQ(u.RegelpaketGet("ADV")->RegelnCount(), 1);  // left as it was
  EXPECT_TRUE(u.ADVVersionCheck(qvtADV601));
  EXPECT_FALSE(u.ADVVersionCheck(qvtADVUnbekannt));

  // a failed first load fixes no version: a package of another version still loads
  TALKISNASUmgebung v;
  // A missing file makes the load fail without fixing a version, so a later 60 package is
  // accepted.
  EXPECT_FALSE(v.RegelnLaden("ADV", qvtADV71, Utf8ToUString(dir.Path("fehlt.beo")), 0));
  EXPECT_EQ(v.ADVVersion(), qvtADVUnbekannt);
  EXPECT_TRUE(v.RegelnLaden("ADV", qvtADV60, sPaket, 0));
  EXPECT_EQ(v.ADVVersion(), qvtADV60);
}

// Each bad input returns false and leaves "ADV" with no rules. RegelpaketGet("ADV") stays non-null
// throughout because the package exists from construction. An empty package name fails even with a
// good archive, and an empty path with resource 0 fails too.
TEST(NASUmgebung, UnreadablePackagesLoadNothing) {
  ScratchDir dir;
  WriteBytes(dir.Path("kein.zip"), "das ist kein Archiv");
  const UString sLeer = MakeArchive(dir, "leer.zip", {{"leer.txt", ""}});
  const UString sKeinXML = MakeArchive(dir, "keinxml.beo", {{"a.xml", "<<< nix"}, {"b.bin", "\x01\x02"}});
  // a plain package read as scrambled, and one entry of three broken: that one is skipped
  const UString sFalschVerschluesselt = MakeArchive(dir, "plain.zip", {{"a.xml", Abbildungsregeln(Objekt("t:A", "n:A"))}});
  // Copying the plain zip under a .beo name makes the same bytes be read as scrambled, and that
  // read fails; under .zip they load.
  std::filesystem::copy_file(UStringToUtf8(sFalschVerschluesselt), dir.Path("plain.beo"));
  // a.xml is broken XML and c.xml is empty; only b.xml yields a mapping. The load still succeeds
  // with one rule set.
  const UString sTeilweise = MakeArchive(
      dir, "teil.zip", {{"a.xml", "<kaputt"}, {"b.xml", Abbildungsregeln(Objekt("t:B", "n:B"))}, {"c.xml", ""}});

  TALKISNASUmgebung u;
  EXPECT_FALSE(u.RegelnLaden("", qvtADV60, sTeilweise, 0));
  EXPECT_FALSE(u.RegelnLaden("ADV", qvtADV60, u"", 0));
  for (const UString& s : {Utf8ToUString(dir.Path("kein.zip")), sLeer, sKeinXML,
                           Utf8ToUString(dir.Path("plain.beo")), Utf8ToUString(dir.Path("fehlt.zip"))}) {
    EXPECT_FALSE(u.RegelnLaden("ADV", qvtADV60, s, 0)) << UStringToUtf8(s);
    EXPECT_EQ(u.RegelpaketGet("ADV")->RegelnCount(), 0);
  }
  ASSERT_TRUE(u.RegelnLaden("ADV", qvtADV60, sTeilweise, 0));
  EXPECT_EQ(u.RegelpaketGet("ADV")->RegelnCount(), 1);
  // loading again replaces the rules
  ASSERT_TRUE(u.RegelnLaden("ADV", qvtADV60, sFalschVerschluesselt, 0));
  ASSERT_EQ(u.RegelpaketGet("ADV")->RegelnCount(), 1);
  EXPECT_NE(u.RegelpaketGet("ADV")->SucheObjektabbildungNASObjekt("A"), nullptr);
  EXPECT_EQ(u.RegelpaketGet("ADV")->SucheObjektabbildungNASObjekt("B"), nullptr);
}

TEST(NASUmgebung, PackageFromResourceIsAlwaysScrambled) {
  ScratchDir dir;
  const UString sPaket = MakeArchive(dir, "res.beo", {{"r.xml", Abbildungsregeln(Objekt("moxtBasis:A", "adv:A"))}});
  // The stub serves the .beo archive from memory for id 4711 only; any other id gets nullptr, so
  // the load with 4712 fails.
  pfRCDataResourceGet = [&](int id) -> std::unique_ptr<TStream> {
    if (id != 4711) return nullptr;
    auto s = std::make_unique<TMemoryStream>();
    s->LoadFromFile(sPaket);
    return s;
  };
  TALKISNASUmgebung u;
  EXPECT_FALSE(u.RegelnLaden("ADV", qvtADV60, u"", 4712));
  // An empty file name with a resource id loads from the resource.
  EXPECT_TRUE(u.RegelnLaden("ADV", qvtADV60, u"", 4711));
  EXPECT_NE(u.RegelpaketGet("ADV")->SucheObjektabbildungNASObjekt("A"), nullptr);
  // a file name that does not exist falls back to the resource
  EXPECT_TRUE(u.RegelnLaden("ADV", qvtADV60, Utf8ToUString(dir.Path("fehlt.beo")), 4711));
  // Clearing the hook keeps later tests from seeing this resource.
  pfRCDataResourceGet = nullptr;
}

namespace {

// Archive questions of the program that answer with the right password and count the asking.
class TZaehlPrompts : public TKXPrompts {
 public:
  // Always supplies the archive's password and counts the requests; the other answers refuse or
  // abort, so no other question can let a load go on.
  bool AskPassword(const UString&, const UString&, UString& password) override {
    ++iGefragt;
    password = u"geheim";
    return true;
  }
  TKXOverwriteAnswer ConfirmOverwrite(const UString&) override { return kxoNo; }
  TKXAction FileFailure(const UString&, bool) override { return fxaAbort; }
  bool ConfirmVolume(const UString&) override { return false; }
  int iGefragt = 0;
};

}  // namespace

TEST(NASUmgebung, PasswordProtectedEntryOfAPackageIsLeftOutWithoutAsking) {
  ScratchDir dir;
  const UString sPaket = MakeArchive(dir, "pw.zip", {{"b.xml", Abbildungsregeln(Objekt("t:B", "n:B"))}});
  WriteBytes(dir.Path("a.xml"), Abbildungsregeln(Objekt("t:A", "n:A")));
  // Needs the zip tool and a shell. It adds a.xml encrypted with the password to the existing
  // archive, next to the plain b.xml.
  const std::string cmd = "cd '" + dir.Path("") + "' && zip -q -X -P geheim pw.zip a.xml >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  TZaehlPrompts prompts;
  // The prompts are installed only for the load and removed before any ASSERT can leave the test
  // early.
  KXSetPrompts(&prompts);
  TALKISNASUmgebung u;
  const bool oGeladen = u.RegelnLaden("ADV", qvtADV60, sPaket, 0);
  KXSetPrompts(nullptr);
  ASSERT_TRUE(oGeladen);
  // No request was made, A is missing and B is present: the encrypted entry is skipped, not
  // opened.
  EXPECT_EQ(prompts.iGefragt, 0);
  EXPECT_EQ(u.RegelpaketGet("ADV")->SucheObjektabbildungNASObjekt("A"), nullptr);
  EXPECT_NE(u.RegelpaketGet("ADV")->SucheObjektabbildungNASObjekt("B"), nullptr);
}
