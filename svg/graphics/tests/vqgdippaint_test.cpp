// Gradients, brushes, pens, fonts and string formats.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gui/fontalias.h"
#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdippaint.h"

namespace {

// The range error text that several indexed getters and setters below raise.
const UString kRangeError = U8("Argument außerhalb des Bereichs");

// Returns the message of the Exception the callable throws, or a marker when nothing throws, so
// error texts compare with EXPECT_EQ.
template <class F>
UString MessageOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"<no exception>";
}

// ---- gradient

TEST(GdipGradient, StopsColoursAndShapeValues) {
  // A new gradient has two stops, black then white; GetColor and GetColor1 read stop 0 and stop 1,
  // and SetColor1 writes stop 1 and fires OnChanged.
  TVQGPGradient g;
  ASSERT_EQ(g.Points()->Count(), 2);
  EXPECT_EQ(g.GetColor(), 0xFF000000u);
  EXPECT_EQ(g.GetColor1(), 0xFFFFFFFFu);
  int changes = 0;
  g.OnChanged = [&](TObject*) { ++changes; };
  g.SetColor1(0xFF00FF00);
  EXPECT_EQ(g.Points()->GetPoint(1)->GetColor(), 0xFF00FF00u);
  EXPECT_GE(changes, 1);

  const struct {
    float in, out;
  } clamps[] = {{1.5f, 1}, {-2, 0}, {0.25f, 0.25f}, {NAN, 0}};
  // SetShapeFocus clamps into 0..1 and turns NaN into 0, as each table row pairs an input with its
  // stored result.
  for (const auto& c : clamps) {
    g.SetShapeFocus(c.in);
    EXPECT_EQ(g.GetShapeFocus(), c.out) << c.in;
  }
  // Shape scale is clamped to at most 1 as well: 7 becomes 1.
  g.SetShapeScale(7);
  EXPECT_EQ(g.GetShapeScale(), 1);

  // With one stop left, reading and writing Color1 both index stop 1 and raise the range error.
  g.Points()->Delete(1);
  EXPECT_EQ(MessageOf([&] { g.GetColor1(); }), kRangeError);
  EXPECT_EQ(MessageOf([&] { g.SetColor1(1); }), kRangeError);
}

TEST(GdipGradient, AssignTakesWhatTheSourceStyleUses) {
  TVQGPGradient radial;
  radial.SetStyle(gsRadial);
  radial.GetRadialTransform()->GetScale()->SetPoint({0.5f, 0.25f});
  radial.GetStartPosition()->SetPoint({9, 9});
  radial.Points()->Add()->SetColor(0xFF0000FF);

  TVQGPGradient target;
  target.GetStartPosition()->SetPoint({0.25f, 0});
  int changes = 0;
  target.OnChanged = [&](TObject*) { ++changes; };
  // Assign copies style, stops and the radial transform and fires OnChanged once for the whole
  // copy; the start position, unused by the radial style, stays.
  target.Assign(&radial);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(target.GetStyle(), gsRadial);
  EXPECT_EQ(target.Points()->Count(), 3);
  EXPECT_EQ(target.GetRadialTransform()->GetScale()->GetPoint(), (TPointF{0.5f, 0.25f}));
  EXPECT_EQ(target.GetStartPosition()->GetPoint(), (TPointF{0.25f, 0}));  // kept
}

