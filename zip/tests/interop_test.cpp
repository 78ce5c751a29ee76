// Archives written at test time by Info-ZIP zip and 7-Zip: every entry must come out
// byte-identical, and the broken ones must fail with the component's own errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "zip/karpex.h"
#include "ziptestutil.h"

using namespace ziptest;
namespace fs = std::filesystem;

namespace {

// Asks the shell whether the tool is on the PATH; exit status 0 means found.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

class ZipInterop : public ::testing::Test {
 protected:
  // Runs once for the suite. When either tool is missing, tmp_ stays null and every test skips in
  // SetUp. The source tree holds a 400000-byte text, an empty file, a deep path, a non-ASCII name
  // and pseudo-random bytes.
  static void SetUpTestSuite() {
    if (!Have("zip") || !Have("7z")) return;
    tmp_ = new TempDir();
    const fs::path src = tmp_->path() / "src";
    files_ = {
        {"src/text/big.txt", SampleText(400000, 21)},
        {"src/empty.txt", ""},
        {"src/deep/a/b/c.txt", "deep\n"},
        {"src/Grüße €.txt", "unicode name\n"},
    };
    std::string random;
    std::uint32_t x = 7;
    for (int i = 0; i < 150000; ++i) {
      // Linear congruential step; only the top byte of each state is kept, so the data barely
      // compresses.
      x = x * 1664525u + 1013904223u;
      random.push_back(static_cast<char>(x >> 24));
    }
    files_["src/bin/random.bin"] = random;
    for (const auto& [name, data] : files_) WriteFile(tmp_->path() / name, data);
    // The && chain stops at the first failing command, leaving ok_ false and the later archives
    // unmade. Between them the archives cover deflate, store, forced Zip64 records, 7-Zip with
    // UTF-8 names, a piped entry named "-" with a data descriptor, and Deflate64.
    ok_ = Shell("zip -r -q deflated.zip src") && Shell("zip -r -q -0 stored.zip src") &&
          Shell("zip -r -q -fz zip64.zip src") && Shell("7z a -tzip -bd -mcu=on sevenzip.zip src") &&
          Shell("cat src/text/big.txt | zip -q - - > stream.zip") &&
          Shell("7z a -tzip -bd -mm=Deflate64 d64.zip src/text/big.txt");
  }
  static void TearDownTestSuite() {
    delete tmp_;
    tmp_ = nullptr;
  }
  void SetUp() override {
    if (tmp_ == nullptr) GTEST_SKIP() << "zip or 7z is not installed";
    ASSERT_TRUE(ok_) << "making the archives failed";
  }

  // Runs in the temporary folder with all output discarded; true only for exit status 0.
  static bool Shell(const std::string& cmd) {
    return std::system(("cd '" + tmp_->path().string() + "' && (" + cmd + ") >/dev/null 2>&1").c_str()) == 0;
  }
  static fs::path Path(const std::string& name) { return tmp_->path() / name; }

  // Every file entry of the archive, by its name with "/" separators.
  static std::map<std::string, std::string> ExtractAll(TKarpex& zip) {
    std::map<std::string, std::string> out;
    TKXArchiveItem item;
    // Mask 0x1EF leaves out directories. Stored paths use backslashes, so names are turned back to
    // "/" to match the keys of files_.
    for (bool ok = zip.FindFirst(u"*.*", item, 0x1EF); ok; ok = zip.FindNext(item)) {
      TMemoryStream ms;
      zip.ExtractToStream(item.StoredPath + item.FileName, ms);
      std::string name = UStringToUtf8(item.StoredPath + item.FileName);
      for (auto& c : name)
        if (c == '\\') c = '/';
      out[name] = Content(ms);
    }
    return out;
  }

  static std::map<std::string, std::string> ExtractFile(const fs::path& file) {
    TKarpex zip;
    zip.SetFileName(Utf8ToUString(file.string()));
    zip.OpenArchive(64);
    return ExtractAll(zip);
  }

