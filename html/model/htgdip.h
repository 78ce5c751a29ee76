// Light wrappers for PNG pictures: the reference-counted binding of the image library
// (LoadGdiPlus, ReleaseGdiPlus) and three thin classes over it: TGpImage (an image loaded
// from a file), TGpBitmap (an empty 32-bit ARGB bitmap) and TGpGraphics (a drawing surface
// on a painter or on an image). Pictures are QImage, device contexts QPainter.
//
// The one piece of logic: small images that are stretched are scaled with nearest-neighbour
// sampling over an edge-replicated copy, so that one-pixel strips and tiny icons do not
// blur or fade at their edges.
//
// GUI thread only; the reference count is not locked.
#pragma once

#include <QImage>
#include <QPainter>

#include <memory>

#include "platform/classes.h"
#include "platform/exceptions.h"
#include "platform/ustring.h"

// Raised by the wrapper classes when an object cannot be created.
QVT_EXCEPTION_CLASS(EGDIPlus, Exception)

// ---- Binding ------------------------------------------------------------------------------

extern int GdiPlusRefCount;
// The library is bound and started: PNG pictures can be made.
extern bool GdiPlusActive;
// Starts the image library; True when it can decode PNG files. The binding calls it on the
// first LoadGdiPlus; a system without the library is one where it gives False.
extern bool (*GdiPlusStartupProc)();

// The first reference binds and starts the library; a failed start is not retried while any
// reference remains. Every call counts, also a failed one.
void LoadGdiPlus();
// Gives a reference back; the last one shuts the library down.
void ReleaseGdiPlus();

// ---- Images -------------------------------------------------------------------------------

class TGpImage : public TObject {
 public:
  // Loads the picture; raises EGDIPlus "Image file %s not found." or "Can't load image
  // file %s.". With TmpFile the file is deleted when the image is destroyed.
  TGpImage(const UString& Filename, bool TmpFile);
  ~TGpImage() override;
  TGpImage(const TGpImage&) = delete;
  TGpImage& operator=(const TGpImage&) = delete;

  int Width();
  int Height();
  // A new white bitmap of the image's size with the image drawn on it at full size
  // (transparent parts come out white); the caller owns it.
  std::unique_ptr<QImage> GetTBitmap();

  // The picture (32-bit ARGB).
  QImage& Handle() { return fHandle; }

 protected:
  TGpImage() = default;

  QImage fHandle;
  int fWidth = 0;
  int fHeight = 0;
  UString fFilename;  // the file to delete with the image; empty for ordinary files
};

class TGpBitmap : public TGpImage {
 public:
  // An empty (fully transparent) bitmap; raises EGDIPlus "Can't create bitmap".
  TGpBitmap(int W, int H);
  // ARGB of a pixel; 0 outside the bitmap.
  Cardinal GetPixel(int X, int Y) const;
  // Ignored outside the bitmap.
  void SetPixel(int X, int Y, Cardinal Color);
};

// ---- Drawing surface ------------------------------------------------------------------------

class TGpGraphics : public TObject {
 public:
  // On an active painter, whose state (transform, hints) is restored when the graphics
  // goes; raises EGDIPlus "Can't Create Graphics" for an inactive one.
  explicit TGpGraphics(QPainter& Handle);
  // On the image itself; raises EGDIPlus "Can't Create Graphics" when it cannot be painted.
  explicit TGpGraphics(TGpImage& Image);
  ~TGpGraphics() override;
  TGpGraphics(const TGpGraphics&) = delete;
  TGpGraphics& operator=(const TGpGraphics&) = delete;

  // The image at its natural size.
  void DrawImage(TGpImage& Image, int X, int Y);
  // The image stretched into the rectangle (small images through DrawSmallImage).
  void DrawImage(TGpImage& Image, int X, int Y, int Width, int Height);
  // A part of the image, unscaled.
  void DrawImage(TGpImage& Image, int x, int y, int srcx, int srcy, int srcwidth, int srcheight);
  // A part of the image stretched into the rectangle.
  void DrawImage(TGpImage& Image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh);
  // Fills the whole surface with the colour (ARGB), replacing what was there.
  void Clear(Cardinal Color);
  // Scales the world before the current transform.
  void ScaleTransform(float sx, float sy);

  // 5 nearest neighbour; any other value the default (bilinear).
  void SetInterpolationMode(int Mode);
  int GetInterpolationMode() const { return fInterpolationMode; }

 private:
  void DrawSmallImage(TGpImage& Image, int X, int Y, int Width, int Height);

  std::unique_ptr<QPainter> fOwnPainter;  // on an image
  QPainter* fGraphics = nullptr;
  int fInterpolationMode = 0;
};

constexpr int InterpolationModeNearestNeighbor = 5;
