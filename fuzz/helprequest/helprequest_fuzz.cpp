// Reads arbitrary bytes as the help viewer's pipe server reads a request: the block in a
// buffer of its exact size, the reply into a buffer of the size the server offers. The first
// byte picks the reply buffer's size (small ones included), the rest is the request.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/qvtmessageblock.h"
#include "helpviewer/helprequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Cardinal uiReplyCapacity = data[0] % 4 == 0 ? data[0] % 16 : 1024;
  const auto len = static_cast<Cardinal>(size - 1);
  auto* request = static_cast<std::uint8_t*>(std::malloc(len == 0 ? 1 : len));
  if (len > 0) std::memcpy(request, data + 1, len);
  auto* reply = static_cast<std::uint8_t*>(std::malloc(uiReplyCapacity == 0 ? 1 : uiReplyCapacity));

  THelpRequestQueue queue;
  Cardinal uiReplyLen = 12345;
  const bool queued = queue.Receive(request, len, reply, uiReplyCapacity, uiReplyLen);

  // The reply is nothing or one header-only block that says done or rejected.
  if (uiReplyLen != 0 && uiReplyLen != 8) std::abort();
  if (uiReplyLen == 8) {
    TQVTMessageBlockRead answer(reply, uiReplyLen, false);
    if (!answer.DataValid() || answer.DataAvailable()) std::abort();
    if (answer.Msg() != cHelpReplyDone && answer.Msg() != cHelpReplyRejected) std::abort();
    if (queued && answer.Msg() != cHelpReplyDone) std::abort();
  } else if (queued) {
    std::abort();  // a request is taken only with its answer
  }
  // A queued request comes out once, and a second request of the same bytes queues again.
  THelpRequest taken;
  if (queued != queue.Take(taken) || queue.Take(taken)) std::abort();
  if (queued && (taken.oOpenPage ? !taken.sKeyword.empty() : !taken.sPage.empty())) std::abort();
  if (queue.Receive(request, len, reply, uiReplyCapacity, uiReplyLen) != queued) std::abort();

  // A page request built from what was read reads back the same.
  if (queued) {
    std::uint8_t block[4096];
    const UString sText = taken.oOpenPage ? taken.sPage : taken.sKeyword;
    const Cardinal n = HelpOpenPageBlock(block, sizeof block, taken.sHelpFile, sText);
    if (n > 0) {
      THelpRequestQueue again;
      Cardinal uiLen = 0;
      std::uint8_t answer[64];
      if (!again.Receive(block, n, answer, sizeof answer, uiLen) || !again.Take(taken)) std::abort();
      if (taken.sPage != sText) std::abort();
    }
  }
  std::free(reply);
  std::free(request);
  return 0;
}