  // Shared by all tests of the suite and released in TearDownTestSuite.
  static inline TempDir* tmp_ = nullptr;
  static inline bool ok_ = false;
  static inline std::map<std::string, std::string> files_;
};

TEST_F(ZipInterop, TreesComeOutByteIdentical) {
  for (const char* name : {"deflated.zip", "stored.zip", "zip64.zip", "sevenzip.zip"})
    EXPECT_EQ(ExtractFile(Path(name)), files_) << name;
  TKarpex zip;
  zip.SetFileName(Utf8ToUString(Path("zip64.zip").string()));
  zip.OpenArchive(64);
  EXPECT_TRUE(zip.GetDirManager()->FZip64);
}

TEST_F(ZipInterop, LongestArchiveComment) {
  std::string bytes = ReadFile(Path("deflated.zip"));
  // The last two bytes of the end record are its comment length, set to 0xFFFF = 65535, matching
  // the 65534 'c' plus '!'. This relies on deflated.zip having no comment, so that the end record
  // is its last 22 bytes.
  const std::string comment = std::string(65534, 'c') + "!";
  bytes[bytes.size() - 2] = '\xFF';
  bytes[bytes.size() - 1] = '\xFF';
  WriteFile(Path("comment.zip"), bytes + comment);
  TKarpex zip;
  zip.SetFileName(Utf8ToUString(Path("comment.zip").string()));
  zip.OpenArchive(64);
  EXPECT_EQ(zip.GetComment(), comment);
  EXPECT_EQ(ExtractAll(zip), files_);
}

TEST_F(ZipInterop, ArchiveBehindAStub) {
  // An 8192-byte stub. The plain copy keeps offsets that ignore it, while the copy run through zip
  // -A has offsets adjusted to include it; both must report the same StubSize.
  const std::string stub = "MZ" + std::string(8190, 'S');
  WriteFile(Path("sfx-plain.zip"), stub + ReadFile(Path("deflated.zip")));
  ASSERT_TRUE(Shell("cp sfx-plain.zip sfx-adjusted.zip && zip -q -A sfx-adjusted.zip"));
  for (const char* name : {"sfx-plain.zip", "sfx-adjusted.zip"}) {
    TKarpex zip;
    zip.SetFileName(Utf8ToUString(Path(name).string()));
    zip.OpenArchive(64);
    EXPECT_EQ(zip.GetDirManager()->StubSize, static_cast<std::int64_t>(stub.size())) << name;
    EXPECT_EQ(ExtractAll(zip), files_) << name;
  }
}

TEST_F(ZipInterop, CutArchiveIsRebuiltFromItsLocalHeaders) {
  for (const char* name : {"deflated.zip", "stream.zip"}) {
    std::string bytes = ReadFile(Path(name));
    const std::size_t end = bytes.rfind("PK\x05\x06");
    // Bytes 16 to 19 of the end record hold the directory's start offset, little-endian.
    // Truncating there removes the directory and the end record.
    const std::uint32_t dirStart = static_cast<unsigned char>(bytes[end + 16]) |
                                   static_cast<unsigned char>(bytes[end + 17]) << 8 |
                                   static_cast<unsigned char>(bytes[end + 18]) << 16 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[end + 19])) << 24;
    bytes.resize(dirStart);
    WriteFile(Path(std::string("cut-") + name), bytes);
  }
  // Without the directory the folders are no longer told apart from empty files: both are
  // directory-like entries of size 0, which the attribute mask leaves out.
  std::map<std::string, std::string> expected = files_;
  expected.erase("src/empty.txt");
  EXPECT_EQ(ExtractFile(Path("cut-deflated.zip")), expected);
  // The piped archive holds one entry named "-", whose sizes are known only from its data
  // descriptor.
  const auto streamed = ExtractFile(Path("cut-stream.zip"));
  ASSERT_EQ(streamed.size(), 1u);
  EXPECT_EQ(streamed.at("-"), files_.at("src/text/big.txt"));  // sizes from the data descriptor
}

TEST_F(ZipInterop, BrokenArchivesFailWithTheirCodes) {
  // Returns the exception text, or "no error" when opening and extracting both succeed.
  const auto messageOf = [](const fs::path& file, const UString& entry) -> std::string {
    try {
      TKarpex zip;
      zip.SetFileName(Utf8ToUString(file.string()));
      zip.OpenArchive(64);
      TMemoryStream out;
      zip.ExtractToStream(entry, out);
    } catch (const EKXException& e) {
      return UStringToUtf8(e.Message());
    }
    return "no error";
  };
  WriteFile(Path("notes.txt"), SampleText(20000, 2));
  EXPECT_EQ(messageOf(Path("notes.txt"), u"x"), "Invalid archive file. - Native error: 00035");
  EXPECT_EQ(messageOf(Path("d64.zip"), u"src/text/big.txt"),
            "Deflate64 compression method is not supported - Native error: 00055");

  // One flipped byte in the stored CRC of big.txt.
  std::string bytes = ReadFile(Path("deflated.zip"));
  const std::size_t header = bytes.find(std::string("PK\x01\x02", 4));
  std::size_t at = header;
  while (bytes.compare(at + 46, 16, "src/text/big.txt") != 0) at = bytes.find(std::string("PK\x01\x02", 4), at + 4);
  bytes[at + 16] = static_cast<char>(bytes[at + 16] ^ 0x20);
  WriteFile(Path("badcrc.zip"), bytes);
  EXPECT_EQ(messageOf(Path("badcrc.zip"), u"src/text/big.txt"),
            "Invalid size or check sum of file or unsupported compression format - Native error: 00008");
  // The damaged CRC belongs to big.txt alone, so other entries still extract.
  EXPECT_EQ(messageOf(Path("badcrc.zip"), u"src/bin/random.bin"), "no error");
}

TEST_F(ZipInterop, Utf8Names) {
  // Info-ZIP stores the UTF-8 bytes without flag bit 11, 7-Zip with it.
  for (const char* name : {"deflated.zip", "sevenzip.zip"}) {
    TKarpex zip;
    zip.SetFileName(Utf8ToUString(Path(name).string()));
    zip.OpenArchive(64);
    TKXArchiveItem item;
    // The lookup ignores case. FileName keeps the stored case, and StoredPath is given with a
    // backslash separator.
    ASSERT_TRUE(zip.FindFirst(U8("grüße €.TXT"), item, 0x1EF)) << name;
    EXPECT_EQ(item.FileName, U8("Grüße €.txt"));
    EXPECT_EQ(item.StoredPath, u"src\\");
  }
}

}  // namespace
