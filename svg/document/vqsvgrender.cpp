// The render pipeline of the graphic element: canvas set-up, paints, shape, children, restore.
#include "svg/document/vqsvgrender.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvggraphic.h"
#include "svg/document/vqsvgstructure.h"

// The rendering value wins over the interpolation value, which is read only when the rendering is
// neither speed nor quality. For example, clrnOptimizeQuality with sciLinearRGB gives 2, while a
// rendering of any other value with sciLinearRGB gives 4. Every remaining combination gives 0.
std::uint8_t ColorQualityOf(TSVGColorRendering rendering, TSVGColorInterpolation interpolation) {
  if (rendering == clrnOptimizeSpeed) return 1;
  if (rendering == clrnOptimizeQuality) return 2;
  if (interpolation == sciSRGB) return 3;
  if (interpolation == sciLinearRGB) return 4;
  return 0;
}

// Only srnAuto, srnOptimizeSpeed and srnCrispEdges have their own cases. Every other value,
// srnNone among them, falls to the default branch and gets 5.
int SmoothingModeOf(TSVGShapeRendering rendering) {
  switch (rendering) {
    case srnAuto:
      return 0;
    case srnOptimizeSpeed:
      return 1;
    case srnCrispEdges:
      return 2;
    default:
      return 5;
  }
}

// Auto, speed and legibility have their own hints. Every other value, txrnNone among them, falls
// to the default branch and gets trhAntiAliasGridFit.
int TextRenderingHintOf(TSVGTextRendering rendering) {
  switch (rendering) {
    case txrnAuto:
      return trhSystemDefault;
    case txrnOptimizeSpeed:
      return trhSingleBitPerPixel;
    case txrnOptimizeLegibility:
      return trhAntiAlias;
    default:
      return trhAntiAliasGridFit;
  }
}

namespace {

// Gives the owner only when it is a TSVGDocument. A null owner or an owner of any other type gives
// nullptr, and callers then take every rendering value from the element alone.
const TSVGDocument* OwnerDocument(const TSVGElement* e) {
  return dynamic_cast<const TSVGDocument*>(e->GetOwner() ? e->GetOwner() : nullptr);
}

// Only the two known rules set a mode. Any other value leaves the fill mode the path already had
// after Assign.
void ApplyFillRule(TVQGPPath* path, TSVGFillRule rule) {
  if (rule == frNonZero) path->SetFillMode(fmNonZero);
  if (rule == frEvenOdd) path->SetFillMode(fmEvenOdd);
}

}  // namespace

// ---- drawing ---------------------------------------------------------------------------------------------

void TSVGGraphicElement::Draw(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  // Applies no ancestor state, so the caller's matrix must already hold every parent transform;
  // DrawChildren calls it this way with the parent's combined matrix.
  if (ShouldDraw()) DrawContent(aMatrix, canvas, aRect);
}

// Draws this element alone, as it would appear inside its tree. The canvas state is saved first so
// that the ancestor clips replayed below are lifted again, on both the normal and the exception
// path.
void TSVGGraphicElement::DrawElement(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  if (!ShouldDraw()) return;
  TVQGPCanvasSaveState* state = canvas->SaveState();
  try {
    TMatrix m = aMatrix;
    // ApplyAncestorState recurses to the root before it acts. The outermost matrix and clip
    // therefore come first, and m ends as the product of the ancestors' matrices, before Draw adds
    // this element's own.
    if (TSVGGraphicElement* parent = GetGraphicParent()) parent->ApplyAncestorState(m, canvas, aRect);
    Draw(m, canvas, aRect);
  } catch (...) {
    canvas->RestoreState(state);
    throw;
  }
  canvas->RestoreState(state);
}

