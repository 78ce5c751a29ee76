/*
 * Maps SVG view boxes onto viewport rectangles, implements the group element that sets up a
 * viewport along with the symbol and image elements, and provides helpers that draw an element
 * into a bitmap or a rectangle. GetViewBoxTransform works out scale and translation per axis, and
 * ViewBoxMatrix turns them into a matrix. TSVGCustomViewBox uses both in GetViewMatrix, which
 * Draw, ApplyAncestorState and ElementAtPos put in front of the incoming matrix. TSVGImage treats
 * its bitmap's pixel size as a view box and uses the same transform. PlaceSVGElement chooses a
 * placement matrix and a draw call, and DrawSVGToBitmap and DrawSVGInRect pass it rectangles
 * according to the wrap mode.
 */
#include "svg/document/vqsvgviewbox.h"

#include <algorithm>
#include <cmath>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgutils.h"
#include "svg/document/vqsvgxmlutils.h"
#include "svg/graphics/vqgdipimage.h"

// ---- mapping ----------------------------------------------------------------------------------------------

void GetViewBoxTransform(const TSVGViewBox* viewBox, const TRectF& aRect, const TSVGPreserveAspectRatio* ratio,
                         float& scaleX, float& scaleY, float& translateX, float& translateY) {
  // The scale on each axis is the target side divided by the view-box side, or 1 when that side is
  // zero. With no ratio or saNone the scale stays non-uniform and the translations keep the values
  // the caller seeded them with. Example: view box 100x50, rect 0,0,200,200, xMidYMid meet gives
  // scale 2 on both axes, translateX = 100 - 100 + 0 = 0 and translateY = 100 - 50 + 0 = 50.
  const float vbW = viewBox->GetWidth()->GetValue();
  const float vbH = viewBox->GetHeight()->GetValue();
  auto scaleOf = [](float vb, float side) { return vb == 0 ? 1.0f : side / vb; };
  scaleX = scaleOf(vbW, aRect.Right - aRect.Left);
  scaleY = scaleOf(vbH, aRect.Bottom - aRect.Top);
  const TSVGAlign align = ratio ? ratio->GetAlign() : saNone;
  if (align == saNone) return;
  // Slice takes the larger scale so the view box covers the rect, and meet takes the smaller so it
  // fits inside it.
  scaleX = scaleY = ratio->GetSlice() ? std::max(scaleX, scaleY) : std::min(scaleX, scaleY);
  // The XMin alignments fall to default and keep the caller's translateX, normally the rect's left
  // edge. The YMin alignments do the same for translateY below.
  switch (align) {
    case saXMidYMin:
    case saXMidYMid:
    case saXMidYMax:
      translateX = (aRect.Right - aRect.Left) / 2 - vbW * scaleX / 2 + aRect.Left;
      break;
    case saXMaxYMin:
    case saXMaxYMid:
    case saXMaxYMax:
      translateX = aRect.Right - vbW * scaleX;
      break;
    default:
      break;
  }
  switch (align) {
    case saXMinYMid:
    case saXMidYMid:
    case saXMaxYMid:
      translateY = (aRect.Bottom - aRect.Top) / 2 - vbH * scaleY / 2 + aRect.Top;
      break;
    case saXMinYMax:
    case saXMidYMax:
    case saXMaxYMax:
      translateY = aRect.Bottom - vbH * scaleY;
      break;
    default:
      break;
  }
}

// Composes, in this order, a shift of the view box's top-left corner to the origin, the scale and
// the placement, so the point (Left, Top) of the view box lands at (translateX, translateY).
TMatrix ViewBoxMatrix(const TSVGViewBox* viewBox, float scaleX, float scaleY, float translateX, float translateY) {
  return MatrixMultiply(MatrixMultiply(CreateTranslationMatrix(-viewBox->GetLeft(), -viewBox->GetTop()),
                                       CreateScaleMatrix(scaleX, scaleY)),
                        CreateTranslationMatrix(translateX, translateY));
}

