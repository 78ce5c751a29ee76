// The overlay of the intersection (split at each other, copy both, mask with both) against
// an independent computation: the common part of two convex polygons by clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geometry/kantenform.h"
#include "geometry/tests/zeichner.h"

using namespace testgeo;

namespace {

long double Kreuz(Pt a, Pt b, Pt p) {
  return (b.first - a.first) * (p.second - a.second) - (b.second - a.second) * (p.first - a.first);
}

// Sutherland-Hodgman: subj clipped by the convex counter-clockwise polygon clip.
std::vector<Pt> Clip(std::vector<Pt> subj, const std::vector<Pt>& clip) {
  for (size_t i = 0; i < clip.size() && !subj.empty(); ++i) {
    const Pt a = clip[i], b = clip[(i + 1) % clip.size()];
    std::vector<Pt> out;
    for (size_t j = 0; j < subj.size(); ++j) {
      const Pt p = subj[j], q = subj[(j + 1) % subj.size()];
      const long double kp = Kreuz(a, b, p), kq = Kreuz(a, b, q);
      if (kp >= 0) out.push_back(p);
      if ((kp >= 0) != (kq >= 0)) {
        const long double t = kp / (kp - kq);
        out.push_back({p.first + t * (q.first - p.first), p.second + t * (q.second - p.second)});
      }
    }
    subj = out;
  }
  return subj;
}

long double Flaeche(const std::vector<Pt>& p) {
  long double s = 0;
  for (size_t i = 0; i < p.size(); ++i)
    s += p[i].first * p[(i + 1) % p.size()].second - p[(i + 1) % p.size()].first * p[i].second;
  return s / 2;
}

bool Konvex(const std::vector<Pt>& p) {
  if (p.size() < 3) return false;
  for (size_t i = 0; i < p.size(); ++i)
    if (Kreuz(p[i], p[(i + 1) % p.size()], p[(i + 2) % p.size()]) <= 1e-9) return false;
  return true;
}

// Points on a circle in counter-clockwise order, on the integer grid or with 3 decimals.
std::vector<Pt> Polygon(std::mt19937& g, bool ganzzahlig) {
  std::uniform_real_distribution<double> mitte(20, 80), radius(5, 30), winkel(0, 2 * 3.14159265358979);
  std::uniform_int_distribution<int> anzahl(3, 7);
  const double cr = mitte(g), ch = mitte(g), r = radius(g);
  std::vector<double> w(static_cast<size_t>(anzahl(g)));
  for (double& x : w) x = winkel(g);
  std::sort(w.begin(), w.end());
  std::vector<Pt> p;
  for (double a : w) {
    const double f = ganzzahlig ? 1 : 1000;
    const Pt q{std::round((cr + r * std::cos(a)) * f) / f, std::round((ch + r * std::sin(a)) * f) / f};
    if (p.empty() || p.back() != q) p.push_back(q);
  }
  return p;
}

// The common part as the intersection test makes it: S split at I, both copied into D, D
// masked with both. Whether D got areas, and their total area (0 without).
std::pair<bool, long double> Ueberlagern(const std::vector<Pt>& sUmring, const std::vector<std::vector<Pt>>& sLoecher,
                                         const std::vector<Pt>& iUmring, Extended eDifferenzFaktor = 1) {
  Zeichner z;
  TGrafikContainerObjekt* s = z.FlaechenObjekt("S", sUmring, sLoecher);
  TGrafikContainerObjekt* r = z.FlaechenObjekt("I", iUmring);
  s->LinienTeilen(&z.c, r, true, false, eDifferenzFaktor);
  TGrafikContainerObjekt* d = z.Objekt("D");
  d->LinienUebernehmen(&z.c, s);
  d->LinienUebernehmen(&z.c, r);
  TList masken;
  masken.Add(s);
  masken.Add(r);
  const bool treffer = d->Maskierung(&z.c, &masken, true);
  return {treffer, treffer ? Gesamtflaeche(d) : 0};
}

}  // namespace

TEST(Ueberlagerung, MatchesClippingOfConvexPolygons) {
  std::mt19937 g(42);
  int ueberlappend = 0, getrennt = 0;
  for (int i = 0; i < 700; ++i) {
    const auto a = Polygon(g, i % 2 == 1), b = Polygon(g, i % 2 == 1);
    if (!Konvex(a) || !Konvex(b) || Flaeche(a) < 1 || Flaeche(b) < 1) continue;
    const auto gemeinsam = Clip(a, b);
    const long double soll = gemeinsam.size() >= 3 ? Flaeche(gemeinsam) : 0;

    const auto [treffer, ist] = Ueberlagern(a, {}, b);
    if (soll < 0.01) {
      ++getrennt;
      EXPECT_LT(ist, 0.01) << i;
      continue;
    }
    ++ueberlappend;
    EXPECT_TRUE(treffer) << i;
    // Intersection points are rounded to 3 decimals by the area calculation.
    EXPECT_NEAR(static_cast<double>(ist), static_cast<double>(soll), 0.02 + 1e-3 * static_cast<double>(soll)) << i;
  }
  EXPECT_GT(ueberlappend, 100);
  EXPECT_GT(getrennt, 100);
}

