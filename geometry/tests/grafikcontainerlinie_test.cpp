#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/grafikcontainer.h"

namespace {

constexpr Extended kU = 1e30L;

// Builds lines in a container; points are shared through PunktFind.
struct Zeichner {
  TGrafikContainer c;
  TGrafikContainerPunkt* P(Extended r, Extended h) { return c.PunktFind(r, h, true, gctDefinition); }
  TGrafikContainerLinie* L(std::pair<Extended, Extended> a, std::pair<Extended, Extended> e) {
    auto l = std::make_unique<TGrafikContainerLinie>("", gctDefinition);
    l->SetAnfang(P(a.first, a.second));
    l->SetEnde(P(e.first, e.second));
    return c.LinieAdd(std::move(l));
  }
  TGrafikContainerLinie* B(std::pair<Extended, Extended> a, std::pair<Extended, Extended> b,
                           std::pair<Extended, Extended> e) {
    TGrafikContainerLinie* l = L(a, e);
    l->SetBogen(c.PunktFind(b.first, b.second, true, gctBogen));
    return l;
  }
};

}  // namespace

TEST(GrafikContainerLinie, CentreAndSignedRadius) {
  Zeichner z;
  struct Fall {
    std::pair<Extended, Extended> bogen;
    Extended mR, mH, r;
  };
  for (const Fall& f : std::vector<Fall>{{{1, 1}, 0, 1, 1},    // right of the northward chord
                                         {{-1, 1}, 0, 1, -1},  // left
                                         {{0.6, 1.8}, 0, 1, 1}}) {
    TGrafikContainerLinie* l = z.B({0, 0}, f.bogen, {0, 2});
    Extended mR, mH, r;
    ASSERT_TRUE(l->MittelpunktRadius(mR, mH, r));
    EXPECT_NEAR(mR, f.mR, 1e-12);
    EXPECT_NEAR(mH, f.mH, 1e-12);
    EXPECT_NEAR(r, f.r, 1e-12);
  }
  // A 90 degree arc from east to north of the centre (5, 5) with radius 5, counter-clockwise.
  TGrafikContainerLinie* viertel = z.B({10, 5}, {5 + 5 / std::sqrt(2.0L), 5 + 5 / std::sqrt(2.0L)}, {5, 10});
  Extended mR, mH, r;
  ASSERT_TRUE(viertel->MittelpunktRadius(mR, mH, r));
  EXPECT_NEAR(mR, 5, 1e-9);
  EXPECT_NEAR(mH, 5, 1e-9);
  EXPECT_NEAR(r, 5, 1e-9);

  // Collinear arc point.
  TGrafikContainerLinie* gerade = z.B({0, 0}, {0, 1}, {0, 2});
  EXPECT_FALSE(gerade->MittelpunktRadius(mR, mH, r));
  EXPECT_EQ(mR, kU);
  EXPECT_EQ(mH, kU);
  EXPECT_EQ(r, kU);
  // A straight line: its middle and half its length.
  ASSERT_TRUE(z.L({0, 0}, {6, 8})->MittelpunktRadius(mR, mH, r));
  EXPECT_EQ(mR, 3);
  EXPECT_EQ(mH, 4);
  EXPECT_EQ(r, 5);
  // Invalid lines.
  TGrafikContainerLinie ohne("", gctDefinition);
  EXPECT_FALSE(ohne.MittelpunktRadius(mR, mH, r));
  TGrafikContainerLinie* kaputt = z.L({0, 0}, {1, 1});
  TGrafikContainerPunkt undefiniert("", gctBogen);
  kaputt->SetBogen(&undefiniert);
  EXPECT_FALSE(kaputt->MittelpunktRadius(mR, mH, r));
}

