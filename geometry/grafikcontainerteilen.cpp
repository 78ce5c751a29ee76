// Splitting the lines of two objects at each other, so that they share points and lines
// wherever their boundaries touch or cross.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/qvtnumbers.h"
#include "geometry/grafikcontainer.h"

namespace {

struct TeilenLauf {
  TGrafikContainer* obContainer;
  Extended d;   // snap distance
  Extended d2;  // its square
  std::vector<TGrafikContainerPunkt*> gewaehlt;
  bool ergebnis = false;

  bool Gewaehlt(const TGrafikContainerPunkt* p) const {
    return std::find(gewaehlt.begin(), gewaehlt.end(), p) != gewaehlt.end();
  }
  void Waehlen(TGrafikContainerPunkt* p) {
    if (!Gewaehlt(p)) gewaehlt.push_back(p);
  }
  bool Nah(const TGrafikContainerPunkt* a, const TGrafikContainerPunkt* b) const {
    if (a == nullptr || b == nullptr || a == b || !a->IsValid() || !b->IsValid()) return false;
    const Extended dR = a->GetR() - b->GetR(), dH = a->GetH() - b->GetH();
    return dR * dR + dH * dH < d2;
  }
  // Makes two point references one object: t's point unless only u's is already chosen.
  void Vereinen(TGrafikContainerPunkt* tp, TGrafikContainerPunkt* up,
                void (TGrafikContainerLinie::*setT)(TGrafikContainerPunkt*), TGrafikContainerLinie* t,
                void (TGrafikContainerLinie::*setU)(TGrafikContainerPunkt*), TGrafikContainerLinie* u) {
    if (!Nah(tp, up)) return;
    if (Gewaehlt(tp) || !Gewaehlt(up)) {
      (u->*setU)(tp);
      Waehlen(tp);
    } else {
      (t->*setT)(up);
      Waehlen(up);
    }
  }
};

// One line list with the object it belongs to.
struct Seite {
  TGrafikContainerObjekt* obObjekt;
  TGrafikContainerLinieListe* obListe;
  bool oFrei;
};

TGrafikContainerLinie* Vorher(const TGrafikContainerLinieListe* l, int i) {
  return i > 0 ? l->LinieGet(i - 1) : l->LinieGet(i);
}

// The point lies on the line's interior; and it may split the line (not the start of
// the line before, unless the list holds free lines).
bool DarfTeilen(const TGrafikContainerPunkt* p, const TGrafikContainerLinie* l, const TGrafikContainerLinie* vorher,
                bool oFrei) {
  return p != nullptr && p != l->GetAnfang() && p != l->GetEnde() && (oFrei || p != vorher->GetAnfang());
}

void Fang(Extended& R, Extended& H, const TGrafikContainerLinie* l, Extended d2) {
  if (IsInvalidFloat(R) || IsInvalidFloat(H)) return;
  for (const TGrafikContainerPunkt* p : {l->GetAnfang(), l->GetEnde()}) {
    const Extended dR = p->GetR() - R, dH = p->GetH() - H;
    if (std::sqrt(dR * dR + dH * dH) < 2 * std::sqrt(d2)) {
      R = p->GetR();
      H = p->GetH();
    }
  }
}

// Two straight lines whose boxes lie more than eAbstand apart in either direction: none of
// the three steps below can change them (no end points within the snap distance, no vertex
// beside the other line, no crossing). False for arcs and for missing or unreadable points.
bool Getrennt(const TGrafikContainerLinie* t, const TGrafikContainerLinie* u, Extended eAbstand) {
  if (t->GetBogen() != nullptr || u->GetBogen() != nullptr) return false;
  const TGrafikContainerPunkt *ta = t->GetAnfang(), *te = t->GetEnde(), *ua = u->GetAnfang(), *ue = u->GetEnde();
  if (ta == nullptr || te == nullptr || ua == nullptr || ue == nullptr) return false;
  const Extended tR0 = std::min(ta->GetR(), te->GetR()), tR1 = std::max(ta->GetR(), te->GetR());
  const Extended tH0 = std::min(ta->GetH(), te->GetH()), tH1 = std::max(ta->GetH(), te->GetH());
  const Extended uR0 = std::min(ua->GetR(), ue->GetR()), uR1 = std::max(ua->GetR(), ue->GetR());
  const Extended uH0 = std::min(ua->GetH(), ue->GetH()), uH1 = std::max(ua->GetH(), ue->GetH());
  // NaN compares false everywhere and so never separates.
  return tR1 + eAbstand < uR0 || uR1 + eAbstand < tR0 || tH1 + eAbstand < uH0 || uH1 + eAbstand < tH0;
}

void PaarSchritt(TeilenLauf& lauf, const Seite& A, const Seite& B, bool oSchnitt) {
  TGrafikContainerLinieListe* L1 = A.obListe;
  TGrafikContainerLinieListe* L2 = B.obListe;
  if (L1 == nullptr || L2 == nullptr) return;
  // Farther apart than every tolerance below: the snap distance, the point-on-line test
  // with the snap distance or the threshold (each of which turns away points more than
  // twice its tolerance outside a line's box), with room for rounding.
  const Extended eGetrennt = 4 * std::max(std::fabs(lauf.d), cGCSchwellwert) + 0.001L;

  // 1. Point unification.
  for (int i = 0; i < L1->Count(); ++i) {
    TGrafikContainerLinie* t = L1->LinieGet(i);
    if (t == nullptr) continue;
    for (int j = 0; j < L2->Count(); ++j) {
      TGrafikContainerLinie* u = L2->LinieGet(j);
      if (u == nullptr || u == t || Getrennt(t, u, eGetrennt)) continue;
      using L = TGrafikContainerLinie;
      lauf.Vereinen(t->GetAnfang(), u->GetAnfang(), &L::SetAnfang, t, &L::SetAnfang, u);
      lauf.Vereinen(t->GetEnde(), u->GetEnde(), &L::SetEnde, t, &L::SetEnde, u);
      lauf.Vereinen(t->GetAnfang(), u->GetEnde(), &L::SetAnfang, t, &L::SetEnde, u);
      lauf.Vereinen(t->GetEnde(), u->GetAnfang(), &L::SetEnde, t, &L::SetAnfang, u);
      if (t->GetBogen() != nullptr && u->GetBogen() != nullptr)
        lauf.Vereinen(t->GetBogen(), u->GetBogen(), &L::SetBogen, t, &L::SetBogen, u);
    }
  }

  auto teileT = [&](TGrafikContainerLinie* t, TGrafikContainerPunkt* p) {
    if (A.obObjekt->LinieTeilen(lauf.obContainer, L1, p, L1->IndexOf(t), t)) lauf.ergebnis = true;
  };
  auto teileU = [&](TGrafikContainerLinie* u, TGrafikContainerPunkt* p) {
    if (B.obObjekt->LinieTeilen(lauf.obContainer, L2, p, L2->IndexOf(u), u)) lauf.ergebnis = true;
  };

  // 2. Vertex splitting.
  for (int i = 0; i < L1->Count(); ++i) {
    TGrafikContainerLinie* t = L1->LinieGet(i);
    if (t == nullptr) continue;
    for (int j = 0; j < L2->Count(); ++j) {
      TGrafikContainerLinie* u = L2->LinieGet(j);
      if (u == nullptr || u == t || !t->IsValid() || !u->IsValid()) continue;
      if (Getrennt(t, u, eGetrennt)) {
        j = L2->IndexOf(u);
        continue;
      }
      const TGrafikContainerLinie* tv = Vorher(L1, L1->IndexOf(t));
      for (TGrafikContainerPunkt* p : {u->GetAnfang(), u->GetEnde()})
        if (DarfTeilen(p, t, tv, A.oFrei) && t->PunktAufLinie(p->GetR(), p->GetH(), lauf.d)) {
          teileT(t, p);
          break;
        }
      const TGrafikContainerLinie* uv = Vorher(L2, L2->IndexOf(u));
      for (TGrafikContainerPunkt* p : {t->GetAnfang(), t->GetEnde()})
        if (DarfTeilen(p, u, uv, B.oFrei) && u->PunktAufLinie(p->GetR(), p->GetH(), lauf.d)) {
          teileU(u, p);
          break;
        }
      j = L2->IndexOf(u);
    }
    i = L1->IndexOf(t);
  }

  if (!oSchnitt) return;

  // 3. Intersection splitting; the farther point first, so that the nearer one still lies
  // on the shortened line.
  for (int i = 0; i < L1->Count(); ++i) {
    TGrafikContainerLinie* t = L1->LinieGet(i);
    if (t == nullptr) continue;
    for (int j = 0; j < L2->Count(); ++j) {
      TGrafikContainerLinie* u = L2->LinieGet(j);
      if (u == nullptr || u == t || !t->IsValid() || !u->IsValid()) continue;
      if (Getrennt(t, u, eGetrennt)) {
        j = L2->IndexOf(u);
        continue;
      }
      auto finde = [&](Extended R, Extended H) { return lauf.obContainer->PunktFind(R, H, true, gctDefinition); };
      if (t->GetBogen() != nullptr || u->GetBogen() != nullptr) {
        Extended p[4][2];
        const bool erster = t->Schnittpunkt(u, true, p[0][0], p[0][1], p[1][0], p[1][1]);
        const bool zweiter = u->Schnittpunkt(t, true, p[2][0], p[2][1], p[3][0], p[3][1]);
        for (auto& q : p) {
          Fang(q[0], q[1], t, lauf.d2);
          Fang(q[0], q[1], u, lauf.d2);
        }
        if (erster)
          for (int k : {1, 0}) {
            if (IsInvalidFloat(p[k][0]) || IsInvalidFloat(p[k][1])) continue;
            TGrafikContainerPunkt* x = finde(p[k][0], p[k][1]);
            if (DarfTeilen(x, t, Vorher(L1, L1->IndexOf(t)), A.oFrei)) teileT(t, x);
          }
        if (zweiter)
          for (int k : {3, 2}) {
            if (IsInvalidFloat(p[k][0]) || IsInvalidFloat(p[k][1])) continue;
            TGrafikContainerPunkt* x = finde(p[k][0], p[k][1]);
            if (DarfTeilen(x, u, Vorher(L2, L2->IndexOf(u)), B.oFrei)) teileU(u, x);
          }
      } else {
        Extended r1, h1, r2, h2;
        if (t->Schnittpunkt(u, true, r1, h1, r2, h2) && !IsInvalidFloat(r1) && !IsInvalidFloat(h1)) {
          TGrafikContainerPunkt* x = finde(r1, h1);
          if (DarfTeilen(x, t, Vorher(L1, L1->IndexOf(t)), A.oFrei)) teileT(t, x);
          if (DarfTeilen(x, u, Vorher(L2, L2->IndexOf(u)), B.oFrei)) teileU(u, x);
        }
      }
      j = L2->IndexOf(u);
    }
    i = L1->IndexOf(t);
  }
}

}  // namespace

