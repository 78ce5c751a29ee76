#include <gtest/gtest.h>

#include <cmath>

#include "geometry/tests/zeichner.h"

using namespace testgeo;

namespace {

// Every ring line of the object, outer rings and holes.
std::vector<TGrafikContainerLinie*> RingLinien(const TGrafikContainerObjekt* o) {
  std::vector<TGrafikContainerLinie*> v;
  for (int i = 0; i < o->GetFlaecheCount(); ++i) {
    const TGrafikContainerFlaeche* f = o->FlaecheGet(i);
    v.insert(v.end(), f->GetUmring()->begin(), f->GetUmring()->end());
    for (int h = 0; h < f->GetAussparungCount(); ++h)
      v.insert(v.end(), f->AussparungGet(h)->begin(), f->AussparungGet(h)->end());
  }
  return v;
}

// Each line ends where the next starts, the last where the first starts.
bool Geschlossen(const TGrafikContainerLinieListe* r) {
  for (int i = 0; i < r->Count(); ++i)
    if (r->LinieGet(i)->GetEnde() != r->LinieGet((i + 1) % r->Count())->GetAnfang()) return false;
  return r->Count() > 0;
}

TGrafikContainerFlaeche* GetrenntesQuadrat(Zeichner& z, TGrafikContainerObjekt* o, Extended r0, Extended h0) {
  auto f = std::make_unique<TGrafikContainerFlaeche>();
  const std::vector<Pt> p = Rechteck(r0, h0, r0 + 1, h0 + 1);
  std::vector<TGrafikContainerPunkt*> q;
  for (const Pt& x : p) q.push_back(z.NeuerPunkt(x));
  for (size_t i = 0; i < 4; ++i) {
    auto l = std::make_unique<TGrafikContainerLinie>("", gctDefinition);
    l->SetAnfang(q[i]);
    l->SetEnde(q[(i + 1) % 4]);
    f->GetUmring()->Add(z.c.LinieAdd(std::move(l)));
  }
  TGrafikContainerFlaeche* roh = f.get();
  o->FlaecheAdd(std::move(f));
  return roh;
}

}  // namespace

TEST(LinienTeilen, NearCornersBecomeOnePoint) {
  Zeichner z;
  TGrafikContainerObjekt* a = z.Objekt("A");
  TGrafikContainerObjekt* b = z.Objekt("B");
  TGrafikContainerFlaeche* fa = GetrenntesQuadrat(z, a, 0, 0);
  TGrafikContainerFlaeche* fb = GetrenntesQuadrat(z, b, 1.001L, 0);  // 0.001 apart
  EXPECT_FALSE(a->LinienTeilen(&z.c, b, true, false, 1));
  // a's right side (1,0)-(1,1) and b's left side (1.001,1)-(1.001,0) share their points now.
  const TGrafikContainerLinie* rechts = fa->GetUmring()->LinieGet(1);
  const TGrafikContainerLinie* links = fb->GetUmring()->LinieGet(3);
  EXPECT_EQ(rechts->GetAnfang(), links->GetEnde());
  EXPECT_EQ(rechts->GetEnde(), links->GetAnfang());
  EXPECT_TRUE(Geschlossen(fa->GetUmring()));
  EXPECT_TRUE(Geschlossen(fb->GetUmring()));

  // Farther apart than the snap distance: nothing happens.
  Zeichner w;
  TGrafikContainerObjekt* c = w.Objekt("C");
  TGrafikContainerObjekt* d = w.Objekt("D");
  TGrafikContainerFlaeche* fc = GetrenntesQuadrat(w, c, 0, 0);
  TGrafikContainerFlaeche* fd = GetrenntesQuadrat(w, d, 1.002L, 0);
  c->LinienTeilen(&w.c, d, true, false, 1);
  EXPECT_NE(fc->GetUmring()->LinieGet(1)->GetAnfang(), fd->GetUmring()->LinieGet(3)->GetEnde());
  // With factor 2 they snap.
  c->LinienTeilen(&w.c, d, true, false, 2);
  EXPECT_EQ(fc->GetUmring()->LinieGet(1)->GetAnfang(), fd->GetUmring()->LinieGet(3)->GetEnde());
}

