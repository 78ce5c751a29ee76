// Following a path to the file SQLite opens for it, link by link, as SQLite's layer of the system
// follows it, and telling where and why a link on the way cannot be followed.
#include "platform/ado/sqliteverweis.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <system_error>
#include <vector>

namespace {

UString Systemtext(int fehler) { return Utf8ToUString(std::generic_category().message(fehler)); }

// The links SQLite's layer of the system follows in one path at most, the bytes of a link's text.
constexpr int kVerweisGrenze = 201;
constexpr std::size_t kVerweisText = 4096;
// SQLite opens a database only where the name of its journal (its full path name and this ending)
// fits the layer's longest path name too: it checks that before it opens the file.
constexpr std::size_t kJournalEndung = sizeof "-journal" - 1;

// Where the way along a path breaks off: why (an errno, 0 where it does not), the folder or file
// where it stops, where it leads (followed up to there, the rest as named); oVerweis: a link was met.
struct TWegBruch {
  int iFehler = 0;
  std::string Stelle, Ziel;
  bool oVerweis = false;
};

// The way along the absolute path pfad as SQLite's layer of the system walks it to the full path
// name, at most iRaum bytes with its NUL: name by name from the root, each looked at without
// following it; "." is left out, ".." drops the last name, a name that is not there is passed (the
// file is still to be made), and a link is replaced by what it names (an absolute one from the
// root, a relative one against its folder).
TWegBruch WegBruch(const std::string& pfad, std::size_t iRaum) {
  TWegBruch b;
  std::deque<std::string> rest;  // the names still to walk
  const auto vorn = [&rest](const std::string& text) {
    std::vector<std::string> namen;
    for (std::size_t i = 0; i <= text.size();) {
      const std::size_t ende = std::min(text.find('/', i), text.size());
      if (ende > i) namen.push_back(text.substr(i, ende - i));
      i = ende + 1;
    }
    rest.insert(rest.begin(), namen.begin(), namen.end());
  };
  vorn(pfad);
  std::string weg;  // walked so far; empty for the root
  int iVerweise = 0;
  const auto bruch = [&](int fehler, const std::string& stelle) {
    b.iFehler = fehler;
    b.Stelle = stelle;
    b.Ziel = weg;
    for (const std::string& name : rest) b.Ziel += "/" + name;
    if (b.Ziel.empty()) b.Ziel = "/";
    return b;
  };
  while (!rest.empty()) {
    const std::string name = rest.front();
    if (name == "." || name == "..") {
      if (name == ".." && !weg.empty()) weg.erase(weg.rfind('/'));
      rest.pop_front();
      continue;
    }
    const std::string ordner = weg;
    if (weg.size() + name.size() + 2 >= iRaum) return bruch(ENAMETOOLONG, std::string());
    rest.pop_front();
    weg += "/" + name;
    struct stat st {};
    if (lstat(weg.c_str(), &st) != 0) {
      const int fehler = errno;
      if (fehler == ENOENT) continue;
      // no right to search a folder, or a file where the way needs a folder: the folder or file
      // before the name
      const bool oDavor = fehler == EACCES || fehler == EPERM || fehler == ENOTDIR;
      return bruch(fehler, !oDavor ? weg : ordner.empty() ? "/" : ordner);
    }
    if (!S_ISLNK(st.st_mode)) continue;
    b.oVerweis = true;
    if (++iVerweise > kVerweisGrenze) return bruch(ELOOP, weg);
    std::vector<char> text(kVerweisText + 2);
    const ssize_t k = readlink(weg.c_str(), text.data(), kVerweisText);
    if (k <= 0 || static_cast<std::size_t>(k) >= kVerweisText) return bruch(k < 0 ? errno : ENAMETOOLONG, weg);
    weg = text[0] == '/' ? std::string() : ordner;
    vorn(std::string(text.data(), static_cast<std::size_t>(k)));
  }
  return b;
}

}  // namespace

bool SQLiteVerweisFolgen(const std::string& pfad, std::string& ziel, TSQLiteDatei& d) {
  sqlite3_vfs* vfs = SQLiteUnixSchicht();
  std::vector<char> voll(static_cast<std::size_t>(vfs->mxPathname) + 1, '\0');
  // SQLITE_OK_SYMLINK where it followed a link
  errno = 0;
  const int rcVoll = vfs->xFullPathname(vfs, pfad.c_str(), static_cast<int>(voll.size()), voll.data());
  const int rc = rcVoll & 0xFF;
  const int iSQLiteFehler = errno;
  struct stat st {};
  const bool oVerweis = lstat(pfad.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  // the longest full path name of a database SQLite opens
  const std::size_t iGrenze = static_cast<std::size_t>(vfs->mxPathname) - kJournalEndung;
  TWegBruch b = rc != SQLITE_OK ? WegBruch(pfad, voll.size()) : TWegBruch();
  // a full path name the layer made that SQLite still does not open (its journal's name would not fit);
  // reached through a link, the way breaks off there
  if (rc == SQLITE_OK && std::strlen(voll.data()) > iGrenze) {
    b.iFehler = ENAMETOOLONG;
    b.Ziel = voll.data();
    b.oVerweis = rcVoll != SQLITE_OK || oVerweis;
  }
  // a path longer than SQLite takes that no link leads to: nothing at it is looked at
  if (b.iFehler == ENAMETOOLONG && b.Stelle.empty() && !b.oVerweis) {
    d.Art = sdaPfadZuLang;
    d.iGrenze = static_cast<std::int64_t>(iGrenze);
    return false;
  }
  // where a link on the way breaks it off, that is the answer; SQLite's layer says only that it did
  // not find the full path name
  if ((b.oVerweis && b.iFehler != ELOOP && b.iFehler != 0) || (oVerweis && b.iFehler == 0 && rc != SQLITE_OK)) {
    d.Art = sdaVerweisUnterbrochen;
    d.VerweisFehler = b.iFehler != 0 ? b.iFehler : iSQLiteFehler != 0 ? iSQLiteFehler : EIO;
    d.Fehler = Systemtext(d.VerweisFehler);
    d.VerweisStelle = Utf8ToUString(b.Stelle);
    d.VerweisZiel = Utf8ToUString(b.Ziel);
    return false;
  }
  if (rc != SQLITE_OK) {
    // a link in a circle (or in a chain longer than SQLite follows); anything else SQLite's open
    // meets as well, at the path as it is
    const bool oKreis = stat(pfad.c_str(), &st) != 0 && errno == ELOOP;
    if (oVerweis || oKreis) {
      d.Art = sdaVerweisKreis;
      return false;
    }
    ziel = pfad;
    d.Datei = Utf8ToUString(ziel);
    return true;
  }
  ziel = voll.data();
  d.Datei = Utf8ToUString(ziel);
  if (oVerweis && lstat(ziel.c_str(), &st) != 0 && errno == ENOENT) {
    d.Art = sdaVerweisLeer;
    return false;
  }
  return true;
}
