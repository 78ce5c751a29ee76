// Split sets: volume naming and sizes, writing a set and reading it back, reading sets made
// by Info-ZIP zip -s.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "zip/karpex.h"
#include "ziptestutil.h"

using namespace ziptest;
namespace fs = std::filesystem;

namespace {

// Runs cmd through std::system in a subshell with all output discarded, and returns true only on
// exit status 0.
bool Shell(const std::string& cmd) { return std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()) == 0; }
// A tool counts as installed when the shell's command -v finds it.
bool Have(const char* tool) { return Shell(std::string("command -v ") + tool); }

// Makes n bytes by repeated 32-bit linear congruential steps, keeping the top byte of each state.
// Each seed gives its own stream, and the same stream again on every run.
std::string Noise(std::size_t n, std::uint32_t x) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    s.push_back(static_cast<char>(x >> 24));
  }
  return s;
}

// Extracts every entry into a map from path to content, so a whole archive can be compared with an
// expected map in one expression.
std::map<std::string, std::string> ReadAll(TKarpex& zip) {
  std::map<std::string, std::string> out;
  TKXArchiveItem f;
  // "*.*" with mask 0xFFFF walks all entries.
  if (zip.FindFirst(u"*.*", f, 0xFFFF)) {
    do {
      // Entries with attribute 0x10 (folders) hold no content. Inside do-while, continue jumps to
      // the condition, so FindNext still runs.
      if (f.ExternalFileAttributes & 0x10) continue;
      TMemoryStream s;
      zip.ExtractToStream(f.StoredPath + f.FileName, s);
      // Stored paths may use backslashes, so they are made '/' to match the keys of the expected
      // maps.
      std::string key = UStringToUtf8(f.StoredPath + f.FileName);
      for (auto& c : key)
        if (c == '\\') c = '/';
      out[key] = Content(s);
    } while (zip.FindNext(f));
  }
  return out;
}

}  // namespace

