/*
 * Tests the CAD simulation and the application wrapper around it. The helpers write objects, value
 * conditions and inverted ranges as the CAD's XML text. The tests add objects to a simulated CAD
 * and check element access, mask-filtered enumeration, client questions, picking, event delivery,
 * running-object-table binding and the command-line parameters. Aufzaehlen drives an enumerator in
 * the order it needs: ElementtypeSet, then SearchStart, then SearchNext until nothing is
 * delivered, then SearchEnd. The class factory and the running-object table are shared by all
 * tests, so each test revokes or deregisters what it registers.
 */
#include <gtest/gtest.h>

#include <string>

#include "datasources/cad/teraxapplication.h"
#include "datasources/cad/teraxsimulation.h"

namespace {

// An object of the CAD's form with a key and a bounding box.
UString Objekt(const std::string& sTyp, const std::string& sGMLID, int l, int r, int u, int o,
               const std::string& sSchluessel = std::string(), const std::string& sPrefix = std::string()) {
  // With a prefix such as "b", every element is written "b:Tag" and the namespace is declared as
  // xmlns:b. Without one, the namespace becomes the default one and the tags stay bare.
  // Objekt("AX_Gemeinde", "G2", ..., "072", "b") thus starts "<b:AX_Gemeinde xmlns:b=...".
  const std::string p = sPrefix.empty() ? std::string() : sPrefix + ":";
  const std::string ns = sPrefix.empty() ? "xmlns" : "xmlns:" + sPrefix;
  std::string s = "<" + p + sTyp + " " + ns + "=\"http://www.moxt.de/ns/moxtBasis\" Name=\"" + sGMLID + "\">";
  // The key element is written only when a key is given, so the forest and parcel objects of later
  // tests carry only their box.
  if (!sSchluessel.empty()) s += "<" + p + "schluesselGesamt>" + sSchluessel + "</" + p + "schluesselGesamt>";
  // The four bounds go out in the order left, right, bottom, top. The box ranges in
  // EnumeratorFiltersByInvertedBoxRanges address them by these element names.
  s += "<" + p + "PositionGrenzeLinks>" + std::to_string(l) + "</" + p + "PositionGrenzeLinks>";
  s += "<" + p + "PositionGrenzeRechts>" + std::to_string(r) + "</" + p + "PositionGrenzeRechts>";
  s += "<" + p + "PositionGrenzeUnten>" + std::to_string(u) + "</" + p + "PositionGrenzeUnten>";
  s += "<" + p + "PositionGrenzeOben>" + std::to_string(o) + "</" + p + "PositionGrenzeOben>";
  s += "</" + p + sTyp + ">";
  return Utf8ToUString(s);
}

// Only the opening tag of a mask; each caller appends the body and the closing
// "</moxtBasis:Maske>".
const char* const kMaskeKopf =
    "<moxtBasis:Maske xmlns=\"http://www.moxt.de/ns/moxtBasis\" "
    "xmlns:moxtXMLDokument=\"http://www.moxt.de/ns/moxtXMLDokument\">";

// One value condition. In the enumerator cases, Invert "ja" turns a match into an exclusion (072
// inverted leaves G1), and Und "ja" joins the value with the one before by "and" instead of "or".
std::string Wert(const std::string& sWert, bool oInvert, bool oUnd) {
  return "<Maskenattributwert><Invert>" + std::string(oInvert ? "ja" : "nein") + "</Invert><Und>" +
         (oUnd ? "ja" : "nein") + "</Und><Wert>" + sWert + "</Wert></Maskenattributwert>";
}

// One mask attribute holding a single range that is always inverted, so the range names the values
// to drop. The bounds are long long so that the ±999999999 limits of the box test pass unchanged.
std::string Bereich(const std::string& sName, long long von, long long bis) {
  return "<Maskenattribut Name=\"" + sName +
         "\"><Maskenattributbereiche><Maskenattributbereich><Invert>ja</Invert><Und>nein</Und><Von>" +
         std::to_string(von) + "</Von><Bis>" + std::to_string(bis) +
         "</Bis></Maskenattributbereich></Maskenattributbereiche></Maskenattribut>";
}

// The names the enumerator delivers for a type and mask, joined by blanks.
std::string Aufzaehlen(const std::shared_ptr<TTERAXSimulation>& cad, const UString& sTyp, const std::string& sMaske,
                       bool* pFound = nullptr) {
  // The enumerator is fetched from the CAD by its interface name; dynamic_pointer_cast yields null
  // if the object returned lacks that interface.
  auto e = std::dynamic_pointer_cast<ITERAXElementEnumerator>(cad->InterfaceGet(cITERAXElementEnumerator));
  EXPECT_NE(e, nullptr);
  e->ElementtypeSet(sTyp);
  bool found = false;
  // found tells whether at least one element of the type passes the mask; an empty mask lets every
  // element of the type pass.
  e->SearchStart(Utf8ToUString(sMaske), found);
  if (pFound) *pFound = found;
  std::string result;
  UString name, value;
  bool delivered = true;
  // The names are joined by single blanks, e.g. "G1 G2". Nothing is read when SearchStart found
  // nothing.
  while (found && delivered) {
    e->SearchNext(name, UString(), value, delivered);
    if (delivered) result += (result.empty() ? "" : " ") + UStringToUtf8(name);
  }
  // Past the end it keeps delivering nothing.
  e->SearchNext(name, UString(), value, delivered);
  EXPECT_FALSE(delivered);
  // SearchEnd follows every SearchStart, also when nothing was found.
  e->SearchEnd();
  return result;
}

// G1 (key 071, no prefix) and G2 (key 072, prefix "b") are municipalities; M1 is a district with
// the same key as G1. All three share the box 0..10 x 0..10.
std::shared_ptr<TTERAXSimulation> CADMitGemeinden() {
  auto cad = TTERAXSimulation::Create();
  EXPECT_TRUE(cad->ObjektHinzufuegen(Objekt("AX_Gemeinde", "G1", 0, 10, 0, 10, "071")));
  EXPECT_TRUE(cad->ObjektHinzufuegen(Objekt("AX_Gemeinde", "G2", 0, 10, 0, 10, "072", "b")));
  EXPECT_TRUE(cad->ObjektHinzufuegen(Objekt("AX_Gemarkung", "M1", 0, 10, 0, 10, "071")));
  return cad;
}

}  // namespace

