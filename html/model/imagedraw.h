// The drawing functions the layout elements share for their pictures: a palette-aware
// stretched copy, transparent drawing through a clip region made from the mask, transparent
// drawing as printers get it, tile bitmaps for backgrounds, size queries over every kind of
// picture, and thin wrappers that draw GDI+ images on a painter.
//
// Pictures (TBitmap) are QImage; a mask is a picture of the image's size, white where the
// image is transparent and black where it is opaque. Colours are 0x00BBGGRR. Nothing here
// keeps or frees what it is given. GUI thread only.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <memory>

#include "html/model/gifimage.h"
#include "html/model/htgdip.h"
#include "html/model/stylevalues.h"
#include "platform/classes.h"

// The whole bitmap stretched into (X, Y, W, H); on a palette screen through the shared
// palette. Nothing for a null bitmap; never raises.
void StretchDrawDib(QPainter& Canvas, int X, int Y, int W, int H, const QImage* Bitmap);

// Rows YI .. YI + HI - 1 of Bitmap stretched into (X, Y, W, H), transparent where Mask is
// white. Never raises.
void DrawMaskedBitmap(QPainter& Canvas, int X, int Y, int W, int H, const QImage& Bitmap, const QImage& Mask,
                      int YI, int HI);

// The region of the pixels whose colour is not TransparentColor, mapped through XForm; empty
// when there are none. Built from runs of a row in batches of at most 2000 rectangles.
QRegion BitmapToRegion(const QImage& Bitmap, const QTransform& XForm, TColor TransparentColor);

// Image stretched into (X, Y, W, H), the target left as it was where Mask is white. Nothing
// on a monochrome target.
void DrawTransparentBitmap(QPainter& DC, const QImage& Image, const QImage& Mask, int X, int Y, int W, int H);

// A new bitmap for tiling a background: the picture, except that a side of 1 pixel is
// stretched to min(W, 100) or min(H, 100) pixels so that a strip needs few blits.
std::unique_ptr<QImage> PrepareTileBitmap(const QImage& Image, int W, int H);
std::unique_ptr<QImage> PrepareTileBitmap(TGpImage& Image, int W, int H);

// Width and height of any picture (a GIF answers one frame's size). For a TObject that is no
// TGpImage, TGIFImage or picture (a TBitmap) they raise EGDIPlus "Not a TBitmap, TGifImage, TMetafile, or TGpImage".
int GetAnyImageWidth(const QImage& Image);
int GetAnyImageWidth(TGpImage& Image);
int GetAnyImageWidth(const TGIFImage& Image);
int GetAnyImageWidth(TObject* Image);
int GetAnyImageHeight(const QImage& Image);
int GetAnyImageHeight(TGpImage& Image);
int GetAnyImageHeight(const TGIFImage& Image);
int GetAnyImageHeight(TObject* Image);

// GDI+ images on a painter. A painter that cannot take a graphics raises EGDIPlus "Can't
// Create Graphics"; failures while drawing are swallowed.
// At its natural size.
void DrawGpImage(QPainter& DC, TGpImage& Image, int X, int Y);
// A source rectangle of the image at (X, Y), unscaled.
void DrawGpImagePart(QPainter& DC, TGpImage& Image, int X, int Y, int SrcX, int SrcY, int SrcW, int SrcH);
// Stretched into (X, Y, W, H).
void StretchDrawGpImage(QPainter& DC, TGpImage& Image, int X, int Y, int W, int H);
// Stretched after a world scale (the printing scale of the document).
void StretchDrawGpImageScaled(QPainter& DC, TGpImage& Image, int X, int Y, int W, int H, double ScaleX,
                              double ScaleY);
// At its natural size after a world scale.
void DrawGpImageScaled(QPainter& DC, TGpImage& Image, int X, int Y, double ScaleX, double ScaleY);
// The image flattened onto BkColor, then stretched onto the canvas: opaque, with transparent
// and half-transparent parts blended with BkColor.
void DrawGpImageOnBackground(QPainter& Canvas, TGpImage& Image, TColor BkColor, int X, int Y, int W, int H);