TEST(KXSpan, VolumeNamesAndSizes) {
  struct Case {
    const char* name;
    int index;
    TKXSpanningMode mode;
    bool advanced;
    bool sfx;
    const char* expected;
  };
  // Volume numbers are index + 1 (.Z01, and .Z100 for index 99), and index -1 names the last
  // volume. Advanced naming uses _NNN. In spanning mode without advanced naming, every disk keeps
  // the archive's own name.
  const Case cases[] = {
      {"d/arc.zip", 0, smSplitting, false, false, "d/arc.Z01"},
      {"d/arc.zip", 1, smSplitting, false, false, "d/arc.Z02"},
      {"d/arc.zip", 99, smSplitting, false, false, "d/arc.Z100"},
      {"d/arc.zip", -1, smSplitting, false, false, "d/arc.zip"},
      {"d/arc.zip", 0, smSplitting, true, false, "d/arc_001.zip"},
      {"d/arc.exe", 0, smSplitting, false, true, "d/arc.exe"},
      {"d/arc.exe", -1, smSplitting, false, true, "d/arc.ZIP"},
      {"d/arc.zip", 4, smSpanning, false, false, "d/arc.zip"},
      {"d/arc.zip", 4, smSpanning, true, false, "d/arc_005.zip"},
      {"d/arc.zip", 1, smSpanning, true, true, "d/arc_002.exe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UStringToUtf8(KXGetVolumeName(Utf8ToUString(c.name), c.index, false, c.mode, c.advanced, c.sfx)),
              c.expected)
        << c.name << " " << c.index;

  TKXSpanningOptions o;
  // A custom size below 65536 is raised to 65536.
  o.SetCustomVolumeSize(1000);
  EXPECT_EQ(o.GetCustomVolumeSize(), 65536);
  TKXVolumeNumberInfo first;
  first.SetFirstVolume(true);
  TKXVolumeNumberInfo other;
  other.SetVolumeNumber(3);
  // With the default size setting there is no limit, reported as -1.
  EXPECT_EQ(o.GetVolumeSize(other), -1);  // auto-detect: no limit
  o.SetVolumeSize(vs1_44MB);
  EXPECT_EQ(o.GetVolumeSize(other), 1457664);
  // The first volume has its own size, and the other volumes keep the general size.
  o.SetFirstVolumeSize(100000);
  EXPECT_EQ(o.GetVolumeSize(first), 100000);
  EXPECT_EQ(o.GetVolumeSize(other), 1457664);
  // This size is beyond 32 bits, so it needs the 64-bit result.
  EXPECT_EQ(KXVolumeSizeBytes(vs4700MB), 4928307200LL);
}

TEST(KXSpan, SplitSetWritesAndReadsBack) {
  TempDir tmp;
  const std::map<std::string, std::string> files = {
      {"a.bin", Noise(150000, 1)}, {"b/c.txt", SampleText(90000, 2)}, {"d.bin", Noise(70000, 3)}, {"e.txt", "small"}};
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("arc.zip"));
    zip.SetSpanningMode(smSplitting);
    zip.GetSpanningOptions().SetVolumeSize(vsCustom);
    zip.GetSpanningOptions().SetCustomVolumeSize(65536);
    zip.SetCompressionMode(6);
    zip.OpenArchive(fmCreate);
    zip.BeginUpdate();
    for (const auto& [name, data] : files) {
      // Each stream is heap-allocated and passed with true as the last argument. The test never
      // frees it.
      auto* s = new TMemoryStream();
      LoadStream(*s, data);
      zip.AddFromStream(Utf8ToUString(name), *s, true);
    }
    zip.EndUpdate();
    // Read back through the same archiver, now opened on the set.
    EXPECT_EQ(zip.GetSpanningMode(), smSplitting);
    // The same archiver object that wrote the set reads it back without being reopened.
    EXPECT_TRUE(ReadAll(zip) == files);
  }
  int volumes = 0;
  // Every entry in the folder is a volume of this set, and none may exceed the 64 KiB custom size.
  for (const auto& e : fs::directory_iterator(tmp.path())) {
    ++volumes;
    EXPECT_LE(fs::file_size(e.path()), 65536u) << e.path();
  }
  // More than 310000 bytes of input are asserted to need at least 4 volumes.
  EXPECT_GE(volumes, 4);
  EXPECT_TRUE(fs::exists(tmp.path() / "arc.Z01"));
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("arc.zip"));
    zip.OpenArchive(fmOpenRead);
    EXPECT_EQ(zip.GetSpanningMode(), smSplitting);
    EXPECT_TRUE(ReadAll(zip) == files);
  }
  if (Have("7z")) {
    // Other tools look for the parts in lower case: test a copy named so.
    const fs::path copy = tmp.path() / "copy";
    fs::create_directories(copy);
    for (const auto& e : fs::directory_iterator(tmp.path())) {
      if (!e.is_regular_file()) continue;
      std::string name = e.path().filename().string();
      // The copy lowers the case of the names, so for example arc.Z01 becomes arc.z01.
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      fs::copy_file(e.path(), copy / name);
    }
    // 7z's test command must exit with status 0 on the lowercase copy.
    EXPECT_TRUE(Shell("cd '" + copy.string() + "' && 7z t arc.zip"));
  }
}

TEST(KXSpan, MissingVolumeOrCancelledRequest) {
  TempDir tmp;
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("arc.zip"));
    zip.SetSpanningMode(smSplitting);
    zip.GetSpanningOptions().SetVolumeSize(vsCustom);
    zip.GetSpanningOptions().SetCustomVolumeSize(65536);
    // A single 100000-byte entry does not fit in one 64 KiB volume, so arc.Z01 is written as well
    // as arc.zip.
    zip.SetCompressionMode(0);
    zip.OpenArchive(fmCreate);
    TMemoryStream s;
    LoadStream(s, Noise(100000, 4));
    zip.AddFromStream(u"n.bin", s);
  }
  // Removes the first volume, leaving only the last one.
  fs::remove(tmp.path() / "arc.Z01");
  // Neither naming finds the earlier volume: without a handler the set cannot be reached;
  // with one it is taken as spanned over disks and the disks are asked for.
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("arc.zip"));
    try {
      zip.OpenArchive(fmOpenRead);
      FAIL() << "opened";
    } catch (const EKXException& e) {
      // With no OnRequestFirstVolume handler, opening fails with code 44.
      EXPECT_EQ(e.NativeError, 44);
    }
  }
  TKarpex zip;
  zip.SetFileName(tmp.U("arc.zip"));
  int asked = 0;
  // The handler counts how often it is called and cancels each request.
  zip.OnRequestFirstVolume = [&](TObject*, UString&, bool& cancel) {
    ++asked;
    cancel = true;
  };
  try {
    zip.OpenArchive(fmOpenRead);
    FAIL() << "opened";
  } catch (const EKXException& e) {
    // A cancelled request ends with code 45, after exactly one request, and the mode has been
    // switched to spanning.
    EXPECT_EQ(e.NativeError, 45);
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(zip.GetSpanningMode(), smSpanning);
}

