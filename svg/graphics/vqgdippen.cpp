// Pens: colour or brush, width, caps, joins, dashes, compound lines and their native pen.
#include "svg/graphics/vqgdippaint.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl.h"
#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdippaintinternal.h"

using namespace vqpaintimpl;

// ---- pen ----------------------------------------------------------------------------------------------

TVQGPPen::TVQGPPen(TVQGPCanvas* AOwner) : TVQGPGraphicsObject(AOwner) {}

// Each setter returns early when the value equals the current one, so the requested kind and
// colour are set before DefaultKind and DefaultColor record the same values.
TVQGPPen::TVQGPPen(TVQGPCanvas* AOwner, TVQGPBrushKind ADefaultKind, TVQGPColor ADefaultColor) : TVQGPPen(AOwner) {
  SetKind(ADefaultKind);
  DefaultKind = ADefaultKind;
  SetColor(ADefaultColor);
  DefaultColor = ADefaultColor;
}

// ReleaseHandle runs first; it frees the native pen and the brush's handle while the brush still
// exists, and only then are the brush and both custom caps deleted.
TVQGPPen::~TVQGPPen() {
  ReleaseHandle();
  delete FBrush;
  delete FCustomStartCap;
  delete FCustomEndCap;
}

// The native pen is built lazily. For bkNone no pen is created and null is returned, so callers
// must accept a null handle. A solid pen is made from FColor. Every other kind is made from the
// pen's own brush after it is switched to the same kind. Width is in world units. Update then
// pushes all the cached settings onto the new pen.
void* TVQGPPen::GetHandle() {
  if (!FHandle) {
    GpPen* p = nullptr;
    if (FKind == bkNone) return nullptr;
    if (FKind == bkSolid) {
      CheckGPStatus(GdipCreatePen1(FColor, FThickness, UnitWorld, &p));
    } else {
      TVQGPBrush* b = GetBrush();
      b->SetKind(FKind);
      CheckGPStatus(GdipCreatePen2(b->NativeBrush(), FThickness, UnitWorld, &p));
    }
    FHandle = p;
    Update();
  }
  return FHandle;
}

// The brush's handle is dropped as well, so the next GetHandle rebuilds the brush along with the
// pen.
void TVQGPPen::ReleaseHandle() {
  if (FHandle) {
    GdipDeletePen(static_cast<GpPen*>(FHandle));
    FHandle = nullptr;
  }
  if (FBrush) FBrush->ReleaseHandle();
}

// A custom cap object is applied only while that end's cap is lcCustom and the object exists and
// reports itself valid; otherwise the plain cap set by LineCapValue stays.
void TVQGPPen::ApplyCustomCaps() {
  auto* p = static_cast<GpPen*>(FHandle);
  if (FStartCap == lcCustom && FCustomStartCap && FCustomStartCap->IsValid())
    CheckGPStatus(GdipSetPenCustomStartCap(p, FCustomStartCap->NativeCap()));
  if (FEndCap == lcCustom && FCustomEndCap && FCustomEndCap->IsValid())
    CheckGPStatus(GdipSetPenCustomEndCap(p, FCustomEndCap->NativeCap()));
}

// Copies every cached field onto the native pen. It does nothing when no handle exists, because
// GetHandle calls it again after creation.
void TVQGPPen::Update() {
  auto* p = static_cast<GpPen*>(FHandle);
  if (!p) return;
  {
    // The block limits the temporary matrix holder to the transform call.
    TGPMatrixHolder m(MatrixToGPMatrix(FMatrix));
    CheckGPStatus(GdipSetPenTransform(p, m.m));
  }
  CheckGPStatus(GdipSetPenMode(p, FAlignment));
  CheckGPStatus(GdipSetPenDashCap197819(p, NativeDashCap()));
  CheckGPStatus(GdipSetPenDashStyle(p, FDash));
  CheckGPStatus(GdipSetPenLineJoin(p, FJoin));
  CheckGPStatus(GdipSetPenStartCap(p, LineCapValue(FStartCap)));
  CheckGPStatus(GdipSetPenEndCap(p, LineCapValue(FEndCap)));
  // The custom caps follow the plain start and end caps, so a valid custom cap is the last setting
  // made for its end.
  ApplyCustomCaps();
  CheckGPStatus(GdipSetPenMiterLimit(p, FMiterLimit));
  // Empty compound and dash arrays are not sent, so the native pen keeps whatever it had for them.
  if (!FCompoundArray.empty())
    CheckGPStatus(GdipSetPenCompoundArray(p, FCompoundArray.data(), static_cast<int>(FCompoundArray.size())));
  if (!FDashArray.empty()) CheckGPStatus(GdipSetPenDashArray(p, FDashArray.data(), static_cast<int>(FDashArray.size())));
  CheckGPStatus(GdipSetPenDashOffset(p, FDashOffset));
  if (FKind == bkSolid) CheckGPStatus(GdipSetPenColor(p, FColor));
  if (FBrush) FBrush->Update();
}

