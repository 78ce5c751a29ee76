// Path, circle, ellipse, line, polyline, polygon and rect elements.
#include "svg/document/vqsvgshapes.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl.h"
#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgmarker.h"
#include "svg/document/vqsvgutils.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// Circles, ellipses, lines, polylines, polygons, rects and paths accept only desc, title and
// metadata children.
TSVGElementTypes ShapeChildTypes() { return SVGElementTypes({etDesc, etTitle, etMetadata}); }

// The number format of the owner document (or of the element when it is the document).
UString NumberFormatOf(const TSVGElement* e) {
  // Without a document owner, the fixed format "0.###" is used.
  if (const auto* doc = dynamic_cast<const TSVGDocument*>(e->GetOwner())) return doc->GetFormatStr();
  return u"0.###";
}

// Clears the length, then reads it with the fraction range used for the shape lengths.
void ReadShapeLength(const IVQSVGAttributeSource& src, const UString& name, TSVGLength* length) {
  length->Clear();
  ReadLength(src, name, length, 1, 0);
}

// Writes a length as an attribute; skipped when its raw value is 0 and `omitZero` is set.
void WriteShapeLength(const TSVGElement* e, TSVGXMLNode* node, const UString& name, const TSVGLength* length,
                      bool omitZero) {
  // GetRaw is tested, not the pixel value.
  if (length->GetRaw() == 0 && omitZero) return;
  // The length is written with the owner document's number format.
  WriteAttribute(node, name, FormatSVGLengthValue(length, NumberFormatOf(e), 100, 0), false, true);
}

void ApplyFillRuleTo(TVQGPPath& path, TSVGFillRule rule) {
  if (rule == frNonZero) path.SetFillMode(fmNonZero);
  if (rule == frEvenOdd) path.SetFillMode(fmEvenOdd);
}

// The fallback of circle and ellipse: the ellipse of the bounds with the canvas brush and pen.
void DrawEllipseFallback(TSVGGraphicElement* e, const TRectF& b, const TMatrix& aMatrix, TVQGPCanvas* canvas) {
  // A negative radius (an error in SVG) draws nothing.
  if (!(b.Right - b.Left > 0) || !(b.Bottom - b.Top > 0)) return;
  TVQGPPath path;
  path.AddEllipse(b);
  path.ApplyMatrix(aMatrix);
  // The opacity is the element's absolute opacity times the paint's own opacity, the same rule the
  // main fill and stroke path uses.
  const float opacity = e->GetAbsoluteOpacity();
  if (canvas->GetBrush()->GetKind() != bkNone) canvas->FillPath(&path, opacity * e->Brush()->GetOpacity());
  if (canvas->GetPen()->GetKind() != bkNone) canvas->DrawPath(&path, opacity * e->Pen()->GetOpacity());
}

}  // namespace

// Each element type tag is mapped to a class name and to a factory that creates that element under
// the given owner.
void RegisterSVGShapeClasses() {
  RegisterSVGElementClass(etCircle, u"TSVGCircle", [](TSVGElement* o) { return new TSVGCircle(o); });
  RegisterSVGElementClass(etEllipse, u"TSVGEllipse", [](TSVGElement* o) { return new TSVGEllipse(o); });
  RegisterSVGElementClass(etRectangle, u"TSVGRectangle", [](TSVGElement* o) { return new TSVGRectangle(o); });
  RegisterSVGElementClass(etLine, u"TSVGLine", [](TSVGElement* o) { return new TSVGLine(o); });
  RegisterSVGElementClass(etPolyline, u"TSVGPolyline", [](TSVGElement* o) { return new TSVGPolyline(o); });
  RegisterSVGElementClass(etPolygon, u"TSVGPolygon", [](TSVGElement* o) { return new TSVGPolygon(o); });
  RegisterSVGElementClass(etPath, u"TSVGPath", [](TSVGElement* o) { return new TSVGPath(o); });
}

// Filled when the program starts; the document refers to this flag so that the unit is linked.
extern const bool SVGShapeClassesRegistered;
// The initializer runs once, during static initialization, so registration happens before main
// starts.
const bool SVGShapeClassesRegistered = [] {
  RegisterSVGShapeClasses();
  return true;
}();

