// Image loading and the image cache: format detection, every decoder with good, short,
// corrupt and oversized data, masks, the cache's sharing and ageing, and the request chain
// through the host's events.
#include "html/model/imagecache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "html/model/colorreduce.h"
#include "html/model/htmlbase.h"
#include "html/model/jpegreader.h"

namespace {

// The fake viewer is a widget.
class WidgetApplication : public testing::Environment {
 public:
  // QApplication keeps references to argc and argv for its lifetime, so both are static.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "imagecache_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};
// Registering during static initialisation makes gtest call SetUp before the first test and
// TearDown after the last.
testing::Environment* const gApplication = testing::AddGlobalTestEnvironment(new WidgetApplication);

using Bytes = std::vector<Byte>;

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::unique_ptr<TMemoryStream> StreamOf(const Bytes& b) {
  auto s = std::make_unique<TMemoryStream>();
  // Only non-empty data is written, and the stream is rewound so readers start at byte 0.
  if (!b.empty()) s->WriteBuffer(b.data(), static_cast<std::int64_t>(b.size()));
  s->SetPosition(0);
  return s;
}

Bytes Encode(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return Bytes(data.begin(), data.end());
}

// Left half red, right half blue, bottom-left pixel green.
QImage Sample(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  img.setPixel(0, h - 1, qRgb(0, 255, 0));
  return img;
}

// Encodes with libjpeg into a buffer that jpeg_mem_dest allocates with malloc, hence the free
// below. Every row is the same: red left half and blue right half, or a uniform grey of 200.
Bytes EncodeJpeg(int w, int h, bool grey = false) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w * info.input_components));
  for (int x = 0; x < w; ++x) {
    if (grey) {
      row[x] = 200;
    } else {
      row[3 * x] = x < w / 2 ? 255 : 0;
      row[3 * x + 1] = 0;
      row[3 * x + 2] = x < w / 2 ? 0 : 255;
    }
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes result(out, out + size);
  std::free(out);
  return result;
}

// The offset of the frame header's height field (marker FF C0).
std::size_t JpegSizeField(const Bytes& b) {
  // The search starts past the 2-byte start marker. In a frame header the 2-byte length and 1-byte
  // precision follow the marker, so the height sits at marker + 5 and the width right after it. 0
  // means no such header was found.
  for (std::size_t i = 2; i + 8 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) return i + 5;
  return 0;
}

void PutBE16(Bytes& b, std::size_t at, int v) {
  b[at] = static_cast<Byte>(v >> 8);
  b[at + 1] = static_cast<Byte>(v & 0xFF);
}

// A 1 x 1 GIF whose only pixel is transparent (colour 0 of black and white).
Bytes TransparentGifFrame() {
  return {0x21, 0xF9, 0x04, 0x01, 0x0A, 0x00, 0x00, 0x00,  // control: transparent index 0, 100 ms
          0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,  // image 1 x 1
          0x02, 0x02, 0x44, 0x01, 0x00};
}
Bytes GifOfFrames(int frames) {
  Bytes b = FromText("GIF89a");
  b.insert(b.end(), {0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF});
  for (int i = 0; i < frames; ++i) {
    const Bytes f = TransparentGifFrame();
    b.insert(b.end(), f.begin(), f.end());
  }
  b.push_back(0x3B);
  return b;
}

// A PNG signature and IHDR claiming W x H, followed by nothing useful.
Bytes PngHeader(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<Byte>(v >> s));
  b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

class ImageLoading : public testing::Test {
 protected:
  // The cache holds the PNG support.
  TStringBitmapList cache;
};

// ---- Detection ----------------------------------------------------------------------------

TEST(ImageType, DetectedByTheFirstBytes) {
  struct Case {
    Bytes data;
    ImageFormat expected;
  } cases[] = {
      {FromText("GIF89a"), ifGif89},
      {FromText("GIF87a"), ifGif87},
      {FromText("GIF8x"), ifGif87},
      {FromText("GIF8"), ifGif87},  // no fifth byte: not 89
      {FromText("GIF"), ifNone},
      {FromText("BM"), ifBmp},
      {{0x89, 'P', 'N', 'G'}, ifPng},
      {{0x89, 'P', 'N'}, ifNone},
      {{0xFF, 0xD8}, ifJpeg},
      {{0xFF}, ifNone},
      {{}, ifNone},
      {FromText("<html>"), ifNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectImageType(c.data.data(), static_cast<std::int64_t>(c.data.size())), c.expected)
        << std::string(c.data.begin(), c.data.end());
  }
  auto s = StreamOf(FromText("GIF89a"));
  // The stream overload detects GIF89a the same way as the byte overload.
  EXPECT_EQ(DetectImageType(*s), ifGif89);
}

