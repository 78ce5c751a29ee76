#include "platform/gdiplus/gpflat.h"

#include "platform/gui/fontalias.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QRawFont>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

// ---------------------------------------------------------------------------------------
// Objects

struct GpMatrix {
  QTransform t;
};

struct GpPath {
  std::vector<GpPointF> pts;
  std::vector<std::uint8_t> types;
  GpFillMode fill = FillModeAlternate;
  bool newFigure = true;
};

enum class BrushType { Solid, Hatch, Texture, Linear, PathGradient };

struct GpBrush {
  BrushType type = BrushType::Solid;
  ARGB color = 0xFF000000;  // solid colour, hatch fore colour
  ARGB back = 0xFF000000;
  int hatch = 0;
  QImage texture;
  GpWrapMode wrap = WrapModeTile;
  QTransform transform;
  // gradients
  GpPointF p1, p2;
  std::vector<ARGB> colors;
  std::vector<float> positions;
  bool gamma = false;
  QPainterPath boundary;  // path gradient outline
  GpPointF center;
};

struct GpCustomLineCap {
  GpPath path;
  bool fill = false;
  int baseCap = 0;
  float baseInset = 0;
  int join = 0, startCap = 0, endCap = 0;
  float widthScale = 1;
};

struct GpPen {
  ARGB color = 0xFF000000;
  std::optional<GpBrush> brush;
  float width = 1;
  int alignment = 0, dashCap = 0, dashStyle = 0, join = 0, startCap = 0, endCap = 0;
  float miter = 10, dashOffset = 0;
  std::vector<float> dashes, compound;
  QTransform transform;
  std::optional<GpCustomLineCap> customStart, customEnd;  // used with cap 0xFF
};

struct GpFontFamily {
  QString name;
};

struct GpFont {
  GpFontFamily family;
  float emSize = 0;
  int style = 0;
  GpUnit unit = UnitWorld;
};

struct GpStringFormat {
  int align = 0, lineAlign = 0, trimming = 1, hotkey = 0, flags = 0, digitMethod = 0;
  std::uint16_t language = 0;
  float firstTab = 0;
  std::vector<float> tabs;
  std::vector<std::int32_t> ranges;
};

struct GpRegion {
  bool infinite = true;
  QPainterPath path;  // when not infinite
};

struct GpImage {
  QImage img;
  GpGuid raw;
  float dpiX = 96, dpiY = 96;
};

struct GpImageAttributes {
  bool hasMatrix = false;
  float matrix[25] = {};
  GpWrapMode wrap = WrapModeClamp;
  ARGB wrapColor = 0xFF000000;
  bool clamp = false;
};

struct GraphicsSettings {
  int pixelOffset = 0, textHint = 0, compQuality = 0, smoothing = 0, compMode = 0, interpolation = 0, pageUnit = 1;
  std::uint32_t contrast = 4;
  float pageScale = 1;
  QTransform world;
  std::optional<QPainterPath> clip;  // device coordinates; none = unlimited
};

struct GpGraphics {
  GpImage* image = nullptr;
  QPainter* painter = nullptr;  // device context: an active painter, not owned
  QTransform base;              // the painter's transform at creation
  float dpiX = 96, dpiY = 96;
  GraphicsSettings s;
  std::map<std::uint32_t, GraphicsSettings> saved;
  std::uint32_t nextState = 1;
};

