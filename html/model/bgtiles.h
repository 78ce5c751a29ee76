// Background pictures of blocks and table cells: the picture placed and repeated over the
// area once, so that painting is a single copy of the prepared tiles.
#pragma once

#include <QImage>

#include "html/model/stylevalues.h"

// Tiles (W x H, transparent where no tile lies) with Image placed as PRec asks and repeated
// along the repeating axes; Mask (optional, white where the picture is transparent) is
// honoured. False, and Tiles left alone, when the area or the picture has no pixels.
bool BuildBackgroundTiles(int W, int H, const PtPositionRec& PRec, const QImage& Image, const QImage* Mask,
                          QImage& Tiles);
