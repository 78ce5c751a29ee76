/*
 * Converts text between Windows-1252 bytes, UTF-8 bytes and UTF-16 units, and compares and
 * case-maps Windows-1252 bytes through two 256-entry tables built at compile time. DecodeUtf8
 * reads one sequence at a time and feeds two paths: UTF-8 to Windows-1252, which goes through
 * CodePointToWin1252, and UTF-8 to UTF-16. TQVTByteString's getters and appenders choose a
 * conversion by the tag its setters stored. A value therefore keeps one encoding, and text of the
 * other kind is converted on its way in or out. The compare routines share one loop that maps each
 * byte through the identity or through the upper-case table.
 */
#include "base/qvtbytestring.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {


// What any input the code page cannot hold becomes: characters outside it, invalid UTF-8 bytes and
// every four-byte sequence.
constexpr Byte kUnmappable = 0xBF;

struct CaseTables {
  std::array<Byte, 256> upper{};
  std::array<Byte, 256> lower{};
};

// Both tables start as the identity, so a byte without a pair maps to itself in either direction,
// and pair writes both directions at once. Example: 'a' (0x61) is paired with 0x41, so upper[0x61]
// is 0x41 and lower[0x41] is 0x61. The range from 0xE0 to 0xFE pairs each byte with the one 0x20
// below it, except 0xF7, which leaves 0xF7 and 0xD7 mapping to themselves.
constexpr CaseTables MakeCaseTables() {
  CaseTables t;
  for (int i = 0; i < 256; ++i) {
    t.upper[i] = static_cast<Byte>(i);
    t.lower[i] = static_cast<Byte>(i);
  }
  auto pair = [&t](int lowerByte, int upperByte) {
    t.upper[lowerByte] = static_cast<Byte>(upperByte);
    t.lower[upperByte] = static_cast<Byte>(lowerByte);
  };
  for (int c = 'a'; c <= 'z'; ++c) pair(c, c - 0x20);
  pair(0x9A, 0x8A);
  pair(0x9C, 0x8C);
  pair(0x9E, 0x8E);
  pair(0xFF, 0x9F);
  for (int c = 0xE0; c <= 0xFE; ++c) {
    if (c != 0xF7) pair(c, c - 0x20);
  }
  return t;
}

// Built once at compile time; every case routine below reads it.
constexpr CaseTables kCase = MakeCaseTables();

// One decoded UTF-8 sequence: its length in bytes (1 for an invalid byte) and code point.
struct Utf8Char {
  std::size_t length;
  std::uint32_t codePoint;
  bool valid;
};

// Decodes the sequence at s[i]. The bytes after a lead byte only have to be present and
// not NUL; their low six bits are taken whatever their top bits hold.
Utf8Char DecodeUtf8(const RawBytes& s, std::size_t i) {
  const std::size_t n = s.size();
  const Byte b = static_cast<Byte>(s[i]);
  if (b < 0x80) return {1, b, true};
  auto follows = [&](std::size_t count) {
    // The continuation bytes must lie inside s, so i + count has to be below n. A NUL among them
    // makes the lead byte invalid, so a sequence never spans a NUL.
    if (i + count >= n) return false;
    for (std::size_t k = 1; k <= count; ++k) {
      if (s[i + k] == '\0') return false;
    }
    return true;
  };
  auto low6 = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<Byte>(s[i + k]) & 0x3F); };
  // The lead byte's pattern gives the length, and its remaining bits give the top of the code
  // point. Example: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9. Overlong forms are decoded like any
  // other.
  if ((b & 0xE0) == 0xC0 && follows(1)) {
    return {2, ((b & 0x1Fu) << 6) | low6(1), true};
  }
  if ((b & 0xF0) == 0xE0 && follows(2)) {
    return {3, ((b & 0x0Fu) << 12) | (low6(1) << 6) | low6(2), true};
  }
  if ((b & 0xF8) == 0xF0 && follows(3)) {
    return {4, ((b & 0x07u) << 18) | (low6(1) << 12) | (low6(2) << 6) | low6(3), true};
  }
  // A lead byte without its following bytes, a stray continuation byte, or a byte from 0xF8 up:
  // one byte is consumed and the result is invalid.
  return {1, 0, false};
}

