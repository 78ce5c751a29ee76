/*
 * Tests TDatenquelleTERAX, the data source that talks to a running CAD, against a
 * TTERAXSimulation. The fixture fills that simulation with parcels, areas, named catalogue
 * objects, a point and two persons, all laid out in local metres. Each test connects one or more
 * sources, calls a query, pick or display method, and checks both the results and what the
 * simulation recorded: client questions, search masks, messages, displayed objects and focus.
 * Connect comes first, and an unconnected source returns empty or false from each method checked.
 * The last tests add a simulated GEOgraf job that answers selections from a queue of keys, to
 * check when picking is routed there instead of through the CAD.
 */
#include "datasources/datenquelleterax.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <charconv>
#include <deque>
#include <string>
#include <vector>

#include "components/progressstatusbar.h"
#include "components/qvttaskbar.h"
#include "datasources/defs.h"
#include "datasources/geograf.h"
#include "datasources/teraxxmlobjekt.h"
#include "datasources/tests/geografpeer.h"
#include "datasources/tests/objektfixtures.h"
#include "datasources/cad/teraxsimulation.h"

namespace {

// Local coordinates in metres; documents carry them in zone 32 of UTM.
constexpr double kE0 = 32400000, kN0 = 5500000;

// Formats with exactly three decimals, so 32400010 becomes "32400010.000". The string ends at
// res.ptr because to_chars writes no terminator.
std::string Zahl(double v) {
  char b[64];
  const auto res = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 3);
  return std::string(b, res.ptr);
}

// Truncates toward zero through long long. The fixture passes only whole metres, so kN0 - 3 gives
// "5499997" exactly.
std::string Ganz(double v) { return std::to_string(static_cast<long long>(v)); }

// An object of the CAD with a rectangle as area and its bounding box.
std::string Objekt(const std::string& typ, const std::string& id, double l, double u, double r, double o,
                   const std::string& extra = "") {
  // The ring walks lower-left, lower-right, upper-right, upper-left and back to lower-left, so it
  // is closed with five points. For P1 it starts "32400000.000 5500000.000 32400010.000
  // 5500000.000".
  const std::string ring = Zahl(kE0 + l) + " " + Zahl(kN0 + u) + " " + Zahl(kE0 + r) + " " + Zahl(kN0 + u) + " " +
                           Zahl(kE0 + r) + " " + Zahl(kN0 + o) + " " + Zahl(kE0 + l) + " " + Zahl(kN0 + o) + " " +
                           Zahl(kE0 + l) + " " + Zahl(kN0 + u);
  // extra lands right after the opening tag, before position, so optional children such as
  // bezeichnung come first. The PositionGrenze fields repeat the rectangle as whole-number bounds,
  // the box the intersection tests rely on.
  return "<" + typ + " xmlns=\"" + TERAXNamespaceURI(cMoxtBasis) +
         "\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" Name=\"" + id + "\">" + extra +
         "<position><gml:Surface srsName=\"urn:adv:crs:ETRS89_UTM32\"><gml:patches><gml:PolygonPatch><gml:exterior>"
         "<gml:LinearRing><gml:posList>" +
         ring +
         "</gml:posList></gml:LinearRing></gml:exterior></gml:PolygonPatch></gml:patches></gml:Surface></position>"
         "<PositionGrenzeLinks>" +
         Ganz(kE0 + l) + "</PositionGrenzeLinks><PositionGrenzeRechts>" + Ganz(kE0 + r) +
         "</PositionGrenzeRechts><PositionGrenzeUnten>" + Ganz(kN0 + u) + "</PositionGrenzeUnten><PositionGrenzeOben>" +
         Ganz(kN0 + o) + "</PositionGrenzeOben></" + typ + ">";
}

std::string Benannt(const std::string& typ, const std::string& id, const std::string& schluessel,
                    const std::string& bezeichnung) {
  // An object without geometry, found through its key in schluesselGesamt, whose bezeichnung is
  // what the name-by-key lookups return.
  return "<" + typ + " xmlns=\"" + TERAXNamespaceURI(cMoxtBasis) + "\" Name=\"" + id + "\"><schluesselGesamt>" +
         schluessel + "</schluesselGesamt><bezeichnung>" + bezeichnung + "</bezeichnung></" + typ + ">";
}

// Copies into a vector so EXPECT_EQ compares the whole sequence in order and prints it on failure.
std::vector<UString> Zeilen(const TStringList& l) {
  std::vector<UString> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}

std::vector<UString> IDs(const TObjectList& l) {
  std::vector<UString> v;
  // Reads each entry's GML identifier, keeping list order.
  for (int i = 0; i < l.Count(); ++i) v.push_back(GMLIDGet(static_cast<TQVTXML*>(l.Items(i))));
  return v;
}

// The questions of client "TERAX" with this message.
int FragenAnzahl(const TTERAXSimulation& cad, const UString& sMsg) {
  int n = 0;
  // Matches on the message name alone, whichever client asked. Tests take differences of this
  // count because the simulation keeps every question across connections.
  for (const auto& f : cad.ClientFragen()) n += f.sMsg == sMsg ? 1 : 0;
  return n;
}

