// Linear and radial gradients and their stops.
#include "svg/document/vqsvggradient.h"

#include <algorithm>
#include <cmath>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgutils.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// Suspends the change event of an object for one scope.
class THoldChange {
 public:
  // Moves the handler aside and clears it, so changes made inside the scope fire no event; the
  // destructor moves it back. Copies are deleted because a copy would restore the handler a second
  // time.
  explicit THoldChange(TNotifyEvent& event) : FEvent(event), FSaved(std::move(event)) { FEvent = nullptr; }
  ~THoldChange() { FEvent = std::move(FSaved); }
  THoldChange(const THoldChange&) = delete;
  THoldChange& operator=(const THoldChange&) = delete;

 private:
  TNotifyEvent& FEvent;
  TNotifyEvent FSaved;
};

// Uses the format string of the owning document when the owner is a TSVGDocument, otherwise the
// fixed pattern.
UString NumberFormatOf(const TSVGElement* e) {
  if (const auto* doc = dynamic_cast<const TSVGDocument*>(e->GetOwner())) return doc->GetFormatStr();
  return u"0.###";
}

void ReadFraction(const IVQSVGAttributeSource& src, const UString& name, TSVGLength* length) {
  ReadLength(src, name, length, 1, 0);
}

void WriteLength(const TSVGElement* e, TSVGXMLNode* node, const UString& name, const TSVGLength* length,
                 bool omit) {
  // `omit` goes straight to WriteAttribute; the callers compute it from the compact-export option
  // and the default values.
  WriteAttribute(node, name, FormatSVGLengthValue(length, NumberFormatOf(e), 100, 0), omit, true);
}

float Width(const TRectF& r) { return r.Right - r.Left; }
float Height(const TRectF& r) { return r.Bottom - r.Top; }

// The native wrap mode that carries a spread method beyond the ends of the gradient.
TVQGPWrapMode WrapOf(TSVGGradientSpread spread) {
  // gsPad, gsNone and any other spread fall to clamping.
  switch (spread) {
    case gsRepeat:
      return wmTile;
    case gsReflect:
      return wmTileFlipX;
    default:
      return wmClamp;
  }
}

// The unit box of an element's bounds: (0, 0)..(1, 1) onto the bounds.
TMatrix BoundingBoxMatrix(const TRectF& B) {
  // Scales the unit square to the box size, then moves it to the box corner: with bounds (10,
  // 20)..(110, 70) the point (0.5, 0.5) becomes (50, 25), then (60, 45).
  return MatrixMultiply(CreateScaleMatrix(Width(B), Height(B)), CreateTranslationMatrix(B.Left, B.Top));
}

// A gradient coordinate: in bounding-box units a fraction of the box (percentages as well); in
// user space a user-space value, percentages of the viewport's size `extent`.
float SpaceCoordinate(const TSVGLength* l, bool boxUnits, float extent) {
  // Percent lengths keep their fraction in the raw value (100% is 1): 50% of a 400-wide viewport
  // in user space gives 200, while in box units it stays 0.5 and the box matrix scales it.
  if (!l->GetIsPercent()) return l->GetPixels();
  return boxUnits ? l->GetRaw() : l->GetRaw() * extent;
}

}  // namespace

// Binds each element type to its class name and a factory that builds the element under a given
// owner.
void RegisterSVGGradientClasses() {
  RegisterSVGElementClass(etLinearGradient, u"TSVGLinearGradient",
                          [](TSVGElement* o) { return new TSVGLinearGradient(o); });
  RegisterSVGElementClass(etRadialGradient, u"TSVGRadialGradient",
                          [](TSVGElement* o) { return new TSVGRadialGradient(o); });
  RegisterSVGElementClass(etGradientStop, u"TSVGGradientStop", [](TSVGElement* o) { return new TSVGGradientStop(o); });
}

