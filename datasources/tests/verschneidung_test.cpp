/*
 * Tests the object intersection. TObjektverschnittBasis takes a reference object (an area, a line
 * or a point) in Init; SchnittTest then decides whether a candidate meets it and, on a hit, writes
 * the common part into the candidate or into a target. The helpers build moxtBasis documents from
 * local metre coordinates shifted into zone 32 of UTM, together with the box elements the search
 * uses. Referenz runs each candidate through a reference with a known position system and one
 * without, across the document, element, target and pre-read TVerschnittKandidat forms of
 * SchnittTest, and requires every answer to agree. TObjektverschnitt adds the search against a
 * simulated CAD: it sends a box mask, tests the objects it receives and collects the hits in
 * order, also on the thread pool.
 */
#include "datasources/verschneidung.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "datasources/teraxxmlobjekt.h"
#include "datasources/grafikcontainernas.h"
#include "datasources/cad/teraxsimulation.h"
#include "platform/threadpool.h"

namespace {

// Local coordinates in metres; documents carry them in zone 32 of UTM.
constexpr long double kE0 = 32400000, kN0 = 5500000;
// This position system is given to the imports, the prepared references and the CAD's BEZUG.LAGE;
// kSrs is the srsName the generated GML carries.
constexpr char kSystem[] = "ETRS89_UTM32";
constexpr char kSrs[] = "urn:adv:crs:ETRS89_UTM32";
// Every test passes all three curve types, so no curve kind is left out of the geometry that is
// read.
const TGMLLineCurveTypeSet kAlleKurven{gmllctCurve, gmllctMultiCurve, gmllctCompositeCurve};

struct P {
  // Local easting r and northing h in metres, before the zone offset is added.
  long double r, h;
};

// Writes the value with three decimals, millimetre precision, through double; for example
// 32400012.5 becomes "32400012.500". to_chars does not terminate the buffer, so its end pointer
// bounds the string.
std::string Zahl(long double v) {
  char b[64];
  const auto res = std::to_chars(b, b + sizeof b, static_cast<double>(v), std::chars_format::fixed, 3);
  return std::string(b, res.ptr);
}

std::string PosList(const std::vector<P>& pts) {
  std::string s;
  // Each position is written as "easting northing" with the offsets kE0 and kN0 added, separated
  // by single spaces.
  for (const P& p : pts) s += (s.empty() ? "" : " ") + Zahl(kE0 + p.r) + " " + Zahl(kN0 + p.h);
  return "<gml:posList>" + s + "</gml:posList>";
}

// Geometry and box of a test object.
struct Geo {
  std::string gml;
  std::vector<P> pts;  // for the bounding box
};

// Repeats the first position at the end, because a GML ring has to be closed; the "open ring" case
// below shows that an unclosed ring does not form a valid edge form.
std::vector<P> Geschlossen(std::vector<P> r) {
  r.push_back(r.front());
  return r;
}

// Corners run from lower left, counter-clockwise when r0 < r1 and h0 < h1.
std::vector<P> Rechteck(long double r0, long double h0, long double r1, long double h1) {
  return {{r0, h0}, {r1, h0}, {r1, h1}, {r0, h1}};
}

// One PolygonPatch with the outer ring and each hole as an interior ring; only the outer ring sets
// the box.
Geo Flaeche(const std::vector<P>& aussen, const std::vector<std::vector<P>>& loecher = {}) {
  std::string s = std::string("<gml:Surface srsName=\"") + kSrs +
                  "\"><gml:patches><gml:PolygonPatch><gml:exterior><gml:LinearRing>" + PosList(Geschlossen(aussen)) +
                  "</gml:LinearRing></gml:exterior>";
  for (const auto& l : loecher)
    s += "<gml:interior><gml:LinearRing>" + PosList(Geschlossen(l)) + "</gml:LinearRing></gml:interior>";
  s += "</gml:PolygonPatch></gml:patches></gml:Surface>";
  return {s, aussen};
}

// A full circle through three points of it.
Geo Kreis(P m, long double r) {
  // The left, top and right points of the circle define it; the box is the square from (m.r - r,
  // m.h - r) to (m.r + r, m.h + r).
  const std::vector<P> drei = {{m.r - r, m.h}, {m.r, m.h + r}, {m.r + r, m.h}};
  return {std::string("<gml:Surface srsName=\"") + kSrs +
              "\"><gml:patches><gml:PolygonPatch><gml:exterior><gml:Ring><gml:curveMember><gml:Curve><gml:segments>"
              "<gml:Circle>" +
              PosList(drei) +
              "</gml:Circle></gml:segments></gml:Curve></gml:curveMember></gml:Ring></gml:exterior>"
              "</gml:PolygonPatch></gml:patches></gml:Surface>",
          {{m.r - r, m.h - r}, {m.r + r, m.h + r}}};
}

// An open line of one LineStringSegment whose box covers all its positions.
Geo Linie(const std::vector<P>& pts) {
  return {std::string("<gml:Curve srsName=\"") + kSrs + "\"><gml:segments><gml:LineStringSegment>" + PosList(pts) +
              "</gml:LineStringSegment></gml:segments></gml:Curve>",
          pts};
}

Geo Punkt(P p) {
  return {std::string("<gml:Point srsName=\"") + kSrs + "\"><gml:pos>" + Zahl(kE0 + p.r) + " " + Zahl(kN0 + p.h) +
              "</gml:pos></gml:Point>",
          {p}};
}

// The root carries moxtBasis as its default namespace, the gml prefix and the identifier as Name.
// extra goes before the position, and the four box elements follow it, so PositionGrenzeOben is
// the root's last child.
std::string Objekt(const std::string& typ, const std::string& id, const Geo& g, const std::string& extra = "") {
  // Starting at ±1e30 lets the first position set all four bounds.
  long double l = 1e30, r = -1e30, u = 1e30, o = -1e30;
  for (const P& p : g.pts) {
    l = std::min(l, p.r), r = std::max(r, p.r), u = std::min(u, p.h), o = std::max(o, p.h);
  }
  // The value is already floored or ceiled when it is cast, so the cast only drops the ".0".
  auto ganz = [](long double v) { return std::to_string(static_cast<long long>(v)); };
  // Left and bottom are rounded down and right and top up, so the whole metre box holds the
  // geometry; a square from 0 to 100 gives 32400000 to 32400100.
  return "<" + typ + " xmlns=\"" + TERAXNamespaceURI(cMoxtBasis) +
         "\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" Name=\"" + id + "\">" + extra + "<position>" + g.gml +
         "</position><PositionGrenzeLinks>" + ganz(std::floor(kE0 + l)) + "</PositionGrenzeLinks><PositionGrenzeRechts>" +
         ganz(std::ceil(kE0 + r)) + "</PositionGrenzeRechts><PositionGrenzeUnten>" + ganz(std::floor(kN0 + u)) +
         "</PositionGrenzeUnten><PositionGrenzeOben>" + ganz(std::ceil(kN0 + o)) + "</PositionGrenzeOben></" + typ +
         ">";
}

// Parsed as the search parses the CAD's texts.
std::unique_ptr<TQVTXML> Dokument(const std::string& text) {
  // Both namespaces are registered before parsing, so names read in their prefixed moxtBasis and
  // moxtXmlDokument form. A parse failure is reported by EXPECT_TRUE, and the document is still
  // returned.
  auto x = std::make_unique<TQVTXML>();
  x->NamespaceAdd(TERAXNamespaceURI(cMoxtBasis), cMoxtBasis, false);
  x->NamespaceAdd(TERAXNamespaceURI(cMoxtXmlDokument), cMoxtXmlDokument, false);
  EXPECT_TRUE(x->XMLFromString(U8(text.c_str())));
  return x;
}

// UTF-8 text of the written document, for comparing documents as strings.
std::string Text(TQVTXML* x) { return UStringToUtf8(TERAXXMLObjektText(x)); }

// The geometry a document holds now.
struct Inhalt {
  // Absolute ring areas are summed, so the ring direction does not matter.
  long double flaeche = 0;  // areas minus holes
  int flaechen = 0;
  int linien = 0;  // free lines
  long double laenge = 0;
  int punkte = 0;
};

// Imports the root's GML into object "X" of a new container with kSystem and adds up what came
// out, so results are compared by measure, not by their XML.
Inhalt Lesen(TQVTXML* x) {
  TGrafikContainer c;
  TGrafikContainerNASImport imp(&c, nullptr, kSystem);
  TGrafikContainerObjekt* o = c.ObjektFind("X", true, gctDefinition);
  imp.GMLInterpret(o, x->GetRoot());
  Inhalt e;
  e.flaechen = o->GetFlaecheCount();
  for (int i = 0; i < o->GetFlaecheCount(); ++i) {
    const TGrafikContainerFlaeche* f = o->FlaecheGet(i);
    e.flaeche += std::fabs(f->GetUmring()->Flaeche());
    for (int k = 0; k < f->GetAussparungCount(); ++k) e.flaeche -= std::fabs(f->AussparungGet(k)->Flaeche());
  }
  e.linien = o->GetLinieCount();
  // The length is the straight length of each line.
  for (int i = 0; i < o->GetLinieCount(); ++i) e.laenge += o->LinieGet(i)->LaengeGerade();
  e.punkte = o->GetPunktCount();
  return e;
}

// A 100 m square at the local origin; its box is 32400000 to 32400100 easting and 5500000 to
// 5500100 northing.
const std::string kParzelle = Objekt("AX_Flurstueck", "DERP000000000001", Flaeche(Rechteck(0, 0, 100, 100)));

// A reference set up both ways: with the prepared geometry (position system known) and
// loading it from the document in every test (position system empty).
struct Referenz {
  // vorbereitet has sBezugLage set; ungeladen keeps it empty. Both are built from the same text.
  TObjektverschnittBasis vorbereitet{qvtADV71};
  TObjektverschnittBasis ungeladen{qvtADV71};
  explicit Referenz(const std::string& text, bool oFlaechenteile = false) {
    vorbereitet.sBezugLage = kSystem;
    vorbereitet.oFlaechenteile = ungeladen.oFlaechenteile = oFlaechenteile;
    auto d = Dokument(text);
    EXPECT_TRUE(vorbereitet.Init(d->GetRoot()));
    EXPECT_TRUE(ungeladen.Init(d->GetRoot()));
  }
  // The result, which must be the same both ways, and the candidate's document after it.
  // The test on a candidate that is only read gives the same result, leaves the candidate
  // as it was and writes the same common part into a target.
  bool Test(const std::string& kandidat, std::unique_ptr<TQVTXML>* obNachher = nullptr) {
    // Separate parses, because SchnittTest on a document rewrites that document; both results must
    // match in answer and in text.
    auto a = Dokument(kandidat), b = Dokument(kandidat);
    const bool ra = vorbereitet.SchnittTest(a.get(), kAlleKurven);
    const bool rb = ungeladen.SchnittTest(b.get(), kAlleKurven);
    EXPECT_EQ(ra, rb) << kandidat;
    EXPECT_EQ(Text(a.get()), Text(b.get()));
    // gelesen is only read: its text must not change. ziel receives the common part and must then
    // equal the rewritten document a.
    auto gelesen = Dokument(kandidat), ziel = Dokument(kandidat);
    const std::string vorher = Text(gelesen.get());
    // With a null target the element form only decides and writes nothing.
    EXPECT_EQ(vorbereitet.SchnittTest(gelesen->GetRoot(), nullptr, kAlleKurven), ra) << kandidat;
    EXPECT_EQ(ungeladen.SchnittTest(gelesen->GetRoot(), ziel->GetRoot(), kAlleKurven), ra) << kandidat;
    // The same with the candidate's areas read beforehand, with each one's position system.
    TVerschnittKandidat mitSystem, ohneSystem;
    // The candidate is read once with each reference's system; the pre-read forms must agree with
    // the plain ones, including ungeladen given the candidate read with a system.
    mitSystem.Lesen(gelesen->GetRoot(), vorbereitet.sBezugLage);
    ohneSystem.Lesen(gelesen->GetRoot(), ungeladen.sBezugLage);
    EXPECT_EQ(vorbereitet.SchnittTest(gelesen->GetRoot(), nullptr, kAlleKurven, &mitSystem), ra) << kandidat;
    EXPECT_EQ(ungeladen.SchnittTest(gelesen->GetRoot(), nullptr, kAlleKurven, &ohneSystem), ra) << kandidat;
    EXPECT_EQ(ungeladen.SchnittTest(gelesen->GetRoot(), nullptr, kAlleKurven, &mitSystem), ra) << kandidat;
    EXPECT_EQ(Text(gelesen.get()), vorher);
    EXPECT_EQ(Text(ziel.get()), Text(a.get()));
    // a is moved out only after every comparison that uses it.
    if (obNachher != nullptr) *obNachher = std::move(a);
    return ra;
  }
};

}  // namespace

