/*
 * Loads text elements into a document and checks the content model, whitespace handling, layout
 * into chunks of positioned characters, anchors, decorations, text references, text on a path,
 * saving and size limits. Most tests measure the bounds of the outline shape an element builds, or
 * compare rendered pixels between documents that should look the same. The fixture's root sets
 * font-family to DejaVu Sans and font-size to 20, so the metrics behind the expected numbers are
 * stable. Layout clears the built shapes before laying out again, so each call starts from the
 * same state.
 */
#include "svg/document/vqsvgtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgtextglyphs.h"

namespace {

UString Svg(const UString& body) {
  return u"<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
         u"font-family='DejaVu Sans' font-size='20'>" +
         body + u"</svg>";
}

// Converts each UTF-16 unit to a char by truncation; used only to label failures.
std::string Narrow(const UString& s) { return std::string(s.begin(), s.end()); }

class SVGTextTest : public ::testing::Test {
 protected:
  void Load(const UString& body) { doc.LoadFromText(Svg(body)); }
  // Returns the index-th TSVGText among the top-level items, skipping others such as defs or
  // rects, or null if there are fewer.
  TSVGText* Text(int index = 0) {
    int n = 0;
    for (int i = 0; i < doc.ItemCount(); ++i)
      if (auto* t = dynamic_cast<TSVGText*>(doc.Item(i)))
        if (n++ == index) return t;
    return nullptr;
  }
  // Null when the child is not a text element.
  TSVGCustomText* Child(TSVGCustomText* t, int i) { return dynamic_cast<TSVGCustomText*>(t->Item(i)); }
  // Lays the text out from a clean state, as a rebuild does.
  TSVGTextChunks Layout(TSVGText* t) {
    t->ClearTextShapes();
    TSVGTextChunks chunks;
    t->LayoutText(chunks);
    return chunks;
  }
  // Bounds of the shape built for this element; a span has its own shape, so a root's bounds hold
  // its own glyphs.
  TRectF Bounds(TSVGCustomText* t) { return t->GetShape()->GetBounds(); }
  // Advance width of a blank in the element's font at its size, used to check how far a blank
  // between runs moves the next run.
  float Blank(TSVGCustomText* t) { return SVGMeasureChar(t->Font(), t->Font()->GetSize(), u' ').cx; }
  TSVGDocument doc;
};

// Own text, anonymous spans and the whitespace rules of the loader.
TEST_F(SVGTextTest, ContentModelAndWhitespace) {
  struct Case {
    const char16_t* body;
    const char16_t* rootText;
    std::vector<UString> childTexts;
  };
  // rootText is the element's own text and childTexts the texts of its children in order; a run
  // after a span becomes an anonymous child, so the root keeps only the text before its first
  // span.
  const Case cases[] = {
      {u"<text>Hello <tspan>World</tspan></text>", u"Hello ", {u"World"}},
      {u"<text><tspan>A</tspan> B</text>", u"", {u"A", u" B"}},  // the run after the span stays behind it
      {u"<text>   </text>", u"", {}},
      {u"<text><tspan>   </tspan></text>", u"", {u""}},  // blanks at the start of the text go
      {u"<text>a<tspan>b</tspan>c</text>", u"a", {u"b", u"c"}},
      {u"<text>\n  two\n   words  \n</text>", u"two words", {}},  // and so do those at its end
  };
  for (const Case& c : cases) {
    Load(c.body);
    TSVGText* t = Text();
    ASSERT_NE(t, nullptr) << Narrow(c.body);
    EXPECT_EQ(t->GetText(), c.rootText) << Narrow(c.body);
    ASSERT_EQ(t->ItemCount(), static_cast<int>(c.childTexts.size())) << Narrow(c.body);
    for (int i = 0; i < t->ItemCount(); ++i) EXPECT_EQ(Child(t, i)->GetText(), c.childTexts[static_cast<std::size_t>(i)]);
  }
  // The characters are laid out in document order.
  Load(u"<text><tspan>A</tspan> B</text>");
  // With no x or y values the root's and the child's characters form one chunk, in document order.
  const TSVGTextChunks chunks = Layout(Text());
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].Text, u"A B");
}

