// Brushes (solid, hatch, texture, gradients), pens and custom line caps, and their Qt forms.
#include "platform/gdiplus/gpflatinternal.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <array>
#include <initializer_list>

using namespace gpimpl;

namespace {

// Maps the wrap mode to a Qt spread: tile repeats, clamp pads, and every other mode, the flipping
// ones included, reflects.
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

// Turns the brush's colour blend into sorted Qt stops; with reverse set, each position p becomes 1
// - p and the list is turned round so that it still ascends, which is how a path gradient's
// outline-at-0 blend meets the radial gradient's centre-at-0 axis.
QGradientStops Stops(const GpBrush& b, bool reverse) {
  QGradientStops stops;
  for (std::size_t i = 0; i < b.colors.size(); ++i) {
    // Positions outside 0..1 are pinned to the ends before sorting, so a stray 1.2 behaves as 1.
    double pos = std::clamp<double>(b.positions[i], 0, 1);
    stops.push_back({reverse ? 1 - pos : pos, QCol(b.colors[i])});
  }
  if (reverse) std::reverse(stops.begin(), stops.end());
  // Stable sort keeps stops that share a position in the order the caller gave them, which decides
  // which colour lies left of the sharp edge.
  std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
  // Qt keeps one colour per position; two stops at one position make a sharp edge, so the later
  // one is moved a hair to the right.
  for (qsizetype i = 1; i < stops.size(); ++i)
    if (stops[i].first <= stops[i - 1].first) stops[i].first = std::nextafter(stops[i - 1].first, 2.0);
  // Walks back from the last stop so that each stop is kept strictly below its successor and the
  // last one at most 1.0; this undoes the forward nudge when it pushed stops past 1, e.g. stops at
  // 1, 1 become nextafter(1, -1) and 1.
  for (qsizetype i = stops.size(); i-- > 0;) {
    const double limit = i + 1 == stops.size() ? 1.0 : std::nextafter(stops[i + 1].first, -1.0);
    if (stops[i].first > limit) stops[i].first = limit;
  }
  return stops;
}

// Hatch styles as 8 x 8 pixel masks (row by row, bit 7 the left pixel), drawn in device space
// with the fore colour where a bit is set and the back colour elsewhere.
using HatchMask = std::array<std::uint8_t, 8>;

// Sets the listed rows to the given bit pattern and leaves the others empty; Rows({0, 4}) gives a
// line every fourth pixel row.
HatchMask Rows(std::initializer_list<int> rows, std::uint8_t bits = 0xFF) {
  HatchMask m{};
  for (int r : rows) m[static_cast<std::size_t>(r)] = bits;
  return m;
}
// The same bits in all eight rows make vertical stripes: 0x80 is the left column alone, 0x88
// columns 0 and 4.
HatchMask Columns(std::uint8_t bits) { return {bits, bits, bits, bits, bits, bits, bits, bits}; }
// Diagonal lines every `step` pixels, `thick` pixels wide; down: top left to bottom right.
HatchMask Diagonals(int step, int thick, bool down) {
  HatchMask m{};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Adding step before the second modulo keeps k in 0..step-1 when x - y is negative; for x =
      // 0, y = 1, step 8, -1 % 8 is -1 and the result is 7.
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
  // Integer division rounds the share down: 25 percent gives 16 of the 64 pixels and 5 percent
  // gives 3; a pixel is set when its table entry is below this count.
  const int count = percent * 64 / 100;
  HatchMask m{};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (bayer[y][x] < count) m[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
  return m;
}

// Returns the 8 x 8 mask for a hatch style number; GdipCreateHatchBrush accepts only 0 to 52, so
// the last case is reached only from other callers.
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

// Builds the 8 x 8 tile in ARGB32, writing fore where the mask bit for column x (0x80 >> x) is set
// and back elsewhere; the brush then repeats this tile.
QImage HatchTexture(int style, ARGB fore, ARGB back) {
  const HatchMask m = HatchMaskOf(style);
  QImage img(8, 8, QImage::Format_ARGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      img.setPixel(x, y, (m[static_cast<std::size_t>(y)] & (0x80 >> x)) ? fore : back);
  return img;
}

}  // namespace

namespace gpimpl {

// The brush as Qt brushes: an optional background (hatches) and the main brush.
void QtBrushes(const GpBrush& b, QBrush& back, QBrush& main) {
  // The background brush is reset here and no case sets it, so the hatch's back colour lives only
  // inside the texture tile.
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
      // Half the boundary's width and height, floored at 1e-6 so that a flat outline still gives
      // an invertible scale.
      const double rx = std::max(r.width() / 2, 1e-6), ry = std::max(r.height() / 2, 1e-6);
      const QPointF c = r.center();
      // The gradient is built on the unit circle at the origin, with its focal point at the centre
      // point expressed in the same unit space; for a boundary box 0,0,100,50 (rx 50, ry 25,
      // centre 50,25) and centre point 75,25 the focal point is 0.5,0.
      QRadialGradient g(QPointF(0, 0), 1, QPointF((b.center.X - c.x()) / rx, (b.center.Y - c.y()) / ry));
      // Reversed, so blend position 0 lands on the circle (the outline) and position 1 on the
      // focal point.
      g.setStops(Stops(b, true));
      g.setSpread(QGradient::PadSpread);
      main = QBrush(g);
      QTransform t;
      t.translate(c.x(), c.y());
      t.scale(rx, ry);
      // Scales the unit circle up to the ellipse that fills the boundary's box and moves it to the
      // box's centre, then applies the brush's own transform after that.
      main.setTransform(QTransform(t) * b.transform);
      break;
    }
  }
}

void FillWith(QPainter& p, const GpBrush& b, const QPainterPath& path) {
  QBrush back, main;
  QtBrushes(b, back, main);
  // The clip is set on the painter itself and intersected with any clip already there, so the
  // fill, and anything drawn with this painter afterwards, stays inside the transformed outline.
  if (b.type == BrushType::PathGradient) {
    // A path gradient paints only inside its outline.
    if (p.hasClipping())
      p.setClipPath(b.transform.map(b.boundary), Qt::IntersectClip);
    else
      p.setClipPath(b.transform.map(b.boundary));
  }
  // Hatches are device patterns: the world transform does not scale or turn them.
  if (b.type == BrushType::Hatch && p.transform().isInvertible()) main.setTransform(p.transform().inverted());
  // Fills the background first so that the main brush paints over it; it is skipped when the
  // background has no style.
  if (back.style() != Qt::NoBrush) p.fillPath(path, back);
  p.fillPath(path, main);
}

// Builds the Qt dash pattern in pen widths: a pen's own dash array wins for any style other than
// 0, the fixed styles 1 to 4 give their preset patterns, and style 0 or an unknown style with no
// array gives an empty pattern, which ToQPen reads as a solid line.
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
  // Qt needs dash and gap pairs, so an odd list repeats its last value: {3, 1, 1} becomes {3, 1,
  // 1, 1}; an empty list has size 0 and is left untouched.
  if (d.size() % 2) d.push_back(d.back());
  return d;
}