TEST(GrafikContainerLinie, ArcMidPoint) {
  Extended r, h;
  ASSERT_TRUE(TGrafikContainerLinie::Bogenmittenpunkt(0, 0, 0, 2, 0, r, h));  // semicircle, right
  EXPECT_NEAR(r, 1, 1e-12);
  EXPECT_NEAR(h, 1, 1e-12);
  ASSERT_TRUE(TGrafikContainerLinie::Bogenmittenpunkt(0, 0, 0, 2, -5, r, h));
  EXPECT_NEAR(r, -(5 - std::sqrt(24.0L)), 1e-12);
  EXPECT_NEAR(h, 1, 1e-12);
  ASSERT_TRUE(TGrafikContainerLinie::Bogenmittenpunkt(0, 0, 0, 2, 5, r, h));
  EXPECT_NEAR(r, 5 - std::sqrt(24.0L), 1e-12);
  ASSERT_TRUE(TGrafikContainerLinie::Bogenmittenpunkt(0, 0, 0, 2, -0.5, r, h));  // too small: semicircle, left
  EXPECT_NEAR(r, -1, 1e-12);
  EXPECT_NEAR(h, 1, 1e-12);

  // The mid-point of an arc line's own radius lies on the arc, and rebuilding the line
  // through it gives the same centre and radius.
  Zeichner z;
  // A minor arc around (5, 5) with radius 5 from the math angle 0.5 to 1.5 (counter-clockwise).
  auto kreis = [](Extended w) { return std::pair<Extended, Extended>{5 + 5 * std::cos(w), 5 + 5 * std::sin(w)}; };
  TGrafikContainerLinie* l = z.B(kreis(0.5L), kreis(0.8L), kreis(1.5L));
  Extended mR, mH, rad;
  ASSERT_TRUE(l->MittelpunktRadius(mR, mH, rad));
  ASSERT_TRUE(l->Bogenpunkt(rad, r, h));
  EXPECT_NEAR(std::hypot(r - mR, h - mH), std::fabs(rad), 1e-9);
  EXPECT_NEAR(r, kreis(1.0L).first, 1e-9);
  EXPECT_NEAR(h, kreis(1.0L).second, 1e-9);
  TGrafikContainerLinie* neu = z.B(kreis(0.5L), {r, h}, kreis(1.5L));
  Extended mR2, mH2, rad2;
  ASSERT_TRUE(neu->MittelpunktRadius(mR2, mH2, rad2));
  EXPECT_NEAR(mR2, mR, 1e-9);
  EXPECT_NEAR(mH2, mH, 1e-9);
  EXPECT_NEAR(rad2, rad, 1e-9);

  TGrafikContainerLinie ohne("", gctDefinition);
  EXPECT_FALSE(ohne.Bogenpunkt(1, r, h));
  EXPECT_EQ(r, kU);
}

