// Run-time functions on numbers: format settings, integers and floating point as text and
// back, and rounding.
#include "platform/rtl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtlchars.h"

using rtl_detail::AsciiUpper;
using rtl_detail::IsDigit;

namespace {

// ---- decimal digits of a floating-point value ----------------------------------------------

// value = 0.Digits * 10^Exponent; Digits has no leading or trailing zeros and is empty for 0.
struct FloatRec {
  // Read before the infinity check so that SpecialText can print "-INF"; forced back to false for
  // zero and for values that round away to no digits, so a signed zero is never printed.
  bool Negative = false;
  bool Nan = false;
  bool Inf = false;
  // Power of ten applied to 0.Digits: 1234.5 is Digits "12345" with Exponent 4, and 0.0012 is
  // Digits "12" with Exponent -2.
  int Exponent = 0;
  // ASCII '0' to '9' characters; callers read them through DigitAt, which supplies '0' outside the
  // string.
  std::string Digits;
};

// Keeps the first `keep` digits, rounding the rest half away from zero.
void RoundDigits(std::string& d, int& exponent, int keep) {
  if (keep >= static_cast<int>(d.size())) return;
  // A negative keep means every digit lies below the rounding place, so the value becomes zero;
  // callers treat empty Digits as 0.
  if (keep < 0) {
    d.clear();
    return;
  }
  // Only the first dropped digit is tested, and that is enough: the dropped tail is at least one
  // half exactly when that digit is 5 or more.
  const bool up = d[static_cast<std::size_t>(keep)] >= '5';
  d.resize(static_cast<std::size_t>(keep));
  if (!up) return;
  // Carry through trailing 9s: "1999" with keep 2 keeps "19", and the carry turns it into "20".
  int i = keep - 1;
  while (i >= 0 && d[static_cast<std::size_t>(i)] == '9') {
    d[static_cast<std::size_t>(i)] = '0';
    --i;
  }
  // Every kept digit was 9, or keep was 0, so a new leading 1 is added and the exponent grows by
  // one: "999" with keep 1 gives "10", and "6" with Exponent 0 and keep 0 gives "1" with Exponent
  // 1, i.e. 0.6 rounded to 1.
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
  // Extended is narrowed to double here, so no more than double precision reaches the digits.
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
  if (v == 0) {
    r.Negative = false;
    return r;
  }
  // Sixteen digits after the point in scientific form give 17 significant digits; 0.15 comes out
  // as "1.4999999999999999e-01". Sixty-four chars hold that with room for sign and exponent.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 16);
  const char* p = buf;
  const char* end = res.ptr;
  std::string digits;
  // Collects the mantissa digits without the point: "14999999999999999" for the example.
  while (p < end && *p != 'e') {
    if (*p != '.') digits.push_back(*p);
    ++p;
  }
  int e = 0;
  if (p < end) {
    ++p;
    if (*p == '+') ++p;
    // The '+' is skipped because from_chars does not accept it; "-01" gives -1.
    std::from_chars(p, end, e);
  }
  // to_chars yields d.ddd times 10^e while the record wants 0.dddd times 10^Exponent, hence plus
  // one: 0.15 gets Exponent 0.
  r.Exponent = e + 1;
  precision = std::clamp(precision, 1, 17);
  // First rounding, to significant digits: for 0.15 with precision 15 the sixteenth digit is '9',
  // so the digits round up to "150000000000000".
  RoundDigits(digits, r.Exponent, precision);
  // Second rounding, counted from the point: keep is Exponent plus decimals, so 2.345 (Exponent 1)
  // with decimals 2 keeps three digits. Keep may be zero or negative for small values, which
  // RoundDigits turns into 1 or 0.
  if (decimals < 9999) RoundDigits(digits, r.Exponent, r.Exponent + decimals);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // The trim above restores the no-trailing-zero rule, giving "15" for 0.15; an empty result means
  // the value rounded to zero and is stored as positive with Exponent 0.
  if (digits.empty()) {
    r.Exponent = 0;
    r.Negative = false;
  }
  r.Digits = std::move(digits);
  return r;
}

// Digit i of 0.Digits, counted from 0; positions before or after the stored digits read as '0',
// which lets callers pad integer and fraction places without bounds checks.
char16_t DigitAt(const FloatRec& r, int i) {
  return (i >= 0 && i < static_cast<int>(r.Digits.size())) ? static_cast<char16_t>(r.Digits[static_cast<std::size_t>(i)])
                                                         : u'0';
}

UString SpecialText(const FloatRec& r) {
  if (r.Nan) return u"NAN";
  return r.Negative ? u"-INF" : u"INF";
}

// Sign, then the magnitude padded with zeros to minDigits: exp 3 with forcePlus and minDigits 3
// gives "+003", and exp -7 with no force and minDigits 0 gives "-7".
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
  // Scientific when the integer part needs more than precision digits, or when the first
  // significant digit lies more than three places after the point: 1.5e-7 (Digits "15", Exponent
  // -6) prints "1.5E-7", while 0.0001 (Exponent -3) still prints in fixed form.
  if (r.Exponent > precision || r.Exponent < -3) {
    out += DigitAt(r, 0);
    if (n > 1) {
      out += fs.DecimalSeparator;
      for (int i = 1; i < n; ++i) out += DigitAt(r, i);
    }
    out += u'E';
    // The record counts from 0.d and the printed exponent from d.ddd, hence minus one.
    out += ExponentText(r.Exponent - 1, false, 0);
    return out;
  }
  if (r.Exponent <= 0) {
    out += u'0';
  } else {
    for (int i = 0; i < r.Exponent; ++i) out += DigitAt(r, i);
  }
  // Digits exist past the integer ones; for 0.001 (Digits "1", Exponent -2) the two loops write
  // "00" and then "1".
  if (n > r.Exponent) {
    out += fs.DecimalSeparator;
    for (int i = r.Exponent; i < 0; ++i) out += u'0';
    for (int i = std::max(r.Exponent, 0); i < n; ++i) out += DigitAt(r, i);
  }
  return out;
}

