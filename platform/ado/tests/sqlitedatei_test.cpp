#include "platform/ado/sqlitedatei.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/sqlitebibliothek.h"
#include "platform/ado/tests/sqlitefixtures.h"
#include "platform/rtl.h"

namespace fs = std::filesystem;

namespace {

fs::path TempPath(const char* name) {
  return fs::temp_directory_path() / (std::string("qvtado_") + std::to_string(getpid()) + "_" + name);
}

UString U(const fs::path& p) { return Utf8ToUString(p.string()); }

// The database path of a table's case number n: "db.sqlite" in a folder of its own below wurzel.
fs::path FallDatei(const fs::path& wurzel, int n) {
  fs::create_directories(wurzel / std::to_string(n));
  return wurzel / std::to_string(n) / "db.sqlite";
}

// An empty folder of the test's own, made anew.
fs::path NeuerOrdner(const char* name) {
  const fs::path dir = TempPath(name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void Sql(const fs::path& datei, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(datei.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The look at datei in a child process (see sqlitefixtures::TextImKind), told as a line: its kind,
// what lies there, the file beside it that is meant (from the folder on), its error and the
// child's peak memory beyond what it had before the look, in MB.
sqlitefixtures::TKindAntwort AnsehenImKind(const fs::path& datei) {
  return sqlitefixtures::TextImKind([&datei] {
    auto speicher = [](const char* feld) {  // kB from /proc/self/status
      std::ifstream in("/proc/self/status");
      for (std::string zeile; std::getline(in, zeile);)
        if (zeile.rfind(feld, 0) == 0) return std::stol(zeile.substr(std::strlen(feld)));
      return 0L;
    };
    const long vorher = speicher("VmRSS:");
    const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
    const long spitze = speicher("VmHWM:");
    const UString ordner = U(datei.parent_path()) + u"/";
    const UString bei = d.Beidatei.rfind(ordner, 0) == 0 ? d.Beidatei.substr(ordner.size()) : d.Beidatei;
    return std::to_string(d.Art) + "|" + std::to_string(d.Typ) + "|" + UStringToUtf8(bei) + "|" +
           (d.oSpeicherGrenze ? "bound" : "") + "|" + (d.Fehler.empty() ? "" : "error") + "|" +
           std::to_string((spitze - vorher) / 1024);
  });
}

// The kind, what lies there, the file beside it and the memory bound of an answer, as AnsehenImKind
// tells them.
std::string Erwartet(TSQLiteDateiArt art, TDateiTyp typ, const std::string& beidatei, bool oGrenze = false) {
  return std::to_string(art) + "|" + std::to_string(typ) + "|" + beidatei + "|" + (oGrenze ? "bound" : "");
}

}  // namespace

// Only plain files are opened: what lies at the path, or at the path of its log, the log's index
// or its journal, and is something else (a named pipe would keep the open waiting for a writer for
// ever) is the answer at once, whether the file is there or not, and nothing is changed.
TEST(SqliteDateiAnsehen, WhatIsNoPlainFileIsToldAtOnceAndNeverOpened) {
  const auto fifo = [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); };
  const auto socket = [](const fs::path& p) { ASSERT_TRUE(sqlitefixtures::SocketAnlegen(p)); };
  const auto ordner = [](const fs::path& p) { fs::create_directory(p); };
  struct TFall {
    const char* name;
    bool oDatenbank;  // a database lies at the path
    const char* endung;
    std::function<void(const fs::path&)> anlegen;  // what lies at the path and the ending
    TSQLiteDateiArt art;
    TDateiTyp typ;
  };
  const TFall faelle[] = {
      {"its log a named pipe", true, "-wal", fifo, sdaKeineDatei, dtyFifo},
      {"a named pipe as the log of no file", false, "-wal", fifo, sdaKeineDatei, dtyFifo},
      {"its log's index a named pipe", true, "-shm", fifo, sdaKeineDatei, dtyFifo},
      {"its journal a named pipe", true, "-journal", fifo, sdaKeineDatei, dtyFifo},
      {"its log a socket", true, "-wal", socket, sdaKeineDatei, dtySocket},
      {"its journal a folder", true, "-journal", ordner, sdaOrdner, dtyOrdner},
      {"the path a named pipe", false, "", fifo, sdaKeineDatei, dtyFifo},
      {"the path a socket", false, "", socket, sdaKeineDatei, dtySocket},
  };
  const fs::path wurzel = TempPath("keinedatei");
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path datei = FallDatei(wurzel, ++n), dir = datei.parent_path();
    if (f.oDatenbank) Sql(datei, "CREATE TABLE A (X);");
    f.anlegen(datei.string() + f.endung);
    const std::vector<std::string> vorher = sqlitefixtures::Inhalt(dir);
    const sqlitefixtures::TKindAntwort kind = AnsehenImKind(datei);
    ASSERT_TRUE(kind.Gut());
    const std::string& antwort = kind.Text;
    EXPECT_EQ(
        antwort.rfind(Erwartet(f.art, f.typ, *f.endung != '\0' ? "db.sqlite" + std::string(f.endung) : "") + "|", 0),
        0u)
        << antwort;
    EXPECT_EQ(sqlitefixtures::Inhalt(dir), vorher);
  }
  fs::remove_all(wurzel);
}

// A hot journal costs the look memory by the pages its records hold, not by the pages they name:
// beside another program's database, a journal whose pages are holes (384 MB as it names them, a
// few MB on disk) ends the look as not taken, told as the look's bound and never as a damaged
// file, with the process's memory grown well below what the journal names; nothing is changed. A
// journal of real pages is still rolled back (see the tests of ado_test.cpp).
TEST(SqliteDateiAnsehen, AJournalWithHolesIsNotRolledBackBeyondWhatItTakesOnDisk) {
  const fs::path dir = NeuerOrdner("loecher");
  const fs::path datei = dir / "db.sqlite";
  Sql(datei, "CREATE TABLE Kunden (ID INTEGER, Name TEXT); INSERT INTO Kunden VALUES (1, 'Erster');");
  constexpr std::uint32_t kSaetze = 6000, kSeite = 65536;
  sqlitefixtures::JournalMitLoechern(datei, kSaetze, kSeite);
  struct stat st {};
  ASSERT_EQ(stat((datei.string() + "-journal").c_str(), &st), 0);
  const std::int64_t iNamen = std::int64_t{kSaetze} * kSeite;
  if (st.st_blocks * 512 > iNamen / 8) GTEST_SKIP() << "the file system keeps no holes";
  const std::vector<std::string> vorher = sqlitefixtures::Inhalt(dir);
  const sqlitefixtures::TKindAntwort kind = AnsehenImKind(datei);
  ASSERT_TRUE(kind.Gut());
  const std::string& antwort = kind.Text;
  EXPECT_EQ(antwort.rfind(Erwartet(sdaNichtAngesehen, dtyDatei, "db.sqlite-journal", true) + "||", 0), 0u)
      << antwort;
  // the answer of a child that ended well ends in the memory grown
  EXPECT_LT(std::stol(antwort.substr(antwort.rfind('|') + 1)), iNamen / 2 / (1 << 20)) << antwort;
  EXPECT_EQ(sqlitefixtures::Inhalt(dir), vorher);
  fs::remove_all(dir);
}

// A look that another program's write disturbs (its log taken into the file between the look at
// the file alone and the look with its log) is taken again and tells what the file holds now; a
// look disturbed every time ends as not taken, with no error of its own, never as a damaged file.
TEST(SqliteDateiAnsehen, ADisturbedLookIsTakenAgainAndEndsAsNotTakenWhenEveryLookIs) {
  const fs::path dir = TempPath("gestoert");
  for (const bool oImmer : {false, true}) {
    SCOPED_TRACE(oImmer ? "every look disturbed" : "the first look disturbed");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path datei = dir / "db.sqlite";
    sqlite3* db = nullptr;  // another program's, open through the look
    ASSERT_EQ(sqlite3_open(datei.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE A (X);", nullptr, nullptr, nullptr), SQLITE_OK);
    int iAufrufe = 0;
    const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei), [&](const TSQLiteDatei&) {
      if (++iAufrufe == 1 || oImmer) {
        const std::string sql = "CREATE TABLE Neu" + std::to_string(iAufrufe) + " (X); PRAGMA wal_checkpoint(RESTART);";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      }
      return false;
    });
    sqlite3_close(db);
    if (oImmer) {
      EXPECT_EQ(d.Art, sdaNichtAngesehen) << UStringToUtf8(d.Fehler);
      EXPECT_TRUE(d.Fehler.empty()) << UStringToUtf8(d.Fehler);
      EXPECT_GT(iAufrufe, 2);
    } else {
      EXPECT_EQ(d.Art, sdaDatenbank) << UStringToUtf8(d.Fehler);
      EXPECT_EQ(iAufrufe, 2);
      EXPECT_EQ(d.Tabellen, (std::vector<UString>{u"A", u"Neu1"}));
    }
  }
  fs::remove_all(dir);
}

namespace {

// A database in WAL mode whose last commits stay in its log (-wal, with -shm): the table A, then B
// and a row of B left by a writer killed before a checkpoint.
void MitCommitsImLog(const fs::path& datei) {
  ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(datei, "PRAGMA journal_mode=WAL; CREATE TABLE A (X);",
                                                  "CREATE TABLE B (X); INSERT INTO B VALUES (1);"));
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Art(const TSQLiteDatei& d) { return std::to_string(d.Art) + " " + UStringToUtf8(d.Fehler); }

}  // namespace

// A look with the log that another program's write disturbs is taken again: where a whole file read
// with its log is not whole and the other program wrote into the file meanwhile, the file and its log
// are looked at anew. Disturbed once, the look tells what the file holds now; disturbed at every look,
// it ends as the file alone is, whole, never as a log that is not the file's own.
TEST(SqliteDateiAnsehen, ALookWithTheLogThatAWriteDisturbsIsTakenAgainAndEndsWhole) {
  const fs::path dir = TempPath("gestoertlog");
  const auto mitA = [](const TSQLiteDatei& d) {
    return std::find(d.Tabellen.begin(), d.Tabellen.end(), u"A") != d.Tabellen.end();
  };
  for (const bool oImmer : {false, true}) {
    SCOPED_TRACE(oImmer ? "every look disturbed" : "the first look disturbed");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path datei = dir / "db.sqlite";
    sqlite3* db = nullptr;  // another program's, open through the look
    ASSERT_EQ(sqlite3_open(datei.c_str(), &db), SQLITE_OK);
    // the file holds A, its log drops it
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE A (X); "
                           "PRAGMA wal_checkpoint(TRUNCATE); DROP TABLE A; CREATE TABLE K (X);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // the other program writes while the look reads the file with its log; after kHoechstens writes it
    // stops, so a look that never gave up ends as a log not the file's own
    constexpr int kHoechstens = 20;
    int iStoerungen = 0;
    const TSQLiteDatei d = SQLiteDateiAnsehen(
        U(datei),
        [&](const TSQLiteDatei& gelesen) {
          if (!mitA(gelesen) && iStoerungen < (oImmer ? kHoechstens : 1)) {
            // A again, taken into the file; every time: dropped in the log again
            std::string sql = "CREATE TABLE A (X); PRAGMA wal_checkpoint(TRUNCATE);";
            if (oImmer) sql += "DROP TABLE A; CREATE TABLE B" + std::to_string(iStoerungen) + " (X);";
            ++iStoerungen;
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
          }
          return mitA(gelesen);
        },
        true);
    sqlite3_close(db);
    EXPECT_EQ(d.Art, sdaDatenbank) << Art(d);
    EXPECT_TRUE(mitA(d));
    if (oImmer) {
      EXPECT_GT(iStoerungen, 2);
      EXPECT_LT(iStoerungen, kHoechstens);
    } else {
      EXPECT_EQ(iStoerungen, 1);
      std::vector<UString> tabellen = d.Tabellen;
      std::sort(tabellen.begin(), tabellen.end());
      EXPECT_EQ(tabellen, (std::vector<UString>{u"A", u"K"}));
    }
  }
  fs::remove_all(dir);
}

// A symbolic link at the path is followed as SQLite follows it (to the file's full path name: an
// absolute link, a relative one against its folder, a chain of them), and the log beside the file
// it leads to is read with it, not what lies beside the link; nothing is changed and the link stays.
// A link to nothing, or in a circle, is told as what it is.
TEST(SqliteDateiAnsehen, ALinkIsFollowedAsSQLiteFollowsIt) {
  const fs::path wurzel = NeuerOrdner("verweis");
  const fs::path woanders = wurzel / "woanders", daten = wurzel / "daten";
  fs::create_directories(woanders);
  fs::create_directories(daten);
  const fs::path ziel = woanders / "db.sqlite";
  MitCommitsImLog(ziel);
  struct TFall {
    const char* name;
    std::function<void(const fs::path&)> anlegen;  // the link at the path
    TSQLiteDateiArt art;
    fs::path datei;  // the file the look says SQLite opens
  };
  const TFall faelle[] = {
      {"an absolute link", [&](const fs::path& p) { fs::create_symlink(ziel, p); }, sdaDatenbank, ziel},
      {"a relative link", [&](const fs::path& p) { fs::create_symlink("../woanders/db.sqlite", p); }, sdaDatenbank,
       ziel},
      {"a chain of links",
       [&](const fs::path& p) {
         fs::create_symlink("../woanders/db.sqlite", daten / "zwischen");
         fs::create_symlink("zwischen", p);
       },
       sdaDatenbank, ziel},
      {"a link to nothing", [&](const fs::path& p) { fs::create_symlink("../fehlt/db.sqlite", p); }, sdaVerweisLeer,
       wurzel / "fehlt" / "db.sqlite"},
      {"a link in a circle",
       [&](const fs::path& p) {
         fs::create_symlink("db.sqlite", daten / "zwischen");
         fs::create_symlink("zwischen", p);
       },
       sdaVerweisKreis, fs::path()},
  };
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    for (const fs::directory_entry& e : fs::directory_iterator(daten)) fs::remove(e.path());
    const fs::path verweis = daten / "db.sqlite";
    f.anlegen(verweis);
    // beside the link lies what SQLite never looks at
    ASSERT_EQ(mkfifo((verweis.string() + "-wal").c_str(), 0644), 0);
    const std::vector<std::string> vorher = sqlitefixtures::Stand(woanders), vorherDaten = sqlitefixtures::Stand(daten);
    const TSQLiteDatei d = SQLiteDateiAnsehen(U(verweis));
    EXPECT_EQ(d.Art, f.art) << Art(d);
    EXPECT_EQ(d.Datei, U(f.datei));
    if (f.art == sdaDatenbank) {
      EXPECT_EQ(d.Tabellen, (std::vector<UString>{u"A", u"B"}));
      EXPECT_TRUE(d.oLogMitCommits);
    }
    EXPECT_EQ(sqlitefixtures::Stand(woanders), vorher);
    EXPECT_EQ(sqlitefixtures::Stand(daten), vorherDaten);
  }
  fs::remove_all(wurzel);
}

// What SQLite could not open beside the file, or would destroy the database with, is told before
// anything is opened, and nothing changes: a link where it keeps its log, the log's index or its
// journal (it opens none of them through a link), one of them that is the file itself or another of
// them under a second name (SQLite would write the one over the other), and no file or an empty one
// beside a log with frames (SQLite would delete the log).
TEST(SqliteDateiAnsehen, WhatSQLiteWouldDestroyOrCannotOpenBesideTheFileIsToldFirst) {
  const auto verweis = [](const char* endung) {
    return [endung](const fs::path& p) {
      fs::remove(p.string() + endung);
      fs::create_symlink(p.filename().string() + endung + ".echt", p.string() + endung);
    };
  };
  const auto hart = [](const char* von, const char* endung) {
    return [von, endung](const fs::path& p) { fs::create_hard_link(p.string() + von, p.string() + endung); };
  };
  struct TFall {
    const char* name;
    std::function<void(const fs::path&)> anlegen;  // beside a database with commits in its log
    TSQLiteDateiArt art;
    const char* beidatei;
    const char* gleich = "";
  };
  const TFall faelle[] = {
      {"a link as its log", [&](const fs::path& p) {
         fs::rename(p.string() + "-wal", p.string() + "-wal.echt");
         verweis("-wal")(p);
       }, sdaBeidateiVerweis, "-wal"},
      {"a link to nothing as its log's index", verweis("-shm"), sdaBeidateiVerweis, "-shm"},
      {"a link as its journal", verweis("-journal"), sdaBeidateiVerweis, "-journal"},
      {"the file as its log", [&](const fs::path& p) {
         fs::remove(p.string() + "-wal");
         hart("", "-wal")(p);
       }, sdaSelbeDatei, "-wal", ""},
      {"the file as its log's index", [&](const fs::path& p) {
         fs::remove(p.string() + "-shm");
         hart("", "-shm")(p);
       }, sdaSelbeDatei, "-shm", ""},
      {"the file as its journal", hart("", "-journal"), sdaSelbeDatei, "-journal", ""},
      {"the log as its index", [&](const fs::path& p) {
         fs::remove(p.string() + "-shm");
         hart("-wal", "-shm")(p);
       }, sdaSelbeDatei, "-shm", "-wal"},
      {"an empty file beside a log with frames", [](const fs::path& p) { fs::resize_file(p, 0); }, sdaLeerMitLog,
       "-wal"},
      {"no file beside a log with frames", [](const fs::path& p) { fs::remove(p); }, sdaLeerMitLog, "-wal"},
  };
  const fs::path wurzel = NeuerOrdner("beidateien");
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path datei = FallDatei(wurzel, ++n), dir = datei.parent_path();
    MitCommitsImLog(datei);
    f.anlegen(datei);
    const std::vector<std::string> vorher = sqlitefixtures::Stand(dir);
    const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
    EXPECT_EQ(d.Art, f.art) << Art(d);
    EXPECT_EQ(d.Beidatei, U(datei) + Utf8ToUString(f.beidatei));
    if (f.art == sdaSelbeDatei) {
      EXPECT_EQ(d.Gleich, U(datei) + Utf8ToUString(f.gleich));
    }
    EXPECT_EQ(sqlitefixtures::Stand(dir), vorher);
  }
  // an empty file beside an empty log, or one with its header only, is an empty database
  const fs::path dir = wurzel / "leer";
  fs::create_directories(dir);
  const fs::path datei = dir / "db.sqlite";
  WriteBytes(datei, "");
  for (const std::size_t iLog : {0, 32}) {
    WriteBytes(datei.string() + "-wal", std::string(iLog, '\x01'));
    EXPECT_TRUE(SQLiteDateiAnsehen(U(datei)).Leer());
  }
  fs::remove_all(wurzel);
}