const GpGuid ImageFormatMemoryBMP{0xb96b3caa, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GpGuid ImageFormatBMP{0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GpGuid ImageFormatJPEG{0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GpGuid ImageFormatPNG{0xb96b3caf, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GpGuid ImageFormatGIF{0xb96b3cb0, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GpGuid ImageFormatTIFF{0xb96b3cb1, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

namespace {

// Text, fonts and painting need a Qt application; start a headless one when the program
// has none.
void EnsureApp() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char arg0[] = "qvt";
  static char* argv[] = {arg0, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

QString QStr(const char16_t* s, int len = -1) {
  if (!s) return {};
  return len < 0 ? QString::fromUtf16(s) : QString::fromUtf16(s, len);
}

QColor QCol(ARGB c) { return QColor::fromRgba(c); }

Qt::FillRule Rule(GpFillMode m) { return m == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill; }

// Own point list -> Qt path.
QPainterPath ToQt(const GpPath& p) {
  QPainterPath q;
  q.setFillRule(Rule(p.fill));
  const std::size_t n = p.pts.size();
  for (std::size_t i = 0; i < n; ++i) {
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
    if (p.types[std::min(i, n - 1)] & PathPointTypeCloseSubpath) q.closeSubpath();
  }
  return q;
}

// Qt path -> own point list (a subpath that ends on its start point counts as closed).
void FromQt(const QPainterPath& q, GpPath& p) {
  p.pts.clear();
  p.types.clear();
  int figureStart = -1;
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
      default:
        p.pts.push_back(pt);
        p.types.push_back(PathPointTypeBezier);
        break;
    }
  }
  closeFigure();
  p.newFigure = true;
}

// Adds the first point of a new segment: a figure start when no figure is open, else a
// line point (lines skip it when it repeats the figure's last point).
void AddSegmentStart(GpPath* p, GpPointF pt, bool always) {
  if (p->newFigure || p->pts.empty()) {
    p->pts.push_back(pt);
    p->types.push_back(PathPointTypeStart);
    p->newFigure = false;
    return;
  }
  const GpPointF last = p->pts.back();
  if (!always && last.X == pt.X && last.Y == pt.Y) return;
  p->pts.push_back(pt);
  p->types.push_back(PathPointTypeLine);
}

void AddClosedFigure(GpPath* p, const QPainterPath& q) {
  GpPath tmp;
  FromQt(q, tmp);
  if (!tmp.types.empty()) tmp.types.back() |= PathPointTypeCloseSubpath;
  p->pts.insert(p->pts.end(), tmp.pts.begin(), tmp.pts.end());
  p->types.insert(p->types.end(), tmp.types.begin(), tmp.types.end());
  p->newFigure = true;
}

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

QGradient::Spread QtSpread(GpWrapMode w) {
  switch (w) {
    case WrapModeTile:
      return QGradient::RepeatSpread;
    case WrapModeClamp:
      return QGradient::PadSpread;
    default:
      return QGradient::ReflectSpread;
  }
}

QGradientStops Stops(const GpBrush& b, bool reverse) {
  QGradientStops stops;
  for (std::size_t i = 0; i < b.colors.size(); ++i) {
    double pos = std::clamp<double>(b.positions[i], 0, 1);
    stops.push_back({reverse ? 1 - pos : pos, QCol(b.colors[i])});
  }
  if (reverse) std::reverse(stops.begin(), stops.end());
  std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
  // Qt keeps one colour per position; two stops at one position make a sharp edge, so the later
  // one is moved a hair to the right.
  for (qsizetype i = 1; i < stops.size(); ++i)
    if (stops[i].first <= stops[i - 1].first) stops[i].first = std::nextafter(stops[i - 1].first, 2.0);
  for (qsizetype i = stops.size(); i-- > 0;) {
    const double limit = i + 1 == stops.size() ? 1.0 : std::nextafter(stops[i + 1].first, -1.0);
    if (stops[i].first > limit) stops[i].first = limit;
  }
  return stops;
}

// Hatch styles as 8 x 8 pixel masks (row by row, bit 7 the left pixel), drawn in device space
// with the fore colour where a bit is set and the back colour elsewhere.
using HatchMask = std::array<std::uint8_t, 8>;

HatchMask Rows(std::initializer_list<int> rows, std::uint8_t bits = 0xFF) {
  HatchMask m{};
  for (int r : rows) m[static_cast<std::size_t>(r)] = bits;
  return m;
}
HatchMask Columns(std::uint8_t bits) { return {bits, bits, bits, bits, bits, bits, bits, bits}; }
// Diagonal lines every `step` pixels, `thick` pixels wide; down: top left to bottom right.
HatchMask Diagonals(int step, int thick, bool down) {
  HatchMask m{};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int k = ((down ? x - y : x + y) % step + step) % step;
      if (k < thick) m[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
    }
  return m;
}
HatchMask Or(HatchMask a, const HatchMask& b) {
  for (std::size_t i = 0; i < 8; ++i) a[i] |= b[i];
  return a;
}
// An ordered dither that sets the given share of the 64 pixels.
HatchMask Percent(int percent) {
  static const int bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                  {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                                  {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                                  {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
  const int count = percent * 64 / 100;
  HatchMask m{};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (bayer[y][x] < count) m[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
  return m;
}

HatchMask HatchMaskOf(int style) {
  switch (style) {
    case 0: return Rows({0});                                   // horizontal
    case 1: return Columns(0x80);                               // vertical
    case 2: return Diagonals(8, 1, true);                       // forward diagonal
    case 3: return Diagonals(8, 1, false);                      // backward diagonal
    case 4: return Or(Rows({0}), Columns(0x80));                // cross
    case 5: return Or(Diagonals(8, 1, true), Diagonals(8, 1, false));
    case 6: return Percent(5);
    case 7: return Percent(10);
    case 8: return Percent(20);
    case 9: return Percent(25);
    case 10: return Percent(30);
    case 11: return Percent(40);
    case 12: return Percent(50);
    case 13: return Percent(60);
    case 14: return Percent(70);
    case 15: return Percent(75);
    case 16: return Percent(80);
    case 17: return Percent(90);
    case 18: return Diagonals(4, 1, true);                      // light downward
    case 19: return Diagonals(4, 1, false);
    case 20: return Diagonals(4, 2, true);                      // dark downward
    case 21: return Diagonals(4, 2, false);
    case 22: return Diagonals(8, 3, true);                      // wide downward
    case 23: return Diagonals(8, 3, false);
    case 24: return Columns(0x88);                              // light vertical
    case 25: return Rows({0, 4});                               // light horizontal
    case 26: return Columns(0xAA);                              // narrow vertical
    case 27: return Rows({0, 2, 4, 6});                         // narrow horizontal
    case 28: return Columns(0xCC);                              // dark vertical
    case 29: return Rows({0, 1, 4, 5});                         // dark horizontal
    case 30: return {0x88, 0x44, 0x22, 0x11, 0, 0, 0, 0};       // dashed downward diagonal
    case 31: return {0x11, 0x22, 0x44, 0x88, 0, 0, 0, 0};       // dashed upward diagonal
    case 32: return {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};             // dashed horizontal
    case 33: return {0x80, 0x80, 0x80, 0x80, 0x08, 0x08, 0x08, 0x08};
    case 34: return {0x80, 0x08, 0x40, 0x02, 0x10, 0x01, 0x20, 0x04};  // small confetti
    case 35: return {0xC0, 0xC6, 0x06, 0x30, 0x33, 0x03, 0x60, 0x6C};  // large confetti
    case 36: return {0x81, 0x42, 0x24, 0x18, 0x81, 0x42, 0x24, 0x18};  // zigzag
    case 37: return {0, 0x18, 0xA4, 0x03, 0, 0x18, 0xA4, 0x03};        // wave
    case 38: return {0x80, 0x40, 0x20, 0x10, 0x18, 0x24, 0x42, 0x81};  // diagonal brick
    case 39: return {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08};  // horizontal brick
    case 40: return {0x88, 0x54, 0x22, 0x45, 0x88, 0x14, 0x22, 0x51};  // weave
    case 41: return {0xAA, 0x55, 0xAA, 0x55, 0xF0, 0xF0, 0xF0, 0xF0};  // plaid
    case 42: return {0, 0x10, 0x08, 0x10, 0, 0x01, 0x80, 0x01};        // divot
    case 43: return {0xAA, 0, 0x80, 0, 0x80, 0, 0x80, 0};              // dotted grid
    case 44: return {0x80, 0, 0x22, 0, 0x08, 0, 0x22, 0};              // dotted diamond
    case 45: return {0x03, 0x84, 0x48, 0x30, 0x0C, 0x02, 0x01, 0x01};  // shingle
    case 46: return {0xFF, 0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99};  // trellis
    case 47: return {0x3C, 0x42, 0x99, 0xBD, 0xBD, 0x81, 0x42, 0x3C};  // sphere
    case 48: return Or(Rows({0, 4}), Columns(0x88));            // small grid
    case 49: return {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};  // small checker board
    case 50: return {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};  // large checker board
    case 51: return {0x82, 0x44, 0x28, 0x10, 0x28, 0x44, 0x82, 0x01};  // outlined diamond
    case 52: return {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0};    // solid diamond
    default: return Percent(50);
  }
}

QImage HatchTexture(int style, ARGB fore, ARGB back) {
  const HatchMask m = HatchMaskOf(style);
  QImage img(8, 8, QImage::Format_ARGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      img.setPixel(x, y, (m[static_cast<std::size_t>(y)] & (0x80 >> x)) ? fore : back);
  return img;
}

// The brush as Qt brushes: an optional background (hatches) and the main brush.
void QtBrushes(const GpBrush& b, QBrush& back, QBrush& main) {
  back = QBrush();
  switch (b.type) {
    case BrushType::Solid:
      main = QBrush(QCol(b.color));
      break;
    case BrushType::Hatch:
      main = QBrush(HatchTexture(b.hatch, b.color, b.back));
      break;
    case BrushType::Texture:
      main = QBrush(b.texture);
      main.setTransform(b.transform);
      break;
    case BrushType::Linear: {
      QLinearGradient g(b.p1.X, b.p1.Y, b.p2.X, b.p2.Y);
      g.setStops(Stops(b, false));
      g.setSpread(QtSpread(b.wrap));
      main = QBrush(g);
      main.setTransform(b.transform);
      break;
    }
    case BrushType::PathGradient: {
      // Position 0 of the blend is the outline, 1 the centre point.
      const QRectF r = b.boundary.boundingRect();
      const double rx = std::max(r.width() / 2, 1e-6), ry = std::max(r.height() / 2, 1e-6);
      const QPointF c = r.center();
      QRadialGradient g(QPointF(0, 0), 1, QPointF((b.center.X - c.x()) / rx, (b.center.Y - c.y()) / ry));
      g.setStops(Stops(b, true));
      g.setSpread(QGradient::PadSpread);
      main = QBrush(g);
      QTransform t;
      t.translate(c.x(), c.y());
      t.scale(rx, ry);
      main.setTransform(QTransform(t) * b.transform);
      break;
    }
  }
}

QVector<qreal> DashPattern(const GpPen& p) {
  QVector<qreal> d;
  if (p.dashStyle == 5 && !p.dashes.empty()) {
    for (float v : p.dashes) d.push_back(v);
  } else if (!p.dashes.empty() && p.dashStyle != 0) {
    for (float v : p.dashes) d.push_back(v);
  } else {
    switch (p.dashStyle) {
      case 1:
        d = {3, 1};
        break;
      case 2:
        d = {1, 1};
        break;
      case 3:
        d = {3, 1, 1, 1};
        break;
      case 4:
        d = {3, 1, 1, 1, 1, 1};
        break;
      default:
        break;
    }
  }
  if (d.size() % 2) d.push_back(d.back());
  return d;
}

QPen ToQPen(const GpPen& p) {
  QPen q;
  if (p.brush) {
    QBrush back, main;
    QtBrushes(*p.brush, back, main);
    q.setBrush(main);
  } else {
    q.setColor(QCol(p.color));
  }
  q.setWidthF(std::max(p.width, 0.0f));
  q.setCapStyle(QtCap(p.startCap));
  q.setJoinStyle(QtJoin(p.join));
  q.setMiterLimit(p.miter);
  const QVector<qreal> d = DashPattern(p);
  if (!d.isEmpty()) {
    q.setDashPattern(d);
    q.setDashOffset(p.dashOffset);
  }
  q.setCosmetic(false);
  return q;
}

QPainterPath RectPath(float x, float y, float w, float h) {
  QPainterPath q;
  q.addRect(QRectF(x, y, w, h));
  return q;
}

QPainterPath InfinitePath() { return RectPath(-4194304.f, -4194304.f, 8388608.f, 8388608.f); }

QPainterPath RegionPath(const GpRegion& r) { return r.infinite ? InfinitePath() : r.path; }

void Combine(GpRegion* r, const QPainterPath& other, bool otherInfinite, GpCombineMode mode) {
  // A path keeps its own fill mode: an even-odd path adds its even-odd area to the region.
  QPainterPath o = otherInfinite ? InfinitePath() : other;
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

bool PathEmpty(const QPainterPath& p) {
  const QRectF b = p.boundingRect();
  return p.isEmpty() || b.width() <= 0 || b.height() <= 0;
}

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

QFont MakeQFont(const GpFontFamily& family, int style, float pixelSize) {
  const UString face = FontFamilyForQt(family.name.toStdU16String());
  QFont f(QString::fromUtf16(face.data(), static_cast<qsizetype>(face.size())));
  f.setPixelSize(1);
  if (pixelSize > 0) {
    // QFont takes integer pixel sizes; scale by a painter transform for fractions.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  }
  f.setBold(style & 1);
  f.setItalic(style & 2);
  f.setUnderline(style & 4);
  f.setStrikeOut(style & 8);
  return f;
}

QRawFont RawFont(const GpFontFamily& family, int style) {
  EnsureApp();
  QFont f = MakeQFont(family, style, 0);
  f.setPixelSize(2048);
  return QRawFont::fromFont(f);
}

GpStatus GenericFamily(QFont::StyleHint hint, GpFontFamily** family) {
  if (!family) return InvalidParameter;
  EnsureApp();
  QFont f;
  f.setStyleHint(hint);
  if (hint == QFont::Monospace) f.setFamily(QStringLiteral("monospace"));
  if (hint == QFont::Serif) f.setFamily(QStringLiteral("serif"));
  if (hint == QFont::SansSerif) f.setFamily(QStringLiteral("sans-serif"));
  QString name = QFontInfo(f).family();
  if (name.isEmpty()) {
    const QStringList all = QFontDatabase::families();
    if (all.isEmpty()) return FontFamilyNotFound;
    name = all.first();
  }
  *family = new GpFontFamily{name};
  return Ok;
}

int TextFlags(const GpStringFormat* f) {
  int flags = 0;
  const int align = f ? f->align : 0, line = f ? f->lineAlign : 0;
  flags |= align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
  flags |= line == 1 ? Qt::AlignVCenter : line == 2 ? Qt::AlignBottom : Qt::AlignTop;
  if (!f || !(f->flags & 0x1000)) flags |= Qt::TextWordWrap;
  return flags;
}

// A layout rectangle of zero width or height lays the text out around its point.
QRectF LayoutRect(const GpRectF& r, const GpStringFormat* f, int& flags) {
  constexpr double big = 1e6;
  double x = r.X, y = r.Y, w = r.Width, h = r.Height;
  const int align = f ? f->align : 0, line = f ? f->lineAlign : 0;
  if (w <= 0) {
    flags &= ~Qt::TextWordWrap;
    x = align == 1 ? r.X - big / 2 : align == 2 ? r.X - big : r.X;
    w = big;
  }
  if (h <= 0) {
    y = line == 1 ? r.Y - big / 2 : line == 2 ? r.Y - big : r.Y;
    h = big;
  }
  return QRectF(x, y, w, h);
}

float FontPixels(const GpFont& font, const GpGraphics* g) {
  return font.emSize * UnitFactor(font.unit, 96.f) * (g ? g->s.pageScale : 1.f);
}

// Prepares a painter for a drawing call: device clip, world transform, smoothing.
void Setup(QPainter& p, const GpGraphics* g) {
  p.setRenderHint(QPainter::Antialiasing, g->s.smoothing == 2 || g->s.smoothing == 4 || g->s.smoothing == 5);
  p.setRenderHint(QPainter::TextAntialiasing, g->s.textHint != 1 && g->s.textHint != 2);
  p.setRenderHint(QPainter::SmoothPixmapTransform, g->s.interpolation != 5);
  p.setCompositionMode(g->s.compMode == 1 ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
  // On a device context the clip is kept under the painter's own transform and clip.
  p.setTransform(g->base);
  if (g->s.clip) p.setClipPath(*g->s.clip, g->painter ? Qt::IntersectClip : Qt::ReplaceClip);
  QTransform t = g->s.world;
  if (g->s.pageScale != 1) t = t * QTransform::fromScale(g->s.pageScale, g->s.pageScale);
  p.setTransform(t * g->base);
}

template <class F>
GpStatus Paint(GpGraphics* g, F&& f) {
  if (g && g->painter) {
    QPainter& p = *g->painter;
    if (!p.isActive()) return WrongState;
    p.save();
    Setup(p, g);
    f(p);
    p.restore();
    return Ok;
  }
  if (!g || !g->image || g->image->img.isNull()) return InvalidParameter;
  QPainter p(&g->image->img);
  if (!p.isActive()) return GenericError;
  Setup(p, g);
  f(p);
  p.end();
  return Ok;
}

void FillWith(QPainter& p, const GpBrush& b, const QPainterPath& path) {
  QBrush back, main;
  QtBrushes(b, back, main);
  if (b.type == BrushType::PathGradient) {
    // A path gradient paints only inside its outline.
    if (p.hasClipping())
      p.setClipPath(b.transform.map(b.boundary), Qt::IntersectClip);
    else
      p.setClipPath(b.transform.map(b.boundary));
  }
  // Hatches are device patterns: the world transform does not scale or turn them.
  if (b.type == BrushType::Hatch && p.transform().isInvertible()) main.setTransform(p.transform().inverted());
  if (back.style() != Qt::NoBrush) p.fillPath(path, back);
  p.fillPath(path, main);
}

QTransform DeviceTransform(const GpGraphics* g) {
  QTransform t = g->s.world;
  if (g->s.pageScale != 1) t = t * QTransform::fromScale(g->s.pageScale, g->s.pageScale);
  return t;
}

void SetClip(GpGraphics* g, const QPainterPath& worldPath, bool infinite, GpCombineMode mode) {
  GpRegion r;
  r.infinite = !g->s.clip.has_value();
  if (!r.infinite) r.path = *g->s.clip;
  QPainterPath dev = infinite ? QPainterPath() : DeviceTransform(g).map(worldPath);
  Combine(&r, dev, infinite, mode);
  if (r.infinite)
    g->s.clip.reset();
  else
    g->s.clip = r.path;
}

QImage::Format ToQtFormat(std::int32_t f) {
  switch (f) {
    case PixelFormat32bppARGB:
      return QImage::Format_ARGB32;
    case 0x000E200B:
      return QImage::Format_ARGB32_Premultiplied;
    case 0x00022009:
      return QImage::Format_RGB32;
    case 0x00021808:
      return QImage::Format_RGB888;
    default:
      return QImage::Format_Invalid;
  }
}

std::int32_t FromQtFormat(QImage::Format f) {
  switch (f) {
    case QImage::Format_ARGB32:
      return PixelFormat32bppARGB;
    case QImage::Format_ARGB32_Premultiplied:
      return 0x000E200B;
    case QImage::Format_RGB32:
      return 0x00022009;
    case QImage::Format_RGB888:
      return 0x00021808;
    case QImage::Format_Indexed8:
      return 0x00030803;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      return 0x00030101;
    case QImage::Format_Grayscale16:
      return 0x00101004;
    case QImage::Format_RGB16:
      return 0x00021005;
    case QImage::Format_RGB555:
      return 0x00021005;
    case QImage::Format_RGBA64:
      return 0x0034400D;
    case QImage::Format_RGBA64_Premultiplied:
      return 0x001A400E;
    default:
      return PixelFormat32bppARGB;
  }
}

struct CodecRow {
  GpGuid format;
  std::uint32_t d1;
  const char* qtName;
  const char16_t* name;
  const char16_t* ext;
  const char16_t* desc;
  const char16_t* mime;
};

const CodecRow kCodecs[] = {
    {ImageFormatBMP, 0x557cf400, "bmp", u"Built-in BMP Codec", u"*.BMP;*.DIB;*.RLE", u"BMP", u"image/bmp"},
    {ImageFormatJPEG, 0x557cf401, "jpg", u"Built-in JPEG Codec", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"JPEG",
     u"image/jpeg"},
    {ImageFormatGIF, 0x557cf402, "gif", u"Built-in GIF Codec", u"*.GIF", u"GIF", u"image/gif"},
    {ImageFormatTIFF, 0x557cf405, "tiff", u"Built-in TIFF Codec", u"*.TIF;*.TIFF", u"TIFF", u"image/tiff"},
    {ImageFormatPNG, 0x557cf406, "png", u"Built-in PNG Codec", u"*.PNG", u"PNG", u"image/png"},
};

const CodecRow* CodecByClsid(const GpGuid* clsid) {
  if (!clsid) return nullptr;
  for (const CodecRow& c : kCodecs)
    if (c.d1 == clsid->Data1) return &c;
  return nullptr;
}

GpGuid RawFormatOf(const QByteArray& qtFormat) {
  const QByteArray f = qtFormat.toLower();
  if (f == "png") return ImageFormatPNG;
  if (f == "jpg" || f == "jpeg") return ImageFormatJPEG;
  if (f == "gif") return ImageFormatGIF;
  if (f == "tif" || f == "tiff") return ImageFormatTIFF;
  if (f == "bmp") return ImageFormatBMP;
  return ImageFormatMemoryBMP;
}

GpStatus LoadFrom(QImageReader& reader, GpImage** image) {
  EnsureApp();
  const QByteArray format = reader.format();
  QImage img;
  if (!reader.read(&img) || img.isNull()) {
    switch (reader.error()) {
      case QImageReader::FileNotFoundError:
        return FileNotFound;
      case QImageReader::UnsupportedFormatError:
        return UnknownImageFormat;
      default:
        return OutOfMemory;
    }
  }
  auto* out = new GpImage;
  out->raw = RawFormatOf(format);
  if (img.dotsPerMeterX() > 0) out->dpiX = static_cast<float>(img.dotsPerMeterX() * 0.0254);
  if (img.dotsPerMeterY() > 0) out->dpiY = static_cast<float>(img.dotsPerMeterY() * 0.0254);
  if (img.format() != QImage::Format_ARGB32 && img.format() != QImage::Format_RGB32 &&
      img.format() != QImage::Format_ARGB32_Premultiplied)
    img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  out->img = img;
  *image = out;
  return Ok;
}

QImage ApplyAttributes(const QImage& src, const GpImageAttributes* attr) {
  if (!attr || !attr->hasMatrix) return src;
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  const float* m = attr->matrix;
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = line[x];
      const float in[5] = {qRed(c) / 255.f, qGreen(c) / 255.f, qBlue(c) / 255.f, qAlpha(c) / 255.f, 1.f};
      float out[4];
      for (int j = 0; j < 4; ++j) {
        float v = 0;
        for (int i = 0; i < 5; ++i) v += in[i] * m[i * 5 + j];
        out[j] = std::clamp(v, 0.f, 1.f);
      }
      line[x] = qRgba(std::lround(out[0] * 255), std::lround(out[1] * 255), std::lround(out[2] * 255),
                      std::lround(out[3] * 255));
    }
  }
  return img;
}

}  // namespace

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
// Paths

GpStatus GdipCreatePath(GpFillMode mode, GpPath** path) {
  if (!path) return InvalidParameter;
  *path = new GpPath;
  (*path)->fill = mode;
  return Ok;
}
GpStatus GdipCreatePath2(const GpPointF* pts, const std::uint8_t* types, int count, GpFillMode mode, GpPath** path) {
  if (!path || count < 0 || (count > 0 && (!pts || !types))) return InvalidParameter;
  auto* p = new GpPath;
  p->fill = mode;
  p->pts.assign(pts, pts + count);
  p->types.assign(types, types + count);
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
  if (!path->types.empty()) path->types.back() |= PathPointTypeCloseSubpath;
  path->newFigure = true;
  return Ok;
}
GpStatus GdipAddPathLine(GpPath* path, float x1, float y1, float x2, float y2) {
  if (!path) return InvalidParameter;
  AddSegmentStart(path, {x1, y1}, false);
  path->pts.push_back({x2, y2});
  path->types.push_back(PathPointTypeLine);
  return Ok;
}
GpStatus GdipAddPathBezier(GpPath* path, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                           float y4) {
  if (!path) return InvalidParameter;
  AddSegmentStart(path, {x1, y1}, true);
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
  if (w <= 0 || h <= 0) return Ok;
  const GpPointF pts[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  return GdipAddPathPolygon(path, pts, 4);
}
GpStatus GdipAddPathPolygon(GpPath* path, const GpPointF* pts, int count) {
  if (!path || !pts || count < 3) return InvalidParameter;
  for (int i = 0; i < count; ++i) {
    path->pts.push_back(pts[i]);
    path->types.push_back(i == 0 ? PathPointTypeStart : PathPointTypeLine);
  }
  path->types.back() |= PathPointTypeCloseSubpath;
  path->newFigure = true;
  return Ok;
}
GpStatus GdipAddPathString(GpPath* path, const char16_t* text, int length, const GpFontFamily* family, int style,
                           float emSize, const GpRectF* layout, const GpStringFormat* format) {
  if (!path || !text || !family || !layout) return InvalidParameter;
  EnsureApp();
  const QFont font = MakeQFont(*family, style, emSize);
  const QFontMetricsF fm(font);
  int flags = TextFlags(format);
  const QRectF rect = LayoutRect(*layout, format, flags);
  const QString s = QStr(text, length);
  const QRectF box = fm.boundingRect(rect, flags, s);
  QPainterPath q;
  // One line per text line, at the box's left edge (alignment per line is approximated
  // by the whole box).
  const QStringList lines = s.split(QLatin1Char('\n'));
  double y = box.top() + fm.ascent();
  for (const QString& line : lines) {
    double x = box.left();
    const double w = fm.horizontalAdvance(line);
    const int a = format ? format->align : 0;
    if (a == 1) x = box.center().x() - w / 2;
    if (a == 2) x = box.right() - w;
    q.addText(QPointF(x, y), font, line);
    y += fm.lineSpacing();
  }
  const double scale = emSize / std::max(1, font.pixelSize());
  if (scale != 1) q = QTransform().translate(box.left(), box.top()).scale(scale, scale).translate(-box.left(), -box.top()).map(q);
  GpPath tmp;
  FromQt(q, tmp);
  path->pts.insert(path->pts.end(), tmp.pts.begin(), tmp.pts.end());
  path->types.insert(path->types.end(), tmp.types.begin(), tmp.types.end());
  path->newFigure = true;
  return Ok;
}
GpStatus GdipAddPathPath(GpPath* path, const GpPath* added, bool connect) {
  if (!path || !added) return InvalidParameter;
  if (added->pts.empty()) return Ok;
  std::size_t first = path->pts.size();
  const bool join = connect && !path->newFigure && !path->pts.empty();
  path->pts.insert(path->pts.end(), added->pts.begin(), added->pts.end());
  path->types.insert(path->types.end(), added->types.begin(), added->types.end());
  if (join) path->types[first] = PathPointTypeLine | (path->types[first] & 0xF0);
  path->newFigure = added->newFigure;
  return Ok;
}
GpStatus GdipTransformPath(GpPath* path, const GpMatrix* m) {
  if (!path) return InvalidParameter;
  if (!m) return Ok;
  for (GpPointF& p : path->pts) {
    const QPointF q = m->t.map(QPointF(p.X, p.Y));
    p = {static_cast<float>(q.x()), static_cast<float>(q.y())};
  }
  return Ok;
}
GpStatus GdipFlattenPath(GpPath* path, const GpMatrix* m, float flatness) {
  if (!path) return InvalidParameter;
  GdipTransformPath(path, m);
  const float tol = flatness > 0 ? flatness : 0.25f;
  GpPath out;
  out.fill = path->fill;
  const std::size_t n = path->pts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t t = path->types[i] & 7;
    if (t == PathPointTypeBezier && i + 2 < n && i > 0) {
      const GpPointF p0 = path->pts[i - 1], p1 = path->pts[i], p2 = path->pts[i + 1], p3 = path->pts[i + 2];
      const float d = std::hypot(p1.X - p0.X, p1.Y - p0.Y) + std::hypot(p2.X - p1.X, p2.Y - p1.Y) +
                      std::hypot(p3.X - p2.X, p3.Y - p2.Y);
      const int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(d / tol))), 1, 1000);
      for (int k = 1; k <= steps; ++k) {
        const float u = static_cast<float>(k) / steps, v = 1 - u;
        const float a = v * v * v, b = 3 * v * v * u, c = 3 * v * u * u, e = u * u * u;
        out.pts.push_back({a * p0.X + b * p1.X + c * p2.X + e * p3.X, a * p0.Y + b * p1.Y + c * p2.Y + e * p3.Y});
        out.types.push_back(PathPointTypeLine);
      }
      if (path->types[i + 2] & PathPointTypeCloseSubpath) out.types.back() |= PathPointTypeCloseSubpath;
      i += 2;
    } else {
      out.pts.push_back(path->pts[i]);
      out.types.push_back(t == PathPointTypeBezier ? PathPointTypeLine | (path->types[i] & 0xF0) : path->types[i]);
    }
  }
  out.newFigure = path->newFigure;
  *path = out;
  return Ok;
}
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
  s.setFillRule(Qt::WindingFill);
  *result = s.contains(QPointF(x, y));
  return Ok;
}

// ---------------------------------------------------------------------------------------
// Brushes

GpStatus GdipCreateSolidFill(ARGB color, GpBrush** brush) {
  if (!brush) return InvalidParameter;
  *brush = new GpBrush;
  (*brush)->color = color;
  return Ok;
}
GpStatus GdipSetSolidFillColor(GpBrush* brush, ARGB color) {
  if (!brush || brush->type != BrushType::Solid) return InvalidParameter;
  brush->color = color;
  return Ok;
}
GpStatus GdipGetSolidFillColor(const GpBrush* brush, ARGB* color) {
  if (!brush || !color || brush->type != BrushType::Solid) return InvalidParameter;
  *color = brush->color;
  return Ok;
}
GpStatus GdipCreateHatchBrush(int hatchStyle, ARGB fore, ARGB back, GpBrush** brush) {
  if (!brush || hatchStyle < 0 || hatchStyle > 52) return InvalidParameter;
  auto* b = new GpBrush;
  b->type = BrushType::Hatch;
  b->hatch = hatchStyle;
  b->color = fore;
  b->back = back;
  *brush = b;
  return Ok;
}
GpStatus GdipCreateTexture(const GpImage* image, GpWrapMode wrap, GpBrush** brush) {
  if (!image || !brush || image->img.isNull()) return InvalidParameter;
  auto* b = new GpBrush;
  b->type = BrushType::Texture;
  b->texture = image->img;
  b->wrap = wrap;
  *brush = b;
  return Ok;
}
GpStatus GdipCreateTexture2(const GpImage* image, GpWrapMode wrap, float x, float y, float w, float h,
                            GpBrush** brush) {
  if (!image || !brush || image->img.isNull() || w <= 0 || h <= 0) return InvalidParameter;
  auto* b = new GpBrush;
  b->type = BrushType::Texture;
  b->texture = image->img.copy(QRectF(x, y, w, h).toRect());
  b->wrap = wrap;
  *brush = b;
  return Ok;
}
GpStatus GdipSetTextureWrapMode(GpBrush* brush, GpWrapMode wrap) {
  if (!brush || brush->type != BrushType::Texture) return InvalidParameter;
  brush->wrap = wrap;
  return Ok;
}
GpStatus GdipSetTextureTransform(GpBrush* brush, const GpMatrix* m) {
  if (!brush || !m || brush->type != BrushType::Texture) return InvalidParameter;
  brush->transform = m->t;
  return Ok;
}
GpStatus GdipCreateLineBrush(const GpPointF* p1, const GpPointF* p2, ARGB c1, ARGB c2, GpWrapMode wrap,
                             GpBrush** brush) {
  if (!p1 || !p2 || !brush || wrap == WrapModeClamp) return InvalidParameter;
  if (p1->X == p2->X && p1->Y == p2->Y) return OutOfMemory;
  auto* b = new GpBrush;
  b->type = BrushType::Linear;
  b->p1 = *p1;
  b->p2 = *p2;
  b->colors = {c1, c2};
  b->positions = {0, 1};
  b->wrap = wrap;
  *brush = b;
  return Ok;
}
GpStatus GdipCreateLineBrushFromRectWithAngle(const GpRectF* rect, ARGB c1, ARGB c2, float angle, bool scalable,
                                              GpWrapMode wrap, GpBrush** brush) {
  if (!rect || !brush || rect->Width == 0 || rect->Height == 0) return InvalidParameter;
  // The gradient line runs through the rectangle's centre at the angle and spans the
  // projection of the rectangle on it.
  const double a = angle * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
  const double cx = rect->X + rect->Width / 2.0, cy = rect->Y + rect->Height / 2.0;
  const double half = (std::fabs(rect->Width * ca) + std::fabs(rect->Height * sa)) / 2.0;
  auto* b = new GpBrush;
  b->type = BrushType::Linear;
  b->p1 = {static_cast<float>(cx - ca * half), static_cast<float>(cy - sa * half)};
  b->p2 = {static_cast<float>(cx + ca * half), static_cast<float>(cy + sa * half)};
  b->colors = {c1, c2};
  b->positions = {0, 1};
  b->wrap = wrap;
  *brush = b;
  return Ok;
}
GpStatus GdipSetLineTransform(GpBrush* brush, const GpMatrix* m) {
  if (!brush || !m || brush->type != BrushType::Linear) return InvalidParameter;
  brush->transform = m->t;
  return Ok;
}
GpStatus GdipSetLineGammaCorrection(GpBrush* brush, bool on) {
  if (!brush || brush->type != BrushType::Linear) return InvalidParameter;
  brush->gamma = on;
  return Ok;
}
static GpStatus SetBlend(GpBrush* brush, const ARGB* colors, const float* positions, int count) {
  if (!colors || !positions || count < 2) return InvalidParameter;
  if (positions[0] != 0 || positions[count - 1] != 1) return InvalidParameter;
  brush->colors.assign(colors, colors + count);
  brush->positions.assign(positions, positions + count);
  return Ok;
}
GpStatus GdipSetLinePresetBlend(GpBrush* brush, const ARGB* colors, const float* positions, int count) {
  if (!brush || brush->type != BrushType::Linear) return InvalidParameter;
  return SetBlend(brush, colors, positions, count);
}
// Bell and triangular shapes: the falloff between the two end colours is approximated
// with a few stops.
static GpStatus ShapeBlend(GpBrush* brush, float focus, float scale, bool bell) {
  if (!brush || brush->type != BrushType::Linear || focus < 0 || focus > 1 || scale < 0 || scale > 1)
    return InvalidParameter;
  const ARGB c1 = brush->colors.front(), c2 = brush->colors.back();
  auto mix = [&](float t) {
    auto ch = [&](int sh) {
      const int a = (c1 >> sh) & 0xFF, b = (c2 >> sh) & 0xFF;
      return static_cast<ARGB>(std::lround(a + (b - a) * t)) << sh;
    };
    return ch(24) | ch(16) | ch(8) | ch(0);
  };
  brush->colors.clear();
  brush->positions.clear();
  const int n = 16;
  for (int i = 0; i <= n; ++i) {
    const float p = static_cast<float>(i) / n;
    float t;
    if (bell) {
      const float d = p < focus ? (focus > 0 ? (focus - p) / focus : 0) : (focus < 1 ? (p - focus) / (1 - focus) : 0);
      t = scale * std::exp(-4.f * d * d);
    } else {
      t = p < focus ? (focus > 0 ? p / focus : 1) : (focus < 1 ? (1 - p) / (1 - focus) : 1);
      t *= scale;
    }
    brush->colors.push_back(mix(t));
    brush->positions.push_back(p);
  }
  return Ok;
}
GpStatus GdipSetLineSigmaBlend(GpBrush* brush, float focus, float scale) { return ShapeBlend(brush, focus, scale, true); }
GpStatus GdipSetLineLinearBlend(GpBrush* brush, float focus, float scale) {
  return ShapeBlend(brush, focus, scale, false);
}
GpStatus GdipSetLineWrapMode(GpBrush* brush, GpWrapMode wrap) {
  if (!brush || brush->type != BrushType::Linear || wrap == WrapModeClamp) return InvalidParameter;
  brush->wrap = wrap;
  return Ok;
}
GpStatus GdipCreatePathGradient(const GpPointF* pts, int count, GpWrapMode wrap, GpBrush** brush) {
  if (!pts || count < 2 || !brush) return InvalidParameter;
  auto* b = new GpBrush;
  b->type = BrushType::PathGradient;
  QPolygonF poly;
  double sx = 0, sy = 0;
  for (int i = 0; i < count; ++i) {
    poly << QPointF(pts[i].X, pts[i].Y);
    sx += pts[i].X;
    sy += pts[i].Y;
  }
  b->boundary.addPolygon(poly);
  b->boundary.closeSubpath();
  b->center = {static_cast<float>(sx / count), static_cast<float>(sy / count)};
  b->colors = {0xFFFFFFFF, 0xFFFFFFFF};
  b->positions = {0, 1};
  b->wrap = wrap;
  *brush = b;
  return Ok;
}
GpStatus GdipCreatePathGradientFromPath(const GpPath* path, GpBrush** brush) {
  if (!path || !brush || path->pts.empty()) return OutOfMemory;
  auto* b = new GpBrush;
  b->type = BrushType::PathGradient;
  b->boundary = ToQt(*path);
  const QPointF c = b->boundary.boundingRect().center();
  b->center = {static_cast<float>(c.x()), static_cast<float>(c.y())};
  b->colors = {0xFF000000, 0xFFFFFFFF};
  b->positions = {0, 1};
  b->wrap = WrapModeClamp;
  *brush = b;
  return Ok;
}
GpStatus GdipSetPathGradientTransform(GpBrush* brush, const GpMatrix* m) {
  if (!brush || !m || brush->type != BrushType::PathGradient) return InvalidParameter;
  brush->transform = m->t;
  return Ok;
}
GpStatus GdipSetPathGradientGammaCorrection(GpBrush* brush, bool on) {
  if (!brush || brush->type != BrushType::PathGradient) return InvalidParameter;
  brush->gamma = on;
  return Ok;
}
GpStatus GdipSetPathGradientPresetBlend(GpBrush* brush, const ARGB* colors, const float* positions, int count) {
  if (!brush || brush->type != BrushType::PathGradient) return InvalidParameter;
  return SetBlend(brush, colors, positions, count);
}
GpStatus GdipSetPathGradientWrapMode(GpBrush* brush, GpWrapMode wrap) {
  if (!brush || brush->type != BrushType::PathGradient) return InvalidParameter;
  brush->wrap = wrap;
  return Ok;
}
GpStatus GdipSetPathGradientCenterPoint(GpBrush* brush, const GpPointF* pt) {
  if (!brush || !pt || brush->type != BrushType::PathGradient) return InvalidParameter;
  brush->center = *pt;
  return Ok;
}
GpStatus GdipDeleteBrush(GpBrush* brush) {
  delete brush;
  return Ok;
}

// ---------------------------------------------------------------------------------------
// Pens

GpStatus GdipCreatePen1(ARGB color, float width, GpUnit unit, GpPen** pen) {
  if (!pen) return InvalidParameter;
  *pen = new GpPen;
  (*pen)->color = color;
  (*pen)->width = width;
  return Ok;
}
GpStatus GdipCreatePen2(const GpBrush* brush, float width, GpUnit unit, GpPen** pen) {
  if (!pen || !brush) return InvalidParameter;
  *pen = new GpPen;
  (*pen)->brush = *brush;
  (*pen)->width = width;
  return Ok;
}
GpStatus GdipDeletePen(GpPen* pen) {
  delete pen;
  return Ok;
}
GpStatus GdipSetPenWidth(GpPen* pen, float width) {
  if (!pen) return InvalidParameter;
  pen->width = width;
  return Ok;
}
GpStatus GdipGetPenWidth(const GpPen* pen, float* width) {
  if (!pen || !width) return InvalidParameter;
  *width = pen->width;
  return Ok;
}
GpStatus GdipSetPenColor(GpPen* pen, ARGB color) {
  if (!pen) return InvalidParameter;
  if (pen->brush) {
    if (pen->brush->type != BrushType::Solid) return InvalidParameter;
    pen->brush->color = color;
  }
  pen->color = color;
  return Ok;
}
GpStatus GdipGetPenColor(const GpPen* pen, ARGB* color) {
  if (!pen || !color) return InvalidParameter;
  *color = pen->color;
  return Ok;
}
#define QVT_PEN_SETTER(Name, Field, Type, Lo, Hi)         \
  GpStatus Name(GpPen* pen, Type v) {                      \
    if (!pen || v < (Lo) || v > (Hi)) return InvalidParameter; \
    pen->Field = v;                                        \
    return Ok;                                             \
  }
QVT_PEN_SETTER(GdipSetPenMode, alignment, int, 0, 1)
QVT_PEN_SETTER(GdipSetPenDashCap197819, dashCap, int, 0, 3)
QVT_PEN_SETTER(GdipSetPenDashStyle, dashStyle, int, 0, 5)
QVT_PEN_SETTER(GdipSetPenLineJoin, join, int, 0, 3)
QVT_PEN_SETTER(GdipSetPenStartCap, startCap, int, 0, 0xFF)
QVT_PEN_SETTER(GdipSetPenEndCap, endCap, int, 0, 0xFF)
#undef QVT_PEN_SETTER
GpStatus GdipSetPenMiterLimit(GpPen* pen, float limit) {
  if (!pen) return InvalidParameter;
  pen->miter = std::max(limit, 1.f);
  return Ok;
}
GpStatus GdipSetPenDashArray(GpPen* pen, const float* dashes, int count) {
  if (!pen || !dashes || count <= 0) return InvalidParameter;
  for (int i = 0; i < count; ++i)
    if (!(dashes[i] > 0)) return InvalidParameter;
  pen->dashes.assign(dashes, dashes + count);
  pen->dashStyle = 5;
  return Ok;
}
GpStatus GdipSetPenDashOffset(GpPen* pen, float offset) {
  if (!pen) return InvalidParameter;
  pen->dashOffset = offset;
  return Ok;
}
GpStatus GdipSetPenCompoundArray(GpPen* pen, const float* values, int count) {
  if (!pen || !values || count < 2 || count % 2) return InvalidParameter;
  for (int i = 0; i < count; ++i)
    if (values[i] < 0 || values[i] > 1 || (i > 0 && values[i] < values[i - 1])) return InvalidParameter;
  pen->compound.assign(values, values + count);
  return Ok;
}
GpStatus GdipSetPenCustomStartCap(GpPen* pen, const GpCustomLineCap* cap) {
  if (!pen || !cap) return InvalidParameter;
  pen->startCap = 0xFF;
  pen->customStart = *cap;
  return Ok;
}
GpStatus GdipSetPenCustomEndCap(GpPen* pen, const GpCustomLineCap* cap) {
  if (!pen || !cap) return InvalidParameter;
  pen->endCap = 0xFF;
  pen->customEnd = *cap;
  return Ok;
}
GpStatus GdipSetPenTransform(GpPen* pen, const GpMatrix* m) {
  if (!pen || !m) return InvalidParameter;
  pen->transform = m->t;
  return Ok;
}

// ---------------------------------------------------------------------------------------
// Custom line caps

GpStatus GdipCreateCustomLineCap(const GpPath* fillPath, const GpPath* strokePath, int baseCap, float baseInset,
                                 GpCustomLineCap** cap) {
  if (!cap || (!fillPath && !strokePath)) return InvalidParameter;
  auto* c = new GpCustomLineCap;
  c->fill = fillPath != nullptr;
  c->path = fillPath ? *fillPath : *strokePath;
  c->baseCap = baseCap;
  c->baseInset = baseInset;
  *cap = c;
  return Ok;
}
GpStatus GdipDeleteCustomLineCap(GpCustomLineCap* cap) {
  delete cap;
  return Ok;
}
GpStatus GdipSetCustomLineCapBaseCap(GpCustomLineCap* cap, int baseCap) {
  if (!cap) return InvalidParameter;
  cap->baseCap = baseCap;
  return Ok;
}
GpStatus GdipSetCustomLineCapBaseInset(GpCustomLineCap* cap, float inset) {
  if (!cap) return InvalidParameter;
  cap->baseInset = inset;
  return Ok;
}
GpStatus GdipSetCustomLineCapStrokeJoin(GpCustomLineCap* cap, int join) {
  if (!cap) return InvalidParameter;
  cap->join = join;
  return Ok;
}
GpStatus GdipSetCustomLineCapStrokeCaps(GpCustomLineCap* cap, int startCap, int endCap) {
  if (!cap) return InvalidParameter;
  cap->startCap = startCap;
  cap->endCap = endCap;
  return Ok;
}
GpStatus GdipSetCustomLineCapWidthScale(GpCustomLineCap* cap, float scale) {
  if (!cap) return InvalidParameter;
  cap->widthScale = scale;
  return Ok;
}

// ---------------------------------------------------------------------------------------
// Fonts

GpStatus GdipGetGenericFontFamilySerif(GpFontFamily** family) { return GenericFamily(QFont::Serif, family); }
GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family) { return GenericFamily(QFont::SansSerif, family); }
GpStatus GdipGetGenericFontFamilyMonospace(GpFontFamily** family) { return GenericFamily(QFont::Monospace, family); }
GpStatus GdipCreateFontFamilyFromName(const char16_t* name, void* collection, GpFontFamily** family) {
  if (!name || !family) return InvalidParameter;
  EnsureApp();
  // Windows faces count as installed through the alias table.
  const UString installed = FontInstalledName(name);
  if (installed.empty()) return FontFamilyNotFound;
  *family = new GpFontFamily{QString::fromUtf16(installed.data(), static_cast<qsizetype>(installed.size()))};
  return Ok;
}
GpStatus GdipCloneFontFamily(const GpFontFamily* family, GpFontFamily** clone) {
  if (!family || !clone) return InvalidParameter;
  *clone = new GpFontFamily(*family);
  return Ok;
}
GpStatus GdipDeleteFontFamily(GpFontFamily* family) {
  delete family;
  return Ok;
}
GpStatus GdipGetFamilyName(const GpFontFamily* family, char16_t name[32], int language) {
  if (!family || !name) return InvalidParameter;
  std::fill(name, name + 32, u'\0');
  const QString n = family->name.left(31);
  for (int i = 0; i < n.size(); ++i) name[i] = n.at(i).unicode();
  return Ok;
}
GpStatus GdipCreateFont(const GpFontFamily* family, float emSize, int style, GpUnit unit, GpFont** font) {
  if (!family || !font || !(emSize > 0) || unit == UnitDisplay) return InvalidParameter;
  *font = new GpFont{*family, emSize, style, unit};
  return Ok;
}
GpStatus GdipDeleteFont(GpFont* font) {
  delete font;
  return Ok;
}
static float LineSpacingRatio(const GpFontFamily& family, int style) {
  const QRawFont raw = RawFont(family, style);
  if (!raw.isValid() || raw.unitsPerEm() <= 0) return 1.2f;
  return static_cast<float>((raw.ascent() + raw.descent() + raw.leading()) / raw.pixelSize());
}
GpStatus GdipGetFontHeight(const GpFont* font, const GpGraphics* g, float* height) {
  if (!font || !height) return InvalidParameter;
  *height = font->emSize * UnitFactor(font->unit, 96.f) * LineSpacingRatio(font->family, font->style);
  return Ok;
}
GpStatus GdipGetFontHeightGivenDPI(const GpFont* font, float dpi, float* height) {
  if (!font || !height) return InvalidParameter;
  *height = font->emSize * UnitFactor(font->unit, dpi) * LineSpacingRatio(font->family, font->style);
  return Ok;
}
static GpStatus Metric(const GpFontFamily* family, int style, std::uint16_t* value, int which) {
  if (!family || !value) return InvalidParameter;
  const QRawFont raw = RawFont(*family, style);
  if (!raw.isValid()) return FontStyleNotFound;
  const double scale = raw.unitsPerEm() / raw.pixelSize();
  double v = 0;
  switch (which) {
    case 0:
      v = raw.ascent() * scale;
      break;
    case 1:
      v = raw.descent() * scale;
      break;
    case 2:
      v = raw.unitsPerEm();
      break;
    default:
      v = (raw.ascent() + raw.descent() + raw.leading()) * scale;
      break;
  }
  *value = static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
  return Ok;
}
GpStatus GdipGetCellAscent(const GpFontFamily* f, int style, std::uint16_t* v) { return Metric(f, style, v, 0); }
GpStatus GdipGetCellDescent(const GpFontFamily* f, int style, std::uint16_t* v) { return Metric(f, style, v, 1); }
GpStatus GdipGetEmHeight(const GpFontFamily* f, int style, std::uint16_t* v) { return Metric(f, style, v, 2); }
GpStatus GdipGetLineSpacing(const GpFontFamily* f, int style, std::uint16_t* v) { return Metric(f, style, v, 3); }

// ---------------------------------------------------------------------------------------
// String formats

GpStatus GdipStringFormatGetGenericDefault(GpStringFormat** format) {
  if (!format) return InvalidParameter;
  *format = new GpStringFormat;
  return Ok;
}
GpStatus GdipStringFormatGetGenericTypographic(GpStringFormat** format) {
  if (!format) return InvalidParameter;
  *format = new GpStringFormat;
  (*format)->trimming = 0;
  (*format)->flags = 0x4 | 0x400 | 0x4000;
  return Ok;
}
GpStatus GdipDeleteStringFormat(GpStringFormat* format) {
  delete format;
  return Ok;
}
GpStatus GdipSetStringFormatAlign(GpStringFormat* f, int v) {
  if (!f || v < 0 || v > 2) return InvalidParameter;
  f->align = v;
  return Ok;
}
GpStatus GdipSetStringFormatLineAlign(GpStringFormat* f, int v) {
  if (!f || v < 0 || v > 2) return InvalidParameter;
  f->lineAlign = v;
  return Ok;
}
GpStatus GdipSetStringFormatTrimming(GpStringFormat* f, int v) {
  if (!f || v < 0 || v > 5) return InvalidParameter;
  f->trimming = v;
  return Ok;
}
GpStatus GdipSetStringFormatHotkeyPrefix(GpStringFormat* f, int v) {
  if (!f || v < 0 || v > 2) return InvalidParameter;
  f->hotkey = v;
  return Ok;
}
GpStatus GdipSetStringFormatFlags(GpStringFormat* f, int v) {
  if (!f) return InvalidParameter;
  f->flags = v;
  return Ok;
}
GpStatus GdipSetStringFormatDigitSubstitution(GpStringFormat* f, std::uint16_t language, int method) {
  if (!f) return InvalidParameter;
  f->language = language;
  f->digitMethod = method;
  return Ok;
}
GpStatus GdipSetStringFormatTabStops(GpStringFormat* f, float firstOffset, int count, const float* stops) {
  if (!f || count < 0 || (count > 0 && !stops)) return InvalidParameter;
  f->firstTab = firstOffset;
  f->tabs.assign(stops, stops + count);
  return Ok;
}
GpStatus GdipSetStringFormatMeasurableCharacterRanges(GpStringFormat* f, int count, const std::int32_t* ranges) {
  if (!f || count < 0 || count > 32 || (count > 0 && !ranges)) return InvalidParameter;
  f->ranges.assign(ranges, ranges + 2 * count);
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
  Combine(region, RectPath(rect->X, rect->Y, rect->Width, rect->Height), false, mode);
  return Ok;
}
GpStatus GdipCombineRegionRectI(GpRegion* region, const GpRect* rect, GpCombineMode mode) {
  if (!region || !rect) return InvalidParameter;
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
GpStatus GdipGetRegionBounds(const GpRegion* region, const GpGraphics* g, GpRectF* rect) {
  if (!region || !g || !rect) return InvalidParameter;
  const QRectF r = RegionPath(*region).boundingRect();
  *rect = {static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()),
           static_cast<float>(r.height())};
  return Ok;
}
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
// Images

GpStatus GdipLoadImageFromFile(const char16_t* fileName, GpImage** image) {
  if (!fileName || !image) return InvalidParameter;
  const QString name = QStr(fileName);
  if (!QFile::exists(name)) return FileNotFound;
  QImageReader reader(name);
  return LoadFrom(reader, image);
}
GpStatus GdipLoadImageFromMemory(const void* data, std::size_t size, GpImage** image) {
  if (!data || !image) return InvalidParameter;
  QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return LoadFrom(reader, image);
}
GpStatus GdipCloneImage(const GpImage* image, GpImage** clone) {
  if (!image || !clone) return InvalidParameter;
  auto* c = new GpImage(*image);
  c->img.detach();
  *clone = c;
  return Ok;
}
GpStatus GdipDisposeImage(GpImage* image) {
  delete image;
  return Ok;
}
GpStatus GdipCreateBitmapFromScan0(int width, int height, int stride, std::int32_t format, std::uint8_t* scan0,
                                   GpBitmap** bitmap) {
  if (!bitmap || width <= 0 || height <= 0) return InvalidParameter;
  const QImage::Format f = ToQtFormat(format);
  if (f == QImage::Format_Invalid) return InvalidParameter;
  auto* b = new GpImage;
  b->img = QImage(width, height, f);
  if (b->img.isNull()) {
    delete b;
    return OutOfMemory;
  }
  if (scan0) {
    for (int y = 0; y < height; ++y) std::memcpy(b->img.scanLine(y), scan0 + static_cast<std::ptrdiff_t>(y) * stride, std::min<qsizetype>(b->img.bytesPerLine(), std::abs(stride)));
  } else {
    b->img.fill(0);
  }
  b->raw = ImageFormatMemoryBMP;
  *bitmap = b;
  return Ok;
}
GpStatus GdipGetImageWidth(const GpImage* image, std::uint32_t* width) {
  if (!image || !width) return InvalidParameter;
  *width = static_cast<std::uint32_t>(image->img.width());
  return Ok;
}
GpStatus GdipGetImageHeight(const GpImage* image, std::uint32_t* height) {
  if (!image || !height) return InvalidParameter;
  *height = static_cast<std::uint32_t>(image->img.height());
  return Ok;
}
GpStatus GdipGetImageType(const GpImage* image, int* type) {
  if (!image || !type) return InvalidParameter;
  *type = 1;
  return Ok;
}
GpStatus GdipGetImageHorizontalResolution(const GpImage* image, float* dpi) {
  if (!image || !dpi) return InvalidParameter;
  *dpi = image->dpiX;
  return Ok;
}
GpStatus GdipGetImageVerticalResolution(const GpImage* image, float* dpi) {
  if (!image || !dpi) return InvalidParameter;
  *dpi = image->dpiY;
  return Ok;
}
GpStatus GdipBitmapSetResolution(GpBitmap* bitmap, float xdpi, float ydpi) {
  if (!bitmap || !(xdpi > 0) || !(ydpi > 0)) return InvalidParameter;
  bitmap->dpiX = xdpi;
  bitmap->dpiY = ydpi;
  return Ok;
}
GpStatus GdipGetImageRawFormat(const GpImage* image, GpGuid* format) {
  if (!image || !format) return InvalidParameter;
  *format = image->raw;
  return Ok;
}
GpStatus GdipGetImageFlags(const GpImage* image, std::uint32_t* flags) {
  if (!image || !flags) return InvalidParameter;
  std::uint32_t f = 0x10 | 0x2000;  // RGB colour space, real pixel size
  if (image->img.hasAlphaChannel()) f |= 0x2;
  *flags = f;
  return Ok;
}
GpStatus GdipGetImagePixelFormat(const GpImage* image, std::int32_t* format) {
  if (!image || !format) return InvalidParameter;
  *format = FromQtFormat(image->img.format());
  return Ok;
}
GpStatus GdipGetImageBounds(const GpImage* image, GpRectF* rect, GpUnit* unit) {
  if (!image || !rect) return InvalidParameter;
  *rect = {0, 0, static_cast<float>(image->img.width()), static_cast<float>(image->img.height())};
  if (unit) *unit = UnitPixel;
  return Ok;
}
GpStatus GdipGetImageThumbnail(const GpImage* image, std::uint32_t w, std::uint32_t h, GpImage** thumb) {
  if (!image || !thumb) return InvalidParameter;
  auto* t = new GpImage;
  t->img = image->img.scaled(w ? static_cast<int>(w) : 120, h ? static_cast<int>(h) : 120, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
  t->raw = ImageFormatMemoryBMP;
  *thumb = t;
  return Ok;
}
GpStatus GdipImageRotateFlip(GpImage* image, int rf) {
  if (!image || rf < 0 || rf > 7) return InvalidParameter;
  QTransform t;
  t.rotate(90 * (rf & 3));
  QImage img = image->img.transformed(t);
  if (rf & 4) img = img.mirrored(true, false);
  image->img = img;
  return Ok;
}
GpStatus GdipGetImageEncoders(std::vector<GpCodecInfo>* encoders) {
  if (!encoders) return InvalidParameter;
  encoders->clear();
  const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
  for (const CodecRow& c : kCodecs) {
    if (!writable.contains(QByteArray(c.qtName))) continue;
    GpCodecInfo info;
    info.Clsid = ImageFormatBMP;
    info.Clsid.Data1 = c.d1;
    info.Clsid.Data2 = 0x1a04;
    info.Clsid.Data3 = 0x11d3;
    info.FormatID = c.format;
    info.CodecName = c.name;
    info.FormatDescription = c.desc;
    info.FilenameExtension = c.ext;
    info.MimeType = c.mime;
    info.Flags = 0x10007;
    encoders->push_back(info);
  }
  return Ok;
}
GpStatus GdipSaveImageToFile(const GpImage* image, const char16_t* fileName, const GpGuid* clsid) {
  if (!image || !fileName) return InvalidParameter;
  const CodecRow* c = CodecByClsid(clsid);
  if (!c) return InvalidParameter;
  QImageWriter w(QStr(fileName), c->qtName);
  return w.write(image->img) ? Ok : Win32Error;
}
GpStatus GdipSaveImageToMemory(const GpImage* image, const GpGuid* clsid, std::string* data) {
  if (!image || !data) return InvalidParameter;
  const CodecRow* c = CodecByClsid(clsid);
  if (!c) return InvalidParameter;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter w(&buffer, c->qtName);
  if (!w.write(image->img)) return GenericError;
  data->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return Ok;
}
GpStatus GdipBitmapGetPixel(const GpBitmap* bitmap, int x, int y, ARGB* color) {
  if (!bitmap || !color || !bitmap->img.valid(x, y)) return InvalidParameter;
  *color = bitmap->img.pixel(x, y);
  return Ok;
}
GpStatus GdipBitmapSetPixel(GpBitmap* bitmap, int x, int y, ARGB color) {
  if (!bitmap || !bitmap->img.valid(x, y)) return InvalidParameter;
  bitmap->img.setPixel(x, y, color);
  return Ok;
}
GpStatus GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, std::uint32_t flags, std::int32_t format,
                            GpBitmapData* data) {
  if (!bitmap || !data || bitmap->img.isNull()) return InvalidParameter;
  const QRect r = rect ? QRect(rect->X, rect->Y, rect->Width, rect->Height) : bitmap->img.rect();
  if (r.isEmpty() || !bitmap->img.rect().contains(r) || ToQtFormat(format) == QImage::Format_Invalid)
    return InvalidParameter;
  auto* copy = new QImage(bitmap->img.copy(r).convertToFormat(ToQtFormat(format)));
  data->Width = static_cast<std::uint32_t>(r.width());
  data->Height = static_cast<std::uint32_t>(r.height());
  data->Stride = static_cast<std::int32_t>(copy->bytesPerLine());
  data->PixelFormat = format;
  data->Scan0 = copy->bits();
  struct Lock {
    QImage* img;
    QRect rect;
    std::uint32_t flags;
  };
  data->Reserved = new Lock{copy, r, flags};
  return Ok;
}
GpStatus GdipBitmapUnlockBits(GpBitmap* bitmap, GpBitmapData* data) {
  if (!bitmap || !data || !data->Reserved) return InvalidParameter;
  struct Lock {
    QImage* img;
    QRect rect;
    std::uint32_t flags;
  };
  auto* lock = static_cast<Lock*>(data->Reserved);
  if (lock->flags & 2) {
    QPainter p(&bitmap->img);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(lock->rect.topLeft(), *lock->img);
  }
  delete lock->img;
  delete lock;
  data->Reserved = nullptr;
  data->Scan0 = nullptr;
  return Ok;
}

// ---------------------------------------------------------------------------------------
// Image attributes

GpStatus GdipCreateImageAttributes(GpImageAttributes** attr) {
  if (!attr) return InvalidParameter;
  *attr = new GpImageAttributes;
  return Ok;
}
GpStatus GdipDisposeImageAttributes(GpImageAttributes* attr) {
  delete attr;
  return Ok;
}
GpStatus GdipResetImageAttributes(GpImageAttributes* attr, int adjustType) {
  if (!attr || adjustType < 0 || adjustType > 4) return InvalidParameter;
  if (adjustType <= 1) attr->hasMatrix = false;
  return Ok;
}
GpStatus GdipSetImageAttributesColorMatrix(GpImageAttributes* attr, int adjustType, bool enabled,
                                           const float* colorMatrix25, const float* grayMatrix25, int flags) {
  if (!attr || adjustType < 0 || adjustType > 4 || (enabled && !colorMatrix25)) return InvalidParameter;
  if (adjustType > 1) return Ok;  // only bitmaps are drawn with attributes here
  attr->hasMatrix = enabled;
  if (enabled) std::copy(colorMatrix25, colorMatrix25 + 25, attr->matrix);
  return Ok;
}
GpStatus GdipSetImageAttributesWrapMode(GpImageAttributes* attr, GpWrapMode wrap, ARGB color, bool clamp) {
  if (!attr) return InvalidParameter;
  attr->wrap = wrap;
  attr->wrapColor = color;
  attr->clamp = clamp;
  return Ok;
}

// ---------------------------------------------------------------------------------------
// Graphics

GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** g) {
  if (!image || !g || image->img.isNull()) return InvalidParameter;
  EnsureApp();
  *g = new GpGraphics;
  (*g)->image = image;
  return Ok;
}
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
    if (g->painter) {
      // The whole surface, in the painter's own coordinates.
      p.setTransform(g->base);
      const QRect device(0, 0, p.device()->width(), p.device()->height());
      p.fillRect(g->base.inverted().mapRect(QRectF(device)), QCol(color));
    } else {
      p.resetTransform();
      p.fillRect(g->image->img.rect(), QCol(color));
    }
  });
}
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
GpStatus GdipSaveGraphics(GpGraphics* g, std::uint32_t* state) {
  if (!g || !state) return InvalidParameter;
  *state = g->nextState++;
  g->saved[*state] = g->s;
  return Ok;
}
GpStatus GdipRestoreGraphics(GpGraphics* g, std::uint32_t state) {
  if (!g) return InvalidParameter;
  auto it = g->saved.find(state);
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
    region->path = DeviceTransform(g).inverted().map(*g->s.clip);
  }
  return Ok;
}
GpStatus GdipSetClipGraphics(GpGraphics* g, const GpGraphics* src, GpCombineMode mode) {
  if (!g || !src) return InvalidParameter;
  GpRegion r;
  r.infinite = !g->s.clip;
  if (g->s.clip) r.path = *g->s.clip;
  Combine(&r, src->s.clip ? *src->s.clip : QPainterPath(), !src->s.clip, mode);
  if (r.infinite)
    g->s.clip.reset();
  else
    g->s.clip = r.path;
  return Ok;
}
GpStatus GdipSetClipRegion(GpGraphics* g, const GpRegion* region, GpCombineMode mode) {
  if (!g || !region) return InvalidParameter;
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
    const QPointF d = t.map(QPointF(dx, dy)) - t.map(QPointF(0, 0));
    g->s.clip->translate(d);
  }
  return Ok;
}
GpStatus GdipGetClipBounds(const GpGraphics* g, GpRectF* rect) {
  if (!g || !rect) return InvalidParameter;
  GpRegion r;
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
  const QRectF d = DeviceTransform(g).mapRect(QRectF(x, y, w, h));
  *result = (!g->image || QRectF(g->image->img.rect()).intersects(d)) && (!g->s.clip || g->s.clip->intersects(d));
  return Ok;
}

