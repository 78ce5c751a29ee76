// The archiver: opening, closing, the entry search, extraction with its events and the
// call sequences of the NAS data source and the help viewer.
#include <gtest/gtest.h>

#include <filesystem>

#include "zip/karpex.h"
#include "zip/kxutils.h"
#include "ziptestutil.h"

using namespace ziptest;

namespace {

// Drives the archiver through whole call sequences on archives built in memory by the test
// helpers. It covers default settings, opening files and streams, and the entry search with masks
// and attributes. It also covers extraction with its progress, password, cancel and disk-full
// events, damaged entries, and the sequences two callers use. Errors are checked through NativeOf
// and MessageOf, which run a lambda and reduce whatever it throws to a native code or message.
// Most tests build one archive with Tree() and open it through Open, whose stream outlives the
// archiver opened on it.
int NativeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKXException& e) {
    // EKXException is caught first so its native code is returned; any other Exception collapses
    // to -2.
    return e.NativeError;
  } catch (const Exception&) {
    return -2;
  }
  // -1 means the call threw nothing, which the long-mask search uses to assert success.
  return -1;
}

// Returns any Exception's message as UTF-8, or an empty string when the call returns normally;
// archiver errors end in the native code as five digits, e.g. "Native error: 00012".
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return UStringToUtf8(e.Message());
  }
  return "";
}

// Six entries mixing stored (method 0) and deflated (method 8) data: a directory marked by
// attribute 0x10, a 300000-byte text that a cancel or a 1000-byte stream stops midway, the same
// name index.xml at the root and under docs/, an empty file and one with attribute 0x22. The
// archive comment names a start page.
Archive Tree() {
  Archive a;
  a.entries.push_back({"docs/", "", 0});
  a.entries.back().externalAttr = 0x10;
  a.entries.push_back({"docs/a.txt", SampleText(300000, 5), 8});
  a.entries.push_back({"index.xml", "<index/>", 0});
  a.entries.push_back({"docs/index.xml", "<sub/>", 8});
  a.entries.push_back({"empty.txt", "", 0});
  a.entries.push_back({"hidden.txt", "h", 0});
  a.entries.back().externalAttr = 0x22;
  a.comment = "index.htm";
  return a;
}

// An archiver open on archive bytes held in memory.
struct Open {
  // Declared before zip, so it is built first and destroyed last, outliving the archiver opened on
  // it.
  TMemoryStream archive;
  TKarpex zip;
  explicit Open(const std::string& bytes) {
    LoadStream(archive, bytes);
    // false opens the archive already in the stream; StreamArchivesAndComments shows true
    // replacing the content with a new empty archive.
    zip.OpenArchive(archive, false);
  }
  // Extracts by name into a fresh stream and returns its bytes; errors propagate to the caller's
  // NativeOf or MessageOf.
  std::string Extract(const UString& name) {
    TMemoryStream out;
    zip.ExtractToStream(name, out);
    return Content(out);
  }
};

// A stream that takes at most `room` bytes in total.
class TFullStream : public TMemoryStream {
 public:
  explicit TFullStream(std::int64_t room) : room_(room) {}
  // Writes only what fits below room_ counted from the current position and reports that shorter
  // count. For example, room 1000 at position 990 with 64 bytes asked writes and returns 10, and
  // every later write returns 0. The archiver reports such a short write as a full disk.
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    const std::int64_t n = std::min(count, room_ - GetPosition());
    return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
  }
  // Public so the disk-full handler in FullOutputStream can raise the limit during an extraction.
  std::int64_t room_;
};

