/*
 * Implements the geometry helpers declared in vqgraphics.h, the rectangle, position and transform
 * objects that notify their owners, and the number format they share. Rounding goes through
 * RoundToInt and tolerant comparison through SameFloat; the point and colour text conversions read
 * and write numbers only through GraphicsFormatSettings, which is built once on first use. Each
 * TVQTransform owns four TVQPosition objects whose OnChange all lead to MatrixChanged, which
 * rebuilds FMatrix from their current values and then fires OnChanged. When OnGetShapeRect is set,
 * MatrixChanged asks it for the rectangle to rotate about.
 */
#include "svg/graphics/vqgraphics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rounds half to even and keeps the result inside the 32-bit range (NaN gives 0).
std::int32_t RoundToInt(double v) {
  // NaN is caught first because converting NaN to an integer is undefined behaviour.
  if (std::isnan(v)) return 0;
  // Under the default rounding mode nearbyint rounds ties to even, so 2.5 gives 2 and 3.5 gives 4.
  double r = std::nearbyint(v);
  // Clamping before the cast avoids an undefined out-of-range conversion; 3e9 gives 2147483647.
  // The low bound is written as -2147483647 - 1 because the literal 2147483648 does not fit a
  // 32-bit int.
  if (r > 2147483647.0) return 2147483647;
  if (r < -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(r);
}

// The run-time's default comparison of two 32-bit floats.
bool SameFloat(float a, float b, float epsilon = 0) {
  // A zero epsilon becomes relative with a floor. For 1000 and 1000.05 it is 0.1, so the two count
  // as equal; near zero it stays 1e-4.
  if (epsilon == 0) epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-4f, 1e-4f);
  return a > b ? (a - b) <= epsilon : (b - a) <= epsilon;
}

// First code points of the runs of ten decimal digits above U+00FF in the BMP.
constexpr char16_t kDigitRuns[] = {
    0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6, 0x0C66, 0x0CE6,
    0x0D66, 0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0,
    0x1A80, 0x1A90, 0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900, 0xA9D0, 0xA9F0,
    0xAA50, 0xABF0, 0xFF10};

}  // namespace

const TFormatSettings& GraphicsFormatSettings() {
  // The lambda runs once; C++ initialises a function-local static only once, even with concurrent
  // callers.
  static const TFormatSettings settings = [] {
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    return fs;
  }();
  return settings;
}

bool IsDigitChar(char16_t ch) {
  // Up to 255 only ASCII digits count, so Latin-1 superscript digits do not.
  if (ch <= 255) return ch >= u'0' && ch <= u'9';
  // Each table entry covers its start and the nine code points after it. start + 10 is computed as
  // int, so the last entry does not wrap around.
  for (char16_t start : kDigitRuns)
    if (ch >= start && ch < start + 10) return true;
  return false;
}

// lastIndex is inclusive, and a negative value searches nothing and gives false.
bool CharInArray(char16_t ch, const char16_t* chars, int lastIndex) {
  for (int i = 0; i <= lastIndex; ++i)
    if (chars[i] == ch) return true;
  return false;
}

bool SameSingle(float a, float b) { return b >= a - 0.0001f && b <= a + 0.0001f; }

float DivideOrDefault(float dividend, float divisor, float defaultValue) {
  // Only an exact zero, including -0, selects the default; tiny divisors still divide.
  return divisor == 0 ? defaultValue : dividend / divisor;
}

UString ColorToText(std::int32_t color) {
  struct Named {
    std::int32_t value;
    const char16_t* name;
  };
  static constexpr Named kNames[] = {
      {0x000000, u"clBlack"},   {0x000080, u"clMaroon"}, {0x008000, u"clGreen"},
      {0x008080, u"clOlive"},   {0x800000, u"clNavy"},   {0x800080, u"clPurple"},
      {0x808000, u"clTeal"},    {0x808080, u"clGray"},   {0xC0C0C0, u"clSilver"},
      {0x0000FF, u"clRed"},     {0x00FF00, u"clLime"},   {0x00FFFF, u"clYellow"},
      {0xFF0000, u"clBlue"},    {0xFF00FF, u"clFuchsia"}, {0xFFFF00, u"clAqua"},
      {0xFFFFFF, u"clWhite"},   {0x1FFFFFFF, u"clNone"}, {0x20000000, u"clDefault"}};
  // Exact names are tried first, so 0 gives "clBlack" rather than "$00000000".
  for (const Named& n : kNames)
    if (n.value == color) return n.name;
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  UString s = u"$";
  auto u = static_cast<std::uint32_t>(color);
  // The nibbles go from high to low as eight hex digits, and negative values show their two's
  // complement: -1 gives "$FFFFFFFF".
  for (int shift = 28; shift >= 0; shift -= 4) s += kHex[(u >> shift) & 0xF];
  return s;
}

