// Attribute value parsers and formatters.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "svg/document/vqsvgutils.h"

namespace {

// Single-precision pi for angle expectations compared with a tolerance.
constexpr float kPi = 3.14159265f;

// Runs f and returns the message of the Exception it throws, or a marker text when it returns
// normally; other exception types are not caught.
template <class F>
UString MessageOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"<no exception>";
}

// Attribute source backed by a map; a missing key returns false, which the readers treat as an
// absent attribute.
class FakeNode : public IVQSVGAttributeSource {
 public:
  std::map<UString, UString> attrs;
  bool GetAttributeText(const UString& name, UString& value) const override {
    auto it = attrs.find(name);
    if (it == attrs.end()) return false;
    value = it->second;
    return true;
  }
};

TEST(SVGUtilsNumbers, Grammar) {
  const struct {
    const char16_t* text;
    bool ok;
    float value;
  } cases[] = {{u"1e5", true, 1e5f},   {u"-.5", true, -0.5f},  {u"+3.", true, 3},      {u" 7 ", true, 7},
               {u"1,5", false, 0},     {u"0x10", false, 0},    {u"1e", false, 0},      {u".", false, 0},
               {u"5deg", false, 0},    {u"3.5e38", false, 0},  {u"inf", false, 0},     {u"nan", false, 0},
               {u"1e-50", true, 0},    {u"\t1", false, 0},     {u"-3.4e38", true, -3.4e38f}};
  // SVGTryStrToFloat takes sign, a leading or trailing dot, an exponent and surrounding blanks,
  // but rejects commas, hex, a bare exponent, units, a leading tab, inf, nan and values beyond
  // float range such as 3.5e38; 1e-50 becomes 0 and is accepted.
  for (const auto& c : cases) {
    // v starts at -99 and is checked only on success.
    float v = -99;
    EXPECT_EQ(SVGTryStrToFloat(c.text, v), c.ok) << UStringToUtf8(c.text);
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << UStringToUtf8(c.text);
    }
  }
  bool inherit = false;
  // ParseNumberValue maps Infinity, in any case and with a sign, to plus or minus 100000000, while
  // ParsePlainNumber rejects it and returns the default 4.
  EXPECT_EQ(ParseNumberValue(u"Infinity", inherit, 0), 100000000);
  EXPECT_EQ(ParseNumberValue(u" -INFINITY ", inherit, 0), -100000000);
  EXPECT_EQ(ParsePlainNumber(u"Infinity", inherit, 4), 4);
  EXPECT_EQ(ParseNumberValue(u"abc", inherit, 4), 4);
  // inherit returns the default and sets the flag; an empty text returns the default without
  // clearing it, and a real number clears it.
  EXPECT_EQ(ParseNumberValue(u" inherit ", inherit, 4), 4);
  EXPECT_TRUE(inherit);
  EXPECT_EQ(ParseNumberValue(u"", inherit, 4), 4);
  EXPECT_TRUE(inherit);  // stays set for an empty text
  EXPECT_EQ(ParseNumberValue(u"2", inherit, 4), 2);
  EXPECT_FALSE(inherit);
  // The strict parser throws, and its message quotes the rejected text.
  EXPECT_EQ(MessageOf([] { SVGStrToFloat(u"1,5"); }), U8("'1,5' ist kein gültiger Gleitkommawert"));
}

TEST(SVGUtilsNumbers, SplitNumbers) {
  const struct {
    const char16_t* text;
    std::vector<UString> pieces;
  } cases[] = {{u"10,20 30", {u"10", u"20", u"30"}},
               {u"1-2-3", {u"1", u"-2", u"-3"}},
               {u"1.2.3", {u"1.2", u".3"}},
               {u"1.5.5", {u"1.5", u".5"}},
               {u"2e-3,4", {u"2e-3", u"4"}},
               {u"10 20 x", {u"10", u"20"}},
               {u"1,a", {u"1"}},
               {u"a,1", {u"a", u"1"}},
               {u"1\t2", {u"1\t2"}},
               {u"5", {u"5"}},
               {u"", {}},
               {u"1\r\n2", {u"1", u"2"}}};
  // Pieces split at the delimiters and also before a sign or a second dot, so '1.2.3' gives 1.2
  // and .3; a non-number after a number is dropped while one at the start is kept, a tab stays
  // inside its piece, and CR LF separates.
  for (const auto& c : cases) EXPECT_EQ(SplitNumbers(c.text, kSVGNumberDelimiters), c.pieces) << UStringToUtf8(c.text);

  // An unreadable entry takes the default at the same index: 'x' at index 1 becomes 8.
  EXPECT_EQ(ParseNumberList(u"1, x 3", {7, 8}), (std::vector<float>{1, 8, 3}));
  FakeNode node;
  node.attrs[u"k"] = u"1 2";
  EXPECT_EQ(ReadNumberList(node, u"k", {}), (std::vector<float>{1, 2}));
  // A missing attribute gives an empty list, not the default.
  EXPECT_TRUE(ReadNumberList(node, u"absent", {1}).empty());
}

