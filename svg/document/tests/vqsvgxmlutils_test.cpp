/*
 * Exercises the SVG helper functions, one area per test: selector tokens, CSS comment and
 * white-space cleanup, reference extraction, reading and writing attributes, child text and style
 * properties, quote-aware search, splitting of long path lines, image sizing and wrapped drawing,
 * and data-URI bitmaps. Small helpers build the inputs. Doc parses XML text into a document,
 * Base64 and PngBytes make encoded image data, and FilesIn counts what the temporary folder holds,
 * so the image tests can show that decoding leaves no files behind.
 */
#include "svg/document/vqsvgxmlutils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/rtl.h"

namespace {

// Parses the text into a heap document. Any exception from LoadFromText propagates, so a malformed
// literal fails the calling test.
std::unique_ptr<xmldom::TXMLDocument> Doc(const UString& text) {
  auto doc = std::make_unique<xmldom::TXMLDocument>();
  doc->LoadFromText(text);
  return doc;
}

// Standard base64 with '=' padding. Each 3 bytes become 4 symbols. A final group of 2 bytes gives
// 3 symbols and one '=', and a final group of 1 byte gives 2 symbols and "==".
UString Base64(const std::string& bytes) {
  static const char16_t* abc = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  UString out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Each byte goes through uint8_t before the shift, so values above 127 do not sign-extend into
    // the upper bits of v.
    std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    // At i == size - 1 neither of the last two symbols has a byte behind it, so both become '='.
    out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : u'=';
    out += i + 2 < bytes.size() ? abc[v & 63] : u'=';
  }
  return out;
}

// Builds a w by h bitmap cleared to 0xFF00FF00 and encodes it with the encoder that
// GetEncoderInfo(4) names. The data-URI test decodes these bytes and expects that same value back
// at a pixel.
std::string PngBytes(int w, int h) {
  TVQGPBitmap bitmap;
  bitmap.SetSize(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  bitmap.Canvas()->Clear(0xFF00FF00);
  TMemoryStream stream;
  bitmap.SaveToStream(stream, GetEncoderInfo(4).Clsid);
  std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
  // The stream sits at its end after saving. Rewinding lets ReadBuffer copy all GetSize() bytes
  // from the start.
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

// Counts entries of any kind in the folder itself, without recursing. The loop variable is unused
// because only the count matters.
std::size_t FilesIn(const UString& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(UStringToUtf8(folder))) ++n;
  return n;
}

}  // namespace

// Each row pairs a selector with its expected token types and values. A combinator becomes the
// type of the token that follows it, so "div>p" gives sttString "div" and then sttHasChild "p". "p
// .note" tokenizes like "p.note", so a space before a class is not read as a descendant step. In
// "[a!=b]" the "!" stays in the attribute name, followed by an exact match.
TEST(SVGSelectors, Tokens) {
  using Tokens = std::vector<std::pair<TSVGSelectorTokenType, UString>>;
  const std::pair<UString, Tokens> cases[] = {
      {u"div>p", {{sttString, u"div"}, {sttHasChild, u"p"}}},
      {u"div > p", {{sttString, u"div"}, {sttHasChild, u"p"}}},
      {u"div p", {{sttString, u"div"}, {sttHasDescendant, u"p"}}},
      {u"div p  a", {{sttString, u"div"}, {sttHasDescendant, u"p"}, {sttHasDescendant, u"a"}}},
      {u"p.note", {{sttString, u"p"}, {sttClassChar, u"note"}}},
      {u"p .note", {{sttString, u"p"}, {sttClassChar, u"note"}}},
      {u"h1 + p", {{sttString, u"h1"}, {sttHasFollower, u"p"}}},
      {u"*", {{sttUniversalChar, u""}}},
      {u"#main", {{sttIDHashChar, u"main"}}},
      {u"a:hover", {{sttString, u"a"}, {sttColonChar, u"hover"}}},
      {u":lang(de)", {{sttColonChar, u"lang"}, {sttLanguage, u"de"}}},
      {u"[lang]", {{sttHasAttribute, u"lang"}}},
      {u"[href^='x']", {{sttHasAttribute, u"href"}, {sttPrefixMatch, u"x"}}},
      {u"[a$=\"b\"]", {{sttHasAttribute, u"a"}, {sttSuffixMatch, u"b"}}},
      {u"[a*=b]", {{sttHasAttribute, u"a"}, {sttSubstringMatch, u"b"}}},
      {u"[a|=en]", {{sttHasAttribute, u"a"}, {sttDashMatch, u"en"}}},
      {u"[a ~= 'x y']", {{sttHasAttribute, u"a"}, {sttContainsWord, u"x y"}}},
      {u"[a=b]", {{sttHasAttribute, u"a"}, {sttExactMatch, u"b"}}},
      {u"[a!=b]", {{sttHasAttribute, u"a!"}, {sttExactMatch, u"b"}}},
      {u"rect[fill]", {{sttString, u"rect"}, {sttHasAttribute, u"fill"}}},
  };
  for (const auto& [selector, expected] : cases) {
    const TSVGSelectorTokens tokens = TokenizeSelector(selector);
    Tokens got;
    for (const auto& t : tokens) got.emplace_back(t.TokenType, t.Value);
    EXPECT_EQ(got, expected) << UStringToUtf8(selector);
  }
  // Unclosed brackets and unknown operators must raise ESVGException, with the message "Invalid
  // selector: " followed by the whole input. Reaching ADD_FAILURE means nothing was raised.
  for (const UString bad : {u"[a", u"[a^b]", u"[a~"}) {
    try {
      TokenizeSelector(bad);
      ADD_FAILURE() << UStringToUtf8(bad);
    } catch (const ESVGException& e) {
      EXPECT_EQ(e.Message(), u"Invalid selector: " + bad);
    }
  }
}