// GradientBlend lays the gradient's stop colours along the span between its start and stop
// positions and returns matching colour and position lists.
TEST(GdipGradient, Blend) {
  struct Case {
    TPointF start, stop;
    std::vector<float> positions;
    std::vector<TVQGPColor> colors;
  };
  const TVQGPColor red = 0xFFFF0000, blue = 0xFF0000FF;
  // In the second case the axis covers only 0.25..0.75, so the blend pads it: red at 0 and 0.25,
  // blue at 0.75 and 1. The fourth runs along Y and gives the same plain blend as the first.
  const Case cases[] = {
      {{0, 0}, {1, 0}, {0, 1}, {red, blue}},
      {{0.25f, 0}, {0.75f, 0}, {0, 0.25f, 0.75f, 1}, {red, red, blue, blue}},
      {{1, 0}, {0, 0}, {0, 1}, {red, blue}},  // descending positions turn round
      {{0, 0}, {0, 1}, {0, 1}, {red, blue}},
  };
  for (const Case& c : cases) {
    TVQGPGradient g;
    g.Points()->GetPoint(0)->SetColor(red);
    g.Points()->GetPoint(1)->SetColor(blue);
    g.GetStartPosition()->SetPoint(c.start);
    g.GetStopPosition()->SetPoint(c.stop);
    TVQGPColors colors;
    std::vector<float> positions;
    GradientBlend(g, 0, colors, positions);
    EXPECT_EQ(positions, c.positions) << c.start.X << "," << c.stop.X;
    EXPECT_EQ(colors, c.colors) << c.start.X << "," << c.stop.X;
  }
  TVQGPGradient none;
  none.Points()->Clear();
  TVQGPColors colors;
  std::vector<float> positions;
  // A gradient with no points falls back to the given colour at both ends, positions 0 and 1.
  GradientBlend(none, 0xFF123456, colors, positions);
  EXPECT_EQ(colors, (TVQGPColors{0xFF123456, 0xFF123456}));
  EXPECT_EQ(positions, (std::vector<float>{0, 1}));
}

// ---- brush

class TProbeBrush : public TVQGPBrush {
 public:
  using TVQGPBrush::TVQGPBrush;
  // Reads the protected FHandle directly, so the test sees whether a native brush exists without
  // Handle() creating one.
  bool Live() const { return FHandle != nullptr; }
};

TEST(GdipBrush, DefaultsKindsAndGradientColours) {
  TProbeBrush brush;
  // A default brush is solid white on a black back colour; colour and back colour mirror the
  // gradient's stops 0 and 1, in both directions.
  EXPECT_EQ(brush.GetColor(), 0xFFFFFFFFu);
  EXPECT_EQ(brush.GetKind(), bkSolid);
  EXPECT_EQ(brush.GetBackColor(), 0xFF000000u);

  // Switching to gradient and back to solid reports wmClamp both times.
  brush.SetKind(bkGradient);
  EXPECT_EQ(brush.GetWrapMode(), wmClamp);
  brush.SetKind(bkSolid);
  EXPECT_EQ(brush.GetWrapMode(), wmClamp);

  brush.SetColor(0xFF00FF00);
  EXPECT_EQ(brush.GetGradient()->GetColor(), 0xFF00FF00u);
  brush.SetBackColor(0xFF0000FF);
  EXPECT_EQ(brush.GetGradient()->GetColor1(), 0xFF0000FFu);
  int changes = 0;
  brush.OnChange = [&](TObject*) { ++changes; };
  brush.GetGradient()->Points()->GetPoint(0)->SetColor(0xFF111111);
  EXPECT_EQ(brush.GetColor(), 0xFF111111u);
  EXPECT_GE(changes, 1);

  // A live solid brush takes colour changes in place.
  brush.Handle();
  ASSERT_TRUE(brush.Live());
  // On a live solid brush a colour change keeps FHandle and updates the native fill colour, read
  // back through the flat call below.
  brush.SetColor(0xFF222222);
  EXPECT_TRUE(brush.Live());
  ARGB native = 0;
  EXPECT_EQ(GdipGetSolidFillColor(brush.NativeBrush(), &native), Ok);
  EXPECT_EQ(native, 0xFF222222u);
  // A hatch style change drops the native brush instead, so the next Handle call builds a new one.
  brush.SetHatchStyle(hsCross);
  EXPECT_FALSE(brush.Live());

  TProbeBrush bitmapBrush;
  auto* bitmap = new TVQGPBitmap();
  // The bitmap is handed to the brush through an IVQGPImage and not deleted here.
  bitmapBrush.SetBitmap(IVQGPImage(bitmap));
  bitmapBrush.SetKind(bkBitmap);
  EXPECT_NE(bitmapBrush.Handle(), nullptr);
  // Removing the bitmap turns the bitmap brush into bkNone, which has no native handle.
  bitmapBrush.SetBitmap(nullptr);
  EXPECT_EQ(bitmapBrush.GetKind(), bkNone);
  EXPECT_EQ(bitmapBrush.Handle(), nullptr);
}

