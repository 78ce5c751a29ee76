// The file layer under SQLite that gathers the log's writes (sqlitebibliothek.h): a commit is in
// the log when it returns and when other programs may see it, whatever SQLite writes after its
// last page, and a write the system refuses fails it as it fails on SQLite's own file layer.
// Under the layer lies a file layer of this test ("stoer") that passes every call on to SQLite's
// own and refuses writes where a test asks it to; it is SQLite's default before the layer is set
// up, so the layer wraps it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ado/sqlitebibliothek.h"
#include "platform/ado/sqlitedatei.h"
#include "platform/ado/tests/sqlitefixtures.h"

namespace {

std::filesystem::path TempPath(const char* name) {
  return std::filesystem::temp_directory_path() / (std::string("qvtschicht_") + std::to_string(getpid()) + "_" + name);
}

// A child process that answers lines: each line written to it goes to lauf, whose answer comes
// back as a line. It is killed when dropped, and bounded as sqlitefixtures::KindBegrenzen tells.
class TKind {
 public:
  explicit TKind(const std::function<std::string(const std::string&)>& lauf) {
    int hin[2], her[2];
    if (pipe(hin) != 0) return;
    if (pipe(her) != 0) {
      close(hin[0]);
      close(hin[1]);
      return;
    }
    pid = fork();
    if (pid == 0) {
      sqlitefixtures::KindBegrenzen();
      close(hin[1]);
      close(her[0]);
      std::string zeile;
      for (char c = 0; read(hin[0], &c, 1) == 1;) {
        if (c != '\n') {
          zeile += c;
          continue;
        }
        const std::string antwort = lauf(zeile) + "\n";
        if (write(her[1], antwort.data(), antwort.size()) != static_cast<ssize_t>(antwort.size())) _exit(1);
        zeile.clear();
      }
      _exit(0);
    }
    close(hin[0]);
    close(her[1]);
    iAn = hin[1];
    iVon = her[0];
  }
  TKind(const TKind&) = delete;
  TKind& operator=(const TKind&) = delete;
  ~TKind() {
    if (iAn >= 0) close(iAn);
    if (iVon >= 0) close(iVon);
    Toeten();
  }
  // The answer to the line; "<keine Antwort: " and why where the process ended before it answered
  // (one that hangs is ended by its bound).
  std::string Frage(const std::string& zeile) {
    const std::string s = zeile + "\n";
    if (pid <= 0) return "<keine Antwort: " + sEnde + ">";
    if (write(iAn, s.data(), s.size()) != static_cast<ssize_t>(s.size())) return KeineAntwort();
    std::string antwort;
    for (char c = 0; c != '\n';) {
      const ssize_t k = read(iVon, &c, 1);
      if (k < 0 && errno == EINTR) continue;
      if (k != 1) return KeineAntwort();
      if (c != '\n') antwort += c;
    }
    return antwort;
  }
  // Ends the process at once (SIGKILL), whatever it holds.
  void Toeten() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    sEnde = "killed by the test";
  }

 private:
  // The process ended without an answer: waited for, told with why.
  std::string KeineAntwort() {
    if (pid > 0) {
      sEnde = sqlitefixtures::KindAbwarten(pid);
      if (sEnde.empty()) sEnde = "the child ended";
      pid = -1;
    }
    return "<keine Antwort: " + sEnde + ">";
  }

  pid_t pid = -1;
  int iAn = -1, iVon = -1;
  std::string sEnde = "not started";  // why the process gives no answer once it has ended
};

// Runs sql on db: the first column of every row, joined by "|"; a failure gives "Fehler: " and
// SQLite's text.
std::string Sql(sqlite3* db, const std::string& sql) {
  std::string s;
  char* fehler = nullptr;
  const int rc = sqlite3_exec(
      db, sql.c_str(),
      [](void* p, int n, char** werte, char**) {
        auto& t = *static_cast<std::string*>(p);
        t += (t.empty() ? "" : "|") + std::string(n > 0 && werte[0] != nullptr ? werte[0] : "NULL");
        return 0;
      },
      &s, &fehler);
  if (rc != SQLITE_OK) s = "Fehler: " + std::string(fehler != nullptr ? fehler : sqlite3_errstr(rc));
  sqlite3_free(fehler);
  return s;
}

