/*
 * Checks that Assign makes the target a full copy of the source document: DPI with its unit
 * factors, options, number format, shape rendering default, preferred language and default aspect
 * ratio. The element tree is re-owned by the target, and the style rules are held as separate
 * objects that outlive clearing the source.
 */
#include <gtest/gtest.h>

#include "svg/document/vqsvgdocument.h"

namespace {

TEST(SVGDocumentCopy, AssignCopiesSettingsRulesAndTree) {
  TSVGDocument source;
  source.LoadFromText(u"<svg xmlns='http://www.w3.org/2000/svg'><style>.a { fill: red }</style>"
                      u"<g id='g'><rect class='a' width='2' height='2'/></g></svg>");
  source.SetDPI(144);
  TSVGOptions options = source.GetOptions();
  options.set(soEnforceUniqueID);
  source.SetOptions(options);
  source.SetFormatStr(u"0.##");
  source.SetDefaultShapeRendering(srnCrispEdges);
  source.SetPreferredLanguage(u"fr-FR");
  source.DefaultAspectRatio()->SetAlign(saNone);

  TSVGDocument target;
  target.Assign(&source);
  EXPECT_EQ(target.GetDPI(), 144);
  // Unit factors follow the copied DPI: 144 pixels per inch.
  EXPECT_FLOAT_EQ(target.UnitFactors()[suInches], 144);
  EXPECT_TRUE(target.GetOptions().test(soEnforceUniqueID));
  EXPECT_EQ(target.GetFormatStr(), u"0.##");
  EXPECT_EQ(target.GetDefaultShapeRendering(), srnCrispEdges);
  EXPECT_EQ(target.GetPreferredLanguage(), u"fr-FR");
  EXPECT_EQ(target.DefaultAspectRatio()->GetAlign(), saNone);
  ASSERT_EQ(target.ItemCount(), 1);
  EXPECT_EQ(target.Item(0)->GetID(), u"g");
  EXPECT_EQ(target.Item(0)->GetOwner(), &target);

  // The rules are the target's own copies.
  TSVGStyle* mine = nullptr;
  TSVGStyle* theirs = nullptr;
  ASSERT_TRUE(target.Styles()->TryGetValue(u".a", mine));
  ASSERT_TRUE(source.Styles()->TryGetValue(u".a", theirs));
  // Equal text but distinct objects, so clearing the source below cannot affect the target's rule.
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(mine->StylesToString(), theirs->StylesToString());
  source.Clear();
  EXPECT_TRUE(target.Styles()->TryGetValue(u".a", mine));
}

}  // namespace