// Chunks and per-character values from the x, y, dx, dy and rotate lists.
TEST_F(SVGTextTest, PositionListsMakeChunksAndCharValues) {
  struct Case {
    const char16_t* body;
    std::vector<UString> chunkTexts;
    std::vector<float> xs, dxs, dys, rotates;  // per character in layout order; x only where specified
  };
  // A character with an x value starts a new chunk: on ABCDE with x='10 20 30', A and B start
  // one-character chunks at 10 and 20, C starts at 30 and D and E follow it; the single rotate
  // value applies to all five.
  const Case cases[] = {
      {u"<text x='10 20 30' rotate='30'>ABCDE</text>", {u"A", u"B", u"CDE"}, {10, 20, 30}, {}, {}, {30, 30, 30, 30, 30}},
      {u"<text x='0 10 20 30'>AB<tspan>CDE</tspan></text>", {u"A", u"B", u"C", u"DE"}, {0, 10, 20, 30}, {}, {}, {}},
      // deeper nesting maps to the same list entries as one level does
      {u"<text x='0 10 20 30'>A<tspan>B<tspan>CD</tspan></tspan></text>", {u"A", u"B", u"C", u"D"}, {0, 10, 20, 30}, {}, {}, {}},
      {u"<text dx='1 2 3 4 5 6' dy='5' rotate='10 20'>ABC</text>", {u"ABC"}, {}, {1, 2, 3}, {5, 0, 0}, {10, 20, 20}},
      {u"<text x='5'></text>", {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    Load(c.body);
    const TSVGTextChunks chunks = Layout(Text());
    ASSERT_EQ(chunks.size(), c.chunkTexts.size()) << Narrow(c.body);
    // Characters of all chunks are joined into one list, so per-character expectations are indexed
    // across chunk borders.
    std::vector<TSVGCharChunk> chars;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].Text, c.chunkTexts[i]) << Narrow(c.body);
      chars.insert(chars.end(), chunks[i].Chars.begin(), chunks[i].Chars.end());
    }
    std::vector<float> xs;
    // Only characters with XIsSpecified add to xs, so it lists exactly the absolute x values
    // given.
    for (const TSVGCharChunk& ch : chars)
      if (ch.XIsSpecified) xs.push_back(ch.X);
    EXPECT_EQ(xs, c.xs) << Narrow(c.body);
    // For dx='1 2 3 4 5 6' dy='5' rotate='10 20' on ABC: the extra dx values go unused, dy 5
    // applies to A only with 0 for B and C, and the last rotate value 20 repeats for C; the empty
    // text with x='5' gives no chunk.
    for (std::size_t i = 0; i < c.dxs.size(); ++i) EXPECT_FLOAT_EQ(chars[i].DX, c.dxs[i]) << Narrow(c.body);
    for (std::size_t i = 0; i < c.dys.size(); ++i) EXPECT_FLOAT_EQ(chars[i].DY, c.dys[i]) << Narrow(c.body);
    for (std::size_t i = 0; i < c.rotates.size(); ++i) EXPECT_FLOAT_EQ(chars[i].Rotate, c.rotates[i]) << Narrow(c.body);
  }
}

// text-anchor moves the ink of a chunk; right-to-left exchanges start and end.
TEST_F(SVGTextTest, AnchorsPlaceTheChunk) {
  struct Case {
    const char16_t* attrs;
    float leftMin, leftMax, rightMin, rightMax;  // NaN-free bounds for the ink's edges
  };
  // The ink width without an anchor is the reference for every expected edge.
  Load(u"<text x='100' y='50'>Text</text>");
  const float width = Bounds(Text()).Width();
  // Start anchoring left to right puts the ink just after x 100, allowing up to 3 for the side
  // bearing; middle puts the ink's centre at 100 and end its right edge; right to left swaps start
  // and end, so start with rtl behaves like end and end with rtl like the default.
  const Case cases[] = {
      {u"", 99, 103, 99 + width, 103 + width},
      {u"text-anchor='start' direction='rtl'", 100 - width - 0.01f, 100 - width + 0.01f, 99.99f, 100.01f},
      {u"text-anchor='middle'", 100 - width / 2 - 0.01f, 100 - width / 2 + 0.01f, 100 + width / 2 - 0.01f,
       100 + width / 2 + 0.01f},
      {u"text-anchor='end'", 100 - width - 0.01f, 100 - width + 0.01f, 99.99f, 100.01f},
      {u"text-anchor='end' direction='rtl'", 99, 103, 99 + width, 103 + width},
  };
  for (const Case& c : cases) {
    Load(u"<text x='100' y='50' " + UString(c.attrs) + u">Text</text>");
    const TRectF b = Bounds(Text());
    EXPECT_GE(b.Left, c.leftMin) << Narrow(c.attrs);
    EXPECT_LE(b.Left, c.leftMax) << Narrow(c.attrs);
    EXPECT_GE(b.Right, c.rightMin) << Narrow(c.attrs);
    EXPECT_LE(b.Right, c.rightMax) << Narrow(c.attrs);
    EXPECT_LT(b.Bottom, 56.f) << Narrow(c.attrs);  // baseline at y = 50
    EXPECT_GT(b.Bottom, 49.f) << Narrow(c.attrs);
  }
}

