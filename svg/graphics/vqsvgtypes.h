// The vocabulary of the SVG document engine: keyword enumerations and their texts, the
// CSS property table with initial values, element names, unit suffixes and factors, and
// the value objects every graphic element owns (paints, font, lengths, aspect ratio,
// view box and the property-flag set).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/classes.h"
#include "platform/exceptions.h"
#include "platform/ustring.h"
#include "svg/graphics/vqgdippaint.h"
#include "svg/graphics/vqgraphics.h"
#include "svg/graphics/vqpersistent.h"

// ---- Enumerations ------------------------------------------------------------------------------

enum TSVGAlign { saNone, saXMinYMin, saXMidYMin, saXMaxYMin, saXMinYMid, saXMidYMid, saXMaxYMid, saXMinYMax, saXMidYMax, saXMaxYMax };
// abNone is 0 and pairs with the empty text at index 0 of SVGAlignmentBaselineNames, so an unset
// value has no keyword; the other twelve follow the table entry for entry.
enum TSVGAlignmentBaseline {
  abNone, abAuto, abBaseline, abBeforeEdge, abTextBeforeEdge, abMiddle, abCentral, abAfterEdge, abTextAfterEdge,
  abIdeographic, abAlphabetic, abHanging, abMathematical
};
// Indexes SVGBaselineShiftNames, where bsSubscript and bsSuperscript are written "sub" and
// "super".
enum TSVGBaselineShift { bsNone, bsBaseline, bsSubscript, bsSuperscript, bsPercentage, bsLength };
// The order here is matched entry for entry by SVGDominantBaselineNames (13 each), so a new member
// needs its text at the same position there.
enum TSVGDominantBaseline {
  dbNone, dbAuto, dbUseScript, dbNoChange, dbResetSize, dbIdeographic, dbAlphabetic, dbHanging, dbMathematical,
  dbCentral, dbMiddle, dbTextAfterEdge, dbTextBeforeEdge
};
enum TSVGTextPathMethod { tpmNone, tpmAlign, tpmStretch };
enum TSVGTextPathSpacing { tpsNone, tpsExact, tpsAuto };
enum TSVGColorInterpolation { sciNone, sciAuto, sciSRGB, sciLinearRGB };
enum TSVGColorRendering { clrnNone, clrnAuto, clrnOptimizeSpeed, clrnOptimizeQuality };
enum TSVGShapeRendering { srnNone, srnAuto, srnOptimizeSpeed, srnCrispEdges, srnGeometricPrecision };
enum TSVGTextRendering { txrnNone, txrnAuto, txrnOptimizeSpeed, txrnOptimizeLegibility, txrnGeometricPrecision };
enum TSVGDirection { dirNone, dirLeftToRight, dirRightToLeft };
// Paired by position with "lr-tb", "rl-tb", "tb-rl", "lr", "rl" and "tb" in SVGWritingModeNames,
// after the empty text for wmNone.
enum TSVGWritingMode {
  wmNone, wmLeftRight_TopBottom, wmRightLeft_TopBottom, wmTopBottom_RightLeft, wmLeftRight, wmRightLeft, wmTopBottom
};
// The vertical set has an ovAuto step that the horizontal set lacks, so the same angle has
// different indexes: ov90Deg is 3 but oh90Deg is 2.
enum TSVGGlyphOrientationVertical { ovNone, ovAuto, ov0Deg, ov90Deg, ov180Deg, ov270Deg };
enum TSVGGlyphOrientationHorizontal { ohNone, oh0Deg, oh90Deg, oh180Deg, oh270Deg };
// Unlike most enumerations here, peNone maps to the real keyword "none" at index 0 of
// SVGPointerEventsNames rather than to an empty text.
enum TSVGPointerEvents { peNone, peVisiblePainted, peVisibleFill, peVisibleStroke, peVisible, pePainted, peFill, peStroke, peAll };
// fwNormal to fwLighter are the keyword weights and fw100 to fw900 the nine numeric ones; all 14
// members index SVGFontWeightNames, whose numeric entries are the texts "100" to "900".
enum TSVGFontWeight { fwNone, fwNormal, fwBold, fwBolder, fwLighter, fw100, fw200, fw300, fw400, fw500, fw600, fw700, fw800, fw900 };
enum TSVGFontVariant { fvNone, fvNormal, fvSmallCaps, fvUpperCase, fvLowerCase, fvTitleCase };
// No None member: staCenter is 0, so a zero-initialised value means centre;
// SVGTextAlignAnchorNames maps the three values to "middle", "start" and "end".
enum TSVGTextAlign { staCenter, staLeading, staTrailing };
enum TSVGCoordinateSystemUnit { csuNone, csuObjectBoundingBox, csuUserSpaceOnUse };
enum TSVGGradientSpread { gsNone, gsPad, gsReflect, gsRepeat };
enum TSVGFillRule { frNone, frNonZero, frEvenOdd };
enum TSVGVectorEffect { veNone, veNonScalingStroke };
enum TSVGMarkerUnit { muNone, muStrokeWidth, muUserSpaceOnUse };
// Indexes SVGUnitNames and every TSVGUnitFactors table; suNone and suPixels both write a bare
// number, and suFontSize, suFontXHeight and suPercent are written "em", "ex" and "%".
enum TSVGUnit { suNone, suPixels, suPoints, suPicas, suMillimeters, suCentimeters, suInches, suFontSize, suFontXHeight, suPercent };
// Each value indexes SVGSelectorTokenTexts; sttNone and sttString have empty texts,
// sttHasDescendant is a single blank and sttLanguage the word "lang".
enum TSVGSelectorTokenType {
  sttNone, sttString, sttHasAttribute, sttPrefixMatch, sttSuffixMatch, sttSubstringMatch, sttExactMatch, sttDashMatch,
  sttContainsWord, sttIDHashChar, sttUniversalChar, sttColonChar, sttClassChar, sttHasDescendant, sttHasChild,
  sttHasFollower, sttLanguage
};
// 73 members from etNone to etForeignObject; kSVGElementTypeCount and the size of SVGElementNames
// depend on this count, so a new member means raising the constant and extending the table
// together.
enum TSVGElementType {
  etNone, etDoc, etGroup, etImage, etDefs, etUse, etCircle, etEllipse, etRectangle, etLine, etPolyline, etPolygon,
  etPath, etText, etSwitch, etDesc, etTitle, etStyle, etTSpan, etTextPath, etTRef, etClipPath, etLinearGradient,
  etRadialGradient, etGradientStop, etMarker, etMetadata, etScript, etComment, etSymbol, etPattern, etALink, etView,
  etFont, etGlyph, etMissingGlyph, etHKern, etVKern, etFontFace, etFontFaceSrc, etFontFaceURI, etFontFaceFormat,
  etFontFaceName, etAltGlyph, etAltGlyphDef, etAltGlyphItem, etGlyphRef, etAnimate, etAnimateSet, etAnimateMotion,
  etAnimateColor, etAnimateTransform, etFilter, etFEDistantLight, etFEPointLight, etFESpotLight, etFEBlend,
  etFEColorMatrix, etFEComponentTransfer, etFEComposite, etFEConvolveMatrix, etFEDiffuseLighting,
  etFEDisplacementMap, etFEFlood, etFEGaussianBlur, etFEImage, etFEMerge, etFEMorphology, etFEOffset,
  etFESpecularLighting, etFETile, etFETurbulence, etForeignObject
};
// 55 members with ipNone at position 0; a member's value is its bit position in
// TSVGStyleProperties and its index into the name, initial-value and identifier tables.
enum TSVGStyleProperty {
  ipNone, ipAlignmentBaseline, ipBaselineShift, ipClip, ipClipPath, ipClipRule, ipColor, ipColorInterpolation,
  ipColorRendering, ipCursor, ipDirection, ipDisplay, ipDominantBaseline, ipEnableBackground, ipFill, ipFillOpacity,
  ipFillRule, ipFilter, ipFloodColor, ipFloodOpacity, ipFont, ipFontFamily, ipFontSize, ipFontStyle, ipFontVariant,
  ipFontWeight, ipGlyphOrientationHorizontal, ipGlyphOrientationVertical, ipKerning, ipLetterSpacing, ipMarker,
  ipMarkerEnd, ipMarkerMid, ipMarkerStart, ipOpacity, ipOverflow, ipPointerEvents, ipShapeRendering, ipStopColor,
  ipStopOpacity, ipStroke, ipStrokeDasharray, ipStrokeDashOffset, ipStrokeLinecap, ipStrokeLineJoin,
  ipStrokeMiterLimit, ipStrokeOpacity, ipStrokeWidth, ipTextAnchor, ipTextDecoration, ipTextRendering,
  ipVectorEffect, ipVisibility, ipWordSpacing, ipWritingMode
};
// Six members, matching the width of TSVGFindOptions; each value is a bit position in that set.
enum TSVGFindOption { foFindHiddenElements, foFindGroups, foFindNoRecursion, foUseBoundingBox, foFindNonFilled, foFindDisabled };
// Eleven members, matching the width of TSVGOptions; each value is a bit position in that set.
enum TSVGOption {
  soSkipUnknownXML, soUseLocaleForLanguage, soEnforceUniqueID, soApplyClipping, soCompactExport, soExportUnknownXML,
  soExportDisabled, soExportOptimizedBinaryStyleProperties, soFMXRadialGradientPatch, soUseFillText,
  soNoOptimizeFillSimpleText
};
enum TSVGImageWrapMode { iwOriginal, iwFit, iwStretch, iwTile, iwCenter };
// Bit positions in TExtendedFontStyles: overline alone is the value 1, blink alone 2, both 3.
enum TExtendedFontStyle { fsOverline, fsBlink };