TEST(TERAXSimulation, ElementAccessByTypeAndByIdentifier) {
  auto cad = CADMitGemeinden();
  UString v;
  // The type is compared by its local name, whatever prefix the text used.
  EXPECT_TRUE(cad->ElementGet(u"moxtBasis:AX_Gemeinde", u"G2", UString(), v));
  // The text comes back as it was added, so G2 keeps its "b:" prefix although it was asked for as
  // "moxtBasis:".
  EXPECT_NE(v.find(u"<b:AX_Gemeinde"), UString::npos);
  // M1 exists, but G1 is no district: a miss also clears the result text.
  EXPECT_FALSE(cad->ElementGet(u"moxtBasis:AX_Gemarkung", u"G1", UString(), v));
  EXPECT_TRUE(v.empty());
  // Searching in the register "GMLID" finds an object by identifier whatever its type; another
  // register name finds nothing.
  EXPECT_TRUE(cad->ElementSearch(u"GMLID", u"M1", v));
  EXPECT_FALSE(cad->ElementSearch(u"GMLID", u"XX", v));
  EXPECT_FALSE(cad->ElementSearch(u"ANDERES", u"M1", v));
  EXPECT_TRUE(cad->ElementExists(u"moxtBasis:AX_Gemarkung", u"M1", UString()));

  // Same identifier replaces; text that does not parse is refused.
  EXPECT_TRUE(cad->ObjektHinzufuegen(Objekt("AX_Gemeinde", "G1", 0, 10, 0, 10, "099")));
  // Still three objects, because the new G1 replaced the old one.
  EXPECT_EQ(cad->ObjektAnzahl(), 3);
  // The unclosed tag does not parse, so it is refused and the count stays at three.
  EXPECT_FALSE(cad->ObjektHinzufuegen(u"<AX_Gemeinde Name=\"G9\">"));
  EXPECT_EQ(cad->ObjektAnzahl(), 3);
  EXPECT_EQ(cad->InterfaceGet(u"IUnbekannt"), nullptr);
}

