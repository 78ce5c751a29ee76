/*
 * Tests for the graphics container: point lookup inside a small matching window with type
 * upgrading, case-sensitive object lookup, nearest-point search and the container's ownership of
 * what it creates. Further checks cover text defaults and validity, and moving points, texts,
 * objects and lines through a transformation subclass whose hook may refuse a coordinate pair.
 */
#include "geometry/grafikcontainer.h"

#include <gtest/gtest.h>

namespace {

// The value the getters report for an unset coordinate, as the default and transformation checks
// below expect.
constexpr Extended kU = 1e30L;

// Moves every point by (100, 200); refuses points east of 1000.
class Verschiebung : public TGrafikContainerTransformation {
 protected:
  // Returning false marks the pair as refused; an east value of 2000 therefore makes a text's
  // transformation report failure.
  bool PunktTransformieren(Extended& eR, Extended& eH) override {
    if (eR > 1000) return false;
    eR += 100;
    eH += 200;
    return true;
  }
};

}  // namespace

TEST(GrafikContainer, PointFindWindowAndTypes) {
  TGrafikContainer c;
  TGrafikContainerPunkt* p = c.PunktFind(100, 200, true, gctDefinition);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetID(), "");
  // A query 5e-5 away still matches, while 1e-4 away does not, so the window's half-width lies
  // between those two values on each axis.
  EXPECT_EQ(c.PunktFind(100.00005L, 200, false, gctDefinition), p);
  EXPECT_EQ(c.PunktFind(100.00005L, 199.99995L, false, gctDefinition), p);
  EXPECT_EQ(c.PunktFind(100.0001L, 200, false, gctDefinition), nullptr);
  EXPECT_EQ(c.GetPunktCount(), 1);
  // A point created just outside the window keeps its exact coordinates and is not snapped to the
  // neighbour.
  TGrafikContainerPunkt* q = c.PunktFind(100.0001L, 200, true, gctAusgestaltung);
  EXPECT_NE(q, p);
  EXPECT_EQ(q->GetR(), 100.0001L);  // unrounded
  EXPECT_EQ(c.GetPunktCount(), 2);

  // An arc point that is also a vertex becomes a vertex; never the other way round.
  TGrafikContainerPunkt* b = c.PunktFind(0, 0, true, gctBogen);
  EXPECT_EQ(c.PunktFind(0, 0, false, gctBogen)->GetTyp(), gctBogen);
  // Lower-ranking lookups leave the arc type alone; only the definition lookup below upgrades it,
  // in place and under the same pointer.
  EXPECT_EQ(c.PunktFind(0, 0, false, gctDefinitionInfo)->GetTyp(), gctBogen);
  EXPECT_EQ(c.PunktFind(0, 0, false, gctDefinition), b);
  EXPECT_EQ(b->GetTyp(), gctDefinition);
  EXPECT_EQ(c.PunktFind(0, 0, false, gctBogen)->GetTyp(), gctDefinition);
  TGrafikContainerPunkt* a = c.PunktFind(5, 5, true, gctBogen);
  c.PunktFind(5, 5, true, gctAusgestaltung);
  // A design lookup upgrades an arc point as well.
  EXPECT_EQ(a->GetTyp(), gctAusgestaltung);
}

TEST(GrafikContainer, ObjectFindAndGet) {
  TGrafikContainer c;
  EXPECT_EQ(c.ObjektFind("DEBYabc", false, gctDefinition), nullptr);
  TGrafikContainerObjekt* o = c.ObjektFind("DEBYabc", true, gctDefinitionInfo);
  EXPECT_EQ(o->GetTyp(), gctDefinitionInfo);
  EXPECT_EQ(c.ObjektFind("DEBYabc", true, gctDefinition), o);
  EXPECT_EQ(c.ObjektFind("DEBYABC", false, gctDefinition), nullptr);  // case matters
  EXPECT_EQ(c.GetObjektCount(), 1);
  EXPECT_EQ(c.ObjektGet(0), o);
  EXPECT_EQ(c.ObjektGet(1), nullptr);
  EXPECT_EQ(c.ObjektGet(-1), nullptr);
}

TEST(GrafikContainer, NearestPoint) {
  TGrafikContainer c;
  EXPECT_EQ(c.PunktNearest(0, 0), nullptr);
  TGrafikContainerPunkt* ost = c.PunktFind(1, 0, true, gctDefinition);
  TGrafikContainerPunkt* west = c.PunktFind(-1, 0, true, gctDefinition);
  TGrafikContainerPunkt* fern = c.PunktFind(5, 5, true, gctDefinition);
  // Both east and west points lie at distance 1, so the first one created wins the tie.
  EXPECT_EQ(c.PunktNearest(0, 0), ost);  // a tie goes to the first
  EXPECT_EQ(c.PunktNearest(-0.5, 3), west);
  EXPECT_EQ(c.PunktNearest(4, 4), fern);
}