TEST(Objektverschnitt, InitTakesTheBoxAndCountsOutlineAndHoleLines) {
  TObjektverschnittBasis v(qvtADV71);
  // These are the values the default construction with qvtADV71 sets.
  EXPECT_EQ(v.aeDifferenzFaktor[0], 1.0L);
  EXPECT_EQ(v.aeDifferenzFaktor[1], 2.0L);
  EXPECT_FALSE(v.Init(nullptr));
  EXPECT_EQ(v.GetObjektXML(), nullptr);

  v.sBezugLage = kSystem;
  auto d = Dokument(Objekt("AX_Flurstueck", "DERP000000000001",
                           Flaeche(Rechteck(0, 0, 100, 100), {Rechteck(10, 10, 20, 20), Rechteck(40, 40, 50, 45)})));
  ASSERT_TRUE(v.Init(d->GetRoot()));
  // Four outline edges and four edges for each of the two holes.
  EXPECT_EQ(v.GetObjektLinienAnzahl(), 12);
  // The box values are those of the four box elements, as whole numbers.
  EXPECT_EQ(v.GetOGL(), 32400000);
  EXPECT_EQ(v.GetOGR(), 32400100);
  EXPECT_EQ(v.GetOGU(), 5500000);
  EXPECT_EQ(v.GetOGO(), 5500100);
  // The reference is a copy: changing the caller's document changes nothing.
  d->GetRoot()->ChildFind(cElementPosition, false)->ChildClear();
  EXPECT_TRUE(v.SchnittTest(Dokument(Objekt("AX_Wald", "W", Flaeche(Rechteck(50, 50, 60, 60)))).get(), kAlleKurven));

  // A box value missing: no reference any more, every test fails.
  auto ohne = Dokument(kParzelle);
  // Removes the last child, PositionGrenzeOben in documents built by Objekt.
  ohne->GetRoot()->ChildExtract(ohne->GetRoot()->GetChildCount() - 1)->Clear();
  // A failed Init also drops the previous reference: no document, no lines, and every test fails.
  EXPECT_FALSE(v.Init(ohne->GetRoot()));
  EXPECT_EQ(v.GetObjektXML(), nullptr);
  EXPECT_EQ(v.GetObjektLinienAnzahl(), 0);
  EXPECT_FALSE(v.SchnittTest(Dokument(Objekt("AX_Wald", "W", Flaeche(Rechteck(50, 50, 60, 60)))).get(), kAlleKurven));
}

