// Regions, the canvas clip view, images and bitmaps, custom line caps and image
// attributes of the drawing layer.
#pragma once

#include <memory>
#include <vector>

#include "platform/streams.h"
#include "svg/graphics/vqgdipobject.h"
#include "svg/graphics/vqgdippath.h"

// ---- regions ----------------------------------------------------------------------------------

using TVQGPRegionScans = std::vector<TRectF>;

// An area of the plane, changed in place; it always has an owner canvas, in whose
// graphics every coordinate-dependent query is evaluated. A new region is infinite.
class TVQGPRegion : public TVQGPGraphicsObject {
 public:
  // Raises EGDIPException "<class> hat keinen Eigentümer" without owner.
  explicit TVQGPRegion(TVQGPCanvas* AOwner);
  // With a native region: a copy of it; with none: a copy of the owner's current clip.
  TVQGPRegion(TVQGPCanvas* AOwner, const GpRegion* aRegion);
  ~TVQGPRegion() override;
  UString ClassName() const override { return u"TVQGPRegion"; }
  // Each subclass overrides this to create its own type for the given owner.
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TVQGPRegion(AOwner); }

  // Goes through GetHandle, so for a plain region it creates the native region on first use; the
  // canvas region's GetHandle returns nullptr.
  GpRegion* NativeRegion() { return static_cast<GpRegion*>(GetHandle()); }
  void* GetHandle() override;
  void ReleaseHandle() override;
  void Assign(const TObject* source) override;
  // Takes a copy of aRegion; the canvas region instead makes it the owner's clip.
  virtual void AssignRegion(const GpRegion* aRegion);
  // The caller owns the result, which is always a plain region; for a canvas region it is a copy
  // of the clip.
  virtual TVQGPRegion* CloneRegion();
  // Makes a plain region empty; the canvas version behaves differently, as described there.
  virtual void Clear();
  virtual void MakeInfinite();
  virtual void Combine(const TRect& aRect, TVQGPRegionCombineMode mode);
  virtual void Combine(const TRectF& aRect, TVQGPRegionCombineMode mode);
  virtual void Combine(TVQGPPath* aPath, TVQGPRegionCombineMode mode);
  // aRegion may be a canvas region; its clip is then copied out before combining.
  virtual void Combine(TVQGPRegion* aRegion, TVQGPRegionCombineMode mode);
  virtual void Translate(std::int32_t dx, std::int32_t dy);
  virtual void Translate(float dx, float dy);
  virtual void ApplyMatrix(const TMatrix& m);
  // The coordinate queries below are evaluated in the owner's graphics and throw when there is no
  // owner.
  virtual TRectF GetBounds();
  virtual bool IsEmpty();
  virtual bool IsInfinite();
  virtual bool IsVisible(TPoint p);
  virtual bool IsVisible(TPointF p);
  virtual bool IsVisible(const TRect& r);
  virtual bool IsVisible(const TRectF& r);
  // The native serialized bytes of the region.
  virtual std::vector<std::uint8_t> GetData();
  // Rectangles covering the region under the owner's current transform.
  virtual TVQGPRegionScans GetRegionScans();
  virtual bool Equals(TObject* obj);
  // Replaces the region with r through the float Combine.
  void SetBounds(const TRectF& r) { Combine(r, cmReplace); }

 protected:
  // Tag type that selects the constructor that neither checks the owner nor creates a handle.
  struct NoBuild {};
  TVQGPRegion(TVQGPCanvas* AOwner, NoBuild);
  void CheckOwner() const;
  // Throws through CheckOwner when there is no owner.
  GpGraphics* OwnerGraphics();
};