TEST(GdipBrush, PrepareFoldsOpacityIntoTheColours) {
  TVQGPBrush brush;
  brush.SetColor(0xFF336699);
  // Prepare multiplies alpha by the opacity in the brush's own colour: 0xFF × 0.5 = 127.5 stored
  // as 0x7F, and a second call halves again to 63.
  brush.Prepare({0, 0, 10, 10}, 0.5f);
  EXPECT_EQ(brush.GetColor(), 0x7F336699u);
  brush.Prepare({0, 0, 10, 10}, 0.5f);
  EXPECT_EQ(brush.GetColor() >> 24, 63u);

  TVQGPBrush gradient;
  gradient.SetKind(bkGradient);
  gradient.GetGradient()->Points()->Add()->SetColor(0xFF00FF00);
  gradient.Prepare({0, 0, 0, 10}, 0.5f);  // zero width is widened, not refused
  // Every gradient stop is scaled the same way: the added third stop goes from alpha 0xFF to 0x7F.
  EXPECT_EQ(gradient.GetGradient()->Points()->GetPoint(2)->GetColor(), 0x7F00FF00u);
  EXPECT_NE(gradient.Handle(), nullptr);

  TVQGPBrush broken;
  broken.SetKind(bkGradient);
  broken.GetGradient()->Points()->Delete(1);
  // A gradient brush with a single stop fails when its native handle is built, with the range
  // error.
  EXPECT_EQ(MessageOf([&] { broken.Handle(); }), kRangeError);
}

TEST(GdipBrush, AssignCopiesAndForcesClampForGradients) {
  TVQGPBrush source(nullptr, bkHatchFill, 0xFF010203);
  source.SetHatchStyle(hsWeave);
  source.SetBackColor(0xFF040506);
  TVQGPBrush target;
  // Assign copies kind, colour, hatch style, back colour and also DefaultKind.
  target.Assign(&source);
  EXPECT_EQ(target.GetKind(), bkHatchFill);
  EXPECT_EQ(target.DefaultKind, bkHatchFill);
  EXPECT_EQ(target.GetColor(), 0xFF010203u);
  EXPECT_EQ(target.GetHatchStyle(), hsWeave);
  EXPECT_EQ(target.GetBackColor(), 0xFF040506u);

  source.SetKind(bkGradient);
  source.SetWrapMode(wmTile);
  // A gradient source with tile wrap still arrives as wmClamp in the target.
  target.Assign(&source);
  EXPECT_EQ(target.GetWrapMode(), wmClamp);

  TVQGPBrush vcl;
  // AssignVcl reads the colour as 0x00BBGGRR, so 0x000000FF becomes opaque red 0xFFFF0000, and the
  // brush style picks hatch kind and pattern.
  vcl.AssignVcl(0x000000FF, bsFDiagonal);
  EXPECT_EQ(vcl.GetColor(), 0xFFFF0000u);
  EXPECT_EQ(vcl.GetKind(), bkHatchFill);
  EXPECT_EQ(vcl.GetHatchStyle(), hsForwardDiagonal);

  TVQGPPen pen;
  // Assigning from a pen is refused with EConvertError.
  EXPECT_THROW(target.Assign(&pen), EConvertError);
}

// ---- pen

