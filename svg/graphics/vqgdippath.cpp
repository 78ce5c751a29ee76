/*
 * Wraps a native graphics path that is created on first use with the stored fill mode and edited
 * only through native calls, keeping a cached copy of its points and point types that is read back
 * only when the modified flag is set. The current point is tracked in FLastPoint; operations whose
 * end the code does not compute call Stale, and LastPoint then asks the native path when
 * FNeedLastPoint is set. BeginUpdate and EndUpdate batch change notifications. Paths convert to
 * and from TVQPathData entries and an SVG-like text form, which TVQGPPathParser reads command by
 * command into MoveTo, LineTo, CurveTo and cubic arc pieces.
 */
#include "svg/graphics/vqgdippath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/rtl.h"
#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdippaint.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Fraction used to interpolate from a corner point towards its neighbouring points when placing
// the control points of a shaped corner.
constexpr float kCornerFactor = 0.4477152502f;

TPointF Add(TPointF a, TPointF b) { return {a.X + b.X, a.Y + b.Y}; }
TPointF Sub(TPointF a, TPointF b) { return {a.X - b.X, a.Y - b.Y}; }
TPointF Lerp(TPointF a, TPointF b, float t) { return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t}; }

}  // namespace

// Appends one cubic Bézier that approximates an elliptical arc. Angles are in radians. The arc is
// built on the unit circle, symmetric about the x axis from -h to +h, then rotated by startAngle +
// h and scaled by rx, ry around cx, cy. Example for a sweep of pi/2: h = pi/4, k ≈ 0.3905 and q ≈
// 0.3166, which puts each control point about 0.5523 from its end point.
void ArcSegmentToPath(TVQGPPath& path, bool connect, float cx, float cy, float rx, float ry, float startAngle,
                      float sweepAngle) {
  const double h = sweepAngle / 2.0;
  const double ch = std::cos(h), sh = std::sin(h);
  const double k = (1 - ch) * 4 / 3;
  const double q = sh - k * ch / sh;
  const double unit[4][2] = {{ch, -sh}, {ch + k, -q}, {ch + k, q}, {ch, sh}};
  const double phi = startAngle + h, cp = std::cos(phi), sp = std::sin(phi);
  TPointF p[4];
  for (int i = 0; i < 4; ++i) {
    const double x = unit[i][0] * cp - unit[i][1] * sp, y = unit[i][0] * sp + unit[i][1] * cp;
    p[i] = {static_cast<float>(cx + rx * x), static_cast<float>(cy + ry * y)};
  }
  // Without connect nothing joins the arc's start point, so the path's current point must already
  // be at p[0].
  if (connect) {
    if (path.Count() == 0)
      path.MoveTo(p[0]);
    else
      path.LineTo(p[0]);
  }
  // CurveTo draws from LastPoint, not from p[0].
  path.CurveTo(p[1], p[2], p[3]);
}

TVQGPPath::TVQGPPath(TVQGPCanvas* AOwner) : TVQGPGraphicsObject(AOwner) {}

TVQGPPath::~TVQGPPath() { ReleaseHandle(); }

void* TVQGPPath::GetHandle() {
  // FIsModified is set so the cached point copy is read again from the new, empty native path.
  if (!FHandle) {
    GpPath* p = nullptr;
    CheckGPStatus(GdipCreatePath(static_cast<GpFillMode>(FFillMode), &p));
    FHandle = p;
    FIsModified = true;
  }
  return FHandle;
}

void TVQGPPath::ReleaseHandle() {
  if (FHandle) {
    GdipDeletePath(static_cast<GpPath*>(FHandle));
    FHandle = nullptr;
  }
  // Set even when there was no handle, so the next RefreshPoints does not return points from a
  // released path.
  FIsModified = true;
}

// Cached points are always marked out of date, but change notification waits until the outermost
// EndUpdate.
void TVQGPPath::DoChange() {
  FIsModified = true;
  if (FUpdateCount <= 0) TVQGPGraphicsObject::DoChange();
}

void TVQGPPath::EndUpdate() {
  // Exactly one DoChange is fired when the outermost update closes.
  if (--FUpdateCount == 0) DoChange();
}

