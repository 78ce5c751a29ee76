/*
 * Wraps a GDI+ graphics object in a canvas that owns its default brush, pen, font, string format
 * and clip region, plus any graphics objects that register with it. The native graphics handle is
 * made on first use, from the image if there is one and otherwise from the HDC, and the cached
 * settings are then pushed into it. Each setter caches its value and calls GDI+ only when the
 * value changes; RestoreCurrentState reads the values back so the cache matches the graphics
 * again. Public drawing calls use the canvas pen or brush when given null and hand off to Do*
 * workers. The workers skip paints of kind none and opacity at or below 0, and below full opacity
 * they draw with a clone of the paint.
 */
#include "svg/graphics/vqcanvas.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl.h"

namespace {

// Marked [[noreturn]] so that GetPixel, which must return a colour, can end in this call. Used by
// the pixel-level operations this canvas does not offer.
[[noreturn]] void InvalidCanvasOperation() {
  throw EInvalidGraphicOperation(U8("Ungültige Zeichenflächenoperation"));
}

// Runs the call with the paint itself at full opacity and with a prepared clone below.
template <class T, class F>
void WithPaint(T* paint, float opacity, F&& draw) {
  // The draw lambdas call Prepare on the paint they get, and Prepare takes the opacity. Below 1
  // only the clone is changed, so the caller's pen or brush keeps its state, and the unique_ptr
  // frees the clone even if the draw throws.
  if (opacity >= 1) {
    draw(paint);
    return;
  }
  std::unique_ptr<T> clone(static_cast<T*>(paint->Clone()));
  draw(clone.get());
}

}  // namespace

// ---- save state ------------------------------------------------------------------------------------

TVQGPCanvasSaveState::TVQGPCanvasSaveState(TVQGPCanvas* canvas)
    : FFill(new TVQGPBrush(canvas)), FStroke(new TVQGPPen(canvas)), FFont(new TVQGPFont(canvas)), FCanvas(canvas) {}

// Frees only the three paint copies; FCanvas is not owned.
TVQGPCanvasSaveState::~TVQGPCanvasSaveState() {
  delete FFill;
  delete FStroke;
  delete FFont;
}

// From a canvas this copies the three paints and takes a GDI+ save token. It then marks the slot
// as assigned, so SaveState will not hand it out again until it is restored. Any other source goes
// to the base class.
void TVQGPCanvasSaveState::Assign(const TObject* source) {
  auto* canvas = dynamic_cast<const TVQGPCanvas*>(source);
  if (!canvas) {
    TVQPersistent::Assign(source);
    return;
  }
  auto* c = const_cast<TVQGPCanvas*>(canvas);
  FFill->Assign(c->GetBrush());
  FStroke->Assign(c->GetPen());
  FFont->Assign(c->GetFont());
  // The paints are not part of the GDI+ graphics state, so they are copied above; the token covers
  // what GdipSaveGraphics keeps.
  FSaveState = c->SaveCurrentState();
  FAssigned = true;
}

// Clearing FAssigned first makes the slot reusable by the next SaveState. The paints go back
// before RestoreCurrentState, which also reloads the cached settings.
void TVQGPCanvasSaveState::AssignTo(TObject* dest) const {
  auto* canvas = dynamic_cast<TVQGPCanvas*>(dest);
  if (!canvas) {
    TVQPersistent::AssignTo(dest);
    return;
  }
  FAssigned = false;
  canvas->GetBrush()->Assign(FFill);
  canvas->GetPen()->Assign(FStroke);
  canvas->GetFont()->Assign(FFont);
  canvas->RestoreCurrentState(FSaveState);
}

// ---- construction ----------------------------------------------------------------------------------

TVQGPCanvas::TVQGPCanvas(TVQGPImage* image) : FImage(image ? image->NativeImage() : nullptr) { InitCanvas(); }

// The matrix starts as identity, which is what a fresh GDI+ graphics uses as its world transform,
// so FMatrix and the graphics agree before any SetMatrix.
void TVQGPCanvas::InitCanvas() {
  FBrush = new TVQGPBrush(this);
  FPen = new TVQGPPen(this);
  FFont = new TVQGPFont(this);
  FStringFormat = new TVQGPStringFormat(this);
  FClipRegion = new TVQGPCanvasRegion(this);
  FMatrix = IdentityMatrix;
}

// Save states are cleared first because they hold paint copies made for this canvas. The GDI+
// graphics is deleted last, and only if GetHandle ever created it.
TVQGPCanvas::~TVQGPCanvas() {
  FCanvasSaveData.clear();
  delete FPen;
  delete FFont;
  delete FBrush;
  delete FStringFormat;
  delete FClipRegion;
  FDestroying = true;
  // Every object still registered goes with the canvas, oldest first: an object is
  // registered before the parts it makes for itself, which leave the list when their
  // parent frees them.
  while (!FGPObjects.empty()) {
    // The object leaves the list before it is deleted. If it reports its removal while being
    // deleted, ObjectNotification finds nothing left to erase.
    TVQGPGraphicsObject* obj = FGPObjects.front();
    FGPObjects.erase(FGPObjects.begin());
    obj->ReleaseOwner(this);
    delete obj;
  }
  if (FHandle) GdipDeleteGraphics(FHandle);
}

// opInsert appends the object. Any other operation erases the first matching entry if there is
// one, and releases the owner even when the object was not found.
void TVQGPCanvas::ObjectNotification(TVQGPGraphicsObject* object, TVQGPOperation operation) {
  if (operation == opInsert) {
    FGPObjects.push_back(object);
    return;
  }
  auto it = std::find(FGPObjects.begin(), FGPObjects.end(), object);
  if (it != FGPObjects.end()) FGPObjects.erase(it);
  object->ReleaseOwner(this);
}

