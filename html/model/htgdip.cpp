/*
 * Wraps QImage and QPainter in the image, bitmap and graphics classes used for PNG pictures, and
 * counts references to the image support. LoadGdiPlus decides on the first reference whether PNG
 * decoding is available. A TGpGraphics saves its painter's state when made and restores it when
 * destroyed, so each drawing scope leaves the painter as it found it. Stretching a small image
 * goes through DrawSmallImage, which scales an edge-extended copy into a new bitmap without
 * interpolation and then draws that at natural size.
 */
#include "html/model/htgdip.h"

#include <QImageReader>

#include "platform/rtl.h"
#include "platform/streams.h"

namespace {

bool PngSupported() { return QImageReader::supportedImageFormats().contains("png"); }

constexpr int kSmallImageLimit = 10;

}  // namespace

int GdiPlusRefCount = 0;
bool GdiPlusActive = false;
// The default start reports whether the Qt image readers list the png format.
bool (*GdiPlusStartupProc)() = PngSupported;

void LoadGdiPlus() {
  // Only the step from 0 to 1 runs the start procedure; a null procedure counts as a failed start.
  if (GdiPlusRefCount == 0) GdiPlusActive = GdiPlusStartupProc != nullptr && GdiPlusStartupProc();
  ++GdiPlusRefCount;
}

void ReleaseGdiPlus() {
  // Releases beyond the last reference are ignored, so the count never goes below 0.
  if (GdiPlusRefCount <= 0) return;
  --GdiPlusRefCount;
  if (GdiPlusRefCount == 0) GdiPlusActive = false;
}

// ---- TGpImage ---------------------------------------------------------------------------

TGpImage::TGpImage(const UString& Filename, bool TmpFile) {
  if (!FileExists(Filename)) throw EGDIPlus(Format(u"Image file %s not found.", {Filename}));
  QImage loaded;
  if (!loaded.load(QString::fromStdU16String(Filename))) {
    throw EGDIPlus(Format(u"Can't load image file %s.", {Filename}));
  }
  // Each loaded picture is converted to 32-bit ARGB, whatever its file format.
  fHandle = loaded.convertToFormat(QImage::Format_ARGB32);
  if (TmpFile) fFilename = Filename;
}

TGpImage::~TGpImage() {
  if (!fFilename.empty()) DeleteFile(fFilename);
}

int TGpImage::Width() {
  // The size is read on first use; 0 doubles as not yet read.
  if (fWidth == 0) fWidth = fHandle.width();
  return fWidth;
}

int TGpImage::Height() {
  if (fHeight == 0) fHeight = fHandle.height();
  return fHeight;
}

std::unique_ptr<QImage> TGpImage::GetTBitmap() {
  // The target has no alpha channel; the white fill is what makes transparent parts come out
  // white.
  auto bitmap = std::make_unique<QImage>(Width(), Height(), QImage::Format_RGB32);
  bitmap->fill(Qt::white);
  QPainter painter(bitmap.get());
  {
    TGpGraphics graphics(painter);
    graphics.DrawImage(*this, 0, 0, Width(), Height());
  }
  painter.end();
  return bitmap;
}

// ---- TGpBitmap --------------------------------------------------------------------------

TGpBitmap::TGpBitmap(int W, int H) {
  if (W <= 0 || H <= 0) throw EGDIPlus(u"Can't create bitmap");
  fHandle = QImage(W, H, QImage::Format_ARGB32);
  if (fHandle.isNull()) throw EGDIPlus(u"Can't create bitmap");
  // Filling with 0 makes every pixel fully transparent.
  fHandle.fill(0);
}

Cardinal TGpBitmap::GetPixel(int X, int Y) const {
  if (!fHandle.valid(X, Y)) return 0;
  return fHandle.pixel(X, Y);
}

void TGpBitmap::SetPixel(int X, int Y, Cardinal Color) {
  if (fHandle.valid(X, Y)) fHandle.setPixel(X, Y, Color);
}

// ---- TGpGraphics ------------------------------------------------------------------------

TGpGraphics::TGpGraphics(QPainter& Handle) {
  if (!Handle.isActive()) throw EGDIPlus(u"Can't Create Graphics");
  fGraphics = &Handle;
  // Paired with restore in the destructor; mode 0 leaves smoothing on.
  fGraphics->save();
  SetInterpolationMode(0);
}

