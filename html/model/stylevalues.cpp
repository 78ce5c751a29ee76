/*
 * Turns style texts and variants into the numbers layout uses. TPropValue converts between its
 * four kinds. ParseCssColor resolves colour keywords, system colours, hexadecimal forms and rgb()
 * into a TColor, using a sorted name list built once and a one-entry cache. SplitNumberAndUnit
 * feeds LengthToPixels, which scales a number by its unit. The box converters walk a TVMarginArray
 * in index order and fill the matching TMarginArray entries, with the sentinels UnsetValue,
 * AutoValue and ParagraphMarginValue for values that are no length. The string-to-enumeration
 * readers rely on their name tables being in enumeration order.
 */
#include "html/model/stylevalues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "html/model/colorreduce.h"
#include "platform/gui/guiplatform.h"
#include "platform/rtl.h"

// Returning a function-local static empty string lets a caller keep the reference even when the
// value holds no text.
const UString& TPropValue::Text() const {
  static const UString kEmpty;
  return IsText() ? std::get<UString>(v_) : kEmpty;
}

// An integer is cast to int, so a colour's 32-bit pattern stored through FromColor comes back
// unchanged. A float rounds. Text must be a whole integer after trimming, else 0. Unassigned gives
// 0.
int TPropValue::AsInteger() const {
  if (IsInteger()) return static_cast<int>(Int());
  if (IsFloat()) {
    const double d = std::get<double>(v_);
    // Written as a negated less-than so that NaN, as well as any value at or beyond the int range,
    // falls through to 0.
    if (!(std::fabs(d) < 2147483647.0)) return 0;
    return static_cast<int>(Round(d));
  }
  if (IsText()) return StrToIntDef(Trim(Text()), 0);
  return 0;
}

double TPropValue::AsFloat() const {
  if (IsInteger()) return static_cast<double>(Int());
  if (IsFloat()) return std::get<double>(v_);
  if (IsText()) {
    Extended v = 0;
    UString unit;
    // Text counts only when it is a bare number: "1.5" gives 1.5, while "1.5em" or "auto" give 0.
    if (SplitNumberAndUnit(Text(), v, unit) && unit.empty()) return static_cast<double>(v);
  }
  return 0;
}

int StylePixelsPerInch() { return ScreenPixelsPerInch(); }

