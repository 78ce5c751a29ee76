// The embedded office database: made, opened, kept whole, and whatever lies at its path or beside
// it that is no office database left as it is.
#include "transfer/geobuero.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "platform/ado/tests/sqlitefixtures.h"
#include "platform/rtl.h"
#include "transfer/eigentuemerimport.h"
#include "transfer/tests/connect_fixture.h"

TEST_F(ConnectTest, EmbeddedDatabaseWhenNoUdlNamesOne) {
  const fs::path datei = dir / "daten" / "Eignerbruecke" / "GEObuero.sqlite";
  gb.sEingebetteteDatenbank = U(datei);
  ASSERT_TRUE(gb.Connect(u""));  // no settings of the product at all
  EXPECT_TRUE(gb.oEingebettet);
  EXPECT_TRUE(gb.oEingebettetNeu);
  EXPECT_TRUE(fs::exists(datei));
  EXPECT_TRUE(meldungen.list.empty());
  EXPECT_TRUE(log.empty());  // the test connection of the product's databases is not used
  ASSERT_TRUE(gb.LadeAuftraege());
  ASSERT_EQ(gb.obGBAuftraege.size(), 1u);  // the example job
  // the catalogue entries the program looks up by short name or by name
  gb.LadeAdresstypen();
  EXPECT_EQ(gb.GetAdresstypKurzname(u"5"), u"EI");  // the default type of the options
  EXPECT_NE(gb.GetAdresstypID(u"EB"), u"");
  EXPECT_NE(gb.GetAdresstypID(u"EI"), u"");
  gb.LadeFlurstuecksinfotypen();
  for (const char* name : {"altes Flurst\xC3\xBC" "ck", "neues Flurst\xC3\xBC" "ck", "betroffenes Flurst\xC3\xBC" "ck"})
    EXPECT_GT(GetFlurstuecksinfotypID(&gb, Utf8ToUString(name)), 0) << name;
  gb.LadeGBAdressen();
  EXPECT_TRUE(gb.obListGBAdresse->empty());
  gb.ADOConnection->Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('Bleibt');");

  // the second start opens the same file without a second example job
  TGeobuero gb2;
  gb2.sEingebetteteDatenbank = U(datei);
  fs::create_directories(dir / "gb");
  Registry("[Software\\HHK Datentechnik\\GEOb\xC3\xBCro SQL]\nPath=" + (dir / "gb").string() + "/\n");
  ASSERT_TRUE(gb2.Connect(u""));  // a folder without UDL files
  EXPECT_TRUE(gb2.oEingebettet);
  EXPECT_FALSE(gb2.oEingebettetNeu);
  ASSERT_TRUE(gb2.LadeAuftraege());
  EXPECT_EQ(gb2.obGBAuftraege.size(), 1u);
  gb2.LadeGBAdressen();
  EXPECT_EQ(gb2.obListGBAdresse->size(), 1u);

  // a UDL file names a database: that one is taken
  const fs::path udl = Udl("gb/x.udl", "SQLOLEDB.1");
  TGeobuero gb3;
  gb3.sEingebetteteDatenbank = U(datei);
  gb3.OnVerbindungErzeugen = [this]() { return std::make_unique<TTestConnection>(&log, 1, U(db)); };
  ASSERT_TRUE(gb3.Connect(u""));
  EXPECT_FALSE(gb3.oEingebettet);
  EXPECT_EQ(log.size(), 1u);

  // a file that cannot be made is reported
  TGeobuero gb4;
  TMeldungen m4;
  m4.Attach(gb4);
  WriteBytes(dir / "blockiert", "x");
  bool oNeu = false;
  EXPECT_FALSE(gb4.ConnectEingebettet(U(dir / "blockiert" / "db.sqlite"), oNeu));
  ASSERT_EQ(m4.list.size(), 1u);
  EXPECT_EQ(m4.list[0].second.rfind(u"Die eingebettete B\u00FCrodatenbank \"", 0), 0u);
}

// Each statement on the embedded database commits on its own into the write-ahead log, which
// is not flushed to the disk per statement; a write killed half-way keeps every statement
// it finished.
TEST_F(ConnectTest, EmbeddedDatabaseKeepsEveryFinishedStatementOfAKilledWrite) {
  const fs::path datei = dir / "eingebettet.sqlite";
  bool oNeu = false;
  {
    TGeobuero einrichten;
    ASSERT_TRUE(einrichten.ConnectEingebettet(U(datei), oNeu));
    EXPECT_TRUE(oNeu);
    TADOQuery q(einrichten.ADOConnection.get());
    for (const auto& [pragma, erwartet] : {std::pair{u"PRAGMA journal_mode;", u"wal"},
                                           {u"PRAGMA synchronous;", u"1"},
                                           {u"PRAGMA page_size;", u"2048"}}) {
      q.SQL = pragma;
      q.Open();
      ASSERT_FALSE(q.Eof());
      EXPECT_EQ(q.Fields(0).AsString(), erwartet) << UStringToUtf8(pragma);
    }
    // a database made before the indexes were added gets them when it is opened
    einrichten.ADOConnection->Execute(u"DROP INDEX GBAdresseWortIndex_Adresse;");
  }
  const pid_t kind = fork();
  ASSERT_GE(kind, 0);
  if (kind == 0) {
    TGeobuero schreiben;
    bool neu = false;
    if (!schreiben.ConnectEingebettet(U(datei), neu)) _exit(3);
    for (int i = 1; i <= 40; ++i)
      schreiben.ADOConnection->Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('N" + IntToStr(i) + u"');");
    kill(getpid(), SIGKILL);  // no close, no checkpoint
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(kind, &status, 0), kind);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  TGeobuero lesen;
  ASSERT_TRUE(lesen.ConnectEingebettet(U(datei), oNeu));
  EXPECT_FALSE(oNeu);
  TADOQuery q(lesen.ADOConnection.get());
  q.SQL = u"SELECT COUNT(*) FROM GBAdresse WHERE Nachname LIKE 'N%';";
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), u"40");
  q.SQL = u"SELECT COUNT(*) FROM sqlite_master WHERE name='GBAdresseWortIndex_Adresse';";
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), u"1");
}


// A process making a new embedded database ends itself right before its n-th statement, for
// every n up to past the last: the next start makes the database anew (nothing of it was
// committed) or opens the one made.
TEST_F(ConnectTest, EmbeddedDatabaseIsWholeAfterACutAtAnyStatement) {
  int iAnweisungen = 0;
  {
    TGeobuero zaehlen;
    zaehlen.OnEingebettetVerbunden = [&](TADOConnection& c) {
      c.OnWillExecute = [&](const UString&) { ++iAnweisungen; };
    };
    bool oNeu = false;
    ASSERT_TRUE(zaehlen.ConnectEingebettet(U(dir / "gezaehlt.sqlite"), oNeu));
    ASSERT_TRUE(oNeu);
  }
  ASSERT_GT(iAnweisungen, 30);  // the tables, indexes and example rows among them
  const UString sSchema = Schema(db);
  for (int n = 1; n <= iAnweisungen + 1; ++n) {
    SCOPED_TRACE(n);
    const fs::path datei = dir / ("geschnitten" + std::to_string(n) + ".sqlite");
    const pid_t kind = fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
      TGeobuero anlegen;
      int i = 0;
      anlegen.OnEingebettetVerbunden = [&](TADOConnection& c) {
        c.OnWillExecute = [&](const UString&) {
          if (++i == n) _exit(9);
        };
      };
      bool oNeu = false;
      _exit(anlegen.ConnectEingebettet(U(datei), oNeu) && oNeu ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), n <= iAnweisungen ? 9 : 0);
    TGeobuero naechster;
    TMeldungen m;
    m.Attach(naechster);
    bool oNeu = false;
    ASSERT_TRUE(naechster.ConnectEingebettet(U(datei), oNeu))
        << (m.list.empty() ? std::string() : UStringToUtf8(m.list[0].second));
    EXPECT_EQ(oNeu, n <= iAnweisungen);
    EXPECT_TRUE(m.list.empty());
    ExpectWhole(naechster, sSchema);
  }
}

