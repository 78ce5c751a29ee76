// Archives from other projects in the shared test material (skipped when it is absent).
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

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

Survey SurveyArchive(const fs::path& file, const RawBytes& password = RawBytes()) {
  Survey s;
  TKarpex zip;
  UString asked;
  if (!password.empty()) {
    // One offer of the archive's password per entry, then skip.
    zip.OnPassword = [&asked, password](TObject*, const UString& name, RawBytes& pw, bool& skip) {
      skip = asked == name;
      asked = name;
      pw = password;
    };
  }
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

// One archive as the peers see it (EXPECTED.txt): password, whether 7-Zip's test accepts it,
// and its entries with size and CRC (empty where the peer shows none).
struct PeerEntry {
  std::string name;
  std::uint64_t size = 0;
  std::string crc;
  bool encrypted = false;
  bool Directory() const { return size == 0 && crc.empty(); }
};
struct PeerView {
  std::string archive;  // "go/test.zip"
  std::string password;
  bool accepted = false;
  std::vector<PeerEntry> entries;  // the first ten at most
  std::size_t listed = 0;          // all entries, directories included
};

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  const auto e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<PeerView> ReadPeerViews() {
  std::vector<PeerView> views;
  std::ifstream in(Folder() / "EXPECTED.txt", std::ios::binary);
  const std::regex entryLine(R"(^    (.+?) (\d+) ([0-9A-F]{8})? (\S.*)$)");
  const std::regex moreLine(R"(^    \.\.\. (\d+) entries$)");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::smatch m;
    if (line.rfind("    ", 0) == 0) {
      if (views.empty()) continue;
      if (std::regex_match(line, m, moreLine)) {
        views.back().listed = std::stoul(m[1].str());
      } else {
        // Every line of the listing counts, also one whose name the pattern cannot split.
        ++views.back().listed;
        if (std::regex_match(line, m, entryLine)) {
          const std::string method = m[4].str();
          const bool enc = method.size() >= 4 && method.compare(method.size() - 4, 4, " enc") == 0;
          views.back().entries.push_back({m[1].str(), std::stoull(m[2].str()), m[3].str(), enc});
        }
      }
      continue;
    }
    std::vector<std::string> fields;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, '|');) fields.push_back(Trim(f));
    if (fields.size() < 3) continue;
    views.push_back({fields[0], fields[1] == "-" ? std::string() : fields[1], fields[2] == "OK", {}});
  }
  return views;
}

std::string CrcText(const std::string& data) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X",
                static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
  return text;
}

// Every shared archive against the peers' view: an archive 7-Zip accepts opens, has as many
// entries, and every file extracts with the peer's size and CRC (with the password given;
// without one, encrypted entries are skipped). Of an archive the peer rejects, failing is
// allowed, but what extracts without error has the size the peer lists (its CRC may be the
// one of a damaged header, which the peer goes by and the central directory overrules).
TEST(ZipSharedArchives, EveryArchiveMatchesThePeersView) {
  REQUIRE_TESTDATA();
  int compared = 0;
  for (const PeerView& peer : ReadPeerViews()) {
    const fs::path file = Folder() / peer.archive;
    if (!fs::exists(file)) continue;  // only a selection of the listed archives is here
    ++compared;
    SCOPED_TRACE(peer.archive);
    const Survey s = SurveyArchive(file, peer.password);
    if (peer.accepted) {
      ASSERT_EQ(s.openError, 0);
      std::size_t directories = 0;
      for (const PeerEntry& e : peer.entries) directories += e.Directory() ? 1 : 0;
      EXPECT_EQ(s.results.size() + directories, peer.listed);
    }
    for (const PeerEntry& e : peer.entries) {
      if (e.Directory() || (e.encrypted && peer.password.empty())) continue;
      std::string key = e.name;
      std::replace(key.begin(), key.end(), '/', '\\');
      const auto result = s.results.find(key);
      if (result == s.results.end()) {
        // Names the peer could not show (U+FFFD in the listing) are not compared.
        if (peer.accepted && e.name.find("\xEF\xBF\xBD") == std::string::npos) ADD_FAILURE() << "missing " << e.name;
        continue;
      }
      if (peer.accepted) {
        EXPECT_EQ(result->second, "ok") << e.name;
      }
      if (result->second != "ok") continue;
      const std::string& data = s.contents.at(key);
      EXPECT_EQ(data.size(), e.size) << e.name;
      if (peer.accepted && !e.crc.empty()) {
        EXPECT_EQ(CrcText(data), e.crc) << e.name;
      }
    }
  }
  EXPECT_GT(compared, 40);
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
