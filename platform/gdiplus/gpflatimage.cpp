// Images: loading, saving, pixels and codecs, image attributes, and drawing images.
#include "platform/gdiplus/gpflatinternal.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <cstring>

using namespace gpimpl;

namespace {

// Maps a numeric pixel-format code to the Qt format used for storage. Any code not listed yields
// Format_Invalid, which the bitmap creation and lock calls reject as InvalidParameter.
QImage::Format ToQtFormat(std::int32_t f) {
  switch (f) {
    case PixelFormat32bppARGB:
      return QImage::Format_ARGB32;
    case 0x000E200B:
      return QImage::Format_ARGB32_Premultiplied;
    case 0x00022009:
      return QImage::Format_RGB32;
    case 0x00021808:
      return QImage::Format_RGB888;
    default:
      return QImage::Format_Invalid;
  }
}

// Maps in the reverse direction, covering more Qt formats than ToQtFormat accepts. Both RGB16 and
// RGB555 report the same code, and any format not listed reports PixelFormat32bppARGB.
std::int32_t FromQtFormat(QImage::Format f) {
  switch (f) {
    case QImage::Format_ARGB32:
      return PixelFormat32bppARGB;
    case QImage::Format_ARGB32_Premultiplied:
      return 0x000E200B;
    case QImage::Format_RGB32:
      return 0x00022009;
    case QImage::Format_RGB888:
      return 0x00021808;
    case QImage::Format_Indexed8:
      return 0x00030803;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      return 0x00030101;
    case QImage::Format_Grayscale16:
      return 0x00101004;
    case QImage::Format_RGB16:
      return 0x00021005;
    case QImage::Format_RGB555:
      return 0x00021005;
    case QImage::Format_RGBA64:
      return 0x0034400D;
    case QImage::Format_RGBA64_Premultiplied:
      return 0x001A400E;
    default:
      return PixelFormat32bppARGB;
  }
}

// Describes one built-in codec. qtName is the format key passed to QImageWriter, and d1 is the
// only part of a codec CLSID that CodecByClsid compares.
struct CodecRow {
  GpGuid format;
  std::uint32_t d1;
  const char* qtName;
  const char16_t* name;
  const char16_t* ext;
  const char16_t* desc;
  const char16_t* mime;
};

const CodecRow kCodecs[] = {
    {ImageFormatBMP, 0x557cf400, "bmp", u"Built-in BMP Codec", u"*.BMP;*.DIB;*.RLE", u"BMP", u"image/bmp"},
    {ImageFormatJPEG, 0x557cf401, "jpg", u"Built-in JPEG Codec", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"JPEG",
     u"image/jpeg"},
    {ImageFormatGIF, 0x557cf402, "gif", u"Built-in GIF Codec", u"*.GIF", u"GIF", u"image/gif"},
    {ImageFormatTIFF, 0x557cf405, "tiff", u"Built-in TIFF Codec", u"*.TIF;*.TIFF", u"TIFF", u"image/tiff"},
    {ImageFormatPNG, 0x557cf406, "png", u"Built-in PNG Codec", u"*.PNG", u"PNG", u"image/png"},
};

// Matches on Data1 alone, so the other GUID fields of the caller's CLSID are ignored. A null clsid
// or an unmatched one returns nullptr, and the save calls turn that into InvalidParameter.
const CodecRow* CodecByClsid(const GpGuid* clsid) {
  if (!clsid) return nullptr;
  for (const CodecRow& c : kCodecs)
    if (c.d1 == clsid->Data1) return &c;
  return nullptr;
}

// Any format name not listed, including an empty one, is reported as ImageFormatMemoryBMP.
GpGuid RawFormatOf(const QByteArray& qtFormat) {
  const QByteArray f = qtFormat.toLower();
  if (f == "png") return ImageFormatPNG;
  if (f == "jpg" || f == "jpeg") return ImageFormatJPEG;
  if (f == "gif") return ImageFormatGIF;
  if (f == "tif" || f == "tiff") return ImageFormatTIFF;
  if (f == "bmp") return ImageFormatBMP;
  return ImageFormatMemoryBMP;
}

// The format name is captured before read() is called. A failed read is mapped to FileNotFound or
// UnknownImageFormat, and every other reader error is reported as OutOfMemory.
GpStatus LoadFrom(QImageReader& reader, GpImage** image) {
  EnsureApp();
  const QByteArray format = reader.format();
  QImage img;
  if (!reader.read(&img) || img.isNull()) {
    switch (reader.error()) {
      case QImageReader::FileNotFoundError:
        return FileNotFound;
      case QImageReader::UnsupportedFormatError:
        return UnknownImageFormat;
      default:
        return OutOfMemory;
    }
  }
  auto* out = new GpImage;
  out->raw = RawFormatOf(format);
  // Converts dots per metre to dots per inch, for example 3780 × 0.0254 = 96.012. When the file
  // stores no density, the GpImage default is kept.
  if (img.dotsPerMeterX() > 0) out->dpiX = static_cast<float>(img.dotsPerMeterX() * 0.0254);
  if (img.dotsPerMeterY() > 0) out->dpiY = static_cast<float>(img.dotsPerMeterY() * 0.0254);
  // Only the three 32-bit formats are kept as they are. Anything else becomes ARGB32 if it has
  // alpha, otherwise RGB32, so later pixel access works on 32-bit data.
  if (img.format() != QImage::Format_ARGB32 && img.format() != QImage::Format_RGB32 &&
      img.format() != QImage::Format_ARGB32_Premultiplied)
    img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  out->img = img;
  *image = out;
  return Ok;
}

// Without attributes or without an enabled matrix, the source is returned unchanged.
QImage ApplyAttributes(const QImage& src, const GpImageAttributes* attr) {
  if (!attr || !attr->hasMatrix) return src;
  // Converts to non-premultiplied ARGB32, so each channel is read and written as a straight value
  // from 0 to 255.
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  const float* m = attr->matrix;
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = line[x];
      const float in[5] = {qRed(c) / 255.f, qGreen(c) / 255.f, qBlue(c) / 255.f, qAlpha(c) / 255.f, 1.f};
      float out[4];
      for (int j = 0; j < 4; ++j) {
        float v = 0;
        // Treats the pixel as the row vector (r, g, b, a, 1) times a 5×5 matrix stored row by row.
        // The fifth row therefore adds offsets. For example, an identity matrix with m[18] = 0.5
        // halves alpha: 1.0 × 0.5 gives 0.5, which rounds to 128.
        for (int i = 0; i < 5; ++i) v += in[i] * m[i * 5 + j];
        out[j] = std::clamp(v, 0.f, 1.f);
      }
      line[x] = qRgba(std::lround(out[0] * 255), std::lround(out[1] * 255), std::lround(out[2] * 255),
                      std::lround(out[3] * 255));
    }
  }
  return img;
}

}  // namespace