// ---- Decoders -----------------------------------------------------------------------------

TEST_F(ImageLoading, BmpAndJpegDecodeToBitmapsAndTinyDataGivesNothing) {
  for (const Bytes& data : {Encode(Sample(8, 4), "BMP"), EncodeJpeg(16, 8)}) {
    Transparency tr = NotTransp;
    std::unique_ptr<TBitmap> mask;
    auto image = ReadImageStream(StreamOf(data).get(), tr, mask);
    auto* bitmap = dynamic_cast<TBitmap*>(image.get());
    ASSERT_NE(bitmap, nullptr);
    // Truecolour sources decode to bitmaps deeper than 8 bits; with NotTransp no mask is made.
    EXPECT_GT(bitmap->depth(), 8);
    EXPECT_EQ(qRed(bitmap->pixel(1, 1)) > 200 && qBlue(bitmap->pixel(1, 1)) < 60, true);
    EXPECT_EQ(qBlue(bitmap->pixel(bitmap->width() - 1, 1)) > 200, true);
    EXPECT_EQ(mask, nullptr);

    // The first 19 bytes are not enough for either decoder, so nothing is returned.
    Bytes tiny(data.begin(), data.begin() + 19);
    EXPECT_EQ(ReadImageStream(StreamOf(tiny).get(), tr, mask), nullptr);
  }
  Transparency tr = NotTransp;
  std::unique_ptr<TBitmap> mask;
  // A null stream, an empty stream and data of unknown format all give nullptr.
  EXPECT_EQ(ReadImageStream(nullptr, tr, mask), nullptr);
  EXPECT_EQ(ReadImageStream(StreamOf({}).get(), tr, mask), nullptr);
  EXPECT_EQ(ReadImageStream(StreamOf(FromText("just some text, not a picture")).get(), tr, mask), nullptr);
}

TEST_F(ImageLoading, BrokenJpegGivesNothingAndTheProgramGoesOn) {
  const Bytes good = EncodeJpeg(16, 16);
  Bytes garbage = {0xFF, 0xD8};
  garbage.resize(200, 0x5A);  // SOI, then no marker at all: a fatal error for the library
  Bytes badFrame = good;
  const std::size_t iGroesse = JpegSizeField(good);
  ASSERT_GE(iGroesse, 5u);
  // Since the height field is at marker + 5, offsets −3 and −2 from it are the two length bytes.
  badFrame[iGroesse - 3] = badFrame[iGroesse - 2] = 0x00;  // frame header length 0
  Bytes truncated(good.begin(), good.end() - 40);  // inside the scan
  for (const Bytes& data : {garbage, badFrame}) {
    Transparency tr = NotTransp;
    std::unique_ptr<TBitmap> mask;
    EXPECT_EQ(ReadImageStream(StreamOf(data).get(), tr, mask), nullptr);
  }
  // Data that ends early still shows what it has.
  Transparency tr = NotTransp;
  std::unique_ptr<TBitmap> mask;
  auto part = ReadImageStream(StreamOf(truncated).get(), tr, mask);
  ASSERT_NE(dynamic_cast<TBitmap*>(part.get()), nullptr);
  // Rows decoded before the data ran out are kept, so the full width survives.
  EXPECT_EQ(dynamic_cast<TBitmap*>(part.get())->width(), 16);
}