bool NeedsShapedOutline(const GpPen& pen);
GpStatus DrawShaped(GpGraphics* g, const GpPen& pen, const QPainterPath& q);

GpStatus GdipDrawLine(GpGraphics* g, const GpPen* pen, float x1, float y1, float x2, float y2) {
  if (!pen) return InvalidParameter;
  if (NeedsShapedOutline(*pen)) {
    QPainterPath q;
    q.moveTo(x1, y1);
    q.lineTo(x2, y2);
    return DrawShaped(g, *pen, q);
  }
  return Paint(g, [&](QPainter& p) {
    p.setPen(ToQPen(*pen));
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
  });
}
GpStatus GdipDrawEllipse(GpGraphics* g, const GpPen* pen, float x, float y, float w, float h) {
  if (!pen) return InvalidParameter;
  if (NeedsShapedOutline(*pen)) {
    QPainterPath q;
    q.addEllipse(QRectF(x, y, w, h));
    return DrawShaped(g, *pen, q);
  }
  return Paint(g, [&](QPainter& p) {
    p.setPen(ToQPen(*pen));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(x, y, w, h));
  });
}
GpStatus GdipFillEllipse(GpGraphics* g, const GpBrush* brush, float x, float y, float w, float h) {
  if (!brush) return InvalidParameter;
  QPainterPath q;
  q.addEllipse(QRectF(x, y, w, h));
  return Paint(g, [&](QPainter& p) { FillWith(p, *brush, q); });
}
GpStatus GdipDrawRectangle(GpGraphics* g, const GpPen* pen, float x, float y, float w, float h) {
  if (!pen) return InvalidParameter;
  if (NeedsShapedOutline(*pen)) return DrawShaped(g, *pen, RectPath(x, y, w, h));
  return Paint(g, [&](QPainter& p) {
    p.setPen(ToQPen(*pen));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(x, y, w, h));
  });
}
GpStatus GdipFillRectangle(GpGraphics* g, const GpBrush* brush, float x, float y, float w, float h) {
  if (!brush) return InvalidParameter;
  const QPainterPath q = RectPath(x, y, w, h);
  return Paint(g, [&](QPainter& p) { FillWith(p, *brush, q); });
}
// The outline of a stroke whose two ends have different caps: the body with flat ends, and at
// each end of every open figure a short piece stroked with that end's cap.
QPainterPath StrokeWithTwoCaps(const QPainterPath& q, const GpPen& pen) {
  QPen body = ToQPen(pen);
  body.setCapStyle(Qt::FlatCap);
  QPainterPathStroker stroker(body);
  stroker.setDashOffset(body.dashOffset());
  QPainterPath outline = stroker.createStroke(q);
  const double eps = std::max(1e-3, body.widthF() * 1e-3);
  for (const QPolygonF& figure : q.toSubpathPolygons()) {
    if (figure.size() < 2 || figure.isClosed()) continue;
    auto capAt = [&](QPointF end, QPointF towards, int cap) {
      const QLineF dir(end, towards);
      if (dir.length() <= 0) return;
      QLineF piece = dir;
      piece.setLength(eps);
      QPainterPath p;
      p.moveTo(piece.p1());
      p.lineTo(piece.p2());
      QPen capPen = body;
      capPen.setStyle(Qt::SolidLine);
      capPen.setCapStyle(QtCap(cap));
      outline.addPath(QPainterPathStroker(capPen).createStroke(p));
    };
    int k = 1;
    while (k < figure.size() - 1 && figure[k] == figure.front()) ++k;
    capAt(figure.front(), figure[k], pen.startCap);
    k = static_cast<int>(figure.size()) - 2;
    while (k > 0 && figure[k] == figure.back()) --k;
    capAt(figure.back(), figure[k], pen.endCap);
  }
  outline.setFillRule(Qt::WindingFill);
  return outline;
}