TEST(KXSpan, ReadsInfoZipSplitArchives) {
  if (!Have("zip")) GTEST_SKIP() << "zip is not installed";
  TempDir tmp;
  const std::map<std::string, std::string> files = {{"src/r.bin", Noise(200000, 5)}, {"src/t.txt", SampleText(50000, 6)}};
  for (const auto& [name, data] : files) WriteFile(tmp.path() / name, data);
  // Builds the split set with the external zip tool at 64 KiB per part, which names the first part
  // in lower case (split.z01).
  ASSERT_TRUE(Shell("cd '" + tmp.path().string() + "' && zip -q -r -s 64k split.zip src"));
  ASSERT_TRUE(fs::exists(tmp.path() / "split.z01"));
  TKarpex zip;
  zip.SetFileName(tmp.U("split.zip"));
  zip.OpenArchive(fmOpenRead);
  EXPECT_EQ(zip.GetSpanningMode(), smSplitting);
  EXPECT_TRUE(ReadAll(zip) == files);
}

TEST(KXSpan, StubInFrontOfANewArchive) {
  TempDir tmp;
  // The stub starts with "MZ" and is followed by 5000 bytes of noise.
  const std::string stub = "MZ" + Noise(5000, 8);
  WriteFile(tmp.path() / "stub.bin", stub);
  const std::map<std::string, std::string> files = {{"a.txt", SampleText(20000, 1)}, {"b.bin", Noise(3000, 2)}};
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("sfx.exe"));
    zip.SetSFXStub(tmp.U("stub.bin"));
    zip.SetCompressionMode(6);
    zip.OpenArchive(fmCreate);
    zip.BeginUpdate();
    for (const auto& [name, data] : files) {
      auto* s = new TMemoryStream();
      LoadStream(*s, data);
      zip.AddFromStream(Utf8ToUString(name), *s, true);
    }
    zip.EndUpdate();
  }
  // The stub bytes must sit unchanged at the start of the written file.
  EXPECT_EQ(ReadFile(tmp.path() / "sfx.exe").substr(0, stub.size()), stub);
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("sfx.exe"));
    zip.OpenArchive(fmOpenRead);
    // The directory manager records exactly the stub's length as the offset at which the zip data
    // begin.
    EXPECT_EQ(zip.GetDirManager()->StubSize, static_cast<std::int64_t>(stub.size()));
    EXPECT_TRUE(ReadAll(zip) == files);
  }
  if (Have("unzip")) {
    // unzip must accept the self-extractor when run in test mode.
    EXPECT_TRUE(Shell("unzip -tq '" + (tmp.path() / "sfx.exe").string() + "'"));
  }

  {
    // A split self-extractor: the exe is the first volume, the zip data end in arc.ZIP.
    TKarpex zip;
    zip.SetFileName(tmp.U("arc.exe"));
    zip.SetSFXStub(tmp.U("stub.bin"));
    zip.SetSpanningMode(smSplitting);
    zip.GetSpanningOptions().SetVolumeSize(vsCustom);
    zip.GetSpanningOptions().SetCustomVolumeSize(65536);
    zip.SetCompressionMode(0);
    zip.OpenArchive(fmCreate);
    TMemoryStream s;
    LoadStream(s, Noise(100000, 12));
    zip.AddFromStream(u"n.bin", s);
  }
  EXPECT_EQ(ReadFile(tmp.path() / "arc.exe").substr(0, stub.size()), stub);
  // As in the naming table, the last volume of a split .exe set is named with .ZIP.
  EXPECT_TRUE(fs::exists(tmp.path() / "arc.ZIP"));
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("arc.exe"));
    zip.OpenArchive(fmOpenRead);
    EXPECT_EQ(zip.GetSpanningMode(), smSplitting);
    EXPECT_TRUE(ReadAll(zip) == (std::map<std::string, std::string>{{"n.bin", Noise(100000, 12)}}));
  }

  // A stub larger than the first volume of a split set cannot be placed.
  WriteFile(tmp.path() / "big.bin", Noise(70000, 9));
  TKarpex zip;
  zip.SetFileName(tmp.U("set.zip"));
  zip.SetSFXStub(tmp.U("big.bin"));
  zip.SetSpanningMode(smSplitting);
  zip.GetSpanningOptions().SetVolumeSize(vsCustom);
  zip.GetSpanningOptions().SetCustomVolumeSize(65536);
  zip.OpenArchive(fmCreate);
  TMemoryStream s;
  LoadStream(s, "x");
  try {
    zip.AddFromStream(u"x.txt", s);
    FAIL() << "stub placed";
  } catch (const EKXException& e) {
    // Placing the stub fails with code 47 when the first write happens.
    EXPECT_EQ(e.NativeError, 47);
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "set.exe"));  // no volume left behind
}

