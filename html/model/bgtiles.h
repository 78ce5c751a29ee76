// Background pictures of blocks and table cells: the picture placed and repeated over the
// area once, so that painting is a single copy of the prepared tiles.
#pragma once

#include <QImage>
#include <QPainter>

#include <memory>

#include "html/model/imageobj.h"
#include "html/model/stylevalues.h"

class TSectionList;

// Tiles (W x H, transparent where no tile lies) with Image placed as PRec asks and repeated
// along the repeating axes; Mask (optional, white where the picture is transparent) is
// honoured. False, and Tiles left alone, when the area or the picture has no pixels.
bool BuildBackgroundTiles(int W, int H, const PtPositionRec& PRec, const QImage& Image, const QImage* Mask,
                          QImage& Tiles);
// The same tiling painted straight into Area of the canvas, limited to Visible; Source as
// PrepareBackgroundSource gives it. Nothing for an empty area or picture.
void DrawBackgroundTiles(QPainter& Canvas, const QRect& Area, const PtPositionRec& PRec, const QImage& Source,
                         const QRect& Visible);
// The picture with the mask's white pixels made transparent, ready for tiling.
QImage PrepareBackgroundSource(const QImage& Image, const QImage* Mask);

// A background picture of a block or cell: the picture object, its position and the tiles
// built for the box it lies in.
struct TBackgroundImage {
  std::unique_ptr<TImageObj> BGImage;
  PtPositionRec PRec{};
  std::unique_ptr<QImage> TiledImage;  // the picture prepared for tiling
  bool NeedDoImageStuff = false;

  // The picture named by Url (nothing for an empty one) of the document Master.
  void Create(TSectionList* Master, const UString& Url, const PtPositionRec& APRec);
  // The printing copy's picture, when the copy prints backgrounds (PrintTableBackground).
  void CopyFrom(TSectionList* AMasterList, const TBackgroundImage& T);
  // Obtains the picture during layout; a broken one is dropped, any other asks for tiles.
  void Layout(TSectionList* Doc, QPainter* Canvas);
  // Prepares the picture for tiling when asked for, then tiles it over Box (the padding
  // box), limited to Visible. A picture still on its way waits; a broken one is dropped.
  void Paint(TSectionList* Doc, QPainter& Canvas, const QRect& Box, const QRect& Visible);
  void Drop();
};