TEST(TERAXSimulation, EnumeratorFiltersByValueMask) {
  auto cad = CADMitGemeinden();
  const std::string kAttribut = "<Maskenattribut Name=\"moxtBasis:AX_Gemeinde.schluesselGesamt\">";
  const std::string kLeer = "<Maskenattributmasken/><Maskenattributbereiche/>";
  // Builds a mask on the single attribute schluesselGesamt, with empty masks and ranges and the
  // given value conditions. typ fills MaskenObjekttyp; a mask for another type than the enumerated
  // one lets nothing through.
  auto maske = [&](const std::string& werte, const std::string& typ = "moxtBasis:AX_Gemeinde") {
    return kMaskeKopf + std::string("<MaskenObjekttyp>") + typ + "</MaskenObjekttyp><Maskenattribute>" + kAttribut +
           kLeer + "<Maskenattributwerte>" + werte + "</Maskenattributwerte></Maskenattribut></Maskenattribute>" +
           "</moxtBasis:Maske>";
  };
  // Each case pairs a mask with the expected names. The empty mask leaves G1 and G2; the "and" of
  // 071 with 072 can match no single key, so it leaves nothing.
  struct {
    std::string sMaske;
    std::string sErwartet;
  } const kFaelle[] = {
      {"", "G1 G2"},
      {maske(Wert("072", false, false)), "G2"},
      {maske(Wert("072 ", false, false)), ""},  // the key is compared as it stands
      {maske(Wert("072", true, false)), "G1"},
      {maske(Wert("071", false, false) + Wert("072", false, false)), "G1 G2"},  // "Und" nein: or
      {maske(Wert("071", false, false) + Wert("072", false, true)), ""},        // "Und" ja: and
      {maske(Wert("071", false, false), "moxtBasis:AX_Gemarkung"), ""},         // other mask type
  };
  for (const auto& f : kFaelle) {
    bool found = true;
    // The mask text is streamed with a failure, so a failing case names itself.
    EXPECT_EQ(Aufzaehlen(cad, u"moxtBasis:AX_Gemeinde", f.sMaske, &found), f.sErwartet) << f.sMaske;
    EXPECT_EQ(found, !f.sErwartet.empty());
  }
  // The simulation records every mask passed to SearchStart, the empty one included: one per case,
  // seven.
  EXPECT_EQ(cad->Suchmasken().size(), std::size(kFaelle));
  // Only M1 is a district, although G1 shares its key.
  EXPECT_EQ(Aufzaehlen(cad, u"moxtBasis:AX_Gemarkung", ""), "M1");

  auto e = std::dynamic_pointer_cast<ITERAXElementEnumerator>(cad->InterfaceGet(cITERAXElementEnumerator));
  e->ElementtypeSet(u"moxtBasis:AX_Gemeinde");
  bool found;
  try {
    // A mask that does not parse raises EOleSysError with E_INVALIDARG; reaching ADD_FAILURE means
    // nothing was raised.
    e->SearchStart(u"<Maske><offen>", found);
    ADD_FAILURE() << "a broken mask is refused";
  } catch (const EOleSysError& ex) {
    EXPECT_EQ(ex.ErrorCode(), cE_INVALIDARG);
  }
}