// A path source is cloned natively, while a TVQPathData source is replayed through the drawing
// calls. Any other source falls to the base class.
void TVQGPPath::Assign(const TObject* source) {
  if (auto* other = dynamic_cast<const TVQGPPath*>(source)) {
    if (other == this) return;
    GpPath* clone = nullptr;
    // NativePath may have to create the source's handle, which is why const is cast away.
    auto* src = const_cast<TVQGPPath*>(other);
    // The clone is made before this path's handle is released, so a failing clone leaves this path
    // unchanged.
    CheckGPStatus(GdipClonePath(src->NativePath(), &clone));
    ReleaseHandle();
    FHandle = clone;
    FFillMode = other->FFillMode;
    Stale();
    DoChange();
    return;
  }
  if (auto* data = dynamic_cast<const TVQPathData*>(source)) {
    ReleaseHandle();
    FFillMode = data->GetFillMode();
    FLastPoint = {};
    FNeedLastPoint = false;
    BeginUpdate();
    const auto& e = data->Entries();
    for (std::size_t i = 0; i < e.size(); ++i) {
      switch (e[i].Kind) {
        case ppMoveTo:
          MoveTo(e[i].Point);
          break;
        case ppLineTo:
          LineTo(e[i].Point);
          break;
        case ppCurveTo:
          // A curve needs its two following entries; a curve entry among the last two entries is
          // dropped, and the loop index skips the points it consumed.
          if (i + 2 < e.size()) {
            CurveTo(e[i].Point, e[i + 1].Point, e[i + 2].Point);
            i += 2;
          }
          break;
        case ppClose:
          // A figure closed right after its move ("M x y z") is a segment of no length: it keeps
          // its point, and round or square caps make a dot of it.
          if (i > 0 && e[i - 1].Kind == ppMoveTo) LineTo(e[i - 1].Point);
          ClosePath();
          break;
      }
    }
    EndUpdate();
    return;
  }
  TVQGPGraphicsObject::Assign(source);
}

void TVQGPPath::AssignTo(TObject* dest) const {
  // Types read back from the native path map as follows: type 0 starts a figure, type 3 starts a
  // three-point curve, and every other type is a line. Flag bit 8 closes the figure.
  auto* data = dynamic_cast<TVQPathData*>(dest);
  if (!data) {
    TVQGPGraphicsObject::AssignTo(dest);
    return;
  }
  // RefreshPoints rewrites the cache, hence the cast.
  auto* self = const_cast<TVQGPPath*>(this);
  self->RefreshPoints();
  const TVQGPPathData& pd = self->FPoints;
  data->BeginUpdate();
  data->SetFillMode(FFillMode);
  data->Clear();
  const std::size_t n = pd.Points.size();
  for (std::size_t i = 0; i < n; ++i) {
    switch (PathPointKindType(pd.Kinds[i])) {
      case 0:
        data->MoveTo(pd.Points[i]);
        break;
      case 3:
        if (i + 2 < n) {
          data->CurveTo(pd.Points[i], pd.Points[i + 1], pd.Points[i + 2]);
          i += 2;
        }
        break;
      default:
        data->LineTo(pd.Points[i]);
        break;
    }
    // After a curve, i points at its last point, so the close flag is read from the point that
    // ends the figure.
    if (PathPointKindFlags(pd.Kinds[std::min(i, n - 1)]) & 8) data->ClosePath();
  }
  data->EndUpdate();
}

void TVQGPPath::RefreshPoints() {
  // Copies native points and types only when something changed since the last read. An empty path
  // leaves both lists empty.
  if (!FIsModified) return;
  GpPath* p = NativePath();
  int n = 0;
  CheckGPStatus(GdipGetPointCount(p, &n));
  FPoints.Points.assign(static_cast<std::size_t>(n), {});
  FPoints.Kinds.assign(static_cast<std::size_t>(n), {});
  if (n > 0) {
    std::vector<GpPointF> pts(static_cast<std::size_t>(n));
    std::vector<std::uint8_t> types(static_cast<std::size_t>(n));
    CheckGPStatus(GdipGetPathPoints(p, pts.data(), n));
    CheckGPStatus(GdipGetPathTypes(p, types.data(), n));
    for (int i = 0; i < n; ++i) {
      FPoints.Points[i] = {pts[i].X, pts[i].Y};
      FPoints.Kinds[i].aKind = types[i];
    }
  }
  FIsModified = false;
}

