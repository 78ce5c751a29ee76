#include "platform/ado/sqlitedatei.h"

#include "platform/ado/sqlitesperre.h"
#include "platform/ado/sqliteverweis.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kSQLiteKopf[] = "SQLite format 3";  // with its NUL: 16 bytes
constexpr std::int64_t kLogKopf = 32;              // the header of a write-ahead log
constexpr int kRahmenKopf = 24;                    // the header of one of its frames
constexpr std::uint32_t kLogMagie = 0x377F0682;    // its first word, the lowest bit aside
constexpr int kVersuche = 5;                       // looks while another program writes
constexpr auto kPause = std::chrono::milliseconds(40);
// The files SQLite keeps beside a database: its log, the log's index, its rollback journal.
constexpr const char* kBeidateien[] = {"-wal", "-shm", "-journal"};

// "file:" URI of a path, every byte but the plain ones written as %XX.
std::string DateiURI(const std::string& pfad) {
  static const char* const hex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : pfad) {
    const bool schlicht = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                          c == '-' || c == '_' || c == '.' || c == '~';
    if (schlicht) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

UString Systemtext(int fehler) { return Utf8ToUString(std::generic_category().message(fehler)); }

UString Fehlertext(sqlite3* db, int rc) {
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return Utf8ToUString(text != nullptr ? text : "") + u" (" +
         Utf8ToUString(std::to_string(db != nullptr ? sqlite3_extended_errcode(db) : rc)) + u")";
}

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// ---- Reading a file as it lies --------------------------------------------------------------

// What lies at a path, by its mode.
TDateiTyp TypVon(mode_t modus) {
  if (S_ISREG(modus)) return dtyDatei;
  if (S_ISDIR(modus)) return dtyOrdner;
  if (S_ISFIFO(modus)) return dtyFifo;
  if (S_ISSOCK(modus)) return dtySocket;
  if (S_ISCHR(modus) || S_ISBLK(modus)) return dtyGeraet;
  return dtyAnderes;
}

// Opens the file at pfad read-only as it lies: no link followed, nothing made, and nothing that
// waits (a named pipe opens at once) or that changes what the system keeps about the file (SQLite's
// layer gives an empty log or journal the database's mode and, run as root, its owner). Only a
// plain file stays open: -1 with fehler (EINVAL, EISDIR, ELOOP for a link, or the open's errno).
// What is no plain file as it lies is not opened at all: opening a named pipe to read would let a
// writer that waits for a reader go on.
int NurLesendOeffnen(const char* pfad, int& fehler) {
  struct stat vorab {};
  if (lstat(pfad, &vorab) == 0 && !S_ISREG(vorab.st_mode)) {
    fehler = S_ISLNK(vorab.st_mode) ? ELOOP : S_ISDIR(vorab.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  const int fd = open(pfad, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    fehler = errno;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fehler = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return -1;
  }
  return fd;
}

// Reads n bytes at ab from fd: the bytes read (fewer at the file's end), -1 where the read failed.
std::int64_t AnLesen(int fd, void* p, std::size_t n, std::int64_t ab) {
  std::size_t gelesen = 0;
  while (gelesen < n) {
    const ssize_t k = pread(fd, static_cast<char*>(p) + gelesen, n - gelesen, static_cast<off_t>(ab) + gelesen);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return -1;
    if (k == 0) break;
    gelesen += static_cast<std::size_t>(k);
  }
  return static_cast<std::int64_t>(gelesen);
}

std::int64_t FdGroesse(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// A file opened for reading: the main file through SQLite's file layer of the system, which keeps
// the locks that this process's connections hold on the same file when the file is closed again (a
// plain close() would drop them); a file beside it (which no connection locks) as it lies, see
// NurLesendOeffnen. Only a plain file is opened: a named pipe would keep the open waiting.
class TRohDatei {
 public:
  TRohDatei(std::string pfad, int art) : FPfad(std::move(pfad)) {
    if (art != SQLITE_OPEN_MAIN_DB) {
      FFd = NurLesendOeffnen(FPfad.c_str(), FFehler);
      return;
    }
    struct stat st {};
    if (stat(FPfad.c_str(), &st) != 0) {
      FFehler = errno;
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      FFehler = EINVAL;
      return;
    }
    sqlite3_vfs* vfs = SQLiteUnixSchicht();
    FDatei = static_cast<sqlite3_file*>(sqlite3_malloc(vfs->szOsFile));
    if (FDatei == nullptr) {
      FFehler = ENOMEM;
      return;
    }
    std::memset(FDatei, 0, static_cast<std::size_t>(vfs->szOsFile));
    int aus = 0;
    errno = 0;
    if (vfs->xOpen(vfs, FPfad.c_str(), FDatei, art | SQLITE_OPEN_READONLY, &aus) != SQLITE_OK ||
        FDatei->pMethods == nullptr)
      FFehler = errno != 0 ? errno : EIO;
  }
  ~TRohDatei() {
    if (FFd >= 0) close(FFd);
    if (FDatei != nullptr && FDatei->pMethods != nullptr) FDatei->pMethods->xClose(FDatei);
    sqlite3_free(FDatei);
  }
  TRohDatei(const TRohDatei&) = delete;
  TRohDatei& operator=(const TRohDatei&) = delete;

  bool Offen() const { return FFehler == 0; }
  int Fehler() const { return FFehler; }  // errno of the open or of a read that failed
  std::int64_t Groesse() {
    if (!Offen()) return -1;
    if (FFd >= 0) return FdGroesse(FFd);
    sqlite3_int64 n = 0;
    if (FDatei->pMethods->xFileSize(FDatei, &n) != SQLITE_OK) return -1;
    return n;
  }
  // Reads n bytes at ab: false where the file holds fewer there or the read failed.
  bool Lesen(void* p, std::size_t n, std::int64_t ab) {
    if (!Offen()) return false;
    errno = 0;
    if (FFd >= 0) {
      const std::int64_t k = AnLesen(FFd, p, n, ab);
      if (k < 0) FFehler = errno != 0 ? errno : EIO;
      return k == static_cast<std::int64_t>(n);
    }
    const int rc = FDatei->pMethods->xRead(FDatei, p, static_cast<int>(n), ab);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) FFehler = errno != 0 ? errno : EIO;
    return rc == SQLITE_OK;
  }

 private:
  std::string FPfad;  // the layer keeps the name's address
  sqlite3_file* FDatei = nullptr;
  int FFd = -1;
  int FFehler = 0;
};

// What tells whether another program wrote meanwhile: the main file's size, time of change and
// change counter, the log's header (a checkpoint writes the file, a log begun anew gets new
// salts) and the rollback journal's size and time.
struct TStempel {
  std::int64_t iGroesse = -1, iZeit = 0, iJournal = -1, iJournalZeit = 0;
  std::string Zaehler, LogKopf;
  bool operator==(const TStempel&) const = default;
};

std::int64_t Nanosekunden(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

TStempel Stempel(const std::string& pfad) {
  TStempel s;
  struct stat st {}, logSt {};
  const bool oDa = stat(pfad.c_str(), &st) == 0;
  if (oDa) {
    s.iGroesse = st.st_size;
    s.iZeit = Nanosekunden(st);
    char zaehler[4] = {};
    if (S_ISREG(st.st_mode) && st.st_size >= 28 && TRohDatei(pfad, SQLITE_OPEN_MAIN_DB).Lesen(zaehler, 4, 24))
      s.Zaehler.assign(zaehler, 4);
  }
  // not a log that is the file itself: closing it would drop the locks this process holds on that
  char kopf[kLogKopf] = {};
  const bool oSelbe = oDa && stat((pfad + "-wal").c_str(), &logSt) == 0 && logSt.st_dev == st.st_dev &&
                      logSt.st_ino == st.st_ino;
  if (!oSelbe && TRohDatei(pfad + "-wal", SQLITE_OPEN_WAL).Lesen(kopf, kLogKopf, 0)) s.LogKopf.assign(kopf, kLogKopf);
  if (stat((pfad + "-journal").c_str(), &st) == 0) {
    s.iJournal = st.st_size;
    s.iJournalZeit = Nanosekunden(st);
  }
  return s;
}

// Size of the file at pfad, 0 for none.
std::int64_t Groesse(const std::string& pfad) {
  struct stat st {};
  return stat(pfad.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

// The bytes the file at pfad takes on disk (its holes not counted), 0 for none.
std::int64_t AufPlatte(const std::string& pfad) {
  struct stat st {};
  return stat(pfad.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0;
}

// ---- The look with the log: a file layer that writes nothing -------------------------------
//
// SQLite reads a database with its log only through the log's index (-shm), which it makes or
// changes, and it rolls a hot rollback journal back into the file before it reads. The layer
// "qvt-ansicht" opens every file read-only, keeps what SQLite writes in memory of the file
// object (blocks written, a size cut), gives the log's index from heap memory (zeroed: SQLite
// builds it anew from the log), grants every lock without taking one and takes a delete as
// hiding the name for the rest of the look.
//
// What it holds is bounded by what the journal and the log take on disk: a journal's rollback
// writes at most the pages its records hold, the log's index takes some bytes a frame. A journal
// with holes (its page records never written) names pages without holding them; its rollback
// would hold them all. Beyond the bound a write, or a region of the index, fails as SQLite's own
// layers fail for want of memory. No exception leaves a function SQLite calls.

// Blocks of the size of SQLite's smallest page: a small page costs no more than itself.
constexpr sqlite3_int64 kBlock = 512;
using TBlock = std::array<char, static_cast<std::size_t>(kBlock)>;
// What a block written costs: its bytes and its node in the map.
constexpr std::int64_t kBlockKosten = kBlock + 64;
// The bound: twice the bytes the journal and the log take on disk (the blocks a page record's
// rollback writes cost at most 1.11 times the record, with pages of 512 bytes; the log's index
// about 1.5 % of the log) and room for what does not grow with them (a temporary file, the page
// a rollback writes at the end of a file it makes longer).
constexpr std::int64_t kPlatzFaktor = 2;
constexpr std::int64_t kSpielraum = std::int64_t{32} << 20;

struct TUeberlagerung {
  bool oAktiv = false;                      // written or cut: the size and the blocks below count
  sqlite3_int64 iGroesse = 0;               // the size SQLite sees
  sqlite3_int64 iEchtBis = 0;               // the file's own bytes count below this offset (zeros above)
  std::map<sqlite3_int64, TBlock> Bloecke;  // blocks written, by number
};

// A super-journal holds the names of the journals of one transaction over several databases:
// SQLite reads it whole and looks for each journal it names. Hardly more than a few KB (a name
// has at most 512 bytes, a connection at most 125 databases); one far larger is refused, and so are
// opens and look-ups beyond a number no real look comes near.
constexpr std::int64_t kSammeljournalGrenze = std::int64_t{1} << 20;
constexpr int kAufrufGrenze = 4096;

// The look running in this thread: the names it deleted, the system's error of the last open
// that failed, what its files hold in memory and the bound of that.
struct TAnsicht {
  std::set<std::string> Geloescht;
  int iSystemFehler = 0;
  std::int64_t iGrenze = 0, iBelegt = 0;
  bool oGrenze = false;  // something did not fit
  // the first super-journal opened; oSammeljournal: it (or a journal it names) was refused
  std::string Sammeljournal;
  bool oSammeljournal = false;
  std::string Abgelehnt;  // the file refused: the super-journal, or a journal it names
  int iAufrufe = 0;  // opens and look-ups of files

  // Whether one more open or look-up is within the bound; where it is not, that counts against
  // the super-journal where one is being read, else against the memory.
  bool Aufruf() {
    if (++iAufrufe <= kAufrufGrenze) return true;
    (Sammeljournal.empty() ? oGrenze : oSammeljournal) = true;
    return false;
  }

  // Whether n bytes more fit; oGrenze where they do not.
  bool Passt(std::int64_t n) {
    if (iBelegt + n <= iGrenze) return true;
    oGrenze = true;
    return false;
  }
};
thread_local TAnsicht* tAnsicht = nullptr;

struct TAnsichtDatei {
  sqlite3_file basis;       // first: SQLite sees this
  sqlite3_file* echt;       // the main file read-only through SQLite's layer, else nullptr
  int fd;                   // any other file read-only as it lies, else -1 (none: made in the look)
  TUeberlagerung* ueber;    // owned
  std::vector<void*>* shm;  // owned: the log's index of the look, for the main file
  std::int64_t iShm;        // the bytes of its regions
  TAnsicht* ansicht;        // the look that opened the file
};

sqlite3_vfs* gUnix = nullptr;

TAnsichtDatei* Von(sqlite3_file* f) { return reinterpret_cast<TAnsichtDatei*>(f); }

// Runs lauf for SQLite: an exception becomes the code fehler (SQLITE_NOMEM or SQLITE_IOERR_NOMEM,
// as SQLite's own layers answer for want of memory), or SQLITE_IOERR for any other.
template <class Lauf>
int FuerSQLite(int fehler, Lauf&& lauf) noexcept {
  try {
    return lauf();
  } catch (const std::bad_alloc&) {
    return fehler;
  } catch (...) {
    return SQLITE_IOERR;
  }
}

int EchtLesen(TAnsichtDatei* d, void* p, int n, sqlite3_int64 ab) {
  if (d->echt != nullptr) return d->echt->pMethods->xRead(d->echt, p, n, ab);
  const std::int64_t k = d->fd >= 0 ? AnLesen(d->fd, p, static_cast<std::size_t>(n), ab) : 0;
  if (k < 0) return SQLITE_IOERR_READ;
  if (k == n) return SQLITE_OK;
  std::memset(static_cast<char*>(p) + k, 0, static_cast<std::size_t>(n - k));
  return SQLITE_IOERR_SHORT_READ;
}

// The size of the file itself.
int EchtGroesse(TAnsichtDatei* d, sqlite3_int64* n) {
  *n = 0;
  if (d->echt != nullptr) return d->echt->pMethods->xFileSize(d->echt, n);
  if (d->fd < 0) return SQLITE_OK;
  *n = FdGroesse(d->fd);
  return *n >= 0 ? SQLITE_OK : SQLITE_IOERR_FSTAT;
}

// From the first write or cut on, the file is the overlay: its size as it is now.
int Aktivieren(TAnsichtDatei* d) {
  TUeberlagerung& u = *d->ueber;
  if (u.oAktiv) return SQLITE_OK;
  sqlite3_int64 n = 0;
  if (const int rc = EchtGroesse(d, &n); rc != SQLITE_OK) return rc;
  u.oAktiv = true;
  u.iGroesse = u.iEchtBis = n;
  return SQLITE_OK;
}

// The bytes [ab, ab + n) of the file itself as the look sees them: read where it holds them,
// zeros above.
int EchtBisLesen(TAnsichtDatei* d, char* p, sqlite3_int64 n, sqlite3_int64 ab) {
  const sqlite3_int64 echt = std::clamp<sqlite3_int64>(d->ueber->iEchtBis - ab, 0, n);
  std::memset(p + echt, 0, static_cast<std::size_t>(n - echt));
  if (echt == 0) return SQLITE_OK;
  const int rc = EchtLesen(d, p, static_cast<int>(echt), ab);
  return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_OK : rc;
}

int AShmFreigeben(sqlite3_file* f, int) {
  TAnsichtDatei* d = Von(f);
  if (d->shm != nullptr) {
    for (void* region : *d->shm) sqlite3_free(region);
    d->shm->clear();
  }
  if (d->ansicht != nullptr) d->ansicht->iBelegt -= d->iShm;
  d->iShm = 0;
  return SQLITE_OK;
}

int ASchliessen(sqlite3_file* f) {
  TAnsichtDatei* d = Von(f);
  const int rc = d->echt != nullptr ? d->echt->pMethods->xClose(d->echt) : SQLITE_OK;
  if (d->fd >= 0) close(d->fd);
  d->fd = -1;
  AShmFreigeben(f, 0);
  if (d->ansicht != nullptr) d->ansicht->iBelegt -= static_cast<std::int64_t>(d->ueber->Bloecke.size()) * kBlockKosten;
  delete d->ueber;
  delete d->shm;
  d->echt = nullptr;
  d->ueber = nullptr;
  d->shm = nullptr;
  return rc;
}

// The range in one read of the file, the blocks written laid over it.
int ALesen(sqlite3_file* f, void* p, int n, sqlite3_int64 ab) {
  TAnsichtDatei* d = Von(f);
  const TUeberlagerung& u = *d->ueber;
  if (!u.oAktiv) return EchtLesen(d, p, n, ab);
  auto* ziel = static_cast<char*>(p);
  const sqlite3_int64 bis = std::min(ab + n, std::max(u.iGroesse, ab));
  if (const int rc = EchtBisLesen(d, ziel, bis - ab, ab); rc != SQLITE_OK) return rc;
  for (auto it = u.Bloecke.lower_bound(ab / kBlock); it != u.Bloecke.end() && it->first * kBlock < bis; ++it) {
    const sqlite3_int64 von = std::max(ab, it->first * kBlock), zu = std::min(bis, (it->first + 1) * kBlock);
    std::memcpy(ziel + (von - ab), it->second.data() + (von - it->first * kBlock), static_cast<std::size_t>(zu - von));
  }
  if (bis == ab + n) return SQLITE_OK;
  std::memset(ziel + (bis - ab), 0, static_cast<std::size_t>(ab + n - bis));
  return SQLITE_IOERR_SHORT_READ;
}

int ASchreiben(sqlite3_file* f, const void* p, int n, sqlite3_int64 ab) {
  return FuerSQLite(SQLITE_IOERR_NOMEM, [&] {
    TAnsichtDatei* d = Von(f);
    if (const int rc = Aktivieren(d); rc != SQLITE_OK) return rc;
    TUeberlagerung& u = *d->ueber;
    const auto* quelle = static_cast<const char*>(p);
    for (sqlite3_int64 pos = ab; pos < ab + n;) {
      const sqlite3_int64 b = pos / kBlock, im = pos % kBlock;
      const sqlite3_int64 k = std::min(ab + n - pos, kBlock - im);
      auto it = u.Bloecke.find(b);
      if (it == u.Bloecke.end()) {
        if (!d->ansicht->Passt(kBlockKosten)) return SQLITE_IOERR_NOMEM;
        TBlock block;
        // a block written in part keeps the rest as the look saw it
        if (k < kBlock) {
          if (const int rc = EchtBisLesen(d, block.data(), kBlock, b * kBlock); rc != SQLITE_OK) return rc;
        }
        it = u.Bloecke.emplace(b, block).first;
        d->ansicht->iBelegt += kBlockKosten;
      }
      std::memcpy(it->second.data() + im, quelle + (pos - ab), static_cast<std::size_t>(k));
      pos += k;
    }
    u.iGroesse = std::max(u.iGroesse, ab + n);
    return SQLITE_OK;
  });
}

int AKuerzen(sqlite3_file* f, sqlite3_int64 groesse) {
  TAnsichtDatei* d = Von(f);
  if (const int rc = Aktivieren(d); rc != SQLITE_OK) return rc;
  TUeberlagerung& u = *d->ueber;
  if (groesse < u.iGroesse) {
    const auto ab = u.Bloecke.lower_bound((groesse + kBlock - 1) / kBlock);
    d->ansicht->iBelegt -= static_cast<std::int64_t>(std::distance(ab, u.Bloecke.end())) * kBlockKosten;
    u.Bloecke.erase(ab, u.Bloecke.end());
    if (auto it = u.Bloecke.find(groesse / kBlock); it != u.Bloecke.end())
      std::fill(it->second.begin() + static_cast<std::ptrdiff_t>(groesse % kBlock), it->second.end(), '\0');
    u.iEchtBis = std::min(u.iEchtBis, groesse);
  }
  u.iGroesse = groesse;
  return SQLITE_OK;
}

int ASync(sqlite3_file*, int) { return SQLITE_OK; }

int AGroesse(sqlite3_file* f, sqlite3_int64* n) {
  TAnsichtDatei* d = Von(f);
  if (d->ueber->oAktiv) {
    *n = d->ueber->iGroesse;
    return SQLITE_OK;
  }
  return EchtGroesse(d, n);
}

int ASperren(sqlite3_file*, int) { return SQLITE_OK; }

// Another program's write transaction, still running, keeps its journal from being hot.
int AGesperrt(sqlite3_file* f, int* aus) {
  TAnsichtDatei* d = Von(f);
  *aus = 0;
  return d->echt != nullptr ? d->echt->pMethods->xCheckReservedLock(d->echt, aus) : SQLITE_OK;
}

int ASteuern(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }

int ASektor(sqlite3_file* f) {
  TAnsichtDatei* d = Von(f);
  return d->echt != nullptr ? d->echt->pMethods->xSectorSize(d->echt) : 4096;
}

int AEigenschaften(sqlite3_file* f) {
  TAnsichtDatei* d = Von(f);
  return d->echt != nullptr ? d->echt->pMethods->xDeviceCharacteristics(d->echt) & ~SQLITE_IOCAP_IMMUTABLE : 0;
}

int AShmHolen(sqlite3_file* f, int iRegion, int iGroesse, int oErweitern, void volatile** pp) {
  *pp = nullptr;
  return FuerSQLite(SQLITE_IOERR_NOMEM, [&] {
    TAnsichtDatei* d = Von(f);
    if (d->shm == nullptr) d->shm = new std::vector<void*>();
    std::vector<void*>& regionen = *d->shm;
    if (static_cast<std::size_t>(iRegion) >= regionen.size()) {
      if (!oErweitern) return SQLITE_OK;
      regionen.resize(static_cast<std::size_t>(iRegion) + 1, nullptr);
    }
    void*& region = regionen[static_cast<std::size_t>(iRegion)];
    if (region == nullptr) {
      if (!oErweitern) return SQLITE_OK;
      if (!d->ansicht->Passt(iGroesse)) return SQLITE_IOERR_NOMEM;
      region = sqlite3_malloc(iGroesse);
      if (region == nullptr) return SQLITE_IOERR_NOMEM;
      std::memset(region, 0, static_cast<std::size_t>(iGroesse));
      d->iShm += iGroesse;
      d->ansicht->iBelegt += iGroesse;
    }
    *pp = region;
    return SQLITE_OK;
  });
}

int AShmSperren(sqlite3_file*, int, int, int) { return SQLITE_OK; }
void AShmSchranke(sqlite3_file*) { std::atomic_thread_fence(std::memory_order_seq_cst); }

const sqlite3_io_methods kAnsichtMethoden = {
    2,           ASchliessen,  ALesen,        ASchreiben, AKuerzen, ASync,          AGroesse,
    ASperren,    ASperren,     AGesperrt,     ASteuern,   ASektor,  AEigenschaften, AShmHolen,
    AShmSperren, AShmSchranke, AShmFreigeben, nullptr,    nullptr};

int AOeffnen(sqlite3_vfs*, sqlite3_filename zName, sqlite3_file* f, int flags, int* pAus) {
  TAnsichtDatei* d = Von(f);
  std::memset(d, 0, sizeof *d);
  d->fd = -1;
  TAnsicht* ansicht = tAnsicht;
  if (ansicht == nullptr) return SQLITE_CANTOPEN;
  return FuerSQLite(SQLITE_NOMEM, [&] {
    if (!ansicht->Aufruf()) return SQLITE_CANTOPEN;
    auto ueber = std::make_unique<TUeberlagerung>();
    const std::string name = zName != nullptr ? zName : "";
    const bool oGeloescht = zName != nullptr && ansicht->Geloescht.count(name) > 0;
    const bool oSammel = (flags & SQLITE_OPEN_SUPER_JOURNAL) != 0;
    if (oSammel && ansicht->Sammeljournal.empty()) ansicht->Sammeljournal = name;
    if (zName != nullptr && !oGeloescht) {
      int fehler = 0;
      if ((flags & SQLITE_OPEN_MAIN_DB) != 0) {
        // only a plain file is opened (a named pipe would wait for a writer)
        struct stat st {};
        if (stat(zName, &st) == 0 && !S_ISREG(st.st_mode)) {
          ansicht->iSystemFehler = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
          return SQLITE_CANTOPEN;
        }
        auto* echt = reinterpret_cast<sqlite3_file*>(d + 1);
        int aus = 0;
        errno = 0;
        const int rc = gUnix->xOpen(gUnix, zName, echt, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &aus);
        fehler = errno;
        if (rc == SQLITE_OK && echt->pMethods != nullptr) {
          d->echt = echt;
        } else {
          if (echt->pMethods != nullptr) echt->pMethods->xClose(echt);
          if (fehler == 0) fehler = EIO;
        }
      } else {
        d->fd = NurLesendOeffnen(zName, fehler);
        if (d->fd >= 0) fehler = 0;
      }
      // a super-journal, or a journal it names, that is no plain file or far too large
      if (oSammel && ((fehler != 0 && fehler != ENOENT) || (d->fd >= 0 && FdGroesse(d->fd) > kSammeljournalGrenze))) {
        if (d->fd >= 0) close(d->fd);
        d->fd = -1;
        ansicht->oSammeljournal = true;
        ansicht->Abgelehnt = name;
        ansicht->iSystemFehler = fehler;
        return SQLITE_CANTOPEN;
      }
      // a file that is not there is made in the look only
      if (fehler != 0 && ((flags & SQLITE_OPEN_CREATE) == 0 || fehler != ENOENT)) {
        ansicht->iSystemFehler = fehler;
        return SQLITE_CANTOPEN;
      }
    } else if (zName != nullptr && (flags & SQLITE_OPEN_CREATE) == 0) {
      return SQLITE_CANTOPEN;
    }
    if (oGeloescht) ansicht->Geloescht.erase(name);
    d->ueber = ueber.release();
    if (d->echt == nullptr && d->fd < 0) d->ueber->oAktiv = true;
    d->ansicht = ansicht;
    f->pMethods = &kAnsichtMethoden;
    if (pAus != nullptr) *pAus = flags;  // read-write, as SQLite asked
    return SQLITE_OK;
  });
}

int AEntfernen(sqlite3_vfs*, const char* zName, int) {
  return FuerSQLite(SQLITE_IOERR_NOMEM, [&] {
    if (tAnsicht != nullptr) tAnsicht->Geloescht.insert(zName);
    return SQLITE_OK;
  });
}

int AZugriff(sqlite3_vfs*, const char* zName, int flags, int* aus) {
  *aus = 0;
  return FuerSQLite(SQLITE_IOERR_NOMEM, [&] {
    if (zName == nullptr || *zName == '\0') return SQLITE_OK;
    if (tAnsicht != nullptr && !tAnsicht->Aufruf()) return SQLITE_IOERR_ACCESS;
    if (tAnsicht != nullptr && tAnsicht->Geloescht.count(zName) > 0) return SQLITE_OK;
    // what is there counts as writable: the look writes into memory
    return gUnix->xAccess(gUnix, zName, flags == SQLITE_ACCESS_READWRITE ? SQLITE_ACCESS_EXISTS : flags, aus);
  });
}

int AVollerName(sqlite3_vfs*, const char* z, int n, char* aus) { return gUnix->xFullPathname(gUnix, z, n, aus); }
int AZufall(sqlite3_vfs*, int n, char* z) { return gUnix->xRandomness(gUnix, n, z); }
int ASchlafen(sqlite3_vfs*, int us) { return gUnix->xSleep(gUnix, us); }
int AZeit(sqlite3_vfs*, double* t) { return gUnix->xCurrentTime(gUnix, t); }
int ALetzterFehler(sqlite3_vfs*, int n, char* z) { return gUnix->xGetLastError(gUnix, n, z); }
int AZeit64(sqlite3_vfs*, sqlite3_int64* t) { return gUnix->xCurrentTimeInt64(gUnix, t); }

constexpr char kAnsichtName[] = "qvt-ansicht";

// The look's layer, registered once (not as the default); nullptr where SQLite has no layer of
// the system.
sqlite3_vfs* AnsichtSchicht() {
  static sqlite3_vfs schicht{};
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    if (sqlite3_initialize() != SQLITE_OK) return;
    gUnix = SQLiteUnixSchicht();
    if (gUnix == nullptr || gUnix->iVersion < 2 || gUnix->xCurrentTimeInt64 == nullptr) return;
    schicht.iVersion = 2;
    schicht.szOsFile = static_cast<int>(sizeof(TAnsichtDatei)) + gUnix->szOsFile;
    schicht.mxPathname = gUnix->mxPathname;
    schicht.zName = kAnsichtName;
    schicht.xOpen = AOeffnen;
    schicht.xDelete = AEntfernen;
    schicht.xAccess = AZugriff;
    schicht.xFullPathname = AVollerName;
    schicht.xRandomness = AZufall;
    schicht.xSleep = ASchlafen;
    schicht.xCurrentTime = AZeit;
    schicht.xGetLastError = ALetzterFehler;
    schicht.xCurrentTimeInt64 = AZeit64;
    if (sqlite3_vfs_register(&schicht, 0) != SQLITE_OK) schicht.zName = nullptr;
  });
  return schicht.zName != nullptr ? &schicht : nullptr;
}

// ---- What the file holds ---------------------------------------------------------------------

// Reads the schema's names and the page count through db into d; SQLite's code.
int SchemaLesen(sqlite3* db, TSQLiteDatei& d) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite!_%' ESCAPE '!';",
                              -1, &st, nullptr);
  while (rc == SQLITE_OK) {
    const int schritt = sqlite3_step(st);
    if (schritt == SQLITE_DONE) break;
    if (schritt != SQLITE_ROW) {
      rc = schritt;
      break;
    }
    const auto* typ = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    const std::string t = typ != nullptr ? typ : "";
    const UString n = Utf8ToUString(name != nullptr ? name : "");
    if (t == "table")
      d.Tabellen.push_back(n);
    else if (t == "view")
      d.Sichten.push_back(n);
    else if (t == "index")
      d.Indizes.push_back(n);
    else if (t == "trigger")
      d.Trigger.push_back(n);
  }
  sqlite3_finalize(st);
  st = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "PRAGMA page_count;", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    const int schritt = sqlite3_step(st);
    if (schritt == SQLITE_ROW)
      d.iSeiten = sqlite3_column_int64(st, 0);
    else
      rc = schritt;
  }
  sqlite3_finalize(st);
  return rc == SQLITE_OK ? rc : sqlite3_extended_errcode(db);
}

// The outcome of reading a file through SQLite: its code, its text and the system's error;
// oGrenze: the look's layer met its bound of memory.
struct TLesung {
  int rc = SQLITE_OK;
  int iSystemFehler = 0;
  UString Text;
  bool oGrenze = false;
  std::int64_t iGrenze = 0;
  // a super-journal refused (see TAnsicht): its name
  bool oSammeljournal = false;
  std::string Sammeljournal;
  std::string Abgelehnt;  // the file refused: the super-journal, or a journal it names
};

// The main file alone, as it lies: no lock, no log, nothing made beside it.
TLesung HauptdateiLesen(const std::string& pfad, TSQLiteDatei& d) {
  TLesung l;
  sqlite3* db = nullptr;
  l.rc =
      sqlite3_open_v2((DateiURI(pfad) + "?immutable=1").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  if (l.rc == SQLITE_OK) l.rc = SchemaLesen(db, d);
  if (l.rc != SQLITE_OK) {
    l.Text = Fehlertext(db, l.rc);
    l.iSystemFehler = db != nullptr ? sqlite3_system_errno(db) : 0;
  }
  sqlite3_close(db);
  return l;
}

// The file with its log or its journal, through the look's layer.
TLesung MitLogLesen(const std::string& pfad, TSQLiteDatei& d) {
  TLesung l;
  sqlite3_vfs* schicht = AnsichtSchicht();
  if (schicht == nullptr) {
    l.rc = SQLITE_CANTOPEN;
    l.Text = Fehlertext(nullptr, l.rc);
    return l;
  }
  TAnsicht ansicht;
  ansicht.iGrenze = kPlatzFaktor * (AufPlatte(pfad + "-journal") + AufPlatte(pfad + "-wal")) + kSpielraum;
  TAnsicht* vorher = tAnsicht;
  tAnsicht = &ansicht;
  sqlite3* db = nullptr;
  // read-write for SQLite, which rolls a hot journal back; the layer keeps the files as they are
  l.rc = sqlite3_open_v2(pfad.c_str(), &db, SQLITE_OPEN_READWRITE, schicht->zName);
  if (l.rc == SQLITE_OK) l.rc = sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (l.rc == SQLITE_OK) l.rc = sqlite3_exec(db, "PRAGMA query_only=1;", nullptr, nullptr, nullptr);
  if (l.rc == SQLITE_OK) l.rc = SchemaLesen(db, d);
  if (l.rc != SQLITE_OK) {
    l.Text = Fehlertext(db, l.rc);
    l.iSystemFehler = ansicht.iSystemFehler != 0 ? ansicht.iSystemFehler : db != nullptr ? sqlite3_system_errno(db) : 0;
    l.oGrenze = ansicht.oGrenze;
    l.iGrenze = ansicht.iGrenze;
    l.oSammeljournal = ansicht.oSammeljournal;
    l.Sammeljournal = ansicht.Sammeljournal;
    l.Abgelehnt = ansicht.Abgelehnt;
  }
  sqlite3_close(db);
  tAnsicht = vorher;
  return l;
}

// The sums over the words of p (n a multiple of 8) that chain the log's frames; bBig: the
// words are big-endian.
void Pruefsumme(bool oBig, const unsigned char* p, std::size_t n, std::uint32_t& s1, std::uint32_t& s2) {
  auto wort = [oBig](const unsigned char* q) {
    return oBig ? Be32(q)
                : (std::uint32_t{q[3]} << 24) | (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[1]} << 8) | q[0];
  };
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    s1 += wort(p + i) + s2;
    s2 += wort(p + i + 4) + s1;
  }
}

// The valid frames of a log (the salts of its header, the sums chained), at most iHoechstens: for
// each, its page and where its content lies; iCommit: how many of them up to its last commit,
// iSeiten: the database's pages after it, iSeite: the page size.
struct TLogRahmen {
  std::vector<std::pair<std::uint32_t, std::int64_t>> Rahmen;
  std::size_t iCommit = 0;
  std::uint32_t iSeiten = 0, iSeite = 0;
};

TLogRahmen LogRahmen(TRohDatei& log, std::size_t iHoechstens = SIZE_MAX) {
  TLogRahmen l;
  unsigned char kopf[kLogKopf];
  if (!log.Lesen(kopf, sizeof kopf, 0) || (Be32(kopf) & ~1u) != kLogMagie) return l;
  const bool oBig = (Be32(kopf) & 1) != 0;
  const std::uint32_t seite = Be32(kopf + 8);
  if (seite < 512 || seite > 65536 || (seite & (seite - 1)) != 0) return l;
  std::uint32_t s1 = 0, s2 = 0;
  Pruefsumme(oBig, kopf, 24, s1, s2);
  if (s1 != Be32(kopf + 24) || s2 != Be32(kopf + 28)) return l;
  l.iSeite = seite;
  const std::int64_t laenge = log.Groesse();
  std::vector<unsigned char> r(kRahmenKopf + seite);
  for (std::int64_t ab = kLogKopf; ab + static_cast<std::int64_t>(r.size()) <= laenge && l.Rahmen.size() < iHoechstens;
       ab += static_cast<std::int64_t>(r.size())) {
    if (!log.Lesen(r.data(), r.size(), ab) || std::memcmp(r.data() + 8, kopf + 16, 8) != 0) break;
    Pruefsumme(oBig, r.data(), 8, s1, s2);
    Pruefsumme(oBig, r.data() + kRahmenKopf, seite, s1, s2);
    if (s1 != Be32(r.data() + 16) || s2 != Be32(r.data() + 20) || Be32(r.data()) == 0) break;
    l.Rahmen.emplace_back(Be32(r.data()), ab + kRahmenKopf);
    if (const std::uint32_t n = Be32(r.data() + 4); n != 0) {
      l.iCommit = l.Rahmen.size();
      l.iSeiten = n;
    }
  }
  return l;
}

// Whether the log holds commits that the main file does not hold yet: its frames up to the last
// commit give the database's size and, for each page they hold, its last content; the file holds
// them when it has that size and every such page as the log has it (a checkpoint copies the pages
// and leaves the frames).
bool LogMitCommits(TRohDatei& haupt, TRohDatei& log) {
  const TLogRahmen l = LogRahmen(log);
  if (l.iCommit == 0) return false;
  const std::uint32_t seite = l.iSeite;
  if (haupt.Groesse() != static_cast<std::int64_t>(l.iSeiten) * seite) return true;
  std::map<std::uint32_t, std::int64_t> zuletzt;
  for (std::size_t i = 0; i < l.iCommit; ++i) zuletzt[l.Rahmen[i].first] = l.Rahmen[i].second;
  std::vector<unsigned char> imLog(seite), inDatei(seite);
  for (const auto& [nr, ab] : zuletzt) {
    if (nr > l.iSeiten) continue;
    if (!log.Lesen(imLog.data(), seite, ab) ||
        !haupt.Lesen(inDatei.data(), seite, static_cast<std::int64_t>(nr - 1) * seite) || imLog != inDatei)
      return true;
  }
  return false;
}

// d after a failure: damaged where SQLite says so, refused where the system did not let the
// user read, else a look that failed (as one that met the layer's bound, whatever SQLite made of
// that).
TSQLiteDatei Fehlschlag(TSQLiteDatei d, const TLesung& l, bool oFormatUnbekannt) {
  const int art = l.rc & 0xFF;
  d.Tabellen.clear();
  d.Sichten.clear();
  d.Indizes.clear();
  d.Trigger.clear();
  d.iSeiten = 0;
  d.oLogMitCommits = false;
  d.Fehler = l.Text;
  // what the look refused is its own bound, no error of SQLite's or the system's
  if (l.oSammeljournal) {
    d.Art = sdaNichtAngesehen;
    d.oSammeljournal = true;
    d.Beidatei = Utf8ToUString(l.Sammeljournal);
    d.Fehler.clear();
    // the file refused: the super-journal itself, or a journal it names
    const std::string abgelehnt = l.Abgelehnt.empty() ? l.Sammeljournal : l.Abgelehnt;
    if (abgelehnt != l.Sammeljournal) d.BenanntesJournal = Utf8ToUString(abgelehnt);
    // what lies there: no plain file, else one far too large
    struct stat st {};
    d.Typ = lstat(abgelehnt.c_str(), &st) == 0 ? TypVon(st.st_mode) : dtyDatei;
    d.iAbgelehnt = d.Typ == dtyDatei ? st.st_size : 0;
    return d;
  }
  if (l.oGrenze) {
    d.Art = sdaNichtAngesehen;
    d.oSpeicherGrenze = true;
    d.iGrenze = l.iGrenze;
    d.Fehler.clear();
    return d;
  }
  // SQLite's answer for want of memory where the look's bound was not met, on a file far smaller than
  // the room the look leaves: its damage asks for more than the file could need (a record's size
  // read from broken bytes), no want of memory the user could mend
  if (art == SQLITE_NOMEM && !l.oGrenze && d.iGroesse < kSpielraum) {
    d.Art = sdaUnlesbar;
    d.Fehler.clear();
    return d;
  }
  // SQLite's answer for a header it knows as its own but cannot read, or a file that is no database
  const bool oUnlesbar = art == SQLITE_CORRUPT || art == SQLITE_NOTADB || art == SQLITE_ERROR || art == SQLITE_FORMAT;
  if (l.iSystemFehler != 0 && !oUnlesbar) d.Fehler += u": " + Systemtext(l.iSystemFehler);
  d.oFormatUnbekannt = oUnlesbar && oFormatUnbekannt;
  if (oUnlesbar)
    d.Art = sdaUnlesbar;
  else if (l.iSystemFehler == EACCES || l.iSystemFehler == EPERM || art == SQLITE_PERM || art == SQLITE_AUTH)
    d.Art = sdaKeinZugriff;
  else
    d.Art = sdaNichtAngesehen;
  return d;
}

TSQLiteDatei Systemfehler(TSQLiteDatei d, int fehler) {
  d.Art = fehler == EACCES || fehler == EPERM ? sdaKeinZugriff : sdaNichtAngesehen;
  d.Fehler = Systemtext(fehler);
  return d;
}

// d as what lies at the path, where that is no plain file; sBeidatei: the file beside it that is
// meant, empty for the file itself.
bool KeineDatei(const struct stat& st, const std::string& sBeidatei, TSQLiteDatei& d) {
  const TDateiTyp typ = TypVon(st.st_mode);
  if (typ == dtyDatei) return false;
  d.Art = typ == dtyOrdner ? sdaOrdner : sdaKeineDatei;
  d.Typ = typ;
  d.Beidatei = Utf8ToUString(sBeidatei);
  return true;
}

// Whether the user may do what modus asks (R_OK, W_OK) with the file at pfad: false only where
// the system says no for want of the right.
bool Darf(const std::string& pfad, int modus) {
  return faccessat(AT_FDCWD, pfad.c_str(), modus, AT_EACCESS) == 0 || (errno != EACCES && errno != EPERM);
}

// d as the first file beside pfad that SQLite could not open as it needs: one the user may not
// read, or a log or its index the user may not write beside a file the user may write (oSchreibbar)
// and cannot make writable (another user's: the program makes its own writable, see the
// embedded office database). The log and its index count only where SQLite uses them (oLog).
bool BeidateiVerwehrt(const std::string& pfad, bool oSchreibbar, bool oLog, TSQLiteDatei& d) {
  for (const char* endung : kBeidateien) {
    const bool oJournal = std::strcmp(endung, "-journal") == 0;
    if (!oJournal && !oLog) continue;
    const std::string beidatei = pfad + endung;
    struct stat st {};
    if (stat(beidatei.c_str(), &st) != 0) continue;
    const bool oLesen = !Darf(beidatei, R_OK);
    const bool oSchreiben = !oLesen && !oJournal && oSchreibbar && st.st_uid != geteuid() && !Darf(beidatei, W_OK);
    if (!oLesen && !oSchreiben) continue;
    d = Systemfehler(d, EACCES);
    d.Beidatei = Utf8ToUString(beidatei);
    d.oSchreibrecht = oSchreiben;
    return true;
  }
  return false;
}

// d as what lies beside pfad where SQLite keeps its log, the log's index and its journal, where
// SQLite could not open that or would destroy the file with it: no plain file, a symbolic link
// (SQLite opens none of them through a link), one file that is also the main file (st, where
// oDa) or another of them, or a file with a second name elsewhere (SQLite makes none such: it is
// another database's log or journal, or a document, and SQLite would write through it). Nothing
// is opened to be read. Each plain file met is noted in d (Wal, Shm, Journal) and held as it is
// met here, before the look reads anything: a file put in its place later is not the one noted,
// even where it gets the number of one deleted meanwhile, and SQLite's open refuses it.
bool BeidateienUnbrauchbar(const std::string& pfad, bool oDa, const struct stat& st, TSQLiteDatei& d) {
  constexpr TSQLiteDatei::TKennung TSQLiteDatei::*kKennung[] = {&TSQLiteDatei::Wal, &TSQLiteDatei::Shm,
                                                                 &TSQLiteDatei::Journal};
  std::vector<std::pair<std::string, struct stat>> dateien;
  if (oDa) dateien.emplace_back(pfad, st);
  for (std::size_t i = 0; i < std::size(kBeidateien); ++i) {
    const char* endung = kBeidateien[i];
    const std::string beidatei = pfad + endung;
    // met as it lies (a link as itself, a named pipe without waiting) and held where it is a plain file
    struct stat beiSt {};
    const int halt = open(beidatei.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (halt < 0) continue;
    if (fstat(halt, &beiSt) != 0) {
      close(halt);
      continue;
    }
    if (S_ISREG(beiSt.st_mode))
      d.*kKennung[i] =
          SQLiteKennungAus(halt, static_cast<std::uint64_t>(beiSt.st_dev), static_cast<std::uint64_t>(beiSt.st_ino));
    else
      close(halt);
    if (S_ISLNK(beiSt.st_mode)) {
      d.Art = sdaBeidateiVerweis;
      d.Beidatei = Utf8ToUString(beidatei);
      return true;
    }
    if (KeineDatei(beiSt, beidatei, d)) return true;
    for (const auto& [anderer, anderSt] : dateien)
      if (anderSt.st_dev == beiSt.st_dev && anderSt.st_ino == beiSt.st_ino) {
        d.Art = sdaSelbeDatei;
        d.Beidatei = Utf8ToUString(beidatei);
        d.Gleich = Utf8ToUString(anderer);
        return true;
      }
    dateien.emplace_back(beidatei, beiSt);
  }
  // two of them one file is told as that first
  for (std::size_t i = oDa ? 1 : 0; i < dateien.size(); ++i)
    if (dateien[i].second.st_nlink > 1) {
      d.Art = sdaBeidateiMehrfach;
      d.Beidatei = Utf8ToUString(dateien[i].first);
      return true;
    }
  return false;
}

// Whether the log beside pfad (of iLog bytes) holds a frame: a file of zero bytes, or none, beside
// it is no database that SQLite could read with it, and SQLite would delete the log at the open.
bool LogMitRahmen(const std::string& pfad, std::int64_t iLog) {
  if (iLog <= kLogKopf) return false;
  TRohDatei log(pfad + "-wal", SQLITE_OPEN_WAL);
  return !LogRahmen(log, 1).Rahmen.empty();
}

// Whether the header (at least 100 bytes) names a format SQLite does not read: a schema format
// beyond 1 to 4, or a read version beyond 2.
bool FormatUnbekannt(const unsigned char* kopf) {
  return Be32(kopf + 44) > 4 || kopf[19] > 2;
}

// A main file that is whole alone (allein, as oGanz said) read with what SQLite reads beside it: its
// log where that holds frames (iLog: its size), a journal that may be hot (iJournal: its size). Whole with them too,
// or a look with them that failed for a reason of its own (its bound, the system): the whole
// answer. Else sdaFremdesLog, naming the log (where it holds frames) or the journal.
TSQLiteDatei GanzMitLog(const std::string& pfad, std::int64_t iLog, std::int64_t iJournal, const TSQLiteDatei& d,
                        const TSQLiteDatei& allein, const std::function<bool(const TSQLiteDatei&)>& ganz,
                        bool oFormat) {
  const bool oRahmen = LogMitRahmen(pfad, iLog);
  if (!oRahmen && iJournal == 0) return allein;
  TSQLiteDatei mitLog = d;
  const TLesung m = MitLogLesen(pfad, mitLog);
  if (m.rc == SQLITE_OK && ganz(mitLog)) return mitLog;
  if (m.rc != SQLITE_OK) {
    mitLog = Fehlschlag(mitLog, m, oFormat);
    if (mitLog.Art != sdaUnlesbar) return allein;
  }
  mitLog.Art = sdaFremdesLog;
  mitLog.Beidatei = Utf8ToUString(pfad + (oRahmen ? "-wal" : "-journal"));
  return mitLog;
}

// One look at the file at pfad, the file SQLite opens (no link); oGanz: the main file alone was
// whole, and allein what the look at it alone gave. oWalSchreiben: a whole file is opened to be
// written in WAL mode. sperrenBis: the file is locked first (see SQLiteDateiAnsehen).
TSQLiteDatei EinmalAnsehen(const std::string& pfad, const std::function<bool(const TSQLiteDatei&)>& ganz,
                           bool oWalSchreiben, const std::optional<std::chrono::steady_clock::time_point>& sperrenBis,
                           bool& oGanz, TSQLiteDatei& alleinGanz) {
  oGanz = false;
  TSQLiteDatei d;
  d.Datei = Utf8ToUString(pfad);
  // the file is held as it is met, opened to nothing (a named pipe does not wait)
  struct stat st {};
  const int halt = open(pfad.c_str(), O_PATH | O_CLOEXEC);
  const int fehler = errno;
  const bool oDa = halt >= 0 && fstat(halt, &st) == 0;
  if (oDa)
    d.Selbst = SQLiteKennungAus(halt, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
  else if (halt >= 0)
    close(halt);
  if (!oDa && fehler == EACCES) return Systemfehler(d, EACCES);
  if (oDa && KeineDatei(st, std::string(), d)) return d;
  // locked before anything beside it is noted: what another program's SQLite makes and deletes
  // beside it under its own locks then stays as the look meets it
  if (oDa && sperrenBis) {
    d.Sperre = std::make_shared<TSQLiteLesesperre>(pfad, d.Selbst, *sperrenBis);
    if (d.Sperre->Belegt()) {
      d.Sperre.reset();
      d.Art = sdaNichtAngesehen;  // as a look another program's writes disturbed
      return d;
    }
    if (!d.Sperre->Gesperrt()) d.Sperre.reset();
  }
  // What SQLite keeps beside it, whether the file is there or not: none is opened that is no plain
  // file (a log that is a named pipe keeps every open of the database waiting), a link, or the
  // file itself.
  if (BeidateienUnbrauchbar(pfad, oDa, st, d)) return d;
  const std::int64_t iLog = Groesse(pfad + "-wal"), iJournal = Groesse(pfad + "-journal");
  if (!oDa || st.st_size == 0) {
    if (LogMitRahmen(pfad, iLog)) {
      d.Art = sdaLeerMitLog;
      d.Beidatei = Utf8ToUString(pfad + "-wal");
      d.iGroesse = oDa ? 0 : -1;
      return d;
    }
    if (!oDa) {
      BeidateiVerwehrt(pfad, true, true, d);
      return d;  // else sdaFehlt
    }
  }
  d.iGroesse = st.st_size;
  TRohDatei haupt(pfad, SQLITE_OPEN_MAIN_DB);
  unsigned char kopf[100] = {};
  const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(d.iGroesse, sizeof kopf));
  if (!haupt.Offen() || (n > 0 && !haupt.Lesen(kopf, n, 0)))
    return Systemfehler(d, haupt.Fehler() != 0 ? haupt.Fehler() : EIO);
  d.Kopf.assign(reinterpret_cast<const char*>(kopf), std::min<std::size_t>(n, 16));
  const bool oSQLite = d.Kopf == RawBytes(kSQLiteKopf, sizeof kSQLiteKopf);
  const bool oWalModus = oSQLite && n >= 20 && kopf[18] == 2 && kopf[19] == 2;
  // its log and the log's index count where SQLite uses them: in WAL mode, beside a log that is not
  // empty (SQLite opens it), or for an empty file that the program makes in WAL mode
  const bool oLog = d.iGroesse == 0 || oWalModus || iLog > 0;
  const bool oSchreibbar = faccessat(AT_FDCWD, pfad.c_str(), W_OK, AT_EACCESS) == 0;
  if (BeidateiVerwehrt(pfad, oSchreibbar, oLog, d)) return d;
  if (d.iGroesse > 0 && !oSQLite) {
    d.Art = sdaFremd;
    return d;
  }
  d.Art = sdaDatenbank;
  const bool oFormat = n >= sizeof kopf && FormatUnbekannt(kopf);
  // 1. The main file alone: where it is whole, it is the answer unless its log or journal is not
  // its own.
  TSQLiteDatei allein = d;
  const TLesung l = HauptdateiLesen(pfad, allein);
  if (l.rc == SQLITE_OK && ganz && ganz(allein)) {
    oGanz = true;
    if (!oLog && oWalSchreiben && BeidateiVerwehrt(pfad, oSchreibbar, true, allein)) return allein;
    alleinGanz = allein;
    return GanzMitLog(pfad, iLog, iJournal, d, allein, ganz, oFormat);
  }
  // 2. With the frames of its log, or with the rollback of a journal that may be hot.
  const bool oMitLog = iLog > kLogKopf;
  if (!oMitLog && iJournal == 0) return l.rc == SQLITE_OK ? allein : Fehlschlag(allein, l, oFormat);
  TSQLiteDatei mitLog = d;
  if (const TLesung m = MitLogLesen(pfad, mitLog); m.rc != SQLITE_OK) {
    mitLog = Fehlschlag(mitLog, m, oFormat);
    if (mitLog.oSpeicherGrenze)
      mitLog.Beidatei = Utf8ToUString(pfad + (iJournal > 0 ? "-journal" : "-wal"));
    return mitLog;
  }
  if (oMitLog) {
    TRohDatei log(pfad + "-wal", SQLITE_OPEN_WAL);
    mitLog.oLogMitCommits = LogMitCommits(haupt, log);
  }
  return mitLog;
}

}  // namespace

TSQLiteDatei SQLiteDateiAnsehen(const UString& sDatei, const std::function<bool(const TSQLiteDatei&)>& oGanz,
                                bool oWalSchreiben, std::optional<std::chrono::steady_clock::time_point> sperrenBis) {
  std::error_code ec;
  std::string pfad = fs::absolute(fs::path(UStringToUtf8(sDatei)), ec).string();
  if (ec) pfad = UStringToUtf8(sDatei);
  for (int versuch = 1;; ++versuch) {
    TSQLiteDatei d;
    std::string ziel;
    if (!SQLiteVerweisFolgen(pfad, ziel, d)) return d;
    const TStempel vorher = Stempel(ziel);
    bool oGanzAllein = false;
    TSQLiteDatei allein;
    d = EinmalAnsehen(ziel, oGanz, oWalSchreiben, sperrenBis, oGanzAllein, allein);
    // a whole file read with its log or journal while another program wrote is looked at again;
    // where every look is disturbed, it stays the whole file it is alone
    if (d.Art == sdaFremdesLog) {
      if (Stempel(ziel) == vorher) return d;
      if (versuch == kVersuche) return allein;
      std::this_thread::sleep_for(kPause);
      continue;
    }
    if (oGanzAllein || (d.Art != sdaDatenbank && d.Art != sdaUnlesbar && d.Art != sdaNichtAngesehen) ||
        Stempel(ziel) == vorher)
      return d;
    // another program's writes are waited for until the look's time is up, else for a few looks
    if (versuch >= kVersuche && (!sperrenBis || std::chrono::steady_clock::now() >= *sperrenBis)) {
      // another program keeps writing: the look cannot tell what the file holds
      TSQLiteDatei unklar;
      unklar.Art = sdaNichtAngesehen;
      unklar.Datei = d.Datei;
      unklar.iGroesse = d.iGroesse;
      unklar.Kopf = d.Kopf;
      return unklar;
    }
    std::this_thread::sleep_for(kPause);
  }
}

sqlite3_vfs* SQLiteUnixSchicht() {
  sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
  return vfs != nullptr ? vfs : sqlite3_vfs_find(nullptr);
}

bool SQLiteDatentraegerVoll(sqlite3* db) {
  if (db == nullptr) return false;
  const int rc = sqlite3_extended_errcode(db) & 0xFF;
  if (rc == SQLITE_FULL) return true;
  if (rc != SQLITE_IOERR && rc != SQLITE_CANTOPEN) return false;
  const int e = sqlite3_system_errno(db);
  return e == ENOSPC || e == EDQUOT || e == EFBIG;
}
