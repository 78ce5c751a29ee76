/*
 * Covers the GML side of TGrafikContainer: reading NAS object documents into points, lines and
 * areas, and writing a container object back as GML geometry with its bounding box. Import tests
 * wrap a GML fragment in an AX_Flurstueck position through Dokument. The Import helper then
 * interprets it into a fresh container, and the tests check counts, coordinates and the
 * container's system. Export tests build lines and rings through the Export helper, call
 * ExportUmring or ExportLinien, and inspect the resulting elements and text. Further tests cover
 * zone prefixes, coordinate text, refusal of out-of-range coordinates, very deep nesting and
 * positions kept for a later import.
 */
#include "geometry/grafikcontainergml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/qvtnumbers.h"
#include "datasources/teraxxmlobjekt.h"
#include "datasources/grafikcontainernas.h"

namespace {

// With this system, imported eastings that lack a zone get 32000000 added, as the tests below
// expect.
const char* const kUTM = "urn:adv:crs:ETRS89_UTM32";

// An object document whose position holds the GML fragment.
std::unique_ptr<TQVTXML> Dokument(const RawBytes& sGML) {
  const RawBytes text =
      "<AX_Flurstueck xmlns=\"http://www.moxt.de/ns/moxtBasis\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
      "Name=\"DEBY0000000000AB\"><position>" +
      sGML + "</position></AX_Flurstueck>";
  auto xml = MakeTERAXXMLObjektFromString(text);
  // A failed parse is reported here, but nullptr is still returned, and Import checks for it
  // before interpreting.
  EXPECT_NE(xml, nullptr) << text;
  return xml;
}

struct Import {
  TGrafikContainer c;
  // Members are set up in declaration order. So c exists before o is looked up in it, and both
  // exist before the constructor parses xml.
  TGrafikContainerObjekt* o = c.ObjektFind("DEBY0000000000AB", true, gctDefinition);
  std::unique_ptr<TQVTXML> xml;