// The file layers a connection of SqlKind opens its database through: the layer (set up as
// SQLite's default by SQLiteEinrichten), SQLite's own file layer, and the test's layer alone.
enum TSchicht { scSchicht, scSQLite, scStoer };

// A child process with a connection of its own to the database at path, through schicht, that
// runs each line it is given as SQL (see Sql). vorab runs first, before anything has read the
// database. The connection waits for locks up to 5 s and never syncs (synchronous=OFF): no sync
// passes the layer's bytes on for it, and the rounds stay quick. A line that begins with "#"
// goes to befehl instead, in the child.
std::unique_ptr<TKind> SqlKind(const std::filesystem::path& path, TSchicht schicht, const std::string& vorab = "",
                               const std::function<std::string(const std::string&)>& befehl = nullptr) {
  return std::make_unique<TKind>(
      [path, schicht, vorab, befehl, db = static_cast<sqlite3*>(nullptr)](const std::string& sql) mutable {
        if (db == nullptr) {
          if (schicht == scSchicht) SQLiteEinrichten();
          if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              schicht == scSchicht  ? nullptr
                              : schicht == scSQLite ? "unix"
                                                    : "stoer") != SQLITE_OK)
            return std::string("Fehler: ") + sqlite3_errmsg(db);
          sqlite3_busy_timeout(db, 5000);
          if (!vorab.empty()) Sql(db, vorab);
          Sql(db, "PRAGMA synchronous=OFF;");
        }
        if (!sql.empty() && sql[0] == '#') return befehl ? befehl(sql) : std::string("?");
        return Sql(db, sql);
      });
}

void DatenbankEntfernen(const std::filesystem::path& path) {
  for (const char* s : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path.string() + s);
}

// ---- The file layer under the layer ------------------------------------------------------------

enum TStoerung {
  stKeine,
  stNeuerCommitKopf,  // refuse once the header of a commit frame written anew after its page
  stLog               // refuse every write to a log
};
std::atomic<int> giStoerung{stKeine};
std::atomic<int> giVerweigert{0};
sqlite3_int64 giLogEnde = 0;  // the end of what was written to a log since the disturbance was set

// Sets the disturbance, with nothing refused and nothing written so far.
void Stoeren(TStoerung s) {
  giLogEnde = 0;
  giVerweigert = 0;
  giStoerung = s;
}

sqlite3_vfs* gUnix = nullptr;

struct TStoerDatei {
  sqlite3_file basis;
  sqlite3_file* echt;
  bool oLog;
};
TStoerDatei* Von(sqlite3_file* f) { return reinterpret_cast<TStoerDatei*>(f); }
sqlite3_file* Echt(sqlite3_file* f) { return Von(f)->echt; }