// The look opens every file read-only as it lies: an empty log, a log with commits and a hot journal
// keep their mode (SQLite's own layer gives an empty log the database's) and, where the test runs as
// root, another user's as owner (SQLite's layer gives a root process's log and journal the
// database's owner); not even the time of their last change moves.
TEST(SqliteDateiAnsehen, TheLookChangesNothingTheSystemKeepsAboutAFile) {
  struct TFall {
    const char* name;
    std::string vorher, getoetet;
    const char* beidatei;  // given another mode and owner
  };
  std::string viele;
  for (int i = 0; i < 40; ++i) viele += "CREATE TABLE Lang" + std::to_string(i) + " (" + std::string(200, 'X') + ");";
  const TFall faelle[] = {
      {"an empty log", "PRAGMA journal_mode=WAL; CREATE TABLE A (X);", "PRAGMA wal_checkpoint(TRUNCATE);", "-wal"},
      {"a log with commits", "PRAGMA journal_mode=WAL; CREATE TABLE A (X);", "CREATE TABLE B (X);", "-wal"},
      {"a hot journal", "CREATE TABLE A (X);" + viele, "BEGIN; DROP TABLE A;", "-journal"},
  };
  const fs::path wurzel = NeuerOrdner("stand");
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path datei = FallDatei(wurzel, ++n), dir = datei.parent_path();
    ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(datei, f.vorher, f.getoetet));
    const std::string bei = datei.string() + f.beidatei;
    ASSERT_TRUE(fs::exists(bei));
    ASSERT_EQ(chmod(datei.c_str(), 0644), 0);
    ASSERT_EQ(chmod(bei.c_str(), 0600), 0);
    if (geteuid() == 0) {
      ASSERT_EQ(chown(bei.c_str(), 65534, 65534), 0);
    }
    const std::vector<std::string> vorher = sqlitefixtures::Stand(dir);
    const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
    EXPECT_EQ(d.Art, sdaDatenbank) << Art(d);
    EXPECT_EQ(sqlitefixtures::Stand(dir), vorher);
  }
  fs::remove_all(wurzel);
}