  // An empty sSystem leaves the zone to the srsName found in the GML, as the DE_DHDN_3GK3 case
  // below shows.
  explicit Import(const RawBytes& sGML, const RawBytes& sSystem = kUTM) : xml(Dokument(sGML)) {
    TGrafikContainerNASImport imp(&c, nullptr, sSystem);
    // The whole root is handed over and the import finds the position itself.
    // KindFixedByFirstKnownSrsName instead passes the position element.
    if (xml) imp.GMLInterpret(o, xml->GetRoot());
  }
};

RawBytes LeseDatei(const std::filesystem::path& p) {
  // A file that cannot be opened gives an empty string, which the fuzz test asserts against.
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

RawBytes Kurve(const RawBytes& segmente) {
  return "<gml:Curve srsName=\"" + RawBytes(kUTM) + "\"><gml:segments>" + segmente + "</gml:segments></gml:Curve>";
}

// The export box written into the document: left, right, bottom, top; empty when one is missing.
std::vector<int> ExportBox(TQVTXMLElement* root) {
  // Any missing limit makes the result empty, so a comparison with four numbers fails instead of
  // reading zeros.
  int l = 0, r = 0, u = 0, o = 0;
  if (!root->ChildValueGetInteger(cElementGrenzeLinks, l) || !root->ChildValueGetInteger(cElementGrenzeRechts, r) ||
      !root->ChildValueGetInteger(cElementGrenzeUnten, u) || !root->ChildValueGetInteger(cElementGrenzeOben, o))
    return {};
  return {l, r, u, o};
}

}  // namespace

// In the table, the digits after _UTM, _3GK or _6GK give the zone times one million: DE_DHDN_3GK5
// gives 5000000. ETRS89_UTM3 keeps the kind but gets no zone. DE_3GK, DE_3GK6 and UTM32 yield
// neither.
TEST(GMLImport, ZonePrefixAndSystemKind) {
  struct Fall {
    const char* name;
    Extended zone;
    const char* typ;
  };
  const Fall faelle[] = {
      {"urn:adv:crs:ETRS89_UTM32", 32e6L, "_UTM"}, {"EPSG_UTM31", 31e6L, "_UTM"}, {"x_UTM33y", 33e6L, "_UTM"},
      {"DE_DHDN_3GK3", 3e6L, "_3GK"},              {"DE_DHDN_3GK5", 5e6L, "_3GK"}, {"DE_6GK2", 2e6L, "_6GK"},
      {"ETRS89_UTM3", 0, "_UTM"},                    {"DE_3GK", 0, ""},              {"DE_3GK6", 0, ""},
      {"", 0, ""},                                 {"UTM32", 0, ""},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(RechtswertZoneGet(f.name), f.zone) << f.name;
    EXPECT_EQ(SystemLageTypGet(f.name), RawBytes(f.typ)) << f.name;
  }
}

// The first position lacks the zone and gets 32000000 added. The second already has it and is left
// as it is.
TEST(GMLImport, EastingsGetTheirZoneBack) {
  Import a(Kurve("<gml:LineStringSegment><gml:posList>456789.12 5432100.5 32456790.12 5432101,5"
                 "</gml:posList></gml:LineStringSegment>"));
  ASSERT_EQ(a.o->GetLinieCount(), 1);
  const TGrafikContainerLinie* l = a.o->LinieGet(0);
  EXPECT_NEAR(static_cast<double>(l->GetAnfang()->GetR()), 32456789.12, 1e-6);
  EXPECT_NEAR(static_cast<double>(l->GetEnde()->GetR()), 32456790.12, 1e-6);
  EXPECT_NEAR(static_cast<double>(l->GetEnde()->GetH()), 5432101.5, 1e-6);  // "," as decimal separator
  // The container takes the curve's srsName as its system.
  EXPECT_EQ(a.c.GetSystemLage(), kUTM);

  // With no preset system, the srsName DE_DHDN_3GK3 supplies zone 3, turning 512345.6 into
  // 3512345.6.
  Import gk("<gml:Point srsName=\"DE_DHDN_3GK3\"><gml:pos>512345.6 5400000</gml:pos></gml:Point>", "");
  EXPECT_NEAR(static_cast<double>(gk.o->GetBUR()), 3512345.6, 1e-6);
  EXPECT_EQ(gk.o->GetPunktCount(), 0);  // a single point only widens the box
}

TEST(GMLImport, KindFixedByFirstKnownSrsName) {
  TGrafikContainer c;
  TGrafikContainerObjekt* o = c.ObjektFind("X", true, gctDefinition);
  // This import reads only the element it is given, so lesen passes the position element, not the
  // root.
  TGrafikContainerGMLImport imp(&c, "");
  auto lesen = [&](const char* srs) {
    auto xml = Dokument(RawBytes("<gml:Point srsName=\"") + srs + "\"><gml:pos>10 20</gml:pos></gml:Point>");
    imp.GMLInterpret(o, xml->GetRoot()->ChildFind(cElementPosition));
  };
  lesen("LOCAL");  // no known kind: nothing read
  EXPECT_FALSE(o->IsValid());
  EXPECT_EQ(imp.GetSystemLageTyp(), "");
  EXPECT_EQ(c.GetSystemLage(), "LOCAL");  // the first srsName names the container's system
  // DE_DHDN_3GK4 is the first known kind, so only _3GK positions are read from now on, and 10
  // becomes 4000010.
  lesen("DE_DHDN_3GK4");
  EXPECT_EQ(imp.GetSystemLageTyp(), "_3GK");
  EXPECT_NEAR(static_cast<double>(o->GetBUR()), 4000010, 1e-9);
  lesen("urn:adv:crs:ETRS89_UTM32");  // another kind: skipped
  // Had the UTM point been read, the box would reach 32000010. It still ends at 4000010.
  EXPECT_NEAR(static_cast<double>(o->GetBOR()), 4000010, 1e-9);
}

TEST(GMLImport, PositionListsAndRepeatedPositions) {
  // With srsDimension 3, every third value is dropped. (1,2,3) and (4,5,6) give one line from
  // (1,2) to (4,5), with the end easting read as 32000004.
  Import d3(Kurve("<gml:LineStringSegment><gml:posList srsDimension=\"3\">1 2 3 4 5 6</gml:posList>"
                  "</gml:LineStringSegment>"));
  ASSERT_EQ(d3.o->GetLinieCount(), 1);
  EXPECT_EQ(d3.o->LinieGet(0)->GetAnfang()->GetH(), 2);
  EXPECT_EQ(d3.o->LinieGet(0)->GetEnde()->GetR(), 32000004);

  Import d2(Kurve("<gml:LineStringSegment><gml:posList>1 2 3 4 5 6 7</gml:posList></gml:LineStringSegment>"));
  EXPECT_EQ(d2.o->GetLinieCount(), 2);  // (1,2) (3,4) (5,6); the single 7 is dropped

  // Coordinates may be separated by any run of white space, line breaks included.
  Import umbrochen(Kurve("<gml:LineStringSegment><gml:posList>\n  1 2\n\t3  4\r\n 5 6 </gml:posList>"
                         "</gml:LineStringSegment>"));
  ASSERT_EQ(umbrochen.o->GetLinieCount(), 2);
  EXPECT_EQ(umbrochen.o->LinieGet(1)->GetEnde()->GetH(), 6);

  // The repeated 0 0 makes no zero-length line, so three distinct positions give two lines and
  // three container points.
  Import wdh(Kurve("<gml:LineStringSegment><gml:pos>0 0</gml:pos><gml:pos>0 0</gml:pos><gml:pos>10 0</gml:pos>"
                   "<gml:pos>10 10</gml:pos></gml:LineStringSegment>"));
  EXPECT_EQ(wdh.o->GetLinieCount(), 2);
  EXPECT_EQ(wdh.c.GetPunktCount(), 3);
}

TEST(GMLImport, PolygonWithHolesAndSurfaces) {
  const RawBytes ring = "<gml:LinearRing><gml:posList>0 0 100 0 100 100 0 100 0 0</gml:posList></gml:LinearRing>";
  // Holes written clockwise are turned counter-clockwise.
  const RawBytes loch1 = "<gml:LinearRing><gml:posList>10 10 10 20 20 20 20 10 10 10</gml:posList></gml:LinearRing>";
  // loch2 has three distinct corners and already runs counter-clockwise.
  const RawBytes loch2 = "<gml:LinearRing><gml:posList>50 50 60 50 60 60 50 50</gml:posList></gml:LinearRing>";
  Import p("<gml:Polygon srsName=\"" + RawBytes(kUTM) + "\"><gml:exterior>" + ring + "</gml:exterior><gml:interior>" +
           loch1 + "</gml:interior><gml:interior>" + loch2 + "</gml:interior></gml:Polygon>");
  ASSERT_EQ(p.o->GetFlaecheCount(), 1);
  const TGrafikContainerFlaeche* f = p.o->FlaecheGet(0);
  // The closed list of five positions gives four outer lines.
  EXPECT_EQ(f->GetUmring()->Count(), 4);
  ASSERT_EQ(f->GetAussparungCount(), 2);
  // loch1 runs from (10,10) north to (10,20), then east, which is clockwise. After turning, its
  // area is the positive 100 of the 10 by 10 square.
  EXPECT_GT(f->AussparungGet(0)->Flaeche(), 0);
  EXPECT_NEAR(static_cast<double>(f->AussparungGet(0)->Flaeche()), 100, 1e-6);
  // Ring lines belong only to the area, not to the object's own line list.
  EXPECT_EQ(p.o->GetLinieCount(), 0);

  Import leer("<gml:Polygon srsName=\"" + RawBytes(kUTM) + "\"><gml:exterior><gml:LinearRing><gml:posList>"
              "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>");
  // An empty position list yields no area.
  EXPECT_EQ(leer.o->GetFlaecheCount(), 0);

  const RawBytes patch = "<gml:PolygonPatch><gml:exterior>" + ring + "</gml:exterior></gml:PolygonPatch>";
  // A Surface is read whether its patch sits below patches or below polygonPatches.
  Import multi("<gml:MultiSurface srsName=\"" + RawBytes(kUTM) + "\"><gml:surfaceMember><gml:Surface><gml:patches>" +
               patch + "</gml:patches></gml:Surface></gml:surfaceMember><gml:surfaceMember><gml:Surface>"
               "<gml:polygonPatches>" + patch + "</gml:polygonPatches></gml:Surface></gml:surfaceMember>"
               "</gml:MultiSurface>");
  EXPECT_EQ(multi.o->GetFlaecheCount(), 2);
  // The two equal areas do not share lines, so all eight remain.
  EXPECT_EQ(multi.c.GetLinieCount(), 8);
  EXPECT_EQ(multi.c.GetPunktCount(), 4);  // positions met twice share one point

  // A Polygon placed directly in a surfaceMember is expected to be ignored.
  Import polygonMember("<gml:MultiSurface srsName=\"" + RawBytes(kUTM) + "\"><gml:surfaceMember><gml:Polygon>"
                       "<gml:exterior>" + ring + "</gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>");
  EXPECT_EQ(polygonMember.o->GetFlaecheCount(), 0);
}

TEST(GMLImport, ArcsCirclesAndPoints) {
  // In each group, the middle position becomes the arc point, typed gctBogen. The second group
  // starts at (5,5), which gives 32000005.
  Import arc(Kurve("<gml:Arc><gml:posList>0 0 1 1 2 0 5 5 6 6 7 5</gml:posList></gml:Arc>"));
  ASSERT_EQ(arc.o->GetLinieCount(), 2);  // groups of three, the third point not shared
  EXPECT_EQ(arc.o->LinieGet(0)->GetBogen()->GetTyp(), gctBogen);
  EXPECT_EQ(arc.o->LinieGet(1)->GetAnfang()->GetR(), 32000005);

  // Three collinear positions define no circle, so nothing is made.
  Import gerade(Kurve("<gml:Circle><gml:posList>0 0 1 1 2 2</gml:posList></gml:Circle>"));
  EXPECT_EQ(gerade.o->GetLinieCount(), 0);

  // The three positions lie on the unit circle around the origin. The circle becomes three arcs
  // whose ends chain into a ring.
  Import kreis(Kurve("<gml:Circle><gml:posList>0 1 1 0 0 -1</gml:posList></gml:Circle>"));
  ASSERT_EQ(kreis.o->GetLinieCount(), 3);
  const Extended grad[3] = {45, 135, 270};
  for (int i = 0; i < 3; ++i) {
    const TGrafikContainerLinie* l = kreis.o->LinieGet(i);
    // Each line's end is the next line's start, and the last wraps around to the first.
    EXPECT_EQ(l->GetEnde(), kreis.o->LinieGet((i + 1) % 3)->GetAnfang());
    // The zone is taken off the arc point's easting, so the direction is measured from the centre
    // at the origin. Expected are 45, 135 and 270 degrees.
    const Extended t = Richtungswinkel(l->GetBogen()->GetR() - 32000000, l->GetBogen()->GetH());
    EXPECT_NEAR(static_cast<double>(t * 180 / cPi), static_cast<double>(grad[i]), 1e-9) << i;
  }

  Import mp("<gml:MultiPoint srsName=\"" + RawBytes(kUTM) + "\"><gml:pointMember><gml:Point><gml:pos>1 2</gml:pos>"
            "</gml:Point></gml:pointMember><gml:pointMember><gml:Point><gml:pos>3 4</gml:pos></gml:Point>"
            "</gml:pointMember></gml:MultiPoint>");
  EXPECT_EQ(mp.o->GetPunktCount(), 2);
  Import einer("<gml:MultiPoint srsName=\"" + RawBytes(kUTM) + "\"><gml:pointMember><gml:Point><gml:pos>1 2</gml:pos>"
               "</gml:Point></gml:pointMember></gml:MultiPoint>");
  // A single member is not stored as a point. As with gml:Point, it only makes the object valid
  // through its box.
  EXPECT_EQ(einer.o->GetPunktCount(), 0);
  EXPECT_TRUE(einer.o->IsValid());

  // The CAD's point form, with its system beside it.
  Import cad("<pos>456789 5400000</pos><srsName>urn:adv:crs:ETRS89_UTM32</srsName>", "");
  EXPECT_NEAR(static_cast<double>(cad.o->GetSR()), 32456789, 1e-9);
}

// ---- Export ----------------------------------------------------------------------------

TEST(GMLExport, CoordinateText) {
  // Three decimals, rounded: 0.0126 gives 0.013 and 999999999.9999 carries to 1000000000.000.
  // -0.0004 prints without a minus sign, and 1e16 is written in full, not with an exponent.
  const std::pair<Extended, const char*> faelle[] = {
      {456789.1234L, "456789.123"}, {5432100.2L, "5432100.200"}, {-12.5L, "-12.500"},
      {0, "0.000"},                 {0.0126L, "0.013"},          {999999999.9999L, "1000000000.000"},
      {-0.0004L, "0.000"},          {1e16L, "10000000000000000.000"},
  };
  for (const auto& [wert, text] : faelle) EXPECT_EQ(GMLKoordinateText(wert), text) << static_cast<double>(wert);
}

namespace {

using Pt = std::pair<Extended, Extended>;

// Builds a container object and a root element named like it. P, L and Ring add geometry in local
// coordinates, with 32000000 added to each easting.
struct Export {
  TGrafikContainer c;
  TGrafikContainerObjekt* o = c.ObjektFind("DEBY0000000000AB", true, gctDefinition);
  std::unique_ptr<TQVTXML> xml = MakeTERAXXMLObjekt();
  TQVTXMLElement* root;