int SSchreiben(sqlite3_file* f, const void* p, int n, sqlite3_int64 ab) {
  TStoerDatei* d = Von(f);
  if (d->oLog && giStoerung != stKeine) {
    const auto* b = static_cast<const unsigned char*>(p);
    const bool oCommitKopfNeu = n == 24 && ab + n < giLogEnde && (b[4] | b[5] | b[6] | b[7]) != 0;
    if (giStoerung == stLog || oCommitKopfNeu) {
      if (giStoerung == stNeuerCommitKopf) giStoerung = stKeine;
      ++giVerweigert;
      errno = EIO;
      return SQLITE_IOERR_WRITE;
    }
    giLogEnde = std::max(giLogEnde, ab + n);
  }
  return d->echt->pMethods->xWrite(d->echt, p, n, ab);
}
int SSchliessen(sqlite3_file* f) { return Echt(f)->pMethods->xClose(Echt(f)); }
int SLesen(sqlite3_file* f, void* p, int n, sqlite3_int64 ab) { return Echt(f)->pMethods->xRead(Echt(f), p, n, ab); }
int SKuerzen(sqlite3_file* f, sqlite3_int64 n) { return Echt(f)->pMethods->xTruncate(Echt(f), n); }
int SSichern(sqlite3_file* f, int flags) { return Echt(f)->pMethods->xSync(Echt(f), flags); }
int SGroesse(sqlite3_file* f, sqlite3_int64* n) { return Echt(f)->pMethods->xFileSize(Echt(f), n); }
int SSperren(sqlite3_file* f, int art) { return Echt(f)->pMethods->xLock(Echt(f), art); }
int SEntsperren(sqlite3_file* f, int art) { return Echt(f)->pMethods->xUnlock(Echt(f), art); }
int SGesperrt(sqlite3_file* f, int* o) { return Echt(f)->pMethods->xCheckReservedLock(Echt(f), o); }
int SSteuern(sqlite3_file* f, int op, void* a) { return Echt(f)->pMethods->xFileControl(Echt(f), op, a); }
int SSektor(sqlite3_file* f) { return Echt(f)->pMethods->xSectorSize(Echt(f)); }
int SEigenschaften(sqlite3_file* f) { return Echt(f)->pMethods->xDeviceCharacteristics(Echt(f)); }
int SShmAbbilden(sqlite3_file* f, int i, int n, int o, void volatile** p) {
  return Echt(f)->pMethods->xShmMap(Echt(f), i, n, o, p);
}
int SShmSperren(sqlite3_file* f, int ab, int n, int flags) {
  return Echt(f)->pMethods->xShmLock(Echt(f), ab, n, flags);
}
void SShmSchranke(sqlite3_file* f) { Echt(f)->pMethods->xShmBarrier(Echt(f)); }
int SShmFreigeben(sqlite3_file* f, int loeschen) { return Echt(f)->pMethods->xShmUnmap(Echt(f), loeschen); }
int SHolen(sqlite3_file* f, sqlite3_int64 ab, int n, void** p) { return Echt(f)->pMethods->xFetch(Echt(f), ab, n, p); }
int SZurueck(sqlite3_file* f, sqlite3_int64 ab, void* p) { return Echt(f)->pMethods->xUnfetch(Echt(f), ab, p); }

const sqlite3_io_methods kStoerMethoden = {
    3,           SSchliessen,  SLesen,        SSchreiben, SKuerzen, SSichern,       SGroesse,
    SSperren,    SEntsperren,  SGesperrt,     SSteuern,   SSektor,  SEigenschaften, SShmAbbilden,
    SShmSperren, SShmSchranke, SShmFreigeben, SHolen,     SZurueck};

int SOeffnen(sqlite3_vfs*, sqlite3_filename z, sqlite3_file* f, int flags, int* aus) {
  TStoerDatei* d = Von(f);
  d->echt = reinterpret_cast<sqlite3_file*>(d + 1);
  d->oLog = (flags & SQLITE_OPEN_WAL) != 0;
  f->pMethods = nullptr;
  const int rc = gUnix->xOpen(gUnix, z, d->echt, flags, aus);
  if (d->echt->pMethods != nullptr) f->pMethods = &kStoerMethoden;
  return rc;
}

// SQLite's default from before main on, so that every layer set up later wraps it.
const bool gStoerschicht = [] {
  static sqlite3_vfs s{};
  gUnix = sqlite3_vfs_find("unix");
  s = *gUnix;
  s.szOsFile = static_cast<int>(sizeof(TStoerDatei)) + gUnix->szOsFile;
  s.zName = "stoer";
  s.pNext = nullptr;
  s.xOpen = SOeffnen;
  return sqlite3_vfs_register(&s, 1) == SQLITE_OK;
}();

