// The process environment, the account and the XDG folders, for the base library's
// environment and folder functions. All texts are UTF-16; folders come without a trailing
// delimiter. Nothing here raises an exception: what cannot be had is empty (or False).
#pragma once

#include "platform/ustring.h"

// The value of an environment variable; the exact name first, then the first variable
// whose name matches without regard to ASCII case (so "Username" finds USERNAME and
// "User" finds USER). False and empty when unset.
bool EnvironGet(UStringView name, UString& value);

// The account's login name and the computer's host name; empty when unknown.
UString EnvironLoginName();
UString EnvironHostName();

// The program's executable, with its full path.
UString EnvironExecutablePath();

// $HOME, else the account's home folder.
UString EnvironHomeFolder();
// $XDG_DATA_HOME, else ~/.local/share.
UString EnvironXdgDataHome();
// $XDG_CONFIG_HOME, else ~/.config.
UString EnvironXdgConfigHome();
// The first folder of $XDG_DATA_DIRS, else /usr/local/share.
UString EnvironXdgDataDir();
// A folder of the user's "user-dirs.dirs" (key "DOCUMENTS" for XDG_DOCUMENTS_DIR); empty
// when it is not listed there.
UString EnvironXdgUserDir(const char* key);

bool EnvironFileExists(const UString& path);       // a file (not a folder)
bool EnvironDirectoryExists(const UString& path);

// Whether the file system that holds path (a file or folder that exists) is mounted read-only
// (statvfs's ST_RDONLY). einhaengepunkt: where it is mounted, the longest mount point of
// /proc/self/mountinfo that the path (its links followed) lies on or below, its escapes ("\040"
// for a space) decoded; empty where that is unknown.
bool EnvironNurLesendEingehaengt(const UString& path, UString& einhaengepunkt);
