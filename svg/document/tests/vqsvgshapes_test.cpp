/*
 * Checks the shape element classes the document loader creates: which classes appear, which pixels
 * they paint, when they draw nothing, and how they clamp rectangle radii. It also covers local
 * bounds, size setters, shape rebuilds after edits, path length, attribute writing in compact and
 * full export, and hit testing of a line. The fixture wraps markup in an svg element. Render also
 * clears a 20 x 20 bitmap and draws into it with the identity matrix, Painted counts any non-zero
 * alpha, and First looks only at the document's top-level items.
 */
#include "svg/document/vqsvgshapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "svg/document/vqsvgdocument.h"

namespace {

UString Svg(const UString& body) { return u"<svg xmlns='http://www.w3.org/2000/svg'>" + body + u"</svg>"; }

// Each code unit becomes one char, which reads correctly for the ASCII markup and saved text used
// here.
std::string Narrow(const UString& s) { return std::string(s.begin(), s.end()); }

class SVGShapesTest : public ::testing::Test {
 protected:
  void Load(const UString& body) { doc.LoadFromText(Svg(body)); }
  void Render(const UString& body) {
    Load(body);
    bitmap.SetSize(20, 20);
    TVQGPCanvas canvas(&bitmap);
    canvas.Clear(0);
    doc.Draw(IdentityMatrix, &canvas, TRectF{0, 0, 20, 20});
  }
  // Any non-zero alpha counts, so faint anti-aliased edge pixels are painted too.
  bool Painted(int x, int y) { return (bitmap.GetPixel(x, y) >> 24) != 0; }
  int PaintedCount() {
    int n = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) n += Painted(x, y);
    return n;
  }
  // Searches only the document's direct children in order and returns nullptr when none has type
  // T.
  template <class T>
  T* First() {
    for (int i = 0; i < doc.ItemCount(); ++i)
      if (auto* e = dynamic_cast<T*>(doc.Item(i))) return e;
    return nullptr;
  }
  TSVGDocument doc;
  TVQGPBitmap bitmap;
};

