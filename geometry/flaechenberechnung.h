// Signed area of one closed outline whose edges are straight lines or circular arcs.
// Coordinates are easting R and northing H, rounded to the calculator's decimals.
#pragma once

#include <vector>

#include "platform/classes.h"
#include "platform/ustring.h"

// One point of the outline; eRadius belongs to the arc that ends here, coming from the
// previous point (0 or invalid: straight edge).
class TFlaechenberechnungPunkt : public TObject {
 public:
  TFlaechenberechnungPunkt(Extended _eR, Extended _eH, Extended _eRadius) : eR(_eR), eH(_eH), eRadius(_eRadius) {}
  Extended eR, eH, eRadius;
};

class TFlaechenberechnung : public TObject {
 public:
  explicit TFlaechenberechnung(int _iNKS) : iNKS(_iNKS) {}

  // Room for this many points without further allocation.
  void Reserve(int iPunkte) { obPunkte.reserve(static_cast<size_t>(iPunkte > 0 ? iPunkte : 0)); }
  // Appends a point (coordinates rounded, the radius as given).
  void Add(Extended eR, Extended eH, Extended eRadius);
  // The area, positive for a clockwise outline. A positive radius makes the arc bulge to
  // the left of its chord. The undefined value (1e30) unless the outline has at least 3
  // points and its last point equals the first, for an arc ending at the first point and
  // for a radius too small for its chord.
  Extended Flaeche() const;

  int GetPunktCount() const { return static_cast<int>(obPunkte.size()); }

 private:
  int iNKS;
  std::vector<TFlaechenberechnungPunkt> obPunkte;
};
