/*
 * Paints CSS box borders with a QPainter and derives the shaded colours that the 3-D styles use.
 * DrawCssBorder turns both rectangles into edge sets and clips them vertically. It takes the four
 * side widths from the differences between the edges and then handles each side by its style.
 * Solid, 3-D and double sides are filled as mitred quadrilaterals through FillSide and FillQuad.
 * Adjacent dashed or dotted sides with equal style, colour and width are gathered into one path
 * and stroked once.
 */
#include "html/model/borders.h"

#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <QRegion>

#include <algorithm>

#include "html/model/colorreduce.h"
#include "platform/rtl.h"

namespace {

QColor ToQColor(TColor C) {
  const TColor c = ColorToRGB(C);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

int Scale(TColor Component, double Factor) {
  // The channel is rounded and capped at 255 so that brightening cannot carry into the next byte;
  // for example 230 x 1.15 = 264.5 becomes 255.
  return static_cast<int>(std::min<std::int64_t>(Round(static_cast<Extended>(Component) * Factor), 255));
}

TColor ScaleColor(TColor C, double Factor) {
  const TColor c = ColorToRGB(C);
  return static_cast<TColor>(Scale(c & 0xFF, Factor)) | (static_cast<TColor>(Scale((c >> 8) & 0xFF, Factor)) << 8) |
         (static_cast<TColor>(Scale((c >> 16) & 0xFF, Factor)) << 16);
}

struct TEdges {
  int Left, Top, Right, Bottom;
};

// Right and Bottom are one past QRect::right() and bottom(), so an inner rectangle flush with the
// outer one gives a side width of zero.
TEdges EdgesOf(const QRect& R) { return {R.x(), R.y(), R.x() + R.width(), R.y() + R.height()}; }

// Huge boxes are drawn only near the visible range.
void ClipVertically(TEdges& R) {
  if (R.Bottom > 4999) R.Bottom = 5000;
  if (R.Top < -199) R.Top = -200;
}

// Corner k: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right; side k runs from
// corner k to corner k + 1.
QPoint Corner(const TEdges& R, int K) {
  switch (K & 3) {
    case 0: return {R.Left, R.Bottom};
    case 1: return {R.Left, R.Top};
    case 2: return {R.Right, R.Top};
    default: return {R.Right, R.Bottom};
  }
}

void FillSide(QPainter& Canvas, const TEdges& A, const TEdges& B, int K, TColor C) {
  // Joins corners K and K + 1 of A to the same corners of B in reverse order, so neighbouring
  // sides meet on the outer-to-inner corner diagonal; K = 1 gives the top band.
  FillQuad(Canvas, {Corner(A, K), Corner(A, K + 1), Corner(B, K + 1), Corner(B, K)}, C | PaletteColorFlag);
}

}  // namespace

TColor ColorToRGB(TColor C) { return ColorToRGBValue(C); }

TColor DarkerColor(TColor C) { return ScaleColor(C, 0.75); }

TColor LighterColor(TColor C) {
  if (ColorToRGB(C) == 0) return 0;
  return ScaleColor(C, 1.15);
}

void FillQuad(QPainter& Canvas, const std::array<QPoint, 4>& P, TColor Color) {
  Canvas.save();
  Canvas.setRenderHint(QPainter::Antialiasing, false);
  Canvas.setPen(Qt::NoPen);
  Canvas.setBrush(ToQColor(Color));
  Canvas.drawPolygon(P.data(), 4, Qt::OddEvenFill);
  Canvas.restore();
}

void DrawCssBorder(QPainter& Canvas, const QRect& PO, const QRect& PI, const TBorderColors& Colors,
                   const TBorderStyles& Styles, TColor BGround, bool /*Print*/) {
  TEdges outer = EdgesOf(PO);
  TEdges inner = EdgesOf(PI);
  // Both rectangles are clipped the same way, so a side lying wholly beyond the limit ends up with
  // width zero.
  ClipVertically(outer);
  ClipVertically(inner);

  const std::array<int, 4> widths = {inner.Left - outer.Left, inner.Top - outer.Top, outer.Right - inner.Right,
                                     outer.Bottom - inner.Bottom};
  if (std::all_of(widths.begin(), widths.end(), [](int w) { return w == 0; })) return;

  bool middleNeeded = false, doubleUsed = false, ringNeeded = false;
  for (BorderStyleType s : Styles) {
    if (s == bssGroove || s == bssRidge || s == bssDashed || s == bssDotted) middleNeeded = true;
    if (s == bssDouble) doubleUsed = true;
    if (s == bssDashed || s == bssDotted || s == bssDouble) ringNeeded = true;
  }

  TEdges middle{}, outerThird{}, innerThird{};
  if (middleNeeded)
    middle = {(outer.Left + inner.Left) / 2, (outer.Top + inner.Top) / 2, (outer.Right + inner.Right) / 2,
              (outer.Bottom + inner.Bottom) / 2};
  if (doubleUsed) {
    std::array<int, 4> third{};
    // A third is rounded up only when the remainder is 2: width 5 gives bands of 2 with a gap of
    // 1, width 4 gives bands of 1 with a gap of 2.
    for (std::size_t k = 0; k < 4; ++k) third[k] = widths[k] / 3 + (widths[k] % 3 == 2 ? 1 : 0);
    outerThird = {outer.Left + third[0], outer.Top + third[1], outer.Right - third[2], outer.Bottom - third[3]};
    innerThird = {inner.Left - third[0], inner.Top - third[1], inner.Right + third[2], inner.Bottom + third[3]};
  }

  if (BGround != clNone && ringNeeded) {
    const QRegion ring = QRegion(outer.Left, outer.Top, outer.Right - outer.Left, outer.Bottom - outer.Top)
                             .subtracted(QRegion(inner.Left, inner.Top, inner.Right - inner.Left, inner.Bottom - inner.Top));
    const QColor bg = ToQColor(BGround | PaletteColorFlag);
    // The ring is the outer area minus the inner one, so the content area is left untouched.
    for (const QRect& r : ring) Canvas.fillRect(r, bg);
  }

  QPainterPath path;
  int pathSides = 0;
  int pathSide = -1;  // the side that opened the path
  // Strokes the gathered run with the pen of the side that opened it, then resets the run; with
  // all four sides the subpath is closed so the start corner is joined rather than left as two
  // loose ends.
  auto strokePath = [&] {
    if (pathSides == 0) return;
    if (pathSides == 4) path.closeSubpath();
    const BorderStyleType style = Styles[static_cast<std::size_t>(pathSide)];
    QPen pen(ToQColor(Colors[static_cast<std::size_t>(pathSide)] | PaletteColorFlag));
    // The line follows the middle of the border, so a pen as wide as the side covers it from the
    // outer edge to the inner edge.
    pen.setWidth(widths[static_cast<std::size_t>(pathSide)]);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setStyle(style == bssDashed ? Qt::DashLine : Qt::DotLine);
    pen.setCapStyle(style == bssDashed ? Qt::SquareCap : Qt::FlatCap);
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setPen(pen);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawPath(path);
    Canvas.restore();
    path = QPainterPath();
    pathSides = 0;
    pathSide = -1;
  };

  for (int k = 0; k < 4; ++k) {
    const auto sk = static_cast<std::size_t>(k);
    const BorderStyleType style = Styles[sk];
    const TColor c = Colors[sk];
    if (pathSides > 0) {
      const auto open = static_cast<std::size_t>(pathSide);
      // A side that differs from the open run in style, colour or width ends the run whatever its
      // own style, so a solid side between two dashed ones splits them into separate paths.
      if (style != Styles[open] || c != Colors[open] || widths[sk] != widths[open]) strokePath();
    }
    switch (style) {
      case bssSolid:
        FillSide(Canvas, outer, inner, k, c);
        break;
      case bssInset:
        // Left and top take the darker shade for inset and the lighter shade for outset; right and
        // bottom take the other shade.
        FillSide(Canvas, outer, inner, k, k < 2 ? DarkerColor(c) : LighterColor(c));
        break;
      case bssOutset:
        FillSide(Canvas, outer, inner, k, k < 2 ? LighterColor(c) : DarkerColor(c));
        break;
      case bssGroove:
        FillSide(Canvas, outer, middle, k, k < 2 ? DarkerColor(c) : LighterColor(c));
        FillSide(Canvas, middle, inner, k, k < 2 ? LighterColor(c) : DarkerColor(c));
        break;
      case bssRidge:
        FillSide(Canvas, outer, middle, k, k < 2 ? LighterColor(c) : DarkerColor(c));
        FillSide(Canvas, middle, inner, k, k < 2 ? DarkerColor(c) : LighterColor(c));
        break;
      case bssDouble:
        // The middle third stays unpainted and shows the ring background when one was given.
        FillSide(Canvas, outer, outerThird, k, c);
        FillSide(Canvas, innerThird, inner, k, c);
        break;
      case bssDashed:
      case bssDotted:
        if (pathSides == 0) {
          pathSide = k;
          // A run opens at the middle-rectangle corner where its first side starts, and each side
          // adds one line to its next corner.
          path.moveTo(Corner(middle, k));
        }
        path.lineTo(Corner(middle, k + 1));
        ++pathSides;
        break;
      case bssNone:
        break;
    }
  }
  strokePath();
}

void DrawFocusRect(QPainter& Canvas, const QRect& R) {
  Canvas.save();
  Canvas.setPen(QPen(Qt::black, 1, Qt::DotLine));
  Canvas.setBrush(Qt::NoBrush);
  Canvas.drawRect(R.adjusted(0, 0, -1, -1));
  Canvas.restore();
}
