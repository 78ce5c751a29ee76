/*
 * Computes the signed area of a closed outline: a shoelace sum over the stored points, plus for
 * each arc edge the circular segment between its chord and arc.
 */
#include "geometry/flaechenberechnung.h"

#include <cmath>

#include "base/qvtnumbers.h"

void TFlaechenberechnung::Add(Extended eR, Extended eH, Extended eRadius) {
  obPunkte.emplace_back(RoundDecimals(iNKS, eR), RoundDecimals(iNKS, eH), eRadius);
}

Extended TFlaechenberechnung::Flaeche() const {
  const size_t n = obPunkte.size();
  if (n < 3) return cUndefined;
  const TFlaechenberechnungPunkt& erster = obPunkte.front();
  const TFlaechenberechnungPunkt& letzter = obPunkte.back();
  if (!IsNearZero(letzter.eR - erster.eR) || !IsNearZero(letzter.eH - erster.eH)) return cUndefined;

  Extended S = 0;
  for (size_t i = 0; i < n; ++i) {
    const TFlaechenberechnungPunkt& p = obPunkte[i];
    const TFlaechenberechnungPunkt& prev = obPunkte[i == 0 ? n - 1 : i - 1];
    const TFlaechenberechnungPunkt& next = obPunkte[i == n - 1 ? 0 : i + 1];
    S += p.eR * (prev.eH - next.eH);

    const Extended r = p.eRadius;
    if (r == 0 || IsInvalidOrZero(r)) continue;
    // The first point's predecessor is the last point, which equals it, so its chord would be
    // zero.
    if (i == 0) return cUndefined;
    Extended c = std::sqrt((p.eR - prev.eR) * (p.eR - prev.eR) + (p.eH - prev.eH) * (p.eH - prev.eH));
    if (c > std::fabs(2 * r)) {
      // A chord longer than the diameter is accepted only within rounding.
      if (std::fabs(RoundDecimals(iNKS + 2, 2 * r)) < RoundDecimals(iNKS + 2, c)) return cUndefined;
      c = std::fabs(2 * r);
    }
    const Extended alpha = 2 * std::asin(c / (2 * r));
    // Halved at the end, this is the segment r²(α − sin α)/2; r = 1, c = 2 gives α = π and a half
    // circle of π/2.
    S += r * r * (alpha - std::sin(alpha));
  }
  return S / 2;
}
