/*
 * Connects the generated controls to rendering. The image control turns the element's bitmap into
 * a platform pixmap. The text control keeps its own clone of a text element and draws it during
 * the shape's paint, combining its text matrix with the paint matrix.
 */
#include "svg/document/controls/vqsvggeneratedcontrols.h"

#include <QImage>
#include <QPixmap>

#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdipimage.h"

// ---- TVQSVG_Image -------------------------------------------------------------------------------------

TVQSVG_Image::TVQSVG_Image(QWidget* AOwner) : QLabel(AOwner) { setScaledContents(true); }

void TVQSVG_Image::SetPicture(TVQGPBitmap* bitmap) {
  // A missing bitmap or one with a zero side gives an empty pixmap instead of being converted.
  if (!bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0) {
    setPixmap(QPixmap());
    return;
  }
  setPixmap(QPixmap::fromImage(BitmapToQImage(bitmap)));
}

// ---- TVQSVGText ---------------------------------------------------------------------------------------

TVQSVGText::~TVQSVGText() = default;

void TVQSVGText::SetSVGText(const TSVGGraphicElement* value) {
  // A clone that is not a graphic element leaves the control without a copy.
  FSVGText.reset(value ? dynamic_cast<TSVGGraphicElement*>(value->Clone(nullptr)) : nullptr);
  update();
}

void TVQSVGText::SetTextMatrix(const TMatrix& value) {
  FTextMatrix = value;
  update();
}

void TVQSVGText::PaintShape(TVQGPCanvas* canvas, const TMatrix& matrix, float opacity) {
  if (!FSVGText) return;
  const TRectF bounds{0, 0, static_cast<float>(width()), static_cast<float>(height())};
  // The state is restored on both the normal and the exceptional path, so whatever the draw
  // changes on the canvas is undone before the next shape paints.
  TVQGPCanvasSaveState* state = canvas->SaveState();
  try {
    FSVGText->Draw(MatrixMultiply(FTextMatrix, matrix), canvas, bounds);
  } catch (...) {
    canvas->RestoreState(state);
    throw;
  }
  canvas->RestoreState(state);
}
