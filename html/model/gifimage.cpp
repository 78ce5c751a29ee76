/*
 * Turns a decoded TGif into a TGIFImage that draws and animates it. All frames live in one strip
 * bitmap with each frame in its own cell of the image width, and drawing copies the current
 * frame's cell to the target. If the strip has a mask, the cell is drawn with its white-masked
 * pixels made transparent. CheckTime advances the frame once the current frame's delay has passed
 * on TimeSource, counting plays against the iteration limit. Copies share the strip and restart at
 * frame 1.
 */
#include "html/model/gifimage.h"

#include <algorithm>
#include <chrono>

#include "html/model/gifdecoder.h"

namespace {

// The epoch of steady_clock is unspecified, so only differences of these values mean anything, and
// CheckTime uses them only that way.
Cardinal SteadyMilliseconds() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<Cardinal>(ms.count());
}

// The part SrcRect of Image with the pixels that are white in Mask made transparent.
QImage MaskedPart(const QImage& image, const QImage& mask, const QRect& src) {
  QImage part = image.copy(src).convertToFormat(QImage::Format_ARGB32);
  const QImage maskPart = mask.copy(src).convertToFormat(QImage::Format_Mono);
  // Taking the smaller size keeps the loop inside both images even if the mask is smaller than the
  // picture.
  const int w = std::min(part.width(), maskPart.width());
  const int h = std::min(part.height(), maskPart.height());
  // A Format_Mono palette may give bit 1 either black or white, so the brighter of the two entries
  // tells which bit value means white.
  const bool whiteIsOne = maskPart.colorCount() > 1 && qGray(maskPart.color(1)) > qGray(maskPart.color(0));
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
    const uchar* maskLine = maskPart.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      // Format_Mono packs eight pixels per byte, most significant bit first; for example x = 10
      // reads byte 1 with mask 0x80 >> 2 = 0x20.
      const bool bit = (maskLine[x >> 3] & (0x80 >> (x & 7))) != 0;
      if (bit == whiteIsOne) {
        // An ARGB value of zero is fully transparent.
        line[x] = 0;
      }
    }
  }
  return part;
}

}  // namespace

// ---- ThtBitmap --------------------------------------------------------------------------

void ThtBitmap::StretchDraw(QPainter& ACanvas, const QRect& DestRect, const QRect& SrcRect) const {
  if (Image.isNull() || DestRect.isEmpty() || SrcRect.isEmpty()) {
    return;
  }
  ACanvas.save();
  // Nearest-neighbour scaling keeps the hard pixel edges of the frame when it is stretched.
  ACanvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (htTransparent && !htMask.isNull()) {
    ACanvas.drawImage(DestRect, MaskedPart(Image, htMask, SrcRect));
  } else {
    ACanvas.drawImage(DestRect, Image, SrcRect);
  }
  ACanvas.restore();
}

void ThtBitmap::Draw(QPainter& ACanvas, const QRect& Rect) const {
  // Draws the unscaled top-left part of the image, as large as Rect.
  StretchDraw(ACanvas, Rect, QRect(0, 0, Rect.width(), Rect.height()));
}

// ---- Frames -----------------------------------------------------------------------------

std::unique_ptr<TgfFrame> TgfFrame::CreateCopy(const TgfFrame& Item) {
  auto frame = std::make_unique<TgfFrame>(Item);
  frame->IsCopy = true;
  return frame;
}

// Frame numbers are 1-based, and any number out of range gives nullptr.
TgfFrame* TgfFrameList::GetFrame(int I) const {
  if (I < 1 || I > Count()) {
    return nullptr;
  }
  return items_[static_cast<std::size_t>(I - 1)].get();
}

void TgfFrameList::Clear() {
  while (!items_.empty()) {
    items_.pop_back();
  }
}

// ---- TGIFImage --------------------------------------------------------------------------

Cardinal (*TGIFImage::TimeSource)() = SteadyMilliseconds;

TGIFImage::TGIFImage() = default;

TGIFImage::~TGIFImage() { Frames.Clear(); }

// The copy shares the same strip bitmap, leaves the lazily built masked bitmap and mask empty, and
// restarts the animation at frame 1 of play 1.
std::unique_ptr<TGIFImage> TGIFImage::CreateCopy(const TGIFImage& Item) {
  auto copy = std::make_unique<TGIFImage>();
  copy->FImageWidth = Item.FImageWidth;
  copy->FImageHeight = Item.FImageHeight;
  copy->FAnimated = Item.FAnimated;
  copy->FNumFrames = Item.FNumFrames;
  copy->FNumIterations = Item.FNumIterations;
  copy->FTransparent = Item.FTransparent;
  copy->FVisible = Item.FVisible;
  copy->Strip = Item.Strip;
  copy->IsCopy = true;
  for (int i = 1; i <= Item.Frames.Count(); ++i) {
    copy->Frames.Add(TgfFrame::CreateCopy(*Item.Frames.GetFrame(i)));
  }
  copy->FCurrentFrame = 1;
  copy->CurrentIteration = 1;
  return copy;
}

Cardinal TGIFImage::CurrentFrameDelay() const {
  const TgfFrame* frame = Frames.GetFrame(FCurrentFrame);
  const int delay = frame != nullptr ? frame->frDelay : 0;
  // A missing frame or a zero delay still gives at least 1 ms.
  return static_cast<Cardinal>(std::max(delay, 1));
}