// The extern declaration gives the const object below external linkage; its initializer runs the
// registration during static initialization.
extern const bool SVGGradientClassesRegistered;
const bool SVGGradientClassesRegistered = [] {
  RegisterSVGGradientClasses();
  return true;
}();

// ---- common gradient ------------------------------------------------------------------------------------

TSVGElementTypes TSVGCustomGradient::ChildSVGTypes() const {
  // A gradient holds stops and the descriptive elements only.
  return SVGElementTypes({etGradientStop, etDesc, etTitle, etMetadata});
}

// A changed reference can change which stops are used, so paints are marked before the change
// event fires.
void TSVGCustomGradient::SetReference(const UString& value) {
  if (value == FReference) return;
  FReference = value;
  MarkPaints();
  DoChange(this);
}

void TSVGCustomGradient::SetSpread(TSVGGradientSpread value) {
  if (value == FSpread) return;
  FSpread = value;
  MarkPaints();
  DoChange(this);
}

// Units enter only GetGradient, which computes the geometry on every call; this setter notifies
// without marking paints.
void TSVGCustomGradient::SetUnits(TSVGCoordinateSystemUnit value) {
  if (value == FUnits) return;
  FUnits = value;
  DoChange(this);
}

// Called from a stop's brush change handler, so editing a stop's colour marks this gradient's
// paints.
void TSVGCustomGradient::ChildNotify() { MarkPaints(); }

// Back to the defaults: no reference, pad spread, bounding-box units.
void TSVGCustomGradient::Clear() {
  TSVGGraphicElement::Clear();
  FReference.clear();
  FSpread = gsPad;
  FUnits = csuObjectBoundingBox;
  MarkPaints();
}

// Spread and units are copied straight into the fields, the reference through SetReference, which
// fires a change only when the reference differs.
void TSVGCustomGradient::AssignProperties(const TSVGElement* source) {
  TSVGGraphicElement::AssignProperties(source);
  if (const auto* g = dynamic_cast<const TSVGCustomGradient*>(source)) {
    FSpread = g->FSpread;
    FUnits = g->FUnits;
    SetReference(g->FReference);
  }
  MarkPaints();
}

void TSVGCustomGradient::ReadAttributes(const TSVGXMLNode* node) {
  TSVGGraphicElement::ReadAttributes(node);
  // Only "gradientTransform" places a gradient; a plain "transform" has no effect.
  FMatrix = IdentityMatrix;
  const UString transform = ReadAttributeText(node, u"gradientTransform");
  if (!transform.empty()) ParseTransform(transform, FMatrix);
  // The href is read in the xlink namespace; the current reference is passed as the fallback.
  ReadReference(node, u"href", FReference, FReference, u"xlink");
  // Both parsers receive the current value as their second argument.
  FUnits = ParseCoordinateSystemUnit(ReadAttributeText(node, u"gradientUnits"), FUnits);
  FSpread = ParseGradientSpread(ReadAttributeText(node, u"spreadMethod"), FSpread);
  MarkPaints();
}

void TSVGCustomGradient::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  // Writes the matrix only under gradientTransform; the call for the plain transform passes an
  // empty value with omit set.
  if (!IsIdentityMatrix(FMatrix)) {
    WriteAttribute(node, u"transform", UString(), true, true);
    WriteAttribute(node, u"gradientTransform", MatrixToSVGTransform(FMatrix));
  }
  // Omitted unless user-space units, so the bounding-box default stays implicit.
  WriteAttribute(node, u"gradientUnits", UString(SVGCoordinateSystemUnitNames[FUnits]),
                 FUnits != csuUserSpaceOnUse, true);
  WriteAttribute(node, u"xlink:href", u"#" + FReference, FReference.empty(), true);
  // Pad and none are left out; repeat and reflect are written.
  WriteAttribute(node, u"spreadMethod", UString(SVGGradientSpreadNames[FSpread]), FSpread == gsPad || FSpread == gsNone,
                 true);
}

