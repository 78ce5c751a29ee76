// Gradient elements made from a plain gradient description.
#include <memory>

#include "svg/document/vqsvggradient.h"

// Copies a TVQGPGradient into this element; any other source goes to the base Assign. The stops
// are rebuilt from the gradient's points in their order, with bounding-box units and with geometry
// from the subclass's AssignGeometry.
void TSVGCustomGradient::Assign(const TObject* source) {
  const auto* gradient = dynamic_cast<const TVQGPGradient*>(source);
  if (!gradient) {
    TSVGGraphicElement::Assign(source);
    return;
  }
  // BeginUpdate is matched by EndUpdate on both the normal and the exception path, so the rebuild
  // counts as one change and a throw still closes the update before it is rethrown.
  BeginUpdate();
  try {
    Clear();
    SetUnits(csuObjectBoundingBox);
    AssignGeometry(gradient);
    const TVQGPGradientPoints* points = gradient->Points();
    for (int i = 0; i < points->Count(); ++i) {
      auto stop = std::make_unique<TSVGGradientStop>(GetOwner());
      // The stop is released only after AddItem returns, so a throw from AddItem still frees it.
      AddItem(stop.get());
      TSVGGradientStop* s = stop.release();
      s->SetOffset(points->GetPoint(i)->GetOffset());
      s->StopBrush()->SetColor(points->GetPoint(i)->GetColor());
      s->StopBrush()->SetKind(bkSolid);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSVGLinearGradient::AssignGeometry(const TVQGPGradient* gradient) {
  const TPointF start = gradient->GetStartPosition()->GetPoint();
  const TPointF stop = gradient->GetStopPosition()->GetPoint();
  FX1->Initialize(start.X, false, suNone);
  FY1->Initialize(start.Y, false, suNone);
  FX2->Initialize(stop.X, false, suNone);
  FY2->Initialize(stop.Y, false, suNone);
}

void TSVGRadialGradient::AssignGeometry(const TVQGPGradient* gradient) {
  const TVQTransform* t = gradient->GetRadialTransform();
  const TPointF centre = t->GetRotationCenter()->GetPoint();
  // Centre and focus both take the rotation centre, and the focus flags are then cleared, so the
  // focus counts as unspecified.
  for (TSVGLength* l : {FFocalX.get(), FX.get()}) l->Initialize(centre.X, false, suNone);
  for (TSVGLength* l : {FFocalY.get(), FY.get()}) l->Initialize(centre.Y, false, suNone);
  // The radius is half the transform's x scale: a scale of 200 gives 100.
  FWidth->Initialize(t->GetScale()->GetX() / 2, false, suNone);
  FFocalXSpecified = FFocalYSpecified = false;
}
