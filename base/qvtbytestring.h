// Byte strings and code pages of the base library.
//
// Three kinds of text meet here: ANSI text (RawBytes in Windows-1252, always, whatever the
// machine's locale), UTF-8 text (RawBytes in UTF-8) and UTF-16 text (UString).
// TQVTByteString keeps bytes together with a tag that says which of the two byte kinds
// they are, and converts on demand. The free routines convert between the three kinds and
// compare or case-map ANSI text byte by byte through fixed Windows-1252 tables.
#pragma once

#include <cstdint>

#include "platform/ustring.h"

// Which kind of bytes a TQVTByteString holds. An empty value holds none.
enum TQVTByteStringEncoding : std::uint8_t { qvtbeNone, qvtbeUTF8, qvtbeAnsi };

// A text value: raw bytes tagged UTF-8 or ANSI. Copied by value. The tag is set by the
// setter that stored the bytes and never changes by itself; getters convert into a fresh
// text and leave the value as it is.
struct TQVTByteString {
  // The bytes. Read them freely; store through the setters, which set the tag with them.
  RawBytes sRawByteString;

  // True when the value has no bytes.
  bool IsNull() const { return sRawByteString.empty(); }
  // True when the value is not empty and every byte up to its end (or a NUL byte) is a
  // tab, line feed, carriage return or blank.
  bool IsWhitespace() const;
  bool IsEmpty() const { return IsNull() || IsWhitespace(); }
  void Clear();

  TQVTByteStringEncoding Encoding() const { return IsNull() ? qvtbeNone : encoding_; }

  void UTF8StringGet(RawBytes& _sValue) const;
  RawBytes UTF8StringGet() const;
  void UTF8StringSet(const RawBytes& _sValue);
  void UTF8StringAppend(const RawBytes& _sValue);

  void AnsiStringGet(RawBytes& _sValue) const;
  RawBytes AnsiStringGet() const;
  void AnsiStringSet(const RawBytes& _sValue);
  void AnsiStringAppend(const RawBytes& _sValue);

  void StringGet(UString& _sValue) const;
  UString StringGet() const;
  void StringSet(const UString& _sValue);

 private:
  void Store(const RawBytes& bytes, TQVTByteStringEncoding encoding);
  TQVTByteStringEncoding encoding_ = qvtbeNone;
};

// ---- Conversions (an empty source gives an empty result) ---------------------------------

// UTF-8 to Windows-1252: a character outside the code page, an invalid byte and every
// four-byte sequence become 0xBF. Never longer than the source.
RawBytes UTF8ToWin1252(const RawBytes& s);
void UTF8ToWin1252InPlace(RawBytes& s);
// Windows-1252 to UTF-8.
RawBytes Win1252ToUTF8(const RawBytes& s);
// UTF-8 to UTF-16, up to the first NUL byte; invalid bytes become U+FFFD.
UString UTF8ToUnicode(const RawBytes& s);
// UTF-16 to UTF-8, up to the first NUL unit; unpaired surrogates become U+FFFD.
RawBytes UnicodeToUTF8(const UString& s);
// Windows-1252 to UTF-16, one unit per byte, up to the first NUL byte.
UString Win1252ToUnicode(const RawBytes& s);
// UTF-16 to Windows-1252, one byte per unit (a surrogate pair gives one byte); whatever the
// code page lacks becomes 0xBF.
RawBytes UnicodeToWin1252(const UString& s);
// A copy of the bytes, to be read as UTF-8.
RawBytes RawToUTF8(const RawBytes& s);
// Without leading and trailing tabs, line feeds, carriage returns and blanks.
RawBytes UTF8Trim(const RawBytes& s);

// Single characters of the fixed tables.
char16_t Win1252CharToUnicode(Byte b);
Byte UnicodeCharToWin1252(char16_t ch);  // 0xBF for a code point the code page lacks
Byte AnsiUpperChar(Byte b);
Byte AnsiLowerChar(Byte b);

// ---- ANSI comparison and case (byte-wise, no locale) --------------------------------------

bool AnsiStrEqual(const RawBytes& a, const RawBytes& b);
// Equal after mapping both through the lower-case table.
bool AnsiTextEqual(const RawBytes& a, const RawBytes& b);
// True when text begins with prefix; an empty prefix only matches an empty text.
bool AnsiStrStartsWith(const RawBytes& prefix, const RawBytes& text);
// Unsigned byte order: the first differing pair gives a[i] - b[i], else the length difference.
int AnsiStrCompare(const RawBytes& a, const RawBytes& b);
// As AnsiStrCompare with each byte mapped through the upper-case table first.
int AnsiTextCompare(const RawBytes& a, const RawBytes& b);
// Byte-wise case mapping up to the first NUL byte.
RawBytes AnsiUpperCopy(const RawBytes& s);
RawBytes AnsiLowerCopy(const RawBytes& s);
