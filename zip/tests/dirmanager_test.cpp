// The directory of an archive: end record, Zip64 records, central entries, rebuild from the
// local headers, stubs and writing the directory back.
#include <gtest/gtest.h>

#include "zip/karpex.h"
#include "zip/kxdirmanager.h"
#include "zip/kxexcept.h"
#include "zip/tests/kxtestutil.h"

using namespace ziptest;

namespace {

// Bundles the stream, the archiver and a directory manager over them. The manager is declared
// last, so it is destroyed first and never outlives the stream and archiver it points to.
// openCorrupted defaults to true, which lets LoadDir rebuild a damaged directory from the local
// headers instead of throwing.
struct Loaded {
  TMemoryStream stream;
  TKarpex arc;
  std::unique_ptr<TKXDirManager> dm;
  explicit Loaded(const std::string& bytes, bool openCorrupted = true) {
    LoadStream(stream, bytes);
    arc.SetOpenCorruptedArchives(openCorrupted);
    dm = std::make_unique<TKXDirManager>(&stream, &arc, false);
  }
  // Dereferences the item pointer, so a bad index throws from GetItemPtr (native code 3 on an
  // empty array, see IndexErrorsAndGrowth).
  const TDirItem& Item(int i) { return *dm->CDir.GetItemPtr(i); }
};

// A directory entry with the DOS directory bit 0x10, a deflated text (method 8) and a stored entry
// (method 0). Most tests below start from this set.
Archive ThreeEntries() {
  Archive a;
  a.entries.push_back({"docs/", "", 0});
  a.entries.back().externalAttr = 0x10;
  a.entries.push_back({"docs/a.txt", SampleText(3000), 8});
  a.entries.push_back({"b.bin", "stored bytes", 0});
  return a;
}

// The directory-name lookup ignores case, so "DOCS/A.TXT" finds entry 1.
TEST(ZipDirManager, ReadsEntriesAndComment) {
  Archive a = ThreeEntries();
  a.comment = "start.htm";
  Loaded l(a.Build());
  l.dm->LoadDir();
  ASSERT_EQ(l.dm->CDir.Count(), 3);
  EXPECT_EQ(l.Item(0).Name, u"docs/");
  EXPECT_EQ(l.Item(1).Name, u"docs/a.txt");
  EXPECT_EQ(l.Item(1).CompressionMethod, 8);
  EXPECT_EQ(l.Item(2).UncompSize(), 12u);
  EXPECT_EQ(l.dm->ArchiveComment, "start.htm");
  EXPECT_EQ(l.dm->StubSize, 0);
  int no = -1;
  EXPECT_TRUE(l.dm->CDir.FileExists(u"DOCS/A.TXT", no));
  EXPECT_EQ(no, 1);
}

// A 65535-byte comment is the largest the 16-bit length field allows, so the end record sits as
// far from the end of the stream as it can. With corrupted archives refused, only a real end
// record can satisfy HasCentralDirEnd.
TEST(ZipDirManager, LongestCommentIsFound) {
  Archive a = ThreeEntries();
  a.comment = std::string(65535, 'c');
  a.comment[0] = 'P';
  Loaded l(a.Build(), false);
  EXPECT_TRUE(l.dm->HasCentralDirEnd());
  l.dm->LoadDir();
  EXPECT_EQ(l.dm->CDir.Count(), 3);
  EXPECT_EQ(l.dm->ArchiveComment.size(), 65535u);
}

// The stub is 4096 bytes in front of an archive whose offsets were written as if it started at 0.
// LoadDir must measure that stub and shift the file entries' offsets by it.
TEST(ZipDirManager, StubInFrontMovesTheOffsets) {
  Archive a = ThreeEntries();
  a.prefix = std::string(4096, 'S');
  Loaded l(a.Build());
  l.dm->LoadDir();
  EXPECT_EQ(l.dm->StubSize, 4096);
  EXPECT_EQ(l.Item(0).CentralDir.relOffsetLH, 0u);  // directories keep theirs
  // Worked example: a one-entry archive of "docs/" is 30 + 5 bytes of local header and name, 46 +
  // 5 of central header and name, and 22 of end record. Subtracting 46, 5 and 22 leaves 35, the
  // start of "docs/a.txt" before the stub is added.
  const std::uint32_t plain = static_cast<std::uint32_t>(Archive{{ThreeEntries().entries[0]}}.Build().size()) -
                              46 - 5 - 22;  // local header + name of "docs/"
  EXPECT_EQ(l.Item(1).CentralDir.relOffsetLH, 4096u + plain);
}

// The archive is cut where the first central header begins, so only local headers and data remain.
// The first entry keeps its CRC and sizes in a data descriptor, so the rebuild must read them from
// there to get 5000 and the deflated length.
TEST(ZipDirManager, CutArchiveIsRebuiltWithDescriptors) {
  Archive a;
  a.entries.push_back({"one.txt", SampleText(5000, 3), 8});
  a.entries.back().descriptor = true;
  a.entries.push_back({"two.txt", "second", 0});
  std::string bytes = a.Build();
  const std::size_t cut = bytes.find("PK\x01\x02");
  bytes.resize(cut);
  Loaded l(bytes);
  EXPECT_TRUE(l.dm->HasCentralDirEnd());  // opening corrupted archives: always
  l.dm->LoadDir();
  ASSERT_EQ(l.dm->CDir.Count(), 2);
  EXPECT_EQ(l.Item(0).Name, u"one.txt");
  EXPECT_EQ(l.Item(0).CentralDir.crc32, Crc(SampleText(5000, 3)));
  EXPECT_EQ(l.Item(0).UncompSize(), 5000u);
  EXPECT_EQ(l.Item(0).CompSize(), RawDeflate(SampleText(5000, 3)).size());
  // A rebuilt entry has no central record to copy attributes from; the stored file comes back with
  // 0x20.
  EXPECT_EQ(l.Item(1).CentralDir.externalAttr, 0x20u);
  // After a rebuild the directory offset is placed at the end of the stream, so the next save
  // appends the directory there.
  EXPECT_EQ(l.dm->CentralDirOffset, static_cast<std::int64_t>(bytes.size()));
}

// Plain text has no end record even when scanned, and an empty stream fails the same way, with
// native code 35, even though corrupted archives are allowed there.
TEST(ZipDirManager, NoArchiveAtAll) {
  Loaded l("just some text, no zip in here\n", false);
  EXPECT_FALSE(l.dm->HasCentralDirEnd());
  EXPECT_EQ(NativeOf([&] { l.dm->LoadDir(); }), 35);
  Loaded empty("");
  EXPECT_EQ(NativeOf([&] { empty.dm->LoadDir(); }), 35);
}

// Bytes 8 to 11 of the end record are the two 16-bit entry counts. 0xFFFF in both means "see the
// Zip64 record", but no Zip64 locator exists, so the lenient open rebuilds from the local headers.
TEST(ZipDirManager, FullCountWithoutZip64IsRebuilt) {
  std::string bytes = ThreeEntries().Build();
  const std::size_t end = bytes.rfind("PK\x05\x06");
  bytes[end + 8] = bytes[end + 9] = bytes[end + 10] = bytes[end + 11] = '\xFF';
  Loaded l(bytes);
  l.dm->LoadDir();
  EXPECT_EQ(l.dm->CDir.Count(), 3);
  EXPECT_EQ(l.dm->CentralDirOffset, static_cast<std::int64_t>(bytes.size()));
}

TEST(ZipDirManager, CountBeyondTheDirectorySizeIsDamage) {
  std::string bytes = ThreeEntries().Build();
  const std::size_t end = bytes.rfind("PK\x05\x06");
  // 60000 entries claimed in a directory of three.
  bytes[end + 8] = bytes[end + 10] = '\x60';
  bytes[end + 9] = bytes[end + 11] = '\xEA';
  // Strict opening reports the mismatch as native code 57 instead of reading past the directory.
  Loaded strict(bytes, false);
  EXPECT_EQ(NativeOf([&] { strict.dm->LoadDir(); }), 57);
  Loaded lenient(bytes);
  lenient.dm->LoadDir();
  EXPECT_EQ(lenient.dm->CDir.Count(), 3);  // rebuilt from the local headers
}

// Two entries have empty names. All four must be kept, and the name index must still map a.txt and
// b.txt to their own positions 1 and 3.
TEST(ZipDirManager, NamelessEntryKeepsTheRestReadable) {
  Archive a;
  a.entries.push_back({"", "x", 0});
  a.entries.push_back({"a.txt", "alpha", 0});
  a.entries.push_back({"", "y", 0});
  a.entries.push_back({"b.txt", "beta", 0});
  Loaded l(a.Build(), false);
  l.dm->LoadDir();
  ASSERT_EQ(l.dm->CDir.Count(), 4);
  int no = -1;
  EXPECT_TRUE(l.dm->CDir.FileExists(u"b.txt", no));
  EXPECT_EQ(no, 3);
  EXPECT_TRUE(l.dm->CDir.FileExists(u"a.txt", no));
  EXPECT_EQ(no, 1);
}

TEST(ZipDirManager, ExtraFields) {
  Archive a;
  // A Unicode name block replaces the stored name.
  Entry u{"x.txt", "data", 0};
  u.centralExtra = std::string("NU", 2);
  {
    // The block's data is a 32-bit tag, a 32-bit count of 3 and three UTF-16 units: 4 + 4 + 6 = 14
    // bytes. The 16-bit length 14 is put after the "NU" id, then the data.
    std::string d;
    Put32(d, 0x5843554E);
    Put32(d, 3);
    for (char16_t c : U8("äö€")) Put16(d, c);
    Put16(u.centralExtra, static_cast<std::uint32_t>(d.size()));
    u.centralExtra += d;
  }
  a.entries.push_back(u);
  // Bit 11: UTF-8 without OEM conversion.
  Entry f{"\xC3\xA4.txt", "flagged", 0};
  f.flags = 0x800;
  a.entries.push_back(f);
  // No flag and not UTF-8: OEM code page 850.
  a.entries.push_back({"\x84\x94.txt", "oem", 0});
  // A Zip64 block too short for the sizes it should hold.
  Entry z{"z.txt", "zip64", 0};
  z.uncompSize = 0xFFFFFFFF;
  // Id 0x0001 with four data bytes. The entry's 32-bit size is 0xFFFFFFFF, so the reader looks for
  // an 8-byte size there and must not take one from four bytes.
  z.centralExtra = std::string("\x01\x00\x04\x00\x11\x22\x33\x44", 8);
  a.entries.push_back(z);
  // AES block: strength 3, actual method 8.
  Entry e{"e.txt", "enc", 0};
  e.flags = 1;
  // Id 0x9901 with seven data bytes. Bit 0 marks the entry as encrypted, and the block's last
  // bytes give the strength and the real compression method.
  e.centralExtra = std::string("\x01\x99\x07\x00\x02\x00\x41\x45\x03\x08\x00", 11);
  a.entries.push_back(e);
  Loaded l(a.Build());
  l.dm->LoadDir();
  ASSERT_EQ(l.dm->CDir.Count(), 5);
  EXPECT_EQ(l.Item(0).Name, U8("äö€"));
  EXPECT_EQ(l.Item(1).Name, U8("ä.txt"));
  EXPECT_EQ(l.Item(2).Name, U8("äö.txt"));
  EXPECT_TRUE(l.Item(3).bHugeFile);
  EXPECT_EQ(l.Item(3).UncompSize(), 0xFFFFFFFFu);  // not taken from a short block
  EXPECT_EQ(l.Item(4).KXEncryptionAlgorithm, caAES_256);
  EXPECT_EQ(l.Item(4).CompressionMethod, 8);
  // The AES block stays in ExtraFields as a single field.
  EXPECT_EQ(l.Item(4).ExtraFields.size(), 1u);
}

TEST(ZipDirManager, Zip64LocatorWithoutRecord) {
  std::string bytes = ThreeEntries().Build();
  const std::size_t end = bytes.rfind("PK\x05\x06");
  // A Zip64 locator (disk 0, record offset 5, one disk) is put in front of the end record. Offset
  // 5 lies inside the first local header, where no Zip64 end record can be, so LoadDir fails with
  // native code 40 even in lenient mode.
  std::string locator;
  Put32(locator, 0x07064B50);
  Put32(locator, 0);
  Put64(locator, 5);
  Put32(locator, 1);
  bytes.insert(end, locator);
  // keep the end record valid: its directory offset is unchanged and still below it
  Loaded l(bytes);
  EXPECT_EQ(NativeOf([&] { l.dm->LoadDir(); }), 40);
}

// SaveDir writes the changed comment and names back into the same stream. A second manager then
// reads them from the bytes alone.
TEST(ZipDirManager, SaveAndReloadRoundTrip) {
  Archive a = ThreeEntries();
  a.comment = "old";
  Loaded l(a.Build());
  l.dm->LoadDir();
  l.dm->ArchiveComment = "a new comment";
  l.dm->CDir.SetItemName(2, U8("Łódź.bin"));  // outside Windows-1252: stored as UTF-8
  l.dm->CDir.SetItemName(1, U8("docs/Grüße.txt"));
  l.dm->SaveDir(false);

  TKXDirManager again(&l.stream, &l.arc, false);
  again.LoadDir();
  ASSERT_EQ(again.CDir.Count(), 3);
  EXPECT_EQ(again.ArchiveComment, "a new comment");
  EXPECT_EQ(again.CDir.GetItemPtr(2)->Name, U8("Łódź.bin"));
  EXPECT_TRUE(again.CDir.GetItemPtr(2)->CentralDir.genPurposeFlag & 0x800);
  EXPECT_EQ(again.CDir.GetItemPtr(1)->Name, U8("docs/Grüße.txt"));
  EXPECT_FALSE(again.CDir.GetItemPtr(1)->CentralDir.genPurposeFlag & 0x800);
  // Renaming leaves the entry's other central fields as they were; the CRC still matches the
  // original 3000-byte text.
  EXPECT_EQ(again.CDir.GetItemPtr(1)->CentralDir.crc32, Crc(SampleText(3000)));
}

TEST(ZipDirManager, SavingManyItemsWritesZip64Records) {
  TMemoryStream stream;
  TKarpex arc;
  // The third constructor argument is true here and false where an existing stream is read.
  TKXDirManager dm(&stream, &arc, true);
  const int count = 65535;  // the first count that needs the Zip64 records
  // SetCount makes 65535 empty items; each is then marked as a directory and named d0/ to d65534/.
  dm.CDir.SetCount(count);
  for (int i = 0; i < count; ++i) {
    dm.CDir.GetItemPtr(i)->CentralDir.externalAttr = 0x10;
    dm.CDir.SetItemName(i, u"d" + IntToStr(i) + u"/");
  }
  dm.SaveDir(true);
  const std::string bytes = Content(stream);
  // With no comment, the end record is the last 22 bytes. The 20-byte Zip64 locator lies just
  // before it, and the 56-byte Zip64 end record just before that: 22, 20 + 56 = 76 bytes before
  // the end record.
  const std::size_t end = bytes.size() - 22;
  ASSERT_EQ(bytes.substr(end, 4), "PK\x05\x06");
  EXPECT_EQ(bytes.substr(end + 8, 4), "\xFF\xFF\xFF\xFF");  // both counts 0xFFFF
  EXPECT_EQ(bytes.substr(end - 20, 4), "PK\x06\x07");
  EXPECT_EQ(bytes.substr(end - 76, 4), "PK\x06\x06");

  TKXDirManager again(&stream, &arc, false);
  again.LoadDir();
  EXPECT_TRUE(again.FZip64);
  ASSERT_EQ(again.CDir.Count(), count);
  EXPECT_EQ(again.CDir.GetItemPtr(count - 1)->Name, u"d65534/");
}

// On an empty array each accessor throws its own native code: GetItem 2, GetItemPtr 3, DeleteItem
// 4, SetItem 1.
TEST(ZipDirArray, IndexErrorsAndGrowth) {
  TKXDirArray dir;
  EXPECT_EQ(NativeOf([&] { dir.GetItem(0); }), 2);
  EXPECT_EQ(NativeOf([&] { dir.GetItemPtr(0); }), 3);
  EXPECT_EQ(NativeOf([&] { dir.DeleteItem(0); }), 4);
  EXPECT_EQ(NativeOf([&] { dir.SetItem(0, TDirItem()); }), 1);
  dir.SetCount(3);
  EXPECT_EQ(NativeOf([&] { dir.SetItem(2, TDirItem()); }), 58);  // would skip a name slot
  TDirItem item;
  item.Name = u"A";
  item.ExtraFields.push_back({0x1234, 2, {1, 2}});
  // SetItem copies the item, so both slots get their own extra-field buffer.
  dir.SetItem(0, item);
  item.Name = u"B";
  dir.SetItem(1, item);
  dir.SetItemName(2, u"c");
  dir.GetItemPtr(0)->ExtraFields[0].pData[0] = 9;  // the copies own their buffers
  EXPECT_EQ(dir.GetItem(1).ExtraFields[0].pData[0], 1);
  // Deleting item 0 shifts B to 0 and c to 1. The name index must follow, and lookups ignore case.
  dir.DeleteItem(0);
  int no = -1;
  EXPECT_TRUE(dir.FileExists(u"b", no));
  EXPECT_EQ(no, 0);
  EXPECT_TRUE(dir.FileExists(u"C", no));
  EXPECT_EQ(no, 1);
  EXPECT_FALSE(dir.FileExists(u"a", no));
  EXPECT_EQ(no, -1);

  TKXDirArray copy;
  // Assign copies the items and the name lookup; Clear empties both.
  copy.Assign(dir);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_TRUE(copy.FileExists(u"c", no));
  copy.Clear();
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_FALSE(copy.FileExists(u"c", no));
}

}  // namespace
