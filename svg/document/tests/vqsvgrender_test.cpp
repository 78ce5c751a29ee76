/*
 * Checks drawing and hit testing of SVG elements through small test classes that the loader
 * creates for rect, g and clipPath once they are registered in SetUpTestSuite. Each fixture test
 * wraps markup in an svg element, applies every graphic element's own style, draws it with the
 * identity matrix onto a cleared 20 x 20 bitmap, and then checks single pixels or the element
 * found at a point. Free tests cover the rendering-hint mappings and the bounds and clip rectangle
 * of a lone rectangle. The last test draws through the document's viewBox instead.
 */
#include "svg/document/vqsvgrender.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvggraphic.h"

namespace {

// A rectangle shape from the element's x, y, width and height, standing in for the shape unit.
class TTestRenderRect : public TSVGGraphicElement {
 public:
  using TSVGGraphicElement::TSVGGraphicElement;
  TSVGElementType GetSVGType() const override { return etRectangle; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TTestRenderRect(aOwner); }
  // The shape is cleared and rebuilt from the current local bounds on each call, so changed x, y,
  // width or height show up without extra bookkeeping.
  TVQGPPath* GetShape() override {
    FShape->Clear();
    FShape->AddRectangle(GetLocalBoundsRect());
    return TSVGGraphicElement::GetShape();
  }
};

class TTestRenderGroup : public TSVGGraphicElement {
 public:
  using TSVGGraphicElement::TSVGGraphicElement;
  TSVGElementType GetSVGType() const override { return etGroup; }
  TSVGElementTypes ChildSVGTypes() const override { return SVGElementTypes({etGroup, etRectangle}); }
  // An element node is mapped from its local name to a registered class. If that class has a
  // create function, the child is made with the group's owner and added. The unique_ptr deletes
  // the child if AddItem throws and is released once AddItem returns, so the child is not deleted
  // here. Non-element nodes and unregistered names go to the base class.
  int AddChildFromXML(const TSVGXMLNode* node) override {
    const TSVGElementType type = node->IsElement() ? SVGTypeOfName(node->LocalName()) : etNone;
    if (const auto& info = SVGElementClass(type); info.Create) {
      std::unique_ptr<TSVGElement> child(info.Create(GetOwner()));
      const int index = AddItem(child.get());
      child.release();
      return index;
    }
    return TSVGGraphicElement::AddChildFromXML(node);
  }
};

// A clip path: not drawn itself, its shapes make the clip region.
class TTestRenderClip : public TTestRenderGroup {
 public:
  using TTestRenderGroup::TTestRenderGroup;
  TSVGElementType GetSVGType() const override { return etClipPath; }
  // Drawing nothing keeps the clip path's rectangle off the bitmap; it takes effect only through
  // clip-path references, as in ClipPathLimitsTheFill.
  void Draw(const TMatrix&, TVQGPCanvas*, const TRectF&) override {}
};

class SVGRenderTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so every load in the fixture creates these classes
  // for rect, g and clipPath.
  static void SetUpTestSuite() {
    RegisterSVGElementClass(etRectangle, u"TTestRenderRect", [](TSVGElement* o) { return new TTestRenderRect(o); });
    RegisterSVGElementClass(etGroup, u"TTestRenderGroup", [](TSVGElement* o) { return new TTestRenderGroup(o); });
    RegisterSVGElementClass(etClipPath, u"TTestRenderClip", [](TSVGElement* o) { return new TTestRenderClip(o); });
  }

  // Loads, applies the own styles and draws the document into a 20 x 20 transparent bitmap.
  void Render(const UString& body) {
    doc.LoadFromText(u"<svg xmlns='http://www.w3.org/2000/svg'>" + body + u"</svg>");
    // Depth-first walk from the document itself, so nested shapes get their styles after their
    // groups.
    std::function<void(TSVGElement*)> apply = [&](TSVGElement* e) {
      if (auto* g = dynamic_cast<TSVGGraphicElement*>(e)) g->ApplyStyle(g->Style());
      for (int i = 0; i < e->ItemCount(); ++i) apply(e->Item(i));
    };
    apply(&doc);
    bitmap.SetSize(20, 20);
    TVQGPCanvas canvas(&bitmap);
    // Clearing to 0 leaves untouched pixels transparent black, which is what the tests' 0u
    // expectations read.
    canvas.Clear(0);
    doc.Draw(IdentityMatrix, &canvas, TRectF{0, 0, 20, 20});
  }
  // e starts as nullptr and is returned as TryGetValue leaves it, so the tests can compare an
  // unknown id with nullptr.
  TSVGElement* Find(const UString& id) {
    TSVGElement* e = nullptr;
    doc.FAllItems.TryGetValue(id, e);
    return e;
  }
  // Uses a fresh canvas on the bitmap last drawn, with the same identity matrix and 20 x 20
  // rectangle as Render, so hit positions match pixel positions.
  TSVGElement* At(float x, float y, TSVGFindOptions options = {}) {
    TVQGPCanvas canvas(&bitmap);
    return doc.ElementAtPos(IdentityMatrix, &canvas, options, TRectF{0, 0, 20, 20}, TPointF{x, y});
  }
  // Colours read as 0xAARRGGBB, so >> 24 gives the alpha and 0xFFFF0000 is opaque red.
  TVQGPColor Px(int x, int y) { return bitmap.GetPixel(x, y); }

