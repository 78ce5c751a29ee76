/*
 * Exercises the geometry helpers of the vector graphics layer: the transform object that composes
 * scale, position, rotation and skew into one matrix and raises OnChanged, the free matrix
 * functions, float rectangle fitting and rounding, point text parsing and tolerant comparison,
 * digit classification, even-odd polygon containment, spline sampling and colour naming. Each test
 * builds its own inputs and checks exact or tolerance-bounded results, so the tests share no state
 * and may run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "svg/graphics/vqgraphics.h"

namespace {

// Compares each coordinate within tol, 1e-4 by default, so float error from matrix trigonometry
// does not fail otherwise exact checks.
void ExpectPoint(TPointF p, float x, float y, float tol = 1e-4f) {
  EXPECT_NEAR(p.X, x, tol);
  EXPECT_NEAR(p.Y, y, tol);
}

}  // namespace

TEST(VQTransform, ScaleThenTranslateThenRotateAboutOrigin) {
  TVQTransform t;
  int changes = 0;
  t.OnChanged = [&](TObject*) { ++changes; };
  TVQPosition scale({2, 2});
  t.SetScale(&scale);
  TVQPosition pos({10, 0});
  t.SetPosition(&pos);
  t.SetRotationAngle(90);
  // Each of the three setters fires OnChanged once.
  EXPECT_EQ(changes, 3);
  // Trace of (1, 0): scaled by 2 to (2, 0), moved by (10, 0) to (12, 0), then turned 90 degrees
  // about the origin to (0, 12); no OnGetShapeRect handler is set here.
  ExpectPoint(TransformPoint({1, 0}, t.Matrix()), 0, 12);

  // The rotation centre is kept but takes no part: a rebuild without any change.
  const TMatrix before = t.Matrix();
  t.GetRotationCenter()->SetX(7);
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(MatrixEqual(before, t.Matrix(), 0.00001f));
}

TEST(VQTransform, RotationAboutShapeCentreAndSkewAsShear) {
  TVQTransform t;
  // The handler reports a 10 by 10 shape, so the 90 degree turn pivots on its centre (5, 5): that
  // point stays put, and (10, 5), five to the right of the centre, ends five below it at (5, 10).
  t.OnGetShapeRect = [](TObject*, TRectF& r) { r = {0, 0, 10, 10}; };
  t.SetRotationAngle(90);
  ExpectPoint(TransformPoint({5, 5}, t.Matrix()), 5, 5);
  ExpectPoint(TransformPoint({10, 5}, t.Matrix()), 5, 10);

  TVQTransform s;
  // Skew acts as a shear with x' = x + 0.5y and y' = y + 0.25x, so (0, 2) goes to (1, 2) and (4,
  // 0) goes to (4, 1).
  s.GetSkew()->SetPoint({0.5f, 0.25f});
  ExpectPoint(TransformPoint({0, 2}, s.Matrix()), 1, 2);
  ExpectPoint(TransformPoint({4, 0}, s.Matrix()), 4, 1);
}

TEST(VQTransform, AssignKeepsOwnAngleAndRebuildsOnce) {
  TVQTransform src;
  src.GetPosition()->SetPoint({3, 4});
  src.GetScale()->SetPoint({2, 5});
  src.SetRotationAngle(45);
  TVQTransform dst;
  dst.SetRotationAngle(0);
  int changes = 0;
  dst.OnChanged = [&](TObject*) { ++changes; };
  // Assign copies position and scale but keeps the target's angle of 0 and fires one change; (1,
  // 1) scales by (2, 5) to (2, 5), then moves by (3, 4) to (5, 9).
  dst.Assign(&src);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dst.GetRotationAngle(), 0);
  EXPECT_EQ(dst.GetScale()->GetPoint(), (TPointF{2, 5}));
  ExpectPoint(TransformPoint({1, 1}, dst.Matrix()), 5, 9);

  TVQPosition unrelated;
  try {
    // A source of an unrelated class raises EConvertError, and its message is checked word for
    // word.
    dst.Assign(&unrelated);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"TVQPosition kann nicht zu TVQTransform zugewiesen werden");
  }
}

TEST(VQMatrix, ProductAppliesLeftFirstAndMeasuresVerticalLength) {
  // The left operand applies first: (1, 1) is moved to (2, 1), then scaled by 3 to (6, 3).
  const TMatrix m = MatrixMultiply(CreateTranslationMatrix(1, 0), CreateScaleMatrix(3, 3));
  ExpectPoint(TransformPoint({1, 1}, m), 6, 3);
  EXPECT_TRUE(IsIdentityMatrix(MatrixMultiply(CreateRotationMatrix(0.3f), IdentityMatrix)) == false);
  EXPECT_TRUE(MatrixEqual(MatrixMultiply(CreateRotationMatrix(0.3f), CreateRotationMatrix(-0.3f)),
                          IdentityMatrix, 0.00001f));
  // Turning by pi about (1, 1) sends the offset (0, -1) of the point (1, 0) to (0, 1), which gives
  // (1, 2).
  ExpectPoint(TransformPoint({1, 0}, RotateMatrixAround({1, 1}, 3.14159265f)), 1, 2);

  // TransformedLength measures a vertical length: an x scale leaves 2 as 2, a y scale of 3 makes
  // it 6, and 0 stays 0.
  EXPECT_FLOAT_EQ(TransformedLength(CreateScaleMatrix(3, 1), 2), 2);
  EXPECT_FLOAT_EQ(TransformedLength(CreateScaleMatrix(1, 3), 2), 6);
  EXPECT_FLOAT_EQ(TransformedLength(CreateScaleMatrix(1, 3), 0), 0);
  const TVector v = TransformVector(CreateTranslationMatrix(5, 6), MakeVector(1, 1, 0));
  EXPECT_EQ(v.X, 1);  // W = 0: a direction, not moved
  // The returned W reads 1 even though the input W was 0.
  EXPECT_EQ(v.W, 1);
}

TEST(VQRects, FitAndCentre) {
  TRectF r{0, 0, 10, 10};
  // FitRectF returns the size ratio of the source to the target; a target of zero width returns 1
  // and leaves r unchanged.
  EXPECT_EQ(FitRectF(r, {0, 0, 0, 50}, false), 1);
  EXPECT_EQ(r, (TRectF{0, 0, 10, 10}));

  r = {0, 0, 40, 20};
  // A 40 by 20 rectangle put into a 20 by 10 target returns 2 and takes the target rectangle
  // exactly.
  EXPECT_EQ(FitRectF(r, {10, 10, 30, 20}, false), 2);
  EXPECT_EQ(r, (TRectF{10, 10, 30, 20}));

  r = {0, 0, 5, 3};
  // Without stretching, a smaller rectangle keeps its size and is centred; the ratio is still
  // max(5/10, 3/10) = 0.5.
  EXPECT_EQ(FitRectF(r, {0, 0, 10, 10}, false), 0.5f);
  EXPECT_EQ(r, (TRectF{2, 4, 7, 7}));  // (2.5, 3.5) rounded half to even

  r = {0, 0, 5, 2};
  // With stretching, 5 by 2 grows to 10 by 4 and is centred vertically at 3 to 7.
  EXPECT_EQ(FitRectF(r, {0, 0, 10, 10}, true), 0.5f);
  EXPECT_EQ(r, (TRectF{0, 3, 10, 7}));

  EXPECT_EQ(NormalizedRectF({10, 5, 0, 0}), (TRectF{0, 0, 10, 5}));
  // Rounding goes half to even: 0.5 to 0, 1.5 to 2, 2.5 to 2 and -2.5 to -2.
  EXPECT_EQ(RectFToRect({0.5f, 1.5f, 2.5f, -2.5f}), (TRect{0, 2, 2, -2}));
  EXPECT_EQ(PointFToPoint({3.5f, -0.5f}), (TPoint{4, 0}));
  // A null rectangle gives false.
  EXPECT_FALSE(OffsetRectF(nullptr, 1, 1));
}

TEST(VQRects, PersistentRectOperations) {
  TVQObjectVQRect r(TRectF{0, 0, 10, 10});
  int changes = 0;
  r.OnChange = [&](TObject*) { ++changes; };
  // The width grows from 10 to 14 about the centre x = 5, giving -2 to 12, and an amount of 0
  // leaves the height at 10.
  r.Scale(4, 0);
  EXPECT_EQ(r.GetBoundsRect(), (TRectF{-2, 0, 12, 10}));
  r.SetLeft(-2);  // unchanged: no notification
  r.Translate(0, 0);
  EXPECT_EQ(changes, 1);
  r.SetValue(4, 3);  // height
  r.SetValue(9, 4);  // width
  EXPECT_EQ(r.GetBoundsRect(), (TRectF{-2, 0, 2, 3}));
  r.MoveTo(5, 5);
  EXPECT_EQ(r.GetBoundsRect(), (TRectF{5, 5, 9, 8}));
  // The four notifications come from Scale, the two SetValue calls and MoveTo, which keeps the 4
  // by 3 size.
  EXPECT_EQ(changes, 4);
  TVQObjectVQRect copy;
  copy.Assign(&r);
  EXPECT_EQ(copy.GetBoundsRect(), r.GetBoundsRect());
}

TEST(VQPoints, TextFormsAndComparisons) {
  struct Case {
    const char16_t* text;
    TPointF expected;
  } cases[] = {{u"(1.5,-2)", {1.5f, -2}}, {u"( 3 , 4 )", {3, 4}}, {u"(x,y)", {0, 0}}, {u"", {0, 0}}, {u"(1e2,.5)", {100, 0.5f}}};
  // Unparsable or empty text gives (0, 0); spaces inside the brackets, exponents and a leading dot
  // are accepted.
  for (const Case& c : cases) EXPECT_EQ(TextToPoint(c.text), c.expected) << UStringToUtf8(c.text);
  EXPECT_EQ(PointToText({1.5f, -2}, u"0.##"), u"(1.5,-2)");
  // Nine fraction digits are enough to read both float values back exactly.
  EXPECT_EQ(TextToPoint(PointToText({0.1f, 123456.7f}, u"0.#########")), (TPointF{0.1f, 123456.7f}));

  // Differences of 5e-5 pass and 1e-3 fail, and SameSingle accepts 9e-5 but not 2e-4, so the
  // threshold lies between these.
  EXPECT_TRUE(SamePoint({1, 1}, {1.00005f, 0.99995f}));
  EXPECT_FALSE(SamePoint({1, 1}, {1.001f, 1}));
  EXPECT_TRUE(SameSingle(2, 2.00009f));
  EXPECT_FALSE(SameSingle(2, 2.0002f));
  EXPECT_EQ(InterpolatePoint({0, 7}, {10, 7}, 0.25f), (TPointF{2.5f, 7}));
  EXPECT_EQ(DivideOrDefault(1, 0, 42), 42);
}

TEST(VQPoints, DigitsAndCharacterSets) {
  EXPECT_TRUE(IsDigitChar(u'7'));
  EXPECT_FALSE(IsDigitChar(u'a'));
  // Decimal digits of any script count, while other numeric characters do not.
  EXPECT_FALSE(IsDigitChar(u'\u00B2'));  // superscript two is not a decimal digit
  EXPECT_TRUE(IsDigitChar(u'\u0663'));   // Arabic-Indic three
  EXPECT_TRUE(IsDigitChar(u'\uFF19'));   // fullwidth nine
  EXPECT_FALSE(IsDigitChar(u'\u4E00'));
  const char16_t set[] = {u'a', u'b', u'c'};
  // The third argument is the last index searched, so 'b' at index 1 is found and 'c' at index 2
  // is not.
  EXPECT_TRUE(CharInArray(u'b', set, 1));
  EXPECT_FALSE(CharInArray(u'c', set, 1));
}

TEST(VQPolygons, EvenOddContainment) {
  const TVQPoints square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(PointInPolygon(square, 5, 5));
  EXPECT_FALSE(PointInPolygon(square, 15, 5));
  // Under the edge rule here the top edge y = 0 counts as inside and the bottom edge y = 10 as
  // outside.
  EXPECT_FALSE(PointInPolygon(square, 5, 10));  // the lower edge is outside
  EXPECT_TRUE(PointInPolygon(square, 5, 0));
  EXPECT_FALSE(PointInPolygon({}, 0, 0));
  // A self-overlapping star: the centre is covered twice and so is outside.
  const TVQPoints star{{50, 0}, {21, 90}, {98, 35}, {2, 35}, {79, 90}};
  EXPECT_FALSE(PointInPolygon(star, 50, 50));
  EXPECT_TRUE(PointInPolygon(star, 50, 20));
}

TEST(VQSplines, SamplesAndWeights) {
  for (double t : {0.0, 0.3, 1.0}) {
    // The weights of four consecutive indices add up to 1 at every sampled t.
    EXPECT_NEAR(SplineBlend(0, t) + SplineBlend(1, t) + SplineBlend(2, t) + SplineBlend(3, t), 1, 1e-12);
    EXPECT_NEAR(SplineBlend(10, t) + SplineBlend(11, t) + SplineBlend(12, t) + SplineBlend(13, t), 1, 1e-12);
  }
  EXPECT_EQ(SplineBlend(7, 0.5), 0);

  TVQPoints out{{9, 9}};
  // The output is cleared first, so the earlier (9, 9) is gone; two equal points give two copies
  // of that point.
  SplinePoints({{3, 4}, {3, 4}}, false, out, 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (TPointF{3, 4}));
  EXPECT_EQ(out[1], (TPointF{3, 4}));

  // Catmull-Rom passes through its points, about one sample per unit.
  SplinePoints({{0, 0}, {10, 0}, {10, 10}}, false, out, 1);
  // The path is 20 units long, so at about one sample per unit it yields at least 20 points.
  EXPECT_GE(out.size(), 20u);
  EXPECT_EQ(out.front(), (TPointF{0, 0}));
  bool hitsMiddle = false;
  for (TPointF p : out) hitsMiddle |= SamePoint(p, {10, 0});
  EXPECT_TRUE(hitsMiddle);

  // A single point gives no samples, even when closed.
  SplinePoints({{0, 0}}, true, out, 1);
  EXPECT_TRUE(out.empty());
}

TEST(VQColors, TextForms) {
  // Red sits in the low byte, so 0x0000FF takes the name clRed; a value without a name is written
  // as $ and eight hex digits.
  EXPECT_EQ(ColorToText(0x0000FF), u"clRed");
  EXPECT_EQ(ColorToText(0x00123456), u"$00123456");
}