int TSVGCustomGradient::AddChildFromXML(const TSVGXMLNode* node) {
  if (node->IsElement() && node->LocalName() == u"stop") {
    // The unique_ptr frees the stop if AddItem throws; it is released only once AddItem has taken
    // the stop.
    auto stop = std::make_unique<TSVGGradientStop>(GetOwner());
    const int index = AddItem(stop.get());
    stop.release();
    MarkPaints();
    return index;
  }
  return TSVGGraphicElement::AddChildFromXML(node);
}

TSVGCustomGradient* TSVGCustomGradient::ReferencedGradient() const {
  // Null for an empty reference, no owner, no table, an unknown id or a target that is not a
  // gradient.
  if (FReference.empty() || !GetOwner()) return nullptr;
  TSVGElementTable* table = GetOwner()->GetAllItems();
  TSVGElement* found = nullptr;
  if (!table || !table->TryGetValue(FReference, found)) return nullptr;
  return dynamic_cast<TSVGCustomGradient*>(found);
}

void TSVGCustomGradient::FillGradientPoints(TVQGPGradientPoints* points, int step) {
  // A fresh visited list per fill, so separate fills never share cycle state.
  std::vector<const TSVGCustomGradient*> visited;
  CollectPoints(points, step, visited);
}

// With A referring to B and B to A, neither having stops, A and B are visited; B finds A already
// visited, so it clears the points and adds none.
void TSVGCustomGradient::CollectPoints(TVQGPGradientPoints* points, int step,
                                       std::vector<const TSVGCustomGradient*>& visited) {
  visited.push_back(this);
  if (ItemCount() == 0) {
    // A chain of references is followed until a gradient with stops; a gradient met twice ends it.
    TSVGCustomGradient* ref = ReferencedGradient();
    if (ref && std::find(visited.begin(), visited.end(), ref) == visited.end()) {
      ref->CollectPoints(points, step, visited);
      return;
    }
  }
  // EndUpdate is paired with BeginUpdate on both the normal and the throwing path.
  points->BeginUpdate();
  try {
    points->Clear();
    // The stops cover the gradient line once; the brush repeats or mirrors them beyond its ends.
    if (ItemCount() > 0) AddStops(points, step);
  } catch (...) {
    points->EndUpdate();
    throw;
  }
  points->EndUpdate();
}

void TSVGCustomGradient::AddStops(TVQGPGradientPoints* points, int step) {
  const int n = ItemCount();
  for (int k = 0; k < n; ++k) {
    // With stops at 0, 0.3 and 1, step -1 adds them as 1, 0.3, 0.
    auto* stop = dynamic_cast<TSVGGradientStop*>(Item(step > 0 ? k : n - 1 - k));
    // Descriptive children are skipped; only stops give points.
    if (!stop) continue;
    TVQGPGradientPoint* p = points->Add();
    p->SetOffset(stop->GetOffset());
    p->SetColor(stop->GetStopBrush()->GetColor());
  }
}

std::unique_ptr<TVQGPGradient> TSVGCustomGradient::GetGradient(const TMatrix& aMatrix, const TRectF& boundingRect,
                                                               const TRectF& viewportRect) {
  // The caller owns a copy of the brush's gradient, so the changes callers make to it leave the
  // cached brush alone.
  auto g = std::make_unique<TVQGPGradient>();
  g->Assign(GetBrush(aMatrix, boundingRect, viewportRect)->GetGradient());
  return g;
}

// ---- linear gradient ------------------------------------------------------------------------------------

TSVGLinearGradient::TSVGLinearGradient(TSVGElement* aOwner)
    : TSVGCustomGradient(aOwner),
      FX1(std::make_unique<TSVGLength>(0, false, suNone)),
      FY1(std::make_unique<TSVGLength>(0, false, suNone)),
      FX2(std::make_unique<TSVGLength>(1, true, suNone)),
      FY2(std::make_unique<TSVGLength>(0, false, suNone)) {}

