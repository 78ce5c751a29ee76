// Checks areas and point-in-area answers against GEOS on random polygons.
//
// Straight rings: random simple polygons (star-shaped around a centre, some on an integer
// grid so that rays run along edges and through vertices), in small and in survey-sized
// coordinates, some with a hole. Every coordinate has 3 decimals, as the testers round to 3.
// Only points farther than twice the boundary tolerance from the boundary are classified;
// points on the boundary (within rounding) must be reported as such.
//
// Arcs: convex polygons whose edges become arcs bulging out or in; GEOS sees the arcs as
// finely divided polylines, and the areas are also checked against the closed form of the
// circular segments.
#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "geometry/grafikcontainer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The boundary tolerance of a tester with 3 decimals: 1.21 * sqrt 2 / 1000.
const double kToleranz = std::sqrt(2.9282) / 1000;

struct Pt {
  double r, h;
};

double Runden3(double x) { return std::round(x * 1000) / 1000; }

void GeosMeldung(const char*, void*) {}

class Geos {
 public:
  Geos() : h_(GEOS_init_r()) {
    GEOSContext_setNoticeMessageHandler_r(h_, GeosMeldung, nullptr);
    GEOSContext_setErrorMessageHandler_r(h_, GeosMeldung, nullptr);
  }
  ~Geos() { GEOS_finish_r(h_); }
  GEOSContextHandle_t operator()() const { return h_; }

 private:
  GEOSContextHandle_t h_;
};

// Owns one GEOS geometry.
class Geom {
 public:
  Geom(GEOSContextHandle_t h, GEOSGeometry* g) : h_(h), g_(g) {}
  Geom(const Geom&) = delete;
  ~Geom() {
    if (g_ != nullptr) GEOSGeom_destroy_r(h_, g_);
  }
  GEOSGeometry* get() const { return g_; }
  GEOSGeometry* release() {
    GEOSGeometry* g = g_;
    g_ = nullptr;
    return g;
  }

 private:
  GEOSContextHandle_t h_;
  GEOSGeometry* g_;
};

GEOSGeometry* GeosRing(GEOSContextHandle_t h, const std::vector<Pt>& pts) {
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size() + 1), 2);
  for (size_t i = 0; i <= pts.size(); ++i) {
    const Pt& p = pts[i % pts.size()];
    GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), p.r, p.h);
  }
  return GEOSGeom_createLinearRing_r(h, seq);
}

GEOSGeometry* GeosPolygon(GEOSContextHandle_t h, const std::vector<Pt>& aussen, const std::vector<std::vector<Pt>>& loecher) {
  std::vector<GEOSGeometry*> innen;
  for (const auto& l : loecher) innen.push_back(GeosRing(h, l));
  return GEOSGeom_createPolygon_r(h, GeosRing(h, aussen), innen.data(), static_cast<unsigned>(innen.size()));
}

// Star-shaped polygon around c: sorted random angles, random radii; counter-clockwise.
std::vector<Pt> Sternpolygon(std::mt19937_64& rnd, Pt c, double rMin, double rMax, int n, double raster) {
  std::uniform_real_distribution<double> winkel(0, 2 * kPi), radius(rMin, rMax);
  std::vector<double> w(static_cast<size_t>(n));
  for (double& x : w) x = winkel(rnd);
  std::sort(w.begin(), w.end());
  std::vector<Pt> pts;
  for (double a : w) {
    const double r = radius(rnd);
    double pr = c.r + r * std::cos(a), ph = c.h + r * std::sin(a);
    if (raster > 0) {
      pr = c.r + std::round((pr - c.r) / raster) * raster;
      ph = c.h + std::round((ph - c.h) / raster) * raster;
    }
    pts.push_back({Runden3(pr), Runden3(ph)});
  }
  // Neighbours that fell onto one raster point make one vertex.
  std::vector<Pt> ohne;
  for (const Pt& p : pts)
    if (ohne.empty() || p.r != ohne.back().r || p.h != ohne.back().h) ohne.push_back(p);
  while (ohne.size() > 1 && ohne.front().r == ohne.back().r && ohne.front().h == ohne.back().h) ohne.pop_back();
  return ohne;
}

// Adds a ring of straight lines (the polygon's points in the order given) to the list.
void RingBauen(TGrafikContainer& c, TGrafikContainerLinieListe* ring, const std::vector<Pt>& pts) {
  for (size_t i = 0; i < pts.size(); ++i) {
    const Pt& a = pts[i];
    const Pt& e = pts[(i + 1) % pts.size()];
    auto l = std::make_unique<TGrafikContainerLinie>("", gctDefinition);
    l->SetAnfang(c.PunktFind(a.r, a.h, true, gctDefinition));
    l->SetEnde(c.PunktFind(e.r, e.h, true, gctDefinition));
    ring->Add(c.LinieAdd(std::move(l)));
  }
}