TEST_F(SVGShapesTest, LoaderCreatesTheShapeClasses) {
  Load(u"<circle/><ellipse/><rect/><line/><polyline/><polygon/><path/>");
  const std::vector<UString> names{u"TSVGCircle",   u"TSVGEllipse", u"TSVGRectangle", u"TSVGLine",
                                   u"TSVGPolyline", u"TSVGPolygon", u"TSVGPath"};
  ASSERT_EQ(doc.ItemCount(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(doc.Item(i)->ClassName(), names[static_cast<std::size_t>(i)]);
  EXPECT_EQ(doc.Item(0)->SVGTypeName(), u"circle");
  // A path takes desc children but not rectangles.
  EXPECT_TRUE(doc.Item(6)->ChildSVGTypes().test(etDesc));
  EXPECT_FALSE(doc.Item(6)->ChildSVGTypes().test(etRectangle));
}

// Each shape is drawn into the bitmap: one point inside must be painted, one outside must not.
TEST_F(SVGShapesTest, ShapesPaintInsideAndNotOutside) {
  struct Case {
    const char16_t* body;
    int inX, inY, outX, outY;
  };
  // In the rounded case, the corner arc has centre (10, 10) and radius 8. Pixel (3, 3), centred at
  // (3.5, 3.5), lies 9.19 away, outside the arc. In the evenodd case the inner square is cut out,
  // so (10, 10) stays empty. The polyline fill covers the triangle as if it were closed.
  const Case cases[] = {
      {u"<rect x='2' y='2' width='8' height='8' fill='red'/>", 5, 5, 15, 15},
      {u"<rect x='2' y='2' width='16' height='16' rx='8' fill='red'/>", 10, 10, 3, 3},  // rounded corner left out
      {u"<circle cx='10' cy='10' r='5' fill='red'/>", 10, 10, 4, 4},
      {u"<ellipse cx='10' cy='10' rx='8' ry='3' fill='red'/>", 16, 10, 10, 15},
      {u"<polygon points='2,2 18,2 2,18' fill='red'/>", 5, 5, 15, 15},
      {u"<polyline points='2,2 18,2 2,18' fill='red'/>", 5, 5, 15, 15},
      {u"<path d='M2 2 H10 V10 H2 Z' fill='red'/>", 5, 5, 15, 15},
      {u"<path d='M0 0 H20 V20 H0 Z M5 5 V15 H15 V5 Z' fill-rule='evenodd' fill='red'/>", 2, 2, 10, 10},
      {u"<line x1='0' y1='10' x2='20' y2='10' stroke='red' stroke-width='4'/>", 10, 10, 10, 2},
      {u"<rect x='0' y='0' width='5' height='5' transform='translate(10 10)' fill='red'/>", 12, 12, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.body));
    Render(c.body);
    EXPECT_TRUE(Painted(c.inX, c.inY));
    EXPECT_FALSE(Painted(c.outX, c.outY));
  }
}

TEST_F(SVGShapesTest, ShapesWithoutAreaOrPointsDrawNothing) {
  // Zero or negative sizes paint nothing even with a stroke, as do a path without d, a one-point
  // polyline and a zero-length line.
  const char16_t* bodies[] = {
      u"<circle cx='10' cy='10' r='0' fill='red'/>",
      u"<rect x='2' y='2' width='0' height='10' fill='red' stroke='red'/>",
      u"<rect x='2' y='2' width='-5' height='10' fill='red' stroke='red'/>",
      u"<path fill='red' stroke='red'/>",
      u"<polyline points='5,5' stroke='red' stroke-width='3'/>",
      u"<line x1='5' y1='5' x2='5' y2='5' stroke='red' stroke-width='3'/>",
  };
  for (const char16_t* body : bodies) {
    SCOPED_TRACE(Narrow(body));
    Render(body);
    EXPECT_EQ(PaintedCount(), 0);
  }
}

TEST_F(SVGShapesTest, DrawShapeResults) {
  TVQGPBitmap bmp;
  bmp.SetSize(4, 4);
  TVQGPCanvas canvas(&bmp);
  Load(u"<rect width='-5' height='10' fill='red'/><path/><path d='M0 0 L3 3'/>");
  // DrawShape reports false for the negative-width rectangle and the empty path, and true for the
  // path with a segment.
  EXPECT_FALSE(static_cast<TSVGGraphicElement*>(doc.Item(0))->DrawShape(IdentityMatrix, &canvas, TRectF{}));
  EXPECT_FALSE(static_cast<TSVGGraphicElement*>(doc.Item(1))->DrawShape(IdentityMatrix, &canvas, TRectF{}));
  EXPECT_TRUE(static_cast<TSVGGraphicElement*>(doc.Item(2))->DrawShape(IdentityMatrix, &canvas, TRectF{}));
}

TEST_F(SVGShapesTest, PolygonWithTwoPointsStrokesTheLineBetweenThem) {
  Render(u"<polygon points='2,10 18,10' stroke='red' stroke-width='4' fill='none'/>");
  // Two points give an empty shape, yet the stroke is still drawn: its width of 4 covers y = 8 to
  // 12.
  EXPECT_EQ(First<TSVGPolygon>()->GetShape()->Count(), 0);
  EXPECT_TRUE(Painted(10, 10));
  EXPECT_FALSE(Painted(10, 2));
}

TEST_F(SVGShapesTest, RectangleRadii) {
  struct Case {
    const char16_t* attrs;
    float rx, ry;
  };
  // rx alone is copied to ry and the reverse. A negative rx becomes 0 while ry stays 4. Each
  // radius is clamped to half its side: rx 30 becomes 40 / 2 = 20, and on a height of 10 the
  // copied ry becomes 5.
  const Case cases[] = {
      {u"width='40' height='100' rx='5'", 5, 5},         {u"width='40' height='100' ry='6'", 6, 6},
      {u"width='40' height='100' rx='-3' ry='4'", 0, 4}, {u"width='40' height='100' rx='30'", 20, 30},
      {u"width='40' height='10' rx='30'", 20, 5},        {u"width='40' height='100'", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.attrs));
    Load(UString(u"<rect ") + c.attrs + u"/>");
    auto* r = First<TSVGRectangle>();
    EXPECT_FLOAT_EQ(r->RX()->GetPixels(), c.rx);
    EXPECT_FLOAT_EQ(r->RY()->GetPixels(), c.ry);
  }
  Load(u"<rect width='40' height='10'/>");
  auto* r = First<TSVGRectangle>();
  TSVGLength big(50, false, suNone), negative(-2, false, suNone);
  // The setters clamp the same way: 50 becomes 20 and -2 becomes 0.
  r->SetRX(&big);
  r->SetRY(&negative);
  EXPECT_FLOAT_EQ(r->RX()->GetPixels(), 20);
  EXPECT_FLOAT_EQ(r->RY()->GetPixels(), 0);
}

