#include "platform/ado/sqlitedatei.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/tests/sqlitefixtures.h"
#include "platform/rtl.h"

namespace fs = std::filesystem;

namespace {

fs::path TempPath(const char* name) {
  return fs::temp_directory_path() / (std::string("qvtado_") + std::to_string(getpid()) + "_" + name);
}

UString U(const fs::path& p) { return Utf8ToUString(p.string()); }

void Sql(const fs::path& datei, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(datei.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Every entry of the folder with what it holds: a plain file's size and a hash of its bytes, else
// its kind. Nothing but a plain file is opened.
std::vector<std::string> Inhalt(const fs::path& ordner) {
  std::vector<std::string> v;
  for (const fs::directory_entry& e : fs::directory_iterator(ordner)) {
    std::string eintrag = e.path().filename().string() + ": ";
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      std::string stueck(1 << 20, '\0');
      std::size_t hash = 0;
      while (in.read(stueck.data(), static_cast<std::streamsize>(stueck.size())) || in.gcount() > 0)
        hash = hash * 31 + std::hash<std::string_view>()(std::string_view(stueck.data(), in.gcount()));
      eintrag += std::to_string(e.file_size()) + " bytes, hash " + std::to_string(hash);
    } else {
      eintrag += e.is_fifo() ? "<fifo>" : e.is_socket() ? "<socket>" : e.is_directory() ? "<folder>" : "<other>";
    }
    v.push_back(eintrag);
  }
  std::sort(v.begin(), v.end());
  return v;
}

// The look at datei in a child process, told as a line: its kind, what lies there, the file beside
// it that is meant (from the folder on), its error and the child's peak memory beyond what it had
// before the look, in MB; "<hung>" where it did not end within 20 s.
std::string AnsehenImKind(const fs::path& datei) {
  int rohr[2];
  if (pipe(rohr) != 0) return "<pipe>";
  const pid_t kind = fork();
  if (kind == 0) {
    alarm(20);
    close(rohr[0]);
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
    const std::string s = std::to_string(d.Art) + "|" + std::to_string(d.Typ) + "|" + UStringToUtf8(bei) + "|" +
                          (d.oSpeicherGrenze ? "bound" : "") + "|" + (d.Fehler.empty() ? "" : "error") + "|" +
                          std::to_string((spitze - vorher) / 1024);
    _exit(write(rohr[1], s.data(), s.size()) == static_cast<ssize_t>(s.size()) ? 0 : 3);
  }
  close(rohr[1]);
  std::string text;
  char puffer[256];
  for (ssize_t k; (k = read(rohr[0], puffer, sizeof puffer)) > 0;) text.append(puffer, static_cast<std::size_t>(k));
  close(rohr[0]);
  int status = 0;
  waitpid(kind, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "<hung>";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "<status " + std::to_string(status) + ">";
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
    const fs::path dir = wurzel / std::to_string(++n);
    fs::create_directories(dir);
    const fs::path datei = dir / "db.sqlite";
    if (f.oDatenbank) Sql(datei, "CREATE TABLE A (X);");
    f.anlegen(datei.string() + f.endung);
    const std::vector<std::string> vorher = Inhalt(dir);
    const std::string antwort = AnsehenImKind(datei);
    EXPECT_EQ(
        antwort.rfind(Erwartet(f.art, f.typ, *f.endung != '\0' ? "db.sqlite" + std::string(f.endung) : "") + "|", 0),
        0u)
        << antwort;
    EXPECT_EQ(Inhalt(dir), vorher);
  }
  fs::remove_all(wurzel);
}

// A hot journal costs the look memory by the pages its records hold, not by the pages they name:
// beside another program's database, a journal whose pages are holes (384 MB as it names them, a
// few MB on disk) ends the look as not taken, told as the look's bound and never as a damaged
// file, with the process's memory grown well below what the journal names; nothing is changed. A
// journal of real pages is still rolled back (see the tests of ado_test.cpp).
TEST(SqliteDateiAnsehen, AJournalWithHolesIsNotRolledBackBeyondWhatItTakesOnDisk) {
  const fs::path dir = TempPath("loecher");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path datei = dir / "db.sqlite";
  Sql(datei, "CREATE TABLE Kunden (ID INTEGER, Name TEXT); INSERT INTO Kunden VALUES (1, 'Erster');");
  constexpr std::uint32_t kSaetze = 6000, kSeite = 65536;
  sqlitefixtures::JournalMitLoechern(datei, kSaetze, kSeite);
  struct stat st {};
  ASSERT_EQ(stat((datei.string() + "-journal").c_str(), &st), 0);
  const std::int64_t iNamen = std::int64_t{kSaetze} * kSeite;
  if (st.st_blocks * 512 > iNamen / 8) GTEST_SKIP() << "the file system keeps no holes";
  const std::vector<std::string> vorher = Inhalt(dir);
  const std::string antwort = AnsehenImKind(datei);
  EXPECT_EQ(antwort.rfind(Erwartet(sdaNichtAngesehen, dtyDatei, "db.sqlite-journal", true) + "|error|", 0), 0u)
      << antwort;
  const std::string mb = antwort.substr(antwort.rfind('|') + 1);
  EXPECT_LT(std::stol(mb.empty() ? "-1" : mb), iNamen / 2 / (1 << 20)) << antwort;
  EXPECT_EQ(Inhalt(dir), vorher);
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