// Must equal the member count of TSVGElementType, since the element-type bitset and the element
// tables take their size from it.
constexpr int kSVGElementTypeCount = 73;
// Must equal the member count of TSVGStyleProperty, ipNone included, for the property bitset and
// the three property tables.
constexpr int kSVGStylePropertyCount = 55;

using TSVGStyleProperties = std::bitset<kSVGStylePropertyCount>;
using TSVGElementTypes = std::bitset<kSVGElementTypeCount>;
using TSVGOptions = std::bitset<11>;
using TSVGFindOptions = std::bitset<6>;
using TExtendedFontStyles = std::uint8_t;  // bit n = TExtendedFontStyle n
using TSVGUnits = std::vector<TSVGUnit>;
using TSVGUnitFactors = std::array<float, 10>;  // pixels per unit, by TSVGUnit

// Each listed value sets its own bit; an empty list gives an empty set and a repeated member is
// simply set again. Every TSVGElementType member is below the bitset's size, so std::bitset::set
// never throws std::out_of_range here.
inline TSVGElementTypes SVGElementTypes(std::initializer_list<TSVGElementType> types) {
  TSVGElementTypes set;
  for (TSVGElementType t : types) set.set(t);
  return set;
}
// As SVGElementTypes, for style properties; for example {ipFill, ipStroke} sets bits 14 and 40.
inline TSVGStyleProperties SVGStyleProperties(std::initializer_list<TSVGStyleProperty> props) {
  TSVGStyleProperties set;
  for (TSVGStyleProperty p : props) set.set(p);
  return set;
}

