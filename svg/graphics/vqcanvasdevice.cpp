// The canvas on a device context (a widget's or a printer's painter) and the drawing of
// platform pictures.
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstring>

#include "svg/graphics/vqcanvas.h"

TVQGPCanvas::TVQGPCanvas(QPainter* hdc) : FHdc(hdc) { InitCanvas(); }

namespace {

// The picture as a 32-bit ARGB bitmap owned by the canvas; nullptr for an empty picture.
TVQGPBitmap* PictureBitmap(TVQGPCanvas* canvas, const QImage& graphic) {
  if (graphic.isNull() || graphic.width() <= 0 || graphic.height() <= 0) return nullptr;
  const QImage argb = graphic.convertToFormat(QImage::Format_ARGB32);
  auto* bitmap = new TVQGPBitmap(canvas);
  bitmap->SetSize(static_cast<std::uint32_t>(argb.width()), static_cast<std::uint32_t>(argb.height()));
  TVQGPBitmapData data;
  bitmap->LockBits({0, 0, static_cast<float>(argb.width()), static_cast<float>(argb.height())},
                   (1 << ilfRead) | (1 << ilfWrite), {PixelFormat32bppARGB}, data);
  for (int y = 0; y < argb.height(); ++y)
    std::memcpy(static_cast<std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride,
                argb.constScanLine(y), static_cast<std::size_t>(argb.width()) * 4);
  bitmap->UnlockBits(data);
  return bitmap;
}

}  // namespace

void TVQGPCanvas::Draw(int X, int Y, const QImage& graphic, std::uint8_t opacity) {
  std::unique_ptr<TVQGPBitmap> bitmap(PictureBitmap(this, graphic));
  if (bitmap) DrawImage(bitmap.get(), X, Y, opacity / 255.0f);
}

void TVQGPCanvas::Draw(int X, int Y, const QPixmap& graphic, std::uint8_t opacity) {
  Draw(X, Y, graphic.isNull() ? QImage() : graphic.toImage(), opacity);
}

void TVQGPCanvas::StretchDraw(const TRect& rect, const QImage& graphic) {
  std::unique_ptr<TVQGPBitmap> bitmap(PictureBitmap(this, graphic));
  if (bitmap) DrawImage(bitmap.get(), rect, 1);
}

void TVQGPCanvas::StretchDraw(const TRect& rect, const QPixmap& graphic) {
  StretchDraw(rect, graphic.isNull() ? QImage() : graphic.toImage());
}