// Defaults x1 = 0, y1 = 0, x2 = 100%, y2 = 0: a horizontal line across the box.
void TSVGLinearGradient::Clear() {
  TSVGCustomGradient::Clear();
  FX1->Initialize(0, false, suNone);
  FY1->Initialize(0, false, suNone);
  FX2->Initialize(1, true, suNone);
  FY2->Initialize(0, false, suNone);
}

void TSVGLinearGradient::AssignProperties(const TSVGElement* source) {
  TSVGCustomGradient::AssignProperties(source);
  if (const auto* g = dynamic_cast<const TSVGLinearGradient*>(source)) {
    FX1->Assign(g->FX1.get());
    FY1->Assign(g->FY1.get());
    FX2->Assign(g->FX2.get());
    FY2->Assign(g->FY2.get());
  }
}

void TSVGLinearGradient::ReadAttributes(const TSVGXMLNode* node) {
  TSVGCustomGradient::ReadAttributes(node);
  const TSVGXMLAttributeSource src(node);
  ReadFraction(src, u"x1", FX1.get());
  ReadFraction(src, u"y1", FY1.get());
  ReadFraction(src, u"x2", FX2.get());
  ReadFraction(src, u"y2", FY2.get());
}

void TSVGLinearGradient::WriteAttributes(TSVGXMLNode* node) {
  TSVGCustomGradient::WriteAttributes(node);
  const bool compact = GetOptions().test(soCompactExport);
  // In compact export a coordinate equal to its default raw value is left out.
  WriteLength(this, node, u"x1", FX1.get(), compact && FX1->GetRaw() == 0);
  WriteLength(this, node, u"y1", FY1.get(), compact && FY1->GetRaw() == 0);
  WriteLength(this, node, u"x2", FX2.get(), compact && FX2->GetRaw() == 1);
  WriteLength(this, node, u"y2", FY2.get(), compact && FY2->GetRaw() == 0);
}

TSVGBrush* TSVGLinearGradient::GetBrush(const TMatrix& aMatrix, const TRectF& boundingRect,
                                        const TRectF& viewportRect) {
  // An unchanged brush is returned as cached; otherwise the style and stops are rebuilt with the
  // brush's change event held, so the rebuild does not report itself.
  if (!BrushChanged()) return TSVGGraphicElement::GetBrush(aMatrix, boundingRect, viewportRect);
  TSVGBrush* brush = FBrush.get();
  THoldChange hold(brush->OnChange);
  TSVGGraphicElement::GetBrush(aMatrix, boundingRect, viewportRect);
  brush->GetGradient()->SetStyle(gsLinear);
  FillGradientPoints(brush->GetGradient()->Points(), +1);
  return brush;
}

std::unique_ptr<TVQGPGradient> TSVGLinearGradient::GetGradient(const TMatrix& aMatrix, const TRectF& boundingRect,
                                                               const TRectF& viewportRect) {
  // Any unit other than userSpaceOnUse counts as bounding-box units.
  const bool box = GetUnits() != csuUserSpaceOnUse;
  const float vw = Width(viewportRect), vh = Height(viewportRect);
  TSVGBrush* brush = GetBrush(aMatrix, boundingRect, viewportRect);
  {
    THoldChange hold(brush->OnChange);
    // Start and stop are set on the shared brush before the base copies it; in user space x2 = 50%
    // with a 400-wide viewport gives 200, in box units it gives 0.5.
    brush->GetGradient()->GetStartPosition()->SetPoint(
        {SpaceCoordinate(FX1.get(), box, vw), SpaceCoordinate(FY1.get(), box, vh)});
    brush->GetGradient()->GetStopPosition()->SetPoint(
        {SpaceCoordinate(FX2.get(), box, vw), SpaceCoordinate(FY2.get(), box, vh)});
  }
  std::unique_ptr<TVQGPGradient> g = TSVGCustomGradient::GetGradient(aMatrix, boundingRect, viewportRect);
  THoldChange hold(g->OnChanged);
  // gradient space: the gradientTransform, then the unit box (bounding-box units), then the element's matrix
  const TMatrix outer = box ? MatrixMultiply(BoundingBoxMatrix(boundingRect), aMatrix) : aMatrix;
  // The gradientTransform comes first, then the outer mapping; the spread selects the wrap mode
  // beyond the ends.
  g->SetSpace(MatrixMultiply(FMatrix, outer), WrapOf(GetSpread()));
  return g;
}

