// Areas and objects of the graphic container.
#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_set>

#include "base/qvtnumbers.h"
#include "geometry/grafikcontainer.h"

namespace {

// Euclidean distance from a point to (R, H), compared with cGCSchwellwert in the hit tests below;
// for example, the point (3, 4) lies 5 from (0, 0).
Extended Distanz(const TGrafikContainerPunkt* p, Extended R, Extended H) {
  const Extended dR = p->GetR() - R, dH = p->GetH() - H;
  return std::sqrt(dR * dR + dH * dH);
}

// Removes only the first entry equal to element, compared by pointer; if there is none, the list
// is left as it is.
template <typename T>
void EinesEntfernen(std::vector<T*>& liste, const T* element) {
  auto it = std::find(liste.begin(), liste.end(), element);
  if (it != liste.end()) liste.erase(it);
}

}  // namespace

// ---- TGrafikContainerFlaeche ------------------------------------------------------------------------

TGrafikContainerFlaeche::TGrafikContainerFlaeche() : obUmring(std::make_unique<TGrafikContainerLinieListe>()) {}

TGrafikContainerFlaeche::~TGrafikContainerFlaeche() = default;

std::unique_ptr<TGrafikContainerFlaeche> TGrafikContainerFlaeche::CreateFrom(TGrafikContainer* obContainer,
                                                                             const TGrafikContainerFlaeche* obFlaeche) {
  auto f = std::make_unique<TGrafikContainerFlaeche>();
  // With a null container or source, the result is an area whose outer ring has no lines and which
  // has no holes.
  if (obContainer == nullptr || obFlaeche == nullptr) return f;
  f->obUmring->NewFrom(obContainer, obFlaeche->obUmring.get());
  // Each source hole gets its own new list through AussparungAdd and is filled with NewFrom, in
  // the source's order.
  for (const auto& loch : obFlaeche->obAussparungen) f->AussparungAdd()->NewFrom(obContainer, loch.get());
  return f;
}

TGrafikContainerLinieListe* TGrafikContainerFlaeche::AussparungGet(int iIndex) const {
  // A negative or too large index gives nullptr, so callers must check the result.
  return iIndex >= 0 && iIndex < GetAussparungCount() ? obAussparungen[static_cast<size_t>(iIndex)].get() : nullptr;
}

TGrafikContainerLinieListe* TGrafikContainerFlaeche::AussparungAdd() {
  // The area owns each hole list on the heap, so the returned pointer stays valid when later
  // additions reallocate the vector.
  obAussparungen.push_back(std::make_unique<TGrafikContainerLinieListe>());
  return obAussparungen.back().get();
}

void TGrafikContainerFlaeche::CopyFrom(TGrafikContainer* obContainer, const TGrafikContainerFlaeche* obFlaeche) {
  if (obContainer == nullptr || obFlaeche == nullptr) return;
  obUmring->CopyFrom(obContainer, obFlaeche->obUmring.get());
  const int anzahl = obFlaeche->GetAussparungCount();  // the source may be this area
  // Because the count is read once, holes this loop appends to the same area are never visited;
  // copying an area onto itself doubles its holes and the loop still ends.
  for (int i = 0; i < anzahl; ++i) {
    const TGrafikContainerLinieListe* loch = obFlaeche->AussparungGet(i);
    AussparungAdd()->CopyFrom(obContainer, loch);
  }
}

// ---- TGrafikContainerObjekt: state ---------------------------------------------------------------------

TGrafikContainerObjekt::TGrafikContainerObjekt(const RawBytes& _sID, TGrafikContainerTyp _Typ)
    : TGrafikContainerItem(_sID, _Typ),
      eBUR(cUndefined),
      eBUH(cUndefined),
      eBOR(cUndefined),
      eBOH(cUndefined),
      eSR(cUndefined),
      eSH(cUndefined) {}

TGrafikContainerObjekt::~TGrafikContainerObjekt() = default;

// The two box corners and the centre are each transformed in place; all three calls run even if an
// earlier one fails, and the result is true only if all three succeed.
bool TGrafikContainerObjekt::Transformation(TGrafikContainerTransformation* obTransformation) {
  if (obTransformation == nullptr) return false;
  const bool u = obTransformation->Transformation(eBUR, eBUH);
  const bool o = obTransformation->Transformation(eBOR, eBOH);
  const bool s = obTransformation->Transformation(eSR, eSH);
  return u && o && s;
}

// The centre is set by the first valid point BoundingBoxAdd receives, so an object with no points,
// lines or areas added is invalid.
bool TGrafikContainerObjekt::IsValid() const { return !IsInvalidFloat(eSR) && !IsInvalidFloat(eSH); }

