// Point in area: decides whether a point lies inside, outside or on the boundary of one
// closed outline whose edges are straight lines or circular arcs. Ray casting from the
// point into the north-east quadrant, with further directions tried whenever a ray runs
// along an edge, touches an arc or passes through a vertex.
//
// Coordinates are easting R and northing H; every input is rounded to iNKS decimals first.
// Directions are grid bearings (clockwise from north, radians).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/classes.h"
#include "platform/ustring.h"

enum PunktFlaecheOption : std::uint8_t {
  pfoInnen = 0,   // inside
  pfoAussen = 1,  // outside
  pfoUmring = 2,  // on the boundary
  pfoHuelle = 3,  // option only: test against the convex hull
};

// A set of PunktFlaecheOption in one byte (bit n = value n).
class PunktFlaecheOptions {
 public:
  constexpr PunktFlaecheOptions() = default;
  constexpr PunktFlaecheOptions(std::initializer_list<PunktFlaecheOption> options) {
    for (PunktFlaecheOption o : options) bits_ |= static_cast<std::uint8_t>(1u << o);
  }
  constexpr bool Contains(PunktFlaecheOption o) const { return (bits_ >> o) & 1u; }
  constexpr std::uint8_t Bits() const { return bits_; }
  friend constexpr bool operator==(PunktFlaecheOptions a, PunktFlaecheOptions b) { return a.bits_ == b.bits_; }

 private:
  std::uint8_t bits_ = 0;
};

// One vertex of the outline and the edge from it to the next vertex.
class TPunktFlaecheElem : public TObject {
 public:
  // Stores the vertex, the arc centre and the radius; the chord data is filled by the
  // tester's preparation.
  TPunktFlaecheElem(Extended AR, Extended AH, Extended AMR, Extended AMH, Extended ARadius);

  Extended R, H;        // the vertex, rounded
  Extended MR, MH;      // centre of the edge's arc; undefined when none was given
  Extended Radius;      // 0 for a straight edge; > 0: clockwise from this vertex to the next
  Extended NordSteigung = 0;  // dR/dH of the chord; undefined when dH is near zero
  Extended Strecke = 0;       // chord length
  // Direction angle of the chord, worked out on first use (RiWiBekannt).
  mutable Extended RiWi = 0;
  mutable bool RiWiBekannt = false;
  // The edge is straight (no usable radius), and the chord's bounding box.
  bool Gerade = true;
  Extended MinR = 0, MinH = 0, MaxR = 0, MaxH = 0;
};

// Wraps a vertex while the convex hull is built; owns it.
class THuellenElem : public TObject {
 public:
  // eRiWi = direction angle from Extrempunkt to AItem (0 without an extreme vertex).
  THuellenElem(std::unique_ptr<TPunktFlaecheElem> AItem, const TPunktFlaecheElem* Extrempunkt);
  std::unique_ptr<TPunktFlaecheElem> Item;
  Extended eRiWi;
};

// The geometry's searches through indexes (the edges a ray may meet, the lines near a line
// in LinienTeilen, the points near a place in PunktFind) are on by default; off, they look
// at everything, which gives the very same results slower. For comparing the two; switch
// it while no geometry work runs.
void GeometrieIndizesSetzen(bool oAn);
bool GeometrieIndizes();

class TPunktFlaechenTest : public TObject {
 public:
  // iInitPunktAnzahl > 0 reserves room for that many vertices.
  TPunktFlaechenTest(PunktFlaecheOptions AOptions, int iANKS, int iInitPunktAnzahl = 0);

  // Appends a vertex; a non-zero radius makes the edge to the next vertex an arc whose
  // centre lies right of the chord for a positive radius (left for a negative one).
  // An invalid radius counts as 0.
  void Add(Extended Rechts, Extended Hoch, Extended Radius);
  // Appends a vertex whose edge to the next vertex is an arc around the given centre.
  void AddBogen(Extended Rechts, Extended Hoch, Extended MittelpunktRechts, Extended MittelpunktHoch,
                Extended Radius);

  // True when a decision was reached: Ergebnis is pfoInnen, pfoAussen or pfoUmring.
  // False (Ergebnis untouched) for fewer than 2 vertices or when no ray direction served.
  bool Ort(Extended Rechts, Extended Hoch, PunktFlaecheOption& Ergebnis);
  // True when Ort succeeds with a result that is one of the options.
  bool Test(Extended Rechts, Extended Hoch);
  // True when every edge is straight and the point lies so far north or east of all of
  // them that no ray of Ort meets one: Ort then finds it outside, or finds no decision.
  bool NordOestlichAussen(Extended Rechts, Extended Hoch);

  PunktFlaecheOptions GetOptionen() const { return Options; }
  int GetPunktCount() const { return static_cast<int>(obDef.size()); }
  const TPunktFlaecheElem* GetPunkt(int i) const {
    return i >= 0 && i < GetPunktCount() ? &obDef[static_cast<size_t>(i)] : nullptr;
  }

 private:
  void Vorbereiten();
  void HuelleBilden();
  // Every hit of a ray lies within 2 e2 of its edge's chord box and at most e1 south or
  // west of the point: edges farther west or south than this are passed over.
  Extended Weite() const { return e1 + 3 * e2; }
  // Tests of one ray; see Ort.
  bool VorwaertsTest(Extended CR, Extended CH, Extended R, Extended H) const;
  bool AufLinieTest(Extended D, Extended p, Extended q) const;
  bool AufBogenTest(Extended CR, Extended CH, const TPunktFlaecheElem& A, const TPunktFlaecheElem& E,
                    Extended MR, Extended MH) const;

  // The edges a ray of one direction may meet, by the place of the ray's line u = R - s H:
  // Ort looks only at the edges of the point's bucket (ascending, as the whole loop would
  // meet them), all before the first edge the ray runs along. Built on first use per ray.
  struct TStrahlIndex {
    std::size_t iParallel = 0;  // the first edge the ray runs (nearly) along; n: none
    bool oBrauchbar = false;    // false: every edge is looked at
    Extended eU0 = 0, eBreite = 1;
    // The edges of bucket f: aiFachKanten[aiFachAnfang[f]] up to aiFachKanten[aiFachAnfang[f + 1]].
    std::vector<int> aiFachAnfang;
    std::vector<int> aiFachKanten;
    std::vector<int> aiBoegen;  // the arcs before iParallel: met wherever the point lies
    std::size_t Faecher() const { return aiFachAnfang.empty() ? 0 : aiFachAnfang.size() - 1; }
  };
  const TStrahlIndex& StrahlIndex(std::size_t iStrahl, Extended s);
  std::vector<std::unique_ptr<TStrahlIndex>> obStrahlIndizes;
  int iOrtAufrufe = 0;  // since the preparation: a tester asked a few times goes edge by edge

  PunktFlaecheOptions Options;
  int iNKS;
  std::vector<TPunktFlaecheElem> obDef;
  bool oFirst = true;
  Extended e1 = 0, e2 = 0;
  // Filled by the preparation: every edge straight, and the north-east corner of all edges.
  bool oAlleGerade = false;
  Extended eMaxR = 0, eMaxH = 0;
};
