// Animated GIF images: all frames, composed over one another at load time, side by side in
// one strip image with one strip mask, plus per-frame timing. Drawing a frame is a stretched,
// masked copy of one cell of the strip onto a QPainter; animating advances the current
// frame when its delay has passed.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

#include "platform/classes.h"
#include "platform/streams.h"
#include "platform/ustring.h"

// A picture with its own mask (monochrome, white = transparent).
class ThtBitmap {
 public:
  QImage Image;
  QImage htMask;
  bool htTransparent = false;  // draw through htMask

  // Draws SrcRect of the picture stretched into DestRect (nearest pixel, no smoothing).
  void StretchDraw(QPainter& ACanvas, const QRect& DestRect, const QRect& SrcRect) const;
  // Draws the top-left part of the picture of the size of Rect, unscaled.
  void Draw(QPainter& ACanvas, const QRect& Rect) const;
};

enum TDisposalType { dtUndefined, dtDoNothing, dtToBackground, dtToPrevious };

class TgfFrame {
 public:
  TgfFrame() = default;
  static std::unique_ptr<TgfFrame> CreateCopy(const TgfFrame& Item);

  int frLeft = 0;
  int frTop = 0;
  int frWidth = 0;
  int frHeight = 0;
  int frDelay = 0;  // milliseconds, at least 30
  TDisposalType frDisposalMethod = dtUndefined;
  bool IsCopy = false;
};

class TgfFrameList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  void Add(std::unique_ptr<TgfFrame> frame) { items_.push_back(std::move(frame)); }
  // 1-based.
  TgfFrame* GetFrame(int I) const;
  void Clear();

 private:
  std::vector<std::unique_ptr<TgfFrame>> items_;
};

// Asked to repaint the rectangle where an image was last drawn.
using TInvalidateProc = std::function<void(const QRect&)>;

class TGIFImage : public TObject {
 public:
  TGIFImage();
  // A second image on the same strip with its own frame position and clock.
  static std::unique_ptr<TGIFImage> CreateCopy(const TGIFImage& Item);
  ~TGIFImage() override;
  TGIFImage(const TGIFImage&) = delete;
  TGIFImage& operator=(const TGIFImage&) = delete;

  // Draws the current frame stretched into (X, Y, Wid, Ht).
  void Draw(QPainter& Canvas, int X, int Y, int Wid, int Ht);
  // One animation step check (every 40 ms for each image that was painted).
  void CheckTime(const TInvalidateProc& Invalidate);

  // The first frame as a picture, and its mask (nullptr unless transparent); made on first use.
  QImage* GetBitmap() { return GetMaskedBitmap(); }
  QImage* GetMaskedBitmap();
  QImage* GetMask();

  bool IsAnimated() const { return FAnimated; }
  bool IsTransparent() const { return FTransparent; }
  int NumFrames() const { return FNumFrames; }
  int NumIterations() const { return FNumIterations; }
  int Width() const { return FImageWidth; }
  int Height() const { return FImageHeight; }
  QRect StretchedRect() const { return FStretchedRect; }

  bool GetAnimate() const { return FAnimate; }
  void SetAnimate(bool value);
  int GetCurrentFrame() const { return FCurrentFrame; }
  void SetCurrentFrame(int value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }

  // The clock of the animation in milliseconds (wraps around); replaceable for tests.
  static Cardinal (*TimeSource)();

  std::shared_ptr<ThtBitmap> Strip;  // frame n in the cell starting at x = (n - 1) * Width
  TgfFrameList Frames;
  int CurrentIteration = 1;
  Cardinal LastTime = 0;
  Cardinal CurrentInterval = 0;
  bool ShowIt = false;  // painted in the last paint of its document
  bool IsCopy = false;  // shares its strip with another image

 private:
  friend std::unique_ptr<TGIFImage> CreateGifImageFromStream(bool& NonAnimated, TStream& Source);

  Cardinal CurrentFrameDelay() const;

  bool FAnimated = false;
  int FCurrentFrame = 1;
  int FImageWidth = 0;
  int FImageHeight = 0;
  int FNumFrames = 0;
  int FNumIterations = 1;  // 0 = without end
  bool FTransparent = false;
  bool FVisible = true;
  std::unique_ptr<QImage> FMaskedBitmap;
  std::unique_ptr<QImage> FMask;
  bool FAnimate = false;
  QRect FStretchedRect;
};

// Decodes GIF data into an image; nullptr when the data cannot be read (no exception
// leaves). NonAnimated tells whether the GIF has fewer than two frames.
std::unique_ptr<TGIFImage> CreateGifImageFromStream(bool& NonAnimated, TStream& Source);