// Expected areas: a corner overlap is 50 × 50 = 2500, inside is 20 × 40 = 800, a ring with a 60 ×
// 60 hole gives 10000 - 3600 = 6400, and a circle of radius 30 centred on the right edge gives
// half its disc, 450π.
TEST(Objektverschnitt, AreasAgainstTheParcel) {
  Referenz ref(kParzelle);
  struct {
    const char* name;
    Geo geo;
    bool treffer;
    long double flaeche;  // of the candidate's document after a hit
  } const kFaelle[] = {
      {"overlapping a corner", Flaeche(Rechteck(50, 50, 150, 150)), true, 2500},
      {"inside", Flaeche(Rechteck(10, 20, 30, 60)), true, 800},
      {"covering it", Flaeche(Rechteck(-10, -10, 110, 110)), true, 10000},
      {"the same outline", Flaeche(Rechteck(0, 0, 100, 100)), true, 10000},
      {"with a hole inside the parcel", Flaeche(Rechteck(-50, -50, 150, 150), {Rechteck(20, 20, 80, 80)}), true, 6400},
      {"the parcel lies in its hole", Flaeche(Rechteck(-50, -50, 150, 150), {Rechteck(-10, -10, 110, 110)}), false, 0},
      {"a circle over the right edge", Kreis({100, 50}, 30), true, 3.14159265358979L * 900 / 2},
      {"touching along an edge", Flaeche(Rechteck(100, 0, 200, 100)), false, 0},
      {"touching at a corner", Flaeche(Rechteck(100, 100, 200, 200)), false, 0},
      {"box one away", Flaeche(Rechteck(101, 0, 200, 100)), false, 0},
      {"far outside", Flaeche(Rechteck(300, 300, 400, 400)), false, 0},
  };
  for (const auto& f : kFaelle) {
    // The extra element must still be in the candidate after its geometry is rewritten.
    const std::string text = Objekt("AX_Landwirtschaft", "DERP00000000L001", f.geo, "<vegetationsmerkmal>1020</vegetationsmerkmal>");
    std::unique_ptr<TQVTXML> nachher;
    EXPECT_EQ(ref.Test(text, &nachher), f.treffer) << f.name;
    if (f.treffer) {
      const Inhalt e = Lesen(nachher.get());
      // The tolerance of 0.5 m² allows for the circle being approximated.
      EXPECT_NEAR(static_cast<double>(e.flaeche), static_cast<double>(f.flaeche), 0.5) << f.name;
      // The rest of the object stays, the box follows the new geometry.
      UString wert;
      EXPECT_TRUE(nachher->GetRoot()->ChildValueGet("moxtBasis:vegetationsmerkmal", wert)) << f.name;
      int links = 0;
      // The common part lies inside the parcel, so the new left edge cannot be west of the
      // parcel's left edge.
      nachher->GetRoot()->ChildValueGetInteger(cElementGrenzeLinks, links);
      EXPECT_GE(links, 32400000) << f.name;
    } else {
      // Without a hit the candidate must write exactly as it was parsed.
      EXPECT_EQ(Text(nachher.get()), Text(Dokument(text).get())) << f.name;
    }
  }
}