// The CAD runs as the running instance with one project of four parcels in a row, a few
// named objects, areas and a point. Every test leaves no CAD, command line or GEOgraf behind.
class DatenquelleTERAX : public ::testing::Test {
 protected:
  void SetUp() override {
    // Empty parameters mean no /ROTID switch, so Connect takes the instance registered by
    // AktivRegistrieren below.
    CommandLineParametersSet({});
    cad = TTERAXSimulation::Create();
    // Connect reads these values: BUNDESLAND RP yields blRP, and BEZUG.LAGE comes back from
    // LagesystemGet and as the position system of picked points.
    cad->InformationSetzen(u"PROJEKTNAME", U8("Bürgerweg 2024"));
    cad->InformationSetzen(u"BUNDESLAND", u"RP");
    cad->InformationSetzen(u"BEZUG.LAGE", u"ETRS89_UTM32");
    cad->InformationSetzen(u"PROJEKTVARIABLE.ALKIS_VERSION", u"GID601");
    // Rectangles are given as l, u, r, o. R1 sits inside P1 and overlaps P3 on [5,8]². R2 and R3
    // cross P1's left and lower edges, and R4 lies inside P1 without a bezeichnung. W1 and W2
    // overlap P1 at corners, while W3 lies far off.
    const std::vector<std::string> objekte = {
        // P1 [0,10]², P2 touches its right side, P3 overlaps it, P4 lies apart.
        Objekt("AX_Flurstueck", "DERP0000000000P1", 0, 0, 10, 10),
        Objekt("AX_Flurstueck", "DERP0000000000P2", 10, 0, 20, 10),
        Objekt("AX_Flurstueck", "DERP0000000000P3", 5, 5, 15, 15),
        Objekt("AX_Flurstueck", "DERP0000000000P4", 100, 100, 110, 110),
        Objekt("AA_Antragsgebiet", "DERP0000000000G1", 1, 1, 4, 4),
        Objekt("AA_Antragsgebiet", "DERP0000000000G2", 101, 101, 104, 104),
        Objekt("AX_BauRaumOderBodenordnungsrecht", "DERP0000000000R1", 2, 2, 8, 8, "<bezeichnung>B 12</bezeichnung>"),
        Objekt("AX_BauRaumOderBodenordnungsrecht", "DERP0000000000R2", -5, 2, 3, 8, "<bezeichnung>A 7</bezeichnung>"),
        Objekt("AX_BauRaumOderBodenordnungsrecht", "DERP0000000000R3", 6, -3, 9, 3, "<bezeichnung>a 7</bezeichnung>"),
        Objekt("AX_BauRaumOderBodenordnungsrecht", "DERP0000000000R4", 4, 4, 6, 6),
        Objekt("AX_BauRaumOderBodenordnungsrecht", "DERP0000000000R5", 50, 50, 60, 60,
               "<bezeichnung>Z 1</bezeichnung>"),
        Objekt("AX_Wohnbauflaeche", "DERP0000000000W1", -2, -2, 6, 6),
        Objekt("AX_Wald", "DERP0000000000W2", 7, 7, 20, 20),
        Objekt("AX_Landwirtschaft", "DERP0000000000W3", 200, 200, 220, 220),
        Benannt("AX_Gemeinde", "DERP0000000000M1", "07315000", "Mainz"),
        Benannt("AX_Gemarkung", "DERP0000000000M2", "071234", "Gonsenheim"),
        Benannt("AX_LagebezeichnungKatalogeintrag", "DERP0000000000K1", "0731500001234", "Lindenstraße"),
        "<Punkt xmlns=\"" + TERAXNamespaceURI(cMoxtPunkte) + "\" Name=\"DERP0000000000PT\"/>",
    };
    // A failed ASSERT in SetUp stops the fixture at the first rejected object and prints its XML;
    // gtest then skips the test body.
    for (const std::string& o : objekte) ASSERT_TRUE(cad->ObjektHinzufuegen(Utf8ToUString(o))) << o;
    // The two fixture persons are wrapped with WithNamespaces before being added.
    for (const char* person : {fixtures::kPerson1, fixtures::kPerson2})
      ASSERT_TRUE(cad->ObjektHinzufuegen(U8(fixtures::WithNamespaces(person).c_str())));
    // Registers the filled simulation as the running instance that a source without /ROTID
    // connects to.
    cad->AktivRegistrieren();
  }
  void TearDown() override {
    // Unregisters the simulation and clears the parameters, so no later test can connect to this
    // one.
    cad->Abmelden();
    CommandLineParametersReset();
  }
  // Uses EXPECT because ASSERT cannot be used in a function returning a value. A failed Connect is
  // reported, and the unconnected source is still handed back.
  std::unique_ptr<TDatenquelleTERAX> Verbunden() {
    auto q = std::make_unique<TDatenquelleTERAX>();
    EXPECT_TRUE(q->Connect());
    return q;
  }

  // Held as a shared_ptr so it can be compared with the interface the connected source obtains.
  std::shared_ptr<TTERAXSimulation> cad;
};

}  // namespace

