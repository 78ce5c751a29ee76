/*
 * Draws pictures for the layout elements. StretchDrawDib copies a picture stretched, mapped to the
 * shared palette when that palette is not empty. DrawMaskedBitmap turns the mask's black pixels
 * into a clip region with BitmapToRegion and then draws through StretchDrawDib;
 * DrawTransparentBitmap instead turns the mask into an alpha channel and blends. TileOf widens
 * one-pixel strips for background tiles, the size queries pick by the picture's runtime type, and
 * each GDI+ wrapper builds a TGpGraphics on the painter for its one call. Pixel work is done on
 * 32-bit copies, so the pictures passed in stay as they were.
 */
#include "html/model/imagedraw.h"

#include <QList>
#include <QPaintDevice>

#include <algorithm>
#include <vector>

#include "html/model/borders.h"
#include "html/model/colorreduce.h"

namespace {

// Runs gathered before they are united into the region; uniting per batch keeps each QRegion call
// to at most this many rectangles rather than one call per run.
constexpr int kRegionBatch = 2000;
constexpr int kMaxStripTile = 100;
const char16_t* const kNotAnImage = u"Not a TBitmap, TGifImage, TMetafile, or TGpImage";

QColor ToQColor(TColor C) {
  const TColor c = ColorToRGB(C);
  // TColor holds red in its low byte: 0x00FF8000 gives red 0, green 128, blue 255.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// The alpha byte is ignored, so a white mask pixel counts as white whatever its alpha.
bool IsWhite(QRgb P) { return (P & 0x00FFFFFFu) == 0x00FFFFFFu; }

// Draws without smoothing, as a stretched blit does.
void BlitStretched(QPainter& Canvas, const QRect& Dest, const QImage& Source) {
  Canvas.save();
  Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  Canvas.drawImage(Dest, Source, Source.rect());
  Canvas.restore();
}

// The mask in the image's size (a mask of another size is stretched to it).
QImage MaskForImage(const QImage& Mask, const QImage& Image) {
  // The mask is brought to the image's size and to RGB32 so both scanlines can be read as QRgb at
  // the same indices.
  QImage m = Mask.size() == Image.size() ? Mask : Mask.scaled(Image.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return m.convertToFormat(QImage::Format_RGB32);
}

// The tile of a source: a side of 1 pixel is stretched to min(W, 100) resp. min(H, 100).
std::unique_ptr<QImage> TileOf(const QImage& Source, int W, int H) {
  int w = Source.width();
  int h = Source.height();
  // Example: a 1 x 40 strip for a 300-wide area becomes 100 x 40; for a W of 0 the side stays 1
  // through the max.
  if (w == 1) w = std::max(1, std::min(W, kMaxStripTile));
  if (h == 1) h = std::max(1, std::min(H, kMaxStripTile));
  const QImage::Format format = Source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  auto tile = std::make_unique<QImage>(w, h, format);
  // Cleared first, so a null source still gives a tile of the requested size.
  tile->fill(Qt::transparent);
  if (Source.isNull() || tile->isNull()) return tile;
  QPainter p(tile.get());
  // Source mode copies the source's alpha as it is instead of blending it over the cleared pixels.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  BlitStretched(p, QRect(0, 0, w, h), Source);
  return tile;
}

}  // namespace

void StretchDrawDib(QPainter& Canvas, int X, int Y, int W, int H, const QImage* Bitmap) {
  if (Bitmap == nullptr || Bitmap->isNull()) return;
  // Failures in conversion or drawing are swallowed; the caller gets no error.
  try {
    const TPaletteEntries& palette = SharedPalette();
    // An empty palette means no palette screen: the picture's own colours are drawn.
    if (palette.empty()) {
      BlitStretched(Canvas, QRect(X, Y, W, H), *Bitmap);
    } else {
      // a palette screen shows the picture in the colours of the shared palette
      const QImage mapped = Bitmap->convertToFormat(QImage::Format_Indexed8, QList<QRgb>(palette.begin(), palette.end()),
                                                    Qt::ThresholdDither);
      BlitStretched(Canvas, QRect(X, Y, W, H), mapped);
    }
  } catch (...) {
  }
}

QRegion BitmapToRegion(const QImage& Bitmap, const QTransform& XForm, TColor TransparentColor) {
  QRegion result;
  if (Bitmap.isNull()) return result;
  const QImage work = Bitmap.convertToFormat(QImage::Format_RGB32);
  const TColor t = ColorToRGB(TransparentColor);
  const QRgb transparent = qRgb(static_cast<int>(t & 0xFF), static_cast<int>((t >> 8) & 0xFF), static_cast<int>((t >> 16) & 0xFF));

  // Example with white as TransparentColor: a row W B B W B yields the runs (1, y, 2, 1) and (4,
  // y, 1, 1); a fully transparent row adds nothing.
  std::vector<QRect> rects;
  rects.reserve(100);
  auto flush = [&] {
    if (rects.empty()) return;
    QRegion batch;
    batch.setRects(rects.data(), static_cast<int>(rects.size()));
    // Each batch is mapped on its own; an identity transform skips the mapping.
    result = result.united(XForm.isIdentity() ? batch : XForm.map(batch));
    rects.clear();
  };

  const int width = work.width();
  for (int y = 0; y < work.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(work.constScanLine(y));
    int x = 0;
    while (x < width) {
      while (x < width && (row[x] & 0x00FFFFFFu) == (transparent & 0x00FFFFFFu)) ++x;
      if (x >= width) break;
      const int start = x;
      while (x < width && (row[x] & 0x00FFFFFFu) != (transparent & 0x00FFFFFFu)) ++x;
      rects.emplace_back(start, y, x - start, 1);
      if (static_cast<int>(rects.size()) == kRegionBatch) flush();
    }
  }
  // The last, partly filled batch.
  flush();
  return result;
}

void DrawMaskedBitmap(QPainter& Canvas, int X, int Y, int W, int H, const QImage& Bitmap, const QImage& Mask,
                      int YI, int HI) {
  if (Bitmap.isNull() || HI <= 0 || Bitmap.width() <= 0) return;
  try {
    QImage image = Bitmap;
    QImage mask = Mask;
    // Only rows YI .. YI + HI - 1 of both picture and mask: YI 10 and HI 20 take rows 10 to 29.
    if (HI != Bitmap.height()) {
      image = Bitmap.copy(0, YI, Bitmap.width(), HI);
      mask = Mask.copy(0, YI, Mask.width(), HI);
    }
    // transparent pixels white (on our own copy: the caller's picture stays as it is)
    image = image.convertToFormat(QImage::Format_RGB32);
    mask = MaskForImage(mask, image);
    for (int y = 0; y < image.height(); ++y) {
      auto* px = reinterpret_cast<QRgb*>(image.scanLine(y));
      const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) px[x] |= m[x];
    }

    // Maps mask pixels to canvas pixels: a 50-wide picture drawn 100 wide scales x by 2, so a run
    // at x 10 lands at X + 20.
    const QTransform xform(static_cast<double>(W) / Bitmap.width(), 0, 0, static_cast<double>(H) / HI, X, Y);
    // White mask pixels are transparent, so the region covers the opaque ones; with none there is
    // nothing to draw.
    const QRegion opaque = BitmapToRegion(mask, xform, 0xFFFFFF);
    if (opaque.isEmpty()) return;

    Canvas.save();
    try {
      // Intersected with any clip the caller set, so the picture stays inside it; the restore
      // below gives the old clip back.
      Canvas.setClipRegion(opaque, Canvas.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
      StretchDrawDib(Canvas, X, Y, W, H, &image);
    } catch (...) {
    }
    Canvas.restore();
  } catch (...) {
  }
}

void DrawTransparentBitmap(QPainter& DC, const QImage& Image, const QImage& Mask, int X, int Y, int W, int H) {
  const QPaintDevice* device = DC.device();
  if (device == nullptr || device->depth() == 1 || Image.isNull()) return;
  // Opaque where the mask is black: the target keeps its pixels where the mask is white.
  QImage composed = Image.convertToFormat(QImage::Format_ARGB32);
  const QImage mask = MaskForImage(Mask, composed);
  for (int y = 0; y < composed.height(); ++y) {
    auto* px = reinterpret_cast<QRgb*>(composed.scanLine(y));
    const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    // A white mask pixel becomes fully transparent (0); any other pixel gets alpha 255, so
    // source-over replaces the target there.
    for (int x = 0; x < composed.width(); ++x) px[x] = IsWhite(m[x]) ? 0u : (px[x] | 0xFF000000u);
  }
  DC.save();
  DC.setCompositionMode(QPainter::CompositionMode_SourceOver);
  BlitStretched(DC, QRect(X, Y, W, H), composed);
  DC.restore();
}

std::unique_ptr<QImage> PrepareTileBitmap(const QImage& Image, int W, int H) { return TileOf(Image, W, H); }

std::unique_ptr<QImage> PrepareTileBitmap(TGpImage& Image, int W, int H) {
  // A GDI+ image is converted to a QImage first and then tiled like any picture.
  const std::unique_ptr<QImage> source = Image.GetTBitmap();
  return TileOf(*source, W, H);
}

int GetAnyImageWidth(const QImage& Image) { return Image.width(); }
int GetAnyImageWidth(TGpImage& Image) { return Image.Width(); }
int GetAnyImageWidth(const TGIFImage& Image) { return Image.Width(); }
int GetAnyImageWidth(TObject* Image) {
  // Tried as GDI+ image, then GIF, then anything that is also a QImage, which a TBitmap is through
  // its other base.
  if (auto* gp = dynamic_cast<TGpImage*>(Image)) return gp->Width();
  if (auto* gif = dynamic_cast<TGIFImage*>(Image)) return gif->Width();
  if (auto* picture = dynamic_cast<QImage*>(Image)) return picture->width();
  throw EGDIPlus(kNotAnImage);
}

int GetAnyImageHeight(const QImage& Image) { return Image.height(); }
int GetAnyImageHeight(TGpImage& Image) { return Image.Height(); }
int GetAnyImageHeight(const TGIFImage& Image) { return Image.Height(); }
int GetAnyImageHeight(TObject* Image) {
  if (auto* gp = dynamic_cast<TGpImage*>(Image)) return gp->Height();
  if (auto* gif = dynamic_cast<TGIFImage*>(Image)) return gif->Height();
  if (auto* picture = dynamic_cast<QImage*>(Image)) return picture->height();
  throw EGDIPlus(kNotAnImage);
}

// ---- GDI+ images ------------------------------------------------------------------------

void DrawGpImage(QPainter& DC, TGpImage& Image, int X, int Y) {
  // The graphics is made outside the try, so failing to create it reaches the caller; only drawing
  // failures are swallowed.
  TGpGraphics graphics(DC);
  try {
    graphics.DrawImage(Image, X, Y, Image.Width(), Image.Height());
  } catch (...) {
  }
}

void DrawGpImagePart(QPainter& DC, TGpImage& Image, int X, int Y, int SrcX, int SrcY, int SrcW, int SrcH) {
  TGpGraphics graphics(DC);
  try {
    graphics.DrawImage(Image, X, Y, SrcX, SrcY, SrcW, SrcH);
  } catch (...) {
  }
}

void StretchDrawGpImage(QPainter& DC, TGpImage& Image, int X, int Y, int W, int H) {
  TGpGraphics graphics(DC);
  try {
    graphics.DrawImage(Image, X, Y, W, H);
  } catch (...) {
  }
}

void StretchDrawGpImageScaled(QPainter& DC, TGpImage& Image, int X, int Y, int W, int H, double ScaleX,
                              double ScaleY) {
  TGpGraphics graphics(DC);
  try {
    // The scale is set before the draw, so it applies to this DrawImage call.
    graphics.ScaleTransform(static_cast<float>(ScaleX), static_cast<float>(ScaleY));
    graphics.DrawImage(Image, X, Y, W, H);
  } catch (...) {
  }
}

void DrawGpImageScaled(QPainter& DC, TGpImage& Image, int X, int Y, double ScaleX, double ScaleY) {
  TGpGraphics graphics(DC);
  try {
    graphics.ScaleTransform(static_cast<float>(ScaleX), static_cast<float>(ScaleY));
    graphics.DrawImage(Image, X, Y, Image.Width(), Image.Height());
  } catch (...) {
  }
}

void DrawGpImageOnBackground(QPainter& Canvas, TGpImage& Image, TColor BkColor, int X, int Y, int W, int H) {
  const int w = Image.Width();
  const int h = Image.Height();
  if (w <= 0 || h <= 0) return;
  QImage flat(w, h, QImage::Format_RGB32);
  // Example: a half-transparent red pixel over a white BkColor becomes pink in flat, and the
  // opaque flat picture is then stretched.
  flat.fill(ToQColor(BkColor));
  {
    QPainter painter(&flat);
    TGpGraphics graphics(painter);
    // The inner scope ends the graphics and the painter on flat before flat is blitted, so its
    // pixels are complete when read.
    graphics.DrawImage(Image, 0, 0, w, h);
  }
  BlitStretched(Canvas, QRect(X, Y, W, H), flat);
}