TEST(LinienTeilen, VertexOnAnotherLineSplitsIt) {
  Zeichner z;
  TGrafikContainerObjekt* q = z.FlaechenObjekt("Q", Rechteck(0, 0, 2, 2));
  TGrafikContainerObjekt* t = z.FlaechenObjekt("T", {{1, 0}, {1.5L, -1}, {0.5L, -1}});
  EXPECT_TRUE(q->LinienTeilen(&z.c, t, false, false, 1));
  const TGrafikContainerLinieListe* u = q->FlaecheGet(0)->GetUmring();
  ASSERT_EQ(u->Count(), 5);
  TGrafikContainerPunkt* mitte = z.P({1, 0});
  EXPECT_TRUE(Verbindet(u->LinieGet(0), z.P({0, 0}), mitte));
  EXPECT_TRUE(Verbindet(u->LinieGet(1), mitte, z.P({2, 0})));
  EXPECT_TRUE(Geschlossen(u));
  EXPECT_EQ(q->FlaecheGet(0)->GetUmring()->LinieGet(1)->GetObjektCount(), 1);  // registered with Q
  EXPECT_EQ(t->FlaecheGet(0)->GetUmring()->Count(), 3);

  // A vertex that is an end point of the other line splits nothing.
  Zeichner w;
  TGrafikContainerObjekt* a = w.FlaechenObjekt("A", Rechteck(0, 0, 2, 2));
  TGrafikContainerObjekt* b = w.FlaechenObjekt("B", {{2, 0}, {3, -1}, {3, 0}});
  EXPECT_FALSE(a->LinienTeilen(&w.c, b, true, false, 1));
  EXPECT_EQ(a->FlaecheGet(0)->GetUmring()->Count(), 4);
}

// Lines whose boxes do not meet are still snapped and split as long as they lie within the
// tolerance of each other: a vertex just beside a side splits it, one farther off does not.
TEST(LinienTeilen, VertexJustBesideALineSplitsIt) {
  struct Fall {
    Extended eAbstand, eFaktor;
    bool oGeteilt;
  };
  for (const Fall& f : {Fall{0.001L, 1, true}, Fall{0.002L, 1, false}, Fall{0.002L, 2, true}, Fall{0.01L, 2, false}}) {
    Zeichner z;
    TGrafikContainerObjekt* q = z.FlaechenObjekt("Q", Rechteck(0, 0, 2, 2));
    TGrafikContainerObjekt* t = z.FlaechenObjekt("T", {{1, -f.eAbstand}, {1.5L, -1}, {0.5L, -1}});
    EXPECT_EQ(q->LinienTeilen(&z.c, t, true, false, f.eFaktor), f.oGeteilt) << static_cast<double>(f.eAbstand);
    EXPECT_EQ(q->FlaecheGet(0)->GetUmring()->Count(), f.oGeteilt ? 5 : 4) << static_cast<double>(f.eAbstand);
  }
}

TEST(LinienTeilen, CrossingSquaresSplitAtIntersectionsOnlyWhenAsked) {
  for (bool schnitt : {false, true}) {
    Zeichner z;
    TGrafikContainerObjekt* a = z.FlaechenObjekt("A", Rechteck(0, 0, 2, 2));
    TGrafikContainerObjekt* b = z.FlaechenObjekt("B", Rechteck(1, 1, 3, 3));
    EXPECT_EQ(a->LinienTeilen(&z.c, b, schnitt, false, 1), schnitt);
    const int erwartet = schnitt ? 6 : 4;
    EXPECT_EQ(a->FlaecheGet(0)->GetUmring()->Count(), erwartet);
    EXPECT_EQ(b->FlaecheGet(0)->GetUmring()->Count(), erwartet);
    EXPECT_TRUE(Geschlossen(a->FlaecheGet(0)->GetUmring()));
    EXPECT_TRUE(Geschlossen(b->FlaecheGet(0)->GetUmring()));
    if (!schnitt) continue;
    // Both use the same point objects at the crossings (2, 1) and (1, 2).
    for (Pt x : {Pt{2, 1}, Pt{1, 2}}) {
      TGrafikContainerPunkt* p = z.c.PunktFind(x.first, x.second, false, gctDefinition);
      ASSERT_NE(p, nullptr);
      int inA = 0, inB = 0;
      for (auto* l : RingLinien(a)) inA += l->GetAnfang() == p;
      for (auto* l : RingLinien(b)) inB += l->GetAnfang() == p;
      EXPECT_EQ(inA, 1);
      EXPECT_EQ(inB, 1);
    }
  }
}

