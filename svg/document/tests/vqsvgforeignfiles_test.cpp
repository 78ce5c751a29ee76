// Small documents in the forms other programs write, drawn and looked at pixel by pixel.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/rtl.h"
#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgtext.h"
#include "svg/document/vqsvgviewbox.h"
#include "svg/graphics/vqgdipimage.h"

namespace {

// kNone is never compared to a pixel: Check reads it as "alpha under 0x80", so a probe marked
// kNone also passes over faint edge coverage.
constexpr TVQGPColor kNone = 0;
// Colours are ARGB with alpha in the top byte, all opaque here, and Check compares them with
// GetPixel exactly.
constexpr TVQGPColor kRed = 0xFFFF0000, kLime = 0xFF00FF00, kBlue = 0xFF0000FF;

// One pixel of the 20 x 20 bitmap and what it must hold; with the view box below, pixel and user
// coordinates coincide.
struct TProbe {
  int x, y;
  TVQGPColor color;
};

// rootAttributes is pasted into the root start tag right after the view box, so it needs no
// leading blank and is empty by default.
struct TPictureCase {
  const char* name;
  const char16_t* body;  // inside <svg viewBox='0 0 20 20' ...>
  std::vector<TProbe> probes;
  const char16_t* rootAttributes = u"";
};

// The view box 0 0 20 20 on a 20 x 20 bitmap makes one user unit one pixel; the xlink namespace is
// declared so that bodies may use xlink:href.
std::unique_ptr<TVQGPBitmap> Draw(const UString& rootAttributes, const UString& body) {
  TSVGDocument doc;
  doc.LoadFromText(u"<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                   u"viewBox='0 0 20 20' " +
                   rootAttributes + u">" + body + u"</svg>");
  // A new bitmap per case, so no drawing carries over from one case to the next.
  auto bitmap = std::make_unique<TVQGPBitmap>();
  bitmap->SetSize(20, 20);
  DrawSVGToBitmap(bitmap.get(), &doc, 2, true, false);
  return bitmap;
}

// Opaque colours compared exactly; kNone: nothing drawn (alpha below a half).
void Check(const TPictureCase& c) {
  const auto bitmap = Draw(c.rootAttributes, c.body);
  for (const TProbe& p : c.probes) {
    const TVQGPColor got = bitmap->GetPixel(p.x, p.y);
    // Only transparency is tested for kNone; the colour bits are ignored.
    if (p.color == kNone)
      EXPECT_LT(got >> 24, 0x80u) << c.name << " at " << p.x << "," << p.y;
    else
      EXPECT_EQ(got, p.color) << c.name << " at " << p.x << "," << p.y;
  }
}

// With no stops the gradient paints nothing, so the red rectangle below it shows at (5, 10). In
// the second case 'b' borrows a's stop, whose currentColor resolves to a's own colour, lime. The
// focal case has two lime stops, so any pixel the gradient paints is lime whatever is done with
// the focus.
TEST(SVGForeignFiles, PaintForms) {
  const TPictureCase cases[] = {
      {"gradient without stops",
       u"<linearGradient id='g'/><rect width='20' height='20' fill='red'/><rect width='20' height='20' fill='url(#g)'/>",
       {{5, 10, kRed}}},
      {"currentColor through href",
       u"<linearGradient id='a' color='lime'><stop stop-color='currentColor'/></linearGradient>"
       u"<linearGradient id='b' xlink:href='#a'/><rect width='20' height='20' fill='url(#b)'/>",
       {{5, 10, kLime}}},
      {"focal point outside the circle",
       u"<radialGradient id='g' fx='-5' fy='0.5'><stop offset='0' stop-color='lime'/><stop offset='1' "
       u"stop-color='lime'/></radialGradient><rect width='20' height='20' fill='url(#g)'/>",
       {{10, 10, kLime}}},
  };
  for (const TPictureCase& c : cases) Check(c);
}

// A circle with r = -5 is dropped and leaves the pixel empty. The marker keeps orient unparsed as
// no turn: its 10 x 2 rectangle, anchored at refY 1, lies over x 5..15 and y 9..11 from the start
// point (5, 10), so (12, 10) is red; stroke='none' leaves the marker as the only paint.
TEST(SVGForeignFiles, RefusedValuesDropTheirElementOrProperty) {
  const TPictureCase cases[] = {
      {"negative radius", u"<circle cx='10' cy='10' r='-5' fill='red'/>", {{10, 10, kNone}}},
      {"unknown orient unit: no turn",
       u"<marker id='m' markerWidth='10' markerHeight='2' refY='1' markerUnits='userSpaceOnUse' orient='30foo'>"
       u"<rect width='10' height='2' fill='red'/></marker>"
       u"<path d='M 5 10 L 15 10' stroke='none' marker-start='url(#m)'/>",
       {{12, 10, kRed}}},
  };
  for (const TPictureCase& c : cases) Check(c);
}

TEST(SVGForeignFiles, StrokeForms) {
  const TPictureCase cases[] = {
      {"round cap on a zero-length line",
       u"<path d='M 10 10 L 10 10' stroke='lime' stroke-width='6' stroke-linecap='round'/>",
       {{10, 10, kLime}, {11, 11, kLime}, {12, 12, kNone}}},
      {"square cap on a zero-length line",
       u"<path d='M 10 10 L 10 10' stroke='lime' stroke-width='6' stroke-linecap='square'/>",
       {{8, 8, kLime}, {10, 10, kLime}, {4, 10, kNone}}},
      {"butt cap on a zero-length line", u"<path d='M 10 10 L 10 10' stroke='lime' stroke-width='6'/>",
       {{10, 10, kNone}}},
      {"round cap on a subpath closed at once",
       u"<path d='M 10 10 z' stroke='lime' stroke-width='6' stroke-linecap='round'/>",
       {{10, 10, kLime}, {11, 11, kLime}, {12, 12, kNone}}},
      {"square cap on a subpath closed at once",
       u"<path d='M 4 4 L 8 4 M 10 10 z' stroke='lime' stroke-width='6' stroke-linecap='square'/>",
       {{8, 12, kLime}, {10, 10, kLime}, {14, 10, kNone}}},
      {"butt cap on a subpath closed at once", u"<path d='M 10 10 z' stroke='lime' stroke-width='6'/>",
       {{10, 10, kNone}}},
      // percentages of the diagonal (20 here): dashes of 5 and gaps of 5
      {"dash array in percent",
       u"<path d='M 0 10 L 20 10' stroke='lime' stroke-width='2' stroke-dasharray='25%'/>",
       {{2, 10, kLime}, {7, 10, kNone}, {12, 10, kLime}, {17, 10, kNone}}},
  };
  for (const TPictureCase& c : cases) Check(c);
}

// font-size 10 on the root makes 1em 10 units, a rectangle over 0..10. The use moves the first
// symbol by (10, 10), so it covers 10..20. The second symbol's 1 x 1 view box is scaled to the
// use's 10 x 10. The root clip keeps only x 0..10.
TEST(SVGForeignFiles, StructureForms) {
  const TPictureCase cases[] = {
      {"em on the root", u"<rect width='1em' height='1em' fill='lime'/>", {{8, 8, kLime}, {12, 12, kNone}},
       u"font-size='10'"},
      {"symbol without viewBox",
       u"<symbol id='s'><rect width='10' height='10' fill='lime'/></symbol><use xlink:href='#s' x='10' y='10'/>",
       {{15, 15, kLime}, {5, 5, kNone}}},
      {"symbol with viewBox",
       u"<symbol id='s' viewBox='0 0 1 1'><rect width='1' height='1' fill='lime'/></symbol>"
       u"<use xlink:href='#s' width='10' height='10'/>",
       {{5, 5, kLime}, {15, 15, kNone}}},
      {"clip-path on the root",
       u"<clipPath id='c'><rect width='10' height='20'/></clipPath><rect width='20' height='20' fill='lime'/>",
       {{5, 10, kLime}, {15, 10, kNone}}, u"clip-path='url(#c)'"},
  };
  for (const TPictureCase& c : cases) Check(c);
}

}  // namespace