TEST(SVGTextHelpers, CommentsWhiteSpaceAndReferences) {
  EXPECT_EQ(RemoveCSSComments(u"a/* x */b/**/c /* open"), u"abc /* open");

  // Pins CollapseWhiteSpace exactly. A run of spaces becomes one space and line breaks vanish
  // ("\na\n" gives "a"). An inner tab is kept, but a leading tab turns into a space. A trailing
  // no-break space is kept, with a space added after it.
  const std::pair<UString, UString> spaces[] = {
      {u"  a   b  ", u" a b "}, {u"\na\n", u"a"}, {u"   ", u" "}, {u"", u""},
      {u"a\tb", u"a\tb"},      {u"\ta", u" a"},  {u"a\u00A0", u"a\u00A0 "},
  };
  for (const auto& [in, out] : spaces) EXPECT_EQ(CollapseWhiteSpace(in), out) << UStringToUtf8(in);

  // text, ExtractReference, ExtractURI
  const std::tuple<UString, UString, UString> refs[] = {
      {u"#shape", u"shape", u"shape"}, {u"url(#grad1)", u"grad1", u"grad1"}, {u"URL(#g)", u"g", u"g"},
      {u" uri(#u) ", u"u", u"u"},      {u"#abc", u"#abc", u""},               {u"url(#abc)", u"abc", u"abc"},
      {u"plain", u"plain", u""},       {u"url(#x", u"url(#x", u""},
  };
  // Both extractors accept url( and uri( in any case, with spaces around them. Where the text is
  // not a closed url(#...) form, ExtractURI gives "" and ExtractReference returns the text
  // unchanged. The one exception in the table is a bare "#shape", which loses its '#' while "#abc"
  // is kept whole.
  for (const auto& [in, ref, uri] : refs) {
    EXPECT_EQ(ExtractReference(in), ref) << UStringToUtf8(in);
    EXPECT_EQ(ExtractURI(in), uri) << UStringToUtf8(in);
  }

  // The xlink namespace is bound to the prefix "xl", so the href lookup below only finds it when
  // that prefix is passed.
  auto doc = Doc(u"<svg xmlns='http://www.w3.org/2000/svg' xmlns:xl='http://www.w3.org/1999/xlink'>"
                 u"<use xl:href='#a' fill='url(#p)'/></svg>");
  const TSVGXMLNode* use = doc->DocumentElement()->Child(0);
  UString r;
  // ReadReference writes its result into r. The prefixed "#a" yields "a", and a url(#p) value
  // yields "p".
  ReadReference(use, u"href", u"def", r, u"xl");
  EXPECT_EQ(r, u"a");
  ReadReference(use, u"fill", u"def", r);
  EXPECT_EQ(r, u"p");
  ReadReference(use, u"href", u"def", r);  // no prefix: no plain "href" attribute
  EXPECT_EQ(r, u"def");
}

