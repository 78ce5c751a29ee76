/*
 * Defines the SVG name tables, indexed by position with entry 0 as the empty or unknown slot, and
 * the fill, stroke, font, aspect-ratio, length, length-list, property-set and view-box value
 * objects. Most setters return early on an unchanged value and otherwise notify through DoChange,
 * Changed or OnChange. Inheritance from a parent element, unit factors and percent ranges are not
 * stored here. They are asked for through callbacks such as OnIsInherited, OnGetInherited and
 * OnGetParent, OnUnitFactors and OnRange, with defaults when no handler is set. Clone and CopyFrom
 * carry state only, never the handlers.
 */
#include "svg/graphics/vqsvgtypes.h"

#include <cmath>

#include "platform/rtl.h"

// ---- Tables ----------------------------------------------------------------------------------------

const std::array<SVGText, kSVGElementTypeCount> SVGElementNames = {
    u"", u"svg", u"g", u"image", u"defs", u"use", u"circle", u"ellipse", u"rect", u"line", u"polyline", u"polygon",
    u"path", u"text", u"switch", u"desc", u"title", u"style", u"tspan", u"textPath", u"tref", u"clipPath",
    u"linearGradient", u"radialGradient", u"stop", u"marker", u"metadata", u"script", u"comment", u"symbol",
    u"pattern", u"a", u"view", u"font", u"glyph", u"missing-glyph", u"hkern", u"vkern", u"font-face",
    u"font-face-src", u"font-face-uri", u"font-face-format", u"font-face-name", u"altGlyph", u"altGlyphDef",
    u"altGlyphItem", u"glyphRef", u"animate", u"set", u"animateMotion", u"animateColor", u"animateTransform",
    u"filter", u"feDistantLight", u"fePointLight", u"feSpotLight", u"feBlend", u"feColorMatrix",
    u"feComponentTransfer", u"feComposite", u"feConvolveMatrix", u"feDiffuseLighting", u"feDisplacementMap",
    u"feFlood", u"feGaussianBlur", u"feImage", u"feMerge", u"feMorphology", u"feOffset", u"feSpecularLighting",
    u"feTile", u"feTurbulence", u"foreignObject"};

// The three style tables share one index order: entry i of the names, initial values and
// identifiers all describe the same property.
const std::array<SVGText, kSVGStylePropertyCount> SVGStylePropertyNames = {
    u"", u"alignment-baseline", u"baseline-shift", u"clip", u"clip-path", u"clip-rule", u"color",
    u"color-interpolation", u"color-rendering", u"cursor", u"direction", u"display", u"dominant-baseline",
    u"enable-background", u"fill", u"fill-opacity", u"fill-rule", u"filter", u"flood-color", u"flood-opacity",
    u"font", u"font-family", u"font-size", u"font-style", u"font-variant", u"font-weight",
    u"glyph-orientation-horizontal", u"glyph-orientation-vertical", u"kerning", u"letter-spacing", u"marker",
    u"marker-end", u"marker-mid", u"marker-start", u"opacity", u"overflow", u"pointer-events", u"shape-rendering",
    u"stop-color", u"stop-opacity", u"stroke", u"stroke-dasharray", u"stroke-dashoffset", u"stroke-linecap",
    u"stroke-linejoin", u"stroke-miterlimit", u"stroke-opacity", u"stroke-width", u"text-anchor",
    u"text-decoration", u"text-rendering", u"vector-effect", u"visibility", u"word-spacing", u"writing-mode"};

const std::array<SVGText, kSVGStylePropertyCount> SVGStylePropertyInitialValues = {
    u"", u"auto", u"baseline", u"auto", u"none", u"nonzero", u"", u"sRGB", u"auto", u"auto", u"ltr", u"inline",
    u"auto", u"accumulate", u"black", u"1", u"nonzero", u"none", u"black", u"1", u"???", u"Tahoma", u"medium",
    u"normal", u"normal", u"normal", u"0deg", u"auto", u"auto", u"normal", u"none", u"none", u"none", u"none", u"1",
    u"visible", u"visiblePainted", u"auto", u"black", u"1", u"none", u"none", u"0", u"butt", u"miter", u"4", u"1",
    u"1", u"start", u"none", u"auto", u"none", u"visible", u"normal", u"lr-tb"};

// The enum identifiers as text, which TSVGStylePropertiesSet writes in ToString and matches in
// FromString.
const std::array<SVGText, kSVGStylePropertyCount> SVGStylePropertyIdentifiers = {
    u"ipNone", u"ipAlignmentBaseline", u"ipBaselineShift", u"ipClip", u"ipClipPath", u"ipClipRule", u"ipColor",
    u"ipColorInterpolation", u"ipColorRendering", u"ipCursor", u"ipDirection", u"ipDisplay", u"ipDominantBaseline",
    u"ipEnableBackground", u"ipFill", u"ipFillOpacity", u"ipFillRule", u"ipFilter", u"ipFloodColor",
    u"ipFloodOpacity", u"ipFont", u"ipFontFamily", u"ipFontSize", u"ipFontStyle", u"ipFontVariant", u"ipFontWeight",
    u"ipGlyphOrientationHorizontal", u"ipGlyphOrientationVertical", u"ipKerning", u"ipLetterSpacing", u"ipMarker",
    u"ipMarkerEnd", u"ipMarkerMid", u"ipMarkerStart", u"ipOpacity", u"ipOverflow", u"ipPointerEvents",
    u"ipShapeRendering", u"ipStopColor", u"ipStopOpacity", u"ipStroke", u"ipStrokeDasharray", u"ipStrokeDashOffset",
    u"ipStrokeLinecap", u"ipStrokeLineJoin", u"ipStrokeMiterLimit", u"ipStrokeOpacity", u"ipStrokeWidth",
    u"ipTextAnchor", u"ipTextDecoration", u"ipTextRendering", u"ipVectorEffect", u"ipVisibility", u"ipWordSpacing",
    u"ipWritingMode"};

