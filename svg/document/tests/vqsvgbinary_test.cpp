// The binary object stream of a document: every element class and every shared SVG file goes
// through it and back and draws the same pixels; what only the object model holds survives;
// damaged and foreign streams are refused with the reader's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/ustring.h"
#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgfiler.h"
#include "svg/document/vqsvgshapes.h"
#include "svg/document/vqsvgstructure.h"
#include "svg/document/vqsvgviewbox.h"
#include "svg/graphics/vqgdipimage.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 96;

std::vector<std::uint32_t> Render(TSVGDocument& doc) {
  TVQGPBitmap bitmap;
  bitmap.SetSize(kSide, kSide);
  DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) pixels.push_back(bitmap.GetPixel(x, y));
  return pixels;
}

std::vector<std::uint8_t> Bytes(TMemoryStream& ms) {
  return {ms.Memory(), ms.Memory() + ms.GetSize()};
}

std::vector<std::uint8_t> SaveBinary(TSVGDocument& doc) {
  TMemoryStream ms;
  doc.SaveToBinaryStream(ms);
  return Bytes(ms);
}

void LoadBinary(TSVGDocument& doc, const std::vector<std::uint8_t>& bytes) {
  TMemoryStream ms;
  if (!bytes.empty()) ms.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  ms.SetPosition(0);
  doc.LoadFromBinaryStream(ms);
}

void CollectClasses(TSVGElement* e, std::set<std::string>& names) {
  names.insert(UStringToUtf8(e->ClassName()));
  for (int i = 0; i < e->ItemCount(); ++i) CollectClasses(e->Item(i), names);
}

// Through the binary form and back: the same pixels, the same element classes, and writing the
// copy again gives the same bytes.
::testing::AssertionResult SameAfterBinaryRoundTrip(TSVGDocument& doc) {
  const std::vector<std::uint8_t> bytes = SaveBinary(doc);
  TSVGDocument again;
  try {
    LoadBinary(again, bytes);
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "reading back failed: " << e.what();
  }
  std::set<std::string> before, after;
  CollectClasses(&doc, before);
  CollectClasses(&again, after);
  if (before != after) return ::testing::AssertionFailure() << "the element classes differ";
  const std::vector<std::uint8_t> rewritten = SaveBinary(again);
  if (rewritten != bytes) {
    const auto at = static_cast<std::size_t>(
        std::mismatch(bytes.begin(), bytes.end(), rewritten.begin(), rewritten.end()).first - bytes.begin());
    std::string context;
    for (std::size_t i = at > 48 ? at - 48 : 0; i < std::min(bytes.size(), at + 16); ++i)
      context += bytes[i] >= 32 && bytes[i] < 127 ? static_cast<char>(bytes[i]) : '.';
    return ::testing::AssertionFailure() << "the copy writes other bytes from offset " << at << ": " << context;
  }
  const auto a = Render(doc), b = Render(again);
  const auto differing = std::inner_product(a.begin(), a.end(), b.begin(), 0, std::plus<>(), std::not_equal_to<>());
  if (differing != 0) return ::testing::AssertionFailure() << differing << " pixels differ";
  return ::testing::AssertionSuccess();
}

