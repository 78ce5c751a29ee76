// Interior reference point on a pixel raster.
#include "geometry/schwerpunktermittlung.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/qvtnumbers.h"
#include "geometry/grafikcontainer.h"

namespace {

// Pixel coordinates are kept in a range where the line drawing stays cheap and no integer
// overflows; positions that far away are off the raster anyway.
constexpr Extended cPixelGrenze = 1 << 20;

// Maps a coordinate to a pixel index: an invalid offset counts as 0, a NaN product as 0, and the
// result is clamped to ±2^20 before truncation toward zero, so any value in (-1, 1) lands on 0.
// For example, value 12.7 with offset 10 and scale 2 gives 5.4, which becomes pixel 5.
int PixelAusKoordinate(Extended eWert, Extended eOffset, Extended eScale) {
  if (IsInvalidFloat(eOffset)) eOffset = 0;
  Extended p = (eWert - eOffset) * eScale;
  if (std::isnan(p)) p = 0;
  p = std::clamp<Extended>(p, -cPixelGrenze, cPixelGrenze);
  return static_cast<int>(std::trunc(p));
}

// The eight neighbour steps, ordered so that entries i and 7 - i point in opposite directions.
constexpr int cRichtungen[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

}  // namespace

// Non-positive sizes leave the raster as it was. Even sizes grow by one, so that width / 2 is the
// middle column: 16 becomes 17, with middle 8.
void TSchwerpunktermittlung::Size(int _iWidth, int _iHeight) {
  if (_iWidth <= 0 || _iHeight <= 0) return;
  if (_iWidth % 2 == 0) ++_iWidth;
  if (_iHeight % 2 == 0) ++_iHeight;
  iWidth = _iWidth;
  iHeight = _iHeight;
  abPixel.assign(static_cast<size_t>(iWidth) * static_cast<size_t>(iHeight), cFrei);
  Clear();
}

// Column 0 holds eRMin, and the scale (n - 1) / extent puts eRMax on column n - 1. Extents below 1
// or NaN count as 1, and the pixel count is ceil(extent) held within 15..201. For example, an
// extent of 1000 gives 201 columns at 0.2 pixels per unit.
void TSchwerpunktermittlung::BoundingBox(Extended eRMin, Extended eHMin, Extended eRMax, Extended eHMax) {
  eOffsetR = eRMin;
  eOffsetH = eHMin;
  Extended extentR = eRMax - eRMin;
  Extended extentH = eHMax - eHMin;
  if (std::isnan(extentR) || extentR < 1) extentR = 1;
  if (std::isnan(extentH) || extentH < 1) extentH = 1;
  auto anzahl = [](Extended extent) {
    const Extended n = std::ceil(extent);
    return n >= 201 ? 201 : std::max(15, static_cast<int>(n));
  };
  const int nR = anzahl(extentR), nH = anzahl(extentH);
  Size(nR, nH);
  eScaleR = (nR - 1) / extentR;
  eScaleH = (nH - 1) / extentH;
}

// Also forgets that holes were drawn; only Linie sets that flag again.
void TSchwerpunktermittlung::Clear() {
  std::fill(abPixel.begin(), abPixel.end(), cFrei);
  oAussparungen = false;
}

Byte TSchwerpunktermittlung::PixelGet(int iC, int iR) const { return Wert(iC, iR); }

// Pixels off the raster are dropped one by one, so a line running partly outside is clipped
// without any computed intersection.
void TSchwerpunktermittlung::Setzen(int c, int r, Byte v) {
  if (AufRaster(c, r)) Pixel(c, r) = v;
}

int TSchwerpunktermittlung::SpalteGet(Extended eR) const { return PixelAusKoordinate(eR, eOffsetR, eScaleR); }
int TSchwerpunktermittlung::ZeileGet(Extended eH) const { return PixelAusKoordinate(eH, eOffsetH, eScaleH); }

// Outline edges become cUmring pixels; holes and everything else become cHindernis. The hole flag
// is set even when the line then lies wholly off the raster.
void TSchwerpunktermittlung::Linie(TSchwerpunktermittlungLinieTyp Typ, Extended eR1, Extended eH1, Extended eR2,
                                   Extended eH2) {
  if (abPixel.empty()) return;
  const Byte wert = Typ == speltUmring ? cUmring : cHindernis;
  if (Typ == speltAussparung) oAussparungen = true;
  int c = SpalteGet(eR1), r = ZeileGet(eH1);
  const int c2 = SpalteGet(eR2), r2 = ZeileGet(eH2);
  if ((c < 0 && c2 < 0) || (c >= iWidth && c2 >= iWidth) || (r < 0 && r2 < 0) || (r >= iHeight && r2 >= iHeight))
    return;
  // A Bresenham walk along the longer axis sets |d| + 1 pixels in an 8-connected chain. For
  // example, (0,0) to (5,2) sets (0,0), (1,0), (2,1), (3,1), (4,2) and (5,2).
  const int dx = c2 - c, dy = r2 - r;
  const int sx = dx > 0 ? 1 : dx < 0 ? -1 : 0;
  const int sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
  const int ax = std::abs(dx), ay = std::abs(dy);
  Setzen(c, r, wert);
  if (ay < ax) {
    int fehler = ax / 2;
    for (int i = 0; i < ax; ++i) {
      c += sx;
      fehler -= ay;
      if (fehler < 0) {
        r += sy;
        fehler += ax;
      }
      Setzen(c, r, wert);
    }
  } else {
    int fehler = ay / 2;
    for (int i = 0; i < ay; ++i) {
      r += sy;
      fehler -= ax;
      if (fehler < 0) {
        c += sx;
        fehler += ay;
      }
      Setzen(c, r, wert);
    }
  }
}

// A single obstacle pixel, which the interior flood and the reference point both avoid.
void TSchwerpunktermittlung::Punkt(Extended eR, Extended eH) {
  if (abPixel.empty()) return;
  Setzen(SpalteGet(eR), ZeileGet(eH), cHindernis);
}

// Sweeps repeat until nothing changes, because one sweep in row order spreads down and right at
// once but up and left only one pixel per pass. Only 4-neighbours count, so the flood cannot slip
// through the diagonal steps of an 8-connected line. Only free pixels are ever changed.
void TSchwerpunktermittlung::Fluten(Byte iMaske, Byte iWert) {
  bool geaendert = true;
  while (geaendert) {
    geaendert = false;
    for (int r = 0; r < iHeight; ++r)
      for (int c = 0; c < iWidth; ++c) {
        if (Pixel(c, r) != cFrei) continue;
        if ((Wert(c - 1, r) & iMaske) || (Wert(c + 1, r) & iMaske) || (Wert(c, r - 1) & iMaske) ||
            (Wert(c, r + 1) & iMaske)) {
          Pixel(c, r) = iWert;
          geaendert = true;
        }
      }
  }
}

// Drawing must come before this call, and Bezugspunkt relies on the interior marks it leaves. Free
// border pixels are seeded as outside first, so that every free pixel reachable from the border
// becomes outside.
bool TSchwerpunktermittlung::Init() {
  if (abPixel.empty()) return false;
  for (int c = 0; c < iWidth; ++c) {
    if (Pixel(c, 0) == cFrei) Pixel(c, 0) = cAussen;
    if (Pixel(c, iHeight - 1) == cFrei) Pixel(c, iHeight - 1) = cAussen;
  }
  for (int r = 0; r < iHeight; ++r) {
    if (Pixel(0, r) == cFrei) Pixel(0, r) = cAussen;
    if (Pixel(iWidth - 1, r) == cFrei) Pixel(iWidth - 1, r) = cAussen;
  }
  Fluten(cAussen, cAussen);
  if (!oAussparungen) {
    // Whatever is still free is enclosed: it becomes interior when it is 4-connected through free
    // pixels to the outline.
    Fluten(cInnen | cUmring, cInnen);
    return false;
  }
  // With holes the interior grows only from seeds next to the outline, so that no flood
  // enters a hole from the outline.
  for (int r = 0; r < iHeight; ++r)
    for (int c = 0; c < iWidth; ++c) {
      if (Pixel(c, r) != cFrei) continue;
      // A seed needs an outline 4-neighbour, no other non-free 4-neighbour and no obstacle
      // diagonally beside it. A pixel marked interior earlier in this sweep also blocks its
      // neighbour from becoming a seed.
      bool ok = true;
      for (int dc : {-1, 1})
        for (int dr : {-1, 1})
          if (AufRaster(c + dc, r + dr) && Pixel(c + dc, r + dr) == cHindernis) ok = false;
      bool umring = false;
      const int nachbarn[4][2] = {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
      for (const auto& n : nachbarn) {
        if (!AufRaster(n[0], n[1])) continue;
        const Byte v = Pixel(n[0], n[1]);
        if (v != cFrei && v != cUmring) ok = false;
        if (v == cUmring) umring = true;
      }
      if (ok && umring) Pixel(c, r) = cInnen;
    }
  Fluten(cInnen, cInnen);
  return false;
}

// Clearance in rings: ring r is the square border at Chebyshev distance r, cut to the raster. The
// result is the first ring that holds a pixel other than cInnen, or m + 1 when rings 1..m are all
// interior. For example, an obstacle two pixels away diagonally gives 2.
int TSchwerpunktermittlung::Freiraum(int c, int r0, int m) const {
  for (int r = 1; r <= m; ++r) {
    const int c0 = std::max(c - r, 0), c1 = std::min(c + r, iWidth - 1);
    const int z0 = std::max(r0 - r, 0), z1 = std::min(r0 + r, iHeight - 1);
    for (int x = c0; x <= c1; ++x)
      if (Wert(x, z0) != cInnen || Wert(x, z1) != cInnen) return r;
    for (int y = z0 + 1; y < z1; ++y)
      if (Wert(c0, y) != cInnen || Wert(c1, y) != cInnen) return r;
  }
  return m + 1;
}

bool TSchwerpunktermittlung::Bezugspunkt(int& iR, int& iH) {
  if (abPixel.empty()) return false;
  // A negative start means the raster centre, which is exact because Size makes both sizes odd.
  if (iR < 0 || iH < 0) {
    iR = iWidth / 2;
    iH = iHeight / 2;
  }
  const int sc = iR, sr = iH;

  bool gefunden = false;
  int bestC = 0, bestR = 0, bestFrei = 0, bestLauf = -1;
  if (Wert(sc, sr) == cInnen && AufRaster(sc, sr)) {
    gefunden = true;
    bestC = sc;
    bestR = sr;
    bestFrei = Freiraum(sc, sr, 5);
    // The start competes with its clearance, and its run length 9999 wins ties against every ray.
    bestLauf = 9999;
  }

  // Walks a ray from the start (included) until it has left the raster for good.
  auto strahl = [&](int dc, int dr, auto&& besuch) {
    for (int k = 0;; ++k) {
      const int c = sc + k * dc, r = sr + k * dr;
      if ((c < 0 && dc <= 0) || (c >= iWidth && dc >= 0) || (r < 0 && dr <= 0) || (r >= iHeight && dr >= 0)) break;
      if (!besuch(k, c, r)) break;
    }
  };

  // In each direction the candidate is the middle of the longest interior run, chosen by greater
  // clearance and then by longer run. For example, a run of 6 starting at step 4 gives step 6.
  for (const auto& d : cRichtungen) {
    int laengsterAnfang = -1, laengste = 0, anfang = -1, lauf = 0;
    strahl(d[0], d[1], [&](int k, int c, int r) {
      if (Wert(c, r) == cInnen && AufRaster(c, r)) {
        if (lauf == 0) anfang = k;
        ++lauf;
        if (lauf > laengste) {
          laengste = lauf;
          laengsterAnfang = anfang;
        }
      } else {
        lauf = 0;
      }
      return true;
    });
    if (laengste == 0) continue;
    const int k = laengsterAnfang + laengste / 2 - 1;
    const int c = sc + k * d[0], r = sr + k * d[1];
    if (!AufRaster(c, r)) continue;  // never hand out a pixel beside the raster
    const int frei = Freiraum(c, r, 5);
    if (frei > bestFrei || (frei == bestFrei && laengste > bestLauf)) {
      gefunden = true;
      bestC = c;
      bestR = r;
      bestFrei = frei;
      bestLauf = laengste;
    }
  }

  // The fallback search radius is a quarter of the shorter side, kept within 3..50: 201×15 gives
  // 3, and 201×201 gives 50. When no run is longer than this, every interior pixel is scanned, and
  // the first in row order with strictly more clearance wins.
  const int L = std::clamp(std::min(iWidth, iHeight) / 4, 3, 50);
  if (bestLauf <= L) {
    for (int r = 0; r < iHeight; ++r)
      for (int c = 0; c < iWidth; ++c) {
        if (Pixel(c, r) != cInnen) continue;
        const int frei = Freiraum(c, r, L);
        if (frei > bestFrei) {
          gefunden = true;
          bestC = c;
          bestR = r;
          bestFrei = frei;
          bestLauf = 1;
        }
      }
  }

  if (gefunden) {
    iR = bestC;
    iH = bestR;
    return true;
  }
  // A start on the outline is returned unchanged.
  if (AufRaster(sc, sr) && Pixel(sc, sr) == cUmring) return true;

  // A shape too thin for interior pixels: the pixel just beyond the nearest outline.
  int besteRichtung = 0, wenigste = -1;
  // The direction crossing the fewest outline pixels is chosen, with the first index winning ties.
  // The pixel handed out is one step past the first outline pixel on that ray, then on the
  // opposite ray. After that comes the first outline pixel in row order. False only without any
  // outline pixel.
  for (int i = 0; i < 8; ++i) {
    int anzahl = 0;
    strahl(cRichtungen[i][0], cRichtungen[i][1], [&](int, int c, int r) {
      if (AufRaster(c, r) && Pixel(c, r) == cUmring) ++anzahl;
      return true;
    });
    if (wenigste < 0 || anzahl < wenigste) {
      wenigste = anzahl;
      besteRichtung = i;
    }
  }
  auto gehen = [&](int dc, int dr) {
    bool treffer = false;
    strahl(dc, dr, [&](int k, int c, int r) {
      if (AufRaster(c, r) && Pixel(c, r) == cUmring) {
        iR = sc + (k + 1) * dc;
        iH = sr + (k + 1) * dr;
        treffer = true;
        return false;
      }
      return true;
    });
    return treffer;
  };
  const int dc = cRichtungen[besteRichtung][0], dr = cRichtungen[besteRichtung][1];
  if (gehen(dc, dr) || gehen(-dc, -dr)) return true;
  for (int r = 0; r < iHeight; ++r)
    for (int c = 0; c < iWidth; ++c)
      if (Pixel(c, r) == cUmring) {
        iR = c;
        iH = r;
        return true;
      }
  return false;
}

bool TSchwerpunktermittlung::Bezugspunkt(Extended& eR, Extended& eH) {
  if (abPixel.empty()) return false;
  int c = -1, r = -1;
  // An invalid start becomes (-1, -1), that is, the raster centre.
  if (!IsInvalidFloat(eR) && !IsInvalidFloat(eH)) {
    c = SpalteGet(eR);
    r = ZeileGet(eH);
  }
  const int startC = c, startR = r;
  const bool ergebnis = Bezugspunkt(c, r);
  if (!ergebnis) return false;
  // When the start pixel is kept, the caller's exact coordinates are kept as well.
  if (c == startC && r == startR) return true;
  const Extended oR = IsInvalidFloat(eOffsetR) ? 0 : eOffsetR;
  const Extended oH = IsInvalidFloat(eOffsetH) ? 0 : eOffsetH;
  const Extended sR = eScaleR > 0 ? eScaleR : 1, sH = eScaleH > 0 ? eScaleH : 1;  // a raster set up by Size alone
  // Pixel c covers [c/s, (c+1)/s) from the offset, so its centre lies half a pixel further. For
  // example, offset 100, scale 0.5 and column 10 give 20 + 1 + 100 = 121.
  eR = c / sR + 1 / (2 * sR) + oR;
  eH = r / sH + 1 / (2 * sH) + oH;
  return true;
}

namespace {

// An arc is drawn as two chords through the point GetBogen gives.
void LinieZeichnen(TSchwerpunktermittlung* s, TSchwerpunktermittlungLinieTyp typ, const TGrafikContainerLinie* l) {
  if (l == nullptr || !l->IsValid()) return;
  const TGrafikContainerPunkt* a = l->GetAnfang();
  const TGrafikContainerPunkt* e = l->GetEnde();
  const TGrafikContainerPunkt* b = l->GetBogen();
  if (b != nullptr) {
    s->Linie(typ, a->GetR(), a->GetH(), b->GetR(), b->GetH());
    s->Linie(typ, b->GetR(), b->GetH(), e->GetR(), e->GetH());
  } else {
    s->Linie(typ, a->GetR(), a->GetH(), e->GetR(), e->GetH());
  }
}

}  // namespace

// With oTausch the outer rings are drawn as holes and the holes as outline, while free lines
// always take the outline type. A text's connecting line is drawn as hole type, so it switches
// Init to seeded filling. Only when nothing was drawn does the object's own point, if valid,
// become a single obstacle.
bool SchwerpunktObjektEintragen(TSchwerpunktermittlung* obSchwerpunkt, const TGrafikContainerObjekt* obObjekt,
                                bool oTausch) {
  if (obSchwerpunkt == nullptr || obObjekt == nullptr) return false;
  const TSchwerpunktermittlungLinieTyp umring = oTausch ? speltAussparung : speltUmring;
  const TSchwerpunktermittlungLinieTyp loch = oTausch ? speltUmring : speltAussparung;
  bool gezeichnet = false;
  for (int i = 0; i < obObjekt->GetFlaecheCount(); ++i) {
    const TGrafikContainerFlaeche* f = obObjekt->FlaecheGet(i);
    for (const TGrafikContainerLinie* l : *f->GetUmring()) {
      LinieZeichnen(obSchwerpunkt, umring, l);
      gezeichnet = true;
    }
    for (int j = 0; j < f->GetAussparungCount(); ++j)
      for (const TGrafikContainerLinie* l : *f->AussparungGet(j)) {
        LinieZeichnen(obSchwerpunkt, loch, l);
        gezeichnet = true;
      }
  }
  for (const TGrafikContainerLinie* l : obObjekt->GetLinien()) {
    LinieZeichnen(obSchwerpunkt, umring, l);
    gezeichnet = true;
  }
  for (int i = 0; i < obObjekt->GetTextCount(); ++i) {
    const TGrafikContainerText* t = obObjekt->TextGet(i);
    if (t == nullptr) continue;
    obSchwerpunkt->Punkt(t->GetR(), t->GetH());
    if (!IsInvalidFloat(t->GetBR()) && !IsInvalidFloat(t->GetBH())) {
      obSchwerpunkt->Punkt(t->GetBR(), t->GetBH());
      obSchwerpunkt->Linie(speltAussparung, t->GetR(), t->GetH(), t->GetBR(), t->GetBH());
    }
    gezeichnet = true;
  }
  for (int i = 0; i < obObjekt->GetPunktCount(); ++i) {
    const TGrafikContainerPunkt* p = obObjekt->PunktGet(i);
    if (p == nullptr) continue;
    obSchwerpunkt->Punkt(p->GetR(), p->GetH());
    gezeichnet = true;
  }
  if (gezeichnet) return true;
  if (!obObjekt->IsValid()) return false;
  obSchwerpunkt->Punkt(obObjekt->GetSR(), obObjekt->GetSH());
  return true;
}
