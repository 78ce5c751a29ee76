#include "platform/ado/sqlitebibliothek.h"

#include <sqlite3.h>

#include <cerrno>
#include <mutex>

namespace {

// Our file, followed in the same allocation by the wrapped layer's file.
struct TDatei {
  sqlite3_file basis;  // first: SQLite sees this
  sqlite3_file* echt;
};

sqlite3_vfs* gEcht = nullptr;

TDatei* Von(sqlite3_file* f) { return reinterpret_cast<TDatei*>(f); }

// A call the system refuses for want of room is a full disk, whether the file system is full or
// a quota or the file-size limit is reached (SQLite's own layer calls only the first so, and
// only for some writes).
int Voll(int rc, int iFehlerCode) {
  const int fehler = errno;
  if (rc == iFehlerCode && (fehler == ENOSPC || fehler == EDQUOT || fehler == EFBIG)) return SQLITE_FULL;
  return rc;
}

// Every call goes on to the wrapped file as it is, at once.
template <auto Methode, typename... A>
auto Weiter(sqlite3_file* f, A... a) {
  return (Von(f)->echt->pMethods->*Methode)(Von(f)->echt, a...);
}

int Schliessen(sqlite3_file* f) { return Weiter<&sqlite3_io_methods::xClose>(f); }
int Lesen(sqlite3_file* f, void* p, int n, sqlite3_int64 ab) { return Weiter<&sqlite3_io_methods::xRead>(f, p, n, ab); }
int Schreiben(sqlite3_file* f, const void* p, int n, sqlite3_int64 ab) {
  return Voll(Weiter<&sqlite3_io_methods::xWrite>(f, p, n, ab), SQLITE_IOERR_WRITE);
}
int Kuerzen(sqlite3_file* f, sqlite3_int64 n) { return Weiter<&sqlite3_io_methods::xTruncate>(f, n); }
int Sichern(sqlite3_file* f, int flags) { return Weiter<&sqlite3_io_methods::xSync>(f, flags); }
int Groesse(sqlite3_file* f, sqlite3_int64* n) { return Weiter<&sqlite3_io_methods::xFileSize>(f, n); }
int Sperren(sqlite3_file* f, int art) { return Weiter<&sqlite3_io_methods::xLock>(f, art); }
int Entsperren(sqlite3_file* f, int art) { return Weiter<&sqlite3_io_methods::xUnlock>(f, art); }
int Gesperrt(sqlite3_file* f, int* o) { return Weiter<&sqlite3_io_methods::xCheckReservedLock>(f, o); }
int Steuern(sqlite3_file* f, int op, void* arg) { return Weiter<&sqlite3_io_methods::xFileControl>(f, op, arg); }
int Holen(sqlite3_file* f, sqlite3_int64 ab, int n, void** p) { return Weiter<&sqlite3_io_methods::xFetch>(f, ab, n, p); }
int Zurueckgeben(sqlite3_file* f, sqlite3_int64 ab, void* p) {
  return Weiter<&sqlite3_io_methods::xUnfetch>(f, ab, p);
}
int Sektor(sqlite3_file* f) { return Weiter<&sqlite3_io_methods::xSectorSize>(f); }
int Eigenschaften(sqlite3_file* f) { return Weiter<&sqlite3_io_methods::xDeviceCharacteristics>(f); }
// The log's index grows by writes of its own: a full disk there is one too.
int ShmAbbilden(sqlite3_file* f, int i, int n, int o, void volatile** p) {
  return Voll(Weiter<&sqlite3_io_methods::xShmMap>(f, i, n, o, p), SQLITE_IOERR_SHMSIZE);
}
int ShmSperren(sqlite3_file* f, int ab, int n, int flags) {
  return Weiter<&sqlite3_io_methods::xShmLock>(f, ab, n, flags);
}
void ShmSchranke(sqlite3_file* f) { Weiter<&sqlite3_io_methods::xShmBarrier>(f); }
int ShmFreigeben(sqlite3_file* f, int loeschen) { return Weiter<&sqlite3_io_methods::xShmUnmap>(f, loeschen); }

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

int Oeffnen(sqlite3_vfs*, sqlite3_filename zName, sqlite3_file* f, int flags, int* pOutFlags) {
  TDatei* d = Von(f);
  d->echt = reinterpret_cast<sqlite3_file*>(d + 1);
  f->pMethods = nullptr;
  const int rc = gEcht->xOpen(gEcht, zName, d->echt, flags, pOutFlags);
  if (d->echt->pMethods == nullptr) return rc;
  const int v = d->echt->pMethods->iVersion;
  f->pMethods = &gMethoden[(v < 1 ? 1 : v > 3 ? 3 : v) - 1];
  return rc;
}

// The layer's other calls go to the wrapped one as they are.
int Entfernen(sqlite3_vfs*, const char* z, int sync) { return gEcht->xDelete(gEcht, z, sync); }
int Zugriff(sqlite3_vfs*, const char* z, int flags, int* o) { return gEcht->xAccess(gEcht, z, flags, o); }
int VollerName(sqlite3_vfs*, const char* z, int n, char* out) { return gEcht->xFullPathname(gEcht, z, n, out); }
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
    sqlite3_vfs_register(&gSchicht, 1);
  });
}

void SQLiteOeffnungenZaehlen() {
  tiOeffnungen = 0;
  tLetzte = nullptr;
}

sqlite3* SQLiteEinzigeOeffnung() { return tiOeffnungen == 1 ? tLetzte : nullptr; }

