// The paint objects of the drawing layer: gradients with their colour stops, brushes,
// pens, fonts and string formats. Each builds its native back-end object only when it is
// asked for and drops it when a setting changes that cannot be applied in place.
#pragma once

#include <memory>
#include <vector>

#include "svg/graphics/vqgdipimage.h"
#include "svg/graphics/vqgdipobject.h"
#include "svg/graphics/vqgdippath.h"

class TVQGPGradient;

// ---- gradient ----------------------------------------------------------------------------------

class TVQGPGradientPoints;

class TVQGPGradientPoint : public TVQPersistent {
 public:
  explicit TVQGPGradientPoint(TVQGPGradientPoints* collection = nullptr) : FCollection(collection) {}
  UString ClassName() const override { return u"TVQGPGradientPoint"; }
  TVQGPColor GetColor() const { return FColor; }
  void SetColor(TVQGPColor value);
  float GetOffset() const { return FOffset; }
  void SetOffset(float value);
  void Assign(const TObject* source) override;

 private:
  friend class TVQGPGradientPoints;
  friend class TVQGPGradient;
  void Changed();
  TVQGPGradientPoints* FCollection;
  TVQGPColor FColor = 0;
  float FOffset = 0;
};

class TVQGPGradientPoints {
 public:
  explicit TVQGPGradientPoints(TVQGPGradient* owner) : FOwner(owner) {}
  TVQGPGradientPoint* Add();
  // Range error "Listenindex außerhalb des gültigen Bereichs (%d)" outside 0..Count-1.
  TVQGPGradientPoint* GetPoint(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Delete(int index);
  void Clear();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

 private:
  friend class TVQGPGradientPoint;
  friend class TVQGPGradient;
  void ItemChanged(TVQGPGradientPoint* item);
  void ListChanged();
  TVQGPGradient* FOwner;
  std::vector<std::unique_ptr<TVQGPGradientPoint>> FItems;
  int FUpdateCount = 0;
};

class TVQGPGradient : public TVQPersistent {
 public:
  TVQGPGradient();
  ~TVQGPGradient() override;
  TVQGPGradient(const TVQGPGradient&) = delete;
  TVQGPGradient& operator=(const TVQGPGradient&) = delete;
  UString ClassName() const override { return u"TVQGPGradient"; }

  void Assign(const TObject* source) override;

  TVQGPGradientPoints* Points() const { return FPoints.get(); }
  // Colours of stops 0 and 1; "Argument außerhalb des Bereichs" when the stop is missing.
  TVQGPColor GetColor() const { return StopColor(0); }
  void SetColor(TVQGPColor value) { SetStopColor(0, value); }
  TVQGPColor GetColor1() const { return StopColor(1); }
  void SetColor1(TVQGPColor value) { SetStopColor(1, value); }

  TVQGPGradientStyle GetStyle() const { return FStyle; }
  void SetStyle(TVQGPGradientStyle value);
  bool GetGammaCorrection() const { return FGammaCorrection; }
  void SetGammaCorrection(bool value);
  TVQGPLinearGradientShape GetShape() const { return FShape; }
  void SetShape(TVQGPLinearGradientShape value);
  float GetShapeFocus() const { return FShapeFocus; }
  void SetShapeFocus(float value);  // clamped to 0..1, NaN gives 0
  float GetShapeScale() const { return FShapeScale; }
  void SetShapeScale(float value);
  TVQPosition* GetStartPosition() const { return FStartPosition.get(); }
  void SetStartPosition(const TVQPosition* value) { FStartPosition->Assign(value); }
  TVQPosition* GetStopPosition() const { return FStopPosition.get(); }
  void SetStopPosition(const TVQPosition* value) { FStopPosition->Assign(value); }
  TVQTransform* GetRadialTransform() const { return FRadialTransform.get(); }
  void SetRadialTransform(const TVQTransform* value) { FRadialTransform->Assign(value); }
  // The ellipse path of a radial gradient, made by the brush and kept here.
  TVQGPPath* GetPath() const { return FPath.get(); }
  TVQGPPath* EnsurePath(TVQGPCanvas* owner);

