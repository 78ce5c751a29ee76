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

// Literal helper: U8("Straße") gives the UTF-16 text of a UTF-8 source literal.
inline UString U8(const char* s) { return Utf8ToUString(s); }
