// Regions, the canvas clip view, images and bitmaps, custom caps and image attributes.
#include <gtest/gtest.h>

#include <filesystem>

#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdipimage.h"

namespace {

template <class F>
UString MessageOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"<no exception>";
}

TEST(GdipBitmap, SizeFormatAndResolution) {
  TVQGPBitmap bitmap;
  // A default bitmap starts at 1 by 1 pixels in 32-bit ARGB rather than empty, so its size and
  // format queries succeed before any SetSize call.
  EXPECT_EQ(bitmap.GetWidth(), 1u);
  EXPECT_EQ(bitmap.GetHeight(), 1u);
  EXPECT_EQ(bitmap.GetPixelFormat(), pf32bppARGB);
  EXPECT_EQ(bitmap.GetBitsPerPixel(), 32);
  EXPECT_EQ(bitmap.GetPixelFormatFlags(), (1 << pffGDI) | (1 << pffAlpha) | (1 << pffCanonical));
  // A zero dimension makes SetSize ignore the whole call: the width stays 1 even though 100 was
  // asked for.
  bitmap.SetSize(100, 0);
  EXPECT_EQ(bitmap.GetWidth(), 1u);
  bitmap.SetSize(3, 2);
  EXPECT_EQ(bitmap.GetWidth(), 3u);
  EXPECT_EQ(bitmap.GetHeight(), 2u);

  // The two resolutions are stored per axis, so setting the horizontal one must leave the vertical
  // value read here unchanged.
  const float vertical = bitmap.GetVerticalResolution();
  bitmap.SetHorizontalResolution(300);
  EXPECT_EQ(bitmap.GetHorizontalResolution(), 300);
  EXPECT_EQ(bitmap.GetVerticalResolution(), vertical);

  // The same width keeps the pixels; another width starts afresh.
  bitmap.Canvas()->Clear(0xFF00FF00);
  bitmap.SetWidth(3);
  EXPECT_EQ(bitmap.GetPixel(1, 1), 0xFF00FF00u);
  bitmap.SetWidth(4);
  // The new width starts from zeroed pixels, so (1,1) reads as fully transparent black instead of
  // the green cleared before.
  EXPECT_EQ(bitmap.GetPixel(1, 1), 0u);
  bitmap.Canvas()->Clear(0xFF0000FF);  // a new canvas on the new pixels
  EXPECT_EQ(bitmap.GetPixel(3, 1), 0xFF0000FFu);

  // An image with no native picture reports the invalid-parameter status text from its size getter
  // instead of returning a default value.
  TVQGPImage empty;
  EXPECT_EQ(MessageOf([&] { empty.GetWidth(); }), u"Invalid Parameter for GDI+ function");
}

TEST(GdipBitmap, LockBitsReadsAndWrites) {
  TVQGPBitmap bitmap;
  bitmap.SetSize(4, 4);
  bitmap.Canvas()->Clear(0xFF102030);
  TVQGPBitmapData data;
  // The rectangle is left, top, right, bottom, so the locked window is 3 - 1 = 2 pixels wide and
  // Scan0 points at pixel (1,1).
  bitmap.LockBits({1, 1, 3, 3}, (1 << ilfRead) | (1 << ilfWrite), {PixelFormat32bppARGB}, data);
  EXPECT_EQ(data.Width, 2u);
  auto* px = static_cast<std::uint32_t*>(data.Scan0);
  EXPECT_EQ(px[0], 0xFF102030u);
  px[0] = 0xFFABCDEF;
  bitmap.UnlockBits(data);
  // The write through Scan0 shows in the bitmap after UnlockBits, while (0,0), outside the locked
  // window, keeps the cleared colour.
  EXPECT_EQ(bitmap.GetPixel(1, 1), 0xFFABCDEFu);
  EXPECT_EQ(bitmap.GetPixel(0, 0), 0xFF102030u);
}

