#include "platform/ado/sqlitebibliothek.h"

#include "platform/ado/sqliteerwartet.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

std::atomic<std::uint64_t> giGefragt{0};
std::atomic<std::uint64_t> giWeitergegeben{0};

// Our file, followed in the same allocation by the wrapped layer's file. A log and the main
// database file of its connection point to each other while both are open.
struct TDatei {
  sqlite3_file basis;  // first: SQLite sees this
  sqlite3_file* echt;
  bool oLog;
  TDatei* partner;          // the log's database file, the database file's log; or nullptr
  sqlite3_filename zHaupt;  // a main database file: its name in gHaupt
  const char* zDatei;       // a main database file: the name SQLite opened it with
  bool oShm;                // a database file: its log's index (-shm) is mapped
  bool oCommitSeite;        // a log: the next write is the page of a commit frame
  bool oNachCommit;         // a log: a commit frame's page went on; writes pass on until the barrier or a lock
  sqlite3_int64 iAb;        // a log: where the gathered bytes go
  std::string* puffer;      // a log: the gathered bytes
};

constexpr int kKopf = 24;  // a frame's header
// Gathered bytes at most: the wrapped layer writes at most 0x1FFFF bytes a call (it takes a
// larger count modulo 0x20000) and answers a longer write as a full disk.
constexpr std::size_t kHoechstens = 0x1FFFF;

sqlite3_vfs* gEcht = nullptr;

// The open main database files by the name SQLite opened them with: SQLite names a log such
// that sqlite3_filename_database gives that very pointer.
std::mutex gHauptMutex;
std::unordered_map<const char*, TDatei*> gHaupt;

TDatei* Von(sqlite3_file* f) { return reinterpret_cast<TDatei*>(f); }

// A call the system refuses for want of room is a full disk, whether the file system is full or
// a quota or the file-size limit is reached (SQLite's own layer calls only the first so, and
// only for some writes).
int Voll(int rc, int iFehlerCode) {
  const int fehler = errno;
  if (rc == iFehlerCode && (fehler == ENOSPC || fehler == EDQUOT || fehler == EFBIG)) return SQLITE_FULL;
  return rc;
}
int Geschrieben(int rc) { return Voll(rc, SQLITE_IOERR_WRITE); }

int Leeren(TDatei* d) {
  if (d->puffer == nullptr || d->puffer->empty()) return SQLITE_OK;
  ++giWeitergegeben;
  const int rc =
      Geschrieben(d->echt->pMethods->xWrite(d->echt, d->puffer->data(), static_cast<int>(d->puffer->size()), d->iAb));
  d->puffer->clear();
  return rc;
}

// A database file's log passes its gathered bytes on; no page follows what it wrote last, and
// it gathers again.
int LogLeeren(TDatei* d) {
  if (d->oLog || d->partner == nullptr) return SQLITE_OK;
  d->partner->oCommitSeite = false;
  d->partner->oNachCommit = false;
  return Leeren(d->partner);
}

int Schliessen(sqlite3_file* f) {
  TDatei* d = Von(f);
  const int rcLeeren = d->oLog ? Leeren(d) : LogLeeren(d);
  {
    const std::lock_guard<std::mutex> sperre(gHauptMutex);
    if (d->partner != nullptr) d->partner->partner = nullptr;
    d->partner = nullptr;
    if (d->zHaupt != nullptr) gHaupt.erase(d->zHaupt);
  }
  const int rc = d->echt->pMethods->xClose(d->echt);
  delete d->puffer;
  d->puffer = nullptr;
  return rcLeeren != SQLITE_OK ? rcLeeren : rc;
}

int Lesen(sqlite3_file* f, void* p, int n, sqlite3_int64 ab) {
  TDatei* d = Von(f);
  if (const int rc = Leeren(d); rc != SQLITE_OK) return rc;
  return d->echt->pMethods->xRead(d->echt, p, n, ab);
}