  Export() { root = TERAXObjektAnlegen(xml.get(), "moxtBasis:AX_Flurstueck", u"DEBY0000000000AB"); }

  TGrafikContainerPunkt* P(Pt p, TGrafikContainerTyp t = gctDefinition) {
    // Points are looked up through PunktFind with the zone added, so L and Ring can join lines
    // that share coordinates.
    return c.PunktFind(32000000 + p.first, p.second, true, t);
  }
  TGrafikContainerLinie* L(Pt a, Pt e, const Pt* b = nullptr) {
    auto l = std::make_unique<TGrafikContainerLinie>("", gctDefinition);
    l->SetAnfang(P(a));
    l->SetEnde(P(e));
    // The optional third point is the arc point and carries gctBogen.
    if (b != nullptr) l->SetBogen(P(*b, gctBogen));
    return c.LinieAdd(std::move(l));
  }
  void Ring(TGrafikContainerLinieListe* r, const std::vector<Pt>& p) {
    // The index wraps, so n corners give n lines, the last one closing back to p[0].
    for (size_t i = 0; i < p.size(); ++i) r->Add(L(p[i], p[(i + 1) % p.size()]));
  }
  const TQVTXMLElement* Geometrie() const { return PositionGeometrieGet(root); }
  RawBytes Text() const {
    RawBytes s;
    xml->XMLToString(s, false);
    return s;
  }
};

// All texts of the elements of this name below e, in document order.
void Sammeln(const TQVTXMLElement* e, const RawBytes& name, std::vector<RawBytes>& out) {
  // Depth first, each parent before its children, which gives document order.
  if (e->sElementName == name) out.push_back(e->tValue.AnsiStringGet());
  for (int i = 0; i < e->GetChildCount(); ++i) Sammeln(e->GetChild(i), name, out);
}

int Zaehlen(const TQVTXMLElement* e, const RawBytes& name) {
  std::vector<RawBytes> v;
  Sammeln(e, name, v);
  return static_cast<int>(v.size());
}

}  // namespace

TEST(GMLExport, AreaWithHoleAndBoundingBox) {
  Export x;
  auto f = std::make_unique<TGrafikContainerFlaeche>();
  // The outer ring and the hole both run counter-clockwise here. Three corners give three lines
  // each, one posList per line, six in all.
  x.Ring(f->GetUmring(), {{456789.1234L, 5400000.2L}, {456800, 5400000.2L}, {456800, 5400010}});
  x.Ring(f->AussparungAdd(), {{456795, 5400001}, {456799, 5400001}, {456799, 5400005}});
  x.o->FlaecheAdd(std::move(f));
  TGrafikContainerNASExport exp(&x.c, qvtADV71);
  x.root->ChildFind(cElementPosition, true)->ChildNew("gml:Point");  // replaced by the export
  ASSERT_TRUE(exp.ExportUmring(x.root, kUTM, false, nullptr));  // the object named like the root

  const TQVTXMLElement* g = x.Geometrie();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->sElementName, "gml:Surface");
  // The position keeps a single child, so the old Point was replaced, not joined.
  EXPECT_EQ(x.root->ChildFind(cElementPosition)->GetChildCount(), 1);
  RawBytes srs;
  EXPECT_TRUE(g->AttributeGet(RawBytes("srsName"), srs));
  EXPECT_EQ(srs, kUTM);
  std::vector<RawBytes> listen;
  Sammeln(g, "gml:posList", listen);
  ASSERT_EQ(listen.size(), 6u);
  // Coordinates go out without the zone and with three decimals: 456789.1234 becomes 456789.123.
  EXPECT_EQ(listen[0], "456789.123 5400000.200 456800.000 5400000.200");
  // The hole: lines in reverse order, each reversed.
  EXPECT_EQ(listen[3], "456795.000 5400001.000 456799.000 5400005.000");
  EXPECT_EQ(listen[4], "456799.000 5400005.000 456799.000 5400001.000");
  EXPECT_EQ(listen[5], "456799.000 5400001.000 456795.000 5400001.000");
  EXPECT_EQ(Zaehlen(g, "gml:interior"), 1);

