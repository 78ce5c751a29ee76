// The geometry elements of an SVG document: path, circle, ellipse, line, polyline, polygon and
// rect. Each reads and writes its own attributes, reports its bounds, builds its shape path for
// the render pipeline, draws itself and answers hit tests; everything else comes from the graphic
// element.
#pragma once

#include <memory>

#include "svg/document/vqsvggraphic.h"
#include "svg/graphics/vqpathdata.h"

class TSVGCircle : public TSVGGraphicElement {
 public:
  explicit TSVGCircle(TSVGElement* aOwner);
  UString ClassName() const override { return u"TSVGCircle"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGCircle(aOwner); }
  TSVGElementType GetSVGType() const override { return etCircle; }
  TSVGElementTypes ChildSVGTypes() const override;

  TSVGLength* CenterX() const { return FX.get(); }
  TSVGLength* CenterY() const { return FY.get(); }
  TSVGLength* Radius() const { return FWidth.get(); }
  void SetCenterX(const TSVGLength* value) { FX->Assign(value); }
  void SetCenterY(const TSVGLength* value) { FY->Assign(value); }
  // The radius and its copy in the height length.
  void SetRadius(const TSVGLength* value);
  // Both set the radius, so width and height stay equal.
  void SetWidth(float value) override;
  void SetHeight(float value) override;

  TRectF GetLocalBoundsRect() const override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;
  TVQGPPath* GetShape() override;
  bool DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
};

class TSVGEllipse : public TSVGGraphicElement {
 public:
  explicit TSVGEllipse(TSVGElement* aOwner) : TSVGGraphicElement(aOwner) {}
  UString ClassName() const override { return u"TSVGEllipse"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGEllipse(aOwner); }
  TSVGElementType GetSVGType() const override { return etEllipse; }
  TSVGElementTypes ChildSVGTypes() const override;

  TSVGLength* CenterX() const { return FX.get(); }
  TSVGLength* CenterY() const { return FY.get(); }
  TSVGLength* RadiusX() const { return FWidth.get(); }
  TSVGLength* RadiusY() const { return FHeight.get(); }
  void SetCenterX(const TSVGLength* value) { FX->Assign(value); }
  void SetCenterY(const TSVGLength* value) { FY->Assign(value); }
  void SetRadiusX(const TSVGLength* value) { FWidth->Assign(value); }
  void SetRadiusY(const TSVGLength* value) { FHeight->Assign(value); }

  TRectF GetLocalBoundsRect() const override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;
  TVQGPPath* GetShape() override;
  bool DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
};

class TSVGLine : public TSVGGraphicElement {
 public:
  explicit TSVGLine(TSVGElement* aOwner) : TSVGGraphicElement(aOwner) {}
  UString ClassName() const override { return u"TSVGLine"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGLine(aOwner); }
  TSVGElementType GetSVGType() const override { return etLine; }
  TSVGElementTypes ChildSVGTypes() const override;

  TSVGLength* StartX() const { return FX.get(); }
  TSVGLength* StartY() const { return FY.get(); }
  TSVGLength* EndX() const { return FWidth.get(); }
  TSVGLength* EndY() const { return FHeight.get(); }
  void SetStartX(const TSVGLength* value) { FX->Assign(value); }
  void SetStartY(const TSVGLength* value) { FY->Assign(value); }
  void SetEndX(const TSVGLength* value) { FWidth->Assign(value); }
  void SetEndY(const TSVGLength* value) { FHeight->Assign(value); }

  // |x2 - x1| and |y2 - y1|; setting them moves the end point.
  float GetWidth() const override;
  float GetHeight() const override;
  void SetWidth(float value) override;
  void SetHeight(float value) override;

  TRectF GetLocalBoundsRect() const override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;
  TVQGPPath* GetShape() override;
  bool DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
  TSVGElement* HitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options, const TRectF& aRect,
                       TPointF pt) override;
  // The start and end points in user units.
  TPointF P1() const { return {FX->GetPixels(), FY->GetPixels()}; }
  TPointF P2() const { return {FWidth->GetPixels(), FHeight->GetPixels()}; }
};