// Maps targetRect onto aRect. Example: targetRect 10,10,60,35 and aRect 0,0,100,100 give scales 2
// and 4, and (10,10) goes to (0,0). A target with zero width or height gives the identity matrix
// instead of dividing by zero.
TMatrix FitRectToRect(const TRectF& aRect, const TRectF& targetRect) {
  const float w = targetRect.Right - targetRect.Left, h = targetRect.Bottom - targetRect.Top;
  if (w == 0 || h == 0) return IdentityMatrix;
  return MatrixMultiply(MatrixMultiply(CreateTranslationMatrix(-targetRect.Left, -targetRect.Top),
                                       CreateScaleMatrix((aRect.Right - aRect.Left) / w, (aRect.Bottom - aRect.Top) / h)),
                        CreateTranslationMatrix(aRect.Left, aRect.Top));
}

// ---- view-box element -------------------------------------------------------------------------------------

TSVGCustomViewBox::TSVGCustomViewBox(TSVGElement* aOwner)
    : TSVGCustomGroup(aOwner), FViewBox(std::make_unique<TSVGViewBox>()) {
  // The default ratio is xMidYMid meet. A change to the ratio or to the view box reports through
  // LengthChanged.
  FAspectRatio.reset(new TSVGPreserveAspectRatio(saXMidYMid, false, false));
  FAspectRatio->OnChange = [this](TObject*) { LengthChanged(); };
  FViewBox->OnChange = [this](TObject*) { LengthChanged(); };
  FOverflow = false;
}

// The handlers capture this, so clearing them keeps them from running once the object is being
// destroyed.
TSVGCustomViewBox::~TSVGCustomViewBox() {
  FAspectRatio->OnChange = nullptr;
  FViewBox->OnChange = nullptr;
}

// Returns a new object with the default xMidYMid meet ratio, which the caller owns.
TSVGPreserveAspectRatio* TSVGCustomViewBox::CreateAspectRatio() {
  return new TSVGPreserveAspectRatio(saXMidYMid, false, false);
}

void TSVGCustomViewBox::SetViewBox(const TSVGViewBox* value) {
  FViewBox->Assign(value);
  FViewBox->SetSpecified(true);
  LengthChanged();
}

// There are three cases. A specified view box gets the full view-box mapping. Without one, an
// alignment other than none moves the rect's corner by the negated origin of the stored view box.
// Otherwise the x and y scale factors of oldTransformation are kept and the content is moved to
// the rect's corner.
TMatrix TSVGCustomViewBox::GetViewMatrix(const TMatrix& oldTransformation, const TRectF& aRect) {
  if (FViewBox->Specified() || FAspectRatio->GetAlign() != saNone) {
    float sx = 1, sy = 1, tx = aRect.Left, ty = aRect.Top;
    if (FViewBox->Specified()) {
      GetViewBoxTransform(FViewBox.get(), aRect, FAspectRatio.get(), sx, sy, tx, ty);
      return ViewBoxMatrix(FViewBox.get(), sx, sy, tx, ty);
    }
    return CreateTranslationMatrix(tx - FViewBox->GetLeft(), ty - FViewBox->GetTop());
  }
  return MatrixMultiply(CreateScaleMatrix(oldTransformation.m11, oldTransformation.m22),
                        CreateTranslationMatrix(aRect.Left, aRect.Top));
}

// The root element with a specified view box reports the view box. Otherwise the element reports
// its own x, y, width and height when both sides are positive, and failing that the bounds of its
// children.
TRectF TSVGCustomViewBox::GetLocalBoundsRect() const {
  if (!GetOwner() && FViewBox->Specified()) return FViewBox->GetRect();
  const float x = GetX(), y = GetY();
  const TRectF own{x, y, x + GetWidth(), y + GetHeight()};
  if (own.Right > own.Left && own.Bottom > own.Top) return own;
  const TRectF children = TSVGCustomGroup::GetLocalBoundsRect();
  // The unspecified view box is made to follow the children's bounds. Its change handler is set
  // aside so that this const getter raises no LengthChanged, and Specified stays false so
  // WriteAttributes does not write it out.
  if (!FViewBox->Specified()) {
    auto* self = const_cast<TSVGCustomViewBox*>(this);
    auto handler = std::move(self->FViewBox->OnChange);
    self->FViewBox->OnChange = nullptr;
    self->FViewBox->SetRect(children);
    self->FViewBox->SetSpecified(false);
    self->FViewBox->OnChange = std::move(handler);
  }
  return children;
}