namespace {

// Watches a file for what is done to it (IN_OPEN, IN_ACCESS of inotify) by any process from now on.
// Where the system gives no watch, nothing is seen and Bereit() says so.
class TBeobachtung {
 public:
  TBeobachtung(const fs::path& p, std::uint32_t maske) : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (FFd >= 0 && inotify_add_watch(FFd, p.c_str(), maske) < 0) {
      close(FFd);
      FFd = -1;
    }
  }
  ~TBeobachtung() {
    if (FFd >= 0) close(FFd);
  }
  TBeobachtung(const TBeobachtung&) = delete;
  TBeobachtung& operator=(const TBeobachtung&) = delete;
  bool Bereit() const { return FFd >= 0; }
  // Whether anything watched for was done to the file since the watch began.
  bool Gesehen() const {
    alignas(inotify_event) char puffer[4096];
    return FFd >= 0 && read(FFd, puffer, sizeof puffer) > 0;
  }

 private:
  int FFd;
};

}  // namespace

// A hot journal may name a super-journal, which SQLite reads whole and then looks for every journal
// it names. One that is no plain file is never opened (opening a named pipe to read lets a writer
// waiting at it go on; a look that waited for a writer would end at the child's bound), and one far
// larger than any SQLite writes is never read (a sparse file of 64 MiB cost a name looked up per
// byte): the look ends as not taken, naming it, never as damaged. A super-journal of a real size is
// read.
TEST(SqliteDateiAnsehen, AHotJournalsSuperJournalIsBoundedAndNeverWaitedFor) {
  const fs::path dir = TempPath("sammel");
  struct TFall {
    const char* name;
    std::function<void(const fs::path&)> anlegen;  // the super-journal
    bool oAbgelehnt;
    TDateiTyp typ;
    std::uint32_t nie;  // what is never done to it (inotify's events)
  };
  const TFall faelle[] = {
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, true, dtyFifo, IN_OPEN},
      {"a sparse file of 64 MiB", [](const fs::path& p) {
         WriteBytes(p, "");
         fs::resize_file(p, std::uintmax_t{64} << 20);
       }, true, dtyDatei, IN_ACCESS},
      {"a real one", [](const fs::path& p) { WriteBytes(p, p.string() + "-fehlt-journal" + std::string(1, '\0')); },
       false, dtyDatei, 0},
  };
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path datei = dir / "db.sqlite", sammel = dir / "db-mj0123";
    Sql(datei, "CREATE TABLE A (X);");
    f.anlegen(sammel);
    sqlitefixtures::JournalMitSammeljournal(datei, sammel.string());
    const std::vector<std::string> vorher = sqlitefixtures::Stand(dir);
    const TBeobachtung beobachtung(sammel, f.nie);
    const sqlitefixtures::TKindAntwort kind = AnsehenImKind(datei);
    ASSERT_TRUE(kind.Gut());
    const std::string& antwort = kind.Text;
    if (f.oAbgelehnt) {
      EXPECT_EQ(antwort.rfind(Erwartet(sdaNichtAngesehen, f.typ, "db-mj0123") + "||", 0), 0u) << antwort;
      if (beobachtung.Bereit()) {
        EXPECT_FALSE(beobachtung.Gesehen()) << (f.nie == IN_OPEN ? "opened" : "read");
      } else {
        std::cerr << "no inotify watch: only a look that waits is caught\n";
      }
    } else {
      EXPECT_EQ(antwort.rfind(Erwartet(sdaDatenbank, dtyDatei, "") + "||", 0), 0u) << antwort;
    }
    EXPECT_EQ(sqlitefixtures::Stand(dir), vorher);
  }
  fs::remove_all(dir);
}

