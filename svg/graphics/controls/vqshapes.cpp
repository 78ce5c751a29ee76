/*
 * Implements the transparent graphic control, the shape and the path shape. Each paint renders
 * into one offscreen bitmap that every canvas from CreateGdiPCanvas shares: the buffer is cleared,
 * OnPainting, PaintControl and OnPaint run, and the bitmap is copied to a QImage laid over what
 * lies below. Mouse events that fail HitTest are resent to the widget underneath. The path shape
 * keeps its data plus a placed copy, rebuilt for the control's size, transform and wrap mode,
 * which both painting and hit testing use.
 */
#include "svg/graphics/controls/vqshapes.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include "platform/rtl.h"

// ---- TVQCustomTransparentGraphicControl --------------------------------------------------------

TVQCustomTransparentGraphicControl::TVQCustomTransparentGraphicControl(QWidget* AOwner) : QWidget(AOwner) {
  // No background is filled and the paint is not marked opaque, so Qt paints the widgets beneath
  // first and the buffer's transparent pixels show them.
  setAutoFillBackground(false);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Both flags start false, so a bare control starts out transparent for the mouse.
  UpdateMouseTransparency();
}

TVQCustomTransparentGraphicControl::~TVQCustomTransparentGraphicControl() = default;

void TVQCustomTransparentGraphicControl::SetInterceptMouse(bool value) {
  FInterceptMouse = value;
  UpdateMouseTransparency();
}

void TVQCustomTransparentGraphicControl::SetDesigning(bool value) {
  FDesigning = value;
  UpdateMouseTransparency();
  update();
}

void TVQCustomTransparentGraphicControl::UpdateMouseTransparency() {
  // Qt's childAt and mouse delivery skip a widget with this attribute; it is set only while
  // neither designing nor intercepting.
  setAttribute(Qt::WA_TransparentForMouseEvents, !(FDesigning || FInterceptMouse));
}

TVQGPCanvas* TVQCustomTransparentGraphicControl::CreateGdiPCanvas() {
  const auto w = static_cast<std::uint32_t>(std::max(width(), 1));
  const auto h = static_cast<std::uint32_t>(std::max(height(), 1));
  if (!FBuffer) FBuffer = std::make_unique<TVQGPBitmap>();
  // The buffer is reused and resized only when missing or of another size, so every canvas made
  // during one paint draws into the same pixels.
  if (!FBuffer->NativeImage() || FBuffer->GetWidth() != w || FBuffer->GetHeight() != h) FBuffer->SetSize(w, h);
  return new TVQGPCanvas(FBuffer.get());
}

void TVQCustomTransparentGraphicControl::DoPainting() {
  if (OnPainting) OnPainting(this);
}

void TVQCustomTransparentGraphicControl::DoPaint() {
  if (OnPaint) OnPaint(this);
}

void TVQCustomTransparentGraphicControl::paintEvent(QPaintEvent*) {
  if (width() <= 0 || height() <= 0) return;
  {
    // The clearing canvas is destroyed at the end of this block, before the handlers make canvases
    // of their own.
    std::unique_ptr<TVQGPCanvas> canvas(CreateGdiPCanvas());
    canvas->Clear(0);  // the buffer starts transparent for every paint
  }
  DoPainting();
  PaintControl();
  DoPaint();
  // copy the buffer out and lay it over the background
  const QImage image = BitmapToQImage(FBuffer.get());
  FLastPaint = image;
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

bool TVQCustomTransparentGraphicControl::PassMouseEvent(QMouseEvent* event) {
  QWidget* parent = parentWidget();
  if (!parent) return false;
  const QPoint inParent = mapToParent(event->position().toPoint());
  // look past this control the way the window system would
  const bool wasTransparent = testAttribute(Qt::WA_TransparentForMouseEvents);
  // Being marked transparent for a moment makes childAt look past this control; the previous flag
  // is restored right after, whatever it was.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  QWidget* below = parent->childAt(inParent);
  setAttribute(Qt::WA_TransparentForMouseEvents, wasTransparent);
  // With no child below, the parent itself receives the event, so this returns true whenever there
  // is a parent.
  if (!below) below = parent;
  // E.g. a press at (90, 90) on a control placed at (50, 50) is (140, 140) in the parent and the
  // same in a sibling placed at the origin.
  const QPointF local = below->mapFrom(parent, inParent);
  QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
                   event->buttons(), event->modifiers());
  QCoreApplication::sendEvent(below, &copy);
  return true;
}