TEST_F(DatenquelleTERAX, ConnectReadsTheProjectAndAsksForInteraction) {
  // Each row sets the CAD's two interaction answers and the expected outcome. The CAD counts as
  // connected only when both answers are yes in any letter case. INTERAKTIONKANNOBJEKT is asked
  // only after INTERAKTIONVERFUEGBAR said yes, and an empty answer counts as no.
  struct {
    const char16_t* verfuegbar;
    const char16_t* kannObjekt;
    bool oCADConnected;
    int iKannObjektGefragt;
  } const kFaelle[] = {
      {u"ja", u"Ja", true, 1},
      {u"JA", u"nein", false, 1},
      {u"nein", u"JA", false, 0},
      {u"", u"JA", false, 0},
  };
  for (const auto& f : kFaelle) {
    SCOPED_TRACE(UStringToUtf8(f.verfuegbar) + "/" + UStringToUtf8(f.kannObjekt));
    cad->AntwortSetzen(u"TERAX", u"INTERAKTIONVERFUEGBAR", f.verfuegbar);
    cad->AntwortSetzen(u"TERAX", u"INTERAKTIONKANNOBJEKT", f.kannObjekt);
    // Taken before connecting because the simulation keeps counting across rows; each Connect must
    // add exactly one initialisation.
    const int iInit = cad->InitAnzahl();
    const int iGefragt = FragenAnzahl(*cad, u"INTERAKTIONKANNOBJEKT");
    TDatenquelleTERAX q;
    ASSERT_TRUE(q.Connect());
    EXPECT_TRUE(q.GetTERAXConnected());
    EXPECT_EQ(q.GetCADConnected(), f.oCADConnected);
    EXPECT_EQ(q.GetBL(), blRP);
    EXPECT_EQ(q.ProjektnameGet(), U8("Bürgerweg 2024"));
    EXPECT_EQ(q.LagesystemGet(), "ETRS89_UTM32");
    EXPECT_EQ(cad->InitAnzahl(), iInit + 1);
    EXPECT_EQ(FragenAnzahl(*cad, u"INTERAKTIONKANNOBJEKT") - iGefragt, f.iKannObjektGefragt);
    EXPECT_EQ(GEOgrafClientGet(), nullptr);  // the CAD type is "TERAX"
  }
  // The project name is read once: a later change in the CAD is not seen.
  TDatenquelleTERAX q;
  ASSERT_TRUE(q.Connect());
  cad->InformationSetzen(u"PROJEKTNAME", u"Anders");
  EXPECT_EQ(q.ProjektnameGet(), U8("Bürgerweg 2024"));
}

TEST_F(DatenquelleTERAX, WithoutACADEveryOperationIsEmpty) {
  // Both rows leave only the ROT entry "!TERAX:1". The first also registers an active instance but
  // names entry 9 on the command line, and Connect must fail rather than fall back to the active
  // one. The second has neither a switch nor an active instance.
  struct {
    const char* name;
    std::vector<UString> asParameter;
    bool oAktiv;
  } const kFaelle[] = {
      {"no matching ROT entry", {u"/ROTID:!TERAX:9"}, true},
      {"no CAD at all", {}, false},
  };
  for (const auto& f : kFaelle) {
    SCOPED_TRACE(f.name);
    // Starts each row from no registration, so only the row's own setup decides whether Connect
    // finds a CAD.
    cad->Abmelden();
    cad->ROTRegistrieren(u"!TERAX:1");
    if (f.oAktiv) cad->AktivRegistrieren();
    CommandLineParametersSet(f.asParameter);
    TDatenquelleTERAX q;
    EXPECT_FALSE(q.Connect());
    EXPECT_FALSE(q.GetTERAXConnected());
    EXPECT_FALSE(q.GetCADConnected());
    EXPECT_EQ(q.GetBL(), blUnknown);
    EXPECT_EQ(cad->InitAnzahl(), 0);

    // The lists are shared by all calls below, so the final zero counts show that no failing call
    // appended anything.
    TStringList l;
    TObjectList ol;
    // Preset to a marker so the later check shows that CADSelectPunkt leaves the position system
    // untouched when unconnected.
    UString sLage = u"alt";
    auto obDoc = MakeTERAXXMLObjektFromString(Utf8ToUString(Objekt("AX_Flurstueck", "DERP0000000000P1", 0, 0, 10, 10)));
    EXPECT_EQ(q.ProjektnameGet(), u"");
    EXPECT_EQ(q.LagesystemGet(), "");
    EXPECT_EQ(q.LoadTERAXXMLObjekt(u"DERP0000000000P1", u"moxtBasis:AX_Flurstueck"), nullptr);
    EXPECT_FALSE(q.NachbarnGet(u"DERP0000000000P1", &l));
    EXPECT_EQ(q.GemeindenamenGet(u"07315000"), u"");
    EXPECT_FALSE(q.FlurstueckeGet(&ol));
    EXPECT_FALSE(q.PersonenGet(&ol));
    EXPECT_FALSE(q.AntragsgebietFlurstueckeGet(&l));
    EXPECT_EQ(q.BaulastnrGet(obDoc.get()), u"");
    EXPECT_EQ(q.NutzungsartGet(obDoc.get()), u"");
    EXPECT_FALSE(q.ObjektdatenAnzeigen(u"DERP0000000000P1"));
    EXPECT_FALSE(q.CADFlurstueckAnzeigen(u"DERP0000000000P1"));
    EXPECT_FALSE(q.CADSelectFlurstuecke(&l));
    EXPECT_FALSE(q.CADSelectBauRaumOderBodenordnungsrecht(&l, &l, true));
    EXPECT_EQ(q.CADSelectPunkt(sLage), nullptr);
    EXPECT_EQ(sLage, u"alt");
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(ol.Count(), 0);
    // No question reached the simulation, so every call returned before talking to a CAD.
    EXPECT_TRUE(cad->ClientFragen().empty());
  }
}