// Integer digits of r, with thousand separators when `thousands`.
UString IntegerPart(const FloatRec& r, bool thousands, const TFormatSettings& fs) {
  if (r.Exponent <= 0) return u"0";
  UString out;
  for (int i = 0; i < r.Exponent; ++i) {
    out += DigitAt(r, i);
    // A separator follows when the count of digits still to come is a positive multiple of three:
    // Exponent 7 with Digits "1234567" gives "1.234.567" under SystemDefault.
    const int rest = r.Exponent - 1 - i;
    if (thousands && rest > 0 && rest % 3 == 0) out += fs.ThousandSeparator;
  }
  return out;
}

// Exactly `digits` places after the point, padded with '0' past the stored digits, so 2.5 with 3
// places gives "500".
UString FractionPart(const FloatRec& r, int digits) {
  UString out;
  for (int i = 0; i < digits; ++i) out += DigitAt(r, r.Exponent + i);
  return out;
}

}  // namespace

// ---- Format settings -------------------------------------------------------------------

TFormatSettings TFormatSettings::SystemDefault() {
  // Fixed values; nothing is read from the system here, and the currency fields are left as
  // default-constructed.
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
  // Built from SystemDefault, so only the two separators and the long date format differ.
  TFormatSettings fs = SystemDefault();
  fs.DecimalSeparator = u'.';
  fs.ThousandSeparator = u' ';
  fs.LongDateFormat = u"dd.mm.yyyy";
  return fs;
}

TFormatSettings& FormatSettings() {
  // One object shared by every caller of FormatSettings(); it is built on first use, and changes
  // made through the returned reference are seen by all later callers.
  static TFormatSettings settings = TFormatSettings::SystemDefault();
  return settings;
}

// ---- Integers --------------------------------------------------------------------------

UString IntToStr(std::int64_t value) {
  // Thirty-two chars hold the longest int64 text, which is 20 chars with the minus sign.
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return UString(buf, res.ptr);
}

UString UIntToStr(std::uint64_t value) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return UString(buf, res.ptr);
}

