// The validity check of archive files and the test of entries.
#include "zip/kxarchivetest.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "zip/kxexcept.h"
#include "zip/tests/kxtestutil.h"

using namespace ziptest;

namespace {

// Checks IsValidArchiveFile and TestFiles on small archives built by the test helpers. Variants of
// one sample, with a damaged CRC and with the central directory cut off, show when the validity
// check trusts the end record and when it tests entries. They also show it leaves the archiver's
// settings and the file unchanged. TestRun opens an archive on a memory stream and records the
// failure, confirmation and overall progress events of the test operation, so the TestFiles cases
// compare the names and phases in order.
Archive Sample() {
  Archive a;
  a.entries.push_back({"docs/", "", 0});
  a.entries.back().externalAttr = 0x10;
  a.entries.push_back({"docs/a.txt", SampleText(5000, 3), 8});
  a.entries.push_back({"b.txt", "bbb", 0});
  a.comment = "start.htm";
  return a;
}

// The archive bytes up to the central directory: local headers and data only.
std::string WithoutDirectory(const Archive& a) {
  const std::string bytes = a.Build();
  // The first central directory header signature marks the cut; if it were absent, find gives npos
  // and substr keeps the whole string.
  const std::size_t dir = bytes.find("PK\x01\x02");
  return bytes.substr(0, dir);
}

Archive WithBadCrc() {
  Archive a = Sample();
  // entries[2] is the stored b.txt.
  a.entries[2].crc = 0x12345678;
  return a;
}

TEST(IsValidArchiveFile, Cases) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  std::vector<Case> cases = {
      {"good.zip", Sample().Build(), true},
      // An intact end record makes the file valid without any entry being tested.
      {"badcrc.zip", WithBadCrc().Build(), true},
      // Without end record the directory is rebuilt and every entry tested.
      {"nodir.zip", WithoutDirectory(Sample()), true},
      {"nodir-badcrc.zip", WithoutDirectory(WithBadCrc()), false},
      {"text.zip", "nur Text, kein Archiv", false},
      {"empty.zip", "", false},
  };
  for (const auto& c : cases) {
    WriteFile(dir.path() / c.name, c.bytes);
    TKarpex zip;
    zip.SetFileName(dir.U(c.name));
    // Switched off before the check so that its restoration can be verified below.
    zip.SetOpenCorruptedArchives(false);
    EXPECT_EQ(IsValidArchiveFile(zip), c.valid) << c.name;
    EXPECT_FALSE(zip.GetActive()) << c.name;
    EXPECT_FALSE(zip.GetOpenCorruptedArchives()) << c.name;
    EXPECT_EQ(zip.GetSpanningMode(), smNone) << c.name;
    // The file is left as it was.
    EXPECT_EQ(ReadFile(dir.path() / c.name), c.bytes) << c.name;
  }
  TKarpex missing;
  missing.SetFileName(dir.U("fehlt.zip"));
  EXPECT_FALSE(IsValidArchiveFile(missing));
  TKarpex unnamed;
  EXPECT_FALSE(IsValidArchiveFile(unnamed));
}

TEST(IsValidArchiveFile, OpenArchiveIsValidAndStaysOpen) {
  TempDir dir;
  WriteFile(dir.path() / "a.zip", Sample().Build());
  TKarpex zip;
  zip.SetFileName(dir.U("a.zip"));
  zip.OpenArchive();
  EXPECT_TRUE(IsValidArchiveFile(zip));
  EXPECT_TRUE(zip.GetActive());
}

struct TestRun {
  TMemoryStream archive;
  TKarpex zip;
  std::vector<std::string> failures;
  std::vector<std::string> confirmed;
  std::vector<TKXProgressPhase> overall;
  explicit TestRun(const std::string& bytes) {
    LoadStream(archive, bytes);
    zip.OpenArchive(archive, false);
    // fxaIgnore lets the run continue after each failure, so every failing entry is recorded.
    zip.OnProcessFileFailure = [this](TObject*, const UString& name, TKXProcessOperation op, int, int,
                                      const UString&, TKXAction& action) {
      EXPECT_EQ(op, poTest);
      failures.push_back(UStringToUtf8(name));
      action = fxaIgnore;
    };
    // confirm is left as passed in, so entries are tested; names are the stored ones with forward
    // slashes.
    zip.OnConfirmProcessFile = [this](TObject*, const UString& name, TKXProcessOperation op, bool& confirm) {
      EXPECT_EQ(op, poTest);
      confirmed.push_back(UStringToUtf8(name));
    };
    zip.OnOverallProgress = [this](TObject*, double, TKXProcessOperation op, TKXProgressPhase phase, bool&) {
      if (op == poTest) overall.push_back(phase);
    };
  }
};

