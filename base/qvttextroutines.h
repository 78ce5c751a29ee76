// Small text routines of the XML reader and writer, the delimited-text reader and the
// program's own hash tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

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

// A 64-bit hash of the bytes for the program's own tables in memory (never stored): eight
// bytes at a time multiplied in, the rest as one word (read with loads of fixed size, the
// length being mixed in first), then mixed through.
inline std::uint64_t TextHash64(std::string_view s) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
  }
  std::uint64_t w = 0;
  if (i < n) {
    if (n >= 8) {
      std::memcpy(&w, p + n - 8, 8);  // the last eight bytes, overlapping ones already taken
    } else if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      w = (std::uint64_t{a} << 32) | b;
    } else {
      w = static_cast<unsigned char>(p[0]) | (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
          (std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
    }
  }
  h = (h ^ w) * 0x94D049BB133111EBULL;
  h ^= h >> 32;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 29;
  return h;
}