// Parcels and candidates as real extracts hold them: polygons with a few to many vertices,
// tiles that share edges and corners with the parcel, overlaps from wide to slivers. The
// quick decision on plain overlaps must agree with the overlay everywhere.
TEST(Objektverschnitt, QuickDecisionAgreesWithTheOverlay) {
  // A fixed seed makes every run test the same polygons.
  std::mt19937 g(2026);
  std::uniform_real_distribution<double> mitte(20, 80), radius(3, 40), winkel(0, 2 * 3.14159265358979);
  std::uniform_int_distribution<int> anzahl(3, 12);
  // Sorted angles on one circle give a convex, counter-clockwise ring of 3 to 12 positions,
  // rounded to millimetres like Zahl writes them.
  auto polygon = [&]() {
    const double cr = mitte(g), ch = mitte(g), r = radius(g);
    std::vector<double> w(static_cast<size_t>(anzahl(g)));
    for (double& x : w) x = winkel(g);
    std::sort(w.begin(), w.end());
    std::vector<P> p;
    for (double x : w) p.push_back({std::round((cr + r * std::cos(x)) * 1000) / 1000, std::round((ch + r * std::sin(x)) * 1000) / 1000});
    return p;
  };
  int treffer = 0, faelle = 0;
  for (int i = 0; i < 40; ++i) {
    const std::vector<P> parzelle = polygon();
    Referenz ref(Objekt("AX_Flurstueck", "DERP000000000001", Flaeche(parzelle)));
    std::vector<std::vector<P>> kandidaten = {polygon(), polygon()};
    // Tiles against one edge of the parcel: sharing it, a sliver over it, a strip over it.
    const P a = parzelle[0], b = parzelle[1];
    const long double dr = b.r - a.r, dh = b.h - a.h, l = std::hypot(dr, dh);
    // Offset 0 gives a tile that shares the edge, 0.1 m a sliver reaching over it into the parcel,
    // and 3 m a strip.
    for (const long double versatz : {0.0L, 0.1L, 3.0L}) {
      // outward normal of a counter-clockwise ring: (dh, -dr)
      const long double nr = dh / l, nh = -dr / l;
      kandidaten.push_back({{a.r - nr * versatz, a.h - nh * versatz},
                            {a.r + nr * 20, a.h + nh * 20},
                            {b.r + nr * 20, b.h + nh * 20},
                            {b.r - nr * versatz, b.h - nh * versatz}});
    }
    for (auto& k : kandidaten) {
      // Rounding again keeps the tile's corners on what Zahl will write.
      for (P& p : k) p = {std::round(p.r * 1000) / 1000, std::round(p.h * 1000) / 1000};
      if (ref.Test(Objekt("AX_Wald", "W", Flaeche(k)))) ++treffer;
      ++faelle;
    }
  }
  // Both answers were met.
  EXPECT_GT(treffer, faelle / 4);
  EXPECT_LT(treffer, faelle);
}

// A parcel with spikes over the edge of a land-law area. Two of its edges cross the area's
// edge 3 mm apart, which the overlay's snapping does not resolve: it finds no common part.
// Without a target, the plain overlap (3,634 of the parcel's 4,951 m²) still counts.
TEST(Objektverschnitt, PlainOverlapCountsWhereTheOverlayFails) {
  // Ring with spikes as in the description above; its positions are written in millimetres.
  const std::vector<P> parzelle = {
      {357.018, 981.325}, {364.009, 983.282}, {363.606, 1009.209}, {345.825, 995.701}, {340.907, 992.34},
      {343.229, 1031.874}, {338.453, 1017.294}, {319.166, 1022.407}, {321.236, 1000.975}, {318.194, 1014.876},
      {315.037, 1017.082}, {317.617, 1002.795}, {287.975, 1013.609}, {294.331, 1000.762}, {270.661, 998.321},
      {277.324, 986.281}, {293.577, 980.755}, {294.389, 962.344}, {301.504, 950.75}, {317.424, 951.794},
      {316.193, 936.148}, {356.715, 928.529}, {343.304, 959.045}, {347.851, 957.173}, {365.764, 958.135},
      {352.221, 966.012}, {366.799, 967.288}, {382.198, 968.71}};
  Referenz ref(Objekt("AX_Flurstueck", "DERP000000000001", Flaeche(parzelle)));
  auto kandidat = Dokument(Objekt("AX_BauRaumOderBodenordnungsrecht", "B", Flaeche(Rechteck(39, 819, 351, 1001))));
  TVerschnittKandidat gelesen;
  // An empty system is given when the candidate is read.
  gelesen.Lesen(kandidat->GetRoot(), RawBytes());
  // All three forms without a target must report the hit, including the one given the pre-read
  // candidate.
  EXPECT_TRUE(ref.ungeladen.SchnittTest(kandidat->GetRoot(), nullptr, kAlleKurven));
  EXPECT_TRUE(ref.ungeladen.SchnittTest(kandidat->GetRoot(), nullptr, kAlleKurven, &gelesen));
  EXPECT_TRUE(ref.vorbereitet.SchnittTest(kandidat->GetRoot(), nullptr, kAlleKurven));
}

// A parcel of two areas of which only the first names its position system: read alone the
// second is not read, read after a candidate it takes the candidate's system. A candidate
// over the second alone is no plain separation, and the full test finds the overlap.
TEST(Objektverschnitt, AreaWithoutSystemIsNotLeftOutOfTheQuickDecision) {
  const std::string sMitSystem = Flaeche(Rechteck(0, 0, 100, 100)).gml;
  std::string sOhneSystem = Flaeche(Rechteck(200, 0, 300, 100)).gml;
  // Removes ` srsName="`, the system and the closing quote, so the second surface names no system.
  sOhneSystem.erase(sOhneSystem.find(" srsName="), std::string(" srsName=\"").size() + std::strlen(kSrs) + 1);
  // Two surfaces in one MultiSurface; the box runs from (0, 0) to (300, 100).
  const Geo g{"<gml:MultiSurface><gml:surfaceMember>" + sMitSystem + "</gml:surfaceMember><gml:surfaceMember>" +
                  sOhneSystem + "</gml:surfaceMember></gml:MultiSurface>",
              {{0, 0}, {300, 100}}};
  // The reference has no system of its own.
  TObjektverschnittBasis ref(qvtADV71);
  auto parzelle = Dokument(Objekt("AX_Flurstueck", "DERP000000000001", g));
  ASSERT_TRUE(ref.Init(parzelle->GetRoot()));
  // The candidate lies over the second surface only, the one without a system.
  auto kandidat = Dokument(Objekt("AX_Wald", "W", Flaeche(Rechteck(220, 20, 280, 80))));
  TVerschnittKandidat gelesen;
  gelesen.Lesen(kandidat->GetRoot(), RawBytes());
  // KlarGetrennt must not call them separated, since the second surface has to be part of the
  // decision.
  EXPECT_FALSE(ref.KlarGetrennt(gelesen));
  EXPECT_TRUE(ref.SchnittTest(kandidat->GetRoot(), nullptr, kAlleKurven, &gelesen));
  EXPECT_TRUE(ref.SchnittTest(kandidat->GetRoot(), nullptr, kAlleKurven));
}