// A number as text, without the C locale.
std::string Z(double x, int nachkomma = 3) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, nachkomma);
  return std::string(buf, r.ptr);
}
std::string Z(int x) { return std::to_string(x); }

// Reports the first ten disagreements and counts all of them.
class Protokoll {
 public:
  void Fehler(const std::string& text) {
    if (++anzahl_ <= 10) ADD_FAILURE() << text;
  }
  int Anzahl() const { return anzahl_; }

 private:
  int anzahl_ = 0;
};

}  // namespace

// Kinds of straight polygons: 0 small coordinates, 1 survey-sized, 2 on an integer grid,
// 3 with a hole. 2,500 polygons of each kind.
class GeosOrakelGerade : public testing::TestWithParam<int> {};

TEST_P(GeosOrakelGerade, AreaAndPointInArea) {
  Geos geos;
  const GEOSContextHandle_t h = geos();
  const int art = GetParam();
  std::mt19937_64 rnd(20261212 + static_cast<unsigned>(art));
  std::uniform_real_distribution<double> eins(0, 1);
  Protokoll fehler;
  int polygone = 0, klassifiziert = 0, innen = 0, rand = 0, ungueltig = 0;

  while (polygone < 2500) {
    const Pt c = art == 1 ? Pt{32500000 + Runden3(eins(rnd) * 100000), 5600000 + Runden3(eins(rnd) * 100000)}
                          : Pt{Runden3(eins(rnd) * 100), Runden3(eins(rnd) * 100)};
    const int n = 3 + static_cast<int>(eins(rnd) * (art == 2 ? 12 : 21));
    const double rMax = art == 2 ? 8 : 5 + eins(rnd) * 200;
    std::vector<Pt> aussen = Sternpolygon(rnd, c, rMax * 0.2, rMax, n, art == 2 ? 1.0 : 0);
    if (aussen.size() < 3) continue;
    std::vector<std::vector<Pt>> loecher;
    if (art == 3) {
      std::vector<Pt> loch;
      for (auto it = aussen.rbegin(); it != aussen.rend(); ++it)  // clockwise
        loch.push_back({Runden3(c.r + 0.4 * (it->r - c.r)), Runden3(c.h + 0.4 * (it->h - c.h))});
      loecher.push_back(loch);
    }
    if (eins(rnd) < 0.5) std::reverse(aussen.begin(), aussen.end());  // clockwise outline

    Geom poly(h, GeosPolygon(h, aussen, loecher));
    double geosGesamt = 0;
    GEOSArea_r(h, poly.get(), &geosGesamt);
    if (GEOSisValid_r(h, poly.get()) != 1 || geosGesamt < 0.01) {  // not simple, or collinear on the grid
      ++ungueltig;
      continue;
    }
    ++polygone;
    Geom grenze(h, GEOSBoundary_r(h, poly.get()));
    const GEOSPreparedGeometry* vorbereitet = GEOSPrepare_r(h, poly.get());

    TGrafikContainer container;
    TGrafikContainerObjekt* objekt = container.ObjektFind("o", true, gctDefinition);
    auto flaeche = std::make_unique<TGrafikContainerFlaeche>();
    RingBauen(container, flaeche->GetUmring(), aussen);
    for (const auto& l : loecher) RingBauen(container, flaeche->AussparungAdd(), l);

    // Area of the outline: signed, positive counter-clockwise.
    Geom nurAussen(h, GeosPolygon(h, aussen, {}));
    double geosFlaeche = 0;
    GEOSArea_r(h, nurAussen.get(), &geosFlaeche);
    char ccw = 0;
    GEOSCoordSeq_isCCW_r(h, GEOSGeom_getCoordSeq_r(h, GEOSGetExteriorRing_r(h, nurAussen.get())), &ccw);
    const Extended flaecheRing = flaeche->GetUmring()->Flaeche();
    const double erwartet = ccw ? geosFlaeche : -geosFlaeche;
    if (std::fabs(static_cast<double>(flaecheRing) - erwartet) > 1e-9 * std::fabs(erwartet) + 1e-6)
      fehler.Fehler("polygon " + Z(polygone) + ": area " + Z(static_cast<double>(flaecheRing), 9) + ", GEOS " +
                    Z(erwartet, 9));
    flaeche->GetUmring()->PruefeRichtung();
    if (!(flaeche->GetUmring()->Flaeche() > 0))
      fehler.Fehler("polygon " + Z(polygone) + ": PruefeRichtung left it clockwise");

    objekt->FlaecheAdd(std::move(flaeche));
    const std::unique_ptr<TFLTestListe> tests = objekt->FLTestListe();

    double bR0, bH0, bR1, bH1;
    GEOSGeom_getXMin_r(h, poly.get(), &bR0);
    GEOSGeom_getYMin_r(h, poly.get(), &bH0);
    GEOSGeom_getXMax_r(h, poly.get(), &bR1);
    GEOSGeom_getYMax_r(h, poly.get(), &bH1);
    const double rasterR = art == 2 ? 0.5 : 0;
    for (int k = 0; k < 4; ++k) {
      double pr = bR0 - 2 + eins(rnd) * (bR1 - bR0 + 4);
      double ph = bH0 - 2 + eins(rnd) * (bH1 - bH0 + 4);
      if (rasterR > 0) {  // on the half grid: rays through vertices and along edges
        pr = c.r + std::round((pr - c.r) / rasterR) * rasterR;
        ph = c.h + std::round((ph - c.h) / rasterR) * rasterR;
      }
      pr = Runden3(pr);
      ph = Runden3(ph);
      Geom punkt(h, GEOSGeom_createPointFromXY_r(h, pr, ph));
      double abstand = 0;
      GEOSDistance_r(h, punkt.get(), grenze.get(), &abstand);
      if (abstand <= 2 * kToleranz) continue;
      ++klassifiziert;
      const bool geosInnen = GEOSPreparedContains_r(h, vorbereitet, punkt.get()) == 1;
      innen += geosInnen;
      const PunktFlaecheOption ort = TGrafikContainerObjekt::FLTest(tests.get(), pr, ph);
      if (ort != (geosInnen ? pfoInnen : pfoAussen))
        fehler.Fehler("polygon " + Z(polygone) + ": point (" + Z(pr) + ", " + Z(ph) + ") gives " +
                      Z(static_cast<int>(ort)) + ", GEOS inside " + Z(geosInnen));
    }

    // A point on a random edge, on 3 decimals: within rounding of the boundary.
    const size_t i = static_cast<size_t>(eins(rnd) * static_cast<double>(aussen.size())) % aussen.size();
    const Pt& a = aussen[i];
    const Pt& e = aussen[(i + 1) % aussen.size()];
    const double t = eins(rnd);
    const double pr = Runden3(a.r + t * (e.r - a.r)), ph = Runden3(a.h + t * (e.h - a.h));
    ++rand;
    const PunktFlaecheOption ort = TGrafikContainerObjekt::FLTest(tests.get(), pr, ph);
    if (ort != pfoUmring)
      fehler.Fehler("polygon " + Z(polygone) + ": boundary point (" + Z(pr) + ", " + Z(ph) + ") gives " +
                    Z(static_cast<int>(ort)));

    GEOSPreparedGeom_destroy_r(h, vorbereitet);
  }
  EXPECT_EQ(fehler.Anzahl(), 0);
  // The random polygons must exercise both answers.
  EXPECT_GT(klassifiziert, 5000);
  EXPECT_GT(innen, klassifiziert / 10);
  EXPECT_LT(innen, klassifiziert * 9 / 10);
  std::cout << Z(polygone) + " polygons (" + Z(ungueltig) + " skipped), " + Z(klassifiziert) +
                   " points classified (" + Z(innen) + " inside), " + Z(rand) + " boundary points\n";
}

