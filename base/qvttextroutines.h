// Small text routines of the XML writer and the delimited-text reader.
#pragma once

#include "platform/ustring.h"

// True when s is at least as long as sPrefix and begins with it, byte by byte; an empty
// prefix always matches.
bool AnsiStartsWith(const RawBytes& s, const RawBytes& sPrefix);

// The first character of s written twice; empty for an empty s.
UString CharDoubled(const UString& s);

// True when s begins with one of sSeparators, or (longer than one byte) ends with one;
// otherwise when a byte in between is one of them and is no space, or oSpacePairsOnly is
// False, or the byte after it is a space too. False for an empty s.
bool HasSeparators(const RawBytes& s, const RawBytes& sSeparators, bool oSpacePairsOnly);