namespace {

// The runs of a text element in the order they are laid out, each closed by "|".
UString Runs(TSVGElement* e) {
  // Pre-order walk: a text element adds its own run, with "|" after it, before its children's
  // runs; other elements add only their children's.
  UString out;
  if (auto* t = dynamic_cast<TSVGCustomText*>(e)) out += t->GetText() + u"|";
  for (int i = 0; i < e->ItemCount(); ++i) out += Runs(e->Item(i));
  return out;
}

}  // namespace

// White space collapses across spans as across one run: no blank doubles or stays at the ends,
// a run of blanks alone is one blank, and a run after a span stays behind it.
TEST(SVGForeignFiles, TextWhiteSpaceCollapsesAcrossSpans) {
  // content is the inner markup of one text element; runs is the expected output of Runs in UTF-8.
  struct Case {
    const char16_t* content;
    const char* runs;
  };
  const Case cases[] = {
      {u"A <tspan> B</tspan>", "A |B|"},
      {u" <tspan>A </tspan> <tspan> B </tspan> ", "|A ||B||"},  // blank runs between spans are empty
      {u"<tspan>A</tspan> B", "|A| B|"},
      {u"A<tspan> <tspan>B</tspan></tspan>", "A| |B|"},
      {u"\n  A\n  <tspan>B</tspan>\n", "A |B||"},
  };
  for (const Case& c : cases) {
    TSVGDocument doc;
    // No view box or size is given, since only the parsed runs are compared and nothing is drawn.
    doc.LoadFromText(u"<svg xmlns='http://www.w3.org/2000/svg'><text id='t'>" + UString(c.content) +
                     u"</text></svg>");
    TSVGElement* text = nullptr;
    // ASSERT ends the test when the element is missing, so Runs is never handed a null pointer.
    ASSERT_TRUE(doc.GetAllItems()->TryGetValue(u"t", text));
    EXPECT_EQ(UStringToUtf8(Runs(text)), c.runs) << UStringToUtf8(c.content);
  }
}