const char16_t* kEveryClass = uR"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
    viewBox="0 0 120 120" width="120" height="120" preserveAspectRatio="xMinYMax slice">
  <title>All</title><desc>every class</desc>
  <metadata><rdf xmlns="urn:x">m</rdf></metadata><script>var a;</script><font id="f"/><view id="v"/>
  <style>.s { stroke: navy; stroke-width: 2.5 }</style>
  <defs>
    <linearGradient id="lg" x1="0" y1="0" x2="1" y2="0.3" spreadMethod="reflect">
      <stop offset="0.1" stop-color="gold"/><stop offset="0.9" stop-color="teal" stop-opacity="0.6"/></linearGradient>
    <radialGradient id="rg" xlink:href="#lg" cx="0.4" fx="0.3" fy="0.35" r="0.7"/>
    <pattern id="pt" width="8" height="8" patternUnits="userSpaceOnUse" patternTransform="rotate(20)">
      <rect width="4" height="4" fill="crimson"/></pattern>
    <marker id="mk" markerWidth="4" markerHeight="4" refX="2" refY="2" orient="auto" viewBox="0 0 4 4">
      <path d="M0 0 L4 2 L0 4 z" fill="black"/></marker>
    <clipPath id="cp" clipPathUnits="userSpaceOnUse"><circle cx="60" cy="60" r="55"/></clipPath>
    <symbol id="sy" viewBox="0 0 10 10"><rect width="10" height="10" rx="2" fill="url(#rg)"/></symbol>
    <path id="tp" d="M10 110 Q60 80 110 110"/>
    <text id="src">ref</text>
  </defs>
  <g clip-path="url(#cp)" transform="translate(1.5 0.25)" class="s" opacity="0.9">
    <rect x="5" y="5" width="40" height="25" rx="4" ry="6" fill="url(#lg)"/>
    <circle cx="70" cy="18" r="12" fill="url(#pt)" stroke-dasharray="3 1.5" stroke-dashoffset="1"/>
    <ellipse cx="100" cy="18" rx="14" ry="8" fill="orchid" fill-opacity="0.5" visibility="hidden"/>
    <line x1="5" y1="40" x2="60" y2="50" stroke="green" stroke-width="3" stroke-linecap="round"
      marker-end="url(#mk)"/>
    <polyline points="65,40 80,55 95,40 110,55" fill="none" stroke="purple" marker-mid="url(#mk)"/>
    <polygon points="10,60 30,60 20,75" fill="orange" stroke-linejoin="bevel" fill-rule="evenodd"/>
    <path d="M40 60 C50 50 60 70 70 60 S90 50 95 65 A8 5 20 0 1 110 70" fill="none" stroke="black"
      marker-start="url(#mk)" pathLength="50"/>
    <use xlink:href="#sy" x="5" y="78" width="20" height="20"/>
    <switch><rect x="30" y="78" width="15" height="15" fill="blue" requiredExtensions="urn:none"/>
      <rect x="30" y="78" width="15" height="15" fill="lime" systemLanguage="xx"/>
      <rect x="30" y="78" width="15" height="15" fill="maroon"/></switch>
    <a xlink:href="http://example.invalid/"><rect x="50" y="78" width="10" height="15" fill="gray"/></a>
    <svg x="65" y="75" width="20" height="20" viewBox="0 0 2 2"><rect width="1" height="1" fill="red"/></svg>
    <image id="im" x="90" y="75" width="20" height="20" preserveAspectRatio="none"
      xlink:href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR42mP4z8Dwn6EBiIE0EDD8BwBB1gh59FS4CQAAAABJRU5ErkJggg=="/>
  </g>
  <text x="5 9 13" y="108" dy="0 1 2" rotate="0 10" font-family="sans-serif" font-size="9" letter-spacing="0.5"
    fill="black" text-decoration="underline">Ab<tspan fill="red" baseline-shift="super">c</tspan>
    <tref xlink:href="#src"/></text>
  <text font-size="7"><textPath xlink:href="#tp" startOffset="10%">on a path</textPath></text>
</svg>)x";

}  // namespace

// One document with an element of every class: the classes, the pixels and the bytes survive.
TEST(SVGBinaryStream, EveryElementClassSurvivesTheBinaryForm) {
  TSVGDocument doc;
  doc.LoadFromText(kEveryClass);
  std::set<std::string> classes;
  CollectClasses(&doc, classes);
  for (const char* name : {"TSVGDocument", "TSVGGroup", "TSVGDefs", "TSVGUse", "TSVGSymbol", "TSVGSwitch",
                           "TSVGALinkElement", "TSVGClipPath", "TSVGLinearGradient", "TSVGRadialGradient",
                           "TSVGGradientStop", "TSVGPattern", "TSVGMarker", "TSVGImage", "TSVGRectangle", "TSVGCircle",
                           "TSVGEllipse", "TSVGLine", "TSVGPolyline", "TSVGPolygon", "TSVGPath", "TSVGText",
                           "TSVGTextSpan", "TSVGTextRef", "TSVGTextPath", "TSVGMetadata", "TSVGScript",
                           "TSVGPlaceholder"})
    EXPECT_TRUE(classes.count(name)) << name << " missing from the fixture";
  EXPECT_TRUE(SameAfterBinaryRoundTrip(doc));

  // The image's picture (2 x 2: red, green / blue, yellow) is decoded in the copy as well.
  TSVGDocument again;
  LoadBinary(again, SaveBinary(doc));
  for (TSVGDocument* d : {&doc, &again}) {
    SCOPED_TRACE(d == &doc ? "original" : "copy");
    TSVGElement* found = nullptr;
    ASSERT_TRUE(d->GetAllItems()->TryGetValue(u"im", found));
    TVQGPBitmap* picture = dynamic_cast<TSVGImage*>(found)->Bitmap();
    ASSERT_EQ(picture->GetWidth(), 2u);
    ASSERT_EQ(picture->GetHeight(), 2u);
    EXPECT_EQ(picture->GetPixel(1, 0), 0xFF008000u);
    EXPECT_EQ(picture->GetPixel(0, 1), 0xFF0000FFu);
  }
}

