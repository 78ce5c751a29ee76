// The drawing path: building, current point, shapes, conversions, text form, hit tests.
#include <gtest/gtest.h>

#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdippath.h"

namespace {

// Compares both coordinates within a tolerance, 1e-3 by default, since curve points come from
// float math.
void ExpectPoint(TPointF p, float x, float y, float tol = 1e-3f) {
  EXPECT_NEAR(p.X, x, tol);
  EXPECT_NEAR(p.Y, y, tol);
}

TEST(GdipPath, MovesAddNoPointsAndLinesTrackTheCurrentPoint) {
  TVQGPPath path;
  // MoveTo only sets the current point; the first LineTo writes both the start (type 0) and the
  // line end (type 1).
  path.MoveTo(5, 5);
  EXPECT_EQ(path.Count(), 0);
  ExpectPoint(path.LastPoint(), 5, 5);
  path.LineTo(10, 5);
  EXPECT_EQ(path.Count(), 2);
  EXPECT_EQ(PathPointKindType(path.GetPoints(0).Kind), 0);
  EXPECT_EQ(PathPointKindType(path.GetPoints(1).Kind), 1);

  TVQGPPath rel;
  // Relative steps add to the current point: (1,2) plus 3 on x is (4,2), then -2 on y and (1,1)
  // give (5,1).
  rel.MoveTo(1, 2).HLineToRel(3);
  ExpectPoint(rel.GetPoints(1).Point, 4, 2);
  rel.VLineToRel(-2).LineToRel({1, 1});
  ExpectPoint(rel.LastPoint(), 5, 1);

  // Figures the wrapper does not compute ask the native path for the last point.
  TVQGPPath shapes;
  shapes.AddRectangle(TRectF{0, 0, 10, 20});
  // After a rectangle the last point is its fourth corner (0,20), read from the native path.
  ExpectPoint(shapes.LastPoint(), 0, 20);
  const int before = shapes.Count();
  // A polygon with fewer than three points adds nothing.
  shapes.AddPolygon({{1, 1}, {2, 2}});
  EXPECT_EQ(shapes.Count(), before);
  shapes.AddPolygon({{1, 1}, {2, 2}, {3, 1}});
  EXPECT_EQ(shapes.Count(), before + 3);
  ExpectPoint(shapes.LastPoint(), 3, 1);
  // Clear also resets the current point to the origin.
  shapes.Clear();
  EXPECT_EQ(shapes.Count(), 0);
  ExpectPoint(shapes.LastPoint(), 0, 0);
}

TEST(GdipPath, SmoothCurvesReflectTheSecondControlPoint) {
  TVQGPPath path;
  path.MoveTo(0, 0).CurveTo({0, 10}, {10, 10}, {10, 0});
  // Each Bezier writes its start too, so the smooth curve's start (10,0) is index 4 and its first
  // control index 5: (10,10) mirrored about (10,0) is (10,-10).
  path.SmoothCurveTo({20, -10}, {20, 0});
  ExpectPoint(path.GetPoints(5).Point, 10, -10);
  TVQGPPath first;
  first.MoveTo(0, 0).SmoothCurveTo({5, 5}, {10, 0});
  ExpectPoint(first.GetPoints(1).Point, 5, 5);  // no curve before: C2 itself
}

TEST(GdipPath, RoundedRectangleCorners) {
  TVQGPPath path;
  // Radius 15 fits the width (half is 20) but not the height, so the vertical radius is clamped to
  // 10: controls at 10 - 10×0.5523 = 4.477 and 15 - 15×0.5523 = 6.716.
  path.AddRectangle(TRectF{0, 0, 40, 20}, 15, 15, AllCorners, ctRound);
  ExpectPoint(path.GetPoints(0).Point, 0, 10);
  ExpectPoint(path.GetPoints(1).Point, 0, 4.477f);
  ExpectPoint(path.GetPoints(2).Point, 6.716f, 0);
  ExpectPoint(path.GetPoints(3).Point, 15, 0);
  EXPECT_TRUE(PathPointKindFlags(path.GetPoints(path.Count() - 1).Kind) & 8);
  const TRectF b = path.GetBounds();
  ExpectPoint({b.Right, b.Bottom}, 40, 20, 0.01f);

  TVQGPPath inner;
  // With ctInnerRound the controls (4.477,10) and (10,4.477) are pulled toward the inner point
  // (10,10), so the corner bends inward.
  inner.AddRectangle(TRectF{0, 0, 40, 20}, 10, 10, VQCorners({crTopLeft}), ctInnerRound);
  ExpectPoint(inner.GetPoints(1).Point, 4.477f, 10);
  ExpectPoint(inner.GetPoints(2).Point, 10, 4.477f);
}

TEST(GdipPath, PathDataRoundTrip) {
  TVQPathData data;
  data.MoveTo({1, 2});
  data.LineTo({10, 2});
  data.CurveTo({12, 4}, {12, 8}, {10, 10});
  data.ClosePath();
  data.MoveTo({20, 20});
  data.LineTo({30, 25});
  data.SetFillMode(fmNonZero);

  TVQGPPath path;
  // Assigning from path data copies the fill mode along with the figures.
  path.Assign(&data);
  EXPECT_EQ(path.GetFillMode(), fmNonZero);
  // Every Bezier adds its four points, the start as a line point after a line.
  EXPECT_EQ(path.Count(), 8);

  TVQPathData back;
  back.Assign(&path);
  EXPECT_EQ(back.GetFillMode(), fmNonZero);
  // The text form shows the curve's start as an extra L10,2 and ends each command with a space.
  EXPECT_EQ(back.GetData(), u"M1,2 L10,2 L10,2 C12,4 12,8 10,10 Z M20,20 L30,25 ");

  TVQGPPath copy;
  // The copy has its own native path: clearing the source leaves the copy's 8 points.
  copy.Assign(&path);
  EXPECT_EQ(copy.GetData(), path.GetData());
  path.Clear();
  EXPECT_EQ(copy.Count(), 8);  // a copy of its own
}

TEST(GdipPath, TextForm) {
  TVQGPPath path;
  // h and v become absolute lines; L35,35 appears twice because the following curve writes its
  // start point as well.
  path.SetData(u"M10,20 L30,40 h5 v-5 C 1 2 3 4 5 6 z");
  EXPECT_EQ(path.GetData(), u"M10,20 L30,40 L35,40 L35,35 L35,35 C1,2 3,4 5,6 Z ");

  // Implicit repetition, exponents, unread quadratics, and a failure that keeps what came before.
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"M0,0 10,0 10,10", u"M0,0 L10,0 L10,10 "},
      {u"M0,0 L1e1,-25e-2", u"M0,0 L10,-0.25 "},
      {u"M0,0 Q5,5 10,0 L1,1", u"M0,0 L1,1 "},
      {u"M0,0 L5,5 L6,abc", u"M0,0 L5,5 "},
      {u"m1,1 l2,2 l1,0", u"M1,1 L3,3 L4,3 "},
  };
  // Lowercase commands add to the current point (1,1 plus 2,2 is 3,3); extra pairs after M repeat
  // as lines; a quadratic is skipped with its numbers; a bad number stops parsing, keeping earlier
  // commands.
  for (const auto& c : cases) {
    TVQGPPath p;
    p.SetData(c.in);
    EXPECT_EQ(p.GetData(), c.out) << std::string(c.in, c.in + std::char_traits<char16_t>::length(c.in));
  }
}

