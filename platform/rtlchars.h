// Character tests shared by the run-time functions' files; not part of the interface.
#pragma once

namespace rtl_detail {

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

inline char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
inline char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

}  // namespace rtl_detail