// ---- Keyword tables ----------------------------------------------------------------------------

using SVGText = std::u16string_view;

// Index 0 is the real keyword "none", so saNone writes "none" and every TSVGAlign value has a
// text.
inline constexpr std::array<SVGText, 10> SVGAlignNames = {u"none", u"xMinYMin", u"xMidYMin", u"xMaxYMin", u"xMinYMid",
                                                          u"xMidYMid", u"xMaxYMid", u"xMinYMax", u"xMidYMax", u"xMaxYMax"};
// Like most tables below, index 0 holds an empty text for the enumeration's None member, so
// writing the text at an enumerator's index gives nothing for an unset value.
inline constexpr std::array<SVGText, 13> SVGAlignmentBaselineNames = {
    u"", u"auto", u"baseline", u"before-edge", u"text-before-edge", u"middle", u"central", u"after-edge",
    u"text-after-edge", u"ideographic", u"alphabetic", u"hanging", u"mathematical"};
inline constexpr std::array<SVGText, 6> SVGBaselineShiftNames = {u"", u"baseline", u"sub", u"super", u"percentage", u"length"};
inline constexpr std::array<SVGText, 13> SVGDominantBaselineNames = {
    u"", u"auto", u"use-script", u"no-change", u"reset-size", u"ideographic", u"alphabetic", u"hanging",
    u"mathematical", u"central", u"middle", u"text-after-edge", u"text-before-edge"};
inline constexpr std::array<SVGText, 3> SVGTextPathMethodNames = {u"", u"align", u"stretch"};
inline constexpr std::array<SVGText, 3> SVGTextPathSpacingNames = {u"", u"exact", u"auto"};
inline constexpr std::array<SVGText, 4> SVGColorInterpolationNames = {u"", u"auto", u"sRGB", u"linearRGB"};
inline constexpr std::array<SVGText, 4> SVGColorRenderingNames = {u"", u"auto", u"optimizeSpeed", u"optimizeQuality"};
inline constexpr std::array<SVGText, 5> SVGShapeRenderingNames = {u"", u"auto", u"optimizeSpeed", u"crispEdges",
                                                                  u"geometricPrecision"};
inline constexpr std::array<SVGText, 5> SVGTextRenderingNames = {u"", u"auto", u"optimizeSpeed", u"optimizeLegibility",
                                                                 u"geometricPrecision"};
inline constexpr std::array<SVGText, 3> SVGDirectionNames = {u"", u"ltr", u"rtl"};
inline constexpr std::array<SVGText, 7> SVGWritingModeNames = {u"", u"lr-tb", u"rl-tb", u"tb-rl", u"lr", u"rl", u"tb"};
inline constexpr std::array<SVGText, 6> SVGGlyphOrientationVerticalNames = {u"", u"auto", u"0deg", u"90deg", u"180deg", u"270deg"};
inline constexpr std::array<SVGText, 5> SVGGlyphOrientationHorizontalNames = {u"", u"0deg", u"90deg", u"180deg", u"270deg"};
// No enumeration; a name's position also indexes CursorKeywordIds (17 entries each), where
// opposite resize directions such as e-resize and w-resize share one id.
inline constexpr std::array<SVGText, 17> SVGCursorNames = {
    u"", u"auto", u"crosshair", u"default", u"pointer", u"move", u"e-resize", u"ne-resize", u"nw-resize",
    u"n-resize", u"se-resize", u"sw-resize", u"s-resize", u"w-resize", u"text", u"wait", u"help"};
inline constexpr std::array<SVGText, 9> SVGPointerEventsNames = {u"none", u"visiblePainted", u"visibleFill",
                                                                 u"visibleStroke", u"visible", u"painted",
                                                                 u"fill", u"stroke", u"all"};
inline constexpr std::array<SVGText, 6> SVGGenericFontFamilyNames = {u"", u"serif", u"sans-serif", u"cursive", u"fantasy", u"monospace"};
// Positions match FontSizeKeywordSizes: index 0 (no keyword) and "medium" both give 12, "small" 12
// / 1.2 = 10, "xx-small" 12 / 1.728 ≈ 6.944 and "xx-large" 12 × 1.728 = 20.736.
inline constexpr std::array<SVGText, 8> SVGFontSizeNames = {u"", u"xx-small", u"x-small", u"small", u"medium", u"large", u"x-large", u"xx-large"};
inline constexpr std::array<SVGText, 14> SVGFontWeightNames = {u"", u"normal", u"bold", u"bolder", u"lighter", u"100", u"200",
                                                               u"300", u"400", u"500", u"600", u"700", u"800", u"900"};