// Each feature string is built at compile time by joining a fixed prefix literal with the name;
// index 0 is the plain Unknown entry.
#define SVG11_FEATURE(name) u"http://www.w3.org/TR/SVG11/feature#" name
const std::array<SVGText, 44> SVGFeatureNames = {
    u"Unknown", SVG11_FEATURE("SVG"), SVG11_FEATURE("SVGDOM"), SVG11_FEATURE("SVG-static"),
    SVG11_FEATURE("SVGDOM-static"), SVG11_FEATURE("SVG-animation"), SVG11_FEATURE("SVGDOM-animation"),
    SVG11_FEATURE("SVG-dynamic"), SVG11_FEATURE("SVGDOM-dynamic"), SVG11_FEATURE("CoreAttribute"),
    SVG11_FEATURE("Structure"), SVG11_FEATURE("BasicStructure"), SVG11_FEATURE("ContainerAttribute"),
    SVG11_FEATURE("ConditionalProcessing"), SVG11_FEATURE("Image"), SVG11_FEATURE("Style"),
    SVG11_FEATURE("ViewportAttribute"), SVG11_FEATURE("Shape"), SVG11_FEATURE("Text"), SVG11_FEATURE("BasicText"),
    SVG11_FEATURE("PaintAttribute"), SVG11_FEATURE("BasicPaintAttribute"), SVG11_FEATURE("OpacityAttribute"),
    SVG11_FEATURE("GraphicsAttribute"), SVG11_FEATURE("BasicGraphicsAttribute"), SVG11_FEATURE("Marker"),
    SVG11_FEATURE("ColorProfile"), SVG11_FEATURE("Gradient"), SVG11_FEATURE("Pattern"), SVG11_FEATURE("Clip"),
    SVG11_FEATURE("Mask"), SVG11_FEATURE("Filter"), SVG11_FEATURE("XlinkAttribute"), SVG11_FEATURE("Font"),
    SVG11_FEATURE("BasicFont"), SVG11_FEATURE("Extensibility"), SVG11_FEATURE("Hyperlinking"),
    SVG11_FEATURE("Scripting"), SVG11_FEATURE("View"), SVG11_FEATURE("Cursor"), SVG11_FEATURE("Animation"),
    SVG11_FEATURE("GraphicalEventsAttribute"), SVG11_FEATURE("DocumentEventsAttribute"),
    SVG11_FEATURE("AnimationEventsAttribute")};
#undef SVG11_FEATURE

// Built once by an immediately invoked lambda: every entry starts false and only the listed
// indexes into SVGFeatureNames are set.
const std::array<bool, 44> SVGFeatureSupported = [] {
  std::array<bool, 44> a{};
  // CoreAttribute, Structure, BasicStructure, ConditionalProcessing, Style, ViewportAttribute,
  // Shape, BasicText, BasicPaintAttribute, OpacityAttribute, BasicGraphicsAttribute, Marker,
  // Gradient, Clip, Filter
  for (int i : {9, 10, 11, 13, 15, 16, 17, 19, 21, 22, 24, 25, 27, 29, 31}) a[static_cast<std::size_t>(i)] = true;
  return a;
}();

const TSVGElementTypes SVGDescriptiveElements = SVGElementTypes({etDesc, etTitle, etMetadata});
const TSVGElementTypes SVGShapeElements =
    SVGElementTypes({etCircle, etEllipse, etRectangle, etLine, etPolyline, etPolygon, etPath});
const TSVGElementTypes SVGStructuralElements = SVGElementTypes({etDoc, etGroup, etDefs, etUse, etSymbol, etALink});
const TSVGElementTypes SVGGradientElements = SVGElementTypes({etLinearGradient, etRadialGradient});
// Every element type whose enum value lies from etFont to etForeignObject inclusive.
const TSVGElementTypes SVGUnsupportedElements = [] {
  TSVGElementTypes s;
  for (int t = etFont; t <= etForeignObject; ++t) s.set(static_cast<std::size_t>(t));
  return s;
}();

namespace {

// Clamps to the range 0..1: 1.5 gives 1, 0.4 stays 0.4.
float ClampOpacity(float v) {
  if (!(v >= 0)) return 0;  // below 0 or not a number
  return v > 1 ? 1 : v;
}

// Replaces the top byte of the color with opacity scaled to 0..255 and keeps the low 24 bits;
// opacity 0.4 gives 102 (0x66), so 0x00FF0000 becomes 0x66FF0000. The mask keeps alpha within one
// byte.
TVQGPColor WithOpacity(TVQGPColor color, float opacity) {
  const auto alpha = static_cast<TVQGPColor>(Round(static_cast<Extended>(opacity) * 255)) & 0xFF;
  return (alpha << 24) | (color & 0x00FFFFFF);
}

}  // namespace

// ---- TSVGBrush ------------------------------------------------------------------------------------