TEST(KXSpan, SpannedSetAsksForEveryDisk) {
  TempDir tmp;
  const std::map<std::string, std::string> files = {{"a.bin", Noise(160000, 11)}, {"b.txt", "small"}};
  // Gives each disk number its own folder, diskN/arc.zip, so every disk of the spanned set lands
  // in a different place.
  const auto disk = [&](int number) {
    fs::create_directories(tmp.path() / ("disk" + std::to_string(number)));
    return tmp.U("disk" + std::to_string(number) + "/arc.zip");
  };
  {
    // Without a handler nobody inserts a blank disk: the commit is cancelled.
    TKarpex zip;
    zip.SetFileName(tmp.U("arc.zip"));
    zip.SetSpanningMode(smSpanning);
    zip.OpenArchive(fmCreate);
    TMemoryStream s;
    LoadStream(s, "x");
    try {
      zip.AddFromStream(u"x.txt", s);
      FAIL() << "written";
    } catch (const EKXException& e) {
      // With no OnRequestBlankVolume handler the commit fails with code 45, the same code as a
      // cancelled request.
      EXPECT_EQ(e.NativeError, 45);
    }
  }
  std::vector<int> blanks;
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("arc.zip"));
    zip.SetSpanningMode(smSpanning);
    zip.GetSpanningOptions().SetVolumeSize(vsCustom);
    zip.GetSpanningOptions().SetCustomVolumeSize(65536);
    zip.SetCompressionMode(0);
    // Records each disk number the writer asks for and sends that disk to its own folder.
    zip.OnRequestBlankVolume = [&](TObject*, int number, UString& name, bool& cancel) {
      blanks.push_back(number);
      name = disk(number);
      cancel = false;
    };
    zip.OpenArchive(fmCreate);
    zip.BeginUpdate();
    for (const auto& [name, data] : files) {
      auto* s = new TMemoryStream();
      LoadStream(*s, data);
      zip.AddFromStream(Utf8ToUString(name), *s, true);
    }
    zip.CloseArchive();  // commits the pending update
  }
  ASSERT_GE(blanks.size(), 3u);
  // The first disk asked for is numbered 1.
  EXPECT_EQ(blanks.front(), 1);
  std::vector<UString> asked;
  TKarpex zip;
  zip.SetFileName(tmp.U("arc.zip"));
  zip.OnRequestFirstVolume = [&](TObject*, UString& name, bool& cancel) {
    asked.push_back(u"first");
    name = disk(1);
    cancel = false;
  };
  zip.OnRequestMiddleVolume = [&](TObject*, int number, UString& name, bool& cancel) {
    asked.push_back(IntToStr(number));
    name = disk(number);
    cancel = false;
  };
  zip.OpenArchive(fmOpenRead);
  EXPECT_EQ(zip.GetSpanningMode(), smSpanning);
  // The first-volume and middle-volume requests together come to one fewer than the number of
  // blank disks written.
  EXPECT_EQ(asked.size(), blanks.size() - 1);
  EXPECT_TRUE(ReadAll(zip) == files);
}