// SQLite's answer for a header it knows as its own but cannot read (a schema format it does not
// know) tells a file that is damaged or of an unknown format, not a look that failed for now.
TEST(SqliteDateiAnsehen, AHeaderSQLiteCannotReadIsToldAsUnreadable) {
  const fs::path dir = NeuerOrdner("format");
  const fs::path datei = dir / "db.sqlite";
  Sql(datei, "CREATE TABLE A (X);");
  std::fstream f(datei, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(44);
  f.write("\0\0\0\x09", 4);  // schema format 9
  f.close();
  const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
  EXPECT_EQ(d.Art, sdaUnlesbar) << Art(d);
  EXPECT_TRUE(d.oFormatUnbekannt);
  fs::remove_all(dir);
}

// A log or its index is checked for rights only where SQLite uses them: a stale index the user may
// not read beside a database in rollback-journal mode (no log) does not keep the look from it; beside
// one in WAL mode, or one that the caller opens to write in WAL mode, it is told. (Run by root, the
// look runs as another user.)
TEST(SqliteDateiAnsehen, ALogsIndexCountsOnlyWhereSQLiteUsesIt) {
  const fs::path dir = NeuerOrdner("rechte");
  fs::permissions(dir, fs::perms::all);
  for (const auto& [oWal, oWalSchreiben] : {std::pair{false, false}, {true, false}, {false, true}}) {
    SCOPED_TRACE(oWal ? "WAL mode" : oWalSchreiben ? "to be written in WAL mode" : "rollback-journal mode");
    const fs::path datei = dir / (oWal ? "wal.sqlite" : oWalSchreiben ? "schreiben.sqlite" : "journal.sqlite");
    Sql(datei, oWal ? "PRAGMA journal_mode=WAL; CREATE TABLE A (X);" : "CREATE TABLE A (X);");
    fs::remove(datei.string() + "-wal");
    WriteBytes(datei.string() + "-shm", std::string(32768, '\0'));
    ASSERT_EQ(chmod(datei.c_str(), 0666), 0);
    ASSERT_EQ(chmod((datei.string() + "-shm").c_str(), 0), 0);
    const sqlitefixtures::TKindAntwort art = sqlitefixtures::TextImKind(
        [&] {
          return std::to_string(
              SQLiteDateiAnsehen(U(datei), [](const TSQLiteDatei&) { return true; }, oWalSchreiben).Art);
        },
        true);
    ASSERT_TRUE(art.Gut());
    EXPECT_EQ(art.Text, std::to_string(oWal || oWalSchreiben ? sdaKeinZugriff : sdaDatenbank));
  }
  fs::remove_all(dir);
}

// A file of zero bytes is made into a database in WAL mode (by the caller that opens it to write so),
// so its log and the log's index count before anything is opened, even where no log or an empty one
// lies beside it: an index the user may not read, or another user's log or index the user may not
// write, is the right missing, naming it, and nothing changes. (Run by root, the look runs as another
// user; only root makes another user's file.)
TEST(SqliteDateiAnsehen, AFileOfZeroBytesCountsItsLogBeforeAnythingIsOpened) {
  struct TFall {
    const char* name;
    const char* endung;  // beside the file, of mode modus
    mode_t modus;
    bool oSchreibrecht;  // the right missing is to write it
    bool oAnderer;       // another user's: made as root only
  };
  const TFall faelle[] = {
      {"a log's index the user may not read", "-shm", 0, false, false},
      {"another user's log's index the user may not write", "-shm", 0644, true, true},
      {"another user's empty log the user may not write", "-wal", 0644, true, true},
  };
  const fs::path wurzel = NeuerOrdner("nullbytes");
  // not whole: an empty database is made, not kept as it is
  const auto ganz = [](const TSQLiteDatei& d) { return !d.Tabellen.empty(); };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    if (f.oAnderer && geteuid() != 0) continue;
    const fs::path datei = FallDatei(wurzel, ++n), dir = datei.parent_path();
    fs::permissions(dir, fs::perms::all);
    WriteBytes(datei, "");
    ASSERT_EQ(chmod(datei.c_str(), 0666), 0);
    const fs::path bei = datei.string() + f.endung;
    WriteBytes(bei, std::string(std::string_view(f.endung) == "-shm" ? 32768 : 0, '\0'));
    ASSERT_EQ(chmod(bei.c_str(), f.modus), 0);
    const std::vector<std::string> vorher = sqlitefixtures::Stand(dir);
    const sqlitefixtures::TKindAntwort antwort = sqlitefixtures::TextImKind(
        [&] {
          const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei), ganz, true);
          return std::to_string(d.Art) + "|" + UStringToUtf8(d.Beidatei) + "|" + (d.oSchreibrecht ? "write" : "read");
        },
        true);
    ASSERT_TRUE(antwort.Gut());
    EXPECT_EQ(antwort.Text,
              std::to_string(sdaKeinZugriff) + "|" + bei.string() + "|" + (f.oSchreibrecht ? "write" : "read"));
    EXPECT_EQ(sqlitefixtures::Stand(dir), vorher);
  }
  fs::remove_all(wurzel);
}