INSTANTIATE_TEST_SUITE_P(Arten, GeosOrakelGerade, testing::Values(0, 1, 2, 3));

namespace {

// An arc edge of a test polygon: from a to e through the arc point m, on the circle
// around z with radius r (positive counter-clockwise from a to e).
struct Bogen {
  Pt a, m, e, z;
  double radius;  // signed as the container reports it
};

// Points along the arc from a to e (a excluded, e included).
std::vector<Pt> Unterteilen(const Bogen& b, int n) {
  const double r = std::hypot(b.a.r - b.z.r, b.a.h - b.z.h);
  const double wa = std::atan2(b.a.h - b.z.h, b.a.r - b.z.r);
  double we = std::atan2(b.e.h - b.z.h, b.e.r - b.z.r);
  // Counter-clockwise (math sense) when the radius is positive.
  if (b.radius > 0) {
    while (we <= wa) we += 2 * kPi;
  } else {
    while (we >= wa) we -= 2 * kPi;
  }
  std::vector<Pt> pts;
  for (int k = 1; k <= n; ++k) {
    const double w = wa + (we - wa) * k / n;
    pts.push_back(k == n ? b.e : Pt{b.z.r + r * std::cos(w), b.z.h + r * std::sin(w)});
  }
  return pts;
}

double Strecke(Pt p, Pt a, Pt e) {
  const double dr = e.r - a.r, dh = e.h - a.h, l2 = dr * dr + dh * dh;
  const double t = l2 > 0 ? std::clamp(((p.r - a.r) * dr + (p.h - a.h) * dh) / l2, 0.0, 1.0) : 0;
  return std::hypot(p.r - a.r - t * dr, p.h - a.h - t * dh);
}

// Distance of p from the outline: from each straight edge (radius 0), and from each arc
// (radially when p lies within the arc's sweep, else from its nearer end).
double Randabstand(Pt p, const std::vector<Bogen>& kanten) {
  double d = 1e300;
  for (const Bogen& b : kanten) {
    if (b.radius == 0) {
      d = std::min(d, Strecke(p, b.a, b.e));
      continue;
    }
    const double wa = std::atan2(b.a.h - b.z.h, b.a.r - b.z.r);
    const double we = std::atan2(b.e.h - b.z.h, b.e.r - b.z.r);
    const double wp = std::atan2(p.h - b.z.h, p.r - b.z.r);
    auto norm = [](double w) { return std::fmod(std::fmod(w, 2 * kPi) + 2 * kPi, 2 * kPi); };
    const bool drin = b.radius > 0 ? norm(wp - wa) <= norm(we - wa) : norm(wa - wp) <= norm(wa - we);
    const double r = std::fabs(b.radius);
    d = std::min(d, drin ? std::fabs(std::hypot(p.r - b.z.r, p.h - b.z.h) - r)
                         : std::min(std::hypot(p.r - b.a.r, p.h - b.a.h), std::hypot(p.r - b.e.r, p.h - b.e.h)));
  }
  return d;
}

}  // namespace

