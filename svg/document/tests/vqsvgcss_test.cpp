/*
 * Tests how the document reads style sheets and applies them. It covers how sheet text becomes
 * rules keyed by selector, how AddStyle merges blocks and fires the add and remove callbacks, the
 * specificity Matches reports, and the cascade that settles each element's fill and stroke. The
 * fixture wraps a body in an svg root and loads it into one document. Elements are then looked up
 * by id through the document's id map, and rules by their exact selector text in the document's
 * style list.
 */
#include "svg/document/vqsvgcss.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgshapes.h"

namespace {

// Colours are ARGB with alpha in the top byte; the tests expect the SVG keyword green to resolve
// to 0xFF008000.
constexpr TVQGPColor Red = 0xFFFF0000, Blue = 0xFF0000FF, Green = 0xFF008000;

// Each UTF-16 unit is cut down to one char, so only ASCII ids print readably in failure messages.
std::string Narrow(const UString& s) { return std::string(s.begin(), s.end()); }

class SVGCssTest : public ::testing::Test {
 protected:
  void Load(const UString& body) { doc.LoadFromText(u"<svg xmlns='http://www.w3.org/2000/svg'>" + body + u"</svg>"); }
  // Searches doc, or the document passed as in; gives nullptr when the id is absent or the element
  // is not a graphic element.
  TSVGGraphicElement* Find(const UString& id, TSVGDocument* in = nullptr) {
    TSVGElement* e = nullptr;
    (in ? in : &doc)->GetAllItems()->TryGetValue(id, e);
    return dynamic_cast<TSVGGraphicElement*>(e);
  }
  // Records a failure for an unknown id and returns 0 instead of dereferencing nullptr, so the
  // rest of the test still runs.
  TVQGPColor Fill(const UString& id, TSVGDocument* in = nullptr) {
    TSVGGraphicElement* e = Find(id, in);
    EXPECT_NE(e, nullptr) << Narrow(id);
    return e ? e->Brush()->GetColor() : 0;
  }
  // nullptr when no rule has exactly this selector text.
  TSVGStyle* Rule(const UString& selector) {
    TSVGStyle* rule = nullptr;
    doc.Styles()->TryGetValue(selector, rule);
    return rule;
  }
  TSVGDocument doc;
};

TEST_F(SVGCssTest, SheetParsing) {
  // Expected result: ".a, .b" gives two rules and the empty entries from ",," give none. The two
  // rect blocks merge into one rule, where the later fill green replaces blue and stroke red
  // stays. The @media block is kept as one rule named by its prelude. The unterminated ".d" block
  // is dropped, so the count is 4.
  doc.AddStyleSheet(
      u"/* head */ .a, .b ,, { fill: red } /* between */\n"
      u" rect { fill: blue; stroke: red }  rect{fill:green}\n"
      u" @media print { .c { fill: red } }  .d { fill: red");
  EXPECT_EQ(doc.Styles()->Count(), 4) << "a, b, rect and the at-rule";
  ASSERT_NE(Rule(u".a"), nullptr);
  ASSERT_NE(Rule(u".b"), nullptr);
  EXPECT_EQ(Rule(u".a")->GetStyleProp(ipFill), u"red");
  EXPECT_EQ(Rule(u".b")->GetStyleProp(ipFill), u"red");
  ASSERT_NE(Rule(u"rect"), nullptr);
  EXPECT_EQ(Rule(u"rect")->GetStyleProp(ipFill), u"green");
  EXPECT_EQ(Rule(u"rect")->GetStyleProp(ipStroke), u"red");
  EXPECT_NE(Rule(u"@media print"), nullptr);
  EXPECT_EQ(Rule(u".d"), nullptr);
  // An unterminated comment is kept, so the selector carries it.
  doc.AddStyleSheet(u"/* open .e { fill: red }");
  EXPECT_NE(Rule(u"/* open .e"), nullptr);
}

TEST_F(SVGCssTest, AddStyleMergesAndNotifies) {
  std::vector<UString> added, removed;
  doc.OnAddStyle = [&](TObject* sender, TSVGStyle* s) {
    EXPECT_EQ(sender, &doc);
    added.push_back(s->GetName());
  };
  doc.OnRemoveStyle = [&](TObject*, TSVGStyle* s) { removed.push_back(s->GetName()); };
  // A second AddStyle on the same selector returns the same rule and merges into it: fill stays
  // red, "!important" sets the rule's important flag, and OnAddStyle fires only once.
  TSVGStyle* first = doc.AddStyle(u".a", u"fill: red");
  TSVGStyle* second = doc.AddStyle(u".a", u"stroke: blue !important");
  EXPECT_EQ(first, second);
  EXPECT_TRUE(first->GetImportant());
  EXPECT_EQ(first->GetStyleProp(ipFill), u"red");
  EXPECT_EQ(added, std::vector<UString>{u".a"});
  // Removal goes through the style list itself, which fires OnRemoveStyle.
  doc.Styles()->Delete(u".a");
  EXPECT_EQ(removed, std::vector<UString>{u".a"});
  EXPECT_EQ(doc.Styles()->Count(), 0);
}

// Specificity is ids x 10000 + classes, attributes and pseudo-classes x 100 + element names.
TEST_F(SVGCssTest, SelectorSpecificity) {
  Load(u"<g id='g' class='outer'><rect id='r' class='a b' fill='blue' lang='de-DE'/><circle id='c'/></g>");
  TSVGGraphicElement* r = Find(u"r");
  ASSERT_NE(r, nullptr);
  struct Case {
    const char16_t* selector;
    int specificity;
  };
  const Case cases[] = {
      {u"rect", 1},           {u".a", 100},           {u"#r", 10000},           {u"rect.a", 101},
      {u"#r.a.b", 10200},     {u"rect#r.a", 10101},   {u".A", 100},             {u":first-child", 100},
      {u"rect:hover", -1},    {u"*", 0},              {u"*.b", 100},            {u"*.c", -1},
      {u"circle", -1},        {u"#q", -1},            {u"[fill]", 100},         {u"[x]", -1},
      {u"[class~=a]", 100},   {u"[class=c]", -1},     {u"[id^=r]", 100},        {u"[fill=blue]", 100},
      {u"[fill$=ue]", 100},   {u"[fill*=lu]", 100},   {u"[fill*=red]", -1},     {u":lang(de)", 100},
      {u":lang(en)", -1},     {u"g rect", 2},         {u"g > rect", 2},         {u"svg g rect", 3},
      {u"svg > rect", -1},    {u"#g .a", 10100},      {u".outer > #r", 10100},  {u"rect + circle", -1},
      {u"rect::before", -1},  {u"rect[fill", -1},     {u"g >", -1},             {u"", -1},
  };
  // -1 means no match. For example "#r.a.b" scores 10000 + 2 x 100 = 10200 and "*" scores 0. ".A"
  // matches class a regardless of case, while pseudo-elements, sibling combinators on r and
  // malformed selectors all give -1.
  for (const Case& c : cases) EXPECT_EQ(r->Matches(c.selector), c.specificity) << Narrow(c.selector);
  // For circle c, whose previous sibling is rect r, both "+" and "~" match and count two element
  // names.
  EXPECT_EQ(Find(u"c")->Matches(u"rect + circle"), 2);
  EXPECT_EQ(Find(u"c")->Matches(u"rect ~ circle"), 2);
  EXPECT_EQ(Find(u"c")->Matches(u"circle + rect"), -1);
}

// The subject of a selector is its last compound: "g rect" styles the rect inside the group.
TEST_F(SVGCssTest, CombinatorsTestTheSubjectElement) {
  Load(
      u"<style>g rect { fill: green } g > circle { fill: blue } rect + circle { stroke: red }</style>"
      u"<g id='g'><rect id='inside'/><g><circle id='deep'/></g><circle id='child'/></g><rect id='outside'/>");
  // The descendant rule reaches only the rect; the group itself and the rect outside it keep the
  // default opaque black fill.
  EXPECT_EQ(Fill(u"inside"), Green);
  EXPECT_EQ(Fill(u"g"), 0xFF000000u);
  EXPECT_EQ(Fill(u"outside"), 0xFF000000u);
  EXPECT_EQ(Fill(u"deep"), Blue);
  EXPECT_EQ(Fill(u"child"), Blue);
  EXPECT_EQ(Find(u"child")->Pen()->GetKind(), bkNone) << "the child's previous sibling is a group";
}

TEST_F(SVGCssTest, Cascade) {
  // Each rect isolates one step of the cascade; the expected winners are noted line by line below.
  Load(
      u"<style>.a { fill: red } #x { fill: red } .imp { fill: green !important } #both { fill: blue }"
      u" .low { fill: blue } rect.two { fill: green } .two { fill: red }"
      u" .late { fill: red } .late { fill: green }"
      u" #i { fill: green !important } #i { fill: red }</style>"
      u"<rect id='attr' class='a' fill='blue'/>"
      u"<rect id='x'/>"
      u"<rect id='styled' class='a' style='fill: blue'/>"
      u"<rect id='both' class='imp' style='fill: red'/>"
      u"<rect id='specific' class='two'/>"
      u"<rect id='order' class='late'/>"
      u"<rect id='i'/>"
      u"<rect id='plain'/>");
  EXPECT_EQ(Fill(u"attr"), Red);      // a sheet rule beats a presentation attribute
  EXPECT_EQ(Fill(u"x"), Red);
  EXPECT_EQ(Fill(u"styled"), Blue);   // the style attribute beats the sheet
  EXPECT_EQ(Fill(u"both"), Green);    // an important rule beats the style attribute and a higher specificity
  EXPECT_EQ(Fill(u"specific"), Green);  // rect.two (0,1,1) beats .two (0,1,0) though it comes first
  EXPECT_EQ(Fill(u"order"), Green);   // equal specificity: the later declaration
  EXPECT_EQ(Fill(u"i"), Green);       // a later plain declaration of the same selector keeps the important one
  EXPECT_EQ(Fill(u"plain"), 0xFF000000u);
}

TEST_F(SVGCssTest, EqualSpecificityFollowsDocumentOrderAndDisabledRulesAreSkipped) {
  Load(u"<style>.a { fill: red } .b { fill: blue }</style><rect id='r' class='a b'/>");
  // .a and .b both score 100, so the later .b wins.
  EXPECT_EQ(Fill(u"r"), Blue);
  Rule(u".b")->SetEnabled(false);
  // Disabling a rule has no effect until ApplyStyles runs the cascade again.
  doc.ApplyStyles();
  EXPECT_EQ(Fill(u"r"), Red);
  Load(u"<style>.b { fill: blue } .a { fill: red }</style><rect id='r' class='a b'/>");
  EXPECT_EQ(Fill(u"r"), Red);
  // A selector written twice: each of its blocks counts where it stands.
  Load(u"<style>.a { fill: red; stroke: red } .b { fill: blue; stroke: blue } .a { fill: green }</style>"
       u"<rect id='r' class='a b'/>");
  // The second ".a" block stands after ".b", so its fill green wins, while stroke comes from ".b"
  // because the first ".a" block is earlier.
  EXPECT_EQ(Fill(u"r"), Green);
  EXPECT_EQ(Find(u"r")->Pen()->GetColor(), Blue);
  TSVGDocument copy;
  // The copy made by Assign resolves to the same fill, so rule order survives the copy.
  copy.Assign(&doc);
  EXPECT_EQ(Fill(u"r", &copy), Green);
}

TEST_F(SVGCssTest, RulesAfterAnAtRuleBlockAreRead) {
  Load(u"<style>@media screen { rect { fill: red } .x { fill: red } } .y { fill: blue }"
       u" @font-face { font-family: x } .z { fill: green }</style><rect id='y' class='y'/><rect id='z' class='z'/>");
  // Rules placed after the nested braces of @media and after @font-face are still read.
  EXPECT_EQ(Fill(u"y"), Blue);
  EXPECT_EQ(Fill(u"z"), Green);
}

TEST_F(SVGCssTest, UnreadableSelectorsAreIgnored) {
  // The broken attribute selector must not make loading throw, and r keeps the default fill.
  ASSERT_NO_THROW(Load(u"<style>rect[fill { fill: red } rect { stroke: blue }</style><rect id='r'/>"));
  EXPECT_EQ(Fill(u"r"), 0xFF000000u);
}

// One id space and one set of rules for the whole file, wherever the style elements stand.
TEST_F(SVGCssTest, StyleSheetsAnywhereApplyToTheWholeFile) {
  Load(
      u"<style>.a { fill: red } #inner { fill: green }</style>"
      u"<svg id='inner'><style>.b { fill: blue }</style><rect id='in' class='a b'/></svg>"
      u"<defs><style>.c { stroke: red }</style></defs>"
      u"<g><style>#out { fill-opacity: 0.5 }</style></g>"
      u"<rect id='out' class='a b c'/>");
  // The nested svg is itself a TSVGDocument and shares the outer id map and the one rule list.
  auto* inner = dynamic_cast<TSVGDocument*>(Find(u"inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(Find(u"in"), Find(u"in", inner));
  EXPECT_EQ(Fill(u"in"), Blue);
  // ".b" comes later than ".a" in the combined list, so blue wins here too.
  EXPECT_EQ(Fill(u"out"), Blue);
  EXPECT_EQ(Find(u"out")->Pen()->GetKind(), bkSolid);
  EXPECT_FLOAT_EQ(Find(u"out")->Brush()->GetOpacity(), 0.5f);
  EXPECT_EQ(inner->Brush()->GetColor(), Green);
  // One rule each for .a, #inner, .b, .c and #out, gathered from every style element wherever it
  // stands.
  EXPECT_EQ(doc.Styles()->Count(), 5);
  EXPECT_EQ(inner->Styles(), doc.Styles());
}

TEST_F(SVGCssTest, ReloadDropsTheOldRules) {
  Load(u"<style>.a { fill: red }</style><rect class='a'/>");
  EXPECT_EQ(doc.Styles()->Count(), 1);
  // Loading again clears the old rule list before the new text is read.
  Load(u"<rect class='a'/>");
  EXPECT_EQ(doc.Styles()->Count(), 0);
}

}  // namespace