TEST_F(DatenquelleTERAX, ConnectsToTheROTEntryNamedOnTheCommandLine) {
  cad->ROTRegistrieren(u"!TERAX:7");
  CommandLineParametersSet({u"/ROTID:!TERAX:7"});
  TDatenquelleTERAX q;
  ASSERT_TRUE(q.Connect());
  // The connected interface is the simulation object itself.
  EXPECT_EQ(q.GetTERAX()->Intf(), cad);
}

TEST_F(DatenquelleTERAX, IntersectionQueryAndNeighbours) {
  auto q = Verbunden();
  auto p1 = q->LoadTERAXXMLObjekt(u"DERP0000000000P1", u"moxtBasis:AX_Flurstueck");
  ASSERT_NE(p1, nullptr);

  // Cut only: P3 overlaps; P1 itself is in the CAD's reply but never in the result.
  auto geschnitten = q->ALKISObjektschnitt(p1.get(), "moxtBasis:AX_Flurstueck", false, "moxtBasis:AX_Flurstueck");
  EXPECT_EQ(Zeilen(*geschnitten), (std::vector<UString>{u"DERP0000000000P3"}));
  EXPECT_EQ(cad->ClientFragen().back().sClientname, u"CADALKIS");
  EXPECT_EQ(cad->ClientFragen().back().sParam,
            u"<ALKISObjektschnitt><Objekt Objekttyp=\"moxtBasis:AX_Flurstueck\">DERP0000000000P1</Objekt>"
            u"<Altbestand>ja</Altbestand><Objekttypen><Objekttyp>moxtBasis:AX_Flurstueck</Objekttyp></Objekttypen>"
            u"</ALKISObjektschnitt>");

  // Neighbours: the touched parcels, sorted, appended behind what the list held.
  TStringList l;
  l.Add(u"zuvor");
  // The request gains Flaechenteile, so P2, which only touches, is returned along with P3. "zuvor"
  // stays first, so the list is appended to and not cleared.
  EXPECT_TRUE(q->NachbarnGet(u"DERP0000000000P1", &l));
  EXPECT_EQ(Zeilen(l), (std::vector<UString>{u"zuvor", u"DERP0000000000P2", u"DERP0000000000P3"}));
  EXPECT_NE(cad->ClientFragen().back().sParam.find(u"<Flaechenteile>ja</Flaechenteile></ALKISObjektschnitt>"),
            UString::npos);

  // A parcel the CAD does not know asks nothing and appends nothing.
  const std::size_t fragen = cad->ClientFragen().size();
  // This call and the next differ only in the list: with three prior entries the result is true,
  // with an empty list it is false.
  EXPECT_TRUE(q->NachbarnGet(u"DERP000000000XXX", &l));
  EXPECT_EQ(l.Count(), 3);
  TStringList leer;
  EXPECT_FALSE(q->NachbarnGet(u"DERP000000000XXX", &leer));
  // A null list gives false without a question, even for a known parcel.
  EXPECT_FALSE(q->NachbarnGet(u"DERP0000000000P1", nullptr));
  EXPECT_EQ(cad->ClientFragen().size(), fragen);
}

TEST_F(DatenquelleTERAX, NamesByKey) {
  auto q = Verbunden();
  // The initialisers run in order and each sends one search mask. That gives six masks, the
  // municipality lookup first and the untrimmed key last.
  struct {
    const char* name;
    UString ergebnis;
    UString erwartet;
  } const kFaelle[] = {
      {"municipality", q->GemeindenamenGet(u"07315000"), u"Mainz"},
      {"district", q->GemarkungsnamenGet(u"071234"), u"Gonsenheim"},
      {"street", q->KatalogeintragGet(u"0731500001234"), U8("Lindenstraße")},
      {"unknown key", q->GemeindenamenGet(u"07999000"), u""},
      {"key of another type", q->GemarkungsnamenGet(u"07315000"), u""},
      {"key is not trimmed", q->GemeindenamenGet(u"07315000 "), u""},
  };
  for (const auto& f : kFaelle) EXPECT_EQ(f.ergebnis, f.erwartet) << f.name;
  EXPECT_EQ(cad->Suchmasken().size(), std::size(kFaelle));
  // The key is sent with its trailing blank, which is why nothing matches.
  EXPECT_NE(cad->Suchmasken().back().find(u"<Wert>07315000 </Wert>"), UString::npos);
  EXPECT_NE(cad->Suchmasken().front().find(u"<MaskenObjekttyp>moxtBasis:AX_Gemeinde</MaskenObjekttyp>"), UString::npos);

  // A blank key asks the CAD nothing.
  EXPECT_EQ(q->KatalogeintragGet(u" "), u"");
  EXPECT_EQ(q->GemeindenamenGet(u""), u"");
  EXPECT_EQ(cad->Suchmasken().size(), std::size(kFaelle));
}