// A log gathers what is written one piece after the other while SQLite publishes its commits
// through the index (-shm) of the database file: it calls the shared-memory barrier of that
// file before a commit becomes visible, and there the bytes are passed on. Without the index
// mapped (exclusive locking mode keeps it in SQLite's own memory, with no barrier) every write
// goes on at once.
// The barrier cannot fail, so a write the system refuses there (a full disk, an I/O error)
// would be a commit told as done and lost. The bytes therefore go on with the page of a frame
// whose header marks it a commit frame, and every write after that page passes straight on
// until the barrier or a lock of the index: the headers SQLite writes anew after it (where the
// transaction changed pages it had put into the log before), the frames that pad a commit to a
// sector. A write that fails there is one SQLite hears of, and it fails the commit.
int Schreiben(sqlite3_file* f, const void* p, int n, sqlite3_int64 ab) {
  TDatei* d = Von(f);
  if (!d->oLog) return Geschrieben(d->echt->pMethods->xWrite(d->echt, p, n, ab));
  ++giGefragt;
  std::string& puffer = *d->puffer;
  const bool oSammeln = d->partner != nullptr && d->partner->oShm && !d->oNachCommit;
  if (!puffer.empty() && (!oSammeln || d->iAb + static_cast<sqlite3_int64>(puffer.size()) != ab ||
                          puffer.size() + static_cast<std::size_t>(n) > kHoechstens))
    if (const int rc = Leeren(d); rc != SQLITE_OK) return rc;
  const bool oCommitSeite = d->oCommitSeite;
  d->oCommitSeite = false;
  if (oCommitSeite) d->oNachCommit = true;
  if (!oSammeln || static_cast<std::size_t>(n) > kHoechstens) {
    ++giWeitergegeben;
    return Geschrieben(d->echt->pMethods->xWrite(d->echt, p, n, ab));
  }
  if (puffer.empty()) d->iAb = ab;
  puffer.append(static_cast<const char*>(p), static_cast<std::size_t>(n));  // reserved: no allocation
  if (oCommitSeite) return Leeren(d);
  // A frame's header: bytes 4 to 7 hold the database's size after a commit, 0 in other frames.
  // The log's own header (32 bytes at 0) is not one.
  if (n == kKopf && ab > 0) {
    const auto* b = static_cast<const unsigned char*>(p);
    d->oCommitSeite = (b[4] | b[5] | b[6] | b[7]) != 0;
  }
  return SQLITE_OK;
}

// Everything but a write first passes the gathered bytes on.
template <auto Methode, typename... A>
int Weiter(sqlite3_file* f, A... a) {
  TDatei* d = Von(f);
  if (const int rc = Leeren(d); rc != SQLITE_OK) return rc;
  return (d->echt->pMethods->*Methode)(d->echt, a...);
}

int Kuerzen(sqlite3_file* f, sqlite3_int64 n) { return Weiter<&sqlite3_io_methods::xTruncate>(f, n); }
int Sichern(sqlite3_file* f, int flags) { return Weiter<&sqlite3_io_methods::xSync>(f, flags); }
int Groesse(sqlite3_file* f, sqlite3_int64* n) { return Weiter<&sqlite3_io_methods::xFileSize>(f, n); }
// Once SQLite holds its shared lock on the main database file expected, the look's lock on it is
// given up (SQLite's layer shares one lock among the process's files; SQLite's own may be wanted
// for a write right after).
int Sperren(sqlite3_file* f, int art) {
  const int rc = Weiter<&sqlite3_io_methods::xLock>(f, art);
  if (rc == SQLITE_OK && art == SQLITE_LOCK_SHARED && Von(f)->zDatei != nullptr) ErwartetGesperrt(Von(f)->zDatei);
  return rc;
}
int Entsperren(sqlite3_file* f, int art) { return Weiter<&sqlite3_io_methods::xUnlock>(f, art); }
int Gesperrt(sqlite3_file* f, int* o) { return Weiter<&sqlite3_io_methods::xCheckReservedLock>(f, o); }
int Steuern(sqlite3_file* f, int op, void* arg) { return Weiter<&sqlite3_io_methods::xFileControl>(f, op, arg); }
int Holen(sqlite3_file* f, sqlite3_int64 ab, int n, void** p) {
  return Weiter<&sqlite3_io_methods::xFetch>(f, ab, n, p);
}
int Zurueckgeben(sqlite3_file* f, sqlite3_int64 ab, void* p) { return Weiter<&sqlite3_io_methods::xUnfetch>(f, ab, p); }
int Sektor(sqlite3_file* f) { return Von(f)->echt->pMethods->xSectorSize(Von(f)->echt); }
int Eigenschaften(sqlite3_file* f) { return Von(f)->echt->pMethods->xDeviceCharacteristics(Von(f)->echt); }