TSVGBrush::TSVGBrush(TVQGPCanvas* canvas, TVQGPBrushKind ADefaultKind, TVQGPColor ADefaultColor)
    : TVQGPBrush(canvas, ADefaultKind, ADefaultColor) {}

// Back to an opaque black solid fill with no URI; the opacity is restored directly, without a
// notification of its own.
void TSVGBrush::Clear() {
  SetColor(0xFF000000);
  FURI.clear();
  FOpacity = FDefaultOpacity;
  SetKind(bkSolid);
}

// The SVG-only fields are copied when the source is also a brush; the base Assign runs in every
// case and decides about other sources.
void TSVGBrush::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TSVGBrush*>(source)) {
    FDefaultOpacity = src->FDefaultOpacity;
    FOpacity = src->FOpacity;
    FURI = src->FURI;
  }
  TVQGPBrush::Assign(source);
}

// Switching to bkNone or bkSolid drops any stored URI, while other kinds keep it; the same kind
// returns before anything changes.
void TSVGBrush::SetKind(TVQGPBrushKind value) {
  if (value == GetKind()) return;
  if (value == bkNone || value == bkSolid) FURI.clear();
  TVQGPBrush::SetKind(value);
}

// Compared twice: once raw to skip work, then after clamping, so setting 2 while the opacity is
// already 1 fires no DoChange.
void TSVGBrush::SetOpacity(float value) {
  if (value == FOpacity) return;
  value = ClampOpacity(value);
  if (value == FOpacity) return;
  FOpacity = value;
  DoChange();
}

// Clamped but not notified; it takes effect at the next Clear.
void TSVGBrush::SetDefaultOpacity(float value) { FDefaultOpacity = ClampOpacity(value); }

void TSVGBrush::SetURI(const UString& value) {
  if (value == FURI) return;
  FURI = value;
  DoChange();
}

// Folds FOpacity into the alpha byte of the current color; repeated calls give the same color
// because only that byte is replaced.
void TSVGBrush::UpdateColorOpacity() { SetColor(WithOpacity(GetColor(), FOpacity)); }

// False unless an OnIsInherited handler sets the flag; the fill-opacity check below works the same
// way.
bool TSVGBrush::ParentColor() const {
  bool inherited = false;
  if (OnIsInherited) OnIsInherited(const_cast<TSVGBrush*>(this), ipFill, inherited);
  return inherited;
}

bool TSVGBrush::ParentOpacity() const {
  bool inherited = false;
  if (OnIsInherited) OnIsInherited(const_cast<TSVGBrush*>(this), ipFillOpacity, inherited);
  return inherited;
}

// ---- TSVGPen --------------------------------------------------------------------------------------

TSVGPen::TSVGPen(TVQGPCanvas* canvas, TVQGPBrushKind ADefaultKind, TVQGPColor ADefaultColor)
    : TVQGPPen(canvas, ADefaultKind, ADefaultColor), FSVGDashOffset(std::make_unique<TSVGLength>()) {
  // A change of the dash offset length is reported as a change of the pen. The destructor unhooks
  // this lambda because it captures this.
  FSVGDashOffset->OnChange = [this](TObject*) { DoChange(); };
  // Thickness 1 and miter limit 4 match the stroke-width and stroke-miterlimit entries of
  // SVGStylePropertyInitialValues.
  SetThickness(1);
  SetMiterLimit(4);
  SetCapEveryDash(true);  // stroke-linecap caps every dash
}

TSVGPen::~TSVGPen() { FSVGDashOffset->OnChange = nullptr; }

bool TSVGPen::AskInherited(TSVGStyleProperty p) const {
  bool inherited = false;
  if (OnIsInherited) OnIsInherited(const_cast<TSVGPen*>(this), p, inherited);
  return inherited;
}

// Resets every stroke setting: no stroke, opaque black, solid, width 1 with no preferred unit,
// flat caps, miter join with limit 4, and empty per-dash unit and percent lists. The opacity is
// restored without its own notification.
void TSVGPen::Clear() {
  SetKind(bkNone);
  SetColor(0xFF000000);
  SetDash(sdSolid);
  FThicknessPreferredUnit = suNone;
  FThicknessIsPercent = false;
  SetThickness(1);
  SetDashOffset(0);
  SetEndCap(lcFlat);
  SetDashCap(dcFlat);
  SetStartCap(lcFlat);
  SetMiterLimit(4);
  FSVGDashOffset->Clear();
  FDashArrayIsPercent.clear();
  FDashArrayPreferredUnits.clear();
  SetJoin(sjMiter);
  FURI.clear();
  FOpacity = FDefaultOpacity;
}

void TSVGPen::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TSVGPen*>(source)) {
    // A pen assigned to itself returns without calling the base Assign.
    if (src == this) return;
    FDefaultOpacity = src->FDefaultOpacity;
    FOpacity = src->FOpacity;
    FURI = src->FURI;
    // Assigning the offset fires its OnChange, and so a DoChange on this pen, before the base copy
    // runs.
    FSVGDashOffset->Assign(src->FSVGDashOffset.get());
    FThicknessIsPercent = src->FThicknessIsPercent;
    FThicknessPreferredUnit = src->FThicknessPreferredUnit;
    FDashArrayPreferredUnits = src->FDashArrayPreferredUnits;
    FDashArrayIsPercent = src->FDashArrayIsPercent;
  }
  TVQGPPen::Assign(source);
}

