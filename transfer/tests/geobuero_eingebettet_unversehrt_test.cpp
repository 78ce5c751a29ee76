// The embedded office database left unharmed by what the program finds: a database found damaged
// stays as it lies, the advice of a box keeps the database's commits, and a start disturbed by what
// changes at the path is looked at again within its bound.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ado/tests/sqlitefixtures.h"
#include "platform/rtl.h"
#include "transfer/geobuero.h"
#include "transfer/tests/connect_fixture.h"

// The office database reads whole at the start, but a page of a table is damaged, and its log holds
// three commits (as after a crash). Whatever finds the damage (a read of the program, the write),
// nothing is written into the file or its log from then on: no statement that writes, no checkpoint,
// none at the close. Both stay as they were, so that they can be moved aside together.
TEST_F(ConnectTest, ADatabaseFoundDamagedIsLeftAsItLies) {
  struct TFall {
    const char* name;
    std::function<void(TGeobuero&)> finden;
  };
  const TFall faelle[] = {
      {"the read of the addresses",
       [](TGeobuero& g) {
         try {
           g.LadeGBAdressen();
           ADD_FAILURE() << "read whole";
         } catch (const EGeobueroLesefehler& e) {
           EXPECT_NE(e.Message().find(u"Die Datenbank ist besch\u00E4digt."), UString::npos);
         }
       }},
      {"a write", [](TGeobuero& g) {
         EXPECT_THROW(g.ADOConnection->Execute(u"UPDATE GBAdresse SET Vorname='X';"), EADOError);
       }}};
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path datei = dir / ("fall" + std::to_string(++n)) / "GEObuero.sqlite";
    ASSERT_EQ(Verbinden(datei, [](TGeobuero& g) {
                for (int i = 0; i < 40; ++i)
                  g.ADOConnection->Execute(u"INSERT INTO GBAdresse (Nachname, Vorname) VALUES ('Name " +
                                           IntToStr(i) + u"', '" + UString(300, u'v') + u"');");
                return std::string();
              }),
              "ok");
    MitCommitsImLog(datei, {u"INSERT INTO GBTitel (Name) VALUES ('T1');", u"INSERT INTO GBTitel (Name) VALUES ('T2');",
                            u"INSERT INTO GBTitel (Name) VALUES ('T3');"});
    TabelleBeschaedigen(datei, "GBAdresse");
    const std::vector<std::string> vorher = DateiUndLog(datei);
    ASSERT_NE(vorher[1], "-");
    TGeobuero g;
    bool oNeu = false;
    ASSERT_TRUE(g.ConnectEingebettet(U(datei), oNeu));
    f.finden(g);
    TADOConnection& c = *g.ADOConnection;
    EXPECT_TRUE(c.Beschaedigt());
    EXPECT_THROW(c.Execute(u"INSERT INTO GBTitel (Name) VALUES ('Neu');"), EADOError);
    EXPECT_EQ(c.LetzterFehler(), afBeschaedigt);
    EXPECT_THROW(c.BeginTrans(); c.Execute(u"DELETE FROM GBTitel;"), EADOError);
    EXPECT_THROW(c.CommitTrans(), EADOError);
    c.RollbackTrans();
    EXPECT_FALSE(c.SQLiteLogLeeren());
    EXPECT_EQ(Spalte(c, u"SELECT COUNT(*) FROM GBTitel;"), u"6");  // reads go on
    g.ADOConnection.reset();
    EXPECT_EQ(DateiUndLog(datei), vorher);
  }
}

