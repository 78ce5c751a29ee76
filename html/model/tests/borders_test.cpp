/*
 * Checks DrawCssBorder and the colour shade helpers by painting onto a white 120x80 RGB32 image
 * and reading pixels back as 0x00BBGGRR values through At. Each fixture test gets a fresh image
 * from SetUp and calls Draw with an outer and an inner rectangle; the gap between them on each
 * side is that side's border width. The probes compare exact colours, so a change to shading, band
 * splitting or corner diagonals shows up as a one-pixel mismatch.
 */
#include "html/model/borders.h"

#include <gtest/gtest.h>

#include <QImage>

#include "html/model/colorreduce.h"

namespace {

// TColor keeps red in the low byte, as At builds it, so red is 0x0000FF and blue 0xFF0000.
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kGrey = 0x808080;
constexpr TColor kYellow = 0x00FFFF;

// The pixel as 0x00BBGGRR.
TColor At(const QImage& img, int x, int y) {
  const QRgb p = img.pixel(x, y);
  // Red goes to bits 0-7 and blue to bits 16-23, so a pure red pixel reads back as 0x0000FF and
  // compares equal to kRed.
  return static_cast<TColor>(qRed(p)) | (static_cast<TColor>(qGreen(p)) << 8) | (static_cast<TColor>(qBlue(p)) << 16);
}

class BorderTest : public testing::Test {
 protected:
  void SetUp() override {
    // ScreenColorsInit is called before any drawing, and the fill resets every pixel to kWhite so
    // probes that expect white see untouched background.
    ScreenColorsInit(32);
    img.fill(Qt::white);
  }
  void Draw(const QRect& outer, const QRect& inner, const TBorderColors& colors, const TBorderStyles& styles,
            TColor bg = clNone) {
    QPainter p(&img);
    // The painter is local and ends when Draw returns, so the image can be read right away; the
    // last argument is false in every call here.
    DrawCssBorder(p, outer, inner, colors, styles, bg, false);
  }
  static TBorderStyles All(BorderStyleType s) { return {s, s, s, s}; }
  static TBorderColors All(TColor c) { return {c, c, c, c}; }

