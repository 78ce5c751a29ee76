// The base of every drawable SVG element: the presentation properties with their inherited
// flags, the element's own style (presentation attributes and "style" attribute), the
// application of one set of declarations, and the brush, pen and font after inheritance.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "svg/document/vqsvgelement.h"
#include "svg/document/vqsvgstyle.h"
#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdipimage.h"
#include "svg/graphics/vqgdippath.h"
#include "svg/graphics/vqgraphics.h"
#include "svg/graphics/vqpathdata.h"
#include "svg/graphics/vqsvgtypes.h"

// Platform cursor numbers used by the cursor property.
inline constexpr std::int16_t crDefault = 0;

// The viewport side a percentage length is taken of: width, height, or the normalised diagonal.
enum TSVGLengthAxis { laX, laY, laDiagonal };

// The properties an element takes from its graphic parent unless it sets them itself.
TSVGStyleProperties SVGDefaultInheritedProperties();

class TSVGGraphicElement : public TSVGElement {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  explicit TSVGGraphicElement(TSVGElement* aOwner);
  ~TSVGGraphicElement() override;
  UString ClassName() const override { return u"TSVGGraphicElement"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGGraphicElement(aOwner); }

  void Clear() override;
  void Reset() override;
  // Raises EInvalidOperation for the element itself; a real change resets the caches.
  void SetParent(TSVGElement* value) override;
  void DoChange(TSVGElement* sender) override;
  // Marks the cache of the sender (brush, pen, font; the inherited flags mark all three),
  // then signals the change here and in all children.
  virtual void PaintChanged(TObject* sender);

  // ---- own style and declarations
  TSVGStyle* Style() const { return FStyle.get(); }
  void SetStyle(const TSVGStyle* value) { FStyle->Assign(value); }
  // Presentation attributes into the own style, then font size, x, y, width, height, transform.
  void ReadAttributes(const TSVGXMLNode* node) override;
  // Applies one set of declarations to the element's properties.
  virtual void ApplyStyle(const TSVGStyle* aStyle);
  // The selector's specificity (ids x 10000 + classes, attributes and pseudo-classes x 100 + names,
  // each count capped at 99) when it matches this element as its subject; -1 when it does not.
  int Matches(const UString& selector) override;
  // The attribute as written in the file; False when the element had none of that name.
  bool GetXMLAttribute(const UString& name, UString& value) const;
  // The text of the element's "style" attribute as read.
  const UString& GetStyleAttributeText() const { return FStyleAttributeText; }
  // The own style and the matching rules of the owner document, then the children.
  void ApplyStyles() override;

  // ---- inherited flags
  TSVGStylePropertiesSet* Inherits() const { return FInherits.get(); }
  void SetInherits(const TSVGStylePropertiesSet* value) { FInherits->Assign(value); }
  bool IsStylePropertyInherited(TSVGStyleProperty p) const { return FInherits->GetProperty(p); }
  TSVGGraphicElement* GetGraphicParent() const;

  // ---- paints and font after inheritance
  virtual TSVGBrush* GetResolvedBrush();
  virtual TSVGPen* GetResolvedPen();
  virtual TSVGFont* GetFont();
  TSVGBrush* Brush() { return GetResolvedBrush(); }
  TSVGPen* Pen() { return GetResolvedPen(); }
  TSVGFont* Font() { return GetFont(); }
  // The stored objects, unresolved.
  TSVGBrush* OwnBrush() const { return FBrush.get(); }
  TSVGPen* OwnPen() const { return FPen.get(); }
  TSVGFont* OwnFont() const { return FFont.get(); }
  void SetBrush(const TSVGBrush* value) { FBrush->Assign(value); }
  void SetPen(const TSVGPen* value) { FPen->Assign(value); }
  void SetFont(const TSVGFont* value) { FFont->Assign(value); }
  // Brush and pen resolved against the parent; paint servers are looked up by the drawing layer.
  virtual TSVGBrush* GetBrush(const TMatrix& aMatrix, const TRectF& boundingRect, const TRectF& viewportRect);
  virtual TSVGPen* GetPen(const TMatrix& aMatrix, const TRectF& aRect);

