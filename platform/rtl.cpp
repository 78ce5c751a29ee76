/*
 * Converts between UTF-16 text (UString) and numbers, dates and times under a TFormatSettings, and
 * supplies case mapping, a printf-like Format, string and file-name helpers and a system-colour
 * lookup. Floats reach text through one path: FloatToDecimal turns a value into a FloatRec of
 * decimal digits and exponent, which FormatGeneral, IntegerPart/FractionPart, FloatToStrF or the
 * FormatFloat picture code then lay out. Dates are TDateTime doubles, whole days since day 0 plus
 * the fraction of a day, converted through DaysFromCivil/CivilFromDays and SplitDateTime. Most
 * functions take the settings explicitly; FormatSettings() hands out one shared, mutable instance
 * for the whole process.
 */
#include "platform/rtl.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "platform/streams.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Only a–z and A–Z are shifted by 32; every other code unit, accented letters included, passes
// through unchanged.
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Upper-case letter of c for Latin (incl. Latin-1 and Extended-A), Greek and Cyrillic.
char16_t UnicodeUpper(char16_t c) {
  // ASCII goes through AsciiUpper; above it, each branch covers one block where small and capital
  // letters sit at a fixed distance or alternate by parity.
  if (c < 0x80) return AsciiUpper(c);
  // Latin-1 à..þ sit 0x20 above À..Þ; 0xF7 is the division sign and is skipped, and ß (0xDF) lies
  // below the range and stays as it is.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  // ÿ has its capital outside Latin-1, in Latin Extended-A.
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // In these runs capitals sit at even code points and each small letter is the odd one after
    // it, e.g. 0x101 gives 0x100; in the runs on the next line the parity is the other way round.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
      return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
      return (c & 1) ? c : static_cast<char16_t>(c - 1);
    // Dotless ı maps to ASCII I; any other Extended-A code point outside the runs is returned
    // unchanged.
    if (c == 0x131) return u'I';
    return c;
  }
  // Greek α..ω sit 0x20 above Α..Ω; final sigma (0x3C2) has no capital of its own and maps to Σ.
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? char16_t(0x3A3) : static_cast<char16_t>(c - 0x20);
  if (c == 0x3AC) return 0x386;
  // The accented Greek vowels have their capitals at irregular offsets, hence the separate cases.
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 0x25);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 0x3F);
  // Cyrillic а..я sit 0x20 above А..Я, and the next sixteen small letters sit 0x50 above
  // 0x400..0x40F.
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  // Extended Cyrillic pairs with the capital at the even code point; 0x4C1..0x4CE reverse that
  // parity, and 0x4CF pairs with 0x4C0.
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return (c & 1) ? static_cast<char16_t>(c - 1) : c;
  if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c : static_cast<char16_t>(c - 1);
  if (c == 0x4CF) return 0x4C0;
  return c;
}

// Inverse of UnicodeUpper over the same blocks and parity rules; where UnicodeUpper folds two
// small letters onto one capital (ı and i, ς and σ), the way back yields only i and σ.
char16_t UnicodeLower(char16_t c) {
  if (c < 0x80) return AsciiLower(c);
  // À..Þ, skipping the multiplication sign 0xD7.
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
  // 0x3A2 is an unassigned gap among the Greek capitals and is skipped.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return static_cast<char16_t>(c + 0x25);
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return static_cast<char16_t>(c + 0x3F);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
  // Checked after the 0x410 range, so 0x400..0x40F get +0x50.
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return (c & 1) ? c : static_cast<char16_t>(c + 1);
  if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
  if (c == 0x4C0) return 0x4CF;
  return c;
}

// ---- decimal digits of a floating-point value ----------------------------------------------

// value = 0.Digits * 10^Exponent; Digits has no leading or trailing zeros and is empty for 0.
struct FloatRec {
  // Kept for infinities; cleared for zero and for values that round to zero, so no "-0" is ever
  // printed from a FloatRec.
  bool Negative = false;
  bool Nan = false;
  bool Inf = false;
  // Exponent counts the digits before the decimal point: 12.5 is Digits "125", Exponent 2; 0.05 is
  // Digits "5", Exponent -1.
  int Exponent = 0;
  std::string Digits;
};

// Keeps the first `keep` digits, rounding the rest half away from zero.
void RoundDigits(std::string& d, int& exponent, int keep) {
  // Nothing to cut when keep covers all digits; a negative keep means even the first digit lies
  // past the rounding place, so the value rounds to zero, which an empty Digits stands for (0.0007
  // at 2 places).
  if (keep >= static_cast<int>(d.size())) return;
  if (keep < 0) {
    d.clear();
    return;
  }
  // Decides on the first dropped digit alone, half away from zero on the decimal digits.
  const bool up = d[static_cast<std::size_t>(keep)] >= '5';
  d.resize(static_cast<std::size_t>(keep));
  if (!up) return;
  // Carries through trailing 9s; if all were 9, a leading '1' is inserted and the exponent grows:
  // 99.9 ("999", Exponent 2) kept to 2 digits becomes "100" with Exponent 3.
  int i = keep - 1;
  while (i >= 0 && d[static_cast<std::size_t>(i)] == '9') {
    d[static_cast<std::size_t>(i)] = '0';
    --i;
  }
  if (i < 0) {
    d.insert(d.begin(), '1');
    ++exponent;
  } else {
    ++d[static_cast<std::size_t>(i)];
  }
}

// Converts value to at most `precision` significant digits (17 at the most carry
// information), then rounds to `decimals` places after the point (9999: no limit).
// Both roundings go half away from zero on the decimal digits.
FloatRec FloatToDecimal(Extended value, int precision, int decimals) {
  FloatRec r;
  // Extended is narrowed to double, so at most 17 significant digits carry information.
  const double v = static_cast<double>(value);
  if (std::isnan(v)) {
    r.Nan = true;
    return r;
  }
  r.Negative = std::signbit(v);
  if (std::isinf(v)) {
    r.Inf = true;
    return r;
  }
  // Zero of either sign yields empty Digits and a cleared sign.
  if (v == 0) {
    r.Negative = false;
    return r;
  }
  char buf[64];
  // Scientific form with 16 digits after the point gives 17 significant digits: 1234.5 becomes
  // "1.2345000000000000e+03".
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 16);
  const char* p = buf;
  const char* end = res.ptr;
  std::string digits;
  // Collects the digits without the point; for that example "12345000000000000".
  while (p < end && *p != 'e') {
    if (*p != '.') digits.push_back(*p);
    ++p;
  }
  int e = 0;
  // The exponent after 'e' comes as "+03" or "-07"; from_chars does not accept a leading '+', so
  // it is skipped.
  if (p < end) {
    ++p;
    if (*p == '+') ++p;
    std::from_chars(p, end, e);
  }
  // d.ddd×10^e becomes 0.dddd×10^(e+1): 1234.5 gets Exponent 4.
  r.Exponent = e + 1;
  precision = std::clamp(precision, 1, 17);
  RoundDigits(digits, r.Exponent, precision);
  // Second rounding keeps Exponent+decimals digits, i.e. the integer digits plus `decimals` after
  // the point: 1234.5 with decimals 0 keeps 4, the dropped '5' rounds up to "1235".
  if (decimals < 9999) RoundDigits(digits, r.Exponent, r.Exponent + decimals);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) {
    r.Exponent = 0;
    r.Negative = false;
  }
  r.Digits = std::move(digits);
  return r;
}

// Positions outside Digits read as '0', so callers can ask for integer places past the end (1200
// is Digits "12", Exponent 4) or for leading fraction zeros without bounds checks.
char16_t DigitAt(const FloatRec& r, int i) {
  return (i >= 0 && i < static_cast<int>(r.Digits.size())) ? static_cast<char16_t>(r.Digits[static_cast<std::size_t>(i)])
                                                         : u'0';
}

