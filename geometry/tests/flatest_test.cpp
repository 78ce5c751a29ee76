#include "geometry/flatest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const char* Name(PunktFlaecheOption o) {
  switch (o) {
    case pfoInnen: return "innen";
    case pfoAussen: return "aussen";
    case pfoUmring: return "umring";
    default: return "?";
  }
}

struct Fall {
  Extended R, H;
  PunktFlaecheOption erwartet;
};

void Pruefe(TPunktFlaechenTest& test, const std::vector<Fall>& faelle) {
  for (const Fall& f : faelle) {
    PunktFlaecheOption ort = pfoHuelle;
    ASSERT_TRUE(test.Ort(f.R, f.H, ort)) << "(" << static_cast<double>(f.R) << ", " << static_cast<double>(f.H) << ")";
    EXPECT_STREQ(Name(ort), Name(f.erwartet))
        << "(" << static_cast<double>(f.R) << ", " << static_cast<double>(f.H) << ")";
  }
}

void Quadrat(TPunktFlaechenTest& t) {
  t.Add(0, 0, 0);
  t.Add(0, 10, 0);
  t.Add(10, 10, 0);
  t.Add(10, 0, 0);
}

}  // namespace

TEST(PunktFlaechenTest, SquareInsideOutsideAndBoundary) {
  TPunktFlaechenTest t({pfoInnen}, 3);
  Quadrat(t);
  Pruefe(t, {
                {5, 5, pfoInnen},      // the rays at 0 and 50 gon are rejected (edge, vertex)
                {15, 5, pfoAussen},
                {10, 5, pfoUmring},
                {10, 10, pfoUmring},   // a vertex
                {0, 0, pfoUmring},
                {5, 0, pfoUmring},
                {0, -5, pfoAussen},    // the first ray runs along the west edge
                {10.001, 5, pfoUmring},  // 0.001 off the edge, within the tolerance
                {10.002, 5, pfoAussen},
                {9.998, 5, pfoInnen},
                {5, 10.0004, pfoUmring},  // rounded onto the edge
                {-3, 12, pfoAussen},
                {9.999, 9.999, pfoUmring},
            });
  EXPECT_TRUE(t.Test(5, 5));
  EXPECT_FALSE(t.Test(15, 5));
  EXPECT_FALSE(t.Test(10, 5));
}

TEST(PunktFlaechenTest, OptionsSelectAcceptedResults) {
  TPunktFlaechenTest aussen({pfoAussen, pfoUmring}, 3);
  Quadrat(aussen);
  EXPECT_FALSE(aussen.Test(5, 5));
  EXPECT_TRUE(aussen.Test(15, 5));
  EXPECT_TRUE(aussen.Test(10, 5));
}

TEST(PunktFlaechenTest, TooFewVerticesDecideNothing) {
  TPunktFlaechenTest leer({pfoInnen, pfoAussen, pfoUmring}, 3);
  PunktFlaecheOption ort = pfoHuelle;
  EXPECT_FALSE(leer.Ort(0, 0, ort));
  EXPECT_FALSE(leer.Test(0, 0));
  TPunktFlaechenTest eins({pfoInnen, pfoAussen, pfoUmring}, 3);
  eins.Add(1, 1, 0);
  EXPECT_FALSE(eins.Ort(1, 1, ort));
  EXPECT_FALSE(eins.Test(5, 5));
  EXPECT_EQ(ort, pfoHuelle);  // untouched
}

TEST(PunktFlaechenTest, ClockwiseOrderDoesNotMatter) {
  TPunktFlaechenTest t({pfoInnen}, 3);
  t.Add(10, 0, 0);
  t.Add(10, 10, 0);
  t.Add(0, 10, 0);
  t.Add(0, 0, 0);
  Pruefe(t, {{5, 5, pfoInnen}, {15, 5, pfoAussen}, {10, 5, pfoUmring}, {0, -5, pfoAussen}});
}

