// Files made at test time that the look at a database must cope with, and the child processes
// that its tests run what may hang in.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sqlitefixtures {

// ---- Child processes ----------------------------------------------------------------------
//
// What may hang (a look waiting at a named pipe, a rollback without end) runs in a child process,
// bounded so that a hang ends as one failure of its test. The bound is on what the child does,
// not on how fast a busy machine lets it run:
// - CPU time, kKindCpu seconds (RLIMIT_CPU: the system ends the child with SIGXCPU, and with
//   SIGKILL a few seconds later should SIGXCPU not end it): a child that loops for ever. The
//   dearest child here, the look at a journal whose holes name 384 MB (it fills its bound of
//   memory, about 80 MB in blocks of 512 bytes, under the sanitizers), takes 1 to 2 s of CPU, at
//   most 3.4 s seen on a busy machine, which stretched its wall time to 27 s: a load stretches
//   the wall time many times over, the CPU time hardly.
// - Wall time, kKindWand seconds, far more generous: a child that waits for what never comes
//   (a writer at a named pipe, a lock) uses no CPU. A busy machine would have to give that look
//   about a ninetieth of a core or less for it to matter (a wall bound of 20 s was met by it with
//   8 busy processes and four test loops on two cores); it stays well below the 600 s that
//   tools/run-tests gives each test, so the test's own failure tells why.
constexpr unsigned kKindCpu = 20, kKindWand = 300;

// In a child process of a test, first: the bound above.
inline void KindBegrenzen() {
  const rlimit cpu{kKindCpu, kKindCpu + 5};
  setrlimit(RLIMIT_CPU, &cpu);
  alarm(kKindWand);
}

// Waits for the child kind: empty where it ended as meant (with exit code 0, or killed by the
// signal iSignal where one is given), else why not, naming the bound it met or the signal or exit
// code that ended it.
inline std::string KindAbwarten(pid_t kind, int iSignal = 0) {
  if (kind < 0) return std::string("the child was not started: ") + std::strerror(errno);
  int status = 0;
  rusage ru{};
  pid_t w;
  while ((w = wait4(kind, &status, 0, &ru)) < 0 && errno == EINTR) {
  }
  if (w != kind) return std::string("no child to wait for: ") + std::strerror(errno);
  const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                     static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  char sCpu[32];
  std::snprintf(sCpu, sizeof sCpu, "%.1f s of CPU", cpu);
  if (iSignal == 0 ? WIFEXITED(status) && WEXITSTATUS(status) == 0 : WIFSIGNALED(status) && WTERMSIG(status) == iSignal)
    return "";
  if (WIFEXITED(status))
    return "the child ended with exit code " + std::to_string(WEXITSTATUS(status)) + " after " + sCpu;
  if (!WIFSIGNALED(status)) return "the child ended with status " + std::to_string(status);
  const int sig = WTERMSIG(status);
  if (sig == SIGXCPU || (sig == SIGKILL && cpu >= kKindCpu))
    return "the child did not end within " + std::to_string(kKindCpu) + " s of CPU (" +
           (sig == SIGXCPU ? "SIGXCPU" : "SIGKILL") + " after " + sCpu + "): a loop without end";
  if (sig == SIGALRM)
    return "the child did not end within " + std::to_string(kKindWand) + " s of wall time (SIGALRM after " + sCpu +
           "): it waited for what never came";
  const char* name = strsignal(sig);
  return "the child was killed by signal " + std::to_string(sig) + " (" + (name != nullptr ? name : "?") + ") after " +
         sCpu;
}

