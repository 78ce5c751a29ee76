/*
 * Tests how TSection builds its text. Tokens with source indices are added under the current top
 * of the property stack, and ProcessText then cleans white space and fixes the break flags, font
 * runs, object positions and source-index list. The fixture sets colour depth 32, fills a style
 * list with default fonts, and builds a stack with a default bottom record and a "p" entry. It
 * then installs that stack as the global TextPropStack, which sections read while text is added.
 * TearDown resets TextPropStack and NoBreak so no test leaks these globals into the next.
 */
#include "html/model/textsection.h"

#include <gtest/gtest.h>

#include "html/model/colorreduce.h"
#include "html/model/styleparser.h"
#include "html/model/tests/guiapp.h"

namespace {

// A floating object that draws nothing; only its alignment and the Pos that the section updates
// matter.
class FakeImage : public TFloatingObj {
 public:
  explicit FakeImage(AlignmentType align) { HorzAlign = align; }
  void DrawLogic(TSectionList*, QPainter*, TFontObjBase*, int, int) override {}
};

class TextSectionTest : public testing::Test {
 protected:
  void SetUp() override {
    ScreenColorsInit(32);
    list.Initialize(u"Arial", u"Courier New", 10, clBlack, 0x0000FF, 0x800080, 0x00FF00, true, 1, 5, 10);
    stack.Styles = &list;
    stack.MasterList = &root;
    // The bottom entry copies the style list's default record, so every pushed entry inherits from
    // it.
    auto* bottom = new TProperties(&stack);
    bottom->CopyDefault(*list.DefProp);
    stack.Add(bottom);
    stack.PushNewProp(u"p", UString(), UString(), UString(), UString(), nullptr);
    TextPropStack = &stack;
    NoBreak = false;
  }
  void TearDown() override {
    TextPropStack = nullptr;
    NoBreak = false;
  }

  // The parsed record stays alive in attrs while the pushed span entry uses it as its style; the
  // new top of the stack is returned.
  TProperties* PushStyle(const UString& css) {
    attrs.push_back(std::make_unique<TProperties>());
    ParseStyleAttribute(css, *attrs.back());
    stack.PushNewProp(u"span", UString(), UString(), UString(), UString(), attrs.back().get());
    return stack.Last();
  }

  template <class S = TSection>
  std::unique_ptr<S> Make(TAttributeList* attrsOfTag = nullptr, TUrlTarget* url = nullptr, bool first = false) {
    return std::make_unique<S>(&root, attrsOfTag, *stack.Last(), url, nullptr, first);
  }

  // Adds Text with source indices From, From + 1, ...
  static void Add(TSection& s, const UString& text, int from) {
    TokenObj t;
    for (std::size_t i = 0; i < text.size(); ++i) t.AddUnicodeChar(text[i], from + static_cast<int>(i));
    s.AddTokenObj(t);
  }

