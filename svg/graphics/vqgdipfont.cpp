// Fonts and string formats.
#include "svg/graphics/vqgdippaint.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl.h"
#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdippaintinternal.h"

using namespace vqpaintimpl;

// ---- font ---------------------------------------------------------------------------------------------

TVQGPFont::TVQGPFont(TVQGPCanvas* AOwner)
    : TVQGPGraphicsObject(AOwner), FBrush(std::make_unique<TVQGPBrush>(AOwner, bkSolid, 0xFF000000)) {
  // Any change of the text brush is reported as a change of the font.
  FBrush->OnChange = [this](TObject*) { DoChange(); };
}

TVQGPFont::~TVQGPFont() {
  ReleaseHandle();
  // The handler captures this, so it is detached before the brush member is destroyed.
  FBrush->OnChange = nullptr;
}

void* TVQGPFont::GetHandle() {
  // The native family and font are built lazily. ReleaseHandle drops them whenever a setting they
  // depend on changes.
  if (!FHandle) {
    GpFontFamily* family = nullptr;
    // The names serif, sans-serif and monospace map to the platform's generic families. A name the
    // platform does not know falls back to the generic sans-serif family.
    if (SameText(FName, u"serif"))
      CheckGPStatus(GdipGetGenericFontFamilySerif(&family));
    else if (SameText(FName, u"sans-serif"))
      CheckGPStatus(GdipGetGenericFontFamilySansSerif(&family));
    else if (SameText(FName, u"monospace"))
      CheckGPStatus(GdipGetGenericFontFamilyMonospace(&family));
    else if (GdipCreateFontFamilyFromName(FName.c_str(), nullptr, &family) != Ok)
      CheckGPStatus(GdipGetGenericFontFamilySansSerif(&family));
    FFontFamily = family;
    const int style = GPStyle();
    char16_t name[32];
    // FName is replaced by the resolved family name. After a generic name or a fallback, it
    // therefore holds the real family name.
    CheckGPStatus(GdipGetFamilyName(family, name, 0));
    // The name ends at the first NUL of the fixed buffer.
    FName.assign(name, std::char_traits<char16_t>::length(name) < 32 ? std::char_traits<char16_t>::length(name) : 32);
    GpFont* font = nullptr;
    // A size of 0 (text that shows nothing), a negative or an absurd size still gets a native
    // font; what is drawn with it is decided by its users.
    const float emSize = std::isfinite(FSize) ? std::clamp(FSize, 0.001f, 1e6f) : 0.001f;
    CheckGPStatus(GdipCreateFont(family, emSize, style, static_cast<GpUnit>(FFontUnit), &font));
    FHandle = font;
    std::uint16_t v = 0;
    // The family metrics are cached in design units together with the handle, which is why each
    // metric getter calls GetHandle first.
    CheckGPStatus(GdipGetCellAscent(family, style, &v));
    FCellAscent = v;
    CheckGPStatus(GdipGetCellDescent(family, style, &v));
    FCellDescent = v;
    CheckGPStatus(GdipGetEmHeight(family, style, &v));
    FEmHeight = v;
    CheckGPStatus(GdipGetLineSpacing(family, style, &v));
    FLineSpacing = v;
  }
  return FHandle;
}

void TVQGPFont::ReleaseHandle() {
  if (FFontFamily) {
    GdipDeleteFontFamily(FFontFamily);
    FFontFamily = nullptr;
  }
  if (FHandle) {
    GdipDeleteFont(static_cast<GpFont*>(FHandle));
    FHandle = nullptr;
  }
}

int TVQGPFont::GPStyle() const {
  int s = 0;
  // Maps the font style set onto the native style bits: bold with italic gives 3, and underline
  // alone gives 4.
  if (FStyle & (1 << fsBold)) s |= 1;
  if (FStyle & (1 << fsItalic)) s |= 2;
  if (FStyle & (1 << fsUnderline)) s |= 4;
  if (FStyle & (1 << fsStrikeOut)) s |= 8;
  return s;
}