// The calls on the log's index, made on the database file. The barrier before SQLite publishes
// a commit, the locks (the write lock is given up only through them) and the unmapping pass the
// log's bytes on first.
int ShmAbbilden(sqlite3_file* f, int i, int n, int o, void volatile** p) {
  TDatei* d = Von(f);
  // the index grows by writes of its own: a full disk there is one too
  const int rc = Voll(d->echt->pMethods->xShmMap(d->echt, i, n, o, p), SQLITE_IOERR_SHMSIZE);
  if (rc == SQLITE_OK) d->oShm = true;
  return rc;
}
// An unlock is passed on whatever the bytes' write gave (SQLite does not retry one); that write's
// failure is told after it.
int ShmSperren(sqlite3_file* f, int ab, int n, int flags) {
  TDatei* d = Von(f);
  const int rcLeeren = LogLeeren(d);
  if (rcLeeren != SQLITE_OK && (flags & SQLITE_SHM_UNLOCK) == 0) return rcLeeren;
  const int rc = d->echt->pMethods->xShmLock(d->echt, ab, n, flags);
  return rcLeeren != SQLITE_OK ? rcLeeren : rc;
}
void ShmSchranke(sqlite3_file* f) {
  TDatei* d = Von(f);
  LogLeeren(d);
  d->echt->pMethods->xShmBarrier(d->echt);
}
int ShmFreigeben(sqlite3_file* f, int loeschen) {
  TDatei* d = Von(f);
  const int rcLeeren = LogLeeren(d);
  d->oShm = false;
  const int rc = d->echt->pMethods->xShmUnmap(d->echt, loeschen);
  return rcLeeren != SQLITE_OK ? rcLeeren : rc;
}

// One table per version of the wrapped file's methods, so SQLite asks only for what it has.
sqlite3_io_methods Methoden(int iVersion) {
  sqlite3_io_methods m{};
  m.iVersion = iVersion;
  m.xClose = Schliessen;
  m.xRead = Lesen;
  m.xWrite = Schreiben;
  m.xTruncate = Kuerzen;
  m.xSync = Sichern;
  m.xFileSize = Groesse;
  m.xLock = Sperren;
  m.xUnlock = Entsperren;
  m.xCheckReservedLock = Gesperrt;
  m.xFileControl = Steuern;
  m.xSectorSize = Sektor;
  m.xDeviceCharacteristics = Eigenschaften;
  if (iVersion >= 2) {
    m.xShmMap = ShmAbbilden;
    m.xShmLock = ShmSperren;
    m.xShmBarrier = ShmSchranke;
    m.xShmUnmap = ShmFreigeben;
  }
  if (iVersion >= 3) {
    m.xFetch = Holen;
    m.xUnfetch = Zurueckgeben;
  }
  return m;
}

const sqlite3_io_methods gMethoden[3] = {Methoden(1), Methoden(2), Methoden(3)};

// No exception leaves a call of SQLite's: where memory runs out, a log's buffer is not made (the
// file is closed again, and SQLite hears of it), and a database file not noted only means its
// log passes every write on at once.
int Oeffnen(sqlite3_vfs*, sqlite3_filename zName, sqlite3_file* f, int flags, int* pOutFlags) {
  TDatei* d = Von(f);
  d->echt = reinterpret_cast<sqlite3_file*>(d + 1);
  d->oLog = (flags & SQLITE_OPEN_WAL) != 0;
  d->partner = nullptr;
  d->zHaupt = nullptr;
  d->zDatei = (flags & SQLITE_OPEN_MAIN_DB) != 0 ? zName : nullptr;
  d->oShm = false;
  d->oCommitSeite = false;
  d->oNachCommit = false;
  d->iAb = 0;
  d->puffer = nullptr;
  f->pMethods = nullptr;
  const int rc = gEcht->xOpen(gEcht, zName, d->echt, flags, pOutFlags);
  if (d->echt->pMethods == nullptr) return rc;
  if (d->oLog) {
    try {
      auto puffer = std::make_unique<std::string>();
      puffer->reserve(kHoechstens);
      d->puffer = puffer.release();
    } catch (const std::exception&) {
      d->echt->pMethods->xClose(d->echt);
      return SQLITE_NOMEM;
    }
  }
  const int v = d->echt->pMethods->iVersion;
  f->pMethods = &gMethoden[(v < 1 ? 1 : v > 3 ? 3 : v) - 1];
  if (zName != nullptr && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) != 0) {
    try {
      const std::lock_guard<std::mutex> sperre(gHauptMutex);
      if (!d->oLog) {
        gHaupt[zName] = d;
        d->zHaupt = zName;
      } else if (const auto i = gHaupt.find(sqlite3_filename_database(zName)); i != gHaupt.end()) {
        if (i->second->partner != nullptr) i->second->partner->partner = nullptr;
        d->partner = i->second;
        i->second->partner = d;
      }
    } catch (const std::exception&) {
    }
  }
  return rc;
}

// While a file is expected in this thread, its full path is itself, and only a -wal, -shm or
// -journal allowed beside it is found or deleted (see TSQLiteErwarteteDatei).
int Entfernen(sqlite3_vfs*, const char* z, int sync) {
  int rc = SQLITE_OK;
  return ErwartetEntfernen(z, sync, rc) ? rc : gEcht->xDelete(gEcht, z, sync);
}
int Zugriff(sqlite3_vfs*, const char* z, int flags, int* o) {
  int rc = SQLITE_OK;
  return ErwartetZugriff(z, flags, o, rc) ? rc : gEcht->xAccess(gEcht, z, flags, o);
}
int VollerName(sqlite3_vfs*, const char* z, int n, char* out) {
  int rc = SQLITE_OK;
  return ErwartetVollerName(z, n, out, rc) ? rc : gEcht->xFullPathname(gEcht, z, n, out);
}