// An event that misses the control is resent to the widget below and not handled here; the
// release, double-click and move handlers follow the same rule.
void TVQCustomTransparentGraphicControl::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (!HitTest(p.x(), p.y()) && PassMouseEvent(event)) return;
  QWidget::mousePressEvent(event);
}

void TVQCustomTransparentGraphicControl::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (!HitTest(p.x(), p.y()) && PassMouseEvent(event)) return;
  QWidget::mouseReleaseEvent(event);
}

void TVQCustomTransparentGraphicControl::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (!HitTest(p.x(), p.y()) && PassMouseEvent(event)) return;
  QWidget::mouseDoubleClickEvent(event);
}

void TVQCustomTransparentGraphicControl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (!HitTest(p.x(), p.y()) && PassMouseEvent(event)) return;
  QWidget::mouseMoveEvent(event);
}

// ---- TVQGPShape -------------------------------------------------------------------------------------

TVQGPShape::TVQGPShape(QWidget* AOwner)
    : TVQCustomTransparentGraphicControl(AOwner),
      FFill(std::make_unique<TVQGPBrush>(nullptr, bkSolid, 0xFF0F0000)),
      FStroke(std::make_unique<TVQGPPen>(nullptr, bkSolid, 0xFF000000)),
      FTransform(std::make_unique<TVQTransform>()) {
  // Any change of fill, stroke or transform goes through PropertyChanged, which repaints and which
  // path shapes extend.
  FFill->OnChange = [this](TObject* s) { PropertyChanged(s); };
  FStroke->OnChange = [this](TObject* s) { PropertyChanged(s); };
  FTransform->OnChanged = [this](TObject* s) { PropertyChanged(s); };
  FTransform->OnGetShapeRect = [this](TObject* s, TRectF& r) { DoGetShapeRect(s, r); };
  resize(100, 100);
  // Shapes take the mouse by default, unlike the bare transparent control.
  SetInterceptMouse(true);
}

TVQGPShape::~TVQGPShape() {
  // The handlers capture this, so they are detached before the fill, stroke and transform,
  // destroyed after this body, can call them.
  FFill->OnChange = nullptr;
  FStroke->OnChange = nullptr;
  FTransform->OnChanged = nullptr;
  FTransform->OnGetShapeRect = nullptr;
}

void TVQGPShape::SetOpacity(float value) {
  if (value == FOpacity) return;
  // A NaN fails value >= 0 and becomes 0; 1.5 becomes 1 and -0.2 becomes 0.
  FOpacity = !(value >= 0) ? 0 : (value > 1 ? 1 : value);
  update();
}

void TVQGPShape::SetClipChildren(bool value) {
  if (value == FClipChildren) return;
  FClipChildren = value;
  update();
}

QImage BitmapToQImage(TVQGPBitmap* bitmap) {
  TVQGPBitmapData data;
  // Locks the whole bitmap for reading as 32-bit ARGB and copies row by row, as the bitmap's
  // stride may differ from the image's; the copy outlives the unlock.
  bitmap->LockBits({0, 0, static_cast<float>(bitmap->GetWidth()), static_cast<float>(bitmap->GetHeight())},
                   1 << ilfRead, {PixelFormat32bppARGB}, data);
  QImage image(static_cast<int>(data.Width), static_cast<int>(data.Height), QImage::Format_ARGB32);
  for (std::uint32_t y = 0; y < data.Height; ++y) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(data.Scan0) +
                                                            static_cast<std::ptrdiff_t>(y) * data.Stride);
    std::copy(src, src + data.Width, reinterpret_cast<std::uint32_t*>(image.scanLine(static_cast<int>(y))));
  }
  bitmap->UnlockBits(data);
  return image;
}