TVQGPGraphicsObject* TVQGPFont::Prepare(const TRectF& aRect, float Opacity) {
  // Only the brush depends on the target area and the opacity.
  FBrush->Prepare(aRect, Opacity);
  return this;
}

void TVQGPFont::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TVQGPFont*>(source)) {
    if (src == this) return;
    // The source's metric getters may create its native font, so the source is cast to non-const.
    auto* s = const_cast<TVQGPFont*>(src);
    FName = s->FName;
    FStyle = s->FStyle;
    FSize = s->FSize;
    FCellAscent = s->GetCellAscent();
    FCellDescent = s->GetCellDescent();
    FEmHeight = s->GetEmHeight();
    FLineSpacing = s->GetLineSpacing();
    FFontUnit = s->FFontUnit;
    FQuality = s->FQuality;
    FBrush->Assign(s->FBrush.get());
    // Dropping this font's own handle makes the copied settings take effect at the next GetHandle.
    ReleaseHandle();
    return;
  }
  TVQGPGraphicsObject::Assign(source);
}

void TVQGPFont::AssignVcl(const UString& name, TFontStyles style, int size, TFontQuality quality) {
  FName = name;
  FStyle = style;
  // A negative size is taken by its magnitude, so -12 gives 12.
  FSize = static_cast<float>(std::abs(size));
  FQuality = quality;
  ReleaseHandle();
  DoChange();
}

void TVQGPFont::SetName(const UString& value) {
  if (value == FName) return;
  FName = value;
  ReleaseHandle();
  DoChange();
  // The handle is rebuilt at once, so FName changes again to the family name actually found.
  GetHandle();
}

void TVQGPFont::SetSize(float value) {
  if (value == FSize) return;
  FSize = value;
  ReleaseHandle();
  DoChange();
}

void TVQGPFont::SetStyle(TFontStyles value) {
  if (value == FStyle) return;
  FStyle = value;
  ReleaseHandle();
  DoChange();
}

void TVQGPFont::SetFontUnit(TVQGPUnit value) {
  if (value == FFontUnit) return;
  FFontUnit = value;
  ReleaseHandle();
  DoChange();
}

void TVQGPFont::SetQuality(TFontQuality value) {
  if (value == FQuality) return;
  FQuality = value;
  // Quality is not passed to the native font, so the handle is kept.
  DoChange();
}

GpFontFamily* TVQGPFont::FontFamily() {
  GetHandle();
  return FFontFamily;
}
int TVQGPFont::GetCellAscent() {
  GetHandle();
  return FCellAscent;
}
int TVQGPFont::GetCellDescent() {
  GetHandle();
  return FCellDescent;
}
int TVQGPFont::GetEmHeight() {
  GetHandle();
  return FEmHeight;
}
int TVQGPFont::GetLineSpacing() {
  GetHandle();
  return FLineSpacing;
}

float TVQGPFont::Height() {
  float h = 0;
  // With an owner, the height uses the resolution of the owner's graphics context; without one, it
  // uses 96 DPI.
  if (FOwner)
    CheckGPStatus(GdipGetFontHeight(NativeFont(), FOwner->NativeGraphics(), &h));
  else
    CheckGPStatus(GdipGetFontHeightGivenDPI(NativeFont(), 96, &h));
  return h;
}

bool TVQGPFont::IsFontFamilyAvailable(const UString& name) {
  // Generic names always count as available, because GetHandle always resolves them. The probe
  // family is deleted right away.
  if (SameText(name, u"serif") || SameText(name, u"sans-serif") || SameText(name, u"monospace")) return true;
  GpFontFamily* family = nullptr;
  if (GdipCreateFontFamilyFromName(name.c_str(), nullptr, &family) != Ok) return false;
  GdipDeleteFontFamily(family);
  return true;
}

// ---- string format ------------------------------------------------------------------------------------

TVQGPStringFormat::TVQGPStringFormat(TVQGPCanvas* AOwner) : TVQGPGraphicsObject(AOwner) {
  FRec.Trimming = stCharacter;
}

