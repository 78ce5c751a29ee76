/*
 * Drives TTERAXConnection against TTERAXSimulation, a simulated CAD that can be entered in the
 * running object table under a name, registered as the active instance, or started through a class
 * factory. The command line decides which of these the connection uses. A "/ROTID:" switch makes
 * it look only for the named table entry; without the switch it takes the active instance, or else
 * starts one through the factory. Further tests cover the shutdown event, loading objects by
 * identifier and type, building documents and sending display messages to the CAD.
 */
#include "datasources/cadverbindung.h"

#include <gtest/gtest.h>

#include "datasources/defs.h"
#include "datasources/tests/objektfixtures.h"
#include "datasources/cad/teraxsimulation.h"

namespace {

// Every test starts without command line, running CAD or class factory and leaves none.
class CADVerbindung : public ::testing::Test {
 protected:
  // Parameters are cleared before the simulation is built, and every fixture object is added with
  // its namespace placeholders filled, so loads in the tests find them.
  void SetUp() override {
    CommandLineParametersSet({});
    cad = TTERAXSimulation::Create();
    for (const auto& [id, text] : fixtures::Objects())
      ASSERT_TRUE(cad->ObjektHinzufuegen(U8(fixtures::WithNamespaces(text).c_str())));
  }
  // Unregisters the simulation, revokes the factory only if one was registered (0 means none) and
  // restores the real command line, so no test sees another test's state.
  void TearDown() override {
    cad->Abmelden();
    if (iFactory != 0) ClassFactoryRevoke(iFactory);
    CommandLineParametersReset();
  }
  // Registers a factory for the CAD class that counts each start in iGestartet and hands out this
  // fixture's simulation as IDispatch. The count tells a fresh start apart from an attach to a
  // running instance.
  void FactoryRegistrieren() {
    iFactory = ClassFactoryRegister(cTERAXApplicationKlasse, [this] {
      ++iGestartet;
      return std::static_pointer_cast<IDispatch>(std::static_pointer_cast<ITERAX>(cad));
    });
  }

  std::shared_ptr<TTERAXSimulation> cad;
  int iFactory = 0;
  int iGestartet = 0;
};

}  // namespace

// Only a parameter that begins exactly with "/ROTID:" counts. An empty value after the colon and a
// switch after other parameters both count; lower case, a leading blank or a missing colon do not.
TEST_F(CADVerbindung, ParameterROTIDIsCaseSensitive) {
  struct {
    std::vector<UString> asParameter;
    bool oROTID;
  } const kFaelle[] = {
      {{}, false},
      {{u"-p", u"Projekt", u"/ROTID:!TERAX:1"}, true},
      {{u"/ROTID:"}, true},
      {{u"/rotid:!TERAX:1"}, false},
      {{u" /ROTID:!TERAX:1"}, false},
      {{u"/ROTID"}, false},
  };
  for (const auto& f : kFaelle) {
    CommandLineParametersSet(f.asParameter);
    EXPECT_EQ(TTERAXConnection::HasParameterROTID(), f.oROTID)
        << (f.asParameter.empty() ? "" : UStringToUtf8(f.asParameter.back()));
  }
}

// With two switches, the first names the entry, and the active instance is ignored. Connecting
// adds exactly one event sink, and the CAD's shutdown reaches OnShutdown with the connection as
// sender. Disconnect removes the sink and clears Intf.
TEST_F(CADVerbindung, ConnectsToTheNamedRunningObjectEntry) {
  auto anderer = TTERAXSimulation::Create();
  anderer->ROTRegistrieren(u"!TERAX:1");
  cad->ROTRegistrieren(u"!TERAX:2");
  cad->AktivRegistrieren();  // never asked with "/ROTID:"
  CommandLineParametersSet({u"-p", u"X", u"/ROTID:!TERAX:2", u"/ROTID:!TERAX:1"});

  TTERAXConnection con;
  con.Connect();
  EXPECT_TRUE(con.oConnected);
  EXPECT_EQ(con.Intf(), cad);
  EXPECT_EQ(cad->EventSinkAnzahl(), 1);
  int shutdowns = 0;
  con.OnShutdown = [&](TObject* sender) {
    EXPECT_EQ(sender, &con);
    ++shutdowns;
  };
  cad->FireShutdown();
  EXPECT_EQ(shutdowns, 1);

  con.Disconnect();
  EXPECT_FALSE(con.oConnected);
  EXPECT_EQ(con.Intf(), nullptr);
  EXPECT_EQ(cad->EventSinkAnzahl(), 0);
  anderer->Abmelden();
}

// When the named entry is missing, Connect does not throw, falls back neither to the active
// instance nor to the factory, and leaves the connection unconnected.
TEST_F(CADVerbindung, UnknownEntryLeavesItUnconnectedUntilTheCADRegisters) {
  cad->AktivRegistrieren();
  FactoryRegistrieren();
  // The name is compared exactly; running instances are not used with "/ROTID:".
  cad->ROTRegistrieren(u"!terax:7");
  CommandLineParametersSet({u"/ROTID:!TERAX:7"});
  TTERAXConnection con;
  EXPECT_NO_THROW(con.Connect());
  EXPECT_FALSE(con.oConnected);
  EXPECT_EQ(con.Intf(), nullptr);
  EXPECT_EQ(iGestartet, 0);

  // The next call that needs the CAD searches again.
  EXPECT_THROW(con.ALKISVersion(), EOleSysError);
  cad->ROTRegistrieren(u"!TERAX:7");
  cad->InformationSetzen(u"PROJEKTVARIABLE.ALKIS_VERSION", u"GID601");
  EXPECT_EQ(con.ALKISVersion(), "GID601");
  EXPECT_TRUE(con.oConnected);
}

