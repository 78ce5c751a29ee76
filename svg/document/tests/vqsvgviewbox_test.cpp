/*
 * Tests how SVG documents are fitted into bitmaps and rectangles. Each test loads markup with
 * TSVGDocument::LoadFromText, draws it with DrawSVGToBitmap or DrawSVGInRect, and checks single
 * pixels. GetViewBoxTransform and GetSVGWrapRect are also checked directly against worked numbers.
 * Several tests feed looping, fanned-out, malformed or oversized input, and expect drawing to
 * finish and keep what it can still read.
 */
#include "svg/document/vqsvgviewbox.h"

#include <gtest/gtest.h>

#include <chrono>

#include "svg/document/vqsvgdocument.h"
#include "svg/graphics/vqgdipimage.h"

namespace {

// Wraps a body in a root svg element that declares both the SVG and xlink namespaces, so every
// xlink:href in the tests resolves; attributes are inserted raw and must be valid attribute
// markup.
UString Svg(const UString& attributes, const UString& body) {
  return u"<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " + attributes + u">" +
         body + u"</svg>";
}

// A pixel counts as painted when its top (alpha) byte exceeds 0x80, more than half opaque, so
// anti-aliased fringes along a shape's edge do not count.
bool Painted(TVQGPBitmap& b, int x, int y) { return (b.GetPixel(x, y) >> 24) > 0x80; }

// Worked cases use meet scale = min(tw/w, th/h), slice scale = max(tw/w, th/h), and the offset
// from the alignment. For 24 x 12 into 16 x 16, meet gives 2/3, content height 8, and centring
// gives ty = (16-8)/2 = 4. XMaxYMax gives ty = 16-8 = 8. Slice gives 4/3, content width 32 and tx
// = (16-32)/2 = -8.
TEST(SVGViewBoxTest, ViewBoxTransform) {
  struct Case {
    float x, y, w, h;
    TSVGAlign align;
    bool slice;
    TRectF target;
    float sx, sy, tx, ty;
  };
  // The 0.5 x 1 box gets min(200, 100) = 100, is 50 wide and centres at tx = 25. saNone scales
  // each axis on its own: 100/0.5 = 200 and 100/0.25 = 400.
  const Case cases[] = {
      {0, 0, 1, 1, saXMidYMid, false, {0, 0, 100, 100}, 100, 100, 0, 0},  // small boxes map like any other
      {0, 0, 0.5f, 1, saXMidYMid, false, {0, 0, 100, 100}, 100, 100, 25, 0},
      {0, 0, 0.5f, 0.25f, saNone, false, {0, 0, 100, 100}, 200, 400, 0, 0},
      {0, 0, 2, 2, saXMidYMid, false, {0, 0, 100, 100}, 50, 50, 0, 0},
      {0, 0, 24, 12, saXMidYMid, false, {0, 0, 16, 16}, 16.f / 24, 16.f / 24, 0, 4},
      {0, 0, 24, 12, saXMidYMid, true, {0, 0, 16, 16}, 16.f / 12, 16.f / 12, -8, 0},
      {0, 0, 24, 12, saXMaxYMax, false, {0, 0, 16, 16}, 16.f / 24, 16.f / 24, 0, 8},
      {0, 0, 24, 12, saNone, false, {0, 0, 16, 16}, 16.f / 24, 16.f / 12, 0, 0},
      {0, 0, 24, 12, saXMinYMin, false, {10, 20, 26, 36}, 16.f / 24, 16.f / 24, 10, 20},
  };
  for (const Case& c : cases) {
    TSVGViewBox box;
    box.SetRect({c.x, c.y, c.x + c.w, c.y + c.h});
    TSVGPreserveAspectRatio ratio;
    ratio.SetAlign(c.align);
    ratio.SetSlice(c.slice);
    // Scale starts at identity and the offsets at the target's corner. The expected tx and ty are
    // absolute, as the last case shows: XMinYMin into {10, 20, 26, 36} leaves them at 10 and 20.
    float sx = 1, sy = 1, tx = c.target.Left, ty = c.target.Top;
    GetViewBoxTransform(&box, c.target, &ratio, sx, sy, tx, ty);
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " align " << c.align << " slice " << c.slice);
    EXPECT_FLOAT_EQ(sx, c.sx);
    EXPECT_FLOAT_EQ(sy, c.sy);
    EXPECT_NEAR(tx, c.tx, 1e-4);
    EXPECT_NEAR(ty, c.ty, 1e-4);
  }
}