// Below full opacity, the colour's alpha is scaled through SetColor, which also reaches the brush.
TVQGPGraphicsObject* TVQGPPen::Prepare(const TRectF& aRect, float Opacity) {
  if (Opacity < 1) SetColor(ScaleAlpha(FColor, Opacity));
  if (FBrush) {
    FBrush->Prepare(aRect, Opacity);
    // The native pen holds a copy of the brush; build it again from the prepared one.
    if (FKind != bkSolid && FHandle) {
      GdipDeletePen(static_cast<GpPen*>(FHandle));
      FHandle = nullptr;
      GpPen* p = nullptr;
      CheckGPStatus(GdipCreatePen2(FBrush->NativeBrush(), FThickness, UnitWorld, &p));
      FHandle = p;
      Update();
    }
  }
  return this;
}

// Fields are copied directly, without setters, so per-field change events do not fire. Custom caps
// and the brush are copied only when the source has them; if it does not, this pen keeps its own.
// The handle is released last so the next GetHandle builds from the copied state. Sources that are
// not pens go to the base class.
void TVQGPPen::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TVQGPPen*>(source)) {
    if (src == this) return;
    FKind = src->FKind;
    DefaultKind = src->DefaultKind;
    FColor = src->FColor;
    DefaultColor = src->DefaultColor;
    FThickness = src->FThickness;
    FMatrix = src->FMatrix;
    FStartCap = src->FStartCap;
    FJoin = src->FJoin;
    FDashCap = src->FDashCap;
    FCapEveryDash = src->FCapEveryDash;
    FDash = src->FDash;
    FAlignment = src->FAlignment;
    FEndCap = src->FEndCap;
    FMiterLimit = src->FMiterLimit;
    FDashOffset = src->FDashOffset;
    FDashArray = src->FDashArray;
    FCompoundArray = src->FCompoundArray;
    if (src->FCustomStartCap) GetCustomStartCap()->Assign(src->FCustomStartCap);
    if (src->FCustomEndCap) GetCustomEndCap()->Assign(src->FCustomEndCap);
    if (src->FBrush) GetBrush()->Assign(src->FBrush);
    ReleaseHandle();
    return;
  }
  TVQGPGraphicsObject::Assign(source);
}

// FDash changes only for the dashed styles; for solid and other styles PenStyleToKind leaves it
// alone. The handle is dropped so the next use rebuilds the pen.
void TVQGPPen::AssignVcl(std::int32_t color, TPenStyle style, int width) {
  FColor = DefaultColor = ColorToARGB(color);
  FKind = PenStyleToKind(style, FDash);
  FThickness = static_cast<float>(width);
  ReleaseHandle();
}

// The native colour is set in place only for a solid pen. For other kinds the colour reaches the
// pen through its brush.
void TVQGPPen::SetColor(TVQGPColor value) {
  if (value == FColor) return;
  FColor = value;
  if (FHandle && FKind == bkSolid) CheckGPStatus(GdipSetPenColor(static_cast<GpPen*>(FHandle), value));
  if (FBrush) FBrush->SetColor(value);
  DoChange();
}

// The native width is updated in place only while the pen is solid.
void TVQGPPen::SetThickness(float value) {
  if (value == FThickness) return;
  FThickness = value;
  if (FHandle && FKind == bkSolid) CheckGPStatus(GdipSetPenWidth(static_cast<GpPen*>(FHandle), value));
  DoChange();
}

// A kind change discards the native pen, because solid pens and brush pens are created by
// different calls.
void TVQGPPen::SetKind(TVQGPBrushKind value) {
  if (value == FKind) return;
  FKind = value;
  if (FBrush) FBrush->SetKind(value);
  ReleaseHandle();
  DoChange();
}