TEST(GrafikContainer, OwnsEverythingAndFreesItOnce) {
  // Run under the address sanitizer: nothing leaks, nothing is freed twice.
  auto c = std::make_unique<TGrafikContainer>();
  TGrafikContainerObjekt* o = c->ObjektFind("a", true, gctDefinition);
  auto l = std::make_unique<TGrafikContainerLinie>("l", gctDefinition);
  l->SetAnfang(c->PunktFind(0, 0, true, gctDefinition));
  l->SetEnde(c->PunktFind(1, 0, true, gctDefinition));
  TGrafikContainerLinie* linie = c->LinieAdd(std::move(l));
  // A null line is rejected and not counted, so the container still holds one line.
  EXPECT_EQ(c->LinieAdd(nullptr), nullptr);
  o->LinieAdd(linie);
  auto f = std::make_unique<TGrafikContainerFlaeche>();
  f->GetUmring()->Add(linie);
  o->FlaecheAdd(std::move(f));
  TGrafikContainerText* t = c->TextAdd(std::make_unique<TGrafikContainerText>("t", gctAusgestaltung));
  o->TextAdd(t);
  EXPECT_EQ(c->GetLinieCount(), 1);
  EXPECT_EQ(c->GetTextCount(), 1);
  EXPECT_EQ(o->GetTextCount(), 1);
  // The line is referenced twice: once through the object's link and once through the area ring.
  EXPECT_EQ(linie->GetObjektCount(), 2);
  // Destroying the container releases its points, lines, texts and objects, and the area owned by
  // the object.
  c.reset();
}

TEST(GrafikContainer, TextDefaultsAndValidity) {
  TGrafikContainerText t("", gctAusgestaltung);
  EXPECT_FALSE(t.IsValid());
  EXPECT_EQ(t.GetBR(), kU);
  EXPECT_EQ(t.GetWinkel(), 0);
  EXPECT_EQ(t.GetSkalierung(), kU);
  EXPECT_EQ(t.GetHorizontal(), gctahLinks);
  EXPECT_EQ(t.GetVertikal(), gctavMitte);
  EXPECT_FALSE(t.GetDurchgestrichen());
  EXPECT_TRUE(t.GetText().IsNull());
  t.SetR(1);
  // A text counts as valid only once both its east and north values are set.
  EXPECT_FALSE(t.IsValid());
  t.SetH(2);
  EXPECT_TRUE(t.IsValid());
}

TEST(GrafikContainer, Transformation) {
  Verschiebung v;
  TGrafikContainerTransformation basis;
  Extended r = 1, h = 2;
  EXPECT_FALSE(basis.Transformation(r, h));
  r = kU;
  // The base hook refuses every defined pair, but a pair holding the unset value is passed through
  // and counts as success.
  EXPECT_TRUE(basis.Transformation(r, h));  // invalid values pass unchanged
  EXPECT_EQ(r, kU);

  TGrafikContainerPunkt p("", gctDefinition);
  p.SetR(1);
  p.SetH(2);
  EXPECT_TRUE(p.Transformation(&v));
  EXPECT_EQ(p.GetR(), 101);
  EXPECT_EQ(p.GetH(), 202);
  EXPECT_FALSE(p.Transformation(&basis));

  // A text: both position and reference point, and only True when both succeed.
  TGrafikContainerText t("", gctAusgestaltung);
  t.SetR(5);
  t.SetH(5);
  t.SetBR(2000);
  t.SetBH(0);
  // The position is moved even though the reference point is refused; nothing is rolled back.
  EXPECT_FALSE(t.Transformation(&v));
  EXPECT_EQ(t.GetR(), 105);
  EXPECT_EQ(t.GetBR(), 2000);

  // An object: box corners and reference point; the undefined box of a fresh object passes.
  TGrafikContainerObjekt o("o", gctDefinition);
  EXPECT_TRUE(o.Transformation(&v));
  o.BoundingBoxAdd(0, 0);
  o.BoundingBoxAdd(10, 20);
  EXPECT_TRUE(o.Transformation(&v));
  EXPECT_EQ(o.GetBUR(), 100);
  EXPECT_EQ(o.GetBOH(), 220);
  EXPECT_EQ(o.GetSR(), 105);
  // The box (0,0)-(10,20) is shifted to (100,200)-(110,220), and the reference point, the old
  // centre (5,10), is shifted to (105,210).
  EXPECT_EQ(o.GetSH(), 210);

  TGrafikContainerLinie l("", gctDefinition);
  EXPECT_TRUE(l.Transformation(&v));  // lines have no coordinates of their own
}
