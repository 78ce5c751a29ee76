// Writing and updating archives: what we write must read back through our reader and pass
// Info-ZIP unzip -t and 7z t; updates keep the untouched entries' bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "zip/karpex.h"
#include "ziptestutil.h"

using namespace ziptest;
namespace fs = std::filesystem;

namespace {

// Runs the shell's command -v for the tool with all output discarded; a zero exit status means the
// shell found the tool.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The parentheses make a subshell, so the redirection silences every part of a compound command
// such as a cd followed by a pipe; true only on exit status zero.
bool Shell(const std::string& cmd) { return std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()) == 0; }

// Reads every entry of an archive into a map from name to content, with the password applied only
// when one is given, so that a whole archive can be compared with Files() in one step.
std::map<std::string, std::string> ReadAll(const UString& file, const RawBytes& password = RawBytes()) {
  TKarpex zip;
  zip.SetFileName(file);
  zip.OpenArchive(fmOpenRead);
  if (!password.empty()) zip.SetPasswordProperty(password);
  std::map<std::string, std::string> out;
  TKXArchiveItem f;
  if (zip.FindFirst(u"*.*", f, 0xFFFF)) {
    do {
      TMemoryStream s;
      const UString name = f.StoredPath + f.FileName;
      // Directory entries are recorded as the name plus a trailing slash with empty content and
      // are not extracted; continue inside a do-while still evaluates FindNext, so the loop moves
      // on to the next entry.
      if (f.ExternalFileAttributes & 0x10) {
        out[UStringToUtf8(name) + "/"] = "";
        continue;
      }
      zip.ExtractToStream(name, s);
      std::string key = UStringToUtf8(name);
      // Backslashes in the reader's paths become forward slashes so the keys match the names used
      // in Files(), e.g. a\b\c.txt becomes a/b/c.txt.
      for (auto& c : key)
        if (c == '\\') c = '/';
      out[key] = Content(s);
    } while (zip.FindNext(f));
  }
  return out;
}

// Both outside tools accept the archive (unzip only for what it knows: no AES). Without them
// the test shows as skipped (after its own checks ran), so that a missing tool is seen.
void ExpectToolsAccept(const fs::path& archive, const std::string& password = "", bool unzip = true) {
  // GTEST_SKIP here returns only from this helper: the test is marked skipped, but its caller goes
  // on, so later loop cases still run their own read-back checks.
  if (!Have("unzip") || !Have("7z")) GTEST_SKIP() << "unzip or 7z is not installed: archives not checked by them";
  // unzip takes the password glued to -P and 7z glued to -p: geheim gives -Pgeheim and -pgeheim;
  // an empty password adds nothing.
  const std::string pw = password.empty() ? "" : " -P" + password;
  if (unzip) {
    EXPECT_TRUE(Shell("unzip -tq" + pw + " '" + archive.string() + "'")) << "unzip -t " << archive;
  }
  const std::string pw7 = password.empty() ? "" : " -p" + password;
  EXPECT_TRUE(Shell("7z t" + pw7 + " '" + archive.string() + "'")) << "7z t " << archive;
}

// A source of Size zero bytes that is never held in memory.
class TZeroStream : public TStream {
 public:
  explicit TZeroStream(std::int64_t size) : size_(size) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    // Returns at most what is left before size_, and never a negative count: with size 10, pos 8
    // and count 5 it gives 2; at or past the end it gives 0.
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, size_ - pos_));
    std::memset(buffer, 0, static_cast<std::size_t>(n));
    pos_ += n;
    return n;
  }
  // Reports zero bytes written, so the stream can only be a source.
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    // Moves to offset from the beginning, the current position or the end, with no clamping;
    // Read's clamp covers a position beyond the size.
    pos_ = origin == TSeekOrigin::soBeginning ? offset : origin == TSeekOrigin::soCurrent ? pos_ + offset : size_ + offset;
    return pos_;
  }
  std::int64_t GetSize() override { return size_; }

 private:
  std::int64_t size_;
  std::int64_t pos_ = 0;
};

// Built once on first call; the same four files serve as the written content and the expected
// read-back in every test.
const std::map<std::string, std::string>& Files() {
  static const std::map<std::string, std::string> files = {
      {"text/big.txt", SampleText(700000, 3)},  // more than one compression chunk
      {"empty.txt", ""},
      {"a/b/c.txt", "deep\n"},
      {"Grüße €.txt", "unicode name\n"},
  };
  return files;
}

