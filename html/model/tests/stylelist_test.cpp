/*
 * Tests the style list that holds the built-in default sheet and the rules added to it. Initialize
 * fills the rules from the fonts, colours and margins it is given, and FindRule looks a rule up by
 * key regardless of case. AddModifyProp changes or adds single properties, passes link colours on
 * to the pseudo rules, and calls OnLinksActive when a hover rule appears. ScreenColorsInit sets a
 * global colour depth, so a test that changes it sets 32 back.
 */
#include "html/model/stylelist.h"

#include <gtest/gtest.h>

#include "html/model/colorreduce.h"

namespace {

class StyleListTest : public testing::Test {
 protected:
  void SetUp() override {
    // The colour depth is global and affects stored colours, so it is set before Initialize.
    ScreenColorsInit(32);
    list.OnLinksActive = [this] { linksActive = true; };
    list.Initialize(u"Arial", u"Courier New", 12, 0x000000, 0xFF0000, 0x800080, 0x0000FF, true, 1, 5, 10);
  }
  TProperties* Rule(const char16_t* key) { return list.FindRule(key); }

  THtmlStyleList list{nullptr};
  bool linksActive = false;
};

TEST_F(StyleListTest, DefaultSheet) {
  TProperties* def = Rule(u"default");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(list.DefProp, def);
  EXPECT_EQ(def->PropTag, u"default");
  EXPECT_EQ(def->DefFontname, u"Arial");
  EXPECT_EQ(def->CharSet, 1);
  // The margins 5 and 10 come from the last two Initialize arguments.
  EXPECT_TRUE(def->Props[MarginTop].IsIntValue(5));
  EXPECT_TRUE(def->Props[MarginLeft].IsIntValue(10));
  EXPECT_TRUE(def->Props[Visibility].IsIntValue(2));
  EXPECT_EQ(DefaultPointSize, 12);

  EXPECT_TRUE(Rule(u"::link")->Props[TextDecoration].IsTextValue(u"underline"));
  // ::link takes the colour FF0000 and ::hover the colour 0000FF passed to Initialize.
  EXPECT_EQ(Rule(u"::link")->Props[Color].AsColor(), 0xFF0000u);
  EXPECT_EQ(Rule(u"::hover")->Props[Color].AsColor(), 0x0000FFu);
  EXPECT_DOUBLE_EQ(Rule(u"pre")->Props[FontSize].AsFloat(), 10.0);
  EXPECT_TRUE(Rule(u"p")->Props[MarginTop].IsIntValue(ParagraphMarginValue));
  EXPECT_TRUE(Rule(u"p 11pre")->Props[MarginTop].IsIntValue(0));
  EXPECT_TRUE(Rule(u"blockquote")->Props[MarginBottom].IsIntValue(14));
  EXPECT_TRUE(Rule(u"DL")->Props[ListStyleType].IsTextValue(u"none"));  // keys ignore case
  EXPECT_DOUBLE_EQ(Rule(u"h1")->Props[FontSize].AsFloat(), 24.0);
  EXPECT_DOUBLE_EQ(Rule(u"h6")->Props[FontSize].AsFloat(), 8.0);
  EXPECT_TRUE(Rule(u"textarea")->Props[FontFamily].IsTextValue(u"Courier New"));
  EXPECT_TRUE(Rule(u"select")->Props[FontFamily].IsTextValue(u"Arial Unicode MS, Arial"));

  // Rows of keys get separate records with the same values.
  TProperties* b = Rule(u"b");
  TProperties* th = Rule(u"th");
  ASSERT_NE(th, nullptr);
  EXPECT_NE(b, th);
  EXPECT_EQ(th->PropTag, u"th");
  EXPECT_TRUE(th->Props[FontWeight].IsTextValue(u"bold"));
  EXPECT_TRUE(Rule(u"caption")->Props[TextAlign].IsTextValue(u"center"));
  EXPECT_NE(Rule(u"null"), nullptr);
  EXPECT_EQ(Rule(u"div"), nullptr);
}

TEST_F(StyleListTest, NoUnderlineAndPaletteFlag) {
  ScreenColorsInit(8);
  list.Initialize(u"Arial", u"Courier New", 12, 0, 0xFF0000, 0x800080, 0x0000FF, false, 1, 5, 10);
  EXPECT_TRUE(Rule(u"::link")->Props[TextDecoration].IsTextValue(u"none"));
  // With 8 screen colours the visited colour is stored with 0x02 in its top byte. The depth goes
  // back to 32 afterwards.
  EXPECT_EQ(Rule(u"::visited")->Props[Color].AsColor(), 0x02800080u);
  ScreenColorsInit(32);
}

TEST_F(StyleListTest, AddModifyPropMergesAndLinks) {
  const int count = list.Count();
  list.AddModifyProp(u"p", u"margin-top", u"3px");
  list.AddModifyProp(u"p", u"margin-top", u"4px");
  EXPECT_EQ(list.Count(), count);  // the default "p" record changes in place
  EXPECT_TRUE(Rule(u"p")->Props[MarginTop].IsTextValue(u"4px"));

  // An unknown property adds no rule.
  list.AddModifyProp(u"div.x", u"no-such-prop", u"1");
  EXPECT_EQ(list.Count(), count);
  EXPECT_EQ(Rule(u"div.x"), nullptr);

  // A colour on "a" also reaches ::link but not ::visited. "green" is stored as 0x008000.
  list.AddModifyProp(u"a", u"color", u"green");
  EXPECT_EQ(Rule(u"a")->Props[Color].AsColor(), 0x008000u);
  EXPECT_EQ(Rule(u"::link")->Props[Color].AsColor(), 0x008000u);
  EXPECT_EQ(Rule(u"::visited")->Props[Color].AsColor(), 0x800080u);

  // A colour on :link reaches ::hover and ::visited as well. #112233 is stored byte-reversed, as
  // 0x332211.
  list.AddModifyProp(u":link", u"color", u"#112233");
  EXPECT_EQ(Rule(u":link")->Props[Color].AsColor(), 0x332211u);
  EXPECT_EQ(Rule(u"::hover")->Props[Color].AsColor(), 0x332211u);
  EXPECT_EQ(Rule(u"::visited")->Props[Color].AsColor(), 0x332211u);

  list.AddModifyProp(u":visited", u"color", u"red");
  EXPECT_EQ(Rule(u"::hover")->Props[Color].AsColor(), 0x0000FFu);
  EXPECT_EQ(Rule(u"::visited")->Props[Color].AsColor(), 0x332211u);

  list.AddModifyProp(u"a", u"color", u"no colour");  // leaves the rules unchanged
  EXPECT_EQ(Rule(u"a")->Props[Color].AsColor(), 0x008000u);

  EXPECT_FALSE(linksActive);
  // The first hover rule calls OnLinksActive and keeps its full key.
  list.AddModifyProp(u"a:hover", u"color", u"red");
  EXPECT_TRUE(linksActive);
  EXPECT_EQ(Rule(u"a:hover")->PropTag, u"a:hover");
}

TEST_F(StyleListTest, SequenceNumbersAndClear) {
  // Sequence numbers count up from "10". Clear restarts them, empties the rules and nulls DefProp.
  EXPECT_EQ(list.GetSeqNo(), u"10");
  EXPECT_EQ(list.GetSeqNo(), u"11");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.DefProp, nullptr);
  EXPECT_EQ(list.GetSeqNo(), u"10");
}

TEST(PropStack, OwnsRecords) {
  TPropStack stack;
  // The records are created with the stack as their owner.
  auto* a = new TProperties(&stack);
  auto* b = new TProperties(&stack);
  stack.Add(a);
  stack.Add(b);
  EXPECT_EQ(stack.GetProp(0), a);
  EXPECT_EQ(stack.Last(), b);
  EXPECT_EQ(b->PropStack, &stack);
  stack.Delete(1);  // freed by the stack (the sanitizer would report a leak otherwise)
  EXPECT_EQ(stack.Last(), a);
}

}  // namespace