// With neither an image nor an HDC, CheckGPStatus(InvalidParameter) ends the call. ApplySettings
// then pushes values set before the handle existed, so they still take effect.
void* TVQGPCanvas::GetHandle() {
  if (!FHandle) {
    if (!FImage && !FHdc) CheckGPStatus(InvalidParameter);
    GpGraphics* g = nullptr;
    CheckGPStatus(FImage ? GdipGetImageGraphicsContext(FImage, &g) : GdipCreateFromHDC(FHdc, &g));
    FHandle = g;
    ApplySettings();
  }
  return FHandle;
}

void TVQGPCanvas::ApplySettings() {
  CheckGPStatus(GdipSetPixelOffsetMode(FHandle, FPixelOffsetMode));
  CheckGPStatus(GdipSetTextRenderingHint(FHandle, FTextRenderingHint));
  CheckGPStatus(GdipSetCompositingQuality(FHandle, FCompositingQuality));
  CheckGPStatus(GdipSetSmoothingMode(FHandle, FSmoothingMode));
  CheckGPStatus(GdipSetTextContrast(FHandle, FTextContrast));
  CheckGPStatus(GdipSetCompositingMode(FHandle, FCompositingMode));
  CheckGPStatus(GdipSetInterpolationMode(FHandle, FInterpolationMode));
  CheckGPStatus(GdipSetPageScale(FHandle, FPageScale));
}

// Bit flags: 1 creates the graphics, 8 the brush handle, 2 the font handle and 4 the pen handle.
// For example, flags 5 creates the graphics and then the pen handle. The graphics always comes
// first.
void TVQGPCanvas::RequiredState(int flags) {
  if (flags & 1) GetHandle();
  if (flags & 8) FBrush->GetHandle();
  if (flags & 2) FFont->GetHandle();
  if (flags & 4) FPen->GetHandle();
}

// ---- settings --------------------------------------------------------------------------------------

TSize TVQGPCanvas::TargetSize() const {
  // An HDC canvas, or a failed size query, gives an empty size.
  std::uint32_t w = 0, h = 0;
  if (!FImage || GdipGetImageWidth(FImage, &w) != Ok || GdipGetImageHeight(FImage, &h) != Ok) return {};
  return {static_cast<int>(w), static_cast<int>(h)};
}

// The value is not compared with the old one, so it is always stored and pushed. FMatrix must
// match the graphics because DoDrawPath uses it to measure paths in device space.
void TVQGPCanvas::SetMatrix(const TMatrix& value) {
  FMatrix = value;
  TGPMatrixHolder m(MatrixToGPMatrix(value));
  CheckGPStatus(GdipSetWorldTransform(NativeGraphics(), m.m));
}

// Like the setters that follow, this relies on the cached field matching the graphics. A stale
// cache would skip a needed call, which is why RestoreCurrentState rereads every field.
void TVQGPCanvas::SetCompositingMode(TVQGPCompositingMode value) {
  if (value == FCompositingMode) return;
  FCompositingMode = value;
  CheckGPStatus(GdipSetCompositingMode(NativeGraphics(), value));
}

void TVQGPCanvas::SetTextRenderingHint(TVQGPTextRenderingHint value) {
  if (value == FTextRenderingHint) return;
  FTextRenderingHint = value;
  CheckGPStatus(GdipSetTextRenderingHint(NativeGraphics(), value));
}

void TVQGPCanvas::SetTextContrast(TVQGPTextContrast value) {
  if (value == FTextContrast) return;
  FTextContrast = value;
  CheckGPStatus(GdipSetTextContrast(NativeGraphics(), value));
}

void TVQGPCanvas::SetPageScale(float value) {
  if (value == FPageScale) return;
  FPageScale = value;
  CheckGPStatus(GdipSetPageScale(NativeGraphics(), value));
}

void TVQGPCanvas::SetCompositingQuality(std::uint8_t value) {
  if (value == FCompositingQuality) return;
  FCompositingQuality = value;
  CheckGPStatus(GdipSetCompositingQuality(NativeGraphics(), value));
}

void TVQGPCanvas::SetInterpolationMode(std::uint8_t value) {
  if (value == FInterpolationMode) return;
  FInterpolationMode = value;
  CheckGPStatus(GdipSetInterpolationMode(NativeGraphics(), value));
}

// On failure the graphics goes back to the cached mode and the cache is left alone. Only an
// accepted mode is cached.
bool TVQGPCanvas::TrySmoothingMode(int mode) {
  GpGraphics* g = NativeGraphics();
  if (GdipSetSmoothingMode(g, mode) != Ok) {
    GdipSetSmoothingMode(g, FSmoothingMode);
    return false;
  }
  FSmoothingMode = static_cast<std::uint8_t>(mode);
  return true;
}

float TVQGPCanvas::PixelsPerInchX() {
  float v = 0;
  CheckGPStatus(GdipGetDpiX(NativeGraphics(), &v));
  return v;
}

float TVQGPCanvas::PixelsPerInchY() {
  float v = 0;
  CheckGPStatus(GdipGetDpiY(NativeGraphics(), &v));
  return v;
}

// Each edge is rounded separately; for example, clip bounds 10.4..20.6 give 10..21.
TRect TVQGPCanvas::GetClipRect() {
  const TRectF r = FClipRegion->GetBounds();
  return {static_cast<std::int32_t>(Round(r.Left)), static_cast<std::int32_t>(Round(r.Top)),
          static_cast<std::int32_t>(Round(r.Right)), static_cast<std::int32_t>(Round(r.Bottom))};
}