TMatrix ControlAbsoluteMatrix(const QWidget* control, const TMatrix& own) {
  // Recurses through graphic-control parents: an inner shape scaled by 2 inside one moved by 10 in
  // x takes (1, 1) to (2, 2) and then (12, 2).
  if (auto* parent = dynamic_cast<const IVQGPControl*>(control->parentWidget()))
    return MatrixMultiply(own, parent->GetAbsoluteMatrix());
  return own;
}

TMatrix TVQGPShape::GetAbsoluteMatrix() const { return ControlAbsoluteMatrix(this, FTransform->Matrix()); }

TRectF TVQGPShape::GetShapeRect() const {
  TRectF r{0, 0, static_cast<float>(width()), static_cast<float>(height())};
  if (FStroke->GetKind() != bkNone) {
    // Thickness 6 shrinks each side by 3; thickness 1 still shrinks it by 1.
    const float d = std::max(FStroke->GetThickness() / 2, 1.0f);
    InflateRectF(r, -d, -d);
  }
  return r;
}

void TVQGPShape::PropertyChanged(TObject*) { update(); }

void TVQGPShape::DoGetShapeRect(TObject*, TRectF& aRect) { aRect = GetShapeRect(); }

bool TVQGPShape::PointInObject(float x, float y) {
  // client coordinates against the client area
  const int ix = static_cast<int>(Trunc(x)), iy = static_cast<int>(Trunc(y));
  return ix >= 0 && iy >= 0 && ix < width() && iy < height();
}

bool TVQGPShape::HitTest(int x, int y) { return (FDesigning || FInterceptMouse) && PointInObject(x, y); }

void TVQGPShape::PaintControl() {
  // A fresh canvas on the shared buffer, with the fill and stroke as brush and pen; the absolute
  // matrix and opacity go to PaintShape.
  std::unique_ptr<TVQGPCanvas> canvas(CreateGdiPCanvas());
  canvas->SetBrush(FFill.get());
  canvas->SetPen(FStroke.get());
  canvas->TrySmoothingMode(2);
  PaintShape(canvas.get(), GetAbsoluteMatrix(), FOpacity);
}

// ---- TVQGPCustomPath ---------------------------------------------------------------------------------

TVQGPCustomPath::TVQGPCustomPath(QWidget* AOwner)
    : TVQGPShape(AOwner), FData(std::make_unique<TVQPathData>()), FCurrent(std::make_unique<TVQPathData>()) {
  FData->OnChanged = [this](TObject* s) { DataChanged(s); };
}

TVQGPCustomPath::~TVQGPCustomPath() { FData->OnChanged = nullptr; }

void TVQGPCustomPath::SetWrapMode(TVQPathWrapMode value) {
  if (value == FWrapMode) return;
  FWrapMode = value;
  UpdateCurrent();
  update();
}

void TVQGPCustomPath::DataChanged(TObject*) {
  UpdateCurrent();
  update();
}

void TVQGPCustomPath::PropertyChanged(TObject* sender) {
  // Only a transform change rebuilds the placed path; a fill or stroke change just repaints, so a
  // new pen width is placed only after a resize, Loaded or another rebuild.
  if (sender == GetTransform()) UpdateCurrent();
  TVQGPShape::PropertyChanged(sender);
}

void TVQGPCustomPath::resizeEvent(QResizeEvent* event) {
  TVQGPShape::resizeEvent(event);
  UpdateCurrent();
}

TVQPathData* TVQGPCustomPath::Current() {
  EnsureCurrent();
  return FCurrent.get();
}

void TVQGPCustomPath::EnsureCurrent() {
  // Current, PaintShape and PointInObject all call this, so none of them uses a path built for an
  // older size.
  if (FBuiltSize != size()) UpdateCurrent();
}

