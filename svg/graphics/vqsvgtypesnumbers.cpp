/*
 * Reads numbers and lengths out of SVG attribute texts and writes lengths back as text.
 * SVGTryStrToFloat checks the number grammar itself and hands only the accepted characters,
 * rebuilt as ASCII, to std::from_chars; the Inf, raising and length readers all rest on it. A
 * length text goes through SuffixToUnit, then SVGLengthNumberText, and its number is scaled by the
 * factor table entry for its unit. ParsePixelsInRange reads percentages again against a min..max
 * range. ParseDashArray chains SplitNumbers, CleanStrings and ParsePixelsInRange and fills three
 * parallel arrays, one entry per piece.
 */
#include "svg/graphics/vqsvgtypesnumbers.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/rtl.h"

namespace {

// Only A-Z are folded, by adding 32; every other code unit, including non-ASCII letters, passes
// unchanged.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool InSet(char16_t c, UStringView set) { return set.find(c) != UStringView::npos; }

}  // namespace

UString SVGTrim(const UString& text) { return Trim(text); }

bool SVGSameText(UStringView a, UStringView b) {
  // Texts of different lengths never match, which also lets the loop index both views with the
  // same i.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool SVGStartsText(UStringView text, UStringView prefix) {
  // The size test stops a text shorter than the prefix from being compared at all.
  return text.size() >= prefix.size() && SVGSameText(text.substr(0, prefix.size()), prefix);
}

bool SVGTryStrToFloat(const UString& text, float& value) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == u' ') ++i;
  while (n > i && text[n - 1] == u' ') --n;
  // ascii collects a normalized copy for from_chars: a leading '+' is dropped because from_chars
  // does not accept it, and the exponent letter is always written as 'e'.
  std::string ascii;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') ascii += '-';
    ++i;
  }
  // digits counts mantissa digits on both sides of the point, so "5." and ".5" pass while "." or
  // "-" alone fail below.
  int digits = 0;
  while (i < n && IsAsciiDigit(text[i])) ascii += static_cast<char>(text[i++]), ++digits;
  if (i < n && text[i] == u'.') {
    ascii += '.';
    ++i;
    while (i < n && IsAsciiDigit(text[i])) ascii += static_cast<char>(text[i++]), ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ascii += 'e';
    ++i;
    // The exponent sign is copied as it stands; from_chars accepts both '+' and '-' there.
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ascii += static_cast<char>(text[i++]);
    int expDigits = 0;
    while (i < n && IsAsciiDigit(text[i])) ascii += static_cast<char>(text[i++]), ++expDigits;
    if (expDigits == 0) return false;
  }
  // Anything left over rejects the whole text, so "12px" or "1 2" give false; only blanks at the
  // ends were stripped.
  if (i != n) return false;
  double d = 0;
  const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), d, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // A tiny magnitude underflows to zero; a huge one is out of the float range.
    const auto e = ascii.find('e');
    // Only an exponent that starts with '-' counts as underflow: "1e-400" gives 0 and true,
    // "1e400" gives false.
    if (e != std::string::npos && ascii.size() > e + 1 && ascii[e + 1] == '-') {
      value = 0;
      return true;
    }
    return false;
  }
  if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size()) return false;
  // The negated <= also rejects NaN; 3.4028235e38 is the largest float, so "1e39" fits a double
  // but is refused here instead of turning into infinity.
  if (!(std::fabs(d) <= 3.4028235e38)) return false;
  value = static_cast<float>(d);
  return true;
}

float SVGStrToFloat(const UString& text) {
  float v = 0;
  if (!SVGTryStrToFloat(text, v))
    throw EConvertError(u"'" + text + u"' ist kein g\u00FCltiger Gleitkommawert");
  return v;
}

bool SVGTryStrToFloatInf(const UString& text, float& value) {
  // The trimmed copy serves only the keyword compare; the numeric path gets the original text,
  // which SVGTryStrToFloat strips of blanks itself.
  const UString t = SVGTrim(text);
  if (SVGSameText(t, u"Infinity")) {
    value = 100000000.0f;
    return true;
  }
  if (SVGSameText(t, u"-Infinity")) {
    value = -100000000.0f;
    return true;
  }
  return SVGTryStrToFloat(text, value);
}

// Each pass skips delimiters from p and extends the piece from s until a delimiter, a sign that is
// not first and not after e/E, or a second dot. Trace "1-2": the piece at 1 stops at '-', giving
// "1"; the next starts at '-' and runs to the end, giving "-2".
TSVGStrings SplitNumbers(const UString& text, UStringView delimiters) {
  TSVGStrings result;
  const std::size_t len = text.size();
  if (len == 0) return result;
  // 1-based positions as the algorithm is stated; ch(k) is the character at k.
  auto ch = [&](std::size_t k) { return text[k - 1]; };
  std::size_t p = 1, s = 1;
  for (;;) {
    s = p;
    while (s <= len && InSet(ch(s), delimiters)) ++s;
    // the end of the piece that starts at s
    std::size_t e = s;
    bool hasDot = false;
    while (e <= len) {
      const char16_t c = ch(e);
      if (InSet(c, delimiters)) break;
      // A sign or dot right after e/E belongs to the exponent, so "1e-5" stays one piece.
      const bool afterExp = e > s && (ch(e - 1) == u'e' || ch(e - 1) == u'E');
      if ((c == u'+' || c == u'-') && e != s && !afterExp) break;
      if (c == u'.') {
        // A second dot opens a new piece: "1.5.5" gives "1.5" and ".5".
        if (hasDot && !afterExp) break;
        hasDot = true;
      }
      ++e;
    }
    // The loop stops once a piece would start at or after the last character; that last character
    // is then handled after the loop.
    if (s >= len) break;
    result.push_back(text.substr(s - 1, e - s));
    p = e;
  }
  // A lone last character survives only as a digit: "12 3" gives "12" and "3", while "1 a" drops
  // the "a".
  if (s == len && IsAsciiDigit(ch(s))) result.push_back(UString(1, ch(s)));
  return result;
}

