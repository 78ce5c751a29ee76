/*
 * Checks the image drawing helpers by painting small hand-built pictures onto RGB32 canvases and
 * reading pixels back with At. Each test builds its inputs with Picture or Canvas and draws inside
 * a scoped QPainter, so the painter has ended before any pixel is checked. The fixture sets the
 * screen colour depth to 32 before every test. The palette test lowers the depth to 8 and restores
 * it, so that depth is shared state the other checks rely on.
 */
#include "html/model/imagedraw.h"

#include <gtest/gtest.h>

#include "html/model/colorreduce.h"

namespace {

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// A picture from rows of pixels.
QImage Picture(std::initializer_list<std::initializer_list<QRgb>> rows) {
  // The width is taken from the first row, so every row must be as long. For example, {{a, b}, {c,
  // d}} gives a 2 x 2 picture.
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows.begin()->size());
  QImage img(w, h, QImage::Format_RGB32);
  int y = 0;
  for (const auto& row : rows) {
    int x = 0;
    // x advances once per pixel and y once per row, so the rows land top to bottom.
    for (QRgb p : row) img.setPixel(x++, y, p);
    ++y;
  }
  return img;
}

// A solid w x h picture, used as the target that the drawing calls paint over.
QImage Canvas(int w, int h, QRgb fill) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(fill);
  return img;
}

// Forces the alpha byte to 0xFF, so a pixel compares equal to the qRgb constants (which carry full
// alpha) whatever alpha the image stores.
QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

class ImageDrawTest : public testing::Test {
 protected:
  // Runs before each test; ScreenColorsInit(32) undoes any lower depth a test may have set.
  void SetUp() override { ScreenColorsInit(32); }
};

TEST_F(ImageDrawTest, StretchedCopyUsesTheSharedPaletteOnPaletteScreens) {
  const QImage src = Picture({{qRgb(1, 2, 3), qRgb(250, 251, 252)}});
  QImage target = Canvas(4, 2, kGreen);
  {
    QPainter p(&target);
    StretchDrawDib(p, 0, 0, 4, 2, &src);
    // A null source is drawn as well; the checks that follow expect it to leave the stretched copy
    // in place.
    StretchDrawDib(p, 0, 0, 4, 2, nullptr);
  }
  // The 2 x 1 source is stretched to 4 x 2, so target x maps to source x / 2. Target (1, 1) comes
  // from source pixel 0 and (2, 0) from source pixel 1; at 32 bits both keep their exact colours.
  EXPECT_EQ(At(target, 1, 1), qRgb(1, 2, 3));
  EXPECT_EQ(At(target, 2, 0), qRgb(250, 251, 252));

  // At a depth of 8 the same draw is expected to snap colours to the shared palette, so neither
  // pixel may keep its exact source colour.
  ScreenColorsInit(8);
  {
    QPainter p(&target);
    StretchDrawDib(p, 0, 0, 4, 2, &src);
  }
  // The depth is back at 32 before the shared palette is built and searched; the pixels drawn at 8
  // bits must each be one of its entries.
  ScreenColorsInit(32);
  const TPaletteEntries palette = BuildSharedPalette();
  for (const QPoint pt : {QPoint(1, 1), QPoint(2, 0)}) {
    const QRgb c = At(target, pt.x(), pt.y());
    EXPECT_NE(c, At(src, pt.x() / 2, pt.y()));
    EXPECT_NE(std::find(palette.begin(), palette.end(), c), palette.end()) << std::hex << c;
  }
  // The near-black source colour (1, 2, 3) is expected to snap to pure black.
  EXPECT_EQ(At(target, 1, 1), kBlack);
}

