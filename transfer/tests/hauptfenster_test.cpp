/*
 * Tests the main window TfrmMain and the free functions it uses: reading the command line,
 * clamping a window position, choosing rule files and default versions, and reading typed
 * coordinates. The Hauptfenster fixture only creates the environment. Each test adds what it
 * needs: Buero for an office database with three jobs, and CAD for a simulated CAD registered
 * under the ROT id the command line names. Window tests start through Starten and then read the
 * collected message texts (meldungen), the dialogs shown (dialoge) and office rows via Zeilen.
 * They cover starts with and without NAS files, CAD or jobs, the choice of job, entry rows with
 * their status panel, the write and the job lists.
 */
#include "transfer/hauptfenster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/qvtenvironment.h"
#include "components/editgrid.h"
#include "components/progressstatusbar.h"
#include "datasources/datenquelle.h"
#include "datasources/defs.h"
#include "datasources/teraxxmlobjekt.h"
#include "platform/ado/ado.h"
#include "datasources/cad/teraxautomation.h"
#include "datasources/cad/teraxsimulation.h"
#include "platform/rtl.h"
#include "transfer/adressdialog.h"
#include "transfer/tests/hauptfenster_fixture.h"
#include "transfer/tests/meldungen_qtapp.h"
#include "transfer/tests/officedb.h"

namespace fs = std::filesystem;

namespace {

// The window with the command line of the test, an office database and a CAD where the test
// asks for them.
class Hauptfenster : public THauptfensterTest {
 protected:
  // Only the environment is built here, so tests that need no office database also run without the
  // ODBC driver.
  void SetUp() override { UmgebungAnlegen("qvthauptfenster"); }