TEST_F(ImageLoading, OversizedHeadersAreRefusedBeforeAnyPixelBuffer) {
  Bytes jpeg = EncodeJpeg(16, 16);
  PutBE16(jpeg, JpegSizeField(jpeg), 60000);
  // Both the height and the width fields become 60000.
  PutBE16(jpeg, JpegSizeField(jpeg) + 2, 60000);
  QImage small = Sample(4, 4);
  Bytes bmp = Encode(small, "BMP");
  // In a BMP, width and height are the little-endian 32-bit fields at offsets 18 and 22.
  for (int i = 0; i < 4; ++i) bmp[18 + i] = bmp[22 + i] = (i == 1) ? 0xEA : (i == 0 ? 0x60 : 0);  // 60000
  Bytes gif = GifOfFrames(1);
  gif[6] = gif[8] = 0x60;
  gif[7] = gif[9] = 0xEA;  // a logical screen of 60000 x 60000
  for (const Bytes& data : {PngHeader(60000, 60000), jpeg, bmp, gif}) {
    Transparency tr = NotTransp;
    std::unique_ptr<TBitmap> mask;
    EXPECT_EQ(ReadImageStream(StreamOf(data).get(), tr, mask), nullptr);
  }
  EXPECT_TRUE(ImageSizeAllowed(32767, 1));
  EXPECT_FALSE(ImageSizeAllowed(32768, 1));
  EXPECT_FALSE(ImageSizeAllowed(0, 5));
  // 32767 is the largest side allowed and a zero side is refused; 20000 x 20000 fails even though
  // each side is below the limit, so the total size is checked as well.
  EXPECT_FALSE(ImageSizeAllowed(20000, 20000));
}

TEST_F(ImageLoading, PngBecomesAGdiImageWithATemporaryFileThatGoesWithIt) {
  ASSERT_TRUE(GdiPlusActive);
  QImage alpha(6, 3, QImage::Format_ARGB32);
  alpha.fill(qRgba(0, 0, 255, 128));
  Transparency tr = LLCorner;
  std::unique_ptr<TBitmap> mask;
  // Temporary files are counted before and after to show that each PNG image owns exactly one,
  // removed when the image is destroyed.
  const auto before = QDir(QDir::tempPath()).entryList({"png*.tmp"}).size();
  auto image = ReadImageStream(StreamOf(Encode(alpha, "PNG")).get(), tr, mask);
  auto* gp = dynamic_cast<TGpImage*>(image.get());
  ASSERT_NE(gp, nullptr);
  EXPECT_EQ(gp->Width(), 6);
  EXPECT_EQ(qAlpha(gp->Handle().pixel(0, 0)), 128);  // the alpha channel is kept
  // A PNG keeps its own alpha, and the requested LLCorner comes back as NotTransp.
  EXPECT_EQ(tr, NotTransp);
  EXPECT_EQ(QDir(QDir::tempPath()).entryList({"png*.tmp"}).size(), before + 1);
  image.reset();
  EXPECT_EQ(QDir(QDir::tempPath()).entryList({"png*.tmp"}).size(), before);

  // A text chunk after the pixels that claims a gigabyte is cut off; the picture shows.
  Bytes bogus = Encode(alpha, "PNG");
  bogus.resize(bogus.size() - 12);  // without its end chunk
  bogus.insert(bogus.end(), {0x40, 0, 0, 0, 't', 'E', 'X', 't', 'a', 'b', 'c'});
  auto cut = ReadImageStream(StreamOf(bogus).get(), tr, mask);
  ASSERT_NE(dynamic_cast<TGpImage*>(cut.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TGpImage*>(cut.get())->Height(), 3);

  // Without the PNG support a PNG gives nothing.
  GdiPlusActive = false;
  EXPECT_EQ(ReadImageStream(StreamOf(Encode(alpha, "PNG")).get(), tr, mask), nullptr);
  // GdiPlusActive is a global switch, so it is restored for the tests that follow.
  GdiPlusActive = true;
}

TEST_F(ImageLoading, SingleFrameGifBecomesMaskedBitmapAndAnimatedGifStays) {
  Transparency tr = NotTransp;
  std::unique_ptr<TBitmap> mask;
  auto single = ReadImageStream(StreamOf(GifOfFrames(1)).get(), tr, mask);
  ASSERT_NE(dynamic_cast<TBitmap*>(single.get()), nullptr);
  EXPECT_EQ(tr, TrGif);
  ASSERT_NE(mask, nullptr);
  // A single frame becomes a plain bitmap plus a mask in which white marks the transparent colour,
  // and tr is set to TrGif.
  EXPECT_EQ(mask->pixel(0, 0) & 0xFFFFFFu, 0xFFFFFFu);  // transparent

  tr = NotTransp;
  mask.reset();
  auto animated = ReadImageStream(StreamOf(GifOfFrames(2)).get(), tr, mask);
  auto* gif = dynamic_cast<TGIFImage*>(animated.get());
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->NumFrames(), 2);
  // Two frames stay a TGIFImage, with no mask, and tr is left as given.
  EXPECT_EQ(tr, NotTransp);
  EXPECT_EQ(mask, nullptr);

  // A GIF of no pixels gives nothing.
  Bytes empty = GifOfFrames(1);
  empty[6] = empty[8] = 0;
  empty[32] = empty[34] = 0;  // the frame, 0 x 0 as well
  EXPECT_EQ(ReadImageStream(StreamOf(empty).get(), tr, mask), nullptr);
  // A GIF that does not decode is tried as a bitmap and gives nothing.
  Bytes broken = GifOfFrames(1);
  broken.resize(12);
  EXPECT_EQ(ReadImageStream(StreamOf(broken).get(), tr, mask), nullptr);
}