QPen ToQPen(const GpPen& p) {
  QPen q;
  // A pen with a brush strokes with the brush's main Qt brush and ignores its own colour; without
  // one, its colour is used.
  if (p.brush) {
    QBrush back, main;
    QtBrushes(*p.brush, back, main);
    q.setBrush(main);
  } else {
    q.setColor(QCol(p.color));
  }
  // Negative widths become 0.
  q.setWidthF(std::max(p.width, 0.0f));
  // Qt has one cap style for both ends, so the start cap is used; differing end caps are drawn by
  // the stroke-outline code.
  q.setCapStyle(QtCap(p.startCap));
  q.setJoinStyle(QtJoin(p.join));
  q.setMiterLimit(p.miter);
  const QVector<qreal> d = DashPattern(p);
  if (!d.isEmpty()) {
    q.setDashPattern(d);
    q.setDashOffset(p.dashOffset);
  }
  // A non-cosmetic pen scales with the painter's transform, so the width stays in world units.
  q.setCosmetic(false);
  return q;
}

}  // namespace gpimpl

// ---------------------------------------------------------------------------------------
// Brushes

GpStatus GdipCreateSolidFill(ARGB color, GpBrush** brush) {
  // Each brush made here belongs to the caller and is freed with GdipDeleteBrush.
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
  // Only style numbers that HatchMaskOf lists by name are accepted.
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
  // A null image pixmap is refused, so a texture brush never holds an empty image.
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
  // Crops the source image to the given rectangle, rounded to whole pixels by toRect.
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
  // Clamp wrapping is refused for linear brushes, here and in GdipSetLineWrapMode.
  if (!p1 || !p2 || !brush || wrap == WrapModeClamp) return InvalidParameter;
  // Equal end points give no direction for the gradient, so no brush is made.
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
  // Half the length of the rectangle's shadow on the gradient line; for rect 0,0,100,50 at angle 0
  // it is 50, giving p1 = 0,25 and p2 = 100,25, and at 90 degrees it is 25, giving 50,0 to 50,50.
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
// Replaces the whole blend; it needs at least two stops running from exactly 0 to exactly 1, while
// the positions in between are not checked here and are sorted later by Stops.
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
  // The new blend is built from the current first and last colours alone, so any inner colours of
  // an earlier blend are dropped, and a second call starts from the colours the first one left.
  const ARGB c1 = brush->colors.front(), c2 = brush->colors.back();
  // Mixes the two end colours channel by channel, shifting each 8-bit channel out, interpolating
  // and rounding, then shifting it back: t 0 gives c1 and t 1 gives c2.
  auto mix = [&](float t) {
    auto ch = [&](int sh) {
      const int a = (c1 >> sh) & 0xFF, b = (c2 >> sh) & 0xFF;
      return static_cast<ARGB>(std::lround(a + (b - a) * t)) << sh;
    };
    return ch(24) | ch(16) | ch(8) | ch(0);
  };
  brush->colors.clear();
  brush->positions.clear();
  // 17 stops at i / 16 approximate the curve.
  const int n = 16;
  for (int i = 0; i <= n; ++i) {
    const float p = static_cast<float>(i) / n;
    float t;
    if (bell) {
      // d is the distance from the focus scaled to 0..1 on each side, so t is scale at the focus
      // and about 0.018 times scale at the far ends; a focus at an end is guarded against division
      // by zero.
      const float d = p < focus ? (focus > 0 ? (focus - p) / focus : 0) : (focus < 1 ? (p - focus) / (1 - focus) : 0);
      t = scale * std::exp(-4.f * d * d);
    } else {
      // A tent from 0 at the ends up to 1 at the focus, then scaled; with focus 0.5, p 0.25 gives
      // t = 0.5 x scale.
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
  // Needs at least two points; the outline is closed even when the last point does not repeat the
  // first.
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
  // The default centre is the plain average of the vertices, not the area's centroid.
  b->center = {static_cast<float>(sx / count), static_cast<float>(sy / count)};
  // Both blend ends start white, so the brush paints one colour until a blend is set.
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
  // Blend position 0, the outline, starts black and position 1, the centre, white; the centre is
  // the middle of the path's bounding box.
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
  // Pairs with the Gdip*Create* brush calls.
  delete brush;
  return Ok;
}

// ---------------------------------------------------------------------------------------
// Pens

GpStatus GdipCreatePen1(ARGB color, float width, GpUnit unit, GpPen** pen) {
  // The unit argument is not stored; the width is kept as given.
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
  // A pen with a brush takes a new colour only when that brush is solid, and the brush's colour is
  // updated too, because ToQPen strokes with the brush rather than the pen's colour.
  if (pen->brush) {
    if (pen->brush->type != BrushType::Solid) return InvalidParameter;
    pen->brush->color = color;
  }
  pen->color = color;
  return Ok;
}
GpStatus GdipGetPenColor(const GpPen* pen, ARGB* color) {
  // Returns the pen's own colour field even when the pen strokes with a brush.
  if (!pen || !color) return InvalidParameter;
  *color = pen->color;
  return Ok;
}
// Defines one range-checked setter per field; a value outside Lo..Hi leaves the pen unchanged and
// fails.
#define QVT_PEN_SETTER(Name, Field, Type, Lo, Hi)         \
  GpStatus Name(GpPen* pen, Type v) {                      \
    if (!pen || v < (Lo) || v > (Hi)) return InvalidParameter; \
    pen->Field = v;                                        \
    return Ok;                                             \
  }
// Alignment 1 is the inset pen that the stroke-outline code handles; start and end caps reach
// 0xFF, the value the custom-cap setters store.
QVT_PEN_SETTER(GdipSetPenMode, alignment, int, 0, 1)
QVT_PEN_SETTER(GdipSetPenDashCap197819, dashCap, int, 0, 3)
QVT_PEN_SETTER(GdipSetPenDashStyle, dashStyle, int, 0, 5)
QVT_PEN_SETTER(GdipSetPenLineJoin, join, int, 0, 3)
QVT_PEN_SETTER(GdipSetPenStartCap, startCap, int, 0, 0xFF)
QVT_PEN_SETTER(GdipSetPenEndCap, endCap, int, 0, 0xFF)
#undef QVT_PEN_SETTER
GpStatus GdipSetPenMiterLimit(GpPen* pen, float limit) {
  if (!pen) return InvalidParameter;
  // Limits below 1 are raised to 1.
  pen->miter = std::max(limit, 1.f);
  return Ok;
}
GpStatus GdipSetPenDashArray(GpPen* pen, const float* dashes, int count) {
  if (!pen || !dashes || count <= 0) return InvalidParameter;
  for (int i = 0; i < count; ++i)
    if (!(dashes[i] > 0)) return InvalidParameter;
  pen->dashes.assign(dashes, dashes + count);
  // Choosing the custom dash style makes DashPattern use this array.
  pen->dashStyle = 5;
  return Ok;
}
GpStatus GdipSetPenDashOffset(GpPen* pen, float offset) {
  if (!pen) return InvalidParameter;
  pen->dashOffset = offset;
  return Ok;
}
GpStatus GdipSetPenCompoundArray(GpPen* pen, const float* values, int count) {
  // The values come in pairs, each a band across the pen from edge 0 to edge 1, and they must be
  // within 0..1 and never decrease; {0, 0.3, 0.7, 1} gives two bands with a gap in the middle.
  if (!pen || !values || count < 2 || count % 2) return InvalidParameter;
  for (int i = 0; i < count; ++i)
    if (values[i] < 0 || values[i] > 1 || (i > 0 && values[i] < values[i - 1])) return InvalidParameter;
  pen->compound.assign(values, values + count);
  return Ok;
}
GpStatus GdipSetPenCustomStartCap(GpPen* pen, const GpCustomLineCap* cap) {
  if (!pen || !cap) return InvalidParameter;
  // 0xFF marks the start cap as custom, so the drawing code reads customStart.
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
  // Records whether the cap's path is filled or stroked; when both paths are given the fill path
  // is used and the stroke path is not used.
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

