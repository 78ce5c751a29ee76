#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/model/gifdecoder.h"
#include "html/model/gifimage.h"
#include "platform/streams.h"

namespace {

std::string Num(long value, int base = 10) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, base);
  return std::string(buf, res.ptr);
}

int ToInt(const std::string& s) {
  int value = 0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

// ---- Writing small GIFs -------------------------------------------------------------------

class BitWriter {
 public:
  void Put(int code, int width) {
    acc_ |= static_cast<std::uint32_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      out_ += static_cast<char>(acc_ & 0xFF);
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  std::string Finish() {
    if (bits_ > 0) {
      out_ += static_cast<char>(acc_ & 0xFF);
    }
    acc_ = 0;
    bits_ = 0;
    return out_;
  }

 private:
  std::string out_;
  std::uint32_t acc_ = 0;
  int bits_ = 0;
};

// Encodes pixels as literal codes only, keeping the code width in step with the decoder's
// table (one entry per code after the first following a clear code).
std::string EncodeLiterals(const std::vector<int>& pixels, int minCodeSize, bool endCode = true) {
  const int clear = 1 << minCodeSize;
  BitWriter w;
  int size = minCodeSize + 1;
  int slot = clear + 2;
  bool first = true;
  w.Put(clear, size);
  for (int p : pixels) {
    w.Put(p, size);
    if (!first) {
      ++slot;
      if (slot >= (1 << size) && size < 12) {
        ++size;
      }
      if (slot >= 4000) {
        w.Put(clear, size);
        size = minCodeSize + 1;
        slot = clear + 2;
        first = true;
        continue;
      }
    }
    first = false;
  }
  if (endCode) {
    w.Put(clear + 1, size);
  }
  return w.Finish();
}

// Codes of one fixed width, packed least significant bit first.
std::string PackCodes(const std::vector<int>& codes, int width) {
  BitWriter w;
  for (int c : codes) {
    w.Put(c, width);
  }
  return w.Finish();
}

class GifWriter {
 public:
  // colors: TColor-like 0xRRGGBB values of the global table (empty: none).
  GifWriter& Header(int width, int height, const std::vector<std::uint32_t>& colors, const char* sig = "GIF89a") {
    s_ += sig;
    Word16(width);
    Word16(height);
    int bits = 0;
    while (!colors.empty() && (2 << bits) < static_cast<int>(colors.size())) {
      ++bits;
    }
    s_ += static_cast<char>(colors.empty() ? 0 : 0x80 | bits);
    s_ += '\0';
    s_ += '\0';
    if (!colors.empty()) {
      Table(colors, 2 << bits);
    }
    return *this;
  }
  GifWriter& GraphicControl(int disposal, bool transparent, int delay, int index, int blockSize = 4,
                            int terminator = 0) {
    s_ += "\x21\xF9";
    s_ += static_cast<char>(blockSize);
    s_ += static_cast<char>((disposal << 2) | (transparent ? 1 : 0));
    Word16(delay);
    s_ += static_cast<char>(index);
    for (int i = 4; i < blockSize; ++i) {
      s_ += '\0';
    }
    s_ += static_cast<char>(terminator);
    return *this;
  }
  GifWriter& Netscape(int loops) {
    s_ += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    Word16(loops);
    s_ += '\0';
    return *this;
  }
  GifWriter& Comment(const std::string& text) {
    s_ += "\x21\xFE";
    s_ += static_cast<char>(text.size());
    s_ += text;
    s_ += '\0';
    return *this;
  }
  GifWriter& ImageRaw(int left, int top, int width, int height, int minCodeSize, const std::string& data,
                      bool interlaced = false, const std::vector<std::uint32_t>& local = {}) {
    s_ += ',';
    Word16(left);
    Word16(top);
    Word16(width);
    Word16(height);
    int bits = 0;
    while (!local.empty() && (2 << bits) < static_cast<int>(local.size())) {
      ++bits;
    }
    s_ += static_cast<char>((interlaced ? 0x40 : 0) | (local.empty() ? 0 : 0x80 | bits));
    if (!local.empty()) {
      Table(local, 2 << bits);
    }
    s_ += static_cast<char>(minCodeSize);
    for (std::size_t pos = 0; pos < data.size(); pos += 255) {
      const std::string part = data.substr(pos, 255);
      s_ += static_cast<char>(part.size());
      s_ += part;
    }
    s_ += '\0';
    return *this;
  }
  // pixels in the order they are stored (for interlaced images: pass order).
  GifWriter& Image(int left, int top, int width, int height, const std::vector<int>& pixels, bool interlaced = false,
                   int minCodeSize = 2) {
    return ImageRaw(left, top, width, height, minCodeSize, EncodeLiterals(pixels, minCodeSize), interlaced);
  }
  GifWriter& Raw(const std::string& bytes) {
    s_ += bytes;
    return *this;
  }
  GifWriter& Trailer() {
    s_ += ';';
    return *this;
  }
  const std::string& Bytes() const { return s_; }

 private:
  void Word16(int v) {
    s_ += static_cast<char>(v & 0xFF);
    s_ += static_cast<char>((v >> 8) & 0xFF);
  }
  void Table(const std::vector<std::uint32_t>& colors, int size) {
    for (int i = 0; i < size; ++i) {
      const std::uint32_t c = i < static_cast<int>(colors.size()) ? colors[static_cast<std::size_t>(i)] : 0;
      s_ += static_cast<char>((c >> 16) & 0xFF);
      s_ += static_cast<char>((c >> 8) & 0xFF);
      s_ += static_cast<char>(c & 0xFF);
    }
  }
  std::string s_;
};

const std::vector<std::uint32_t> kColors = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00};

TMemoryStream StreamOf(const std::string& bytes) {
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  s.SetPosition(static_cast<std::int64_t>(bytes.size()));  // loading must start from 0 itself
  return s;
}

void Load(TGif& gif, const std::string& bytes) {
  TMemoryStream s = StreamOf(bytes);
  gif.LoadFromStream(s);
}

std::string LoadError(const std::string& bytes) {
  TGif gif;
  try {
    Load(gif, bytes);
  } catch (const EInvalidGraphicOperation& e) {
    return e.what();
  }
  return "loaded " + Num(gif.ImageCount());
}

std::unique_ptr<TGIFImage> Image(const std::string& bytes, bool* nonAnimated = nullptr) {
  TMemoryStream s = StreamOf(bytes);
  bool na = false;
  auto img = CreateGifImageFromStream(na, s);
  if (nonAnimated != nullptr) {
    *nonAnimated = na;
  }
  return img;
}

// The pixel row of an image as colour indexes.
std::vector<int> Pixels(TGif& gif, int image) {
  const auto& list = gif.GetImageDescriptor(image).rPixelList;
  return std::vector<int>(list.begin(), list.end());
}

// 0xRRGGBB of a strip pixel; -1 when the mask makes it transparent.
long StripPixel(const QImage& strip, const QImage& mask, int x, int y) {
  if (!mask.isNull() && qGray(mask.pixel(x, y)) > 127) {
    return -1;
  }
  return static_cast<long>(strip.pixel(x, y) & 0xFFFFFF);
}

// ---- Errors -------------------------------------------------------------------------------

TEST(GifDecoder, StructuralErrorsCarryTheirTexts) {
  const std::string header = GifWriter().Header(2, 2, kColors).Bytes();
  const std::string image = GifWriter().Image(0, 0, 2, 2, {1, 2, 3, 0}).Bytes();
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"bad signature", "GIF88a" + header.substr(6) + image, "TGif: Invalid GIF Signature Code"},
      {"too short for a signature", "GIF", "TGif: Invalid GIF Signature Code"},
      {"truncated screen", header.substr(0, 9), "TGif: Unexpected end of file"},
      {"truncated colour table", header.substr(0, 20), "TGif: Unexpected end of file"},
      {"no image", header + ";", "TGif: No Image Description"},
      {"unknown block", header + "X" + image, "TGif: Unknown Graphics Operation Code"},
      {"no colour table", GifWriter().Header(2, 2, {}).Image(0, 0, 2, 2, {1, 2, 3, 0}).Bytes(),
       "TGif: No Local or Global Color Table for Image"},
      {"zero width", GifWriter().Header(2, 2, kColors).Image(0, 0, 0, 2, {}).Bytes(), "TGif: Zero width or height"},
      {"graphic control size 5", GifWriter().Header(2, 2, kColors).GraphicControl(0, false, 0, 0, 5).Bytes() + image,
       "TGif: Invalid Extension Block Size"},
      {"graphic control terminator", GifWriter().Header(2, 2, kColors).GraphicControl(0, false, 0, 0, 4, 7).Bytes() + image,
       "TGif: Invalid Extension Block Terminator"},
      {"plain text size 11", header + std::string("\x21\x01\x0B", 3) + std::string(11, '\0') + std::string(1, '\0') + image,
       "TGif: Invalid Extension Block Size"},
      {"unknown extension", header + std::string("\x21\x2A\x00", 3) + image, "TGif: unknown extension: 002A"},
      {"truncated extension data", header + std::string("\x21\xFE\x09" "abc", 6), "TGif: Unexpected end of file"},
      {"truncated image data", header + image.substr(0, image.size() - 3),
       "TGif: Unexpected end of file"},
      {"code size 12", GifWriter().Header(2, 2, kColors).ImageRaw(0, 0, 2, 2, 12, "\x01\x02").Bytes(),
       "TGif: Invalid LZW Code Size"},
      {"first code not clear, end or 0",
       GifWriter().Header(2, 2, kColors).ImageRaw(0, 0, 2, 2, 2, PackCodes({1, 5}, 3)).Bytes(),
       "TGif: Invalid LZW Data Format"},
      {"end code right after clear", GifWriter().Header(2, 2, kColors).ImageRaw(0, 0, 2, 2, 2, PackCodes({4, 5}, 3)).Bytes(),
       "TGif: Invalid LZW Data Format"},
      {"code beyond the next free slot",
       GifWriter().Header(2, 2, kColors).ImageRaw(0, 0, 2, 2, 2, PackCodes({4, 1, 7, 5}, 3)).Bytes(),
       "TGif: Invalid LZW Data Format"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadError(c.bytes), c.message) << c.name;
    EXPECT_EQ(Image(c.bytes), nullptr) << c.name;
  }
}

