// The write-behind cache stream, XML documents from and to files, and the small text
// routines of the XML writer.
#include "base/qvtcachestream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/qvttextroutines.h"
#include "base/qvtxmlfile.h"

namespace {

// Copies GetSize bytes from the start of the stream's Memory buffer, so the tests can compare
// exactly what reached a target.
std::string Content(TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.GetSize()));
}

// A target that counts the writes it gets and can refuse them.
class TCountingStream : public TMemoryStream {
 public:
  // Counts every call of Write, including calls whose bytes are partly refused.
  int writes = 0;
  // With accept 10 and a 16-byte write, only 10 bytes are stored and 10 is returned.
  std::int64_t accept = -1;  // bytes taken per write; -1 all
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    ++writes;
    // The shortened count is passed to the base Write, so the caller sees a partial write as a
    // smaller return value.
    return TMemoryStream::Write(buffer, accept < 0 ? count : std::min(count, accept));
  }
};

// Four actions on the cache (Read, Seek, GetSize and destroying it) must each push the 15000
// pending bytes to the target in a single write.
TEST(QVTCacheStream, WritesReachTheTargetOnlyWhenFlushed) {
  const std::string data(17000, 'x');
  for (const char* trigger : {"read", "seek", "destroy", "size"}) {
    TCountingStream target;
    auto cache = std::make_unique<QVTCacheStream>(&target);
    EXPECT_EQ(cache->Write(data.data(), 15000), 15000);
    // 15000 bytes are held back, while the next test shows a 17000-byte write going straight
    // through.
    EXPECT_EQ(target.GetSize(), 0) << trigger;
    const std::string t = trigger;
    if (t == "read") {
      char c;
      // The read yields nothing but still flushes the pending bytes first.
      EXPECT_EQ(cache->Read(&c, 1), 0);
    } else if (t == "seek") {
      // Offset 0 from soCurrent reports a position of 15000, which counts the bytes that were
      // cached.
      EXPECT_EQ(cache->Seek(0, TSeekOrigin::soCurrent), 15000);
    } else if (t == "size") {
      EXPECT_EQ(cache->GetSize(), 15000);
    } else {
      // Destroying the cache writes out what it still holds.
      cache.reset();
    }
    EXPECT_EQ(target.GetSize(), 15000) << trigger;
    EXPECT_EQ(target.writes, 1) << trigger;
  }
}

// 17000 + 16000 + 1 = 33001 after the second target write, then 33005 once the destructor sends
// the 4 bytes of "tail".
TEST(QVTCacheStream, LargeWritesPassOnAtOnceAndSmallOnesInPieces) {
  TCountingStream target;
  {
    QVTCacheStream cache(&target);
    const std::string big(17000, 'b');
    EXPECT_EQ(cache.Write(big.data(), 17000), 17000);
    EXPECT_EQ(target.GetSize(), 17000);
    // The large write went to the target directly, so nothing of it was kept in the cache.
    EXPECT_EQ(cache.CachedSize(), 0);
    // 16000 bytes stay in the cache; the byte after them sends the piece on.
    std::string small(100, 's');
    for (int i = 0; i < 160; ++i) cache.Write(small.data(), 100);
    EXPECT_EQ(target.GetSize(), 17000);
    cache.Write("z", 1);
    // The 16000 cached bytes and the 'z' leave together, which makes the target's write count 2.
    EXPECT_EQ(target.GetSize(), 33001);
    EXPECT_EQ(target.writes, 2);
    cache.Write("tail", 4);
  }
  EXPECT_EQ(target.GetSize(), 33005);
  EXPECT_EQ(Content(target).substr(0, 17000), std::string(17000, 'b'));
  // Offset 32999 is the last of the 16000 's' bytes, followed by the 'z' and the tail.
  EXPECT_EQ(Content(target).substr(32999), "sztail");
}