TEST(SVGUtilsLengths, UnitsPercentagesAndKeptValues) {
  const struct {
    const char16_t* text;
    float raw;
    TSVGUnit unit;
    bool percent;
  } cases[] = {{u"10px", 10, suPixels, false}, {u"10PX", 10, suPixels, false}, {u"2.5mm", 2.5f, suMillimeters, false},
               {u"50%", 0.5f, suPercent, true}, {u"5", 5, suNone, false},      {u"3em", 3, suFontSize, false},
               {u"Infinity", 100000000, suNone, false}};
  // Units are matched in any case; a percentage is stored as its fraction with the percent flag,
  // so 50% has raw 0.5; a bare number has no unit, em maps to suFontSize and Infinity to
  // 100000000.
  for (const auto& c : cases) {
    TSVGLength l;
    ParseLengthInRange(c.text, &l, 1, 0);
    EXPECT_FLOAT_EQ(l.GetRaw(), c.raw) << UStringToUtf8(c.text);
    EXPECT_EQ(l.GetUnit(), c.unit) << UStringToUtf8(c.text);
    EXPECT_EQ(l.GetIsPercent(), c.percent) << UStringToUtf8(c.text);
  }
  // no number keeps Raw; a one-character text has no unit; an empty text changes nothing
  TSVGLength kept(7, false, suNone);
  ParseSVGLength(u"abc", &kept);
  EXPECT_EQ(kept.GetRaw(), 7);
  ParseSVGLength(u"%", &kept);
  EXPECT_EQ(kept.GetUnit(), suNone);
  ParseSVGLength(u"", &kept);
  EXPECT_EQ(kept.GetRaw(), 7);
  // the unit setter converts before the number is read
  TSVGLength in(1, false, suInches);
  // The unit turns from inches to points first, and 12 is then stored as raw unchanged.
  ParseSVGLength(u"12pt", &in);
  EXPECT_EQ(in.GetRaw(), 12);
  EXPECT_EQ(in.GetUnit(), suPoints);

  bool inherit = false;
  TSVGLength s(3, false, suNone);
  // inherit sets the flag and leaves the length's raw value 3.
  ParseStyleLength(u"inherit", &s, inherit, 1, 0);
  EXPECT_TRUE(inherit);
  EXPECT_EQ(s.GetRaw(), 3);
  // Here the range arguments 200 and 100 resolve 50% to 150 instead of keeping the fraction.
  ParseLengthInRange(u"50%", &s, 200, 100);
  EXPECT_FLOAT_EQ(s.GetRaw(), 150);

  TSVGUnit unit = suInches;
  // 2 points at 1.333 pixels per point is about 2.666 pixels, and the unit read, points, is
  // written back.
  EXPECT_NEAR(LengthTextToPixels(u"2pt", unit, DefaultSVGUnitFactors, 0), 2.666f, 1e-4);
  EXPECT_EQ(unit, suPoints);
  // 'xin' has no number, so the default 2 is taken in inches: 2 x 96 = 192 pixels.
  EXPECT_EQ(LengthTextToPixels(u"xin", unit, DefaultSVGUnitFactors, 2), 192);  // the default is scaled too
  unit = suCentimeters;
  // An empty text returns the default unscaled and leaves the unit as it was.
  EXPECT_EQ(LengthTextToPixels(u"", unit, DefaultSVGUnitFactors, 2), 2);
  EXPECT_EQ(unit, suCentimeters);
  // 25% of the range 80 is 20; an unreadable percentage returns the default 9, and the pixel
  // parser rejects Infinity in favour of the default 5.
  EXPECT_EQ(ParsePixelsInRange(u"25%", unit, DefaultSVGUnitFactors, 80, 0, 0), 20);
  EXPECT_EQ(ParsePixelsInRange(u"x%", unit, DefaultSVGUnitFactors, 80, 0, 9), 9);
  EXPECT_EQ(ParsePixelLength(u"Infinity", inherit, unit, DefaultSVGUnitFactors, 5), 5);
}