// ---- radial gradient ------------------------------------------------------------------------------------

TSVGRadialGradient::TSVGRadialGradient(TSVGElement* aOwner)
    : TSVGCustomGradient(aOwner),
      FFocalX(std::make_unique<TSVGLength>(0, false, suNone)),
      FFocalY(std::make_unique<TSVGLength>(0, false, suNone)) {
  // Centre and radius start at 50%; the focus lengths start at 0 with no specified flag, so they
  // follow the centre.
  ResetGeometry();
}

void TSVGRadialGradient::ResetGeometry() {
  // FHeight is kept with the other three so the radius holds in both directions.
  for (TSVGLength* l : {FX.get(), FY.get(), FWidth.get(), FHeight.get()}) l->Initialize(0.5f, true, suNone);
}

void TSVGRadialGradient::Clear() {
  TSVGCustomGradient::Clear();
  ResetGeometry();
  FFocalX->Clear();
  FFocalY->Clear();
  // Clearing the flags makes the focus follow the centre again.
  FFocalXSpecified = FFocalYSpecified = false;
}

void TSVGRadialGradient::AssignProperties(const TSVGElement* source) {
  TSVGCustomGradient::AssignProperties(source);
  if (const auto* g = dynamic_cast<const TSVGRadialGradient*>(source)) {
    FFocalX->Assign(g->FFocalX.get());
    FFocalY->Assign(g->FFocalY.get());
    // The flags are copied with the lengths so that "unspecified" survives assignment.
    FFocalXSpecified = g->FFocalXSpecified;
    FFocalYSpecified = g->FFocalYSpecified;
  }
}

void TSVGRadialGradient::ReadAttributes(const TSVGXMLNode* node) {
  TSVGCustomGradient::ReadAttributes(node);
  const TSVGXMLAttributeSource src(node);
  const std::pair<const char16_t*, TSVGLength*> geometry[] = {{u"cx", FX.get()}, {u"cy", FY.get()}, {u"r", FWidth.get()}};
  for (const auto& [name, length] : geometry) {
    // Each of cx, cy and r is reset to 50% first, so a value the read does not set stays at the
    // default.
    length->Initialize(0.5f, true, suNone);
    ReadFraction(src, name, length);
  }
  // A single r attribute sets both extents: the shape is a circle.
  FHeight->Assign(FWidth.get());
  // The flags record whether the attribute was present; GetGradient and WriteAttributes depend on
  // them.
  FFocalXSpecified = node->HasAttribute(u"fx");
  FFocalX->Clear();
  ReadFraction(src, u"fx", FFocalX.get());
  FFocalYSpecified = node->HasAttribute(u"fy");
  FFocalY->Clear();
  ReadFraction(src, u"fy", FFocalY.get());
}

void TSVGRadialGradient::WriteAttributes(TSVGXMLNode* node) {
  TSVGCustomGradient::WriteAttributes(node);
  const bool compact = GetOptions().test(soCompactExport);
  auto isHalf = [](const TSVGLength* l) { return l->GetRaw() == 0.5f; };
  WriteLength(this, node, u"cx", FX.get(), compact && isHalf(FX.get()));
  WriteLength(this, node, u"cy", FY.get(), compact && isHalf(FY.get()));
  WriteLength(this, node, u"r", FWidth.get(), compact && isHalf(FWidth.get()));
  // The focus is written only when the source had it.
  WriteLength(this, node, u"fx", FFocalX.get(), !FFocalXSpecified);
  WriteLength(this, node, u"fy", FFocalY.get(), !FFocalYSpecified);
}