TEST(GdipImage, EncodersSavingLoadingAndCloning) {
  // Encoders are indexed from 0: index 0 is BMP, index 4 is PNG and index 5 is out of range.
  EXPECT_EQ(MessageOf([] { GetEncoderInfo(5); }), u"Invalid codec specified");
  EXPECT_EQ(GetEncoderInfo(4).FormatID, ImageFormatPNG);
  EXPECT_EQ(GetEncoderInfo(0).FormatID, ImageFormatBMP);

  TVQGPBitmap bitmap;
  bitmap.SetSize(5, 3);
  bitmap.Canvas()->Clear(0x80FF0000);
  // The codec is chosen from the file extension; a name without one reports an empty extension in
  // quotes, an unknown one reports its own text.
  EXPECT_EQ(MessageOf([&] { bitmap.SaveToFile(u"/tmp/noext"); }), u"No codec found for file ext \"\"");
  EXPECT_EQ(MessageOf([&] { bitmap.SaveToFile(u"/tmp/picture.xyz"); }), u"No codec found for file ext \".xyz\"");

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qvt-gdip-image-test";
  std::filesystem::create_directories(dir);
  const UString file = Utf8ToUString((dir / "picture.png").string());
  // The PNG round trip keeps the half-transparent colour exactly and records PNG as the loaded
  // image's raw format.
  bitmap.SaveToFile(file);
  TVQGPBitmap loaded;
  loaded.LoadFromFile(file);
  EXPECT_EQ(loaded.GetWidth(), 5u);
  EXPECT_EQ(loaded.GetRawFormat(), ImageFormatPNG);
  EXPECT_EQ(loaded.GetPixel(2, 1), 0x80FF0000u);
  std::filesystem::remove_all(dir);

  TMemoryStream stream;
  // Saving to a stream takes an encoder class id instead of an extension, and the position must go
  // back to 0 before reading because writing leaves it at the end.
  bitmap.SaveToStream(stream, GetEncoderInfo(4).Clsid);
  stream.SetPosition(0);
  TVQGPImage fromStream(&stream, false);
  EXPECT_EQ(fromStream.GetHeight(), 3u);

  // CloneImage returns a new object with its own native image, so the handles differ and the
  // caller owns the result.
  std::unique_ptr<TVQGPImage> clone(bitmap.CloneImage());
  EXPECT_EQ(clone->GetWidth(), 5u);
  EXPECT_EQ(clone->GetPixelFormat(), pf32bppARGB);
  EXPECT_NE(clone->NativeImage(), bitmap.NativeImage());

  TVQGPImage broken;
  TMemoryStream junk;
  junk.WriteBuffer("not a picture", 13);
  junk.SetPosition(0);
  // Bytes that are not a picture raise EGDIPException and leave the image with no native handle at
  // all.
  EXPECT_THROW(broken.LoadFromStream(junk), EGDIPException);
  EXPECT_EQ(broken.NativeImage(), nullptr);
}

TEST(GdipRegion, CombineQueriesAndOwner) {
  TVQGPBitmap bitmap;
  bitmap.SetSize(50, 50);
  TVQGPCanvas canvas(&bitmap);
  // Created with the canvas as its owner and never deleted here; the canvas frees objects created
  // for it when it goes out of scope.
  auto* region = new TVQGPRegion(&canvas);
  // A new region is infinite, and so not empty; Clear makes it empty and SetBounds replaces it
  // with the given rectangle.
  EXPECT_TRUE(region->IsInfinite());
  EXPECT_FALSE(region->IsEmpty());
  region->Clear();
  EXPECT_TRUE(region->IsEmpty());
  region->SetBounds({10, 20, 30, 50});
  EXPECT_EQ(region->GetBounds(), (TRectF{10, 20, 30, 50}));
  EXPECT_TRUE(region->IsVisible(TPointF{15, 25}));
  EXPECT_FALSE(region->IsVisible(TPointF{5, 25}));

  region->MakeInfinite();
  // Intersecting the infinite region with a rectangle leaves exactly that rectangle.
  region->Combine(TRectF{0, 0, 10, 10}, cmIntersect);
  EXPECT_EQ(region->GetBounds(), (TRectF{0, 0, 10, 10}));
  std::unique_ptr<TVQGPRegion> copy(region->CloneRegion());
  EXPECT_TRUE(region->Equals(copy.get()));
  // Excluding the same rectangle empties the region, so it no longer equals the clone taken
  // before.
  region->Combine(TRectF{0, 0, 10, 10}, cmExclude);
  EXPECT_TRUE(region->IsEmpty());
  EXPECT_FALSE(region->Equals(copy.get()));

  // The union with the saved copy brings back the 0..10 square, which Translate shifts by 5 on
  // both axes to 5..15.
  region->Combine(copy.get(), cmUnion);
  region->Translate(5.0f, 5.0f);
  EXPECT_EQ(region->GetBounds(), (TRectF{5, 5, 15, 15}));

  // A region with no owner is refused already in its constructor.
  EXPECT_EQ(MessageOf([] { TVQGPRegion orphan(nullptr); }), U8("TVQGPRegion hat keinen Eigentümer"));
}

