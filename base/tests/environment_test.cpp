/*
 * Tests variable expansion and lookup, the fallback order of user-name sources, file-name
 * cleaning, version texts, XDG-based known folders and the folder setup of TBenutzerdatei and
 * TProgrammverwaltung. ScopedEnv and TempDir set the environment and the files each test needs and
 * undo them afterwards. TBenutzerdatei::Init and TProgrammverwaltung::Init are called again before
 * each group of queries, because those queries return what the last Init determined.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/qvtenvironment.h"
#include "platform/environ.h"

namespace {

namespace fs = std::filesystem;

// Sets (or with nullptr unsets) a variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value and the fact that the variable existed are remembered before it is
    // overwritten; a nullptr value unsets it.
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // An existing but empty variable is restored as empty rather than unset, since had_ records that
  // it existed.
  ~ScopedEnv() { had_ ? setenv(name_.c_str(), old_.c_str(), 1) : unsetenv(name_.c_str()); }

 private:
  std::string name_, old_;
  bool had_ = false;
};

class TempDir {
 public:
  TempDir() {
    // The pid and a per-process counter keep several folders in one test and parallel test runs
    // apart.
    path_ = fs::temp_directory_path() / ("qvt-env-" + std::to_string(getpid()) + "-" + std::to_string(++n_));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }
  UString U() const { return Utf8ToUString(path_.string()); }
  void Write(const std::string& rel, const std::string& text) const {
    fs::create_directories((path_ / rel).parent_path());
    // Binary mode keeps "\r\n" line ends intact for the terax.cfg cases.
    std::ofstream(path_ / rel, std::ios::binary) << text;
  }

 private:
  fs::path path_;
  static inline int n_ = 0;
};

}  // namespace

TEST(Environment, ExpandReferences) {
  ScopedEnv a("QVTEXPANDVAR", "wert");
  ScopedEnv b("QVTUNSETVAR", nullptr);
  struct Case {
    const char16_t* text;
    const char16_t* result;
    bool ok;
  } const cases[] = {
      {u"%%%", u"%", true},
      {u"100%", u"100", true},
      {u"%%NAME%%", u"", true},
      {u"%%NAME%", u"%%NAME%", false},
      {u"%%NAME%x", u"%%NAME%x", false},
      {u"a%QVTEXPANDVAR%b", u"awertb", true},
      {u"a%qvtExpandVar%b", u"awertb", true},  // the name is upper-cased
      {u"a%QVTUNSETVAR%b", u"ab", true},
      {u"x%QVTEXPANDVAR", u"x", true},  // open at the end: dropped
      {u"%%%%QVTEXPANDVAR%", u"%wert", true},
      {u"", u"", true},
  };
  for (const Case& c : cases) {
    // The result is preset to junk so each case shows it is always overwritten; on failure it
    // becomes the input unchanged.
    UString result = u"junk";
    EXPECT_EQ(EnvironmentExpand(c.text, result), c.ok) << UStringToUtf8(c.text);
    EXPECT_EQ(result, UString(c.result)) << UStringToUtf8(c.text);
  }
}

TEST(Environment, LookupIgnoresCaseAndUserNameOrder) {
  ScopedEnv v("QVTMIXEDCASE", "eins");
  ScopedEnv e("QVTEMPTYVAR", "");
  UString value;
  // The name is matched case-insensitively; an empty value counts as not found and clears the
  // output.
  EXPECT_TRUE(EnvironmentGet(u"QvtMixedCase", value));
  EXPECT_EQ(value, u"eins");
  EXPECT_FALSE(EnvironmentGet(u"QVTEMPTYVAR", value));
  EXPECT_FALSE(EnvironmentGet(u"QVTNOSUCHVAR", value));
  EXPECT_EQ(value, u"");

  // UserNameGet tries ZEMROKUSER, USERNAME, USER and COMPUTERNAME in that order, then the login
  // name, then the host name.
  ScopedEnv zu("ZEMROKUSER", "zemrok");
  ScopedEnv un("USERNAME", "uname");
  ScopedEnv us("USER", "user");
  ScopedEnv cn("COMPUTERNAME", "rechner");
  UString name;
  UserNameGet(name);
  EXPECT_EQ(name, u"zemrok");
  // These variables are removed directly; the ScopedEnv destructors still put back the values from
  // before the test.
  unsetenv("ZEMROKUSER");
  UserNameGet(name);
  EXPECT_EQ(name, u"uname");
  unsetenv("USERNAME");
  UserNameGet(name);
  EXPECT_EQ(name, u"user");
  unsetenv("USER");
  UserNameGet(name);
  EXPECT_EQ(name, u"rechner");
  unsetenv("COMPUTERNAME");
  UserNameGet(name);
  EXPECT_EQ(name, EnvironLoginName().empty() ? EnvironHostName() : EnvironLoginName());
}

TEST(Environment, FileNameCleanAndVersionTexts) {
  EXPECT_EQ(FileNameClean(u"a<b>:c", u""), u"a(b)_c");
  EXPECT_EQ(FileNameClean(u"\"x|y\"\\/*?", u""), u"'x!y'____");
  EXPECT_EQ(FileNameClean(u"a b.c", u" ."), u"a_b_c");

  UString major, majorMinor, full, date;
  // The third number holds year and month and the fourth the day: 2312 and 15 give 15.12.2023,
  // while 105 and 3 give 0105 and 03 in the full text and 03.05.2001 as the date.
  VersionStringsFormat(2, 1, 2312, 15, major, majorMinor, full, date);
  EXPECT_EQ(major, u"2");
  EXPECT_EQ(majorMinor, u"2.1");
  EXPECT_EQ(full, u"2.1.2312.15");
  EXPECT_EQ(date, u"15.12.2023");
  VersionStringsFormat(1, 0, 105, 3, major, majorMinor, full, date);
  EXPECT_EQ(full, u"1.0.0105.03");
  EXPECT_EQ(date, u"03.05.2001");
}

TEST(Environment, KnownFoldersFollowXdg) {
  TempDir home;
  // user-dirs.dirs under XDG_CONFIG_HOME supplies the Documents folder, with $HOME replaced.
  home.Write("config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  ScopedEnv h("HOME", home.Path().c_str());
  ScopedEnv c("XDG_CONFIG_HOME", (home.Path() / "config").c_str());
  ScopedEnv d("XDG_DATA_HOME", nullptr);
  ScopedEnv dd("XDG_DATA_DIRS", ":relative:/srv/daten/:/usr/share");
  UString path;
  EXPECT_TRUE(KnownFolderGet(FOLDERID_Documents, path));
  EXPECT_EQ(path, home.U() + u"/Dokumente");
  // With XDG_DATA_HOME unset, the fallback is $HOME/.local/share.
  EXPECT_TRUE(KnownFolderGet(FOLDERID_LocalAppData, path));
  EXPECT_EQ(path, home.U() + u"/.local/share");
  EXPECT_TRUE(KnownFolderGet(FOLDERID_RoamingAppData, path));
  EXPECT_EQ(path, home.U() + u"/config");
  // ProgramData is the first absolute entry of XDG_DATA_DIRS: empty and relative entries are
  // skipped and the trailing slash is dropped.
  EXPECT_TRUE(KnownFolderGet(FOLDERID_ProgramData, path));
  EXPECT_EQ(path, u"/srv/daten");
  EXPECT_FALSE(KnownFolderGet(FOLDERID_ProgramFilesX86, path));
  EXPECT_EQ(path, u"");
  // With no entry in the file, Documents falls back to $HOME/Documents.
  home.Write("config/user-dirs.dirs", "");
  EXPECT_TRUE(KnownFolderGet(FOLDERID_Documents, path));
  EXPECT_EQ(path, home.U() + u"/Documents");
}

TEST(Environment, UserFolderFromTeraxCfg) {
  TempDir dir;
  ScopedEnv app("APPDATA", "/home/x/appdata");
  ScopedEnv zu("ZEMROKUSER", "anna");
  const UString base = dir.U() + u"/";

  // Without terax.cfg, the folder is Benutzer/ below the given folder, and the prefix appends the
  // ZEMROKUSER name.
  TBenutzerdatei::Init(dir.U());  // no terax.cfg
  EXPECT_EQ(TBenutzerdatei::Benutzerverzeichnis(), base + u"Benutzer/");
  EXPECT_EQ(TBenutzerdatei::Benutzerdateiprefix(), base + u"Benutzer/anna");

  struct Case {
    const char* cfg;
    UString folder;  // empty: the default
  } const cases[] = {
      {"VERZEICHNIS=BENUTZERPFAD,,\"%APPDATA%\\MOXT\\\"\r\n", u"/home/x/appdata\\MOXT\\"},
      {"  verzeichnis= benutzerpfad , festes-verzeichnis , \"/daten/\" \n", u"/daten/"},
      {"VERZEICHNIS=BENUTZERPFAD,ANDERS,\"/nein/\"\n", u""},
      {";VERZEICHNIS=BENUTZERPFAD,,\"/nein/\"\n", u""},
      {"[VERZEICHNIS]\nVERZEICHNIS=BENUTZERPFAD\nVERZEICHNIS=PROGRAMMPFAD,,\"/nein/\"\n", u""},
      {"VERZEICHNIS=BENUTZERPFAD,,\"/erst/\"\nVERZEICHNIS=BENUTZERPFAD,,\"/dann/\"\n", u"/dann/"},
      {"VERZEICHNIS=BENUTZERPFAD,,\"%%X%\"\n", u""},  // expansion fails: line ignored
      {"VERZEICHNIS=BENUTZERPFAD,,\"/M\xFC\x62\x65l/\"\n", U8("/Mübel/")},  // ANSI text
  };
  // Keywords match in any case and spaces are trimmed. The middle field must be empty or
  // festes-verzeichnis, ';' makes a comment line, the last matching line wins, and a failed
  // expansion makes a line count as absent.
  for (const Case& c : cases) {
    dir.Write("terax.cfg", c.cfg);
    // Each Init reads terax.cfg again, so each case sees only its own file.
    TBenutzerdatei::Init(dir.U());
    const UString expected = c.folder.empty() ? base + u"Benutzer/" : c.folder;
    EXPECT_EQ(TBenutzerdatei::Benutzerverzeichnis(), expected) << c.cfg;
    EXPECT_EQ(TBenutzerdatei::Benutzerdateiprefix(), expected + u"anna") << c.cfg;
  }
}

TEST(Environment, ProgramAndDataFiles) {
  const fs::path exeDir = fs::path(UStringToUtf8(EnvironExecutablePath())).parent_path();
  const std::string tag = "qvt-env-" + std::to_string(getpid());
  const fs::path own = exeDir / (tag + ".dat");
  const fs::path sub = exeDir.parent_path() / (tag + "-win32");
  std::ofstream(own) << "x";
  fs::create_directories(sub);
  std::ofstream(sub / "tool.exe") << "x";

  // With every folder argument empty, the executable's folder becomes the main, program-data and
  // user-data folder.
  TProgrammverwaltung::Init(0, 0, u"", u"", u"", u"", u"");
  const UString exe = Utf8ToUString(exeDir.string());
  EXPECT_EQ(TProgrammverwaltung::Hauptverzeichnis(), exe);
  EXPECT_EQ(TProgrammverwaltung::Programmdatenpfad(), exe);
  EXPECT_EQ(TProgrammverwaltung::Anwenderdatenpfad(), exe);
  UString found;
  EXPECT_TRUE(TProgrammverwaltung::Programmdatei(Utf8ToUString(tag + ".dat"), found));
  EXPECT_EQ(found, Utf8ToUString(own.string()));
  // A file that is not found gives false and an empty result.
  EXPECT_FALSE(TProgrammverwaltung::Programmdatei(u"fehlt.exe", found));
  EXPECT_EQ(found, u"");

  // Program folder one level up with a Win32 sub-folder; the data folder stays the main
  // folder, so Datendatei does not search the program folders again.
  TProgrammverwaltung::Init(0, 1, Utf8ToUString(tag + "-win32"), u"", u"", u"", u"");
  // The second argument 1 moves the program folder one level up into the named sub-folder.
  EXPECT_TRUE(TProgrammverwaltung::Programmdatei(u"tool.exe", found));
  EXPECT_EQ(found, Utf8ToUString((sub / "tool.exe").string()));
  // While the data folder is the main folder, Datendatei with true does not look in the program
  // folders again.
  EXPECT_FALSE(TProgrammverwaltung::Datendatei(u"tool.exe", found, true));
  EXPECT_TRUE(TProgrammverwaltung::Datendatei(Utf8ToUString(tag + ".dat"), found, false));
  EXPECT_TRUE(TProgrammverwaltung::Datendatei(Utf8ToUString("..\\" + tag + "-win32\\tool.exe"), found, false));

  // A given data folder other than the main folder: Datendatei falls back on the program.
  TempDir data;
  TProgrammverwaltung::Init(0, 1, Utf8ToUString(tag + "-win32"), u"", u"", data.U() + u"/", u"");
  // The data folder was given with a trailing slash and is kept without it.
  EXPECT_EQ(TProgrammverwaltung::Programmdatenpfad(), data.U());
  EXPECT_EQ(TProgrammverwaltung::Anwenderdatenpfad(), data.U());
  // With a separate data folder, true lets Datendatei fall back on the program folders; false does
  // not.
  EXPECT_TRUE(TProgrammverwaltung::Datendatei(u"tool.exe", found, true));
  EXPECT_FALSE(TProgrammverwaltung::Datendatei(u"tool.exe", found, false));

  // Removes the files placed beside the test executable.
  fs::remove(own);
  fs::remove_all(sub);
}

TEST(Environment, InstallationBelowProgramFilesUsesSharedDataFolders) {
  const fs::path exeDir = fs::path(UStringToUtf8(EnvironExecutablePath())).parent_path();
  const fs::path programFiles = exeDir.parent_path().parent_path();
  const std::string relative = exeDir.parent_path().filename().string() + "/" + exeDir.filename().string();
  TempDir shared, home;
  home.Write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + (home.Path() / "Dok").string() + "\"\n");
  // ProgramW6432 points at the grandparent of the executable's folder, so the installation counts
  // as lying below it, with the last two path parts as the relative path.
  ScopedEnv w("ProgramW6432", programFiles.c_str());
  ScopedEnv dd("XDG_DATA_DIRS", shared.Path().c_str());
  ScopedEnv c("XDG_CONFIG_HOME", (home.Path() / "config").c_str());

  // Without the ProgramData folder of the installation everything stays in the program folder.
  TProgrammverwaltung::Init(0, 0, u"", u"", u"", u"", u"");
  // While MOXT plus that relative path does not exist under XDG_DATA_DIRS, everything stays in the
  // program folder.
  EXPECT_EQ(TProgrammverwaltung::Programmdatenpfad(), Utf8ToUString(exeDir.string()));

  fs::create_directories(shared.Path() / "MOXT" / relative);
  TProgrammverwaltung::Init(0, 0, u"", u"", u"", u"", u"");
  // Once that folder exists, program data moves there and user data goes below the Documents
  // folder with the same relative path.
  EXPECT_EQ(TProgrammverwaltung::Programmdatenpfad(), Utf8ToUString((shared.Path() / "MOXT" / relative).string()));
  EXPECT_EQ(TProgrammverwaltung::Anwenderdatenpfad(), Utf8ToUString((home.Path() / "Dok" / "MOXT" / relative).string()));

  // A given user-data folder is kept.
  TProgrammverwaltung::Init(0, 0, u"", u"", u"", u"", u"/benutzer/daten/");
  // A given user-data folder is kept without its trailing slash, and the program-data folder is
  // unaffected.
  EXPECT_EQ(TProgrammverwaltung::Anwenderdatenpfad(), u"/benutzer/daten");
  EXPECT_EQ(TProgrammverwaltung::Programmdatenpfad(), Utf8ToUString((shared.Path() / "MOXT" / relative).string()));
}
