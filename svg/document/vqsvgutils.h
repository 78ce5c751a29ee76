// Attribute value parsers and formatters of the SVG document engine: numbers and number
// lists, lengths with units, colours, transform lists, angles, point lists, rectangles,
// view boxes, aspect ratios, dash arrays, font sizes, the keyword properties of the style
// store and the name lookups of the keyword tables. Every routine is a free function
// without state. Numbers are read and written with "." whatever the user's locale.
//
// Common rules: texts are trimmed first (characters up to U+0020) unless a routine says
// otherwise. Parsers with an `inherit` flag set it when the text is "inherit" (or when it
// was set and the text is empty) and then give their default without reading more.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/classes.h"
#include "platform/ustring.h"
#include "svg/graphics/vqgdippaint.h"
#include "svg/graphics/vqgraphics.h"
#include "svg/graphics/vqsvgtypes.h"
#include "svg/graphics/vqsvgtypesnumbers.h"

// What the attribute readers need of an XML element: the text of an attribute by name.
class IVQSVGAttributeSource {
 public:
  virtual ~IVQSVGAttributeSource() = default;
  // False when the element has no such attribute.
  virtual bool GetAttributeText(const UString& name, UString& value) const = 0;
};

// A named colour keyword and its ARGB value.
struct TSVGNamedColor {
  SVGText Name;
  std::uint32_t Color;
};
// The 147 colour keywords of SVG 1.1, then "null" (0, fully transparent black).
extern const std::array<TSVGNamedColor, 148> NamedColors;

// ---- Numbers -------------------------------------------------------------------------------------

// "Infinity" / "-Infinity" give +-100000000; else the number, or the default.
float ParseNumberValue(const UString& text, bool& inherit, float def);
float ParsePlainNumber(const UString& text, bool& inherit, float def);
// Piece i by ParseNumberValue with defaults[i] (0 beyond them).
std::vector<float> ParseNumberList(const UString& text, const std::vector<float>& defaults);
std::vector<float> ReadNumberList(const IVQSVGAttributeSource& node, const UString& name,
                                  const std::vector<float>& defaults);

// ---- Lengths -------------------------------------------------------------------------------------

using TSVGLengthFactory = std::function<TSVGLength*(TObject* owner)>;

// Unit by the suffix, then Raw by the number (kept when there is none), then the percent flag.
TSVGLength* ParseSVGLength(const UString& text, TSVGLength* length);
// As ParseSVGLength; a percentage p is stored as Min + (Max - Min) * p / 100.
TSVGLength* ParseLengthInRange(const UString& text, TSVGLength* length, float max, float min);
TSVGLength* ParseStyleLength(const UString& text, TSVGLength* length, bool& inherit, float max, float min);
void ReadLength(const IVQSVGAttributeSource& node, const UString& name, TSVGLength* length, float max, float min);
void ReadStyleLength(const IVQSVGAttributeSource& node, const UString& name, TSVGLength* length, bool& inherit,
                     float max, float min);
float ParsePixelLength(const UString& text, bool& inherit, TSVGUnit& unit, const TSVGUnitFactors& factors, float def);
float ParseStylePixels(const UString& text, bool& inherit, TSVGUnit& unit, float max, float min,
                       const TSVGUnitFactors& factors, float def);
TSVGLengths* ParseLengths(const UString& text, TSVGLengths* list, float max, float min,
                          const TSVGLengthFactory& factory, TObject* owner);
void ReadLengths(const IVQSVGAttributeSource& node, const UString& name, TSVGLengths* list, float max, float min,
                 const TSVGLengthFactory& factory, TObject* owner);
// Dash offset and dash array of a pen; the inherited flags live in `inherited`. A percentage in
// the array is one of factors[suPercent] (the viewport diagonal for a drawn element).
void ParseStrokeDash(const UString& dashArray, const UString& dashOffset, TSVGPen* pen,
                     const TSVGUnitFactors& factors, TSVGStylePropertiesSet* inherited);
float ParseFontSize(const UString& text, bool& inherit, const TSVGUnitFactors& factors, float parentSize, float def);
void ParseAutoLength(const UString& text, TSVGStylePropertyAutoLength* length);
void ParseNormalLength(const UString& text, TSVGStylePropertyAutoLength* length);
void ParseBaselineShift(const UString& text, TSVGBaselineShiftLength* length);

// ---- Formatting ----------------------------------------------------------------------------------

