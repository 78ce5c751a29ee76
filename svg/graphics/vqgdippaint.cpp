// Gradient stops, gradients and brushes.
#include "svg/graphics/vqgdippaint.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl.h"
#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdipimage.h"
#include "svg/graphics/vqgdippaintinternal.h"

using namespace vqpaintimpl;

namespace vqpaintimpl {

// Raised by StopColor and SetStopColor for an index at or past the end.
[[noreturn]] void RangeError() { throw EArgumentOutOfRangeException(u"Argument au\u00DFerhalb des Bereichs"); }

TVQGPColor ScaleAlpha(TVQGPColor c, float opacity) {
  // Only the alpha byte, bits 24 to 31, is scaled and truncated, and the RGB bits are kept. For
  // example, 0x80FF0000 at opacity 0.5 gives alpha 128 × 0.5 = 64, which is 0x40FF0000.
  const auto a = static_cast<std::uint32_t>(Trunc(static_cast<Extended>(c >> 24) * opacity)) & 0xFF;
  return (a << 24) | (c & 0x00FFFFFF);
}

}  // namespace vqpaintimpl

namespace {

// The inverse of an affine matrix; False when it has none.
bool InvertAffine(const TMatrix& m, TMatrix& inverse) {
  // The determinant of the 2×2 linear part is computed in double.
  const double det = static_cast<double>(m.m11) * m.m22 - static_cast<double>(m.m12) * m.m21;
  // Written as a negated comparison so that a NaN determinant is also rejected.
  if (!(std::fabs(det) > 1e-12)) return false;
  inverse = IdentityMatrix;
  inverse.m11 = static_cast<float>(m.m22 / det);
  inverse.m12 = static_cast<float>(-m.m12 / det);
  inverse.m21 = static_cast<float>(-m.m21 / det);
  inverse.m22 = static_cast<float>(m.m11 / det);
  // The translation row is mapped through the inverted linear part and negated, so a point mapped
  // by m and then by the inverse comes back unchanged.
  inverse.m31 = -(m.m31 * inverse.m11 + m.m32 * inverse.m21);
  inverse.m32 = -(m.m31 * inverse.m12 + m.m32 * inverse.m22);
  return true;
}

// The corners of a drawing rectangle in the gradient's own space.
std::vector<TPointF> CornersInSpace(const TRectF& r, const TMatrix& inverse) {
  // Callers take only the minimum, maximum or farthest of these four points, so their order does
  // not matter.
  return {TransformPoint({r.Left, r.Top}, inverse), TransformPoint({r.Right, r.Top}, inverse),
          TransformPoint({r.Right, r.Bottom}, inverse), TransformPoint({r.Left, r.Bottom}, inverse)};
}

// Upper bound of gradient copies that a repeating radial brush lays out.
constexpr int kMaxRadialCopies = 256;

}  // namespace


// ---- gradient stops ------------------------------------------------------------------------------

void TVQGPGradientPoint::SetColor(TVQGPColor value) {
  // An equal value returns early and sends no notification; otherwise Changed passes the change to
  // the owning collection.
  if (value == FColor) return;
  FColor = value;
  Changed();
}

void TVQGPGradientPoint::SetOffset(float value) {
  if (value == FOffset) return;
  FOffset = value;
  Changed();
}

void TVQGPGradientPoint::Assign(const TObject* source) {
  // A single Changed is sent for both fields; any other kind of source goes to the base Assign.
  if (auto* p = dynamic_cast<const TVQGPGradientPoint*>(source)) {
    FColor = p->FColor;
    FOffset = p->FOffset;
    Changed();
    return;
  }
  TVQPersistent::Assign(source);
}

void TVQGPGradientPoint::Changed() {
  // A point without a collection changes silently.
  if (FCollection) FCollection->ItemChanged(this);
}

TVQGPGradientPoint* TVQGPGradientPoints::Add() {
  // The new point is linked to this collection; the list change is reported unless an update is
  // open.
  FItems.push_back(std::make_unique<TVQGPGradientPoint>(this));
  ListChanged();
  return FItems.back().get();
}

TVQGPGradientPoint* TVQGPGradientPoints::GetPoint(int index) const {
  // Any index outside 0..Count-1 throws, and the message carries the index.
  if (index < 0 || index >= Count())
    throw EListError(Format(U8("Listenindex außerhalb des gültigen Bereichs (%d)"), {index}));
  return FItems[static_cast<std::size_t>(index)].get();
}

void TVQGPGradientPoints::Delete(int index) {
  // Called only for its range check, so a bad index throws before erase can run.
  GetPoint(index);
  FItems.erase(FItems.begin() + index);
  ListChanged();
}

void TVQGPGradientPoints::Clear() {
  // Clearing an empty list reports nothing.
  if (FItems.empty()) return;
  FItems.clear();
  ListChanged();
}

void TVQGPGradientPoints::EndUpdate() {
  // Each EndUpdate undoes one level; only the step that brings the count to 0 reports the list
  // change, once.
  if (--FUpdateCount == 0) ListChanged();
}

void TVQGPGradientPoints::ItemChanged(TVQGPGradientPoint*) {
  // Item changes are dropped while an update is open or when there is no owner gradient.
  if (FUpdateCount == 0 && FOwner) FOwner->PointChanged();
}

void TVQGPGradientPoints::ListChanged() {
  if (FUpdateCount == 0 && FOwner) FOwner->PointsChanged();
}