int TVQGPPath::Count() {
  // Asks the native path every time rather than the cache.
  int n = 0;
  CheckGPStatus(GdipGetPointCount(NativePath(), &n));
  return n;
}

TVQGPPathPoint TVQGPPath::GetPoints(int index) {
  RefreshPoints();
  if (index < 0 || index >= static_cast<int>(FPoints.Points.size()))
    throw EArgumentOutOfRangeException(u"Argument au\u00DFerhalb des Bereichs");
  return {FPoints.Kinds[index], FPoints.Points[index]};
}

TVQGPPathData TVQGPPath::GetPathData() {
  // Forces a fresh read, then returns a copy that stays valid after later edits.
  FIsModified = true;
  RefreshPoints();
  return FPoints;
}

// The returned reference stays valid only until the next edit followed by a refresh.
const TVQGPPoints& TVQGPPath::PointsView() {
  RefreshPoints();
  return FPoints.Points;
}

const TVQGPPathPointKindArray& TVQGPPath::KindsView() {
  RefreshPoints();
  return FPoints.Kinds;
}

std::vector<TVQGPPathPoint> TVQGPPath::PathPoints() {
  RefreshPoints();
  std::vector<TVQGPPathPoint> out;
  for (std::size_t i = 0; i < FPoints.Points.size(); ++i)
    out.push_back({i < FPoints.Kinds.size() ? FPoints.Kinds[i] : TVQGPPathPointKind{}, FPoints.Points[i]});
  return out;
}

void TVQGPPath::SetPathData(const TVQGPPathData& data) {
  // Only as many points as both lists hold are used.
  const int n = static_cast<int>(std::min(data.Points.size(), data.Kinds.size()));
  std::vector<GpPointF> pts(static_cast<std::size_t>(n));
  std::vector<std::uint8_t> types(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    pts[i] = {data.Points[i].X, data.Points[i].Y};
    types[i] = data.Kinds[i].aKind;
  }
  GpPath* p = nullptr;
  // The new native path is built before the old one is released, so a failure keeps the old path.
  CheckGPStatus(GdipCreatePath2(pts.data(), types.data(), n, static_cast<GpFillMode>(FFillMode), &p));
  ReleaseHandle();
  FHandle = p;
  if (n > 0) SetLast(data.Points[n - 1]);
  DoChange();
}

TPointF TVQGPPath::LastPoint() {
  // The native last point is read only when it is marked unknown and the path has points.
  // Otherwise, including on an empty path, the tracked point is returned.
  if (FNeedLastPoint && Count() > 0) {
    GpPointF p;
    CheckGPStatus(GdipGetPathLastPoint(NativePath(), &p));
    SetLast({p.X, p.Y});
  }
  return FLastPoint;
}

TVQGPPath& TVQGPPath::StartPath() {
  // Starts a new figure without adding a point.
  CheckGPStatus(GdipStartPathFigure(NativePath()));
  return *this;
}

// MoveTo adds no native point, it only records the current point. The figure's first point appears
// with the next line or curve, so two moves in a row keep only the second.
TVQGPPath& TVQGPPath::MoveTo(TPointF p) {
  StartPath();
  SetLast(p);
  return *this;
}

TVQGPPath& TVQGPPath::MoveToRel(TPointF p) { return MoveTo(Add(LastPoint(), p)); }

TVQGPPath& TVQGPPath::LineTo(TPointF p) {
  // Example: MoveTo(10,10) then LineTo(20,10) adds the native line (10,10)-(20,10).
  const TPointF from = LastPoint();
  CheckGPStatus(GdipAddPathLine(NativePath(), from.X, from.Y, p.X, p.Y));
  SetLast(p);
  DoChange();
  return *this;
}

TVQGPPath& TVQGPPath::LineToRel(TPointF p) { return LineTo(Add(LastPoint(), p)); }
TVQGPPath& TVQGPPath::HLineTo(float x) { return LineTo({x, LastPoint().Y}); }
TVQGPPath& TVQGPPath::VLineTo(float y) { return LineTo({LastPoint().X, y}); }
TVQGPPath& TVQGPPath::HLineToRel(float x) {
  const TPointF c = LastPoint();
  return LineTo({c.X + x, c.Y});
}
TVQGPPath& TVQGPPath::VLineToRel(float y) {
  const TPointF c = LastPoint();
  return LineTo({c.X, c.Y + y});
}