// ---- circle ----------------------------------------------------------------------------------------------

TSVGCircle::TSVGCircle(TSVGElement* aOwner) : TSVGGraphicElement(aOwner) {
  // A percentage radius refers to the viewport's normalised diagonal.
  for (TSVGLength* l : {FWidth.get(), FHeight.get()})
    l->OnUnitFactors = [this](TObject*, TSVGUnitFactors& f) { f = GetAxisUnitFactors(laDiagonal); };
}

TSVGElementTypes TSVGCircle::ChildSVGTypes() const { return ShapeChildTypes(); }

// The radius is stored in both FWidth and FHeight, so code that reads either one gets the same
// value.
void TSVGCircle::SetRadius(const TSVGLength* value) {
  FWidth->Assign(value);
  FHeight->Assign(value);
}

// Both lengths are set, so the circle stays round; SetHeight forwards here too.
void TSVGCircle::SetWidth(float value) {
  FWidth->SetPixels(value);
  FHeight->SetPixels(value);
}

void TSVGCircle::SetHeight(float value) { SetWidth(value); }

TRectF TSVGCircle::GetLocalBoundsRect() const {
  // Only FWidth is read. Example: cx 10, cy 20 and r 5 give 5,15,15,25.
  const float cx = FX->GetPixels(), cy = FY->GetPixels(), r = FWidth->GetPixels();
  return {cx - r, cy - r, cx + r, cy + r};
}

void TSVGCircle::ReadAttributes(const TSVGXMLNode* node) {
  TSVGGraphicElement::ReadAttributes(node);
  const TSVGXMLAttributeSource src(node);
  ReadShapeLength(src, u"cx", FX.get());
  ReadShapeLength(src, u"cy", FY.get());
  ReadShapeLength(src, u"r", FWidth.get());
  // The radius read as r is copied into FHeight.
  FHeight->Assign(FWidth.get());
}

void TSVGCircle::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  const bool compact = GetOptions().test(soCompactExport);
  WriteShapeLength(this, node, u"cx", FX.get(), compact);
  WriteShapeLength(this, node, u"cy", FY.get(), compact);
  // Only r is written, and with compact export, lengths whose raw value is zero are left out.
  WriteShapeLength(this, node, u"r", FWidth.get(), compact);
}

TVQGPPath* TSVGCircle::GetShape() {
  if (FShapeCacheChanged) {
    FShape->Clear();
    const TRectF b = GetLocalBoundsRect();
    // A radius of zero or less leaves the path empty, and the base DrawShape then returns false.
    if (b.Right - b.Left > 0 && b.Bottom - b.Top > 0) FShape->AddEllipse(b);
  }
  return TSVGGraphicElement::GetShape();
}

bool TSVGCircle::DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  const bool drawn = TSVGGraphicElement::DrawShape(aMatrix, canvas, aRect);
  // When the base draws nothing, the fallback tries the same bounds directly with the canvas
  // paints.
  if (!drawn) DrawEllipseFallback(this, GetLocalBoundsRect(), aMatrix, canvas);
  return drawn;
}

// ---- ellipse ---------------------------------------------------------------------------------------------

TSVGElementTypes TSVGEllipse::ChildSVGTypes() const { return ShapeChildTypes(); }

TRectF TSVGEllipse::GetLocalBoundsRect() const {
  // rx and ry span the box independently of each other. Example: cx 0, cy 0, rx 4 and ry 2 give
  // -4,-2,4,2.
  const float cx = FX->GetPixels(), cy = FY->GetPixels(), rx = FWidth->GetPixels(), ry = FHeight->GetPixels();
  return {cx - rx, cy - ry, cx + rx, cy + ry};
}

void TSVGEllipse::ReadAttributes(const TSVGXMLNode* node) {
  TSVGGraphicElement::ReadAttributes(node);
  const TSVGXMLAttributeSource src(node);
  ReadShapeLength(src, u"cx", FX.get());
  ReadShapeLength(src, u"cy", FY.get());
  ReadShapeLength(src, u"rx", FWidth.get());
  ReadShapeLength(src, u"ry", FHeight.get());
}