Byte CodePointToWin1252(std::uint32_t cp) {
  // Code points below 256 come back as the same byte. Only above that is the 32-entry table for
  // the bytes from 0x80 searched, and the matching index gives the byte.
  if (cp < 256) return static_cast<Byte>(cp);
  for (int i = 0; i < 32; ++i) {
    // The undefined bytes carry code points below 256 and never match here.
    if (kWin1252High[i] == cp) return static_cast<Byte>(0x80 + i);
  }
  return kUnmappable;
}

bool IsTrimByte(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Converts UTF-8 into Windows-1252 bytes at out; out may be the source's own buffer since
// the result never runs ahead of the reading position. Returns the bytes written.
std::size_t Utf8ToWin1252Into(const RawBytes& s, char* out) {
  const std::size_t n = s.size();
  std::size_t w = 0;
  for (std::size_t i = 0; i < n;) {
    // ASCII stays as it is: runs of it are copied, eight bytes at a time where they can
    // (w never passes i, so the copy may run inside the source's buffer)
    for (std::uint64_t x; i + 8 <= n; i += 8, w += 8) {
      std::memcpy(&x, s.data() + i, 8);
      // Any byte with its top bit set ends the fast copy; the byte loop below then copies the
      // ASCII up to that byte.
      if ((x & 0x8080808080808080ULL) != 0) break;
      std::memmove(out + w, s.data() + i, 8);
    }
    while (i < n && static_cast<Byte>(s[i]) < 0x80) out[w++] = s[i++];
    if (i == n) break;
    // Each non-ASCII sequence writes exactly one byte however long it is, which keeps w at or
    // behind i. Example: the two bytes 0xC3 0xA9 give the one byte 0xE9.
    const Utf8Char c = DecodeUtf8(s, i);
    i += c.length;
    Byte b = kUnmappable;
    // Four-byte sequences, even overlong ones, always give kUnmappable.
    if (c.valid && c.length < 4) b = CodePointToWin1252(c.codePoint);
    out[w++] = static_cast<char>(b);
  }
  return w;
}

}  // namespace

// ---- Single characters ----------------------------------------------------------------------

char16_t Win1252CharToUnicode(Byte b) { return Win1252ByteToUnicode(b); }

// The unit is taken as a code point on its own; no surrogate pair is joined here.
Byte UnicodeCharToWin1252(char16_t ch) { return CodePointToWin1252(ch); }

Byte AnsiUpperChar(Byte b) { return kCase.upper[b]; }
Byte AnsiLowerChar(Byte b) { return kCase.lower[b]; }

// ---- TQVTByteString ---------------------------------------------------------------------------

bool TQVTByteString::IsWhitespace() const {
  // An empty value is not whitespace. The scan stops at the first NUL, so a blank, then a NUL,
  // then letters counts as whitespace.
  if (sRawByteString.empty()) return false;
  for (char c : sRawByteString) {
    if (c == '\0') break;
    if (!IsTrimByte(c)) return false;
  }
  return true;
}

void TQVTByteString::Clear() {
  sRawByteString.clear();
  encoding_ = qvtbeNone;
}

void TQVTByteString::Store(const RawBytes& bytes, TQVTByteStringEncoding encoding) {
  sRawByteString = bytes;
  // An empty value always gets qvtbeNone, so the tag of an emptied value never carries over into a
  // later append.
  encoding_ = bytes.empty() ? qvtbeNone : encoding;
}

void TQVTByteString::UTF8StringGet(RawBytes& _sValue) const {
  switch (Encoding()) {
    case qvtbeNone: _sValue.clear(); break;
    case qvtbeUTF8: _sValue = sRawByteString; break;
    case qvtbeAnsi: _sValue = Win1252ToUTF8(sRawByteString); break;
  }
}

RawBytes TQVTByteString::UTF8StringGet() const {
  RawBytes r;
  UTF8StringGet(r);
  return r;
}

void TQVTByteString::UTF8StringSet(const RawBytes& _sValue) { Store(_sValue, qvtbeUTF8); }

void TQVTByteString::UTF8StringAppend(const RawBytes& _sValue) {
  switch (Encoding()) {
    // An empty value takes the appended text as its whole content and becomes UTF-8. An ANSI value
    // stays ANSI: the text is converted to Windows-1252 first, so characters the code page lacks
    // turn into kUnmappable.
    case qvtbeNone: UTF8StringSet(_sValue); break;
    case qvtbeUTF8: sRawByteString += _sValue; break;
    case qvtbeAnsi: sRawByteString += UTF8ToWin1252(_sValue); break;
  }
}

