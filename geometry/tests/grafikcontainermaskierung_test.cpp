/*
 * Tests masking of a container object against a list of mask objects. Areas and free lines are
 * kept only where they lie within the masks' areas, and the kept rings are rebuilt into outer
 * rings, holes or separate areas. Zeichner from testgeo builds points, lines, arcs and area
 * objects in one container z.c, and Masken wraps them in the TList that Maskierung expects.
 * Ueberlagern shows the call order for an overlay: LinienTeilen on the two areas, copy both sets
 * of lines into a third object with LinienUebernehmen, then mask that object with both originals.
 */
#include "geometry/grafikcontainermaskierung.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/qvtnumbers.h"
#include "geometry/tests/zeichner.h"

using namespace testgeo;

namespace {

// Maskierung takes a TList pointer, so the objects are put into a TList; Masken{} gives the empty
// list used for the invalid-argument case.
struct Masken {
  TList liste;
  Masken(std::initializer_list<TGrafikContainerObjekt*> objekte) {
    for (auto* o : objekte) liste.Add(o);
  }
};

// Gesamtflaeche is compared as double with a tolerance of 1e-6, enough for areas with arcs such as
// 4 + pi/2 computed in Extended.
void ErwarteFlaeche(const TGrafikContainerObjekt* o, Extended erwartet) {
  EXPECT_NEAR(static_cast<double>(Gesamtflaeche(o)), static_cast<double>(erwartet), 1e-6);
}

// The overlay of the intersection: split, copy both into D, mask D with both.
TGrafikContainerObjekt* Ueberlagern(Zeichner& z, TGrafikContainerObjekt* s, TGrafikContainerObjekt* i, bool& treffer) {
  // Splitting at crossings (oSchnitt true, factor 1) gives s and i common point objects where
  // their sides cross, so the lines copied into D meet at shared points.
  s->LinienTeilen(&z.c, i, true, false, 1);
  TGrafikContainerObjekt* d = z.Objekt("D");
  d->LinienUebernehmen(&z.c, s);
  d->LinienUebernehmen(&z.c, i);
  Masken m{s, i};
  // The result of Maskierung goes out through treffer while D is returned, so a test can check
  // both the return value and the rebuilt areas.
  treffer = d->Maskierung(&z.c, &m.liste, true);
  return d;
}

}  // namespace

// Each call leaves out one required input: an empty mask list, a null container or a null list.
// Each must return false and leave the one four-sided ring as it was.
TEST(Maskierung, InvalidArgumentsChangeNothing) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.FlaechenObjekt("O", Rechteck(0, 0, 1, 1));
  TGrafikContainerObjekt* m = z.FlaechenObjekt("M", Rechteck(-1, -1, 2, 2));
  Masken leer{};
  Masken eine{m};
  EXPECT_FALSE(o->Maskierung(&z.c, &leer.liste, true));
  EXPECT_FALSE(o->Maskierung(nullptr, &eine.liste, true));
  EXPECT_FALSE(o->Maskierung(&z.c, nullptr, true));
  ASSERT_EQ(o->GetFlaecheCount(), 1);
  EXPECT_EQ(o->FlaecheGet(0)->GetUmring()->Count(), 4);
}

TEST(Maskierung, AreaInsideMaskKeepsItsLines) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.FlaechenObjekt("O", Rechteck(0, 0, 1, 1));
  // The ring's line pointers are copied before masking, so the check below proves the same line
  // objects survive, not only four lines.
  const std::vector<TGrafikContainerLinie*> vorher(o->FlaecheGet(0)->GetUmring()->begin(),
                                                   o->FlaecheGet(0)->GetUmring()->end());
  TGrafikContainerObjekt* m = z.FlaechenObjekt("M", Rechteck(-1, -1, 2, 2));
  Masken masken{m};
  EXPECT_TRUE(o->Maskierung(&z.c, &masken.liste, true));
  ASSERT_EQ(o->GetFlaecheCount(), 1);
  const TGrafikContainerLinieListe* u = o->FlaecheGet(0)->GetUmring();
  ASSERT_EQ(u->Count(), 4);
  for (auto* l : vorher) EXPECT_GE(u->IndexOf(l), 0);
  ErwarteFlaeche(o, 1);

  // Entirely outside the mask: nothing is left.
  Zeichner w;
  // A separate Zeichner w gives a fresh container. The square at 10..11 lies wholly outside the
  // mask at -1..2, so Maskierung returns false and the area is removed.
  TGrafikContainerObjekt* aussen = w.FlaechenObjekt("A", Rechteck(10, 10, 11, 11));
  Masken m2{w.FlaechenObjekt("M", Rechteck(-1, -1, 2, 2))};
  EXPECT_FALSE(aussen->Maskierung(&w.c, &m2.liste, true));
  EXPECT_EQ(aussen->GetFlaecheCount(), 0);
}