TRectF TSVGCustomViewBox::ViewportBounds() const {
  if (!GetOwner() && FViewBox->Specified()) return FViewBox->GetRect();
  return GetLocalBoundsRect();
}

bool TSVGCustomViewBox::GetOwnViewportSize(TSizeF& size) {
  // Never from the children's bounds: their percentages ask for this size.
  if (FViewBox->Specified()) {
    size = {FViewBox->GetWidth()->GetValue(), FViewBox->GetHeight()->GetValue()};
    return true;
  }
  const float w = GetWidth(), h = GetHeight();
  // Returns false and leaves size unchanged when either side is not positive.
  if (w <= 0 || h <= 0) return false;
  size = {w, h};
  return true;
}

// Nothing is clipped when overflow is on, when soApplyClipping is off, or when the viewport is
// empty. Each edge is moved by the matching FClipRect side. Example: viewport 0,0,100,100 with
// FClipRect -5,-5,5,5 gives a clip of 5,5,95,95.
void TSVGCustomViewBox::ClipToViewport(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF&) {
  if (GetOverflow() || !GetOptions().test(soApplyClipping)) return;
  const TRectF v = ViewportBounds();
  if (v.Right <= v.Left || v.Bottom <= v.Top) return;
  const TRectF clip{v.Left - FClipRect.Left, v.Top - FClipRect.Top, v.Right - FClipRect.Right,
                    v.Bottom - FClipRect.Bottom};
  TVQGPPath path;
  path.AddRectangle(clip);
  // The clip path goes through the element's own matrix and then aMatrix before it is intersected
  // with the canvas clip region.
  path.ApplyMatrix(MatrixMultiply(FMatrix, aMatrix));
  canvas->ClipRegion()->Combine(&path, cmIntersect);
}

void TSVGCustomViewBox::Draw(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  if (!ShouldDraw()) return;
  // The saved state undoes the viewport clip after drawing. It is restored on the exception path
  // too, and the exception is then rethrown.
  TVQGPCanvasSaveState* state = canvas->SaveState();
  try {
    ClipToViewport(aMatrix, canvas, aRect);
    const TMatrix m = MatrixMultiply(GetViewMatrix(ViewportBounds()), aMatrix);
    DrawContent(m, canvas, aRect);
  } catch (...) {
    canvas->RestoreState(state);
    throw;
  }
  canvas->RestoreState(state);
}

// The parent's state is applied first, so the outer clips and matrices are in place before this
// element's viewport clip, view matrix, own matrix and clip path.
void TSVGCustomViewBox::ApplyAncestorState(TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  if (TSVGGraphicElement* parent = GetGraphicParent()) parent->ApplyAncestorState(aMatrix, canvas, aRect);
  if (!ShouldDraw()) return;
  ClipToViewport(aMatrix, canvas, aRect);
  aMatrix = MatrixMultiply(GetViewMatrix(ViewportBounds()), aMatrix);
  aMatrix = MatrixMultiply(FMatrix, aMatrix);
  ApplyClipPath(aMatrix, canvas, aRect);
}

TSVGElement* TSVGCustomViewBox::ElementAtPos(const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                             const TSVGFindOptions& options, const TRectF& aRect, TPointF pt) {
  // Hit testing uses the same view matrix as Draw but sets no viewport clip.
  const TMatrix m = MatrixMultiply(GetViewMatrix(ViewportBounds()), aMatrix);
  return TSVGCustomGroup::ElementAtPos(m, canvas, options, aRect, pt);
}