// Text split into element runs lies where the same text in one run lies: a run goes on where
// the one before it ended, moved by its dx. Compared by the ink drawn, glyph for glyph.
TEST_F(SVGTextTest, ElementRunsAdvanceAsOneRunDoes) {
  struct Case {
    const char16_t* split;
    const char16_t* whole;
    bool lists;  // the whole form needs position lists, which whole strings cannot draw
  };
  // The last case gives the split form's dx and dy as lists on one span: dx='0 5' moves B right by
  // 5 and dy='0 0 3' lowers C by 3, and D must land where it does in the split form.
  const Case cases[] = {
      {u"A<tspan>B</tspan>C", u"ABC", false},
      {u"AV<tspan>AW</tspan>To", u"AVAWTo", false},  // pairs the font kerns, also across the runs
      {u"Hello <tspan>World</tspan>", u"Hello World", false},
      {u"A<tspan dx='5'>B<tspan dy='3'>C</tspan></tspan>D", u"<tspan dx='0 5' dy='0 0 3'>ABCD</tspan>", true},
  };
  const char16_t* modes[] = {u"", u"fill", u"fill rotate"};  // outlines, whole strings, one by one
  // A non-empty mode turns on soUseFillText, and 'rotate' adds rotate='0', which places the glyphs
  // one by one; returns all 240 by 60 pixels.
  auto render = [&](const UString& body, const UString& mode) {
    Load(u"<text x='10' y='40'" + UString(mode.find(u"rotate") != UString::npos ? u" rotate='0'" : u"") + u">" +
         body + u"</text>");
    TSVGOptions options = doc.GetOptions();
    options.set(soUseFillText, !mode.empty());
    doc.SetOptions(options);
    TVQGPBitmap bitmap;
    bitmap.SetSize(240, 60);
    TVQGPCanvas canvas(&bitmap);
    canvas.Clear(0);
    doc.Draw(IdentityMatrix, &canvas, TRectF{0, 0, 240, 60});
    std::vector<TVQGPColor> pixels;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 240; ++x) pixels.push_back(bitmap.GetPixel(x, y));
    return pixels;
  };
  // Glyphs placed in one piece or one by one may land a rounding error apart: an edge pixel's
  // coverage may differ by a step or two, a shift by a fraction of a pixel changes far more.
  auto differ = [](TVQGPColor a, TVQGPColor b) {
    // A channel differing by more than 4 out of 255 counts as a real difference.
    for (int shift : {24, 16, 8, 0})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 4) return true;
    return false;
  };
  for (const Case& c : cases)
    for (const char16_t* mode : modes) {
      // The whole-string fill mode is skipped for cases whose whole form needs position lists.
      if (c.lists && UString(mode) == u"fill") continue;
      const std::vector<TVQGPColor> split = render(c.split, mode), whole = render(c.whole, mode);
      int differing = 0, ink = 0;
      for (std::size_t i = 0; i < whole.size(); ++i) {
        differing += differ(split[i], whole[i]);
        // Pixels above half alpha count as ink, so a render that draws nothing cannot pass the
        // comparison.
        ink += (whole[i] >> 24) > 128;
      }
      EXPECT_GT(ink, 50) << Narrow(c.whole) << " " << Narrow(mode);
      EXPECT_EQ(differing, 0) << Narrow(c.split) << " " << Narrow(mode);
    }
  // The outlines agree too: the runs end where the one run does.
  TSVGOptions options = doc.GetOptions();
  // The last render left soUseFillText on, so it is cleared to compare outline bounds.
  options.reset(soUseFillText);
  doc.SetOptions(options);
  Load(u"<text x='0' y='50'>Hello<tspan>World</tspan></text>");
  // The span's shape holds 'World'; its right edge must equal that of the single run 'HelloWorld'.
  const float spanLeft = Bounds(Child(Text(), 0)).Left, spanRight = Bounds(Child(Text(), 0)).Right;
  Load(u"<text x='0' y='50'>HelloWorld</text>");
  EXPECT_NEAR(spanRight, Bounds(Text()).Right, 0.01);
  Load(u"<text x='0' y='50'>Hello <tspan>World</tspan></text>");
  // With 'Hello ' the span starts later by exactly one blank's advance.
  EXPECT_NEAR(Bounds(Child(Text(), 0)).Left - spanLeft, Blank(Text()), 0.01);  // a blank is one blank wide
}

