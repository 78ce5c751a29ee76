// The drawing surface of the SVG library: a canvas over the back end's graphics with its
// own pen, brush, font, string format and clip region, a world matrix, rendering
// settings and a pool of saved states. Drawing calls take an opacity; below 1 they paint
// with a prepared clone so that the caller's paint keeps its colours.
#pragma once

#include <memory>
#include <vector>

#include "svg/graphics/vqgdipimage.h"
#include "svg/graphics/vqgdippaint.h"
#include "svg/graphics/vqgdippath.h"

// Declares a drawing canvas that keeps its own pen, brush, font, string format and clip region,
// plus a world matrix and rendering settings, and exposes two drawing vocabularies: float calls
// that take an opacity, and integer platform-style calls. Setters for the paint objects copy the
// argument into the canvas's own instance through Assign, so the caller keeps the object it
// passed. State can be saved two ways: a numeric token from SaveCurrentState that goes back into
// RestoreCurrentState, or a TVQGPCanvasSaveState object that holds copies of fill, stroke and font
// and is kept in a pool the canvas owns. Protected virtual Do* hooks and CreateSaveState let a
// subclass replace primitive drawing and what a saved state records.
class TVQGPCanvas;
class QImage;
class QPixmap;
class QPainter;

// A snapshot of one canvas: its fill, stroke and font objects plus the canvas's numeric save
// token. The canvas creates these through CreateSaveState and keeps them in FCanvasSaveData.
class TVQGPCanvasSaveState : public TVQPersistent {
 public:
  explicit TVQGPCanvasSaveState(TVQGPCanvas* canvas);
  ~TVQGPCanvasSaveState() override;
  UString ClassName() const override { return u"TVQGPCanvasSaveState"; }
  // Captures the state of a canvas.
  void Assign(const TObject* source) override;
  // Restores it into a canvas.
  void AssignTo(TObject* dest) const override;
  bool Assigned() const { return FAssigned; }

 private:
  friend class TVQGPCanvas;
  // Mutable, so the const AssignTo is able to change it as well as Assign; Assigned() reports it.
  mutable bool FAssigned = false;
  TVQGPBrush* FFill;
  TVQGPPen* FStroke;
  TVQGPFont* FFont;
  // A token of the kind SaveCurrentState returns, kept so that restoring can hand it back to
  // RestoreCurrentState; 0 until a capture stores one.
  std::uint32_t FSaveState = 0;
  TVQGPCanvas* FCanvas;
};

// Float width and height, the result of TextExtentF.
struct TSizeF {
  float cx = 0, cy = 0;
};
// Integer width and height, as returned by TargetSize and TextExtent.
struct TSize {
  int cx = 0, cy = 0;
};

class TVQGPCanvas : public TVQPersistent {
 public:
  // Draws into the image (the image's native object must exist).
  explicit TVQGPCanvas(TVQGPImage* image);
  // Draws through an active painter, the device context of a widget's paint event or of a printer
  // page (not owned; it must stay active while the canvas draws). vqcanvasdevice.cpp.
  explicit TVQGPCanvas(QPainter* hdc);
  ~TVQGPCanvas() override;
  // Copying is deleted because a copy would share the raw paint pointers, the entries FGPObjects
  // owns and the save-state pool, and both canvases would release them.
  TVQGPCanvas(const TVQGPCanvas&) = delete;
  TVQGPCanvas& operator=(const TVQGPCanvas&) = delete;
  UString ClassName() const override { return u"TVQGPCanvas"; }

  // Casts whatever the virtual GetHandle returns, so an override must still return a GpGraphics
  // for this to be usable.
  GpGraphics* NativeGraphics() { return static_cast<GpGraphics*>(GetHandle()); }
  // The size in pixels of the image drawn into; (0, 0) without one.
  TSize TargetSize() const;
  virtual void* GetHandle();
  // 1 graphics, 8 the brush's native brush, 2 the font's, 4 the pen's.
  void RequiredState(int flags);
  // Receives operations on graphics objects; ObjectCount reports how many entries the canvas
  // currently tracks.
  virtual void ObjectNotification(TVQGPGraphicsObject* object, TVQGPOperation operation);
  int ObjectCount() const { return static_cast<int>(FGPObjects.size()); }