TEST(GdipPath, ArcsInTheTextForm) {
  TVQGPPath path;
  // A half circle of radius 10 from (0,0) to (20,0) with sweep flag 1 is split into two quarter
  // arcs.
  path.SetData(u"M0,0 A10,10 0 0 1 20,0");
  ExpectPoint(path.LastPoint(), 20, 0, 1e-3f);
  const TRectF b = path.GetBounds();
  EXPECT_NEAR(b.Top, -10, 0.05);  // clockwise on a y-down surface goes over the top
  EXPECT_NEAR(b.Left, 0, 0.05);
  EXPECT_NEAR(b.Right, 20, 0.05);
  EXPECT_EQ(path.Count(), 8);  // two quarter turns of four points each

  TVQGPPath same;
  same.SetData(u"M5,5 A10,10 0 0 1 5,5");
  EXPECT_EQ(same.Count(), 0);  // identical end points add nothing
}

TEST(GdipPath, TransformsBoundsAndFlattening) {
  TVQGPPath path;
  // The ellipse's bounds shift with the translation, and the scale doubles x: right edge (10 + 5)
  // × 2 = 30.
  path.AddEllipse(TRectF{0, 0, 10, 20});
  path.Translate(5, 5);
  TRectF b = path.GetBounds();
  EXPECT_NEAR(b.Left, 5, 1e-3);
  EXPECT_NEAR(b.Bottom, 25, 1e-3);
  path.ApplyMatrix(CreateScaleMatrix(2, 1));
  b = path.GetBounds();
  EXPECT_NEAR(b.Right, 30, 1e-3);
  // Flatten replaces every Bezier point (type 3) with line points, giving more than the ellipse's
  // 13 curve points.
  path.Flatten(0.25f);
  for (int i = 0; i < path.Count(); ++i) EXPECT_NE(PathPointKindType(path.GetPoints(i).Kind), 3);
  EXPECT_GT(path.Count(), 13);
}

