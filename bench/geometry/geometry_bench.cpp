// Point in area and area computation on one parcel of 1,000 vertices in survey
// coordinates, measured beside GEOS on the same input in the same run. After the runs the
// program prints each pair of figures and their ratio, peer time / our time (GEOS / ours:
// above 1 means ours is faster).
//
// Point in area: TPunktFlaechenTest (prepared once, as the container's object tests use
// it) against GEOSContains on the plain polygon and on a prepared polygon.
// Area: TFlaechenberechnung on a filled calculator, and filled anew from the coordinates,
// against GEOSArea, and GEOSArea of a polygon built anew from the coordinates.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <charconv>
#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "geometry/flaechenberechnung.h"
#include "geometry/flatest.h"

namespace {

struct Pt {
  double r, h;
};

double Runden3(double x) { return std::round(x * 1000) / 1000; }

// A star-shaped parcel of n vertices around a survey position, counter-clockwise, and
// query points spread over its bounding box.
struct Daten {
  std::vector<Pt> parzelle;
  std::vector<Pt> punkte;
  GEOSContextHandle_t h = nullptr;
  GEOSGeometry* polygon = nullptr;
  const GEOSPreparedGeometry* vorbereitet = nullptr;
  std::vector<GEOSGeometry*> geosPunkte;

  Daten() {
    std::mt19937_64 rnd(1000);
    std::uniform_real_distribution<double> eins(0, 1);
    const Pt c{32500000.0 + 1234.567, 5600000.0 + 8765.432};
    const int n = 1000;
    for (int i = 0; i < n; ++i) {
      const double w = 2 * M_PI * i / n;
      const double r = 60 + 25 * eins(rnd);
      parzelle.push_back({Runden3(c.r + r * std::cos(w)), Runden3(c.h + r * std::sin(w))});
    }
    for (int i = 0; i < 1024; ++i)
      punkte.push_back({Runden3(c.r - 90 + 180 * eins(rnd)), Runden3(c.h - 90 + 180 * eins(rnd))});

    h = GEOS_init_r();
    polygon = Polygon();
    vorbereitet = GEOSPrepare_r(h, polygon);
    for (const Pt& p : punkte) geosPunkte.push_back(GEOSGeom_createPointFromXY_r(h, p.r, p.h));
  }
  ~Daten() {
    for (GEOSGeometry* g : geosPunkte) GEOSGeom_destroy_r(h, g);
    GEOSPreparedGeom_destroy_r(h, vorbereitet);
    GEOSGeom_destroy_r(h, polygon);
    GEOS_finish_r(h);
  }
  GEOSGeometry* Polygon() const {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(parzelle.size() + 1), 2);
    for (size_t i = 0; i <= parzelle.size(); ++i) {
      const Pt& p = parzelle[i % parzelle.size()];
      GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), p.r, p.h);
    }
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
  }
};

Daten& D() {
  static Daten d;
  return d;
}

std::unique_ptr<TPunktFlaechenTest> Tester() {
  auto t = std::make_unique<TPunktFlaechenTest>(PunktFlaecheOptions{pfoInnen, pfoUmring}, 3,
                                                static_cast<int>(D().parzelle.size()));
  for (const Pt& p : D().parzelle) t->Add(p.r, p.h, 0);
  t->Test(D().punkte[0].r, D().punkte[0].h);  // prepares the edges
  return t;
}

void PunktInFlaeche_Eigen(benchmark::State& state) {
  auto t = Tester();
  size_t i = 0;
  for (auto _ : state) {
    const Pt& p = D().punkte[i++ & 1023];
    benchmark::DoNotOptimize(t->Test(p.r, p.h));
  }
}

void PunktInFlaeche_GEOS(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(GEOSContains_r(D().h, D().polygon, D().geosPunkte[i++ & 1023]));
}

void PunktInFlaeche_GEOSVorbereitet(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(GEOSPreparedContains_r(D().h, D().vorbereitet, D().geosPunkte[i++ & 1023]));
}

void Flaeche_Eigen(benchmark::State& state) {
  TFlaechenberechnung f(3);
  for (const Pt& p : D().parzelle) f.Add(p.r, p.h, 0);
  f.Add(D().parzelle[0].r, D().parzelle[0].h, 0);
  for (auto _ : state) benchmark::DoNotOptimize(f.Flaeche());
}

