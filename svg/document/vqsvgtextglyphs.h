// Glyph outlines and character metrics of the text elements, taken from the platform's font
// engine for the face a font resolves to (its family through the font alias table).
#pragma once

#include "svg/graphics/vqcanvas.h"
#include "svg/graphics/vqgdippath.h"
#include "svg/graphics/vqsvgtypes.h"

// Width (advance) and height (ascent + descent) of one character at `size`. A blank is measured
// as "-". Nothing (0, 0) for a size of 0 or less or an unusable font.
TSizeF SVGMeasureChar(TSVGFont* font, float size, char16_t ch);
// Advance width of a whole string at `size` (blanks included).
float SVGTextWidth(TSVGFont* font, float size, const UString& text);
// The font's own kerning between two neighbouring characters at `size` (negative: closer).
float SVGPairKerning(TSVGFont* font, float size, char16_t first, char16_t second);
// Distance from the top of the character cell to the baseline at `size`.
float SVGFontAscent(TSVGFont* font, float size);
float SVGFontDescent(TSVGFont* font, float size);
// Appends the outline of the character with the top of its cell at y = 0 and its origin at
// x = 0 (so its baseline lies at SVGFontAscent). False when the character has no outline.
bool SVGAddGlyphOutline(TVQGPPath& path, TSVGFont* font, float size, char16_t ch);