TVQGPPath& TVQGPPath::AddBezier(TPointF p1, TPointF p2, TPointF p3, TPointF p4) {
  CheckGPStatus(GdipAddPathBezier(NativePath(), p1.X, p1.Y, p2.X, p2.Y, p3.X, p3.Y, p4.X, p4.Y));
  SetLast(p4);
  DoChange();
  return *this;
}

TVQGPPath& TVQGPPath::CurveTo(TPointF c1, TPointF c2, TPointF end) { return AddBezier(LastPoint(), c1, c2, end); }

TVQGPPath& TVQGPPath::CurveToRel(TPointF c1, TPointF c2, TPointF end) {
  const TPointF c = LastPoint();
  return CurveTo(Add(c, c1), Add(c, c2), Add(c, end));
}

// Reflects the point before the last one through the current point to get the first control point.
// Example: prev (4,0), cur (5,0) gives c1 (6,0). With fewer than three points, c1 is c2.
TVQGPPath& TVQGPPath::SmoothCurveTo(TPointF c2, TPointF end) {
  TPointF c1 = c2;
  const int n = Count();
  if (n >= 3) {
    const TPointF cur = LastPoint();
    // This is the path's second-to-last point, whatever kind of segment ended the path.
    const TPointF prev = GetPoints(n - 2).Point;
    c1 = Add(cur, Sub(cur, prev));
  }
  return CurveTo(c1, c2, end);
}

TVQGPPath& TVQGPPath::SmoothCurveToRel(TPointF c2, TPointF end) {
  TPointF c1 = c2;
  const int n = Count();
  // The reflected control point is made relative to the current point here, because CurveToRel
  // adds the current point back.
  if (n >= 3) c1 = Sub(LastPoint(), GetPoints(n - 2).Point);
  return CurveToRel(c1, c2, end);
}

TVQGPPath& TVQGPPath::ClosePath() {
  CheckGPStatus(GdipClosePathFigure(NativePath()));
  // Stale is called because the close leaves the current point to be read back from the native
  // path.
  Stale();
  DoChange();
  return *this;
}

TVQGPPath& TVQGPPath::AddEllipse(const TRectF& r) {
  CheckGPStatus(GdipAddPathEllipse(NativePath(), r.Left, r.Top, r.Width(), r.Height()));
  Stale();
  DoChange();
  return *this;
}

TVQGPPath& TVQGPPath::AddRectangle(const TRectF& r) {
  CheckGPStatus(GdipAddPathRectangle(NativePath(), r.Left, r.Top, r.Width(), r.Height()));
  Stale();
  DoChange();
  return *this;
}

// One corner from a to b around the corner point k; `inner` is k mirrored into the
// rectangle.
void TVQGPPath::AddCorner(TPointF a, TPointF k, TPointF, TPointF b, bool shaped, TVQCornerType type, TPointF,
                          TPointF inner) {
  // An unshaped corner runs as straight lines through the corner point itself.
  if (!shaped) {
    LineTo(k);
    LineTo(b);
    return;
  }
  switch (type) {
    case ctRound:
      // The control points are pulled from the corner point towards a and b.
      CurveTo(Lerp(k, a, kCornerFactor), Lerp(k, b, kCornerFactor), b);
      break;
    case ctBevel:
      LineTo(b);
      break;
    case ctInnerRound:
      // The curve bends towards the inner point instead of the corner, giving a concave corner.
      CurveTo(Lerp(a, inner, kCornerFactor), Lerp(b, inner, kCornerFactor), b);
      break;
    case ctInnerLine:
      // The notch runs through the midpoints between a, b and the inner point.
      LineTo(Lerp(a, inner, 0.5f));
      LineTo(Lerp(b, inner, 0.5f));
      LineTo(b);
      break;
  }
}

