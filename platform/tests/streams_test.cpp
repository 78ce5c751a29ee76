/*
 * Checks the stream classes and the UTF-8/UTF-16 converters through their public calls. A memory
 * stream is written, repositioned, read past its end and shrunk. A file stream is written under a
 * non-ASCII name and reloaded. Decoding is checked on a surrogate pair and on a truncated
 * sequence.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/streams.h"

TEST(MemoryStream, WriteSeekReadAndShrink) {
  TMemoryStream ms;
  const std::string text = "Flurstueck";
  ms.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  EXPECT_EQ(ms.GetSize(), 10);
  ms.SetPosition(4);
  char buf[16] = {};
  // Read clamps the count of 100 to the 6 bytes left after position 4; ReadBuffer throws once it
  // cannot get all it asks for.
  EXPECT_EQ(ms.Read(buf, 100), 6);
  EXPECT_EQ(std::string(buf), "stueck");
  EXPECT_THROW(ms.ReadBuffer(buf, 1), EReadError);
  ms.SetSize(3);
  // Shrinking to 3 pulls the position back to the new end.
  EXPECT_EQ(ms.GetPosition(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ms.Memory()), 3), "Flu");
}

TEST(FileStream, RoundTripAndMissingFile) {
  const UString name = Utf8ToUString(::testing::TempDir() + "stream_\xC3\xA4.bin");
  {
    // The block closes the file before it is read back and deleted.
    TFileStream f(name, fmCreate);
    f.WriteBuffer("abc", 3);
  }
  TMemoryStream ms;
  ms.LoadFromFile(name);
  EXPECT_EQ(ms.GetSize(), 3);
  EXPECT_TRUE(DeleteFile(name));
  EXPECT_FALSE(FileExists(name));
  EXPECT_THROW(TFileStream(name, fmOpenRead), EFOpenError);
}

TEST(Utf, SurrogatesAndInvalidBytes) {
  const UString s = Utf8ToUString("a\xF0\x9F\x98\x80\xC3");
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[1], 0xD83D);
  EXPECT_EQ(s[3], 0xFFFD);
  EXPECT_EQ(UStringToUtf8(s), "a\xF0\x9F\x98\x80\xEF\xBF\xBD");
}