bool TGrafikContainerObjekt::LinieTeilen(TGrafikContainer* obContainer, TGrafikContainerLinieListe* obListe,
                                         TGrafikContainerPunkt* obPunkt, int iIndex, TGrafikContainerLinie* obLinie) {
  if (obContainer == nullptr || obListe == nullptr || obPunkt == nullptr || obLinie == nullptr) return false;
  if (obPunkt == obLinie->GetAnfang() || obPunkt == obLinie->GetEnde()) return false;
  auto neu = std::make_unique<TGrafikContainerLinie>(RawBytes(), obLinie->GetTyp());
  neu->SetAnfang(obPunkt);
  neu->SetEnde(obLinie->GetEnde());
  neu->SetEbene(obLinie->GetEbene());
  neu->SetArt(obLinie->GetArt());
  TGrafikContainerLinie* n = obContainer->LinieAdd(std::move(neu));
  Extended mR, mH, r;
  if (obLinie->GetBogen() != nullptr && obLinie->MittelpunktRadius(mR, mH, r)) {
    obLinie->SetEnde(obPunkt);
    Extended bR, bH;
    if (obLinie->LaengeGerade() > cGCSchwellwert && obLinie->Bogenpunkt(r, bR, bH))
      obLinie->SetBogen(obContainer->PunktFind(bR, bH, true, gctBogen));
    else
      obLinie->SetBogen(nullptr);
    if (n->LaengeGerade() > cGCSchwellwert && n->Bogenpunkt(r, bR, bH))
      n->SetBogen(obContainer->PunktFind(bR, bH, true, gctBogen));
  }
  obLinie->SetEnde(obPunkt);
  obListe->Insert(iIndex + 1, n);
  LinieRegistrieren(n);
  return true;
}

