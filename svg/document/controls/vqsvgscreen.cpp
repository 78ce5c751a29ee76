/*
 * Paints the document over an opaque background in the chosen colour, with alpha forced to full.
 * Both the cached bitmap render and the direct paint clear to that colour first, and an absent or
 * empty root leaves only the background. Hit tests fold the point into one tile of the wrap
 * rectangle and use the same placement matrix as drawing.
 */
#include "svg/document/controls/vqsvgscreen.h"

#include <QResizeEvent>

#include "svg/document/vqsvgviewbox.h"
#include "svg/document/vqsvgxmlutils.h"

TVQSVGScreen::TVQSVGScreen(QWidget* AOwner) : TVQSVGImage(AOwner) {
  // Tells Qt that each paint covers the whole widget, which holds because PaintControl always
  // clears first.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  SetInterceptMouse(true);
}

void TVQSVGScreen::SetColor(TVQGPColor value) {
  if (value == FColor) return;
  FColor = value;
  PictureChanged(false);
}

void TVQSVGScreen::resizeEvent(QResizeEvent* event) {
  FResized = true;
  TVQSVGImage::resizeEvent(event);
}

void TVQSVGScreen::RenderBitmap(TVQGPBitmap* bitmap) {
  {
    std::unique_ptr<TVQGPCanvas> canvas(new TVQGPCanvas(bitmap));
    canvas->Clear(OpaqueColor());
  }
  DrawSVGToBitmap(bitmap, FSVGRoot, 2, false, FDrawElementInPlace);
}

void TVQSVGScreen::PaintControl() {
  std::unique_ptr<TVQGPCanvas> canvas(CreateGdiPCanvas());
  FResized = false;
  canvas->Clear(OpaqueColor());
  if (!FSVGRoot) return;
  const TRectF bounds = FSVGRoot->GetBoundsRect(IdentityMatrix);
  // Zero or negative extents, or NaN bounds, which fail both tests, stop after the clear.
  if (!(bounds.Right - bounds.Left > 0) || !(bounds.Bottom - bounds.Top > 0)) return;
  canvas.reset();
  TVQSVGImage::PaintControl();
}

TSVGElement* TVQSVGScreen::ElementAt(TPointF pt) {
  if (!FSVGRoot) return nullptr;
  const TRectF r = WrapRect();
  pt = FoldIntoTile(pt, r);
  std::unique_ptr<TVQGPCanvas> canvas(CreateGdiPCanvas());
  canvas->SetMatrix(GetAbsoluteMatrix());
  const TMatrix m = SVGPlacementMatrix(FSVGRoot, r, FDrawElementInPlace);
  return FSVGRoot->ElementAtPos(m, canvas.get(), FindOptions, r, pt);
}
