// Helpers the files of the paint objects (gradients, brushes, pens, fonts) share. Private to
// svg/graphics.
#pragma once

#include "svg/graphics/vqgdippaint.h"

namespace vqpaintimpl {

[[noreturn]] void RangeError();

// The colour with its alpha scaled by an opacity of 0..1.
TVQGPColor ScaleAlpha(TVQGPColor c, float opacity);

}  // namespace vqpaintimpl