// A data folder copied with hard links ("cp -al") after a crash: the database's own log, with three
// commits, has a second name in the copy. The box says how to tell that from another file's second
// name; its advice for the own log, followed step by step, keeps the three commits, in the
// database and in the copy.
TEST_F(ConnectTest, AFolderCopiedWithHardLinksKeepsItsCommitsWhenTheAdviceIsFollowed) {
  const fs::path daten = dir / "daten", kopie = dir / "kopie", datei = daten / "GEObuero.sqlite";
  ASSERT_EQ(Verbinden(datei), "ok");
  MitCommitsImLog(datei, {u"INSERT INTO GBAdresse (Nachname) VALUES ('A');",
                          u"INSERT INTO GBAdresse (Nachname) VALUES ('A');",
                          u"INSERT INTO GBAdresse (Nachname) VALUES ('A');"});
  ASSERT_TRUE(fs::exists(datei.string() + "-wal"));
  fs::create_directories(kopie);
  for (const fs::directory_entry& e : fs::directory_iterator(daten))
    fs::create_hard_link(e.path(), kopie / e.path().filename());
  const std::vector<std::string> vorher = sqlitefixtures::Inhalt(daten);
  const UString wal = U(datei) + u"-wal";

  UString text = Utf8ToUString(Verbinden(datei));
  EXPECT_EQ(sqlitefixtures::Inhalt(daten), vorher);
  EXPECT_EQ(text.rfind(u"Neben der eingebetteten B\u00FCrodatenbank \"" + U(datei) + u"\" liegt \"" + wal +
                           u"\", und diese Datei hat an anderer Stelle noch einen zweiten Namen",
                       0),
            0u)
      << UStringToUtf8(text);
  for (const UString& teil : {u"find / -xdev -samefile \"" + wal + u"\"",
                              u"cp -p \"" + wal + u"\" \"" + wal + u".neu\" && mv \"" + wal + u".neu\" \"" + wal + u"\"",
                              u"Auch die Datenbankdatei \"" + U(datei) + u"\" hat einen zweiten Namen",
                              UString(u"Geh\u00F6rt er zu einer anderen Datenbank oder ist er ein Dokument: Entfernen Sie "
                                      u"den Namen")})
    EXPECT_NE(text.find(teil), UString::npos) << UStringToUtf8(teil) << "\n" << UStringToUtf8(text);

  // what the box advises for the database's own log, and for the file itself
  const auto eigeneDatei = [](const fs::path& p) {
    const fs::path neu = p.string() + ".neu";
    fs::copy_file(p, neu);
    fs::rename(neu, p);
  };
  eigeneDatei(datei.string() + "-wal");
  eigeneDatei(datei);
  text = Utf8ToUString(Verbinden(datei));
  EXPECT_EQ(text.rfind(u"Neben der eingebetteten B\u00FCrodatenbank \"" + U(datei) + u"\" liegt \"" + U(datei) +
                           u"-shm\"",
                       0),
            0u)
      << UStringToUtf8(text);
  EXPECT_NE(text.find(u"und starten Sie Eignerbr\u00FCcke erneut. SQLite baut den Index aus dem Protokoll neu auf; die Datenbank "
                          u"verliert dabei nichts."),
            UString::npos)
      << UStringToUtf8(text);
  fs::remove(datei.string() + "-shm");
  EXPECT_EQ(Anzahl(datei, u"A"), "ok3");
  EXPECT_EQ(Anzahl(kopie / "GEObuero.sqlite", u"A"), "ok3");
}

// A log or journal with a second name that does not begin as SQLite's do is no database's: its name
// is to go, and the box says so without the question.
TEST_F(ConnectTest, ADocumentUnderTheNameOfTheLogIsToldAsNoLog) {
  const fs::path datei = dir / "daten" / "GEObuero.sqlite";
  ASSERT_EQ(Verbinden(datei), "ok");
  WriteBytes(dir / "vertrag.odt", std::string(5000, 'V'));
  for (const char* endung : {"-wal", "-journal"}) {
    SCOPED_TRACE(endung);
    fs::create_hard_link(dir / "vertrag.odt", datei.string() + endung);
    const UString text = Utf8ToUString(Verbinden(datei));
    EXPECT_NE(text.find(u"von SQLite, sondern eine andere Datei, etwa ein Dokument. Entfernen Sie den Namen \"" +
                        U(datei) + Utf8ToUString(endung) + u"\""),
              UString::npos)
        << UStringToUtf8(text);
    EXPECT_EQ(text.find(u"find /"), UString::npos);
    fs::remove(datei.string() + endung);
  }
  EXPECT_EQ(Bytes(dir / "vertrag.odt"), std::string(5000, 'V'));
}