// A candidate of straight areas is read as its rings alone, without a container; whatever
// way it is read, its edge form and position system are those the container gives.
TEST(Objektverschnitt, CandidateRingsReadAloneGiveTheContainersForm) {
  const std::string sSrs = std::string(" srsName=\"") + kSrs + "\"";
  // Wraps patches in a Surface with the given attribute text.
  auto surface = [&](const std::string& attr, const std::string& patches) {
    return "<gml:Surface" + attr + "><gml:patches>" + patches + "</gml:patches></gml:Surface>";
  };
  auto patch = [](const std::string& ring) {
    return "<gml:PolygonPatch><gml:exterior><gml:LinearRing>" + ring + "</gml:LinearRing></gml:exterior></gml:PolygonPatch>";
  };
  // Two 10 m squares that share the edge at r = 10.
  const std::string sQuadrat = PosList(Geschlossen(Rechteck(0, 0, 10, 10)));
  const std::string sDaneben = PosList(Geschlossen(Rechteck(10, 0, 20, 10)));
  struct {
    const char* name;
    std::string gml;
    bool allein;  // read without a container
    bool gueltig;  // an edge form
  } const kFaelle[] = {
      {"a square", surface(sSrs, patch(sQuadrat)), true, true},
      {"a position repeated at once", surface(sSrs, patch(PosList({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}))),
       true, true},
      {"two surfaces with a common edge",
       "<gml:MultiSurface" + sSrs + "><gml:surfaceMember>" + surface("", patch(sQuadrat)) +
           "</gml:surfaceMember><gml:surfaceMember>" + surface("", patch(sDaneben)) +
           "</gml:surfaceMember></gml:MultiSurface>",
       true, true},
      {"a polygon", "<gml:Polygon" + sSrs + "><gml:exterior><gml:LinearRing>" + sQuadrat +
                        "</gml:LinearRing></gml:exterior></gml:Polygon>",
       true, true},
      {"the system named by the list alone",
       surface("", patch("<gml:posList" + sSrs + sQuadrat.substr(std::strlen("<gml:posList")))), true, true},
      {"eastings without their zone",
       surface(sSrs, patch("<gml:posList>400000 5500000 400010 5500000 400010 5500010 400000 5500000</gml:posList>")),
       true, true},
      {"a patch of a single position beside a square",
       surface(sSrs, patch("<gml:posList>32400050 5500050 32400050 5500050</gml:posList>") + patch(sQuadrat)), true,
       true},
      {"an open ring", surface(sSrs, patch(PosList(Rechteck(0, 0, 10, 10)))), true, false},
      {"no system", surface("", patch(sQuadrat)), true, false},
      {"a coordinate out of range",
       surface(sSrs, patch("<gml:posList>32400000 5500000 1e12 5500000 32400010 5500010 32400000 5500000</gml:posList>")),
       true, false},
      {"positions a twentieth of a millimetre apart",
       surface(sSrs, patch("<gml:posList>32400000 5500000 32400010 5500000 32400010.00005 5500000 32400010 5500010 "
                           "32400000 5500000</gml:posList>")),
       false, true},
      {"a hole", Flaeche(Rechteck(0, 0, 10, 10), {Rechteck(2, 2, 4, 4)}).gml, false, true},
      {"a circle", Kreis({0, 0}, 5).gml, false, false},
      {"a line", Linie({{0, 0}, {10, 10}}).gml, false, false},
  };
  // Each case is read with an empty system and with kSystem: by UmringeLesen alone, by
  // TVerschnittKandidat::Lesen and through a container into TKantenform. The last two must agree
  // on validity, edge form and position system.
  for (const auto& f : kFaelle) {
    auto d = Dokument(Objekt("AX_Wald", "W", Geo{f.gml, {{0, 0}, {10, 10}}}));
    for (const RawBytes& sBezug : {RawBytes(), RawBytes(kSystem)}) {
      SCOPED_TRACE(std::string(f.name) + " with system '" + sBezug + "'");
      TGrafikContainer c;
      TGrafikContainerNASImport imp(&c, nullptr, sBezug);
      std::vector<TGrafikContainerGMLImportKoordinatenArray> umringe;
      // The return value tells whether the rings could be read alone, without a container.
      EXPECT_EQ(imp.UmringeLesen(d->GetRoot()->ChildFind(cElementPosition), umringe), f.allein);
      TVerschnittKandidat gelesen;
      gelesen.Lesen(d->GetRoot(), sBezug);
      TGrafikContainer c2;
      TGrafikContainerNASImport imp2(&c2, nullptr, sBezug);
      TGrafikContainerObjekt* X = c2.ObjektFind("S", true, gctDefinition);
      imp2.GMLInterpret(X, d->GetRoot());
      TKantenform k;
      k.Lesen(X);
      EXPECT_EQ(gelesen.obKanten.IsValid(), f.gueltig);
      EXPECT_EQ(k.IsValid(), f.gueltig);
      // Whichever way the candidate was read, its edge form must equal the one taken from the
      // container.
      EXPECT_TRUE(gelesen.obKanten.IsEqual(k));
      // The system the candidate records must be the one the container ends up with.
      EXPECT_EQ(gelesen.sSystemLage, c2.GetSystemLage());
    }
  }
}