  TSVGDocument doc;
  TVQGPBitmap bitmap;
};

TEST_F(SVGRenderTest, FillsShapesWithTheResolvedBrushAndTransform) {
  Render(
      u"<g fill='#ff0000'><rect x='2' y='2' width='6' height='6'/>"
      u"<rect x='2' y='2' width='6' height='6' transform='translate(10 10)' fill='#0000ff'/></g>");
  EXPECT_EQ(Px(4, 4), 0xFFFF0000u);    // inherited fill
  EXPECT_EQ(Px(14, 14), 0xFF0000FFu);  // own fill, moved by its transform
  EXPECT_EQ(Px(14, 4), 0u);
  EXPECT_EQ(Px(1, 1), 0u);
}

TEST_F(SVGRenderTest, OpacityMultipliesThroughAncestors) {
  Render(u"<g opacity='0.5'><rect x='0' y='0' width='10' height='10' fill='#ff0000' fill-opacity='0.5'/></g>");
  // Group opacity 0.5 times fill-opacity 0.5 gives 0.25, and 0.25 x 255 is about 64; the tolerance
  // of 2 allows for rounding.
  const int alpha = static_cast<int>(Px(5, 5) >> 24);
  EXPECT_NEAR(alpha, 64, 2);
}

TEST_F(SVGRenderTest, HiddenOrUnpaintedElementsDrawNothing) {
  Render(
      u"<g display='none'><rect x='0' y='0' width='10' height='10' fill='#ff0000' display='inline'/></g>"
      u"<rect x='10' y='10' width='10' height='10' fill='none'/>"
      u"<rect x='10' y='0' width='10' height='10' visibility='hidden'/>");
  // The child's display='inline' does not bring it back under a group with display='none'.
  EXPECT_EQ(Px(5, 5), 0u);
  EXPECT_EQ(Px(15, 15), 0u);
  EXPECT_EQ(Px(15, 5), 0u);
}

TEST_F(SVGRenderTest, StrokeWidthScalesWithTheMatrixUnlessNonScaling) {
  Render(
      u"<rect x='2' y='2' width='6' height='6' fill='none' stroke='#00ff00' stroke-width='1' "
      u"transform='scale(2)'/>"
      u"<rect x='5.5' y='5.5' width='3' height='3' fill='none' stroke='#00ff00' stroke-width='4' "
      u"transform='scale(2)' vector-effect='non-scaling-stroke'/>");
  // The scaled rectangle's edge lies at x = 4 and is 2 pixels wide after scaling.
  EXPECT_EQ(Px(4, 8) >> 24, 0xFFu);
  // Inside the scaled rectangle, away from its edge: fill='none' leaves it empty.
  EXPECT_EQ(Px(8, 8), 0u);
  // The non-scaling one keeps its 4-pixel stroke around x = 11 (8 pixels would reach x = 14).
  EXPECT_EQ(Px(12, 14) >> 24, 0xFFu);
  // The band of 4 around x = 11 spans x = 9 to 13, so x = 14 stays empty.
  EXPECT_EQ(Px(14, 14), 0u);
}

TEST_F(SVGRenderTest, LineCapsEndEveryDash) {
  // Dashes of 4 from x = 2: the first ends at x = 6; a square or round cap reaches 1 further.
  for (const char16_t* cap : {u"butt", u"square", u"round"}) {
    Render(UString(u"<line x1='2' y1='10' x2='18' y2='10' stroke='#000000' stroke-width='2' "
                   u"stroke-dasharray='4 4' stroke-linecap='") +
           cap + u"'/>");
    EXPECT_EQ(Px(4, 9) >> 24, 0xFFu) << UStringToUtf8(cap);
    // Pixel 6 spans x = 6 to 7, past a butt end at 6 but under the 1-unit extension of a square or
    // round cap. For a round cap, the pixel centre (6.5, 9.5) lies 0.71 from the end (6, 10),
    // inside the radius of 1.
    EXPECT_EQ(Px(6, 9) >> 24 > 0x80, UString(cap) != u"butt") << UStringToUtf8(cap);
    // The next dash starts at x = 10 and its cap reaches back to 9, so pixel 8 sits wholly in the
    // gap.
    EXPECT_EQ(Px(8, 9), 0u) << UStringToUtf8(cap);
  }
}