// The last argument false is used for free lines. halb starts inside but its midpoint (15,5) lies
// outside; rand coincides with the mask's side x=10 and is kept; randTeil's midpoint (0,7) is on
// the side but its end (0,12) is outside, and it is dropped.
TEST(Maskierung, FreeLinesAreFiltered) {
  Zeichner z;
  TGrafikContainerObjekt* m = z.FlaechenObjekt("M", Rechteck(0, 0, 10, 10));
  TGrafikContainerObjekt* o = z.Objekt("O");
  TGrafikContainerLinie* innen = z.L({1, 1}, {5, 5});
  TGrafikContainerLinie* aussen = z.L({11, 1}, {15, 5});
  TGrafikContainerLinie* halb = z.L({5, 5}, {25, 5});      // midpoint outside
  TGrafikContainerLinie* rand = z.L({10, 0}, {10, 10});    // the mask's own side
  TGrafikContainerLinie* randTeil = z.L({0, 2}, {0, 12});  // along the side, midpoint on it
  for (auto* l : {innen, aussen, halb, rand, randTeil}) o->LinieAdd(l);
  Masken masken{m};
  EXPECT_TRUE(o->Maskierung(&z.c, &masken.liste, false));
  EXPECT_GE(o->GetLinien().IndexOf(innen), 0);
  EXPECT_GE(o->GetLinien().IndexOf(rand), 0);
  EXPECT_LT(o->GetLinien().IndexOf(aussen), 0);
  EXPECT_LT(o->GetLinien().IndexOf(halb), 0);
  EXPECT_LT(o->GetLinien().IndexOf(randTeil), 0);  // its end lies outside

  // Masks without areas do not mask; a line outside every area mask goes.
  TGrafikContainerObjekt* p = z.Objekt("P");
  // The line (20,20)-(30,30) lies outside M's 0..10 square. N has only a line and does not mask,
  // so nothing keeps p's line: false, and no lines are left.
  p->LinieAdd(z.L({20, 20}, {30, 30}));
  TGrafikContainerObjekt* nurLinien = z.Objekt("N");
  nurLinien->LinieAdd(z.L({0, 0}, {1, 1}));
  Masken zwei{nurLinien, m};
  EXPECT_FALSE(p->Maskierung(&z.c, &zwei.liste, false));
  EXPECT_EQ(p->GetLinieCount(), 0);
}

TEST(Maskierung, AdjacentAreasMergeWithAreaShape) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.Objekt("O");
  // The two unit squares share the side x=1. The result is one 2x1 ring of six lines: two bottom
  // pieces, the right side, two top pieces and the left side. The shared side drops out.
  o->FlaecheAdd(z.Flaeche(Rechteck(0, 0, 1, 1)));
  o->FlaecheAdd(z.Flaeche(Rechteck(1, 0, 2, 1)));
  Masken masken{z.FlaechenObjekt("M", Rechteck(-1, -1, 3, 3))};
  EXPECT_TRUE(o->Maskierung(&z.c, &masken.liste, true));
  ASSERT_EQ(o->GetFlaecheCount(), 1);
  EXPECT_EQ(o->FlaecheGet(0)->GetUmring()->Count(), 6);
  ErwarteFlaeche(o, 2);
}

TEST(Maskierung, SquareCutByDiagonal) {
  Zeichner z;
  TGrafikContainerObjekt* s = z.FlaechenObjekt("S", Rechteck(0, 0, 2, 2));
  // The triangle lies below the diagonal from (0,0) to (2,2), so the overlap is that triangle. It
  // has three lines and area 2; (1.5,0.5) lies below the diagonal and (0.5,1.5) lies above it.
  TGrafikContainerObjekt* i = z.FlaechenObjekt("I", {{0, 0}, {2, 0}, {2, 2}});
  bool treffer = false;
  TGrafikContainerObjekt* d = Ueberlagern(z, s, i, treffer);
  EXPECT_TRUE(treffer);
  ASSERT_EQ(d->GetFlaecheCount(), 1);
  EXPECT_EQ(d->FlaecheGet(0)->GetUmring()->Count(), 3);
  ErwarteFlaeche(d, 2);
  EXPECT_TRUE(d->PunktFlaechenTest(1.5L, 0.5L));
  EXPECT_FALSE(d->PunktFlaechenTest(0.5L, 1.5L));
}

