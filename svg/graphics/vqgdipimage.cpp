/*
 * Wraps native GDI+ regions, the canvas clip, images, bitmaps, custom line caps and image
 * attributes in objects that know their owner canvas, routing native call status through
 * CheckGPStatus so failures surface as exceptions. A TVQGPRegion holds its own native region,
 * created lazily. TVQGPCanvasRegion has no native region and reads or changes the owner graphics'
 * clip directly; whatever needs a real region from it goes through CloneRegion, which copies the
 * clip into a temporary plain region. Images hold a handle that loading, Assign and SetSize
 * replace, and releasing that handle also drops any canvas drawn on it. Line caps and image
 * attributes keep their settings in fields and push them to the native object whenever a handle
 * exists.
 */
#include "svg/graphics/vqgdipimage.h"

#include <cmath>

#include "platform/rtl.h"
#include "svg/graphics/vqcanvas.h"

namespace {

// The program's combine mode is cast straight to the native one, so both enums have to keep the
// same numeric values.
GpCombineMode Mode(TVQGPRegionCombineMode m) { return static_cast<GpCombineMode>(m); }

// Raises EGDIPException with the class name formatted into the message; it is marked noreturn, so
// callers need no return after it.
[[noreturn]] void NoOwner(const UString& className) {
  throw EGDIPException(Format(U8("%s hat keinen Eigentümer"), {className}));
}

// Used by the canvas region's MakeInfinite, which has no meaning for a clip.
[[noreturn]] void InvalidCanvasOperation() {
  throw EInvalidGraphicOperation(U8("Ungültige Zeichenflächenoperation"));
}

GpRectF ToGp(const TRectF& r) { return RectFToGPRect(r); }

}  // namespace

// ---- region ---------------------------------------------------------------------------------------

TVQGPRegion::TVQGPRegion(TVQGPCanvas* AOwner, NoBuild) : TVQGPGraphicsObject(AOwner) {}

// The owner check comes before the handle is made, so a missing owner throws before anything is
// allocated; afterwards the native region exists at once.
TVQGPRegion::TVQGPRegion(TVQGPCanvas* AOwner) : TVQGPGraphicsObject(AOwner) {
  if (!AOwner) NoOwner(u"TVQGPRegion");
  GetHandle();
}

// Passing nullptr selects the clip copy: an empty region object is created first and GdipGetClip
// then fills it from the owner's graphics. A non-null region is cloned by AssignRegion, which also
// raises DoChange.
TVQGPRegion::TVQGPRegion(TVQGPCanvas* AOwner, const GpRegion* aRegion) : TVQGPGraphicsObject(AOwner) {
  if (!AOwner) NoOwner(u"TVQGPRegion");
  if (aRegion) {
    AssignRegion(aRegion);
  } else {
    GetHandle();
    CheckGPStatus(GdipGetClip(AOwner->NativeGraphics(), NativeRegion()));
  }
}

// ReleaseHandle checks the pointer, so a region whose handle was never created is destroyed
// without a native call.
TVQGPRegion::~TVQGPRegion() { ReleaseHandle(); }

// The message carries ClassName, so a canvas region reports its own class name rather than the
// base name.
void TVQGPRegion::CheckOwner() const {
  if (!FOwner) NoOwner(ClassName());
}

// Bounds, emptiness, visibility, equality and scans are all evaluated against this graphics, so
// each of them throws when there is no owner.
GpGraphics* TVQGPRegion::OwnerGraphics() {
  CheckOwner();
  return FOwner->NativeGraphics();
}

// Lazy creation: the first call makes a native region, which GDI+ creates infinite, and later
// calls return the same pointer. NativeRegion goes through here, so any operation on a region
// without a handle creates one first.
void* TVQGPRegion::GetHandle() {
  if (!FHandle) {
    GpRegion* r = nullptr;
    CheckGPStatus(GdipCreateRegion(&r));
    FHandle = r;
  }
  return FHandle;
}

// The pointer is cleared after deleting, so a later GetHandle builds a fresh region and a second
// release does nothing.
void TVQGPRegion::ReleaseHandle() {
  if (FHandle) {
    GdipDeleteRegion(static_cast<GpRegion*>(FHandle));
    FHandle = nullptr;
  }
}

// Accepts a canvas clip or another region and hands anything else to the base class; in both
// accepted cases the native region is cloned, so the two objects do not share a handle afterwards.
void TVQGPRegion::Assign(const TObject* source) {
  if (auto* canvasRegion = dynamic_cast<const TVQGPCanvasRegion*>(source)) {
    // The clip view has no native region of its own: take a copy of the clip.
    std::unique_ptr<TVQGPRegion> clip(const_cast<TVQGPCanvasRegion*>(canvasRegion)->CloneRegion());
    // The temporary copy is freed when the unique_ptr leaves scope, after AssignRegion has cloned
    // its region.
    AssignRegion(clip->NativeRegion());
    return;
  }
  if (auto* src = dynamic_cast<const TVQGPRegion*>(source)) {
    if (src == this) return;
    AssignRegion(const_cast<TVQGPRegion*>(src)->NativeRegion());
    return;
  }
  TVQGPGraphicsObject::Assign(source);
}

