// Device-independent geometry of the SVG library: points, rectangles, vectors and 3x3
// matrices, the spline sampler, and the persistent rectangle, position and transform
// objects with change notification.
//
// Matrices use row vectors: (x, y) maps to (x*m11 + y*m21 + m31, x*m12 + y*m22 + m32),
// and A x B as a transform applies A first, then B.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/classes.h"
#include "platform/rtl.h"
#include "platform/ustring.h"
#include "svg/graphics/vqpersistent.h"

struct TPointF {
  float X = 0;
  float Y = 0;
  friend bool operator==(const TPointF&, const TPointF&) = default;
};

struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  friend bool operator==(const TRectF&, const TRectF&) = default;
};

struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TVector {
  float X = 0;
  float Y = 0;
  float W = 0;
};

struct TMatrix {
  float m11 = 0, m12 = 0, m13 = 0;
  float m21 = 0, m22 = 0, m23 = 0;
  float m31 = 0, m32 = 0, m33 = 0;
};

inline constexpr TMatrix IdentityMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1};

using TVQPoints = std::vector<TPointF>;
using TVQPolygons = std::vector<TVQPoints>;

enum TVQCorner { crTopLeft = 0, crTopRight = 1, crBottomLeft = 2, crBottomRight = 3 };
using TVQCorners = std::bitset<4>;
inline TVQCorners VQCorners(std::initializer_list<TVQCorner> corners) {
  TVQCorners set;
  for (TVQCorner c : corners) set.set(c);
  return set;
}
inline const TVQCorners AllCorners{0xF};

enum TVQCornerType { ctRound = 0, ctBevel = 1, ctInnerRound = 2, ctInnerLine = 3 };

// The library's number format: "." as decimal separator whatever the user's locale.
// Every number that the geometry and the path data read or write goes through it.
const TFormatSettings& GraphicsFormatSettings();

// ---- Free functions ------------------------------------------------------------------------

// "0".."9" up to code 255; above that, the Unicode decimal-digit category.
bool IsDigitChar(char16_t ch);
// True when ch occurs in chars[0..lastIndex].
bool CharInArray(char16_t ch, const char16_t* chars, int lastIndex);
// True when B lies within [A - 0.0001, A + 0.0001].
bool SameSingle(float a, float b);
float DivideOrDefault(float dividend, float divisor, float defaultValue);
// Text of a 32-bit colour value: the name of a standard colour or "$" and eight hex digits.
UString ColorToText(std::int32_t color);
// "(" X "," Y ")" with each number formatted by the pattern.
UString PointToText(TPointF point, const UString& format);
// Reads "(x,y)"; (0, 0) when either number does not convert.
TPointF TextToPoint(const UString& text);
TPoint PointFToPoint(TPointF p);  // rounds half to even
// Both coordinates equal within max(1e-4 x the smaller magnitude, 1e-4).
bool SamePoint(TPointF a, TPointF b);
void InflateRectF(TRectF& rect, float dx, float dy);
TPointF InterpolatePoint(TPointF a, TPointF b, float t);
inline TRectF RectF(float left, float top, float right, float bottom) { return {left, top, right, bottom}; }
inline TRectF RectFFromPoints(TPointF topLeft, TPointF bottomRight) {
  return {topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y};
}
TRectF RectToRectF(const TRect& r);
TRect RectFToRect(const TRectF& r);  // rounds half to even
TPointF RectCenter(const TRectF& r);
// Moves r into the middle of bounds (integer offsets, rounded half to even).
void CenterRectF(TRectF& r, const TRectF& bounds);
// Moves all four sides; False and no change when rect is null.
bool OffsetRectF(TRectF* rect, float dx, float dy);
// Scales r to fit bounds (larger rects always shrink, smaller ones grow only with grow)
// and centres it; returns the ratio, 1 for bounds without area.
float FitRectF(TRectF& r, const TRectF& bounds, bool grow);
TRectF NormalizedRectF(const TRectF& r);
void NormalizeRectF(TRectF& r);
void NormalizeRect(TRect& r);
// Even-odd crossing test over the closed polygon; False for no points.
bool PointInPolygon(const TVQPoints& points, float x, float y);
// The four cubic basis weights: kinds 0..3 uniform B-spline, 10..13 Catmull-Rom.
double SplineBlend(int kind, double t);
// Samples a uniform cubic B-spline (bSpline) or a Catmull-Rom spline through points,
// about one sample per `step` units of chord length. result is rebuilt from empty.
void SplinePoints(const TVQPoints& points, bool bSpline, TVQPoints& result, float step);

inline TVector MakeVector(float x, float y, float w) { return {x, y, w}; }
inline TVector PointToVector(TPointF p, float w) { return {p.X, p.Y, w}; }
inline TPointF VectorToPoint(const TVector& v) { return {v.X, v.Y}; }
float VectorLengthSqr(const TVector& v);
TVector TransformVector(const TMatrix& m, const TVector& v);
TPointF TransformPoint(TPointF p, const TMatrix& m);
// Length of a vertical distance d after the full 3x3 transform m.
float TransformedLength(const TMatrix& m, float d);
TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b);
// All nine entries equal within epsilon (0: the default float tolerance).
bool MatrixEqual(const TMatrix& a, const TMatrix& b, float epsilon);
bool IsIdentityMatrix(const TMatrix& m);
TMatrix CreateRotationMatrix(float angle);  // radians
TMatrix RotateMatrixAround(TPointF center, float angle);
TMatrix CreateScaleMatrix(float sx, float sy);
TMatrix CreateTranslationMatrix(float dx, float dy);

