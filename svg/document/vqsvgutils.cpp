/*
 * Converts SVG attribute and style text into the document's values (numbers, lengths, colours,
 * transforms, keyword enums and lists) and formats lengths, points, matrices, colours and enums
 * back into SVG text. Most style parsers that take a bool& inherit share one rule through
 * InheritOrEmpty: trimmed "inherit" sets the flag, empty text keeps it, and both cases return the
 * caller's default, so the flag carries from one parse to the next. Keyword lookups map text to
 * its position in a name table, and 0 doubles as the not-found result. Lengths are written into
 * caller-supplied TSVGLength objects, with percentages rescaled into a max/min range. The Read*
 * variants first fetch the attribute from an IVQSVGAttributeSource and differ in what they do when
 * it is absent.
 */
#include "svg/document/vqsvgutils.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/rtl.h"
#include "svg/graphics/vqgdiptypes.h"

namespace {

// ORs in a full alpha byte, so every named-table entry built with it is a fully opaque ARGB value.
constexpr std::uint32_t Opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Sets inherit by the trimmed text; True when the caller is to give its default.
bool InheritOrEmpty(const UString& trimmed, bool& inherit) {
  // An earlier true flag survives only empty text: with inherit true, "" keeps it true, while
  // "red" or any other non-empty text resets it to false.
  inherit = trimmed == u"inherit" || (inherit && trimmed.empty());
  return inherit || trimmed.empty();
}

// Linear, exact comparison from start. It returns 0 both when the text is absent and when entry 0
// matches, so callers treat index 0 as the fallback; callers pass start 1 when entry 0 must never
// match by text.
template <std::size_t N>
int IndexOf(const std::array<SVGText, N>& table, UStringView text, std::size_t start = 0) {
  for (std::size_t i = start; i < N; ++i)
    if (table[i] == text) return static_cast<int>(i);
  return 0;
}

// Splits at every delimiter character; empty pieces are dropped.
TSVGStrings SplitAt(const UString& text, UStringView delimiters) {
  TSVGStrings result;
  UString piece;
  for (char16_t c : text) {
    if (delimiters.find(c) != UStringView::npos) {
      // The moved-from piece is cleared so the next piece starts from a known empty string.
      if (!piece.empty()) result.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) result.push_back(std::move(piece));
  return result;
}

// Throws EConvertError with the offending text quoted; being noreturn lets HexColor's else branch
// leave d unassigned.
[[noreturn]] void IntegerError(const UString& text) {
  throw EConvertError(u"'" + text + u"' ist kein g\u00FCltiger Integerwert");
}

// The run-time's integer conversion: decimal or "$"/"0x" hexadecimal, blanks around allowed.
int StrToIntRaising(const UString& text) {
  int v = 0;
  if (!TryStrToInt(text, v)) IntegerError(text);
  return v;
}

// In lenient mode any unparsable component becomes 0; in strict mode the float or integer
// converter raises instead.
std::uint32_t ColorComponent(const UString& piece, bool lenient) {
  const UString p = SVGTrim(piece);
  if (!p.empty() && p.back() == u'%') {
    float f = 0;
    if (lenient) {
      // For example, "50%" gives 50 * 255 / 100 = 127.5, which Trunc makes 127; "150%" is clamped
      // to 100 and gives 255.
      if (!SVGTryStrToFloat(p.substr(0, p.size() - 1), f)) return 0;
    } else {
      f = SVGStrToFloat(p.substr(0, p.size() - 1));
    }
    // Out-of-range components are clamped, percentages to 0..100 %.
    return static_cast<std::uint32_t>(Trunc(static_cast<Extended>(std::clamp(f, 0.0f, 100.0f)) * 255 / 100));
  }
  // Plain integers clamp to a byte: "300" gives 255 and "-5" gives 0. An empty piece fails to
  // parse, giving 0 when lenient and an error when strict.
  int v = 0;
  if (lenient) {
    if (!TryStrToInt(p, v)) return 0;
  } else {
    v = StrToIntRaising(p);
  }
  return static_cast<std::uint32_t>(std::clamp(v, 0, 255));
}

// Takes the text between the parentheses; rgba() passes withAlpha, which also makes channel
// parsing lenient, while rgb() is strict and raises on a bad channel.
std::uint32_t FunctionalColor(const UString& inner, bool withAlpha) {
  std::vector<UString> pieces;
  std::size_t start = 0;
  for (;;) {
    // Every comma ends a piece, so "1,,3" gives three pieces with an empty middle one, and a
    // trailing comma gives a final empty piece.
    const std::size_t comma = inner.find(u',', start);
    pieces.push_back(inner.substr(start, comma == UString::npos ? UString::npos : comma - start));
    if (comma == UString::npos) break;
    start = comma + 1;
  }
  std::uint32_t rgb[3] = {0, 0, 0};
  // Channels beyond the piece count stay 0: "rgb(255)" yields 0xFFFF0000.
  for (std::size_t i = 0; i < 3 && i < pieces.size(); ++i) rgb[i] = ColorComponent(pieces[i], withAlpha);
  std::uint32_t alpha = 255;
  if (withAlpha) {
    alpha = 0;
    // Each piece from the fourth on overwrites alpha, so the last one wins. A value outside 0..1
    // or one that does not parse makes it opaque; 1 gives 255 and 0 gives 0.
    for (std::size_t i = 3; i < pieces.size(); ++i) {
      float a = 0;
      if (SVGTryStrToFloat(SVGTrim(pieces[i]), a) && a >= 0 && a <= 1)
        alpha = static_cast<std::uint32_t>(Round(static_cast<Extended>(a) * 255)) & 0xFF;
      else
        alpha = 255;
    }
  }
  // Packs the result as ARGB, with alpha in the top byte.
  return (alpha << 24) | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
}

// Keeps ASCII letters and digits plus any character from U+00C0 up other than U+00D7 and U+00F7.
// Everything else, including the leading '#' and blanks, is dropped.
std::uint32_t HexColor(const UString& t) {
  UString digits;
  for (char16_t c : t)
    if (IsAsciiDigit(c) || IsAsciiLetter(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7)) digits += c;
  // Three-digit shorthand doubles each digit, so "#abc" becomes "aabbcc".
  if (digits.size() == 3) digits = UString{digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
  // The "FF" prefix supplies full alpha for six digits, so "#102030" gives 0xFF102030. With eight
  // digits the prefix is shifted above bit 31 and masked away at the return, so the first two
  // digits become the alpha.
  const UString number = u"FF" + digits;
  // More than 16 hex digits would overflow the 64-bit accumulator, so they are reported as an
  // integer error on the "$"-prefixed text.
  if (number.size() > 16) IntegerError(u"$" + number);
  std::uint64_t v = 0;
  for (char16_t c : number) {
    int d;
    // Letters that passed the filter but are not hex digits, such as 'g' or accented letters,
    // raise here.
    if (IsAsciiDigit(c))
      d = c - u'0';
    else if (c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      IntegerError(u"$" + number);
    v = v * 16 + static_cast<std::uint64_t>(d);
  }
  return static_cast<std::uint32_t>(v & 0xFFFFFFFFu);
}

// std::to_chars without a format gives the shortest text that reads back to the same float, so
// 0.1f prints as "0.1"; 32 bytes hold any float.
UString ShortestFloat(float v) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return Utf8ToUString(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

constexpr float kPi = 3.14159265358979323846f;

// Each function checks its own argument count. Translation lives in m31/m32, so points multiply as
// row vectors (x y 1) and a product applies its left factor first.
TMatrix TransformItem(const UString& name, const UString& args) {
  std::vector<float> n;
  for (const UString& piece : CleanStrings(SplitNumbers(args, kSVGNumberDelimiters))) n.push_back(SVGStrToFloat(piece));
  TMatrix m = IdentityMatrix;
  if (name == u"matrix") {
    if (n.size() != 6) throw ESVGException(u"Invalid matrix: " + args);
    m.m11 = n[0];
    m.m12 = n[1];
    m.m21 = n[2];
    m.m22 = n[3];
    m.m31 = n[4];
    m.m32 = n[5];
  } else if (name == u"translate") {
    // translate with one argument leaves ty at 0.
    if (n.size() != 1 && n.size() != 2) throw ESVGException(u"Invalid translate transformation matrix: " + args);
    m.m31 = n[0];
    m.m32 = n.size() == 2 ? n[1] : 0;
  } else if (name == u"scale") {
    // scale with one argument is uniform: "scale(2)" sets m11 and m22 to 2.
    if (n.size() != 1 && n.size() != 2) throw ESVGException(u"Invalid scale transformation matrix: " + args);
    m.m11 = n[0];
    m.m22 = n.size() == 2 ? n[1] : n[0];
  } else if (name == u"rotate") {
    // With one argument the angle is in degrees about the origin; with three arguments the
    // rotation centre is (n[1], n[2]). Two arguments throw.
    if (n.size() != 1 && n.size() != 3) throw ESVGException(u"Invalid rotation transformation matrix: " + args);
    const double a = static_cast<double>(n[0]) * kPi / 180;
    TMatrix r = IdentityMatrix;
    r.m11 = static_cast<float>(std::cos(a));
    r.m12 = static_cast<float>(std::sin(a));
    // For 90 degrees, m11 is about 0, m12 is 1 and m21 is -1, so the row vector (1,0) maps to
    // (0,1).
    r.m21 = -r.m12;
    r.m22 = r.m11;
    if (n.size() == 1) return r;
    // Moves the centre to the origin, rotates, then moves it back: under the row-vector order,
    // rotate(90 10 0) sends (10,0) to itself.
    m = MatrixMultiply(MatrixMultiply(CreateTranslationMatrix(-n[1], -n[2]), r), CreateTranslationMatrix(n[1], n[2]));
  } else if (name == u"skewX") {
    // skewX(45) sets m21 to tan 45 degrees = 1. With no arguments skewX and skewY give identity
    // without throwing.
    if (!n.empty()) m.m21 = static_cast<float>(std::tan(static_cast<double>(n[0]) * kPi / 180));
  } else if (name == u"skewY") {
    if (!n.empty()) m.m12 = static_cast<float>(std::tan(static_cast<double>(n[0]) * kPi / 180));
  } else {
    // Unknown function names throw, and ParseTransform lets the exception through.
    throw ESVGException(u"Invalid transformation: " + name);
  }
  return m;
}

// Text naming no table entry maps to enumerator 0, the same as text matching entry 0.
template <class E, std::size_t N>
E KeywordProperty(const UString& text, E def, bool& inherit, const std::array<SVGText, N>& table) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  return static_cast<E>(IndexOf(table, t));
}

// Has no inherit handling. Unknown text and the table's entry 0 both give def, so entry 0 can
// never be chosen by name.
template <class E, std::size_t N>
E KeywordOrDefault(const UString& text, E def, const std::array<SVGText, N>& table) {
  const UString t = SVGTrim(text);
  const int i = IndexOf(table, t);
  return i > 0 ? static_cast<E>(i) : def;
}

}  // namespace

// ---- Named colours -----------------------------------------------------------------------------------

const std::array<TSVGNamedColor, 148> NamedColors = {{
    {u"aliceblue", Opaque(0xF0F8FF)}, {u"antiquewhite", Opaque(0xFAEBD7)}, {u"aqua", Opaque(0x00FFFF)},
    {u"aquamarine", Opaque(0x7FFFD4)}, {u"azure", Opaque(0xF0FFFF)}, {u"beige", Opaque(0xF5F5DC)},
    {u"bisque", Opaque(0xFFE4C4)}, {u"black", Opaque(0x000000)}, {u"blanchedalmond", Opaque(0xFFEBCD)},
    {u"blue", Opaque(0x0000FF)}, {u"blueviolet", Opaque(0x8A2BE2)}, {u"brown", Opaque(0xA52A2A)},
    {u"burlywood", Opaque(0xDEB887)}, {u"cadetblue", Opaque(0x5F9EA0)}, {u"chartreuse", Opaque(0x7FFF00)},
    {u"chocolate", Opaque(0xD2691E)}, {u"coral", Opaque(0xFF7F50)}, {u"cornflowerblue", Opaque(0x6495ED)},
    {u"cornsilk", Opaque(0xFFF8DC)}, {u"crimson", Opaque(0xDC143C)}, {u"cyan", Opaque(0x00FFFF)},
    {u"darkblue", Opaque(0x00008B)}, {u"darkcyan", Opaque(0x008B8B)}, {u"darkgoldenrod", Opaque(0xB8860B)},
    {u"darkgray", Opaque(0xA9A9A9)}, {u"darkgreen", Opaque(0x006400)}, {u"darkgrey", Opaque(0xA9A9A9)},
    {u"darkkhaki", Opaque(0xBDB76B)}, {u"darkmagenta", Opaque(0x8B008B)}, {u"darkolivegreen", Opaque(0x556B2F)},
    {u"darkorange", Opaque(0xFF8C00)}, {u"darkorchid", Opaque(0x9932CC)}, {u"darkred", Opaque(0x8B0000)},
    {u"darksalmon", Opaque(0xE9967A)}, {u"darkseagreen", Opaque(0x8FBC8F)}, {u"darkslateblue", Opaque(0x483D8B)},
    {u"darkslategray", Opaque(0x2F4F4F)}, {u"darkslategrey", Opaque(0x2F4F4F)}, {u"darkturquoise", Opaque(0x00CED1)},
    {u"darkviolet", Opaque(0x9400D3)}, {u"deeppink", Opaque(0xFF1493)}, {u"deepskyblue", Opaque(0x00BFFF)},
    {u"dimgray", Opaque(0x696969)}, {u"dimgrey", Opaque(0x696969)}, {u"dodgerblue", Opaque(0x1E90FF)},
    {u"firebrick", Opaque(0xB22222)}, {u"floralwhite", Opaque(0xFFFAF0)}, {u"forestgreen", Opaque(0x228B22)},
    {u"fuchsia", Opaque(0xFF00FF)}, {u"gainsboro", Opaque(0xDCDCDC)}, {u"ghostwhite", Opaque(0xF8F8FF)},
    {u"gold", Opaque(0xFFD700)}, {u"goldenrod", Opaque(0xDAA520)}, {u"gray", Opaque(0x808080)},
    {u"grey", Opaque(0x808080)}, {u"green", Opaque(0x008000)}, {u"greenyellow", Opaque(0xADFF2F)},
    {u"honeydew", Opaque(0xF0FFF0)}, {u"hotpink", Opaque(0xFF69B4)}, {u"indianred", Opaque(0xCD5C5C)},
    {u"indigo", Opaque(0x4B0082)}, {u"ivory", Opaque(0xFFFFF0)}, {u"khaki", Opaque(0xF0E68C)},
    {u"lavender", Opaque(0xE6E6FA)}, {u"lavenderblush", Opaque(0xFFF0F5)}, {u"lawngreen", Opaque(0x7CFC00)},
    {u"lemonchiffon", Opaque(0xFFFACD)}, {u"lightblue", Opaque(0xADD8E6)}, {u"lightcoral", Opaque(0xF08080)},
    {u"lightcyan", Opaque(0xE0FFFF)}, {u"lightgoldenrodyellow", Opaque(0xFAFAD2)}, {u"lightgray", Opaque(0xD3D3D3)},
    {u"lightgreen", Opaque(0x90EE90)}, {u"lightgrey", Opaque(0xD3D3D3)}, {u"lightpink", Opaque(0xFFB6C1)},
    {u"lightsalmon", Opaque(0xFFA07A)}, {u"lightseagreen", Opaque(0x20B2AA)}, {u"lightskyblue", Opaque(0x87CEFA)},
    {u"lightslategray", Opaque(0x778899)}, {u"lightslategrey", Opaque(0x778899)}, {u"lightsteelblue", Opaque(0xB0C4DE)},
    {u"lightyellow", Opaque(0xFFFFE0)}, {u"lime", Opaque(0x00FF00)}, {u"limegreen", Opaque(0x32CD32)},
    {u"linen", Opaque(0xFAF0E6)}, {u"magenta", Opaque(0xFF00FF)}, {u"maroon", Opaque(0x800000)},
    {u"mediumaquamarine", Opaque(0x66CDAA)}, {u"mediumblue", Opaque(0x0000CD)}, {u"mediumorchid", Opaque(0xBA55D3)},
    {u"mediumpurple", Opaque(0x9370DB)}, {u"mediumseagreen", Opaque(0x3CB371)}, {u"mediumslateblue", Opaque(0x7B68EE)},
    {u"mediumspringgreen", Opaque(0x00FA9A)}, {u"mediumturquoise", Opaque(0x48D1CC)},
    {u"mediumvioletred", Opaque(0xC71585)}, {u"midnightblue", Opaque(0x191970)}, {u"mintcream", Opaque(0xF5FFFA)},
    {u"mistyrose", Opaque(0xFFE4E1)}, {u"moccasin", Opaque(0xFFE4B5)}, {u"navajowhite", Opaque(0xFFDEAD)},
    {u"navy", Opaque(0x000080)}, {u"oldlace", Opaque(0xFDF5E6)}, {u"olive", Opaque(0x808000)},
    {u"olivedrab", Opaque(0x6B8E23)}, {u"orange", Opaque(0xFFA500)}, {u"orangered", Opaque(0xFF4500)},
    {u"orchid", Opaque(0xDA70D6)}, {u"palegoldenrod", Opaque(0xEEE8AA)}, {u"palegreen", Opaque(0x98FB98)},
    {u"paleturquoise", Opaque(0xAFEEEE)}, {u"palevioletred", Opaque(0xDB7093)}, {u"papayawhip", Opaque(0xFFEFD5)},
    {u"peachpuff", Opaque(0xFFDAB9)}, {u"peru", Opaque(0xCD853F)}, {u"pink", Opaque(0xFFC0CB)},
    {u"plum", Opaque(0xDDA0DD)}, {u"powderblue", Opaque(0xB0E0E6)}, {u"purple", Opaque(0x800080)},
    {u"red", Opaque(0xFF0000)}, {u"rosybrown", Opaque(0xBC8F8F)}, {u"royalblue", Opaque(0x4169E1)},
    {u"saddlebrown", Opaque(0x8B4513)}, {u"salmon", Opaque(0xFA8072)}, {u"sandybrown", Opaque(0xF4A460)},
    {u"seagreen", Opaque(0x2E8B57)}, {u"seashell", Opaque(0xFFF5EE)}, {u"sienna", Opaque(0xA0522D)},
    {u"silver", Opaque(0xC0C0C0)}, {u"skyblue", Opaque(0x87CEEB)}, {u"slateblue", Opaque(0x6A5ACD)},
    {u"slategray", Opaque(0x708090)}, {u"slategrey", Opaque(0x708090)}, {u"snow", Opaque(0xFFFAFA)},
    {u"springgreen", Opaque(0x00FF7F)}, {u"steelblue", Opaque(0x4682B4)}, {u"tan", Opaque(0xD2B48C)},
    {u"teal", Opaque(0x008080)}, {u"thistle", Opaque(0xD8BFD8)}, {u"tomato", Opaque(0xFF6347)},
    {u"turquoise", Opaque(0x40E0D0)}, {u"violet", Opaque(0xEE82EE)}, {u"wheat", Opaque(0xF5DEB3)},
    {u"white", Opaque(0xFFFFFF)}, {u"whitesmoke", Opaque(0xF5F5F5)}, {u"yellow", Opaque(0xFFFF00)},
    {u"yellowgreen", Opaque(0x9ACD32)}, {u"null", 0},
}};

// ---- Numbers -------------------------------------------------------------------------------------------

float ParseNumberValue(const UString& text, bool& inherit, float def) {
  // Text that does not convert yields def. This parser differs from ParsePlainNumber only in the
  // converter it tries.
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  float v = 0;
  return SVGTryStrToFloatInf(t, v) ? v : def;
}

float ParsePlainNumber(const UString& text, bool& inherit, float def) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  float v = 0;
  return SVGTryStrToFloat(t, v) ? v : def;
}

// Gives one value per non-empty piece. Each uses the default at its position, or 0 past the end of
// defaults, when it is "inherit" or unparsable; one inherit flag is shared across the pieces.
std::vector<float> ParseNumberList(const UString& text, const std::vector<float>& defaults) {
  const TSVGStrings pieces = CleanStrings(SplitNumbers(text, kSVGNumberDelimiters));
  std::vector<float> result(pieces.size());
  bool inherit = false;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    result[i] = ParseNumberValue(pieces[i], inherit, i < defaults.size() ? defaults[i] : 0.0f);
  return result;
}

std::vector<float> ReadNumberList(const IVQSVGAttributeSource& node, const UString& name,
                                  const std::vector<float>& defaults) {
  UString value;
  // An absent attribute yields an empty vector, not the defaults.
  if (!node.GetAttributeText(name, value)) return {};
  return ParseNumberList(value, defaults);
}

// ---- Lengths -------------------------------------------------------------------------------------------

TSVGLength* ParseSVGLength(const UString& text, TSVGLength* length) {
  const UString t = SVGTrim(text);
  // Empty text or a null target leaves the length untouched and returns it as given.
  if (t.empty() || !length) return length;
  const TSVGUnit unit = SuffixToUnit(t);
  // Unit and percent flag are set even when the number fails to convert; the raw value then keeps
  // what it held before.
  length->SetUnit(unit);
  float v = 0;
  if (SVGTryStrToFloatInf(SVGLengthNumberText(t, unit), v)) length->SetRaw(v);
  length->SetIsPercent(unit == suPercent);
  return length;
}

TSVGLength* ParseLengthInRange(const UString& text, TSVGLength* length, float max, float min) {
  const UString t = SVGTrim(text);
  if (t.empty() || !length) return length;
  ParseSVGLength(t, length);
  float p = 0;
  // Strips one trailing character, the percent sign, and maps the percentage into the range: with
  // max 1 and min 0, "50%" gives 0.5; with max 200 and min 100 it gives 150.
  if (length->GetUnit() == suPercent && SVGTryStrToFloat(t.substr(0, t.size() - 1), p))
    length->SetRaw(min + (max - min) * p / 100.0f);
  return length;
}

TSVGLength* ParseStyleLength(const UString& text, TSVGLength* length, bool& inherit, float max, float min) {
  const UString t = SVGTrim(text);
  // Inherit or empty text leaves the length exactly as it was.
  if (InheritOrEmpty(t, inherit)) return length;
  return ParseLengthInRange(t, length, max, min);
}

void ReadLength(const IVQSVGAttributeSource& node, const UString& name, TSVGLength* length, float max, float min) {
  UString value;
  // An absent attribute leaves the length untouched, unlike ReadLengths, which clears its list.
  if (node.GetAttributeText(name, value)) ParseLengthInRange(value, length, max, min);
}

void ReadStyleLength(const IVQSVGAttributeSource& node, const UString& name, TSVGLength* length, bool& inherit,
                     float max, float min) {
  UString value;
  if (node.GetAttributeText(name, value)) ParseStyleLength(value, length, inherit, max, min);
}

float ParsePixelLength(const UString& text, bool& inherit, TSVGUnit& unit, const TSVGUnitFactors& factors, float def) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  // Reports the parsed unit through the out parameter, so callers learn it even though the value
  // comes back in pixels.
  unit = SuffixToUnit(t);
  float v = 0;
  // An unparsable number falls back to def before scaling, so def is scaled by the unit's factor
  // too.
  if (!SVGTryStrToFloat(SVGLengthNumberText(t, unit), v)) v = def;
  return v * factors[unit];
}

float ParseStylePixels(const UString& text, bool& inherit, TSVGUnit& unit, float max, float min,
                       const TSVGUnitFactors& factors, float def) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  // The range parse is delegated to ParsePixelsInRange, whose arguments take factors before max
  // and min.
  return ParsePixelsInRange(t, unit, factors, max, min, def);
}

