/*
 * Builds Qt controls for a tree of SVG elements, depth first. For each element a control is
 * created by element type under the nearest ancestor that can hold controls, given the element's
 * ID, pointer, tooltip and presentation, and then placed: its geometry comes from the matrix
 * accumulated so far, and the matrix and rectangle for its children are handed back through
 * reference parameters. Path controls of lines, polylines and paths also get controls for the
 * marker content drawn at their vertices. A TControlGeneration shared through one call carries the
 * callback, the stack of markers being expanded and a placement count, so markers nested in
 * markers stop.
 */
#include "svg/document/controls/vqsvgcontrolgen.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QVariant>

#include "svg/document/controls/vqsvgcontrolexport.h"
#include "svg/document/controls/vqsvggeneratedcontrols.h"
#include "svg/document/vqsvgmarker.h"
#include "svg/document/vqsvgshapes.h"
#include "svg/document/vqsvgviewbox.h"
#include "svg/graphics/vqgdippath.h"

namespace {

// Element types not listed map to None and get no control; GenerateControlsOf then skips their
// whole subtree as well.
enum class TGeneratedKind { None, Layout, Image, Path, Text };

TGeneratedKind ControlKindOf(TSVGElementType type) {
  switch (type) {
    case etDoc:
    case etGroup:
    case etUse:
    case etSwitch:
    case etMarker:
    case etSymbol:
    case etPattern:
      return TGeneratedKind::Layout;
    case etImage:
      return TGeneratedKind::Image;
    case etCircle:
    case etEllipse:
    case etRectangle:
    case etLine:
    case etPolyline:
    case etPolygon:
    case etPath:
      return TGeneratedKind::Path;
    case etText:
      return TGeneratedKind::Text;
    default:
      return TGeneratedKind::None;
  }
}

// Transparent graphic controls are drawn by their container and hold no controls themselves.
bool IsContainer(QWidget* w) { return !dynamic_cast<TVQCustomTransparentGraphicControl*>(w); }

// Nearest whole number, halves to even.
int RoundEven(float v) {
  // A non-finite value gives 1, and the clamp keeps the cast within int. Halves go to even: 2.5
  // gives 2, 3.5 gives 4.
  if (!std::isfinite(v)) return 1;
  return static_cast<int>(std::nearbyint(std::clamp(v, -1e6f, 1e6f)));
}

// ---- placement steps

// The element's shape (outline in element coordinates) into the path control, transformed by M;
// the bounds of the result.
TRectF PlacePathData(TSVGGraphicElement* element, TVQSVGPath* path, const TMatrix& m) {
  // The outline is already in panel units when it is handed over, so the control uses the
  // pwOriginal wrap mode.
  path->SetWrapMode(pwOriginal);
  TVQPathData data;
  // An element without a shape leaves the data empty, and the bounds are those of empty data.
  if (TVQGPPath* shape = element->GetShape()) shape->AssignTo(&data);
  data.ApplyMatrix(m);
  path->SetData(&data);
  return data.GetBounds();
}

// The stroke of a shape control in panel units: the resolved pen's thickness scaled by M unless
// the stroke does not scale; custom dashes relative to that thickness. Returns the thickness.
float PlaceStroke(TSVGGraphicElement* element, TVQGPShape* shape, const TMatrix& m) {
  // The pen is resolved in the element's own frame; its scaling to panel units happens here.
  TSVGPen* pen = element->GetPen(IdentityMatrix, element->GetLocalBoundsRect());
  float t = pen->GetThickness();
  // s is the factor by which M stretches a length. For example, stroke 3 under a matrix that
  // doubles gives 6, so s = 2. A non-scaling stroke or a zero thickness keeps s at 1.
  const float s = (element->GetVectorEffect() == veNonScalingStroke || t == 0) ? 1 : TransformedLength(m, t) / t;
  // The lower bound keeps the division of the dash lengths away from zero.
  const float thickness = std::max(t * s, 1e-12f);
  TVQGPPen* stroke = shape->GetStroke();
  stroke->SetThickness(thickness);
  if (pen->GetKind() != bkNone && pen->GetDash() == sdCustom) {
    TVQGPDashArray dashes;
    for (float d : pen->GetDashArray()) {
      // Dashes are set as multiples of the thickness. For example, a dash of 4 with s = 2 and
      // thickness 8 gives 1. Entries that are not positive are dropped, and if none are left no
      // custom dash is set.
      const float v = d * s / thickness;
      if (v > 0) dashes.push_back(v);
    }
    if (!dashes.empty()) stroke->SetCustomDash(dashes, element->OwnPen()->GetSVGDashOffset()->GetValue() * s / thickness);
  }
  return thickness;
}

// A path control moves its outline by half the stroke to keep the stroke inside the control;
// the outline is moved back beforehand so that the stroke lies where the document draws it.
void KeepOutlineInPlace(TVQSVGPath* path, float thickness) {
  // Without a stroke the control does not move its outline, so there is nothing to undo.
  if (path->GetStroke()->GetKind() == bkNone) return;
  TVQPathData data;
  data.Assign(path->GetData());
  data.Translate(-thickness / 2, -thickness / 2);
  path->SetData(&data);
}

// The matrix the renderer hands to the element's children: a viewport adds its view matrix
// before the element's own transform.
TMatrix ChildMatrix(TSVGGraphicElement* element, const TMatrix& m) {
  // For a viewport element, the view matrix of its viewport bounds sits between the element's own
  // matrix and the parent's.
  if (auto* viewBox = dynamic_cast<TSVGCustomViewBox*>(element))
    return MatrixMultiply(element->GetMatrix(), MatrixMultiply(viewBox->GetViewMatrix(viewBox->ViewportBounds()), m));
  return MatrixMultiply(element->GetMatrix(), m);
}

}  // namespace