TEST(GifDecoder, DamageAfterTheFirstImageEndsLoadingQuietly) {
  const GifWriter one = GifWriter().Header(2, 2, kColors).Image(0, 0, 2, 2, {1, 2, 3, 0});
  const std::vector<std::string> tails = {
      GifWriter().GraphicControl(0, false, 0, 0, 5).Bytes(),  // bad block size
      std::string("\x21\x2A\x00", 3),                          // unknown extension
      "X",                                                     // unknown block
      GifWriter().ImageRaw(0, 0, 2, 2, 2, PackCodes({1, 5}, 3)).Bytes(),  // broken LZW data
  };
  for (const std::string& tail : tails) {
    TGif gif;
    Load(gif, one.Bytes() + tail + GifWriter().Image(0, 0, 2, 2, {0, 0, 0, 0}).Trailer().Bytes());
    ASSERT_EQ(gif.ImageCount(), 1);
    EXPECT_EQ(Pixels(gif, 0), (std::vector<int>{1, 2, 3, 0}));
  }
}

TEST(GifDecoder, SignatureCaseAndMissingTerminator) {
  for (const char* sig : {"GIF89a", "gif89a", "GIF87a", "gIf87A"}) {
    const GifWriter w = GifWriter().Header(2, 1, kColors, sig).Image(0, 0, 2, 1, {2, 3});
    for (const std::string& bytes : {w.Bytes(), w.Bytes() + ";", w.Bytes() + '\0' + "garbage"}) {
      TGif gif;
      Load(gif, bytes);
      EXPECT_EQ(gif.ImageCount(), 1) << sig;
      EXPECT_EQ(Pixels(gif, 0), (std::vector<int>{2, 3})) << sig;
    }
  }
  TGif gif;
  EXPECT_EQ(gif.Signature(), u"------");
}