UString PointToText(TPointF point, const UString& format) {
  const TFormatSettings& fs = GraphicsFormatSettings();
  return u"(" + FormatFloat(format, point.X, fs) + u"," + FormatFloat(format, point.Y, fs) + u")";
}

TPointF TextToPoint(const UString& text) {
  // Cut at "," "(" ")": the first part is dropped, the next two are X and Y.
  UString parts[3];
  int part = 0;
  for (char16_t ch : text) {
    if (ch == u',' || ch == u'(' || ch == u')') {
      // The third separator ends the scan. For "(1.5, 2)", "1.5" lands in parts[1] and " 2" in
      // parts[2], and the closing ")" stops the loop.
      if (++part > 2) break;
      continue;
    }
    parts[part] += ch;
  }
  double x = 0, y = 0;
  const TFormatSettings& fs = GraphicsFormatSettings();
  // Too few separators leave a part empty, so the conversion fails and the result is (0, 0).
  if (!TryStrToFloat(Trim(parts[1]), x, fs) || !TryStrToFloat(Trim(parts[2]), y, fs)) return {0, 0};
  return {static_cast<float>(x), static_cast<float>(y)};
}

TPoint PointFToPoint(TPointF p) { return {RoundToInt(p.X), RoundToInt(p.Y)}; }

bool SamePoint(TPointF a, TPointF b) { return SameFloat(a.X, b.X) && SameFloat(a.Y, b.Y); }

void InflateRectF(TRectF& rect, float dx, float dy) {
  rect.Left -= dx;
  rect.Right += dx;
  rect.Top -= dy;
  rect.Bottom += dy;
}

TPointF InterpolatePoint(TPointF a, TPointF b, float t) {
  TPointF r;
  // An equal coordinate is copied as it is, so no rounding from (b - a) * t creeps in. A t outside
  // 0..1 extrapolates.
  r.X = a.X == b.X ? a.X : a.X + (b.X - a.X) * t;
  r.Y = a.Y == b.Y ? a.Y : a.Y + (b.Y - a.Y) * t;
  return r;
}

TRectF RectToRectF(const TRect& r) {
  return {static_cast<float>(r.Left), static_cast<float>(r.Top), static_cast<float>(r.Right),
          static_cast<float>(r.Bottom)};
}

TRect RectFToRect(const TRectF& r) {
  return {RoundToInt(r.Left), RoundToInt(r.Top), RoundToInt(r.Right), RoundToInt(r.Bottom)};
}

TPointF RectCenter(const TRectF& r) {
  return {r.Left + (r.Right - r.Left) / 2, r.Top + (r.Bottom - r.Top) / 2};
}

void CenterRectF(TRectF& r, const TRectF& bounds) {
  // The rect moves to the origin, then by the rounded half difference, then to the bounds'
  // top-left. Width 10 in bounds 0..25 gives an offset of 7.5, rounded to 8, so the rect ends at
  // 8..18.
  OffsetRectF(&r, -r.Left, -r.Top);
  OffsetRectF(&r, static_cast<float>(RoundToInt((bounds.Width() - r.Width()) / 2.0)),
              static_cast<float>(RoundToInt((bounds.Height() - r.Height()) / 2.0)));
  OffsetRectF(&r, bounds.Left, bounds.Top);
}

bool OffsetRectF(TRectF* rect, float dx, float dy) {
  if (rect == nullptr) return false;
  rect->Left += dx;
  rect->Right += dx;
  rect->Top += dy;
  rect->Bottom += dy;
  return true;
}

float FitRectF(TRectF& r, const TRectF& bounds, bool grow) {
  // A zero width or height returns 1 and leaves r unchanged, which also avoids dividing by zero.
  if (bounds.Width() * bounds.Height() == 0) return 1;
  // Taking the larger factor keeps both sides inside. A 200x100 rect in 100x100 bounds has ratio
  // 2, becomes 100x50 and is centred with a top offset of 25.
  float ratio = std::max(r.Width() / bounds.Width(), r.Height() / bounds.Height());
  if (ratio >= 1 || grow)
    r = {0, 0, r.Width() / ratio, r.Height() / ratio};
  else
    r = {0, 0, r.Width(), r.Height()};
  CenterRectF(r, bounds);
  return ratio;
}

TRectF NormalizedRectF(const TRectF& r) {
  TRectF n = r;
  NormalizeRectF(n);
  return n;
}