// ---- Pen outlines the painter cannot stroke itself: compound lines, inset pens, anchor and
// custom caps. The outline is a filled area in the pen's space.

bool IsAnchorCap(int cap) { return cap >= 0x11 && cap <= 0x14; }

bool HasCapShape(const GpPen& pen, bool start) {
  const int cap = start ? pen.startCap : pen.endCap;
  return IsAnchorCap(cap) || (cap == 0xFF && (start ? pen.customStart : pen.customEnd));
}

bool NeedsShapedOutline(const GpPen& pen) {
  return pen.compound.size() >= 2 || pen.alignment == 1 || HasCapShape(pen, true) || HasCapShape(pen, false);
}

// A quadrilateral (or any polygon) added counter-clockwise, so that winding fill unites them.
void AddOriented(QPainterPath& out, QPolygonF poly) {
  double area = 0;
  for (int i = 0; i < poly.size(); ++i) {
    const QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
    area += a.x() * b.y() - b.x() * a.y();
  }
  if (area < 0) std::reverse(poly.begin(), poly.end());
  if (std::fabs(area) > 1e-12) out.addPolygon(poly), out.closeSubpath();
}

QPointF UnitNormal(QPointF a, QPointF b) {
  const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
  if (len <= 0) return {0, 0};
  return {-(b.y() - a.y()) / len, (b.x() - a.x()) / len};
}

