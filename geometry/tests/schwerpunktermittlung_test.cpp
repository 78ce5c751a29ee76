#include "geometry/schwerpunktermittlung.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/tests/zeichner.h"

using namespace testgeo;

namespace {

// Raster over the object's box, object drawn, classified.
struct Raster {
  TSchwerpunktermittlung s;
  explicit Raster(const TGrafikContainerObjekt* o) {
    s.BoundingBox(o->GetBUR(), o->GetBUH(), o->GetBOR(), o->GetBOH());
    SchwerpunktObjektEintragen(&s, o, false);
    s.Init();
  }
};

}  // namespace

TEST(Schwerpunktermittlung, RasterSizeAndScale) {
  struct Fall {
    Extended rMax, hMax;
    int breite, hoehe;
    Extended scaleR, scaleH;
  };
  const Fall faelle[] = {
      {10, 300, 15, 201, 14.0L / 10, 200.0L / 300},  // clamped to 15 and 201
      {0.2L, 50, 15, 51, 14, 49.0L / 50},           // an extent below 1 counts as 1
      {15.5L, 15.5L, 17, 17, 15 / 15.5L, 15 / 15.5L},  // Ceil 16: one pixel more, scale kept
      {1000, 1000, 201, 201, 200.0L / 1000, 200.0L / 1000},
  };
  for (const Fall& f : faelle) {
    TSchwerpunktermittlung s;
    s.BoundingBox(0, 0, f.rMax, f.hMax);
    EXPECT_EQ(s.GetWidth(), f.breite) << f.rMax;
    EXPECT_EQ(s.GetHeight(), f.hoehe) << f.hMax;
    EXPECT_NEAR(static_cast<double>(s.GetScaleR()), static_cast<double>(f.scaleR), 1e-12);
    EXPECT_NEAR(static_cast<double>(s.GetScaleH()), static_cast<double>(f.scaleH), 1e-12);
  }
  // A raster enlarged to an odd size keeps one column beyond the box; it is outside.
  Zeichner z;
  TGrafikContainerObjekt* o = z.FlaechenObjekt("A", Rechteck(0, 0, 15.5L, 15.5L));
  Raster r(o);
  EXPECT_EQ(r.s.PixelGet(16, 8), TSchwerpunktermittlung::cAussen);
  EXPECT_EQ(r.s.PixelGet(8, 8), TSchwerpunktermittlung::cInnen);
}

TEST(Schwerpunktermittlung, WithoutRasterNothingHappens) {
  TSchwerpunktermittlung s;
  s.Size(0, 5);
  s.Linie(speltAussparung, 0, 0, 1, 1);
  EXPECT_FALSE(s.GetAussparungen());
  Extended r = 1, h = 2;
  EXPECT_FALSE(s.Bezugspunkt(r, h));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(h, 2);
  EXPECT_FALSE(SchwerpunktObjektEintragen(&s, nullptr, false));
}

TEST(Schwerpunktermittlung, StartInsideSquareIsKept) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.FlaechenObjekt("A", Rechteck(1000, 2000, 1040, 2040));
  Raster r(o);
  Extended R = 1020.123L, H = 2019.877L;
  EXPECT_TRUE(r.s.Bezugspunkt(R, H));
  EXPECT_EQ(R, 1020.123L);
  EXPECT_EQ(H, 2019.877L);
}

TEST(Schwerpunktermittlung, PointFoundInsideFromVariousStarts) {
  Zeichner z;
  // A long thin strip, an L-shape, and a square with a hole around the middle.
  TGrafikContainerObjekt* streifen = z.FlaechenObjekt("S", Rechteck(0, 0, 100, 6));
  TGrafikContainerObjekt* winkel = z.FlaechenObjekt("L", {{0, 0}, {60, 0}, {60, 10}, {10, 10}, {10, 60}, {0, 60}});
  TGrafikContainerObjekt* loch = z.FlaechenObjekt("H", Rechteck(0, 0, 40, 40), {Rechteck(10, 10, 30, 30)});
  struct Fall {
    TGrafikContainerObjekt* o;
    Extended r, h;
  };
  const Fall faelle[] = {
      {streifen, 1, 3},       // near one end
      {streifen, 50, 50},     // outside, above
      {winkel, 40, 40},       // outside, in the bend
      {winkel, 1e30L, 1e30L},  // invalid: from the middle pixel
      {loch, 20, 20},         // inside the hole
      {loch, -50, -50},       // far outside
  };
  for (const Fall& f : faelle) {
    Raster r(f.o);
    Extended R = f.r, H = f.h;
    ASSERT_TRUE(r.s.Bezugspunkt(R, H)) << f.o->GetID();
    EXPECT_TRUE(f.o->PunktFlaechenTest(R, H)) << f.o->GetID() << " " << static_cast<double>(R) << " "
                                               << static_cast<double>(H);
    EXPECT_FALSE(R == f.r && H == f.h) << "a pixel centre is returned";
  }
  // The strip's point keeps clear of its long sides.
  Raster r(streifen);
  Extended R = 1, H = 3;
  ASSERT_TRUE(r.s.Bezugspunkt(R, H));
  EXPECT_GT(H, 1.5);
  EXPECT_LT(H, 4.5);
  EXPECT_GT(R, 3);
}