// When attaching the event sink fails, Connect swallows the error and keeps no interface.
TEST_F(CADVerbindung, AnEntryThatCannotBeAttachedIsPassedOverQuietly) {
  cad->ROTRegistrieren(u"!TERAX:3");
  cad->FehlerSetzen("Advise");
  CommandLineParametersSet({u"/ROTID:!TERAX:3"});
  TTERAXConnection con;
  EXPECT_NO_THROW(con.Connect());
  EXPECT_FALSE(con.oConnected);
  EXPECT_EQ(con.Intf(), nullptr);
}

// Without a switch, Connect throws EOleSysError when nothing runs and nothing can be started. With
// a factory it starts one instance; with an active instance it attaches without starting another,
// as the unchanged count shows.
TEST_F(CADVerbindung, WithoutROTIDTheRunningInstanceElseANewOne) {
  {
    TTERAXConnection con;
    EXPECT_THROW(con.Connect(), EOleSysError);  // neither running nor startable
    EXPECT_FALSE(con.oConnected);
  }
  FactoryRegistrieren();
  {
    TTERAXConnection con;
    con.Connect();
    EXPECT_TRUE(con.oConnected);
    EXPECT_EQ(iGestartet, 1);
  }
  EXPECT_EQ(cad->EventSinkAnzahl(), 0);  // freeing the connection detaches it
  cad->AktivRegistrieren();
  {
    TTERAXConnection con;
    con.Connect();
    EXPECT_TRUE(con.oConnected);
    EXPECT_EQ(iGestartet, 1);
  }
  // A lower-case switch is no "/ROTID:": the running instance is taken.
  CommandLineParametersSet({u"/rotid:!TERAX:1"});
  TTERAXConnection con;
  con.Connect();
  EXPECT_EQ(con.Intf(), cad);
}

// With a type given, the loaded object's type must match; a mismatch or an unknown identifier
// gives null. An empty type accepts any type. Loaded documents are set to write no line breaks.
TEST_F(CADVerbindung, LoadsObjectsByTypeOrByIdentifier) {
  cad->AktivRegistrieren();
  TTERAXConnection con;
  con.Connect();

  auto f = con.LoadTERAXXMLObjekt("DERP1234000002DE", "moxtBasis:AX_Flurstueck");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(TERAXObjekttypGet(f.get()), "moxtBasis:AX_Flurstueck");
  EXPECT_EQ(GMLIDGet(f.get()), u"DERP1234000002DE");
  // Read with the registered prefixes.
  EXPECT_EQ(ElementChildValueGet(f->GetRoot(), "moxtBasis:flurnummer"), u"1");
  EXPECT_EQ(f->GetAusgabe(), qvtxaKeinZeilenvorschub);

  auto p = con.LoadTERAXXMLObjekt("DERP12340000P001", "");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(TERAXObjekttypGet(p.get()), "moxtBasis:AX_Person");
  EXPECT_EQ(ElementChildValueGet(p->GetRoot(), "moxtBasis:nachnameOderFirma"), U8("Müller"));

  EXPECT_EQ(con.LoadTERAXXMLObjekt("DERP12340000P001", "moxtBasis:AX_Anschrift"), nullptr);
  EXPECT_EQ(con.LoadTERAXXMLObjekt("DERP1234000009XX", ""), nullptr);
  EXPECT_EQ(con.LoadTERAXXMLObjekt("DERP1234000009XX", "moxtBasis:AX_Flurstueck"), nullptr);

  // An empty identifier is not even asked for; the CAD's errors reach the caller.
  cad->FehlerSetzen("ElementGet");
  cad->FehlerSetzen("ElementSearch");
  EXPECT_EQ(con.LoadTERAXXMLObjekt("", "moxtBasis:AX_Flurstueck"), nullptr);
  EXPECT_EQ(con.LoadTERAXXMLObjekt("", ""), nullptr);
  EXPECT_THROW(con.LoadTERAXXMLObjekt("DERP1234000002DE", "moxtBasis:AX_Flurstueck"), EOleSysError);
  EXPECT_THROW(con.LoadTERAXXMLObjekt("DERP1234000002DE", ""), EOleSysError);
}

TEST_F(CADVerbindung, DocumentsAndMessages) {
  // MakeTERAXXMLObjekt gives an empty document with the same output setting, and
  // MakeTERAXXMLObjektFromString gives null for broken XML.
  auto leer = TTERAXConnection::MakeTERAXXMLObjekt();
  ASSERT_NE(leer, nullptr);
  EXPECT_EQ(leer->GetAusgabe(), qvtxaKeinZeilenvorschub);
  EXPECT_EQ(TTERAXConnection::MakeTERAXXMLObjektFromString(u"<AX_Flurstueck"), nullptr);
  auto d = TTERAXConnection::MakeTERAXXMLObjektFromString(U8(fixtures::WithNamespaces(fixtures::kBooking).c_str()));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ElementChildValueGet(d->GetRoot(), "moxtBasis:istBestandteilVon"), u"DERP12340000S001");

  // Connect is never called here: Objektanzeige reaches the active instance itself and sends one
  // message named OBJEKTANZEIGE to the TERAX client, with the parameter "kind;value".
  cad->AktivRegistrieren();
  TTERAXConnection con;
  // ANSI texts travel as Windows-1252.
  con.Objektanzeige("GMLID", "DERP1234000002DE\xC4");
  ASSERT_EQ(cad->ClientNachrichten().size(), 1u);
  EXPECT_EQ(cad->ClientNachrichten()[0].sClientname, u"TERAX");
  EXPECT_EQ(cad->ClientNachrichten()[0].sMsg, u"OBJEKTANZEIGE");
  EXPECT_EQ(cad->ClientNachrichten()[0].sParam, u"GMLID;DERP1234000002DE\u00C4");
}
