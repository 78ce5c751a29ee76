/*
 * Keeps the control in step with a document component as one of its viewers. Each change of the
 * source resolves the root element again, marks the bitmap stale and repaints. Painting either
 * draws the buffered bitmap, which Bitmap rebuilds on demand when it is stale, or renders the root
 * straight into the client area. Mouse release and mouse movement map client points through the
 * wrap rectangle, the tile fold and the placement matrix to the element under them, for click
 * events and cursor tracking.
 */
#include "svg/document/controls/vqsvgimage.h"

#include <cmath>

#include <QMouseEvent>
#include <QResizeEvent>

#include "platform/rtl.h"
#include "svg/document/controls/vqsvgcontrolexport.h"
#include "svg/document/vqsvgviewbox.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// NaN fails v >= 0 and becomes 0; for example 1.7 gives 1 and -0.2 gives 0.
float Clamp01(float v) { return !(v >= 0) ? 0 : (v > 1 ? 1 : v); }

std::uint32_t Side(float v) { return v > 0 ? static_cast<std::uint32_t>(std::nearbyint(v)) : 0; }

}  // namespace

TVQSVGImage::TVQSVGImage(QWidget* AOwner)
    : TVQCustomTransparentGraphicControl(AOwner), FTransform(std::make_unique<TVQTransform>()) {
  FTransform->OnChanged = [this](TObject*) { update(); };
  // The transform's shape rectangle is the client area as it is at the moment it is asked for.
  FTransform->OnGetShapeRect = [this](TObject*, TRectF& r) {
    r = {0, 0, static_cast<float>(width()), static_cast<float>(height())};
  };
  resize(100, 100);
  SetInterceptMouse(true);
}

TVQSVGImage::~TVQSVGImage() {
  // Leaves the document's viewer list first, so the document no longer holds this control as a
  // viewer.
  SetSVGDocument(nullptr);
  FTransform->OnChanged = nullptr;
  FTransform->OnGetShapeRect = nullptr;
}

TMatrix TVQSVGImage::GetAbsoluteMatrix() const { return ControlAbsoluteMatrix(this, FTransform->Matrix()); }

void TVQSVGImage::SetOpacity(float value) {
  value = Clamp01(value);
  if (value == FOpacity) return;
  FOpacity = value;
  update();
}

// ---- source --------------------------------------------------------------------------------------------

void TVQSVGImage::PictureChanged(bool sourceChanged) {
  // Only a source change resolves the root again; a settings change keeps the cached root pointer.
  if (sourceChanged) FSVGRoot = GetSVGRoot();
  FNeedBitmapUpdate = true;
  update();
}

void TVQSVGImage::SVGDocumentChanged(TObject*) { PictureChanged(true); }

void TVQSVGImage::SVGDocumentFreed(TObject* sender) {
  if (sender == FSVGDocument) {
    FSVGDocument = nullptr;  // it is going away: no need to leave its viewer list
    PictureChanged(true);
  }
}

void TVQSVGImage::SetSVGDocument(TVQSVGDocument* value) {
  if (SVGViewerSwitch(this, FSVGDocument, value)) PictureChanged(true);
}

void TVQSVGImage::SetSVGRootID(const UString& value) {
  if (value == FSVGRootID) return;
  FSVGRootID = value;
  PictureChanged(true);
}

TSVGGraphicElement* TVQSVGImage::GetSVGRoot() const {
  return SVGRootOf(FSVGDocument ? FSVGDocument->SVG() : nullptr, FSVGRootID);
}

// ---- picture settings ----------------------------------------------------------------------------------

void TVQSVGImage::SetWrapMode(TSVGImageWrapMode value) {
  if (value == FWrapMode) return;
  FWrapMode = value;
  PictureChanged(false);
}

void TVQSVGImage::SetScaleOriginal(float value) {
  value = ClampScaleFactor(value);
  if (value == FScaleOriginal) return;
  FScaleOriginal = value;
  PictureChanged(false);
}

void TVQSVGImage::SetQuality(int value) {
  // Clamped to 1..8 before the equality check, for example 0 gives 1 and 12 gives 8, so repeating
  // an out-of-range value changes nothing.
  value = value < 1 ? 1 : (value > 8 ? 8 : value);
  if (value == FQuality) return;
  FQuality = value;
  PictureChanged(false);
}

void TVQSVGImage::SetBuffered(bool value) {
  if (value == FBuffered) return;
  FBuffered = value;
  if (value) {
    PictureChanged(false);
  } else {
    FNeedBitmapUpdate = false;
    update();
  }
}

void TVQSVGImage::SetDrawElementInPlace(bool value) {
  if (value == FDrawElementInPlace) return;
  FDrawElementInPlace = value;
  PictureChanged(false);
}

bool TVQSVGImage::IsBuffered() const { return FBuffered || FOpacity < 1 || FWrapMode == iwTile; }

TVQGPBitmap* TVQSVGImage::Bitmap() {
  if (FNeedBitmapUpdate) UpdateBitmap();
  return FBitmap.get();
}

