#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "svg/graphics/vqpathdata.h"

namespace {

std::string Num(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Entries as "M x,y L x,y C x,y Z x,y" (one letter per entry, shortest float text).
std::string Dump(const TVQPathData& path) {
  static const char kKinds[] = "MLCZ";
  std::string s;
  for (const TVQPathPoint& e : path.Entries()) {
    if (!s.empty()) s += ' ';
    s += kKinds[e.Kind];
    s += Num(e.Point.X) + "," + Num(e.Point.Y);
  }
  return s;
}

std::string Parsed(const char16_t* data) {
  TVQPathData path;
  path.SetData(data);
  return Dump(path);
}

void ExpectPoint(TPointF p, float x, float y, float tol = 1e-3f) {
  EXPECT_NEAR(p.X, x, tol);
  EXPECT_NEAR(p.Y, y, tol);
}

// The point of a cubic at t by de Casteljau.
TPointF Bezier(TPointF p0, TPointF p1, TPointF p2, TPointF p3, double t) {
  const double s = 1 - t;
  return {static_cast<float>(s * s * s * p0.X + 3 * s * s * t * p1.X + 3 * s * t * t * p2.X + t * t * t * p3.X),
          static_cast<float>(s * s * s * p0.Y + 3 * s * s * t * p1.Y + 3 * s * t * t * p2.Y + t * t * t * p3.Y)};
}

}  // namespace

TEST(VQPathText, WriterForms) {
  TVQPathData path;
  path.SetData(u"M10,20 L30,40 Z");
  EXPECT_EQ(path.GetData(), u"M10,20 L30,40 Z ");

  path.Clear();
  path.MoveTo({0.1f, 0.5f});
  path.CurveTo({1, 2}, {3, 4}, {-5, 6.25f});
  EXPECT_EQ(path.GetData(), u"M0.100000001,0.5 C1,2 3,4 -5,6.25 ");

  path.SetFormatStr(u"0.00");
  EXPECT_EQ(path.GetData(), u"M0.10,0.50 C1.00,2.00 3.00,4.00 -5.00,6.25 ");
}

TEST(VQPathText, ParserCommandsAndRepetition) {
  struct Case {
    const char16_t* data;
    const char* entries;
  } cases[] = {
      {u"M 10 20 30 40", "M10,20 L30,40"},
      {u"m10,10 10,0", "M10,10 L20,10"},
      {u"M0,0 H10 V10 h-10 z", "M0,0 L10,0 L10,10 L0,10 Z0,0"},
      {u"M0,0 H 10 5", "M0,0 L10,0 L5,0"},
      {u"M0,0 10-5", "M0,0 L10,-5"},
      {u"M0,0 L.5.5", "M0,0 L0.5,0.5"},
      {u"M0,0 L1,1 .5,.5", "M0,0 L1,1 L0.5,0.5"},
      {u"M0,0 .5,.5", "M0,0 L0.5,0.5"},
      {u"M0,0 L+5,5 L1,1", "M0,0 L5,5 L1,1"},
      {u"M1e1,2E-1 L-1.5e+1,0", "M10,0.2 L-15,0"},
      {u"\tM1,1\nL2,2\r", "M1,1 L2,2"},
      {u"M0,0zM5,5 l1,1 z", "M0,0 Z0,0 M5,5 L6,6 Z5,5"},
      {u"M1,1 v5 m1,1 l1,0", "M1,1 L1,6 M2,7 L3,7"},
      {u"M1,1 L5,1 Z l1,1", "M1,1 L5,1 Z1,1 L2,2"},
      {u"M1e-50,2", "M0,2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.data), c.entries) << UStringToUtf8(c.data);
}

TEST(VQPathText, ParserKeepsWhatItReadBeforeBadInput) {
  struct Case {
    const char16_t* data;
    const char* entries;
  } cases[] = {
      {u"10,10 L5,5", ""},                 // no command at the start
      {u"L5,5 L6,6", ""},                  // a path starts with a move
      {u"M1,1 L2,2 #L3,3", "M1,1 L2,2"},   // junk ends the parse
      {u"M1,1 L2,2 L3", "M1,1 L2,2"},      // half a pair
      {u"M1,1 L", "M1,1"},                 // no pair at all: no line to (0, 0)
      {u"M1,2 Z 5 L7,7", "M1,2 Z1,2"},     // a close takes no numbers
      {u"M1,1 L1e39,0 L2,2", "M1,1 L2,2"}, // out of range: that command only
      {u"M1,1 L2,2 3,x", "M1,1 L2,2"},
      {u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.data), c.entries) << UStringToUtf8(c.data);
}

TEST(VQPathText, QuadraticAndSmoothCurves) {
  TVQPathData path;
  path.SetData(u"M0,0 Q10,0 10,10 T20,20");
  ASSERT_EQ(path.Count(), 7);
  ExpectPoint(path.GetPoint(1).Point, 6.6667f, 0);
  ExpectPoint(path.GetPoint(2).Point, 10, 3.3333f);
  ExpectPoint(path.GetPoint(3).Point, 10, 10);
  // T reflects the control point (10, 0) through (10, 10) to (10, 20).
  ExpectPoint(path.GetPoint(4).Point, 10, 16.6667f);
  ExpectPoint(path.GetPoint(5).Point, 13.3333f, 20);
  ExpectPoint(path.GetPoint(6).Point, 20, 20);

  // T without a quadratic before it uses the current point as control: a straight curve.
  path.SetData(u"M0,0 L10,0 t10,0");
  ExpectPoint(path.GetPoint(2).Point, 10, 0);

  // S mirrors the second control point of a C or S before it ...
  path.SetData(u"M0,0 C0,10 10,10 10,0 s10,-10 10,0");
  ExpectPoint(path.GetPoint(4).Point, 10, -10);
  ExpectPoint(path.GetPoint(6).Point, 20, 0);
  // ... but after a quadratic curve the first control point is the current point.
  path.SetData(u"M0,0 Q5,5 10,0 S15,5 20,0");
  ExpectPoint(path.GetPoint(4).Point, 10, 0);

  // The API form mirrors whatever curve came last.
  TVQPathData api;
  api.MoveTo({0, 0});
  api.CurveTo({0, 10}, {10, 10}, {10, 0});
  api.SmoothCurveToRel({10, -10}, {10, 0});
  ExpectPoint(api.GetPoint(4).Point, 10, -10);
  ExpectPoint(api.GetPoint(6).Point, 20, 0);
}

TEST(VQPathText, Arcs) {
  TVQPathData path;
  // Upper half of a circle on screen, two curves.
  path.SetData(u"M0,0 A5,5 0 0,1 10,0");
  ASSERT_EQ(path.Count(), 7);
  EXPECT_EQ(path.LastPoint(), (TPointF{10, 0}));
  ExpectPoint(path.GetPoint(3).Point, 5, -5);
  for (const TVQPathPoint& e : path.Entries()) EXPECT_LE(e.Point.Y, 1e-4f);
  EXPECT_NEAR(path.GetLength(), 5 * M_PI, 0.02);

  // Same end points: nothing. Zero radius: a straight line.
  EXPECT_EQ(Parsed(u"M0,0 A5,5 0 0,1 0,0"), "M0,0");
  EXPECT_EQ(Parsed(u"M0,0 A0,5 0 0 1 10,0 L3,3"), "M0,0 L10,0 L3,3");

  // Packed flags: "0110 10" are the flags 0 and 1 and the end (10, 10).
  path.SetData(u"M0,0 a10 10 0 0110 10");
  EXPECT_EQ(path.Count(), 4);  // a quarter circle
  EXPECT_EQ(path.LastPoint(), (TPointF{10, 10}));
  path.SetData(u"M0,0 a10 10 0 1110 10");
  EXPECT_EQ(path.Count(), 10);  // three quarters
  EXPECT_EQ(path.LastPoint(), (TPointF{10, 10}));
  for (const TVQPathPoint& e : path.Entries()) EXPECT_LE(std::hypot(e.Point.X - 10, e.Point.Y), 13.5f);

  // Radii too small for the end points grow to fit: a half circle of radius 5.
  path.SetData(u"M0,0 A1,1 0 0 0 10,0");
  ExpectPoint(path.GetPoint(3).Point, 5, 5);

  // A rotated ellipse: its long axis runs along y.
  path.SetData(u"M0,0 A10,5 90 0 1 0,20");
  const TRectF b = path.GetBounds();
  EXPECT_NEAR(std::max(std::fabs(b.Left), std::fabs(b.Right)), 5, 0.01f);
  EXPECT_NEAR(b.Bottom - b.Top, 20, 0.01f);
  EXPECT_EQ(path.LastPoint(), (TPointF{0, 20}));
}

TEST(VQPathGeometry, BoundsStartFromTheFirstPoint) {
  TVQPathData path;
  EXPECT_EQ(path.GetBounds(), (TRectF{0, 0, 0, 0}));
  EXPECT_TRUE(path.IsEmpty());
  path.SetData(u"M0,5 L10,5");
  EXPECT_EQ(path.GetBounds(), (TRectF{0, 5, 10, 5.001f}));
  EXPECT_FALSE(path.IsEmpty());
  path.SetData(u"M70000,-70000 L70010,-70002");
  EXPECT_EQ(path.GetBounds(), (TRectF{70000, -70002, 70010, -70000}));
  // A curve counts where it runs, not where its control points lie: x turns near t = 0.11 and 0.89.
  path.SetData(u"M0,0 C-5,0 15,10 10,10");
  TRectF c = path.GetBounds();
  EXPECT_NEAR(c.Left, -0.80948f, 1e-4f);
  EXPECT_NEAR(c.Right, 10.80948f, 1e-4f);
  EXPECT_EQ(c.Top, 0);
  EXPECT_EQ(c.Bottom, 10);
  path.Translate(1, 1);  // the cache follows changes
  c = path.GetBounds();
  EXPECT_NEAR(c.Left, 0.19052f, 1e-4f);
  EXPECT_EQ(c.Bottom, 11);
  // A curve whose control points stick out far: a quarter-height bump.
  path.SetData(u"M0,0 C0,-40 10,-40 10,0");
  EXPECT_NEAR(path.GetBounds().Top, -30, 1e-4f);
}

TEST(VQPathGeometry, TransformsKeepTheCurrentPointRight) {
  TVQPathData path;
  path.SetData(u"M0,0 L10,0 L10,10 Z");
  int changes = 0;
  path.OnChanged = [&](TObject*) { ++changes; };
  path.Translate(5, 5);
  path.Scale(2, 1);
  path.ApplyMatrix(CreateTranslationMatrix(0, -5));
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(Dump(path), "M10,0 L30,0 L30,10 Z10,0");
  path.LineToRel({1, 1});
  EXPECT_EQ(path.LastPoint(), (TPointF{11, 1}));

  path.SetData(u"M0,0 L10,20");
  path.FitToRect({100, 100, 110, 110});
  EXPECT_EQ(Dump(path), "M100,100 L110,110");

  TVQPathData empty;
  empty.OnChanged = [&](TObject*) { ++changes; };
  empty.Translate(1, 1);
  empty.FitToRect({0, 0, 1, 1});
  EXPECT_EQ(changes, 6);
}

TEST(VQPathGeometry, LengthDistancesAndPolygons) {
  TVQPathData path;
  path.MoveTo({1, 1});
  EXPECT_EQ(path.GetLength(), 0);
  ASSERT_EQ(path.Distances().size(), 1u);
  EXPECT_EQ(path.Distances()[0], std::vector<float>{0});

  // The running length goes on across subpaths; the jump between them does not count.
  path.SetData(u"M0,0 L3,4 L3,10 M100,100 L100,102 Z");
  EXPECT_DOUBLE_EQ(path.GetLength(), 15);
  ASSERT_EQ(path.Distances().size(), 2u);
  EXPECT_EQ(path.Distances()[0], (std::vector<float>{0, 5, 11}));
  EXPECT_EQ(path.Distances()[1], (std::vector<float>{11, 13, 15}));
  ASSERT_EQ(path.ToPolygons().size(), 2u);
  EXPECT_EQ(path.ToPolygons()[1].back(), (TPointF{100, 100}));  // a close returns to the start

  path.LineTo({100, 110});  // a change drops the cached measures
  EXPECT_DOUBLE_EQ(path.GetLength(), 25);

  // Curves are sampled on the Bezier itself.
  path.Clear();
  path.AddEllipse({0, 0, 10, 10});
  EXPECT_NEAR(path.GetLength(), 10 * M_PI, 0.05);
  path.SetData(u"M0,0 C0,30 30,30 30,0");
  const TVQPoints& poly = path.ToPolygons().at(0);
  ASSERT_GE(poly.size(), 10u);
  EXPECT_EQ(poly.front(), (TPointF{0, 0}));
  EXPECT_EQ(poly.back(), (TPointF{30, 0}));
  for (TPointF p : poly) {
    double best = 1e9;
    for (int k = 0; k <= 4000; ++k) {
      const TPointF q = Bezier({0, 0}, {0, 30}, {30, 30}, {30, 0}, k / 4000.0);
      best = std::min(best, std::hypot(double(p.X) - q.X, double(p.Y) - q.Y));
    }
    EXPECT_LT(best, 0.02);
  }

  // Huge curves stay bounded.
  path.SetData(u"M0,0 C0,3e37 3e37,3e37 3e37,0");
  EXPECT_LE(path.ToPolygons().at(0).size(), 300u);
}

TEST(VQPathGeometry, FlattenFollowsTheCurve) {
  TVQPathData path;
  path.SetData(u"M0,0 C0.2,0.2 0.4,0.2 0.6,0 C10,10 20,10 30,0 Z");
  path.Flatten(1);
  ASSERT_GE(path.Count(), 4);
  EXPECT_EQ(Dump(path).substr(0, 14), "M0,0 L0.6,0 L0");  // short curve: one line, next starts there
  for (const TVQPathPoint& e : path.Entries()) EXPECT_NE(e.Kind, ppCurveTo);
  EXPECT_EQ(path.Entries().back().Kind, ppClose);
  EXPECT_EQ(path.GetPoint(path.Count() - 2).Point, (TPointF{30, 0}));
  // Every point of the flattened curve lies on the Bezier.
  for (int i = 2; i < path.Count() - 1; ++i) {
    const TPointF p = path.GetPoint(i).Point;
    double best = 1e9;
    for (int k = 0; k <= 2000; ++k) {
      const TPointF q = Bezier({0.6f, 0}, {10, 10}, {20, 10}, {30, 0}, k / 2000.0);
      best = std::min(best, std::hypot(double(p.X) - q.X, double(p.Y) - q.Y));
    }
    EXPECT_LT(best, 0.02) << i;
  }
  const int count = path.Count();
  path.Flatten(1);  // nothing left to flatten
  EXPECT_EQ(path.Count(), count);
}

TEST(VQPathGeometry, PointInPathUsesTheFillRule) {
  TVQPathData path;
  path.AddRectangle({0, 0, 10, 10});
  path.AddRectangle({3, 3, 7, 7});  // same direction: a hole only for even-odd
  EXPECT_FALSE(path.PointInPath(5, 5));
  EXPECT_TRUE(path.PointInPath(1, 1));
  EXPECT_FALSE(path.PointInPath(20, 5));
  path.SetFillMode(fmNonZero);
  EXPECT_TRUE(path.PointInPath(5, 5));

  // A circle: the curved outline, not its control polygon.
  TVQPathData circle;
  circle.AddEllipse({0, 0, 10, 10});
  EXPECT_TRUE(circle.PointInPath(5, 0.1f));
  EXPECT_TRUE(circle.PointInPath(5, 5));
  EXPECT_FALSE(circle.PointInPath(0.8f, 0.8f));
  // An open subpath counts as closed.
  TVQPathData open;
  open.SetData(u"M0,0 L10,0 L10,10");
  EXPECT_TRUE(open.PointInPath(8, 2));
  EXPECT_FALSE(open.PointInPath(2, 8));
}

TEST(VQPathBuilders, ShapesAndArcs) {
  TVQPathData path;
  path.AddEllipse({0, 0, 20, 10});
  ASSERT_EQ(path.Count(), 13);
  EXPECT_EQ(path.GetPoint(0).Point, (TPointF{0, 5}));
  ExpectPoint(path.GetPoint(2).Point, 10 - 10 * 0.5522847498f, 0, 1e-5f);
  EXPECT_EQ(path.LastPoint(), (TPointF{0, 5}));

  struct Case {
    TVQCornerType type;
    const char* topLeft;  // the entries after the move up to the first top line
  } cases[] = {
      {ctRound, "C0,2 C1,0 C2,0"},
      {ctBevel, "L2,0"},
      {ctInnerRound, "C1,4 C2,2 C2,0"},
      {ctInnerLine, "L1,4 L2,2 L2,0"},
  };
  for (const Case& c : cases) {
    TVQPathData r;
    int changes = 0;
    r.OnChanged = [&](TObject*) { ++changes; };
    r.AddRectangle({0, 0, 20, 10}, 2, 4, VQCorners({crTopLeft}), c.type);
    EXPECT_EQ(changes, 1);
    const std::string d = Dump(r);
    EXPECT_EQ(d.substr(0, 5), "M0,4 ");
    EXPECT_EQ(d.substr(5, std::string(c.topLeft).size()), c.topLeft) << d;
    EXPECT_NE(d.find("L20,0 L20,4"), std::string::npos) << d;  // the other corners stay sharp
    EXPECT_EQ(r.Entries().back().Kind, ppClose);
  }
  TVQPathData round;
  round.AddRectangle({0, 0, 10, 4}, 8, 1, AllCorners, ctRound);  // rx clamps to half the width
  EXPECT_EQ(Dump(round).substr(0, 29), "M0,1 C0,0.5 C2.5,0 C5,0 L5,0 ");
  EXPECT_NE(Dump(round).find("C10,0.5 C10,1"), std::string::npos);

  TVQPathData arc;
  arc.AddArc({0, 0}, {10, 10}, 0, 90);
  ASSERT_EQ(arc.Count(), 4);
  EXPECT_EQ(arc.GetPoint(0).Kind, ppMoveTo);
  ExpectPoint(arc.GetPoint(0).Point, 10, 0);
  ExpectPoint(arc.LastPoint(), 0, 10);
  arc.AddArc({0, 0}, {10, 10}, 180, -450);  // joins with a line, sweep clamped to a full turn
  EXPECT_EQ(arc.GetPoint(4).Kind, ppLineTo);
  ExpectPoint(arc.GetPoint(4).Point, -10, 0);
  EXPECT_EQ(arc.Count(), 4 + 1 + 12);
  arc.AddArc({0, 0}, {10, 10}, 0, 0);
  EXPECT_EQ(arc.Count(), 17);
}

TEST(VQPathObject, UpdatesAssignAndAppend) {
  TVQPathData path;
  int changes = 0;
  path.OnChanged = [&](TObject*) { ++changes; };
  path.SetData(u"M0,0 L1,1 L2,2 C3,3 4,4 5,5");
  EXPECT_EQ(changes, 1);
  path.BeginUpdate();
  path.LineTo({9, 9});
  path.ClosePath();
  EXPECT_EQ(changes, 1);
  path.EndUpdate();
  EXPECT_EQ(changes, 2);

  TVQPathData copy;
  copy.Assign(&path);
  EXPECT_EQ(copy.GetData(), path.GetData());
  copy.Append(path);
  EXPECT_EQ(copy.Count(), 2 * path.Count());
  TVQPathData empty;
  empty.Append(path);
  EXPECT_EQ(empty.GetData(), path.GetData());
  EXPECT_THROW(empty.GetPoint(empty.Count()), EListError);
  EXPECT_THROW(empty.GetPoint(-1), EListError);
}

TEST(VQPathObject, BinaryForm) {
  TVQPathData path;
  path.SetData(u"M1,2 L3.5,-4 Z");
  EXPECT_TRUE(path.HasPathProperty());
  TMemoryStream ms;
  path.WritePath(ms);
  ASSERT_EQ(ms.GetSize(), 4 + 3 * 9);
  const Byte* b = ms.Memory();
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1] | b[2] | b[3], 0);
  EXPECT_EQ(b[4], ppMoveTo);
  EXPECT_EQ(b[4 + 9], ppLineTo);
  EXPECT_EQ(b[4 + 18], ppClose);
  EXPECT_EQ((std::vector<Byte>(b + 5, b + 13)), (std::vector<Byte>{0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}));

  TVQPathData back;
  int changes = 0;
  back.OnChanged = [&](TObject*) { ++changes; };
  ms.SetPosition(0);
  back.ReadPath(ms);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Dump(back), Dump(path));
  back.ClosePath();  // the start point came along
  EXPECT_EQ(back.LastPoint(), (TPointF{1, 2}));

