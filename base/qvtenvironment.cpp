/*
 * Builds version texts, cleans file names, reads and expands environment variables, and works out
 * the per-user folder and the program and data folders. The folders live in two function-local
 * static records: TBenutzerdatei::Init fills one and TProgrammverwaltung::Init the other. The
 * getters, Programmdatei and Datendatei only read them, so they give empty texts or find nothing
 * until the matching Init has run. Datendatei looks in the data folder first and can fall back to
 * Programmdatei, which searches the program folder and its sub-folders.
 */
#include "base/qvtenvironment.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/qvtbytestring.h"
#include "base/qvtnumbers.h"
#include "platform/environ.h"
#include "platform/rtl.h"
#include "platform/streams.h"

namespace {

// "%.*d": the number with at least `digits` digits.
UString Padded(int value, int digits) {
  // Sixteen characters hold the digits of any int magnitude. Zeros are inserted before the sign is
  // added, so Padded(-5, 3) gives "-005" and Padded(7, 2) gives "07".
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value);
  std::string s(buf, r.ptr);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  if (value < 0) s.insert(0, 1, '-');
  return Utf8ToUString(s);
}

// Strips bytes up to 32 (blanks and control characters, such as the CR left when lines are split
// at '\n') from both ends; an all-blank text gives an empty one.
RawBytes TrimControl(const RawBytes& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

// Backslashes of names written for the other platform ("..\Hilfe\x.zpx") as delimiters.
UString NativeName(UString s) {
  // Each backslash becomes PathDelim, so names written with backslashes resolve on this system.
  for (char16_t& c : s) {
    if (c == u'\\') c = PathDelim;
  }
  return s;
}

// When the parent comes back empty the folder itself is kept, so a level count larger than the
// folder's depth cannot yield an empty path.
UString ParentFolder(const UString& folder) {
  const UString parent = ExcludeTrailingPathDelimiter(ExtractFileDir(folder));
  return parent.empty() ? folder : parent;
}

// Filled by TBenutzerdatei::Init and read by its getters.
struct TUserFileState {
  UString sBenutzerverzeichnis;
  UString sBenutzerdateiprefix;
};

// Created on first use and then shared for the life of the program.
TUserFileState& UserFileState() {
  static TUserFileState s;
  return s;
}

// Filled by TProgrammverwaltung::Init and read by Programmdatei, Datendatei and the getters.
struct TProgramState {
  UString sHauptverzeichnis;
  UString sProgrammverzeichnis;
  UString sProgrammdatenpfad;
  UString sAnwenderdatenpfad;
  UString sOrdnerWin32;
  UString sOrdnerFallback;
};

TProgramState& ProgramState() {
  static TProgramState s;
  return s;
}

}  // namespace

// ---- Version -------------------------------------------------------------------------------

void VersionStringsFormat(int major, int minor, int release, int build, UString& sMajor, UString& sMajorMinor,
                          UString& sFull, UString& sDate) {
  // Example: (2, 1, 2312, 15) gives "2", "2.1", "2.1.2312.15" and the date 15, 2312 % 100 = 12,
  // 2312 / 100 + 2000 = 2023, i.e. "15.12.2023". A release of 312 is written "0312".
  sMajor = Padded(major, 1);
  sMajorMinor = sMajor + u"." + Padded(minor, 1);
  sFull = sMajorMinor + u"." + Padded(release, 4) + u"." + Padded(build, 2);
  sDate = Padded(build, 2) + u"." + Padded(release % 100, 2) + u"." + Padded(release / 100 + 2000, 4);
}

bool VersionStringsGet(UString& sMajor, UString& sMajorMinor, UString& sFull, UString& sDate) {
#if defined(QVT_VERSION_MAJOR) && defined(QVT_VERSION_MINOR) && defined(QVT_VERSION_RELEASE) && \
    defined(QVT_VERSION_BUILD)
  VersionStringsFormat(QVT_VERSION_MAJOR, QVT_VERSION_MINOR, QVT_VERSION_RELEASE, QVT_VERSION_BUILD, sMajor,
                       sMajorMinor, sFull, sDate);
  return true;
#else
  sMajor.clear();
  sMajorMinor.clear();
  sFull.clear();
  sDate.clear();
  return false;
#endif
}

// ---- Paths and environment -------------------------------------------------------------

UString LongPathName(const UString& sPath) { return sPath; }