// The locks of the system belong to a process and a file, and closing any handle of the file
// drops them all: a look at a database whose log is the file itself under a second name never opens
// that name, so a transaction this process holds open on the database keeps its lock.
TEST(SqliteDateiAnsehen, ALookKeepsTheLocksThisProcessHoldsOnTheFile) {
  const fs::path dir = NeuerOrdner("sperren");
  const fs::path datei = dir / "db.sqlite";
  Sql(datei, "CREATE TABLE A (X);");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(datei.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
  fs::create_hard_link(datei, datei.string() + "-wal");
  EXPECT_EQ(SQLiteDateiAnsehen(U(datei)).Art, sdaSelbeDatei);
  // another process sees the write lock (SQLite's reserved byte) still held
  const sqlitefixtures::TKindAntwort sperre = sqlitefixtures::TextImKind([&datei] {
    const int fd = open(datei.c_str(), O_RDWR);
    struct flock s {};
    s.l_type = F_WRLCK;
    s.l_whence = SEEK_SET;
    s.l_start = 0x40000001;
    s.l_len = 1;
    return std::string(fd < 0 || fcntl(fd, F_GETLK, &s) != 0 ? "no answer" : s.l_type != F_UNLCK ? "held" : "free");
  });
  ASSERT_TRUE(sperre.Gut());
  EXPECT_EQ(sperre.Text, "held");
  sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  fs::remove_all(dir);
}

// SQLite reads a file with whatever log or hot journal lies beside it, and would take it into the
// file. A file that is whole alone is told as whole only where it is whole with them too: its own
// log after a crash is read with it; another database's log or journal beside it is told, naming
// it, and so is a log, index or journal with a second name elsewhere (SQLite never makes one such:
// it belongs to another file, which SQLite would write through). A second name of the file itself
// (a backup made as a hard link) changes nothing. Nothing is changed.
TEST(SqliteDateiAnsehen, WhatIsNotTheFilesOwnBesideAWholeFileIsTold) {
  const fs::path wurzel = NeuerOrdner("fremdlog");
  // another program's database with commits in its log, and one with a hot journal
  const fs::path fremdLog = wurzel / "fremdlog.sqlite", fremdJournal = wurzel / "fremdjournal.sqlite";
  ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(fremdLog, "PRAGMA journal_mode=WAL; CREATE TABLE K (X);",
                                                  "CREATE TABLE L (X); INSERT INTO L VALUES (1);"));
  std::string viele;
  for (int i = 0; i < 20; ++i) viele += "CREATE TABLE Lang" + std::to_string(i) + " (" + std::string(200, 'X') + ");";
  ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(fremdJournal, "CREATE TABLE K (X);" + viele, "BEGIN; DROP TABLE K;"));
  ASSERT_TRUE(fs::exists(fremdJournal.string() + "-journal"));
  const auto kopie = [](const fs::path& von, const char* endung) {
    return [von, endung](const fs::path& p) { fs::copy_file(von.string() + endung, p.string() + endung); };
  };
  const auto hart = [](const fs::path& von, const char* endung) {
    return [von, endung](const fs::path& p) { fs::create_hard_link(von, p.string() + endung); };
  };
  struct TFall {
    const char* name;
    bool oWal;                                     // the file in WAL mode (else with a rollback journal)
    std::function<void(const fs::path&)> anlegen;  // beside the whole file
    TSQLiteDateiArt art;
    const char* beidatei = "";
  };
  const TFall faelle[] = {
      {"its own log after a crash", true, [](const fs::path& p) {
         ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(p, "", "CREATE TABLE Neu (X);"));
       }, sdaDatenbank},
      {"another database's log", true, kopie(fremdLog, "-wal"), sdaFremdesLog, "-wal"},
      {"another database's hot journal", false, kopie(fremdJournal, "-journal"), sdaFremdesLog, "-journal"},
      {"another database's log under a second name", true, hart(fremdLog.string() + "-wal", "-wal"),
       sdaBeidateiMehrfach, "-wal"},
      {"a document as its log's index", true, hart(wurzel / "vertrag.odt", "-shm"), sdaBeidateiMehrfach, "-shm"},
      {"another database's hot journal under a second name", false, hart(fremdJournal.string() + "-journal",
                                                                         "-journal"),
       sdaBeidateiMehrfach, "-journal"},
      {"a second name of the file itself", true, [](const fs::path& p) { fs::create_hard_link(p, p.string() + ".bak"); },
       sdaDatenbank},
  };
  WriteBytes(wurzel / "vertrag.odt", std::string(4096, 'V'));
  const auto ganz = [](const TSQLiteDatei& d) {
    return std::find(d.Tabellen.begin(), d.Tabellen.end(), u"A") != d.Tabellen.end();
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path datei = FallDatei(wurzel, ++n), dir = datei.parent_path();
    Sql(datei, f.oWal ? "PRAGMA journal_mode=WAL; CREATE TABLE A (X); INSERT INTO A VALUES (1);"
                      : "CREATE TABLE A (X); INSERT INTO A VALUES (1);");
    ASSERT_FALSE(fs::exists(datei.string() + "-wal"));
    f.anlegen(datei);
    const std::vector<std::string> vorher = sqlitefixtures::Stand(dir), andere = sqlitefixtures::Stand(wurzel);
    const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei), ganz, true);
    EXPECT_EQ(d.Art, f.art) << Art(d);
    if (f.art == sdaDatenbank) {
      EXPECT_TRUE(ganz(d));
    } else {
      EXPECT_EQ(d.Beidatei, U(datei) + Utf8ToUString(f.beidatei));
    }
    if (f.art == sdaFremdesLog && d.Fehler.empty()) {
      EXPECT_FALSE(ganz(d));
      EXPECT_EQ(d.Tabellen.front(), u"K");
    }
    EXPECT_EQ(sqlitefixtures::Stand(dir), vorher);
    EXPECT_EQ(sqlitefixtures::Stand(wurzel), andere);
  }
  // the own log is read with the file: what it holds counts
  const TSQLiteDatei eigen = SQLiteDateiAnsehen(U(FallDatei(wurzel, 1)), ganz, true);
  EXPECT_EQ(eigen.Tabellen, (std::vector<UString>{u"A", u"Neu"}));
  fs::remove_all(wurzel);
}

