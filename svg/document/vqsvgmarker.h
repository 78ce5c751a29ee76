// The marker element: content drawn at the vertices of paths, lines, polylines and polygons that
// name it in marker-start, marker-mid or marker-end. It is never drawn where it stands.
#pragma once

#include <vector>

#include "svg/document/vqsvgviewbox.h"

class TSVGMarker : public TSVGCustomViewBox {
 public:
  explicit TSVGMarker(TSVGElement* aOwner);
  ~TSVGMarker() override;
  UString ClassName() const override { return u"TSVGMarker"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGMarker(aOwner); }
  TSVGElementType GetSVGType() const override { return etMarker; }
  TSVGElementTypes ChildSVGTypes() const override;

  TSVGLength* RefX() const { return FRefX.get(); }
  TSVGLength* RefY() const { return FRefY.get(); }
  TSVGLength* MarkerWidth() const { return FMarkerWidth.get(); }
  TSVGLength* MarkerHeight() const { return FMarkerHeight.get(); }
  TSVGMarkerUnit GetUnits() const { return FUnits; }
  void SetUnits(TSVGMarkerUnit value);
  // Radians; used only while AutomaticOrientation is off.
  float GetOrientation() const { return FOrientation; }
  void SetOrientation(float value);
  bool GetAutomaticOrientation() const { return FAutomaticOrientation; }
  void SetAutomaticOrientation(bool value);

  // The matrix that places the content at vertex p, turned by `angle` (radians), for a stroke of
  // width `strokeWidth` (user units), under aMatrix.
  TMatrix PlacementMatrix(TPointF p, float angle, float strokeWidth, const TMatrix& aMatrix);
  // Draws the content at p turned by angle; the viewport clips it unless overflow is visible.
  void DrawAt(TPointF p, float angle, float strokeWidth, const TMatrix& aMatrix, TVQGPCanvas* canvas,
              const TRectF& aRect);
  // The three vertex forms: the angle follows the path when the orientation is automatic, else
  // the fixed orientation. With an automatic orientation a direction of no length draws nothing.
  void DrawStartMarker(TPointF p, TPointF next, float strokeWidth, const TMatrix& aMatrix, TVQGPCanvas* canvas,
                       const TRectF& aRect);
  void DrawMidMarker(TPointF previous, TPointF p, TPointF next, float strokeWidth, const TMatrix& aMatrix,
                     TVQGPCanvas* canvas, const TRectF& aRect);
  void DrawEndMarker(TPointF previous, TPointF p, float strokeWidth, const TMatrix& aMatrix, TVQGPCanvas* canvas,
                     const TRectF& aRect);

  // Hit tests of the content placed as by DrawAt and the three vertex forms: the graphic element
  // of the content under pos, or nil (also where the vertex forms draw nothing).
  TSVGGraphicElement* MarkerAtPos(TPointF p, const TMatrix& aMatrix, const TSVGFindOptions& options,
                                  const TRectF& aRect, TPointF pos, TVQGPCanvas* canvas, float angle,
                                  float strokeWidth);
  TSVGGraphicElement* StartMarkerAtPos(TPointF p, TPointF next, float strokeWidth, const TMatrix& aMatrix,
                                       TVQGPCanvas* canvas, const TRectF& aRect, const TSVGFindOptions& options,
                                       TPointF pos);
  TSVGGraphicElement* MidMarkerAtPos(TPointF previous, TPointF p, TPointF next, float strokeWidth,
                                     const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect,
                                     const TSVGFindOptions& options, TPointF pos);
  TSVGGraphicElement* EndMarkerAtPos(TPointF previous, TPointF p, float strokeWidth, const TMatrix& aMatrix,
                                     TVQGPCanvas* canvas, const TRectF& aRect, const TSVGFindOptions& options,
                                     TPointF pos);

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
  std::unique_ptr<TSVGLength> FRefX, FRefY, FMarkerWidth, FMarkerHeight;
  TSVGMarkerUnit FUnits = muStrokeWidth;
  float FOrientation = 0;
  bool FAutomaticOrientation = false;
  bool FDrawing = false;  // a marker reached again from its own content is not drawn

  // The angles of the vertex forms; False where an automatic orientation has no direction.
  bool StartAngle(TPointF p, TPointF next, float& angle) const;
  bool MidAngle(TPointF previous, TPointF p, TPointF next, float& angle) const;
};

// One vertex of a shape that carries a marker, with the points that give its incoming and
// outgoing directions.
struct TMarkerVertex {
  TPointF previous, point, next;
  bool hasPrevious = false, hasNext = false;
};

// The vertices that carry markers: the first point (with the first later point that differs,
// not past a close), the inner vertices (a curve's control points give its tangents) and the last
// point (with the nearest earlier point that differs, not past a move).
struct TMarkerVertices {
  TMarkerVertex first, last;
  std::vector<TMarkerVertex> inner;
};
// At least two points each.
TMarkerVertices PathMarkerVertices(const TVQPathData& data);
TMarkerVertices PointMarkerVertices(const TVQPoints& points);

// The markers that an element names, and its stroke width (user units, as resolved).
struct TElementMarkers {
  TSVGMarker* start = nullptr;
  TSVGMarker* mid = nullptr;
  TSVGMarker* end = nullptr;
  float strokeWidth = 1;
  bool Any() const { return start || mid || end; }
};
TElementMarkers ResolveElementMarkers(TSVGGraphicElement* element);

// Draws the markers that the element names along path data: start at the first point, mid at the
// inner vertices, end at the last point.
void DrawPathDataMarkers(TSVGGraphicElement* element, const TVQPathData& data, const TMatrix& aMatrix,
                         TVQGPCanvas* canvas, const TRectF& aRect);
// The same along a plain point list.
void DrawPointListMarkers(TSVGGraphicElement* element, const TVQPoints& points, const TMatrix& aMatrix,
                          TVQGPCanvas* canvas, const TRectF& aRect);

// Registers the marker class in the element-class table.
void RegisterSVGMarkerClasses();
