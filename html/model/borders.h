// Painting the border of a CSS box between an outer and an inner rectangle. Each side is a
// trapezoid with mitred corners; 3-D styles shade sides lighter or darker; dashed and
// dotted sides are stroked with a pen as wide as the side along the middle of the border;
// double borders are two bands of a third of the width each.
//
// Rectangles are taken by their edges: a QRect(x, y, w, h) runs from x to x + w and from
// y to y + h, so the side widths are the distances between the edges of the two rectangles.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QRect>

#include <array>

#include "html/model/stylevalues.h"

// Sides in the order left, top, right, bottom.
using TBorderColors = std::array<TColor, 4>;
using TBorderStyles = std::array<BorderStyleType, 4>;

// Paints the border between PO (outer) and PI (inner). When BGround is not clNone and a side
// is dashed, dotted or double, the ring between the rectangles is first filled with it so
// that the gaps show the box's background. Print is accepted and not used.
void DrawCssBorder(QPainter& Canvas, const QRect& PO, const QRect& PI, const TBorderColors& Colors,
                   const TBorderStyles& Styles, TColor BGround, bool Print);

// Fills the quadrilateral (alternate fill) with a solid colour.
void FillQuad(QPainter& Canvas, const std::array<QPoint, 4>& P, TColor Color);

// The RGB value of a colour: a system colour (0xFF0000nn) is looked up in the standard
// scheme; flag bits are dropped.
TColor ColorToRGB(TColor C);

// Red, green and blue x 0.75, rounded. A system colour is resolved first.
TColor DarkerColor(TColor C);
// Black stays black; otherwise red, green and blue x 1.15, rounded and limited to 255.
TColor LighterColor(TColor C);

// The dotted frame that marks the keyboard focus, drawn inside R.
void DrawFocusRect(QPainter& Canvas, const QRect& R);