namespace {

// Records every regular file by name with its bytes, so a folder can be compared byte for byte
// before and after an update.
std::map<std::string, std::string> FolderBytes(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = ReadFile(e.path());
  return out;
}

// A set of 64 KiB volumes holding Files, written anew.
void WriteSet(const TempDir& tmp, const std::map<std::string, std::string>& files, bool advancedNaming = false) {
  TKarpex zip;
  zip.SetFileName(tmp.U("arc.zip"));
  zip.SetSpanningMode(smSplitting);
  zip.GetSpanningOptions().SetVolumeSize(vsCustom);
  zip.GetSpanningOptions().SetCustomVolumeSize(65536);
  zip.GetSpanningOptions().SetAdvancedNaming(advancedNaming);
  zip.OpenArchive(fmCreate);
  zip.BeginUpdate();
  for (const auto& [name, data] : files) {
    auto* s = new TMemoryStream();
    LoadStream(*s, data);
    zip.AddFromStream(Utf8ToUString(name), *s, true);
  }
  zip.EndUpdate();
  zip.CloseArchive();
}

}  // namespace

TEST(KXSpan, ExistingSetTakesAnUpdate) {
  for (bool advanced : {false, true}) {
    TempDir tmp;
    std::map<std::string, std::string> files = {
        {"a.bin", Noise(150000, 1)}, {"b/c.txt", SampleText(90000, 2)}, {"d.bin", Noise(70000, 3)}, {"e.txt", "klein"}};
    WriteSet(tmp, files, advanced);
    const std::size_t before = FolderBytes(tmp.path()).size();
    ASSERT_GE(before, 4u);
    {
      // A fresh archiver on the set: its naming and volume size are the set's own.
      TKarpex zip;
      zip.SetFileName(tmp.U("arc.zip"));
      // Default open mode, on an existing split set, which this archiver then updates.
      zip.OpenArchive();
      ASSERT_EQ(zip.GetSpanningMode(), smSplitting);
      zip.BeginUpdate();
      TMemoryStream added;
      LoadStream(added, "neu hinzugefuegt");
      zip.AddFromStream(u"f/neu.txt", added);
      EXPECT_EQ(zip.DeleteFiles(u"a.bin"), 1);
      zip.RenameFile(u"e.txt", u"e2.txt");
      zip.EndUpdate();
      // Mirrors the delete, the rename and the addition in the expected map.
      files.erase("a.bin");
      files["e2.txt"] = files["e.txt"];
      files.erase("e.txt");
      files["f/neu.txt"] = "neu hinzugefuegt";
      EXPECT_TRUE(ReadAll(zip) == files);
      // The set's 64 KiB size is used for the update without being written into the caller's
      // options.
      EXPECT_EQ(zip.GetSpanningOptions().GetVolumeSize(), vsAutoDetect);  // the caller's settings stay
    }
    // Fewer volumes than before, no leftovers, every volume within the old size.
    const auto after = FolderBytes(tmp.path());
    // Deleting the 150000-byte a.bin must leave fewer volumes than before.
    EXPECT_LT(after.size(), before) << advanced;
    for (const auto& [name, bytes] : after) {
      // No file may keep a ".kxnew" name, the suffix the cleanup below looks for on new volumes.
      EXPECT_EQ(name.find(".kxnew"), std::string::npos);
      EXPECT_LE(bytes.size(), 65536u) << name;
    }
    // The first volume keeps the naming the set was created with.
    EXPECT_TRUE(after.count(advanced ? "arc_001.zip" : "arc.Z01")) << advanced;
    TKarpex again;
    again.SetFileName(tmp.U("arc.zip"));
    again.OpenArchive(fmOpenRead);
    EXPECT_TRUE(ReadAll(again) == files);
  }
}