TSVGLengths* ParseLengths(const UString& text, TSVGLengths* list, float max, float min,
                          const TSVGLengthFactory& factory, TObject* owner) {
  // Reuses existing list items in place, so they keep their identity; only missing ones are
  // created.
  const TSVGStrings pieces = CleanStrings(SplitNumbers(text, kSVGNumberDelimiters));
  const int n = static_cast<int>(pieces.size());
  while (list->Count() > n) list->Delete(list->Count() - 1);
  for (int i = 0; i < n; ++i) {
    if (i < list->Count()) {
      ParseLengthInRange(pieces[static_cast<std::size_t>(i)], list->Items(i), max, min);
    } else {
      // New items come from the factory when one is set (given owner); otherwise a plain
      // TSVGLength is created and handed to the list.
      TSVGLength* l = factory ? factory(owner) : new TSVGLength();
      list->Add(l);
      ParseLengthInRange(pieces[static_cast<std::size_t>(i)], l, max, min);
    }
  }
  return list;
}

void ReadLengths(const IVQSVGAttributeSource& node, const UString& name, TSVGLengths* list, float max, float min,
                 const TSVGLengthFactory& factory, TObject* owner) {
  UString value;
  // An absent attribute empties the list rather than keeping old items.
  if (!node.GetAttributeText(name, value)) {
    list->Clear();
    return;
  }
  ParseLengths(value, list, max, min, factory, owner);
}