TEST_F(ImageDrawTest, MaskedBitmapIsTransparentWhereTheMaskIsWhite) {
  const QImage bitmap = Picture({{kRed, kRed, kRed, kRed}, {kRed, kRed, kRed, kRed}});
  const QImage mask = Picture({{kWhite, kWhite, kBlack, kBlack}, {kWhite, kWhite, kBlack, kBlack}});
  const QImage before = bitmap.copy();
  QImage target = Canvas(16, 8, kGreen);
  {
    QPainter p(&target);
    DrawMaskedBitmap(p, 4, 2, 8, 4, bitmap, mask, 0, 2);
  }
  // The 4 x 2 picture is stretched into the 8 x 4 box at (4, 2), so each source pixel covers 2 x
  // 2. Target x 4..7 come from the white mask columns and keep the green canvas. Target x 8..11
  // come from the black columns and turn red. x 12 and y 6 lie past the box.
  EXPECT_EQ(At(target, 5, 3), kGreen);
  EXPECT_EQ(At(target, 7, 5), kGreen);
  EXPECT_EQ(At(target, 8, 2), kRed);
  EXPECT_EQ(At(target, 11, 5), kRed);
  EXPECT_EQ(At(target, 12, 3), kGreen);
  EXPECT_EQ(At(target, 9, 6), kGreen);
  EXPECT_EQ(bitmap, before) << "the caller's picture is not changed";

  // a clip region of the canvas still holds
  target.fill(kGreen);
  {
    QPainter p(&target);
    // With the clip ending at x 10, column 9 is inside both the box and the clip and turns red.
    // Column 10 is inside the box but outside the clip, so it stays green.
    p.setClipRect(0, 0, 10, 8);
    DrawMaskedBitmap(p, 4, 2, 8, 4, bitmap, mask, 0, 2);
  }
  EXPECT_EQ(At(target, 9, 3), kRed);
  EXPECT_EQ(At(target, 10, 3), kGreen);
}

TEST_F(ImageDrawTest, MaskedBitmapRowsAndEmptyCases) {
  const QImage bitmap = Picture({{kRed, kRed}, {kBlue, kBlue}, {kYellow, kYellow}, {kBlack, kBlack}});
  const QImage opaque = Canvas(2, 4, kBlack);
  QImage target = Canvas(8, 8, kGreen);
  {
    QPainter p(&target);
    // Only rows 1 and 2 of the source (blue, yellow) are drawn, rows yi = 1 and hi = 2. They are
    // stretched over 8 target rows, 4 each, so y 1 is blue and y 6 is yellow.
    DrawMaskedBitmap(p, 0, 0, 8, 8, bitmap, opaque, 1, 2);
  }
  EXPECT_EQ(At(target, 3, 1), kBlue);
  EXPECT_EQ(At(target, 3, 6), kYellow);

  const QImage before = Canvas(8, 8, kGreen);
  const QImage transparent = Canvas(2, 4, kWhite);
  struct Case {
    const QImage& mask;
    int yi, hi;
  };
  // Each case is expected to paint nothing: a mask that is white everywhere, a row count of zero
  // and a negative row count. The second call in each case also passes an empty bitmap.
  const Case cases[] = {{transparent, 0, 4}, {opaque, 0, 0}, {opaque, 1, -1}};
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, because target is painted in place and then compared
    // whole.
    target = before.copy();
    {
      QPainter p(&target);
      DrawMaskedBitmap(p, 0, 0, 8, 8, bitmap, c.mask, c.yi, c.hi);
      DrawMaskedBitmap(p, 0, 0, 8, 8, QImage(), c.mask, c.yi, c.hi);
    }
    EXPECT_EQ(target, before) << c.hi;
  }
}

TEST_F(ImageDrawTest, BitmapToRegion) {
  const QImage img = Picture({{kWhite, kRed, kRed, kWhite, kBlue}, {kRed, kWhite, kWhite, kWhite, kWhite}});
  // Pixels that differ from the white key form the region. Row 0 (W R R W B) gives x 1..2 and x 4,
  // and row 1 gives x 0.
  const QRegion plain = BitmapToRegion(img, QTransform(), 0xFFFFFF);
  EXPECT_EQ(plain, QRegion(1, 0, 2, 1).united(QRegion(4, 0, 1, 1)).united(QRegion(0, 1, 1, 1)));

  // The transform scales x by 2 and y by 3 and shifts by (10, 20). So the run at x 1, width 2
  // becomes x 12, width 4, and each row becomes 3 high.
  const QRegion mapped = BitmapToRegion(img, QTransform(2, 0, 0, 3, 10, 20), 0xFFFFFF);
  EXPECT_EQ(mapped, QRegion(12, 20, 4, 3).united(QRegion(18, 20, 2, 3)).united(QRegion(10, 23, 2, 3)));

  // The key 0x0000FF has red in its low byte. Since the all-red canvas is expected to give an
  // empty region, every pixel must match that key.
  EXPECT_TRUE(BitmapToRegion(Canvas(3, 3, kRed), QTransform(), 0x0000FF).isEmpty());

  // more runs than one batch holds: every run survives the merging of the batches
  QImage stripes(9000, 1, QImage::Format_RGB32);
  for (int x = 0; x < 9000; ++x) stripes.setPixel(x, 0, x % 2 == 0 ? kBlack : kWhite);
  const QRegion many = BitmapToRegion(stripes, QTransform(), 0xFFFFFF);
  // Black sits at each even x, giving 4500 one-pixel runs. The last run is at 8998, so the
  // bounding box spans 8999 columns. The odd x 4001 is white and must stay outside the region.
  EXPECT_EQ(many.rectCount(), 4500);
  EXPECT_EQ(many.boundingRect(), QRect(0, 0, 8999, 1));
  EXPECT_TRUE(many.contains(QPoint(8998, 0)));
  EXPECT_FALSE(many.contains(QPoint(4001, 0)));
}