TSVGBrush* TSVGRadialGradient::GetBrush(const TMatrix& aMatrix, const TRectF& boundingRect,
                                        const TRectF& viewportRect) {
  if (!BrushChanged()) return TSVGGraphicElement::GetBrush(aMatrix, boundingRect, viewportRect);
  TSVGBrush* brush = FBrush.get();
  THoldChange hold(brush->OnChange);
  TSVGGraphicElement::GetBrush(aMatrix, boundingRect, viewportRect);
  TVQGPGradient* g = brush->GetGradient();
  g->SetStyle(gsRadial);
  // The native radial brush runs from the boundary (0) to the centre (1).
  FillGradientPoints(g->Points(), -1);
  for (int i = 0; i < g->Points()->Count(); ++i) {
    TVQGPGradientPoint* p = g->Points()->GetPoint(i);
    p->SetOffset(1 - p->GetOffset());
  }
  return brush;
}

std::unique_ptr<TVQGPGradient> TSVGRadialGradient::GetGradient(const TMatrix& aMatrix, const TRectF& boundingRect,
                                                               const TRectF& viewportRect) {
  // The base call reaches this class's GetBrush, so the stops arrive already reversed.
  std::unique_ptr<TVQGPGradient> g = TSVGCustomGradient::GetGradient(aMatrix, boundingRect, viewportRect);
  THoldChange hold(g->OnChanged);
  const bool box = GetUnits() != csuUserSpaceOnUse;
  const float vw = Width(viewportRect), vh = Height(viewportRect);
  const float cx = SpaceCoordinate(FX.get(), box, vw), cy = SpaceCoordinate(FY.get(), box, vh);
  // In user space a percent radius is taken of sqrt((w² + h²) / 2): for a 300 × 400 viewport that
  // is about 353.6, so r = 50% gives about 176.8.
  const float r = SpaceCoordinate(FWidth.get(), box, std::sqrt((vw * vw + vh * vh) / 2));
  // an unspecified focus coordinate is the centre's
  const float fx = FFocalXSpecified ? SpaceCoordinate(FFocalX.get(), box, vw) : cx;
  const float fy = FFocalYSpecified ? SpaceCoordinate(FFocalY.get(), box, vh) : cy;
  TVQTransform* rt = g->GetRadialTransform();
  // The centre is the rotation centre, the radius scales both axes equally, and the position holds
  // the focus as an offset from the centre: cx = 0.5 with fx = 0.7 gives 0.2.
  rt->GetRotationCenter()->SetPoint({cx, cy});
  rt->GetScale()->SetPoint({r, r});
  rt->GetPosition()->SetPoint({fx - cx, fy - cy});
  // Same ordering of spaces as the linear gradient.
  const TMatrix outer = box ? MatrixMultiply(BoundingBoxMatrix(boundingRect), aMatrix) : aMatrix;
  g->SetSpace(MatrixMultiply(FMatrix, outer), WrapOf(GetSpread()));
  return g;
}

// ---- stop -----------------------------------------------------------------------------------------------

TSVGGradientStop::TSVGGradientStop(TSVGElement* aOwner)
    : TSVGGraphicElement(aOwner), FStopBrush(std::make_unique<TSVGBrush>(nullptr, bkSolid, 0xFF000000)) {
  // Marks the cached colour stale and tells the parent gradient, if any, so its paints are
  // rebuilt.
  FStopBrush->OnChange = [this](TObject*) {
    FStopBrushChanged = true;
    if (auto* g = dynamic_cast<TSVGCustomGradient*>(GetParent())) g->ChildNotify();
  };
}

// Clears the handler so the lambda holding `this` cannot run once the stop is gone.
TSVGGradientStop::~TSVGGradientStop() { FStopBrush->OnChange = nullptr; }