// Characters of sExtra are checked only when they are not in the fixed set, so sExtra cannot
// change how those are replaced.
UString FileNameClean(const UString& sText, const UString& sExtra) {
  UString out = sText;
  for (char16_t& c : out) {
    switch (c) {
      case u'<': c = u'('; break;
      case u'>': c = u')'; break;
      case u'"': c = u'\''; break;
      case u'|': c = u'!'; break;
      case u'\\':
      case u'/':
      case u':':
      case u'*':
      case u'?': c = u'_'; break;
      default:
        if (sExtra.find(c) != UString::npos) c = u'_';
    }
  }
  return out;
}

bool EnvironmentGet(const UString& sName, UString& sValue) {
  // An empty value counts as unset, so callers can treat True as "has a usable value".
  if (!EnvironGet(sName, sValue) || sValue.empty()) {
    sValue.clear();
    return false;
  }
  return true;
}

// Copies text up to each '%'. Example: "a%HOME%b" gives "a", HOME's value, then "b"; "%%X%%" gives
// nothing; "%%X%y" fails.
bool EnvironmentExpand(const UString& sText, UString& sResult) {
  UString out;
  const std::size_t n = sText.size();
  std::size_t i = 0;
  while (i < n) {
    if (sText[i] != u'%') {
      out.push_back(sText[i++]);
      continue;
    }
    // Checked before the double-percent case so that three percents give one literal '%' rather
    // than opening a reference.
    if (i + 2 < n && sText[i + 1] == u'%' && sText[i + 2] == u'%') {
      out.push_back(u'%');
      i += 3;
      continue;
    }
    // Two leading percents mark a reference that is skipped, not looked up.
    const std::size_t percents = i + 1 < n && sText[i + 1] == u'%' ? 2 : 1;
    i += percents;
    const std::size_t close = sText.find(u'%', i);
    if (close == UString::npos) break;  // open at the end: dropped
    if (percents == 1) {
      UString value;
      // The name is upper-cased before the lookup.
      EnvironGet(UpperCase(sText.substr(i, close - i)), value);
      out += value;
    }
    // Steps from the first closing '%' over as many percents as opened the reference; only a
    // double reference can fail here, when its second closing '%' is missing.
    i = close;
    for (std::size_t k = 0; k < percents; ++k, ++i) {
      if (i >= n || sText[i] != u'%') {
        sResult = sText;
        return false;
      }
    }
  }
  sResult = out;
  return true;
}

void UserNameGet(UString& sName) {
  // Tried in this order; EnvironmentGet passes over empty values, so the first variable with text
  // wins.
  for (const char16_t* name : {u"ZEMROKUSER", u"Username", u"User", u"Computername"}) {
    if (EnvironmentGet(name, sName)) return;
  }
  // Only when no variable gave a name; the host name is the last resort.
  sName = EnvironLoginName();
  if (sName.empty()) sName = EnvironHostName();
}

bool KnownFolderGet(TKnownFolderId FolderId, UString& sPath) {
  sPath.clear();
  switch (FolderId) {
    case FOLDERID_ProgramFiles: sPath = u"/opt"; break;
    case FOLDERID_ProgramFilesX86:
    // No counterpart here: the path stays empty and the result is False.
    case FOLDERID_ProgramFilesX64: break;
    case FOLDERID_ProgramData: sPath = EnvironXdgDataDir(); break;
    case FOLDERID_Documents: {
      sPath = EnvironXdgUserDir("DOCUMENTS");
      const UString home = EnvironHomeFolder();
      // The home-folder fallback applies only when the XDG documents folder is unknown.
      if (sPath.empty() && !home.empty()) sPath = home + u"/Documents";
      break;
    }
    case FOLDERID_LocalAppData: sPath = EnvironXdgDataHome(); break;
    case FOLDERID_RoamingAppData: sPath = EnvironXdgConfigHome(); break;
  }
  return !sPath.empty();
}

// ---- User file -----------------------------------------------------------------------------