UString SpecialText(const FloatRec& r) {
  // NaN is printed without a sign.
  if (r.Nan) return u"NAN";
  return r.Negative ? u"-INF" : u"INF";
}

// '-' for negatives, '+' only with forcePlus; the magnitude is zero-padded to minDigits, e.g. (3,
// true, 3) gives "+003".
UString ExponentText(int exp, bool forcePlus, int minDigits) {
  UString out;
  if (exp < 0)
    out += u'-';
  else if (forcePlus)
    out += u'+';
  UString d = IntToStr(std::abs(exp));
  if (static_cast<int>(d.size()) < minDigits) d.insert(0, static_cast<std::size_t>(minDigits) - d.size(), u'0');
  return out + d;
}

// General form of a FloatRec: fixed when it fits `precision` integer digits and is not
// tiny, otherwise "1.5E-7" style.
UString FormatGeneral(const FloatRec& r, int precision, const TFormatSettings& fs) {
  if (r.Digits.empty()) return u"0";
  UString out;
  if (r.Negative) out += u'-';
  const int n = static_cast<int>(r.Digits.size());
  // Scientific when there are more integer digits than precision or the first significant digit
  // lies more than three places after the point: with ',' as separator 0.00015 (Exponent -3) stays
  // "0,00015", while 1.5e-7 (Exponent -6) becomes "1,5E-7".
  if (r.Exponent > precision || r.Exponent < -3) {
    out += DigitAt(r, 0);
    if (n > 1) {
      out += fs.DecimalSeparator;
      for (int i = 1; i < n; ++i) out += DigitAt(r, i);
    }
    out += u'E';
    // Exponent-1 because the mantissa keeps one digit before the point.
    out += ExponentText(r.Exponent - 1, false, 0);
    return out;
  }
  // Fixed form: the integer digits or a single 0, then a fraction only while digits remain.
  if (r.Exponent <= 0) {
    out += u'0';
  } else {
    for (int i = 0; i < r.Exponent; ++i) out += DigitAt(r, i);
  }
  if (n > r.Exponent) {
    out += fs.DecimalSeparator;
    // For a negative Exponent, that many zeros come between the point and the first digit.
    for (int i = r.Exponent; i < 0; ++i) out += u'0';
    for (int i = std::max(r.Exponent, 0); i < n; ++i) out += DigitAt(r, i);
  }
  return out;
}

// Integer digits of r, with thousand separators when `thousands`.
UString IntegerPart(const FloatRec& r, bool thousands, const TFormatSettings& fs) {
  // Exponent <= 0 means the value has no integer digits.
  if (r.Exponent <= 0) return u"0";
  UString out;
  for (int i = 0; i < r.Exponent; ++i) {
    out += DigitAt(r, i);
    // rest counts the digits still to come; a separator follows each digit that leaves a multiple
    // of three, so 1234567 with '.' as separator gives "1.234.567".
    const int rest = r.Exponent - 1 - i;
    if (thousands && rest > 0 && rest % 3 == 0) out += fs.ThousandSeparator;
  }
  return out;
}

// Exactly `digits` fraction digits, zero-filled past the end of Digits.
UString FractionPart(const FloatRec& r, int digits) {
  UString out;
  for (int i = 0; i < digits; ++i) out += DigitAt(r, r.Exponent + i);
  return out;
}

// Checks for well-formed UTF-8: lead bytes C0, C1 and F5..FF cannot start a valid sequence, and
// each continuation byte must be 10xxxxxx.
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
    // A sequence cut off by the end of the input fails.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    // s[i + 1] exists since len is at least 2 and was checked against the size; these second-byte
    // limits reject overlong three- and four-byte forms (E0, F0), UTF-16 surrogates (ED A0 and up)
    // and code points above U+10FFFF (F4 90 and up).
    const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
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
  // The whole input decides: one invalid sequence sends every byte, valid multi-byte ones
  // included, through the Windows-1252 table, one code unit per byte.
  if (IsValidUtf8(bytes)) return Utf8ToUString(bytes);
  UString out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    out += Win1252ByteToUnicode(b);
  }
  return out;
}

// ---- Format settings -------------------------------------------------------------------

TFormatSettings TFormatSettings::SystemDefault() {
  // Comma decimals, dot thousands and dot-separated dates such as dd.mm.yyyy; fields not set here
  // keep TFormatSettings' own defaults.
  TFormatSettings fs;
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  fs.DateSeparator = u'.';
  fs.TimeSeparator = u':';
  fs.ShortDateFormat = u"dd.mm.yyyy";
  fs.LongDateFormat = u"dddd, d. mmmm yyyy";
  fs.ShortTimeFormat = u"hh:nn";
  fs.LongTimeFormat = u"hh:nn:ss";
  return fs;
}

TFormatSettings TFormatSettings::Invariant() {
  // Starts from SystemDefault, so date order, time formats and names stay the same; only the
  // number separators and the long date format differ.
  TFormatSettings fs = SystemDefault();
  fs.DecimalSeparator = u'.';
  fs.ThousandSeparator = u' ';
  fs.LongDateFormat = u"dd.mm.yyyy";
  return fs;
}

TFormatSettings& FormatSettings() {
  // One instance for the process, initialised on the first call; callers get a mutable reference,
  // so a change made through it is seen by every later caller.
  static TFormatSettings settings = TFormatSettings::SystemDefault();
  return settings;
}

// ---- Integers --------------------------------------------------------------------------

UString IntToStr(std::int64_t value) {
  // 32 characters hold any 64-bit value with its sign; the ASCII digits widen one to one into the
  // UString.
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return UString(buf, res.ptr);
}

UString UIntToStr(std::uint64_t value) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return UString(buf, res.ptr);
}

// Upper-case hex, left-padded with zeros to at least `digits`; longer values are never cut.
UString IntToHex(std::uint64_t value, int digits) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
  UString out(buf, res.ptr);
  for (auto& c : out) c = AsciiUpper(c);
  if (static_cast<int>(out.size()) < digits) out.insert(0, static_cast<std::size_t>(digits) - out.size(), u'0');
  return out;
}

namespace {

// Parses an optionally signed decimal or hexadecimal ("$", "0x", "x") integer with blanks
// around it. Hex values may use the full unsigned range of `bits` and wrap to negative.
bool ParseInteger(const UString& text, int bits, std::int64_t& out) {
  // Blanks (any code unit up to space) are trimmed first; the sign must precede a hex prefix, so
  // "-$10" is -16 while "$-10" fails.
  const UString s = Trim(text);
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    neg = s[i] == u'-';
    ++i;
  }
  bool hex = false;
  if (i < s.size() && s[i] == u'$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  } else if (i < s.size() && (s[i] == u'x' || s[i] == u'X')) {
    hex = true;
    ++i;
  }
  // A sign or prefix with nothing after it fails, as does an empty string.
  if (i >= s.size()) return false;
  // Largest magnitude allowed: the full unsigned width for hex, 2^(bits-1)-1 for positive decimals
  // and 2^(bits-1) for negative ones, so the lowest value, e.g. -2147483648 for 32 bits, is
  // reachable.
  const std::uint64_t limit =
      hex ? (bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1)
          : (std::uint64_t{1} << (bits - 1)) - (neg ? 0 : 1);
  std::uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    unsigned d;
    if (IsDigit(c))
      d = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    const unsigned base = hex ? 16 : 10;
    // Tests v*base+d <= limit without overflowing: for 32-bit decimal, 214748364 followed by 7
    // passes ((2147483647-7)/10 = 214748364), followed by 8 fails.
    if (v > (limit - d) / base) return false;
    v = v * base + d;
  }
  // 32-bit hex is read back as a signed 32-bit pattern: "$FFFFFFFF" becomes -1.
  if (hex && bits == 32) v = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v))));
  std::int64_t r = static_cast<std::int64_t>(v);
  // Negated in unsigned arithmetic and then converted, so a decimal magnitude of 2^63 yields the
  // lowest int64.
  if (neg) r = static_cast<std::int64_t>(0 - v);
  out = r;
  return true;
}

}  // namespace