// digits is a minimum width and longer values are never cut; to_chars writes lower-case hex, which
// is upper-cased: IntToHex(255, 4) gives "00FF".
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
  // Trim removes every char at or below space, so tabs and newlines around the number are
  // accepted.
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
  // Empty text, or a sign or prefix with nothing after it, fails.
  if (i >= s.size()) return false;
  // Largest magnitude allowed: for 32 bits, decimal allows 2147483647, or 2147483648 after '-',
  // and hex allows 0xFFFFFFFF. The 64-bit case is special because shifting by 64 is not defined.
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
    // The check comes before the multiply: v*base+d stays within limit exactly when v <=
    // (limit-d)/base, so the unsigned arithmetic never wraps.
    if (v > (limit - d) / base) return false;
    v = v * base + d;
  }
  // For 32 bits, hex text is read as a 32-bit pattern and sign-extended, so "$FFFFFFFF" gives -1.
  if (hex && bits == 32) v = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v))));
  std::int64_t r = static_cast<std::int64_t>(v);
  // Negation is done in unsigned arithmetic, so the magnitude 2^63 from "-9223372036854775808"
  // becomes the int64 minimum without signed overflow.
  if (neg) r = static_cast<std::int64_t>(0 - v);
  out = r;
  return true;
}

}  // namespace

// With 32 bits ParseInteger keeps the result within int range, so the narrowing cast loses
// nothing.
bool TryStrToInt(const UString& s, int& value) {
  std::int64_t v;
  if (!ParseInteger(s, 32, v)) return false;
  value = static_cast<int>(v);
  return true;
}

bool TryStrToInt64(const UString& s, std::int64_t& value) { return ParseInteger(s, 64, value); }

int StrToInt(const UString& s) {
  int v;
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
  // General form with 15 significant digits, so 0.15 prints as "0,15" under SystemDefault rather
  // than in its 17-digit form.
  return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, fs);
}

UString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  // FloatToDecimal clamps again to 17, so 18 behaves as 17 for the digits but still raises the
  // point where fixed form switches to general.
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
      // Exactly `precision` digits are printed, with zeros past the stored ones: 1234.5 with
      // precision 4 and 3 exponent digits gives "1,235E+003" under SystemDefault.
      out += DigitAt(r, 0);
      if (precision > 1) {
        out += fs.DecimalSeparator;
        for (int i = 1; i < precision; ++i) out += DigitAt(r, i);
      }
      out += u'E';
      // Zero has no digits and would otherwise get exponent -1, so it is forced to 0.
      out += ExponentText(r.Digits.empty() ? 0 : r.Exponent - 1, true, std::clamp(digits, 0, 4));
      return out;
    }
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
      digits = std::clamp(digits, 0, 18);
      const FloatRec r = FloatToDecimal(value, precision, digits);
      if (r.Nan || r.Inf) return SpecialText(r);
      // A value with more integer digits than precision cannot be shown in fixed form and falls
      // back to the general form: 1e20 with precision 15 prints "1E20".
      if (r.Exponent > precision) return FormatGeneral(FloatToDecimal(value, precision, 9999), precision, fs);
      UString number = IntegerPart(r, format != TFloatFormat::ffFixed, fs);
      if (digits > 0) number += fs.DecimalSeparator + FractionPart(r, digits);
      if (format == TFloatFormat::ffCurrency) {
        // Where CurrencyString goes: 0 before, 1 after, 2 before with a space, and any other value
        // after with a space.
        switch (fs.CurrencyFormat) {
          case 0: number = fs.CurrencyString + number; break;
          case 1: number = number + fs.CurrencyString; break;
          case 2: number = fs.CurrencyString + u' ' + number; break;
          default: number = number + u' ' + fs.CurrencyString; break;
        }
      }
      // The minus goes before any currency string; r.Negative is already false for values that
      // rounded to zero.
      return r.Negative ? u'-' + number : number;
    }
  }
  return UString();
}

