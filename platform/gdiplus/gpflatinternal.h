// The objects behind the drawing layer's opaque handles and the conversions to Qt that its
// parts share. Private to platform/gdiplus.
#pragma once

#include "platform/gdiplus/gpflat.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// ---------------------------------------------------------------------------------------
// Objects

struct GpMatrix {
  QTransform t;
};

// pts and types run in parallel, one type byte per point. The low three bits give the point kind
// (start, line or Bezier), and the high bits carry flags such as CloseSubpath; GdipFlattenPath
// splits them with & 7 and & 0xF0.
struct GpPath {
  std::vector<GpPointF> pts;
  std::vector<std::uint8_t> types;
  GpFillMode fill = FillModeAlternate;
  // When true, the next segment added opens a new figure. Closing a figure, adding a polygon and
  // resetting set it; GdipAddPathPath copies it from the appended path.
  bool newFigure = true;
};

enum class BrushType { Solid, Hatch, Texture, Linear, PathGradient };

// One struct serves every brush kind, and type decides which fields matter. Gradients use p1, p2,
// colors and positions; path gradients add boundary and center; texture brushes use texture and
// wrap.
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

// A graphics object draws either through a borrowed active painter or onto image. Paint tries the
// painter first and uses image only when painter is null.
struct GpGraphics {
  GpImage* image = nullptr;
  QPainter* painter = nullptr;  // device context: an active painter, not owned
  QTransform base;              // the painter's transform at creation
  float dpiX = 96, dpiY = 96;
  GraphicsSettings s;
  // Snapshots of s keyed by state number; nextState starts at 1.
  std::map<std::uint32_t, GraphicsSettings> saved;
  std::uint32_t nextState = 1;
};

namespace gpimpl {

void EnsureApp();
QString QStr(const char16_t* s, int len = -1);
QColor QCol(ARGB c);
Qt::FillRule Rule(GpFillMode m);
QPainterPath ToQt(const GpPath& p);
void FromQt(const QPainterPath& q, GpPath& p);
void AddSegmentStart(GpPath* p, GpPointF pt, bool always);
void AddClosedFigure(GpPath* p, const QPainterPath& q);
Qt::PenCapStyle QtCap(int cap);
Qt::PenJoinStyle QtJoin(int join);
void QtBrushes(const GpBrush& b, QBrush& back, QBrush& main);
void FillWith(QPainter& p, const GpBrush& b, const QPainterPath& path);
QVector<qreal> DashPattern(const GpPen& p);
QPen ToQPen(const GpPen& p);
QPainterPath RectPath(float x, float y, float w, float h);
QPainterPath InfinitePath();
QPainterPath RegionPath(const GpRegion& r);
void Combine(GpRegion* r, const QPainterPath& other, bool otherInfinite, GpCombineMode mode);
bool PathEmpty(const QPainterPath& p);
float UnitFactor(GpUnit unit, float dpi);
QFont MakeQFont(const GpFontFamily& family, int style, float pixelSize);
void Setup(QPainter& p, const GpGraphics* g);
QTransform DeviceTransform(const GpGraphics* g);
void SetClip(GpGraphics* g, const QPainterPath& worldPath, bool infinite, GpCombineMode mode);

// Runs f with a painter prepared by Setup for g. A borrowed painter must already be active,
// otherwise the result is WrongState. Without one, a QPainter is opened on the image for this
// single call. A null g, a missing or null image gives InvalidParameter, and a painter that cannot
// begin gives GenericError.
template <class F>
GpStatus Paint(GpGraphics* g, F&& f) {
  if (g && g->painter) {
    QPainter& p = *g->painter;
    if (!p.isActive()) return WrongState;
    // save and restore bracket Setup and f, so everything they change on the borrowed painter is
    // undone before it goes back to its owner.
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
  // Ending the painter here finishes the drawing into img before Ok is returned.
  p.end();
  return Ok;
}

}  // namespace gpimpl