// Clones before releasing, so if GdipCloneRegion fails the exception leaves the old region in
// place; DoChange is raised only after the swap.
void TVQGPRegion::AssignRegion(const GpRegion* aRegion) {
  GpRegion* clone = nullptr;
  CheckGPStatus(GdipCloneRegion(aRegion, &clone));
  ReleaseHandle();
  FHandle = clone;
  DoChange();
}

// Returns a new object the caller must delete; it shares the owner but holds its own clone of the
// native region.
TVQGPRegion* TVQGPRegion::CloneRegion() {
  CheckOwner();
  return new TVQGPRegion(FOwner, NativeRegion());
}

// GdipSetEmpty makes the region cover nothing, whereas the canvas version lifts the clip instead.
void TVQGPRegion::Clear() {
  CheckGPStatus(GdipSetEmpty(NativeRegion()));
  DoChange();
}

void TVQGPRegion::MakeInfinite() {
  CheckGPStatus(GdipSetInfinite(NativeRegion()));
  DoChange();
}

// Integer rectangles are given by their edges here but by origin and size natively: Left 10, Top
// 5, Right 30, Bottom 25 becomes a 20 x 20 rectangle at (10, 5).
void TVQGPRegion::Combine(const TRect& aRect, TVQGPRegionCombineMode mode) {
  const GpRect r{aRect.Left, aRect.Top, aRect.Right - aRect.Left, aRect.Bottom - aRect.Top};
  CheckGPStatus(GdipCombineRegionRectI(NativeRegion(), &r, Mode(mode)));
  DoChange();
}

void TVQGPRegion::Combine(const TRectF& aRect, TVQGPRegionCombineMode mode) {
  const GpRectF r = ToGp(aRect);
  CheckGPStatus(GdipCombineRegionRect(NativeRegion(), &r, Mode(mode)));
  DoChange();
}

// aPath is dereferenced directly, so it must not be null.
void TVQGPRegion::Combine(TVQGPPath* aPath, TVQGPRegionCombineMode mode) {
  CheckGPStatus(GdipCombineRegionPath(NativeRegion(), aPath->NativePath(), Mode(mode)));
  DoChange();
}

// A canvas region has no native region of its own, so its clip is first copied into a temporary
// plain region; the recursive call then takes the native branch below and raises DoChange once.
void TVQGPRegion::Combine(TVQGPRegion* aRegion, TVQGPRegionCombineMode mode) {
  if (auto* canvasRegion = dynamic_cast<TVQGPCanvasRegion*>(aRegion)) {
    std::unique_ptr<TVQGPRegion> clip(canvasRegion->CloneRegion());
    Combine(clip.get(), mode);
    return;
  }
  CheckGPStatus(GdipCombineRegionRegion(NativeRegion(), aRegion->NativeRegion(), Mode(mode)));
  DoChange();
}

// The integer and float overloads map to the matching native calls; both shift the region by (dx,
// dy) and then notify.
void TVQGPRegion::Translate(std::int32_t dx, std::int32_t dy) {
  CheckGPStatus(GdipTranslateRegionI(NativeRegion(), dx, dy));
  DoChange();
}

void TVQGPRegion::Translate(float dx, float dy) {
  CheckGPStatus(GdipTranslateRegion(NativeRegion(), dx, dy));
  DoChange();
}

// The matrix converted from m is held by TGPMatrixHolder only for this call; DoChange follows a
// successful transform.
void TVQGPRegion::ApplyMatrix(const TMatrix& m) {
  TGPMatrixHolder matrix(MatrixToGPMatrix(m));
  CheckGPStatus(GdipTransformRegion(NativeRegion(), matrix.m));
  DoChange();
}

// The bounds are asked of GDI+ relative to the owner's graphics, so a region without an owner
// throws from OwnerGraphics before the query runs.
TRectF TVQGPRegion::GetBounds() {
  GpRectF r;
  CheckGPStatus(GdipGetRegionBounds(NativeRegion(), OwnerGraphics(), &r));
  return GPRectToRectF(r);
}

// Like the other queries, the answer is computed in the owner's graphics, and a failing status
// throws before b is returned.
bool TVQGPRegion::IsEmpty() {
  bool b = false;
  CheckGPStatus(GdipIsEmptyRegion(NativeRegion(), OwnerGraphics(), &b));
  return b;
}

bool TVQGPRegion::IsInfinite() {
  bool b = false;
  CheckGPStatus(GdipIsInfiniteRegion(NativeRegion(), OwnerGraphics(), &b));
  return b;
}

// Integer points are widened to float so that one native point test serves both overloads; int
// values above 2^24 can round, for example 16777217 becomes 16777216.
bool TVQGPRegion::IsVisible(TPoint p) { return IsVisible(TPointF{static_cast<float>(p.X), static_cast<float>(p.Y)}); }

bool TVQGPRegion::IsVisible(TPointF p) {
  bool b = false;
  CheckGPStatus(GdipIsVisibleRegionPoint(NativeRegion(), p.X, p.Y, OwnerGraphics(), &b));
  return b;
}

// Integer rectangles pass through RectToRectF into the float overload, which hands the native call
// an origin plus Width and Height.
bool TVQGPRegion::IsVisible(const TRect& r) { return IsVisible(RectToRectF(r)); }