  QImage img{120, 80, QImage::Format_RGB32};
};

TEST(BorderShadeTest, DarkerAndLighter) {
  // 0x80 is 128 per component: the darker shade gives 0x60 (96) and the lighter 0x93 (147), the
  // two values the 3-D style cases reuse.
  EXPECT_EQ(DarkerColor(kGrey), 0x606060u);
  EXPECT_EQ(LighterColor(kGrey), 0x939393u);
  EXPECT_EQ(LighterColor(0), 0u);
  EXPECT_EQ(LighterColor(0xF0E0D0), 0xFFFFEFu) << "components are limited to 255";
  EXPECT_EQ(DarkerColor(0x0A0B0C), 0x080809u);
  // a system colour is resolved first: the window colour is white
  EXPECT_EQ(DarkerColor(0xFF000005), 0xBFBFBFu);
}

TEST_F(BorderTest, SolidSidesOfOwnColourAndWidth) {
  // widths: left 1, top 2, right 3, bottom 4
  const QRect outer(10, 10, 60, 40);
  // Inner minus outer gives the widths: left 11-10=1, top 12-10=2, right 70-67=3, bottom 50-46=4.
  const QRect inner(11, 12, 56, 34);
  Draw(outer, inner, {kRed, kBlue, kYellow, kGrey}, All(bssSolid));
  struct Probe {
    int x, y;
    TColor expected;
  };
  // Each side is probed on its first and last painted pixel and on the white pixel just inside and
  // just outside it; the right side, for example, covers x 67 to 69.
  const Probe probes[] = {
      {10, 30, kRed},    {11, 30, kWhite},  {9, 30, kWhite},    // left
      {40, 10, kBlue},   {40, 11, kBlue},   {40, 12, kWhite},  {40, 9, kWhite},  // top
      {67, 30, kYellow}, {69, 30, kYellow}, {66, 30, kWhite}, {70, 30, kWhite},  // right
      {40, 46, kGrey},   {40, 49, kGrey},   {40, 45, kWhite},  {40, 50, kWhite},  // bottom
      {69, 46, kYellow}, {67, 49, kGrey},   // the bottom-right corner is split on its diagonal
  };
  for (const Probe& p : probes) EXPECT_EQ(At(img, p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST_F(BorderTest, ThreeDimensionalStyles) {
  const QRect outer(10, 10, 60, 40);
  const QRect inner(14, 14, 52, 32);  // 4 pixels all round
  struct Case {
    BorderStyleType style;
    TColor color;
    TColor leftOuter, leftInner, rightOuter, rightInner;
  };
  // These are DarkerColor and LighterColor of kGrey; the black case shows shading leaves 0 as 0 on
  // both sides.
  const TColor d = 0x606060, l = 0x939393;
  const Case cases[] = {
      {bssOutset, kGrey, l, l, d, d},
      {bssInset, kGrey, d, d, l, l},
      {bssGroove, kGrey, d, l, l, d},
      {bssRidge, kGrey, l, d, d, l},
      {bssOutset, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    // The image is cleared between cases so one style's pixels cannot satisfy the next case.
    img.fill(Qt::white);
    Draw(outer, inner, All(c.color), All(c.style));
    EXPECT_EQ(At(img, 10, 30), c.leftOuter);
    EXPECT_EQ(At(img, 13, 30), c.leftInner);
    EXPECT_EQ(At(img, 40, 10), c.leftOuter) << "top as left";
    EXPECT_EQ(At(img, 40, 13), c.leftInner);
    EXPECT_EQ(At(img, 69, 30), c.rightOuter);
    EXPECT_EQ(At(img, 66, 30), c.rightInner);
    EXPECT_EQ(At(img, 40, 49), c.rightOuter) << "bottom as right";
    EXPECT_EQ(At(img, 40, 46), c.rightInner);
  }
}

TEST_F(BorderTest, DoubleBandsShowTheBackgroundBetweenThem) {
  // 4 pixels: 1-pixel bands, a 2-pixel gap of background
  Draw(QRect(10, 10, 60, 40), QRect(14, 14, 52, 32), All(kRed), All(bssDouble), kYellow);
  const TColor left[] = {kRed, kYellow, kYellow, kRed};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At(img, 10 + i, 30), left[i]) << i;
  EXPECT_EQ(At(img, 14, 30), kWhite);
  EXPECT_EQ(At(img, 9, 30), kWhite);

  // 2 pixels: two 1-pixel bands without a gap
  img.fill(Qt::white);
  // With 2-pixel sides there is no room for a gap, so both pixel rows are red.
  Draw(QRect(10, 10, 60, 40), QRect(12, 12, 56, 36), All(kRed), All(bssDouble), kYellow);
  EXPECT_EQ(At(img, 40, 10), kRed);
  EXPECT_EQ(At(img, 40, 11), kRed);
  EXPECT_EQ(At(img, 40, 12), kWhite);
}

// The lengths of the runs of Color along row Y from X0 to X1, and whether any other
// colour than Color or Gap occurs.
std::vector<int> Runs(const QImage& img, int y, int x0, int x1, TColor color, TColor gap, bool& foreign) {
  std::vector<int> runs;
  int run = 0;
  foreign = false;
  // A gap pixel ends a run without counting as foreign; a run still open at x1 is pushed after the
  // loop.
  for (int x = x0; x <= x1; ++x) {
    const TColor c = At(img, x, y);
    if (c == color) {
      ++run;
    } else {
      if (c != gap) foreign = true;
      if (run > 0) runs.push_back(run);
      run = 0;
    }
  }
  if (run > 0) runs.push_back(run);
  return runs;
}

TEST_F(BorderTest, DashedAndDottedSidesArePatternsOverTheBackground) {
  // dotted top, dashed bottom, solid left and right, 4 pixels wide
  Draw(QRect(0, 0, 120, 80), QRect(4, 4, 112, 72), All(kBlue), {bssSolid, bssDotted, bssSolid, bssDashed}, kYellow);
  bool foreign = false;
  const std::vector<int> dots = Runs(img, 2, 10, 110, kBlue, kYellow, foreign);
  EXPECT_FALSE(foreign);
  const std::vector<int> dashes = Runs(img, 77, 10, 110, kBlue, kYellow, foreign);
  EXPECT_FALSE(foreign);
  ASSERT_GE(dots.size(), 5u) << "dots with background between them";
  ASSERT_GE(dashes.size(), 3u);
  // Dashes must be longer than dots, judged by the longest run of each.
  EXPECT_GT(*std::max_element(dashes.begin(), dashes.end()), *std::max_element(dots.begin(), dots.end()));
  EXPECT_EQ(At(img, 60, 5), kWhite) << "nothing inside";
  EXPECT_EQ(At(img, 1, 40), kBlue);
}

TEST_F(BorderTest, FourDottedSidesWithoutBackground) {
  Draw(QRect(0, 0, 120, 80), QRect(3, 3, 114, 74), All(kRed), All(bssDotted));
  bool foreign = false;
  for (int side = 0; side < 4; ++side) {
    SCOPED_TRACE(side);
    std::vector<int> runs;
    if (side == 0 || side == 2) {
      // a column: transpose by sampling
      QImage col = img.copy(side == 0 ? 1 : 118, 0, 1, 80).transformed(QTransform(0, 1, 1, 0, 0, 0));
      runs = Runs(col, 0, 10, 70, kRed, kWhite, foreign);
    } else {
      runs = Runs(img, side == 1 ? 1 : 78, 10, 110, kRed, kWhite, foreign);
    }
    EXPECT_FALSE(foreign);
    EXPECT_GE(runs.size(), 4u);
  }
}

TEST_F(BorderTest, HugeBoxesAreCutNearTheVisibleRange) {
  QImage tall(20, 5010, QImage::Format_RGB32);
  tall.fill(Qt::white);
  {
    QPainter p(&tall);
    // The box reaches from y -1000 to 20000; the probes expect the left band painted from row 0
    // through 4999, white from row 5000, and no top band at row 0.
    DrawCssBorder(p, QRect(0, -1000, 20, 21000), QRect(2, -998, 16, 20996), All(kRed), All(bssSolid), clNone, false);
  }
  EXPECT_EQ(At(tall, 0, 0), kRed);
  EXPECT_EQ(At(tall, 0, 4999), kRed);
  EXPECT_EQ(At(tall, 0, 5000), kWhite);
  EXPECT_EQ(At(tall, 10, 0), kWhite) << "the top side lies far above";
}

TEST_F(BorderTest, ZeroWidthsPaintNothing) {
  // Equal rectangles give zero widths on every side, and bssNone paints no side; in both cases the
  // image must match the saved copy exactly, background included.
  const QImage before = img.copy();
  Draw(QRect(10, 10, 60, 40), QRect(10, 10, 60, 40), All(kRed), All(bssDouble), kYellow);
  EXPECT_EQ(img, before);
  Draw(QRect(10, 10, 60, 40), QRect(12, 12, 56, 36), All(kRed), All(bssNone));
  EXPECT_EQ(img, before);
}

}  // namespace