TGrafikContainerPunkt* TGrafikContainerObjekt::PunktGet(int iIndex) const {
  return iIndex >= 0 && iIndex < GetPunktCount() ? obPunkte[static_cast<size_t>(iIndex)] : nullptr;
}

TGrafikContainerFlaeche* TGrafikContainerObjekt::FlaecheGet(int iIndex) const {
  return iIndex >= 0 && iIndex < GetFlaecheCount() ? obFlaechen[static_cast<size_t>(iIndex)].get() : nullptr;
}

TGrafikContainerText* TGrafikContainerObjekt::TextGet(int iIndex) const {
  return iIndex >= 0 && iIndex < GetTextCount() ? obTexte[static_cast<size_t>(iIndex)] : nullptr;
}

// Grows the box by one point and recentres it; for example, a first point (2, 4) makes box and
// centre (2, 4), then (6, 0) gives R 2..6, H 0..4 and centre (4, 2).
void TGrafikContainerObjekt::BoundingBoxAdd(Extended eR, Extended eH) {
  if (IsInvalidFloat(eR) || IsInvalidFloat(eH)) return;
  // If any corner is undefined, the box is reset to the single point instead of being widened.
  if (IsInvalidFloat(eBUR) || IsInvalidFloat(eBUH) || IsInvalidFloat(eBOR) || IsInvalidFloat(eBOH)) {
    eBUR = eBOR = eSR = eR;
    eBUH = eBOH = eSH = eH;
    return;
  }
  eBUR = std::min(eBUR, eR);
  eBUH = std::min(eBUH, eH);
  eBOR = std::max(eBOR, eR);
  eBOH = std::max(eBOH, eH);
  eSR = (eBUR + eBOR) / 2;
  eSH = (eBUH + eBOH) / 2;
}

// ---- TGrafikContainerObjekt: filling -----------------------------------------------------------------

void TGrafikContainerObjekt::LinieRegistrieren(TGrafikContainerLinie* obLinie) {
  // Records this object on the line and widens the box by its start, end and arc point; it does
  // not put the line into obLinien, which is how area rings are registered without becoming free
  // lines.
  obLinie->ObjektVerweisAdd(this);
  for (const TGrafikContainerPunkt* p : {obLinie->GetAnfang(), obLinie->GetEnde(), obLinie->GetBogen()})
    if (p != nullptr) BoundingBoxAdd(p->GetR(), p->GetH());
}

void TGrafikContainerObjekt::PunktAdd(TGrafikContainerPunkt* obPunkt) {
  if (obPunkt == nullptr) return;
  // No duplicate check: adding the same point twice lists it twice in obPunkte.
  obPunkte.push_back(obPunkt);
  obPunkt->ObjektVerweisAdd(this);
  BoundingBoxAdd(obPunkt->GetR(), obPunkt->GetH());
}

void TGrafikContainerObjekt::LinieAdd(TGrafikContainerLinie* obLinie) {
  if (obLinie == nullptr) return;
  obLinien.Add(obLinie);
  LinieRegistrieren(obLinie);
}

void TGrafikContainerObjekt::LinienAdd(const TGrafikContainerLinieListe* obLinienListe) {
  if (obLinienListe == nullptr) return;
  // The snapshot keeps the loop off a list that grows, which matters when the argument is this
  // object's own obLinien.
  const std::vector<TGrafikContainerLinie*> linien(obLinienListe->begin(), obLinienListe->end());
  for (TGrafikContainerLinie* l : linien) LinieAdd(l);
}

void TGrafikContainerObjekt::FlaecheAdd(std::unique_ptr<TGrafikContainerFlaeche> obFlaeche) {
  if (obFlaeche == nullptr) return;
  TGrafikContainerFlaeche* f = obFlaeche.get();
  // The area's ownership moves to this object; its ring and hole lines are registered but never
  // added to obLinien.
  obFlaechen.push_back(std::move(obFlaeche));
  for (TGrafikContainerLinie* l : *f->GetUmring())
    if (l != nullptr) LinieRegistrieren(l);
  for (int i = 0; i < f->GetAussparungCount(); ++i)
    for (TGrafikContainerLinie* l : *f->AussparungGet(i))
      if (l != nullptr) LinieRegistrieren(l);
}

void TGrafikContainerObjekt::TextAdd(TGrafikContainerText* obText) {
  if (obText == nullptr) return;
  // Texts get a back reference but do not widen the bounding box.
  obTexte.push_back(obText);
  obText->ObjektVerweisAdd(this);
}

