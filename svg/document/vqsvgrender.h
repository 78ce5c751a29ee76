// The rendering-quality hints of the render pipeline: the GDI+ values that the colour, shape and
// text rendering properties of an element map to.
#pragma once

#include <cstdint>

#include "svg/graphics/vqsvgtypes.h"

// Compositing quality: 1 high speed, 2 high quality, 3 gamma corrected, 4 assume linear, 0 default.
std::uint8_t ColorQualityOf(TSVGColorRendering rendering, TSVGColorInterpolation interpolation);
// Smoothing mode: 0 default, 1 high speed, 2 high quality, 5 anti-alias 8 x 8.
int SmoothingModeOf(TSVGShapeRendering rendering);
// Text rendering hint: 0 system default, 2 single bit per pixel, 4 anti-alias, 3 anti-alias grid fit.
int TextRenderingHintOf(TSVGTextRendering rendering);
