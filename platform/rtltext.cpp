// Run-time functions on text: case mapping, byte strings as UTF-16, Format, file names
// and system colours.
#include "platform/rtl.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/rtlchars.h"
#include "platform/streams.h"

using rtl_detail::AsciiLower;
using rtl_detail::AsciiUpper;
using rtl_detail::IsDigit;

namespace {

// Upper-case letter of c for Latin (incl. Latin-1 and Extended-A), Greek and Cyrillic.
char16_t UnicodeUpper(char16_t c) {
  // ASCII goes through AsciiUpper; everything else is fixed code ranges with no locale lookup.
  if (c < 0x80) return AsciiUpper(c);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  // The capital for 0xFF lies outside Latin-1, at 0x178.
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // In these runs capitals are even and small letters odd, so an odd code maps one down: 0x101
    // gives 0x100, and 0x100 stays.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
      return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    // In these runs the pairing is shifted, with capitals odd and small letters even, so 0x13A
    // gives 0x139.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
      return (c & 1) ? c : static_cast<char16_t>(c - 1);
    // 0x131 maps to plain 'I' and UnicodeLower maps 0x130 to plain 'i', so these two are not each
    // other's inverse.
    if (c == 0x131) return u'I';
    return c;
  }
  // 0x3C2 also maps to 0x3A3, since 0x3A2 is skipped here and in UnicodeLower.
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? char16_t(0x3A3) : static_cast<char16_t>(c - 0x20);
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 0x25);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 0x3F);
  // 0x430 to 0x44F sit 0x20 above 0x410 to 0x42F, and 0x450 to 0x45F sit 0x50 above 0x400 to
  // 0x40F.
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  // These Cyrillic runs use the even-capital pairing, 0x4C1 to 0x4CE use the shifted one, and
  // 0x4CF pairs with 0x4C0.
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return (c & 1) ? static_cast<char16_t>(c - 1) : c;
  if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c : static_cast<char16_t>(c - 1);
  if (c == 0x4CF) return 0x4C0;
  return c;
}

char16_t UnicodeLower(char16_t c) {
  // Mirror of UnicodeUpper from capital to small letter; 0xD7 is kept out of the Latin-1 shift, as
  // 0xF7 is there.
  if (c < 0x80) return AsciiLower(c);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
      return (c & 1) ? c : static_cast<char16_t>(c + 1);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
      return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    if (c == 0x130) return u'i';
    return c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return static_cast<char16_t>(c + 0x25);
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return static_cast<char16_t>(c + 0x3F);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return (c & 1) ? c : static_cast<char16_t>(c + 1);
  if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
  if (c == 0x4C0) return 0x4CF;
  return c;
}

// The lead byte sets the sequence length, each following byte must have the form 10xxxxxx, and for
// four lead bytes the second byte is range-checked.
bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
    } else {
      return false;
    }
    // A sequence cut off at the end fails; since len is at least 2, this check also keeps the read
    // of s[i+1] below in range.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    // E0 and F0 need a high enough second byte to rule out overlong forms, ED must stay below A0
    // to exclude surrogates, and F4 below 90 to stay at or under 0x10FFFF.
    if (c == 0xE0 && c1 < 0xA0) return false;
    if (c == 0xED && c1 >= 0xA0) return false;
    if (c == 0xF0 && c1 < 0x90) return false;
    if (c == 0xF4 && c1 >= 0x90) return false;
    i += len;
  }
  return true;
}

}  // namespace

// Shared with classes.cpp: bytes that are valid UTF-8 as UTF-8, anything else as Windows-1252.
UString BytesToUString(std::string_view bytes) {
  // The whole buffer is judged at once: a single invalid sequence anywhere makes every byte decode
  // as Windows-1252, one char per byte. Pure ASCII is valid UTF-8 and takes the first path.
  if (IsValidUtf8(bytes)) return Utf8ToUString(bytes);
  UString out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    out += Win1252ByteToUnicode(b);
  }
  return out;
}

// ---- Format ------------------------------------------------------------------------------

