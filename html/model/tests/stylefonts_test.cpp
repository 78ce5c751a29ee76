/*
 * Tests the font size helpers and the font name lookups. StepFontSize and FontSizeToPoints read
 * global size tables that ScaleFontSizeTables rebuilds, so the FontSizes fixture sets the 12-point
 * scale before each test. The name tests check fixed aliases first and skip the checks that need
 * installed Liberation fonts when those are missing. The last tests turn style properties into
 * font info and into measured fonts.
 */
#include "html/model/stylefonts.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include "html/model/styleprops.h"
#include "platform/gui/fontalias.h"
#include "html/model/tests/guiapp.h"

namespace {


class FontSizes : public testing::Test {
 protected:
  void SetUp() override {
    // Other tests rescale the global tables and the default point size, so both are reset here.
    ScaleFontSizeTables(12);
    DefaultPointSize = 12;
  }
};

TEST_F(FontSizes, StepFontSize) {
  struct Case {
    int dir;
    double size;
    double want;
  } cases[] = {
      {+1, 12, 14}, {-1, 12, 10}, {+1, 36, 54}, {-1, 8, 6.4},
      {+1, 13, 14.0 * 13 / 12}, {+1, 15, 15.0 * 18 / 14}, {-1, 6, 6.0 * 8 / 10}, {+1, 100, 150},
  };
  // Sizes on a step move to the neighbouring step: 12 goes to 14 or 10. Stepping up from 36
  // multiplies by 1.5 and stepping down from 8 by 0.8. A size between steps scales by the ratio of
  // the steps around it, so 15, which lies between 14 and 18, becomes 15 * 18/14.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(StepFontSize(c.dir, c.size), c.want) << c.dir << " " << c.size;
}

TEST_F(FontSizes, FontSizeToPoints) {
  struct Case {
    const char16_t* text;
    double parent;
    double want;
  } cases[] = {
      {u"medium", 10, 14}, {u"xx-small", 10, 8}, {u"xx-large", 10, 36}, {u"larger", 12, 14},
      {u"smaller", 12, 10}, {u"weird", 20, 12},  {u"16px", 10, 12},     {u"16", 10, 12},
      {u"150%", 10, 15},   {u"2em", 9, 18},      {u"2ex", 9, 9},        {u"1in", 0, 72},
      {u"2pc", 0, 24},     {u"7pt", 0, 7},       {u"3furlongs", 0, 12},
  };
  // Keywords give fixed sizes, and larger and smaller step from the parent size. Unknown words and
  // units give the 12-point default. Lengths convert to points: 16px and a bare 16 are 16 * 72/96
  // = 12, 150% of 10 is 15, 2em of 9 is 18, and 2ex is half of that.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(FontSizeToPoints(c.text, c.parent), c.want) << UStringToUtf8(c.text);
  EXPECT_NEAR(FontSizeToPoints(u"2.54cm", 0), 72, 1e-9);

  // Rescaling to 10 multiplies each 12-point entry by 10/12, so entry 4 becomes 14 * 10/12.
  ScaleFontSizeTables(10);
  EXPECT_DOUBLE_EQ(FontSizeTable[4], 14.0 * 10 / 12);
  EXPECT_DOUBLE_EQ(PreFontSizeTable[7], 25);
}

TEST(FontNames, AliasesAndInstalledFaces) {
  // Alias lookup ignores case, and a name that is already a target has no alias.
  EXPECT_EQ(FontAliasTarget(u"ARIAL"), u"Liberation Sans");
  EXPECT_EQ(FontAliasTarget(u"times new roman"), u"Liberation Serif");
  EXPECT_EQ(FontAliasTarget(u"Courier New"), u"Liberation Mono");
  EXPECT_EQ(FontAliasTarget(u"Liberation Sans"), u"");
  EXPECT_EQ(FontFamilyForQt(u"Tahoma"), u"DejaVu Sans");
  EXPECT_EQ(FontFamilyForQt(u"Some Face"), u"Some Face");

  // An aliased name answers the name asked for, in its usual capitals.
  if (FontInstalledName(u"Liberation Sans").empty()) GTEST_SKIP() << "Liberation fonts are not installed";
  EXPECT_EQ(FontInstalledName(u"arial"), u"Arial");
  EXPECT_EQ(FontInstalledName(u"liberation sans"), u"Liberation Sans");
  EXPECT_EQ(FontInstalledName(u"No Such Face"), u"");
}

TEST(FontNames, NextAndPick) {
  UString list = u" 'Courier New' , serif,x";
  // NextFontName strips blanks and quotes and consumes the list up to each comma. It also turns
  // generic and known names into faces: serif gives Times New Roman and HELVETICA gives Arial.
  EXPECT_EQ(NextFontName(list), u"Courier New");
  EXPECT_EQ(NextFontName(list), u"Times New Roman");
  EXPECT_EQ(NextFontName(list), u"x");
  EXPECT_EQ(list, u"");
  UString helv = u"HELVETICA";
  EXPECT_EQ(NextFontName(helv), u"Arial");

  if (FontInstalledName(u"Liberation Sans").empty()) GTEST_SKIP() << "Liberation fonts are not installed";
  EXPECT_EQ(PickInstalledFontName(u"nosuchface, sans-serif"), u"Arial");
  EXPECT_EQ(PickInstalledFontName(u"'courier new'"), u"Courier New");
  EXPECT_EQ(PickInstalledFontName(u"nosuchface, otherface"), u"");
  EXPECT_EQ(PickInstalledFontName(u"nosuchface,,arial"), u"");  // an empty entry ends the search
}

TEST(FontNames, SingleFontInfo) {
  struct Case {
    const char16_t* weight;
    bool bold;
  } weights[] = {{u"bold", true}, {u"bolder", true}, {u"600", true}, {u"lighter", false}, {u"500", false}};
  // bold, bolder and 600 set fsBold; lighter and 500 do not.
  for (const Case& c : weights) {
    TProperties p;
    p.AddPropertyByName(u"font-weight", c.weight);
    ThtFontInfo f;
    p.GetSingleFontInfo(f);
    EXPECT_EQ((f.iStyle & fsBold) != 0, c.bold) << UStringToUtf8(c.weight);
  }

  TProperties p;
  p.DefFontname = u"DefaultFace";
  p.AddPropertyByName(u"font-family", u"nosuchface");
  p.AddPropertyByName(u"font-style", u"oblique");
  p.AddPropertyByName(u"text-decoration", u"line-through");
  p.AddPropertyByName(u"color", u"#010203");
  p.Props[FontSize] = TPropValue(10.5);
  p.AddPropertyByName(u"letter-spacing", u"2px");
  p.FontBG = 0x00ABCDEF;
  p.CharSet = 238;
  ThtFontInfo f;
  p.GetSingleFontInfo(f);
  // A family that is not installed falls back to DefFontname. #010203 is stored with its red byte
  // lowest, as 0x030201.
  EXPECT_EQ(f.iName, u"DefaultFace");
  EXPECT_EQ(f.iStyle, fsItalic | fsStrikeOut);
  EXPECT_EQ(f.iColor, 0x00030201u);
  EXPECT_EQ(f.ibgColor, 0x00ABCDEFu);
  EXPECT_EQ(f.iSize, 10.5);
  EXPECT_EQ(f.iCharSet, 238);
  EXPECT_TRUE(f.iCharExtra.IsTextValue(u"2px"));
}

TEST(FontNames, GetFontMeasuresAndCopies) {
  TProperties p;
  p.DefFontname = u"Arial";
  p.AddPropertyByName(u"font-family", u"arial");
  p.AddPropertyByName(u"font-weight", u"bold");
  p.AddPropertyByName(u"text-decoration", u"underline");
  p.AddPropertyByName(u"letter-spacing", u"0.5em");
  p.Props[FontSize] = TPropValue(12.0);
  auto font = p.GetFont();
  ASSERT_TRUE(font);
  EXPECT_EQ(p.EmSize, 16);  // 12 points at 96 pixels per inch
  EXPECT_EQ(p.ExSize, 8);
  EXPECT_EQ(font->pixelSize(), 16);
  EXPECT_TRUE(font->bold());
  EXPECT_TRUE(font->underline());
  EXPECT_FALSE(font->italic());
  // A letter-spacing of 0.5em against a 16 pixel em gives 8.
  EXPECT_EQ(font->CharExtra, 8);
  EXPECT_GT(font->tmHeight, 0);
  EXPECT_GT(font->tmAveCharWidth, 0);
  auto second = p.GetFont();
  EXPECT_NE(second.get(), font.get());  // every call hands out its own copy
  EXPECT_EQ(second->tmHeight, font->tmHeight);

  p.AddPropertyByName(u"letter-spacing", u"normal");
  // TheFont is reset after each change so that GetFont builds the font again.
  p.TheFont.reset();
  EXPECT_EQ(p.GetFont()->CharExtra, 0);
  p.Props[LetterSpacing] = TPropValue(3);
  p.TheFont.reset();
  EXPECT_EQ(p.GetFont()->CharExtra, 3);
}

}  // namespace