// No prefix of a valid file reads past its end: each gives an error or the images so far.
TEST(GifDecoder, EveryTruncationIsSafe) {
  GifWriter w;
  w.Header(4, 3, kColors).Netscape(0).Comment("hello").GraphicControl(2, true, 5, 0);
  w.Image(0, 0, 4, 3, {1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0});
  const std::size_t firstComplete = w.Bytes().size();
  w.GraphicControl(1, false, 7, 0).Image(1, 1, 2, 2, {3, 3, 3, 3}, true);
  const std::size_t secondComplete = w.Bytes().size();
  const std::string bytes = w.Trailer().Bytes();
  for (std::size_t len = 0; len <= bytes.size(); ++len) {
    SCOPED_TRACE(len);
    // Damage after a complete image keeps the images read so far; a cut image is dropped.
    const int images = (len >= firstComplete ? 1 : 0) + (len >= secondComplete ? 1 : 0);
    TGif gif;
    if (images == 0) {
      EXPECT_THROW(Load(gif, bytes.substr(0, len)), EInvalidGraphicOperation);
      continue;
    }
    ASSERT_NO_THROW(Load(gif, bytes.substr(0, len)));
    EXPECT_EQ(gif.ImageCount(), images);
    QImage mask;
    const QImage strip = gif.GetStripBitmap(mask);
    EXPECT_EQ(strip.width(), 4 * images);
    EXPECT_EQ(strip.height(), 3);
    EXPECT_EQ(mask.size(), strip.size()) << "the first frame is transparent";
  }
}

// ---- Sizes --------------------------------------------------------------------------------

TEST(GifDecoder, OversizedFramesAndStripsAreRefused) {
  // A frame of 65535 x 65535 pixels is refused before its pixels are allocated.
  const std::string huge = GifWriter().Header(65535, 65535, kColors).ImageRaw(0, 0, 65535, 65535, 2, PackCodes({4, 5}, 3)).Bytes();
  EXPECT_EQ(LoadError(huge), "TGif: Animated GIF too large");

  // Frames that fit one by one but not together.
  GifWriter many = GifWriter().Header(8000, 8000, kColors).Image(0, 0, 1, 1, {1});
  for (int i = 0; i < 2; ++i) {
    many.ImageRaw(0, 0, 8000, 8000, 2, PackCodes({4, 1, 5}, 3));
  }
  EXPECT_EQ(LoadError(many.Bytes()), "TGif: Animated GIF too large");

  // A small frame on a screen whose strip would be too large.
  const std::string wide = GifWriter().Header(65535, 65535, kColors).Image(0, 0, 1, 1, {1}).Bytes();
  TGif gif;
  Load(gif, wide);
  QImage mask;
  try {
    gif.GetStripBitmap(mask);
    ADD_FAILURE() << "strip built";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ(e.what(), "TGif: Animated GIF too large");
  }
  EXPECT_EQ(Image(wide), nullptr);
}

TEST(GifDecoder, ImagesAreClippedToTheScreen) {
  // 3 x 4 image on a 2 x 2 screen at (1, 0): its height is cut to 2; only column 0 of the
  // image lands on the screen. The rest of the screen is black, and transparent in the mask.
  const std::string bytes = GifWriter()
                                .Header(2, 2, kColors)
                                .GraphicControl(0, true, 0, 0)
                                .Image(1, 0, 3, 4, {2, 3, 3, 1, 3, 3, 2, 2, 2, 2, 2, 2})
                                .Bytes();
  TGif gif;
  Load(gif, bytes);
  EXPECT_EQ(gif.GetImageHeight(0), 2);
  EXPECT_EQ(Pixels(gif, 0), (std::vector<int>{2, 3, 3, 1, 3, 3}));
  QImage mask;
  const QImage strip = gif.GetStripBitmap(mask);
  ASSERT_EQ(strip.size(), QSize(2, 2));
  ASSERT_FALSE(mask.isNull());
  EXPECT_EQ(StripPixel(strip, mask, 0, 0), -1);
  EXPECT_EQ(StripPixel(strip, mask, 0, 1), -1);
  EXPECT_EQ(StripPixel(strip, mask, 1, 0), 0xFF0000);
  EXPECT_EQ(StripPixel(strip, mask, 1, 1), 0xFFFFFF);
  EXPECT_EQ(strip.pixel(0, 0) & 0xFFFFFF, 0u);
}