  // ---- unit factors: the document's, with em and ex from the resolved font size
  virtual TSVGUnitFactors GetUnitFactors();
  // As GetUnitFactors, with the percent factor set to the viewport side of that axis.
  TSVGUnitFactors GetAxisUnitFactors(TSVGLengthAxis axis);

  // ---- viewports
  // This element when it is a view-box element whose view box is specified, else the parent's answer.
  virtual TSVGGraphicElement* GetNearestViewBox();
  // The size that percentages of this element's lengths refer to: the viewport of the nearest
  // view-box ancestor; 100 x 100 at the top.
  virtual TSizeF GetViewportSize();
  // The size this element gives its children as viewport; only view-box elements have one.
  virtual bool GetOwnViewportSize(TSizeF&) { return false; }

  // ---- properties with inheritance
  TVQGPColor GetColor() const;
  void SetColor(TVQGPColor value);
  TSVGColorInterpolation GetColorInterpolation() const;
  void SetColorInterpolation(TSVGColorInterpolation value);
  TSVGColorRendering GetColorRendering() const;
  void SetColorRendering(TSVGColorRendering value);
  std::int16_t GetCursor() const;
  void SetCursor(std::int16_t value);
  TSVGFillRule GetClipRule() const;
  void SetClipRule(TSVGFillRule value);
  TSVGFillRule GetFillRule() const;
  void SetFillRule(TSVGFillRule value);
  UString GetFilterURI() const;
  void SetFilterURI(const UString& value);
  UString GetClipURI() const { return FClipURI; }
  void SetClipURI(const UString& value);
  TSVGAlignmentBaseline GetAlignmentBaseline() const;
  void SetAlignmentBaseline(TSVGAlignmentBaseline value);
  TSVGDominantBaseline GetDominantBaseline() const;
  void SetDominantBaseline(TSVGDominantBaseline value);
  TSVGDirection GetDirection() const;
  void SetDirection(TSVGDirection value);
  TSVGGlyphOrientationHorizontal GetGlyphOrientationHorizontal() const;
  void SetGlyphOrientationHorizontal(TSVGGlyphOrientationHorizontal value);
  TSVGGlyphOrientationVertical GetGlyphOrientationVertical() const;
  void SetGlyphOrientationVertical(TSVGGlyphOrientationVertical value);
  virtual TSVGWritingMode GetWritingMode() const;
  void SetWritingMode(TSVGWritingMode value);
  UString GetMarkerStartURI() const;
  void SetMarkerStartURI(const UString& value);
  UString GetMarkerMidURI() const;
  void SetMarkerMidURI(const UString& value);
  UString GetMarkerEndURI() const;
  void SetMarkerEndURI(const UString& value);
  float GetOpacity() const;
  // Clamped to 0..1.
  void SetOpacity(float value);
  TSVGPointerEvents GetPointerEvents() const;
  void SetPointerEvents(TSVGPointerEvents value);
  TSVGShapeRendering GetShapeRendering() const;
  void SetShapeRendering(TSVGShapeRendering value);
  TSVGTextAlign GetTextAlign() const;
  void SetTextAlign(TSVGTextAlign value);
  TSVGTextRendering GetTextRendering() const;
  void SetTextRendering(TSVGTextRendering value);
  TSVGVectorEffect GetVectorEffect() const;
  void SetVectorEffect(TSVGVectorEffect value);
  bool GetEnableBackground() const;
  void SetEnableBackground(bool value);
  bool GetOverflow() const;
  void SetOverflow(bool value);
  // The parent's only when both display and visibility are taken from it.
  bool GetVisible() const;
  void SetVisible(bool value);
  // The clip-path element named by the clip reference, or nil.
  TSVGElement* GetClipURIElement() const;
  // The gradient registered under the id in the owner document, or nullptr.
  class TSVGCustomGradient* PaintServer(const UString& id) const;
  // Opacity times that of every graphic ancestor.
  float GetAbsoluteOpacity() const;
  TRectF GetClipRectOffsets() const { return FClipRect; }