// A start whose file is replaced after its looks looks again as long as its time to wait lasts, not
// for a count of looks: one replaced after each of its first six looks opens the database at the
// seventh; one replaced after every look ends when the time has passed, with one box that says
// something keeps changing it, and nothing was opened.
TEST_F(ConnectTest, AFileReplacedAfterEveryLookEndsTheStartWhenItsTimeHasPassed) {
  const fs::path datei = dir / "daten" / "GEObuero.sqlite";
  ASSERT_EQ(Verbinden(datei), "ok");
  for (const bool oImmer : {false, true}) {
    SCOPED_TRACE(oImmer ? "replaced after every look" : "replaced after the first six looks");
    TGeobuero g;
    g.EingebettetWarten = oImmer ? std::chrono::milliseconds(300) : std::chrono::milliseconds(60000);
    TMeldungen m;
    m.Attach(g);
    int iBlicke = 0;
    g.OnEingebettetAngesehen = [&] {
      if (++iBlicke > 6 && !oImmer) return;
      const fs::path neu = datei.string() + ".neu";
      fs::copy_file(datei, neu);
      fs::rename(neu, datei);
    };
    bool oNeu = false;
    const auto anfang = std::chrono::steady_clock::now();
    const bool ok = g.ConnectEingebettet(U(datei), oNeu);
    if (!oImmer) {
      EXPECT_TRUE(ok) << (m.list.empty() ? std::string() : UStringToUtf8(m.list[0].second));
      EXPECT_EQ(iBlicke, 7);
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_GE(std::chrono::steady_clock::now() - anfang, g.EingebettetWarten);
    ASSERT_EQ(m.list.size(), 1u);
    EXPECT_NE(m.list[0].second.find(u"fortw\u00E4hrend"), UString::npos) << UStringToUtf8(m.list[0].second);
    EXPECT_FALSE(fs::exists(datei.string() + "-wal"));
  }
}

// Another program sharing the office database that opens and closes its connection for each commit
// or checkpoint (its last close deletes the log and its index, its next open makes them anew), in
// WAL mode or switching it to rollback mode, is waited for: every start beside it opens the
// database with no box, the database stays whole, and every commit of the other program is there.
TEST_F(ConnectTest, AnotherProgramWritingBesideTheStartIsWaitedForNeverRefused) {
  struct TFall {
    const char* name;
    const char* runde;  // one round of the other program, with a connection of its own
  };
  const TFall faelle[] = {
      {"commits in WAL mode", "INSERT INTO Kollege VALUES (?);"},
      {"TRUNCATE checkpoints", "INSERT INTO Kollege VALUES (?); PRAGMA wal_checkpoint(TRUNCATE);"},
      {"commits in rollback mode", "PRAGMA journal_mode=DELETE; INSERT INTO Kollege VALUES (?);"},
  };
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path datei = dir / f.name / "GEObuero.sqlite";
    ASSERT_EQ(Verbinden(datei, [](TGeobuero& g) {
                g.ADOConnection->Execute(u"CREATE TABLE Kollege (N INTEGER);");
                return std::string();
              }),
              "ok");
    const std::string schema = UStringToUtf8(Schema(datei));
    sqlitefixtures::TKollegeImKreis kollege(datei, f.runde);
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(Verbinden(datei, [](TGeobuero& g) { return UStringToUtf8(Spalte(*g.ADOConnection, kSchema)); }),
                "ok" + schema)
          << "start " << i + 1;
    const auto [iRunden, fehler] = kollege.Ende();
    EXPECT_EQ(fehler, "");
    EXPECT_GT(iRunden, 0);
    EXPECT_EQ(Verbinden(datei,
                        [](TGeobuero& g) {
                          return UStringToUtf8(Spalte(*g.ADOConnection, u"PRAGMA integrity_check;")) + "|" +
                                 UStringToUtf8(Spalte(*g.ADOConnection, u"SELECT COUNT(*) FROM Kollege;"));
                        }),
              "ok" + std::string("ok|") + std::to_string(iRunden));
  }
}

