// Items, points, lines and line lists of the graphic container.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/qvtansistringlist.h"
#include "base/qvtblockvorrat.h"
#include "base/qvtnumbers.h"
#include "geometry/flaechenberechnung.h"
#include "geometry/grafikcontainer.h"

namespace {

// Euclidean distance in the R-H plane; for example, (0,0) to (3,4) gives 5.
Extended Distanz(Extended aR, Extended aH, Extended bR, Extended bH) {
  return std::sqrt((bR - aR) * (bR - aR) + (bH - aH) * (bH - aH));
}

// Dereferences a, so the caller must pass a non-null point.
Extended Distanz(const TGrafikContainerPunkt* a, Extended R, Extended H) {
  return Distanz(a->GetR(), a->GetH(), R, H);
}

// Same object, or at most eToleranz apart.
bool PunktGleich(const TGrafikContainerPunkt* a, const TGrafikContainerPunkt* b, Extended eToleranz) {
  // Two null pointers are the same pointer and count as equal, so lines that both lack an end
  // still match at that end.
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  // Points twice the tolerance apart in one coordinate are farther apart than it, whatever
  // the rounding of the distance: no square root for them.
  if (std::fabs(a->GetR() - b->GetR()) > 2 * eToleranz || std::fabs(a->GetH() - b->GetH()) > 2 * eToleranz)
    return false;
  // Example with tolerance 1 and points (0,0) and (1.5,0): the 1.5 gap passes the box test because
  // it is not above 2, and the exact distance 1.5 then fails.
  return Distanz(a, b->GetR(), b->GetH()) <= eToleranz;
}

// Within the threshold of P in both coordinates.
bool Nahe(const TGrafikContainerPunkt* a, Extended R, Extended H) {
  // The test is a square box with strict bounds, not a circle, so a diagonal offset of up to the
  // threshold times the square root of 2 still counts as near; a null point is never near.
  return a != nullptr && std::fabs(a->GetR() - R) < cGCSchwellwert && std::fabs(a->GetH() - H) < cGCSchwellwert;
}

// Writes the same marker into both outputs; later code tests for it with IsInvalidFloat to tell an
// absent result from a found one.
void Undefiniert(Extended& a, Extended& b) { a = b = cUndefined; }

}  // namespace

// ---- TGrafikContainerItem ----------------------------------------------------------------------

TGrafikContainerItem::TGrafikContainerItem(const RawBytes& _sID, TGrafikContainerTyp _Typ) : sID(_sID), FTyp(_Typ) {}

TGrafikContainerItem::~TGrafikContainerItem() = default;

// The base item ignores the transformation and reports success; points override this.
bool TGrafikContainerItem::Transformation(TGrafikContainerTransformation*) { return true; }

// A plain item has no coordinates to check, so it always counts as valid.
bool TGrafikContainerItem::IsValid() const { return true; }

TGrafikContainerObjekt* TGrafikContainerItem::ObjektVerweisGet(int iIndex) const {
  // Any index outside 0..GetObjektCount()-1, negatives included, yields nullptr instead of reading
  // out of range.
  return iIndex >= 0 && iIndex < GetObjektCount() ? obObjekte[static_cast<size_t>(iIndex)] : nullptr;
}

void TGrafikContainerItem::ObjektVerweisAdd(TGrafikContainerObjekt* obObjekt) {
  // A null object is dropped silently, so the list never holds null references from this path.
  if (obObjekt != nullptr) obObjekte.Add(obObjekt);
}

void TGrafikContainerItem::ObjektVerweisRemove(TGrafikContainerObjekt* obObjekt) { obObjekte.Remove(obObjekt); }

// The holder keeps its first reference in obErstes and the rest in obWeitere; removing the first
// moves the front of obWeitere up, so obErstes is null only when nothing is held.
void TGrafikContainerObjektVerweise::Remove(const TGrafikContainerObjekt* o) {
  if (obErstes == nullptr) return;
  if (obErstes == o) {
    if (obWeitere.empty()) {
      obErstes = nullptr;
    } else {
      obErstes = obWeitere.front();
      obWeitere.erase(obWeitere.begin());
    }
    return;
  }
  // Only the first matching entry goes; a reference added twice leaves a copy behind.
  const auto it = std::find(obWeitere.begin(), obWeitere.end(), o);
  if (it != obWeitere.end()) obWeitere.erase(it);
}

// ---- TGrafikContainerPunkt -----------------------------------------------------------------------

void* TGrafikContainerPunkt::operator new(std::size_t n) { return QVTBlockHolen<sizeof(TGrafikContainerPunkt)>(n); }

// Release goes back to the same block pool, sized for TGrafikContainerPunkt, that operator new
// draws from, so the two must stay paired.
void TGrafikContainerPunkt::operator delete(void* p, std::size_t n) noexcept {
  QVTBlockZurueckgeben<sizeof(TGrafikContainerPunkt)>(p, n);
}

// R, H and the scale start as cUndefined, the same marker that Undefiniert writes for absent
// results.
TGrafikContainerPunkt::TGrafikContainerPunkt(const RawBytes& _sID, TGrafikContainerTyp _Typ)
    : TGrafikContainerItem(_sID, _Typ), eR(cUndefined), eH(cUndefined), eSkalierung(cUndefined) {}

TGrafikContainerPunkt::~TGrafikContainerPunkt() = default;

// A null transformation returns false and leaves the point untouched; otherwise Bewegt runs before
// the transformation, so it happens even when the transformation then returns false.
bool TGrafikContainerPunkt::Transformation(TGrafikContainerTransformation* obTransformation) {
  if (obTransformation == nullptr) return false;
  Bewegt();
  return obTransformation->Transformation(eR, eH);
}

// Only the two coordinates decide validity; the scale is not checked.
bool TGrafikContainerPunkt::IsValid() const { return !IsInvalidFloat(eR) && !IsInvalidFloat(eH); }