UString FormatSVGLengthValue(const TSVGLength* length, const UString& numberFormat, float max, float min);
UString FormatSVGLengths(const TSVGLengths* list, const UString& numberFormat, const UString& separator);
UString FormatSVGNumbers(const std::vector<float>& values, const UString& numberFormat, const UString& separator);
UString FormatSVGPoint(TPointF point, TSVGUnit unit, const UString& numberFormat);
UString FormatSVGPoints(const TVQPoints& points, int lastIndex, TSVGUnit unit, const UString& numberFormat);
// "" for the identity, else "scale(..)", "translate(..)" or "matrix(..)".
UString MatrixToSVGTransform(const TMatrix& m);
// A colour keyword when one has this value, else "#rrggbb" (alpha dropped); 0 is "#000000".
UString ColorToSVGText(std::uint32_t color);
UString LineCapToText(TVQGPLineCap cap);
// Sets text for the known joins and leaves it for the others.
void LineJoinToText(TVQGPStrokeJoin join, UString& text);
int TextAlignToAnchorIndex(TSVGTextAlign align);
TVQGPStringAlignment TextAlignToStringAlignment(TSVGTextAlign align);
std::uint32_t SetColorOpacity(std::uint32_t color, float opacity);
std::uint32_t SVGColorToGray(std::uint32_t color);

// ---- Colours, angles and transforms --------------------------------------------------------------

// Paint colour: "none", "currentColor", "#rgb", "#rrggbb", "#aarrggbb", rgb(), rgba() and the
// colour keywords. Bad digits in "#" and rgb() colours raise EConvertError.
std::uint32_t ParseColor(const UString& text, std::uint32_t def, bool& isNone, std::uint32_t currentColor,
                         bool& inherit);
bool IsHexColorText(const UString& text);
// Radians of an orient angle ("90", "100 grad", "1 rad"); "auto" sets automatic.
float ParseOrientAngle(const UString& text, bool& automatic, float def);
TSVGGlyphOrientationHorizontal TextToGlyphOrientationHorizontal(const UString& text);
TSVGGlyphOrientationVertical TextToGlyphOrientationVertical(const UString& text);
// A transform list into m; ESVGException on an unknown function or a wrong argument count,
// EConvertError on an argument that is no number.
void ParseTransform(const UString& text, TMatrix& m);
UString TrimBlanksAndCommas(const UString& text);

// ---- Lists, rectangles and view boxes --------------------------------------------------------------

void ParsePoints(const UString& text, TVQPoints& points);
void ReadPoints(const IVQSVGAttributeSource& node, const UString& name, TVQPoints& points);
TRectF ParseRectText(const UString& text, const TSVGUnitFactors& factors);
TSVGViewBox* ParseViewBox(const UString& text, TSVGViewBox* viewBox);
void ParsePreserveAspectRatio(const UString& text, TSVGPreserveAspectRatio* ratio);
TRectF ParseClipRect(const UString& text, bool& inherit, const TSVGUnitFactors& factors, const TRectF& def);
bool ParseEnableBackground(const UString& text, bool def, TRectF& rect, const TSVGUnitFactors& factors, bool& inherit);
TStringList* ParseFontFamily(const UString& text, TStringList* list, bool& inherit);
void ParseStringList(TStringList* list, const UString& text, UStringView delimiters);
void ReadStringList(const IVQSVGAttributeSource& node, const UString& name, TStringList* list, UStringView delimiters);

// ---- Style-property parsers ------------------------------------------------------------------------

TSVGAlignmentBaseline ParseAlignmentBaseline(const UString& text, TSVGAlignmentBaseline def, bool& inherit);
TSVGDominantBaseline ParseDominantBaseline(const UString& text, TSVGDominantBaseline def, bool& inherit);
TSVGColorInterpolation ParseColorInterpolation(const UString& text, TSVGColorInterpolation def, bool& inherit);
TSVGColorRendering ParseColorRendering(const UString& text, TSVGColorRendering def, bool& inherit);
TSVGShapeRendering ParseShapeRendering(const UString& text, TSVGShapeRendering def, bool& inherit);
TSVGTextRendering ParseTextRendering(const UString& text, TSVGTextRendering def, bool& inherit);
TSVGDirection ParseDirection(const UString& text, TSVGDirection def, bool& inherit);
TSVGWritingMode ParseWritingMode(const UString& text, TSVGWritingMode def, bool& inherit);
TSVGPointerEvents ParsePointerEvents(const UString& text, TSVGPointerEvents def, bool& inherit);
TSVGFillRule ParseFillRule(const UString& text, TSVGFillRule def, bool& inherit);
TSVGVectorEffect ParseVectorEffect(const UString& text, TSVGVectorEffect def, bool& inherit);
TSVGFontVariant ParseFontVariant(const UString& text, TSVGFontVariant def, bool& inherit);
TSVGFontWeight ParseFontWeight(const UString& text, TSVGFontWeight def, bool& inherit);
TSVGGlyphOrientationHorizontal ParseGlyphOrientationHorizontal(const UString& text, TSVGGlyphOrientationHorizontal def,
                                                               bool& inherit);