TEST(SVGUtilsLengths, ListsReuseTheirItems) {
  TSVGLengths list;
  int made = 0;
  auto factory = [&](TObject*) {
    ++made;
    return new TSVGLength();
  };
  // Three lengths parsed into an empty list make three items through the factory.
  ParseLengths(u"1 2mm 3", &list, 1, 0, factory, nullptr);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(made, 3);
  TSVGLength* first = list[0];
  // The second parse shrinks the list to two, keeps the first object and makes none.
  ParseLengths(u"5,10%", &list, 1, 0, factory, nullptr);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], first);
  EXPECT_EQ(made, 3);
  // 10% is stored as 0.1 and written back with its percent sign.
  EXPECT_EQ(FormatSVGLengths(&list, u"0.##", u" "), u"5 0.1%");

  FakeNode node;
  // A missing attribute empties the list.
  ReadLengths(node, u"x", &list, 1, 0, factory, nullptr);
  EXPECT_EQ(list.Count(), 0);
}

TEST(SVGUtilsLengths, FontSizes) {
  bool inherit = false;
  const struct {
    const char16_t* text;
    float size;
  } cases[] = {{u"medium", 12}, {u"larger", 12}, {u"smaller", 10 / 1.2f}, {u"2em", 20},
               {u"12pt", 12 * 1.333f}, {u"xx-large", 20.736f}, {u"bogus", 9}, {u"50%", 50}};
  // With parent size 10 and default 9: medium is 12 whatever the parent, larger gives 10 x 1.2 =
  // 12, smaller 10 / 1.2, 2em 20, xx-large 12 x 1.2 x 1.2 x 1.2 = 20.736, 12pt 12 x 1.333, 50%
  // gives 50, and an unknown word the default 9.
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(ParseFontSize(c.text, inherit, DefaultSVGUnitFactors, 10, 9), c.size) << UStringToUtf8(c.text);
  // 14.4, which is 12 x 1.2, maps to index 5.
  EXPECT_EQ(FontSizeToKeyword(14.4f), 5);
  EXPECT_EQ(FontSizeToKeyword(12), 0);  // the no-keyword entry comes first
}

TEST(SVGUtilsLengths, AutoNormalAndBaselineShift) {
  TSVGStylePropertyAutoLength spacing(ipLetterSpacing);
  // A length clears the automatic flag and 'normal' sets it; inherit through ParseAutoLength sets
  // the parent-value flag.
  ParseNormalLength(u"3px", &spacing);
  EXPECT_FALSE(spacing.GetAutomatic());
  EXPECT_EQ(spacing.GetRaw(), 3);
  ParseNormalLength(u"normal", &spacing);
  EXPECT_TRUE(spacing.GetAutomatic());
  ParseAutoLength(u"inherit", &spacing);
  EXPECT_TRUE(spacing.GetParentValue());

  TSVGBaselineShiftLength shift(ipBaselineShift);
  // Keywords set the shift kind; a percentage keeps its fraction 0.2 as raw and a plain number is
  // a length.
  ParseBaselineShift(u"super", &shift);
  EXPECT_EQ(shift.GetShift(), bsSuperscript);
  ParseBaselineShift(u"20%", &shift);
  EXPECT_EQ(shift.GetShift(), bsPercentage);
  EXPECT_FLOAT_EQ(shift.GetRaw(), 0.2f);
  ParseBaselineShift(u"4", &shift);
  EXPECT_EQ(shift.GetShift(), bsLength);
}