// With a null target, Write, Read and Seek all return 0.
TEST(QVTCacheStream, WithoutTargetNothingHappens) {
  QVTCacheStream cache(nullptr);
  char buf[4] = {};
  EXPECT_EQ(cache.Write("abcd", 4), 0);
  EXPECT_EQ(cache.Read(buf, 4), 0);
  EXPECT_EQ(cache.Seek(5, TSeekOrigin::soBeginning), 0);
}

// The target takes 10 of the 16 bytes, so Flush throws EStreamError and empties the cache, leaving
// the destructor nothing to send again.
TEST(QVTCacheStream, RefusedWriteIsReportedOnceAndTargetSurvives) {
  auto target = std::make_unique<TCountingStream>();
  target->accept = 10;
  {
    QVTCacheStream cache(target.get());
    cache.Write("0123456789abcdef", 16);
    EXPECT_THROW(cache.Flush(), EStreamError);
    EXPECT_EQ(cache.CachedSize(), 0);
  }
  // Not written a second time by the destructor; the target is still ours.
  EXPECT_EQ(target->writes, 1);
  EXPECT_EQ(Content(*target), "0123456789");
}

// ---- XML files -------------------------------------------------------------------------

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvtxmlfile-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place in tmpl's own buffer, which is why data() of a
    // non-const string is passed.
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  // U gives the path as a UString for the library calls; P gives a filesystem path for the checks.
  UString U(const std::string& rel) const { return Utf8ToUString((path_ / rel).string()); }
  std::filesystem::path P(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  // Reads in binary mode; a missing file yields an empty string.
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(XMLFile, RoundTripOfALargeDocument) {
  TempFolder dir;
  TQVTXML doc;
  TQVTXMLElement* root = doc.GetRoot();
  root->SetName("Favoriten");
  for (int i = 0; i < 2000; ++i) {
    TQVTXMLElement* e = root->ChildNew("Favorit");
    e->AttributeSet("URL", RawBytes("seite") + std::to_string(i) + ".htm");
    e->ChildValueSet("Titel", RawBytes("Titel  mit \xE4 und <Zeichen> ") + std::to_string(i));
  }
  int nodes = 0;
  // The progress callback is only required to run at least once.
  ASSERT_TRUE(XMLToFile(doc, dir.U("fav.xml"), [&](void*) { ++nodes; }, nullptr, 100));
  EXPECT_GT(nodes, 0);
  const std::string text = ReadAll(dir.P("fav.xml"));
  // rfind with start 0 tests only for the prefix.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"", 0), 0u);
  TMemoryStream expected;
  ASSERT_TRUE(doc.XMLToStream(&expected, true));
  // The file must hold exactly the bytes that XMLToStream writes with its flag set to true.
  EXPECT_EQ(text, Content(expected));

  TQVTXML back;
  std::int64_t lastRead = 0;
  ASSERT_TRUE(XMLFromFile(back, dir.U("fav.xml"), [&](std::int64_t n, void*) { lastRead = n; }, nullptr, 1));
  EXPECT_EQ(back.GetRoot()->GetChildCount(), 2000);
  RawBytes value;
  ASSERT_TRUE(back.GetRoot()->GetChild(1999)->ChildValueGet("Titel", value));
  // The double space, the \xE4 byte and the angle brackets survive the round trip unchanged.
  EXPECT_EQ(value, "Titel  mit \xE4 und <Zeichen> 1999");
  EXPECT_GT(lastRead, 0);

  // An existing file is replaced.
  TQVTXML small;
  small.GetRoot()->SetName("klein");
  ASSERT_TRUE(XMLToFile(small, dir.U("fav.xml")));
  // A size below 100 bytes shows the old content was replaced, not appended to.
  EXPECT_LT(ReadAll(dir.P("fav.xml")).size(), 100u);
}

TEST(XMLFile, MissingFoldersAndFilesGiveFalse) {
  TempFolder dir;
  TQVTXML doc;
  doc.GetRoot()->SetName("x");
  // A failed write must not create the missing folder either.
  EXPECT_FALSE(XMLToFile(doc, dir.U("fehlt/x.xml")));
  EXPECT_FALSE(std::filesystem::exists(dir.P("fehlt")));
  EXPECT_FALSE(XMLFromFile(doc, dir.U("fehlt.xml")));
  std::ofstream(dir.P("bad.xml")) << "<a><b></a>";
  EXPECT_FALSE(XMLFromFile(doc, dir.U("bad.xml")));
}

TEST(XMLFile, FullDiskIsReportedAsFailure) {
  // Writes to /dev/full fail with no space left. The tiny document can only fail at the final
  // flush, and the 3000-element one also fails while output is still being written.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TQVTXML doc;
  doc.GetRoot()->SetName("klein");
  EXPECT_FALSE(XMLToFile(doc, u"/dev/full"));
  TQVTXMLElement* root = doc.GetRoot();
  for (int i = 0; i < 3000; ++i) root->ChildNew("Eintrag")->AttributeSet("Wert", RawBytes("einiges an Text"));
  EXPECT_FALSE(XMLToFile(doc, u"/dev/full"));
}

// ---- Text routines -----------------------------------------------------------------------

TEST(TextRoutines, HasSeparatorsAndTheWritersCdataChoice) {
  const RawBytes ws = "\t\n\r ";
  struct Case {
    RawBytes text;
    bool pairsOnly;
    bool expected;
  };
  // With pairsOnly set, a text counts only if it has a separator at either end or two separators
  // in a row. For example, "a b c" gives false and "a b  " gives true. Without pairsOnly, one
  // separator is enough.
  const Case cases[] = {
      {"", true, false},
      {"a b", true, false},
      {"a  b", true, true},
      {" a", true, true},
      {"a ", true, true},
      {" ", true, true},
      {"a\tb", true, true},
      {"a\nb", true, true},
      {"a b", false, true},
      {"ab", false, false},
      {"a b c", true, false},
      {"a b  ", true, true},
  };
  for (const auto& c : cases) EXPECT_EQ(HasSeparators(c.text, ws, c.pairsOnly), c.expected) << "[" << c.text << "]";
  EXPECT_TRUE(HasSeparators("a;b", ";", true));
  EXPECT_FALSE(HasSeparators("a;b", ",", false));

  // The writer puts a text into CDATA exactly when these routines say so.
  for (const RawBytes text : {"a b", "a  b", " a", "a\tb", "x\r", "<?xml", "<?xm", "plain", "a b c d"}) {
    TQVTXML doc;
    doc.GetRoot()->SetName("r");
    // Sets the root's own text value, so the writer decides here between CDATA and plain text.
    doc.GetRoot()->tValue.AnsiStringSet(text);
    RawBytes out;
    ASSERT_TRUE(doc.XMLToString(out, false));
    const bool cdata = out.find("<![CDATA[") != RawBytes::npos;
    // "<?xm" is one character short of the prefix, so only a pair of separators could make it
    // CDATA.
    EXPECT_EQ(cdata, HasSeparators(text, ws, true) || AnsiStartsWith(text, "<?xml")) << "[" << text << "]";
  }
}

TEST(TextRoutines, StartsWithAndCharDoubled) {
  EXPECT_TRUE(AnsiStartsWith("abc", ""));
  EXPECT_TRUE(AnsiStartsWith("", ""));
  EXPECT_TRUE(AnsiStartsWith("abc", "ab"));
  EXPECT_TRUE(AnsiStartsWith("abc", "abc"));
  EXPECT_FALSE(AnsiStartsWith("ab", "abc"));
  EXPECT_FALSE(AnsiStartsWith("Abc", "abc"));
  // The result is the first character twice, with the rest dropped; empty input stays empty.
  EXPECT_EQ(CharDoubled(u"\"x"), u"\"\"");
  EXPECT_EQ(CharDoubled(u""), u"");
}

}  // namespace