TVQGPStringFormat::~TVQGPStringFormat() { ReleaseHandle(); }

TVQGPStringFormat* TVQGPStringFormat::GenericTypographic() {
  // The caller owns the returned object, which has no owner canvas.
  auto* f = new TVQGPStringFormat(nullptr);
  GpStringFormat* native = nullptr;
  CheckGPStatus(GdipStringFormatGetGenericTypographic(&native));
  // The handle is set directly, so GetHandle does not replace it with the generic default format.
  f->FHandle = native;
  f->FTypographic = true;
  return f;
}

std::int32_t TVQGPStringFormat::GetFlagMask(TVQGPStringFormatFlags value) {
  static constexpr std::int32_t kBits[] = {0x1, 0x2, 0x4, 0x20, 0x400, 0x800, 0x1000, 0x2000, 0x4000};
  // Bit i of the set selects kBits[i], so a set with bits 0 and 3 yields 0x1 | 0x20 = 0x21.
  std::int32_t mask = 0;
  for (int i = 0; i < 9; ++i)
    if (value & (1u << i)) mask |= kBits[i];
  return mask;
}

void* TVQGPStringFormat::GetHandle() {
  // The native format starts from the generic default, and Update then applies the whole record to
  // it.
  if (!FHandle) {
    GpStringFormat* f = nullptr;
    CheckGPStatus(GdipStringFormatGetGenericDefault(&f));
    FHandle = f;
    Update();
  }
  return FHandle;
}

void TVQGPStringFormat::ReleaseHandle() {
  if (FHandle) {
    GdipDeleteStringFormat(static_cast<GpStringFormat*>(FHandle));
    FHandle = nullptr;
  }
}

void TVQGPStringFormat::Update() {
  auto* f = static_cast<GpStringFormat*>(FHandle);
  if (!f) return;
  std::vector<std::int32_t> ranges;
  // The native call takes the ranges as flat First, Length pairs, with the count given in ranges
  // rather than in integers.
  for (const TVQGPCharacterRange& r : FRec.MeasurableCharacterRanges) {
    ranges.push_back(r.First);
    ranges.push_back(r.Length);
  }
  CheckGPStatus(GdipSetStringFormatMeasurableCharacterRanges(f, static_cast<int>(FRec.MeasurableCharacterRanges.size()),
                                                             ranges.data()));
  CheckGPStatus(GdipSetStringFormatTabStops(f, FRec.FirstTabOffset, static_cast<int>(FRec.TabStops.size()),
                                            FRec.TabStops.data()));
  CheckGPStatus(GdipSetStringFormatAlign(f, FRec.Align));
  CheckGPStatus(GdipSetStringFormatDigitSubstitution(f, FRec.DigitSubstitutionLanguage, FRec.DigitSubstitutionMethod));
  CheckGPStatus(GdipSetStringFormatFlags(f, GetFlagMask(FRec.Flags)));
  CheckGPStatus(GdipSetStringFormatHotkeyPrefix(f, FRec.HotkeyPrefix));
  CheckGPStatus(GdipSetStringFormatLineAlign(f, FRec.LineAlign));
  CheckGPStatus(GdipSetStringFormatTrimming(f, FRec.Trimming));
}

void TVQGPStringFormat::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TVQGPStringFormat*>(source)) {
    if (src == this) return;
    // The record is copied and the native format is dropped, so the next GetHandle rebuilds the
    // format from the copy.
    FRec.Assign(src->FRec);
    ReleaseHandle();
    DoChange();
    return;
  }
  TVQGPGraphicsObject::Assign(source);
}

// Setters for single settings patch a live native format in place. Without one, the record is
// applied when GetHandle creates the format.
#define QVT_FORMAT_SETTER(Name, Field, Type, Call)                  \
  void TVQGPStringFormat::Name(Type value) {                         \
    if (value == FRec.Field) return;                                 \
    FRec.Field = value;                                              \
    if (FHandle) CheckGPStatus(Call(static_cast<GpStringFormat*>(FHandle), value)); \
    DoChange();                                                      \
  }