// Two writers commit to one database in turns, one to three rows a commit, now and then a
// row of several pages. Between the turns one of them or a third process checkpoints
// (PASSIVE, RESTART, TRUNCATE, or the writer itself at its commit with wal_autocheckpoint=2).
// The third process reads after every commit on SQLite's own file layer; now and then the
// writer is killed right after its commit returns, and now and then all three, so that the
// next one to open rebuilds the log's index from the file. The last read (after killing all)
// or the first that does not find every commit whole, with its round.
std::string WechselndeSchreiber(bool oSchicht) {
  const TSchicht schicht = oSchicht ? scSchicht : scSQLite;
  const std::filesystem::path path = TempPath(oSchicht ? "wechsel_schicht.sqlite" : "wechsel_sqlite.sqlite");
  DatenbankEntfernen(path);
  const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)> entfernen(
      &path, [](const std::filesystem::path* p) { DatenbankEntfernen(*p); });  // after the processes
  std::unique_ptr<TKind> schreiber[2] = {SqlKind(path, schicht), SqlKind(path, schicht)};
  std::unique_ptr<TKind> leser = SqlKind(path, scSQLite);
  std::string antwort = schreiber[0]->Frage(
      "PRAGMA journal_mode=WAL; CREATE TABLE T (ID INTEGER PRIMARY KEY, Wer INTEGER, W TEXT); "
      "CREATE INDEX T_Wer ON T (Wer);");
  if (antwort != "wal") return "anlegen: " + antwort;
  int zeilen[2] = {0, 0};
  const char* const kArten[] = {"RESTART", "PASSIVE", "auto", "TRUNCATE", ""};
  const std::string kLesen =
      "PRAGMA integrity_check; SELECT COUNT(*) FROM T WHERE Wer=0; SELECT COUNT(*) FROM T WHERE Wer=1;";
  const auto erwartet = [&] { return "ok|" + std::to_string(zeilen[0]) + "|" + std::to_string(zeilen[1]); };
  for (int runde = 0; runde < 100; ++runde) {
    const int wer = runde % 2;
    const std::string art = kArten[runde % 5];
    std::string sql = "PRAGMA wal_autocheckpoint=" + std::string(art == "auto" ? "2" : "0") + "; BEGIN IMMEDIATE;";
    const int n = 1 + runde % 3;
    for (int k = 0; k < n; ++k)
      sql += " INSERT INTO T (Wer, W) VALUES (" + std::to_string(wer) + ", printf('%.*c', " +
             std::to_string(runde % 11 == 0 ? 6000 : 20 + runde % 7 * 30) + ", 'x') || " + std::to_string(runde) + ");";
    antwort = schreiber[wer]->Frage(sql + " COMMIT;");
    if (antwort != (art == "auto" ? "2" : "0")) return "Runde " + std::to_string(runde) + ", Commit: " + antwort;
    zeilen[wer] += n;
    if (runde % 9 == 8) schreiber[wer]->Toeten();
    antwort = leser->Frage(kLesen);
    if (antwort != erwartet()) return "Runde " + std::to_string(runde) + ": " + antwort + " statt " + erwartet();
    if (runde % 9 == 8) schreiber[wer] = SqlKind(path, schicht);
    if (runde % 50 == 49) {
      for (auto* k : {&schreiber[0], &schreiber[1], &leser}) (*k)->Toeten();
      schreiber[0] = SqlKind(path, schicht);
      schreiber[1] = SqlKind(path, schicht);
      leser = SqlKind(path, scSQLite);
    }
    if (art != "" && art != "auto") {
      TKind& wo = runde / 5 % 3 == 2 ? *leser : *schreiber[runde / 5 % 3];
      antwort = wo.Frage("PRAGMA wal_checkpoint(" + art + ");");
      if (antwort != "0") return "Runde " + std::to_string(runde) + ", " + art + ": " + antwort;
    }
  }
  for (auto* k : {&schreiber[0], &schreiber[1], &leser}) (*k)->Toeten();
  antwort = SqlKind(path, scSQLite)->Frage(kLesen);
  return antwort == erwartet() ? antwort : "zuletzt: " + antwort + " statt " + erwartet();
}