// A point without a Zusatzsymbol list reports 0 instead of dereferencing null.
int TGrafikContainerPunkt::GetZusatzsymbolCount() const { return obZusatzsymbole ? obZusatzsymbole->Count() : 0; }

// Compared with itself the result is true at once, because PunktGleich accepts the same pointer
// before any arithmetic.
bool TGrafikContainerPunkt::PunktIdentischCheck(const TGrafikContainerPunkt* obCheck) const {
  return obCheck != nullptr && PunktGleich(this, obCheck, cGCPunktIdentisch);
}

// ---- TGrafikContainerLinie: construction and identity -----------------------------------------------

void* TGrafikContainerLinie::operator new(std::size_t n) { return QVTBlockHolen<sizeof(TGrafikContainerLinie)>(n); }

void TGrafikContainerLinie::operator delete(void* p, std::size_t n) noexcept {
  QVTBlockZurueckgeben<sizeof(TGrafikContainerLinie)>(p, n);
}

TGrafikContainerLinie::TGrafikContainerLinie(const RawBytes& _sID, TGrafikContainerTyp _Typ)
    : TGrafikContainerItem(_sID, _Typ) {}

// Only ID, type, offset and the three point pointers are taken over: the copy refers to the very
// same point objects as the source, and its object references start empty.
std::unique_ptr<TGrafikContainerLinie> TGrafikContainerLinie::CreateCopy(const TGrafikContainerLinie& obLinie) {
  auto l = std::make_unique<TGrafikContainerLinie>(obLinie.sID, obLinie.FTyp);
  l->obAnfang = obLinie.obAnfang;
  l->obEnde = obLinie.obEnde;
  l->obBogen = obLinie.obBogen;
  l->eOffset = obLinie.eOffset;
  return l;
}

// Unlike CreateCopy, each end and the arc point are resolved in obContainer with PunktFind by
// their R, H and type, so the new line refers to that container's points; a missing point stays
// null.
std::unique_ptr<TGrafikContainerLinie> TGrafikContainerLinie::CreateFrom(TGrafikContainer& obContainer,
                                                                         const TGrafikContainerLinie& obLinie) {
  auto l = std::make_unique<TGrafikContainerLinie>(obLinie.sID, obLinie.FTyp);
  auto neu = [&](const TGrafikContainerPunkt* p) -> TGrafikContainerPunkt* {
    return p == nullptr ? nullptr : obContainer.PunktFind(p->GetR(), p->GetH(), true, p->GetTyp());
  };
  l->obAnfang = neu(obLinie.obAnfang);
  l->obEnde = neu(obLinie.obEnde);
  l->obBogen = neu(obLinie.obBogen);
  l->eOffset = obLinie.eOffset;
  return l;
}

// The arc point is not checked here; methods that use it test it on their own.
bool TGrafikContainerLinie::IsValid() const {
  return obAnfang != nullptr && obEnde != nullptr && obAnfang->IsValid() && obEnde->IsValid();
}

// Identity checks: end points equal (same object or within the tolerance), in the same or
// in the reverse order; the arc compared with BogenIdentischCheck where it says so.
//
//   LinieIdentischCheck                   start-start, end-end   9e-5       arc
//   LinieInversIdentischCheck             end-start, start-end   9e-5       arc
//   LinieRichtungslosIdentischCheck       either order           9e-5       arc
//   LinieAnfangEndeIdentischCheck         start-start, end-end   9e-5
//   LinieAnfangEndeInversIdentischCheck   end-start, start-end   9e-5
//   LinieSchwellwertIdentischCheck        start-start, end-end   threshold  arc
//   LinieSchwellwertInversIdentischCheck  end-start, start-end   threshold  arc
namespace {
// True when the ends of line a meet the ends of line b within the tolerance: start to start
// and end to end, or with oInvers start to end and end to start.
bool EndenGleich(const TGrafikContainerLinie* a, const TGrafikContainerLinie* b, bool oInvers, Extended eToleranz) {
  // With oInvers, b's ends are swapped before the comparison, so a is checked against b run
  // backwards.
  const TGrafikContainerPunkt* bAnfang = oInvers ? b->GetEnde() : b->GetAnfang();
  const TGrafikContainerPunkt* bEnde = oInvers ? b->GetAnfang() : b->GetEnde();
  return PunktGleich(a->GetAnfang(), bAnfang, eToleranz) && PunktGleich(a->GetEnde(), bEnde, eToleranz);
}
}  // namespace

bool TGrafikContainerLinie::LinieIdentischCheck(const TGrafikContainerLinie* c) const {
  return c != nullptr && EndenGleich(this, c, false, cGCPunktIdentisch) && BogenIdentischCheck(c);
}

bool TGrafikContainerLinie::LinieInversIdentischCheck(const TGrafikContainerLinie* c) const {
  return c != nullptr && EndenGleich(this, c, true, cGCPunktIdentisch) && BogenIdentischCheck(c);
}

// Either orientation is accepted, but one arc test covers both, so a reversed line with a matching
// arc also counts as identical.
bool TGrafikContainerLinie::LinieRichtungslosIdentischCheck(const TGrafikContainerLinie* c) const {
  return c != nullptr &&
         (EndenGleich(this, c, false, cGCPunktIdentisch) || EndenGleich(this, c, true, cGCPunktIdentisch)) &&
         BogenIdentischCheck(c);
}

// Without the arc test, two lines over the same ends match even if one is straight and the other
// curved.
bool TGrafikContainerLinie::LinieAnfangEndeIdentischCheck(const TGrafikContainerLinie* c) const {
  return c != nullptr && EndenGleich(this, c, false, cGCPunktIdentisch);
}