// A 20 x 10 box meets a 20 x 20 bitmap at scale 1 and is centred to rows 5 to 15. Row 10 is
// painted across, while rows 2 and 18 stay empty.
TEST(SVGViewBoxTest, DocumentsAreFittedIntoTheBitmap) {
  // A wide view box drawn into a square bitmap keeps its proportions and is centred.
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"viewBox='0 0 20 10'", u"<rect width='20' height='10' fill='red'/>"));
  TVQGPBitmap bitmap;
  bitmap.SetSize(20, 20);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_FALSE(Painted(bitmap, 10, 2));
  EXPECT_TRUE(Painted(bitmap, 10, 10));
  EXPECT_TRUE(Painted(bitmap, 1, 10));
  EXPECT_FALSE(Painted(bitmap, 10, 18));

  // preserveAspectRatio none stretches.
  doc.LoadFromText(
      Svg(u"viewBox='0 0 20 10' preserveAspectRatio='none'", u"<rect width='20' height='10' fill='red'/>"));
  // With none, x keeps scale 1 and y doubles, so rows 2 and 18 are covered too.
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_TRUE(Painted(bitmap, 10, 2));
  EXPECT_TRUE(Painted(bitmap, 10, 18));

  // Without a view box the default aspect ratio decides.
  doc.LoadFromText(Svg(u"width='20' height='10'", u"<rect width='20' height='10' fill='red'/>"));
  // With only width and height, the 20 x 10 size plays the part of the view box, and the default
  // aspect ratio letterboxes it the same way.
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_FALSE(Painted(bitmap, 10, 2));
  EXPECT_TRUE(Painted(bitmap, 10, 10));
  // Both the default and the document's own aspect ratio are set to none before the picture
  // stretches.
  doc.DefaultAspectRatio()->SetAlign(saNone);
  doc.AspectRatio()->SetAlign(saNone);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_TRUE(Painted(bitmap, 10, 2));

  // An empty bitmap is left alone.
  TVQGPBitmap empty;
  // Drawing into an unsized bitmap or with a null document must not throw.
  EXPECT_NO_THROW(DrawSVGToBitmap(&empty, &doc, 2, true, false));
  EXPECT_NO_THROW(DrawSVGToBitmap(&bitmap, nullptr, 2, true, false));
}

// The root maps 100 units onto 100 pixels. The nested svg scales its 10-unit box by 5 into the
// top-right quarter, and the symbol through use fills the bottom-left quarter. Percentages of the
// root viewport put the lime rect in the bottom-right quarter, and the top-left quarter stays
// empty.
TEST(SVGViewBoxTest, NestedSvgSymbolAndPercentages) {
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"viewBox='0 0 100 100'",
                       u"<svg x='50' y='0' width='50' height='50' viewBox='0 0 10 10'>"
                       u"<rect width='10' height='10' fill='red'/></svg>"
                       u"<symbol id='s' viewBox='0 0 10 10'><rect width='10' height='10' fill='blue'/></symbol>"
                       u"<use xlink:href='#s' x='0' y='50' width='50' height='50'/>"
                       u"<rect x='50%' y='50%' width='50%' height='50%' fill='lime'/>"));
  TVQGPBitmap bitmap;
  bitmap.SetSize(100, 100);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_FALSE(Painted(bitmap, 25, 25));
  EXPECT_EQ(bitmap.GetPixel(75, 25), 0xFFFF0000u);
  EXPECT_EQ(bitmap.GetPixel(25, 75), 0xFF0000FFu);
  EXPECT_EQ(bitmap.GetPixel(75, 75), 0xFF00FF00u);
}

