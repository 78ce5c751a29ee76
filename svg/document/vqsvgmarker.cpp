// The marker element and the placement of markers along shapes.
#include "svg/document/vqsvgmarker.h"

#include <cmath>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgutils.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// Uses the owning document's number format only when the direct owner is a TSVGDocument; any other
// owner, or none, falls back to "0.###".
UString NumberFormatOf(const TSVGElement* e) {
  if (const auto* doc = dynamic_cast<const TSVGDocument*>(e->GetOwner())) return doc->GetFormatStr();
  return u"0.###";
}

// The marker an element names under `id`, or nil.
TSVGMarker* MarkerNamed(const TSVGGraphicElement* element, const UString& id) {
  // An empty id or an element without owner finds nothing. The id is looked up in the owner's
  // table of all items, so an id naming an element that is not a marker also yields nil through
  // the dynamic_cast below.
  if (id.empty() || !element->GetOwner()) return nullptr;
  TSVGElementTable* table = element->GetOwner()->GetAllItems();
  TSVGElement* found = nullptr;
  if (!table || !table->TryGetValue(id, found)) return nullptr;
  return dynamic_cast<TSVGMarker*>(found);
}

// One marker placement counted against the document's share of a drawing or a hit test.
using TMarkerPlacement = TSVGExpansionScope<&TSVGDocument::EnterPaintExpansion, &TSVGDocument::LeavePaintExpansion>;

}  // namespace

// An element without owner gets a value with no markers set, so DrawVertices and VerticesAtPos do
// nothing for it. The stroke width is the pen's thickness and scales markers whose units are
// stroke widths.
TElementMarkers ResolveElementMarkers(TSVGGraphicElement* element) {
  TElementMarkers m;
  if (!element->GetOwner()) return m;
  m.start = MarkerNamed(element, element->GetMarkerStartURI());
  m.mid = MarkerNamed(element, element->GetMarkerMidURI());
  m.end = MarkerNamed(element, element->GetMarkerEndURI());
  m.strokeWidth = element->Pen()->GetThickness();
  return m;
}

namespace {

// The width is kept at least 1e-12 so that a zero stroke width still gives a positive marker size.
// A start marker needs a distinct following point and an end marker a distinct preceding one;
// without them there is no direction. A mid marker is drawn at every inner vertex.
void DrawVertices(const TElementMarkers& markers, const TMarkerVertices& v, const TMatrix& aMatrix,
                  TVQGPCanvas* canvas, const TRectF& aRect) {
  const float w = std::max(markers.strokeWidth, 1e-12f);
  if (markers.start && v.first.hasNext)
    markers.start->DrawStartMarker(v.first.point, v.first.next, w, aMatrix, canvas, aRect);
  if (markers.mid)
    for (const TMarkerVertex& i : v.inner) markers.mid->DrawMidMarker(i.previous, i.point, i.next, w, aMatrix, canvas, aRect);
  if (markers.end && v.last.hasPrevious)
    markers.end->DrawEndMarker(v.last.previous, v.last.point, w, aMatrix, canvas, aRect);
}

}  // namespace

// Registers the marker under etMarker with a factory that builds a TSVGMarker for the given owner.
void RegisterSVGMarkerClasses() {
  RegisterSVGElementClass(etMarker, u"TSVGMarker", [](TSVGElement* o) { return new TSVGMarker(o); });
}

extern const bool SVGMarkerClassesRegistered;
// Runs the registration during static initialisation. The extern declaration gives this const
// object external linkage, which a namespace-scope const would otherwise lack.
const bool SVGMarkerClassesRegistered = [] {
  RegisterSVGMarkerClasses();
  return true;
}();

// ---- marker element -------------------------------------------------------------------------------------

TSVGMarker::TSVGMarker(TSVGElement* aOwner)
    : TSVGCustomViewBox(aOwner),
      FRefX(std::make_unique<TSVGLength>(0, false, suNone)),
      FRefY(std::make_unique<TSVGLength>(0, false, suNone)),
      FMarkerWidth(std::make_unique<TSVGLength>(3, false, suNone)),
      FMarkerHeight(std::make_unique<TSVGLength>(3, false, suNone)) {}