TEST_F(DatenquelleTERAX, ParcelLocationResolvesStreetsThroughTheCAD) {
  // Joined in order, the encoded parts give 07 + 3 + 15 + 000 + 01234 = "0731500001234", the key
  // of catalogue entry K1. The expected result is that street name followed by a space and the
  // house number 7a.
  ASSERT_TRUE(cad->ObjektHinzufuegen(Utf8ToUString(
      "<AX_LagebezeichnungMitHausnummer xmlns=\"" + TERAXNamespaceURI(cMoxtBasis) +
      "\" "
      "Name=\"DERP12340000L001\"><lagebezeichnung><verschluesselt><land>07</land><regierungsbezirk>3</regierungsbezirk>"
      "<kreis>15</kreis><gemeinde>000</gemeinde><lage>01234</lage></verschluesselt></lagebezeichnung>"
      "<hausnummer>7a</hausnummer></AX_LagebezeichnungMitHausnummer>")));
  auto q = Verbunden();
  auto parcel = MakeTERAXXMLObjektFromString(U8(fixtures::WithNamespaces(fixtures::kParcel).c_str()));
  ASSERT_NE(parcel, nullptr);
  EXPECT_EQ(q->FlurstueckslageGet(parcel.get()), U8("Lindenstraße 7a"));
}

TEST_F(DatenquelleTERAX, FetchesAllObjectsOfAType) {
  auto q = Verbunden();
  TObjectList parcels;
  // Returned in the order the objects were added to the simulation.
  EXPECT_TRUE(q->FlurstueckeGet(&parcels));
  EXPECT_EQ(IDs(parcels),
            (std::vector<UString>{u"DERP0000000000P1", u"DERP0000000000P2", u"DERP0000000000P3", u"DERP0000000000P4"}));
  TObjectList persons;
  // The existing entry stays at index 0, so the two fixture persons are appended at 1 and 2.
  persons.Add(MakeTERAXXMLObjekt().release());
  EXPECT_TRUE(q->PersonenGet(&persons));
  ASSERT_EQ(persons.Count(), 3);
  EXPECT_EQ(GMLIDGet(static_cast<TQVTXML*>(persons.Items(1))), u"DERP12340000P001");
  EXPECT_EQ(ElementChildValueGet(static_cast<TQVTXML*>(persons.Items(2))->GetRoot(), "moxtBasis:vorname"), u"Erika");
  EXPECT_FALSE(q->FlurstueckeGet(nullptr));

  // None of the type: False. A failing enumerator raises to the caller.
  cad->ObjekteLeeren();
  TObjectList keine;
  EXPECT_FALSE(q->PersonenGet(&keine));
  cad->FehlerSetzen("SearchStart");
  EXPECT_THROW(q->PersonenGet(&keine), EOleSysError);
}

namespace {

// Records what the status bar mirrors to the task bar, with the bar's text at the start.
class TTaskbarProtokoll : public TQVTTaskbar {
 public:
  // Keeps a reference to log, so the vector must outlive this recorder.
  TTaskbarProtokoll(std::vector<std::string>& log, const TProgressStatusbar* bar) : log_(log), bar_(bar) {}
  void InitMaximum(QWidget*) override { log_.push_back("max"); }
  // Records the bar's text at this call, which shows the message is set before the indeterminate
  // display starts.
  void InitIndeterminate(QWidget*) override { log_.push_back("running " + UStringToUtf8(bar_->Text())); }
  void Progress(QWidget*, int) override { log_.push_back("step"); }
  void Exit(QWidget*) override { log_.push_back("end"); }

 private:
  std::vector<std::string>& log_;
  const TProgressStatusbar* bar_;
};

}  // namespace

TEST_F(DatenquelleTERAX, FetchingShowsProgressAndEndsItAlsoOnAnError) {
  // QApplication takes argc by reference and needs a null-terminated argv that outlives it, hence
  // these locals.
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QWidget window;
  // Parented to window, so Qt deletes it along with window. The assert shows that a new status bar
  // becomes the global one the source reports to.
  auto* bar = new TProgressStatusbar(&window);
  ASSERT_EQ(GlobalStatusbar(), bar);
  std::vector<std::string> log;
  bar->SetTaskbar(std::make_unique<TTaskbarProtokoll>(log, bar));

  auto q = Verbunden();
  TObjectList l;
  EXPECT_TRUE(q->FlurstueckeGet(&l));
  // There is no "max" or "step": fetching runs with indeterminate progress only, started with its
  // text and ended once.
  EXPECT_EQ(log, (std::vector<std::string>{"running Hole Flurstücke...", "end"}));
  log.clear();
  // Failing at SearchNext, in mid-enumeration, still logs "end" and leaves the maximum at 0, so
  // progress is torn down on the exception path too.
  cad->FehlerSetzen("SearchNext");
  EXPECT_THROW(q->PersonenGet(&l), EOleSysError);
  EXPECT_EQ(log, (std::vector<std::string>{"running Hole Personen...", "end"}));
  EXPECT_EQ(bar->ProgressMaximum(), 0);
}

