// Feeds arbitrary bytes to the GIF decoder and, when they load, builds the frame strip and
// the animated image from them. Any outcome but an error or an image is a finding.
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
  bool nonAnimated = false;
  auto image = CreateGifImageFromStream(nonAnimated, stream);
  if (image) {
    image->SetCurrentFrame(image->NumFrames());
    image->GetMask();
    auto copy = TGIFImage::CreateCopy(*image);
    image.reset();
    copy->GetMaskedBitmap();
  }
  return 0;
}
