#include "geometry/kantenform.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/arbeitsliste.h"

namespace {

// Points tried per form; a form with more vertices is sampled evenly.
constexpr std::size_t cPunkteMax = 96;

// A vertex this near an edge lies on it, and an edge whose course stays this near another's
// runs along it: the overlay snaps far more (cGCSchwellwert), so slivers this thin between
// two boundaries are no common area.
constexpr double cAufLinie = 1e-3;
// Beside a piece of edge the points tried lie this far from it.
constexpr double cDaneben = 3 * cAufLinie;
// Within this of a piece's midpoint no edge may come but the ones it runs along, so that the
// points beside it are told inside or outside without doubt.
constexpr double cUmkreis = 2 * cDaneben;
// Edge pairs compared at most before the clear decision is given up.
constexpr std::size_t cPaareMax = std::size_t{1} << 18;

// Squared distance of (x, y) from the segment (x1, y1)-(x2, y2).
double AbstandQuadrat(double x, double y, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double l = dx * dx + dy * dy;
  double t = l > 0 ? ((x - x1) * dx + (y - y1) * dy) / l : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = x1 + t * dx - x, ey = y1 + t * dy - y;
  return ex * ex + ey * ey;
}

// Whether the edges from iErste on make closed rings. A closed ring meets each of its
// vertices an even number of times. So does one whose edges follow one another end to
// start, the last back to the first: each end pairs with the next start. Only other rings
// are counted out.
template <class TKante>
bool RingGeschlossen(const std::vector<TKante>& gelesen, std::size_t iErste) {
  bool oFolge = true;
  for (std::size_t i = iErste; oFolge && i < gelesen.size(); ++i) {
    const TKante& k = gelesen[i];
    const TKante& n = gelesen[i + 1 < gelesen.size() ? i + 1 : iErste];
    oFolge = k.x2 == n.x1 && k.y2 == n.y1;
  }
  if (oFolge) return true;
  std::vector<std::pair<double, double>> enden;
  for (std::size_t i = iErste; i < gelesen.size(); ++i) {
    enden.emplace_back(gelesen[i].x1, gelesen[i].y1);
    enden.emplace_back(gelesen[i].x2, gelesen[i].y2);
  }
  std::sort(enden.begin(), enden.end());
  for (std::size_t i = 0; i < enden.size();) {
    std::size_t j = i;
    while (j < enden.size() && enden[j] == enden[i]) ++j;
    if ((j - i) % 2 != 0) return false;
    i = j;
  }
  return true;
}

}  // namespace

bool TKantenform::Lesen(const TGrafikContainerObjekt* X) {
  kanten.clear();
  if (X == nullptr || X->GetFlaecheCount() == 0 || X->GetLinieCount() > 0) return false;
  int n = 0;
  for (int i = 0; i < X->GetFlaecheCount(); ++i)
    if (const TGrafikContainerFlaeche* f = X->FlaecheGet(i)) {
      n += f->GetUmring()->Count();
      for (int h = 0; h < f->GetAussparungCount(); ++h) n += f->AussparungGet(h)->Count();
    }
  std::vector<TKante> gelesen;
  gelesen.reserve(static_cast<std::size_t>(n));
  auto ring = [&](const TGrafikContainerLinieListe* l) {
    if (l == nullptr || l->Count() == 0) return false;
    const std::size_t iErste = gelesen.size();
    for (int i = 0; i < l->Count(); ++i) {
      const TGrafikContainerLinie* k = l->LinieGet(i);
      if (k == nullptr || !k->IsValid() || k->GetBogen() != nullptr || k->GetOffset() != 0) return false;
      const TKante e{static_cast<double>(k->GetAnfang()->GetR()), static_cast<double>(k->GetAnfang()->GetH()),
                     static_cast<double>(k->GetEnde()->GetR()), static_cast<double>(k->GetEnde()->GetH())};
      if (!std::isfinite(e.x1) || !std::isfinite(e.y1) || !std::isfinite(e.x2) || !std::isfinite(e.y2)) return false;
      gelesen.push_back(e);
    }
    return RingGeschlossen(gelesen, iErste);
  };
  for (int i = 0; i < X->GetFlaecheCount(); ++i) {
    const TGrafikContainerFlaeche* f = X->FlaecheGet(i);
    bool ok = f != nullptr && ring(f->GetUmring());
    for (int h = 0; ok && h < f->GetAussparungCount(); ++h) ok = ring(f->AussparungGet(h));
    if (!ok) return false;
  }
  return Fertigstellen(gelesen);
}