void TSVGGraphicElement::DrawContent(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  // Unless FInOpacityLayer is set, DrawOpacityLayer gets the first chance; a true result means the
  // element was drawn that way, so the direct path below is skipped.
  if (!FInOpacityLayer && DrawOpacityLayer(aMatrix, canvas, aRect)) return;
  // FMatrix comes first, so points go from local space into the parent's space, then through the
  // parent's chain held in aMatrix.
  const TMatrix m = MatrixMultiply(FMatrix, aMatrix);
  // BeginDraw and EndDraw must pair: EndDraw runs on both the exception and the normal path so
  // that the state saved in FCanvasState is always given back. Children are drawn even when
  // BeginDraw returns false.
  const bool drawShape = BeginDraw(m, canvas, aRect);
  try {
    // GetVisible hides only this element's own shape; DrawChildren still runs, and each child
    // checks ShouldDraw for itself in Draw.
    if (drawShape && GetVisible()) DrawShape(m, canvas, aRect);
    DrawChildren(m, canvas, aRect);
  } catch (...) {
    EndDraw(m, canvas, aRect);
    throw;
  }
  EndDraw(m, canvas, aRect);
}

// Children are drawn in item order, so later items paint over earlier ones; items that are not
// graphic elements are skipped.
void TSVGGraphicElement::DrawChildren(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  for (int i = 0; i < ItemCount(); ++i)
    if (auto* child = dynamic_cast<TSVGGraphicElement*>(Item(i))) child->Draw(aMatrix, canvas, aRect);
}

bool TSVGGraphicElement::BeginDraw(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  const TRectF bounds = GetLocalBoundsRect();
  // Saved before any paint, font, hint or clip is set, so the restore in EndDraw undoes all of
  // them together.
  FCanvasState = canvas->SaveState();
  const TSizeF viewport = GetViewportSize();
  canvas->SetBrush(GetBrush(aMatrix, bounds, TRectF{0, 0, viewport.cx, viewport.cy}));
  // The stroke follows the matrix only when vector-effect is veNone. With any other effect,
  // PreparePen runs with scale false, which leaves s at 1 and keeps the thickness unscaled.
  PreparePen(canvas, aMatrix, GetVectorEffect() == veNone);
  canvas->SetFont(Font());
  // The greying runs before the font takes the brush on the next line, so text of a disabled
  // element is greyed along with its fill and stroke.
  if (!IsEnabled()) ApplyDisabledAppearance(aMatrix, canvas, aRect);
  canvas->GetFont()->SetBrush(canvas->GetBrush());

  const TSVGDocument* doc = OwnerDocument(this);
  const TSVGColorRendering rendering = GetColorRendering();
  const TSVGColorInterpolation interpolation = GetColorInterpolation();
  std::uint8_t quality;
  // An explicit speed or quality setting on the element wins, as do the element's own values when
  // there is no document. Otherwise an explicit interpolation is kept with the document's
  // rendering, and failing that both document defaults are used. Example: element interpolation
  // sciLinearRGB with document rendering clrnOptimizeSpeed gives 1, because the rendering value is
  // checked first.
  if (rendering == clrnOptimizeSpeed || rendering == clrnOptimizeQuality || !doc)
    quality = ColorQualityOf(rendering, interpolation);
  else if (interpolation == sciSRGB || interpolation == sciLinearRGB)
    quality = ColorQualityOf(doc->GetDefaultColorRendering(), interpolation);
  else
    quality = ColorQualityOf(doc->GetDefaultColorRendering(), doc->GetDefaultColorInterpolation());
  canvas->SetCompositingQuality(quality);

  const TSVGShapeRendering shape = GetShapeRendering();
  // srnNone and srnAuto on the element defer to the document default; any other value, or a
  // missing document, keeps the element's own value.
  canvas->TrySmoothingMode(
      SmoothingModeOf((shape != srnNone && shape != srnAuto) || !doc ? shape : doc->GetDefaultShapeRendering()));
  const TSVGTextRendering text = GetTextRendering();
  // This follows the same rule as shape rendering: txrnNone and txrnAuto take the document default
  // when there is a document.
  canvas->SetTextRenderingHint(static_cast<TVQGPTextRenderingHint>(
      TextRenderingHintOf((text != txrnNone && text != txrnAuto) || !doc ? text : doc->GetDefaultTextRendering())));
  // The clip is set inside the state saved in FCanvasState, so EndDraw lifts it again.
  ApplyClipPath(aMatrix, canvas, aRect);
  try {
    // The result of DoDrawing decides, in DrawContent, whether this element's shape is drawn.
    return DoDrawing(aMatrix, aRect, canvas);
  } catch (...) {
    // No EndDraw follows a failed BeginDraw: give the state back here.
    TVQGPCanvasSaveState* state = FCanvasState;
    // The field is cleared before the restore, so any EndDraw that still runs finds null and does
    // not restore the same state twice.
    FCanvasState = nullptr;
    canvas->RestoreState(state);
    throw;
  }
}