TEST_F(ImageDrawTest, TransparentBitmapKeepsTheTargetUnderWhiteMask) {
  const QImage image = Picture({{kRed, kRed}, {kBlue, kBlue}});
  const QImage mask = Picture({{kWhite, kBlack}, {kBlack, kWhite}});
  QImage target = Canvas(10, 10, kGreen);
  {
    QPainter p(&target);
    DrawTransparentBitmap(p, image, mask, 0, 0, 10, 10);
  }
  // The 2 x 2 image is stretched over 10 x 10, 5 x 5 per pixel. The white mask pixels at (0, 0)
  // and (1, 1) keep the green canvas, while the black ones show red at top right and blue at
  // bottom left.
  EXPECT_EQ(At(target, 2, 2), kGreen);
  EXPECT_EQ(At(target, 7, 2), kRed);
  EXPECT_EQ(At(target, 2, 7), kBlue);
  EXPECT_EQ(At(target, 7, 7), kGreen);

  QImage mono(16, 16, QImage::Format_MonoLSB);
  mono.fill(1);
  const QImage before = mono.copy();
  {
    QPainter p(&mono);
    DrawTransparentBitmap(p, image, mask, 0, 0, 10, 10);
  }
  // On a one-bit target the same call is expected to leave every pixel as it was.
  EXPECT_EQ(mono, before);
}

TEST_F(ImageDrawTest, TileBitmaps) {
  struct Case {
    int w, h, W, H, tw, th;
  };
  // The expected sizes follow one pattern. A side of one pixel grows to the target side capped at
  // 100: 500 gives 100, 50 gives 50 and 7 gives 7. A longer side keeps its length.
  const Case cases[] = {
      {1, 1, 500, 7, 100, 7}, {1, 3, 50, 7, 50, 3}, {5, 1, 8, 300, 5, 100}, {5, 4, 500, 500, 5, 4}};
  for (const Case& c : cases) {
    QImage src(c.w, c.h, QImage::Format_RGB32);
    src.fill(kBlue);
    src.setPixel(0, 0, kRed);
    const std::unique_ptr<QImage> tile = PrepareTileBitmap(src, c.W, c.H);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->size(), QSize(c.tw, c.th)) << c.w << "x" << c.h;
    EXPECT_EQ(At(*tile, 0, 0), kRed);
    // The far corner is red only for a 1 x 1 source, whose single red pixel fills the whole tile.
    // Otherwise the far corner repeats a blue pixel.
    EXPECT_EQ(At(*tile, c.tw - 1, c.th - 1), c.w * c.h == 1 ? kRed : kBlue);
  }

  TGpBitmap strip(1, 2);
  strip.SetPixel(0, 0, 0xFFFF0000);
  strip.SetPixel(0, 1, 0x00000000);  // transparent: rendered on white
  const std::unique_ptr<QImage> tile = PrepareTileBitmap(strip, 30, 40);
  // The 1-pixel width widens to the 30-pixel target, and the 2-pixel height is kept. The
  // transparent pixel is expected to come out white.
  EXPECT_EQ(tile->size(), QSize(30, 2));
  EXPECT_EQ(At(*tile, 29, 0), kRed);
  EXPECT_EQ(At(*tile, 29, 1), kWhite);
}

TEST_F(ImageDrawTest, SizesOfAnyImage) {
  TGpBitmap gp(7, 3);
  EXPECT_EQ(GetAnyImageWidth(QImage(5, 4, QImage::Format_RGB32)), 5);
  EXPECT_EQ(GetAnyImageHeight(QImage(5, 4, QImage::Format_RGB32)), 4);
  EXPECT_EQ(GetAnyImageWidth(gp), 7);
  EXPECT_EQ(GetAnyImageHeight(static_cast<TObject*>(&gp)), 3);
  // An empty GIF object is expected to report a width of 0 rather than throw.
  EXPECT_EQ(GetAnyImageWidth(TGIFImage()), 0);

  // A local class that only shares the name TMetafile and derives from TObject is expected to be
  // rejected with EGDIPlus; a null pointer is rejected the same way.
  class TMetafile : public TObject {};
  TMetafile meta;
  try {
    GetAnyImageWidth(&meta);
    FAIL() << "no exception";
  } catch (const EGDIPlus& e) {
    EXPECT_EQ(e.Message(), u"Not a TBitmap, TGifImage, TMetafile, or TGpImage");
  }
  EXPECT_THROW(GetAnyImageHeight(static_cast<TObject*>(nullptr)), EGDIPlus);
}