void NormalizeRectF(TRectF& r) {
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
}

void NormalizeRect(TRect& r) {
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
}

bool PointInPolygon(const TVQPoints& points, float x, float y) {
  bool inside = false;
  const std::size_t n = points.size();
  // j starts at the last point, so the first edge closes the polygon. With no points the loop
  // never runs, even though n - 1 wraps.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const TPointF& pi = points[i];
    const TPointF& pj = points[j];
    // The half-open y test never counts a horizontal edge and counts a shared vertex once. It also
    // guarantees pj.Y != pi.Y before the division.
    if (((pi.Y <= y && y < pj.Y) || (pj.Y <= y && y < pi.Y)) &&
        x < pi.X + (pj.X - pi.X) * (y - pi.Y) / (pj.Y - pi.Y))
      inside = !inside;
  }
  return inside;
}

// The B-spline weights at t = 0 are 1/6, 2/3, 1/6 and 0, so the curve only approaches the points.
// The Catmull-Rom weights give 0, 1, 0, 0 at t = 0 and 0, 0, 1, 0 at t = 1, so the curve passes
// through b and c.
double SplineBlend(int kind, double t) {
  const double s = 1 - t;
  switch (kind) {
    case 0: return s * s * s / 6;
    case 1: return t * t * (t / 2 - 1) + 2.0 / 3;
    case 2: return t * (t * s + 1) / 2 + 1.0 / 6;
    case 3: return t * t * t / 6;
    case 10: return -t * s * s / 2;
    case 11: return t * t * (3 * t - 5) / 2 + 1;
    case 12: return t * (t * (4 - 3 * t) + 1) / 2;
    case 13: return -t * t * s / 2;
    default: return 0;
  }
}

void SplinePoints(const TVQPoints& points, bool bSpline, TVQPoints& result, float step) {
  result.clear();
  if (points.size() < 2) return;
  TVQPoints q;
  q.reserve(points.size() + 2);
  // Repeating the first and last point gives every real segment a neighbour on each side: p0 p1 p2
  // becomes p0 p0 p1 p2 p2, and i runs over 1 and 2.
  q.push_back(points.front());
  q.insert(q.end(), points.begin(), points.end());
  q.push_back(points.back());
  const int base = bSpline ? 0 : 10;
  for (std::size_t i = 1; i + 2 < q.size(); ++i) {
    const TPointF& a = q[i - 1];
    const TPointF& b = q[i];
    const TPointF& c = q[i + 1];
    const TPointF& d = q[i + 2];
    double dist = std::hypot(double(c.X) - b.X, double(c.Y) - b.Y);
    // Coincident b and c give dt = step instead of a division by zero.
    if (dist == 0) dist = 1;
    // At most 100000 samples per segment, whatever its length.
    const double dt = std::max(step / dist, 1e-5);
    // A NaN step passes through std::max, because NaN < 1e-5 is false, and is caught here.
    if (!(dt > 0) || !std::isfinite(dt)) continue;  // no progress possible
    for (double t = 0; t <= 1; t += dt) {
      const double w0 = SplineBlend(base, t), w1 = SplineBlend(base + 1, t),
                   w2 = SplineBlend(base + 2, t), w3 = SplineBlend(base + 3, t);
      result.push_back({static_cast<float>(w0 * a.X + w1 * b.X + w2 * c.X + w3 * d.X),
                        static_cast<float>(w0 * a.Y + w1 * b.Y + w2 * c.Y + w3 * d.Y)});
    }
  }
}

// W is ignored.
float VectorLengthSqr(const TVector& v) { return v.X * v.X + v.Y * v.Y; }

TVector TransformVector(const TMatrix& m, const TVector& v) {
  // W scales the translation row: W = 0 maps a direction without translating it. The result's W is
  // always 1, and m13 and m23 are not used.
  return {v.X * m.m11 + v.Y * m.m21 + v.W * m.m31, v.X * m.m12 + v.Y * m.m22 + v.W * m.m32, 1};
}

TPointF TransformPoint(TPointF p, const TMatrix& m) {
  // The point is treated as (x, y, 1) with no perspective divide; m13, m23 and m33 are ignored.
  return {p.X * m.m11 + p.Y * m.m21 + m.m31, p.X * m.m12 + p.Y * m.m22 + m.m32};
}

float TransformedLength(const TMatrix& m, float d) {
  if (d == 0) return 0;
  // (0, d, 1) and (0, 0, 1) through the full matrix; the difference is the image of d.
  const double x1 = double(d) * m.m21 + m.m31, y1 = double(d) * m.m22 + m.m32;
  const double x0 = m.m31, y0 = m.m32;
  return static_cast<float>(std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)));
}