TEST(GrafikContainerLinie, PointOnLine) {
  Zeichner z;
  TGrafikContainerLinie* g = z.L({0, 0}, {10, 0});
  const Extended s = cGCSchwellwert;
  struct Fall {
    Extended R, H;
    bool erwartet;
  };
  for (const Fall& f : std::vector<Fall>{{5, 0.001, true},
                                         {5, -0.001, true},
                                         {0.001, 0, false},  // in the end zone
                                         {9.999, 0, false},
                                         {5, 0.002, false},
                                         {0.002, 0, true},
                                         {-1, 0, false},
                                         {11, 0, false}})
    EXPECT_EQ(g->PunktAufLinie(f.R, f.H, s), f.erwartet) << static_cast<double>(f.R) << ", " << static_cast<double>(f.H);
  // A line whose box has no width, and a slanted one, at survey coordinates: a point just
  // beside them lies on them, one a little farther out does not.
  const Extended r0 = 32400000, h0 = 5500000;
  TGrafikContainerLinie* senkrecht = z.L({r0, h0}, {r0, h0 + 10});
  TGrafikContainerLinie* schraeg = z.L({r0, h0}, {r0 + 30, h0 + 40});
  for (const Fall& f : std::vector<Fall>{{r0 + 0.001, h0 + 5, true}, {r0 - 0.001, h0 + 5, true},
                                         {r0 + 0.002, h0 + 5, false}, {r0 - 0.002, h0 + 5, false},
                                         {r0, h0 + 10.5, false}})
    EXPECT_EQ(senkrecht->PunktAufLinie(f.R, f.H, s), f.erwartet) << static_cast<double>(f.H - h0);
  EXPECT_TRUE(schraeg->PunktAufLinie(r0 + 15 + 0.0008L, h0 + 20 - 0.0006L, s));
  EXPECT_FALSE(schraeg->PunktAufLinie(r0 + 15 + 0.0016L, h0 + 20 - 0.0012L, s));
  EXPECT_FALSE(schraeg->PunktAufLinie(r0 + 31, h0 + 41, s));

  // Quarter arc of radius 5 around (5,5) from (10,5) counter-clockwise to (5,10).
  const Extended w = 5 / std::sqrt(2.0L);
  TGrafikContainerLinie* b = z.B({10, 5}, {5 + w, 5 + w}, {5, 10});
  for (const Fall& f : std::vector<Fall>{{5 + 5 * std::cos(0.3L), 5 + 5 * std::sin(0.3L), true},
                                         {5 + 5.001 * std::cos(1.2L), 5 + 5.001 * std::sin(1.2L), true},
                                         {5 + 5.002 * std::cos(1.2L), 5 + 5.002 * std::sin(1.2L), false},
                                         {5 + 5 * std::cos(-0.3L), 5 + 5 * std::sin(-0.3L), false},  // outside the sweep
                                         {0, 5, false},
                                         {10, 5.0005, false}})  // next to the start
    EXPECT_EQ(b->PunktAufLinie(f.R, f.H, s), f.erwartet) << static_cast<double>(f.R) << ", " << static_cast<double>(f.H);
  // A semicircle (radius = half the chord) is an arc like any other.
  TGrafikContainerLinie* halb = z.B({5, 0}, {0, 5}, {-5, 0});
  EXPECT_TRUE(halb->PunktAufLinie(3, 4, s));
  EXPECT_TRUE(halb->PunktAufLinie(-4, 3, s));
  EXPECT_FALSE(halb->PunktAufLinie(3, -4, s));
  // The same arc the other way round (clockwise, negative radius) covers the same points.
  TGrafikContainerLinie* rueck = z.B({5, 10}, {5 + w, 5 + w}, {10, 5});
  EXPECT_TRUE(rueck->PunktAufLinie(5 + 5 * std::cos(0.3L), 5 + 5 * std::sin(0.3L), s));
  EXPECT_FALSE(rueck->PunktAufLinie(5 + 5 * std::cos(-0.3L), 5 + 5 * std::sin(-0.3L), s));
}

TEST(GrafikContainerLinie, DistanceAndLength) {
  Zeichner z;
  TGrafikContainerLinie* g = z.L({0, 0}, {3, 4});
  EXPECT_EQ(g->LaengeGerade(), 5);
  EXPECT_NEAR(g->Abstand(4, -3), 5, 1e-12);  // beside the start
  EXPECT_NEAR(g->Abstand(6, 8), 5, 1e-12);   // beyond the end
  EXPECT_NEAR(g->Abstand(4, 3), 1.4, 1e-12);  // perpendicular: |4*4 - 3*3| / 5
  EXPECT_EQ(g->Abstand(kU, 0), kU);
  TGrafikContainerLinie* b = z.B({0, 0}, {1, 1}, {2, 0});
  EXPECT_NEAR(b->Abstand(1, 2), 1, 1e-12);  // to the arc point
  TGrafikContainerLinie ohne("", gctDefinition);
  EXPECT_EQ(ohne.LaengeGerade(), kU);
  Extended r, h;
  EXPECT_FALSE(ohne.Linienpunkt(r, h));
  EXPECT_EQ(h, kU);
  ASSERT_TRUE(g->Linienpunkt(r, h));
  EXPECT_EQ(r, 1.5);
  ASSERT_TRUE(b->Linienpunkt(r, h));
  EXPECT_EQ(h, 1);
}

