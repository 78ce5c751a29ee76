// Feeds arbitrary bytes to the picture loading of the HTML engine: type detection, then the
// stream reader with and without a corner mask, as a page's image request does. Any outcome
// but a picture or nothing is a finding.
#include <cstddef>
#include <cstdint>

#include "html/model/imagecache.h"
#include "html/model/jpegreader.h"
#include "platform/streams.h"

namespace {

void Touch(TObject* image) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(image)) {
    (void)bitmap->pixel(bitmap->width() - 1, bitmap->height() - 1);
  } else if (auto* gif = dynamic_cast<TGIFImage*>(image)) {
    gif->SetCurrentFrame(gif->NumFrames());
    gif->GetMaskedBitmap();
  } else if (auto* gp = dynamic_cast<TGpImage*>(image)) {
    (void)gp->Width();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keep each run short: pictures of up to four million pixels only.
  ImagePixelLimit = 4000000;
  LoadGdiPlus();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<std::int64_t>(size));
  DetectImageType(stream.Memory(), stream.GetSize());
  const auto load = [&stream](Transparency asked) {
    Transparency tr = asked;
    std::unique_ptr<TBitmap> mask;
    std::unique_ptr<TObject> image = ReadImageStream(&stream, tr, mask);
    Touch(image.get());
    auto* bitmap = dynamic_cast<TBitmap*>(image.get());
    if (bitmap && mask && mask->size() != bitmap->size()) __builtin_trap();
  };
  load(NotTransp);
  load(LLCorner);
  if (size % 2 == 1) {
    // Every other input also as a palette screen gets it.
    ScreenColorsInit(8);
    load(NotTransp);
    ScreenColorsInit(24);
  }
  return 0;
}