bool TGrafikContainerObjekt::LinienUebernehmen(TGrafikContainer* obContainer, const TGrafikContainerObjekt* obObjekt) {
  if (obContainer == nullptr || obObjekt == nullptr) return false;
  const int flaechen = obObjekt->GetFlaecheCount();  // obObjekt may be this object
  // Areas copied in with CopyFrom and appended by this loop are not revisited, because the count
  // was fixed beforehand.
  for (int i = 0; i < flaechen; ++i) {
    auto f = std::make_unique<TGrafikContainerFlaeche>();
    f->CopyFrom(obContainer, obObjekt->FlaecheGet(i));
    FlaecheAdd(std::move(f));
  }
  // Each free line is duplicated with CreateCopy, handed to the container, and the container's
  // returned line is added; the snapshot keeps these new lines out of the loop when obObjekt is
  // this object.
  const std::vector<TGrafikContainerLinie*> linien(obObjekt->obLinien.begin(), obObjekt->obLinien.end());
  for (TGrafikContainerLinie* l : linien)
    if (l != nullptr) LinieAdd(obContainer->LinieAdd(TGrafikContainerLinie::CreateCopy(*l)));
  return true;
}

bool TGrafikContainerObjekt::LinienNeuErzeugen(TGrafikContainer* obContainer, const TGrafikContainerObjekt* obObjekt) {
  if (obContainer == nullptr || obObjekt == nullptr) return false;
  const int flaechen = obObjekt->GetFlaecheCount();
  // This is the same pattern as LinienUebernehmen, but areas are built with CreateFrom (NewFrom)
  // and lines with CreateFrom against the container.
  for (int i = 0; i < flaechen; ++i) FlaecheAdd(TGrafikContainerFlaeche::CreateFrom(obContainer, obObjekt->FlaecheGet(i)));
  const std::vector<TGrafikContainerLinie*> linien(obObjekt->obLinien.begin(), obObjekt->obLinien.end());
  for (TGrafikContainerLinie* l : linien)
    if (l != nullptr) LinieAdd(obContainer->LinieAdd(TGrafikContainerLinie::CreateFrom(*obContainer, *l)));
  return true;
}

// ---- TGrafikContainerObjekt: tests ---------------------------------------------------------------------

std::unique_ptr<TFLTestListe> TGrafikContainerObjekt::FLTestListe() const {
  // Returns nullptr when there are no areas, and FLTest answers outside for a null list.
  if (obFlaechen.empty()) return nullptr;
  auto liste = std::make_unique<TFLTestListe>();
  for (const auto& f : obFlaechen) {
    // Outer rings are asked for with pfoInnen and holes with pfoAussen; FLTest tells the two kinds
    // apart only by these options. A ring that yields no tester is skipped.
    if (auto t = f->GetUmring()->FlaechentestCreate({pfoInnen})) liste->push_back(std::move(t));
    for (int i = 0; i < f->GetAussparungCount(); ++i)
      if (auto t = f->AussparungGet(i)->FlaechentestCreate({pfoAussen})) liste->push_back(std::move(t));
  }
  return liste;
}

// Holes first: inside a hole is outside, on a hole's ring is on the boundary. Then the outer
// rings: inside one is inside, on one is on the boundary.
// A tester the point lies far north-east of can only answer outside or nothing, which
// changes nothing here, and is not asked.
PunktFlaecheOption TGrafikContainerObjekt::FLTest(const TFLTestListe* obListe, Extended eR, Extended eH) {
  if (obListe == nullptr) return pfoAussen;
  PunktFlaecheOption ort;
  for (const auto& t : *obListe) {
    if (!t->GetOptionen().Contains(pfoAussen) || t->NordOestlichAussen(eR, eH) || !t->Ort(eR, eH, ort)) continue;
    // Inside any hole is final: outside, even if an outer ring would contain the point.
    if (ort == pfoInnen) return pfoAussen;
    if (ort == pfoUmring) return pfoUmring;
  }
  // Being inside one outer ring does not end the loop, because the boundary wins; a point inside
  // ring 1 and on ring 2 gives pfoUmring.
  PunktFlaecheOption ergebnis = pfoAussen;
  for (const auto& t : *obListe) {
    if (!t->GetOptionen().Contains(pfoInnen) || t->NordOestlichAussen(eR, eH) || !t->Ort(eR, eH, ort)) continue;
    if (ort == pfoInnen) ergebnis = pfoInnen;
    if (ort == pfoUmring) return pfoUmring;
  }
  return ergebnis;
}