void TSVGPen::SetKind(TVQGPBrushKind value) {
  if (value == GetKind()) return;
  if (value == bkNone || value == bkSolid) FURI.clear();
  TVQGPPen::SetKind(value);
}

void TSVGPen::SetOpacity(float value) {
  if (value == FOpacity) return;
  value = ClampOpacity(value);
  if (value == FOpacity) return;
  FOpacity = value;
  DoChange();
}

void TSVGPen::SetDefaultOpacity(float value) { FDefaultOpacity = ClampOpacity(value); }

void TSVGPen::SetURI(const UString& value) {
  if (value == FURI) return;
  FURI = value;
  DoChange();
}

void TSVGPen::UpdateColorOpacity() { SetColor(WithOpacity(GetColor(), FOpacity)); }

// Copies through Assign, so the hooked lambda notifies the pen; a null value ends in EConvertError
// naming nil as the source.
void TSVGPen::SetSVGDashOffset(const TSVGLength* value) { FSVGDashOffset->Assign(value); }

// Starts from DefaultSVGUnitFactors, and the OnUnitFactors handler may overwrite any factor;
// TSVGLength resolves its factors the same way.
TSVGUnitFactors TSVGPen::GetUnitFactors() const {
  TSVGUnitFactors f = DefaultSVGUnitFactors;
  if (OnUnitFactors) OnUnitFactors(const_cast<TSVGPen*>(this), f);
  return f;
}

// Preset dash styles are scaled by the thickness and written with up to two decimals: at thickness
// 2, sdDash gives "6 2" and sdDashDot "6 2 2 2". Only sdCustom uses stored values; an unlisted
// value gives none.
UString TSVGPen::GetDashArray() const {
  const TFormatSettings& fs = GraphicsFormatSettings();
  const UString t = FormatFloat(u"0.##", GetThickness(), fs);
  const UString t3 = FormatFloat(u"0.##", GetThickness() * 3, fs);
  switch (GetDash()) {
    case sdSolid:
      return u"none";
    case sdDash:
      return t3 + u" " + t;
    case sdDot:
      return t + u" " + t;
    case sdDashDot:
      return t3 + u" " + t + u" " + t + u" " + t;
    case sdDashDotDot:
      return t3 + u" " + t + u" " + t + u" " + t + u" " + t + u" " + t;
    case sdCustom:
      return GetCustomDashArray();
  }
  return u"none";
}

// Each stored pixel length is divided by the factor of its preferred unit before formatting. With
// a unit of factor 4, a 12-pixel dash passes 3. Missing unit or percent entries fall back to
// suNone and no percent.
UString TSVGPen::GetCustomDashArray() const {
  if (GetDash() != sdCustom) return u"none";
  const TSVGUnitFactors f = GetUnitFactors();
  const TVQGPDashArray& values = TVQGPPen::GetDashArray();
  UString result;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const TSVGUnit unit = i < FDashArrayPreferredUnits.size() ? FDashArrayPreferredUnits[i] : suNone;
    const bool percent = i < FDashArrayIsPercent.size() ? FDashArrayIsPercent[i] : false;
    if (i > 0) result += u' ';
    result += FormatSVGValue(percent, unit, u"0.###", 1, 0, values[i] / f[unit]);
  }
  return result;
}

void TSVGPen::SetCustomDashArray(const UString& value) {
  // The lists are cleared first, so each call starts fresh even on the early-return paths.
  FDashArrayPreferredUnits.clear();
  FDashArrayIsPercent.clear();
  if (value.empty() || value == u"none") {
    SetDash(sdSolid);
    return;
  }
  std::vector<float> values;
  // Refills the percent and unit lists in step with the parsed pixel values.
  ParseDashArray(value, FDashArrayIsPercent, FDashArrayPreferredUnits, values, 1, 0, GetUnitFactors());
  if (values.empty()) {
    SetDash(sdSolid);
    return;
  }
  for (float v : values)
    if (!(v > 0)) return;
  // The offset is read from FSVGDashOffset as it resolves at this moment.
  SetCustomDash(values, FSVGDashOffset->GetValue());
}

// ---- TSVGFont -------------------------------------------------------------------------------------

TSVGFont::TSVGFont(TVQGPCanvas* AOwner) : TVQGPFont(AOwner), FFamilies(std::make_unique<TStringList>()) {
  // Any change of the family list runs FamiliesChanged; the destructor unhooks the lambda because
  // it captures this.
  FFamilies->OnChange = [this](TObject*) { FamiliesChanged(); };
}

TSVGFont::~TSVGFont() { FFamilies->OnChange = nullptr; }

bool TSVGFont::AskInherited(TSVGStyleProperty p) const {
  bool inherited = false;
  if (OnIsInherited) OnIsInherited(const_cast<TSVGFont*>(this), p, inherited);
  return inherited;
}

// Takes the first family in list order that the platform reports as available and makes it the
// face name; if none is available the name stays.
void TSVGFont::FamiliesChanged() {
  for (int i = 0; i < FFamilies->Count(); ++i) {
    if (TVQGPFont::IsFontFamilyAvailable(FFamilies->Get(i))) {
      SetName(FFamilies->Get(i));
      return;
    }
  }
}

// Size 11 and plain styles; the families are emptied with the handler moved out, so
// FamiliesChanged does not run, and the handler is then moved back.
void TSVGFont::Clear() {
  SetExtendStyles(0);
  SetStyle(0);
  SetSize(11);
  SetFontVariant(fvNormal);
  FSizePreferredUnit = suNone;
  TNotifyEvent handler = std::move(FFamilies->OnChange);
  FFamilies->OnChange = nullptr;
  FFamilies->Clear();
  FFamilies->OnChange = std::move(handler);
}