TSVGStrings CleanStrings(const TSVGStrings& strings) {
  TSVGStrings result;
  for (const UString& s : strings) {
    UString t = SVGTrim(s);
    if (!t.empty()) result.push_back(std::move(t));
  }
  return result;
}

TSVGUnit SuffixToUnit(const UString& text) {
  // Texts of one character or none have no two-character suffix; this check also keeps substr(size
  // - 2) in range.
  if (text.size() <= 1) return suNone;
  const UStringView last2 = UStringView(text).substr(text.size() - 2);
  static constexpr std::array<std::pair<UStringView, TSVGUnit>, 8> suffixes = {{{u"px", suPixels},
                                                                                 {u"pt", suPoints},
                                                                                 {u"pc", suPicas},
                                                                                 {u"mm", suMillimeters},
                                                                                 {u"cm", suCentimeters},
                                                                                 {u"in", suInches},
                                                                                 {u"em", suFontSize},
                                                                                 {u"ex", suFontXHeight}}};
  for (const auto& [suffix, unit] : suffixes)
    if (SVGSameText(last2, suffix)) return unit;
  // A '%' in either of the last two places counts, once no letter suffix has matched.
  if (last2[1] == u'%' || last2[0] == u'%') return suPercent;
  return suNone;
}

UString SVGLengthNumberText(const UString& text, TSVGUnit unit) {
  const std::size_t cut = SVGUnitNames[unit].size();
  // A suffix as long as the text or longer leaves an empty string, which then fails to parse.
  return cut >= text.size() ? UString() : text.substr(0, text.size() - cut);
}

float LengthTextToPixels(const UString& text, TSVGUnit& unit, const TSVGUnitFactors& factors, float def) {
  const UString t = SVGTrim(text);
  if (t.empty()) return def;
  unit = SuffixToUnit(t);
  float v = 0;
  // A failed number falls back to def but is still multiplied by the unit's factor.
  if (!SVGTryStrToFloatInf(SVGLengthNumberText(t, unit), v)) v = def;
  return v * factors[unit];
}

float ParsePixelsInRange(const UString& text, TSVGUnit& unit, const TSVGUnitFactors& factors, float max, float min,
                         float def) {
  const float pixels = LengthTextToPixels(text, unit, factors, def);
  const UString t = SVGTrim(text);
  // Only percentages are recomputed; for them the value from LengthTextToPixels is discarded and
  // no factor applies.
  if (t.empty() || unit != suPercent) return pixels;
  float p = 0;
  // The last character is taken as the '%': "50%" with min 0 and max 200 gives 0 + 200 * 50 / 100
  // = 100.
  if (!SVGTryStrToFloat(t.substr(0, t.size() - 1), p)) return def;
  return min + (max - min) * p / 100.0f;
}

UString FormatSVGLength(TSVGUnit unit, const UString& numberFormat, float value) {
  UString s = FormatFloat(numberFormat, value, GraphicsFormatSettings());
  // Pixels and unitless values are written as the bare number; every other unit appends its name.
  if (unit != suNone && unit != suPixels) s += UString(SVGUnitNames[unit]);
  return s;
}

UString FormatSVGValue(bool isPercent, TSVGUnit unit, const UString& numberFormat, float max, float min, float value) {
  // Here the percentage is a fraction, not a hundredth: 0.5 with min 0 and max 200 gives 100.
  if (isPercent) value = min + (max - min) * value;
  return FormatSVGLength(unit, numberFormat, value);
}

void ParseDashArray(const UString& text, std::vector<bool>& percentFlags, TSVGUnits& units, std::vector<float>& values,
                    float max, float min, const TSVGUnitFactors& factors) {
  const TSVGStrings pieces = CleanStrings(SplitNumbers(text, kSVGNumberDelimiters));
  percentFlags.assign(pieces.size(), false);
  units.assign(pieces.size(), suNone);
  values.assign(pieces.size(), 0.0f);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    TSVGUnit unit = suNone;
    // Default 0, so a piece that does not parse becomes a zero-length entry.
    values[i] = ParsePixelsInRange(pieces[i], unit, factors, max, min, 0);
    units[i] = unit;
    percentFlags[i] = unit == suPercent;
  }
  // An odd count is doubled, so "5 3 2" becomes 5 3 2 5 3 2; percentFlags and units keep the count
  // of pieces.
  if (values.size() % 2 == 1) {
    const std::vector<float> copy = values;
    values.insert(values.end(), copy.begin(), copy.end());
  }
}
