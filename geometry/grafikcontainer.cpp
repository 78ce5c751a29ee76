// The container, its texts and the transformation hook.
#include "geometry/grafikcontainer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/qvtnumbers.h"

// ---- TGrafikContainerText ----------------------------------------------------------------------------

TGrafikContainerText::TGrafikContainerText(const RawBytes& _sID, TGrafikContainerTyp _Typ)
    : TGrafikContainerItem(_sID, _Typ),
      eR(cUndefined),
      eH(cUndefined),
      eBR(cUndefined),
      eBH(cUndefined),
      eSkalierung(cUndefined) {}

bool TGrafikContainerText::Transformation(TGrafikContainerTransformation* obTransformation) {
  if (obTransformation == nullptr) return false;
  const bool position = obTransformation->Transformation(eR, eH);
  const bool bezug = obTransformation->Transformation(eBR, eBH);
  return position && bezug;
}

bool TGrafikContainerText::IsValid() const { return !IsInvalidFloat(eR) && !IsInvalidFloat(eH); }

// ---- TGrafikContainer --------------------------------------------------------------------------------

TGrafikContainer::TGrafikContainer() = default;

TGrafikContainer::~TGrafikContainer() {
  obObjekte.clear();
  obTexte.clear();
  obLinien.clear();
  obPunkte.clear();
}

TGrafikContainerPunkt* TGrafikContainer::PunktGet(int iIndex) const {
  return iIndex >= 0 && iIndex < GetPunktCount() ? obPunkte[static_cast<size_t>(iIndex)].get() : nullptr;
}

TGrafikContainerLinie* TGrafikContainer::LinieGet(int iIndex) const {
  return iIndex >= 0 && iIndex < GetLinieCount() ? obLinien[static_cast<size_t>(iIndex)].get() : nullptr;
}

TGrafikContainerText* TGrafikContainer::TextGet(int iIndex) const {
  return iIndex >= 0 && iIndex < GetTextCount() ? obTexte[static_cast<size_t>(iIndex)].get() : nullptr;
}

TGrafikContainerObjekt* TGrafikContainer::ObjektGet(int iIdx) const {
  return iIdx >= 0 && iIdx < GetObjektCount() ? obObjekte[static_cast<size_t>(iIdx)].get() : nullptr;
}

namespace {

// Points up to this far from the origin are indexed; the others lie so far from every
// indexed place that a search there never finds them.
constexpr Extended cPunktIndexGrenze = 1e12L;
// Containers with fewer points are searched point by point.
constexpr std::size_t cPunktIndexAb = 24;

bool Indexierbar(Extended eR, Extended eH) {
  return std::fabs(eR) < cPunktIndexGrenze && std::fabs(eH) < cPunktIndexGrenze;
}

// A place searched through the index: a metre inside the indexed range, so that no point
// left out of the index lies within its window.
bool ImIndexSuchbar(Extended eR, Extended eH) {
  return std::fabs(eR) < cPunktIndexGrenze - 1 && std::fabs(eH) < cPunktIndexGrenze - 1;
}

// The square metre of a coordinate, in doubles (rounding to them keeps the order of values,
// so a window still reaches the cells of all points inside it).
std::int64_t Zelle(Extended e) { return static_cast<std::int64_t>(std::floor(static_cast<double>(e))); }

std::uint64_t Zellenschluessel(std::int64_t x, std::int64_t y) {
  return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
}

// Inside the strict square window of PunktFind.
bool ImFenster(const TGrafikContainerPunkt* p, Extended eR, Extended eH) {
  return std::fabs(p->GetR() - eR) < cGCPunktIdentisch && std::fabs(p->GetH() - eH) < cGCPunktIdentisch;
}

}  // namespace

void TGrafikContainer::PunktIndexBilden() {
  TPunktIndex& x = obPunktIndex;
  x.iStand = TGrafikContainerPunkt::Bewegungen();
  x.iBits = 6;
  while ((std::size_t{1} << x.iBits) < 2 * obPunkte.size() + 64) ++x.iBits;
  x.aiKopf.assign(std::size_t{1} << x.iBits, -1);
  x.aiNaechster.clear();
  x.aiNaechster.reserve(std::size_t{1} << x.iBits);
  for (std::size_t i = 0; i < obPunkte.size(); ++i) PunktIndexAdd(static_cast<int>(i));
  oPunktIndex = true;
}

void TGrafikContainer::PunktIndexAdd(int i) {
  TPunktIndex& x = obPunktIndex;
  const TGrafikContainerPunkt* p = obPunkte[static_cast<std::size_t>(i)].get();
  x.aiNaechster.push_back(-1);
  if (!Indexierbar(p->GetR(), p->GetH())) return;  // NaN and undefined places too
  const std::uint64_t k = Zellenschluessel(Zelle(p->GetR()), Zelle(p->GetH()));
  int& kopf = x.aiKopf[static_cast<std::size_t>(k >> (64 - x.iBits))];
  x.aiNaechster[static_cast<std::size_t>(i)] = kopf;
  kopf = i;
}