TEST(SVGUtilsColors, ParseColor) {
  const struct {
    const char16_t* text;
    std::uint32_t color;
  } cases[] = {{u"#f00", 0xFFFF0000},       {u"#FF0000", 0xFFFF0000},          {u"#80ff0000", 0x80FF0000},
               {u"#", 0x000000FF},          {u"#abcd", 0x00FFABCD},            {u"# f-0 0", 0xFFFF0000},
               {u"rgb(255,0,0)", 0xFFFF0000}, {u"rgb(100%,50%,0%)", 0xFFFF7F00}, {u"rgb(300,0,0)", 0xFFFF0000},
               {u"rgb(-1,0,0)", 0xFF000000},       {u"rgb(150%,-20%,7)", 0xFFFF0007}, {u"rgb(1,2)", 0xFF010200},         {u"RGB( 1 , 2 , 3 , 4)", 0xFF010203},
               {u"rgba(255,0,0,0.5)", 0x80FF0000}, {u"rgba(255,0,0)", 0x00FF0000}, {u"rgba(0,0,0,-1)", 0xFF000000},
               {u"rgba(x,0,0,1)", 0xFF000000}, {u"RED", 0xFFFF0000},            {u"red", 0xFFFF0000},
               {u"null", 0},                {u" lightGoldenrodYellow ", 0xFFFAFAD2}};
  // Three hex digits double each digit with full alpha, eight put alpha first, and blanks and
  // dashes inside the hex are skipped; rgb channels clamp to 0..255, percentages of 255 truncate
  // so 50% gives 0x7F, a missing channel is 0 and a fourth rgb value is ignored; rgba alpha 0.5
  // gives 0x80; names match in any case after trimming.
  for (const auto& c : cases) {
    bool isNone = false, inherit = false;
    // The default 0x12345678 would show only if parsing failed.
    EXPECT_EQ(ParseColor(c.text, 0x12345678, isNone, 0, inherit), c.color) << UStringToUtf8(c.text);
    EXPECT_FALSE(isNone);
  }
  bool isNone = true, inherit = false;
  // An unknown name returns the default and clears isNone; none returns the default with isNone
  // set; currentColor returns the passed current colour; inherit returns the default and sets the
  // flag.
  EXPECT_EQ(ParseColor(u"notacolour", 7, isNone, 0, inherit), 7u);
  EXPECT_FALSE(isNone);
  EXPECT_EQ(ParseColor(u"none", 7, isNone, 0, inherit), 7u);
  EXPECT_TRUE(isNone);
  isNone = false;
  EXPECT_EQ(ParseColor(u"currentColor", 7, isNone, 0xFF010203, inherit), 0xFF010203u);
  EXPECT_EQ(ParseColor(u"  inherit ", 7, isNone, 0, inherit), 7u);
  EXPECT_TRUE(inherit);

  // Bad hex digits, too many digits, a fractional rgb channel and a non-numeric percentage throw
  // EConvertError instead of falling back.
  const char16_t* raising[] = {u"#ggg", u"#123456789abcdef", u"rgb(1.5,0,0)", u"rgb(x%,0,0)"};
  for (const char16_t* t : raising) {
    bool n = false, i = false;
    EXPECT_THROW(ParseColor(t, 0, n, 0, i), EConvertError) << UStringToUtf8(t);
  }
  EXPECT_TRUE(MessageOf([] {
                bool n = false, i = false;
                ParseColor(u"rgb(a,0,0)", 0, n, 0, i);
              }) == U8("'a' ist kein gültiger Integerwert"));
  // The named colour table holds 148 entries.
  EXPECT_EQ(NamedColors.size(), 148u);
}

TEST(SVGUtilsColors, FormattingAndHexTest) {
  // An opaque colour with a name is written by name; any other alpha, 0 included, gives lower-case
  // #rrggbb without alpha.
  EXPECT_EQ(ColorToSVGText(0xFFFF0000), u"red");
  EXPECT_EQ(ColorToSVGText(0xFF00FFFF), u"aqua");
  EXPECT_EQ(ColorToSVGText(0xFFFF00FF), u"fuchsia");
  EXPECT_EQ(ColorToSVGText(0x80FF0000), u"#ff0000");
  EXPECT_EQ(ColorToSVGText(0), u"#000000");
  EXPECT_EQ(ColorToSVGText(0xFF0A0B0C), u"#0a0b0c");
  // The opacity 0.5 replaces alpha as 0x80, the colour channels unchanged.
  EXPECT_EQ(SetColorOpacity(0xFF123456, 0.5f), 0x80123456u);
  // Only three or six hex digits after '#' count, in either case.
  EXPECT_TRUE(IsHexColorText(u"#aBc"));
  EXPECT_TRUE(IsHexColorText(u"#00ff00"));
  EXPECT_FALSE(IsHexColorText(u"#abcd"));
  EXPECT_FALSE(IsHexColorText(u"#ggg"));
}