TSVGMarker::~TSVGMarker() = default;

// Markers may hold further markers. A marker reaching itself again through its content is stopped
// by FDrawing in DrawAt and MarkerAtPos.
TSVGElementTypes TSVGMarker::ChildSVGTypes() const {
  return SVGElementTypes({etImage, etText, etSwitch, etStyle, etClipPath, etMarker, etScript, etPattern,
                          etLinearGradient, etRadialGradient, etDoc, etGroup, etDefs, etUse, etSymbol, etALink,
                          etDesc, etTitle, etMetadata, etCircle, etEllipse, etRectangle, etLine, etPolyline,
                          etPolygon, etPath});
}

// Each setter reports a change through DoChange only when the value really differs.
void TSVGMarker::SetUnits(TSVGMarkerUnit value) {
  if (value == FUnits) return;
  FUnits = value;
  DoChange(this);
}

// FOrientation is kept in radians. WriteAttributes turns it into degrees and StartAngle and
// MidAngle use it directly as a rotation.
void TSVGMarker::SetOrientation(float value) {
  if (value == FOrientation) return;
  FOrientation = value;
  DoChange(this);
}

void TSVGMarker::SetAutomaticOrientation(bool value) {
  if (value == FAutomaticOrientation) return;
  FAutomaticOrientation = value;
  DoChange(this);
}

// Resets to the constructor's values: stroke-width units, a 3 x 3 size and the reference point at
// 0, 0, then clears the view-box part.
void TSVGMarker::Clear() {
  FUnits = muStrokeWidth;
  FMarkerWidth->Initialize(3, false, suNone);
  FMarkerHeight->Initialize(3, false, suNone);
  FRefX->Clear();
  FRefY->Clear();
  TSVGCustomViewBox::Clear();
}

// Marker fields are copied only from another marker; the view-box properties go through the base
// class for any source.
void TSVGMarker::AssignProperties(const TSVGElement* source) {
  if (const auto* m = dynamic_cast<const TSVGMarker*>(source)) {
    FRefX->Assign(m->FRefX.get());
    FRefY->Assign(m->FRefY.get());
    FMarkerWidth->Assign(m->FMarkerWidth.get());
    FMarkerHeight->Assign(m->FMarkerHeight.get());
    FUnits = m->FUnits;
    FOrientation = m->FOrientation;
    FAutomaticOrientation = m->FAutomaticOrientation;
  }
  TSVGCustomViewBox::AssignProperties(source);
}

// The base reads its attributes first. A missing markerUnits keeps the current units, because
// ParseMarkerUnits is given FUnits as its fallback. Orientation and its automatic flag change only
// when an orient attribute is present.
void TSVGMarker::ReadAttributes(const TSVGXMLNode* node) {
  TSVGCustomViewBox::ReadAttributes(node);
  const TSVGXMLAttributeSource src(node);
  ReadLength(src, u"refX", FRefX.get(), 1, 0);
  ReadLength(src, u"refY", FRefY.get(), 1, 0);
  ReadLength(src, u"markerWidth", FMarkerWidth.get(), 1, 0);
  ReadLength(src, u"markerHeight", FMarkerHeight.get(), 1, 0);
  FUnits = ParseMarkerUnits(ReadAttributeText(node, u"markerUnits"), FUnits);
  bool automatic = FAutomaticOrientation;
  const UString orient = ReadAttributeText(node, u"orient");
  if (!orient.empty()) {
    FOrientation = ParseOrientAngle(orient, automatic, FOrientation);
    FAutomaticOrientation = automatic;
  }
}

