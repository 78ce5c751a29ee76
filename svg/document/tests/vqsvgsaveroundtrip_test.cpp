// A document written back to SVG and loaded again draws exactly as before; a copy of a document
// draws like its source; the presentation properties are written as the writer's rules say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ustring.h"
#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgstyle.h"
#include "svg/document/vqsvgviewbox.h"
#include "svg/graphics/vqgdipimage.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 120;

// The drawing of the document into a kSide x kSide bitmap.
std::unique_ptr<TVQGPBitmap> Render(TSVGDocument& doc) {
  auto bitmap = std::make_unique<TVQGPBitmap>();
  bitmap->SetSize(kSide, kSide);
  DrawSVGToBitmap(bitmap.get(), &doc, 2, true, false);
  return bitmap;
}

// The number of pixels in which any channel differs.
int DifferingPixels(TVQGPBitmap& a, TVQGPBitmap& b) {
  int n = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) n += a.GetPixel(x, y) != b.GetPixel(x, y);
  return n;
}

// Shared files whose drawing may change after saving and reloading, with the pixels allowed to
// differ: the elliptic arc of M-A.svg is written as cubic curves whose points are rounded to
// 0.001, which moves 7 anti-aliased pixels of its edge at this size.
const std::map<std::string, int> kToleratedPixels = {{"shapes/path/M-A.svg", 7}};

// Saves, reloads and compares the drawings; the written text on failure.
::testing::AssertionResult SameAfterReload(TSVGDocument& doc, int tolerated = 0) {
  const auto before = Render(doc);
  const UString text = doc.SaveToText();
  TSVGDocument again;
  try {
    again.LoadFromText(text);
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "reload failed: " << e.what() << "\n" << UStringToUtf8(text);
  }
  const auto after = Render(again);
  const int differing = DifferingPixels(*before, *after);
  if (differing <= tolerated) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ; written:\n" << UStringToUtf8(text);
}

TSVGDocument* Loaded(TSVGDocument& doc, const char16_t* text) {
  doc.LoadFromText(text);
  return &doc;
}

// The attributes of the first element of that name in the written text of the document.
const xmldom::TXMLNode* FindWritten(const xmldom::TXMLNode* node, const UString& name) {
  if (node->IsElement() && node->LocalName() == name) return node;
  for (int i = 0; i < node->ChildCount(); ++i)
    if (const auto* found = FindWritten(node->Child(i), name)) return found;
  return nullptr;
}

}  // namespace

// Each shared resvg file, written and read back, draws the same pixels.
TEST(SVGSaveRoundTrip, SharedResvgFilesDrawTheSameAfterSavingAndReloading) {
  const char* env = std::getenv("QVT_TESTDATA");
  const fs::path root = fs::path(env ? env : QVT_TESTDATA) / "svg" / "resvg";
  if (!fs::exists(root)) GTEST_SKIP() << "no shared test material";
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().extension() == ".svg") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    TSVGDocument doc;
    try {
      doc.LoadFromFile(Utf8ToUString(file.string()));
    } catch (const std::exception&) {
      continue;  // a file that does not load has nothing to write back
    }
    const std::string name = fs::relative(file, root).generic_string();
    const auto tolerance = kToleratedPixels.find(name);
    EXPECT_TRUE(SameAfterReload(doc, tolerance == kToleratedPixels.end() ? 0 : tolerance->second)) << name;
  }
}