// Small (false) or survey-sized (true) coordinates; 150 polygons each.
class GeosOrakelBogen : public testing::TestWithParam<bool> {};

TEST_P(GeosOrakelBogen, AreaAndPointInArea) {
  Geos geos;
  const GEOSContextHandle_t h = geos();
  const bool gross = GetParam();
  std::mt19937_64 rnd(gross ? 8 : 7);
  std::uniform_real_distribution<double> eins(0, 1);
  Protokoll fehler;
  int polygone = 0, klassifiziert = 0, innen = 0;

  while (polygone < 150) {
    // A convex polygon on a circle, counter-clockwise.
    const Pt c = gross ? Pt{32500000 + Runden3(eins(rnd) * 1000), 5600000 + Runden3(eins(rnd) * 1000)}
                       : Pt{Runden3(eins(rnd) * 100), Runden3(eins(rnd) * 100)};
    const double R = 5 + eins(rnd) * 60;
    const int n = 3 + static_cast<int>(eins(rnd) * 8);
    std::vector<Pt> ecken = Sternpolygon(rnd, c, R, R, n, 0);
    if (ecken.size() < 3) continue;

    TGrafikContainer container;
    TGrafikContainerLinieListe ring;
    std::vector<Pt> fein;       // the outline divided finely for GEOS
    std::vector<Bogen> kanten;  // the outline exactly; straight edges with radius 0
    Extended segmente = 0;   // closed form: sum of the signed circular segments
    for (size_t i = 0; i < ecken.size(); ++i) {
      const Pt a = ecken[i], e = ecken[(i + 1) % ecken.size()];
      auto l = std::make_unique<TGrafikContainerLinie>("", gctDefinition);
      l->SetAnfang(container.PunktFind(a.r, a.h, true, gctDefinition));
      l->SetEnde(container.PunktFind(e.r, e.h, true, gctDefinition));
      const double wahl = eins(rnd);
      if (wahl < 0.3) {  // straight
        fein.push_back(e);
        kanten.push_back({a, a, e, a, 0});
        ring.Add(container.LinieAdd(std::move(l)));
        continue;
      }
      // Radius at least half the chord; bulging out (right of the chord for a
      // counter-clockwise ring) or in.
      const double sehne = std::hypot(e.r - a.r, e.h - a.h);
      const double r = sehne / 2 * (1 + eins(rnd) * (eins(rnd) < 0.3 ? 0.2 : 3));
      const bool aussenBogen = wahl < 0.75;
      const double ur = (e.r - a.r) / sehne, uh = (e.h - a.h) / sehne;
      const double nr = uh, nh = -ur;  // right of the chord
      const double seite = aussenBogen ? 1 : -1;
      const double pfeil = r - std::sqrt(std::max(0.0, r * r - sehne * sehne / 4));
      const Pt mitte{(a.r + e.r) / 2, (a.h + e.h) / 2};
      Bogen b;
      b.a = a;
      b.e = e;
      b.m = {mitte.r + seite * pfeil * nr, mitte.h + seite * pfeil * nh};
      b.z = {mitte.r - seite * (r - pfeil) * nr, mitte.h - seite * (r - pfeil) * nh};
      b.radius = aussenBogen ? r : -r;
      l->SetBogen(container.PunktFind(b.m.r, b.m.h, true, gctBogen));
      for (const Pt& p : Unterteilen(b, 600)) fein.push_back(p);
      kanten.push_back(b);
      const double alpha = 2 * std::asin(std::min(1.0, sehne / (2 * r)));
      segmente += seite * r * r * (alpha - std::sin(alpha)) / 2;
      ring.Add(container.LinieAdd(std::move(l)));
    }
    Geom poly(h, GeosPolygon(h, fein, {}));
    // Inward arcs may cross other edges, or turn the whole outline inside out.
    char ccw = 0;
    if (GEOSisValid_r(h, poly.get()) != 1 ||
        GEOSCoordSeq_isCCW_r(h, GEOSGeom_getCoordSeq_r(h, GEOSGetExteriorRing_r(h, poly.get())), &ccw) != 1 || !ccw)
      continue;
    ++polygone;

    double geosFlaeche = 0, sehnenFlaeche = 0;
    GEOSArea_r(h, poly.get(), &geosFlaeche);
    Geom sehnen(h, GeosPolygon(h, ecken, {}));
    GEOSArea_r(h, sehnen.get(), &sehnenFlaeche);
    const double geschlossen = sehnenFlaeche + static_cast<double>(segmente);
    const Extended flaeche = ring.Flaeche();
    if (std::fabs(static_cast<double>(flaeche) - geschlossen) > 1e-9 * geschlossen + 1e-5)
      fehler.Fehler("arc polygon " + Z(polygone) + ": area " + Z(static_cast<double>(flaeche), 9) +
                    ", closed form " + Z(geschlossen, 9));
    if (std::fabs(geosFlaeche - geschlossen) > 1e-5 * geschlossen)
      fehler.Fehler("arc polygon " + Z(polygone) + ": GEOS " + Z(geosFlaeche, 9) + ", closed form " +
                    Z(geschlossen, 9));

    const std::unique_ptr<TPunktFlaechenTest> test = ring.FlaechentestCreate({pfoInnen});
    const GEOSPreparedGeometry* vorbereitet = GEOSPrepare_r(h, poly.get());
    double bR0, bH0, bR1, bH1;
    GEOSGeom_getXMin_r(h, poly.get(), &bR0);
    GEOSGeom_getYMin_r(h, poly.get(), &bH0);
    GEOSGeom_getXMax_r(h, poly.get(), &bR1);
    GEOSGeom_getYMax_r(h, poly.get(), &bH1);
    for (int k = 0; k < 30; ++k) {
      const double pr = Runden3(bR0 - 1 + eins(rnd) * (bR1 - bR0 + 2));
      const double ph = Runden3(bH0 - 1 + eins(rnd) * (bH1 - bH0 + 2));
      if (Randabstand({pr, ph}, kanten) <= 2 * kToleranz) continue;
      Geom punkt(h, GEOSGeom_createPointFromXY_r(h, pr, ph));
      ++klassifiziert;
      const bool geosInnen = GEOSPreparedContains_r(h, vorbereitet, punkt.get()) == 1;
      innen += geosInnen;
      PunktFlaecheOption ort = pfoHuelle;
      if (!test->Ort(pr, ph, ort) || ort != (geosInnen ? pfoInnen : pfoAussen))
        fehler.Fehler("arc polygon " + Z(polygone) + ": point (" + Z(pr) + ", " + Z(ph) + ") gives " +
                      Z(static_cast<int>(ort)) + ", GEOS inside " + Z(geosInnen));
    }
    GEOSPreparedGeom_destroy_r(h, vorbereitet);
  }
  EXPECT_EQ(fehler.Anzahl(), 0);
  EXPECT_GT(innen, klassifiziert / 10);
  EXPECT_LT(innen, klassifiziert * 9 / 10);
  std::cout << Z(polygone) + " arc polygons, " + Z(klassifiziert) + " points classified (" + Z(innen) + " inside)\n";
}

INSTANTIATE_TEST_SUITE_P(Koordinaten, GeosOrakelBogen, testing::Bool());
