// Archives as other tools write them: strong encryption, raw splits ("name.zip.001"),
// directory entries marked the Unix way, skipped entries, stubs before Zip64 offsets.
#include <gtest/gtest.h>

#include <functional>

#include "zip/karpex.h"
#include "zip/kxarchivetest.h"
#include "zip/kxcrypt.h"
#include "zip/kxdirmanager.h"
#include "zip/kxexcept.h"
#include "zip/tests/kxtestutil.h"

using namespace ziptest;

namespace {

// Bits 0 and 6 mark the first entry. The second has only bit 0, but its central extra holds a
// 0x0017 record of 8 bytes. Both must be refused with the strong-encryption code before any data
// is written. The handler counts calls, so a zero count shows no password was ever asked for, even
// though one is set.
TEST(ForeignArchives, StrongEncryptionIsRefusedNotAskedForAPassword) {
  Entry flagged{"flag.bin", "payload", 0};
  flagged.flags = 0x41;  // encrypted + strong encryption
  flagged.payload = std::string(40, 'x');
  Entry headed{"header.bin", "payload", 0};
  headed.flags = 0x01;
  headed.payload = std::string(40, 'y');
  headed.centralExtra = std::string("\x17\x00\x08\x00", 4) + std::string(8, '\x01');  // 0x0017 record
  Archive a;
  a.entries = {flagged, headed};
  TMemoryStream archive;
  LoadStream(archive, a.Build());
  TKarpex zip;
  int asked = 0;
  zip.OnPassword = [&](TObject*, const UString&, RawBytes&, bool& skip) {
    ++asked;
    skip = true;
  };
  zip.SetPasswordProperty("secret");
  zip.OpenArchive(archive, false);
  for (const char16_t* name : {u"flag.bin", u"header.bin"}) {
    TMemoryStream out;
    try {
      zip.ExtractToStream(name, out);
      ADD_FAILURE() << "no error";
    } catch (const EKXException& e) {
      EXPECT_EQ(e.NativeError, kKXCodeStrongEncryption);
      EXPECT_NE(UStringToUtf8(e.Message()).find("strong encryption"), std::string::npos);
    }
    EXPECT_EQ(out.GetSize(), 0);
  }
  EXPECT_EQ(asked, 0);
}

class RawSplit : public ::testing::Test {
 protected:
  void SetUp() override {
    Archive a;
    a.entries.push_back({"eins.txt", SampleText(5000, 3), 8});
    a.entries.push_back({"zwei.txt", SampleText(7000, 4), 0});
    bytes_ = a.Build();
    // Cut as 7-Zip's -v switch does: plain pieces, the end record only in the last.
    const std::size_t piece = bytes_.size() / 3 + 1;
    for (int i = 0; i < 3; ++i)
      WriteFile(dir_.path() / ("satz.zip.00" + std::to_string(i + 1)), bytes_.substr(i * piece, piece));
  }
  TempDir dir_;
  std::string bytes_;
};

// Only the first piece is named. Opening must find .002 and .003 next to it and read entries
// across piece boundaries.
TEST_F(RawSplit, FirstPieceOpensTheWholeSet) {
  TKarpex zip;
  zip.SetFileName(dir_.U("satz.zip.001"));
  zip.OpenArchive(fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(zip.FileCount(), 2);
  TMemoryStream out;
  EXPECT_TRUE(zip.ExtractToStream(u"zwei.txt", out));
  EXPECT_EQ(Content(out), SampleText(7000, 4));
  TMemoryStream first;
  zip.ExtractToStream(u"eins.txt", first);
  EXPECT_EQ(Content(first), SampleText(5000, 3));
  // The pieces are only read.
  TMemoryStream more;
  // The set is open read-only, so adding throws, and the first piece keeps its bytes.
  EXPECT_THROW(zip.AddFromStream(u"mehr.txt", more), EKXException);
  EXPECT_EQ(ReadFile(dir_.path() / "satz.zip.001"), bytes_.substr(0, bytes_.size() / 3 + 1));
}

// Without the last piece there is no end record. Opening must throw the missing-volume code with
// that piece's name and leave the archiver inactive, rather than open an empty archive.
TEST_F(RawSplit, MissingPieceIsNamedInsteadOfAnEmptyArchive) {
  std::filesystem::remove(dir_.path() / "satz.zip.003");
  TKarpex zip;
  zip.SetFileName(dir_.U("satz.zip.001"));
  try {
    zip.OpenArchive(fmOpenRead | fmShareDenyNone);
    ADD_FAILURE() << "opened with " << zip.FileCount() << " entries";
  } catch (const EKXException& e) {
    EXPECT_EQ(e.NativeError, kKXCodeMissingRawVolume);
    EXPECT_NE(UStringToUtf8(e.Message()).find("satz.zip.003"), std::string::npos);
  }
  EXPECT_FALSE(zip.GetActive());
}

TEST(ForeignArchives, UnixDirectoriesAreDirectories) {
  Archive a;
  Entry unixDir{"dir1/", "", 0};
  // The high 16 bits of the external attributes hold the Unix mode, and the high byte 3 of
  // versionMadeBy names Unix as the host.
  unixDir.externalAttr = 0x41ED0000u;  // drwxr-xr-x, no DOS bits
  unixDir.versionMadeBy = 0x031E;
  Entry slashOnly{"dir2/", "", 0};
  slashOnly.externalAttr = 0;
  Entry modeOnly{"dir3", "", 0};  // a directory by its mode alone
  modeOnly.externalAttr = 0x41ED0000u;
  modeOnly.versionMadeBy = 0x0314;
  Entry file{"dir1/a.txt", "inhalt", 8};
  file.externalAttr = 0x81A40000u;  // -rw-r--r--
  file.versionMadeBy = 0x031E;
  a.entries = {unixDir, slashOnly, modeOnly, file};
  TMemoryStream archive;
  LoadStream(archive, a.Build());
  TKarpex zip;
  zip.OpenArchive(archive, false);
  // Of the four entries, only the file is counted; all three directory forms (mode and slash,
  // slash only, mode only) are treated as directories.
  EXPECT_EQ(zip.FileCount(), 1);

  TKXArchiveItem f;
  std::vector<std::string> found;
  // Mask 0x1EF has the directory bit 0x10 cleared, so directories are left out.
  for (bool ok = zip.FindFirst(u"*.*", f, 0x1EF); ok; ok = zip.FindNext(f)) found.push_back(UStringToUtf8(f.FileName));
  EXPECT_EQ(found, std::vector<std::string>{"a.txt"});
  // Mask 10431 includes 0x10, so the first match is dir1, and its attributes report 0x10 although
  // the archive stored no DOS bits.
  ASSERT_TRUE(zip.FindFirst(u"*.*", f, 10431));
  EXPECT_EQ(UStringToUtf8(f.FileName), "dir1");
  EXPECT_NE(f.ExternalFileAttributes & 0x10, 0u);

  // A test run does not try to extract them.
  std::vector<std::string> failures;
  zip.OnProcessFileFailure = [&](TObject*, const UString& name, TKXProcessOperation, int, int, const UString&,
                                 TKXAction& action) {
    failures.push_back(UStringToUtf8(name));
    action = fxaIgnore;
  };
  // With directories recognised, the test run has nothing to fail on, so the failure handler is
  // never called.
  TestFiles(zip, u"*.*", 10431, UString());
  EXPECT_TRUE(failures.empty());
}

TEST(ForeignArchives, SkippedEntriesAreReportedNotPassed) {
  Archive a;
  a.entries.push_back({"offen.txt", "lesbar", 8});
  a.entries.push_back(TradEncrypted("geheim.txt", "verschluesselt", "pw"));
  TMemoryStream archive;
  LoadStream(archive, a.Build());
  TKarpex zip;
  zip.OpenArchive(archive, false);

  // Extraction: True for data written, False for a skipped entry.
  TMemoryStream out;
  EXPECT_TRUE(zip.ExtractToStream(u"offen.txt", out));
  TMemoryStream skipped;
  // Without a password the encrypted entry is skipped: false, and nothing is written to the
  // stream.
  EXPECT_FALSE(zip.ExtractToStream(u"geheim.txt", skipped));
  EXPECT_EQ(skipped.GetSize(), 0);
  zip.SetPasswordProperty("pw");
  TMemoryStream opened;
  EXPECT_TRUE(zip.ExtractToStream(u"geheim.txt", opened));
  EXPECT_EQ(Content(opened), "verschluesselt");

  // Test run without the password: the entry is a failure (not tested), with its name.
  zip.SetPasswordProperty("");
  std::vector<std::pair<std::string, int>> failures;
  zip.OnProcessFileFailure = [&](TObject*, const UString& name, TKXProcessOperation, int native, int,
                                 const UString&, TKXAction& action) {
    failures.emplace_back(UStringToUtf8(name), native);
    action = fxaIgnore;
  };
  TestFiles(zip, u"*.*", 10431, UString());
  // The failure comes with the entry's name and native code 67; fxaIgnore lets the run go on.
  EXPECT_EQ(failures, (std::vector<std::pair<std::string, int>>{{"geheim.txt", 67}}));
  // Without a failure handler the run ends with that error.
  zip.OnProcessFileFailure = nullptr;
  EXPECT_EQ(NativeOf([&] { TestFiles(zip, u"*.*", 10431, UString()); }), 67);
  zip.SetPasswordProperty("pw");
  // With the password back, the run ends without any error.
  EXPECT_EQ(NativeOf([&] { TestFiles(zip, u"*.*", 10431, UString()); }), -1);
}

TEST(ForeignArchives, StubOffsetNeverWrapsAZip64Offset) {
  TMemoryStream stream;
  TKarpex arc;
  TKXDirManager dm(&stream, &arc, true);
  dm.CDir.SetCount(3);
  dm.CDir.SetItemName(0, u"near.bin");
  dm.CDir.SetItemName(1, u"far.bin");
  dm.CDir.SetItemName(2, u"small.bin");
  // Worked example with a 0x200 stub: 0xFFFFFF00 + 0x200 = 0x100000100 no longer fits 32 bits, so
  // the shifted offset must be held as 64-bit. The Zip64 value 0x100000000 + 0x200 = 0x100000200.
  // A small offset 0x100 becomes 0x300 and stays in the 32-bit field.
  TDirItem* near = dm.CDir.GetItemPtr(0);
  near->CentralDir.relOffsetLH = 0xFFFFFF00u;  // 32-bit, but not with the stub added
  TDirItem* far = dm.CDir.GetItemPtr(1);
  far->CentralDir.relOffsetLH = 0xFFFFFFFFu;  // the Zip64 value counts
  far->Zip64ExtInfo.relOffsetLH = 0x100000000ull;
  far->bHugeFile = true;
  dm.CDir.GetItemPtr(2)->CentralDir.relOffsetLH = 0x100;
  dm.StubSize = 0x200;
  dm.ApplyStubOffset();
  EXPECT_EQ(dm.CDir.GetItemPtr(0)->LocalHeaderOffset(), 0x100000100ull);
  EXPECT_EQ(dm.CDir.GetItemPtr(1)->LocalHeaderOffset(), 0x100000200ull);
  EXPECT_EQ(dm.CDir.GetItemPtr(2)->LocalHeaderOffset(), 0x300ull);
  EXPECT_EQ(dm.CDir.GetItemPtr(2)->CentralDir.relOffsetLH, 0x300u);
}

}  // namespace