// ---- Pixels -------------------------------------------------------------------------------

TEST(GifDecoder, InterlacedRowsFollowThePasses) {
  struct Case {
    int height;
    std::vector<int> rowOfStoredLine;  // display row of each stored line
  };
  const std::vector<Case> cases = {
      {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
      {5, {0, 4, 2, 1, 3}},
      {2, {0, 1}},  // passes 2 and 3 hold no rows
      {1, {0}},
  };
  for (const Case& c : cases) {
    std::vector<int> stored;
    for (int line = 0; line < c.height; ++line) {
      stored.push_back(line % 4);
      stored.push_back(line / 4);
    }
    GifWriter w = GifWriter().Header(2, 16, kColors);
    // One more line of data than the image has: surplus pixels change nothing.
    std::vector<int> withSurplus = stored;
    withSurplus.push_back(3);
    withSurplus.push_back(3);
    w.Image(0, 0, 2, c.height, withSurplus, true);
    TGif gif;
    Load(gif, w.Bytes());
    const std::vector<int> px = Pixels(gif, 0);
    for (int line = 0; line < c.height; ++line) {
      const int row = c.rowOfStoredLine[static_cast<std::size_t>(line)];
      EXPECT_EQ(px[static_cast<std::size_t>(row * 2)], line % 4) << c.height << " line " << line;
      EXPECT_EQ(px[static_cast<std::size_t>(row * 2 + 1)], line / 4) << c.height << " line " << line;
    }
  }
}

TEST(GifDecoder, LzwEdgeCases) {
  struct Case {
    const char* name;
    int minCodeSize;
    std::string data;
    std::vector<int> pixels;  // 2 x 2
  };
  const std::vector<Case> cases = {
      {"first end code", 2, PackCodes({5}, 3), {0, 0, 0, 0}},
      {"first code 0 without clear", 2, PackCodes({0, 5}, 3), {0, 0, 0, 0}},
      {"no data at all", 2, "", {0, 0, 0, 0}},
      {"missing pixels", 2, PackCodes({4, 1, 2, 5}, 3), {1, 2, 0, 0}},
      {"more pixels than the image", 2, EncodeLiterals({1, 2, 3, 1, 2, 3, 3}, 2), {1, 2, 3, 1}},
      {"no end code", 2, EncodeLiterals({3, 2, 1, 2}, 2, false), {3, 2, 1, 2}},
      {"repeated clear codes", 2, PackCodes({4, 4, 4, 2, 4, 3, 4, 1, 4, 4, 2, 5}, 3), {2, 3, 1, 2}},
      // 4 then 1, then 6 = the string just being defined (1,1), then 6 again.
      {"code equal to the next free slot", 2, PackCodes({4, 1, 6, 5}, 3), {1, 1, 1, 0}},
      // Code 7 fills the last 3-bit slot; the next code is 4 bits wide.
      {"code width grows", 2, [] {
         BitWriter w;
         for (int c : {4, 1, 2, 6}) w.Put(c, 3);
         w.Put(5, 4);
         return w.Finish();
       }(),
       {1, 2, 1, 2}},
      // With literals 0 and 1 the first entry already needs 3-bit codes.
      {"minimum code size 1", 1, [] {
         BitWriter w;
         for (int c : {2, 1, 0}) w.Put(c, 2);
         for (int c : {1, 1, 3}) w.Put(c, 3);
         return w.Finish();
       }(),
       {1, 0, 1, 1}},
      {"code after clear above the table", 2, PackCodes({4, 7, 1, 5}, 3), {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    TGif gif;
    const std::string bytes = GifWriter().Header(2, 2, kColors).ImageRaw(0, 0, 2, 2, c.minCodeSize, c.data).Bytes();
    ASSERT_EQ(LoadError(bytes), "loaded 1") << c.name;
    Load(gif, bytes);
    EXPECT_EQ(Pixels(gif, 0), c.pixels) << c.name;
  }
}

// A long image exercises code widths up to 12 bits, a full table and repeated clears.
TEST(GifDecoder, LongImagesRoundTrip) {
  std::vector<int> pixels;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 300 * 40; ++i) {
    seed = seed * 1103515245 + 12345;
    pixels.push_back(static_cast<int>((seed >> 16) % 256));
  }
  std::vector<std::uint32_t> colors(256);
  for (int i = 0; i < 256; ++i) {
    colors[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i * 0x010101);
  }
  TGif gif;
  Load(gif, GifWriter().Header(300, 40, colors).Image(0, 0, 300, 40, pixels, false, 8).Bytes());
  EXPECT_EQ(Pixels(gif, 0), pixels);
}

// ---- Extensions ---------------------------------------------------------------------------

TEST(GifDecoder, LoopCountDelayDisposalAndTransparency) {
  struct Case {
    int loops;  // -1: no NETSCAPE extension
    int iterations;
  };
  for (const Case& c : std::vector<Case>{{-1, 1}, {0, 0}, {1, 2}, {2, 3}, {65535, 65536}}) {
    GifWriter w = GifWriter().Header(1, 1, kColors);
    if (c.loops >= 0) {
      w.Netscape(c.loops);
    }
    w.GraphicControl(2, false, 0, 0).Image(0, 0, 1, 1, {1});
    w.GraphicControl(7, true, 5, 3).Image(0, 0, 1, 1, {2});
    w.Image(0, 0, 1, 1, {3});
    TGif gif;
    Load(gif, w.Bytes());
    EXPECT_EQ(gif.LoopCount(), c.loops);
    EXPECT_EQ(gif.GetImageDelay(0), 1);  // 0 is taken as 1
    EXPECT_EQ(gif.GetImageDelay(1), 5);
    EXPECT_EQ(gif.GetImageDelay(2), 1);  // no graphic control
    EXPECT_EQ(gif.GetImageDisposal(0), 2);
    EXPECT_EQ(gif.GetImageDisposal(1), 3);  // masked to two bits
    EXPECT_EQ(gif.GetImageDisposal(2), 0);
    EXPECT_EQ(gif.GetTransparentIndex(0), -1);
    EXPECT_EQ(gif.GetTransparentIndex(1), 3);
    EXPECT_TRUE(gif.Transparent());
    bool nonAnimated = true;
    auto img = Image(w.Bytes(), &nonAnimated);
    ASSERT_NE(img, nullptr);
    EXPECT_FALSE(nonAnimated);
    EXPECT_EQ(img->NumIterations(), c.iterations);
    EXPECT_EQ(img->Frames.GetFrame(1)->frDelay, 30);
    EXPECT_EQ(img->Frames.GetFrame(2)->frDelay, 50);
    EXPECT_EQ(img->Frames.GetFrame(1)->frDisposalMethod, dtToBackground);
  }
  EXPECT_THROW(TGif().GetImageDescriptor(0), EInvalidGraphicOperation);
}

// ---- The strip ----------------------------------------------------------------------------

TEST(GifStrip, FramesAreComposedOverTheirPredecessors) {
  // Frame 1 fills the 2 x 2 screen; frame 2 is transparent except its top-left pixel;
  // frame 3 covers the right column only. Index 0 is transparent in frames 2 and 3.
  auto build = [](int disposal2, bool transparentFirst) {
    return GifWriter()
        .Header(2, 2, kColors)
        .GraphicControl(0, transparentFirst, 0, 1)
        .Image(0, 0, 2, 2, {2, 2, 1, 2})
        .GraphicControl(disposal2, true, 0, 0)
        .Image(0, 0, 2, 2, {3, 0, 0, 0})
        .GraphicControl(0, true, 0, 0)
        .Image(1, 0, 1, 2, {1, 0})
        .Bytes();
  };
  const long R = 0xFF0000, G = 0x00FF00, W = 0xFFFFFF, T = -1;
  struct Case {
    int disposal2;
    bool transparentFirst;
    std::vector<long> cells;  // 3 cells of 2 x 2, row by row
  };
  const std::vector<Case> cases = {
      {1, false, {R, R, W, R, /**/ G, R, W, R, /**/ G, W, W, R}},
      // Restore to background: frame 2's rectangle is transparent in the next cell.
      {2, false, {R, R, W, R, /**/ G, R, W, R, /**/ T, W, T, T}},
      // Restore to previous: the next cell starts from what was there before frame 2.
      {3, false, {R, R, W, R, /**/ G, R, W, R, /**/ R, W, W, R}},
      // A transparent pixel of the first frame is black and transparent.
      {1, true, {R, R, T, R, /**/ G, R, T, R, /**/ G, W, T, R}},
  };
  for (const Case& c : cases) {
    TGif gif;
    Load(gif, build(c.disposal2, c.transparentFirst));
    QImage mask;
    const QImage strip = gif.GetStripBitmap(mask);
    ASSERT_EQ(strip.size(), QSize(6, 2));
    ASSERT_FALSE(mask.isNull());
    std::vector<long> got;
    for (int cell = 0; cell < 3; ++cell) {
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
          got.push_back(StripPixel(strip, mask, cell * 2 + x, y));
        }
      }
    }
    EXPECT_EQ(got, c.cells) << "disposal " << c.disposal2 << " transparent first " << c.transparentFirst;
    if (c.transparentFirst) {
      EXPECT_EQ(strip.pixel(0, 1) & 0xFFFFFF, 0u);
    }
  }
}

