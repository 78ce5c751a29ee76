/*
 * Turns the presentation of a graphic element into widget state: the element's cursor number
 * becomes a Qt cursor shape, its visibility comes from ShouldDraw, and a shape control also
 * receives opacity, fill and stroke, with a brush or pen opacity below 1 folded into the colour's
 * alpha.
 */
#include "svg/document/controls/vqsvgcontrolexport.h"

#include <cmath>

#include "svg/graphics/controls/vqshapes.h"

// Any number not listed gives the arrow cursor; four numbers share the size-all shape.
Qt::CursorShape SVGCursorShape(std::int16_t cursor) {
  switch (cursor) {
    case -21:
      return Qt::PointingHandCursor;
    case -3:
      return Qt::CrossCursor;
    case -4:
      return Qt::IBeamCursor;
    case -11:
      return Qt::WaitCursor;
    case -20:
      return Qt::WhatsThisCursor;
    case -6:
    case -7:
    case -8:
    case -9:
      return Qt::SizeAllCursor;
    default:
      return Qt::ArrowCursor;
  }
}

namespace {

TVQGPColor WithOpacity(TVQGPColor color, float opacity) {
  // An opacity of 1 or more, or NaN, keeps the colour as it is. Otherwise, e.g. 0.5 gives
  // lround(127.5) = 128, so alpha 0x80 replaces the colour's own alpha; negatives count as 0.
  if (!(opacity < 1)) return color;
  const auto alpha = static_cast<TVQGPColor>(std::lround(std::max(0.0f, opacity) * 255));
  return (color & 0x00FFFFFFu) | (alpha << 24);
}

}  // namespace

void AssignSVGElementToControl(TSVGGraphicElement* element, QWidget* control) {
  if (!element || !control) return;
  control->setVisible(element->ShouldDraw());
  control->setCursor(SVGCursorShape(element->GetCursor()));
  auto* shape = dynamic_cast<TVQGPShape*>(control);
  if (!shape) return;
  shape->SetOpacity(element->GetOpacity());
  shape->SetClipChildren(false);
  TSVGBrush* brush = element->Brush();
  TSVGPen* pen = element->Pen();
  shape->SetFill(brush);
  shape->SetStroke(pen);
  // The colours are overridden only after SetFill and SetStroke, which would otherwise set them
  // again.
  if (brush->GetOpacity() < 1) shape->GetFill()->SetColor(WithOpacity(brush->GetColor(), brush->GetOpacity()));
  if (pen->GetOpacity() < 1) shape->GetStroke()->SetColor(WithOpacity(pen->GetColor(), pen->GetOpacity()));
}
