// Wildcard matching of the archive component: "*" for any run, "?" for one character.
#pragma once

#include "platform/ustring.h"

// The general matcher. A mask "*.*" matches everything. A "*" that is not the last
// character of the mask leaves at least one name character for the rest of the mask.
bool KXMatchesMask(const UString& name, const UString& mask, bool ignoreCase);