inline constexpr std::array<SVGText, 6> SVGFontVariantNames = {u"", u"normal", u"small-caps", u"uppercase", u"lowercase", u"titlecase"};
inline constexpr std::array<SVGText, 4> SVGFontStyleNames = {u"", u"normal", u"italic", u"oblique"};
// This table has an empty index 0, while SVGTextAlignAnchorNames begins with "middle" for
// staCenter, so the two are not interchangeable even though they share keywords.
inline constexpr std::array<SVGText, 4> SVGTextAnchorNames = {u"", u"start", u"middle", u"end"};
inline constexpr std::array<SVGText, 3> SVGTextAlignAnchorNames = {u"middle", u"start", u"end"};
inline constexpr std::array<SVGText, 5> SVGTextDecorationNames = {u"", u"underline", u"overline", u"line-through", u"blink"};
inline constexpr std::array<SVGText, 3> SVGCoordinateSystemUnitNames = {u"", u"objectBoundingBox", u"userSpaceOnUse"};
inline constexpr std::array<SVGText, 4> SVGGradientSpreadNames = {u"", u"pad", u"reflect", u"repeat"};
inline constexpr std::array<SVGText, 3> SVGFillRuleNames = {u"", u"nonzero", u"evenodd"};
inline constexpr std::array<SVGText, 2> SVGVectorEffectNames = {u"", u"non-scaling-stroke"};
inline constexpr std::array<SVGText, 3> SVGMarkerUnitNames = {u"", u"strokeWidth", u"userSpaceOnUse"};
// The index is a bool: false writes "hidden", true "visible".
inline constexpr std::array<SVGText, 2> SVGOverflowNames = {u"hidden", u"visible"};              // by Boolean
// The index is a bool: false writes "accumulate", true "new".
inline constexpr std::array<SVGText, 2> SVGEnableBackgroundNames = {u"accumulate", u"new"};      // by Boolean
// Each suffix has its pixels per unit at the same index of a TSVGUnitFactors table; with
// DefaultSVGUnitFactors 2 in is 2 × 96 = 192 px, 1 pc is 12 pt = 12 × 1.333 = 15.996 px, and em,
// ex and % carry the factor 1.
inline constexpr std::array<SVGText, 10> SVGUnitNames = {u"", u"px", u"pt", u"pc", u"mm", u"cm", u"in", u"em", u"ex", u"%"};
// One text per TSVGSelectorTokenType in enumeration order; for example sttDashMatch is "|=",
// sttContainsWord "~=" and sttHasChild ">".
inline constexpr std::array<SVGText, 17> SVGSelectorTokenTexts = {u"", u"", u"[", u"^=", u"$=", u"*=", u"=", u"|=", u"~=",
                                                                  u"#", u"*", u":", u".", u" ", u">", u"+", u"lang"};

// Platform cursor ids by position in SVGCursorNames (none, default, cross, default, hand point,
// drag, size WE, size NESW, size NWSE, size NS, size NWSE, size NESW, size NS, size WE, I-beam,
// hourglass, help).
inline constexpr std::array<std::int16_t, 17> CursorKeywordIds = {-1, 0, -3, 0, -21, -12, -9, -6, -8, -7, -8, -6, -7, -9, -4, -11, -20};
// Sizes by position in SVGFontSizeNames: "medium" is 12, each step a factor 1.2.
inline constexpr std::array<float, 8> FontSizeKeywordSizes = {12.0f, 6.944445f, 8.333333f, 10.0f, 12.0f, 14.4f, 17.28f, 20.736f};
// Pixels per unit when the owner supplies no table of its own.
inline constexpr TSVGUnitFactors DefaultSVGUnitFactors = {1.0f, 1.0f, 1.333f, 15.996f, 3.78f, 37.8f, 96.0f, 1.0f, 1.0f, 1.0f};

// Sized by kSVGElementTypeCount, so it holds one text per TSVGElementType, indexed by the
// enumerator.
extern const std::array<SVGText, kSVGElementTypeCount> SVGElementNames;
// Indexed by TSVGStyleProperty like the initial-value table below, so a property's name and its
// initial value share one position.
extern const std::array<SVGText, kSVGStylePropertyCount> SVGStylePropertyNames;
extern const std::array<SVGText, kSVGStylePropertyCount> SVGStylePropertyInitialValues;
// The identifiers of TSVGStyleProperty ("ipFill"), used by the text form of a property set.
extern const std::array<SVGText, kSVGStylePropertyCount> SVGStylePropertyIdentifiers;
// Parallel arrays of 44 entries: the flag at a position in SVGFeatureSupported belongs to the
// feature name at the same position.
extern const std::array<SVGText, 44> SVGFeatureNames;
extern const std::array<bool, 44> SVGFeatureSupported;

// Element-type bitsets indexed by TSVGElementType, for membership tests with test(type).
extern const TSVGElementTypes SVGDescriptiveElements;
extern const TSVGElementTypes SVGShapeElements;
extern const TSVGElementTypes SVGStructuralElements;
extern const TSVGElementTypes SVGGradientElements;
extern const TSVGElementTypes SVGUnsupportedElements;

// ---- Records, events and the engine's exception --------------------------------------------------

struct TSVGSelectorToken {
  // A default-constructed token has type sttNone and an empty Value.
  TSVGSelectorTokenType TokenType = sttNone;
  UString Value;
  // Aggregate initialisation in field order: the type first, then the value.
  static TSVGSelectorToken Create(TSVGSelectorTokenType aTokenType, const UString& aValue) { return {aTokenType, aValue}; }
};
using TSVGSelectorTokens = std::vector<TSVGSelectorToken>;

// Declared ahead so the event types below can name the length classes, which are defined further
// down.
class TSVGLength;
class TSVGStylePropertyLength;

using TSVGIsInheritedEvent = std::function<void(TObject* sender, TSVGStyleProperty aProperty, bool& isInherited)>;
using TSVGUnitFactorsEvent = std::function<void(TObject* sender, TSVGUnitFactors& unitFactors)>;
using TSVGLengthRangeEvent = std::function<void(TSVGLength* sender, float& min, float& max, bool& doRange)>;
using TSVGLengthGetInheritedEvent = std::function<void(TSVGStylePropertyLength* sender, bool& isInherited)>;
using TSVGLengthSetInheritedEvent = std::function<void(TSVGStylePropertyLength* sender, bool isInherited)>;
using TSVGLengthParentEvent = std::function<void(TSVGStylePropertyLength* sender, TSVGStylePropertyLength*& parent)>;

QVT_EXCEPTION_CLASS(ESVGException, Exception)

