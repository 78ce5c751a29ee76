// The opaque variant of the image control: the document on the control's background colour,
// with painting events around the picture.
#pragma once

#include "svg/document/controls/vqsvgimage.h"

class TVQSVGScreen : public TVQSVGImage {
 public:
  explicit TVQSVGScreen(QWidget* AOwner = nullptr);

  // The background; drawn opaque whatever its alpha.
  TVQGPColor GetColor() const { return FColor; }
  void SetColor(TVQGPColor value);
  // Hit tests on the document as drawn into the control, for clicks and cursor tracking alike.
  TSVGElement* ElementAt(TPointF pt) override;

 protected:
  void PaintControl() override;
  void RenderBitmap(TVQGPBitmap* bitmap) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TVQGPColor OpaqueColor() const { return FColor | 0xFF000000u; }
  TVQGPColor FColor = 0xFFFFFFFF;
  bool FResized = false;
};