void ParseStrokeDash(const UString& dashArray, const UString& dashOffset, TSVGPen* pen,
                     const TSVGUnitFactors& factors, TSVGStylePropertiesSet* inherited) {
  // The offset's inherit flag is read from the set and written back, so the set stays the one
  // record of inheritance across parses.
  bool offsetInherited = inherited->GetProperty(ipStrokeDashOffset);
  ParseStyleLength(dashOffset, pen->GetSVGDashOffset(), offsetInherited, 1, 0);
  inherited->SetProperty(ipStrokeDashOffset, offsetInherited);

  const UString t = SVGTrim(dashArray);
  // Applies the InheritOrEmpty rule inline, because this flag also lives in the set.
  const bool arrayInherited = t == u"inherit" || (inherited->GetProperty(ipStrokeDasharray) && t.empty());
  inherited->SetProperty(ipStrokeDasharray, arrayInherited);
  // Inherited or empty text leaves the pen's current dash untouched.
  if (arrayInherited || t.empty()) return;
  if (t == u"none") {
    pen->SetDash(sdSolid);
    return;
  }
  std::vector<bool> flags;
  TSVGUnits units;
  std::vector<float> values;
  // Fills parallel lists of per-value percent flags, units and values; flags are indexed modulo
  // their count below.
  ParseDashArray(t, flags, units, values, 1, 0, factors);
  // A percentage is one of the viewport's diagonal, which factors give for the percent unit.
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!flags.empty() && flags[i % flags.size()]) values[i] *= factors[suPercent];
  // The pen is reset to solid before the values are checked, so any zero, negative or NaN entry
  // leaves it solid: "5,0" draws a solid line.
  pen->SetDash(sdSolid);
  if (values.empty()) return;
  for (float v : values)
    if (!(v > 0)) return;
  // The offset passed is the one just parsed from dashOffset above.
  pen->SetCustomDash(values, pen->GetSVGDashOffset()->GetValue());
  pen->SetDashArrayPreferredUnits(units);
  pen->SetDashArrayIsPercent(flags);
}

