// Text functions on addresses: splitting an address into its parts, telling full URLs
// from relative ones, combining a base with a relative address, decoding %xx escapes,
// turning file URLs into file paths and joining folder and file names. All of them are
// pure: no file system, no network. Positions in the interfaces are 1-based.
#pragma once

#include "platform/ustring.h"

// The address up to and including its last "/" before any "?"; without such a "/" the
// whole trimmed address with "/" appended.
UString GetURLBase(const UString& Url);
// Folder and file name joined by exactly one backslash.
UString CombineDosPath(const UString& Path, const UString& FileName);
// Base combined with a relative address; "/../" and "/./" are resolved.
UString CombineUrl(const UString& Base, const UString& Rel);
// True for "scheme://..." addresses and for addresses that contain "mailto:".
bool IsFullUrl(const UString& Url);
// The scheme in lower case, empty when there is none.
UString GetProtocol(const UString& Url);
void ParseUrl(const UString& Url, UString& Proto, UString& User, UString& Pass, UString& Host,
              UString& Port, UString& Path);
// n > 0: position of the n-th occurrence from the start (past the end when there are
// fewer); n < 0: of the |n|-th occurrence from the end (0 when there are fewer); n = 0: 0.
int NthPos(const UString& Pattern, const UString& Text, int N);
// Cuts Text before the first Ch; Rest gets the cut-off part with Ch (empty without Ch).
void SplitAtChar(UString& Text, char16_t Ch, UString& Rest);
// Destination and the anchor from "#" on.
void SplitUrlAnchor(const UString& Url, UString& Dest, UString& Anchor);
// %xx escapes decoded, "file:" prefix removed, "|" to ":" and "/" to "\".
UString UrlToDosPath(const UString& Url);