// A database at path in log mode with T (ID, W), made and closed on SQLite's own file layer.
void LogDatenbank(const std::filesystem::path& path, int iSeite = 4096) {
  DatenbankEntfernen(path);
  EXPECT_EQ(SqlKind(path, scSQLite)
                ->Frage("PRAGMA page_size=" + std::to_string(iSeite) +
                        "; PRAGMA journal_mode=WAL; CREATE TABLE T (ID INTEGER PRIMARY KEY, W TEXT);"),
            "wal");
}

// A transaction larger than the page cache whose pages change again after SQLite put them into
// the log: at its commit SQLite writes the headers of its frames anew, after the commit frame's
// page, the commit frame's header last.
std::string GrosseTransaktion(int iZeilen) {
  std::string sql = "PRAGMA cache_size=8; BEGIN;";
  for (int i = 0; i < iZeilen; ++i) sql += " INSERT INTO T (W) VALUES (printf('%0300d', " + std::to_string(i) + "));";
  return sql + " UPDATE T SET W = W || 'x'; COMMIT;";
}

// The statements of the three ways a connection locks: as the program does; in exclusive
// locking mode set after a read (SQLite keeps using the log's index in -shm, takes no lock of
// it and calls the barrier); set before the first read (SQLite keeps the index in its own
// memory: no -shm, no barrier, no lock).
struct TSperrart {
  const char* name;
  const char* vorab;
  bool oGesammelt;  // the layer gathers the log's writes
};
const TSperrart kSperrarten[] = {
    {"normal", "", true},
    {"exclusive after a read", "SELECT COUNT(*) FROM sqlite_master; PRAGMA locking_mode=EXCLUSIVE;", true},
    {"exclusive before the first read", "PRAGMA locking_mode=EXCLUSIVE;", false},
};

// The writes of log files asked of the layer and passed on by it since the last call, in the
// child: "#zaehler" gives "asked passed".
std::string Zaehler(const std::string&) {
  static TSQLiteLogZaehler vorher;
  const TSQLiteLogZaehler z = SQLiteLogZaehler();
  const std::string s =
      std::to_string(z.iGefragt - vorher.iGefragt) + " " + std::to_string(z.iWeitergegeben - vorher.iWeitergegeben);
  vorher = z;
  return s;
}

}  // namespace

// A commit is in the log when it becomes visible to other connections and when it returns,
// whoever began the log anew: other programs read it whole, a killed writer keeps it. The
// writers through the layer give the figures of writers on SQLite's own file layer.
TEST(AdoSqliteLog, WritersInTurnsWithCheckpointsBetweenThemKeepEveryCommitForAReader) {
  const std::string schicht = WechselndeSchreiber(true);
  EXPECT_EQ(schicht, "ok|100|99");  // the rows each writer committed
  EXPECT_EQ(WechselndeSchreiber(false), schicht);
}