void TSVGGraphicElement::EndDraw(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  // The field is taken and cleared first. DoDrawn then runs while the element's clip and paints
  // are still active, and only afterwards is the canvas state restored.
  TVQGPCanvasSaveState* state = FCanvasState;
  FCanvasState = nullptr;
  try {
    DoDrawn(aMatrix, aRect, canvas);
  } catch (...) {
    if (state) canvas->RestoreState(state);
    throw;
  }
  if (state) canvas->RestoreState(state);
}

// A false result tells subclasses that no cached shape exists, and they then draw their own
// fallback.
bool TSVGGraphicElement::DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  TVQGPPath* shape = GetShape();
  if (!shape || shape->Count() < 1) return false;
  FillAndStrokePath(shape, aMatrix, aRect, canvas);
  return true;
}

// Works on a copy, so the cached shape keeps its local coordinates and its fill mode. The fill
// comes before the stroke, so the stroke lies on top. The canvas paints decide whether to fill or
// stroke, while the opacity multiplies the absolute opacity by the element's own paint opacity,
// e.g. 0.5 × 0.8 = 0.4.
void TSVGGraphicElement::FillAndStrokePath(TVQGPPath* path, const TMatrix& aMatrix, const TRectF&,
                                           TVQGPCanvas* canvas) {
  TVQGPPath copy;
  copy.Assign(path);
  ApplyFillRule(&copy, GetFillRule());
  copy.ApplyMatrix(aMatrix);
  const float opacity = GetAbsoluteOpacity();
  if (canvas->GetBrush()->GetKind() != bkNone) canvas->FillPath(&copy, opacity * Brush()->GetOpacity());
  if (canvas->GetPen()->GetKind() != bkNone) canvas->DrawPath(&copy, opacity * Pen()->GetOpacity());
}

// Turns raw path data into a temporary path and draws it with the same fill and stroke rules as a
// cached shape.
void TSVGGraphicElement::DrawPathData(const TVQPathData& pathData, const TMatrix& aMatrix, const TRectF& aRect,
                                      TVQGPCanvas* canvas) {
  TVQGPPath path;
  path.Assign(&pathData);
  FillAndStrokePath(&path, aMatrix, aRect, canvas);
}