// ---- Persistent rectangle --------------------------------------------------------------------

class TVQCustomVQRect : public TVQPersistent {
 public:
  TVQCustomVQRect() = default;
  explicit TVQCustomVQRect(const TRectF& r) : FBoundsRect(r) {}

  // 0 Left, 1 Top, 2 Right, 3 Bottom, 4 height, any other index width.
  virtual float GetValue(int index) const;
  virtual void SetValue(int index, float value);
  virtual void SetBoundsRect(const TRectF& r);
  // Moves the rect so that its top-left is (x, y).
  virtual void MoveTo(float x, float y);
  virtual void Translate(float dx, float dy);
  // Grows the rect about its centre by dx and dy (not a multiplication).
  virtual void Scale(float dx, float dy);
  void Assign(const TObject* source) override;
  UString ClassName() const override { return u"TVQCustomVQRect"; }

  const TRectF& GetBoundsRect() const { return FBoundsRect; }
  TNotifyEvent OnChange;

 protected:
  void Changed();
  TRectF FBoundsRect;
};

class TVQObjectVQRect : public TVQCustomVQRect {
 public:
  using TVQCustomVQRect::TVQCustomVQRect;
  float GetLeft() const { return GetValue(0); }
  void SetLeft(float v) { SetValue(0, v); }
  float GetTop() const { return GetValue(1); }
  void SetTop(float v) { SetValue(1, v); }
  float GetRight() const { return GetValue(2); }
  void SetRight(float v) { SetValue(2, v); }
  float GetBottom() const { return GetValue(3); }
  void SetBottom(float v) { SetValue(3, v); }
  UString ClassName() const override { return u"TVQObjectVQRect"; }
};

// ---- Position ---------------------------------------------------------------------------------

class TVQPosition : public TVQPersistent {
 public:
  explicit TVQPosition(TPointF defaultValue = {}) : FX(defaultValue.X), FY(defaultValue.Y), FDefaultValue(defaultValue) {}

  float GetX() const { return FX; }
  void SetX(float value);
  float GetY() const { return FY; }
  void SetY(float value);
  TPointF GetPoint() const { return {FX, FY}; }
  void SetPoint(TPointF p);  // always notifies
  TVector GetVector() const { return {FX, FY, 1}; }
  void SetVector(const TVector& v) { SetPoint({v.X, v.Y}); }
  TPointF DefaultValue() const { return FDefaultValue; }
  // X and Y go into a component stream only when they differ from the default.
  bool IsXStored() const { return FX != FDefaultValue.X; }
  bool IsYStored() const { return FY != FDefaultValue.Y; }
  // The stream property "Point": a text "(x,y)".
  void ReadPointProperty(const UString& text) { SetPoint(TextToPoint(text)); }
  void Assign(const TObject* source) override;
  UString ClassName() const override { return u"TVQPosition"; }

  TNotifyEvent OnChange;

 private:
  friend class TVQTransform;
  void Changed() {
    if (OnChange) OnChange(this);
  }
  float FX;
  float FY;
  TPointF FDefaultValue;
};

// ---- Transform ------------------------------------------------------------------------------

// Handler that fills aRect with the rectangle of the shape to rotate about.
using TVQGetRectEvent = std::function<void(TObject* sender, TRectF& aRect)>;

// A transform built from position, scale, skew (a shear) and a rotation in degrees:
// scale, skew and position first, rotation last.
class TVQTransform : public TVQPersistent {
 public:
  TVQTransform();
  ~TVQTransform() override = default;
  TVQTransform(const TVQTransform&) = delete;
  TVQTransform& operator=(const TVQTransform&) = delete;

  const TMatrix& Matrix() const { return FMatrix; }
  float GetRotationAngle() const { return FRotationAngle; }
  void SetRotationAngle(float value);
  TVQPosition* GetPosition() const { return FPosition.get(); }
  void SetPosition(const TVQPosition* value) { FPosition->Assign(value); }
  TVQPosition* GetScale() const { return FScale.get(); }
  void SetScale(const TVQPosition* value) { FScale->Assign(value); }
  TVQPosition* GetSkew() const { return FSkew.get(); }
  void SetSkew(const TVQPosition* value) { FSkew->Assign(value); }
  TVQPosition* GetRotationCenter() const { return FRotationCenter.get(); }
  void SetRotationCenter(const TVQPosition* value) { FRotationCenter->Assign(value); }
  // Copies position, scale, skew and rotation centre; keeps this transform's own angle.
  void Assign(const TObject* source) override;
  UString ClassName() const override { return u"TVQTransform"; }

  TNotifyEvent OnChanged;
  TVQGetRectEvent OnGetShapeRect;

 private:
  void MatrixChanged(TObject* sender);
  TMatrix FMatrix = IdentityMatrix;
  float FRotationAngle = 0;
  std::unique_ptr<TVQPosition> FPosition;
  std::unique_ptr<TVQPosition> FScale;
  std::unique_ptr<TVQPosition> FSkew;
  std::unique_ptr<TVQPosition> FRotationCenter;
};