// Implemented by the viewer controls and kept in a document's viewer list.
class ISVGViewer {
 public:
  // Virtual so a viewer deleted through this interface runs the implementing class's destructor.
  virtual ~ISVGViewer() = default;
  // The control that implements the interface.
  virtual TObject* GetViewerComponent() = 0;
  // The document of the component (the sender) changed.
  virtual void SVGDocumentChanged(TObject* sender) = 0;
  // The component (the sender) is being freed; the viewer lets go of it.
  virtual void SVGDocumentFreed(TObject* sender) = 0;
};

// ---- Formatting and dash-array reading shared with the document engine -----------------------

// The value in the number format (a picture such as "0.###"), then the unit's suffix; no
// suffix for suNone and suPixels.
UString FormatSVGLength(TSVGUnit unit, const UString& numberFormat, float value);
// As FormatSVGLength; with the percent flag the value V first becomes Min + (Max - Min) * V.
UString FormatSVGValue(bool isPercent, TSVGUnit unit, const UString& numberFormat, float max, float min, float value);
// Reads a stroke-dasharray list: one pixel value, unit and percent flag per piece; an odd
// count of values is doubled (the unit and flag arrays keep the count of the pieces).
void ParseDashArray(const UString& text, std::vector<bool>& percentFlags, TSVGUnits& units, std::vector<float>& values,
                    float max, float min, const TSVGUnitFactors& factors);

// ---- Paints ------------------------------------------------------------------------------------

class TSVGBrush : public TVQGPBrush {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  // The default kind and colour become DefaultKind and DefaultColor; IsColorStored and
  // IsKindStored compare against them, and CreateNew passes them on so a new object made from this
  // one has the same defaults.
  TSVGBrush(TVQGPCanvas* canvas, TVQGPBrushKind ADefaultKind, TVQGPColor ADefaultColor);
  UString ClassName() const override { return u"TSVGBrush"; }
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TSVGBrush(AOwner, DefaultKind, DefaultColor); }

  void Clear();
  void Assign(const TObject* source) override;
  void SetKind(TVQGPBrushKind value);
  float GetOpacity() const { return FOpacity; }
  void SetOpacity(float value);
  float GetDefaultOpacity() const { return FDefaultOpacity; }
  void SetDefaultOpacity(float value);
  const UString& GetURI() const { return FURI; }
  void SetURI(const UString& value);
  // Puts the opacity into the colour's alpha byte.
  void UpdateColorOpacity();

  bool ParentColor() const;
  bool ParentOpacity() const;
  // A colour is stored only when it differs from the default and is not inherited, so both an
  // unchanged colour and one taken from the parent are left out.
  bool IsColorStored() const { return GetColor() != DefaultColor && !ParentColor(); }
  // The kind test also asks ParentColor, so an inherited paint leaves out its kind as well as its
  // colour.
  bool IsKindStored() const { return GetKind() != DefaultKind && !ParentColor(); }
  // FOpacity and FDefaultOpacity both start at 1, so a new brush stores no opacity until one of
  // them changes.
  bool IsOpacityStored() const { return FOpacity != FDefaultOpacity && !ParentOpacity(); }

  // The handler receives the brush as sender and one style property, and answers through the
  // isInherited reference.
  TSVGIsInheritedEvent OnIsInherited;

 private:
  float FOpacity = 1;
  UString FURI;
  float FDefaultOpacity = 1;
};

class TSVGPen : public TVQGPPen {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  // As for TSVGBrush, the defaults become DefaultKind and DefaultColor, and CreateNew reuses them.
  TSVGPen(TVQGPCanvas* canvas, TVQGPBrushKind ADefaultKind, TVQGPColor ADefaultColor);
  // Declared out of line because FSVGDashOffset owns a TSVGLength, which is still incomplete at
  // this point of the header; std::unique_ptr needs the complete type where the destructor is
  // defined.
  ~TSVGPen() override;
  UString ClassName() const override { return u"TSVGPen"; }
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TSVGPen(AOwner, DefaultKind, DefaultColor); }

  void Clear();
  void Assign(const TObject* source) override;
  void SetKind(TVQGPBrushKind value);
  float GetOpacity() const { return FOpacity; }
  void SetOpacity(float value);
  float GetDefaultOpacity() const { return FDefaultOpacity; }
  void SetDefaultOpacity(float value);
  const UString& GetURI() const { return FURI; }
  void SetURI(const UString& value);
  void UpdateColorOpacity();

  bool GetThicknessIsPercent() const { return FThicknessIsPercent; }
  void SetThicknessIsPercent(bool value) { FThicknessIsPercent = value; }
  TSVGUnit GetThicknessPreferredUnit() const { return FThicknessPreferredUnit; }
  void SetThicknessPreferredUnit(TSVGUnit value) { FThicknessPreferredUnit = value; }
  // One flag per dash-array piece, parallel to GetDashArrayPreferredUnits, the same shape
  // ParseDashArray fills; for "5,3,2" that is three flags and three units while the value list
  // holds six numbers.
  const std::vector<bool>& GetDashArrayIsPercent() const { return FDashArrayIsPercent; }
  void SetDashArrayIsPercent(const std::vector<bool>& value) { FDashArrayIsPercent = value; }
  const TSVGUnits& GetDashArrayPreferredUnits() const { return FDashArrayPreferredUnits; }
  void SetDashArrayPreferredUnits(const TSVGUnits& value) { FDashArrayPreferredUnits = value; }
  // Returns the owned dash offset without passing ownership; the pen keeps the object in
  // FSVGDashOffset.
  TSVGLength* GetSVGDashOffset() const { return FSVGDashOffset.get(); }
  void SetSVGDashOffset(const TSVGLength* value);

  TSVGUnitFactors GetUnitFactors() const;
  // The stroke-dasharray text of the pen's dash style.
  UString GetDashArray() const;
  UString GetCustomDashArray() const;
  void SetCustomDashArray(const UString& value);

  // Each Parent query passes one stroke property to AskInherited: stroke, stroke-opacity,
  // stroke-dasharray, dash offset, linecap, linejoin, miter limit and width.
  bool ParentColor() const { return AskInherited(ipStroke); }
  bool ParentOpacity() const { return AskInherited(ipStrokeOpacity); }
  bool ParentDasharray() const { return AskInherited(ipStrokeDasharray); }
  bool ParentDashOffset() const { return AskInherited(ipStrokeDashOffset); }
  bool ParentLinecap() const { return AskInherited(ipStrokeLinecap); }
  bool ParentLineJoin() const { return AskInherited(ipStrokeLineJoin); }
  bool ParentMiterLimit() const { return AskInherited(ipStrokeMiterLimit); }
  bool ParentThickness() const { return AskInherited(ipStrokeWidth); }
  bool IsOpacityStored() const { return FOpacity != FDefaultOpacity && !ParentOpacity(); }
  // A thickness of 1 and a miter limit of 4 count as unchanged and are not stored, and neither is
  // a value inherited from the parent.
  bool IsThicknessStored() const { return GetThickness() != 1 && !ParentThickness(); }
  bool IsMiterLimitStored() const { return GetMiterLimit() != 4 && !ParentMiterLimit(); }

  // The handler receives a factors table by reference, through which the owner can give its own
  // pixels per unit.
  TSVGUnitFactorsEvent OnUnitFactors;
  TSVGIsInheritedEvent OnIsInherited;

 private:
  bool AskInherited(TSVGStyleProperty p) const;
  float FOpacity = 1;
  float FDefaultOpacity = 1;
  UString FURI;
  bool FThicknessIsPercent = false;
  TSVGUnit FThicknessPreferredUnit = suNone;
  std::vector<bool> FDashArrayIsPercent;
  TSVGUnits FDashArrayPreferredUnits;
  std::unique_ptr<TSVGLength> FSVGDashOffset;
};

