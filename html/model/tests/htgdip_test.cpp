// The light picture wrappers: binding, loading, bitmaps and drawing with the small-image
// path.
#include "html/model/htgdip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QSet>

#include <filesystem>
#include <fstream>

namespace {

// A unique folder made by mkdtemp from a template ending in six X's. The destructor removes it
// with all its contents. U gives a path as a UString for the wrappers, and P gives a filesystem
// path for Qt and the standard library checks.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "htgdip-XXXXXX").string();
    // mkdtemp fills in the X's inside the buffer itself, so it needs the writable data of a
    // non-const string.
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  UString U(const std::string& rel) const { return Utf8ToUString((path_ / rel).string()); }
  std::filesystem::path P(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// A PNG file of the picture.
UString SavePng(const TempFolder& dir, const std::string& name, const QImage& image) {
  // EXPECT rather than ASSERT marks a failed save but still returns the name.
  EXPECT_TRUE(image.save(QString::fromStdString(dir.P(name).string()), "PNG"));
  return dir.U(name);
}

// Left half red, right half blue.
QImage TwoColours(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu);
  return img;
}

// The distinct colours in the rectangle.
QSet<QRgb> Colours(const QImage& img, const QRect& r) {
  QSet<QRgb> set;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) set.insert(img.pixel(x, y) | 0xFF000000u);
  return set;
}