TEST(GifStrip, DisposalWithoutTransparencyUsesTheBackgroundColour) {
  // No frame is transparent: "restore to background" paints the background colour (index 0,
  // black); "restore to previous" brings back what frame 1 left, also for a first frame.
  auto build = [](int disposal1, int disposal2) {
    return GifWriter()
        .Header(2, 1, kColors)
        .GraphicControl(disposal1, false, 0, 0)
        .Image(0, 0, 2, 1, {2, 2})
        .GraphicControl(disposal2, false, 0, 0)
        .Image(0, 0, 1, 1, {3})
        .Image(1, 0, 1, 1, {1})
        .Bytes();
  };
  const long R = 0xFF0000, G = 0x00FF00, W = 0xFFFFFF, B = 0;
  struct Case {
    int disposal1;
    int disposal2;
    std::vector<long> cells;  // 3 cells of 2 x 1
  };
  const std::vector<Case> cases = {
      {1, 1, {R, R, /**/ G, R, /**/ G, W}},
      {1, 2, {R, R, /**/ G, R, /**/ B, W}},
      {1, 3, {R, R, /**/ G, R, /**/ R, W}},
      {3, 1, {R, R, /**/ G, B, /**/ G, W}},
  };
  for (const Case& c : cases) {
    TGif gif;
    Load(gif, build(c.disposal1, c.disposal2));
    QImage mask;
    const QImage strip = gif.GetStripBitmap(mask);
    EXPECT_TRUE(mask.isNull());
    std::vector<long> got;
    for (int x = 0; x < 6; ++x) {
      got.push_back(StripPixel(strip, mask, x, 0));
    }
    EXPECT_EQ(got, c.cells) << "disposals " << c.disposal1 << " " << c.disposal2;
  }
}