void TSVGEllipse::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  const bool compact = GetOptions().test(soCompactExport);
  WriteShapeLength(this, node, u"cx", FX.get(), compact);
  WriteShapeLength(this, node, u"cy", FY.get(), compact);
  WriteShapeLength(this, node, u"rx", FWidth.get(), compact);
  WriteShapeLength(this, node, u"ry", FHeight.get(), compact);
}

TVQGPPath* TSVGEllipse::GetShape() {
  if (FShapeCacheChanged) {
    FShape->Clear();
    const TRectF b = GetLocalBoundsRect();
    // A zero or negative rx or ry leaves the cached path empty.
    if (b.Right - b.Left > 0 && b.Bottom - b.Top > 0) FShape->AddEllipse(b);
  }
  return TSVGGraphicElement::GetShape();
}

bool TSVGEllipse::DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  const bool drawn = TSVGGraphicElement::DrawShape(aMatrix, canvas, aRect);
  if (!drawn) DrawEllipseFallback(this, GetLocalBoundsRect(), aMatrix, canvas);
  return drawn;
}

// ---- line ------------------------------------------------------------------------------------------------

TSVGElementTypes TSVGLine::ChildSVGTypes() const { return ShapeChildTypes(); }

// FWidth and FHeight hold x2 and y2, so the width is the distance between the x coordinates.
// Example: x1 10 and x2 4 give 6.
float TSVGLine::GetWidth() const { return std::fabs(FWidth->GetPixels() - FX->GetPixels()); }
float TSVGLine::GetHeight() const { return std::fabs(FHeight->GetPixels() - FY->GetPixels()); }
// The setter moves the second end point, so that it lies value away from the first.
void TSVGLine::SetWidth(float value) { FWidth->SetPixels(FX->GetPixels() + value); }
void TSVGLine::SetHeight(float value) { FHeight->SetPixels(FY->GetPixels() + value); }

TRectF TSVGLine::GetLocalBoundsRect() const {
  const TPointF a = P1(), b = P2();
  TRectF r{a.X, a.Y, b.X, b.Y};
  // A zero extent on either axis is widened to 1, so horizontal and vertical lines still have a
  // box. Example: (0,5) to (10,5) gives 0,5,10,6.
  if (b.X - a.X == 0) r.Right = b.X + 1;
  if (b.Y - a.Y == 0) r.Bottom = b.Y + 1;
  return r;
}

void TSVGLine::ReadAttributes(const TSVGXMLNode* node) {
  TSVGGraphicElement::ReadAttributes(node);
  const TSVGXMLAttributeSource src(node);
  ReadShapeLength(src, u"x1", FX.get());
  ReadShapeLength(src, u"y1", FY.get());
  ReadShapeLength(src, u"x2", FWidth.get());
  ReadShapeLength(src, u"y2", FHeight.get());
}

void TSVGLine::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  // Zero coordinates are always left out here, whatever the compact option is.
  WriteShapeLength(this, node, u"x1", FX.get(), true);
  WriteShapeLength(this, node, u"y1", FY.get(), true);
  WriteShapeLength(this, node, u"x2", FWidth.get(), true);
  WriteShapeLength(this, node, u"y2", FHeight.get(), true);
}

TVQGPPath* TSVGLine::GetShape() {
  if (FShapeCacheChanged) {
    FShape->Clear();
    const TPointF a = P1(), b = P2();
    // Coincident end points leave the path empty.
    if (a.X != b.X || a.Y != b.Y) FShape->MoveTo(a).LineTo(b);
  }
  return TSVGGraphicElement::GetShape();
}

bool TSVGLine::DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  const bool drawn = TSVGGraphicElement::DrawShape(aMatrix, canvas, aRect);
  const TPointF a = P1(), b = P2();
  // A zero-length line returns before the fallback stroke and the markers are drawn.
  if (a.X == b.X && a.Y == b.Y) return drawn;
  if (!drawn) {
    const TPointF ta = TransformPoint(a, aMatrix), tb = TransformPoint(b, aMatrix);
    // The fallback transforms both ends and rounds them to whole device pixels, then draws them
    // with the pen only.
    canvas->DrawLine(TPointF{static_cast<float>(std::lround(ta.X)), static_cast<float>(std::lround(ta.Y))},
                     TPointF{static_cast<float>(std::lround(tb.X)), static_cast<float>(std::lround(tb.Y))},
                     GetAbsoluteOpacity() * Pen()->GetOpacity());
  }
  // Markers go at both end points, whether the line came from the cache or from the fallback.
  DrawPointListMarkers(this, {a, b}, aMatrix, canvas, aRect);
  return drawn;
}

