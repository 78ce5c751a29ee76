// Looks at a SQLite database with its write-ahead log, the log's index and its rollback journal as
// the input gives them (plainly, and taking a file that holds a table as whole alone): the look must leave every file as it was (its bytes, mode, owner, group
// and time of change) and make or remove none in the folder.
//
// The input: two bytes of flags, then the bytes of the database, of its -wal, its -shm and its
// -journal, one after the other, each after the first separated by the line kTrenner (a part not
// given is empty; what follows a fourth line belongs to the journal).
//   byte 0: bit i is there (0 the database, 1 its -wal, 2 its -shm, 3 its -journal); bit 4 + i
//           belongs to user and group kFremd (only where the fuzzer runs as root)
//   byte 1: two bits a file, in the same order, for its mode: 0644, 0600, 0444, 0640
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "platform/ado/sqlitedatei.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTrenner = "\n==qvt-datei==\n";
constexpr const char* kEndungen[] = {"", "-wal", "-shm", "-journal"};
constexpr mode_t kModi[] = {0644, 0600, 0444, 0640};
constexpr uid_t kFremd = 65534;  // nobody

// The fuzzer's own folder, private, removed when the fuzzer ends.
const std::string& Ordner() {
  static const std::string s = [] {
    static const std::string sOrdner = "/tmp/qvt-sqlitedatei-fuzz-" + std::to_string(getpid());
    fs::remove_all(sOrdner);
    if (mkdir(sOrdner.c_str(), 0700) != 0) std::abort();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(sOrdner, ec);
    });
    return sOrdner;
  }();
  return s;
}

std::string Oktal(mode_t modus) {
  std::string s;
  for (int stelle = 9; stelle >= 0; stelle -= 3) s += static_cast<char>('0' + ((modus >> stelle) & 7));
  return s;
}

std::string Zeit(const timespec& t) {
  const std::string ns = std::to_string(t.tv_nsec);
  return std::to_string(t.tv_sec) + "." + std::string(9 - std::min<std::size_t>(ns.size(), 9), '0') + ns;
}