bool TGrafikContainerLinie::LinieAnfangEndeInversIdentischCheck(const TGrafikContainerLinie* c) const {
  return c != nullptr && EndenGleich(this, c, true, cGCPunktIdentisch);
}

bool TGrafikContainerLinie::LinieSchwellwertIdentischCheck(const TGrafikContainerLinie* c) const {
  return c != nullptr && EndenGleich(this, c, false, cGCSchwellwert) && BogenIdentischCheck(c);
}

bool TGrafikContainerLinie::LinieSchwellwertInversIdentischCheck(const TGrafikContainerLinie* c) const {
  return c != nullptr && EndenGleich(this, c, true, cGCSchwellwert) && BogenIdentischCheck(c);
}

// Arcs match when they are the same pointer, both absent included, or when either arc point lies
// on the other line within cGCSchwellwert; one arc present and the other absent never matches.
bool TGrafikContainerLinie::BogenIdentischCheck(const TGrafikContainerLinie* c) const {
  if (c == nullptr) return false;
  if (obBogen == c->obBogen) return true;
  if (obBogen == nullptr || c->obBogen == nullptr) return false;
  return c->PunktAufLinie(obBogen->GetR(), obBogen->GetH(), cGCSchwellwert) ||
         PunktAufLinie(c->obBogen->GetR(), c->obBogen->GetH(), cGCSchwellwert);
}

// ---- TGrafikContainerLinie: geometry -------------------------------------------------------------------

void TGrafikContainerLinie::Swap() { std::swap(obAnfang, obEnde); }

// Gives a point on the line: the arc point for an arc, else the chord midpoint; for example, (0,0)
// to (4,2) gives (2,1).
bool TGrafikContainerLinie::Linienpunkt(Extended& eR, Extended& eH) const {
  if (!IsValid()) {
    Undefiniert(eR, eH);
    return false;
  }
  if (obBogen != nullptr) {
    eR = obBogen->GetR();
    eH = obBogen->GetH();
  } else {
    eR = (obAnfang->GetR() + obEnde->GetR()) / 2;
    eH = (obAnfang->GetH() + obEnde->GetH()) / 2;
  }
  return true;
}

// A straight line yields its chord midpoint and half its length, so (0,0) to (6,8) gives centre
// (3,4) and radius 5; an arc yields the circle through start, arc point and end, with a signed
// radius.
bool TGrafikContainerLinie::MittelpunktRadius(Extended& eMR, Extended& eMH, Extended& eRadius) const {
  eMR = eMH = eRadius = cUndefined;
  if (!IsValid()) return false;
  const Extended aR = obAnfang->GetR(), aH = obAnfang->GetH();
  const Extended eR = obEnde->GetR(), eH = obEnde->GetH();
  if (obBogen == nullptr) {
    eMR = (aR + eR) / 2;
    eMH = (aH + eH) / 2;
    eRadius = Distanz(aR, aH, eR, eH) / 2;
    return true;
  }
  // With an invalid arc point the outputs stay cUndefined and no circle is fitted.
  if (!obBogen->IsValid()) return false;
  const Extended bR = obBogen->GetR(), bH = obBogen->GetH();

  // The centre is where the perpendicular bisectors of E-B and B-A meet (slopes as dR/dH).
  auto mittelsenkrechte = [](Extended pR, Extended pH, Extended qR, Extended qH, Extended& g, Extended& mR,
                             Extended& mH) {
    const Extended dR = qR - pR, dH = qH - pH;
    const Extended m = IsNearZero(dH) ? 1e7L : dR / dH;
    g = IsNearZero(m) ? 1e7L : -1 / m;
    mR = (pR + qR) / 2;
    mH = (pH + qH) / 2;
  };
  Extended g1, m1R, m1H, g2, m2R, m2H;
  mittelsenkrechte(eR, eH, bR, bH, g1, m1R, m1H);
  mittelsenkrechte(bR, bH, aR, aH, g2, m2R, m2H);
  if (std::fabs(g1 - g2) < 1e-5L) return false;  // collinear
  // This solves R = m1R + g1(H - m1H) = m2R + g2(H - m2H) for H. For example, A (0,0), B (1,1) and
  // E (2,0) give g1 = 1 and g2 = -1, so the centre is (1,0) with radius 1.
  eMH = (m2R - m1R + g1 * m1H - g2 * m2H) / (g1 - g2);
  eMR = m1R + g1 * (eMH - m1H);
  eRadius = Distanz(eMR, eMH, eR, eH);
  const Extended tB = Richtungswinkel(bR - aR, bH - aH);
  const Extended tE = Richtungswinkel(eR - aR, eH - aH);
  if (AngleNormalizePi(tB - tE) < 0) eRadius = -eRadius;  // arc point left of the chord
  return true;
}

// Finds the midpoint of the arc from A to E with the given signed radius by moving from the chord
// midpoint by b, perpendicular to the chord. For example, A (0,0), E (2,0) and r = 1 give (1,-1),
// while r = -1 gives (1,1).
bool TGrafikContainerLinie::Bogenmittenpunkt(Extended eAR, Extended eAH, Extended eER, Extended eEH,
                                             Extended eRadius, Extended& eR, Extended& eH) {
  const Extended dR = eER - eAR, dH = eEH - eAH;
  const Extended a = std::sqrt(dR * dR + dH * dH);
  const bool nahNull = IsNearZero(a);
  const Extended uR = nahNull ? 1e7L : dR / a;
  const Extended uH = nahNull ? 1e7L : dH / a;
  Extended r = eRadius;
  // Radii too short for the chord, zero included, become a semicircle; zero becomes +a/2.
  if (std::fabs(r) <= a / 2) r = r < 0 ? -a / 2 : a / 2;  // a semicircle
  const Extended s = std::sqrt(std::max<Extended>(0, r * r - a * a / 4));
  // b is the arc height |r| - s, and its sign picks the side of the chord from the sign of r.
  const Extended b = r > 0 ? s - std::fabs(r) : std::fabs(r) - s;
  eR = eAR + uR * a / 2 - uH * b;
  eH = eAH + uH * a / 2 + uR * b;
  // Always reports success, whatever the input.
  return true;
}