bool TGrafikContainerObjekt::LinienTeilen(TGrafikContainer* obContainer, TGrafikContainerObjekt* obObjektCheck,
                                          bool oSchnittberechnung, bool oKomplett, Extended eDifferenzFaktor) {
  if (obObjektCheck == nullptr || obContainer == nullptr) return false;
  TeilenLauf lauf{obContainer, cGCSchwellwert * eDifferenzFaktor, 0, {}, false};
  lauf.d2 = lauf.d * lauf.d;
  const bool selbst = obObjektCheck == this;
  auto paar = [&](TGrafikContainerObjekt* a, TGrafikContainerLinieListe* l1, bool f1, TGrafikContainerObjekt* b,
                  TGrafikContainerLinieListe* l2, bool f2) {
    PaarSchritt(lauf, Seite{a, l1, f1}, Seite{b, l2, f2}, oSchnittberechnung);
  };
  auto eigeneLoecher = [&](TGrafikContainerObjekt* o) {
    for (int i = 0; i < o->GetFlaecheCount(); ++i) {
      TGrafikContainerFlaeche* f = o->FlaecheGet(i);
      for (int h = 0; h < f->GetAussparungCount(); ++h)
        paar(o, f->GetUmring(), false, o, f->AussparungGet(h), false);
    }
  };

  eigeneLoecher(this);
  if (!selbst) eigeneLoecher(obObjektCheck);

  for (int i = 0; i < GetFlaecheCount(); ++i) {
    TGrafikContainerFlaeche* a = FlaecheGet(i);
    for (int j = selbst ? i + 1 : 0; j < obObjektCheck->GetFlaecheCount(); ++j) {
      TGrafikContainerFlaeche* b = obObjektCheck->FlaecheGet(j);
      paar(this, a->GetUmring(), false, obObjektCheck, b->GetUmring(), false);
      for (int h = 0; h < b->GetAussparungCount(); ++h)
        paar(this, a->GetUmring(), false, obObjektCheck, b->AussparungGet(h), false);
      for (int g = 0; g < a->GetAussparungCount(); ++g) {
        paar(this, a->AussparungGet(g), false, obObjektCheck, b->GetUmring(), false);
        for (int h = 0; h < b->GetAussparungCount(); ++h)
          paar(this, a->AussparungGet(g), false, obObjektCheck, b->AussparungGet(h), false);
      }
    }
  }

  paar(this, &obLinien, true, obObjektCheck, &obObjektCheck->obLinien, true);

  if (oKomplett) {
    auto gegenFrei = [&](TGrafikContainerObjekt* o, TGrafikContainerObjekt* frei) {
      for (int i = 0; i < o->GetFlaecheCount(); ++i) {
        TGrafikContainerFlaeche* f = o->FlaecheGet(i);
        paar(o, f->GetUmring(), false, frei, &frei->obLinien, true);
        for (int h = 0; h < f->GetAussparungCount(); ++h)
          paar(o, f->AussparungGet(h), false, frei, &frei->obLinien, true);
      }
    };
    gegenFrei(this, obObjektCheck);
    gegenFrei(obObjektCheck, this);
  }
  return lauf.ergebnis;
}
