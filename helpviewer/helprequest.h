// Help requests as the viewer receives them on its named pipe: the pipe name, the reading
// of one request block with its reply, and the queue of requests that wait to be shown.
//
// Requests (message blocks of base/qvtmessageblock.h):
//   1  ping, no fields                                        -> 1000
//   2  show topic: String version, String help file, String keyword -> 1000, queued
//   3  open page (a second start of the viewer hands over its command line):
//      String version, String help file, String page          -> 1000, queued
//   a block with missing fields or another id                 -> 1001
//   a block that does not parse                               -> no reply at all
#pragma once

#include <deque>

#include "platform/classes.h"
#include "platform/ustring.h"

constexpr Cardinal cHelpMsgPing = 1;
constexpr Cardinal cHelpMsgShowTopic = 2;
constexpr Cardinal cHelpMsgOpenPage = 3;
constexpr Cardinal cHelpReplyDone = 1000;
constexpr Cardinal cHelpReplyRejected = 1001;

// "QVTHILFE" + "-C" + computer name + "-S" + session name, each trimmed and cleaned for file
// names; the computer part is left out when empty, the session part when empty or
// "Console" (any case). The main program's help client builds the same name.
UString HelpPipeName(const UString& sComputerName, const UString& sSession);
// The name for this computer and session (SESSIONNAME).
UString HelpPipeName();

// s trimmed; when it holds two double quotes, the text between the first two.
UString Unquote(const UString& s);

struct THelpRequest {
  UString sHelpFile;
  UString sKeyword;  // show topic: the keyword (empty: the start page)
  UString sPage;     // open page: the page URL (empty: the start page)
  bool oOpenPage = false;
};

class THelpRequestQueue {
 public:
  // Reads one request and writes its reply (at most uiBufferLen bytes; uiReplyLen 0 when a
  // block does not parse). True when a request was queued.
  bool Receive(const void* pData, Cardinal uiDataLength, void* pReply, Cardinal uiBufferLen, Cardinal& uiReplyLen);
  // The oldest waiting request; False when none waits.
  bool Take(THelpRequest& request);
  bool Empty() const { return FQueue.empty(); }

 private:
  std::deque<THelpRequest> FQueue;
};

// Writes request 3 into the buffer; its length (0 when it does not fit).
Cardinal HelpOpenPageBlock(void* pBuffer, Cardinal uiBufferLen, const UString& sHelpFile, const UString& sPage);