TEST(SVGUtilsTransforms, ParseTransform) {
  TMatrix m;
  // Each case parses into the shared matrix m and maps one point through it.
  auto apply = [&](const char16_t* text, TPointF p) {
    ParseTransform(text, m);
    return TransformPoint(p, m);
  };
  const struct {
    const char16_t* text;
    TPointF in, out;
  } cases[] = {{u"", {3, 4}, {3, 4}},
               {u"garbage", {3, 4}, {3, 4}},
               {u"scale(2)", {3, 4}, {6, 8}},
               {u"translate(5)", {3, 4}, {8, 4}},
               {u"rotate(90 10 10)", {10, 0}, {20, 10}},
               {u"skewX()", {3, 4}, {3, 4}},
               {u"translate(10) scale(2)", {1, 0}, {12, 0}},
               {u"scale(2), translate(1)", {1, 0}, {4, 0}},
               {u"matrix(1 0 0 1 7 8)", {0, 0}, {7, 8}},
               {u"skewX(45)", {0, 2}, {2, 2}},
               {u"translate(1) (", {0, 0}, {1, 0}},
               // a lone final letter is dropped by the splitter: translate(1)
               {u"translate(1,x)", {0, 0}, {1, 0}},
               {u"translate(1,x)", {2, 3}, {3, 3}}};
  // Transforms apply right to left: in 'translate(10) scale(2)' 1 scales to 2 and then moves to
  // 12; a comma between transforms is allowed; rotate(90 10 10) turns (10,0) about (10,10) to
  // (20,10); empty text, garbage and an empty skewX give the identity.
  for (const auto& c : cases) {
    const TPointF r = apply(c.text, c.in);
    EXPECT_NEAR(r.X, c.out.X, 1e-4) << UStringToUtf8(c.text);
    EXPECT_NEAR(r.Y, c.out.Y, 1e-4) << UStringToUtf8(c.text);
  }
  const struct {
    const char16_t* text;
    const char16_t* message;
  } errors[] = {{u"matrix(1 2 3)", u"Invalid matrix: 1 2 3"},
                {u"rotate(1 2)", u"Invalid rotation transformation matrix: 1 2"},
                {u"translate()", u"Invalid translate transformation matrix: "},
                {u"foo(1)", u"Invalid transformation: foo"},
                {u"(1)", u"Invalid transformation: "}};
  // Wrong argument counts and unknown names throw messages naming the transform kind and echoing
  // its arguments.
  for (const auto& e : errors) EXPECT_EQ(MessageOf([&] { ParseTransform(e.text, m); }), e.message);
  // a longer bad piece than a lone letter is read and fails
  EXPECT_THROW(ParseTransform(u"translate(1,xy)", m), EConvertError);

  // Identity gives an empty text, a pure translation or scale its short form, and any other matrix
  // all six values.
  EXPECT_EQ(MatrixToSVGTransform(IdentityMatrix), u"");
  EXPECT_EQ(MatrixToSVGTransform(CreateTranslationMatrix(3, 4)), u"translate(3 4)");
  EXPECT_EQ(MatrixToSVGTransform(CreateScaleMatrix(2, 3)), u"scale(2 3)");
  EXPECT_EQ(MatrixToSVGTransform(TMatrix{1, 0.5f, 0, 0, 1, 0, 0.1f, 0, 1}), u"matrix(1 0.5 0 1 0.1 0)");
  EXPECT_EQ(TrimBlanksAndCommas(u" ,a, "), u"a");
  EXPECT_EQ(TrimBlanksAndCommas(u"a,"), u"a,");
}

TEST(SVGUtilsAngles, OrientAndGlyphOrientation) {
  const struct {
    const char16_t* text;
    float radians;
  } angles[] = {{u"90", kPi / 2}, {u"100 grad", kPi / 2}, {u"1 rad", 1}, {u"45deg", -1}, {u"30 turns", kPi / 6}};
  // Plain numbers are degrees and grad and rad convert to radians; '45deg' returns the default -1
  // and '30 turns' reads as 30 degrees, pi / 6.
  for (const auto& a : angles) {
    bool automatic = true;
    EXPECT_NEAR(ParseOrientAngle(a.text, automatic, -1), a.radians, 1e-5) << UStringToUtf8(a.text);
    EXPECT_FALSE(automatic);
  }
  bool automatic = false;
  // auto and the empty text return the default and set automatic.
  EXPECT_EQ(ParseOrientAngle(u"auto", automatic, 3), 3);
  EXPECT_TRUE(automatic);
  EXPECT_EQ(ParseOrientAngle(u"", automatic, 4), 4);
  EXPECT_TRUE(automatic);

  const struct {
    const char16_t* text;
    TSVGGlyphOrientationHorizontal h;
  } glyphs[] = {{u"90deg", oh90Deg}, {u"45", oh0Deg}, {u"135", oh180Deg}, {u"360", ohNone},
                {u"-90", ohNone},    {u"270DEG", oh270Deg}, {u"x", ohNone}, {u"3e38", ohNone}};
  // Only 0, 90, 180 and 270 degrees remain, with or without deg in any case; 45 maps to 0 and 135
  // to 180, while 360, negative angles, non-numbers and huge values give ohNone.
  for (const auto& g : glyphs) EXPECT_EQ(TextToGlyphOrientationHorizontal(g.text), g.h) << UStringToUtf8(g.text);
  EXPECT_EQ(TextToGlyphOrientationVertical(u"auto"), ovAuto);
  EXPECT_EQ(TextToGlyphOrientationVertical(u"180"), ov180Deg);
}