// With area parts, touching counts and the shared boundary is written as lines instead of areas.
TEST(Objektverschnitt, TouchingAreasCountWithAreaParts) {
  Referenz ref(kParzelle, true);
  std::unique_ptr<TQVTXML> nachher;
  // The common edge is written into the candidate.
  EXPECT_TRUE(ref.Test(Objekt("AX_Wald", "W1", Flaeche(Rechteck(100, 0, 200, 100))), &nachher));
  Inhalt e = Lesen(nachher.get());
  // A shared edge leaves no area and 100 m of line.
  EXPECT_EQ(e.flaechen, 0);
  EXPECT_NEAR(static_cast<double>(e.laenge), 100.0, 1e-3);
  // A part of an edge.
  EXPECT_TRUE(ref.Test(Objekt("AX_Wald", "W2", Flaeche(Rechteck(100, 30, 150, 60))), &nachher));
  EXPECT_NEAR(static_cast<double>(Lesen(nachher.get()).laenge), 30.0, 1e-3);
  // Only one shared corner: a hit through the shared point, the document unchanged.
  const std::string ecke = Objekt("AX_Wald", "W3", Flaeche(Rechteck(100, 100, 200, 200)));
  // One shared point is a hit, and nothing is written.
  EXPECT_TRUE(ref.Test(ecke, &nachher));
  EXPECT_EQ(Text(nachher.get()), Text(Dokument(ecke).get()));
  // Overlaps are still written as areas; boxes apart still fail.
  EXPECT_TRUE(ref.Test(Objekt("AX_Wald", "W4", Flaeche(Rechteck(50, 50, 150, 150))), &nachher));
  EXPECT_NEAR(static_cast<double>(Lesen(nachher.get()).flaeche), 2500.0, 0.5);
  // A box one metre apart still finds nothing.
  EXPECT_FALSE(ref.Test(Objekt("AX_Wald", "W5", Flaeche(Rechteck(101, 0, 200, 100)))));
}

TEST(Objektverschnitt, LinesAndPointsAgainstTheParcel) {
  Referenz ref(kParzelle);
  std::unique_ptr<TQVTXML> nachher;
  // The part of a crossing line inside the parcel.
  EXPECT_TRUE(ref.Test(Objekt("AX_Gewaesserachse", "G1", Linie({{-20, 50}, {120, 50}})), &nachher));
  Inhalt e = Lesen(nachher.get());
  EXPECT_NEAR(static_cast<double>(e.laenge), 100.0, 1e-3);
  EXPECT_EQ(nachher->GetRoot()->ChildFind(cElementPosition)->GetChild(0)->sElementName, "gml:Curve");
  // A bent line that leaves and enters again: two pieces.
  EXPECT_TRUE(ref.Test(Objekt("AX_Gewaesserachse", "G2", Linie({{20, -10}, {20, 50}, {50, 120}, {80, 50}, {80, -10}})),
                       &nachher));
  e = Lesen(nachher.get());
  // Each leg runs 50 m inside up to h = 50, then leaves at h = 100 after 50/70 of its slanted
  // length √(30² + 70²); twice that is about 208.8 m.
  EXPECT_NEAR(static_cast<double>(e.laenge), 2 * (50 + std::sqrt(30.0L * 30 + 70 * 70) * 50 / 70), 1e-2);
  // A line round the corner of the parcel, its box overlapping the parcel's.
  EXPECT_FALSE(ref.Test(Objekt("AX_Gewaesserachse", "G3", Linie({{110, 50}, {110, 110}, {50, 110}}))));

  struct {
    const char* name;
    Geo geo;
    bool treffer;
  } const kPunkte[] = {
      {"point inside", Punkt({40, 40}), true},
      {"point on the outline", Punkt({100, 40}), true},
      {"point outside in the box", Punkt({100.5, 40}), false},
  };
  for (const auto& f : kPunkte) {
    const std::string text = Objekt("AX_Turm", "T1", f.geo);
    EXPECT_EQ(ref.Test(text, &nachher), f.treffer) << f.name;
    EXPECT_EQ(Text(nachher.get()), Text(Dokument(text).get())) << f.name;
  }
}

TEST(Objektverschnitt, ReferenceLine) {
  // The reference is a line along h = 50 from r = 0 to 100.
  Referenz ref(Objekt("AX_Leitung", "DERP00000000X001", Linie({{0, 50}, {100, 50}})));
  std::unique_ptr<TQVTXML> nachher;
  // The reference's pieces inside the candidate area are written into the candidate.
  EXPECT_TRUE(ref.Test(Objekt("AX_Wald", "W", Flaeche(Rechteck(30, 0, 60, 100))), &nachher));
  EXPECT_NEAR(static_cast<double>(Lesen(nachher.get()).laenge), 30.0, 1e-3);
  // The area from h = 60 upwards misses the line.
  EXPECT_FALSE(ref.Test(Objekt("AX_Wald", "W", Flaeche(Rechteck(30, 60, 60, 100)))));
  // Common pieces of two lines.
  EXPECT_TRUE(ref.Test(Objekt("AX_Leitung", "L1", Linie({{50, 50}, {150, 50}})), &nachher));
  // The overlapping line shares the 50 m from r = 50 to 100.
  EXPECT_NEAR(static_cast<double>(Lesen(nachher.get()).laenge), 50.0, 1e-3);

  struct {
    const char* name;
    Geo geo;
    bool treffer;
  } const kFaelle[] = {
      {"crossing", Linie({{50, 0}, {50, 100}}), true},
      {"sharing an end point", Linie({{100, 50}, {120, 80}}), true},
      {"parallel", Linie({{0, 60}, {100, 60}}), false},
      {"point on the line", Punkt({30, 50}), true},
      {"point beside the line", Punkt({30, 50.5}), false},
  };
  // For these cases the candidate document stays as it was, hit or not.
  for (const auto& f : kFaelle) {
    const std::string text = Objekt("AX_Leitung", "L2", f.geo);
    EXPECT_EQ(ref.Test(text, &nachher), f.treffer) << f.name;
    EXPECT_EQ(Text(nachher.get()), Text(Dokument(text).get())) << f.name;
  }
}