// The bands of a compound pen: each pair of the array is a stripe across the pen's width
// (0 one edge, 1 the other), laid along every segment with wedges at the corners.
QPainterPath CompoundOutline(const QPainterPath& q, const GpPen& pen) {
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  const double w = std::max(pen.width, 0.0f);
  for (const QPolygonF& figure : q.toSubpathPolygons()) {
    const bool closed = figure.size() > 2 && figure.isClosed();
    for (std::size_t k = 0; k + 1 < pen.compound.size(); k += 2) {
      const double d1 = (pen.compound[k] - 0.5) * w, d2 = (pen.compound[k + 1] - 0.5) * w;
      QPointF lastNormal;
      bool haveLast = false;
      for (int i = 0; i + 1 < figure.size(); ++i) {
        const QPointF a = figure[i], b = figure[i + 1];
        const QPointF n = UnitNormal(a, b);
        if (n.isNull()) continue;
        AddOriented(out, QPolygonF({a + n * d1, b + n * d1, b + n * d2, a + n * d2}));
        if (haveLast) AddOriented(out, QPolygonF({a + lastNormal * d1, a + lastNormal * d2, a + n * d2, a + n * d1}));
        lastNormal = n;
        haveLast = true;
      }
      if (closed && haveLast) {
        // The corner where the figure closes.
        for (int i = 0; i + 1 < figure.size(); ++i) {
          const QPointF n = UnitNormal(figure[i], figure[i + 1]);
          if (n.isNull()) continue;
          const QPointF a = figure[0];
          AddOriented(out, QPolygonF({a + lastNormal * d1, a + lastNormal * d2, a + n * d2, a + n * d1}));
          break;
        }
      }
    }
  }
  return out;
}