bool TryStrToInt(const UString& s, int& value) {
  std::int64_t v;
  if (!ParseInteger(s, 32, v)) return false;
  // The 32-bit limits in ParseInteger keep v within int.
  value = static_cast<int>(v);
  return true;
}

bool TryStrToInt64(const UString& s, std::int64_t& value) { return ParseInteger(s, 64, value); }

int StrToInt(const UString& s) {
  int v;
  // The message quotes the text in single quotes.
  if (!TryStrToInt(s, v)) throw EConvertError(u"'" + s + u"' is not a valid integer value");
  return v;
}

int StrToIntDef(const UString& s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}

std::int64_t StrToInt64Def(const UString& s, std::int64_t def) {
  std::int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

// ---- Floating point --------------------------------------------------------------------

UString FloatToStr(Extended value, const TFormatSettings& fs) {
  // General form with 15 significant digits.
  return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, fs);
}

UString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  // Clamped once more to 17 inside FloatToDecimal.
  precision = std::clamp(precision, 1, 18);
  switch (format) {
    case TFloatFormat::ffGeneral: {
      const FloatRec r = FloatToDecimal(value, precision, 9999);
      if (r.Nan || r.Inf) return SpecialText(r);
      return FormatGeneral(r, precision, fs);
    }
    case TFloatFormat::ffExponent: {
      const FloatRec r = FloatToDecimal(value, precision, 9999);
      if (r.Nan || r.Inf) return SpecialText(r);
      UString out;
      if (r.Negative) out += u'-';
      // One digit before the point and precision-1 after, zero-filled: with ',' as separator
      // 1234.5 at precision 4 and digits 2 gives "1,235E+03", and zero gives "0,000E+00".
      out += DigitAt(r, 0);
      if (precision > 1) {
        out += fs.DecimalSeparator;
        for (int i = 1; i < precision; ++i) out += DigitAt(r, i);
      }
      out += u'E';
      // Zero has no Exponent to subtract from, so its exponent prints as 0.
      out += ExponentText(r.Digits.empty() ? 0 : r.Exponent - 1, true, std::clamp(digits, 0, 4));
      return out;
    }
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
      // Rounded to `digits` places after rounding to precision significant digits.
      digits = std::clamp(digits, 0, 18);
      const FloatRec r = FloatToDecimal(value, precision, digits);
      if (r.Nan || r.Inf) return SpecialText(r);
      // More integer digits than precision would print digits that were rounded away; such values
      // fall back to general form, which switches to E notation.
      if (r.Exponent > precision) return FormatGeneral(FloatToDecimal(value, precision, 9999), precision, fs);
      // ffNumber and ffCurrency group thousands, ffFixed does not.
      UString number = IntegerPart(r, format != TFloatFormat::ffFixed, fs);
      if (digits > 0) number += fs.DecimalSeparator + FractionPart(r, digits);
      if (format == TFloatFormat::ffCurrency) {
        // CurrencyFormat 0..3 puts the symbol before or after the number, without or with a blank;
        // any other value acts as 3.
        switch (fs.CurrencyFormat) {
          case 0: number = fs.CurrencyString + number; break;
          case 1: number = number + fs.CurrencyString; break;
          case 2: number = fs.CurrencyString + u' ' + number; break;
          default: number = number + u' ' + fs.CurrencyString; break;
        }
      }
      // The minus goes in front of the currency symbol as well.
      return r.Negative ? u'-' + number : number;
    }
  }
  return UString();
}