TSVGElementTypes TSVGGradientStop::ChildSVGTypes() const { return SVGElementTypes({etDesc, etTitle, etMetadata}); }

TSVGBrush* TSVGGradientStop::GetStopBrush() {
  // Folding runs only when the brush has changed and is not fully opaque; the held event keeps the
  // fold from setting the flag again or notifying the parent.
  if (FStopBrushChanged && FStopBrush->GetOpacity() < 1) {
    THoldChange hold(FStopBrush->OnChange);
    FStopBrush->UpdateColorOpacity();
    FStopBrushChanged = false;
  }
  return FStopBrush.get();
}

void TSVGGradientStop::ApplyStyle(const TSVGStyle* aStyle) {
  TSVGGraphicElement::ApplyStyle(aStyle);
  if (!aStyle) return;
  TSVGStylePropertiesSet* inherits = Inherits();
  // Each property has its own try: a value that fails to parse leaves that property as it was, and
  // the other is still applied.
  try {
    bool flag = inherits->GetProperty(ipStopColor);
    bool none = FStopBrush->GetKind() == bkNone;
    const TVQGPColor c =
        ParseColor(Trim(aStyle->GetStyleProp(ipStopColor)), FStopBrush->GetColor(), none, GetColor(), flag);
    FStopBrush->SetColor(c);
    FStopBrush->SetKind(none ? bkNone : bkSolid);
    // The parser may update the inherit flag, which is stored back for this property.
    inherits->SetProperty(ipStopColor, flag);
  } catch (const Exception&) {
  }
  try {
    bool flag = inherits->GetProperty(ipStopOpacity);
    FStopBrush->SetOpacity(ParseNumberValue(Trim(aStyle->GetStyleProp(ipStopOpacity)), flag, FStopBrush->GetOpacity()));
    inherits->SetProperty(ipStopOpacity, flag);
  } catch (const Exception&) {
  }
  // Always marked stale, so the next GetStopBrush folds the opacity again.
  FStopBrushChanged = true;
}

void TSVGGradientStop::Clear() {
  TSVGGraphicElement::Clear();
  FStopBrush->Clear();
  FStopBrushChanged = true;
}

void TSVGGradientStop::AssignProperties(const TSVGElement* source) {
  TSVGGraphicElement::AssignProperties(source);
  if (const auto* s = dynamic_cast<const TSVGGradientStop*>(source)) {
    FStopBrush->Assign(s->FStopBrush.get());
    // The opacity is set explicitly after the brush assignment.
    FStopBrush->SetOpacity(s->FStopBrush->GetOpacity());
    FStopBrushChanged = true;
  }
}

void TSVGGradientStop::ReadAttributes(const TSVGXMLNode* node) {
  TSVGGraphicElement::ReadAttributes(node);
  FX->Clear();
  bool inherit = false;
  // The offset is kept in the element's X length, which GetOffset and SetOffset use.
  ReadStyleLength(TSVGXMLAttributeSource(node), u"offset", FX.get(), inherit, 1, 0);
}

void TSVGGradientStop::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  const bool compact = GetOptions().test(soCompactExport);
  WriteLength(this, node, u"offset", FX.get(), compact && FX->GetRaw() == 0);
  // The colour is written with full alpha, since the opacity is written on its own as
  // stop-opacity.
  UString color = FStopBrush->GetKind() == bkNone ? UString(u"none") : ColorToSVGText(FStopBrush->GetColor() | 0xFF000000u);
  // In compact export plain black is left out.
  WriteAttribute(node, u"stop-color", color, color == u"#000000" && compact, true);
  const float opacity = FStopBrush->GetOpacity();
  // Full opacity is left out.
  WriteAttribute(node, u"stop-opacity", FormatSVGNumbers({opacity}, NumberFormatOf(this), u" "), opacity == 1, true);
}