// Baseline shift and explicit kerning change where glyphs go, not what they look like.
TEST_F(SVGTextTest, BaselineShiftAndKerningMoveGlyphs) {
  struct Case {
    const char16_t* span;
    float dy;
  };
  Load(u"<text x='0' y='50'>I<tspan>I</tspan></text>");
  const float base = Bounds(Child(Text(), 0)).Bottom;
  // At font size 20, super and sub move the span by 8, that is 0.4 of the size, up or down, and a
  // plain 5 moves it up by 5; y grows downward, so up is negative.
  const Case cases[] = {{u"baseline-shift='super'", -8}, {u"baseline-shift='sub'", 8}, {u"baseline-shift='5'", -5}};
  for (const Case& c : cases) {
    Load(u"<text x='0' y='50'>I<tspan " + UString(c.span) + u">I</tspan></text>");
    EXPECT_NEAR(Bounds(Child(Text(), 0)).Bottom - base, c.dy, 0.01) << Narrow(c.span);
  }
  Load(u"<text x='0' y='50' kerning='3'>I</text>");
  const float one = Bounds(Text()).Right;
  Load(u"<text x='0' y='50' kerning='3'>II</text>");
  EXPECT_NEAR(Bounds(Text()).Right - one, 3, 0.01);
  Load(u"<text x='0' y='50' kerning='3' letter-spacing='2'>II</text>");
  EXPECT_NEAR(Bounds(Text()).Right - one, 5, 0.01);
}

// Decoration lines are outlines of the decorated element, 0.04 x the font size thick.
TEST_F(SVGTextTest, DecorationsAddLines) {
  Load(u"<text x='0' y='50' text-decoration='underline'>II</text>");
  const TRectF under = Bounds(Text());
  // Underline: the baseline 50 plus 0.06 x 20 = 1.2, plus half of the 0.04 x 20 = 0.8 thick line,
  // 0.4, puts the bottom at 51.6.
  EXPECT_NEAR(under.Bottom, 50 + 0.06f * 20 + 0.4f, 0.01);
  Load(u"<text x='0' y='50' text-decoration='overline'>II</text>");
  // Overline: 50 minus 0.85 x 20 = 17 minus half the thickness 0.4 puts the top at 32.6.
  EXPECT_NEAR(Bounds(Text()).Top, 50 - 0.85f * 20 - 0.4f, 0.01);
  Load(u"<text x='0' y='50'>II</text>");
  // Without a decoration the ink stays on or above the baseline.
  EXPECT_LT(Bounds(Text()).Bottom, 50.01f);
}

TEST_F(SVGTextTest, SmallCapsAreSmallerCapitalsOnTheBaseline) {
  Load(u"<text x='0' y='50'>A</text>");
  const TRectF big = Bounds(Text());
  Load(u"<text x='0' y='50' font-variant='small-caps'>a</text>");
  const TRectF small = Bounds(Text());
  // The small-caps 'a' is drawn as a capital 0.66 of the height of a full-size 'A'.
  EXPECT_NEAR(small.Height(), big.Height() * 0.66f, 0.05);
  EXPECT_NEAR(small.Bottom, big.Bottom, 0.05);  // still on the baseline
}

TEST_F(SVGTextTest, TextRefShowsTheReferencedOwnTextAndSavesIt) {
  Load(u"<text id='src' x='0' y='20'>Own<tspan>Span</tspan></text>"
       u"<text x='0' y='50'><tref xlink:href='#src'/></text>"
       u"<text x='0' y='80'><tref xlink:href='#nothing'/></text>");
  // The tref is the first item of the second text element; it shows only the referenced element's
  // own text 'Own', not its span's 'Span'.
  auto* ref = dynamic_cast<TSVGTextRef*>(Text(1)->Item(0));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->GetText(), u"Own");
  // A tref whose target is missing has empty text.
  EXPECT_EQ(dynamic_cast<TSVGTextRef*>(Text(2)->Item(0))->GetText(), u"");
  EXPECT_GT(Bounds(ref).Width(), 0);
  const std::string saved = Narrow(doc.SaveToText());
  // Saving writes the href and the shown text as the tref's content.
  EXPECT_NE(saved.find("xlink:href=\"#src\">Own</tref>"), std::string::npos) << saved;
}

