// Layout of parsed pages: line breaking and heights of text sections, block widths, margins,
// painting order and list markers.
#include <gtest/gtest.h>

#include "html/viewer/tests/htmlpage.h"

namespace {

// Takes the root's first item as the body block; the static_cast relies on the parser always
// putting a block there. Child, ChildBlock and ChildSection index the block's cell, and the two
// dynamic_casts give nullptr when the item is of the other kind.
TBlock* Body(TTestPage& P) { return static_cast<TBlock*>(P.Root.Items(0)); }
TSectionBase* Child(TBlock* B, int I) { return B->MyCell->Items(I); }
TBlock* ChildBlock(TBlock* B, int I) { return dynamic_cast<TBlock*>(Child(B, I)); }
TSection* ChildSection(TBlock* B, int I) { return dynamic_cast<TSection*>(Child(B, I)); }

// The run holding a position, and the characters left in it, found by walking the runs from
// the first.
struct TWalkedRun {
  int Index, Count;
};
// Finds the same answer as the TFontList lookups by a plain scan, so the test has its own
// reference. Index is the last run whose Pos is at or before Posn, but never below run 0. Count
// runs to the next run's Pos, or to Leng past the last run. Example with runs at 0, 6 and 11 and
// Leng 20: Posn 7 gives {1, 4}, Posn 15 gives {2, 5}, Posn -1 gives {0, 1}.
TWalkedRun WalkRuns(const TFontList& L, int Posn, int Leng) {
  int i = 0;
  while (i + 1 < L.Count() && L.Items(i + 1)->Pos <= Posn) ++i;
  int next = 0;
  while (next < L.Count() && L.Items(next)->Pos <= Posn) ++next;
  return {i, next < L.Count() ? L.Items(next)->Pos - Posn : Leng - Posn};
}

// The markup mixes bold, italic, links, sub/sup, sizes, background, an image, nobr, a soft hyphen
// and code, so the run list is long and varied.
TEST(HtmlLayout, FontRunsAreFoundWhereverThePositionLies) {
  TTestPage page(
      u"<body><p>plain <b>bold <i>both</i></b> <a href='a.htm'>link <b>bold link</b> end</a>"
      u" x<sub>2</sub> y<sup>3</sup> <font size=6>big</font> <span style='background:yellow'>marked</span>"
      u" <img src='x.gif' width=10 height=10> <nobr>no break here</nobr> soft&shy;hyphen"
      u" <code>code</code> <a href='b.htm'>b</a><a href='c.htm'>c</a> <small>small</small>.</p>");
  page.Layout();
  TSection* s = ChildSection(ChildBlock(Body(page), 0), 0);
  ASSERT_NE(s, nullptr);
  const TFontList& runs = *s->Fonts;
  ASSERT_GT(runs.Count(), 20);
  // Positions run one past each end of the text, so the lookups are also checked outside [0, Len].
  for (int p = -1; p <= s->Len + 1; ++p) {
    SCOPED_TRACE(p);
    const TWalkedRun walked = WalkRuns(runs, p, s->Len);
    int index = -1, ohang = -1;
    EXPECT_EQ(runs.GetFontObjAt(p, index), runs.Items(walked.Index));
    EXPECT_EQ(index, walked.Index);
    EXPECT_EQ(runs.GetFontAt(p, ohang), runs.Items(walked.Index)->TheFont.get());
    EXPECT_EQ(ohang, runs.Items(walked.Index)->Overhang);
    EXPECT_EQ(runs.GetFontCountAt(p, s->Len), walked.Count);
  }
}

// The first paragraph's bottom margin is zeroed and the 14 pixels stay on the next one's top.
// Margins of mixed sign add: 20 + (-5) = 15. When both are negative, the more negative one, -20,
// is kept.
TEST(HtmlLayout, AdjoiningVerticalMarginsCollapse) {
  TTestPage page(u"<p>a</p><p>b</p>");
  EXPECT_EQ(ChildBlock(Body(page), 0)->MargArray[MarginBottom], 0);
  EXPECT_EQ(ChildBlock(Body(page), 1)->MargArray[MarginTop], 14);
  TTestPage mixed(u"<div style='margin-bottom:20px'>a</div><div style='margin-top:-5px'>b</div>");
  EXPECT_EQ(ChildBlock(Body(mixed), 1)->MargArray[MarginTop], 15);
  TTestPage negative(u"<div style='margin-bottom:-20px'>a</div><div style='margin-top:-5px'>b</div>");
  EXPECT_EQ(ChildBlock(Body(negative), 1)->MargArray[MarginTop], -20);
}

// left is the expected MargArray[MarginLeft] and width the expected NewWidth.
TEST(HtmlLayout, BlockWidthsFromAutoMargins) {
  struct Case {
    const char16_t* style;
    int left, width;
  };
  // The body has no margins: the blocks sit in a column of 1000 pixels.
  const Case cases[] = {
      {u"width:300px;margin-left:auto;margin-right:auto", 350, 300},
      {u"width:300px;margin-left:auto;border:2px solid;padding:3px", 690, 300},
      {u"margin-left:20px;margin-right:30px", 20, 950},
      {u"width:300px;text-align:center", 350, 300},
      {u"width:300px;text-align:center;margin-left:1px", 1, 300},
  };
  // In the 1000-pixel column, auto margins centre a 300-pixel block: (1000 - 300) / 2 = 350. With
  // only the left margin auto, the border and padding on both sides are taken from the rest: 1000
  // - 300 - 4 - 6 = 690. So NewWidth holds the content width only. text-align:center centres the
  // block the same way, unless a left margin is given (1).
  for (const Case& c : cases) {
    TTestPage page(UString(u"<body marginwidth=0 marginheight=0><div style='") + c.style + u"'>x</div>", 1000);
    page.Layout();
    TBlock* div = ChildBlock(Body(page), 0);
    ASSERT_NE(div, nullptr);
    EXPECT_EQ(div->MargArray[MarginLeft], c.left) << Utf8(c.style);
    EXPECT_EQ(div->NewWidth, c.width) << Utf8(c.style);
  }
}

// The float shrinks to its text rather than taking the column. Its SectionHeight of 0 keeps it
// from pushing the following paragraph down.
TEST(HtmlLayout, FloatsShrinkAndTakeNoRoom) {
  TTestPage page(u"<body marginwidth=0 marginheight=0><div style='float:left'>ab</div><p>text</p>", 1000);
  page.Layout();
  TBlock* flt = ChildBlock(Body(page), 0);
  EXPECT_LT(flt->NewWidth, 100);
  EXPECT_GT(flt->NewWidth, 5);
  EXPECT_EQ(flt->SectionHeight, 0);
  // clear: both below a left float 40 pixels tall.
  TTestPage cleared(
      u"<body marginwidth=0 marginheight=0><div style='float:left;width:10px;height:40px'></div>"
      u"<div style='clear:both'>x</div>",
      1000);
  cleared.Layout();
  // clear:both pushes the block down by exactly the 40-pixel height of the float above it.
  EXPECT_EQ(ChildBlock(Body(cleared), 1)->ClearAddon, 40);
}

// DrawList puts negative z-index blocks first in source order (a, e), then the unpositioned ones
// (b, d), then positive ones (c).
TEST(HtmlLayout, PaintingOrderFollowsZIndex) {
  TTestPage page(
      u"<div><div id=a style='position:relative;z-index:-1'>a</div><div id=b>b</div>"
      u"<div id=c style='position:relative;z-index:2'>c</div><div id=d>d</div>"
      u"<div id=e style='position:relative;z-index:-1'>e</div></div>");
  page.Layout();
  TBlock* outer = ChildBlock(Body(page), 0);
  ASSERT_EQ(outer->DrawList->Count(), 5);
  UString order;
  for (int i = 0; i < 5; ++i) {
    auto* b = static_cast<TBlock*>(static_cast<TSectionBase*>(outer->DrawList->Get(i)));
    // The first character of each block's first section tells the blocks apart.
    order += static_cast<TSection*>(b->MyCell->Items(0))->BuffS.substr(0, 1);
  }
  EXPECT_EQ(order, u"aebdc");
}

TEST(HtmlLayout, ListMarkers) {
  struct Case {
    ListBulletType style;
    int number;
    const char16_t* text;
  };
  // Lower alpha 27 is expected to give "z.". Roman with 0 falls back to digits, and disc has no
  // marker text.
  const Case cases[] = {
      {lbDecimal, 3, u"3."},     {lbLowerAlpha, 27, u"z."}, {lbUpperAlpha, 2, u"B."}, {lbUpperRoman, 21, u"XX."},
      {lbLowerRoman, 4, u"iv."}, {lbLowerRoman, 0, u"0."},  {lbDisc, 1, u""}};
  for (const Case& c : cases) EXPECT_EQ(ListMarkerText(c.style, c.number), c.text) << c.number;
  // A list item's marker sits on the baseline of its first line.
  TTestPage page(u"<ol><li>one</ol>");
  page.Layout();
  auto* li = dynamic_cast<TBlockLI*>(ChildBlock(ChildBlock(Body(page), 0), 0));
  ASSERT_NE(li, nullptr);
  // The marker's baseline, FirstLineHt, must lie inside the item's content, between ContentTop and
  // ContentBot.
  EXPECT_GT(li->FirstLineHt, li->ContentTop);
  EXPECT_LT(li->FirstLineHt, li->ContentBot);
  TTestPage outside(u"<li>x");
  // An li outside any list gets the liAlone list type.
  EXPECT_EQ(dynamic_cast<TBlockLI*>(ChildBlock(Body(outside), 0))->FListType, liAlone);
}

// Every page here is 60 pixels wide, too narrow for the whole text on one line.
TEST(HtmlLayout, LineBreaking) {
  // A narrow column breaks at spaces, never inside <nobr>.
  TTestPage words(u"<p>aaa bbb ccc ddd eee</p>", 60);
  words.Layout();
  EXPECT_GT(ChildSection(ChildBlock(Body(words), 0), 0)->Lines->Count(), 2);
  TTestPage nobr(u"<p><nobr>aaa bbb ccc ddd eee</nobr></p>", 60);
  nobr.Layout();
  EXPECT_EQ(ChildSection(ChildBlock(Body(nobr), 0), 0)->Lines->Count(), 1);
  // A long word overflows its line and reports its width; break-word cuts it instead.
  TTestPage long_(u"<p>wwwwwwwwwwwwwwwwwwww</p>", 60);
  long_.Layout();
  TSection* s = ChildSection(ChildBlock(Body(long_), 0), 0);
  EXPECT_EQ(s->Lines->Count(), 1);
  EXPECT_GT(s->TextWidth, 60);
  TTestPage cut(u"<p style='word-wrap:break-word'>wwwwwwwwwwwwwwwwwwww</p>", 60);
  cut.Layout();
  EXPECT_GT(ChildSection(ChildBlock(Body(cut), 0), 0)->Lines->Count(), 1);
  // Hyphens break after themselves.
  TTestPage hyphen(u"<p>aaaaa-bbbbb</p>", 60);
  hyphen.Layout();
  TSection* h = ChildSection(ChildBlock(Body(hyphen), 0), 0);
  ASSERT_EQ(h->Lines->Count(), 2);
  // The first line holds "aaaaa-", 6 characters, so the break falls after the hyphen.
  EXPECT_EQ(h->GetLine(0)->Ln, 6);
}

TEST(HtmlLayout, LineHeightsAndJustification) {
  TTestPage page(u"<p style='line-height:30px'>x</p>");
  page.Layout();
  const LineRec* line = ChildSection(ChildBlock(Body(page), 0), 0)->GetLine(0);
  EXPECT_EQ(line->SpaceBefore + line->LineHt + line->SpaceAfter, 30);
  EXPECT_LE(std::abs(line->SpaceBefore - line->SpaceAfter), 1);
  // The last line of a justified paragraph is not justified.
  TTestPage just(u"<p style='text-align:justify'>aa bb cc dd ee ff gg hh ii jj kk</p>", 80);
  just.Layout();
  TSection* s = ChildSection(ChildBlock(Body(just), 0), 0);
  ASSERT_GT(s->Lines->Count(), 1);
  // Spaces is the number of spaces that justification widens: more than zero on the first line and
  // none on the last.
  EXPECT_GT(s->GetLine(0)->Spaces, 0);
  EXPECT_EQ(s->GetLine(s->Lines->Count() - 1)->Spaces, 0);
}

// The minimum width is the longest unbreakable word, "bbbbbbbbb" (9 characters from position 4).
// The maximum is the whole text on one line.
TEST(HtmlLayout, MinimumAndMaximumWidths) {
  TTestPage page(u"<p>aaa bbbbbbbbb</p>");
  QImage img(10, 10, QImage::Format_RGB32);
  QPainter p(&img);
  TSection* s = ChildSection(ChildBlock(Body(page), 0), 0);
  int mn = 0, mx = 0;
  s->MinMaxWidth(&p, mn, mx);
  EXPECT_EQ(mn, s->FindTextWidth(&p, 4, 9, false));
  EXPECT_EQ(mx, s->FindTextWidth(&p, 0, s->Len, true));
  EXPECT_GT(mx, mn);
}

}  // namespace
