#include <gtest/gtest.h>

#include "svg/graphics/vqcanvas.h"

namespace {

class PenShapesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bitmap.SetSize(40, 40);
    canvas = std::make_unique<TVQGPCanvas>(&bitmap);
    canvas->Clear(0);
    pen = canvas->GetPen();
    pen->SetColor(0xFF000000);
  }
  bool Ink(int x, int y) { return (bitmap.GetPixel(x, y) >> 24) > 128; }
  void Line(float x1, float y1, float x2, float y2) {
    TVQGPPath path(canvas.get());
    path.MoveTo({x1, y1});
    path.LineTo({x2, y2});
    canvas->DrawPath(&path, 1);
  }
  TVQGPBitmap bitmap;
  std::unique_ptr<TVQGPCanvas> canvas;
  TVQGPPen* pen = nullptr;
};

TEST_F(PenShapesTest, CompoundArrayDrawsStripesAcrossTheWidth) {
  pen->SetThickness(12);
  pen->SetCompoundArray({0, 0.25f, 0.75f, 1});  // two 3-pixel stripes with a 6-pixel gap
  Line(5, 20, 35, 20);
  // Across the line at x = 20: rows 14..17 and 23..26 inked, 18..21 empty.
  EXPECT_TRUE(Ink(20, 15));
  EXPECT_TRUE(Ink(20, 24));
  EXPECT_FALSE(Ink(20, 19));
  EXPECT_FALSE(Ink(20, 20));
  EXPECT_FALSE(Ink(20, 12));
  EXPECT_FALSE(Ink(20, 28));
}

TEST_F(PenShapesTest, CompoundArrayFollowsTheDashes) {
  // Width 8: stripes at rows 16..17 and 22..23 of a line at y = 20; dashes of 16 and gaps of 8 pixels.
  const struct {
    float offset;         // in pen widths
    const char* columns;  // x = 4, 12, ..., 36: '#' both stripes inked, '.' nothing
  } cases[] = {{0, "##.##"}, {1, "#.##."}, {-1, ".##.#"}};
  for (const auto& c : cases) {
    canvas->Clear(0);
    pen->SetThickness(8);
    pen->SetCompoundArray({0, 0.25f, 0.75f, 1});
    pen->SetCustomDash({2, 1}, c.offset);
    Line(0, 20, 40, 20);
    std::string columns;
    for (int x = 4; x < 40; x += 8) {
      const bool stripes = Ink(x, 16) && Ink(x, 17) && Ink(x, 22) && Ink(x, 23);
      const bool empty = !Ink(x, 16) && !Ink(x, 17) && !Ink(x, 22) && !Ink(x, 23);
      columns += stripes ? '#' : empty ? '.' : '?';
      EXPECT_FALSE(Ink(x, 19) || Ink(x, 20)) << x;  // the gap between the stripes stays empty
      EXPECT_FALSE(Ink(x, 14) || Ink(x, 25)) << x;
    }
    EXPECT_EQ(columns, c.columns) << c.offset;
  }
  // A built-in style: dashes of 3 widths and gaps of 1 (24 and 8 pixels at width 8).
  canvas->Clear(0);
  pen->SetDash(sdDash);
  Line(0, 20, 40, 20);
  EXPECT_TRUE(Ink(20, 16));
  EXPECT_FALSE(Ink(28, 16));
  EXPECT_TRUE(Ink(36, 16));
}

TEST_F(PenShapesTest, DashCapsEndTheDashesAndLineCapsTheLine) {
  // Width 6, dashes and gaps of 12 pixels along y = 20 from x = 10 to 88: the first dash ends at 22,
  // the last one at the line's end. Probes 1.5 pixels past an end.
  const struct {
    TVQGPLineCap start, end;
    TVQGPDashCap dash;
    bool everyDash;
    bool dashEnd, lineStart, lineEnd, wide;  // (23,20), (8,20), (89,20), (23,22)
  } cases[] = {
      {lcFlat, lcFlat, dcRound, false, true, false, false, true},
      {lcSquare, lcRound, dcFlat, false, false, true, true, false},
      {lcFlat, lcFlat, dcTriangle, false, true, false, false, false},
      {lcSquare, lcSquare, dcFlat, true, true, true, true, true},  // every dash takes the line cap
      {lcFlat, lcFlat, dcFlat, false, false, false, false, false},
      {lcRound, lcRound, dcRound, false, true, true, true, true},
  };
  bitmap.SetSize(100, 40);
  canvas = std::make_unique<TVQGPCanvas>(&bitmap);
  pen = canvas->GetPen();
  for (const auto& c : cases) {
    canvas->Clear(0);
    pen->SetColor(0xFF000000);
    pen->SetThickness(6);
    pen->SetStartCap(c.start);
    pen->SetEndCap(c.end);
    pen->SetDashCap(c.dash);
    pen->SetCapEveryDash(c.everyDash);
    pen->SetCustomDash({2, 2}, 0);
    Line(10, 20, 88, 20);
    SCOPED_TRACE(testing::Message() << "caps " << c.start << "/" << c.end << " dash " << c.dash << " every "
                                    << c.everyDash);
    EXPECT_EQ(Ink(23, 20), c.dashEnd);
    EXPECT_EQ(Ink(8, 20), c.lineStart);
    EXPECT_EQ(Ink(89, 20), c.lineEnd);
    if (!c.dashEnd || c.dash == dcTriangle || c.everyDash) {
      EXPECT_EQ(Ink(23, 22), c.wide);
    }
    EXPECT_TRUE(Ink(16, 20));   // inside the first dash
    EXPECT_FALSE(Ink(28, 20));  // the middle of the first gap
  }
}