namespace {

struct Picture {
  int IntPlaces = 0;     // '0' and '#' before the decimal point
  // "#0.00" gives IntPlaces 2 with the first '0' at index 1, so MinInt is 1.
  int MinInt = 0;        // integer digits always shown (from the first '0')
  int FracPlaces = 0;    // '0' and '#' after the point
  int MinFrac = 0;       // fraction digits always shown (up to the last '0')
  bool Thousands = false;
  bool Scientific = false;
};

// Splits a FormatFloat picture into its ';' sections (quoted text kept whole).
std::vector<UString> SplitSections(const UString& format) {
  // Starts with one entry, so a format with no ';' still yields one section; a ';' inside quotes
  // stays in its section, and the quote chars stay in the text for ApplyPicture.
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

// Quoted text is skipped, and an unclosed quote ends the scan. "#,##0.0#" gives IntPlaces 4,
// MinInt 1, FracPlaces 2, MinFrac 1 and Thousands.
Picture Analyze(const UString& sec) {
  Picture p;
  bool point = false;
  int firstZero = -1;
  for (std::size_t i = 0; i < sec.size(); ++i) {
    const char16_t c = sec[i];
    if (c == u'\'' || c == u'"') {
      const std::size_t close = sec.find(c, i + 1);
      if (close == UString::npos) break;
      i = close;
    } else if (c == u'0' || c == u'#') {
      if (!point) {
        if (c == u'0' && firstZero < 0) firstZero = p.IntPlaces;
        ++p.IntPlaces;
      } else {
        ++p.FracPlaces;
        // MinFrac follows the last '0', so any '#' before that '0' is forced to print as well.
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
  // Every placeholder from the first '0' up to the point is a required digit.
  if (firstZero >= 0) p.MinInt = p.IntPlaces - firstZero;
  return p;
}

UString ApplyPicture(const UString& sec, const Picture& pic, const FloatRec& r, int expValue, bool minus,
                     const TFormatSettings& fs) {
  const int intDigits = r.Digits.empty() ? 0 : std::max(r.Exponent, 0);
  const int totalInt = std::max(intDigits, pic.MinInt);
  // fracPrint lies between MinFrac and FracPlaces: "0.0#" prints 2.5 as "2,5" and 2.25 as "2,25"
  // under SystemDefault.
  const int fracAvail = std::max(0, static_cast<int>(r.Digits.size()) - r.Exponent);
  const int fracPrint = std::min(pic.FracPlaces, std::max(pic.MinFrac, fracAvail));
  UString out;
  if (minus) out += u'-';
  // integer digit k counted from the point (1 = units)
  auto intDigit = [&](int k) { return DigitAt(r, r.Exponent - k); };
  auto emitInt = [&](int k) {
    out += intDigit(k);
    // The separator follows the digit whose place number k is 4, 7, 10 and so on, i.e. every third
    // place left of the units.
    if (pic.Thousands && k > 1 && (k - 1) % 3 == 0) out += fs.ThousandSeparator;
  };
  int intSeen = 0;
  int fracSeen = 0;
  bool point = false;
  bool leadingDone = false;
  // Runs once, at the first integer placeholder or at the point, and writes the digits that do not
  // fit the picture: 123 with picture "0" writes "12" here, and the placeholder then writes "3".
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
      // Placeholders map right-aligned onto the digits, the last integer placeholder being k=1.
      // Places above totalInt print nothing, so "##0" shows 5 as "5" and "#" shows no integer
      // digit for 0.5.
      const int k = pic.IntPlaces - intSeen;
      ++intSeen;
      if (k <= totalInt) emitInt(k);
    } else if (c == u'.' && !point) {
      point = true;
      // Leading digits still print when the picture has no integer placeholders, as in ".00".
      emitLeading(0);
      // The separator is left out when no fraction place will print.
      if (fracPrint > 0) out += fs.DecimalSeparator;
    } else if ((c == u'0' || c == u'#') && point) {
      ++fracSeen;
      if (fracSeen <= fracPrint) out += DigitAt(r, r.Exponent + fracSeen - 1);
    } else if (c == u',' || c == u'.') {
      // grouping flag, or a second point: no output of their own
    } else if ((c == u'E' || c == u'e') && pic.Scientific && i + 1 < sec.size() &&
               (sec[i + 1] == u'+' || sec[i + 1] == u'-')) {
      emitLeading(0);
      // The '0's after "E+" or "E-" set the minimum exponent width, capped at 4; '+' forces a plus
      // sign, while '-' shows only a minus.
      int zeros = 0;
      std::size_t j = i + 2;
      while (j < sec.size() && sec[j] == u'0') {
        ++zeros;
        ++j;
      }
      out += c;
      out += ExponentText(expValue, sec[i + 1] == u'+', std::min(zeros, 4));
      // Resumes after the exponent digits; the loop's increment moves past j-1.
      i = j - 1;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

UString FormatFloat(const UString& format, Extended value, const TFormatSettings& fs) {
  // NaN, infinities and an empty picture fall back to FloatToStr's general form.
  if (std::isnan(static_cast<double>(value)) || std::isinf(static_cast<double>(value)) || format.empty())
    return FloatToStr(value, fs);
  const std::vector<UString> sections = SplitSections(format);
  // A section counts only when it is present and not empty, so "0.00;;" uses the first section for
  // negatives and zeros too.
  auto sectionOr = [&](std::size_t i) -> const UString* {
    return (i < sections.size() && !sections[i].empty()) ? &sections[i] : nullptr;
  };
  const UString* sec = &sections[0];
  bool minusPrefix = true;
  bool isZeroSection = false;
  // The second section serves negatives and carries its own sign, so no minus is added; the third
  // serves an exact zero.
  if (value < 0 && sectionOr(1)) {
    sec = sectionOr(1);
    minusPrefix = false;
  } else if (value == 0 && sectionOr(2)) {
    sec = sectionOr(2);
    isZeroSection = true;
  }
  // At most two passes; the second runs only after switching to the zero section.
  for (int pass = 0; pass < 2; ++pass) {
    const Picture pic = Analyze(*sec);
    FloatRec r;
    int expValue = 0;
    if (pic.Scientific) {
      // The significant digits cover all placeholders; setting Exponent to IntPlaces puts that
      // many digits before the point, and expValue carries the rest: "0.00E+00" with 1234 gives
      // Digits "123" and expValue 3, printed "1,23E+03".
      r = FloatToDecimal(value, std::max(1, std::min(pic.IntPlaces + pic.FracPlaces, 17)), 9999);
      if (!r.Digits.empty()) {
        expValue = r.Exponent - pic.IntPlaces;
        r.Exponent = pic.IntPlaces;
      }
    } else {
      r = FloatToDecimal(value, 15, pic.FracPlaces);
    }
    // A nonzero value that rounds to nothing, such as 0.001 under "0.00", uses the zero section
    // when there is one.
    if (r.Digits.empty() && !isZeroSection && sectionOr(2)) {
      sec = sectionOr(2);
      isZeroSection = true;
      continue;
    }
    // No minus for values that rounded to zero, so "-0,00" is not produced.
    return ApplyPicture(*sec, pic, r, expValue, minusPrefix && r.Negative && !r.Digits.empty(), fs);
  }
  return UString();
}

namespace {

// Parses a decimal number: blanks around, sign, digits with fs.DecimalSeparator, exponent.
bool ParseFloat(const UString& text, double& value, const TFormatSettings& fs) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] <= u' ') ++i;
  while (n > i && text[n - 1] <= u' ') --n;
  // s gets an ASCII copy for from_chars: a '+' is dropped because from_chars rejects it, and the
  // settings' separator becomes '.'.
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
  // With a nonzero integer part lead is its digit count ("00012" gives 3); otherwise the fraction
  // loop sets it from the first nonzero place, so "0.005" gives -2.
  lead = intCount;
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
  // At least one digit is needed in either part: "." and "-" fail, while "5." and ".5" pass.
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
      // The cap keeps exp from overflowing on very long exponents; a value that large already
      // settles underflow against overflow.
      if (exp < 100000) exp = exp * 10 + (text[i] - u'0');
      ++i;
    }
    if (i == start) return false;
    if (s[s.find('e') + 1] == '-') exp = -exp;
  }
  if (i != n) return false;
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ptr != s.data() + s.size()) return false;
  // from_chars reports both overflow and underflow as out of range, and lead plus exp tells them
  // apart: "1e-400" gives 1-400 < 0 and becomes a signed zero, while "1e400" gives 401 and fails.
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

// Parsing is done in double, so the Extended result carries no more than double precision.
bool TryStrToFloat(const UString& s, Extended& value, const TFormatSettings& fs) {
  double v;
  if (!ParseFloat(s, v, fs)) return false;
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
  // NaN maps to the lowest int64, and values at or past either end saturate instead of overflowing
  // the cast.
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

// Rounds toward zero: -2.7 gives -2.
std::int64_t Trunc(Extended x) { return ClampToInt64(std::trunc(x)); }

// Keeps the sign of x: Frac(-2.7) is about -0.7.
Extended Frac(Extended x) { return x - std::trunc(x); }

Extended Int(Extended x) { return std::trunc(x); }

// Computes a*b/c rounded half away from zero, using a 64-bit product so that a*b cannot overflow
// int; a zero divisor and a result outside int both return -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t p = static_cast<std::int64_t>(a) * b;
  std::int64_t q = p / c;
  const std::int64_t rem = p % c;
  // Twice the remainder at least |c| moves q one step away from zero, in the direction of the
  // quotient's sign: 5*1/2 gives 3, and -5*1/2 gives -3.
  if (2 * (rem < 0 ? -rem : rem) >= (c < 0 ? -static_cast<std::int64_t>(c) : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(q);
}