// ---- gradient ------------------------------------------------------------------------------------

TVQGPGradient::TVQGPGradient()
    : FPoints(std::make_unique<TVQGPGradientPoints>(this)),
      FStartPosition(std::make_unique<TVQPosition>(TPointF{0, 0})),
      FStopPosition(std::make_unique<TVQPosition>(TPointF{0, 1})),
      FRadialTransform(std::make_unique<TVQTransform>()) {
  // The two default stops, black at 0 and white at 1, are written straight into the fields, and
  // the update count is reset to 0 directly instead of through EndUpdate. As a result construction
  // sends no point or list notifications.
  FPoints->BeginUpdate();
  TVQGPGradientPoint* p = FPoints->Add();
  p->FColor = 0xFF000000;
  p->FOffset = 0;
  p = FPoints->Add();
  p->FColor = 0xFFFFFFFF;
  p->FOffset = 1;
  FPoints->FUpdateCount = 0;
  // Changes to the start, stop and radial transform all go through Change, so the OnChanged
  // listener sees them.
  auto changed = [this](TObject*) { Change(); };
  FStartPosition->OnChange = changed;
  FStopPosition->OnChange = changed;
  FRadialTransform->OnChanged = changed;
}

TVQGPGradient::~TVQGPGradient() {
  // The handlers that capture this are cleared first, so members changing while they are destroyed
  // cannot call back into the gradient.
  OnChanged = nullptr;
  FStartPosition->OnChange = nullptr;
  FStopPosition->OnChange = nullptr;
  FRadialTransform->OnChanged = nullptr;
}

TVQGPColor TVQGPGradient::StopColor(int index) const {
  // Only the upper bound is checked here; a negative index still throws EListError from GetPoint.
  if (index >= FPoints->Count()) RangeError();
  return FPoints->GetPoint(index)->GetColor();
}

void TVQGPGradient::SetStopColor(int index, TVQGPColor value) {
  if (index >= FPoints->Count()) RangeError();
  TVQGPGradientPoint* p = FPoints->GetPoint(index);
  if (p->GetColor() == value) return;
  p->SetColor(value);
  Change();
}

void TVQGPGradient::SetStyle(TVQGPGradientStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  Change();
}

void TVQGPGradient::SetGammaCorrection(bool value) {
  if (value == FGammaCorrection) return;
  FGammaCorrection = value;
  Change();
}

void TVQGPGradient::SetShape(TVQGPLinearGradientShape value) {
  if (value == FShape) return;
  FShape = value;
  Change();
}

// NaN maps to 0, so 1.5 becomes 1 and -0.2 becomes 0.
static float Clamp01(float v) {
  if (!(v >= 0)) return 0;  // below 0 or NaN
  return v > 1 ? 1 : v;
}

void TVQGPGradient::SetShapeFocus(float value) {
  if (value == FShapeFocus) return;
  // The stored value is always kept within 0..1.
  FShapeFocus = Clamp01(value);
  Change();
}

void TVQGPGradient::SetShapeScale(float value) {
  if (value == FShapeScale) return;
  FShapeScale = Clamp01(value);
  Change();
}

TVQGPPath* TVQGPGradient::EnsurePath(TVQGPCanvas* owner) {
  // The path is created with the owner given on the first call; later calls reuse it whatever
  // owner they pass.
  if (!FPath) FPath = std::make_unique<TVQGPPath>(owner);
  return FPath.get();
}

void TVQGPGradient::SetSpace(const TMatrix& matrix, TVQGPWrapMode spread) {
  // Sets own-space mode, which makes the brush use PrepareSpaceGradient and SpaceBlend. Change
  // fires even when the values are unchanged.
  FHasSpace = true;
  FSpaceMatrix = matrix;
  FSpaceSpread = spread;
  Change();
}

void TVQGPGradient::ClearSpace() {
  // Does nothing when already cleared; otherwise goes back to the identity matrix and wmClamp.
  if (!FHasSpace) return;
  FHasSpace = false;
  FSpaceMatrix = IdentityMatrix;
  FSpaceSpread = wmClamp;
  Change();
}

void TVQGPGradient::Change() {
  if (OnChanged) OnChanged(this);
}

void TVQGPGradient::Assign(const TObject* source) {
  auto* src = dynamic_cast<const TVQGPGradient*>(source);
  if (!src) {
    TVQPersistent::Assign(source);
    return;
  }
  // Assigning a gradient to itself does nothing.
  if (src == this) return;
  // OnChanged is detached while copying, so field and position copies stay silent. It is restored
  // on every exit, including an exception, and the success path then fires one Change.
  TNotifyEvent saved = std::move(OnChanged);
  OnChanged = nullptr;
  try {
    FPoints->BeginUpdate();
    // Clearing and re-adding inside an update, with the fields written directly, sends no point
    // notifications.
    FPoints->FItems.clear();
    for (int i = 0; i < src->FPoints->Count(); ++i) {
      TVQGPGradientPoint* p = FPoints->Add();
      p->FColor = src->FPoints->GetPoint(i)->GetColor();
      p->FOffset = src->FPoints->GetPoint(i)->GetOffset();
    }
    FPoints->FUpdateCount = 0;
    FStyle = src->FStyle;
    // A radial source copies only the radial transform; any other copies only the start and stop
    // positions. The other group keeps its current values, and the OnChange handlers of these
    // members reach Change, which is silent while OnChanged is detached.
    if (src->FStyle == gsRadial) {
      FRadialTransform->Assign(src->FRadialTransform.get());
    } else {
      FStopPosition->Assign(src->FStopPosition.get());
      FStartPosition->Assign(src->FStartPosition.get());
    }
    FGammaCorrection = src->FGammaCorrection;
    FShape = src->FShape;
    FShapeScale = src->FShapeScale;
    FShapeFocus = src->FShapeFocus;
    FHasSpace = src->FHasSpace;
    FSpaceMatrix = src->FSpaceMatrix;
    FSpaceSpread = src->FSpaceSpread;
  } catch (...) {
    OnChanged = std::move(saved);
    throw;
  }
  OnChanged = std::move(saved);
  Change();
}