  int l, u, r, o;
  // PositionGrenzenGet takes left, bottom, right, top in that order, unlike the left, right,
  // bottom, top of ExportBox.
  ASSERT_TRUE(PositionGrenzenGet(x.root, l, u, r, o));
  // The box holds whole numbers with the zone: 32456789.1234 gives 32456789 and 5400000.2 gives
  // 5400000.
  EXPECT_EQ(l, 32456789);
  EXPECT_EQ(r, 32456800);
  EXPECT_EQ(u, 5400000);
  EXPECT_EQ(o, 5400010);

  // The text declares the GML namespace on the geometry element.
  EXPECT_NE(x.Text().find("<gml:Surface xmlns:gml=\"http://www.opengis.net/gml/3.2\""), RawBytes::npos) << x.Text();

  // No object, no area, no root: False and the document stays.
  TGrafikContainerNASExport leer(&x.c, qvtADV71);
  // OHNE is created empty, so it has no area to write.
  TGrafikContainerObjekt* ohne = x.c.ObjektFind("OHNE", true, gctDefinition);
  EXPECT_FALSE(leer.ExportUmring(x.root, kUTM, false, ohne));
  EXPECT_FALSE(leer.ExportUmring(nullptr, kUTM, true, nullptr));
  // The Surface written earlier is untouched by the failed calls.
  EXPECT_EQ(x.Geometrie()->sElementName, "gml:Surface");
}