TEST(GdipPen, DefaultsAndGuardedSetters) {
  TVQGPPen pen;
  // A default pen is solid black, 1 wide, miter limit 10; a limit below 1 is raised to 1.
  EXPECT_EQ(pen.GetColor(), 0xFF000000u);
  EXPECT_EQ(pen.GetKind(), bkSolid);
  EXPECT_EQ(pen.GetThickness(), 1);
  EXPECT_EQ(pen.GetMiterLimit(), 10);
  pen.SetMiterLimit(0.25f);
  EXPECT_EQ(pen.GetMiterLimit(), 1);
  int changes = 0;
  pen.OnChange = [&](TObject*) { ++changes; };
  // dcUnused is stored as dcFlat, which the pen already had, so OnChange does not fire.
  pen.SetDashCap(dcUnused);
  EXPECT_EQ(pen.GetDashCap(), dcFlat);
  EXPECT_EQ(changes, 0);

  // Once the pen's brush exists, colour and kind set on the pen reach that brush.
  pen.GetBrush();
  pen.SetColor(0xFF00FF00);
  EXPECT_EQ(pen.GetBrush()->GetColor(), 0xFF00FF00u);
  pen.SetKind(bkHatchFill);
  EXPECT_EQ(pen.GetBrush()->GetKind(), bkHatchFill);
  EXPECT_NE(pen.Handle(), nullptr);

  // Prepare on a pen folds the opacity into its colour like on a brush: alpha 0xFF becomes 0x7F.
  pen.Prepare({0, 0, 1, 1}, 0.5f);
  EXPECT_EQ(pen.GetColor(), 0x7F00FF00u);
}

TEST(GdipPen, CompoundArraysAndCustomDashes) {
  const UString compoundError =
      u"Invalid number of elements for pen compound array.  A compound array must be a sorted, even number of "
      u"values between 0 and 1.";
  TVQGPPen pen;
  // A compound array must be sorted and even in count; each rejected array leaves the stored four
  // values in place.
  pen.SetCompoundArray({0, 0.3f, 0.6f, 1});
  EXPECT_EQ(pen.GetCompoundArray().size(), 4u);
  for (const TVQGPDashArray& bad : {TVQGPDashArray{0, 0.6f, 0.3f, 1}, TVQGPDashArray{0, 1, 0.5f}, TVQGPDashArray{0.5f}}) {
    EXPECT_EQ(MessageOf([&] { pen.SetCompoundArray(bad); }), compoundError);
    EXPECT_EQ(pen.GetCompoundArray().size(), 4u);
  }
  // The pair 0, 2 is sorted and even but goes past 1, and gets the generic invalid-parameter text
  // instead of the compound message.
  EXPECT_EQ(MessageOf([&] { pen.SetCompoundArray({0, 2}); }), u"Invalid Parameter for GDI+ function");

  // A zero dash element is refused and the dash stays solid.
  EXPECT_EQ(MessageOf([&] { pen.SetCustomDash({2, 0}, 1); }),
            u"Invalid dash pattern.  All elements in the array must be positive real numbers");
  EXPECT_EQ(pen.GetDash(), sdSolid);
  // A positive pattern switches the dash to sdCustom and stores the offset.
  pen.SetCustomDash({2, 1}, 0.5f);
  EXPECT_EQ(pen.GetDash(), sdCustom);
  EXPECT_EQ(pen.GetDashOffset(), 0.5f);

  TVQGPPen copy;
  copy.Assign(&pen);
  EXPECT_EQ(copy.GetDashArray(), pen.GetDashArray());
  EXPECT_EQ(copy.GetCompoundArray(), pen.GetCompoundArray());
  // The copy takes both arrays but has no brush object of its own, as HasBrush shows.
  EXPECT_FALSE(copy.HasBrush());
}

// ---- font and string format

class TProbeFont : public TVQGPFont {
 public:
  using TVQGPFont::TVQGPFont;
  // Same probe as for brushes: true while a native font exists.
  bool Live() const { return FHandle != nullptr; }
};

