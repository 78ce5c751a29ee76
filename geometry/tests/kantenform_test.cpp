/*
 * Tests reading an object's areas into edges and the two quick decisions between such edge forms:
 * whether two areas clearly overlap and whether they are clearly apart. Each Form draws one area
 * into its own Zeichner and reads it. Every case is checked with both argument orders, because
 * both answers must not depend on which form comes first. Cases where both answers are false are
 * the undecided middle: slivers and corners a few millimetres over the edge. The last test covers
 * TArbeitsliste.
 */
#include "geometry/kantenform.h"

#include <gtest/gtest.h>

#include "geometry/arbeitsliste.h"
#include "geometry/tests/zeichner.h"

using namespace testgeo;

namespace {

// Margin for KlarUeberlappend: a common strip 0.2 wide (99.8 to 100) is narrower than it and not
// counted as a clear overlap, while a ten-metre strip is.
constexpr double kAbstand = 0.25;

// The edge form of one area (with holes) drawn into its own container.
struct Form {
  Zeichner z;
  TKantenform k;
  explicit Form(const std::vector<Pt>& umring, const std::vector<std::vector<Pt>>& loecher = {}) {
    EXPECT_TRUE(k.Lesen(z.FlaechenObjekt("X", umring, loecher)));
  }
};

}  // namespace

TEST(Kantenform, OnlyClosedStraightAreasAreRead) {
  TKantenform k;
  {
    Zeichner z;
    TGrafikContainerObjekt* o = z.FlaechenObjekt("X", Rechteck(0, 0, 10, 10), {Rechteck(2, 2, 4, 4)});
    EXPECT_TRUE(k.Lesen(o));
    // Four outer edges plus four hole edges: holes count as edges too.
    EXPECT_EQ(k.GetKantenCount(), 8);
    // A free line beside the area.
    o->LinieAdd(z.L({20, 20}, {30, 30}));
    // A free line beside the area makes reading fail.
    EXPECT_FALSE(k.Lesen(o));
    // After that failure the form is invalid, even though the earlier read of the same object
    // succeeded.
    EXPECT_FALSE(k.IsValid());
  }
  {
    Zeichner z;
    TGrafikContainerObjekt* o = z.Objekt("X");
    auto f = std::make_unique<TGrafikContainerFlaeche>();
    f->GetUmring()->Add(z.L({0, 0}, {10, 0}));
    f->GetUmring()->Add(z.B({10, 0}, {5, 5}, {0, 0}));
    o->FlaecheAdd(std::move(f));
    EXPECT_FALSE(k.Lesen(o)) << "an arc";
  }
  {
    Zeichner z;
    TGrafikContainerObjekt* o = z.Objekt("X");
    auto f = std::make_unique<TGrafikContainerFlaeche>();
    f->GetUmring()->Add(z.L({0, 0}, {10, 0}));
    f->GetUmring()->Add(z.L({10, 0}, {10, 10}));
    o->FlaecheAdd(std::move(f));
    EXPECT_FALSE(k.Lesen(o)) << "an open ring";
  }
  {
    // A closed ring whose edges do not follow one another end to start.
    Zeichner z;
    TGrafikContainerObjekt* o = z.Objekt("X");
    auto f = std::make_unique<TGrafikContainerFlaeche>();
    f->GetUmring()->Add(z.L({0, 0}, {10, 0}));
    // This edge is listed out of order, yet the ring is accepted: only a closed ring of straight
    // lines is needed.
    f->GetUmring()->Add(z.L({0, 10}, {10, 10}));
    f->GetUmring()->Add(z.L({10, 0}, {10, 10}));
    f->GetUmring()->Add(z.L({0, 0}, {0, 10}));
    o->FlaecheAdd(std::move(f));
    EXPECT_TRUE(k.Lesen(o)) << "a closed ring in another order";
    EXPECT_EQ(k.GetKantenCount(), 4);
  }
  Zeichner z;
  // An object without an area is refused, just as a null object is.
  EXPECT_FALSE(k.Lesen(z.Objekt("X"))) << "no area";
  EXPECT_FALSE(k.Lesen(nullptr));
}