// The clip of the owner canvas's graphics seen as a region; it keeps nothing of its own.
class TVQGPCanvasRegion : public TVQGPRegion {
 public:
  explicit TVQGPCanvasRegion(TVQGPCanvas* AOwner);
  UString ClassName() const override { return u"TVQGPCanvasRegion"; }
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TVQGPCanvasRegion(AOwner); }

  // No native region exists, so NativeRegion returns nullptr, and operations that need one work on
  // CloneRegion's copy.
  void* GetHandle() override { return nullptr; }
  void ReleaseHandle() override {}
  void Assign(const TObject* source) override;
  void AssignRegion(const GpRegion* aRegion) override;
  TVQGPRegion* CloneRegion() override;
  // The clip becomes unlimited.
  void Clear() override;
  // Raises EInvalidGraphicOperation "Ungültige Zeichenflächenoperation".
  void MakeInfinite() override;
  void Combine(const TRect& aRect, TVQGPRegionCombineMode mode) override;
  void Combine(const TRectF& aRect, TVQGPRegionCombineMode mode) override;
  void Combine(TVQGPPath* aPath, TVQGPRegionCombineMode mode) override;
  void Combine(TVQGPRegion* aRegion, TVQGPRegionCombineMode mode) override;
  void Translate(std::int32_t dx, std::int32_t dy) override;
  void Translate(float dx, float dy) override;
  void ApplyMatrix(const TMatrix& m) override;
  TRectF GetBounds() override;
  bool IsEmpty() override;
  // Reports false even when the clip is unlimited; ApplyMatrix checks the copy instead.
  bool IsInfinite() override { return false; }
  bool IsVisible(TPoint p) override;
  bool IsVisible(TPointF p) override;
  bool IsVisible(const TRect& r) override;
  bool IsVisible(const TRectF& r) override;
  std::vector<std::uint8_t> GetData() override;
  TVQGPRegionScans GetRegionScans() override;
  bool Equals(TObject* obj) override;
};

// ---- images ------------------------------------------------------------------------------------

class TVQGPImage;
using IVQGPImage = TVQGPRef<TVQGPImage>;

// A native image handle with an optional owner; unlike a region, the handle is not created on
// demand.
class TVQGPImage : public TVQGPGraphicsObject {
 public:
  explicit TVQGPImage(TVQGPCanvas* AOwner = nullptr);
  // No owner; loads the stream when one is given.
  TVQGPImage(TStream* stream, bool useEmbeddedColorManagement);
  ~TVQGPImage() override;
  UString ClassName() const override { return u"TVQGPImage"; }
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TVQGPImage(AOwner); }

  // May be null: an image has no handle until it is loaded or assigned.
  GpImage* NativeImage() { return static_cast<GpImage*>(FHandle); }
  void* GetHandle() override { return FHandle; }
  void ReleaseHandle() override;
  void Assign(const TObject* source) override;
  void AssignImage(const IVQGPImage& source);
  // A new object of the same dynamic type, owned by the caller.
  TVQGPImage* CloneImage() const;
  // The same as CloneImage, wrapped in a counted reference.
  IVQGPImage CloneI() const { return IVQGPImage(CloneImage()); }
  // An ownerless thumbnail holding its own native image.
  IVQGPImage GetThumbnailI(std::uint32_t width, std::uint32_t height);
  // rotateFlipType is passed straight to the native call.
  void RotateFlip(int rotateFlipType);
  // Both replace the handle; the old image and its canvas are released first.
  virtual void LoadFromFile(const UString& fileName);
  virtual void LoadFromStream(TStream& stream);
  // Picks the encoder from the file extension and throws when none matches.
  void SaveToFile(const UString& fileName);
  void SaveToFile(const UString& fileName, const GpGuid& clsid);
  void SaveToStream(TStream& stream, const GpGuid& clsid);
  // Pixel bounds, with each edge truncated toward zero.
  TRect GetBounds();

  virtual std::uint32_t GetWidth();
  virtual std::uint32_t GetHeight();
  TVQGPImageType GetImageType();
  virtual float GetHorizontalResolution();
  virtual float GetVerticalResolution();
  GpGuid GetRawFormat();
  TVQGPImageFlags GetFlags();
  TVQGPPixelFormat GetPixelFormat();
  TVQGPPixelFormatFlags GetPixelFormatFlags();
  int GetBitsPerPixel();
  // A canvas that draws into this image; lives until the native image is released.
  TVQGPCanvas* Canvas();

  bool GetEmbeddedColorManagement() const { return FEmbeddedColorManagement; }
  void SetEmbeddedColorManagement(bool value) { FEmbeddedColorManagement = value; }

  // The first encoder whose format is the identifier; -1 when none.
  static int IndexOfCodec(const TVQGPImageCodecInfos& codecs, const GpGuid& format);

 protected:
  // The full native pixel format, from which format, flags and bit depth are derived.
  std::int32_t RawPixelFormat();
  // Stored and copied by Assign; LoadFromFile and LoadFromStream do not read it.
  bool FEmbeddedColorManagement = false;
  // Created by Canvas() and destroyed by ReleaseHandle.
  std::unique_ptr<TVQGPCanvas> FCanvas;
};