bool TVQGPRegion::IsVisible(const TRectF& r) {
  bool b = false;
  CheckGPStatus(GdipIsVisibleRegionRect(NativeRegion(), r.Left, r.Top, r.Width(), r.Height(), OwnerGraphics(), &b));
  return b;
}

// The byte layout is the one the native call produces; this method passes it on without
// interpreting it.
std::vector<std::uint8_t> TVQGPRegion::GetData() {
  std::vector<std::uint8_t> data;
  CheckGPStatus(GdipGetRegionData(NativeRegion(), &data));
  return data;
}

// Scans are taken under the owner's current transform, so the same region yields different
// rectangles after the canvas matrix changes; each native rectangle is converted to TRectF in
// order.
TVQGPRegionScans TVQGPRegion::GetRegionScans() {
  CheckOwner();
  TGPMatrixHolder matrix(MatrixToGPMatrix(FOwner->GetMatrix()));
  std::vector<GpRectF> rects;
  CheckGPStatus(GdipGetRegionScans(NativeRegion(), &rects, matrix.m));
  TVQGPRegionScans out;
  for (const GpRectF& r : rects) out.push_back(GPRectToRectF(r));
  return out;
}

// Anything that is not a region compares unequal. A canvas region on the other side is copied into
// a plain region and compared by a recursive call; for two plain regions GdipIsEqualRegion decides
// in this region's owner graphics.
bool TVQGPRegion::Equals(TObject* obj) {
  auto* other = dynamic_cast<TVQGPRegion*>(obj);
  if (!other) return false;
  if (dynamic_cast<TVQGPCanvasRegion*>(other)) {
    std::unique_ptr<TVQGPRegion> clip(other->CloneRegion());
    return Equals(clip.get());
  }
  bool b = false;
  CheckGPStatus(GdipIsEqualRegion(NativeRegion(), other->NativeRegion(), OwnerGraphics(), &b));
  return b;
}

// ---- canvas region ---------------------------------------------------------------------------------

TVQGPCanvasRegion::TVQGPCanvasRegion(TVQGPCanvas* AOwner) : TVQGPRegion(AOwner, NoBuild{}) {
  // The NoBuild base constructor skips both the handle and the owner check, so the owner is
  // checked here; no native region is created for this object.
  if (!AOwner) NoOwner(u"TVQGPCanvasRegion");
}

// From another canvas region, this graphics' clip is set from that graphics' clip; from a plain
// region, the clip is replaced by that region. Both use CombineModeReplace and neither raises
// DoChange.
void TVQGPCanvasRegion::Assign(const TObject* source) {
  if (auto* other = dynamic_cast<const TVQGPCanvasRegion*>(source)) {
    if (other == this) return;
    auto* src = const_cast<TVQGPCanvasRegion*>(other);
    CheckGPStatus(GdipSetClipGraphics(OwnerGraphics(), src->OwnerGraphics(), CombineModeReplace));
    return;
  }
  if (auto* region = dynamic_cast<const TVQGPRegion*>(source)) {
    CheckGPStatus(GdipSetClipRegion(OwnerGraphics(), const_cast<TVQGPRegion*>(region)->NativeRegion(),
                                    CombineModeReplace));
    return;
  }
  TVQGPRegion::Assign(source);
}

// Unlike the region version, this makes aRegion the owner's clip, keeps no copy of its own and
// raises no DoChange.
void TVQGPCanvasRegion::AssignRegion(const GpRegion* aRegion) {
  CheckGPStatus(GdipSetClipRegion(OwnerGraphics(), aRegion, CombineModeReplace));
}

// Passing nullptr picks the constructor that copies the owner's current clip; the caller owns the
// returned plain region.
TVQGPRegion* TVQGPCanvasRegion::CloneRegion() { return new TVQGPRegion(FOwner, nullptr); }

void TVQGPCanvasRegion::Clear() { CheckGPStatus(GdipResetClip(OwnerGraphics())); }

void TVQGPCanvasRegion::MakeInfinite() { InvalidCanvasOperation(); }

// Integer rectangles are converted to float so that both overloads end in GdipSetClipRect.
void TVQGPCanvasRegion::Combine(const TRect& aRect, TVQGPRegionCombineMode mode) {
  Combine(RectToRectF(aRect), mode);
}

// The mode is applied against the current clip, so cmReplace sets the clip to aRect while the
// other modes merge aRect with it.
void TVQGPCanvasRegion::Combine(const TRectF& aRect, TVQGPRegionCombineMode mode) {
  CheckGPStatus(GdipSetClipRect(OwnerGraphics(), aRect.Left, aRect.Top, aRect.Width(), aRect.Height(), Mode(mode)));
}

void TVQGPCanvasRegion::Combine(TVQGPPath* aPath, TVQGPRegionCombineMode mode) {
  CheckGPStatus(GdipSetClipPath(OwnerGraphics(), aPath->NativePath(), Mode(mode)));
}

// Another canvas region's clip is copied out first, because it has no native region; the recursive
// call then applies that copy with GdipSetClipRegion. Passing this same canvas region combines the
// clip with a copy of itself.
void TVQGPCanvasRegion::Combine(TVQGPRegion* aRegion, TVQGPRegionCombineMode mode) {
  if (auto* other = dynamic_cast<TVQGPCanvasRegion*>(aRegion)) {
    std::unique_ptr<TVQGPRegion> clip(other->CloneRegion());
    Combine(clip.get(), mode);
    return;
  }
  CheckGPStatus(GdipSetClipRegion(OwnerGraphics(), aRegion->NativeRegion(), Mode(mode)));
}