// Places the arc on this line's start and end with the given radius; the line's own arc point is
// ignored.
bool TGrafikContainerLinie::Bogenpunkt(Extended eRadius, Extended& eR, Extended& eH) const {
  if (!IsValid()) {
    Undefiniert(eR, eH);
    return false;
  }
  return Bogenmittenpunkt(obAnfang->GetR(), obAnfang->GetH(), obEnde->GetR(), obEnde->GetH(), eRadius, eR, eH);
}

// Chord length from start to end, even for an arc line.
Extended TGrafikContainerLinie::LaengeGerade() const {
  if (!IsValid()) return cUndefined;
  return Distanz(obAnfang, obEnde->GetR(), obEnde->GetH());
}

namespace {

// Distance from P to the segment A-B: the projection parameter t is clamped to [0,1], and a
// zero-length segment keeps t = 0, which measures to A. For example, A (0,0), B (4,0) and P (6,3)
// give t = 1.5, clamped to 1, and the square root of 13.
Extended StreckenAbstand(Extended aR, Extended aH, Extended bR, Extended bH, Extended pR, Extended pH) {
  const Extended dR = bR - aR, dH = bH - aH;
  const Extended l2 = dR * dR + dH * dH;
  Extended t = 0;
  if (!IsNearZero(l2)) t = std::clamp<Extended>(((pR - aR) * dR + (pH - aH) * dH) / l2, 0, 1);
  return Distanz(aR + t * dR, aH + t * dH, pR, pH);
}

}  // namespace

// An arc is measured as the two chords through its arc point, not along the true circle; a missing
// or invalid arc point falls back to the straight chord.
Extended TGrafikContainerLinie::Abstand(Extended eR, Extended eH) const {
  if (!IsValid() || IsInvalidFloat(eR) || IsInvalidFloat(eH)) return cUndefined;
  if (obBogen == nullptr || !obBogen->IsValid())
    return StreckenAbstand(obAnfang->GetR(), obAnfang->GetH(), obEnde->GetR(), obEnde->GetH(), eR, eH);
  return std::min(
      StreckenAbstand(obAnfang->GetR(), obAnfang->GetH(), obBogen->GetR(), obBogen->GetH(), eR, eH),
      StreckenAbstand(obBogen->GetR(), obBogen->GetH(), obEnde->GetR(), obEnde->GetH(), eR, eH));
}

// True when P lies within s of the line and strictly inside it: points within s of either end are
// rejected, so shared end points never count as on the line.
bool TGrafikContainerLinie::PunktAufLinie(Extended eR, Extended eH, Extended s) const {
  if (!IsValid()) return false;
  const Extended aR = obAnfang->GetR(), aH = obAnfang->GetH();
  const Extended zR = obEnde->GetR(), zH = obEnde->GetH();
  // A point on a straight line lies less than s beside it: one farther than twice s outside
  // the line's box (room for rounding) is turned away before the exact test.
  if (obBogen == nullptr) {
    const Extended w = s + s;
    if (eR < std::min(aR, zR) - w || eR > std::max(aR, zR) + w || eH < std::min(aH, zH) - w ||
        eH > std::max(aH, zH) + w)
      return false;
  }
  // r stays 0 for a straight line, which sends it to the chord test below; an arc whose three
  // points are collinear returns false.
  Extended mR = cUndefined, mH = cUndefined, r = 0;
  if (obBogen != nullptr && !MittelpunktRadius(mR, mH, r)) return false;
  const Extended L = Distanz(aR, aH, zR, zH);
  // A chord shorter than s leaves no interior to test, and this also keeps the division by L below
  // away from zero.
  if (L < s) return false;
  if (IsNearZero(r)) {
    const Extended uR = (zR - aR) / L, uH = (zH - aH) / L;
    const Extended pR = eR - aR, pH = eH - aH;
    const Extended c = pR * uH - pH * uR;  // across the chord
    const Extended a = pR * uR + pH * uH;  // along the chord
    // For example, with A (0,0), Z (10,0) and s = 0.1, the point (5,0.05) has c = -0.05 and a = 5
    // and is on the line, while (0.05,0) fails because a is not above s.
    return std::fabs(c) < s && s < a && a < L - s;
  }
  // A radius shorter than half the chord cannot belong to the chord. A semicircle (radius
  // equal to half the chord) is a proper arc: Bogenmittenpunkt makes them, and a point on
  // one lies on the line.
  if (std::fabs(r) < L / 2 - cEpsilon) return false;
  if (Distanz(aR, aH, eR, eH) < s || Distanz(zR, zH, eR, eH) < s) return false;
  // P must lie on the circle, within s of the radius.
  if (std::fabs(Distanz(mR, mH, eR, eH) - std::fabs(r)) > s) return false;
  const Extended tA = Richtungswinkel(aR - mR, aH - mH);
  const Extended tE = Richtungswinkel(zR - mR, zH - mH);
  const Extended tP = Richtungswinkel(eR - mR, eH - mH);
  const Extended v = AngleNormalize(tE - tA);
  const Extended w = AngleNormalize(tP - tA);
  // v is the sweep from A to E around the centre and w the sweep from A to P; the sign of r
  // decides which way round P must fall inside the sweep.
  return r >= 0 ? v <= w : v >= w;
}

