#include "svg/document/vqsvgcss.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgshapes.h"

namespace {

constexpr TVQGPColor Red = 0xFFFF0000, Blue = 0xFF0000FF, Green = 0xFF008000;

std::string Narrow(const UString& s) { return std::string(s.begin(), s.end()); }

// A group that creates its children with the document's element classes.
class TTestCssGroup : public TSVGGraphicElement {
 public:
  using TSVGGraphicElement::TSVGGraphicElement;
  TSVGElementType GetSVGType() const override { return etGroup; }
  int AddChildFromXML(const TSVGXMLNode* node) override {
    const TSVGElementType type = node->IsElement() ? SVGTypeOfName(node->LocalName()) : etNone;
    if (const auto& info = SVGElementClass(type); info.Create && type != etStyle) {
      std::unique_ptr<TSVGElement> child(info.Create(GetOwner()));
      const int index = AddItem(child.get());
      child.release();
      return index;
    }
    return TSVGGraphicElement::AddChildFromXML(node);
  }
};

class SVGCssTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterSVGElementClass(etGroup, u"TTestCssGroup", [](TSVGElement* o) { return new TTestCssGroup(o); });
    RegisterSVGElementClass(etDoc, u"TSVGDocument", [](TSVGElement* o) { return new TSVGDocument(o); });
  }
  void Load(const UString& body) { doc.LoadFromText(u"<svg xmlns='http://www.w3.org/2000/svg'>" + body + u"</svg>"); }
  TSVGGraphicElement* Find(const UString& id, TSVGDocument* in = nullptr) {
    TSVGElement* e = nullptr;
    (in ? in : &doc)->FAllItems.TryGetValue(id, e);
    return dynamic_cast<TSVGGraphicElement*>(e);
  }
  TVQGPColor Fill(const UString& id, TSVGDocument* in = nullptr) {
    TSVGGraphicElement* e = Find(id, in);
    EXPECT_NE(e, nullptr) << Narrow(id);
    return e ? e->Brush()->GetColor() : 0;
  }
  TSVGStyle* Rule(const UString& selector) {
    TSVGStyle* rule = nullptr;
    doc.Styles()->TryGetValue(selector, rule);
    return rule;
  }
  TSVGDocument doc;
};

TEST_F(SVGCssTest, SheetParsing) {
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
  TSVGStyle* first = doc.AddStyle(u".a", u"fill: red");
  TSVGStyle* second = doc.AddStyle(u".a", u"stroke: blue !important");
  EXPECT_EQ(first, second);
  EXPECT_TRUE(first->GetImportant());
  EXPECT_EQ(first->GetStyleProp(ipFill), u"red");
  EXPECT_EQ(added, std::vector<UString>{u".a"});
  doc.Styles()->Delete(u".a");
  EXPECT_EQ(removed, std::vector<UString>{u".a"});
  EXPECT_EQ(doc.Styles()->Count(), 0);
}

