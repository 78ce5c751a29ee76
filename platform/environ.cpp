/*
 * Answers the questions of environ.h from the process environment, the password database and the
 * file system, converting UTF-8 results to UTF-16. Every folder result passes through
 * AbsoluteFolder, so a relative or empty setting counts as unset and the next fallback is tried.
 * The XDG functions build on EnvironHomeFolder, and EnvironXdgUserDir builds on
 * EnvironXdgConfigHome. The read-only check combines statvfs with a scan of /proc/self/mountinfo.
 */
#include "platform/environ.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// The process's variable array, walked for the lookup that ignores case.
extern char** environ;

namespace {

// Folds only a to z to upper case; every other byte, UTF-8 included, must match exactly.
bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// An absolute folder from the environment, without trailing delimiter; empty otherwise.
UString AbsoluteFolder(const std::string& s) {
  // Trailing slashes are dropped but the first byte is kept: "/data//" becomes "/data", while "/"
  // stays "/".
  if (s.empty() || s[0] != '/') return {};
  std::string t = s;
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  return Utf8ToUString(t);
}

}  // namespace

bool EnvironGet(UStringView name, UString& value) {
  value.clear();
  const std::string n = UStringToUtf8(name);
  // A name containing "=" could never match the name part of an entry, so it is treated as unset.
  if (n.empty() || n.find('=') != std::string::npos) return false;
  if (const char* v = std::getenv(n.c_str()); v != nullptr) {
    value = Utf8ToUString(v);
    return true;
  }
  // Reached only when the exact name is unset; the first entry whose name matches ignoring ASCII
  // case wins.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::size_t eq = entry.find('=');
    if (eq != std::string_view::npos && SameAsciiText(entry.substr(0, eq), n)) {
      value = Utf8ToUString(entry.substr(eq + 1));
      return true;
    }
  }
  return false;
}

UString EnvironLoginName() {
  std::vector<char> buf(4096);
  passwd pw{};
  passwd* found = nullptr;
  // The reentrant lookup uses the 4096-byte buffer for the entry's strings; failure or no entry
  // gives empty.
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_name) {
    return Utf8ToUString(found->pw_name);
  }
  return {};
}

UString EnvironHostName() {
  char buf[256] = {};
  // Passing one byte less than the zeroed buffer keeps a terminating zero even when the name is
  // cut short.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return Utf8ToUString(buf);
}

UString EnvironExecutablePath() {
  std::vector<char> buf(4096);
  // readlink does not terminate its result, so the returned length bounds the text.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return Utf8ToUString(std::string_view(buf.data(), static_cast<std::size_t>(n)));
}

UString EnvironHomeFolder() {
  // A relative or empty HOME is skipped in favour of the account's folder.
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') return AbsoluteFolder(h);
  std::vector<char> buf(4096);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_dir) {
    return AbsoluteFolder(found->pw_dir);
  }
  return {};
}

UString EnvironXdgDataHome() {
  const char* v = std::getenv("XDG_DATA_HOME");
  UString f = AbsoluteFolder(v ? v : "");
  if (!f.empty()) return f;
  const UString home = EnvironHomeFolder();
  return home.empty() ? UString() : home + u"/.local/share";
}

UString EnvironXdgConfigHome() {
  const char* v = std::getenv("XDG_CONFIG_HOME");
  UString f = AbsoluteFolder(v ? v : "");
  if (!f.empty()) return f;
  const UString home = EnvironHomeFolder();
  return home.empty() ? UString() : home + u"/.config";
}

UString EnvironXdgDataDir() {
  const char* v = std::getenv("XDG_DATA_DIRS");
  const std::string dirs = v ? v : "";
  std::size_t start = 0;
  // The <= keeps one round for an empty variable or a trailing colon. Example: "share:/opt/share"
  // skips the relative first entry and returns "/opt/share".
  while (start <= dirs.size()) {
    const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
    UString f = AbsoluteFolder(dirs.substr(start, colon - start));
    if (!f.empty()) return f;
    start = colon + 1;
  }
  return u"/usr/local/share";
}

