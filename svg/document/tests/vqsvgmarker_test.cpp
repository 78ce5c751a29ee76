#include "svg/document/vqsvgmarker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "platform/rtl.h"
#include "svg/document/vqsvgdocument.h"
#include "svg/document/tests/svgrenderfixture.h"

namespace {

constexpr TVQGPColor kRed = 0xFFFF0000;

class SVGMarkerTest : public SVGRenderFixture {
 protected:
  TSVGMarker* Marker(const UString& id) { return Find<TSVGMarker>(id); }
};

TEST_F(SVGMarkerTest, ReadsItsAttributes) {
  Load(u"<marker id='a' refX='1' refY='2' markerWidth='5' markerHeight='6' markerUnits='userSpaceOnUse'"
       u" orient='auto'/><marker id='b' orient='45'/>");
  TSVGMarker* a = Marker(u"a");
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->RefX()->GetValue(), 1);
  EXPECT_FLOAT_EQ(a->RefY()->GetValue(), 2);
  EXPECT_FLOAT_EQ(a->MarkerWidth()->GetValue(), 5);
  EXPECT_EQ(a->GetUnits(), muUserSpaceOnUse);
  EXPECT_TRUE(a->GetAutomaticOrientation());
  TSVGMarker* b = Marker(u"b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetUnits(), muStrokeWidth);
  EXPECT_FLOAT_EQ(b->MarkerWidth()->GetValue(), 3);
  EXPECT_FALSE(b->GetAutomaticOrientation());
  EXPECT_NEAR(b->GetOrientation(), 3.14159265f / 4, 1e-6);
}

TEST_F(SVGMarkerTest, PlacementPutsTheReferencePointOnTheVertex) {
  Load(u"<marker id='s' refX='1' refY='1'/><marker id='u' refX='1' refY='1' markerUnits='userSpaceOnUse'/>"
       u"<marker id='v' refX='5' refY='5' markerWidth='10' markerHeight='10' viewBox='0 0 10 10'/>");
  struct Case {
    const char16_t* id;
    float strokeWidth, angle;
    TPointF content, expected;
  };
  const float quarter = 3.14159265f / 2;
  const Case cases[] = {
      {u"s", 2, 0, {1, 1}, {20, 30}},         // the reference point lands on the vertex
      {u"s", 2, 0, {4, 1}, {26, 30}},         // strokeWidth units: 3 content units are 6 wide
      {u"u", 2, 0, {4, 1}, {23, 30}},         // userSpaceOnUse: 3 wide
      {u"u", 2, quarter, {4, 1}, {20, 33}},   // turned by a quarter: along the y axis
      {u"v", 1, 0, {10, 5}, {25, 30}},        // the view box maps into the 10 x 10 viewport
  };
  for (const Case& c : cases) {
    TSVGMarker* m = Marker(c.id);
    ASSERT_NE(m, nullptr);
    const TPointF p = TransformPoint(c.content, m->PlacementMatrix({20, 30}, c.angle, c.strokeWidth, IdentityMatrix));
    EXPECT_NEAR(p.X, c.expected.X, 1e-4) << c.content.X << " " << c.angle;
    EXPECT_NEAR(p.Y, c.expected.Y, 1e-4) << c.content.X << " " << c.angle;
  }
}

TEST_F(SVGMarkerTest, AutomaticMarkersFollowThePathAndBisectCorners) {
  // A red bar 6 long pointing along the marker's x axis, drawn at each vertex of an L-shaped path.
  Render(u"<marker id='m' refY='1' markerWidth='6' markerHeight='2' markerUnits='userSpaceOnUse' orient='auto'>"
         u"<rect width='6' height='2' fill='red'/></marker>"
         u"<path d='M 10 30 L 50 30 L 50 80' fill='none' stroke='none' marker-start='url(#m)'"
         u" marker-mid='url(#m)' marker-end='url(#m)'/>");
  EXPECT_EQ(bitmap.GetPixel(13, 30), kRed);  // start: along +x
  EXPECT_EQ(bitmap.GetPixel(50, 84), kRed);  // end: along +y
  EXPECT_EQ(bitmap.GetPixel(53, 33), kRed);  // mid: on the bisector, 45 degrees
  EXPECT_NE(bitmap.GetPixel(55, 30), kRed);
  EXPECT_NE(bitmap.GetPixel(50, 35), kRed);
}

TEST_F(SVGMarkerTest, HitTestsFindMarkersWhereTheyAreDrawnAndNameTheirShape) {
  // The same bars on a path and a polyline; the shapes themselves are not painted.
  const UString marker =
      u"<marker id='m' refY='1' markerWidth='6' markerHeight='2' markerUnits='userSpaceOnUse' orient='auto'>"
      u"<rect id='bar' width='6' height='2' fill='red'/></marker>";
  const UString shapes[] = {
      u"<path id='s' d='M 10 30 L 50 30 L 50 80' fill='none' stroke='none' marker-start='url(#m)'"
      u" marker-mid='url(#m)' marker-end='url(#m)'/>",
      u"<polyline id='s' points='10 30 50 30 50 80' fill='none' stroke='none' marker-start='url(#m)'"
      u" marker-mid='url(#m)' marker-end='url(#m)'/>",
  };
  for (const UString& shape : shapes) {
    Render(marker + shape);
    TVQGPCanvas canvas(&bitmap);
    auto at = [&](float x, float y) {
      return doc.ElementAtPos(IdentityMatrix, &canvas, {}, TRectF{0, 0, 100, 100}, TPointF{x, y});
    };
    SCOPED_TRACE(UStringToUtf8(shape));
    TSVGElement* s = Find<TSVGElement>(u"s");
    EXPECT_EQ(at(13, 30), s);  // start
    EXPECT_EQ(at(53, 33), s);  // mid, on the bisector
    EXPECT_EQ(at(50, 84), s);  // end, turned along +y
    EXPECT_EQ(at(55, 30), nullptr);
    EXPECT_EQ(at(30, 30), nullptr);  // the unpainted path itself
  }

  // The vertex forms answer nil where they draw nothing: an automatic angle without direction.
  TSVGMarker* m = Marker(u"m");
  TVQGPCanvas canvas(&bitmap);
  EXPECT_EQ(m->StartMarkerAtPos({10, 10}, {10, 10}, 1, IdentityMatrix, &canvas, {0, 0, 100, 100}, {}, {12, 10}),
            nullptr);
  EXPECT_NE(m->StartMarkerAtPos({10, 10}, {20, 10}, 1, IdentityMatrix, &canvas, {0, 0, 100, 100}, {}, {12, 10}),
            nullptr);
  EXPECT_EQ(m->MidMarkerAtPos({0, 10}, {10, 10}, {10, 10}, 1, IdentityMatrix, &canvas, {0, 0, 100, 100}, {},
                              {12, 10}),
            nullptr);
  EXPECT_NE(m->EndMarkerAtPos({0, 10}, {10, 10}, 1, IdentityMatrix, &canvas, {0, 0, 100, 100}, {}, {12, 10}),
            nullptr);
}

TEST_F(SVGMarkerTest, FixedOrientationClippingAndSelfReference) {
  // orient 0 does not turn with the line; the viewport (4 x 2) clips the 10 long bar; a marker
  // used inside its own content is not drawn again (no endless recursion).
  Render(u"<marker id='m' refY='1' markerWidth='4' markerHeight='2' markerUnits='userSpaceOnUse'>"
         u"<rect width='10' height='2' fill='red'/>"
         u"<path d='M 0 0 L 1 1' marker-end='url(#m)'/></marker>"
         u"<line x1='20' y1='20' x2='20' y2='60' stroke='none' marker-end='url(#m)'/>");
  EXPECT_EQ(bitmap.GetPixel(22, 60), kRed);
  EXPECT_NE(bitmap.GetPixel(26, 60), kRed);
  EXPECT_NE(bitmap.GetPixel(20, 63), kRed);
}

TEST_F(SVGMarkerTest, AHitOnASharedMarkerNamesTheShapeThatCarriesIt) {
  // Two paths share one start marker: a 10 x 10 square on their first points.
  Render(u"<marker id='m' markerWidth='10' markerHeight='10' markerUnits='userSpaceOnUse'>"
         u"<rect id='square' width='10' height='10' fill='red'/></marker>"
         u"<path id='first' d='M 10 10 L 40 10' stroke='none' marker-start='url(#m)'/>"
         u"<path id='second' d='M 10 60 L 40 60' stroke='none' marker-start='url(#m)'/>");
  std::vector<TSVGElement*> reported;
  doc.OnElementFound = [&](TSVGElement*, TSVGElement*& element) { reported.push_back(element); };
  TVQGPCanvas canvas(&bitmap);
  auto at = [&](float x, float y) {
    return doc.ElementAtPos(IdentityMatrix, &canvas, {}, TRectF{0, 0, 100, 100}, TPointF{x, y});
  };
  EXPECT_EQ(at(15, 65), Find<TSVGElement>(u"second"));
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), Find<TSVGElement>(u"second"));
  EXPECT_EQ(at(15, 15), Find<TSVGElement>(u"first"));

  // A handler that names another element is heard for the marker's shape as well.
  doc.OnElementFound = [&](TSVGElement*, TSVGElement*& element) {
    if (element == Find<TSVGElement>(u"second")) element = Find<TSVGElement>(u"first");
  };
  EXPECT_EQ(at(15, 65), Find<TSVGElement>(u"first"));
}

