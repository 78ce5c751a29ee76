// The device-independent path model of the SVG library: a flat list of move, line, cubic
// curve and close entries, with the SVG path-data reader and writer, derived geometry
// (bounds, length, polygons, flattening, hit tests), shape builders and a binary form.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes.h"
#include "platform/streams.h"
#include "platform/ustring.h"
#include "svg/graphics/vqgraphics.h"

enum TVQPathPointKind : std::uint8_t { ppMoveTo = 0, ppLineTo = 1, ppCurveTo = 2, ppClose = 3 };

// One entry. In the binary form an entry takes 9 bytes: the kind, then X and Y as
// little-endian 32-bit floats.
struct TVQPathPoint {
  TVQPathPointKind Kind = ppMoveTo;
  TPointF Point;
  friend bool operator==(const TVQPathPoint&, const TVQPathPoint&) = default;
};

enum TVQFillMode { fmEvenOdd = 0, fmNonZero = 1 };

// Invariants: a curve is three consecutive ppCurveTo entries (control point 1, control
// point 2, end point) starting at the point of the entry before them; a ppClose entry
// carries the start point of the subpath it closes, so the point of the last entry is
// always the current pen position.
class TVQPathData : public TVQPersistent {
 public:
  using TDistances = std::vector<std::vector<float>>;

  TVQPathData() = default;
  TVQPathData(const TVQPathData&) = delete;
  TVQPathData& operator=(const TVQPathData&) = delete;

  // ---- change control
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void Clear();
  // From another path: entries, fill mode, format, start point and cached measures.
  void Assign(const TObject* source) override;
  // Adds the entries of source at the end (an empty path takes over source).
  void Append(const TVQPathData& source);
  UString ClassName() const override { return u"TVQPathData"; }

  // The entry at a 0-based index (EListError outside).
  const TVQPathPoint& GetPoint(int index) const;
  int Count() const { return static_cast<int>(FPathData.size()); }
  const std::vector<TVQPathPoint>& Entries() const { return FPathData; }
  TPointF LastPoint() const { return FPathData.empty() ? TPointF{} : FPathData.back().Point; }
  TPointF StartPoint() const { return FStartPoint; }
  bool IsEmpty();

  // ---- building; relative forms add the current point (LastPoint)
  void MoveTo(TPointF p);
  void MoveToRel(TPointF p);
  void LineTo(TPointF p);
  void LineToRel(TPointF p);
  void HLineTo(float x);
  void HLineToRel(float x);
  void VLineTo(float y);
  void VLineToRel(float y);
  void CurveTo(TPointF c1, TPointF c2, TPointF end);
  void CurveToRel(TPointF c1, TPointF c2, TPointF end);
  // The first control point mirrors the second control point of the curve before
  // (the current point when the last entry is not a curve).
  void SmoothCurveTo(TPointF c2, TPointF end);
  void SmoothCurveToRel(TPointF c2, TPointF end);
  void ClosePath();
  void AddEllipse(const TRectF& rect);
  void AddRectangle(const TRectF& rect);
  void AddRectangle(const TRectF& rect, float xRadius, float yRadius, TVQCorners corners,
                    TVQCornerType cornerType);
  // An elliptic arc in degrees, joined to the path by a line (a move on an empty path).
  void AddArc(TPointF center, TPointF radius, float startAngle, float sweepAngle);

  // ---- geometry
  TRectF GetBounds();
  void Scale(float scaleX, float scaleY);
  void Translate(float dx, float dy);
  void ApplyMatrix(const TMatrix& m);
  // Stretches the path onto rect (the aspect ratio is not kept).
  void FitToRect(const TRectF& rect);
  // Replaces every curve by lines no longer than about `flatness`.
  void Flatten(float flatness);
  // The subpaths as point lists, curves sampled along the Bezier.
  const TVQPolygons& ToPolygons();
  double GetLength();
  // Per polygon of ToPolygons the running length at each point.
  const TDistances& Distances();
  // Inside test with the fill rule of FillMode over all subpaths (each closed).
  bool PointInPath(float x, float y);
  bool PointInPath(TPointF p) { return PointInPath(p.X, p.Y); }

  // ---- text form
  UString GetData() const;
  // Reads SVG path data. Never raises: it keeps everything read before bad input.
  void SetData(const UString& text);
  const UString& GetFormatStr() const { return FFormatStr; }
  void SetFormatStr(const UString& value);
  TVQFillMode GetFillMode() const { return FFillMode; }
  void SetFillMode(TVQFillMode value) { FFillMode = value; }

  // ---- binary form (the stream property "Path")
  bool HasPathProperty() const { return !FPathData.empty(); }
  void WritePath(TStream& stream) const;
  // Raises EReadError for a negative count, a count beyond the data or a bad kind; the
  // path is then unchanged.
  void ReadPath(TStream& stream);

  TNotifyEvent OnChanged;

 private:
  void Changed();
  void Add(TVQPathPointKind kind, TPointF p) { FPathData.push_back({kind, p}); }
  void AddArcSegments(TPointF center, TPointF radius, double startAngle, double sweepAngle,
                      std::vector<TVQPathPoint>& out) const;
  bool AddSvgArc(TPointF start, TPointF radius, float rotation, bool largeArc, bool sweep, TPointF end);
  void AddCorner(TPointF a, TPointF k, TPointF b, bool shaped, TVQCornerType type);
  void BuildPolygons();

  int FUpdateCount = 0;
  TVQFillMode FFillMode = fmEvenOdd;
  double FLength = 0;
  bool FPolygonsValid = false;
  TVQPolygons FPolygons;
  TDistances FDistances;
  UString FFormatStr = u"0.#########";
  TPointF FStartPoint;
  std::vector<TVQPathPoint> FPathData;
  bool FRecalcBounds = true;
  TRectF FBounds;

  friend class TVQPathParser;
};