TEST(ImageMask, WhiteWhereTheKeyColourIs) {
  const QImage img = Sample(4, 2);
  // With the flag false the colour argument is not used: the bottom-left pixel, green, is the key
  // colour.
  auto corner = GetImageMask(img, false, 0);  // bottom-left pixel: green
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->pixel(0, 1) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(corner->pixel(0, 0) & 0xFFFFFFu, 0u);
  auto blue = GetImageMask(img, true, 0xFF0000);  // TColor is 0x00BBGGRR
  ASSERT_NE(blue, nullptr);
  EXPECT_EQ(blue->pixel(3, 0) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(blue->pixel(0, 0) & 0xFFFFFFu, 0u);
  // An empty image gives no mask.
  EXPECT_EQ(GetImageMask(QImage(), false, 0), nullptr);

  Transparency tr = LLCorner;
  std::unique_ptr<TBitmap> mask;
  auto bitmap = ReadImageStream(StreamOf(Encode(img, "BMP")).get(), tr, mask);
  ASSERT_NE(mask, nullptr);
  // Asking for LLCorner while decoding a BMP makes the reader build the corner mask itself.
  EXPECT_EQ(mask->pixel(0, 1) & 0xFFFFFFu, 0xFFFFFFu);
}

TEST(ImageDisplay, PaletteScreensGetReducedPicturesAndIndexedOnesTrueColour) {
  auto indexed = std::make_unique<TBitmap>(Sample(8, 8).convertToFormat(QImage::Format_Indexed8));
  auto adjusted = AdjustBitmapForDisplay(std::move(indexed));
  // An indexed picture is widened beyond 8 bits for display.
  EXPECT_GT(adjusted->depth(), 8);
  // After ScreenColorsInit(8), truecolour pictures are reduced to Indexed8, and a JPEG decoded
  // meanwhile is mapped as well.
  ScreenColorsInit(8);
  auto reduced = AdjustBitmapForDisplay(std::make_unique<TBitmap>(Sample(8, 8)));
  EXPECT_EQ(reduced->format(), QImage::Format_Indexed8);
  // A JPEG maps onto the shared colours.
  Transparency tr = NotTransp;
  std::unique_ptr<TBitmap> mask;
  auto jpeg = ReadImageStream(StreamOf(EncodeJpeg(8, 8)).get(), tr, mask);
  auto* bitmap = dynamic_cast<TBitmap*>(jpeg.get());
  // The 24-bit mode is restored before the assertions so that a failure here cannot leave later
  // tests in palette mode.
  ScreenColorsInit(24);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->format(), QImage::Format_Indexed8);
  EXPECT_EQ(AdjustBitmapForDisplay(nullptr), nullptr);
}

// ---- Cache --------------------------------------------------------------------------------

class FakeViewer : public THtmlViewerBase {
 public:
  void htProgress(int) override {}
  void ControlMouseMove(TObject*, TShiftState, int, int) override {}
  // Prefixing Base is what lets the file-fallback test below resolve a bare name.
  UString HtmlExpandFilename(const UString& Filename) override { return Base + Filename; }
  bool ShowFocusRect() override { return false; }
  UString Base;
};

class ImageRequests : public ImageLoading {
 protected:
  TObject* Ask(const UString& name, Transparency& tr, TBitmap*& mask, bool& fromCache, bool& delay) {
    // Both overloads go through RequestImage with the fixture's shared context; the second
    // overload discards the output flags.
    return RequestImage(context, name, tr, mask, fromCache, delay);
  }
  TObject* Ask(const UString& name) {
    Transparency tr = NotTransp;
    TBitmap* mask = nullptr;
    bool fromCache = false, delay = false;
    return Ask(name, tr, mask, fromCache, delay);
  }
  // The context starts with the fixture's cache and no viewer, and each test fills in only the
  // callbacks it needs.
  TImageRequestContext context{&cache, nullptr, {}, {}, {}};
  std::vector<UString> gotten;
};