// These GUIDs differ only in Data1. GdipGetImageEncoders uses ImageFormatBMP's trailing bytes as a
// template for codec CLSIDs.
const GpGuid ImageFormatMemoryBMP{0xb96b3caa, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GpGuid ImageFormatBMP{0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GpGuid ImageFormatJPEG{0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GpGuid ImageFormatPNG{0xb96b3caf, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GpGuid ImageFormatGIF{0xb96b3cb0, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GpGuid ImageFormatTIFF{0xb96b3cb1, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// ---------------------------------------------------------------------------------------
// Images

GpStatus GdipLoadImageFromFile(const char16_t* fileName, GpImage** image) {
  if (!fileName || !image) return InvalidParameter;
  const QString name = QStr(fileName);
  // The existence check comes first so that a missing path reports FileNotFound before any reader
  // is built.
  if (!QFile::exists(name)) return FileNotFound;
  QImageReader reader(name);
  return LoadFrom(reader, image);
}
GpStatus GdipLoadImageFromMemory(const void* data, std::size_t size, GpImage** image) {
  if (!data || !image) return InvalidParameter;
  // The bytes are copied into a local QByteArray. The buffer and the reader live only until
  // LoadFrom returns, which is why decoding must finish inside this call.
  QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return LoadFrom(reader, image);
}
GpStatus GdipCloneImage(const GpImage* image, GpImage** clone) {
  if (!image || !clone) return InvalidParameter;
  auto* c = new GpImage(*image);
  // The copy constructor shares pixel data through Qt's implicit sharing. detach() gives the clone
  // its own pixels, so later edits to either image stay separate.
  c->img.detach();
  *clone = c;
  return Ok;
}
GpStatus GdipDisposeImage(GpImage* image) {
  delete image;
  return Ok;
}
GpStatus GdipCreateBitmapFromScan0(int width, int height, int stride, std::int32_t format, std::uint8_t* scan0,
                                   GpBitmap** bitmap) {
  if (!bitmap || width <= 0 || height <= 0) return InvalidParameter;
  const QImage::Format f = ToQtFormat(format);
  if (f == QImage::Format_Invalid) return InvalidParameter;
  auto* b = new GpImage;
  b->img = QImage(width, height, f);
  if (b->img.isNull()) {
    delete b;
    return OutOfMemory;
  }
  if (scan0) {
    // Copies min(bytesPerLine, |stride|) bytes per row, and a negative stride walks backwards from
    // scan0. For example, width 10 in RGB888 has a 32-byte line; with stride 30, 30 bytes are
    // copied per row and the 2 padding bytes are left as allocated.
    for (int y = 0; y < height; ++y) std::memcpy(b->img.scanLine(y), scan0 + static_cast<std::ptrdiff_t>(y) * stride, std::min<qsizetype>(b->img.bytesPerLine(), std::abs(stride)));
  } else {
    // With no source buffer, the new bitmap starts as all-zero pixels.
    b->img.fill(0);
  }
  b->raw = ImageFormatMemoryBMP;
  *bitmap = b;
  return Ok;
}
GpStatus GdipGetImageWidth(const GpImage* image, std::uint32_t* width) {
  if (!image || !width) return InvalidParameter;
  *width = static_cast<std::uint32_t>(image->img.width());
  return Ok;
}
GpStatus GdipGetImageHeight(const GpImage* image, std::uint32_t* height) {
  if (!image || !height) return InvalidParameter;
  *height = static_cast<std::uint32_t>(image->img.height());
  return Ok;
}
GpStatus GdipGetImageType(const GpImage* image, int* type) {
  if (!image || !type) return InvalidParameter;
  *type = 1;
  return Ok;
}
GpStatus GdipGetImageHorizontalResolution(const GpImage* image, float* dpi) {
  if (!image || !dpi) return InvalidParameter;
  *dpi = image->dpiX;
  return Ok;
}
GpStatus GdipGetImageVerticalResolution(const GpImage* image, float* dpi) {
  if (!image || !dpi) return InvalidParameter;
  *dpi = image->dpiY;
  return Ok;
}
GpStatus GdipBitmapSetResolution(GpBitmap* bitmap, float xdpi, float ydpi) {
  // Written as !(x > 0) so that NaN is rejected along with zero and negative values.
  if (!bitmap || !(xdpi > 0) || !(ydpi > 0)) return InvalidParameter;
  bitmap->dpiX = xdpi;
  bitmap->dpiY = ydpi;
  return Ok;
}
GpStatus GdipGetImageRawFormat(const GpImage* image, GpGuid* format) {
  if (!image || !format) return InvalidParameter;
  *format = image->raw;
  return Ok;
}
GpStatus GdipGetImageFlags(const GpImage* image, std::uint32_t* flags) {
  if (!image || !flags) return InvalidParameter;
  std::uint32_t f = 0x10 | 0x2000;  // RGB colour space, real pixel size
  if (image->img.hasAlphaChannel()) f |= 0x2;
  *flags = f;
  return Ok;
}
GpStatus GdipGetImagePixelFormat(const GpImage* image, std::int32_t* format) {
  if (!image || !format) return InvalidParameter;
  *format = FromQtFormat(image->img.format());
  return Ok;
}
GpStatus GdipGetImageBounds(const GpImage* image, GpRectF* rect, GpUnit* unit) {
  if (!image || !rect) return InvalidParameter;
  *rect = {0, 0, static_cast<float>(image->img.width()), static_cast<float>(image->img.height())};
  if (unit) *unit = UnitPixel;
  return Ok;
}
GpStatus GdipGetImageThumbnail(const GpImage* image, std::uint32_t w, std::uint32_t h, GpImage** thumb) {
  if (!image || !thumb) return InvalidParameter;
  auto* t = new GpImage;
  // A zero width or height falls back to 120. The aspect ratio is not preserved, so asking for 0 ×
  // 60 gives a 120 × 60 thumbnail.
  t->img = image->img.scaled(w ? static_cast<int>(w) : 120, h ? static_cast<int>(h) : 120, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
  t->raw = ImageFormatMemoryBMP;
  *thumb = t;
  return Ok;
}
GpStatus GdipImageRotateFlip(GpImage* image, int rf) {
  if (!image || rf < 0 || rf > 7) return InvalidParameter;
  QTransform t;
  // The low two bits of rf give the number of quarter turns, and bit 2 adds a horizontal mirror
  // after rotating. For example, rf = 6 rotates 180 degrees and then mirrors. transformed()
  // resizes the image to the rotated bounds.
  t.rotate(90 * (rf & 3));
  QImage img = image->img.transformed(t);
  if (rf & 4) img = img.mirrored(true, false);
  image->img = img;
  return Ok;
}
GpStatus GdipGetImageEncoders(std::vector<GpCodecInfo>* encoders) {
  if (!encoders) return InvalidParameter;
  encoders->clear();
  // Only codecs for which Qt has a writer are listed, so the result can be shorter than kCodecs or
  // empty.
  const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
  for (const CodecRow& c : kCodecs) {
    if (!writable.contains(QByteArray(c.qtName))) continue;
    GpCodecInfo info;
    // Starts from the BMP GUID to borrow its trailing bytes, then sets Data1 to the row's d1. That
    // way CodecByClsid can find the row again when the CLSID is passed back to a save call.
    info.Clsid = ImageFormatBMP;
    info.Clsid.Data1 = c.d1;
    info.Clsid.Data2 = 0x1a04;
    info.Clsid.Data3 = 0x11d3;
    info.FormatID = c.format;
    info.CodecName = c.name;
    info.FormatDescription = c.desc;
    info.FilenameExtension = c.ext;
    info.MimeType = c.mime;
    info.Flags = 0x10007;
    encoders->push_back(info);
  }
  return Ok;
}
GpStatus GdipSaveImageToFile(const GpImage* image, const char16_t* fileName, const GpGuid* clsid) {
  if (!image || !fileName) return InvalidParameter;
  const CodecRow* c = CodecByClsid(clsid);
  if (!c) return InvalidParameter;
  QImageWriter w(QStr(fileName), c->qtName);
  // A failed write reports Win32Error here, while the in-memory save reports GenericError.
  return w.write(image->img) ? Ok : Win32Error;
}
GpStatus GdipSaveImageToMemory(const GpImage* image, const GpGuid* clsid, std::string* data) {
  if (!image || !data) return InvalidParameter;
  const CodecRow* c = CodecByClsid(clsid);
  if (!c) return InvalidParameter;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter w(&buffer, c->qtName);
  if (!w.write(image->img)) return GenericError;
  data->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return Ok;
}
GpStatus GdipBitmapGetPixel(const GpBitmap* bitmap, int x, int y, ARGB* color) {
  // valid() bounds-checks the coordinates, so a negative or out-of-range x or y returns
  // InvalidParameter.
  if (!bitmap || !color || !bitmap->img.valid(x, y)) return InvalidParameter;
  *color = bitmap->img.pixel(x, y);
  return Ok;
}
GpStatus GdipBitmapSetPixel(GpBitmap* bitmap, int x, int y, ARGB color) {
  if (!bitmap || !bitmap->img.valid(x, y)) return InvalidParameter;
  bitmap->img.setPixel(x, y, color);
  return Ok;
}
GpStatus GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, std::uint32_t flags, std::int32_t format,
                            GpBitmapData* data) {
  if (!bitmap || !data || bitmap->img.isNull()) return InvalidParameter;
  // A null rect locks the whole image. An empty rect, one that reaches outside the image, or an
  // unsupported format is rejected.
  const QRect r = rect ? QRect(rect->X, rect->Y, rect->Width, rect->Height) : bitmap->img.rect();
  if (r.isEmpty() || !bitmap->img.rect().contains(r) || ToQtFormat(format) == QImage::Format_Invalid)
    return InvalidParameter;
  // The caller works on a heap copy of the region in the requested format, not on the bitmap
  // itself. For example, rect {2, 3, 4, 5} as 32bppARGB gives Width 4, Height 5 and a Stride of 16
  // bytes.
  auto* copy = new QImage(bitmap->img.copy(r).convertToFormat(ToQtFormat(format)));
  data->Width = static_cast<std::uint32_t>(r.width());
  data->Height = static_cast<std::uint32_t>(r.height());
  data->Stride = static_cast<std::int32_t>(copy->bytesPerLine());
  data->PixelFormat = format;
  data->Scan0 = copy->bits();
  // This record must stay identical to the one in GdipBitmapUnlockBits, because Reserved is cast
  // back to that struct there.
  struct Lock {
    QImage* img;
    QRect rect;
    std::uint32_t flags;
  };
  // Reserved owns both the copy and this record until GdipBitmapUnlockBits is called with the same
  // data.
  data->Reserved = new Lock{copy, r, flags};
  return Ok;
}
GpStatus GdipBitmapUnlockBits(GpBitmap* bitmap, GpBitmapData* data) {
  if (!bitmap || !data || !data->Reserved) return InvalidParameter;
  struct Lock {
    QImage* img;
    QRect rect;
    std::uint32_t flags;
  };
  auto* lock = static_cast<Lock*>(data->Reserved);
  // Only when bit 2 of the lock flags is set is the copy painted back at its original position.
  // Source composition replaces the pixels, alpha included, rather than blending over them.
  if (lock->flags & 2) {
    QPainter p(&bitmap->img);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(lock->rect.topLeft(), *lock->img);
  }
  delete lock->img;
  delete lock;
  // Clearing Reserved makes a second unlock of the same data return InvalidParameter instead of
  // deleting twice.
  data->Reserved = nullptr;
  data->Scan0 = nullptr;
  return Ok;
}

// ---------------------------------------------------------------------------------------
// Image attributes

GpStatus GdipCreateImageAttributes(GpImageAttributes** attr) {
  if (!attr) return InvalidParameter;
  *attr = new GpImageAttributes;
  return Ok;
}
GpStatus GdipDisposeImageAttributes(GpImageAttributes* attr) {
  delete attr;
  return Ok;
}
GpStatus GdipResetImageAttributes(GpImageAttributes* attr, int adjustType) {
  if (!attr || adjustType < 0 || adjustType > 4) return InvalidParameter;
  // Only adjust types 0 and 1 hold a matrix. Resetting types 2 to 4 is accepted but changes
  // nothing.
  if (adjustType <= 1) attr->hasMatrix = false;
  return Ok;
}
GpStatus GdipSetImageAttributesColorMatrix(GpImageAttributes* attr, int adjustType, bool enabled,
                                           const float* colorMatrix25, const float* grayMatrix25, int flags) {
  if (!attr || adjustType < 0 || adjustType > 4 || (enabled && !colorMatrix25)) return InvalidParameter;
  if (adjustType > 1) return Ok;  // only bitmaps are drawn with attributes here
  attr->hasMatrix = enabled;
  // Disabling clears only hasMatrix, so the old 25 values stay in place but ApplyAttributes no
  // longer uses them.
  if (enabled) std::copy(colorMatrix25, colorMatrix25 + 25, attr->matrix);
  return Ok;
}
GpStatus GdipSetImageAttributesWrapMode(GpImageAttributes* attr, GpWrapMode wrap, ARGB color, bool clamp) {
  if (!attr) return InvalidParameter;
  attr->wrap = wrap;
  attr->wrapColor = color;
  attr->clamp = clamp;
  return Ok;
}

GpStatus GdipDrawImageRectRect(GpGraphics* g, const GpImage* image, float dx, float dy, float dw, float dh, float sx,
                               float sy, float sw, float sh, GpUnit srcUnit, const GpImageAttributes* attr) {
  if (!image || image->img.isNull()) return InvalidParameter;
  // The attributes are applied to the whole image before drawing, even when only a sub-rectangle
  // of it is drawn.
  const QImage src = ApplyAttributes(image->img, attr);
  return Paint(g, [&](QPainter& p) { p.drawImage(QRectF(dx, dy, dw, dh), src, QRectF(sx, sy, sw, sh)); });
}
GpStatus GdipDrawImagePointsRect(GpGraphics* g, const GpImage* image, const GpPointF* dst3, float sx, float sy,
                                 float sw, float sh, GpUnit srcUnit, const GpImageAttributes* attr) {
  if (!image || !dst3 || image->img.isNull() || sw == 0 || sh == 0) return InvalidParameter;
  const QImage src = ApplyAttributes(image->img, attr);
  // Unit square of the source onto the parallelogram of the three points.
  const QTransform map(
      (dst3[1].X - dst3[0].X) / sw, (dst3[1].Y - dst3[0].Y) / sw, (dst3[2].X - dst3[0].X) / sh,
      (dst3[2].Y - dst3[0].Y) / sh, dst3[0].X, dst3[0].Y);
  return Paint(g, [&](QPainter& p) {
    // Qt composes transforms left to right for row vectors. A point is therefore first shifted by
    // (-sx, -sy), then mapped, then passed through the painter's existing transform.
    p.setTransform(QTransform::fromTranslate(-sx, -sy) * map * p.transform());
    // Drawing at (sx, sy) puts the source rectangle at its own coordinates, which the leading
    // translation cancels out.
    p.drawImage(QPointF(sx, sy), src, QRectF(sx, sy, sw, sh));
  });
}

