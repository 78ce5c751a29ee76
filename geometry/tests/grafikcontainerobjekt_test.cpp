/*
 * Tests TGrafikContainerObjekt on its own. The cases cover its bounding box and reference point,
 * the back-references set by adding points, lines and areas, and point tests against areas, lines
 * and points with their tolerances. They also cover the ordered point list, turning rings into
 * free lines, Clear, reducing duplicated lines, chaining display lines, and copying lines into
 * another container. The local Zeichner creates points through PunktFind with create set, so equal
 * coordinates always yield the same point object, and the tests compare pointers on that basis.
 */
#include <gtest/gtest.h>

#include <vector>

#include "geometry/grafikcontainer.h"

namespace {

// kU is what the bounding box reads when nothing is set (GetBOR after Clear). It also serves as an
// out-of-range coordinate that the point tests must reject.
constexpr Extended kU = 1e30L;
using Pt = std::pair<Extended, Extended>;

struct Zeichner {
  TGrafikContainer c;
  // Because PunktFind is called with create set, z.P with coordinates already used returns the
  // existing point, which lets tests compare GetAnfang with z.P(...).
  TGrafikContainerPunkt* P(Pt p) { return c.PunktFind(p.first, p.second, true, gctDefinition); }
  TGrafikContainerLinie* L(Pt a, Pt e) {
    auto l = std::make_unique<TGrafikContainerLinie>("", gctDefinition);
    l->SetAnfang(P(a));
    l->SetEnde(P(e));
    // LinieAdd hands the line to the container and returns the raw pointer used by rings and
    // objects.
    return c.LinieAdd(std::move(l));
  }
  // A closed ring through the points, in the order given.
  void Ring(TGrafikContainerLinieListe* ring, const std::vector<Pt>& punkte) {
    // The modulo wraps the last index to 0, so n points give n lines and the ring closes at its
    // first point.
    for (size_t i = 0; i < punkte.size(); ++i) ring->Add(L(punkte[i], punkte[(i + 1) % punkte.size()]));
  }
  std::unique_ptr<TGrafikContainerFlaeche> Flaeche(const std::vector<Pt>& umring,
                                                   const std::vector<std::vector<Pt>>& loecher = {}) {
    auto f = std::make_unique<TGrafikContainerFlaeche>();
    Ring(f->GetUmring(), umring);
    for (const auto& loch : loecher) Ring(f->AussparungAdd(), loch);
    return f;
  }
};

std::vector<Pt> Rechteck(Extended r0, Extended h0, Extended r1, Extended h1) {
  // For r0 < r1 and h0 < h1 the corners run counterclockwise from the lower left: (r0,h0),
  // (r1,h0), (r1,h1), (r0,h1).
  return {{r0, h0}, {r1, h0}, {r1, h1}, {r0, h1}};
}

}  // namespace

TEST(GrafikContainerObjekt, BoundingBoxAndReferencePoint) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.c.ObjektFind("DEBY000000000001", true, gctDefinition);
  EXPECT_FALSE(o->IsValid());
  EXPECT_EQ(o->GetVersion(), gcovBestand);
  // With one point at (10,20), both box corners and the reference point sit on it, and the object
  // becomes valid.
  o->PunktAdd(z.P({10, 20}));
  EXPECT_EQ(o->GetBUR(), 10);
  EXPECT_EQ(o->GetBOH(), 20);
  EXPECT_EQ(o->GetSR(), 10);
  EXPECT_EQ(o->GetSH(), 20);
  EXPECT_TRUE(o->IsValid());
  o->PunktAdd(z.P({30, 60}));
  // After (30,60) is added, the reference point is (20,40), the middle of the two points.
  EXPECT_EQ(o->GetSR(), 20);
  EXPECT_EQ(o->GetSH(), 40);
  o->BoundingBoxAdd(kU, 0);  // ignored
  // A null point is ignored, so the count stays 2 and the box stays 10..30 by 20..60.
  o->PunktAdd(nullptr);
  EXPECT_EQ(o->GetPunktCount(), 2);
  EXPECT_EQ(o->GetBUR(), 10);
  EXPECT_EQ(o->GetBUH(), 20);
  EXPECT_EQ(o->GetBOR(), 30);
  EXPECT_EQ(o->GetBOH(), 60);
  // Adding a point registers the object at the point as a back-reference.
  EXPECT_EQ(z.P({10, 20})->GetObjektCount(), 1);
  EXPECT_EQ(z.P({10, 20})->ObjektVerweisGet(0), o);
}

