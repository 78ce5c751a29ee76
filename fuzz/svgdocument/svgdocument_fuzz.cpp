// Loads arbitrary bytes as an SVG document, draws what loaded into a 16 x 16 bitmap and asks for
// the element under its centre, as a click would. A broken file may fail to load with an
// exception of the document engine or the XML layer; it must never crash, hang or read files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/exceptions.h"
#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgviewbox.h"
#include "svg/graphics/vqgdipimage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const UString text = Utf8ToUString(std::string_view(reinterpret_cast<const char*>(data), size));
  TSVGDocument doc;
  try {
    doc.LoadFromText(text);
  } catch (const Exception&) {
    return 0;
  } catch (const std::exception&) {
    return 0;
  }
  TVQGPBitmap bitmap;
  bitmap.SetSize(16, 16);
  try {
    DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
  } catch (const Exception&) {
  }
  try {
    TVQGPCanvas canvas(&bitmap);
    doc.ElementAtPos(&canvas, TPointF{8, 8}, {}, TRectF{0, 0, 16, 16});
  } catch (const Exception&) {
  }
  return 0;
}