// The first use is 40 units square at x = 50, so 50 % gives a 20 x 20 rect at (50, 0). The second
// use has no size and falls back to the root's 100, giving 50 x 50 at (0, 50).
TEST(SVGViewBoxTest, SymbolWithoutViewBoxTakesItsSizeFromTheUse) {
  // The symbol's content is sized in percentages of the symbol's viewport, which must come from
  // the use (or the nearest viewport), never from the content's own bounds.
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"viewBox='0 0 100 100'",
                       u"<symbol id='s'><rect width='50%' height='50%' fill='blue'/></symbol>"
                       u"<use id='u' xlink:href='#s' x='50' width='40' height='40'/>"
                       u"<use xlink:href='#s' y='50'/>"));
  TSVGElement* found = nullptr;
  doc.GetAllItems()->TryGetValue(u"u", found);
  auto* use = dynamic_cast<TSVGGraphicElement*>(found);
  ASSERT_NE(use, nullptr);
  // Bounds are asked for before drawing, while the symbol has no viewport of its own yet, and must
  // not throw.
  EXPECT_NO_THROW(use->GetLocalBoundsRect());
  EXPECT_NO_THROW(doc.GetLocalBoundsRect());
  TVQGPBitmap bitmap;
  bitmap.SetSize(100, 100);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_TRUE(Painted(bitmap, 60, 10));   // 50 % of the use's 40
  EXPECT_FALSE(Painted(bitmap, 75, 25));
  EXPECT_TRUE(Painted(bitmap, 40, 90));   // no size on the use: 50 % of the root's 100
  EXPECT_FALSE(Painted(bitmap, 60, 90));
}

// A 1 x 1 box scales by 20, and row and column 19 must still be covered, not lost to rounding at
// the far edge.
TEST(SVGViewBoxTest, SmallViewBoxesAndTheBitmapsEdges) {
  // A view box of 1 x 1 fills the bitmap, up to its last row and column.
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"viewBox='0 0 1 1'", u"<rect width='1' height='1' fill='red'/>"));
  TVQGPBitmap bitmap;
  bitmap.SetSize(20, 20);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  for (int p : {0, 10, 19}) EXPECT_EQ(bitmap.GetPixel(p, p), 0xFFFF0000u) << p;
  EXPECT_EQ(bitmap.GetPixel(19, 0), 0xFFFF0000u);
  EXPECT_EQ(bitmap.GetPixel(0, 19), 0xFFFF0000u);
}

// The document is 16 x 16. Fit into 41 x 30 scales by 30/16 to 30 x 30, and the centred left edge
// of 5.5 comes out as 6, with the right edge at 36.
TEST(SVGViewBoxTest, WrapModes) {
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"width='16' height='16'", u"<rect width='16' height='16' fill='red'/>"));
  const TRectF target{10, 10, 50, 50};
  const TRectF fit = GetSVGWrapRect(&doc, {0, 0, 41, 30}, iwFit, 1);
  EXPECT_EQ(fit.Left, 6);
  EXPECT_EQ(fit.Right, 36);
  EXPECT_EQ(fit.Bottom - fit.Top, 30);
  EXPECT_EQ(GetSVGWrapRect(&doc, target, iwStretch, 1).Left, 10);
  EXPECT_EQ(GetSVGWrapRect(&doc, target, iwOriginal, 2).Right, 32);
  const TRectF centre = GetSVGWrapRect(&doc, target, iwCenter, 1);
  EXPECT_EQ(centre.Left, 12);
  EXPECT_EQ(centre.Right, 28);

  // Tiles start at the origin, not at the rectangle's corner, and reach past it.
  TVQGPBitmap bitmap;
  // The canvas is scoped so that it is released before the bitmap's pixels are read.
  bitmap.SetSize(70, 70);
  {
    TVQGPCanvas canvas(&bitmap);
    canvas.Clear(0);
    DrawSVGInRect(&canvas, &doc, target, iwTile, 1, false);
  }
  // Tiles 16 wide start at 0, 16, 32 and 48, and each checked point lies inside one of them. Point
  // 1 is outside the target's corner at 10, so tiling draws beyond the rectangle.
  for (int p : {1, 17, 33, 49}) EXPECT_TRUE(Painted(bitmap, p, p)) << p;
  EXPECT_FALSE(Painted(bitmap, 66, 66));
}

