#include "geometry/flatest.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/qvtnumbers.h"

namespace {

Extended Distanz(Extended aR, Extended aH, Extended bR, Extended bH) {
  return std::sqrt((bR - aR) * (bR - aR) + (bH - aH) * (bH - aH));
}

Extended Zehnerpotenz(int d) {
  Extended p = 1;
  for (int i = 0; i < d; ++i) p *= 10;
  for (int i = 0; i > d; --i) p /= 10;
  return p;
}

}  // namespace

TPunktFlaecheElem::TPunktFlaecheElem(Extended AR, Extended AH, Extended AMR, Extended AMH, Extended ARadius)
    : R(AR), H(AH), MR(AMR), MH(AMH), Radius(ARadius) {}

THuellenElem::THuellenElem(std::unique_ptr<TPunktFlaecheElem> AItem, const TPunktFlaecheElem* Extrempunkt)
    : Item(std::move(AItem)), eRiWi(0) {
  if (Extrempunkt != nullptr && Item != nullptr)
    eRiWi = Richtungswinkel(Item->R - Extrempunkt->R, Item->H - Extrempunkt->H);
}

TPunktFlaechenTest::TPunktFlaechenTest(PunktFlaecheOptions AOptions, int iANKS, int iInitPunktAnzahl)
    : Options(AOptions), iNKS(iANKS) {
  if (iInitPunktAnzahl > 0) obDef.reserve(static_cast<size_t>(iInitPunktAnzahl));
  const Extended p = Zehnerpotenz(iNKS);
  e1 = 1.21L / p;
  e2 = std::sqrt(2.9282L) / p;
}

void TPunktFlaechenTest::Add(Extended Rechts, Extended Hoch, Extended Radius) {
  if (IsInvalidFloat(Radius)) Radius = 0;
  obDef.emplace_back(RoundDecimals(iNKS, Rechts), RoundDecimals(iNKS, Hoch), cUndefined, cUndefined,
                     RoundDecimals(iNKS, Radius));
  oFirst = true;
}

void TPunktFlaechenTest::AddBogen(Extended Rechts, Extended Hoch, Extended MittelpunktRechts,
                                  Extended MittelpunktHoch, Extended Radius) {
  obDef.emplace_back(RoundDecimals(iNKS, Rechts), RoundDecimals(iNKS, Hoch), RoundDecimals(iNKS, MittelpunktRechts),
                     RoundDecimals(iNKS, MittelpunktHoch), RoundDecimals(iNKS, Radius));
  oFirst = true;
}