namespace {

// Summary of one FormatFloat section, gathered by Analyze before ApplyPicture writes the value
// into the same section text.
struct Picture {
  int IntPlaces = 0;     // '0' and '#' before the decimal point
  int MinInt = 0;        // integer digits always shown (from the first '0')
  int FracPlaces = 0;    // '0' and '#' after the point
  int MinFrac = 0;       // fraction digits always shown (up to the last '0')
  bool Thousands = false;
  bool Scientific = false;
};

// Splits a FormatFloat picture into its ';' sections (quoted text kept whole).
std::vector<UString> SplitSections(const UString& format) {
  // Starts with one empty section, so a format without ';' gives exactly one; quoted text, quotes
  // included, stays in its section even when it holds ';'.
  std::vector<UString> out(1);
  char16_t quote = 0;
  for (const char16_t c : format) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

Picture Analyze(const UString& sec) {
  Picture p;
  bool point = false;
  int firstZero = -1;
  for (std::size_t i = 0; i < sec.size(); ++i) {
    const char16_t c = sec[i];
    // Quoted text counts for nothing here; an unclosed quote ends the scan.
    if (c == u'\'' || c == u'"') {
      const std::size_t close = sec.find(c, i + 1);
      if (close == UString::npos) break;
      i = close;
    } else if (c == u'0' || c == u'#') {
      if (!point) {
        // firstZero is the place of the first '0' among integer placeholders, so "#,##0.00" has
        // IntPlaces 4, firstZero 3, MinInt 1, and MinFrac 2 from the last '0' after the point.
        if (c == u'0' && firstZero < 0) firstZero = p.IntPlaces;
        ++p.IntPlaces;
      } else {
        ++p.FracPlaces;
        if (c == u'0') p.MinFrac = p.FracPlaces;
      }
    } else if (c == u'.') {
      point = true;
    } else if (c == u',') {
      p.Thousands = true;
    } else if ((c == u'E' || c == u'e') && i + 1 < sec.size() && (sec[i + 1] == u'+' || sec[i + 1] == u'-')) {
      p.Scientific = true;
      break;  // the '0's that follow are exponent digits
    }
  }
  if (firstZero >= 0) p.MinInt = p.IntPlaces - firstZero;
  return p;
}

UString ApplyPicture(const UString& sec, const Picture& pic, const FloatRec& r, int expValue, bool minus,
                     const TFormatSettings& fs) {
  // The value's integer digits, at least MinInt of them; fraction digits past the available ones
  // print only up to the last '0' placeholder: 1.5 under "0.0#" prints one fraction digit, under
  // "0.00" two ("1,50" with ',').
  const int intDigits = r.Digits.empty() ? 0 : std::max(r.Exponent, 0);
  const int totalInt = std::max(intDigits, pic.MinInt);
  const int fracAvail = std::max(0, static_cast<int>(r.Digits.size()) - r.Exponent);
  const int fracPrint = std::min(pic.FracPlaces, std::max(pic.MinFrac, fracAvail));
  UString out;
  // The minus comes first, before any literal text of the section.
  if (minus) out += u'-';
  // integer digit k counted from the point (1 = units)
  auto intDigit = [&](int k) { return DigitAt(r, r.Exponent - k); };
  auto emitInt = [&](int k) {
    out += intDigit(k);
    // k is the place counted from the point, so separators follow places 4, 7, 10 and so on.
    if (pic.Thousands && k > 1 && (k - 1) % 3 == 0) out += fs.ThousandSeparator;
  };
  int intSeen = 0;
  int fracSeen = 0;
  bool point = false;
  bool leadingDone = false;
  // Integer places above the picture's placeholders are written once, at the first integer
  // placeholder or at the point: 1234567.891 under "#,##0.00" (Digits "123456789", Exponent 7)
  // writes places 7..5 here as "1.23", the four placeholders add "4.567", then ",89".
  auto emitLeading = [&](int from) {
    if (leadingDone) return;
    leadingDone = true;
    for (int k = totalInt; k > from; --k) emitInt(k);
  };
  for (std::size_t i = 0; i < sec.size(); ++i) {
    const char16_t c = sec[i];
    if (c == u'\'' || c == u'"') {
      const std::size_t close = sec.find(c, i + 1);
      if (close == UString::npos) {
        out.append(sec, i + 1, UString::npos);
        break;
      }
      out.append(sec, i + 1, close - i - 1);
      i = close;
    } else if ((c == u'0' || c == u'#') && !point) {
      emitLeading(pic.IntPlaces);
      const int k = pic.IntPlaces - intSeen;
      ++intSeen;
      // Placeholders above the value's digit count (k > totalInt) print nothing, so extra '#' adds
      // neither blanks nor zeros.
      if (k <= totalInt) emitInt(k);
    } else if (c == u'.' && !point) {
      point = true;
      // A section without integer placeholders still gets the value's integer digits here.
      emitLeading(0);
      // No separator when no fraction digit follows.
      if (fracPrint > 0) out += fs.DecimalSeparator;
    } else if ((c == u'0' || c == u'#') && point) {
      ++fracSeen;
      // Fraction placeholder n reads digit Exponent+n-1; those past fracPrint stay empty.
      if (fracSeen <= fracPrint) out += DigitAt(r, r.Exponent + fracSeen - 1);
    } else if (c == u',' || c == u'.') {
      // grouping flag, or a second point: no output of their own
    } else if ((c == u'E' || c == u'e') && pic.Scientific && i + 1 < sec.size() &&
               (sec[i + 1] == u'+' || sec[i + 1] == u'-')) {
      emitLeading(0);
      // The '0's after the sign set the exponent's minimum width, at most 4, and are consumed
      // together with the letter and sign; "E+" prints '+' for positive exponents, "E-" only a '-'
      // for negative ones.
      int zeros = 0;
      std::size_t j = i + 2;
      while (j < sec.size() && sec[j] == u'0') {
        ++zeros;
        ++j;
      }
      out += c;
      out += ExponentText(expValue, sec[i + 1] == u'+', std::min(zeros, 4));
      i = j - 1;
    } else {
      // Everything else, letters and blanks included, is copied as it stands.
      out += c;
    }
  }
  return out;
}

}  // namespace

UString FormatFloat(const UString& format, Extended value, const TFormatSettings& fs) {
  // NaN, infinities and an empty picture go through FloatToStr instead.
  if (std::isnan(static_cast<double>(value)) || std::isinf(static_cast<double>(value)) || format.empty())
    return FloatToStr(value, fs);
  const std::vector<UString> sections = SplitSections(format);
  auto sectionOr = [&](std::size_t i) -> const UString* {
    // An empty section counts as absent: under "0.00;;" negatives use the first section with a
    // minus in front.
    return (i < sections.size() && !sections[i].empty()) ? &sections[i] : nullptr;
  };
  const UString* sec = &sections[0];
  bool minusPrefix = true;
  bool isZeroSection = false;
  // The negative section gets no automatic minus; its picture must supply any sign or brackets
  // itself.
  if (value < 0 && sectionOr(1)) {
    sec = sectionOr(1);
    minusPrefix = false;
  } else if (value == 0 && sectionOr(2)) {
    sec = sectionOr(2);
    isZeroSection = true;
  }
  // A second pass runs only when the value rounds to zero under the chosen picture and a zero
  // section exists: 0.004 under "0.00;-0.00;nil" prints "nil".
  for (int pass = 0; pass < 2; ++pass) {
    const Picture pic = Analyze(*sec);
    FloatRec r;
    int expValue = 0;
    if (pic.Scientific) {
      // As many significant digits as placeholders (1..17); Exponent is then set to IntPlaces so
      // the integer placeholders take the leading digits, and expValue carries the rest: 1234.5
      // under "0.00E+00" gives Digits "123", expValue 3, printed "1,23E+03" with ','.
      r = FloatToDecimal(value, std::max(1, std::min(pic.IntPlaces + pic.FracPlaces, 17)), 9999);
      if (!r.Digits.empty()) {
        expValue = r.Exponent - pic.IntPlaces;
        r.Exponent = pic.IntPlaces;
      }
    } else {
      // Fixed pictures: 15 significant digits, then rounded to the picture's fraction places.
      r = FloatToDecimal(value, 15, pic.FracPlaces);
    }
    if (r.Digits.empty() && !isZeroSection && sectionOr(2)) {
      sec = sectionOr(2);
      isZeroSection = true;
      continue;
    }
    // A minus only for a nonzero rounded result outside the negative section.
    return ApplyPicture(*sec, pic, r, expValue, minusPrefix && r.Negative && !r.Digits.empty(), fs);
  }
  return UString();
}

namespace {

// Parses a decimal number: blanks around, sign, digits with fs.DecimalSeparator, exponent.
bool ParseFloat(const UString& text, double& value, const TFormatSettings& fs) {
  // Blanks are code units up to space at either end.
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] <= u' ') ++i;
  while (n > i && text[n - 1] <= u' ') --n;
  // s collects an ASCII copy for from_chars: '-' kept, '+' dropped, the settings' decimal
  // separator replaced by '.', so "-1,5" with ',' becomes "-1.5".
  std::string s;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') s += '-';
    ++i;
  }
  bool digits = false;
  int lead = 0;  // decimal position of the first significant digit, for under/overflow
  bool seenNonZero = false;
  int intCount = 0;
  while (i < n && IsDigit(text[i])) {
    s += static_cast<char>(text[i]);
    if (text[i] != u'0') seenNonZero = true;
    if (seenNonZero) ++intCount;
    digits = true;
    ++i;
  }
  // lead counts the integer digits from the first nonzero one: "120" gives 3, "0.05" gives -1 (set
  // below); a value lies in [10^(lead-1), 10^lead) before the exponent is applied.
  lead = intCount;
  // Only fs.DecimalSeparator is taken; with ',' a '.' ends the number and the final check fails.
  if (i < n && text[i] == fs.DecimalSeparator) {
    s += '.';
    ++i;
    int pos = 0;
    while (i < n && IsDigit(text[i])) {
      s += static_cast<char>(text[i]);
      --pos;
      if (!seenNonZero && text[i] != u'0') {
        seenNonZero = true;
        lead = pos + 1;
      }
      digits = true;
      ++i;
    }
  }
  // At least one digit before or after the separator: "5", "5," and ",5" pass, "," alone does not.
  if (!digits) return false;
  int exp = 0;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    s += 'e';
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
      if (text[i] == u'-') s += '-';
      ++i;
    }
    const std::size_t start = i;
    while (i < n && IsDigit(text[i])) {
      s += static_cast<char>(text[i]);
      // Exponent digits stop accumulating beyond 100000 so exp cannot overflow; all digits still
      // go to from_chars.
      if (exp < 100000) exp = exp * 10 + (text[i] - u'0');
      ++i;
    }
    if (i == start) return false;
    // The exponent's sign is read back from the copy, where '-' follows 'e' exactly when the text
    // had one.
    if (s[s.find('e') + 1] == '-') exp = -exp;
  }
  // Anything left over, such as a second separator or trailing letters, fails.
  if (i != n) return false;
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ptr != s.data() + s.size()) return false;
  // Out of range counts as underflow when all digits are zero or the leading digit lands below the
  // point (lead+exp < 0), giving a zero with the parsed sign; otherwise it is overflow and fails:
  // "1e-400" gives 0, "1e400" fails.
  if (res.ec == std::errc::result_out_of_range) {
    if (!seenNonZero || lead + exp < 0) {
      value = (s[0] == '-') ? -0.0 : 0.0;
      return true;
    }
    return false;
  }
  if (res.ec != std::errc()) return false;
  value = v;
  return true;
}

}  // namespace