  // A gradient in its own space: the positions (linear) or the radial transform's rotation centre
  // (centre), scale (radii) and position (focus - centre) are coordinates of a space that the
  // space matrix maps to drawing coordinates, and the stops' offsets run along that geometry
  // (clamped to 0..1). The brush then ignores the shape's bounds; outside 0..1 the gradient pads
  // (wmClamp), repeats (wmTile) or mirrors (wmTileFlipX, wmTileFlipXY).
  bool GetHasSpace() const { return FHasSpace; }
  const TMatrix& GetSpaceMatrix() const { return FSpaceMatrix; }
  void SetSpace(const TMatrix& matrix, TVQGPWrapMode spread);
  void ClearSpace();
  TVQGPWrapMode GetSpaceSpread() const { return FSpaceSpread; }

  virtual void PointsChanged() { Change(); }
  virtual void PointChanged() { Change(); }
  virtual void Change();

  TNotifyEvent OnChanged;

 private:
  TVQGPColor StopColor(int index) const;
  void SetStopColor(int index, TVQGPColor value);
  std::unique_ptr<TVQGPGradientPoints> FPoints;
  std::unique_ptr<TVQPosition> FStartPosition;
  std::unique_ptr<TVQPosition> FStopPosition;
  TVQGPGradientStyle FStyle = gsLinear;
  std::unique_ptr<TVQTransform> FRadialTransform;
  bool FGammaCorrection = false;
  TVQGPLinearGradientShape FShape = lgsNormal;
  float FShapeScale = 1;
  float FShapeFocus = 1;
  std::unique_ptr<TVQGPPath> FPath;
  bool FHasSpace = false;
  TMatrix FSpaceMatrix = IdentityMatrix;
  TVQGPWrapMode FSpaceSpread = wmClamp;
};

// The stops of a gradient in its own space as a native blend: offsets clamped to 0..1 and made
// non-decreasing, the first and last colour carried to 0 and 1; the range t0..t1 of the gradient
// line is stretched over the blend's 0..1 (a padded linear brush longer than its line). For a
// radial gradient t0 = 0 and t1 = k > 1 lay k copies side by side (mirrored every second time
// unless the spread is wmTile), and the blend runs from the outline to the centre.
void SpaceBlend(const TVQGPGradient& gradient, TVQGPColor brushColor, float t0, float t1, TVQGPColors& colors,
                std::vector<float>& positions);

// The blend of a gradient as parallel colour and position lists (see TVQGPBrush::Update).
void GradientBlend(const TVQGPGradient& gradient, TVQGPColor brushColor, TVQGPColors& colors,
                   std::vector<float>& positions);

// ---- brush --------------------------------------------------------------------------------------

class TVQGPBrush : public TVQGPGraphicsObject {
 public:
  explicit TVQGPBrush(TVQGPCanvas* AOwner = nullptr);
  TVQGPBrush(TVQGPCanvas* AOwner, TVQGPBrushKind ADefaultKind, TVQGPColor ADefaultColor);
  ~TVQGPBrush() override;
  UString ClassName() const override { return u"TVQGPBrush"; }
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TVQGPBrush(AOwner); }

  GpBrush* NativeBrush() { return static_cast<GpBrush*>(GetHandle()); }
  void* GetHandle() override;
  void ReleaseHandle() override;
  void Update() override;
  TVQGPGraphicsObject* Prepare(const TRectF& aRect, float Opacity) override;
  void Assign(const TObject* source) override;
  // From a VCL brush description.
  void AssignVcl(std::int32_t color, TBrushStyle style);

