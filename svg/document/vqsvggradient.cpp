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
  explicit THoldChange(TNotifyEvent& event) : FEvent(event), FSaved(std::move(event)) { FEvent = nullptr; }
  ~THoldChange() { FEvent = std::move(FSaved); }
  THoldChange(const THoldChange&) = delete;
  THoldChange& operator=(const THoldChange&) = delete;

 private:
  TNotifyEvent& FEvent;
  TNotifyEvent FSaved;
};

UString NumberFormatOf(const TSVGElement* e) {
  if (const auto* doc = dynamic_cast<const TSVGDocument*>(e->GetOwner())) return doc->GetFormatStr();
  return u"0.###";
}

void ReadFraction(const IVQSVGAttributeSource& src, const UString& name, TSVGLength* length) {
  ReadLength(src, name, length, 1, 0);
}

void WriteLength(const TSVGElement* e, TSVGXMLNode* node, const UString& name, const TSVGLength* length,
                 bool omit) {
  WriteAttribute(node, name, FormatSVGLengthValue(length, NumberFormatOf(e), 100, 0), omit, true);
}

// x as a fraction of the range starting at `start` with `size`; 1 for an empty range.
float FractionOf(float x, float start, float size) { return size == 0 ? 1 : (x - start) / size; }

float Width(const TRectF& r) { return r.Right - r.Left; }
float Height(const TRectF& r) { return r.Bottom - r.Top; }

// A coordinate of a radial gradient: a percentage or a value in (0, 1] is a fraction of the box.
float Resolve(const TSVGLength* l, float start, float size) {
  const float v = l->GetValue();
  if (l->GetIsPercent() || (v > 0 && v <= 1)) return start + size * v;
  return v;
}

}  // namespace

void RegisterSVGGradientClasses() {
  RegisterSVGElementClass(etLinearGradient, u"TSVGLinearGradient",
                          [](TSVGElement* o) { return new TSVGLinearGradient(o); });
  RegisterSVGElementClass(etRadialGradient, u"TSVGRadialGradient",
                          [](TSVGElement* o) { return new TSVGRadialGradient(o); });
  RegisterSVGElementClass(etGradientStop, u"TSVGGradientStop", [](TSVGElement* o) { return new TSVGGradientStop(o); });
}

extern const bool SVGGradientClassesRegistered;
const bool SVGGradientClassesRegistered = [] {
  RegisterSVGGradientClasses();
  return true;
}();

// ---- common gradient ------------------------------------------------------------------------------------

TSVGElementTypes TSVGCustomGradient::ChildSVGTypes() const {
  return SVGElementTypes({etGradientStop, etDesc, etTitle, etMetadata});
}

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

void TSVGCustomGradient::SetUnits(TSVGCoordinateSystemUnit value) {
  if (value == FUnits) return;
  FUnits = value;
  DoChange(this);
}

void TSVGCustomGradient::ChildNotify() { MarkPaints(); }

void TSVGCustomGradient::Clear() {
  TSVGGraphicElement::Clear();
  FReference.clear();
  FSpread = gsPad;
  FUnits = csuObjectBoundingBox;
  MarkPaints();
}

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
  ReadReference(node, u"href", FReference, FReference, u"xlink");
  FUnits = ParseCoordinateSystemUnit(ReadAttributeText(node, u"gradientUnits"), FUnits);
  FSpread = ParseGradientSpread(ReadAttributeText(node, u"spreadMethod"), FSpread);
  MarkPaints();
}

void TSVGCustomGradient::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  if (!IsIdentityMatrix(FMatrix)) {
    WriteAttribute(node, u"transform", UString(), true, true);
    WriteAttribute(node, u"gradientTransform", MatrixToSVGTransform(FMatrix));
  }
  WriteAttribute(node, u"gradientUnits", UString(SVGCoordinateSystemUnitNames[FUnits]),
                 FUnits != csuUserSpaceOnUse, true);
  WriteAttribute(node, u"xlink:href", u"#" + FReference, FReference.empty(), true);
  WriteAttribute(node, u"spreadMethod", UString(SVGGradientSpreadNames[FSpread]), FSpread == gsPad || FSpread == gsNone,
                 true);
}

int TSVGCustomGradient::AddChildFromXML(const TSVGXMLNode* node) {
  if (node->IsElement() && node->LocalName() == u"stop") {
    auto stop = std::make_unique<TSVGGradientStop>(GetOwner());
    const int index = AddItem(stop.get());
    stop.release();
    MarkPaints();
    return index;
  }
  return TSVGGraphicElement::AddChildFromXML(node);
}