void TVQGPCustomPath::UpdateCurrent() {
  if (!FData || !FCurrent) return;
  FBuiltSize = size();
  if (FData->IsEmpty()) {
    FCurrent->Clear();
    return;
  }
  const TRectF R = GetShapeRect();
  // The data is copied and the own transform applied to the copy, so the placement below works on
  // transformed bounds.
  FCurrent->Assign(FData.get());
  const TMatrix& m = GetTransform()->Matrix();
  if (!IsIdentityMatrix(m)) FCurrent->ApplyMatrix(m);
  TRectF B = FCurrent->GetBounds();
  switch (FWrapMode) {
    case pwOriginal:
      break;
    case pwFit: {
      TRectF fitted = B;
      FitRectF(fitted, R, false);
      FCurrent->FitToRect(fitted);
      break;
    }
    case pwStretch:
      FCurrent->Translate(-B.Left, -B.Top);
      // a path without width or height keeps that side
      FCurrent->Scale(B.Width() != 0 ? R.Width() / B.Width() : 1, B.Height() != 0 ? R.Height() / B.Height() : 1);
      break;
    case pwTile:
      FCurrent->Translate(-B.Left, -B.Top);
      break;
  }
  if (GetStroke()->GetKind() != bkNone) {
    const float half = GetStroke()->GetThickness() / 2;
    // Every mode then shifts by half the pen width, without the minimum of 1 used by the shape
    // rectangle: with a 1-wide pen, 0..98 becomes 0.5..98.5.
    FCurrent->Translate(half, half);
  }
}

void TVQGPCustomPath::PaintShape(TVQGPCanvas* canvas, const TMatrix& matrix, float opacity) {
  EnsureCurrent();
  // The own transform is already in the placed path, so a shape whose absolute matrix equals it
  // draws with no canvas matrix; otherwise a non-identity absolute matrix is set.
  if (!MatrixEqual(matrix, GetTransform()->Matrix(), 0.00001f) && !IsIdentityMatrix(matrix)) canvas->SetMatrix(matrix);
  const TRectF client{0, 0, static_cast<float>(width()), static_cast<float>(height())};
  if (!FCurrent->IsEmpty()) {
    switch (FWrapMode) {
      case pwOriginal: {
        TVQGPCanvasSaveState* state = canvas->SaveState();
        // Original and Tile clip to the client area inside a saved state, so the clip ends with
        // this mode; Fit and Stretch draw unclipped.
        canvas->ClipRegion()->Combine(client, cmReplace);
        canvas->FillPath(*FCurrent, opacity);
        canvas->DrawPath(*FCurrent, opacity);
        canvas->RestoreState(state);
        break;
      }
      case pwFit:
      case pwStretch:
        canvas->FillPath(*FCurrent, opacity);
        canvas->DrawPath(*FCurrent, opacity);
        break;
      case pwTile: {
        TVQGPCanvasSaveState* state = canvas->SaveState();
        canvas->ClipRegion()->Combine(client, cmReplace);
        const TRectF B = FCurrent->GetBounds();
        const TRectF S = GetShapeRect();
        // a path without width (or height) is drawn once in that direction
        const std::int64_t columns = B.Width() > 0 ? Round(static_cast<Extended>(width()) / B.Width()) : 0;
        const std::int64_t rows = B.Height() > 0 ? Round(static_cast<Extended>(height()) / B.Height()) : 0;
        TVQPathData tile;
        for (std::int64_t c = 0; c <= columns; ++c)
          for (std::int64_t f = 0; f <= rows; ++f) {
            tile.Assign(FCurrent.get());
            // Tiles step by the tile width plus twice the shape rectangle's inset: with inset 1
            // and width 10 they are 12 apart, the first shifted by 1.
            tile.Translate((2 * S.Left + B.Width()) * static_cast<float>(c) + S.Left,
                           (2 * S.Top + B.Height()) * static_cast<float>(f) + S.Top);
            canvas->FillPath(tile, opacity);
            canvas->DrawPath(tile, opacity);
          }
        canvas->RestoreState(state);
        break;
      }
    }
  }
  if (FDesigning) canvas->DrawFocusRect({0.5f, 0.5f, client.Right - 0.5f, client.Bottom - 0.5f});
}

bool TVQGPCustomPath::PointInObject(float x, float y) {
  EnsureCurrent();
  // Design mode, an empty path and tiling test the client rectangle; otherwise only points inside
  // the placed path hit.
  if (FDesigning || FCurrent->IsEmpty() || FWrapMode == pwTile) return TVQGPShape::PointInObject(x, y);
  return FCurrent->PointInPath(x, y);
}