// aColor is ARGB; 0 leaves every pixel fully transparent, as the tests rely on.
void TVQGPCanvas::Clear(TVQGPColor aColor) { CheckGPStatus(GdipGraphicsClear(NativeGraphics(), aColor)); }

// ---- state -----------------------------------------------------------------------------------------

std::uint32_t TVQGPCanvas::SaveCurrentState() {
  std::uint32_t s = 0;
  CheckGPStatus(GdipSaveGraphics(NativeGraphics(), &s));
  return s;
}

// The restored graphics may differ from every cached field, so they are all reloaded before any
// setter compares against them.
void TVQGPCanvas::RestoreCurrentState(std::uint32_t state) {
  CheckGPStatus(GdipRestoreGraphics(NativeGraphics(), state));
  ReadGraphicsState();
}

// The world transform is read into a temporary GDI+ matrix, which the holder frees when the
// function ends.
void TVQGPCanvas::ReadGraphicsState() {
  GpGraphics* g = NativeGraphics();
  int v = 0;
  CheckGPStatus(GdipGetPixelOffsetMode(g, &v));
  FPixelOffsetMode = static_cast<std::uint8_t>(v);
  CheckGPStatus(GdipGetTextRenderingHint(g, &v));
  FTextRenderingHint = static_cast<TVQGPTextRenderingHint>(v);
  CheckGPStatus(GdipGetCompositingQuality(g, &v));
  FCompositingQuality = static_cast<std::uint8_t>(v);
  CheckGPStatus(GdipGetSmoothingMode(g, &v));
  FSmoothingMode = static_cast<std::uint8_t>(v);
  std::uint32_t contrast = 0;
  CheckGPStatus(GdipGetTextContrast(g, &contrast));
  FTextContrast = static_cast<TVQGPTextContrast>(contrast);
  CheckGPStatus(GdipGetCompositingMode(g, &v));
  FCompositingMode = static_cast<TVQGPCompositingMode>(v);
  CheckGPStatus(GdipGetInterpolationMode(g, &v));
  FInterpolationMode = static_cast<std::uint8_t>(v);
  CheckGPStatus(GdipGetPageScale(g, &FPageScale));
  CheckGPStatus(GdipGetPageUnit(g, &v));
  FPageUnit = static_cast<TVQGPUnit>(v);
  GpMatrix* m = nullptr;
  CheckGPStatus(GdipCreateMatrix(&m));
  TGPMatrixHolder holder(m);
  CheckGPStatus(GdipGetWorldTransform(g, m));
  FMatrix = GPMatrixToMatrix(m);
}

// Slots are pooled. The first unassigned one is reused, and otherwise a new one is made and kept
// in FCanvasSaveData. The canvas owns the returned pointer. Nested saves work because each
// assigned slot is skipped until restored.
TVQGPCanvasSaveState* TVQGPCanvas::SaveState() {
  for (auto& s : FCanvasSaveData) {
    if (!s->Assigned()) {
      s->Assign(this);
      return s.get();
    }
  }
  std::unique_ptr<TVQGPCanvasSaveState> s(CreateSaveState());
  s->Assign(this);
  FCanvasSaveData.push_back(std::move(s));
  return FCanvasSaveData.back().get();
}

// Only states from this canvas's pool are restored; any other pointer is ignored. Assign sends the
// state to AssignTo, which frees the slot.
void TVQGPCanvas::RestoreState(TVQGPCanvasSaveState* state) {
  for (auto& s : FCanvasSaveData) {
    if (s.get() == state) {
      Assign(state);
      return;
    }
  }
}

// Between canvases only the fields and owned objects are copied here; the GDI+ setters are not
// called. Assigning a canvas to itself does nothing.
void TVQGPCanvas::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TVQGPCanvas*>(source)) {
    if (src == this) return;
    FPixelOffsetMode = src->FPixelOffsetMode;
    FTextRenderingHint = src->FTextRenderingHint;
    FCompositingQuality = src->FCompositingQuality;
    FMatrix = src->FMatrix;
    FSmoothingMode = src->FSmoothingMode;
    FTextContrast = src->FTextContrast;
    FCompositingMode = src->FCompositingMode;
    FInterpolationMode = src->FInterpolationMode;
    FPageScale = src->FPageScale;
    FPageUnit = src->FPageUnit;
    FPenPos = src->FPenPos;
    FClipRegion->Assign(src->FClipRegion);
    FStringFormat->Assign(src->FStringFormat);
    FPen->Assign(src->FPen);
    FFont->Assign(src->FFont);
    FBrush->Assign(src->FBrush);
    return;
  }
  if (auto* state = dynamic_cast<const TVQGPCanvasSaveState*>(source)) {
    state->AssignTo(this);
    return;
  }
  TVQPersistent::Assign(source);
}

// ---- drawing -------------------------------------------------------------------------------------

TVQGPPath* TVQGPCanvas::TempPath() { return new TVQGPPath(this); }

void TVQGPCanvas::DrawPath(TVQGPPath* APath, float AOpacity, TVQGPPen* ABrush) {
  DoDrawPath(APath, ABrush ? ABrush : FPen, AOpacity);
}

// The path data is turned into a temporary GDI+ path, which is freed when the call returns.
void TVQGPCanvas::DrawPath(const TVQPathData& APath, float AOpacity, TVQGPPen* ABrush) {
  std::unique_ptr<TVQGPPath> path(TempPath());
  path->Assign(&APath);
  DrawPath(path.get(), AOpacity, ABrush);
}