// The encoder for kind 0 BMP, 1 JPEG, 2 GIF, 3 TIFF, 4 PNG; "Invalid codec specified" otherwise.
TVQGPImageCodecInfo GetEncoderInfo(int kind);
// The program's encoder list, read once.
const TVQGPImageCodecInfos& ImageEncoders();

// A 32-bit ARGB raster.
class TVQGPBitmap : public TVQGPImage {
 public:
  // Starts as a 1 x 1 bitmap, because the constructor calls SetSize(0, 0).
  explicit TVQGPBitmap(TVQGPCanvas* AOwner = nullptr);
  UString ClassName() const override { return u"TVQGPBitmap"; }
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TVQGPBitmap(AOwner); }

  // Either side 0 makes 1 x 1; the pixels start transparent.
  void SetSize(std::uint32_t width, std::uint32_t height);
  // Resize only when the value differs, which recreates the bitmap and loses its pixels.
  void SetWidth(std::uint32_t value);
  void SetHeight(std::uint32_t value);
  // Each keeps the other axis's current resolution.
  void SetHorizontalResolution(float value);
  void SetVerticalResolution(float value);
  void LoadFromFile(const UString& fileName) override;
  void LoadFromStream(TStream& stream) override;
  // Truncates aRect to whole pixels and fills data; pair each call with UnlockBits.
  virtual void LockBits(const TRectF& aRect, TVQGPImageLockFlags flags, TVQGPPixelFormatRec format,
                        TVQGPBitmapData& data);
  virtual void UnlockBits(TVQGPBitmapData& data);
  // The raw ARGB value of one pixel.
  TVQGPColor GetPixel(int x, int y);
};

// ---- custom line cap ---------------------------------------------------------------------------