TEST(SVGXmlWriting, AttributesAndChildText) {
  auto doc = Doc(u"<svg xmlns='http://www.w3.org/2000/svg' a='1'><title>T</title></svg>");
  TSVGXMLNode* root = doc->DocumentElement();
  // A missing attribute reads as "", and a missing child element yields the default passed in.
  EXPECT_EQ(ReadAttributeText(root, u"a"), u"1");
  EXPECT_EQ(ReadAttributeText(root, u"b"), u"");
  EXPECT_EQ(ReadChildText(root, u"title", u"d"), u"T");
  EXPECT_EQ(ReadChildText(root, u"desc", u"d"), u"d");

  // WriteAttribute returns true when it sets a value. The two calls with extra flags show the
  // other outcomes. With (true, false) the value "3" is not written and false comes back. With
  // (true, true) the attribute is removed and false still comes back, also when the attribute does
  // not exist.
  EXPECT_TRUE(WriteAttribute(root, u"b", u"2"));
  EXPECT_EQ(ReadAttributeText(root, u"b"), u"2");
  EXPECT_FALSE(WriteAttribute(root, u"b", u"3", true, false));
  EXPECT_EQ(ReadAttributeText(root, u"b"), u"2");
  EXPECT_FALSE(WriteAttribute(root, u"b", u"3", true, true));
  EXPECT_FALSE(root->HasAttribute(u"b"));
  EXPECT_FALSE(WriteAttribute(root, u"missing", u"", true, true));

  TStringList list;
  list.Add(u"Arial");
  list.Add(u"sans-serif");
  // The items are joined with the given ',', and the list's own Delimiter is left set to that
  // character.
  EXPECT_TRUE(WriteStringsAttribute(root, u"font-family", &list, false, false, u','));
  EXPECT_EQ(ReadAttributeText(root, u"font-family"), u"Arial,sans-serif");
  EXPECT_EQ(list.Delimiter, u',');

  // Rewriting an existing child only changes its text. A missing child is created, and the checks
  // below show it is appended as the root's last child in the SVG namespace.
  EXPECT_TRUE(WriteChildText(root, u"title", u"New"));
  EXPECT_TRUE(WriteChildText(root, u"desc", u"D"));
  TSVGXMLNode* desc = root->FindChildElement(u"desc");
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(root->IndexOf(desc), root->ChildCount() - 1);
  EXPECT_EQ(desc->NamespaceURI(), SVGNamespaceURI);
  EXPECT_EQ(ReadChildText(root, u"title", u""), u"New");
  // Empty text with both flags set removes the title element and returns false.
  EXPECT_FALSE(WriteChildText(root, u"title", u"", true, true));
  EXPECT_EQ(root->FindChildElement(u"title"), nullptr);

  // The written document reads back the same.
  auto again = Doc(doc->SaveToText());
  // After a save and reload, the new desc text and the number of root attributes are unchanged.
  EXPECT_EQ(ReadChildText(again->DocumentElement(), u"desc", u""), u"D");
  EXPECT_TRUE(again->DocumentElement()->Attributes().size() == root->Attributes().size());
}

// Each row writes one property onto a fresh <g/> and checks both the return value and the
// attribute text left behind. An empty value writes the initial value. A value equal to the
// initial one, with omitInitial set, writes nothing and returns false. With the inherited flag,
// fill (a member of InheritedStyleProperties) writes nothing, while opacity and clip-path (not
// members) get "inherit". With asStyle, "name:value" goes into the style attribute instead.
TEST(SVGXmlWriting, StyleProperties) {
  struct Case {
    TSVGStyleProperty prop;
    UString value, initial;
    bool asStyle, inherited, omitInitial, result;
    UString attr, attrValue;
  };
  const Case cases[] = {
      {ipFill, u"", u"none", false, false, false, true, u"fill", u"none"},
      {ipOpacity, u"1", u"1", false, false, true, false, u"opacity", u""},
      {ipFill, u"black", u"black", false, false, true, true, u"fill", u"black"},
      {ipFill, u"red", u"black", false, true, false, false, u"fill", u""},
      {ipOpacity, u"0.5", u"1", false, true, false, true, u"opacity", u"inherit"},
      {ipStrokeWidth, u"2", u"1", true, false, false, true, u"style", u"stroke-width:2"},
      {ipClipPath, u"x", u"", true, true, false, true, u"style", u"clip-path:inherit"},
      {ipColor, u"x", u"", true, true, false, false, u"style", u""},
  };
  for (const auto& c : cases) {
    auto doc = Doc(u"<g/>");
    TSVGXMLNode* g = doc->DocumentElement();
    EXPECT_EQ(WriteStyleProperty(g, c.prop, c.value, c.initial, c.asStyle, c.inherited, c.omitInitial), c.result)
        << UStringToUtf8(c.attrValue);
    EXPECT_EQ(ReadAttributeText(g, c.attr), c.attrValue);
  }
  // An existing style declaration is kept, and the new one is appended after "; ".
  auto doc = Doc(u"<g style='a:b'/>");
  EXPECT_TRUE(WriteStyleProperty(doc->DocumentElement(), ipFill, u"red", u"black", true, false, false));
  EXPECT_EQ(ReadAttributeText(doc->DocumentElement(), u"style"), u"a:b; fill:red");

  // Spot checks of the inherited-property set in both directions, covering the properties the
  // write cases above depend on.
  for (TSVGStyleProperty p : {ipFill, ipFont, ipMarkerStart, ipStroke, ipTextRendering, ipWritingMode})
    EXPECT_TRUE(InheritedStyleProperties.test(p)) << p;
  for (TSVGStyleProperty p : {ipOpacity, ipClipPath, ipDisplay, ipStopColor, ipVectorEffect, ipBaselineShift})
    EXPECT_FALSE(InheritedStyleProperties.test(p)) << p;
}