TEST(Schwerpunktermittlung, HoleStaysFreeAndTextAnchorIsAnObstacle) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.FlaechenObjekt("H", Rechteck(0, 0, 40, 40), {Rechteck(10, 10, 30, 30)});
  Raster r(o);
  EXPECT_TRUE(r.s.GetAussparungen());
  const int mitte = r.s.GetWidth() / 2;
  EXPECT_EQ(r.s.PixelGet(mitte, mitte), TSchwerpunktermittlung::cFrei);  // inside the hole
  EXPECT_EQ(r.s.PixelGet(2, 2), TSchwerpunktermittlung::cInnen);

  // A text with an anchor: the anchor line is a hole line, the interior grows from seeds.
  Zeichner t;
  TGrafikContainerObjekt* p = t.FlaechenObjekt("T", Rechteck(0, 0, 40, 40));
  auto text = std::make_unique<TGrafikContainerText>("", gctDefinition);
  text->SetR(20);
  text->SetH(20);
  text->SetBR(25);
  text->SetBH(20);
  p->TextAdd(t.c.TextAdd(std::move(text)));
  Raster rt(p);
  EXPECT_TRUE(rt.s.GetAussparungen());
  EXPECT_EQ(rt.s.PixelGet(10, 10), TSchwerpunktermittlung::cInnen);
  EXPECT_EQ(rt.s.PixelGet(19, 19), TSchwerpunktermittlung::cHindernis);  // (20, 20) at scale 39/40
  Extended R = 20, H = 20;
  ASSERT_TRUE(rt.s.Bezugspunkt(R, H));
  EXPECT_FALSE(R == 20 && H == 20);
  EXPECT_TRUE(p->PunktFlaechenTest(R, H));
}

TEST(Schwerpunktermittlung, ThinShapesAndPoints) {
  // Too thin for interior pixels: a point next to the outline.
  Zeichner z;
  TGrafikContainerObjekt* o = z.FlaechenObjekt("D", Rechteck(0, 0, 100, 0.01L));
  Raster r(o);
  Extended R = 50, H = 0.005L;
  EXPECT_TRUE(r.s.Bezugspunkt(R, H));
  EXPECT_GE(R, -1);
  EXPECT_LE(R, 101);

  // A single point: drawn, but there is nothing to find.
  Zeichner p;
  TGrafikContainerObjekt* punkt = p.Objekt("P");
  punkt->PunktAdd(p.P({5, 5}));
  TSchwerpunktermittlung s;
  s.BoundingBox(punkt->GetBUR(), punkt->GetBUH(), punkt->GetBOR(), punkt->GetBOH());
  EXPECT_TRUE(SchwerpunktObjektEintragen(&s, punkt, false));
  s.Init();
  Extended pr = 5, ph = 5;
  EXPECT_FALSE(s.Bezugspunkt(pr, ph));
  EXPECT_EQ(pr, 5);
  EXPECT_EQ(ph, 5);

  // An object with nothing to draw: its reference point when valid, else False.
  TGrafikContainerObjekt* leer = p.Objekt("E");
  EXPECT_FALSE(SchwerpunktObjektEintragen(&s, leer, false));
  leer->SetSR(5);
  leer->SetSH(6);
  EXPECT_TRUE(SchwerpunktObjektEintragen(&s, leer, false));
}

TEST(Schwerpunktermittlung, SwapMakesOutlineAHole) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.FlaechenObjekt("A", Rechteck(0, 0, 40, 40));
  TSchwerpunktermittlung s;
  s.BoundingBox(0, 0, 40, 40);
  EXPECT_TRUE(SchwerpunktObjektEintragen(&s, o, true));
  EXPECT_TRUE(s.GetAussparungen());
  EXPECT_EQ(s.PixelGet(0, 0), TSchwerpunktermittlung::cHindernis);
}