float ParseFontSize(const UString& text, bool& inherit, const TSVGUnitFactors& factors, float parentSize, float def) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  const TSVGUnit unit = SuffixToUnit(t);
  const UString n = SVGLengthNumberText(t, unit);
  float v = 0;
  // The keyword search starts at 1, so the name table's entry 0 is never matched; a hit takes the
  // size at the same index of FontSizeKeywordSizes.
  if (const int k = IndexOf(SVGFontSizeNames, n, 1); k > 0)
    v = FontSizeKeywordSizes[static_cast<std::size_t>(k)];
  else if (n == u"larger")
    v = parentSize * 1.2f;
  else if (n == u"smaller")
    v = parentSize / 1.2f;
  else if (!SVGTryStrToFloat(n, v))
    v = def;
  // The suFontSize unit is relative to the parent: 1.5 of it with parent 16 gives 24. Every other
  // unit is scaled by its entry in factors.
  return unit == suFontSize ? v * parentSize : v * factors[unit];
}

namespace {

void ParseAutoOrNormal(const UString& text, TSVGStylePropertyAutoLength* length, UStringView keyword) {
  const UString t = SVGTrim(text);
  // The length's own parent-value flag serves as the inherit flag and is written back before any
  // early return.
  bool inherit = length->GetParentValue();
  const bool skip = InheritOrEmpty(t, inherit);
  length->SetParentValue(inherit);
  if (skip) return;
  // A keyword match sets automatic and leaves the numeric part alone; any other text clears
  // automatic and is parsed as a length.
  length->SetAutomatic(t == keyword);
  if (!length->GetAutomatic()) ParseSVGLength(t, length);
}

}  // namespace

// Both entry points share one routine and differ only in the keyword that means automatic.
void ParseAutoLength(const UString& text, TSVGStylePropertyAutoLength* length) { ParseAutoOrNormal(text, length, u"auto"); }
void ParseNormalLength(const UString& text, TSVGStylePropertyAutoLength* length) {
  ParseAutoOrNormal(text, length, u"normal");
}

void ParseBaselineShift(const UString& text, TSVGBaselineShiftLength* length) {
  const UString t = SVGTrim(text);
  // Same parent-value handling as ParseAutoOrNormal.
  bool inherit = length->GetParentValue();
  const bool skip = InheritOrEmpty(t, inherit);
  length->SetParentValue(inherit);
  if (skip) return;
  const TSVGBaselineShift shift = TextToBaselineShift(t);
  length->SetShift(shift);
  // Keyword shifts other than these three are stored as is. For these three the text is parsed as
  // a length in 0..1, and the percent flag then chooses bsPercentage or bsLength.
  if (shift == bsNone || shift == bsPercentage || shift == bsLength) {
    ParseLengthInRange(t, length, 1, 0);
    length->SetShift(length->GetIsPercent() ? bsPercentage : bsLength);
  }
}

// ---- Formatting ------------------------------------------------------------------------------------------

UString FormatSVGLengthValue(const TSVGLength* length, const UString& numberFormat, float max, float min) {
  // The printed number comes from GetPercentValue with the given range, and the unit comes from
  // the length.
  return FormatSVGLength(length->GetUnit(), numberFormat, length->GetPercentValue(max, min));
}

