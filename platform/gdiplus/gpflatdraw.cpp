// Drawing calls for lines, shapes and paths, and the stroke outlines the painter cannot make
// itself: compound lines, inset pens, anchor and custom caps, different start and end caps.
#include "platform/gdiplus/gpflatinternal.h"

#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

using namespace gpimpl;

namespace gpimpl {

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

// A dashed pen whose dash ends differ from what the painter draws: it caps every dash with the
// start cap.
bool NeedsDashCaps(const GpPen& pen) {
  if (DashPattern(pen).isEmpty()) return false;
  return !(pen.startCap == pen.endCap && pen.dashCap == pen.startCap && pen.startCap <= 2);
}

bool NeedsShapedOutline(const GpPen& pen) {
  return pen.compound.size() >= 2 || pen.alignment == 1 || HasCapShape(pen, true) || HasCapShape(pen, false) ||
         NeedsDashCaps(pen);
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

// The unit direction out of a polyline at its start (or its end), past repeated points.
QPointF OutwardAt(const QPolygonF& f, bool start) {
  const QPointF e = start ? f.front() : f.back();
  for (qsizetype i = 1; i < f.size(); ++i) {
    const QPointF o = start ? f[i] : f[f.size() - 1 - i];
    const double len = std::hypot(e.x() - o.x(), e.y() - o.y());
    if (len > 0) return (e - o) / len;
  }
  return {};
}

// The cap at end e of a piece (u pointing out of it), as a filled area; nothing for a flat cap.
// Line-cap numbering: 1 square, 2 round, 3 triangle.
QPainterPath PieceCap(QPointF e, QPointF u, const QPen& body, int cap) {
  if (cap < 1 || cap > 3 || u.isNull()) return {};
  if (cap == 3) {
    const QPointF n(-u.y(), u.x());
    const double h = body.widthF() / 2;
    QPainterPath t;
    t.addPolygon(QPolygonF({e + n * h, e + u * h, e - n * h, e + n * h}));
    return t;
  }
  // A very short line from the end outward, stroked with the cap: the same orientation as the body.
  const double eps = std::max(1e-3, body.widthF() * 1e-3);
  QPainterPath tiny;
  tiny.moveTo(e);
  tiny.lineTo(e + u * eps);
  QPen capPen = body;
  capPen.setCapStyle(QtCap(cap));
  return QPainterPathStroker(capPen).createStroke(tiny);
}

// A dashed stroke as its dash pieces, each stroked as an open line: the dash cap at both ends,
// except the start cap where a piece begins an open figure and the end cap where one ends it.
QPainterPath DashedOutline(const QPainterPath& q, const GpPen& pen, const QPen& qpen) {
  QPen body = qpen;
  body.setStyle(Qt::SolidLine);
  const int startCap = HasCapShape(pen, true) ? 0 : pen.startCap;
  const int endCap = HasCapShape(pen, false) ? 0 : pen.endCap;
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  QPainterPath triangles;
  for (const QPolygonF& figure : q.toSubpathPolygons()) {
    if (figure.size() < 2) continue;
    const bool closed = figure.isClosed();
    QPainterPath one;
    one.addPolygon(figure);
    const QList<QPolygonF> pieces = DashPieces(one, pen).toSubpathPolygons();
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      const QPolygonF& piece = pieces[i];
      if (piece.size() < 2) continue;
      const int head = !closed && i == 0 && piece.front() == figure.front() ? startCap : pen.dashCap;
      const int tail = !closed && i + 1 == pieces.size() && piece.back() == figure.back() ? endCap : pen.dashCap;
      QPainterPath line;
      line.addPolygon(piece);
      if (head == tail && head <= 2) {
        body.setCapStyle(QtCap(head));
        out.addPath(QPainterPathStroker(body).createStroke(line));
        continue;
      }
      body.setCapStyle(Qt::FlatCap);
      out.addPath(QPainterPathStroker(body).createStroke(line));
      for (const bool atStart : {true, false}) {
        const int cap = atStart ? head : tail;
        const QPainterPath c = PieceCap(atStart ? piece.front() : piece.back(), OutwardAt(piece, atStart), body, cap);
        (cap == 3 ? triangles : out).addPath(c);
      }
    }
  }
  if (triangles.isEmpty()) return out;
  // Triangles are made by hand; uniting keeps their turning direction from cutting holes.
  QPainterPath all = out.simplified().united(triangles.simplified());
  all.setFillRule(Qt::WindingFill);
  return all;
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
  else if (NeedsDashCaps(pen))
    body = DashedOutline(line, pen, qpen);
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

}  // namespace gpimpl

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
namespace {

// The caps of figures of no length: a round cap gives a dot, a square cap a square of the pen's
// width (turned with the pen's transform); the painter draws nothing for such figures.
QPainterPath ZeroLengthCaps(const GpPath& path, const GpPen& pen) {
  QPainterPath out;
  const int cap = pen.startCap;
  if (cap != 1 && cap != 2) return out;
  const double h = std::max(pen.width, 0.0f) / 2;
  if (!(h > 0)) return out;
  const QTransform linear(pen.transform.m11(), pen.transform.m12(), pen.transform.m21(), pen.transform.m22(), 0, 0);
  const std::size_t n = path.pts.size();
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    bool moves = false;
    while (j < n && (path.types[j] & 7) != PathPointTypeStart) {
      moves = moves || path.pts[j].X != path.pts[i].X || path.pts[j].Y != path.pts[i].Y;
      ++j;
    }
    if (!moves) {
      QPainterPath dot;
      if (cap == 2)
        dot.addEllipse(QPointF(0, 0), h, h);
      else
        dot.addRect(QRectF(-h, -h, 2 * h, 2 * h));
      out.addPath(linear.map(dot).translated(path.pts[i].X, path.pts[i].Y));
    }
    i = j;
  }
  out.setFillRule(Qt::WindingFill);
  return out;
}

}  // namespace

GpStatus GdipDrawPath(GpGraphics* g, const GpPen* pen, const GpPath* path) {
  if (!pen || !path) return InvalidParameter;
  const QPainterPath dots = ZeroLengthCaps(*path, *pen);
  if (!dots.isEmpty()) {
    const QBrush brush = ToQPen(*pen).brush();
    const GpStatus status = Paint(g, [&](QPainter& p) { p.fillPath(dots, brush); });
    if (status != Ok) return status;
  }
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
