// Box sizes and places of elements as a browser gives them: lengths in em of an element's own box,
// right floats in a container.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "html/model/tables.h"
#include "html/viewer/tests/htmlpage.h"

namespace {

TBlock* Body(TTestPage& P) { return static_cast<TBlock*>(P.Root.Items(0)); }
TBlock* ChildBlock(TBlock* B, int I) { return dynamic_cast<TBlock*>(B->MyCell->Items(I)); }

// An element's own em lengths use its own font size, not the enclosing element's (16 px).
TEST(CssBoxes, EmLengthsUseTheElementsOwnFont) {
  struct Case {
    const char16_t* style;
    int width, height, marginLeft;
  };
  const Case cases[] = {
      {u"font-size:32px;width:2em;height:1em", 64, 32, 0},
      {u"font-size:8px;width:10em;height:2em;margin-left:1em", 80, 16, 8},
      // Without a font size of its own the element's em is the inherited one.
      {u"width:2em;height:1em", 32, 16, 0},
  };
  for (const Case& c : cases) {
    TTestPage page(UString(u"<body marginwidth=0 marginheight=0 style='font-size:16px'><div style='") + c.style +
                   u"'></div>");
    page.Layout();
    TBlock* div = ChildBlock(Body(page), 0);
    ASSERT_NE(div, nullptr) << Utf8(c.style);
    EXPECT_EQ(div->NewWidth, c.width) << Utf8(c.style);
    EXPECT_EQ(div->MargArray[Height], c.height) << Utf8(c.style);
    EXPECT_EQ(div->MargArray[MarginLeft], c.marginLeft) << Utf8(c.style);
  }
}

TEST(CssBoxes, EmLengthsOfACellUseTheCellsFont) {
  TTestPage page(u"<body style='font-size:16px'><table><tr><td style='font-size:20px;padding-left:1em'>x</table>");
  page.Layout();
  THtmlTable* table = nullptr;
  for (int i = 0; i < Body(page)->MyCell->Count() && !table; ++i)
    if (auto* b = dynamic_cast<TBlock*>(Body(page)->MyCell->Items(i)))
      if (b->MyCell->Count() > 0) table = dynamic_cast<THtmlTable*>(b->MyCell->Items(0));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Row(0)->getCellObj(0)->PadLeft, 20);
}

// The rightmost column with ink when the page is painted into an image wider than its layout.
int RightmostInk(TTestPage& P, int ImageWidth) {
  QImage img(ImageWidth, 100, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    P.Root.Draw(&p, QRect(0, 0, ImageWidth, 100), ImageWidth, 0, 0, 0, 0);
  }
  int right = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = right + 1; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) right = x;
  return right;
}

// A set width yields to a preformatted block's longest line unless the block hides its overflow;
// where the block ends up narrower than its lines (hidden overflow, a shrunk float) the lines
// are cut at its edge.
TEST(CssBoxes, PreformattedLinesAreCutOnlyWhereTheirBlockIsNarrower) {
  struct Case {
    const char16_t* style;
    int width;  // the block's width; 0: as wide as the line
  };
  const Case cases[] = {
      {u"", 0},
      {u"width:100px", 0},
      {u"width:100px;overflow:hidden", 100},
      {u"float:left", 300},
  };
  const UString line(80, u'M');
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.style));
    TTestPage page(UString(u"<body marginwidth=0 marginheight=0><pre style='") + c.style + u"'>" + line + u"</pre>",
                   300);
    page.Layout();
    TBlock* pre = ChildBlock(Body(page), 0);
    ASSERT_NE(pre, nullptr);
    if (c.width > 0)
      EXPECT_EQ(pre->NewWidth, c.width);
    else
      EXPECT_GT(pre->NewWidth, 500);
    const int ink = RightmostInk(page, 1200);
    EXPECT_LT(ink, pre->NewWidth);
    EXPECT_GT(ink, pre->NewWidth - 20);  // the text runs up to the edge
  }
}

}  // namespace

// Right floats line up from the right edge of their container, wherever the container sits.
TEST(CssBoxes, RightFloatsStackFromTheContainersRightEdge) {
  struct Case {
    const char16_t* container;
    int first, second;
  };
  const Case cases[] = {
      {u"width:300px", 200, 100},
      {u"margin-left:50px;width:300px", 250, 150},
      {u"margin-left:50px;width:300px;padding:0 7px;border:3px solid", 260, 160},
  };
  for (const Case& c : cases) {
    TTestPage page(UString(u"<body marginwidth=0 marginheight=0><div style='") + c.container +
                   u"'><div style='float:right;width:100px;height:10px'></div>"
                   u"<div style='float:right;width:90px;height:10px;margin-right:10px'></div></div>");
    page.Layout();
    TBlock* outer = ChildBlock(Body(page), 0);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(ChildBlock(outer, 0)->ContentLeft, c.first) << Utf8(c.container);
    EXPECT_EQ(ChildBlock(outer, 1)->ContentLeft, c.second) << Utf8(c.container);
  }
}