// For a font source the SVG fields are copied straight into the members, without notifications,
// before the base copies face, size and style. Self-assignment returns at once.
void TSVGFont::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TSVGFont*>(source)) {
    if (src == this) return;
    FExtendStyles = src->FExtendStyles;
    FFontVariant = src->FFontVariant;
    FWeight = src->FWeight;
    FSizePreferredUnit = src->FSizePreferredUnit;
    TVQGPFont::Assign(source);
    // the face is the source's; the list is taken without picking a family again
    TNotifyEvent handler = std::move(FFamilies->OnChange);
    FFamilies->OnChange = nullptr;
    FFamilies->Assign(*src->FFamilies);
    FFamilies->OnChange = std::move(handler);
    return;
  }
  TVQGPFont::Assign(source);
}

// Weight follows only the bold bit: bold gives fwBold, anything else fwNormal, set before the base
// call.
void TSVGFont::AssignVcl(const UString& name, TFontStyles style, int size, TFontQuality quality) {
  FWeight = (style & (1 << fsBold)) ? fwBold : fwNormal;
  TVQGPFont::AssignVcl(name, style, size, quality);
}

void TSVGFont::SetExtendStyles(TExtendedFontStyles value) {
  if (value == FExtendStyles) return;
  FExtendStyles = value;
  DoChange();
}

// A non-null list is copied with the handler attached, so the face switches to the first available
// family; null is ignored.
void TSVGFont::SetFamilies(const TStringList* value) {
  if (value) FFamilies->Assign(*value);
}

void TSVGFont::SetFontVariant(TSVGFontVariant value) {
  if (value == FFontVariant) return;
  FFontVariant = value;
  DoChange();
}

// Maps the weight onto the bold bit of Style. 100 to 500, normal and lighter clear it; 600 to 900,
// bold and bolder set it; fwNone leaves Style alone. DoChange fires after the bit is adjusted.
void TSVGFont::SetWeight(TSVGFontWeight value) {
  if (value == FWeight) return;
  FWeight = value;
  constexpr TFontStyles bold = 1 << fsBold;
  switch (value) {
    case fwNormal:
    case fwLighter:
    case fw100:
    case fw200:
    case fw300:
    case fw400:
    case fw500:
      SetStyle(static_cast<TFontStyles>(GetStyle() & ~bold));
      break;
    case fwBold:
    case fwBolder:
    case fw600:
    case fw700:
    case fw800:
    case fw900:
      SetStyle(static_cast<TFontStyles>(GetStyle() | bold));
      break;
    case fwNone:
      break;
  }
  DoChange();
}

// Joins with comma and space, quoting any name that holds a space: serif and My Font give serif,
// 'My Font'.
UString TSVGFont::FamiliesToString() const {
  UString result;
  for (int i = 0; i < FFamilies->Count(); ++i) {
    if (i > 0) result += u", ";
    const UString& f = FFamilies->Get(i);
    if (f.find(u' ') != UString::npos)
      result += u"'" + f + u"'";
    else
      result += f;
  }
  return result;
}

// ---- TSVGPreserveAspectRatio ------------------------------------------------------------------------

TSVGPreserveAspectRatio::TSVGPreserveAspectRatio(TSVGAlign aDefaultAlign, bool aDefaultDefer, bool aDefaultSlice)
    : FAlign(aDefaultAlign), FDefer(aDefaultDefer), FSlice(aDefaultSlice), FDefaultAlign(aDefaultAlign),
      FDefaultDefer(aDefaultDefer), FDefaultSlice(aDefaultSlice) {}

void TSVGPreserveAspectRatio::Changed() {
  if (OnChange) OnChange(this);
}

// Back to the construction defaults, and it always notifies.
void TSVGPreserveAspectRatio::Clear() {
  FAlign = FDefaultAlign;
  FDefer = FDefaultDefer;
  FSlice = FDefaultSlice;
  Changed();
}

// The defaults are copied too, so a later Clear on this object restores the source's defaults. It
// notifies even when nothing differs.
void TSVGPreserveAspectRatio::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TSVGPreserveAspectRatio*>(source)) {
    FDefaultAlign = src->FDefaultAlign;
    FDefaultDefer = src->FDefaultDefer;
    FDefaultSlice = src->FDefaultSlice;
    FAlign = src->FAlign;
    FDefer = src->FDefer;
    FSlice = src->FSlice;
    Changed();
    return;
  }
  TVQPersistent::Assign(source);
}

void TSVGPreserveAspectRatio::SetAlign(TSVGAlign value) {
  if (value == FAlign) return;
  FAlign = value;
  Changed();
}

void TSVGPreserveAspectRatio::SetDefer(bool value) {
  if (value == FDefer) return;
  FDefer = value;
  Changed();
}

void TSVGPreserveAspectRatio::SetSlice(bool value) {
  if (value == FSlice) return;
  FSlice = value;
  Changed();
}

// Gives "defer <align> slice" with the align text from SVGAlignNames. With slice off, the compact
// form is the align name alone, while the full form appends meet.
UString TSVGPreserveAspectRatio::ToString(bool compact) const {
  UString s;
  if (FDefer) s = u"defer ";
  s += UString(SVGAlignNames[FAlign]);
  if (FSlice)
    s += u" slice";
  else if (!compact)
    s += u" meet";
  return s;
}

