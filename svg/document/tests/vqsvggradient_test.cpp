/*
 * Checks gradient elements from markup to pixels: attribute defaults and units, stops collected as
 * gradient points, href borrowing and cut cycles, radial geometry, and drawn linear and radial
 * fills. The fixture keeps one TSVGDocument and one bitmap per test. Load parses a body wrapped by
 * Svg, Find looks elements up by id, and Points reads the colour points off the brush a gradient
 * builds. Render loads, resizes and clears the bitmap, then draws the whole document with an
 * identity matrix into a rectangle the size of the bitmap, so one user unit is one pixel.
 */
#include "svg/document/vqsvggradient.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "svg/document/vqsvgdocument.h"

namespace {

// The xlink namespace is declared here so that the reference tests can use xlink:href.
UString Svg(const UString& body) {
  return u"<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>" + body + u"</svg>";
}

class SVGGradientTest : public ::testing::Test {
 protected:
  void Load(const UString& body) { doc.LoadFromText(Svg(body)); }
  template <class T>
  T* Find(const UString& id) {
    TSVGElement* e = nullptr;
    doc.GetAllItems()->TryGetValue(id, e);
    return dynamic_cast<T*>(e);
  }
  // The collected points of a gradient as (offset, colour) pairs.
  std::vector<std::pair<float, TVQGPColor>> Points(const UString& id) {
    // EXPECT, not ASSERT: a missing gradient is recorded and an empty vector comes back, so the
    // caller's size checks fail too instead of crashing.
    auto* g = Find<TSVGCustomGradient>(id);
    EXPECT_NE(g, nullptr);
    std::vector<std::pair<float, TVQGPColor>> out;
    if (!g) return out;
    // The two rectangles are the bounds and the viewport argument, as in GetGradient below; points
    // are listed in the order the brush holds them, which for radial gradients is the reverse of
    // the stops.
    TVQGPGradientPoints* pts = g->GetBrush(IdentityMatrix, {0, 0, 10, 10}, {0, 0, 10, 10})->GetGradient()->Points();
    for (int i = 0; i < pts->Count(); ++i)
      out.emplace_back(pts->GetPoint(i)->GetOffset(), pts->GetPoint(i)->GetColor());
    return out;
  }
  // Reuses the fixture's document, so each call loads new text into the same TSVGDocument before
  // drawing.
  void Render(const UString& body, int width = 20, int height = 20) {
    Load(body);
    bitmap.SetSize(width, height);
    TVQGPCanvas canvas(&bitmap);
    // Cleared to 0, so a pixel nothing covers reads fully transparent.
    canvas.Clear(0);
    doc.Draw(IdentityMatrix, &canvas, TRectF{0, 0, static_cast<float>(width), static_cast<float>(height)});
  }
  TSVGDocument doc;
  TVQGPBitmap bitmap;
};

constexpr TVQGPColor kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// Sizes are asserted first so the loop never indexes past got; offsets are floats and get a 1e-4
// tolerance, colours must match exactly.
void ExpectPoints(const std::vector<std::pair<float, TVQGPColor>>& got,
                  const std::vector<std::pair<float, TVQGPColor>>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-4) << i;
    EXPECT_EQ(got[i].second, want[i].second) << i;
  }
}

// 'a' shows the defaults: x1 0, x2 1 (the whole box), bounding-box units, pad. In 'b' 50% reads as
// 0.5, and only gradientTransform reaches the matrix, whose translation sits in m31 and m32.
TEST_F(SVGGradientTest, LinearReadsDefaultsPercentagesAndOnlyGradientTransform) {
  Load(u"<linearGradient id='a'/>"
       u"<linearGradient id='b' x2='50%' transform='scale(2)' gradientTransform='translate(3,4)'"
       u" gradientUnits='userSpaceOnUse' spreadMethod='repeat'/>");
  auto* a = Find<TSVGLinearGradient>(u"a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->X1()->GetValue(), 0);
  EXPECT_EQ(a->X2()->GetValue(), 1);
  EXPECT_EQ(a->GetUnits(), csuObjectBoundingBox);
  EXPECT_EQ(a->GetSpread(), gsPad);
  auto* b = Find<TSVGLinearGradient>(u"b");
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->X2()->GetValue(), 0.5f);
  EXPECT_EQ(b->GetUnits(), csuUserSpaceOnUse);
  EXPECT_EQ(b->GetSpread(), gsRepeat);
  EXPECT_FLOAT_EQ(b->GetMatrix().m11, 1);  // "transform" ignored
  EXPECT_FLOAT_EQ(b->GetMatrix().m31, 3);
  EXPECT_FLOAT_EQ(b->GetMatrix().m32, 4);
}