TEST(TestFiles, EveryMatchingEntryIsTestedAndFailuresReported) {
  Archive a = Sample();
  a.entries.push_back({"c.txt", SampleText(3000, 9), 8});
  a.entries.back().crc = 1;
  a.entries.push_back({"d.txt", "d", 0});
  // A directory entry whose data would not test: directories are not extracted.
  a.entries.push_back({"leer/", "xyz", 0});
  a.entries.back().externalAttr = 0x10;
  a.entries.back().crc = 7;
  TestRun run(a.Build());
  TestFiles(run.zip, u"*.*", 10431, UString());
  EXPECT_EQ(run.failures, std::vector<std::string>{"c.txt"});
  // Directory entries are confirmed but not tested, so leer/ with its wrong CRC does not fail; the
  // overall event brackets the whole run once.
  EXPECT_EQ(run.confirmed, (std::vector<std::string>{"docs/", "docs/a.txt", "b.txt", "c.txt", "d.txt", "leer/"}));
  EXPECT_EQ(run.overall, (std::vector<TKXProgressPhase>{ppStart, ppEnd}));

  // Masks and exclusions choose the entries.
  run.confirmed.clear();
  run.failures.clear();
  TestFiles(run.zip, u"*.txt", 10431, u"c.txt");
  EXPECT_EQ(run.confirmed, (std::vector<std::string>{"docs/a.txt", "b.txt", "d.txt"}));
  EXPECT_TRUE(run.failures.empty());
}

TEST(TestFiles, FailureWithoutHandlerEndsTheRunWithTheError) {
  TMemoryStream archive;
  LoadStream(archive, WithBadCrc().Build());
  TKarpex zip;
  zip.OpenArchive(archive, false);
  // Without OnProcessFileFailure the first failure propagates with native error 8.
  EXPECT_EQ(NativeOf([&] { TestFiles(zip, u"*.*", 10431, UString()); }), 8);
}

TEST(TestFiles, SkippedEntriesAreNotTestedAndCancelEndsTheRun) {
  TestRun run(WithBadCrc().Build());
  run.zip.OnConfirmProcessFile = [](TObject*, const UString& name, TKXProcessOperation, bool& confirm) {
    // Refusing b.txt, the only bad entry, leaves no failure.
    confirm = name != u"b.txt";
  };
  TestFiles(run.zip, u"*.*", 10431, UString());
  EXPECT_TRUE(run.failures.empty());

  std::vector<std::string> started;
  run.zip.OnConfirmProcessFile = nullptr;
  run.zip.OnFileProgress = [&](TObject*, const UString& name, double, TKXProcessOperation op, TKXProgressPhase phase,
                               bool& cancel) {
    if (op == poTest && phase == ppStart) started.push_back(UStringToUtf8(name));
    // Cancelling at the start of docs\a.txt ends the run before b.txt is reached, without a
    // failure and with no update left pending.
    if (op == poTest && phase == ppStart && name == u"docs\\a.txt") cancel = true;
  };
  TestFiles(run.zip, u"*.*", 10431, UString());
  EXPECT_EQ(started, (std::vector<std::string>{"docs\\", "docs\\a.txt"}));
  EXPECT_TRUE(run.failures.empty());
  EXPECT_FALSE(run.zip.InUpdate());
}

TEST(TestFiles, NeedsAnOpenArchive) {
  TKarpex zip;
  EXPECT_EQ(NativeOf([&] { TestFiles(zip, u"*.*", 10431, UString()); }), 13);
}

TEST(NullStream, KeepsNothing) {
  TNullStream s;
  char buf[4] = {'a', 'b', 'c', 'd'};
  // Writes and reads report the full count but keep and deliver nothing: the buffer stays abcd,
  // Seek returns 0 and SetSize leaves the size at 0.
  EXPECT_EQ(s.Write(buf, 4), 4);
  EXPECT_EQ(s.Read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(s.Seek(10, TSeekOrigin::soBeginning), 0);
  s.SetSize(100);
  EXPECT_EQ(s.GetSize(), 0);
}

}  // namespace