TEST(GrafikContainerObjekt, AreaRegistersItsLinesButNotAsFreeLines) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.c.ObjektFind("a", true, gctDefinition);
  auto f = z.Flaeche(Rechteck(0, 0, 1, 1));
  TGrafikContainerLinie* erste = f->GetUmring()->LinieGet(0);
  o->FlaecheAdd(std::move(f));
  // A null area is ignored. The area's ring lines widen the box to 0..1 and carry a back-reference
  // to the object, but they are not counted as free lines.
  o->FlaecheAdd(nullptr);
  EXPECT_EQ(o->GetFlaecheCount(), 1);
  EXPECT_EQ(o->GetLinieCount(), 0);
  EXPECT_EQ(o->GetBUR(), 0);
  EXPECT_EQ(o->GetBUH(), 0);
  EXPECT_EQ(o->GetBOR(), 1);
  EXPECT_EQ(o->GetBOH(), 1);
  EXPECT_EQ(erste->GetObjektCount(), 1);
}

TEST(GrafikContainerObjekt, PointInAreasWithHoles) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.c.ObjektFind("a", true, gctDefinition);
  EXPECT_FALSE(o->PunktFlaechenTest(5, 5));  // no areas
  EXPECT_EQ(o->FLTestListe(), nullptr);
  EXPECT_EQ(TGrafikContainerObjekt::FLTest(nullptr, 5, 5), pfoAussen);

  o->FlaecheAdd(z.Flaeche(Rechteck(0, 0, 10, 10), {Rechteck(4, 4, 6, 6)}));
  o->FlaecheAdd(z.Flaeche(Rechteck(20, 0, 30, 10)));
  // One tester is made per ring: the first area's outer ring, its hole (index 1, with the
  // pfoAussen option) and the second area, three in all.
  auto liste = o->FLTestListe();
  ASSERT_NE(liste, nullptr);
  ASSERT_EQ(liste->size(), 3u);
  EXPECT_TRUE((*liste)[1]->GetOptionen().Contains(pfoAussen));
  struct Fall {
    Extended R, H;
    PunktFlaecheOption erwartet;
  };
  for (const Fall& f : std::vector<Fall>{{5, 5, pfoAussen},  // in the hole
                                         {6, 5, pfoUmring},  // on the hole's ring
                                         {2, 2, pfoInnen},   // between ring and hole
                                         {0, 5, pfoUmring},
                                         {25, 5, pfoInnen},  // the second area
                                         {15, 5, pfoAussen}}) {
    EXPECT_EQ(TGrafikContainerObjekt::FLTest(liste.get(), f.R, f.H), f.erwartet)
        << static_cast<double>(f.R) << ", " << static_cast<double>(f.H);
    // PunktFlaechenTest is true for any result other than pfoAussen, so points on a ring or a
    // hole's ring count as inside.
    EXPECT_EQ(o->PunktFlaechenTest(f.R, f.H), f.erwartet != pfoAussen);
  }
  EXPECT_FALSE(o->PunktFlaechenTest(kU, 5));
}

TEST(GrafikContainerObjekt, PointOnLinesAndPoints) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.c.ObjektFind("a", true, gctDefinition);
  EXPECT_FALSE(o->PunktPunktTest(0, 0));  // no points, not valid
  // With no points, PunktPunktTest checks against the reference point set here. The tolerance lies
  // between 0.001 and 0.002: 100.001 passes and 100.002 fails.
  o->SetSR(100);
  o->SetSH(200);
  EXPECT_TRUE(o->PunktPunktTest(100.001, 200));
  EXPECT_FALSE(o->PunktPunktTest(100.002, 200));

  o->LinieAdd(z.L({0, 0}, {10, 0}));
  // PunktLinienTest uses the same tolerance from the line: 0.001 off passes, 0.002 fails. A point
  // next to the line's start point passes as well.
  EXPECT_TRUE(o->PunktLinienTest(5, 0.001));
  EXPECT_TRUE(o->PunktLinienTest(0.0005, 0));  // next to the start point
  EXPECT_FALSE(o->PunktLinienTest(5, 0.002));
  EXPECT_FALSE(o->PunktLinienTest(kU, 0));

  o->PunktAdd(z.P({50, 50}));
  EXPECT_TRUE(o->PunktPunktTest(50, 50.001));
  // Once the object has points of its own, the reference point is no longer tested.
  EXPECT_FALSE(o->PunktPunktTest(100, 200));  // the reference point no longer counts
  EXPECT_FALSE(o->PunktPunktTest(kU, kU));
}