// ---- Font --------------------------------------------------------------------------------------

class TSVGFont : public TVQGPFont {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  // The owner defaults to nullptr, so a font can be made without a canvas; CreateNew passes on the
  // owner it is given.
  explicit TSVGFont(TVQGPCanvas* AOwner = nullptr);
  ~TSVGFont() override;
  UString ClassName() const override { return u"TSVGFont"; }
  TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const override { return new TSVGFont(AOwner); }

  void Clear();
  void Assign(const TObject* source) override;
  // From a platform font description: the weight follows its bold style.
  void AssignVcl(const UString& name, TFontStyles style, int size, TFontQuality quality);

  // A bit set over TExtendedFontStyle: bit 0 is overline and bit 1 blink, so the value 3 means
  // both.
  TExtendedFontStyles GetExtendStyles() const { return FExtendStyles; }
  void SetExtendStyles(TExtendedFontStyles value);
  TSVGUnit GetSizePreferredUnit() const { return FSizePreferredUnit; }
  void SetSizePreferredUnit(TSVGUnit value) { FSizePreferredUnit = value; }
  // The families in preference order; any change picks the font's name anew.
  TStringList* GetFamilies() const { return FFamilies.get(); }
  void SetFamilies(const TStringList* value);
  TSVGFontVariant GetFontVariant() const { return FFontVariant; }
  void SetFontVariant(TSVGFontVariant value);
  TSVGFontWeight GetWeight() const { return FWeight; }
  void SetWeight(TSVGFontWeight value);
  // The families joined by ", "; a family with a blank is put in single quotes.
  UString FamiliesToString() const;

  // Each Parent query passes one property to AskInherited: family, variant, size, style, weight,
  // and text-decoration for the decorated state.
  bool ParentFamily() const { return AskInherited(ipFontFamily); }
  bool ParentFontVariant() const { return AskInherited(ipFontVariant); }
  bool ParentSize() const { return AskInherited(ipFontSize); }
  bool ParentStyle() const { return AskInherited(ipFontStyle); }
  bool ParentDecorated() const { return AskInherited(ipTextDecoration); }
  bool ParentWeight() const { return AskInherited(ipFontWeight); }

  TSVGIsInheritedEvent OnIsInherited;

 private:
  bool AskInherited(TSVGStyleProperty p) const;
  void FamiliesChanged();
  // A new font has no extended styles, no preferred size unit, the normal variant and the normal
  // weight.
  TExtendedFontStyles FExtendStyles = 0;
  TSVGUnit FSizePreferredUnit = suNone;
  // Owned by the font; GetFamilies hands out the pointer without ownership.
  std::unique_ptr<TStringList> FFamilies;
  TSVGFontVariant FFontVariant = fvNormal;
  TSVGFontWeight FWeight = fwNormal;
};

// ---- preserveAspectRatio -------------------------------------------------------------------------

class TSVGPreserveAspectRatio : public TVQPersistent {
 public:
  // The defaults are kept apart from the current values, so DefaultAlign, DefaultDefer and
  // DefaultSlice report what the object was made with; with no arguments that is xMidYMid without
  // defer or slice.
  TSVGPreserveAspectRatio(TSVGAlign aDefaultAlign = saXMidYMid, bool aDefaultDefer = false, bool aDefaultSlice = false);
  UString ClassName() const override { return u"TSVGPreserveAspectRatio"; }
  void Clear();
  void Assign(const TObject* source) override;
  TSVGAlign GetAlign() const { return FAlign; }
  void SetAlign(TSVGAlign value);
  bool GetDefer() const { return FDefer; }
  void SetDefer(bool value);
  bool GetSlice() const { return FSlice; }
  void SetSlice(bool value);
  TSVGAlign DefaultAlign() const { return FDefaultAlign; }
  bool DefaultDefer() const { return FDefaultDefer; }
  bool DefaultSlice() const { return FDefaultSlice; }
  UString ToString(bool compact) const;

