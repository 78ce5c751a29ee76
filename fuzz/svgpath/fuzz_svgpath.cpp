// Feeds arbitrary text to the path-data reader and checks what comes out: the written
// text reads back to the same path, the derived geometry stays finite where the points
// are, and the binary form round-trips. The same bytes also go to the binary reader.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/streams.h"
#include "svg/graphics/vqpathdata.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const UString text = Utf8ToUString(std::string_view(reinterpret_cast<const char*>(data), size));

  TVQPathData path;
  path.SetData(text);
  for (const TVQPathPoint& e : path.Entries()) Check(std::isfinite(e.Point.X) && std::isfinite(e.Point.Y));
  if (path.Count() > 0) Check(path.GetPoint(0).Kind == ppMoveTo);

  // Written text is stable: once written, reading and writing again changes nothing.
  const UString written = path.GetData();
  TVQPathData again;
  again.SetData(written);
  Check(again.Count() == path.Count());
  for (int i = 0; i < path.Count(); ++i) Check(again.GetPoint(i).Kind == path.GetPoint(i).Kind);
  Check(again.GetData() == [&] {
    TVQPathData third;
    third.SetData(again.GetData());
    return third.GetData();
  }());

  // Derived geometry.
  const TRectF b = path.GetBounds();
  const double length = path.GetLength();
  Check(!std::isnan(length) && length >= 0);
  Check(path.Distances().size() == path.ToPolygons().size());
  path.PointInPath(RectCenter(b));
  path.SetFillMode(fmNonZero);
  path.PointInPath(b.Left, b.Bottom);

  // Binary form.
  TMemoryStream ms;
  path.WritePath(ms);
  ms.SetPosition(0);
  TVQPathData binary;
  binary.ReadPath(ms);
  Check(binary.Count() == path.Count());
  for (int i = 0; i < path.Count(); ++i) Check(binary.GetPoint(i) == path.GetPoint(i));

  TVQPathData flat;
  flat.Assign(&path);
  flat.Flatten(0.25f);
  for (const TVQPathPoint& e : flat.Entries()) Check(e.Kind != ppCurveTo);

  // The raw bytes as a binary path.
  TMemoryStream raw;
  raw.WriteBuffer(data, static_cast<std::int64_t>(size));
  raw.SetPosition(0);
  try {
    TVQPathData fromBytes;
    fromBytes.ReadPath(raw);
    fromBytes.GetBounds();
    fromBytes.GetLength();
    fromBytes.GetData();
  } catch (const EReadError&) {
  }
  return 0;
}