void SpaceBlend(const TVQGPGradient& g, TVQGPColor brushColor, float t0, float t1, TVQGPColors& colors,
                std::vector<float>& positions) {
  colors.clear();
  positions.clear();
  struct Entry {
    TVQGPColor c;
    float p;
  };
  // 1. the stops in the order of the gradient line; a radial gradient keeps them from the outline
  //    inwards with offsets 1 - offset, as its native brush wants them
  const TVQGPGradientPoints* pts = g.Points();
  // For a radial gradient the stops are walked backwards with mirrored offsets. For example, red
  // at 0.2 and blue at 1 become blue at 0 and red at 0.8.
  const bool radial = g.GetStyle() == gsRadial;
  std::vector<Entry> stops;
  for (int k = 0; k < pts->Count(); ++k) {
    const TVQGPGradientPoint* p = pts->GetPoint(radial ? pts->Count() - 1 - k : k);
    stops.push_back({p->GetColor(), radial ? 1 - p->GetOffset() : p->GetOffset()});
  }
  // With no stops the brush colour stands alone; padding below then extends it over 0..1.
  if (stops.empty()) stops.push_back({brushColor, 0});
  // 2. offsets clamped and made non-decreasing, the end colours carried to 0 and 1
  float last = 0;
  for (Entry& e : stops) {
    // Each offset is clamped to the range from the previous offset to 1, and NaN takes the
    // previous offset. For example, 0.5, 0.3 and 1.2 become 0.5, 0.5 and 1, and a first offset of
    // -0.3 becomes 0.
    e.p = std::isnan(e.p) ? last : std::clamp(e.p, last, 1.0f);
    last = e.p;
  }
  // Stops at 0.2 to 0.8 gain copies of their end colours at 0 and 1.
  if (stops.front().p > 0) stops.insert(stops.begin(), {stops.front().c, 0});
  if (stops.back().p < 1) stops.push_back({stops.back().c, 1});
  // 3. copies side by side over 0..copies (a radial brush repeats inside an enlarged outline)
  const int copies = std::max(1, static_cast<int>(std::ceil(t1 - 1e-4f)));
  // Repetition happens only for a radial blend starting at or above 0 that needs more than one
  // copy.
  const bool repeatRadial = radial && t0 >= 0 && copies > 1;
  std::vector<Entry> line;
  if (repeatRadial) {
    // Any spread other than wmTile mirrors the odd copies.
    const bool mirror = g.GetSpaceSpread() != wmTile;
    for (int j = 0; j < copies; ++j)
      for (std::size_t i = 0; i < stops.size(); ++i) {
        const bool back = mirror && (j % 2 == 1);
        const Entry& e = back ? stops[stops.size() - 1 - i] : stops[i];
        // In a mirrored odd copy a stop at p lands at j + 1 - p. For example, red 0 and blue 1
        // over two copies give red 0, blue 1, blue 1, red 2.
        line.push_back({e.c, j + (back ? 1 - e.p : e.p)});
      }
    // The repeated line now spans exactly 0..copies.
    t0 = 0;
    t1 = static_cast<float>(copies);
  } else {
    line = stops;
  }
  // 4. the range t0..t1 of the line stretched over 0..1, the end colours padding the rest
  const float span = t1 - t0 > 0 ? t1 - t0 : 1;
  // For example, with t0 = -0.5 and t1 = 1.5, stops at 0 and 1 map to 0.25 and 0.75, and the first
  // and last colours pad out to 0 and 1.
  if (line.front().p > t0) {
    colors.push_back(line.front().c);
    positions.push_back(0);
  }
  for (const Entry& e : line) {
    colors.push_back(e.c);
    // Stops outside t0..t1 collapse onto 0 or 1.
    positions.push_back(std::clamp((e.p - t0) / span, 0.0f, 1.0f));
  }
  if (line.back().p < t1) {
    colors.push_back(line.back().c);
    positions.push_back(1);
  }
  // Pinned exactly, because GDI+ preset blends need the first position at 0 and the last at 1.
  positions.front() = 0;
  positions.back() = 1;
  if (radial) {
    // the native radial blend runs from the outline (0) to the centre (1)
    std::reverse(colors.begin(), colors.end());
    std::reverse(positions.begin(), positions.end());
    for (float& p : positions) p = 1 - p;
  }
}