  TVQGPColor GetColor() const { return FColor; }
  void SetColor(TVQGPColor value);
  TVQGPColor GetBackColor() const { return FBackColor; }
  void SetBackColor(TVQGPColor value);
  TVQGPBrushKind GetKind() const { return FKind; }
  void SetKind(TVQGPBrushKind value);
  TVQGPGradient* GetGradient() const { return FGradient.get(); }
  void SetGradient(const TVQGPGradient* value) { FGradient->Assign(value); }
  TVQGPHatchStyle GetHatchStyle() const { return FHatchStyle; }
  void SetHatchStyle(TVQGPHatchStyle value);
  TVQGPWrapMode GetWrapMode() const { return FWrapMode; }
  void SetWrapMode(TVQGPWrapMode value);
  const IVQGPImage& GetBitmap() const { return FBitmap; }
  void SetBitmap(const IVQGPImage& value);
  TRectF GetBitmapSrcRect() const { return FBitmapSrcRect; }
  void SetBitmapSrcRect(const TRectF& value);
  const TMatrix& GetMatrix() const { return FMatrix; }
  void SetMatrix(const TMatrix& value);
  TVQGPColor DefaultColor = 0xFFFFFFFF;
  TVQGPBrushKind DefaultKind = bkSolid;
  // Stream rules: stored only when different from the defaults.
  bool IsColorStored() const { return FColor != DefaultColor; }
  bool IsKindStored() const { return FKind != DefaultKind; }
  bool IsGradientStored() const { return FKind == bkGradient; }

 private:
  void GradientChanged(TObject* sender);
  void PrepareSpaceGradient(const TRectF& aRect);
  void UpdateSpaceGradient(GpBrush* b);
  IVQGPImage FBitmap;
  // Range of the gradient line covered by the native brush of a gradient in its own space.
  float FSpaceT0 = 0, FSpaceT1 = 1;
  int FSpaceCopies = 1;
  TVQGPColor FColor = 0xFFFFFFFF;
  TVQGPBrushKind FKind = bkSolid;
  TVQGPHatchStyle FHatchStyle = hsHorizontal;
  TVQGPColor FBackColor = 0xFF000000;
  TVQGPWrapMode FWrapMode = wmTile;
  std::unique_ptr<TVQGPGradient> FGradient;
  TMatrix FMatrix = IdentityMatrix;
  TRectF FBitmapSrcRect{};
};

// ---- pen ----------------------------------------------------------------------------------------

