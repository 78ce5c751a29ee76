/*
 * Exercises the style cascade: a THtmlStyleList is filled from sheet text, a THtmlPropStack with
 * one default record at the bottom is pushed element by element, and each pushed TProperties is
 * checked for the values that rules and style attributes gave it. Tests push through PushNewProp
 * and close with PopProp or PopAProp, and loops pop back to the bottom record so each case starts
 * from a stack of one. Link pseudo-classes are checked through the four state fonts in FIArray,
 * and ClassesContained is tested on its own.
 */
#include "html/model/cascade.h"

#include <gtest/gtest.h>

#include "html/model/colorreduce.h"
#include "html/model/styleparser.h"

namespace {

// Colours are 0x00BBGGRR, so 0x0000FF is red.
constexpr TColor kLink = 0x0000FF;     // red
constexpr TColor kVisited = 0x800080;  // purple
constexpr TColor kHover = 0x00FF00;    // green

class CascadeTest : public testing::Test {
 protected:
  void SetUp() override {
    ScreenColorsInit(32);
    // The link, visited and hover colours passed here are the ones the state fonts show when no
    // rule changes them.
    list.Initialize(u"Arial", u"Courier New", 10, clBlack, kLink, kVisited, kHover, true, 1, 5, 10);
    stack.Styles = &list;
    // The bottom record copies the list's default properties; every test leaves it on the stack.
    auto* bottom = new TProperties(&stack);
    bottom->CopyDefault(*list.DefProp);
    stack.Add(bottom);
  }

  void Sheet(const UString& text) {
    // The first character is handed over separately and the rest is pulled through the lambda,
    // which returns 0 once the text is used up; text must not be empty, since text[0] is read
    // first.
    std::size_t pos = 1;
    char16_t ch = text[0];
    ParseStyleSheet(list, ch, [&]() -> char16_t { return pos < text.size() ? text[pos++] : 0; }, true, UString());
  }

  TProperties* Push(const UString& tag, const UString& cls = UString(), const UString& id = UString(),
                    const UString& pseudo = UString(), TProperties* style = nullptr) {
    // Returns the record just pushed; callers pop it themselves.
    stack.PushNewProp(tag, cls, id, pseudo, UString(), style);
    return stack.Last();
  }

  TProperties* Attr(const UString& text) {
    // Attribute records live in attrs so the pointers passed to Push stay valid for the whole
    // test.
    attrs.push_back(std::make_unique<TProperties>());
    ParseStyleAttribute(text, *attrs.back());
    return attrs.back().get();
  }

  static TColor ColorOf(const TProperties* p) { return p->Props[Color].AsColor(); }