// Intersects this line with obLinie and writes up to two crossings to the outputs; unused outputs
// stay cUndefined, and the result is true when at least one crossing is found. Every candidate
// must pass PunktAufLinie on both lines, which rejects points near their ends.
bool TGrafikContainerLinie::Schnittpunkt(const TGrafikContainerLinie* obLinie, bool oLinienendenPruefung,
                                         Extended& eR1, Extended& eH1, Extended& eR2, Extended& eH2) const {
  Undefiniert(eR1, eH1);
  Undefiniert(eR2, eH2);
  if (obLinie == nullptr || obLinie->obAnfang == nullptr || obLinie->obEnde == nullptr || !IsValid()) return false;
  const Extended s = cGCSchwellwert;
  auto aufBeiden = [&](Extended R, Extended H) {
    return PunktAufLinie(R, H, s) && obLinie->PunktAufLinie(R, H, s);
  };
  bool ergebnis = false;

  if (obBogen == nullptr && obLinie->obBogen == nullptr) {
    const TGrafikContainerPunkt *A1 = obAnfang, *E1 = obEnde, *A2 = obLinie->obAnfang, *E2 = obLinie->obEnde;
    const Extended dH1 = E1->GetH() - A1->GetH(), dR1 = E1->GetR() - A1->GetR();
    const Extended dH2 = E2->GetH() - A2->GetH(), dR2 = E2->GetR() - A2->GetR();
    // ow marks a line whose H is constant within cEpsilon; slopes are again dR/dH. Two such lines
    // are parallel or coincide and give no single crossing.
    const bool ow1 = std::fabs(dH1) < cEpsilon, ow2 = std::fabs(dH2) < cEpsilon;
    if (ow1 && ow2) return false;
    Extended R, H;
    if (ow1) {
      const Extended m2 = dR2 / dH2;
      H = A1->GetH();
      R = A2->GetR() + m2 * (A1->GetH() - A2->GetH());
    } else if (ow2) {
      const Extended m1 = dR1 / dH1;
      H = A2->GetH();
      R = A1->GetR() + m1 * (E2->GetH() - A1->GetH());
    } else {
      const Extended m1 = dR1 / dH1, m2 = dR2 / dH2;
      if (std::fabs(m2 - m1) < cEpsilon) return false;  // parallel
      const Extended d = A1->GetR() - A2->GetR();
      H = A2->GetH() + (d - m1 * (A1->GetH() - A2->GetH())) / (m2 - m1);
      R = A1->GetR() + m1 * (d - m2 * (A1->GetH() - A2->GetH())) / (m2 - m1);
    }
    // The crossing of the infinite lines counts only if it lies inside both segments.
    if (!aufBeiden(R, H)) return false;
    eR1 = R;
    eH1 = H;
    ergebnis = true;
  } else if (obBogen == nullptr || obLinie->obBogen == nullptr) {
    const TGrafikContainerLinie& L = obBogen == nullptr ? *this : *obLinie;
    const TGrafikContainerLinie& K = obBogen == nullptr ? *obLinie : *this;
    // L is the straight line and K the arc; when they span the same two end points they meet only
    // at those ends, which never count.
    if (L.LinieAnfangEndeIdentischCheck(&K) || L.LinieAnfangEndeInversIdentischCheck(&K)) return false;
    Extended mR, mH, r;
    if (!K.MittelpunktRadius(mR, mH, r)) return false;
    const Extended aR = L.obAnfang->GetR(), aH = L.obAnfang->GetH();
    const Extended dR = L.obEnde->GetR() - aR, dH = L.obEnde->GetH() - aH;
    Extended fR, fH, q, phi;
    // F is the foot of the perpendicular from the centre onto L, q its distance from the centre,
    // and phi L's direction. The cases for constant H (cPiHalf) and constant R (0) show that R
    // runs along sin and H along cos.
    if (std::fabs(dH) < cEpsilon) {
      fR = mR;
      fH = aH;
      q = std::fabs(aH - mH);
      phi = cPiHalf;
    } else if (std::fabs(dR) < cEpsilon) {
      fR = aR;
      fH = mH;
      q = std::fabs(aR - mR);
      phi = 0;
    } else {
      phi = Richtungswinkel(dR, dH);
      const Extended m = dR / dH;
      // This intersects L, R = aR + m(H - aH), with the perpendicular through the centre, R = mR -
      // (H - mH)/m.
      fH = (mR - aR + m * aH + mH / m) / (m + 1 / m);
      fR = m * (fH - aH) + aR;
      q = Distanz(fR, fH, mR, mH);
    }
    const Extended ra = std::fabs(r);
    if (q > ra) return false;
    // A line closer than 0.0005 to tangent is treated as touching at F only.
    if (ra - q < 0.0005L) {
      // The line touches the circle at F.
      const bool nahL = Nahe(L.obAnfang, fR, fH) || Nahe(L.obEnde, fR, fH);
      const bool nahK = Nahe(K.obAnfang, fR, fH) || Nahe(K.obEnde, fR, fH);
      const bool aufL = L.PunktAufLinie(fR, fH, s), aufK = K.PunktAufLinie(fR, fH, s);
      // F counts unless it is near an end of both lines. Because PunktAufLinie rejects ends, an
      // end of one line that touches the interior of the other is admitted through Nahe.
      if (!(nahL && nahK) && ((aufL && aufK) || (nahL && aufK) || (nahK && aufL))) {
        eR1 = fR;
        eH1 = fH;
        ergebnis = true;
      }
    } else {
      // h is half the chord that L cuts from the circle; the candidates lie h either side of F
      // along L.
      const Extended h = std::sqrt(r * r - q * q);
      const Extended c1R = fR - h * std::sin(phi), c1H = fH - h * std::cos(phi);
      const Extended c2R = fR + h * std::sin(phi), c2H = fH + h * std::cos(phi);
      if (aufBeiden(c1R, c1H)) {
        eR1 = c1R;
        eH1 = c1H;
        ergebnis = true;
      }
      if (aufBeiden(c2R, c2H)) {
        eR2 = c2R;
        eH2 = c2H;
        ergebnis = true;
      }
    }
  } else {
    if (LinieAnfangEndeIdentischCheck(obLinie) || LinieAnfangEndeInversIdentischCheck(obLinie)) return false;
    auto liegtAuf = [s](const TGrafikContainerLinie& auf, const TGrafikContainerLinie& von) {
      return auf.PunktAufLinie(von.obAnfang->GetR(), von.obAnfang->GetH(), s) &&
             auf.PunktAufLinie(von.obBogen->GetR(), von.obBogen->GetH(), s) &&
             auf.PunktAufLinie(von.obEnde->GetR(), von.obEnde->GetH(), s);
    };
    // When every point of obLinie lies on this arc, obLinie's ends are reported as the overlap;
    // the reverse case reports this line's ends.
    if (liegtAuf(*this, *obLinie)) {
      eR1 = obLinie->obAnfang->GetR();
      eH1 = obLinie->obAnfang->GetH();
      eR2 = obLinie->obEnde->GetR();
      eH2 = obLinie->obEnde->GetH();
      ergebnis = true;
    } else if (liegtAuf(*obLinie, *this)) {
      eR1 = obAnfang->GetR();
      eH1 = obAnfang->GetH();
      eR2 = obEnde->GetR();
      eH2 = obEnde->GetH();
      ergebnis = true;
    } else {
      Extended m1R, m1H, r1, m2R, m2H, r2;
      if (!MittelpunktRadius(m1R, m1H, r1) || !obLinie->MittelpunktRadius(m2R, m2H, r2)) return false;
      const Extended d = Distanz(m1R, m1H, m2R, m2H);
      // Concentric circles (d near zero) and a zero radius give no crossings.
      if (IsNearZero(d) || IsNearZero(r1)) return false;
      const Extended a1 = std::fabs(r1), a2 = std::fabs(r2);
      // The circles miss when they lie too far apart or one lies inside the other.
      if (d > a1 + a2 || a1 > d + a2 || a2 > d + a1) return false;
      // Law of cosines for the angle at the first centre between the centre line and a crossing,
      // clamped against rounding; for example, with a1 = a2 = d = 2 it gives u = 0.5, so alpha is
      // 60 degrees.
      const Extended u = std::clamp<Extended>((r1 * r1 + d * d - r2 * r2) / (2 * d * a1), -1, 1);
      const Extended alpha = std::acos(u);
      const Extended beta = Richtungswinkel(m2R - m1R, m2H - m1H);
      const Extended c1R = m1R + a1 * std::sin(beta + alpha), c1H = m1H + a1 * std::cos(beta + alpha);
      const Extended c2R = m1R + a1 * std::sin(beta - alpha), c2H = m1H + a1 * std::cos(beta - alpha);
      if (aufBeiden(c1R, c1H)) {
        eR1 = c1R;
        eH1 = c1H;
        ergebnis = true;
      }
      if (aufBeiden(c2R, c2H)) {
        eR2 = c2R;
        eH2 = c2H;
        ergebnis = true;
      }
    }
  }

  // With oLinienendenPruefung, crossings within s of any of the four end points are dropped, and
  // the result becomes false if none remain.
  if (ergebnis && oLinienendenPruefung) {
    auto amEnde = [&](Extended R, Extended H) {
      return Distanz(obAnfang, R, H) < s || Distanz(obEnde, R, H) < s || Distanz(obLinie->obAnfang, R, H) < s ||
             Distanz(obLinie->obEnde, R, H) < s;
    };
    if (!IsInvalidFloat(eR1) && amEnde(eR1, eH1)) Undefiniert(eR1, eH1);
    if (!IsInvalidFloat(eR2) && amEnde(eR2, eH2)) Undefiniert(eR2, eH2);
    ergebnis = !IsInvalidFloat(eR1) || !IsInvalidFloat(eR2);
  }

  // When two crossings remain they are ordered along this line from its start: by distance on a
  // straight line, and by swept angle round the centre on an arc.
  if (ergebnis && !IsInvalidFloat(eR1) && !IsInvalidFloat(eR2)) {
    bool tauschen = false;
    if (obBogen == nullptr) {
      tauschen = Distanz(obAnfang, eR2, eH2) < Distanz(obAnfang, eR1, eH1);
    } else {
      Extended mR, mH, r;
      if (MittelpunktRadius(mR, mH, r)) {
        const Extended tA = Richtungswinkel(obAnfang->GetR() - mR, obAnfang->GetH() - mH);
        const Extended w1 = AngleNormalize(Richtungswinkel(eR1 - mR, eH1 - mH) - tA);
        const Extended w2 = AngleNormalize(Richtungswinkel(eR2 - mR, eH2 - mH) - tA);
        tauschen = r >= 0 ? w2 > w1 : w2 < w1;
      }
    }
    if (tauschen) {
      std::swap(eR1, eR2);
      std::swap(eH1, eH2);
    }
  }
  return ergebnis;
}