void GradientBlend(const TVQGPGradient& g, TVQGPColor brushColor, TVQGPColors& colors,
                   std::vector<float>& positions) {
  colors.clear();
  positions.clear();
  const TVQGPGradientPoints* pts = g.Points();
  // With no stops the result is a flat blend of the brush colour.
  if (pts->Count() == 0) {
    colors = {brushColor, brushColor};
    positions = {0, 1};
    return;
  }
  // 1. raw list
  struct Entry {
    TVQGPColor c;
    float p;
  };
  std::vector<Entry> raw;
  // A first stop that is not at 0, or a last stop that is not at 1, is extended to that end with
  // its own colour.
  if (pts->GetPoint(0)->GetOffset() != 0) raw.push_back({pts->GetPoint(0)->GetColor(), 0});
  for (int i = 0; i < pts->Count(); ++i) raw.push_back({pts->GetPoint(i)->GetColor(), pts->GetPoint(i)->GetOffset()});
  if (raw.back().p != 1) raw.push_back({pts->GetPoint(pts->Count() - 1)->GetColor(), 1});
  // 2. scale
  TPointF S = g.GetStartPosition()->GetPoint(), E = g.GetStopPosition()->GetPoint();
  const float L = std::hypot(E.X - S.X, E.Y - S.Y);
  // The length L of the start-to-stop line becomes the scale when L is at most 1, and 1/L
  // otherwise; for L = 2 the scale is 0.5.
  float scale = L <= 1 ? L : 1 / L;
  // 3. the line moved through the origin
  const float dx = E.X - S.X, dy = E.Y - S.Y;
  enum { kZero, kInfinite, kOther } slope;
  // For an axis-aligned line the cross coordinate is zeroed, so positions read straight from X or
  // Y at scale 1.
  if (dx == 0) {
    S.X = E.X = 0;
    slope = kInfinite;
  } else if (dy == 0) {
    S.Y = E.Y = 0;
    slope = kZero;
  } else {
    // Here k is the line's y-intercept. Adding (d, e) = (mk/(1+m²), -k/(1+m²)) subtracts the foot
    // of the perpendicular from the origin, so the shifted line passes through the origin.
    const float m = dy / dx, k = S.Y - m * S.X, d = m * k / (1 + m * m), e = -d / m;
    S = {S.X + d, S.Y + e};
    E = {E.X + d, E.Y + e};
    slope = kOther;
  }
  if (slope != kOther) scale = 1;
  // 4. positions
  std::vector<float> pos;
  for (const Entry& r : raw) {
    const TPointF P{S.X + r.p * (E.X - S.X), S.Y + r.p * (E.Y - S.Y)};
    // For example, start (0,1) and stop (0,0) form a vertical line, and offsets 0, 0.5 and 1 give
    // Y positions 1, 0.5 and 0.
    if (slope == kZero)
      pos.push_back(P.X);
    else if (slope == kInfinite)
      pos.push_back(P.Y);
    else
      pos.push_back(std::hypot(P.X - S.X, P.Y - S.Y) * scale);
  }
  // 5. direction
  for (std::size_t i = 1; i < pos.size(); ++i) {
    // The first pair of differing positions decides the direction; a falling run is flipped to 1 -
    // p, so 1, 0.5, 0 becomes 0, 0.5, 1.
    if (pos[i] != pos[i - 1]) {
      if (pos[i] < pos[i - 1])
        for (float& p : pos) p = 1 - p;
      break;
    }
  }
  // 6. clamping pass
  std::vector<Entry> kept;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const float f = pos[i];
    // The negated test also routes NaN here. In a run of entries at or below 0 only the first is
    // kept, and the same holds for a run at or above 1.
    if (!(f > 0)) {
      if (kept.empty() || kept.back().p > 0) kept.push_back({raw[i].c, f});
    } else if (f >= 1) {
      if (kept.empty() || kept.back().p < 1) kept.push_back({raw[i].c, f});
    } else {
      kept.push_back({raw[i].c, f});
    }
  }
  // 7. output
  if (kept.front().p > 0) {
    colors.push_back(kept.front().c);
    positions.push_back(0);
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const float f = kept[i].p;
    if (f < 0) {
      // With no later entry the entry's own colour stands.
      TVQGPColor c = kept[i].c;
      // An entry below 0 takes the colour the line has at 0, found by blending toward the next
      // entry. For example, f = -0.5 with the next entry at 0.5 blends halfway.
      if (i + 1 < kept.size()) c = BlendColors(kept[i].c, kept[i + 1].c, -f / (kept[i + 1].p - f));
      colors.push_back(c);
      positions.push_back(0);
    } else if (f > 1) {
      // An entry beyond 1 takes the colour at 1, found by blending from the previous entry. For
      // example, a previous entry at 0.5 and f = 1.5 give a fraction of 0.5; a first entry keeps
      // its own colour.
      colors.push_back(i == 0 ? kept[0].c : BlendColors(kept[i - 1].c, kept[i].c, (1 - kept[i - 1].p) / (f - kept[i - 1].p)));
      positions.push_back(1);
    } else {
      colors.push_back(kept[i].c);
      // NaN positions are written as 0.
      positions.push_back(std::isnan(f) ? 0 : f);
    }
  }
  if (kept.back().p < 1) {
    colors.push_back(kept.back().c);
    positions.push_back(1);
  }
}

// ---- brush -----------------------------------------------------------------------------------------

TVQGPBrush::TVQGPBrush(TVQGPCanvas* AOwner) : TVQGPGraphicsObject(AOwner), FGradient(std::make_unique<TVQGPGradient>()) {
  // Gradient changes go to GradientChanged, which keeps FColor and FBackColor in step with stops 0
  // and 1.
  FGradient->OnChanged = [this](TObject* s) { GradientChanged(s); };
}