// ---- TSVGLength -------------------------------------------------------------------------------------

TSVGLength::TSVGLength(float aValue, bool aPercent, TSVGUnit vUnit)
    : FRaw(aValue), FUnit(vUnit), FIsPercent(aPercent), FDefaultIsPercent(aPercent) {}

void TSVGLength::Changed() {
  if (OnChange) OnChange(this);
}

// Unlike Clear, this also moves the percent default that Clear returns to.
void TSVGLength::Initialize(float aValue, bool aPercent, TSVGUnit vUnit) {
  FRaw = aValue;
  FIsPercent = aPercent;
  FDefaultIsPercent = aPercent;
  FUnit = vUnit;
  Changed();
}

// Raw 0 and unit suNone, with the percent flag back to its default from construction or
// Initialize; it always notifies.
void TSVGLength::Clear() {
  FRaw = 0;
  FIsPercent = FDefaultIsPercent;
  FUnit = suNone;
  Changed();
}

// Copies state without notifying and leaves this object's handlers in place; Clone relies on this
// for a handler-free copy.
void TSVGLength::CopyFrom(const TSVGLength& source) {
  FRaw = source.FRaw;
  FIsPercent = source.FIsPercent;
  FDefaultIsPercent = source.FDefaultIsPercent;
  FUnit = source.FUnit;
}

void TSVGLength::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TSVGLength*>(source)) {
    CopyFrom(*src);
    Changed();
    return;
  }
  TVQPersistent::Assign(source);
}

// A new heap object with the state of this one and no handlers; it is the caller's to keep or hand
// on.
TSVGLength* TSVGLength::Clone() const {
  auto* l = new TSVGLength();
  l->CopyFrom(*this);
  return l;
}

void TSVGLength::SetRaw(float value) {
  if (value == FRaw) return;
  FRaw = value;
  Changed();
}

void TSVGLength::SetIsPercent(bool value) {
  if (value == FIsPercent) return;
  FIsPercent = value;
  Changed();
}

// Converts rather than relabels: the raw value is re-expressed in the new unit, so the pixel size
// is kept. Raw 2 in a unit of factor 10 becomes raw 4 in a unit of factor 5. The percent flag
// becomes whether the new unit is suPercent.
void TSVGLength::SetUnit(TSVGUnit value) {
  if (value == FUnit) return;
  SetAsUnit(value, GetAsUnit(value));
}

TSVGUnitFactors TSVGLength::GetUnitFactors() const {
  TSVGUnitFactors f = DefaultSVGUnitFactors;
  if (OnUnitFactors) OnUnitFactors(const_cast<TSVGLength*>(this), f);
  return f;
}

// Factor of the current unit times raw.
float TSVGLength::GetPixels() const { return GetUnitFactors()[FUnit] * FRaw; }

// Inverse of GetPixels in the current unit: 30 pixels with factor 3 stores raw 10. It notifies
// only when raw changes.
void TSVGLength::SetPixels(float value) {
  const float raw = value / GetUnitFactors()[FUnit];
  if (raw == FRaw) return;
  FRaw = raw;
  Changed();
}

// For a percent length the pixel value is a fraction mapped into min..max, 0..1 by default.
// OnRange may change the range or turn the mapping off: range 0..200 and 0.25 give 50.
float TSVGLength::GetValue() const {
  const float p = GetPixels();
  if (!FIsPercent) return p;
  float min = 0, max = 1;
  bool doRange = true;
  if (OnRange) OnRange(const_cast<TSVGLength*>(this), min, max, doRange);
  return doRange ? min + (max - min) * p : p;
}

void TSVGLength::SetValue(float value) { SetPixels(value); }

// Converts through pixels: own factor times raw, divided by the target factor.
float TSVGLength::GetAsUnit(TSVGUnit unit) const {
  const TSVGUnitFactors f = GetUnitFactors();
  return f[FUnit] * FRaw / f[unit];
}

// Takes the value as already in unit and always notifies.
void TSVGLength::SetAsUnit(TSVGUnit unit, float value) {
  FUnit = unit;
  FRaw = value;
  FIsPercent = unit == suPercent;
  Changed();
}

// Works on raw, not pixels, and takes max before min: percent raw 0.5 with max 100 and min 0 gives
// 50.
float TSVGLength::GetPercentValue(float max, float min) const { return FIsPercent ? min + (max - min) * FRaw : FRaw; }

UString TSVGLength::ToString(const UString& formatStr, float max, float min) const {
  return FormatSVGLength(FUnit, formatStr, GetPercentValue(max, min));
}

// ---- TSVGStylePropertyLength ---------------------------------------------------------------------------

bool TSVGStylePropertyLength::GetParentValue() const {
  // Refreshes the cached flag from OnGetInherited only when both it and OnGetParent are set;
  // otherwise the cached flag is returned.
  if (OnGetInherited && OnGetParent) {
    bool inherited = FInherited;
    OnGetInherited(const_cast<TSVGStylePropertyLength*>(this), inherited);
    FInherited = inherited;
  }
  return FInherited;
}

// Compares with the refreshed flag; on a change it stores it, tells OnSetInherited, then notifies.
void TSVGStylePropertyLength::SetParentValue(bool value) {
  if (value == GetParentValue()) return;
  FInherited = value;
  if (OnSetInherited) OnSetInherited(this, value);
  Changed();
}

