// The drawing layer's shared conversions, its matrices and regions, and graphics objects with
// their settings, states and clips.
#include "platform/gdiplus/gpflatinternal.h"

#include <QGuiApplication>
#include <QRegion>
#include <algorithm>
#include <cmath>

using namespace gpimpl;

namespace gpimpl {

// Text, fonts and painting need a Qt application; start a headless one when the program
// has none.
void EnsureApp() {
  // Any existing Qt application, GUI or not, is used as it is.
  if (QCoreApplication::instance()) return;
  // The offscreen platform is chosen only when the user has not named one, so an explicit
  // QT_QPA_PLATFORM is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt keeps references to argc and argv, so they are statics that outlive the application object.
  static int argc = 1;
  static char arg0[] = "qvt";
  static char* argv[] = {arg0, nullptr};
  // Created once and never deleted; it lives until the process ends.
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

// A null pointer gives an empty string; a negative len means the text ends at its first zero.
QString QStr(const char16_t* s, int len) {
  if (!s) return {};
  return len < 0 ? QString::fromUtf16(s) : QString::fromUtf16(s, len);
}

QColor QCol(ARGB c) { return QColor::fromRgba(c); }

// Every mode other than winding maps to odd-even.
Qt::FillRule Rule(GpFillMode m) { return m == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill; }

// Own point list -> Qt path.
QPainterPath ToQt(const GpPath& p) {
  QPainterPath q;
  q.setFillRule(Rule(p.fill));
  const std::size_t n = p.pts.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The low three bits hold the point's kind; the higher bits are flags such as the close mark.
    const std::uint8_t t = p.types[i] & 7;
    const GpPointF pt = p.pts[i];
    if (t == PathPointTypeStart) {
      q.moveTo(pt.X, pt.Y);
    } else if (t == PathPointTypeBezier && i + 2 < n) {
      q.cubicTo(pt.X, pt.Y, p.pts[i + 1].X, p.pts[i + 1].Y, p.pts[i + 2].X, p.pts[i + 2].Y);
      i += 2;
    } else {
      q.lineTo(pt.X, pt.Y);
    }
    // The close flag is read on the last point consumed: a Bezier starting at i=3 moves i to 5 and
    // checks types[5]. The min keeps the index in range.
    if (p.types[std::min(i, n - 1)] & PathPointTypeCloseSubpath) q.closeSubpath();
  }
  return q;
}

// Qt path -> own point list (a subpath that ends on its start point counts as closed).
void FromQt(const QPainterPath& q, GpPath& p) {
  p.pts.clear();
  p.types.clear();
  int figureStart = -1;
  // Marks the figure closed only when it has more than one point and its last point equals its
  // start.
  auto closeFigure = [&]() {
    if (figureStart >= 0 && p.pts.size() > static_cast<std::size_t>(figureStart) + 1) {
      const GpPointF a = p.pts[figureStart], b = p.pts.back();
      if (a.X == b.X && a.Y == b.Y) p.types.back() |= PathPointTypeCloseSubpath;
    }
  };
  for (int i = 0; i < q.elementCount(); ++i) {
    const QPainterPath::Element e = q.elementAt(i);
    const GpPointF pt{static_cast<float>(e.x), static_cast<float>(e.y)};
    switch (e.type) {
      case QPainterPath::MoveToElement:
        closeFigure();
        figureStart = static_cast<int>(p.pts.size());
        p.pts.push_back(pt);
        p.types.push_back(PathPointTypeStart);
        break;
      case QPainterPath::LineToElement:
        p.pts.push_back(pt);
        p.types.push_back(PathPointTypeLine);
        break;
      // Both curve element kinds become Bezier points, three per curve, in the order ToQt reads
      // them back.
      default:
        p.pts.push_back(pt);
        p.types.push_back(PathPointTypeBezier);
        break;
    }
  }
  closeFigure();
  // The next added segment then opens a new figure instead of joining the last one.
  p.newFigure = true;
}

// Adds the first point of a new segment: a figure start when no figure is open, else a
// line point (lines skip it when it repeats the figure's last point).
void AddSegmentStart(GpPath* p, GpPointF pt, bool always) {
  // A path with newFigure set or no points yet starts a figure, whatever the point is.
  if (p->newFigure || p->pts.empty()) {
    p->pts.push_back(pt);
    p->types.push_back(PathPointTypeStart);
    p->newFigure = false;
    return;
  }
  const GpPointF last = p->pts.back();
  // With always false a point equal to the last one is dropped, so joined lines do not repeat
  // their shared end.
  if (!always && last.X == pt.X && last.Y == pt.Y) return;
  p->pts.push_back(pt);
  p->types.push_back(PathPointTypeLine);
}

// Converts the shape, forces the close flag on its last point, appends it and leaves newFigure
// set, so the next segment cannot extend the closed figure.
void AddClosedFigure(GpPath* p, const QPainterPath& q) {
  GpPath tmp;
  FromQt(q, tmp);
  if (!tmp.types.empty()) tmp.types.back() |= PathPointTypeCloseSubpath;
  p->pts.insert(p->pts.end(), tmp.pts.begin(), tmp.pts.end());
  p->types.insert(p->types.end(), tmp.types.begin(), tmp.types.end());
  p->newFigure = true;
}

// 1 or 0x11 gives a square cap, 2 or 0x12 a round one; every other value gives a flat cap.
Qt::PenCapStyle QtCap(int cap) {
  switch (cap) {
    case 1:
    case 0x11:
      return Qt::SquareCap;
    case 2:
    case 0x12:
      return Qt::RoundCap;
    default:
      return Qt::FlatCap;
  }
}

// 0 and any unknown value give SvgMiterJoin.
Qt::PenJoinStyle QtJoin(int join) {
  switch (join) {
    case 1:
      return Qt::BevelJoin;
    case 2:
      return Qt::RoundJoin;
    case 3:
      return Qt::MiterJoin;
    default:
      return Qt::SvgMiterJoin;
  }
}

QPainterPath RectPath(float x, float y, float w, float h) {
  QPainterPath q;
  q.addRect(QRectF(x, y, w, h));
  return q;
}

// An infinite region is drawn as the square from -2^22 to +2^22 on both axes (width 2^23).
QPainterPath InfinitePath() { return RectPath(-4194304.f, -4194304.f, 8388608.f, 8388608.f); }

QPainterPath RegionPath(const GpRegion& r) { return r.infinite ? InfinitePath() : r.path; }

// Rules by mode: Replace takes the other shape; Intersect with an infinite region takes the other
// shape simplified; Union into an infinite region changes nothing; Xor is (a ∪ o) − (a ∩ o),
// Exclude a − o and Complement o − a. The last three always leave a finite path, using the big
// square for an infinite side.
void Combine(GpRegion* r, const QPainterPath& other, bool otherInfinite, GpCombineMode mode) {
  // A path keeps its own fill mode: an even-odd path adds its even-odd area to the region.
  QPainterPath o = otherInfinite ? InfinitePath() : other;
  // The big square gets winding fill so that the combination treats it as one filled area.
  if (otherInfinite) o.setFillRule(Qt::WindingFill);
  switch (mode) {
    case CombineModeReplace:
      r->infinite = otherInfinite;
      r->path = otherInfinite ? QPainterPath() : o;
      return;
    case CombineModeIntersect:
      if (r->infinite) {
        r->infinite = otherInfinite;
        r->path = otherInfinite ? QPainterPath() : o.simplified();
      } else if (!otherInfinite) {
        r->path = r->path.intersected(o);
      }
      return;
    case CombineModeUnion:
      if (r->infinite) return;
      if (otherInfinite) {
        r->infinite = true;
        r->path = QPainterPath();
      } else {
        r->path = r->path.united(o);
      }
      return;
    case CombineModeXor: {
      QPainterPath a = RegionPath(*r);
      r->path = a.united(o).subtracted(a.intersected(o));
      r->infinite = false;
      return;
    }
    case CombineModeExclude:
      r->path = RegionPath(*r).subtracted(o);
      r->infinite = false;
      return;
    case CombineModeComplement:
      r->path = o.subtracted(RegionPath(*r));
      r->infinite = false;
      return;
  }
}

// Bounds of zero width or height count as empty, so a region reduced to a line reads as empty.
bool PathEmpty(const QPainterPath& p) {
  const QRectF b = p.boundingRect();
  return p.isEmpty() || b.width() <= 0 || b.height() <= 0;
}

// Device pixels per unit: at 96 dpi a point gives 96/72 ≈ 1.33 and a millimetre 96/25.4 ≈ 3.78; a
// document unit is 1/300 inch. Every other unit gives 1.
float UnitFactor(GpUnit unit, float dpi) {
  switch (unit) {
    case UnitPoint:
      return dpi / 72.f;
    case UnitInch:
      return dpi;
    case UnitDocument:
      return dpi / 300.f;
    case UnitMillimeter:
      return dpi / 25.4f;
    default:
      return 1.f;
  }
}

// Prepares a painter for a drawing call: device clip, world transform, smoothing.
void Setup(QPainter& p, const GpGraphics* g) {
  // Antialiasing is on only for smoothing values 2, 4 and 5; text antialiasing is off only for
  // hints 1 and 2, smooth image scaling only for interpolation 5.
  p.setRenderHint(QPainter::Antialiasing, g->s.smoothing == 2 || g->s.smoothing == 4 || g->s.smoothing == 5);
  p.setRenderHint(QPainter::TextAntialiasing, g->s.textHint != 1 && g->s.textHint != 2);
  p.setRenderHint(QPainter::SmoothPixmapTransform, g->s.interpolation != 5);
  p.setCompositionMode(g->s.compMode == 1 ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
  // On a device context the clip is kept under the painter's own transform and clip.
  p.setTransform(g->base);
  // With a painter the clip is intersected with the painter's own clip; on an image it replaces
  // any clip.
  if (g->s.clip) p.setClipPath(*g->s.clip, g->painter ? Qt::IntersectClip : Qt::ReplaceClip);
  QTransform t = g->s.world;
  if (g->s.pageScale != 1) t = t * QTransform::fromScale(g->s.pageScale, g->s.pageScale);
  // Qt maps row vectors, so a point goes through the world transform, then the page scale, then
  // the painter's base transform.
  p.setTransform(t * g->base);
}

// The same world-then-page mapping as Setup without the base, used to move clip shapes between
// world and stored coordinates.
QTransform DeviceTransform(const GpGraphics* g) {
  QTransform t = g->s.world;
  if (g->s.pageScale != 1) t = t * QTransform::fromScale(g->s.pageScale, g->s.pageScale);
  return t;
}

void SetClip(GpGraphics* g, const QPainterPath& worldPath, bool infinite, GpCombineMode mode) {
  GpRegion r;
  // An absent clip stands for an infinite region.
  r.infinite = !g->s.clip.has_value();
  if (!r.infinite) r.path = *g->s.clip;
  // The new shape is mapped into device coordinates before combining, since the stored clip is
  // kept there.
  QPainterPath dev = infinite ? QPainterPath() : DeviceTransform(g).map(worldPath);
  Combine(&r, dev, infinite, mode);
  // An infinite result is stored as no clip at all.
  if (r.infinite)
    g->s.clip.reset();
  else
    g->s.clip = r.path;
}

}  // namespace gpimpl

// ---------------------------------------------------------------------------------------
// Matrices

GpStatus GdipCreateMatrix(GpMatrix** m) {
  if (!m) return InvalidParameter;
  *m = new GpMatrix;
  return Ok;
}
GpStatus GdipSetMatrixElements(GpMatrix* m, float m11, float m12, float m21, float m22, float dx, float dy) {
  if (!m) return InvalidParameter;
  m->t = QTransform(m11, m12, m21, m22, dx, dy);
  return Ok;
}
// o must hold six floats, filled as m11, m12, m21, m22, dx, dy.
GpStatus GdipGetMatrixElements(const GpMatrix* m, float* o) {
  if (!m || !o) return InvalidParameter;
  o[0] = static_cast<float>(m->t.m11());
  o[1] = static_cast<float>(m->t.m12());
  o[2] = static_cast<float>(m->t.m21());
  o[3] = static_cast<float>(m->t.m22());
  o[4] = static_cast<float>(m->t.dx());
  o[5] = static_cast<float>(m->t.dy());
  return Ok;
}
GpStatus GdipDeleteMatrix(GpMatrix* m) {
  delete m;
  return Ok;
}

// ---------------------------------------------------------------------------------------
// Regions

GpStatus GdipCreateRegion(GpRegion** region) {
  if (!region) return InvalidParameter;
  *region = new GpRegion;
  return Ok;
}
GpStatus GdipCloneRegion(const GpRegion* region, GpRegion** clone) {
  if (!region || !clone) return InvalidParameter;
  *clone = new GpRegion(*region);
  return Ok;
}
GpStatus GdipDeleteRegion(GpRegion* region) {
  delete region;
  return Ok;
}
GpStatus GdipSetEmpty(GpRegion* region) {
  if (!region) return InvalidParameter;
  region->infinite = false;
  region->path = QPainterPath();
  return Ok;
}
GpStatus GdipSetInfinite(GpRegion* region) {
  if (!region) return InvalidParameter;
  region->infinite = true;
  region->path = QPainterPath();
  return Ok;
}
GpStatus GdipCombineRegionRect(GpRegion* region, const GpRectF* rect, GpCombineMode mode) {
  if (!region || !rect) return InvalidParameter;
  // The rectangle becomes a one-figure path and goes through the same Combine rules as any path.
  Combine(region, RectPath(rect->X, rect->Y, rect->Width, rect->Height), false, mode);
  return Ok;
}
GpStatus GdipCombineRegionRectI(GpRegion* region, const GpRect* rect, GpCombineMode mode) {
  if (!region || !rect) return InvalidParameter;
  // Integer rectangles are converted to floats and handled as float rectangles.
  const GpRectF r{static_cast<float>(rect->X), static_cast<float>(rect->Y), static_cast<float>(rect->Width),
                  static_cast<float>(rect->Height)};
  return GdipCombineRegionRect(region, &r, mode);
}
GpStatus GdipCombineRegionPath(GpRegion* region, const GpPath* path, GpCombineMode mode) {
  if (!region || !path) return InvalidParameter;
  Combine(region, ToQt(*path), false, mode);
  return Ok;
}
GpStatus GdipCombineRegionRegion(GpRegion* region, const GpRegion* other, GpCombineMode mode) {
  if (!region || !other) return InvalidParameter;
  Combine(region, other->path, other->infinite, mode);
  return Ok;
}
GpStatus GdipTranslateRegion(GpRegion* region, float dx, float dy) {
  if (!region) return InvalidParameter;
  // An infinite region ignores translation.
  if (!region->infinite) region->path.translate(dx, dy);
  return Ok;
}
GpStatus GdipTranslateRegionI(GpRegion* region, std::int32_t dx, std::int32_t dy) {
  return GdipTranslateRegion(region, static_cast<float>(dx), static_cast<float>(dy));
}
GpStatus GdipTransformRegion(GpRegion* region, const GpMatrix* m) {
  if (!region || !m) return InvalidParameter;
  if (!region->infinite) region->path = m->t.map(region->path);
  return Ok;
}
// g is only checked for null. An infinite region reports the big square: X and Y -4194304, width
// and height 8388608.
GpStatus GdipGetRegionBounds(const GpRegion* region, const GpGraphics* g, GpRectF* rect) {
  if (!region || !g || !rect) return InvalidParameter;
  const QRectF r = RegionPath(*region).boundingRect();
  *rect = {static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()),
           static_cast<float>(r.height())};
  return Ok;
}
// An infinite region is never empty.
GpStatus GdipIsEmptyRegion(const GpRegion* region, const GpGraphics* g, bool* result) {
  if (!region || !g || !result) return InvalidParameter;
  *result = !region->infinite && PathEmpty(region->path);
  return Ok;
}
GpStatus GdipIsInfiniteRegion(const GpRegion* region, const GpGraphics* g, bool* result) {
  if (!region || !g || !result) return InvalidParameter;
  *result = region->infinite;
  return Ok;
}
// Two finite regions are equal when their symmetric difference is empty; an infinite region equals
// only another infinite one.
GpStatus GdipIsEqualRegion(const GpRegion* region, const GpRegion* other, const GpGraphics* g, bool* result) {
  if (!region || !other || !g || !result) return InvalidParameter;
  if (region->infinite || other->infinite) {
    *result = region->infinite == other->infinite;
    return Ok;
  }
  QPainterPath a = region->path, b = other->path;
  const QPainterPath x = a.united(b).subtracted(a.intersected(b));
  *result = PathEmpty(x);
  return Ok;
}
// g is not used here and may be null.
GpStatus GdipIsVisibleRegionPoint(const GpRegion* region, float x, float y, const GpGraphics* g, bool* result) {
  if (!region || !result) return InvalidParameter;
  *result = region->infinite || region->path.contains(QPointF(x, y));
  return Ok;
}
GpStatus GdipIsVisibleRegionRect(const GpRegion* region, float x, float y, float w, float h, const GpGraphics* g,
                                 bool* result) {
  if (!region || !result) return InvalidParameter;
  *result = region->infinite || region->path.intersects(QRectF(x, y, w, h));
  return Ok;
}
// Layout: one byte for the infinite flag, then per path element one type byte and x and y as
// 4-byte floats in host byte order. An infinite region holds no path, so its data is the single
// flag byte.
GpStatus GdipGetRegionData(const GpRegion* region, std::vector<std::uint8_t>* data) {
  if (!region || !data) return InvalidParameter;
  data->clear();
  data->push_back(region->infinite ? 1 : 0);
  const QPainterPath p = region->path;
  auto put = [&](double v) {
    const float f = static_cast<float>(v);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&f);
    data->insert(data->end(), b, b + 4);
  };
  for (int i = 0; i < p.elementCount(); ++i) {
    const auto e = p.elementAt(i);
    data->push_back(static_cast<std::uint8_t>(e.type));
    put(e.x);
    put(e.y);
  }
  return Ok;
}
// The area is flattened to a polygon with integer vertices and split into rectangles by QRegion,
// so the scans are whole-pixel rectangles; an infinite region gives the big square.
GpStatus GdipGetRegionScans(const GpRegion* region, std::vector<GpRectF>* rects, const GpMatrix* m) {
  if (!region || !rects) return InvalidParameter;
  rects->clear();
  QPainterPath p = RegionPath(*region);
  if (m) p = m->t.map(p);
  const QRegion r(p.toFillPolygon().toPolygon(), p.fillRule());
  for (const QRect& q : r)
    rects->push_back({static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.width()),
                      static_cast<float>(q.height())});
  return Ok;
}