TEST_F(DatenquelleTERAX, ApplicationAreasGiveTheirParcels) {
  // With interaction off the CAD is not connected, yet application areas still resolve.
  cad->AntwortSetzen(u"TERAX", u"INTERAKTIONVERFUEGBAR", u"nein");  // not needed here
  auto q = Verbunden();
  ASSERT_FALSE(q->GetCADConnected());
  TStringList l;
  EXPECT_TRUE(q->AntragsgebietFlurstueckeGet(&l));
  // G1 lies inside P1, G2 inside P4.
  EXPECT_EQ(Zeilen(l), (std::vector<UString>{u"DERP0000000000P1", u"DERP0000000000P4"}));
  // A null list gives false.
  EXPECT_FALSE(q->AntragsgebietFlurstueckeGet(nullptr));
}

TEST_F(DatenquelleTERAX, PickingInTheCAD) {
  auto q = Verbunden();
  ASSERT_TRUE(q->GetCADConnected());

  // Parcels: picks of another type are passed over; an empty answer ends picking.
  cad->AuswahlHinzufuegen(u"DERP0000000000P3");
  cad->AuswahlHinzufuegen(u"DERP0000000000G1");
  cad->AuswahlHinzufuegen(u"DERP0000000000P1");
  TStringList l;
  EXPECT_TRUE(q->CADSelectFlurstuecke(&l));
  EXPECT_EQ(Zeilen(l), (std::vector<UString>{u"DERP0000000000P3", u"DERP0000000000P1"}));
  // Focus comes back from the CAD once picking ends.
  EXPECT_FALSE(cad->AuswahlFokus());
  // The first question on record is the availability check made by Connect.
  EXPECT_EQ(cad->ClientFragen().front().sMsg, u"INTERAKTIONVERFUEGBAR");
  TStringList leer;
  // The queue is now empty, and nothing picked gives false.
  EXPECT_FALSE(q->CADSelectFlurstuecke(&leer));

  // A land-law area: the parcels it cuts, with oNachbarn also those it touches.
  TStringList teile, nachbarn;
  // R1 is [2,8]². It cuts P1, overlaps P3 on [5,8]² and touches no other parcel, so the neighbour
  // list equals the cut list.
  cad->AuswahlHinzufuegen(u"DERP0000000000R1");
  EXPECT_TRUE(q->CADSelectBauRaumOderBodenordnungsrecht(&teile, &nachbarn, true));
  EXPECT_EQ(Zeilen(teile), (std::vector<UString>{u"DERP0000000000P1", u"DERP0000000000P3"}));
  EXPECT_EQ(Zeilen(nachbarn), (std::vector<UString>{u"DERP0000000000P1", u"DERP0000000000P3"}));
  // The cut request for R1 is the third question from the end, so two more questions follow it in
  // this pick.
  EXPECT_NE(cad->ClientFragen()[cad->ClientFragen().size() - 3].sParam.find(
                u"Objekttyp=\"moxtBasis:AX_BauRaumOderBodenordnungsrecht\">DERP0000000000R1<"),
            UString::npos);
  TStringList teile2, nachbarn2;
  // R2 spans [-5,3] × [2,8] and crosses only P1. With oNachbarn false the neighbour list stays
  // empty.
  cad->AuswahlHinzufuegen(u"DERP0000000000R2");
  EXPECT_TRUE(q->CADSelectBauRaumOderBodenordnungsrecht(&teile2, &nachbarn2, false));
  EXPECT_EQ(Zeilen(teile2), (std::vector<UString>{u"DERP0000000000P1"}));
  EXPECT_EQ(nachbarn2.Count(), 0);
  TStringList keine;
  EXPECT_FALSE(q->CADSelectBauRaumOderBodenordnungsrecht(&keine, &nachbarn2, true));  // nothing picked
  EXPECT_FALSE(cad->AuswahlFokus());

  // A point, and the coordinate system of its position.
  UString sLage;
  cad->AuswahlHinzufuegen(u"DERP0000000000PT");
  auto punkt = q->CADSelectPunkt(sLage);
  ASSERT_NE(punkt, nullptr);
  EXPECT_EQ(GMLIDGet(punkt.get()), u"DERP0000000000PT");
  // Taken from the project's BEZUG.LAGE.
  EXPECT_EQ(sLage, u"ETRS89_UTM32");
  EXPECT_EQ(q->CADSelectPunkt(sLage), nullptr);  // nothing picked
  // With point interaction refused, no INTERAKTIONPUNKT is asked and null is returned, yet sLage
  // is still filled.
  cad->AntwortSetzen(u"TERAX", u"INTERAKTIONKANNPUNKT", u"nein");
  cad->AuswahlHinzufuegen(u"DERP0000000000PT");
  sLage.clear();
  const int iPunktFragen = FragenAnzahl(*cad, u"INTERAKTIONPUNKT");
  EXPECT_EQ(q->CADSelectPunkt(sLage), nullptr);
  EXPECT_EQ(sLage, u"ETRS89_UTM32");
  EXPECT_EQ(FragenAnzahl(*cad, u"INTERAKTIONPUNKT"), iPunktFragen);
}

