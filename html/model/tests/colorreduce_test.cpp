/*
 * Tests the screen colour depth settings, the layout of the shared 256-entry palette, reducing
 * pictures to the screen's palette with error diffusion, the range checks of the scanline reader
 * and writer, and reading files and streams as UTF-8 text. ScreenColorsInit sets process-wide
 * values (ScreenColorBits, PaletteColorFlag, SharedPalette) that ReduceBitmapColors reads later.
 * Every test that changes the depth therefore uses the ScreenBits fixture, so the next test again
 * starts from 32 bits.
 */
#include "html/model/colorreduce.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Builds a w by h RGB32 picture in one colour, so the expected palette index and the dithered
// average can be worked out from that colour alone.
QImage Uniform(int w, int h, QRgb c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

class ScreenBits : public testing::Test {
 protected:
  // Runs after each fixture test and puts the global depth back to 32 bits, because the values
  // ScreenColorsInit sets would otherwise carry over into later tests.
  void TearDown() override { ScreenColorsInit(32); }
};

TEST_F(ScreenBits, ClassificationAndFlag) {
  struct Case {
    int bits;
    int want;
    std::uint32_t flag;
    std::size_t palette;
  } cases[] = {{1, 4, 0x02000000, 0}, {4, 4, 0x02000000, 0}, {8, 8, 0x02000000, 256},
               {16, 24, 0, 0},       {32, 24, 0, 0}};
  // Depths 1 and 4 both count as 4 bits, and 8 stays 8; these three set the flag, and only 8
  // builds the 256-entry shared palette. Depths 16 and 32 both count as 24 bits with no flag and
  // no palette.
  for (const Case& c : cases) {
    ScreenColorsInit(c.bits);
    EXPECT_EQ(ScreenColorBits, c.want) << c.bits;
    EXPECT_EQ(PaletteColorFlag, c.flag) << c.bits;
    EXPECT_EQ(SharedPalette().size(), c.palette) << c.bits;
  }
}

TEST(SharedPaletteLayout, CubeRampAndStaticColours) {
  const TPaletteEntries p = BuildSharedPalette();
  // Entries are read by index. Cube colours start at 10 and are addressed as 10 + 36*b + 6*g + r,
  // so b=1 g=2 r=3 is entry 61. The grey ramp follows the cube from 225 on.
  ASSERT_EQ(p.size(), 256u);
  EXPECT_EQ(p[0], qRgb(0, 0, 0));
  EXPECT_EQ(p[255], qRgb(255, 255, 255));
  EXPECT_EQ(p[10], qRgb(55, 55, 55));                                // cube origin
  EXPECT_EQ(p[10 + 36 * 1 + 6 * 2 + 3], qRgb(205, 165, 115));       // b=1 g=2 r=3
  EXPECT_EQ(p[224], qRgb(235, 255, 255));                            // last cube entry
  EXPECT_EQ(p[225], qRgb(135, 135, 135));                            // ramp start
  EXPECT_EQ(p[231], qRgb(170, 170, 170));                            // 165 skipped
  EXPECT_EQ(p[244], qRgb(245, 245, 245));
  EXPECT_EQ(p[245], qRgb(255, 255, 254));
  // The 20-entry default palette is the set used on 4-bit screens; FourBitScreenUsesStaticColours
  // checks the same count.
  EXPECT_EQ(DefaultPalette().size(), 20u);
}

TEST_F(ScreenBits, EightBitScreenDithersGreyThroughFirstCellEntry) {
  ScreenColorsInit(8);
  const QImage src = Uniform(16, 4, qRgb(150, 150, 150));
  // On an 8-bit screen the result is a new Indexed8 image of the source size that carries all 256
  // shared entries. Grey 150 first maps to entry 227 (grey 145). The error of 150 - 145 = 5 is
  // carried forward, so later pixels go lighter.
  auto out = ReduceBitmapColors(&src);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->format(), QImage::Format_Indexed8);
  EXPECT_EQ(out->size(), src.size());
  EXPECT_EQ(out->colorCount(), 256);
  EXPECT_EQ(out->pixelIndex(0, 0), 227);  // grey 145 owns the cell of 150
  EXPECT_EQ(out->color(227), qRgb(145, 145, 145));
  // The error pushes later pixels to a lighter grey; the average stays near 150.
  long sum = 0;
  bool lighter = false;
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      const QRgb c = out->pixel(x, y);
      sum += qRed(c);
      // Any pixel above 150 shows that the error was passed on to later pixels rather than
      // dropped.
      lighter = lighter || qRed(c) > 150;
    }
  EXPECT_TRUE(lighter);
  // The average over all 64 pixels must stay within 3 of the source grey, so the dithering keeps
  // the overall brightness.
  EXPECT_NEAR(static_cast<double>(sum) / (src.width() * src.height()), 150.0, 3.0);
}

