// Clip paths in bounding-box units and clip paths on the shapes inside a clip path.
#include <gtest/gtest.h>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgstructure.h"
#include "svg/document/tests/svgrenderfixture.h"

namespace {

constexpr TVQGPColor kGreen = 0xFF008000;

class SVGClipPathTest : public SVGRenderFixture {
};

TEST_F(SVGClipPathTest, BoundingBoxUnitsFollowTheClippedShape) {
  // The left half of each box stays, whatever the box's place and size.
  Render(u"<clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='0.5' height='1'/></clipPath>"
         u"<rect x='10' y='10' width='20' height='20' fill='green' clip-path='url(#c)'/>"
         u"<rect x='40' y='50' width='60' height='20' fill='green' clip-path='url(#c)'/>");
  EXPECT_EQ(bitmap.GetPixel(15, 20), kGreen);
  EXPECT_EQ(bitmap.GetPixel(25, 20), 0u);
  EXPECT_EQ(bitmap.GetPixel(65, 60), kGreen);
  EXPECT_EQ(bitmap.GetPixel(75, 60), 0u);
  TSVGElement* e = nullptr;
  doc.GetAllItems()->TryGetValue(u"c", e);
  ASSERT_NE(dynamic_cast<TSVGClipPath*>(e), nullptr);
  EXPECT_EQ(static_cast<TSVGClipPath*>(e)->GetUnits(), csuObjectBoundingBox);
}

TEST_F(SVGClipPathTest, ShapesInsideAClipPathAreClippedThemselvesAndCyclesEnd) {
  // The clip area is the rectangle's part inside the inner clip path; a clip path that clips its own
  // shape with itself adds that shape unclipped instead of recursing.
  Render(u"<clipPath id='inner'><rect x='0' y='0' width='50' height='100'/></clipPath>"
         u"<clipPath id='outer'><rect x='20' y='20' width='60' height='20' clip-path='url(#inner)'/></clipPath>"
         u"<clipPath id='loop'><rect x='20' y='60' width='20' height='20' clip-path='url(#loop)'/></clipPath>"
         u"<rect width='100' height='50' fill='green' clip-path='url(#outer)'/>"
         u"<rect y='50' width='100' height='50' fill='green' clip-path='url(#loop)'/>");
  EXPECT_EQ(bitmap.GetPixel(30, 30), kGreen);
  EXPECT_EQ(bitmap.GetPixel(60, 30), 0u);
  EXPECT_EQ(bitmap.GetPixel(10, 30), 0u);
  EXPECT_EQ(bitmap.GetPixel(30, 70), kGreen);
  EXPECT_EQ(bitmap.GetPixel(60, 70), 0u);
}

}  // namespace