TEST(GifStrip, RestoreToPreviousOfAFrameOffTheScreen) {
  // The first frame starts right of the 2 x 2 screen, so no column of it is visible, and asks
  // for "restore to previous": nothing was saved and nothing is restored; the second frame
  // is composed as usual.
  for (const bool transparent : {false, true}) {
    SCOPED_TRACE(transparent);
    const std::string bytes = GifWriter()
                                  .Header(2, 2, kColors)
                                  .GraphicControl(3, transparent, 0, 0)
                                  .Image(2, 0, 1, 2, {2, 2})
                                  .GraphicControl(0, transparent, 0, 0)
                                  .Image(0, 0, 2, 2, {1, 2, 3, 1})
                                  .Bytes();
    TGif gif;
    Load(gif, bytes);
    ASSERT_EQ(gif.ImageCount(), 2);
    QImage mask;
    const QImage strip = gif.GetStripBitmap(mask);
    ASSERT_EQ(strip.size(), QSize(4, 2));
    EXPECT_EQ(mask.isNull(), !transparent);
    const long empty = transparent ? -1 : 0;
    std::vector<long> got;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) got.push_back(StripPixel(strip, mask, x, y));
    EXPECT_EQ(got, (std::vector<long>{empty, empty, 0xFFFFFF, 0xFF0000, empty, empty, 0x00FF00, 0xFFFFFF}));
  }
}

// ---- Animated images ---------------------------------------------------------------------

Cardinal gNow = 0;
Cardinal FakeClock() { return gNow; }

class GifAnimation : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TGIFImage::TimeSource;
    TGIFImage::TimeSource = FakeClock;
    gNow = 0xFFFFFF00u;  // close to the wrap-around of the millisecond clock
  }
  void TearDown() override { TGIFImage::TimeSource = saved_; }

  // Three 2 x 1 frames: red, green, white; delays 0, 5 and 10 hundredths. Frame 2 has a
  // transparent right pixel.
  static std::string ThreeFrames(int loops) {
    GifWriter w = GifWriter().Header(2, 1, kColors);
    if (loops >= 0) {
      w.Netscape(loops);
    }
    w.GraphicControl(1, false, 0, 0).Image(0, 0, 2, 1, {2, 2});
    w.GraphicControl(1, true, 5, 0).Image(0, 0, 2, 1, {3, 0});
    w.GraphicControl(1, false, 10, 0).Image(0, 0, 2, 1, {1, 1});
    return w.Trailer().Bytes();
  }

  // Runs the 40 ms timer for `ms` milliseconds; gives the frames shown after each change.
  static std::vector<int> Run(TGIFImage& img, int ms) {
    std::vector<int> shown;
    for (int t = 0; t < ms; t += 40) {
      gNow += 40;
      const int before = img.GetCurrentFrame();
      img.CheckTime(nullptr);
      if (img.GetCurrentFrame() != before) {
        shown.push_back(img.GetCurrentFrame());
      }
    }
    return shown;
  }

  Cardinal (*saved_)() = nullptr;
};

TEST_F(GifAnimation, IterationsFollowTheLoopCount) {
  struct Case {
    int loops;
    int changes;  // frame changes before the animation stops (-1: never stops)
  };
  for (const Case& c : std::vector<Case>{{-1, 2}, {2, 8}, {0, -1}}) {
    auto img = Image(ThreeFrames(c.loops));
    ASSERT_NE(img, nullptr);
    img->SetAnimate(true);
    const std::vector<int> shown = Run(*img, 5000);
    if (c.changes < 0) {
      EXPECT_TRUE(img->GetAnimate());
      EXPECT_GT(shown.size(), 30u);
    } else {
      EXPECT_FALSE(img->GetAnimate()) << c.loops;
      EXPECT_EQ(static_cast<int>(shown.size()), c.changes) << c.loops;
      EXPECT_EQ(img->GetCurrentFrame(), 3) << c.loops;  // rests on the last frame
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i], static_cast<int>(i + 1) % 3 + 1);
    }
    // Switching on again after the end stops again at the next check.
    img->SetAnimate(false);
    img->SetAnimate(true);
    if (c.changes >= 0) {
      EXPECT_TRUE(Run(*img, 1000).empty());
      EXPECT_FALSE(img->GetAnimate());
    }
  }
}

TEST_F(GifAnimation, FramesWaitForTheirDelay) {
  auto img = Image(ThreeFrames(0));
  ASSERT_NE(img, nullptr);
  std::vector<QRect> invalidated;
  img->SetAnimate(true);
  QImage canvas(10, 10, QImage::Format_ARGB32);
  QPainter painter(&canvas);
  img->Draw(painter, 1, 2, 4, 3);
  painter.end();
  // Frame 1 (delay 0 = 30 ms) changes at the first tick, frame 2 (50 ms) after two more.
  const std::vector<std::pair<int, int>> steps = {{10, 1}, {20, 2}, {40, 2}, {10, 3}, {90, 3}, {10, 1}};
  for (auto [ms, frame] : steps) {
    gNow += static_cast<Cardinal>(ms);
    img->CheckTime([&](const QRect& r) { invalidated.push_back(r); });
    EXPECT_EQ(img->GetCurrentFrame(), frame) << "after " << ms;
  }
  ASSERT_EQ(invalidated.size(), 3u);
  EXPECT_EQ(invalidated[0], QRect(1, 2, 4, 3));
}

