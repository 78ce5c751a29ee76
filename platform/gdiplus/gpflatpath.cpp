// Paths: building, transforming, flattening, widening, bounds and hit tests.
#include "platform/gdiplus/gpflatinternal.h"

#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

using namespace gpimpl;

// ---------------------------------------------------------------------------------------
// Paths

GpStatus GdipCreatePath(GpFillMode mode, GpPath** path) {
  if (!path) return InvalidParameter;
  *path = new GpPath;
  (*path)->fill = mode;
  return Ok;
}
// Points and types are copied as given, with no check of the type bytes. newFigure is true for an
// empty path or when the last point closes its figure. For example, types {Start, Line|Close} make
// the next segment open a new figure, while {Start, Line} let it continue the open one.
GpStatus GdipCreatePath2(const GpPointF* pts, const std::uint8_t* types, int count, GpFillMode mode, GpPath** path) {
  if (!path || count < 0 || (count > 0 && (!pts || !types))) return InvalidParameter;
  auto* p = new GpPath;
  p->fill = mode;
  p->pts.assign(pts, pts + count);
  p->types.assign(types, types + count);
  // types[count - 1] is read only when count > 0, thanks to the short-circuit.
  p->newFigure = count == 0 || (types[count - 1] & PathPointTypeCloseSubpath);
  *path = p;
  return Ok;
}
GpStatus GdipDeletePath(GpPath* path) {
  delete path;
  return Ok;
}
GpStatus GdipClonePath(const GpPath* path, GpPath** clone) {
  if (!path || !clone) return InvalidParameter;
  *clone = new GpPath(*path);
  return Ok;
}
// Reset also returns the fill mode to alternate, not just the points.
GpStatus GdipResetPath(GpPath* path) {
  if (!path) return InvalidParameter;
  path->pts.clear();
  path->types.clear();
  path->newFigure = true;
  path->fill = FillModeAlternate;
  return Ok;
}
GpStatus GdipSetPathFillMode(GpPath* path, GpFillMode mode) {
  if (!path || (mode != FillModeAlternate && mode != FillModeWinding)) return InvalidParameter;
  path->fill = mode;
  return Ok;
}
GpStatus GdipGetPathFillMode(const GpPath* path, GpFillMode* mode) {
  if (!path || !mode) return InvalidParameter;
  *mode = path->fill;
  return Ok;
}
GpStatus GdipStartPathFigure(GpPath* path) {
  if (!path) return InvalidParameter;
  path->newFigure = true;
  return Ok;
}
GpStatus GdipClosePathFigure(GpPath* path) {
  if (!path) return InvalidParameter;
  // The close flag goes on the last point's type. On an empty path only newFigure changes.
  if (!path->types.empty()) path->types.back() |= PathPointTypeCloseSubpath;
  path->newFigure = true;
  return Ok;
}
GpStatus GdipAddPathLine(GpPath* path, float x1, float y1, float x2, float y2) {
  if (!path) return InvalidParameter;
  // Only the end point is appended here. The start goes through AddSegmentStart with false,
  // whereas Beziers pass true.
  AddSegmentStart(path, {x1, y1}, false);
  path->pts.push_back({x2, y2});
  path->types.push_back(PathPointTypeLine);
  return Ok;
}
GpStatus GdipAddPathBezier(GpPath* path, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                           float y4) {
  if (!path) return InvalidParameter;
  AddSegmentStart(path, {x1, y1}, true);
  // The three points are each typed Bezier, and flattening reads them as one group that follows
  // the previous point.
  for (GpPointF p : {GpPointF{x2, y2}, GpPointF{x3, y3}, GpPointF{x4, y4}}) {
    path->pts.push_back(p);
    path->types.push_back(PathPointTypeBezier);
  }
  return Ok;
}
GpStatus GdipAddPathEllipse(GpPath* path, float x, float y, float w, float h) {
  if (!path) return InvalidParameter;
  QPainterPath q;
  q.addEllipse(QRectF(x, y, w, h));
  AddClosedFigure(path, q);
  return Ok;
}
GpStatus GdipAddPathRectangle(GpPath* path, float x, float y, float w, float h) {
  if (!path) return InvalidParameter;
  // An empty or negative-sized rectangle is skipped with Ok, while a polygon with fewer than three
  // points is an error.
  if (w <= 0 || h <= 0) return Ok;
  // Corners in the order top-left, top-right, bottom-right, bottom-left.
  const GpPointF pts[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  return GdipAddPathPolygon(path, pts, 4);
}
GpStatus GdipAddPathPolygon(GpPath* path, const GpPointF* pts, int count) {
  if (!path || !pts || count < 3) return InvalidParameter;
  for (int i = 0; i < count; ++i) {
    path->pts.push_back(pts[i]);
    path->types.push_back(i == 0 ? PathPointTypeStart : PathPointTypeLine);
  }
  // Every polygon is closed and forces the next segment into a new figure.
  path->types.back() |= PathPointTypeCloseSubpath;
  path->newFigure = true;
  return Ok;
}
// Appends every point of added. With connect, and an open non-empty current figure, the first
// appended point's kind changes from start to line, keeping its flag bits, so the two figures
// join. For example, an open path ending at (10,0) and an added path starting at (20,0) gain a
// line from (10,0) to (20,0).
GpStatus GdipAddPathPath(GpPath* path, const GpPath* added, bool connect) {
  if (!path || !added) return InvalidParameter;
  if (added->pts.empty()) return Ok;
  std::size_t first = path->pts.size();
  const bool join = connect && !path->newFigure && !path->pts.empty();
  path->pts.insert(path->pts.end(), added->pts.begin(), added->pts.end());
  path->types.insert(path->types.end(), added->types.begin(), added->types.end());
  if (join) path->types[first] = PathPointTypeLine | (path->types[first] & 0xF0);
  // Whether the next segment starts a figure follows the appended path, not the old one.
  path->newFigure = added->newFigure;
  return Ok;
}
GpStatus GdipTransformPath(GpPath* path, const GpMatrix* m) {
  if (!path) return InvalidParameter;
  // A null matrix leaves the points unchanged and still reports Ok.
  if (!m) return Ok;
  for (GpPointF& p : path->pts) {
    const QPointF q = m->t.map(QPointF(p.X, p.Y));
    p = {static_cast<float>(q.x()), static_cast<float>(q.y())};
  }
  return Ok;
}
// Transforms the path first, then replaces each Bezier triple with points on the cubic; a flatness
// of 0 or less uses 0.25. Steps are ceil(sqrt(d / tol)) clamped to 1..1000, where d is the length
// of the control polygon. For example, d = 100 with tol 0.25 gives sqrt(400) = 20 line points.
GpStatus GdipFlattenPath(GpPath* path, const GpMatrix* m, float flatness) {
  if (!path) return InvalidParameter;
  GdipTransformPath(path, m);
  const float tol = flatness > 0 ? flatness : 0.25f;
  GpPath out;
  out.fill = path->fill;
  const std::size_t n = path->pts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t t = path->types[i] & 7;
    // A triple needs a previous point as p0 (i > 0) and two more points after i. An incomplete
    // triple at the end falls to the else branch.
    if (t == PathPointTypeBezier && i + 2 < n && i > 0) {
      const GpPointF p0 = path->pts[i - 1], p1 = path->pts[i], p2 = path->pts[i + 1], p3 = path->pts[i + 2];
      const float d = std::hypot(p1.X - p0.X, p1.Y - p0.Y) + std::hypot(p2.X - p1.X, p2.Y - p1.Y) +
                      std::hypot(p3.X - p2.X, p3.Y - p2.Y);
      const int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(d / tol))), 1, 1000);
      // k starts at 1 because p0 was already emitted as the previous point, so it is not repeated.
      for (int k = 1; k <= steps; ++k) {
        const float u = static_cast<float>(k) / steps, v = 1 - u;
        const float a = v * v * v, b = 3 * v * v * u, c = 3 * v * u * u, e = u * u * u;
        out.pts.push_back({a * p0.X + b * p1.X + c * p2.X + e * p3.X, a * p0.Y + b * p1.Y + c * p2.Y + e * p3.Y});
        out.types.push_back(PathPointTypeLine);
      }
      // The close flag of the triple's last control point moves to its last generated point.
      if (path->types[i + 2] & PathPointTypeCloseSubpath) out.types.back() |= PathPointTypeCloseSubpath;
      i += 2;
    } else {
      out.pts.push_back(path->pts[i]);
      // A stray Bezier point becomes a line and keeps its flag bits; every other point is copied
      // unchanged.
      out.types.push_back(t == PathPointTypeBezier ? PathPointTypeLine | (path->types[i] & 0xF0) : path->types[i]);
    }
  }
  out.newFigure = path->newFigure;
  *path = out;
  return Ok;
}
// Replaces the path with the outline of its stroke, using the pen converted by ToQPen. The matrix
// is applied after stroking, so the pen width is measured in untransformed units. The fill mode is
// saved and restored around FromQt.
GpStatus GdipWidenPath(GpPath* path, const GpPen* pen, const GpMatrix* m, float flatness) {
  if (!path || !pen) return InvalidParameter;
  QPainterPathStroker stroker(ToQPen(*pen));
  QPainterPath q = stroker.createStroke(ToQt(*path));
  if (m) q = m->t.map(q);
  const GpFillMode fill = path->fill;
  FromQt(q, *path);
  path->fill = fill;
  return Ok;
}
// An empty path gives an all-zero rectangle. A pen grows the box by half its width on each side,
// ignoring joins, caps and the matrix; for example, width 4 adds 2 on every side.
GpStatus GdipGetPathWorldBounds(const GpPath* path, GpRectF* bounds, const GpMatrix* m, const GpPen* pen) {
  if (!path || !bounds) return InvalidParameter;
  if (path->pts.empty()) {
    *bounds = {};
    return Ok;
  }
  QPainterPath q = ToQt(*path);
  if (m) q = m->t.map(q);
  QRectF r = q.boundingRect();
  if (pen) {
    const double hw = pen->width / 2;
    r.adjust(-hw, -hw, hw, hw);
  }
  *bounds = {static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()),
             static_cast<float>(r.height())};
  return Ok;
}
GpStatus GdipGetPointCount(const GpPath* path, int* count) {
  if (!path || !count) return InvalidParameter;
  *count = static_cast<int>(path->pts.size());
  return Ok;
}
GpStatus GdipGetPathPoints(const GpPath* path, GpPointF* pts, int count) {
  // count must equal the point count exactly; a larger buffer is refused too.
  if (!path || !pts || count != static_cast<int>(path->pts.size())) return InvalidParameter;
  std::copy(path->pts.begin(), path->pts.end(), pts);
  return Ok;
}
GpStatus GdipGetPathTypes(const GpPath* path, std::uint8_t* types, int count) {
  if (!path || !types || count != static_cast<int>(path->types.size())) return InvalidParameter;
  std::copy(path->types.begin(), path->types.end(), types);
  return Ok;
}
GpStatus GdipGetPathLastPoint(const GpPath* path, GpPointF* pt) {
  if (!path || !pt || path->pts.empty()) return InvalidParameter;
  *pt = path->pts.back();
  return Ok;
}
GpStatus GdipIsVisiblePathPoint(const GpPath* path, float x, float y, const GpGraphics* g, bool* result) {
  if (!path || !result) return InvalidParameter;
  *result = ToQt(*path).contains(QPointF(x, y));
  return Ok;
}
GpStatus GdipIsOutlineVisiblePathPoint(const GpPath* path, float x, float y, const GpPen* pen, const GpGraphics* g,
                                       bool* result) {
  if (!path || !pen || !result) return InvalidParameter;
  QPainterPathStroker stroker(ToQPen(*pen));
  QPainterPath s = stroker.createStroke(ToQt(*path));
  // Winding fill makes overlapping pieces of the stroke count as inside; under odd-even they could
  // cancel into holes.
  s.setFillRule(Qt::WindingFill);
  *result = s.contains(QPointF(x, y));
  return Ok;
}