  THtmlStyleList list{nullptr};
  THtmlPropStack stack;
  std::vector<std::unique_ptr<TProperties>> attrs;
};

TEST_F(CascadeTest, SimpleKeysApplyInOrderOfSpecificity) {
  Sheet(u"p { color: #ff0000; margin-left: 5px } .x { color: #00ff00 }");
  EXPECT_EQ(ColorOf(Push(u"p", u"x")), 0x00FF00u) << "without p.x the class rule wins over the tag rule";
  stack.PopProp();

  Sheet(u"p.x { color: #0000ff }");
  TProperties* p = Push(u"p", u"x");
  // 0xFF0000 is the sheet's #0000ff in BBGGRR order: the more specific p.x rule beats the earlier
  // .x rule.
  EXPECT_EQ(ColorOf(p), 0xFF0000u);
  EXPECT_TRUE(p->Originals[Color]);
  // a rule that leaves a box value unset does not wipe one set by an earlier rule
  EXPECT_TRUE(p->Props[MarginLeft].IsTextValue(u"5px"));
  stack.PopProp();

  // the id rule comes later in the order than tag and class, whatever the sheet's order
  Sheet(u"#i { color: #123456 } p.x#i { font-weight: bold }");
  p = Push(u"p", u"x", u"i");
  // #123456 read back as BBGGRR is 0x563412.
  EXPECT_EQ(ColorOf(p), 0x563412u);
  EXPECT_TRUE(p->Props[FontWeight].IsTextValue(u"bold"));
  stack.PopProp();

  // the style attribute is applied last
  p = Push(u"p", u"x", u"i", UString(), Attr(u"color: #abcdef"));
  // #abcdef from the style attribute reads back as 0xEFCDAB.
  EXPECT_EQ(ColorOf(p), 0xEFCDABu);
  EXPECT_EQ(p->PropClass, u"x");
  EXPECT_EQ(p->PropID, u"i");
}

TEST_F(CascadeTest, SeveralClassesRunOnePassEach) {
  Sheet(u".a { font-size: 2em } .b { color: #00ff00 } .a.b { font-weight: bold }");
  // a: 10pt x 2; b: attribute 1.5em of 20; a.b: the attribute again, 1.5em of 30
  TProperties* p = Push(u"span", u"a.b", UString(), UString(), Attr(u"font-size: 1.5em"));
  ASSERT_TRUE(p->Props[FontSize].IsFloat());
  EXPECT_DOUBLE_EQ(p->Props[FontSize].AsFloat(), 45.0);
  EXPECT_EQ(ColorOf(p), 0x00FF00u);
  EXPECT_TRUE(p->Props[FontWeight].IsTextValue(u"bold"));
  EXPECT_EQ(p->PropClass, u"a.b");

  // a relative size of a rule resolves against the enclosing size
  Sheet(u"em { font-size: 50% }");
  // The span pushed above is still open at 45, so the em's 50% gives 22.5.
  EXPECT_DOUBLE_EQ(Push(u"em")->Props[FontSize].AsFloat(), 22.5);
}

TEST_F(CascadeTest, DescendantAndChildRules) {
  Sheet(u"div p { color: #ff0000 } div > p { font-weight: bold } div div { font-style: italic }"
        u" ul li.k q { text-decoration: underline } .w > .v span { letter-spacing: 3px }");
  struct Case {
    std::vector<std::pair<UString, UString>> path;  // tag and class, outermost first
    TColor color;
    bool bold, italic, underline, spacing;
  };
  // Each path is pushed outermost first and only its last record is checked: div span p keeps the
  // descendant colour but loses the child rule's bold, and in the last path .v is not a child of
  // .w, so the letter spacing is absent.
  const Case cases[] = {
      {{{u"div", u""}, {u"p", u""}}, 0x0000FF, true, false, false, false},
      {{{u"div", u""}, {u"span", u""}, {u"p", u""}}, 0x0000FF, false, false, false, false},
      {{{u"p", u""}}, clBlack, false, false, false, false},
      {{{u"div", u""}}, clBlack, false, false, false, false},
      {{{u"div", u""}, {u"div", u""}}, clBlack, false, true, false, false},
      {{{u"ul", u""}, {u"li", u"j.k"}, {u"span", u""}, {u"q", u""}}, clBlack, false, false, true, false},
      {{{u"ul", u""}, {u"li", u"j"}, {u"q", u""}}, clBlack, false, false, false, false},
      {{{u"p", u"w"}, {u"p", u"v"}, {u"span", u""}}, clBlack, false, false, false, true},
      {{{u"p", u"w"}, {u"span", u""}, {u"p", u"v"}, {u"span", u""}}, clBlack, false, false, false, false},
  };
  for (const Case& c : cases) {
    // The trail names every pushed tag and class so a failing case can be told apart in the trace.
    UString trail;
    for (const auto& [tag, cls] : c.path) {
      Push(tag, cls);
      trail += tag + u"." + cls + u" ";
    }
    SCOPED_TRACE(UStringToUtf8(trail));
    const TProperties* p = stack.Last();
    EXPECT_EQ(ColorOf(p), c.color);
    EXPECT_EQ(p->Props[FontWeight].IsTextValue(u"bold"), c.bold);
    EXPECT_EQ(p->Props[FontStyle].IsTextValue(u"italic"), c.italic);
    EXPECT_EQ(p->Props[TextDecoration].IsTextValue(u"underline"), c.underline);
    EXPECT_EQ(p->Props[LetterSpacing].IsTextValue(u"3px"), c.spacing);
    while (stack.Count() > 1) stack.PopProp();
  }
}

TEST_F(CascadeTest, LinkStateFonts) {
  Sheet(u"div a { color: #0000ff } a:hover { text-decoration: none }");
  Push(u"div");
  TProperties* a = Push(u"a", UString(), UString(), u"link");
  ASSERT_TRUE(a->InLink);
  ASSERT_TRUE(a->FIArray);
  // Three records: the bottom one, div and a.
  EXPECT_EQ(stack.Count(), 3) << "temporary state records are gone";
  const auto& f = a->FIArray->Ar;
  EXPECT_EQ(f[0].iColor, 0xFF0000u) << "the descendant rule reaches the link itself";
  // the descendant rule has no pseudo-class: it does not reach the visited and hover states
  EXPECT_EQ(f[1].iColor, kVisited);
  EXPECT_EQ(f[2].iColor, kHover);
  EXPECT_EQ(f[3].iColor, kHover);
  // All four state fonts start underlined; the a:hover rule removes it at indices 2 and 3.
  EXPECT_TRUE(f[0].iStyle & fsUnderline);
  EXPECT_TRUE(f[1].iStyle & fsUnderline);
  EXPECT_FALSE(f[2].iStyle & fsUnderline);
  EXPECT_FALSE(f[3].iStyle & fsUnderline);

  // a <b> inside the link: the bold of the rule reaches all four state fonts
  TProperties* b = Push(u"b");
  ASSERT_TRUE(b->InLink);
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(b->FIArray->Ar[static_cast<std::size_t>(k)].iStyle & fsBold) << k;
    EXPECT_EQ(b->FIArray->Ar[static_cast<std::size_t>(k)].iColor, f[static_cast<std::size_t>(k)].iColor) << k;
  }
  // an element outside every link has none
  stack.PopProp();
  stack.PopProp();
  // After b and a are popped only div and the bottom record remain, so the new b lies outside
  // every link.
  EXPECT_FALSE(Push(u"b")->FIArray);
}

