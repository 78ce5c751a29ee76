/*
 * Tests for the stream classes: a stream over a caller's string variable, a queue that hands out
 * written blocks in order, a memory stream that grows its capacity in steps, a memory stream that
 * descrambles on reading, and the byte scrambling helpers. The sanitizer option below lets an
 * oversized capacity request fail so that the error path runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/qvtstreams.h"

// An impossible allocation gives null, as the system's allocator does, also under the
// address sanitizer (which would abort otherwise): failed growth is tested in every build.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

TEST(QvtStringStream, WriteCutsTailAndSeekIsClamped) {
  RawBytes text = "abcdef";
  // The stream works on the variable itself, so the later assignment to text is seen without a new
  // stream. A write cuts off everything after the written bytes.
  QVTAnsiStringStream s(&text);
  EXPECT_EQ(s.Seek(2, TSeekOrigin::soBeginning), 2);
  EXPECT_EQ(s.Write("xy", 2), 2);
  EXPECT_EQ(text, "abxy");

  text = "abcdef";
  // Seeks are clamped to [0, size]: 10 from the start of 6 bytes gives 6, and −3 gives 0.
  EXPECT_EQ(s.Seek(2, TSeekOrigin::soEnd), 4);  // counts back from the end
  EXPECT_EQ(s.Seek(10, TSeekOrigin::soBeginning), 6);
  EXPECT_EQ(s.Seek(-3, TSeekOrigin::soBeginning), 0);
  EXPECT_EQ(s.Seek(1, TSeekOrigin::soCurrent), 1);

  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 100), 5);
  EXPECT_EQ(std::string(buf, 5), "bcdef");
  EXPECT_EQ(s.Read(buf, 1), 0);

  // A zero-length write does not cut the tail. SetSize(3) also pulls the position back from 6 to
  // the new end.
  EXPECT_EQ(s.Write("", 0), 0);
  EXPECT_EQ(text, "abcdef");
  s.SetSize(3);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(s.GetPosition(), 3);
  EXPECT_EQ(s.GetSize(), 3);
}

// Without a variable every call returns 0 or does nothing, SetSize included.
TEST(QvtStringStream, WithoutVariableEverythingIsZero) {
  QVTUTF8StringStream s(nullptr);
  char buf[4];
  EXPECT_EQ(s.Write("ab", 2), 0);
  EXPECT_EQ(s.Read(buf, 2), 0);
  EXPECT_EQ(s.Seek(5, TSeekOrigin::soBeginning), 0);
  EXPECT_EQ(s.GetSize(), 0);
  s.SetSize(4);
}

TEST(QvtMemStream, QueueConsumesBlocksInOrder) {
  QVTMemStream q;
  EXPECT_EQ(q.Write("abc", 3), 3);
  EXPECT_EQ(q.Write("defgh", 5), 5);
  // Seek ignores offset and origin here and reports the total written (8, then 9 after one more
  // byte), even after reads have consumed part of it.
  EXPECT_EQ(q.Seek(0, TSeekOrigin::soBeginning), 8);
  char buf[16] = {};
  EXPECT_EQ(q.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(q.Seek(0, TSeekOrigin::soCurrent), 8);
  EXPECT_EQ(q.GetSize(), 8);
  EXPECT_EQ(q.Read(buf, 10), 4);  // only what is queued
  EXPECT_EQ(std::string(buf, 4), "efgh");
  EXPECT_EQ(q.Read(buf, 10), 0);
  // the queue works on after running dry
  q.Write("z", 1);
  EXPECT_EQ(q.Read(buf, 10), 1);
  EXPECT_EQ(buf[0], 'z');
  EXPECT_EQ(q.Seek(0, TSeekOrigin::soEnd), 9);
}

TEST(QvtMemStream, ReadExactlyWholeBlocks) {
  QVTMemStream q;
  q.Write("12", 2);
  q.Write("34", 2);
  char buf[4] = {};
  // A read that ends exactly on a block boundary lets the next read start cleanly in the following
  // block.
  EXPECT_EQ(q.Read(buf, 2), 2);
  EXPECT_EQ(q.Read(buf + 2, 2), 2);
  EXPECT_EQ(std::string(buf, 4), "1234");
}

TEST(QvtMemoryStream, CapacityStepsAndSizes) {
  QVTMemoryStream m;
  EXPECT_EQ(m.Write("x", 1), 1);
  // Capacity grows in steps of 8192: 1 byte gives 8192 and 9000 bytes give 16384. A request equal
  // to the size is taken exactly, while 10 rounds up to 8192.
  EXPECT_EQ(m.Capacity(), 8192);
  EXPECT_EQ(m.GetSize(), 1);
  m.SetCapacity(1);  // equal to the size: not rounded
  EXPECT_EQ(m.Capacity(), 1);
  m.SetCapacity(10);
  EXPECT_EQ(m.Capacity(), 8192);

  std::string big(9000, 'q');
  m.SetPosition(0);
  m.Write(big.data(), static_cast<std::int64_t>(big.size()));
  EXPECT_EQ(m.Capacity(), 16384);
  EXPECT_EQ(m.GetSize(), 9000);

  m.SetSize(10);
  // The position is pulled back from 9000 to the new size of 10.
  EXPECT_EQ(m.GetPosition(), 10);
  EXPECT_EQ(m.Capacity(), 16384);  // setting the size never shrinks

  // A capacity of 0 empties the stream and resets size and position.
  m.SetCapacity(0);
  EXPECT_EQ(m.Capacity(), 0);
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.GetPosition(), 0);
}

TEST(QvtMemoryStream, SeekUnlimitedAndNegativePositions) {
  QVTMemoryStream m;
  m.Write("abcdef", 6);
  // Seek is not clamped, so a negative position is kept. Reads and writes there do nothing, and a
  // negative count reads nothing.
  EXPECT_EQ(m.Seek(2, TSeekOrigin::soEnd), 4);
  EXPECT_EQ(m.Seek(-5, TSeekOrigin::soBeginning), -5);
  char buf[8];
  EXPECT_EQ(m.Read(buf, 2), 0);
  EXPECT_EQ(m.Write("zz", 2), 0);
  EXPECT_EQ(m.Read(buf, -1), 0);
  // writing beyond the end fills the gap with zeros
  m.Seek(8, TSeekOrigin::soBeginning);
  m.Write("!", 1);
  ASSERT_EQ(m.GetSize(), 9);
  EXPECT_EQ(std::memcmp(m.Memory(), "abcdef\0\0!", 9), 0);
  m.SetPosition(3);
  // Position 3 of 9 bytes leaves 6 to read.
  EXPECT_EQ(m.Read(buf, 8), 6);
}

TEST(QvtCryptReader, ByteExamplesAndInverse) {
  const struct {
    Byte in, out;
  } cases[] = {{0x01, 0x20}, {0x02, 0x08}, {0x10, 0x80}, {0xFF, 0xFF}, {0x00, 0x00}, {0x21, 0x21}, {0x03, 0x28}};
  for (const auto& c : cases) {
    EXPECT_EQ(CryptByte(c.in), c.out) << int(c.in);
  }
  // Applying CryptByte twice restores each of the 256 byte values, so the same function both
  // scrambles and descrambles.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(CryptByte(CryptByte(static_cast<Byte>(b))), b);
}

TEST(QvtCryptReader, ReadsDescrambledWritesUnchanged) {
  const std::string plain = "<?xml version=\"1.0\"?><Regeln/>";
  std::string scrambled = plain;
  for (char& c : scrambled) c = static_cast<char>(CryptByte(static_cast<Byte>(c)));
  TQVTMemoryStreamCryptReader r;
  r.Write(scrambled.data(), static_cast<std::int64_t>(scrambled.size()));
  // Writes store the bytes as given; only Read descrambles.
  EXPECT_EQ(std::memcmp(r.Memory(), scrambled.data(), scrambled.size()), 0);
  r.SetPosition(0);
  std::string out(plain.size(), '\0');
  EXPECT_EQ(r.Read(out.data(), 1000), static_cast<std::int64_t>(plain.size()));
  EXPECT_EQ(out, plain);
}

TEST(QvtCryptReader, IsCryptFile) {
  // Only a final ".beo" extension counts, in any case and also after a backslash path. The same
  // text inside a folder name does not.
  EXPECT_TRUE(IsCryptFile(u"AdV.BEO"));
  EXPECT_TRUE(IsCryptFile(u"C:\\Regeln\\x.beo"));
  EXPECT_FALSE(IsCryptFile(u"AdV.zip"));
  EXPECT_FALSE(IsCryptFile(u"AdV"));
  EXPECT_FALSE(IsCryptFile(u"dir.beo/AdV"));
}

TEST(QvtMemoryStream, FailedGrowthRaisesAndKeepsState) {
  QVTMemoryStream m;
  m.Write("abc", 3);
  // The failed request throws EStreamError and leaves capacity, size, position and content as they
  // were.
  EXPECT_THROW(m.SetCapacity(std::int64_t{1} << 62), EStreamError);
  EXPECT_EQ(m.Capacity(), 8192);
  EXPECT_EQ(m.GetSize(), 3);
  EXPECT_EQ(m.GetPosition(), 3);
  EXPECT_EQ(std::memcmp(m.Memory(), "abc", 3), 0);
}