// All adds sit between one BeginUpdate and EndUpdate, so they go in as one commit: four files plus
// the folder, five entries in all.
void AddAll(TKarpex& zip) {
  zip.BeginUpdate();
  for (const auto& [name, data] : Files()) {
    auto* s = new TMemoryStream();
    LoadStream(*s, data);
    zip.AddFromStream(Utf8ToUString(name), *s, true);
  }
  // ReadAll reports this entry as folder/ with empty content, so tests erase that key before
  // comparing with Files().
  zip.AddDirectory(u"folder");
  zip.EndUpdate();
}

}  // namespace

// Each case writes the same content with its own compression mode, password, algorithm and name
// encoding, then checks it through ReadAll and the outside tools.
TEST(KXWrite, StoredDeflatedAndEncryptedArchivesReadBackEverywhere) {
  TempDir tmp;
  struct Case {
    const char* file;
    int mode;
    RawBytes password;
    TKXCryptoAlgorithm algorithm;
    bool unicodeNames;
  };
  const Case cases[] = {
      {"deflated.zip", 6, "", caPkzipClassic, false},
      {"stored.zip", 0, "", caPkzipClassic, true},
      {"pkzip.zip", 1, "geheim", caPkzipClassic, false},
      {"aes128.zip", 6, "geheim", caAES_128, false},
      {"aes256.zip", 0, "geheim", caAES_256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    {
      TKarpex zip;
      zip.SetFileName(tmp.U(c.file));
      zip.SetCompressionMode(c.mode);
      zip.SetPasswordProperty(c.password);
      zip.SetEncryptionMethod(c.algorithm);
      zip.SetUnicodeFilenames(c.unicodeNames);
      zip.OpenArchive(fmCreate);
      AddAll(zip);
    }
    auto read = ReadAll(tmp.U(c.file), c.password);
    EXPECT_EQ(read["folder/"], "");
    read.erase("folder/");
    EXPECT_TRUE(read == Files());
    // unzip is asked only for the traditional scheme; the AES cases go to 7z alone.
    ExpectToolsAccept(tmp.path() / c.file, c.password, c.algorithm == caPkzipClassic);
  }
}

TEST(KXWrite, UpdatesKeepUntouchedEntriesByteForByte) {
  TempDir tmp;
  const UString file = tmp.U("u.zip");
  {
    TKarpex zip;
    zip.SetFileName(file);
    zip.SetCompressionMode(6);
    zip.OpenArchive(fmCreate);
    AddAll(zip);
  }
  const std::string before = ReadFile(tmp.path() / "u.zip");
  // The first entry in archive order stays where it is; its bytes must not change.
  std::int64_t firstEnd = 0;
  {
    TKarpex zip;
    zip.SetFileName(file);
    zip.OpenArchive();
    // Entry 0 starts at offset 0, so entry 1's local header offset is where the first entry's
    // bytes end. Files() is a std::map, so AddAll adds in byte order and Grüße €.txt, whose
    // capital G sorts before the lowercase names, comes first; no edit below touches it.
    firstEnd = static_cast<std::int64_t>(zip.GetDirManager()->CDir.GetItemPtr(1)->LocalHeaderOffset());
    zip.BeginUpdate();
    TMemoryStream replacement;
    LoadStream(replacement, "replaced\n");
    zip.AddFromStream(u"empty.txt", replacement);        // replace
    EXPECT_EQ(zip.DeleteFiles(u"a/b/c.txt"), 1);         // delete
    zip.RenameFile(u"text/big.txt", u"text/groß.txt");  // rename
    TMemoryStream added;
    LoadStream(added, SampleText(5000, 9));
    zip.AddFromStream(u"new/added.txt", added);  // add
    zip.EndUpdate();
  }
  const std::string after = ReadFile(tmp.path() / "u.zip");
  // Only the prefix up to firstEnd has to be identical; everything after it may be rewritten.
  EXPECT_EQ(after.substr(0, static_cast<std::size_t>(firstEnd)), before.substr(0, static_cast<std::size_t>(firstEnd)));
  auto expected = Files();
  expected.erase("a/b/c.txt");
  expected["empty.txt"] = "replaced\n";
  // The content is copied to the new name before the old key is erased; the reverse order would
  // copy an empty string.
  expected["text/groß.txt"] = expected["text/big.txt"];
  expected.erase("text/big.txt");
  expected["new/added.txt"] = SampleText(5000, 9);
  auto read = ReadAll(file);
  read.erase("folder/");
  EXPECT_TRUE(read == expected);
  // After the equality check, this names any unexpected entry in the failure output.
  for (const auto& [name, data] : read) EXPECT_TRUE(expected.count(name)) << name;
  ExpectToolsAccept(tmp.path() / "u.zip");

  // A commit with nothing changed rewrites only the directory: same bytes.
  {
    TKarpex zip;
    zip.SetFileName(file);
    zip.OpenArchive();
    zip.BeginUpdate();
    zip.EndUpdate();
  }
  // Opening, beginning and ending an update with no edits must leave the file byte for byte as it
  // was.
  EXPECT_EQ(ReadFile(tmp.path() / "u.zip"), after);
}

TEST(KXWrite, FailedOrCancelledCommitRestoresTheArchive) {
  TempDir tmp;
  const UString file = tmp.U("r.zip");
  {
    TKarpex zip;
    zip.SetFileName(file);
    zip.OpenArchive(fmCreate);
    AddAll(zip);
  }
  const std::string before = ReadFile(tmp.path() / "r.zip");
  {
    // A missing source: the default answer aborts, the error surfaces, nothing changes.
    TKarpex zip;
    zip.SetFileName(file);
    zip.OpenArchive();
    zip.BeginUpdate();
    zip.DeleteFiles(u"empty.txt");
    zip.AddFromFile(tmp.U("does-not-exist.txt"), u"x.txt");
    try {
      zip.EndUpdate();
      FAIL() << "no error";
    } catch (const EKXException& e) {
      EXPECT_EQ(e.NativeError, 33);
    }
    // Still five entries (four files plus folder), so the queued delete of empty.txt was undone
    // along with the failed add.
    EXPECT_EQ(zip.GetDirManager()->CDir.Count(), 5);
  }
  // The failed commit left the file on disk unchanged.
  EXPECT_EQ(ReadFile(tmp.path() / "r.zip"), before);
  {
    // Ignore drops the failing new entry and commits the rest.
    TKarpex zip;
    zip.SetFileName(file);
    zip.OpenArchive();
    zip.OnProcessFileFailure = [](TObject*, const UString&, TKXProcessOperation, int native, int, const UString&,
                                  TKXAction& action) {
      EXPECT_EQ(native, 33);
      // Ignore lets EndUpdate go on without the failing entry instead of throwing.
      action = fxaIgnore;
    };
    zip.BeginUpdate();
    zip.AddFromFile(tmp.U("does-not-exist.txt"), u"x.txt");
    TMemoryStream s;
    LoadStream(s, "kept");
    zip.AddFromStream(u"y.txt", s);
    zip.EndUpdate();
  }
  auto read = ReadAll(file);
  EXPECT_EQ(read.count("x.txt"), 0u);
  EXPECT_EQ(read["y.txt"], "kept");
  // This state is what the cancelled commit below must restore.
  const std::string committed = ReadFile(tmp.path() / "r.zip");
  {
    // Cancelling in the middle of the big entry restores the archive byte for byte.
    TKarpex zip;
    zip.SetFileName(file);
    zip.OpenArchive();
    zip.OnFileProgress = [](TObject*, const UString&, double progress, TKXProcessOperation, TKXProgressPhase phase,
                            bool& cancel) { cancel = phase == ppProcess && progress > 10 && progress < 100; };
    zip.BeginUpdate();
    TMemoryStream big;
    LoadStream(big, SampleText(3000000, 5));
    zip.AddFromStream(u"empty.txt", big);  // replaces an entry in the middle
    zip.EndUpdate();
  }
  EXPECT_EQ(ReadFile(tmp.path() / "r.zip"), committed);
}

// Called outside BeginUpdate and EndUpdate, the add commits by itself; the third argument true
// makes the source file go away once the archive holds it.
TEST(KXWrite, MovedSourceFilesAreDeletedAfterTheCommit) {
  TempDir tmp;
  WriteFile(tmp.path() / "src.txt", "moved content");
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("m.zip"));
    zip.OpenArchive(fmCreate);
    zip.AddFromFile(tmp.U("src.txt"), u"dir/src.txt", true);
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "src.txt"));
  EXPECT_EQ(ReadAll(tmp.U("m.zip"))["dir/src.txt"], "moved content");
}