TEST(TERAXSimulation, EnumeratorFiltersByInvertedBoxRanges) {
  // Reference box 100..200 x 1000..1100; each inverted range drops the objects wholly
  // beyond one side, so boxes that overlap or share an edge are left.
  const int l = 100, r = 200, u = 1000, o = 1100;
  const std::string t = "moxtBasis:AX_Wald";
  // With l=100, r=200, u=1000, o=1100, the ranges drop a left bound of 201 or more, a right bound
  // of 99 or less, a bottom of 1101 or more and a top of 999 or less. "rechtsweg" (left 201) and
  // "unten" (top 998) fall out; "beruehrt" (left 200) and "umfasst" stay.
  const std::string maske = kMaskeKopf + std::string("<Maskenattribute>") +
                            Bereich(t + ".PositionGrenzeLinks", r + 1, 999999999) +
                            Bereich(t + ".PositionGrenzeRechts", -999999999, l - 1) +
                            Bereich(t + ".PositionGrenzeUnten", o + 1, 999999999) +
                            Bereich(t + ".PositionGrenzeOben", -999999999, u - 1) +
                            "</Maskenattribute></moxtBasis:Maske>";
  auto cad = TTERAXSimulation::Create();
  cad->ObjektHinzufuegen(Objekt("AX_Wald", "innen", 120, 130, 1020, 1030));
  cad->ObjektHinzufuegen(Objekt("AX_Wald", "beruehrt", 200, 300, 1000, 1100));  // shares the right edge
  cad->ObjektHinzufuegen(Objekt("AX_Wald", "rechtsweg", 201, 300, 1000, 1100));  // beyond the right edge
  cad->ObjektHinzufuegen(Objekt("AX_Wald", "unten", 100, 200, 900, 998));
  cad->ObjektHinzufuegen(Objekt("AX_Wald", "umfasst", 0, 1000, 0, 5000));
  // Same box as "innen", but not a forest object, so the forest enumeration never reaches it.
  cad->ObjektHinzufuegen(Objekt("AX_Heide", "anderer_typ", 120, 130, 1020, 1030));
  EXPECT_EQ(Aufzaehlen(cad, Utf8ToUString(t), maske), "innen beruehrt umfasst");
}

