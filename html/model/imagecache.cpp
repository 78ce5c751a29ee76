/*
 * Loads, decodes and caches the pictures a document shows. RequestImage looks a name up in a
 * TStringBitmapList under its cache key. On a miss it asks the host's OnBitmapRequest and
 * OnImageRequest events, or reads the file, and stores the result with its mask as a TBitmapItem
 * in the list. Decoding goes by the first bytes: an animated GIF stays a TGIFImage, a single-frame
 * GIF becomes a bitmap, a PNG goes through a temporary file to TGpImage when GdiPlusActive, and
 * BMP and JPEG become bitmaps fitted to the screen depth. Each entry has an age (AccessCount) and
 * a user count (UsageCount), and BumpAndCheck deletes old entries that have no users. Placeholder
 * pictures and a wait sentinel are shared from function-local statics.
 */
#include "html/model/imagecache.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>

#include "html/model/borders.h"
#include "html/model/colorreduce.h"
#include "html/model/htmlbase.h"
#include "html/model/htmlsubs.h"
#include "html/model/imagedraw.h"
#include "html/model/jpegreader.h"
#include "platform/rtl.h"

namespace {

// Declared ahead because ReadImageStream, outside this namespace, calls it before its definition
// further down.
std::unique_ptr<TObject> DecodeImageStream(TMemoryStream* Stream, Transparency& Transparent,
                                           std::unique_ptr<TBitmap>& AMask);

// Below this many bytes no BMP, JPEG or PNG is tried (a GIF is tried at any size).
constexpr std::int64_t kMinBitmapBytes = 20;

// The resolved colour keeps red in its low byte, then green, then blue; for example 0x0000FF gives
// qRgb(255, 0, 0).
QRgb ToRgb(TColor C) {
  const TColor rgb = ColorToRGB(C);
  return qRgb(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
}

// Bytes 01 02 03 04 give 0x04030201.
std::uint32_t ReadLE32(const Byte* P) {
  return static_cast<std::uint32_t>(P[0]) | (static_cast<std::uint32_t>(P[1]) << 8) |
         (static_cast<std::uint32_t>(P[2]) << 16) | (static_cast<std::uint32_t>(P[3]) << 24);
}
std::uint16_t ReadLE16(const Byte* P) { return static_cast<std::uint16_t>(P[0] | (P[1] << 8)); }
// Bytes 01 02 03 04 give 0x01020304, the byte order of PNG lengths and sizes.
std::uint32_t ReadBE32(const Byte* P) {
  return (static_cast<std::uint32_t>(P[0]) << 24) | (static_cast<std::uint32_t>(P[1]) << 16) |
         (static_cast<std::uint32_t>(P[2]) << 8) | static_cast<std::uint32_t>(P[3]);
}

// ---- Placeholder pictures ----------------------------------------------------------------

QImage MakeDelayedImage() {
  // A 16 by 16 placeholder on pure white, drawn without antialiasing so each line lands on whole
  // pixels.
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(qRgb(255, 255, 255));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(0, 64, 160));
  p.setBrush(QColor(96, 160, 224));
  p.drawEllipse(1, 1, 13, 13);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(4, 1, 7, 13);   // meridians
  p.drawLine(1, 7, 14, 7);      // equator
  p.drawLine(2, 4, 13, 4);
  p.drawLine(2, 11, 13, 11);
  return image;
}

// Pure white behind the sign matters: MakeBrokenMask treats every exactly white pixel as outside.
QImage MakeBrokenImage() {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(qRgb(255, 255, 255));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  QPainterPath sign;
  sign.moveTo(7.5, 0.5);
  sign.lineTo(15.0, 15.0);
  sign.lineTo(0.0, 15.0);
  sign.closeSubpath();
  p.setPen(QColor(0, 0, 0));
  p.setBrush(QColor(255, 255, 0));
  p.drawPath(sign);
  p.fillRect(7, 5, 2, 6, QColor(0, 0, 0));   // the stroke
  p.fillRect(7, 12, 2, 2, QColor(0, 0, 0));  // the point
  return image;
}

// White outside the sign.
QImage MakeBrokenMask(const QImage& Broken) {
  QImage mask(Broken.size(), QImage::Format_RGB32);
  for (int y = 0; y < Broken.height(); ++y) {
    for (int x = 0; x < Broken.width(); ++x) {
      // Only the colour bytes are compared, so alpha never affects the result; a white pixel
      // inside the sign would also count as outside.
      const bool outside = (Broken.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
      mask.setPixel(x, y, outside ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
  }
  return mask;
}

// ---- Decoding ----------------------------------------------------------------------------

std::unique_ptr<TBitmap> ReadBmp(const Byte* Data, std::int64_t Size) {
  // The declared size is checked before decoding, so a size that ImageSizeAllowed refuses never
  // reaches the reader.
  std::int64_t w = 0;
  std::int64_t h = 0;
  if (!ReadBmpHeaderSize(Data, Size, w, h) || !ImageSizeAllowed(w, h)) return nullptr;
  // fromRawData does not copy; the caller's bytes must outlive the reader, which is local here.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "bmp");
  QImage image;
  if (!reader.read(&image) || image.isNull()) return nullptr;
  return std::make_unique<TBitmap>(std::move(image));
}

std::unique_ptr<TBitmap> ReadJpeg(const Byte* Data, std::int64_t Size) {
  QImage image;
  // Screens over 8 bits get a 24-bit decode; at exactly 8 bits the shared palette is used, below
  // that an empty palette list.
  if (ScreenColorBits > 8) {
    image = DecodeJpeg(Data, static_cast<std::size_t>(Size), jpf24bit);
  } else {
    const TPaletteEntries none;
    image = DecodeJpeg(Data, static_cast<std::size_t>(Size), jpf8bit, ScreenColorBits == 8 ? SharedPalette() : none);
  }
  if (image.isNull()) return nullptr;
  return std::make_unique<TBitmap>(std::move(image));
}

// A single-frame GIF as a plain picture; its own mask when transparent.
std::unique_ptr<TObject> GifAsBitmap(TGIFImage& Gif, Transparency& Transparent, std::unique_ptr<TBitmap>& AMask) {
  // A GIF with its own transparency sets TrGif; otherwise a lower-left-corner mask is made only
  // when the caller asked for LLCorner.
  const QImage* frame = Gif.GetMaskedBitmap();
  if (frame == nullptr || frame->isNull()) return nullptr;
  auto bitmap = std::make_unique<TBitmap>(*frame);
  const QImage* mask = Gif.IsTransparent() ? Gif.GetMask() : nullptr;
  if (mask != nullptr && !mask->isNull()) {
    AMask = std::make_unique<TBitmap>(*mask);
    Transparent = TrGif;
  } else if (Transparent == LLCorner) {
    AMask = GetImageMask(*bitmap, false, 0);
  }
  return bitmap;
}

// The bytes of a PNG up to its first chunk that claims more data than there is (a damaged
// or hostile length would make the reader allocate and wait for it); the whole data when
// every chunk fits. Nothing after the end chunk counts.
std::int64_t IntactPngLength(const Byte* Data, std::int64_t Size) {
  // After the 8-byte signature, each chunk takes 12 bytes (length, type, CRC) plus its data. With
  // Size 100, a chunk of length 13 at 8 moves pos to 33. If the chunk at 33 claims 1000 bytes,
  // then 1000 > 100 - 33 - 12 and 33 is returned.
  std::int64_t pos = 8;
  while (pos + 12 <= Size) {
    const std::int64_t length = ReadBE32(Data + pos);
    // The untrusted length is compared against the room left rather than added to pos, so a huge
    // value cannot overflow.
    if (length > Size - pos - 12) return pos;
    const bool end = std::memcmp(Data + pos + 4, "IEND", 4) == 0;
    pos += 12 + length;
    if (end) return pos;
  }
  // The loop stops when fewer than 12 bytes remain, and such a tail is left out of the length.
  return std::min(pos, Size);
}

// A complete zero-length end chunk with its fixed CRC, appended after a cut-off PNG.
constexpr Byte kPngEndChunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

UString TempFolder() {
  // Computed once, on the first call.
  static const UString folder = QDir::tempPath().toStdU16String();
  return folder;
}

// A picture without pixels (a GIF of size 0, a host's empty bitmap) counts as unreadable,
// so that nothing downstream divides by its size or tiles it without end.
bool HasPixels(TObject* Image) {
  // Anything the width or height getters throw counts as no pixels.
  if (Image == nullptr) return false;
  try {
    return GetAnyImageWidth(Image) > 0 && GetAnyImageHeight(Image) > 0;
  } catch (...) {
    return false;
  }
}

// ---- Request chain -----------------------------------------------------------------------

// A cache hit: the entry's picture, and its mask made now when the caller asks for one.
TObject* TakeFromCache(TStringBitmapList& Cache, int Index, Transparency& Transparent, TBitmap*& AMask) {
  // GetImage resets the entry's age and adds a user. A picture that is not a TBitmap returns
  // without a mask, and AMask stays as RequestImage cleared it.
  TBitmapItem* item = Cache.Item(Index);
  TObject* image = Cache.GetImage(Index);
  auto* bitmap = dynamic_cast<TBitmap*>(image);
  if (bitmap == nullptr) return image;
  // A stored GIF or PNG transparency overrides what the caller asked for. An LLCorner mask is
  // built on the first hit that asks for it and then kept in the entry for later hits.
  if (item->Transp == TrGif || item->Transp == TrPng) {
    Transparent = item->Transp;
  } else if (Transparent == LLCorner) {
    if (!item->Mask) item->Mask = GetImageMask(*bitmap, false, 0);
    if (item->Mask) item->Transp = LLCorner;
  }
  AMask = item->Mask.get();
  return image;
}

// Step of the host's OnBitmapRequest.
std::unique_ptr<TObject> AskForBitmap(const TImageRequestContext& C, const UString& Name, Transparency& Transparent,
                                      std::unique_ptr<TBitmap>& AMask) {
  TBitmap* answer = nullptr;
  // -1 stands for the host giving no transparent colour; any other colour makes the mask from that
  // colour.
  TColor color = static_cast<TColor>(-1);
  C.GetBitmap(C.Viewer, Name, answer, color);
  // The host's answer is owned from here; a picture without pixels is dropped and gives nullptr.
  std::unique_ptr<TBitmap> bitmap(answer);
  if (!HasPixels(bitmap.get())) return nullptr;
  if (color != static_cast<TColor>(-1)) {
    AMask = GetImageMask(*bitmap, true, color);
    Transparent = TrGif;
  } else if (Transparent == LLCorner) {
    AMask = GetImageMask(*bitmap, false, 0);
  }
  return bitmap;
}

// Step of the host's OnImageRequest: its stream, later, or the file.
std::unique_ptr<TObject> AskForStream(const TImageRequestContext& C, const UString& Name, Transparency& Transparent,
                                      std::unique_ptr<TBitmap>& AMask, std::unique_ptr<TObject> SoFar, bool& Delay) {
  TMemoryStream* stream = nullptr;
  C.GetImage(C.Viewer, Name, stream);
  // The wait sentinel is compared by address: the picture comes later, so whatever OnBitmapRequest
  // gave (possibly nothing) is kept and Delay is set.
  if (stream == ImageWaitStream()) {
    Delay = true;
    return SoFar;
  }
  if (stream != nullptr) {
    std::unique_ptr<TObject> result;
    std::unique_ptr<TBitmap> mask;
    // A decode that throws gives no picture. GottenImage is called after the decode either way,
    // and before the mask is handed over.
    try {
      result = ReadImageStream(stream, Transparent, mask);
    } catch (...) {
      result.reset();
      mask.reset();
    }
    if (C.GottenImage) C.GottenImage(C.Viewer, Name, stream);
    AMask = std::move(mask);
    return result;
  }
  // With no stream, the viewer expands the name to a file name when there is a viewer. The reset
  // drops any mask from OnBitmapRequest, whose picture is dropped too.
  const UString file = C.Viewer ? C.Viewer->HtmlExpandFilename(Name) : Name;
  AMask.reset();
  return ReadImageFile(file, Transparent, AMask);
}

}  // namespace

// ---- TBitmapItem / TStringBitmapList ---------------------------------------------------------

TBitmapItem::TBitmapItem(std::unique_ptr<TObject> AImage, std::unique_ptr<TBitmap> AMask, Transparency Tr)
    : Transp(Tr), MImage(std::move(AImage)), Mask(std::move(AMask)) {}

TStringBitmapList::TStringBitmapList() : TStringList(true) { LoadGdiPlus(); }

TStringBitmapList::~TStringBitmapList() {
  // Entries are cleared first, while GdiPlus is still loaded, since an entry may hold a TGpImage.
  Clear();
  ReleaseGdiPlus();
}

int TStringBitmapList::AddObject(const UString& S, TObject* AObject) {
  const int index = TStringList::AddObject(S, AObject);
  // Storing an item counts as its first user, so a freshly requested picture starts with
  // UsageCount 1.
  if (auto* item = dynamic_cast<TBitmapItem*>(AObject)) ++item->UsageCount;
  return index;
}

TObject* TStringBitmapList::GetImage(int I) {
  TBitmapItem* item = Item(I);
  // Being handed out resets the entry's age and adds a user.
  item->AccessCount = 0;
  ++item->UsageCount;
  return item->MImage.get();
}

void TStringBitmapList::DecUsage(const UString& S) {
  const int index = IndexOf(S);
  // An unknown name is ignored; S must match the stored key.
  if (index >= 0) --Item(index)->UsageCount;
}

void TStringBitmapList::BumpAndCheck() {
  // Ages every entry by one and deletes those older than MaxCache that have no users. With
  // MaxCache 4, an entry left untouched for five calls at UsageCount 0 goes on the fifth. The loop
  // runs backward so that Delete does not shift entries not yet visited.
  for (int i = Count() - 1; i >= 0; --i) {
    TBitmapItem* item = Item(i);
    ++item->AccessCount;
    if (item->AccessCount > MaxCache && item->UsageCount < 1) Delete(i);
  }
}

void TStringBitmapList::SetCacheCount(int N) {
  // Prunes against the new limit before storing it, with the same rule as BumpAndCheck.
  for (int i = Count() - 1; i >= 0; --i) {
    TBitmapItem* item = Item(i);
    if (item->AccessCount > N && item->UsageCount <= 0) Delete(i);
  }
  MaxCache = N;
}

// "  a.gif " and "A.GIF" give the same key, so lookups ignore case and characters below 33 at both
// ends.
UString ImageCacheKey(const UString& Name) { return WideTrim(HtUpperCase(Name)); }

// ---- Request chain ---------------------------------------------------------------------------

TObject* RequestImage(const TImageRequestContext& Context, const UString& BMName, Transparency& Transparent,
                      TBitmap*& AMask, bool& FromCache, bool& Delay) {
  // The outputs are cleared first, so every early return leaves them empty.
  AMask = nullptr;
  Delay = false;
  FromCache = false;
  // An empty name or a missing cache asks nothing.
  if (BMName.empty() || Context.Cache == nullptr) return nullptr;
  TStringBitmapList& cache = *Context.Cache;
  const UString key = ImageCacheKey(BMName);
  const int index = cache.IndexOf(key);
  if (index >= 0) {
    FromCache = true;
    return TakeFromCache(cache, index, Transparent, AMask);
  }

  std::unique_ptr<TObject> image;
  std::unique_ptr<TBitmap> mask;
  try {
    // When a host event exists, this step never opens the file itself. Without events, the file is
    // read under the name as given, not expanded.
    if (Context.GetBitmap || Context.GetImage) {
      if (Context.GetBitmap) image = AskForBitmap(Context, BMName, Transparent, mask);
      if (Context.GetImage) {
        // The stream's answer decides; a picture from OnBitmapRequest stays only when the
        // image comes later.
        image = AskForStream(Context, BMName, Transparent, mask, std::move(image), Delay);
      }
    } else {
      image = ReadImageFile(BMName, Transparent, mask);
    }
  } catch (...) {
    // A host's event that raises gives no picture.
    image.reset();
    mask.reset();
  }
  // A failure is not cached, so the next request for the name asks again.
  if (!image) return nullptr;

  TObject* result = image.get();
  TBitmap* resultMask = mask.get();
  // An entry never claims transparency without a mask to back it.
  const Transparency tr = mask ? Transparent : NotTransp;
  auto item = std::make_unique<TBitmapItem>(std::move(image), std::move(mask), tr);
  cache.AddObject(key, item.get());
  item.release();  // the cache owns it now
  AMask = resultMask;
  return result;
}

// ---- Loaders ---------------------------------------------------------------------------------

ImageFormat DetectImageType(const Byte* Data, std::int64_t Size) {
  if (Data == nullptr) return ifNone;
  // The fifth byte tells GIF89 from GIF87; PNG is recognised from the first four signature bytes
  // and JPEG from its FF D8 start.
  if (Size >= 4 && std::memcmp(Data, "GIF8", 4) == 0) return (Size >= 5 && Data[4] == '9') ? ifGif89 : ifGif87;
  if (Size >= 2 && Data[0] == 'B' && Data[1] == 'M') return ifBmp;
  if (Size >= 4 && Data[0] == 0x89 && Data[1] == 0x50 && Data[2] == 0x4E && Data[3] == 0x47) return ifPng;
  if (Size >= 2 && Data[0] == 0xFF && Data[1] == 0xD8) return ifJpeg;
  return ifNone;
}

ImageFormat DetectImageType(TStream& Stream) {
  // Reads at most five bytes and rewinds before and after, so the stream is at 0 on return. A
  // short stream passes its real count, which the other overload checks.
  Byte head[5] = {};
  Stream.SetPosition(0);
  const std::int64_t n = Stream.Read(head, 5);
  Stream.SetPosition(0);
  return DetectImageType(head, n);
}

std::unique_ptr<TObject> ReadImageFile(const UString& Name, Transparency& Transparent,
                                       std::unique_ptr<TBitmap>& AMask) {
  // A missing file gives nullptr without a read, and a failed load is swallowed.
  if (Name.empty() || !FileExists(Name)) return nullptr;
  TMemoryStream stream;
  try {
    stream.LoadFromFile(Name);
  } catch (...) {
    return nullptr;
  }
  return ReadImageStream(&stream, Transparent, AMask);
}

std::unique_ptr<TObject> ReadImageStream(TMemoryStream* Stream, Transparency& Transparent,
                                         std::unique_ptr<TBitmap>& AMask) {
  std::unique_ptr<TObject> image = DecodeImageStream(Stream, Transparent, AMask);
  // A decoded picture without pixels is refused along with any mask made for it.
  if (HasPixels(image.get())) return image;
  AMask.reset();
  return nullptr;
}

namespace {

std::unique_ptr<TObject> DecodeImageStream(TMemoryStream* Stream, Transparency& Transparent,
                                           std::unique_ptr<TBitmap>& AMask) {
  if (Stream == nullptr || Stream->GetSize() == 0) return nullptr;
  const ImageFormat format = DetectImageType(Stream->Memory(), Stream->GetSize());
  if (format == ifGif87 || format == ifGif89) {
    // The logical screen is the size of every composed frame.
    std::int64_t w = 0;
    std::int64_t h = 0;
    // The header size is checked before the GIF reader allocates anything.
    if (!ReadGifHeaderSize(Stream->Memory(), Stream->GetSize(), w, h) || !ImageSizeAllowed(w, h)) return nullptr;
    Stream->SetPosition(0);
    bool nonAnimated = true;
    // CreateGifImageFromStream reports through nonAnimated whether the GIF has one frame. When the
    // GIF cannot be read, it falls through to ReadPngStream, which gives nullptr for GIF bytes.
    std::unique_ptr<TGIFImage> gif = CreateGifImageFromStream(nonAnimated, *Stream);
    if (gif) {
      if (!nonAnimated) return gif;
      std::unique_ptr<TObject> bitmap = GifAsBitmap(*gif, Transparent, AMask);
      if (bitmap) return bitmap;
    }
  }
  return ReadPngStream(Stream, Transparent, AMask);
}

}  // namespace

std::unique_ptr<TObject> ReadPngStream(TMemoryStream* Stream, Transparency& Transparent,
                                       std::unique_ptr<TBitmap>& AMask) {
  AMask.reset();
  // This is the path for every stream that is not a decoded GIF; under 20 bytes nothing is tried.
  if (Stream == nullptr || Stream->GetSize() < kMinBitmapBytes) return nullptr;
  Stream->SetPosition(0);
  // Only a PNG with GdiPlusActive takes the file path; every other stream, a PNG included, goes to
  // ReadBitmapStream.
  if (!(GdiPlusActive && DetectImageType(Stream->Memory(), Stream->GetSize()) == ifPng)) {
    return ReadBitmapStream(Stream, Transparent, AMask);
  }
  std::int64_t w = 0;
  std::int64_t h = 0;
  if (!ReadPngHeaderSize(Stream->Memory(), Stream->GetSize(), w, h) || !ImageSizeAllowed(w, h)) return nullptr;
  try {
    // The picture is read from a file of its own that goes with the image.
    QTemporaryFile file(QString::fromStdU16String(TempFolder()) + QStringLiteral("/pngXXXXXX.tmp"));
    // The file must outlive the QTemporaryFile object, since TGpImage opens it by name; it is
    // deleted here only on failure.
    file.setAutoRemove(false);
    if (!file.open()) return nullptr;
    const UString name = file.fileName().toStdU16String();
    // For example, with a bad chunk at 33 in 100 bytes, 33 bytes are written, then the 12-byte end
    // chunk, making a 45-byte file.
    const qint64 size = IntactPngLength(Stream->Memory(), Stream->GetSize());
    bool written = file.write(reinterpret_cast<const char*>(Stream->Memory()), size) == size;
    if (written && size < Stream->GetSize()) {
      // The damaged rest is replaced by an end chunk, so what came before still shows.
      written = file.write(reinterpret_cast<const char*>(kPngEndChunk), sizeof kPngEndChunk) == sizeof kPngEndChunk;
    }
    file.close();
    if (!written) {
      DeleteFile(name);
      return nullptr;
    }
    std::unique_ptr<TGpImage> image;
    try {
      image = std::make_unique<TGpImage>(name, true);
    } catch (...) {
      DeleteFile(name);
      return nullptr;
    }
    // No mask is made on this path.
    Transparent = NotTransp;
    return image;
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<TObject> ReadBitmapStream(TMemoryStream* Stream, Transparency& Transparent,
                                          std::unique_ptr<TBitmap>& AMask) {
  AMask.reset();
  if (Stream == nullptr || Stream->GetSize() < kMinBitmapBytes) return nullptr;
  Stream->SetPosition(0);
  try {
    const Byte* data = Stream->Memory();
    const std::int64_t size = Stream->GetSize();
    std::unique_ptr<TBitmap> bitmap;
    switch (DetectImageType(data, size)) {
      case ifBmp:
        bitmap = ReadBmp(data, size);
        break;
      case ifJpeg:
        // JPEG has no transparency, so an LLCorner request never makes a mask for it.
        Transparent = NotTransp;
        bitmap = ReadJpeg(data, size);
        break;
      default:
        break;
    }
    if (!bitmap) return nullptr;
    // The mask is taken before colour reduction, so reduction cannot change which pixels match the
    // key.
    if (Transparent == LLCorner) AMask = GetImageMask(*bitmap, false, 0);
    return AdjustBitmapForDisplay(std::move(bitmap));
  } catch (...) {
    AMask.reset();
    return nullptr;
  }
}

std::unique_ptr<TBitmap> GetImageMask(const QImage& Bitmap, bool UseColor, TColor Color) {
  if (Bitmap.isNull()) return nullptr;
  try {
    const QImage rgb = Bitmap.convertToFormat(QImage::Format_RGB32);
    // The key is the given colour or the bottom-left pixel, alpha ignored. If that pixel is
    // 0x00FF00, every pure green pixel becomes white in the mask and every other pixel black.
    const QRgb key = (UseColor ? ToRgb(Color) : rgb.pixel(0, rgb.height() - 1)) & 0xFFFFFFu;
    auto mask = std::make_unique<TBitmap>(QImage(rgb.size(), QImage::Format_RGB32));
    // A failed allocation leaves a null image and gives nullptr.
    if (mask->isNull()) return nullptr;
    for (int y = 0; y < rgb.height(); ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      auto* out = reinterpret_cast<QRgb*>(mask->scanLine(y));
      for (int x = 0; x < rgb.width(); ++x) out[x] = (in[x] & 0xFFFFFFu) == key ? 0xFFFFFFFFu : 0xFF000000u;
    }
    return mask;
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<TBitmap> AdjustBitmapForDisplay(std::unique_ptr<TBitmap> Bitmap) {
  if (!Bitmap) return nullptr;
  // At 8 bits or fewer the colours are reduced, and the original is kept if reduction gives
  // nothing. Deeper screens get bitmaps of 8 bits or fewer converted to RGB32.
  if (ScreenColorBits <= 8) {
    std::unique_ptr<QImage> reduced = ReduceBitmapColors(Bitmap.get());
    if (!reduced) return Bitmap;
    return std::make_unique<TBitmap>(std::move(*reduced));
  }
  if (Bitmap->depth() > 8) return Bitmap;
  return std::make_unique<TBitmap>(Bitmap->convertToFormat(QImage::Format_RGB32));
}

bool ReadPngHeaderSize(const Byte* Data, std::int64_t Size, std::int64_t& Width, std::int64_t& Height) {
  // Signature (8), then the IHDR chunk: length (4), "IHDR", width and height big-endian.
  if (Data == nullptr || Size < 24 || std::memcmp(Data + 12, "IHDR", 4) != 0) return false;
  Width = ReadBE32(Data + 16);
  Height = ReadBE32(Data + 20);
  return true;
}

bool ReadGifHeaderSize(const Byte* Data, std::int64_t Size, std::int64_t& Width, std::int64_t& Height) {
  // After the 6-byte signature, the logical screen width and height are little-endian 16-bit
  // values.
  if (Data == nullptr || Size < 10) return false;
  Width = ReadLE16(Data + 6);
  Height = ReadLE16(Data + 8);
  return true;
}

bool ReadBmpHeaderSize(const Byte* Data, std::int64_t Size, std::int64_t& Width, std::int64_t& Height) {
  // File header (14), then the info header, whose size tells its kind.
  if (Data == nullptr || Size < 26) return false;
  const std::uint32_t infoSize = ReadLE32(Data + 14);
  // A 12-byte info header has 16-bit sizes; headers of 40 bytes or more have signed 32-bit ones;
  // sizes in between are refused.
  if (infoSize == 12) {
    Width = ReadLE16(Data + 18);
    Height = ReadLE16(Data + 20);
    return true;
  }
  if (infoSize < 40) return false;
  Width = static_cast<std::int32_t>(ReadLE32(Data + 18));
  const std::int64_t h = static_cast<std::int32_t>(ReadLE32(Data + 22));
  // For example, a stored height of 0xFFFFFF9C reads as -100 and gives Height 100.
  Height = h < 0 ? -h : h;  // negative: rows top-down
  return true;
}

// ---- Shared resources ------------------------------------------------------------------------

TMemoryStream* ImageWaitStream() {
  // Only its address matters: a host hands it back to say the image comes later.
  static TMemoryStream stream;
  return &stream;
}

TBitmap* DelayedImageBitmap() {
  // Built on first use and shared by every caller; callers must not free it.
  static TBitmap bitmap(MakeDelayedImage());
  return &bitmap;
}

TBitmap* BrokenImageBitmap() {
  static TBitmap bitmap(MakeBrokenImage());
  return &bitmap;
}

TBitmap* BrokenImageMask() {
  // Derived from the broken-image bitmap, which it builds on first use if needed.
  static TBitmap mask(MakeBrokenMask(*BrokenImageBitmap()));
  return &mask;
}