TVQGPPath& TVQGPPath::AddRectangle(const TRectF& r, float xRadius, float yRadius, TVQCorners corners,
                                   TVQCornerType cornerType) {
  // Radii larger than half the size are cut to half. Example: width 10 with xRadius 8 gives rx 5.
  const float w = r.Width(), h = r.Height();
  float rx = xRadius, ry = yRadius;
  if (w - 2 * rx < 0) rx = w / 2;
  if (h - 2 * ry < 0) ry = h / 2;
  const float L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
  auto corner = [&](TPointF a, TPointF k, TPointF b, TVQCorner c) {
    // The inner point mirrors k across the a-b diagonal. For the top-left corner, a = (L,T+ry), k
    // = (L,T) and b = (L+rx,T) give inner = (L+rx,T+ry).
    const TPointF inner{a.X + b.X - k.X, a.Y + b.Y - k.Y};
    AddCorner(a, k, k, b, corners.test(c), cornerType, k, inner);
  };
  // The whole outline is one update, so listeners see a single change.
  BeginUpdate();
  MoveTo({L, T + ry});
  corner({L, T + ry}, {L, T}, {L + rx, T}, crTopLeft);
  LineTo({R - rx, T});
  corner({R - rx, T}, {R, T}, {R, T + ry}, crTopRight);
  LineTo({R, B - ry});
  corner({R, B - ry}, {R, B}, {R - rx, B}, crBottomRight);
  LineTo({L + rx, B});
  corner({L + rx, B}, {L, B}, {L, B - ry}, crBottomLeft);
  ClosePath();
  EndUpdate();
  return *this;
}

TVQGPPath& TVQGPPath::AddPolygon(const std::vector<TPointF>& points) {
  // Fewer than three points add nothing.
  if (points.size() < 3) return *this;
  std::vector<GpPointF> pts;
  for (TPointF p : points) pts.push_back({p.X, p.Y});
  CheckGPStatus(GdipAddPathPolygon(NativePath(), pts.data(), static_cast<int>(pts.size())));
  SetLast(points.back());
  DoChange();
  return *this;
}

TVQGPPath& TVQGPPath::AddText(const TRectF& aRect, const UString& text, TVQGPFont* font,
                              TVQGPStringFormat* format) {
  const GpRectF layout = RectFToGPRect(aRect);
  // A null format passes null to the back end; the font must not be null.
  GpStringFormat* f = format ? format->NativeFormat() : nullptr;
  CheckGPStatus(GdipAddPathString(NativePath(), text.c_str(), static_cast<int>(text.size()), font->FontFamily(),
                                  font->GPStyle(), font->GetSize(), &layout, f));
  Stale();
  DoChange();
  return *this;
}

// The point argument is not used. The text is laid out in a rectangle at the origin.
TVQGPPath& TVQGPPath::AddText(TPointF, const UString& text, TVQGPFont* font, TVQGPStringFormat* format) {
  TRectF r{0, 0, 0, 0};
  TVQGPCanvas* canvas = FOwner ? FOwner : font->Owner();
  if (canvas) {
    canvas->MeasureText(r, text, format, font);
  } else {
    // Without a canvas the box is estimated as character count times font size wide and one font
    // height tall.
    r = {0, 0, static_cast<float>(text.size()) * font->GetSize(), font->Height()};
  }
  return AddText(r, text, font, format);
}

TVQGPPath& TVQGPPath::Append(TVQGPPath& path, bool connect) {
  CheckGPStatus(GdipAddPathPath(NativePath(), path.NativePath(), connect));
  Stale();
  DoChange();
  return *this;
}

TVQGPPath& TVQGPPath::ApplyMatrix(const TMatrix& m) {
  TGPMatrixHolder matrix(MatrixToGPMatrix(m));
  CheckGPStatus(GdipTransformPath(NativePath(), matrix.m));
  Stale();
  DoChange();
  return *this;
}

TVQGPPath& TVQGPPath::Translate(float dx, float dy) { return ApplyMatrix(CreateTranslationMatrix(dx, dy)); }

TVQGPPath& TVQGPPath::Flatten(float flatness) {
  // The null matrix flattens the path in its own coordinates.
  CheckGPStatus(GdipFlattenPath(NativePath(), nullptr, flatness));
  Stale();
  DoChange();
  return *this;
}

TVQGPPath& TVQGPPath::Widen(float flatness) {
  // Widening uses the current pen of the owning canvas, so an ownerless path throws.
  if (!FOwner) throw EGDIPException(Format(U8("%s hat keinen Eigentümer"), {ClassName()}));
  CheckGPStatus(GdipWidenPath(NativePath(), FOwner->GetPen()->NativePen(), nullptr, flatness));
  Stale();
  DoChange();
  return *this;
}