// Small documents with what the shared files have little of: nested transforms, style rules and
// style attributes, gradients, use, hidden and undisplayed elements, explicit initial values.
TEST(SVGSaveRoundTrip, FixturesDrawTheSameAfterSavingAndReloading) {
  const char16_t* fixtures[] = {
      // transforms on groups and shapes
      uR"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
            <g transform="translate(10 5) rotate(17)"><rect x="5" y="5" width="40" height="20"
              transform="skewX(12) scale(1.3 0.7)" fill="teal" stroke="navy" stroke-width="3"/></g>
            <circle cx="70" cy="70" r="20" transform="matrix(0.9 0.2 -0.1 1.1 3 -4)" fill="#c83"/></svg>)x",
      // a style sheet, a style attribute and classes; rules lose to nothing once written back
      uR"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
            <style>.a { fill: green; stroke: black; stroke-width: 4 } #b { opacity: 0.5 }</style>
            <g style="fill: red; stroke-dasharray: 6 3; stroke-linecap: round">
              <rect class="a" x="10" y="10" width="30" height="30"/>
              <circle id="b" cx="70" cy="30" r="15" stroke="blue" stroke-width="5"/>
              <ellipse cx="50" cy="75" rx="30" ry="10" style="fill-opacity: 0.4; stroke: orange"/></g></svg>)x",
      // gradients referenced by fill and stroke, with a use of a gradient-filled shape
      uR"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 100 100">
            <defs><linearGradient id="lg" x1="0" y1="0" x2="1" y2="1">
              <stop offset="0" stop-color="yellow"/><stop offset="1" stop-color="purple"/></linearGradient>
              <radialGradient id="rg"><stop offset="0.2" stop-color="white"/>
              <stop offset="1" stop-color="#0060c0" stop-opacity="0.8"/></radialGradient>
              <rect id="r" width="40" height="30" fill="url(#lg)" stroke="url(#rg)" stroke-width="6"/></defs>
            <use xlink:href="#r" x="5" y="5"/><use xlink:href="#r" x="50" y="55" fill="red"/>
            <circle cx="75" cy="25" r="18" fill="url(#rg)"/></svg>)x",
      // hidden parents with visible children, an undisplayed element, explicit initial values
      uR"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
            <g visibility="hidden" fill="red"><rect width="40" height="40"/>
              <rect x="50" width="40" height="40" visibility="visible" fill="black"/></g>
            <rect y="50" width="40" height="40" display="none" fill="blue"/>
            <g stroke="green" stroke-width="6" opacity="0.6"><rect x="50" y="50" width="40" height="40"
              stroke-width="1" fill-opacity="1" opacity="1"/></g></svg>)x",
  };
  for (const char16_t* text : fixtures) {
    TSVGDocument doc;
    Loaded(doc, text);
    EXPECT_TRUE(SameAfterReload(doc)) << UStringToUtf8(text);
  }
}

// An opacity of 0.8 over white survives saving and reloading pixel for pixel, on the shape and on
// its group, and the comparison sees it lost: without it every pixel of the shape differs (by 51
// in green and blue, where a tolerance of a quarter of a channel would pass it).
TEST(SVGSaveRoundTrip, OpacityOverWhiteSurvivesAndItsLossIsSeen) {
  const char16_t* attributes[] = {u"opacity", u"fill-opacity"};
  for (const char16_t* attribute : attributes)
    for (bool onGroup : {false, true}) {
      auto text = [&](const UString& opacity) {
        const UString group = onGroup ? opacity : UString(), shape = onGroup ? UString() : opacity;
        return UString(uR"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 120 120">)"
                       uR"(<rect width="120" height="120" fill="white"/><g)") +
               group + u"><rect x=\"20\" y=\"20\" width=\"80\" height=\"80\" fill=\"red\"" + shape + u"/></g></svg>";
      };
      const std::string label = UStringToUtf8(attribute) + (onGroup ? " on the group" : " on the shape");
      TSVGDocument doc, opaque;
      doc.LoadFromText(text(u" " + UString(attribute) + u"=\"0.8\""));
      opaque.LoadFromText(text(u""));
      EXPECT_TRUE(SameAfterReload(doc)) << label;
      const auto drawn = Render(doc);
      EXPECT_EQ(drawn->GetPixel(60, 60), 0xFFFF3333u) << label;
      const auto withoutOpacity = Render(opaque);
      EXPECT_EQ(DifferingPixels(*drawn, *withoutOpacity), 80 * 80) << label;
    }
}

// A clone and an assigned copy draw like the source; writing them gives the source's text.
TEST(SVGSaveRoundTrip, CloneAndAssignKeepEveryProperty) {
  TSVGDocument doc;
  Loaded(doc, uR"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 100 100">
      <defs><linearGradient id="lg"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/>
      </linearGradient></defs>
      <style>circle { stroke: black; stroke-width: 3 }</style>
      <g transform="rotate(10 50 50)" fill="url(#lg)" opacity="0.7">
        <rect id="r" x="10" y="10" width="50" height="30" stroke="green" stroke-dasharray="4 2"/>
        <circle cx="70" cy="70" r="20" fill="orange" fill-opacity="0.5"/></g>
      <use xlink:href="#r" x="20" y="50"/></svg>)x");
  const auto original = Render(doc);
  const UString written = doc.SaveToText();

  std::unique_ptr<TSVGElement> cloned(doc.Clone(nullptr));
  auto* clone = dynamic_cast<TSVGDocument*>(cloned.get());
  ASSERT_NE(clone, nullptr);
  auto cloneDrawing = Render(*clone);
  EXPECT_EQ(DifferingPixels(*original, *cloneDrawing), 0);
  EXPECT_EQ(UStringToUtf8(clone->SaveToText()), UStringToUtf8(written));

  TSVGDocument assigned;
  assigned.Assign(&doc);
  auto assignedDrawing = Render(assigned);
  EXPECT_EQ(DifferingPixels(*original, *assignedDrawing), 0);
  EXPECT_EQ(UStringToUtf8(assigned.SaveToText()), UStringToUtf8(written));
}