TEST(GMLExport, TwoAreasAndCircles) {
  Export x;
  // Both areas are circles of radius 10 made of three arcs. The second is centred 100 further
  // east.
  const Pt n{0, 10}, w{-10, 0}, s{0, -10}, o{10, 0};
  const Pt nw{-7.0710678118654752L, 7.0710678118654752L}, sw{-7.0710678118654752L, -7.0710678118654752L};
  const Pt so{7.0710678118654752L, -7.0710678118654752L};
  // Counter-clockwise: n -> w -> s -> n.
  auto f = std::make_unique<TGrafikContainerFlaeche>();
  f->GetUmring()->Add(x.L(n, w, &nw));
  f->GetUmring()->Add(x.L(w, s, &sw));
  f->GetUmring()->Add(x.L(s, n, &o));
  x.o->FlaecheAdd(std::move(f));
  // Clockwise: n -> e -> s -> n, moved away.
  const Pt n2{100, 10}, e2{110, 0}, s2{100, -10}, w2{90, 0};
  const Pt ne2{107.0710678118654752L, 7.0710678118654752L}, se2{107.0710678118654752L, -7.0710678118654752L};
  auto g = std::make_unique<TGrafikContainerFlaeche>();
  g->GetUmring()->Add(x.L(n2, e2, &ne2));
  g->GetUmring()->Add(x.L(e2, s2, &se2));
  g->GetUmring()->Add(x.L(s2, n2, &w2));
  x.o->FlaecheAdd(std::move(g));
  (void)so;

  TGrafikContainerNASExport exp(&x.c, qvtADV71);
  ASSERT_TRUE(exp.ExportUmring(x.root, kUTM, true, nullptr));
  const TQVTXMLElement* m = x.Geometrie();
  EXPECT_EQ(m->sElementName, "gml:MultiSurface");
  EXPECT_EQ(Zaehlen(m, "gml:surfaceMember"), 2);
  // The first member's first child is the Surface, and it carries no srsName of its own.
  const TQVTXMLElement* inner = m->GetChild(0)->GetChild(0);
  EXPECT_EQ(inner->sElementName, "gml:Surface");
  EXPECT_FALSE(inner->AttributeExist("srsName"));
  // The counter-clockwise circle is expected as one gml:Circle, and the clockwise one as three
  // gml:Arc.
  EXPECT_EQ(Zaehlen(m, "gml:Circle"), 1);
  EXPECT_EQ(Zaehlen(m, "gml:Arc"), 3);
  std::vector<RawBytes> listen;
  Sammeln(m, "gml:posList", listen);
  // The Circle's list holds the three line starts n, w and s, without the zone.
  EXPECT_EQ(listen[0], "0.000 10.000 -10.000 0.000 0.000 -10.000");
}

TEST(GMLExport, LineElementsByAllowedKinds) {
  // Each row allows a set of curve kinds. The columns give the element expected for one line, two
  // chained lines, two separate lines and no line. nullptr means the export fails and writes
  // nothing.
  constexpr TGMLLineCurveType C = gmllctCurve, M = gmllctMultiCurve, K = gmllctCompositeCurve;
  struct Fall {
    TGMLLineCurveTypeSet set;
    const char* eine;
    const char* verkettet;
    const char* getrennt;
    const char* keine;
  };
  const Fall faelle[] = {
      {{C}, "gml:Curve", nullptr, nullptr, nullptr},
      {{M}, "gml:MultiCurve", "gml:MultiCurve", "gml:MultiCurve", "gml:MultiCurve"},
      {{C, M}, "gml:Curve", "gml:MultiCurve", "gml:MultiCurve", nullptr},
      {{K}, "gml:CompositeCurve", "gml:CompositeCurve", nullptr, "gml:CompositeCurve"},
      {{C, K}, "gml:Curve", "gml:CompositeCurve", nullptr, nullptr},
      {{M, K}, "gml:CompositeCurve", "gml:CompositeCurve", "gml:MultiCurve", "gml:CompositeCurve"},
      {{C, M, K}, "gml:Curve", "gml:CompositeCurve", "gml:MultiCurve", nullptr},
  };
  for (const Fall& f : faelle) {
    for (int art = 0; art < 4; ++art) {
      Export x;
      if (art == 0) x.o->LinieAdd(x.L({0, 0}, {10, 0}));
      if (art == 1) {
        x.o->LinieAdd(x.L({0, 0}, {10, 0}));
        // Start and end are different points 0.0005 apart, yet close enough to count as chained.
        TGrafikContainerLinie* zweite = x.L({10.0005L, 0}, {10, 10});  // within 9e-4: chained
        x.o->LinieAdd(zweite);
      }
      if (art == 2) {
        x.o->LinieAdd(x.L({0, 0}, {10, 0}));
        x.o->LinieAdd(x.L({20, 0}, {30, 0}));
      }
      const char* erwartet = art == 0 ? f.eine : art == 1 ? f.verkettet : art == 2 ? f.getrennt : f.keine;
      TGrafikContainerNASExport exp(&x.c, qvtADV71);
      // The return value must match whether an element is expected.
      EXPECT_EQ(exp.ExportLinien(x.root, kUTM, f.set, true, nullptr), erwartet != nullptr) << art;
      const TQVTXMLElement* g = x.Geometrie();
      if (erwartet == nullptr) {
        EXPECT_EQ(g, nullptr) << art;
        continue;
      }
      ASSERT_NE(g, nullptr) << art;
      EXPECT_EQ(g->sElementName, erwartet) << art;
      if (RawBytes(erwartet) == "gml:Curve") {
        EXPECT_EQ(g->GetChild(0)->sElementName, "gml:segments");
        EXPECT_EQ(g->GetChild(0)->GetChild(0)->sElementName, "gml:LineStringSegment");
      } else {
        // Multi and composite curves hold one curveMember per line: 1 and 2 here, or 0 when
        // written with no line at all.
        EXPECT_EQ(Zaehlen(g, "gml:curveMember"), art == 3 ? 0 : art == 0 ? 1 : 2) << art;
      }
    }
  }
}

