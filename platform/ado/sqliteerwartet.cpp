// What SQLite's layer of the system may open, look up and delete while a file is expected in this
// thread (see TSQLiteErwarteteDatei).
//
// SQLite names the file by its full path and the files beside it by that path and an ending; its
// layer opens each through the system call "open", which the checks replace. A name is reached
// without following any symbolic link: the kernel resolves it so in one call (openat2 with
// RESOLVE_NO_SYMLINKS) where it can, else the way is walked folder by folder, each opened at the
// one before without following a link. What is opened is then told by its device and node. No
// check keeps a call waiting: nothing is opened that a named pipe could hold (O_NONBLOCK, taken
// off again once the file proves plain), and no exception leaves a call of SQLite's.
#include "platform/ado/sqliteerwartet.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/ado/sqlitebibliothek.h"
#include "platform/ado/sqlitesperre.h"

namespace {

using TKennung = TSQLiteDatei::TKennung;
using TOpen = int (*)(const char*, int, int);
using TStat = int (*)(const char*, struct stat*);

// The system's calls as SQLite's layer of the system had them.
TOpen gOpen = nullptr;
TStat gStat = nullptr;
thread_local TSQLiteErwarteteDatei* tErwartet = nullptr;
thread_local const TErwartetStatt* tStatt = nullptr;

// The file held at statt->iFd opened with flags: through its link in the process's folder (which
// names the very file, wherever it lies now), with every other flag as asked.
int StattOeffnen(const TErwartetStatt& statt, int flags, int modus) {
  const std::string pfad = "/proc/self/fd/" + std::to_string(statt.iFd);
  return gOpen(pfad.c_str(), flags & ~(O_NOFOLLOW | O_CREAT | O_EXCL | O_TRUNC), modus);
}
bool Statt(const char* z) { return tStatt != nullptr && z != nullptr && std::strcmp(z, tStatt->sPfad) == 0; }

std::atomic<bool> gOpenat2{false};   // the kernel resolves a path without links in one call
std::atomic<bool> gNurGehen{false};  // walked all the same (tests)

// What a name is to the file expected: the file, the files beside it (in the order of their
// endings), its folder, or anything else.
enum TStelle { stDatei, stWal, stShm, stJournal, stOrdner, stSonst };
constexpr const char* kEndungen[] = {"", "-wal", "-shm", "-journal"};

TKennung KennungVon(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), nullptr};
}

// A failure that tells that the way is not the one the look followed: a link on it (ELOOP), or a
// link or a file where the look went through a folder (ENOTDIR).
bool WegAnders(int fehler) { return fehler == ELOOP || fehler == ENOTDIR; }

// Opens pfad by walking it from the root (or the working folder), each folder opened at the one
// before without following a link, the last name with flags (O_NOFOLLOW among them).
int Gehen(const char* pfad, int flags, int modus) {
  int ordner = open(*pfad == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (ordner < 0) return -1;
  char name[NAME_MAX + 1];
  for (const char* p = pfad;;) {
    while (*p == '/') ++p;
    const char* ende = p;
    while (*ende != '\0' && *ende != '/') ++ende;
    const std::size_t n = static_cast<std::size_t>(ende - p);
    const char* weiter = ende;
    while (*weiter == '/') ++weiter;
    if (n > NAME_MAX) {
      close(ordner);
      errno = ENAMETOOLONG;
      return -1;
    }
    if (n == 0) {
      name[0] = '.';
      name[1] = '\0';
    } else {
      std::memcpy(name, p, n);
      name[n] = '\0';
    }
    const bool oLetzter = *weiter == '\0';
    const int fd = oLetzter ? openat(ordner, name, flags, modus)
                            : openat(ordner, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int fehler = errno;
    close(ordner);
    errno = fehler;
    if (oLetzter || fd < 0) return fd;
    ordner = fd;
    p = weiter;
  }
}

// Opens pfad with no symbolic link followed on the way or at its end: a link met fails the open
// with ELOOP (or ENOTDIR in a walk), except where flags ask for O_PATH, which opens a link at the end
// as itself.
int OhneVerweis(const char* pfad, int flags, int modus) {
  flags |= O_NOFOLLOW | O_CLOEXEC;
  if ((flags & O_CREAT) == 0) modus = 0;
  if (!gOpenat2.load(std::memory_order_relaxed) || gNurGehen.load(std::memory_order_relaxed))
    return Gehen(pfad, flags, modus);
  open_how wie{};
  wie.flags = static_cast<std::uint64_t>(flags);
  wie.mode = static_cast<std::uint64_t>(modus);
  wie.resolve = RESOLVE_NO_SYMLINKS;
  return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, pfad, &wie, sizeof wie));
}

