/*
 * Tests the free functions that turn style values into numbers. These are CSS colour parsing,
 * which has a cache and a palette flag that depends on screen depth, number and unit splitting,
 * and length conversion to pixels. Also covered are the conversions of a TVMarginArray of variants
 * into a TMarginArray of pixels, keyword lookups, and url extraction. ScreenColorsInit runs before
 * each colour test because the result depends on the colour depth, and the test that lowers the
 * depth restores 32 before it ends.
 */
#include "html/model/stylevalues.h"

#include <gtest/gtest.h>

#include "html/model/colorreduce.h"

namespace {

// needPound demands a leading "#" before bare hex digits are accepted.
struct ColorCase {
  const char16_t* text;
  bool needPound;
  bool ok;
  TColor want;
};

TEST(CssColor, ParsesNamesHexAndRgb) {
  ScreenColorsInit(32);
  // "#F0A" doubles each digit to FF00AA and is stored with red in the low byte. "#12345" is taken
  // as the number 0x12345, so red is 0x01, green 0x23 and blue 0x45. 50% becomes 0x80, values
  // outside 0..255 are clamped, a missing rgb component counts as 0, and rgb without parentheses
  // fails.
  const ColorCase cases[] = {
      {u"#F0A", false, true, 0x00AA00FF},
      {u"f0a", false, true, 0x00AA00FF},
      {u"  #ff00aa ", true, true, 0x00AA00FF},
      {u"x#12#345678", true, true, 0x00785634},  // all up to the last "#" goes
      {u"#12345", false, true, 0x00452301},       // five digits read as they come
      {u"#", false, false, 0},
      {u"#ggg", false, false, 0},
      {u"rgb(100%, 0, 50%)", true, true, 0x008000FF},
      {u"RGB(300,-5,0)", true, true, 0x000000FF},
      {u"rgb(1,2)", true, true, 0x00000201},
      {u"rgb 1,2,3", true, false, 0},
      {u"HighlightText", true, true, 0xFF00000E},
      {u"ThreeDHighlight", true, true, 0xFF000016},
      {u"AppWorkspace", true, true, 0xFF00000C},
      {u"Crimson", true, true, 0x003C14DC},
      {u"darkgoldenrod", true, true, 0x000B86B8},
      {u"aliceblue", true, true, 0x00FFF8F0},
      {u"transparent", true, true, clNone},
      {u"", false, false, 0},
      {u"notacolour", false, false, 0},
  };
  for (const ColorCase& c : cases) {
    // Filled with a sentinel; the value is checked only for cases that succeed.
    TColor got = 0xDEADBEEF;
    EXPECT_EQ(ParseCssColor(c.text, c.needPound, got), c.ok) << UStringToUtf8(c.text);
    if (c.ok) {
      EXPECT_EQ(got, c.want) << UStringToUtf8(c.text);
    }
  }
}

// The cache matches text without regard to case and answers before the needPound rule is applied.
// Once "ff00aa" has been parsed without needPound, "FF00AA" succeeds even with needPound set.
TEST(CssColor, NeedPoundAndCache) {
  ScreenColorsInit(32);
  TColor c = 0;
  ASSERT_TRUE(ParseCssColor(u"red", true, c));  // something else in the cache
  EXPECT_FALSE(ParseCssColor(u"ff00aa", true, c));
  ASSERT_TRUE(ParseCssColor(u"ff00aa", false, c));
  EXPECT_TRUE(ParseCssColor(u"FF00AA", true, c));  // the same text answered from the cache
  EXPECT_EQ(c, 0x00AA00FFu);
}

// At depth 8 a hex colour gets 0x02 in its high byte, while names and rgb() keep 0.
TEST(CssColor, PaletteFlagOnHexColoursOnly) {
  ScreenColorsInit(8);
  TColor c = 0;
  ASSERT_TRUE(ParseCssColor(u"#ff00ab", true, c));
  EXPECT_EQ(c, 0x02AB00FFu);
  ASSERT_TRUE(ParseCssColor(u"crimson", true, c));
  EXPECT_EQ(c, 0x003C14DCu);
  ASSERT_TRUE(ParseCssColor(u"rgb(1,2,3)", true, c));
  EXPECT_EQ(c, 0x00030201u);
  ScreenColorsInit(32);
}

// SplitNumberAndUnit reads a leading number and returns the rest as the unit. An exponent is taken
// only when nothing follows it, so "1e3px" splits into 1 and "e3px" while "1e3" gives 1000. Spaces
// before the number and before the unit are skipped, and the call fails when no digit starts the
// text.
TEST(Lengths, SplitNumberAndUnit) {
  struct Case {
    const char16_t* text;
    bool ok;
    double number;
    const char* unit;
  } cases[] = {
      {u"2em", true, 2, "em"},   {u"1e3px", true, 1, "e3px"}, {u"1e3", true, 1000, ""},
      {u" -1.5 pt", true, -1.5, "pt"}, {u".5in", true, 0.5, "in"}, {u"12", true, 12, ""},
      {u"auto", false, 0, ""},   {u"", false, 0, ""},          {u"-x", false, 0, ""},
  };
  // Outputs start with sentinels; they are checked only when the split succeeds.
  for (const auto& c : cases) {
    Extended v = -99;
    UString unit = u"?";
    EXPECT_EQ(SplitNumberAndUnit(c.text, v, unit), c.ok) << UStringToUtf8(c.text);
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(static_cast<double>(v), c.number) << UStringToUtf8(c.text);
    EXPECT_EQ(UStringToUtf8(unit), c.unit) << UStringToUtf8(c.text);
  }
}

TEST(Lengths, LengthToPixels) {
  struct Case {
    const char16_t* text;
    bool relative;
    int base;
    int want;
  } cases[] = {
      {u"12pt", false, 0, 16},   {u"2em", false, 0, 32},   {u"3ex", false, 0, 21},
      {u"50%", false, 300, 150}, {u"10", false, 20, 10},   {u"10", true, 20, 200},
      {u"1in", false, 0, 96},    {u"2.54cm", false, 0, 96}, {u"25.4mm", false, 0, 96},
      {u"1pc", false, 0, 16},    {u"2.5px", false, 0, 2},  {u"3.5px", false, 0, 4},
      {u"auto", false, 0, -7},   {u"3q", false, 0, -7},    {u"99999999999px", false, 0, 2147483647},
  };
  // The arguments after the text are relative, base, em 16, ex 7 and the default -7. 12pt × 96 /
  // 72 = 16, 3ex = 21, and 50% of 300 = 150. A bare number is pixels unless relative is set, in
  // which case it multiplies the base: 10 × 20 = 200. 2.5px gives 2 and 3.5px gives 4, so halves
  // round to even. auto and unknown units return the default, and an overflow is clamped to the
  // largest int.
  for (const auto& c : cases)
    EXPECT_EQ(LengthToPixels(c.text, c.relative, c.base, 16, 7, -7), c.want) << UStringToUtf8(c.text);

  // The variant form parses text, returns an integer as it is, and gives the default for
  // UnsetValue and for an unassigned value.
  EXPECT_EQ(LengthVariantToPixels(TPropValue(u"2em"), false, 0, 10, 5, -1), 20);
  EXPECT_EQ(LengthVariantToPixels(TPropValue(12), false, 0, 10, 5, -1), 12);
  EXPECT_EQ(LengthVariantToPixels(TPropValue(UnsetValue), false, 0, 10, 5, -1), -1);
  EXPECT_EQ(LengthVariantToPixels(TPropValue(), false, 0, 10, 5, -1), -1);
}

TEST(BoxConversion, VerticalMargins) {
  TVMarginArray vm;
  vm[MarginTop] = TPropValue(ParagraphMarginValue);
  vm[MarginBottom] = TPropValue(u"50%");
  TMarginArray m;
  bool topAuto = false, bottomAuto = true;
  // ParagraphMarginValue becomes 14 and sets topAuto; 50% of 400 gives 200 and clears bottomAuto.
  VertMarginsToPixels(vm, 400, 16, 8, topAuto, bottomAuto, m);
  EXPECT_EQ(m[MarginTop], 14);
  EXPECT_TRUE(topAuto);
  EXPECT_EQ(m[MarginBottom], 200);
  EXPECT_FALSE(bottomAuto);
  bool flag = true;
  // An unset margin gives 0 and clears the flag.
  EXPECT_EQ(VertMarginVariantToPixels(TPropValue(UnsetValue), 400, 16, 8, flag), 0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(VertMarginVariantToPixels(TPropValue(7), 400, 16, 8, flag), 7);
}

TEST(BoxConversion, MarginVariants) {
  TVMarginArray vm;
  for (int i = MarginTop; i <= LeftPos; ++i) vm[i] = TPropValue(UnsetValue);
  vm[BorderTopStyle] = vm[BorderRightStyle] = vm[BorderBottomStyle] = TPropValue(static_cast<int>(bssSolid));
  vm[BorderLeftStyle] = TPropValue();  // no style: no border
  vm[MarginLeft] = TPropValue(u"auto");
  vm[MarginRight] = TPropValue(u"10%");
  vm[MarginTop] = TPropValue(99);  // vertical margins are not touched here
  vm[PaddingTop] = TPropValue(u"1em");
  vm[PaddingBottom] = TPropValue(3);
  vm[BorderTopWidth] = TPropValue(u"thick");
  vm[BorderBottomWidth] = TPropValue(u"2px");
  vm[BorderLeftWidth] = TPropValue(u"thick");
  vm[Height] = TPropValue(u"50%");
  vm[TopPos] = TPropValue(u"10%");
  vm[LeftPos] = TPropValue(u"10%");
  vm[BackgroundColor] = TPropValue::FromColor(0x00123456);

  TMarginArray m;
  m[MarginTop] = -5;
  int autoCount = -1;
  // The arguments are containing width 200, height 100, em 16, ex 8 and default border width 3.
  // margin-right 10% of 200 gives 20. A side width counts only when that side has a style, and
  // thick gives 6. Height 50% of 100 has the vertical borders (6 + 2) and paddings (16 + 3) taken
  // off. The vertical margins keep what m held on entry.
  MarginVariantsToPixels(vm, 200, 100, 16, 8, 3, autoCount, m);
  EXPECT_EQ(autoCount, 2);  // left margin and width
  EXPECT_EQ(m[MarginLeft], AutoValue);
  EXPECT_EQ(m[MarginRight], 20);
  EXPECT_EQ(m[MarginTop], -5);
  EXPECT_EQ(m[PaddingTop], 16);
  EXPECT_EQ(m[PaddingBottom], 3);
  EXPECT_EQ(m[PaddingLeft], 0);
  EXPECT_EQ(m[BorderTopWidth], 6);
  EXPECT_EQ(m[BorderRightWidth], 3);  // styled side without a width: the default
  EXPECT_EQ(m[BorderBottomWidth], 2);
  EXPECT_EQ(m[BorderLeftWidth], 0);
  EXPECT_EQ(m[Width], AutoValue);
  EXPECT_EQ(m[Height], 50 - (6 + 2) - (16 + 3));
  EXPECT_EQ(m[TopPos], 10);   // of the containing height
  EXPECT_EQ(m[LeftPos], 20);  // of the containing width
  EXPECT_EQ(m[RightPos], AutoValue);
  EXPECT_EQ(static_cast<TColor>(m[BackgroundColor]), 0x00123456u);
  // The background colour is passed through as its integer; the unset border colour comes out
  // clNone.
  EXPECT_EQ(static_cast<TColor>(m[BorderColor]), clNone);
}

TEST(BoxConversion, CellPaddingAndObjects) {
  TVMarginArray vm;
  for (int i = MarginTop; i <= LeftPos; ++i) vm[i] = TPropValue(UnsetValue);
  vm[PaddingTop] = TPropValue(u"10%");
  vm[PaddingLeft] = TPropValue(u"4px");
  vm[PaddingRight] = TPropValue(2);
  TMarginArray m;
  // For cell padding a percentage is stored negated, so 10% gives -10, and an unset side gives -1.
  CellPaddingVariantsToPixels(vm, 16, 8, m);
  EXPECT_EQ(m[PaddingTop], -10);
  EXPECT_EQ(m[PaddingLeft], 4);
  EXPECT_EQ(m[PaddingRight], 2);
  EXPECT_EQ(m[PaddingBottom], -1);

  for (int i = BorderTopStyle; i <= BorderLeftStyle; ++i) vm[i] = TPropValue(static_cast<int>(bssSolid));
  vm[BorderTopWidth] = TPropValue(u"thin");
  vm[MarginLeft] = TPropValue(u"5px");
  vm[Width] = TPropValue(u"50%");
  // For objects, thin gives 2 and a styled side without a width gives 4. Width 50% of 300 gives
  // 150, and unset margins and height stay UnsetValue.
  ObjectMarginVariantsToPixels(vm, 300, 16, 8, m);
  EXPECT_EQ(m[BorderTopWidth], 2);
  EXPECT_EQ(m[BorderRightWidth], 4);
  EXPECT_EQ(m[BorderBottomWidth], 4);
  EXPECT_EQ(m[BorderLeftWidth], 4);
  EXPECT_EQ(m[MarginLeft], 5);
  EXPECT_EQ(m[MarginTop], UnsetValue);
  EXPECT_EQ(m[Width], 150);
  EXPECT_EQ(m[Height], UnsetValue);

  vm[BorderTopStyle] = TPropValue(static_cast<int>(bssNone));
  vm[BorderTopWidth] = TPropValue(u"thick");
  // With style none, even a thick width gives 0.
  ObjectMarginVariantsToPixels(vm, 300, 16, 8, m);
  EXPECT_EQ(m[BorderTopWidth], 0);
}

TEST(Keywords, EnumerationsAndUrls) {
  EXPECT_EQ(BorderStyleFromString(u"double"), bssDouble);
  EXPECT_EQ(BorderStyleFromString(u"Solid"), bssNone);  // exact comparison
  EXPECT_EQ(ListBulletTypeFromString(u"upper-roman"), lbUpperRoman);
  EXPECT_EQ(ListBulletTypeFromString(u"weird"), lbBlank);
  // Alignment names match without regard to case, and center maps to AMiddle like absmiddle.
  EXPECT_EQ(AlignmentFromString(u"AbsMiddle"), AMiddle);
  EXPECT_EQ(AlignmentFromString(u"center"), AMiddle);
  EXPECT_EQ(AlignmentFromString(u"justify"), AJustify);
  EXPECT_EQ(AlignmentFromString(u"sideways"), ANone);

  // ExtractUrl strips the url(...) wrapper and matching quotes, ignores anything after the closing
  // parenthesis, keeps inner spaces, and keeps an unmatched quote pair as text. Non-url text and
  // non-text values give an empty string.
  EXPECT_EQ(ExtractUrl(TPropValue(u"url(\"a b.gif\") no-repeat")), u"a b.gif");
  EXPECT_EQ(ExtractUrl(TPropValue(u"url('x.gif')")), u"x.gif");
  EXPECT_EQ(ExtractUrl(TPropValue(u"url( x.gif )")), u" x.gif ");
  EXPECT_EQ(ExtractUrl(TPropValue(u"url(''")), u"''");
  EXPECT_EQ(ExtractUrl(TPropValue(u"none")), u"");
  EXPECT_EQ(ExtractUrl(TPropValue(5)), u"");
}

}  // namespace