TEST_F(ImageRequests, StreamAnswersAreDecodedCachedAndHandedBack) {
  int asked = 0;
  const Bytes bmp = Encode(Sample(4, 4), "BMP");
  context.GetImage = [&](TObject*, const UString& name, TMemoryStream*& stream) {
    ++asked;
    // wait.gif answers with ImageWaitStream, bad.bmp with a BM header followed by junk, and every
    // other name with a real BMP.
    stream = name == u"wait.gif" ? ImageWaitStream() : StreamOf(name == u"bad.bmp" ? FromText("BMxxxxxxxxxxxxxxxxxxxxxxxx") : bmp).release();
  };
  context.GottenImage = [&](TObject*, const UString& name, TMemoryStream*& stream) {
    gotten.push_back(name);
    delete stream;
    stream = nullptr;
  };
  Transparency tr = NotTransp;
  TBitmap* mask = nullptr;
  // The flags start true so that the first call visibly clears them.
  bool fromCache = true, delay = true;
  TObject* first = Ask(u"Pic.bmp", tr, mask, fromCache, delay);
  ASSERT_NE(dynamic_cast<TBitmap*>(first), nullptr);
  EXPECT_FALSE(fromCache);
  EXPECT_FALSE(delay);
  // Letter case and surrounding blanks name the same entry.
  EXPECT_EQ(Ask(u"  PIC.BMP\t", tr, mask, fromCache, delay), first);
  EXPECT_TRUE(fromCache);
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_EQ(cache.Item(0)->UsageCount, 2);
  // The second request is served from the cache: UsageCount rises to 2 and GetImage is not called
  // again.
  EXPECT_EQ(asked, 1);

  // Undecodable data: nothing, not cached, and the host still gets its stream back.
  EXPECT_EQ(Ask(u"bad.bmp"), nullptr);
  // Later: nothing, not cached, no stream handed back (none was read).
  EXPECT_EQ(Ask(u"wait.gif", tr, mask, fromCache, delay), nullptr);
  EXPECT_TRUE(delay);
  EXPECT_EQ(cache.Count(), 1);
  // Only streams that were read are handed back: Pic.bmp and bad.bmp, but not wait.gif and not the
  // cached repeat.
  EXPECT_EQ(gotten, (std::vector<UString>{u"Pic.bmp", u"bad.bmp"}));
}

TEST_F(ImageRequests, BitmapAnswerWithColourGetsAGifMaskAndFilesAreTheFallback) {
  context.GetBitmap = [&](TObject*, const UString&, TBitmap*& bitmap, TColor& color) {
    bitmap = new TBitmap(Sample(4, 2));
    // With a colour given, pixels of that colour, the red left half, become the transparent ones.
    color = 0x0000FF;  // red
  };
  Transparency tr = NotTransp;
  TBitmap* mask = nullptr;
  bool fromCache = false, delay = false;
  ASSERT_NE(Ask(u"x", tr, mask, fromCache, delay), nullptr);
  EXPECT_EQ(tr, TrGif);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->pixel(0, 0) & 0xFFFFFFu, 0xFFFFFFu);
  // An empty picture is no picture.
  context.GetBitmap = [&](TObject*, const UString&, TBitmap*& bitmap, TColor&) { bitmap = new TBitmap(); };
  EXPECT_EQ(Ask(u"empty"), nullptr);
  // The entry remembers how its mask was made.
  tr = LLCorner;
  Ask(u"X", tr, mask, fromCache, delay);
  // X finds the cached entry for x, so tr comes back as that entry's TrGif instead of the
  // requested LLCorner.
  EXPECT_EQ(tr, TrGif);

  // Without events the name is read as a file.
  context.GetBitmap = nullptr;
  // A directory named after the process id keeps simultaneous runs apart; it is removed at the
  // end.
  const std::string dir = QDir::tempPath().toStdString() + "/imagecache-test-" + std::to_string(::getpid());
  std::filesystem::create_directory(dir);
  const Bytes bmp = Encode(Sample(4, 4), "BMP");
  std::FILE* f = std::fopen((dir + "/a.bmp").c_str(), "wb");
  std::fwrite(bmp.data(), 1, bmp.size(), f);
  std::fclose(f);
  const UString path = Utf8ToUString(dir + "/a.bmp");
  EXPECT_NE(Ask(path), nullptr);
  EXPECT_EQ(Ask(Utf8ToUString(dir + "/missing.bmp")), nullptr);
  // With OnImageRequest answering no stream, the viewer expands the name.
  FakeViewer viewer;
  viewer.Base = Utf8ToUString(dir + "/");
  context.Viewer = &viewer;
  context.GetImage = [](TObject*, const UString&, TMemoryStream*& stream) { stream = nullptr; };
  // GetImage answering with no stream makes the request use the viewer's HtmlExpandFilename, which
  // yields dir/a.bmp.
  EXPECT_NE(Ask(u"a.bmp"), nullptr);
  std::filesystem::remove_all(dir);
}