class TSVGPolyline : public TSVGGraphicElement {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  explicit TSVGPolyline(TSVGElement* aOwner) : TSVGGraphicElement(aOwner) {}
  UString ClassName() const override { return u"TSVGPolyline"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGPolyline(aOwner); }
  TSVGElementType GetSVGType() const override { return etPolyline; }
  TSVGElementTypes ChildSVGTypes() const override;

  const TVQPoints& GetPoints() const { return FPoints; }
  virtual void SetPoints(const TVQPoints& value);
  // The points as the text of a "points" attribute.
  UString GetPolygon() const;
  void SetPolygon(const UString& value);

  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  TRectF GetLocalBoundsRect() const override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;
  TVQGPPath* GetShape() override;
  bool DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
  TSVGElement* HitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options, const TRectF& aRect,
                       TPointF pt) override;
  // The points the markers go along: a polygon returns to its first point.
  TVQPoints MarkerPoints() const;

 protected:
  virtual bool IsClosed() const { return false; }
  TVQPoints FPoints;
};

class TSVGPolygon : public TSVGPolyline {
 public:
  explicit TSVGPolygon(TSVGElement* aOwner) : TSVGPolyline(aOwner) {}
  UString ClassName() const override { return u"TSVGPolygon"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGPolygon(aOwner); }
  TSVGElementType GetSVGType() const override { return etPolygon; }
  void SetPoints(const TVQPoints& value) override;
  void Clear() override;
  TVQGPPath* GetShape() override;

 protected:
  bool IsClosed() const override { return true; }
};

class TSVGRectangle : public TSVGGraphicElement {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  explicit TSVGRectangle(TSVGElement* aOwner);
  ~TSVGRectangle() override;
  UString ClassName() const override { return u"TSVGRectangle"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGRectangle(aOwner); }
  TSVGElementType GetSVGType() const override { return etRectangle; }
  TSVGElementTypes ChildSVGTypes() const override;

  void SetXu(const TSVGLength* value) { FX->Assign(value); }
  void SetYu(const TSVGLength* value) { FY->Assign(value); }
  void SetWidthU(const TSVGLength* value) { FWidth->Assign(value); }
  void SetHeightU(const TSVGLength* value) { FHeight->Assign(value); }
  TSVGLength* RX() const { return FRX.get(); }
  TSVGLength* RY() const { return FRY.get(); }
  // Copy, then clamp to 0 .. half the width (height).
  void SetRX(const TSVGLength* value);
  void SetRY(const TSVGLength* value);

  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;
  TVQGPPath* GetShape() override;
  bool DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;

 private:
  void ClampRadii();
  std::unique_ptr<TSVGLength> FRX, FRY;
};

class TSVGPath : public TSVGGraphicElement {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  explicit TSVGPath(TSVGElement* aOwner);
  ~TSVGPath() override;
  UString ClassName() const override { return u"TSVGPath"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGPath(aOwner); }
  TSVGElementType GetSVGType() const override { return etPath; }
  TSVGElementTypes ChildSVGTypes() const override;

  TVQPathData* Data() const { return FData.get(); }
  void SetData(const TVQPathData* value) { FData->Assign(value); }
  // The pathLength attribute, or the computed length of the data (kept once computed).
  double GetPathLength();
  // PathLength / the data's length; 0 for data of length 0.
  double GetLengthRatio();
  bool HasPathLength() const { return FPathLength != -1; }

  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  TRectF GetLocalBoundsRect() const override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;
  TVQGPPath* GetShape() override;
  bool DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
  TSVGElement* HitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options, const TRectF& aRect,
                       TPointF pt) override;

 private:
  std::unique_ptr<TVQPathData> FData;
  double FPathLength = -1;
};

// Registers the six basic shape classes and the path class in the element-class table.
void RegisterSVGShapeClasses();