// Under compact export a length is marked as default only when its raw value equals the
// constructor's value: 0 for the reference point, 3 for the size.
void TSVGMarker::WriteAttributes(TSVGXMLNode* node) {
  TSVGCustomViewBox::WriteAttributes(node);
  const bool compact = GetOptions().test(soCompactExport);
  const UString format = NumberFormatOf(this);
  auto length = [&](const char16_t* name, const TSVGLength* l, float initial) {
    WriteAttribute(node, name, FormatSVGLengthValue(l, format, 1, 0), compact && l->GetRaw() == initial, true);
  };
  length(u"refX", FRefX.get(), 0);
  length(u"refY", FRefY.get(), 0);
  length(u"markerWidth", FMarkerWidth.get(), 3);
  length(u"markerHeight", FMarkerHeight.get(), 3);
  // For a fixed orientation of 0.5236 radians, 0.5236 x 180 / 3.14159 gives about 30, so "30" is
  // written.
  WriteAttribute(node, u"markerUnits", UString(SVGMarkerUnitNames[FUnits]), FUnits == muNone, true);
  // A fixed orientation is written in degrees, the unit a plain number is read in.
  const UString orient = FAutomaticOrientation
                             ? UString(u"auto")
                             : FormatSVGNumbers({static_cast<float>(FOrientation * 180 / 3.14159265358979)}, format, u" ");
  WriteAttribute(node, u"orient", orient, !FAutomaticOrientation && FOrientation == 0, true);
}

// Matrices are multiplied in order: content, then the shift that puts the reference point at the
// origin, the rotation, the move to the vertex, and finally aMatrix. Example: stroke width 2 in
// stroke-width units, markerWidth 3, refX 1 and refY 1, no view box. The viewport is 6 x 6, the
// content is scaled by 2, the reference becomes (2, 2), and the content is shifted by (-2, -2)
// before it is turned and moved to p.
TMatrix TSVGMarker::PlacementMatrix(TPointF p, float angle, float strokeWidth, const TMatrix& aMatrix) {
  // 1. the viewport: markerWidth x markerHeight, in stroke widths unless in user units
  const float s = FUnits == muUserSpaceOnUse ? 1 : strokeWidth;
  const TRectF viewport{0, 0, FMarkerWidth->GetValue() * s, FMarkerHeight->GetValue() * s};
  // 2. the content into the viewport: through the view box, else in units of s
  TMatrix content = CreateScaleMatrix(s, s);
  if (FViewBox->Specified()) {
    float sx = 1, sy = 1, tx = 0, ty = 0;
    GetViewBoxTransform(FViewBox.get(), viewport, FAspectRatio.get(), sx, sy, tx, ty);
    content = ViewBoxMatrix(FViewBox.get(), sx, sy, tx, ty);
  }
  // 3. the reference point onto the vertex, turned about it by the angle
  const TPointF ref = TransformPoint({FRefX->GetValue(), FRefY->GetValue()}, content);
  TMatrix m = MatrixMultiply(content, CreateTranslationMatrix(-ref.X, -ref.Y));
  m = MatrixMultiply(m, CreateRotationMatrix(angle));
  m = MatrixMultiply(m, CreateTranslationMatrix(p.X, p.Y));
  return MatrixMultiply(m, aMatrix);
}

// FDrawing stops a marker from drawing itself again through its own content. The placement scope
// counts this placement against the document's expansion budget and skips drawing once that budget
// refuses. Canvas state and FDrawing are restored on both the normal and the exception path.
void TSVGMarker::DrawAt(TPointF p, float angle, float strokeWidth, const TMatrix& aMatrix, TVQGPCanvas* canvas,
                        const TRectF& aRect) {
  if (FDrawing || ItemCount() == 0) return;
  const TMarkerPlacement placement(this);
  if (!placement.Allowed()) return;
  const float s = FUnits == muUserSpaceOnUse ? 1 : strokeWidth;
  const float w = FMarkerWidth->GetValue() * s, h = FMarkerHeight->GetValue() * s;
  if (!(w > 0) || !(h > 0)) return;  // a marker of no size is not drawn
  const TMatrix m = PlacementMatrix(p, angle, strokeWidth, aMatrix);
  FDrawing = true;
  TVQGPCanvasSaveState* state = canvas->SaveState();
  try {
    // Clipping applies only while overflow is off and the soApplyClipping option is set. The clip
    // is the viewport rectangle, shifted by the transformed reference point, turned and moved like
    // the content, but without the content's scale.
    if (!GetOverflow() && GetOptions().test(soApplyClipping)) {
      // the viewport, in the vertex's turned frame, clips the content
      TMatrix content = CreateScaleMatrix(s, s);
      if (FViewBox->Specified()) {
        float sx = 1, sy = 1, tx = 0, ty = 0;
        GetViewBoxTransform(FViewBox.get(), {0, 0, w, h}, FAspectRatio.get(), sx, sy, tx, ty);
        content = ViewBoxMatrix(FViewBox.get(), sx, sy, tx, ty);
      }
      const TPointF ref = TransformPoint({FRefX->GetValue(), FRefY->GetValue()}, content);
      TMatrix frame = CreateTranslationMatrix(-ref.X, -ref.Y);
      frame = MatrixMultiply(MatrixMultiply(frame, CreateRotationMatrix(angle)), CreateTranslationMatrix(p.X, p.Y));
      TVQGPPath clip;
      clip.AddRectangle(TRectF{0, 0, w, h});
      clip.ApplyMatrix(MatrixMultiply(frame, aMatrix));
      canvas->ClipRegion()->Combine(&clip, cmIntersect);
    }
    DrawChildren(m, canvas, aRect);
  } catch (...) {
    canvas->RestoreState(state);
    FDrawing = false;
    throw;
  }
  canvas->RestoreState(state);
  FDrawing = false;
}