// The parcel is exported, turned into text, parsed back and imported into a second container with
// no preset system. Everything must survive the text form.
TEST(GMLExport, RoundTripOfParcelWithArcAndHole) {
  Export x;
  const Pt bogen{456820, 5400010};
  auto f = std::make_unique<TGrafikContainerFlaeche>();
  TGrafikContainerLinieListe* u = f->GetUmring();
  u->Add(x.L({456800, 5400000}, {456810, 5400000}));
  // The arc point (456820, 5400010) lies 10 east of the chord's midpoint, which makes a half
  // circle of radius 10.
  u->Add(x.L({456810, 5400000}, {456810, 5400020}, &bogen));  // bulges to the east
  u->Add(x.L({456810, 5400020}, {456800, 5400020}));
  u->Add(x.L({456800, 5400020}, {456800, 5400000}));
  x.Ring(f->AussparungAdd(), {{456802, 5400005}, {456806, 5400005}, {456806, 5400009}, {456802, 5400009}});
  x.o->FlaecheAdd(std::move(f));
  // The area is taken before the export, as the reference for the reimport.
  const Extended flaeche = x.o->FlaecheGet(0)->GetUmring()->Flaeche();

  TGrafikContainerNASExport exp(&x.c, qvtADV71);
  ASSERT_TRUE(exp.ExportUmring(x.root, kUTM, true, nullptr));
  const RawBytes text = x.Text();
  auto zurueck = MakeTERAXXMLObjektFromString(text);
  ASSERT_NE(zurueck, nullptr) << text;

  TGrafikContainer c;
  TGrafikContainerObjekt* o = c.ObjektFind("R", true, gctDefinition);
  // The empty system makes the zone come from the exported srsName.
  TGrafikContainerNASImport imp(&c, nullptr, "");
  imp.GMLInterpret(o, zurueck->GetRoot());
  ASSERT_EQ(o->GetFlaecheCount(), 1);
  const TGrafikContainerFlaeche* g = o->FlaecheGet(0);
  ASSERT_EQ(g->GetUmring()->Count(), 4);
  ASSERT_EQ(g->GetAussparungCount(), 1);
  EXPECT_EQ(g->AussparungGet(0)->Count(), 4);
  const TGrafikContainerLinie* arc = g->GetUmring()->LinieGet(1);
  ASSERT_NE(arc->GetBogen(), nullptr);
  EXPECT_NEAR(static_cast<double>(arc->GetBogen()->GetR()), 32456820, 1e-9);
  EXPECT_EQ(arc->GetAnfang(), g->GetUmring()->LinieGet(0)->GetEnde());  // shared points
  EXPECT_NEAR(static_cast<double>(g->GetUmring()->Flaeche()), static_cast<double>(flaeche), 1e-6);
  // The hole is a 4 by 4 square, area 16.
  EXPECT_NEAR(static_cast<double>(g->AussparungGet(0)->Flaeche()), 16, 1e-6);
  EXPECT_EQ(c.GetSystemLage(), kUTM);
  // The hole keeps its place: a point in it is outside the area.
  EXPECT_FALSE(o->PunktFlaechenTest(32456804, 5400007));
  // 456815 lies east of the chord at 456810 but inside the half circle, so this only holds if the
  // arc came back as an arc.
  EXPECT_TRUE(o->PunktFlaechenTest(32456815, 5400010));
}

// ---- Coordinates out of range --------------------------------------------------------------

// Found by fuzzing: a circle of a curve whose easting has 45 digits. An object whose GML holds
// a coordinate outside any survey range (a billion metres) is refused as a whole, so nothing
// out of range reaches the container, the export or its box.
TEST(GMLImport, CoordinatesOutOfRangeRefuseTheObject) {
  // QVT_SOURCE_DIR locates the fixture. A missing file reads as empty and is caught next;
  // otherwise it would pass, since refusal is the expected outcome.
  const RawBytes fuzzFund =
      LeseDatei(std::filesystem::path(QVT_SOURCE_DIR) / "datasources/tests/fixtures/kreis-45-ziffern.gml");
  ASSERT_FALSE(fuzzFund.empty());
  struct Fall {
    RawBytes gml;
    bool angenommen;
  };
  const RawBytes surface = "<gml:Surface srsName=\"" + RawBytes(kUTM) +
                           "\"><gml:patches><gml:PolygonPatch><gml:exterior>"
                           "<gml:LinearRing><gml:posList>";
  const RawBytes surfaceEnde =
      "</gml:posList></gml:LinearRing></gml:exterior></gml:PolygonPatch></gml:patches></gml:Surface>";
  // In these cases a northing of 1000000000 is refused and -999999999.5 is taken.
  const Fall faelle[] = {
      {fuzzFund, false},
      {Kurve("<gml:LineStringSegment><gml:posList>0 0 10 0 -1e12 5</gml:posList></gml:LineStringSegment>"), false},
      {Kurve("<gml:LineStringSegment><gml:pos>0 0</gml:pos><gml:pos>10 2.5E14</gml:pos></gml:LineStringSegment>"),
       false},
      {Kurve("<gml:Arc><gml:posList>0 0 1 1 2 1000000000</gml:posList></gml:Arc>"), false},
      {surface + "0 0 10 0 10 10 0 0 99999999999999999999 0" + surfaceEnde, false},
      // Large but sane: a northing near the pole, an easting with its zone.
      {surface + "0 0 999999 0 999999 9999999.999 0 0" + surfaceEnde, true},
      {Kurve("<gml:Arc><gml:posList>0 0 1 1 2 -999999999.5</gml:posList></gml:Arc>"), true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.gml);
    Import x(f.gml);
    // An object counts as taken when it got any line or area. A refused one gets neither, even
    // when valid positions came before the bad one.
    EXPECT_EQ(x.o->GetLinieCount() + x.o->GetFlaecheCount() > 0, f.angenommen);
    // Written back, the box holds what was taken, nothing else.
    auto out = MakeTERAXXMLObjekt();
    TQVTXMLElement* root = TERAXObjektAnlegen(out.get(), "moxtBasis:AX_Flurstueck", u"DEBY0000000000AB");
    TGrafikContainerNASExport exp(&x.c, qvtADV71);
    // Either export may apply. For a refused object both must fail, because nothing was stored.
    const bool geschrieben =
        exp.ExportUmring(root, kUTM, false, x.o) ||
        exp.ExportLinien(root, kUTM, TGMLLineCurveTypeSet{gmllctCurve, gmllctMultiCurve, gmllctCompositeCurve}, false,
                         x.o);
    EXPECT_EQ(geschrieben, f.angenommen);
  }
}