TEST_F(SVGTextTest, SavedTextLoadsAgainUnchanged) {
  // Lists shorter than the text, a dy on a span and a trailing run after it must come back from
  // the saved text, and saving again must give the same text.
  Load(u"<text x='10 20' y='30' dx='1' rotate='5 6'>Ab<tspan dy='3'>cd</tspan>e</text>");
  const UString saved = doc.SaveToText();
  TSVGDocument again;
  again.LoadFromText(saved);
  auto* t = dynamic_cast<TSVGText*>(again.Item(0));
  ASSERT_NE(t, nullptr) << Narrow(saved);
  EXPECT_EQ(t->LineText(), u"Abcde");
  EXPECT_EQ(t->GetXStr(), u"10 20");
  EXPECT_EQ(t->GetYStr(), u"30");
  EXPECT_EQ(t->GetDXStr(), u"1");
  EXPECT_EQ(t->GetRotateStr(), u"5 6");
  ASSERT_EQ(t->ItemCount(), 2);
  EXPECT_EQ(Child(t, 0)->GetDYStr(), u"3");
  EXPECT_EQ(again.SaveToText(), saved);
}

// Hit tests and bounds follow the outlines, also where an anchor moved them off the position.
TEST_F(SVGTextTest, HitTestsAndBoundsUseTheOutlines) {
  // With the end anchor at x 100 the chunk 'III' ends at 100, so the span's glyph is the rightmost
  // and the root's two glyphs lie left of it.
  Load(u"<text x='100' y='50' text-anchor='end' font-size='40'>II<tspan>I</tspan></text>");
  TSVGText* t = Text();
  auto* span = Child(t, 0);
  const TRectF own = Bounds(t), spanBox = Bounds(span);
  EXPECT_LE(spanBox.Right, 100.01f);
  // The element's local bounds join its own glyphs with its span's: the left edge comes from the
  // root, the right from the span.
  const TRectF all = t->GetLocalBoundsRect();
  EXPECT_NEAR(all.Left, own.Left, 0.01);
  EXPECT_NEAR(all.Right, spanBox.Right, 0.01);
  TVQGPBitmap bitmap;
  bitmap.SetSize(120, 60);
  TVQGPCanvas canvas(&bitmap);
  auto at = [&](float x, float y) {
    return doc.ElementAtPos(IdentityMatrix, &canvas, {}, TRectF{0, 0, 120, 60}, TPointF{x, y});
  };
  const float y = (spanBox.Top + spanBox.Bottom) / 2;
  EXPECT_EQ(at((spanBox.Left + spanBox.Right) / 2, y), span);
  // A point 2 right of the root's left ink edge, (Left + Left + 4) / 2, hits the root rather than
  // the span.
  EXPECT_EQ(at((own.Left + own.Left + 4) / 2, y), t);
  // Points left of the ink or above it hit nothing, so hit tests follow the anchored outlines and
  // not the x position.
  EXPECT_EQ(at(own.Left - 5, y), nullptr);
  EXPECT_EQ(at((spanBox.Left + spanBox.Right) / 2, own.Top - 5), nullptr);
}

