// Reading and writing the geometry of object documents in the CAD's object form.
#include "datasources/grafikcontainernas.h"
#include "geometry/grafikcontainergml.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "base/qvtnumbers.h"
#include "datasources/teraxxmlobjekt.h"

// ---- Logic elements ---------------------------------------------------------------------

TLogikElementFetcher::TLogikElementFetcher()
    : obMisfetches(std::make_unique<TAnsiStringList>(dupIgnore, true, true)) {}

TLogikElementFetcher::~TLogikElementFetcher() = default;

// ---- Import -----------------------------------------------------------------------------

TGrafikContainerNASImport::TGrafikContainerNASImport(TGrafikContainer* _obContainer,
                                                     std::unique_ptr<TLogikElementFetcher> _obFetcher,
                                                     const RawBytes& _sSystemLageTyp)
    : TGrafikContainerGMLImport(_obContainer, _sSystemLageTyp), obFetcher(std::move(_obFetcher)) {}

// Releases obNachbehandlung first and then the fetcher, in this order whatever the order of the
// member declarations.
TGrafikContainerNASImport::~TGrafikContainerNASImport() {
  obNachbehandlung.reset();
  obFetcher.reset();
}

// The geometry lies under the root's position child. Without a root or without that child the
// object is left as it is; otherwise the GML base reads that child.
void TGrafikContainerNASImport::GMLInterpret(TGrafikContainerObjekt* obObjekt, const TQVTXMLElement* obRoot) {
  if (obRoot == nullptr) return;
  const TQVTXMLElement* obPosition = obRoot->ChildFind(cElementPosition);
  if (obPosition == nullptr) return;
  TGrafikContainerGMLImport::GMLInterpret(obObjekt, obPosition);
}

// ---- Export -----------------------------------------------------------------------------

namespace {

// A long long needs at most 20 characters, so the 24-byte buffer is always large enough and the
// error code goes unchecked.
RawBytes GanzzahlText(long long i) {
  char puffer[24];
  const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, i);
  (void)fehler;
  return RawBytes(puffer, ende);
}

}  // namespace

// Writes exactly three decimals using integer arithmetic, e.g. 3.14159 rounds to 3.142, giving
// 3142 thousandths and the text "3.142". Values of 1e15 or more, and NaN, take the to_chars path
// instead, which falls back to "0.000" when it fails.
RawBytes GMLKoordinateText(Extended eWert) {
  const Extended gerundet = RoundDecimals(3, eWert);
  // Written as a negated less-than so that NaN also takes this branch.
  if (!(std::fabs(gerundet) < 1e15L)) {  // beyond the whole-number range of the thousandths
    char puffer[64];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, gerundet, std::chars_format::fixed, 3);
    return fehler == std::errc() ? RawBytes(puffer, ende) : RawBytes("0.000");
  }
  const std::int64_t tausendstel = Round(gerundet * 1000);
  // The magnitude is formed as -(t+1)+1 in unsigned arithmetic, so the most negative int64 does
  // not overflow.
  const std::uint64_t betrag = tausendstel < 0 ? static_cast<std::uint64_t>(-(tausendstel + 1)) + 1
                                               : static_cast<std::uint64_t>(tausendstel);
  // The sign comes from the rounded thousandths, so a value that rounds to zero prints as "0.000"
  // with no minus sign.
  RawBytes s = tausendstel < 0 ? "-" : "";
  s += GanzzahlText(static_cast<long long>(betrag / 1000));
  const std::uint64_t rest = betrag % 1000;
  s += '.';
  // The remainder is written as three digits, e.g. 46 becomes "046".
  s += static_cast<char>('0' + rest / 100);
  s += static_cast<char>('0' + rest / 10 % 10);
  s += static_cast<char>('0' + rest % 10);
  return s;
}

namespace {

// Coordinates written by the export: the easting without its zone.
struct Schreiber {
  // Subtracted from every easting written.
  Extended eZone;

  // Appends "R H", separated by a space from any pair already in s.
  void Punkt(RawBytes& s, const TGrafikContainerPunkt* p) const {
    if (!s.empty()) s += ' ';
    s += GMLKoordinateText(p->GetR() - eZone);
    s += ' ';
    s += GMLKoordinateText(p->GetH());
  }

