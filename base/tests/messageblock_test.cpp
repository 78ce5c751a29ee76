#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/qvtmessageblock.h"

namespace {

std::vector<Byte> Bytes(const TQVTMessageBlockWrite& w) { return {w.Data(), w.Data() + w.Length()}; }

}  // namespace

TEST(MessageBlockWrite, WorkedExamplesAreByteExact) {
  {
    TQVTMessageBlockWrite w(nullptr, 10240, 2);
    EXPECT_EQ(Bytes(w), (std::vector<Byte>{8, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_TRUE(w.DataValid());
    EXPECT_EQ(w.Msg(), 2u);
    EXPECT_TRUE(w.StringSet(RawBytes("1.0")));
    EXPECT_EQ(Bytes(w), (std::vector<Byte>{12, 0, 0, 0, 2, 0, 0, 0, '1', '.', '0', 0}));
  }
  {
    // Boolean, 3-byte gap, Integer, Double at offset 16; the gap keeps the buffer's bytes.
    std::vector<Byte> buf(64, 0xEE);
    TQVTMessageBlockWrite w(buf.data(), 64, 5);
    EXPECT_TRUE(w.BooleanSet(true));
    EXPECT_TRUE(w.IntegerSet(7));
    EXPECT_TRUE(w.DoubleSet(1.5));
    EXPECT_EQ(Bytes(w), (std::vector<Byte>{24, 0, 0, 0, 5, 0, 0, 0, 1, 0xEE, 0xEE, 0xEE, 7, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
  }
  {
    TQVTMessageBlockWrite w(nullptr, 100, 1000);
    EXPECT_EQ(Bytes(w), (std::vector<Byte>{8, 0, 0, 0, 0xE8, 3, 0, 0}));
  }
}

TEST(MessageBlockWrite, AlignmentCountsFromTheBlockStart) {
  struct Case {
    const char* kinds;  // b Boolean, i Integer, d Double, s String "ab", e empty String
    std::vector<Cardinal> lengths;  // block length after each field
  };
  const Case cases[] = {
      {"bi", {9, 16}},      // 3-byte gap before the Integer
      {"ii", {12, 16}},     // no gap
      {"bs", {9, 12}},      // strings are not aligned
      {"id", {12, 24}},     // Double at 16 after a 4-byte gap
      {"sd", {11, 24}},     // Double at 16 after a 5-byte gap
      {"d", {16}},          // the first field starts at 8 whatever its kind
      {"e", {9}},           // the empty string is one 0 byte
      {"bbbbi", {9, 10, 11, 12, 16}},
  };
  for (const Case& c : cases) {
    TQVTMessageBlockWrite w(nullptr, 1024, 1);
    for (std::size_t k = 0; c.kinds[k] != 0; ++k) {
      switch (c.kinds[k]) {
        case 'b': w.BooleanSet(false); break;
        case 'i': w.IntegerSet(-1); break;
        case 'd': w.DoubleSet(Extended(2.25)); break;
        case 's': w.StringSet(u"ab"); break;
        case 'e': w.StringSet(RawBytes()); break;
      }
      EXPECT_EQ(w.Length(), c.lengths[k]) << c.kinds << " field " << k;
      Cardinal header = 0;
      std::memcpy(&header, w.Data(), 4);
      EXPECT_EQ(header, w.Length()) << c.kinds;
    }
    EXPECT_TRUE(w.DataValid());
  }
}

TEST(MessageBlockWrite, RoomRuleKeepsOneByteFreeAndLaterFieldsStillFit) {
  TQVTMessageBlockWrite w(nullptr, 16, 3);
  EXPECT_TRUE(w.IntegerSet(1));
  EXPECT_EQ(w.Length(), 12u);
  EXPECT_FALSE(w.IntegerSet(2));  // 12 + 4 is not below 16
  EXPECT_FALSE(w.DataValid());
  EXPECT_EQ(w.Length(), 12u);
  EXPECT_TRUE(w.BooleanSet(true));  // 12 + 1 < 16
  EXPECT_FALSE(w.DataValid());
  EXPECT_EQ(w.Length(), 13u);
  EXPECT_FALSE(w.StringSet(RawBytes("ab")));  // 13 + 3 = 16

  for (Cardinal cap : {0u, 4u, 8u}) {
    TQVTMessageBlockWrite small(nullptr, cap, 9);
    EXPECT_FALSE(small.DataValid()) << cap;
    EXPECT_EQ(small.Msg(), 0u) << cap;
  }
  TQVTMessageBlockWrite nine(nullptr, 9, 9);
  EXPECT_TRUE(nine.DataValid());
  EXPECT_EQ(nine.Msg(), 9u);
}

TEST(MessageBlockWrite, CuttingBackAndStringConversion) {
  TQVTMessageBlockWrite w(nullptr, 256, 4);
  w.IntegerSet(1);
  w.IntegerSet(2);
  w.SetLength(5);
  EXPECT_EQ(w.Length(), 16u);
  w.SetLength(16);
  EXPECT_EQ(w.Length(), 16u);
  w.SetLength(12);
  EXPECT_EQ(w.Length(), 12u);
  EXPECT_EQ(w.Data()[0], 12);
  w.BooleanSet(true);  // goes to offset 12
  EXPECT_EQ(w.Data()[12], 1);
  w.SetLength(8);
  EXPECT_EQ(w.Length(), 8u);

  // UTF-16 goes out as Windows-1252; unmappable characters (one per surrogate pair)
  // become the code page's default character; text stops at an embedded 0.
  w.StringSet(UString(u"\u00E4\u20AC\u0416\U0001F600x"));
  EXPECT_EQ(std::vector<Byte>(w.Data() + 8, w.Data() + w.Length()),
            (std::vector<Byte>{0xE4, 0x80, 0xBF, 0xBF, 'x', 0}));
  w.SetLength(8);
  w.StringSet(RawBytes("ab\0cd", 5));
  EXPECT_EQ(w.Length(), 11u);
}

TEST(MessageBlockRead, RoundTripOfEveryFieldKind) {
  TQVTMessageBlockWrite w(nullptr, 10240, 77);
  w.BooleanSet(true);
  w.IntegerSet(-123456);
  w.UnsignedIntegerSet(0xFFFFFFFEu);
  w.StringSet(UString(u"Gr\u00FC\u00DFe \u20AC"));
  w.DoubleSet(-0.1);
  w.StringSet(RawBytes());
  w.DoubleSet(Extended(1e300));
  ASSERT_TRUE(w.DataValid());

  for (bool copy : {false, true}) {
    TQVTMessageBlockRead r(w.Data(), w.Length(), copy);
    EXPECT_TRUE(r.DataValid());
    EXPECT_EQ(r.Msg(), 77u);
    EXPECT_EQ(r.Length(), w.Length());
    EXPECT_EQ(r.Data() == w.Data(), !copy);
    bool b = false;
    std::int32_t i = 0;
    Cardinal u = 0;
    UString s;
    RawBytes a = "x";
    double d = 0;
    Extended e = 0;
    EXPECT_TRUE(r.BooleanGet(b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(r.IntegerGet(i));
    EXPECT_EQ(i, -123456);
    EXPECT_TRUE(r.UnsignedIntegerGet(u));
    EXPECT_EQ(u, 0xFFFFFFFEu);
    EXPECT_TRUE(r.StringGet(s));
    EXPECT_EQ(s, UString(u"Gr\u00FC\u00DFe \u20AC"));
    EXPECT_TRUE(r.DoubleGet(d));
    EXPECT_EQ(d, -0.1);
    EXPECT_TRUE(r.StringGet(a));
    EXPECT_EQ(a, "");
    EXPECT_TRUE(r.DoubleGet(e));
    EXPECT_EQ(e, Extended(1e300));
    EXPECT_FALSE(r.DataAvailable());
    EXPECT_FALSE(r.BooleanGet(b));
    EXPECT_FALSE(b);
  }
}

TEST(MessageBlockRead, ShortAndOverlongBlocks) {
  // Reply without fields.
  const Byte reply[] = {8, 0, 0, 0, 0xE8, 3, 0, 0};
  TQVTMessageBlockRead r1(reply, 8, false);
  EXPECT_TRUE(r1.DataValid());
  EXPECT_EQ(r1.Msg(), 1000u);
  EXPECT_FALSE(r1.DataAvailable());

  // Length field 20, 12 bytes received: invalid, nothing readable, id kept.
  const Byte cut[] = {20, 0, 0, 0, 6, 0, 0, 0, 1, 2, 3, 4};
  TQVTMessageBlockRead r2(cut, 12, false);
  EXPECT_FALSE(r2.DataValid());
  EXPECT_EQ(r2.Msg(), 6u);
  EXPECT_EQ(r2.Length(), 0u);
  std::int32_t i = 5;
  EXPECT_FALSE(r2.IntegerGet(i));
  EXPECT_EQ(i, 0);

  // Bytes beyond the total length are ignored.
  const Byte longer[] = {9, 0, 0, 0, 1, 0, 0, 0, 1, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  TQVTMessageBlockRead r3(longer, sizeof longer, false);
  bool b = false;
  EXPECT_TRUE(r3.BooleanGet(b));
  EXPECT_FALSE(r3.DataAvailable());

  // Buffers shorter than the header, and eight zero bytes: valid, id 0, no fields.
  const Byte zeros[8] = {};
  const Byte four[] = {4, 0, 0, 0};
  for (auto [p, n] : {std::pair<const Byte*, Cardinal>{zeros, 8}, {four, 4}, {four, 2}}) {
    TQVTMessageBlockRead r(p, n, true);
    EXPECT_TRUE(r.DataValid()) << n;
    EXPECT_EQ(r.Msg(), 0u);
    EXPECT_FALSE(r.DataAvailable());
    RawBytes s = "x";
    EXPECT_FALSE(r.StringGet(s));
    EXPECT_EQ(s, "");
  }

  // An Integer with three bytes left fails; a Boolean at offset 9 succeeds.
  const Byte tail[] = {12, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4};
  TQVTMessageBlockRead r4(tail, 12, false);
  EXPECT_TRUE(r4.BooleanGet(b));
  EXPECT_TRUE(r4.BooleanGet(b));  // offset 9
  EXPECT_FALSE(r4.IntegerGet(i));  // aligned to 12 = end: fails
  EXPECT_EQ(i, 0);
  EXPECT_FALSE(r4.DataAvailable());

  // A string without its 0 byte fails and uses up the block.
  const Byte open[] = {11, 0, 0, 0, 1, 0, 0, 0, 'a', 'b', 'c'};
  TQVTMessageBlockRead r5(open, 11, false);
  RawBytes s = "x";
  EXPECT_FALSE(r5.StringGet(s));
  EXPECT_EQ(s, "");
  EXPECT_FALSE(r5.DataAvailable());
}

TEST(MessageBlockRead, ReceiveBufferCopyAndPeek) {
  TQVTMessageBlockWrite w(nullptr, 64, 2);
  w.StringSet(RawBytes("1.0"));
  w.IntegerSet(42);

  TQVTMessageBlockRead rx(nullptr, 64, false);
  EXPECT_FALSE(rx.DataValid());
  EXPECT_EQ(rx.Msg(), 0u);
  EXPECT_EQ(rx.Length(), 64u);
  std::memcpy(rx.Data(), w.Data(), w.Length());
  EXPECT_TRUE(rx.Init(w.Length()));
  EXPECT_EQ(rx.Msg(), 2u);
  EXPECT_FALSE(rx.Init(7));  // the header says 16
  EXPECT_TRUE(rx.Init(1000));  // more than the buffer: capped at its 64 bytes
  RawBytes s;
  rx.StringGet(s);

  TQVTMessageBlockRead copy(&rx);  // starts at the first field again
  EXPECT_TRUE(copy.DataValid());
  EXPECT_EQ(copy.Msg(), 2u);
  EXPECT_EQ(copy.Length(), 16u);
  EXPECT_NE(copy.Data(), rx.Data());
  EXPECT_TRUE(copy.StringGet(s));
  EXPECT_EQ(s, "1.0");
  std::int32_t i = 0;
  EXPECT_TRUE(copy.IntegerGet(i));
  EXPECT_EQ(i, 42);

  TQVTMessageBlockRead none(static_cast<const TQVTMessageBlockRead*>(nullptr));
  EXPECT_TRUE(none.DataValid());
  EXPECT_EQ(none.Msg(), 0u);
  EXPECT_FALSE(none.DataAvailable());

  EXPECT_EQ(TQVTMessageBlockRead::MsgPeek(w.Data(), 7), 0u);
  EXPECT_EQ(TQVTMessageBlockRead::MsgPeek(w.Data(), 12), 2u);
  EXPECT_EQ(TQVTMessageBlockRead::MsgPeek(nullptr, 12), 0u);
}