TEST(Ueberlagerung, AreaWithHoleAgainstConvexPolygons) {
  // The outer ring and the hole both counter-clockwise, as the import leaves them.
  const std::vector<Pt> aussen = Rechteck(30, 30, 70, 70), loch = Rechteck(45, 45, 55, 55);
  std::mt19937 g(7);
  int geprueft = 0;
  for (int i = 0; i < 600; ++i) {
    const auto b = Polygon(g, i % 2 == 1);
    if (!Konvex(b) || Flaeche(b) < 1) continue;
    const auto c1 = Clip(aussen, b), c2 = Clip(loch, b);
    const long double soll = (c1.size() >= 3 ? Flaeche(c1) : 0) - (c2.size() >= 3 ? Flaeche(c2) : 0);
    const long double ist = Ueberlagern(aussen, {loch}, b).second;
    EXPECT_NEAR(static_cast<double>(ist), static_cast<double>(soll), 0.02 + 1e-3 * static_cast<double>(soll)) << i;
    ++geprueft;
  }
  EXPECT_GT(geprueft, 300);
}

// Star-shaped parcels with spikes, as surveys leave them, against rectangles: the common
// part may be cut out between several crossings of each edge. The subject may be concave;
// clipping by the convex rectangle still gives the common area.
TEST(Ueberlagerung, ConcavePolygonsAgainstRectangles) {
  std::mt19937 g(11);
  std::uniform_real_distribution<double> mitte(40, 60), radius(8, 30), breite(5, 60);
  std::uniform_int_distribution<int> anzahl(6, 28);
  int ueberlappend = 0;
  for (int i = 0; i < 300; ++i) {
    std::vector<Pt> a;
    const double cr = mitte(g), ch = mitte(g);
    const int n = anzahl(g);
    for (int k = 0; k < n; ++k) {
      const double w = 2 * 3.14159265358979 * k / n, r = radius(g);
      a.push_back({std::round((cr + r * std::cos(w)) * 1000) / 1000, std::round((ch + r * std::sin(w)) * 1000) / 1000});
    }
    const double r0 = mitte(g) - breite(g), h0 = mitte(g) - breite(g);
    const std::vector<Pt> b = Rechteck(std::round(r0), std::round(h0), std::round(r0 + 2 * breite(g)), std::round(h0 + 2 * breite(g)));
    const auto gemeinsam = Clip(a, b);
    const long double soll = gemeinsam.size() >= 3 ? Flaeche(gemeinsam) : 0;

    const auto [treffer, ist] = Ueberlagern(b, {}, a);
    if (soll < 1) continue;
    ++ueberlappend;
    EXPECT_TRUE(treffer) << i;
    EXPECT_NEAR(static_cast<double>(ist), static_cast<double>(soll), 0.02 + 1e-3 * static_cast<double>(soll)) << i;
  }
  EXPECT_GT(ueberlappend, 100);
}