bool TGrafikContainerObjekt::PunktFlaechenTest(Extended eR, Extended eH) const {
  if (IsInvalidFloat(eR) || IsInvalidFloat(eH) || obFlaechen.empty()) return false;
  // The testers are rebuilt on every call, and a point on the boundary counts as a hit.
  const std::unique_ptr<TFLTestListe> liste = FLTestListe();
  return FLTest(liste.get(), eR, eH) != pfoAussen;
}

// Only free lines are checked, not area rings: a hit is strictly closer than cGCSchwellwert to a
// start or end point, or on the line by PunktAufLinie.
bool TGrafikContainerObjekt::PunktLinienTest(Extended eR, Extended eH) const {
  if (IsInvalidFloat(eR) || IsInvalidFloat(eH)) return false;
  for (const TGrafikContainerLinie* l : obLinien) {
    if (l == nullptr) continue;
    if ((l->GetAnfang() != nullptr && Distanz(l->GetAnfang(), eR, eH) < cGCSchwellwert) ||
        (l->GetEnde() != nullptr && Distanz(l->GetEnde(), eR, eH) < cGCSchwellwert) ||
        l->PunktAufLinie(eR, eH, cGCSchwellwert))
      return true;
  }
  return false;
}

bool TGrafikContainerObjekt::PunktPunktTest(Extended eR, Extended eH) const {
  if (IsInvalidFloat(eR) || IsInvalidFloat(eH)) return false;
  // Without points of its own, the object is hit near its box centre; with points, the centre is
  // ignored.
  if (obPunkte.empty()) {
    if (!IsValid()) return false;
    const Extended dR = eSR - eR, dH = eSH - eH;
    return std::sqrt(dR * dR + dH * dH) < cGCSchwellwert;
  }
  for (const TGrafikContainerPunkt* p : obPunkte)
    if (p != nullptr && Distanz(p, eR, eH) < cGCSchwellwert) return true;
  return false;
}

std::vector<TGrafikContainerPunkt*> TGrafikContainerObjekt::PunktListe() const {
  std::vector<TGrafikContainerPunkt*> liste;
  std::unordered_set<const TGrafikContainerPunkt*> gesehen;
  // The set filters by pointer, so a point shared by several lines appears once, at its first
  // position: own points, then free lines (start, arc, end), then each area's ring and holes.
  auto aufnehmen = [&](TGrafikContainerPunkt* p) {
    if (p != nullptr && gesehen.insert(p).second) liste.push_back(p);
  };
  auto linienAufnehmen = [&](const TGrafikContainerLinieListe& linien) {
    for (const TGrafikContainerLinie* l : linien) {
      if (l == nullptr) continue;
      aufnehmen(l->GetAnfang());
      aufnehmen(l->GetBogen());
      aufnehmen(l->GetEnde());
    }
  };
  for (TGrafikContainerPunkt* p : obPunkte) aufnehmen(p);
  linienAufnehmen(obLinien);
  for (const auto& f : obFlaechen) {
    linienAufnehmen(*f->GetUmring());
    for (int i = 0; i < f->GetAussparungCount(); ++i) linienAufnehmen(*f->AussparungGet(i));
  }
  return liste;
}

// ---- TGrafikContainerObjekt: reorganisation ---------------------------------------------------------

void TGrafikContainerObjekt::Clear() {
  obAttribute.clear();
  // Each link is two-way, so this object is taken off every point, line, text and presentation
  // object before the lists are emptied.
  for (TGrafikContainerPunkt* p : obPunkte)
    if (p != nullptr) p->ObjektVerweisRemove(this);
  obPunkte.clear();
  for (TGrafikContainerLinie* l : obLinien)
    if (l != nullptr) l->ObjektVerweisRemove(this);
  obLinien.Clear();
  for (TGrafikContainerText* t : obTexte)
    if (t != nullptr) t->ObjektVerweisRemove(this);
  obTexte.clear();
  for (TGrafikContainerObjekt* d : obDarstellungsobjekte)
    if (d != nullptr) d->ObjektVerweisRemove(this);
  obDarstellungsobjekte.clear();
  obFlaechen.clear();
  for (std::size_t i = 0; i < obObjekte.size(); ++i)
    if (TGrafikContainerObjekt* o = obObjekte[i]) EinesEntfernen(o->obDarstellungsobjekte, this);
  obObjekte.clear();
  FObjektInfo = nullptr;
  FVersion = gcovBestand;
  sDarstellungsart.clear();
  sDarstellungsartZusatz.clear();
  // With the box undefined again, the next BoundingBoxAdd starts from its point.
  eBUR = eBUH = eBOR = eBOH = eSR = eSH = cUndefined;
}