  // A count beyond the data, a negative count and an unknown kind are refused.
  const std::vector<std::vector<Byte>> bad = {
      {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0xFF, 0xFF, 0xFF, 0xFF},
      {1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& data : bad) {
    TMemoryStream in;
    in.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    in.SetPosition(0);
    EXPECT_THROW(back.ReadPath(in), EReadError);
    EXPECT_EQ(Dump(back), Dump(path) + " Z1,2");
  }
}

// Every path of the SVG test files reads, writes back and reads again to the same path.
TEST(VQPathText, TestFilesRoundTrip) {
  const std::filesystem::path root = std::filesystem::path(QVT_TESTDATA) / "svg";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no test data at " << root;
  const std::regex attr(R"re(\sd="([^"]*)")re");
  int paths = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".svg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    for (std::sregex_iterator it(text.begin(), text.end(), attr), end; it != end; ++it) {
      const std::string d = (*it)[1];
      TVQPathData first;
      first.SetData(Utf8ToUString(d));
      TVQPathData second;
      second.SetData(first.GetData());
      ASSERT_EQ(second.Count(), first.Count()) << entry.path() << ": " << d;
      for (int i = 0; i < first.Count(); ++i) {
        EXPECT_EQ(second.GetPoint(i).Kind, first.GetPoint(i).Kind);
        EXPECT_TRUE(SamePoint(second.GetPoint(i).Point, first.GetPoint(i).Point)) << d;
      }
      if (d.find_first_of("Mm") != std::string::npos) {
        EXPECT_GT(first.Count(), 0) << d;
      }
      ++paths;
    }
  }
  EXPECT_GT(paths, 0);
}