TEST_F(ScreenBits, FourBitScreenUsesStaticColours) {
  ScreenColorsInit(4);
  const QImage src = Uniform(3, 3, qRgb(150, 150, 150));
  auto out = ReduceBitmapColors(&src);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->colorCount(), 20);
  // With 4 bits the result holds only the 20 default colours, and grey 150 becomes (160, 160,
  // 164).
  EXPECT_EQ(out->pixel(0, 0), qRgb(160, 160, 164));
}

TEST_F(ScreenBits, SerpentineScanDiffusesBothWays) {
  // A pure red pixel at the start of a right-to-left row stays exact.
  ScreenColorsInit(8);
  // Rows alternate direction: row 0 runs left to right and row 1 runs right to left, so in row 1
  // the pixel at x=4 is the first one visited.
  QImage src = Uniform(5, 3, qRgb(255, 255, 255));
  src.setPixel(4, 1, qRgb(255, 0, 0));  // row 1 is scanned right to left: this pixel first
  auto out = ReduceBitmapColors(&src);
  ASSERT_TRUE(out);
  // No error has been carried into the first pixel of the reversed row, so pure red lands on its
  // own palette colour exactly.
  EXPECT_EQ(out->pixel(4, 1), qRgb(255, 0, 0));
  EXPECT_EQ(out->pixel(0, 0), qRgb(255, 255, 254));  // entry 245 owns the white cell
}

TEST_F(ScreenBits, NoPictureAndTrueColourScreen) {
  // Both a null pointer and a null image give no result.
  EXPECT_EQ(ReduceBitmapColors(nullptr), nullptr);
  const QImage empty;
  EXPECT_EQ(ReduceBitmapColors(&empty), nullptr);
  ScreenColorsInit(32);
  const QImage src = Uniform(2, 2, qRgb(1, 2, 3));
  auto out = ReduceBitmapColors(&src);
  ASSERT_TRUE(out);
  // At 32 bits no reduction happens: the returned image equals the source.
  EXPECT_EQ(*out, src);
  // Reducing to an empty palette still returns an image; it simply has no colours.
  EXPECT_EQ(ReduceToPalette(src, {})->colorCount(), 0);
}

TEST(ScanLines, RowsOutOfRangeRaise) {
  QImage img = Uniform(2, 2, qRgb(0, 0, 0));
  // A reader made with pf24bit converts the caller's image in place to BGR888, as the next check
  // shows. Row 2 of a two-row image is out of range.
  TDIBReader reader(img, pf24bit);
  EXPECT_EQ(img.format(), QImage::Format_BGR888);
  EXPECT_THROW(reader.GetScanline(2), EInvalidGraphicOperation);
  QImage target(2, 2, QImage::Format_Indexed8);
  TDIBWriter writer(target, pf8bit);
  EXPECT_THROW(writer.GetScanline(-1), EInvalidGraphicOperation);
  QImage none;
  // A writer over a null image raises GIFException even for row 0, unlike the out-of-range rows
  // above, which raise EInvalidGraphicOperation.
  TDIBWriter bad(none, pf8bit);
  EXPECT_THROW(bad.GetScanline(0), GIFException);
}

TEST(Utf8Text, FileAndStream) {
  UString text = u"old";
  // When the file cannot be read, the output is cleared rather than left holding "old".
  ReadFileAsUtf8(u"/nonexistent/qvt-missing.htm", text);
  EXPECT_TRUE(text.empty());

  const auto path = std::filesystem::temp_directory_path() / "qvt_css_utf8.htm";
  {
    std::ofstream f(path, std::ios::binary);
    // The two bytes C3 9F are the UTF-8 form of U+00DF, which must come back as that single UTF-16
    // character.
    f << "<p>Stra\xC3\x9F" "e</p>";
  }
  ReadFileAsUtf8(Utf8ToUString(path.string()), text);
  EXPECT_EQ(text, u"<p>Stra\u00DFe</p>");
  std::filesystem::remove(path);

  TMemoryStream stream;
  stream.Write("abc", 3);  // left at its end: the reader rewinds
  ReadStreamAsUtf8(stream, text);
  EXPECT_EQ(text, u"abc");
  TMemoryStream empty;
  // An empty stream gives empty text and overwrites the previous "abc".
  ReadStreamAsUtf8(empty, text);
  EXPECT_TRUE(text.empty());
}

}  // namespace