// Positions are 1-based, and 0 means not found. In a"d"d the quoted d is skipped and 5 is
// returned. In a"b" ab the quoted b is skipped and the match is found at 6. An empty pattern gives
// 0, and a start of 0 finds nothing.
TEST(SVGXmlWriting, PosOutsideQuotes) {
  const std::tuple<UString, UString, int, int> cases[] = {
      {u"d", u"a\"d\"d", 1, 5},       {u" d", u"<path d=", 1, 6},  {u"x", u"abc", 1, 0},
      {u"", u"abc", 1, 0},            {u"b", u"abc", 0, 0},        {u"c", u"abc", 3, 0},
      {u"aa", u"aaa", 1, 1},          {u"ab", u"a\"b\" ab", 1, 6}, {u"xy", u"x\"xy\"", 1, 0},
  };
  for (const auto& [pattern, text, start, pos] : cases)
    EXPECT_EQ(PosOutsideQuotes(pattern, text, start), pos) << UStringToUtf8(text);
}

TEST(SVGXmlWriting, SplitLongPathLines) {
  // The path data is long enough that the line holding it must be cut several times at width 40.
  const UString data = u"M 10,10 L 200,10 L 200,200 L 10,200 L 10,10 C 1,2 3,4 5,6 Z M 1,1 L 2,2 L 3,3 Z";
  const UString line = u"  <path id=\"p\" d=\"" + data + u"\" fill=\"red\"/>";
  TStringList lines;
  lines.Add(u"<svg>");
  lines.Add(line);
  lines.Add(u"  <rect width=\"100000000000000000000000000000000000000000000000\"/>");
  lines.Add(u"  <path d=\"M 0 0\"/>");
  lines.Add(u"</svg>");
  const UString before = lines.GetText();
  // Only the d value of a path line longer than 40 characters is cut. Pieces are never altered, so
  // joining them gives back the original text.
  SplitLongPathLines(&lines, 40);
  ASSERT_GT(lines.Count(), 5);
  UString joined;
  for (int i = 0; i < lines.Count(); ++i) joined += lines[i];
  EXPECT_EQ(joined, u"<svg>" + line + u"  <rect width=\"100000000000000000000000000000000000000000000000\"/>" +
                        u"  <path d=\"M 0 0\"/></svg>");
  EXPECT_EQ(lines[0], u"<svg>");
  EXPECT_EQ(lines[lines.Count() - 1], u"</svg>");
  EXPECT_EQ(lines[lines.Count() - 2], u"  <path d=\"M 0 0\"/>");
  // The loop skips the first piece and the last four lines: the path's tail, the rect, the short
  // path and the closing tag. Each middle piece must start with a space or a comma and may exceed
  // the width by at most 8 characters.
  for (int i = 2; i < lines.Count() - 4; ++i) {
    EXPECT_TRUE(lines[i][0] == u' ' || lines[i][0] == u',') << UStringToUtf8(lines[i]);
    EXPECT_LE(static_cast<int>(lines[i].size()), 40 + 8) << UStringToUtf8(lines[i]);
  }

  // The "d" attribute starting after the width: the line is cut before it.
  TStringList late;
  const UString lateLine = u"<path id=\"a-very-long-identifier-here\" d=\"" + data + u"\"/>";
  late.Add(lateLine);
  SplitLongPathLines(&late, 40);
  // When the text before d= already exceeds the width, the first piece ends right before d=.
  EXPECT_EQ(late[0], u"<path id=\"a-very-long-identifier-here\" ");
  UString lateJoined;
  for (int i = 0; i < late.Count(); ++i) lateJoined += late[i];
  EXPECT_EQ(lateJoined, lateLine);

  // Without a well-formed d="..." nothing is cut and nothing is lost.
  TStringList odd;
  // Here d has no '=' and its value is in single quotes, so no d="..." form is found.
  const UString oddLine = u"<path id=\"a-very-long-identifier-here\" d 'M 0 0 L 1 1 L 2 2 L 3 3 L 4 4 L 5 5'/>";
  odd.Add(oddLine);
  SplitLongPathLines(&odd, 40);
  ASSERT_EQ(odd.Count(), 1);
  EXPECT_EQ(odd[0], oddLine);
}

