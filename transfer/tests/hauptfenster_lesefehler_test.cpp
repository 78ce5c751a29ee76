// The main window on an office database it cannot read whole: a table that lacks a column, or
// a damaged page of one (refused through the connection's OnWillExecute), at the start and
// before a write. One message names the table, the column and the database; the window stays
// open with what it read, writing barred, or closes after the message; nothing aborts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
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
#include "transfer/adressdialog.h"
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
  bool oNeustart;  // read at the start only: writing is barred until a restart
};
const TFall kFaelle[] = {
    {u"GBAuftrag", u"Betreff", false, false, false},
    {u"GBAuftragsliste", u"Name", true, false, false},
    {u"GBParameter", u"Wert", true, true, true},
    {u"GBAdresstyp", u"Sortierung", true, true, true},
    {u"GBFlurst\u00FCcksinfo", u"Kurzname", true, true, true},
    {u"GBAdresse", u"GebDatum", true, true, false},
    {u"GBTitel", u"Name", true, true, false},
    {u"GBAuftragAdresse", u"Bemerkung", true, true, false},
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
  // A checked entry of an owner, shown: a new one, or (sAdressID) the owner of that stored
  // address, fixed by the user.
  TEintrag* Eintragen(const UString& sNachname = u"Neu", const UString& sAdressID = u"-1") {
    auto* e = new TEintrag();
    e->Checked = true;
    e->AdresstypID = u"5";
    e->Flurstuecksnummer = u"1";
    e->FlurstueckID = u"DENI1";
    e->Person->ID = u"P" + sNachname;
    e->Person->Anrede = u"Herr";
    e->Person->Vorname = u"Hans";
    e->Person->Nachname = sNachname;
    e->Adresse->PLZ = u"30159";
    e->Adresse->Ort = u"Hannover";
    e->GEObueroAdressID = sAdressID;
    e->GEObueroAdressIDFixed = sAdressID != u"-1";
    frm->obListEintraege->Add(e);
    frm->AuftragAnzeigen();
    return e;
  }
  // Runs the event loop as the program does; a guard that does not end it fails the test after
  // a time limit instead of hanging: the loop then ends with -2.
  static int Ereignisschleife() {
    QTimer frist;
    frist.setSingleShot(true);
    QObject::connect(&frist, &QTimer::timeout, [] { QCoreApplication::exit(-2); });
    frist.start(10000);
    return QCoreApplication::exec();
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
        // it says when writing is possible again: after a restart, or once the job is read again
        if (f.oSchreibenGesperrt) {
          EXPECT_NE(m.find(f.oNeustart ? UString(u"gesperrt, bis Eignerbr\u00FCcke neu gestartet wird")
                                       : UString(u"wenn Sie den Auftrag erneut ausw\u00E4hlen")),
                    UString::npos)
              << UStringToUtf8(m);
        }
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
          // the damage gone (the statements no longer refused): the job chosen again unlocks
          // writing where the message says so
          if (oBeschaedigt) {
            frm->obGeobuero->ADOConnection->OnWillExecute = nullptr;
            frm->AuftragAnzeigen();
            EXPECT_EQ(frm->SchreibenGesperrt(), f.oNeustart);
            EXPECT_EQ(frm->btnWriteToDB->isEnabled(), !f.oNeustart);
          }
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
// guard of the event loop shows it and ends the loop with exit code 1. After its message the
// program's messages and dialogs no longer open.
TEST_F(Lesefehler, AFailureNoHandlerCatchesIsShownAndEndsTheEventLoop) {
  QTimer::singleShot(0, [] {
    EreignisZustellen([]() -> bool { throw EADOError(u"database disk image is malformed (11)"); });
  });
  EXPECT_EQ(Ereignisschleife(), 1);
  ASSERT_EQ(meldungen.size(), 1u) << Text(meldungen);
  EXPECT_EQ(meldungen[0], u"Beim Zugriff auf die GEOb\u00FCro-Datenbank ist ein Fehler aufgetreten.\r\n\r\nDie "
                          u"Fehlermeldung des Systems lautet:\r\ndatabase disk image is malformed (11)\r\n\r\n"
                          u"Eignerbr\u00FCcke wird beendet.");
  InfoMsg(u"danach");
  ShowMessageBox(u"danach");
  auto* dialog = new QDialog();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  ModalAnzeigen(dialog);
  DeferredDeletesAbarbeiten();
  EXPECT_EQ(meldungen.size(), 1u) << Text(meldungen);
  EXPECT_TRUE(dialoge.empty());
}

// The guard meets a failure while a write waits for the decision on a stored address: after its
// message nothing more is asked or written. The write ends as on a fault of the database: the
// entry written before the dialog stays whole, the rest stays checked and unwritten; the event
// loop ends with exit code 1.
TEST_F(Lesefehler, TheGuardEndsAWriteInFlight) {
  const fs::path db = Buero();
  Ausfuehren(db, {u"INSERT INTO GBAdresse (ID, Nachname) VALUES (8, 'Acht');"});
  Starten({u"/ROTID:!TERAX:7", u"-id", u"5"});
  ASSERT_TRUE(frm->isVisible());
  frm->optionen->oFlurstuecksdaten = false;  // the entries have no district
  frm->optionen->iSortierung = 2;            // the rows in the order they come
  Eintragen(u"Vorher");
  Eintragen(u"Sieben", u"7");  // differs from the stored address: asked
  Eintragen(u"Danach");
  Eintragen(u"Acht", u"8");    // would be asked
  ASSERT_EQ(frm->ListView1->topLevelItemCount(), 4);
  int iEntscheidungen = 0;
  antwort = [&](QWidget* w) {
    auto* f = dynamic_cast<TfrmEntscheidung*>(w);
    if (f == nullptr) return;
    if (++iEntscheidungen == 1)
      EreignisZustellen([]() -> bool { throw EADOError(u"database disk image is malformed (11)"); });
    else
      f->Button1->click();
  };
  QTimer::singleShot(0, frm.get(), [this] { frm->btnWriteToDB->click(); });
  EXPECT_EQ(Ereignisschleife(), 1);
  EXPECT_EQ(iEntscheidungen, 1);
  ASSERT_EQ(meldungen.size(), 1u) << Text(meldungen);
  EXPECT_NE(meldungen[0].find(u"Eignerbr\u00FCcke wird beendet."), UString::npos) << UStringToUtf8(meldungen[0]);
  // the first entry whole, the others as they were
  EXPECT_EQ(Zeilen(u"SELECT a.Nachname, z.[#Adresstyp] FROM GBAuftragAdresse z JOIN GBAdresse a ON a.ID = "
                   u"z.[#Adresse] ORDER BY a.ID"),
            (std::vector<std::string>{"Sieben | 5", "Vorher | 5"}));
  EXPECT_EQ(Zeilen(u"SELECT ID, Vorname, Nachname FROM GBAdresse WHERE ID IN (7, 8) OR Nachname = 'Danach' ORDER BY ID"),
            (std::vector<std::string>{"7 |  | Sieben", "8 |  | Acht"}));
  std::vector<Qt::CheckState> haken;
  for (int i = 0; i < frm->ListView1->topLevelItemCount(); ++i)
    haken.push_back(frm->ListView1->topLevelItem(i)->checkState(0));
  EXPECT_EQ(haken, (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Checked, Qt::Checked, Qt::Checked}));
  EXPECT_FALSE(frm->oLock);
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