UString FormatSVGLengths(const TSVGLengths* list, const UString& numberFormat, const UString& separator) {
  UString s;
  // Separators go only between items, and every item is formatted with the range 1..0.
  for (int i = 0; i < list->Count(); ++i) {
    if (i > 0) s += separator;
    s += FormatSVGLengthValue(list->Items(i), numberFormat, 1, 0);
  }
  return s;
}

UString FormatSVGNumbers(const std::vector<float>& values, const UString& numberFormat, const UString& separator) {
  UString s;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += separator;
    // Each number goes through FormatFloat with GraphicsFormatSettings rather than a per-call
    // setting.
    s += FormatFloat(numberFormat, values[i], GraphicsFormatSettings());
  }
  return s;
}

UString FormatSVGPoint(TPointF point, TSVGUnit unit, const UString& numberFormat) {
  // Gives "x,y", with the same unit on both coordinates.
  return FormatSVGLength(unit, numberFormat, point.X) + u"," + FormatSVGLength(unit, numberFormat, point.Y);
}

UString FormatSVGPoints(const TVQPoints& points, int lastIndex, TSVGUnit unit, const UString& numberFormat) {
  UString s;
  // Covers indices 0..lastIndex, capped by the point count: lastIndex 1 over three points gives
  // "x0,y0 x1,y1", and a negative lastIndex gives "".
  for (int i = 0; i <= lastIndex && i < static_cast<int>(points.size()); ++i) {
    if (i > 0) s += u' ';
    s += FormatSVGPoint(points[static_cast<std::size_t>(i)], unit, numberFormat);
  }
  return s;
}

UString MatrixToSVGTransform(const TMatrix& m) {
  // A matrix within 0.00001 of identity formats as an empty string.
  if (MatrixEqual(m, IdentityMatrix, 0.00001f)) return UString();
  // The scale and translation checks compare exactly, so a matrix holding only m11=2 and m22=3
  // gives "scale(2 3)", and one with only m31=10 and m32=20 gives "translate(10 20)".
  if (m.m12 == 0 && m.m13 == 0 && m.m21 == 0 && m.m23 == 0 && m.m31 == 0 && m.m32 == 0 && m.m33 == 1)
    return u"scale(" + ShortestFloat(m.m11) + u" " + ShortestFloat(m.m22) + u")";
  if (m.m11 == 1 && m.m22 == 1 && m.m12 == 0 && m.m13 == 0 && m.m21 == 0 && m.m23 == 0 && m.m33 == 1)
    return u"translate(" + ShortestFloat(m.m31) + u" " + ShortestFloat(m.m32) + u")";
  // Prints the six values in the order TransformItem reads for "matrix", so the text parses back
  // to the same layout.
  return u"matrix(" + ShortestFloat(m.m11) + u" " + ShortestFloat(m.m12) + u" " + ShortestFloat(m.m21) + u" " +
         ShortestFloat(m.m22) + u" " + ShortestFloat(m.m31) + u" " + ShortestFloat(m.m32) + u")";
}

UString ColorToSVGText(std::uint32_t color) {
  // Zero is handled before the table search because the table's "null" entry holds 0 and would
  // otherwise be printed as its name.
  if (color == 0) return u"#000000";
  // Compares the whole ARGB value, so only fully opaque colours get names; the first match wins,
  // so 0xFF00FFFF gives "aqua", not "cyan".
  for (const TSVGNamedColor& c : NamedColors)
    if (c.Color == color) return LowerCase(UString(c.Name));
  static constexpr char16_t hex[] = u"0123456789abcdef";
  UString s = u"#";
  // Emits six hex digits from bit 20 down and drops alpha: 0x80123456 gives "#123456".
  for (int shift = 20; shift >= 0; shift -= 4) s += hex[(color >> shift) & 0xF];
  return s;
}

UString LineCapToText(TVQGPLineCap cap) {
  // Each anchor variant shares its plain cap's keyword, and any other cap prints as "round".
  switch (cap) {
    case lcFlat:
    case lcNoAnchor:
      return u"butt";
    case lcSquare:
    case lcSquareAnchor:
      return u"square";
    default:
      return u"round";
  }
}

void LineJoinToText(TVQGPStrokeJoin join, UString& text) {
  // Joins not listed here leave text unchanged.
  switch (join) {
    case sjMiter:
    case sjMiterClipped:
      text = u"miter";
      break;
    case sjBevel:
      text = u"bevel";
      break;
    case sjRound:
      text = u"round";
      break;
  }
}

int TextAlignToAnchorIndex(TSVGTextAlign align) {
  // Centre gives 2, leading 1, trailing 3, and any other value 0.
  switch (align) {
    case staCenter:
      return 2;
    case staLeading:
      return 1;
    case staTrailing:
      return 3;
  }
  return 0;
}

TVQGPStringAlignment TextAlignToStringAlignment(TSVGTextAlign align) {
  // Any alignment other than centre or leading becomes trailing.
  if (align == staCenter) return saCenter;
  if (align == staLeading) return saLeading;
  return saTrailing;
}

std::uint32_t SetColorOpacity(std::uint32_t color, float opacity) {
  // Opacity is scaled to 0..255, rounded and masked to one byte while RGB is kept: 1 gives alpha
  // 0xFF and 0 gives 0.
  const auto alpha = static_cast<std::uint32_t>(Round(static_cast<Extended>(opacity) * 255)) & 0xFF;
  return (alpha << 24) | (color & 0x00FFFFFF);
}

std::uint32_t SVGColorToGray(std::uint32_t color) { return ColorToGray(color); }

// ---- Colours, angles and transforms -----------------------------------------------------------------------

std::uint32_t ParseColor(const UString& text, std::uint32_t def, bool& isNone, std::uint32_t currentColor,
                         bool& inherit) {
  const UString t = SVGTrim(text);
  // isNone is only ever set here and is cleared solely at the point where a real colour is about
  // to be parsed; def-returning cases keep it.
  isNone = isNone || t == u"none";
  inherit = t == u"inherit" || (inherit && t.empty());
  // Checked after the inherit update, so "currentColor" also resets inherit to false.
  if (t == u"currentColor") return currentColor;
  if (t.empty() || t == u"none" || inherit) return def;
  isNone = false;
  if (t[0] == u'#') return HexColor(t);
  // For "rgb(1,2,3)", size 10, substr(4, 5) gives "1,2,3". "rgba(" never matches this test,
  // because its fourth character is 'a'.
  if (SVGStartsText(t, u"rgb(") && t.back() == u')') return FunctionalColor(t.substr(4, t.size() - 5), false);
  if (SVGStartsText(t, u"rgba(") && t.back() == u')') return FunctionalColor(t.substr(5, t.size() - 6), true);
  // Text that names no colour falls through to def, with isNone already cleared.
  for (const TSVGNamedColor& c : NamedColors)
    if (SVGSameText(t, c.Name)) return c.Color;
  return def;
}

bool IsHexColorText(const UString& text) {
  // True only for '#' plus exactly three or six hex digits; "#abcd" and "#ggg" are false.
  if (text.empty() || text[0] != u'#' || (text.size() != 4 && text.size() != 7)) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!IsAsciiDigit(c) && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F')) return false;
  }
  return true;
}

float ParseOrientAngle(const UString& text, bool& automatic, float def) {
  const UString t = SVGTrim(text);
  // Empty text returns def and leaves automatic untouched.
  if (t.empty()) return def;
  automatic = t == u"auto";
  if (automatic) return def;
  // The unit must be a separate blank-separated word, and the result is in radians: "200 grad"
  // gives pi, "1 rad" gives 1, and "90" is taken as degrees and gives pi/2.
  const TSVGStrings pieces = SplitAt(t, u" ");
  float a = 0;
  if (pieces.empty() || !SVGTryStrToFloat(pieces[0], a)) return def;
  if (pieces.size() >= 2) {
    if (SVGSameText(pieces[1], u"grad")) return a * kPi / 200;
    if (SVGSameText(pieces[1], u"rad")) return a;
  }
  return a * kPi / 180;
}