// While caps apply to every dash, the dash cap is taken from the start cap, so it is pushed again
// here.
void TVQGPPen::SetStartCap(TVQGPLineCap value) {
  if (value == FStartCap) return;
  FStartCap = value;
  if (FHandle) {
    CheckGPStatus(GdipSetPenStartCap(static_cast<GpPen*>(FHandle), LineCapValue(value)));
    if (value == lcCustom && FCustomStartCap && FCustomStartCap->IsValid())
      CheckGPStatus(GdipSetPenCustomStartCap(static_cast<GpPen*>(FHandle), FCustomStartCap->NativeCap()));
    if (FCapEveryDash) CheckGPStatus(GdipSetPenDashCap197819(static_cast<GpPen*>(FHandle), NativeDashCap()));
  }
  DoChange();
}

void TVQGPPen::SetEndCap(TVQGPLineCap value) {
  if (value == FEndCap) return;
  FEndCap = value;
  if (FHandle) {
    CheckGPStatus(GdipSetPenEndCap(static_cast<GpPen*>(FHandle), LineCapValue(value)));
    if (value == lcCustom && FCustomEndCap && FCustomEndCap->IsValid())
      CheckGPStatus(GdipSetPenCustomEndCap(static_cast<GpPen*>(FHandle), FCustomEndCap->NativeCap()));
  }
  DoChange();
}

// dcUnused is ignored and leaves the current dash cap.
void TVQGPPen::SetDashCap(TVQGPDashCap value) {
  if (value == FDashCap || value == dcUnused) return;
  FDashCap = value;
  if (FHandle) CheckGPStatus(GdipSetPenDashCap197819(static_cast<GpPen*>(FHandle), NativeDashCap()));
  DoChange();
}

// For example, with FCapEveryDash set and a start cap that maps to 2, the result is 2. A start cap
// whose mapped value is above 3 gives 0.
int TVQGPPen::NativeDashCap() const {
  if (!FCapEveryDash) return FDashCap;
  // The native dash caps use the line-cap numbering (1 square); anchors cap no dash.
  const int cap = LineCapValue(FStartCap);
  return cap <= 3 ? cap : 0;
}

void TVQGPPen::SetCapEveryDash(bool value) {
  if (value == FCapEveryDash) return;
  FCapEveryDash = value;
  if (FHandle) CheckGPStatus(GdipSetPenDashCap197819(static_cast<GpPen*>(FHandle), NativeDashCap()));
  DoChange();
}

void TVQGPPen::SetDash(TVQGPStrokeDash value) {
  if (value == FDash) return;
  FDash = value;
  if (FHandle) CheckGPStatus(GdipSetPenDashStyle(static_cast<GpPen*>(FHandle), value));
  DoChange();
}

void TVQGPPen::SetJoin(TVQGPStrokeJoin value) {
  if (value == FJoin) return;
  FJoin = value;
  if (FHandle) CheckGPStatus(GdipSetPenLineJoin(static_cast<GpPen*>(FHandle), value));
  DoChange();
}

void TVQGPPen::SetAlignment(TVQGPPenAlignment value) {
  if (value == FAlignment) return;
  FAlignment = value;
  if (FHandle) CheckGPStatus(GdipSetPenMode(static_cast<GpPen*>(FHandle), value));
  DoChange();
}

// The equality test uses the raw value, but the stored value is clamped to at least 1; for
// example, 0.5 is stored as 1.
void TVQGPPen::SetMiterLimit(float value) {
  if (value == FMiterLimit) return;
  FMiterLimit = value < 1 ? 1 : value;
  if (FHandle) CheckGPStatus(GdipSetPenMiterLimit(static_cast<GpPen*>(FHandle), FMiterLimit));
  DoChange();
}

void TVQGPPen::SetDashOffset(float value) {
  if (value == FDashOffset) return;
  FDashOffset = value;
  if (FHandle) CheckGPStatus(GdipSetPenDashOffset(static_cast<GpPen*>(FHandle), value));
  DoChange();
}

