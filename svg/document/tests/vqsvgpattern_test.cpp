/*
 * Checks how TSVGPattern sizes its tile in user space and in bounding-box units, and reads its
 * transform and unit defaults. Rendering tests check that a fill repeats the tile and that href
 * borrows another pattern's content. They also check that content sized in bounding-box units
 * scales with the shape, and that self-referencing patterns end. The document's tables of
 * gradients, patterns and markers are filled on load and emptied by each new load.
 */
#include "svg/document/vqsvgpattern.h"

#include <gtest/gtest.h>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgmarker.h"
#include "svg/document/tests/svgrenderfixture.h"

namespace {

constexpr TVQGPColor kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

class SVGPatternTest : public SVGRenderFixture {
 protected:
  TSVGPattern* Pattern(const UString& id) { return Find<TSVGPattern>(id); }
};

TEST_F(SVGPatternTest, TileRectInUserSpaceAndBoundingBoxUnits) {
  Load(u"<pattern id='u' patternUnits='userSpaceOnUse' x='1' y='2' width='10' height='5' patternTransform='rotate(30)'/>"
       u"<pattern id='b' x='0.5' width='25%' height='0.5'/><pattern id='p' patternUnits='userSpaceOnUse' width='50%'"
       u" height='10'/>");
  struct Case {
    const char16_t* id;
    TRectF expected;
  };
  // The box is {20, 20, 40, 40}, 20 wide, and the viewport is 200 wide. For b, x = 20 + 0.5 * 20 =
  // 30, width 25% = 5, giving right 35, and height 0.5 * 20 = 10, giving bottom 30. For p, 50% of
  // the viewport width is 100. For u, the rotation does not enter TileRect.
  const Case cases[] = {{u"u", {1, 2, 11, 7}}, {u"b", {30, 20, 35, 30}}, {u"p", {0, 0, 100, 10}}};
  for (const Case& c : cases) {
    TSVGPattern* p = Pattern(c.id);
    ASSERT_NE(p, nullptr);
    const TRectF r = p->TileRect({20, 20, 40, 40}, {0, 0, 200, 100});
    EXPECT_FLOAT_EQ(r.Left, c.expected.Left);
    EXPECT_FLOAT_EQ(r.Top, c.expected.Top);
    EXPECT_FLOAT_EQ(r.Right, c.expected.Right);
    EXPECT_FLOAT_EQ(r.Bottom, c.expected.Bottom);
  }
  // rotate(30) gives m12 = sin 30° = 0.5.
  EXPECT_FLOAT_EQ(Pattern(u"u")->GetPatternMatrix().m12, 0.5f);
  EXPECT_EQ(Pattern(u"b")->GetUnits(), csuObjectBoundingBox);
  // Left unset, patternUnits defaults to objectBoundingBox and patternContentUnits to
  // userSpaceOnUse.
  EXPECT_EQ(Pattern(u"b")->GetContentUnits(), csuUserSpaceOnUse);
}

TEST_F(SVGPatternTest, FillRepeatsTheTileAndHrefLendsContent) {
  // A 20 x 20 tile: red in the left half, blue in the right; "lent" draws the same through href.
  Render(u"<pattern id='p' patternUnits='userSpaceOnUse' width='20' height='20'>"
         u"<rect width='10' height='20' fill='red'/><rect x='10' width='10' height='20' fill='blue'/></pattern>"
         u"<pattern id='lent' xlink:href='#p' patternUnits='userSpaceOnUse' width='20' height='20'/>"
         u"<rect width='100' height='40' fill='url(#p)'/><rect y='60' width='100' height='40' fill='url(#lent)'/>");
  for (int y : {5, 70}) {
    EXPECT_EQ(bitmap.GetPixel(5, y), kRed) << y;
    EXPECT_EQ(bitmap.GetPixel(15, y), kBlue) << y;
    // x = 65 falls in the fourth tile (60 to 80), in its red left half.
    EXPECT_EQ(bitmap.GetPixel(65, y), kRed) << y;   // the fourth tile
    EXPECT_EQ(bitmap.GetPixel(95, y), kBlue) << y;
  }
  // y = 50 lies in the gap between the shapes (40 to 60), so nothing is painted there.
  EXPECT_EQ(bitmap.GetPixel(50, 50), 0u);  // nothing between the two shapes
}

TEST_F(SVGPatternTest, BoundingBoxContentAndReferenceCyclesPaintSafely) {
  // Content in bounding-box units fills the left half of each of two tiles across the box; a
  // pattern that references itself, or whose content uses it again, ends without recursion.
  Render(u"<pattern id='b' width='0.5' height='1' patternContentUnits='objectBoundingBox'>"
         u"<rect width='0.25' height='1' fill='red'/></pattern>"
         u"<pattern id='self' xlink:href='#self' width='1' height='1'/>"
         u"<pattern id='inner' width='1' height='1'><rect width='1' height='1' fill='url(#inner)'/></pattern>"
         u"<rect width='80' height='20' fill='url(#b)'/>"
         u"<rect y='40' width='10' height='10' fill='url(#self)'/><rect y='60' width='10' height='10' fill='url(#inner)'/>");
  // The box is 80 wide, so a tile is 0.5 * 80 = 40 wide and the red rect is 0.25 * 80 = 20 wide.
  // Red then covers 0 to 20 and 40 to 60, and 20 to 40 and 60 to 80 stay empty.
  EXPECT_EQ(bitmap.GetPixel(10, 10), kRed);
  EXPECT_EQ(bitmap.GetPixel(30, 10), 0u);
  EXPECT_EQ(bitmap.GetPixel(50, 10), kRed);
  // The self and inner fills are only required to finish drawing; no pixel of theirs is checked.
  EXPECT_EQ(bitmap.GetPixel(70, 10), 0u);
}

TEST_F(SVGPatternTest, DocumentListsItsPaintServersAndMarkersAndFollowsChanges) {
  Load(u"<defs><linearGradient id='l'/><radialGradient id='r'/><pattern id='p'/></defs><marker id='m'/>"
       u"<rect id='x'/>");
  // The linear and radial gradients both count in Gradients(), so the size is 2.
  EXPECT_EQ(doc.Gradients().size(), 2u);
  EXPECT_EQ(doc.Patterns().size(), 1u);
  ASSERT_EQ(doc.Markers().size(), 1u);
  EXPECT_EQ(doc.Markers()[0]->GetID(), u"m");
  Load(u"<pattern id='only'/>");  // a new load empties and refills the table
  EXPECT_TRUE(doc.Gradients().empty());
  EXPECT_TRUE(doc.Markers().empty());
  EXPECT_EQ(doc.Patterns().size(), 1u);
}

}  // namespace
