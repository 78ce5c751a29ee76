/*
 * Renders small SVG bodies into a 20 by 20 bitmap and checks the alpha of chosen pixels for
 * groups, defs, use, switch and link elements. Each test goes through the fixture, which wraps the
 * body in an svg root, clears the canvas to transparent and draws with the identity matrix. Some
 * tests also inspect the loaded items directly: their class, their references, how many listeners
 * a target has and the text written back by SaveToText.
 */
#include "svg/document/vqsvgstructure.h"

#include <gtest/gtest.h>

#include "svg/document/vqsvgdocument.h"

namespace {

// Declares the xlink namespace beside the SVG one, so bodies can use xlink:href on use and a
// elements.
UString Svg(const UString& body) {
  return u"<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>" + body + u"</svg>";
}

class SVGStructureTest : public ::testing::Test {
 protected:
  // The bitmap is cleared to 0 before drawing, so any pixel the document does not touch reads as
  // fully transparent; the canvas lives only for this call.
  void Render(const UString& body) {
    doc.LoadFromText(Svg(body));
    bitmap.SetSize(20, 20);
    TVQGPCanvas canvas(&bitmap);
    canvas.Clear(0);
    doc.Draw(IdentityMatrix, &canvas, TRectF{0, 0, 20, 20});
  }
  // Alpha is the top byte of the pixel: 0 means untouched and 255 fully covered.
  unsigned Alpha(int x, int y) { return bitmap.GetPixel(x, y) >> 24; }
  TSVGDocument doc;
  TVQGPBitmap bitmap;
};

TEST_F(SVGStructureTest, GroupAppliesTransformAndOpacityToChildren) {
  Render(u"<g transform='translate(10,0)' opacity='0.5'><rect width='5' height='5' fill='red'/></g>");
  EXPECT_EQ(Alpha(2, 2), 0u);
  // After translate(10,0) the rect covers x 10 to 15; full alpha 255 times opacity 0.5 is about
  // 128, and 100 to 160 allows for blending.
  const unsigned a = Alpha(12, 2);
  EXPECT_GT(a, 100u);
  EXPECT_LT(a, 160u);
  // The group stays one item at index 0 rather than being flattened into its child.
  EXPECT_EQ(doc.Item(0)->ClassName(), u"TSVGGroup");
}

TEST_F(SVGStructureTest, DefsAreNotDrawnButUseDrawsTheirShapeMoved) {
  Render(u"<defs><rect id='r' width='4' height='4' fill='blue'/></defs>"
         u"<use xlink:href='#r' x='10' y='10'/>");
  EXPECT_EQ(Alpha(1, 1), 0u);
  // The referenced 4 by 4 rect is drawn moved to 10..14 and fully opaque, while the copy inside
  // defs left (1,1) empty.
  EXPECT_EQ(Alpha(11, 11), 255u);
  // Item 0 is the defs, so the use is item 1; its local bounds are the 4 wide rect moved by x=10,
  // from 10 to 14.
  auto* use = dynamic_cast<TSVGUse*>(doc.Item(1));
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->GetReference(), u"r");
  const TRectF b = use->GetLocalBoundsRect();
  EXPECT_FLOAT_EQ(b.Left, 10);
  EXPECT_FLOAT_EQ(b.Right, 14);
}

TEST_F(SVGStructureTest, SwitchDrawsOnlyFirstChildPassingConditions) {
  Render(u"<switch><rect requiredExtensions='http://example.org/ext' width='20' height='5'/>"
         u"<rect y='10' width='20' height='5'/><rect y='15' width='20' height='5'/></switch>");
  // The first rect names a required extension and is not drawn, the second at y 10..15 is, and the
  // third also passes but the switch stops at the first match.
  EXPECT_EQ(Alpha(5, 2), 0u);
  EXPECT_EQ(Alpha(5, 12), 255u);
  EXPECT_EQ(Alpha(5, 17), 0u);
}

TEST_F(SVGStructureTest, UseOfHiddenElementAndSelfReferenceDrawNothing) {
  Render(u"<rect id='h' width='4' height='4' visibility='hidden'/><use xlink:href='#h' x='10'/>"
         u"<g id='loop'><use xlink:href='#loop' y='10'/></g><use xlink:href='#missing'/>");
  // The hidden target, a use inside the group it refers to and an unknown id must all leave every
  // pixel clear; ASSERT stops at the first inked pixel and prints where it is.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(Alpha(x, y), 0u) << x << "," << y;
}

TEST_F(SVGStructureTest, ReferenceSetterRegistersAndDestroyedTargetEmptiesIt) {
  doc.LoadFromText(Svg(u"<rect id='a' width='4' height='4'/><rect id='b'/><use/>"));
  auto* use = dynamic_cast<TSVGUse*>(doc.Item(2));
  ASSERT_NE(use, nullptr);
  // Setting a reference registers the use as a listener on the target; switching to b moves that
  // registration, so a ends with none.
  use->SetReference(u"a");
  EXPECT_EQ(doc.Item(0)->ListenerCount(), 1);
  use->SetReference(u"b");
  EXPECT_EQ(doc.Item(0)->ListenerCount(), 0);
  EXPECT_EQ(doc.Item(1)->ListenerCount(), 1);
  // Deleting the referenced rect empties the use's reference.
  doc.DeleteItem(1);
  EXPECT_EQ(use->GetReference(), u"");
}

TEST_F(SVGStructureTest, WritingKeepsReferencesAndGeometry) {
  doc.LoadFromText(Svg(u"<g x='3'><rect id='r' width='4' height='4'/></g><use xlink:href='#r' x='10'/>"
                       u"<a xlink:href='#r'/>"));
  const UString text = doc.SaveToText();
  // The text is narrowed only to print it when the check fails.
  EXPECT_NE(text.find(u"xlink:href=\"#r\""), UString::npos) << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(u"<g x=\"3\""), UString::npos);
  EXPECT_NE(text.find(u"x=\"10\""), UString::npos);
  TSVGDocument copy;
  // Reloading the saved text must give the same three items, with both references still read as r.
  copy.LoadFromText(text);
  ASSERT_EQ(copy.ItemCount(), 3);
  EXPECT_EQ(dynamic_cast<TSVGUse*>(copy.Item(1))->GetReference(), u"r");
  EXPECT_EQ(dynamic_cast<TSVGALinkElement*>(copy.Item(2))->GetReference(), u"r");
}

}  // namespace