TEST(GrafikContainerLinie, IntersectionOfStraightLines) {
  Zeichner z;
  Extended r1, h1, r2, h2;
  struct Fall {
    std::pair<Extended, Extended> a1, e1, a2, e2;
    bool erwartet;
    Extended r, h;
  };
  for (const Fall& f : std::vector<Fall>{
           {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true, 5, 5},
           {{0, 0}, {10, 0}, {3, -5}, {3, 5}, true, 3, 0},      // self east-west
           {{3, -5}, {3, 5}, {0, 0}, {10, 0}, true, 3, 0},      // the other east-west
           {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false, kU, kU},   // both east-west
           {{0, 0}, {10, 10}, {0, 1}, {10, 11}, false, kU, kU}, // parallel
           {{0, 0}, {10, 10}, {10, 0}, {6, 4}, false, kU, kU},  // would meet beyond the other's end
           {{0, 0}, {10, 10}, {5, 5}, {10, 0}, false, kU, kU},  // meets at the other's start: end zone
       }) {
    const bool ok = z.L(f.a1, f.e1)->Schnittpunkt(z.L(f.a2, f.e2), false, r1, h1, r2, h2);
    EXPECT_EQ(ok, f.erwartet) << static_cast<double>(f.a2.first) << "," << static_cast<double>(f.a2.second);
    EXPECT_NEAR(r1, f.r, 1e-9);
    EXPECT_NEAR(h1, f.h, 1e-9);
    EXPECT_EQ(r2, kU);
  }
  TGrafikContainerLinie* g = z.L({0, 0}, {1, 1});
  EXPECT_FALSE(g->Schnittpunkt(nullptr, false, r1, h1, r2, h2));
  TGrafikContainerLinie ohne("", gctDefinition);
  EXPECT_FALSE(g->Schnittpunkt(&ohne, false, r1, h1, r2, h2));
}

TEST(GrafikContainerLinie, IntersectionWithArcs) {
  Zeichner z;
  Extended r1, h1, r2, h2;
  // Upper half of the circle of radius 5 around (0,0), from (5,0) over (0,5) to (-5,0):
  // counter-clockwise (arc point right of the westward chord).
  TGrafikContainerLinie* halb = z.B({5, 0}, {0, 5}, {-5, 0});
  Extended mR, mH, rad;
  ASSERT_TRUE(halb->MittelpunktRadius(mR, mH, rad));
  ASSERT_GT(rad, 0);

  // A straight east-west line at H = 3 crosses it twice, ordered from self's start.
  TGrafikContainerLinie* quer = z.L({-10, 3}, {10, 3});
  ASSERT_TRUE(quer->Schnittpunkt(halb, false, r1, h1, r2, h2));
  EXPECT_NEAR(r1, -4, 1e-9);
  EXPECT_NEAR(h1, 3, 1e-9);
  EXPECT_NEAR(r2, 4, 1e-9);
  EXPECT_NEAR(h2, 3, 1e-9);
  TGrafikContainerLinie* querRueck = z.L({10, 3}, {-10, 3});
  ASSERT_TRUE(querRueck->Schnittpunkt(halb, false, r1, h1, r2, h2));
  EXPECT_NEAR(r1, 4, 1e-9);
  EXPECT_NEAR(r2, -4, 1e-9);
  // From the arc's side: its start is (5,0), so (4,3) comes first.
  ASSERT_TRUE(halb->Schnittpunkt(quer, false, r1, h1, r2, h2));
  EXPECT_NEAR(r1, 4, 1e-9);
  EXPECT_NEAR(r2, -4, 1e-9);
  // An oblique line through the centre meets the arc once (the other crossing is on the
  // missing lower half).
  TGrafikContainerLinie* schraeg = z.L({-6, -8}, {6, 8});
  // The candidates keep their places: the one behind F along the line is (-3,-4), so the
  // kept point is the second.
  ASSERT_TRUE(schraeg->Schnittpunkt(halb, false, r1, h1, r2, h2));
  EXPECT_EQ(r1, kU);
  EXPECT_NEAR(r2, 3, 1e-9);
  EXPECT_NEAR(h2, 4, 1e-9);
  // A line touching the top of the circle.
  TGrafikContainerLinie* tangente = z.L({-3, 5}, {3, 5});
  ASSERT_TRUE(tangente->Schnittpunkt(halb, false, r1, h1, r2, h2));
  EXPECT_NEAR(r1, 0, 1e-9);
  EXPECT_NEAR(h1, 5, 1e-9);
  // A line far away, and the arc's own chord (same end points).
  EXPECT_FALSE(z.L({-10, 6}, {10, 6})->Schnittpunkt(halb, false, r1, h1, r2, h2));
  EXPECT_FALSE(z.L({-5, 0}, {5, 0})->Schnittpunkt(halb, false, r1, h1, r2, h2));

  // Two arcs: the upper half circle and the circle of radius 5 around (6,0), upper half
  // from (11,0) over (6,5) to (1,0). They meet at (3, 4).
  TGrafikContainerLinie* zweiter = z.B({11, 0}, {6, 5}, {1, 0});
  ASSERT_TRUE(halb->Schnittpunkt(zweiter, false, r1, h1, r2, h2));
  const bool erster = std::fabs(r1 - 3) < 1e-9;
  EXPECT_NEAR(erster ? r1 : r2, 3, 1e-9);
  EXPECT_NEAR(erster ? h1 : h2, 4, 1e-9);
  EXPECT_EQ(erster ? r2 : r1, kU);
  // The same arc line with reversed ends gives nothing; a part of the arc lying on it gives
  // its own ends.
  EXPECT_FALSE(halb->Schnittpunkt(z.B({-5, 0}, {0, 5}, {5, 0}), false, r1, h1, r2, h2));
  TGrafikContainerLinie* teil = z.B({4, 3}, {std::sqrt(12.5L), std::sqrt(12.5L)}, {3, 4});
  ASSERT_TRUE(halb->Schnittpunkt(teil, false, r1, h1, r2, h2));
  EXPECT_NEAR(r1, 4, 1e-9);
  EXPECT_NEAR(r2, 3, 1e-9);
  // With the end check those are line ends and are dropped.
  EXPECT_FALSE(halb->Schnittpunkt(teil, true, r1, h1, r2, h2));
  EXPECT_EQ(r1, kU);
  EXPECT_EQ(r2, kU);
}