void TVQGPCanvas::FillPath(TVQGPPath* APath, float AOpacity, TVQGPBrush* ABrush) {
  DoFillPath(APath, ABrush ? ABrush : FBrush, AOpacity);
}

void TVQGPCanvas::FillPath(const TVQPathData& APath, float AOpacity, TVQGPBrush* ABrush) {
  GetHandle();
  std::unique_ptr<TVQGPPath> path(TempPath());
  path->Assign(&APath);
  FillPath(path.get(), AOpacity, ABrush);
}

void TVQGPCanvas::DrawLine(TPointF APt1, TPointF APt2, float AOpacity, TVQGPPen* ABrush) {
  DoDrawLine(APt1, APt2, ABrush ? ABrush : FPen, AOpacity);
}

// The rectangle is normalized so that Left <= Right and Top <= Bottom before it is drawn.
// WithPaint hands DoDrawRect either the pen itself or its clone.
void TVQGPCanvas::DrawRect(const TRectF& ARect, float XRadius, float YRadius, TVQCorners ACorners, float AOpacity,
                           TVQGPPen* ABrush, TVQCornerType ACornerType) {
  TVQGPPen* pen = ABrush ? ABrush : FPen;
  if (pen->GetKind() == bkNone || AOpacity <= 0) return;
  GetHandle();
  const TRectF r = NormalizedRectF(ARect);
  WithPaint(pen, AOpacity, [&](TVQGPPen* p) { DoDrawRect(r, XRadius, YRadius, ACorners, AOpacity, p, ACornerType); });
}

// A rounded path is used only when some radius is non-zero and at least one corner is chosen;
// otherwise a plain rectangle is filled.
void TVQGPCanvas::FillRect(const TRectF& ARect, float XRadius, float YRadius, TVQCorners ACorners, float AOpacity,
                           TVQGPBrush* ABrush, TVQCornerType ACornerType) {
  TVQGPBrush* brush = ABrush ? ABrush : FBrush;
  if (brush->GetKind() == bkNone || AOpacity <= 0) return;
  GetHandle();
  const TRectF r = NormalizedRectF(ARect);
  if ((XRadius != 0 || YRadius != 0) && ACorners.any())
    DoFillRect(r, XRadius, YRadius, ACorners, AOpacity, brush, ACornerType);
  else
    DoFillRectangle(r, brush, AOpacity);
}

// The pen is temporary. sdDash at width 1 gives 3-pixel dashes with 1-pixel gaps.
void TVQGPCanvas::DrawDashRect(const TRectF& ARect, float XRadius, float YRadius, TVQCorners ACorners, float AOpacity,
                               TVQGPColor AColor) {
  std::unique_ptr<TVQGPPen> pen(new TVQGPPen(this, bkSolid, AColor));
  pen->SetThickness(1);
  pen->SetDash(sdDash);
  DrawRect(ARect, XRadius, YRadius, ACorners, AOpacity, pen.get(), ctRound);
}

void TVQGPCanvas::DrawFocusRect(const TRectF& rect) { DrawDashRect(rect, 0, 0, TVQCorners(), 1, 0xFF808080); }

void TVQGPCanvas::DrawEllipse(const TRectF& ARect, float AOpacity, TVQGPPen* ABrush) {
  DoDrawEllipse(ARect, ABrush ? ABrush : FPen, AOpacity);
}

void TVQGPCanvas::FillEllipse(const TRectF& ARect, float AOpacity, TVQGPBrush* ABrush) {
  DoFillEllipse(ARect, ABrush ? ABrush : FBrush, AOpacity);
}

// The fill comes first so the outline is painted over its edge.
void TVQGPCanvas::Ellipse(float X1, float Y1, float X2, float Y2, float Opacity) {
  const TRectF r = NormalizedRectF({X1, Y1, X2, Y2});
  FillEllipse(r, Opacity, FBrush);
  DrawEllipse(r, Opacity, FPen);
}

void TVQGPCanvas::FillText(const TRectF& ARect, const UString& AText, TVQGPStringFormat* StringFormat,
                           TVQGPFont* Font, float AOpacity) {
  DoFillText(ARect, AText, AOpacity, Font, StringFormat);
}

// These settings stay on the shared FStringFormat and affect later calls that use it.
void TVQGPCanvas::FillText(const TRectF& ARect, const UString& AText, bool WordWrap, float AOpacity,
                           TVQGPFillTextFlags, TVQGPStringAlignment ATextAlign, TVQGPStringAlignment AVTextAlign) {
  FStringFormat->SetAlign(ATextAlign);
  FStringFormat->SetLineAlign(AVTextAlign);
  FStringFormat->SetTrimming(WordWrap ? stWord : stNone);
  FillText(ARect, AText, FStringFormat, FFont, AOpacity);
}

void TVQGPCanvas::MeasureText(TRectF& ARect, const UString& AText, TVQGPStringFormat* StringFormat, TVQGPFont* Font) {
  DoMeasureText(ARect, AText, Font, StringFormat);
}

void TVQGPCanvas::MeasureText(TRectF& ARect, const UString& AText, bool WordWrap, TVQGPFillTextFlags,
                              TVQGPStringAlignment ATextAlign, TVQGPStringAlignment AVTextAlign) {
  FStringFormat->SetAlign(ATextAlign);
  FStringFormat->SetLineAlign(AVTextAlign);
  FStringFormat->SetTrimming(WordWrap ? stWord : stNone);
  MeasureText(ARect, AText, FStringFormat, FFont);
}