// This is an ordinary row-by-column product; with row vectors the result applies a first, then b.
TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b) {
  TMatrix r;
  r.m11 = a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31;
  r.m12 = a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32;
  r.m13 = a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33;
  r.m21 = a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31;
  r.m22 = a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32;
  r.m23 = a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33;
  r.m31 = a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31;
  r.m32 = a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32;
  r.m33 = a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33;
  return r;
}

bool MatrixEqual(const TMatrix& a, const TMatrix& b, float epsilon) {
  return SameFloat(a.m11, b.m11, epsilon) && SameFloat(a.m12, b.m12, epsilon) &&
         SameFloat(a.m13, b.m13, epsilon) && SameFloat(a.m21, b.m21, epsilon) &&
         SameFloat(a.m22, b.m22, epsilon) && SameFloat(a.m23, b.m23, epsilon) &&
         SameFloat(a.m31, b.m31, epsilon) && SameFloat(a.m32, b.m32, epsilon) &&
         SameFloat(a.m33, b.m33, epsilon);
}

bool IsIdentityMatrix(const TMatrix& m) {
  const TMatrix& i = IdentityMatrix;
  // The comparison is exact, with no tolerance.
  return m.m11 == i.m11 && m.m12 == i.m12 && m.m13 == i.m13 && m.m21 == i.m21 && m.m22 == i.m22 &&
         m.m23 == i.m23 && m.m31 == i.m31 && m.m32 == i.m32 && m.m33 == i.m33;
}

TMatrix CreateRotationMatrix(float angle) {
  // (1, 0) maps to (cos, sin), so a positive angle turns the x axis toward +y.
  const float c = static_cast<float>(std::cos(double(angle)));
  const float s = static_cast<float>(std::sin(double(angle)));
  TMatrix m;
  m.m11 = c;
  m.m12 = s;
  m.m21 = -s;
  m.m22 = c;
  m.m33 = 1;
  return m;
}

TMatrix RotateMatrixAround(TPointF center, float angle) {
  // The centre is moved to the origin, rotated, and moved back, in that order.
  return MatrixMultiply(MatrixMultiply(CreateTranslationMatrix(-center.X, -center.Y), CreateRotationMatrix(angle)),
                        CreateTranslationMatrix(center.X, center.Y));
}

TMatrix CreateScaleMatrix(float sx, float sy) {
  TMatrix m = IdentityMatrix;
  m.m11 = sx;
  m.m22 = sy;
  return m;
}

TMatrix CreateTranslationMatrix(float dx, float dy) {
  TMatrix m = IdentityMatrix;
  m.m31 = dx;
  m.m32 = dy;
  return m;
}

// ---- TVQCustomVQRect ------------------------------------------------------------------------

float TVQCustomVQRect::GetValue(int index) const {
  switch (index) {
    case 0: return FBoundsRect.Left;
    case 1: return FBoundsRect.Top;
    case 2: return FBoundsRect.Right;
    case 3: return FBoundsRect.Bottom;
    case 4: return FBoundsRect.Bottom - FBoundsRect.Top;
    default: return FBoundsRect.Right - FBoundsRect.Left;
  }
}

void TVQCustomVQRect::SetValue(int index, float value) {
  // An unchanged value sends no notification; for index 4 the current height is compared.
  if (GetValue(index) == value) return;
  switch (index) {
    case 0: FBoundsRect.Left = value; break;
    case 1: FBoundsRect.Top = value; break;
    case 2: FBoundsRect.Right = value; break;
    case 3: FBoundsRect.Bottom = value; break;
    // Setting the height moves Bottom and keeps Top.
    case 4: FBoundsRect.Bottom = FBoundsRect.Top + value; break;
    default: FBoundsRect.Right = FBoundsRect.Left + value; break;
  }
  Changed();
}

void TVQCustomVQRect::SetBoundsRect(const TRectF& r) {
  // Notifies always, even when r equals the current bounds.
  FBoundsRect = r;
  Changed();
}

void TVQCustomVQRect::MoveTo(float x, float y) {
  // Width and height are kept; an unchanged position sends no notification.
  if (FBoundsRect.Left == x && FBoundsRect.Top == y) return;
  const float w = FBoundsRect.Width(), h = FBoundsRect.Height();
  FBoundsRect = {x, y, x + w, y + h};
  Changed();
}

void TVQCustomVQRect::Translate(float dx, float dy) {
  if (dx != 0) {
    FBoundsRect.Left += dx;
    FBoundsRect.Right += dx;
  }
  if (dy != 0) {
    FBoundsRect.Top += dy;
    FBoundsRect.Bottom += dy;
  }
  // At most one notification per call, and none for a zero move.
  if (dx != 0 || dy != 0) Changed();
}