void TQVTByteString::AnsiStringGet(RawBytes& _sValue) const {
  switch (Encoding()) {
    case qvtbeNone: _sValue.clear(); break;
    case qvtbeUTF8: _sValue = UTF8ToWin1252(sRawByteString); break;
    case qvtbeAnsi: _sValue = sRawByteString; break;
  }
}

RawBytes TQVTByteString::AnsiStringGet() const {
  RawBytes r;
  AnsiStringGet(r);
  return r;
}

void TQVTByteString::AnsiStringSet(const RawBytes& _sValue) { Store(_sValue, qvtbeAnsi); }

void TQVTByteString::AnsiStringAppend(const RawBytes& _sValue) {
  switch (Encoding()) {
    // Likewise, an empty value becomes ANSI, while a UTF-8 value takes the ANSI text converted to
    // UTF-8.
    case qvtbeNone: AnsiStringSet(_sValue); break;
    case qvtbeUTF8: sRawByteString += Win1252ToUTF8(_sValue); break;
    case qvtbeAnsi: sRawByteString += _sValue; break;
  }
}

void TQVTByteString::StringGet(UString& _sValue) const {
  switch (Encoding()) {
    case qvtbeNone: _sValue.clear(); break;
    case qvtbeUTF8: _sValue = UTF8ToUnicode(sRawByteString); break;
    case qvtbeAnsi: _sValue = Win1252ToUnicode(sRawByteString); break;
  }
}

UString TQVTByteString::StringGet() const {
  UString r;
  StringGet(r);
  return r;
}

// Stored as UTF-8. A text that is empty or starts with a NUL unit leaves the value empty, with tag
// qvtbeNone.
void TQVTByteString::StringSet(const UString& _sValue) { Store(UnicodeToUTF8(_sValue), qvtbeUTF8); }

// ---- Conversions -----------------------------------------------------------------------------

RawBytes UTF8ToWin1252(const RawBytes& s) {
  // The result can only shrink, so a buffer of the source's size is enough; it is then cut to the
  // bytes written.
  RawBytes r(s.size(), '\0');
  r.resize(Utf8ToWin1252Into(s, r.data()));
  return r;
}

// Converts inside the string's own buffer, since the writing position never passes the reading
// one.
void UTF8ToWin1252InPlace(RawBytes& s) { s.resize(Utf8ToWin1252Into(s, s.data())); }

RawBytes Win1252ToUTF8(const RawBytes& s) {
  RawBytes r;
  // Each byte gives at most three UTF-8 bytes, because a single UTF-16 unit needs no more. NUL
  // bytes are copied like any other ASCII.
  r.reserve(s.size() * 3);
  for (char c : s) {
    const Byte b = static_cast<Byte>(c);
    if (b < 0x80) {
      r.push_back(c);
    } else {
      AppendUtf8(r, Win1252CharToUnicode(b));
    }
  }
  return r;
}

UString UTF8ToUnicode(const RawBytes& s) {
  // The leading run of ASCII characters, which most values are all of, widened directly.
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n && s[i] != '\0' && static_cast<Byte>(s[i]) < 0x80) ++i;
  UString r(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(i));
  // All ASCII up to the end or a NUL: nothing needs decoding.
  if (i == n || s[i] == '\0') return r;
  // n units suffice, because no UTF-8 sequence yields more units than it has bytes.
  r.reserve(n);
  while (i < n && s[i] != '\0') {
    const Utf8Char c = DecodeUtf8(s, i);
    i += c.length;
    if (!c.valid) {
      r.push_back(0xFFFD);
    } else if (c.length < 3) {
      r.push_back(static_cast<char16_t>(c.codePoint));
    } else if (c.length == 3) {
      const bool surrogate = c.codePoint >= 0xD800 && c.codePoint <= 0xDFFF;
      r.push_back(surrogate ? char16_t{0xFFFD} : static_cast<char16_t>(c.codePoint));
    } else if (c.codePoint < 0x10000 || c.codePoint > 0x10FFFF) {
      // A four-byte form of a code point that is too small or too large has no surrogate
      // pair; taken as is it would produce broken UTF-16.
      r.push_back(0xFFFD);
    } else {
      // Example: U+1F600 gives v = 0xF600, so the units are 0xD83D and 0xDE00.
      const std::uint32_t v = c.codePoint - 0x10000;
      r.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      r.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
  return r;
}

RawBytes UnicodeToUTF8(const UString& s) {
  RawBytes r;
  r.reserve(s.size() * 3);
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n && s[i] != 0; ++i) {
    const char16_t u = s[i];
    // A high unit followed by a low unit is joined and the low unit is skipped. Example: 0xD83D
    // 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      const std::uint32_t cp = 0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      AppendUtf8(r, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(r, 0xFFFD);
    } else {
      AppendUtf8(r, u);
    }
  }
  return r;
}

