// Small builder of container geometry for the geometry tests.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "geometry/grafikcontainer.h"

namespace testgeo {

using Pt = std::pair<Extended, Extended>;

inline std::vector<Pt> Rechteck(Extended r0, Extended h0, Extended r1, Extended h1) {
  return {{r0, h0}, {r1, h0}, {r1, h1}, {r0, h1}};
}

struct Zeichner {
  TGrafikContainer c;

  TGrafikContainerPunkt* P(Pt p, TGrafikContainerTyp typ = gctDefinition) {
    return c.PunktFind(p.first, p.second, true, typ);
  }
  TGrafikContainerLinie* L(Pt a, Pt e) {
    auto l = std::make_unique<TGrafikContainerLinie>("", gctDefinition);
    l->SetAnfang(P(a));
    l->SetEnde(P(e));
    return c.LinieAdd(std::move(l));
  }
  // An arc line from a through the arc point b to e.
  TGrafikContainerLinie* B(Pt a, Pt b, Pt e) {
    TGrafikContainerLinie* l = L(a, e);
    l->SetBogen(P(b, gctBogen));
    return l;
  }
  // A line between two point objects that are not looked up (separate objects even when
  // they lie within the identity distance of others).
  TGrafikContainerLinie* LGetrennt(Pt a, Pt e) {
    auto l = std::make_unique<TGrafikContainerLinie>("", gctDefinition);
    l->SetAnfang(NeuerPunkt(a));
    l->SetEnde(NeuerPunkt(e));
    return c.LinieAdd(std::move(l));
  }
  TGrafikContainerPunkt* NeuerPunkt(Pt p) {
    // PunktFind creates only when nothing is near; step aside first, then move it back.
    TGrafikContainerPunkt* q = c.PunktFind(p.first + 1e6, p.second + 1e6, true, gctDefinition);
    q->SetR(p.first);
    q->SetH(p.second);
    return q;
  }
  void Ring(TGrafikContainerLinieListe* ring, const std::vector<Pt>& punkte) {
    for (size_t i = 0; i < punkte.size(); ++i) ring->Add(L(punkte[i], punkte[(i + 1) % punkte.size()]));
  }
  std::unique_ptr<TGrafikContainerFlaeche> Flaeche(const std::vector<Pt>& umring,
                                                   const std::vector<std::vector<Pt>>& loecher = {}) {
    auto f = std::make_unique<TGrafikContainerFlaeche>();
    Ring(f->GetUmring(), umring);
    for (const auto& loch : loecher) Ring(f->AussparungAdd(), loch);
    return f;
  }
  TGrafikContainerObjekt* Objekt(const RawBytes& id) { return c.ObjektFind(id, true, gctDefinition); }
  TGrafikContainerObjekt* FlaechenObjekt(const RawBytes& id, const std::vector<Pt>& umring,
                                         const std::vector<std::vector<Pt>>& loecher = {}) {
    TGrafikContainerObjekt* o = Objekt(id);
    o->FlaecheAdd(Flaeche(umring, loecher));
    return o;
  }
};

// Total signed area of an object's areas (outer rings minus holes).
inline Extended Gesamtflaeche(const TGrafikContainerObjekt* o) {
  Extended summe = 0;
  for (int i = 0; i < o->GetFlaecheCount(); ++i) {
    const TGrafikContainerFlaeche* f = o->FlaecheGet(i);
    summe += f->GetUmring()->Flaeche();
    for (int h = 0; h < f->GetAussparungCount(); ++h) summe -= std::abs(f->AussparungGet(h)->Flaeche());
  }
  return summe;
}

// The line's ends are exactly these two point objects, in either direction.
inline bool Verbindet(const TGrafikContainerLinie* l, const TGrafikContainerPunkt* a, const TGrafikContainerPunkt* b) {
  return (l->GetAnfang() == a && l->GetEnde() == b) || (l->GetAnfang() == b && l->GetEnde() == a);
}

}  // namespace testgeo
