// The overlay of the intersection (split at each other, copy both, mask with both) against
// an independent computation: the common part of two convex polygons by clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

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
                                         const std::vector<Pt>& iUmring) {
  Zeichner z;
  TGrafikContainerObjekt* s = z.FlaechenObjekt("S", sUmring, sLoecher);
  TGrafikContainerObjekt* r = z.FlaechenObjekt("I", iUmring);
  s->LinienTeilen(&z.c, r, true, false, 1);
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