TEST(KXWrite, Zip64ForManyEntriesAndForcedMode) {
  TempDir tmp;
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("many.zip"));
    zip.SetCompressionMode(0);
    // An immediately invoked lambda builds the options with FlushBuffers off.
    zip.SetOptions([] {
      TKXOptions o;
      o.FlushBuffers = false;
      return o;
    }());
    zip.OpenArchive(fmCreate);
    zip.BeginUpdate();
    TMemoryStream one;
    LoadStream(one, "x");
    // 65600 entries exceed 65535, the most a 16-bit entry count can hold, so the archive must
    // switch to Zip64 on its own.
    for (int i = 0; i < 65600; ++i) {
      // Rewinds the one-byte stream before each add so every entry gets its x.
      one.SetPosition(0);
      zip.AddFromStream(u"f" + IntToStr(i), one);
    }
    zip.EndUpdate();
  }
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("many.zip"));
    zip.OpenArchive(fmOpenRead);
    EXPECT_EQ(zip.GetDirManager()->CDir.Count(), 65600);
    EXPECT_TRUE(zip.GetDirManager()->FZip64);
  }
  ExpectToolsAccept(tmp.path() / "many.zip");

  {
    TKarpex zip;
    zip.SetFileName(tmp.U("always.zip"));
    // zmAlways asks for Zip64 records even though this small content would not need them.
    zip.SetZip64Mode(zmAlways);
    zip.OpenArchive(fmCreate);
    AddAll(zip);
  }
  const std::string bytes = ReadFile(tmp.path() / "always.zip");
  // Offset 4 is the low byte of the version-needed field, right after the 4-byte local header
  // signature.
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 45);  // version needed of the first local header
  auto read = ReadAll(tmp.U("always.zip"));
  read.erase("folder/");
  EXPECT_TRUE(read == Files());
  ExpectToolsAccept(tmp.path() / "always.zip");
}