namespace {

long double Mm(long double v) { return std::round(v * 1000) / 1000; }

// A star-shaped parcel around (50, 50) with 5 to 29 corners 20 to 60 m out.
std::vector<Pt> Stern(std::mt19937& g) {
  std::uniform_real_distribution<double> winkel(0, 2 * 3.14159265358979), radius(20, 60);
  std::uniform_int_distribution<int> anzahl(5, 29);
  std::vector<double> w(static_cast<size_t>(anzahl(g)));
  for (double& x : w) x = winkel(g);
  std::sort(w.begin(), w.end());
  std::vector<Pt> p;
  for (double a : w) {
    const double r = radius(g);
    p.push_back({Mm(50 + r * std::cos(a)), Mm(50 + r * std::sin(a))});
  }
  return p;
}

// The land use beside it, as surveys draw it: from a point on the parcel's edge a (rounded
// to millimetres, so a little inside or outside it) along the parcel's corners backwards to
// a point on the edge b, then out and back around the parcel far outside. The two points on
// the edges may be moved towards the parcel's centre.
std::vector<Pt> Nachbar(const std::vector<Pt>& p, size_t a, size_t b, double ta, double tb, double einwaerts) {
  const size_t n = p.size();
  auto aufKante = [&](size_t i, double t) {
    const Pt u = p[i], v = p[(i + 1) % n];
    const long double x = u.first + t * (v.first - u.first), y = u.second + t * (v.second - u.second);
    const long double d = std::hypot(x - 50, y - 50);
    return Pt{Mm(x - einwaerts * (x - 50) / d), Mm(y - einwaerts * (y - 50) / d)};
  };
  auto aussen = [](Pt q, double r) {
    const double w = std::atan2(static_cast<double>(q.second) - 50, static_cast<double>(q.first) - 50);
    return Pt{Mm(50 + r * std::cos(w)), Mm(50 + r * std::sin(w))};
  };
  const Pt s = aufKante(a, ta), e = aufKante(b, tb);
  std::vector<Pt> q{s};
  for (size_t i = a; i != b; i = (i + n - 1) % n) q.push_back(p[i]);
  q.push_back(e);
  // Back at 80 m, from the angle of e to the angle of s.
  const double we = std::atan2(static_cast<double>(e.second) - 50, static_cast<double>(e.first) - 50);
  double ws = std::atan2(static_cast<double>(s.second) - 50, static_cast<double>(s.first) - 50);
  while (ws < we) ws += 2 * 3.14159265358979;
  for (int k = 0; k <= 8; ++k) {
    const double w = we + (ws - we) * k / 8;
    q.push_back({Mm(50 + 80 * std::cos(w)), Mm(50 + 80 * std::sin(w))});
  }
  q.push_back(aussen(s, 70));
  return q;
}

bool KlarGetrennt(const std::vector<Pt>& a, const std::vector<Pt>& b) {
  Zeichner za, zb;
  TKantenform ka, kb;
  EXPECT_TRUE(ka.Lesen(za.FlaechenObjekt("A", a)));
  EXPECT_TRUE(kb.Lesen(zb.FlaechenObjekt("B", b)));
  return TKantenform::KlarGetrennt(ka, kb);
}

}  // namespace

// The quick decision that two areas have no common part must never contradict the overlay,
// in either pass: neighbours that share corners and edges and meet each other's edges at
// rounded points, and convex polygons anywhere.
TEST(Ueberlagerung, PlainlyApartFindsNoCommonArea) {
  std::mt19937 g(5);
  int nachbarnGetrennt = 0, nachbarn = 0;
  for (int i = 0; i < 300; ++i) {
    const auto p = Stern(g);
    std::uniform_int_distribution<size_t> ecke(0, p.size() - 1);
    std::uniform_real_distribution<double> t(0.05, 0.95);
    const size_t a = ecke(g);
    const size_t b = (a + p.size() - 2 - ecke(g) % (p.size() - 2)) % p.size();
    const double ta = t(g), tb = t(g);
    // On the edges as rounding leaves them, and a little and clearly inside the parcel.
    for (const double einwaerts : {0.0, 0.0008, 0.0015, 0.003, 0.02}) {
      const auto q = Nachbar(p, a, b, ta, tb, einwaerts);
      const bool getrennt = KlarGetrennt(p, q);
      EXPECT_EQ(getrennt, KlarGetrennt(q, p)) << i;
      if (einwaerts == 0) {
        ++nachbarn;
        nachbarnGetrennt += getrennt;
      }
      if (!getrennt) continue;
      for (const Extended f : {1.0L, 2.0L}) {
        EXPECT_FALSE(Ueberlagern(p, {}, q, f).first) << i << " " << einwaerts << " factor " << static_cast<double>(f);
        EXPECT_FALSE(Ueberlagern(q, {}, p, f).first) << i << " " << einwaerts << " factor " << static_cast<double>(f);
      }
    }
  }
  // Most neighbours are told apart at once.
  EXPECT_GT(nachbarnGetrennt, nachbarn * 9 / 10);

  int konvexGetrennt = 0;
  for (int i = 0; i < 600; ++i) {
    const auto a = Polygon(g, i % 2 == 1), b = Polygon(g, i % 2 == 1);
    if (!Konvex(a) || !Konvex(b) || Flaeche(a) < 1 || Flaeche(b) < 1) continue;
    if (!KlarGetrennt(a, b)) continue;
    ++konvexGetrennt;
    const auto gemeinsam = Clip(a, b);
    EXPECT_LT(gemeinsam.size() >= 3 ? Flaeche(gemeinsam) : 0, 1e-6) << i;
    for (const Extended f : {1.0L, 2.0L}) EXPECT_FALSE(Ueberlagern(a, {}, b, f).first) << i;
  }
  EXPECT_GT(konvexGetrennt, 50);
}