// While a file is expected at a path, SQLite opens only that file there: another one put there
// since (renamed over it) is not opened, and nothing of it changes; the file expected opens.
TEST(SqliteDateiAnsehen, AnOpenFindsOnlyTheFileExpected) {
  const fs::path dir = NeuerOrdner("erwartet");
  const fs::path datei = dir / "db.sqlite", andere = dir / "andere.sqlite";
  Sql(datei, "CREATE TABLE A (X);");
  Sql(andere, "CREATE TABLE B (X);");
  const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
  ASSERT_EQ(d.Art, sdaDatenbank) << Art(d);
  const std::string pfad = UStringToUtf8(d.Datei);
  const auto oeffnen = [&pfad]() {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(pfad.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT * FROM sqlite_master;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
  };
  {
    const TSQLiteErwarteteDatei erwartet(d);
    EXPECT_EQ(oeffnen(), SQLITE_OK);
    EXPECT_FALSE(erwartet.oAnders);
  }
  fs::rename(andere, datei);
  const std::vector<std::string> vorher = sqlitefixtures::Stand(dir);
  {
    const TSQLiteErwarteteDatei erwartet(d);
    EXPECT_EQ(oeffnen() & 0xFF, SQLITE_CANTOPEN);
    EXPECT_TRUE(erwartet.oAnders);
  }
  EXPECT_EQ(sqlitefixtures::Stand(dir), vorher);
  EXPECT_EQ(oeffnen(), SQLITE_OK);  // expected no longer
  fs::remove_all(dir);
}

namespace {

// The look at datei in a child process, as another user where the test runs as root, told as a
// line: its kind, why and where a link's way stops, where it leads and the file SQLite opens.
sqlitefixtures::TKindAntwort VerweisAlsAndererAnsehen(const fs::path& datei) {
  return sqlitefixtures::TextImKind(
      [&datei] {
        const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
        return std::to_string(d.Art) + "|" + std::to_string(d.VerweisFehler) + "|" + UStringToUtf8(d.VerweisStelle) +
               "|" + UStringToUtf8(d.VerweisZiel) + "|" + UStringToUtf8(d.Datei);
      },
      true);
}

// A chain of n relative links at p, the last leading to ziel.
void Kette(const fs::path& p, int n, const std::string& ziel) {
  for (int i = 1; i < n; ++i)
    fs::create_symlink(i == n - 1 ? ziel : p.filename().string() + "." + std::to_string(i + 1),
                       p.string() + "." + std::to_string(i));
  fs::create_symlink(p.filename().string() + ".1", p);
}

}  // namespace

// A link on the way to the file that SQLite cannot follow is told with why and where the way stops,
// and where it leads, never as a link in a circle: a link into a folder the user may not search (a
// share of another group), whether at the path or as one of its folders; a link through a plain file
// used as a folder; a link to a path longer than SQLite takes. A chain longer than SQLite follows is
// still a circle, and a long chain SQLite follows is followed. Nothing changes.
TEST(SqliteDateiAnsehen, ALinkSQLiteCannotFollowIsToldWhyAndWhere) {
  const fs::path wurzel = NeuerOrdner("unterbrochen");
  std::string lang;
  for (int i = 0; i < 260; ++i) lang += "d/";
  struct TFall {
    const char* name;
    std::function<fs::path(const fs::path&)> anlegen;  // in the case's folder; the path to look at
    TSQLiteDateiArt art;
    int fehler;
    const char* stelle;  // below the case's folder
    std::string ziel;    // below the case's folder
    const char* datei = "";
  };
  const auto gesperrt = [](const fs::path& o) {  // the database in a folder the user may not search
    fs::create_directories(o / "gruppe" / "buero");
    Sql(o / "gruppe" / "buero" / "db.sqlite", "CREATE TABLE A (X);");
    EXPECT_EQ(chmod((o / "gruppe").c_str(), 0), 0);
  };
  const TFall faelle[] = {
      {"a link into a folder the user may not search",
       [&](const fs::path& o) {
         gesperrt(o);
         fs::create_symlink("gruppe/buero/db.sqlite", o / "db.sqlite");
         return o / "db.sqlite";
       },
       sdaVerweisUnterbrochen, EACCES, "gruppe", "gruppe/buero/db.sqlite"},
      {"a folder of the path a link into a folder the user may not search",
       [&](const fs::path& o) {
         gesperrt(o);
         fs::create_symlink("gruppe/buero", o / "freigabe");
         return o / "freigabe" / "db.sqlite";
       },
       sdaVerweisUnterbrochen, EACCES, "gruppe", "gruppe/buero/db.sqlite"},
      {"a link through a plain file",
       [](const fs::path& o) {
         Sql(o / "buero", "CREATE TABLE A (X);");
         fs::create_symlink("buero/db.sqlite", o / "db.sqlite");
         return o / "db.sqlite";
       },
       sdaVerweisUnterbrochen, ENOTDIR, "buero", "buero/db.sqlite"},
      {"a link to a path longer than SQLite takes",
       [&](const fs::path& o) {
         fs::create_symlink(lang + "db.sqlite", o / "db.sqlite");
         return o / "db.sqlite";
       },
       sdaVerweisUnterbrochen, ENAMETOOLONG, "", lang + "db.sqlite"},
      {"a chain longer than SQLite follows",
       [](const fs::path& o) {
         Sql(o / "ziel.sqlite", "CREATE TABLE A (X);");
         Kette(o / "db.sqlite", 210, "ziel.sqlite");
         return o / "db.sqlite";
       },
       sdaVerweisKreis, 0, "", ""},
      {"a chain SQLite follows",
       [](const fs::path& o) {
         Sql(o / "ziel.sqlite", "CREATE TABLE A (X);");
         Kette(o / "db.sqlite", 150, "ziel.sqlite");
         return o / "db.sqlite";
       },
       sdaDatenbank, 0, "", "", "ziel.sqlite"},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path ordner = wurzel / std::to_string(++n);
    fs::create_directories(ordner);
    const fs::path pfad = f.anlegen(ordner);
    const std::string o = ordner.string() + "/";
    const std::vector<std::string> vorher = sqlitefixtures::Inhalt(ordner);
    const sqlitefixtures::TKindAntwort antwort = VerweisAlsAndererAnsehen(pfad);
    if (fs::exists(ordner / "gruppe")) fs::permissions(ordner / "gruppe", fs::perms(0755));
    ASSERT_TRUE(antwort.Gut());
    const auto unter = [&o](const std::string& s) { return s.empty() ? s : o + s; };
    const std::string erwartet = std::to_string(f.art) + "|" + std::to_string(f.fehler) + "|" + unter(f.stelle) + "|" +
                                 unter(f.ziel) + "|" + unter(f.datei);
    EXPECT_EQ(antwort.Text, erwartet);
    EXPECT_EQ(sqlitefixtures::Inhalt(ordner), vorher);
  }
  fs::remove_all(wurzel);
}

namespace {

// A database with the table A at p, made at a short path and moved there.
void DatenbankHin(const fs::path& p) {
  const fs::path kurz = TempPath("kurz.sqlite");
  Sql(kurz, "CREATE TABLE A (X);");
  fs::rename(kurz, p);
}

// Whether SQLite makes a database at p (and a table in it).
bool SQLiteLegtAn(const fs::path& p) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "CREATE TABLE A (X);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc == SQLITE_OK;
}

}  // namespace