int TGrafikContainer::PunktIndexSuchen(Extended eR, Extended eH, int iStart) const {
  const TPunktIndex& x = obPunktIndex;
  // The cells the window reaches, with room for the rounding of its edges.
  const Extended w = cGCPunktIdentisch + 1e-6L;
  const std::int64_t x0 = Zelle(eR - w), x1 = Zelle(eR + w);
  const std::int64_t y0 = Zelle(eH - w), y1 = Zelle(eH + w);
  int iBester = -1;
  for (std::int64_t cx = x0; cx <= x1; ++cx)
    for (std::int64_t cy = y0; cy <= y1; ++cy)
      for (int i = x.aiKopf[static_cast<std::size_t>(Zellenschluessel(cx, cy) >> (64 - x.iBits))]; i >= 0;
           i = x.aiNaechster[static_cast<std::size_t>(i)])
        if (i >= iStart && (iBester < 0 || i < iBester) && ImFenster(obPunkte[static_cast<std::size_t>(i)].get(), eR, eH))
          iBester = i;
  return iBester;
}

TGrafikContainerPunkt* TGrafikContainer::PunktFind(Extended eR, Extended eH, bool oCreate, TGrafikContainerTyp Typ) {
  const std::size_t iStart = static_cast<std::size_t>(std::max(iPunktFindFirstIndex, 0));
  TGrafikContainerPunkt* p = nullptr;
  if (obPunkte.size() >= iStart + cPunktIndexAb && ImIndexSuchbar(eR, eH) && GeometrieIndizes()) {
    if (!oPunktIndex || obPunktIndex.iStand != TGrafikContainerPunkt::Bewegungen()) PunktIndexBilden();
    const int i = PunktIndexSuchen(eR, eH, static_cast<int>(iStart));
    if (i >= 0) p = obPunkte[static_cast<std::size_t>(i)].get();
  } else {
    for (std::size_t i = iStart; i < obPunkte.size() && p == nullptr; ++i)
      if (ImFenster(obPunkte[i].get(), eR, eH)) p = obPunkte[i].get();
  }
  if (p != nullptr) {
    // An arc point that is also a vertex becomes a vertex.
    if (p->GetTyp() == gctBogen && (Typ == gctDefinition || Typ == gctAusgestaltung)) p->SetTyp(Typ);
    return p;
  }
  if (!oCreate) return nullptr;
  auto neu = std::make_unique<TGrafikContainerPunkt>(RawBytes(), Typ);
  neu->eR = eR;  // a new point, no move: the index stays valid
  neu->eH = eH;
  obPunkte.push_back(std::move(neu));
  if (oPunktIndex) {
    if (obPunktIndex.iStand != TGrafikContainerPunkt::Bewegungen() ||
        obPunkte.size() * 2 > obPunktIndex.aiKopf.size())
      PunktIndexBilden();
    else
      PunktIndexAdd(static_cast<int>(obPunkte.size() - 1));
  }
  return obPunkte.back().get();
}

TGrafikContainerObjekt* TGrafikContainer::ObjektFind(const RawBytes& sID, bool oCreate, TGrafikContainerTyp Typ) {
  for (const auto& o : obObjekte)
    if (o->GetID() == sID) return o.get();
  if (!oCreate) return nullptr;
  obObjekte.push_back(std::make_unique<TGrafikContainerObjekt>(sID, Typ));
  return obObjekte.back().get();
}

TGrafikContainerPunkt* TGrafikContainer::PunktNearest(Extended eR, Extended eH) const {
  TGrafikContainerPunkt* best = nullptr;
  Extended bestD = 0;
  for (const auto& p : obPunkte) {
    const Extended dR = p->GetR() - eR, dH = p->GetH() - eH;
    const Extended d = dR * dR + dH * dH;
    if (best == nullptr || d < bestD) {
      best = p.get();
      bestD = d;
    }
  }
  return best;
}

TGrafikContainerLinie* TGrafikContainer::LinieAdd(std::unique_ptr<TGrafikContainerLinie> obLinie) {
  if (obLinie == nullptr) return nullptr;
  obLinien.push_back(std::move(obLinie));
  return obLinien.back().get();
}

TGrafikContainerText* TGrafikContainer::TextAdd(std::unique_ptr<TGrafikContainerText> obText) {
  if (obText == nullptr) return nullptr;
  obTexte.push_back(std::move(obText));
  return obTexte.back().get();
}

// ---- TGrafikContainerTransformation -----------------------------------------------------------------

bool TGrafikContainerTransformation::Transformation(Extended& eR, Extended& eH) {
  if (IsInvalidFloat(eR) || IsInvalidFloat(eH)) return true;
  return PunktTransformieren(eR, eH);
}