  TNotifyEvent OnChange;

 private:
  void Changed();
  TSVGAlign FAlign;
  bool FDefer;
  bool FSlice;
  TSVGAlign FDefaultAlign;
  bool FDefaultDefer;
  bool FDefaultSlice;
};

// ---- Lengths -------------------------------------------------------------------------------------

// A number as written with its unit; a percentage keeps its fraction (50 % is 0.5).
class TSVGLength : public TVQPersistent {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  // A default length is 0 with no unit, no percent flag and a default percent flag of false, so
  // none of the Is...Stored tests reports anything to store.
  TSVGLength() = default;
  TSVGLength(float aValue, bool aPercent, TSVGUnit vUnit);
  UString ClassName() const override { return u"TSVGLength"; }

  void Initialize(float aValue, bool aPercent, TSVGUnit vUnit);
  virtual void Clear();
  void Assign(const TObject* source) override;
  // A new length of the same class with the same values; the caller owns it.
  virtual TSVGLength* Clone() const;

  // The number as written in FUnit; a percentage holds its fraction, so 50 % reads back as 0.5.
  float GetRaw() const { return FRaw; }
  void SetRaw(float value);
  bool GetIsPercent() const { return FIsPercent; }
  void SetIsPercent(bool value);
  bool GetDefaultIsPercent() const { return FDefaultIsPercent; }
  void SetDefaultIsPercent(bool value) { FDefaultIsPercent = value; }
  // With the default factors, changing a length of 1 in (96 px) to suCentimeters leaves 96 / 37.8
  // ≈ 2.54 as the raw value.
  TSVGUnit GetUnit() const { return FUnit; }
  // A different unit converts the value so that the length keeps its size in pixels.
  void SetUnit(TSVGUnit value);

  TSVGUnitFactors GetUnitFactors() const;
  float GetPixels() const;
  void SetPixels(float value);
  // Virtual so the style-property subclasses can answer differently; the edges of TSVGViewBox are
  // read through it.
  virtual float GetValue() const;
  virtual void SetValue(float value);
  float GetAsUnit(TSVGUnit unit) const;
  void SetAsUnit(TSVGUnit unit, float value);
  float GetPercentValue(float max, float min) const;
  UString ToString(const UString& formatStr, float max, float min) const;
  // A raw value of 0, which every new length starts with, is not stored.
  bool IsRawStored() const { return FRaw != 0; }
  // suNone and suPixels both count as no unit, matching FormatSVGLength, which writes no suffix
  // for either.
  bool IsUnitStored() const { return FUnit != suNone && FUnit != suPixels; }
  // The percent flag is stored only when it differs from FDefaultIsPercent, so a length whose
  // default is percent stores nothing while it is one.
  bool IsPercentStored() const { return FIsPercent != FDefaultIsPercent; }

  TNotifyEvent OnChange;
  // The handler gets this length as sender and min, max and doRange by reference, through which
  // the owner can supply a range.
  TSVGLengthRangeEvent OnRange;
  // Lets the owner give its own factors table; DefaultSVGUnitFactors is the table for when it
  // gives none.
  TSVGUnitFactorsEvent OnUnitFactors;

 protected:
  void Changed();
  void CopyFrom(const TSVGLength& source);  // the values, without notification
  float FRaw = 0;
  TSVGUnit FUnit = suNone;
  bool FIsPercent = false;
  bool FDefaultIsPercent = false;
};

// The length of a style property that can be taken from the parent element.
class TSVGStylePropertyLength : public TSVGLength {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  // The property is fixed at construction and has no setter; handlers can read it from the sender
  // through StyleProperty().
  explicit TSVGStylePropertyLength(TSVGStyleProperty aStyleProperty) : FStyleProperty(aStyleProperty) {}
  UString ClassName() const override { return u"TSVGStylePropertyLength"; }
  void Clear() override;
  void Assign(const TObject* source) override;
  TSVGLength* Clone() const override;

  TSVGStyleProperty StyleProperty() const { return FStyleProperty; }
  bool GetParentValue() const;
  void SetParentValue(bool value);
  // The parent's length while inherited, else nil.
  TSVGStylePropertyLength* InheritedParent() const;
  float GetValue() const override;
  void SetValue(float value) override;

  // Each handler gets this length as sender; the get and parent handlers answer through reference
  // parameters, while the set handler is told the new flag.
  TSVGLengthGetInheritedEvent OnGetInherited;
  TSVGLengthSetInheritedEvent OnSetInherited;
  TSVGLengthParentEvent OnGetParent;

 protected:
  TSVGStyleProperty FStyleProperty;
  // Mutable so that const members can update the flag.
  mutable bool FInherited = false;
};

// Kerning, letter and word spacing: a length or "auto".
class TSVGStylePropertyAutoLength : public TSVGStylePropertyLength {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  using TSVGStylePropertyLength::TSVGStylePropertyLength;
  UString ClassName() const override { return u"TSVGStylePropertyAutoLength"; }
  void Clear() override;
  void Assign(const TObject* source) override;
  TSVGLength* Clone() const override;
  bool GetAutomatic() const;
  void SetAutomatic(bool value);

 private:
  // A new length of this kind starts as "auto".
  bool FAutomatic = true;
};

