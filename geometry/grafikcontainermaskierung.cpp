// Masking an object by other objects and rebuilding its areas from loose ring lines.
// Everything works on point identity: the lines of the object and of the masks must have
// been split at each other first (LinienTeilen).
#include "geometry/grafikcontainermaskierung.h"

#include <algorithm>
#include <cmath>

#include "base/qvtnumbers.h"

namespace {

using Liste = TGrafikContainerLinieListe;
using Linie = TGrafikContainerLinie;
using Punkt = TGrafikContainerPunkt;
using Ring = std::unique_ptr<TLinienVerknuepfenItem>;

constexpr Extended s = cGCSchwellwert;

// Positive when the point lies left of the direction a -> e.
Extended Links(const Punkt* a, const Punkt* e, Extended R, Extended H) {
  // Cross product of a -> e with a -> (R, H), taking R as the first and H as the second
  // coordinate; it is zero when the three points are collinear. Example: a = (0, 0), e = (1, 0)
  // and the point (0, 1) give 1 · 1 − 0 · 0 = 1.
  return (e->GetR() - a->GetR()) * (H - a->GetH()) - (e->GetH() - a->GetH()) * (R - a->GetR());
}

Extended Richtung(const Punkt* a, const Punkt* e) {
  // Direction angle of a -> e as Richtungswinkel gives it from the R and H differences;
  // DoppelteWege compares these angles after AngleNormalizePi.
  return Richtungswinkel(e->GetR() - a->GetR(), e->GetH() - a->GetH());
}

// The results of FLTest for the start, the end and two points between, the first that is
// the wanted one, else the last.
PunktFlaecheOption LinienpunkteTest(const Linie* x, const TFLTestListe* tests, PunktFlaecheOption gesucht) {
  struct P {
    Extended R, H;
  };
  // The two ends are always tested, so ergebnis below is always set by at least two FLTest calls.
  std::vector<P> punkte{{x->GetAnfang()->GetR(), x->GetAnfang()->GetH()}, {x->GetEnde()->GetR(), x->GetEnde()->GetH()}};
  const Extended aR = x->GetAnfang()->GetR(), aH = x->GetAnfang()->GetH();
  const Extended eR = x->GetEnde()->GetR(), eH = x->GetEnde()->GetH();
  // A straight line adds its quarter and three-quarter points. Example: a = (0, 0), e = (8, 4)
  // adds (2, 1) and (6, 3).
  if (x->GetBogen() == nullptr) {
    punkte.push_back({aR + (eR - aR) / 4, aH + (eH - aH) / 4});
    punkte.push_back({eR - (eR - aR) / 4, eH - (eH - aH) / 4});
  } else if (x->GetBogen()->IsValid()) {
    Extended mR, mH, r;
    // An arc whose centre and radius cannot be found gets only its two ends tested.
    if (x->MittelpunktRadius(mR, mH, r)) {
      const Extended tA = Richtungswinkel(aR - mR, aH - mH), tE = Richtungswinkel(eR - mR, eH - mH);
      const Extended betrag = std::fabs(r);
      // Maps an angle back to a point on the circle, with R from the sine and H from the cosine,
      // using the radius without its sign.
      auto aufBogen = [&](Extended t) { return P{mR + betrag * std::sin(t), mH + betrag * std::cos(t)}; };
      if (r > 0) {  // counter-clockwise: the bearing falls from start to end
        // w is the swept angle, taken positive by AngleNormalize. The points lie a quarter and
        // three quarters of the way along the arc.
        const Extended w = AngleNormalize(tA - tE);
        punkte.push_back(aufBogen(tA - w / 4));
        punkte.push_back(aufBogen(tA - 3 * w / 4));
      } else {
        const Extended w = AngleNormalize(tE - tA);
        punkte.push_back(aufBogen(tA + 3 * w / 4));
        punkte.push_back(aufBogen(tA + w / 4));
      }
    }
  }
  PunktFlaecheOption ergebnis = pfoAussen;
  for (const P& p : punkte) {
    ergebnis = TGrafikContainerObjekt::FLTest(tests, p.R, p.H);
    if (ergebnis == gesucht) return ergebnis;
  }
  return ergebnis;
}

// The lines of a mask's rings ordered by the smaller easting of their ends, for finding a
// line equal to another in either direction (LinieEnthalten) among the few whose ends lie
// near: ends equal within the identity distance differ by no more than twice it in either
// coordinate. Lines whose ends cannot be ordered so are always looked at.
class RingLinienIndex {
 public:
  // Lines with both ends and a finite start and end easting go into the sorted list. Null ends or
  // non-finite eastings go into immer, which each query scans in full.
  explicit RingLinienIndex(const TFLTestItem& item) {
    for (const Liste* l : item.obLinien)
      if (l != nullptr)
        for (const Linie* x : *l) {
          if (x == nullptr) continue;
          Extended k;
          if (Schluessel(x, k))
            sortiert.emplace_back(k, x);
          else
            immer.push_back(x);
        }
    std::sort(sortiert.begin(), sortiert.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  // What item.LinieEnthalten(x) says, for a line x with both ends.
  bool Enthaelt(const Linie* x) const {
    for (const Linie* l : immer)
      if (l->LinieRichtungslosIdentischCheck(x)) return true;
    Extended k;
    if (!Schluessel(x, k)) {
      for (const auto& [_, l] : sortiert)
        if (l->LinieRichtungslosIdentischCheck(x)) return true;
      return false;
    }
    // The search window is twice the point identity distance, plus a small margin against
    // rounding. Example: with key k = 100 and identity distance d, the lines with keys from 100 −
    // 2d to 100 + 2d are compared.
    const Extended w = 2 * cGCPunktIdentisch + 1e-9L;
    // First entry whose key is not below k − w. The scan then stops at the first key above k + w.
    auto it = std::lower_bound(sortiert.begin(), sortiert.end(), k - w,
                               [](const auto& a, Extended v) { return a.first < v; });
    for (; it != sortiert.end() && it->first <= k + w; ++it)
      if (it->second->LinieRichtungslosIdentischCheck(x)) return true;
    return false;
  }

 private:
  // The key is the smaller easting of the two ends. It fails for a missing end or a non-finite
  // easting, so such lines are compared without the window.
  static bool Schluessel(const Linie* x, Extended& k) {
    const Punkt *a = x->GetAnfang(), *e = x->GetEnde();
    if (a == nullptr || e == nullptr || !std::isfinite(a->GetR()) || !std::isfinite(e->GetR())) return false;
    k = std::min(a->GetR(), e->GetR());
    return true;
  }

  std::vector<std::pair<Extended, const Linie*>> sortiert;
  std::vector<const Linie*> immer;
};

using RingLinienIndizes = std::vector<std::unique_ptr<RingLinienIndex>>;

// Removes the lines whose representative point lies outside a mask that does not hold them.
// indizes: one per mask, or none (the masks asked directly).
void Filtern(Liste& liste, const std::vector<std::unique_ptr<TFLTestItem>>& masken,
             const RingLinienIndizes& indizes) {
  // Index loop rather than iteration, because Delete shifts the following lines down; i only
  // advances when nothing was removed.
  int i = 0;
  while (i < liste.Count()) {
    const Linie* x = liste.LinieGet(i);
    bool entfernt = false;
    Extended mR, mH;
    // Lines that are invalid or have no representative point are always kept.
    if (x != nullptr && x->IsValid() && x->Linienpunkt(mR, mH)) {
      for (std::size_t m = 0; m < masken.size(); ++m) {
        const auto& item = masken[m];
        // A line that one of the mask's rings also holds lies on that mask's border, so this mask
        // is not asked about it.
        if (m < indizes.size() ? indizes[m]->Enthaelt(x) : item->LinieEnthalten(x)) continue;
        PunktFlaecheOption r = TGrafikContainerObjekt::FLTest(&item->obFLTests, mR, mH);
        // A point on a mask ring decides nothing, so the other test points along the line are
        // tried, looking for one outside.
        if (r == pfoUmring) r = LinienpunkteTest(x, &item->obFLTests, pfoAussen);
        // Being outside any single mask removes the line. The remaining masks are not asked.
        if (r == pfoAussen) {
          liste.Delete(i);
          entfernt = true;
          break;
        }
      }
    }
    if (!entfernt) ++i;
  }
}

// Removes from j the lines that join the same two point objects as a line of i.
void GleicheEntfernen(Liste* j, const Liste* i) {
  int k = 0;
  while (k < j->Count()) {
    const Linie* x = j->LinieGet(k);
    bool weg = false;
    // Matching is by point object identity in either direction, and the arcs must also agree
    // (BogenIdentischCheck). The y != x guard keeps a line from removing itself.
    if (x != nullptr)
      for (const Linie* y : *i)
        if (y != nullptr && y != x &&
            ((y->GetAnfang() == x->GetAnfang() && y->GetEnde() == x->GetEnde()) ||
             (y->GetAnfang() == x->GetEnde() && y->GetEnde() == x->GetAnfang())) &&
            y->BogenIdentischCheck(x)) {
          weg = true;
          break;
        }
    if (weg)
      j->Delete(k);
    else
      ++k;
  }
}

// ---- Area formation helpers ----

bool Verbunden(const Punkt* p, const Linie* x, const Liste& liste) {
  // Counts only other lines. A line whose two ends are the same point is not connected by itself.
  for (const Linie* y : liste)
    if (y != nullptr && y != x && (y->GetAnfang() == p || y->GetEnde() == p)) return true;
  return false;
}

// Lines connected at exactly one end are dropped (one pass, from the last line).
void BaumelndeEntfernen(Liste& L, const Liste& O, const Liste& I) {
  // Runs from the end so that Delete never shifts a line not yet visited.
  for (int k = L.Count() - 1; k >= 0; --k) {
    const Linie* x = L.LinieGet(k);
    if (x == nullptr || !x->IsValid()) continue;
    // The holes' lines are asked only for ends that have no outer line, so outer rings and holes
    // that touch still count as connected.
    bool a = Verbunden(x->GetAnfang(), x, O), e = Verbunden(x->GetEnde(), x, O);
    if (!(a && e)) {
      a = a || Verbunden(x->GetAnfang(), x, I);
      e = e || Verbunden(x->GetEnde(), x, I);
    }
    // Only lines with exactly one connected end go. Lines connected at neither end stay.
    if (a != e) L.Delete(k);
  }
}

// Two routes from one point to a common point that run (nearly) along each other: the one
// further right goes.
void DoppelteWege(Liste& P) {
  // True when two lines start at the same point and end at different points; without such a fork
  // nothing is done.
  auto gabelung = [&P]() {
    for (int i = 0; i < P.Count(); ++i)
      for (int j = i + 1; j < P.Count(); ++j) {
        const Linie *a = P.LinieGet(i), *b = P.LinieGet(j);
        if (a && b && a->GetAnfang() == b->GetAnfang() && a->GetEnde() != b->GetEnde()) return true;
      }
    return false;
  };
  if (!gabelung()) return;

  // Order the pool into chains.
  const std::vector<Linie*> alt(P.begin(), P.end());
  P.Clear();
  // Each line is inserted at the first gap where it continues the line before or leads into the
  // line after. Places inside an unbroken link are skipped. Example: [A-B, C-D, B-C] becomes [A-B,
  // B-C, C-D].
  for (Linie* x : alt) {
    if (x == nullptr) continue;
    const int n = P.Count();
    int ziel = -1;
    for (int k = 0; k <= n && ziel < 0; ++k) {
      const Linie* vor = k > 0 ? P.LinieGet(k - 1) : nullptr;
      const Linie* nach = k < n ? P.LinieGet(k) : nullptr;
      if (vor != nullptr && nach != nullptr && vor->GetEnde() == nach->GetAnfang()) continue;
      if ((vor != nullptr && vor->GetEnde() == x->GetAnfang()) || (nach != nullptr && x->GetEnde() == nach->GetAnfang()))
        ziel = k;
    }
    if (ziel < 0)
      P.Add(x);
    else
      P.Insert(ziel, x);
  }

  // Bound for the sum of the two sideways offsets checked in gleich.
  const Extended wurzel2s = std::sqrt(Extended(2)) * s;
  bool nochmal = true;
  int runden = 0;
  // Each round removes at most one route and then starts again, because indices change. The round
  // count caps the work.
  while (nochmal && runden++ < 10000) {
    nochmal = false;
    const int n = P.Count();
    for (int i = 0; i < n && !nochmal; ++i) {
      for (int j = i + 1; j < n && !nochmal; ++j) {
        const Linie* li = P.LinieGet(i);
        const Linie* lj = P.LinieGet(j);
        if (!li->IsValid() || !lj->IsValid()) continue;
        // Only pairs that leave the same point towards different points open two routes.
        if (li->GetAnfang() != lj->GetAnfang() || li->GetEnde() == lj->GetEnde()) continue;
        const Punkt* start = li->GetAnfang();
        // Route 1: i .. j-1 (wrapping at j); route 2: j .. (wrapping at the pool's end).
        std::vector<int> r1{i}, r2{j};
        // Route 1 follows linked lines from i and wraps back to i before reaching j, so it stops
        // there. Route 2 follows linked lines from j and wraps at the pool's end.
        for (int k = i + 1 == j ? i : i + 1; k != i && P.LinieGet(r1.back())->GetEnde() == P.LinieGet(k)->GetAnfang();
             k = k + 1 == j ? i : k + 1)
          r1.push_back(k);
        for (int k = (j + 1) % n; k != j && P.LinieGet(r2.back())->GetEnde() == P.LinieGet(k)->GetAnfang();
             k = (k + 1) % n)
          r2.push_back(k);
        int bis1 = -1, bis2 = -1;
        // Finds the first end of route 1 that route 2 also reaches. Route 2 is scanned only until
        // it returns to start.
        for (size_t a = 0; a < r1.size() && bis1 < 0; ++a) {
          const Punkt* ziel = P.LinieGet(r1[a])->GetEnde();
          if (ziel == nullptr) break;
          for (size_t b = 0; b < r2.size(); ++b) {
            const Punkt* e = P.LinieGet(r2[b])->GetEnde();
            if (e == ziel) {
              bis1 = static_cast<int>(a);
              bis2 = static_cast<int>(b);
              break;
            }
            if (e == start) break;
          }
        }
        if (bis1 < 0) continue;
        const Punkt* treff = P.LinieGet(r1[static_cast<size_t>(bis1)])->GetEnde();
        const Linie* erste1 = P.LinieGet(r1[0]);
        const Linie* erste2 = P.LinieGet(r2[0]);
        // Both first lines are measured against the direction from start to the meeting point.
        const Extended basis = Richtung(start, treff);
        const Extended e = AngleNormalizePi(Richtung(erste1->GetAnfang(), erste1->GetEnde()) - basis);
        const Extended f = AngleNormalizePi(Richtung(erste2->GetAnfang(), erste2->GetEnde()) - basis);
        const Extended g = erste1->LaengeGerade(), h = erste2->LaengeGerade();
        const Extended zwischen = std::fabs(AngleNormalizePi(Richtung(erste1->GetAnfang(), erste1->GetEnde()) -
                                                             Richtung(erste2->GetAnfang(), erste2->GetEnde())));
        // g1 and h1 are the sideways distances of each first line's end from that base direction.
        const Extended g1 = std::fabs(g * std::sin(e)), h1 = std::fabs(h * std::sin(f));
        // The routes count as running along each other if either first line is shorter than s.
        // They also do if their directions differ by no more than one s of offset over the longer
        // line. Otherwise both offsets must be small: one within s, the other within √2·s,
        // together within √2·s. Example: g1 = 0.6·s and h1 = 0.7·s pass, but g1 = h1 = 0.8·s fail.
        const bool gleich = g < s || h < s || zwischen <= std::atan2(s, std::max(g, h)) ||
                            (((g1 <= s && h1 <= wurzel2s) || (h1 <= s && g1 <= wurzel2s)) && g1 + h1 <= wurzel2s);
        if (!gleich) continue;
        // The route whose first line deviates more from the base is removed; with equal deviations
        // route 1 goes.
        const std::vector<int>& route = e < f ? r2 : r1;
        const int bis = e < f ? bis2 : bis1;
        std::vector<Linie*> weg;
        // Only the lines up to the meeting point are removed; any lines after it stay in the pool.
        for (int k = 0; k <= bis; ++k) weg.push_back(P.LinieGet(route[static_cast<size_t>(k)]));
        // Removed by pointer after collecting them, since each removal shifts the indices of the
        // lines behind it.
        for (Linie* l : weg) P.Remove(l);
        nochmal = true;
      }
    }
  }
}

// One place to look for the chain's next line; the order of a Suche list is the order of
// preference.
struct Suche {
  Liste* pool;
  bool amAnfang;  // the candidate's start meets the chain (else its end)
  // The taken line is reversed, so that its near end becomes its start and the chain keeps one
  // direction. Example: with amAnfang false and tauschen true, a line whose end meets the chain is
  // reversed.
  bool tauschen;
};

// Builds one chain from the first line of the first pool. True when it closed; S is the
// chain's start point.
bool KetteBilden(Liste& C, Liste& erster, const std::vector<Suche>& suchen, bool oFernEnde, Punkt*& S) {
  // erster must not be empty. Its first line starts the chain and leaves the pool.
  C.Add(erster.LinieGet(0));
  erster.Delete(0);
  S = C.LinieGet(0)->GetAnfang();
  bool gedreht = false;
  while (true) {
    Linie* cur = C.LinieGet(C.Count() - 1);
    // Closure is by point identity with the chain's start.
    if (cur->GetEnde() == S) return true;
    bool gefunden = false;
    bool wegZurueck = false;
    // With oFernEnde, the first pass skips candidates that lead straight back to the current
    // line's start. The second pass runs only when such a candidate was skipped, and then takes
    // it.
    for (int durchgang = 0; durchgang < 2 && !gefunden; ++durchgang) {
      const bool fern = oFernEnde && durchgang == 0;
      if (durchgang == 1 && !(oFernEnde && wegZurueck)) break;
      for (const Suche& su : suchen) {
        for (int k = 0; k < su.pool->Count(); ++k) {
          Linie* x = su.pool->LinieGet(k);
          if (x == nullptr) continue;
          const Punkt* nah = su.amAnfang ? x->GetAnfang() : x->GetEnde();
          const Punkt* weit = su.amAnfang ? x->GetEnde() : x->GetAnfang();
          if (nah != cur->GetEnde()) continue;
          if (fern && weit == cur->GetAnfang()) {
            wegZurueck = true;
            continue;
          }
          su.pool->Delete(k);
          if (su.tauschen) x->Swap();
          C.Add(x);
          gefunden = true;
          break;
        }
        if (gefunden) break;
      }
    }
    if (gefunden) continue;
    // A single line that leads nowhere is reversed once, and the chain is tried again from its
    // other end.
    if (C.Count() == 1 && !gedreht) {
      C.LinieGet(0)->Swap();
      S = C.LinieGet(0)->GetAnfang();
      gedreht = true;
      continue;
    }
    // A last line that just retraces the one before it is dropped, not returned to a pool. The
    // chain then goes on from the previous line's end.
    if (C.Count() > 1 && C.LinieGet(C.Count() - 1)->LinieInversIdentischCheck(C.LinieGet(C.Count() - 2))) {
      C.Delete(C.Count() - 1);
      continue;
    }
    // The open chain stays in C for the caller.
    return false;
  }
}

std::unique_ptr<TPunktFlaechenTest> Tester(const Liste* ring, PunktFlaecheOption option) {
  return ring->FlaechentestCreate({option});
}

void TesterAnfuegen(TLinienVerknuepfenItem* item, const Liste* ring, PunktFlaecheOption option) {
  // When no tester can be built, the ring gets none, and TLinienVerknuepfenItem::FLTest then
  // ignores that ring.
  if (auto t = Tester(ring, option)) item->obFLTestListe.push_back(std::move(t));
}

// Moves the lines into the outer ring of a new area, which is tested as pfoInnen.
Ring RingNeu(Liste& linien) {
  auto item = std::make_unique<TLinienVerknuepfenItem>();
  linien.LinienVerschieben(*item->obFlaeche->GetUmring());
  TesterAnfuegen(item.get(), item->obFlaeche->GetUmring(), pfoInnen);
  return item;
}

// An open outer chain: lines that repeat lines of the rings built so far are absorbed.
void Absorbieren(Liste& C, const std::vector<Ring>& ringe) {
  // Removes every line of C for which gleich holds against the outer ring of any ring built so
  // far.
  auto entfernen = [&](auto&& gleich) {
    int k = 0;
    while (k < C.Count()) {
      const Linie* x = C.LinieGet(k);
      bool weg = false;
      for (const auto& r : ringe)
        if (gleich(r->obFlaeche->GetUmring(), x)) {
          weg = true;
          break;
        }
      if (weg)
        C.Delete(k);
      else
        ++k;
    }
  };
  // Exact repeats in either direction go first, then repeats within the threshold.
  entfernen([](const Liste* ring, const Linie* x) {
    return ring->IdentischeLinie(x) != nullptr || ring->IdentischeLinieInvers(x) != nullptr;
  });
  entfernen([](const Liste* ring, const Linie* x) {
    return ring->SchwellwertIdentischeLinie(x) != nullptr || ring->SchwellwertIdentischeLinieInvers(x) != nullptr;
  });

  // Lines with the same ends but different arcs are absorbed when the arc point of one lies within
  // 2·s of the other line.
  const Extended t = 2 * s;
  for (int k = C.Count() - 1; k >= 0; --k) {
    Linie* x = C.LinieGet(k);
    if (x == nullptr || !x->IsValid()) continue;
    for (const auto& r : ringe) {
      const Liste* ring = r->obFlaeche->GetUmring();
      bool gleicheRichtung = true;
      // Looks for y in the same direction first; gleicheRichtung records which direction matched.
      Linie* y = ring->IdentischeLinieAnfangEnde(x);
      if (y == nullptr) {
        y = ring->IdentischeLinieAnfangEndeInvers(x);
        gleicheRichtung = false;
      }
      if (y == nullptr || !y->IsValid()) continue;
      Punkt* xb = x->GetBogen();
      Punkt* yb = y->GetBogen();
      bool absorbiert = false;
      if (xb != nullptr && yb != nullptr) {
        const Extended a = y->Abstand(xb->GetR(), xb->GetH());
        if (!IsInvalidFloat(a) && a < t) {
          absorbiert = true;
          // Of the two arc points, y keeps the one lying further left of y's direction.
          if (Links(y->GetAnfang(), y->GetEnde(), xb->GetR(), xb->GetH()) >
              Links(y->GetAnfang(), y->GetEnde(), yb->GetR(), yb->GetH()))
            y->SetBogen(xb);
        }
      } else if (xb != nullptr) {
        if (y->PunktAufLinie(xb->GetR(), xb->GetH(), t)) {
          absorbiert = true;
          const Extended seite = Links(x->GetAnfang(), x->GetEnde(), xb->GetR(), xb->GetH());
          // x bulges where y is straight. y takes the arc only when it lies left of x's direction,
          // with the side reversed when y runs opposite to x.
          if (gleicheRichtung ? seite > 0 : seite < 0) y->SetBogen(xb);
        }
      } else if (yb != nullptr) {
        if (x->PunktAufLinie(yb->GetR(), yb->GetH(), t)) {
          absorbiert = true;
          // y's arc, lying on x, is dropped unless it lies left of y's direction.
          if (!(Links(y->GetAnfang(), y->GetEnde(), yb->GetR(), yb->GetH()) > 0)) y->SetBogen(nullptr);
        }
      } else {
        absorbiert = true;  // the same straight line
      }
      if (absorbiert) {
        C.Delete(k);
        break;
      }
    }
  }
}

// A closed chain: each loop of a figure eight becomes a ring of its own.
template <typename F>
void SchleifenVerteilen(std::unique_ptr<Liste> C, F&& ablegen) {
  // SchleifeTeilen leaves one loop in C and returns the rest, or null when nothing remains. Each
  // loop is direction-checked before ablegen, which must move its lines out.
  C->PruefeRichtung();
  while (C != nullptr) {
    std::unique_ptr<Liste> L = C->SchleifeTeilen();
    C->PruefeRichtung();
    ablegen(*C);
    C = std::move(L);
  }
}

}  // namespace

void TFLTestItem::Add(std::unique_ptr<TPunktFlaechenTest> obFLTest, TGrafikContainerLinieListe* obLinienListe) {
  // The two vectors stay index-aligned: each tester sits beside the ring it was built from.
  obFLTests.push_back(std::move(obFLTest));
  obLinien.push_back(obLinienListe);
}

bool TFLTestItem::LinieEnthalten(const TGrafikContainerLinie* obCheck) const {
  for (const Liste* l : obLinien)
    if (l != nullptr && l->IdentischeLinieRichtungslos(obCheck) != nullptr) return true;
  return false;
}

// A point must pass every tester; with no testers the result is true.
bool TLinienVerknuepfenItem::FLTest(Extended eR, Extended eH) const {
  for (const auto& t : obFLTestListe)
    if (t != nullptr && !t->Test(eR, eH)) return false;
  return true;
}

bool TGrafikContainerObjekt::Maskierung(TGrafikContainer* obContainer, const TList* obObjektListe, bool oFlaechenform) {
  // Without a container or mask objects, nothing is masked and the result is false.
  if (obContainer == nullptr || obObjektListe == nullptr || obObjektListe->Count() == 0) return false;
  std::vector<std::unique_ptr<TFLTestItem>> masken;
  for (int k = 0; k < obObjektListe->Count(); ++k) {
    const auto* m = static_cast<const TGrafikContainerObjekt*>(obObjektListe->Get(k));
    // Mask objects without areas take no part.
    if (m == nullptr || m->GetFlaecheCount() == 0) continue;
    auto item = std::make_unique<TFLTestItem>();
    for (int i = 0; i < m->GetFlaecheCount(); ++i) {
      TGrafikContainerFlaeche* f = m->FlaecheGet(i);
      // A ring whose tester cannot be built is left out entirely, so LinieEnthalten does not see
      // its lines either.
      if (auto t = f->GetUmring()->FlaechentestCreate({pfoInnen})) item->Add(std::move(t), f->GetUmring());
      for (int h = 0; h < f->GetAussparungCount(); ++h)
        if (auto t = f->AussparungGet(h)->FlaechentestCreate({pfoAussen})) item->Add(std::move(t), f->AussparungGet(h));
    }
    masken.push_back(std::move(item));
  }

  // The masks' lines by place, unless a mask ring is one of the lists filtered here (a
  // mask that is this object), which change while they are filtered.
  RingLinienIndizes indizes;
  // True when any mask ring is this object's line list, one of its outer rings or one of its
  // holes.
  bool oEigene = false;
  for (const auto& item : masken)
    for (const Liste* l : item->obLinien) {
      oEigene = oEigene || l == &obLinien;
      for (const auto& f : obFlaechen) {
        oEigene = oEigene || l == f->GetUmring();
        for (int h = 0; h < f->GetAussparungCount(); ++h) oEigene = oEigene || l == f->AussparungGet(h);
      }
    }
  // Indices are built only when no mask ring is filtered here and GeometrieIndizes() is true.
  // Otherwise Filtern asks the masks directly.
  if (!oEigene && GeometrieIndizes())
    for (const auto& item : masken) indizes.push_back(std::make_unique<RingLinienIndex>(*item));

  // An object of lines only: the result is true when any line is left after filtering.
  if (obFlaechen.empty()) {
    if (obLinien.Count() == 0) return false;
    Filtern(obLinien, masken, indizes);
    return obLinien.Count() > 0;
  }

  for (const auto& f : obFlaechen) {
    Filtern(*f->GetUmring(), masken, indizes);
    for (int h = 0; h < f->GetAussparungCount(); ++h) Filtern(*f->AussparungGet(h), masken, indizes);
  }
  const int n = GetFlaecheCount();
  // Calls tun once for each unordered pair of areas, the lower index first.
  auto paare = [&](auto&& tun) {
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) tun(FlaecheGet(i), FlaecheGet(j));
  };
  // Each area's outer ring is reduced against the other area's holes, in both directions.
  paare([](TGrafikContainerFlaeche* a, TGrafikContainerFlaeche* b) {
    for (int h = 0; h < b->GetAussparungCount(); ++h)
      Liste::Linienreduktion(a->GetUmring(), b->AussparungGet(h), true, false);
    for (int h = 0; h < a->GetAussparungCount(); ++h)
      Liste::Linienreduktion(a->AussparungGet(h), b->GetUmring(), true, false);
  });
  // Outer ring against outer ring and hole against hole only when oFlaechenform is set.
  if (oFlaechenform)
    paare([](TGrafikContainerFlaeche* a, TGrafikContainerFlaeche* b) {
      Liste::Linienreduktion(a->GetUmring(), b->GetUmring(), false, true);
      for (int g = 0; g < a->GetAussparungCount(); ++g)
        for (int h = 0; h < b->GetAussparungCount(); ++h)
          Liste::Linienreduktion(a->AussparungGet(g), b->AussparungGet(h), false, true);
    });
  // Of two areas that share a line, the later one loses its copy and the earlier keeps it. The
  // pools in FlaechenBilden then hold the line once.
  paare([](TGrafikContainerFlaeche* a, TGrafikContainerFlaeche* b) {
    GleicheEntfernen(b->GetUmring(), a->GetUmring());
    for (int h = 0; h < b->GetAussparungCount(); ++h) GleicheEntfernen(b->AussparungGet(h), a->GetUmring());
    for (int g = 0; g < a->GetAussparungCount(); ++g) GleicheEntfernen(b->GetUmring(), a->AussparungGet(g));
    for (int h = 0; h < b->GetAussparungCount(); ++h)
      for (int g = 0; g < a->GetAussparungCount(); ++g) GleicheEntfernen(b->AussparungGet(h), a->AussparungGet(g));
  });
  return FlaechenBilden();
}

bool TGrafikContainerObjekt::FlaechenBilden() {
  // All outer ring lines go into one pool O and all hole lines into I. The areas themselves are
  // cleared and rebuilt from the pools.
  Liste O, I;
  for (const auto& f : obFlaechen) {
    f->GetUmring()->LinienVerschieben(O);
    for (int h = 0; h < f->GetAussparungCount(); ++h) f->AussparungGet(h)->LinienVerschieben(I);
  }
  obFlaechen.clear();
  // Null entries are removed so the later steps can read the lines without checking.
  for (Liste* pool : {&O, &I}) {
    int k = 0;
    while (k < pool->Count())
      if (pool->LinieGet(k) == nullptr)
        pool->Delete(k);
      else
        ++k;
  }

  // Dangling lines are removed before DoppelteWege, so that only lines connected at both ends or
  // at neither end remain.
  BaumelndeEntfernen(O, O, I);
  BaumelndeEntfernen(I, O, I);
  DoppelteWege(O);
  DoppelteWege(I);

  std::vector<Ring> ringe;
  bool fehler = false;

  // Outer rings.
  const std::vector<Suche> aussenSuche{{&O, true, false}, {&I, false, true}, {&O, false, true}, {&I, true, false}};
  while (O.Count() > 0 && !fehler) {
    auto C = std::make_unique<Liste>();
    Punkt* S = nullptr;
    if (KetteBilden(*C, O, aussenSuche, true, S)) {
      // A closed chain becomes one ring per loop.
      SchleifenVerteilen(std::move(C), [&](Liste& ring) { ringe.push_back(RingNeu(ring)); });
      continue;
    }
    // An open chain keeps only lines that no built ring already has. Any rest becomes a ring
    // without a tester, marks failure and ends the loop.
    Absorbieren(*C, ringe);
    if (C->Count() > 0) {
      auto item = std::make_unique<TLinienVerknuepfenItem>();
      C->LinienVerschieben(*item->obFlaeche->GetUmring());
      ringe.push_back(std::move(item));
      fehler = true;
    }
  }

  // Holes.
  const std::vector<Suche> lochSuche{{&I, true, false}, {&O, false, true}, {&I, false, true}, {&O, true, false}};
  while (I.Count() > 0 && !fehler) {
    auto C = std::make_unique<Liste>();
    Punkt* S = nullptr;
    // A hole chain that cannot close ends all further work with failure.
    if (!KetteBilden(*C, I, lochSuche, false, S)) {
      fehler = true;
      break;
    }
    // The chain's start point stands for every loop split from it.
    const Extended sR = S != nullptr ? S->GetR() : cUndefined, sH = S != nullptr ? S->GetH() : cUndefined;
    SchleifenVerteilen(std::move(C), [&](Liste& schleife) {
      // The first ring that holds the start point takes the loop as a hole and adds a pfoAussen
      // tester. If no ring holds it, the loop becomes a ring of its own.
      for (const auto& r : ringe)
        if (r->FLTest(sR, sH)) {
          Liste* loch = r->obFlaeche->AussparungAdd();
          schleife.LinienVerschieben(*loch);
          TesterAnfuegen(r.get(), loch, pfoAussen);
          return;
        }
      ringe.push_back(RingNeu(schleife));
    });
  }

  // Rings inside rings become holes; their holes become areas of their own.
  if (!fehler) {
    // For each ring q, every other ring r with an outer line start inside q becomes a hole of q.
    // r's holes are added directly as areas and are not looked at again here.
    for (size_t qi = 0; qi < ringe.size(); ++qi) {
      TLinienVerknuepfenItem* q = ringe[qi].get();
      size_t ri = 0;
      while (ri < ringe.size()) {
        TLinienVerknuepfenItem* r = ringe[ri].get();
        bool drin = false;
        if (r != q)
          for (const Linie* l : *r->obFlaeche->GetUmring())
            if (l != nullptr && l->GetAnfang() != nullptr && q->FLTest(l->GetAnfang()->GetR(), l->GetAnfang()->GetH())) {
              drin = true;
              break;
            }
        if (!drin) {
          ++ri;
          continue;
        }
        Liste* loch = q->obFlaeche->AussparungAdd();
        r->obFlaeche->GetUmring()->LinienVerschieben(*loch);
        TesterAnfuegen(q, loch, pfoAussen);
        for (int h = 0; h < r->obFlaeche->GetAussparungCount(); ++h) {
          auto f = std::make_unique<TGrafikContainerFlaeche>();
          r->obFlaeche->AussparungGet(h)->LinienVerschieben(*f->GetUmring());
          FlaecheAdd(std::move(f));
        }
        ringe.erase(ringe.begin() + static_cast<std::ptrdiff_t>(ri));
        // When a ring before q is erased, q's index drops by one, so qi follows it.
        if (ri < qi) --qi;
      }
    }
  }

  // Holes that touch their outer ring at more than one point cut the area into pieces.
  if (!fehler) {
    size_t qi = 0;
    while (qi < ringe.size() && !fehler) {
      TGrafikContainerFlaeche* f = ringe[qi]->obFlaeche.get();
      bool geschnitten = false;
      for (int hi = f->GetAussparungCount() - 1; hi >= 0 && !geschnitten && !fehler; --hi) {
        Liste* loch = f->AussparungGet(hi);
        // Counts pairs of an outer line and a hole line that start at the same point. More than
        // one such pair means the hole cuts the area.
        int paare = 0;
        for (const Linie* a : *f->GetUmring())
          for (const Linie* b : *loch)
            if (a != nullptr && b != nullptr && a->GetAnfang() == b->GetAnfang()) ++paare;
        if (paare <= 1) continue;
        geschnitten = true;
        Liste PO, PI;
        // Outer ring and hole are emptied into PO and PI, and the area is rebuilt from them as
        // pieces.
        f->GetUmring()->LinienVerschieben(PO);
        loch->LinienVerschieben(PI);
        std::vector<Ring> stuecke;
        while (PO.Count() > 0 && !fehler) {
          Liste stueck;
          // Each piece starts at the first remaining outer line and walks until it returns to that
          // point.
          const Punkt* S = PO.LinieGet(0)->GetAnfang();
          bool zu = false;
          while (!zu && PO.Count() > 0) {
            Linie* l = PO.LinieGet(0);
            PO.Delete(0);
            stueck.Add(l);
            if (l->GetEnde() == S) {
              zu = true;
              break;
            }
            // Where a hole line ends at the current point, the walk turns onto the hole. Hole
            // lines are taken backwards from there, wrapping to the list's end, and each is
            // reversed.
            int k = -1;
            for (int m = PI.Count() - 1; m >= 0 && k < 0; --m)
              if (PI.LinieGet(m)->GetEnde() == l->GetEnde()) k = m;
            if (k < 0) continue;
            while (PI.Count() > 0) {
              if (k < 0) k = PI.Count() - 1;
              Linie* h = PI.LinieGet(k);
              PI.Delete(k);
              --k;
              h->Swap();
              stueck.Add(h);
              if (h->GetEnde() == S) {
                zu = true;
                break;
              }
              int o = -1;
              for (int m = 0; m < PO.Count() && o < 0; ++m)
                if (PO.LinieGet(m)->GetAnfang() == h->GetEnde()) o = m;
              // Back on the outer ring, every outer line from there to the list's end joins the
              // piece.
              if (o >= 0) {
                while (PO.Count() > o) {
                  stueck.Add(PO.LinieGet(o));
                  PO.Delete(o);
                }
                zu = true;
                break;
              }
            }
            // Running out of hole lines without closing ends the piece, which is then open.
            if (!zu) break;
          }
          if (!zu) {
            fehler = true;
            break;
          }
          stuecke.push_back(RingNeu(stueck));
        }
        if (!stuecke.empty() && !fehler) {
          // The remaining holes go to the piece that holds their first start point. A hole no
          // piece holds marks failure.
          for (int andere = f->GetAussparungCount() - 1; andere >= 0 && !fehler; --andere) {
            Liste* h = f->AussparungGet(andere);
            if (h == loch || h->Count() == 0) continue;
            const Punkt* p = h->LinieGet(0)->GetAnfang();
            bool untergebracht = false;
            for (const auto& st : stuecke)
              if (p != nullptr && st->FLTest(p->GetR(), p->GetH())) {
                h->LinienVerschieben(*st->obFlaeche->AussparungAdd());
                untergebracht = true;
                break;
              }
            if (!untergebracht) fehler = true;
          }
        }
        // The pieces take the cut ring's place. qi does not advance, so the pieces are checked for
        // cutting holes too.
        ringe.erase(ringe.begin() + static_cast<std::ptrdiff_t>(qi));
        for (size_t k = 0; k < stuecke.size(); ++k)
          ringe.insert(ringe.begin() + static_cast<std::ptrdiff_t>(qi + k), std::move(stuecke[k]));
      }
      if (!geschnitten) ++qi;
    }
  }

  // Every ring becomes an area, in list order, including a ring stored on failure.
  for (auto& r : ringe) FlaecheAdd(std::move(r->obFlaeche));
  return !fehler && GetFlaecheCount() > 0;
}
