#include "platform/ado/sqlitesperre.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/ado/sqliteerwartet.h"
#include "platform/ado/sqliteverweis.h"

TSQLiteDatei::TKennung SQLiteKennungAus(int fd, std::uint64_t iGeraet, std::uint64_t iKnoten) {
  TSQLiteDatei::TKennung k;
  k.iGeraet = iGeraet;
  k.iKnoten = iKnoten;
  try {
    k.Halt = std::shared_ptr<const int>(new int(fd), [](const int* p) {
      close(*p);
      delete p;
    });
  } catch (...) {
    close(fd);
    throw;
  }
  return k;
}

TSQLiteDatei::TKennung SQLiteKennungHalten(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return {};
  // the descriptor's own link in the process's folder opens the very file, wherever it lies now
  const int halt = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_PATH | O_CLOEXEC);
  if (halt < 0) return {};
  struct stat gehalten {};
  if (fstat(halt, &gehalten) != 0 || gehalten.st_dev != st.st_dev || gehalten.st_ino != st.st_ino) {
    close(halt);
    return {};
  }
  return SQLiteKennungAus(halt, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

TSQLiteLesesperre::TSQLiteLesesperre(const std::string& pfad, const TSQLiteDatei::TKennung& k,
                                     std::chrono::steady_clock::time_point bis)
    : FPfad(pfad) {
  if (!k.Halt || !TErwartetStatt::Moeglich()) return;
  sqlite3_vfs* vfs = SQLiteUnixSchicht();
  FDatei = static_cast<sqlite3_file*>(sqlite3_malloc(vfs->szOsFile));
  if (FDatei == nullptr) return;
  std::memset(FDatei, 0, static_cast<std::size_t>(vfs->szOsFile));
  int aus = 0;
  // SQLite's layer opens the very file held under its path, and knows it by its device and node as
  // it knows the file its connections open there
  int rc = SQLITE_CANTOPEN;
  {
    const TErwartetStatt statt(FPfad.c_str(), *k.Halt);
    rc = vfs->xOpen(vfs, FPfad.c_str(), FDatei, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &aus);
  }
  if (rc != SQLITE_OK || FDatei->pMethods == nullptr) {
    sqlite3_free(FDatei);
    FDatei = nullptr;
    return;
  }
  // as SQLite's busy handler waits: short pauses first, then longer ones
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    const int rc = FDatei->pMethods->xLock(FDatei, SQLITE_LOCK_SHARED);
    if (rc == SQLITE_OK) {
      oGesperrt = true;
      return;
    }
    if ((rc & 0xFF) != SQLITE_BUSY) return;
    if (std::chrono::steady_clock::now() >= bis) {
      oBelegt = true;
      return;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(25));
  }
}

TSQLiteLesesperre::~TSQLiteLesesperre() {
  if (FDatei == nullptr) return;
  Freigeben();
  // SQLite's layer keeps the descriptor while a connection of this process holds a lock on the file
  FDatei->pMethods->xClose(FDatei);
  sqlite3_free(FDatei);
}

void TSQLiteLesesperre::Freigeben() {
  if (!oGesperrt) return;
  FDatei->pMethods->xUnlock(FDatei, SQLITE_LOCK_NONE);
  oGesperrt = false;
}

bool TSQLiteLesesperre::AndererSchreibt() {
  int o = 0;
  return FDatei != nullptr && FDatei->pMethods->xCheckReservedLock(FDatei, &o) == SQLITE_OK && o != 0;
}
