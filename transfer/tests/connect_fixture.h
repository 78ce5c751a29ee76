// The connection tests' fixture: a test database, a recorded connection of the product's
// databases, and what the tests of the embedded office database make and read.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sched.h>
#include <sys/mount.h>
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
#include <system_error>

#include "platform/ado/tests/sqlitefixtures.h"
#include "platform/rtl.h"
#include "transfer/geobuero.h"
#include "transfer/tests/officedb.h"

namespace fs = std::filesystem;

inline void WriteBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

inline std::string Utf16LeWithBom(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (char16_t c : Utf8ToUString(utf8)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

struct TMeldungen {
  std::vector<std::pair<TGeobueroMeldung, UString>> list;
  void Attach(TGeobuero& gb) {
    gb.OnMeldung = [this](TGeobueroMeldung art, const UString& text) { list.emplace_back(art, text); };
  }
};

// Records every connection string tried; the attempt number `erfolg` (1-based) opens the
// test database, the others fail as a refused login does.
class TTestConnection : public TADOConnection {
 public:
  TTestConnection(std::vector<UString>* _log, int _erfolg, UString _db) : log(_log), erfolg(_erfolg), db(std::move(_db)) {}
  void Open() override {
    log->push_back(GetConnectionString());
    if (static_cast<int>(log->size()) != erfolg) throw EADOError(u"Login failed for user.");
    OpenODBC(u"Driver=" + SqliteDriver() + u";Database=" + db + u";");
  }

 private:
  std::vector<UString>* log;
  int erfolg;
  UString db;
};

class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SqliteDriver().empty()) GTEST_SKIP() << "SQLite3 ODBC driver not installed";
    dir = NewTestFolder("qvtgeobuero_");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old != nullptr) oldConfig = old;
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    db = dir / "office.sqlite";
    CreateOfficeDatabase(db);
    meldungen.Attach(gb);
    gb.OnVerbindungErzeugen = [this]() { return std::make_unique<TTestConnection>(&log, erfolg, U(db)); };
  }
  void TearDown() override {
    if (oldConfig.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    gb.ADOConnection.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }
  void Registry(const std::string& body) {
    fs::create_directories(dir / "config" / "GEObuero");
    WriteBytes(dir / "config" / "GEObuero" / "registry.ini", body);
  }
  fs::path Udl(const std::string& name, const std::string& provider, bool utf16 = true) {
    const std::string text = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=" + provider +
                             ";Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=GEOBUERO;"
                             "Data Source=SRV\\SQLEXPRESS\r\n";
    const fs::path p = dir / name;
    WriteBytes(p, utf16 ? Utf16LeWithBom(text) : text);
    return p;
  }

  fs::path dir, db;
  std::string oldConfig;
  TGeobuero gb;
  TMeldungen meldungen;
  std::vector<UString> log;
  int erfolg = 1;
};

// The first column of every row of a query, joined by ",".
inline UString Spalte(TADOConnection& c, const UString& sql) {
  TADOQuery q(&c);
  q.SQL = sql;
  q.Open();
  UString s;
  for (; !q.Eof(); q.Next()) s += (s.empty() ? u"" : u",") + q.Fields(0).AsString();
  return s;
}

inline const UString kSchema = u"SELECT name FROM sqlite_master WHERE name LIKE 'GB%' ORDER BY name;";

// The tables and indexes of the office database file.
inline UString Schema(const fs::path& datei) {
  TADOConnection c;
  c.SetConnectionString(SqliteConnectionString(datei));
  c.SetConnected(true);
  return Spalte(c, kSchema);
}

// The embedded database on gb is whole and takes writes: every table and index of the office
// schema, the address types and the job, in the write-ahead log's mode.
inline void ExpectWhole(TGeobuero& gb, const UString& sSchema) {
  TADOConnection& e = *gb.ADOConnection;
  EXPECT_EQ(Spalte(e, kSchema), sSchema);
  EXPECT_EQ(Spalte(e, u"PRAGMA integrity_check;"), u"ok");
  EXPECT_EQ(Spalte(e, u"PRAGMA journal_mode;"), u"wal");
  gb.LadeAdresstypen();
  EXPECT_EQ(gb.Adresstypen.size(), 5u);
  EXPECT_EQ(gb.GetAdresstypKurzname(u"5"), u"EI");
  ASSERT_TRUE(gb.LadeAuftraege());
  EXPECT_EQ(gb.obGBAuftraege.size(), 1u);
  EXPECT_EQ(e.Execute(u"INSERT INTO GBAdresse (Nachname) VALUES ('Neu');"), 1);
}

inline std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file at the path and its log and the log's index, as bytes ("-" for none).
inline std::vector<std::string> MitLog(const fs::path& p) {
  std::vector<std::string> v;
  for (const char* endung : {"", "-wal", "-shm"}) {
    const fs::path f = p.string() + endung;
    v.push_back(fs::is_regular_file(f) ? Bytes(f) : fs::exists(f) ? std::string("<other>") : std::string("-"));
  }
  return v;
}

// Another program's SQLite database made by a process that ends without closing it: its
// last commits stay in its log (-wal, with -shm).
inline void MitCommitsImLog(const fs::path& datei, const std::vector<const char16_t*>& sql) {
  const pid_t kind = fork();
  if (kind == 0) {
    TADOConnection c;
    c.SetConnectionString(SqliteConnectionString(datei));
    c.SetConnected(true);
    c.Execute(u"PRAGMA journal_mode=WAL;");
    for (const char16_t* s : sql) c.Execute(s);
    kill(getpid(), SIGKILL);  // no checkpoint, the log stays
    _exit(4);
  }
  int status = 0;
  waitpid(kind, &status, 0);
}