// Null unless the value is inherited and OnGetParent is set; the handler may still leave it null.
TSVGStylePropertyLength* TSVGStylePropertyLength::InheritedParent() const {
  if (!GetParentValue() || !OnGetParent) return nullptr;
  TSVGStylePropertyLength* parent = nullptr;
  OnGetParent(const_cast<TSVGStylePropertyLength*>(this), parent);
  return parent;
}

// Follows inherited parents up the chain until one is not inherited, and returns that one's own
// value.
float TSVGStylePropertyLength::GetValue() const {
  if (TSVGStylePropertyLength* parent = InheritedParent()) return parent->GetValue();
  return TSVGLength::GetValue();
}

// Skips only when raw already equals value and the length is either not inherited or already
// resolves to value; otherwise inheritance is broken before the pixels are stored.
void TSVGStylePropertyLength::SetValue(float value) {
  if (value == FRaw && (!GetParentValue() || value == GetValue())) return;
  SetParentValue(false);
  SetPixels(value);
}

// The base Clear notifies; dropping inheritance notifies again only if the length was inherited.
void TSVGStylePropertyLength::Clear() {
  TSVGLength::Clear();
  SetParentValue(false);
}

void TSVGStylePropertyLength::Assign(const TObject* source) {
  // Set through SetParentValue before the base copy, so OnSetInherited sees the source's state.
  if (auto* src = dynamic_cast<const TSVGStylePropertyLength*>(source)) SetParentValue(src->GetParentValue());
  TSVGLength::Assign(source);
}

TSVGLength* TSVGStylePropertyLength::Clone() const {
  auto* l = new TSVGStylePropertyLength(FStyleProperty);
  l->CopyFrom(*this);
  // Written straight into the field, since the clone has no handlers to tell.
  l->FInherited = GetParentValue();
  return l;
}

void TSVGStylePropertyAutoLength::Clear() {
  TSVGStylePropertyLength::Clear();
  FAutomatic = true;
}

void TSVGStylePropertyAutoLength::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TSVGStylePropertyAutoLength*>(source)) FAutomatic = src->FAutomatic;
  TSVGStylePropertyLength::Assign(source);
}

TSVGLength* TSVGStylePropertyAutoLength::Clone() const {
  auto* l = new TSVGStylePropertyAutoLength(FStyleProperty);
  l->CopyFrom(*this);
  l->FInherited = GetParentValue();
  l->FAutomatic = FAutomatic;
  return l;
}

// Follows an inherited parent only when it is also an auto length; otherwise the own flag counts.
// GetShift below follows parents the same way.
bool TSVGStylePropertyAutoLength::GetAutomatic() const {
  if (auto* parent = dynamic_cast<TSVGStylePropertyAutoLength*>(InheritedParent())) return parent->GetAutomatic();
  return FAutomatic;
}

// Skips when the own flag already equals value and no differing inherited state exists; an
// explicit set always ends inheritance.
void TSVGStylePropertyAutoLength::SetAutomatic(bool value) {
  if (value == FAutomatic && !(GetParentValue() && value != GetAutomatic())) return;
  FAutomatic = value;
  SetParentValue(false);
  Changed();
}

void TSVGBaselineShiftLength::Clear() {
  TSVGStylePropertyLength::Clear();
  FShift = bsBaseline;
}

void TSVGBaselineShiftLength::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TSVGBaselineShiftLength*>(source)) FShift = src->FShift;
  TSVGStylePropertyLength::Assign(source);
}

TSVGLength* TSVGBaselineShiftLength::Clone() const {
  auto* l = new TSVGBaselineShiftLength(FStyleProperty);
  l->CopyFrom(*this);
  l->FInherited = GetParentValue();
  l->FShift = FShift;
  return l;
}

TSVGBaselineShift TSVGBaselineShiftLength::GetShift() const {
  if (auto* parent = dynamic_cast<TSVGBaselineShiftLength*>(InheritedParent())) return parent->GetShift();
  return FShift;
}

void TSVGBaselineShiftLength::SetShift(TSVGBaselineShift value) {
  if (value == FShift && !(GetParentValue() && value != GetShift())) return;
  FShift = value;
  SetParentValue(false);
  Changed();
}

// ---- TSVGLengths ---------------------------------------------------------------------------------------

int TSVGLengths::Add(TSVGLength* item) {
  // Returns the index of the appended item.
  FItems.emplace_back(item);
  return Count() - 1;
}

// No range check: index must be in 0..Count()-1.
void TSVGLengths::Delete(int index) { FItems.erase(FItems.begin() + index); }

// Fills dest when given, clearing it first, or else a new list. Each item copies itself through
// its own Clone, so subclasses keep their type.
TSVGLengths* TSVGLengths::Clone(TSVGLengths* dest) const {
  TSVGLengths* d = dest ? dest : new TSVGLengths();
  d->Clear();
  for (const auto& item : FItems) d->Add(item->Clone());
  return d;
}

// ---- TSVGStylePropertiesSet ------------------------------------------------------------------------------

void TSVGStylePropertiesSet::SetValue(const TSVGStyleProperties& value) {
  if (value == FValue) return;
  FValue = value;
  if (OnChange) OnChange(this);
}

void TSVGStylePropertiesSet::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TSVGStylePropertiesSet*>(source)) {
    SetValue(src->FValue);
    return;
  }
  TVQPersistent::Assign(source);
}