// There is no equality test, so every call raises a change. An empty array is stored but not
// pushed to the native pen.
void TVQGPPen::SetDashArray(const TVQGPDashArray& value) {
  FDashArray = value;
  if (FHandle && !value.empty())
    CheckGPStatus(GdipSetPenDashArray(static_cast<GpPen*>(FHandle), value.data(), static_cast<int>(value.size())));
  DoChange();
}

// The array must hold an even number of values, at least two, in ascending order. For example, {0,
// 0.3, 0.7, 1} passes, while {0, 0.5, 0.3, 1} or a three-element array throws before anything is
// stored.
void TVQGPPen::SetCompoundArray(const TVQGPDashArray& value) {
  bool ok = value.size() >= 2 && value.size() % 2 == 0;
  for (std::size_t i = 1; ok && i < value.size(); ++i)
    if (value[i] < value[i - 1]) ok = false;
  if (!ok)
    throw EGDIPException(
        u"Invalid number of elements for pen compound array.  A compound array must be a sorted, even number of "
        u"values between 0 and 1.");
  FCompoundArray = value;
  GpPen* p = NativePen();
  if (p) CheckGPStatus(GdipSetPenCompoundArray(p, value.data(), static_cast<int>(value.size())));
  DoChange();
}

// The native transform is replaced through a temporary native matrix.
void TVQGPPen::SetMatrix(const TMatrix& value) {
  FMatrix = value;
  if (FHandle) {
    TGPMatrixHolder m(MatrixToGPMatrix(value));
    CheckGPStatus(GdipSetPenTransform(static_cast<GpPen*>(FHandle), m.m));
  }
}

// Every element must be greater than zero, and the test !(v > 0) also rejects NaN. For example,
// {4, 2} is accepted and {4, 0} throws before any field changes.
void TVQGPPen::SetCustomDash(const TVQGPDashArray& dash, float offset) {
  for (float v : dash)
    if (!(v > 0)) throw EGDIPException(u"Invalid dash pattern.  All elements in the array must be positive real numbers");
  FDash = sdCustom;
  FDashArray = dash;
  FDashOffset = offset;
  if (FHandle) {
    auto* p = static_cast<GpPen*>(FHandle);
    if (!dash.empty()) CheckGPStatus(GdipSetPenDashArray(p, dash.data(), static_cast<int>(dash.size())));
    CheckGPStatus(GdipSetPenDashOffset(p, offset));
  }
  DoChange();
}

// The brush is created on first use, and its OnChange is routed to PartChanged so that edits to it
// reach this pen's listeners.
TVQGPBrush* TVQGPPen::GetBrush() {
  if (!FBrush) {
    FBrush = new TVQGPBrush(FOwner);
    FBrush->OnChange = [this](TObject* s) { PartChanged(s); };
  }
  return FBrush;
}

TVQGPCustomLineCap* TVQGPPen::GetCustomStartCap() {
  if (!FCustomStartCap) {
    FCustomStartCap = new TVQGPCustomLineCap(FOwner);
    FCustomStartCap->OnChange = [this](TObject* s) { PartChanged(s); };
  }
  return FCustomStartCap;
}

TVQGPCustomLineCap* TVQGPPen::GetCustomEndCap() {
  if (!FCustomEndCap) {
    FCustomEndCap = new TVQGPCustomLineCap(FOwner);
    FCustomEndCap->OnChange = [this](TObject* s) { PartChanged(s); };
  }
  return FCustomEndCap;
}

void TVQGPPen::SetCustomStartCap(const TVQGPCustomLineCap* value) { GetCustomStartCap()->Assign(value); }
void TVQGPPen::SetCustomEndCap(const TVQGPCustomLineCap* value) { GetCustomEndCap()->Assign(value); }

// A changed custom cap is pushed to the native pen only when it is the active cap for its end and
// is valid. Brush changes only raise DoChange.
void TVQGPPen::PartChanged(TObject* sender) {
  if (FHandle) {
    auto* p = static_cast<GpPen*>(FHandle);
    if (sender == FCustomStartCap && FStartCap == lcCustom && FCustomStartCap->IsValid())
      CheckGPStatus(GdipSetPenCustomStartCap(p, FCustomStartCap->NativeCap()));
    if (sender == FCustomEndCap && FEndCap == lcCustom && FCustomEndCap->IsValid())
      CheckGPStatus(GdipSetPenCustomEndCap(p, FCustomEndCap->NativeCap()));
  }
  DoChange();
}