void TVQCustomVQRect::Scale(float dx, float dy) {
  // dx is the total growth split over both sides: Scale(10, 0) turns 0..100 into -5..105.
  FBoundsRect.Left -= dx / 2;
  FBoundsRect.Right += dx / 2;
  FBoundsRect.Top -= dy / 2;
  FBoundsRect.Bottom += dy / 2;
  Changed();
}

void TVQCustomVQRect::Assign(const TObject* source) {
  if (auto* r = dynamic_cast<const TVQCustomVQRect*>(source)) {
    FBoundsRect = r->FBoundsRect;
    Changed();
    return;
  }
  // Any other source type goes to the base class Assign.
  TVQPersistent::Assign(source);
}

void TVQCustomVQRect::Changed() {
  if (OnChange) OnChange(this);
}

// ---- TVQPosition ------------------------------------------------------------------------------

void TVQPosition::SetX(float value) {
  if (FX == value) return;
  FX = value;
  Changed();
}

void TVQPosition::SetY(float value) {
  if (FY == value) return;
  FY = value;
  Changed();
}

void TVQPosition::SetPoint(TPointF p) {
  // Unlike SetX and SetY, this notifies even when the point is unchanged.
  FX = p.X;
  FY = p.Y;
  Changed();
}

void TVQPosition::Assign(const TObject* source) {
  if (auto* p = dynamic_cast<const TVQPosition*>(source)) {
    // Going through SetPoint fires OnChange exactly once.
    SetPoint(p->GetPoint());
    return;
  }
  TVQPersistent::Assign(source);
}

// ---- TVQTransform ---------------------------------------------------------------------------

TVQTransform::TVQTransform()
    : FPosition(std::make_unique<TVQPosition>(TPointF{0, 0})),
      FScale(std::make_unique<TVQPosition>(TPointF{1, 1})),
      FSkew(std::make_unique<TVQPosition>(TPointF{0, 0})),
      FRotationCenter(std::make_unique<TVQPosition>(TPointF{0.5f, 0.5f})) {
  // All four positions share one handler, and the sender is ignored.
  auto rebuild = [this](TObject* sender) { MatrixChanged(sender); };
  FPosition->OnChange = rebuild;
  FScale->OnChange = rebuild;
  FSkew->OnChange = rebuild;
  FRotationCenter->OnChange = rebuild;
}

void TVQTransform::SetRotationAngle(float value) {
  if (FRotationAngle == value) return;
  FRotationAngle = value;
  MatrixChanged(this);
}

void TVQTransform::Assign(const TObject* source) {
  if (auto* t = dynamic_cast<const TVQTransform*>(source)) {
    if (t == this) return;
    // The fields are written directly (TVQTransform is a friend), so the matrix is rebuilt once
    // instead of once per changed value.
    FPosition->FX = t->FPosition->FX;
    FPosition->FY = t->FPosition->FY;
    FScale->FX = t->FScale->FX;
    FScale->FY = t->FScale->FY;
    FSkew->FX = t->FSkew->FX;
    FSkew->FY = t->FSkew->FY;
    FRotationCenter->FX = t->FRotationCenter->FX;
    FRotationCenter->FY = t->FRotationCenter->FY;
    MatrixChanged(this);
    return;
  }
  TVQPersistent::Assign(source);
}

void TVQTransform::MatrixChanged(TObject*) {
  TMatrix m = IdentityMatrix;
  m.m31 = FPosition->GetX();
  m.m32 = FPosition->GetY();
  // Skew is a shear: x' gains y * Skew.X, y' gains x * Skew.Y.
  m.m21 = FSkew->GetX();
  m.m12 = FSkew->GetY();
  m.m11 = FScale->GetX();
  m.m22 = FScale->GetY();
  if (FRotationAngle != 0) {
    // Degrees to radians: 90 becomes about 1.5708.
    const float radians = static_cast<float>(FRotationAngle * 0.017453292519943295);
    TMatrix rotation;
    // The rotation is about the shape's centre when the handler is set, otherwise about the
    // origin.
    if (OnGetShapeRect) {
      TRectF shape;
      OnGetShapeRect(this, shape);
      rotation = RotateMatrixAround(RectCenter(shape), radians);
    } else {
      rotation = CreateRotationMatrix(radians);
    }
    // Multiplying on the right applies the rotation after scale, skew and position.
    m = MatrixMultiply(m, rotation);
  }
  FMatrix = m;
  if (OnChanged) OnChanged(this);
}
