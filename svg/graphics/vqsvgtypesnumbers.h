// The number and length readers of SVG attribute texts that the value types themselves
// need (dash arrays); the document engine's parsers build on them.
#pragma once

#include <vector>

#include "platform/ustring.h"
#include "svg/graphics/vqsvgtypes.h"

using TSVGStrings = std::vector<UString>;

// The delimiters of number lists: comma, blank, CR and LF (a tab does not split).
inline constexpr UStringView kSVGNumberDelimiters = u", \r\n";

// Characters up to U+0020 removed at both ends.
UString SVGTrim(const UString& text);
// ASCII case-insensitive compare (only a-z and A-Z are folded).
bool SVGSameText(UStringView a, UStringView b);
bool SVGStartsText(UStringView text, UStringView prefix);

// The number grammar of attribute texts: blanks, sign, digits with an optional fraction and
// exponent, blanks; within the 32-bit float range. False for anything else.
bool SVGTryStrToFloat(const UString& text, float& value);
// The raising form: EConvertError "'<text>' ist kein gültiger Gleitkommawert".
float SVGStrToFloat(const UString& text);
// As SVGTryStrToFloat, and "Infinity" / "-Infinity" (ASCII case-insensitive) give +-100000000.
bool SVGTryStrToFloatInf(const UString& text, float& value);

// Splits a number list; a sign or a second "." starts a new number ("1-2", "1.5.5").
TSVGStrings SplitNumbers(const UString& text, UStringView delimiters);
// Every string trimmed, empty ones dropped.
TSVGStrings CleanStrings(const TSVGStrings& strings);

// The unit of a length text by its last two characters ("px" ... "ex", "%").
TSVGUnit SuffixToUnit(const UString& text);
// The text without the unit's suffix.
UString SVGLengthNumberText(const UString& text, TSVGUnit unit);

// Pixels of a length text (number x factors[unit]); a text that is no number gives the
// default times the factor; an empty text the default unscaled with the unit unchanged.
float LengthTextToPixels(const UString& text, TSVGUnit& unit, const TSVGUnitFactors& factors, float def);
// As LengthTextToPixels; a percentage p gives Min + (Max - Min) * p / 100 without factor.
float ParsePixelsInRange(const UString& text, TSVGUnit& unit, const TSVGUnitFactors& factors, float max, float min,
                         float def);
