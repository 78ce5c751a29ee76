// Names inside a help file.
#pragma once

#include "platform/ustring.h"

// The archive entry of a URL: the text after its last "/" ("\\" is no separator, percent
// escapes stay, an anchor must already be cut off).
UString ArchiveNameFromUrl(const UString& sURL);
