// The main window on an office database it cannot read whole: a table that lacks a column, or
// a damaged page of one (refused through the connection's OnWillExecute), at the start and
// before a write. One message names the table, the column and the database; the window stays
// open with what it read, writing barred, or closes after the message; nothing aborts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl.h"
#include "transfer/geobuero.h"
#include "transfer/hauptfenster.h"
#include "transfer/tests/hauptfenster_fixture.h"
#include "transfer/tests/officedb.h"

namespace fs = std::filesystem;

namespace {

// Refuses every statement that reads the table as SQLite refuses one on a damaged page.
std::function<void(const UString&)> Beschaedigt(const UString& sTabelle, int* piAbgelehnt) {
  return [sTabelle, piAbgelehnt](const UString& sql) {
    const UString gross = UpperCase(sql);
    const UString t = UpperCase(sTabelle);
    if (gross.find(u"FROM " + t + u" ") != UString::npos || gross.find(u"FROM " + t + u";") != UString::npos ||
        gross.find(u"JOIN " + t + u" ") != UString::npos) {
      ++*piAbgelehnt;
      throw EADOError(u"database disk image is malformed (11)");
    }
  };
}

struct TFall {
  const char16_t* tabelle;
  const char16_t* spalte;  // a column the reads use
  bool oFensterBleibt;
  bool oSchreibenGesperrt;
};
const TFall kFaelle[] = {
    {u"GBAuftrag", u"Betreff", false, false},
    {u"GBAuftragsliste", u"Name", true, false},
    {u"GBParameter", u"Wert", true, true},
    {u"GBAdresstyp", u"Sortierung", true, true},
    {u"GBFlurst\u00FCcksinfo", u"Kurzname", true, true},
    {u"GBAdresse", u"GebDatum", true, true},
    {u"GBTitel", u"Name", true, true},
    {u"GBAuftragAdresse", u"Bemerkung", true, true},
};

class Lesefehler : public THauptfensterTest {
 protected:
  void SetUp() override {
    if (SqliteDriver().empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
    UmgebungAnlegen("qvtlesefehler");
    cad = TTERAXSimulation::Create();
    cad->InformationSetzen(u"BUNDESLAND", u"NI");
    cad->ROTRegistrieren(u"!TERAX:7");
  }
  // The office database with a job, its list, the settings, types and an assigned address.
  fs::path Buero() {
    const fs::path db = BueroAnlegen();
    Ausfuehren(db, {u"INSERT INTO GBAuftrag (ID, Nummer) VALUES (5, 'A-1');",
                    u"INSERT INTO GBAuftragsliste (ID, Name) VALUES (1, 'Liste');",
                    u"INSERT INTO GBAuftragAuftragsliste ([#Auftrag], [#Auftragsliste]) VALUES (5, 1);",
                    u"INSERT INTO GBParameter (Name, Wert) VALUES ('gbeinstellungen', '<x/>');",
                    u"INSERT INTO GBAdresstyp (ID, Kurzname, Name, Sortierung) VALUES (5, 'EI', 'Eigent\u00FCmer', 1);",
                    u"INSERT INTO GBFlurst\u00FCcksinfo (ID, Kurzname, Name) VALUES (1, 'AF', 'altes Flurst\u00FCck');",
                    u"INSERT INTO GBTitel (ID, Name) VALUES (1, 'Dr.');",
                    u"INSERT INTO GBAdresse (ID, Nachname, [#Titel]) VALUES (7, 'Sieben', 1);",
                    u"INSERT INTO GBAuftragAdresse ([#Adresse], [#Auftrag], [#Adresstyp]) VALUES (7, 5, 5);"});
    return db;
  }
  // A checked entry of a new owner, shown.
  void Eintragen() {
    auto* e = new TEintrag();
    e->Checked = true;
    e->AdresstypID = u"5";
    e->Flurstuecksnummer = u"1";
    e->FlurstueckID = u"DENI1";
    e->Person->ID = u"P1";
    e->Person->Anrede = u"Herr";
    e->Person->Vorname = u"Hans";
    e->Person->Nachname = u"Neu";
    e->Adresse->PLZ = u"30159";
    e->Adresse->Ort = u"Hannover";
    frm->obListEintraege->Add(e);
    frm->AuftragAnzeigen();
  }
  static std::string Text(const std::vector<UString>& m) {
    std::string s;
    for (const UString& t : m) s += UStringToUtf8(t) + "\n----\n";
    return s;
  }
};

}  // namespace

// At the start: one message naming the table, the column (or the damage) and the database.
TEST_F(Lesefehler, AtTheStartOneMessageAndTheWindowStaysOrCloses) {
  const UString datenbank = u"Datenbank: die Datenbank \"GEOBUERO\" auf dem Server \"SRV\\SQLEXPRESS\"";
  for (const bool oBeschaedigt : {false, true})
    for (const TFall& f : kFaelle) {
      SCOPED_TRACE(UStringToUtf8(f.tabelle) + (oBeschaedigt ? " damaged" : " without column"));
      const fs::path db = Buero();
      int iAbgelehnt = 0;
      if (oBeschaedigt)
        pfGeobueroVerbindungErzeugen = [db, &f, &iAbgelehnt] {
          auto c = std::make_unique<TTestVerbindung>(U(db));
          c->OnWillExecute = Beschaedigt(f.tabelle, &iAbgelehnt);
          return c;
        };
      else
        Ausfuehren(db, {u"ALTER TABLE " + UString(f.tabelle) + u" DROP COLUMN " + f.spalte + u";"});
      meldungen.clear();
      Starten({u"/ROTID:!TERAX:7", u"-id", u"5"});
      ASSERT_EQ(meldungen.size(), 1u) << Text(meldungen);
      const UString& m = meldungen[0];
      const UString tabelle = oBeschaedigt && UString(f.tabelle) == u"GBTitel" ? u"GBAdresse" : f.tabelle;
      EXPECT_EQ(m.rfind(u"Die Tabelle " + tabelle + u" der GEOb\u00FCro-Datenbank konnte nicht gelesen werden: ", 0), 0u)
          << UStringToUtf8(m);
      EXPECT_NE(m.find(oBeschaedigt ? UString(u"besch\u00E4digt") : u"Ihr fehlt die Spalte " + UString(f.spalte)),
                UString::npos)
          << UStringToUtf8(m);
      EXPECT_NE(m.find(datenbank), UString::npos) << UStringToUtf8(m);
      EXPECT_EQ(frm->isVisible(), f.oFensterBleibt);
      if (oBeschaedigt) {
        EXPECT_GT(iAbgelehnt, 0);
      }
      if (!f.oFensterBleibt) {
        EXPECT_NE(m.find(u"Eignerbr\u00FCcke wird beendet."), UString::npos) << UStringToUtf8(m);
        EXPECT_EQ(frm->obGeobuero, nullptr);
      } else {
        EXPECT_FALSE(frm->oLock);
        EXPECT_EQ(frm->SchreibenGesperrt(), f.oSchreibenGesperrt);
        EXPECT_EQ(m.find(u"das Schreiben nach GEOb\u00FCro ist gesperrt") != UString::npos, f.oSchreibenGesperrt)
            << UStringToUtf8(m);
        ASSERT_EQ(frm->ComboBox1->count(), 1);  // the job
        // the job shown again fails alike: no second message; a checked row cannot be written
        Eintragen();
        EXPECT_EQ(frm->btnWriteToDB->isEnabled(), !f.oSchreibenGesperrt);
        if (f.oSchreibenGesperrt) {
          frm->optionen->oFlurstuecksdaten = false;
          frm->btnWriteToDBClick();  // not even called directly
          TADOConnection c;
          c.SetConnectionString(SqliteConnectionString(db));
          c.SetConnected(true);
          EXPECT_EQ(Zeilen(c, u"SELECT COUNT(*) FROM GBAdresse WHERE Nachname='Neu';"), std::vector<std::string>{"0"});
        }
        EXPECT_EQ(meldungen.size(), 1u) << Text(meldungen);
      }
      frm.reset();
      DeferredDeletesAbarbeiten();
      pfGeobueroVerbindungErzeugen = nullptr;
      fs::remove(db);
    }
}

// Before a write (the database changed after the start): at most one message, which names
// the damage; the window stays open and unlocked.
TEST_F(Lesefehler, BeforeAWriteOneMessageAndNoAbort) {
  for (const bool oBeschaedigt : {false, true})
    for (const TFall& f : kFaelle) {
      SCOPED_TRACE(UStringToUtf8(f.tabelle) + (oBeschaedigt ? " damaged" : " without column"));
      Buero();
      meldungen.clear();
      Starten({u"/ROTID:!TERAX:7", u"-id", u"5"});
      ASSERT_TRUE(frm->isVisible());
      ASSERT_TRUE(meldungen.empty()) << Text(meldungen);
      frm->optionen->oFlurstuecksdaten = false;  // the entry has no district
      Eintragen();
      ASSERT_TRUE(frm->btnWriteToDB->isEnabled());
      int iAbgelehnt = 0;
      TADOConnection& c = *frm->obGeobuero->ADOConnection;
      if (oBeschaedigt)
        c.OnWillExecute = Beschaedigt(f.tabelle, &iAbgelehnt);
      else
        c.Execute(u"ALTER TABLE " + UString(f.tabelle) + u" DROP COLUMN " + f.spalte + u";");
      frm->btnWriteToDB->click();
      EXPECT_LE(meldungen.size(), 1u) << Text(meldungen);
      if (iAbgelehnt > 0) {
        ASSERT_EQ(meldungen.size(), 1u) << Text(meldungen);
        EXPECT_NE(meldungen[0].find(u"besch\u00E4digt"), UString::npos) << UStringToUtf8(meldungen[0]);
      }
      EXPECT_TRUE(frm->isVisible());
      EXPECT_FALSE(frm->oLock);
      c.OnWillExecute = nullptr;
      frm.reset();
      DeferredDeletesAbarbeiten();
      pfGeobueroVerbindungErzeugen = nullptr;
      fs::remove(dir / "office.sqlite");
    }
}

// A failure no handler catches reaches neither Qt's event loop nor the program's end: the
// guard of the event loop shows it and ends the loop with exit code 1.
TEST_F(Lesefehler, AFailureNoHandlerCatchesIsShownAndEndsTheEventLoop) {
  QTimer::singleShot(0, [] {
    EreignisZustellen([]() -> bool { throw EADOError(u"database disk image is malformed (11)"); });
  });
  EXPECT_EQ(QCoreApplication::exec(), 1);
  ASSERT_EQ(meldungen.size(), 1u) << Text(meldungen);
  EXPECT_EQ(meldungen[0], u"Beim Zugriff auf die GEOb\u00FCro-Datenbank ist ein Fehler aufgetreten.\r\n\r\nDie "
                          u"Fehlermeldung des Systems lautet:\r\ndatabase disk image is malformed (11)\r\n\r\n"
                          u"Eignerbr\u00FCcke wird beendet.");
}

// A real damaged page of the addresses: the start tells it once, the window stays open with
// the job, writing barred; the file is not changed.
TEST_F(Lesefehler, ARealDamagedPageOfTheAddresses) {
  const fs::path db = Buero();
  Ausfuehren(db, {u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                  u"INSERT INTO GBAdresse (Nachname, Strasse, Ort) SELECT 'Name' || i, 'Lange Stra\u00DFe ' || i, "
                  u"'Musterstadt' FROM n;"});
  int iSeite = 0, iGroesse = 0;
  {
    TADOConnection c;
    c.SetConnectionString(SqliteConnectionString(db));
    c.SetConnected(true);
    TADOQuery q(&c);
    q.SQL = u"SELECT rootpage FROM sqlite_master WHERE name='GBAdresse';";
    q.Open();
    iSeite = q.Fields(0).AsInteger();
    q.SQL = u"PRAGMA page_size;";
    q.Open();
    iGroesse = q.Fields(0).AsInteger();
  }
  {
    // the table's first page (its rows are spread over pages below it): the links to them go
    std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(iSeite - 1) * iGroesse + 8);
    const std::string kaputt(64, '\xFF');
    f.write(kaputt.data(), static_cast<std::streamsize>(kaputt.size()));
  }
  const std::string vorher = [&] {
    std::ifstream in(db, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  Starten({u"/ROTID:!TERAX:7", u"-id", u"5"});
  ASSERT_EQ(meldungen.size(), 1u) << Text(meldungen);
  EXPECT_EQ(meldungen[0].rfind(u"Die Tabelle GBAdresse der GEOb\u00FCro-Datenbank konnte nicht gelesen werden: Die "
                               u"Datenbank ist besch\u00E4digt.",
                               0),
            0u)
      << UStringToUtf8(meldungen[0]);
  ASSERT_TRUE(frm->isVisible());
  EXPECT_EQ(frm->ComboBox1->count(), 1);
  EXPECT_TRUE(frm->SchreibenGesperrt());
  frm.reset();
  DeferredDeletesAbarbeiten();
  std::ifstream in(db, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), vorher);
}