  // One segment: start (arc point) end, or the other way round.
  void Segment(TQVTXMLElement* obSegments, const TGrafikContainerLinie* l, bool oUmgekehrt) const {
    // Reversing swaps start and end only; an arc point stays in the middle.
    const TGrafikContainerPunkt* a = oUmgekehrt ? l->GetEnde() : l->GetAnfang();
    const TGrafikContainerPunkt* e = oUmgekehrt ? l->GetAnfang() : l->GetEnde();
    // An arc gives three positions in its posList, a straight segment two.
    TQVTXMLElement* seg = obSegments->ChildNew(l->GetBogen() != nullptr ? "gml:Arc" : "gml:LineStringSegment");
    RawBytes s;
    Punkt(s, a);
    if (l->GetBogen() != nullptr) Punkt(s, l->GetBogen());
    Punkt(s, e);
    seg->ChildNew("gml:posList")->tValue.AnsiStringSet(s);
  }

  // True when the three lines of the list form a counter-clockwise full circle.
  static bool IstKreis(const TGrafikContainerLinieListe& liste) {
    // Needs exactly three valid arcs with valid arc points that join end to start in a closed
    // loop; the joins are tested by point identity, not by coordinates.
    if (liste.Count() != 3) return false;
    const TGrafikContainerLinie* l[3] = {liste.LinieGet(0), liste.LinieGet(1), liste.LinieGet(2)};
    for (const TGrafikContainerLinie* x : l)
      if (x == nullptr || x->GetBogen() == nullptr || !x->IsValid() || !x->GetBogen()->IsValid()) return false;
    if (l[1]->GetAnfang() != l[0]->GetEnde() || l[2]->GetAnfang() != l[1]->GetEnde() ||
        l[0]->GetAnfang() != l[2]->GetEnde())
      return false;
    // A temporary arc through the three start points defines the circle; MittelpunktRadius yields
    // its centre and radius.
    TGrafikContainerLinie bogen(RawBytes(), gctDefinition);
    bogen.SetAnfang(l[0]->GetAnfang());
    bogen.SetBogen(l[1]->GetAnfang());
    bogen.SetEnde(l[2]->GetAnfang());
    Extended mR, mH, r;
    if (!bogen.MittelpunktRadius(mR, mH, r)) return false;
    for (const TGrafikContainerLinie* x : l) {
      const Extended dR = x->GetBogen()->GetR() - mR, dH = x->GetBogen()->GetH() - mH;
      // Each arc's middle point must lie within 0.0015 of that radius; otherwise the lines are
      // written as separate arcs.
      if (std::fabs(std::sqrt(dR * dR + dH * dH) - r) >= 0.0015L) return false;
    }
    return true;
  }

  // Writes a gml:Circle through three points: the lines' starts in order, or for a hole their ends
  // in reverse order, which runs the circle the other way.
  void Kreis(TQVTXMLElement* obParent, const TGrafikContainerLinieListe& liste, bool oLoch) const {
    TQVTXMLElement* seg = obParent->ChildNew("gml:curveMember")->ChildNew("gml:Curve")->ChildNew("gml:segments");
    RawBytes s;
    if (oLoch)
      for (int i = 2; i >= 0; --i) Punkt(s, liste.LinieGet(i)->GetEnde());
    else
      for (int i = 0; i < 3; ++i) Punkt(s, liste.LinieGet(i)->GetAnfang());
    seg->ChildNew("gml:Circle")->ChildNew("gml:posList")->tValue.AnsiStringSet(s);
  }

  // Curve members of a ring, a multi-curve or a composite curve; a hole is written backwards.
  void Kurven(TQVTXMLElement* obParent, const TGrafikContainerLinieListe& liste, bool oLoch) const {
    if (IstKreis(liste)) {
      Kreis(obParent, liste, oLoch);
      return;
    }
    const int n = liste.Count();
    for (int k = 0; k < n; ++k) {
      // A hole takes the lines from last to first and reverses each one. Null and invalid lines
      // are skipped.
      const TGrafikContainerLinie* l = liste.LinieGet(oLoch ? n - 1 - k : k);
      if (l == nullptr || !l->IsValid()) continue;
      Segment(obParent->ChildNew("gml:curveMember")->ChildNew("gml:Curve")->ChildNew("gml:segments"), l, oLoch);
    }
  }