QWidget* CreateSVGElementControl(TSVGElement* element, QWidget* parent) {
  if (!element) return nullptr;
  QWidget* host = parent;
  while (host && !IsContainer(host)) host = host->parentWidget();
  switch (ControlKindOf(element->GetSVGType())) {
    case TGeneratedKind::Layout:
      return new TVQSVGLayout(host);
    case TGeneratedKind::Image:
      return new TVQSVG_Image(host);
    case TGeneratedKind::Path:
      return new TVQSVGPath(host);
    case TGeneratedKind::Text:
      return new TVQSVGText(host);
    case TGeneratedKind::None:
      break;
  }
  return nullptr;
}

void AssignSVGElementToGeneratedControl(TSVGElement* element, QWidget* control) {
  if (!element || !control) return;
  // Only controls that implement ISVGIDControl take the ID.
  if (auto* idControl = dynamic_cast<ISVGIDControl*>(control)) idControl->SetSVGID(element->GetID());
  // The raw element pointer is kept in a dynamic property; the control does not own the element.
  control->setProperty("SVGElement", QVariant::fromValue(static_cast<void*>(element)));
  // A non-empty description is preferred over the title.
  const UString hint = element->Description()->Count() > 0 ? element->Description()->GetText() : element->GetTitle();
  control->setToolTip(QString::fromStdU16String(hint).trimmed());
  auto* graphic = dynamic_cast<TSVGGraphicElement*>(element);
  // Elements that are not graphic receive only the ID, the pointer and the tooltip.
  if (!graphic) return;
  AssignSVGElementToControl(graphic, control);
  if (auto* text = dynamic_cast<TVQSVGText*>(control)) text->SetSVGText(graphic);
  // An image control takes a picture only when the element is a TSVGImage.
  if (auto* image = dynamic_cast<TVQSVG_Image*>(control))
    if (auto* imageElement = dynamic_cast<TSVGImage*>(element)) image->SetPicture(imageElement->Bitmap());
}