TRectF TVQGPPath::GetBounds() {
  GpRectF r;
  // The bounds come without a transform or pen, so stroke width is not included.
  CheckGPStatus(GdipGetPathWorldBounds(NativePath(), &r, nullptr, nullptr));
  return GPRectToRectF(r);
}

bool TVQGPPath::IsVisiblePathPoint(float x, float y, TVQGPCanvas* aCanvas) {
  bool result = false;
  CheckGPStatus(GdipIsVisiblePathPoint(NativePath(), x, y, aCanvas ? aCanvas->NativeGraphics() : nullptr, &result));
  return result;
}

bool TVQGPPath::IsOutlineVisiblePathPoint(float x, float y, TVQGPPen* aPen, TVQGPCanvas* aCanvas) {
  // A missing pen or a pen of kind bkNone never hits.
  if (!aPen || aPen->GetKind() == bkNone) return false;
  bool result = false;
  CheckGPStatus(GdipIsOutlineVisiblePathPoint(NativePath(), x, y, aPen->NativePen(),
                                              aCanvas ? aCanvas->NativeGraphics() : nullptr, &result));
  return result;
}

TVQGPPath& TVQGPPath::Clear() {
  GpPath* p = NativePath();
  // Resetting a GDI+ path also resets its fill mode, so the stored mode is applied again.
  CheckGPStatus(GdipResetPath(p));
  CheckGPStatus(GdipSetPathFillMode(p, static_cast<GpFillMode>(FFillMode)));
  SetLast({0, 0});
  DoChange();
  return *this;
}

TVQGPPath* TVQGPPath::ClonePath(TVQGPCanvas* aCanvas) {
  // The clone gets the given canvas or this path's owner, and is deleted if Assign throws so
  // nothing leaks.
  auto* clone = new TVQGPPath(aCanvas ? aCanvas : FOwner);
  try {
    clone->Assign(this);
  } catch (...) {
    delete clone;
    throw;
  }
  return clone;
}

void TVQGPPath::SetFillMode(TVQGPFillMode value) {
  FFillMode = value;
  // Without a handle the mode is only stored and applied when GetHandle creates the path.
  if (FHandle) CheckGPStatus(GdipSetPathFillMode(NativePath(), static_cast<GpFillMode>(value)));
}

// ---- text form ------------------------------------------------------------------------------

UString TVQGPPath::GetData() {
  // Writes each point as "x,y " with the graphics format settings, in the same type mapping as
  // AssignTo. Example: a closed line from (10,10) to (20,10) gives "M10,10 L20,10 Z ".
  RefreshPoints();
  const TFormatSettings& fs = GraphicsFormatSettings();
  auto pt = [&](TPointF p) { return FloatToStr(p.X, fs) + u"," + FloatToStr(p.Y, fs) + u" "; };
  UString s;
  const std::size_t n = FPoints.Points.size();
  for (std::size_t i = 0; i < n; ++i) {
    switch (PathPointKindType(FPoints.Kinds[i])) {
      case 0:
        s += u"M" + pt(FPoints.Points[i]);
        break;
      case 3:
        s += u"C" + pt(FPoints.Points[i]);
        if (i + 2 < n) {
          s += pt(FPoints.Points[i + 1]) + pt(FPoints.Points[i + 2]);
          i += 2;
        }
        break;
      default:
        s += u"L" + pt(FPoints.Points[i]);
        break;
    }
    if (PathPointKindFlags(FPoints.Kinds[std::min(i, n - 1)]) & 8) s += u"Z ";
  }
  return s;
}

// Reads path text into a path. Tabs and line breaks become spaces, so only spaces and commas
// separate values.
class TVQGPPathParser {
 public:
  TVQGPPathParser(TVQGPPath& path, const UString& text) : path_(path), s_(text) {
    for (char16_t& ch : s_)
      if (ch == u'\t' || ch == u'\n' || ch == u'\r') ch = u' ';
  }

  // Reads runs of command letters and applies each letter in turn. It then repeats the last
  // command while the next unread value starts with a digit or '-'. It stops at the end of the
  // text or when a pass consumes nothing.
  void Run() {
    char16_t previous = 0;
    while (true) {
      const std::size_t start = p_;
      SkipBlanks();
      UString run;
      while (!AtEnd() && IsCommand(s_[p_])) run += s_[p_++];
      if (!run.empty()) {
        for (char16_t cmd : run) {
          Guarded(cmd);
          previous = cmd;
        }
        // Coordinates after a move continue as lines.
        if (previous == u'M') previous = u'L';
        if (previous == u'm') previous = u'l';
      }
      // Implicit repetition while unread text remains.
      while (!AtEnd() && previous != 0 && Repeats()) {
        const std::size_t before = p_;
        Guarded(previous);
        // A command that read nothing would loop forever, so repetition stops.
        if (p_ == before) break;
      }
      if (p_ == start || AtEnd()) break;
    }
  }