TEST(PunktFlaechenTest, ConcaveOutlineAndVertexOnRay) {
  // A U shape: the notch (4..6, 3..10) is outside.
  TPunktFlaechenTest t({pfoInnen}, 3);
  for (auto [r, h] : {std::pair{0, 0}, {0, 10}, {4, 10}, {4, 3}, {6, 3}, {6, 10}, {10, 10}, {10, 0}})
    t.Add(r, h, 0);
  Pruefe(t, {{5, 5, pfoAussen},
             {5, 1, pfoInnen},   // the north ray passes the notch's floor
             {2, 5, pfoInnen},
             {8, 5, pfoInnen},
             {5, 3, pfoUmring},
             {4, 7, pfoUmring},
             {2, 3, pfoInnen},   // the east ray would run along the notch's floor
             {-1, 3, pfoAussen}});
}

// Only points beyond the north or east side of straight outlines are passed over; points
// on or next to the boundary, inside, or beside an arc that bulges out are not.
TEST(PunktFlaechenTest, FarNorthEastIsOutsideWithoutAsking) {
  TPunktFlaechenTest q({pfoInnen}, 3);
  Quadrat(q);
  struct Fall {
    Extended R, H;
    bool oJenseits;
  };
  for (const Fall& f : {Fall{11, 5, true}, Fall{5, 10.01L, true}, Fall{12, 12, true}, Fall{10, 5, false},
                        Fall{10.005L, 5, false}, Fall{5, 5, false}, Fall{-1, 5, false}, Fall{5, -1, false}}) {
    EXPECT_EQ(q.NordOestlichAussen(f.R, f.H), f.oJenseits) << static_cast<double>(f.R) << " " << static_cast<double>(f.H);
    PunktFlaecheOption ort = pfoHuelle;
    if (f.oJenseits) {
      EXPECT_TRUE(!q.Ort(f.R, f.H, ort) || ort == pfoAussen);
    }
  }
  // The arc of the half disc east of (0,0)-(0,2) reaches R = 1 beyond its chord's box.
  TPunktFlaechenTest b({pfoInnen}, 3);
  b.AddBogen(0, 2, 0, 1, 1);
  b.Add(0, 0, 0);
  EXPECT_FALSE(b.NordOestlichAussen(0.5, 1));
  PunktFlaecheOption ort = pfoHuelle;
  ASSERT_TRUE(b.Ort(0.5, 1, ort));
  EXPECT_EQ(ort, pfoInnen);
}

TEST(PunktFlaechenTest, ArcEdgeWithGivenCentre) {
  // Half disc east of the chord (0,0)-(0,2): clockwise from (0,2) around (0,1) to (0,0).
  TPunktFlaechenTest t({pfoInnen}, 3);
  t.AddBogen(0, 2, 0, 1, 1);
  t.Add(0, 0, 0);
  Pruefe(t, {{0.5, 1, pfoInnen},
             {0.9, 1.4, pfoInnen},
             {0.8, 1.7, pfoAussen},
             {1.1, 1, pfoAussen},
             {-0.5, 1, pfoAussen},
             {1, 1, pfoUmring},
             {0, 1, pfoUmring},
             {0.6, 0.2, pfoUmring}});  // on the arc: |(0.6, -0.8)| = 1
}

TEST(PunktFlaechenTest, PointOnTheCircleOutsideTheArcIsOutside) {
  // Half disc east of the chord (0,0)-(0,2). (-0.6, 0.2) lies on the arc's circle, on the
  // missing west half. The north ray runs along the chord; the ray at 50 gon meets the
  // circle at the point itself (not on the arc) and leaves it on the arc at (0.8, 1.6).
  TPunktFlaechenTest t({pfoInnen}, 3);
  t.AddBogen(0, 2, 0, 1, 1);
  t.Add(0, 0, 0);
  Pruefe(t, {{-0.6, 0.2, pfoAussen}, {-0.8, 1.6, pfoAussen}, {0.8, 1.6, pfoUmring}});
}