TVQGPBrush::TVQGPBrush(TVQGPCanvas* AOwner, TVQGPBrushKind ADefaultKind, TVQGPColor ADefaultColor)
    : TVQGPBrush(AOwner) {
  // The setters are used, so the gradient stops and any handle follow; only then are the defaults
  // recorded.
  SetKind(ADefaultKind);
  DefaultKind = ADefaultKind;
  SetColor(ADefaultColor);
  DefaultColor = ADefaultColor;
}

TVQGPBrush::~TVQGPBrush() {
  // The native brush is freed first, then the image reference is dropped and the gradient handler
  // detached, so gradient teardown cannot call back into the brush.
  ReleaseHandle();
  FBitmap.reset();
  FGradient->OnChanged = nullptr;
}

void* TVQGPBrush::GetHandle() {
  // The native brush is built lazily for the current kind. Update then pushes the transform, blend
  // and wrap mode onto it.
  if (!FHandle) {
    GpBrush* b = nullptr;
    switch (FKind) {
      case bkNone:
        // bkNone has no native brush, and callers get nullptr.
        return nullptr;
      case bkSolid:
        CheckGPStatus(GdipCreateSolidFill(FColor, &b));
        break;
      case bkGradient:
        if (FGradient->GetHasSpace()) {
          // PrepareSpaceGradient stores the handle and calls Update itself, so the result is
          // returned directly.
          PrepareSpaceGradient(TRectF{});
          return FHandle;
        }
        if (FGradient->GetStyle() == gsRadial) {
          // A fixed square from (0,0) to (500,500) is the outline until Prepare rebuilds the brush
          // from an ellipse around the drawing bounds.
          const GpPointF pts[4] = {{0, 0}, {500, 0}, {500, 500}, {0, 500}};
          CheckGPStatus(GdipCreatePathGradient(pts, 4, static_cast<GpWrapMode>(FWrapMode), &b));
        } else {
          const TPointF s = FGradient->GetStartPosition()->GetPoint(), e = FGradient->GetStopPosition()->GetPoint();
          const GpPointF p1{s.X, s.Y}, p2{e.X, e.Y};
          // The two colours given here are replaced by the preset blend in Update.
          CheckGPStatus(GdipCreateLineBrush(&p1, &p2, FGradient->GetColor(), FGradient->GetColor1(), WrapModeTile, &b));
        }
        break;
      case bkBitmap:
        // A bitmap kind without a bitmap paints solid FColor.
        if (!FBitmap) {
          CheckGPStatus(GdipCreateSolidFill(FColor, &b));
        } else if (FBitmapSrcRect.Width() == 0 && FBitmapSrcRect.Height() == 0) {
          CheckGPStatus(GdipCreateTexture(FBitmap->NativeImage(), static_cast<GpWrapMode>(FWrapMode), &b));
        } else {
          CheckGPStatus(GdipCreateTexture2(FBitmap->NativeImage(), static_cast<GpWrapMode>(FWrapMode),
                                           FBitmapSrcRect.Left, FBitmapSrcRect.Top, FBitmapSrcRect.Width(),
                                           FBitmapSrcRect.Height(), &b));
        }
        break;
      case bkHatchFill:
        CheckGPStatus(GdipCreateHatchBrush(FHatchStyle, FColor, FBackColor, &b));
        break;
    }
    FHandle = b;
    Update();
  }
  return FHandle;
}

void TVQGPBrush::ReleaseHandle() {
  if (FHandle) {
    GdipDeleteBrush(static_cast<GpBrush*>(FHandle));
    FHandle = nullptr;
  }
}

void TVQGPBrush::Update() {
  auto* b = static_cast<GpBrush*>(FHandle);
  // Without a live handle nothing is pushed; the next GetHandle calls Update again.
  if (!b) return;
  const bool needsMatrix = FKind == bkGradient || (FKind == bkBitmap && FBitmap);
  std::unique_ptr<TGPMatrixHolder> m;
  // The matrix holder exists only for the kinds whose branches below read it.
  if (needsMatrix) m = std::make_unique<TGPMatrixHolder>(MatrixToGPMatrix(FMatrix));
  switch (FKind) {
    case bkSolid:
      CheckGPStatus(GdipSetSolidFillColor(b, FColor));
      break;
    case bkGradient: {
      if (FGradient->GetHasSpace()) {
        // Own-space gradients take their blend from SpaceBlend and their transform from the
        // combined matrix.
        UpdateSpaceGradient(b);
        break;
      }
      TVQGPColors colors;
      std::vector<float> positions;
      GradientBlend(*FGradient, FColor, colors, positions);
      if (FGradient->GetStyle() == gsRadial) {
        CheckGPStatus(GdipSetPathGradientTransform(b, m->m));
        CheckGPStatus(GdipSetPathGradientGammaCorrection(b, FGradient->GetGammaCorrection()));
        CheckGPStatus(GdipSetPathGradientPresetBlend(b, colors.data(), positions.data(), static_cast<int>(colors.size())));
        CheckGPStatus(GdipSetPathGradientWrapMode(b, static_cast<GpWrapMode>(FWrapMode)));
      } else {
        CheckGPStatus(GdipSetLineTransform(b, m->m));
        CheckGPStatus(GdipSetLineGammaCorrection(b, FGradient->GetGammaCorrection()));
        CheckGPStatus(GdipSetLinePresetBlend(b, colors.data(), positions.data(), static_cast<int>(colors.size())));
        if (FGradient->GetShape() == lgsBell)
          CheckGPStatus(GdipSetLineSigmaBlend(b, FGradient->GetShapeFocus(), FGradient->GetShapeScale()));
        else if (FGradient->GetShape() == lgsTriangular)
          CheckGPStatus(GdipSetLineLinearBlend(b, FGradient->GetShapeFocus(), FGradient->GetShapeScale()));
        // wmClamp is never passed to a line brush, which keeps the wrap mode it was created with.
        if (FWrapMode != wmClamp) CheckGPStatus(GdipSetLineWrapMode(b, static_cast<GpWrapMode>(FWrapMode)));
      }
      break;
    }
    case bkBitmap:
      if (FBitmap) {
        CheckGPStatus(GdipSetTextureWrapMode(b, static_cast<GpWrapMode>(FWrapMode)));
        CheckGPStatus(GdipSetTextureTransform(b, m->m));
      }
      break;
    default:
      break;
  }
}