  // ---- objects and settings
  TVQGPBrush* GetBrush() const { return FBrush; }
  // Copies into the canvas's own brush rather than keeping the pointer; FBrush starts null, so
  // this relies on the canvas having created its brush first. The pen, font and string format
  // setters below work the same way.
  void SetBrush(const TVQGPBrush* value) { FBrush->Assign(value); }
  // Fill and Stroke return the same objects as GetBrush and GetPen.
  TVQGPBrush* Fill() const { return FBrush; }
  TVQGPPen* GetPen() const { return FPen; }
  void SetPen(const TVQGPPen* value) { FPen->Assign(value); }
  TVQGPPen* Stroke() const { return FPen; }
  TVQGPFont* GetFont() const { return FFont; }
  void SetFont(const TVQGPFont* value) { FFont->Assign(value); }
  TVQGPStringFormat* GetStringFormat() const { return FStringFormat; }
  void SetStringFormat(const TVQGPStringFormat* value) { FStringFormat->Assign(value); }
  TVQGPCanvasRegion* ClipRegion() const { return FClipRegion; }
  // Accepts any region and copies it into the canvas's own TVQGPCanvasRegion, which is the type
  // ClipRegion returns.
  void SetClipRegion(const TVQGPRegion* value) { FClipRegion->Assign(value); }
  const TMatrix& GetMatrix() const { return FMatrix; }
  void SetMatrix(const TMatrix& value);
  TVQGPCompositingMode GetCompositingMode() const { return FCompositingMode; }
  void SetCompositingMode(TVQGPCompositingMode value);
  TVQGPTextRenderingHint GetTextRenderingHint() const { return FTextRenderingHint; }
  void SetTextRenderingHint(TVQGPTextRenderingHint value);
  TVQGPTextContrast GetTextContrast() const { return FTextContrast; }
  void SetTextContrast(TVQGPTextContrast value);
  float GetPageScale() const { return FPageScale; }
  void SetPageScale(float value);
  TVQGPUnit GetPageUnit() const { return FPageUnit; }
  // Unlike the neighbouring setters, this one is inline and only stores the field.
  void SetPageUnit(TVQGPUnit value) { FPageUnit = value; }
  std::uint8_t GetCompositingQuality() const { return FCompositingQuality; }
  void SetCompositingQuality(std::uint8_t value);
  std::uint8_t GetInterpolationMode() const { return FInterpolationMode; }
  void SetInterpolationMode(std::uint8_t value);
  std::uint8_t GetSmoothingMode() const { return FSmoothingMode; }
  // False (and the previous mode kept) when the back end refuses the mode.
  bool TrySmoothingMode(int mode);
  // Not const, unlike the other getters.
  float PixelsPerInchX();
  float PixelsPerInchY();
  TRect GetClipRect();
  TPoint GetPenPos() const { return FPenPos; }
  void SetPenPos(TPoint p) { FPenPos = p; }
  virtual void Clear(TVQGPColor aColor);

  // ---- state
  std::uint32_t SaveCurrentState();
  // Takes a token returned by SaveCurrentState.
  void RestoreCurrentState(std::uint32_t state);
  virtual void ReadGraphicsState();
  // Returns a state held in FCanvasSaveData; the pool owns it, so the pointer stays valid only
  // while the pool keeps it.
  TVQGPCanvasSaveState* SaveState();
  void RestoreState(TVQGPCanvasSaveState* state);
  // The number of states currently held in the pool.
  int SaveStateCount() const { return static_cast<int>(FCanvasSaveData.size()); }
  void Assign(const TObject* source) override;