TEST(TERAXSimulation, InteractionsAndQuestions) {
  auto cad = TTERAXSimulation::Create();
  cad->ObjektHinzufuegen(Objekt("AX_Flurstueck", "F1", 0, 10, 0, 10));
  cad->ObjektHinzufuegen(Objekt("AX_Flurstueck", "F2", 10, 20, 0, 10));   // touches F1
  cad->ObjektHinzufuegen(Objekt("AX_Flurstueck", "F3", 5, 15, 5, 15));    // cuts F1
  cad->ObjektHinzufuegen(Objekt("AX_Flurstueck", "F4", 50, 60, 50, 60));  // apart
  // A point in another namespace, with no box; it serves only as a pick.
  cad->ObjektHinzufuegen(u"<Punkt xmlns=\"http://www.moxt.de/ns/moxtPunkte\" Name=\"P1\"/>");
  UString r;
  // The simulation answers known questions with preset values; AntwortSetzen replaces one, and an
  // unknown question gets an empty answer.
  cad->ClientQuestion(u"TERAX", u"INTERAKTIONVERFUEGBAR", UString(), r);
  EXPECT_EQ(r, u"JA");
  cad->ClientQuestion(u"CADALKIS", u"CADTYP", UString(), r);
  EXPECT_EQ(r, u"TERAX");
  cad->AntwortSetzen(u"CADALKIS", u"CADTYP", u"GEOGRAF");
  cad->ClientQuestion(u"CADALKIS", u"CADTYP", UString(), r);
  EXPECT_EQ(r, u"GEOGRAF");
  cad->ClientQuestion(u"TERAX", u"UNBEKANNT", UString(), r);
  EXPECT_TRUE(r.empty());

  // Picking: a pick of another type is passed over; no pick left ends picking.
  cad->AuswahlHinzufuegen(u"P1");
  cad->AuswahlHinzufuegen(u"F2");
  cad->AuswahlHinzufuegen(u"P1");
  // The parameter "Ja" switches the pick focus on; "Nein" further down switches it off.
  cad->ClientQuestion(u"TERAX", u"INTERAKTIONAUSWAHLFOKUS", u"Ja", r);
  EXPECT_TRUE(cad->AuswahlFokus());
  // The picks queued are P1, F2, P1. Asking for a parcel passes over the first P1 and returns F2's
  // text, the point question takes the remaining P1, and the next parcel question finds no pick
  // left and answers empty.
  cad->ClientQuestion(u"TERAX", u"INTERAKTIONOBJEKT", u"moxtBasis:AX_Flurstueck", r);
  EXPECT_NE(r.find(u"Name=\"F2\""), UString::npos);
  cad->ClientQuestion(u"TERAX", u"INTERAKTIONPUNKT", UString(), r);
  EXPECT_EQ(r, u"P1");
  cad->ClientQuestion(u"TERAX", u"INTERAKTIONOBJEKT", u"moxtBasis:AX_Flurstueck", r);
  EXPECT_TRUE(r.empty());
  cad->ClientQuestion(u"TERAX", u"INTERAKTIONAUSWAHLFOKUS", u"Nein", r);
  EXPECT_FALSE(cad->AuswahlFokus());
  // Each object display asked for is recorded; this is the first one.
  cad->ClientQuestion(u"TERAX", u"INTERAKTIONOBJEKTANZEIGE", u"<AX_Flurstueck/>", r);
  ASSERT_EQ(cad->AngezeigteObjekte().size(), 1u);

  // Intersection from the boxes: cut needs an overlap, touched is enough for area parts;
  // the object itself is listed as the CAD does.
  cad->ClientQuestion(u"CADALKIS", u"ALKISOBJEKTSCHNITT",
                      u"<ALKISObjektschnitt><Objekt Objekttyp=\"moxtBasis:AX_Flurstueck\">F1</Objekt>"
                      u"<Altbestand>ja</Altbestand><Objekttypen><Objekttyp>moxtBasis:AX_Flurstueck</Objekttyp>"
                      u"</Objekttypen><Flaechenteile>ja</Flaechenteile></ALKISObjektschnitt>",
                      r);
  // From the boxes: F3 (5..15) overlaps F1 (0..10), so it is cut and touched. F2 (10..20) only
  // shares the edge x=10, so it is touched only. F4 lies apart and is in neither list, and F1
  // appears in both.
  EXPECT_EQ(r,
            u"<ALKISObjektschnitt><GeschnitteneObjekte><Objekt Name=\"F1\"/><Objekt Name=\"F3\"/>"
            u"</GeschnitteneObjekte><GetroffeneObjekte><Objekt Name=\"F1\"/><Objekt Name=\"F2\"/>"
            u"<Objekt Name=\"F3\"/></GetroffeneObjekte></ALKISObjektschnitt>");

  // Client messages are recorded with their parameter unchanged.
  cad->ClientMessage(u"TERAX", u"OBJEKTANZEIGE", u"GMLID;F1");
  ASSERT_EQ(cad->ClientNachrichten().size(), 1u);
  EXPECT_EQ(cad->ClientNachrichten()[0].sParam, u"GMLID;F1");
}

TEST(TERAXSimulation, FailingMethodsRaise) {
  auto cad = CADMitGemeinden();
  // FehlerSetzen names methods that raise EOleSysError from then on; FehlerSetzen(name, false)
  // lets the method work again.
  cad->FehlerSetzen("ElementGet");
  cad->FehlerSetzen("SearchNext");
  UString v;
  EXPECT_THROW(cad->ElementGet(u"moxtBasis:AX_Gemeinde", u"G1", UString(), v), EOleSysError);
  auto e = std::dynamic_pointer_cast<ITERAXElementEnumerator>(cad->InterfaceGet(cITERAXElementEnumerator));
  e->ElementtypeSet(u"moxtBasis:AX_Gemeinde");
  bool found = false, delivered = false;
  // SearchStart is not named, so it still works and finds G1 and G2; only the SearchNext after it
  // raises.
  e->SearchStart(UString(), found);
  EXPECT_TRUE(found);
  EXPECT_THROW(e->SearchNext(v, UString(), v, delivered), EOleSysError);
  cad->FehlerSetzen("ElementGet", false);
  EXPECT_TRUE(cad->ElementGet(u"moxtBasis:AX_Gemeinde", u"G1", UString(), v));
}