TVQGPGraphicsObject* TVQGPBrush::Prepare(const TRectF& aRect, float Opacity) {
  // Alpha is scaled in place on the brush. Through the setters, stops 0 and 1 are scaled as well,
  // so the loop below starts at index 2 and each stop is scaled once.
  if (Opacity < 1) {
    SetColor(ScaleAlpha(FColor, Opacity));
    SetBackColor(ScaleAlpha(FBackColor, Opacity));
  }
  if (FKind != bkGradient) return this;
  TRectF R = aRect;
  // A zero width or height is widened by 0.01, so the ellipse and the rectangle-based line brush
  // get a non-empty area.
  if (R.Width() == 0) R.Right = R.Left + 0.01f;
  if (R.Height() == 0) R.Bottom = R.Top + 0.01f;
  if (Opacity < 1) {
    for (int i = 2; i < FGradient->Points()->Count(); ++i) {
      TVQGPGradientPoint* p = FGradient->Points()->GetPoint(i);
      p->SetColor(ScaleAlpha(p->GetColor(), Opacity));
    }
  }
  // Each gradient Prepare rebuilds the native brush for these bounds.
  ReleaseHandle();
  if (FGradient->GetHasSpace()) {
    PrepareSpaceGradient(aRect);
    return this;
  }
  GpBrush* b = nullptr;
  if (FGradient->GetStyle() == gsRadial) {
    TVQTransform* t = FGradient->GetRadialTransform();
    TVQGPPath* path = FGradient->EnsurePath(FOwner);
    path->Clear();
    const TPointF S{R.Width(), R.Height()};
    const TPointF rc = t->GetRotationCenter()->GetPoint();
    // The ellipse is centred at the rotation-centre fraction of R, and its radii are the scale
    // times half the size. For example, R from (10,20) to (110,70) with centre (0.5,0.5) and scale
    // (1,1) gives centre (60,45) with radii 50 and 25, which fills R.
    const TPointF C{R.Left + S.X * rc.X, R.Top + S.Y * rc.Y};
    const TPointF sc = t->GetScale()->GetPoint();
    const float rx = sc.X * S.X / 2, ry = sc.Y * S.Y / 2;
    path->AddEllipse({C.X - rx, C.Y - ry, C.X + rx, C.Y + ry});
    CheckGPStatus(GdipCreatePathGradientFromPath(path->NativePath(), &b));
    FHandle = b;
    const TPointF pos = t->GetPosition()->GetPoint();
    const float aw = aRect.Width(), ah = aRect.Height();
    const TPointF Q{aRect.Left + aw / 2, aRect.Top + ah / 2};
    const TPointF T{aRect.Left + S.X * (0.5f - pos.X), aRect.Top + S.Y * (0.5f - pos.Y)};
    // Q - T works out to size × position, so the focus is the ellipse centre offset by that.
    // Position (0,0) keeps the focus at the centre, and (0.1,0) moves it right by a tenth of the
    // width.
    const GpPointF F{C.X + (Q.X - T.X), C.Y + (Q.Y - T.Y)};
    CheckGPStatus(GdipSetPathGradientCenterPoint(b, &F));
  } else {
    const TPointF s = FGradient->GetStartPosition()->GetPoint(), e = FGradient->GetStopPosition()->GetPoint();
    if (FWrapMode == wmClamp) {
      // The angle from start to stop is converted from radians to degrees. The brush spans R in
      // that direction, and positions outside are padded by SpaceBlend-style clamping in
      // GradientBlend.
      const float angle = static_cast<float>(std::atan2(e.Y - s.Y, e.X - s.X) * 57.29577951308232);
      const GpRectF r = RectFToGPRect(R);
      CheckGPStatus(GdipCreateLineBrushFromRectWithAngle(&r, FGradient->GetColor(), FGradient->GetColor1(), angle,
                                                         false, WrapModeTile, &b));
    } else {
      // Other wrap modes use the start and stop points directly, with the brush's own wrap mode.
      const GpPointF p1{s.X, s.Y}, p2{e.X, e.Y};
      CheckGPStatus(GdipCreateLineBrush(&p1, &p2, FGradient->GetColor(), FGradient->GetColor1(),
                                        static_cast<GpWrapMode>(FWrapMode), &b));
    }
    FHandle = b;
  }
  Update();
  return this;
}