bool TKantenform::Lesen(const std::vector<TGrafikContainerGMLImportKoordinatenArray>& umringe) {
  kanten.clear();
  if (umringe.empty()) return false;
  std::size_t n = 0;
  for (const auto& r : umringe) n += r.size();
  std::vector<TKante> gelesen;
  gelesen.reserve(n);
  for (const auto& r : umringe) {
    if (r.size() < 2) return false;
    const std::size_t iErste = gelesen.size();
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
      const TKante e{static_cast<double>(r[i].eR), static_cast<double>(r[i].eH), static_cast<double>(r[i + 1].eR),
                     static_cast<double>(r[i + 1].eH)};
      if (!std::isfinite(e.x1) || !std::isfinite(e.y1) || !std::isfinite(e.x2) || !std::isfinite(e.y2)) return false;
      gelesen.push_back(e);
    }
    if (!RingGeschlossen(gelesen, iErste)) return false;
  }
  return Fertigstellen(gelesen);
}

bool TKantenform::Fertigstellen(const std::vector<TKante>& gelesen) {
  double x = HUGE_VAL, y = HUGE_VAL;
  for (const TKante& k : gelesen) {
    x = std::min({x, k.x1, k.x2});
    y = std::min({y, k.y1, k.y2});
  }
  x0 = std::floor(x);
  y0 = std::floor(y);
  auto raster = [](double v, double v0, std::int32_t& i) {
    const double r = std::round((v - v0) / cRaster);
    if (!(r >= 0 && r <= INT32_MAX)) return false;
    i = static_cast<std::int32_t>(r);
    return true;
  };
  kanten.resize(gelesen.size());
  for (std::size_t i = 0; i < gelesen.size(); ++i) {
    const TKante& k = gelesen[i];
    TGespeichert& g = kanten[i];
    if (!raster(k.x1, x0, g.x1) || !raster(k.y1, y0, g.y1) || !raster(k.x2, x0, g.x2) || !raster(k.y2, y0, g.y2)) {
      kanten.clear();
      return false;
    }
  }
  minX = minY = HUGE_VAL;
  maxX = maxY = -HUGE_VAL;
  for (std::size_t i = 0; i < kanten.size(); ++i) {
    const TKante k = Kante(i);
    minX = std::min({minX, k.x1, k.x2});
    maxX = std::max({maxX, k.x1, k.x2});
    minY = std::min({minY, k.y1, k.y2});
    maxY = std::max({maxY, k.y1, k.y2});
  }
  BaenderBilden();
  return true;
}