TGpGraphics::TGpGraphics(TGpImage& Image) {
  if (Image.Handle().isNull()) throw EGDIPlus(u"Can't Create Graphics");
  fOwnPainter = std::make_unique<QPainter>();
  // The painter belongs to this object and is ended in the destructor after the state is restored.
  if (!fOwnPainter->begin(&Image.Handle())) throw EGDIPlus(u"Can't Create Graphics");
  fGraphics = fOwnPainter.get();
  fGraphics->save();
  SetInterpolationMode(0);
}

TGpGraphics::~TGpGraphics() {
  if (fGraphics == nullptr) return;
  fGraphics->restore();
  if (fOwnPainter) fOwnPainter->end();
}

void TGpGraphics::SetInterpolationMode(int Mode) {
  fInterpolationMode = Mode;
  // Only mode 5 turns smoothing off.
  fGraphics->setRenderHint(QPainter::SmoothPixmapTransform, Mode != InterpolationModeNearestNeighbor);
}

void TGpGraphics::DrawImage(TGpImage& Image, int X, int Y) {
  fGraphics->drawImage(QRect(X, Y, Image.Width(), Image.Height()), Image.Handle());
}

void TGpGraphics::DrawImage(TGpImage& Image, int X, int Y, int Width, int Height) {
  const int w = Image.Width();
  const int h = Image.Height();
  // An image of at most 10 pixels in a dimension that is enlarged in that dimension takes the
  // small path: a 1×200 strip drawn at 400×200 does, since 1 ≤ 10 and 400 > 1.
  if ((w <= kSmallImageLimit && Width > w) || (h <= kSmallImageLimit && Height > h)) {
    DrawSmallImage(Image, X, Y, Width, Height);
  } else {
    fGraphics->drawImage(QRect(X, Y, Width, Height), Image.Handle());
  }
}

void TGpGraphics::DrawImage(TGpImage& Image, int x, int y, int srcx, int srcy, int srcwidth, int srcheight) {
  fGraphics->drawImage(QPointF(x, y), Image.Handle(), QRectF(srcx, srcy, srcwidth, srcheight));
}

void TGpGraphics::DrawImage(TGpImage& Image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
  fGraphics->drawImage(QRect(dx, dy, dw, dh), Image.Handle(), QRect(sx, sy, sw, sh));
}

void TGpGraphics::Clear(Cardinal Color) {
  fGraphics->save();
  fGraphics->resetTransform();
  // Source composition replaces pixels, alpha included, instead of blending, and with the
  // transform reset the fill covers the whole device; the window rectangle is used only without a
  // device.
  fGraphics->setCompositionMode(QPainter::CompositionMode_Source);
  QPaintDevice* device = fGraphics->device();
  const QRect all = device != nullptr ? QRect(0, 0, device->width(), device->height()) : fGraphics->window();
  fGraphics->fillRect(all, QColor::fromRgba(Color));
  fGraphics->restore();
}

void TGpGraphics::ScaleTransform(float sx, float sy) { fGraphics->scale(sx, sy); }

void TGpGraphics::DrawSmallImage(TGpImage& Image, int X, int Y, int Width, int Height) {
  const int w = Image.Width();
  const int h = Image.Height();
  // The image with its last column and row repeated once.
  TGpBitmap edged(w + 1, h + 1);
  {
    TGpGraphics g(edged);
    g.DrawImage(Image, 0, 0);
  }
  // The first loop copies the last column into the extra one; the second copies the last row into
  // the extra row, extra column included; the corner is then set from the last original pixel.
  for (int row = 0; row <= h; ++row) edged.SetPixel(w, row, edged.GetPixel(w - 1, row));
  for (int col = 0; col <= w; ++col) edged.SetPixel(col, h, edged.GetPixel(col, h - 1));
  edged.SetPixel(w, h, edged.GetPixel(w - 1, h - 1));
  // Scaled without interpolation.
  TGpBitmap scaled(Width, Height);
  {
    TGpGraphics g(scaled);
    g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    // Only the original w × h area is the source; the extra column and row give sampling at the
    // far edges a copy of the edge pixels rather than transparent ones.
    g.DrawImage(edged, 0, 0, Width, Height, 0, 0, w, h);
  }
  // The scaled bitmap already has the target size, so it is drawn at natural size with this
  // graphics' own settings.
  DrawImage(scaled, X, Y);
}
