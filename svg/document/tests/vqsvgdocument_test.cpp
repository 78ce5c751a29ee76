/*
 * Exercises TSVGDocument end to end: loading text into an element tree with its events and id
 * table, rejecting bad input, rendering defaults and conditional attributes, and writing the tree
 * back to text. A fixture registers small group and path classes once for the suite, so the g and
 * path tags in every test are built as those classes. The path keeps its d attribute as raw text
 * so it can be compared. Most checks count OnChange calls to show how loads, setters and update
 * brackets fold into single change notifications.
 */
#include "svg/document/vqsvgdocument.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Minimal element classes standing in for the group and path units.
class TTestGroup : public TSVGElement {
 public:
  using TSVGElement::TSVGElement;
  TSVGElementType GetSVGType() const override { return etGroup; }
  TSVGElementTypes ChildSVGTypes() const override { return SVGElementTypes({etGroup, etPath}); }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TTestGroup(aOwner); }
  // Looks up the registered class for an element child's tag. Non-element nodes map to etNone, and
  // when the looked-up class has no Create the node goes to the base handling instead.
  int AddChildFromXML(const TSVGXMLNode* node) override {
    const TSVGElementType type = node->IsElement() ? SVGTypeOfName(node->LocalName()) : etNone;
    if (const auto& info = SVGElementClass(type); info.Create) {
      // The child takes the group's owner, so its id lands in the document's table. The unique_ptr
      // frees it if AddItem throws, for example when the parent refuses its type. It is released
      // only once the tree holds it.
      std::unique_ptr<TSVGElement> child(info.Create(GetOwner()));
      const int index = AddItem(child.get());
      child.release();
      return index;
    }
    return TSVGElement::AddChildFromXML(node);
  }
};

class TTestPath : public TSVGElement {
 public:
  using TSVGElement::TSVGElement;
  TSVGElementType GetSVGType() const override { return etPath; }
  void ReadAttributes(const TSVGXMLNode* node) override {
    // The base reads the shared attributes first; d is then kept as raw text so the tests can
    // compare it exactly.
    TSVGElement::ReadAttributes(node);
    D = ReadAttributeText(node, u"d");
  }
  void WriteAttributes(TSVGXMLNode* node) override {
    TSVGElement::WriteAttributes(node);
    WriteAttribute(node, u"d", D, D.empty(), true);
  }
  UString D;
};

class SVGDocumentTest : public ::testing::Test {
 protected:
  // Runs once before the suite. These registrations decide which classes the loaded g and path
  // tags become, which the casts to TTestPath below rely on.
  static void SetUpTestSuite() {
    RegisterSVGElementClass(etGroup, u"TTestGroup", [](TSVGElement* o) { return new TTestGroup(o); });
    RegisterSVGElementClass(etPath, u"TTestPath", [](TSVGElement* o) { return new TTestPath(o); });
  }
};

// Opening tag only: each test appends its content and the closing tag.
const UString kSvg = u"<svg xmlns='http://www.w3.org/2000/svg'>";

}  // namespace

TEST_F(SVGDocumentTest, LoadRoadBuildsTheTreeWithOneChange) {
  TSVGDocument doc;
  int changes = 0, loading = 0, loaded = 0;
  doc.OnChange = [&](TObject*) { ++changes; };
  doc.OnLoading = [&](TObject*) { ++loading; };
  doc.OnLoaded = [&](TObject*) { ++loaded; };
  // The markup mixes a non-ASCII title, a duplicate id, a wrongly cased Rect, unsupported font and
  // view elements, desc, style and a comment in one load.
  doc.LoadFromText(kSvg + U8("<title>Ünïcode € 中</title><g id='a'><path id='p' d='M 0 0'/><g/></g>"
                             "<g id='a'/><Rect/><font/><view/><desc>d</desc><style>g{}</style><!-- c --></svg>"));
  // One load gives exactly one change, one OnLoading and one OnLoaded, however many elements it
  // builds.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(loading, 1);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(doc.GetTitle(), U8("Ünïcode € 中"));
  // Rect (wrong case) is skipped; font and view are kept as placeholders.
  ASSERT_EQ(doc.ItemCount(), 4);
  EXPECT_EQ(doc.Item(0)->GetID(), u"a");
  // The second element asking for id a gets the suffixed id instead of failing.
  EXPECT_EQ(doc.Item(1)->GetID(), u"a Copy");
  EXPECT_EQ(doc.Item(2)->GetSVGType(), etFont);
  EXPECT_EQ(doc.Item(3)->GetSVGType(), etView);
  EXPECT_EQ(doc.Item(0)->ItemCount(), 2);
  EXPECT_EQ(static_cast<TTestPath*>(doc.Item(0)->Item(0))->D, u"M 0 0");
  // Six elements: g a, path p, the nested empty g, g a Copy, font and view. Elements without an id
  // of their own are counted too.
  EXPECT_EQ(doc.FAllItems.Count(), 6);
  TSVGElement* p = nullptr;
  ASSERT_TRUE(doc.FAllItems.TryGetValue(u"p", p));
  EXPECT_EQ(p->GetParent(), doc.Item(0));

  // Walking the table and changing elements between BeginUpdate and EndUpdate: one change.
  changes = 0;
  doc.BeginUpdate();
  // Every element's title changes and each change would report on its own; the bracket folds them
  // into one.
  for (int i = 0; i < doc.FAllItems.Count(); ++i) doc.FAllItems.GetItemByIndex(i)->SetTitle(u"x");
  doc.EndUpdate();
  EXPECT_EQ(changes, 1);

  // Loading again replaces the content.
  doc.LoadFromText(kSvg + u"<g/></svg>");
  EXPECT_EQ(doc.ItemCount(), 1);
  // The id table is rebuilt with only the new g, and the earlier title does not carry over.
  EXPECT_EQ(doc.FAllItems.Count(), 1);
  EXPECT_EQ(doc.GetTitle(), u"");
}