bool TryStrToFloat(const UString& s, Extended& value, const TFormatSettings& fs) {
  double v;
  if (!ParseFloat(s, v, fs)) return false;
  // The parse is done in double and widened to Extended.
  value = v;
  return true;
}

bool TryStrToFloat(const UString& s, double& value, const TFormatSettings& fs) { return ParseFloat(s, value, fs); }

Extended StrToFloat(const UString& s, const TFormatSettings& fs) {
  double v;
  if (!ParseFloat(s, v, fs)) throw EConvertError(u"'" + s + u"' is not a valid floating point value");
  return v;
}

Extended StrToFloatDef(const UString& s, Extended def, const TFormatSettings& fs) {
  double v;
  return ParseFloat(s, v, fs) ? v : def;
}

// ---- Rounding ----------------------------------------------------------------------------

namespace {
std::int64_t ClampToInt64(Extended x) {
  // NaN maps to the lowest value; the long double bounds catch everything at or beyond the ends of
  // the int64 range.
  if (std::isnan(x)) return std::numeric_limits<std::int64_t>::min();
  if (x >= 9223372036854775807.0L) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0L) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}
}  // namespace

std::int64_t Round(Extended x) {
  // The floating-point unit rounds half to even in its default mode, which the program
  // never changes; outside the 64-bit range the clamp decides.
  if (x > -9.2e18L && x < 9.2e18L) return std::llrint(x);
  return ClampToInt64(std::rint(x));
}

std::int64_t Trunc(Extended x) { return ClampToInt64(std::trunc(x)); }

// Keeps the sign: Frac(-1.25) is -0.25.
Extended Frac(Extended x) { return x - std::trunc(x); }

Extended Int(Extended x) { return std::trunc(x); }

// a*b/c in 64-bit arithmetic, rounded half away from zero: (5,1,2) gives 3, (-5,1,2) gives -3; c
// == 0 or a result outside int gives -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t p = static_cast<std::int64_t>(a) * b;
  std::int64_t q = p / c;
  const std::int64_t rem = p % c;
  // A remainder of at least half of |c| moves q one step away from zero, toward the sign of the
  // exact quotient.
  if (2 * (rem < 0 ? -rem : rem) >= (c < 0 ? -static_cast<std::int64_t>(c) : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(q);
}

// ---- Format ------------------------------------------------------------------------------

UString Format(const UString& fmt, std::initializer_list<TVarRec> args, const TFormatSettings& fs) {
  // Arguments are taken in order through `next`; an index prefix "%n:" moves it, and later
  // specifiers continue from there.
  const TVarRec* argv = args.begin();
  const std::size_t argc = args.size();
  std::size_t next = 0;
  UString out;
  // Only builds the exception; each caller throws it.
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
    // A lone '%' at the end is an error; "%%" gives one '%'.
    if (i >= n) throw invalid();
    if (fmt[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // "%" [index ":"] ["-"] [width] ["." prec] type; index, width and prec may be "*"
    auto number = [&](int& v) -> bool {
      // '*' takes its value from the next argument, which must hold an integer.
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
        // Digits past 100000000 are read but no longer accumulated, so v cannot overflow.
        if (v < 100000000) v = v * 10 + (fmt[i] - u'0');
        ++i;
      }
      return true;
    };
    // The first number is an index when ':' follows, otherwise the width: "%1:5d" uses argument 1
    // at width 5, "%5d" the next argument at width 5.
    int first = -1;
    const bool haveFirst = number(first);
    if (haveFirst && i < n && fmt[i] == u':') {
      ++i;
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
      // A '.' without digits means precision 0.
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
        // The magnitude comes through unsigned negation so the lowest int64 prints in full;
        // precision zero-pads the digits before the sign goes on: "%.4d" of -12 gives "-0012".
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
        text = type == u'u' ? UIntToStr(v) : IntToHex(v, 0);
        if (prec > static_cast<int>(text.size())) text.insert(0, static_cast<std::size_t>(prec) - text.size(), u'0');
        break;
      }
      case u'e':
        if (!fv) throw invalid();
        // Significant digits from the precision (15 by default) and a signed exponent of at least
        // three digits: 1234.5 gives "1,23450000000000E+003" with ','.
        text = FloatToStrF(*fv, TFloatFormat::ffExponent, prec < 0 ? 15 : prec, 3, fs);
        break;
      case u'f':
        if (!fv) throw invalid();
        // %f and %n allow 18 significant digits and default to 2 decimals.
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
        // %m defaults to the settings' CurrencyDecimals.
        text = FloatToStrF(*fv, TFloatFormat::ffCurrency, 18, prec < 0 ? fs.CurrencyDecimals : prec, fs);
        break;
      case u'p': {
        const auto* pv = std::get_if<const void*>(&arg.Value);
        if (!pv) throw invalid();
        // Always 16 hex digits.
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
        // For %s the precision is a maximum length.
        if (prec >= 0 && prec < static_cast<int>(text.size())) text.resize(static_cast<std::size_t>(prec));
        break;
      }
      default:
        throw invalid();
    }
    // Width pads with blanks, right-aligned unless '-' was given; longer text is never cut.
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

// ---- Dates and times ---------------------------------------------------------------------

namespace {
constexpr std::int64_t kMSecsPerDay = 86400000;
// Days from TDateTime's day 0 to the Unix epoch, which DaysFromCivil and CivilFromDays count from.
constexpr int kUnixDateDelta = 25569;  // 01.01.1970 as TDateTime

// Days from the Unix epoch to a proleptic Gregorian date: years start in March so the leap day
// falls at their end, eras are 400-year cycles of 146097 days, and 719468 moves the count from the
// era origin to the epoch.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of the March-based year; (153*m+2)/5 gives the days before month m counted from March: 0
  // for March, 31 for April, 337 for February.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: splits the count into era, year of era and day of year, then returns
// to a January-based month and year.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// Splits a TDateTime into whole days and milliseconds of the day; negative values keep
// the time of day as the absolute fraction (-1.25 is 29.12.1899 06:00).
void SplitDateTime(TDateTime value, std::int64_t& days, std::int64_t& msecs) {
  if (!std::isfinite(value)) {
    days = 0;
    msecs = 0;
    return;
  }
  // Days are truncated toward zero and the fraction taken as absolute, so -1.25 gives days -1 and
  // msecs 21600000.
  const double whole = std::trunc(value);
  days = static_cast<std::int64_t>(whole);
  msecs = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMSecsPerDay));
  // Rounding to milliseconds can reach a full day, as for 0.9999999999; that carries one day away
  // from zero.
  if (msecs >= kMSecsPerDay) {
    msecs -= kMSecsPerDay;
    days += value < 0 ? -1 : 1;
  }
}
}  // namespace

// Every fourth year, except centuries not divisible by 400.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 0 for an invalid month, which makes TryEncodeDate reject any day.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  // Years 1..9999 and the real month length, so day 29 of month 2 passes only in leap years.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  date = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                             kUnixDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError(u"Invalid argument to date encode");
  return d;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
  if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
    return false;
  // Milliseconds as a fraction of the day: 12:00 is 0.5, 06:00 is 0.25.
  time = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError(u"Invalid argument to time encode");
  return t;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  std::int64_t days, ms;
  SplitDateTime(date, days, ms);
  // Shifts from TDateTime's day 0 to the epoch CivilFromDays counts from.
  CivilFromDays(days - kUnixDateDelta, year, month, day);
}