void TVQGPCanvasRegion::Translate(std::int32_t dx, std::int32_t dy) {
  Translate(static_cast<float>(dx), static_cast<float>(dy));
}

void TVQGPCanvasRegion::Translate(float dx, float dy) { CheckGPStatus(GdipTranslateClip(OwnerGraphics(), dx, dy)); }

// Transforms the clip as a region and sets it again.
void TVQGPCanvasRegion::ApplyMatrix(const TMatrix& m) {
  std::unique_ptr<TVQGPRegion> clip(CloneRegion());
  // IsInfinite is asked of the plain copy, because this class's own IsInfinite returns false; an
  // unlimited clip returns here without being set again.
  if (clip->IsInfinite()) return;
  clip->ApplyMatrix(m);
  AssignRegion(clip->NativeRegion());
}

// Reads the clip bounds straight from the graphics, without making a temporary copy.
TRectF TVQGPCanvasRegion::GetBounds() {
  GpRectF r;
  CheckGPStatus(GdipGetClipBounds(OwnerGraphics(), &r));
  return GPRectToRectF(r);
}

bool TVQGPCanvasRegion::IsEmpty() {
  bool b = false;
  CheckGPStatus(GdipIsClipEmpty(OwnerGraphics(), &b));
  return b;
}

bool TVQGPCanvasRegion::IsVisible(TPoint p) {
  return IsVisible(TPointF{static_cast<float>(p.X), static_cast<float>(p.Y)});
}

bool TVQGPCanvasRegion::IsVisible(TPointF p) {
  bool b = false;
  CheckGPStatus(GdipIsVisiblePoint(OwnerGraphics(), p.X, p.Y, &b));
  return b;
}

bool TVQGPCanvasRegion::IsVisible(const TRect& r) { return IsVisible(RectToRectF(r)); }

bool TVQGPCanvasRegion::IsVisible(const TRectF& r) {
  bool b = false;
  CheckGPStatus(GdipIsVisibleRect(OwnerGraphics(), r.Left, r.Top, r.Width(), r.Height(), &b));
  return b;
}

// Data, scans and equality need a real native region, so each of them works on a temporary copy of
// the clip that is freed on return.
std::vector<std::uint8_t> TVQGPCanvasRegion::GetData() {
  std::unique_ptr<TVQGPRegion> clip(CloneRegion());
  return clip->GetData();
}

TVQGPRegionScans TVQGPCanvasRegion::GetRegionScans() {
  std::unique_ptr<TVQGPRegion> clip(CloneRegion());
  return clip->GetRegionScans();
}

// Delegating to the copy compares obj with the current clip; a canvas region passed as obj is
// copied as well, inside TVQGPRegion::Equals.
bool TVQGPCanvasRegion::Equals(TObject* obj) {
  std::unique_ptr<TVQGPRegion> clip(CloneRegion());
  return clip->Equals(obj);
}

// ---- images ---------------------------------------------------------------------------------------

const TVQGPImageCodecInfos& ImageEncoders() {
  // The list is filled on first use and kept for the life of the program; if the native list comes
  // back empty, the next call asks again.
  static TVQGPImageCodecInfos codecs;
  if (codecs.empty()) {
    std::vector<GpCodecInfo> list;
    CheckGPStatus(GdipGetImageEncoders(&list));
    for (const GpCodecInfo& info : list) codecs.push_back(TVQGPImageCodecInfo::Create(info));
  }
  return codecs;
}

// kind indexes kFormats, and values outside 0 to 4 throw before the encoder list is read. Kind 4,
// for example, looks for the encoder whose FormatID equals ImageFormatPNG; a format with no
// registered encoder throws the same message.
TVQGPImageCodecInfo GetEncoderInfo(int kind) {
  static const GpGuid* kFormats[] = {&ImageFormatBMP, &ImageFormatJPEG, &ImageFormatGIF, &ImageFormatTIFF,
                                     &ImageFormatPNG};
  if (kind < 0 || kind > 4) throw EGDIPException(u"Invalid codec specified");
  const TVQGPImageCodecInfos& codecs = ImageEncoders();
  const int i = TVQGPImage::IndexOfCodec(codecs, *kFormats[kind]);
  if (i < 0) throw EGDIPException(u"Invalid codec specified");
  return codecs[static_cast<std::size_t>(i)];
}

// A linear search in list order, so the first match wins.
int TVQGPImage::IndexOfCodec(const TVQGPImageCodecInfos& codecs, const GpGuid& format) {
  for (std::size_t i = 0; i < codecs.size(); ++i)
    if (codecs[i].FormatID == format) return static_cast<int>(i);
  return -1;
}

TVQGPImage::TVQGPImage(TVQGPCanvas* AOwner) : TVQGPGraphicsObject(AOwner) {}

// The image has no owner; with a null stream it stays without a handle until something is loaded
// or assigned.
TVQGPImage::TVQGPImage(TStream* stream, bool useEmbeddedColorManagement) : TVQGPGraphicsObject(nullptr) {
  FEmbeddedColorManagement = useEmbeddedColorManagement;
  if (stream) LoadFromStream(*stream);
}

