// The project-wide text types.
//
//   UString     - the wide string of the program: UTF-16, positions count UTF-16 units.
//   RawBytes    - an 8-bit byte string (AnsiString, UTF8String, RawByteString); what the
//                 bytes mean is said by the code that holds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using UString = std::u16string;
using UStringView = std::u16string_view;
using RawBytes = std::string;

using Byte = std::uint8_t;
using Word = std::uint16_t;
using Cardinal = std::uint32_t;
using Extended = long double;
using TDateTime = double;  // days since 30.12.1899, time of day as the fraction

// Plain UTF-8 <-> UTF-16 conversion for the platform's own use (file names, messages,
// Qt). Invalid sequences become U+FFFD. The base library has its own converters with
// the exact rules its callers rely on.
UString Utf8ToUString(std::string_view s);
std::string UStringToUtf8(UStringView s);
// Appends the UTF-8 form of one code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// The one Windows-1252 table of the project: the code points of the bytes 0x80..0x9F (the
// five bytes the code page leaves undefined keep their own number); every other byte is
// the code point of the same number.
inline constexpr char16_t kWin1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};
constexpr char16_t Win1252ByteToUnicode(unsigned char b) {
  return (b >= 0x80 && b < 0xA0) ? kWin1252High[b - 0x80] : static_cast<char16_t>(b);
}

// Literal helper: U8("Straße") gives the UTF-16 text of a UTF-8 source literal.
inline UString U8(const char* s) { return Utf8ToUString(s); }