class TVQGPPen : public TVQGPGraphicsObject {
 public:
  explicit TVQGPPen(TVQGPCanvas* AOwner = nullptr);
  TVQGPPen(TVQGPCanvas* AOwner, TVQGPBrushKind ADefaultKind, TVQGPColor ADefaultColor);
  ~TVQGPPen() override;
  UString ClassName() const override { return u"TVQGPPen"; }
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TVQGPPen(AOwner); }

  GpPen* NativePen() { return static_cast<GpPen*>(GetHandle()); }
  void* GetHandle() override;
  void ReleaseHandle() override;
  void Update() override;
  TVQGPGraphicsObject* Prepare(const TRectF& aRect, float Opacity) override;
  void Assign(const TObject* source) override;
  void AssignVcl(std::int32_t color, TPenStyle style, int width);

  TVQGPColor GetColor() const { return FColor; }
  void SetColor(TVQGPColor value);
  float GetThickness() const { return FThickness; }
  void SetThickness(float value);
  TVQGPBrushKind GetKind() const { return FKind; }
  void SetKind(TVQGPBrushKind value);
  TVQGPLineCap GetStartCap() const { return FStartCap; }
  void SetStartCap(TVQGPLineCap value);
  TVQGPLineCap GetEndCap() const { return FEndCap; }
  void SetEndCap(TVQGPLineCap value);
  TVQGPDashCap GetDashCap() const { return FDashCap; }
  void SetDashCap(TVQGPDashCap value);
  // Every dash end gets the start cap (the stroke-linecap of SVG) instead of DashCap.
  bool GetCapEveryDash() const { return FCapEveryDash; }
  void SetCapEveryDash(bool value);
  TVQGPStrokeDash GetDash() const { return FDash; }
  void SetDash(TVQGPStrokeDash value);
  TVQGPStrokeJoin GetJoin() const { return FJoin; }
  void SetJoin(TVQGPStrokeJoin value);
  TVQGPPenAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TVQGPPenAlignment value);
  float GetMiterLimit() const { return FMiterLimit; }
  void SetMiterLimit(float value);  // below 1 gives 1
  float GetDashOffset() const { return FDashOffset; }
  void SetDashOffset(float value);
  const TVQGPDashArray& GetDashArray() const { return FDashArray; }
  void SetDashArray(const TVQGPDashArray& value);
  const TVQGPDashArray& GetCompoundArray() const { return FCompoundArray; }
  // A sorted, even number of values (at least two); EGDIPException otherwise.
  void SetCompoundArray(const TVQGPDashArray& value);
  const TMatrix& GetMatrix() const { return FMatrix; }
  void SetMatrix(const TMatrix& value);
  // Every element must be positive; EGDIPException otherwise.
  void SetCustomDash(const TVQGPDashArray& dash, float offset);
  TVQGPBrush* GetBrush();  // made on first use
  void SetBrush(const TVQGPBrush* value) { GetBrush()->Assign(value); }
  bool HasBrush() const { return FBrush != nullptr; }
  TVQGPCustomLineCap* GetCustomStartCap();
  TVQGPCustomLineCap* GetCustomEndCap();
  void SetCustomStartCap(const TVQGPCustomLineCap* value);
  void SetCustomEndCap(const TVQGPCustomLineCap* value);
  TVQGPColor DefaultColor = 0xFF000000;
  TVQGPBrushKind DefaultKind = bkSolid;
  bool IsColorStored() const { return FColor != DefaultColor; }
  bool IsKindStored() const { return FKind != DefaultKind; }
  bool IsThicknessStored() const { return FThickness != 1; }
  bool IsMiterLimitStored() const { return FMiterLimit != 10; }

 private:
  void PartChanged(TObject* sender);
  void ApplyCustomCaps();
  float FThickness = 1;
  TVQGPBrushKind FKind = bkSolid;
  TVQGPColor FColor = 0xFF000000;
  TMatrix FMatrix = IdentityMatrix;
  TVQGPLineCap FStartCap = lcFlat;
  TVQGPStrokeJoin FJoin = sjMiter;
  TVQGPDashCap FDashCap = dcFlat;
  bool FCapEveryDash = false;
  int NativeDashCap() const;
  TVQGPStrokeDash FDash = sdSolid;
  TVQGPPenAlignment FAlignment = paCenter;
  TVQGPLineCap FEndCap = lcFlat;
  float FMiterLimit = 10;
  TVQGPDashArray FDashArray;
  float FDashOffset = 0;
  TVQGPDashArray FCompoundArray;
  TVQGPBrush* FBrush = nullptr;                   // owned
  TVQGPCustomLineCap* FCustomStartCap = nullptr;  // owned
  TVQGPCustomLineCap* FCustomEndCap = nullptr;    // owned
};

// ---- font ----------------------------------------------------------------------------------------

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = std::uint8_t;  // bit n = style n
enum TFontQuality { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType, fqClearTypeNatural };