TEST(GrafikContainerLinie, EndCheckDropsPointsAtLineEnds) {
  Zeichner z;
  Extended r1, h1, r2, h2;
  TGrafikContainerLinie* halb = z.B({5, 0}, {0, 5}, {-5, 0});
  // A line that ends where it touches the top of the circle.
  TGrafikContainerLinie* beruehrt = z.L({-3, 5}, {0.001, 5});
  ASSERT_TRUE(beruehrt->Schnittpunkt(halb, false, r1, h1, r2, h2));
  EXPECT_NEAR(r1, 0, 1e-9);
  EXPECT_NEAR(h1, 5, 1e-9);
  EXPECT_FALSE(beruehrt->Schnittpunkt(halb, true, r1, h1, r2, h2));
  EXPECT_EQ(r1, kU);
  // Crossing points well inside both lines survive the check.
  ASSERT_TRUE(z.L({-10, 3}, {4.1, 3})->Schnittpunkt(halb, true, r1, h1, r2, h2));
  EXPECT_NEAR(r1, -4, 1e-9);
  EXPECT_NEAR(r2, 4, 1e-9);
  // A crossing next to a line's end lies in its end zone and is no intersection at all.
  EXPECT_FALSE(z.L({-10, 3}, {4.001, 3})->Schnittpunkt(halb, false, r1, h1, r2, h2) && r2 != kU);
}