TSVGCustomGradient* TSVGCustomGradient::ReferencedGradient() const {
  if (FReference.empty() || !GetOwner()) return nullptr;
  TSVGElementTable* table = GetOwner()->GetAllItems();
  TSVGElement* found = nullptr;
  if (!table || !table->TryGetValue(FReference, found)) return nullptr;
  return dynamic_cast<TSVGCustomGradient*>(found);
}

void TSVGCustomGradient::FillGradientPoints(TVQGPGradientPoints* points, int step) {
  std::vector<const TSVGCustomGradient*> visited;
  CollectPoints(points, step, visited);
}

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
  points->BeginUpdate();
  try {
    points->Clear();
    if (ItemCount() > 0) {
      float last = AddStops(points, false, step);
      if (FSpread == gsReflect || FSpread == gsRepeat) {
        int d = step;
        if (step > 0) {
          while (last < 1) {
            if (FSpread == gsReflect) d = -d;
            const float before = last;
            last = AddStops(points, true, d);
            if (last <= before) break;  // stops without any distance never reach the end
          }
        }
        // Radial stops are collected from the outside in; their repeat passes would only move
        // away from 0, so a radial gradient is painted padded.
      }
    }
  } catch (...) {
    points->EndUpdate();
    throw;
  }
  points->EndUpdate();
}

float TSVGCustomGradient::AddStops(TVQGPGradientPoints* points, bool repeat, int step) {
  float last = points->Count() > 0 ? points->GetPoint(points->Count() - 1)->GetOffset() : 0;
  const int n = ItemCount();
  bool first = true;
  float previousStop = 0;
  for (int k = 0; k < n; ++k) {
    const int i = step > 0 ? k : n - 1 - k;
    auto* stop = dynamic_cast<TSVGGradientStop*>(Item(i));
    if (!stop) continue;
    float offset;
    if (!repeat)
      offset = stop->GetOffset();
    else if (first)
      offset = last + 0.0001f;
    else
      offset = last + std::fabs(stop->GetOffset() - previousStop);
    previousStop = stop->GetOffset();
    first = false;
    TVQGPGradientPoint* p = points->Add();
    p->SetOffset(offset);
    p->SetColor(stop->GetStopBrush()->GetColor());
    last = offset;
    if (repeat && offset >= 1) break;
  }
  return last;
}

std::unique_ptr<TVQGPGradient> TSVGCustomGradient::GetGradient(const TMatrix& aMatrix, const TRectF& boundingRect,
                                                               const TRectF& viewportRect) {
  auto g = std::make_unique<TVQGPGradient>();
  g->Assign(GetBrush(aMatrix, boundingRect, viewportRect)->GetGradient());
  return g;
}

// ---- linear gradient ------------------------------------------------------------------------------------

TSVGLinearGradient::TSVGLinearGradient(TSVGElement* aOwner)
    : TSVGCustomGradient(aOwner),
      FX1(std::make_unique<TSVGLength>(0, false, suNone)),
      FY1(std::make_unique<TSVGLength>(0, false, suNone)),
      FX2(std::make_unique<TSVGLength>(1, false, suNone)),
      FY2(std::make_unique<TSVGLength>(0, false, suNone)) {}

void TSVGLinearGradient::Clear() {
  TSVGCustomGradient::Clear();
  FX1->Initialize(0, false, suNone);
  FY1->Initialize(0, false, suNone);
  FX2->Initialize(1, false, suNone);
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
  WriteLength(this, node, u"x1", FX1.get(), compact && FX1->GetRaw() == 0);
  WriteLength(this, node, u"y1", FY1.get(), compact && FY1->GetRaw() == 0);
  WriteLength(this, node, u"x2", FX2.get(), compact && FX2->GetRaw() == 1);
  WriteLength(this, node, u"y2", FY2.get(), compact && FY2->GetRaw() == 0);
}