TEST(Kantenform, PlainOverlapAndPlainlyApartAreFoundAndNothingElse) {
  const Form parzelle(Rechteck(0, 0, 100, 100));
  struct {
    const char* name;
    std::vector<Pt> umring;
    std::vector<std::vector<Pt>> loecher;
    bool klar;
    bool getrennt;
  } const kFaelle[] = {
      {"overlapping a corner", Rechteck(50, 50, 150, 150), {}, true, false},
      {"inside", Rechteck(10, 20, 30, 60), {}, true, false},
      {"covering it", Rechteck(-10, -10, 110, 110), {}, true, false},
      {"the same outline", Rechteck(0, 0, 100, 100), {}, true, false},
      {"a strip ten metres wide over the edge", Rechteck(90, 0, 200, 100), {}, true, false},
      {"a triangle over the edge", {{90, 40}, {150, 50}, {90, 60}}, {}, true, false},
      {"with a hole inside the parcel", Rechteck(-50, -50, 150, 150), {Rechteck(20, 20, 80, 80)}, true, false},
      {"the parcel lies in its hole", Rechteck(-50, -50, 150, 150), {Rechteck(-10, -10, 110, 110)}, false, true},
      {"the parcel fills its hole", Rechteck(-50, -50, 150, 150), {Rechteck(0, 0, 100, 100)}, false, true},
      {"a sliver narrower than the margin", Rechteck(99.8, 0, 200, 100), {}, false, false},
      {"a sliver of two millimetres", Rechteck(99.998, 0, 200, 100), {}, false, false},
      {"half a millimetre apart or over", {{100.0005, 0}, {200, 0}, {200, 100}, {99.9995, 100}}, {}, false, true},
      {"touching along an edge", Rechteck(100, 0, 200, 100), {}, false, true},
      {"along part of an edge", Rechteck(100, 20, 200, 70), {}, false, true},
      {"touching at a corner", Rechteck(100, 100, 200, 200), {}, false, true},
      {"a corner on the edge", {{100, 50}, {150, 0}, {150, 100}}, {}, false, true},
      {"a corner two millimetres over the edge", {{99.998, 50}, {150, 0}, {150, 100}}, {}, false, false},
      {"far outside", Rechteck(300, 300, 400, 400), {}, false, true},
  };
  for (const auto& f : kFaelle) {
    const Form kandidat(f.umring, f.loecher);
    // For every case, klar and getrennt are never both true. "Half a millimetre apart or over"
    // still counts as apart: its edge crosses x = 100 by only 0.0005 at one end.
    EXPECT_EQ(TKantenform::KlarUeberlappend(kandidat.k, parzelle.k, kAbstand), f.klar) << f.name;
    EXPECT_EQ(TKantenform::KlarUeberlappend(parzelle.k, kandidat.k, kAbstand), f.klar) << f.name;
    EXPECT_EQ(TKantenform::KlarGetrennt(kandidat.k, parzelle.k), f.getrennt) << f.name;
    EXPECT_EQ(TKantenform::KlarGetrennt(parzelle.k, kandidat.k), f.getrennt) << f.name;
  }
  // A default-constructed, empty form gives false to both questions.
  EXPECT_FALSE(TKantenform::KlarUeberlappend(parzelle.k, TKantenform(), kAbstand));
  EXPECT_FALSE(TKantenform::KlarGetrennt(parzelle.k, TKantenform()));
}

// The lists the tests keep per thread start empty for each call, and one grown for a very
// large form is given back afterwards instead of staying with the thread.
TEST(Kantenform, WorkingListsStartEmptyAndLargeOnesAreGivenBack) {
  std::vector<double> liste{1, 2, 3};
  {
    // Constructing the guard empties the list at once, so each use starts empty.
    const TArbeitsliste<double> frei(liste);
    EXPECT_TRUE(liste.empty());
    liste.assign(1000, 0.5);
  }
  // 1000 doubles are below the limit, so the capacity stays for the next use.
  EXPECT_GE(liste.capacity(), 1000u);  // small: kept for the next call
  {
    const TArbeitsliste<double> frei(liste);
    // cBehalten is in bytes: one double more than it holds makes the guard free the storage when
    // it is destroyed.
    liste.resize(TArbeitsliste<double>::cBehalten / sizeof(double) + 1);
  }
  EXPECT_EQ(liste.capacity(), 0u);
}
