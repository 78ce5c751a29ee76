// Shape controls: defaults, shape rectangles, placed paths, painting and mouse pass-through.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "svg/graphics/controls/vqshapes.h"

namespace {

// QApplication keeps the argc and argv it is given for its whole life, hence the statics; one
// instance serves every test, as widgets need it.
void EnsureApp() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "vqshapes_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives for the whole test run
}

class ShapeTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
};

// Records the mouse presses it receives.
class Recorder : public QWidget {
 public:
  using QWidget::QWidget;
  int presses = 0;
  QPoint last;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    ++presses;
    last = e->position().toPoint();
  }
};

// Delivers a left-button press at p (w's coordinates) through sendEvent, so w's handlers, and any
// passing on to a widget below, have run on return.
void Press(QWidget* w, QPoint p) {
  QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton, Qt::LeftButton,
                Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

void ExpectRect(const TRectF& r, const TRectF& want) {
  EXPECT_NEAR(r.Left, want.Left, 1e-4);
  EXPECT_NEAR(r.Top, want.Top, 1e-4);
  EXPECT_NEAR(r.Right, want.Right, 1e-4);
  EXPECT_NEAR(r.Bottom, want.Bottom, 1e-4);
}

TEST_F(ShapeTest, DefaultsOpacityAndShapeRect) {
  TVQGPShape shape;
  EXPECT_EQ(shape.width(), 100);
  EXPECT_EQ(shape.height(), 100);
  EXPECT_EQ(shape.GetOpacity(), 1);
  EXPECT_EQ(shape.GetFill()->GetColor(), 0xFF0F0000u);
  EXPECT_EQ(shape.GetFill()->GetKind(), bkSolid);
  EXPECT_EQ(shape.GetStroke()->GetColor(), 0xFF000000u);
  EXPECT_TRUE(shape.GetInterceptMouse());

  shape.SetOpacity(1.5f);
  EXPECT_EQ(shape.GetOpacity(), 1);
  shape.SetOpacity(-0.2f);
  EXPECT_EQ(shape.GetOpacity(), 0);

  // The shape rectangle shrinks by half the pen but at least 1: thickness 6 gives 3 on each side
  // of 100 x 50, thickness 1 still gives 1, no pen gives the whole client area.
  shape.resize(100, 50);
  shape.GetStroke()->SetThickness(6);
  ExpectRect(shape.GetShapeRect(), {3, 3, 97, 47});
  shape.GetStroke()->SetThickness(1);
  ExpectRect(shape.GetShapeRect(), {1, 1, 99, 49});
  shape.GetStroke()->SetKind(bkNone);
  ExpectRect(shape.GetShapeRect(), {0, 0, 100, 50});
}

TEST_F(ShapeTest, StretchedPathFillsTheShapeRect) {
  TVQGPPathShape path;
  path.GetStroke()->SetKind(bkNone);
  path.GetData()->AddRectangle({10, 10, 20, 30});
  ExpectRect(path.Current()->GetBounds(), {0, 0, 100, 100});

  // A pen change repaints without rebuilding the placed path, so Loaded rebuilds it: the shape
  // rectangle is 1..99, the path is scaled to 98 and moved by half the pen, 0.5.
  path.GetStroke()->SetKind(bkSolid);
  path.Loaded();
  ExpectRect(path.Current()->GetBounds(), {0.5f, 0.5f, 98.5f, 98.5f});

  // Tile only moves the path's corner to the origin and Original leaves it in place; both still
  // add the 0.5 pen offset.
  path.SetWrapMode(pwTile);
  ExpectRect(path.Current()->GetBounds(), {0.5f, 0.5f, 10.5f, 20.5f});
  path.SetWrapMode(pwOriginal);
  ExpectRect(path.Current()->GetBounds(), {10.5f, 10.5f, 20.5f, 30.5f});
  path.SetWrapMode(pwFit);  // smaller than the control: keeps its size, centred
  const TRectF fit = path.Current()->GetBounds();
  EXPECT_NEAR(fit.Width(), 10, 1e-4);
  EXPECT_NEAR(fit.Height(), 20, 1e-4);

  // the transform goes into the placed path; a resize rebuilds it
  path.SetWrapMode(pwStretch);
  // 50 x 40 gives the shape rectangle 1..49 by 1..39, so the stretched path spans 48 x 38 from
  // 0.5.
  path.resize(50, 40);
  ExpectRect(path.Current()->GetBounds(), {0.5f, 0.5f, 48.5f, 38.5f});

  // a path without width does not break the placement
  TVQGPPathShape line;
  line.GetData()->MoveTo({5, 0});
  line.GetData()->LineTo({5, 10});
  const TRectF b = line.Current()->GetBounds();
  EXPECT_TRUE(std::isfinite(b.Left) && std::isfinite(b.Right));
  line.SetWrapMode(pwTile);
  line.repaint();

  path.GetData()->Clear();
  EXPECT_TRUE(path.Current()->IsEmpty());
}

TEST_F(ShapeTest, NestedShapesComposeTransforms) {
  TVQGPShape outer;
  TVQGPShape inner(&outer);
  outer.GetTransform()->GetPosition()->SetX(10);
  inner.GetTransform()->GetScale()->SetPoint({2, 2});
  // The inner matrix is its own scale followed by the outer move, taking (1, 1) to (2, 2) and then
  // (12, 2); the outer shape has no graphic parent, so it only moves.
  const TPointF p = TransformPoint({1, 1}, inner.GetAbsoluteMatrix());
  EXPECT_NEAR(p.X, 12, 1e-4);  // scaled first, then moved by the parent
  EXPECT_NEAR(p.Y, 2, 1e-4);
  const TPointF q = TransformPoint({1, 1}, outer.GetAbsoluteMatrix());
  EXPECT_NEAR(q.X, 11, 1e-4);
}

TEST_F(ShapeTest, PaintsFillStrokeAndEvents) {
  TVQGPPathShape path;
  path.resize(40, 40);
  path.GetData()->AddRectangle({0, 0, 10, 10});
  path.GetFill()->SetColor(0xFF00FF00);
  std::vector<int> order;
  path.OnPainting = [&](TObject*) { order.push_back(1); };
  path.OnPaint = [&](TObject*) { order.push_back(2); };
  path.repaint();
  // grab renders through paintEvent, which fills LastPaint; OnPainting fires before the shape is
  // drawn and OnPaint after.
  path.grab();
  ASSERT_FALSE(path.LastPaint().isNull());
  EXPECT_EQ(order.front(), 1);
  EXPECT_EQ(order.back(), 2);
  const QImage& img = path.LastPaint();
  // The 10 x 10 rectangle is stretched over the 40 x 40 control, so its middle is green fill and
  // column 0 is the black pen.
  EXPECT_EQ(img.pixel(20, 20), 0xFF00FF00u);
  EXPECT_EQ(qAlpha(img.pixel(0, 20)), 255);  // the stroke along the edge
  EXPECT_EQ(qRed(img.pixel(0, 20)), 0);

  // opacity reaches the pixels
  path.SetOpacity(0.5f);
  path.grab();
  EXPECT_NEAR(qAlpha(path.LastPaint().pixel(20, 20)), 128, 2);
}

TEST_F(ShapeTest, MousePassesThroughToTheControlBelow) {
  QWidget parent;
  parent.resize(200, 200);
  Recorder below(&parent);
  below.setGeometry(0, 0, 200, 200);
  TVQGPPathShape shape(&parent);
  shape.setGeometry(50, 50, 100, 100);
  shape.GetStroke()->SetKind(bkNone);
  shape.GetData()->MoveTo({0, 0});
  shape.GetData()->LineTo({10, 0});
  shape.GetData()->LineTo({0, 10});
  shape.GetData()->ClosePath();  // a triangle over the top-left half

  // routing: the shape takes hits only while it intercepts the mouse
  EXPECT_EQ(parent.childAt(60, 60), &shape);
  // Turning interception off marks the shape transparent for mouse events, so childAt at (60, 60)
  // skips it and finds the recorder.
  shape.SetInterceptMouse(false);
  EXPECT_EQ(parent.childAt(60, 60), &below);
  shape.SetInterceptMouse(true);

  // a press outside the path goes on to the control below, in its own coordinates
  Press(&shape, {90, 90});
  // (90, 90) lies outside the triangle, which spans the 100 x 100 control with no pen, so the
  // recorder gets it at (90 + 50, 90 + 50).
  EXPECT_EQ(below.presses, 1);
  EXPECT_EQ(below.last, QPoint(140, 140));
  // (10, 10) is inside the triangle, so the shape keeps the press and the count stays at 1.
  Press(&shape, {10, 10});
  EXPECT_EQ(below.presses, 1);
  EXPECT_TRUE(shape.PointInObject(10, 10));
  EXPECT_FALSE(shape.PointInObject(90, 90));
  shape.SetDesigning(true);
  EXPECT_TRUE(shape.PointInObject(90, 90));
}

}  // namespace