// Each marker places the next one at the 18 inner vertices of a 20-point polyline, six levels
// deep: 18^6 placements without a bound.
UString NestedMarkers(const UString& markerStroke) {
  UString body;
  const UString points = u"0,0 1,0 2,0 3,0 4,0 5,0 6,0 7,0 8,0 9,0 9,1 8,1 7,1 6,1 5,1 4,1 3,1 2,1 1,1 0,1";
  for (int i = 1; i <= 6; ++i)
    body += u"<marker id='m" + IntToStr(i) + u"' markerUnits='userSpaceOnUse' overflow='visible'><polyline points='" +
            points + u"' fill='none' " + markerStroke + u" marker-mid='url(#m" + IntToStr(i + 1) + u")'/></marker>";
  return body + u"<polyline id='top' points='" + points +
         u"' fill='none' stroke='red' transform='translate(10 10) scale(5)' marker-mid='url(#m1)'/>";
}

TEST_F(SVGMarkerTest, MarkersInsideMarkersAreBoundedPerDrawing) {
  Render(NestedMarkers(u""));
  EXPECT_EQ(bitmap.GetPixel(15, 10), kRed);  // drawn, and the drawing came to an end
}

TEST_F(SVGMarkerTest, MarkersInsideMarkersAreBoundedPerHitTest) {
  Load(NestedMarkers(u"stroke='blue'"));
  bitmap.SetSize(100, 100);
  TVQGPCanvas canvas(&bitmap);
  auto* top = Find<TSVGGraphicElement>(u"top");
  ASSERT_NE(top, nullptr);
  // A point that no shape and no marker covers: the whole tree is searched, within the bound.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(doc.ElementAtPos(IdentityMatrix, &canvas, {}, TRectF{0, 0, 100, 100}, TPointF{5, 90}), nullptr);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
  // Every query has its own share: the first level's content, past the end of the shape, is found
  // after a spent query, through the document and through the shape alone.
  EXPECT_EQ(doc.ElementAtPos(IdentityMatrix, &canvas, {}, TRectF{0, 0, 100, 100}, TPointF{58, 10}), top);
  EXPECT_EQ(top->ElementAtPos(IdentityMatrix, &canvas, {}, TRectF{0, 0, 100, 100}, TPointF{5, 90}), nullptr);
  EXPECT_EQ(top->ElementAtPos(IdentityMatrix, &canvas, {}, TRectF{0, 0, 100, 100}, TPointF{58, 10}), top);
}

}  // namespace
