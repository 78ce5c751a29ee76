// The image cache of a viewer and the loading of pictures: format detection by the first
// bytes, decoding of BMP, GIF (single frame or animated), JPEG and PNG, the transparency
// mask from the bottom-left pixel, the conversion for palette screens, and the placeholder
// pictures shown for delayed and broken images.
//
// Pictures are TObjects: a TBitmap (a QImage), a TGIFImage (animated GIF) or a TGpImage
// (PNG, drawn with its alpha channel). A mask is a TBitmap of the picture's size, white
// where the picture is transparent and black elsewhere.
//
// Nothing here raises to its callers for bad, truncated or unknown image data: the result
// is nil. GUI thread only; nothing is locked.
#pragma once

#include <QImage>

#include <functional>
#include <memory>

#include "html/model/gifimage.h"
#include "html/model/htgdip.h"
#include "html/model/stylevalues.h"
#include "platform/classes.h"
#include "platform/streams.h"
#include "platform/ustring.h"

class THtmlViewerBase;

// A plain picture that the model can keep as a TObject.
class TBitmap : public QImage, public TObject {
 public:
  TBitmap() = default;
  explicit TBitmap(const QImage& Image) : QImage(Image) {}
  explicit TBitmap(QImage&& Image) : QImage(std::move(Image)) {}
};

// How a picture's mask was made: none, from the colour of the bottom-left pixel, from a
// GIF's transparent colour (or a colour the host named), or kept from a PNG.
enum Transparency { NotTransp, LLCorner, TrGif, TrPng };

enum ImageFormat { ifNone, ifBmp, ifGif87, ifGif89, ifPng, ifJpeg };

// ---- The cache ----------------------------------------------------------------------------

// One cache entry: the picture and its mask, owned.
class TBitmapItem : public TObject {
 public:
  TBitmapItem(std::unique_ptr<TObject> AImage, std::unique_ptr<TBitmap> AMask, Transparency Tr);

  int AccessCount = 0;  // ageing steps since the entry was last handed out
  int UsageCount = 0;   // current users
  Transparency Transp;
  std::unique_ptr<TObject> MImage;
  std::unique_ptr<TBitmap> Mask;
};

// The image cache: keys are the cache keys of the names (ImageCacheKey), objects are the
// entries (owned). Shared by every page a viewer shows and by its printing copies; entries
// nobody uses are aged out after MaxCache page loads.
class TStringBitmapList : public TStringList {
 public:
  // Holds one reference on the PNG support for its life.
  TStringBitmapList();
  ~TStringBitmapList() override;

  // Adds the entry; an entry item gets one user more.
  int AddObject(const UString& S, TObject* AObject) override;
  // The picture of entry I: its age starts again and it has one user more.
  TObject* GetImage(int I);
  // One user less for the entry named S (compared as given, letter case ignored).
  void DecUsage(const UString& S);
  // The ageing step before a new page: every entry grows one step older, and one nobody
  // uses that is now older than MaxCache is freed.
  void BumpAndCheck();
  // Frees every unused entry older than N steps; MaxCache becomes N.
  void SetCacheCount(int N);
  TBitmapItem* Item(int I) const { return static_cast<TBitmapItem*>(GetObject(I)); }

  int MaxCache = 4;
};

// The name upper-cased, then without blanks and control characters at both ends.
UString ImageCacheKey(const UString& Name);

// ---- Requests -----------------------------------------------------------------------------

// The host's answer with a picture: it sets Bitmap to a new picture (the cache takes it
// over) and Color to its transparent colour, or leaves Color at -1.
using TGetBitmapEvent = std::function<void(TObject* Sender, const UString& SRC, TBitmap*& Bitmap, TColor& Color)>;
// The host's answer with the picture's bytes: a stream it owns, ImageWaitStream for "later",
// or nil for "read the file". The same type tells the host that its stream was read.
using TGetImageEvent = std::function<void(TObject* Sender, const UString& SRC, TMemoryStream*& Stream)>;
using TExpandNameEvent = std::function<void(TObject* Sender, const UString& SRC, UString& Result)>;

// Where a request goes: the cache, the host's events and the viewer that expands names.
struct TImageRequestContext {
  TStringBitmapList* Cache = nullptr;
  THtmlViewerBase* Viewer = nullptr;  // the events' Sender; may be nil
  TGetBitmapEvent GetBitmap;
  TGetImageEvent GetImage;
  TGetImageEvent GottenImage;
};

// The picture named BMName from the cache, else from the host's events, else from the file
// system, entered in the cache. Transparent: LLCorner asks for a mask from the bottom-left
// pixel; it may come back as TrGif, TrPng or NotTransp. AMask: the picture's mask or nil.
// FromCache: a cache hit. Delay: the host will deliver the picture later. The result and
// the mask belong to the cache: the caller calls DecUsage with the same name when done.
// Nil without a cache, for an empty name, and for anything that cannot be read.
TObject* RequestImage(const TImageRequestContext& Context, const UString& BMName, Transparency& Transparent,
                      TBitmap*& AMask, bool& FromCache, bool& Delay);

// ---- Loaders ------------------------------------------------------------------------------

// The format of the data by its first bytes (at most five are read).
ImageFormat DetectImageType(const Byte* Data, std::int64_t Size);
ImageFormat DetectImageType(TStream& Stream);

// The results are new pictures the caller owns; nil when the data cannot be read. Pictures
// without pixels (0 wide or high) count as unreadable.
std::unique_ptr<TObject> ReadImageFile(const UString& Name, Transparency& Transparent, std::unique_ptr<TBitmap>& AMask);
std::unique_ptr<TObject> ReadImageStream(TMemoryStream* Stream, Transparency& Transparent,
                                         std::unique_ptr<TBitmap>& AMask);
std::unique_ptr<TObject> ReadPngStream(TMemoryStream* Stream, Transparency& Transparent,
                                       std::unique_ptr<TBitmap>& AMask);
std::unique_ptr<TObject> ReadBitmapStream(TMemoryStream* Stream, Transparency& Transparent,
                                          std::unique_ptr<TBitmap>& AMask);

// A new mask: white where the picture has the colour Color (UseColor) or the colour of its
// bottom-left pixel, black elsewhere. Nil for an empty picture.
std::unique_ptr<TBitmap> GetImageMask(const QImage& Bitmap, bool UseColor, TColor Color);

// The picture as the screen shows it best: on screens of 8 bits or fewer reduced to the
// shared palette; otherwise 1-, 4- and 8-bit pictures become true colour. Consumes the
// argument (may hand it back).
std::unique_ptr<TBitmap> AdjustBitmapForDisplay(std::unique_ptr<TBitmap> Bitmap);

// The size in the header of PNG, GIF (the logical screen) or BMP data; False when the header
// is not readable.
bool ReadGifHeaderSize(const Byte* Data, std::int64_t Size, std::int64_t& Width, std::int64_t& Height);
bool ReadPngHeaderSize(const Byte* Data, std::int64_t Size, std::int64_t& Width, std::int64_t& Height);
bool ReadBmpHeaderSize(const Byte* Data, std::int64_t Size, std::int64_t& Width, std::int64_t& Height);

// ---- Shared resources -----------------------------------------------------------------------

// The stream a host hands back to say that an image comes later.
TMemoryStream* ImageWaitStream();
// 16 x 16 placeholders: a globe for a delayed image, a yellow sign with an exclamation mark
// for a broken one, with its mask.
TBitmap* DelayedImageBitmap();
TBitmap* BrokenImageBitmap();
TBitmap* BrokenImageMask();