TEST_F(SVGShapesTest, BoundsAndShapes) {
  struct Case {
    const char16_t* body;
    TRectF bounds;
    bool emptyShape;
  };
  // A negative radius gives inverted bounds {13, 11, 7, 5}. An ellipse without ry has zero height
  // and an empty shape. A zero-length line reports a 1 x 1 box, a horizontal line gets 1 added to
  // its bottom, and a reversed line keeps its end order. Two polygon points give bounds but no
  // shape.
  const Case cases[] = {
      {u"<circle cx='10' cy='8' r='3'/>", {7, 5, 13, 11}, false},
      {u"<circle cx='10' cy='8' r='-3'/>", {13, 11, 7, 5}, true},
      {u"<ellipse cx='10' cy='8' rx='4' ry='2'/>", {6, 6, 14, 10}, false},
      {u"<ellipse cx='10' cy='8' rx='4'/>", {6, 8, 14, 8}, true},
      {u"<line x1='3' y1='4' x2='3' y2='4'/>", {3, 4, 4, 5}, true},
      {u"<line x1='0' y1='2' x2='10' y2='2'/>", {0, 2, 10, 3}, false},
      {u"<line x1='10' y1='8' x2='2' y2='1'/>", {10, 8, 2, 1}, false},
      {u"<rect x='1' y='2' width='3' height='4'/>", {1, 2, 4, 6}, false},
      {u"<polyline points='5,1 2,7 9,3'/>", {2, 1, 9, 7}, false},
      {u"<polyline/>", {0, 0, 0, 0}, true},
      {u"<polygon points='1,1 5,5'/>", {1, 1, 5, 5}, true},
      // A curve's bounds are where it runs, not its control points' hull.
      {u"<path d='M0 0 C 10 -5 10 15 20 10'/>", {0, -0.80947502f, 20, 10.809475f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.body));
    Load(c.body);
    auto* g = static_cast<TSVGGraphicElement*>(doc.Item(0));
    const TRectF b = g->GetLocalBoundsRect();
    EXPECT_FLOAT_EQ(b.Left, c.bounds.Left);
    EXPECT_FLOAT_EQ(b.Top, c.bounds.Top);
    EXPECT_FLOAT_EQ(b.Right, c.bounds.Right);
    EXPECT_FLOAT_EQ(b.Bottom, c.bounds.Bottom);
    EXPECT_EQ(g->GetShape()->Count() == 0, c.emptyShape);
  }
}

TEST_F(SVGShapesTest, LineAndCircleSizeAccessors) {
  Load(u"<line x1='10' y1='8' x2='2' y2='1'/><circle r='2'/>");
  auto* line = First<TSVGLine>();
  // Width is |2 - 10| = 8 and height is |1 - 8| = 7.
  EXPECT_FLOAT_EQ(line->GetWidth(), 8);
  EXPECT_FLOAT_EQ(line->GetHeight(), 7);
  line->SetWidth(5);
  line->SetHeight(-4);
  // Sizes are set from the start point: x2 = 10 + 5 = 15 and y2 = 8 - 4 = 4.
  EXPECT_FLOAT_EQ(line->EndX()->GetPixels(), 15);
  EXPECT_FLOAT_EQ(line->EndY()->GetPixels(), 4);
  auto* circle = First<TSVGCircle>();
  // A circle's height accessor gives the radius, 2, not the diameter, and setting the height sets
  // the radius.
  EXPECT_FLOAT_EQ(circle->HeightU()->GetPixels(), 2);
  circle->SetHeight(6);
  EXPECT_FLOAT_EQ(circle->Radius()->GetPixels(), 6);
  EXPECT_FLOAT_EQ(circle->GetLocalBoundsRect().Right, 6);
}

TEST_F(SVGShapesTest, ChangesRebuildTheShape) {
  Load(u"<path d='M0 0 L1 1'/><polygon points='0,0 4,0 0,4'/>");
  auto* path = First<TSVGPath>();
  // M0 0 L1 1 holds 2 entries; setting new data rebuilds the shape.
  EXPECT_EQ(path->GetShape()->Count(), 2);
  path->Data()->SetData(u"M0 0 L1 1 L2 0 Z");
  EXPECT_GT(path->GetShape()->Count(), 2);
  auto* polygon = First<TSVGPolygon>();
  EXPECT_GT(polygon->GetShape()->Count(), 0);
  polygon->SetPolygon(u"1,1 2,2");
  // Two polygon points clear the shape but are kept as points.
  EXPECT_EQ(polygon->GetShape()->Count(), 0);
  EXPECT_EQ(polygon->GetPoints().size(), 2u);
}