// Each cycle must be cut without aborting the drawing. The rect in g1 is still painted at (2, 2),
// and the document's bounds are not left inverted.
TEST(SVGViewBoxTest, UseCannotLoopAndItsFanOutIsBounded) {
  // Indirect recursion through two groups, self reference, and a use of its own ancestor.
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"viewBox='0 0 20 20'",
                       u"<g id='g1'><use xlink:href='#g2'/><rect width='5' height='5' fill='red'/></g>"
                       u"<g id='g2'><use xlink:href='#g1'/></g>"
                       u"<use id='self' xlink:href='#self'/>"
                       u"<g id='up'><g><use xlink:href='#up'/></g></g>"));
  TVQGPBitmap bitmap;
  bitmap.SetSize(20, 20);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_TRUE(Painted(bitmap, 2, 2));
  EXPECT_FALSE(doc.GetLocalBoundsRect().Right < 0);

  // Eight levels of ten uses each would draw 10^8 copies.
  UString body = u"<defs><rect id='l0' width='1' height='1' fill='red'/>";
  for (int level = 1; level <= 8; ++level) {
    body += u"<g id='l" + IntToStr(level) + u"'>";
    for (int i = 0; i < 10; ++i) body += u"<use xlink:href='#l" + IntToStr(level - 1) + u"'/>";
    body += u"</g>";
  }
  body += u"</defs><use xlink:href='#l8'/>";
  doc.LoadFromText(Svg(u"viewBox='0 0 20 20'", body));
  // 10^8 copies cannot all be drawn within 20 seconds, so drawing must stop early, yet the first
  // copies at the origin still reach pixel (0, 0).
  const auto start = std::chrono::steady_clock::now();
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(Painted(bitmap, 0, 0));
}

// Hit tests, bounds and shapes walk the same use tree that drawing does, so they must also stop
// early. Every copy covers only 0 to 1, so the point (15, 15) hits nothing, the left edge is 0 and
// the right edge is 1.
TEST(SVGViewBoxTest, HitTestsBoundsAndShapesThroughUseSpendTheDrawingsBudget) {
  // Six levels of ten uses each: 10^6 copies of the rectangle at the origin.
  UString body = u"<defs><rect id='l0' width='1' height='1' fill='red'/>";
  for (int level = 1; level <= 6; ++level) {
    body += u"<g id='l" + IntToStr(level) + u"'>";
    for (int i = 0; i < 10; ++i) body += u"<use xlink:href='#l" + IntToStr(level - 1) + u"'/>";
    body += u"</g>";
  }
  body += u"</defs><use id='top' xlink:href='#l6'/>";
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"viewBox='0 0 20 20'", body));
  TSVGElement* found = nullptr;
  doc.GetAllItems()->TryGetValue(u"top", found);
  auto* top = dynamic_cast<TSVGGraphicElement*>(found);
  ASSERT_NE(top, nullptr);
  TVQGPBitmap bitmap;
  bitmap.SetSize(20, 20);
  TVQGPCanvas canvas(&bitmap);
  const auto start = std::chrono::steady_clock::now();
  // The hit test gets the identity matrix, the canvas, default options, the whole 20 x 20 viewport
  // and a point in document units.
  EXPECT_EQ(doc.ElementAtPos(IdentityMatrix, &canvas, {}, TRectF{0, 0, 20, 20}, TPointF{15, 15}), nullptr);
  EXPECT_EQ(doc.GetLocalBoundsRect().Left, 0);
  EXPECT_EQ(top->GetLocalBoundsRect().Right, 1);
  EXPECT_NE(top->GetShape(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A hit still finds the copy under the point.
  EXPECT_NE(doc.ElementAtPos(IdentityMatrix, &canvas, {}, TRectF{0, 0, 20, 20}, TPointF{0.5f, 0.5f}), nullptr);
}

// Hidden visibility inherits but a child may set visible again, so the blue rect shows. display
// none removes the whole subtree whatever the child says, and currentColor with no color set
// paints opaque black.
TEST(SVGViewBoxTest, VisibilityIsPerElementAndCurrentColorDefaultsToBlack) {
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"viewBox='0 0 20 20'",
                       u"<g visibility='hidden'><rect width='10' height='10' fill='red'/>"
                       u"<rect x='10' width='10' height='10' fill='blue' visibility='visible'/></g>"
                       u"<g display='none'><rect y='10' width='10' height='10' fill='red' visibility='visible'/></g>"
                       u"<rect x='10' y='10' width='10' height='10' fill='currentColor'/>"));
  TVQGPBitmap bitmap;
  bitmap.SetSize(20, 20);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_FALSE(Painted(bitmap, 5, 5));
  EXPECT_EQ(bitmap.GetPixel(15, 5), 0xFF0000FFu);
  EXPECT_FALSE(Painted(bitmap, 5, 15));
  EXPECT_EQ(bitmap.GetPixel(15, 15), 0xFF000000u);
}