TSVGElement* TSVGLine::HitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                               const TRectF& aRect, TPointF pt) {
  TVQGPPath* shape = GetShape();
  // The base class's bounding-box test is bypassed: an empty path is never hit, and otherwise the
  // path test runs directly.
  if (!shape || shape->Count() < 1) return nullptr;
  if (TSVGElement* found = PathHitTest(aMatrix, canvas, options, shape, aRect, pt)) return found;
  // a hit on a marker is a hit on the line that carries it
  return PointsMarkerAtPos({P1(), P2()}, aMatrix, canvas, options, aRect, pt) ? DoElementFound() : nullptr;
}

// ---- polyline and polygon --------------------------------------------------------------------------------

TSVGElementTypes TSVGPolyline::ChildSVGTypes() const { return ShapeChildTypes(); }

void TSVGPolyline::SetPoints(const TVQPoints& value) {
  FPoints = value;
  // DoChange reports the new points.
  DoChange(this);
}

UString TSVGPolyline::GetPolygon() const {
  return FormatSVGPoints(FPoints, static_cast<int>(FPoints.size()) - 1, suNone, NumberFormatOf(this));
}

void TSVGPolyline::SetPolygon(const UString& value) {
  TVQPoints points;
  // The text is parsed and then routed through SetPoints, so the change is reported.
  ParsePoints(value, points);
  SetPoints(points);
}

void TSVGPolyline::Clear() {
  FPoints.clear();
  TSVGGraphicElement::Clear();
}

void TSVGPolyline::AssignProperties(const TSVGElement* source) {
  // Points are copied only from another polyline, which includes a polygon.
  if (const auto* s = dynamic_cast<const TSVGPolyline*>(source)) FPoints = s->FPoints;
  TSVGGraphicElement::AssignProperties(source);
}

TRectF TSVGPolyline::GetLocalBoundsRect() const {
  // An empty point list gives an all-zero rectangle.
  if (FPoints.empty()) return TRectF{};
  TRectF r{FPoints[0].X, FPoints[0].Y, FPoints[0].X, FPoints[0].Y};
  for (const TPointF& p : FPoints) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

void TSVGPolyline::ReadAttributes(const TSVGXMLNode* node) {
  TSVGGraphicElement::ReadAttributes(node);
  TVQPoints points;
  // The points are read from the points attribute and set through SetPoints, so the change is
  // reported.
  ReadPoints(TSVGXMLAttributeSource(node), u"points", points);
  SetPoints(points);
}

void TSVGPolyline::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  const UString text = GetPolygon();
  // An empty point list writes no points attribute at all.
  if (!text.empty()) WriteAttribute(node, u"points", text, false, true);
}

TVQGPPath* TSVGPolyline::GetShape() {
  if (FShapeCacheChanged) {
    FShape->Clear();
    // The path stays open, and a single point gives only a MoveTo.
    if (!FPoints.empty()) {
      FShape->MoveTo(FPoints[0]);
      for (std::size_t i = 1; i < FPoints.size(); ++i) FShape->LineTo(FPoints[i]);
    }
  }
  return TSVGGraphicElement::GetShape();
}

bool TSVGPolyline::DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  const bool drawn = TSVGGraphicElement::DrawShape(aMatrix, canvas, aRect);
  // The fallback rebuilds the path from the points, closes it when IsClosed holds, and fills only
  // when the brush is not none.
  if (!drawn && !FPoints.empty()) {
    TVQGPPath path;
    path.MoveTo(FPoints[0]);
    for (std::size_t i = 1; i < FPoints.size(); ++i) path.LineTo(FPoints[i]);
    if (IsClosed()) path.ClosePath();
    ApplyFillRuleTo(path, GetFillRule());
    path.ApplyMatrix(aMatrix);
    const float opacity = GetAbsoluteOpacity();
    if (Brush()->GetKind() != bkNone) canvas->FillPath(&path, opacity * Brush()->GetOpacity());
    canvas->DrawPath(&path, opacity * Pen()->GetOpacity());
  }
  // Markers are drawn in every case, including when the base class has already drawn the shape.
  DrawPointListMarkers(this, MarkerPoints(), aMatrix, canvas, aRect);
  return drawn;
}