TVQGPImage::~TVQGPImage() { ReleaseHandle(); }

// FCanvas draws into the old image, so it is destroyed before that image is disposed; pointers
// returned by Canvas() are invalid after any reload, resize or assignment.
void TVQGPImage::ReleaseHandle() {
  FCanvas.reset();
  if (FHandle) {
    GdipDisposeImage(static_cast<GpImage*>(FHandle));
    FHandle = nullptr;
  }
}

// Copies the color-management flag and a clone of the native image, and leaves the owner
// unchanged. The old handle is released before cloning, so a failed clone leaves this image
// without a handle.
void TVQGPImage::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TVQGPImage*>(source)) {
    if (src == this) return;
    FEmbeddedColorManagement = src->FEmbeddedColorManagement;
    ReleaseHandle();
    GpImage* clone = nullptr;
    CheckGPStatus(GdipCloneImage(static_cast<GpImage*>(src->FHandle), &clone));
    FHandle = clone;
    return;
  }
  TVQGPGraphicsObject::Assign(source);
}

// Dereferences the counted reference through get(); the usual Assign rules apply.
void TVQGPImage::AssignImage(const IVQGPImage& source) { Assign(source.get()); }

// CreateNew keeps the dynamic type, so a bitmap clones to a bitmap. The new object has no owner;
// it is deleted if Assign throws and otherwise belongs to the caller.
TVQGPImage* TVQGPImage::CloneImage() const {
  auto* img = static_cast<TVQGPImage*>(CreateNew(nullptr));
  try {
    img->Assign(this);
  } catch (...) {
    delete img;
    throw;
  }
  return img;
}

// The thumbnail comes back as a new ownerless image that takes over the native handle; this image
// is left unchanged.
IVQGPImage TVQGPImage::GetThumbnailI(std::uint32_t width, std::uint32_t height) {
  GpImage* thumb = nullptr;
  CheckGPStatus(GdipGetImageThumbnail(NativeImage(), width, height, &thumb));
  auto* img = new TVQGPImage(nullptr);
  img->FHandle = thumb;
  return IVQGPImage(img);
}

void TVQGPImage::RotateFlip(int rotateFlipType) { CheckGPStatus(GdipImageRotateFlip(NativeImage(), rotateFlipType)); }

// The old image is released first, so a failed load leaves the object without an image rather than
// unchanged.
void TVQGPImage::LoadFromFile(const UString& fileName) {
  ReleaseHandle();
  GpImage* img = nullptr;
  CheckGPStatus(GdipLoadImageFromFile(fileName.c_str(), &img));
  FHandle = img;
}

void TVQGPImage::LoadFromStream(TStream& stream) {
  ReleaseHandle();
  // The pixels are decoded at once, so the image never depends on the stream afterwards.
  const std::int64_t size = stream.GetSize() - stream.GetPosition();
  // size is clamped at zero, so a stream positioned at or past its end gives an empty buffer; a
  // 1000-byte stream at position 200 reads 800 bytes.
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
  if (size > 0) stream.ReadBuffer(bytes.data(), size);
  GpImage* img = nullptr;
  CheckGPStatus(GdipLoadImageFromMemory(bytes.data(), bytes.size(), &img));
  FHandle = img;
}

// The encoder is chosen by extension: the upper-cased extension is searched for inside each
// codec's upper-cased extension text, and the first codec containing it is used. A name with no
// extension, or with none that matches, throws with the extension in the message.
void TVQGPImage::SaveToFile(const UString& fileName) {
  const UString ext = ExtractFileExt(fileName);
  const TVQGPImageCodecInfos& codecs = ImageEncoders();
  if (!ext.empty()) {
    const UString upper = UpperCase(ext);
    for (const TVQGPImageCodecInfo& c : codecs) {
      if (Pos(upper, UpperCase(c.FilenameExtension)) > 0) {
        SaveToFile(fileName, c.Clsid);
        return;
      }
    }
  }
  throw EGDIPException(Format(u"No codec found for file ext \"%s\"", {ext}));
}

void TVQGPImage::SaveToFile(const UString& fileName, const GpGuid& clsid) {
  CheckGPStatus(GdipSaveImageToFile(NativeImage(), fileName.c_str(), &clsid));
}

// The image is encoded to memory first and then written at the stream's current position in a
// single WriteBuffer call.
void TVQGPImage::SaveToStream(TStream& stream, const GpGuid& clsid) {
  std::string data;
  CheckGPStatus(GdipSaveImageToMemory(NativeImage(), &clsid, &data));
  stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}

// Each edge of the float bounds is truncated toward zero: X 0.5 with Width 10.7 gives Left 0 and
// Right Trunc(11.2) = 11.
TRect TVQGPImage::GetBounds() {
  GpRectF r;
  CheckGPStatus(GdipGetImageBounds(NativeImage(), &r, nullptr));
  return {static_cast<std::int32_t>(Trunc(r.X)), static_cast<std::int32_t>(Trunc(r.Y)),
          static_cast<std::int32_t>(Trunc(r.X + r.Width)), static_cast<std::int32_t>(Trunc(r.Y + r.Height))};
}