namespace {

// Multiples of 90 degrees: 0..3 for 0, 90, 180, 270; -1 otherwise.
int QuarterTurns(const UString& text) {
  UString t = SVGTrim(text);
  // A trailing "deg" is removed before the number is converted.
  if (t.size() >= 3 && SVGSameText(UStringView(t).substr(t.size() - 3), u"deg")) t.resize(t.size() - 3);
  float a = 0;
  if (!SVGTryStrToFloat(t, a)) return -1;
  // k = round(a / 90) * 90 is one of 0, 90, 180, 270 exactly when the quarter count is 0..3
  const std::int64_t quarters = Round(static_cast<Extended>(a) / 90);
  // "270deg" gives 3, while "360" gives 4 and "-90" gives -1, both out of range.
  return quarters >= 0 && quarters <= 3 ? static_cast<int>(quarters) : -1;
}

}  // namespace

TSVGGlyphOrientationHorizontal TextToGlyphOrientationHorizontal(const UString& text) {
  const int q = QuarterTurns(text);
  // Adds the quarter count to oh0Deg, so the enumerators for 0 to 270 degrees must follow it in
  // order; the same holds for ov0Deg below.
  return q < 0 ? ohNone : static_cast<TSVGGlyphOrientationHorizontal>(oh0Deg + q);
}

TSVGGlyphOrientationVertical TextToGlyphOrientationVertical(const UString& text) {
  // "auto" is tested against the name table before any angle parsing.
  if (SVGTrim(text) == SVGGlyphOrientationVerticalNames[ovAuto]) return ovAuto;
  const int q = QuarterTurns(text);
  return q < 0 ? ovNone : static_cast<TSVGGlyphOrientationVertical>(ov0Deg + q);
}

void ParseTransform(const UString& text, TMatrix& m) {
  // Starts from identity, so text without any "name(...)" item yields identity.
  m = IdentityMatrix;
  UString t = SVGTrim(text);
  int n = 0;
  for (;;) {
    const std::size_t a = t.find(u'(');
    if (a == UString::npos) break;
    const std::size_t b = t.find(u')', a);
    // A '(' without a later ')' ends parsing, and items read before it are kept.
    if (b == UString::npos) break;
    // Blanks and commas before the name are trimmed, so items may be separated as in "translate(1
    // 2), scale(3)".
    const UString name = TrimBlanksAndCommas(t.substr(0, a));
    const TMatrix item = TransformItem(name, t.substr(a + 1, b - a - 1));
    // Later items multiply on the left, so in "translate(10,0) scale(2)" points are scaled first
    // and then moved, as SVG lists apply right to left. If TransformItem throws, m keeps the
    // product built so far.
    m = n > 0 ? MatrixMultiply(item, m) : item;
    ++n;
    t = t.substr(b + 1);
  }
}

UString TrimBlanksAndCommas(const UString& text) {
  if (text.empty()) return text;
  // Any character at or below the space counts as a blank; commas are stripped as well.
  auto strip = [](char16_t c) { return c <= u' ' || c == u','; };
  if (text.front() > u' ' && text.front() != u',' && text.back() > u' ') return text;
  std::size_t i = 0, n = text.size();
  while (i < n && strip(text[i])) ++i;
  while (n > i && strip(text[n - 1])) --n;
  return text.substr(i, n - i);
}

// ---- Lists, rectangles and view boxes -----------------------------------------------------------------------

void ParsePoints(const UString& text, TVQPoints& points) {
  // The list is cleared first and filled with consecutive pairs, so an odd trailing number is
  // ignored: "1 2 3" gives the single point (1,2).
  points.clear();
  const TSVGStrings pieces = CleanStrings(SplitNumbers(SVGTrim(text), kSVGNumberDelimiters));
  for (std::size_t i = 0; i + 1 < pieces.size(); i += 2)
    points.push_back({SVGStrToFloat(pieces[i]), SVGStrToFloat(pieces[i + 1])});
}

void ReadPoints(const IVQSVGAttributeSource& node, const UString& name, TVQPoints& points) {
  UString value;
  // An absent attribute empties the points.
  if (node.GetAttributeText(name, value))
    ParsePoints(value, points);
  else
    points.clear();
}

TRectF ParseRectText(const UString& text, const TSVGUnitFactors& factors) {
  const TSVGStrings pieces = SplitAt(text, kSVGNumberDelimiters);
  // Anything other than exactly four pieces yields an empty rectangle.
  if (pieces.size() != 4) return {};
  float v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    bool inherit = false;
    TSVGUnit unit = suNone;
    v[i] = ParsePixelLength(pieces[i], inherit, unit, factors, 0);
  }
  // Turns x, y, width, height into edges: "5 5 10 10" gives {5, 5, 15, 15}.
  return {v[0], v[1], v[0] + v[2], v[1] + v[3]};
}

TSVGViewBox* ParseViewBox(const UString& text, TSVGViewBox* viewBox) {
  const TSVGStrings pieces = SplitAt(text, kSVGNumberDelimiters);
  // Text with no pieces clears the whole view box.
  if (pieces.empty()) {
    viewBox->Clear();
    return viewBox;
  }
  TSVGLength* targets[4] = {viewBox->GetX(), viewBox->GetY(), viewBox->GetWidth(), viewBox->GetHeight()};
  // Fewer than four pieces leave the remaining fields as they were, and extra pieces are ignored.
  for (std::size_t i = 0; i < 4 && i < pieces.size(); ++i) ParseSVGLength(pieces[i], targets[i]);
  return viewBox;
}

void ParsePreserveAspectRatio(const UString& text, TSVGPreserveAspectRatio* ratio) {
  const TSVGStrings pieces = SplitAt(text, u" ");
  if (pieces.empty()) return;
  // "defer" counts only when a second piece follows, so "defer" alone is passed to TextToAlign as
  // the align text.
  const bool defer = pieces.size() >= 2 && pieces[0] == u"defer";
  ratio->SetDefer(defer);
  const std::size_t k = defer ? 1 : 0;
  ratio->SetAlign(TextToAlign(pieces[k]));
  // Slice is set only by an exact "slice" right after the align word; otherwise it is cleared.
  ratio->SetSlice(k + 1 < pieces.size() && pieces[k + 1] == u"slice");
}

TRectF ParseClipRect(const UString& text, bool& inherit, const TSVGUnitFactors& factors, const TRectF& def) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  // "auto" gives an empty rectangle rather than def.
  if (t == u"auto") return {};
  if (!SVGStartsText(t, u"rect(") || t.back() != u')') return def;
  // Sides are blank-separated, and any missing side stays 0.
  const TSVGStrings pieces = SplitAt(t.substr(5, t.size() - 6), u" ");
  float side[4] = {0, 0, 0, 0};  // top, right, bottom, left
  for (std::size_t i = 0; i < 4 && i < pieces.size(); ++i) {
    TSVGUnit unit = suNone;
    side[i] = LengthTextToPixels(pieces[i], unit, factors, 0);
  }
  // The sides come in the order top, right, bottom, left, so "rect(1 2 3 4)" returns {4, 1, 2, 3}.
  return {side[3], side[0], side[1], side[2]};
}