// A path longer than SQLite takes a database's path (its full path name, and the name of its journal
// beside it, must fit SQLite's layer of the system) is told as that, with the bytes SQLite takes,
// whether a file lies there or not; nothing at it is looked at or changed. SQLite makes a database at
// a path of those bytes and refuses one a byte longer. Reached through a link, such a path is a way
// SQLite cannot follow, told with where it leads.
TEST(SqliteDateiAnsehen, APathLongerThanSQLiteTakesIsToldAsThat) {
  const fs::path wurzel = NeuerOrdner("lang");
  const TSQLiteDatei weit = SQLiteDateiAnsehen(U(sqlitefixtures::PfadMitLaenge(wurzel / "weit", 1000, "db.sqlite")));
  ASSERT_EQ(weit.Art, sdaPfadZuLang) << Art(weit);
  const auto iGrenze = static_cast<std::size_t>(weit.iGrenze);
  ASSERT_GT(iGrenze, 255u);
  const fs::path laengste = sqlitefixtures::PfadMitLaenge(wurzel / "grenze", iGrenze, "db.sqlite");
  EXPECT_TRUE(SQLiteLegtAn(laengste));
  const fs::path eins = sqlitefixtures::PfadMitLaenge(wurzel / "eins", iGrenze + 1, "db.sqlite");
  EXPECT_FALSE(SQLiteLegtAn(eins));
  ASSERT_TRUE(fs::is_empty(eins.parent_path()));
  struct TFall {
    const char* name;
    std::function<fs::path(const fs::path&)> anlegen;  // in the case's folder; the path to look at
    TSQLiteDateiArt art;
  };
  const TFall faelle[] = {
      {"nothing at a path a byte too long",
       [&](const fs::path& o) { return sqlitefixtures::PfadMitLaenge(o, iGrenze + 1, "db.sqlite"); }, sdaPfadZuLang},
      {"a database at a path a byte too long",
       [&](const fs::path& o) {
         const fs::path p = sqlitefixtures::PfadMitLaenge(o, iGrenze + 1, "db.sqlite");
         DatenbankHin(p);
         return p;
       },
       sdaPfadZuLang},
      {"a database at a path far too long",
       [&](const fs::path& o) {
         const fs::path p = sqlitefixtures::PfadMitLaenge(o, 1000, "db.sqlite");
         DatenbankHin(p);
         return p;
       },
       sdaPfadZuLang},
      {"a database at the longest path SQLite takes", [&](const fs::path&) { return laengste; }, sdaDatenbank},
      {"a link to a path a byte too long",
       [&](const fs::path& o) {
         const fs::path p = sqlitefixtures::PfadMitLaenge(o, iGrenze + 1, "db.sqlite");
         DatenbankHin(p);
         fs::create_symlink(p, o / "db.sqlite");
         return o / "db.sqlite";
       },
       sdaVerweisUnterbrochen},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path ordner = wurzel / std::to_string(++n);
    fs::create_directories(ordner);
    const fs::path pfad = f.anlegen(ordner);
    // the folder the path leads to: where the link leads, else the path's own
    const fs::path ziel = fs::is_symlink(pfad) ? fs::read_symlink(pfad) : pfad;
    const std::vector<std::string> vorher = sqlitefixtures::Inhalt(ziel.parent_path());
    const TSQLiteDatei d = SQLiteDateiAnsehen(U(pfad));
    EXPECT_EQ(d.Art, f.art) << Art(d);
    if (f.art == sdaPfadZuLang) {
      EXPECT_EQ(d.iGrenze, weit.iGrenze);
      EXPECT_EQ(d.Datei, UString());
    } else if (f.art == sdaVerweisUnterbrochen) {
      EXPECT_EQ(d.VerweisFehler, ENAMETOOLONG);
      EXPECT_EQ(d.VerweisStelle, UString());
      EXPECT_EQ(d.VerweisZiel, U(ziel));
    } else {
      EXPECT_EQ(d.Tabellen, std::vector<UString>{u"A"});
    }
    EXPECT_EQ(sqlitefixtures::Inhalt(ziel.parent_path()), vorher);
  }
  fs::remove_all(wurzel);
}