TEST(GrafikContainerLinie, IdentityChecks) {
  Zeichner z;
  TGrafikContainerLinie* l = z.L({0, 0}, {10, 0});
  auto kopie = [&](Extended dR, bool invers) {
    auto k = std::make_unique<TGrafikContainerLinie>("", gctDefinition);
    auto* a = new TGrafikContainerPunkt("", gctDefinition);
    auto* e = new TGrafikContainerPunkt("", gctDefinition);
    a->SetR(invers ? 10 + dR : dR);
    a->SetH(0);
    e->SetR(invers ? dR : 10 + dR);
    e->SetH(0);
    k->SetAnfang(a);
    k->SetEnde(e);
    return k;
  };
  struct Fall {
    Extended d;
    bool invers;
    bool identisch, inversIdentisch, richtungslos, schwellwert, schwellwertInvers;
  };
  for (const Fall& f : std::vector<Fall>{{0, false, true, false, true, true, false},
                                         {8e-5L, false, true, false, true, true, false},
                                         {1e-4L, false, false, false, false, true, false},
                                         {0.0015L, false, false, false, false, false, false},
                                         {8e-5L, true, false, true, true, false, true}}) {
    auto k = kopie(f.d, f.invers);
    SCOPED_TRACE(static_cast<double>(f.d));
    EXPECT_EQ(l->LinieIdentischCheck(k.get()), f.identisch);
    EXPECT_EQ(l->LinieAnfangEndeIdentischCheck(k.get()), f.identisch);
    EXPECT_EQ(l->LinieInversIdentischCheck(k.get()), f.inversIdentisch);
    EXPECT_EQ(l->LinieAnfangEndeInversIdentischCheck(k.get()), f.inversIdentisch);
    EXPECT_EQ(l->LinieRichtungslosIdentischCheck(k.get()), f.richtungslos);
    EXPECT_EQ(l->LinieSchwellwertIdentischCheck(k.get()), f.schwellwert);
    EXPECT_EQ(l->LinieSchwellwertInversIdentischCheck(k.get()), f.schwellwertInvers);
    delete k->GetAnfang();
    delete k->GetEnde();
  }
  EXPECT_FALSE(l->LinieIdentischCheck(nullptr));

  // Arcs: the same end points but one straight, or arcs bulging to different sides.
  TGrafikContainerLinie* b1 = z.B({0, 0}, {5, 5}, {10, 0});
  TGrafikContainerLinie* b2 = z.B({0, 0}, {1, 3}, {10, 0});   // on the same circle
  TGrafikContainerLinie* b3 = z.B({0, 0}, {5, -5}, {10, 0});  // the other side
  EXPECT_FALSE(l->LinieIdentischCheck(b1));
  EXPECT_TRUE(l->LinieAnfangEndeIdentischCheck(b1));
  EXPECT_TRUE(b1->LinieIdentischCheck(b2));
  EXPECT_FALSE(b1->LinieIdentischCheck(b3));
  TGrafikContainerLinieListe liste;
  liste.Add(l);
  liste.Add(b3);
  liste.Add(b1);
  EXPECT_EQ(liste.IdentischeLinie(b2), b1);
  EXPECT_EQ(liste.IdentischeLinieAnfangEnde(b2), l);
  EXPECT_EQ(liste.IdentischeLinieInvers(b2), nullptr);
  EXPECT_EQ(liste.IdentischeLinie(nullptr), nullptr);
}

TEST(GrafikContainerLinieListe, RingAreaAndDirection) {
  Zeichner z;
  TGrafikContainerLinieListe ring;
  ring.Add(z.L({0, 0}, {1, 0}));
  ring.Add(z.L({1, 0}, {1, 1}));
  ring.Add(z.L({1, 1}, {0, 1}));
  ring.Add(z.L({0, 1}, {0, 0}));
  EXPECT_NEAR(ring.Flaeche(), 1, 1e-12);
  ring.Swap();
  EXPECT_NEAR(ring.Flaeche(), -1, 1e-12);
  EXPECT_EQ(ring.LinieGet(0)->GetAnfang()->GetH(), 0);  // now (0,0) -> (0,1)
  EXPECT_EQ(ring.LinieGet(0)->GetEnde()->GetH(), 1);
  ring.PruefeRichtung();
  EXPECT_NEAR(ring.Flaeche(), 1, 1e-12);
  ring.PruefeRichtung();
  EXPECT_NEAR(ring.Flaeche(), 1, 1e-12);

  TGrafikContainerLinieListe offen;
  offen.Add(z.L({0, 0}, {1, 0}));
  offen.Add(z.L({1, 0}, {1, 1}));
  EXPECT_EQ(offen.Flaeche(), kU);
  TGrafikContainerLinieListe eine;
  eine.Add(z.L({0, 0}, {1, 0}));
  EXPECT_EQ(eine.Flaeche(), kU);
}