class TVQGPFont : public TVQGPGraphicsObject {
 public:
  explicit TVQGPFont(TVQGPCanvas* AOwner = nullptr);
  ~TVQGPFont() override;
  UString ClassName() const override { return u"TVQGPFont"; }
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TVQGPFont(AOwner); }

  GpFont* NativeFont() { return static_cast<GpFont*>(GetHandle()); }
  void* GetHandle() override;
  void ReleaseHandle() override;
  TVQGPGraphicsObject* Prepare(const TRectF& aRect, float Opacity) override;
  void Assign(const TObject* source) override;
  // From a VCL font description (the colour is not taken).
  void AssignVcl(const UString& name, TFontStyles style, int size, TFontQuality quality);

  const UString& GetName() const { return FName; }
  void SetName(const UString& value);
  float GetSize() const { return FSize; }
  void SetSize(float value);
  TFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TFontStyles value);
  TVQGPUnit GetFontUnit() const { return FFontUnit; }
  void SetFontUnit(TVQGPUnit value);
  TFontQuality GetQuality() const { return FQuality; }
  void SetQuality(TFontQuality value);
  TVQGPColor GetColor() const { return FBrush->GetColor(); }
  void SetColor(TVQGPColor value) { FBrush->SetColor(value); }
  TVQGPBrush* GetBrush() const { return FBrush.get(); }
  void SetBrush(const TVQGPBrush* value) { FBrush->Assign(value); }
  bool IsColorStored() const { return FBrush->GetColor() != FBrush->DefaultColor; }
  bool IsSizeStored() const { return FSize != 11; }

  GpFontFamily* FontFamily();
  int GetCellAscent();
  int GetCellDescent();
  int GetEmHeight();
  int GetLineSpacing();
  float Height();
  // The back end's style bits (1 bold, 2 italic, 4 underline, 8 strike-out).
  int GPStyle() const;

  // True for "serif", "sans-serif", "monospace" and every installed family.
  static bool IsFontFamilyAvailable(const UString& name);

 private:
  UString FName = u"Tahoma";
  std::unique_ptr<TVQGPBrush> FBrush;
  TFontStyles FStyle = 0;
  float FSize = 11;
  int FCellAscent = 0, FCellDescent = 0, FEmHeight = 0, FLineSpacing = 0;
  TVQGPUnit FFontUnit = uWorld;
  GpFontFamily* FFontFamily = nullptr;
  TFontQuality FQuality = fqDefault;
};

// ---- string format -------------------------------------------------------------------------------

class TVQGPStringFormat : public TVQGPGraphicsObject {
 public:
  explicit TVQGPStringFormat(TVQGPCanvas* AOwner = nullptr);
  ~TVQGPStringFormat() override;
  UString ClassName() const override { return u"TVQGPStringFormat"; }
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TVQGPStringFormat(AOwner); }

  GpStringFormat* NativeFormat() { return static_cast<GpStringFormat*>(GetHandle()); }
  void* GetHandle() override;
  void ReleaseHandle() override;
  void Update() override;
  void Assign(const TObject* source) override;

  // A new format without owner on the back end's typographic format; the caller frees it.
  static TVQGPStringFormat* GenericTypographic();
  static std::int32_t GetFlagMask(TVQGPStringFormatFlags value);

  const TVQGPStringFormatRec& Rec() const { return FRec; }
  void SetAlign(TVQGPStringAlignment value);
  TVQGPStringAlignment GetAlign() const { return FRec.Align; }
  void SetLineAlign(TVQGPStringAlignment value);
  TVQGPStringAlignment GetLineAlign() const { return FRec.LineAlign; }
  void SetTrimming(TVQGPStringTrimming value);
  TVQGPStringTrimming GetTrimming() const { return FRec.Trimming; }
  void SetHotkeyPrefix(TVQGPHotkeyPrefix value);
  TVQGPHotkeyPrefix GetHotkeyPrefix() const { return FRec.HotkeyPrefix; }
  void SetFlags(TVQGPStringFormatFlags value);
  TVQGPStringFormatFlags GetFlags() const { return FRec.Flags; }
  void SetDigitSubstitutionLanguage(std::uint16_t value);
  void SetDigitSubstitutionMethod(TVQGPStringDigitSubstitute value);
  void SetFirstTabOffset(float value);
  float GetFirstTabOffset() const { return FRec.FirstTabOffset; }

  TVQGPStringFormat& AddTabStop(float aTabStop);
  TVQGPStringFormat& AddMeasurableCharacterRange(TVQGPCharacterRange aRange);
  void DeleteTabStop(int index);
  void DeleteMeasurableCharacterRange(int index);
  void ClearTabStops();
  void ClearMeasurableCharacterRanges();
  int TabStopCount() const { return static_cast<int>(FRec.TabStops.size()); }
  int MeasurableCharacterRangeCount() const { return static_cast<int>(FRec.MeasurableCharacterRanges.size()); }

 private:
  TVQGPStringFormatRec FRec;
  bool FTypographic = false;
};