// A full disk (here the file-size limit of the writing process) met where the log grows or
// where its index (-shm) grows fails the statement as a full disk, before its commit is
// published: another program reads the database whole with the commits before it.
TEST(AdoSqliteLog, AFullDiskWhereTheLogOrItsIndexGrowsFailsTheStatement) {
  struct Fall {
    const char* name;
    int iSeite;        // page size
    rlim_t grenze;     // the file-size limit, set after the first commits
    bool oSchliessen;  // the first connection closed before (no log, no index then)
  } faelle[] = {
      {"index", 512, 3000, true},    // its first 32 KiB are made
      {"log", 4096, 100000, false},  // the log grows by a page and its header a commit
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const std::filesystem::path path = TempPath("voll.sqlite");
    DatenbankEntfernen(path);
    auto kind = std::make_unique<TKind>([&](const std::string&) {
      SQLiteEinrichten();
      sqlite3* db = nullptr;
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
      std::string s = Sql(db, "PRAGMA page_size=" + std::to_string(f.iSeite) +
                                  "; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                                  "CREATE TABLE T (ID INTEGER PRIMARY KEY, W TEXT); INSERT INTO T (W) VALUES ('a');");
      if (f.oSchliessen) {
        sqlite3_close(db);
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
      }
      signal(SIGXFSZ, SIG_IGN);
      const rlimit r{f.grenze, f.grenze};
      setrlimit(RLIMIT_FSIZE, &r);
      if (s != "wal") return s;
      int i = 0;
      while (i < 100 && (s = Sql(db, "INSERT INTO T (W) VALUES (printf('%.3000c', 'x'));")).empty()) ++i;
      // the commits that returned, and how the last statement failed
      return std::to_string(i) + "|" + s + "|" + (SQLiteDatentraegerVoll(db) ? "voll" : "nicht voll") + "|" +
             std::to_string(sqlite3_extended_errcode(db));
    });
    const std::string antwort = kind->Frage("los");
    const std::string zahl = antwort.substr(0, antwort.find('|'));
    EXPECT_EQ(antwort, zahl + "|Fehler: database or disk is full|voll|" + std::to_string(SQLITE_FULL));
    kind.reset();
    EXPECT_EQ(SqlKind(path, scSQLite)->Frage("PRAGMA integrity_check; SELECT COUNT(*) - 1 FROM T;"), "ok|" + zahl);
    DatenbankEntfernen(path);
  }
}

// A writer killed right after its commits returned, with its connection open, leaves them in the
// log in each way of locking: commits of one row each (gathered into one write each where the
// layer gathers) and a transaction larger than the page cache whose pages change again.
TEST(AdoSqliteLog, AWriterKilledWithItsConnectionOpenKeepsEveryCommit) {
  const std::filesystem::path path = TempPath("getoetet.sqlite");
  for (const TSperrart& art : kSperrarten) {
    SCOPED_TRACE(art.name);
    LogDatenbank(path);
    auto schreiber = SqlKind(path, scSchicht, art.vorab, Zaehler);
    schreiber->Frage("#zaehler");
    for (int i = 0; i < 200; ++i)
      ASSERT_EQ(schreiber->Frage("INSERT INTO T (W) VALUES ('Zeile " + std::to_string(i) + "');"), "");
    std::uint64_t iGefragt = 0, iWeitergegeben = 0;
    std::istringstream(schreiber->Frage("#zaehler")) >> iGefragt >> iWeitergegeben;
    // each commit asks for a header and a page at least; gathered, it passes one write on (the
    // first one another for the log's own header)
    EXPECT_GE(iGefragt, 400u);
    if (art.oGesammelt) {
      EXPECT_LE(iWeitergegeben, 201u);
    }
    ASSERT_EQ(schreiber->Frage(GrosseTransaktion(400)), "");
    ASSERT_EQ(schreiber->Frage("INSERT INTO T (W) VALUES ('zuletzt');"), "");
    schreiber->Toeten();
    EXPECT_EQ(SqlKind(path, scSQLite)
                  ->Frage("PRAGMA integrity_check; SELECT COUNT(*) FROM T; "
                          "SELECT SUM(W LIKE '%x') FROM T; SELECT MAX(ID) FROM T WHERE W = 'zuletzt';"),
              "ok|601|600|601");
  }
  DatenbankEntfernen(path);
}

// The system refuses to write the header of a commit frame that SQLite writes anew after the
// frame's page: the commit fails ("disk I/O error"), and the commits after it are kept when the
// writer is killed, as on SQLite's own file layer.
TEST(AdoSqliteLog, ARefusedWriteAfterTheCommitsLastPageFailsTheCommit) {
  const std::filesystem::path path = TempPath("verweigert.sqlite");
  const auto stoeren = [](const std::string& befehl) {
    if (befehl == "#stoeren") Stoeren(stNeuerCommitKopf);
    return std::to_string(giVerweigert.load());  // the writes refused
  };
  for (const bool oSchicht : {true, false}) {
    SCOPED_TRACE(oSchicht ? "through the layer" : "on SQLite's own file layer");
    for (const TSperrart& art : kSperrarten) {
      SCOPED_TRACE(art.name);
      LogDatenbank(path);
      auto schreiber = SqlKind(path, oSchicht ? scSchicht : scStoer, art.vorab, stoeren);
      ASSERT_EQ(schreiber->Frage("INSERT INTO T (W) VALUES ('vorher');"), "");
      ASSERT_EQ(schreiber->Frage("#stoeren"), "0");
      const std::string commit = schreiber->Frage(GrosseTransaktion(400));
      EXPECT_EQ(schreiber->Frage("#"), "1");  // the header was refused
      for (int i = 0; i < 3; ++i) ASSERT_EQ(schreiber->Frage("INSERT INTO T (W) VALUES ('danach');"), "");
      schreiber->Toeten();
      const std::string gelesen =
          SqlKind(path, scSQLite)
              ->Frage("PRAGMA integrity_check; SELECT COUNT(*) FROM T; SELECT COUNT(*) FROM T WHERE W = 'danach';");
      EXPECT_EQ(commit + " / " + gelesen, "Fehler: disk I/O error / ok|4|3");
    }
  }
  DatenbankEntfernen(path);
}

// A transaction rolled back after SQLite put some of its pages into the log leaves nothing held
// that could reach the file later, over the frames another program commits meanwhile at the
// same place.
TEST(AdoSqliteLog, ARolledBackTransactionLeavesNothingForLaterOverAnotherProgramsCommits) {
  const std::filesystem::path path = TempPath("zurueck.sqlite");
  LogDatenbank(path, 1024);
  auto schreiber = SqlKind(path, scSchicht);
  auto anderer = SqlKind(path, scSQLite);
  ASSERT_EQ(schreiber->Frage("INSERT INTO T (W) VALUES ('vorher'); PRAGMA wal_checkpoint(TRUNCATE);"), "0");
  std::string sql = "PRAGMA cache_size=4; BEGIN;";
  for (int i = 0; i < 40; ++i) sql += " INSERT INTO T (W) VALUES (printf('%0600d', " + std::to_string(i) + "));";
  ASSERT_EQ(schreiber->Frage(sql + " ROLLBACK;"), "");
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(anderer->Frage("INSERT INTO T (W) VALUES (printf('anderer %0300d', " + std::to_string(i) + "));"), "");
  EXPECT_EQ(schreiber->Frage("SELECT COUNT(*) FROM T;"), "11");
  const std::string kLesen = "PRAGMA integrity_check; SELECT COUNT(*) FROM T WHERE W LIKE 'anderer%';";
  EXPECT_EQ(SqlKind(path, scSQLite)->Frage(kLesen), "ok|10");
  schreiber->Toeten();
  anderer->Toeten();
  EXPECT_EQ(SqlKind(path, scSQLite)->Frage(kLesen), "ok|10");
  DatenbankEntfernen(path);
}

// Whatever the layer holds of a log goes on at each call on the log's index that may publish it
// or let another connection write (the barrier, a lock, an unlock, the unmapping), and nothing
// is held while the index is not mapped. An unlock is passed on even where the write fails, and
// the failure is told.
TEST(AdoSqliteLog, WhatTheLayerHoldsGoesOnAtEachCallOnTheLogsIndex) {
  SQLiteEinrichten();
  sqlite3_vfs* schicht = sqlite3_vfs_find(nullptr);
  ASSERT_STREQ(schicht->zName, "qvt-log");
  const std::filesystem::path path = TempPath("index.sqlite");
  const std::string wal = path.string() + "-wal";
  constexpr int kSchreib = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  struct TFall {
    const char* name;
    bool oAbgebildet;                          // the index mapped
    bool oVerweigert;                          // the test's layer refuses the write
    std::function<int(sqlite3_file*)> aufruf;  // on the database file
    int rc;
  };
  const auto sperren = [](sqlite3_file* f, int flags) { return f->pMethods->xShmLock(f, 0, 1, flags); };
  const TFall faelle[] = {
      {"barrier", true, false,
       [](sqlite3_file* f) {
         f->pMethods->xShmBarrier(f);
         return SQLITE_OK;
       },
       SQLITE_OK},
      {"lock", true, false, [&](sqlite3_file* f) { return sperren(f, SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE); },
       SQLITE_OK},
      {"unlock", true, false, [&](sqlite3_file* f) { return sperren(f, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE); },
       SQLITE_OK},
      {"unlock, the write refused", true, true,
       [&](sqlite3_file* f) { return sperren(f, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE); }, SQLITE_IOERR_WRITE},
      {"unmapping", true, false, [](sqlite3_file* f) { return f->pMethods->xShmUnmap(f, 0); }, SQLITE_OK},
      {"index not mapped", false, false, [](sqlite3_file*) { return SQLITE_OK; }, SQLITE_OK},
  };
  for (const TFall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    DatenbankEntfernen(path);
    const std::string journal = path.string() + "-journal";
    sqlite3_filename name = sqlite3_create_filename(path.c_str(), journal.c_str(), wal.c_str(), 0, nullptr);
    std::vector<char> haupt(static_cast<std::size_t>(schicht->szOsFile)), log(haupt.size()), zweite(haupt.size());
    auto* h = reinterpret_cast<sqlite3_file*>(haupt.data());
    auto* l = reinterpret_cast<sqlite3_file*>(log.data());
    auto* z = reinterpret_cast<sqlite3_file*>(zweite.data());
    int aus = 0;
    ASSERT_EQ(schicht->xOpen(schicht, name, h, SQLITE_OPEN_MAIN_DB | kSchreib, &aus), SQLITE_OK);
    void volatile* region = nullptr;
    if (fall.oAbgebildet) {
      ASSERT_EQ(h->pMethods->xShmMap(h, 0, 32768, 1, &region), SQLITE_OK);
      ASSERT_EQ(sperren(h, SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE), SQLITE_OK);
      if (std::string(fall.name) == "lock") {
        ASSERT_EQ(sperren(h, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE), SQLITE_OK);
      }
    }
    ASSERT_EQ(schicht->xOpen(schicht, sqlite3_filename_wal(name), l, SQLITE_OPEN_WAL | kSchreib, &aus), SQLITE_OK);
    const std::string rahmen(24 + 512, 'r');  // a frame, no commit frame
    ASSERT_EQ(l->pMethods->xWrite(l, rahmen.data(), static_cast<int>(rahmen.size()), 32), SQLITE_OK);
    EXPECT_EQ(std::filesystem::file_size(wal), fall.oAbgebildet ? 0u : 32u + rahmen.size());
    if (fall.oVerweigert) Stoeren(stLog);
    EXPECT_EQ(fall.aufruf(h), fall.rc);
    Stoeren(stKeine);
    EXPECT_EQ(std::filesystem::file_size(wal), fall.oVerweigert ? 0u : 32u + rahmen.size());
    if (fall.oVerweigert) {
      // the lock was given up: another connection takes it
      ASSERT_EQ(schicht->xOpen(schicht, name, z, SQLITE_OPEN_MAIN_DB | kSchreib, &aus), SQLITE_OK);
      void volatile* andere = nullptr;
      EXPECT_EQ(z->pMethods->xShmMap(z, 0, 32768, 1, &andere), SQLITE_OK);
      EXPECT_EQ(sperren(z, SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE), SQLITE_OK);
      sperren(z, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
      z->pMethods->xShmUnmap(z, 0);
      z->pMethods->xClose(z);
    }
    l->pMethods->xClose(l);
    if (fall.oAbgebildet && std::string(fall.name) != "unmapping") h->pMethods->xShmUnmap(h, 0);
    h->pMethods->xClose(h);
    sqlite3_free_filename(name);
  }
  DatenbankEntfernen(path);
}