void TKantenform::BaenderBilden() {
  bandAnfang.clear();
  bandKanten.clear();
  bandH = 0;
  if (kanten.size() < 16) return;  // few edges: all of them
  const std::size_t n = std::min<std::size_t>(kanten.size() / 4, 256);
  bandH = (maxY - minY + 2 * cBandRand) / static_cast<double>(n);
  if (!(bandH > 0) || !std::isfinite(bandH)) {
    bandH = 0;
    return;
  }
  const auto band = [&](double y) {
    return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
        static_cast<std::ptrdiff_t>(std::floor((y - (minY - cBandRand)) / bandH)), 0, static_cast<std::ptrdiff_t>(n) - 1));
  };
  // Counted first, then filled: one array for all bands.
  bandAnfang.assign(n + 1, 0);
  for (std::size_t i = 0; i < kanten.size(); ++i) {
    const TKante k = Kante(i);
    for (std::size_t b = band(std::min(k.y1, k.y2) - cBandRand), bis = band(std::max(k.y1, k.y2) + cBandRand); b <= bis;
         ++b)
      ++bandAnfang[b + 1];
  }
  for (std::size_t b = 0; b < n; ++b) bandAnfang[b + 1] += bandAnfang[b];
  bandKanten.resize(static_cast<std::size_t>(bandAnfang[n]));
  std::vector<int> frei(bandAnfang.begin(), bandAnfang.end() - 1);
  for (std::size_t i = 0; i < kanten.size(); ++i) {
    const TKante k = Kante(i);
    for (std::size_t b = band(std::min(k.y1, k.y2) - cBandRand), bis = band(std::max(k.y1, k.y2) + cBandRand); b <= bis;
         ++b)
      bandKanten[static_cast<std::size_t>(frei[b]++)] = static_cast<int>(i);
  }
  bandKanten.shrink_to_fit();
}

bool TKantenform::IsEqual(const TKantenform& b) const { return x0 == b.x0 && y0 == b.y0 && kanten == b.kanten; }

template <class F>
bool TKantenform::KantenBei(double y, F&& f) const {
  if (bandH > 0) {
    const double b = std::floor((y - (minY - cBandRand)) / bandH);
    if (!(b >= 0 && b < static_cast<double>(bandAnfang.size() - 1))) return true;  // beyond every edge
    const std::size_t ib = static_cast<std::size_t>(b);
    for (int j = bandAnfang[ib]; j < bandAnfang[ib + 1]; ++j) {
      const auto i = static_cast<std::size_t>(bandKanten[static_cast<std::size_t>(j)]);
      if (!f(Kante(i), i)) return false;
    }
    return true;
  }
  for (std::size_t i = 0; i < kanten.size(); ++i)
    if (!f(Kante(i), i)) return false;
  return true;
}

bool TKantenform::KlarInnen(double x, double y, double eAbstand) const {
  if (x < minX + eAbstand || x > maxX - eAbstand || y < minY + eAbstand || y > maxY - eAbstand) return false;
  const double a2 = eAbstand * eAbstand;
  // An edge whose ends both lie more than this north or south of the point is neither that
  // near it nor crossed by the ray to the east (with room for the rounding of the distance).
  const double weit = std::fabs(eAbstand) * (1 + 1e-6) + 1e-9;
  bool innen = false;
  auto kante = [&](const TKante& k) {
    if ((k.y1 - y > weit && k.y2 - y > weit) || (y - k.y1 > weit && y - k.y2 > weit)) return true;
    if (AbstandQuadrat(x, y, k.x1, k.y1, k.x2, k.y2) < a2) return false;
    // Far from the edge, the ray to the east crosses it or not without doubt.
    if ((k.y1 > y) != (k.y2 > y) && x < k.x1 + (y - k.y1) * (k.x2 - k.x1) / (k.y2 - k.y1)) innen = !innen;
    return true;
  };
  // The answer does not depend on the order of the edges: the edges outside the point's
  // band lie farther than the band's margin north or south of it and change nothing.
  // Beyond every band no edge is met and the point lies outside.
  if (bandH > 0 && weit < cBandRand) return KantenBei(y, [&](const TKante& k, std::size_t) { return kante(k); }) && innen;
  for (std::size_t i = 0; i < kanten.size(); ++i)
    if (!kante(Kante(i))) return false;
  return innen;
}