  // ---- value objects
  TSVGBaselineShiftLength* BaselineShift() const { return FBaselineShift.get(); }
  TSVGStylePropertyAutoLength* LetterSpacing() const { return FLetterSpacing.get(); }
  TSVGStylePropertyAutoLength* Kerning() const { return FKerning.get(); }
  TSVGStylePropertyAutoLength* WordSpacing() const { return FWordSpacing.get(); }
  TVQObjectVQRect* BackgroundRect() const { return FBackgroundRect.get(); }
  TSVGLength* Xu() const { return FX.get(); }
  TSVGLength* Yu() const { return FY.get(); }
  TSVGLength* WidthU() const { return FWidth.get(); }
  TSVGLength* HeightU() const { return FHeight.get(); }
  TVQGPPath* Shape() const { return FShape.get(); }

  // ---- geometry
  virtual float GetX() const { return FX->GetPixels(); }
  virtual float GetY() const { return FY->GetPixels(); }
  virtual float GetWidth() const { return FWidth->GetPixels(); }
  virtual float GetHeight() const { return FHeight->GetPixels(); }
  virtual void SetX(float value) { FX->SetPixels(value); }
  virtual void SetY(float value) { FY->SetPixels(value); }
  virtual void SetWidth(float value) { FWidth->SetPixels(value < 0 ? 0 : value); }
  virtual void SetHeight(float value) { FHeight->SetPixels(value < 0 ? 0 : value); }
  // The numbers as written, before units and percentages are resolved.
  virtual float GetRawX() const { return FX->GetRaw(); }
  virtual float GetRawY() const { return FY->GetRaw(); }
  virtual float GetRawWidth() const { return FWidth->GetRaw(); }
  virtual float GetRawHeight() const { return FHeight->GetRaw(); }
  // X, Y, Width and Height from the rectangle, inside one update.
  virtual void SetBoundsRect(const TRectF& value);
  const TMatrix& GetMatrix() const { return FMatrix; }
  void SetMatrix(const TMatrix& value);
  UString GetTransformMatrix() const;
  void SetTransformMatrix(const UString& value);

  // ---- preferred style set used by the writer
  TSVGStylePropertiesSet* GetPreferredStyles() const;
  void SetPreferredStyles(const TSVGStylePropertiesSet* value);
  bool GetParentPreferredStyles() const { return FParentPreferredStyles; }
  void SetParentPreferredStyles(bool value) { FParentPreferredStyles = value; }

  // ---- writing, copying and export (vqsvggraphicwrite.cpp)
  // The presentation properties as attributes or "style" entries, then the transform.
  void WriteAttributes(TSVGXMLNode* node) override;
  // "none", "url(#id)" or the colour text as fill or stroke.
  void WritePaintProperty(TSVGXMLNode* node, TSVGStyleProperty property, const UString& id, TVQGPColor color,
                          TVQGPBrushKind kind);
  // True when text is not exactly the initial text of the property.
  virtual bool DiffersFromInitialValue(TSVGStyleProperty property, const UString& text) const;
  // The effective values of another graphic element, its own style, flags, transform and lengths.
  void AssignProperties(const TSVGElement* source) override;
  // Into a TSVGStyle: one entry per property the element does not inherit.
  void AssignTo(TObject* dest) const override;