// Out-of-range indexes read as false and are ignored by SetProperty.
bool TSVGStylePropertiesSet::GetProperty(int index) const {
  return index >= 0 && index < kSVGStylePropertyCount && FValue.test(static_cast<std::size_t>(index));
}

void TSVGStylePropertiesSet::SetProperty(int index, bool value) {
  if (index < 0 || index >= kSVGStylePropertyCount || GetProperty(index) == value) return;
  FValue.set(static_cast<std::size_t>(index), value);
  if (OnChange) OnChange(this);
}

// Identifiers of the set bits in index order: fill and stroke give "ipFill, ipStroke".
UString TSVGStylePropertiesSet::ToString() const {
  UString s;
  for (int i = 0; i < kSVGStylePropertyCount; ++i) {
    if (!FValue.test(static_cast<std::size_t>(i))) continue;
    if (!s.empty()) s += u", ";
    s += UString(SVGStylePropertyIdentifiers[static_cast<std::size_t>(i)]);
  }
  return s;
}

// Splits on commas, trims each piece and sets the matching bit. Unknown pieces and ipNone (the
// search starts at 1) are ignored. Looping while start <= size also checks the piece after the
// last comma, and start = size + 1 ends the loop. The whole set is replaced in one SetValue.
void TSVGStylePropertiesSet::FromString(const UString& aValue) {
  TSVGStyleProperties set;
  std::size_t start = 0;
  while (start <= aValue.size()) {
    std::size_t end = aValue.find(u',', start);
    if (end == UString::npos) end = aValue.size();
    const UString piece = Trim(aValue.substr(start, end - start));
    for (int i = 1; i < kSVGStylePropertyCount; ++i)
      if (piece == SVGStylePropertyIdentifiers[static_cast<std::size_t>(i)]) {
        set.set(static_cast<std::size_t>(i));
        break;
      }
    start = end + 1;
  }
  SetValue(set);
}

// ---- TSVGViewBox -----------------------------------------------------------------------------------------

TSVGViewBox::TSVGViewBox()
    : FX(std::make_unique<TSVGLength>()), FY(std::make_unique<TSVGLength>()), FWidth(std::make_unique<TSVGLength>()),
      FHeight(std::make_unique<TSVGLength>()) {
  for (TSVGLength* l : {FX.get(), FY.get(), FWidth.get(), FHeight.get()})
    l->OnChange = [this](TObject* s) { LengthChanged(s); };
}

TSVGViewBox::~TSVGViewBox() {
  for (TSVGLength* l : {FX.get(), FY.get(), FWidth.get(), FHeight.get()}) l->OnChange = nullptr;
}

// Outside an update each length change notifies; inside one it is held back.
void TSVGViewBox::LengthChanged(TObject*) {
  if (FUpdateCount == 0) Changed();
}

// Every notification through here marks the box as specified.
void TSVGViewBox::Changed() {
  FSpecified = true;
  if (OnChange) OnChange(this);
}

// Notifies once, when the outermost update ends; a call at count 0 does nothing.
void TSVGViewBox::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

// Like EndUpdate, but FSpecified takes the given flag instead of becoming true.
void TSVGViewBox::FinishUpdate(bool specified) {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount != 0) return;
  FSpecified = specified;
  if (OnChange) OnChange(this);
}

// On both paths the update count drops and the box ends unspecified with one notification, even
// when a length's Clear throws.
void TSVGViewBox::Clear() {
  BeginUpdate();
  try {
    FX->Clear();
    FY->Clear();
    FWidth->Clear();
    FHeight->Clear();
  } catch (...) {
    FinishUpdate(false);
    throw;
  }
  FinishUpdate(false);
}

void TSVGViewBox::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TSVGViewBox*>(source)) {
    BeginUpdate();
    FX->Assign(src->FX.get());
    FY->Assign(src->FY.get());
    FWidth->Assign(src->FWidth.get());
    FHeight->Assign(src->FHeight.get());
    // The target takes the source's specified flag.
    FinishUpdate(src->FSpecified);
    return;
  }
  TVQPersistent::Assign(source);
}

// Width is the distance from X, so a right edge left of X also gives a positive width: X 10 and
// right 4 give 6.
void TSVGViewBox::SetRight(float v) { FWidth->SetValue(std::fabs(v - FX->GetValue())); }
void TSVGViewBox::SetBottom(float v) { FHeight->SetValue(std::fabs(v - FY->GetValue())); }

// One notification at EndUpdate, which marks the box as specified; no absolute value is taken
// here.
void TSVGViewBox::SetRect(const TRectF& r) {
  BeginUpdate();
  FX->SetValue(r.Left);
  FY->SetValue(r.Top);
  FWidth->SetValue(r.Right - r.Left);
  FHeight->SetValue(r.Bottom - r.Top);
  EndUpdate();
}

void TSVGViewBox::SetOnUnitFactors(const TSVGUnitFactorsEvent& handler) {
  for (TSVGLength* l : {FX.get(), FY.get(), FWidth.get(), FHeight.get()}) l->OnUnitFactors = handler;
}

// "x y width height" separated by spaces, each with the same format and range.
UString TSVGViewBox::ToString(const UString& formatStr, float max, float min) const {
  return FX->ToString(formatStr, max, min) + u" " + FY->ToString(formatStr, max, min) + u" " +
         FWidth->ToString(formatStr, max, min) + u" " + FHeight->ToString(formatStr, max, min);
}
