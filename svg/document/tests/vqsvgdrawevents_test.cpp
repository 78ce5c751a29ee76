#include "svg/document/vqsvgdrawevents.h"

#include <gtest/gtest.h>

namespace {

// Five 2-pixel squares side by side on a 10 x 2 canvas: square i covers x = 2i, 2i + 1.
const UString kFiveSquares =
    u"<svg xmlns='http://www.w3.org/2000/svg' width='10' height='2'>"
    u"<rect width='2' height='2'/><rect x='2' width='2' height='2'/><rect id='third' x='4' width='2' height='2'/>"
    u"<rect x='6' width='2' height='2'/><rect x='8' width='2' height='2'/></svg>";

class SVGDrawEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.LoadFromText(kFiveSquares);
    bitmap.SetSize(10, 2);
    canvas = std::make_unique<TVQGPCanvas>(&bitmap);
    canvas->Clear(0);
  }
  // "x" for each drawn square, "." for each empty one.
  std::string Squares() {
    std::string s;
    for (int i = 0; i < 5; ++i) s += (bitmap.GetPixel(2 * i + 1, 1) >> 24) > 0 ? 'x' : '.';
    return s;
  }
  TSVGGraphicElement* Third() { return dynamic_cast<TSVGGraphicElement*>(doc.Item(2)); }
  const TRectF r{0, 0, 10, 2};
  TSVGDocument doc;
  TVQGPBitmap bitmap;
  std::unique_ptr<TVQGPCanvas> canvas;
};

TEST_F(SVGDrawEventsTest, DrawBeforeAndAfterAnElement) {
  const struct {
    bool before, include;
    const char* expected;
  } cases[] = {{true, false, "xx..."}, {true, true, "xxx.."}, {false, false, "...xx"}, {false, true, "..xxx"}};
  for (const auto& c : cases) {
    canvas->Clear(0);
    if (c.before)
      doc.DrawBeforeElement(Third(), IdentityMatrix, c.include, r, canvas.get());
    else
      doc.DrawAfterElement(Third(), IdentityMatrix, c.include, r, canvas.get());
    EXPECT_EQ(Squares(), c.expected) << c.before << c.include;
    // The canvas is left as it was found and the document's handlers are back.
    EXPECT_TRUE(MatrixEqual(canvas->GetMatrix(), IdentityMatrix, 1e-6f));
    EXPECT_FALSE(doc.OnDrawing);
    EXPECT_FALSE(doc.OnShouldDraw);
  }
}

TEST_F(SVGDrawEventsTest, HiddenElementStillMarksThePlace) {
  Third()->SetVisible(false);
  doc.DrawBeforeElement(Third(), IdentityMatrix, true, r, canvas.get());
  EXPECT_EQ(Squares(), "xx...");
  canvas->Clear(0);
  doc.DrawAfterElement(Third(), IdentityMatrix, false, r, canvas.get());
  EXPECT_EQ(Squares(), "...xx");
}

TEST_F(SVGDrawEventsTest, DocumentEventsSkipShapesAndVetoElements) {
  int drawn = 0;
  doc.OnDrawing = [&](TSVGElement* sender, const TMatrix&, TVQGPCanvas*, const TRectF&, bool& doDraw) {
    if (sender == doc.Item(0)) doDraw = false;  // own shape skipped
  };
  doc.OnDrawn = [&](TSVGElement*, const TMatrix&, TVQGPCanvas*, const TRectF&) { ++drawn; };
  doc.OnShouldDraw = [&](TSVGElement* sender, bool& doDraw) {
    if (sender == doc.Item(4)) doDraw = false;  // element and subtree skipped
  };
  doc.Draw(IdentityMatrix, canvas.get(), r);
  EXPECT_EQ(Squares(), ".xxx.");
  EXPECT_EQ(drawn, 5);  // the document and four squares

  // An installed wrapper hands the calls on to these handlers (the veto included) and gives
  // them back; a vetoed element still marks its place.
  drawn = 0;
  canvas->Clear(0);
  doc.DrawAfterElement(dynamic_cast<TSVGGraphicElement*>(doc.Item(1)), IdentityMatrix, true, r, canvas.get());
  EXPECT_EQ(Squares(), ".xxx.");
  canvas->Clear(0);
  doc.DrawBeforeElement(dynamic_cast<TSVGGraphicElement*>(doc.Item(4)), IdentityMatrix, true, r, canvas.get());
  EXPECT_EQ(Squares(), ".xxx.");
  EXPECT_GT(drawn, 0);
  EXPECT_TRUE(doc.OnDrawing && doc.OnDrawn && doc.OnShouldDraw);
}

TEST_F(SVGDrawEventsTest, DrawElementAloneAndElementFoundReplacement) {
  doc.DrawElement(Third(), canvas.get(), r);
  EXPECT_EQ(Squares(), "..x..");
  canvas->Clear(0);
  Third()->SetVisible(false);
  doc.DrawElement(Third(), canvas.get(), r);
  EXPECT_EQ(Squares(), ".....");

  TSVGElement* replacement = doc.Item(0);
  doc.OnElementFound = [&](TSVGElement*, TSVGElement*& element) { element = replacement; };
  EXPECT_EQ(dynamic_cast<TSVGGraphicElement*>(doc.Item(3))->DoElementFound(), replacement);
}

TEST(SVGViewMatrix, NearestViewportAndFitting) {
  TSVGDocument doc;
  doc.LoadFromText(u"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 20'><g><rect x='5' y='5' width='10' "
                   u"height='10'/></g><svg viewBox='1 2 3 4'><rect/></svg></svg>");
  auto* rect = dynamic_cast<TSVGGraphicElement*>(doc.Item(0)->Item(0));
  const TRectF outer = rect->GetNearestViewport(TRectF{0, 0, 1, 1});
  EXPECT_EQ(outer.Right, 40);
  EXPECT_EQ(outer.Bottom, 20);
  auto* inner = dynamic_cast<TSVGGraphicElement*>(doc.Item(1)->Item(0));
  const TRectF nested = inner->GetNearestViewport(TRectF{});
  EXPECT_EQ(nested.Left, 1);
  EXPECT_EQ(nested.Bottom, 6);
  // A free element without view box answers the given rectangle.
  TSVGGraphicElement lone(nullptr);
  const TRectF given{1, 2, 3, 4};
  EXPECT_EQ(lone.GetNearestViewport(given).Bottom, 4);
  // A plain element fits its bounds into the rectangle.
  const TMatrix m = rect->GetViewMatrix(TRectF{0, 0, 20, 20});
  const TPointF p = TransformPoint({15, 15}, m);
  EXPECT_NEAR(p.X, 20, 1e-4);
  EXPECT_NEAR(p.Y, 20, 1e-4);
}

}  // namespace