void TVQSVGImage::UpdateBitmap() {
  if (!FBitmap) FBitmap = std::make_unique<TVQGPBitmap>();
  // Without a root the bitmap is replaced by an empty one and the stale flag stays set, so the
  // next paint tries again.
  if (!FSVGRoot) {
    FBitmap = std::make_unique<TVQGPBitmap>();  // no picture: an empty bitmap
    return;
  }
  TSVGGraphicElement* content = FSVGRoot;
  // With in-place drawing the bounds come from the root's owner when that owner is a graphic
  // element.
  if (FDrawElementInPlace)
    if (auto* owner = dynamic_cast<TSVGGraphicElement*>(FSVGRoot->GetOwner())) content = owner;
  const TRectF c = content->GetBoundsRect(IdentityMatrix);
  const float cw = c.Right - c.Left, ch = c.Bottom - c.Top;
  // Each of these returns leaves FNeedBitmapUpdate set, so the bitmap is tried again on a later
  // call, for example once the control has a size.
  if (!IsBuffered() || width() == 0 || height() == 0 || !(cw != 0) || !(ch != 0)) return;
  FNeedBitmapUpdate = false;
  // The target starts from the client size times quality, for example 100x50 at quality 3 gives
  // 300x150, before the wrap mode and the scale shape it.
  const TSizeF size = RenderBitmapSize(FWrapMode, static_cast<float>(width() * FQuality),
                                       static_cast<float>(height() * FQuality), cw, ch, FScaleOriginal);
  FBitmap->SetSize(Side(size.cx), Side(size.cy));
  RenderBitmap(FBitmap.get());
}

void TVQSVGImage::RenderBitmap(TVQGPBitmap* bitmap) {
  DrawSVGToBitmap(bitmap, FSVGRoot, 2, true, FDrawElementInPlace);
}

// ---- painting ------------------------------------------------------------------------------------------

void TVQSVGImage::PaintControl() {
  std::unique_ptr<TVQGPCanvas> canvas(CreateGdiPCanvas());
  const TMatrix m = GetAbsoluteMatrix();
  // An identity matrix is not set on the canvas.
  if (!MatrixEqual(m, IdentityMatrix, 0)) canvas->SetMatrix(m);
  const TRectF area{0, 0, static_cast<float>(width()), static_cast<float>(height())};
  if (IsBuffered()) {
    // With quality above 1 the bitmap is larger than the area, and the canvas interpolation mode
    // is set for drawing it down.
    if (FQuality > 1) canvas->SetInterpolationMode(7);
    if (TVQGPBitmap* bitmap = Bitmap(); bitmap && bitmap->NativeImage())
      DrawImageWrapped(canvas.get(), bitmap, area, FOpacity, FWrapMode);
  } else if (FSVGRoot) {
    DrawSVGInRect(canvas.get(), FSVGRoot, area, FWrapMode, FScaleOriginal, FDrawElementInPlace);
  }
}

// A bitmap smaller than the control (at its quality) is rendered again; a smaller control keeps it.
void TVQSVGImage::resizeEvent(QResizeEvent* event) {
  TVQCustomTransparentGraphicControl::resizeEvent(event);
  // Only fit and stretch scale the bitmap to the control, and a pending update renders on the next
  // paint anyway. For example, a bitmap 200 wide with the control growing from 100 to 120 at
  // quality 2: 200 < 240, so it is rendered again.
  if ((FWrapMode == iwFit || FWrapMode == iwStretch) && !FNeedBitmapUpdate && FBitmap &&
      (static_cast<int>(FBitmap->GetWidth()) < width() * FQuality ||
       static_cast<int>(FBitmap->GetHeight()) < height() * FQuality))
    FNeedBitmapUpdate = true;
  update();
}

// ---- mouse ---------------------------------------------------------------------------------------------

TRectF TVQSVGImage::WrapRect() const {
  if (!FSVGRoot) return {};
  return GetSVGWrapRect(FSVGRoot, {0, 0, static_cast<float>(width()), static_cast<float>(height())}, FWrapMode,
                        FScaleOriginal);
}

TPointF TVQSVGImage::FoldIntoTile(TPointF pt, const TRectF& r) const {
  if (FWrapMode != iwTile) return pt;
  const float w = r.Right - r.Left, h = r.Bottom - r.Top;
  // Folds by truncation toward zero; with a tile 50 wide, x 130 becomes 30, while x -20 stays -20
  // because trunc(-0.4) is 0.
  if (w > 0) pt.X -= std::trunc(pt.X / w) * w;
  if (h > 0) pt.Y -= std::trunc(pt.Y / h) * h;
  return pt;
}

TSVGElement* TVQSVGImage::ElementAt(TPointF pt) {
  if (!FSVGRoot) return nullptr;
  const TRectF r = WrapRect();
  pt = FoldIntoTile(pt, r);
  std::unique_ptr<TVQGPCanvas> canvas(CreateGdiPCanvas());
  // The canvas carries the absolute matrix so that hit testing uses the same placement as
  // painting.
  canvas->SetMatrix(GetAbsoluteMatrix());
  const TMatrix m = SVGPlacementMatrix(FSVGRoot, r, FDrawElementInPlace);
  return FSVGRoot->ElementAtPos(m, canvas.get(), FindOptions, r, pt);
}

void TVQSVGImage::ClickAt(TPointF pt) {
  // In design mode, without a document or without a handler a click does nothing; a click on empty
  // space still reports nullptr.
  if (FDesigning || !FSVGDocument || !OnClickElement) return;
  OnClickElement(this, ElementAt(pt));
}

void TVQSVGImage::mouseReleaseEvent(QMouseEvent* event) {
  TVQCustomTransparentGraphicControl::mouseReleaseEvent(event);
  const QPointF p = event->position();
  ClickAt({static_cast<float>(p.x()), static_cast<float>(p.y())});
}

void TVQSVGImage::mouseMoveEvent(QMouseEvent* event) {
  TVQCustomTransparentGraphicControl::mouseMoveEvent(event);
  if (!CursorTracking || !FSVGRoot) return;
  const QPointF p = event->position();
  // Only a graphic element supplies a cursor; anything else, or no element, falls back through
  // unsetCursor.
  auto* element = dynamic_cast<TSVGGraphicElement*>(ElementAt({static_cast<float>(p.x()), static_cast<float>(p.y())}));
  if (element)
    setCursor(SVGCursorShape(element->GetCursor()));
  else
    unsetCursor();
}