TEST(GdipFont, DefaultsFallbackAndRelease) {
  TProbeFont font;
  // A default font is Tahoma at 11 world units, black, with no style bits.
  EXPECT_EQ(font.GetName(), u"Tahoma");
  EXPECT_EQ(font.GetSize(), 11);
  EXPECT_EQ(font.GetFontUnit(), uWorld);
  EXPECT_EQ(font.GetColor(), 0xFF000000u);
  EXPECT_EQ(font.GetStyle(), 0);

  // An unknown family is replaced when the native font is built; the name then comes from the back
  // end, cut at its end.
  font.SetName(u"No Such Family Qvt");
  font.Handle();
  // The family's own name as the back end reports it, cut at its end, never padded with NULs.
  EXPECT_FALSE(font.GetName().empty());
  EXPECT_EQ(font.GetName().find(u'\0'), UString::npos);
  EXPECT_NE(font.GetName().rfind(u"No Such", 0), 0u);
  EXPECT_GT(font.GetEmHeight(), 0);
  EXPECT_GT(font.GetCellAscent(), 0);
  EXPECT_GE(font.GetLineSpacing(), font.GetCellAscent());
  // The line height exceeds the nominal size of 11.
  EXPECT_GT(font.Height(), 11);

  // SetQuality keeps the native font, while size and style changes drop it; Handle rebuilds it
  // between the two checks.
  font.SetQuality(fqAntialiased);
  EXPECT_TRUE(font.Live());
  font.SetSize(12);
  EXPECT_FALSE(font.Live());
  font.Handle();
  font.SetStyle(1 << fsBold);
  EXPECT_FALSE(font.Live());

  // The family check ignores case and accepts generic names such as serif and monospace.
  EXPECT_TRUE(TVQGPFont::IsFontFamilyAvailable(u"SERIF"));
  EXPECT_TRUE(TVQGPFont::IsFontFamilyAvailable(u"monospace"));
  EXPECT_FALSE(TVQGPFont::IsFontFamilyAvailable(u"No Such Family Qvt"));

  // Windows faces reach installed fonts through the alias table and keep their name.
  TVQGPFont tahoma;
  // Without an installed face for the Tahoma alias the rest is skipped, the copy checks below
  // included.
  if (FontInstalledName(u"Tahoma").empty()) GTEST_SKIP() << "no face for Tahoma installed";
  EXPECT_EQ(tahoma.GetName(), u"Tahoma");
  tahoma.Handle();
  EXPECT_EQ(tahoma.GetName(), u"Tahoma");
  EXPECT_TRUE(TVQGPFont::IsFontFamilyAvailable(u"tahoma"));

  TVQGPFont copy;
  // The copy takes the substituted family name, size 12 and bold from the changes made earlier.
  copy.Assign(&font);
  EXPECT_EQ(copy.GetName(), font.GetName());
  EXPECT_EQ(copy.GetSize(), 12);
  EXPECT_EQ(copy.GetStyle(), 1 << fsBold);
}

TEST(GdipStringFormat, FlagsRangesAndTabs) {
  // GetFlagMask ORs one bit per flag into a single mask; the test fixes the expected values.
  EXPECT_EQ(TVQGPStringFormat::GetFlagMask(SFF(sffNoWrap) | SFF(sffNoClip)), 0x5000);
  EXPECT_EQ(TVQGPStringFormat::GetFlagMask(SFF(sffDirectionRightToLeft) | SFF(sffMeasureTrailingSpaces)), 0x801);

  TVQGPStringFormat format;
  EXPECT_EQ(format.GetTrimming(), stCharacter);
  // Deleting from an empty tab list raises the range error.
  EXPECT_EQ(MessageOf([&] { format.DeleteTabStop(0); }), kRangeError);
  // The Add methods return the format itself, so calls chain.
  format.AddTabStop(10).AddTabStop(20).AddMeasurableCharacterRange({0, 3});
  EXPECT_EQ(format.TabStopCount(), 2);
  format.DeleteTabStop(0);
  EXPECT_EQ(format.Rec().TabStops, (TVQGPTabStops{20}));
  EXPECT_NE(format.Handle(), nullptr);
  format.SetAlign(saCenter);

  TVQGPStringFormat copy;
  copy.Assign(&format);
  EXPECT_EQ(copy.GetAlign(), saCenter);
  EXPECT_EQ(copy.MeasurableCharacterRangeCount(), 1);
  // Clearing the copy's tab stops leaves the source's one stop, so Assign copies the list instead
  // of sharing it.
  copy.ClearTabStops();
  EXPECT_EQ(format.TabStopCount(), 1);

  // GenericTypographic returns a new format owned by the caller, hence the unique_ptr.
  std::unique_ptr<TVQGPStringFormat> typographic(TVQGPStringFormat::GenericTypographic());
  EXPECT_EQ(typographic->GetTrimming(), stCharacter);
  EXPECT_NE(typographic->Handle(), nullptr);
}

}  // namespace