TEST_F(SVGRenderTest, ClipPathLimitsTheFill) {
  Render(
      u"<clipPath id='c'><rect x='0' y='0' width='5' height='20'/></clipPath>"
      u"<rect x='0' y='0' width='20' height='20' fill='#ff0000' clip-path='url(#c)'/>"
      u"<rect x='0' y='0' width='20' height='2' fill='#0000ff' clip-path='url(#nothing)'/>");
  EXPECT_EQ(Px(2, 10), 0xFFFF0000u);
  // Outside the clip rectangle, which is 5 wide.
  EXPECT_EQ(Px(10, 10), 0u);
  EXPECT_EQ(Px(10, 1), 0xFF0000FFu);  // an unknown id clips nothing
}

TEST_F(SVGRenderTest, HitTestingFollowsPaintAndPointerEvents) {
  Render(
      u"<rect id='outline' x='2' y='2' width='10' height='10' fill='none' stroke='#000000'/>"
      u"<rect id='top' x='8' y='8' width='4' height='4' fill='#00ff00'/>"
      u"<rect id='ghost' x='14' y='14' width='4' height='4' fill='#00ff00' pointer-events='none'/>");
  TSVGElement* outline = Find(u"outline");
  EXPECT_EQ(At(5, 5), nullptr);  // inside an unfilled shape, away from the outline
  TSVGFindOptions nonFilled;
  nonFilled.set(foFindNonFilled);
  EXPECT_EQ(At(5, 5, nonFilled), outline);
  EXPECT_EQ(At(3, 6), outline);         // 1 pixel off a 1-pixel outline: tested with a 3-pixel pen
  EXPECT_EQ(At(10, 10), Find(u"top"));  // the later sibling wins
  // The ghost rectangle is painted, but pointer-events='none' keeps it from being found.
  EXPECT_EQ(At(16, 16), nullptr);
}

TEST_F(SVGRenderTest, BakingCarriesTheMatrixDownAndResetsOwnMatrices) {
  Render(
      u"<g id='g' transform='translate(5 0)'><g id='h' transform='scale(2)'>"
      u"<rect id='r' x='0' y='0' width='1' height='1'/></g></g>");
  auto* g = dynamic_cast<TSVGGraphicElement*>(Find(u"g"));
  // Baking starts at the outer group with the identity matrix. Afterwards g, h and r all report
  // identity matrices of their own.
  g->BakeTransformation(IdentityMatrix);
  for (const char16_t* id : {u"g", u"h", u"r"}) {
    SCOPED_TRACE(UStringToUtf8(id));
    EXPECT_TRUE(IsIdentityMatrix(dynamic_cast<TSVGGraphicElement*>(Find(id))->GetMatrix()));
  }
}

TEST_F(SVGRenderTest, SingleElementsAndTheDisabledLook) {
  Render(u"<g transform='translate(10 10)'><rect id='r' x='0' y='0' width='5' height='5' fill='#ff0000'/></g>");
  auto* r = dynamic_cast<TSVGGraphicElement*>(Find(u"r"));
  TVQGPBitmap single;
  single.SetSize(20, 20);
  TVQGPCanvas canvas(&single);
  canvas.Clear(0);
  // The brush colour is saved before drawing, so the last check can prove DrawElement put the
  // canvas back.
  const TVQGPColor before = canvas.GetBrush()->GetColor();
  r->SetEnabled(false);
  r->DrawElement(IdentityMatrix, &canvas, TRectF{0, 0, 20, 20});
  EXPECT_EQ(single.GetPixel(12, 12), 0xFF8F8F8Fu);  // the parent's transform applies; red turned grey
  EXPECT_EQ(single.GetPixel(2, 2), 0u);
  EXPECT_EQ(canvas.GetBrush()->GetColor(), before);  // the canvas state is restored
}

