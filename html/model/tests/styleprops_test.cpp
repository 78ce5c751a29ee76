/*
 * Tests TProperties, the record of style values kept for each element. The tests cover the
 * defaults of a fresh record, property-name lookup, how AddPropertyByName checks values and
 * spreads shorthands, and how Inherit copies slots depending on the parent's tag. They also cover
 * how Assign and Update treat values a record already owns, and the getters that turn stored text
 * into enums, flags and pixels. Each test builds its own records, so no state passes between
 * tests.
 */
#include "html/model/styleprops.h"

#include <gtest/gtest.h>

namespace {

// Converts to UTF-8 so a failing case can print its input in the gtest message.
std::string U(const UString& s) { return UStringToUtf8(s); }

TEST(Properties, FreshRecordDefaults) {
  TProperties p;
  TProperties q;
  // Each construction takes the next ID, so two records made in a row differ by exactly one.
  EXPECT_EQ(q.ID, p.ID + 1);
  EXPECT_EQ(p.GetZIndex(), 0);
  EXPECT_EQ(p.GetVisibility(), viVisible);
  EXPECT_EQ(p.GetDisplay(), pdUnassigned);
  EXPECT_EQ(p.GetBackgroundColor(), clNone);
  EXPECT_EQ(p.GetOriginalForegroundColor(), clNone);
  EXPECT_FALSE(p.HasBorder());
  // The argument is the height that unitless factors and percentages scale, as the line-height
  // cases further down show; -1 means no line height is set.
  EXPECT_EQ(p.GetLineHeight(16), -1);
  EXPECT_EQ(p.FontBG, clNone);
  EXPECT_TRUE(p.Props[MarginTop].IsIntValue(UnsetValue));
  EXPECT_TRUE(p.Props[LeftPos].IsIntValue(UnsetValue));
  EXPECT_TRUE(p.Props[Color].IsUnassigned());
  EXPECT_EQ(p.GetFontVariant(), u"normal");
  EXPECT_EQ(p.GetBorderStyle(), bssNone);
  bool pc = true;
  // pc is an output flag that reports a percentage; a fresh record returns 0 and clears the flag
  // even though it was true on entry.
  EXPECT_EQ(p.GetTextIndent(pc), 0);
  EXPECT_FALSE(pc);
}

TEST(Properties, PropertyNames) {
  EXPECT_EQ(PropNameToIndex(u"font-family"), FontFamily);
  EXPECT_EQ(PropNameToIndex(u"border-left-style"), BorderLeftStyle);
  EXPECT_EQ(PropNameToIndex(u"empty-cells"), piEmptyCells);
  // Lookup compares exactly, so a capital letter finds nothing.
  EXPECT_EQ(PropNameToIndex(u"Color"), -1);  // names arrive lower-cased
  EXPECT_EQ(PropNameToIndex(u"unknown"), -1);
  TProperties p;
  // The whole slot array is copied so the unknown name can be shown to change no slot at all.
  const auto before = p.Props;
  p.AddPropertyByName(u"no-such-property", u"1px");
  EXPECT_EQ(p.Props, before);
}

TEST(Properties, AssignPropertyValueForms) {
  TProperties p;
  // A colour that does not parse falls back to integer 0 for color, while background-color stays
  // clNone, so the two colour properties fall back differently.
  p.AddPropertyByName(u"color", u"bogus");
  EXPECT_TRUE(p.Props[Color].IsIntValue(0));  // no colour: black
  p.AddPropertyByName(u"color", u"ff0000");    // "#" optional
  // Red lands in the low byte, so "ff0000" is stored as 0x000000FF.
  EXPECT_EQ(p.Props[Color].AsColor(), 0x000000FFu);
  p.AddPropertyByName(u"background-color", u"bogus");
  EXPECT_EQ(p.Props[BackgroundColor].AsColor(), clNone);

  // An invalid border-color leaves the slot unassigned; a valid one also fills every side, and a
  // later invalid side colour keeps the value copied to that side.
  p.AddPropertyByName(u"border-color", u"bogus");
  EXPECT_TRUE(p.Props[BorderColor].IsUnassigned());
  p.AddPropertyByName(u"border-color", u"blue");
  EXPECT_EQ(p.Props[BorderColor].AsColor(), 0x00FF0000u);
  EXPECT_EQ(p.Props[BorderLeftColor].AsColor(), 0x00FF0000u);
  p.AddPropertyByName(u"border-top-color", u"bogus");
  EXPECT_EQ(p.Props[BorderTopColor].AsColor(), 0x00FF0000u);

  // The shorthand fills each side style. A side set to none does not overwrite BorderStyle, but a
  // real side style does, so BorderStyle follows the last side given a visible style.
  p.AddPropertyByName(u"border-style", u"dashed");
  EXPECT_TRUE(p.Props[BorderBottomStyle].IsTextValue(u"dashed"));
  p.AddPropertyByName(u"border-top-style", u"none");
  EXPECT_TRUE(p.Props[BorderStyle].IsTextValue(u"dashed"));
  p.AddPropertyByName(u"border-top-style", u"double");
  EXPECT_TRUE(p.Props[BorderStyle].IsTextValue(u"double"));

  p.AddPropertyByName(u"visibility", u"hidden");
  EXPECT_EQ(p.GetVisibility(), viHidden);
  p.AddPropertyByName(u"visibility", u"collapse");  // leaves the value
  EXPECT_EQ(p.GetVisibility(), viHidden);
  p.AddPropertyByName(u"text-transform", u"uppercase");
  EXPECT_EQ(p.GetTextTransform(), txUpper);
  // Unlike visibility's unknown keyword, capitalize does not keep the previous uppercase value: it
  // yields txNone.
  p.AddPropertyByName(u"text-transform", u"capitalize");
  EXPECT_EQ(p.GetTextTransform(), txNone);
  // Here an unaccepted keyword resets the slot to normal instead of keeping the old value.
  p.AddPropertyByName(u"word-wrap", u"anywhere");
  EXPECT_TRUE(p.Props[WordWrap].IsTextValue(u"normal"));
  p.AddPropertyByName(u"font-variant", u"small-caps");
  p.AddPropertyByName(u"font-variant", u"bogus");
  EXPECT_EQ(p.GetFontVariant(), u"small-caps");
  p.AddPropertyByName(u"margin-left", u"5px");
  EXPECT_TRUE(p.Props[MarginLeft].IsTextValue(u"5px"));
  EXPECT_FALSE(p.Originals[MarginLeft]);  // declarations do not mark originals
}

// Inherit copies slots according to both the parent's tag and the child's tag. Inheritable values
// such as color pass to any child. Margins and borders pass only in the parent/child combinations
// tried below.
TEST(Properties, InheritByParentKind) {
  TProperties parent;
  parent.PropTag = u"div";
  parent.AddPropertyByName(u"color", u"red");
  parent.AddPropertyByName(u"background-color", u"blue");
  parent.AddPropertyByName(u"margin-left", u"5px");
  parent.AddPropertyByName(u"word-wrap", u"break-word");
  parent.AddPropertyByName(u"border-style", u"solid");
  parent.Originals[BackgroundColor] = true;
  parent.DefFontname = u"Arial";
  parent.PropTitle = u"tip";
  parent.EmSize = 17;
  parent.FontBG = 0x123;

  TProperties child;
  // Under a table child, the parent's own background colour and margin do not pass, and word-wrap
  // starts from its default again.
  child.Inherit(u"table", parent);
  EXPECT_EQ(child.Props[Color], parent.Props[Color]);
  EXPECT_TRUE(child.Props[BackgroundColor].IsUnassigned());  // own
  EXPECT_TRUE(child.Props[MarginLeft].IsIntValue(UnsetValue));
  EXPECT_TRUE(child.Props[WordWrap].IsTextValue(u"normal"));  // a table starts over
  EXPECT_EQ(child.DefFontname, u"Arial");
  EXPECT_EQ(child.PropTitle, u"tip");
  EXPECT_EQ(child.EmSize, 17);
  // ExSize comes out 8 here; it is not copied from the parent's EmSize of 17.
  EXPECT_EQ(child.ExSize, 8);
  EXPECT_EQ(child.FontBG, 0x123u);

  TProperties inDiv;
  inDiv.Inherit(u"p", parent);
  EXPECT_TRUE(inDiv.Props[WordWrap].IsTextValue(u"break-word"));

  // With a span parent, the non-inherited margin is copied to the inline child, but border style
  // is not.
  parent.PropTag = u"span";
  TProperties inSpan;
  inSpan.Inherit(u"b", parent);
  EXPECT_TRUE(inSpan.Props[MarginLeft].IsTextValue(u"5px"));
  EXPECT_TRUE(inSpan.Props[BorderStyle].IsUnassigned());
  // The Originals flag is not copied, so GetBackgroundColor reports clNone even though the slot
  // holds the parent's colour.
  EXPECT_FALSE(inSpan.Originals[BackgroundColor]);
  EXPECT_EQ(inSpan.GetBackgroundColor(), clNone);  // copied, but not its own

  // From tbody to tr, border style and background colour both pass, and the getter returns the
  // colour: blue sits in the third byte, 0x00FF0000.
  parent.PropTag = u"tbody";
  TProperties inBody;
  inBody.Inherit(u"tr", parent);
  EXPECT_TRUE(inBody.Props[BorderStyle].IsTextValue(u"solid"));
  EXPECT_EQ(inBody.GetBackgroundColor(), 0x00FF0000u);
}

// Assign fills a slot only while it is still unset, so the first value wins. With InLink set and
// an FIArray present, font family, size and colour are also written into every entry of
// FIArray->Ar.
TEST(Properties, AssignFromAttributeOnceAndLinkFonts) {
  TProperties p;
  p.InLink = true;
  p.FIArray = std::make_unique<TFontInfoArray>();
  p.Assign(TPropValue(u"Tahoma"), FontFamily);
  p.Assign(TPropValue(u"Other"), FontFamily);  // already set: ignored
  EXPECT_TRUE(p.Props[FontFamily].IsTextValue(u"Tahoma"));
  p.Assign(TPropValue(14.0), FontSize);
  p.Assign(TPropValue::FromColor(0x00112233), Color);
  for (const ThtFontInfo& f : p.FIArray->Ar) {
    EXPECT_EQ(f.iName, u"Tahoma");
    EXPECT_EQ(f.iSize, 14.0);
    EXPECT_EQ(f.iColor, 0x00112233u);
  }
}

// Update swaps the parent under a record that already inherited. The inherited colour is replaced
// by the new parent's blue, and the value the child assigned itself survives.
TEST(Properties, UpdateKeepsOwnValues) {
  TProperties oldParent, newParent, child;
  oldParent.AddPropertyByName(u"color", u"red");
  child.Inherit(u"p", oldParent);
  child.Assign(TPropValue(u"x"), FontFamily);
  newParent.AddPropertyByName(u"color", u"blue");
  newParent.AddPropertyByName(u"font-family", u"y");
  child.InLink = true;
  child.FIArray = std::make_unique<TFontInfoArray>();
  child.Update(newParent, nullptr, 1);
  EXPECT_EQ(child.Props[Color].AsColor(), 0x00FF0000u);
  EXPECT_TRUE(child.Props[FontFamily].IsTextValue(u"x"));
  EXPECT_FALSE(child.InLink);  // the new parent is no link
  // Leaving the link also releases the link font array.
  EXPECT_FALSE(child.FIArray);
}

// GetClear reports a valid value only on the first call; after that it returns false, and an
// unknown keyword gives false as well.
TEST(Properties, ClearIsReadOnce) {
  TProperties p;
  p.AddPropertyByName(u"clear", u"both");
  ClearAttrType c = clrNone;
  EXPECT_TRUE(p.GetClear(c));
  EXPECT_EQ(c, clAll);
  EXPECT_FALSE(p.GetClear(c));
  p.AddPropertyByName(u"clear", u"sideways");
  EXPECT_FALSE(p.GetClear(c));
}

TEST(Properties, KeywordGetters) {
  TProperties p;
  AlignmentType a = ANone;
  // With no float set, the getter returns false.
  EXPECT_FALSE(p.GetFloat(a));
  p.AddPropertyByName(u"float", u"right");
  EXPECT_TRUE(p.GetFloat(a));
  EXPECT_EQ(a, ARight);
  p.AddPropertyByName(u"vertical-align", u"text-top");
  EXPECT_TRUE(p.GetVertAlign(a));
  EXPECT_EQ(a, ATop);
  // A length in vertical-align is not an alignment keyword, so the getter returns false.
  p.AddPropertyByName(u"vertical-align", u"10px");
  EXPECT_FALSE(p.GetVertAlign(a));
  p.AddPropertyByName(u"display", u"inline-block");
  EXPECT_EQ(p.GetDisplay(), pdInlineBlock);
  p.AddPropertyByName(u"position", u"relative");
  EXPECT_EQ(p.GetPosition(), posRelative);
  p.AddPropertyByName(u"z-index", u"7");
  EXPECT_EQ(p.GetZIndex(), 7);
  p.AddPropertyByName(u"list-style-type", u"lower-roman");
  EXPECT_EQ(p.GetListStyleType(), lbLowerRoman);
  p.AddPropertyByName(u"list-style-image", u"url('b.gif')");
  // The url(...) wrapper and its quotes are removed.
  EXPECT_EQ(p.GetListStyleImage(), u"b.gif");
  p.AddPropertyByName(u"border-collapse", u"collapse");
  p.AddPropertyByName(u"empty-cells", u"show");
  p.AddPropertyByName(u"overflow", u"hidden");
  EXPECT_TRUE(p.Collapse());
  EXPECT_TRUE(p.ShowEmptyCells());
  EXPECT_TRUE(p.IsOverflowHidden());
  p.AddPropertyByName(u"page-break-before", u"always");
  p.AddPropertyByName(u"page-break-inside", u"avoid");
  bool before, after, intact;
  // A page-break side that was never set comes back false.
  p.GetPageBreaks(before, after, intact);
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
  EXPECT_TRUE(intact);
  // A width on a single side is enough for HasBorder to report true.
  p.AddPropertyByName(u"border-top-width", u"1px");
  EXPECT_TRUE(p.HasBorder());

  // An unset image returns false. "none" returns true with an empty name, a url returns its path,
  // and an empty url() returns false again.
  UString image = u"?";
  EXPECT_FALSE(p.GetBackgroundImage(image));
  p.AddPropertyByName(u"background-image", u"none");
  EXPECT_TRUE(p.GetBackgroundImage(image));
  EXPECT_EQ(image, u"");
  p.AddPropertyByName(u"background-image", u"url(bg.gif)");
  EXPECT_TRUE(p.GetBackgroundImage(image));
  EXPECT_EQ(image, u"bg.gif");
  p.AddPropertyByName(u"background-image", u"url()");
  EXPECT_FALSE(p.GetBackgroundImage(image));
}

// GetBackgroundPos(10, 5, r) fills r[1] for the horizontal axis and r[2] for the vertical; the 10
// scales em lengths, so "2em" gives 20.
TEST(Properties, BackgroundPosition) {
  struct Case {
    const char16_t* pos;
    TPositionType t1;
    int v1;
    TPositionType t2;
    int v2;
  } cases[] = {
      {u"top", pCenter, 0, pTop, 0},
      {u"20% top", PPercent, 20, pTop, 0},
      {u"50% left", pLeft, 0, PPercent, 50},
      {u"right bottom", pRight, 0, pBottom, 0},
      {u"bottom 10px", pDim, 10, pBottom, 0},
      {u"center", pCenter, 0, pCenter, 0},
      {u"2em 3px", pDim, 20, pDim, 3},
  };
  // A lone vertical keyword puts center on the horizontal axis. A horizontal keyword given second
  // swaps the pair, so "50% left" puts left first. A leading vertical keyword moves to r[2], and
  // the length that follows it goes to r[1].
  for (const Case& c : cases) {
    TProperties p;
    p.AddPropertyByName(u"background-position", c.pos);
    PtPositionRec r;
    p.GetBackgroundPos(10, 5, r);
    EXPECT_EQ(r[1].PosType, c.t1) << U(c.pos);
    EXPECT_EQ(r[2].PosType, c.t2) << U(c.pos);
    if (c.t1 == pDim || c.t1 == PPercent) {
      EXPECT_EQ(r[1].Value, c.v1) << U(c.pos);
    }
    if (c.t2 == pDim || c.t2 == PPercent) {
      EXPECT_EQ(r[2].Value, c.v2) << U(c.pos);
    }
    // Without background-repeat both axes repeat, and without background-attachment nothing is
    // fixed.
    EXPECT_TRUE(r[1].RepeatD && r[2].RepeatD);
    EXPECT_FALSE(r[1].Fixed);
  }
  TProperties p;
  p.AddPropertyByName(u"background-repeat", u"repeat-x");
  p.AddPropertyByName(u"background-attachment", u"fixed");
  PtPositionRec r;
  p.GetBackgroundPos(10, 5, r);
  // With no position given, both axes use pDim.
  EXPECT_EQ(r[1].PosType, pDim);
  EXPECT_EQ(r[2].PosType, pDim);
  EXPECT_TRUE(r[1].RepeatD);
  // repeat-x keeps repeating only along the horizontal axis.
  EXPECT_FALSE(r[2].RepeatD);
  EXPECT_TRUE(r[1].Fixed && r[2].Fixed);
}

// EmSize and ExSize are set by hand because the em and ex cases below scale by them.
TEST(Properties, LineHeightAndTextIndent) {
  TProperties p;
  p.EmSize = 16;
  p.ExSize = 8;
  struct Case {
    const char16_t* value;
    int want;
  } heights[] = {{u"1.5", 24}, {u"150%", 24}, {u"normal", -1}, {u"20px", 20}, {u"2em", 32}};
  // Traced with base 16: factor 1.5 gives 24, 150% gives 24, normal gives -1, 20px stays 20, and
  // 2em at EmSize 16 gives 32.
  for (const Case& c : heights) {
    p.AddPropertyByName(u"line-height", c.value);
    EXPECT_EQ(p.GetLineHeight(16), c.want) << U(c.value);
  }
  bool pc = false;
  p.AddPropertyByName(u"text-indent", u"10%");
  // A percentage is returned as the raw number 10, and pc marks it as a percentage rather than
  // pixels.
  EXPECT_EQ(p.GetTextIndent(pc), 10);
  EXPECT_TRUE(pc);
  p.AddPropertyByName(u"text-indent", u"2ex");  // ex taken at the em size here
  // 2ex × 16 = 32, in pixels, so pc is cleared.
  EXPECT_EQ(p.GetTextIndent(pc), 32);
  EXPECT_FALSE(pc);
}

// GetVMarginArray turns border style text into bss integers and replaces stale entries with
// unassigned. Padding text passes through unchanged, and margins come back as UnsetValue.
TEST(Properties, VMarginArrayConvertsSideStyles) {
  TProperties p;
  p.AddPropertyByName(u"border-top-style", u"groove");
  p.AddPropertyByName(u"padding-left", u"3px");
  TVMarginArray vm;
  vm[BorderLeftStyle] = TPropValue(u"stale");
  p.GetVMarginArray(vm);
  EXPECT_TRUE(vm[BorderTopStyle].IsIntValue(bssGroove));
  EXPECT_TRUE(vm[BorderLeftStyle].IsUnassigned());
  EXPECT_TRUE(vm[PaddingLeft].IsTextValue(u"3px"));
  EXPECT_TRUE(vm[MarginTop].IsIntValue(UnsetValue));
}

TEST(Properties, CharSets) {
  TProperties p;
  // Set 31 is stored as 238, and the code page follows from the stored set.
  p.AssignCharSet(31);
  EXPECT_EQ(p.CharSet, 238);
  EXPECT_EQ(p.CodePage, 28592);
  // With a font array present, set 1 takes the code page of the measured default font, and entry 3
  // of the array receives the set.
  p.FIArray = std::make_unique<TFontInfoArray>();
  p.AssignCharSet(1);
  EXPECT_EQ(p.CharSet, 1);
  EXPECT_EQ(p.CodePage, 1252);  // the measured default font's
  EXPECT_EQ(p.FIArray->Ar[3].iCharSet, 1);
  p.AssignCharSet(204);
  EXPECT_EQ(p.CharSet, 204);
  EXPECT_EQ(p.CodePage, 1251);
  p.AssignCharSet(99);  // unknown set: the code page stays
  EXPECT_EQ(p.CodePage, 1251);
  // UTF-8 sets both the code page and the set, overriding the earlier values.
  p.AssignUTF8();
  EXPECT_EQ(p.CodePage, 65001);
  EXPECT_EQ(p.CharSet, 0);

  TProperties def;
  def.AddPropertyByName(u"color", u"red");
  def.CharSet = 204;
  def.DefFontname = u"Arial";
  TProperties bottom;
  // CopyDefault makes a bottom-of-stack record: tag "default", the default font name and slots
  // copied, and the code page derived from set 204.
  bottom.CopyDefault(def);
  EXPECT_EQ(bottom.PropTag, u"default");
  EXPECT_EQ(bottom.DefFontname, u"Arial");
  EXPECT_EQ(bottom.CodePage, 1251);
  EXPECT_EQ(bottom.Props[Color], def.Props[Color]);
}

}  // namespace