// A fixed orientation always succeeds with FOrientation. An automatic one follows the direction
// from p to next; for example, p (0, 0) and next (0, 1) give atan2(1, 0) = pi / 2. Coincident
// points give false, and the callers then place no marker.
bool TSVGMarker::StartAngle(TPointF p, TPointF next, float& angle) const {
  angle = FOrientation;
  if (!FAutomaticOrientation) return true;
  const float dx = next.X - p.X, dy = next.Y - p.Y;
  if (dx == 0 && dy == 0) return false;
  angle = std::atan2(dy, dx);
  return true;
}

// The automatic angle is the direction of the sum of the incoming and outgoing unit vectors. For
// example, u = (1, 0) and v = (0, 1) give the sum (1, 1) and the angle pi / 4. A full reversal
// sums to (0, 0), for which atan2 gives 0. A zero-length neighbour segment gives false.
bool TSVGMarker::MidAngle(TPointF previous, TPointF p, TPointF next, float& angle) const {
  angle = FOrientation;
  if (!FAutomaticOrientation) return true;
  const float ux = p.X - previous.X, uy = p.Y - previous.Y, vx = next.X - p.X, vy = next.Y - p.Y;
  const float lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  if (lu == 0 || lv == 0) return false;
  angle = std::atan2(uy / lu + vy / lv, ux / lu + vx / lv);
  return true;
}

void TSVGMarker::DrawStartMarker(TPointF p, TPointF next, float strokeWidth, const TMatrix& aMatrix,
                                 TVQGPCanvas* canvas, const TRectF& aRect) {
  float angle = 0;
  if (StartAngle(p, next, angle)) DrawAt(p, angle, strokeWidth, aMatrix, canvas, aRect);
}

void TSVGMarker::DrawMidMarker(TPointF previous, TPointF p, TPointF next, float strokeWidth, const TMatrix& aMatrix,
                               TVQGPCanvas* canvas, const TRectF& aRect) {
  float angle = 0;
  if (MidAngle(previous, p, next, angle)) DrawAt(p, angle, strokeWidth, aMatrix, canvas, aRect);
}

// The end marker takes the direction of the arriving segment, from previous to p.
void TSVGMarker::DrawEndMarker(TPointF previous, TPointF p, float strokeWidth, const TMatrix& aMatrix,
                               TVQGPCanvas* canvas, const TRectF& aRect) {
  float angle = 0;
  if (StartAngle(previous, p, angle)) DrawAt(p, angle, strokeWidth, aMatrix, canvas, aRect);
}