// A native brush for a gradient in its own space, covering aRect (drawing coordinates): a linear
// pad stretches the line over the rectangle's projection, a repeating radial brush enlarges its
// outline until it covers the rectangle.
void TVQGPBrush::PrepareSpaceGradient(const TRectF& aRect) {
  ReleaseHandle();
  // The gradient's space matrix and the brush matrix are combined. If the result cannot be
  // inverted, the span stays 0..1 with one copy.
  const TMatrix T = MatrixMultiply(FGradient->GetSpaceMatrix(), FMatrix);
  TMatrix inverse;
  const bool invertible = InvertAffine(T, inverse);
  const TVQGPWrapMode spread = FGradient->GetSpaceSpread();
  GpBrush* b = nullptr;
  FSpaceT0 = 0;
  FSpaceT1 = 1;
  if (FGradient->GetStyle() == gsRadial) {
    TVQTransform* t = FGradient->GetRadialTransform();
    const TPointF C = t->GetRotationCenter()->GetPoint();
    TPointF r = t->GetScale()->GetPoint();
    // Radii are made positive and at least 1e-4, so the divisions below cannot divide by zero.
    r = {std::max(std::fabs(r.X), 1e-4f), std::max(std::fabs(r.Y), 1e-4f)};
    // the focus stays inside the outline
    TPointF f = t->GetPosition()->GetPoint();
    const float fd = std::hypot(f.X / r.X, f.Y / r.Y);
    // The focus is measured in radii; beyond 0.99 it is pulled back onto 0.99. For example, radii
    // (1,1) and focus (2,0) give (0.99,0).
    if (fd > 0.99f) f = {f.X * 0.99f / fd, f.Y * 0.99f / fd};
    int copies = 1;
    if (spread != wmClamp && invertible) {
      float reach = 1;
      for (const TPointF& q : CornersInSpace(aRect, inverse))
        reach = std::max(reach, std::hypot((q.X - C.X) / r.X, (q.Y - C.Y) / r.Y) + std::hypot(f.X / r.X, f.Y / r.Y));
      copies = static_cast<int>(std::min<float>(std::ceil(reach), kMaxRadialCopies));
    }
    // SpaceBlend repeats the stops this many times inside the enlarged outline.
    FSpaceT1 = static_cast<float>(copies);
    const float rx = r.X * copies, ry = r.Y * copies;
    TVQGPPath outline;
    outline.AddEllipse({C.X - rx, C.Y - ry, C.X + rx, C.Y + ry});
    CheckGPStatus(GdipCreatePathGradientFromPath(outline.NativePath(), &b));
    FHandle = b;
    const GpPointF focus{C.X + f.X, C.Y + f.Y};
    CheckGPStatus(GdipSetPathGradientCenterPoint(b, &focus));
    // the outline in drawing coordinates, for the pad fill around it
    TVQGPPath* path = FGradient->EnsurePath(FOwner);
    path->Clear();
    path->AddEllipse({C.X - rx, C.Y - ry, C.X + rx, C.Y + ry});
    path->ApplyMatrix(T);
  } else {
    const TPointF s = FGradient->GetStartPosition()->GetPoint();
    TPointF e = FGradient->GetStopPosition()->GetPoint();
    float dx = e.X - s.X, dy = e.Y - s.Y;
    const float len2 = dx * dx + dy * dy;
    if (!(len2 > 0)) {
      // a line of no length paints the last colour everywhere
      dx = 1;
      dy = 0;
      // A span of 1..2 lies wholly past the last stop. SpaceBlend then pins every stop at 0 and
      // the last colour at 1.
      FSpaceT0 = 1;
      FSpaceT1 = 2;
    } else if (spread == wmClamp && invertible) {
      for (const TPointF& q : CornersInSpace(aRect, inverse)) {
        // Each corner is projected onto the line as t = (q - s)·d / |d|². For example, s = (0,0),
        // e = (1,0) and corners with x from -1 to 3 give a span of -1..3.
        const float t = ((q.X - s.X) * dx + (q.Y - s.Y) * dy) / len2;
        FSpaceT0 = std::min(FSpaceT0, t);
        FSpaceT1 = std::max(FSpaceT1, t);
      }
    }
    const bool padded = spread == wmClamp || !(len2 > 0);
    const GpPointF p1{s.X + FSpaceT0 * dx, s.Y + FSpaceT0 * dy};
    const GpPointF p2{s.X + FSpaceT1 * dx, s.Y + FSpaceT1 * dy};
    // The padded cases already span the whole rectangle, so they tile. The black and white here
    // are replaced by the preset blend in Update.
    CheckGPStatus(GdipCreateLineBrush(&p1, &p2, 0xFF000000, 0xFFFFFFFF,
                                      padded ? WrapModeTile : static_cast<GpWrapMode>(spread), &b));
    FHandle = b;
  }
  Update();
}

void TVQGPBrush::UpdateSpaceGradient(GpBrush* b) {
  TVQGPColors colors;
  std::vector<float> positions;
  // SpaceBlend stretches the range FSpaceT0..FSpaceT1 of the gradient line over the brush's 0..1.
  SpaceBlend(*FGradient, FColor, FSpaceT0, FSpaceT1, colors, positions);
  TGPMatrixHolder m(MatrixToGPMatrix(MatrixMultiply(FGradient->GetSpaceMatrix(), FMatrix)));
  const int n = static_cast<int>(colors.size());
  if (FGradient->GetStyle() == gsRadial) {
    CheckGPStatus(GdipSetPathGradientTransform(b, m.m));
    CheckGPStatus(GdipSetPathGradientPresetBlend(b, colors.data(), positions.data(), n));
  } else {
    CheckGPStatus(GdipSetLineTransform(b, m.m));
    CheckGPStatus(GdipSetLinePresetBlend(b, colors.data(), positions.data(), n));
  }
}

