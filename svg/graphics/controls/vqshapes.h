// Shape controls: a transparent control that lets mouse hits fall through when asked, a
// shape with fill, stroke, opacity and transform that paints itself through the drawing
// layer, and a shape that draws path data fitted into the control in one of four wrap
// modes. Nested shapes compose their transforms through IVQGPControl.
#pragma once

#include <memory>

#include <QWidget>

#include "platform/classes.h"
#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdipimage.h"
#include "svg/graphics/vqgdippaint.h"
#include "svg/graphics/vqgraphics.h"
#include "svg/graphics/vqpathdata.h"

class QMouseEvent;

// Implemented by controls whose children take over their transform and opacity.
class IVQGPControl {
 public:
  virtual ~IVQGPControl() = default;
  virtual TMatrix GetAbsoluteMatrix() const = 0;
  virtual TMatrix GetMatrix() const = 0;
  virtual float GetOpacity() const = 0;
  virtual void SetOpacity(float value) = 0;
};

// A control's own matrix followed by its parent's absolute matrix, when the parent is a graphic
// control.
TMatrix ControlAbsoluteMatrix(const QWidget* control, const TMatrix& own);
// The bitmap's pixels as a 32-bit ARGB image.
QImage BitmapToQImage(TVQGPBitmap* bitmap);

// A control without a background of its own. Painting runs DoPainting, PaintControl and
// DoPaint in this order into a transparent buffer of the control's size, which is then
// laid over whatever lies below. Without InterceptMouse, mouse hits pass to what lies below.
class TVQCustomTransparentGraphicControl : public QWidget, public TObject {
 public:
  explicit TVQCustomTransparentGraphicControl(QWidget* AOwner = nullptr);
  ~TVQCustomTransparentGraphicControl() override;

  // A new canvas on the paint buffer (sized to the control); the caller owns it.
  TVQGPCanvas* CreateGdiPCanvas();
  bool GetInterceptMouse() const { return FInterceptMouse; }
  void SetInterceptMouse(bool value);
  // Design mode: hit tests always succeed and path shapes show a focus rectangle.
  bool GetDesigning() const { return FDesigning; }
  void SetDesigning(bool value);
  // The pixels of the last paint (ARGB, premultiplied as Qt keeps them).
  const QImage& LastPaint() const { return FLastPaint; }

  TNotifyEvent OnPaint;
  TNotifyEvent OnPainting;

 protected:
  virtual void DoPainting();
  virtual void PaintControl() {}
  virtual void DoPaint();
  // Whether a mouse event at the point (client coordinates) belongs to this control.
  virtual bool HitTest(int x, int y) { return FDesigning || FInterceptMouse; }

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

  bool FInterceptMouse = false;
  bool FDesigning = false;

 private:
  // Hands the event to the widget below this one; False when there is none.
  bool PassMouseEvent(QMouseEvent* event);
  void UpdateMouseTransparency();
  std::unique_ptr<TVQGPBitmap> FBuffer;
  QImage FLastPaint;
};

class TVQGPShape : public TVQCustomTransparentGraphicControl, public IVQGPControl {
 public:
  explicit TVQGPShape(QWidget* AOwner = nullptr);
  ~TVQGPShape() override;

  TVQGPBrush* GetFill() const { return FFill.get(); }
  void SetFill(const TVQGPBrush* value) { FFill->Assign(value); }
  TVQGPPen* GetStroke() const { return FStroke.get(); }
  void SetStroke(const TVQGPPen* value) { FStroke->Assign(value); }
  TVQTransform* GetTransform() const { return FTransform.get(); }
  void SetTransform(const TVQTransform* value) { FTransform->Assign(value); }
  float GetOpacity() const override { return FOpacity; }
  void SetOpacity(float value) override;
  bool GetClipChildren() const { return FClipChildren; }
  void SetClipChildren(bool value);

  TMatrix GetMatrix() const override { return FTransform->Matrix(); }
  // Own transform first, then the parent's absolute one when the parent is a shape control.
  TMatrix GetAbsoluteMatrix() const override;
  // The client rectangle, shrunk by max(pen thickness / 2, 1) when there is a pen.
  TRectF GetShapeRect() const;
  bool PointInObject(int x, int y) { return PointInObject(static_cast<float>(x), static_cast<float>(y)); }
  // The point in client coordinates lies on the control.
  virtual bool PointInObject(float x, float y);

 protected:
  virtual void PropertyChanged(TObject* sender);
  virtual void DoGetShapeRect(TObject* sender, TRectF& aRect);
  virtual void PaintShape(TVQGPCanvas* canvas, const TMatrix& matrix, float opacity) {}
  void PaintControl() override;
  bool HitTest(int x, int y) override;

 private:
  std::unique_ptr<TVQGPBrush> FFill;
  std::unique_ptr<TVQGPPen> FStroke;
  float FOpacity = 1;
  bool FClipChildren = false;
  std::unique_ptr<TVQTransform> FTransform;
};

enum TVQPathWrapMode { pwOriginal = 0, pwFit = 1, pwStretch = 2, pwTile = 3 };

class TVQGPCustomPath : public TVQGPShape {
 public:
  explicit TVQGPCustomPath(QWidget* AOwner = nullptr);
  ~TVQGPCustomPath() override;

  TVQPathData* GetData() const { return FData.get(); }
  void SetData(const TVQPathData* value) { FData->Assign(value); }
  TVQPathWrapMode GetWrapMode() const { return FWrapMode; }
  void SetWrapMode(TVQPathWrapMode value);
  // The data as placed in the control (rebuilt first when the size changed meanwhile,
  // as a hidden control gets no resize events).
  TVQPathData* Current();
  // Called after the properties were read from a stream.
  void Loaded() { UpdateCurrent(); }
  using TVQGPShape::PointInObject;

 protected:
  void PropertyChanged(TObject* sender) override;
  void PaintShape(TVQGPCanvas* canvas, const TMatrix& matrix, float opacity) override;
  bool PointInObject(float x, float y) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void DataChanged(TObject* sender);
  void UpdateCurrent();
  void EnsureCurrent();
  QSize FBuiltSize;
  std::unique_ptr<TVQPathData> FData;
  std::unique_ptr<TVQPathData> FCurrent;
  TVQPathWrapMode FWrapMode = pwStretch;
};

class TVQGPPathShape : public TVQGPCustomPath {
 public:
  using TVQGPCustomPath::TVQGPCustomPath;
};
