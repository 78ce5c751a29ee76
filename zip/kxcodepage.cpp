/*
 * Converts entry names between byte encodings and UTF-16. Two fixed 128-entry tables give the
 * upper halves of Windows-1252 and code page 850, and bytes below 0x80 pass through unchanged.
 * Conversions between the two code pages go through UTF-16. A strict UTF-8 decoder decides whether
 * stored bytes are UTF-8. The stored-name pair writes a name as Windows-1252 when that loses
 * nothing and as UTF-8 otherwise, and reads it back by testing for non-ASCII valid UTF-8 first.
 */
#include "zip/kxcodepage.h"

#include <array>

namespace {

// Upper halves (0x80..0xFF) of the two code pages.
constexpr std::array<char16_t, 128> kCp1252High = [] {
  // Filled at compile time from Win1252ByteToUnicode; entry i holds the character of byte 0x80 +
  // i, the same indexing the code page 850 table uses.
  std::array<char16_t, 128> t{};
  for (unsigned b = 0x80; b <= 0xFF; ++b) t[b - 0x80] = Win1252ByteToUnicode(static_cast<unsigned char>(b));
  return t;
}();

constexpr std::array<char16_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Byte of a character in a table's upper half, or -1.
int ReverseLookup(const std::array<char16_t, 128>& table, char16_t c) {
  // A linear scan where the first match wins; it is called only for characters at or above 0x80.
  for (int i = 0; i < 128; ++i)
    if (table[static_cast<std::size_t>(i)] == c) return 0x80 + i;
  return -1;
}

UString BytesToUnicode(const RawBytes& bytes, const std::array<char16_t, 128>& table) {
  UString result;
  result.reserve(bytes.size());
  // Bytes below 0x80 bypass the table; iterating as unsigned char keeps bytes 0x80..0xFF from
  // turning negative before b - 0x80 indexes the table.
  for (unsigned char b : bytes) result.push_back(b < 0x80 ? static_cast<char16_t>(b) : table[b - 0x80]);
  return result;
}

RawBytes UnicodeToBytes(const UString& s, const std::array<char16_t, 128>& table, bool* lossless) {
  RawBytes result;
  result.reserve(s.size());
  bool ok = true;
  for (char16_t c : s) {
    if (c < 0x80) {
      result.push_back(static_cast<char>(c));
      continue;
    }
    const int b = ReverseLookup(table, c);
    if (b < 0) {
      ok = false;
      result.push_back('?');
    } else {
      result.push_back(static_cast<char>(b));
    }
  }
  // lossless goes false as soon as one '?' is substituted; a '?' already in the input does not
  // count as a loss.
  if (lossless != nullptr) *lossless = ok;
  return result;
}

// Decodes one UTF-8 sequence at i; returns the code point or -1 when invalid.
long DecodeUtf8At(const RawBytes& s, std::size_t& i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = at(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  long cp;
  long min;
  // Lead bytes C0 and C1 could only start overlong two-byte forms and fall to the else branch, as
  // do F5..FF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1; cp = b0 & 0x1F; min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2; cp = b0 & 0x0F; min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3; cp = b0 & 0x07; min = 0x10000;
  } else {
    return -1;
  }
  // Every continuation byte must lie inside the buffer: with i = 5, extra = 2 and size 7 the check
  // 7 >= 7 fails, because index 7 would be read.
  if (i + static_cast<std::size_t>(extra) >= s.size()) return -1;
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = at(i + static_cast<std::size_t>(k));
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms (below min), values past U+10FFFF and surrogate code points are rejected; on
  // any failure i is not moved, so the caller decides how to advance.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

}  // namespace

UString KXAnsiToUnicode(const RawBytes& bytes) { return BytesToUnicode(bytes, kCp1252High); }
RawBytes KXUnicodeToAnsi(const UString& s, bool* lossless) { return UnicodeToBytes(s, kCp1252High, lossless); }
UString KXOemToUnicode(const RawBytes& bytes) { return BytesToUnicode(bytes, kCp850High); }
RawBytes KXUnicodeToOem(const UString& s) { return UnicodeToBytes(s, kCp850High, nullptr); }
RawBytes KXOemToAnsi(const RawBytes& bytes) { return KXUnicodeToAnsi(KXOemToUnicode(bytes)); }
RawBytes KXAnsiToOem(const RawBytes& bytes) { return KXUnicodeToOem(KXAnsiToUnicode(bytes)); }

bool KXIsNonAsciiUtf8(const RawBytes& bytes) {
  bool nonAscii = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) nonAscii = true;
    // The first invalid sequence rejects the whole buffer; empty or pure-ASCII input returns false
    // because nonAscii never becomes true.
    if (DecodeUtf8At(bytes, i) < 0) return false;
  }
  return nonAscii;
}

UString KXUtf8ToUnicode(const RawBytes& bytes) {
  UString result;
  result.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const long cp = DecodeUtf8At(bytes, i);
    if (cp < 0) {
      // Each invalid byte becomes U+FFFD and decoding resumes at the next byte, since DecodeUtf8At
      // left i where it was.
      result.push_back(0xFFFD);
      ++i;
    } else if (cp >= 0x10000) {
      // U+1F600 minus 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
      // 0xDE00.
      result.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      result.push_back(static_cast<char16_t>(cp));
    }
  }
  return result;
}

RawBytes KXUnicodeToUtf8(const UString& s) { return UStringToUtf8(s); }

bool KXEncodeStoredName(const UString& name, RawBytes& bytes) {
  bool lossless = false;
  RawBytes ansi = KXUnicodeToAnsi(name, &lossless);
  // A name that Windows-1252 holds exactly is stored that way and reported as not UTF-8, pure
  // ASCII included.
  if (lossless) {
    bytes = std::move(ansi);
    return false;
  }
  bytes = KXUnicodeToUtf8(name);
  if (bytes.size() > 254) {
    std::size_t cut = 254;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    bytes.resize(cut);
  }
  return true;
}

bool KXDecodeStoredName(const RawBytes& bytes, UString& name) {
  // Pure ASCII fails this test and goes through Windows-1252, which gives the same characters.
  if (KXIsNonAsciiUtf8(bytes)) {
    name = KXUtf8ToUnicode(bytes);
    return true;
  }
  name = KXAnsiToUnicode(bytes);
  return false;
}