 private:
  struct Failure {};
  static bool IsCommand(char16_t ch) {
    static constexpr char16_t kCommands[] = u"zmlchvsqtaZMLCHVSQTA";
    // The 20 letters of the list, without its terminating zero.
    return std::char_traits<char16_t>::find(kCommands, 20, ch) != nullptr;
  }
  bool AtEnd() const { return p_ >= s_.size(); }
  void SkipBlanks() {
    while (!AtEnd() && s_[p_] == u' ') ++p_;
  }
  // Looks ahead with the mutable q_ so that checking does not move the read position.
  bool Repeats() const {
    SkipAhead();
    return q_ < s_.size() && ((s_[q_] >= u'0' && s_[q_] <= u'9') || s_[q_] == u'-');
  }
  void SkipAhead() const {
    q_ = p_;
    while (q_ < s_.size() && (s_[q_] == u' ' || s_[q_] == u',')) ++q_;
  }

  // A token takes digits, '.', 'e' and 'E', and '-' only at its start or after an exponent. So
  // "10-5" reads as 10 then -5. '+' ends a token, and a token that does not parse, such as an
  // empty one, throws Failure.
  float Number() {
    SkipBlanks();
    UString token;
    while (!AtEnd()) {
      const char16_t ch = s_[p_];
      const char16_t last = token.empty() ? 0 : token.back();
      const bool take = ch == u'e' || ch == u'E' || (ch == u'-' && (token.empty() || last == u'e' || last == u'E')) ||
                        (ch >= u'0' && ch <= u'9') || ch == u'.';
      if (!take) break;
      token += ch;
      ++p_;
    }
    SkipBlanks();
    double v = 0;
    if (!TryStrToFloat(token, v, GraphicsFormatSettings())) throw Failure{};
    return static_cast<float>(v);
  }

  TPointF Point() {
    // At the end of the text a missing point reads as the origin instead of failing.
    if (AtEnd()) return {0, 0};
    while (!AtEnd() && (s_[p_] == u' ' || s_[p_] == u',')) ++p_;
    const float x = Number();
    while (!AtEnd() && (s_[p_] == u' ' || s_[p_] == u',')) ++p_;
    const float y = Number();
    while (!AtEnd() && (s_[p_] == u' ' || s_[p_] == u',')) ++p_;
    return {x, y};
  }

  // Both parse failures and library exceptions are swallowed, so a bad command is skipped and
  // parsing goes on with what follows.
  void Guarded(char16_t cmd) {
    try {
      Process(cmd);
    } catch (const Failure&) {
    } catch (const Exception&) {
    }
  }

  void Process(char16_t cmd) {
    const bool rel = cmd >= u'a';
    // Subtracting 32 maps a lowercase command letter to its uppercase form.
    switch (rel ? static_cast<char16_t>(cmd - 32) : cmd) {
      case u'Z':
        path_.ClosePath();
        break;
      case u'M': {
        const TPointF p = Point();
        rel ? path_.MoveToRel(p) : path_.MoveTo(p);
        break;
      }
      case u'L': {
        const TPointF p = Point();
        rel ? path_.LineToRel(p) : path_.LineTo(p);
        break;
      }
      case u'H': {
        const float v = Number();
        rel ? path_.HLineToRel(v) : path_.HLineTo(v);
        break;
      }
      case u'V': {
        const float v = Number();
        rel ? path_.VLineToRel(v) : path_.VLineTo(v);
        break;
      }
      case u'C': {
        const TPointF c1 = Point(), c2 = Point(), e = Point();
        rel ? path_.CurveToRel(c1, c2, e) : path_.CurveTo(c1, c2, e);
        break;
      }
      case u'S': {
        const TPointF c2 = Point(), e = Point();
        rel ? path_.SmoothCurveToRel(c2, e) : path_.SmoothCurveTo(c2, e);
        break;
      }
      // Quadratic commands only consume their points and draw nothing.
      case u'Q':
        Point();
        Point();
        break;
      case u'T':
        Point();
        break;
      case u'A': {
        const TPointF radius = Point();
        while (!AtEnd() && (s_[p_] == u' ' || s_[p_] == u',')) ++p_;
        const float rotation = Number();
        // Both arc flags are read as one point and count as set only when exactly 1.
        const TPointF flags = Point();
        TPointF end = Point();
        const TPointF start = path_.LastPoint();
        if (rel) end = Add(start, end);
        Arc(start, radius, rotation, flags.X == 1, flags.Y == 1, end);
        break;
      }
      default:
        break;
    }
  }