TEST(SVGUtilsLists, PointsRectsViewBoxesAndRatios) {
  TVQPoints pts{{9, 9}};
  // The earlier point is replaced; numbers pair up, a sign starts a new number as in '3-4', and
  // the unpaired 5 is dropped.
  ParsePoints(u" 1,2 3-4 5", pts);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[1], (TPointF{3, -4}));
  EXPECT_EQ(FormatSVGPoints(pts, 0, suMillimeters, u"0.#"), u"1mm,2mm");
  // A multi-letter bad piece throws rather than being skipped.
  EXPECT_THROW(ParsePoints(u"1 xy", pts), EConvertError);

  // The text is x, y, width and height with empty pieces between commas skipped, giving right 1 +
  // 3 = 4 and bottom 2 + 4 = 6; three numbers give an empty rect.
  EXPECT_EQ(ParseRectText(u"1 2,,3 4", DefaultSVGUnitFactors), (TRectF{1, 2, 4, 6}));
  EXPECT_EQ(ParseRectText(u"1 2 3", DefaultSVGUnitFactors), (TRectF{}));

  TSVGViewBox vb;
  ParseViewBox(u"0 0 100 50", &vb);
  EXPECT_EQ(vb.GetRect(), (TRectF{0, 0, 100, 50}));
  EXPECT_TRUE(vb.Specified());
  // With three numbers the earlier height 50 stays, so 5,6,7 gives right 5 + 7 = 12 and bottom 6 +
  // 50 = 56.
  ParseViewBox(u"5,6,7", &vb);
  EXPECT_EQ(vb.GetRect(), (TRectF{5, 6, 12, 56}));
  // An empty text marks the view box unspecified.
  ParseViewBox(u"", &vb);
  EXPECT_FALSE(vb.Specified());

  TSVGPreserveAspectRatio r;
  // The alignment keyword and slice are read together; the defer case shows that defer may come
  // first and that slice is cleared when absent.
  ParsePreserveAspectRatio(u"xMidYMid slice", &r);
  EXPECT_EQ(r.GetAlign(), saXMidYMid);
  EXPECT_TRUE(r.GetSlice());
  ParsePreserveAspectRatio(u"defer xMinYMin", &r);
  EXPECT_TRUE(r.GetDefer());
  EXPECT_EQ(r.GetAlign(), saXMinYMin);
  EXPECT_FALSE(r.GetSlice());
  // none and unknown text both give saNone and clear defer.
  for (const char16_t* t : {u"none", u"bogus"}) {
    ParsePreserveAspectRatio(t, &r);
    EXPECT_EQ(r.GetAlign(), saNone);
    EXPECT_FALSE(r.GetDefer());
  }

  bool inherit = false;
  const TRectF def{1, 1, 1, 1};
  // auto gives the empty rect; the blank-separated form, top right bottom left, is stored as left
  // 4, top 1, right 2, bottom 3; an unreadable text returns the default.
  EXPECT_EQ(ParseClipRect(u"auto", inherit, DefaultSVGUnitFactors, def), (TRectF{}));
  EXPECT_EQ(ParseClipRect(u"rect(1px 2px 3px 4px)", inherit, DefaultSVGUnitFactors, def), (TRectF{4, 1, 2, 3}));
  EXPECT_EQ(ParseClipRect(u"rect(1px, 2px, 3px, 4px)", inherit, DefaultSVGUnitFactors, def), (TRectF{4, 0, 0, 0}));
  EXPECT_EQ(ParseClipRect(u"x", inherit, DefaultSVGUnitFactors, def), def);

  TRectF bg{};
  // accumulate returns false, and 'new' in any case with four numbers returns true and fills the
  // rect.
  EXPECT_FALSE(ParseEnableBackground(u"accumulate", true, bg, DefaultSVGUnitFactors, inherit));
  EXPECT_TRUE(ParseEnableBackground(u"NEW 0 0 10 20", false, bg, DefaultSVGUnitFactors, inherit));
  EXPECT_EQ(bg, (TRectF{0, 0, 10, 20}));
}