void Flaeche_GEOS(benchmark::State& state) {
  double a = 0;
  for (auto _ : state) {
    GEOSArea_r(D().h, D().polygon, &a);
    benchmark::DoNotOptimize(a);
  }
}

void FlaecheAusKoordinaten_Eigen(benchmark::State& state) {
  for (auto _ : state) {
    TFlaechenberechnung f(3);
    for (const Pt& p : D().parzelle) f.Add(p.r, p.h, 0);
    f.Add(D().parzelle[0].r, D().parzelle[0].h, 0);
    benchmark::DoNotOptimize(f.Flaeche());
  }
}

void FlaecheAusKoordinaten_GEOS(benchmark::State& state) {
  double a = 0;
  for (auto _ : state) {
    GEOSGeometry* g = D().Polygon();
    GEOSArea_r(D().h, g, &a);
    benchmark::DoNotOptimize(a);
    GEOSGeom_destroy_r(D().h, g);
  }
}

BENCHMARK(PunktInFlaeche_Eigen);
BENCHMARK(PunktInFlaeche_GEOS);
BENCHMARK(PunktInFlaeche_GEOSVorbereitet);
BENCHMARK(Flaeche_Eigen);
BENCHMARK(Flaeche_GEOS);
BENCHMARK(FlaecheAusKoordinaten_Eigen);
BENCHMARK(FlaecheAusKoordinaten_GEOS);

// Keeps the time per iteration of every run for the comparison at the end.
class Sammler : public benchmark::ConsoleReporter {
 public:
  Sammler() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) zeiten[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> zeiten;
};

std::string Z(double x, int nachkomma) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, nachkomma);
  return std::string(buf, r.ptr);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The same answers first: the comparison is only worth something when both agree.
  {
    auto t = Tester();
    int gleich = 0, innen = 0;
    for (size_t i = 0; i < D().punkte.size(); ++i) {
      const bool eigen = t->Test(D().punkte[i].r, D().punkte[i].h);
      const bool geos = GEOSContains_r(D().h, D().polygon, D().geosPunkte[i]) == 1;
      gleich += eigen == geos;
      innen += geos;
    }
    TFlaechenberechnung f(3);
    for (const Pt& p : D().parzelle) f.Add(p.r, p.h, 0);
    f.Add(D().parzelle[0].r, D().parzelle[0].h, 0);
    double a = 0;
    GEOSArea_r(D().h, D().polygon, &a);
    // The calculator counts clockwise outlines positive; the parcel runs counter-clockwise.
    std::cout << "parcel of " + std::to_string(D().parzelle.size()) + " vertices; " + std::to_string(gleich) +
                     " of " + std::to_string(D().punkte.size()) + " points answered alike (" +
                     std::to_string(innen) + " inside); area " + Z(static_cast<double>(-f.Flaeche()), 4) +
                     " m2, GEOS " + Z(a, 4) + " m2\n";
  }
  Sammler sammler;
  benchmark::RunSpecifiedBenchmarks(&sammler);
  benchmark::Shutdown();

  const std::pair<const char*, const char*> paare[] = {
      {"PunktInFlaeche_Eigen", "PunktInFlaeche_GEOS"},
      {"PunktInFlaeche_Eigen", "PunktInFlaeche_GEOSVorbereitet"},
      {"Flaeche_Eigen", "Flaeche_GEOS"},
      {"FlaecheAusKoordinaten_Eigen", "FlaecheAusKoordinaten_GEOS"},
  };
  std::cout << "\ntime per operation; ratio = GEOS time / our time (above 1: ours is faster):\n";
  for (const auto& [eigen, geos] : paare) {
    const auto a = sammler.zeiten.find(eigen), b = sammler.zeiten.find(geos);
    if (a == sammler.zeiten.end() || b == sammler.zeiten.end() || a->second <= 0) continue;
    std::cout << "  " + std::string(geos) + " " + Z(b->second, 1) + " ns / " + eigen + " " + Z(a->second, 1) +
                     " ns = " + Z(b->second / a->second, 2) + "\n";
  }
  return 0;
}