  // Converts an SVG endpoint arc to a centre form and draws it as Bézier pieces. Example: start
  // (0,0), end (10,0), radius (2,2), no flags: lambda = 6.25 scales the radii to 5, giving centre
  // (5,0), theta = pi and delta = -pi.
  void Arc(TPointF start, TPointF radius, float rotation, bool largeArc, bool sweep, TPointF end) {
    if (start == end) return;
    double rx = std::fabs(double(radius.X)), ry = std::fabs(double(radius.Y));
    if (rx == 0 || ry == 0) {
      path_.LineTo(end);
      return;
    }
    const double phi = double(rotation) * kPi / 180, cphi = std::cos(phi), sphi = std::sin(phi);
    const double dx2 = (double(start.X) - end.X) / 2, dy2 = (double(start.Y) - end.Y) / 2;
    const double x1 = cphi * dx2 + sphi * dy2, y1 = -sphi * dx2 + cphi * dy2;
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // Radii too small to reach the end point are scaled up just enough, by the square root of
    // lambda.
    if (lambda > 1) {
      rx *= std::sqrt(lambda);
      ry *= std::sqrt(lambda);
    }
    // The flags choose which of the two possible centres is used.
    const double sign = largeArc == sweep ? -1 : 1;
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    if (!(den > 0)) throw Failure{};
    const double coef = sign * std::sqrt(std::max(0.0, num / den));
    const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
    const double cx = cphi * cx1 - sphi * cy1 + (double(start.X) + end.X) / 2;
    const double cy = sphi * cx1 + cphi * cy1 + (double(start.Y) + end.Y) / 2;
    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry, vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    double theta = std::atan2(uy, ux);
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    // Without sweep the angle runs negative, and with sweep positive, wrapping by a full turn
    // where needed.
    if (!sweep && delta > 0) delta -= 2 * kPi;
    if (sweep && delta < 0) delta += 2 * kPi;
    if (!std::isfinite(theta) || !std::isfinite(delta)) throw Failure{};
    // The pieces are built around the origin, then rotated and moved into place.
    const int first = path_.Count();
    double alpha = theta, left = std::fabs(delta);
    const double dir = delta < 0 ? -1 : 1;
    while (left > 1e-9) {
      // Each piece covers at most a quarter turn; the 0.01 slack avoids a tiny final piece.
      // Example: delta = -pi gives two pieces.
      const double piece = left > kPi / 2 + 0.01 ? kPi / 2 : left;
      ArcSegmentToPath(path_, false, 0, 0, static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(alpha),
                       static_cast<float>(dir * piece));
      alpha += dir * piece;
      left -= piece;
    }
    path_.RefreshPoints();
    TVQGPPathData data = path_.FPoints;
    // Points after index first are rotated by the arc's angle and moved to its centre. The point
    // at index first is left as it is.
    for (std::size_t i = static_cast<std::size_t>(first) + 1; i < data.Points.size(); ++i) {
      const double x = data.Points[i].X, y = data.Points[i].Y;
      data.Points[i] = {static_cast<float>(x * cphi - y * sphi + cx), static_cast<float>(x * sphi + y * cphi + cy)};
    }
    // Replaces the native path and sets the current point to the arc's end.
    path_.SetPathData(data);
  }

  TVQGPPath& path_;
  UString s_;
  std::size_t p_ = 0;
  mutable std::size_t q_ = 0;
};

void TVQGPPath::SetData(const UString& text) {
  // Clearing and parsing run in one update, and EndUpdate is still called when an exception passes
  // through.
  BeginUpdate();
  try {
    Clear();
    TVQGPPathParser(*this, text).Run();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}