// Invalid text must throw before the old tree is touched: the single g keep survives and no change
// fires.
TEST_F(SVGDocumentTest, BadInputKeepsTheOldContent) {
  TSVGDocument doc;
  doc.LoadFromText(kSvg + u"<g id='keep'/></svg>");
  int changes = 0;
  doc.OnChange = [&](TObject*) { ++changes; };
  // A message marks an SVG-level rejection raised as ESVGException. nullptr marks text the XML
  // parser itself rejects with EXMLDocError, as the unclosed tag and the empty input are.
  const std::pair<UString, const char16_t*> cases[] = {
      {u"<SVG xmlns='http://www.w3.org/2000/svg'/>", u"Not a valid SVG"},
      {u"<html/>", u"Not a valid SVG"},
      {u"<svg><g></svg>", nullptr},
      {u"", nullptr},
  };
  for (const auto& [text, message] : cases) {
    try {
      doc.LoadFromText(text);
      ADD_FAILURE() << UStringToUtf8(text);
    } catch (const ESVGException& e) {
      // An ESVGException is wrong for the nullptr cases, so the assertion stops the loop and shows
      // the message.
      ASSERT_NE(message, nullptr) << UStringToUtf8(e.Message());
      EXPECT_EQ(e.Message(), message);
    } catch (const xmldom::EXMLDocError& e) {
      EXPECT_EQ(message, nullptr) << UStringToUtf8(e.Message());
    }
    EXPECT_EQ(doc.ItemCount(), 1);
    EXPECT_EQ(doc.Item(0)->GetID(), u"keep");
  }
  EXPECT_EQ(changes, 0);

  // A failure inside the tree leaves it cleared and partly built, with one change.
  TSVGOptions strict = doc.GetOptions();
  // With unknown markup no longer skipped, the unsupported font element raises an error halfway
  // through the tree.
  strict.reset(soSkipUnknownXML);
  doc.SetOptions(strict);
  changes = 0;
  try {
    doc.LoadFromText(kSvg + u"<g id='one'/><font/><g id='two'/></svg>");
    ADD_FAILURE();
  } catch (const ESVGException& e) {
    EXPECT_EQ(e.Message(), u"Unknown SVG element <ntElement> in document: font");
  }
  // Unlike the cases above, the old content is already gone: g one was built, font threw, g two
  // was never read, and the clearing reported one change.
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(doc.ItemCount(), 1);
  EXPECT_EQ(doc.Item(0)->GetID(), u"one");

  EXPECT_TRUE(TSVGDocument::IsValidSVG(kSvg + u"<font/></svg>", false));
  EXPECT_TRUE(TSVGDocument::IsValidSVG(kSvg + u"<font/></svg>", true));  // default options skip it
  // Truncated markup and an upper-case root make IsValidSVG answer false instead of throwing.
  EXPECT_FALSE(TSVGDocument::IsValidSVG(u"<svg", false));
  EXPECT_FALSE(TSVGDocument::IsValidSVG(u"<SVG/>", false));
}

