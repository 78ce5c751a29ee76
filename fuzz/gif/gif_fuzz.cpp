// Feeds arbitrary bytes to the GIF decoder and, when they load, builds the frame strip and
// the animated image from them. Any outcome but an error or an image is a finding, and so is
// a strip that is not the frames side by side or an image whose frame count is not the
// decoder's.
#include <cstddef>
#include <cstdint>

#include "html/model/gifdecoder.h"
#include "html/model/gifimage.h"
#include "platform/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<std::int64_t>(size));
  TGif gif;
  try {
    gif.LoadFromStream(stream);
  } catch (const EInvalidGraphicOperation&) {
    return 0;
  }
  if (gif.ImageCount() < 1) __builtin_trap();  // a load without error has a frame
  for (int i = 0; i < gif.ImageCount(); ++i) {
    gif.GetImageDelay(i);
    gif.GetImageDisposal(i);
    gif.GetTransparentIndex(i);
  }
  // Keep each run short: compose strips of up to a few million pixels only.
  const std::int64_t stripPixels = static_cast<std::int64_t>(gif.Width()) * gif.Height() * gif.ImageCount();
  if (stripPixels > 4000000) {
    return 0;
  }
  QImage mask;
  try {
    const QImage strip = gif.GetStripBitmap(mask);
    if (gif.Width() > 0 && gif.Height() > 0) {
      if (strip.width() != gif.Width() * gif.ImageCount() || strip.height() != gif.Height()) __builtin_trap();
      if (!mask.isNull() && mask.size() != strip.size()) __builtin_trap();
    } else if (!strip.isNull()) {
      __builtin_trap();
    }
  } catch (const EInvalidGraphicOperation&) {
    return 0;
  }
  bool nonAnimated = false;
  stream.SetPosition(0);
  auto image = CreateGifImageFromStream(nonAnimated, stream);
  if (!image) __builtin_trap();  // the same bytes loaded and composed above
  if (image->NumFrames() != gif.ImageCount() || nonAnimated != (gif.ImageCount() < 2) ||
      image->Width() != gif.Width() || image->Height() != gif.Height())
    __builtin_trap();
  {
    image->SetCurrentFrame(image->NumFrames());
    image->GetMask();
    auto copy = TGIFImage::CreateCopy(*image);
    image.reset();
    copy->GetMaskedBitmap();
  }
  return 0;
}