// The box of a document is made of the positions in range; the others do not count.
TEST(GMLExport, BoundingBoxSkipsPositionsOutOfRange) {
  // The posList carries srsName itself. Its positions are (10,20), one with a 45-digit easting and
  // northing 30, then (12,-1e300) and (15,25).
  auto xml = Dokument("<gml:Curve><gml:segments><gml:LineStringSegment><gml:posList srsName=\"" + RawBytes(kUTM) +
                      "\">10 20 123456789012345678901234567890123456789012345 30 12 -1e300 15 25"
                      "</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve>");
  ASSERT_NE(xml, nullptr);
  TQVTXMLElement* root = xml->GetRoot();
  ASSERT_TRUE(GMLBoundingBoxBerechnen(root));
  // Whole positions are skipped: the northing 30 goes with its bad easting, so the top is 25. The
  // -1e300 takes 12 out, but 12 lies between 10 and 15 anyway.
  EXPECT_EQ(ExportBox(root), std::vector<int>({32000010, 32000015, 20, 25}));
}

// ---- Deep nesting --------------------------------------------------------------------------

// A ring holding 200,000 nested elements, the deepest with one more position: reading the
// geometry, checking its coordinates and computing the boxes walk it to the bottom without
// running out of stack. The document is read once; the deepest position is then changed.
TEST(GMLImport, RingNestedDeepReadsToTheBottom) {
  constexpr int cTiefe = 200000;
  RawBytes gml = "<gml:Polygon srsName=\"" + RawBytes(kUTM) +
                 "\"><gml:exterior><gml:LinearRing><gml:posList>0 0 100 0 100 100 0 100 0 0</gml:posList>";
  // Each <a></a> pair adds seven characters.
  gml.reserve(gml.size() + cTiefe * 7 + 200);
  for (int i = 0; i < cTiefe; ++i) gml += "<a>";
  gml += "<gml:pos>250 -40</gml:pos>";
  for (int i = 0; i < cTiefe; ++i) gml += "</a>";
  gml += "</gml:LinearRing></gml:exterior></gml:Polygon>";
  const std::unique_ptr<TQVTXML> xml = Dokument(gml);
  ASSERT_NE(xml, nullptr);
  TQVTXMLElement* root = xml->GetRoot();
  // Below position come Polygon, exterior and LinearRing. The ring's child 1 is the first <a>
  // after the posList, and from there the loop follows the single chain down.
  TQVTXMLElement* unten = root->ChildFind(cElementPosition)->GetChild(0)->GetChild(0)->GetChild(0)->GetChild(1);
  while (unten->GetChildCount() > 0) unten = unten->GetChild(0);
  ASSERT_EQ(unten->sElementName, "gml:pos");

  struct Fall {
    RawBytes sUnten;
    int iFlaechen;
    std::vector<int> box;  // left, right, bottom, top of the export box
  };
  // With 250 -40, the ring gains a corner that widens the box to 250 east and -40 south. This box
  // includes the zone.
  const Fall faelle[] = {
      {"250 -40", 1, {32000000, 32000250, -40, 100}},
      {"250 1e15", 0, {32000000, 32000100, 0, 100}},  // refused as a whole; the box skips it
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.sUnten);
    // Only the text changes, so the deep document is parsed once for both cases.
    unten->tValue.AnsiStringSet(f.sUnten);
    TGrafikContainer c;
    TGrafikContainerObjekt* o = c.ObjektFind("DEBY0000000000AB", true, gctDefinition);
    TGrafikContainerNASImport(&c, nullptr, kUTM).GMLInterpret(o, root);
    EXPECT_EQ(o->GetFlaecheCount(), f.iFlaechen);

    ASSERT_TRUE(GMLBoundingBoxBerechnen(root));
    EXPECT_EQ(ExportBox(root), f.box);
  }
  // The box of the object's own reading walks to the bottom as well.
  unten->tValue.AnsiStringSet("250 -40");
  // This box is computed without the zone, 0 to 250, unlike GMLBoundingBoxBerechnen above, which
  // gives 32000000 to 32000250.
  ASSERT_TRUE(PositionGrenzenBerechnen(root));
  int l = 0, r = 0, u = 0, b = 0;
  // The arguments are again left, bottom, right, top.
  ASSERT_TRUE(PositionGrenzenGet(root, l, u, r, b));
  EXPECT_EQ(std::vector<int>({l, r, u, b}), std::vector<int>({0, 250, -40, 100}));
}

