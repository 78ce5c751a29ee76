/*
 * Checks that elements the library does not model (font, view, filter) load as TSVGPlaceholder
 * nodes that keep their raw XML, wherever they sit in the tree. A test also checks that drawing
 * skips these nodes. With the skip option cleared, loading such an element throws ESVGException
 * instead. Kept metadata, script and font elements are written back by SaveToText, and the saved
 * text reloads to the same tree. A clone keeps the same XML, and kept XML that cannot be parsed
 * leaves the written node untouched.
 */
#include "svg/document/vqsvgmetadata.h"

#include <gtest/gtest.h>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgstructure.h"

namespace {

// The root declares the svg, xlink and dc namespaces once, so the dc:title prefix inside kept
// metadata resolves.
UString Svg(const UString& body) {
  return u"<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'"
         u" xmlns:dc='http://purl.org/dc/elements/1.1/'>" +
         body + u"</svg>";
}

bool Contains(const UString& text, const UString& part) { return text.find(part) != UString::npos; }

TEST(SVGMetadata, UnsupportedElementsBecomePlaceholdersUnderEveryParent) {
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"<font id='f'><glyph unicode='a'/></font><view id='v'/>"
                       u"<g><filter id='blur'><feGaussianBlur stdDeviation='2'/></filter><rect width='2' height='2'/></g>"));
  // Only font, view and the group count as top-level items; glyph and feGaussianBlur become part
  // of their parent's kept XML.
  ASSERT_EQ(doc.ItemCount(), 3);
  auto* font = dynamic_cast<TSVGPlaceholder*>(doc.Item(0));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetSVGType(), etFont);
  EXPECT_EQ(font->GetID(), u"f");
  EXPECT_EQ(font->ItemCount(), 0);  // the glyph stays in the kept XML
  EXPECT_TRUE(Contains(font->GetXML(), u"<glyph unicode=\"a\"/>"));
  EXPECT_EQ(doc.Item(1)->GetSVGType(), etView);
  // The filter is nested in a g, so the placeholder must also be made below a group, next to the
  // rect.
  ASSERT_EQ(doc.Item(2)->ItemCount(), 2);
  EXPECT_EQ(doc.Item(2)->Item(0)->GetSVGType(), etFilter);
  EXPECT_EQ(doc.Item(2)->Item(0)->ClassName(), u"TSVGPlaceholder");

  // Drawing passes them by.
  TVQGPBitmap bitmap;
  bitmap.SetSize(4, 4);
  TVQGPCanvas canvas(&bitmap);
  canvas.Clear(0);
  doc.Draw(IdentityMatrix, &canvas, TRectF{0, 0, 4, 4});
  // The 2 x 2 rect covers pixel (1, 1) at full alpha, so the filter placeholder beside it neither
  // blocks nor alters the drawing.
  EXPECT_EQ(bitmap.GetPixel(1, 1) >> 24, 255u);
}

TEST(SVGMetadata, UnknownElementsRaiseWithoutSkipOptionEvenInsideGroups) {
  for (const UString& body : {UString(u"<font/>"), UString(u"<g><font/></g>")}) {
    TSVGDocument doc;
    TSVGOptions options = doc.GetOptions();
    // Clearing soSkipUnknownXML turns an unknown element into an error; the loop checks both the
    // top level and inside a g.
    options.reset(soSkipUnknownXML);
    doc.SetOptions(options);
    try {
      doc.LoadFromText(Svg(body));
      ADD_FAILURE() << "no error for " << UStringToUtf8(body);
    } catch (const ESVGException& e) {
      EXPECT_EQ(e.Message(), u"Unknown SVG element <ntElement> in document: font");
    }
  }
}

TEST(SVGMetadata, KeptElementsAreWrittenBackUnchanged) {
  TSVGDocument doc;
  doc.LoadFromText(Svg(u"<metadata id='m'><dc:title>Plan &amp; Karte</dc:title></metadata>"
                       u"<script type='text/ecmascript'><![CDATA[if (a < b) go();]]></script>"
                       u"<font horiz-adv-x='500'><font-face font-family='X'/><glyph unicode='a' d='M0 0L1 1'/></font>"));
  ASSERT_EQ(doc.ItemCount(), 3);
  EXPECT_EQ(doc.Item(0)->ClassName(), u"TSVGMetadata");
  EXPECT_EQ(doc.Item(1)->ClassName(), u"TSVGScript");
  // The saved text must keep the entity escape, the CDATA section and the attribute order of the
  // kept elements.
  const UString text = doc.SaveToText();
  EXPECT_TRUE(Contains(text, u"<dc:title>Plan &amp; Karte</dc:title>")) << UStringToUtf8(text);
  EXPECT_TRUE(Contains(text, u"<![CDATA[if (a < b) go();]]>"));
  EXPECT_TRUE(Contains(text, u"<font horiz-adv-x=\"500\">"));
  EXPECT_TRUE(Contains(text, u"<glyph unicode=\"a\" d=\"M0 0L1 1\"/>"));
  EXPECT_TRUE(Contains(text, u"id=\"m\""));
  // Declarations the output already makes are not repeated on the kept elements.
  EXPECT_FALSE(Contains(text, u"<font xmlns="));

  // The written file reads back to the same tree, and a clone keeps the XML.
  TSVGDocument again;
  again.LoadFromText(text);
  ASSERT_EQ(again.ItemCount(), 3);
  EXPECT_TRUE(Contains(dynamic_cast<TSVGPlaceholder*>(again.Item(2))->GetXML(), u"<glyph unicode=\"a\" d=\"M0 0L1 1\"/>"));
  // Clone(nullptr) gives a copy with no parent, owned here by the unique_ptr.
  std::unique_ptr<TSVGElement> copy(doc.Item(2)->Clone(nullptr));
  EXPECT_EQ(copy->GetSVGType(), etFont);
  EXPECT_EQ(dynamic_cast<TSVGPlaceholder*>(copy.get())->GetXML(), dynamic_cast<TSVGPlaceholder*>(doc.Item(2))->GetXML());
}

TEST(SVGMetadata, UnreadableKeptXmlLeavesTheNodeAlone) {
  TSVGMetadata m(nullptr);
  m.SetXML(u"<metadata><broken></metadata>");
  xmldom::TXMLDocument xml;
  TSVGXMLNode* node = xml.CreateDocumentElement(u"metadata");
  node->SetAttribute(u"a", u"1");
  // The kept XML does not parse, so WriteAttributes must leave the node as it was; attribute a
  // stays 1.
  m.WriteAttributes(node);
  EXPECT_EQ(node->GetAttributeDef(u"a"), u"1");
}

}  // namespace