  // ---- drawing with the library's vocabulary
  void DrawPath(TVQGPPath* APath, float AOpacity, TVQGPPen* ABrush = nullptr);
  void DrawPath(const TVQPathData& APath, float AOpacity, TVQGPPen* ABrush = nullptr);
  void FillPath(TVQGPPath* APath, float AOpacity, TVQGPBrush* ABrush = nullptr);
  void FillPath(const TVQPathData& APath, float AOpacity, TVQGPBrush* ABrush = nullptr);
  void DrawLine(TPointF APt1, TPointF APt2, float AOpacity, TVQGPPen* ABrush = nullptr);
  void DrawRect(const TRectF& ARect, float XRadius, float YRadius, TVQCorners ACorners, float AOpacity,
                TVQGPPen* ABrush = nullptr, TVQCornerType ACornerType = ctRound);
  void FillRect(const TRectF& ARect, float XRadius, float YRadius, TVQCorners ACorners, float AOpacity,
                TVQGPBrush* ABrush = nullptr, TVQCornerType ACornerType = ctRound);
  // Square corners: both radii 0 and an empty corner set, with the default brush argument. For
  // example, FillRect({0,0,10,10}, 0.5f) fills a plain 10×10 rectangle at half opacity.
  void FillRect(const TRectF& aRect, float Opacity) { FillRect(aRect, 0, 0, TVQCorners(), Opacity); }
  void DrawDashRect(const TRectF& ARect, float XRadius, float YRadius, TVQCorners ACorners, float AOpacity,
                    TVQGPColor AColor);
  void DrawFocusRect(const TRectF& rect);
  void DrawEllipse(const TRectF& ARect, float AOpacity, TVQGPPen* ABrush = nullptr);
  void FillEllipse(const TRectF& ARect, float AOpacity, TVQGPBrush* ABrush = nullptr);
  void Ellipse(float X1, float Y1, float X2, float Y2, float Opacity = 1);
  void FillText(const TRectF& ARect, const UString& AText, TVQGPStringFormat* StringFormat, TVQGPFont* Font,
                float AOpacity);
  // Uses the canvas's own font.
  void FillText(const TRectF& ARect, const UString& AText, TVQGPStringFormat* StringFormat, float AOpacity) {
    FillText(ARect, AText, StringFormat, FFont, AOpacity);
  }
  void FillText(const TRectF& ARect, const UString& AText, bool WordWrap, float AOpacity, TVQGPFillTextFlags Flags,
                TVQGPStringAlignment ATextAlign, TVQGPStringAlignment AVTextAlign);
  // ARect is taken by reference and is where the measured bounds come back.
  void MeasureText(TRectF& ARect, const UString& AText, TVQGPStringFormat* StringFormat, TVQGPFont* Font);
  void MeasureText(TRectF& ARect, const UString& AText, TVQGPStringFormat* StringFormat) {
    // Measures with the canvas's own font.
    MeasureText(ARect, AText, StringFormat, FFont);
  }
  void MeasureText(TRectF& ARect, const UString& AText, bool WordWrap, TVQGPFillTextFlags Flags,
                   TVQGPStringAlignment ATextAlign, TVQGPStringAlignment AVTextAlign);
  float TextWidth(const UString& AText);
  float TextWidthTight(const UString& AText);
  TSizeF TextExtentF(const UString& AText);
  TSize TextExtent(const UString& AText);
  void DrawImage(TVQGPImage* Image, const TRectF& aRect, float Opacity);
  // Converts the integer rectangle with RectToRectF and forwards to the float overload.
  void DrawImage(TVQGPImage* Image, const TRect& aRect, float Opacity) { DrawImage(Image, RectToRectF(aRect), Opacity); }
  void DrawImage(TVQGPImage* Image, int X, int Y, float Opacity);
  void DrawImage(TVQGPImage* Image, const TRectF& DstRect, const TRectF& SrcRect, float Opacity,
                 TVQGPUnit SrcUnit = uPixel);
  void DrawImagePoints(TVQGPImage* Image, const TPointF (&DstPoints)[3], const TRectF& SrcRect, float Opacity,
                       TVQGPUnit SrcUnit = uPixel);

  // ---- the platform canvas vocabulary
  void MoveTo(int X, int Y) { FPenPos = {X, Y}; }
  // Starts from FPenPos, the point set by MoveTo or SetPenPos.
  void LineTo(int X, int Y);
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  void Polyline(const std::vector<TPoint>& points);
  void Polygon(const std::vector<TPoint>& points);
  void PolyBezier(const std::vector<TPoint>& points);
  void PolyBezierTo(const std::vector<TPoint>& points);
  void AngleArc(int X, int Y, std::uint32_t Radius, float StartAngle, float SweepAngle);
  // Integer rectangle at full opacity with no rounding, forwarded to the float FillRect.
  void FillRect(const TRect& rect) { FillRect(RectToRectF(rect), 0, 0, TVQCorners(), 1); }
  void FrameRect(const TRect& rect);
  void TextOut(int X, int Y, const UString& Text);
  void TextRect(const TRect& rect, int X, int Y, const UString& Text);
  // A platform picture (bitmap or pixmap) at its natural size at (X, Y) with opacity / 255, or
  // stretched into rect at opacity 1; an empty picture draws nothing. vqcanvasdevice.cpp.
  void Draw(int X, int Y, const QImage& graphic, std::uint8_t opacity = 255);
  void Draw(int X, int Y, const QPixmap& graphic, std::uint8_t opacity = 255);
  void StretchDraw(const TRect& rect, const QImage& graphic);
  void StretchDraw(const TRect& rect, const QPixmap& graphic);
  // Pixel access and flood fill raise EInvalidGraphicOperation "Ungültige Zeichenflächenoperation".
  [[noreturn]] void FloodFill(int X, int Y, TVQGPColor color);
  [[noreturn]] TVQGPColor GetPixel(int X, int Y);
  [[noreturn]] void SetPixel(int X, int Y, TVQGPColor color);