  // ---- drawing (the render pipeline)
  // Displayed and the base conditions. A hidden element (visibility) still draws its children,
  // which may be visible themselves; only its own shape is left out.
  // The owner document's OnShouldDraw may then veto it (vqsvgdrawevents.cpp).
  bool ShouldDraw() const;
  bool GetDisplayed() const { return FDisplayed; }
  // Skips the element and its subtree unless ShouldDraw.
  virtual void Draw(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  // Draws into aRect through the element's view matrix for aRect.
  void Draw(TVQGPCanvas* canvas, const TRectF& aRect) { Draw(GetViewMatrix(aRect), canvas, aRect); }
  // Draws this element alone, with the transforms and clips of its ancestors applied first.
  virtual void DrawElement(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  // Own shape, then the children, inside one saved canvas state.
  virtual void DrawContent(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  // An element with children and an opacity below 1 is drawn as one layer: the children at full
  // strength into an image of the canvas's size, which is then laid on with the opacity. False
  // when no layer is needed or the canvas has no image to size it by.
  bool DrawOpacityLayer(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  virtual void DrawChildren(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  // Saves the canvas state and sets brush, pen, font and quality hints; False skips the own shape.
  virtual bool BeginDraw(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  virtual void EndDraw(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  // True when the shape had points and was filled and stroked.
  virtual bool DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  // The canvas pen from the resolved pen, its width and dashes scaled by aMatrix when scale is set.
  virtual void PreparePen(TVQGPCanvas* canvas, const TMatrix& aMatrix, bool scale);
  virtual void ApplyDisabledAppearance(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  // Fills and strokes a copy of the path, transformed by aMatrix, with the canvas brush and pen.
  void FillAndStrokePath(TVQGPPath* path, const TMatrix& aMatrix, const TRectF& aRect, TVQGPCanvas* canvas);
  void DrawPathData(const TVQPathData& pathData, const TMatrix& aMatrix, const TRectF& aRect, TVQGPCanvas* canvas);
  // The shape path; shape classes rebuild it when the cache is stale.
  virtual TVQGPPath* GetShape();
  // (X, Y, X + Width, Y + Height).
  virtual TRectF GetLocalBoundsRect() const;
  // The local bounds, or the bounding box of their corners transformed by FMatrix x aMatrix.
  TRectF GetBoundsRect(const TMatrix& aMatrix) const;
  // The local bounds moved by the clip offsets and grown by 1 (or the parent's with clip inherited).
  virtual TRectF GetClipRect() const;

  // ---- clipping
  // Intersects the canvas clip with the region of the clip-path element (with soApplyClipping).
  virtual void ApplyClipPath(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  // Unites the own shape (fill mode from clip-rule) and those of the visible graphic children.
  virtual void AddToClipRegion(TVQGPRegion* region, const TMatrix& aMatrix, const TRectF& aRect);
  // The parent's chain first, then this element's transform and clip, when it draws.
  virtual void ApplyAncestorState(TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);

  // ---- hit testing: the element under pt, or nil
  virtual TSVGElement* ElementAtPos(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                                    const TRectF& aRect, TPointF pt);
  virtual TSVGElement* FindElementAtPos(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                                        const TRectF& aRect, TPointF pt);
  virtual TSVGElement* HitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                               const TRectF& aRect, TPointF pt);
  virtual TSVGElement* PathHitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                                   TVQGPPath* path, const TRectF& aRect, TPointF pt);
  // The content of the first marker the element names that lies under pt, along path data or a
  // point list (vqsvgmarker.cpp).
  virtual TSVGElement* PathMarkerAtPos(const TVQPathData& data, const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                       const TSVGFindOptions& options, const TRectF& aRect, TPointF pt);
  virtual TSVGElement* PointsMarkerAtPos(const TVQPoints& points, const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                         const TSVGFindOptions& options, const TRectF& aRect, TPointF pt);
  // Hit test in aRect through the element's view matrix for aRect.
  TSVGElement* ElementAtPos(TVQGPCanvas* canvas, TPointF pt, const TSVGFindOptions& options, const TRectF& aRect) {
    return ElementAtPos(GetViewMatrix(aRect), canvas, options, aRect, pt);
  }
  // The element reported as found: this element, or the one the document's OnElementFound names.
  virtual TSVGElement* DoElementFound();

  // ---- hooks into the owner document's events (vqsvgdrawevents.cpp)
  // OnDrawing: False skips the element's own shape.
  virtual bool DoDrawing(const TMatrix& aMatrix, const TRectF& aRect, TVQGPCanvas* canvas);
  virtual void DoDrawn(const TMatrix& aMatrix, const TRectF& aRect, TVQGPCanvas* canvas);
  // OnDisableAppearance: False leaves the disabled element's colours as they are.
  virtual bool DoDisableAppearance(TMatrix& aMatrix, TVQGPCanvas* canvas, TRectF& aRect);

  // ---- view matrix and viewport (vqsvgdrawevents.cpp)
  // The matrix that fits the element's bounds into aRect; view-box elements map their view box.
  virtual TMatrix GetViewMatrix(const TMatrix& oldTransformation, const TRectF& aRect);
  TMatrix GetViewMatrix(const TRectF& aRect) { return GetViewMatrix(IdentityMatrix, aRect); }
  // The view box of the nearest view-box element with a specified view box, else aRect.
  virtual TRectF GetNearestViewport(const TRectF& aRect);

  // ---- baking: the accumulated transform into the subtree, every own matrix back to identity
  virtual void BakeTransformation(const TMatrix& aMatrix);
  virtual void BakeMatrix(const TMatrix& aMatrix);
  virtual void BakeGeometry(const TMatrix&) {}
  virtual void BakeChildren(const TMatrix& aMatrix);

  // ---- cache flags (drawing)
  bool BrushChanged() const { return FBrushChanged; }
  bool PenChanged() const { return FPenChanged; }
  bool FontChanged() const { return FFontChanged; }
  bool ClippingChanged() const { return FClippingChanged; }
  bool ShapeCacheChanged() const { return FShapeCacheChanged; }

 protected:
  void EnabledChanged() override;
  TSVGStylePropertyAutoLength* CreateAutoLength(TSVGStyleProperty property);
  TSVGBaselineShiftLength* CreateStyleLength(TSVGStyleProperty property);
  TSVGLength* CreateLength(TSVGLengthAxis axis);

  bool FVisible = true;
  bool FDisplayed = true;  // display is not none
  std::unique_ptr<TSVGPen> FPen;
  std::unique_ptr<TSVGFont> FFont;
  std::unique_ptr<TSVGBrush> FBrush;
  std::int16_t FCursor = crDefault;
  std::unique_ptr<TSVGStyle> FStyle;
  TSVGTextAlign FTextAlign = staLeading;
  bool FPenChanged = true;
  bool FFontChanged = true;
  bool FBrushChanged = true;
  TSVGFillRule FClipRule = frNonZero;
  TSVGFillRule FFillRule = frNonZero;
  UString FClipURI;
  bool FClippingChanged = true;
  TVQGPRegion* FClipPath = nullptr;  // not owned
  TRectF FClipRect{};
  float FOpacity = 1;
  bool FOverflow = true;
  UString FMarkerEndURI, FMarkerStartURI, FMarkerMidURI;
  bool FShapeCacheChanged = true;
  TVQGPColor FColor = 0xFF000000;
  TSVGColorInterpolation FColorInterpolation = sciSRGB;
  TSVGColorRendering FColorRendering = clrnAuto;
  TSVGTextRendering FTextRendering = txrnAuto;
  TSVGShapeRendering FShapeRendering = srnAuto;
  TSVGVectorEffect FVectorEffect = veNone;
  std::unique_ptr<TSVGStylePropertiesSet> FPreferredStyles;
  bool FParentPreferredStyles = true;
  TSVGUnit FOpacityPreferredUnit = suNone;
  std::unique_ptr<TSVGStylePropertyAutoLength> FLetterSpacing, FKerning, FWordSpacing;
  TSVGGlyphOrientationHorizontal FGlyphOrientationHorizontal = oh0Deg;
  TSVGGlyphOrientationVertical FGlyphOrientationVertical = ovAuto;
  TSVGWritingMode FWritingMode = wmLeftRight_TopBottom;
  TSVGDirection FDirection = dirLeftToRight;
  TSVGAlignmentBaseline FAlignmentBaseline = abAuto;
  std::unique_ptr<TSVGBaselineShiftLength> FBaselineShift;
  TSVGDominantBaseline FDominantBaseline = dbAuto;
  std::unique_ptr<TSVGStylePropertiesSet> FInherits;
  bool FEnableBackground = false;
  std::unique_ptr<TVQObjectVQRect> FBackgroundRect;
  UString FFilterURI;
  TSVGPointerEvents FPointerEvents = peVisiblePainted;
  TMatrix FMatrix = IdentityMatrix;
  std::unique_ptr<TVQGPPath> FShape;
  TVQGPCanvasSaveState* FCanvasState = nullptr;  // between BeginDraw and EndDraw; owned by the canvas
  bool FInOpacityLayer = false;  // its opacity is applied to its layer, not to its paints
  std::unique_ptr<TSVGLength> FWidth, FHeight, FX, FY;
  UString FStyleAttributeText;
  std::vector<std::pair<UString, UString>> FXMLAttributes;  // name as written, value

  // The next GetBrush, GetPen and GetFont resolve their paints again.
  void MarkPaints() { FBrushChanged = FPenChanged = FFontChanged = true; }

 private:
  void InitPaints();
  void ResetValues();
  TSVGStylePropertyLength* GetParentStyleLength(TSVGStyleProperty property) const;
};