void TSVGCustomViewBox::Clear() {
  // EndUpdate runs on both the normal and the exception path, so the update count stays balanced.
  BeginUpdate();
  try {
    TSVGCustomGroup::Clear();
    FAspectRatio->Clear();
    FViewBox->Clear();
    FOverflow = false;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSVGCustomViewBox::AssignProperties(const TSVGElement* source) {
  TSVGCustomGroup::AssignProperties(source);
  // Only the view box and the aspect ratio are copied here, and only when the source is a view-box
  // element as well.
  if (const auto* v = dynamic_cast<const TSVGCustomViewBox*>(source)) {
    FViewBox->Assign(v->FViewBox.get());
    FAspectRatio->Assign(v->FAspectRatio.get());
  }
}

void TSVGCustomViewBox::ReadAttributes(const TSVGXMLNode* node) {
  // The default view box uses the width and height as they stand after the base reader has run.
  TSVGCustomGroup::ReadAttributes(node);
  // Without a viewBox attribute the content's user space starts at the viewport's corner.
  FViewBox->SetRect({0, 0, GetWidth(), GetHeight()});
  FViewBox->SetSpecified(false);
  UString text;
  if (node->GetAttribute(u"viewBox", text)) {
    TSVGViewBox parsed;
    // Example: "0 0 0 10" has zero width and is rejected, which leaves the default view box
    // unspecified.
    ParseViewBox(text, &parsed);
    // A view box without a positive size is left out (SVG: an error, or rendering disabled).
    if (parsed.GetWidth()->GetValue() > 0 && parsed.GetHeight()->GetValue() > 0 &&
        std::isfinite(parsed.GetRight()) && std::isfinite(parsed.GetBottom())) {
      FViewBox->Assign(&parsed);
      FViewBox->SetSpecified(true);
    }
  }
  // The ratio is parsed in place, and only when the attribute is present.
  if (node->GetAttribute(u"preserveAspectRatio", text)) ParsePreserveAspectRatio(text, FAspectRatio.get());
}

void TSVGCustomViewBox::WriteAttributes(TSVGXMLNode* node) {
  TSVGCustomGroup::WriteAttributes(node);
  // Only a specified view box is written, with at most three decimals, so sizes derived from width
  // and height or from the children stay out of the file.
  if (FViewBox->Specified()) WriteAttribute(node, u"viewBox", FViewBox->ToString(u"0.###", 1, 0));
  if (FAspectRatio->GetAlign() != FAspectRatio->DefaultAlign() || FAspectRatio->GetSlice() ||
      FAspectRatio->GetDefer())
    WriteAttribute(node, u"preserveAspectRatio", FAspectRatio->ToString(true));
}

// ---- symbol -----------------------------------------------------------------------------------------------

void TSVGSymbol::Draw(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  // A symbol draws only when its parent is a use element. A symbol anywhere else draws nothing.
  if (dynamic_cast<TSVGUse*>(GetParent())) TSVGCustomViewBox::Draw(aMatrix, canvas, aRect);
}

TRectF TSVGSymbol::ViewportBounds() const {
  auto* use = dynamic_cast<TSVGUse*>(GetParent());
  // Under a use element the viewport starts at the origin, and each side is the use's width or
  // height when positive, else the use's viewport size. Example: use width 50, height 0 and
  // viewport 300x200 give 0,0,50,200.
  if (!use) return TSVGCustomViewBox::ViewportBounds();
  const TSizeF outer = use->GetViewportSize();
  const float w = use->GetWidth() > 0 ? use->GetWidth() : outer.cx;
  const float h = use->GetHeight() > 0 ? use->GetHeight() : outer.cy;
  return {0, 0, w, h};
}

bool TSVGSymbol::GetOwnViewportSize(TSizeF& size) {
  if (FViewBox->Specified()) return TSVGCustomViewBox::GetOwnViewportSize(size);
  // Never from the content's bounds: content sized in percentages asks for this size, and a use
  // of the symbol asks for the content's bounds.
  if (dynamic_cast<TSVGUse*>(GetParent())) {
    const TRectF r = ViewportBounds();
    size = {r.Right - r.Left, r.Bottom - r.Top};
    return true;
  }
  // Outside a use element the symbol's own size is taken when both sides are positive, else the
  // viewport size. This branch always reports true.
  const float w = GetWidth(), h = GetHeight();
  size = w > 0 && h > 0 ? TSizeF{w, h} : GetViewportSize();
  return true;
}

namespace {

// Compares the first five characters with "data:" case-insensitively, folding ASCII capitals by
// adding 32. Texts shorter than five characters are never data URIs.
bool IsDataURI(const UString& s) {
  if (s.size() < 5) return false;
  for (int i = 0; i < 5; ++i) {
    char16_t c = s[static_cast<std::size_t>(i)];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != u"data:"[i]) return false;
  }
  return true;
}

}  // namespace

// ---- image ------------------------------------------------------------------------------------------------

TSVGImage::TSVGImage(TSVGElement* aOwner)
    : TSVGGraphicElement(aOwner),
      FBitmap(std::make_unique<TVQGPBitmap>()),
      FAspectRatio(std::make_unique<TSVGPreserveAspectRatio>(saXMidYMid, false, false)) {
  // A change to the ratio reports through LengthChanged, as it does for view-box elements.
  FAspectRatio->OnChange = [this](TObject*) { LengthChanged(); };
}

TSVGImage::~TSVGImage() { FAspectRatio->OnChange = nullptr; }

// Both the loaded flag and a bitmap handle are required.
bool TSVGImage::HasImage() const { return FLoaded && FBitmap->GetHandle(); }

// Each load starts from a fresh bitmap. Only data URIs are loaded, so any other reference leaves
// FLoaded false and the image is not drawn.
void TSVGImage::LoadImage() {
  FBitmap = std::make_unique<TVQGPBitmap>();
  FLoaded = false;
  if (IsDataURI(FReference)) LoadDataURIBitmap(FReference, FBitmap.get(), &FLoaded);
}

TRectF TSVGImage::GetLocalBoundsRect() const {
  float w = GetWidth(), h = GetHeight();
  // When either side is not positive, both sides come from the bitmap's pixel size. Example: width
  // 0 and a 64x32 image give a 64x32 box.
  if ((w <= 0 || h <= 0) && HasImage()) {
    w = static_cast<float>(FBitmap->GetWidth());
    h = static_cast<float>(FBitmap->GetHeight());
  }
  return {GetX(), GetY(), GetX() + w, GetY() + h};
}

void TSVGImage::ReadAttributes(const TSVGXMLNode* node) {
  TSVGGraphicElement::ReadAttributes(node);
  UString href;
  // The namespaced xlink:href comes first, and a plain href is read only when it is missing.
  if (!node->GetAttributeNS(XLinkNamespaceURI, u"href", href)) node->GetAttribute(u"href", href);
  FReference = Trim(href);
  LoadImage();
  UString text;
  if (node->GetAttribute(u"preserveAspectRatio", text)) ParsePreserveAspectRatio(text, FAspectRatio.get());
}

void TSVGImage::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  // The reference is always written back as xlink:href.
  if (!FReference.empty()) WriteAttribute(node, u"xlink:href", FReference);
  // The ratio is written only when its alignment differs from xMidYMid or slice is set.
  if (FAspectRatio->GetAlign() != saXMidYMid || FAspectRatio->GetSlice())
    WriteAttribute(node, u"preserveAspectRatio", FAspectRatio->ToString(true));
}