TEST(LinienTeilen, FreeLinesAndSelf) {
  // Two free lines crossing in one object, split against the object itself.
  Zeichner z;
  TGrafikContainerObjekt* o = z.Objekt("O");
  o->LinieAdd(z.L({0, 0}, {2, 2}));
  o->LinieAdd(z.L({0, 2}, {2, 0}));
  EXPECT_TRUE(o->LinienTeilen(&z.c, o, true, false, 1));
  ASSERT_EQ(o->GetLinieCount(), 4);
  TGrafikContainerPunkt* m = z.c.PunktFind(1, 1, false, gctDefinition);
  ASSERT_NE(m, nullptr);
  int enden = 0;
  for (const auto* l : o->GetLinien()) enden += (l->GetAnfang() == m) + (l->GetEnde() == m);
  EXPECT_EQ(enden, 4);
  EXPECT_FALSE(o->LinienTeilen(&z.c, nullptr, true, false, 1));

  // oKomplett: an area's ring against the other object's free lines.
  Zeichner k;
  TGrafikContainerObjekt* a = k.FlaechenObjekt("A", Rechteck(0, 0, 2, 2));
  TGrafikContainerObjekt* b = k.Objekt("B");
  b->LinieAdd(k.L({1, -1}, {1, 3}));
  EXPECT_FALSE(a->LinienTeilen(&k.c, b, true, false, 1));
  EXPECT_TRUE(a->LinienTeilen(&k.c, b, true, true, 1));
  EXPECT_EQ(a->FlaecheGet(0)->GetUmring()->Count(), 6);
  EXPECT_EQ(b->GetLinieCount(), 3);
}

TEST(LinienTeilen, SplittingArcs) {
  Zeichner z;
  TGrafikContainerObjekt* o = z.Objekt("O");
  // A half circle of radius 10 around (0, 0) from (-10, 0) over (0, 10) to (10, 0).
  TGrafikContainerLinie* l = z.B({-10, 0}, {0, 10}, {10, 0});
  o->LinieAdd(l);
  Extended mR, mH, r;
  ASSERT_TRUE(l->MittelpunktRadius(mR, mH, r));
  const Extended w = 10 / std::sqrt(Extended(2));
  EXPECT_TRUE(o->LinieTeilen(&z.c, &o->GetLinien(), z.P({w, w}), 0, l));
  ASSERT_EQ(o->GetLinieCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const TGrafikContainerLinie* teil = o->LinieGet(i);
    ASSERT_NE(teil->GetBogen(), nullptr);
    Extended tR, tH, tr;
    ASSERT_TRUE(teil->MittelpunktRadius(tR, tH, tr));
    EXPECT_NEAR(static_cast<double>(tr), static_cast<double>(r), 1e-6);
    EXPECT_NEAR(static_cast<double>(tR), 0, 1e-6);
    EXPECT_NEAR(static_cast<double>(tH), 0, 1e-6);
  }
  EXPECT_EQ(o->LinieGet(1)->GetEnde(), z.P({10, 0}));
  // Splitting at one of its own ends does nothing.
  EXPECT_FALSE(o->LinieTeilen(&z.c, &o->GetLinien(), o->LinieGet(1)->GetEnde(), 1, o->LinieGet(1)));

  // A piece whose chord is not longer than the threshold becomes straight.
  TGrafikContainerLinie* k = z.B({100, 0}, {101, 1}, {102, 0});
  o->LinieAdd(k);
  const Extended theta = 0.001L;  // 0.001 before the end: chord 0.001
  EXPECT_TRUE(o->LinieTeilen(&z.c, &o->GetLinien(), z.P({101 + std::cos(theta), std::sin(theta)}), 2, k));
  EXPECT_NE(o->LinieGet(2)->GetBogen(), nullptr);
  EXPECT_EQ(o->LinieGet(3)->GetBogen(), nullptr);
}

TEST(LinienTeilen, LineThroughArcIsSplitOnBoth) {
  Zeichner z;
  TGrafikContainerObjekt* a = z.Objekt("A");
  TGrafikContainerObjekt* b = z.Objekt("B");
  a->LinieAdd(z.B({-10, 0}, {0, 10}, {10, 0}));
  b->LinieAdd(z.L({0, -5}, {0, 20}));
  EXPECT_TRUE(a->LinienTeilen(&z.c, b, true, false, 1));
  ASSERT_EQ(a->GetLinieCount(), 2);
  ASSERT_EQ(b->GetLinieCount(), 2);
  TGrafikContainerPunkt* x = a->LinieGet(0)->GetEnde();
  EXPECT_NEAR(static_cast<double>(x->GetR()), 0, 1e-6);
  EXPECT_NEAR(static_cast<double>(x->GetH()), 10, 1e-6);
  EXPECT_EQ(b->LinieGet(0)->GetEnde(), x);
}