// Every shared SVG file that loads survives the binary form.
TEST(SVGBinaryStream, SharedFilesDrawTheSameAfterTheBinaryForm) {
  const char* env = std::getenv("QVT_TESTDATA");
  const fs::path root = fs::path(env ? env : QVT_TESTDATA) / "svg";
  if (!fs::exists(root)) GTEST_SKIP() << "no shared test material";
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().extension() == ".svg") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    TSVGDocument doc;
    try {
      doc.LoadFromFile(Utf8ToUString(file.string()));
    } catch (const std::exception&) {
      continue;  // nothing to stream
    }
    EXPECT_TRUE(SameAfterBinaryRoundTrip(doc)) << fs::relative(file, root).generic_string();
  }
}

// What the object model holds beyond the SVG text comes back too: settings of the document, a
// recoloured paint with its inherited flag cleared, disabled elements, tags, automatic ids.
TEST(SVGBinaryStream, ObjectModelStateComesBack) {
  TSVGDocument doc;
  doc.SetDPI(144);
  doc.SetDefaultTextRendering(txrnGeometricPrecision);
  doc.SetFormatStr(u"0.#####");
  doc.LoadFromText(uR"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">
      <g fill="black"><rect id="r" width="5" height="5"/><circle cx="7" cy="7" r="2"/></g></svg>)");
  TSVGElement* found = nullptr;
  ASSERT_TRUE(doc.GetAllItems()->TryGetValue(u"r", found));
  auto* rect = dynamic_cast<TSVGGraphicElement*>(found);
  doc.BeginUpdate();
  rect->Inherits()->SetFill(false);
  rect->OwnBrush()->SetColor(0xFF00FF00);
  rect->Tag = 42;
  doc.Item(0)->Item(1)->SetEnabled(false);
  doc.EndUpdate();
  ASSERT_TRUE(SameAfterBinaryRoundTrip(doc));

  TSVGDocument again;
  LoadBinary(again, SaveBinary(doc));
  EXPECT_EQ(again.GetDPI(), 144);
  EXPECT_EQ(again.GetDefaultTextRendering(), txrnGeometricPrecision);
  EXPECT_EQ(UStringToUtf8(again.GetFormatStr()), "0.#####");
  ASSERT_TRUE(again.GetAllItems()->TryGetValue(u"r", found));
  auto* copy = dynamic_cast<TSVGRectangle*>(found);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->Inherits()->GetFill());
  EXPECT_EQ(copy->Brush()->GetColor(), 0xFF00FF00u);
  EXPECT_EQ(copy->Tag, 42);
  EXPECT_FALSE(again.Item(0)->Item(1)->GetEnabled());
  EXPECT_TRUE(again.Item(0)->Item(1)->GetID().rfind(u"ID#", 0) == 0);
}