void TSVGImage::AssignProperties(const TSVGElement* source) {
  TSVGGraphicElement::AssignProperties(source);
  if (const auto* image = dynamic_cast<const TSVGImage*>(source)) {
    FReference = image->FReference;
    FAspectRatio->Assign(image->FAspectRatio.get());
    // The bitmap is reloaded from the copied reference, not shared with the source.
    LoadImage();
  }
}

// Returns false, drawing nothing, when there is no image or the box is empty.
bool TSVGImage::DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF&) {
  if (!HasImage()) return false;
  const float iw = static_cast<float>(FBitmap->GetWidth()), ih = static_cast<float>(FBitmap->GetHeight());
  const TRectF d = GetLocalBoundsRect();
  if (d.Right <= d.Left || d.Bottom <= d.Top) return false;
  // The image's pixels as a view box.
  TSVGViewBox box;
  box.SetRect({0, 0, iw, ih});
  float sx = 1, sy = 1, tx = d.Left, ty = d.Top;
  GetViewBoxTransform(&box, d, FAspectRatio.get(), sx, sy, tx, ty);
  // With slice the scaled image overflows the box, so the canvas is clipped to the box in device
  // space.
  if (FAspectRatio->GetSlice()) {
    TVQGPPath clip;
    clip.AddRectangle(d);
    clip.ApplyMatrix(aMatrix);
    canvas->ClipRegion()->Combine(&clip, cmIntersect);
  }
  // These are the image's upper-left, upper-right and lower-left corners in device space. Example:
  // a 100x50 image in box 0,0,200,200 with xMidYMid meet gives (0,50), (200,50) and (0,150).
  const TPointF points[3] = {TransformPoint({tx, ty}, aMatrix), TransformPoint({tx + iw * sx, ty}, aMatrix),
                             TransformPoint({tx, ty + ih * sy}, aMatrix)};
  canvas->DrawImagePoints(FBitmap.get(), points, {0, 0, iw, ih}, GetAbsoluteOpacity());
  return true;
}

