// The whole road of the program as a new user walks it: started on the shipped NAS sample
// without any office database of its own, it creates the embedded one, gathers every parcel,
// imports the owners and writes them; the office tables then hold the addresses, their word
// index and contacts, the job assignments, the districts and the parcels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "datasources/cad/teraxautomation.h"
#include "platform/rtl.h"
#include "transfer/hauptfenster.h"
#include "transfer/tests/hauptfenster_fixture.h"
#include "transfer/tests/meldungen_qtapp.h"
#include "transfer/tests/officedb.h"

namespace fs = std::filesystem;

namespace {

// An address's person or firm as one text.
constexpr char16_t kName[] = u"COALESCE(a.Vorname, '') || COALESCE(a.Nachname, '') || COALESCE(a.Firma, '')";

class EignerbrueckeAblauf : public THauptfensterTest {
 protected:
  void SetUp() override {
    if (SqliteDriver().empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
    UmgebungAnlegen("qvteignerbrueckeablauf");
  }

  // Starts the window and waits until the owners gathered at start are in the list.
  void StartenMitEintraegen(const std::vector<UString>& parameter) {
    THauptfensterTest::Starten(parameter);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && frm->isVisible() && frm->ListView1->topLevelItemCount() == 0)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
};

}  // namespace

TEST_F(EignerbrueckeAblauf, SampleGatheredImportedAndWrittenToTheEmbeddedDatabase) {
  const fs::path beispiel = fs::path(QVT_SOURCE_DIR) / "transfer" / "sample" / "eignerbruecke-beispiel.xml";
  StartenMitEintraegen({u"-e", U(beispiel), u"-flurstuecke"});
  ASSERT_TRUE(frm->isVisible());
  for (const UString& m : meldungen) ADD_FAILURE() << UStringToUtf8(m);
  EXPECT_TRUE(dialoge.empty());
  ASSERT_NE(frm->obGeobuero, nullptr);
  ASSERT_TRUE(frm->obGeobuero->oEingebettet);
  const fs::path db = dir / "data" / "MOXT" / "Eignerbruecke" / "GEObuero.sqlite";
  EXPECT_TRUE(fs::exists(db));

  // every owner of the three parcels is a new, ticked row
  const int n = frm->ListView1->topLevelItemCount();
  std::set<std::string> personen;
  for (int i = 0; i < n; ++i) {
    const QTreeWidgetItem* item = frm->ListView1->topLevelItem(i);
    EXPECT_EQ(item->checkState(0), Qt::Checked);
    personen.insert(item->text(4).toStdString());
  }
  EXPECT_EQ(personen, (std::set<std::string>{"DENIEBPE000001", "DENIEBPE000002", "DENIEBPE000003", "DENIEBPE000004",
                                             "DENIEBPE000005", "DENIEBPE000006"}));
  ASSERT_TRUE(frm->btnWriteToDB->isEnabled());

  frm->btnWriteToDBClick();
  for (const UString& m : meldungen) ADD_FAILURE() << UStringToUtf8(m);
  EXPECT_TRUE(dialoge.empty());
  for (int i = 0; i < n; ++i) EXPECT_EQ(frm->ListView1->topLevelItem(i)->checkState(0), Qt::Unchecked) << i;
  frm.reset();
  DeferredDeletesAbarbeiten();

  TADOConnection c;
  c.SetConnectionString(SqliteConnectionString(db));
  c.SetConnected(true);
  // one address per person, the sample's names and places ("-" where the sample has no address)
  EXPECT_EQ(Zeilen(c, u"SELECT Vorname, Nachname, Firma, Strasse, Hausnr, PLZ, Ort FROM GBAdresse "
                      u"ORDER BY Nachname, Vorname, Firma"),
            (std::vector<std::string>{
                " |  | Stadt Musterstadt | Rathausplatz | 1 | 30999 | Musterstadt",
                " |  | Wohnbau Nord GmbH | Bahnhofstra\xC3\x9F" "e | 40 | 30173 | Hannover",
                "S\xC3\xB6ren | Kr\xC3\xBCger |  |  |  | - | -",
                "Erika | M\xC3\xBCller |  | Lindenallee | 12 a | 30159 | Hannover",
                "Hans-Peter | M\xC3\xBCller |  | Lindenallee | 12 a | 30159 | Hannover",
                "J\xC3\xBCrgen | Sch\xC3\xA4" "fer |  | Gro\xC3\x9F" "e Gasse | 3 | 30161 | Hannover",
            }));
  // every address is found by its words (folded, cut to the configured length)
  EXPECT_TRUE(Zeilen(c, u"SELECT ID FROM GBAdresse WHERE ID NOT IN (SELECT [#Adresse] FROM GBAdresseWortIndex)").empty());
  EXPECT_EQ(Zeilen(c, u"SELECT w.Wort FROM GBAdresseWortIndex w JOIN GBAdresse a ON a.ID = w.[#Adresse] "
                      u"WHERE a.Vorname = 'Erika' ORDER BY w.ID"),
            (std::vector<std::string>{"erika", "mueller", "30159", "hannover", "lindenal", "12", "a"}));
  // the telephone number of the married couple's address, once per person
  EXPECT_EQ(Zeilen(c, u"SELECT a.Vorname, k.Typ, k.Wert FROM GBAdresseKommunikation k JOIN GBAdresse a ON "
                      u"a.ID = k.[#Adresse] WHERE k.Wert <> '' ORDER BY a.Vorname"),
            (std::vector<std::string>{"Erika | 0 | 0511 / 123 45", "Hans-Peter | 0 | 0511 / 123 45"}));
  // each address assigned to the example job with its person's identifier, once per address type
  EXPECT_EQ(Zeilen(c, u"SELECT COUNT(DISTINCT [#Adresse]), COUNT(DISTINCT GMLID), MIN([#Auftrag]), MAX([#Auftrag]), "
                      u"COUNT(*) FROM GBAuftragAdresse"),
            std::vector<std::string>{"6 | 6 | 1 | 1 | 7"});
  // the owners' type of the database made on first start; the heritable building right's
  // holder has "EB" as well
  EXPECT_EQ(Zeilen(c, u"SELECT " + UString(kName) +
                         u", t.Kurzname FROM GBAuftragAdresse z JOIN GBAdresse a ON a.ID = z.[#Adresse] "
                      u"LEFT JOIN GBAdresstyp t ON t.ID = z.[#Adresstyp] ORDER BY 1, 2"),
            (std::vector<std::string>{
                "ErikaM\xC3\xBCller | EI",
                "Hans-PeterM\xC3\xBCller | EI",
                "J\xC3\xBCrgenSch\xC3\xA4" "fer | EI",
                "Stadt Musterstadt | EI",
                "S\xC3\xB6renKr\xC3\xBCger | EB",
                "S\xC3\xB6renKr\xC3\xBCger | EI",
                "Wohnbau Nord GmbH | EI",
            }));
  // the parcels of a NAS file are the existing ones
  EXPECT_EQ(Zeilen(c, u"SELECT COUNT(*), COALESCE(i.Name, 'ohne Typ') FROM GBAuftragGemarkung f "
                      u"LEFT JOIN GBFlurstücksinfo i ON i.ID = f.[#Flurstücksinfo] GROUP BY 2"),
            std::vector<std::string>{"6 | altes Flurst\xC3\xBC" "ck"});
  // the district, created with the names the file gives, and every owner's parcel
  EXPECT_EQ(Zeilen(c, u"SELECT g.Schlüssel, g.Name, gg.Name FROM GBGemarkung g JOIN GBGemarkungsGemeinde gg "
                      u"ON gg.ID = g.[#GemarkungsGemeinde]"),
            std::vector<std::string>{"034711 | Musterfeld | Musterstadt"});
  EXPECT_EQ(Zeilen(c, u"SELECT " + UString(kName) + u", f.Flur, f.Flurstück, "
                      u"f.Buchungsblattkennzeichen, f.GMLID, f.[#Auftrag] FROM GBAuftragGemarkung f "
                      u"JOIN GBAdresse a ON a.ID = f.[#Adresse] ORDER BY f.GMLID, 1"),
            (std::vector<std::string>{
                "ErikaM\xC3\xBCller | 3 | 10/1 | 0347110000101 | DENIEBFS000001 | 1",
                "Hans-PeterM\xC3\xBCller | 3 | 10/1 | 0347110000101 | DENIEBFS000001 | 1",
                "J\xC3\xBCrgenSch\xC3\xA4" "fer | 3 | 12 | 0347110000201 | DENIEBFS000002 | 1",
                "Wohnbau Nord GmbH | 3 | 12 | 0347110000202 | DENIEBFS000002 | 1",
                "Stadt Musterstadt | 4 | 15/2 | 0347110000301 | DENIEBFS000003 | 1",
                "S\xC3\xB6renKr\xC3\xBCger | 4 | 15/2 | 0347110000302 | DENIEBFS000003 | 1",
            }));
  c.Close();
}

// The neighbours of a sample parcel on a fresh machine: the selected owner keeps a type ("EI")
// and is written; the neighbours' rows are written as affected parcels.
TEST_F(EignerbrueckeAblauf, NeighboursOfASampleParcelWrittenAsAffected) {
  const fs::path beispiel = fs::path(QVT_SOURCE_DIR) / "transfer" / "sample" / "eignerbruecke-beispiel.xml";
  Starten({u"-e", U(beispiel)});
  ASSERT_TRUE(frm->isVisible());
  ASSERT_TRUE(frm->obGeobuero && frm->obGeobuero->oEingebettet);
  frm->DatenSuchen(u"DENIEBFS000001");
  ASSERT_EQ(frm->ListView1->topLevelItemCount(), 2);  // the married couple
  frm->ListView1->setCurrentItem(frm->ListView1->topLevelItem(0));
  TEintrag* ausgewaehlt = frm->AktuellerEintrag();
  ASSERT_NE(ausgewaehlt, nullptr);
  frm->btNachbarn_OnClick();
  EXPECT_EQ(ausgewaehlt->AdresstypID, frm->obGeobuero->GetAdresstypID(u"EI"));
  ASSERT_EQ(frm->ListView1->topLevelItemCount(), 4);  // and the two owners of the parcel beside it

  frm->btnWriteToDBClick();
  for (const UString& m : meldungen) ADD_FAILURE() << UStringToUtf8(m);
  EXPECT_TRUE(dialoge.empty());
  EXPECT_EQ(Zeilen(u"SELECT COUNT(*), MIN(t.Kurzname), MAX(t.Kurzname) FROM GBAuftragAdresse z "
                   u"LEFT JOIN GBAdresstyp t ON t.ID = z.[#Adresstyp]"),
            std::vector<std::string>{"4 | EI | EI"});
  EXPECT_EQ(Zeilen(u"SELECT f.GMLID, COUNT(*), COALESCE(i.Name, 'ohne Typ') FROM GBAuftragGemarkung f "
                   u"LEFT JOIN GBFlurstücksinfo i ON i.ID = f.[#Flurstücksinfo] GROUP BY 1, 3 ORDER BY 1"),
            (std::vector<std::string>{"DENIEBFS000001 | 2 | altes Flurst\xC3\xBC" "ck",
                                      "DENIEBFS000002 | 2 | betroffenes Flurst\xC3\xBC" "ck"}));
}