TEST_F(CascadeTest, IdDescendantRuleOfAnElementWithClassAndPseudoClass) {
  Sheet(u"div #i { font-weight: bold }");
  Push(u"div");
  // The descendant id rule still matches an element that also carries a class and the link
  // pseudo-class.
  TProperties* a = Push(u"a", u"c", u"i", u"link");
  EXPECT_TRUE(a->Props[FontWeight].IsTextValue(u"bold"));
}

TEST_F(CascadeTest, ClosingOutOfOrderReinheritsTheRecordsAbove) {
  Sheet(u"span { border-style: solid }");
  std::vector<std::pair<int, TProperties*>> closed;
  // The hook records every call; start must be false, because only closing is exercised here.
  stack.ProcessInlines = [&](int sIndex, TProperties* p, bool start) {
    EXPECT_FALSE(start);
    closed.emplace_back(sIndex, p);
  };
  // SIndex is what the hook receives, which closed[0].first then shows.
  stack.SIndex = 77;

  Push(u"b");
  TProperties* i = Push(u"i");
  ASSERT_TRUE(i->Props[FontWeight].IsTextValue(u"bold"));
  // Closing b while i is open removes b from the middle; only the span, which the sheet gives a
  // border style, brings a hook call later.
  stack.PopAProp(u"b");
  ASSERT_EQ(stack.Count(), 2);
  EXPECT_EQ(stack.Last(), i);
  EXPECT_TRUE(i->Props[FontWeight].IsTextValue(u"normal")) << "re-inherited from the bottom record";
  EXPECT_TRUE(i->Props[FontStyle].IsTextValue(u"italic")) << "its own value stays";
  EXPECT_TRUE(closed.empty());

  stack.PopAProp(u"table");  // not open: nothing happens
  EXPECT_EQ(stack.Count(), 2);

  TProperties* span = Push(u"span");
  stack.PopAProp(u"span");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].first, 77);
  EXPECT_EQ(closed[0].second, span);

  stack.PopProp();
  stack.PopProp();
  stack.PopAProp(u"default");
  EXPECT_EQ(stack.Count(), 1) << "the bottom record stays";
}

TEST_F(CascadeTest, ClosingAnEnclosingElementOfALinkKeepsItsStateFonts) {
  Sheet(u"em a:hover { color: #00ffff }");
  Push(u"em");
  TProperties* a = Push(u"a", UString(), UString(), u"link");
  // #00ffff from the em a:hover rule reads back as 0xFFFF00.
  ASSERT_EQ(a->FIArray->Ar[2].iColor, 0xFFFF00u);
  // Closing em from under the link recomputes a's state fonts, so the hover rule that needed em no
  // longer applies.
  stack.PopAProp(u"em");
  ASSERT_EQ(stack.Last(), a);
  ASSERT_TRUE(a->FIArray);
  EXPECT_TRUE(a->InLink);
  EXPECT_EQ(a->FIArray->Ar[0].iColor, kLink);
  EXPECT_EQ(a->FIArray->Ar[2].iColor, kHover) << "the state fonts are computed again without the <em>";
}

TEST(ClassesContainedTest, Table) {
  // Each class of the first dot-separated list must appear as a whole name in the second; ab is
  // not a.b, and nothing is contained in an empty list.
  EXPECT_TRUE(ClassesContained(u"a", u"a"));
  EXPECT_TRUE(ClassesContained(u"b", u"a.b.c"));
  EXPECT_TRUE(ClassesContained(u"c.a", u"a.b.c"));
  EXPECT_FALSE(ClassesContained(u"a.d", u"a.b.c"));
  EXPECT_FALSE(ClassesContained(u"ab", u"a.b"));
  EXPECT_FALSE(ClassesContained(u"a", u""));
}

}  // namespace
