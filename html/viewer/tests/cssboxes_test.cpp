// Box sizes and places of elements as a browser gives them: lengths in em of an element's own box,
// right floats in a container.
#include <gtest/gtest.h>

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