// A dashed pen repeating its pattern more often than this along one figure is laid solid, as the
// painter does with such a pattern.
constexpr double kMaxDashRepetitions = 10000;

// The dash pieces of every figure as open polylines. The pattern is that of the plain pen, in
// multiples of the pen's width; each figure starts the pattern afresh, dashOffset widths into it.
// The pieces are cut square: a compound pen's bands have no caps, at a figure's ends nor at a dash's.
QPainterPath DashPieces(const QPainterPath& q, const GpPen& pen) {
  const QVector<qreal> pattern = DashPattern(pen);
  const double w = std::max(pen.width, 0.0f);
  double patternLength = 0;
  for (qreal v : pattern) patternLength += std::max(v, qreal(0)) * w;
  if (pattern.isEmpty() || !(patternLength > 0)) return q;
  QPainterPath out;
  for (const QPolygonF& figure : q.toSubpathPolygons()) {
    double figureLength = 0;
    for (int i = 0; i + 1 < figure.size(); ++i) figureLength += QLineF(figure[i], figure[i + 1]).length();
    if (figureLength / patternLength > kMaxDashRepetitions) {
      out.addPolygon(figure);
      continue;
    }
    // Where the figure's first point falls in the pattern.
    double start = std::fmod(pen.dashOffset * w, patternLength);
    if (start < 0) start += patternLength;
    int index = 0;
    double left = std::max(pattern[0], qreal(0)) * w;  // what remains of the current dash or gap
    while (start >= left) {
      start -= left;
      index = (index + 1) % pattern.size();
      left = std::max(pattern[index], qreal(0)) * w;
    }
    left -= start;
    QPolygonF piece;
    for (int i = 0; i + 1 < figure.size(); ++i) {
      const QLineF segment(figure[i], figure[i + 1]);
      const double length = segment.length();
      double t = 0;
      while (length - t > 0) {
        const bool on = index % 2 == 0;
        const double step = std::min(left, length - t);
        if (on) {
          if (piece.isEmpty()) piece << segment.pointAt(t / length);
          piece << segment.pointAt((t + step) / length);
        }
        t += step;
        left -= step;
        if (left <= 0) {
          if (on && piece.size() >= 2) out.addPolygon(piece);
          piece.clear();
          index = (index + 1) % pattern.size();
          left = std::max(pattern[index], qreal(0)) * w;
        }
      }
    }
    if (piece.size() >= 2) out.addPolygon(piece);
  }
  return out;
}

