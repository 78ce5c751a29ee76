/*
 * Tests TIndentManager, which keeps left and right records (L and R) of floats and block edges and
 * answers, for any Y, how far the text area's left indent and right side reach. Reset sets the two
 * outer edges. Update adds a float and writes its X into the float's Indent. SetLeftIndent and
 * SetRightIndent add block edges owned by CurrentID, and UpdateBlock adds floating blocks. Records
 * are kept relative to the Reset edges, so a later Reset moves them all. The queries ImageBottom,
 * GetClearY, GetNextWiderY and GetNextLeftXY read the same records.
 */
#include "html/model/floatindent.h"

#include <gtest/gtest.h>

namespace {

// A float that only has geometry: alignment, image size, and the same spacing on both sides and on
// top and bottom. DrawLogic does nothing because these tests never paint.
class Picture : public TFloatingObj {
 public:
  Picture(AlignmentType Align, int W, int H, int HSpace = 0, int VSpace = 0) {
    HorzAlign = Align;
    ImageWidth = W;
    ImageHeight = H;
    HSpaceL = HSpaceR = HSpace;
    VSpaceT = VSpaceB = VSpace;
  }
  void DrawLogic(TSectionList*, QPainter*, TFontObjBase*, int, int) override {}
};

TEST(IndentManager, WithoutRecordsTheEdgesHold) {
  TIndentManager m;
  // With no records, every Y gets the Reset edges. ImageBottom and both clear values are 0, and
  // GetNextWiderY returns its argument.
  m.Reset(10, 110);
  for (int y : {-5, 0, 1000, 9999999}) {
    EXPECT_EQ(m.LeftIndent(y), 10);
    EXPECT_EQ(m.RightSide(y), 110);
  }
  EXPECT_EQ(m.ImageBottom(), 0);
  int cl = -1, cr = -1;
  m.GetClearY(cl, cr);
  EXPECT_EQ(cl, 0);
  EXPECT_EQ(cr, 0);
  EXPECT_EQ(m.GetNextWiderY(40), 40);
}

TEST(IndentManager, FloatsNarrowTheirBandOnly) {
  TIndentManager m;
  m.Reset(0, 200);
  Picture left(ALeft, 50, 94, 3, 3);  // 56 wide, band 0 .. 100
  // Indent is the image X inside its spacing: the left edge 0 plus HSpace 3 gives 3. The band
  // covers Y 0 to 99, and its 56 width narrows only those rows.
  m.Update(0, &left);
  EXPECT_EQ(left.Indent, 3);
  EXPECT_EQ(m.LeftIndent(0), 56);
  EXPECT_EQ(m.LeftIndent(99), 56);
  EXPECT_EQ(m.LeftIndent(100), 0);  // YB is outside the band

  Picture stacked(ALeft, 20, 10);  // beside the first one
  // A second left float at Y 10 starts at the first float's right side, 56. Its 20 width gives 76
  // for rows 10 to 19, and from 20 on only the first float remains.
  m.Update(10, &stacked);
  EXPECT_EQ(stacked.Indent, 56);
  EXPECT_EQ(m.LeftIndent(15), 76);
  EXPECT_EQ(m.LeftIndent(25), 56);

  Picture right(ARight, 40, 30, 2);  // 44 wide, band 5 .. 35
  // The right float takes 40 + 2 + 2 = 44, so the right side is 200 - 44 = 156. The image sits 2
  // inside that, at 158. The band is Y 5 to 34.
  m.Update(5, &right);
  EXPECT_EQ(right.Indent, 158);
  EXPECT_EQ(m.RightSide(5), 156);
  EXPECT_EQ(m.RightSide(35), 200);

  Picture inlineImage(ANone, 500, 500);
  // Floats aligned ANone and null pointers add no record, so only the three floats above are
  // counted.
  m.Update(0, &inlineImage);
  m.Update(0, nullptr);
  EXPECT_EQ(m.L.Count() + m.R.Count(), 3);

  // ImageBottom is the lowest float bottom, 100. GetClearY gives one past the lowest bottom on
  // each side: 100 + 1 = 101 on the left and 35 + 1 = 36 on the right.
  EXPECT_EQ(m.ImageBottom(), 100);
  int cl = 0, cr = 0;
  m.GetClearY(cl, cr);
  EXPECT_EQ(cl, 101);
  EXPECT_EQ(cr, 36);
}

TEST(IndentManager, PaintingEdgesShiftTheSameRecords) {
  TIndentManager m;
  m.Reset(0, 200);
  Picture left(ALeft, 30, 10), right(ARight, 50, 10);
  m.Update(0, &left);
  m.Update(0, &right);
  EXPECT_EQ(right.Indent, 150);
  // The records keep positions relative to the edges, so moving the edges to 100 and 300 gives 100
  // + 30 = 130 and 300 - 50 = 250 without touching any record.
  m.Reset(100, 300);  // the cell's screen position
  EXPECT_EQ(m.LeftIndent(5), 130);
  EXPECT_EQ(m.RightSide(5), 250);

  // Registered with the shifted edges, floats still keep cell-relative records.
  TIndentManager p;
  // Floats registered after a Reset to screen edges still get cell-relative Indent values (0 and
  // 150), yet the queries answer in screen terms.
  p.Reset(100, 300);
  Picture pl(ALeft, 30, 10), pr(ARight, 50, 10);
  p.Update(0, &pl);
  p.Update(0, &pr);
  EXPECT_EQ(pl.Indent, 0);
  EXPECT_EQ(pr.Indent, 150);
  EXPECT_EQ(p.LeftIndent(5), 130);
  EXPECT_EQ(p.RightSide(5), 250);
  // A 60-wide right block at Y 20 brings the right side to 300 - 60 = 240 within its band.
  p.UpdateBlock(20, 60, 10, ARight);
  EXPECT_EQ(p.RightSide(25), 240);
}

TEST(IndentManager, BlockEdgesCountOnlyForTheirOwnBlock) {
  TIndentManager m;
  m.Reset(0, 500);
  TObject outer, inner;
  m.CurrentID = &outer;
  // Each Set call returns a handle for the Free call that removes the record. The record belongs
  // to the current CurrentID.
  const int ol = m.SetLeftIndent(20, 0);
  const int orr = m.SetRightIndent(480, 0);
  EXPECT_EQ(m.LeftIndent(10), 20);
  EXPECT_EQ(m.RightSide(10), 480);

  TObject* saved = m.CurrentID;
  m.CurrentID = &inner;
  // Records made under another CurrentID are ignored, so the inner block sees only its own 40 and
  // 300. Above Y 10 it has no edge of its own, and the indent falls back to the Reset edge 0.
  const int il = m.SetLeftIndent(40, 10);
  const int ir = m.SetRightIndent(300, 10);
  EXPECT_EQ(m.LeftIndent(10), 40);  // the outer edges do not narrow the inner block
  EXPECT_EQ(m.RightSide(10), 300);
  EXPECT_EQ(m.LeftIndent(5), 0);
  Picture f(ALeft, 100, 20);  // a float narrows every block in its band
  // A float placed while the inner block is current starts at the inner edge 40. It narrows rows
  // 10 to 29 to 40 + 100 = 140 for whichever block is current.
  m.Update(10, &f);
  EXPECT_EQ(f.Indent, 40);
  EXPECT_EQ(m.LeftIndent(15), 140);
  m.FreeLeftIndentRec(il);
  m.FreeRightIndentRec(ir);
  m.CurrentID = saved;
  // After the inner edges are freed and the outer ID is back, the float still governs row 15.
  // Below the float, at 40, the outer block's own edges 20 and 480 apply.
  EXPECT_EQ(m.LeftIndent(15), 140);
  EXPECT_EQ(m.LeftIndent(40), 20);
  EXPECT_EQ(m.RightSide(40), 480);

  // Edge records never count as floats.
  EXPECT_EQ(m.ImageBottom(), 30);
  // Only the float bottom at 30 counts. A Y at or past the last bottom comes back unchanged.
  EXPECT_EQ(m.GetNextWiderY(0), 30);
  EXPECT_EQ(m.GetNextWiderY(30), 30);
  int cl = 0, cr = 0;
  m.GetClearY(cl, cr);
  EXPECT_EQ(cl, 31);
  EXPECT_EQ(cr, 0);
  m.FreeLeftIndentRec(ol);
  m.FreeRightIndentRec(orr);

  // Clear drops every record of both sides and resets CurrentID to null.
  m.Clear();
  EXPECT_EQ(m.L.Count() + m.R.Count(), 0);
  EXPECT_EQ(m.CurrentID, nullptr);
}

TEST(IndentManager, NextWiderYWalksTheFloatBottoms) {
  TIndentManager m;
  m.Reset(0, 300);
  Picture a(ALeft, 10, 50), b(ARight, 10, 80);
  m.Update(0, &a);
  m.Update(0, &b);
  // Each call returns the next float bottom below Y, from either side: 10 gives 50, 50 gives 80,
  // and at 80 there is none left, so 80 comes back.
  EXPECT_EQ(m.GetNextWiderY(10), 50);
  EXPECT_EQ(m.GetNextWiderY(50), 80);
  EXPECT_EQ(m.GetNextWiderY(80), 80);
}

TEST(IndentManager, FloatingBlocks) {
  TIndentManager m;
  m.Reset(0, 400);
  m.UpdateBlock(0, 120, 50, ALeft);  // right edge at 120
  m.UpdateBlock(0, 100, 70, ARight);  // 100 wide
  m.UpdateBlock(0, 100, 90, AMiddle);
  // The AMiddle block is not recorded. The left block's record is flagged Float.
  ASSERT_EQ(m.L.Count(), 1);
  ASSERT_EQ(m.R.Count(), 1);
  EXPECT_TRUE(m.LeftRec(0)->Float);
  EXPECT_EQ(m.LeftIndent(10), 120);
  EXPECT_EQ(m.RightSide(10), 300);
  EXPECT_EQ(m.RightSide(70), 400);
  EXPECT_EQ(m.ImageBottom(), 70);

  // A left-floating block goes beside the floats when it fits, else to X below them.
  const struct {
    int y, x, width, maxWidth, minIndex;
    int result, newY;
  } cases[] = {
      {20, 0, 150, 300, 0, 120, 20},
      {20, 0, 200, 300, 0, 0, 51},
      {150, 0, 100, 300, 0, 120, 150},  // the last record decides from MinIndex on
      {150, 0, 100, 300, 1, 0, 150},    // none from MinIndex on: the indent at Y
      {20, 130, 100, 300, 1, 130, 20},
      {150, AutoValue + 10, 100, 300 - 2 * AutoValue, 1, 10, 150},
  };
  // Worked cases. In the first, 120 + 150 = 270 fits within the right side 300, so the block goes
  // at 120 on the same Y. With width 200, 120 + 200 = 320 does not fit, so the X falls back to 0
  // and Y moves to 51, one past the left block's bottom. An X already past the floats (130) is
  // kept. An X of AutoValue + 10 gives 10.
  for (const auto& c : cases) {
    int y = c.y;
    EXPECT_EQ(m.GetNextLeftXY(y, c.x, c.width, c.maxWidth, c.minIndex), c.result) << c.y << " " << c.width;
    EXPECT_EQ(y, c.newY) << c.y << " " << c.width;
  }
}

}  // namespace