void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec) {
  std::int64_t days, ms;
  SplitDateTime(time, days, ms);
  // Works on the absolute milliseconds of the day, so a negative value shows its time the same way
  // as a positive one.
  hour = static_cast<int>(ms / 3600000);
  min = static_cast<int>(ms / 60000 % 60);
  sec = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

// 1 is Sunday through 7 Saturday; the double modulo keeps negative day numbers within 0..6.
int DayOfWeek(TDateTime date) {
  std::int64_t days, ms;
  SplitDateTime(date, days, ms);
  // 30.12.1899 (day 0) was a Saturday
  return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

TDateTime Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Milliseconds from the same clock reading as the seconds; tm_sec is clamped because a leap
  // second can report 60, which TryEncodeTime rejects.
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  TDateTime d = 0, tod = 0;
  TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, d);
  TryEncodeTime(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59), ms, tod);
  return d + tod;
}

// trunc drops the time of day.
TDateTime Date() { return std::trunc(Now()); }

namespace {

UString Pad(int v, int width) {
  UString s = IntToStr(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), u'0');
  return s;
}

bool StartsWithNoCase(const UString& s, std::size_t at, std::u16string_view what) {
  // ASCII-only case folding; false when `what` would run past the end of s.
  if (at + what.size() > s.size()) return false;
  for (std::size_t k = 0; k < what.size(); ++k)
    if (AsciiUpper(s[at + k]) != AsciiUpper(what[k])) return false;
  return true;
}

void AppendDateTime(UString& out, const UString& format, TDateTime value, const TFormatSettings& fs, int depth) {
  // depth stops nested pictures (d run of 5 or more, t, c) after two levels, so settings whose
  // formats refer to each other cannot recurse without end.
  if (depth > 2) return;
  int year, month, day, hour, minute, sec, msec;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, sec, msec);
  // a 12-hour clock when the picture has an am/pm part
  bool twelve = false;
  // An am/pm marker anywhere in the picture switches every hour token to 1..12.
  for (std::size_t k = 0; k < format.size(); ++k) {
    if (StartsWithNoCase(format, k, u"am/pm") || StartsWithNoCase(format, k, u"a/p") ||
        StartsWithNoCase(format, k, u"ampm")) {
      twelve = true;
      break;
    }
  }
  char16_t lastToken = 0;
  const std::size_t n = format.size();
  std::size_t i = 0;
  while (i < n) {
    const char16_t c = format[i];
    const char16_t token = AsciiUpper(c);
    // count is how many characters this token consumes; runs of the same letter in either case
    // count together, e.g. "yyyy" or "YyYy".
    std::size_t count = 1;
    auto countRun = [&]() {
      while (i + count < n && AsciiUpper(format[i + count]) == token) ++count;
    };
    switch (token) {
      case u'Y':
        countRun();
        // One or two y's give the last two digits, three or more the full year padded to four.
        out += count <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        break;
      case u'M':
        countRun();
        // M right after an H token means minutes ("hh:mm"), since ':' is no letter and leaves
        // lastToken at H; otherwise 1 and 2 give the month number, 3 and 4 its short and long
        // name.
        if (lastToken == u'H' && count <= 2) {
          out += count == 1 ? IntToStr(minute) : Pad(minute, 2);
        } else if (count == 1) {
          out += IntToStr(month);
        } else if (count == 2) {
          out += Pad(month, 2);
        } else if (count == 3) {
          out += fs.ShortMonthNames[static_cast<std::size_t>(month - 1)];
        } else {
          out += fs.LongMonthNames[static_cast<std::size_t>(month - 1)];
        }
        break;
      case u'D': {
        countRun();
        // DayOfWeek is 1-based from Sunday; the name tables are indexed from 0.
        const std::size_t dow = static_cast<std::size_t>(DayOfWeek(value) - 1);
        switch (count) {
          case 1: out += IntToStr(day); break;
          case 2: out += Pad(day, 2); break;
          case 3: out += fs.ShortDayNames[dow]; break;
          case 4: out += fs.LongDayNames[dow]; break;
          case 5: AppendDateTime(out, fs.ShortDateFormat, value, fs, depth + 1); break;
          // A run of 5 uses the short date format, 6 or more the long one.
          default: AppendDateTime(out, fs.LongDateFormat, value, fs, depth + 1); break;
        }
        break;
      }
      case u'H': {
        countRun();
        int h = hour;
        // The 12-hour clock maps 0 to 12 and 13..23 to 1..11.
        if (twelve) {
          h %= 12;
          if (h == 0) h = 12;
        }
        out += count == 1 ? IntToStr(h) : Pad(h, 2);
        break;
      }
      case u'N':
        countRun();
        out += count == 1 ? IntToStr(minute) : Pad(minute, 2);
        break;
      case u'S':
        countRun();
        out += count == 1 ? IntToStr(sec) : Pad(sec, 2);
        break;
      case u'Z':
        countRun();
        // z prints the milliseconds as they are, zz and more pad them to three digits.
        out += count == 1 ? IntToStr(msec) : Pad(msec, 3);
        break;
      case u'T':
        countRun();
        // t uses the short time format, tt or more the long one.
        AppendDateTime(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, fs, depth + 1);
        break;
      case u'C':
        countRun();
        AppendDateTime(out, fs.ShortDateFormat, value, fs, depth + 1);
        // Short date, then the long time unless the time is 00:00:00; milliseconds are not looked
        // at.
        if (hour != 0 || minute != 0 || sec != 0) {
          out += u' ';
          AppendDateTime(out, fs.LongTimeFormat, value, fs, depth + 1);
        }
        break;
      case u'A':
        if (StartsWithNoCase(format, i, u"am/pm")) {
          // am/pm and a/p copy the right half of the picture's own text, case kept: "AM/PM" writes
          // "PM" from noon on, "a/p" writes "a" or "p"; ampm writes the settings' strings.
          out.append(format, hour >= 12 ? i + 3 : i, 2);
          count = 5;
        } else if (StartsWithNoCase(format, i, u"a/p")) {
          out += format[hour >= 12 ? i + 2 : i];
          count = 3;
        } else if (StartsWithNoCase(format, i, u"ampm")) {
          out += hour >= 12 ? fs.TimePMString : fs.TimeAMString;
          count = 4;
        } else {
          // An 'a' outside these markers is plain text.
          out += c;
        }
        break;
      case u'/':
        // '/' and ':' stand for the settings' separators.
        out += fs.DateSeparator;
        break;
      case u':':
        out += fs.TimeSeparator;
        break;
      case u'\'':
      case u'"': {
        const std::size_t close = format.find(c, i + 1);
        // Quoted text is copied without its quotes; an unclosed quote copies the rest of the
        // picture.
        if (close == UString::npos) {
          out.append(format, i + 1, UString::npos);
          count = n - i;
        } else {
          out.append(format, i + 1, close - i - 1);
          count = close - i + 1;
        }
        break;
      }
      default:
        // Other characters, letters included, go out one at a time.
        out += c;
        break;
    }
    // Only letter tokens update lastToken, which is what lets 'm' after "hh:" mean minutes.
    if (token >= u'A' && token <= u'Z') lastToken = token;
    i += count;
  }
}

// Reads an unsigned number; digits gives how many digits it had.
bool ScanNumber(const UString& s, std::size_t& i, int& value, int& digits) {
  value = 0;
  digits = 0;
  while (i < s.size() && IsDigit(s[i])) {
    // Only the first nine digits are accumulated so value stays within int; digits still counts
    // all of them.
    if (digits < 9) value = value * 10 + (s[i] - u'0');
    ++digits;
    ++i;
  }
  return digits > 0;
}

void SkipBlanks(const UString& s, std::size_t& i) {
  while (i < s.size() && s[i] == u' ') ++i;
}

}  // namespace