void TBenutzerdatei::Init(const UString& sProgrammdatenpfad) {
  TUserFileState& s = UserFileState();
  // Default user folder: the data path plus "Benutzer" and a delimiter.
  const UString base = IncludeTrailingPathDelimiter(sProgrammdatenpfad);
  s.sBenutzerverzeichnis = base + u"Benutzer" + PathDelim;

  // A missing or unreadable file gives empty content, the loop is skipped and the default stays.
  std::ifstream in(FileNameToNative(base + u"terax.cfg"), std::ios::binary);
  const RawBytes content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < content.size()) {
    // With no further '\n', min turns npos into the content size, so a last line without a newline
    // is still read.
    const std::size_t end = std::min(content.find('\n', start), content.size());
    RawBytes line = TrimControl(content.substr(start, end - start));
    start = end + 1;
    // Empty lines and lines starting with ';', '*' or '[' are skipped.
    if (line.empty() || line[0] == ';' || line[0] == '*' || line[0] == '[') continue;
    RawBytes name;
    NameValueSplit(line, name, '=', true);
    if (name != "VERZEICHNIS") continue;
    // After the split, line is treated as holding the text that followed the name.
    RawBytes value = TrimControl(line);
    std::vector<RawBytes> fields;
    // Lines with fewer than two fields are skipped; resize(3) gives fields[2] even when only two
    // were found, and that empty third field is then rejected below.
    if (LineFieldsSplit(value, ",", "\"\"", true, 3, fields) < 2) continue;
    fields.resize(3);
    const RawBytes kind = AnsiUpperCopy(fields[0]);
    const RawBytes mode = AnsiUpperCopy(fields[1]);
    if (kind != "BENUTZERPFAD" || !(mode.empty() || mode == "FESTES-VERZEICHNIS") || fields[2].empty()) continue;
    UString expanded;
    // A failed expansion keeps the earlier folder; each accepted line overwrites the last, so the
    // last valid line wins.
    if (EnvironmentExpand(Win1252ToUnicode(fields[2]), expanded)) s.sBenutzerverzeichnis = expanded;
  }
  UString user;
  UserNameGet(user);
  // The user name is appended with no delimiter added, so a configured folder is used exactly as
  // written.
  s.sBenutzerdateiprefix = s.sBenutzerverzeichnis + user;
}

const UString& TBenutzerdatei::Benutzerverzeichnis() { return UserFileState().sBenutzerverzeichnis; }
const UString& TBenutzerdatei::Benutzerdateiprefix() { return UserFileState().sBenutzerdateiprefix; }

// ---- Program folders -------------------------------------------------------------------

void TProgrammverwaltung::Init(int iHauptverzeichnisLevel, int iProgrammverzeichnisLevel,
                               const UString& _sOrdnerWin32, const UString& _sOrdnerWin64,
                               const UString& _sOrdnerFallback, const UString& _sProgrammdatenpfad,
                               const UString& _sAnwenderdatenpfad) {
  TProgramState& s = ProgramState();
  const UString exeFolder = ExcludeTrailingPathDelimiter(ExtractFileDir(LongPathName(EnvironExecutablePath())));
  s.sHauptverzeichnis = exeFolder;
  s.sProgrammverzeichnis = exeFolder;
  // An empty argument stays empty, which selects the derivation further down.
  s.sProgrammdatenpfad = _sProgrammdatenpfad.empty() ? UString() : ExcludeTrailingPathDelimiter(LongPathName(_sProgrammdatenpfad));
  s.sAnwenderdatenpfad = _sAnwenderdatenpfad.empty() ? UString() : ExcludeTrailingPathDelimiter(LongPathName(_sAnwenderdatenpfad));
  // With a level of 0 or less the sub-folders are cleared, so Programmdatei searches only the
  // program folder itself.
  if (iProgrammverzeichnisLevel <= 0) {
    s.sOrdnerWin32.clear();
    s.sOrdnerFallback.clear();
  } else {
    for (int i = 0; i < iProgrammverzeichnisLevel; ++i) s.sProgrammverzeichnis = ParentFolder(s.sProgrammverzeichnis);
    s.sOrdnerWin32 = _sOrdnerWin32;
    s.sOrdnerFallback = _sOrdnerFallback;
  }
  // The main folder climbs from the executable's folder independently of the program folder.
  for (int i = 0; i < iHauptverzeichnisLevel; ++i) s.sHauptverzeichnis = ParentFolder(s.sHauptverzeichnis);

  // Deriving the data folders.
  if (!s.sProgrammdatenpfad.empty()) {
    // A given data path wins outright; the user data path defaults to it.
    if (s.sAnwenderdatenpfad.empty()) s.sAnwenderdatenpfad = s.sProgrammdatenpfad;
    return;
  }
  s.sProgrammdatenpfad = s.sHauptverzeichnis;
  if (s.sAnwenderdatenpfad.empty()) s.sAnwenderdatenpfad = s.sProgrammdatenpfad;

  // Upper-cased, with a trailing delimiter, so the prefix test ignores case and cannot match a
  // folder that merely begins with the same letters.
  const UString mainUpper = AnsiUpperCase(IncludeTrailingPathDelimiter(s.sHauptverzeichnis));
  UString prefix;
  // Example: main folder "/opt/moxt/app" with ProgramFiles "/opt/" gives the prefix "/opt/"; X86
  // and X64 give False here and are passed over.
  for (TKnownFolderId id : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86, FOLDERID_ProgramFilesX64}) {
    UString folder;
    if (KnownFolderGet(id, folder)) {
      folder = IncludeTrailingPathDelimiter(folder);
      if (mainUpper.rfind(AnsiUpperCase(folder), 0) == 0) {
        prefix = folder;
        break;
      }
    }
  }
  UString w6432;
  // The ProgramW6432 variable is consulted only when no known folder matched.
  if (prefix.empty() && EnvironmentGet(u"ProgramW6432", w6432)) {
    w6432 = IncludeTrailingPathDelimiter(w6432);
    if (mainUpper.rfind(AnsiUpperCase(w6432), 0) == 0) prefix = w6432;
  }
  if (prefix.empty()) return;
  // With the example above the relative part is "moxt/app"; leading delimiters are removed next.
  UString relative = s.sHauptverzeichnis.size() > prefix.size() ? s.sHauptverzeichnis.substr(prefix.size()) : UString();
  while (!relative.empty() && (relative[0] == u'/' || relative[0] == u'\\')) relative.erase(0, 1);
  relative = ExcludeTrailingPathDelimiter(relative);

  UString programData;
  if (!KnownFolderGet(FOLDERID_ProgramData, programData)) return;
  // The candidate ProgramData/MOXT/relative replaces the data path only if that folder exists.
  const UString candidate = IncludeTrailingPathDelimiter(programData) + u"MOXT" + PathDelim + relative;
  if (!EnvironDirectoryExists(candidate)) return;
  // The user path moves only while it still equals the data path, that is when it was not given or
  // was given as that same folder; it goes below Documents/MOXT, else to the candidate.
  if (s.sAnwenderdatenpfad == s.sProgrammdatenpfad) {
    UString documents;
    s.sAnwenderdatenpfad = KnownFolderGet(FOLDERID_Documents, documents)
                               ? IncludeTrailingPathDelimiter(documents) + u"MOXT" + PathDelim + relative
                               : candidate;
  }
  s.sProgrammdatenpfad = candidate;
}