TEST(GdipPath, HitTestsAndWidening) {
  TVQGPPath path;
  path.AddRectangle(TRectF{0, 0, 10, 10});
  EXPECT_TRUE(path.IsVisiblePathPoint(5, 5));
  EXPECT_FALSE(path.IsVisiblePathPoint(15, 5));

  TVQGPPen pen;
  pen.SetThickness(4);
  // With a 4-wide pen the outline reaches 2 past the edge, so x = 11 hits it and the interior
  // (5,5) does not; a bkNone pen hits nowhere.
  EXPECT_TRUE(path.IsOutlineVisiblePathPoint(11, 5, &pen));
  EXPECT_FALSE(path.IsOutlineVisiblePathPoint(5, 5, &pen));
  pen.SetKind(bkNone);
  EXPECT_FALSE(path.IsOutlineVisiblePathPoint(10, 5, &pen));

  const UString before = path.GetData();
  // Widen takes its pen from the owning canvas, so an unowned path throws and keeps its data
  // unchanged.
  try {
    path.Widen(0.25f);
    ADD_FAILURE() << "no exception";
  } catch (const EGDIPException& e) {
    EXPECT_EQ(e.Message(), U8("TVQGPPath hat keinen Eigentümer"));
  }
  EXPECT_EQ(path.GetData(), before);

  TVQGPBitmap bitmap;
  TVQGPCanvas canvas(&bitmap);
  canvas.GetPen()->SetThickness(4);
  auto* owned = new TVQGPPath(&canvas);
  owned->MoveTo(0, 0).LineTo(10, 0);
  // Widening the horizontal line with the 4-wide canvas pen gives bounds from y = -2 to 2.
  owned->Widen(0.25f);
  const TRectF b = owned->GetBounds();
  EXPECT_NEAR(b.Top, -2, 0.01);
  EXPECT_NEAR(b.Bottom, 2, 0.01);
}

TEST(GdipPath, TextAppendAndViews) {
  TVQGPBitmap bitmap;
  bitmap.SetSize(200, 50);
  TVQGPCanvas canvas(&bitmap);
  auto* font = new TVQGPFont(&canvas);
  font->SetSize(20);
  auto* text = new TVQGPPath(&canvas);
  // AddText adds the glyph outlines of the text inside the layout rectangle; no string format is
  // passed.
  text->AddText(TRectF{10, 10, 190, 40}, u"Hi", font, nullptr);
  ASSERT_GT(text->Count(), 4);
  const TRectF b = text->GetBounds();
  EXPECT_GE(b.Left, 9);
  EXPECT_GE(b.Top, 9);
  EXPECT_LE(b.Bottom, 40);
  EXPECT_LT(b.Right, 60);

  TVQGPPath a, extra;
  a.MoveTo(0, 0).LineTo(1, 0);
  extra.MoveTo(5, 5).LineTo(6, 6);
  // With true the appended figure joins the open one, so its first point becomes a line point
  // (type 1) instead of a new start.
  a.Append(extra, true);
  EXPECT_EQ(a.Count(), 4);
  EXPECT_EQ(PathPointKindType(a.GetPoints(2).Kind), 1);  // joined to the open figure
  ExpectPoint(a.LastPoint(), 6, 6);

  // Points, Kinds and PathPoints are views over the same four entries, and the enumerator yields
  // the points in ToArray's order.
  const TVQGPPoints points = a.Points().ToArray();
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(a.Kinds().Count(), 4);
  int n = 0;
  for (const TPointF& p : a.Points().GetEnumerator()) {
    EXPECT_EQ(p, points[n]);
    ++n;
  }
  EXPECT_EQ(a.PathPoints()[3].Point, (TPointF{6, 6}));
}

TEST(GdipPath, ChangeEventsAreBundledByUpdates) {
  TVQGPPath path;
  int changes = 0;
  path.OnChange = [&](TObject*) { ++changes; };
  // Between BeginUpdate and EndUpdate the three edits fire OnChange once; SetData alone fires it
  // once as well.
  path.BeginUpdate();
  path.MoveTo(0, 0).LineTo(1, 1).LineTo(2, 0);
  path.EndUpdate();
  EXPECT_EQ(changes, 1);
  path.SetData(u"M0,0 L1,1 L2,2 L3,3");
  EXPECT_EQ(changes, 2);
}

}  // namespace