float TVQGPCanvas::TextWidth(const UString& AText) { return TextExtentF(AText).cx; }

// The typographic format measures without the padding GDI+ adds in its default format.
float TVQGPCanvas::TextWidthTight(const UString& AText) {
  std::unique_ptr<TVQGPStringFormat> format(TVQGPStringFormat::GenericTypographic());
  TRectF r{};
  MeasureText(r, AText, format.get(), FFont);
  return r.Width();
}

// An empty layout rectangle leaves the measured text unbounded.
TSizeF TVQGPCanvas::TextExtentF(const UString& AText) {
  TRectF r{};
  MeasureText(r, AText, false, 0, saLeading, saCenter);
  return {r.Width(), r.Height()};
}

TSize TVQGPCanvas::TextExtent(const UString& AText) {
  const TSizeF s = TextExtentF(AText);
  return {static_cast<int>(Round(s.cx)), static_cast<int>(Round(s.cy))};
}

// The source is the whole image, in pixels.
void TVQGPCanvas::DrawImage(TVQGPImage* Image, const TRectF& aRect, float Opacity) {
  const float w = static_cast<float>(Image->GetWidth()), h = static_cast<float>(Image->GetHeight());
  DoDrawImage(Image, NormalizedRectF(aRect), {0, 0, w, h}, uPixel, Opacity);
}

void TVQGPCanvas::DrawImage(TVQGPImage* Image, int X, int Y, float Opacity) {
  const float w = static_cast<float>(Image->GetWidth()), h = static_cast<float>(Image->GetHeight());
  const float x = static_cast<float>(X), y = static_cast<float>(Y);
  DoDrawImage(Image, {x, y, x + w, y + h}, {0, 0, w, h}, uPixel, Opacity);
}

void TVQGPCanvas::DrawImage(TVQGPImage* Image, const TRectF& DstRect, const TRectF& SrcRect, float Opacity,
                            TVQGPUnit SrcUnit) {
  DoDrawImage(Image, NormalizedRectF(DstRect), NormalizedRectF(SrcRect), SrcUnit, Opacity);
}

// Below full opacity, an image attributes object with an adjusted colour matrix goes to GDI+; at
// full opacity null is passed.
void TVQGPCanvas::DrawImagePoints(TVQGPImage* Image, const TPointF (&DstPoints)[3], const TRectF& SrcRect,
                                  float Opacity, TVQGPUnit SrcUnit) {
  if (Opacity <= 0) return;
  const GpPointF pts[3] = {{DstPoints[0].X, DstPoints[0].Y}, {DstPoints[1].X, DstPoints[1].Y},
                           {DstPoints[2].X, DstPoints[2].Y}};
  std::unique_ptr<TVQGPImageAttributes> attr;
  if (Opacity < 1) {
    attr = std::make_unique<TVQGPImageAttributes>();
    TVQGPColorMatrix m = TVQGPColorMatrix::Identity();
    m.At(4, 4) = Opacity;
    attr->SetColorAdjustments(catBitmap, m);
  }
  CheckGPStatus(GdipDrawImagePointsRect(NativeGraphics(), Image->NativeImage(), pts, SrcRect.Left, SrcRect.Top,
                                        SrcRect.Width(), SrcRect.Height(), static_cast<GpUnit>(SrcUnit),
                                        attr ? attr->NativeAttributes() : nullptr));
}

// ---- workers ---------------------------------------------------------------------------------------

void TVQGPCanvas::DoDrawEllipse(const TRectF& R, TVQGPPen* pen, float opacity) {
  // Prepare gets the normalized bounds, so the paint is fitted to the shape being drawn.
  if (pen->GetKind() == bkNone || opacity <= 0) return;
  GpGraphics* g = NativeGraphics();
  const TRectF r = NormalizedRectF(R);
  WithPaint(pen, opacity, [&](TVQGPPen* p) {
    p->Prepare(r, opacity);
    CheckGPStatus(GdipDrawEllipse(g, p->NativePen(), r.Left, r.Top, r.Width(), r.Height()));
  });
}

void TVQGPCanvas::DoFillEllipse(const TRectF& R, TVQGPBrush* brush, float opacity) {
  if (brush->GetKind() == bkNone || opacity <= 0) return;
  GpGraphics* g = NativeGraphics();
  WithPaint(brush, opacity, [&](TVQGPBrush* b) {
    b->Prepare(R, opacity);
    CheckGPStatus(GdipFillEllipse(g, b->NativeBrush(), R.Left, R.Top, R.Width(), R.Height()));
  });
}

void TVQGPCanvas::DoDrawLine(TPointF p1, TPointF p2, TVQGPPen* pen, float opacity) {
  if (pen->GetKind() == bkNone || opacity <= 0) return;
  GpGraphics* g = NativeGraphics();
  WithPaint(pen, opacity, [&](TVQGPPen* p) {
    p->Prepare({p1.X, p1.Y, p2.X, p2.Y}, opacity);
    CheckGPStatus(GdipDrawLine(g, p->NativePen(), p1.X, p1.Y, p2.X, p2.Y));
  });
}

namespace {

// A gradient whose stops were all removed paints nothing (SVG: a gradient without stops is "none").
bool GradientWithoutStops(TVQGPBrushKind kind, TVQGPBrush* brush) {
  return kind == bkGradient && brush->GetGradient()->Points()->Count() == 0;
}

}  // namespace