// The children are tested from the last to the first, so content drawn on top is hit first; the
// first hit ends the search. FDrawing and the placement budget guard against recursion here as
// they do in DrawAt.
TSVGGraphicElement* TSVGMarker::MarkerAtPos(TPointF p, const TMatrix& aMatrix, const TSVGFindOptions& options,
                                            const TRectF& aRect, TPointF pos, TVQGPCanvas* canvas, float angle,
                                            float strokeWidth) {
  if (FDrawing || ItemCount() == 0) return nullptr;
  const TMarkerPlacement placement(this);
  if (!placement.Allowed()) return nullptr;
  const TMatrix m = PlacementMatrix(p, angle, strokeWidth, aMatrix);
  FDrawing = true;
  TSVGElement* found = nullptr;
  try {
    for (int i = ItemCount() - 1; i >= 0 && !found; --i)
      if (auto* child = dynamic_cast<TSVGGraphicElement*>(Item(i)))
        found = child->ElementAtPos(m, canvas, options, aRect, pos);
  } catch (...) {
    FDrawing = false;
    throw;
  }
  FDrawing = false;
  return dynamic_cast<TSVGGraphicElement*>(found);
}

// The hit-test counterparts use the same angles as drawing, so a marker that is not drawn is never
// hit.
TSVGGraphicElement* TSVGMarker::StartMarkerAtPos(TPointF p, TPointF next, float strokeWidth, const TMatrix& aMatrix,
                                                 TVQGPCanvas* canvas, const TRectF& aRect,
                                                 const TSVGFindOptions& options, TPointF pos) {
  float angle = 0;
  return StartAngle(p, next, angle) ? MarkerAtPos(p, aMatrix, options, aRect, pos, canvas, angle, strokeWidth)
                                    : nullptr;
}

TSVGGraphicElement* TSVGMarker::MidMarkerAtPos(TPointF previous, TPointF p, TPointF next, float strokeWidth,
                                               const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect,
                                               const TSVGFindOptions& options, TPointF pos) {
  float angle = 0;
  return MidAngle(previous, p, next, angle) ? MarkerAtPos(p, aMatrix, options, aRect, pos, canvas, angle, strokeWidth)
                                            : nullptr;
}

TSVGGraphicElement* TSVGMarker::EndMarkerAtPos(TPointF previous, TPointF p, float strokeWidth, const TMatrix& aMatrix,
                                               TVQGPCanvas* canvas, const TRectF& aRect,
                                               const TSVGFindOptions& options, TPointF pos) {
  float angle = 0;
  return StartAngle(previous, p, angle) ? MarkerAtPos(p, aMatrix, options, aRect, pos, canvas, angle, strokeWidth)
                                        : nullptr;
}

// ---- placement along shapes -----------------------------------------------------------------------------

TMarkerVertices PathMarkerVertices(const TVQPathData& data) {
  // Callers ensure count is at least 2. The start's next point is the first later point that
  // differs from the start, searched only up to a close. Inner vertices skip curve control points
  // by stepping 3 over each curve. Example: MoveTo A, CurveTo c1 c2 B, LineTo C gives i = 3, so B
  // is inner with previous c2 and next C; the step is then 1 to i = 4, which ends the loop.
  TMarkerVertices v;
  const int count = data.Count();
  auto at = [&](int i) { return data.GetPoint(i); };
  v.first.point = at(0).Point;
  for (int i = 1; i < count && at(i).Kind != ppClose; ++i)
    if (!SamePoint(at(i).Point, v.first.point)) {
      v.first.next = at(i).Point;
      v.first.hasNext = true;
      break;
    }
  if (count > 2) {
    int i = at(0).Kind == ppMoveTo && at(1).Kind == ppCurveTo ? 3 : 1;
    while (i < count - 1) {
      v.inner.push_back({at(i - 1).Point, at(i).Point, at(i + 1).Point, true, true});
      i += (i + 1 < count && at(i + 1).Kind == ppCurveTo) ? 3 : 1;
    }
  }
  // Walks back to the nearest point differing from the last one. The search stops after checking
  // the MoveTo that starts that subpath.
  v.last.point = at(count - 1).Point;
  for (int i = count - 2; i >= 0; --i) {
    if (!SamePoint(at(i).Point, v.last.point)) {
      v.last.previous = at(i).Point;
      v.last.hasPrevious = true;
      break;
    }
    if (at(i).Kind == ppMoveTo) break;
  }
  return v;
}