// fd with the flags SQLite asked for where a check added O_NONBLOCK (a plain file then).
int Blockierend(int fd, int flags) {
  if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags & (O_APPEND | O_ASYNC | O_DIRECT | O_NOATIME));
  return fd;
}

}  // namespace

// The checks, with access to what the expected file allows.
struct TErwartetePruefung {
  static TStelle Stelle(const TSQLiteErwarteteDatei& e, const char* z) {
    const std::string& p = e.sPfad;
    if (p.empty()) return stSonst;
    if (std::strncmp(z, p.c_str(), p.size()) == 0) {
      for (int i = stDatei; i <= stJournal; ++i)
        if (std::strcmp(z + p.size(), kEndungen[i]) == 0) return static_cast<TStelle>(i);
      return stSonst;
    }
    return !e.sOrdner.empty() && e.sOrdner == z ? stOrdner : stSonst;
  }

  // Refuses z: as a missing file fails.
  static int Ablehnen(TSQLiteErwarteteDatei& e, const char* z) {
    e.oAnders = true;
    if (e.sAbgelehnt.empty()) {
      try {
        e.sAbgelehnt = z;
      } catch (...) {
      }
    }
    errno = ENOENT;
    return -1;
  }

  // The file or a file beside it: the one the look saw, or one SQLite makes now where none is.
  static int Oeffnen(TSQLiteErwarteteDatei& e, TStelle stelle, const char* z, int flags, int modus) {
    TKennung& erlaubt = e.Erlaubt[stelle];
    if (erlaubt.Da()) {
      const int fd = OhneVerweis(z, (flags & ~(O_CREAT | O_EXCL)) | O_NONBLOCK, 0);
      if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && KennungVon(st) == erlaubt) return Blockierend(fd, flags);
        close(fd);
        return Ablehnen(e, z);
      }
      const int fehler = errno;
      // the file itself gone is another file to come; one beside it gone (SQLite of another
      // program ended and deleted it) is made anew, as where none was
      if (WegAnders(fehler) || (fehler == ENOENT && stelle == stDatei)) return Ablehnen(e, z);
      if (fehler != ENOENT || (flags & O_CREAT) == 0) {
        errno = fehler;
        return -1;
      }
      erlaubt = TKennung();
    }
    if (stelle == stDatei) return Ablehnen(e, z);  // the look saw none
    if ((flags & O_CREAT) == 0) {
      // none was there: what lies there now came since
      const int fd = OhneVerweis(z, O_PATH, 0);
      if (fd < 0 && !WegAnders(errno)) return -1;
      if (fd >= 0) close(fd);
      return Ablehnen(e, z);
    }
    const int fd = OhneVerweis(z, flags | O_EXCL, modus);
    if (fd < 0) {
      if (errno == EEXIST || WegAnders(errno)) return Ablehnen(e, z);
      return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      const int fehler = errno;
      close(fd);
      errno = fehler;
      return -1;
    }
    // SQLite's own from now on, held like what the look saw (by its number alone where it cannot be)
    try {
      erlaubt = SQLiteKennungHalten(fd);
    } catch (...) {
      erlaubt = TKennung();
    }
    if (!erlaubt.Da()) erlaubt = KennungVon(st);
    return fd;
  }

  static int Anderes(TSQLiteErwarteteDatei& e, TStelle stelle, const char* z, int flags, int modus) {
    const bool oLesen = (flags & O_ACCMODE) == O_RDONLY && (flags & (O_CREAT | O_TRUNC)) == 0;
    // the folder, to sync it
    if (stelle == stOrdner) {
      if (!oLesen) return Ablehnen(e, z);
      const int fd = OhneVerweis(z, flags | O_DIRECTORY, 0);
      if (fd < 0 && WegAnders(errno)) return Ablehnen(e, z);
      return fd;
    }
    // a file made new (a temporary file): nothing else is opened by it
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) return gOpen(z, flags | O_NOFOLLOW, modus);
    if (!oLesen) return Ablehnen(e, z);
    // the randomness, and what SQLite's layer keeps the lowest descriptors with
    if (std::strcmp(z, "/dev/urandom") == 0 || std::strcmp(z, "/dev/null") == 0) return gOpen(z, flags, modus);
    // a plain file read as it lies (a super-journal, or a journal it names)
    const int fd = gOpen(z, flags | O_NOFOLLOW | O_NONBLOCK, modus);
    if (fd < 0) return errno == ELOOP ? Ablehnen(e, z) : -1;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return Blockierend(fd, flags);
    close(fd);
    return Ablehnen(e, z);
  }

  static int Oeffnen(const char* z, int flags, int modus) {
    if (Statt(z)) {
      try {
        return StattOeffnen(*tStatt, flags, modus);
      } catch (...) {
        errno = ENOMEM;
        return -1;
      }
    }
    TSQLiteErwarteteDatei* e = tErwartet;
    if (e == nullptr || z == nullptr) return gOpen(z, flags, modus);
    const TStelle stelle = Stelle(*e, z);
    return stelle <= stJournal ? Oeffnen(*e, stelle, z, flags, modus) : Anderes(*e, stelle, z, flags, modus);
  }

  // The file at the path, looked at by SQLite's layer (it may then take a descriptor it keeps open
  // for that file instead of opening the path): only the file allowed there.
  static int Stat(const char* z, struct stat* st) {
    if (Statt(z)) return fstat(tStatt->iFd, st);
    const int r = gStat(z, st);
    TSQLiteErwarteteDatei* e = tErwartet;
    if (r != 0 || e == nullptr || z == nullptr || e->sPfad.empty() || e->sPfad != z ||
        KennungVon(*st) == e->Erlaubt[stDatei])
      return r;
    return Ablehnen(*e, z);
  }

  static bool VollerName(const char* z, int n, char* aus, int& rc) {
    const TSQLiteErwarteteDatei* e = tErwartet;
    if (e == nullptr || z == nullptr || e->sPfad.empty() || e->sPfad != z) return false;
    rc = SQLITE_CANTOPEN;
    if (e->sPfad.size() >= static_cast<std::size_t>(n)) return true;
    std::memcpy(aus, e->sPfad.c_str(), e->sPfad.size() + 1);
    rc = SQLITE_OK;
    return true;
  }

  // The file beside the path that z names, where a file is expected: e and its place.
  static TSQLiteErwarteteDatei* Beidatei(const char* z, TStelle& stelle) {
    TSQLiteErwarteteDatei* e = tErwartet;
    if (e == nullptr || z == nullptr) return nullptr;
    stelle = Stelle(*e, z);
    return stelle == stWal || stelle == stShm || stelle == stJournal ? e : nullptr;
  }

  // Whether SQLite finds a -wal, -shm or -journal: where one is there, only one allowed.
  static bool Zugriff(const char* z, int flags, int* aus, int& rc) {
    TStelle stelle = stSonst;
    TSQLiteErwarteteDatei* e = Beidatei(z, stelle);
    if (e == nullptr) return false;
    *aus = 0;
    rc = SQLITE_OK;
    const int fd = OhneVerweis(z, O_PATH, 0);
    if (fd < 0) {
      const int fehler = errno;
      if (WegAnders(fehler)) {
        Ablehnen(*e, z);
        rc = SQLITE_IOERR_ACCESS;
        return true;
      }
      return fehler == ENOENT;  // none there; else the rights decide, as SQLite's layer answers
    }
    struct stat st {};
    const bool oDa = fstat(fd, &st) == 0;
    close(fd);
    if (!oDa) return false;
    // a journal another connection writes under its lock on the file: SQLite sees the lock and
    // neither opens nor rolls it back (where the lock is gone when it looks, it opens the journal,
    // and the open refuses it)
    const bool oLaufend = stelle == stJournal && S_ISREG(st.st_mode) && e->Sperre && e->Sperre->AndererSchreibt();
    if (!oLaufend && (!S_ISREG(st.st_mode) || KennungVon(st) != e->Erlaubt[stelle])) {
      Ablehnen(*e, z);
      rc = SQLITE_IOERR_ACCESS;
      return true;
    }
    if (flags != SQLITE_ACCESS_EXISTS) return false;
    *aus = st.st_size > 0 ? 1 : 0;  // as SQLite's layer: an empty file counts as none
    return true;
  }

  static void Gesperrt(const char* z) {
    TSQLiteErwarteteDatei* e = tErwartet;
    if (e != nullptr && z != nullptr && e->Sperre && e->sPfad == z) e->Sperre->Freigeben();
  }

  // Deletes a -wal, -shm or -journal: only one allowed, at its folder reached without a link.
  static bool Entfernen(const char* z, int sync, int& rc) {
    TStelle stelle = stSonst;
    TSQLiteErwarteteDatei* e = Beidatei(z, stelle);
    if (e == nullptr) return false;
    rc = SQLITE_IOERR_DELETE;
    const char* name = z + e->sOrdner.size();
    while (*name == '/') ++name;
    const int ordner = OhneVerweis(e->sOrdner.c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (ordner < 0) {
      if (WegAnders(errno))
        Ablehnen(*e, z);
      else if (errno == ENOENT)
        rc = SQLITE_IOERR_DELETE_NOENT;
      return true;
    }
    struct stat st {};
    if (fstatat(ordner, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) rc = SQLITE_IOERR_DELETE_NOENT;
    } else if (!S_ISREG(st.st_mode) || KennungVon(st) != e->Erlaubt[stelle]) {
      Ablehnen(*e, z);
    } else if (unlinkat(ordner, name, 0) != 0) {
      if (errno == ENOENT) rc = SQLITE_IOERR_DELETE_NOENT;
    } else {
      e->Erlaubt[stelle] = TKennung();
      rc = (sync & 1) != 0 && fsync(ordner) != 0 ? SQLITE_IOERR_DIR_FSYNC : SQLITE_OK;
    }
    const int fehler = errno;
    close(ordner);
    errno = fehler;
    return true;
  }
};