// A super-journal names the journals of the other databases of its transaction, and SQLite opens
// each of them as it opens the super-journal: one the look refuses (no plain file, or larger than
// the look reads of such a journal) is told as that journal, with what lies there and its size,
// beside the super-journal that names it; where the look refuses the super-journal itself, no
// journal is named. Nothing changes.
TEST(SqliteDateiAnsehen, AJournalTheSuperJournalNamesIsToldAsThatJournal) {
  const fs::path wurzel = NeuerOrdner("benannt");
  const auto gross = [](const fs::path& p) {
    WriteBytes(p, "");
    fs::resize_file(p, std::uintmax_t{2} << 20);
  };
  struct TFall {
    const char* name;
    std::function<void(const fs::path&)> benannt;  // the journal of another database it names
    bool oSammelGross;                             // the super-journal itself of 2 MiB
    TDateiTyp typ;
    std::int64_t iGroesse;
  };
  const TFall faelle[] = {
      {"a journal of 2 MiB", gross, false, dtyDatei, std::int64_t{2} << 20},
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false, dtyFifo, 0},
      {"a super-journal of 2 MiB", gross, true, dtyDatei, std::int64_t{2} << 20},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path datei = FallDatei(wurzel, ++n), dir = datei.parent_path();
    const fs::path sammel = dir / "db-mj01", anderes = dir / "andere.sqlite-journal";
    Sql(datei, "CREATE TABLE A (X);");
    f.benannt(anderes);
    if (f.oSammelGross) {
      gross(sammel);
    } else {
      WriteBytes(sammel, anderes.string() + std::string(1, '\0'));
    }
    sqlitefixtures::JournalMitSammeljournal(datei, sammel.string());
    const std::vector<std::string> vorher = sqlitefixtures::Stand(dir);
    const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
    EXPECT_EQ(d.Art, sdaNichtAngesehen) << Art(d);
    EXPECT_TRUE(d.oSammeljournal);
    EXPECT_EQ(d.Beidatei, U(sammel));
    EXPECT_EQ(d.BenanntesJournal, f.oSammelGross ? UString() : U(anderes));
    EXPECT_EQ(d.Typ, f.typ);
    EXPECT_EQ(d.iAbgelehnt, f.iGroesse);
    EXPECT_EQ(sqlitefixtures::Stand(dir), vorher);
  }
  fs::remove_all(wurzel);
}

// SQLite opens no super-journal through a symbolic link: it takes the hot journal back, then fails
// to open the link and leaves the database unread. The look acts as SQLite does: it does not read
// the super-journal through the link but ends as not taken, naming the link; nothing changes.
TEST(SqliteDateiAnsehen, ASuperJournalThatIsALinkIsNotReadThroughIt) {
  const fs::path wurzel = NeuerOrdner("sammelverweis");
  const auto anlegen = [](const fs::path& dir) {
    fs::create_directories(dir);
    Sql(dir / "db.sqlite", "CREATE TABLE A (X);");
    WriteBytes(dir / "echt-mj01", (dir / "fehlt-journal").string() + std::string(1, '\0'));
    fs::create_symlink("echt-mj01", dir / "db-mj01");
    sqlitefixtures::JournalMitSammeljournal(dir / "db.sqlite", (dir / "db-mj01").string());
  };
  // what SQLite itself does, on a copy
  const fs::path kopie = wurzel / "kopie";
  anlegen(kopie);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((kopie / "db.sqlite").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "SELECT * FROM sqlite_master;", nullptr, nullptr, nullptr), SQLITE_CANTOPEN);
  EXPECT_EQ(sqlite3_system_errno(db), ELOOP);
  sqlite3_close(db);
  const fs::path dir = wurzel / "ansehen";
  anlegen(dir);
  const std::vector<std::string> vorher = sqlitefixtures::Stand(dir);
  const TSQLiteDatei d = SQLiteDateiAnsehen(U(dir / "db.sqlite"));
  EXPECT_EQ(d.Art, sdaNichtAngesehen) << Art(d);
  EXPECT_TRUE(d.oSammeljournal);
  EXPECT_EQ(d.Beidatei, U(dir / "db-mj01"));
  EXPECT_EQ(sqlitefixtures::Stand(dir), vorher);
  fs::remove_all(wurzel);
}

// A small damaged file on which SQLite answers "out of memory" while it reads the schema (a record's
// size read from broken bytes) is damaged, not a look that failed, and SQLite's answer is not passed
// on as the reason: the machine has memory enough.
TEST(SqliteDateiAnsehen, ASmallFileSQLiteRunsOutOfMemoryOnIsDamaged) {
  const fs::path dir = NeuerOrdner("speicher");
  const fs::path datei = dir / "db.sqlite";
  ASSERT_TRUE(sqlitefixtures::SchemaMitKaputterGroesse(datei));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(datei.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "SELECT * FROM sqlite_master;", nullptr, nullptr, nullptr), SQLITE_NOMEM);
  sqlite3_close(db);
  const std::vector<std::string> vorher = sqlitefixtures::Stand(dir);
  const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
  EXPECT_EQ(d.Art, sdaUnlesbar) << Art(d);
  EXPECT_FALSE(d.oFormatUnbekannt);
  EXPECT_EQ(d.Fehler, UString());
  EXPECT_EQ(sqlitefixtures::Stand(dir), vorher);
  fs::remove_all(dir);
}

// The header's read version counts as its schema format does: a file of read version 3, which SQLite
// refuses, is of a format SQLite does not know; one of write version 3 only keeps SQLite from writing
// and is read.
TEST(SqliteDateiAnsehen, AHeadersReadVersionSQLiteDoesNotKnowIsAnUnknownFormat) {
  const fs::path dir = NeuerOrdner("version");
  for (const auto& [iByte, art] : {std::pair{19, sdaUnlesbar}, {18, sdaDatenbank}}) {
    SCOPED_TRACE(iByte == 19 ? "read version 3" : "write version 3");
    const fs::path datei = dir / ("db" + std::to_string(iByte) + ".sqlite");
    Sql(datei, "CREATE TABLE A (X);");
    std::fstream f(datei, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(iByte);
    f.put('\x03');
    f.close();
    const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
    EXPECT_EQ(d.Art, art) << Art(d);
    EXPECT_EQ(d.oFormatUnbekannt, art == sdaUnlesbar);
  }
  fs::remove_all(dir);
}