TEST_F(SVGCssTest, SelectorPriorities) {
  Load(u"<rect id='r' class='a b' fill='blue' lang='de-DE'/>");
  TSVGGraphicElement* r = Find(u"r");
  ASSERT_NE(r, nullptr);
  struct Case {
    const char16_t* selector;
    int priority;
  };
  const Case cases[] = {
      {u"rect", 1},        {u".a", 10},         {u"#r", 100},         {u"rect.a", 11},    {u"#r.a.b", 120},
      {u"rect#r.a", 111},  {u".A", 10},         {u":first-child", 0}, {u"rect:hover", 1}, {u"*", 0},
      {u"*.b", 10},        {u"*.c", -1},        {u"circle", -1},      {u"#q", -1},        {u"[fill]", 10},
      {u"[x]", -1},        {u"[class~=a]", 20}, {u"[class=c]", -1},   {u"[id^=r]", 20},   {u"[fill=blue]", 20},
      {u"[fill$=ue]", 20}, {u"[fill*=lu]", 20}, {u"[fill*=red]", -1}, {u":lang(de)", 10}, {u":lang(en)", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(r->Matches(c.selector), c.priority) << Narrow(c.selector);
  EXPECT_GE(r->Matches(u"* .a"), 0);
  EXPECT_THROW(r->Matches(u"rect[fill"), ESVGException);
}

TEST_F(SVGCssTest, CombinatorsMoveToTheElementOfTheFollowingId) {
  Load(u"<g id='g'><rect id='rect'/><g id='inner'><circle id='c'/></g></g><rect id='other'/>");
  TSVGGraphicElement* g = Find(u"g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Matches(u"g rect"), 11);
  EXPECT_EQ(g->Matches(u"g c"), 11);
  EXPECT_EQ(g->Matches(u"g > rect"), 11);
  EXPECT_EQ(g->Matches(u"g > c"), -1);
  EXPECT_EQ(g->Matches(u"g other"), -1);
  EXPECT_EQ(g->Matches(u"g nothere"), -1);
  EXPECT_EQ(Find(u"rect")->Matches(u"g rect"), -1);
}

TEST_F(SVGCssTest, Cascade) {
  Load(
      u"<style>.a { fill: red } #x { fill: red } .imp { fill: green !important } .low { fill: blue }"
      u" g rect { fill: green } rect.off { fill: green }</style>"
      u"<rect id='attr' class='a' fill='blue'/>"
      u"<rect id='x'/>"
      u"<rect id='styled' class='a' style='fill: blue'/>"
      u"<rect id='both' class='imp low'/>"
      u"<g id='g'><rect id='rect' fill='blue'/></g>"
      u"<rect id='plain'/>");
  EXPECT_EQ(Fill(u"attr"), Blue);    // own declarations (999) beat .a (10)
  EXPECT_EQ(Fill(u"x"), Red);        // #x (100)
  EXPECT_EQ(Fill(u"styled"), Blue);  // style attribute
  EXPECT_EQ(Fill(u"both"), Green);   // important 11 beats 10
  EXPECT_EQ(Fill(u"g"), Green);      // the group that has a descendant with the id "rect"
  EXPECT_EQ(Fill(u"rect"), Blue);
  EXPECT_EQ(Fill(u"plain"), 0xFF000000u);  // the initial black fill stands
}

TEST_F(SVGCssTest, EqualPrioritiesAndDisabledRules) {
  // Of two rules of equal priority the one enumerated first from the rule table wins; ".b"
  // comes before ".a" in the table's slot order, whatever the order in the sheet.
  for (const char16_t* sheet : {u".a { fill: red } .b { fill: blue }", u".b { fill: blue } .a { fill: red }"}) {
    SCOPED_TRACE(Narrow(sheet));
    Load(u"<style>" + UString(sheet) + u"</style><rect id='r' class='a b'/>");
    ASSERT_EQ(doc.Styles()->begin()->Key, u".b");
    EXPECT_EQ(Fill(u"r"), Blue);
    Rule(u".b")->SetEnabled(false);
    doc.ApplyStyles();
    EXPECT_EQ(Fill(u"r"), Red);
  }
}

TEST_F(SVGCssTest, InvalidSelectorFailsTheLoad) {
  EXPECT_THROW(Load(u"<style>rect[fill { fill: red }</style><rect/>"), ESVGException);
}

TEST_F(SVGCssTest, NestedDocumentsKeepTheirOwnRules) {
  Load(
      u"<style>.a { fill: red } #inner { fill: green }</style>"
      u"<svg id='inner'><style>.b { fill: blue }</style><rect id='in' class='a b'/></svg>"
      u"<rect id='out' class='a b'/>");
  auto* inner = dynamic_cast<TSVGDocument*>(Find(u"inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(Fill(u"out"), Red);
  EXPECT_EQ(Fill(u"in", inner), Blue);
  EXPECT_EQ(inner->Brush()->GetColor(), Green);
  EXPECT_EQ(inner->Styles()->Count(), 1);
  EXPECT_EQ(doc.Styles()->Count(), 2);
}

TEST_F(SVGCssTest, ReloadDropsTheOldRules) {
  Load(u"<style>.a { fill: red }</style><rect class='a'/>");
  EXPECT_EQ(doc.Styles()->Count(), 1);
  Load(u"<rect class='a'/>");
  EXPECT_EQ(doc.Styles()->Count(), 0);
}

}  // namespace