// ---- TGrafikContainerLinieListe -----------------------------------------------------------------------

TGrafikContainerLinie* TGrafikContainerLinieListe::LinieGet(int iIndex) const {
  // An index out of range yields nullptr.
  return iIndex >= 0 && iIndex < Count() ? items_[static_cast<size_t>(iIndex)] : nullptr;
}

// Null pointers and duplicates are accepted; the return value is the new line's index.
int TGrafikContainerLinieListe::Add(TGrafikContainerLinie* obLinie) {
  items_.push_back(obLinie);
  return Count() - 1;
}

void TGrafikContainerLinieListe::Insert(int iIndex, TGrafikContainerLinie* obLinie) {
  // An out-of-range index is clamped, so -3 inserts at the front and anything past Count()
  // appends.
  iIndex = std::clamp(iIndex, 0, Count());
  items_.insert(items_.begin() + iIndex, obLinie);
}

void TGrafikContainerLinieListe::Delete(int iIndex) {
  // An invalid index is ignored.
  if (iIndex >= 0 && iIndex < Count()) items_.erase(items_.begin() + iIndex);
}

// Removes the first occurrence and returns its former index, or -1 when the line is absent, in
// which case Delete(-1) does nothing.
int TGrafikContainerLinieListe::Remove(const TGrafikContainerLinie* obLinie) {
  const int i = IndexOf(obLinie);
  Delete(i);
  return i;
}

