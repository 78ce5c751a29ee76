#include "svg/document/vqsvggradient.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "svg/document/vqsvgdocument.h"

namespace {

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
    auto* g = Find<TSVGCustomGradient>(id);
    EXPECT_NE(g, nullptr);
    std::vector<std::pair<float, TVQGPColor>> out;
    if (!g) return out;
    TVQGPGradientPoints* pts = g->GetBrush(IdentityMatrix, {0, 0, 10, 10}, {0, 0, 10, 10})->GetGradient()->Points();
    for (int i = 0; i < pts->Count(); ++i)
      out.emplace_back(pts->GetPoint(i)->GetOffset(), pts->GetPoint(i)->GetColor());
    return out;
  }
  void Render(const UString& body) {
    Load(body);
    bitmap.SetSize(20, 20);
    TVQGPCanvas canvas(&bitmap);
    canvas.Clear(0);
    doc.Draw(IdentityMatrix, &canvas, TRectF{0, 0, 20, 20});
  }
  TSVGDocument doc;
  TVQGPBitmap bitmap;
};

constexpr TVQGPColor kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

void ExpectPoints(const std::vector<std::pair<float, TVQGPColor>>& got,
                  const std::vector<std::pair<float, TVQGPColor>>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-4) << i;
    EXPECT_EQ(got[i].second, want[i].second) << i;
  }
}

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

TEST_F(SVGGradientTest, RepeatAndReflectAppendCopiesUntilTheEnd) {
  const UString stops = u"<stop offset='0' stop-color='red'/><stop offset='0.25' stop-color='blue'/>";
  Load(u"<linearGradient id='rep' spreadMethod='repeat'>" + stops + u"</linearGradient>"
       u"<linearGradient id='ref' spreadMethod='reflect'>" + stops + u"</linearGradient>");
  ExpectPoints(Points(u"rep"), {{0, kRed}, {0.25f, kBlue}, {0.2501f, kRed}, {0.5001f, kBlue}, {0.5002f, kRed},
                                {0.7502f, kBlue}, {0.7503f, kRed}, {1.0003f, kBlue}});
  ExpectPoints(Points(u"ref"), {{0, kRed}, {0.25f, kBlue}, {0.2501f, kBlue}, {0.5001f, kRed}, {0.5002f, kRed},
                                {0.7502f, kBlue}, {0.7503f, kBlue}, {1.0003f, kRed}});
}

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

TEST_F(SVGGradientTest, RadialDefaultsAndReversedOffsets) {
  Load(u"<radialGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
       u"</radialGradient><radialGradient id='abs' cx='2' cy='1' r='0.25'/>");
  ExpectPoints(Points(u"g"), {{0, kBlue}, {1, kRed}});
  auto* g = Find<TSVGRadialGradient>(u"g");
  std::unique_ptr<TVQGPGradient> d = g->GetGradient(IdentityMatrix, {0, 0, 10, 20}, {0, 0, 10, 20});
  EXPECT_EQ(d->GetStyle(), gsRadial);
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetRotationCenter()->GetX(), 0.5f);
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetRotationCenter()->GetY(), 0.5f);
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetScale()->GetX(), 1);
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetScale()->GetY(), 1);
  // cx 2 is an absolute coordinate, cy 1 a fraction (the bottom edge); r 0.25 is half the half-size.
  auto* a = Find<TSVGRadialGradient>(u"abs");
  d = a->GetGradient(IdentityMatrix, {0, 0, 10, 20}, {0, 0, 10, 20});
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetRotationCenter()->GetX(), 0.2f);
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetRotationCenter()->GetY(), 1);
  EXPECT_FLOAT_EQ(d->GetRadialTransform()->GetScale()->GetX(), 0.5f);
}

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
