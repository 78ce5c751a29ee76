/*
 * Builds the pipe name the viewer listens on and parses one incoming request block. It writes the
 * block's reply into the caller's buffer and queues accepted requests, which Take hands out oldest
 * first. HelpOpenPageBlock writes the block that a second start of the viewer sends.
 */
#include "helpviewer/helprequest.h"

#include "base/qvtenvironment.h"
#include "base/qvtmessageblock.h"
#include "platform/environ.h"
#include "platform/rtl.h"

namespace {

constexpr std::size_t cComputerNameMax = 15;

void ReplyPut(void* pReply, Cardinal uiBufferLen, Cardinal uiMsg, Cardinal& uiReplyLen) {
  TQVTMessageBlockWrite reply(pReply, uiBufferLen, uiMsg);
  // A reply that does not fit in uiBufferLen reports length 0.
  uiReplyLen = reply.DataValid() ? reply.Length() : 0;
}

}  // namespace

UString HelpPipeName(const UString& sComputerName, const UString& sSession) {
  UString sName = u"QVTHILFE";
  const UString sComputer = Trim(sComputerName);
  if (!sComputer.empty()) sName += u"-C" + FileNameClean(sComputer, UString());
  const UString sSessionTrimmed = Trim(sSession);
  if (!sSessionTrimmed.empty() && !AnsiSameText(sSessionTrimmed, u"Console"))
    sName += u"-S" + FileNameClean(sSessionTrimmed, UString());
  return sName;
}

UString HelpPipeName() {
  UString sSession;
  EnvironmentGet(u"SESSIONNAME", sSession);
  // The host name is cut to cComputerNameMax characters before it enters the name.
  return HelpPipeName(EnvironHostName().substr(0, cComputerNameMax), sSession);
}

// '  "a b" c' gives 'a b'; text with fewer than two quotes comes back only trimmed.
UString Unquote(const UString& s) {
  const UString t = Trim(s);
  const std::size_t first = t.find(u'"');
  if (first == UString::npos) return t;
  const std::size_t second = t.find(u'"', first + 1);
  if (second == UString::npos) return t;
  return t.substr(first + 1, second - first - 1);
}

bool THelpRequestQueue::Receive(const void* pData, Cardinal uiDataLength, void* pReply, Cardinal uiBufferLen,
                                Cardinal& uiReplyLen) {
  uiReplyLen = 0;
  TQVTMessageBlockRead block(pData, uiDataLength, false);
  if (!block.DataValid()) return false;
  const Cardinal uiMsg = block.Msg();
  if (uiMsg == cHelpMsgPing) {
    ReplyPut(pReply, uiBufferLen, cHelpReplyDone, uiReplyLen);
    // A ping is answered but returns False, because nothing is queued.
    return false;
  }
  if (uiMsg != cHelpMsgShowTopic && uiMsg != cHelpMsgOpenPage) {
    ReplyPut(pReply, uiBufferLen, cHelpReplyRejected, uiReplyLen);
    return false;
  }
  UString sVersion, sFile, sText;
  if (!block.StringGet(sVersion) || !block.StringGet(sFile) || !block.StringGet(sText)) {
    ReplyPut(pReply, uiBufferLen, cHelpReplyRejected, uiReplyLen);
    return false;
  }
  // Queued only when the client hears that it was taken.
  ReplyPut(pReply, uiBufferLen, cHelpReplyDone, uiReplyLen);
  // uiReplyLen is 0 here only when the Done reply did not fit, and then the request is dropped.
  if (uiReplyLen == 0) return false;
  THelpRequest request;
  request.sHelpFile = sFile;
  request.oOpenPage = uiMsg == cHelpMsgOpenPage;
  (request.oOpenPage ? request.sPage : request.sKeyword) = sText;
  FQueue.push_back(std::move(request));
  return true;
}

bool THelpRequestQueue::Take(THelpRequest& request) {
  if (FQueue.empty()) return false;
  // The front is moved out and popped, so each request is handed out once.
  request = std::move(FQueue.front());
  FQueue.pop_front();
  return true;
}

Cardinal HelpOpenPageBlock(void* pBuffer, Cardinal uiBufferLen, const UString& sHelpFile, const UString& sPage) {
  // Version '1.0', file and page, in the order Receive reads them.
  TQVTMessageBlockWrite block(pBuffer, uiBufferLen, cHelpMsgOpenPage);
  block.StringSet(UString(u"1.0"));
  block.StringSet(sHelpFile);
  block.StringSet(sPage);
  return block.DataValid() ? block.Length() : 0;
}