// A second start that finds the file without tables while the first makes it waits for the
// first one's commit and opens what it made.
TEST_F(ConnectTest, EmbeddedDatabaseMadeMeanwhileByAnotherStartIsOpened) {
  const fs::path datei = dir / "GEObuero.sqlite";
  TGeobuero erster, zweiter;
  bool oErsterNeu = false, oZweiterNeu = false;
  zweiter.OnEingebettetVerbunden = [&](TADOConnection& c) {
    c.OnWillExecute = [&](const UString& sql) {
      if (sql == u"BEGIN") {
        ASSERT_TRUE(erster.ConnectEingebettet(U(datei), oErsterNeu));
      }
    };
  };
  ASSERT_TRUE(zweiter.ConnectEingebettet(U(datei), oZweiterNeu));
  EXPECT_TRUE(oErsterNeu);
  EXPECT_FALSE(oZweiterNeu);
  EXPECT_TRUE(meldungen.list.empty());
  ExpectWhole(zweiter, Schema(db));
}

// A file without any table, as a cut while it was made leaves it, is made anew.
TEST_F(ConnectTest, EmbeddedDatabaseWithoutTablesIsMadeAnew) {
  const std::pair<const char*, std::vector<const char16_t*>> faelle[] = {
      {"zero bytes", {}},
      {"header of the write-ahead log", {u"PRAGMA page_size=2048;", u"PRAGMA journal_mode=WAL;"}},
  };
  for (const auto& [fall, anweisungen] : faelle) {
    SCOPED_TRACE(fall);
    const fs::path datei = dir / (std::string(fall) + ".sqlite");
    WriteBytes(datei, "");
    if (!anweisungen.empty()) {
      TADOConnection c;
      c.SetConnectionString(SqliteConnectionString(datei));
      c.SetConnected(true);
      for (const char16_t* sql : anweisungen) c.Execute(sql);
    }
    TGeobuero gb2;
    gb2.sEingebetteteDatenbank = U(datei);
    meldungen.Attach(gb2);
    ASSERT_TRUE(gb2.Connect(u""));
    EXPECT_TRUE(gb2.oEingebettetNeu);
    EXPECT_TRUE(meldungen.list.empty());
    ExpectWhole(gb2, Schema(db));
  }
}

// A file that holds only some of the office tables is neither changed nor removed: connecting
// fails with a message that names what is missing, where the file is and what to do.
TEST_F(ConnectTest, EmbeddedDatabaseMissingTablesIsReportedAndLeftAsItIs) {
  const std::pair<std::vector<const char16_t*>, const char16_t*> faelle[] = {
      {{u"GBAdresseWortIndex"}, u"Es fehlt die Tabelle GBAdresseWortIndex."},
      {{u"GBFlurst\u00FCcksinfo", u"GBAuftrag", u"GBParameter"},
       u"Es fehlen die Tabellen GBFlurst\u00FCcksinfo, GBAuftrag und GBParameter."},
  };
  int iFall = 0;
  for (const auto& [weg, erwartet] : faelle) {
    SCOPED_TRACE(UStringToUtf8(erwartet));
    const fs::path ordner = dir / ("teil" + std::to_string(++iFall));
    const fs::path datei = ordner / "GEObuero.sqlite";
    {
      TGeobuero anlegen;
      bool oNeu = false;
      ASSERT_TRUE(anlegen.ConnectEingebettet(U(datei), oNeu));
      for (const char16_t* tabelle : weg) anlegen.ADOConnection->Execute(u"DROP TABLE " + UString(tabelle) + u";");
    }
    const std::string vorher = Bytes(datei);
    TGeobuero gb2;
    gb2.sEingebetteteDatenbank = U(datei);
    meldungen.list.clear();
    meldungen.Attach(gb2);
    bool oNeu = true;
    EXPECT_FALSE(gb2.ConnectEingebettet(U(datei), oNeu));
    EXPECT_FALSE(gb2.Connect(u""));
    EXPECT_FALSE(oNeu);
    EXPECT_FALSE(gb2.oEingebettet);
    ASSERT_EQ(meldungen.list.size(), 2u);
    EXPECT_EQ(meldungen.list[1], meldungen.list[0]);
    EXPECT_EQ(meldungen.list[0].first, gbmVerbindung);
    EXPECT_EQ(meldungen.list[0].second,
              u"Die eingebettete B\u00FCrodatenbank \"" + U(datei) + u"\" ist unvollst\u00E4ndig: " + erwartet +
                  u"\r\n\r\nDie Datei wurde nicht ver\u00E4ndert. Verschieben Sie sie in einen anderen Ordner oder "
                  u"benennen Sie sie um; beim n\u00E4chsten Start legt Eignerbr\u00FCcke eine neue eingebettete "
                  u"B\u00FCrodatenbank an.");
    EXPECT_EQ(Bytes(datei), vorher);
    std::vector<fs::path> dateien(fs::directory_iterator(ordner), {});
    EXPECT_EQ(dateien, std::vector<fs::path>{datei});
  }
}