TEST(KXSpan, FailedUpdateLeavesTheOldSet) {
  TempDir tmp;
  const std::map<std::string, std::string> files = {{"a.bin", Noise(150000, 1)}, {"b.txt", SampleText(90000, 2)}};
  WriteSet(tmp, files);
  const auto before = FolderBytes(tmp.path());
  {
    // The source of a new entry is missing: the commit aborts.
    TKarpex zip;
    zip.SetFileName(tmp.U("arc.zip"));
    zip.OpenArchive();
    zip.BeginUpdate();
    // The source file does not exist, so EndUpdate throws.
    zip.AddFromFile(tmp.U("fehlt.txt"), u"fehlt.txt");
    EXPECT_THROW(zip.EndUpdate(), EKXException);
  }
  // After the failed commit, every file in the folder is unchanged.
  EXPECT_TRUE(FolderBytes(tmp.path()) == before);

  // The last volume cannot be renamed into place (the volumes went to another file
  // system): the old archive file is still there, and so is the whole old set.
  const fs::path elsewhere = "/dev/shm";
  struct stat a {}, b {};
  // The test needs /dev/shm on a different device from the temp folder; otherwise it skips.
  if (::stat(elsewhere.c_str(), &a) != 0 || ::stat(tmp.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system for the volumes";
  TempDir shmRoot;  // removed with the test
  // The temp folder's name makes these volume names on /dev/shm distinct for this run.
  const std::string prefix = (elsewhere / ("kxtest-" + tmp.path().filename().string())).string();
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("arc.zip"));
    zip.OpenArchive();
    zip.OnRequestBlankVolume = [&](TObject*, int number, UString& name, bool& cancel) {
      // Every new volume goes to /dev/shm as prefix.N.
      name = Utf8ToUString(prefix + "." + std::to_string(number));
      cancel = false;
    };
    zip.BeginUpdate();
    TMemoryStream added;
    LoadStream(added, "neu");
    zip.AddFromStream(u"neu.txt", added);
    try {
      zip.EndUpdate();
      ADD_FAILURE() << "no error";
    } catch (const EKXException& e) {
      // Code 46 comes from moving the last volume into place.
      EXPECT_EQ(e.NativeError, 46);  // the rename
    }
  }
  // Removes whatever volumes, and their .kxnew forms, the failed update left on /dev/shm.
  for (int i = 0; i < 10; ++i) {
    std::error_code ec;
    fs::remove(prefix + "." + std::to_string(i), ec);
    fs::remove(prefix + "." + std::to_string(i) + ".kxnew", ec);
  }
  // The original folder is byte-identical, and the old set still reads back in full.
  EXPECT_TRUE(FolderBytes(tmp.path()) == before);
  TKarpex zip;
  zip.SetFileName(tmp.U("arc.zip"));
  zip.OpenArchive(fmOpenRead);
  EXPECT_TRUE(ReadAll(zip) == files);
}

// The second new volume cannot be renamed into place (a folder holds its name): the first
// one, already renamed, goes back, and the old set is whole again with nothing left over.
TEST(KXSpan, RenameFailingOnTheSecondVolumeKeepsTheOldSet) {
  TempDir tmp;
  const std::map<std::string, std::string> files = {{"a.bin", Noise(150000, 1)}, {"b.txt", SampleText(90000, 2)}};
  WriteSet(tmp, files);
  const auto before = FolderBytes(tmp.path());
  ASSERT_GE(before.size(), 3u);
  // A non-empty folder stands where volume 2 would be renamed to, so that rename must fail.
  const fs::path blocked = tmp.path() / "gesperrt";
  fs::create_directory(blocked);
  WriteFile(blocked / "inhalt", "x");
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("arc.zip"));
    zip.OpenArchive();
    zip.OnRequestBlankVolume = [&](TObject*, int number, UString& name, bool& cancel) {
      // Only volume 2 is redirected; every other volume keeps the name it was given.
      if (number == 2) name = Utf8ToUString(blocked.string());
      cancel = false;
    };
    zip.BeginUpdate();
    // Deleting a.bin changes the first volume as well, so it is already renamed by the time volume
    // 2 fails.
    EXPECT_EQ(zip.DeleteFiles(u"a.bin"), 1);  // the first volume changes as well
    TMemoryStream added;
    LoadStream(added, Noise(200000, 4));
    zip.AddFromStream(u"neu.bin", added);
    try {
      zip.EndUpdate();
      ADD_FAILURE() << "no error";
    } catch (const EKXException& e) {
      EXPECT_EQ(e.NativeError, 46);
    }
  }
  // The volume that was renamed first has been put back, so the folder matches its earlier state
  // byte for byte.
  EXPECT_TRUE(FolderBytes(tmp.path()) == before);
  TKarpex zip;
  zip.SetFileName(tmp.U("arc.zip"));
  zip.OpenArchive(fmOpenRead);
  EXPECT_TRUE(ReadAll(zip) == files);
}
