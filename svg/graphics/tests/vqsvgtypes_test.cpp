// SVG value types: keyword tables, lengths, paints, font, aspect ratio, property sets and view box.
#include <gtest/gtest.h>

#include <cmath>

#include "svg/graphics/vqsvgtypes.h"
#include "svg/graphics/vqsvgtypesnumbers.h"

namespace {

// Turns the table entry into a UString so that EXPECT_EQ compares the text, not pointers.
UString S(SVGText t) { return UString(t); }

TEST(SVGTypesTables, InitialValuesAndNames) {
  EXPECT_EQ(S(SVGStylePropertyInitialValues[ipFill]), u"black");
  EXPECT_EQ(S(SVGStylePropertyInitialValues[ipStroke]), u"none");
  EXPECT_EQ(S(SVGStylePropertyInitialValues[ipFontFamily]), u"Tahoma");
  EXPECT_EQ(S(SVGStylePropertyInitialValues[ipColor]), u"");
  EXPECT_EQ(S(SVGStylePropertyInitialValues[ipWritingMode]), u"lr-tb");
  EXPECT_EQ(S(SVGStylePropertyNames[ipStrokeDashOffset]), u"stroke-dashoffset");
  EXPECT_EQ(S(SVGStylePropertyIdentifiers[ipStrokeLineJoin]), u"ipStrokeLineJoin");
  EXPECT_EQ(S(SVGElementNames[etForeignObject]), u"foreignObject");
  EXPECT_EQ(S(SVGElementNames[etGradientStop]), u"stop");
  EXPECT_EQ(S(SVGElementNames[etAnimateSet]), u"set");
  // Checks the size of the unsupported-element set and one member on each side of it.
  EXPECT_EQ(SVGUnsupportedElements.count(), 40u);
  EXPECT_TRUE(SVGUnsupportedElements.test(etFont));
  EXPECT_FALSE(SVGUnsupportedElements.test(etView));
  EXPECT_EQ(S(SVGFeatureNames[9]), u"http://www.w3.org/TR/SVG11/feature#CoreAttribute");
  int supported = 0;
  // Counts the true entries of the support table; exactly 15 features are reported as supported.
  for (bool b : SVGFeatureSupported) supported += b;
  EXPECT_EQ(supported, 15);
  EXPECT_TRUE(SVGFeatureSupported[31]);  // Filter
  EXPECT_EQ(S(SVGFeatureNames[31]), u"http://www.w3.org/TR/SVG11/feature#Filter");
  EXPECT_EQ(S(SVGSelectorTokenTexts[sttHasDescendant]), u" ");
  EXPECT_EQ(CursorKeywordIds[4], -21);  // pointer: hand point
}

// Points convert at 1.333 pixels each, so 2pt is 2.666 px. Changing the unit keeps the pixel size
// and recomputes the raw value: 2.666 / 96 inches.
TEST(SVGLength, UnitConversionKeepsPixels) {
  TSVGLength l(2, false, suPoints);
  EXPECT_NEAR(l.GetPixels(), 2.666f, 1e-5);
  EXPECT_NEAR(l.GetAsUnit(suPixels), 2.666f, 1e-5);
  int changes = 0;
  l.OnChange = [&](TObject*) { ++changes; };
  l.SetUnit(suInches);
  EXPECT_EQ(l.GetUnit(), suInches);
  EXPECT_NEAR(l.GetRaw(), 2.666f / 96, 1e-7);
  EXPECT_NEAR(l.GetPixels(), 2.666f, 1e-5);
  // SetUnit sends exactly one change notification.
  EXPECT_EQ(changes, 1);

  // A pica is 12 points, so 10 picas are 10 × 12 × 1.333 = 159.96 px.
  EXPECT_NEAR(TSVGLength(10, false, suPicas).GetPixels(), 159.96f, 1e-3);

  // setting the pixels it already has sends nothing
  TSVGLength pt(3, false, suPoints);
  int n = 0;
  pt.OnChange = [&](TObject*) { ++n; };
  pt.SetPixels(pt.GetPixels());
  EXPECT_EQ(n, 0);
  // 13.33 px / 1.333 per point gives a raw value of 10, and this change sends one notification.
  pt.SetPixels(13.33f);
  EXPECT_NEAR(pt.GetRaw(), 10, 1e-5);
  EXPECT_EQ(n, 1);

  // the table of the owner wins over the default one
  TSVGLength mm(1, false, suMillimeters);
  mm.OnUnitFactors = [](TObject*, TSVGUnitFactors& f) { f[suMillimeters] = 4; };
  // The owner's factor of 4 pixels per millimetre replaces the default one. The text form still
  // shows the raw value with its unit.
  EXPECT_EQ(mm.GetPixels(), 4);
  EXPECT_EQ(mm.ToString(u"0.###", 1, 0), u"1mm");
}

// With no range handler, the raw fraction 0.5 is returned. With the range 0..200 it maps to 100.
// When the handler turns doRange off, the raw fraction comes back.
TEST(SVGLength, PercentagesMapOntoTheOwnersRange) {
  TSVGLength l(0.5f, true, suPercent);
  EXPECT_FLOAT_EQ(l.GetValue(), 0.5f);
  l.OnRange = [](TSVGLength*, float& min, float& max, bool& doRange) {
    min = 0;
    max = 200;
  };
  EXPECT_FLOAT_EQ(l.GetValue(), 100);
  l.OnRange = [](TSVGLength*, float& min, float& max, bool& doRange) {
    max = 200;
    doRange = false;
  };
  EXPECT_FLOAT_EQ(l.GetValue(), 0.5f);
  // 0.5 of the range from 100 to 200 is 100 + 0.5 × 100 = 150.
  EXPECT_FLOAT_EQ(l.GetPercentValue(200, 100), 150);
  // The fraction 0.5 times the given 100 is written as 50%.
  EXPECT_EQ(l.ToString(u"0.##", 100, 0), u"50%");

  // Clear goes back to the default percent flag; SetAsUnit always notifies
  TSVGLength c(5, true, suPercent);
  int n = 0;
  c.OnChange = [&](TObject*) { ++n; };
  // Setting a pixel unit drops the percent flag. A repeated identical call still counts, so the
  // counter reaches 2.
  c.SetAsUnit(suPixels, 3);
  EXPECT_FALSE(c.GetIsPercent());
  c.SetAsUnit(suPixels, 3);
  EXPECT_EQ(n, 2);
  c.Clear();
  EXPECT_TRUE(c.GetIsPercent());
  EXPECT_EQ(c.GetRaw(), 0);
  EXPECT_EQ(c.GetUnit(), suNone);
}

// While the child reports itself as inherited, value and automatic flag come from the parent found
// through OnGetParent: 7, not automatic.
TEST(SVGLength, InheritedStyleLengthsFollowTheirParent) {
  TSVGStylePropertyAutoLength parent(ipLetterSpacing), child(ipLetterSpacing);
  parent.SetAutomatic(false);
  parent.SetPixels(7);
  bool childInherited = true;
  child.OnGetInherited = [&](TSVGStylePropertyLength*, bool& inh) { inh = childInherited; };
  child.OnSetInherited = [&](TSVGStylePropertyLength*, bool inh) { childInherited = inh; };
  child.OnGetParent = [&](TSVGStylePropertyLength*, TSVGStylePropertyLength*& p) { p = &parent; };

  EXPECT_TRUE(child.GetParentValue());
  EXPECT_EQ(child.GetValue(), 7);
  EXPECT_FALSE(child.GetAutomatic());

  // the own raw value equals the number but the inherited one does not: it breaks away
  child.SetValue(0);
  // Breaking away is reported through OnSetInherited, which the test records in childInherited.
  EXPECT_FALSE(childInherited);
  EXPECT_EQ(child.GetValue(), 0);

  childInherited = true;
  // Turning automatic on also breaks inheritance, because the parent is not automatic.
  child.SetAutomatic(true);  // equal to the own field, different from the parent's
  EXPECT_FALSE(childInherited);
  EXPECT_TRUE(child.GetAutomatic());

  // clones keep their class and their extra field
  TSVGBaselineShiftLength shift(ipBaselineShift);
  shift.SetShift(bsSuperscript);
  std::unique_ptr<TSVGLength> clone(shift.Clone());
  auto* c = dynamic_cast<TSVGBaselineShiftLength*>(clone.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetShift(), bsSuperscript);
  EXPECT_EQ(c->StyleProperty(), ipBaselineShift);

  TSVGLengths list, copy;
  list.Add(new TSVGLength(1, false, suPixels));
  list.Add(shift.Clone());
  copy.Add(new TSVGLength());
  copy.Add(new TSVGLength());
  copy.Add(new TSVGLength());
  // Cloning into a list with 3 entries leaves exactly 2. The copies are new objects, and each
  // keeps its subclass.
  list.Clone(&copy);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_NE(dynamic_cast<TSVGBaselineShiftLength*>(copy[1]), nullptr);
  EXPECT_NE(copy[0], list[0]);
}

// A new brush has full opacity. SetOpacity clamps into 0..1, and NaN becomes 0.
TEST(SVGPaint, BrushOpacityKindAndColour) {
  TSVGBrush b(nullptr, bkSolid, 0xFF00FF00);
  EXPECT_EQ(b.GetOpacity(), 1);
  const struct {
    float in, out;
  } clamps[] = {{-0.2f, 0}, {1.7f, 1}, {NAN, 0}, {0.25f, 0.25f}};
  for (const auto& c : clamps) {
    b.SetOpacity(c.in);
    EXPECT_EQ(b.GetOpacity(), c.out) << c.in;
  }
  b.SetOpacity(0.5f);
  b.SetColor(0xFF123456);
  b.UpdateColorOpacity();
  EXPECT_EQ(b.GetColor(), 0x80123456u);  // 127.5 rounds to the even 128

  // Switching back to a solid kind drops the gradient's URI.
  b.SetKind(bkGradient);
  b.SetURI(u"grad1");
  b.SetKind(bkSolid);
  EXPECT_EQ(b.GetURI(), u"");

  // Clear restores black, the default opacity set here (0.3) and an empty URI.
  b.SetDefaultOpacity(0.3f);
  b.SetURI(u"x");
  b.Clear();
  EXPECT_EQ(b.GetColor(), 0xFF000000u);
  EXPECT_FLOAT_EQ(b.GetOpacity(), 0.3f);
  EXPECT_EQ(b.GetURI(), u"");

  TSVGBrush copy(nullptr, bkNone, 0);
  b.SetURI(u"p");
  // Assign copies the URI, the default opacity and the kind.
  copy.Assign(&b);
  EXPECT_EQ(copy.GetURI(), u"p");
  EXPECT_FLOAT_EQ(copy.GetDefaultOpacity(), 0.3f);
  EXPECT_EQ(copy.GetKind(), bkSolid);

  bool asked = false;
  // ParentOpacity asks OnIsInherited about ipFillOpacity and returns its answer.
  b.OnIsInherited = [&](TObject*, TSVGStyleProperty p, bool& inh) {
    asked = p == ipFillOpacity;
    inh = true;
  };
  EXPECT_TRUE(b.ParentOpacity());
  EXPECT_TRUE(asked);
}

// A new pen has a miter limit of 4 and a thickness of 1.
TEST(SVGPaint, PenDashArrays) {
  TSVGPen p(nullptr, bkSolid, 0xFF000000);
  EXPECT_EQ(p.GetMiterLimit(), 4);
  EXPECT_EQ(p.GetThickness(), 1);
  p.SetThickness(2);
  const struct {
    TVQGPStrokeDash dash;
    const char16_t* text;
  } styles[] = {{sdSolid, u"none"}, {sdDash, u"6 2"}, {sdDot, u"2 2"}, {sdDashDot, u"6 2 2 2"},
                {sdDashDotDot, u"6 2 2 2 2 2"}};
  // Built-in dashes scale with the thickness. At width 2, dash 3 widths and gap 1 give "6 2", and
  // a dot of 1 width gives "2 2".
  for (const auto& s : styles) {
    p.SetDash(s.dash);
    EXPECT_EQ(p.GetDashArray(), s.text);
  }
  p.SetThickness(1.5f);
  p.SetDash(sdDash);
  // At width 1.5 the dash style gives 3 × 1.5 = 4.5 and 1 × 1.5 = 1.5.
  EXPECT_EQ(p.GetDashArray(), u"4.5 1.5");

  p.SetCustomDashArray(u"5, 10mm 2");  // odd count: the values are doubled
  ASSERT_EQ(p.GetDash(), sdCustom);
  EXPECT_EQ(p.GetDashArrayPreferredUnits().size(), 3u);
  ASSERT_EQ(p.TVQGPPen::GetDashArray().size(), 6u);
  // 10mm is 37.8 px at the default 3.78 pixels per millimetre; the odd count of 3 values is
  // repeated to make 6.
  EXPECT_NEAR(p.TVQGPPen::GetDashArray()[1], 37.8f, 1e-4);
  // the repeated half has no unit entries of its own and is written in pixels
  EXPECT_EQ(p.GetCustomDashArray(), u"5 10mm 2 5 37.8 2");

  // a zero leaves the dash as it was; "none" makes it solid
  p.SetCustomDashArray(u"3 0");
  // "3 0" contains a zero and is not taken, so the previous custom dash stays.
  EXPECT_EQ(p.GetDash(), sdCustom);
  p.SetCustomDashArray(u"none");
  EXPECT_EQ(p.GetDash(), sdSolid);
  EXPECT_EQ(p.GetCustomDashArray(), u"none");

  p.SetURI(u"u");
  p.SetKind(bkGradient);
  // Clear resets the kind, thickness, miter limit, unit list and URI together.
  p.Clear();
  EXPECT_EQ(p.GetKind(), bkNone);
  EXPECT_EQ(p.GetThickness(), 1);
  EXPECT_EQ(p.GetMiterLimit(), 4);
  EXPECT_TRUE(p.GetDashArrayPreferredUnits().empty());
  EXPECT_EQ(p.GetURI(), u"");

  // the dash offset length is the pen's
  int changes = 0;
  p.OnChange = [&](TObject*) { ++changes; };
  // Changing the offset length reaches the pen's own OnChange exactly once. Assign then copies the
  // offset's raw value into another pen.
  p.GetSVGDashOffset()->SetRaw(3);
  EXPECT_EQ(changes, 1);
  TSVGPen copy(nullptr, bkSolid, 0);
  copy.Assign(&p);
  EXPECT_EQ(copy.GetSVGDashOffset()->GetRaw(), 3);
}

TEST(SVGFont, WeightStylesAndFamilies) {
  TSVGFont f;
  // Weight 700 sets the bold style bit, fwNone leaves it unchanged, and 500 clears it.
  f.SetWeight(fw700);
  EXPECT_TRUE(f.GetStyle() & (1 << fsBold));
  f.SetWeight(fwNone);
  EXPECT_TRUE(f.GetStyle() & (1 << fsBold));
  f.SetWeight(fw500);
  EXPECT_FALSE(f.GetStyle() & (1 << fsBold));

  // In the other direction, the bold style bit maps to fwBold and no bits map to fwNormal.
  f.AssignVcl(u"Arial", 1 << fsBold, 12, fqDefault);
  EXPECT_EQ(f.GetWeight(), fwBold);
  f.AssignVcl(u"Arial", 0, 12, fqDefault);
  EXPECT_EQ(f.GetWeight(), fwNormal);

  TStringList families;
  families.Add(u"No Such Family Qvt");
  families.Add(u"Times New Roman");
  f.SetFamilies(&families);
  families.Add(u"serif");
  f.SetFamilies(&families);
  // Family names that contain spaces are quoted; the generic name serif is not.
  EXPECT_EQ(f.FamiliesToString(), u"'No Such Family Qvt', 'Times New Roman', serif");

  TSVGFont g;
  TStringList missing;
  missing.Add(u"No Such Family Qvt");
  g.SetFamilies(&missing);
  // When no listed family is available, the current name is kept. Once serif is added, the name
  // becomes whatever a font named serif resolves to.
  EXPECT_EQ(g.GetName(), u"Tahoma");  // nothing available: the name stays
  missing.Add(u"serif");
  g.SetFamilies(&missing);
  TSVGFont serif;
  serif.SetName(u"serif");
  EXPECT_EQ(g.GetName(), serif.GetName());
  EXPECT_NE(g.GetName(), u"Tahoma");

  g.SetSize(20);
  g.SetExtendStyles(1 << fsOverline);
  // Clear resets the size to 11, the extended styles and the family list, but keeps the resolved
  // name.
  g.Clear();
  EXPECT_EQ(g.GetSize(), 11);
  EXPECT_EQ(g.GetExtendStyles(), 0);
  EXPECT_EQ(g.GetFamilies()->Count(), 0);
  EXPECT_EQ(g.GetName(), serif.GetName());  // the name stays
}

TEST(SVGPreserveAspectRatio, TextForms) {
  TSVGPreserveAspectRatio a;
  // The short form leaves out the default meet but keeps slice; defer is written first.
  EXPECT_EQ(a.ToString(true), u"xMidYMid");
  EXPECT_EQ(a.ToString(false), u"xMidYMid meet");
  a.SetAlign(saNone);
  a.SetDefer(true);
  EXPECT_EQ(a.ToString(false), u"defer none meet");
  a.SetSlice(true);
  EXPECT_EQ(a.ToString(true), u"defer none slice");
  int n = 0;
  a.OnChange = [&](TObject*) { ++n; };
  // Clear resets align and defer and sends one notification.
  a.Clear();
  EXPECT_EQ(a.GetAlign(), saXMidYMid);
  EXPECT_FALSE(a.GetDefer());
  EXPECT_EQ(n, 1);
}

TEST(SVGStylePropertiesSet, TextFormAndFlags) {
  TSVGStylePropertiesSet s;
  int n = 0;
  s.OnChange = [&](TObject*) { ++n; };
  // Spaces around names are trimmed. Only ip-style identifiers count, so "fill" and ipNone add
  // nothing. The whole parse sends one notification.
  s.FromString(u" ipFill ,ipStroke,fill,ipNone");
  EXPECT_EQ(s.GetValue(), SVGStyleProperties({ipFill, ipStroke}));
  EXPECT_EQ(s.ToString(), u"ipFill, ipStroke");
  EXPECT_EQ(n, 1);
  s.SetFill(false);
  // Only the first SetFill(false) changes the set, so the counter goes from 1 to 2, not 3.
  s.SetFill(false);
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(s.GetProperty(40));
  s.SetProperty(55, true);  // beyond the last property: ignored
  EXPECT_EQ(s.ToString(), u"ipStroke");
}

TEST(SVGViewBox, SpecifiedAndEdges) {
  TSVGViewBox v;
  int n = 0;
  v.OnChange = [&](TObject*) { ++n; };
  // Clear notifies once and leaves the box unspecified; a non-zero width makes it specified.
  v.Clear();
  EXPECT_FALSE(v.Specified());
  EXPECT_EQ(n, 1);
  v.GetWidth()->SetRaw(100);
  EXPECT_TRUE(v.Specified());
  EXPECT_EQ(n, 2);

  // Setting the whole rectangle sends a single notification.
  v.SetRect({10, 20, 110, 70});
  EXPECT_EQ(n, 3);
  EXPECT_EQ(v.GetRect(), (TRectF{10, 20, 110, 70}));
  // The width becomes |0 - 10| = 10. The height stays 70 - 20 = 50, as the text form shows.
  v.SetRight(0);  // |0 - 10|
  EXPECT_EQ(v.GetWidth()->GetValue(), 10);
  EXPECT_EQ(v.ToString(u"0.#", 1, 0), u"10 20 10 50");

  TSVGViewBox w;
  w.Assign(&v);
  EXPECT_TRUE(w.Specified());
  EXPECT_EQ(w.GetRect(), v.GetRect());
  // With 2 pixels per unitless number, the copied height of 50 reads as 100 px.
  w.SetOnUnitFactors([](TObject*, TSVGUnitFactors& f) { f[suNone] = 2; });
  EXPECT_EQ(w.GetHeight()->GetPixels(), 100);
}

TEST(SVGTypesNumbers, FormatAndDashArray) {
  // Pixels are written without a unit and millimetres with "mm"; 0.25 as a percentage is written
  // as 25%.
  EXPECT_EQ(FormatSVGLength(suPixels, u"0.###", 1.5f), u"1.5");
  EXPECT_EQ(FormatSVGLength(suMillimeters, u"0.###", 2), u"2mm");
  EXPECT_EQ(FormatSVGValue(true, suPercent, u"0.##", 100, 0, 0.25f), u"25%");
  std::vector<bool> flags;
  TSVGUnits units;
  std::vector<float> values;
  // 50% is stored as the fraction 0.5 with its percent flag set, and 1in is converted to 96 px;
  // each value keeps its unit.
  ParseDashArray(u"50%, 1in", flags, units, values, 1, 0, DefaultSVGUnitFactors);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_FLOAT_EQ(values[0], 0.5f);
  EXPECT_FLOAT_EQ(values[1], 96);
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));
  EXPECT_EQ(units, (TSVGUnits{suPercent, suInches}));
}

}  // namespace