TEST(GrafikContainerLinieListe, RingWithArcsAreaAndPointTest) {
  // Counter-clockwise square 10 x 10 whose east edge bulges out through (12, 5) and whose
  // west edge bulges in through (2, 5). Each arc: chord 10, sagitta 2, radius 7.25.
  Zeichner z;
  TGrafikContainerLinieListe ring;
  ring.Add(z.L({0, 0}, {10, 0}));
  ring.Add(z.B({10, 0}, {12, 5}, {10, 10}));
  ring.Add(z.L({10, 10}, {0, 10}));
  ring.Add(z.B({0, 10}, {2, 5}, {0, 0}));
  const Extended r = 7.25L;
  const Extended alpha = 2 * std::asin(5 / r);
  const Extended segment = r * r * (alpha - std::sin(alpha)) / 2;
  EXPECT_NEAR(ring.Flaeche(), 100, 1e-9);  // one segment added, one taken away
  ring.LinieGet(3)->SetBogen(z.c.PunktFind(-2, 5, true, gctBogen));  // west edge now bulges out
  EXPECT_NEAR(ring.Flaeche(), 100 + 2 * segment, 1e-9);

  auto test = ring.FlaechentestCreate({pfoInnen});
  ASSERT_NE(test, nullptr);
  struct Fall {
    Extended R, H;
    PunktFlaecheOption erwartet;
  };
  for (const Fall& f : std::vector<Fall>{{11.9, 5, pfoInnen},
                                         {12.1, 5, pfoAussen},
                                         {12, 5, pfoUmring},
                                         {-1.9, 5, pfoInnen},
                                         {-2.1, 5, pfoAussen},
                                         {10.5, 0.5, pfoAussen},
                                         {10.5, 2, pfoInnen},
                                         {5, 10, pfoUmring},
                                         {5, 5, pfoInnen}}) {
    PunktFlaecheOption ort;
    ASSERT_TRUE(test->Ort(f.R, f.H, ort));
    EXPECT_EQ(ort, f.erwartet) << static_cast<double>(f.R) << ", " << static_cast<double>(f.H);
  }
  // The clockwise ring gives the negative area and the same tester answers.
  ring.Swap();
  EXPECT_NEAR(ring.Flaeche(), -(100 + 2 * segment), 1e-9);
  auto rueck = ring.FlaechentestCreate({pfoInnen});
  EXPECT_TRUE(rueck->Test(11.9, 5));
  EXPECT_FALSE(rueck->Test(12.1, 5));
  EXPECT_TRUE(rueck->Test(-1.9, 5));

  TGrafikContainerLinieListe leer;
  EXPECT_EQ(leer.FlaechentestCreate({pfoInnen}), nullptr);
}

TEST(GrafikContainerLinieListe, SplitLoop) {
  Zeichner z;
  TGrafikContainerLinieListe l;
  TGrafikContainerLinie* ab = l.LinieGet(l.Add(z.L({0, 0}, {1, 0})));
  TGrafikContainerLinie* bc = l.LinieGet(l.Add(z.L({1, 0}, {1, 1})));
  TGrafikContainerLinie* ca = l.LinieGet(l.Add(z.L({1, 1}, {0, 0})));
  TGrafikContainerLinie* ad = l.LinieGet(l.Add(z.L({0, 0}, {-1, 0})));
  TGrafikContainerLinie* da = l.LinieGet(l.Add(z.L({-1, 0}, {0, 0})));
  auto schleife = l.SchleifeTeilen();
  ASSERT_NE(schleife, nullptr);
  ASSERT_EQ(schleife->Count(), 3);
  EXPECT_EQ(schleife->LinieGet(0), ab);
  EXPECT_EQ(schleife->LinieGet(1), bc);
  EXPECT_EQ(schleife->LinieGet(2), ca);
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.LinieGet(0), ad);
  EXPECT_EQ(l.LinieGet(1), da);
  EXPECT_EQ(l.SchleifeTeilen(), nullptr);
}