// Space-separated rgb, a fractional rgb channel and a two-argument rotate are each rejected. The
// rect keeps its initial black fill, and the blue rect is drawn untransformed at its place.
TEST(SVGViewBoxTest, UnreadableValuesDropOnlyTheirProperty) {
  TSVGDocument doc;
  ASSERT_NO_THROW(doc.LoadFromText(Svg(u"viewBox='0 0 20 20'",
                                       u"<rect width='10' height='10' fill='rgb(255 0 0)' stroke='rgb(1.5,0,0)'/>"
                                       u"<rect x='10' width='10' height='10' fill='blue' transform='rotate(1,2)'/>")));
  TVQGPBitmap bitmap;
  bitmap.SetSize(20, 20);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_EQ(bitmap.GetPixel(5, 5), 0xFF000000u) << "the fill stays at its initial black";
  EXPECT_EQ(bitmap.GetPixel(15, 5), 0xFF0000FFu);
}

// With none, each of the two image pixels is stretched over 10 units, so columns 4 and 16 land in
// different halves. Alpha is masked off before comparing.
TEST(SVGViewBoxTest, ImagesComeOnlyFromDataURIs) {
  // A 2 x 1 BMP: a red and a blue pixel.
  const UString bmp =
      u"Qk0+AAAAAAAAADYAAAAoAAAAAgAAAAEAAAABABgAAAAAAAgAAAAAAAAAAAAAAAAAAAAAAAAAAAD//wAAAAA=";
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"viewBox='0 0 20 20'",
                       u"<image x='0' y='0' width='20' height='20' preserveAspectRatio='none' xlink:href='data:image/bmp;base64," +
                           bmp + u"'/><image x='0' y='0' width='20' height='20' xlink:href='/etc/passwd'/>"));
  ASSERT_EQ(doc.ItemCount(), 2);
  auto* embedded = dynamic_cast<TSVGImage*>(doc.Item(0));
  ASSERT_NE(embedded, nullptr);
  EXPECT_EQ(embedded->Bitmap()->GetWidth(), 2u);
  TVQGPBitmap bitmap;
  bitmap.SetSize(20, 20);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_EQ(bitmap.GetPixel(4, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(bitmap.GetPixel(16, 10) & 0xFFFFFF, 0x0000FFu);
  auto* file = dynamic_cast<TSVGImage*>(doc.Item(1));
  ASSERT_NE(file, nullptr);
  // A reference that is not a data URI is kept as text, but no image is loaded from it: the bitmap
  // is at most 1 pixel wide.
  EXPECT_EQ(file->GetReference(), u"/etc/passwd");
  EXPECT_LE(file->Bitmap()->GetWidth(), 1u);
}

// A stroke is drawn in the element's space: an uneven scale widens a vertical line's stroke
// across, and a skew slants it.
TEST(SVGViewBoxTest, StrokesFollowUnevenScaleAndSkew) {
  // Under scale(3, 1), the 2-unit stroke around x = 5 spans 4 to 6 in element space, which is 12
  // to 18 on the bitmap.
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"width='40' height='20'",
                       u"<line x1='5' y1='0' x2='5' y2='20' stroke='black' stroke-width='2' transform='scale(3,1)'/>"));
  TVQGPBitmap bitmap;
  bitmap.SetSize(40, 20);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_TRUE(Painted(bitmap, 13, 10));  // the band runs from 12 to 18
  EXPECT_TRUE(Painted(bitmap, 17, 10));
  EXPECT_FALSE(Painted(bitmap, 11, 10));
  EXPECT_FALSE(Painted(bitmap, 19, 10));
  // skewX(45) maps (x, y) to (x + y, y), so at y = 2 the line sits at x = 12, and at y = 15 at x =
  // 25.
  doc.LoadFromText(Svg(u"width='40' height='20'",
                       u"<line x1='10' y1='0' x2='10' y2='20' stroke='black' stroke-width='2' transform='skewX(45)'/>"));
  bitmap.SetSize(40, 20);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_TRUE(Painted(bitmap, 12, 2));  // the line runs from (10,0) to (30,20)
  EXPECT_TRUE(Painted(bitmap, 25, 15));
  EXPECT_FALSE(Painted(bitmap, 10, 15));
}