TSVGBrush* TSVGLinearGradient::GetBrush(const TMatrix& aMatrix, const TRectF& boundingRect,
                                        const TRectF& viewportRect) {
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
  TSVGBrush* brush = GetBrush(aMatrix, boundingRect, viewportRect);
  {
    THoldChange hold(brush->OnChange);
    brush->GetGradient()->GetStartPosition()->SetPoint({FX1->GetValue(), FY1->GetValue()});
    brush->GetGradient()->GetStopPosition()->SetPoint({FX2->GetValue(), FY2->GetValue()});
  }
  std::unique_ptr<TVQGPGradient> g = TSVGCustomGradient::GetGradient(aMatrix, boundingRect, viewportRect);
  const TRectF& B = boundingRect;
  if (Width(B) == 0 || Height(B) == 0) return g;
  THoldChange hold(g->OnChanged);
  TPointF s = TransformPoint(g->GetStartPosition()->GetPoint(), FMatrix);
  TPointF e = TransformPoint(g->GetStopPosition()->GetPoint(), FMatrix);
  if (GetUnits() == csuUserSpaceOnUse) {
    s = TransformPoint(s, aMatrix);
    e = TransformPoint(e, aMatrix);
    const TPointF a = TransformPoint({B.Left, B.Top}, aMatrix), b = TransformPoint({B.Right, B.Bottom}, aMatrix);
    const TRectF R{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
    s = {FractionOf(s.X, R.Left, Width(R)), FractionOf(s.Y, R.Top, Height(R))};
    e = {FractionOf(e.X, R.Left, Width(R)), FractionOf(e.Y, R.Top, Height(R))};
  }
  g->GetStartPosition()->SetPoint(s);
  g->GetStopPosition()->SetPoint(e);
  return g;
}

// ---- radial gradient ------------------------------------------------------------------------------------

TSVGRadialGradient::TSVGRadialGradient(TSVGElement* aOwner)
    : TSVGCustomGradient(aOwner),
      FFocalX(std::make_unique<TSVGLength>(0, false, suNone)),
      FFocalY(std::make_unique<TSVGLength>(0, false, suNone)) {
  ResetGeometry();
}

void TSVGRadialGradient::ResetGeometry() {
  for (TSVGLength* l : {FX.get(), FY.get(), FWidth.get(), FHeight.get()}) l->Initialize(0.5f, true, suNone);
}

void TSVGRadialGradient::Clear() {
  TSVGCustomGradient::Clear();
  ResetGeometry();
  FFocalX->Clear();
  FFocalY->Clear();
  FFocalXSpecified = FFocalYSpecified = false;
}

void TSVGRadialGradient::AssignProperties(const TSVGElement* source) {
  TSVGCustomGradient::AssignProperties(source);
  if (const auto* g = dynamic_cast<const TSVGRadialGradient*>(source)) {
    FFocalX->Assign(g->FFocalX.get());
    FFocalY->Assign(g->FFocalY.get());
    FFocalXSpecified = g->FFocalXSpecified;
    FFocalYSpecified = g->FFocalYSpecified;
  }
}

void TSVGRadialGradient::ReadAttributes(const TSVGXMLNode* node) {
  TSVGCustomGradient::ReadAttributes(node);
  const TSVGXMLAttributeSource src(node);
  const std::pair<const char16_t*, TSVGLength*> geometry[] = {{u"cx", FX.get()}, {u"cy", FY.get()}, {u"r", FWidth.get()}};
  for (const auto& [name, length] : geometry) {
    length->Initialize(0.5f, true, suNone);
    ReadFraction(src, name, length);
  }
  FHeight->Assign(FWidth.get());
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
  std::unique_ptr<TVQGPGradient> g = TSVGCustomGradient::GetGradient(aMatrix, boundingRect, viewportRect);
  THoldChange hold(g->OnChanged);
  const TRectF& B = boundingRect;
  const float w = Width(B), h = Height(B);
  const TMatrix& T = FMatrix;
  TVQTransform* rt = g->GetRadialTransform();
  auto fraction = [&](TPointF p) { return TPointF{FractionOf(p.X, B.Left, w), FractionOf(p.Y, B.Top, h)}; };

  const TPointF centre = fraction(TransformPoint({Resolve(FX.get(), B.Left, w), Resolve(FY.get(), B.Top, h)}, T));
  rt->GetRotationCenter()->SetPoint(centre);
  if (FFocalXSpecified || FFocalYSpecified) {
    const float fx = FFocalXSpecified ? Resolve(FFocalX.get(), B.Left, w) : B.Left + w / 2;
    const float fy = FFocalYSpecified ? Resolve(FFocalY.get(), B.Top, h) : B.Top + h / 2;
    const TPointF focus = fraction(TransformPoint({fx, fy}, T));
    rt->GetPosition()->SetPoint({focus.X - centre.X, focus.Y - centre.Y});
  }
  if (w != 0 && h != 0) {
    const float r = FWidth->GetPixels();
    const bool fractional = FWidth->GetIsPercent() || (r > 0 && r <= 1);
    const TPointF o = TransformPoint({0, 0}, T);
    auto absoluteScale = [&] {
      const TPointF v = TransformPoint({r, 0}, T);
      const float d = std::hypot(v.X - o.X, v.Y - o.Y);
      return TPointF{d / (w / 2), d / (h / 2)};
    };
    TPointF scale;
    if (GetUnits() == csuUserSpaceOnUse) {
      if (FWidth->GetIsPercent()) {
        const TPointF s = TransformPoint({w, h}, T);
        const TPointF v = TransformPoint({r * w, r * h}, T);
        const float sx = std::fabs(s.X - o.X), sy = std::fabs(s.Y - o.Y);
        scale = {sx == 0 ? 1 : std::fabs(v.X - o.X) / (sx / 2), sy == 0 ? 1 : std::fabs(v.Y - o.Y) / (sy / 2)};
      } else {
        scale = absoluteScale();
      }
    } else if (fractional) {
      const TPointF v = TransformPoint({r * w, r * h}, T);
      scale = {std::fabs(v.X - o.X) / (w / 2), std::fabs(v.Y - o.Y) / (h / 2)};
    } else {
      scale = absoluteScale();
    }
    rt->GetScale()->SetPoint(scale);
  }
  return g;
}

// ---- stop -----------------------------------------------------------------------------------------------

TSVGGradientStop::TSVGGradientStop(TSVGElement* aOwner)
    : TSVGGraphicElement(aOwner), FStopBrush(std::make_unique<TSVGBrush>(nullptr, bkSolid, 0xFF000000)) {
  FStopBrush->OnChange = [this](TObject*) {
    FStopBrushChanged = true;
    if (auto* g = dynamic_cast<TSVGCustomGradient*>(GetParent())) g->ChildNotify();
  };
}

TSVGGradientStop::~TSVGGradientStop() { FStopBrush->OnChange = nullptr; }

TSVGElementTypes TSVGGradientStop::ChildSVGTypes() const { return SVGElementTypes({etDesc, etTitle, etMetadata}); }

TSVGBrush* TSVGGradientStop::GetStopBrush() {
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
  try {
    bool flag = inherits->GetProperty(ipStopColor);
    bool none = FStopBrush->GetKind() == bkNone;
    const TVQGPColor c =
        ParseColor(Trim(aStyle->GetStyleProp(ipStopColor)), FStopBrush->GetColor(), none, GetColor(), flag);
    FStopBrush->SetColor(c);
    FStopBrush->SetKind(none ? bkNone : bkSolid);
    inherits->SetProperty(ipStopColor, flag);
  } catch (const Exception&) {
  }
  try {
    bool flag = inherits->GetProperty(ipStopOpacity);
    FStopBrush->SetOpacity(ParseNumberValue(Trim(aStyle->GetStyleProp(ipStopOpacity)), flag, FStopBrush->GetOpacity()));
    inherits->SetProperty(ipStopOpacity, flag);
  } catch (const Exception&) {
  }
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
    FStopBrush->SetOpacity(s->FStopBrush->GetOpacity());
    FStopBrushChanged = true;
  }
}

void TSVGGradientStop::ReadAttributes(const TSVGXMLNode* node) {
  TSVGGraphicElement::ReadAttributes(node);
  FX->Clear();
  bool inherit = false;
  ReadStyleLength(TSVGXMLAttributeSource(node), u"offset", FX.get(), inherit, 1, 0);
}

void TSVGGradientStop::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  const bool compact = GetOptions().test(soCompactExport);
  WriteLength(this, node, u"offset", FX.get(), compact && FX->GetRaw() == 0);
  UString color = FStopBrush->GetKind() == bkNone ? UString(u"none") : ColorToSVGText(FStopBrush->GetColor() | 0xFF000000u);
  WriteAttribute(node, u"stop-color", color, color == u"#000000" && compact, true);
  const float opacity = FStopBrush->GetOpacity();
  WriteAttribute(node, u"stop-opacity", FormatSVGNumbers({opacity}, NumberFormatOf(this), u" "), opacity == 1, true);
}