// ---------------------------------------------------------------------------------------
// Graphics

GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** g) {
  // The image must hold a non-null picture.
  if (!image || !g || image->img.isNull()) return InvalidParameter;
  EnsureApp();
  *g = new GpGraphics;
  (*g)->image = image;
  return Ok;
}
// The painter must be active and have a device. Its transform at this moment is copied as the base
// under all drawing, and the dpi comes from the device's logical dpi.
GpStatus GdipCreateFromHDC(QPainter* hdc, GpGraphics** g) {
  if (!hdc || !g || !hdc->isActive() || !hdc->device()) return InvalidParameter;
  EnsureApp();
  *g = new GpGraphics;
  (*g)->painter = hdc;
  (*g)->base = hdc->transform();
  (*g)->dpiX = static_cast<float>(hdc->device()->logicalDpiX());
  (*g)->dpiY = static_cast<float>(hdc->device()->logicalDpiY());
  return Ok;
}
GpStatus GdipDeleteGraphics(GpGraphics* g) {
  delete g;
  return Ok;
}
GpStatus GdipGraphicsClear(GpGraphics* g, ARGB color) {
  if (!g || (!g->image && !g->painter)) return InvalidParameter;
  return Paint(g, [&](QPainter& p) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // On a painter the device rectangle is mapped back through the inverse base, so the fill
    // covers the whole device whatever the painter's transform.
    if (g->painter) {
      // The whole surface, in the painter's own coordinates.
      p.setTransform(g->base);
      const QRect device(0, 0, p.device()->width(), p.device()->height());
      p.fillRect(g->base.inverted().mapRect(QRectF(device)), QCol(color));
    } else {
      // On an image the fill is in pixel coordinates; the Source mode also overwrites alpha, so a
      // transparent colour clears to transparency.
      p.resetTransform();
      p.fillRect(g->image->img.rect(), QCol(color));
    }
  });
}
// A graphics on an image reports the image's dpi rather than its own.
GpStatus GdipGetDpiX(const GpGraphics* g, float* dpi) {
  if (!g || !dpi) return InvalidParameter;
  *dpi = g->image ? g->image->dpiX : g->dpiX;
  return Ok;
}
GpStatus GdipGetDpiY(const GpGraphics* g, float* dpi) {
  if (!g || !dpi) return InvalidParameter;
  *dpi = g->image ? g->image->dpiY : g->dpiY;
  return Ok;
}
// The setter accepts only Lo to Hi inclusive; values live in s, so GdipSaveGraphics and
// GdipRestoreGraphics include them.
#define QVT_GRAPHICS_SETTING(SetName, GetName, Field, Type, Lo, Hi) \
  GpStatus SetName(GpGraphics* g, Type v) {                          \
    if (!g || v < (Lo) || v > (Hi)) return InvalidParameter;         \
    g->s.Field = v;                                                  \
    return Ok;                                                       \
  }                                                                  \
  GpStatus GetName(const GpGraphics* g, Type* v) {                   \
    if (!g || !v) return InvalidParameter;                           \
    *v = g->s.Field;                                                 \
    return Ok;                                                       \
  }