// Another program that holds the office database for its write (in rollback mode, the file to
// itself) is waited for: a start beside a write that ends meanwhile opens the database and sees the
// write; one beside a write that does not end within the time to wait ends with one box that says
// another program is writing, after that time and not before.
TEST_F(ConnectTest, AStartWaitsForAnotherProgramsWriteAndTellsOneThatDoesNotEnd) {
  const fs::path datei = dir / "daten" / "GEObuero.sqlite";
  ASSERT_EQ(Verbinden(datei, [](TGeobuero& g) {
              g.ADOConnection->Execute(u"PRAGMA journal_mode=DELETE;");
              return std::string();
            }),
            "ok");
  for (const bool oEndet : {true, false}) {
    SCOPED_TRACE(oEndet ? "a write that ends meanwhile" : "a write that does not end");
    sqlitefixtures::TKollege kollege(datei);
    ASSERT_EQ(kollege.Schritt("<open>"), "ok");
    ASSERT_EQ(kollege.Schritt("PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE; "
                              "INSERT INTO GBAuftrag (Nummer, archiviert) VALUES ('K', 0);"),
              "ok");
    std::thread ende;
    if (oEndet)
      ende = std::thread([&kollege] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(kollege.Schritt("COMMIT;"), "ok");
      });
    TGeobuero g;
    g.EingebettetWarten = std::chrono::milliseconds(oEndet ? 20000 : 800);
    TMeldungen m;
    m.Attach(g);
    bool oNeu = false;
    const auto anfang = std::chrono::steady_clock::now();
    const bool ok = g.ConnectEingebettet(U(datei), oNeu);
    const auto dauer = std::chrono::steady_clock::now() - anfang;
    if (ende.joinable()) ende.join();
    if (oEndet) {
      ASSERT_TRUE(ok) << (m.list.empty() ? std::string() : UStringToUtf8(m.list[0].second));
      EXPECT_EQ(Spalte(*g.ADOConnection, u"SELECT COUNT(*) FROM GBAuftrag WHERE Nummer='K';"), u"1");
    } else {
      EXPECT_FALSE(ok);
      EXPECT_GE(dauer, g.EingebettetWarten);
      ASSERT_EQ(m.list.size(), 1u);
      EXPECT_NE(m.list[0].second.find(u"Ein anderes Programm schreibt gerade"), UString::npos)
          << UStringToUtf8(m.list[0].second);
      EXPECT_EQ(kollege.Schritt("ROLLBACK;"), "ok");
    }
    EXPECT_EQ(kollege.Schritt("<close>"), "ok");
  }
}

// Where the look found no file, the new one is made only where none has come since: another
// program's database put there meanwhile is looked at and told, and SQLite never opens it (it would
// make its log and the log's index beside it); a link put there meanwhile is told as the link, and
// nothing is made where it leads.
TEST_F(ConnectTest, WhatCameToThePathAfterTheLookFoundNoneIsLookedAtAndNotMade) {
  const fs::path daten = dir / "daten", datei = daten / "GEObuero.sqlite", andere = dir / "andere.sqlite";
  fs::create_directories(daten);
  {
    TADOConnection c;
    c.SetConnectionString(SqliteConnectionString(andere));
    c.SetConnected(true);
    c.Execute(u"PRAGMA journal_mode=WAL;");
    c.Execute(u"CREATE TABLE Kunden (ID INTEGER);");
  }
  struct TFall {
    const char* name;
    std::function<void()> dazwischen;
    UString meldung;
  };
  const fs::path nirgends = dir / "anderswo" / "GEObuero.sqlite";
  fs::create_directories(nirgends.parent_path());
  const TFall faelle[] = {
      {"another program's database", [&] { fs::rename(andere, datei); },
       u"eine SQLite-Datenbank, aber keine B\u00FCrodatenbank: Sie enth\u00E4lt keine Tabelle der B\u00FCrodatenbank, "
       u"sondern die Tabelle Kunden"},
      {"a link to nothing", [&] { fs::create_symlink(nirgends, datei); },
       u"liegt eine Verkn\u00FCpfung (symbolischer Link) auf \"" + U(nirgends) + u"\", und dort liegt keine Datei."},
  };
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    TGeobuero g;
    TMeldungen m;
    m.Attach(g);
    std::vector<std::string> nachher;
    g.OnEingebettetAngesehen = [&] {
      if (!nachher.empty()) return;
      f.dazwischen();
      nachher = sqlitefixtures::Inhalt(daten);
    };
    bool oNeu = false;
    EXPECT_FALSE(g.ConnectEingebettet(U(datei), oNeu));
    EXPECT_EQ(sqlitefixtures::Inhalt(daten), nachher);
    EXPECT_FALSE(fs::exists(nirgends));
    ASSERT_EQ(m.list.size(), 1u);
    EXPECT_NE(m.list[0].second.find(f.meldung), UString::npos) << UStringToUtf8(m.list[0].second);
    fs::remove(datei);
  }
}