class TSVGBaselineShiftLength : public TSVGStylePropertyLength {
 public:
  // The binary object stream reads and writes the fields it streams directly.
  friend struct TSVGStreamAccess;
  using TSVGStylePropertyLength::TSVGStylePropertyLength;
  UString ClassName() const override { return u"TSVGBaselineShiftLength"; }
  void Clear() override;
  void Assign(const TObject* source) override;
  TSVGLength* Clone() const override;
  TSVGBaselineShift GetShift() const;
  void SetShift(TSVGBaselineShift value);

 private:
  // A new shift starts at bsBaseline, not at bsNone.
  TSVGBaselineShift FShift = bsBaseline;
};

// An owning list of lengths (the text positions x, y, dx, dy).
class TSVGLengths {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // at() checks the index, so one outside 0 to Count() - 1 throws std::out_of_range instead of
  // reading past the end; the returned pointer stays owned by the list.
  TSVGLength* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  TSVGLength* operator[](int index) const { return Items(index); }
  // After Add the list destroys the item when it is deleted or the list is cleared, so the caller
  // must not delete it.
  int Add(TSVGLength* item);  // takes ownership
  // Destroys the item, so any pointer obtained from Items for it is no longer valid.
  void Delete(int index);
  // Destroys every item, so all pointers obtained from Items become invalid.
  void Clear() { FItems.clear(); }
  // dest (or a new list when nil) emptied and filled with clones of the items in order.
  TSVGLengths* Clone(TSVGLengths* dest) const;

 private:
  std::vector<std::unique_ptr<TSVGLength>> FItems;
};

// ---- Property-flag set ---------------------------------------------------------------------------

class TSVGStylePropertiesSet : public TVQPersistent {
 public:
  UString ClassName() const override { return u"TSVGStylePropertiesSet"; }
  const TSVGStyleProperties& GetValue() const { return FValue; }
  void SetValue(const TSVGStyleProperties& value);
  void Assign(const TObject* source) override;
  // The index is a TSVGStyleProperty used as a bit position; GetFill and GetStroke are this call
  // with ipFill (14) and ipStroke (40).
  bool GetProperty(int index) const;
  void SetProperty(int index, bool value);
  bool GetFill() const { return GetProperty(ipFill); }
  void SetFill(bool value) { SetProperty(ipFill, value); }
  bool GetStroke() const { return GetProperty(ipStroke); }
  void SetStroke(bool value) { SetProperty(ipStroke, value); }
  // "ipFill, ipStroke"
  UString ToString() const;
  void FromString(const UString& aValue);

  TNotifyEvent OnChange;

 private:
  // One bit per TSVGStyleProperty, ipNone included, all clear in a new set.
  TSVGStyleProperties FValue;
};

// ---- View box ------------------------------------------------------------------------------------

class TSVGViewBox : public TVQPersistent {
 public:
  TSVGViewBox();
  ~TSVGViewBox() override;
  UString ClassName() const override { return u"TSVGViewBox"; }

  // Calls nest by counting in FUpdateCount, which starts at 0.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void Clear();
  void Assign(const TObject* source) override;

  TSVGLength* GetX() const { return FX.get(); }
  TSVGLength* GetY() const { return FY.get(); }
  TSVGLength* GetWidth() const { return FWidth.get(); }
  TSVGLength* GetHeight() const { return FHeight.get(); }
  // The owned length is kept and only assigned from v, so a pointer from GetX stays valid across
  // SetX; the same holds for Y, width and height.
  void SetX(const TSVGLength* v) { FX->Assign(v); }
  void SetY(const TSVGLength* v) { FY->Assign(v); }
  void SetWidth(const TSVGLength* v) { FWidth->Assign(v); }
  void SetHeight(const TSVGLength* v) { FHeight->Assign(v); }
  bool Specified() const { return FSpecified; }
  // Sets the flag alone, without change notification.
  void SetSpecified(bool value) { FSpecified = value; }

  // The edges use GetValue of the four lengths, not their pixel sizes.
  float GetLeft() const { return FX->GetValue(); }
  float GetTop() const { return FY->GetValue(); }
  // Right is x plus width, so x 10 and width 100 give 110; bottom is y plus height in the same
  // way.
  float GetRight() const { return FX->GetValue() + FWidth->GetValue(); }
  float GetBottom() const { return FY->GetValue() + FHeight->GetValue(); }
  void SetLeft(float v) { FX->SetValue(v); }
  void SetTop(float v) { FY->SetValue(v); }
  void SetRight(float v);
  void SetBottom(float v);
  // Built from left, top, right and bottom, so x 10 and width 100 give a rect running from 10 to
  // 110.
  TRectF GetRect() const { return {GetLeft(), GetTop(), GetRight(), GetBottom()}; }
  void SetRect(const TRectF& r);

  // Reads the handler of the X length only.
  const TSVGUnitFactorsEvent& GetOnUnitFactors() const { return FX->OnUnitFactors; }
  void SetOnUnitFactors(const TSVGUnitFactorsEvent& handler);
  // The factors likewise come from the X length alone.
  TSVGUnitFactors GetUnitFactors() const { return FX->GetUnitFactors(); }
  UString ToString(const UString& formatStr, float max, float min) const;

  TNotifyEvent OnChange;

 private:
  void LengthChanged(TObject* sender);
  void Changed();
  void FinishUpdate(bool specified);
  // All four lengths are owned for the box's whole life; the setters assign into them rather than
  // replacing them.
  std::unique_ptr<TSVGLength> FX, FY, FWidth, FHeight;
  // False in a new box until SetSpecified or the box's own code sets it.
  bool FSpecified = false;
  int FUpdateCount = 0;
};