  void Surface(TQVTXMLElement* obSurface, const TGrafikContainerFlaeche* f) const {
    TQVTXMLElement* patch = obSurface->ChildNew("gml:polygonPatches")->ChildNew("gml:PolygonPatch");
    // The outer ring goes forward; each Aussparung becomes an interior ring written backwards.
    Kurven(patch->ChildNew("gml:exterior")->ChildNew("gml:Ring"), *f->GetUmring(), false);
    for (int i = 0; i < f->GetAussparungCount(); ++i)
      Kurven(patch->ChildNew("gml:interior")->ChildNew("gml:Ring"), *f->AussparungGet(i), true);
  }
};

// Removes the children and the value of the position element, so the export replaces earlier
// geometry instead of adding to it.
TQVTXMLElement* PositionLeeren(TQVTXMLElement* obRoot) {
  TQVTXMLElement* p = obRoot->ChildFind(cElementPosition, true);
  p->ChildClear();
  p->tValue.Clear();
  return p;
}

TQVTXMLElement* Hauptelement(TQVTXMLElement* obPosition, const char* sName, const RawBytes& sSrsName) {
  // The new main element declares the GML 3.2 namespace and carries the reference system as
  // srsName.
  TQVTXMLElement* e = obPosition->ChildNew(sName);
  e->NamespaceAdd(cNamespaceGML32, cGML);
  e->AttributeSet(RawBytes(cAttributSrsName), sSrsName);
  return e;
}

// ---- Bounding box ----

struct Box {
  // The bounds start inverted, so the first Add sets all four; gefunden records whether any
  // position counted.
  Extended links = 999999999, rechts = -999999999, unten = 999999999, oben = -999999999;
  bool gefunden = false;

  void Add(const RawBytes& sR, const RawBytes& sH, const RawBytes& sSrsName) {
    Extended r = AnsiToFloat(sR);
    const Extended h = AnsiToFloat(sH);
    // An easting up to 999999.9999 is taken to lack its zone, and the zone from the srsName is
    // added, so short and full eastings share one range.
    if (r <= 999999.9999L) r += RechtswertZoneGet(sSrsName);
    // No survey coordinate: it would make a box beyond the range of its whole numbers.
    if (!GMLKoordinatePlausibel(r) || !GMLKoordinatePlausibel(h)) return;
    // Floor and ceil keep the box on whole numbers around the points, e.g. 100.4 gives left 100
    // and right 101.
    links = std::min(links, std::floor(r));
    rechts = std::max(rechts, std::ceil(r));
    unten = std::min(unten, std::floor(h));
    oben = std::max(oben, std::ceil(h));
    gefunden = true;
  }
};

void PosAuswerten(const RawBytes& sText, const RawBytes& sSrsName, Box& box) {
  RawBytes rest = sText, token;
  std::vector<RawBytes> t;
  // Splits on spaces and commas; only exactly two tokens count, so a position with a height is
  // ignored.
  while (TokenNext(rest, token, " ,", false, true, "\"\"''"))
    if (!token.empty()) t.push_back(token);
  if (t.size() == 2) box.Add(t[0], t[1], sSrsName);
}

// Every position at and below obStart into the box, each read in the reference system the
// nearest srsName at or above it names. The walk keeps its own stack: a document may nest
// elements as deep as it likes.
void BoxWalk(const TQVTXMLElement* obStart, const TQVTXMLElement* obStartParent, Box& box) {
  struct Eintrag {
    const TQVTXMLElement* e;
    const TQVTXMLElement* parent;
    const RawBytes* sSrsName;
  };
  // A deque keeps the addresses of earlier names stable while new ones are added, since the stack
  // entries hold pointers to them.
  std::deque<RawBytes> asSysteme{RawBytes()};  // stable addresses for the stack's names
  std::vector<Eintrag> stapel{{obStart, obStartParent, &asSysteme.front()}};
  while (!stapel.empty()) {
    const Eintrag x = stapel.back();
    stapel.pop_back();
    const TQVTXMLElement* e = x.e;
    const RawBytes* sSrsName = x.sSrsName;
    // An srsName attribute applies to this element and everything below it.
    if (const TQVTXMLAttribut* a = e->GetAttributeByName(cAttributSrsName))
      sSrsName = &asSysteme.emplace_back(a->tValue.AnsiStringGet());
    const RawBytes& n = e->sElementName;
    if (n == "gml:pos") {
      PosAuswerten(e->tValue.AnsiStringGet(), *sSrsName, box);
    } else if (n == cElementPos) {
      RawBytes s = *sSrsName;
      if (x.parent != nullptr)
        if (const TQVTXMLElement* sn = x.parent->ChildFind(cElementSrsName))
          if (!sn->tValue.AnsiStringGet().empty()) s = sn->tValue.AnsiStringGet();
      PosAuswerten(e->tValue.AnsiStringGet(), s, box);
    } else if (n == "gml:posList") {
      const std::vector<RawBytes> t = GMLWoerter(e->tValue.AnsiStringGet());
      // Values are taken in pairs; a trailing odd value is ignored.
      for (size_t i = 0; i + 1 < t.size(); i += 2) box.Add(t[i], t[i + 1], *sSrsName);
    }
    // Children are pushed in reverse so that they are popped in document order.
    for (int i = e->GetChildCount() - 1; i >= 0; --i) stapel.push_back({e->GetChild(i), e, sSrsName});
  }
}

}  // namespace