TEST(Maskierung, OverlapOfCrossingSquares) {
  Zeichner z;
  TGrafikContainerObjekt* s = z.FlaechenObjekt("S", Rechteck(0, 0, 2, 2));
  // The squares 0..2 and 1..3 overlap in the square 1..2. Its corners are (1,1), (2,2) and the
  // crossings (2,1) and (1,2), giving four sides and area 1.
  TGrafikContainerObjekt* i = z.FlaechenObjekt("I", Rechteck(1, 1, 3, 3));
  bool treffer = false;
  TGrafikContainerObjekt* d = Ueberlagern(z, s, i, treffer);
  EXPECT_TRUE(treffer);
  ASSERT_EQ(d->GetFlaecheCount(), 1);
  EXPECT_EQ(d->FlaecheGet(0)->GetUmring()->Count(), 4);
  ErwarteFlaeche(d, 1);
  EXPECT_TRUE(d->PunktFlaechenTest(1.5L, 1.5L));
}

TEST(Maskierung, OverlapWithAnArcSide) {
  // A square whose east side bulges out as a half circle, against a square over its east half.
  Zeichner z;
  TGrafikContainerObjekt* s = z.Objekt("S");
  auto f = std::make_unique<TGrafikContainerFlaeche>();
  f->GetUmring()->Add(z.L({0, 0}, {2, 0}));
  f->GetUmring()->Add(z.B({2, 0}, {3, 1}, {2, 2}));
  f->GetUmring()->Add(z.L({2, 2}, {0, 2}));
  f->GetUmring()->Add(z.L({0, 2}, {0, 0}));
  s->FlaecheAdd(std::move(f));
  const Extended halbkreis = cPi / 2;
  ErwarteFlaeche(s, 4 + halbkreis);
  TGrafikContainerObjekt* i = z.FlaechenObjekt("I", Rechteck(1, -1, 5, 3));
  bool treffer = false;
  TGrafikContainerObjekt* d = Ueberlagern(z, s, i, treffer);
  EXPECT_TRUE(treffer);
  ASSERT_EQ(d->GetFlaecheCount(), 1);
  ErwarteFlaeche(d, 2 + halbkreis);
  int boegen = 0;
  for (const auto* l : *d->FlaecheGet(0)->GetUmring()) boegen += l->GetBogen() != nullptr;
  EXPECT_EQ(boegen, 1);
}

TEST(Maskierung, RingsHolesAndFigureEights) {
  // An area with a hole stays as it is.
  {
    Zeichner z;
    // The mask covers everything, so the hole 4..6 (area 4) stays and the area is 100 - 4 = 96.
    // (5,5) lies in the hole and tests false.
    TGrafikContainerObjekt* o = z.FlaechenObjekt("O", Rechteck(0, 0, 10, 10), {Rechteck(4, 4, 6, 6)});
    Masken m{z.FlaechenObjekt("M", Rechteck(-1, -1, 11, 11))};
    EXPECT_TRUE(o->Maskierung(&z.c, &m.liste, false));
    ASSERT_EQ(o->GetFlaecheCount(), 1);
    EXPECT_EQ(o->FlaecheGet(0)->GetAussparungCount(), 1);
    ErwarteFlaeche(o, 96);
    EXPECT_FALSE(o->PunktFlaechenTest(5, 5));
  }
  // A ring inside another ring becomes its hole.
  {
    Zeichner z;
    TGrafikContainerObjekt* o = z.Objekt("O");
    // The small square is added first as an area of its own. After masking it is the hole of the
    // large one, whichever order the two come in.
    o->FlaecheAdd(z.Flaeche(Rechteck(4, 4, 6, 6)));
    o->FlaecheAdd(z.Flaeche(Rechteck(0, 0, 10, 10)));
    Masken m{z.FlaechenObjekt("M", Rechteck(-1, -1, 11, 11))};
    EXPECT_TRUE(o->Maskierung(&z.c, &m.liste, false));
    ASSERT_EQ(o->GetFlaecheCount(), 1);
    EXPECT_EQ(o->FlaecheGet(0)->GetAussparungCount(), 1);
    ErwarteFlaeche(o, 96);
  }
  // A figure eight through one point becomes two rings.
  {
    Zeichner z;
    // The ring passes through (1,1) twice. It is split there into the triangles (1,1),(2,0),(2,2)
    // and (1,1),(0,2),(0,0), each with base 2, height 1 and area 1.
    TGrafikContainerObjekt* o = z.FlaechenObjekt("O", {{0, 0}, {1, 1}, {2, 0}, {2, 2}, {1, 1}, {0, 2}});
    Masken m{z.FlaechenObjekt("M", Rechteck(-1, -1, 3, 3))};
    EXPECT_TRUE(o->Maskierung(&z.c, &m.liste, false));
    ASSERT_EQ(o->GetFlaecheCount(), 2);
    EXPECT_EQ(o->FlaecheGet(0)->GetUmring()->Count(), 3);
    EXPECT_EQ(o->FlaecheGet(1)->GetUmring()->Count(), 3);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(static_cast<double>(o->FlaecheGet(k)->GetUmring()->Flaeche()), 1, 1e-9);
  }
  // A hole that touches its outer ring at two points cuts the area in two.
  {
    Zeichner z;
    // The diamond hole touches the outer ring at (2,0) and (2,4), which are vertices of both. The
    // diamond's diagonals are 4 and 2, so the hole's area is 4, and 16 - 4 = 12 is left as two
    // halves of 6. (2,2) lies inside the diamond.
    TGrafikContainerObjekt* o = z.FlaechenObjekt("O", {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {2, 4}, {0, 4}},
                                                 {{{2, 0}, {1, 2}, {2, 4}, {3, 2}}});
    Masken m{z.FlaechenObjekt("M", Rechteck(-1, -1, 5, 5))};
    EXPECT_TRUE(o->Maskierung(&z.c, &m.liste, false));
    ASSERT_EQ(o->GetFlaecheCount(), 2);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(o->FlaecheGet(k)->GetAussparungCount(), 0);
      EXPECT_NEAR(static_cast<double>(o->FlaecheGet(k)->GetUmring()->Flaeche()), 6, 1e-9);
    }
    EXPECT_TRUE(o->PunktFlaechenTest(0.5L, 2));
    EXPECT_TRUE(o->PunktFlaechenTest(3.5L, 2));
    EXPECT_FALSE(o->PunktFlaechenTest(2, 2));
  }
}