TEST(Objektverschnitt, ReferencePoint) {
  // A reference without areas and lines tests its point against the candidate.
  Referenz ref(Objekt("AX_Turm", "DERP00000000T001", Punkt({40, 40})));
  EXPECT_TRUE(ref.Test(Objekt("AX_Wald", "W", Flaeche(Rechteck(0, 0, 100, 100)))));
  // The hole from (30, 30) to (50, 50) contains the point, so it lies outside the area.
  EXPECT_FALSE(ref.Test(Objekt("AX_Wald", "W", Flaeche(Rechteck(0, 0, 100, 100), {Rechteck(30, 30, 50, 50)}))));
  EXPECT_TRUE(ref.Test(Objekt("AX_Leitung", "L", Linie({{0, 0}, {80, 80}}))));
  // At r = 40 this line is at h = 40.5, half a metre from the point.
  EXPECT_FALSE(ref.Test(Objekt("AX_Leitung", "L", Linie({{0, 0}, {80, 81}}))));
}

namespace {

// The CAD simulation reports kSystem as BEZUG.LAGE, and the connection is connected to it before
// each test.
class Objektsuche : public ::testing::Test {
 protected:
  void SetUp() override {
    cad = TTERAXSimulation::Create();
    cad->InformationSetzen(u"BEZUG.LAGE", U8(kSystem));
    con.ConnectTo(cad);
  }
  // The CAD must accept each object.
  void Hinzufuegen(const std::string& text) { ASSERT_TRUE(cad->ObjektHinzufuegen(U8(text.c_str()))); }
  // Name attributes of the found documents, in list order.
  static std::vector<std::string> Namen(const TObjectList& liste) {
    std::vector<std::string> namen;
    for (int i = 0; i < liste.Count(); ++i) {
      RawBytes s;
      static_cast<TQVTXML*>(liste.Items(i))->GetRoot()->AttributeGet(RawBytes("Name"), s);
      namen.push_back(s);
    }
    return namen;
  }

  std::shared_ptr<TTERAXSimulation> cad;
  TTERAXConnection con;
};

}  // namespace

TEST_F(Objektsuche, FindsTheIntersectingObjectsOfOneTypeInTheCADsOrder) {
  const std::string kFestlegung = "<artDerFestlegung>1750</artDerFestlegung>";
  Hinzufuegen(Objekt("AX_BauRaumOderBodenordnungsrecht", "B_ueberlappend", Flaeche(Rechteck(80, 80, 120, 120)),
                     kFestlegung));
  Hinzufuegen(Objekt("AX_BauRaumOderBodenordnungsrecht", "B_weit_weg", Flaeche(Rechteck(500, 0, 600, 100))));
  Hinzufuegen(Objekt("AX_BauRaumOderBodenordnungsrecht", "B_anliegend", Flaeche(Rechteck(100, 0, 150, 100))));
  Hinzufuegen(Objekt("AX_BauRaumOderBodenordnungsrecht", "B_innen", Flaeche(Rechteck(10, 10, 20, 20))));
  Hinzufuegen(Objekt("AX_Wald", "W_innen", Flaeche(Rechteck(10, 10, 20, 20))));
  Hinzufuegen(Objekt("AX_BauRaumOderBodenordnungsrecht", "B_Box_1_weg", Flaeche(Rechteck(101, 0, 150, 100))));

  // The constructor asks the CAD for its position system.
  TObjektverschnitt v(&con, qvtADV71);
  EXPECT_EQ(v.sBezugLage, kSystem);
  TObjectList liste;
  // A list already holding an entry shows that a failed search empties it.
  liste.Add(new TQVTXML());
  // Without a reference the search fails before any mask is sent to the CAD.
  EXPECT_FALSE(v.Schnitt("moxtBasis:AX_BauRaumOderBodenordnungsrecht", &liste, kAlleKurven));  // no reference
  EXPECT_EQ(liste.Count(), 0);
  EXPECT_TRUE(cad->Suchmasken().empty());

  ASSERT_TRUE(v.Init(Dokument(kParzelle)->GetRoot()));
  // An empty type and a null list both fail.
  EXPECT_FALSE(v.Schnitt("", &liste, kAlleKurven));
  EXPECT_FALSE(v.Schnitt("moxtBasis:AX_BauRaumOderBodenordnungsrecht", nullptr, kAlleKurven));

  ASSERT_TRUE(v.Schnitt("moxtBasis:AX_BauRaumOderBodenordnungsrecht", &liste, kAlleKurven));
  // Only overlapping and inner objects of the requested type come back, in the order the CAD holds
  // them; the touching one is not a hit without area parts.
  EXPECT_EQ(Namen(liste), (std::vector<std::string>{"B_ueberlappend", "B_innen"}));
  auto* erster = static_cast<TQVTXML*>(liste.Items(0));
  // The first hit is cut to the parcel: 20 × 20 = 400 m².
  EXPECT_NEAR(static_cast<double>(Lesen(erster).flaeche), 400.0, 0.5);
  RawBytes art;
  EXPECT_TRUE(erster->GetRoot()->ChildValueGet("moxtBasis:artDerFestlegung", art));
  EXPECT_EQ(art, "1750");

  // The mask the CAD received: the four inverted ranges of the box widened by 1.
  ASSERT_EQ(cad->Suchmasken().size(), 1u);
  const std::string T = "moxtBasis:AX_BauRaumOderBodenordnungsrecht";
  auto bereich = [&](const std::string& feld, const std::string& von, const std::string& bis) {
    return "<Maskenattribut Name=\"" + T + "." + feld +
           "\"><Maskenattributbereiche><Maskenattributbereich><Invert>ja</Invert><Und>nein</Und><Von>" + von +
           "</Von><Bis>" + bis + "</Bis></Maskenattributbereich></Maskenattributbereiche></Maskenattribut>";
  };
  EXPECT_EQ(UStringToUtf8(cad->Suchmasken()[0]),
            "<Maske xmlns=\"http://www.moxt.de/ns/moxtBasis\" "
            "xmlns:moxtXMLDokument=\"http://www.moxt.de/ns/moxtXMLDokument\"><Maskenattribute>" +
                bereich("PositionGrenzeLinks", "32400101", "999999999") +
                bereich("PositionGrenzeRechts", "-999999999", "32399999") +
                bereich("PositionGrenzeUnten", "5500101", "999999999") +
                bereich("PositionGrenzeOben", "-999999999", "5499999") + "</Maskenattribute></Maske>");

  // With area parts the touching neighbour comes too; other types never.
  v.oFlaechenteile = true;
  ASSERT_TRUE(v.Schnitt("moxtBasis:AX_BauRaumOderBodenordnungsrecht", &liste, kAlleKurven));
  EXPECT_EQ(Namen(liste), (std::vector<std::string>{"B_ueberlappend", "B_anliegend", "B_innen"}));
  ASSERT_TRUE(v.Schnitt("moxtBasis:AX_Wald", &liste, kAlleKurven));
  EXPECT_EQ(Namen(liste), (std::vector<std::string>{"W_innen"}));
  // A type with no objects still succeeds, with an empty list.
  ASSERT_TRUE(v.Schnitt("moxtBasis:AX_Heide", &liste, kAlleKurven));
  EXPECT_EQ(liste.Count(), 0);

  // Further mask attributes go in as they stand.
  v.sAttributmaske = "<Maskenattribut Name=\"x.y\"></Maskenattribut>";
  EXPECT_NE(UStringToUtf8(v.SuchmaskeGet("T")).find("</Maskenattribut><Maskenattribut Name=\"x.y\"></Maskenattribut>"
                                                    "</Maskenattribute></Maske>"),
            std::string::npos);
}

