// Helpers of the archive writer shared by single-file and multi-volume commits. The update
// operations themselves are members of TKXBaseArchiver (zip/karpex.h).
#pragma once

#include "platform/ustring.h"
#include "zip/kxtypes.h"

// Creates a new empty temporary file "FC..." in TempDir (the system's temporary folder when
// empty) and returns its name; native code 19 when none can be made.
UString KXMakeTempFileName(const UString& tempDir, const TKXComponent* owner);

struct TDirItem;
// Whether a commit writes the entry anew from its source (else its old bytes are copied).
bool IsStoredEntry(const TDirItem& item);