// Writes the four bounds, as whole numbers, into children of the root. Returns false without
// changing them when there is no root, no position, or no plausible coordinate.
bool GMLBoundingBoxBerechnen(TQVTXMLElement* obRoot) {
  if (obRoot == nullptr) return false;
  const TQVTXMLElement* obPosition = obRoot->ChildFind(cElementPosition);
  if (obPosition == nullptr) return false;
  Box box;
  BoxWalk(obPosition, obRoot, box);
  if (!box.gefunden) return false;
  auto setzen = [obRoot](const char* sName, Extended e) {
    // The cast cannot cut off a fraction, because floor and ceil have already made each bound
    // whole.
    obRoot->ChildValueSet(RawBytes(sName), GanzzahlText(static_cast<long long>(e)));
  };
  setzen(cElementGrenzeLinks, box.links);
  setzen(cElementGrenzeRechts, box.rechts);
  setzen(cElementGrenzeUnten, box.unten);
  setzen(cElementGrenzeOben, box.oben);
  return true;
}

TGrafikContainerNASExport::TGrafikContainerNASExport(TGrafikContainer* _obContainer,
                                                     TALKISADVVersion _ALKISADVVersion)
    : TGrafikContainerIO(_obContainer), ALKISADVVersion(_ALKISADVVersion) {}

// Order of choice: the container's first object when oErstesObjekt is set, otherwise the given
// object, otherwise the definition object named by the root's name attribute.
TGrafikContainerObjekt* TGrafikContainerNASExport::ObjektWaehlen(const TQVTXMLElement* obRoot, bool oErstesObjekt,
                                                                TGrafikContainerObjekt* obObjekt) const {
  if (obContainer == nullptr) return nullptr;
  if (oErstesObjekt) return obContainer->ObjektGet(0);
  if (obObjekt != nullptr) return obObjekt;
  RawBytes sName;
  if (!obRoot->AttributeGet(RawBytes(cAttributName), sName)) return nullptr;
  return obContainer->ObjektFind(sName, false, gctDefinition);
}