int TGrafikContainerLinieListe::IndexOf(const TGrafikContainerLinie* obLinie) const {
  auto it = std::find(items_.begin(), items_.end(), obLinie);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// The swap happens only when both indices are valid.
void TGrafikContainerLinieListe::Exchange(int a, int b) {
  if (a >= 0 && a < Count() && b >= 0 && b < Count()) std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

void TGrafikContainerLinieListe::LinienVerschieben(TGrafikContainerLinieListe& obZiel) {
  // Appending to the vector being walked would invalidate the loop's iterators, so moving a list
  // into itself is skipped.
  if (&obZiel == this) return;
  for (TGrafikContainerLinie* l : items_) obZiel.items_.push_back(l);
  items_.clear();
}

// Each non-null source line is copied with CreateCopy, which shares its points, and handed to
// obContainer through LinieAdd; the pointer LinieAdd returns is appended here.
void TGrafikContainerLinieListe::CopyFrom(TGrafikContainer* obContainer, const TGrafikContainerLinieListe* obLinienliste) {
  if (obContainer == nullptr || obLinienliste == nullptr) return;
  const std::vector<TGrafikContainerLinie*> quelle = obLinienliste->items_;  // the source may be this list
  // Walking the snapshot means copying a list into itself doubles it once instead of growing while
  // it is walked.
  for (TGrafikContainerLinie* l : quelle)
    if (l != nullptr) Add(obContainer->LinieAdd(TGrafikContainerLinie::CreateCopy(*l)));
}

// Like CopyFrom, but CreateFrom resolves each line's points in obContainer instead of sharing the
// source's points.
void TGrafikContainerLinieListe::NewFrom(TGrafikContainer* obContainer, const TGrafikContainerLinieListe* obLinienliste) {
  if (obContainer == nullptr || obLinienliste == nullptr) return;
  const std::vector<TGrafikContainerLinie*> quelle = obLinienliste->items_;
  for (TGrafikContainerLinie* l : quelle)
    if (l != nullptr) Add(obContainer->LinieAdd(TGrafikContainerLinie::CreateFrom(*obContainer, *l)));
}

namespace {

// The radius of an arc line with a centre, else 0.
Extended BogenRadius(const TGrafikContainerLinie* l) {
  Extended mR, mH, r;
  // Signed radius from MittelpunktRadius; a straight line, or an arc whose points are collinear,
  // yields 0.
  if (l->GetBogen() != nullptr && l->MittelpunktRadius(mR, mH, r)) return r;
  return 0;
}

}  // namespace

// The ring is handed to the calculator backwards, each radius on the point where its arc
// ends in that order; the calculator's clockwise-positive area of the reversed ring is the
// counter-clockwise-positive area of the ring in list order.
Extended TGrafikContainerLinieListe::Flaeche() const {
  // Fewer than two lines, or any null or invalid line, leaves the area undefined.
  if (Count() < 2) return cUndefined;
  for (const TGrafikContainerLinie* l : items_)
    if (l == nullptr || !l->IsValid()) return cUndefined;
  TFlaechenberechnung rechner(cGCFlaechentestNKS);
  // Count()+1 vertices: each line's end plus the first line's start.
  rechner.Reserve(Count() + 1);
  Extended radius = 0;
  // For lines l0, l1 and l2, the calculator receives end(l2) with 0, end(l1) with r(l2), end(l0)
  // with r(l1), and finally start(l0) with r(l0).
  for (int i = Count() - 1; i >= 0; --i) {
    const TGrafikContainerLinie* l = items_[static_cast<size_t>(i)];
    rechner.Add(l->GetEnde()->GetR(), l->GetEnde()->GetH(), radius);
    radius = BogenRadius(l);
  }
  const TGrafikContainerLinie* erste = items_.front();
  rechner.Add(erste->GetAnfang()->GetR(), erste->GetAnfang()->GetH(), radius);
  return rechner.Flaeche();
}

// Reversing the order and each line's direction keeps a connected chain connected and flips its
// orientation. The line objects themselves are changed, so any other list holding them sees the
// swap, and a line held twice is swapped twice and ends unchanged.
void TGrafikContainerLinieListe::Swap() {
  std::reverse(items_.begin(), items_.end());
  for (TGrafikContainerLinie* l : items_)
    if (l != nullptr) l->Swap();
}

void TGrafikContainerLinieListe::PruefeRichtung() {
  const Extended f = Flaeche();
  // After this a ring with a defined area has a non-negative Flaeche; an undefined area leaves the
  // order untouched.
  if (!IsInvalidFloat(f) && f < 0) Swap();
}

// Returns the first line in list order for which the check, called on that line with obCheck,
// holds. If obCheck itself is in the list it matches itself, because equal pointers pass both the
// end test and the arc test.
TGrafikContainerLinie* TGrafikContainerLinieListe::Finde(Check check, const TGrafikContainerLinie* obCheck) const {
  if (obCheck == nullptr) return nullptr;
  for (TGrafikContainerLinie* l : items_)
    if (l != nullptr && (l->*check)(obCheck)) return l;
  return nullptr;
}

TGrafikContainerLinie* TGrafikContainerLinieListe::IdentischeLinie(const TGrafikContainerLinie* c) const {
  return Finde(&TGrafikContainerLinie::LinieIdentischCheck, c);
}
TGrafikContainerLinie* TGrafikContainerLinieListe::IdentischeLinieInvers(const TGrafikContainerLinie* c) const {
  return Finde(&TGrafikContainerLinie::LinieInversIdentischCheck, c);
}
TGrafikContainerLinie* TGrafikContainerLinieListe::IdentischeLinieRichtungslos(const TGrafikContainerLinie* c) const {
  return Finde(&TGrafikContainerLinie::LinieRichtungslosIdentischCheck, c);
}
TGrafikContainerLinie* TGrafikContainerLinieListe::IdentischeLinieAnfangEnde(const TGrafikContainerLinie* c) const {
  return Finde(&TGrafikContainerLinie::LinieAnfangEndeIdentischCheck, c);
}
TGrafikContainerLinie* TGrafikContainerLinieListe::IdentischeLinieAnfangEndeInvers(
    const TGrafikContainerLinie* c) const {
  return Finde(&TGrafikContainerLinie::LinieAnfangEndeInversIdentischCheck, c);
}
TGrafikContainerLinie* TGrafikContainerLinieListe::SchwellwertIdentischeLinie(const TGrafikContainerLinie* c) const {
  return Finde(&TGrafikContainerLinie::LinieSchwellwertIdentischCheck, c);
}
TGrafikContainerLinie* TGrafikContainerLinieListe::SchwellwertIdentischeLinieInvers(
    const TGrafikContainerLinie* c) const {
  return Finde(&TGrafikContainerLinie::LinieSchwellwertInversIdentischCheck, c);
}

// Finds the lowest i and, for it, the farthest j > i whose line starts at the very same point
// object as line i, then moves lines i..j-1 into a new list and returns it. For example, starts P,
// Q, R, P and S split off the first three lines and leave the last two. Only one loop is split per
// call, and nullptr means none was found.
std::unique_ptr<TGrafikContainerLinieListe> TGrafikContainerLinieListe::SchleifeTeilen() {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    const TGrafikContainerLinie* li = items_[static_cast<size_t>(i)];
    if (li == nullptr) continue;
    for (int j = n - 1; j > i; --j) {
      const TGrafikContainerLinie* lj = items_[static_cast<size_t>(j)];
      if (lj == nullptr || lj->GetAnfang() != li->GetAnfang()) continue;
      auto schleife = std::make_unique<TGrafikContainerLinieListe>();
      schleife->items_.assign(items_.begin() + i, items_.begin() + j);
      items_.erase(items_.begin() + i, items_.begin() + j);
      return schleife;
    }
  }
  return nullptr;
}

// The tester walks the ring backwards, which turns each counter-clockwise arc of the list
// into a clockwise edge of the tester, so the radius signs carry over unchanged.
std::unique_ptr<TPunktFlaechenTest> TGrafikContainerLinieListe::FlaechentestCreate(PunktFlaecheOptions Options) const {
  // An empty list, or any line lacking a line object or an end, yields nullptr.
  if (items_.empty()) return nullptr;
  for (const TGrafikContainerLinie* l : items_)
    if (l == nullptr || l->GetAnfang() == nullptr || l->GetEnde() == nullptr) return nullptr;
  auto test = std::make_unique<TPunktFlaechenTest>(Options, cGCFlaechentestNKS, Count() + 1);
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    const TGrafikContainerLinie* l = *it;
    Extended mR, mH, r;
    // An arc whose points are collinear has no centre and is added as a straight edge.
    if (l->GetBogen() != nullptr && l->MittelpunktRadius(mR, mH, r))
      test->AddBogen(l->GetEnde()->GetR(), l->GetEnde()->GetH(), mR, mH, r);
    else
      test->Add(l->GetEnde()->GetR(), l->GetEnde()->GetH(), 0);
  }
  // The ring closes with the first line's start, giving Count()+1 vertices.
  test->Add(items_.front()->GetAnfang()->GetR(), items_.front()->GetAnfang()->GetH(), 0);
  return test;
}