// What a child process answered, checked once: ASSERT_TRUE(antwort.Gut()) fails naming why the
// child did not end well (a bound met, a signal, an exit code); Text is its answer where it did.
struct TKindAntwort {
  std::string Text;
  std::string Fehler;  // empty where the child ended well
  testing::AssertionResult Gut() const {
    if (Fehler.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << Fehler;
  }
};

// Runs lauf in a child process, bounded as above, as uid 65534 with the group nogroup where
// oAnderer and the test runs as root: the text lauf gives. Its exit code 2: it could not become
// that user; 3: its text could not be written.
inline TKindAntwort TextImKind(const std::function<std::string()>& lauf, bool oAnderer = false) {
  int rohr[2];
  if (pipe(rohr) != 0) return {"", std::string("no pipe: ") + std::strerror(errno)};
  const pid_t kind = fork();
  if (kind < 0) {
    const int fehler = errno;
    close(rohr[0]);
    close(rohr[1]);
    return {"", std::string("no child: ") + std::strerror(fehler)};
  }
  if (kind == 0) {
    KindBegrenzen();
    close(rohr[0]);
    if (oAnderer && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    const std::string s = lauf();
    _exit(write(rohr[1], s.data(), s.size()) == static_cast<ssize_t>(s.size()) ? 0 : 3);
  }
  close(rohr[1]);
  TKindAntwort antwort;
  char puffer[1024];
  for (ssize_t k; (k = read(rohr[0], puffer, sizeof puffer)) != 0;) {
    if (k > 0)
      antwort.Text.append(puffer, static_cast<std::size_t>(k));
    else if (errno != EINTR)
      break;
  }
  close(rohr[0]);
  antwort.Fehler = KindAbwarten(kind);
  if (!antwort.Fehler.empty()) antwort.Text.clear();
  return antwort;
}

// A rollback journal beside datei as a program would leave it that was killed in a transaction,
// hot: its header, then iSatz page records of the pages 1 to iSatz, each page of iSeite bytes of
// zeros; where SQLite's checksum of a page of zeros is the journal's own number, SQLite takes
// every record back. Only the page numbers and checksums are written: the pages are holes.
inline void JournalMitLoechern(const std::filesystem::path& datei, std::uint32_t iSatz, std::uint32_t iSeite) {
  constexpr std::uint32_t kSektor = 512, kNummer = 0x5EED1234;
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::fstream j(datei.string() + "-journal", std::ios::binary | std::ios::out | std::ios::trunc);
  j << std::string("\xD9\xD5\x05\xF9\x20\xA1\x63\xD7", 8) << be32(iSatz) << be32(kNummer) << be32(iSatz)
    << be32(kSektor) << be32(iSeite);
  const std::int64_t iSatzLaenge = std::int64_t{iSeite} + 8;
  for (std::uint32_t i = 0; i < iSatz; ++i) {
    j.seekp(kSektor + i * iSatzLaenge);
    j << be32(i + 1);
    j.seekp(kSektor + i * iSatzLaenge + 4 + iSeite);
    j << be32(kNummer);
  }
}

// A hot rollback journal beside datei that names sSammel as its super-journal (the file of a
// transaction over several databases), with no page record: SQLite reads the super-journal when it
// takes the journal back. Pages of iSeite bytes, the file's own size.
inline void JournalMitSammeljournal(const std::filesystem::path& datei, const std::string& sSammel,
                                    std::uint32_t iSeite = 4096) {
  constexpr std::uint32_t kSektor = 512;
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const std::string magie("\xD9\xD5\x05\xF9\x20\xA1\x63\xD7", 8);
  std::uint32_t summe = 0;
  for (const char c : sSammel) summe += static_cast<std::uint32_t>(static_cast<signed char>(c));
  std::fstream j(datei.string() + "-journal", std::ios::binary | std::ios::out | std::ios::trunc);
  const auto iSeiten = static_cast<std::uint32_t>(std::filesystem::file_size(datei) / iSeite);
  j << magie << be32(0) << be32(0x5EED1234) << be32(iSeiten) << be32(kSektor) << be32(iSeite);
  j.seekp(kSektor);
  // the page the name stands in for (the one holding the lock byte), the name, its length, its sum
  j << be32((0x40000000u / iSeite) + 1) << sSammel << be32(static_cast<std::uint32_t>(sSammel.size())) << be32(summe)
    << magie;
}

// A database of three pages of 512 bytes with two tables whose schema record of the second has the
// varint of its size broken to eight bytes of 0xFF (a size far beyond any file): SQLite answers "out
// of memory" (SQLITE_NOMEM) when it reads the schema of this file of 1.5 KB. False where that failed.
inline bool SchemaMitKaputterGroesse(const std::filesystem::path& datei) {
  sqlite3* db = nullptr;
  const bool ok = sqlite3_open(datei.c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, "PRAGMA page_size=512; CREATE TABLE A (X); CREATE TABLE B (Y);", nullptr, nullptr,
                               nullptr) == SQLITE_OK;
  sqlite3_close(db);
  if (!ok) return false;
  std::fstream f(datei, std::ios::binary | std::ios::in | std::ios::out);
  unsigned char zeiger[2] = {};  // the second cell's offset: page 1's cell pointers begin at 108
  f.seekg(110);
  f.read(reinterpret_cast<char*>(zeiger), 2);
  f.seekp((zeiger[0] << 8) | zeiger[1]);
  f << std::string(8, '\xFF');
  return f.good();
}

// Runs vorher on the database datei and closes it, then getoetet in a child process (bounded as
// above) that is killed with its changed pages written into the file (and its journal) or its log:
// a hot journal or a log with commits, as a crash leaves them. A failure names what failed.
inline testing::AssertionResult GetoeteterSchreiber(const std::filesystem::path& datei, const std::string& vorher,
                                                    const std::string& getoetet) {
  sqlite3* db = nullptr;
  const bool ok = sqlite3_open(datei.c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, vorher.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  const std::string fehler = ok ? "" : sqlite3_errmsg(db);
  sqlite3_close(db);
  if (!ok) return testing::AssertionFailure() << "before the writer: " << fehler;
  const pid_t kind = fork();
  if (kind == 0) {
    KindBegrenzen();
    if (sqlite3_open(datei.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, getoetet.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_db_cacheflush(db) != SQLITE_OK)
      _exit(3);
    kill(getpid(), SIGKILL);
  }
  const std::string ende = KindAbwarten(kind, SIGKILL);
  if (ende.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the writer to be killed: " << ende;
}

// What a plain file holds, told short: its size and a hash of its bytes, read a piece at a time.
inline std::string Abdruck(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string stueck(1 << 20, '\0');
  std::size_t hash = 0, groesse = 0;
  while (in.read(stueck.data(), static_cast<std::streamsize>(stueck.size())) || in.gcount() > 0) {
    const std::string_view gelesen(stueck.data(), static_cast<std::size_t>(in.gcount()));
    hash = hash * 31 + std::hash<std::string_view>()(gelesen);
    groesse += gelesen.size();
  }
  return std::to_string(groesse) + " bytes, hash " + std::to_string(hash);
}

// Every entry of the folder with what it holds: a link where it leads, a plain file its size and
// a hash of its bytes, else its kind. Nothing but a plain file is opened.
inline std::vector<std::string> Inhalt(const std::filesystem::path& ordner) {
  std::vector<std::string> v;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(ordner)) {
    std::string eintrag = e.path().filename().string() + ": ";
    if (e.is_symlink())
      eintrag += "<link to " + std::filesystem::read_symlink(e.path()).string() + ">";
    else if (e.is_regular_file())
      eintrag += Abdruck(e.path());
    else
      eintrag += e.is_fifo() ? "<fifo>" : e.is_socket() ? "<socket>" : e.is_directory() ? "<folder>" : "<other>";
    v.push_back(eintrag);
  }
  std::sort(v.begin(), v.end());
  return v;
}

// What the system keeps about each entry of the folder, beside its bytes: the kind, mode, owner,
// group and the time of the last change of all that (a chmod or chown to the same value moves it).
inline std::vector<std::string> Stand(const std::filesystem::path& ordner) {
  std::vector<std::string> v = Inhalt(ordner);
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(ordner)) {
    struct stat st {};
    if (lstat(e.path().c_str(), &st) != 0) continue;
    v.push_back(e.path().filename().string() + ": mode " + std::to_string(st.st_mode) + ", owner " +
                std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + ", changed " +
                std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec));
  }
  std::sort(v.begin(), v.end());
  return v;
}

// A socket bound at p (and closed: the name stays); false where that failed.
inline bool SocketAnlegen(const std::filesystem::path& p) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
  const bool ok = s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  if (s >= 0) close(s);
  return ok;
}

// The path of n bytes below wurzel (more than its own and name's) that ends in name, with the
// folders between made, each of at most 200 bytes.
inline std::filesystem::path PfadMitLaenge(const std::filesystem::path& wurzel, std::size_t n,
                                           const std::string& name) {
  std::filesystem::path p = wurzel;
  // the bytes of the folders still to come, each with its "/" (never 1: no folder has no name)
  std::size_t rest = n - wurzel.string().size() - 1 - name.size();
  for (char c = 'a'; rest > 0; ++c) {
    std::size_t k = std::min<std::size_t>(200, rest - 1);
    if (rest - (k + 1) == 1) --k;
    p /= std::string(k, c);
    rest -= k + 1;
  }
  std::filesystem::create_directories(p);
  return p / name;
}

// Another program that shares the database datei, in a child process with a connection of its
// own (waiting up to 10 s for a lock, as programs sharing a database do): Schritt has it do one
// thing and waits for it. "<open>" opens the connection, "<close>" closes it (its last close
// deletes the log and its index where it gets the file to itself), anything else is SQL run on
// it. The answer: "ok", or SQLite's text of what failed. Any process that has the object may tell
// it a step, one at a time.
class TKollege {
 public:
  explicit TKollege(const std::filesystem::path& datei) {
    int a[2], b[2];
    if (pipe(a) != 0 || pipe(b) != 0) return;
    FKind = fork();
    if (FKind == 0) {
      close(a[1]);
      close(b[0]);
      KindBegrenzen();
      sqlite3* db = nullptr;
      for (std::string schritt; Lesen(a[0], schritt);) {
        std::string antwort = "ok";
        if (schritt == "<open>") {
          if (sqlite3_open(datei.c_str(), &db) != SQLITE_OK) antwort = sqlite3_errmsg(db);
          sqlite3_busy_timeout(db, 10000);
        } else if (schritt == "<close>") {
          if (sqlite3_close(db) != SQLITE_OK) antwort = "close failed";
          db = nullptr;
        } else if (sqlite3_exec(db, schritt.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
          antwort = sqlite3_errmsg(db);
        }
        if (!Schreiben(b[1], antwort)) break;
      }
      _exit(0);
    }
    close(a[0]);
    close(b[1]);
    FHin = a[1];
    FHer = b[0];
  }
  ~TKollege() {
    if (FHin >= 0) close(FHin);
    if (FHer >= 0) close(FHer);
    int status = 0;
    if (FKind > 0) waitpid(FKind, &status, 0);
  }
  TKollege(const TKollege&) = delete;
  TKollege& operator=(const TKollege&) = delete;

  std::string Schritt(const std::string& s) const {
    std::string antwort;
    if (FKind <= 0 || !Schreiben(FHin, s) || !Lesen(FHer, antwort)) return "<gone>";
    return antwort;
  }

 private:
  static bool Schreiben(int fd, const std::string& s) {
    const std::uint32_t n = static_cast<std::uint32_t>(s.size());
    return write(fd, &n, sizeof n) == sizeof n && write(fd, s.data(), n) == static_cast<ssize_t>(n);
  }
  static bool Lesen(int fd, std::string& s) {
    std::uint32_t n = 0;
    if (read(fd, &n, sizeof n) != sizeof n) return false;
    s.assign(n, '\0');
    for (std::uint32_t i = 0; i < n;) {
      const ssize_t k = read(fd, s.data() + i, n - i);
      if (k <= 0) return false;
      i += static_cast<std::uint32_t>(k);
    }
    return true;
  }
  pid_t FKind = -1;
  int FHin = -1, FHer = -1;
};

// Another program that writes the database datei on and on, in a child process: each round opens
// a connection, runs runde with ? as the round's number, and closes it again (its last close
// deletes the log and its index), until Ende. A round SQLite answers busy at once (a switch of the
// journal mode while another connection reads waits for nothing) is run again, for up to 30 s, as
// such a program tries again; one that fails otherwise is told, not repeated. Ende gives the rounds done and the first failure ("" for none).
class TKollegeImKreis {
 public:
  TKollegeImKreis(const std::filesystem::path& datei, const std::string& runde) {
    int halt[2], bericht[2];
    if (pipe(halt) != 0 || pipe(bericht) != 0) return;
    FKind = fork();
    if (FKind == 0) {
      close(halt[1]);
      close(bericht[0]);
      KindBegrenzen();
      fcntl(halt[0], F_SETFL, O_NONBLOCK);
      long n = 0;
      std::string fehler;
      for (char c; read(halt[0], &c, 1) < 0 && errno == EAGAIN;) {
        std::string sql = runde;
        for (std::size_t i; (i = sql.find('?')) != std::string::npos;) sql.replace(i, 1, std::to_string(n + 1));
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(datei.c_str(), &db) == SQLITE_OK && sqlite3_busy_timeout(db, 10000) == SQLITE_OK;
        const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ok) {
          const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
          if (rc == SQLITE_OK) break;
          ok = rc == SQLITE_BUSY && std::chrono::steady_clock::now() < bis;
          if (ok) usleep(10000);
        }
        if (!ok && fehler.empty()) fehler = "round " + std::to_string(n + 1) + ": " + sqlite3_errmsg(db);
        if (sqlite3_close(db) != SQLITE_OK && fehler.empty()) fehler = "close failed";
        if (ok) ++n;
      }
      const std::string s = std::to_string(n) + "|" + fehler;
      _exit(write(bericht[1], s.data(), s.size()) == static_cast<ssize_t>(s.size()) ? 0 : 3);
    }
    close(halt[0]);
    close(bericht[1]);
    FHalt = halt[1];
    FBericht = bericht[0];
  }
  ~TKollegeImKreis() { Ende(); }
  TKollegeImKreis(const TKollegeImKreis&) = delete;
  TKollegeImKreis& operator=(const TKollegeImKreis&) = delete;

  // Stops it after the round it is in: the rounds done, and the first failure.
  std::pair<long, std::string> Ende() {
    if (FKind <= 0) return {FRunden, FFehler};
    close(FHalt);
    std::string text;
    char puffer[512];
    for (ssize_t k; (k = read(FBericht, puffer, sizeof puffer)) > 0;) text.append(puffer, static_cast<std::size_t>(k));
    close(FBericht);
    int status = 0;
    waitpid(FKind, &status, 0);
    FKind = -1;
    const std::size_t strich = text.find('|');
    if (strich == std::string::npos) {
      FFehler = "the other program ended with status " + std::to_string(status);
    } else {
      FRunden = std::stol(text.substr(0, strich));
      FFehler = text.substr(strich + 1);
    }
    return {FRunden, FFehler};
  }

 private:
  pid_t FKind = -1;
  int FHalt = -1, FBericht = -1;
  long FRunden = 0;
  std::string FFehler;
};

}  // namespace sqlitefixtures
