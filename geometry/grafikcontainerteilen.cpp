// Splitting the lines of two objects at each other, so that they share points and lines
// wherever their boundaries touch or cross.
#include <algorithm>
#include <cmath>
#include <limits>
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

// The index of the line, looked up only when it is not at iVermutet.
int IndexVon(const TGrafikContainerLinieListe* l, const TGrafikContainerLinie* x, int iVermutet) {
  return l->LinieGet(iVermutet) == x ? iVermutet : l->IndexOf(x);
}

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

// The boxes of a list's lines in doubles, in the list's order, and of runs of cBlock lines,
// kept up to date with the list while a step of PaarSchritt changes it: they find the lines
// of the list that may lie near a line without looking at each pair. A box whose line
// Getrennt can never separate (an arc, a missing or unreadable point, no line) covers the
// plane. The boxes are widened by the separation distance and a margin far beyond the
// rounding to doubles, so that they only pass over lines Getrennt would pass over too.
class KantenBoxen {
 public:
  struct Box {
    double r0, r1, h0, h1;
  };

  KantenBoxen(const TGrafikContainerLinieListe* obListe, Extended eGetrennt, bool oAn)
      : L(obListe), eRand(static_cast<double>(eGetrennt) + cSpiel), oAn(oAn) {
    if (!oAn) return;
    b.reserve(static_cast<std::size_t>(L->Count()) + 16);
    for (int i = 0; i < L->Count(); ++i) b.push_back(BoxVon(L->LinieGet(i)));
    BloeckeAb(0);
  }

  static Box BoxVon(const TGrafikContainerLinie* l) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Box alles{-inf, inf, -inf, inf};
    if (l == nullptr || l->GetBogen() != nullptr) return alles;
    const TGrafikContainerPunkt *a = l->GetAnfang(), *e = l->GetEnde();
    if (a == nullptr || e == nullptr) return alles;
    const double aR = static_cast<double>(a->GetR()), aH = static_cast<double>(a->GetH());
    const double eR = static_cast<double>(e->GetR()), eH = static_cast<double>(e->GetH());
    if (!std::isfinite(aR) || !std::isfinite(aH) || !std::isfinite(eR) || !std::isfinite(eH)) return alles;
    return {std::min(aR, eR), std::max(aR, eR), std::min(aH, eH), std::max(aH, eH)};
  }

  // Plainly apart: every pair of lines in the two boxes is Getrennt.
  bool Getrennt(const Box& x, const Box& y) const {
    return x.r1 + eRand < y.r0 || y.r1 + eRand < x.r0 || x.h1 + eRand < y.h0 || y.h1 + eRand < x.h0;
  }

  // Every line of the list is plainly apart from a line in box t.
  bool AlleGetrennt(const Box& t) const { return oAn && Getrennt(gesamt, t); }

  // The first index from j on whose line may lie near a line in box t; Count() for none.
  int Naechster(int j, const Box& t) const {
    const int n = L->Count();
    if (!oAn) return std::min(j, n);
    while (j < n) {
      if (j % cBlock == 0 && j + cBlock <= n && Getrennt(bloecke[static_cast<std::size_t>(j / cBlock)], t)) {
        j += cBlock;
        continue;
      }
      if (!Getrennt(b[static_cast<std::size_t>(j)], t)) return j;
      ++j;
    }
    return n;
  }

  // The line at i has changed.
  void Geaendert(int i) {
    if (!oAn || i < 0 || i >= static_cast<int>(b.size())) return;
    b[static_cast<std::size_t>(i)] = BoxVon(L->LinieGet(i));
    Block(i / cBlock);
    Gesamt();
  }
  // A line has been inserted at i.
  void Eingefuegt(int i) {
    if (!oAn) return;
    b.insert(b.begin() + i, BoxVon(L->LinieGet(i)));
    BloeckeAb(i / cBlock);
  }

 private:
  static constexpr int cBlock = 16;
  // Far beyond the error of rounding survey coordinates (up to 1e9) to doubles.
  static constexpr double cSpiel = 1e-3;

  void Block(int k) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Box x{inf, -inf, inf, -inf};
    const int ende = std::min<int>(static_cast<int>(b.size()), (k + 1) * cBlock);
    for (int i = k * cBlock; i < ende; ++i) {
      const Box& y = b[static_cast<std::size_t>(i)];
      x = {std::min(x.r0, y.r0), std::max(x.r1, y.r1), std::min(x.h0, y.h0), std::max(x.h1, y.h1)};
    }
    bloecke[static_cast<std::size_t>(k)] = x;
  }
  void BloeckeAb(int k) {
    bloecke.resize((b.size() + cBlock - 1) / cBlock);
    for (int i = k; i < static_cast<int>(bloecke.size()); ++i) Block(i);
    Gesamt();
  }
  void Gesamt() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    gesamt = {inf, -inf, inf, -inf};
    for (const Box& y : bloecke)
      gesamt = {std::min(gesamt.r0, y.r0), std::max(gesamt.r1, y.r1), std::min(gesamt.h0, y.h0),
                std::max(gesamt.h1, y.h1)};
  }

  const TGrafikContainerLinieListe* L;
  double eRand;
  bool oAn;
  std::vector<Box> b, bloecke;
  Box gesamt{};
};