// stop-opacity multiplies into alpha: 0xFF x 0.5 = 127.5, stored as 0x80; 50% reads as offset 0.5.
TEST_F(SVGGradientTest, StopsGivePointsInDocumentOrderWithOpacityInAlpha) {
  Load(u"<linearGradient id='g'><stop offset='0' stop-color='red' stop-opacity='0.5'/>"
       u"<stop offset='50%' stop-color='#0000ff'/><stop offset='1' style='stop-color:rgba(0,0,255,0.5)'/>"
       u"</linearGradient>");
  const auto pts = Points(u"g");
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_FLOAT_EQ(pts[0].first, 0);
  EXPECT_EQ(pts[0].second, 0x80FF0000u);
  EXPECT_FLOAT_EQ(pts[1].first, 0.5f);
  EXPECT_EQ(pts[1].second, kBlue);
  EXPECT_FLOAT_EQ(pts[2].first, 1);
  EXPECT_EQ(pts[2].second >> 24, 0x80u);  // the colour's own alpha stays with opacity 1
}

// Red or blue share of a pixel, for reading gradients off a rendering.
int Red(TVQGPColor c) { return (c >> 16) & 0xFF; }
// Low byte of an ARGB colour.
int Blue(TVQGPColor c) { return c & 0xFF; }

TEST_F(SVGGradientTest, StopsCoverTheLineOnceAndSpreadRepeatsOrMirrorsBeyondIt) {
  const UString stops = u"<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>";
  Load(u"<linearGradient id='rep' spreadMethod='repeat'>" + stops + u"</linearGradient>");
  ExpectPoints(Points(u"rep"), {{0, kRed}, {1, kBlue}});
  // The line runs over the first quarter of a 100 wide box; x = 22 lies near its end, x = 28
  // just past it and x = 47 near the end of the second stretch.
  struct Case {
    const char16_t* spread;
    bool blueAt28, blueAt47;
  };
  const Case cases[] = {{u"pad", true, true}, {u"repeat", false, true}, {u"reflect", true, false}};
  for (const Case& c : cases) {
    Render(u"<linearGradient id='g' x2='0.25' spreadMethod='" + UString(c.spread) + u"'>" + stops +
               u"</linearGradient><rect width='100' height='10' fill='url(#g)'/>",
           100, 10);
    // The spread names are ASCII, so widening char by char makes a readable narrow string for the
    // failure messages.
    const std::string name(c.spread, c.spread + std::char_traits<char16_t>::length(c.spread));
    EXPECT_GT(Red(bitmap.GetPixel(1, 5)), 200) << name;
    EXPECT_GT(Blue(bitmap.GetPixel(22, 5)), 180) << name;
    EXPECT_EQ(Blue(bitmap.GetPixel(28, 5)) > 128, c.blueAt28) << name;
    EXPECT_EQ(Blue(bitmap.GetPixel(47, 5)) > 128, c.blueAt47) << name;
  }
}

// In 'c' the offsets become 0 and 1, a smooth blend over 100 pixels, so x = 50 is about half red
// (128 ± 12). In 'm' the 0.2 rises to 0.5, both stops share 0.5, and pixels 45 and 55 are exactly
// red and exactly blue.
TEST_F(SVGGradientTest, OffsetsAreClampedAndNeverGoBack) {
  // -1 and 2 become 0 and 1; a stop before its predecessor moves up to it (a sharp edge at 0.5).
  Render(u"<linearGradient id='c'><stop offset='-1' stop-color='red'/><stop offset='2' stop-color='blue'/>"
         u"</linearGradient><linearGradient id='m'><stop offset='0.5' stop-color='red'/>"
         u"<stop offset='0.2' stop-color='blue'/></linearGradient>"
         u"<rect width='100' height='10' fill='url(#c)'/><rect y='10' width='100' height='10' fill='url(#m)'/>",
         100, 20);
  EXPECT_GT(Red(bitmap.GetPixel(1, 5)), 240);
  EXPECT_GT(Blue(bitmap.GetPixel(98, 5)), 240);
  EXPECT_NEAR(Red(bitmap.GetPixel(50, 5)), 128, 12);
  EXPECT_EQ(bitmap.GetPixel(45, 15), kRed);
  EXPECT_EQ(bitmap.GetPixel(55, 15), kBlue);
}

