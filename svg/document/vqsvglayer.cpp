// Group opacity: the children of a translucent element are drawn into a layer first, so that they
// cover each other as if opaque, and the layer is laid on with the element's opacity.
#include "svg/document/vqsvggraphic.h"

#include "svg/document/vqsvgdocument.h"

namespace {

// Upper bound of a layer's pixel count; larger canvases draw without a layer.
constexpr long long kMaxLayerPixels = 16LL * 1024 * 1024;

bool HasGraphicChild(const TSVGElement* e) {
  for (int i = 0; i < e->ItemCount(); ++i)
    if (dynamic_cast<const TSVGGraphicElement*>(e->Item(i))) return true;
  return false;
}

// The top document of an element (itself for a top document); nil without one.
TSVGDocument* OwnerRoot(TSVGElement* e) {
  auto* doc = dynamic_cast<TSVGDocument*>(e->GetOwner() ? e->GetOwner() : e);
  return doc ? doc->RootDocument() : nullptr;
}

}  // namespace

bool TSVGGraphicElement::DrawOpacityLayer(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  // 1. needed only for a translucent element with children, on a canvas with an image
  const float opacity = GetOpacity();
  if (!(opacity > 0 && opacity < 1) || !HasGraphicChild(this)) return false;
  const TSize size = canvas->TargetSize();
  if (size.cx <= 0 || size.cy <= 0 || static_cast<long long>(size.cx) * size.cy > kMaxLayerPixels) return false;
  TSVGDocument* doc = OwnerRoot(this);
  if (!doc || !doc->EnterOpacityLayer()) return false;
  // 2. the content at full strength into a transparent layer under the same world transform
  TVQGPBitmap layer;
  layer.SetSize(static_cast<std::uint32_t>(size.cx), static_cast<std::uint32_t>(size.cy));
  {
    TVQGPCanvas layerCanvas(&layer);
    layerCanvas.Clear(0);
    layerCanvas.SetMatrix(canvas->GetMatrix());
    FInOpacityLayer = true;
    try {
      DrawContent(aMatrix, &layerCanvas, aRect);
    } catch (...) {
      FInOpacityLayer = false;
      doc->LeaveOpacityLayer();
      throw;
    }
    FInOpacityLayer = false;
    doc->LeaveOpacityLayer();
  }
  // 3. the layer onto the canvas, pixel on pixel, with the opacity (the canvas clip still holds)
  const TMatrix world = canvas->GetMatrix();
  const TRectF whole{0, 0, static_cast<float>(size.cx), static_cast<float>(size.cy)};
  canvas->SetMatrix(IdentityMatrix);
  try {
    canvas->DrawImage(&layer, whole, whole, GetAbsoluteOpacity());
  } catch (...) {
    canvas->SetMatrix(world);
    throw;
  }
  canvas->SetMatrix(world);
  return true;
}
