// Group opacity drawn as one layer.
#include <gtest/gtest.h>

#include "svg/document/vqsvgdocument.h"

namespace {

TEST(SVGOpacityLayerTest, OverlappingChildrenDoNotShowThroughEachOther) {
  TSVGDocument doc;
  doc.LoadFromText(
      u"<svg xmlns='http://www.w3.org/2000/svg'>"
      u"<g opacity='0.5'><rect width='30' height='20' fill='red'/><rect x='10' width='30' height='20' fill='blue'/></g>"
      u"<g opacity='0.5'><g opacity='0.5'><rect y='30' width='20' height='20' fill='blue'/></g></g>"
      u"<clipPath id='c'><rect y='60' width='10' height='20'/></clipPath>"
      u"<g opacity='0.5' clip-path='url(#c)'><rect y='60' width='20' height='20' fill='blue'/></g></svg>");
  TVQGPBitmap bitmap;
  bitmap.SetSize(50, 90);
  TVQGPCanvas canvas(&bitmap);
  canvas.Clear(0);
  doc.Draw(IdentityMatrix, &canvas, TRectF{0, 0, 50, 90});
  auto alpha = [&](int x, int y) { return static_cast<int>(bitmap.GetPixel(x, y) >> 24); };
  // the overlap shows only the upper (blue) rectangle, at half strength
  EXPECT_NEAR(alpha(20, 10), 128, 2);
  EXPECT_EQ(bitmap.GetPixel(20, 10) & 0x00FFFFFF, 0x0000FFu);
  EXPECT_NEAR(alpha(5, 10), 128, 2);
  // nested groups multiply: a quarter
  EXPECT_NEAR(alpha(10, 40), 64, 2);
  // the group's clip path still limits the layer
  EXPECT_NEAR(alpha(5, 70), 128, 2);
  EXPECT_EQ(alpha(15, 70), 0);
}

}  // namespace
