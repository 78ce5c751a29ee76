// Archives from other projects in the shared test material (skipped when it is absent).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "zip/karpex.h"
#include "ziptestutil.h"

using namespace ziptest;
namespace fs = std::filesystem;

namespace {

fs::path Folder() { return fs::path(QVT_TESTDATA) / "zip"; }

// Opens an archive read-only and extracts every entry that is not a directory: entry name
// -> "ok" with the content, or "error N".
struct Survey {
  int openError = 0;
  RawBytes comment;
  std::map<std::string, std::string> results;
  std::map<std::string, std::string> contents;
};

Survey SurveyArchive(const fs::path& file) {
  Survey s;
  TKarpex zip;
  zip.SetFileName(Utf8ToUString(file.string()));
  try {
    zip.OpenArchive(64);
  } catch (const EKXException& e) {
    s.openError = e.NativeError;
    return s;
  }
  s.comment = zip.GetComment();
  TKXArchiveItem item;
  for (bool ok = zip.FindFirst(u"*.*", item, 0x1EF); ok; ok = zip.FindNext(item)) {
    const UString name = item.StoredPath + item.FileName;
    const std::string key = UStringToUtf8(name);
    TMemoryStream out;
    try {
      zip.ExtractToStream(name, out);
      s.results[key] = "ok";
      s.contents[key] = Content(out);
    } catch (const EKXException& e) {
      s.results[key] = "error " + std::to_string(e.NativeError);
    }
  }
  zip.CloseArchive();
  return s;
}

#define REQUIRE_TESTDATA() \
  if (!fs::exists(Folder())) GTEST_SKIP() << "no shared test material"

TEST(ZipSharedArchives, EveryArchiveOpensOrFailsCleanly) {
  REQUIRE_TESTDATA();
  int archives = 0;
  for (const auto& dir : {"go", "libzip"}) {
    for (const auto& entry : fs::directory_iterator(Folder() / dir)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".zip" && ext != ".notzip") continue;
      ++archives;
      const Survey s = SurveyArchive(entry.path());
      std::string line = entry.path().filename().string() + ": open " + std::to_string(s.openError);
      for (const auto& [name, result] : s.results) line += " | " + name + " " + result;
      RecordProperty(entry.path().filename().string(), line);
      if (std::getenv("KX_SURVEY")) std::printf("%s\n", line.c_str());
    }
  }
  EXPECT_GT(archives, 20);
}

TEST(ZipSharedArchives, ContentsOfTheGoArchives) {
  REQUIRE_TESTDATA();
  const fs::path go = Folder() / "go";
  for (const char* name : {"test.zip", "test-trailing-junk.zip"}) {
    const Survey s = SurveyArchive(go / name);
    ASSERT_EQ(s.openError, 0) << name;
    EXPECT_EQ(s.comment, "This is a zipfile comment.");
    EXPECT_EQ(s.contents.at("test.txt"), "This is a test text file.\n");
    EXPECT_EQ(s.contents.at("gophercolor16x16.png"), ReadFile(go / "gophercolor16x16.png"));
  }
  // Zip data behind 20 bytes of text is read like an archive behind a stub.
  EXPECT_EQ(SurveyArchive(go / "readme.notzip").results.at("README"), "ok");
  for (const char* name : {"zip64.zip", "zip64-2.zip"})
    EXPECT_EQ(SurveyArchive(go / name).contents.at("README"), "This small file is in ZIP64 format.\n") << name;
  EXPECT_EQ(SurveyArchive(go / "dd.zip").contents.at("filename"), "This is a test textfile.\n");
  for (const char* name : {"go-no-datadesc-sig.zip", "go-with-datadesc-sig.zip", "crc32-not-streamed.zip"}) {
    const Survey s = SurveyArchive(go / name);
    EXPECT_EQ(s.contents.at("foo.txt"), "foo\n") << name;
    EXPECT_EQ(s.contents.at("bar.txt"), "bar\n") << name;
  }
  for (const char* name : {"winxp.zip", "unix.zip"}) {
    const Survey s = SurveyArchive(go / name);
    EXPECT_EQ(s.contents.at("hello"), "world \r\n") << name;
    EXPECT_EQ(s.contents.at("dir\\bar"), "foo \r\n") << name;
    EXPECT_EQ(s.contents.at("readonly"), "important \r\n") << name;
  }
  EXPECT_EQ(SurveyArchive(go / "symlink.zip").contents.at("symlink"), "../target");
  // AES entries without a password handler are skipped: nothing written, no error.
  const Survey aes = SurveyArchive(go / "world-aes.zip");
  EXPECT_EQ(aes.results.at("hello.txt"), "ok");
  EXPECT_EQ(aes.contents.at("hello.txt"), "");
}

TEST(ZipSharedArchives, OutcomesOfTheLibzipArchives) {
  REQUIRE_TESTDATA();
  const fs::path lz = Folder() / "libzip";
  const Survey broken = SurveyArchive(lz / "broken.zip");
  const std::map<std::string, std::string> expected = {
      {"storedok", "ok"},           {"storedcrcerror", "error 8"},   {"deflateok", "ok"},
      {"deflatecrcerror", "error 8"}, {"deflatezliberror", "error 8"}, {"cryptok", "ok"}};
  EXPECT_EQ(broken.results, expected);

  EXPECT_EQ(SurveyArchive(lz / "bogus.zip").openError, 35);
  EXPECT_EQ(SurveyArchive(lz / "multidisk.zip").openError, 44);  // a volume of a set
  const Survey empty = SurveyArchive(lz / "testempty.zip");
  EXPECT_EQ(empty.openError, 0);
  EXPECT_TRUE(empty.results.empty());
  EXPECT_EQ(SurveyArchive(lz / "test-utf8.zip").results.count("ÄÖÜäöüßćçĉéèêëē"), 1u);  // flag bit 11
  for (const char* name : {"streamed.zip", "streamed-zip64.zip", "zip64.zip"}) {
    const Survey s = SurveyArchive(lz / name);
    ASSERT_EQ(s.openError, 0) << name;
    EXPECT_EQ(s.results.at("-"), "ok") << name;
    EXPECT_EQ(s.contents.at("-").size(), 2u) << name;
  }
  for (const char* name : {"junk-at-start.zip", "junk-at-end.zip", "test.zip"}) {
    const Survey s = SurveyArchive(lz / name);
    EXPECT_EQ(s.contents.at("test").size(), 5u) << name;
    EXPECT_EQ(s.contents.at("testdir\\test2").size(), 5u) << name;
  }
  // The central header's CRC is the one that counts.
  EXPECT_EQ(SurveyArchive(lz / "incons-central-crc.zip").results.at("a"), "error 8");
  EXPECT_EQ(SurveyArchive(lz / "bigzero-zip.zip").contents.at("bigzero.zip").size(), 4168377u);
}

}  // namespace