UString FormatDateTime(const UString& format, TDateTime value, const TFormatSettings& fs) {
  UString out;
  // An empty picture means "c".
  AppendDateTime(out, format.empty() ? UString(u"c") : format, value, fs, 0);
  return out;
}

// ddddd expands to the short date format.
UString DateToStr(TDateTime date, const TFormatSettings& fs) { return FormatDateTime(u"ddddd", date, fs); }

// tt expands to the long time format.
UString TimeToStr(TDateTime time, const TFormatSettings& fs) { return FormatDateTime(u"tt", time, fs); }

bool TryStrToDate(const UString& s, TDateTime& date, const TFormatSettings& fs) {
  // order of day, month and year as the short date format has them
  enum { kDMY, kMDY, kYMD } order = kDMY;
  {
    // The short date format fixes how the numbers are read: year first gives kYMD, month before
    // day kMDY, anything else kDMY, so "dd.mm.yyyy" gives kDMY.
    const UString f = UpperCase(fs.ShortDateFormat);
    const std::size_t d = f.find(u'D'), m = f.find(u'M'), y = f.find(u'Y');
    if (y != UString::npos && (d == UString::npos || y < d) && (m == UString::npos || y < m))
      order = kYMD;
    else if (m != UString::npos && d != UString::npos && m < d)
      order = kMDY;
  }
  std::size_t i = 0;
  int n[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
  int parts = 0;
  SkipBlanks(s, i);
  for (; parts < 3; ++parts) {
    if (parts > 0) {
      SkipBlanks(s, i);
      // Only fs.DateSeparator separates; blanks around it are allowed.
      if (i >= s.size() || s[i] != fs.DateSeparator) break;
      ++i;
      SkipBlanks(s, i);
      if (parts == 2 && i == s.size()) break;  // a trailing separator ("24.12.")
    }
    if (!ScanNumber(s, i, n[parts], digits[parts])) return false;
  }
  SkipBlanks(s, i);
  // Two or three numbers; with two, the current year is used.
  if (i != s.size() || parts < 2) return false;
  int y, m, d, yDigits = 4;
  if (parts == 2) {
    int cy, cm, cd;
    DecodeDate(Now(), cy, cm, cd);
    y = cy;
    if (order == kMDY) {
      m = n[0];
      d = n[1];
    } else if (order == kYMD) {
      m = n[0];
      d = n[1];
    } else {
      d = n[0];
      m = n[1];
    }
  } else if (order == kYMD) {
    y = n[0], yDigits = digits[0], m = n[1], d = n[2];
  } else if (order == kMDY) {
    m = n[0], d = n[1], y = n[2], yDigits = digits[2];
  } else {
    d = n[0], m = n[1], y = n[2], yDigits = digits[2];
  }
  // A year of at most two digits gets a century: without a window that of the current year; with
  // one, let W be the current year minus the window: years from W%100 up fall in W's century,
  // lower ones in the next, e.g. W ending in 75 puts 80 in W's century and 10 in the one after.
  if (yDigits <= 2 && y <= 99) {
    int cy, cm, cd;
    DecodeDate(Now(), cy, cm, cd);
    cy -= fs.TwoDigitYearCenturyWindow;
    int century = cy / 100 * 100;
    if (fs.TwoDigitYearCenturyWindow > 0 && y < cy % 100) century += 100;
    y += century;
  }
  // Impossible combinations, such as day 31 in a 30-day month, fail here.
  return TryEncodeDate(y, m, d, date);
}

bool TryStrToTime(const UString& s, TDateTime& time, const TFormatSettings& fs) {
  std::size_t i = 0;
  int h = 0, m = 0, sec = 0, ms = 0, digits;
  SkipBlanks(s, i);
  // Accepted: h, h:m, h:m:s and h:m:s.f, each followed by an optional am/pm word; a bare hour
  // needs that word.
  if (!ScanNumber(s, i, h, digits)) return false;
  bool haveMinutes = false;
  if (i < s.size() && s[i] == fs.TimeSeparator) {
    ++i;
    if (!ScanNumber(s, i, m, digits)) return false;
    haveMinutes = true;
    if (i < s.size() && s[i] == fs.TimeSeparator) {
      ++i;
      if (!ScanNumber(s, i, sec, digits)) return false;
      // The fraction may follow the settings' decimal separator or '.'.
      if (i < s.size() && (s[i] == fs.DecimalSeparator || s[i] == u'.')) {
        ++i;
        int frac;
        if (!ScanNumber(s, i, frac, digits)) return false;
        // milliseconds from the first three fraction digits
        ms = frac;
        // Fraction digits become milliseconds: "5" gives 500, "05" gives 50, "123456" gives 123;
        // ScanNumber keeps nine digits at most, hence the min(digits, 9).
        for (int k = digits; k < 3; ++k) ms *= 10;
        for (int k = std::min(digits, 9); k > 3; --k) ms /= 10;
      }
    }
  }
  SkipBlanks(s, i);
  int ampm = 0;  // 1 am, 2 pm
  const UString rest = s.substr(i);
  const UString trimmed = TrimRight(rest);
  if (!trimmed.empty()) {
    // Am/pm words match case-insensitively, the settings' own strings included; any other trailing
    // text fails.
    const UString up = AnsiUpperCase(trimmed);
    if (up == u"AM" || up == u"A" || (!fs.TimeAMString.empty() && up == AnsiUpperCase(fs.TimeAMString)))
      ampm = 1;
    else if (up == u"PM" || up == u"P" || (!fs.TimePMString.empty() && up == AnsiUpperCase(fs.TimePMString)))
      ampm = 2;
    else
      return false;
  }
  if (!haveMinutes && !ampm) return false;
  if (ampm) {
    // With am/pm the hour must be 1..12: 12 AM becomes 0, 12 PM stays 12, 1 PM becomes 13.
    if (h < 1 || h > 12) return false;
    if (ampm == 1 && h == 12) h = 0;
    if (ampm == 2 && h < 12) h += 12;
  }
  return TryEncodeTime(h, m, sec, ms, time);
}

bool TryStrToDateTime(const UString& s, TDateTime& value, const TFormatSettings& fs) {
  const UString text = Trim(s);
  TDateTime date, time;
  // Tried in order: the whole text as a date, then each blank as the split between date and time,
  // then the whole text as a time; the first that parses wins.
  if (TryStrToDate(text, date, fs)) {
    value = date;
    return true;
  }
  for (std::size_t k = text.find(u' '); k != UString::npos; k = text.find(u' ', k + 1)) {
    if (TryStrToDate(text.substr(0, k), date, fs) && TryStrToTime(text.substr(k + 1), time, fs)) {
      // Before day 0 the time is subtracted, matching SplitDateTime's reading of the fraction as
      // absolute.
      value = date < 0 ? date - time : date + time;
      return true;
    }
  }
  if (TryStrToTime(text, time, fs)) {
    value = time;
    return true;
  }
  return false;
}

TDateTime StrToDate(const UString& s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDate(s, v, fs)) throw EConvertError(u"'" + s + u"' is not a valid date");
  return v;
}

TDateTime StrToTime(const UString& s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToTime(s, v, fs)) throw EConvertError(u"'" + s + u"' is not a valid time");
  return v;
}

TDateTime StrToDateTime(const UString& s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(s, v, fs)) throw EConvertError(u"'" + s + u"' is not a valid date and time");
  return v;
}

UString DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(u"c", value, fs); }

// ---- Text --------------------------------------------------------------------------------

UString UpperCase(const UString& s) {
  // ASCII letters only; AnsiUpperCase also covers Latin, Greek and Cyrillic.
  UString r = s;
  for (auto& c : r) c = AsciiUpper(c);
  return r;
}

