// SQLite opening the file a look saw (TSQLiteErwarteteDatei): what came at the path, on the way
// or beside the file since the look is neither opened, read, rolled back nor deleted, and the
// open fails telling so; what the look saw, and what SQLite makes itself, opens as ever.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ado/sqlitebibliothek.h"
#include "platform/ado/sqlitedatei.h"
#include "platform/ado/sqliteerwartet.h"
#include "platform/ado/sqlitesperre.h"
#include "platform/ado/tests/sqlitefixtures.h"

namespace fs = std::filesystem;

namespace {

UString U(const fs::path& p) { return Utf8ToUString(p.string()); }

// An empty folder of the test's own, made anew.
fs::path NeuerOrdner(const char* name) {
  const fs::path dir =
      fs::temp_directory_path() / (std::string("qvtado_") + std::to_string(getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void Sql(const fs::path& datei, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(datei.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A file of zero bytes: an empty database.
void LeereDatei(const fs::path& datei) {
  const int fd = open(datei.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
}

// The file the look d saw opened as the embedded database opens it: SQLite's connection on the
// followed path while the file is expected, sql run on it (the first read), and on a failure closed
// without a checkpoint. Told as a line: "ok" or "failed", "anders" where something was refused, the
// path refused first (from d's folder on), the rows sql gave. oGehen: the way is walked folder by
// folder.
std::string OeffnenHier(const TSQLiteDatei& d, const std::string& sql, bool oGehen) {
  ErwartetNurGehen(oGehen);
  const std::string pfad = UStringToUtf8(d.Datei);
  const TSQLiteErwarteteDatei erwartet(d);
  sqlite3* db = nullptr;
  std::string zeilen;
  int rc = sqlite3_open_v2(pfad.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(
        db, sql.c_str(),
        [](void* p, int n, char** werte, char**) {
          for (int i = 0; i < n; ++i) *static_cast<std::string*>(p) += std::string(werte[i] ? werte[i] : "") + ";";
          return 0;
        },
        &zeilen, nullptr);
  if (rc != SQLITE_OK || erwartet.oAnders) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(db);
  const std::string ordner = fs::path(pfad).parent_path().string() + "/";
  std::string abgelehnt = erwartet.sAbgelehnt;
  if (abgelehnt.rfind(ordner, 0) == 0) abgelehnt.erase(0, ordner.size());
  return std::string(rc == SQLITE_OK ? "ok" : "failed") + "|" + (erwartet.oAnders ? "anders" : "") + "|" + abgelehnt +
         "|" + zeilen;
}

// OeffnenHier in a child process (see sqlitefixtures::TextImKind).
sqlitefixtures::TKindAntwort Oeffnen(const TSQLiteDatei& d, const std::string& sql, bool oGehen) {
  return sqlitefixtures::TextImKind([&] { return OeffnenHier(d, sql, oGehen); });
}

// In a child process, as the start takes it: the look at datei with its lock on the file, then
// dazwischen (what happens between the look and the open; a check that fails there is told as
// the answer), then OeffnenHier. A child that did not end well is told as the answer too, with why.
std::string GesperrtAnsehenUndOeffnen(const fs::path& datei, const std::function<void(const TSQLiteDatei&)>& dazwischen,
                                      const std::string& sql) {
  const sqlitefixtures::TKindAntwort a = sqlitefixtures::TextImKind([&] {
    const TSQLiteDatei d = SQLiteDateiAnsehen(Utf8ToUString(datei.string()), nullptr, false,
                                              std::chrono::steady_clock::now() + std::chrono::seconds(5));
    if (d.Art != sdaDatenbank || !d.Sperre) return std::string("look: not locked");
    // what fails there fails in this child: told to the test through the answer
    const auto fehler = [] {
      return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    };
    const int vorher = fehler();
    dazwischen(d);
    if (fehler() != vorher) return std::string("failed between the look and the open");
    return OeffnenHier(d, sql, false);
  });
  return a.Fehler.empty() ? a.Text : "<" + a.Fehler + ">";
}

// The two ways a path is followed without a link: the kernel's in one call, and the walk.
constexpr bool kGehen[] = {false, true};
const char* Weg(bool oGehen) { return oGehen ? "walked" : "in one call"; }
// Each of them, and in one call with the file locked by the look, as the start looks.
struct TWeg {
  bool oGehen, oSperren;
};
constexpr TWeg kWege[] = {{false, false}, {true, false}, {false, true}};
std::string Weg(const TWeg& w) { return std::string(Weg(w.oGehen)) + (w.oSperren ? ", the file locked by the look" : ""); }

// Another program's database: in rollback mode with a hot journal, or in WAL mode with commits in
// its log, as a program killed in a write leaves them.
void FremdeDatenbank(const fs::path& datei, bool oWal) {
  std::string viele;
  for (int i = 0; i < 20; ++i) viele += "INSERT INTO K VALUES ('" + std::string(300, 'k') + "');";
  if (oWal)
    ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(datei, "PRAGMA journal_mode=WAL; CREATE TABLE K (X);",
                                                    "CREATE TABLE L (X); " + viele));
  else
    ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(datei, "CREATE TABLE K (X);" + viele, "BEGIN; DROP TABLE K;"));
  ASSERT_TRUE(fs::exists(datei.string() + (oWal ? "-wal" : "-journal")));
}

}  // namespace

// A link put at the path or at a folder on the way after the look leads SQLite nowhere: it would
// open another database under another path (and roll back that one's hot journal, or read its
// log). The open fails telling so, and nothing there changes.
TEST(SqliteErwartet, ALinkPutOnTheWaySinceTheLookIsNotFollowed) {
  SQLiteEinrichten();
  const fs::path wurzel = NeuerOrdner("erwartet_weg");
  struct TFall {
    const char* name;
    bool oOrdner;  // the folder replaced by a link (else the file)
    bool oWal;     // the other database in WAL mode with commits (else with a hot journal)
    bool oSelbe = false;  // the other folder holds the file itself under a second name, nothing beside it
  };
  const TFall faelle[] = {
      {"the file, by a link to a database with a hot journal", false, false},
      {"the file, by a link to a database with commits in its log", false, true},
      {"its folder, by a link to a folder with a database of the same name", true, false},
      {"its folder, by a link to a folder with a database in WAL mode of the same name", true, true},
      // SQLite would keep its log and index in the other folder, where the next look does not find them
      {"its folder, by a link to a folder with the file itself under a second name", true, true, true},
  };
  int n = 0;
  for (const bool oGehen : kGehen)
    for (const TFall& f : faelle) {
      SCOPED_TRACE(std::string(f.name) + ", " + Weg(oGehen));
      const fs::path dir = wurzel / std::to_string(++n), eigen = dir / "eigen", fremd = dir / "fremd";
      fs::create_directories(eigen);
      fs::create_directories(fremd);
      const fs::path datei = eigen / "db.sqlite";
      Sql(datei, std::string(f.oSelbe ? "PRAGMA journal_mode=WAL; " : "") + "CREATE TABLE A (X); INSERT INTO A VALUES (1);");
      if (f.oSelbe)
        fs::create_hard_link(datei, fremd / "db.sqlite");
      else
        FremdeDatenbank(fremd / "db.sqlite", f.oWal);
      const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
      ASSERT_EQ(d.Art, sdaDatenbank);
      if (f.oOrdner) {
        fs::rename(eigen, dir / "eigen.alt");
        fs::create_directory_symlink("fremd", eigen);
      } else {
        fs::rename(datei, eigen / "db.alt");
        fs::create_symlink("../fremd/db.sqlite", datei);
      }
      const std::vector<std::string> vorher = sqlitefixtures::Stand(fremd);
      const sqlitefixtures::TKindAntwort geoeffnet = Oeffnen(d, "SELECT X FROM A;", oGehen);
      ASSERT_TRUE(geoeffnet.Gut());
      EXPECT_EQ(geoeffnet.Text, "failed|anders|db.sqlite|");
      EXPECT_EQ(sqlitefixtures::Stand(fremd), vorher);
    }
  fs::remove_all(wurzel);
}

// A log, index or journal that came beside the file after the look, or that replaced the one the
// look saw, is none of the file's own: SQLite neither reads it (a log's frames), rolls it back (a
// hot journal), deletes it (a log beside an empty file) nor waits on it (a named pipe). The open
// or the first read fails telling so, and every file holds what it held.
TEST(SqliteErwartet, WhatCameBesideTheFileSinceTheLookIsNeitherReadNorDeleted) {
  SQLiteEinrichten();
  const fs::path wurzel = NeuerOrdner("erwartet_bei");
  const fs::path fremdJournal = wurzel / "fremdjournal.sqlite", fremdLog = wurzel / "fremdlog.sqlite";
  FremdeDatenbank(fremdJournal, false);
  FremdeDatenbank(fremdLog, true);
  // a copy of another database's file put beside p: made aside and renamed there, as a program puts a file
  const auto kopie = [](const fs::path& von, const char* endung) {
    return [von, endung](const fs::path& p) {
      fs::copy_file(von.string() + endung, p.string() + ".neu");
      fs::rename(p.string() + ".neu", p.string() + endung);
    };
  };
  // one beside p deleted and another database's made in its place, by a copy, as often as it takes the
  // file system to give the new one the node of the deleted one (where it does so at all)
  const auto imSelbenKnoten = [](const fs::path& von, const char* endung) {
    return [von, endung](const fs::path& p) {
      const fs::path bei = p.string() + endung;
      struct stat st {};
      ASSERT_EQ(stat(bei.c_str(), &st), 0);
      const ino_t knoten = st.st_ino;
      for (int i = 0; i < 20; ++i) {
        fs::remove(bei);
        fs::copy_file(von.string() + endung, bei);
        if (stat(bei.c_str(), &st) == 0 && st.st_ino == knoten) break;
      }
    };
  };
  enum TArt { Rollback, Wal, Leer, WalNachAbsturz, WalNachAbsturzOhneIndex, RollbackMitAltemJournal, WalMitLeeremLog };
  struct TFall {
    const char* name;
    TArt art;                                      // the file as the look sees it
    std::function<void(const fs::path&)> danach;  // what comes beside it after the look
    const char* abgelehnt;
  };
  const TFall faelle[] = {
      {"another database's hot journal beside a file in rollback mode", Rollback, kopie(fremdJournal, "-journal"),
       "-journal"},
      {"another database's hot journal beside a file in WAL mode", Wal, kopie(fremdJournal, "-journal"), "-journal"},
      {"another database's log beside a file in rollback mode", Rollback, kopie(fremdLog, "-wal"), "-wal"},
      {"another database's log beside a file in WAL mode", Wal, kopie(fremdLog, "-wal"), "-wal"},
      {"another database's log beside an empty file", Leer, kopie(fremdLog, "-wal"), "-wal"},
      {"another database's log in place of the file's own", WalNachAbsturz, kopie(fremdLog, "-wal"), "-wal"},
      {"a copy in place of its log's index", WalNachAbsturz,
       [](const fs::path& p) {
         fs::copy_file(p.string() + "-shm", p.string() + ".neu");
         fs::rename(p.string() + ".neu", p.string() + "-shm");
       },
       "-shm"},
      {"another database's log index under a second name where the look saw none", WalNachAbsturzOhneIndex,
       [&fremdLog](const fs::path& p) { fs::create_hard_link(fremdLog.string() + "-shm", p.string() + "-shm"); },
       "-shm"},
      {"a link to another database's log", Wal,
       [&fremdLog](const fs::path& p) { fs::create_symlink(fremdLog.string() + "-wal", p.string() + "-wal"); }, "-wal"},
      {"another database's hot journal made where the one the look saw was deleted", RollbackMitAltemJournal,
       imSelbenKnoten(fremdJournal, "-journal"), "-journal"},
      {"another database's log made where the one the look saw was deleted", WalMitLeeremLog,
       imSelbenKnoten(fremdLog, "-wal"), "-wal"},
      {"a named pipe as its journal", Rollback,
       [](const fs::path& p) { ASSERT_EQ(mkfifo((p.string() + "-journal").c_str(), 0644), 0); }, "-journal"},
  };
  int n = 0;
  for (const auto& [oGehen, oSperren] : kWege)
    for (const TFall& f : faelle) {
      SCOPED_TRACE(std::string(f.name) + ", " + Weg(TWeg{oGehen, oSperren}));
      const fs::path dir = wurzel / std::to_string(++n), datei = dir / "db.sqlite";
      fs::create_directories(dir);
      switch (f.art) {
        case Rollback: Sql(datei, "CREATE TABLE A (X); INSERT INTO A VALUES (1);"); break;
        case Wal: Sql(datei, "PRAGMA journal_mode=WAL; CREATE TABLE A (X); INSERT INTO A VALUES (1);"); break;
        case Leer: LeereDatei(datei); break;
        case WalNachAbsturz:
        case WalNachAbsturzOhneIndex:
          ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(datei, "PRAGMA journal_mode=WAL; CREATE TABLE A (X);",
                                                          "INSERT INTO A VALUES (1);"));
          if (f.art == WalNachAbsturzOhneIndex) fs::remove(datei.string() + "-shm");
          break;
        case RollbackMitAltemJournal:  // the journal a write left behind in PERSIST mode: not hot
          Sql(datei, "PRAGMA journal_mode=PERSIST; CREATE TABLE A (X); INSERT INTO A VALUES (1);");
          ASSERT_TRUE(fs::exists(datei.string() + "-journal"));
          break;
        case WalMitLeeremLog:  // as a checkpoint that truncates the log leaves it
          Sql(datei, "PRAGMA journal_mode=WAL; CREATE TABLE A (X); INSERT INTO A VALUES (1);");
          std::ofstream(datei.string() + "-wal").close();
          break;
      }
      const TSQLiteDatei d = oSperren ? SQLiteDateiAnsehen(U(datei), nullptr, false,
                                                           std::chrono::steady_clock::now() + std::chrono::seconds(5))
                                      : SQLiteDateiAnsehen(U(datei));
      ASSERT_EQ(d.Art, sdaDatenbank);
      ASSERT_EQ(oSperren, d.Sperre != nullptr);
      f.danach(datei);
      const std::vector<std::string> vorher = sqlitefixtures::Inhalt(dir);
      const sqlitefixtures::TKindAntwort geoeffnet = Oeffnen(d, "SELECT * FROM sqlite_master;", oGehen);
      ASSERT_TRUE(geoeffnet.Gut());
      EXPECT_EQ(geoeffnet.Text, std::string("failed|anders|db.sqlite") + f.abgelehnt + "|");
      EXPECT_EQ(sqlitefixtures::Inhalt(dir), vorher);
    }
  fs::remove_all(wurzel);
}

// Each check of SQLite's layer of the system refuses on its own what the look did not see, whatever
// SQLite asks first: looking up a journal that came since, deleting a log that came since, opening a
// journal that came since to read it, making an index where another database's came since under a
// second name, reading another file that is a named pipe (it would keep SQLite waiting) or writing
// another file, and looking at the file's path (where SQLite would take a descriptor it keeps for that
// file) when another file lies there. Nothing is changed.
TEST(SqliteErwartet, EachCheckOfTheLayerRefusesOnItsOwnWhatTheLookDidNotSee) {
  SQLiteEinrichten();
  const fs::path wurzel = NeuerOrdner("erwartet_einzeln");
  const fs::path fremd = wurzel / "fremd.sqlite";
  FremdeDatenbank(fremd, true);
  using TOpen = int (*)(const char*, int, int);
  using TStat = int (*)(const char*, struct stat*);
  // SQLite's layer's open: 0 where the file was opened
  const auto oeffnen = [](sqlite3_vfs* v, const std::string& pfad, int flags) {
    const int fd = reinterpret_cast<TOpen>(v->xGetSystemCall(v, "open"))(pfad.c_str(), flags, 0644);
    if (fd >= 0) close(fd);
    return fd >= 0 ? 0 : 1;
  };
  // another database's file under a second name beside the file
  const auto zweiterName = [&fremd](const char* von, const char* endung) {
    return [&fremd, von, endung](const fs::path& p) {
      fs::create_hard_link(fremd.string() + von, p.string() + endung);
    };
  };
  struct TFall {
    const char* name;
    std::function<void(const fs::path&)> danach;  // what comes at the path or beside it after the look
    std::function<int(sqlite3_vfs*, const std::string&)> frage;  // SQLite's call: 0 where it went through
  };
  const TFall faelle[] = {
      {"a look-up of a journal", zweiterName("", "-journal"),
       [](sqlite3_vfs* v, const std::string& p) {
         int da = 0;
         return v->xAccess(v, (p + "-journal").c_str(), SQLITE_ACCESS_EXISTS, &da) == SQLITE_OK ? 0 : 1;
       }},
      {"a delete of a log", zweiterName("-wal", "-wal"),
       [](sqlite3_vfs* v, const std::string& p) { return v->xDelete(v, (p + "-wal").c_str(), 0) == SQLITE_OK ? 0 : 1; }},
      {"an open to read a journal", zweiterName("", "-journal"),
       [&](sqlite3_vfs* v, const std::string& p) { return oeffnen(v, p + "-journal", O_RDONLY); }},
      {"an open that makes the log's index", zweiterName("-shm", "-shm"),
       [&](sqlite3_vfs* v, const std::string& p) { return oeffnen(v, p + "-shm", O_RDWR | O_CREAT); }},
      {"an open to read another file, a named pipe (a super-journal)",
       [](const fs::path& p) { ASSERT_EQ(mkfifo((p.parent_path() / "sammel").c_str(), 0644), 0); },
       [&](sqlite3_vfs* v, const std::string& p) {
         return oeffnen(v, (fs::path(p).parent_path() / "sammel").string(), O_RDONLY);
       }},
      {"an open to write another file (another database)", [](const fs::path&) {},
       [&](sqlite3_vfs* v, const std::string&) { return oeffnen(v, fremd.string(), O_RDWR); }},
      {"a look at the file's path",
       [](const fs::path& p) {
         fs::copy_file(p, p.string() + ".neu");
         fs::rename(p.string() + ".neu", p);
       },
       [](sqlite3_vfs* v, const std::string& p) {
         struct stat st {};
         return reinterpret_cast<TStat>(v->xGetSystemCall(v, "stat"))(p.c_str(), &st) == 0 ? 0 : 1;
       }},
  };
  int n = 0;
  for (const TFall& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path dir = wurzel / std::to_string(++n), datei = dir / "db.sqlite";
    fs::create_directories(dir);
    Sql(datei, "PRAGMA journal_mode=WAL; CREATE TABLE A (X);");
    const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
    ASSERT_EQ(d.Art, sdaDatenbank);
    f.danach(datei);
    const std::vector<std::string> vorher = sqlitefixtures::Inhalt(dir), fremdVorher = sqlitefixtures::Inhalt(wurzel);
    const sqlitefixtures::TKindAntwort antwort = sqlitefixtures::TextImKind([&] {
      const TSQLiteErwarteteDatei erwartet(d);
      const int durch = f.frage(sqlite3_vfs_find(nullptr), UStringToUtf8(d.Datei));
      return std::string(durch == 0 ? "through" : "refused") + (erwartet.oAnders ? "|anders" : "");
    });
    ASSERT_TRUE(antwort.Gut());
    EXPECT_EQ(antwort.Text, "refused|anders");
    EXPECT_EQ(sqlitefixtures::Inhalt(dir), vorher);
    EXPECT_EQ(sqlitefixtures::Inhalt(wurzel), fremdVorher);
  }
  fs::remove_all(wurzel);
}

// What the look saw opens as SQLite opens it: the file's own log after a crash is read, its own
// hot journal is rolled back, and the log, its index and the journal that SQLite makes itself
// (a new file switched to WAL mode, write transactions in rollback mode, each making and deleting
// its journal) are its own. Nothing is refused.
TEST(SqliteErwartet, WhatTheLookSawAndWhatSQLiteMakesOpensAsEver) {
  SQLiteEinrichten();
  const fs::path wurzel = NeuerOrdner("erwartet_eigen");
  struct TFall {
    const char* name;
    std::function<void(const fs::path&)> anlegen;
    const char* sql;
    const char* zeilen;
  };
  const TFall faelle[] = {
      {"its own log after a crash",
       [](const fs::path& p) {
         ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(p, "PRAGMA journal_mode=WAL; CREATE TABLE A (X);",
                                                         "INSERT INTO A VALUES (1); INSERT INTO A VALUES (2);"));
         ASSERT_TRUE(fs::exists(p.string() + "-wal"));
       },
       "SELECT X FROM A;", "1;2;"},
      {"its own hot journal",
       [](const fs::path& p) {
         ASSERT_TRUE(sqlitefixtures::GetoeteterSchreiber(p, "CREATE TABLE A (X); INSERT INTO A VALUES (1);",
                                                         "BEGIN; INSERT INTO A VALUES (2); DROP TABLE A;"));
         ASSERT_TRUE(fs::exists(p.string() + "-journal"));
       },
       "SELECT X FROM A;", "1;"},
      {"a new empty file switched to WAL mode",
       LeereDatei,
       "PRAGMA journal_mode=WAL; CREATE TABLE A (X); INSERT INTO A VALUES (1); SELECT X FROM A;", "wal;1;"},
      {"write transactions in rollback mode", [](const fs::path& p) { Sql(p, "CREATE TABLE A (X);"); },
       "INSERT INTO A VALUES (1); BEGIN; INSERT INTO A VALUES (2); COMMIT; INSERT INTO A VALUES (3); SELECT X FROM A;",
       "1;2;3;"},
  };
  int n = 0;
  for (const TWeg& w : kWege)
    for (const TFall& f : faelle) {
      SCOPED_TRACE(std::string(f.name) + ", " + Weg(w));
      const fs::path dir = wurzel / std::to_string(++n), datei = dir / "db.sqlite";
      fs::create_directories(dir);
      f.anlegen(datei);
      if (w.oSperren) {
        // the look's lock is given up once SQLite holds its own: SQLite takes the file for itself
        // to roll back a journal or to switch its mode
        EXPECT_EQ(GesperrtAnsehenUndOeffnen(datei, [](const TSQLiteDatei&) {}, f.sql), std::string("ok|||") + f.zeilen);
        EXPECT_FALSE(fs::exists(datei.string() + "-journal"));
        continue;
      }
      const TSQLiteDatei d = SQLiteDateiAnsehen(U(datei));
      ASSERT_EQ(d.Art, sdaDatenbank);
      const sqlitefixtures::TKindAntwort geoeffnet = Oeffnen(d, f.sql, w.oGehen);
      ASSERT_TRUE(geoeffnet.Gut());
      EXPECT_EQ(geoeffnet.Text, std::string("ok|||") + f.zeilen);
      // what SQLite took in stays: the file holds it without a log or journal beside it
      EXPECT_FALSE(fs::exists(datei.string() + "-journal"));
    }
  fs::remove_all(wurzel);
}

// What another program sharing the file does under SQLite's locks between the look (which locks the
// file as SQLite's readers lock it) and the open is neither refused nor lost: the journal of its
// running write in rollback mode, which SQLite waits for and never reads; its last close in WAL
// mode, which leaves the log and its index the look saw in place (the file is not its own then),
// and a new connection of it that commits into them.
TEST(SqliteErwartet, WhatAnotherProgramDoesUnderSQLitesLocksMeanwhileIsNotRefused) {
  SQLiteEinrichten();
  const fs::path wurzel = NeuerOrdner("erwartet_kollege");
  const auto anzahl = [](const fs::path& datei) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    int n = -1;
    if (sqlite3_open(datei.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM A;", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
  };
  {
    SCOPED_TRACE("rollback mode: the journal of its running write");
    const fs::path datei = wurzel / "rollback.sqlite";
    Sql(datei, "CREATE TABLE A (X); INSERT INTO A VALUES (1);");
    sqlitefixtures::TKollege k(datei);
    ASSERT_EQ(k.Schritt("<open>"), "ok");
    EXPECT_EQ(GesperrtAnsehenUndOeffnen(
                  datei,
                  [&](const TSQLiteDatei& d) {
                    EXPECT_FALSE(d.Journal.Da());
                    EXPECT_EQ(k.Schritt("BEGIN IMMEDIATE; INSERT INTO A VALUES (2);"), "ok");
                    EXPECT_TRUE(fs::exists(datei.string() + "-journal"));
                  },
                  "SELECT COUNT(*) FROM A;"),
              "ok|||1;");
    EXPECT_EQ(k.Schritt("COMMIT;"), "ok");
    EXPECT_EQ(k.Schritt("<close>"), "ok");
    EXPECT_EQ(anzahl(datei), 2);
  }
  {
    SCOPED_TRACE("WAL mode: its last close and a new connection");
    const fs::path datei = wurzel / "wal.sqlite";
    Sql(datei, "PRAGMA journal_mode=WAL; CREATE TABLE A (X); INSERT INTO A VALUES (1);");
    sqlitefixtures::TKollege k(datei);
    ASSERT_EQ(k.Schritt("<open>"), "ok");
    ASSERT_EQ(k.Schritt("INSERT INTO A VALUES (2);"), "ok");
    EXPECT_EQ(GesperrtAnsehenUndOeffnen(
                  datei,
                  [&](const TSQLiteDatei& d) {
                    ASSERT_TRUE(d.Wal.Da() && d.Shm.Da());
                    EXPECT_EQ(k.Schritt("<close>"), "ok");
                    for (const auto& [endung, kennung] : {std::pair{"-wal", &d.Wal}, std::pair{"-shm", &d.Shm}}) {
                      struct stat st {};
                      EXPECT_EQ(stat((datei.string() + endung).c_str(), &st), 0) << endung << " deleted";
                      EXPECT_EQ(st.st_ino, kennung->iKnoten) << endung;
                    }
                    for (const char* schritt : {"<open>", "INSERT INTO A VALUES (3);", "<close>"})
                      EXPECT_EQ(k.Schritt(schritt), "ok") << schritt;
                  },
                  "SELECT COUNT(*) FROM A;"),
              "ok|||3;");
    EXPECT_EQ(anzahl(datei), 3);
  }
  fs::remove_all(wurzel);
}

// The look's lock is on the file the look holds, even where another file lies at its path now,
// and even where this process keeps a descriptor of that other file for SQLite's layer to take
// again (one a lock closed while a connection of the process held the file): a lock on the other
// file would keep nothing of what the look saw in place.
TEST(SqliteErwartet, TheLooksLockIsOnTheFileTheLookHolds) {
  SQLiteEinrichten();
  const fs::path dir = NeuerOrdner("erwartet_sperre"), datei = dir / "db.sqlite", gesehen = dir / "gesehen.sqlite";
  Sql(datei, "CREATE TABLE A (X);");
  const auto halten = [](const fs::path& p) {
    const int fd = open(p.c_str(), O_PATH | O_CLOEXEC);
    struct stat st {};
    EXPECT_EQ(fstat(fd, &st), 0);
    return SQLiteKennungAus(fd, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
  };
  const TSQLiteDatei::TKennung alt = halten(datei);
  // the file the look held moved away, another one in its place, open in this process
  fs::rename(datei, gesehen);
  Sql(datei, "PRAGMA journal_mode=WAL; CREATE TABLE B (Y);");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(datei.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "SELECT * FROM B;", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  { const TSQLiteLesesperre neu(datei.string(), halten(datei), bis); }
  const TSQLiteLesesperre sperre(datei.string(), alt, bis);
  EXPECT_TRUE(sperre.Gesperrt());
  // another process asks the system who holds a lock on the range of SQLite's shared locks
  const sqlitefixtures::TKindAntwort a = sqlitefixtures::TextImKind([&] {
    const int fd = open(gesehen.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock f {};
    f.l_type = F_WRLCK;
    f.l_whence = SEEK_SET;
    f.l_start = 0x40000002;
    f.l_len = 510;
    const bool oGesperrt = fd >= 0 && fcntl(fd, F_GETLK, &f) == 0 && f.l_type != F_UNLCK && f.l_pid == getppid();
    return std::string(oGesperrt ? "locked" : "not locked");
  });
  ASSERT_TRUE(a.Gut());
  EXPECT_EQ(a.Text, "locked");
  sqlite3_close(db);
  fs::remove_all(dir);
}