// Drawing with the option soUseFillText lays out on every draw and fills the same glyphs.
TEST_F(SVGTextTest, FillTextModeDrawsLikeTheOutlines) {
  struct Ink {
    int count = 0, left = 1000, right = -1;
  };
  // Renders with soUseFillText on or off and collects the number of pixels above half alpha and
  // their leftmost and rightmost columns.
  auto render = [&](bool fillText) {
    TSVGOptions options = doc.GetOptions();
    options.set(soUseFillText, fillText);
    doc.SetOptions(options);
    TVQGPBitmap bitmap;
    bitmap.SetSize(200, 60);
    TVQGPCanvas canvas(&bitmap);
    canvas.Clear(0);
    doc.Draw(IdentityMatrix, &canvas, TRectF{0, 0, 200, 60});
    Ink ink;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x)
        if ((bitmap.GetPixel(x, y) >> 24) > 128) {
          ++ink.count;
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
        }
    return ink;
  };
  for (const char16_t* body : {u"<text x='10' y='40'>Hi<tspan x='60' dy='-5'>There</tspan></text>",
                               u"<text x='100' y='40' text-anchor='middle'>Hi</text>",
                               u"<text x='10' y='40' rotate='20'>Hi</text>"}) {
    Load(body);
    const Ink outlines = render(false), filled = render(true);
    EXPECT_GT(outlines.count, 30) << Narrow(body);
    // Fill mode may differ from the outlines by a twentieth of the ink count and by one pixel at
    // each edge.
    EXPECT_NEAR(filled.count, outlines.count, outlines.count / 20) << Narrow(body);
    EXPECT_NEAR(filled.left, outlines.left, 1) << Narrow(body);
    EXPECT_NEAR(filled.right, outlines.right, 1) << Narrow(body);
    // Drawing outlines again after fill mode must give exactly the first count, so switching modes
    // changes nothing for later outline drawing.
    EXPECT_EQ(render(false).count, outlines.count) << Narrow(body);  // and back
  }
}

// ---- text on a path --------------------------------------------------------------------------------

class SVGTextPathTest : public SVGTextTest {
 protected:
  // The textPath is the first child of the first text element, or null if that item is of another
  // kind.
  TSVGTextPath* Path() { return dynamic_cast<TSVGTextPath*>(Text()->Item(0)); }
};

TEST_F(SVGTextPathTest, CharactersFollowThePathAndAreClippedBeyondIt) {
  struct Case {
    const char16_t* path;
    float angle;
  };
  // The horizontal path runs 200 along x for angle 0; the vertical one runs from y 300 up to 100,
  // also 200 long, for angle -90.
  const Case cases[] = {{u"M 0 100 L 200 100", 0}, {u"M 100 300 L 100 100", -90}};
  for (const Case& c : cases) {
    Load(u"<defs><path id='p' d='" + UString(c.path) + u"'/></defs>"
         u"<text><textPath xlink:href='#p'>ABC</textPath></text>");
    // GetShape runs the layout, which fills the path length and per-character rotations read
    // below.
    Text()->GetShape();
    TSVGTextPath* tp = Path();
    ASSERT_NE(tp, nullptr);
    EXPECT_NEAR(tp->GetPathLength(), 200, 0.01);
    // One rotation per character, each following the path's direction.
    ASSERT_EQ(tp->Rotate().size(), 3u);
    for (float a : tp->Rotate()) EXPECT_NEAR(a, c.angle, 0.01) << Narrow(c.path);
    EXPECT_FALSE(tp->IsCharOffPath(2));
  }
  // A path shorter than the text: the characters whose centre lies beyond its end get no glyph.
  Load(u"<defs><path id='p' d='M 0 100 L 30 100'/></defs>"
       u"<text><textPath xlink:href='#p'>WWWWWW</textPath></text>");
  // The path is only 30 long, so the sixth W's centre lies past its end and it gets no glyph; the
  // ink stays short of x 45 while the first glyphs remain.
  const TRectF b = Bounds(Path());
  EXPECT_TRUE(Path()->IsCharOffPath(5));
  EXPECT_LT(b.Right, 45.f);
  EXPECT_GT(b.Width(), 0);
}

TEST_F(SVGTextPathTest, StartOffsetWithMiddleAnchorCentresTheText) {
  Load(u"<defs><path id='p' d='M 0 100 L 200 100'/></defs>"
       u"<text text-anchor='middle'><textPath xlink:href='#p' startOffset='50%'>HH</textPath></text>");
  const TRectF b = Bounds(Path());
  // startOffset 50% of the 200 long path is 100, and the middle anchor centres the ink there to
  // within half a unit.
  EXPECT_NEAR((b.Left + b.Right) / 2, 100, 0.5);
  EXPECT_NEAR(b.Bottom, 100, 0.01);  // the baseline lies on the path
}