namespace {

int ErwartetOeffnen(const char* z, int flags, int modus) { return TErwartetePruefung::Oeffnen(z, flags, modus); }
int ErwartetStat(const char* z, struct stat* st) { return TErwartetePruefung::Stat(z, st); }

// The folder of the full path pfad: up to its last '/', the root for a file in it.
std::string OrdnerVon(const std::string& pfad) {
  const std::size_t schnitt = pfad.rfind('/');
  if (schnitt == std::string::npos) return std::string();
  return pfad.substr(0, schnitt == 0 ? 1 : schnitt);
}

}  // namespace

bool ErwartetEinsetzen(sqlite3_vfs* vfs) {
  if (vfs->iVersion < 3 || vfs->xGetSystemCall == nullptr || vfs->xSetSystemCall == nullptr) return false;
  open_how wie{};
  wie.flags = O_PATH | O_CLOEXEC;
  wie.resolve = RESOLVE_NO_SYMLINKS;
  if (const long fd = syscall(SYS_openat2, AT_FDCWD, "/", &wie, sizeof wie); fd >= 0) {
    close(static_cast<int>(fd));
    gOpenat2 = true;
  }
  gOpen = reinterpret_cast<TOpen>(vfs->xGetSystemCall(vfs, "open"));
  if (gOpen == nullptr ||
      vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(ErwartetOeffnen)) != SQLITE_OK) {
    gOpen = nullptr;
    return false;
  }
  gStat = reinterpret_cast<TStat>(vfs->xGetSystemCall(vfs, "stat"));
  if (gStat != nullptr &&
      vfs->xSetSystemCall(vfs, "stat", reinterpret_cast<sqlite3_syscall_ptr>(ErwartetStat)) != SQLITE_OK)
    gStat = nullptr;
  return true;
}