// Only these pairs are pinned. With clrnAuto, the result varies with the second argument (3, 4,
// 0), and srnNone maps to the same value as srnGeometricPrecision.
TEST(SVGRenderHints, QualityMappings) {
  EXPECT_EQ(ColorQualityOf(clrnOptimizeQuality, sciLinearRGB), 2);
  EXPECT_EQ(ColorQualityOf(clrnOptimizeSpeed, sciSRGB), 1);
  EXPECT_EQ(ColorQualityOf(clrnAuto, sciSRGB), 3);
  EXPECT_EQ(ColorQualityOf(clrnAuto, sciLinearRGB), 4);
  EXPECT_EQ(ColorQualityOf(clrnAuto, sciAuto), 0);
  EXPECT_EQ(SmoothingModeOf(srnGeometricPrecision), 5);
  EXPECT_EQ(SmoothingModeOf(srnNone), 5);
  EXPECT_EQ(SmoothingModeOf(srnCrispEdges), 2);
  EXPECT_EQ(TextRenderingHintOf(txrnOptimizeLegibility), 4);
  EXPECT_EQ(TextRenderingHintOf(txrnNone), 3);
}

TEST(SVGRenderBounds, BoundsAndClipRect) {
  TTestRenderRect r(nullptr);
  r.SetX(1);
  r.SetY(2);
  r.SetWidth(4);
  r.SetHeight(6);
  r.SetTransformMatrix(u"scale(2)");
  const TRectF b = r.GetBoundsRect(IdentityMatrix);
  EXPECT_FLOAT_EQ(b.Left, 2);
  // Bottom is (y + height) x 2 = (2 + 6) x 2 = 16, and Left is 1 x 2.
  EXPECT_FLOAT_EQ(b.Bottom, 16);
  TSVGStyle clip(u"", u"clip: rect(1 2 3 4)");
  r.ApplyStyle(&clip);
  const TRectF c = r.GetClipRect();
  // The four values of rect(1 2 3 4) are checked against the untransformed geometry. Left is x - 4
  // - 1 = -4, Top is y - 1 - 1 = 0, Right is x + width - 2 + 1 = 4 and Bottom is y + height - 3 +
  // 1 = 6, so the scale(2) is not applied.
  EXPECT_FLOAT_EQ(c.Left, 1 - 4 - 1);
  EXPECT_FLOAT_EQ(c.Top, 2 - 1 - 1);
  EXPECT_FLOAT_EQ(c.Right, 5 - 2 + 1);
  EXPECT_FLOAT_EQ(c.Bottom, 8 - 3 + 1);

  // Setting the bounds sets the geometry.
  r.SetBoundsRect({3, 4, 13, 24});
  // From {3, 4, 13, 24}, width is 13 - 3 = 10 and height is 24 - 4 = 20.
  EXPECT_FLOAT_EQ(r.GetX(), 3);
  EXPECT_FLOAT_EQ(r.GetWidth(), 10);
  EXPECT_FLOAT_EQ(r.GetHeight(), 20);
  r.SetBoundsRect({3, 4, 1, 4});  // no negative size
  EXPECT_FLOAT_EQ(r.GetWidth(), 0);
}

TEST_F(SVGRenderTest, DrawAndHitTestIntoARectangleThroughTheViewMatrix) {
  // A 10 x 10 document drawn into a 20 x 20 rectangle: everything doubles.
  doc.LoadFromText(u"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                   u"<rect id='r' x='5' width='50%' height='5' fill='#ff0000'/></svg>");
  bitmap.SetSize(20, 20);
  TVQGPCanvas canvas(&bitmap);
  canvas.Clear(0);
  // This overload takes no matrix; the rectangle alone sets the view, which scales 10 to 20.
  doc.Draw(&canvas, TRectF{0, 0, 20, 20});
  // x = 5 and width 50% of 10 give document x 5 to 10, or pixels 10 to 20, with height 5 becoming
  // pixels 0 to 10. So (15, 5) is inside, while (5, 5) is to its left and (15, 15) is below it.
  EXPECT_EQ(Px(15, 5), 0xFFFF0000u);
  EXPECT_EQ(Px(5, 5), 0u);
  EXPECT_EQ(Px(15, 15), 0u);
  // This ElementAtPos overload takes the point before the options and rectangle, unlike the one in
  // At.
  EXPECT_EQ(doc.ElementAtPos(&canvas, TPointF{15, 5}, {}, TRectF{0, 0, 20, 20}), Find(u"r"));
  EXPECT_EQ(doc.ElementAtPos(&canvas, TPointF{5, 5}, {}, TRectF{0, 0, 20, 20}), nullptr);
  auto* rect = dynamic_cast<TSVGGraphicElement*>(Find(u"r"));
  ASSERT_NE(rect, nullptr);
  EXPECT_FLOAT_EQ(rect->GetRawWidth(), 0.5f);  // a percentage is kept as a fraction
  // The fraction 0.5 resolves against the viewBox width of 10 to give 5.
  EXPECT_FLOAT_EQ(rect->GetWidth(), 5);
  EXPECT_FLOAT_EQ(rect->GetRawX(), 5);
}

}  // namespace