void TKantenform::Probepunkte(std::vector<std::pair<double, double>>& punkte) const {
  double cx = 0, cy = 0;
  for (std::size_t i = 0; i < kanten.size(); ++i) {
    const TKante k = Kante(i);
    cx += k.x1;
    cy += k.y1;
  }
  cx /= static_cast<double>(kanten.size());
  cy /= static_cast<double>(kanten.size());
  punkte.emplace_back(cx, cy);
  const std::size_t iSchritt = std::max<std::size_t>(1, kanten.size() * 4 / cPunkteMax);
  for (std::size_t i = 0; i < kanten.size(); i += iSchritt) {
    const TKante k = Kante(i);
    const double mx = (k.x1 + k.x2) / 2, my = (k.y1 + k.y2) / 2;
    for (const double t : {0.5, 0.9}) {
      punkte.emplace_back(cx + t * (k.x1 - cx), cy + t * (k.y1 - cy));
      punkte.emplace_back(cx + t * (mx - cx), cy + t * (my - cy));
    }
  }
}

bool TKantenform::KlarUeberlappend(const TKantenform& a, const TKantenform& b, double eAbstand) {
  if (!a.IsValid() || !b.IsValid()) return false;
  if (a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY) return false;
  // Whether some point passes does not depend on the order in which the points and the
  // forms are asked. The form with fewer edges is asked first, and its points come first:
  // they lie inside the larger form more often than the other way round.
  const TKantenform& klein = a.kanten.size() <= b.kanten.size() ? a : b;
  const TKantenform& gross = &klein == &a ? b : a;
  // Kept per thread: the test runs for every pair of neighbours.
  thread_local std::vector<std::pair<double, double>> punkte;
  const TArbeitsliste<std::pair<double, double>> punkteFrei(punkte);
  klein.Probepunkte(punkte);
  gross.Probepunkte(punkte);
  for (const auto& [x, y] : punkte)
    if (klein.KlarInnen(x, y, eAbstand) && gross.KlarInnen(x, y, eAbstand)) return true;
  return false;
}

