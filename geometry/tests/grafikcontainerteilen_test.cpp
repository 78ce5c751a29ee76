#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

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

namespace {

// The rings of an object as text: every line's start, arc point and end, in order.
std::string RingText(const TGrafikContainerObjekt* o) {
  std::ostringstream s;
  s.precision(21);
  auto punkt = [&s](const TGrafikContainerPunkt* p) {
    if (p == nullptr)
      s << "- ";
    else
      s << static_cast<double>(p->GetR()) << ',' << static_cast<double>(p->GetH()) << ' ';
  };
  for (int i = 0; i < o->GetFlaecheCount(); ++i) {
    const TGrafikContainerFlaeche* f = o->FlaecheGet(i);
    for (int h = -1; h < f->GetAussparungCount(); ++h) {
      s << '|';
      for (const TGrafikContainerLinie* l : *(h < 0 ? f->GetUmring() : f->AussparungGet(h))) {
        punkt(l->GetAnfang());
        punkt(l->GetBogen());
        punkt(l->GetEnde());
      }
    }
  }
  s << "| free";
  for (const TGrafikContainerLinie* l : o->GetLinien()) {
    punkt(l->GetAnfang());
    punkt(l->GetEnde());
  }
  return s.str();
}

// A parcel (a star of survey coordinates) and a land use that shares a run of its corners
// and edges, has corners on its edges and within the snap distance of its corners, crosses
// it, and runs on with many short pieces; now and then with an arc.
struct Paar {
  std::vector<Pt> parzelle, nutzung;
  int iBogen = -1;  // the land use's line through an arc point, -1 for none
};

Paar PaarZiehen(std::mt19937& g) {
  std::uniform_real_distribution<double> eins(0, 1);
  const double r0 = 32456000.5, h0 = 5432000.25;
  auto runden = [](double x) { return std::round(x * 1000) / 1000; };
  Paar p;
  const int k = 4 + static_cast<int>(eins(g) * 36);
  std::vector<double> w(static_cast<size_t>(k));
  for (double& x : w) x = eins(g) * 2 * M_PI;
  std::sort(w.begin(), w.end());
  for (double a : w) {
    const double r = 20 + 40 * eins(g);
    p.parzelle.push_back({runden(r0 + r * std::cos(a)), runden(h0 + r * std::sin(a))});
  }
  // shared corners (a run of them), then corners beside, on and across the parcel's edges
  const int iVon = static_cast<int>(eins(g) * k), iLauf = 1 + static_cast<int>(eins(g) * (k / 2));
  for (int i = 0; i < iLauf; ++i) p.nutzung.push_back(p.parzelle[static_cast<size_t>((iVon + i) % k)]);
  const int n = 30 + static_cast<int>(eins(g) * 120);
  const double wStart = w[static_cast<size_t>((iVon + iLauf - 1) % k)];
  for (int i = 0; i < n; ++i) {
    const double a = wStart + (2 * M_PI - 0.3) * (i + 1) / (n + 1);
    const double z = eins(g);
    Pt q;
    if (z < 0.15) {  // on an edge of the parcel
      const Pt& a1 = p.parzelle[static_cast<size_t>(i % k)];
      const Pt& a2 = p.parzelle[static_cast<size_t>((i + 1) % k)];
      const double t = eins(g);
      q = {runden(static_cast<double>(a1.first + t * (a2.first - a1.first))),
           runden(static_cast<double>(a1.second + t * (a2.second - a1.second)))};
    } else if (z < 0.25) {  // within a few millimetres of a corner
      const Pt& a1 = p.parzelle[static_cast<size_t>(i % k)];
      q = {a1.first + (eins(g) - 0.5) * 0.004, a1.second + (eins(g) - 0.5) * 0.004};
    } else {  // around, inside or out
      const double r = z < 0.4 ? 10 + 30 * eins(g) : 55 + 20 * eins(g);
      q = {runden(r0 + r * std::cos(a)), runden(h0 + r * std::sin(a))};
    }
    if (q != p.nutzung.back()) p.nutzung.push_back(q);
  }
  if (eins(g) < 0.2) p.iBogen = static_cast<int>(eins(g) * static_cast<double>(p.nutzung.size() - 1));
  return p;
}

// The parcel split at the land use (with intersections, or only vertices and free lines) and
// the common part: the rings and lines of both and of the overlay as text.
std::string Teilen(const Paar& p, bool oSchnitt, bool oKomplett) {
  Zeichner z;
  TGrafikContainerObjekt* s = z.Objekt("S");
  s->FlaecheAdd(z.Flaeche(p.parzelle));
  TGrafikContainerObjekt* i = z.Objekt("I");
  auto f = std::make_unique<TGrafikContainerFlaeche>();
  const auto& q = p.nutzung;
  for (size_t k = 0; k < q.size(); ++k) {
    const Pt& e = q[(k + 1) % q.size()];
    if (static_cast<int>(k) == p.iBogen) {
      const Pt m{(q[k].first + e.first) / 2 + 0.3, (q[k].second + e.second) / 2 - 0.2};
      f->GetUmring()->Add(z.B(q[k], m, e));
    } else {
      f->GetUmring()->Add(z.L(q[k], e));
    }
  }
  i->FlaecheAdd(std::move(f));
  if (oKomplett) i->LinieAdd(z.L(p.parzelle[0], q[q.size() / 2]));
  std::string text = s->LinienTeilen(&z.c, i, oSchnitt, oKomplett, 1) ? "split " : "unsplit ";
  text += RingText(s) + " / " + RingText(i);
  TGrafikContainerObjekt* d = z.Objekt("D");
  d->LinienUebernehmen(&z.c, s);
  d->LinienUebernehmen(&z.c, i);
  TList masken;
  masken.Add(s);
  masken.Add(i);
  text += d->Maskierung(&z.c, &masken, true) ? " hit " : " none ";
  return text + RingText(d);
}

}  // namespace

// Splitting and overlaying real-shaped pairs through the indexes (lines near a line, points
// near a place, edges a ray may meet) gives the very same points, lines and overlay as
// looking at everything.
TEST(LinienTeilen, BoxesGiveWhatEveryPairGives) {
  std::mt19937 g(38);
  int iGeteilt = 0;
  for (int n = 0; n < 24; ++n) {
    const Paar p = PaarZiehen(g);
    const bool oSchnitt = n % 4 != 3, oKomplett = n % 5 == 4;
    GeometrieIndizesSetzen(false);
    const std::string voll = Teilen(p, oSchnitt, oKomplett);
    GeometrieIndizesSetzen(true);
    const std::string boxen = Teilen(p, oSchnitt, oKomplett);
    EXPECT_EQ(boxen, voll) << n;
    if (voll.rfind("split ", 0) == 0) ++iGeteilt;
  }
  EXPECT_TRUE(GeometrieIndizes());
  EXPECT_GT(iGeteilt, 18);
}