  // An office database with three jobs, reached through the settings of the product.
  void Buero(bool oMitAuftraegen = true) {
    // GTEST_SKIP here returns only from Buero, so each caller checks IsSkipped() and returns
    // itself.
    if (SqliteDriver().empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
    const fs::path db = BueroAnlegen();
    // Job 5 carries coordinates, which the CAD start test expects in the easting field. Jobs 17
    // and 9 have numbers only.
    if (oMitAuftraegen)
      Ausfuehren(db, {u"INSERT INTO GBAuftrag (ID, Nummer, Rechtswert, Hochwert) VALUES (5, 'A-1', 512345.5, 5712345.25);",
                      u"INSERT INTO GBAuftrag (ID, Nummer) VALUES (17, 'B-2');",
                      u"INSERT INTO GBAuftrag (ID, Nummer) VALUES (9, 'X');"});
  }

  // A CAD registered under the ROT id that the command line names.
  void CAD(const UString& sProjekt = UString()) {
    cad = TTERAXSimulation::Create();
    cad->InformationSetzen(u"BUNDESLAND", u"NI");
    // The project is set only when given, so an empty sProjekt leaves the CAD without a project.
    if (!sProjekt.empty()) cad->InformationSetzen(u"PROJEKTNAME", sProjekt);
    cad->ROTRegistrieren(u"!TERAX:7");
  }

  int GewaehlterAuftrag() const {
    TGBAuftrag* a = frm->AusgewaehlterAuftrag();
    // -1 means no job is selected; no job in these tests has that id.
    return a ? a->AuftragsID : -1;
  }
};

}  // namespace

TEST(Kommandozeile, Switches) {
  struct Fall {
    const char* name;
    std::vector<UString> p;
    UString projekt;
    int id;
    std::vector<UString> nas;
    TBereitstellungTyp bereit;
    TALKISADVVersion version;
    bool position;
  };
  // In these cases switch names match without regard to case. -id takes its leading digits, and 0
  // when there are none; without -id the id stays -1. -e may repeat and adds an empty name when it
  // ends the line. A switch's value is taken even if it looks like a switch, and a later -personen
  // overrides -flurstuecke. -position needs two integers, and a missing or bad one, even in a
  // later -position, leaves oPosition false.
  const std::vector<Fall> faelle = {
      {"empty", {}, u"", -1, {}, bstKeine, qvtADV601, false},
      {"upper case", {u"-P", u"Proj", u"-ID", u"17", u"-E", u"a.xml"}, u"Proj", 17, {u"a.xml"}, bstKeine, qvtADV601, false},
      {"id without digits", {u"-id", u"abc"}, u"", 0, {}, bstKeine, qvtADV601, false},
      {"id leading digits", {u"-id", u"12x3"}, u"", 12, {}, bstKeine, qvtADV601, false},
      {"two files, /ROTID skipped", {u"/ROTID:!TERAX:1", u"-e", u"a.nas", u"-e", u"b.zip"}, u"", -1,
       {u"a.nas", u"b.zip"}, bstKeine, qvtADV601, false},
      {"-e last adds empty", {u"-e"}, u"", -1, {u""}, bstKeine, qvtADV601, false},
      {"value is taken even if it looks like a switch", {u"-p", u"-personen"}, u"-personen", -1, {}, bstKeine,
       qvtADV601, false},
      {"parcels then persons", {u"-flurstuecke", u"-Personen"}, u"", -1, {}, bstPersonen, qvtADV601, false},
      {"alkis version lower case", {u"-alkisversion", u"gid71"}, u"", -1, {}, bstKeine, qvtADV71, false},
      {"alkis version unknown", {u"-alkisversion", u"GID99"}, u"", -1, {}, bstKeine, qvtADVUnbekannt, false},
      {"alkis version empty keeps default", {u"-alkisversion", u""}, u"", -1, {}, bstKeine, qvtADV601, false},
      {"position", {u"-position", u"100", u"200"}, u"", -1, {}, bstKeine, qvtADV601, true},
      {"position last", {u"-position"}, u"", -1, {}, bstKeine, qvtADV601, false},
      {"position second not a number", {u"-position", u"100", u"abc"}, u"", -1, {}, bstKeine, qvtADV601, false},
      {"later bad position cancels", {u"-position", u"1", u"2", u"-position", u"x"}, u"", -1, {}, bstKeine, qvtADV601,
       false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    TKommandozeile k;
    // Preset so the cases can show where the reader leaves the version alone, as for an empty
    // -alkisversion value.
    k.NASALKISVersion = qvtADV601;
    KommandozeileLesen(f.p, k);
    EXPECT_EQ(k.sProjektname, f.projekt);
    EXPECT_EQ(k.iAuftragsID, f.id);
    EXPECT_EQ(k.asNASDateien, f.nas);
    EXPECT_EQ(k.Bereitstellung, f.bereit);
    EXPECT_EQ(k.NASALKISVersion, f.version);
    EXPECT_EQ(k.oPosition, f.position);
  }
  TKommandozeile k;
  // A fresh k; the position may be negative.
  KommandozeileLesen({u"-position", u"-30", u"200"}, k);
  EXPECT_EQ(k.iPositionX, -30);
  EXPECT_EQ(k.iPositionY, 200);
}

TEST(Kommandozeile, PositionClamping) {
  // desktop 0..1920, work area 0..1920 (height 1040 below a task bar)
  EXPECT_EQ(FensterPositionKlemmen(960, 400, 0, 1920, 0, 1920), 760);
  EXPECT_EQ(FensterPositionKlemmen(10, 400, 0, 1920, 0, 1920), 0);      // left edge
  // 1900 - 200 = 1700 would cross the right edge, so it is held at 1920 - 400 = 1520.
  EXPECT_EQ(FensterPositionKlemmen(1900, 400, 0, 1920, 0, 1920), 1520);  // right edge
  // 1000 - 200 = 800 exceeds 1080 - 400 = 680, where 1080 is the larger of the fourth and sixth
  // arguments.
  EXPECT_EQ(FensterPositionKlemmen(1000, 400, 0, 1080, 0, 1040), 680);   // larger of desktop and work area
  // a second screen on the left: the further left start wins
  EXPECT_EQ(FensterPositionKlemmen(-3000, 400, -1920, 3840, 0, 1920), -1920);
}

TEST(Kommandozeile, RuleFilesAndDefaultVersions) {
  // A separate installation gets a bare file name per version, a CAD installation a path into the
  // environment folder, and an unknown version an empty name, meaning no rule file.
  EXPECT_EQ(RegeldateiName(qvtADV60, iotSeparat), u"AdV-GID60.beo");
  EXPECT_EQ(RegeldateiName(qvtADV71, iotSeparat), u"AdV-GID71.beo");
  EXPECT_EQ(RegeldateiName(qvtADV601, iotTERAX), u"../Umgebungen/ALKIS-GID601/NAS/AdV.beo");
  EXPECT_EQ(RegeldateiName(qvtADVUnbekannt, iotTERAX), u"");
  // Four states default to qvtADV60; the other states tested, unknown included, default to
  // qvtADV601.
  for (Bundesland bl : {blNI, blRP, blSH, blHH}) EXPECT_EQ(StandardALKISVersion(bl), qvtADV60);
  for (Bundesland bl : {blUnknown, blSN, blBY, blHB}) EXPECT_EQ(StandardALKISVersion(bl), qvtADV601);
}

TEST(Koordinaten, TypedValues) {
  struct Fall {
    UString text;
    bool zone;
    bool ok;
    UString ergebnis;
  };
  // With zone reduction, values of 10 million or more lose their leading zone digits. Blanks
  // around the text and a decimal comma are accepted, and the results are printed with three
  // decimals. Without reduction 32512345,678 is cut to 9 significant digits, 32512345.7, and
  // printed as 32512345.700.
  for (const Fall& f : std::vector<Fall>{
           {u" 32512345,678 ", true, true, u"512345.678"},  // decimal comma, zone digits removed
           {u"5512345.5", true, true, u"5512345.500"},      // below 10 million: kept
           {u"512345", true, true, u"512345.000"},
           {u"32512345,678", false, true, u"32512345.700"},  // no zone reduction: 9 digits in all
           {u"abc", true, false, u""},
           {u"1.2.3", false, false, u""},
       }) {
    SCOPED_TRACE(UStringToUtf8(f.text));
    UString s;
    EXPECT_EQ(KoordinateLesen(f.text, f.zone, s), f.ok);
    // The output is compared only when reading succeeds.
    if (f.ok) {
      EXPECT_EQ(s, f.ergebnis);
    }
  }
}

TEST_F(Hauptfenster, PlainStartAsksForNASFilesAndClosesWhenCancelled) {
  // The rule packages lie beside the program: the rules load and the NAS files are asked for.
  Starten({});
  // The cancelled file choice leaves nothing open: window hidden, no data source and no office.
  EXPECT_FALSE(frm->isVisible());
  EXPECT_TRUE(meldungen.empty());
  EXPECT_EQ(dialoge.size(), 1u);  // the NAS file choice, cancelled
  EXPECT_EQ(frm->obDatenquelle, nullptr);
  EXPECT_EQ(frm->obGeobuero, nullptr);
  EXPECT_FALSE(frm->oLock);
  EXPECT_EQ(frm->Installationsort, iotSeparat);
  EXPECT_EQ(frm->NASALKISVersion, qvtADV601);
  // the ini file's folder is created in the user's local data folder
  EXPECT_TRUE(fs::is_directory(dir / "data" / "MOXT" / "Eignerbruecke"));
  // The ini path starts in the created folder and, as the next line checks, ends in the 18
  // characters "_Eignerbruecke.ini" after the user's name.
  EXPECT_EQ(frm->sIniSettings.rfind(U(dir / "data" / "MOXT" / "Eignerbruecke") + u"/", 0), 0u);
  EXPECT_EQ(frm->sIniSettings.substr(frm->sIniSettings.size() - 18), u"_Eignerbruecke.ini");
}

TEST_F(Hauptfenster, NASFilesFromTheCommandLineOpenTheNASSource) {
  Buero();
  if (IsSkipped()) return;
  // A minimal NAS file with one parcel and its district key, enough for the source to open and the
  // state to be read.
  const std::string nas =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AX_Bestandsdatenauszug "
      "xmlns=\"http://www.adv-online.de/namespaces/adv/gid/6.0\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
      "xmlns:wfs=\"http://www.adv-online.de/namespaces/adv/gid/wfs\"><enthaelt><wfs:FeatureCollection>"
      "<gml:featureMember><AX_Flurstueck gml:id=\"DERP000000000001\"><gemarkung><AX_Gemarkung_Schluessel>"
      "<land>07</land><gemarkungsnummer>1234</gemarkungsnummer></AX_Gemarkung_Schluessel></gemarkung>"
      "</AX_Flurstueck></gml:featureMember></wfs:FeatureCollection></enthaelt></AX_Bestandsdatenauszug>";
  std::ofstream(dir / "nas.xml") << nas;
  // Zipped through the shell, so the same content is read once plain and once as an archive.
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && zip -q nas.zip nas.xml").c_str()), 0);
  for (const char* datei : {"nas.xml", "nas.zip"}) {
    SCOPED_TRACE(datei);
    // Reset every round, so the state check below shows it came from the file just read.
    AktuellesBundesland = blUnknown;
    Starten({u"-e", U(dir / datei)});
    ASSERT_TRUE(frm->isVisible());
    EXPECT_TRUE(meldungen.empty());
    EXPECT_TRUE(dialoge.empty());
    ASSERT_NE(frm->obDatenquelle, nullptr);
    EXPECT_FALSE(frm->oLock);
    EXPECT_NE(frm->windowTitle().indexOf(QStringLiteral("Daten aus NAS Datei nach GEO")), -1);
    EXPECT_EQ(frm->ComboBox1->count(), 3);  // the job list
    EXPECT_EQ(AktuellesBundesland, blRP);   // the state of the parcels read
    TObjectList fs(true);
    EXPECT_TRUE(frm->obDatenquelle->FlurstueckeGet(&fs));
    // Releases the window before the next round starts a new one.
    frm.reset();
  }
}

TEST_F(Hauptfenster, UnknownALKISVersionOpensNoSource) {
  // Switch names match without case, so this reaches the version reader, and no rule file belongs
  // to an unknown version.
  Starten({u"-ALKISVERSION", u"GID99"});
  EXPECT_FALSE(frm->isVisible());
  ASSERT_EQ(meldungen.size(), 1u);
  // The one message differs from the bare text that the rule package could not be loaded.
  EXPECT_NE(meldungen[0], u"Das AdV Regelpaket konnte nicht geladen werden.");
  EXPECT_EQ(frm->obDatenquelle, nullptr);
}

// A CAD start whose CAD does not answer says so and ends instead of showing an empty window.
TEST_F(Hauptfenster, CADThatDoesNotAnswerIsReported) {
  // No CAD is registered under 404, since this test never calls CAD().
  Starten({u"/ROTID:!TERAX:404"});
  EXPECT_FALSE(frm->isVisible());
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_EQ(meldungen[0].rfind(u"Es konnte keine Verbindung zur CAD hergestellt werden.", 0), 0u)
      << UStringToUtf8(meldungen[0]);
  EXPECT_EQ(frm->obDatenquelle, nullptr);
  EXPECT_FALSE(frm->oLock);
}

TEST_F(Hauptfenster, ClosingRefusedWhileLocked) {
  CommandLineParametersSet({});
  // Built directly with an empty command line and without Starten, so only the lock is exercised.
  frm = std::make_unique<TfrmMain>();
  frm->Lock(true);
  EXPECT_FALSE(frm->btnClose->isEnabled());
  // close() is refused and returns false while the window is locked.
  EXPECT_FALSE(frm->close());
  frm->Lock(false);
  EXPECT_TRUE(frm->btnClose->isEnabled());
  EXPECT_TRUE(frm->close());
  // the button closes the window
  frm->show();
  frm->btnClose->click();
  EXPECT_FALSE(frm->isVisible());
}

// A grid that widens the window never pushes it past the right edge of the work area; the status
// panel beside the address types stays one line high.
TEST_F(Hauptfenster, WideningGridsKeepTheWindowOnTheWorkArea) {
  CommandLineParametersSet({});
  frm = std::make_unique<TfrmMain>();
  frm->show();
  const QRect work = frm->screen()->availableGeometry();
  // Half the work area's width, placed against its right edge, so any widening has to move the
  // window left.
  frm->resize(work.width() / 2, frm->height());
  frm->move(work.right() - frm->frameGeometry().width(), work.top());
  // Thirty wide characters in one cell push the grid's columns past the window's width.
  frm->egKontaktdaten->SetCells(1, 1, UString(30, u'W'));
  frm->SpaltenbreitenAnpassen(frm->egKontaktdaten, -1);
  EXPECT_GT(frm->width(), work.width() / 2);
  EXPECT_LE(frm->frameGeometry().right(), work.right());
  EXPECT_GE(frm->frameGeometry().left(), work.left());
  // The status panel keeps the height of one line of the type field.
  EXPECT_EQ(frm->pGBAdressID->height(), frm->edAdresstyp->sizeHint().height());
}

TEST_F(Hauptfenster, JobSelectionFromCommandLine) {
  struct Fall {
    const char* name;
    std::vector<UString> p;
    UString projekt;  // the CAD's project
    int auftrag;
  };
  // The jobs are 5 'A-1', 17 'B-2' and 9 'X'. A given -id decides alone: when it names no job,
  // including id 0 from "abc", job 9, the last one, is selected even though -p would match. -p
  // must match the job number exactly, case included. Without -p the CAD's project is used, and -p
  // wins over it.
  const std::vector<Fall> faelle = {
      {"id wins over project", {u"-id", u"17", u"-p", u"X"}, u"", 17},
      {"unknown id: last job", {u"-id", u"99", u"-p", u"A-1"}, u"", 9},
      {"id without digits is job 0", {u"-ID", u"abc", u"-p", u"A-1"}, u"", 9},
      {"project name", {u"-P", u"A-1"}, u"", 5},
      {"project name is case-sensitive", {u"-p", u"a-1"}, u"", 9},
      {"project of the CAD", {}, u"B-2", 17},
      {"-p over the CAD's project", {u"-p", u"A-1"}, u"B-2", 5},
  };
  Buero();
  if (IsSkipped()) return;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    // A new CAD for each case, under the same ROT id and with the case's project.
    CAD(f.projekt);
    std::vector<UString> p = {u"/ROTID:!TERAX:7"};
    p.insert(p.end(), f.p.begin(), f.p.end());
    Starten(p);
    ASSERT_TRUE(frm->isVisible());
    EXPECT_TRUE(meldungen.empty());
    ASSERT_NE(frm->obDatenquelle, nullptr);
    EXPECT_FALSE(frm->oLock);
    EXPECT_EQ(GewaehlterAuftrag(), f.auftrag);
    // The window is released before the CAD signs off, so each case starts a new window against a
    // new CAD.
    frm.reset();
    cad->Abmelden();
    cad.reset();
  }
}

TEST_F(Hauptfenster, CADStartShowsJobAndControls) {
  Buero();
  if (IsSkipped()) return;
  CAD();
  Starten({u"/ROTID:!TERAX:7", u"-id", u"5"});
  ASSERT_TRUE(frm->isVisible());
  EXPECT_TRUE(meldungen.empty());
  EXPECT_EQ(AktuellesBundesland, blNI);  // from the CAD
  EXPECT_NE(frm->windowTitle().indexOf(QStringLiteral("Daten aus TERAX nach GEO")), -1);
  // job lists: " alle Aufträge" first; the jobs in display order, the last one selected without a match
  EXPECT_EQ(frm->ComboBox2->count(), 1);
  EXPECT_EQ(frm->ComboBox1->count(), 3);
  EXPECT_EQ(GewaehlterAuftrag(), 5);
  // The easting field shows job 5's stored Rechtswert.
  EXPECT_EQ(frm->edRechtswert->text().toStdU16String(), frm->AusgewaehlterAuftrag()->Rechtswert);
  // CAD commands shown and usable with a job; row commands wait for a row; nothing to write
  EXPECT_TRUE(frm->btSelectCAD->isVisibleTo(frm.get()));
  EXPECT_TRUE(frm->btSelectCAD->isEnabled());
  EXPECT_TRUE(frm->btKoordAuftrag->isEnabled());
  EXPECT_FALSE(frm->btNachbarn->isEnabled());
  EXPECT_FALSE(frm->btnWriteToDB->isEnabled());
  // With no row selected the contact grid has two rows.
  EXPECT_EQ(frm->egKontaktdaten->RowCount(), 2);
  // The intersection button lies below the CAD selection button.
  EXPECT_GT(frm->btSchnittAntragsgebiet->y(), frm->btSelectCAD->y());

  // nothing picked: the CAD was asked for a parcel and has its focus back; no row
  frm->btSelectCAD->click();
  std::vector<UString> fragen;
  for (const auto& f : cad->ClientFragen()) fragen.push_back(f.sMsg + u" " + f.sParam);
  // The CAD is asked "INTERAKTIONOBJEKT" with the parcel type in the basis namespace.
  EXPECT_NE(std::find(fragen.begin(), fragen.end(), u"INTERAKTIONOBJEKT moxtBasis:AX_Flurstueck"), fragen.end());
  EXPECT_FALSE(cad->AuswahlFokus());
  EXPECT_EQ(frm->ListView1->topLevelItemCount(), 0);
  EXPECT_FALSE(frm->oLock);
  EXPECT_TRUE(frm->isVisible());

  // coordinates typed with a comma and zone digits
  frm->edRechtswert->setText(QStringLiteral("32512345,678"));
  // Runs the check that leaving the field triggers: 32512345,678 loses its zone digits and is
  // stored and shown as 512345.678.
  frm->edRechtswertExit();
  EXPECT_EQ(frm->AusgewaehlterAuftrag()->Rechtswert, u"512345.678");
  EXPECT_EQ(frm->edRechtswert->text(), QStringLiteral("512345.678"));
  frm->edHochwert->setText(QStringLiteral("nix"));
  // An invalid northing gives one message and stays in the field as typed.
  frm->edHochwertExit();
  EXPECT_EQ(meldungen, std::vector<UString>{U8("Der Wert nix ist kein gültiger Hochwert")});
  EXPECT_EQ(frm->edHochwert->text(), QStringLiteral("nix"));

  // the CAD ends: source freed, window closed
  cad->Beenden();
  QElapsedTimer t;
  t.start();
  while (frm->isVisible() && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(frm->isVisible());
  EXPECT_EQ(frm->obDatenquelle, nullptr);
}

// The coordinate button enabled above does what it says: the point picked in the CAD gives
// the job its coordinates (the easting without its zone), in the job and in the fields.
TEST_F(Hauptfenster, PickedPointGivesTheJobItsCoordinates) {
  Buero();
  if (IsSkipped()) return;
  CAD();
  // The point's position named like BEZUG.LAGE is used, not the other one: R 32456789.5 becomes
  // 456789.500 once the zone digits are removed.
  cad->InformationSetzen(u"BEZUG.LAGE", u"ETRS89_UTM32");
  const std::string punkt = "<Punkt xmlns=\"" + TERAXNamespaceURI(cMoxtPunkte) +
                            "\" Name=\"DENI0000000000PT\"><Lagen><Lage Name=\"DE_DHDN_3GK3\"><R>3400000</R>"
                            "<H>5700000</H></Lage><Lage Name=\"ETRS89_UTM32\"><R>32456789.5</R><H>5712345.5</H>"
                            "</Lage></Lagen></Punkt>";
  ASSERT_TRUE(cad->ObjektHinzufuegen(Utf8ToUString(punkt)));
  Starten({u"/ROTID:!TERAX:7", u"-id", u"5"});
  ASSERT_TRUE(frm->btKoordAuftrag->isEnabled());
  // The point is put into the CAD's selection before the button reads it.
  cad->AuswahlHinzufuegen(u"DENI0000000000PT");
  frm->btKoordAuftrag->click();
  ASSERT_NE(frm->AusgewaehlterAuftrag(), nullptr);
  EXPECT_EQ(frm->AusgewaehlterAuftrag()->Rechtswert, u"456789.500");
  EXPECT_EQ(frm->AusgewaehlterAuftrag()->Hochwert, u"5712345.500");
  EXPECT_EQ(frm->edRechtswert->text(), QStringLiteral("456789.500"));
  EXPECT_EQ(frm->edHochwert->text(), QStringLiteral("5712345.500"));
  EXPECT_TRUE(frm->isVisible());

  // Nothing picked: the coordinates stay.
  frm->btKoordAuftrag->click();
  EXPECT_EQ(frm->AusgewaehlterAuftrag()->Rechtswert, u"456789.500");
  EXPECT_TRUE(frm->isVisible());
}

TEST_F(Hauptfenster, NoJobsInTheOfficeDatabase) {
  Buero(false);
  if (IsSkipped()) return;
  CAD();
  // The office has no jobs, so the start ends with a message and holds neither a source nor an
  // office.
  Starten({u"/ROTID:!TERAX:7"});
  EXPECT_FALSE(frm->isVisible());
  EXPECT_EQ(meldungen, std::vector<UString>{U8("Es konnten keine Aufträge in GEObüro gefunden werden!")});
  EXPECT_EQ(frm->obDatenquelle, nullptr);
  EXPECT_EQ(frm->obGeobuero, nullptr);
}

TEST_F(Hauptfenster, WithoutUdlTheEmbeddedOfficeDatabaseIsUsed) {
  if (SqliteDriver().empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
  // the address origin is an option only in Saxony: it survives a restart there
  {
    // The ini file is written before the start at the path the window uses for the current user.
    const UString ini = IncludeTrailingPathDelimiter(Utf8ToUString((dir / "data").string())) +
                        u"MOXT/Eignerbruecke/" + [] { UString n; UserNameGet(n); return n; }() +
                        u"_Eignerbruecke.ini";
    ForceDirectories(ExtractFilePath(ini));
    std::ofstream(UStringToUtf8(ini)) << "[Eignerbruecke]\nAdresseHerkunft=Kataster\n";
  }
  CAD();
  // The address origin is read only in state SN, so Kataster from the ini file is kept.
  cad->InformationSetzen(u"BUNDESLAND", u"SN");
  Starten({u"/ROTID:!TERAX:7"});
  ASSERT_TRUE(frm->isVisible());
  EXPECT_TRUE(meldungen.empty());  // no message box on a normal start
  ASSERT_NE(frm->obGeobuero, nullptr);
  // Without a UDL the embedded database is used. It is created under the data folder, and its file
  // name appears in the status bar's default text.
  EXPECT_TRUE(frm->obGeobuero->oEingebettet);
  const UString datei = TfrmMain::EingebetteteDatenbankDatei();
  EXPECT_EQ(datei.rfind(Utf8ToUString((dir / "data").string()), 0), 0u);
  EXPECT_TRUE(fs::exists(UStringToUtf8(datei)));
  EXPECT_NE(frm->ProgressStatusbar1->DefaultText().find(datei), UString::npos);
  ASSERT_EQ(frm->ComboBox1->count(), 1);  // the example job
  EXPECT_EQ(frm->optionen->AdresseHerkunft, ahKataster);
}

TEST_F(Hauptfenster, EntryRowsAndStatusPanel) {
  Buero();
  if (IsSkipped()) return;
  {
    TADOConnection c;
    c.SetConnectionString(u"Driver=" + SqliteDriver() + u";Database=" + U(dir / "office.sqlite") + u";");
    c.SetConnected(true);
    // Address 12 is already assigned to job 5; address 13 exists but is not assigned.
    c.Execute(u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp]) VALUES (12, 5, 1);");
    c.Execute(u"INSERT INTO GBAdresse (ID, Vorname, Nachname) VALUES (12, 'Anna', 'Zwei'), (13, 'Ben', 'Drei');");
    c.Close();
  }
  CAD();
  Starten({u"/ROTID:!TERAX:7", u"-id", u"5"});
  ASSERT_TRUE(frm->isVisible());
  ASSERT_NE(frm->obListEintraege, nullptr);
  struct Zeile {
    const char16_t* nummer;
    const char16_t* id;
    const char16_t* infotyp;
    bool checked;
  };
  // Entry 1 has no stored address (-1), entry 2 has address 12, in the job, entry 3 has address
  // 13, in no job, and is the only checked entry, and entry 4 has both 12 and 13.
  for (const Zeile& z : {Zeile{u"1", u"-1", u"1", false}, Zeile{u"2", u"12", u"3", false},
                         Zeile{u"3", u"13", u"", true}, Zeile{u"4", u"12,13", u"3", false}}) {
    auto* e = new TEintrag();
    e->Flurstuecksnummer = z.nummer;
    e->GEObueroAdressID = z.id;
    e->GEObueroAdressIDFixed = true;
    e->Flurstuecksdaten->FlurstuecksinfotypID = z.infotyp;
    e->Checked = z.checked;
    e->Person->Nachname = UString(u"Name") + z.nummer;
    frm->obListEintraege->Add(e);
  }
  auto reihenfolge = [&] {
    std::vector<UString> r;
    for (int i = 0; i < frm->ListView1->topLevelItemCount(); ++i)
      r.push_back(frm->ListView1->topLevelItem(i)->text(1).toStdU16String());
    return r;
  };
  frm->optionen->iSortierung = 1;  // each row at the top
  frm->AuftragAnzeigen();
  // Option 1 puts each row on top, which reverses the list order.
  EXPECT_EQ(reihenfolge(), (std::vector<UString>{u"4", u"3", u"2", u"1"}));
  frm->optionen->iSortierung = 3;  // parcels of type "3" first, otherwise in list order
  frm->AuftragAnzeigen();
  // Entries 2 and 4 have info type "3", so they come first in list order, followed by entries 1
  // and 3.
  EXPECT_EQ(reihenfolge(), (std::vector<UString>{u"2", u"4", u"1", u"3"}));
  EXPECT_TRUE(frm->btnWriteToDB->isEnabled());  // entry 3 is checked
  EXPECT_TRUE(frm->btAlleEntfernen->isEnabled());

  struct Status {
    int zeile;
    QString caption;
    Cardinal farbe;
    const char16_t* hintEnde;
    bool edit;
  };
  // Under option 3 the rows hold entries 2, 4, 1 and 3. Row 2 is entry 1 (new, empty caption), row
  // 0 entry 2 (in the job), row 3 entry 3 (in another job), and row 1 entry 4 (two addresses,
  // caption "wählen"). Editing is enabled only for rows with exactly one stored address.
  for (const Status& st : {Status{2, QString(), frm->cNeu, u" existiert noch nicht", false},
                           Status{0, QStringLiteral("12"), frm->cVorhanden, u" ist dem gew\u00E4hlten Auftrag bereits zugeordnet", true},
                           Status{3, QStringLiteral("13"), frm->cVorhandenInAnderemAuftrag,
                                  u" ist dem gew\u00E4hlten Auftrag noch nicht zugeordnet", true},
                           Status{1, QString::fromUtf8("w\xC3\xA4hlen"), frm->cVorhandenMehrfach,
                                  u"2 Adressen gefunden. Manuelle Zuordnung erforderlich.", false}}) {
    SCOPED_TRACE(st.zeile);
    frm->ListView1->setCurrentItem(frm->ListView1->topLevelItem(st.zeile));
    EXPECT_EQ(frm->pGBAdressID->text(), st.caption);
    EXPECT_EQ(frm->StatusFarbe(), st.farbe);
    const UString hint = frm->pGBAdressID->toolTip().toStdU16String();
    const UString ende = st.hintEnde;
    ASSERT_GE(hint.size(), ende.size());
    // Only the end of the tooltip is compared.
    EXPECT_EQ(hint.substr(hint.size() - ende.size()), ende);
    EXPECT_TRUE(frm->btnGBAdressSearch->isEnabled());
    EXPECT_EQ(frm->btnEditGBAdresse->isEnabled(), st.edit);
    EXPECT_TRUE(frm->btNachbarn->isEnabled());
  }
  // no row: empty panel, grids emptied
  frm->ListView1->clearSelection();
  EXPECT_EQ(frm->pGBAdressID->text(), QString());
  EXPECT_FALSE(frm->btnGBAdressSearch->isEnabled());
  EXPECT_EQ(frm->egKontaktdaten->RowCount(), 2);

  // the row with two addresses: the chooser offers both, the second is taken
  std::vector<QString> angeboten;
  // The chooser must offer both ids of entry 4; picking the second sets address 13.
  antwort = [&](QWidget* w) {
    auto* a = dynamic_cast<TAdressauswahl*>(w);
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < a->lvAdressen->topLevelItemCount(); ++i)
      angeboten.push_back(a->lvAdressen->topLevelItem(i)->text(0));
    a->lvAdressen->setCurrentItem(a->lvAdressen->topLevelItem(1));
    a->Button1->click();
  };
  // Row 1 is entry 4 under option 3.
  frm->ListView1->setCurrentItem(frm->ListView1->topLevelItem(1));
  frm->btnGBAdressSearch->click();
  EXPECT_EQ(angeboten, (std::vector<QString>{QStringLiteral("12"), QStringLiteral("13")}));
  EXPECT_EQ(frm->AktuellerEintrag()->Flurstuecksnummer, u"4");
  EXPECT_EQ(frm->AktuellerEintrag()->GEObueroAdressID, u"13");
  EXPECT_EQ(frm->pGBAdressID->text(), QStringLiteral("13"));

  // the stored address shown, read only
  UString gezeigt;
  // The edit dialog for address 13 shows its stored last name, with the data grid disabled.
  antwort = [&](QWidget* w) {
    auto* f = dynamic_cast<TfrmEditGBAdresse*>(w);
    ASSERT_NE(f, nullptr);
    gezeigt = f->obGBAdresse->Nachname;
    EXPECT_FALSE(f->egGBStammdaten->isEnabled());
  };
  frm->btnEditGBAdresse->click();
  EXPECT_EQ(gezeigt, u"Drei");

  // neighbours: the office has no type "EI", so the entry keeps its types and the status bar
  // says so; the CAD has no parcel, no row is added
  antwort = nullptr;
  const QString typen = frm->edAdresstyp->text();
  frm->btNachbarn->click();
  EXPECT_EQ(frm->edAdresstyp->text(), typen);
  EXPECT_EQ(frm->AktuellerEintrag()->AdresstypID, u"5");
  EXPECT_NE(frm->ProgressStatusbar1->Text().find(u"\"EI\""), UString::npos);
  // The CAD holds no parcel, so no row is added.
  EXPECT_EQ(frm->ListView1->topLevelItemCount(), 4);

  // the checked entry has no address type: said so, nothing written, still to be written
  frm->btnWriteToDB->click();
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_EQ(meldungen[0].rfind(u"Der Person \"Name3\" ist kein Adresstyp zugeordnet.", 0), 0u);
  // Only the assignment entered before the start remains.
  EXPECT_EQ(Zeilen(u"SELECT [#Adresse], [#Auftrag] FROM GBAuftragAdresse"), std::vector<std::string>{"12 | 5"});
  // Still enabled, since entry 3 stays checked for a later write.
  EXPECT_TRUE(frm->btnWriteToDB->isEnabled());

  // Removing all empties both the list view and the entry list and disables the write.
  frm->btAlleEntfernen->click();
  EXPECT_EQ(frm->ListView1->topLevelItemCount(), 0);
  EXPECT_EQ(frm->obListEintraege->Count(), 0);
  EXPECT_FALSE(frm->btnWriteToDB->isEnabled());
}

// The office deleted the selected job while the window was open: the button says so before
// anything is asked or written, the entry stays checked, and the job box offers the job no more.
TEST_F(Hauptfenster, AJobDeletedBeforeTheWriteIsOfferedNoMore) {
  Buero();
  if (IsSkipped()) return;
  CAD();
  Starten({u"/ROTID:!TERAX:7", u"-id", u"5"});
  ASSERT_TRUE(frm->isVisible());
  ASSERT_EQ(GewaehlterAuftrag(), 5);
  // A new, checked entry with a type, so the write would have something to write.
  auto* e = new TEintrag();
  e->GEObueroAdressID = u"-1";
  e->AdresstypID = u"1";
  e->Checked = true;
  e->Person->Nachname = u"Neumann";
  frm->obListEintraege->Add(e);
  frm->AuftragAnzeigen();
  // The job is deleted behind the open window.
  Ausfuehren(dir / "office.sqlite", {u"DELETE FROM GBAuftrag WHERE ID=5;"});
  ASSERT_TRUE(frm->btnWriteToDB->isEnabled());
  frm->btnWriteToDB->click();
  EXPECT_TRUE(dialoge.empty());
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_EQ(meldungen[0].rfind(u"Nach GEOb\u00FCro wurde nichts geschrieben. Den Auftrag \"A-1\" gibt es in GEOb\u00FCro "
                               u"nicht mehr: er wurde gel\u00F6scht.",
                               0),
            0u)
      << UStringToUtf8(meldungen[0]);
  // No address was written.
  EXPECT_TRUE(Zeilen(u"SELECT ID FROM GBAdresse").empty());
  EXPECT_TRUE(e->Checked);
  std::vector<int> angeboten;
  for (int i = 0; i < frm->ComboBox1->count(); ++i)
    angeboten.push_back(static_cast<TGBAuftrag*>(frm->ComboBox1->itemData(i).value<void*>())->AuftragsID);
  // The box is read afresh: jobs 17 and 9 remain, and the last, 9, is selected.
  EXPECT_EQ(angeboten, (std::vector<int>{17, 9}));
  EXPECT_EQ(GewaehlterAuftrag(), 9);
  ASSERT_EQ(frm->ListView1->topLevelItemCount(), 1);
  // The row stays checked for a later write.
  EXPECT_EQ(frm->ListView1->topLevelItem(0)->checkState(0), Qt::Checked);
}

TEST_F(Hauptfenster, JobListNarrowsTheJobs) {
  Buero();
  if (IsSkipped()) return;
  {
    TADOConnection c;
    c.SetConnectionString(u"Driver=" + SqliteDriver() + u";Database=" + U(dir / "office.sqlite") + u";");
    c.SetConnected(true);
    // One job list containing only job 17.
    c.Execute(u"INSERT INTO GBAuftragsliste (ID, Name) VALUES (1, 'Liste B');");
    c.Execute(u"INSERT INTO GBAuftragAuftragsliste ([#Auftrag], [#Auftragsliste]) VALUES (17, 1);");
    c.Close();
  }
  CAD();
  Starten({u"/ROTID:!TERAX:7", u"-id", u"5"});
  ASSERT_TRUE(frm->isVisible());
  // " alle Aufträge" plus the one list.
  ASSERT_EQ(frm->ComboBox2->count(), 2);
  EXPECT_EQ(frm->ComboBox2->itemText(0), QString::fromUtf8(" alle Auftr\xC3\xA4ge"));
  EXPECT_EQ(GewaehlterAuftrag(), 5);
  // job 5 is not in the list: the last (only) job of the list is selected
  frm->ComboBox2->setCurrentIndex(1);
  // Called directly, as the box's change handler would call it.
  frm->AuftragslisteChange();
  ASSERT_EQ(frm->ComboBox1->count(), 1);
  EXPECT_EQ(GewaehlterAuftrag(), 17);
  // back to all jobs: the selected job stays selected
  frm->ComboBox2->setCurrentIndex(0);
  frm->AuftragslisteChange();
  // Back to all jobs: all three are offered again.
  EXPECT_EQ(frm->ComboBox1->count(), 3);
  EXPECT_EQ(GewaehlterAuftrag(), 17);
}