TEST(GrafikContainerObjekt, PointListIsDistinctAndOrdered) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.c.ObjektFind("a", true, gctDefinition);
  EXPECT_TRUE(o->PunktListe().empty());
  o->PunktAdd(z.P({5, 5}));
  o->LinieAdd(z.L({0, 0}, {5, 5}));
  o->FlaecheAdd(z.Flaeche(Rechteck(0, 0, 1, 1)));
  // Points are listed in order of first appearance: the free point, the line's ends, then the ring
  // corners. (5,5) and (0,0) are not repeated.
  const std::vector<TGrafikContainerPunkt*> liste = o->PunktListe();
  const std::vector<TGrafikContainerPunkt*> erwartet = {z.P({5, 5}), z.P({0, 0}), z.P({1, 0}), z.P({1, 1}),
                                                         z.P({0, 1})};
  EXPECT_EQ(liste, erwartet);
}

TEST(GrafikContainerObjekt, RingsToLinesAndClear) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.c.ObjektFind("a", true, gctDefinition);
  o->LinieAdd(z.L({-5, -5}, {-6, -6}));
  o->FlaecheAdd(z.Flaeche(Rechteck(0, 0, 10, 10), {{{4, 4}, {6, 4}, {5, 6}}}));
  const TGrafikContainerLinie* lochLinie = o->FlaecheGet(0)->AussparungGet(0)->LinieGet(2);
  // 1 free line plus 4 outer and 3 hole lines give 8 free lines. The ring lines are appended after
  // the existing one in ring order, with the hole last, and the container gains no new lines.
  EXPECT_TRUE(o->UmringeZuLinien());
  EXPECT_EQ(o->GetFlaecheCount(), 0);
  ASSERT_EQ(o->GetLinieCount(), 8);
  EXPECT_EQ(o->LinieGet(1)->GetAnfang(), z.P({0, 0}));
  EXPECT_EQ(o->LinieGet(7), lochLinie);
  EXPECT_EQ(z.c.GetLinieCount(), 8);  // the container keeps every line

  // Clear: back to a fresh object; back-references removed.
  TGrafikContainerPunkt* p = z.P({7, 7});
  o->PunktAdd(p);
  o->SetVersion(gcovNeu);
  o->SetDarstellungsart("x");
  o->SetEbene("ebene");
  // Clear removes the points and lines with their back-references and resets the version,
  // Darstellungsart and box to kU. The ID and Ebene are kept.
  o->Clear();
  EXPECT_EQ(o->GetPunktCount(), 0);
  EXPECT_EQ(o->GetLinieCount(), 0);
  EXPECT_EQ(p->GetObjektCount(), 0);
  EXPECT_EQ(z.c.LinieGet(0)->GetObjektCount(), 0);
  EXPECT_EQ(o->GetVersion(), gcovBestand);
  EXPECT_EQ(o->GetDarstellungsart(), "");
  EXPECT_EQ(o->GetEbene(), "ebene");
  EXPECT_EQ(o->GetID(), "a");
  EXPECT_FALSE(o->IsValid());
  EXPECT_EQ(o->GetBOR(), kU);
}

TEST(GrafikContainerObjekt, ReduceToDuplicatedLines) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.c.ObjektFind("a", true, gctDefinition);
  TGrafikContainerLinie* ab = z.L({0, 0}, {1, 0});
  o->LinieAdd(ab);
  o->LinieAdd(z.L({1, 0}, {0, 0}));
  o->LinieAdd(z.L({1, 0}, {2, 0}));
  // ab and the reversed (1,0)-(0,0) form a duplicated pair, while (1,0)-(2,0) occurs once. Only
  // the first line of the pair remains; the container still holds all three.
  o->ReduzierenDifferenz();
  ASSERT_EQ(o->GetLinieCount(), 1);
  EXPECT_EQ(o->LinieGet(0), ab);
  EXPECT_EQ(z.c.GetLinieCount(), 3);
}