UString Win1252ToUnicode(const RawBytes& s) {
  const std::size_t n = s.find('\0');  // up to the first NUL
  // One unit per byte, so the result is sized once and filled by index.
  UString r(n == RawBytes::npos ? s.size() : n, u'\0');
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = Win1252CharToUnicode(static_cast<Byte>(s[i]));
  return r;
}

RawBytes UnicodeToWin1252(const UString& s) {
  const std::size_t n = s.size();
  RawBytes r(n, '\0');
  std::size_t w = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = s[i];
    if (u < 0x80) {
      r[w++] = static_cast<char>(u);
      continue;
    }
    // The pair's low unit is skipped and only the high unit is looked up, so a pair yields one
    // byte. r was sized for one byte per unit and is cut to w at the end.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
    r[w++] = static_cast<char>(CodePointToWin1252(u));
  }
  r.resize(w);
  return r;
}

RawBytes RawToUTF8(const RawBytes& s) { return s; }

RawBytes UTF8Trim(const RawBytes& s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && IsTrimByte(s[first])) ++first;
  while (last > first && IsTrimByte(s[last - 1])) --last;
  // When there is nothing to trim, a copy of s is returned; an all-blank value gives an empty
  // result.
  if (first == 0 && last == s.size()) return s;
  return s.substr(first, last - first);
}

// ---- ANSI comparison and case ----------------------------------------------------------------

bool AnsiStrEqual(const RawBytes& a, const RawBytes& b) { return a == b; }

bool AnsiTextEqual(const RawBytes& a, const RawBytes& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds through the lower-case table, whereas AnsiTextCompare folds through the upper-case
    // table.
    if (kCase.lower[static_cast<Byte>(a[i])] != kCase.lower[static_cast<Byte>(b[i])]) return false;
  }
  return true;
}

bool AnsiStrStartsWith(const RawBytes& prefix, const RawBytes& text) {
  if (prefix.empty()) return text.empty();
  if (prefix.size() > text.size()) return false;
  return text.compare(0, prefix.size(), prefix) == 0;
}

namespace {

template <typename Map>
int CompareBytes(const RawBytes& a, const RawBytes& b, Map map) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = map(static_cast<Byte>(a[i]));
    const int cb = map(static_cast<Byte>(b[i]));
    // Mapped bytes lie in 0 to 255, so the difference lies in -255 to 255.
    if (ca != cb) return ca - cb;
  }
  // When one text is a prefix of the other, the shorter one orders first: "ab" against "abc" gives
  // -1.
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

RawBytes MapCopy(const RawBytes& s, const std::array<Byte, 256>& table) {
  RawBytes r;
  r.reserve(s.size());
  for (char c : s) {
    // Stops at the first NUL and drops the bytes after it.
    if (c == '\0') break;
    r.push_back(static_cast<char>(table[static_cast<Byte>(c)]));
  }
  return r;
}

}  // namespace

int AnsiStrCompare(const RawBytes& a, const RawBytes& b) {
  return CompareBytes(a, b, [](Byte x) { return x; });
}

int AnsiTextCompare(const RawBytes& a, const RawBytes& b) {
  return CompareBytes(a, b, [](Byte x) { return kCase.upper[x]; });
}

RawBytes AnsiUpperCopy(const RawBytes& s) { return MapCopy(s, kCase.upper); }
RawBytes AnsiLowerCopy(const RawBytes& s) { return MapCopy(s, kCase.lower); }