UString EnvironXdgUserDir(const char* key) {
  const UString config = EnvironXdgConfigHome();
  if (config.empty()) return {};
  std::ifstream in(UStringToUtf8(config) + "/user-dirs.dirs");
  const std::string wanted = std::string("XDG_") + key + "_DIR=";
  std::string line;
  while (std::getline(in, line)) {
    // Lines read XDG_DOCUMENTS_DIR="$HOME/Dokumente"; "$HOME" is the only variable allowed.
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, wanted.size(), wanted) != 0) continue;
    std::string value = line.substr(start + wanted.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // The "$HOME" prefix is replaced by the home folder: "$HOME/Dokumente" with home "/home/a"
    // gives "/home/a/Dokumente" (substr(5) drops the five characters of "$HOME").
    if (value.rfind("$HOME", 0) == 0) {
      const UString home = EnvironHomeFolder();
      if (home.empty()) return {};
      value = UStringToUtf8(home) + value.substr(5);
    }
    // Only the first matching line counts; a value that is still relative gives empty.
    return AbsoluteFolder(value);
  }
  return {};
}

bool EnvironFileExists(const UString& path) {
  struct stat st {};
  return !path.empty() && stat(UStringToUtf8(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool EnvironDirectoryExists(const UString& path) {
  struct stat st {};
  return !path.empty() && stat(UStringToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnvironNurLesendEingehaengt(const UString& path, UString& einhaengepunkt) {
  einhaengepunkt.clear();
  const std::string p = UStringToUtf8(path);
  struct statvfs sv {};
  // False for an empty path, a failed statvfs or a writable mount.
  if (p.empty() || statvfs(p.c_str(), &sv) != 0 || (sv.f_flag & ST_RDONLY) == 0) return false;
  char echt[PATH_MAX];
  // The file system is read-only but the path cannot be resolved: True with an empty mount point.
  if (realpath(p.c_str(), echt) == nullptr) return true;
  const std::string pfad(echt);
  std::ifstream in("/proc/self/mountinfo");
  std::string line, bester;
  while (std::getline(in, line)) {
    // "36 35 98:0 /wurzel /mnt/ein\040Ordner rw,noatime ...": the mount point is the fifth field
    std::size_t start = 0;
    // Each round moves past one space; after four rounds start is at the fifth field.
    for (int i = 0; i < 4 && start != std::string::npos; ++i) {
      start = line.find(' ', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) continue;
    const std::string roh = line.substr(start, line.find(' ', start) - start);
    std::string punkt;
    for (std::size_t i = 0; i < roh.size(); ++i) {
      // A backslash followed by three octal digits, the first of them 0 to 3 so that the value
      // fits in a byte: "\040" gives 32, a space.
      if (roh[i] == '\\' && i + 3 < roh.size() && roh[i + 1] >= '0' && roh[i + 1] <= '3' &&
          roh[i + 2] >= '0' && roh[i + 2] <= '7' && roh[i + 3] >= '0' && roh[i + 3] <= '7') {
        punkt += static_cast<char>(((roh[i + 1] - '0') << 6) | ((roh[i + 2] - '0') << 3) | (roh[i + 3] - '0'));
        i += 3;
      } else {
        punkt += roh[i];
      }
    }
    // "/" always qualifies; any other mount point must equal the path or be followed in it by "/",
    // so "/mnt/ab/x" does not count as below "/mnt/a".
    const bool oDarunter = punkt == "/" || pfad == punkt || pfad.rfind(punkt + "/", 0) == 0;
    // The longest qualifying point wins: for "/mnt/usb/x", "/", "/mnt" and "/mnt/usb" may all
    // qualify, and "/mnt/usb" is kept.
    if (oDarunter && punkt.size() > bester.size()) bester = punkt;
  }
  einhaengepunkt = Utf8ToUString(bester);
  return true;
}
