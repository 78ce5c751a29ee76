// Path routines of the archiver's file operations (adding files, extracting to disk): file
// attributes, the absolute name of a file and the name under which an entry stores it.
//
// Names may use "/" and "\\" as separators; "/" is the platform's and the one added. A
// name that holds ":" (a drive) or begins with two separators (a server) counts as
// absolute as it stands.
#pragma once

#include <cstdint>

#include "platform/ustring.h"
#include "zip/kxtypes.h"

// The file attributes of sName (0x01 read-only, 0x10 directory, 0x20 archive); 4 (the
// system-file attribute) when they cannot be read although the file exists; -1 when there
// is no such file.
std::int32_t KXFileGetAttr(const UString& sName);

// The first non-empty of the two, with a trailing separator added when it has none.
UString KXDirOrDefault(const UString& sDir, const UString& sDefault);

// The absolute name of sName: relative names are taken below sBaseDir, or below
// sDefaultDir when sBaseDir is empty (the current directory when that is empty too), and
// "." and ".." are resolved. An empty sName gives the base folder itself.
UString KXAbsolutePath(const UString& sBaseDir, const UString& sName, const UString& sDefaultDir);

// The name under which the archiver stores the file sName (relative to sBaseDir), by the
// store mode: the file name alone, the path relative to the base folder (the full path
// when the file lies outside it), the full path, or the full path with its drive. Except
// with the drive, the drive or server part and one leading separator are cut. Separators
// in the result are "/".
void KXStoredName(const UString& sName, const UString& sBaseDir, TKXStorePathMode StorePath, UString& sResult,
                  const UString& sDefaultDir);