void TGIFImage::Draw(QPainter& Canvas, int X, int Y, int Wid, int Ht) {
  FStretchedRect = QRect(X, Y, Wid, Ht);
  if (!FVisible || Frames.Count() == 0 || !Strip) {
    return;
  }
  // Frame n sits at x = (n - 1) * width, so frame 3 of a 100-pixel-wide GIF starts at x = 200.
  const QRect src((FCurrentFrame - 1) * FImageWidth, 0, FImageWidth, FImageHeight);
  Strip->StretchDraw(Canvas, FStretchedRect, src);
}

void TGIFImage::CheckTime(const TInvalidateProc& Invalidate) {
  if (!FAnimate) {
    return;
  }
  const Cardinal now = TimeSource();
  if (static_cast<Cardinal>(now - LastTime) < CurrentInterval) {
    return;
  }
  LastTime = now;
  // With FNumIterations = 2, the second arrival at the last frame stops the animation; 0 never
  // stops it.
  if (FCurrentFrame == FNumFrames) {
    if (FNumIterations > 0 && CurrentIteration >= FNumIterations) {
      SetAnimate(false);  // the sequence has played: rest on the last frame
      return;
    }
    ++CurrentIteration;
  }
  ++FCurrentFrame;
  // This also moves a frame number left out of range back to 1.
  if (FCurrentFrame > FNumFrames || FCurrentFrame <= 0) {
    FCurrentFrame = 1;
  }
  if (Invalidate) {
    Invalidate(FStretchedRect);
  }
  CurrentInterval = CurrentFrameDelay();
}

void TGIFImage::SetAnimate(bool value) {
  if (value == FAnimate) {
    return;
  }
  FAnimate = value;
  // Timing restarts only for images with more than one frame, and stopping keeps the current
  // frame.
  if (value && FNumFrames > 1) {
    CurrentInterval = CurrentFrameDelay();
    LastTime = TimeSource();
  }
}

void TGIFImage::SetCurrentFrame(int value) {
  if (value == FCurrentFrame) {
    return;
  }
  // Values past the end wrap to frame 1, and zero or negative values wrap to the last frame.
  if (value > FNumFrames) {
    FCurrentFrame = 1;
  } else if (value <= 0) {
    FCurrentFrame = FNumFrames;
  } else {
    FCurrentFrame = value;
  }
}

// Built once on first use from the first frame's cell, with a mask only when the strip is
// transparent.
QImage* TGIFImage::GetMaskedBitmap() {
  if (!FMaskedBitmap) {
    FMaskedBitmap = std::make_unique<QImage>();
    if (Strip) {
      *FMaskedBitmap = Strip->Image.copy(0, 0, FImageWidth, FImageHeight);
      if (Strip->htTransparent && !Strip->htMask.isNull()) {
        FMask = std::make_unique<QImage>(Strip->htMask.copy(0, 0, FImageWidth, FImageHeight));
      }
    }
  }
  return FMaskedBitmap.get();
}

// This can still return null for a transparent GIF whose strip has no mask.
QImage* TGIFImage::GetMask() {
  if (!FTransparent) {
    return nullptr;
  }
  if (!FMask) {
    GetMaskedBitmap();
  }
  return FMask.get();
}

// ---- Loading ----------------------------------------------------------------------------

std::unique_ptr<TGIFImage> CreateGifImageFromStream(bool& NonAnimated, TStream& Source) {
  // Stays true when loading fails.
  NonAnimated = true;
  try {
    TGif gif;
    gif.LoadFromStream(Source);
    auto image = std::make_unique<TGIFImage>();
    image->FNumFrames = gif.ImageCount();
    image->FAnimated = image->FNumFrames > 1;
    NonAnimated = image->FNumFrames < 2;
    image->FImageWidth = gif.Width();
    image->FImageHeight = gif.Height();
    const int loops = gif.LoopCount();
    // A NETSCAPE count n > 0 repeats the sequence n more times after the first play, so loops = 2
    // gives 3 plays; -1 means the file has no such count.
    if (loops < 0) {
      image->FNumIterations = 1;  // play once
    } else if (loops > 0) {
      image->FNumIterations = loops + 1;
    } else {
      image->FNumIterations = 0;  // without end
    }
    image->FTransparent = gif.Transparent();

    auto strip = std::make_shared<ThtBitmap>();
    QImage mask;
    strip->Image = gif.GetStripBitmap(mask);
    strip->htMask = mask;
    strip->htTransparent = !mask.isNull();
    image->Strip = std::move(strip);

    for (int i = 0; i < gif.ImageCount(); ++i) {
      auto frame = std::make_unique<TgfFrame>();
      frame->frDisposalMethod = static_cast<TDisposalType>(gif.GetImageDisposal(i));
      frame->frLeft = gif.GetImageLeft(i);
      frame->frTop = gif.GetImageTop(i);
      frame->frWidth = gif.GetImageWidth(i);
      frame->frHeight = gif.GetImageHeight(i);
      // Converts hundredths of a second to milliseconds with a 30 ms floor, so 0 gives 30 and 5
      // gives 50.
      frame->frDelay = std::max(30, 10 * gif.GetImageDelay(i));
      image->Frames.Add(std::move(frame));
    }
    return image;
  } catch (...) {
    return nullptr;
  }
}