// Two lists that hold a line in common: a change through one changes the other's boxes.
bool GemeinsameLinie(const TGrafikContainerLinieListe* L1, const TGrafikContainerLinieListe* L2) {
  if (L1 == L2) return L1->Count() > 0;
  std::vector<const TGrafikContainerLinie*> a(L1->begin(), L1->end()), b(L2->begin(), L2->end());
  std::sort(a.begin(), a.end(), std::less<>());
  std::sort(b.begin(), b.end(), std::less<>());
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (std::less<>()(a[i], b[j])) {
      ++i;
    } else if (std::less<>()(b[j], a[i])) {
      ++j;
    } else {
      if (a[i] != nullptr) return true;
      ++i;
      ++j;
    }
  }
  return false;
}

void PaarSchritt(TeilenLauf& lauf, const Seite& A, const Seite& B, bool oSchnitt) {
  TGrafikContainerLinieListe* L1 = A.obListe;
  TGrafikContainerLinieListe* L2 = B.obListe;
  if (L1 == nullptr || L2 == nullptr) return;
  // Farther apart than every tolerance below: the snap distance, the point-on-line test
  // with the snap distance or the threshold (each of which turns away points more than
  // twice its tolerance outside a line's box), with room for rounding.
  const Extended eGetrennt = 4 * std::max(std::fabs(lauf.d), cGCSchwellwert) + 0.001L;
  // The lines of L2 near a line of L1 are found through their boxes; the pairs passed over
  // are those the test of each pair would pass over. Only where the lists share no line, so
  // that every change to a line of L2 is one made through L2 here.
  KantenBoxen boxen(L2, eGetrennt, GeometrieIndizes() && !GemeinsameLinie(L1, L2));

  // 1. Point unification.
  for (int i = 0; i < L1->Count(); ++i) {
    TGrafikContainerLinie* t = L1->LinieGet(i);
    if (t == nullptr) continue;
    KantenBoxen::Box tb = KantenBoxen::BoxVon(t);
    if (boxen.AlleGetrennt(tb)) continue;
    for (int j = boxen.Naechster(0, tb); j < L2->Count(); j = boxen.Naechster(j + 1, tb)) {
      TGrafikContainerLinie* u = L2->LinieGet(j);
      if (u == nullptr || u == t || Getrennt(t, u, eGetrennt)) continue;
      using L = TGrafikContainerLinie;
      lauf.Vereinen(t->GetAnfang(), u->GetAnfang(), &L::SetAnfang, t, &L::SetAnfang, u);
      lauf.Vereinen(t->GetEnde(), u->GetEnde(), &L::SetEnde, t, &L::SetEnde, u);
      lauf.Vereinen(t->GetAnfang(), u->GetEnde(), &L::SetAnfang, t, &L::SetEnde, u);
      lauf.Vereinen(t->GetEnde(), u->GetAnfang(), &L::SetEnde, t, &L::SetAnfang, u);
      if (t->GetBogen() != nullptr && u->GetBogen() != nullptr)
        lauf.Vereinen(t->GetBogen(), u->GetBogen(), &L::SetBogen, t, &L::SetBogen, u);
      boxen.Geaendert(j);
      tb = KantenBoxen::BoxVon(t);
    }
  }

  // i and j: where t and u were last seen, mostly where they still are
  int i = 0, j = 0;
  auto teileT = [&](TGrafikContainerLinie* t, TGrafikContainerPunkt* p) {
    if (A.obObjekt->LinieTeilen(lauf.obContainer, L1, p, IndexVon(L1, t, i), t)) lauf.ergebnis = true;
  };
  auto teileU = [&](TGrafikContainerLinie* u, TGrafikContainerPunkt* p) {
    const int k = IndexVon(L2, u, j);
    if (B.obObjekt->LinieTeilen(lauf.obContainer, L2, p, k, u)) {
      lauf.ergebnis = true;
      boxen.Geaendert(k);
      boxen.Eingefuegt(k + 1);
    }
  };

  // 2. Vertex splitting.
  for (i = 0; i < L1->Count(); ++i) {
    TGrafikContainerLinie* t = L1->LinieGet(i);
    if (t == nullptr) continue;
    KantenBoxen::Box tb = KantenBoxen::BoxVon(t);
    if (boxen.AlleGetrennt(tb)) continue;
    for (j = boxen.Naechster(0, tb); j < L2->Count(); j = boxen.Naechster(j + 1, tb)) {
      TGrafikContainerLinie* u = L2->LinieGet(j);
      if (u == nullptr || u == t || !t->IsValid() || !u->IsValid()) continue;
      if (Getrennt(t, u, eGetrennt)) {
        j = IndexVon(L2, u, j);
        continue;
      }
      const TGrafikContainerLinie* tv = Vorher(L1, IndexVon(L1, t, i));
      for (TGrafikContainerPunkt* p : {u->GetAnfang(), u->GetEnde()})
        if (DarfTeilen(p, t, tv, A.oFrei) && t->PunktAufLinie(p->GetR(), p->GetH(), lauf.d)) {
          teileT(t, p);
          break;
        }
      const TGrafikContainerLinie* uv = Vorher(L2, IndexVon(L2, u, j));
      for (TGrafikContainerPunkt* p : {t->GetAnfang(), t->GetEnde()})
        if (DarfTeilen(p, u, uv, B.oFrei) && u->PunktAufLinie(p->GetR(), p->GetH(), lauf.d)) {
          teileU(u, p);
          break;
        }
      j = IndexVon(L2, u, j);
      tb = KantenBoxen::BoxVon(t);
    }
    i = IndexVon(L1, t, i);
  }

  if (!oSchnitt) return;

  // 3. Intersection splitting; the farther point first, so that the nearer one still lies
  // on the shortened line.
  for (i = 0; i < L1->Count(); ++i) {
    TGrafikContainerLinie* t = L1->LinieGet(i);
    if (t == nullptr) continue;
    KantenBoxen::Box tb = KantenBoxen::BoxVon(t);
    if (boxen.AlleGetrennt(tb)) continue;
    for (j = boxen.Naechster(0, tb); j < L2->Count(); j = boxen.Naechster(j + 1, tb)) {
      TGrafikContainerLinie* u = L2->LinieGet(j);
      if (u == nullptr || u == t || !t->IsValid() || !u->IsValid()) continue;
      if (Getrennt(t, u, eGetrennt)) {
        j = IndexVon(L2, u, j);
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
            if (DarfTeilen(x, t, Vorher(L1, IndexVon(L1, t, i)), A.oFrei)) teileT(t, x);
          }
        if (zweiter)
          for (int k : {3, 2}) {
            if (IsInvalidFloat(p[k][0]) || IsInvalidFloat(p[k][1])) continue;
            TGrafikContainerPunkt* x = finde(p[k][0], p[k][1]);
            if (DarfTeilen(x, u, Vorher(L2, IndexVon(L2, u, j)), B.oFrei)) teileU(u, x);
          }
      } else {
        Extended r1, h1, r2, h2;
        if (t->Schnittpunkt(u, true, r1, h1, r2, h2) && !IsInvalidFloat(r1) && !IsInvalidFloat(h1)) {
          TGrafikContainerPunkt* x = finde(r1, h1);
          if (DarfTeilen(x, t, Vorher(L1, IndexVon(L1, t, i)), A.oFrei)) teileT(t, x);
          if (DarfTeilen(x, u, Vorher(L2, IndexVon(L2, u, j)), B.oFrei)) teileU(u, x);
        }
      }
      j = IndexVon(L2, u, j);
      tb = KantenBoxen::BoxVon(t);
    }
    i = IndexVon(L1, t, i);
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
