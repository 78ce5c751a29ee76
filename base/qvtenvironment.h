// The program's ties to the desktop it runs on: version texts, file-name cleaning, the
// environment, the user name, known folders, the per-user folder (TBenutzerdatei) and the
// program's folders (TProgrammverwaltung). Nothing here raises: what cannot be had gives
// False or an empty text. The scaled base form and the foreground functions need the GUI
// and live in base/forms/.
#pragma once

#include "platform/ustring.h"

// The program's version from the build (QVT_VERSION_MAJOR, _MINOR, _RELEASE, _BUILD): major
// "2", major.minor "2.1", full "2.1.2312.15" and the date "15.12.2023" that release (year
// and month) and build (day) carry. False with four empty texts when the build gives none.
bool VersionStringsGet(UString& sMajor, UString& sMajorMinor, UString& sFull, UString& sDate);
// The same texts for the given numbers.
void VersionStringsFormat(int major, int minor, int release, int build, UString& sMajor, UString& sMajorMinor,
                          UString& sFull, UString& sDate);

// The long form of a path. Paths here have no short forms: the path comes back as given.
UString LongPathName(const UString& sPath);

// A text usable as part of a file name: < > " | become ( ) ' ! and \ / : * ? and every
// character of sExtra become _.
UString FileNameClean(const UString& sText, const UString& sExtra);

// The value of an environment variable, found without regard to case; False (empty) when
// it is unset or empty.
bool EnvironmentGet(const UString& sName, UString& sValue);

// Replaces %NAME% by the variable's value (nothing when unset); "%%%" gives "%", and
// %%NAME%% gives nothing. A reference left open at the end is dropped. False with sResult
// = sText when a double-percent reference lacks its closing "%%".
bool EnvironmentExpand(const UString& sText, UString& sResult);

// The first non-empty of the variables ZEMROKUSER, Username, User, Computername, the login
// name and the host name; empty when all are empty.
void UserNameGet(UString& sName);

// The known folders of the desktop, as the XDG folders of this system:
//   ProgramFiles    /opt
//   ProgramData     the first folder of $XDG_DATA_DIRS (/usr/local/share)
//   Documents       XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents
//   LocalAppData    $XDG_DATA_HOME (~/.local/share)
//   RoamingAppData  $XDG_CONFIG_HOME (~/.config)
// ProgramFilesX86 and ProgramFilesX64 have no counterpart and give False.
enum TKnownFolderId {
  FOLDERID_ProgramFiles,
  FOLDERID_ProgramFilesX86,
  FOLDERID_ProgramFilesX64,
  FOLDERID_ProgramData,
  FOLDERID_Documents,
  FOLDERID_LocalAppData,
  FOLDERID_RoamingAppData,
};
bool KnownFolderGet(TKnownFolderId FolderId, UString& sPath);

// The per-user folder and file prefix, honouring the CAD's configuration file "terax.cfg".
class TBenutzerdatei {
 public:
  // User folder: sProgrammdatenpfad + "Benutzer/", unless a line
  //   VERZEICHNIS=BENUTZERPFAD,[FESTES-VERZEICHNIS],"<folder with %VARIABLES%>"
  // of terax.cfg in sProgrammdatenpfad names another one (the last such line wins; taken
  // exactly as written). The prefix is the user folder followed by the user name.
  static void Init(const UString& sProgrammdatenpfad);
  static const UString& Benutzerverzeichnis();
  static const UString& Benutzerdateiprefix();
};

// The program folder and the data folders derived from it.
class TProgrammverwaltung {
 public:
  // Main and program folder: the executable's folder, moved up by the two levels; the
  // sub-folders _sOrdnerWin32 and _sOrdnerFallback are searched only with a program-folder
  // level above 0 (_sOrdnerWin64 is not used). Without a program-data folder, one below
  // ProgramData/MOXT is taken for an installation below ProgramFiles when it exists, with
  // the user data below Documents/MOXT; otherwise the main folder.
  static void Init(int iHauptverzeichnisLevel, int iProgrammverzeichnisLevel, const UString& _sOrdnerWin32,
                   const UString& _sOrdnerWin64, const UString& _sOrdnerFallback, const UString& _sProgrammdatenpfad,
                   const UString& _sAnwenderdatenpfad);
  // The first existing of program folder + Win32 sub-folder + name, + fallback sub-folder
  // + name, + name. False with an empty result when none exists.
  static bool Programmdatei(const UString& sProgrammname, UString& sProgrammdatei);
  // Program-data folder + name when it exists; else, with oMitProgrammverzeichnissen and a
  // program-data folder other than the main folder, Programmdatei. Names may hold "..\".
  static bool Datendatei(const UString& sDateiname, UString& sDatei, bool oMitProgrammverzeichnissen);

  static const UString& Hauptverzeichnis();
  static const UString& Programmverzeichnis();
  static const UString& Programmdatenpfad();
  static const UString& Anwenderdatenpfad();
};