TEST_F(DatenquelleTERAX, ShowingObjects) {
  auto q = Verbunden();
  // Sent as a message rather than a question, with "GMLID;" followed by the identifier as
  // parameter.
  EXPECT_TRUE(q->ObjektdatenAnzeigen(u"DERP0000000000P2"));
  ASSERT_EQ(cad->ClientNachrichten().size(), 1u);
  EXPECT_EQ(cad->ClientNachrichten()[0].sMsg, u"OBJEKTANZEIGE");
  EXPECT_EQ(cad->ClientNachrichten()[0].sParam, u"GMLID;DERP0000000000P2");

  // The parcel is handed to the CAD as a full XML document declared as Windows-1252.
  EXPECT_TRUE(q->CADFlurstueckAnzeigen(u"DERP0000000000P2"));
  ASSERT_EQ(cad->AngezeigteObjekte().size(), 1u);
  const UString& text = cad->AngezeigteObjekte()[0];
  EXPECT_EQ(text.rfind(u"<?xml", 0), 0u);
  EXPECT_NE(text.find(u"encoding=\"Windows-1252\""), UString::npos) << UStringToUtf8(text);
  EXPECT_NE(text.find(u"DERP0000000000P2"), UString::npos);
  EXPECT_TRUE(cad->AuswahlFokus());  // the CAD keeps the focus to show the parcel

  // An unknown parcel, or one of another type, shows nothing.
  EXPECT_TRUE(q->CADFlurstueckAnzeigen(u"DERP0000000000G1"));
  EXPECT_EQ(cad->AngezeigteObjekte().size(), 1u);

  // Without interaction nothing is asked.
  cad->AntwortSetzen(u"TERAX", u"INTERAKTIONKANNOBJEKT", u"nein");
  auto ohne = Verbunden();
  EXPECT_FALSE(ohne->CADFlurstueckAnzeigen(u"DERP0000000000P2"));
  TStringList l;
  cad->AuswahlHinzufuegen(u"DERP0000000000P1");
  // The queued P1 stays unread and l stays empty.
  EXPECT_FALSE(ohne->CADSelectFlurstuecke(&l));
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(cad->AngezeigteObjekte().size(), 1u);
}

TEST_F(DatenquelleTERAX, LandLawAreasAndLandUseOfAParcel) {
  auto q = Verbunden();
  auto p1 = q->LoadTERAXXMLObjekt(u"DERP0000000000P1", u"moxtBasis:AX_Flurstueck");
  ASSERT_NE(p1, nullptr);
  // R1 "B 12", R2 "A 7" and R3 "a 7" cross P1 (the last named as the second, in another
  // case), R4 without a name too; R5 lies apart.
  EXPECT_EQ(q->BaulastnrGet(p1.get()), u"A 7, B 12");
  // W1 overlaps P1 on [0,6]² and W2 on [7,10]². The land-use names follow their object types and
  // are sorted and joined the same way.
  EXPECT_EQ(q->NutzungsartGet(p1.get()), U8("Wald, Wohnbaufläche"));

  auto p4 = q->LoadTERAXXMLObjekt(u"DERP0000000000P4", u"moxtBasis:AX_Flurstueck");
  // P4, at [100,110]², meets none of the land-law or land-use areas.
  EXPECT_EQ(q->BaulastnrGet(p4.get()), u"");
  EXPECT_EQ(q->NutzungsartGet(p4.get()), u"");
  EXPECT_EQ(q->BaulastnrGet(nullptr), u"");
  EXPECT_EQ(q->NutzungsartGet(nullptr), u"");
  // A parcel document without bounding box cannot be intersected.
  auto ohneBox = MakeTERAXXMLObjektFromString(
      Utf8ToUString("<AX_Flurstueck xmlns=\"" + TERAXNamespaceURI(cMoxtBasis) + "\" Name=\"DERP0000000000P1\"/>"));
  EXPECT_EQ(q->BaulastnrGet(ohneBox.get()), u"");
}

// ---- GEOgraf ---------------------------------------------------------------------------------

namespace {

// GEOgraf answers each selection with the next queued key (an object record), or ends the
// selection when none is left.
void AuswahlBeantworten(TSimGEOgraf& gg, std::deque<std::string>& keys) {
  // Answers each request at once with a true acknowledgement and defers the actual result through
  // Spaeter, so it arrives as a separate callback after the reply. gg and keys are captured by
  // reference, so both must stay alive while requests come in.
  gg.Antworten[0x8000] = [&gg, &keys](const TBytes&) {
    std::string key;
    const bool oObjekt = !keys.empty();
    if (oObjekt) {
      key = keys.front();
      keys.pop_front();
    }
    // key and oObjekt are captured by value because the handler's locals are gone when the
    // deferred call runs.
    gg.Spaeter([&gg, key, oObjekt] {
      // A queued key comes back as one object record carrying it; an empty queue sends an empty
      // block, which ends the selection.
      if (oObjekt)
        gg.Rueckruf(TBlock(0x8000).Card(8).Objekt(1, "Objekt", 1.0, 2.0).Str(key).Bytes());
      else
        gg.Rueckruf(TBlock(0x8000).Card(0).Bytes());
    });
    return TBlock(0x8000).Bool(true).Bytes();
  };
}

std::vector<std::string> AuswahlTexte(TSimGEOgraf& gg) {
  std::vector<std::string> v;
  for (const TBytes& r : gg.Anfragen()) {
    // Only selection requests are kept; all other traffic is skipped.
    if (MsgOf(r) != 0x8000) continue;
    // id, then the three strings: user text, kind filter, layer filter
    std::string s(r.begin() + 12, r.end());
    v.push_back(s);
  }
  return v;
}

}  // namespace