// An inset pen lies inside closed figures: the stroke of twice the width cut by the figure.
QPainterPath InsetOutline(const QPainterPath& q, const QPen& qpen) {
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  QPen wide = qpen;
  wide.setWidthF(qpen.widthF() * 2);
  for (const QPolygonF& figure : q.toSubpathPolygons()) {
    QPainterPath piece;
    piece.addPolygon(figure);
    if (figure.size() > 2 && figure.isClosed()) {
      piece.closeSubpath();
      QPainterPathStroker stroker(wide);
      QPainterPath band = stroker.createStroke(piece).simplified();
      out.addPath(band.intersected(piece));
    } else {
      out.addPath(QPainterPathStroker(qpen).createStroke(piece).simplified());
    }
  }
  return out;
}

// The shape at one end of an open figure: end point e, direction u pointing out of the line.
QPainterPath CapShape(const GpPen& pen, bool start, QPointF e, QPointF u) {
  const QPointF n(-u.y(), u.x());
  const double w = std::max(pen.width, 0.0f);
  const auto place = [&](double x, double y) { return e + n * x + u * y; };
  QPainterPath shape;
  shape.setFillRule(Qt::WindingFill);
  const int cap = start ? pen.startCap : pen.endCap;
  if (cap == 0xFF) {
    const GpCustomLineCap& c = start ? *pen.customStart : *pen.customEnd;
    const double s = w * c.widthScale;
    QPainterPath local = ToQt(c.path);
    QTransform t(n.x() * s, n.y() * s, u.x() * s, u.y() * s, e.x(), e.y());
    QPainterPath placed = t.map(local);
    if (c.fill) return placed;
    QPen capPen(Qt::black, w);
    capPen.setCapStyle(QtCap(c.startCap));
    capPen.setJoinStyle(QtJoin(c.join));
    return QPainterPathStroker(capPen).createStroke(placed);
  }
  const double h = w;  // anchors are twice the pen's width across
  switch (cap) {
    case 0x11:  // square anchor
      shape.addPolygon(QPolygonF({place(-h, -h), place(h, -h), place(h, h), place(-h, h)}));
      break;
    case 0x12:  // round anchor
      shape.addEllipse(e, h, h);
      break;
    case 0x13:  // diamond anchor
      shape.addPolygon(QPolygonF({place(0, -h), place(h, 0), place(0, h), place(-h, 0)}));
      break;
    default:  // arrow anchor: the tip at the end point
      shape.addPolygon(QPolygonF({place(0, 0), place(h, -2 * h), place(-h, -2 * h)}));
      break;
  }
  shape.closeSubpath();
  return shape;
}