TVQPoints TSVGPolyline::MarkerPoints() const {
  TVQPoints points = FPoints;
  // A closed shape repeats its first point, so that a marker falls where the outline returns to
  // its start. Example: A,B,C becomes A,B,C,A.
  if (IsClosed() && FPoints.size() > 1) points.push_back(FPoints.front());
  return points;
}

TSVGElement* TSVGPolyline::HitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                                   const TRectF& aRect, TPointF pt) {
  // The base hit test runs first, and a hit on a marker counts as a hit on the element.
  if (TSVGElement* found = TSVGGraphicElement::HitTest(aMatrix, canvas, options, aRect, pt)) return found;
  return PointsMarkerAtPos(MarkerPoints(), aMatrix, canvas, options, aRect, pt) ? DoElementFound() : nullptr;
}

void TSVGPolygon::SetPoints(const TVQPoints& value) {
  TSVGPolyline::SetPoints(value);
  // FShape is also emptied at once, not only at the next rebuild.
  FShape->Clear();
}

void TSVGPolygon::Clear() {
  TSVGPolyline::Clear();
  FShape->Clear();
}

TVQGPPath* TSVGPolygon::GetShape() {
  if (FShapeCacheChanged) {
    FShape->Clear();
    // Fewer than three points leave the path empty, and AddPolygon closes the outline.
    if (FPoints.size() >= 3) FShape->AddPolygon(FPoints);
  }
  return TSVGGraphicElement::GetShape();
}

// ---- rect ------------------------------------------------------------------------------------------------

TSVGRectangle::TSVGRectangle(TSVGElement* aOwner)
    : TSVGGraphicElement(aOwner), FRX(std::make_unique<TSVGLength>()), FRY(std::make_unique<TSVGLength>()) {
  for (TSVGLength* l : {FRX.get(), FRY.get()}) {
    // Any change to rx or ry goes through LengthChanged.
    l->OnChange = [this](TObject*) { LengthChanged(); };
  }
  // Each radius takes the unit factors of its own axis, so its percentage refers to that axis of
  // the viewport.
  FRX->OnUnitFactors = [this](TObject*, TSVGUnitFactors& f) { f = GetAxisUnitFactors(laX); };
  FRY->OnUnitFactors = [this](TObject*, TSVGUnitFactors& f) { f = GetAxisUnitFactors(laY); };
}

TSVGRectangle::~TSVGRectangle() {
  // The members outlive this body, so their handlers are cleared before they could call into an
  // element that is partly destroyed.
  FRX->OnChange = nullptr;
  FRY->OnChange = nullptr;
}

TSVGElementTypes TSVGRectangle::ChildSVGTypes() const { return ShapeChildTypes(); }

// A NaN or negative radius becomes 0, and a radius above half of its side is capped at that half.
// Example: width 40 with rx 30 gives 20. A negative half leaves the radius unchanged.
void TSVGRectangle::ClampRadii() {
  auto clamp = [](TSVGLength* l, float half) {
    const float v = l->GetPixels();
    if (std::isnan(v) || v < 0)
      l->SetPixels(0);
    else if (v > half && half >= 0)
      l->SetPixels(half);
  };
  clamp(FRX.get(), GetWidth() / 2);
  clamp(FRY.get(), GetHeight() / 2);
}

void TSVGRectangle::SetRX(const TSVGLength* value) {
  FRX->Assign(value);
  // Setting either radius clamps both radii.
  ClampRadii();
}

void TSVGRectangle::SetRY(const TSVGLength* value) {
  FRY->Assign(value);
  ClampRadii();
}

void TSVGRectangle::Clear() {
  FRX->Clear();
  FRY->Clear();
  TSVGGraphicElement::Clear();
}

void TSVGRectangle::AssignProperties(const TSVGElement* source) {
  if (const auto* s = dynamic_cast<const TSVGRectangle*>(source)) {
    FRX->Assign(s->FRX.get());
    FRY->Assign(s->FRY.get());
  }
  TSVGGraphicElement::AssignProperties(source);
}

