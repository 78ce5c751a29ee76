// The document component embedded in a form as its binary "SVGX" property.
#include <gtest/gtest.h>

#include "svg/document/controls/vqsvgdocumentcomponent.h"

namespace {

const char16_t* kSquare =
    uR"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect id="sq" width="4" height="4" fill="teal"/></svg>)x";

}  // namespace

// With EmbedSVGAsBinary the document travels as "SVGX" instead of its lines; after streaming the
// component reports the document loaded and holds the same elements.
TEST(SVGDocumentComponent, EmbeddedBinaryDocumentComesBackInsteadOfLines) {
  TVQSVGDocument source;
  source.Lines()->SetText(kSquare);
  EXPECT_FALSE(source.IsSVGXStored());
  EXPECT_TRUE(source.IsLinesStored());
  source.SetEmbedSVGAsBinary(true);
  EXPECT_TRUE(source.IsSVGXStored());
  EXPECT_FALSE(source.IsLinesStored());
  EXPECT_FALSE(source.IsFilenameStored());

  TMemoryStream svgx;
  source.WriteSVGX(svgx);
  svgx.SetPosition(0);

  TVQSVGDocument target;
  int loaded = 0, changed = 0;
  target.SVG()->OnLoaded = [&](TObject* sender) {
    EXPECT_EQ(sender, target.SVG());
    ++loaded;
  };
  target.OnChange = [&](TObject*) { ++changed; };
  target.SetEmbedSVGAsBinary(true);
  target.ReadSVGX(svgx);
  target.Loaded();
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(changed, 1);
  TSVGElement* e = nullptr;
  EXPECT_TRUE(target.SVG()->GetAllItems()->TryGetValue(u"sq", e));
  EXPECT_EQ(target.Lines()->Count(), 0);
}