TEST(SVGUtilsLists, StringListsAndFamilies) {
  TStringList list;
  bool inherit = false;
  // Double quotes are removed around a family and blanks trimmed, while single quotes stay part of
  // the name.
  ParseFontFamily(u"\"Segoe UI\",  Arial ,'Times New Roman'", &list, inherit);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], u"Segoe UI");
  EXPECT_EQ(list[1], u"Arial");
  EXPECT_EQ(list[2], u"'Times New Roman'");

  TStringList words;
  words.Add(u"keep");
  // Each call replaces the list: 'a  b,c' gives four entries and a text of blanks none.
  ParseStringList(&words, u"a  b,c", u" ,");
  EXPECT_EQ(words.Count(), 4);
  ParseStringList(&words, u"  ", u" ");
  EXPECT_EQ(words.Count(), 0);

  FakeNode node;
  node.attrs[u"blank"] = u" ";
  node.attrs[u"two"] = u"x y";
  words.Add(u"old");
  // A blank attribute gives one empty entry, two words two entries, and a missing attribute clears
  // the list.
  ReadStringList(node, u"blank", &words, u" ");
  ASSERT_EQ(words.Count(), 1);
  EXPECT_EQ(words[0], u"");
  ReadStringList(node, u"two", &words, u" ");
  EXPECT_EQ(words.Count(), 2);
  ReadStringList(node, u"none", &words, u" ");
  EXPECT_EQ(words.Count(), 0);
}

TEST(SVGUtilsStyle, KeywordPropertiesAndLookups) {
  bool inherit = false;
  // What an unknown keyword gives depends on the parser: some return a none value, some a fixed
  // value and some the default, as the expectations show; an empty text keeps the default.
  EXPECT_EQ(ParseFillRule(u"evenodd", frNonZero, inherit), frEvenOdd);
  EXPECT_EQ(ParseFillRule(u"EvenOdd", frNonZero, inherit), frNone);  // case-sensitive
  EXPECT_EQ(ParseFillRule(u"", frNonZero, inherit), frNonZero);
  EXPECT_EQ(ParsePointerEvents(u"none", peAll, inherit), peNone);
  EXPECT_EQ(ParseDirection(u"inherit", dirRightToLeft, inherit), dirRightToLeft);
  EXPECT_TRUE(inherit);
  inherit = false;
  EXPECT_EQ(ParseTextPathMethod(u"bogus", tpmStretch), tpmNone);
  EXPECT_EQ(ParseTextPathMethod(u"", tpmStretch), tpmStretch);
  EXPECT_EQ(ParseGradientSpread(u"bogus", gsReflect), gsReflect);
  EXPECT_EQ(ParseGradientSpread(u"repeat", gsPad), gsRepeat);
  // Font style is a bit set: oblique adds the italic bit to bold, and normal clears only italic
  // from 0xF.
  EXPECT_EQ(ParseFontStyle(u"oblique", 1 << fsBold, inherit), (1 << fsBold) | (1 << fsItalic));
  EXPECT_EQ(ParseFontStyle(u"normal", 0xF, inherit), 0xF & ~(1 << fsItalic));
  EXPECT_EQ(ParseTextAnchor(u"end", staCenter, inherit), staTrailing);
  EXPECT_EQ(ParseTextAnchor(u"x", staCenter, inherit), staLeading);
  EXPECT_EQ(ParseLineCap(u"square", lcRound, inherit), lcSquare);
  EXPECT_EQ(ParseLineJoin(u"x", sjRound, inherit), sjMiter);
  EXPECT_TRUE(ParseOverflow(u"auto", false, inherit));
  EXPECT_FALSE(ParseOverflow(u"scroll", true, inherit));
  EXPECT_FALSE(ParseDisplay(u"none", true, inherit));
  EXPECT_FALSE(ParseVisibility(u"collapse", true, inherit));
  // Entries before the first keyword, such as url(), are skipped; an unknown keyword gives -1, and
  // CursorToCursorIndex maps an out-of-range value to 0.
  EXPECT_EQ(ParseCursor(u"pointer", 5, inherit), -21);
  EXPECT_EQ(ParseCursor(u"URL(\"a.cur\"), wait", 5, inherit), -11);
  EXPECT_EQ(ParseCursor(u"bogus", 5, inherit), -1);
  EXPECT_EQ(CursorToCursorIndex(-9), 6);
  EXPECT_EQ(CursorToCursorIndex(99), 0);

  TSVGFont font;
  // After 'blink' the style holds underline and bold, strike-out gone, with blink among the
  // extended styles; 'underline overline' then leaves bold only and no extended style.
  font.SetStyle(1 << fsStrikeOut | 1 << fsBold);
  ParseTextDecoration(u"blink", &font, inherit);
  EXPECT_EQ(font.GetStyle(), (1 << fsUnderline) | (1 << fsBold));
  EXPECT_EQ(font.GetExtendStyles(), 1 << fsBlink);
  ParseTextDecoration(u"underline overline", &font, inherit);
  EXPECT_EQ(font.GetStyle(), 1 << fsBold);
  EXPECT_EQ(font.GetExtendStyles(), 0);

  // An empty text gives etNone.
  EXPECT_EQ(TextToElementType(u"foreignObject"), etForeignObject);
  EXPECT_EQ(TextToElementType(u""), etNone);
  EXPECT_EQ(TextToStyleProperty(u"stroke-width"), ipStrokeWidth);
  EXPECT_EQ(TextToFeature(u"http://www.w3.org/TR/SVG11/feature#Shape"), 17);
  EXPECT_EQ(TextToSelectorTokenType(u"~="), sttContainsWord);
  EXPECT_EQ(TextToAlign(u"xMaxYMax"), saXMaxYMax);
  EXPECT_EQ(TextToFontWeight(u"900"), fw900);
  // Extended kinds are written as a plain SVG keyword: square anchor as square, triangle as round
  // and clipped miter as miter, the last through an out parameter.
  EXPECT_EQ(LineCapToText(lcSquareAnchor), u"square");
  EXPECT_EQ(LineCapToText(lcTriangle), u"round");
  UString joinText = u"keep";
  LineJoinToText(sjMiterClipped, joinText);
  EXPECT_EQ(joinText, u"miter");
  EXPECT_EQ(TextAlignToAnchorIndex(staCenter), 2);
  EXPECT_EQ(TextAlignToStringAlignment(staTrailing), saTrailing);
}