// Gift wrapping from the northernmost vertex (ties: the easternmost), clockwise. Vertices
// that the wrap passes over are dropped; kept vertices keep their arc data.
void TPunktFlaechenTest::HuelleBilden() {
  if (obDef.size() < 4) return;
  // The wrap moves the vertices around one by one; they come back in their new order.
  std::vector<std::unique_ptr<TPunktFlaecheElem>> def;
  def.reserve(obDef.size());
  for (TPunktFlaecheElem& e : obDef) def.push_back(std::make_unique<TPunktFlaecheElem>(std::move(e)));
  size_t x = 0;
  for (size_t i = 1; i < def.size(); ++i) {
    const TPunktFlaecheElem& v = *def[i];
    const TPunktFlaecheElem& c = *def[x];
    if (v.H > c.H || (std::fabs(v.H - c.H) < cEpsilon && v.R > c.R)) x = i;
  }
  std::unique_ptr<TPunktFlaecheElem> extrem = std::move(def[x]);
  std::vector<std::unique_ptr<THuellenElem>> wrapper;
  wrapper.reserve(def.size() - 1);
  for (size_t i = 0; i < def.size(); ++i)
    if (i != x) wrapper.push_back(std::make_unique<THuellenElem>(std::move(def[i]), extrem.get()));
  std::stable_sort(wrapper.begin(), wrapper.end(),
                   [](const auto& a, const auto& b) { return a->eRiWi < b->eRiWi; });

  def.clear();
  def.push_back(std::move(extrem));
  def.push_back(std::move(wrapper.front()->Item));
  wrapper.erase(wrapper.begin());

  while (!wrapper.empty()) {
    const TPunktFlaecheElem& last = *def.back();
    const TPunktFlaecheElem& prev = *def[def.size() - 2];
    const Extended a = Richtungswinkel(last.R - prev.R, last.H - prev.H);
    size_t best = 0;
    Extended bestTurn = 0;
    for (size_t k = 0; k < wrapper.size(); ++k) {
      const TPunktFlaecheElem& v = *wrapper[k]->Item;
      Extended c = Richtungswinkel(v.R - last.R, v.H - last.H);
      while (c < a - cPi) c += c2Pi;
      while (c > a + cPi) c -= c2Pi;
      const Extended turn = AngleNormalize(c - a);
      if (k == 0 || turn < bestTurn) {
        best = k;
        bestTurn = turn;
      }
    }
    def.push_back(std::move(wrapper[best]->Item));
    wrapper.erase(wrapper.begin(), wrapper.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  }
  obDef.clear();
  for (const auto& e : def) obDef.push_back(std::move(*e));
}

void TPunktFlaechenTest::Vorbereiten() {
  obStrahlIndizes.clear();
  iOrtAufrufe = 0;
  if (Options.Contains(pfoHuelle) && obDef.size() > 2) HuelleBilden();
  const size_t n = obDef.size();
  oAlleGerade = false;
  if (n < 2) return;
  oAlleGerade = true;
  for (size_t i = 0; i < n; ++i) {
    TPunktFlaecheElem& a = obDef[i];
    const TPunktFlaecheElem& b = obDef[(i + 1) % n];
    const Extended dR = b.R - a.R;
    const Extended dH = b.H - a.H;
    a.Strecke = std::sqrt(dR * dR + dH * dH);
    if (a.Strecke < 0.0001L) a.Radius = 0;
    a.NordSteigung = IsNearZero(dH) ? cUndefined : dR / dH;
    a.RiWiBekannt = false;  // worked out when a ray comes near

    if (!IsInvalidOrZero(a.Radius) && (IsInvalidFloat(a.MR) || IsInvalidFloat(a.MH))) {
      // Centre right of the chord S -> E; for a negative radius the chord is taken from the
      // next vertex back to this one, which puts the centre on the left.
      const TPunktFlaecheElem& S = a.Radius > -cEpsilon ? a : b;
      const TPunktFlaecheElem& E = a.Radius > -cEpsilon ? b : a;
      const Extended e = E.R - S.R;
      const Extended f = E.H - S.H;
      const Extended g = std::sqrt(e * e + f * f);
      if (IsNearZero(g)) {
        a.Radius = 0;
      } else {
        const Extended h = a.Radius * a.Radius - g * g / 4;
        if (h <= -cEpsilon) {
          a.Radius = 0;
        } else {
          const Extended m = std::sqrt(std::fabs(h));
          a.MR = S.R + e / 2 + m * f / g;
          a.MH = S.H + f / 2 - m * e / g;
        }
      }
    }
    a.Gerade = IsInvalidOrZero(a.Radius);
    a.MinR = std::min(a.R, b.R);
    a.MinH = std::min(a.H, b.H);
    a.MaxR = std::max(a.R, b.R);
    a.MaxH = std::max(a.H, b.H);
    oAlleGerade = oAlleGerade && a.Gerade;
    eMaxR = i == 0 ? a.MaxR : std::max(eMaxR, a.MaxR);
    eMaxH = i == 0 ? a.MaxH : std::max(eMaxH, a.MaxH);
  }
}

bool TPunktFlaechenTest::VorwaertsTest(Extended CR, Extended CH, Extended R, Extended H) const {
  return CR - R >= -e1 && CH - H >= -e1;
}

// A point at distance D in direction p lies on a line of direction q (both within a
// quarter turn, and off the line by less than e2).
bool TPunktFlaechenTest::AufLinieTest(Extended D, Extended p, Extended q) const {
  const Extended qn = AngleNormalize(q);
  const Extended pn = AngleSameSide(p, q);
  const Extended delta = std::fabs(qn - pn);
  return delta <= cPiHalf && D * std::sin(delta) < e2;
}

// C lies on the clockwise sweep from A to E around (MR, MH), or next to one of its ends.
bool TPunktFlaechenTest::AufBogenTest(Extended CR, Extended CH, const TPunktFlaecheElem& A,
                                      const TPunktFlaecheElem& E, Extended MR, Extended MH) const {
  if (Distanz(CR, CH, A.R, A.H) < e2 || Distanz(CR, CH, E.R, E.H) < e2) return true;
  const Extended tA = Richtungswinkel(A.R - MR, A.H - MH);
  const Extended tE = Richtungswinkel(E.R - MR, E.H - MH);
  const Extended tC = Richtungswinkel(CR - MR, CH - MH);
  return AngleNormalize(tC - tA) <= AngleNormalize(tE - tA);
}

namespace {

std::atomic<bool> oGeometrieIndizes{true};

// The direction angle of the chord from a to the next vertex b.
Extended RiWiVon(const TPunktFlaecheElem& a, const TPunktFlaecheElem& b) {
  if (!a.RiWiBekannt) {
    a.RiWi = Richtungswinkel(b.R - a.R, b.H - a.H);
    a.RiWiBekannt = true;
  }
  return a.RiWi;
}

}  // namespace

void GeometrieIndizesSetzen(bool oAn) { oGeometrieIndizes.store(oAn); }

bool GeometrieIndizes() { return oGeometrieIndizes.load(std::memory_order_relaxed); }

namespace {

// Rings with fewer edges are tested edge by edge, and so are the first points of a tester.
constexpr std::size_t cStrahlIndexAb = 32;
constexpr int cStrahlIndexNach = 8;
// Far beyond the rounding of the ray lines' places (survey coordinates times the steepest
// ray's slope, in long doubles).
constexpr Extended cStrahlSpiel = 1e-3L;

// The ray of direction s runs (nearly) along the edge: Ort turns to the next direction.
bool Parallel(const TPunktFlaecheElem& vi, Extended s) {
  return std::fabs(s - vi.NordSteigung) <= (vi.Gerade ? 0.01L : 0.2L);
}

}  // namespace

const TPunktFlaechenTest::TStrahlIndex& TPunktFlaechenTest::StrahlIndex(std::size_t iStrahl, Extended s) {
  if (obStrahlIndizes.size() <= iStrahl) obStrahlIndizes.resize(iStrahl + 1);
  std::unique_ptr<TStrahlIndex>& x = obStrahlIndizes[iStrahl];
  if (x) return *x;
  x = std::make_unique<TStrahlIndex>();
  const std::size_t n = obDef.size();
  x->iParallel = n;
  for (std::size_t i = 0; i < n && x->iParallel == n; ++i)
    if (Parallel(obDef[i], s)) x->iParallel = i;
  // Where the ray of a point at u0 = R - s H may meet a straight edge: Ort passes over an
  // edge whose widened box lies wholly beside the ray's line, that is unless
  // MinR - s MaxH - kWeit (1 + s) <= u0 <= MaxR - s MinH + kWeit (1 + s).
  const Extended kWeit = Weite() * (1 + s) + cStrahlSpiel * (1 + s);
  std::vector<std::pair<Extended, Extended>> bereiche(x->iParallel);
  Extended lo = HUGE_VALL, hi = -HUGE_VALL;
  for (std::size_t i = 0; i < x->iParallel; ++i) {
    const TPunktFlaecheElem& e = obDef[i];
    if (!e.Gerade) continue;
    bereiche[i] = {e.MinR - s * e.MaxH - kWeit, e.MaxR - s * e.MinH + kWeit};
    if (!std::isfinite(bereiche[i].first) || !std::isfinite(bereiche[i].second)) return *x;  // unusable
    lo = std::min(lo, bereiche[i].first);
    hi = std::max(hi, bereiche[i].second);
  }
  const std::size_t iFaecher = std::clamp<std::size_t>(x->iParallel / 2, 1, 512);
  x->eU0 = lo;
  x->eBreite = hi > lo ? (hi - lo) / static_cast<Extended>(iFaecher) : 1;
  if (!std::isfinite(x->eBreite) || !(x->eBreite > 0)) return *x;
  auto fach = [&](Extended u) {
    const Extended f = std::floor((u - x->eU0) / x->eBreite);
    return static_cast<std::size_t>(std::clamp<Extended>(f, 0, static_cast<Extended>(iFaecher - 1)));
  };
  // The buckets each edge falls into, then the edges of each bucket in ascending order:
  // counted first, then laid out in one array.
  std::vector<std::pair<std::size_t, std::size_t>> spannen(x->iParallel);
  std::vector<int> anzahl(iFaecher + 1, 0);
  for (std::size_t i = 0; i < x->iParallel; ++i) {
    spannen[i] = obDef[i].Gerade ? std::pair{fach(bereiche[i].first), fach(bereiche[i].second)}
                                 : std::pair<std::size_t, std::size_t>{0, iFaecher - 1};
    if (!obDef[i].Gerade) x->aiBoegen.push_back(static_cast<int>(i));
    for (std::size_t f = spannen[i].first; f <= spannen[i].second; ++f) ++anzahl[f + 1];
  }
  for (std::size_t f = 0; f < iFaecher; ++f) anzahl[f + 1] += anzahl[f];
  x->aiFachAnfang = anzahl;
  x->aiFachKanten.resize(static_cast<std::size_t>(anzahl[iFaecher]));
  for (std::size_t i = 0; i < x->iParallel; ++i)
    for (std::size_t f = spannen[i].first; f <= spannen[i].second; ++f)
      x->aiFachKanten[static_cast<std::size_t>(anzahl[f]++)] = static_cast<int>(i);
  x->oBrauchbar = true;
  return *x;
}

bool TPunktFlaechenTest::Ort(Extended Rechts, Extended Hoch, PunktFlaecheOption& Ergebnis) {
  if (obDef.size() < 2) return false;
  const Extended R = RoundDecimals(iNKS, Rechts);
  const Extended H = RoundDecimals(iNKS, Hoch);
  if (oFirst) {
    Vorbereiten();
    oFirst = false;
  }
  const size_t n = obDef.size();
  if (n < 2) return false;
  const Extended kWeit = Weite();
  const bool oIndex = ++iOrtAufrufe > cStrahlIndexNach && n >= cStrahlIndexAb && std::isfinite(R) &&
                      std::isfinite(H) && GeometrieIndizes();

  // Ray directions in gon: 0, 50, 100 (as 99.9), 25, 75, 12.5, ... down to steps of 1.5625.
  Extended w = 100, step = 50, theta = 0;
  Extended s = 0;
  for (std::size_t iStrahl = 0;; ++iStrahl) {
    int k = 0;
    bool t = false, u = false;
    // The edges looked at: all of them, or those of the point's bucket before the first
    // edge the ray runs along (the others are passed over by the tests below all the same;
    // at that edge the whole loop would stop).
    bool oAuswahl = false;  // only the edges of kandidaten
    const int* kandidaten = nullptr;
    std::size_t iKandidaten = n;
    std::size_t iParallel = n;
    if (oIndex) {
      const TStrahlIndex& x = StrahlIndex(iStrahl, s);
      if (x.oBrauchbar) {
        oAuswahl = true;
        iParallel = x.iParallel;
        const Extended u0 = R - s * H;
        const Extended f = std::floor((u0 - x.eU0) / x.eBreite);
        if (f >= 0 && f < static_cast<Extended>(x.Faecher())) {
          const std::size_t k = static_cast<std::size_t>(f);
          kandidaten = x.aiFachKanten.data() + x.aiFachAnfang[k];
          iKandidaten = static_cast<std::size_t>(x.aiFachAnfang[k + 1] - x.aiFachAnfang[k]);
        } else {
          kandidaten = x.aiBoegen.data();
          iKandidaten = x.aiBoegen.size();
        }
      }
    }
    for (size_t c = 0; c < iKandidaten && !t; ++c) {
      const size_t i = oAuswahl ? static_cast<size_t>(kandidaten[c]) : c;
      const TPunktFlaecheElem& vi = obDef[i];
      const TPunktFlaecheElem& vj = obDef[(i + 1) % n];
      // h: the edge was hit; getroffen[z]: candidate z itself was hit (P on the edge, or a
      // counted crossing).
      bool h = false;
      bool getroffen[2] = {false, false};
      Extended C[2][2] = {{cUndefined, cUndefined}, {cUndefined, cUndefined}};

      if (vi.Gerade) {
        if (std::fabs(s - vi.NordSteigung) <= 0.01L) {
          u = true;  // the ray runs along the edge
          break;
        }
        // An edge wholly west or south of P can neither hold P nor be crossed by the ray
        // (which runs north-east), nor hold a vertex next to P: nothing below would change.
        if (vi.MaxR + kWeit < R || vi.MaxH + kWeit < H) continue;
        // Nor can an edge whose box, widened by the same margin, lies wholly beside the
        // ray's line (which rises by s in R per unit of H).
        if (vi.MinR - kWeit > R + s * (vi.MaxH + kWeit - H) || vi.MaxR + kWeit < R + s * (vi.MinH - kWeit - H))
          continue;
        const Extended D = Distanz(vi.R, vi.H, R, H);
        if (D < vi.Strecke + e2 && AufLinieTest(D, Richtungswinkel(R - vi.R, H - vi.H), RiWiVon(vi, vj))) {
          C[0][0] = R;
          C[0][1] = H;
          h = getroffen[0] = true;
        } else {
          const Extended N = vi.NordSteigung;
          Extended cR, cH;
          if (!IsInvalidFloat(N)) {
            cH = (R - vi.R - (H - vi.H) * s) / (N - s) + vi.H;
            cR = R + (R - vi.R - (H - vi.H) * N) * s / (N - s);
          } else {
            cH = vi.H;
            cR = R + (vi.H - H) * s;
          }
          C[0][0] = cR;
          C[0][1] = cH;
          const Extended Dc = Distanz(vi.R, vi.H, cR, cH);
          if (VorwaertsTest(cR, cH, R, H) && Dc < vi.Strecke + e2 &&
              AufLinieTest(Dc, Richtungswinkel(cR - vi.R, cH - vi.H), RiWiVon(vi, vj))) {
            ++k;
            h = getroffen[0] = true;
          }
        }
      } else {
        if (std::fabs(s - vi.NordSteigung) <= 0.2L) {
          u = true;  // the ray runs nearly along the chord
          break;
        }
        const bool imUhrzeigersinn = vi.Radius > -cEpsilon;
        const TPunktFlaecheElem& A = imUhrzeigersinn ? vi : vj;
        const TPunktFlaecheElem& E = imUhrzeigersinn ? vj : vi;
        const Extended r = std::fabs(vi.Radius);
        const Extended dM = RoundDecimals(iNKS, Distanz(vi.MR, vi.MH, R, H));
        if (std::fabs(dM - r) < e2 && AufBogenTest(R, H, A, E, vi.MR, vi.MH)) {
          C[0][0] = R;
          C[0][1] = H;
          h = getroffen[0] = true;
        } else {
          Extended FR, FH, q, phi;
          if (IsNearZero(s)) {
            FR = R;
            FH = vi.MH;
            q = std::fabs(R - vi.MR);
            phi = 0;
          } else {
            phi = std::atan(s);
            const Extended sn = -1 / s;
            FH = (vi.MR - R + s * H - sn * vi.MH) / (s - sn);
            FR = (FH - H) * s + R;
            q = Distanz(FR, FH, vi.MR, vi.MH);
          }
          if (q <= r) {
            if (r - q <= e2) {
              u = true;  // the ray touches the circle
            } else {
              const Extended c = std::sqrt(r * r - q * q);
              C[0][0] = FR - c * std::sin(phi);
              C[0][1] = FH - c * std::cos(phi);
              C[1][0] = FR + c * std::sin(phi);
              C[1][1] = FH + c * std::cos(phi);
              for (int z = 0; z < 2; ++z) {
                const Extended cR = C[z][0], cH = C[z][1];
                if (VorwaertsTest(cR, cH, R, H) && AufBogenTest(cR, cH, A, E, vi.MR, vi.MH) &&
                    AufLinieTest(Distanz(R, H, cR, cH), Richtungswinkel(cR - R, cH - H), phi)) {
                  ++k;
                  h = getroffen[z] = true;
                }
              }
            }
          }
        }
      }

      const bool eckeBeiP = std::fabs(vi.R - R) < e1 && std::fabs(vi.H - H) < e1;
      if (!h && !eckeBeiP) continue;  // neither t nor u can change
      for (int z = 0; z < 2; ++z) {
        const auto& cn = C[z];
        if (IsInvalidFloat(cn[0]) || IsInvalidFloat(cn[1])) continue;
        // On the boundary only when the candidate at P was itself a hit: a point on the
        // circle of an arc edge but outside the arc's sweep is no boundary point, even when
        // the ray meets the arc elsewhere.
        t = t || (getroffen[z] && std::fabs(cn[0] - R) < e1 && std::fabs(cn[1] - H) < e1) || eckeBeiP;
        if (h && (Distanz(cn[0], cn[1], vi.R, vi.H) < e2 || Distanz(cn[0], cn[1], vj.R, vj.H) < e2))
          u = true;  // the ray passes through a vertex
      }
    }
    // The whole loop reaches the edge the ray runs along unless the point was found on the
    // boundary before.
    if (oAuswahl && !t && iParallel < n) u = true;

    if (t || !u) {
      Ergebnis = t ? pfoUmring : (k % 2 == 1 ? pfoInnen : pfoAussen);
      return true;
    }

    theta += step;
    if (theta > 100.1L) {
      w /= 2;
      step = w;
      theta = w / 2;
      if (w < 1) return false;
    }
    s = std::tan(std::min(theta, static_cast<Extended>(99.9L)) * cPi / 200);
  }
}

bool TPunktFlaechenTest::NordOestlichAussen(Extended Rechts, Extended Hoch) {
  if (obDef.size() < 2) return false;
  if (oFirst) {
    Vorbereiten();
    oFirst = false;
  }
  if (!oAlleGerade) return false;
  // Ort passes over every edge wholly west or south of the point by this margin.
  const Extended R = RoundDecimals(iNKS, Rechts);
  const Extended H = RoundDecimals(iNKS, Hoch);
  return eMaxR + Weite() < R || eMaxH + Weite() < H;
}

bool TPunktFlaechenTest::Test(Extended Rechts, Extended Hoch) {
  PunktFlaecheOption ergebnis;
  return Ort(Rechts, Hoch, ergebnis) && Options.Contains(ergebnis);
}