TEST_F(DatenquelleTERAX, PickingInGEOgraf) {
  const UString job = UniqueJob("datenquelle");
  TSimGEOgraf gg(job);
  std::deque<std::string> keys;
  AuswahlBeantworten(gg, keys);
  // The CAD type and GG.AUFTRAG together let Connect create the GEOgraf client for this job.
  cad->AntwortSetzen(u"CADALKIS", u"CADTYP", u"GEOGRAF");
  cad->InformationSetzen(u"GG.AUFTRAG", job);
  {
    auto q = Verbunden();
    ASSERT_NE(GEOgrafClientGet(), nullptr);
    EXPECT_TRUE(GEOgrafClientGet()->Connected());

    keys = {"DERP0000000000P2", "DERP0000000000P4"};
    TStringList l;
    // Both keys arrive as picks, and the CAD is asked no object interaction.
    EXPECT_TRUE(q->CADSelectFlurstuecke(&l));
    EXPECT_EQ(Zeilen(l), (std::vector<UString>{u"DERP0000000000P2", u"DERP0000000000P4"}));
    EXPECT_EQ(FragenAnzahl(*cad, u"INTERAKTIONOBJEKT"), 0);

    // Application areas are the picked ones, not every one of the project.
    keys = {"DERP0000000000G2"};
    TStringList g;
    EXPECT_TRUE(q->AntragsgebietFlurstueckeGet(&g));
    // G2, [101,104]², lies in P4. No search mask was sent, so the project's other area G1 is not
    // consulted.
    EXPECT_EQ(Zeilen(g), (std::vector<UString>{u"DERP0000000000P4"}));
    EXPECT_TRUE(cad->Suchmasken().empty());

    // One land-law area, loaded by its identifier alone.
    keys = {"DERP0000000000R1", "DERP0000000000R2"};
    TStringList teile, nachbarn;
    // Only R1 is consumed because this pick takes one area, leaving R2 in the queue.
    EXPECT_TRUE(q->CADSelectBauRaumOderBodenordnungsrecht(&teile, &nachbarn, true));
    EXPECT_EQ(Zeilen(teile), (std::vector<UString>{u"DERP0000000000P1", u"DERP0000000000P3"}));
    EXPECT_EQ(keys.size(), 1u);

    const auto texte = AuswahlTexte(gg);
    // Six requests: three for parcels (two keys, then the empty end), two for the application area
    // (one key, then the end) and one for the land-law area.
    ASSERT_EQ(texte.size(), 6u);
    // The literal is split after the hex escape so the next letters are not read as more hex
    // digits. The explicit length 50 makes std::string keep the embedded NULs between the strings.
    EXPECT_EQ(texte[0].substr(0, 50), std::string("Bitte selektieren Sie ein Flurst\xFC"
                                                  "ck\0\0"
                                                  "1600[11,311]\0",
                                                  50));
    // Index 3 is the first request of the application-area pick.
    EXPECT_EQ(texte[3].substr(0, 39), "Bitte selektieren Sie ein Antragsgebiet");
    // The land-law request carries a different filter string from the parcel request.
    EXPECT_NE(texte[5].find("1600[71,371]"), std::string::npos);
  }
  // The source ends the conversation without closing GEOgraf.
  EXPECT_EQ(GEOgrafClientGet(), nullptr);
  // Scans every request id sent over the conversation for the lock and quit messages.
  bool oLock = false, oBeenden = false;
  for (Cardinal id : gg.AnfrageIds()) {
    oLock |= id == cGGMsgAuftragLock;
    oBeenden |= id == cGGMsgBeenden;
  }
  EXPECT_TRUE(oLock);
  EXPECT_FALSE(oBeenden);
}

// Each row connects a fresh source. A type in another letter case, or a job nobody serves, gives
// no client, while an empty job name still gives one. In every row the pick is answered from the
// CAD's queue.
TEST_F(DatenquelleTERAX, GEOgrafClientOnlyForTheExactCADTypeAndAReachableJob) {
  struct {
    const char* name;
    const char16_t* typ;
    bool oAuftrag;
    bool oClient;
  } const kFaelle[] = {
      {"other spelling", u"GEOgraf", true, false},
      {"job not listening", u"GEOGRAF", true, false},
      {"no job", u"GEOGRAF", false, true},
  };
  for (const auto& f : kFaelle) {
    SCOPED_TRACE(f.name);
    cad->AntwortSetzen(u"CADALKIS", u"CADTYP", f.typ);
    // An empty UString when the row has no job.
    cad->InformationSetzen(u"GG.AUFTRAG", f.oAuftrag ? UniqueJob("missing") : UString());
    auto q = Verbunden();
    EXPECT_EQ(GEOgrafClientGet() != nullptr, f.oClient);
    // Picking goes through the CAD.
    cad->AuswahlHinzufuegen(u"DERP0000000000P1");
    TStringList l;
    EXPECT_TRUE(q->CADSelectFlurstuecke(&l));
    EXPECT_EQ(Zeilen(l), (std::vector<UString>{u"DERP0000000000P1"}));
  }
  // Each source dropped the client when it was destroyed at the end of its row.
  EXPECT_EQ(GEOgrafClientGet(), nullptr);
}
