// The container, its texts and the transformation hook.
#include "geometry/grafikcontainer.h"

#include <algorithm>
#include <cmath>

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

TGrafikContainerPunkt* TGrafikContainer::PunktFind(Extended eR, Extended eH, bool oCreate, TGrafikContainerTyp Typ) {
  for (size_t i = static_cast<size_t>(std::max(iPunktFindFirstIndex, 0)); i < obPunkte.size(); ++i) {
    TGrafikContainerPunkt* p = obPunkte[i].get();
    if (std::fabs(p->GetR() - eR) < cGCPunktIdentisch && std::fabs(p->GetH() - eH) < cGCPunktIdentisch) {
      // An arc point that is also a vertex becomes a vertex.
      if (p->GetTyp() == gctBogen && (Typ == gctDefinition || Typ == gctAusgestaltung)) p->SetTyp(Typ);
      return p;
    }
  }
  if (!oCreate) return nullptr;
  auto p = std::make_unique<TGrafikContainerPunkt>(RawBytes(), Typ);
  p->SetR(eR);
  p->SetH(eH);
  obPunkte.push_back(std::move(p));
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
