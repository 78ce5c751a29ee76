// Reads arbitrary bytes as a message block. The first byte says how many of the following
// bytes are a script of field kinds to read; the rest is the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/qvtmessageblock.h"

namespace {

void ReadFields(TQVTMessageBlockRead& r, const std::uint8_t* script, std::size_t n) {
  for (std::size_t k = 0; k < n * 4; ++k) {  // the script repeats until the block is used up
    const Cardinal before = r.Length();
    bool b;
    std::int32_t i;
    Cardinal u;
    std::uint64_t q;
    double d;
    Extended e;
    RawBytes a;
    UString s;
    switch (script[k % n] % 8) {
      case 0: r.BooleanGet(b); break;
      case 1: r.IntegerGet(i); break;
      case 2: r.UnsignedIntegerGet(u); break;
      case 3: r.UnsignedInt64Get(q); break;
      case 4: r.DoubleGet(d); break;
      case 5: r.DoubleGet(e); break;
      case 6: r.StringGet(a); break;
      case 7: r.StringGet(s); break;
    }
    if (r.Length() != before) std::abort();  // reads never move the limit
    if (!r.DataAvailable() && k >= n) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t n = std::min<std::size_t>(data[0] % 17, size - 1);
  const std::uint8_t* script = data + 1;
  // The block in a heap buffer of its exact size, so that any read past it is caught.
  std::vector<std::uint8_t> block(data + 1 + n, data + size);
  const auto len = static_cast<Cardinal>(block.size());
  std::uint8_t* exact = static_cast<std::uint8_t*>(std::malloc(block.empty() ? 1 : block.size()));
  if (!block.empty()) std::memcpy(exact, block.data(), block.size());

  TQVTMessageBlockRead inPlace(exact, len, false);
  if (inPlace.DataValid() && inPlace.Length() > len) std::abort();
  if (inPlace.Msg() != TQVTMessageBlockRead::MsgPeek(exact, len) && len >= 8) std::abort();
  TQVTMessageBlockRead copy(&inPlace);
  if (n > 0) {
    ReadFields(inPlace, script, n);
    ReadFields(copy, script, n);
  }
  TQVTMessageBlockRead rx(nullptr, len, false);
  if (len > 0) std::memcpy(rx.Data(), exact, len);
  if (rx.Init(len) != inPlace.DataValid()) std::abort();
  rx.Init(len + 16);  // more than was received: must stay inside the buffer
  if (n > 0) ReadFields(rx, script, n);
  std::free(exact);
  return 0;
}