bool ParseEnableBackground(const UString& text, bool def, TRectF& rect, const TSVGUnitFactors& factors, bool& inherit) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  // "accumulate" gives false; any other text gives true, and only text starting with "new "
  // replaces rect.
  if (t == u"accumulate") return false;
  if (SVGStartsText(t, u"new ")) rect = ParseRectText(t.substr(4), factors);
  return true;
}

TStringList* ParseFontFamily(const UString& text, TStringList* list, bool& inherit) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return list;
  // BeginUpdate is matched by EndUpdate on both the normal and the exception path; the catch
  // rethrows.
  list->BeginUpdate();
  try {
    list->Delimiter = u',';
    list->QuoteChar = u'"';
    // Strict comma delimiting keeps names with blanks, such as a family name containing spaces, as
    // one entry; each entry is then trimmed.
    list->StrictDelimiter = true;
    list->SetDelimitedText(t);
    for (int i = 0; i < list->Count(); ++i) list->Put(i, Trim(list->Get(i)));
  } catch (...) {
    list->EndUpdate();
    throw;
  }
  list->EndUpdate();
  return list;
}

void ParseStringList(TStringList* list, const UString& text, UStringView delimiters) {
  const UString t = SVGTrim(text);
  // Blank text clears the list; otherwise pieces are appended to whatever the list already holds.
  if (t.empty()) {
    list->Clear();
    return;
  }
  std::vector<UString> pieces;
  UString piece;
  for (char16_t c : t) {
    if (delimiters.find(c) != UStringView::npos) {
      // Adjacent delimiters produce empty pieces here, and these go through CleanStrings before
      // being added.
      pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(std::move(piece));
  for (const UString& s : CleanStrings(pieces)) list->Add(s);
}

void ReadStringList(const IVQSVGAttributeSource& node, const UString& name, TStringList* list, UStringView delimiters) {
  // The list is always cleared first, so an absent attribute leaves it empty.
  list->Clear();
  UString value;
  if (!node.GetAttributeText(name, value)) return;
  // An attribute that is present but blank becomes a single empty entry, which tells it apart from
  // an absent one.
  if (SVGTrim(value).empty()) {
    list->Add(UString());
    return;
  }
  ParseStringList(list, value, delimiters);
}

// ---- Style-property parsers -----------------------------------------------------------------------------------

TSVGAlignmentBaseline ParseAlignmentBaseline(const UString& text, TSVGAlignmentBaseline def, bool& inherit) {
  // Each of these wraps KeywordProperty, so unknown text yields the enum's value 0 rather than
  // def.
  return KeywordProperty(text, def, inherit, SVGAlignmentBaselineNames);
}
TSVGDominantBaseline ParseDominantBaseline(const UString& text, TSVGDominantBaseline def, bool& inherit) {
  return KeywordProperty(text, def, inherit, SVGDominantBaselineNames);
}
TSVGColorInterpolation ParseColorInterpolation(const UString& text, TSVGColorInterpolation def, bool& inherit) {
  return KeywordProperty(text, def, inherit, SVGColorInterpolationNames);
}
TSVGColorRendering ParseColorRendering(const UString& text, TSVGColorRendering def, bool& inherit) {
  return KeywordProperty(text, def, inherit, SVGColorRenderingNames);
}
TSVGShapeRendering ParseShapeRendering(const UString& text, TSVGShapeRendering def, bool& inherit) {
  return KeywordProperty(text, def, inherit, SVGShapeRenderingNames);
}
TSVGTextRendering ParseTextRendering(const UString& text, TSVGTextRendering def, bool& inherit) {
  return KeywordProperty(text, def, inherit, SVGTextRenderingNames);
}
TSVGDirection ParseDirection(const UString& text, TSVGDirection def, bool& inherit) {
  return KeywordProperty(text, def, inherit, SVGDirectionNames);
}
TSVGWritingMode ParseWritingMode(const UString& text, TSVGWritingMode def, bool& inherit) {
  return KeywordProperty(text, def, inherit, SVGWritingModeNames);
}
TSVGPointerEvents ParsePointerEvents(const UString& text, TSVGPointerEvents def, bool& inherit) {
  return KeywordProperty(text, def, inherit, SVGPointerEventsNames);
}
TSVGFillRule ParseFillRule(const UString& text, TSVGFillRule def, bool& inherit) {
  return KeywordProperty(text, def, inherit, SVGFillRuleNames);
}
TSVGVectorEffect ParseVectorEffect(const UString& text, TSVGVectorEffect def, bool& inherit) {
  return KeywordProperty(text, def, inherit, SVGVectorEffectNames);
}
TSVGFontVariant ParseFontVariant(const UString& text, TSVGFontVariant def, bool& inherit) {
  return KeywordProperty(text, def, inherit, SVGFontVariantNames);
}
TSVGFontWeight ParseFontWeight(const UString& text, TSVGFontWeight def, bool& inherit) {
  return KeywordProperty(text, def, inherit, SVGFontWeightNames);
}

TSVGGlyphOrientationHorizontal ParseGlyphOrientationHorizontal(const UString& text, TSVGGlyphOrientationHorizontal def,
                                                               bool& inherit) {
  const UString t = SVGTrim(text);
  // Inherit is handled first; otherwise the angle is converted, and a value that is not a multiple
  // of 90 degrees gives ohNone.
  if (InheritOrEmpty(t, inherit)) return def;
  return TextToGlyphOrientationHorizontal(t);
}

TSVGGlyphOrientationVertical ParseGlyphOrientationVertical(const UString& text, TSVGGlyphOrientationVertical def,
                                                           bool& inherit) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  return TextToGlyphOrientationVertical(t);
}

TSVGTextPathMethod ParseTextPathMethod(const UString& text, TSVGTextPathMethod def) {
  const UString t = SVGTrim(text);
  // Empty text gives def; unknown text gives enumerator 0.
  return t.empty() ? def : TextToTextPathMethod(t);
}

TSVGTextPathSpacing ParseTextPathSpacing(const UString& text, TSVGTextPathSpacing def) {
  const UString t = SVGTrim(text);
  return t.empty() ? def : TextToTextPathSpacing(t);
}

TSVGMarkerUnit ParseMarkerUnits(const UString& text, TSVGMarkerUnit def) {
  // These use KeywordOrDefault: unknown text keeps def, and so does the table's entry 0.
  return KeywordOrDefault(text, def, SVGMarkerUnitNames);
}
TSVGCoordinateSystemUnit ParseCoordinateSystemUnit(const UString& text, TSVGCoordinateSystemUnit def) {
  return KeywordOrDefault(text, def, SVGCoordinateSystemUnitNames);
}
TSVGGradientSpread ParseGradientSpread(const UString& text, TSVGGradientSpread def) {
  return KeywordOrDefault(text, def, SVGGradientSpreadNames);
}

TFontStyles ParseFontStyle(const UString& text, TFontStyles current, bool& inherit) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return current;
  constexpr TFontStyles italic = 1 << fsItalic;
  // "oblique" is treated as italic. Any other text, such as "normal", clears only the italic bit
  // and keeps the rest of current.
  if (t == u"italic" || t == u"oblique") return static_cast<TFontStyles>(current | italic);
  return static_cast<TFontStyles>(current & ~italic);
}

TSVGTextAlign ParseTextAnchor(const UString& text, TSVGTextAlign def, bool& inherit) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  if (t == u"middle") return staCenter;
  if (t == u"end") return staTrailing;
  return staLeading;
}