// For example, bounds of 0.2 by 0.2 under a scale of 10 span 2 by 2 device pixels and are drawn.
// At identity they are skipped unless the start cap is round or square and the thickness is at
// least 1.
void TVQGPCanvas::DoDrawPath(TVQGPPath* path, TVQGPPen* pen, float opacity) {
  if (pen->GetKind() == bkNone || opacity <= 0) return;
  if (GradientWithoutStops(pen->GetKind(), pen->GetBrush())) return;
  GpGraphics* g = NativeGraphics();
  const TRectF b = path->GetBounds();
  // The size test is made in device space: a small path under a large world scale is drawn.
  const TPointF c[4] = {TransformPoint({b.Left, b.Top}, FMatrix), TransformPoint({b.Right, b.Top}, FMatrix),
                        TransformPoint({b.Right, b.Bottom}, FMatrix), TransformPoint({b.Left, b.Bottom}, FMatrix)};
  float minX = c[0].X, maxX = c[0].X, minY = c[0].Y, maxY = c[0].Y;
  for (const TPointF& p : c) {
    minX = std::min(minX, p.X);
    maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y);
    maxY = std::max(maxY, p.Y);
  }
  // Round and square caps give a path of no length a dot of the pen's width.
  const bool dots = (pen->GetStartCap() == lcRound || pen->GetStartCap() == lcSquare) && pen->GetThickness() >= 1;
  // Only the start cap decides whether a tiny path is kept.
  if (maxX - minX < 1 && maxY - minY < 1 && !dots) return;
  WithPaint(pen, opacity, [&](TVQGPPen* p) {
    p->Prepare(b, opacity);
    CheckGPStatus(GdipDrawPath(g, p->NativePen(), path->NativePath()));
  });
}

// An empty path, or bounds of zero width or height, paints nothing, so filling a straight
// horizontal line does nothing.
void TVQGPCanvas::DoFillPath(TVQGPPath* path, TVQGPBrush* brush, float opacity) {
  if (brush->GetKind() == bkNone || opacity <= 0 || GradientWithoutStops(brush->GetKind(), brush)) return;
  GpGraphics* g = NativeGraphics();
  if (path->Count() == 0) return;
  const TRectF b = path->GetBounds();
  if (b.Width() == 0 || b.Height() == 0) return;
  // For a radial gradient, PadFill first paints the part of the shape outside the gradient's
  // ellipse in a solid colour. At full opacity the brush is then prepared again with the path
  // bounds before the gradient fill.
  const bool radial = brush->GetKind() == bkGradient && brush->GetGradient()->GetStyle() == gsRadial;
  WithPaint(brush, opacity, [&](TVQGPBrush* br) {
    if (radial) {
      FillPathRadialPad(b, path, br, opacity);
      if (opacity >= 1) br->Prepare(b, opacity);
    } else {
      br->Prepare(b, opacity);
    }
    CheckGPStatus(GdipFillPath(g, br->NativeBrush(), path->NativePath()));
  });
}

void TVQGPCanvas::DoDrawRectangle(const TRectF& R, TVQGPPen* pen, float opacity) {
  if (pen->GetKind() == bkNone || opacity <= 0) return;
  GpGraphics* g = NativeGraphics();
  WithPaint(pen, opacity, [&](TVQGPPen* p) {
    p->Prepare(R, opacity);
    CheckGPStatus(GdipDrawRectangle(g, p->NativePen(), R.Left, R.Top, R.Width(), R.Height()));
  });
}

// There is no opacity test here; DrawPath and DoDrawRectangle make it.
void TVQGPCanvas::DoDrawRect(const TRectF& R, float xRadius, float yRadius, TVQCorners corners, float opacity,
                             TVQGPPen* pen, TVQCornerType cornerType) {
  if (pen->GetKind() == bkNone) return;
  if ((xRadius != 0 || yRadius != 0) && corners.any()) {
    std::unique_ptr<TVQGPPath> path(TempPath());
    path->AddRectangle(R, xRadius, yRadius, corners, cornerType);
    DrawPath(path.get(), opacity, pen);
  } else {
    DoDrawRectangle(R, pen, opacity);
  }
}

// A rectangle of zero width or height is skipped before any handle is fetched.
void TVQGPCanvas::DoFillRectangle(const TRectF& R, TVQGPBrush* brush, float opacity) {
  if (brush->GetKind() == bkNone || opacity <= 0) return;
  if (R.Width() == 0 || R.Height() == 0) return;
  GpGraphics* g = NativeGraphics();
  const bool radial = brush->GetKind() == bkGradient && brush->GetGradient()->GetStyle() == gsRadial;
  WithPaint(brush, opacity, [&](TVQGPBrush* b) {
    if (radial)
      FillRectRadialPad(R, b, opacity);
    else
      b->Prepare(R, opacity);
    CheckGPStatus(GdipFillRectangle(g, b->NativeBrush(), R.Left, R.Top, R.Width(), R.Height()));
  });
}

void TVQGPCanvas::DoFillRect(const TRectF& R, float xRadius, float yRadius, TVQCorners corners, float opacity,
                             TVQGPBrush* brush, TVQCornerType cornerType) {
  if (R.Width() == 0 || R.Height() == 0) return;
  std::unique_ptr<TVQGPPath> path(TempPath());
  path->AddRectangle(R, xRadius, yRadius, corners, cornerType);
  FillPath(path.get(), opacity, brush);
}