// Draws the picture stretched onto a white canvas.
QImage Stretched(TGpImage& image, int w, int h) {
  // A 5-pixel white margin on every side shows any drawing that spills outside the target
  // rectangle.
  QImage canvas(w + 10, h + 10, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  {
    TGpGraphics g(painter);
    g.DrawImage(image, 5, 5, w, h);
  }
  painter.end();
  return canvas;
}

TEST(GdiPlusBinding, ReferenceCountAndFailedStart) {
  // Assumes no earlier test in the process left a reference.
  ASSERT_EQ(GdiPlusRefCount, 0);
  LoadGdiPlus();
  LoadGdiPlus();
  EXPECT_TRUE(GdiPlusActive);
  ReleaseGdiPlus();
  EXPECT_TRUE(GdiPlusActive);
  ReleaseGdiPlus();
  EXPECT_FALSE(GdiPlusActive);
  EXPECT_EQ(GdiPlusRefCount, 0);

  // Without the library: counted all the same, not retried while referenced, tried again
  // after the last release.
  static int starts = 0;
  // These are static so the captureless lambda can reach them and still convert to the plain
  // function pointer type of GdiPlusStartupProc.
  static bool available = false;
  // Saved here and restored at the end, so later tests use the real startup.
  auto* saved = GdiPlusStartupProc;
  GdiPlusStartupProc = [] {
    ++starts;
    return available;
  };
  LoadGdiPlus();
  LoadGdiPlus();
  EXPECT_FALSE(GdiPlusActive);
  EXPECT_EQ(GdiPlusRefCount, 2);
  // Only the first of the two loads calls startup. The second only counts, even though the start
  // failed.
  EXPECT_EQ(starts, 1);
  ReleaseGdiPlus();
  ReleaseGdiPlus();
  EXPECT_EQ(GdiPlusRefCount, 0);
  available = true;
  LoadGdiPlus();
  // Once the count is back at 0, the next load calls startup again, and this time it succeeds.
  EXPECT_EQ(starts, 2);
  EXPECT_TRUE(GdiPlusActive);
  ReleaseGdiPlus();
  GdiPlusStartupProc = saved;
}

TEST(GpImage, LoadFailuresAndTemporaryFiles) {
  TempFolder dir;
  const UString missing = dir.U("fehlt.png");
  try {
    // The second argument, false, keeps the file. True (below) marks it as temporary, so it is
    // deleted when the image is destroyed.
    TGpImage image(missing, false);
    FAIL() << "no exception";
  } catch (const EGDIPlus& e) {
    EXPECT_EQ(e.Message(), u"Image file " + missing + u" not found.");
  }
  // A file that exists but is not a PNG gives a different message from a missing file.
  std::ofstream(dir.P("kaputt.png")) << "kein PNG";
  try {
    TGpImage image(dir.U("kaputt.png"), false);
    FAIL() << "no exception";
  } catch (const EGDIPlus& e) {
    EXPECT_EQ(e.Message(), u"Can't load image file " + dir.U("kaputt.png") + u".");
  }

  const UString kept = SavePng(dir, "bleibt.png", TwoColours(4, 3));
  const UString temp = SavePng(dir, "temp.png", TwoColours(4, 3));
  {
    TGpImage a(kept, false);
    TGpImage b(temp, true);
    EXPECT_EQ(a.Width(), 4);
    EXPECT_EQ(a.Height(), 3);
  }
  EXPECT_TRUE(std::filesystem::exists(dir.P("bleibt.png")));
  EXPECT_FALSE(std::filesystem::exists(dir.P("temp.png")));
}

TEST(GpImage, TransparentPartsComeOutWhite) {
  TempFolder dir;
  QImage clear(6, 5, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  clear.setPixel(1, 1, 0xFF00FF00u);
  TGpImage image(SavePng(dir, "klar.png", clear), false);
  std::unique_ptr<QImage> bitmap = image.GetTBitmap();
  ASSERT_EQ(bitmap->size(), QSize(6, 5));
  EXPECT_EQ(bitmap->pixel(1, 1), 0xFF00FF00u);
  // QRect(2, 0, 4, 5) covers columns 2-5 in every row, which leaves out the green pixel at (1, 1).
  QSet<QRgb> rest = Colours(*bitmap, QRect(2, 0, 4, 5));
  EXPECT_EQ(rest, QSet<QRgb>{0xFFFFFFFFu});
}

TEST(GpGraphics, SmallImagesStretchWithoutBlurOrFadedEdges) {
  TempFolder dir;
  QImage dot(1, 1, QImage::Format_ARGB32);
  dot.setPixel(0, 0, 0xFFC00000u);
  TGpImage one(SavePng(dir, "dot.png", dot), false);
  const QImage canvas = Stretched(one, 100, 20);
  EXPECT_EQ(Colours(canvas, QRect(5, 5, 100, 20)), QSet<QRgb>{0xFFC00000u});
  // Checks the top margin band across the whole canvas, then the right margin strip x 105..109.
  EXPECT_EQ(Colours(canvas, QRect(0, 0, 110, 5)), QSet<QRgb>{0xFFFFFFFFu});
  EXPECT_EQ(Colours(canvas, QRect(105, 0, 5, 30)), QSet<QRgb>{0xFFFFFFFFu});

  // Which path a size takes shows in the colours: nearest-neighbour scaling keeps the two
  // colours pure, the plain stretch blends them where they meet.
  TGpImage ten(SavePng(dir, "zehn.png", TwoColours(10, 10)), false);
  TGpImage eleven(SavePng(dir, "elf.png", TwoColours(11, 11)), false);
  struct Case {
    TGpImage* image;
    int w, h;
    bool pure;
  };
  // The 10-pixel picture must keep pure colours at each listed size. The 11-pixel one, stretched
  // to 44x44, must not.
  const Case cases[] = {
      {&ten, 11, 10, true},
      {&ten, 10, 40, true},
      {&ten, 40, 40, true},
      {&eleven, 44, 44, false},
  };
  for (const auto& c : cases) {
    const QImage out = Stretched(*c.image, c.w, c.h);
    const QSet<QRgb> colours = Colours(out, QRect(5, 5, c.w, c.h));
    // Streaming the size names the failing case.
    EXPECT_EQ(colours == (QSet<QRgb>{0xFFFF0000u, 0xFF0000FFu}), c.pure) << c.w << "x" << c.h;
  }
  // At its own size nothing is scaled either way.
  const QImage same = Stretched(ten, 10, 10);
  // The canvas is RGB32, so it is converted to the reference image's format before the comparison.
  EXPECT_EQ(same.copy(5, 5, 10, 10).convertToFormat(QImage::Format_ARGB32), TwoColours(10, 10));
}

TEST(GpGraphics, PartsScaleAndClear) {
  TempFolder dir;
  TGpImage image(SavePng(dir, "zwei.png", TwoColours(20, 20)), false);
  TGpBitmap target(40, 40);
  {
    TGpGraphics g(target);
    g.Clear(0xFF00FF00u);
    // The blue right half, unscaled, at (0, 0).
    g.DrawImage(image, 0, 0, 10, 0, 10, 20);
  }
  // (9, 19) is the last pixel of the copied 10x20 part. (10, 0) and (0, 20) lie just outside it
  // and keep the cleared green.
  EXPECT_EQ(target.GetPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(target.GetPixel(9, 19), 0xFF0000FFu);
  EXPECT_EQ(target.GetPixel(10, 0), 0xFF00FF00u);
  EXPECT_EQ(target.GetPixel(0, 20), 0xFF00FF00u);
  {
    TGpGraphics g(target);
    g.ScaleTransform(2, 2);
    g.DrawImage(image, 0, 0);
    // Clearing ignores the transform and replaces every pixel, alpha included.
  }
  // A scale of 2 spreads the 20x20 picture over all 40x40 pixels: the bottom-right is from the
  // blue half, the bottom-left from the red.
  EXPECT_EQ(target.GetPixel(39, 39), 0xFF0000FFu);
  EXPECT_EQ(target.GetPixel(0, 39), 0xFFFF0000u);
  {
    TGpGraphics g(target);
    g.ScaleTransform(0.5f, 0.5f);
    g.Clear(0x00000000u);
  }
  // Clearing to 0 under a 0.5 scale still reaches (39, 39) and zeroes its alpha too.
  EXPECT_EQ(target.GetPixel(39, 39), 0u);
  // A part stretched into a rectangle.
  TGpBitmap part(4, 4);
  {
    TGpGraphics g(part);
    // Stretches the red left half (source 0, 0, 10x20) into the whole 4x4 target, so (3, 3) is
    // red.
    g.DrawImage(image, 0, 0, 4, 4, 0, 0, 10, 20);
  }
  EXPECT_EQ(part.GetPixel(3, 3), 0xFFFF0000u);
}

TEST(GpGraphics, PainterStateIsRestored) {
  QImage canvas(10, 10, QImage::Format_RGB32);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  {
    // While the wrapper lives, the scale and smooth pixmap scaling are set on the painter. Its
    // destruction restores both.
    TGpGraphics g(painter);
    g.ScaleTransform(3, 3);
    EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform));
  }
  EXPECT_TRUE(painter.transform().isIdentity());
  EXPECT_FALSE(painter.testRenderHint(QPainter::SmoothPixmapTransform));
  painter.end();
  QPainter inactive;
  // A painter that is not active makes the constructor throw.
  EXPECT_THROW(TGpGraphics g(inactive), EGDIPlus);
}

TEST(GpBitmap, PixelsAndBadSizes) {
  TGpBitmap b(3, 2);
  EXPECT_EQ(b.Width(), 3);
  // A new bitmap starts with every pixel 0.
  EXPECT_EQ(b.GetPixel(2, 1), 0u);
  b.SetPixel(2, 1, 0x80102030u);
  // Partial alpha comes back exactly as it was set.
  EXPECT_EQ(b.GetPixel(2, 1), 0x80102030u);
  // A coordinate outside the 3x2 bitmap is ignored on set and reads back as 0.
  b.SetPixel(3, 0, 0xFFFFFFFFu);
  EXPECT_EQ(b.GetPixel(3, 0), 0u);
  EXPECT_THROW(TGpBitmap(0, 5), EGDIPlus);
  try {
    TGpBitmap bad(-1, 1);
  } catch (const EGDIPlus& e) {
    EXPECT_EQ(e.Message(), u"Can't create bitmap");
  }
}

}  // namespace