bool TKantenform::KlarGetrennt(const TKantenform& a, const TKantenform& b) {
  if (!a.IsValid() || !b.IsValid()) return false;
  // A common part lies in both boxes.
  if (a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY) return true;
  // Edges that meet, and edges near a point of the other form, reach into the other form's
  // box: only those are looked at.
  auto reichtIn = [](const TKante& k, const TKantenform& f) {
    constexpr double rand = 2 * cUmkreis;
    return std::max(k.x1, k.x2) >= f.minX - rand && std::min(k.x1, k.x2) <= f.maxX + rand &&
           std::max(k.y1, k.y2) >= f.minY - rand && std::min(k.y1, k.y2) <= f.maxY + rand;
  };
  // The edges looked at, with their indexes in their forms and their lengths.
  struct TGewaehlt {
    TKante k;
    std::size_t i;
    double len;
  };
  // The lists are kept per thread, like the points above.
  thread_local std::vector<TGewaehlt> ka, kb;
  const TArbeitsliste<TGewaehlt> kaFrei(ka), kbFrei(kb);
  auto waehlen = [&](const TKantenform& eigen, const TKantenform& fremd, std::vector<TGewaehlt>& kk) {
    for (std::size_t i = 0; i < eigen.kanten.size(); ++i)
      if (const TKante k = eigen.Kante(i); reichtIn(k, fremd))
        kk.push_back({k, i, std::hypot(k.x2 - k.x1, k.y2 - k.y1)});
  };
  waehlen(a, b, ka);
  waehlen(b, a, kb);
  if (ka.size() * kb.size() > cPaareMax) return false;
  for (const auto* kk : {&ka, &kb})
    for (const TGewaehlt& g : *kk)
      if (!(g.len > 4 * cUmkreis)) return false;

  // Distance of (x, y) from the edge's line, positive to the left.
  auto seite = [](const TGewaehlt& g, double x, double y) {
    const TKante& k = g.k;
    return ((k.x2 - k.x1) * (y - k.y1) - (k.y2 - k.y1) * (x - k.x1)) / g.len;
  };
  auto vorzeichen = [](double d) { return d > cAufLinie ? 1 : d < -cAufLinie ? -1 : 0; };
  // Where the foot of (x, y) lies on the edge, 0 at its start and 1 at its end; -1 unless
  // (x, y) lies on the edge between its ends.
  auto aufKante = [](const TGewaehlt& g, int iSeite, double x, double y) {
    if (iSeite != 0) return -1.0;
    const TKante& k = g.k;
    const double dx = k.x2 - k.x1, dy = k.y2 - k.y1;
    const double t = ((x - k.x1) * dx + (y - k.y1) * dy) / (dx * dx + dy * dy);
    const double rand = cAufLinie / g.len;
    return t > rand && t < 1 - rand ? t : -1.0;
  };

  // The edges must not cross; a vertex of one on an edge of the other splits that edge.
  // The edges of b by their least easting: an edge of a comes near only those whose least
  // easting lies between its own less the widest of b and its greatest (with room for the
  // rounding). The order of the pairs changes nothing: the splits are sorted below.
  thread_local std::vector<std::pair<double, std::size_t>> nachX;
  const TArbeitsliste<std::pair<double, std::size_t>> nachXFrei(nachX);
  nachX.resize(kb.size());
  double bBreite = 0;
  for (std::size_t j = 0; j < kb.size(); ++j) {
    const TKante& q = kb[j].k;
    nachX[j] = {std::min(q.x1, q.x2), j};
    bBreite = std::max(bBreite, std::fabs(q.x2 - q.x1));
  }
  std::sort(nachX.begin(), nachX.end());
  thread_local std::vector<std::pair<std::size_t, double>> ta, tb;
  const TArbeitsliste<std::pair<std::size_t, double>> taFrei(ta), tbFrei(tb);
  for (std::size_t i = 0; i < ka.size(); ++i) {
    const TGewaehlt& gp = ka[i];
    const TKante& p = gp.k;
    const double von = std::min(p.x1, p.x2) - cAufLinie - bBreite - 1e-6, bis = std::max(p.x1, p.x2) + cAufLinie;
    auto z = std::lower_bound(nachX.begin(), nachX.end(), von,
                              [](const std::pair<double, std::size_t>& e, double v) { return e.first < v; });
    for (; z != nachX.end() && z->first <= bis; ++z) {
      const std::size_t j = z->second;
      const TGewaehlt& gq = kb[j];
      const TKante& q = gq.k;
      if (std::max(p.x1, p.x2) + cAufLinie < std::min(q.x1, q.x2) ||
          std::max(q.x1, q.x2) + cAufLinie < std::min(p.x1, p.x2) ||
          std::max(p.y1, p.y2) + cAufLinie < std::min(q.y1, q.y2) ||
          std::max(q.y1, q.y2) + cAufLinie < std::min(p.y1, p.y2))
        continue;
      const int s1 = vorzeichen(seite(gq, p.x1, p.y1)), s2 = vorzeichen(seite(gq, p.x2, p.y2));
      const int s3 = vorzeichen(seite(gp, q.x1, q.y1)), s4 = vorzeichen(seite(gp, q.x2, q.y2));
      if (s1 * s2 < 0 && s3 * s4 < 0) return false;
      for (const double t : {aufKante(gp, s3, q.x1, q.y1), aufKante(gp, s4, q.x2, q.y2)})
        if (t >= 0) ta.emplace_back(i, t);
      for (const double t : {aufKante(gq, s1, p.x1, p.y1), aufKante(gq, s2, p.x2, p.y2)})
        if (t >= 0) tb.emplace_back(j, t);
    }
  }

  // Each piece of edge between the splits now lies wholly inside the other form, wholly
  // outside or on its boundary. Beside a piece inside, and on the inner side of a piece on
  // the boundary when the other form's inside lies there too, lie points inside both. The
  // piece's midpoint must be far from every other edge but the ones of the other form it
  // lies on.
  auto stueckeGetrennt = [&](const std::vector<TGewaehlt>& kk, std::vector<std::pair<std::size_t, double>>& tt,
                             const TKantenform& eigen, const TKantenform& fremd) {
    std::sort(tt.begin(), tt.end());
    auto stueck = [&](const TGewaehlt& gk, double t0, double t1) {
      const TKante& k = gk.k;
      const double len = gk.len;
      if ((t1 - t0) * len <= 2 * cAufLinie) return true;  // vertices of the other form side by side
      if ((t1 - t0) * len < 4 * cUmkreis) return false;
      const double t = (t0 + t1) / 2;
      const double mx = k.x1 + t * (k.x2 - k.x1), my = k.y1 + t * (k.y2 - k.y1);
      const double nx = -(k.y2 - k.y1) / len, ny = (k.x2 - k.x1) / len;
      const double u2 = cUmkreis * cUmkreis;
      const double lx = mx + cDaneben * nx, ly = my + cDaneben * ny, rx = mx - cDaneben * nx, ry = my - cDaneben * ny;
      const double a2 = cAufLinie * cAufLinie;
      // An edge whose ends both lie more than this east, west, north or south of the
      // midpoint is farther from it than cUmkreis, with room for the rounding of the
      // distance: its distance need not be computed.
      const double weit = cUmkreis + 1e-6;
      auto fern = [&](const TKante& g) {
        return (g.y1 - my > weit && g.y2 - my > weit) || (my - g.y1 > weit && my - g.y2 > weit) ||
               (g.x1 - mx > weit && g.x2 - mx > weit) || (mx - g.x1 > weit && mx - g.x2 > weit);
      };
      // The same pass over each form's edges tells whether the points beside the piece lie
      // inside, by the even-odd rule: every edge the ray east from one of them crosses lies
      // in the midpoint's band, as the points lie far within the bands' margin of it.
      bool linksEigen = false, rechtsEigen = false, linksFremd = false, rechtsFremd = false;
      auto kreuzt = [](const TKante& g, double x, double y) {
        return (g.y1 > y) != (g.y2 > y) && x < g.x1 + (y - g.y1) * (g.x2 - g.x1) / (g.y2 - g.y1);
      };
      const bool frei = eigen.KantenBei(my, [&](const TKante& g, std::size_t gi) {
        linksEigen ^= kreuzt(g, lx, ly);
        rechtsEigen ^= kreuzt(g, rx, ry);
        return gi == gk.i || fern(g) || AbstandQuadrat(mx, my, g.x1, g.y1, g.x2, g.y2) >= u2;
      }) && fremd.KantenBei(my, [&](const TKante& g, std::size_t) {
        linksFremd ^= kreuzt(g, lx, ly);
        rechtsFremd ^= kreuzt(g, rx, ry);
        if (fern(g)) return true;
        const double d2 = AbstandQuadrat(mx, my, g.x1, g.y1, g.x2, g.y2);
        if (d2 >= u2) return true;
        // An edge of the other form the piece runs along, passing the points beside it.
        return d2 <= a2 && AbstandQuadrat(lx, ly, g.x1, g.y1, g.x2, g.y2) >= a2 &&
               AbstandQuadrat(rx, ry, g.x1, g.y1, g.x2, g.y2) >= a2;
      });
      if (!frei) return false;
      if (linksEigen == rechtsEigen) return false;  // the edge does not bound the form here
      return linksEigen ? !linksFremd : !rechtsFremd;
    };
    std::size_t z = 0;
    for (std::size_t i = 0; i < kk.size(); ++i) {
      double t0 = 0;
      for (; z < tt.size() && tt[z].first == i; ++z) {
        if (!stueck(kk[i], t0, tt[z].second)) return false;
        t0 = tt[z].second;
      }
      if (!stueck(kk[i], t0, 1.0)) return false;
    }
    return true;
  };
  return stueckeGetrennt(ka, ta, a, b) && stueckeGetrennt(kb, tb, b, a);
}
