// The pattern paint server: a tile of drawn content repeated over the painted shape. It is never
// drawn where it stands; a fill or stroke that names it gets a bitmap brush of one tile.
#pragma once

#include "svg/document/vqsvgviewbox.h"

class TSVGPattern : public TSVGCustomViewBox {
 public:
  explicit TSVGPattern(TSVGElement* aOwner);
  UString ClassName() const override { return u"TSVGPattern"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGPattern(aOwner); }
  TSVGElementType GetSVGType() const override { return etPattern; }

  TSVGCoordinateSystemUnit GetUnits() const { return FUnits; }
  void SetUnits(TSVGCoordinateSystemUnit value);
  TSVGCoordinateSystemUnit GetContentUnits() const { return FContentUnits; }
  void SetContentUnits(TSVGCoordinateSystemUnit value);
  const UString& GetReference() const { return FReference; }
  void SetReference(const UString& value);
  const TMatrix& GetPatternMatrix() const { return FPatternMatrix; }
  void SetPatternMatrix(const TMatrix& value);
  UString GetPatternTransformMatrix() const;
  void SetPatternTransformMatrix(const UString& value);

  // The tile rectangle in the pattern's space for an element with bounds `boundingRect` in a
  // viewport of `viewportRect`'s size.
  TRectF TileRect(const TRectF& boundingRect, const TRectF& viewportRect) const;
  // Makes `brush` a bitmap brush of one tile, drawn at the resolution of aMatrix and placed
  // through it; an empty tile (or a pattern already being drawn) leaves the brush without paint.
  void ApplyToBrush(TVQGPBrush* brush, const TMatrix& aMatrix, const TRectF& boundingRect, const TRectF& viewportRect);

  bool PassesConditions() const override { return false; }
  void Draw(const TMatrix&, TVQGPCanvas*, const TRectF&) override {}
  TSVGElement* ElementAtPos(const TMatrix&, TVQGPCanvas*, const TSVGFindOptions&, const TRectF&, TPointF) override {
    return nullptr;
  }
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;

 private:
  // The pattern whose children draw the tile: this one, or the first referenced one with children.
  TSVGPattern* ContentSource();
  TSVGCoordinateSystemUnit FUnits = csuObjectBoundingBox;
  TSVGCoordinateSystemUnit FContentUnits = csuUserSpaceOnUse;
  UString FReference;
  TMatrix FPatternMatrix = IdentityMatrix;
  bool FDrawing = false;  // a pattern reached again from its own tile paints nothing
};

// The pattern that an element's document holds under `id`, or nil.
TSVGPattern* PatternNamed(const TSVGElement* element, const UString& id);

// Registers the pattern class in the element-class table.
void RegisterSVGPatternClasses();