TSVGGlyphOrientationVertical ParseGlyphOrientationVertical(const UString& text, TSVGGlyphOrientationVertical def,
                                                           bool& inherit);
TSVGTextPathMethod ParseTextPathMethod(const UString& text, TSVGTextPathMethod def);
TSVGTextPathSpacing ParseTextPathSpacing(const UString& text, TSVGTextPathSpacing def);
TSVGMarkerUnit ParseMarkerUnits(const UString& text, TSVGMarkerUnit def);
TSVGCoordinateSystemUnit ParseCoordinateSystemUnit(const UString& text, TSVGCoordinateSystemUnit def);
TSVGGradientSpread ParseGradientSpread(const UString& text, TSVGGradientSpread def);
TFontStyles ParseFontStyle(const UString& text, TFontStyles current, bool& inherit);
TSVGTextAlign ParseTextAnchor(const UString& text, TSVGTextAlign def, bool& inherit);
void ParseTextDecoration(const UString& text, TSVGFont* font, bool& inherit);
TVQGPLineCap ParseLineCap(const UString& text, TVQGPLineCap def, bool& inherit);
TVQGPStrokeJoin ParseLineJoin(const UString& text, TVQGPStrokeJoin def, bool& inherit);
bool ParseOverflow(const UString& text, bool def, bool& inherit);
bool ParseDisplay(const UString& text, bool def, bool& inherit);
bool ParseVisibility(const UString& text, bool def, bool& inherit);
std::int16_t ParseCursor(const UString& text, std::int16_t def, bool& inherit);

// ---- Name lookups: index of the first equal entry (case-sensitive), 0 when none ---------------------

TSVGElementType TextToElementType(const UString& text);
int TextToFeature(const UString& text);
TSVGAlign TextToAlign(const UString& text);
TSVGAlignmentBaseline TextToAlignmentBaseline(const UString& text);
TSVGBaselineShift TextToBaselineShift(const UString& text);
TSVGDominantBaseline TextToDominantBaseline(const UString& text);
TSVGTextPathMethod TextToTextPathMethod(const UString& text);
TSVGTextPathSpacing TextToTextPathSpacing(const UString& text);
TSVGColorInterpolation TextToColorInterpolation(const UString& text);
TSVGColorRendering TextToColorRendering(const UString& text);
TSVGShapeRendering TextToShapeRendering(const UString& text);
TSVGTextRendering TextToTextRendering(const UString& text);
TSVGDirection TextToDirection(const UString& text);
TSVGWritingMode TextToWritingMode(const UString& text);
int TextToCursorIndex(const UString& text);
TSVGPointerEvents TextToPointerEvents(const UString& text);
TSVGFillRule TextToFillRule(const UString& text);
TSVGVectorEffect TextToVectorEffect(const UString& text);
TSVGStyleProperty TextToStyleProperty(const UString& text);
TSVGMarkerUnit TextToMarkerUnit(const UString& text);
TSVGCoordinateSystemUnit TextToCoordinateSystemUnit(const UString& text);
TSVGGradientSpread TextToGradientSpread(const UString& text);
int TextToFontSizeKeyword(const UString& text);
TSVGFontWeight TextToFontWeight(const UString& text);
int TextToFontStyleKeyword(const UString& text);
TSVGFontVariant TextToFontVariant(const UString& text);
int TextToTextAnchor(const UString& text);
int TextToTextDecoration(const UString& text);
TSVGSelectorTokenType TextToSelectorTokenType(const UString& text);
int CursorToCursorIndex(std::int16_t cursor);
int FontSizeToKeyword(float size);