// Whatever lies at the embedded database's path and is no office database is looked at without
// a change: the file, its log and the log's index stay byte for byte; the message says what it
// is, that it was left as it was and what to do. Only an empty file is made into the database.
// What lies beside it where SQLite keeps its log, the log's index or its journal and is no plain
// file is told the same way, at once: a named pipe there would keep every open waiting.
TEST_F(ConnectTest, AnotherFileAtTheEmbeddedDatabasesPathIsLeftAsItIs) {
  const std::vector<const char16_t*> kAndere = {u"CREATE TABLE Kunden (ID INTEGER, Name TEXT);",
                                                u"INSERT INTO Kunden VALUES (1, 'Erster');"};
  struct TFall {
    const char* name;
    std::function<void(const fs::path&)> anlegen;
    const char16_t* was;  // what the message says it is; nullptr: made into the database
    const char16_t* nicht = nullptr;  // what it must not say
    const char* beidatei = nullptr;   // the ending of the file beside it that the message is about
  };
  auto fifo = [](const char* endung) {
    return [endung](const fs::path& p) { ASSERT_EQ(mkfifo((p.string() + endung).c_str(), 0644), 0); };
  };
  auto socket = [](const fs::path& p) { ASSERT_TRUE(sqlitefixtures::SocketAnlegen(p)); };
  auto eigene = [](const fs::path& p) {
    TGeobuero g;
    bool oNeu = false;
    ASSERT_TRUE(g.ConnectEingebettet(U(p), oNeu));
  };
  auto sql = [](std::vector<const char16_t*> anweisungen) {
    return [anweisungen](const fs::path& p) {
      WriteBytes(p, "");
      TADOConnection c;
      c.SetConnectionString(SqliteConnectionString(p));
      c.SetConnected(true);
      for (const char16_t* s : anweisungen) c.Execute(s);
    };
  };
  const TFall faelle[] = {
      {"zero bytes", [](const fs::path& p) { WriteBytes(p, ""); }, nullptr},
      {"header only", sql({u"PRAGMA page_size=2048;", u"PRAGMA journal_mode=WAL;"}), nullptr},
      {"a view only", sql({u"CREATE VIEW Auswertung AS SELECT 1 AS Eins;"}), u"sondern die Sicht Auswertung;"},
      {"tables dropped",
       sql({u"CREATE TABLE GBTitel (ID INTEGER, Name TEXT);", u"INSERT INTO GBTitel VALUES (1, 'Dr.');",
            u"DROP TABLE GBTitel;"}),
       u"ihre Tabellen wurden gel\u00F6scht"},
      {"another program's tables", sql(kAndere), u"sondern die Tabelle Kunden;"},
      {"commits in its log", [&](const fs::path& p) { MitCommitsImLog(p, kAndere); },
       u"\u00C4nderungen, die noch nicht in die Datei \u00FCbernommen sind"},
      {"commits in its log taken into the file",
       [&](const fs::path& p) {
         MitCommitsImLog(p, {kAndere[0], kAndere[1], u"PRAGMA wal_checkpoint(FULL);"});
       },
       u"sondern die Tabelle Kunden;", u"\u00C4nderungen"},
      {"a view with commits in its log",
       [&](const fs::path& p) { MitCommitsImLog(p, {u"CREATE VIEW Auswertung AS SELECT 1 AS Eins;"}); },
       u"sondern die Sicht Auswertung;"},
      {"text", [](const fs::path& p) { WriteBytes(p, "Notizen zum Auftrag\r\n"); }, u"liegt eine Textdatei, keine SQLite-Datenbank."},
      {"zip", [](const fs::path& p) { WriteBytes(p, std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + "abc"); },
       u"liegt ein ZIP-Archiv, keine SQLite-Datenbank."},
      {"damaged", [](const fs::path& p) { WriteBytes(p, std::string("SQLite format 3\0", 16) + std::string(200, '\x7F')); },
       u"eine SQLite-Datenbank, die sich nicht lesen l\u00E4sst"},
      {"folder", [](const fs::path& p) { fs::create_directories(p / "inhalt"); }, u"liegt ein Ordner, keine Datei."},
      {"named pipe", fifo(""), u"liegt eine benannte Pipe (FIFO), keine gew\u00F6hnliche Datei."},
      {"socket", socket, u"liegt ein Socket, keine gew\u00F6hnliche Datei."},
      {"the office's own database with a named pipe as its log",
       [&](const fs::path& p) {
         eigene(p);
         fifo("-wal")(p);
       },
       u"-wal\": eine benannte Pipe (FIFO), keine gew\u00F6hnliche Datei. Unter diesem Namen legt SQLite das "
       u"Protokoll der Datenbank an",
       nullptr, "-wal"},
      {"a named pipe as the log of no file", fifo("-wal"), u"-wal\": eine benannte Pipe (FIFO)", nullptr, "-wal"},
      {"another program's database with a journal whose pages are holes",
       [&](const fs::path& p) {
         sql(kAndere)(p);
         sqlitefixtures::JournalMitLoechern(p, 1000, 65536);
       },
       u"lie\u00DF sich nicht ansehen: Ihr Journal", u"besch\u00E4digt"},
      {"a folder as the journal of another program's database",
       [&](const fs::path& p) {
         sql(kAndere)(p);
         fs::create_directory(p.string() + "-journal");
       },
       u"-journal\": ein Ordner, keine Datei. Unter diesem Namen legt SQLite ihr Journal an", nullptr, "-journal"},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path ordner = dir / ("fall" + std::to_string(++n));
    fs::create_directories(ordner);
    const fs::path datei = ordner / "GEObuero.sqlite";
    ASSERT_NO_FATAL_FAILURE(f.anlegen(datei));
    const std::vector<std::string> vorher = MitLog(datei);
    if (std::string(f.name).find("log") != std::string::npos) {
      ASSERT_NE(vorher[1], "-");  // a log with commits
    }
    std::vector<fs::path> dateien(fs::directory_iterator(ordner), {});
    TGeobuero g;
    TMeldungen m;
    m.Attach(g);
    g.sEingebetteteDatenbank = U(datei);
    bool oNeu = false;
    if (f.was == nullptr) {
      ASSERT_TRUE(g.ConnectEingebettet(U(datei), oNeu));
      EXPECT_TRUE(oNeu);
      EXPECT_TRUE(m.list.empty());
      ExpectWhole(g, Schema(db));
      continue;
    }
    alarm(60);  // a start that hangs ends the test program
    EXPECT_FALSE(g.ConnectEingebettet(U(datei), oNeu));
    EXPECT_FALSE(g.Connect(u""));  // the same through the start's way
    alarm(0);
    EXPECT_FALSE(oNeu);
    EXPECT_FALSE(g.oEingebettet);
    ASSERT_EQ(m.list.size(), 2u);
    EXPECT_EQ(m.list[1], m.list[0]);
    EXPECT_EQ(m.list[0].first, gbmVerbindung);
    const UString& text = m.list[0].second;
    EXPECT_NE(text.find(u"\"" + U(datei) + u"\""), UString::npos) << UStringToUtf8(text);
    EXPECT_NE(text.find(f.was), UString::npos) << UStringToUtf8(text);
    if (f.nicht != nullptr) {
      EXPECT_EQ(text.find(f.nicht), UString::npos) << UStringToUtf8(text);
    }
    if (f.beidatei != nullptr) {
      const UString bei = u"\"" + U(datei) + Utf8ToUString(f.beidatei) + u"\"";
      EXPECT_EQ(text.rfind(u"Neben der eingebetteten B\u00FCrodatenbank \"" + U(datei) + u"\" liegt " + bei + u": ", 0),
                0u)
          << UStringToUtf8(text);
      EXPECT_NE(text.find(u"Es wurde nichts ver\u00E4ndert. Entfernen Sie, was unter " + bei +
                          u" liegt, oder benennen Sie es um, und starten Sie Eignerbr\u00FCcke erneut."),
                UString::npos)
          << UStringToUtf8(text);
    } else {
      EXPECT_NE(text.find(u"Die Datei wurde nicht ver\u00E4ndert. Verschieben Sie sie in einen anderen Ordner"),
                UString::npos)
          << UStringToUtf8(text);
      EXPECT_NE(text.find(u"w\u00E4hlen Sie eine andere Datenbank"), UString::npos) << UStringToUtf8(text);
    }
    EXPECT_EQ(MitLog(datei), vorher);
    std::vector<fs::path> nachher(fs::directory_iterator(ordner), {});
    std::sort(dateien.begin(), dateien.end());
    std::sort(nachher.begin(), nachher.end());
    EXPECT_EQ(nachher, dateien);
  }
}

// A disk that fills up while the new embedded database is made: the message says so.
TEST_F(ConnectTest, FullDiskWhileTheEmbeddedDatabaseIsMadeIsTold) {
  const fs::path datei = dir / "voll" / "GEObuero.sqlite";
  fs::create_directories(datei.parent_path());
  const std::string text = TextAlsBenutzer(getuid(), [&] {
    DateiGrenze(16 * 1024);  // the tables need more
    return Verbinden(datei);
  });
  EXPECT_EQ(Utf8ToUString(text).rfind(u"Die eingebettete B\u00FCrodatenbank \"" + U(datei) +
                                          u"\" konnte nicht angelegt werden: Der Datentr\u00E4ger ist voll.\r\n\r\n"
                                          u"Schaffen Sie Platz",
                                      0),
            0u)
      << text;
  // nothing was committed: with room again it is made
  TGeobuero g;
  bool oNeu = false;
  ASSERT_TRUE(g.ConnectEingebettet(U(datei), oNeu));
  EXPECT_TRUE(oNeu);
}


// The look at the embedded database's file needs no room: with no file to grow beyond 64 KB
// (less than the database), the office's own database opens with the commits of its log, and
// another program's database with commits in its log is told as what it holds, left byte for
// byte.
TEST_F(ConnectTest, TheLookAtAFileWithCommitsInItsLogNeedsNoRoom) {
  const fs::path eigene = dir / "eigen" / "GEObuero.sqlite";
  ASSERT_EQ(Verbinden(eigene, [](TGeobuero& g) {
              for (int i = 0; i < 40; ++i)
                g.ADOConnection->Execute(u"INSERT INTO GBAdresse (Nachname, Notizen) VALUES ('Alt', "
                                         u"hex(randomblob(1500)));");
              return std::string();
            }),
            "ok");
  ASSERT_GT(fs::file_size(eigene), 64u * 1024);
  MitCommitsImLog(eigene, {u"INSERT INTO GBAdresse (Nachname) VALUES ('Neu');"});
  const fs::path fremde = dir / "fremd" / "GEObuero.sqlite";
  fs::create_directories(fremde.parent_path());
  MitCommitsImLog(fremde, {u"CREATE TABLE Kunden (ID INTEGER, Name TEXT);",
                           u"INSERT INTO Kunden VALUES (1, hex(randomblob(40000)));"});
  ASSERT_GT(fs::file_size(fremde.string() + "-wal"), 64u * 1024);
  const std::vector<std::string> vorher = MitLog(fremde);
  const std::string text = TextAlsBenutzer(getuid(), [&] {
    DateiGrenze(64 * 1024);
    return Verbinden(eigene,
                     [](TGeobuero& g) {
                       return UStringToUtf8(Spalte(*g.ADOConnection,
                                                   u"SELECT COUNT(*) FROM GBAdresse WHERE Nachname='Neu';"));
                     }) +
           "|" + Verbinden(fremde);
  });
  EXPECT_EQ(text.rfind("ok1|", 0), 0u) << text;
  const UString fremd = Utf8ToUString(text);
  EXPECT_NE(fremd.find(u"sondern die Tabelle Kunden; sie geh\u00F6rt wohl einem anderen Programm. In ihrem "
                       u"Protokoll"),
            UString::npos)
      << text;
  EXPECT_EQ(MitLog(fremde), vorher);
}