// A font quality other than fqDefault briefly replaces the text rendering hint. The old hint comes
// back after drawing, and also when drawing throws. Below full opacity a prepared clone of the
// font brush is used.
void TVQGPCanvas::DoFillText(const TRectF& R, const UString& text, float opacity, TVQGPFont* font,
                             TVQGPStringFormat* format) {
  if (font->GetBrush()->GetKind() == bkNone || opacity <= 0) return;
  GpStringFormat* f = format ? format->NativeFormat() : nullptr;
  GpGraphics* g = NativeGraphics();
  const GpRectF layout = RectFToGPRect(NormalizedRectF(R));
  const TVQGPTextRenderingHint previous = FTextRenderingHint;
  const bool setHint = font->GetQuality() != fqDefault;
  if (setHint) {
    static constexpr TVQGPTextRenderingHint kHints[] = {trhSystemDefault, trhSingleBitPerPixel,
                                                        trhAntiAlias, trhSingleBitPerPixelGridFit,
                                                        trhAntiAliasGridFit, trhClearTypeGridFit,
                                                        trhClearTypeGridFit};
    // The font quality indexes kHints directly; the last two entries both give the ClearType hint.
    CheckGPStatus(GdipSetTextRenderingHint(g, kHints[font->GetQuality()]));
  }
  try {
    if (opacity >= 1) {
      font->Prepare(R, opacity);
      CheckGPStatus(GdipDrawString(g, text.c_str(), static_cast<int>(text.size()), font->NativeFont(), &layout, f,
                                   font->GetBrush()->NativeBrush()));
    } else {
      std::unique_ptr<TVQGPBrush> brush(static_cast<TVQGPBrush*>(font->GetBrush()->Clone()));
      brush->Prepare(R, opacity);
      CheckGPStatus(GdipDrawString(g, text.c_str(), static_cast<int>(text.size()), font->NativeFont(), &layout, f,
                                   brush->NativeBrush()));
    }
  } catch (...) {
    if (setHint) GdipSetTextRenderingHint(g, previous);
    throw;
  }
  if (setHint) CheckGPStatus(GdipSetTextRenderingHint(g, previous));
}

// R is normalized in place, used as the layout, and then overwritten with the measured box.
void TVQGPCanvas::DoMeasureText(TRectF& R, const UString& text, TVQGPFont* font, TVQGPStringFormat* format) {
  GpGraphics* g = NativeGraphics();
  NormalizeRectF(R);
  const GpRectF layout = RectFToGPRect(R);
  GpRectF box;
  CheckGPStatus(GdipMeasureString(g, text.c_str(), static_cast<int>(text.size()), font->NativeFont(), &layout,
                                  format ? format->NativeFormat() : nullptr, &box));
  R = GPRectToRectF(box);
}

void TVQGPCanvas::DoDrawImage(TVQGPImage* image, const TRectF& dst, const TRectF& src, TVQGPUnit unit,
                              float opacity) {
  if (opacity <= 0) return;
  GpGraphics* g = NativeGraphics();
  std::unique_ptr<TVQGPImageAttributes> attr;
  if (opacity < 1) {
    attr = std::make_unique<TVQGPImageAttributes>();
    TVQGPColorMatrix m = TVQGPColorMatrix::Identity();
    m.At(4, 4) = opacity;
    attr->SetColorAdjustments(catBitmap, m);
  }
  CheckGPStatus(GdipDrawImageRectRect(g, image->NativeImage(), dst.Left, dst.Top, dst.Width(), dst.Height(), src.Left,
                                      src.Top, src.Width(), src.Height(), static_cast<GpUnit>(unit),
                                      attr ? attr->NativeAttributes() : nullptr));
}

// A radial gradient brush covers only its ellipse; the rest of the shape gets the
// brush's colour.
void TVQGPCanvas::PadFill(const TRectF& R, TVQGPPath* path, TVQGPBrush* brush, float opacity) {
  // The clip region is set back from saved when the fill ends. The clip is narrowed to the shape
  // minus the gradient's path, so the solid fill reaches only the part the gradient does not
  // cover.
  std::unique_ptr<TVQGPRegion> saved(new TVQGPRegion(this, nullptr));
  brush->Prepare(R, opacity);
  if (path)
    FClipRegion->Combine(path, cmIntersect);
  else
    FClipRegion->Combine(R, cmIntersect);
  FClipRegion->Combine(brush->GetGradient()->GetPath(), cmExclude);
  // The change handler is detached while the kind is switched back and forth, so those switches
  // are not reported. The restore lambda puts it back, together with the gradient kind and the
  // clip, both after a normal fill and when the fill throws.
  TNotifyEvent onChange = std::move(brush->OnChange);
  brush->OnChange = nullptr;
  auto restore = [&]() {
    brush->SetKind(bkGradient);
    brush->Prepare(R, 1);
    brush->OnChange = std::move(onChange);
    FClipRegion->Assign(saved.get());
  };
  try {
    brush->SetKind(bkSolid);
    if (path)
      CheckGPStatus(GdipFillPath(NativeGraphics(), brush->NativeBrush(), path->NativePath()));
    else
      CheckGPStatus(GdipFillRectangle(NativeGraphics(), brush->NativeBrush(), R.Left, R.Top, R.Width(), R.Height()));
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TVQGPCanvas::FillRectRadialPad(const TRectF& R, TVQGPBrush* brush, float opacity) {
  PadFill(R, nullptr, brush, opacity);
}

void TVQGPCanvas::FillPathRadialPad(const TRectF& R, TVQGPPath* path, TVQGPBrush* brush, float opacity) {
  PadFill(R, path, brush, opacity);
}

// ---- platform canvas vocabulary -------------------------------------------------------------------

static TPointF PF(TPoint p) { return {static_cast<float>(p.X), static_cast<float>(p.Y)}; }

// The line is drawn from the stored pen position at full opacity, and then that position moves to
// X, Y.
void TVQGPCanvas::LineTo(int X, int Y) {
  DrawLine(PF(FPenPos), PF({X, Y}), 1, FPen);
  FPenPos = {X, Y};
}

void TVQGPCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  const TRectF r = RectToRectF({X1, Y1, X2, Y2});
  FillRect(r, 0, 0, TVQCorners(), 1, FBrush);
  DrawRect(r, 0, 0, TVQCorners(), 1, FPen);
}

// For example, X3 = 10 and Y3 = -6 give radii 5 and 3. The Do* workers are called directly since
// the opacity is fixed at 1.
void TVQGPCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  const TRectF r = RectToRectF({X1, Y1, X2, Y2});
  // X3 and Y3 are the width and height of the corner ellipse.
  const float rx = 0.5f * static_cast<float>(std::abs(X3)), ry = 0.5f * static_cast<float>(std::abs(Y3));
  GetHandle();
  DoFillRect(r, rx, ry, AllCorners, 1, FBrush, ctRound);
  DoDrawRect(r, rx, ry, AllCorners, 1, FPen, ctRound);
}