// Row fields are mode, target width and height, content width and height, factor, and the expected
// size. The larger side is capped at 8096 while keeping the aspect ratio: 20000x10000 gives
// 8096x4048, and 100x20000 gives 40.48x8096. Fit scales into the target (400x800 into 100x100
// gives 50x100). Center with a zero content width falls back to the target size. Tile multiplies
// the content by the factor (10x20 at 2 gives 20x40).
TEST(SVGImages, RenderBitmapSize) {
  const std::tuple<TSVGImageWrapMode, float, float, float, float, float, float, float> cases[] = {
      {iwOriginal, 10, 10, 20000, 10000, 1, 8096, 4048},
      {iwFit, 400, 400, 100, 50, 1, 400, 200},
      {iwFit, 100, 100, 400, 800, 1, 50, 100},
      {iwCenter, 400, 400, 0, 50, 2, 400, 400},
      {iwStretch, 30, 40, 1, 1, 1, 30, 40},
      {iwTile, 1, 1, 10, 20, 2, 20, 40},
      {iwCenter, 1, 1, 100, 20000, 1, 40.48f, 8096},
  };
  for (const auto& [mode, tw, th, cw, ch, f, w, h] : cases) {
    const TSizeF s = RenderBitmapSize(mode, tw, th, cw, ch, f);
    EXPECT_FLOAT_EQ(s.cx, w) << mode;
    EXPECT_FLOAT_EQ(s.cy, h) << mode;
  }
}

namespace {
// Records each destination and source rectangle passed to DoDrawImage instead of drawing, so the
// tests can check the geometry DrawImageWrapped chooses.
struct TRecordingCanvas : TVQGPCanvas {
  using TVQGPCanvas::TVQGPCanvas;
  std::vector<std::pair<TRectF, TRectF>> Draws;
  void DoDrawImage(TVQGPImage*, const TRectF& dst, const TRectF& src, TVQGPUnit, float) override {
    Draws.emplace_back(dst, src);
  }
};
}  // namespace

TEST(SVGImages, DrawImageWrapped) {
  TVQGPBitmap target;
  target.SetSize(50, 50);
  TVQGPBitmap image;
  image.SetSize(10, 10);
  using Draws = std::vector<std::pair<TRectF, TRectF>>;
  auto run = [&](TSVGImageWrapMode mode, TRectF dest) {
    TRecordingCanvas canvas(&target);
    DrawImageWrapped(&canvas, &image, dest, 1, mode);
    return canvas.Draws;
  };
  const TRectF whole{0, 0, 10, 10};
  // A 10x10 image in each area. Original is cropped to the area on both rectangles, giving 6x10.
  // Stretch maps the whole image onto the area. Center offsets by (15 - 10) / 2 = 2.5. Fit scales
  // to 5x5 and centres it in a height of 7, at y 1.
  EXPECT_EQ(run(iwOriginal, {0, 0, 6, 20}), (Draws{{{0, 0, 6, 10}, {0, 0, 6, 10}}}));
  EXPECT_EQ(run(iwStretch, {0, 0, 30, 20}), (Draws{{{0, 0, 30, 20}, whole}}));
  EXPECT_EQ(run(iwCenter, {0, 0, 15, 15}), (Draws{{{2.5f, 2.5f, 12.5f, 12.5f}, whole}}));
  EXPECT_EQ(run(iwFit, {0, 0, 5, 7}), (Draws{{{0, 1, 5, 6}, whole}}));
  // 10x10 tiles over 25x25 give 3 columns and 3 rows. The tiles in the last column or row (3 + 3 -
  // 1 = 5 tiles) are cut to 5 wide or high, with their source rectangles cut to match.
  const Draws tiles = run(iwTile, {0, 0, 25, 25});
  ASSERT_EQ(tiles.size(), 9u);
  int cropped = 0;
  for (const auto& [dst, src] : tiles) {
    EXPECT_EQ(dst.Width(), src.Width());
    EXPECT_LE(dst.Right, 25);
    if (dst.Left == 20 || dst.Top == 20) {
      ++cropped;
      EXPECT_TRUE(dst.Width() == 5 || dst.Height() == 5);
    }
  }
  EXPECT_EQ(cropped, 5);
  // An image without a native handle produces no draw call.
  TVQGPImage empty;  // no native image
  TRecordingCanvas canvas(&target);
  DrawImageWrapped(&canvas, &empty, {0, 0, 10, 10}, 1, iwStretch);
  EXPECT_TRUE(canvas.Draws.empty());
}

