// Entry-name code pages of the archive component. The "system 8-bit code page" is
// Windows-1252 and the "OEM code page" is 850 (the code page of German Windows consoles,
// where the archives this program reads are made); both tables are fixed, whatever the
// locale of the machine.
#pragma once

#include "platform/ustring.h"

// Windows-1252 bytes to UTF-16 (the five unassigned bytes map to U+0081 etc.).
UString KXAnsiToUnicode(const RawBytes& bytes);
// UTF-16 to Windows-1252; characters outside it become '?'. lossless is False then.
RawBytes KXUnicodeToAnsi(const UString& s, bool* lossless = nullptr);
// Code page 850 bytes to UTF-16 and back ('?' for characters outside it).
UString KXOemToUnicode(const RawBytes& bytes);
RawBytes KXUnicodeToOem(const UString& s);
// The platform's OemToCharA / CharToOemA: 850 to 1252 and back, '?' where the target lacks
// the character.
RawBytes KXOemToAnsi(const RawBytes& bytes);
RawBytes KXAnsiToOem(const RawBytes& bytes);

// True when the bytes hold at least one non-ASCII byte and are valid UTF-8 as a whole.
bool KXIsNonAsciiUtf8(const RawBytes& bytes);
// Strict UTF-8 decoding (call only on bytes that KXIsNonAsciiUtf8 or plain ASCII).
UString KXUtf8ToUnicode(const RawBytes& bytes);
RawBytes KXUnicodeToUtf8(const UString& s);

// UTF-16 name to the bytes stored in a header; True when the bytes are UTF-8 (then at most
// 254 bytes, cut at a character boundary).
bool KXEncodeStoredName(const UString& name, RawBytes& bytes);
// Stored bytes to UTF-16: non-ASCII valid UTF-8 is decoded as such (True), everything else
// through Windows-1252 (False).
bool KXDecodeStoredName(const RawBytes& bytes, UString& name);
