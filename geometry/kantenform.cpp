#include "geometry/kantenform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Points tried per form; a form with more vertices is sampled evenly.
constexpr std::size_t cPunkteMax = 96;

// Squared distance of (x, y) from the segment (x1, y1)-(x2, y2).
double AbstandQuadrat(double x, double y, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double l = dx * dx + dy * dy;
  double t = l > 0 ? ((x - x1) * dx + (y - y1) * dy) / l : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = x1 + t * dx - x, ey = y1 + t * dy - y;
  return ex * ex + ey * ey;
}

}  // namespace

bool TKantenform::Lesen(const TGrafikContainerObjekt* X) {
  kanten.clear();
  if (X == nullptr || X->GetFlaecheCount() == 0 || X->GetLinieCount() > 0) return false;
  std::vector<std::pair<double, double>> enden;
  int n = 0;
  for (int i = 0; i < X->GetFlaecheCount(); ++i)
    if (const TGrafikContainerFlaeche* f = X->FlaecheGet(i)) {
      n += f->GetUmring()->Count();
      for (int h = 0; h < f->GetAussparungCount(); ++h) n += f->AussparungGet(h)->Count();
    }
  kanten.reserve(static_cast<std::size_t>(n));
  auto ring = [&](const TGrafikContainerLinieListe* l) {
    if (l == nullptr || l->Count() == 0) return false;
    enden.clear();
    for (int i = 0; i < l->Count(); ++i) {
      const TGrafikContainerLinie* k = l->LinieGet(i);
      if (k == nullptr || !k->IsValid() || k->GetBogen() != nullptr || k->GetOffset() != 0) return false;
      const TKante e{static_cast<double>(k->GetAnfang()->GetR()), static_cast<double>(k->GetAnfang()->GetH()),
                     static_cast<double>(k->GetEnde()->GetR()), static_cast<double>(k->GetEnde()->GetH())};
      if (!std::isfinite(e.x1) || !std::isfinite(e.y1) || !std::isfinite(e.x2) || !std::isfinite(e.y2)) return false;
      kanten.push_back(e);
      enden.emplace_back(e.x1, e.y1);
      enden.emplace_back(e.x2, e.y2);
    }
    // A closed ring meets each of its vertices an even number of times.
    std::sort(enden.begin(), enden.end());
    for (std::size_t i = 0; i < enden.size();) {
      std::size_t j = i;
      while (j < enden.size() && enden[j] == enden[i]) ++j;
      if ((j - i) % 2 != 0) return false;
      i = j;
    }
    return true;
  };
  for (int i = 0; i < X->GetFlaecheCount(); ++i) {
    const TGrafikContainerFlaeche* f = X->FlaecheGet(i);
    bool ok = f != nullptr && ring(f->GetUmring());
    for (int h = 0; ok && h < f->GetAussparungCount(); ++h) ok = ring(f->AussparungGet(h));
    if (!ok) {
      kanten.clear();
      return false;
    }
  }
  minX = minY = HUGE_VAL;
  maxX = maxY = -HUGE_VAL;
  for (const TKante& k : kanten) {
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
  for (const TKante& k : kanten)
    for (std::size_t b = band(std::min(k.y1, k.y2) - cBandRand), bis = band(std::max(k.y1, k.y2) + cBandRand); b <= bis;
         ++b)
      ++bandAnfang[b + 1];
  for (std::size_t b = 0; b < n; ++b) bandAnfang[b + 1] += bandAnfang[b];
  bandKanten.resize(static_cast<std::size_t>(bandAnfang[n]));
  std::vector<int> frei(bandAnfang.begin(), bandAnfang.end() - 1);
  for (std::size_t i = 0; i < kanten.size(); ++i) {
    const TKante& k = kanten[i];
    for (std::size_t b = band(std::min(k.y1, k.y2) - cBandRand), bis = band(std::max(k.y1, k.y2) + cBandRand); b <= bis;
         ++b)
      bandKanten[static_cast<std::size_t>(frei[b]++)] = static_cast<int>(i);
  }
  bandKanten.shrink_to_fit();
}

bool TKantenform::IsEqual(const TKantenform& b) const { return kanten == b.kanten; }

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
  if (bandH > 0 && weit < cBandRand) {
    const double b = std::floor((y - (minY - cBandRand)) / bandH);
    if (!(b >= 0 && b < static_cast<double>(bandAnfang.size() - 1))) return false;  // beyond every edge
    const std::size_t ib = static_cast<std::size_t>(b);
    for (int j = bandAnfang[ib]; j < bandAnfang[ib + 1]; ++j)
      if (!kante(kanten[static_cast<std::size_t>(bandKanten[static_cast<std::size_t>(j)])])) return false;
    return innen;
  }
  for (const TKante& k : kanten)
    if (!kante(k)) return false;
  return innen;
}

void TKantenform::Probepunkte(std::vector<std::pair<double, double>>& punkte) const {
  double cx = 0, cy = 0;
  for (const TKante& k : kanten) {
    cx += k.x1;
    cy += k.y1;
  }
  cx /= static_cast<double>(kanten.size());
  cy /= static_cast<double>(kanten.size());
  punkte.emplace_back(cx, cy);
  const std::size_t iSchritt = std::max<std::size_t>(1, kanten.size() * 4 / cPunkteMax);
  for (std::size_t i = 0; i < kanten.size(); i += iSchritt) {
    const TKante& k = kanten[i];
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
  std::vector<std::pair<double, double>> punkte;
  a.Probepunkte(punkte);
  b.Probepunkte(punkte);
  for (const auto& [x, y] : punkte)
    if (a.KlarInnen(x, y, eAbstand) && b.KlarInnen(x, y, eAbstand)) return true;
  return false;
}