// The temporary folder's name and trailing slash are checked before any decoding. FilesIn on that
// folder after each step shows that the data are decoded without writing files.
TEST(SVGImages, DataURIs) {
  const UString folder = SVGTempFolder();
  ASSERT_TRUE(DirectoryExists(folder));
  EXPECT_NE(folder.find(u"VQCL_"), UString::npos);
  EXPECT_EQ(folder.back(), u'/');
  const UString png = Base64(PngBytes(3, 2));

  // An upper-case scheme and white space inside the base64 text are accepted. With nullptr a new
  // bitmap is returned, which the unique_ptr owns here.
  std::unique_ptr<TVQGPBitmap> bmp(LoadDataURIBitmap(u"DATA:image/png;base64," + png.substr(0, 10) + u"\n " +
                                                         png.substr(10),
                                                     nullptr));
  ASSERT_NE(bmp->GetHandle(), nullptr);
  EXPECT_EQ(bmp->GetWidth(), 3u);
  EXPECT_EQ(bmp->GetPixel(1, 1), 0xFF00FF00u);
  EXPECT_EQ(FilesIn(folder), 0u);

  // Not an image, not base64 or no data URI at all: the bitmap stays as it was.
  for (const UString& other : {u"data:image/png," + png, u"data:text/plain;base64," + png, UString(u"file.png"),
                              u"data:;base64," + png}) {
    // Each text that is not an image base64 data URI returns the passed bitmap unchanged, still 3
    // pixels wide.
    TVQGPBitmap* same = LoadDataURIBitmap(other, bmp.get());
    EXPECT_EQ(same, bmp.get());
    EXPECT_EQ(same->GetWidth(), 3u);
  }
  // A corrupt image empties the caller's bitmap without an error; the caller keeps it.
  TVQGPBitmap* same = LoadDataURIBitmap(u"data:image/png;base64," + Base64("not a picture"), bmp.get());
  EXPECT_EQ(same, bmp.get());
  EXPECT_EQ(bmp->GetWidth(), 1u);
  EXPECT_EQ(bmp->GetPixel(0, 0), 0u);
  // A media type parameter before ";base64" is accepted. Four base64 symbols that form no image
  // give the same 1-wide empty result as a corrupt image.
  std::unique_ptr<TVQGPBitmap> fresh(LoadDataURIBitmap(u"data:image/png;charset=x;base64,AAAA", nullptr));
  EXPECT_EQ(fresh->GetWidth(), 1u);
  EXPECT_EQ(FilesIn(folder), 0u);

  // The data are read in memory whatever the media type says; no file is named from it.
  std::unique_ptr<TVQGPBitmap> odd(LoadDataURIBitmap(u"data:image/../../../x;base64," + png, nullptr));
  EXPECT_EQ(odd->GetWidth(), 3u);
  // Only PNG, JPEG, GIF and BMP data are decoded.
  std::unique_ptr<TVQGPBitmap> tiff(LoadDataURIBitmap(u"data:image/tiff;base64," + Base64("II*\0\x08\0\0\0"), nullptr));
  EXPECT_EQ(tiff->GetWidth(), 1u);
  EXPECT_EQ(FilesIn(folder), 0u);
}