bool TGrafikContainerObjekt::UmringeZuLinien() {
  for (const auto& f : obFlaechen) {
    // Ring and hole lines are moved into the free lines before the areas are dropped; the function
    // always returns true.
    f->GetUmring()->LinienVerschieben(obLinien);
    for (int i = 0; i < f->GetAussparungCount(); ++i) f->AussparungGet(i)->LinienVerschieben(obLinien);
  }
  obFlaechen.clear();
  return true;
}

// Keeps one copy of each line that has a twin (same end points in either direction, and
// BogenIdentischCheck), and deletes every line without one; for example, A, B, A', C leaves only
// A.
void TGrafikContainerObjekt::ReduzierenDifferenz() {
  int i = 0;
  while (i < obLinien.Count()) {
    const TGrafikContainerLinie* t = obLinien.LinieGet(i);
    bool doppelt = false;
    int j = i + 1;
    while (t != nullptr && j < obLinien.Count()) {
      const TGrafikContainerLinie* c = obLinien.LinieGet(j);
      const bool gleichePunkte =
          c != nullptr && ((c->GetAnfang() == t->GetAnfang() && c->GetEnde() == t->GetEnde()) ||
                           (c->GetAnfang() == t->GetEnde() && c->GetEnde() == t->GetAnfang()));
      if (gleichePunkte && t->BogenIdentischCheck(c)) {
        obLinien.Delete(j);
        doppelt = true;
      } else {
        ++j;
      }
    }
    // i only advances when t stays; after Delete(i) the next line has slid into index i.
    if (doppelt)
      ++i;
    else
      obLinien.Delete(i);
  }
}

// Chains the free lines: each line is inserted where it closes a gap (swapped when needed);
// lines that fit nowhere wait for the next pass, and a pass that places nothing starts a
// new chain with the first waiting line.
void TGrafikContainerObjekt::AusgestaltungslinienSortieren() {
  // With fewer than two lines there is nothing to order.
  if (obLinien.Count() < 2) return;
  // W holds the lines waiting, F the chain, and P the lines postponed to the next pass.
  std::deque<TGrafikContainerLinie*> W(obLinien.begin(), obLinien.end());
  std::vector<TGrafikContainerLinie*> F{W.front()};
  W.pop_front();
  std::vector<TGrafikContainerLinie*> P;
  while (!W.empty()) {
    bool platziert = false;
    while (!W.empty()) {
      TGrafikContainerLinie* x = W.front();
      W.pop_front();
      bool eingefuegt = false;
      // x goes before F[k] when it ends at F[k]'s start, or after F[k-1] when it starts at its
      // end; the reversed matches swap x first. Gaps already closed are skipped so a link is not
      // broken; for example, F = [a→b] and x = c→a gives [c→a, a→b].
      for (size_t k = 0; k < F.size() && !eingefuegt; ++k) {
        const TGrafikContainerLinie* p = F[k];
        const TGrafikContainerLinie* r = k > 0 ? F[k - 1] : nullptr;
        if (r != nullptr && r->GetEnde() == p->GetAnfang()) continue;
        if (p->GetAnfang() == x->GetEnde() || (r != nullptr && r->GetEnde() == x->GetAnfang())) {
          F.insert(F.begin() + static_cast<std::ptrdiff_t>(k), x);
          eingefuegt = true;
        } else if (p->GetAnfang() == x->GetAnfang() || (r != nullptr && r->GetEnde() == x->GetEnde())) {
          x->Swap();
          F.insert(F.begin() + static_cast<std::ptrdiff_t>(k), x);
          eingefuegt = true;
        }
      }
      // At the tail only the reversed match is tried: x ending where the chain ends is swapped and
      // appended.
      if (!eingefuegt && F.back()->GetEnde() == x->GetEnde()) {
        x->Swap();
        F.push_back(x);
        eingefuegt = true;
      }
      if (eingefuegt)
        platziert = true;
      else
        P.push_back(x);
    }
    // A pass that placed nothing moves the first postponed line onto F unchecked, so every pass
    // shortens W and the loop ends.
    if (!P.empty()) {
      W.assign(P.begin(), P.end());
      P.clear();
      if (!platziert) {
        F.push_back(W.front());
        W.pop_front();
      }
    }
  }
  // The list is rebuilt in chain order from the same line objects, some of them reversed by Swap.
  obLinien.Clear();
  for (TGrafikContainerLinie* l : F) obLinien.Add(l);
}
