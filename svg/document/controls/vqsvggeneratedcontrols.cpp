#include "svg/document/controls/vqsvggeneratedcontrols.h"

#include <QImage>
#include <QPixmap>

#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdipimage.h"

// ---- TVQSVG_Image -------------------------------------------------------------------------------------

TVQSVG_Image::TVQSVG_Image(QWidget* AOwner) : QLabel(AOwner) { setScaledContents(true); }

void TVQSVG_Image::SetPicture(TVQGPBitmap* bitmap) {
  if (!bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0) {
    setPixmap(QPixmap());
    return;
  }
  TVQGPBitmapData data;
  bitmap->LockBits({0, 0, static_cast<float>(bitmap->GetWidth()), static_cast<float>(bitmap->GetHeight())},
                   1 << ilfRead, {PixelFormat32bppARGB}, data);
  QImage image(static_cast<int>(data.Width), static_cast<int>(data.Height), QImage::Format_ARGB32);
  for (std::uint32_t y = 0; y < data.Height; ++y) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(data.Scan0) +
                                                            static_cast<std::ptrdiff_t>(y) * data.Stride);
    std::copy(src, src + data.Width, reinterpret_cast<std::uint32_t*>(image.scanLine(static_cast<int>(y))));
  }
  bitmap->UnlockBits(data);
  setPixmap(QPixmap::fromImage(image));
}

// ---- TVQSVGText ---------------------------------------------------------------------------------------

TVQSVGText::~TVQSVGText() = default;

void TVQSVGText::SetSVGText(const TSVGGraphicElement* value) {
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
  TVQGPCanvasSaveState* state = canvas->SaveState();
  try {
    FSVGText->Draw(MatrixMultiply(FTextMatrix, matrix), canvas, bounds);
  } catch (...) {
    canvas->RestoreState(state);
    throw;
  }
  canvas->RestoreState(state);
}