std::uint32_t TVQGPImage::GetWidth() {
  std::uint32_t v = 0;
  CheckGPStatus(GdipGetImageWidth(NativeImage(), &v));
  return v;
}

std::uint32_t TVQGPImage::GetHeight() {
  std::uint32_t v = 0;
  CheckGPStatus(GdipGetImageHeight(NativeImage(), &v));
  return v;
}

// The native integer is cast directly, so TVQGPImageType has to mirror the native numbering.
TVQGPImageType TVQGPImage::GetImageType() {
  int v = 0;
  CheckGPStatus(GdipGetImageType(NativeImage(), &v));
  return static_cast<TVQGPImageType>(v);
}

float TVQGPImage::GetHorizontalResolution() {
  float v = 0;
  CheckGPStatus(GdipGetImageHorizontalResolution(NativeImage(), &v));
  return v;
}

float TVQGPImage::GetVerticalResolution() {
  float v = 0;
  CheckGPStatus(GdipGetImageVerticalResolution(NativeImage(), &v));
  return v;
}

GpGuid TVQGPImage::GetRawFormat() {
  GpGuid g;
  CheckGPStatus(GdipGetImageRawFormat(NativeImage(), &g));
  return g;
}

TVQGPImageFlags TVQGPImage::GetFlags() {
  std::uint32_t v = 0;
  CheckGPStatus(GdipGetImageFlags(NativeImage(), &v));
  return v;
}

std::int32_t TVQGPImage::RawPixelFormat() {
  std::int32_t v = 0;
  CheckGPStatus(GdipGetImagePixelFormat(NativeImage(), &v));
  return v;
}

// Only the low eight bits of the raw value become TVQGPPixelFormat; flags and bit depth are
// decoded from the full value by TVQGPPixelFormatRec.
TVQGPPixelFormat TVQGPImage::GetPixelFormat() { return static_cast<TVQGPPixelFormat>(RawPixelFormat() & 0xFF); }
TVQGPPixelFormatFlags TVQGPImage::GetPixelFormatFlags() { return TVQGPPixelFormatRec{RawPixelFormat()}.Flags(); }
int TVQGPImage::GetBitsPerPixel() { return TVQGPPixelFormatRec{RawPixelFormat()}.BitsPerPixel(); }

// Created on the first call and owned here; ReleaseHandle destroys it, so after a reload the next
// call builds a new canvas for the new image.
TVQGPCanvas* TVQGPImage::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TVQGPCanvas>(this);
  return FCanvas.get();
}

// ---- bitmap ---------------------------------------------------------------------------------------

TVQGPBitmap::TVQGPBitmap(TVQGPCanvas* AOwner) : TVQGPImage(AOwner) { SetSize(0, 0); }

// The old bitmap is released before the new one is made. Because both sides are reset, 0 x 300
// becomes 1 x 1, not 1 x 300. A stride of 0 with a null scan0 lets GDI+ allocate the pixels.
void TVQGPBitmap::SetSize(std::uint32_t width, std::uint32_t height) {
  ReleaseHandle();
  if (width == 0 || height == 0) width = height = 1;
  GpBitmap* b = nullptr;
  CheckGPStatus(GdipCreateBitmapFromScan0(static_cast<int>(width), static_cast<int>(height), 0, PixelFormat32bppARGB,
                                          nullptr, &b));
  FHandle = b;
}

// Resizes only when the width differs, because SetSize replaces the bitmap and discards its pixels
// and canvas.
void TVQGPBitmap::SetWidth(std::uint32_t value) {
  if (value != GetWidth()) SetSize(value, GetHeight());
}

void TVQGPBitmap::SetHeight(std::uint32_t value) {
  if (value != GetHeight()) SetSize(GetWidth(), value);
}

// The native call sets both resolutions at once, so the other axis is read back and passed on
// unchanged.
void TVQGPBitmap::SetHorizontalResolution(float value) {
  CheckGPStatus(GdipBitmapSetResolution(NativeImage(), value, GetVerticalResolution()));
}

void TVQGPBitmap::SetVerticalResolution(float value) {
  CheckGPStatus(GdipBitmapSetResolution(NativeImage(), GetHorizontalResolution(), value));
}

// These forward to the image versions, which replace the handle with whatever the source decodes
// to, so the loaded pixel format is the one the file holds.
void TVQGPBitmap::LoadFromFile(const UString& fileName) { TVQGPImage::LoadFromFile(fileName); }
void TVQGPBitmap::LoadFromStream(TStream& stream) { TVQGPImage::LoadFromStream(stream); }

// Origin and size are truncated separately: Left 1.9 and Right 5.2 give X 1 and width Trunc(3.3) =
// 3, so the locked columns run from 1 to 4, not 1 to 5. Each successful lock needs a matching
// UnlockBits on the same data.
void TVQGPBitmap::LockBits(const TRectF& aRect, TVQGPImageLockFlags flags, TVQGPPixelFormatRec format,
                           TVQGPBitmapData& data) {
  const GpRect r{static_cast<std::int32_t>(Trunc(aRect.Left)), static_cast<std::int32_t>(Trunc(aRect.Top)),
                 static_cast<std::int32_t>(Trunc(aRect.Right - aRect.Left)),
                 static_cast<std::int32_t>(Trunc(aRect.Bottom - aRect.Top))};
  CheckGPStatus(GdipBitmapLockBits(NativeImage(), &r, flags, format.PixelFormat, &data));
}