namespace {

// Everything an import leaves in the container, each number to the last bit.
std::string Inhalt(const TGrafikContainer& c, const TGrafikContainerObjekt* o) {
  // Records the system, every coordinate of areas and holes, the object's line ends and the box,
  // each as a %La hexadecimal float. Two imports compare equal only when every number is
  // bit-identical.
  std::string s = "system " + c.GetSystemLage() + "\n";
  char puffer[64];
  auto zahl = [&](Extended x) {
    std::snprintf(puffer, sizeof puffer, " %La", x);
    s += puffer;
  };
  auto linien = [&](const TGrafikContainerLinieListe* l) {
    for (const TGrafikContainerLinie* x : *l) {
      // A straight line has no arc point, so null is skipped.
      for (const TGrafikContainerPunkt* p : {x->GetAnfang(), x->GetEnde(), x->GetBogen()})
        if (p != nullptr) {
          zahl(p->GetR());
          zahl(p->GetH());
        }
      s += ";";
    }
    s += "\n";
  };
  for (int i = 0; i < o->GetFlaecheCount(); ++i) {
    linien(o->FlaecheGet(i)->GetUmring());
    for (int k = 0; k < o->FlaecheGet(i)->GetAussparungCount(); ++k) linien(o->FlaecheGet(i)->AussparungGet(k));
  }
  for (int i = 0; i < o->GetLinieCount(); ++i) {
    // For the object's own lines, only the start easting and the end northing are recorded.
    zahl(o->LinieGet(i)->GetAnfang()->GetR());
    zahl(o->LinieGet(i)->GetEnde()->GetH());
  }
  // The box is only read from a valid object.
  if (o->IsValid()) {
    for (Extended x : {o->GetBUR(), o->GetBUH(), o->GetBOR(), o->GetBOH()}) zahl(x);
  }
  return s;
}

}  // namespace

// The numbers an import keeps for an object are read back as the texts would be read in any
// later container: the zone of the system met there, the dimension, refused coordinates.
TEST(GMLImport, KeptPositionsReadAsTheirTexts) {
  // Each case imports once while a store is filled. It then reads the same document twice into
  // fresh containers, with and without the store, and both results must match to the last bit.
  const RawBytes ring = "<gml:LinearRing><gml:posList>456000.5 5400000.25 456100 5400000 456100.125 5400100 "
                        "456000.5 5400000.25</gml:posList></gml:LinearRing>";
  const RawBytes ohneSystem = "<gml:Polygon><gml:exterior>" + ring + "</gml:exterior></gml:Polygon>";
  struct Fall {
    RawBytes gml;
    const char* vorher;  // the system of the container the numbers are kept from
    const char* danach;  // and of the one they are read into again
  };
  const Fall faelle[] = {
      {ohneSystem, kUTM, kUTM},
      {ohneSystem, kUTM, "urn:adv:crs:ETRS89_UTM33"},
      {ohneSystem, "urn:adv:crs:ETRS89_UTM33", kUTM},
      {"<gml:Polygon srsName=\"" + RawBytes(kUTM) + "\"><gml:exterior>" + ring + "</gml:exterior></gml:Polygon>",
       "urn:adv:crs:ETRS89_UTM33", kUTM},
      {Kurve("<gml:LineStringSegment><gml:posList srsDimension=\"3\">1 2 3 4 5 6 7.5 8.25 9</gml:posList>"
             "</gml:LineStringSegment><gml:Arc><gml:posList>0 0 1 1 2 0</gml:posList></gml:Arc>"),
       kUTM, kUTM},
      {Kurve("<gml:LineStringSegment><gml:posList>0 0 10 0 -1e12 5</gml:posList></gml:LineStringSegment>"), kUTM,
       kUTM},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.gml + " / " + f.vorher + " -> " + f.danach);
    auto xml = Dokument(f.gml);
    ASSERT_NE(xml, nullptr);
    TGMLPositionsspeicher speicher;
    {
      // The container and import of the filling pass end at this scope. Only the store outlives
      // them.
      TGrafikContainer c;
      c.SetSystemLage(f.vorher);
      TGrafikContainerNASImport imp(&c, nullptr, f.vorher);
      imp.PositionsspeicherFuellen(&speicher);
      imp.GMLInterpret(c.ObjektFind("A", true, gctDefinition), xml->GetRoot());
    }
    EXPECT_FALSE(speicher.IsEmpty());
    auto lesen = [&](const TGMLPositionsspeicher* s) {
      TGrafikContainer c;
      c.SetSystemLage(f.danach);
      TGrafikContainerObjekt* o = c.ObjektFind("A", true, gctDefinition);
      TGrafikContainerNASImport imp(&c, nullptr, f.danach);
      imp.PositionsspeicherLesen(s);
      imp.GMLInterpret(o, xml->GetRoot());
      return Inhalt(c, o);
    };
    // Reading without a store gives the reference.
    const std::string ohne = lesen(nullptr);
    EXPECT_EQ(lesen(&speicher), ohne);
    // The kept numbers, not the text, are what is read: a text changed afterwards is not seen.
    if (&f == &faelle[0]) {
      TQVTXMLElement* r = xml->GetRoot()->ChildFind(
          std::vector<RawBytes>{cElementPosition, "gml:Polygon", "gml:exterior", "gml:LinearRing"}, false);
      ASSERT_NE(r, nullptr);
      // Replaces the outer ring's positions in the text.
      ASSERT_TRUE(r->ChildValueSet("gml:posList", RawBytes("0 0 1 0 1 1 0 0")));
      EXPECT_NE(lesen(nullptr), ohne);
      EXPECT_EQ(lesen(&speicher), ohne);
    }
  }
}