TEST(ZipKarpex, Defaults) {
  TKarpex zip;
  // The version string carries a trailing blank.
  EXPECT_EQ(zip.GetCurrentVersion(), u"6.91 ");
  EXPECT_EQ(zip.GetCompressionMode(), 1);
  EXPECT_EQ(zip.GetCompressionLevel(), clFastest);
  EXPECT_EQ(zip.GetCompressionMethod(), 8);
  EXPECT_EQ(zip.GetZip64Mode(), zmDisabled);
  EXPECT_TRUE(zip.GetOpenCorruptedArchives());
  EXPECT_FALSE(zip.GetExtractCorruptedFiles());
  EXPECT_EQ(zip.GetOptions().SearchAttr, 10431u);
  EXPECT_TRUE(zip.GetOptions().OEMFileNames);
  // Mode 10 is refused with native error 5; mode 0 then switches both method and level to storing.
  EXPECT_EQ(NativeOf([&] { zip.SetCompressionMode(10); }), 5);
  zip.SetCompressionMode(0);
  EXPECT_EQ(zip.GetCompressionMethod(), 0);
  EXPECT_EQ(zip.GetCompressionLevel(), clNone);
  EXPECT_EQ(zip.GetComment(), "");
  // Size and FindFirst need an open archive; both raise native error 13 before one is opened.
  EXPECT_EQ(NativeOf([&] { zip.Size(); }), 13);
  TKXArchiveItem f;
  EXPECT_EQ(NativeOf([&] { zip.FindFirst(u"*.*", f, 10431); }), 13);
}