bool TGrafikContainerNASExport::ExportUmring(TQVTXMLElement* obRoot, const RawBytes& sSrsName, bool oErstesObjekt,
                                             TGrafikContainerObjekt* obObjekt) {
  if (obRoot == nullptr) return false;
  TGrafikContainerObjekt* o = ObjektWaehlen(obRoot, oErstesObjekt, obObjekt);
  // An object without areas fails and leaves the document unchanged.
  if (o == nullptr || o->GetFlaecheCount() == 0) return false;
  const Schreiber w{RechtswertZoneGet(sSrsName)};
  TQVTXMLElement* pos = PositionLeeren(obRoot);
  // One area becomes a single Surface; several become surface members of a MultiSurface.
  if (o->GetFlaecheCount() == 1) {
    w.Surface(Hauptelement(pos, "gml:Surface", sSrsName), o->FlaecheGet(0));
  } else {
    TQVTXMLElement* multi = Hauptelement(pos, "gml:MultiSurface", sSrsName);
    for (int i = 0; i < o->GetFlaecheCount(); ++i)
      w.Surface(multi->ChildNew("gml:surfaceMember")->ChildNew("gml:Surface"), o->FlaecheGet(i));
  }
  // The bounds are refreshed; a failure there does not change the result.
  GMLBoundingBoxBerechnen(obRoot);
  return true;
}

bool TGrafikContainerNASExport::ExportLinien(TQVTXMLElement* obRoot, const RawBytes& sSrsName,
                                             TGMLLineCurveTypeSet GMLLinecurveTypes, bool oErstesObjekt,
                                             TGrafikContainerObjekt* obObjekt) {
  if (obRoot == nullptr) return false;
  TGrafikContainerObjekt* o = ObjektWaehlen(obRoot, oErstesObjekt, obObjekt);
  if (o == nullptr) return false;
  const TGrafikContainerLinieListe& linien = o->GetLinien();
  const int n = linien.Count();

  // Lines count as chained when each end lies within 0.0009 of the next start in both coordinates;
  // a null or invalid line breaks the chain. Lists of zero or one line stay chained.
  bool verkettet = true;
  for (int i = 1; i < n && verkettet; ++i) {
    const TGrafikContainerLinie* v = linien.LinieGet(i - 1);
    const TGrafikContainerLinie* l = linien.LinieGet(i);
    if (v == nullptr || l == nullptr || !v->IsValid() || !l->IsValid() ||
        std::fabs(v->GetEnde()->GetR() - l->GetAnfang()->GetR()) > 9e-4L ||
        std::fabs(v->GetEnde()->GetH() - l->GetAnfang()->GetH()) > 9e-4L)
      verkettet = false;
  }

  const bool curve = GMLLinecurveTypes.Contains(gmllctCurve);
  const bool multi = GMLLinecurveTypes.Contains(gmllctMultiCurve);
  const bool composite = GMLLinecurveTypes.Contains(gmllctCompositeCurve);
  const char* element = nullptr;
  // An empty list gets an element only when Curve is not allowed. A single line prefers Curve,
  // then Composite, then Multi. Longer lists use Composite only when chained, otherwise Multi;
  // with none of these allowed, nothing is written.
  if (n == 0) {
    if (!curve) element = composite ? "gml:CompositeCurve" : multi ? "gml:MultiCurve" : nullptr;
  } else if (n == 1) {
    element = curve ? "gml:Curve" : composite ? "gml:CompositeCurve" : multi ? "gml:MultiCurve" : nullptr;
  } else {
    element = composite && verkettet ? "gml:CompositeCurve" : multi ? "gml:MultiCurve" : nullptr;
  }

  if (element != nullptr) {
    const Schreiber w{RechtswertZoneGet(sSrsName)};
    TQVTXMLElement* e = Hauptelement(PositionLeeren(obRoot), element, sSrsName);
    // A Curve puts every valid line into one segments element; the other kinds go through Kurven,
    // which may write three arcs as one circle.
    if (RawBytes(element) == "gml:Curve") {
      TQVTXMLElement* seg = e->ChildNew("gml:segments");
      for (const TGrafikContainerLinie* l : linien)
        if (l != nullptr && l->IsValid()) w.Segment(seg, l, false);
    } else {
      w.Kurven(e, linien, false);
    }
  }
  // Runs even when nothing was written, so the bounds then follow the position the document
  // already holds.
  GMLBoundingBoxBerechnen(obRoot);
  return element != nullptr;
}