QVT_FORMAT_SETTER(SetAlign, Align, TVQGPStringAlignment, GdipSetStringFormatAlign)
QVT_FORMAT_SETTER(SetLineAlign, LineAlign, TVQGPStringAlignment, GdipSetStringFormatLineAlign)
QVT_FORMAT_SETTER(SetTrimming, Trimming, TVQGPStringTrimming, GdipSetStringFormatTrimming)
QVT_FORMAT_SETTER(SetHotkeyPrefix, HotkeyPrefix, TVQGPHotkeyPrefix, GdipSetStringFormatHotkeyPrefix)
#undef QVT_FORMAT_SETTER

void TVQGPStringFormat::SetFlags(TVQGPStringFormatFlags value) {
  if (value == FRec.Flags) return;
  FRec.Flags = value;
  if (FHandle) CheckGPStatus(GdipSetStringFormatFlags(static_cast<GpStringFormat*>(FHandle), GetFlagMask(value)));
  DoChange();
}

void TVQGPStringFormat::SetDigitSubstitutionLanguage(std::uint16_t value) {
  if (value == FRec.DigitSubstitutionLanguage) return;
  FRec.DigitSubstitutionLanguage = value;
  if (FHandle)
    CheckGPStatus(GdipSetStringFormatDigitSubstitution(static_cast<GpStringFormat*>(FHandle), value,
                                                       FRec.DigitSubstitutionMethod));
  DoChange();
}

void TVQGPStringFormat::SetDigitSubstitutionMethod(TVQGPStringDigitSubstitute value) {
  if (value == FRec.DigitSubstitutionMethod) return;
  FRec.DigitSubstitutionMethod = value;
  if (FHandle)
    CheckGPStatus(GdipSetStringFormatDigitSubstitution(static_cast<GpStringFormat*>(FHandle),
                                                       FRec.DigitSubstitutionLanguage, value));
  DoChange();
}

void TVQGPStringFormat::SetFirstTabOffset(float value) {
  if (value == FRec.FirstTabOffset) return;
  FRec.FirstTabOffset = value;
  // The offset is applied only together with the tab stops, so the native format is rebuilt rather
  // than patched.
  ReleaseHandle();
  DoChange();
}

TVQGPStringFormat& TVQGPStringFormat::AddTabStop(float aTabStop) {
  // Returns the format itself so that additions can be chained.
  FRec.TabStops.push_back(aTabStop);
  ReleaseHandle();
  DoChange();
  return *this;
}

TVQGPStringFormat& TVQGPStringFormat::AddMeasurableCharacterRange(TVQGPCharacterRange aRange) {
  FRec.MeasurableCharacterRanges.push_back(aRange);
  ReleaseHandle();
  DoChange();
  return *this;
}

// Deleting drops the native format too, so it never keeps the deleted entry.
void TVQGPStringFormat::DeleteTabStop(int index) {
  if (index < 0 || index >= TabStopCount()) RangeError();
  FRec.TabStops.erase(FRec.TabStops.begin() + index);
  ReleaseHandle();
  DoChange();
}

void TVQGPStringFormat::DeleteMeasurableCharacterRange(int index) {
  if (index < 0 || index >= MeasurableCharacterRangeCount()) RangeError();
  FRec.MeasurableCharacterRanges.erase(FRec.MeasurableCharacterRanges.begin() + index);
  ReleaseHandle();
  DoChange();
}

void TVQGPStringFormat::ClearTabStops() {
  // Clearing an empty list does nothing and reports no change.
  if (FRec.TabStops.empty()) return;
  FRec.TabStops.clear();
  ReleaseHandle();
  DoChange();
}

void TVQGPStringFormat::ClearMeasurableCharacterRanges() {
  if (FRec.MeasurableCharacterRanges.empty()) return;
  FRec.MeasurableCharacterRanges.clear();
  ReleaseHandle();
  DoChange();
}