TEST(TERAXApplication, ConnectKindsReachRunningOrNewInstance) {
  TTERAXApplication app;
  // With nothing registered as running, ckRunningInstance fails with MK_E_UNAVAILABLE.
  // ckRunningOrNew then also fails, with REGDB_E_CLASSNOTREG, because no class factory is
  // registered, and the wrapper holds no interface afterwards.
  app.ConnectKind = ckRunningInstance;
  try {
    app.Connect();
    ADD_FAILURE() << "no CAD runs";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), cMK_E_UNAVAILABLE);
  }
  app.ConnectKind = ckRunningOrNew;
  try {
    app.Connect();
    ADD_FAILURE() << "the CAD's class is not registered";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), cREGDB_E_CLASSNOTREG);
  }
  EXPECT_EQ(app.Intf(), nullptr);

  // A new instance through the class factory.
  std::shared_ptr<TTERAXSimulation> gestartet;
  // The returned handle is needed to revoke the factory. The factory keeps the instance it creates
  // in gestartet, so that the test can count its event sinks.
  const int factory = ClassFactoryRegister(cTERAXApplicationKlasse, [&] {
    gestartet = TTERAXSimulation::Create();
    gestartet->InformationSetzen(u"PROJEKTNAME", u"Neu");
    return std::static_pointer_cast<IDispatch>(std::static_pointer_cast<ITERAX>(gestartet));
  });
  UString v;
  app.InformationGet(u"PROJEKTNAME", v);  // connects on first use
  EXPECT_EQ(v, u"Neu");
  // Connecting advises exactly one event sink; Disconnect withdraws it.
  EXPECT_EQ(gestartet->EventSinkAnzahl(), 1);
  app.Disconnect();
  EXPECT_EQ(gestartet->EventSinkAnzahl(), 0);

  // The running instance wins over a new one.
  auto laufend = TTERAXSimulation::Create();
  laufend->InformationSetzen(u"PROJEKTNAME", u"Laufend");
  // With ConnectKind still ckRunningOrNew and the factory still registered, Connect binds to this
  // registered instance, shown by its project name "Laufend".
  laufend->AktivRegistrieren();
  app.Connect();
  app.InformationGet(u"PROJEKTNAME", v);
  EXPECT_EQ(v, u"Laufend");
  app.Disconnect();
  // Deregistering and revoking keep the running instance and the factory from reaching later tests
  // through the shared tables.
  laufend->Abmelden();
  ClassFactoryRevoke(factory);

  // Attached only by hand: an unconnected wrapper reports that it is not connected.
  app.ConnectKind = ckAttachToInterface;
  try {
    // Under ckAttachToInterface, Init with no interface attached raises CO_E_OBJNOTCONNECTED.
    app.Init();
    ADD_FAILURE() << "not connected";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), cCO_E_OBJNOTCONNECTED);
  }
}