TEST(Maskierung, OpenChainIsAFailure) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.Objekt("O");
  auto f = std::make_unique<TGrafikContainerFlaeche>();
  // The side (0,1)-(0,0) is missing, so the ring does not close. FlaechenBilden returns false, yet
  // the object still holds one area.
  f->GetUmring()->Add(z.L({0, 0}, {1, 0}));
  f->GetUmring()->Add(z.L({1, 0}, {1, 1}));
  f->GetUmring()->Add(z.L({1, 1}, {0, 1}));
  o->FlaecheAdd(std::move(f));
  EXPECT_FALSE(o->FlaechenBilden());
  EXPECT_EQ(o->GetFlaecheCount(), 1);  // what was built is still handed over
}

TEST(Maskierung, TestItems) {
  Zeichner z;
  TGrafikContainerObjekt* m = z.FlaechenObjekt("M", Rechteck(0, 0, 10, 10), {Rechteck(4, 4, 6, 6)});
  TFLTestItem item;
  TGrafikContainerFlaeche* f = m->FlaecheGet(0);
  // Each tester is registered with its ring: the outer ring passes points inside, and the hole
  // passes points outside it.
  item.Add(f->GetUmring()->FlaechentestCreate({pfoInnen}), f->GetUmring());
  item.Add(f->AussparungGet(0)->FlaechentestCreate({pfoAussen}), f->AussparungGet(0));
  // A side given in the opposite direction still counts as contained; the diagonal, which is not a
  // ring line, does not.
  EXPECT_TRUE(item.LinieEnthalten(z.L({10, 0}, {0, 0})));  // reversed side of the ring
  EXPECT_FALSE(item.LinieEnthalten(z.L({0, 0}, {5, 5})));

  TLinienVerknuepfenItem ring;
  // With an empty tester list FLTest passes any point. With testers, a point must pass all of
  // them, so points on the outer ring fail like those in the hole or outside.
  EXPECT_TRUE(ring.FLTest(100, 100));  // no tester
  ring.obFLTestListe.push_back(f->GetUmring()->FlaechentestCreate({pfoInnen}));
  ring.obFLTestListe.push_back(f->AussparungGet(0)->FlaechentestCreate({pfoAussen}));
  EXPECT_TRUE(ring.FLTest(2, 2));
  EXPECT_FALSE(ring.FLTest(5, 5));   // in the hole
  EXPECT_FALSE(ring.FLTest(0, 5));   // on the outer ring
  EXPECT_FALSE(ring.FLTest(20, 5));  // outside
}