// A document read into a used one replaces its content and its settings.
TEST(SVGBinaryStream, ReadingReplacesContentAndSettings) {
  TSVGDocument source;
  source.LoadFromText(uR"(<svg xmlns="http://www.w3.org/2000/svg"><rect id="a" width="5" height="5"/></svg>)");
  TSVGDocument target;
  target.SetDPI(300);
  target.LoadFromText(uR"(<svg xmlns="http://www.w3.org/2000/svg"><circle id="b" r="5"/><g/></svg>)");
  int changes = 0;
  target.OnChange = [&](TObject*) { ++changes; };
  LoadBinary(target, SaveBinary(source));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(target.GetDPI(), 96);
  ASSERT_EQ(target.ItemCount(), 1);
  TSVGElement* e = nullptr;
  EXPECT_TRUE(target.GetAllItems()->TryGetValue(u"a", e));
  EXPECT_FALSE(target.GetAllItems()->TryGetValue(u"b", e));
}

// The two flag sets are written as ordinals with the optimising option and as names without it;
// the reader takes both, and leaves out a set that holds its default.
TEST(SVGBinaryStream, StylePropertySetsInBothForms) {
  for (bool optimized : {true, false}) {
    TSVGDocument doc;
    TSVGOptions options = doc.GetOptions();
    options.set(soExportOptimizedBinaryStyleProperties, optimized);
    doc.SetOptions(options);
    doc.LoadFromText(uR"(<svg xmlns="http://www.w3.org/2000/svg"><rect id="r" fill="red" width="5" height="5"/>
        <circle id="c" r="3"/></svg>)");
    const std::vector<std::uint8_t> bytes = SaveBinary(doc);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("InheritedProperties"), std::string::npos);
    const std::u16string name = u"ipFill";
    const std::string wide(reinterpret_cast<const char*>(name.data()), name.size() * 2);
    EXPECT_EQ(text.find(wide) != std::string::npos, !optimized) << optimized;
    TSVGDocument again;
    LoadBinary(again, bytes);
    TSVGElement* r = nullptr;
    TSVGElement* c = nullptr;
    ASSERT_TRUE(again.GetAllItems()->TryGetValue(u"r", r));
    ASSERT_TRUE(again.GetAllItems()->TryGetValue(u"c", c));
    EXPECT_FALSE(dynamic_cast<TSVGGraphicElement*>(r)->Inherits()->GetFill());
    EXPECT_TRUE(dynamic_cast<TSVGGraphicElement*>(c)->Inherits()->GetFill());
  }
  // A circle that sets nothing keeps the default flags and writes no set for them.
  TSVGCircle lone(nullptr);
  TMemoryStream ms;
  TSVGWriter writer(ms);
  FilerHelper::WritePersistent(writer, &lone);
  const std::vector<std::uint8_t> bytes = Bytes(ms);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("InheritedProperties"), std::string::npos);
}

// Foreign streams leave the document as it was; damaged ones raise the reader's errors and
// never read past their end.
TEST(SVGBinaryStream, ForeignAndDamagedStreamsAreRefused) {
  TSVGDocument doc;
  doc.LoadFromText(uR"(<svg xmlns="http://www.w3.org/2000/svg"><rect id="keep" width="5" height="5"/></svg>)");

  // An object of another class.
  TSVGGroup group(nullptr);
  TMemoryStream ms;
  TSVGWriter writer(ms);
  FilerHelper::WritePersistent(writer, &group);
  try {
    LoadBinary(doc, Bytes(ms));
    FAIL() << "a group stream was read into a document";
  } catch (const EReadError& e) {
    EXPECT_EQ(UStringToUtf8(e.Message()),
              "Stream read error: TSVGGroup does not match expected TSVGDocument class name");
  }
  TSVGElement* e = nullptr;
  EXPECT_TRUE(doc.GetAllItems()->TryGetValue(u"keep", e));
  // No signature.
  EXPECT_THROW(LoadBinary(doc, {'<', 's', 'v', 'g'}), EReadError);
  EXPECT_TRUE(doc.GetAllItems()->TryGetValue(u"keep", e));

  // Every shortened form of a valid stream fails with an error of the run-time.
  TSVGDocument source;
  source.LoadFromText(kEveryClass);
  const std::vector<std::uint8_t> full = SaveBinary(source);
  for (std::size_t n = 0; n < full.size(); n += 1 + n / 64) {
    TSVGDocument target;
    EXPECT_THROW(LoadBinary(target, {full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)}), Exception) << n;
  }
}