void TSVGRectangle::ReadAttributes(const TSVGXMLNode* node) {
  TSVGGraphicElement::ReadAttributes(node);
  UString text;
  const bool hasRX = node->GetAttribute(u"rx", text);
  const bool hasRY = node->GetAttribute(u"ry", text);
  // When neither rx nor ry is present, both radii keep their current values.
  if (!hasRX && !hasRY) return;
  const TSVGXMLAttributeSource src(node);
  auto read = [&src](const UString& name, TSVGLength* l) {
    ReadShapeLength(src, name, l);
    const float v = l->GetPixels();
    // A NaN or negative radius is cleared.
    if (std::isnan(v) || v < 0) l->Clear();
  };
  if (hasRX) read(u"rx", FRX.get());
  if (hasRY) read(u"ry", FRY.get());
  // The missing radius takes the other's size, not its percentage of the other axis.
  if (!hasRY) FRY->Initialize(FRX->GetPixels(), false, suNone);
  if (!hasRX) FRX->Initialize(FRY->GetPixels(), false, suNone);
  // Each radius is then capped at half its side. Example: a width of 10 with rx 8 gives rx 5.
  if (FRX->GetPixels() > GetWidth() / 2) FRX->SetPixels(GetWidth() / 2);
  if (FRY->GetPixels() > GetHeight() / 2) FRY->SetPixels(GetHeight() / 2);
}

void TSVGRectangle::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  // With compact export, lengths whose raw value is zero are left out.
  const bool compact = GetOptions().test(soCompactExport);
  WriteShapeLength(this, node, u"x", FX.get(), compact);
  WriteShapeLength(this, node, u"y", FY.get(), compact);
  WriteShapeLength(this, node, u"width", FWidth.get(), compact);
  WriteShapeLength(this, node, u"height", FHeight.get(), compact);
  WriteShapeLength(this, node, u"rx", FRX.get(), compact);
  WriteShapeLength(this, node, u"ry", FRY.get(), compact);
}

TVQGPPath* TSVGRectangle::GetShape() {
  if (FShapeCacheChanged) {
    FShape->Clear();
    const TRectF b = GetLocalBoundsRect();
    // A side of zero or less leaves the path empty. Otherwise the rectangle is added with rx and
    // ry rounding every corner.
    if (b.Right - b.Left > 0 && b.Bottom - b.Top > 0)
      FShape->AddRectangle(b, FRX->GetPixels(), FRY->GetPixels(), AllCorners, ctRound);
  }
  return TSVGGraphicElement::GetShape();
}

bool TSVGRectangle::DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  const TRectF b = GetLocalBoundsRect();
  // A side of zero or less returns false before the base class or the fallback runs.
  if (!(b.Right - b.Left > 0 && b.Bottom - b.Top > 0)) return false;
  const bool drawn = TSVGGraphicElement::DrawShape(aMatrix, canvas, aRect);
  if (drawn) return true;
  // The fallback pushes aMatrix onto the canvas matrix and draws in local units; the saved matrix
  // is restored on both paths.
  const TMatrix saved = canvas->GetMatrix();
  try {
    const bool scaling = GetVectorEffect() == veNone;
    // Both calls use the identity matrix and no scaling; only their place relative to SetMatrix
    // differs between the two vector-effect cases.
    if (scaling) PreparePen(canvas, IdentityMatrix, false);
    canvas->SetMatrix(MatrixMultiply(aMatrix, saved));
    if (!scaling) PreparePen(canvas, IdentityMatrix, false);
    const float opacity = GetAbsoluteOpacity();
    const float rx = FRX->GetPixels(), ry = FRY->GetPixels();
    TSVGBrush* brush = GetBrush(aMatrix, b, aRect);
    // The radii are passed in local units, because the canvas matrix carries the transform.
    if (brush && brush->GetKind() != bkNone) canvas->FillRect(b, rx, ry, AllCorners, opacity * brush->GetOpacity());
    TSVGPen* pen = GetPen(aMatrix, b);
    if (pen && pen->GetKind() != bkNone) canvas->DrawRect(b, rx, ry, AllCorners, opacity * pen->GetOpacity());
  } catch (...) {
    canvas->SetMatrix(saved);
    throw;
  }
  canvas->SetMatrix(saved);
  return drawn;
}

