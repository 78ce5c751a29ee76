// Help requests on the viewer's pipe: replies, the queue, damaged blocks and the pipe name.
#include "helpviewer/helprequest.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/qvtmessageblock.h"

namespace {

// Room for one request block; len is the number of bytes the writer used.
struct Block {
  Byte data[512] = {};
  Cardinal len = 0;
};

// Writes the message number, then each string field in order.
Block Request(Cardinal uiMsg, std::initializer_list<const char16_t*> fields) {
  Block b;
  TQVTMessageBlockWrite w(b.data, sizeof b.data, uiMsg);
  for (const char16_t* f : fields) w.StringSet(UString(f));
  b.len = w.Length();
  return b;
}

// The reply's message number, or 0 when the reply does not parse.
Cardinal ReplyMsg(const Byte* reply, Cardinal len) {
  TQVTMessageBlockRead r(reply, len, false);
  return r.DataValid() ? r.Msg() : 0;
}

}  // namespace

// Every well-formed block gets an 8-byte reply, even when it is rejected. Receive returns true
// only when it queued a request. A ping is answered without being queued. ShowTopic with only two
// fields is rejected, and so is the unknown message 77.
TEST(HelpRequest, RepliesAndQueueInOrder) {
  THelpRequestQueue q;
  Byte reply[64];
  Cardinal replyLen = 99;
  struct Case {
    Block block;
    Cardinal reply;
    bool queued;
  } cases[] = {
      {Request(cHelpMsgPing, {}), cHelpReplyDone, false},
      {Request(cHelpMsgShowTopic, {u"1.0", u"/a/Eignerbruecke.zpx", u"hlpEins"}), cHelpReplyDone, true},
      {Request(cHelpMsgShowTopic, {u"1.0", u"/a/b.zpx"}), cHelpReplyRejected, false},
      {Request(cHelpMsgOpenPage, {u"1.0", u"/a/c.zpx", u"seite.htm#x"}), cHelpReplyDone, true},
      {Request(77, {u"1.0", u"x", u"y"}), cHelpReplyRejected, false},
      {Request(cHelpMsgShowTopic, {u"1.0", u"/a/Eignerbruecke.zpx", u"hlpZwei"}), cHelpReplyDone, true},
  };
  for (auto& c : cases) {
    EXPECT_EQ(q.Receive(c.block.data, c.block.len, reply, sizeof reply, replyLen), c.queued);
    EXPECT_EQ(replyLen, 8u);
    EXPECT_EQ(ReplyMsg(reply, replyLen), c.reply);
  }
  // Requests that arrive before the first is shown wait; none overwrites another.
  THelpRequest r;
  // Take hands out requests oldest first, and returns false once the queue is empty.
  ASSERT_TRUE(q.Take(r));
  EXPECT_EQ(r.sKeyword, u"hlpEins");
  EXPECT_FALSE(r.oOpenPage);
  ASSERT_TRUE(q.Take(r));
  EXPECT_TRUE(r.oOpenPage);
  EXPECT_EQ(r.sHelpFile, u"/a/c.zpx");
  EXPECT_EQ(r.sPage, u"seite.htm#x");
  ASSERT_TRUE(q.Take(r));
  EXPECT_EQ(r.sKeyword, u"hlpZwei");
  EXPECT_FALSE(q.Take(r));
}

TEST(HelpRequest, GarbageGetsNoReplyAndNothingQueued) {
  THelpRequestQueue q;
  Byte reply[64];
  Cardinal replyLen = 5;
  const Byte garbage[] = {0xff, 0x13, 0x00, 0x80, 0x41, 0x41, 0x41};
  // Unparseable bytes get no reply at all: replyLen is set to 0.
  EXPECT_FALSE(q.Receive(garbage, sizeof garbage, reply, sizeof reply, replyLen));
  EXPECT_EQ(replyLen, 0u);
  // A block whose string field claims more than it holds.
  Block b = Request(cHelpMsgShowTopic, {u"1.0", u"/a/Eignerbruecke.zpx", u"hlpEins"});
  EXPECT_FALSE(q.Receive(b.data, b.len - 5, reply, sizeof reply, replyLen));
  EXPECT_TRUE(q.Empty());
  // A sound request whose answer does not fit the reply buffer: the client sees a failure,
  // so nothing is shown either.
  Block sound = Request(cHelpMsgShowTopic, {u"1.0", u"/a/Eignerbruecke.zpx", u"hlpEins"});
  // A 4-byte reply buffer is smaller than the 8-byte reply, so the request is dropped.
  EXPECT_FALSE(q.Receive(sound.data, sound.len, reply, 4, replyLen));
  EXPECT_EQ(replyLen, 0u);
  EXPECT_TRUE(q.Empty());
}

TEST(HelpRequest, OpenPageBlockRoundTrip) {
  Byte buf[256];
  const Cardinal len = HelpOpenPageBlock(buf, sizeof buf, u"/h/\u00e4.zpx", u"start.htm");
  ASSERT_GT(len, 8u);
  THelpRequestQueue q;
  Byte reply[16];
  Cardinal replyLen = 0;
  ASSERT_TRUE(q.Receive(buf, len, reply, sizeof reply, replyLen));
  THelpRequest r;
  ASSERT_TRUE(q.Take(r));
  EXPECT_EQ(r.sHelpFile, u"/h/\u00e4.zpx");
  EXPECT_EQ(r.sPage, u"start.htm");
  // 20 bytes cannot hold this block, so the builder returns 0 rather than a partial block.
  EXPECT_EQ(HelpOpenPageBlock(buf, 20, u"/ein/langer/name.zpx", u"start.htm"), 0u);
}

TEST(HelpRequest, PipeNameAndUnquote) {
  // A non-empty computer name is trimmed and added after -C. The session follows -S unless it is
  // Console in any case. Unquote trims spaces and removes a pair of enclosing quotes, but leaves a
  // lone opening quote.
  EXPECT_EQ(HelpPipeName(u"RECHNER", u"Console"), u"QVTHILFE-CRECHNER");
  EXPECT_EQ(HelpPipeName(u"", u"console"), u"QVTHILFE");
  EXPECT_EQ(HelpPipeName(u" PC1 ", u"RDP-Tcp#3"), u"QVTHILFE-CPC1-SRDP-Tcp#3");
  EXPECT_EQ(Unquote(u"  \"/a b/c.zpx\"  "), u"/a b/c.zpx");
  EXPECT_EQ(Unquote(u" seite.htm "), u"seite.htm");
  EXPECT_EQ(Unquote(u"\"halb"), u"\"halb");
}