// ---- drawing into bitmaps and rectangles -------------------------------------------------------------------

namespace {

// Scales the width and height of the local bounds and keeps the top-left corner.
TRectF ScaledBounds(TSVGGraphicElement* element, float scale) {
  TRectF b = element->GetLocalBoundsRect();
  if (scale != 1) {
    b.Right = b.Left + (b.Right - b.Left) * scale;
    b.Bottom = b.Top + (b.Bottom - b.Top) * scale;
  }
  return b;
}

// A rect of the bounds' size at the origin is fitted into aRect by FitRectF, and then each edge is
// rounded to a whole pixel.
TRectF FittedRect(const TRectF& b, const TRectF& aRect) {
  TRectF r{0, 0, b.Right - b.Left, b.Bottom - b.Top};
  FitRectF(r, aRect, true);
  return {std::round(r.Left), std::round(r.Top), std::round(r.Right), std::round(r.Bottom)};
}

// Example: aRect 0,0,100,100 and bounds of 40x20 give 30,40,70,60. Bounds larger than aRect give
// negative offsets.
TRectF CenteredRect(const TRectF& b, const TRectF& aRect) {
  const float w = b.Right - b.Left, h = b.Bottom - b.Top;
  const float aw = aRect.Right - aRect.Left, ah = aRect.Bottom - aRect.Top;
  const float x = (aw - w) / 2, y = (ah - h) / 2;
  return {x, y, x + w, y + h};
}

// Walks up through owners that are documents and stops at one with no owner or that owns itself.
// Returns null when the element's owner is not a document.
TSVGDocument* RootDocumentOf(TSVGGraphicElement* element) {
  auto* doc = dynamic_cast<TSVGDocument*>(element->GetOwner());
  while (doc && doc->GetOwner() && doc->GetOwner() != doc) doc = dynamic_cast<TSVGDocument*>(doc->GetOwner());
  return doc;
}

}  // namespace

// A root document fits itself by its own view matrix. When asked, an owned element is placed
// through its root document's viewport and fit. Any other element has its bounds mapped onto r.
TMatrix SVGPlacementMatrix(TSVGGraphicElement* element, const TRectF& r, bool inOwnerContext) {
  auto* doc = dynamic_cast<TSVGDocument*>(element);
  if (doc && !doc->GetOwner()) return doc->GetViewMatrix(doc->FitToRect(r), r);
  if (inOwnerContext && element->GetOwner()) {
    if (TSVGDocument* root = RootDocumentOf(element)) {
      const TMatrix m1 = root->FitToRect(r);
      return MatrixMultiply(root->GetViewMatrix(root->ViewportBounds()), root->GetViewMatrix(m1, r));
    }
  }
  return FitRectToRect(r, element->GetBoundsRect(IdentityMatrix));
}

void PlaceSVGElement(TVQGPCanvas* canvas, TSVGGraphicElement* element, const TRectF& r, bool inOwnerContext) {
  const TMatrix m = SVGPlacementMatrix(element, r, inOwnerContext);
  auto* doc = dynamic_cast<TSVGDocument*>(element);
  // The same three cases as SVGPlacementMatrix pick Draw for a root document, DrawElement in the
  // owner's context, and Draw otherwise.
  if (doc && !doc->GetOwner())
    doc->Draw(m, canvas, r);
  else if (inOwnerContext && element->GetOwner() && RootDocumentOf(element))
    element->DrawElement(m, canvas, r);
  else
    element->Draw(m, canvas, r);
}