bool TProgrammverwaltung::Programmdatei(const UString& sProgrammname, UString& sProgrammdatei) {
  const TProgramState& s = ProgramState();
  const UString folder = IncludeTrailingPathDelimiter(s.sProgrammverzeichnis);
  const UString name = NativeName(sProgrammname);
  std::vector<UString> candidates;
  // Search order: Win32 sub-folder, fallback sub-folder, then the program folder itself; the first
  // existing file wins.
  if (!s.sOrdnerWin32.empty()) candidates.push_back(folder + IncludeTrailingPathDelimiter(NativeName(s.sOrdnerWin32)) + name);
  if (!s.sOrdnerFallback.empty()) candidates.push_back(folder + IncludeTrailingPathDelimiter(NativeName(s.sOrdnerFallback)) + name);
  candidates.push_back(folder + name);
  for (const UString& c : candidates) {
    if (EnvironFileExists(c)) {
      sProgrammdatei = c;
      return true;
    }
  }
  sProgrammdatei.clear();
  return false;
}

bool TProgrammverwaltung::Datendatei(const UString& sDateiname, UString& sDatei, bool oMitProgrammverzeichnissen) {
  const TProgramState& s = ProgramState();
  const UString candidate = IncludeTrailingPathDelimiter(s.sProgrammdatenpfad) + NativeName(sDateiname);
  // An empty data path is never searched.
  if (!s.sProgrammdatenpfad.empty() && EnvironFileExists(candidate)) {
    sDatei = candidate;
    return true;
  }
  // Compared without regard to case; when the data path is the main folder the program folders are
  // not searched.
  if (oMitProgrammverzeichnissen && AnsiUpperCase(s.sProgrammdatenpfad) != AnsiUpperCase(s.sHauptverzeichnis)) {
    return Programmdatei(sDateiname, sDatei);
  }
  sDatei.clear();
  return false;
}

// References into the static record; empty until Init has run.
const UString& TProgrammverwaltung::Hauptverzeichnis() { return ProgramState().sHauptverzeichnis; }
const UString& TProgrammverwaltung::Programmverzeichnis() { return ProgramState().sProgrammverzeichnis; }
const UString& TProgrammverwaltung::Programmdatenpfad() { return ProgramState().sProgrammdatenpfad; }
const UString& TProgrammverwaltung::Anwenderdatenpfad() { return ProgramState().sAnwenderdatenpfad; }
