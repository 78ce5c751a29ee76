// The straight edges of one object's areas (outer rings and holes) as plain coordinates,
// for a quick decision that two objects' areas clearly overlap: a point that lies inside
// both and far from every edge of both proves it, whatever the overlay of the two would do
// with snapping near their boundaries. Finding no such point proves nothing.
//
// Objects with arcs, free lines or rings that do not close have no edge form; inside and
// outside follow the even-odd rule over all edges, which for areas with holes is the same.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/grafikcontainer.h"
#include "geometry/grafikcontainergml.h"

class TKantenform {
 public:
  // Reads the areas of X. False, with an empty form, for an object without areas, with
  // free lines, with an arc or with a ring whose ends do not meet.
  bool Lesen(const TGrafikContainerObjekt* X);
  // The same from the outer rings an import read without a container (each ring the
  // positions of its vertices, an edge from each to the next): the form Lesen gives for the
  // object the container would make of them.
  bool Lesen(const std::vector<TGrafikContainerGMLImportKoordinatenArray>& umringe);
  bool IsValid() const { return !kanten.empty(); }
  int GetKantenCount() const { return static_cast<int>(kanten.size()); }
  // The same edges in the same order.
  bool IsEqual(const TKantenform& b) const;

  // True when a point inside both forms' areas lies at least eAbstand from every edge of
  // both. The points tried lie between each form's vertex centre and its vertices and edge
  // midpoints. False for an invalid form.
  static bool KlarUeberlappend(const TKantenform& a, const TKantenform& b, double eAbstand);
  // True when no point lies inside both forms' areas: the edges of the two do not cross,
  // and beside no piece of edge (split where the other form's vertices lie on it) lies a
  // point inside both. Boundaries that run within a millimetre of each other count as
  // touching. False where that cannot be told for sure (edges or pieces within a few
  // millimetres of each other without running along one another, very many edges) and for
  // an invalid form.
  static bool KlarGetrennt(const TKantenform& a, const TKantenform& b);

 private:
  struct TKante {
    double x1, y1, x2, y2;
  };
  // The edges are kept in hundredths of a millimetre from (x0, y0): half the memory of
  // doubles, and exact for coordinates given in millimetres. A form wider than this allows
  // is not read.
  static constexpr double cRaster = 1e-5;
  struct TGespeichert {
    std::int32_t x1, y1, x2, y2;
    bool operator==(const TGespeichert&) const = default;
  };
  std::vector<TGespeichert> kanten;
  double x0 = 0, y0 = 0;
  TKante Kante(std::size_t i) const {
    const TGespeichert& g = kanten[i];
    return {x0 + g.x1 * cRaster, y0 + g.y1 * cRaster, x0 + g.x2 * cRaster, y0 + g.y2 * cRaster};
  }
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  // The edges by bands of northing: band b lists, in bandKanten from bandAnfang[b] to
  // bandAnfang[b + 1], the edges whose northings, widened by cBandRand, reach into it
  // (indexes into kanten, ascending). Built with the edges, so that forms shared between
  // threads are only read.
  static constexpr double cBandRand = 1.0;
  double bandH = 0;
  std::vector<int> bandAnfang, bandKanten;
  void BaenderBilden();
  // Stores the edges read (false, with an empty form, where they do not fit the grid).
  bool Fertigstellen(const std::vector<TKante>& gelesen);

  // Inside by the even-odd rule and at least eAbstand from every edge. Only the edges of the
  // point's band are looked at when eAbstand is within the bands' margin.
  bool KlarInnen(double x, double y, double eAbstand) const;
  // Calls f(edge, index) for every edge that may reach within cBandRand north or south of y
  // (all edges without bands); stops at the first false f gives and returns it.
  template <class F>
  bool KantenBei(double y, F&& f) const;
  // The points tried for this form, at most about cPunkteMax.
  void Probepunkte(std::vector<std::pair<double, double>>& punkte) const;
};