  TSectionList root{nullptr, nullptr};
  THtmlStyleList list{nullptr};
  THtmlPropStack stack;
  // Owns every style record parsed by PushStyle for the whole test.
  std::vector<std::unique_ptr<TProperties>> attrs;
};

// A piece of input: text, whether it comes from a no-break run.
struct Piece {
  const char16_t* text;
  bool noBreak;
};

TEST_F(TextSectionTest, ProcessTextCleansWhiteSpace) {
  struct Case {
    std::vector<Piece> in;
    UString text;
    RawBytes brk;
  };
  // In Brk each character gets one letter: 'n' for a character from a no-break piece, 'y' for an
  // allowed break, and 's' on the character before a removed soft hyphen. Runs of spaces shrink to
  // one, leading spaces go, and one space is appended at the end.
  const std::vector<Case> cases = {
      {{{u"a\u00ADb", false}}, u"ab ", "syy"},
      {{{u"  a   b  ", false}}, u"a b ", "yyyy"},
      {{{u"a ", true}, {u" b", false}}, u"a b ", "nyyy"},
      {{{u"\x08", false}}, u"\x08", "yy"},
      {{{u"word\x08", false}}, u"word ", "yyyyy"},
      {{{u"a \x08 b", false}},
       u"a\x08"
       u"b ",
       "yyyy"},
      {{{u"x ", true}}, u"x ", "ny"},
      {{{u"ab\u00AD", true}}, u"ab ", "nny"},
  };
  for (const Case& c : cases) {
    auto s = Make();
    int idx = 0;
    for (const Piece& p : c.in) {
      NoBreak = p.noBreak;
      Add(*s, p.text, idx);
      // Each piece gets source indices 100 apart so runs from different pieces can be told apart.
      idx += 100;
    }
    NoBreak = false;
    // The argument is the source index for the end of the text, given to the appended space.
    s->ProcessText(999);
    EXPECT_EQ(s->BuffS, c.text) << "case " << &c - cases.data();
    EXPECT_EQ(s->Brk, c.brk) << "case " << &c - cases.data();
    EXPECT_EQ(s->Len, static_cast<int>(c.text.size()));
    EXPECT_EQ(std::u16string_view(s->Buff), s->BuffS);
  }
}

// Each token starts an entry of (text position, source index), and the appended space adds a last
// entry at index 30.
TEST_F(TextSectionTest, FinishBuildsSourceIndexRunsAndNumbers) {
  auto s = Make();
  Add(*s, u"ab", 10);
  Add(*s, u"cd", 20);
  s->ProcessText(30);
  ASSERT_EQ(s->SIndexList->Count(), 3);
  const int expected[3][2] = {{0, 10}, {2, 20}, {4, 30}};
  for (int i = 0; i < 3; ++i) {
    auto* io = static_cast<IndexObj*>(static_cast<TObject*>(s->SIndexList->Get(i)));
    EXPECT_EQ(io->Pos, expected[i][0]);
    EXPECT_EQ(io->Index, expected[i][1]);
  }
  EXPECT_TRUE(s->XP.empty());
  EXPECT_EQ(s->SectionNumber, 1);

  auto empty = Make();
  Add(*empty, u"   ", 0);
  empty->ProcessText(5);
  EXPECT_EQ(empty->Len, 0);
  // Only a section left with text takes the next number, so SectionCount stays 1.
  EXPECT_EQ(root.SectionCount, 1) << "an empty section takes no number";
}

TEST_F(TextSectionTest, AppendedSpaceBelongsToTheRunBefore) {
  auto s = Make();
  Add(*s, u"ab", 0);
  s->ChangeFont(*PushStyle(u"font-weight: bold"));
  ASSERT_EQ(s->Fonts->Count(), 2);
  // The bold run begins at position 2, where the next text will go.
  EXPECT_EQ(s->Fonts->Items(1)->Pos, 2);
  s->ProcessText(2);
  EXPECT_EQ(s->BuffS, u"ab ");
  // The appended space is inserted before the bold run starts, so the run moves to position 3.
  EXPECT_EQ(s->Fonts->Items(1)->Pos, 3);
}

TEST_F(TextSectionTest, RemovedCharactersShiftRunsAndImages) {
  auto s = Make();
  Add(*s, u"  ", 0);
  // Only the address is kept, so a plain int can stand where a control is expected.
  int control = 0;  // stands in for a form control; only its address is kept
  s->AddFormControlObj(reinterpret_cast<TFormControlObj*>(&control), 2, 'n');
  s->ChangeFont(*PushStyle(u"font-style: italic"));
  Add(*s, u"b", 3);
  auto img = std::make_unique<FakeImage>(ANone);
  FakeImage* inl = img.get();
  s->AddFloatingObj(std::move(img), 4);
  Add(*s, u" c", 5);
  auto fl = std::make_unique<FakeImage>(ALeft);
  FakeImage* flt = fl.get();
  s->AddFloatingObj(std::move(fl), 7);
  Add(*s, u" d", 8);
  s->ProcessText(10);
  // The leading spaces are removed, so the control marker moves to position 0 and the runs and
  // images shift left with the text.
  EXPECT_EQ(s->BuffS,
            u"\x02"
            u"b\x04 c\x04"
            u"d ")
      << "the space after a floating image goes, after an inline one stays";
  EXPECT_EQ(s->Brk, "nyyyyyyy");
  // FormControlPos, the font run and both image positions follow the removed characters.
  EXPECT_EQ(s->FormControlPos, std::vector<int>{0});
  EXPECT_EQ(s->Fonts->Items(1)->Pos, 1);
  EXPECT_EQ(inl->Pos, 2);
  EXPECT_EQ(flt->Pos, 5);
}

TEST_F(TextSectionTest, TextStyleOfTheStackTop) {
  auto s = Make();
  // Text added under display:none is dropped and adds no break flags.
  PushStyle(u"display: none");
  Add(*s, u"hidden", 0);
  stack.PopProp();
  EXPECT_EQ(s->Len, 0);
  EXPECT_TRUE(s->Brk.empty());

  // text-transform is applied as each character is added, using the stack top at that moment.
  PushStyle(u"text-transform: uppercase");
  Add(*s, u"up", 10);
  stack.PopProp();
  PushStyle(u"text-transform: lowercase");
  Add(*s, u"LO", 12);
  stack.PopProp();
  s->ProcessText(14);
  EXPECT_EQ(s->BuffS, u"UPlo ");
}

TEST_F(TextSectionTest, SmallCapsSwitchesToTheSmallFontForLowerCase) {
  TProperties* sc = PushStyle(u"font-variant: small-caps");
  auto s = Make();
  // The small-caps path pushes a smaller entry for lowercase letters and pops it again, so the
  // depth is checked afterwards.
  const int depth = stack.Count();
  Add(*s, u"Ab1c", 0);
  EXPECT_EQ(s->BuffS, u"AB1C");
  EXPECT_EQ(s->Len, 4);
  EXPECT_EQ(stack.Count(), depth) << "the small entry is popped again";
  EXPECT_EQ(stack.Last(), sc);
  // The letters are upper-cased as they are added. The small run starts at 1 and the next run
  // starts at 4, so the digit and the c stay in the small font.
  ASSERT_EQ(s->Fonts->Count(), 3);
  EXPECT_EQ(s->Fonts->Items(1)->Pos, 1);
  EXPECT_EQ(s->Fonts->Items(2)->Pos, 4) << "the small run lasts through the digit and the c";
  EXPECT_LT(s->Fonts->Items(1)->TheFont->pixelSize(), s->Fonts->Items(0)->TheFont->pixelSize());
}

TEST_F(TextSectionTest, CreateReadsAttributesAndStyle) {
  TAttributeList L;
  L.Add(static_cast<TObject*>(new TAttribute(ClearSy, 0, u"CLEAR", u"Right", 0)));
  L.Add(static_cast<TObject*>(new TAttribute(IDSy, 0, u"ID", u"Here", 0)));
  PushStyle(u"text-align: center; text-indent: 150%; word-wrap: break-word");
  // The CLEAR attribute maps to clRight, and text-indent 150% is kept as FLPercent 90.
  auto s = Make(&L, nullptr, true);
  EXPECT_EQ(s->ClearAttr, clRight);
  EXPECT_EQ(s->Justify, Centered);
  EXPECT_TRUE(s->BreakWord);
  EXPECT_EQ(s->FLPercent, 90);
  EXPECT_EQ(s->LineHeight, -1) << "no line-height given";
  // The ID is stored lower-cased and points back at the section; CheckFree removes it.
  ASSERT_EQ(root.IDNameList->IndexOf(u"here"), 0);
  EXPECT_EQ(root.IDNameList->GetObject(0), s.get());
  s->CheckFree();
  EXPECT_EQ(root.IDNameList->IndexOf(u"here"), -1);

  auto plain = Make(nullptr, nullptr, false);
  EXPECT_EQ(plain->FirstLineIndent, 0) << "text-indent only for the first item of a block";
  EXPECT_EQ(plain->ClearAttr, clrNone);
}

TEST_F(TextSectionTest, LinkRunsJoinAndLeaveTheLinkList) {
  TAttributeList none;
  TUrlTarget url;
  url.Assign(u"a.htm", UString(), none, 0);
  {
    auto s = Make();
    Add(*s, u"go ", 0);
    // HRef with HrefSy starts a run that carries the URL and a link font array; AEndSy starts a
    // run without either.
    s->HRef(HrefSy, &root, &url, &none, *stack.Last());
    Add(*s, u"here", 3);
    s->ChangeFont(*PushStyle(u"font-weight: bold"));
    Add(*s, u"now", 7);
    stack.PopProp();
    s->HRef(AEndSy, &root, nullptr, &none, *stack.Last());
    Add(*s, u" end", 10);
    ASSERT_EQ(s->Fonts->Count(), 4);
    EXPECT_EQ(s->Fonts->Items(1)->URL(), u"a.htm");
    EXPECT_EQ(s->Fonts->Items(2)->URL(), u"a.htm") << "a font change inside a link stays in the link";
    EXPECT_NE(s->Fonts->Items(2)->FIArray, nullptr);
    EXPECT_EQ(s->Fonts->Items(3)->URL(), u"");
    EXPECT_EQ(s->Fonts->Items(3)->FIArray, nullptr);
    // Each run inside the link is listed, and the destructor removes them again.
    EXPECT_EQ(root.LinkList->Count(), 2);
  }
  EXPECT_EQ(root.LinkList->Count(), 0) << "a freed section leaves no dangling runs";

  // A section created with a url starts its first run inside the link.
  auto inLink = Make(nullptr, &url);
  EXPECT_EQ(inLink->Fonts->Items(0)->URL(), u"a.htm");
  EXPECT_EQ(root.LinkList->Count(), 1);
}

TEST_F(TextSectionTest, OptionalBreakAndPreformattedLine) {
  auto s = Make();
  // With no characters yet, there is nothing to mark; afterwards the last character's flag becomes
  // 'a'.
  s->AddOpBrk();
  EXPECT_TRUE(s->Brk.empty());
  Add(*s, u"ab", 0);
  s->AddOpBrk();
  EXPECT_EQ(s->Brk, "ya");

  auto pre = Make<TPreFormated>();
  Add(*pre, u"  a  b", 40);
  // Preformatted text keeps every space and marks its characters 'n'. The appended space gets 'y'
  // but adds no new source-index entry.
  pre->ProcessText(99);
  EXPECT_EQ(pre->BuffS, u"  a  b ");
  EXPECT_EQ(pre->Brk, "nnnnnny");
  auto* last = static_cast<IndexObj*>(static_cast<TObject*>(pre->SIndexList->Get(0)));
  EXPECT_EQ(pre->SIndexList->Count(), 1) << "the appended space continues the source indices";
  EXPECT_EQ(last->Index, 40);
}

TEST_F(TextSectionTest, PrintingCopyKeepsTextAndRuns) {
  auto s = Make();
  Add(*s, u"ab", 0);
  s->ChangeFont(*PushStyle(u"font-weight: bold"));
  Add(*s, u"cd", 2);
  s->ProcessText(4);
  // CreateCopy keeps the text, breaks and font runs, but not the source-index list.
  auto copy = s->CreateCopy(&root);
  auto* c = dynamic_cast<TSection*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->BuffS, s->BuffS);
  EXPECT_EQ(c->Brk, s->Brk);
  EXPECT_EQ(c->Len, 5);
  ASSERT_EQ(c->Fonts->Count(), 2);
  EXPECT_EQ(c->Fonts->Items(1)->Pos, 2);
  EXPECT_EQ(c->SIndexList, nullptr);
  auto pre = Make<TPreFormated>();
  // Copying a preformatted section keeps its type.
  EXPECT_NE(dynamic_cast<TPreFormated*>(pre->CreateCopy(&root).get()), nullptr);
}

}  // namespace