namespace {

// What one generation of controls carries down the tree.
struct TControlGeneration {
  // A reference to the caller's callback, so the callback must outlive the generation.
  const TSVGControlElementEvent& onControl;
  std::vector<const TSVGMarker*> openMarkers;  // markers whose content is being generated
  // Counts placements across the whole generation, not per level.
  int markerPlacements = 0;
};

// Markers inside marker content multiply with every level: one generation places at most this
// many markers.
constexpr int kMaxMarkerPlacements = 1000;

// Declared ahead because marker content and element subtrees recurse into each other.
QWidget* GenerateControlsOf(TSVGElement* element, QWidget* parent, const TMatrix& aMatrix, const TRectF& aRect,
                            TControlGeneration& generation, bool ancestorHidden);

void MarkerControls(TSVGMarker* marker, QWidget* control, TPointF p, const TRectF& aRect, const TMatrix& aMatrix,
                    float strokeWidth, float angle, TControlGeneration& generation, bool hidden) {
  auto& open = generation.openMarkers;
  // A null marker, or one whose content is already being generated, is skipped, which stops a
  // marker that names itself.
  if (!marker || std::find(open.begin(), open.end(), marker) != open.end()) return;
  // In user space the marker's size is taken as given; otherwise it is scaled by the stroke width.
  const float s = marker->GetUnits() == muUserSpaceOnUse ? 1 : strokeWidth;
  // A zero, negative or NaN size places nothing, and does not count toward the limit.
  if (!(marker->MarkerWidth()->GetValue() * s > 0) || !(marker->MarkerHeight()->GetValue() * s > 0)) return;
  // The counter rises before the check, so the 1001st placement and every one after it are
  // refused.
  if (++generation.markerPlacements > kMaxMarkerPlacements) return;
  const TMatrix m = marker->PlacementMatrix(p, angle, strokeWidth, aMatrix);
  // The open stack is popped on both the normal and the throwing path, so it stays balanced.
  open.push_back(marker);
  try {
    for (int i = 0; i < marker->ItemCount(); ++i)
      if (auto* child = dynamic_cast<TSVGGraphicElement*>(marker->Item(i)))
        GenerateControlsOf(child, control, m, aRect, generation, hidden);
  } catch (...) {
    open.pop_back();
    throw;
  }
  open.pop_back();
}

// The angle of a marker control along direction d: a fixed orientation, else the direction's,
// 0 for a direction of no length.
float ControlAngle(const TSVGMarker* marker, TPointF d) {
  // A fixed orientation is returned as stored, whatever the direction.
  if (!marker->GetAutomaticOrientation()) return marker->GetOrientation();
  if (d.X == 0 && d.Y == 0) return 0;
  return std::atan2(d.Y, d.X);
}

TPointF UnitOrZero(TPointF from, TPointF to) {
  const float dx = to.X - from.X, dy = to.Y - from.Y, length = std::hypot(dx, dy);
  // A zero-length step gives the zero vector, which ControlAngle turns into angle 0.
  return length == 0 ? TPointF{0, 0} : TPointF{dx / length, dy / length};
}

void VertexMarkerControls(TSVGGraphicElement* element, QWidget* control, const TMarkerVertices& v,
                          const TRectF& aRect, const TMatrix& aMatrix, TControlGeneration& generation, bool hidden) {
  // An element without any start, mid or end marker returns at once.
  const TElementMarkers markers = ResolveElementMarkers(element);
  if (!markers.Any()) return;
  // A stroke width of 0 or less counts as 1 for marker scaling.
  const float w = markers.strokeWidth > 0 ? markers.strokeWidth : 1;
  auto place = [&](TSVGMarker* marker, TPointF p, TPointF direction) {
    MarkerControls(marker, control, p, aRect, aMatrix, w, ControlAngle(marker, direction), generation, hidden);
  };
  // The start marker needs a following point; its direction runs from the first point toward the
  // next.
  if (markers.start && v.first.hasNext)
    place(markers.start, v.first.point, UnitOrZero(v.first.point, v.first.next));
  if (markers.mid)
    for (const TMarkerVertex& i : v.inner) {
      const TPointF in = UnitOrZero(i.previous, i.point), out = UnitOrZero(i.point, i.next);
      // The mid direction is the sum of the unit vectors in and out, the bisector. Going right
      // then down gives (1,0)+(0,1) = (1,1), 45 degrees. A vertex with no movement on either side
      // gives (0,0), angle 0.
      place(markers.mid, i.point, {in.X + out.X, in.Y + out.Y});
    }
  // The end marker needs a previous point; its direction runs from that point to the last.
  if (markers.end && v.last.hasPrevious)
    place(markers.end, v.last.point, UnitOrZero(v.last.previous, v.last.point));
}

// The markers of a line, polyline, polygon or path along its points or path data.
void ShapeMarkerControls(TSVGGraphicElement* element, QWidget* control, const TRectF& aRect, const TMatrix& aMatrix,
                         TControlGeneration& generation, bool hidden) {
  // Paths need at least two commands and polylines at least two points; a line always has two.
  // Other shapes get no marker controls.
  if (auto* path = dynamic_cast<TSVGPath*>(element)) {
    if (path->Data()->Count() >= 2)
      VertexMarkerControls(element, control, PathMarkerVertices(*path->Data()), aRect, aMatrix, generation, hidden);
  } else if (auto* polyline = dynamic_cast<TSVGPolyline*>(element)) {
    const TVQPoints points = polyline->MarkerPoints();
    if (points.size() >= 2)
      VertexMarkerControls(element, control, PointMarkerVertices(points), aRect, aMatrix, generation, hidden);
  } else if (auto* line = dynamic_cast<TSVGLine*>(element)) {
    VertexMarkerControls(element, control, PointMarkerVertices({line->P1(), line->P2()}), aRect, aMatrix, generation,
                         hidden);
  }
}

void PlaceControl(TSVGElement* element, QWidget* control, TMatrix& aMatrix, TRectF& aRect,
                  TControlGeneration& generation, bool hidden) {
  auto* graphic = dynamic_cast<TSVGGraphicElement*>(element);
  if (!graphic || !control) return;
  // Kept because aMatrix is overwritten with the children's matrix at the end.
  const TMatrix parentMatrix = aMatrix;
  // The element's own transform comes first, then the parent's.
  const TMatrix m = MatrixMultiply(graphic->GetMatrix(), aMatrix);
  auto* path = dynamic_cast<TVQSVGPath*>(control);
  TRectF b = graphic->GetLocalBoundsRect();
  int cw = 0, ch = 0;
  if (path) {
    // Path controls reach from the container's origin to the far corner of the outline. The box at
    // 20..80 x 40..120 gives cw 80 and ch 120, which becomes 82 x 122 after adding a grow of 2.
    b = PlacePathData(graphic, path, m);
    cw = RoundEven(std::max({1.0f, b.Width(), b.Right, b.Left}));
    ch = RoundEven(std::max({1.0f, b.Height(), b.Top, b.Bottom}));
  }
  const TPointF p1 = path ? TPointF{b.Left, b.Top} : TransformPoint({b.Left, b.Top}, m);
  const TPointF p2 = path ? TPointF{b.Right, b.Bottom} : TransformPoint({b.Right, b.Bottom}, m);
  // The rectangle handed on to children and markers: the left and top of the first corner, and the
  // absolute second corner, at least 1 in each axis.
  aRect = {p1.X, p1.Y, std::max(1.0f, std::fabs(p2.X)), std::max(1.0f, std::fabs(p2.Y))};
  if (!path) {
    // For non-path controls the size comes from the two transformed corners of the local bounds.
    cw = RoundEven(std::max({1.0f, std::fabs(p2.X - p1.X), p2.X, p1.X}));
    ch = RoundEven(std::max({1.0f, std::fabs(p2.Y - p1.Y), p2.Y, p1.Y}));
  }
  if (auto* shape = dynamic_cast<TVQGPShape*>(control)) {
    const float thickness = PlaceStroke(graphic, shape, m);
    // The rounded thickness is added to both the width and the height, so the stroke fits inside
    // the control.
    const int grow = RoundEven(thickness);
    if (path) KeepOutlineInPlace(path, thickness);
    // Shape controls always sit at the origin of their container; their content carries the
    // position.
    control->setGeometry(0, 0, cw + grow, ch + grow);
    // Text receives the parent's matrix rather than M.
    if (auto* text = dynamic_cast<TVQSVGText*>(control)) text->SetTextMatrix(parentMatrix);
  } else {
    // Image and layout controls cover the element's transformed extent.
    const float left = std::min(p1.X, p2.X), top = std::min(p1.Y, p2.Y);
    // For example, a circle with bounds 5..15 inside translate(50,50), doubled, gives 110,110 with
    // size 20 x 20. The size is at least 1 x 1.
    control->setGeometry(RoundEven(left), RoundEven(top), std::max(1, RoundEven(std::fabs(p2.X - p1.X))),
                         std::max(1, RoundEven(std::fabs(p2.Y - p1.Y))));
  }
  // For a path control this equals M unless the element is a viewport.
  aMatrix = ChildMatrix(graphic, parentMatrix);
  // Marker vertices are in element coordinates, so they are placed with M, the element's full
  // matrix.
  if (path) ShapeMarkerControls(graphic, control, aRect, m, generation, hidden);
}

// As GenerateSVGElementControls; the controls of the subtree of an element that is not drawn
// stay hidden, as its children land beside it in the same container.
QWidget* GenerateControlsOf(TSVGElement* element, QWidget* parent, const TMatrix& aMatrix, const TRectF& aRect,
                            TControlGeneration& generation, bool ancestorHidden) {
  QWidget* control = CreateSVGElementControl(element, parent);
  if (!control) return nullptr;
  AssignSVGElementToGeneratedControl(element, control);
  // Children land in the same container as their parent rather than inside it, so hiding the
  // parent does not hide them. A hidden ancestor therefore has to hide each of them explicitly.
  if (ancestorHidden) control->setVisible(false);
  // isHidden covers both the forced hiding and AssignSVGElementToControl's ShouldDraw result.
  const bool hidden = ancestorHidden || control->isHidden();
  // Copies, so that siblings start from the unchanged matrix and rectangle.
  TMatrix m = aMatrix;
  TRectF r = aRect;
  PlaceControl(element, control, m, r, generation, hidden);
  // The callback runs after placement and before any of the children.
  if (generation.onControl) generation.onControl(element, control);
  // Only graphic children are visited.
  for (int i = 0; i < element->ItemCount(); ++i)
    if (auto* child = dynamic_cast<TSVGGraphicElement*>(element->Item(i)))
      GenerateControlsOf(child, control, m, r, generation, hidden);
  return control;
}

}  // namespace

