// The gradient paint servers: linearGradient and radialGradient with their stop children. They are
// never drawn where they stand; a fill or stroke that names one asks it for a gradient description
// fitted to the painted element's bounds.
#pragma once

#include <memory>

#include "svg/document/vqsvggraphic.h"

class TSVGCustomGradient : public TSVGGraphicElement {
 public:
  explicit TSVGCustomGradient(TSVGElement* aOwner) : TSVGGraphicElement(aOwner) {}
  TSVGElementTypes ChildSVGTypes() const override;

  const UString& GetReference() const { return FReference; }
  void SetReference(const UString& value);
  TSVGGradientSpread GetSpread() const { return FSpread; }
  void SetSpread(TSVGGradientSpread value);
  TSVGCoordinateSystemUnit GetUnits() const { return FUnits; }
  void SetUnits(TSVGCoordinateSystemUnit value);

  // Fills the stop collection: step +1 walks the stops forwards (linear), -1 backwards (radial).
  // A gradient without stops takes them from the gradient it references; a reference cycle is cut.
  virtual void FillGradientPoints(TVQGPGradientPoints* points, int step);
  // A new gradient description for an element with the bounds `boundingRect` painted through `aMatrix`.
  virtual std::unique_ptr<TVQGPGradient> GetGradient(const TMatrix& aMatrix, const TRectF& boundingRect,
                                                     const TRectF& viewportRect);

  bool PassesConditions() const override { return false; }
  void Draw(const TMatrix&, TVQGPCanvas*, const TRectF&) override {}
  TSVGElement* ElementAtPos(const TMatrix&, TVQGPCanvas*, const TSVGFindOptions&, const TRectF&, TPointF) override {
    return nullptr;
  }
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;
  int AddChildFromXML(const TSVGXMLNode* node) override;
  void ChildNotify();
  // From a plain gradient (vqsvggradientassign.cpp): cleared, bounding-box units, the geometry of
  // the subclass, one stop per gradient point. Any other source: the element assignment.
  void Assign(const TObject* source) override;

 protected:
  // The geometry of a plain gradient in this element's lengths.
  virtual void AssignGeometry(const TVQGPGradient*) {}
  // The stops of this gradient, or of the first referenced gradient that has some.
  void CollectPoints(TVQGPGradientPoints* points, int step, std::vector<const TSVGCustomGradient*>& visited);
  TSVGCustomGradient* ReferencedGradient() const;

 private:
  void AddStops(TVQGPGradientPoints* points, int step);
  UString FReference;
  TSVGGradientSpread FSpread = gsPad;
  TSVGCoordinateSystemUnit FUnits = csuObjectBoundingBox;
};

class TSVGLinearGradient : public TSVGCustomGradient {
 public:
  explicit TSVGLinearGradient(TSVGElement* aOwner);
  UString ClassName() const override { return u"TSVGLinearGradient"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGLinearGradient(aOwner); }
  TSVGElementType GetSVGType() const override { return etLinearGradient; }

  TSVGLength* X1() const { return FX1.get(); }
  TSVGLength* Y1() const { return FY1.get(); }
  TSVGLength* X2() const { return FX2.get(); }
  TSVGLength* Y2() const { return FY2.get(); }

  TSVGBrush* GetBrush(const TMatrix& aMatrix, const TRectF& boundingRect, const TRectF& viewportRect) override;
  std::unique_ptr<TVQGPGradient> GetGradient(const TMatrix& aMatrix, const TRectF& boundingRect,
                                             const TRectF& viewportRect) override;
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;

 protected:
  // x1, y1 from the start position, x2, y2 from the stop position.
  void AssignGeometry(const TVQGPGradient* gradient) override;

 private:
  std::unique_ptr<TSVGLength> FX1, FY1, FX2, FY2;
};

class TSVGRadialGradient : public TSVGCustomGradient {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  explicit TSVGRadialGradient(TSVGElement* aOwner);
  UString ClassName() const override { return u"TSVGRadialGradient"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGRadialGradient(aOwner); }
  TSVGElementType GetSVGType() const override { return etRadialGradient; }

  TSVGLength* CenterX() const { return FX.get(); }
  TSVGLength* CenterY() const { return FY.get(); }
  TSVGLength* Radius() const { return FWidth.get(); }
  TSVGLength* FocalX() const { return FFocalX.get(); }
  TSVGLength* FocalY() const { return FFocalY.get(); }
  bool GetFocalXSpecified() const { return FFocalXSpecified; }
  bool GetFocalYSpecified() const { return FFocalYSpecified; }

  TSVGBrush* GetBrush(const TMatrix& aMatrix, const TRectF& boundingRect, const TRectF& viewportRect) override;
  std::unique_ptr<TVQGPGradient> GetGradient(const TMatrix& aMatrix, const TRectF& boundingRect,
                                             const TRectF& viewportRect) override;
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;

 protected:
  // Centre and focus from the radial transform's rotation centre, the radius from half its scale.
  void AssignGeometry(const TVQGPGradient* gradient) override;

 private:
  void ResetGeometry();
  std::unique_ptr<TSVGLength> FFocalX, FFocalY;
  bool FFocalXSpecified = false, FFocalYSpecified = false;
};

class TSVGGradientStop : public TSVGGraphicElement {
 public:
  explicit TSVGGradientStop(TSVGElement* aOwner);
  ~TSVGGradientStop() override;
  UString ClassName() const override { return u"TSVGGradientStop"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGGradientStop(aOwner); }
  TSVGElementType GetSVGType() const override { return etGradientStop; }
  TSVGElementTypes ChildSVGTypes() const override;

  // The stop brush with the stop opacity folded into the colour's alpha.
  TSVGBrush* GetStopBrush();
  TSVGBrush* StopBrush() const { return FStopBrush.get(); }
  float GetOffset() const { return FX->GetRaw(); }
  void SetOffset(float value) { SetX(value); }

  bool PassesConditions() const override { return false; }
  void Draw(const TMatrix&, TVQGPCanvas*, const TRectF&) override {}
  TSVGElement* ElementAtPos(const TMatrix&, TVQGPCanvas*, const TSVGFindOptions&, const TRectF&, TPointF) override {
    return nullptr;
  }
  void ApplyStyle(const TSVGStyle* aStyle) override;
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;

 private:
  std::unique_ptr<TSVGBrush> FStopBrush;
  bool FStopBrushChanged = true;
};

// Registers the gradient element classes in the element-class table.
void RegisterSVGGradientClasses();