bool Gleich(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool Spaeter(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Whether the system gives a change right after a look at a file's times a time of its own (Linux
// does since 6.13 on most file systems); where it does not, a change in the same tick of its clock
// keeps the time of change as it was.
bool FeineZeiten() {
  static const bool oFein = [] {
    const std::string probe = Ordner() + "/probe";
    bool fein = true;
    for (int i = 0; i < 3 && fein; ++i) {
      std::ofstream(probe) << i;
      struct stat vorher {};
      struct stat nachher {};
      fein = stat(probe.c_str(), &vorher) == 0 && chmod(probe.c_str(), vorher.st_mode & 07777) == 0 &&
             stat(probe.c_str(), &nachher) == 0 && !Gleich(vorher.st_ctim, nachher.st_ctim);
    }
    unlink(probe.c_str());
    return fein;
  }();
  return oFein;
}

// Waits until the system's clock of file times is past t.
void Nach(const timespec& t) {
  for (timespec jetzt{}; clock_gettime(CLOCK_REALTIME_COARSE, &jetzt) == 0 && !Spaeter(jetzt, t);) usleep(200);
}

// The names in the folder.
std::set<std::string> Namen() {
  std::set<std::string> namen;
  for (const fs::directory_entry& e : fs::directory_iterator(Ordner())) namen.insert(e.path().filename().string());
  return namen;
}

// What differs between a file before the look and after it; empty for nothing.
std::string Unterschied(const std::string& pfad, std::string_view inhalt, const struct stat& vorher) {
  struct stat nachher {};
  if (lstat(pfad.c_str(), &nachher) != 0) return "gone";
  std::string u;
  if (!S_ISREG(nachher.st_mode)) u += " no plain file any more;";
  if ((nachher.st_mode & 07777) != (vorher.st_mode & 07777))
    u += " mode " + Oktal(vorher.st_mode & 07777) + " -> " + Oktal(nachher.st_mode & 07777) + ";";
  if (nachher.st_uid != vorher.st_uid)
    u += " owner " + std::to_string(vorher.st_uid) + " -> " + std::to_string(nachher.st_uid) + ";";
  if (nachher.st_gid != vorher.st_gid)
    u += " group " + std::to_string(vorher.st_gid) + " -> " + std::to_string(nachher.st_gid) + ";";
  if (nachher.st_ino != vorher.st_ino) u += " another inode;";
  if (!Gleich(nachher.st_ctim, vorher.st_ctim))
    u += " ctime " + Zeit(vorher.st_ctim) + " -> " + Zeit(nachher.st_ctim) + ";";
  std::ifstream in(pfad, std::ios::binary);
  const std::string jetzt{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (jetzt != inhalt)
    u += " bytes (" + std::to_string(inhalt.size()) + " -> " + std::to_string(jetzt.size()) + " bytes);";
  return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned da = data[0], modi = data[1];
  std::array<std::string_view, 4> teile;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  for (std::size_t i = 0; i < teile.size(); ++i) {
    const void* trenner =
        i + 1 < teile.size() ? memmem(rest.data(), rest.size(), kTrenner.data(), kTrenner.size()) : nullptr;
    const std::size_t n = trenner != nullptr ? static_cast<const char*>(trenner) - rest.data() : rest.size();
    teile[i] = rest.substr(0, n);
    rest.remove_prefix(trenner != nullptr ? n + kTrenner.size() : rest.size());
  }

  // 1. The files as the input has them, in a folder emptied of the last run's.
  const bool oFeineZeiten = FeineZeiten();
  for (const fs::directory_entry& e : fs::directory_iterator(Ordner())) fs::remove_all(e.path());
  const std::string datei = Ordner() + "/db.sqlite";
  std::array<struct stat, 4> vorher{};
  std::set<std::string> namen;
  timespec neueste{};
  for (std::size_t i = 0; i < teile.size(); ++i) {
    if ((da & (1u << i)) == 0) continue;
    const std::string pfad = datei + kEndungen[i];
    std::ofstream(pfad, std::ios::binary).write(teile[i].data(), static_cast<std::streamsize>(teile[i].size()));
    if (chmod(pfad.c_str(), kModi[(modi >> (2 * i)) & 3]) != 0) std::abort();
    if ((da & (16u << i)) != 0 && geteuid() == 0 && chown(pfad.c_str(), kFremd, kFremd) != 0) std::abort();
    if (stat(pfad.c_str(), &vorher[i]) != 0) std::abort();
    namen.insert(fs::path(pfad).filename().string());
    if (Spaeter(vorher[i].st_ctim, neueste)) neueste = vorher[i].st_ctim;
  }
  struct stat ordnerVorher {};
  if (stat(Ordner().c_str(), &ordnerVorher) != 0) std::abort();
  if (!oFeineZeiten) Nach(Spaeter(ordnerVorher.st_ctim, neueste) ? ordnerVorher.st_ctim : neueste);

  // 2. The look, plain and as the embedded office database takes it: a file whole alone where it
  // holds a table, read with its log or journal then, to be written in WAL mode.
  (void)SQLiteDateiAnsehen(Utf8ToUString(datei));
  (void)SQLiteDateiAnsehen(
      Utf8ToUString(datei), [](const TSQLiteDatei& d) { return !d.Tabellen.empty(); }, true);

  // 3. Every file as it was, and no other in the folder.
  std::string fehler;
  for (std::size_t i = 0; i < teile.size(); ++i) {
    if ((da & (1u << i)) == 0) continue;
    const std::string u = Unterschied(datei + kEndungen[i], teile[i], vorher[i]);
    if (!u.empty()) fehler += "db.sqlite" + std::string(kEndungen[i]) + ":" + u + "\n";
  }
  if (const std::set<std::string> jetzt = Namen(); jetzt != namen) {
    fehler += "the folder now holds:";
    for (const std::string& n : jetzt) fehler += " " + n;
    fehler += "\n";
  }
  struct stat ordnerNachher {};
  if (stat(Ordner().c_str(), &ordnerNachher) != 0 || !Gleich(ordnerNachher.st_mtim, ordnerVorher.st_mtim) ||
      !Gleich(ordnerNachher.st_ctim, ordnerVorher.st_ctim))
    fehler += "the folder was changed (a file made or removed in it)\n";
  if (!fehler.empty()) {
    std::fputs(("the look changed what lies beside the database:\n" + fehler).c_str(), stderr);
    __builtin_trap();
  }
  return 0;
}