// Every point except the first and last is an inner vertex; the points A, B, C give the single
// inner vertex B. The backward loop visits count - 2 down to 0.
TMarkerVertices PointMarkerVertices(const TVQPoints& points) {
  TMarkerVertices v;
  const std::size_t count = points.size();
  v.first.point = points[0];
  for (std::size_t i = 1; i < count; ++i)
    if (!SamePoint(points[i], v.first.point)) {
      v.first.next = points[i];
      v.first.hasNext = true;
      break;
    }
  for (std::size_t i = 1; i + 1 < count; ++i) v.inner.push_back({points[i - 1], points[i], points[i + 1], true, true});
  v.last.point = points[count - 1];
  for (std::size_t i = count - 1; i-- > 0;)
    if (!SamePoint(points[i], v.last.point)) {
      v.last.previous = points[i];
      v.last.hasPrevious = true;
      break;
    }
  return v;
}

namespace {

// The first marker content under pos, start, mid and end in turn.
TSVGElement* VerticesAtPos(const TElementMarkers& markers, const TMarkerVertices& v, const TMatrix& aMatrix,
                           TVQGPCanvas* canvas, const TSVGFindOptions& options, const TRectF& aRect, TPointF pos) {
  // The search order is the start marker, then the mid markers in path order, then the end marker;
  // the first element found is returned.
  const float w = std::max(markers.strokeWidth, 1e-12f);
  if (markers.start && v.first.hasNext)
    if (TSVGElement* e =
            markers.start->StartMarkerAtPos(v.first.point, v.first.next, w, aMatrix, canvas, aRect, options, pos))
      return e;
  if (markers.mid)
    for (const TMarkerVertex& i : v.inner)
      if (TSVGElement* e =
              markers.mid->MidMarkerAtPos(i.previous, i.point, i.next, w, aMatrix, canvas, aRect, options, pos))
        return e;
  if (markers.end && v.last.hasPrevious)
    return markers.end->EndMarkerAtPos(v.last.previous, v.last.point, w, aMatrix, canvas, aRect, options, pos);
  return nullptr;
}

}  // namespace

// Fewer than two points give no markers. Markers are resolved again on each call, and no vertices
// are built when none is set.
void DrawPathDataMarkers(TSVGGraphicElement* element, const TVQPathData& data, const TMatrix& aMatrix,
                         TVQGPCanvas* canvas, const TRectF& aRect) {
  if (data.Count() < 2) return;
  const TElementMarkers markers = ResolveElementMarkers(element);
  if (markers.Any()) DrawVertices(markers, PathMarkerVertices(data), aMatrix, canvas, aRect);
}

void DrawPointListMarkers(TSVGGraphicElement* element, const TVQPoints& points, const TMatrix& aMatrix,
                          TVQGPCanvas* canvas, const TRectF& aRect) {
  if (points.size() < 2) return;
  const TElementMarkers markers = ResolveElementMarkers(element);
  if (markers.Any()) DrawVertices(markers, PointMarkerVertices(points), aMatrix, canvas, aRect);
}

// A hit test over the same vertices as DrawPathDataMarkers. It returns nil for fewer than two
// points or when no marker is set.
TSVGElement* TSVGGraphicElement::PathMarkerAtPos(const TVQPathData& data, const TMatrix& aMatrix,
                                                 TVQGPCanvas* canvas, const TSVGFindOptions& options,
                                                 const TRectF& aRect, TPointF pt) {
  if (data.Count() < 2) return nullptr;
  const TElementMarkers markers = ResolveElementMarkers(this);
  if (!markers.Any()) return nullptr;
  return VerticesAtPos(markers, PathMarkerVertices(data), aMatrix, canvas, options, aRect, pt);
}

// The same test for point lists, with vertices built from PointMarkerVertices.
TSVGElement* TSVGGraphicElement::PointsMarkerAtPos(const TVQPoints& points, const TMatrix& aMatrix,
                                                   TVQGPCanvas* canvas, const TSVGFindOptions& options,
                                                   const TRectF& aRect, TPointF pt) {
  if (points.size() < 2) return nullptr;
  const TElementMarkers markers = ResolveElementMarkers(this);
  if (!markers.Any()) return nullptr;
  return VerticesAtPos(markers, PointMarkerVertices(points), aMatrix, canvas, options, aRect, pt);
}