UString LowerCase(const UString& s) {
  UString r = s;
  for (auto& c : r) c = AsciiLower(c);
  return r;
}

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

int CompareStr(const UString& a, const UString& b) {
  // Ordinal comparison of UTF-16 code units, reduced to -1, 0 or 1.
  const int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CompareText(const UString& a, const UString& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Returns the difference of the first unequal ASCII-uppercased code units, or of the lengths,
    // not just -1, 0 or 1.
    const int d = static_cast<int>(AsciiUpper(a[i])) - static_cast<int>(AsciiUpper(b[i]));
    if (d != 0) return d;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(const UString& a, const UString& b) { return CompareText(a, b) == 0; }

int AnsiCompareText(const UString& a, const UString& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Folds to lower case, so letters in the blocks UnicodeLower covers compare equal across case;
    // the order is by code unit after folding.
    const char16_t x = UnicodeLower(a[i]), y = UnicodeLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool AnsiSameText(const UString& a, const UString& b) { return AnsiCompareText(a, b) == 0; }

int AnsiCompareStr(const UString& a, const UString& b) {
  // Equal ignoring case implies equal lengths, so the loop can index both strings; the first
  // differing code unit breaks the tie, small letter first: "abc" sorts before "Abc".
  const int r = AnsiCompareText(a, b);
  if (r != 0) return r;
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

UString Trim(const UString& s) {
  // Every code unit up to space, control characters included, counts as blank.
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

int Pos(const UString& sub, const UString& s, int offset) {
  // 1-based: the position of the first match at or after offset, or 0 when there is none, sub is
  // empty or offset lies outside s.
  if (sub.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size()) return 0;
  const std::size_t p = s.find(sub, static_cast<std::size_t>(offset - 1));
  return p == UString::npos ? 0 : static_cast<int>(p) + 1;
}

UString Copy(const UString& s, int index, int count) {
  // 1-based; an index below 1 counts as 1, and a count past the end is cut by substr.
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<std::size_t>(index) > s.size()) return UString();
  return s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

UString StringReplace(const UString& s, const UString& oldPattern, const UString& newPattern, unsigned flags) {
  // An empty pattern leaves s unchanged.
  if (oldPattern.empty()) return s;
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  // A case-insensitive search runs on upper-cased copies while text is copied from s;
  // AnsiUpperCase maps each code unit to exactly one, so positions stay aligned.
  const UString hay = ignoreCase ? AnsiUpperCase(s) : UString();
  const UString needle = ignoreCase ? AnsiUpperCase(oldPattern) : UString();
  const UString& searchIn = ignoreCase ? hay : s;
  const UString& pattern = ignoreCase ? needle : oldPattern;
  UString out;
  std::size_t from = 0;
  while (true) {
    // Matches are found left to right without overlap and inserted text is not searched again:
    // "aaa" with "aa" replaced by "b" and rfReplaceAll gives "ba".
    const std::size_t p = searchIn.find(pattern, from);
    if (p == UString::npos) break;
    out.append(s, from, p - from);
    out += newPattern;
    from = p + pattern.size();
    if (!(flags & rfReplaceAll)) break;
  }
  out.append(s, from, UString::npos);
  return out;
}

UString StringOfChar(char16_t ch, int count) { return count > 0 ? UString(static_cast<std::size_t>(count), ch) : UString(); }

UString XMLEscape(const UString& s) {
  UString r;
  r.reserve(s.size());
  for (char16_t c : s) {
    // Ampersand, angle brackets and double quote become entities; everything else is copied.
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

UString QuotedStr(const UString& s) {
  UString out = u"'";
  for (const char16_t c : s) {
    out += c;
    // Each ' inside is doubled, so it's becomes 'it''s'.
    if (c == u'\'') out += c;
  }
  out += u'\'';
  return out;
}

UString AnsiDequotedStr(const UString& s, char16_t quote) {
  // Unchanged unless s begins with the quote.
  if (s.empty() || s[0] != quote) return s;
  UString out;
  std::size_t i = 1;
  bool closed = false;
  while (i < s.size()) {
    if (s[i] == quote) {
      // A doubled quote is one literal quote; the first single quote ends the text and anything
      // after it is dropped: 'it''s' x gives it's.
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
// Both '/' and '\\' separate path parts.
bool IsPathDelim(char16_t c) { return c == u'/' || c == u'\\'; }

std::size_t LastDelim(const UString& s) {
  for (std::size_t i = s.size(); i > 0; --i)
    if (IsPathDelim(s[i - 1])) return i - 1;
  return UString::npos;
}
}  // namespace

UString ExtractFilePath(const UString& fileName) {
  const std::size_t p = LastDelim(fileName);
  // The path with its trailing delimiter, or empty when there is none.
  return p == UString::npos ? UString() : fileName.substr(0, p + 1);
}

UString ExtractFileDir(const UString& fileName) {
  std::size_t p = LastDelim(fileName);
  if (p == UString::npos) return UString();
  // keep the delimiter of the root ("/x" gives "/") and of doubled delimiters
  if (p > 0 && !IsPathDelim(fileName[p - 1])) return fileName.substr(0, p);
  return fileName.substr(0, p + 1);
}

UString ExtractFileName(const UString& fileName) {
  const std::size_t p = LastDelim(fileName);
  // Everything after the last delimiter, or the whole name when there is none.
  return p == UString::npos ? fileName : fileName.substr(p + 1);
}

UString ExtractFileExt(const UString& fileName) {
  // Searches back from the end and stops at a delimiter, so a dot in a folder name does not count;
  // the dot is included: "a.tar.gz" gives ".gz", "dir.d/file" gives "".
  for (std::size_t i = fileName.size(); i > 0; --i) {
    const char16_t c = fileName[i - 1];
    if (IsPathDelim(c)) break;
    if (c == u'.') return fileName.substr(i - 1);
  }
  return UString();
}

UString ChangeFileExt(const UString& fileName, const UString& ext) {
  const UString old = ExtractFileExt(fileName);
  // Replaces the extension, or appends ext when there is none.
  return fileName.substr(0, fileName.size() - old.size()) + ext;
}

UString IncludeTrailingPathDelimiter(const UString& s) {
  // Adds one delimiter unless the last character already is '/' or '\\'; an empty string becomes
  // just PathDelim.
  if (!s.empty() && IsPathDelim(s.back())) return s;
  return s + PathDelim;
}

UString ExcludeTrailingPathDelimiter(const UString& s) {
  // A lone delimiter stays, so a root is kept.
  if (s.size() > 1 && IsPathDelim(s.back())) return s.substr(0, s.size() - 1);
  return s;
}

bool ForceDirectories(const UString& dir) {
  if (dir.empty()) return false;
  // The error_code overloads report failures instead of throwing; the result is whether a folder
  // exists at the path afterwards.
  std::error_code ec;
  const std::filesystem::path p(FileNameToNative(ExcludeTrailingPathDelimiter(dir)));
  if (std::filesystem::is_directory(p, ec)) return true;
  std::filesystem::create_directories(p, ec);
  return std::filesystem::is_directory(p, ec);
}

UString GetCurrentDir() {
  std::error_code ec;
  const auto p = std::filesystem::current_path(ec);
  // Empty when the current folder cannot be determined.
  if (ec) return UString();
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
  // A top byte of 0xFF marks a system colour whose index sits in the low byte; indices past the
  // table give 0, and any other value keeps its low 24 bits.
  if ((color & 0xFF000000u) == 0xFF000000u) {
    const std::uint32_t index = color & 0xFFu;
    return index < std::size(kSystemColors) ? kSystemColors[index] : 0;
  }
  return color & 0x00FFFFFFu;
}