QVT_GRAPHICS_SETTING(GdipSetPixelOffsetMode, GdipGetPixelOffsetMode, pixelOffset, int, 0, 4)
QVT_GRAPHICS_SETTING(GdipSetTextRenderingHint, GdipGetTextRenderingHint, textHint, int, 0, 5)
QVT_GRAPHICS_SETTING(GdipSetCompositingQuality, GdipGetCompositingQuality, compQuality, int, 0, 4)
QVT_GRAPHICS_SETTING(GdipSetSmoothingMode, GdipGetSmoothingMode, smoothing, int, 0, 5)
QVT_GRAPHICS_SETTING(GdipSetCompositingMode, GdipGetCompositingMode, compMode, int, 0, 1)
QVT_GRAPHICS_SETTING(GdipSetInterpolationMode, GdipGetInterpolationMode, interpolation, int, 0, 7)
#undef QVT_GRAPHICS_SETTING
GpStatus GdipSetTextContrast(GpGraphics* g, std::uint32_t contrast) {
  // Contrast is accepted from 0 to 12.
  if (!g || contrast > 12) return InvalidParameter;
  g->s.contrast = contrast;
  return Ok;
}
GpStatus GdipGetTextContrast(const GpGraphics* g, std::uint32_t* contrast) {
  if (!g || !contrast) return InvalidParameter;
  *contrast = g->s.contrast;
  return Ok;
}
GpStatus GdipSetPageScale(GpGraphics* g, float scale) {
  // !(scale > 0) also rejects NaN.
  if (!g || !(scale > 0) || scale > 1e9f) return InvalidParameter;
  g->s.pageScale = scale;
  return Ok;
}
GpStatus GdipGetPageScale(const GpGraphics* g, float* scale) {
  if (!g || !scale) return InvalidParameter;
  *scale = g->s.pageScale;
  return Ok;
}
GpStatus GdipGetPageUnit(const GpGraphics* g, int* unit) {
  if (!g || !unit) return InvalidParameter;
  *unit = g->s.pageUnit;
  return Ok;
}
GpStatus GdipSetWorldTransform(GpGraphics* g, const GpMatrix* m) {
  if (!g || !m) return InvalidParameter;
  g->s.world = m->t;
  return Ok;
}
GpStatus GdipGetWorldTransform(const GpGraphics* g, GpMatrix* m) {
  if (!g || !m) return InvalidParameter;
  m->t = g->s.world;
  return Ok;
}
// Each save gets the next number from nextState and a full copy of s.
GpStatus GdipSaveGraphics(GpGraphics* g, std::uint32_t* state) {
  if (!g || !state) return InvalidParameter;
  *state = g->nextState++;
  g->saved[*state] = g->s;
  return Ok;
}
GpStatus GdipRestoreGraphics(GpGraphics* g, std::uint32_t state) {
  if (!g) return InvalidParameter;
  auto it = g->saved.find(state);
  // An unknown or already dropped state returns Ok and changes nothing.
  if (it == g->saved.end()) return Ok;
  g->s = it->second;
  // Restoring a state drops it and every state saved after it.
  g->saved.erase(it, g->saved.end());
  return Ok;
}
GpStatus GdipGetClip(const GpGraphics* g, GpRegion* region) {
  if (!g || !region) return InvalidParameter;
  if (!g->s.clip) {
    region->infinite = true;
    region->path = QPainterPath();
  } else {
    region->infinite = false;
    // The clip is stored in device coordinates and is mapped back through the inverse device
    // transform, so callers get it in world coordinates.
    region->path = DeviceTransform(g).inverted().map(*g->s.clip);
  }
  return Ok;
}
GpStatus GdipSetClipGraphics(GpGraphics* g, const GpGraphics* src, GpCombineMode mode) {
  if (!g || !src) return InvalidParameter;
  GpRegion r;
  r.infinite = !g->s.clip;
  if (g->s.clip) r.path = *g->s.clip;
  // Both clips are already in device coordinates, so they are combined without any transform; a
  // missing source clip counts as infinite.
  Combine(&r, src->s.clip ? *src->s.clip : QPainterPath(), !src->s.clip, mode);
  if (r.infinite)
    g->s.clip.reset();
  else
    g->s.clip = r.path;
  return Ok;
}
GpStatus GdipSetClipRegion(GpGraphics* g, const GpRegion* region, GpCombineMode mode) {
  if (!g || !region) return InvalidParameter;
  // The region is taken in world coordinates and mapped through the current device transform.
  SetClip(g, region->path, region->infinite, mode);
  return Ok;
}
GpStatus GdipSetClipPath(GpGraphics* g, const GpPath* path, GpCombineMode mode) {
  if (!g || !path) return InvalidParameter;
  SetClip(g, ToQt(*path), false, mode);
  return Ok;
}
GpStatus GdipSetClipRect(GpGraphics* g, float x, float y, float w, float h, GpCombineMode mode) {
  if (!g) return InvalidParameter;
  SetClip(g, RectPath(x, y, w, h), false, mode);
  return Ok;
}
GpStatus GdipResetClip(GpGraphics* g) {
  if (!g) return InvalidParameter;
  g->s.clip.reset();
  return Ok;
}
GpStatus GdipTranslateClip(GpGraphics* g, float dx, float dy) {
  if (!g) return InvalidParameter;
  if (g->s.clip) {
    const QTransform t = DeviceTransform(g);
    // Mapping two points and subtracting cancels the transform's own offset: with a world scale of
    // 2, dx = 3 shifts the stored clip by 6.
    const QPointF d = t.map(QPointF(dx, dy)) - t.map(QPointF(0, 0));
    g->s.clip->translate(d);
  }
  return Ok;
}
GpStatus GdipGetClipBounds(const GpGraphics* g, GpRectF* rect) {
  if (!g || !rect) return InvalidParameter;
  GpRegion r;
  // Bounds of the clip in world coordinates; with no clip they are those of the big square.
  GdipGetClip(g, &r);
  return GdipGetRegionBounds(&r, g, rect);
}
GpStatus GdipIsClipEmpty(const GpGraphics* g, bool* result) {
  if (!g || !result) return InvalidParameter;
  *result = g->s.clip && PathEmpty(*g->s.clip);
  return Ok;
}
GpStatus GdipIsVisiblePoint(const GpGraphics* g, float x, float y, bool* result) {
  if (!g || !result) return InvalidParameter;
  const QPointF d = DeviceTransform(g).map(QPointF(x, y));
  *result = (!g->image || g->image->img.rect().contains(d.toPoint())) && (!g->s.clip || g->s.clip->contains(d));
  return Ok;
}
GpStatus GdipIsVisibleRect(const GpGraphics* g, float x, float y, float w, float h, bool* result) {
  if (!g || !result) return InvalidParameter;
  // The mapped rectangle needs only to overlap the image and the clip, not lie inside them.
  const QRectF d = DeviceTransform(g).mapRect(QRectF(x, y, w, h));
  *result = (!g->image || QRectF(g->image->img.rect()).intersects(d)) && (!g->s.clip || g->s.clip->intersects(d));
  return Ok;
}

// The system font configuration library keeps allocations for the life of the process;
// leak checkers of sanitizer builds are told not to report them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
