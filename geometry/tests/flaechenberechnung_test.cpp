#include "geometry/flaechenberechnung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct P {
  Extended R, H, Radius;
};

Extended Flaeche(const std::vector<P>& punkte, int nks = 3) {
  TFlaechenberechnung f(nks);
  for (const P& p : punkte) f.Add(p.R, p.H, p.Radius);
  return f.Flaeche();
}

constexpr Extended kPi = 3.141592653589793238462643383279502884L;

}  // namespace

TEST(Flaechenberechnung, StraightOutlines) {
  EXPECT_NEAR(Flaeche({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}), 1, 1e-12);
  EXPECT_NEAR(Flaeche({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}), -1, 1e-12);
  // Large coordinates as in a survey system.
  EXPECT_NEAR(Flaeche({{32500000, 5600000, 0}, {32500000, 5600030, 0}, {32500020, 5600030, 0},
                       {32500020, 5600000, 0}, {32500000, 5600000, 0}}),
              600, 1e-6);
  // Rounded to the decimals first: 0.0004 vanishes at 3 decimals.
  EXPECT_NEAR(Flaeche({{0, 0, 0}, {0, 1.0004, 0}, {1, 1.0004, 0}, {1, 0, 0}, {0, 0, 0}}), 1, 1e-12);
}

TEST(Flaechenberechnung, UnusableInputGivesUndefined) {
  EXPECT_EQ(Flaeche({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}), 1e30L);  // not closed
  EXPECT_EQ(Flaeche({{0, 0, 0}, {0, 1, 0}}), 1e30L);
  EXPECT_EQ(Flaeche({}), 1e30L);
  EXPECT_EQ(Flaeche({{0, 0, 1}, {0, 2, 0}, {0, 0, 0}}), 1e30L);    // arc ending at the first point
  EXPECT_EQ(Flaeche({{0, 0, 0}, {0, 2, 0.9}, {0, 0, 0}}), 1e30L);  // radius too small for the chord
}

TEST(Flaechenberechnung, ArcSegments) {
  // Half disc west of the chord (0,0)-(0,2).
  EXPECT_NEAR(Flaeche({{0, 0, 0}, {0, 2, 1}, {0, 0, 0}}), kPi / 2, 1e-12);
  // A negative radius subtracts the segment.
  EXPECT_NEAR(Flaeche({{0, 0, 0}, {0, 2, -1}, {0, 0, 0}}), -kPi / 2, 1e-12);
  // A chord a hair longer than the diameter is accepted as the diameter.
  EXPECT_NEAR(Flaeche({{0, 0, 0}, {0, 2.000004, 1}, {0, 0, 0}}, 3), kPi / 2, 1e-12);
  // Unit square with its north edge bulging out by a segment of radius 1 over the chord 1:
  // alpha = 2 asin(1/2) = pi/3, segment = (pi/3 - sin(pi/3)) / 2.
  const Extended segment = (kPi / 3 - std::sin(kPi / 3)) / 2;
  EXPECT_NEAR(Flaeche({{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, {1, 0, 0}, {0, 0, 0}}), 1 + segment, 1e-12);
  EXPECT_NEAR(Flaeche({{0, 0, 0}, {0, 1, 0}, {1, 1, -1}, {1, 0, 0}, {0, 0, 0}}), 1 - segment, 1e-12);
  // An invalid radius is a straight edge.
  EXPECT_NEAR(Flaeche({{0, 0, 0}, {0, 1, 0}, {1, 1, 1e30L}, {1, 0, 0}, {0, 0, 0}}), 1, 1e-12);
}