bool ErwartetVollerName(const char* z, int n, char* aus, int& rc) {
  return TErwartetePruefung::VollerName(z, n, aus, rc);
}
bool ErwartetZugriff(const char* z, int flags, int* aus, int& rc) {
  return TErwartetePruefung::Zugriff(z, flags, aus, rc);
}
bool ErwartetEntfernen(const char* z, int sync, int& rc) { return TErwartetePruefung::Entfernen(z, sync, rc); }

void ErwartetGesperrt(const char* z) { TErwartetePruefung::Gesperrt(z); }

void ErwartetNurGehen(bool oGehen) { gNurGehen = oGehen; }

TErwartetStatt::TErwartetStatt(const char* pfad, int fd) : sPfad(pfad), iFd(fd), vorher(tStatt) {
  SQLiteEinrichten();
  tStatt = this;
}
TErwartetStatt::~TErwartetStatt() { tStatt = vorher; }
bool TErwartetStatt::Moeglich() {
  SQLiteEinrichten();
  return gOpen != nullptr && gStat != nullptr;
}

TSQLiteErwarteteDatei::TSQLiteErwarteteDatei(const TSQLiteDatei& d)
    : sPfad(UStringToUtf8(d.Datei)),
      sOrdner(OrdnerVon(sPfad)),
      Erlaubt{d.Selbst, d.Wal, d.Shm, d.Journal},
      Sperre(d.Sperre),
      vorher(tErwartet) {
  SQLiteEinrichten();
  tErwartet = this;
}

TSQLiteErwarteteDatei::~TSQLiteErwarteteDatei() { tErwartet = vorher; }