// ---- path ------------------------------------------------------------------------------------------------

TSVGPath::TSVGPath(TSVGElement* aOwner) : TSVGGraphicElement(aOwner), FData(std::make_unique<TVQPathData>()) {
  // Any change to the path data is reported through PaintChanged.
  FData->OnChanged = [this](TObject* s) { PaintChanged(s); };
}

// The handler is cleared before FData is destroyed, so it cannot call into this element.
TSVGPath::~TSVGPath() { FData->OnChanged = nullptr; }

TSVGElementTypes TSVGPath::ChildSVGTypes() const { return ShapeChildTypes(); }

double TSVGPath::GetPathLength() {
  // -1 means that no pathLength is set. The geometric length is then computed once and cached in
  // FPathLength.
  if (FPathLength == -1) FPathLength = FData->GetLength();
  return FPathLength;
}

// The ratio is the set length over the geometric length. Example: pathLength 100 on a path 50 long
// gives 2. A geometric length of 0 gives 0 rather than a division by zero.
double TSVGPath::GetLengthRatio() {
  const double length = FData->GetLength();
  if (length == 0) return 0;
  return GetPathLength() / length;
}

void TSVGPath::Clear() {
  // The update bracket groups clearing the data into one change, and FPathLength is reset to -1.
  FData->BeginUpdate();
  FData->Clear();
  FPathLength = -1;
  FData->EndUpdate();
  TSVGGraphicElement::Clear();
}

void TSVGPath::AssignProperties(const TSVGElement* source) {
  if (const auto* s = dynamic_cast<const TSVGPath*>(source)) {
    FData->Assign(s->FData.get());
    // The cached length is copied along with the data.
    FPathLength = s->FPathLength;
  }
  TSVGGraphicElement::AssignProperties(source);
}

TRectF TSVGPath::GetLocalBoundsRect() const { return FData->GetBounds(); }

void TSVGPath::ReadAttributes(const TSVGXMLNode* node) {
  TSVGGraphicElement::ReadAttributes(node);
  FData->SetData(node->GetAttributeDef(u"d"));
  bool inherit = false;
  // Parsed with -1 as the fallback, the value the rest of the class reads as not set.
  const float length = ParseNumberValue(node->GetAttributeDef(u"pathLength"), inherit, -1);
  FPathLength = length;
}

void TSVGPath::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  if (FData->Count() > 0) {
    // The d attribute is written with the document's number format, and pathLength is written only
    // when it is set.
    if (const auto* doc = dynamic_cast<const TSVGDocument*>(GetOwner())) FData->SetFormatStr(doc->GetFormatStr());
    WriteAttribute(node, u"d", FData->GetData(), false, true);
  }
  if (FPathLength != -1)
    WriteAttribute(node, u"pathLength", FormatFloat(FData->GetFormatStr(), FPathLength, GraphicsFormatSettings()),
                   false, true);
}

TVQGPPath* TSVGPath::GetShape() {
  if (FShapeCacheChanged) {
    FShape->Clear();
    // Each rebuild copies the path data straight into the cached shape.
    FShape->Assign(FData.get());
  }
  return TSVGGraphicElement::GetShape();
}

bool TSVGPath::DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  // Empty data returns false with no markers drawn. Otherwise markers are always drawn, and the
  // method returns true even when the fallback did the drawing.
  if (FData->Count() == 0) return false;
  if (!TSVGGraphicElement::DrawShape(aMatrix, canvas, aRect)) DrawPathData(*FData, aMatrix, aRect, canvas);
  DrawPathDataMarkers(this, *FData, aMatrix, canvas, aRect);
  return true;
}

TSVGElement* TSVGPath::HitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                               const TRectF& aRect, TPointF pt) {
  // The base hit test runs first, then the markers placed along the path data.
  if (TSVGElement* found = TSVGGraphicElement::HitTest(aMatrix, canvas, options, aRect, pt)) return found;
  return PathMarkerAtPos(*FData, aMatrix, canvas, options, aRect, pt) ? DoElementFound() : nullptr;
}