class TVQGPCustomLineCap : public TVQGPGraphicsObject {
 public:
  // The native cap is built on the first GetHandle from the path and these settings.
  explicit TVQGPCustomLineCap(TVQGPCanvas* AOwner = nullptr);
  ~TVQGPCustomLineCap() override;
  UString ClassName() const override { return u"TVQGPCustomLineCap"; }
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TVQGPCustomLineCap(AOwner); }

  GpCustomLineCap* NativeCap() { return static_cast<GpCustomLineCap*>(GetHandle()); }
  // Builds the cap on first use; path or fill-mode changes drop it so it is rebuilt.
  void* GetHandle() override;
  void ReleaseHandle() override;
  void Update() override;
  void Assign(const TObject* source) override;
  // True when the path has points or when stored path data exists.
  virtual bool IsValid() const;

  TVQGPPath* GetPath();
  // Copies value into the cap's own path.
  void SetPath(const TVQGPPath* value) { GetPath()->Assign(value); }
  UString GetPathData() const;
  void SetPathData(const UString& value);
  TVQGPLineCap GetBaseCap() const { return FBaseCap; }
  void SetBaseCap(TVQGPLineCap value);
  float GetBaseInset() const { return FBaseInset; }
  void SetBaseInset(float value);
  float GetWidthScale() const { return FWidthScale; }
  void SetWidthScale(float value);
  TVQGPStrokeJoin GetJoin() const { return FJoin; }
  void SetJoin(TVQGPStrokeJoin value);
  TVQGPLineCap GetStartCap() const { return FStartCap; }
  void SetStartCap(TVQGPLineCap value);
  TVQGPLineCap GetEndCap() const { return FEndCap; }
  void SetEndCap(TVQGPLineCap value);
  bool GetUsePathAsFill() const { return FUsePathAsFill; }
  void SetUsePathAsFill(bool value);

 private:
  void PathChanged(TObject*);
  // Created lazily by GetPath; its OnChange releases the native cap.
  std::unique_ptr<TVQGPPath> FPath;
  TVQGPLineCap FBaseCap = lcFlat;
  float FWidthScale = 1;
  TVQGPStrokeJoin FJoin = sjMiter;
  TVQGPLineCap FEndCap = lcFlat;
  TVQGPLineCap FStartCap = lcFlat;
  bool FUsePathAsFill = false;
  // Path data kept while no path exists, and read back when there is none.
  UString FPathData;
  float FBaseInset = 0;
};

// ---- image attributes --------------------------------------------------------------------------

struct TVQGPImageAttributesAdjustTypeRec {
  // Settings for one color adjust type; of these, SetColorAdjustments sends ColorMatrix,
  // GrayScaleMatrix and ColorMatrixFlag.
  bool Enabled = true;
  TVQGPColorMatrix ColorMatrix = TVQGPColorMatrix::Identity();
  TVQGPColorMatrix GrayScaleMatrix = TVQGPColorMatrix::Identity();
  TVQGPColorMatrixFlag ColorMatrixFlag = cmfDefault;
  TVQGPColorKey ColorKey;
  float Gamma = 0;
  bool GammaEnabled = false;
  float Threshold = 1;
  TVQGPColorChannelFlag ColorChannel = ccfC;
  UString ColorProfile;
  TVQGPColorMaps RemapTable;
};

struct TVQGPImageAttributesRec {
  TVQGPWrapMode WrapMode = wmClamp;
  TVQGPColor WrapModeColor = 0xFF000000;
  bool WrapModeClamp = false;
  // One record per adjust type, indexed by TVQGPColorAdjustType.
  std::array<TVQGPImageAttributesAdjustTypeRec, 5> Adjustments;
};

// Native image attributes plus a mirror of their settings in FRec; the setters update FRec and
// push to the native object when it exists.
class TVQGPImageAttributes : public TVQGPGraphicsObject {
 public:
  TVQGPImageAttributes();
  ~TVQGPImageAttributes() override;
  UString ClassName() const override { return u"TVQGPImageAttributes"; }
  // Ignores the owner, because image attributes are always created without one.
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas*) const override { return new TVQGPImageAttributes(); }

  GpImageAttributes* NativeAttributes() { return static_cast<GpImageAttributes*>(FHandle); }
  void ReleaseHandle() override;
  void Reset(TVQGPColorAdjustType index);
  void Reset();
  void SetColorAdjustments(TVQGPColorAdjustType index, const TVQGPColorMatrix& value);
  // A read-only view of the mirrored settings.
  const TVQGPImageAttributesRec& Rec() const { return FRec; }
  TVQGPWrapMode GetWrapMode() const { return FRec.WrapMode; }
  void SetWrapMode(TVQGPWrapMode value);
  TVQGPColor GetWrapModeColor() const { return FRec.WrapModeColor; }
  void SetWrapModeColor(TVQGPColor value);
  bool GetWrapModeClamp() const { return FRec.WrapModeClamp; }
  void SetWrapModeClamp(bool value);

 private:
  // Sends the three wrap settings together and notifies.
  void PushWrap();
  TVQGPImageAttributesRec FRec;
};