TEST_F(GifAnimation, CurrentFrameWrapsAround) {
  auto img = Image(ThreeFrames(0));
  ASSERT_NE(img, nullptr);
  img->SetCurrentFrame(0);
  EXPECT_EQ(img->GetCurrentFrame(), 3);
  img->SetCurrentFrame(4);
  EXPECT_EQ(img->GetCurrentFrame(), 1);
  img->SetCurrentFrame(2);
  EXPECT_EQ(img->GetCurrentFrame(), 2);
}

// Draws an image over a blue canvas of its size and gives the canvas.
QImage Drawn(TGIFImage& img, int scale = 1) {
  QImage canvas(img.Width() * scale, img.Height() * scale, QImage::Format_RGB32);
  canvas.fill(QColor(0, 0, 255));
  QPainter painter(&canvas);
  img.Draw(painter, 0, 0, canvas.width(), canvas.height());
  painter.end();
  return canvas;
}

TEST_F(GifAnimation, DrawsTheCurrentFrameThroughItsMask) {
  auto img = Image(ThreeFrames(0));
  ASSERT_NE(img, nullptr);
  EXPECT_TRUE(img->IsTransparent());
  EXPECT_TRUE(img->IsAnimated());
  img->SetCurrentFrame(2);
  // Frame 2: green, then its transparent pixel shows frame 1's red beneath.
  QImage canvas = Drawn(*img, 3);
  EXPECT_EQ(canvas.pixel(1, 1) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(canvas.pixel(4, 1) & 0xFFFFFF, 0xFF0000u);

  // A frame over an uncovered, transparent part of the screen shows the canvas.
  auto partial = Image(GifWriter().Header(2, 1, kColors).GraphicControl(0, true, 0, 0).Image(0, 0, 1, 1, {3}).Bytes());
  ASSERT_NE(partial, nullptr);
  canvas = Drawn(*partial);
  EXPECT_EQ(canvas.pixel(0, 0) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(canvas.pixel(1, 0) & 0xFFFFFF, 0x0000FFu);
  ASSERT_NE(partial->GetMask(), nullptr);
  EXPECT_EQ(partial->GetMaskedBitmap()->size(), QSize(2, 1));
  EXPECT_GT(qGray(partial->GetMask()->pixel(1, 0)), 127);
  EXPECT_LT(qGray(partial->GetMask()->pixel(0, 0)), 128);

  // An invisible image records where it would be drawn and draws nothing.
  img->SetVisible(false);
  QImage blank(6, 6, QImage::Format_RGB32);
  blank.fill(QColor(0, 0, 255));
  QPainter painter(&blank);
  img->Draw(painter, 2, 3, 4, 2);
  painter.end();
  EXPECT_EQ(img->StretchedRect(), QRect(2, 3, 4, 2));
  EXPECT_EQ(blank.pixel(3, 3) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(GifAnimation, SingleFramesAndOpaqueImages) {
  bool nonAnimated = false;
  auto img = Image(GifWriter().Header(2, 1, kColors).Image(0, 0, 2, 1, {2, 1}).Bytes(), &nonAnimated);
  ASSERT_NE(img, nullptr);
  EXPECT_TRUE(nonAnimated);
  EXPECT_FALSE(img->IsAnimated());
  EXPECT_EQ(img->GetMask(), nullptr);
  ASSERT_NE(img->GetBitmap(), nullptr);
  EXPECT_EQ(img->GetBitmap()->pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  const QImage canvas = Drawn(*img, 2);
  EXPECT_EQ(canvas.pixel(3, 1) & 0xFFFFFF, 0xFFFFFFu);
  // One frame never animates.
  img->SetAnimate(true);
  gNow += 1000;
  img->CheckTime(nullptr);
  EXPECT_EQ(img->GetCurrentFrame(), 1);
}

TEST_F(GifAnimation, CopiesAnimateOnTheirOwnAndOutliveTheOriginal) {
  auto original = Image(ThreeFrames(0));
  ASSERT_NE(original, nullptr);
  original->SetCurrentFrame(2);
  auto copy = TGIFImage::CreateCopy(*original);
  EXPECT_TRUE(copy->IsCopy);
  EXPECT_EQ(copy->GetCurrentFrame(), 1);
  EXPECT_EQ(copy->NumFrames(), 3);
  EXPECT_TRUE(copy->Frames.GetFrame(1)->IsCopy);
  EXPECT_EQ(copy->Frames.GetFrame(2)->frDelay, 50);
  original->SetAnimate(true);
  Run(*original, 200);
  EXPECT_EQ(copy->GetCurrentFrame(), 1);

  // The copy draws from the shared strip after the original is gone.
  original.reset();
  copy->SetCurrentFrame(3);
  const QImage canvas = Drawn(*copy);
  EXPECT_EQ(canvas.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  auto second = TGIFImage::CreateCopy(*copy);
  copy.reset();
  EXPECT_EQ(Drawn(*second).pixel(1, 0) & 0xFFFFFF, 0xFF0000u);
}

// ---- The test suites ----------------------------------------------------------------------

std::map<std::string, std::map<std::string, std::string>> ReadConf(const std::filesystem::path& file) {
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::ifstream in(file);
  std::string line;
  std::string section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      continue;
    }
    auto trim = [](std::string s) {
      while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
      while (!s.empty() && s.front() == ' ') s.erase(s.begin());
      return s;
    };
    sections[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return sections;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Compares the decoded frames with the suite's expected RGBA frames; "" when they match.
std::string CompareWithSuite(const std::filesystem::path& dir, const std::string& name) {
  auto conf = ReadConf(dir / (name + ".conf"));
  const auto& config = conf["config"];
  std::vector<std::string> frames;
  {
    std::stringstream ss(config.at("frames"));
    std::string f;
    while (std::getline(ss, f, ',')) {
      while (!f.empty() && f.front() == ' ') f.erase(f.begin());
      if (!f.empty()) frames.push_back(f);
    }
  }
  bool nonAnimated = false;
  TMemoryStream stream;
  stream.LoadFromFile(Utf8ToUString((dir / config.at("input")).string()));
  auto img = CreateGifImageFromStream(nonAnimated, stream);
  if (frames.empty()) {
    return img == nullptr ? "" : "decoded, but no frame expected";
  }
  if (img == nullptr) {
    return "not decoded";
  }
  const std::string& loop = config.at("loop-count");
  const int expectedIterations = loop == "infinite" ? 0 : loop == "0" ? 1 : ToInt(loop) + 1;
  if (img->NumIterations() != expectedIterations) {
    return "iterations " + Num(img->NumIterations());
  }
  if (img->NumFrames() != static_cast<int>(frames.size())) {
    return "frame count " + Num(img->NumFrames());
  }
  const int w = ToInt(config.at("width"));
  const int h = ToInt(config.at("height"));
  if (img->Width() != w || img->Height() != h) {
    return "size";
  }
  const QImage& strip = img->Strip->Image;
  const QImage& mask = img->Strip->htMask;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string rgba = ReadFile(dir / conf[frames[i]].at("pixels"));
    if (rgba.size() != static_cast<std::size_t>(w) * h * 4) {
      return "expected frame size";
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto* p = reinterpret_cast<const unsigned char*>(rgba.data()) + (static_cast<std::size_t>(y) * w + x) * 4;
        const long expected = p[3] == 0 ? -1 : (static_cast<long>(p[0]) << 16 | p[1] << 8 | p[2]);
        const long got = StripPixel(strip, mask, static_cast<int>(i) * w + x, y);
        if (got != expected) {
          return "frame " + Num(static_cast<long>(i)) + " pixel " + Num(x) + "," + Num(y) + ": " + Num(got, 16) +
                 " expected " + Num(expected, 16);
        }
      }
    }
    const TgfFrame* frame = img->Frames.GetFrame(static_cast<int>(i) + 1);
    const auto delay = conf[frames[i]].find("delay");
    const int expectedDelay = delay == conf[frames[i]].end() ? 0 : ToInt(delay->second);
    if (frame->frDelay != std::max(30, 10 * std::max(expectedDelay, 1))) {
      return "delay of frame " + Num(static_cast<long>(i));
    }
  }
  return "";
}

TEST(GifSuite, ExpectedFramesMatch) {
  const std::filesystem::path dir = std::filesystem::path(QVT_TESTDATA) / "gif" / "pygif-test-suite";
  if (!std::filesystem::exists(dir / "TESTS")) {
    GTEST_SKIP() << "no GIF test suite at " << dir;
  }
  // Where the suite's reference decoder and ours part by design, the difference is pinned.
  const std::map<std::string, std::string> differences = {
      // A file without any image block is an error ("No Image Description").
      {"no-data", "not decoded"},
      // An image of zero pixels is an error ("Zero width or height").
      {"image-zero-width", "not decoded"},
      {"image-zero-height", "not decoded"},
      {"image-zero-size", "not decoded"},
      // The screen outside the first frame is black, and transparent only in a GIF with
      // transparency; pixels missing from the data keep colour index 0.
      {"image-inside-bg", "frame 0 pixel 1,0: 0 expected -1"},
      {"image-overlap-bg", "frame 0 pixel 0,0: 0 expected -1"},
      {"image-outside-bg", "frame 0 pixel 0,0: 0 expected -1"},
      {"missing-pixels", "frame 0 pixel 1,0: 0 expected -1"},
      // (Also: disposal clears a frame's rectangle only in the mask of a GIF with
      // transparency; the suite paints the background.)
      {"dispose-restore-background", "frame 0 pixel 1,0: 0 expected -1"},
      // Every image block is a frame of its own; the suite merges images without a delay.
      {"images-combine", "frame count 4"},
      {"images-overlap", "frame count 2"},
      {"high-color", "frame count 4"},
      {"animation-multi-image", "frame count 7"},
      {"animation-multi-image-explicit-zero-delay", "frame count 7"},
      {"dispose-restore-previous", "frame count 5"},
      // Data must start with a clear code (or code 0).
      {"no-clear", "not decoded"},
      {"no-clear-and-eoi", "not decoded"},
      // An index beyond the colour table is black; the suite refuses the file.
      {"invalid-colors", "decoded, but no frame expected"},
      // The image after a plain-text extension is shown; the suite shows nothing.
      {"plain-text", "decoded, but no frame expected"},
      // An unknown extension label before the first image is an error.
      {"unknown-extension", "not decoded"},
      // Only the NETSCAPE application extension carries a loop count.
      {"loop-animexts", "iterations 1"},
      // Without a loop count an animation plays once; the suite loops it.
      {"gif87a-animation", "iterations 1"},
  };
  std::ifstream tests(dir / "TESTS");
  std::string name;
  int compared = 0;
  while (std::getline(tests, name)) {
    if (name.empty() || !std::filesystem::exists(dir / (name + ".conf"))) {
      continue;
    }
    const std::string result = CompareWithSuite(dir, name);
    ++compared;
    const auto it = differences.find(name);
    EXPECT_EQ(result, it == differences.end() ? "" : it->second) << name;
  }
  EXPECT_GT(compared, 50);
}

}  // namespace