TEST(PunktFlaechenTest, ArcEdgeFromRadiusAlone) {
  // The edge (10,10) -> (10,0) of the square: radius 6 puts the centre left of the chord at
  // (10 - sqrt 11, 5), so the arc bulges east by 6 - sqrt 11 = 2.683. Radius 4 is too small
  // for the chord of 10: the edge stays straight. A negative radius bulges west, into the
  // square, and cuts out the lens up to 20 - 12.683.
  struct Auftrag {
    Extended radius;
    std::vector<Fall> faelle;
  };
  const Extended bulge = 10 + 6 - std::sqrt(11.0L);
  for (const Auftrag& a : std::vector<Auftrag>{
           {6, {{10.5, 5, pfoInnen}, {12.6, 5, pfoInnen}, {12.7, 5, pfoAussen}, {bulge, 5, pfoUmring},
                {9, 5, pfoInnen}}},
           {4, {{10.5, 5, pfoAussen}, {10, 5, pfoUmring}, {9, 5, pfoInnen}}},
           {-6, {{10.5, 5, pfoAussen}, {9, 5, pfoAussen}, {7.4, 5, pfoAussen}, {7.2, 5, pfoInnen}, {20 - bulge, 5, pfoUmring}}},
       }) {
    SCOPED_TRACE(static_cast<double>(a.radius));
    TPunktFlaechenTest t({pfoInnen}, 3);
    t.Add(0, 0, 0);
    t.Add(0, 10, 0);
    t.Add(10, 10, a.radius);
    t.Add(10, 0, 0);
    Pruefe(t, a.faelle);
  }
}

TEST(PunktFlaechenTest, HullDiscardsInnerVertices) {
  // A V notch from the top down to (5,5); (5,8) lies in the notch.
  auto fuellen = [](TPunktFlaechenTest& t) {
    for (auto [r, h] : {std::pair{0, 0}, {0, 10}, {5, 5}, {10, 10}, {10, 0}}) t.Add(r, h, 0);
  };
  TPunktFlaechenTest ohne({pfoInnen}, 3);
  fuellen(ohne);
  Pruefe(ohne, {{5, 8, pfoAussen}, {5, 2, pfoInnen}});

  TPunktFlaechenTest huelle({pfoInnen, pfoHuelle}, 3);
  fuellen(huelle);
  Pruefe(huelle, {{5, 8, pfoInnen}, {5, 2, pfoInnen}, {5, 10, pfoUmring}, {11, 5, pfoAussen}});
  ASSERT_EQ(huelle.GetPunktCount(), 4);
  // Clockwise from the northernmost vertex, ties to the east.
  const Extended erwartet[4][2] = {{10, 10}, {10, 0}, {0, 0}, {0, 10}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(huelle.GetPunkt(i)->R, erwartet[i][0]) << i;
    EXPECT_EQ(huelle.GetPunkt(i)->H, erwartet[i][1]) << i;
  }

  TPunktFlaechenTest drei({pfoInnen, pfoHuelle}, 3);
  drei.Add(0, 0, 0);
  drei.Add(5, 5, 0);
  drei.Add(10, 0, 0);
  EXPECT_TRUE(drei.Test(5, 1));
  ASSERT_EQ(drei.GetPunktCount(), 3);
  EXPECT_EQ(drei.GetPunkt(1)->R, 5);
}

TEST(PunktFlaechenTest, VerticesAddedLaterArePrepared) {
  TPunktFlaechenTest t({pfoInnen}, 3);
  t.Add(0, 0, 0);
  t.Add(0, 10, 0);
  t.Add(10, 10, 0);
  EXPECT_FALSE(t.Test(8, 2));  // the triangle
  t.Add(10, 0, 0);
  EXPECT_TRUE(t.Test(8, 2));   // the square
}

TEST(PunktFlaechenTest, CoordinatesAreRoundedToTheDecimals) {
  TPunktFlaechenTest t({pfoInnen}, 1);
  Quadrat(t);
  PunktFlaecheOption ort;
  ASSERT_TRUE(t.Ort(10.04, 5, ort));  // rounds to 10.0
  EXPECT_EQ(ort, pfoUmring);
  ASSERT_TRUE(t.Ort(10.2, 5, ort));   // e2 = 0.17 at one decimal
  EXPECT_EQ(ort, pfoAussen);
}