TEST_F(SVGShapesTest, PathLength) {
  Load(u"<path d='M0 0 H30 V40'/><path d='M0 0 H30' pathLength='60'/><path/>");
  auto* computed = static_cast<TSVGPath*>(doc.Item(0));
  auto* given = static_cast<TSVGPath*>(doc.Item(1));
  auto* empty = static_cast<TSVGPath*>(doc.Item(2));
  EXPECT_FALSE(computed->HasPathLength());
  // 30 + 40 = 70. The first GetPathLength call computes and stores the length, which is why
  // HasPathLength turns true.
  EXPECT_NEAR(computed->GetPathLength(), 70, 1e-4);
  EXPECT_TRUE(computed->HasPathLength());
  EXPECT_NEAR(computed->GetLengthRatio(), 1, 1e-6);
  EXPECT_NEAR(given->GetPathLength(), 60, 1e-6);
  // The given 60 over the real length of 30 gives a ratio of 2.
  EXPECT_NEAR(given->GetLengthRatio(), 2, 1e-5);
  EXPECT_EQ(empty->GetLengthRatio(), 0);
  empty->Clear();
  EXPECT_FALSE(empty->HasPathLength());
}

TEST_F(SVGShapesTest, WritingAttributes) {
  doc.SetOptions(SVGDefaultOptions);  // compact export on
  Load(
      u"<circle cx='50%' cy='0' r='3'/><line x1='10%' y1='0' x2='4' y2='5'/>"
      u"<path d='M0 0 L3 4'/><path d='M0 0 L3 4' pathLength='7'/><polygon points='1,2 3,4 5,6'/><polyline/>");
  const std::string compact = Narrow(doc.SaveToText());
  EXPECT_NE(compact.find("cx=\"50%\""), std::string::npos) << compact;
  EXPECT_EQ(compact.find("cy="), std::string::npos) << compact;
  EXPECT_NE(compact.find("x1=\"10%\""), std::string::npos) << compact;
  EXPECT_EQ(compact.find("y1="), std::string::npos) << compact;
  EXPECT_NE(compact.find("points=\"1,2 3,4 5,6\""), std::string::npos) << compact;
  EXPECT_EQ(compact.find("points=\"\""), std::string::npos) << compact;
  EXPECT_NE(compact.find("pathLength=\"7\""), std::string::npos) << compact;
  // A second search from just past the first hit finds nothing, so only the given pathLength is
  // written.
  EXPECT_EQ(compact.find("pathLength=", compact.find("pathLength=") + 1), std::string::npos) << compact;

  TSVGOptions full = SVGDefaultOptions;
  full.reset(soCompactExport);
  doc.SetOptions(full);
  // Computing the length of M0 0 L3 4, sqrt(9 + 16) = 5, makes the full export write
  // pathLength='5'.
  static_cast<TSVGPath*>(doc.Item(2))->GetPathLength();
  const std::string verbose = Narrow(doc.SaveToText());
  EXPECT_NE(verbose.find("cy=\"0\""), std::string::npos) << verbose;
  EXPECT_EQ(verbose.find("y1="), std::string::npos) << verbose;  // a line never writes a zero end
  EXPECT_NE(verbose.find("pathLength=\"5\""), std::string::npos) << verbose;
}

TEST_F(SVGShapesTest, LineHitTestFollowsThePath) {
  Render(u"<line id='l' x1='0' y1='10' x2='20' y2='10' stroke='red' stroke-width='4'/>");
  TVQGPCanvas canvas(&bitmap);
  auto* line = First<TSVGLine>();
  // HitTest is called on the line directly: (10, 10) lies in its 4-wide stroke around y = 10, and
  // (10, 2) does not.
  EXPECT_EQ(line->HitTest(IdentityMatrix, &canvas, {}, TRectF{0, 0, 20, 20}, TPointF{10, 10}), line);
  EXPECT_EQ(line->HitTest(IdentityMatrix, &canvas, {}, TRectF{0, 0, 20, 20}, TPointF{10, 2}), nullptr);
}

}  // namespace