TEST_F(SVGTextPathTest, SpansInsideFollowWithOffsetsAndRestarts) {
  Load(u"<defs><path id='p' d='M 0 100 L 300 100'/></defs>"
       u"<text><textPath xlink:href='#p'>H<tspan dy='5'>HH</tspan></textPath></text>");
  // On a path the dy of the span lowers its characters from the path's line at y 100.
  const TSVGTextChunks chunks = Layout(Text());
  ASSERT_EQ(chunks.size(), 1u);
  ASSERT_EQ(chunks[0].Chars.size(), 3u);
  EXPECT_NEAR(chunks[0].Chars[1].Y, 105, 0.01);  // 5 below the path
  EXPECT_NEAR(chunks[0].Chars[2].Y, 105, 0.01);  // the offset stays for the chunk
  Load(u"<defs><path id='p' d='M 0 100 L 300 100'/></defs>"
       u"<text><textPath xlink:href='#p'>HHHH<tspan x='30' dx='2'>I</tspan></textPath></text>");
  const TSVGTextChunks restarted = Layout(Text());
  const TSVGCharChunk& i = restarted.back().Chars.back();
  // x='30' restarts the position along the path and dx adds 2, so 'I' starts at 32 and X, its
  // centre, lies half its advance further on.
  const float w = SVGMeasureChar(Text()->Font(), 20, u'I').cx;
  EXPECT_NEAR(i.X, 32 + w / 2, 0.01);
}

TEST_F(SVGTextPathTest, MissingOrWrongReferenceDrawsNothing) {
  // An unknown id, an id naming a rect and an empty href all leave the textPath and its span
  // without glyphs, and drawing afterwards must still finish.
  for (const char16_t* href : {u"#none", u"#r", u""}) {
    Load(u"<rect id='r' width='10' height='10'/><text x='5' y='5'><textPath xlink:href='" + UString(href) +
         u"'>AB<tspan>C</tspan></textPath></text>");
    EXPECT_EQ(Path()->GetShape()->Count(), 0) << Narrow(href);
    EXPECT_EQ(dynamic_cast<TSVGCustomText*>(Path()->Item(0))->GetShape()->Count(), 0);
    TVQGPBitmap bitmap;
    bitmap.SetSize(20, 20);
    TVQGPCanvas canvas(&bitmap);
    doc.Draw(IdentityMatrix, &canvas, TRectF{0, 0, 20, 20});
  }
}

TEST_F(SVGTextPathTest, SavingWritesTheComputedListsAndTheKeywords) {
  Load(u"<defs><path id='p' d='M 0 100 L 200 100'/></defs>"
       u"<text><textPath xlink:href='#p' method='stretch'>AB</textPath></text>");
  Text()->GetShape();
  const std::string saved = Narrow(doc.SaveToText());
  // Saving writes the method keyword, the spacing keyword and per-character rotate and x lists
  // from the layout, which is why GetShape runs first.
  for (const char* part : {"xlink:href=\"#p\"", "method=\"stretch\"", "spacing=\"exact\"", "rotate=\"0 0\"", " x=\""})
    EXPECT_NE(saved.find(part), std::string::npos) << part << "\n" << saved;
}

// Hostile sizes are bounded: huge fonts, long lists and very long texts finish quickly.
TEST_F(SVGTextTest, HostileSizesAreBounded) {
  // Each list gets 20000 entries; the long text is zero-width spaces, more than SVGMaxTextChars of
  // them.
  UString longList;
  for (int i = 0; i < 20000; ++i) longList += u"1 ";
  const UString longText(SVGMaxTextChars + 1000, u'\u200B');
  const UString bodies[] = {
      u"<text font-size='1e30' x='0' y='0'>Huge</text>",
      u"<text font-size='-5'>Negative</text>",
      u"<text font-size='0'>Zero</text>",
      u"<text dx='" + longList + u"' dy='" + longList + u"' rotate='" + longList + u"'>Lists</text>",
      u"<text kerning='1e38' letter-spacing='1e38'>Far</text>",
      u"<text>" + longText + u"</text>",
  };
  for (const UString& body : bodies) {
    // Only the first 60 characters label a failure, since the bodies can be huge.
    SCOPED_TRACE(Narrow(body.substr(0, 60)));
    Load(body);
    const auto start = std::chrono::steady_clock::now();
    TVQGPBitmap bitmap;
    bitmap.SetSize(20, 20);
    TVQGPCanvas canvas(&bitmap);
    doc.Draw(IdentityMatrix, &canvas, TRectF{0, 0, 20, 20});
    std::size_t chars = 0;
    for (const TSVGTextChunk& c : Layout(Text())) chars += c.Chars.size();
    // Layout never yields more characters than SVGMaxTextChars, and drawing plus layout must
    // finish within 20 seconds for each body.
    EXPECT_LE(chars, static_cast<std::size_t>(SVGMaxTextChars));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

}  // namespace