// A single point gives a path with only a move; DoDrawPath's size test then decides whether
// anything appears.
void TVQGPCanvas::Polyline(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  std::unique_ptr<TVQGPPath> path(TempPath());
  path->MoveTo(PF(points[0]));
  for (std::size_t i = 1; i < points.size(); ++i) path->LineTo(PF(points[i]));
  DrawPath(path.get(), 1, FPen);
}

void TVQGPCanvas::Polygon(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  std::unique_ptr<TVQGPPath> path(TempPath());
  path->MoveTo(PF(points[0]));
  for (std::size_t i = 1; i < points.size(); ++i) path->LineTo(PF(points[i]));
  path->ClosePath();
  FillPath(path.get(), 1, FBrush);
  DrawPath(path.get(), 1, FPen);
}

// The first four points form one curve, and each further full group of three adds a segment. For
// example, 9 points use 7, and the last 2 are dropped.
void TVQGPCanvas::PolyBezier(const std::vector<TPoint>& points) {
  if (points.size() < 4) return;
  std::unique_ptr<TVQGPPath> path(TempPath());
  path->AddBezier(PF(points[0]), PF(points[1]), PF(points[2]), PF(points[3]));
  for (std::size_t i = 4; i + 2 < points.size(); i += 3) path->CurveTo(PF(points[i]), PF(points[i + 1]), PF(points[i + 2]));
  DrawPath(path.get(), 1, FPen);
}

// Same grouping as PolyBezier, except the later groups are added through CurveToRel.
void TVQGPCanvas::PolyBezierTo(const std::vector<TPoint>& points) {
  if (points.size() < 4) return;
  std::unique_ptr<TVQGPPath> path(TempPath());
  path->AddBezier(PF(points[0]), PF(points[1]), PF(points[2]), PF(points[3]));
  for (std::size_t i = 4; i + 2 < points.size(); i += 3)
    path->CurveToRel(PF(points[i]), PF(points[i + 1]), PF(points[i + 2]));
  DrawPath(path.get(), 1, FPen);
}

// The angles are negated before AddArc.
void TVQGPCanvas::AngleArc(int X, int Y, std::uint32_t Radius, float StartAngle, float SweepAngle) {
  TVQPathData data;
  const float r = static_cast<float>(Radius);
  data.AddArc({static_cast<float>(X), static_cast<float>(Y)}, {r, r}, -StartAngle, -SweepAngle);
  DrawPath(data, 1, FPen);
}

// The rectangle shrinks by half a pixel on each side so a 1-pixel line lies on the rectangle's
// outer pixels; for example, 0,0,10,10 becomes 0.5,0.5,9.5,9.5.
void TVQGPCanvas::FrameRect(const TRect& rect) {
  GetHandle();
  if (FBrush->GetKind() == bkNone) return;
  FBrush->GetHandle();
  const TRectF r = RectToRectF(rect);
  DrawRect({r.Left + 0.5f, r.Top + 0.5f, r.Right - 0.5f, r.Bottom - 0.5f}, 0, 0, TVQCorners(), 1, FPen);
}

// The layout rectangle has no size, and the text is centred vertically on Y. The pen position then
// moves right by the rounded text width.
void TVQGPCanvas::TextOut(int X, int Y, const UString& Text) {
  const float x = static_cast<float>(X), y = static_cast<float>(Y);
  FillText({x, y, x, y}, Text, false, 1, 0, saLeading, saCenter);
  FPenPos.X += static_cast<std::int32_t>(Round(TextWidth(Text)));
}

// The clip region is narrowed to rect only for this text, and is put back afterwards, also when
// drawing throws.
void TVQGPCanvas::TextRect(const TRect& rect, int X, int Y, const UString& Text) {
  std::unique_ptr<TVQGPRegion> saved(new TVQGPRegion(this, nullptr));
  FClipRegion->SetBounds(RectToRectF(rect));
  try {
    TextOut(X, Y, Text);
  } catch (...) {
    FClipRegion->Assign(saved.get());
    throw;
  }
  FClipRegion->Assign(saved.get());
}

// Pixel-level flood fill and pixel access are not offered by this canvas; each of these throws
// EInvalidGraphicOperation.
void TVQGPCanvas::FloodFill(int, int, TVQGPColor) { InvalidCanvasOperation(); }
TVQGPColor TVQGPCanvas::GetPixel(int, int) { InvalidCanvasOperation(); }
void TVQGPCanvas::SetPixel(int, int, TVQGPColor) { InvalidCanvasOperation(); }