TEST(GrafikContainerLinieListe, LineReduction) {
  Zeichner z;
  TGrafikContainerLinie* ab = z.L({0, 0}, {1, 0});
  TGrafikContainerLinie* ba = z.L({1, 0}, {0, 0});
  TGrafikContainerLinie* bc = z.L({1, 0}, {1, 1});
  TGrafikContainerLinie* ab2 = z.L({0, 0}, {1, 0});
  TGrafikContainerLinie* abBogen = z.B({0, 0}, {0.5, 0.5}, {1, 0});

  TGrafikContainerLinieListe t, c;
  t.Add(ab);
  t.Add(bc);
  c.Add(ba);
  c.Add(abBogen);
  c.Add(ab2);
  // Only the reverse direction: ba goes, the arc stays (different arc), ab2 stays.
  EXPECT_TRUE(TGrafikContainerLinieListe::Linienreduktion(&t, &c, false, true));
  ASSERT_EQ(t.Count(), 1);
  EXPECT_EQ(t.LinieGet(0), bc);
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c.LinieGet(0), abBogen);
  EXPECT_EQ(c.LinieGet(1), ab2);
  EXPECT_FALSE(TGrafikContainerLinieListe::Linienreduktion(&t, &c, true, true));

  // Within one list.
  TGrafikContainerLinieListe eine;
  eine.Add(ab);
  eine.Add(bc);
  eine.Add(ab2);
  eine.Add(ba);
  EXPECT_TRUE(TGrafikContainerLinieListe::Linienreduktion(&eine, &eine, true, true));
  ASSERT_EQ(eine.Count(), 1);
  EXPECT_EQ(eine.LinieGet(0), bc);
}

TEST(GrafikContainerLinieListe, CopiesShareOrRebuildPoints) {
  Zeichner quelle;
  TGrafikContainerLinieListe ring;
  ring.Add(quelle.L({0, 0}, {1, 0}));
  ring.Add(quelle.B({1, 0}, {1.5, 0.5}, {1, 1}));
  ring.LinieGet(1)->SetOffset(2.5);
  ring.LinieGet(1)->SetEbene("x");

  TGrafikContainer ziel;
  TGrafikContainerLinieListe kopie;
  kopie.CopyFrom(&ziel, &ring);
  ASSERT_EQ(kopie.Count(), 2);
  EXPECT_EQ(ziel.GetLinieCount(), 2);
  EXPECT_EQ(ziel.GetPunktCount(), 0);
  EXPECT_EQ(kopie.LinieGet(1)->GetBogen(), ring.LinieGet(1)->GetBogen());
  EXPECT_EQ(kopie.LinieGet(1)->GetOffset(), 2.5);
  EXPECT_EQ(kopie.LinieGet(1)->GetEbene(), "");

  TGrafikContainerLinieListe neu;
  neu.NewFrom(&ziel, &ring);
  ASSERT_EQ(neu.Count(), 2);
  EXPECT_EQ(ziel.GetPunktCount(), 4);  // (0,0), (1,0), (1,1) and the arc point, shared
  EXPECT_EQ(neu.LinieGet(0)->GetEnde(), neu.LinieGet(1)->GetAnfang());
  EXPECT_NE(neu.LinieGet(0)->GetEnde(), ring.LinieGet(0)->GetEnde());
  EXPECT_EQ(neu.LinieGet(1)->GetBogen()->GetTyp(), gctBogen);
  EXPECT_EQ(neu.LinieGet(1)->GetBogen()->GetR(), 1.5);
  neu.NewFrom(nullptr, &ring);
  EXPECT_EQ(neu.Count(), 2);
}