TEST(GdipRegion, CanvasClipView) {
  TVQGPBitmap bitmap;
  bitmap.SetSize(20, 20);
  TVQGPCanvas canvas(&bitmap);
  TVQGPCanvasRegion* clip = canvas.ClipRegion();
  // The canvas clip view is not infinite at the start and refuses MakeInfinite with the
  // canvas-operation message.
  EXPECT_FALSE(clip->IsInfinite());
  EXPECT_EQ(MessageOf([&] { clip->MakeInfinite(); }), U8("Ungültige Zeichenflächenoperation"));
  clip->Combine(TRectF{0, 0, 10, 20}, cmIntersect);
  canvas.GetBrush()->SetColor(0xFFFF0000);
  canvas.FillRect({0, 0, 20, 20}, 1);
  EXPECT_EQ(bitmap.GetPixel(5, 5), 0xFFFF0000u);
  // Pixel x = 15 lies right of the 0..10 clip, so the fill leaves the zeroed start value there.
  EXPECT_EQ(bitmap.GetPixel(15, 5), 0u);
  std::unique_ptr<TVQGPRegion> copy(clip->CloneRegion());
  EXPECT_EQ(copy->GetBounds(), (TRectF{0, 0, 10, 20}));

  // On the clip view Clear lifts the clip, the opposite of a plain region where Clear empties it,
  // so the second fill reaches x = 15.
  clip->Clear();
  canvas.FillRect({0, 0, 20, 20}, 1);
  EXPECT_EQ(bitmap.GetPixel(15, 5), 0xFFFF0000u);
  clip->Assign(copy.get());
  EXPECT_EQ(clip->GetBounds(), (TRectF{0, 0, 10, 20}));
}

TEST(GdipCustomLineCap, ValidityAndNativeRelease) {
  TVQGPCustomLineCap cap;
  // A custom cap is valid only once it has path data; SetJoin keeps the native handle, and
  // SetUsePathAsFill fires OnChange exactly once.
  EXPECT_FALSE(cap.IsValid());
  cap.SetPathData(u"M0,0 L1,1");
  EXPECT_TRUE(cap.IsValid());
  void* first = cap.Handle();
  ASSERT_NE(first, nullptr);
  cap.SetJoin(sjRound);
  EXPECT_EQ(cap.Handle(), first);
  int changes = 0;
  cap.OnChange = [&](TObject*) { ++changes; };
  cap.SetUsePathAsFill(true);
  EXPECT_EQ(changes, 1);

  TVQGPCustomLineCap copy;
  // Assign copies the path, the join and the fill flag, so the copy is valid without its own
  // SetPathData.
  copy.Assign(&cap);
  EXPECT_TRUE(copy.IsValid());
  EXPECT_TRUE(copy.GetUsePathAsFill());
  EXPECT_EQ(copy.GetJoin(), sjRound);

  TVQGPPen pen;
  pen.SetCustomStartCap(&cap);
  pen.SetStartCap(lcCustom);
  // With the cap set as custom start cap the pen still builds a native handle.
  EXPECT_NE(pen.Handle(), nullptr);
}

TEST(GdipImageAttributes, Defaults) {
  TVQGPImageAttributes attr;
  // Fresh attributes clamp with opaque black as wrap colour, and every adjustment category starts
  // enabled with identity matrices and threshold 1.
  EXPECT_EQ(attr.GetWrapMode(), wmClamp);
  EXPECT_EQ(attr.GetWrapModeColor(), 0xFF000000u);
  EXPECT_FALSE(attr.GetWrapModeClamp());
  for (const auto& a : attr.Rec().Adjustments) {
    EXPECT_TRUE(a.Enabled);
    EXPECT_EQ(a.ColorMatrix, TVQGPColorMatrix::Identity());
    EXPECT_EQ(a.GrayScaleMatrix, TVQGPColorMatrix::Identity());
    EXPECT_EQ(a.Threshold, 1);
  }
  TVQGPColorMatrix m = TVQGPColorMatrix::Identity();
  m.At(4, 4) = 0.5f;
  // Only the bitmap category receives the changed matrix; Reset then puts the identity back there.
  attr.SetColorAdjustments(catBitmap, m);
  EXPECT_EQ(attr.Rec().Adjustments[catBitmap].ColorMatrix.At(4, 4), 0.5f);
  attr.Reset();
  EXPECT_EQ(attr.Rec().Adjustments[catBitmap].ColorMatrix, TVQGPColorMatrix::Identity());
}

}  // namespace