void DrawSVGToBitmap(TVQGPBitmap* bitmap, TSVGGraphicElement* element, int smoothingMode, bool clearFirst,
                     bool inOwnerContext) {
  // A null element or bitmap, or a bitmap with no pixels, draws nothing. Otherwise r covers the
  // whole bitmap.
  if (!element || !bitmap) return;
  const std::uint32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w == 0 || h == 0) return;
  const TRectF r{0, 0, static_cast<float>(w), static_cast<float>(h)};
  TVQGPCanvas canvas(bitmap);
  if (clearFirst) canvas.Clear(0);
  canvas.TrySmoothingMode(smoothingMode);
  PlaceSVGElement(&canvas, element, r, inOwnerContext);
}

TRectF GetSVGWrapRect(TSVGGraphicElement* element, const TRectF& aRect, TSVGImageWrapMode wrapMode, float scale) {
  // Stretch, or a null element, gives aRect. Bounds with zero size, and the original and tile
  // modes, give the scaled bounds.
  if (!element || wrapMode == iwStretch) return aRect;
  const TRectF b = ScaledBounds(element, scale);
  if (b.Right - b.Left == 0 || b.Bottom - b.Top == 0) return b;
  if (wrapMode == iwFit) return FittedRect(b, aRect);
  if (wrapMode == iwCenter) return CenteredRect(b, aRect);
  return b;
}

void DrawSVGInRect(TVQGPCanvas* canvas, TSVGGraphicElement* element, const TRectF& aRect, TSVGImageWrapMode wrapMode,
                   float scale, bool inOwnerContext) {
  if (!element || !canvas) return;
  const TRectF b = ScaledBounds(element, scale);
  const float bw = b.Right - b.Left, bh = b.Bottom - b.Top;
  // Bounds that are zero or not finite in either dimension draw nothing, before any canvas state
  // is saved.
  if (bw == 0 || bh == 0 || !std::isfinite(bw) || !std::isfinite(bh)) return;
  TVQGPCanvasSaveState* state = canvas->SaveState();
  try {
    switch (wrapMode) {
      case iwOriginal:
        // The element keeps its scaled size and is placed at aRect's corner.
        PlaceSVGElement(canvas, element, {aRect.Left, aRect.Top, aRect.Left + bw, aRect.Top + bh}, inOwnerContext);
        break;
      case iwFit:
        PlaceSVGElement(canvas, element, FittedRect(b, aRect), inOwnerContext);
        break;
      case iwStretch:
        PlaceSVGElement(canvas, element, aRect, inOwnerContext);
        break;
      case iwTile: {
        // Bounded: a tiny element in a huge rectangle must not stall the caller.
        const long long cols = static_cast<long long>((aRect.Right - aRect.Left) / bw) + 1;
        const long long rows = static_cast<long long>((aRect.Bottom - aRect.Top) / bh) + 1;
        // The loops draw (cols+1) x (rows+1) tiles from (0,0). Example: aRect 100 wide with tiles
        // 30 wide gives cols = 4 and tiles at x = 0 through 120. More than 100000 tiles, or
        // negative counts, draw nothing.
        if (cols < 0 || rows < 0 || (cols + 1) * (rows + 1) > 100000) break;
        for (long long row = 0; row <= rows; ++row)
          for (long long col = 0; col <= cols; ++col) {
            const float x = static_cast<float>(col) * bw, y = static_cast<float>(row) * bh;
            PlaceSVGElement(canvas, element, {x, y, x + bw, y + bh}, inOwnerContext);
          }
        break;
      }
      case iwCenter:
        PlaceSVGElement(canvas, element, CenteredRect(b, aRect), inOwnerContext);
        break;
    }
  } catch (...) {
    canvas->RestoreState(state);
    throw;
  }
  canvas->RestoreState(state);
}

// ---- registration -----------------------------------------------------------------------------------------

void RegisterSVGViewBoxClasses() {
  // Each factory creates the element with o as its owner.
  RegisterSVGElementClass(etSymbol, u"TSVGSymbol", [](TSVGElement* o) { return new TSVGSymbol(o); });
  RegisterSVGElementClass(etImage, u"TSVGImage", [](TSVGElement* o) { return new TSVGImage(o); });
}

extern const bool SVGViewBoxClassesRegistered;
// The immediately called lambda registers the classes during static initialization.
const bool SVGViewBoxClassesRegistered = [] {
  RegisterSVGViewBoxClasses();
  return true;
}();