void TVQGPBitmap::UnlockBits(TVQGPBitmapData& data) { CheckGPStatus(GdipBitmapUnlockBits(NativeImage(), &data)); }

TVQGPColor TVQGPBitmap::GetPixel(int x, int y) {
  ARGB c = 0;
  CheckGPStatus(GdipBitmapGetPixel(NativeImage(), x, y, &c));
  return c;
}

// ---- custom line cap ------------------------------------------------------------------------------

TVQGPCustomLineCap::TVQGPCustomLineCap(TVQGPCanvas* AOwner) : TVQGPGraphicsObject(AOwner) {}

// OnChange is cleared before the path is destroyed, because its handler captures this and must not
// call back into a cap that is being torn down.
TVQGPCustomLineCap::~TVQGPCustomLineCap() {
  if (FPath) FPath->OnChange = nullptr;
  FPath.reset();
  ReleaseHandle();
}

// Built lazily from the path: with FUsePathAsFill the path is the fill path, otherwise it is the
// stroke path, and the other slot is null. Update then sends the join, both caps and the width
// scale, which the creation call does not take.
void* TVQGPCustomLineCap::GetHandle() {
  if (!FHandle) {
    GpPath* path = GetPath()->NativePath();
    GpCustomLineCap* cap = nullptr;
    CheckGPStatus(GdipCreateCustomLineCap(FUsePathAsFill ? path : nullptr, FUsePathAsFill ? nullptr : path,
                                          LineCapValue(FBaseCap), FBaseInset, &cap));
    FHandle = cap;
    Update();
  }
  return FHandle;
}

void TVQGPCustomLineCap::ReleaseHandle() {
  if (FHandle) {
    GdipDeleteCustomLineCap(static_cast<GpCustomLineCap*>(FHandle));
    FHandle = nullptr;
  }
}

// Does nothing without a handle; otherwise it resends every stored setting, so a rebuilt cap
// matches the fields.
void TVQGPCustomLineCap::Update() {
  auto* c = static_cast<GpCustomLineCap*>(FHandle);
  if (!c) return;
  CheckGPStatus(GdipSetCustomLineCapBaseCap(c, LineCapValue(FBaseCap)));
  CheckGPStatus(GdipSetCustomLineCapBaseInset(c, FBaseInset));
  CheckGPStatus(GdipSetCustomLineCapStrokeJoin(c, FJoin));
  CheckGPStatus(GdipSetCustomLineCapStrokeCaps(c, LineCapValue(FStartCap), LineCapValue(FEndCap)));
  CheckGPStatus(GdipSetCustomLineCapWidthScale(c, FWidthScale));
}

// Created on first use for the owner, seeded from FPathData when that is set, and wired so that
// every path change drops the native cap and notifies.
TVQGPPath* TVQGPCustomLineCap::GetPath() {
  if (!FPath) {
    FPath = std::make_unique<TVQGPPath>(FOwner);
    if (!FPathData.empty()) FPath->SetData(FPathData);
    FPath->OnChange = [this](TObject* s) { PathChanged(s); };
  }
  return FPath.get();
}

// Only the native cap is dropped here; the next GetHandle rebuilds it from the changed path.
void TVQGPCustomLineCap::PathChanged(TObject*) {
  ReleaseHandle();
  DoChange();
}

// Once the path exists it is what counts, so FPathData can lag behind after the path is edited
// directly.
UString TVQGPCustomLineCap::GetPathData() const { return FPath ? FPath->GetData() : FPathData; }

// With no path yet, only the string is stored and DoChange is raised here; with a path, the data
// is handed to it and any notice comes through its OnChange.
void TVQGPCustomLineCap::SetPathData(const UString& value) {
  FPathData = value;
  if (FPath)
    FPath->SetData(value);
  else
    DoChange();
}

// A path with points or non-empty stored data counts as valid, so an existing but empty path still
// passes when FPathData is set.
bool TVQGPCustomLineCap::IsValid() const {
  if (FPath && FPath->Count() > 0) return true;
  return !FPathData.empty();
}