TEST_F(PenShapesTest, InsetPenStaysInsideClosedFigures) {
  pen->SetThickness(6);
  pen->SetAlignment(paInset);
  canvas->DrawRect(TRectF{10, 10, 30, 30}, 0, 0, TVQCorners(), 1);
  EXPECT_TRUE(Ink(12, 20));   // the band runs inside 10..16
  EXPECT_TRUE(Ink(15, 20));
  EXPECT_FALSE(Ink(8, 20));   // nothing outside the figure
  EXPECT_FALSE(Ink(20, 20));  // the middle stays empty
}

TEST_F(PenShapesTest, AnchorAndCustomCapsSitAtTheirOwnEnds) {
  pen->SetThickness(2);
  pen->SetStartCap(lcRoundAnchor);  // a disc of radius 2 around the start
  pen->SetEndCap(lcFlat);
  Line(10, 10, 30, 10);
  EXPECT_TRUE(Ink(10, 11));
  EXPECT_TRUE(Ink(9, 10));
  EXPECT_FALSE(Ink(31, 10));

  // A filled custom cap: a triangle pointing out of the line, 3 pen widths long.
  canvas->Clear(0);
  TVQGPCustomLineCap cap(canvas.get());
  TVQGPPath arrow(canvas.get());
  arrow.MoveTo({-1.5f, 0});
  arrow.LineTo({1.5f, 0});
  arrow.LineTo({0, 3});
  arrow.ClosePath();
  cap.SetPath(&arrow);
  cap.SetUsePathAsFill(true);
  pen->SetStartCap(lcFlat);
  pen->SetCustomEndCap(&cap);
  pen->SetEndCap(lcCustom);
  Line(10, 30, 25, 30);
  EXPECT_TRUE(Ink(27, 30));   // beyond the line's end, inside the arrow
  EXPECT_TRUE(Ink(26, 28));   // wider than the line
  EXPECT_FALSE(Ink(33, 30));  // the tip ends 6 pixels out
  EXPECT_FALSE(Ink(8, 30));   // the start stays flat

  // A base inset of 3 pen widths: the line stops 6 pixels before its end; the arrow stays.
  canvas->Clear(0);
  cap.SetBaseInset(3);
  pen->SetCustomEndCap(&cap);
  Line(10, 30, 25, 30);
  EXPECT_TRUE(Ink(15, 30));
  EXPECT_FALSE(Ink(21, 30));
  EXPECT_TRUE(Ink(27, 30));
}

TEST_F(PenShapesTest, HatchStylesAreDevicePatterns) {
  struct Case {
    TVQGPHatchStyle style;
    int onX, onY, offX, offY;
  } cases[] = {
      {hsHorizontal, 3, 8, 3, 9},      {hsVertical, 8, 3, 9, 3},          {hsCross, 8, 5, 5, 5},
      {hsLargeCheckerBoard, 1, 1, 5, 1}, {hsSolidDiamond, 3, 3, 0, 0},   {hsDashedHorizontal, 1, 0, 5, 0},
  };
  for (const Case& c : cases) {
    canvas->Clear(0);
    TVQGPBrush brush(canvas.get(), bkHatchFill, 0xFF000000);
    brush.SetHatchStyle(c.style);
    brush.SetColor(0xFF000000);
    brush.SetBackColor(0x00FFFFFF);
    canvas->FillRect(TRectF{0, 0, 16, 16}, 0, 0, TVQCorners(), 1, &brush);
    EXPECT_TRUE(Ink(c.onX, c.onY)) << c.style;
    EXPECT_FALSE(Ink(c.offX, c.offY)) << c.style;
  }
  // The pattern keeps its device size under a world transform.
  canvas->Clear(0);
  canvas->SetMatrix(TMatrix{2, 0, 0, 0, 2, 0, 0, 0, 1});
  TVQGPBrush lines(canvas.get(), bkHatchFill, 0xFF000000);
  lines.SetHatchStyle(hsHorizontal);
  lines.SetBackColor(0x00FFFFFF);
  canvas->FillRect(TRectF{0, 0, 10, 10}, 0, 0, TVQCorners(), 1, &lines);
  canvas->SetMatrix(IdentityMatrix);
  EXPECT_TRUE(Ink(3, 8));
  EXPECT_FALSE(Ink(3, 9));
  EXPECT_TRUE(Ink(3, 16));
  // Every style fills something and leaves something (the solid ones aside).
  for (int s = hsHorizontal; s <= hsSolidDiamond; ++s) {
    canvas->Clear(0);
    TVQGPBrush brush(canvas.get(), bkHatchFill, 0xFF000000);
    brush.SetHatchStyle(static_cast<TVQGPHatchStyle>(s));
    brush.SetColor(0xFF000000);
    brush.SetBackColor(0x00FFFFFF);
    canvas->FillRect(TRectF{0, 0, 8, 8}, 0, 0, TVQCorners(), 1, &brush);
    int inked = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) inked += Ink(x, y);
    EXPECT_GT(inked, 0) << s;
    EXPECT_LT(inked, 64) << s;
  }
}

}  // namespace