namespace {

struct ColorName {
  const char16_t* name;
  TColor color;
};

// CSS colour keywords as #RRGGBB, turned into 0x00BBGGRR when the list is built.
constexpr ColorName kRgbNames[] = {
    {u"aliceblue", 0xF0F8FF}, {u"antiquewhite", 0xFAEBD7}, {u"aqua", 0x00FFFF},
    {u"aquamarine", 0x7FFFD4}, {u"azure", 0xF0FFFF}, {u"beige", 0xF5F5DC},
    {u"bisque", 0xFFE4C4}, {u"black", 0x000000}, {u"blanchedalmond", 0xFFEBCD},
    {u"blue", 0x0000FF}, {u"blueviolet", 0x8A2BE2}, {u"brown", 0xA52A2A},
    {u"burlywood", 0xDEB887}, {u"cadetblue", 0x5F9EA0}, {u"chartreuse", 0x7FFF00},
    {u"chocolate", 0xD2691E}, {u"coral", 0xFF7F50}, {u"cornflowerblue", 0x6495ED},
    {u"cornsilk", 0xFFF8DC}, {u"crimson", 0xDC143C}, {u"cyan", 0x00FFFF},
    {u"darkblue", 0x00008B}, {u"darkcyan", 0x008B8B}, {u"darkgoldenrod", 0xB8860B},
    {u"darkgray", 0xA9A9A9}, {u"darkgreen", 0x006400}, {u"darkgrey", 0xA9A9A9},
    {u"darkkhaki", 0xBDB76B}, {u"darkmagenta", 0x8B008B}, {u"darkolivegreen", 0x556B2F},
    {u"darkorange", 0xFF8C00}, {u"darkorchid", 0x9932CC}, {u"darkred", 0x8B0000},
    {u"darksalmon", 0xE9967A}, {u"darkseagreen", 0x8FBC8F}, {u"darkslateblue", 0x483D8B},
    {u"darkslategray", 0x2F4F4F}, {u"darkslategrey", 0x2F4F4F}, {u"darkturquoise", 0x00CED1},
    {u"darkviolet", 0x9400D3}, {u"deeppink", 0xFF1493}, {u"deepskyblue", 0x00BFFF},
    {u"dimgray", 0x696969}, {u"dimgrey", 0x696969}, {u"dodgerblue", 0x1E90FF},
    {u"firebrick", 0xB22222}, {u"floralwhite", 0xFFFAF0}, {u"forestgreen", 0x228B22},
    {u"fuchsia", 0xFF00FF}, {u"gainsboro", 0xDCDCDC}, {u"ghostwhite", 0xF8F8FF},
    {u"gold", 0xFFD700}, {u"goldenrod", 0xDAA520}, {u"gray", 0x808080},
    {u"grey", 0x808080}, {u"green", 0x008000}, {u"greenyellow", 0xADFF2F},
    {u"honeydew", 0xF0FFF0}, {u"hotpink", 0xFF69B4}, {u"indianred", 0xCD5C5C},
    {u"indigo", 0x4B0082}, {u"ivory", 0xFFFFF0}, {u"khaki", 0xF0E68C},
    {u"lavender", 0xE6E6FA}, {u"lavenderblush", 0xFFF0F5}, {u"lawngreen", 0x7CFC00},
    {u"lemonchiffon", 0xFFFACD}, {u"lightblue", 0xADD8E6}, {u"lightcoral", 0xF08080},
    {u"lightcyan", 0xE0FFFF}, {u"lightgoldenrodyellow", 0xFAFAD2}, {u"lightgray", 0xD3D3D3},
    {u"lightgreen", 0x90EE90}, {u"lightgrey", 0xD3D3D3}, {u"lightpink", 0xFFB6C1},
    {u"lightsalmon", 0xFFA07A}, {u"lightseagreen", 0x20B2AA}, {u"lightskyblue", 0x87CEFA},
    {u"lightslategray", 0x778899}, {u"lightslategrey", 0x778899}, {u"lightsteelblue", 0xB0C4DE},
    {u"lightyellow", 0xFFFFE0}, {u"lime", 0x00FF00}, {u"limegreen", 0x32CD32},
    {u"linen", 0xFAF0E6}, {u"magenta", 0xFF00FF}, {u"maroon", 0x800000},
    {u"mediumaquamarine", 0x66CDAA}, {u"mediumblue", 0x0000CD}, {u"mediumorchid", 0xBA55D3},
    {u"mediumpurple", 0x9370DB}, {u"mediumseagreen", 0x3CB371}, {u"mediumslateblue", 0x7B68EE},
    {u"mediumspringgreen", 0x00FA9A}, {u"mediumturquoise", 0x48D1CC}, {u"mediumvioletred", 0xC71585},
    {u"midnightblue", 0x191970}, {u"mintcream", 0xF5FFFA}, {u"mistyrose", 0xFFE4E1},
    {u"moccasin", 0xFFE4B5}, {u"navajowhite", 0xFFDEAD}, {u"navy", 0x000080},
    {u"oldlace", 0xFDF5E6}, {u"olive", 0x808000}, {u"olivedrab", 0x6B8E23},
    {u"orange", 0xFFA500}, {u"orangered", 0xFF4500}, {u"orchid", 0xDA70D6},
    {u"palegoldenrod", 0xEEE8AA}, {u"palegreen", 0x98FB98}, {u"paleturquoise", 0xAFEEEE},
    {u"palevioletred", 0xDB7093}, {u"papayawhip", 0xFFEFD5}, {u"peachpuff", 0xFFDAB9},
    {u"peru", 0xCD853F}, {u"pink", 0xFFC0CB}, {u"plum", 0xDDA0DD},
    {u"powderblue", 0xB0E0E6}, {u"purple", 0x800080}, {u"red", 0xFF0000},
    {u"rosybrown", 0xBC8F8F}, {u"royalblue", 0x4169E1}, {u"saddlebrown", 0x8B4513},
    {u"salmon", 0xFA8072}, {u"sandybrown", 0xF4A460}, {u"seagreen", 0x2E8B57},
    {u"seashell", 0xFFF5EE}, {u"sienna", 0xA0522D}, {u"silver", 0xC0C0C0},
    {u"skyblue", 0x87CEEB}, {u"slateblue", 0x6A5ACD}, {u"slategray", 0x708090},
    {u"slategrey", 0x708090}, {u"snow", 0xFFFAFA}, {u"springgreen", 0x00FF7F},
    {u"steelblue", 0x4682B4}, {u"tan", 0xD2B48C}, {u"teal", 0x008080},
    {u"thistle", 0xD8BFD8}, {u"tomato", 0xFF6347}, {u"turquoise", 0x40E0D0},
    {u"violet", 0xEE82EE}, {u"wheat", 0xF5DEB3}, {u"white", 0xFFFFFF},
    {u"whitesmoke", 0xF5F5F5}, {u"yellow", 0xFFFF00}, {u"yellowgreen", 0x9ACD32},
};
// The assertions pin the table sizes, so an entry added or removed without updating the count
// stops the build.
static_assert(std::size(kRgbNames) == 147);

constexpr ColorName kSystemNames[] = {
    {u"background", 1}, {u"activecaption", 2}, {u"inactivecaption", 3}, {u"menu", 4},
    {u"window", 5}, {u"windowframe", 6}, {u"menutext", 7}, {u"activeborder", 10},
    {u"inactiveborder", 11}, {u"appworkSpace", 12}, {u"highlight", 13}, {u"highlighttext", 14},
    {u"buttonface", 15}, {u"windowtext", 8}, {u"buttonshadow", 16}, {u"graytext", 17},
    {u"buttontext", 18}, {u"inactivecaptiontext", 19}, {u"buttonhighlight", 20},
    {u"threeddarkshadow", 21}, {u"captiontext", 9}, {u"threedlightshadow", 20}, {u"infotext", 23},
    {u"infobackground", 24}, {u"scrollbar", 0}, {u"threedface", 15}, {u"threedhighlight", 22},
    {u"threedshadow", 16},
};
static_assert(std::size(kSystemNames) == 28);

using ColorList = std::vector<std::pair<UString, TColor>>;

// Built once, on first use. Each #RRGGBB keyword has its red and blue bytes swapped into TColor
// order, so red 0xFF0000 becomes 0x0000FF. System names become 0xFF000000 plus their number, and
// "transparent" maps to clNone.
const ColorList& ColorNameList() {
  static const ColorList list = [] {
    ColorList l;
    l.emplace_back(u"transparent", clNone);
    for (const ColorName& c : kRgbNames)
      l.emplace_back(c.name, ((c.color & 0xFF) << 16) | (c.color & 0xFF00) | ((c.color >> 16) & 0xFF));
    // Lower-casing here lets mixed-case table entries match the lower-cased texts FindColorName
    // receives.
    for (const ColorName& c : kSystemNames) l.emplace_back(LowerCase(c.name), 0xFF000000u | c.color);
    // The list must stay sorted with the same ordering that lower_bound uses in FindColorName, or
    // lookups miss entries.
    std::sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return l;
  }();
  return list;
}

// Names arrive lower-cased.
bool FindColorName(const UString& name, TColor& color) {
  const ColorList& l = ColorNameList();
  auto it = std::lower_bound(l.begin(), l.end(), name, [](const auto& e, const UString& n) { return e.first < n; });
  // lower_bound gives the first name not less than the search text; only an exact match counts.
  if (it == l.end() || it->first != name) return false;
  color = it->second;
  return true;
}

// The one-entry cache of the last successful conversion; no trimmed text starts with U+0001.
UString gLastColorText = u"\u0001";
TColor gLastColor = 0;

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// At most eight digits are read, so the value cannot overflow 32 bits. An empty text or any
// non-hex character fails.
bool ReadHex(const UString& s, std::uint32_t& value) {
  if (s.empty() || s.size() > 8) return false;
  value = 0;
  for (char16_t c : s) {
    const int d = HexValue(c);
    if (d < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return true;
}

// Reads one rgb() component. "40%" becomes 40 * 2.55 = 102 after rounding, a plain integer is
// taken as is, and anything unreadable becomes 0. The result is clamped, so 300 gives 255 and -5
// gives 0.
int RgbPart(const UString& part) {
  int v = 0;
  if (part.find(u'%') != UString::npos) {
    UString s = part;
    s.erase(std::remove(s.begin(), s.end(), u'%'), s.end());
    Extended f = 0;
    if (TryStrToFloat(Trim(s), f)) {
      const Extended scaled = f * 2.55L;
      // Huge percentages are saturated instead of cast to int, so 1e12% yields 255 and -1e12%
      // yields 0.
      v = std::fabs(scaled) < 1e9L ? static_cast<int>(Round(scaled)) : (scaled < 0 ? 0 : 255);
    }
  } else if (!TryStrToInt(part, v)) {
    v = 0;
  }
  return std::clamp(v, 0, 255);
}

// Lengths beyond the integer range are held at its ends.
int RoundPixels(Extended v) {
  // NaN gives 0; HUGE_VALL from an overflowing number lands on the int limits.
  if (std::isnan(v)) return 0;
  if (v > 2147483647.0L) return 2147483647;
  if (v < -2147483648.0L) return -2147483647 - 1;
  return static_cast<int>(Round(v));
}

}  // namespace

// Takes the text between the first "(" and the first ")". The first two commas split the
// components, and everything after the second comma stays in the blue part. Trace "(255, 128, 0)":
// r 255, g 128 and b 0 give 255 + 128*256 = 0x0080FF. Unlike hexadecimal colours, the result
// carries no PaletteColorFlag, and a missing component reads as 0.
bool ParseRgbFunction(const UString& S, TColor& Color) {
  const std::size_t open = S.find(u'(');
  const std::size_t close = S.find(u')');
  if (open == UString::npos || close == UString::npos) return false;
  // A ")" before the "(" leaves the inside empty, so all three parts read 0 and the result is
  // black while the call still succeeds.
  UString inner = close > open ? Trim(S.substr(open + 1, close - open - 1)) : UString();
  UString parts[3];
  for (int i = 0; i < 2; ++i) {
    const std::size_t comma = inner.find(u',');
    if (comma == UString::npos) {
      parts[i] = Trim(inner);
      inner.clear();
    } else {
      parts[i] = Trim(inner.substr(0, comma));
      inner.erase(0, comma + 1);
    }
  }
  parts[2] = Trim(inner);
  const int r = RgbPart(parts[0]), g = RgbPart(parts[1]), b = RgbPart(parts[2]);
  Color = static_cast<TColor>(r + g * 256 + b * 65536);
  return true;
}

bool ParseCssColor(const UString& S, bool NeedPound, TColor& Color) {
  if (S.empty()) return false;
  // Trimming and lower-casing first means "RED", " red " and "red" share one cache entry. Only
  // successful results are cached, so a failing text is parsed again each time.
  const UString text = LowerCase(Trim(S));
  if (text == gLastColorText) {
    Color = gLastColor;
    return true;
  }
  TColor result = 0;
  // Any text containing "rgb" takes the function path, with the text after those three letters.
  const std::size_t rgb = text.find(u"rgb");
  if (rgb != UString::npos) {
    if (!ParseRgbFunction(text.substr(rgb + 3), result)) return false;
  } else if ((!text.empty() && text[0] == u'#') || !FindColorName(text, result)) {
    const std::size_t hash = text.rfind(u'#');
    // Without a "#", a bare hex text such as "ff0000" is accepted only when NeedPound is false.
    // With several "#", the digits after the last one are read.
    if (hash == UString::npos && NeedPound) return false;
    UString rest = Trim(hash == UString::npos ? text : text.substr(hash + 1));
    // Short forms double each digit, so "#f80" becomes "ff8800". An empty rest stays empty, and
    // ReadHex then fails.
    if (rest.size() <= 3) {
      UString doubled;
      for (char16_t c : rest) doubled.append(2, c);
      rest = doubled;
    }
    std::uint32_t v = 0;
    if (!ReadHex(rest, v)) return false;
    // RRGGBB is reordered into BBGGRR: "#ff8000" reads 0xFF8000 and becomes 0x0080FF plus
    // PaletteColorFlag. Texts of four to eight digits are read whole, without doubling.
    result = (((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF)) | PaletteColorFlag;
  }
  gLastColorText = text;
  gLastColor = result;
  Color = result;
  return true;
}

// Number and Units are cleared first, so on a false result (no digit before the unit, as in
// "auto") callers see 0 and an empty unit.
bool SplitNumberAndUnit(const UString& S, Extended& Number, UString& Units) {
  Number = 0;
  Units.clear();
  // Scan like the run-time's Val: blanks, sign, digits, ".", digits, exponent.
  std::size_t i = 0;
  const std::size_t n = S.size();
  while (i < n && (S[i] == u' ' || S[i] == u'\t')) ++i;
  const std::size_t start = i;
  if (i < n && (S[i] == u'+' || S[i] == u'-')) ++i;
  bool digits = false;
  while (i < n && S[i] >= u'0' && S[i] <= u'9') ++i, digits = true;
  if (i < n && S[i] == u'.') {
    ++i;
    while (i < n && S[i] >= u'0' && S[i] <= u'9') ++i, digits = true;
  }
  // A sign or point alone is not a number, so "-" and "." fail here.
  if (!digits) return false;
  std::size_t fail = i;
  // An exponent is tried only when digits follow the "e", optionally after a sign; in "2em" the
  // scan stops at the "e".
  if (i < n && (S[i] == u'e' || S[i] == u'E')) {
    std::size_t j = i + 1;
    if (j < n && (S[j] == u'+' || S[j] == u'-')) ++j;
    if (j < n && S[j] >= u'0' && S[j] <= u'9') {
      while (j < n && S[j] >= u'0' && S[j] <= u'9') ++j;
      fail = j;
    }
  }
  // Worked cases: "1e3" stops at the text's end, so cut stays 3 and the number is 1000. "1e3px"
  // stops at index 3, before the end, so the earlier "e" moves cut to 1 and the result is 1 with
  // unit "e3px".
  std::size_t cut = fail;
  if (fail < n) {
    // An "e" before the failure belongs to the unit (2em, 1e3px).
    for (std::size_t k = start; k < fail; ++k)
      if (S[k] == u'e' || S[k] == u'E') {
        cut = k;
        break;
      }
  }
  std::string number;
  for (std::size_t k = start; k < cut; ++k) number += static_cast<char>(S[k]);
  // from_chars does not accept a leading "+", so it is dropped; ".5" and "5." are read as 0.5 and
  // 5.
  if (!number.empty() && number[0] == '+') number.erase(0, 1);
  long double v = 0;
  const auto res = std::from_chars(number.data(), number.data() + number.size(), v);
  // Overflow keeps its sign as infinity, which RoundPixels later clamps to the int limits. Any
  // other parse error returns false.
  if (res.ec == std::errc::result_out_of_range)
    v = number[0] == '-' ? -HUGE_VALL : HUGE_VALL;
  else if (res.ec != std::errc())
    return false;
  Number = v;
  // Blanks between the number and the unit are trimmed, so "12 px" gives unit "px".
  if (cut < n) Units = Trim(S.substr(cut));
  return true;
}

// Units are matched case-sensitively, and an unknown unit or a text not starting with a number
// returns Default. At 96 pixels per inch, "12pt" gives 16, "1in" 96 and "2.54cm" 96. "50%" of Base
// 400 gives 200, "2em" with EmSize 16 gives 32, and "2" gives 32 when Relative with Base 16 but 2
// otherwise.
int LengthToPixels(const UString& S, bool Relative, int Base, int EmSize, int ExSize, int Default) {
  Extended v = 0;
  UString unit;
  if (!SplitNumberAndUnit(S, v, unit)) return Default;
  const Extended ppi = StylePixelsPerInch();
  Extended r;
  if (unit.empty())
    r = Relative ? Base * v : v;
  else if (unit == u"%")
    r = Base * v * 0.01L;
  else if (unit == u"in")
    r = v * ppi;
  else if (unit == u"cm")
    r = v * ppi * (1.0L / 2.54L);
  else if (unit == u"mm")
    r = v * ppi * (1.0L / 25.4L);
  else if (unit == u"pt")
    r = v * ppi / 72;
  else if (unit == u"px")
    r = v;
  else if (unit == u"pc")
    r = v * ppi / 6;
  else if (unit == u"em")
    r = v * EmSize;
  else if (unit == u"ex")
    r = v * ExSize;
  else
    return Default;
  return RoundPixels(r);
}

// Text goes through LengthToPixels, and an integer other than UnsetValue is taken as pixels.
// Floats, unassigned values and UnsetValue give Default.
int LengthVariantToPixels(const TPropValue& V, bool Relative, int Base, int EmSize, int ExSize, int Default) {
  if (V.IsText()) return LengthToPixels(V.Text(), Relative, Base, EmSize, ExSize, Default);
  if (V.IsInteger() && V.Int() != UnsetValue) return static_cast<int>(V.Int());
  return Default;
}

bool IsUnsetIntVariant(const TPropValue& V) { return V.IsIntValue(UnsetValue); }

// Text is read without base scaling for bare numbers and falls back to 0. The ParagraphMarginValue
// sentinel sets AutoMargin and stands for 14 pixels. Floats, unassigned values and UnsetValue give
// 0.
int VertMarginVariantToPixels(const TPropValue& V, int Base, int EmSize, int ExSize, bool& AutoMargin) {
  AutoMargin = false;
  if (V.IsText()) return LengthToPixels(V.Text(), false, Base, EmSize, ExSize, 0);
  if (!V.IsInteger() || V.Int() == UnsetValue) return 0;
  if (V.Int() == ParagraphMarginValue) {
    AutoMargin = true;
    return 14;
  }
  return static_cast<int>(V.Int());
}

// Only the top and bottom entries of M are written. MarginVariantsToPixels leaves those two
// entries untouched, so they come from here.
void VertMarginsToPixels(const TVMarginArray& VM, int Base, int EmSize, int ExSize, bool& TopAuto,
                         bool& BottomAuto, TMarginArray& M) {
  M[MarginTop] = VertMarginVariantToPixels(VM[MarginTop], Base, EmSize, ExSize, TopAuto);
  M[MarginBottom] = VertMarginVariantToPixels(VM[MarginBottom], Base, EmSize, ExSize, BottomAuto);
}

namespace {

// The side style of a border width (indices 19-22 -> 27-30) is none: 0, unassigned or "none".
bool SideStyleIsNone(const TVMarginArray& VM, int widthIndex) {
  const TPropValue& s = VM[widthIndex + (BorderTopStyle - BorderTopWidth)];
  // An unassigned style counts as none. So does any text BorderStyleFromString does not know,
  // since it maps unknown names to bssNone.
  if (s.IsUnassigned()) return true;
  if (s.IsText()) return BorderStyleFromString(s.Text()) == bssNone;
  return s.AsInteger() == bssNone;
}

// The named widths; -1 for any other text.
int NamedBorderWidth(const UString& s) {
  if (s == u"thin") return 2;
  if (s == u"medium") return 4;
  if (s == u"thick") return 6;
  return -1;
}

// Floats, unassigned values and UnsetValue all give the fallback.
int IntOr(const TPropValue& v, int fallback) {
  return v.IsInteger() && v.Int() != UnsetValue ? static_cast<int>(v.Int()) : fallback;
}

}  // namespace

// Fills M in index order, which Height relies on: borders and paddings have lower indices, so they
// are already converted when a percentage height subtracts them. AutoCount counts auto left and
// right margins plus a Width that comes out as AutoValue, including a width text that does not
// parse. MarginTop and MarginBottom are not written.
void MarginVariantsToPixels(const TVMarginArray& VM, int ContainingWidth, int ContainingHeight, int EmSize,
                            int ExSize, int DefaultBorderWidth, int& AutoCount, TMarginArray& M) {
  AutoCount = 0;
  const int W = ContainingWidth;
  for (int i = BackgroundColor; i <= LeftPos; ++i) {
    const TPropValue& v = VM[i];
    switch (i) {
      case BackgroundColor:
      case BorderColor:
        // Colours keep their stored 32-bit pattern; unassigned means clNone.
        M[i] = v.IsUnassigned() ? static_cast<int>(clNone) : v.AsInteger();
        break;
      case MarginTop:
      case MarginBottom:
        break;
      case MarginRight:
      case MarginLeft:
        if (v.IsTextValue(u"auto")) {
          M[i] = AutoValue;
          ++AutoCount;
        } else if (v.IsText()) {
          M[i] = LengthToPixels(v.Text(), false, W, EmSize, ExSize, 0);
        } else {
          M[i] = IntOr(v, 0);
        }
        break;
      case BorderTopWidth:
      case BorderRightWidth:
      case BorderBottomWidth:
      case BorderLeftWidth:
        // A side's width is 0 when its style is none, whatever the width says. "thin", "medium"
        // and "thick" give 2, 4 and 6, and other texts are lengths with DefaultBorderWidth as the
        // fallback. An UnsetValue integer also gives DefaultBorderWidth.
        if (SideStyleIsNone(VM, i))
          M[i] = 0;
        else if (v.IsText())
          M[i] = NamedBorderWidth(v.Text()) >= 0 ? NamedBorderWidth(v.Text())
                                                  : LengthToPixels(v.Text(), false, W, EmSize, ExSize, DefaultBorderWidth);
        else if (v.IsInteger())
          M[i] = v.Int() == UnsetValue ? DefaultBorderWidth : static_cast<int>(v.Int());
        break;
      case Width:
        M[i] = v.IsText() ? LengthToPixels(v.Text(), false, W, EmSize, ExSize, AutoValue) : IntOr(v, AutoValue);
        if (M[i] == AutoValue) ++AutoCount;
        break;
      case Height:
        if (v.IsText()) {
          M[i] = LengthToPixels(v.Text(), false, ContainingHeight, EmSize, ExSize, 0);
          // A percentage height has the borders and paddings taken off. Trace: 50% of 200 with
          // 2-pixel borders and 5-pixel paddings gives 100 - 14 = 86.
          if (v.Text().find(u'%') != UString::npos)
            M[i] -= M[BorderTopWidth] + M[BorderBottomWidth] + M[PaddingTop] + M[PaddingBottom];
        } else {
          M[i] = IntOr(v, 0);
        }
        break;
      case TopPos:
      case BottomPos:
      case RightPos:
      case LeftPos:
        // The top offset's percentage is taken of ContainingHeight. A text that is no length, and
        // any value that is not a set integer, give AutoValue.
        M[i] = v.IsText() ? LengthToPixels(v.Text(), false, i == TopPos ? ContainingHeight : W, EmSize, ExSize, AutoValue)
                          : IntOr(v, AutoValue);
        break;
      default:  // paddings, side colours and side styles
        M[i] = v.IsText() ? LengthToPixels(v.Text(), false, W, EmSize, ExSize, 0) : IntOr(v, 0);
        break;
    }
  }
}

// With Base -100, a percentage comes out as its negated value: "10%" gives -10 and "8px" gives 8.
// A value that is not text falls back to -1 unless it is a set integer.
void CellPaddingVariantsToPixels(const TVMarginArray& VM, int EmSize, int ExSize, TMarginArray& M) {
  for (int i = PaddingTop; i <= PaddingLeft; ++i) {
    const TPropValue& v = VM[i];
    M[i] = v.IsText() ? LengthToPixels(v.Text(), false, -100, EmSize, ExSize, 0) : IntOr(v, -1);
  }
}

// Unlike MarginVariantsToPixels, margins that are not text default to UnsetValue, and border
// widths fall back to a fixed 4 pixels instead of a parameter. Width and Height give AutoValue for
// unreadable text but UnsetValue for missing values.
void ObjectMarginVariantsToPixels(const TVMarginArray& VM, int ContainingWidth, int EmSize, int ExSize,
                                  TMarginArray& M) {
  const int W = ContainingWidth;
  for (int i = MarginTop; i <= MarginLeft; ++i) {
    const TPropValue& v = VM[i];
    M[i] = v.IsText() ? LengthToPixels(v.Text(), false, W, EmSize, ExSize, 0) : IntOr(v, UnsetValue);
  }
  for (int i = BorderTopWidth; i <= BorderLeftWidth; ++i) {
    const TPropValue& v = VM[i];
    if (SideStyleIsNone(VM, i))
      M[i] = 0;
    else if (v.IsText())
      M[i] = NamedBorderWidth(v.Text()) >= 0 ? NamedBorderWidth(v.Text())
                                              : LengthToPixels(v.Text(), false, W, EmSize, ExSize, 4);
    else if (v.IsInteger())
      M[i] = v.Int() == UnsetValue ? 4 : static_cast<int>(v.Int());
  }
  for (int i : {static_cast<int>(Width), static_cast<int>(Height)}) {
    const TPropValue& v = VM[i];
    M[i] = v.IsText() ? LengthToPixels(v.Text(), false, W, EmSize, ExSize, AutoValue) : IntOr(v, UnsetValue);
  }
}

// Names are matched exactly and case-sensitively. Each name's position must equal its
// BorderStyleType value, and unknown text gives bssNone.
BorderStyleType BorderStyleFromString(const UString& S) {
  static const char16_t* const kNames[] = {u"none",   u"solid",  u"inset",  u"outset", u"groove",
                                           u"ridge",  u"dashed", u"dotted", u"double"};
  for (int i = 0; i < 9; ++i)
    if (S == kNames[i]) return static_cast<BorderStyleType>(i);
  return bssNone;
}

// The alphabetical table matches ListBulletType order, so a name's position is its value. Matching
// is case-sensitive, and unknown text gives lbBlank.
ListBulletType ListBulletTypeFromString(const UString& S) {
  static const char16_t* const kNames[] = {u"blank",       u"circle", u"decimal", u"disc",        u"lower-alpha",
                                           u"lower-roman", u"none",   u"square",  u"upper-alpha", u"upper-roman"};
  for (int i = 0; i < 10; ++i)
    if (S == kNames[i]) return static_cast<ListBulletType>(i);
  return lbBlank;
}

// Case is ignored. "center" and "absmiddle" both map to AMiddle, unknown text maps to ANone, and
// ASub and ASuper never come from here.
AlignmentType AlignmentFromString(const UString& S) {
  const UString s = LowerCase(S);
  if (s == u"top") return ATop;
  if (s == u"middle" || s == u"absmiddle" || s == u"center") return AMiddle;
  if (s == u"left") return ALeft;
  if (s == u"right") return ARight;
  if (s == u"bottom") return ABottom;
  if (s == u"baseline") return ABaseline;
  if (s == u"justify") return AJustify;
  return ANone;
}

// Any text before "url(" is ignored, and the address ends at the first ")". Trace 'url("a.png")
// no-repeat': after "url(" comes '"a.png") no-repeat', the cut leaves '"a.png"', and dropping the
// first and last characters gives a.png. Without a ")", the rest of the text is kept.
UString ExtractUrl(const TPropValue& V) {
  if (!V.IsText()) return UString();
  const UString& s = V.Text();
  const std::size_t at = s.find(u"url(");
  if (at == UString::npos) return UString();
  UString rest = s.substr(at + 4);
  const std::size_t close = rest.find(u')');
  if (close != UString::npos) rest.erase(close);
  // Only a leading quote triggers the trim, and then the last character is dropped too. A rest of
  // two characters or fewer is returned as is.
  if (rest.size() > 2 && (rest[0] == u'"' || rest[0] == u'\'')) rest = rest.substr(1, rest.size() - 2);
  return rest;
}