void TSVGGraphicElement::PreparePen(TVQGPCanvas* canvas, const TMatrix& aMatrix, bool scale) {
  canvas->SetPen(GetPen(aMatrix, GetLocalBoundsRect()));
  TVQGPPen* pen = canvas->GetPen();
  // The pen matrix is reset to identity, so that only the skew branch below gives the pen a
  // transform.
  pen->SetMatrix(IdentityMatrix);
  // Under a skew or an uneven scale the stroke follows the whole transform: the pen keeps its
  // user-space width and dashes and carries the transform's linear part.
  const float len1 = std::hypot(aMatrix.m11, aMatrix.m12), len2 = std::hypot(aMatrix.m21, aMatrix.m22);
  // len1 and len2 are the lengths of the transformed axis vectors, and dot measures how far they
  // are from perpendicular. Example: scale(2,1) gives len1 2 and len2 1, a difference of 1, which
  // exceeds 2e-4, so the matrix branch is taken. A uniform scale of 3 with a rotation gives equal
  // lengths and a dot of 0, so the width branch runs instead.
  const float dot = aMatrix.m11 * aMatrix.m21 + aMatrix.m12 * aMatrix.m22;
  const float tolerance = 1e-4f * std::max(len1 * len2, 1e-12f);
  if (scale && len1 > 0 && len2 > 0 && (std::fabs(len1 - len2) > 1e-4f * std::max(len1, len2) || std::fabs(dot) > tolerance)) {
    TMatrix linear = aMatrix;
    // The translation is dropped; only the linear part belongs to the pen.
    linear.m31 = linear.m32 = 0;
    pen->SetMatrix(linear);
    // The width stays in user space and is floored at 1e-12, so it never becomes zero.
    const float t = std::max(pen->GetThickness(), 1e-12f);
    pen->SetThickness(t);
    if (pen->GetKind() != bkNone && pen->GetDash() == sdCustom) {
      TVQGPDashArray dashes;
      // Dash lengths and the offset are divided by the width, the GDI+ convention of dashes in
      // multiples of pen width; a dash of 6 at width 2 becomes 3. Entries that do not come out
      // positive are dropped, and if none remain the pen's dash is left as it was.
      for (float d : pen->GetDashArray())
        if (d / t > 0) dashes.push_back(d / t);
      if (!dashes.empty()) pen->SetCustomDash(dashes, FPen->GetSVGDashOffset()->GetValue() / t);
    }
    return;
  }
  float t = pen->GetThickness();
  float s = 1;
  // With a zero width, or when scale is false, s stays 1. Otherwise s is the ratio
  // TransformedLength gives: if it returns 6 for a width of 3, s is 2 and the thickness becomes 6.
  if (scale && t != 0) s = TransformedLength(aMatrix, t) / t;
  t = std::max(t * s, 1e-12f);
  pen->SetThickness(t);
  if (scale && pen->GetKind() != bkNone && pen->GetDash() == sdCustom) {
    TVQGPDashArray dashes;
    for (float d : pen->GetDashArray()) {
      // The dash is scaled by s and then divided by the new width, so it keeps its size relative
      // to the stroke. Example: d 6, s 2 and t 6 give 2.
      const float v = d * s / t;
      if (v > 0) dashes.push_back(v);
    }
    if (!dashes.empty()) pen->SetCustomDash(dashes, FPen->GetSVGDashOffset()->GetValue() * s / t);
  }
}

void TSVGGraphicElement::ApplyDisabledAppearance(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  TMatrix m = aMatrix;
  TRectF r = aRect;
  // DoDisableAppearance receives copies of the matrix and rect and can veto the greying by
  // returning false.
  if (!DoDisableAppearance(m, canvas, r)) return;
  canvas->GetBrush()->SetColor(ColorToGray(canvas->GetBrush()->GetColor()));
  canvas->GetPen()->SetColor(ColorToGray(canvas->GetPen()->GetColor()));
}

// ---- geometry --------------------------------------------------------------------------------------------

TVQGPPath* TSVGGraphicElement::GetShape() {
  // Subclasses rebuild FShape while FShapeCacheChanged is set and then call this method last, so
  // the flag is cleared only after the rebuild is done.
  FShapeCacheChanged = false;
  return FShape.get();
}

TRectF TSVGGraphicElement::GetLocalBoundsRect() const {
  const float x = GetX(), y = GetY();
  // The rectangle is in the element's own coordinates, before FMatrix is applied.
  return {x, y, x + GetWidth(), y + GetHeight()};
}