// The writer's rules for single properties.
TEST(SVGPresentationWriting, PropertiesAreWrittenByTheirFlagsAndPreferredPlace) {
  struct Case {
    const char16_t* element;  // the rect inside <svg><g fill="red" opacity="0.5">...</g></svg>
    std::vector<std::pair<const char16_t*, const char16_t*>> expected;  // attribute, value ("" = absent)
  };
  const Case cases[] = {
      {uR"x(<rect width="5" height="5" fill="red"/>)x", {{u"fill", u"red"}, {u"stroke", u""}, {u"style", u""}}},
      {uR"x(<rect width="5" height="5" style="fill:lime"/>)x", {{u"style", u"fill:lime"}, {u"fill", u""}}},
      {uR"x(<rect width="5" height="5" style="fill:lime;stroke:blue"/>)x",
       {{u"style", u"fill:lime; stroke:blue"}, {u"fill", u""}}},
      {uR"x(<rect width="5" height="5" opacity="inherit" fill="inherit"/>)x", {{u"opacity", u"inherit"}, {u"fill", u""}}},
      {uR"x(<rect width="5" height="5" visibility="hidden"/>)x", {{u"visibility", u"hidden"}, {u"display", u""}}},
      {uR"x(<rect width="5" height="5" display="none"/>)x", {{u"display", u"none"}, {u"visibility", u""}}},
      {uR"x(<rect width="5" height="5" transform="translate(0.000001 0)"/>)x", {{u"transform", u""}}},
      {uR"x(<rect width="5" height="5" transform="translate(3 4)"/>)x", {{u"transform", u"translate(3 4)"}}},
      {uR"x(<rect width="5" height="5" fill="black"/>)x", {{u"fill", u"black"}}},
      {uR"x(<rect width="5" height="5" clip-path="url(#nothing)"/>)x", {{u"clip-path", u""}}},
      {uR"x(<rect width="5" height="5" marker-end="url(#m)" filter="url(#f)"/>)x",
       {{u"marker-end", u"url(#m)"}, {u"filter", u"url(#f)"}, {u"marker-start", u""}}},
  };
  for (const Case& c : cases) {
    TSVGDocument doc;
    doc.LoadFromText(UString(uR"x(<svg xmlns="http://www.w3.org/2000/svg"><g fill="red" opacity="0.5">)x") + c.element +
                     u"</g></svg>");
    xmldom::TXMLDocument xml;
    doc.SaveToXML(xml);
    const xmldom::TXMLNode* rect = FindWritten(xml.DocumentElement(), u"rect");
    ASSERT_NE(rect, nullptr) << UStringToUtf8(c.element);
    for (const auto& [name, value] : c.expected) {
      UString actual;
      const bool present = rect->GetAttribute(name, actual);
      if (*value == 0)
        EXPECT_FALSE(present) << UStringToUtf8(c.element) << " " << UStringToUtf8(name) << "=" << UStringToUtf8(actual);
      else
        EXPECT_EQ(UStringToUtf8(actual), UStringToUtf8(value)) << UStringToUtf8(c.element);
    }
  }
}

// Export into a style: one entry per property the element sets itself.
TEST(SVGPresentationWriting, ExportIntoAStyleLeavesInheritedPropertiesOut) {
  TSVGDocument doc;
  doc.LoadFromText(uR"x(<svg xmlns="http://www.w3.org/2000/svg"><g fill="red"><rect id="r" width="5" height="5"
      stroke="blue" stroke-width="2.5" stroke-linejoin="round"/></g></svg>)x");
  TSVGElement* r = nullptr;
  ASSERT_TRUE(doc.GetAllItems()->TryGetValue(u"r", r));
  TSVGStyle style;
  r->AssignTo(&style);
  EXPECT_EQ(style.GetStyleProp(ipFill), u"");
  EXPECT_EQ(style.GetStyleProp(ipStroke), u"blue");
  EXPECT_EQ(style.GetStyleProp(ipStrokeWidth), u"2.5");
  EXPECT_EQ(style.GetStyleProp(ipStrokeLineJoin), u"round");
  EXPECT_EQ(style.GetStyleProp(ipOpacity), u"1");
}