// The image is 10 wide and 20 high, so the single pixel must cover all of x 0 to 10 and nothing
// right of it.
TEST(SVGViewBoxTest, OnePixelImageFillsItsRectangle) {
  // A 1 x 1 BMP of pure red, stretched over the left half.
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"viewBox='0 0 20 20'",
                       u"<image width='10' height='20' preserveAspectRatio='none' xlink:href='data:image/bmp;base64,"
                       u"Qk06AAAAAAAAADYAAAAoAAAAAQAAAAEAAAABABgAAAAAAAQAAAAAAAAAAAAAAAAAAAAAAAAAAAD/AA=='/>"));
  TVQGPBitmap bitmap;
  bitmap.SetSize(20, 20);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  EXPECT_EQ(bitmap.GetPixel(5, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_FALSE(Painted(bitmap, 15, 10));
}

// Either outcome, refusing with an exception or finishing, is accepted. Only the total time of
// both loads and the draw is bounded.
TEST(SVGViewBoxTest, HostileDocumentsFinish) {
  // Nested entities that would expand to 10^9 characters, and deep nesting.
  UString entities = u"<!ENTITY e0 'aaaaaaaaaa'>";
  // Each entity repeats the previous one ten times, so the text grows tenfold per level.
  for (int i = 1; i <= 9; ++i)
    entities += u"<!ENTITY e" + IntToStr(i) + u" '" + [&] {
      UString r;
      for (int k = 0; k < 10; ++k) r += u"&e" + IntToStr(i - 1) + u";";
      return r;
    }() + u"'>";
  TSVGDocument doc;
  const auto start = std::chrono::steady_clock::now();
  try {
    doc.LoadFromText(u"<?xml version='1.0'?><!DOCTYPE svg [" + entities +
                     u"]><svg xmlns='http://www.w3.org/2000/svg'><desc>&e9;</desc><rect width='5' height='5'/></svg>");
  } catch (const std::exception&) {
    // refusing the document is as good as reading it
  }
  // 2000 nested groups, together with a huge width and height, must neither overflow the stack nor
  // stall drawing.
  UString deep;
  for (int i = 0; i < 2000; ++i) deep += u"<g>";
  deep += u"<rect width='5' height='5'/>";
  for (int i = 0; i < 2000; ++i) deep += u"</g>";
  try {
    doc.LoadFromText(Svg(u"viewBox='0 0 10 10' width='1e30' height='1e30'", deep));
    TVQGPBitmap bitmap;
    bitmap.SetSize(10, 10);
    DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  } catch (const std::exception&) {
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