// A figure cut short by `head` at its start and `tail` at its end, measured along it; empty when
// nothing is left.
QPolygonF Shortened(QPolygonF f, double head, double tail) {
  const auto cut = [](QPolygonF& p, double length) {
    while (length > 0 && p.size() >= 2) {
      const QPointF a = p[0], b = p[1];
      const double d = std::hypot(b.x() - a.x(), b.y() - a.y());
      if (d > length) {
        p[0] = a + (b - a) * (length / d);
        return;
      }
      length -= d;
      p.removeFirst();
    }
    if (length > 0) p.clear();
  };
  cut(f, head);
  std::reverse(f.begin(), f.end());
  cut(f, tail);
  std::reverse(f.begin(), f.end());
  return f.size() >= 2 ? f : QPolygonF();
}

// The line under custom caps with a base inset: open figures stop that many pen widths before
// their ends, where the caps sit.
QPainterPath InsetForCaps(const QPainterPath& q, const GpPen& pen) {
  const double w = std::max(pen.width, 0.0f);
  const double head = pen.startCap == 0xFF && pen.customStart ? pen.customStart->baseInset * w : 0;
  const double tail = pen.endCap == 0xFF && pen.customEnd ? pen.customEnd->baseInset * w : 0;
  if (head <= 0 && tail <= 0) return q;
  QPainterPath line;
  for (const QPolygonF& figure : q.toSubpathPolygons()) {
    if (figure.size() > 2 && figure.isClosed()) {
      line.addPolygon(figure);
      line.closeSubpath();
    } else if (const QPolygonF rest = Shortened(figure, std::max(head, 0.0), std::max(tail, 0.0)); !rest.isEmpty()) {
      line.addPolygon(rest);
    }
  }
  return line;
}

QPainterPath ShapedOutline(const QPainterPath& q, const GpPen& pen) {
  QPen qpen = ToQPen(pen);
  if (HasCapShape(pen, true) || HasCapShape(pen, false)) qpen.setCapStyle(Qt::FlatCap);
  QPainterPath body;
  const QPainterPath line = InsetForCaps(q, pen);
  if (pen.compound.size() >= 2)
    body = CompoundOutline(DashPieces(line, pen), pen);
  else if (pen.alignment == 1)
    body = InsetOutline(line, qpen);
  else {
    QPainterPathStroker stroker(qpen);
    stroker.setDashOffset(qpen.dashOffset());
    body = stroker.createStroke(line);
  }
  body.setFillRule(Qt::WindingFill);
  QPainterPath caps;
  for (const QPolygonF& figure : q.toSubpathPolygons()) {
    if (figure.size() < 2 || figure.isClosed()) continue;
    const auto direction = [](QPointF from, QPointF to) {
      const double len = std::hypot(to.x() - from.x(), to.y() - from.y());
      return len > 0 ? (to - from) / len : QPointF();
    };
    int k = 1;
    while (k < figure.size() - 1 && figure[k] == figure.front()) ++k;
    const QPointF us = direction(figure[k], figure.front());
    if (HasCapShape(pen, true) && !us.isNull()) caps.addPath(CapShape(pen, true, figure.front(), us));
    k = static_cast<int>(figure.size()) - 2;
    while (k > 0 && figure[k] == figure.back()) --k;
    const QPointF ue = direction(figure[k], figure.back());
    if (HasCapShape(pen, false) && !ue.isNull()) caps.addPath(CapShape(pen, false, figure.back(), ue));
  }
  if (caps.isEmpty()) return body;
  QPainterPath all = body.simplified().united(caps.simplified());
  all.setFillRule(Qt::WindingFill);
  return all;
}

// Fills the shaped outline of the stroke, made in the pen's own space.
GpStatus DrawShaped(GpGraphics* g, const GpPen& pen, const QPainterPath& q) {
  const QTransform linear(pen.transform.m11(), pen.transform.m12(), pen.transform.m21(), pen.transform.m22(), 0, 0);
  QPainterPath outline;
  if (!linear.isIdentity() && linear.isInvertible())
    outline = linear.map(ShapedOutline(linear.inverted().map(q), pen));
  else
    outline = ShapedOutline(q, pen);
  outline.setFillRule(Qt::WindingFill);
  const QBrush brush = ToQPen(pen).brush();
  return Paint(g, [&](QPainter& p) { p.fillPath(outline, brush); });
}

GpStatus GdipDrawPath(GpGraphics* g, const GpPen* pen, const GpPath* path) {
  if (!pen || !path) return InvalidParameter;
  const QPainterPath q = ToQt(*path);
  if (NeedsShapedOutline(*pen)) return DrawShaped(g, *pen, q);
  if (QtCap(pen->startCap) != QtCap(pen->endCap) && pen->transform.isIdentity()) {
    const QPainterPath outline = StrokeWithTwoCaps(q, *pen);
    const QBrush brush = ToQPen(*pen).brush();
    return Paint(g, [&](QPainter& p) { p.fillPath(outline, brush); });
  }
  // The pen's transform shapes its nib: the outline is made in the pen's own space and mapped
  // back, so a skewed or unevenly scaled pen draws a skewed or uneven band.
  const QTransform linear(pen->transform.m11(), pen->transform.m12(), pen->transform.m21(), pen->transform.m22(), 0,
                          0);
  if (!linear.isIdentity() && linear.isInvertible()) {
    const QPen qp = ToQPen(*pen);
    QPainterPathStroker stroker(qp);
    stroker.setDashOffset(qp.dashOffset());
    QPainterPath outline = linear.map(stroker.createStroke(linear.inverted().map(q)));
    outline.setFillRule(Qt::WindingFill);
    return Paint(g, [&](QPainter& p) { p.fillPath(outline, qp.brush()); });
  }
  return Paint(g, [&](QPainter& p) { p.strokePath(q, ToQPen(*pen)); });
}
GpStatus GdipFillPath(GpGraphics* g, const GpBrush* brush, const GpPath* path) {
  if (!brush || !path) return InvalidParameter;
  const QPainterPath q = ToQt(*path);
  return Paint(g, [&](QPainter& p) { FillWith(p, *brush, q); });
}
GpStatus GdipDrawString(GpGraphics* g, const char16_t* text, int length, const GpFont* font, const GpRectF* layout,
                        const GpStringFormat* format, const GpBrush* brush) {
  if (!text || !font || !layout || !brush) return InvalidParameter;
  const QString s = QStr(text, length);
  return Paint(g, [&](QPainter& p) {
    const QFont f = MakeQFont(font->family, font->style, FontPixels(*font, nullptr));
    p.setFont(f);
    QBrush back, main;
    QtBrushes(*brush, back, main);
    p.setPen(QPen(main, 1));
    int flags = TextFlags(format);
    const QRectF r = LayoutRect(*layout, format, flags);
    if (!(format && (format->flags & 0x4000)) && layout->Width > 0 && layout->Height > 0)
      p.setClipRect(QRectF(layout->X, layout->Y, layout->Width, layout->Height), Qt::IntersectClip);
    p.drawText(r, flags, s);
  });
}
GpStatus GdipMeasureString(GpGraphics* g, const char16_t* text, int length, const GpFont* font,
                           const GpRectF* layout, const GpStringFormat* format, GpRectF* box) {
  if (!g || !text || !font || !layout || !box) return InvalidParameter;
  EnsureApp();
  const QFont f = MakeQFont(font->family, font->style, FontPixels(*font, nullptr));
  const QFontMetricsF fm(f);
  int flags = TextFlags(format);
  const QRectF r = LayoutRect(*layout, format, flags);
  const QString s = QStr(text, length);
  QRectF b = s.isEmpty() ? QRectF(r.topLeft(), QSizeF(0, 0)) : fm.boundingRect(r, flags, s);
  if (layout->Width <= 0 && (format ? format->align : 0) == 0) b.moveLeft(layout->X);
  *box = {static_cast<float>(b.x()), static_cast<float>(b.y()), static_cast<float>(b.width()),
          static_cast<float>(b.height())};
  return Ok;
}
GpStatus GdipDrawImageRectRect(GpGraphics* g, const GpImage* image, float dx, float dy, float dw, float dh, float sx,
                               float sy, float sw, float sh, GpUnit srcUnit, const GpImageAttributes* attr) {
  if (!image || image->img.isNull()) return InvalidParameter;
  const QImage src = ApplyAttributes(image->img, attr);
  return Paint(g, [&](QPainter& p) { p.drawImage(QRectF(dx, dy, dw, dh), src, QRectF(sx, sy, sw, sh)); });
}
GpStatus GdipDrawImagePointsRect(GpGraphics* g, const GpImage* image, const GpPointF* dst3, float sx, float sy,
                                 float sw, float sh, GpUnit srcUnit, const GpImageAttributes* attr) {
  if (!image || !dst3 || image->img.isNull() || sw == 0 || sh == 0) return InvalidParameter;
  const QImage src = ApplyAttributes(image->img, attr);
  // Unit square of the source onto the parallelogram of the three points.
  const QTransform map(
      (dst3[1].X - dst3[0].X) / sw, (dst3[1].Y - dst3[0].Y) / sw, (dst3[2].X - dst3[0].X) / sh,
      (dst3[2].Y - dst3[0].Y) / sh, dst3[0].X, dst3[0].Y);
  return Paint(g, [&](QPainter& p) {
    p.setTransform(QTransform::fromTranslate(-sx, -sy) * map * p.transform());
    p.drawImage(QPointF(sx, sy), src, QRectF(sx, sy, sw, sh));
  });
}

// The system font configuration library keeps allocations for the life of the process;
// leak checkers of sanitizer builds are told not to report them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