// The layer's other calls go to the wrapped one as they are.
void* DlOeffnen(sqlite3_vfs*, const char* z) { return gEcht->xDlOpen(gEcht, z); }
void DlFehler(sqlite3_vfs*, int n, char* z) { gEcht->xDlError(gEcht, n, z); }
void (*DlSymbol(sqlite3_vfs*, void* h, const char* z))(void) { return gEcht->xDlSym(gEcht, h, z); }
void DlSchliessen(sqlite3_vfs*, void* h) { gEcht->xDlClose(gEcht, h); }
int Zufall(sqlite3_vfs*, int n, char* z) { return gEcht->xRandomness(gEcht, n, z); }
int Schlafen(sqlite3_vfs*, int us) { return gEcht->xSleep(gEcht, us); }
int Zeit(sqlite3_vfs*, double* t) { return gEcht->xCurrentTime(gEcht, t); }
int LetzterFehler(sqlite3_vfs*, int n, char* z) { return gEcht->xGetLastError(gEcht, n, z); }
int Zeit64(sqlite3_vfs*, sqlite3_int64* t) { return gEcht->xCurrentTimeInt64(gEcht, t); }
int SystemSetzen(sqlite3_vfs*, const char* z, sqlite3_syscall_ptr p) { return gEcht->xSetSystemCall(gEcht, z, p); }
sqlite3_syscall_ptr SystemHolen(sqlite3_vfs*, const char* z) { return gEcht->xGetSystemCall(gEcht, z); }
const char* SystemNaechster(sqlite3_vfs*, const char* z) { return gEcht->xNextSystemCall(gEcht, z); }

sqlite3_vfs gSchicht{};

thread_local int tiOeffnungen = 0;
thread_local sqlite3* tLetzte = nullptr;

// Called by SQLite for every connection it opens.
int Geoeffnet(sqlite3* db, const char**, const sqlite3_api_routines*) {
  ++tiOeffnungen;
  tLetzte = db;
  return SQLITE_OK;
}

}  // namespace

void SQLiteEinrichten() {
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    if (sqlite3_initialize() != SQLITE_OK) return;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(Geoeffnet));
    gEcht = sqlite3_vfs_find(nullptr);
    if (gEcht == nullptr) return;
    sqlite3_vfs& s = gSchicht;
    s.iVersion = gEcht->iVersion < 3 ? gEcht->iVersion : 3;
    s.szOsFile = static_cast<int>(sizeof(TDatei)) + gEcht->szOsFile;
    s.mxPathname = gEcht->mxPathname;
    s.zName = "qvt-log";
    s.xOpen = Oeffnen;
    s.xDelete = Entfernen;
    s.xAccess = Zugriff;
    s.xFullPathname = VollerName;
    s.xDlOpen = gEcht->xDlOpen ? DlOeffnen : nullptr;
    s.xDlError = gEcht->xDlError ? DlFehler : nullptr;
    s.xDlSym = gEcht->xDlSym ? DlSymbol : nullptr;
    s.xDlClose = gEcht->xDlClose ? DlSchliessen : nullptr;
    s.xRandomness = Zufall;
    s.xSleep = Schlafen;
    s.xCurrentTime = Zeit;
    s.xGetLastError = LetzterFehler;
    if (s.iVersion >= 2) s.xCurrentTimeInt64 = gEcht->xCurrentTimeInt64 ? Zeit64 : nullptr;
    if (s.iVersion >= 3) {
      s.xSetSystemCall = gEcht->xSetSystemCall ? SystemSetzen : nullptr;
      s.xGetSystemCall = gEcht->xGetSystemCall ? SystemHolen : nullptr;
      s.xNextSystemCall = gEcht->xNextSystemCall ? SystemNaechster : nullptr;
    }
    // every file SQLite's layer of the system opens passes the checks of the file expected
    ErwartetEinsetzen(gEcht);
    sqlite3_vfs_register(&gSchicht, 1);
  });
}

void SQLiteOeffnungenZaehlen() {
  tiOeffnungen = 0;
  tLetzte = nullptr;
}

sqlite3* SQLiteEinzigeOeffnung() { return tiOeffnungen == 1 ? tLetzte : nullptr; }

TSQLiteLogZaehler SQLiteLogZaehler() { return {giGefragt.load(), giWeitergegeben.load()}; }