TEST_F(ImageRequests, CornerMaskOfACachedBitmapIsMadeOnceAndKept) {
  const Bytes bmp = Encode(Sample(4, 4), "BMP");
  context.GetImage = [&](TObject*, const UString&, TMemoryStream*& stream) { stream = StreamOf(bmp).release(); };
  context.GottenImage = [](TObject*, const UString&, TMemoryStream*& stream) { delete stream; };
  Transparency tr = NotTransp;
  TBitmap* mask = nullptr;
  bool fromCache = false, delay = false;
  Ask(u"a", tr, mask, fromCache, delay);
  // No mask is made while NotTransp is asked for.
  EXPECT_EQ(mask, nullptr);
  tr = LLCorner;
  Ask(u"a", tr, mask, fromCache, delay);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(cache.Item(0)->Transp, LLCorner);
  TBitmap* again = nullptr;
  Ask(u"a", tr, again, fromCache, delay);
  // Later LLCorner requests return the same stored mask pointer instead of building a new one.
  EXPECT_EQ(again, mask);
}

TEST_F(ImageRequests, EntriesNobodyUsesAgeOut) {
  const Bytes bmp = Encode(Sample(2, 2), "BMP");
  context.GetImage = [&](TObject*, const UString&, TMemoryStream*& stream) { stream = StreamOf(bmp).release(); };
  context.GottenImage = [](TObject*, const UString&, TMemoryStream*& stream) { delete stream; };
  Ask(u"used");
  Ask(u"free");
  // used keeps its usage count, while free drops to zero; an unknown name is ignored.
  cache.DecUsage(u"free");
  cache.DecUsage(u"unknown");  // nothing happens
  // Four steps keep both entries; the fifth removes the one nobody uses.
  for (int step = 1; step <= 4; ++step) cache.BumpAndCheck();
  EXPECT_EQ(cache.Count(), 2);
  cache.BumpAndCheck();  // the fifth step without use
  ASSERT_EQ(cache.Count(), 1);
  // Cache names are stored in upper case.
  EXPECT_EQ(cache.Get(0), u"USED");

  Ask(u"other");
  cache.DecUsage(u"OTHER");
  // SetCacheCount(0) does not itself remove other, which has no age yet.
  cache.SetCacheCount(0);  // never aged: stays
  EXPECT_EQ(cache.Count(), 2);
  cache.BumpAndCheck();
  // With MaxCache 0, a single step is enough to drop an unused entry.
  EXPECT_EQ(cache.Count(), 1);  // MaxCache 0: one step is enough
  cache.SetCacheCount(0);
  EXPECT_EQ(cache.Count(), 1);  // in use, whatever its age
  EXPECT_EQ(cache.MaxCache, 0);
}

TEST(ImageResources, PlaceholdersAreSixteenSquareAndTheBrokenOneIsMasked) {
  EXPECT_EQ(DelayedImageBitmap()->size(), QSize(16, 16));
  EXPECT_EQ(BrokenImageBitmap()->size(), QSize(16, 16));
  // The broken-image placeholder's corner is transparent in its mask, while a pixel inside the
  // drawing is not.
  EXPECT_EQ(BrokenImageMask()->pixel(0, 0) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(BrokenImageMask()->pixel(8, 12) & 0xFFFFFFu, 0u);
  EXPECT_NE(ImageWaitStream(), nullptr);
}

}  // namespace