UString Format(const UString& fmt, std::initializer_list<TVarRec> args, const TFormatSettings& fs) {
  // Arguments are consumed in order through `next`; an explicit "index:" resets it, and later
  // specifiers continue from index plus one.
  const TVarRec* argv = args.begin();
  const std::size_t argc = args.size();
  std::size_t next = 0;
  UString out;
  // Builds the exception without throwing it; each call site throws.
  auto invalid = [&]() { return EConvertError(u"Format '" + fmt + u"' invalid or incompatible with argument"); };
  auto takeArg = [&]() -> const TVarRec& {
    if (next >= argc) throw EConvertError(u"No argument for format '" + fmt + u"'");
    return argv[next++];
  };
  const std::size_t n = fmt.size();
  std::size_t i = 0;
  while (i < n) {
    const char16_t c = fmt[i++];
    if (c != u'%') {
      out += c;
      continue;
    }
    // A lone '%' at the end is an error, and "%%" prints one '%'.
    if (i >= n) throw invalid();
    if (fmt[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // "%" [index ":"] ["-"] [width] ["." prec] type; index, width and prec may be "*"
    auto number = [&](int& v) -> bool {
      // "*" takes the index, width or precision from the next argument, which must hold an int64.
      if (i < n && fmt[i] == u'*') {
        ++i;
        const TVarRec& a = takeArg();
        if (!std::holds_alternative<std::int64_t>(a.Value)) throw invalid();
        v = static_cast<int>(std::get<std::int64_t>(a.Value));
        return true;
      }
      if (i >= n || !IsDigit(fmt[i])) return false;
      v = 0;
      while (i < n && IsDigit(fmt[i])) {
        // Digits past the cap are consumed but not added, so long numbers cannot overflow int.
        if (v < 100000000) v = v * 10 + (fmt[i] - u'0');
        ++i;
      }
      return true;
    };
    int first = -1;
    // The first number is ambiguous: followed by ':' it is the argument index ("%1:s"), otherwise
    // it is the width ("%5d"). In "%-5d" the '-' stops it, and the width comes from the second
    // call.
    const bool haveFirst = number(first);
    if (haveFirst && i < n && fmt[i] == u':') {
      ++i;
      // A negative index from '*' counts as 0.
      next = static_cast<std::size_t>(std::max(first, 0));
      first = -1;
    }
    bool left = false;
    if (i < n && fmt[i] == u'-') {
      left = true;
      ++i;
    }
    int width = -1;
    if (haveFirst && first >= 0) {
      width = first;
    } else {
      number(width);
    }
    int prec = -1;
    if (i < n && fmt[i] == u'.') {
      ++i;
      // "." with no digits means precision 0.
      prec = 0;
      number(prec);
    }
    if (i >= n) throw invalid();
    // Type letters are case-insensitive.
    const char16_t type = AsciiLower(fmt[i++]);
    const TVarRec& arg = takeArg();
    UString text;
    const auto* iv = std::get_if<std::int64_t>(&arg.Value);
    const auto* fv = std::get_if<Extended>(&arg.Value);
    switch (type) {
      case u'd': {
        if (!iv) throw invalid();
        const std::int64_t v = *iv;
        // The magnitude is taken in unsigned arithmetic, so the int64 minimum prints without
        // overflow; precision pads the digits before the sign, so "%.4d" with -12 gives "-0012".
        text = v < 0 ? UIntToStr(0 - static_cast<std::uint64_t>(v)) : UIntToStr(static_cast<std::uint64_t>(v));
        if (prec > static_cast<int>(text.size())) text.insert(0, static_cast<std::size_t>(prec) - text.size(), u'0');
        if (v < 0) text.insert(0, 1, u'-');
        break;
      }
      case u'u':
      case u'x': {
        if (!iv) throw invalid();
        std::uint64_t v = static_cast<std::uint64_t>(*iv);
        // a negative 32-bit value shows as its 32-bit pattern, as the run-time's Integer does
        if (*iv < 0 && *iv >= std::numeric_limits<std::int32_t>::min()) v &= 0xFFFFFFFFu;
        // -1 prints as "4294967295" with %u and "FFFFFFFF" with %x; values below the int32 range
        // keep their full 64-bit pattern.
        text = type == u'u' ? UIntToStr(v) : IntToHex(v, 0);
        if (prec > static_cast<int>(text.size())) text.insert(0, static_cast<std::size_t>(prec) - text.size(), u'0');
        break;
      }
      case u'e':
        if (!fv) throw invalid();
        // %e treats precision as significant digits (default 15) with a three-digit exponent; %f
        // and %n use 18 significant digits with precision as places (default 2); %g passes 3 as
        // digits, which the general form does not read.
        text = FloatToStrF(*fv, TFloatFormat::ffExponent, prec < 0 ? 15 : prec, 3, fs);
        break;
      case u'f':
        if (!fv) throw invalid();
        text = FloatToStrF(*fv, TFloatFormat::ffFixed, 18, prec < 0 ? 2 : prec, fs);
        break;
      case u'g':
        if (!fv) throw invalid();
        text = FloatToStrF(*fv, TFloatFormat::ffGeneral, prec < 0 ? 15 : prec, 3, fs);
        break;
      case u'n':
        if (!fv) throw invalid();
        text = FloatToStrF(*fv, TFloatFormat::ffNumber, 18, prec < 0 ? 2 : prec, fs);
        break;
      case u'm':
        if (!fv) throw invalid();
        // Default places for %m come from fs.CurrencyDecimals.
        text = FloatToStrF(*fv, TFloatFormat::ffCurrency, 18, prec < 0 ? fs.CurrencyDecimals : prec, fs);
        break;
      case u'p': {
        const auto* pv = std::get_if<const void*>(&arg.Value);
        if (!pv) throw invalid();
        // The pointer prints as 16 upper-case hex digits.
        text = IntToHex(reinterpret_cast<std::uintptr_t>(*pv), 16);
        break;
      }
      case u's': {
        if (const auto* sv = std::get_if<UString>(&arg.Value))
          text = *sv;
        else if (const auto* bv = std::get_if<RawBytes>(&arg.Value))
          text = BytesToUString(*bv);
        else
          throw invalid();
        // For %s precision is a maximum length: "%.3s" with "abcdef" gives "abc".
        if (prec >= 0 && prec < static_cast<int>(text.size())) text.resize(static_cast<std::size_t>(prec));
        break;
      }
      default:
        throw invalid();
    }
    // Width is a minimum, padded with spaces on the left, or on the right after '-'; text longer
    // than the width is never cut.
    if (width > static_cast<int>(text.size())) {
      const std::size_t pad = static_cast<std::size_t>(width) - text.size();
      if (left)
        text.append(pad, u' ');
      else
        text.insert(0, pad, u' ');
    }
    out += text;
  }
  return out;
}

// ---- Text --------------------------------------------------------------------------------

UString UpperCase(const UString& s) {
  // Only ASCII letters change; every other char stays as it is.
  UString r = s;
  for (auto& c : r) c = AsciiUpper(c);
  return r;
}

UString LowerCase(const UString& s) {
  UString r = s;
  for (auto& c : r) c = AsciiLower(c);
  return r;
}

// Maps one code unit at a time through UnicodeUpper, so the length never changes.
UString AnsiUpperCase(const UString& s) {
  UString r = s;
  for (auto& c : r) c = UnicodeUpper(c);
  return r;
}

UString AnsiLowerCase(const UString& s) {
  UString r = s;
  for (auto& c : r) c = UnicodeLower(c);
  return r;
}

// Ordinal comparison of UTF-16 code units, folded to -1, 0 or 1.
int CompareStr(const UString& a, const UString& b) {
  const int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Returns the raw difference of the first unequal upper-cased chars, or of the lengths, so only
// the sign carries meaning: "a" against "B" gives -1, and "abc" against "ab" gives 1.
int CompareText(const UString& a, const UString& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int d = static_cast<int>(AsciiUpper(a[i])) - static_cast<int>(AsciiUpper(b[i]));
    if (d != 0) return d;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(const UString& a, const UString& b) { return CompareText(a, b) == 0; }

// Compares lower-cased code units by value, with no locale collation; a string that is a prefix of
// the other sorts first.
int AnsiCompareText(const UString& a, const UString& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = UnicodeLower(a[i]), y = UnicodeLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool AnsiSameText(const UString& a, const UString& b) { return AnsiCompareText(a, b) == 0; }

int AnsiCompareStr(const UString& a, const UString& b) {
  const int r = AnsiCompareText(a, b);
  if (r != 0) return r;
  // Reached only when the texts match ignoring case, which implies equal length, so b[i] is in
  // range. The first position that differs in case decides, lower case first: "abc" sorts before
  // "Abc".
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // same letter in another case: lower case first
    const bool aLower = UnicodeLower(a[i]) == a[i];
    const bool bLower = UnicodeLower(b[i]) == b[i];
    if (aLower != bLower) return aLower ? -1 : 1;
    return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// Removes every char at or below space from both ends, control chars included.
UString Trim(const UString& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

UString TrimLeft(const UString& s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] <= u' ') ++b;
  return s.substr(b);
}

UString TrimRight(const UString& s) {
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] <= u' ') --e;
  return s.substr(0, e);
}

// 1-based; returns 0 when sub is empty, when offset is outside 1..size, or when there is no match.
// Pos("b", "abc", 1) gives 2.
int Pos(const UString& sub, const UString& s, int offset) {
  if (sub.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size()) return 0;
  const std::size_t p = s.find(sub, static_cast<std::size_t>(offset - 1));
  return p == UString::npos ? 0 : static_cast<int>(p) + 1;
}

// 1-based; an index below 1 counts as 1, and substr clips count at the end, so Copy("abc", 2, 10)
// gives "bc".
UString Copy(const UString& s, int index, int count) {
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<std::size_t>(index) > s.size()) return UString();
  return s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

UString StringReplace(const UString& s, const UString& oldPattern, const UString& newPattern, unsigned flags) {
  if (oldPattern.empty()) return s;
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  // The case-insensitive search runs on upper-cased copies while text is copied from s; this works
  // because AnsiUpperCase maps unit for unit, so positions agree in both.
  const UString hay = ignoreCase ? AnsiUpperCase(s) : UString();
  const UString needle = ignoreCase ? AnsiUpperCase(oldPattern) : UString();
  const UString& searchIn = ignoreCase ? hay : s;
  const UString& pattern = ignoreCase ? needle : oldPattern;
  UString out;
  std::size_t from = 0;
  while (true) {
    const std::size_t p = searchIn.find(pattern, from);
    if (p == UString::npos) break;
    out.append(s, from, p - from);
    out += newPattern;
    // The search resumes after the match, so inserted text is never searched again; without
    // rfReplaceAll only the first match changes.
    from = p + pattern.size();
    if (!(flags & rfReplaceAll)) break;
  }
  out.append(s, from, UString::npos);
  return out;
}

// A zero or negative count gives empty text.
UString StringOfChar(char16_t ch, int count) { return count > 0 ? UString(static_cast<std::size_t>(count), ch) : UString(); }

// Escapes &, <, > and the double quote; single quotes pass through unchanged.
UString XMLEscape(const UString& s) {
  UString r;
  r.reserve(s.size());
  for (char16_t c : s) {
    switch (c) {
      case u'&': r += u"&amp;"; break;
      case u'<': r += u"&lt;"; break;
      case u'>': r += u"&gt;"; break;
      case u'"': r += u"&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

// Wraps in single quotes and doubles any inside: it's becomes 'it''s'.
UString QuotedStr(const UString& s) {
  UString out = u"'";
  for (const char16_t c : s) {
    out += c;
    if (c == u'\'') out += c;
  }
  out += u'\'';
  return out;
}

// Doubled quotes inside become one, and anything after the closing quote is dropped: 'a''b'c gives
// a'b.
UString AnsiDequotedStr(const UString& s, char16_t quote) {
  if (s.empty() || s[0] != quote) return s;
  UString out;
  std::size_t i = 1;
  bool closed = false;
  while (i < s.size()) {
    if (s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        out += quote;
        i += 2;
        continue;
      }
      closed = true;
      ++i;
      break;
    }
    out += s[i++];
  }
  // text that does not close its quote, or is nothing but quotes, stays as it is
  if (!closed) return s;
  return out;
}

// ---- File names --------------------------------------------------------------------------

namespace {
// Both '/' and '\' count as delimiters on every platform.
bool IsPathDelim(char16_t c) { return c == u'/' || c == u'\\'; }

std::size_t LastDelim(const UString& s) {
  for (std::size_t i = s.size(); i > 0; --i)
    if (IsPathDelim(s[i - 1])) return i - 1;
  return UString::npos;
}
}  // namespace

// Keeps the trailing delimiter: "a/b/c.txt" gives "a/b/".
UString ExtractFilePath(const UString& fileName) {
  const std::size_t p = LastDelim(fileName);
  return p == UString::npos ? UString() : fileName.substr(0, p + 1);
}

// Drops the delimiter instead: "a/b/c.txt" gives "a/b".
UString ExtractFileDir(const UString& fileName) {
  std::size_t p = LastDelim(fileName);
  if (p == UString::npos) return UString();
  // keep the delimiter of the root ("/x" gives "/") and of doubled delimiters
  if (p > 0 && !IsPathDelim(fileName[p - 1])) return fileName.substr(0, p);
  return fileName.substr(0, p + 1);
}

UString ExtractFileName(const UString& fileName) {
  const std::size_t p = LastDelim(fileName);
  return p == UString::npos ? fileName : fileName.substr(p + 1);
}

// The extension includes its dot and is searched only within the last path segment: "x.d/file"
// gives empty text, and "a.tar.gz" gives ".gz".
UString ExtractFileExt(const UString& fileName) {
  for (std::size_t i = fileName.size(); i > 0; --i) {
    const char16_t c = fileName[i - 1];
    if (IsPathDelim(c)) break;
    if (c == u'.') return fileName.substr(i - 1);
  }
  return UString();
}

// The old extension is removed with its dot and ext is appended as given: "a.txt" with ".bak"
// gives "a.bak", and a name without an extension just gets ext added.
UString ChangeFileExt(const UString& fileName, const UString& ext) {
  const UString old = ExtractFileExt(fileName);
  return fileName.substr(0, fileName.size() - old.size()) + ext;
}

UString IncludeTrailingPathDelimiter(const UString& s) {
  if (!s.empty() && IsPathDelim(s.back())) return s;
  return s + PathDelim;
}

UString ExcludeTrailingPathDelimiter(const UString& s) {
  // A lone delimiter is kept, so the root stays a path.
  if (s.size() > 1 && IsPathDelim(s.back())) return s.substr(0, s.size() - 1);
  return s;
}

// The error_code overloads report failure through the return value instead of throwing; the final
// is_directory check decides, so a path that exists as a file gives false.
bool ForceDirectories(const UString& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  const std::filesystem::path p(FileNameToNative(ExcludeTrailingPathDelimiter(dir)));
  if (std::filesystem::is_directory(p, ec)) return true;
  std::filesystem::create_directories(p, ec);
  return std::filesystem::is_directory(p, ec);
}

UString GetCurrentDir() {
  std::error_code ec;
  const auto p = std::filesystem::current_path(ec);
  if (ec) return UString();
  // The path string is decoded as UTF-8, and an error gives empty text.
  return Utf8ToUString(p.string());
}

// ---- colours -------------------------------------------------------------------------------------

namespace {

// The standard scheme's system colours 0 .. 30 as 0x00BBGGRR.
constexpr std::uint32_t kSystemColors[31] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
    0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x544E43,
    0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0xB5B5B5, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933,
    0xF0F0F0};

}  // namespace

std::uint32_t ColorToRGBValue(std::uint32_t color) {
  // A top byte of all ones marks an index into kSystemColors taken from the low byte, and indices
  // past the table give 0; any other value keeps only its low 24 bits.
  if ((color & 0xFF000000u) == 0xFF000000u) {
    const std::uint32_t index = color & 0xFFu;
    return index < std::size(kSystemColors) ? kSystemColors[index] : 0;
  }
  return color & 0x00FFFFFFu;
}