void PlaceSVGElementControl(TSVGElement* element, QWidget* control, TMatrix& aMatrix, TRectF& aRect,
                            const TSVGControlElementEvent& onControl) {
  // Every public entry starts a fresh generation, so the open stack and the placement limit apply
  // only within that call.
  TControlGeneration generation{onControl, {}, 0};
  // The starting hidden state is taken from the control as it stands.
  PlaceControl(element, control, aMatrix, aRect, generation, control && control->isHidden());
}

void GenerateMarkerControls(TSVGMarker* marker, QWidget* control, TPointF p, const TSVGControlElementEvent& onControl,
                            const TRectF& aRect, const TMatrix& aMatrix, float strokeWidth, float angle) {
  TControlGeneration generation{onControl, {}, 0};
  MarkerControls(marker, control, p, aRect, aMatrix, strokeWidth, angle, generation, control && control->isHidden());
}

void AddPathMarkersToPath(TSVGGraphicElement* element, QWidget* control, const TVQPathData& data,
                          const TSVGControlElementEvent& onControl, const TRectF& aRect, const TMatrix& aMatrix) {
  // Fewer than two commands give no vertices to mark.
  if (!element || data.Count() < 2) return;
  TControlGeneration generation{onControl, {}, 0};
  VertexMarkerControls(element, control, PathMarkerVertices(data), aRect, aMatrix, generation,
                       control && control->isHidden());
}

void AddPointsMarkersToPath(TSVGGraphicElement* element, QWidget* control, const TVQPoints& points,
                            const TSVGControlElementEvent& onControl, const TRectF& aRect, const TMatrix& aMatrix) {
  // Fewer than two points give no vertices to mark.
  if (!element || points.size() < 2) return;
  TControlGeneration generation{onControl, {}, 0};
  VertexMarkerControls(element, control, PointMarkerVertices(points), aRect, aMatrix, generation,
                       control && control->isHidden());
}

QWidget* GenerateSVGElementControls(TSVGElement* element, QWidget* parent, const TMatrix& aMatrix,
                                    const TSVGControlElementEvent& onControl, const TRectF& aRect) {
  TControlGeneration generation{onControl, {}, 0};
  // The root begins unhidden; hiding then propagates from whichever elements are not drawn.
  return GenerateControlsOf(element, parent, aMatrix, aRect, generation, false);
}