void TSVGGraphicElement::SetBoundsRect(const TRectF& value) {
  // The four setters run inside one update, so their change notifications are batched; EndUpdate
  // also runs when a setter throws.
  BeginUpdate();
  try {
    SetX(value.Left);
    SetY(value.Top);
    SetWidth(value.Right - value.Left);
    SetHeight(value.Bottom - value.Top);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TRectF TSVGGraphicElement::GetBoundsRect(const TMatrix& aMatrix) const {
  const TRectF r = GetLocalBoundsRect();
  const TMatrix m = MatrixMultiply(FMatrix, aMatrix);
  // A matrix within 1e-5 of identity returns the local rectangle unchanged.
  if (MatrixEqual(m, IdentityMatrix, 0.00001f)) return r;
  // The result is the axis-aligned box of the four transformed corners. Example: scale(2,-1)
  // applied to 0,0,10,5 gives corners (0,0), (20,0), (20,-5) and (0,-5), so the box is 0,-5,20,0.
  const TPointF corners[4] = {TransformPoint({r.Left, r.Top}, m), TransformPoint({r.Right, r.Top}, m),
                              TransformPoint({r.Right, r.Bottom}, m), TransformPoint({r.Left, r.Bottom}, m)};
  TRectF b{corners[0].X, corners[0].Y, corners[0].X, corners[0].Y};
  for (const TPointF& p : corners) {
    b.Left = std::min(b.Left, p.X);
    b.Top = std::min(b.Top, p.Y);
    b.Right = std::max(b.Right, p.X);
    b.Bottom = std::max(b.Bottom, p.Y);
  }
  return b;
}

TRectF TSVGGraphicElement::GetClipRect() const {
  // With an inherited clip, the nearest graphic parent's rectangle is used, recursively up the
  // tree. Without a graphic parent, the element's own rectangle is used.
  if (FInherits->GetProperty(ipClip))
    if (const TSVGGraphicElement* p = GetGraphicParent()) return p->GetClipRect();
  // The FClipRect offsets are subtracted from each side, and the result is grown by 1 on every
  // side. Example: bounds 0,0,100,50 with zero offsets give -1,-1,101,51.
  TRectF r = GetLocalBoundsRect();
  r.Left -= FClipRect.Left;
  r.Top -= FClipRect.Top;
  r.Right -= FClipRect.Right;
  r.Bottom -= FClipRect.Bottom;
  return {r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
}

// ---- clipping --------------------------------------------------------------------------------------------

void TSVGGraphicElement::ApplyClipPath(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  // Clipping is applied only when the soApplyClipping option is set and the reference resolves to
  // a graphic element.
  if (!GetOptions().test(soApplyClipping)) return;
  auto* clip = dynamic_cast<TSVGGraphicElement*>(GetClipURIElement());
  if (!clip) return;
  // The unique_ptr frees the region on every return and on any throw.
  std::unique_ptr<TVQGPRegion> region(new TVQGPRegion(canvas));
  region->Clear();
  // A clipPath builds the region for this element, while any other graphic element adds its own
  // geometry. Both start at identity, and the element's matrix is applied afterwards.
  if (auto* clipPath = dynamic_cast<TSVGClipPath*>(clip))
    clipPath->AddClipRegionFor(this, region.get(), IdentityMatrix, aRect);
  else
    clip->AddToClipRegion(region.get(), IdentityMatrix, aRect);
  // An empty region leaves the canvas clip untouched, so the element is drawn unclipped.
  if (region->IsEmpty()) return;
  region->ApplyMatrix(aMatrix);
  // The region is intersected with the clip already on the canvas, so nested clips only ever
  // narrow it.
  canvas->ClipRegion()->Combine(region.get(), cmIntersect);
}

void TSVGGraphicElement::AddToClipRegion(TVQGPRegion* region, const TMatrix& aMatrix, const TRectF& aRect) {
  // A disabled element adds neither its shape nor any of its children.
  if (!IsEnabled()) return;
  const TMatrix m = MatrixMultiply(FMatrix, aMatrix);
  TVQGPPath* shape = GetShape();
  if (shape && shape->Count() > 0) {
    TVQGPPath copy;
    copy.Assign(shape);
    ApplyFillRule(&copy, GetClipRule());
    copy.ApplyMatrix(m);
    // a shape inside a clip path may be clipped itself: only its clipped part counts (a clip path
    // reached again through its own shapes is left out there)
    auto* own = GetSVGType() != etClipPath ? dynamic_cast<TSVGClipPath*>(GetClipURIElement()) : nullptr;
    if (own && !own->IsBuilding()) {
      // part is the shape intersected with its own clip, computed in the same matrix m, and only
      // that part is added to the region.
      TVQGPRegion part(region->Owner()), limit(region->Owner());
      part.Clear();
      part.Combine(&copy, cmUnion);
      limit.Clear();
      own->AddClipRegionFor(this, &limit, m, aRect);
      part.Combine(&limit, cmIntersect);
      region->Combine(&part, cmUnion);
    } else {
      region->Combine(&copy, cmUnion);
    }
  }
  // Only visible children contribute, each with the matrix accumulated so far.
  for (int i = 0; i < ItemCount(); ++i)
    if (auto* child = dynamic_cast<TSVGGraphicElement*>(Item(i)); child && child->GetVisible())
      child->AddToClipRegion(region, m, aRect);
}

void TSVGGraphicElement::ApplyAncestorState(TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  // Recursion to the root runs first, so the matrix order matches DrawContent. An element that is
  // not drawn adds neither its matrix nor its clip, but its ancestors still add theirs.
  if (TSVGGraphicElement* parent = GetGraphicParent()) parent->ApplyAncestorState(aMatrix, canvas, aRect);
  if (!ShouldDraw()) return;
  aMatrix = MatrixMultiply(FMatrix, aMatrix);
  ApplyClipPath(aMatrix, canvas, aRect);
}

// ---- hit testing -----------------------------------------------------------------------------------------

namespace {

bool StrokePointerEvents(TSVGPointerEvents pe) {
  // The stroke counts for these values whatever the stroke paint is.
  return pe == peVisibleStroke || pe == peVisible || pe == peStroke || pe == peAll;
}
// For these values, a fill or stroke counts only while its paint is not none.
bool PaintedPointerEvents(TSVGPointerEvents pe) { return pe == peVisiblePainted || pe == pePainted; }

}  // namespace

TSVGElement* TSVGGraphicElement::ElementAtPos(const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                              const TSVGFindOptions& options, const TRectF& aRect, TPointF pt) {
  const TSVGPointerEvents pe = GetPointerEvents();
  // peNone removes the element and its whole subtree from the search.
  if (pe == peNone) return nullptr;
  // The painted, fill, stroke and all values are hit even when the element is hidden; the other
  // values need a drawn, visible element unless foFindHiddenElements is set.
  const bool always = pe == pePainted || pe == peFill || pe == peStroke || pe == peAll;
  if (!(always || (ShouldDraw() && GetVisible()) || options.test(foFindHiddenElements))) return nullptr;
  if (!(options.test(foFindDisabled) || IsEnabled())) return nullptr;
  return FindElementAtPos(aMatrix, canvas, options, aRect, pt);
}

TSVGElement* TSVGGraphicElement::FindElementAtPos(const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                                  const TSVGFindOptions& options, const TRectF& aRect, TPointF pt) {
  const TMatrix m = MatrixMultiply(FMatrix, aMatrix);
  // Children are searched in reverse order, so the topmost painted child wins; the element itself
  // is tested only when no child is found.
  for (int i = ItemCount() - 1; i >= 0; --i)
    if (auto* child = dynamic_cast<TSVGGraphicElement*>(Item(i)))
      if (TSVGElement* found = child->ElementAtPos(m, canvas, options, aRect, pt)) return found;
  return HitTest(m, canvas, options, aRect, pt);
}

TSVGElement* TSVGGraphicElement::HitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                                         const TRectF& aRect, TPointF pt) {
  const TSVGPointerEvents pe = GetPointerEvents();
  TRectF box = GetLocalBoundsRect();
  TSVGPen* pen = Pen();
  // When the stroke counts, the box grows by the full pen thickness on every side, in local units.
  // Example: box 0,0,10,10 with width 2 becomes -2,-2,12,12.
  if (StrokePointerEvents(pe) || (pen->GetKind() != bkNone && PaintedPointerEvents(pe))) {
    const float t = pen->GetThickness();
    box = {box.Left - t, box.Top - t, box.Right + t, box.Bottom + t};
  }
  TVQGPPath boxPath;
  boxPath.AddRectangle(box);
  boxPath.ApplyMatrix(aMatrix);
  // A point outside the coarse box returns at once, without any path test.
  if (!boxPath.IsVisiblePathPoint(pt, canvas)) return nullptr;
  // With foUseBoundingBox, or when there is no shape, a hit inside the box is enough.
  if (!options.test(foUseBoundingBox)) {
    TVQGPPath* shape = GetShape();
    if (shape && shape->Count() > 0) return PathHitTest(aMatrix, canvas, options, shape, aRect, pt);
  }
  return DoElementFound();
}

TSVGElement* TSVGGraphicElement::PathHitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                             const TSVGFindOptions& options, TVQGPPath* path, const TRectF& aRect,
                                             TPointF pt) {
  TVQGPPath copy;
  copy.Assign(path);
  ApplyFillRule(&copy, GetFillRule());
  copy.ApplyMatrix(aMatrix);
  const TSVGPointerEvents pe = GetPointerEvents();
  // Fill is tested for foFindNonFilled, for the fill-sensitive values, or for the painted values
  // when the brush is not none.
  const bool fillTest =
      options.test(foFindNonFilled) || pe == peVisibleFill || pe == peVisible || pe == peFill || pe == peAll ||
      (GetBrush(aMatrix, GetLocalBoundsRect(), aRect)->GetKind() != bkNone && PaintedPointerEvents(pe));
  // The pen and clip below are set on the canvas, so its state is saved and restored on both
  // paths.
  TVQGPCanvasSaveState* state = canvas->SaveState();
  TSVGElement* result = nullptr;
  try {
    PreparePen(canvas, aMatrix, GetVectorEffect() == veNone);
    // The thickness is raised to at least 3, so that thin strokes can still be hit.
    if (canvas->GetPen()->GetThickness() < 3) canvas->GetPen()->SetThickness(3);
    ApplyClipPath(aMatrix, canvas, aRect);
    // A fill test needs more than two points, so a two-point path can only be hit on its outline;
    // the outline is tested only when the fill test misses.
    if (fillTest && copy.Count() > 2 && copy.IsVisiblePathPoint(pt, canvas)) {
      result = DoElementFound();
    } else if ((StrokePointerEvents(pe) || (canvas->GetPen()->GetKind() != bkNone && PaintedPointerEvents(pe))) &&
               copy.IsOutlineVisiblePathPoint(pt, canvas->GetPen(), canvas)) {
      result = DoElementFound();
    }
  } catch (...) {
    canvas->RestoreState(state);
    throw;
  }
  canvas->RestoreState(state);
  return result;
}

// ---- baking ----------------------------------------------------------------------------------------------

void TSVGGraphicElement::BakeTransformation(const TMatrix& aMatrix) {
  // Baking runs inside one update, and EndUpdate also runs on a throw.
  BeginUpdate();
  try {
    BakeMatrix(aMatrix);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSVGGraphicElement::BakeMatrix(const TMatrix& aMatrix) {
  // The combined matrix is pushed into the geometry and into the children. FMatrix is then reset
  // to identity, so the drawing stays the same and the transform is not applied twice.
  const TMatrix m = MatrixMultiply(FMatrix, aMatrix);
  BakeGeometry(m);
  BakeChildren(m);
  FMatrix = IdentityMatrix;
}

void TSVGGraphicElement::BakeChildren(const TMatrix& aMatrix) {
  // Each child goes through its own BakeTransformation, so its own FMatrix is combined with m and
  // it gets its own update batch.
  for (int i = 0; i < ItemCount(); ++i)
    if (auto* child = dynamic_cast<TSVGGraphicElement*>(Item(i))) child->BakeTransformation(aMatrix);
}