TEST(GrafikContainerObjekt, DisplayLinesAreChained) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.c.ObjektFind("a", true, gctDefinition);
  // Pieces of the chain A-B-C-D-E, some reversed, in a shuffled order, plus a loose X-Y.
  TGrafikContainerLinie* cd = z.L({2, 0}, {3, 0});
  TGrafikContainerLinie* ab = z.L({0, 0}, {1, 0});
  TGrafikContainerLinie* xy = z.L({9, 9}, {9, 8});
  TGrafikContainerLinie* cb = z.L({2, 0}, {1, 0});  // reversed
  TGrafikContainerLinie* ed = z.L({4, 0}, {3, 0});  // reversed
  for (TGrafikContainerLinie* l : {cd, ab, xy, cb, ed}) o->LinieAdd(l);
  o->AusgestaltungslinienSortieren();
  ASSERT_EQ(o->GetLinieCount(), 5);
  // C-B joins before C-D turned round, E-D is turned round and appended, A-B then goes in
  // front; X-Y joins nothing and starts a chain of its own at the end.
  const std::vector<const TGrafikContainerLinie*> erwartet = {ab, cb, cd, ed, xy};
  const std::vector<std::pair<Pt, Pt>> richtung = {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{2, 0}, {3, 0}},
                                                   {{3, 0}, {4, 0}}, {{9, 9}, {9, 8}}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o->LinieGet(i), erwartet[static_cast<std::size_t>(i)]);
    // Reversed lines are turned in place, so the same line objects now run in chain direction.
    EXPECT_EQ(o->LinieGet(i)->GetAnfang(), z.P(richtung[static_cast<std::size_t>(i)].first));
    EXPECT_EQ(o->LinieGet(i)->GetEnde(), z.P(richtung[static_cast<std::size_t>(i)].second));
  }

  TGrafikContainerObjekt* eine = z.c.ObjektFind("b", true, gctDefinition);
  eine->LinieAdd(ab);
  eine->AusgestaltungslinienSortieren();
  // A single line is left as it is.
  EXPECT_EQ(eine->GetLinieCount(), 1);
}

TEST(GrafikContainerObjekt, CopyingLinesIntoAnotherObject) {
  Zeichner quelle;
  TGrafikContainerObjekt* o = quelle.c.ObjektFind("a", true, gctDefinition);
  o->LinieAdd(quelle.L({20, 20}, {21, 21}));
  o->FlaecheAdd(quelle.Flaeche(Rechteck(0, 0, 10, 10), {Rechteck(4, 4, 6, 6)}));

  TGrafikContainer ziel;
  TGrafikContainerObjekt* geteilt = ziel.ObjektFind("a", true, gctDefinition);
  // LinienUebernehmen adds the 9 source lines (one free line, two rings of 4) to ziel. They keep
  // their source point objects, so ziel has no points and the start points are equal pointers.
  geteilt->LinienUebernehmen(&ziel, o);
  EXPECT_EQ(geteilt->GetFlaecheCount(), 1);
  EXPECT_EQ(geteilt->FlaecheGet(0)->GetAussparungCount(), 1);
  EXPECT_EQ(geteilt->GetLinieCount(), 1);
  EXPECT_EQ(ziel.GetLinieCount(), 9);
  EXPECT_EQ(ziel.GetPunktCount(), 0);
  EXPECT_EQ(geteilt->LinieGet(0)->GetAnfang(), o->LinieGet(0)->GetAnfang());
  EXPECT_TRUE(geteilt->PunktFlaechenTest(2, 2));
  EXPECT_FALSE(geteilt->PunktFlaechenTest(5, 5));

  TGrafikContainerObjekt* neu = ziel.ObjektFind("b", true, gctDefinition);
  // LinienNeuErzeugen instead creates new points in ziel: the 10 distinct corners and ends. The
  // box takes in the free line's end at 21.
  neu->LinienNeuErzeugen(&ziel, o);
  EXPECT_EQ(ziel.GetPunktCount(), 10);
  EXPECT_EQ(neu->FlaecheGet(0)->GetUmring()->LinieGet(0)->GetAnfang(), ziel.PunktFind(0, 0, false, gctDefinition));
  EXPECT_TRUE(neu->PunktFlaechenTest(2, 2));
  EXPECT_EQ(neu->GetBOR(), 21);
  // With a null source the object keeps the area it already has.
  neu->LinienNeuErzeugen(&ziel, nullptr);
  EXPECT_EQ(neu->GetFlaecheCount(), 1);
}
