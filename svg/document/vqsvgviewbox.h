// View-box elements (the document, a nested svg, symbol, pattern, image, marker): the mapping of a
// viewBox and preserveAspectRatio onto a viewport, the fitting of bounds into a rectangle, and
// the free routines that draw a document or one element into a bitmap or a rectangle.
#pragma once

#include <memory>

#include "svg/document/vqsvgstructure.h"

// Maps the view box onto aRect with the ratio's align and slice. The caller presets the scales
// to 1 and the translations to aRect's left and top.
void GetViewBoxTransform(const TSVGViewBox* viewBox, const TRectF& aRect, const TSVGPreserveAspectRatio* ratio,
                         float& scaleX, float& scaleY, float& translateX, float& translateY);
// T(-tx, -ty) x S(sx, sy) x T(dx, dy).
TMatrix ViewBoxMatrix(const TSVGViewBox* viewBox, float scaleX, float scaleY, float translateX, float translateY);
// The matrix that maps targetRect onto aRect; the identity for an empty targetRect.
TMatrix FitRectToRect(const TRectF& aRect, const TRectF& targetRect);

class TSVGCustomViewBox : public TSVGCustomGroup {
 public:
  explicit TSVGCustomViewBox(TSVGElement* aOwner);
  ~TSVGCustomViewBox() override;
  UString ClassName() const override { return u"TSVGCustomViewBox"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGCustomViewBox(aOwner); }

  TSVGPreserveAspectRatio* AspectRatio() const { return FAspectRatio.get(); }
  void SetAspectRatio(const TSVGPreserveAspectRatio* value) { FAspectRatio->Assign(value); }
  TSVGViewBox* ViewBox() const { return FViewBox.get(); }
  // Marks the view box specified, then assigns.
  void SetViewBox(const TSVGViewBox* value);

  // ---- geometry
  virtual TMatrix GetViewMatrix(const TMatrix& oldTransformation, const TRectF& aRect);
  TMatrix GetViewMatrix(const TRectF& aRect) { return GetViewMatrix(IdentityMatrix, aRect); }
  // The matrix that fits targetRect into aRect, and the one that fits this element's bounds.
  TMatrix FitToRect(const TRectF& aRect, const TRectF& targetRect) const { return FitRectToRect(aRect, targetRect); }
  TMatrix FitToRect(const TRectF& aRect) const { return FitRectToRect(aRect, GetBoundsRect(IdentityMatrix)); }
  // Root with a specified view box: the view box; else x, y, width, height, or the children's bounds.
  TRectF GetLocalBoundsRect() const override;
  bool GetOwnViewportSize(TSizeF& size) override;
  // The viewport rectangle the content is mapped into.
  virtual TRectF ViewportBounds() const;

  // ---- drawing and hit testing
  using TSVGGraphicElement::Draw;
  using TSVGGraphicElement::ElementAtPos;
  void Draw(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
  // With overflow hidden and clipping on: the clip rectangle, under aMatrix, into the canvas clip.
  virtual void ClipToViewport(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  void ApplyAncestorState(TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
  TSVGElement* ElementAtPos(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                            const TRectF& aRect, TPointF pt) override;

  // ---- state and XML
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;
  // Overflow starts hidden on a viewport.
  bool DiffersFromInitialValue(TSVGStyleProperty property, const UString& text) const override {
    return property == ipOverflow ? text != u"hidden" : TSVGCustomGroup::DiffersFromInitialValue(property, text);
  }

 protected:
  virtual TSVGPreserveAspectRatio* CreateAspectRatio();
  std::unique_ptr<TSVGPreserveAspectRatio> FAspectRatio;
  std::unique_ptr<TSVGViewBox> FViewBox;
};

// A template drawn only through use: its view box maps onto the use element's width and height.
class TSVGSymbol : public TSVGCustomViewBox {
 public:
  explicit TSVGSymbol(TSVGElement* aOwner) : TSVGCustomViewBox(aOwner) {}
  UString ClassName() const override { return u"TSVGSymbol"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGSymbol(aOwner); }
  TSVGElementType GetSVGType() const override { return etSymbol; }
  // Drawn only while a use element stands in as its parent.
  void Draw(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
  // The width and height of the use element that draws it (100 % where it gives none).
  TRectF ViewportBounds() const override;
  bool GetOwnViewportSize(TSizeF& size) override;
};

class TVQGPBitmap;

// A raster image placed in x, y, width, height by its preserveAspectRatio. Only images embedded
// as data: URIs (PNG, JPEG, GIF, BMP) are read; references to files are kept but never loaded.
class TSVGImage : public TSVGGraphicElement {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  explicit TSVGImage(TSVGElement* aOwner);
  ~TSVGImage() override;
  UString ClassName() const override { return u"TSVGImage"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGImage(aOwner); }
  TSVGElementType GetSVGType() const override { return etImage; }
  TSVGElementTypes ChildSVGTypes() const override { return SVGElementTypes({etDesc, etTitle, etMetadata}); }

  const UString& GetReference() const { return FReference; }
  TVQGPBitmap* Bitmap() const { return FBitmap.get(); }
  TSVGPreserveAspectRatio* AspectRatio() const { return FAspectRatio.get(); }
  // Without width or height: the image's own size.
  TRectF GetLocalBoundsRect() const override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;
  void AssignProperties(const TSVGElement* source) override;
  bool DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;

 private:
  bool HasImage() const;
  void LoadImage();  // the bitmap from the reference: only data URIs are read
  UString FReference;
  std::unique_ptr<TVQGPBitmap> FBitmap;
  bool FLoaded = false;  // FBitmap holds a picture read from the reference
  std::unique_ptr<TSVGPreserveAspectRatio> FAspectRatio;
};

// Draws the element fitted into the whole bitmap (0, 0, width, height). Nothing for a nil
// element or an empty bitmap.
void DrawSVGToBitmap(TVQGPBitmap* bitmap, TSVGGraphicElement* element, int smoothingMode, bool clearFirst,
                     bool inOwnerContext);
// Draws the element into aRect of the canvas by the wrap mode.
void DrawSVGInRect(TVQGPCanvas* canvas, TSVGGraphicElement* element, const TRectF& aRect, TSVGImageWrapMode wrapMode,
                   float scale, bool inOwnerContext);
// The rectangle the element occupies when drawn into aRect by the wrap mode.
TRectF GetSVGWrapRect(TSVGGraphicElement* element, const TRectF& aRect, TSVGImageWrapMode wrapMode, float scale);
// Places one element in R: a root document through its view matrix, an element in its owner's
// context, or the element fitted into R.
void PlaceSVGElement(TVQGPCanvas* canvas, TSVGGraphicElement* element, const TRectF& r, bool inOwnerContext);
// The matrix PlaceSVGElement draws the element with into r; hit tests of controls use the same.
TMatrix SVGPlacementMatrix(TSVGGraphicElement* element, const TRectF& r, bool inOwnerContext);

// Registers the view-box element classes in the element-class table.
void RegisterSVGViewBoxClasses();
