/*
 * Tests the main window as it runs inside a CAD, using a simulated CAD that holds three square
 * parcels, each booked on its own sheet with one owner, next to an office database with one job.
 * SetUp fills the simulation and registers it under a ROT id, and the fixture's Starten puts that
 * id in front of every command line. The window therefore reads parcels, persons and selections
 * from the simulation and writes into the office file. Tests drive buttons and the dialog hooks
 * antwort and pfModalAngezeigt, then compare list columns, CAD messages and database rows. The
 * last test calls the parcel-list helpers directly, without a window.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <optional>

#include "components/progressstatusbar.h"
#include "datasources/defs.h"
#include "datasources/teraxxmlobjekt.h"
#include "datasources/tests/objektfixtures.h"
#include "platform/ado/ado.h"
#include "datasources/cad/teraxautomation.h"
#include "datasources/cad/teraxsimulation.h"
#include "platform/rtl.h"
#include "transfer/adressdialog.h"
#include "transfer/auswahl.h"
#include "transfer/hauptfenster.h"
#include "transfer/namensabgleich.h"
#include "transfer/tests/hauptfenster_fixture.h"
#include "transfer/tests/meldungen_qtapp.h"
#include "transfer/tests/officedb.h"

namespace fs = std::filesystem;

namespace {

// One CAD object as a root element of type typ in the basis namespace. Its id goes in the Name
// attribute, not in gml:id as in NAS files.
std::string Wurzel(const std::string& typ, const std::string& id, const std::string& inhalt) {
  return "<" + typ + " xmlns=\"" + TERAXNamespaceURI(cMoxtBasis) +
         "\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" Name=\"" + id + "\">" + inhalt + "</" + typ + ">";
}

// A square parcel [l, l+10] x [0, 10] booked on its own sheet with one owner.
std::vector<std::string> Flurstueck(const std::string& n, int l, const std::string& nachname) {
  auto zahl = [](long long v) { return std::to_string(v); };
  // For n = "1" and l = 0 the square spans 32400000 to 32400010 in easting and 5500000 to 5500010
  // in northing. Parcel "2" at l = 10 starts where parcel 1 ends, so the two share an edge, while
  // parcel "3" at l = 100 lies apart.
  const long long L = 32400000 + l, R = L + 10, U0 = 5500000, O = U0 + 10;
  // Five vertices running counter-clockwise, the last repeating the first to close the ring.
  const std::string ring = zahl(L) + " " + zahl(U0) + " " + zahl(R) + " " + zahl(U0) + " " + zahl(R) + " " + zahl(O) +
                           " " + zahl(L) + " " + zahl(O) + " " + zahl(L) + " " + zahl(U0);
  // Unlike the NAS file, links hold the plain id as element text, and the sheet names its name
  // number under inversZu_istBestandteilVon. Every id is a prefix plus n, so parcel n, booking n,
  // sheet n, name number n and person n belong together. The four PositionGrenze values repeat the
  // ring's extremes.
  return {
      Wurzel("AX_Flurstueck", "DERP00000000F00" + n,
             "<gemarkung><land>07</land><gemarkungsnummer>1234</gemarkungsnummer></gemarkung><flurnummer>2</flurnummer>"
             "<flurstuecksnummer><zaehler>" +
                 n +
                 "</zaehler></flurstuecksnummer>"
                 "<istGebucht>DERP00000000B00" +
                 n +
                 "</istGebucht>"
                 "<position><gml:Surface "
                 "srsName=\"urn:adv:crs:ETRS89_UTM32\"><gml:patches><gml:PolygonPatch><gml:exterior>"
                 "<gml:LinearRing><gml:posList>" +
                 ring +
                 "</gml:posList></gml:LinearRing></gml:exterior></gml:PolygonPatch>"
                 "</gml:patches></gml:Surface></position><PositionGrenzeLinks>" +
                 zahl(L) +
                 "</PositionGrenzeLinks>"
                 "<PositionGrenzeRechts>" +
                 zahl(R) + "</PositionGrenzeRechts><PositionGrenzeUnten>" + zahl(U0) +
                 "</PositionGrenzeUnten><PositionGrenzeOben>" + zahl(O) + "</PositionGrenzeOben>"),
      Wurzel("AX_Buchungsstelle", "DERP00000000B00" + n,
             "<laufendeNummer>1</laufendeNummer><istBestandteilVon>DERP00000000S00" + n + "</istBestandteilVon>"),
      Wurzel("AX_Buchungsblatt", "DERP00000000S00" + n,
             "<buchungsblattkennzeichen>07123400000000" + n +
                 "</buchungsblattkennzeichen><inversZu_istBestandteilVon><AX_Namensnummer>DERP00000000N00" + n +
                 "</AX_Namensnummer></inversZu_istBestandteilVon>"),
      Wurzel("AX_Namensnummer", "DERP00000000N00" + n, "<benennt>DERP00000000P00" + n + "</benennt>"),
      Wurzel("AX_Person", "DERP00000000P00" + n,
             "<vorname>Eva</vorname><nachnameOderFirma>" + nachname + "</nachnameOderFirma>"),
  };
}

// The window started from a simulated CAD with an office database of one job, as the
// program runs inside the CAD.
class Sammeln : public THauptfensterTest {
 protected:
  void SetUp() override {
    if (SqliteDriver().empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
    UmgebungAnlegen("qvtsammeln");
    // Address type 3 is "EI" and 5 is the other type. In these tests only the neighbour command
    // sets 3, and the written assignments carry 5. Parcel info type 4 is what neighbours are
    // marked with. No district row is entered, so no parcel can be matched to a district on write.
    Ausfuehren(BueroAnlegen(),
               {u"INSERT INTO GBAuftrag (ID, Nummer) VALUES (5, 'A-1');",
                u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (3, 'EI', 'Eigentümer', 1), "
                u"(5, 'BET', 'Beteiligter', 2);",
                u"INSERT INTO GBFlurst\u00FCcksinfo (ID, Kurzname, Name) VALUES (4, 'B', 'betroffenes Flurst\u00FCck');",
                // The first owner is known to the office, without a type in the job.
                u"INSERT INTO GBAdresse (ID, Vorname, Nachname, Ort) VALUES (11, 'Eva', 'Alt', 'Mainz');"});
    cad = TTERAXSimulation::Create();
    // The CAD reports state RP and the reference system in which the parcels' positions are given.
    cad->InformationSetzen(u"BUNDESLAND", u"RP");
    cad->InformationSetzen(u"BEZUG.LAGE", u"ETRS89_UTM32");
    // Parcels 1, 2 and 3 at easting offsets 0, 10 and 100. Only the last name "Alt" matches stored
    // address 11. The ASSERT stops the test if the simulation refuses an object.
    for (const auto& [n, l, name] : {std::tuple{"1", 0, "Alt"}, {"2", 10, "Neu"}, {"3", 100, "Fern"}})
      for (const std::string& o : Flurstueck(n, l, name)) ASSERT_TRUE(cad->ObjektHinzufuegen(Utf8ToUString(o)));
    // The window finds the CAD under this ROT id.
    cad->ROTRegistrieren(u"!TERAX:7");
  }
  void Starten(std::vector<UString> parameter) {
    // Prepended so every start connects to the simulated CAD; the test's own switches follow it.
    parameter.insert(parameter.begin(), u"/ROTID:!TERAX:7");
    THauptfensterTest::Starten(parameter);
    ASSERT_TRUE(frm->isVisible());
  }

  // The status image number kept with the row under UserRole+1.
  int Bild(int row) const { return frm->ListView1->topLevelItem(row)->data(0, Qt::UserRole + 1).toInt(); }

  // Starts the window with the owner of parcel 1 as its one entry, selected.
  TEintrag* ErstesFlurstueckGewaehlt() {
    Starten({});
    // Imports only the owner of parcel 1, looked up by its id.
    frm->DatenSuchen(u"DERP00000000F001");
    EXPECT_EQ(frm->ListView1->topLevelItemCount(), 1);
    // Returns nullptr after the failed expectation, so the caller's ASSERT_NE stops the test
    // instead of reading a missing row.
    if (frm->ListView1->topLevelItemCount() == 0) return nullptr;
    // AktuellerEintrag follows the current item, so it has to be set first.
    frm->ListView1->setCurrentItem(frm->ListView1->topLevelItem(0));
    return frm->AktuellerEintrag();
  }
};

// Reads the entry pointer the window keeps with each row under UserRole.
TEintrag* EintragVon(QTreeWidgetItem* item) {
  return static_cast<TEintrag*>(item->data(0, Qt::UserRole).value<void*>());
}

}  // namespace

TEST_F(Sammeln, StartWithEveryParcelsOwners) {
  Starten({u"-flurstuecke"});
  ASSERT_EQ(frm->obListEintraege->Count(), 3);
  // Rows are put on top (option Sortierung 1): the last parcel first.
  EXPECT_EQ(Spalte(1), (std::vector<UString>{u"3", u"2", u"1"}));
  EXPECT_EQ(Spalte(2), (std::vector<UString>{u"Fern, Eva", u"Neu, Eva", u"Alt, Eva"}));
  // Row 2 is parcel 1. Its address key is "parcel|+|person" because the CAD gives the person no
  // address.
  EXPECT_EQ(Spalte(3)[2], u"DERP00000000F001");
  EXPECT_EQ(Spalte(4)[2], u"DERP00000000P001");
  EXPECT_EQ(Spalte(5)[2], u"DERP00000000F001|+|DERP00000000P001");
  // The known owner is found (without a type in the job), the others are new.
  EXPECT_EQ(Bild(2), ciBildVorhandenInAnderemAuftrag);
  // Matched to stored address 11, which is not assigned to job 5, hence the image for an address
  // in another job.
  EXPECT_EQ(EintragVon(frm->ListView1->topLevelItem(2))->GEObueroAdressID, u"11");
  EXPECT_EQ(Bild(0), ciBildNeu);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frm->ListView1->topLevelItem(i)->checkState(0), Qt::Checked);
  EXPECT_TRUE(frm->btnWriteToDB->isEnabled());
  EXPECT_FALSE(frm->oLock);

  // Written: the known owner keeps the stored address (asked, the first button), the others
  // are new; all three join the job. The district is not in the office: no parcel rows, said so.
  antwort = [](QWidget* w) {
    auto* f = dynamic_cast<TfrmEntscheidung*>(w);
    ASSERT_NE(f, nullptr);
    f->Button1->click();
  };
  frm->btnWriteToDBClick();
  // Exactly one dialog, as only the known owner needs a decision.
  EXPECT_EQ(dialoge.size(), 1u);
  ASSERT_EQ(meldungen.size(), 1u);
  // rfind at position 0 returning 0 means the message starts with this text. The district key
  // "071234" has no row in this office.
  EXPECT_EQ(meldungen[0].rfind(U8("Es konnten nicht alle Flurstücke zugeordnet werden, da die Gemarkung \"071234\""),
                               0),
            0u);
  // Address 11 keeps its stored town. The two new addresses get ids 12 and 13 with "-" as town.
  EXPECT_EQ(Zeilen(u"SELECT ID, Vorname, Nachname, Ort FROM GBAdresse ORDER BY ID"),
            (std::vector<std::string>{"11 | Eva | Alt | Mainz", "12 | Eva | Fern | -", "13 | Eva | Neu | -"}));
  // All three are assigned to job 5 with type 5, not with EI's type 3.
  EXPECT_EQ(Zeilen(u"SELECT [#Adresse], [#Auftrag], [#Adresstyp] FROM GBAuftragAdresse ORDER BY 1"),
            (std::vector<std::string>{"11 | 5 | 5", "12 | 5 | 5", "13 | 5 | 5"}));
  // No district, so no parcel rows are written.
  EXPECT_EQ(Zeilen(u"SELECT COUNT(*) FROM GBAuftragGemarkung"), std::vector<std::string>{"0"});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frm->ListView1->topLevelItem(i)->checkState(0), Qt::Unchecked);
}

TEST_F(Sammeln, StartWithEveryPerson) {
  // With -personen each person becomes an entry without a parcel.
  Starten({u"-personen"});
  ASSERT_EQ(frm->obListEintraege->Count(), 3);
  // The key is "|+|" followed by the person id, with no parcel part, and the parcel number column
  // is empty. Row 0 is the last person, put on top.
  EXPECT_EQ(Spalte(5)[0], u"|+|DERP00000000P003");
  EXPECT_EQ(Spalte(1)[0], u"");
}

TEST_F(Sammeln, NeighboursAreImportedAndMarkedAsAffected) {
  TEintrag* ausgewaehlt = ErstesFlurstueckGewaehlt();
  ASSERT_NE(ausgewaehlt, nullptr);
  // Imports the neighbours of the selected parcel 1.
  frm->btNachbarn->click();
  // Parcel 2 touches parcel 1; parcel 3 lies apart.
  EXPECT_EQ(Spalte(3), (std::vector<UString>{u"DERP00000000F002", u"DERP00000000F001"}));
  // The selected entry gets type 3, the "EI" type, and the type field shows its short name.
  EXPECT_EQ(ausgewaehlt->AdresstypID, u"3");
  EXPECT_EQ(frm->edAdresstyp->text(), QStringLiteral("EI"));
  auto* nachbar = EintragVon(frm->ListView1->topLevelItem(0));
  // The neighbour's parcel info is set to type 4 from SetUp.
  EXPECT_EQ(nachbar->Flurstuecksdaten->GetFlurstuecksinfotyp(), U8("betroffenes Flurstück"));
  EXPECT_EQ(nachbar->Flurstuecksdaten->FlurstuecksinfotypID, u"4");
  // Asked again, the neighbour's entry is not added twice.
  frm->ListView1->setCurrentItem(frm->ListView1->topLevelItem(1));
  frm->btNachbarn->click();
  EXPECT_EQ(frm->ListView1->topLevelItemCount(), 2);
}

// An office without the type "EI": the selected entry keeps its types (an entry without
// any would be refused by the write), and the status bar says why nothing changed.
TEST_F(Sammeln, NeighboursWithoutTypeEIKeepTheEntrysTypes) {
  // With GBAdresstyp emptied, "EI" cannot be found.
  Ausfuehren(dir / "office.sqlite", {u"DELETE FROM GBAdresstyp;"});
  TEintrag* ausgewaehlt = ErstesFlurstueckGewaehlt();
  ASSERT_NE(ausgewaehlt, nullptr);
  ASSERT_EQ(ausgewaehlt->AdresstypID, u"5");  // the options' standard type
  const QString typen = frm->edAdresstyp->text();
  frm->btNachbarn->click();
  EXPECT_EQ(frm->ListView1->topLevelItemCount(), 2);  // the neighbour still comes
  EXPECT_EQ(ausgewaehlt->AdresstypID, u"5");
  EXPECT_EQ(frm->edAdresstyp->text(), typen);
  // The status bar names the missing type in quotes; the streamed text shows the whole status on
  // failure.
  EXPECT_NE(frm->ProgressStatusbar1->Text().find(u"\"EI\""), UString::npos) << UStringToUtf8(frm->ProgressStatusbar1->Text());
}

TEST_F(Sammeln, CADSelectionAndDisplayCommands) {
  Starten({});
  // Parcel 3 is put into the CAD's selection before the command reads it.
  cad->AuswahlHinzufuegen(u"DERP00000000F003");
  ASSERT_TRUE(frm->btSelectCAD->isEnabled());
  frm->btSelectCAD->click();
  EXPECT_TRUE(frm->isVisible());
  // The import keeps the window open and adds only the selected parcel's owner.
  ASSERT_EQ(Spalte(3), (std::vector<UString>{u"DERP00000000F003"}));
  frm->ListView1->setCurrentItem(frm->ListView1->topLevelItem(0));
  frm->btAnzeigePerson->click();
  ASSERT_FALSE(cad->ClientNachrichten().empty());
  // The person command sends the CAD a client message whose parameter is "GMLID;" followed by the
  // person id.
  EXPECT_EQ(cad->ClientNachrichten().back().sParam, u"GMLID;DERP00000000P003");
  // No address: the address command shows nothing.
  const size_t n = cad->ClientNachrichten().size();
  frm->btAnzeigeAdresseClick();
  EXPECT_EQ(cad->ClientNachrichten().size(), n);
  // The parcel in the drawing.
  frm->btAugen->click();
  ASSERT_FALSE(cad->AngezeigteObjekte().empty());
  // The last object shown in the CAD contains the parcel id.
  EXPECT_NE(cad->AngezeigteObjekte().back().find(u"DERP00000000F003"), UString::npos);
}

TEST_F(Sammeln, ParcelsChosenFromTheList) {
  Starten({});
  std::vector<UString> angeboten;
  // Runs when the parcel list is shown modally. It records the offered items, checks the second
  // one and confirms.
  pfModalAngezeigt = [&](QWidget* w) {
    auto* dlg = dynamic_cast<TFormFlurstuecksliste*>(w);
    ASSERT_NE(dlg, nullptr);
    // The window stays locked while its dialog is open.
    EXPECT_TRUE(frm->oLock);
    for (const auto& item : dlg->obItems) angeboten.push_back(item->FBezeichnung + u" " + item->FZustand);
    dlg->ListView1->topLevelItem(1)->setCheckState(0, Qt::Checked);
    dlg->btnOKClick();
  };
  frm->btSelectListe->click();
  // Labels are district number, flur and parcel number joined by "-". The state is "zukünftig"
  // because these CAD objects carry no lifetime interval, as in the last case of the
  // Flurstuecksliste test.
  EXPECT_EQ(angeboten,
            (std::vector<UString>{U8("1234-2-1 zukünftig"), U8("1234-2-2 zukünftig"), U8("1234-2-3 zukünftig")}));
  // Only the checked item, parcel 2, is imported, and the lock is released afterwards.
  EXPECT_EQ(Spalte(3), (std::vector<UString>{u"DERP00000000F002"}));
  EXPECT_FALSE(frm->oLock);
}

TEST_F(Sammeln, TheCADEndingWhileParcelsAreImportedClosesTheWindowAfterwards) {
  Starten({});
  pfModalAngezeigt = [&](QWidget* w) {
    auto* dlg = static_cast<TFormFlurstuecksliste*>(w);
    // Activates every item, so the import takes all three parcels.
    dlg->AlleAktivieren1Click();
    dlg->btnOKClick();
    cad->Beenden();  // its event arrives while the parcels are imported
  };
  frm->btSelectListe->click();
  // The import finishes with all three rows before the window reacts to the CAD's end.
  EXPECT_EQ(frm->ListView1->topLevelItemCount(), 3);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 2000 && frm->isVisible()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(frm->isVisible());
  EXPECT_EQ(frm->obDatenquelle, nullptr);
}

TEST_F(Sammeln, AnErrorOfTheCADEndsTheCommandWithItsMessage) {
  Starten({});
  // The simulated CAD fails its ClientQuestion calls until the flag is cleared right after the
  // click.
  cad->FehlerSetzen("ClientQuestion");
  frm->btSelectCAD->click();
  cad->FehlerSetzen("ClientQuestion", false);
  EXPECT_TRUE(frm->isVisible());
  EXPECT_FALSE(frm->oLock);
  // The command ends with one message, no rows and the window unlocked.
  EXPECT_EQ(frm->ListView1->topLevelItemCount(), 0);
  EXPECT_EQ(meldungen.size(), 1u);
}

TEST(Flurstuecksliste, LabelsAndStatesOfTheOfferedParcels) {
  // Builds a parsed CAD object from a root element with the given id and content.
  auto doc = [](const std::string& id, const std::string& inhalt) {
    return MakeTERAXXMLObjektFromString(Utf8ToUString(Wurzel("AX_Flurstueck", id, inhalt)));
  };
  // The head shared by every object: district 123, flur 4, numerator 56, denominator 7 and
  // sequence 2.
  const std::string kopf =
      "<gemarkung><gemarkungsnummer>123</gemarkungsnummer></gemarkung><flurnummer>4</flurnummer>"
      "<flurstuecksnummer><zaehler>56</zaehler><nenner>7</nenner></flurstuecksnummer>"
      "<flurstuecksfolge>2</flurstuecksfolge>";
  // With blSN the label adds the sequence in parentheses; with blHE it is left out.
  EXPECT_EQ(FlurstueckslisteBezeichnung(doc("A", kopf)->GetRoot(), blSN), u"123-4-56/7(2)");
  EXPECT_EQ(FlurstueckslisteBezeichnung(doc("A", kopf)->GetRoot(), blHE), u"123-4-56/7");

  // ende ends after it begins; gleich begins and ends at the same value.
  const std::string ende = "<lebenszeitintervall><beginnt>T1</beginnt><endet>T2</endet></lebenszeitintervall>";
  const std::string gleich = "<lebenszeitintervall><beginnt>T1</beginnt><endet>T1</endet></lebenszeitintervall>";
  struct {
    std::vector<std::pair<std::string, std::string>> objekte;                         // id, extra
    std::vector<std::tuple<const char16_t*, std::string, const char16_t*>> erwartet;  // label, state, id
  } const faelle[] = {
      // NAS: the first of a label wins.
      {{{"N1", "<NASDaten>Ja</NASDaten>"}, {"N2", "<NASDaten>ja</NASDaten>" + ende}},
       {{u"123-4-56/7", "Bestand", u"N1"}}},
      // CAD: the last one wins; a parcel that begins and ends at once is not offered.
      {{{"C1", ""}, {"C2", ende}, {"C3", gleich}}, {{u"123-4-56/7", "untergehend", u"C2"}}},
      {{{"C3", gleich}}, {}},
      {{{"C1", ""}}, {{u"123-4-56/7", "zukünftig", u"C1"}}},
  };
  // Each case fills a fresh dialog. All objects in a case share the head and so one label, which
  // shows which object of that label is kept and with which state.
  for (const auto& f : faelle) {
    TFormFlurstuecksliste dlg(nullptr);
    // Objects are entered in the order listed, labelled as for blHE.
    for (const auto& [id, extra] : f.objekte) FlurstueckslisteEintragen(dlg, doc(id, kopf + extra).get(), blHE);
    ASSERT_EQ(dlg.obItems.size(), f.erwartet.size());
    for (size_t i = 0; i < f.erwartet.size(); ++i) {
      EXPECT_EQ(dlg.obItems[i]->FBezeichnung, std::get<0>(f.erwartet[i]));
      EXPECT_EQ(dlg.obItems[i]->FZustand, Utf8ToUString(std::get<1>(f.erwartet[i])));
      EXPECT_EQ(dlg.obItems[i]->FGMLID, std::get<2>(f.erwartet[i]));
    }
  }
}
