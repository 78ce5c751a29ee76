// The drawing path: a native back-end path built figure by figure, with its own current
// point, transforms, flattening and widening, hit tests, conversion to and from the path
// model and a text form in SVG path-data syntax.
#pragma once

#include <vector>

#include "svg/graphics/vqgdipobject.h"
#include "svg/graphics/vqpathdata.h"

class TVQGPFont;
class TVQGPStringFormat;
class TVQGPPen;
class TVQGPPath;

// Appends one cubic Bezier for the arc of the ellipse (cx, cy, rx, ry) from angle start
// through sweep (radians, clockwise on a y-down surface). With connect, an empty path
// gets a move and a non-empty one a line to the arc's start first.
void ArcSegmentToPath(TVQGPPath& path, bool connect, float cx, float cy, float rx, float ry, float startAngle,
                      float sweepAngle);

class TVQGPPath : public TVQGPGraphicsObject {
 public:
  explicit TVQGPPath(TVQGPCanvas* AOwner = nullptr);
  ~TVQGPPath() override;
  UString ClassName() const override { return u"TVQGPPath"; }
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TVQGPPath(AOwner); }

  GpPath* NativePath() { return static_cast<GpPath*>(GetHandle()); }
  void* GetHandle() override;
  void ReleaseHandle() override;
  void DoChange() override;
  // From a TVQGPPath (native copy) or a TVQPathData (entries replayed).
  void Assign(const TObject* source) override;
  // Into a TVQPathData.
  void AssignTo(TObject* dest) const override;
  // Reads the native points into the cache when it is stale.
  virtual void RefreshPoints();

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  int Count();
  TVQGPPathPoint GetPoints(int index);
  TVQGPPathData GetPathData();
  void SetPathData(const TVQGPPathData& data);
  TPointF LastPoint();

  TVQGPPath& StartPath();
  TVQGPPath& MoveTo(TPointF p);
  TVQGPPath& MoveTo(float x, float y) { return MoveTo(TPointF{x, y}); }
  TVQGPPath& MoveToRel(TPointF p);
  TVQGPPath& LineTo(TPointF p);
  TVQGPPath& LineTo(float x, float y) { return LineTo(TPointF{x, y}); }
  TVQGPPath& LineToRel(TPointF p);
  TVQGPPath& HLineTo(float x);
  TVQGPPath& VLineTo(float y);
  TVQGPPath& HLineToRel(float x);
  TVQGPPath& VLineToRel(float y);
  TVQGPPath& AddBezier(TPointF p1, TPointF p2, TPointF p3, TPointF p4);
  TVQGPPath& CurveTo(TPointF c1, TPointF c2, TPointF end);
  TVQGPPath& CurveToRel(TPointF c1, TPointF c2, TPointF end);
  TVQGPPath& SmoothCurveTo(TPointF c2, TPointF end);
  TVQGPPath& SmoothCurveToRel(TPointF c2, TPointF end);
  TVQGPPath& ClosePath();
  TVQGPPath& AddEllipse(const TRectF& r);
  TVQGPPath& AddRectangle(const TRectF& r);
  TVQGPPath& AddRectangle(const TRectF& r, float xRadius, float yRadius, TVQCorners corners,
                          TVQCornerType cornerType);
  // Three points or more make a closed polygon; fewer add nothing.
  TVQGPPath& AddPolygon(const std::vector<TPointF>& points);
  TVQGPPath& AddText(const TRectF& aRect, const UString& text, TVQGPFont* font, TVQGPStringFormat* format);
  TVQGPPath& AddText(TPointF pt, const UString& text, TVQGPFont* font, TVQGPStringFormat* format);
  TVQGPPath& Append(TVQGPPath& path, bool connect);
  TVQGPPath& ApplyMatrix(const TMatrix& m);
  TVQGPPath& Translate(float dx, float dy);
  TVQGPPath& Flatten(float flatness);
  // Replaces the path by the outline of its stroke with the owner canvas's pen.
  TVQGPPath& Widen(float flatness);
  TRectF GetBounds();
  bool IsVisiblePathPoint(float x, float y, TVQGPCanvas* aCanvas = nullptr);
  bool IsVisiblePathPoint(TPointF p, TVQGPCanvas* aCanvas = nullptr) { return IsVisiblePathPoint(p.X, p.Y, aCanvas); }
  bool IsOutlineVisiblePathPoint(float x, float y, TVQGPPen* aPen, TVQGPCanvas* aCanvas = nullptr);
  bool IsOutlineVisiblePathPoint(TPointF p, TVQGPPen* aPen, TVQGPCanvas* aCanvas = nullptr) {
    return IsOutlineVisiblePathPoint(p.X, p.Y, aPen, aCanvas);
  }
  TVQGPPath& Clear();
  // A new path for aCanvas (own owner when none) holding a native copy.
  TVQGPPath* ClonePath(TVQGPCanvas* aCanvas = nullptr);

  TVQGPFillMode GetFillMode() const { return FFillMode; }
  void SetFillMode(TVQGPFillMode value);
  UString GetData();
  void SetData(const UString& text);

  // Views of the points and kinds.
  const TVQGPPoints& PointsView();
  const TVQGPPathPointKindArray& KindsView();

  // Enumerable views: Count is the path's point count; GetEnumerator hands out an array
  // of its own, so the path may change while it is walked.
  class TPointCollection {
   public:
    explicit TPointCollection(TVQGPPath& path) : FPath(path) {}
    int Count() const { return FPath.Count(); }
    TVQGPPoints GetEnumerator() const { return FPath.PointsView(); }
    TVQGPPoints ToArray() const { return FPath.PointsView(); }

   private:
    TVQGPPath& FPath;
  };
  class TKindCollection {
   public:
    explicit TKindCollection(TVQGPPath& path) : FPath(path) {}
    int Count() const { return FPath.Count(); }
    TVQGPPathPointKindArray GetEnumerator() const { return FPath.KindsView(); }
    TVQGPPathPointKindArray ToArray() const { return FPath.KindsView(); }

   private:
    TVQGPPath& FPath;
  };
  TPointCollection Points() { return TPointCollection(*this); }
  TKindCollection Kinds() { return TKindCollection(*this); }
  // Kind and point at each index, up to the length of the point array.
  std::vector<TVQGPPathPoint> PathPoints();

 private:
  friend class TVQGPPathParser;
  void SetLast(TPointF p) {
    FLastPoint = p;
    FNeedLastPoint = false;
  }
  void Stale() { FNeedLastPoint = true; }
  void AddCorner(TPointF a, TPointF k1, TPointF k2, TPointF b, bool shaped, TVQCornerType type, TPointF corner,
                 TPointF mid);

  bool FIsModified = true;
  TVQGPPathData FPoints;
  TPointF FLastPoint;
  bool FNeedLastPoint = false;
  int FUpdateCount = 0;
  TVQGPFillMode FFillMode = fmEvenOdd;
};