TEST(ZipKarpex, OpeningFiles) {
  TempDir tmp;
  TKarpex zip;
  // Without a file name both forms fail: 9 for the argument-free call, 10 for the one with a mode.
  EXPECT_EQ(NativeOf([&] { zip.OpenArchive(); }), 9);
  EXPECT_EQ(NativeOf([&] { zip.OpenArchive(64); }), 10);

  zip.SetFileName(tmp.U("missing.zip"));
  // The message carries the full path and code 12, and the archiver stays inactive.
  EXPECT_EQ(MessageOf([&] { zip.OpenArchive(64); }),
            "File \"" + (tmp.path() / "missing.zip").string() + "\" not found - Native error: 00012");
  EXPECT_FALSE(zip.GetActive());

  WriteFile(tmp.path() / "text.txt", "Dies ist keine Zip-Datei.\n");
  zip.SetFileName(tmp.U("text.txt"));
  // With OpenCorruptedArchives on, a plain text file is reported as invalid with 35; switched off,
  // the same file gives 48 instead.
  EXPECT_EQ(MessageOf([&] { zip.OpenArchive(64); }), "Invalid archive file. - Native error: 00035");
  EXPECT_FALSE(zip.GetActive());
  zip.SetOpenCorruptedArchives(false);
  EXPECT_EQ(NativeOf([&] { zip.OpenArchive(64); }), 48);
  zip.SetOpenCorruptedArchives(true);

  // Without arguments a missing file is created; closing leaves an empty archive.
  zip.SetFileName(tmp.U("new.zip"));
  zip.OpenArchive();
  EXPECT_TRUE(zip.GetActive());
  EXPECT_EQ(zip.FileCount(), 0);
  zip.CloseArchive();
  // An empty archive is exactly the 22-byte end-of-central-directory record: the signature PK 05
  // 06 followed by 18 zero bytes.
  EXPECT_EQ(ReadFile(tmp.path() / "new.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  zip.OpenArchive(64);
  EXPECT_EQ(zip.GetDirManager()->CDir.Count(), 0);
  zip.CloseArchive();
  zip.CloseArchive();  // harmless when closed

  zip.SetInMemory(true);
  // With InMemory set, opening a named file with a mode is refused with 28.
  EXPECT_EQ(NativeOf([&] { zip.OpenArchive(64); }), 28);
}

TEST(ZipKarpex, StreamArchivesAndComments) {
  TMemoryStream stream;
  LoadStream(stream, "old content");
  TKarpex zip;
  // true replaces the stream's 11 bytes with an empty archive of 22 bytes.
  zip.OpenArchive(stream, true);
  EXPECT_EQ(stream.GetSize(), 22);
  zip.SetComment("start.htm");
  zip.CloseArchive();
  TKarpex again;
  again.OpenArchive(stream, false);
  EXPECT_EQ(again.GetComment(), "start.htm");
  // The 9-byte comment follows the end record, so the size grows from 22 to 31.
  EXPECT_EQ(again.Size(), 22 + 9);
  // The spanning mode can only be set while closed; on an open archive a plain Exception is
  // raised, hence -2.
  EXPECT_EQ(NativeOf([&] { again.SetSpanningMode(smSplitting); }), -2);  // the platform's plain exception
  EXPECT_EQ(MessageOf([&] { again.SetSpanningMode(smSplitting); }), "Cannot set spanning mode on open archive");
  again.CloseArchive();
  again.SetSpanningMode(smSplitting);
  // Once splitting is chosen, opening a stream archive is refused with 51.
  EXPECT_EQ(NativeOf([&] { again.OpenArchive(stream, false); }), 51);
}

TEST(ZipKarpex, SearchByMaskAndAttributes) {
  Open o(Tree().Build());
  TKarpex& zip = o.zip;
  TKXArchiveItem f;
  std::vector<std::pair<std::string, std::string>> found;
  // An empty exclusion mask excludes nothing. StoredPath comes back with backslashes, and the
  // directory entry appears as FileName docs with an empty path and no slash.
  for (bool ok = zip.FindFirst(u"*.*", f, 10431, u""); ok; ok = zip.FindNext(f))
    found.emplace_back(UStringToUtf8(f.StoredPath), UStringToUtf8(f.FileName));
  const std::vector<std::pair<std::string, std::string>> all = {{"", "docs"},      {"docs\\", "a.txt"},
                                                                {"", "index.xml"}, {"docs\\", "index.xml"},
                                                                {"", "empty.txt"}, {"", "hidden.txt"}};
  EXPECT_EQ(found, all);

  // 0x1EF lets no directory through; 16 lets hidden entries through only with their bit.
  int count = 0;
  for (bool ok = zip.FindFirst(u"*.*", f, 0x1EF); ok; ok = zip.FindNext(f)) {
    EXPECT_FALSE(f.ExternalFileAttributes & 0x10);
    ++count;
  }
  // Five of the six entries pass 0x1EF: only docs/ is dropped, while hidden.txt with 0x22 still
  // passes.
  EXPECT_EQ(count, 5);
  // FileCount agrees with the five non-directory entries.
  EXPECT_EQ(zip.FileCount(), 5);

  // The mask is tried against the last name component too.
  ASSERT_TRUE(zip.FindFirst(u"INDEX.XML", f, 0x1EF));
  EXPECT_EQ(f.FileName, u"index.xml");
  EXPECT_EQ(f.StoredPath, u"");
  ASSERT_TRUE(zip.FindNext(f));
  EXPECT_EQ(f.StoredPath, u"docs\\");
  EXPECT_FALSE(zip.FindNext(f));

  // Either separator works in a mask; the deflated 300000-byte text shrinks to less than half.
  ASSERT_TRUE(zip.FindFirst(u"docs\\a.txt", f, 10431));
  EXPECT_EQ(f.UncompressedSize, 300000);
  EXPECT_GT(f.CompressionRate, 50.0);
  EXPECT_EQ(f.CRC, Crc(SampleText(300000, 5)));
  EXPECT_EQ(f.LastModFileDate, 0x5821);

  ASSERT_TRUE(zip.FindFirst(u"*.txt", f, 10431, u"docs/*"));  // exclusion mask
  EXPECT_EQ(f.FileName, u"empty.txt");
  ASSERT_TRUE(zip.FindFirst(u"empty.txt", f, 10431));
  // An empty entry reports a rate of 100.
  EXPECT_EQ(f.CompressionRate, 100.0);

  // Without recursion only the mask's own folder; an exact name is looked up once.
  zip.GetOptions().Recurse = false;
  ASSERT_TRUE(zip.FindFirst(u"*.xml", f, 10431));
  EXPECT_EQ(f.StoredPath, u"");
  EXPECT_FALSE(zip.FindNext(f));
  // An exact path is found once even without recursion, regardless of case and separator, with an
  // attribute mask of 0.
  ASSERT_TRUE(zip.FindFirst(u"Docs/Index.xml", f, 0));
  EXPECT_EQ(f.StoredPath, u"docs\\");
  EXPECT_FALSE(zip.FindNext(f));
  zip.GetOptions().Recurse = true;

  // A mask beyond the search record's 259 units is refused, not cut.
  EXPECT_EQ(NativeOf([&] { zip.FindFirst(UString(260, u'a'), f, 10431); }), 61);

  // A mask of exactly 259 units is taken whole: it finds the one name of 258 units or more.
  Archive longNames;
  // 258 letters plus .txt give a 262-unit name; the mask of 258 '?' and one '*' needs at least 258
  // characters, which short.txt lacks.
  longNames.entries.push_back({std::string(258, 'a') + ".txt", "long", 0});
  longNames.entries.push_back({"short.txt", "short", 0});
  Open l(longNames.Build());
  bool foundLong = false;
  // -1 asserts that FindFirst threw nothing.
  EXPECT_EQ(NativeOf([&] { foundLong = l.zip.FindFirst(UString(258, u'?') + u"*", f, 10431); }), -1);
  ASSERT_TRUE(foundLong);
  EXPECT_EQ(f.FileName, UString(258, u'a') + u".txt");
  EXPECT_FALSE(l.zip.FindNext(f));
}

TEST(ZipKarpex, ExtractsStoredDeflatedAndEmptyEntries) {
  Open o(Tree().Build());
  // Names are matched as in the search: backslash or slash, any case.
  EXPECT_EQ(o.Extract(u"docs\\a.txt"), SampleText(300000, 5));
  EXPECT_EQ(o.Extract(u"DOCS/INDEX.XML"), "<sub/>");
  EXPECT_EQ(o.Extract(u"index.xml"), "<index/>");
  EXPECT_EQ(o.Extract(u"empty.txt"), "");
  // The output goes to the stream's current position.
  TMemoryStream out;
  LoadStream(out, "head:");
  out.Seek(0, TSeekOrigin::soEnd);
  o.zip.ExtractToStream(u"index.xml", out);
  EXPECT_EQ(Content(out), "head:<index/>");
  // The directory entry's search name has no trailing "/" and is not found.
  EXPECT_EQ(NativeOf([&] { o.Extract(u"docs"); }), 15);
  EXPECT_EQ(MessageOf([&] { o.Extract(u"nothere.txt"); }), "File \"nothere.txt\" not found - Native error: 00015");
  EXPECT_TRUE(o.zip.GetOptions().Recurse);  // restored after the call
}

TEST(ZipKarpex, ProgressEventsInOrder) {
  Open o(Tree().Build());
  std::vector<std::string> log;
  // Only start and end phases of the overall event are logged, with phase and progress truncated
  // to int, so the log fixes their order around the file event.
  o.zip.OnOverallProgress = [&](TObject*, double p, TKXProcessOperation op, TKXProgressPhase ph, bool&) {
    EXPECT_EQ(op, poExtract);
    if (ph != ppProcess) log.push_back("overall " + std::to_string(static_cast<int>(ph)) + " " + std::to_string(static_cast<int>(p)));
  };
  o.zip.OnFileProgress = [&](TObject*, const UString& name, double p, TKXProcessOperation, TKXProgressPhase ph, bool&) {
    EXPECT_GE(p, 0.0);
    EXPECT_LE(p, 100.0);
    if (ph == ppEnd) log.push_back("file " + UStringToUtf8(name) + " " + std::to_string(static_cast<int>(p)));
  };
  o.Extract(u"docs/a.txt");
  o.Extract(u"empty.txt");
  // Each extraction gives overall start at 0, one file end at 100, then overall end at 100, even
  // for the empty entry; the file event names entries with backslashes.
  const std::vector<std::string> expected = {"overall 0 0", "file docs\\a.txt 100", "overall 2 100",
                                             "overall 0 0", "file empty.txt 100",  "overall 2 100"};
  EXPECT_EQ(log, expected);
}

TEST(ZipKarpex, DamagedEntries) {
  Archive a;
  a.entries.push_back({"badcrc.txt", SampleText(2000, 9), 8});
  // XOR with 0x01000000 flips one bit of the stored CRC.
  a.entries.back().crc = Crc(SampleText(2000, 9)) ^ 0x01000000;
  a.entries.push_back({"d64.bin", "x", 9});
  // payload replaces the compressed data with two bytes for the method 9 and method 12 entries.
  a.entries.back().payload = "xx";
  a.entries.push_back({"bzip2.bin", "x", 12});
  a.entries.back().payload = "xx";
  a.entries.push_back({"garbage.bin", "zzzz", 8});
  a.entries.back().payload = std::string("\xFF\xFF\xFF\xFF", 4);
  // A bomb: 4 MB of zeros that declares 1000 bytes.
  a.entries.push_back({"bomb.bin", std::string(4 << 20, '\0'), 8});
  // 4 MiB of zeros deflate to a small payload, but the header declares only 1000 bytes.
  a.entries.back().uncompSize = 1000;
  a.entries.push_back({"short.txt", "0123456789", 0});
  a.entries.back().uncompSize = 4;  // stored data longer than declared
  // A Zip64 size of 2^64 - 1 for three bytes of data.
  a.entries.push_back({"huge.bin", "abc", 8});
  // 0xFFFFFFFF in the 32-bit size field sends the reader to the Zip64 extra field, whose 8-byte
  // value is all ones.
  a.entries.back().uncompSize = 0xFFFFFFFF;
  a.entries.back().centralExtra = std::string("\x01\x00\x08\x00", 4) + std::string(8, '\xFF');
  Open o(a.Build());

  TMemoryStream out;
  EXPECT_EQ(MessageOf([&] { o.zip.ExtractToStream(u"badcrc.txt", out); }),
            "Invalid size or check sum of file or unsupported compression format - Native error: 00008");
  // The CRC is compared only after the last byte, so out holds the whole text despite the error.
  EXPECT_EQ(Content(out), SampleText(2000, 9));  // all data written before the check
  // Method 9 gets its own code 55; method 12 and undecodable deflate data both give 8.
  EXPECT_EQ(NativeOf([&] { o.Extract(u"d64.bin"); }), 55);
  EXPECT_EQ(NativeOf([&] { o.Extract(u"bzip2.bin"); }), 8);
  EXPECT_EQ(NativeOf([&] { o.Extract(u"garbage.bin"); }), 8);

  TMemoryStream bomb;
  EXPECT_EQ(NativeOf([&] { o.zip.ExtractToStream(u"bomb.bin", bomb); }), 8);
  // Output stops at the declared 1000 bytes before error 8 is raised.
  EXPECT_EQ(bomb.GetSize(), 1000);
  TMemoryStream shortOut;
  EXPECT_EQ(NativeOf([&] { o.zip.ExtractToStream(u"short.txt", shortOut); }), 8);
  // Only the declared four of ten stored bytes are written.
  EXPECT_EQ(Content(shortOut), "0123");
  TMemoryStream hugeOut;
  EXPECT_EQ(NativeOf([&] { o.zip.ExtractToStream(u"huge.bin", hugeOut); }), 8);
  // All three real bytes are written; data ending short of the declared size gives 8.
  EXPECT_EQ(Content(hugeOut), "abc");

  o.zip.SetExtractCorruptedFiles(true);
  // With ExtractCorruptedFiles on, a CRC mismatch no longer raises, but the declared-size limit
  // still does.
  EXPECT_EQ(o.Extract(u"badcrc.txt"), SampleText(2000, 9));
  EXPECT_EQ(NativeOf([&] { o.Extract(u"bomb.bin"); }), 8);  // never more than declared
}

TEST(ZipKarpex, EncryptedEntriesGoThroughOnPassword) {
  Archive a;
  a.entries.push_back({"secret.txt", "", 0});
  // Flag bit 0 marks the entry encrypted; its payload is a 12-byte encryption header plus 5 data
  // bytes.
  a.entries.back().flags = 1;
  a.entries.back().payload = std::string(12 + 5, 'e');
  a.entries.back().uncompSize = 5;
  a.entries.push_back({"plain.txt", "plain", 0});
  Open o(a.Build());

  // Without a handler the entry is skipped quietly; the end events still come.
  std::vector<TKXProgressPhase> phases;
  o.zip.OnOverallProgress = [&](TObject*, double, TKXProcessOperation, TKXProgressPhase ph, bool&) { phases.push_back(ph); };
  TMemoryStream out;
  o.zip.ExtractToStream(u"secret.txt", out);
  EXPECT_EQ(out.GetSize(), 0);
  EXPECT_EQ(phases, (std::vector<TKXProgressPhase>{ppStart, ppEnd}));

  int asked = 0;
  // Clearing the password and setting skip skips the entry after a single call, writing nothing.
  o.zip.OnPassword = [&](TObject*, const UString& name, RawBytes& password, bool& skip) {
    EXPECT_EQ(name, u"secret.txt");
    ++asked;
    password.clear();
    skip = true;
  };
  o.zip.ExtractToStream(u"secret.txt", out);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(out.GetSize(), 0);

  // A wrong password is asked for again until the handler skips the entry.
  int guesses = 0;
  // skip turns true on the fourth call, so three wrong guesses are tried before the entry is
  // skipped; the plain entry extracts normally afterwards.
  o.zip.OnPassword = [&](TObject*, const UString&, RawBytes& password, bool& skip) {
    password = "guess";
    skip = ++guesses > 3;
  };
  o.zip.ExtractToStream(u"secret.txt", out);
  EXPECT_EQ(guesses, 4);
  EXPECT_EQ(out.GetSize(), 0);
  EXPECT_EQ(o.Extract(u"plain.txt"), "plain");
}

TEST(ZipKarpex, CancelRaisesAndIsClearedForTheNextExtraction) {
  Open o(Tree().Build());
  bool cancelNow = true;
  o.zip.OnFileProgress = [&](TObject*, const UString&, double, TKXProcessOperation, TKXProgressPhase ph, bool& cancel) {
    // Cancelling in a process phase aborts with native error 45, leaving a partial output.
    if (ph == ppProcess && cancelNow) cancel = true;
  };
  std::vector<TKXProgressPhase> phases;
  o.zip.OnOverallProgress = [&](TObject*, double, TKXProcessOperation, TKXProgressPhase ph, bool&) { phases.push_back(ph); };
  TMemoryStream out;
  EXPECT_EQ(NativeOf([&] { o.zip.ExtractToStream(u"docs/a.txt", out); }), 45);
  EXPECT_LT(out.GetSize(), 300000);
  EXPECT_EQ(phases.back(), ppEnd);  // the end events come before the error
  // The cancel state is not carried over: the next extraction runs to completion.
  cancelNow = false;
  EXPECT_EQ(o.Extract(u"docs/a.txt"), SampleText(300000, 5));
}

TEST(ZipKarpex, FullOutputStream) {
  Open o(Tree().Build());
  TFullStream full(1000);
  // Without OnDiskFull the short write raises native error 65.
  EXPECT_EQ(MessageOf([&] { o.zip.ExtractToStream(u"docs/a.txt", full); }),
            "Disk is full. There is not enough free space on disk. - Native error: 00065");

  // A handler that makes room gets the piece written again.
  TFullStream grows(1000);
  int calls = 0;
  // Each call adds 1 MiB (1048576 bytes) of room, more than the whole 300000-byte text; for a
  // stream the reported volume is 0.
  o.zip.OnDiskFull = [&](TObject*, int volume, const UString&, bool& cancel) {
    EXPECT_EQ(volume, 0);
    ++calls;
    grows.room_ += 1 << 20;
  };
  o.zip.ExtractToStream(u"docs/a.txt", grows);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(Content(grows), SampleText(300000, 5));

  // A handler that sets cancel ends the extraction with 45, the same code as a cancel from the
  // progress event.
  o.zip.OnDiskFull = [&](TObject*, int, const UString&, bool& cancel) { cancel = true; };
  TFullStream stays(1000);
  EXPECT_EQ(NativeOf([&] { o.zip.ExtractToStream(u"docs/a.txt", stays); }), 45);
}

TEST(ZipKarpex, ArchiveBehindAStub) {
  Archive a = Tree();
  // 5000 bytes precede the first local header; the directory manager reports them as StubSize and
  // extraction still finds the data.
  a.prefix = std::string(5000, 'M');
  Open o(a.Build());
  EXPECT_EQ(o.zip.GetDirManager()->StubSize, 5000);
  EXPECT_EQ(o.Extract(u"docs/a.txt"), SampleText(300000, 5));
  EXPECT_EQ(o.Extract(u"index.xml"), "<index/>");
}

// What the NAS data source does with a zipped exchange file or a rule package.
TEST(ZipCallerSequences, NasDataSource) {
  TempDir tmp;
  Archive a;
  a.entries.push_back({"NAS/", "", 0});
  a.entries.back().externalAttr = 0x10;
  a.entries.push_back({"NAS/flurstuecke.xml", SampleText(150000, 11), 8});
  // An encrypted .xml entry that the password handler below skips.
  a.entries.push_back({"locked.xml", "", 0});
  a.entries.back().flags = 1;
  a.entries.back().payload = std::string(20, 'e');
  a.entries.back().uncompSize = 8;
  a.entries.push_back({"regeln.xml", "<Regeln/>", 8});
  WriteFile(tmp.path() / "nas.zip", a.Build());

  std::map<std::string, std::string> files;
  double lastProgress = -1;
  bool sawStart = false;
  {
    // Created inside a block so the archiver is destroyed before the results are checked.
    auto zip = std::make_unique<TKarpex>(nullptr);
    zip->SetFileName(tmp.U("nas.zip"));
    zip->OpenArchive(64);
    zip->OnOverallProgress = [&](TObject*, double p, TKXProcessOperation op, TKXProgressPhase ph, bool&) {
      EXPECT_EQ(op, poExtract);
      if (ph == ppStart) {
        EXPECT_EQ(p, 0.0);
        sawStart = true;
      }
      EXPECT_GE(p, 0.0);
      EXPECT_LE(p, 100.0);
      lastProgress = p;
    };
    zip->OnPassword = [](TObject*, const UString&, RawBytes& password, bool& skip) {
      password.clear();
      skip = true;
    };
    TKXArchiveItem item;
    if (zip->FindFirst(u"*.*", item, 10431, u"")) {
      do {
        // continue in a do-while jumps to the FindNext condition, so the loop still advances; the
        // NAS/ directory is the entry dropped here.
        if (KXExtractFileExt(item.FileName) != u".xml") continue;  // only the wanted items
        TMemoryStream ms;
        // StoredPath already ends in a backslash, so the concatenation is the full name to
        // extract.
        zip->ExtractToStream(item.StoredPath + item.FileName, ms);
        ms.SetPosition(0);
        files[UStringToUtf8(item.StoredPath + item.FileName)] = Content(ms);
      } while (zip->FindNext(item));
    }
    zip->CloseArchive();
  }
  EXPECT_TRUE(sawStart);
  EXPECT_EQ(lastProgress, 100.0);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files["NAS\\flurstuecke.xml"], SampleText(150000, 11));
  // The skipped encrypted entry still leaves a key, with empty content.
  EXPECT_EQ(files["locked.xml"], "");
  EXPECT_EQ(files["regeln.xml"], "<Regeln/>");

  // A rule package held in a stream.
  TMemoryStream package;
  LoadStream(package, a.Build());
  TKarpex zip;
  zip.OpenArchive(package, false);
  TMemoryStream rules;
  zip.ExtractToStream(u"regeln.xml", rules);
  EXPECT_EQ(Content(rules), "<Regeln/>");
  zip.CloseArchive();
  // Opening with false and closing without changes leaves the caller's stream at its original
  // size.
  EXPECT_EQ(package.GetSize(), static_cast<std::int64_t>(a.Build().size()));  // the caller's stream is untouched
}

// What the help viewer does with a help file.
TEST(ZipCallerSequences, HelpViewer) {
  TempDir tmp;
  Archive a;
  a.entries.push_back({"pages/", "", 0});
  a.entries.back().externalAttr = 0x10;
  a.entries.push_back({"index.xml", "<Inhalt/>", 8});
  a.entries.push_back({"pages/start.htm", "<html>Start</html>", 8});
  a.comment = "pages/start.htm";
  WriteFile(tmp.path() / "hilfe.zpx", a.Build());
  WriteFile(tmp.path() / "keine.zpx", SampleText(5000));

  // Validity check: a manager over a read-only stream with OpenCorruptedArchives off.
  const auto isArchive = [](TKarpex& zip, const UString& name) {
    // The stream is local to the lambda and is destroyed when it returns.
    TFileStream stream(name, 64);
    const bool saved = zip.GetOpenCorruptedArchives();
    // The archiver points at the stream only for the check and is reset to nullptr before the
    // stream goes out of scope.
    zip.SetCompressedStream(&stream);
    TKXDirManager dm(&stream, &zip, false);
    zip.SetOpenCorruptedArchives(false);
    // An end record alone makes the file an archive. Otherwise LoadDir rebuilds the directory,
    // which counts only if it finds at least one entry, and any EKXException counts as not an
    // archive.
    bool ok = dm.HasCentralDirEnd();
    if (!ok) {
      try {
        dm.LoadDir();
        ok = dm.CDir.Count() > 0;
      } catch (const EKXException&) {
        ok = false;
      }
    }
    zip.SetCompressedStream(nullptr);
    // Restored so the OpenArchive below runs with the caller's setting, as the check after both
    // calls confirms.
    zip.SetOpenCorruptedArchives(saved);
    return ok;
  };
  TKarpex zip;
  EXPECT_TRUE(isArchive(zip, tmp.U("hilfe.zpx")));
  EXPECT_FALSE(isArchive(zip, tmp.U("keine.zpx")));
  EXPECT_TRUE(zip.GetOpenCorruptedArchives());

  zip.SetFileName(tmp.U("hilfe.zpx"));
  zip.OpenArchive();
  EXPECT_TRUE(zip.GetActive());
  TKXArchiveItem item;
  ASSERT_TRUE(zip.FindFirst(u"index.xml", item, 0x1EF));
  EXPECT_EQ(item.FileName, u"index.xml");
  EXPECT_EQ(zip.GetComment(), "pages/start.htm");
  TMemoryStream page;
  zip.ExtractToStream(u"pages\\start.htm", page);
  EXPECT_EQ(Content(page), "<html>Start</html>");
  zip.CloseArchive();
  // Closing clears the comment.
  EXPECT_EQ(zip.GetComment(), "");
  EXPECT_EQ(ReadFile(tmp.path() / "hilfe.zpx"), a.Build());  // reading never writes
}

}  // namespace