void TVQGPBrush::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TVQGPBrush*>(source)) {
    if (src == this) return;
    // The gradient is copied first. Through GradientChanged this can pass through SetColor and
    // SetBackColor, but the fields are overwritten right after.
    FGradient->Assign(src->FGradient.get());
    DefaultColor = src->DefaultColor;
    FColor = src->FColor;
    FMatrix = src->FMatrix;
    FHatchStyle = src->FHatchStyle;
    FBackColor = src->FBackColor;
    FWrapMode = src->FWrapMode;
    FBitmap = src->FBitmap;
    DefaultKind = src->DefaultKind;
    // The kind goes through SetKind, which only releases the handle on a change, so the release
    // below runs in every case.
    SetKind(src->FKind);
    ReleaseHandle();
    return;
  }
  TVQGPGraphicsObject::Assign(source);
}

void TVQGPBrush::AssignVcl(std::int32_t color, TBrushStyle style) {
  // Fields are written directly, which skips change events and leaves the gradient stops
  // untouched.
  FColor = DefaultColor = ColorToARGB(color);
  FKind = DefaultKind = BrushStyleToKind(style, FHatchStyle);
  ReleaseHandle();
}

void TVQGPBrush::SetColor(TVQGPColor value) {
  if (value == FColor) return;
  FColor = value;
  // A live solid brush is recoloured in place; gradient stop 0 always mirrors the colour.
  if (FHandle && FKind == bkSolid) CheckGPStatus(GdipSetSolidFillColor(static_cast<GpBrush*>(FHandle), value));
  if (FGradient->Points()->Count() >= 1) FGradient->Points()->GetPoint(0)->SetColor(value);
  DoChange();
}

void TVQGPBrush::SetBackColor(TVQGPColor value) {
  if (value == FBackColor) return;
  FBackColor = value;
  // Gradient stop 1 mirrors the back colour.
  if (FGradient->Points()->Count() >= 2) FGradient->Points()->GetPoint(1)->SetColor(value);
  DoChange();
}

void TVQGPBrush::SetKind(TVQGPBrushKind value) {
  if (value == FKind) return;
  FKind = value;
  // Becoming a gradient always resets the wrap mode to wmClamp.
  if (value == bkGradient) FWrapMode = wmClamp;
  ReleaseHandle();
  DoChange();
}

void TVQGPBrush::SetHatchStyle(TVQGPHatchStyle value) {
  if (value == FHatchStyle) return;
  FHatchStyle = value;
  ReleaseHandle();
  DoChange();
}

void TVQGPBrush::SetWrapMode(TVQGPWrapMode value) {
  if (value == FWrapMode) return;
  FWrapMode = value;
  // Only a live bitmap brush gets the new mode at once.
  if (FHandle && FKind == bkBitmap && FBitmap)
    CheckGPStatus(GdipSetTextureWrapMode(static_cast<GpBrush*>(FHandle), static_cast<GpWrapMode>(value)));
  DoChange();
}

void TVQGPBrush::SetBitmap(const IVQGPImage& value) {
  if (value == FBitmap) return;
  FBitmap = value;
  // Clearing the image turns a bitmap brush into bkNone.
  if (!value && FKind == bkBitmap) SetKind(bkNone);
  ReleaseHandle();
  DoChange();
}

void TVQGPBrush::SetBitmapSrcRect(const TRectF& value) {
  // No equality check is made, so every call rebuilds the native brush.
  FBitmapSrcRect = value;
  ReleaseHandle();
  DoChange();
}

void TVQGPBrush::SetMatrix(const TMatrix& value) {
  FMatrix = value;
  // Own-space extents depend on the matrix, so the brush is dropped and rebuilt rather than
  // retransformed.
  if (FKind == bkGradient && FGradient->GetHasSpace()) {
    ReleaseHandle();
    return;
  }
  auto* b = static_cast<GpBrush*>(FHandle);
  // Only live gradient and bitmap brushes carry a transform.
  if (!b || (FKind != bkGradient && FKind != bkBitmap)) return;
  TGPMatrixHolder m(MatrixToGPMatrix(value));
  if (FKind == bkGradient)
    CheckGPStatus(FGradient->GetStyle() == gsRadial ? GdipSetPathGradientTransform(b, m.m) : GdipSetLineTransform(b, m.m));
  else if (FBitmap)
    CheckGPStatus(GdipSetTextureTransform(b, m.m));
}

void TVQGPBrush::GradientChanged(TObject* sender) {
  if (sender != FGradient.get()) return;
  TVQGPGradientPoints* pts = FGradient->Points();
  // Stops 0 and 1 are pulled back into FColor and FBackColor through the setters. These write the
  // same value back to the stops, which return early, so no loop forms.
  if (pts->Count() >= 1 && pts->GetPoint(0)->GetColor() != FColor) SetColor(pts->GetPoint(0)->GetColor());
  if (pts->Count() >= 2 && pts->GetPoint(1)->GetColor() != FBackColor) SetBackColor(pts->GetPoint(1)->GetColor());
  DoChange();
}