TEST(TERAXApplication, EventsReachTheHandlersWhileAttached) {
  auto cad = TTERAXSimulation::Create();
  auto app = std::make_unique<TTERAXApplication>();
  app->ConnectTo(cad);
  int shutdowns = 0;
  TObject* sender = nullptr;
  app->OnShutdown = [&](TObject* s) {
    ++shutdowns;
    sender = s;
  };
  app->OnClientQuestion = [](TObject*, const UString& name, const UString& msg, const UString& param,
                             UString& result) { result = name + u"/" + msg + u"/" + param; };
  app->OnNotificationDelete = [&](TObject*, const UString& typ, const UString& param, bool complete) {
    EXPECT_EQ(typ, u"moxtBasis:AX_Flurstueck");
    EXPECT_TRUE(complete);
  };

  cad->FireShutdown();
  EXPECT_EQ(shutdowns, 1);
  // The wrapper passes itself as the sender to the handlers.
  EXPECT_EQ(sender, app.get());
  // What the question handler writes into its result is what the CAD's fired question returns.
  EXPECT_EQ(cad->FireClientQuestion(u"A", u"B", u"C"), u"A/B/C");
  cad->FireNotificationDelete(u"moxtBasis:AX_Flurstueck", u"F1", true);
  cad->FireReserve(true);  // no handler: nothing happens

  // Detached, the CAD reaches the handlers no more.
  app->Disconnect();
  // Disconnect withdraws the sink, so the CAD no longer reaches the handlers.
  EXPECT_EQ(cad->EventSinkAnzahl(), 0);
  cad->FireShutdown();
  EXPECT_EQ(shutdowns, 1);
}

TEST(RunningObjectTable, MonikersBindUntilRevoked) {
  auto cad = TTERAXSimulation::Create();
  cad->ROTRegistrieren(u"!TERAX:4711");
  std::shared_ptr<IMoniker> eigener;
  for (const auto& m : GetRunningObjectTable().EnumRunning())
    if (m->GetDisplayName() == u"!TERAX:4711") eigener = m;
  ASSERT_NE(eigener, nullptr);
  // Binding the moniker yields the table entry, whose ApplicationGet returns the very CAD that
  // registered it.
  auto eintrag = std::dynamic_pointer_cast<ITERAXRunningObject>(eigener->BindToObject());
  ASSERT_NE(eintrag, nullptr);
  EXPECT_EQ(eintrag->ApplicationGet(), cad);
  cad->Abmelden();
  // After Abmelden the moniker may still be held, but binding it raises.
  EXPECT_THROW(eigener->BindToObject(), EOleSysError);
  // A CAD that goes away takes its entry with it.
  cad->ROTRegistrieren(u"!TERAX:4712");
  // Dropping the last reference to the CAD also removes its table entry.
  cad.reset();
  for (const auto& m : GetRunningObjectTable().EnumRunning()) EXPECT_NE(m->GetDisplayName(), u"!TERAX:4712");
}

TEST(TERAXApplication, ARefusedEventConnectionLeavesItUnconnected) {
  auto cad = TTERAXSimulation::Create();
  cad->FehlerSetzen("Advise");
  TTERAXApplication app;
  // When Advise fails, ConnectTo raises and leaves neither an interface nor an event sink behind.
  EXPECT_THROW(app.ConnectTo(cad), EOleSysError);
  EXPECT_EQ(app.Intf(), nullptr);
  EXPECT_EQ(cad->EventSinkAnzahl(), 0);
}

TEST(CommandLine, TheProcessParametersUnlessReplaced) {
  const std::vector<std::string> argv = ::testing::internal::GetArgvs();
  std::vector<UString> expected;
  for (std::size_t i = 1; i < argv.size(); ++i) expected.push_back(Utf8ToUString(argv[i]));
  // Reset restores the process's own arguments, without the program name. Set replaces them, an
  // empty list included, until the next Reset.
  CommandLineParametersReset();
  EXPECT_EQ(CommandLineParameters(), expected);
  CommandLineParametersSet({u"/ROTID:!TERAX:1", U8("-p"), U8("Straße")});
  EXPECT_EQ(CommandLineParameters(), (std::vector<UString>{u"/ROTID:!TERAX:1", u"-p", U8("Straße")}));
  CommandLineParametersSet({});
  EXPECT_TRUE(CommandLineParameters().empty());
  CommandLineParametersReset();
  EXPECT_EQ(CommandLineParameters(), expected);
}