// An office database that another program left with a hot rollback journal (killed in a DROP
// TABLE after its pages reached the file) is the office's own: it opens, and SQLite rolls the
// journal back.
TEST_F(ConnectTest, EmbeddedDatabaseWithAHotJournalIsOpenedWithTheJournalRolledBack) {
  const fs::path datei = dir / "journal" / "GEObuero.sqlite";
  fs::create_directories(datei.parent_path());
  CreateOfficeDatabase(datei);  // with a rollback journal
  {
    TADOConnection c;
    c.SetConnectionString(SqliteConnectionString(datei));
    c.SetConnected(true);
    c.Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('Bleibt');");
  }
  ASSERT_NO_FATAL_FAILURE(HeissesJournal(datei));
  ASSERT_TRUE(fs::exists(datei.string() + "-journal"));
  EXPECT_EQ(Verbinden(datei,
                      [](TGeobuero& g) { return UStringToUtf8(Spalte(*g.ADOConnection, u"SELECT Nachname FROM GBAdresse;")); }),
            "okBleibt");
  EXPECT_FALSE(fs::exists(datei.string() + "-journal"));
}

// A file the user may not read, or one in a folder the user may not enter, is told so with what
// to do: neither another program's file nor one to put aside. So is a log, its index or a journal
// beside it the user may not read, and another user's log or index the user may not write beside a
// file the user may write: SQLite could not open the database. It stays as it is.
TEST_F(ConnectTest, AnEmbeddedDatabaseTheUserMayNotReadIsToldSo) {
  const uid_t benutzer = getuid() == 0 ? 65534 : getuid();
  struct TFall {
    const char* name;
    mode_t datei, ordner;
    const char* beidatei = nullptr;  // the file beside it of mode beiModus
    mode_t beiModus = 0;
    const char16_t* fehlt = u"";  // the right to it the message tells missing
  };
  const TFall faelle[] = {
      {"file of mode 000", 0, 0755},
      {"folder of mode 000", 0644, 0},
      {"log of mode 000", 0644, 0755, "-wal", 0, u"zu lesen."},
      {"log's index of mode 000", 0644, 0755, "-shm", 0, u"zu lesen."},
      {"journal of mode 000", 0644, 0755, "-journal", 0, u"zu lesen."},
      {"another user's log the user may not write", 0666, 0777, "-wal", 0644, u"zu schreiben."},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    if (f.beiModus != 0 && getuid() != 0) continue;  // another user's file: made as root only
    const fs::path ordner = dir / ("zugriff" + std::to_string(++n));
    const fs::path datei = ordner / "GEObuero.sqlite";
    ASSERT_EQ(Verbinden(datei), "ok");
    const fs::path bei = datei.string() + (f.beidatei != nullptr ? f.beidatei : "");
    if (f.beidatei != nullptr) {
      if (std::string(f.beidatei) == "-journal") {
        ASSERT_NO_FATAL_FAILURE(HeissesJournal(datei));
      } else {
        MitCommitsImLog(datei, {u"INSERT INTO GBTitel (Name) VALUES ('Dr. h.c.');"});
      }
      ASSERT_TRUE(fs::exists(bei));
    }
    const std::vector<std::string> vorher = MitLog(datei);
    const std::string journal = fs::exists(datei.string() + "-journal") ? Bytes(datei.string() + "-journal") : "-";
    if (f.beidatei != nullptr) {
      ASSERT_EQ(chmod(bei.c_str(), f.beiModus), 0);
    }
    ASSERT_EQ(chmod(datei.c_str(), f.datei), 0);
    ASSERT_EQ(chmod(ordner.c_str(), f.ordner), 0);
    const UString text = Utf8ToUString(TextAlsBenutzer(benutzer, [&] { return Verbinden(datei); }));
    chmod(ordner.c_str(), 0755);
    chmod(datei.c_str(), 0644);
    if (f.beidatei != nullptr) chmod(bei.c_str(), 0644);
    const UString erste =
        f.beidatei == nullptr
            ? u"Die eingebettete B\u00FCrodatenbank \"" + U(datei) +
                  u"\" l\u00E4sst sich nicht lesen: Ihnen fehlt das Recht, die Datei oder ihren Ordner zu lesen.\r\n"
            : u"Die eingebettete B\u00FCrodatenbank \"" + U(datei) + u"\" l\u00E4sst sich nicht \u00F6ffnen: Ihnen "
                  u"fehlt das Recht, \"" + U(bei) + u"\" " + f.fehlt + u"\r\n";
    EXPECT_EQ(text.rfind(erste, 0), 0u) << UStringToUtf8(text);
    EXPECT_NE(text.find(u"zu lesen und zu schreiben"), UString::npos) << UStringToUtf8(text);
    for (const char16_t* nie : {u"anderen Programms", u"Verschieben", u"besch\u00E4digt"})
      EXPECT_EQ(text.find(nie), UString::npos) << UStringToUtf8(text);
    EXPECT_EQ(MitLog(datei), vorher);
    EXPECT_EQ(fs::exists(datei.string() + "-journal") ? Bytes(datei.string() + "-journal") : "-", journal);
  }
}

// A disk that is full when the log's index of an existing embedded database grows at the start:
// the message says so.
TEST_F(ConnectTest, FullDiskWhenTheLogsIndexGrowsAtTheStartIsTold) {
  const fs::path datei = dir / "index" / "GEObuero.sqlite";
  ASSERT_EQ(Verbinden(datei), "ok");
  ASSERT_FALSE(fs::exists(datei.string() + "-shm"));
  const std::string text = TextAlsBenutzer(getuid(), [&] {
    DateiGrenze(16 * 1024);  // the index needs 32 KB
    return Verbinden(datei);
  });
  EXPECT_EQ(Utf8ToUString(text).rfind(u"Die eingebettete B\u00FCrodatenbank \"" + U(datei) +
                                          u"\" konnte nicht ge\u00F6ffnet werden: Der Datentr\u00E4ger ist voll.",
                                      0),
            0u)
      << text;
}