TEST_F(SVGDocumentTest, SettingsAndConditions) {
  TSVGDocument doc;
  int changes = 0;
  doc.OnChange = [&](TObject*) { ++changes; };
  // Only setters that change a value report: three calls, one of them already at its default, give
  // two changes.
  doc.SetDefaultColorRendering(clrnOptimizeQuality);
  doc.SetDefaultShapeRendering(srnGeometricPrecision);  // already the default
  doc.SetDefaultTextRendering(txrnGeometricPrecision);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(doc.ColorRendering, clrnOptimizeQuality);
  EXPECT_EQ(doc.TextRendering, txrnGeometricPrecision);
  EXPECT_EQ(doc.GetOptions(), SVGDefaultOptions);

  // A DPI of 5 is raised to 10, and the points factor follows the stored value: 10 / 72.
  doc.SetDPI(5);
  EXPECT_EQ(doc.GetDPI(), 10);
  EXPECT_FLOAT_EQ(doc.UnitFactors()[suPoints], 10.0f / 72);
  // At 254 DPI one centimeter is 254 / 2.54 = 100 pixels.
  doc.SetDPI(254);
  EXPECT_FLOAT_EQ(doc.UnitFactors()[suCentimeters], 100);

  // Each g carries one kind of condition; plain has none, and none carries only lang.
  doc.LoadFromText(kSvg + u"<g id='ext' requiredExtensions='http://x'/>"
                          u"<g id='img' requiredFeatures='http://www.w3.org/TR/SVG11/feature#Image'/>"
                          u"<g id='shape' requiredFeatures='http://www.w3.org/TR/SVG11/feature#Shape'/>"
                          u"<g id='de' systemLanguage='de'/><g id='none' lang='fr'/><g id='plain'/></svg>");
  // Returns nullptr when the id is not in the table.
  auto el = [&](const UString& id) {
    TSVGElement* e = nullptr;
    doc.FAllItems.TryGetValue(id, e);
    return e;
  };
  // Any requiredExtensions value fails, and of the two feature strings only the Shape one is
  // accepted.
  EXPECT_FALSE(el(u"ext")->PassesConditions());
  EXPECT_FALSE(el(u"img")->PassesConditions());
  EXPECT_TRUE(el(u"shape")->PassesConditions());
  EXPECT_TRUE(el(u"plain")->PassesConditions());
  // The lang attribute alone makes this element fail.
  EXPECT_FALSE(el(u"none")->PassesConditions());

  TSVGOptions options = doc.GetOptions();
  // With the locale flag off, systemLanguage is checked against the preferred language set here:
  // de-DE matches de, en-US does not.
  options.reset(soUseLocaleForLanguage);
  doc.SetOptions(options);
  doc.SetPreferredLanguage(u"de-DE");
  EXPECT_TRUE(el(u"de")->PassesConditions());
  doc.SetPreferredLanguage(u"en-US");
  EXPECT_FALSE(el(u"de")->PassesConditions());
}

TEST_F(SVGDocumentTest, WritesBackAndSplitsPathLines) {
  UString data = u"M 0,0";
  // Builds a d value with 29 line segments, from L 10,7 up to L 290,203, long enough to be split
  // when saving.
  for (int i = 1; i < 30; ++i) data += u" L " + IntToStr(i * 10) + u"," + IntToStr(i * 7);
  TSVGDocument doc;
  doc.LoadFromText(kSvg + u"<title>T</title><g id='g1' class='a b'><path d='" + data + u"'/></g><g/></svg>");

  // Default save. The reloaded text must save to the same string, so the output is stable over a
  // round trip.
  const UString text = doc.SaveToText();
  TSVGDocument again;
  again.LoadFromText(text);
  EXPECT_EQ(again.GetTitle(), u"T");
  ASSERT_EQ(again.ItemCount(), 2);
  EXPECT_EQ(again.Item(0)->GetID(), u"g1");
  // class='a b' comes back as two classes.
  EXPECT_EQ(again.Item(0)->Classes()->Count(), 2);
  EXPECT_EQ(static_cast<TTestPath*>(again.Item(0)->Item(0))->D, data);
  EXPECT_EQ(again.SaveToText(), text);
  // The root gets a version and the xlink namespace, and the automatic id of the unnamed g is not
  // written.
  EXPECT_NE(text.find(u"version=\"1.1\""), UString::npos);
  EXPECT_NE(text.find(u"xmlns:xlink=\"http://www.w3.org/1999/xlink\""), UString::npos);
  EXPECT_EQ(text.find(u"ID#"), UString::npos);

  // Passing 32 saves the same text as the default, while 33 breaks the d value over lines.
  EXPECT_EQ(doc.SaveToText(32), text);
  const UString split = doc.SaveToText(33);
  EXPECT_NE(split, text);
  TSVGDocument fromSplit;
  fromSplit.LoadFromText(split);
  // The line breaks fall on blanks and commas inside the value and read back as blanks, which path
  // data takes as separators: apart from blanks the data is the same.
  auto withoutBlanks = [](const UString& s) {
    // Drops only spaces, so commas and digits must still match one for one.
    UString r;
    for (char16_t c : s)
      if (c != u' ') r += c;
    return r;
  };
  const UString d = static_cast<TTestPath*>(fromSplit.Item(0)->Item(0))->D;
  EXPECT_EQ(withoutBlanks(d), withoutBlanks(data));
  // No comma is doubled where a break fell next to one.
  EXPECT_EQ(d.find(u",,"), UString::npos);
}