// The line of 'u' runs over user x 0..100 in the 100 wide viewport, so the rectangle at 0..10 lies
// near its red end and the one at 90..100 near its blue end. 'b' fills a 100 x 10 strip that
// rotate(90 50 50) turns upright, and its left-to-right line turns top-to-bottom with it.
TEST_F(SVGGradientTest, UserSpaceGradientsUseUserUnitsAndViewportPercentages) {
  // userSpaceOnUse: x2 defaults to 100 % of the viewport; a gradient shared by two boxes runs
  // across both, and the element's own transform carries it along.
  const UString stops = u"<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>";
  Render(u"<linearGradient id='u' gradientUnits='userSpaceOnUse'>" + stops + u"</linearGradient>"
         u"<linearGradient id='b'>" + stops + u"</linearGradient>"
         u"<rect width='10' height='10' fill='url(#u)'/><rect x='90' width='10' height='10' fill='url(#u)'/>"
         u"<rect y='45' width='100' height='10' transform='rotate(90 50 50)' fill='url(#b)'/>",
         100, 100);
  EXPECT_GT(Red(bitmap.GetPixel(8, 5)), 200);
  EXPECT_GT(Blue(bitmap.GetPixel(92, 5)), 200);
  // the bounding-box gradient turned with its rectangle: red at the top, blue at the bottom
  EXPECT_GT(Red(bitmap.GetPixel(50, 2)), 200);
  EXPECT_GT(Blue(bitmap.GetPixel(50, 97)), 200);
}

// 'empty' takes base's two stops; 'own' keeps its single stop and ignores base's. A
// self-reference, a linear-radial cycle and a reference to a rect all end with no points and no
// endless loop.
TEST_F(SVGGradientTest, ReferenceLendsStopsOnlyWithoutOwnAndCyclesAreCut) {
  Load(u"<linearGradient id='base' spreadMethod='pad'><stop offset='0' stop-color='red'/>"
       u"<stop offset='1' stop-color='blue'/></linearGradient>"
       u"<linearGradient id='empty' xlink:href='#base'/>"
       u"<linearGradient id='own' xlink:href='#base'><stop offset='0.5' stop-color='blue'/></linearGradient>"
       u"<linearGradient id='self' xlink:href='#self'/>"
       u"<linearGradient id='c1' xlink:href='#c2'/><radialGradient id='c2' xlink:href='#c1'/>"
       u"<linearGradient id='torect' xlink:href='#r'/><rect id='r' width='1' height='1'/>");
  ExpectPoints(Points(u"empty"), {{0, kRed}, {1, kBlue}});
  ExpectPoints(Points(u"own"), {{0.5f, kBlue}});
  EXPECT_TRUE(Points(u"self").empty());
  EXPECT_TRUE(Points(u"c1").empty());
  EXPECT_TRUE(Points(u"c2").empty());
  EXPECT_TRUE(Points(u"torect").empty());
}

