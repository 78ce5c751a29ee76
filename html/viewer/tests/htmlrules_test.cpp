// Rules, forced page breaks and fieldsets read from pages: their elements, layout and painting.
#include <gtest/gtest.h>

#include "html/model/fieldset.h"
#include "html/model/horzline.h"
#include "html/viewer/tests/htmlpage.h"

namespace {

TBlock* Body(TTestPage& P) { return static_cast<TBlock*>(P.Root.Items(0)); }

template <class T>
T* Find(TCellBasic& C) {
  for (int i = 0; i < C.Count(); ++i)
    if (auto* e = dynamic_cast<T*>(C.Items(i))) return e;
  return nullptr;
}

TEST(HtmlRules, RuleSitsInItsOwnBlockWithWidthAlignAndSize) {
  struct Case {
    const char16_t* Attrs;
    int Left, Width, Size;
  };
  // The body has no margins: the rule sits in a column of 600 pixels.
  const Case cases[] = {
      {u"", 0, 600, 2},
      {u"width=200 align=right size=5", 400, 200, 5},
      {u"width=50% size=30", 150, 300, 2},  // a size above 20 is ignored; the rule is centred
      {u"width=900 align=left", 0, 600, 2},
      {u"style='height: 7px; width: 100px' size=3", 250, 100, 7},  // the style wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Attrs));
    TTestPage page(u"<body marginwidth=0 marginheight=0><p>a</p><hr " + UString(c.Attrs) + u"><p>b</p>", 600);
    auto* block = Find<THRBlock>(*Body(page)->MyCell);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->MyHRule, nullptr);
    EXPECT_EQ(block->MyCell->Items(0), block->MyHRule);
    page.Layout();
    EXPECT_EQ(block->MargArray[MarginLeft], c.Left);
    EXPECT_EQ(block->MyHRule->Width, c.Width);
    EXPECT_EQ(block->MyHRule->VSize, c.Size);
  }
  // Painted: a solid red rule of 200 x 5 at the right edge.
  TTestPage page(u"<body marginwidth=0 marginheight=0><hr width=200 align=right size=5 color=red>", 600);
  page.Layout();
  const QImage image = page.Paint(100);
  const THorzLine* rule = Find<THRBlock>(*Body(page)->MyCell)->MyHRule;
  const int y = rule->YDraw + 2;
  EXPECT_EQ(image.pixel(450, y) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(350, y) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(HtmlRules, PageTagsAndPageBreakLineBreaksAddPageBreaks) {
  TTestPage page(u"<p>a</p><page><p>b<br style='page-break-after: always'>c<br>d</p><pre>e<page>f</pre>");
  int breaks = 0;
  std::function<void(TCellBasic&)> count = [&](TCellBasic& C) {
    for (int i = 0; i < C.Count(); ++i) {
      if (dynamic_cast<TPage*>(C.Items(i))) ++breaks;
      if (auto* b = dynamic_cast<TBlock*>(C.Items(i))) count(*b->MyCell);
    }
  };
  count(page.Root);
  EXPECT_EQ(breaks, 3);
}

TEST(HtmlRules, FieldsetDrawsItsFrameThroughTheLegend) {
  TTestPage page(
      u"<body marginwidth=0 marginheight=0><fieldset><legend>Titel</legend><p>Inhalt</p></fieldset><p>danach</p>",
      400);
  auto* fs = Find<TFieldsetBlock>(*Body(page)->MyCell);
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(TTestPage::DumpCell(*fs->Legend()), u"\"Titel\"");
  EXPECT_EQ(TTestPage::DumpCell(*fs->MyCell), u"p{\"Inhalt\"}");
  page.Layout();
  const int legendHeight = fs->Legend()->CellHeight;
  ASSERT_GT(legendHeight, 5);
  // The frame's top border runs through the middle of the legend.
  const int borderTop = fs->YDraw + fs->MargArray[MarginTop];
  EXPECT_GT(borderTop, fs->YDraw);
  EXPECT_LT(borderTop, fs->YDraw + legendHeight);
  EXPECT_EQ(fs->MargArray[PaddingLeft], 10);
  EXPECT_EQ(fs->MargArray[BorderTopWidth], 1);

  const QImage image = page.Paint(200);
  const QRgb frame = qRgb(165, 172, 178);
  int onTop = 0;
  for (int x = 0; x < 400; ++x) onTop += (image.pixel(x, borderTop) & 0xFFFFFF) == (frame & 0xFFFFFF) ? 1 : 0;
  EXPECT_GT(onTop, 300);  // the frame runs across
  const int legendLeft = fs->MargArray[MarginLeft] + 1 + 10;
  for (int x = legendLeft + 2; x < legendLeft + fs->Legend()->TextWidth; ++x)
    EXPECT_NE(image.pixel(x, borderTop) & 0xFFFFFF, frame & 0xFFFFFF) << x;  // but not under the legend
  // The left border reaches down past the content.
  const QRgb left = image.pixel(fs->MargArray[MarginLeft], borderTop + legendHeight + 10);
  EXPECT_EQ(left & 0xFFFFFF, frame & 0xFFFFFF);
}

TEST(HtmlRules, LegendOutsideAFieldsetIsOrdinaryContent) {
  TTestPage page(u"<legend>frei</legend><fieldset>ohne</fieldset>");
  EXPECT_NE(TTestPage::DumpCell(*Body(page)->MyCell).find(u"frei"), UString::npos);
  auto* fs = Find<TFieldsetBlock>(*Body(page)->MyCell);
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->Legend()->Count(), 0);
  page.Layout();
  page.Paint(100);
}

}  // namespace