// NaN never compares equal, so setting NaN always goes through, while 1.0 against 1.0 returns
// early.
static bool SameFloat(float a, float b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

// Each setter follows the same pattern: skip an unchanged value, store it, push it only if the
// native cap exists, then notify.
void TVQGPCustomLineCap::SetBaseCap(TVQGPLineCap value) {
  if (value == FBaseCap) return;
  FBaseCap = value;
  if (FHandle) CheckGPStatus(GdipSetCustomLineCapBaseCap(NativeCap(), LineCapValue(value)));
  DoChange();
}

void TVQGPCustomLineCap::SetBaseInset(float value) {
  if (SameFloat(value, FBaseInset)) return;
  FBaseInset = value;
  if (FHandle) CheckGPStatus(GdipSetCustomLineCapBaseInset(NativeCap(), value));
  DoChange();
}

void TVQGPCustomLineCap::SetWidthScale(float value) {
  if (SameFloat(value, FWidthScale)) return;
  FWidthScale = value;
  if (FHandle) CheckGPStatus(GdipSetCustomLineCapWidthScale(NativeCap(), value));
  DoChange();
}

void TVQGPCustomLineCap::SetJoin(TVQGPStrokeJoin value) {
  if (value == FJoin) return;
  FJoin = value;
  if (FHandle) CheckGPStatus(GdipSetCustomLineCapStrokeJoin(NativeCap(), value));
  DoChange();
}

// The native call sets both caps together, so the other stored cap is sent along unchanged.
void TVQGPCustomLineCap::SetStartCap(TVQGPLineCap value) {
  if (value == FStartCap) return;
  FStartCap = value;
  if (FHandle)
    CheckGPStatus(GdipSetCustomLineCapStrokeCaps(NativeCap(), LineCapValue(FStartCap), LineCapValue(FEndCap)));
  DoChange();
}

void TVQGPCustomLineCap::SetEndCap(TVQGPLineCap value) {
  if (value == FEndCap) return;
  FEndCap = value;
  if (FHandle)
    CheckGPStatus(GdipSetCustomLineCapStrokeCaps(NativeCap(), LineCapValue(FStartCap), LineCapValue(FEndCap)));
  DoChange();
}

// The fill-or-stroke choice is fixed when the native cap is created, so the cap is dropped and
// rebuilt on next use.
void TVQGPCustomLineCap::SetUsePathAsFill(bool value) {
  if (value == FUsePathAsFill) return;
  FUsePathAsFill = value;
  ReleaseHandle();
  DoChange();
}

// Copies every setting and the path data; the path object is assigned only when the source is
// valid, so an invalid source leaves this cap's existing path object untouched.
void TVQGPCustomLineCap::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TVQGPCustomLineCap*>(source)) {
    if (src == this) return;
    FBaseCap = src->FBaseCap;
    FWidthScale = src->FWidthScale;
    FJoin = src->FJoin;
    FEndCap = src->FEndCap;
    FStartCap = src->FStartCap;
    FUsePathAsFill = src->FUsePathAsFill;
    FPathData = src->GetPathData();
    FBaseInset = src->FBaseInset;
    if (src->IsValid()) GetPath()->Assign(const_cast<TVQGPCustomLineCap*>(src)->GetPath());
    return;
  }
  TVQGPGraphicsObject::Assign(source);
}

// ---- image attributes -----------------------------------------------------------------------------

TVQGPImageAttributes::TVQGPImageAttributes() : TVQGPGraphicsObject(nullptr) {
  // Reset runs before the native object exists, so here it only fills FRec with defaults and makes
  // no native calls.
  Reset();
  GpImageAttributes* a = nullptr;
  CheckGPStatus(GdipCreateImageAttributes(&a));
  FHandle = a;
}

TVQGPImageAttributes::~TVQGPImageAttributes() { ReleaseHandle(); }

void TVQGPImageAttributes::ReleaseHandle() {
  if (FHandle) {
    GdipDisposeImageAttributes(NativeAttributes());
    FHandle = nullptr;
  }
}

// Restores one adjust type's record to its defaults and, when a handle exists, clears that type
// natively as well.
void TVQGPImageAttributes::Reset(TVQGPColorAdjustType index) {
  FRec.Adjustments[index] = TVQGPImageAttributesAdjustTypeRec{};
  if (FHandle) CheckGPStatus(GdipResetImageAttributes(NativeAttributes(), index));
}

// The wrap settings are restored in FRec only; they are not sent to the native object here.
void TVQGPImageAttributes::Reset() {
  for (int i = catDefault; i <= catText; ++i) Reset(static_cast<TVQGPColorAdjustType>(i));
  FRec.WrapModeClamp = false;
  FRec.WrapModeColor = 0xFF000000;
  FRec.WrapMode = wmClamp;
}

// The stored color matrix is sent together with the grayscale matrix and the flag from the same
// record, and the adjustment is enabled for that type.
void TVQGPImageAttributes::SetColorAdjustments(TVQGPColorAdjustType index, const TVQGPColorMatrix& value) {
  TVQGPImageAttributesAdjustTypeRec& r = FRec.Adjustments[index];
  r.ColorMatrix = value;
  if (FHandle)
    CheckGPStatus(GdipSetImageAttributesColorMatrix(NativeAttributes(), index, true, r.ColorMatrix.M.data(),
                                                    r.GrayScaleMatrix.M.data(), r.ColorMatrixFlag));
  DoChange();
}

// Mode, color and clamp go to the native object in one call, so changing any one of them resends
// all three.
void TVQGPImageAttributes::PushWrap() {
  if (FHandle)
    CheckGPStatus(GdipSetImageAttributesWrapMode(NativeAttributes(), static_cast<GpWrapMode>(FRec.WrapMode),
                                                 FRec.WrapModeColor, FRec.WrapModeClamp));
  DoChange();
}

void TVQGPImageAttributes::SetWrapMode(TVQGPWrapMode value) {
  if (value == FRec.WrapMode) return;
  FRec.WrapMode = value;
  PushWrap();
}

void TVQGPImageAttributes::SetWrapModeColor(TVQGPColor value) {
  if (value == FRec.WrapModeColor) return;
  FRec.WrapModeColor = value;
  PushWrap();
}

void TVQGPImageAttributes::SetWrapModeClamp(bool value) {
  if (value == FRec.WrapModeClamp) return;
  FRec.WrapModeClamp = value;
  PushWrap();
}