void ParseTextDecoration(const UString& text, TSVGFont* font, bool& inherit) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return;
  constexpr TFontStyles underline = 1 << fsUnderline, strike = 1 << fsStrikeOut;
  // Underline and strike-out are cleared first and the extended styles are replaced outright, so
  // "none" or unknown text removes all decoration.
  TFontStyles style = static_cast<TFontStyles>(font->GetStyle() & ~(underline | strike));
  TExtendedFontStyles ext = 0;
  if (t == u"underline") {
    style |= underline;
  } else if (t == u"overline") {
    ext = 1 << fsOverline;
  } else if (t == u"line-through") {
    style |= strike;
  } else if (t == u"blink") {
    // "blink" sets underline as well as the blink flag.
    style |= underline;
    ext = 1 << fsBlink;
  }
  font->SetStyle(style);
  font->SetExtendStyles(ext);
}

TVQGPLineCap ParseLineCap(const UString& text, TVQGPLineCap def, bool& inherit) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  if (t == u"round") return lcRound;
  if (t == u"square") return lcSquare;
  // Unknown text falls back to lcFlat, which LineCapToText prints as "butt".
  return lcFlat;
}

TVQGPStrokeJoin ParseLineJoin(const UString& text, TVQGPStrokeJoin def, bool& inherit) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  if (t == u"bevel") return sjBevel;
  if (t == u"round") return sjRound;
  // Unknown text falls back to sjMiter.
  return sjMiter;
}

bool ParseOverflow(const UString& text, bool def, bool& inherit) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  // Only "visible" and "auto" give true, so "hidden" and "scroll" give false.
  return t == u"visible" || t == u"auto";
}

bool ParseDisplay(const UString& text, bool def, bool& inherit) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  // Every value except "none" counts as displayed.
  return t != u"none";
}

bool ParseVisibility(const UString& text, bool def, bool& inherit) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  // Only "visible" gives true, so "hidden" and "collapse" give false.
  return t == u"visible";
}

std::int16_t ParseCursor(const UString& text, std::int16_t def, bool& inherit) {
  const UString t = SVGTrim(text);
  if (InheritOrEmpty(t, inherit)) return def;
  UString word = t;
  // For the url form, the keyword after the last comma is used: url("a.cur"), pointer gives
  // "pointer". Unknown keywords give the id at index 0.
  if (SVGStartsText(t, u"url(\"")) {
    const std::size_t comma = t.rfind(u',');
    word = SVGTrim(comma == UString::npos ? t : t.substr(comma + 1));
  }
  return CursorKeywordIds[static_cast<std::size_t>(TextToCursorIndex(word))];
}

// ---- Name lookups -----------------------------------------------------------------------------------------------

TSVGElementType TextToElementType(const UString& text) {
  // The search starts at 1 so that 0 always means unknown; TextToFeature does the same.
  return static_cast<TSVGElementType>(IndexOf(SVGElementNames, text, 1));
}
int TextToFeature(const UString& text) { return IndexOf(SVGFeatureNames, text, 1); }
// These search from 0, so an unknown name and the table's first entry both give 0.
TSVGAlign TextToAlign(const UString& text) { return static_cast<TSVGAlign>(IndexOf(SVGAlignNames, text)); }
TSVGAlignmentBaseline TextToAlignmentBaseline(const UString& text) {
  return static_cast<TSVGAlignmentBaseline>(IndexOf(SVGAlignmentBaselineNames, text));
}
TSVGBaselineShift TextToBaselineShift(const UString& text) {
  return static_cast<TSVGBaselineShift>(IndexOf(SVGBaselineShiftNames, text));
}
TSVGDominantBaseline TextToDominantBaseline(const UString& text) {
  return static_cast<TSVGDominantBaseline>(IndexOf(SVGDominantBaselineNames, text));
}
TSVGTextPathMethod TextToTextPathMethod(const UString& text) {
  return static_cast<TSVGTextPathMethod>(IndexOf(SVGTextPathMethodNames, text));
}
TSVGTextPathSpacing TextToTextPathSpacing(const UString& text) {
  return static_cast<TSVGTextPathSpacing>(IndexOf(SVGTextPathSpacingNames, text));
}
TSVGColorInterpolation TextToColorInterpolation(const UString& text) {
  return static_cast<TSVGColorInterpolation>(IndexOf(SVGColorInterpolationNames, text));
}
TSVGColorRendering TextToColorRendering(const UString& text) {
  return static_cast<TSVGColorRendering>(IndexOf(SVGColorRenderingNames, text));
}
TSVGShapeRendering TextToShapeRendering(const UString& text) {
  return static_cast<TSVGShapeRendering>(IndexOf(SVGShapeRenderingNames, text));
}
TSVGTextRendering TextToTextRendering(const UString& text) {
  return static_cast<TSVGTextRendering>(IndexOf(SVGTextRenderingNames, text));
}
TSVGDirection TextToDirection(const UString& text) {
  return static_cast<TSVGDirection>(IndexOf(SVGDirectionNames, text));
}
TSVGWritingMode TextToWritingMode(const UString& text) {
  return static_cast<TSVGWritingMode>(IndexOf(SVGWritingModeNames, text));
}
int TextToCursorIndex(const UString& text) { return IndexOf(SVGCursorNames, text); }
TSVGPointerEvents TextToPointerEvents(const UString& text) {
  return static_cast<TSVGPointerEvents>(IndexOf(SVGPointerEventsNames, text));
}
TSVGFillRule TextToFillRule(const UString& text) { return static_cast<TSVGFillRule>(IndexOf(SVGFillRuleNames, text)); }
TSVGVectorEffect TextToVectorEffect(const UString& text) {
  return static_cast<TSVGVectorEffect>(IndexOf(SVGVectorEffectNames, text));
}
TSVGStyleProperty TextToStyleProperty(const UString& text) {
  return static_cast<TSVGStyleProperty>(IndexOf(SVGStylePropertyNames, text));
}
TSVGMarkerUnit TextToMarkerUnit(const UString& text) {
  return static_cast<TSVGMarkerUnit>(IndexOf(SVGMarkerUnitNames, text));
}
TSVGCoordinateSystemUnit TextToCoordinateSystemUnit(const UString& text) {
  return static_cast<TSVGCoordinateSystemUnit>(IndexOf(SVGCoordinateSystemUnitNames, text));
}
TSVGGradientSpread TextToGradientSpread(const UString& text) {
  return static_cast<TSVGGradientSpread>(IndexOf(SVGGradientSpreadNames, text));
}
int TextToFontSizeKeyword(const UString& text) { return IndexOf(SVGFontSizeNames, text); }
TSVGFontWeight TextToFontWeight(const UString& text) {
  return static_cast<TSVGFontWeight>(IndexOf(SVGFontWeightNames, text));
}
int TextToFontStyleKeyword(const UString& text) { return IndexOf(SVGFontStyleNames, text); }
TSVGFontVariant TextToFontVariant(const UString& text) {
  return static_cast<TSVGFontVariant>(IndexOf(SVGFontVariantNames, text));
}
int TextToTextAnchor(const UString& text) { return IndexOf(SVGTextAnchorNames, text); }
int TextToTextDecoration(const UString& text) { return IndexOf(SVGTextDecorationNames, text); }
TSVGSelectorTokenType TextToSelectorTokenType(const UString& text) {
  return static_cast<TSVGSelectorTokenType>(IndexOf(SVGSelectorTokenTexts, text));
}

int CursorToCursorIndex(std::int16_t cursor) {
  // Reverse lookup: the first match wins, and a missing id gives 0.
  for (std::size_t i = 0; i < CursorKeywordIds.size(); ++i)
    if (CursorKeywordIds[i] == cursor) return static_cast<int>(i);
  return 0;
}

int FontSizeToKeyword(float size) {
  // Sizes are compared exactly, so a computed 12.0001 matches no keyword and gives 0.
  for (std::size_t i = 0; i < FontSizeKeywordSizes.size(); ++i)
    if (FontSizeKeywordSizes[i] == size) return static_cast<int>(i);
  return 0;
}