TEST_F(Objektsuche, ErrorsOfTheCADEndTheSearch) {
  Hinzufuegen(Objekt("AX_Wald", "W_innen", Flaeche(Rechteck(10, 10, 20, 20))));
  TObjektverschnitt v(&con, qvtADV71);
  ASSERT_TRUE(v.Init(Dokument(kParzelle)->GetRoot()));
  TObjectList liste;
  // A failure in any step of the search reaches the caller as EOleSysError; each failure is
  // switched off again before the next one.
  for (const char* methode : {"InterfaceGet", "ElementtypeSet", "SearchStart", "SearchNext", "SearchEnd"}) {
    cad->FehlerSetzen(methode);
    EXPECT_THROW(v.Schnitt("moxtBasis:AX_Wald", &liste, kAlleKurven), EOleSysError) << methode;
    cad->FehlerSetzen(methode, false);
  }
  // With no failure left the search works again on the same object.
  EXPECT_TRUE(v.Schnitt("moxtBasis:AX_Wald", &liste, kAlleKurven));
  EXPECT_EQ(liste.Count(), 1);

  cad->FehlerSetzen("InformationGet");
  // The constructor already asks the CAD for its information, so its failure throws there.
  EXPECT_THROW(TObjektverschnitt(&con, qvtADV71), EOleSysError);
  // Without a CAD there is nothing to search.
  TObjektverschnitt ohne(nullptr, qvtADV71);
  EXPECT_TRUE(ohne.sBezugLage.empty());
  ASSERT_TRUE(ohne.Init(Dokument(kParzelle)->GetRoot()));
  EXPECT_FALSE(ohne.Schnitt("moxtBasis:AX_Wald", &liste, kAlleKurven));
}

TEST_F(Objektsuche, LargeReferencesAreTestedInParallelWithTheSameResult) {
  // A parcel of 501 outline lines: a regular polygon around (0, 0).
  std::vector<P> ring;
  // 501 positions on a circle of radius 100, rounded to millimetres, give 501 outline lines.
  for (int i = 0; i < 501; ++i) {
    const long double w = 2 * 3.14159265358979L * i / 501;
    ring.push_back({std::round(100 * std::cos(w) * 1000) / 1000, std::round(100 * std::sin(w) * 1000) / 1000});
  }
  const std::string parzelle = Objekt("AX_Flurstueck", "DERP000000000002", Flaeche(ring));

  std::vector<std::string> kandidaten;
  // Candidates lie across the parcel, from r = -160 in steps of 28 and in three rows at h = -60, 0
  // and 60; every fourth is a line, the others 35 × 25 m rectangles.
  for (int i = 0; i < 12; ++i) {
    const long double x = -160 + 28 * i, y = (i % 3 - 1) * 60;
    const std::string id = "K" + std::to_string(100 + i);
    if (i % 4 == 3)
      kandidaten.push_back(Objekt("AX_Landwirtschaft", id, Linie({{x, y - 30}, {x + 20, y + 30}})));
    else
      kandidaten.push_back(Objekt("AX_Landwirtschaft", id, Flaeche(Rechteck(x, y, x + 35, y + 25))));
    Hinzufuegen(kandidaten.back());
  }

  // What testing one by one gives.
  TObjektverschnitt einzeln(&con, qvtADV71);
  ASSERT_TRUE(einzeln.Init(Dokument(parzelle)->GetRoot()));
  EXPECT_EQ(einzeln.GetObjektLinienAnzahl(), 501);
  std::vector<std::string> erwartet;
  // The expected list holds the rewritten texts of the hits, in the candidates' order.
  for (const std::string& k : kandidaten) {
    auto d = Dokument(k);
    if (einzeln.SchnittTest(d.get(), kAlleKurven)) erwartet.push_back(Text(d.get()));
  }
  // Some candidates hit and some miss, so the comparison covers both.
  ASSERT_GT(erwartet.size(), 3u);
  ASSERT_LT(erwartet.size(), kandidaten.size());

  TThreadPool& pool = TThreadPool::Default();
  const int alt = pool.GetMaxWorkerThreads();
  // Each worker limit must give the same texts in the same order as testing one by one.
  for (int max : {2, 5, 12}) {
    pool.SetMaxWorkerThreads(max);
    TObjektverschnitt v(&con, qvtADV71);
    ASSERT_TRUE(v.Init(Dokument(parzelle)->GetRoot()));
    TObjectList liste;
    ASSERT_TRUE(v.Schnitt("moxtBasis:AX_Landwirtschaft", &liste, kAlleKurven));
    std::vector<std::string> ist;
    for (int i = 0; i < liste.Count(); ++i) ist.push_back(Text(static_cast<TQVTXML*>(liste.Items(i))));
    EXPECT_EQ(ist, erwartet) << max;
  }
  // The pool's old limit is put back for the tests that follow.
  pool.SetMaxWorkerThreads(alt);
}