// Radial points come out reversed: offset 0 holds the last stop's colour (blue). The bounds {10,
// 0, 20, 20} are left, top, right, bottom, so the unit centre (0.5, 0.5) maps to (15, 10). For
// 'f': cx = 2 user units; cy defaults to 50% of the 100 high viewport, 50; r = 10% of sqrt((100² +
// 100²) / 2) = 100, giving 10. The position is the focus minus the centre: fx 0.25 - 2 = -1.75,
// and the unset fy takes cy, so 0.
TEST_F(SVGGradientTest, RadialGeometryInBoxAndUserUnits) {
  Load(u"<radialGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
       u"</radialGradient><radialGradient id='f' cx='2' fx='0.25' r='10%' gradientUnits='userSpaceOnUse'/>");
  ExpectPoints(Points(u"g"), {{0, kBlue}, {1, kRed}});
  // bounding-box units: the unit box mapped onto the bounds, centre and radius as fractions
  auto* g = Find<TSVGRadialGradient>(u"g");
  std::unique_ptr<TVQGPGradient> d = g->GetGradient(IdentityMatrix, {10, 0, 20, 20}, {0, 0, 100, 100});
  EXPECT_EQ(d->GetStyle(), gsRadial);
  ASSERT_TRUE(d->GetHasSpace());
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetRotationCenter()->GetX(), 0.5f);
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetScale()->GetX(), 0.5f);
  const TPointF centre = TransformPoint({0.5f, 0.5f}, d->GetSpaceMatrix());
  EXPECT_FLOAT_EQ(centre.X, 15);
  EXPECT_FLOAT_EQ(centre.Y, 10);
  // user space: numbers are user units, percentages of the viewport (r against its diagonal / sqrt 2),
  // an unspecified focus coordinate is the centre's
  auto* f = Find<TSVGRadialGradient>(u"f");
  d = f->GetGradient(IdentityMatrix, {10, 0, 20, 20}, {0, 0, 100, 100});
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetRotationCenter()->GetX(), 2);
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetRotationCenter()->GetY(), 50);
  EXPECT_NEAR(d->GetRadialTransform()->GetScale()->GetX(), 10, 1e-4);
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetPosition()->GetX(), -1.75f);
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetPosition()->GetY(), 0);
}

// r 0.25 of the 40 box is 10 around (20, 20). Corner (1, 1) lies about 27 away, so pad gives blue.
// The repeating one centres at (70, 20); x = 81 is 11 out, a tenth into a new cycle, so mostly
// red.
TEST_F(SVGGradientTest, RadialPaintsCentreToEdgeAndPadsOrRepeatsOutside) {
  const UString stops = u"<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>";
  Render(u"<radialGradient id='p' r='0.25'>" + stops + u"</radialGradient>"
         u"<radialGradient id='r' r='0.25' spreadMethod='repeat'>" + stops + u"</radialGradient>"
         u"<rect width='40' height='40' fill='url(#p)'/><rect x='50' width='40' height='40' fill='url(#r)'/>",
         100, 40);
  EXPECT_GT(Red(bitmap.GetPixel(20, 20)), 220);
  EXPECT_GT(Blue(bitmap.GetPixel(1, 1)), 220);        // outside the circle: the last colour
  EXPECT_GT(Red(bitmap.GetPixel(70, 20)), 220);
  EXPECT_GT(Red(bitmap.GetPixel(70 + 11, 20)), 150);  // just past the radius the stops start again
}

// The stroke uses the gradient over the stroked rectangle's own box (x 2..18): (3, 14) comes out
// reddish and (16, 14) bluish. Against the transparent clear, the opaque black at (1, 12) shows
// the url with no target still fills.
TEST_F(SVGGradientTest, FillAndStrokeOfUrlPaintTheGradient) {
  Render(u"<linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
         u"</linearGradient><rect width='20' height='10' fill='url(#g)'/>"
         u"<rect x='2' y='14' width='16' height='4' fill='none' stroke='url(#g)' stroke-width='2'/>"
         u"<rect x='0' y='11' width='2' height='2' fill='url(#missing)'/>");
  const TVQGPColor left = bitmap.GetPixel(1, 5), right = bitmap.GetPixel(18, 5);
  EXPECT_GT((left >> 16) & 0xFF, 200u);
  EXPECT_LT(left & 0xFF, 60u);
  EXPECT_GT(right & 0xFF, 200u);
  EXPECT_LT((right >> 16) & 0xFF, 60u);
  EXPECT_GT(bitmap.GetPixel(16, 14) & 0xFF, 150u);  // the stroke runs from red to blue as well
  EXPECT_GT((bitmap.GetPixel(3, 14) >> 16) & 0xFF, 150u);
  EXPECT_EQ(bitmap.GetPixel(1, 12), 0xFF000000u);   // an unknown server leaves the colour (black)
}

}  // namespace