TEST_F(ImageDrawTest, GdiPlusImagesOnAPainter) {
  // 4 x 4 in quadrants: red, green / blue, transparent
  TGpBitmap gp(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      gp.SetPixel(x, y, y < 2 ? (x < 2 ? 0xFFFF0000 : 0xFF00FF00) : (x < 2 ? 0xFF0000FF : 0x00000000));

  QImage target = Canvas(16, 16, kWhite);
  {
    QPainter p(&target);
    DrawGpImage(p, gp, 1, 1);
    DrawGpImagePart(p, gp, 8, 0, 2, 0, 2, 2);
    DrawGpImageScaled(p, gp, 2, 4, 2.0, 2.0);  // lands at (4, 8), 8 x 8
  }
  // DrawGpImage places the 4 x 4 image at (1, 1) unscaled, so (1, 1) is the red quadrant and (4,
  // 1) is source column 3, green.
  EXPECT_EQ(At(target, 1, 1), kRed);
  EXPECT_EQ(At(target, 4, 1), kGreen);
  // The part call copies the 2 x 2 block from source (2, 0), which is green, to (8, 0). Column 10
  // lies past it and stays white.
  EXPECT_EQ(At(target, 8, 0), kGreen);
  EXPECT_EQ(At(target, 10, 0), kWhite);
  // The scaled call multiplies the position (2, 4) and the size by 2, so the image covers (4, 8)
  // to (11, 15) with 2 x 2 per source pixel. (11, 9) is source (3, 0), green; (11, 15) is source
  // (3, 3), transparent; (5, 14) is source (0, 3), blue.
  EXPECT_EQ(At(target, 4, 8), kRed);
  EXPECT_EQ(At(target, 11, 9), kGreen);
  EXPECT_EQ(At(target, 11, 15), kWhite) << "transparent quadrant";
  EXPECT_EQ(At(target, 5, 14), kBlue);
  EXPECT_EQ(At(target, 3, 8), kWhite);

  target.fill(kWhite);
  {
    QPainter p(&target);
    StretchDrawGpImage(p, gp, 0, 0, 8, 8);
    StretchDrawGpImageScaled(p, gp, 4, 4, 2, 2, 2.0, 2.0);  // (8, 8) to (12, 12)
  }
  EXPECT_EQ(At(target, 1, 1), kRed);
  // Stretched to 8 x 8, each source pixel covers 2 x 2, and (6, 6) falls in the transparent
  // quadrant.
  EXPECT_EQ(At(target, 6, 6), kWhite);
  // The second call is expected to scale both the position (4, 4) and the 2 x 2 size by 2, giving
  // (8, 8) to (12, 12). Each source pixel then covers one target pixel, so (11, 11) is the
  // transparent corner.
  EXPECT_EQ(At(target, 8, 8), kRed);
  EXPECT_EQ(At(target, 11, 11), kWhite);
  EXPECT_EQ(At(target, 12, 12), kWhite);

  QPainter inactive;
  // A painter that was never begun is expected to make the call throw.
  EXPECT_THROW(DrawGpImage(inactive, gp, 0, 0), EGDIPlus);
}

TEST_F(ImageDrawTest, GdiPlusImageFlattenedOnABackground) {
  TGpBitmap gp(2, 1);
  gp.SetPixel(0, 0, 0x00000000);
  gp.SetPixel(1, 0, 0xFFFF0000);
  QImage target = Canvas(8, 4, kWhite);
  {
    QPainter p(&target);
    DrawGpImageOnBackground(p, gp, 0xFF0000, 0, 0, 8, 4);  // blue background
  }
  // The background 0xFF0000 is blue in this colour order. The 2 x 1 image is stretched over 8 x 4,
  // so x 0..3 show the background through the transparent pixel and x 4..7 show the opaque red.
  EXPECT_EQ(At(target, 1, 1), kBlue);
  EXPECT_EQ(At(target, 6, 2), kRed);
}

}  // namespace
