// Interior reference point: the point of largest clearance from an area's outline and
// holes, found on a small pixel raster (at most 201 x 201) laid over the area's bounding
// box, with a preference for a given start point.
//
// Calling order: Create, BoundingBox with the object's box, SchwerpunktObjektEintragen (or
// Linie and Punkt), Init, Bezugspunkt.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes.h"
#include "platform/ustring.h"

class TGrafikContainerObjekt;

enum TSchwerpunktermittlungLinieTyp { speltUmring, speltAussparung };

class TSchwerpunktermittlung : public TObject {
 public:
  // Pixel values.
  static constexpr Byte cFrei = 0;       // not classified yet
  static constexpr Byte cInnen = 1;      // inside the area
  static constexpr Byte cAussen = 2;     // connected to the raster's border
  static constexpr Byte cUmring = 4;     // drawn by an outline line
  static constexpr Byte cHindernis = 8;  // drawn by a hole line or a point

  TSchwerpunktermittlung() = default;

  // Nothing when either is 0; an even size grows by one, so that a middle pixel exists.
  void Size(int _iWidth, int _iHeight);
  void BoundingBox(Extended eRMin, Extended eHMin, Extended eRMax, Extended eHMax);
  void Clear();
  void Linie(TSchwerpunktermittlungLinieTyp Typ, Extended eR1, Extended eH1, Extended eR2, Extended eH2);
  void Punkt(Extended eR, Extended eH);
  // Classifies the free pixels into outside and interior. Always False.
  bool Init();
  // The pixel search; on return the pixel found.
  bool Bezugspunkt(int& iR, int& iH);
  // The same on survey coordinates; the given point comes back unchanged when it is the
  // pixel found, otherwise the centre of the pixel found.
  bool Bezugspunkt(Extended& eR, Extended& eH);

  int GetWidth() const { return iWidth; }
  int GetHeight() const { return iHeight; }
  // The pixel value; 0 off the raster.
  Byte PixelGet(int iC, int iR) const;
  bool GetAussparungen() const { return oAussparungen; }
  Extended GetScaleR() const { return eScaleR; }
  Extended GetScaleH() const { return eScaleH; }

 private:
  bool AufRaster(int c, int r) const { return c >= 0 && r >= 0 && c < iWidth && r < iHeight; }
  Byte& Pixel(int c, int r) { return abPixel[static_cast<size_t>(c) + static_cast<size_t>(r) * static_cast<size_t>(iWidth)]; }
  Byte Wert(int c, int r) const { return AufRaster(c, r) ? abPixel[static_cast<size_t>(c) + static_cast<size_t>(r) * static_cast<size_t>(iWidth)] : cFrei; }
  void Setzen(int c, int r, Byte v);
  int SpalteGet(Extended eR) const;
  int ZeileGet(Extended eH) const;
  // Repeated in-place sweeps: a free pixel with a direct neighbour carrying one of the
  // bits of iMaske becomes iWert, until a sweep changes nothing.
  void Fluten(Byte iMaske, Byte iWert);
  int Freiraum(int c, int r, int m) const;

  int iWidth = 0;
  int iHeight = 0;
  std::vector<Byte> abPixel;
  bool oAussparungen = false;
  Extended eOffsetR = 0;
  Extended eOffsetH = 0;
  Extended eScaleR = 0;
  Extended eScaleH = 0;
};

// Draws the object into the raster: area outer rings as outline, holes as hole lines (the
// two kinds exchanged with oTausch), free lines as outline, texts and points as obstacles.
// An object with nothing to draw puts its reference point when it is valid. True when
// something was drawn.
bool SchwerpunktObjektEintragen(TSchwerpunktermittlung* obSchwerpunkt, const TGrafikContainerObjekt* obObjekt,
                                bool oTausch);