// Runs lauf as AlsBenutzer does; the text it returns (through a pipe), or "<exit N>" where the
// child did not end well.
inline std::string TextAlsBenutzer(uid_t benutzer, const std::function<std::string()>& lauf) {
  int rohr[2];
  if (pipe(rohr) != 0) return "<pipe>";
  const int code = AlsBenutzer(benutzer, [&] {
    close(rohr[0]);
    const std::string s = lauf();
    return write(rohr[1], s.data(), s.size()) == static_cast<ssize_t>(s.size()) ? 0 : 3;
  });
  close(rohr[1]);
  std::string text;
  char puffer[512];
  for (ssize_t k; (k = read(rohr[0], puffer, sizeof puffer)) > 0;) text.append(puffer, static_cast<std::size_t>(k));
  close(rohr[0]);
  return code == 0 ? text : "<exit " + std::to_string(code) + "> " + text;
}

// Connects a new office object to the embedded database datei: "ok" and what wenn gives where it
// opened, else its messages.
inline std::string Verbinden(const fs::path& datei, const std::function<std::string(TGeobuero&)>& wenn = nullptr) {
  TGeobuero g;
  TMeldungen m;
  m.Attach(g);
  bool oNeu = false;
  if (g.ConnectEingebettet(U(datei), oNeu)) return "ok" + (wenn ? wenn(g) : std::string());
  std::string text;
  for (const auto& [art, meldung] : m.list) text += UStringToUtf8(meldung);
  return text;
}

// The number of addresses of the office database datei with the surname, as a start reads them.
inline std::string Anzahl(const fs::path& datei, const char16_t* sNachname) {
  return Verbinden(datei, [sNachname](TGeobuero& g) {
    return UStringToUtf8(Spalte(*g.ADOConnection, u"SELECT COUNT(*) FROM GBAdresse WHERE Nachname='" +
                                                      UString(sNachname) + u"';"));
  });
}

// Overwrites the type byte of the first page of the table in the file itself (not in its log): a
// statement on the table then finds the database damaged, while its schema reads whole.
inline void TabelleBeschaedigen(const fs::path& datei, const char* tabelle) {
  sqlite3* db = nullptr;
  const std::string uri = "file:" + datei.string() + "?immutable=1";
  ASSERT_EQ(sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  const std::string sql =
      std::string("SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master WHERE name='") +
      tabelle + "';";
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  const std::int64_t seite = sqlite3_column_int64(s, 0), groesse = sqlite3_column_int64(s, 1);
  sqlite3_finalize(s);
  sqlite3_close(db);
  ASSERT_GT(seite, 1);
  std::fstream f(datei, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp((seite - 1) * groesse);
  f.put('\x42');
}

// The file and its log, as bytes told short ("-" for no log).
inline std::vector<std::string> DateiUndLog(const fs::path& datei) {
  const fs::path log = datei.string() + "-wal";
  return {sqlitefixtures::Abdruck(datei), fs::exists(log) ? sqlitefixtures::Abdruck(log) : std::string("-")};
}

// Lets the process write no file beyond iBytes (a full disk for whatever would write more).
inline void DateiGrenze(rlim_t iBytes) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit r{iBytes, iBytes};
  setrlimit(RLIMIT_FSIZE, &r);
}

// Leaves datei with a hot rollback journal: a writer in rollback-journal mode is killed in a
// DROP TABLE GBAdresse after its changed pages reached the file.
inline void HeissesJournal(const fs::path& datei) {
  ASSERT_EQ(AlsBenutzer(getuid(), [&] {
              sqlite3* db = nullptr;
              if (sqlite3_open(datei.c_str(), &db) != SQLITE_OK ||
                  sqlite3_exec(db, "PRAGMA journal_mode=DELETE; BEGIN; DROP TABLE GBAdresse;", nullptr, nullptr,
                               nullptr) != SQLITE_OK ||
                  sqlite3_db_cacheflush(db) != SQLITE_OK)
                return 3;
              kill(getpid(), SIGKILL);  // the journal stays, hot
              return 4;
            }),
            -1);
}

// Runs lauf in a child process (as sqlitefixtures::TextImKind) with a mount namespace of its own,
// in which a tmpfs is mounted on the folder punkt (made here), filled by anlegen (its text: what
// failed, empty where it did not) and mounted again read-only: the text lauf gives, or "<skip> "
// and why where the system refuses the namespace or the mount (no root, no CAP_SYS_ADMIN); a
// child that did not end well is told as "<" and why ">".
inline std::string AufNurLesendemDateisystem(const fs::path& punkt, const std::function<std::string()>& anlegen,
                                             const std::function<std::string()>& lauf) {
  fs::create_directories(punkt);
  const sqlitefixtures::TKindAntwort a = sqlitefixtures::TextImKind([&]() -> std::string {
    const auto verweigert = [](const char* was) {
      return "<skip> " + std::string(was) + ": " + std::generic_category().message(errno);
    };
    if (unshare(CLONE_NEWNS) != 0) return verweigert("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return verweigert("mount private");
    if (mount("qvttest", punkt.c_str(), "tmpfs", 0, "size=16m") != 0) return verweigert("mount tmpfs");
    if (const std::string fehler = anlegen(); !fehler.empty()) return "<anlegen> " + fehler;
    if (mount(nullptr, punkt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return verweigert("remount read-only");
    return lauf();
  });
  return a.Fehler.empty() ? a.Text : "<" + a.Fehler + ">";
}