// A class that is not in the element-class table, or a child its parent does not allow, stops
// the reading with the platform's and the engine's messages.
TEST(SVGBinaryStream, UnknownOrDisallowedChildClassesAreRefused) {
  TSVGDocument doc;
  doc.LoadFromText(uR"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></svg>)");
  const std::vector<std::uint8_t> bytes = SaveBinary(doc);
  const std::u16string from = u"TSVGRectangle";
  const std::string wideFrom(reinterpret_cast<const char*>(from.data()), from.size() * 2);
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t at = text.find(wideFrom);
  ASSERT_NE(at, std::string::npos);

  struct Case {
    const char16_t* replacement;  // same length as TSVGRectangle
    const char* message;
  };
  const Case cases[] = {
      {u"TSVGNothing!!", "Klasse TSVGNothing!! nicht gefunden"},
      {u"TSVGGradientS", "Klasse TSVGGradientS nicht gefunden"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> changed = bytes;
    const std::u16string to = c.replacement;
    std::memcpy(changed.data() + at, to.data(), to.size() * 2);
    TSVGDocument target;
    try {
      LoadBinary(target, changed);
      ADD_FAILURE() << c.message;
    } catch (const EClassNotFound& e) {
      EXPECT_EQ(UStringToUtf8(e.Message()), c.message);
    }
  }
}

// A gradient stop directly under the document is not allowed there.
TEST(SVGBinaryStream, ChildTypeRulesHoldWhileReading) {
  TSVGDocument doc;
  doc.LoadFromText(uR"(<svg xmlns="http://www.w3.org/2000/svg"><linearGradient id="g">
      <stop offset="0"/></linearGradient></svg>)");
  std::vector<std::uint8_t> bytes = SaveBinary(doc);
  // Move the stop up by renaming the gradient class into the stop's class of equal length.
  const std::u16string from = u"TSVGLinearGradient";
  const std::u16string to = u"TSVGGradientStop\0\0";
  std::string text(bytes.begin(), bytes.end());
  const std::size_t at = text.find(std::string(reinterpret_cast<const char*>(from.data()), from.size() * 2));
  ASSERT_NE(at, std::string::npos);
  // The class name is preceded by its 32-bit length: shorten it to the stop's name.
  const std::int32_t length = 16;
  std::memcpy(bytes.data() + at - 4, &length, 4);
  std::memcpy(bytes.data() + at, to.data(), 32);
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at + 32), bytes.begin() + static_cast<std::ptrdiff_t>(at + 36));
  TSVGDocument target;
  try {
    LoadBinary(target, bytes);
    FAIL() << "a stop was accepted under the document";
  } catch (const ESVGException& e) {
    EXPECT_EQ(UStringToUtf8(e.Message()), "SVG element <svg> does not allow children of <stop> element type");
  }
}

// Children nested deeper than the reader allows are refused instead of exhausting the stack.
TEST(SVGBinaryStream, DeepNestingIsRefused) {
  TSVGDocument doc;
  TSVGElement* parent = &doc;
  for (int i = 0; i < 1100; ++i) {
    auto* g = new TSVGGroup(&doc);
    parent->AddItem(g);
    parent = g;
  }
  const std::vector<std::uint8_t> bytes = SaveBinary(doc);
  TSVGDocument target;
  try {
    LoadBinary(target, bytes);
    FAIL() << "1100 nested groups were read";
  } catch (const EReadError& e) {
    EXPECT_EQ(UStringToUtf8(e.Message()), "Stream read error: elements nested too deeply");
  }
}

// An element alone as indented XML, named by its element type.
TEST(SVGBinaryStream, ElementToString) {
  TSVGDocument doc;
  doc.LoadFromText(uR"(<svg xmlns="http://www.w3.org/2000/svg"><rect id="r" x="1" width="5" height="6" fill="red"/></svg>)");
  const std::string text = UStringToUtf8(doc.Item(0)->ToString());
  EXPECT_NE(text.find("<rect"), std::string::npos) << text;
  EXPECT_NE(text.find("id=\"r\""), std::string::npos) << text;
  EXPECT_NE(text.find("fill=\"red\""), std::string::npos) << text;
  EXPECT_EQ(text.find("<svg"), std::string::npos) << text;
}