TEST(SVGUtilsStyle, StrokeDash) {
  TSVGPen pen(nullptr, bkSolid, 0xFF000000);
  TSVGStylePropertiesSet inherited;
  // Each dash entry keeps its unit, 5 as a bare number and 10% as 0.1 with percent; the offset is
  // 2 and the pen turns to a custom dash.
  ParseStrokeDash(u"5 10%", u"2", &pen, DefaultSVGUnitFactors, &inherited);
  ASSERT_EQ(pen.GetDash(), sdCustom);
  EXPECT_EQ(pen.TVQGPPen::GetDashArray(), (TVQGPDashArray{5, 0.1f}));
  EXPECT_EQ(pen.GetDashOffset(), 2);
  EXPECT_EQ(pen.GetDashArrayPreferredUnits(), (TSVGUnits{suNone, suPercent}));

  // inherit for both marks both properties inherited and leaves the dash as it was.
  ParseStrokeDash(u"inherit", u"inherit", &pen, DefaultSVGUnitFactors, &inherited);
  EXPECT_TRUE(inherited.GetProperty(ipStrokeDasharray));
  EXPECT_TRUE(inherited.GetProperty(ipStrokeDashOffset));
  EXPECT_EQ(pen.GetDash(), sdCustom);

  // '4 0' makes the pen solid and clears the dash array's inherit flag, while the empty offset
  // leaves its flag set.
  ParseStrokeDash(u"4 0", u"", &pen, DefaultSVGUnitFactors, &inherited);
  EXPECT_FALSE(inherited.GetProperty(ipStrokeDasharray));
  EXPECT_TRUE(inherited.GetProperty(ipStrokeDashOffset));  // empty keeps the flag
  EXPECT_EQ(pen.GetDash(), sdSolid);
}

TEST(SVGUtilsFormat, Numbers) {
  // The pattern '0.##' rounds 0.125 to 0.13 and drops the needless zeros.
  EXPECT_EQ(FormatSVGNumbers({1.5f, -2, 0.125f}, u"0.##", u","), u"1.5,-2,0.13");
  TSVGLength l(0.25f, true, suPercent);
  // The fraction 0.25 with the percent flag is written as 25%.
  EXPECT_EQ(FormatSVGLengthValue(&l, u"0.#", 100, 0), u"25%");
  EXPECT_EQ(FormatSVGPoint({1, 2.5f}, suPixels, u"0.#"), u"1,2.5");
}

}  // namespace