TEST(KXWrite, EntryOver4GiBNeedsZip64) {
  TempDir tmp;
  // 0x100000000 + 1000 = 4294968296 bytes, 1001 more than the largest 32-bit size 4294967295.
  const std::int64_t huge = 0x100000000LL + 1000;
  {
    // Without Zip64 the entry is refused and the archive keeps its old content.
    TKarpex zip;
    zip.SetFileName(tmp.U("off.zip"));
    zip.OpenArchive(fmCreate);
    TZeroStream zeros(huge);
    // small.txt goes in first as an empty entry; after the refused add, ReadAll still finds
    // exactly this one entry.
    zip.AddFromStream(u"small.txt", *new TMemoryStream(), true);
    try {
      zip.AddFromStream(u"huge.bin", zeros);
      FAIL() << "no error";
    } catch (const EKXException& e) {
      EXPECT_EQ(e.NativeError, 43);
    }
  }
  EXPECT_EQ(ReadAll(tmp.U("off.zip")).size(), 1u);
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("huge.zip"));
    zip.SetZip64Mode(zmAuto);
    zip.SetCompressionMode(1);
    zip.OpenArchive(fmCreate);
    TZeroStream zeros(huge);
    zip.AddFromStream(u"huge.bin", zeros);
  }
  const std::string bytes = ReadFile(tmp.path() / "huge.zip");
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 45);
  // Offsets 18 to 25 of the first local header hold the compressed and uncompressed sizes, 4 bytes
  // each; both are all 0xFF when the real sizes sit in the Zip64 block.
  EXPECT_EQ(bytes.substr(18, 8), std::string(8, '\xFF'));  // both size fields
  // Offset 28 is the extra-field length: 4 bytes of block header plus two 8-byte sizes makes 20.
  EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 20);     // a 20-byte Zip64 block
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("huge.zip"));
    zip.OpenArchive(fmOpenRead);
    EXPECT_EQ(static_cast<std::int64_t>(zip.GetDirManager()->CDir.GetItemPtr(0)->UncompSize()), huge);
  }
  // 7z inflates the 4 GiB in a few seconds; unzip takes many times longer.
  if (Have("7z")) {
    EXPECT_TRUE(Shell("7z t '" + (tmp.path() / "huge.zip").string() + "'"));
  }
}

TEST(KXWrite, UpdatingAnInfoZipArchiveKeepsItsEntries) {
  if (!Have("zip") || !Have("unzip")) GTEST_SKIP() << "zip or unzip is not installed";
  TempDir tmp;
  WriteFile(tmp.path() / "first.txt", SampleText(30000, 1));
  WriteFile(tmp.path() / "piped.txt", SampleText(40000, 2));
  // Written to a pipe, every entry carries a data descriptor behind its data.
  ASSERT_TRUE(Shell("cd '" + tmp.path().string() + "' && zip -q - first.txt piped.txt | cat > info.zip"));
  // Offset 6 is the low byte of the general-purpose flags; bit 3 (value 8) marks a data
  // descriptor.
  ASSERT_EQ(ReadFile(tmp.path() / "info.zip")[6] & 8, 8);
  {
    TKarpex zip;
    zip.SetFileName(tmp.U("info.zip"));
    zip.OpenArchive();
    zip.BeginUpdate();
    EXPECT_EQ(zip.DeleteFiles(u"first.txt"), 1);
    zip.RenameFile(u"piped.txt", u"renamed.txt");
    zip.EndUpdate();
  }
  auto read = ReadAll(tmp.U("info.zip"));
  // Only renamed.txt is left: first.txt was deleted and piped.txt now has the new name.
  EXPECT_EQ(read.size(), 1u);
  EXPECT_TRUE(read["renamed.txt"] == SampleText(40000, 2));
  ExpectToolsAccept(tmp.path() / "info.zip");
}