 protected:
  // SaveState obtains its states from this factory, so a subclass can return a derived state that
  // captures more.
  virtual TVQGPCanvasSaveState* CreateSaveState() { return new TVQGPCanvasSaveState(this); }
  // Overridable primitives that receive an explicit pen, brush, font or format and an opacity.
  virtual void DoDrawEllipse(const TRectF& R, TVQGPPen* pen, float opacity);
  virtual void DoFillEllipse(const TRectF& R, TVQGPBrush* brush, float opacity);
  virtual void DoDrawLine(TPointF p1, TPointF p2, TVQGPPen* pen, float opacity);
  virtual void DoDrawPath(TVQGPPath* path, TVQGPPen* pen, float opacity);
  virtual void DoFillPath(TVQGPPath* path, TVQGPBrush* brush, float opacity);
  virtual void DoDrawRectangle(const TRectF& R, TVQGPPen* pen, float opacity);
  virtual void DoDrawRect(const TRectF& R, float xRadius, float yRadius, TVQCorners corners, float opacity,
                          TVQGPPen* pen, TVQCornerType cornerType);
  virtual void DoFillRectangle(const TRectF& R, TVQGPBrush* brush, float opacity);
  virtual void DoFillRect(const TRectF& R, float xRadius, float yRadius, TVQCorners corners, float opacity,
                          TVQGPBrush* brush, TVQCornerType cornerType);
  virtual void DoFillText(const TRectF& R, const UString& text, float opacity, TVQGPFont* font,
                          TVQGPStringFormat* format);
  virtual void DoMeasureText(TRectF& R, const UString& text, TVQGPFont* font, TVQGPStringFormat* format);
  virtual void DoDrawImage(TVQGPImage* image, const TRectF& dst, const TRectF& src, TVQGPUnit unit, float opacity);
  virtual void InitCanvas();

 private:
  void ApplySettings();
  void FillRectRadialPad(const TRectF& R, TVQGPBrush* brush, float opacity);
  void FillPathRadialPad(const TRectF& R, TVQGPPath* path, TVQGPBrush* brush, float opacity);
  void PadFill(const TRectF& R, TVQGPPath* path, TVQGPBrush* brush, float opacity);
  // Returns a path for private reuse; the returned object is not passed out through the public
  // interface.
  TVQGPPath* TempPath();

  TVQGPPen* FPen = nullptr;
  TVQGPFont* FFont = nullptr;
  TVQGPBrush* FBrush = nullptr;
  // Holds the graphics objects that ObjectCount counts.
  std::vector<TVQGPGraphicsObject*> FGPObjects;  // owns its entries
  TPoint FPenPos;
  GpGraphics* FHandle = nullptr;
  GpImage* FImage = nullptr;
  QPainter* FHdc = nullptr;
  std::uint8_t FPixelOffsetMode = 0;
  TVQGPTextRenderingHint FTextRenderingHint = trhSystemDefault;
  std::uint8_t FCompositingQuality = 0;
  // Starts as the identity matrix, so drawing is untransformed until SetMatrix is called.
  TMatrix FMatrix = IdentityMatrix;
  std::uint8_t FSmoothingMode = 0;
  TVQGPTextContrast FTextContrast = 0;
  TVQGPCompositingMode FCompositingMode = cmSourceOver;
  std::uint8_t FInterpolationMode = 0;
  TVQGPStringFormat* FStringFormat = nullptr;
  float FPageScale = 1;
  // The unit stored by SetPageUnit; it starts as the display unit, with a page scale of 1.
  TVQGPUnit FPageUnit = uDisplay;
  TVQGPCanvasRegion* FClipRegion = nullptr;
  // Owns every state that SaveState hands out, through unique_ptr; the raw pointers callers
  // receive belong to this pool.
  std::vector<std::unique_ptr<TVQGPCanvasSaveState>> FCanvasSaveData;
  bool FDestroying = false;
};