// For each line t in T, deletes every line in C that joins the same point objects in an allowed
// direction with a matching arc, then deletes t itself if anything matched; returns true if
// anything was removed. With both flags false nothing ever matches.
bool TGrafikContainerLinieListe::Linienreduktion(TGrafikContainerLinieListe* T, TGrafikContainerLinieListe* C,
                                                 bool oRichtungGleich, bool oRichtungEntgegengesetzt) {
  if (T == nullptr || C == nullptr) return false;
  bool ergebnis = false;
  int i = 0;
  while (i < T->Count()) {
    TGrafikContainerLinie* t = T->items_[static_cast<size_t>(i)];
    bool entfernt = false;
    if (t != nullptr) {
      // When T and C are the same list, only later entries are compared, so each pair is examined
      // once and c != t rules out self-matches.
      int j = T == C ? i + 1 : 0;
      while (j < C->Count()) {
        TGrafikContainerLinie* c = C->items_[static_cast<size_t>(j)];
        const bool passt =
            c != nullptr && c != t &&
            ((oRichtungGleich && c->GetAnfang() == t->GetAnfang() && c->GetEnde() == t->GetEnde()) ||
             (oRichtungEntgegengesetzt && c->GetAnfang() == t->GetEnde() && c->GetEnde() == t->GetAnfang())) &&
            t->BogenIdentischCheck(c);
        if (passt) {
          // j is not advanced, because the next line moves into slot j.
          C->Delete(j);
          entfernt = true;
        } else {
          ++j;
        }
      }
    }
    // For example, with T == C holding [a, b, a'] where a' reverses a and opposite directions are
    // allowed, a' is deleted and then a is deleted, leaving [b]; i stays put because the next line
    // takes slot i.
    if (entfernt) {
      T->Delete(T->IndexOf(t));
      ergebnis = true;
    } else {
      ++i;
    }
  }
  return ergebnis;
}