// Another program's log appears beside a whole office database and goes again, over and over,
// while the program starts. Each start opens the database or tells the log as not its own (or, at
// the bound, that the files kept changing); none tells the database as incomplete or advises a new
// one, and the database stays whole.
TEST_F(ConnectTest, AStartDisturbedByALogComingAndGoingNeverTellsAWholeDatabaseIncomplete) {
  const fs::path fremd = dir / "fremd" / "kunden.sqlite", datei = dir / "daten" / "GEObuero.sqlite";
  fs::create_directories(fremd.parent_path());
  MitCommitsImLog(fremd, {u"CREATE TABLE Kunden (ID INTEGER, Name TEXT);", u"INSERT INTO Kunden VALUES (1, 'K');"});
  ASSERT_EQ(Verbinden(datei), "ok");
  const std::vector<std::string> fremdVorher = sqlitefixtures::Inhalt(fremd.parent_path());
  const fs::path wal = datei.string() + "-wal", bereit = dir / "daten" / "bereit";
  std::atomic<bool> oEnde{false};
  std::thread stoerer([&] {
    while (!oEnde) {
      std::error_code fehler;
      fs::copy_file(fremd.string() + "-wal", bereit, fs::copy_options::overwrite_existing, fehler);
      struct stat st {};
      // it appears whole (where no log lies), and only the log put there goes again
      if (!fehler && stat(bereit.c_str(), &st) == 0 &&
          renameat2(AT_FDCWD, bereit.c_str(), AT_FDCWD, wal.c_str(), RENAME_NOREPLACE) == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        struct stat jetzt {};
        if (stat(wal.c_str(), &jetzt) == 0 && jetzt.st_ino == st.st_ino) fs::remove(wal, fehler);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  int iGeoeffnet = 0, iGemeldet = 0;
  for (int i = 0; i < 40; ++i) {
    const UString text = Utf8ToUString(Verbinden(datei));
    if (text == u"ok") {
      ++iGeoeffnet;
      continue;
    }
    ++iGemeldet;
    const bool oFremd = text.rfind(u"Die Datei der eingebetteten B\u00FCrodatenbank \"" + U(datei) +
                                       u"\" ist f\u00FCr sich eine vollst\u00E4ndige B\u00FCrodatenbank, aber neben ihr "
                                       u"liegt \"" + U(datei) + u"-wal\"",
                                   0) == 0;
    EXPECT_TRUE(oFremd || text.find(u"wurde mehrmals durch eine andere ersetzt") != UString::npos)
        << UStringToUtf8(text);
    EXPECT_EQ(text.find(u"unvollst\u00E4ndig"), UString::npos) << UStringToUtf8(text);
    EXPECT_EQ(text.find(u"legt Eignerbr\u00FCcke eine neue"), UString::npos) << UStringToUtf8(text);
  }
  oEnde = true;
  stoerer.join();
  std::error_code fehler;
  fs::remove(bereit, fehler);
  fs::remove(wal, fehler);  // the last one put there, if any
  RecordProperty("geoeffnet", iGeoeffnet);
  RecordProperty("gemeldet", iGemeldet);
  EXPECT_EQ(Verbinden(datei, [](TGeobuero& g) { return UStringToUtf8(Spalte(*g.ADOConnection, u"PRAGMA integrity_check;")); }),
            "okok");
  EXPECT_EQ(sqlitefixtures::Inhalt(fremd.parent_path()), fremdVorher);
}

// SQLite opens nothing but the file the look saw and what lay beside it then. After the look, the
// file is replaced by a link to another program's database with a hot journal, or its folder by a
// link to a folder holding such a database under the same name, or another program's hot journal
// is put beside the office database: SQLite neither reads nor rolls back any of it. The start looks
// again and tells what it finds now; every file stays as it was.
TEST_F(ConnectTest, SQLiteOpensOnlyWhatTheLookSaw) {
  std::string viele = "CREATE TABLE Kunden (ID INTEGER);";
  for (int i = 0; i < 20; ++i) viele += "CREATE TABLE Lang" + std::to_string(i) + " (" + std::string(200, 'X') + ");";
  const fs::path fremd = dir / "fremd" / "GEObuero.sqlite";
  fs::create_directories(fremd.parent_path());
  ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(fremd, viele, "BEGIN; DROP TABLE Kunden;"));
  ASSERT_TRUE(fs::exists(fremd.string() + "-journal"));
  const std::vector<std::string> fremdVorher = sqlitefixtures::Inhalt(fremd.parent_path());
  const UString keineBuerodatenbank = u"eine SQLite-Datenbank, aber keine B\u00FCrodatenbank";
  const UString fremdesJournal = u"das Journal einer abgebrochenen Transaktion, das nicht ihr eigenes ist";
  struct TFall {
    const char* name;
    std::function<void(const fs::path& datei)> dazwischen;
    const UString& meldung;
  };
  const TFall faelle[] = {
      {"the file replaced by a link",
       [&](const fs::path& datei) {
         fs::rename(datei, datei.parent_path() / "beiseite.sqlite");
         fs::create_symlink(fremd, datei);
       },
       keineBuerodatenbank},
      {"its folder replaced by a link",
       [&](const fs::path& datei) {
         fs::rename(datei.parent_path(), datei.parent_path().string() + ".beiseite");
         fs::create_directory_symlink(fremd.parent_path(), datei.parent_path());
       },
       keineBuerodatenbank},
      {"another program's hot journal put beside it",
       [&](const fs::path& datei) { fs::copy_file(fremd.string() + "-journal", datei.string() + "-journal"); },
       fremdesJournal},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path ordner = dir / ("fall" + std::to_string(++n)), datei = ordner / "daten" / "GEObuero.sqlite";
    ASSERT_EQ(Verbinden(datei), "ok");
    TGeobuero g;
    TMeldungen m;
    m.Attach(g);
    std::vector<std::string> nachher;
    bool oErstmals = true;
    g.OnEingebettetAngesehen = [&] {
      if (!oErstmals) return;
      oErstmals = false;
      f.dazwischen(datei);
      nachher = sqlitefixtures::Inhalt(datei.parent_path());
    };
    bool oNeu = false;
    EXPECT_FALSE(g.ConnectEingebettet(U(datei), oNeu));
    ASSERT_EQ(m.list.size(), 1u);
    EXPECT_NE(m.list[0].second.find(f.meldung), UString::npos) << UStringToUtf8(m.list[0].second);
    EXPECT_EQ(OhneLeerenSystemtext(m.list[0].second), m.list[0].second);
    g.ADOConnection.reset();
    EXPECT_EQ(sqlitefixtures::Inhalt(datei.parent_path()), nachher);
    EXPECT_EQ(sqlitefixtures::Inhalt(fremd.parent_path()), fremdVorher);
  }
  // once the journal is moved aside, the office database opens whole
  fs::remove(dir / "fall3" / "daten" / "GEObuero.sqlite-journal");
  EXPECT_EQ(Anzahl(dir / "fall3" / "daten" / "GEObuero.sqlite", u"X"), "ok0");
}

// A database opened read-only and made writable since is opened again for the write as the start
// opens it: looked at first, and only as what the look saw. Another program's hot journal put
// beside it meanwhile is told, and neither read nor rolled back. (Run by root, as another user.)
TEST_F(ConnectTest, TheWritesOpeningAgainOpensOnlyWhatItsLookSaw) {
  const fs::path ordner = dir / "nurlesen", datei = ordner / "GEObuero.sqlite", fremd = dir / "fremd.sqlite";
  ASSERT_EQ(Verbinden(datei), "ok");
  ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(fremd, "CREATE TABLE Kunden (ID INTEGER);", "BEGIN; DROP TABLE Kunden;"));
  const fs::path journal = fremd.string() + "-journal";
  const uid_t benutzer = getuid() == 0 ? 65534 : getuid();
  for (const fs::path& p : {ordner, datei, journal}) ASSERT_EQ(chown(p.c_str(), benutzer, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chmod(datei.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string journalBytes = sqlitefixtures::Abdruck(journal), dateiBytes = sqlitefixtures::Abdruck(datei);
  const std::string text = TextAlsBenutzer(benutzer, [&] {
    TGeobuero g;
    TMeldungen m;
    m.Attach(g);
    bool oNeu = false;
    if (!g.ConnectEingebettet(U(datei), oNeu)) return std::string("start refused");
    if (!g.ADOConnection->SQLiteNurLesend()) return std::string("opened writable");
    std::error_code fehler;
    fs::permissions(datei, fs::perms::owner_write, fs::perm_options::add, fehler);
    fs::copy_file(journal, datei.string() + "-journal", fehler);
    if (fehler) return "copy: " + fehler.message();
    g.EingebettetSchreibbarOeffnen();
    std::string t;
    for (const auto& [art, meldung] : m.list) t += UStringToUtf8(meldung);
    return t;
  });
  EXPECT_NE(text.find(UStringToUtf8(u"das Journal einer abgebrochenen Transaktion, das nicht ihr eigenes ist")),
            std::string::npos)
      << text;
  EXPECT_EQ(sqlitefixtures::Abdruck(datei.string() + "-journal"), journalBytes);
  EXPECT_EQ(sqlitefixtures::Abdruck(datei), dateiBytes);
}