// An office that keeps its database elsewhere and links it into the data folder: the start looks
// at the file the link leads to, as SQLite opens it, and the program reads and writes it there; the
// link stays a link and nothing is made beside it.
TEST_F(ConnectTest, AnEmbeddedDatabaseReachedThroughALinkOpensAsSQLiteOpensIt) {
  const fs::path woanders = dir / "freigabe" / "buero", daten = dir / "daten";
  fs::create_directories(woanders);
  fs::create_directories(daten);
  const fs::path ziel = woanders / "GEObuero.sqlite", verweis = daten / "GEObuero.sqlite";
  ASSERT_EQ(Verbinden(ziel), "ok");
  fs::create_symlink("../freigabe/buero/GEObuero.sqlite", verweis);
  for (const char* inhalt : {"Erste", "Zweite"}) {
    SCOPED_TRACE(inhalt);
    TGeobuero g;
    TMeldungen m;
    m.Attach(g);
    bool oNeu = true;
    ASSERT_TRUE(g.ConnectEingebettet(U(verweis), oNeu)) << (m.list.empty() ? "" : UStringToUtf8(m.list[0].second));
    EXPECT_FALSE(oNeu);
    ASSERT_TRUE(g.LadeAuftraege());
    EXPECT_EQ(g.obGBAuftraege.size(), 1u);
    g.ADOConnection->Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('" + Utf8ToUString(inhalt) + u"');");
    EXPECT_EQ(sqlitefixtures::Inhalt(daten),
              (std::vector<std::string>{"GEObuero.sqlite: <link to ../freigabe/buero/GEObuero.sqlite>"}));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(ziel.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT group_concat(Nachname) FROM GBAdresse;", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "Erste,Zweite");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// What SQLite could not open at the embedded database's path, or would destroy the database with,
// ends the start with one message that says what lies there and what to do; nothing is opened,
// changed or made: a link to nothing or in a circle, a link where SQLite keeps the log, a second
// name of the database as its log or the log's index, an empty database file beside a log with
// commits. A header SQLite does not read is told as such, and where the look stops at its own bound
// the message names the bound, not an error of the system; neither promises that a new start helps.
TEST_F(ConnectTest, WhatSQLiteCouldNotOpenOrWouldDestroyIsToldAndLeftAsItIs) {
  const auto eigene = [](const fs::path& p) { ASSERT_EQ(Verbinden(p), "ok"); };
  const auto andere = [](const fs::path& p) {  // another program's database
    WriteBytes(p, "");
    TADOConnection c;
    c.SetConnectionString(SqliteConnectionString(p));
    c.SetConnected(true);
    c.Execute(u"CREATE TABLE Kunden (ID INTEGER);");
  };
  struct TFall {
    const char* name;
    std::function<void(const fs::path&)> anlegen;
    std::function<UString(const UString&)> anfang;  // the message's start, for the path
    const char16_t* auch = nullptr;                 // what it says further on
    const char16_t* nicht = nullptr;                // what it must not say
  };
  const UString bei = u"Neben der eingebetteten B\u00FCrodatenbank \"";
  const TFall faelle[] = {
      {"a link to nothing", [](const fs::path& p) { fs::create_symlink("fehlt/GEObuero.sqlite", p); },
       [](const UString& d) {
         return u"An der Stelle der eingebetteten B\u00FCrodatenbank \"" + d + u"\" liegt eine Verkn\u00FCpfung "
                u"(symbolischer Link) auf \"" + ExtractFilePath(d) + u"fehlt/GEObuero.sqlite\", und dort liegt keine "
                u"Datei.\r\n\r\nEs wurde nichts ver\u00E4ndert.";
       }},
      {"a link in a circle",
       [](const fs::path& p) {
         fs::create_symlink(p.filename(), p.string() + ".2");
         fs::create_symlink(p.filename().string() + ".2", p);
       },
       [](const UString& d) {
         return u"An der Stelle der eingebetteten B\u00FCrodatenbank \"" + d + u"\" liegt eine Verkn\u00FCpfung "
                u"(symbolischer Link), die im Kreis f\u00FChrt";
       }},
      {"a link as its log",
       [&](const fs::path& p) {
         eigene(p);
         fs::create_symlink("anderswo-wal", p.string() + "-wal");
       },
       [&](const UString& d) {
         return bei + d + u"\" liegt \"" + d + u"-wal\": eine Verkn\u00FCpfung (symbolischer Link). Unter diesem "
                u"Namen legt SQLite das Protokoll der Datenbank an, und \u00FCber eine Verkn\u00FCpfung \u00F6ffnet "
                u"SQLite keine solche Datei";
       }},
      {"a linked database with a link as its log",
       [&](const fs::path& p) {
         eigene(p.string() + ".ziel");
         fs::create_symlink(p.filename().string() + ".ziel", p);
         fs::create_symlink("anderswo-wal", p.string() + ".ziel-wal");
       },
       [&](const UString& d) {
         return bei + d + u".ziel\" (auf die \"" + d + u"\" verweist) liegt \"" + d + u".ziel-wal\": eine "
                u"Verkn\u00FCpfung";
       }},
      {"the database as its log",
       [&](const fs::path& p) {
         eigene(p);
         fs::create_hard_link(p, p.string() + "-wal");
       },
       [&](const UString& d) {
         return bei + d + u"\" liegt \"" + d + u"-wal\", und das ist dieselbe Datei wie \"" + d + u"\" (ein zweiter "
                u"Name derselben Datei).";
       },
       u"Entfernen Sie den Namen \""},
      {"the database as its log's index",
       [&](const fs::path& p) {
         eigene(p);
         fs::create_hard_link(p, p.string() + "-shm");
       },
       [&](const UString& d) { return bei + d + u"\" liegt \"" + d + u"-shm\", und das ist dieselbe Datei wie \""; }},
      {"the database emptied beside a log of commits",
       [&](const fs::path& p) {
         eigene(p);
         MitCommitsImLog(p, {u"INSERT INTO GBAdresse (Nachname) VALUES ('Im Protokoll');"});
         fs::resize_file(p, 0);
       },
       [](const UString& d) {
         return u"Die Datei der eingebetteten B\u00FCrodatenbank \"" + d + u"\" ist leer (0 Bytes), aber neben ihr "
                u"liegt ihr Protokoll \"" + d + u"-wal\" mit \u00C4nderungen.";
       },
       u"Halten Sie die Datei und ihr Protokoll zusammen"},
      {"a header of a format SQLite does not know",
       [&](const fs::path& p) {
         eigene(p);
         std::string bytes = Bytes(p);
         bytes.replace(44, 4, std::string("\0\0\0\x09", 4));
         WriteBytes(p, bytes);
       },
       [](const UString& d) {
         return u"An der Stelle der eingebetteten B\u00FCrodatenbank \"" + d + u"\" liegt eine SQLite-Datenbank, die "
                u"sich nicht lesen l\u00E4sst: Ihr Kopf nennt ein Format, das SQLite nicht kennt;";
       }},
      {"a journal with holes",
       [&](const fs::path& p) {
         andere(p);
         sqlitefixtures::JournalMitLoechern(p, 1000, 65536);
       },
       [](const UString& d) {
         return u"Die Datei an der Stelle der eingebetteten B\u00FCrodatenbank \"" + d + u"\" lie\u00DF sich nicht "
                u"ansehen: Ihr Journal \"" + d + u"-journal\" verlangt zum Lesen weit mehr Speicher, als es auf dem "
                u"Datentr\u00E4ger belegt: Eignerbr\u00FCcke h\u00E4lt beim Ansehen h\u00F6chstens ";
       },
       u" MB im Speicher (das Doppelte dessen, was Journal und Protokoll auf dem Datentr\u00E4ger belegen, und 32 MB).",
       u"Fehlermeldung des Systems"},
      {"a named pipe as the super-journal of its journal",
       [&](const fs::path& p) {
         andere(p);
         ASSERT_EQ(mkfifo((p.string() + "-mj01").c_str(), 0644), 0);
         sqlitefixtures::JournalMitSammeljournal(p, p.string() + "-mj01");
       },
       [](const UString& d) {
         return u"Die Datei an der Stelle der eingebetteten B\u00FCrodatenbank \"" + d + u"\" lie\u00DF sich nicht "
                u"ansehen: Ihr Journal \"" + d + u"-journal\" nennt als Sammeljournal einer Transaktion \u00FCber "
                u"mehrere Datenbanken \"" + d + u"-mj01\", und das ist eine benannte Pipe (FIFO), keine "
                u"gew\u00F6hnliche Datei.";
       },
       nullptr, u"Fehlermeldung des Systems"},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path ordner = dir / ("eigen" + std::to_string(++n));
    fs::create_directories(ordner);
    const fs::path datei = ordner / "GEObuero.sqlite";
    ASSERT_NO_FATAL_FAILURE(f.anlegen(datei));
    const std::vector<std::string> vorher = sqlitefixtures::Inhalt(ordner);
    TGeobuero g;
    TMeldungen m;
    m.Attach(g);
    bool oNeu = false;
    alarm(60);  // a start that hangs ends the test program
    EXPECT_FALSE(g.ConnectEingebettet(U(datei), oNeu));
    alarm(0);
    EXPECT_FALSE(g.oEingebettet);
    ASSERT_EQ(m.list.size(), 1u);
    const UString& text = m.list[0].second;
    EXPECT_EQ(text.rfind(f.anfang(U(datei)), 0), 0u) << UStringToUtf8(text);
    if (f.auch != nullptr) {
      EXPECT_NE(text.find(f.auch), UString::npos) << UStringToUtf8(text);
    }
    for (const char16_t* nie : {u"jetzt", u"Starten Sie Eignerbr\u00FCcke erneut.", f.nicht}) {
      EXPECT_TRUE(nie == nullptr || text.find(nie) == UString::npos) << UStringToUtf8(text);
    }
    EXPECT_EQ(sqlitefixtures::Inhalt(ordner), vorher);
  }
}

// Beside a whole office database lies what SQLite would read with it and take into it, though it is
// not the database's own: another program's log or hot journal, copied there, or a file with a
// second name (another database's log, a document). The start ends with one message that names it
// and says the database itself is whole; the database, the file beside it and whatever that file
// belongs to stay byte for byte as they were, and once it is moved aside the database opens.
TEST_F(ConnectTest, WhatIsNotAWholeDatabasesOwnBesideItIsToldAndLeftAsItIs) {
  const fs::path fremd = dir / "fremd" / "kunden.sqlite", andere = dir / "andere" / "GEObuero.sqlite";
  fs::create_directories(fremd.parent_path());
  MitCommitsImLog(fremd, {u"CREATE TABLE Kunden (ID INTEGER, Name TEXT);", u"INSERT INTO Kunden VALUES (1, 'K');"});
  std::string viele = "CREATE TABLE Kunden (ID INTEGER);";
  for (int i = 0; i < 20; ++i) viele += "CREATE TABLE Lang" + std::to_string(i) + " (" + std::string(200, 'X') + ");";
  const fs::path fremdJournal = dir / "fremd" / "journal.sqlite";
  ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(fremdJournal, viele, "BEGIN; DROP TABLE Kunden;"));
  // another office database with three commits in its log
  ASSERT_EQ(Verbinden(andere), "ok");
  MitCommitsImLog(andere, {u"INSERT INTO GBAdresse (Nachname) VALUES ('A');",
                           u"INSERT INTO GBAdresse (Nachname) VALUES ('A');",
                           u"INSERT INTO GBAdresse (Nachname) VALUES ('A');"});
  WriteBytes(dir / "vertrag.odt", std::string(5000, 'V'));
  const auto kopie = [](const fs::path& von, const char* endung) {
    return [von, endung](const fs::path& p) { fs::copy_file(von, p.string() + endung); };
  };
  const auto hart = [](const fs::path& von, const char* endung) {
    return [von, endung](const fs::path& p) { fs::create_hard_link(von, p.string() + endung); };
  };
  struct TFall {
    const char* name;
    std::function<void(const fs::path&)> anlegen;
    const char* beidatei;
    std::function<UString(const UString&)> anfang;  // the message's start, for the path
  };
  const UString bei = u"Neben der eingebetteten B\u00FCrodatenbank \"";
  const auto zweiterName = [&](const char* endung) {
    return [&bei, endung](const UString& d) {
      return bei + d + u"\" liegt \"" + d + Utf8ToUString(endung) + u"\", und diese Datei hat an anderer Stelle "
             u"noch einen zweiten Namen (eine harte Verkn\u00FCpfung)";
    };
  };
  const TFall faelle[] = {
      {"another program's log copied beside it", kopie(fremd.string() + "-wal", "-wal"), "-wal",
       [](const UString& d) {
         return u"Die Datei der eingebetteten B\u00FCrodatenbank \"" + d + u"\" ist f\u00FCr sich eine "
                u"vollst\u00E4ndige B\u00FCrodatenbank, aber neben ihr liegt \"" + d + u"-wal\", ein Protokoll mit "
                u"\u00C4nderungen, das nicht ihr eigenes ist: Mit ihm gelesen enthielte sie keine Tabelle der "
                u"B\u00FCrodatenbank, sondern die Tabelle Kunden.";
       }},
      {"another program's hot journal copied beside it", kopie(fremdJournal.string() + "-journal", "-journal"),
       "-journal",
       [](const UString& d) {
         return u"Die Datei der eingebetteten B\u00FCrodatenbank \"" + d + u"\" ist f\u00FCr sich eine "
                u"vollst\u00E4ndige B\u00FCrodatenbank, aber neben ihr liegt \"" + d + u"-journal\", das Journal "
                u"einer abgebrochenen Transaktion, das nicht ihr eigenes ist: Mit ihm zur\u00FCckgerollt ";
       }},
      {"another office database's log under a second name", hart(andere.string() + "-wal", "-wal"), "-wal",
       zweiterName("-wal")},
      {"another program's hot journal under a second name", hart(fremdJournal.string() + "-journal", "-journal"),
       "-journal", zweiterName("-journal")},
      {"a document as its log", hart(dir / "vertrag.odt", "-wal"), "-wal", zweiterName("-wal")},
      {"a document as its log's index", hart(dir / "vertrag.odt", "-shm"), "-shm", zweiterName("-shm")},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path ordner = dir / ("beiganz" + std::to_string(++n)), datei = ordner / "GEObuero.sqlite";
    ASSERT_EQ(Verbinden(datei), "ok");
    ASSERT_FALSE(fs::exists(datei.string() + "-wal"));
    f.anlegen(datei);
    const std::vector<std::string> vorher = sqlitefixtures::Inhalt(ordner),
                                   fremdVorher = sqlitefixtures::Inhalt(fremd.parent_path()),
                                   andereVorher = sqlitefixtures::Inhalt(andere.parent_path()),
                                   dokument = {sqlitefixtures::Abdruck(dir / "vertrag.odt")};
    const UString text = Utf8ToUString(Verbinden(datei));
    EXPECT_EQ(text.rfind(f.anfang(U(datei)), 0), 0u) << UStringToUtf8(text);
    const bool oKopie = std::string(f.name).find("copied") != std::string::npos;
    EXPECT_NE(text.find(oKopie ? u"Die Datei selbst ist vollst\u00E4ndig und wurde nicht ver\u00E4ndert"
                               : u"Es wurde nichts ver\u00E4ndert."),
              UString::npos)
        << UStringToUtf8(text);
    EXPECT_EQ(sqlitefixtures::Inhalt(ordner), vorher);
    EXPECT_EQ(sqlitefixtures::Inhalt(fremd.parent_path()), fremdVorher);
    EXPECT_EQ(sqlitefixtures::Inhalt(andere.parent_path()), andereVorher);
    EXPECT_EQ(std::vector<std::string>{sqlitefixtures::Abdruck(dir / "vertrag.odt")}, dokument);
    // moved aside, the database opens and takes a write
    fs::rename(datei.string() + f.beidatei, ordner / "beiseite");
    fs::remove(ordner / "beiseite");
    EXPECT_EQ(Verbinden(datei, [](TGeobuero& g) {
                return std::to_string(g.ADOConnection->Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('B');"));
              }),
              "ok1");
  }
  // the other office database keeps its three commits
  EXPECT_EQ(Anzahl(andere, u"A"), "ok3");
}

// A database the start refuses after SQLite opened it (here: another program's log put beside it
// after the look, so SQLite reads that) is closed as it lies: no checkpoint takes the log into the
// file, and the log stays. The message names the log.
TEST_F(ConnectTest, ADatabaseRefusedAfterSQLiteOpenedItIsClosedAsItLies) {
  const fs::path fremd = dir / "fremd" / "kunden.sqlite", datei = dir / "eigen" / "GEObuero.sqlite";
  fs::create_directories(fremd.parent_path());
  MitCommitsImLog(fremd, {u"CREATE TABLE Kunden (ID INTEGER, Name TEXT);", u"INSERT INTO Kunden VALUES (1, 'K');"});
  ASSERT_EQ(Verbinden(datei), "ok");
  const std::string datenbank = sqlitefixtures::Abdruck(datei), log = sqlitefixtures::Abdruck(fremd.string() + "-wal");
  TGeobuero g;
  TMeldungen m;
  m.Attach(g);
  g.OnEingebettetAngesehen = [&] { fs::copy_file(fremd.string() + "-wal", datei.string() + "-wal"); };
  bool oNeu = false;
  EXPECT_FALSE(g.ConnectEingebettet(U(datei), oNeu));
  ASSERT_EQ(m.list.size(), 1u);
  EXPECT_EQ(m.list[0].second.rfind(u"Die Datei der eingebetteten B\u00FCrodatenbank \"" + U(datei) +
                                       u"\" ist f\u00FCr sich eine vollst\u00E4ndige B\u00FCrodatenbank, aber neben "
                                       u"ihr liegt \"" + U(datei) + u"-wal\"",
                                   0),
            0u)
      << UStringToUtf8(m.list[0].second);
  EXPECT_EQ(sqlitefixtures::Abdruck(datei), datenbank);
  EXPECT_EQ(sqlitefixtures::Abdruck(datei.string() + "-wal"), log);
}

// The start opens the very file its look saw. A link turned to another program's database after the
// look still brings the office's own database, which takes the write; another file put at the path
// after the look is not opened but looked at and told; a database another start made where the look
// found nothing is opened, not emptied; and a chain of links that SQLite follows is not refused.
TEST_F(ConnectTest, TheFileTheLookSawIsTheFileOpened) {
  const fs::path eigen = dir / "eigen" / "GEObuero.sqlite", fremd = dir / "fremd" / "kunden.sqlite";
  fs::create_directories(fremd.parent_path());
  ASSERT_EQ(Verbinden(eigen), "ok");
  MitCommitsImLog(fremd, {u"CREATE TABLE Kunden (ID INTEGER, Name TEXT);", u"INSERT INTO Kunden VALUES (1, 'K');"});
  const std::vector<std::string> fremdVorher = sqlitefixtures::Inhalt(fremd.parent_path());
  const fs::path daten = dir / "daten";
  fs::create_directories(daten);
  const fs::path verweis = daten / "GEObuero.sqlite";
  {
    SCOPED_TRACE("a link turned elsewhere after the look");
    fs::create_symlink(eigen, verweis);
    TGeobuero g;
    TMeldungen m;
    m.Attach(g);
    g.OnEingebettetAngesehen = [&] {
      fs::remove(verweis);
      fs::create_symlink(fremd, verweis);
    };
    bool oNeu = true;
    ASSERT_TRUE(g.ConnectEingebettet(U(verweis), oNeu)) << (m.list.empty() ? "" : UStringToUtf8(m.list[0].second));
    EXPECT_EQ(g.ADOConnection->Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('Eigen');"), 1);
    g.ADOConnection.reset();
    EXPECT_EQ(Anzahl(eigen, u"Eigen"), "ok1");
    EXPECT_EQ(sqlitefixtures::Inhalt(fremd.parent_path()), fremdVorher);
    fs::remove(verweis);
  }
  {
    SCOPED_TRACE("another program's database put at the path after the look");
    const fs::path datei = daten / "GEObuero.sqlite", andere = daten / "andere.sqlite";
    ASSERT_EQ(Verbinden(datei), "ok");
    {
      TADOConnection c;
      c.SetConnectionString(SqliteConnectionString(andere));
      c.SetConnected(true);
      c.Execute(u"PRAGMA journal_mode=WAL;");
      c.Execute(u"CREATE TABLE Kunden (ID INTEGER);");
    }
    const std::string andereBytes = sqlitefixtures::Abdruck(andere);
    TGeobuero g;
    TMeldungen m;
    m.Attach(g);
    std::vector<std::string> nachher;
    g.OnEingebettetAngesehen = [&] {
      if (!nachher.empty()) return;
      fs::rename(andere, datei);
      nachher = sqlitefixtures::Inhalt(daten);
    };
    bool oNeu = false;
    EXPECT_FALSE(g.ConnectEingebettet(U(datei), oNeu));
    // SQLite never opened the file put there (it would have made its log and index beside it)
    EXPECT_EQ(sqlitefixtures::Inhalt(daten), nachher);
    ASSERT_EQ(m.list.size(), 1u);
    EXPECT_NE(m.list[0].second.find(u"eine SQLite-Datenbank, aber keine B\u00FCrodatenbank: Sie enth\u00E4lt keine "
                                    u"Tabelle der B\u00FCrodatenbank, sondern die Tabelle Kunden"),
              UString::npos)
        << UStringToUtf8(m.list[0].second);
    EXPECT_EQ(sqlitefixtures::Abdruck(datei), andereBytes);
    fs::remove_all(daten);
    fs::create_directories(daten);
  }
  {
    SCOPED_TRACE("a database another start made where the look found nothing");
    const fs::path datei = daten / "GEObuero.sqlite";
    TGeobuero g;
    TMeldungen m;
    m.Attach(g);
    bool oErstmals = true;
    g.OnEingebettetAngesehen = [&] {
      if (!oErstmals) return;
      oErstmals = false;
      EXPECT_EQ(Verbinden(datei, [](TGeobuero& andere) {
                  return std::to_string(
                      andere.ADOConnection->Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('Bleibt');"));
                }),
                "ok1");
    };
    bool oNeu = true;
    ASSERT_TRUE(g.ConnectEingebettet(U(datei), oNeu)) << (m.list.empty() ? "" : UStringToUtf8(m.list[0].second));
    EXPECT_FALSE(oNeu);
    EXPECT_EQ(UStringToUtf8(Spalte(*g.ADOConnection, u"SELECT Nachname FROM GBAdresse;")), "Bleibt");
  }
  {
    SCOPED_TRACE("a chain of 41 links");
    fs::path ziel = eigen;
    for (int i = 1; i <= 41; ++i) {
      const fs::path glied = daten / ("glied" + std::to_string(i));
      fs::create_symlink(ziel, glied);
      ziel = glied;
    }
    EXPECT_EQ(Anzahl(ziel, u"Eigen"), "ok1");
  }
}

// What stops the look is told as what it is, each start ends with one message and leaves everything
// as it is: a link on the way that SQLite cannot follow says where the way stops and what to fix, and
// never that a start without the link makes a new database (the office's may lie behind it); a
// journal that the super-journal names is told as that journal; a small damaged file on which SQLite
// runs out of memory is damaged; a read version SQLite does not know is an unknown format; the look's
// bound gives its figure; another user's log index beside a file still to be made, or beside one of
// zero bytes (made in WAL mode), is the right to write it missing. (Run by root, the starts run as
// another user.)
TEST_F(ConnectTest, WhatStopsTheLookIsToldAsWhatItIs) {
  const uid_t benutzer = getuid() == 0 ? 65534 : getuid();
  const auto andere = [](const fs::path& p) {  // another program's database
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE Kunden (ID INTEGER);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  };
  const auto sammel = [&](const fs::path& p, const std::function<void(const fs::path&)>& benannt) {
    andere(p);
    benannt(p.parent_path() / "andere.sqlite-journal");
    WriteBytes(p.string() + "-mj01", (p.parent_path() / "andere.sqlite-journal").string() + std::string(1, '\0'));
    sqlitefixtures::JournalMitSammeljournal(p, p.string() + "-mj01");
  };
  std::string lang;
  for (int i = 0; i < 260; ++i) lang += "d/";
  struct TFall {
    const char* name;
    std::function<void(const fs::path&)> anlegen;  // at the database's path
    std::function<UString(const UString&, const UString&)> anfang;  // the message's start, for path and folder
    std::vector<const char16_t*> auch;                              // what it says further on
    std::vector<const char16_t*> nie;                               // what it never says
    const char* gesperrt = nullptr;  // a folder of no rights while the start runs
    bool oRoot = false;              // made as root only (another user's file)
  };
  const UString weg = u"Der Weg zur eingebetteten B\u00FCrodatenbank \"";
  const UString ort = u"An der Stelle der eingebetteten B\u00FCrodatenbank \"";
  const UString angesehen = u"Die Datei an der Stelle der eingebetteten B\u00FCrodatenbank \"";
  const std::vector<const char16_t*> keinNeuerStart = {u"entfernen Sie sie", u"im Kreis",
                                                       u"legt Eignerbr\u00FCcke beim n\u00E4chsten Start eine neue"};
  const TFall faelle[] = {
      {"a link into a folder the user may not search",
       [](const fs::path& p) {
         ASSERT_EQ(Verbinden(p.parent_path() / "gruppe" / "buero" / p.filename()), "ok");
         fs::create_symlink("gruppe/buero/" + p.filename().string(), p);
       },
       [&](const UString& d, const UString& o) {
         return weg + d + u"\" f\u00FChrt \u00FCber eine Verkn\u00FCpfung (symbolischer Link) nach \"" + o +
                u"gruppe/buero/GEObuero.sqlite\", und SQLite kann ihm nicht folgen: Ihnen fehlt das Recht, den "
                u"Ordner \"" + o + u"gruppe\" zu durchsuchen";
       },
       {u"Es wurde nichts ver\u00E4ndert, und die B\u00FCrodatenbank kann dort liegen; entfernen Sie die "
        u"Verkn\u00FCpfung nicht.",
        u"Geben Sie sich das Recht, den Ordner \""},
       keinNeuerStart, "gruppe"},
      {"a link through a plain file",
       [](const fs::path& p) {
         WriteBytes(p.parent_path() / "buero", "");
         fs::create_symlink("buero/" + p.filename().string(), p);
       },
       [&](const UString& d, const UString& o) {
         return weg + d + u"\" f\u00FChrt \u00FCber eine Verkn\u00FCpfung (symbolischer Link) nach \"" + o +
                u"buero/GEObuero.sqlite\", und SQLite kann ihm nicht folgen: Auf diesem Weg steht \"" + o +
                u"buero\", eine Datei, wo er einen Ordner braucht.";
       },
       {u"Berichtigen Sie das Ziel der Verkn\u00FCpfung"}, keinNeuerStart},
      {"a link to a path longer than SQLite takes",
       [&](const fs::path& p) { fs::create_symlink(lang + p.filename().string(), p); },
       [&](const UString& d, const UString& o) {
         return weg + d + u"\" f\u00FChrt \u00FCber eine Verkn\u00FCpfung (symbolischer Link) nach \"" + o +
                Utf8ToUString(lang) + u"GEObuero.sqlite\", und SQLite kann ihm nicht folgen: Dieser Pfad ist "
                u"l\u00E4nger, als SQLite den Pfad einer Datenbank annimmt.";
       },
       {u"auf einem k\u00FCrzeren Pfad"}, keinNeuerStart},
      {"a journal of 2 MiB that the super-journal names",
       [&](const fs::path& p) {
         sammel(p, [](const fs::path& j) {
           WriteBytes(j, "");
           fs::resize_file(j, std::uintmax_t{2} << 20);
         });
       },
       [&](const UString& d, const UString& o) {
         return angesehen + d + u"\" lie\u00DF sich nicht ansehen: Ihr Journal \"" + d + u"-journal\" nennt als "
                u"Sammeljournal einer Transaktion \u00FCber mehrere Datenbanken \"" + d + u"-mj01\", und dieses "
                u"nennt als Journal einer weiteren Datenbank \"" + o + u"andere.sqlite-journal\", und das ist eine "
                u"Datei von 2097152 Bytes, gr\u00F6\u00DFer, als Eignerbr\u00FCcke von einem solchen Journal liest";
       },
       {u"geh\u00F6rt es zu keiner, verschieben Sie es in einen anderen Ordner."},
       {u"weit gr\u00F6\u00DFer als jedes Sammeljournal", u"legt Eignerbr\u00FCcke eine neue"}},
      {"a named pipe that the super-journal names",
       [&](const fs::path& p) { sammel(p, [](const fs::path& j) { ASSERT_EQ(mkfifo(j.c_str(), 0644), 0); }); },
       [&](const UString& d, const UString& o) {
         return angesehen + d + u"\" lie\u00DF sich nicht ansehen: Ihr Journal \"" + d + u"-journal\" nennt als "
                u"Sammeljournal einer Transaktion \u00FCber mehrere Datenbanken \"" + d + u"-mj01\", und dieses "
                u"nennt als Journal einer weiteren Datenbank \"" + o + u"andere.sqlite-journal\", und das ist eine "
                u"benannte Pipe (FIFO), keine gew\u00F6hnliche Datei.";
       },
       {}, {}},
      {"a small damaged file on which SQLite runs out of memory",
       [](const fs::path& p) { ASSERT_TRUE(sqlitefixtures::SchemaMitKaputterGroesse(p)); },
       [&](const UString& d, const UString&) {
         return ort + d + u"\" liegt eine SQLite-Datenbank, die sich nicht lesen l\u00E4sst: Sie ist "
                u"besch\u00E4digt oder unvollst\u00E4ndig.";
       },
       {}, {u"out of memory", u"Fehlermeldung des Systems", u"ansehen"}},
      {"a header of a read version SQLite does not know",
       [](const fs::path& p) {
         ASSERT_EQ(Verbinden(p), "ok");
         std::string bytes = Bytes(p);
         bytes[19] = 3;
         WriteBytes(p, bytes);
       },
       [&](const UString& d, const UString&) {
         return ort + d + u"\" liegt eine SQLite-Datenbank, die sich nicht lesen l\u00E4sst: Ihr Kopf nennt ein "
                u"Format, das SQLite nicht kennt;";
       },
       {}, {}},
      {"a journal with holes beyond the look's bound",
       [&](const fs::path& p) {
         andere(p);
         sqlitefixtures::JournalMitLoechern(p, 1000, 65536);
       },
       [&](const UString& d, const UString&) {
         // twice what the journal takes on disk and 32 MiB, in MB rounded up
         struct stat st {};
         stat((UStringToUtf8(d) + "-journal").c_str(), &st);
         const std::int64_t iGrenze = 2 * std::int64_t{st.st_blocks} * 512 + (std::int64_t{32} << 20);
         return angesehen + d + u"\" lie\u00DF sich nicht ansehen: Ihr Journal \"" + d + u"-journal\" verlangt zum "
                u"Lesen weit mehr Speicher, als es auf dem Datentr\u00E4ger belegt: Eignerbr\u00FCcke h\u00E4lt beim "
                u"Ansehen h\u00F6chstens " + IntToStr((iGrenze + (1 << 20) - 1) >> 20) + u" MB im Speicher";
       },
       {}, {}},
      {"another user's log index beside a file still to be made",
       [](const fs::path& p) {
         fs::permissions(p.parent_path(), fs::perms::all);
         WriteBytes(p.string() + "-shm", std::string(32768, '\0'));
         ASSERT_EQ(chmod((p.string() + "-shm").c_str(), 0644), 0);
       },
       [](const UString& d, const UString&) {
         return u"Die eingebettete B\u00FCrodatenbank \"" + d + u"\" l\u00E4sst sich nicht \u00F6ffnen: Ihnen fehlt "
                u"das Recht, \"" + d + u"-shm\" zu schreiben.";
       },
       {}, {}, nullptr, true},
      {"another user's log index beside a file of zero bytes",
       [](const fs::path& p) {
         fs::permissions(p.parent_path(), fs::perms::all);
         WriteBytes(p, "");
         ASSERT_EQ(chmod(p.c_str(), 0666), 0);
         WriteBytes(p.string() + "-shm", std::string(32768, '\0'));
         ASSERT_EQ(chmod((p.string() + "-shm").c_str(), 0644), 0);
       },
       [](const UString& d, const UString&) {
         return u"Die eingebettete B\u00FCrodatenbank \"" + d + u"\" l\u00E4sst sich nicht \u00F6ffnen: Ihnen fehlt "
                u"das Recht, \"" + d + u"-shm\" zu schreiben.";
       },
       {}, {}, nullptr, true},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    if (f.oRoot && getuid() != 0) continue;
    const fs::path ordner = dir / ("halt" + std::to_string(++n));
    fs::create_directories(ordner);
    const fs::path datei = ordner / "GEObuero.sqlite";
    ASSERT_NO_FATAL_FAILURE(f.anlegen(datei));
    // everything below the folder, as it lies
    const auto alles = [&ordner] {
      std::vector<std::string> v = sqlitefixtures::Inhalt(ordner);
      for (const fs::directory_entry& e : fs::recursive_directory_iterator(ordner))
        if (e.is_directory() && !e.is_symlink()) {
          const std::vector<std::string> darin = sqlitefixtures::Inhalt(e.path());
          v.insert(v.end(), darin.begin(), darin.end());
        }
      return v;
    };
    const std::vector<std::string> vorher = alles();
    if (f.gesperrt != nullptr) {
      ASSERT_EQ(chmod((ordner / f.gesperrt).c_str(), 0), 0);
    }
    const UString text = Utf8ToUString(TextAlsBenutzer(benutzer, [&] { return Verbinden(datei); }));
    if (f.gesperrt != nullptr) chmod((ordner / f.gesperrt).c_str(), 0755);
    EXPECT_EQ(text.rfind(f.anfang(U(datei), U(ordner) + u"/"), 0), 0u) << UStringToUtf8(text);
    for (const char16_t* auch : f.auch) EXPECT_NE(text.find(auch), UString::npos) << UStringToUtf8(text);
    for (const char16_t* nie : f.nie) EXPECT_EQ(text.find(nie), UString::npos) << UStringToUtf8(text);
    EXPECT_EQ(alles(), vorher);
  }
}

// A new database in a folder the user may not write is told as the missing right, in German, with
// what to do; nothing is made.
TEST_F(ConnectTest, ANewDatabaseInAFolderTheUserMayNotWriteIsToldSo) {
  const uid_t benutzer = getuid() == 0 ? 65534 : getuid();
  const fs::path ordner = dir / "gesperrt", datei = ordner / "GEObuero.sqlite";
  fs::create_directories(ordner);
  ASSERT_EQ(chmod(ordner.c_str(), 0555), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  if (getuid() != 0 && access(ordner.c_str(), W_OK) == 0) GTEST_SKIP() << "the user writes every folder";
  const UString text = Utf8ToUString(TextAlsBenutzer(benutzer, [&] { return Verbinden(datei); }));
  chmod(ordner.c_str(), 0755);
  EXPECT_EQ(text.rfind(u"Die eingebettete B\u00FCrodatenbank \"" + U(datei) + u"\" l\u00E4sst sich nicht anlegen: "
                       u"Ihnen fehlt das Recht, in ihrem Ordner \"" + U(ordner) + u"\" zu schreiben.\r\n\r\nEs wurde "
                       u"nichts ver\u00E4ndert.",
                       0),
            0u)
      << UStringToUtf8(text);
  EXPECT_TRUE(fs::is_empty(ordner));
}
