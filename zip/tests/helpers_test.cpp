// Exception texts, mask matching, entry-name code pages, the hashed name index and CRC-32.
#include <gtest/gtest.h>

#include <chrono>

#include "zip/karpex.h"
#include "zip/kxcodepage.h"
#include "zip/kxexcept.h"
#include "zip/kxnamelist.h"
#include "zip/kxstrfunc.h"
#include "zip/kxutils.h"

namespace {

// Converts the UString results to UTF-8 so that failing comparisons print readably.
std::string Utf8(const UString& s) { return UStringToUtf8(s); }

TEST(ZipKXException, BuildsTextWithComponentNameAndPaddedCode) {
  // The text is the message, " - Native error: " and the native code padded to five digits. A
  // component adds "Name: " in front only when its Name is not empty.
  EXPECT_EQ(Utf8(EKXException(35, nullptr).Message()), "Invalid archive file. - Native error: 00035");
  TKarpex zip;
  EXPECT_EQ(Utf8(EKXException(35, &zip).Message()), "Invalid archive file. - Native error: 00035");
  zip.Name = u"Zip1";
  EKXException named(35, &zip);
  EXPECT_EQ(Utf8(named.Message()), "Zip1: Invalid archive file. - Native error: 00035");
  EXPECT_EQ(named.NativeError, 35);
  // Native code 35 maps to ErrorCode 18; an unknown native code gets "Unknown error" and ErrorCode
  // 0.
  EXPECT_EQ(named.ErrorCode, 18);

  EKXException unknown(100, nullptr);
  EXPECT_EQ(Utf8(unknown.Message()), "Unknown error - Native error: 00100");
  EXPECT_EQ(unknown.ErrorCode, 0);

  // Parameters fill the message's placeholders; message 61 also carries a line break before the
  // quoted name.
  EXPECT_EQ(Utf8(EKXException(12, nullptr, {UString(u"a.zip")}).Message()),
            "File \"a.zip\" not found - Native error: 00012");
  EXPECT_EQ(Utf8(EKXException(61, nullptr, {UString(u"x")}).Message()),
            "File name is too long: \r\n\"x\" - Native error: 00061");
}

TEST(ZipKXException, EveryNativeCodeMapsToItsMessage) {
  // A few rows of the map, including the shared ones.
  const std::pair<int, int> rows[] = {{1, 1},  {7, 1},   {8, 4},   {16, 1},  {29, 5},  {15, 6},  {54, 6},
                                      {26, 13}, {45, 24}, {57, 27}, {59, 34}, {66, 39}, {67, 40}, {0, 0}};
  // Several native codes share one message index; for example 1, 7 and 16 all map to 1, and 15 and
  // 54 both map to 6.
  for (const auto& [code, index] : rows) EXPECT_EQ(KXMessageIndexOf(code), index) << code;
  EXPECT_EQ(Utf8(KXMessage(32)), "Deflate64 compression method is not supported");
}

TEST(ZipKXMatchesMask, WildcardRules) {
  struct Case {
    const char16_t* name;
    const char16_t* mask;
    bool ignoreCase;
    bool expected;
  };
  // '?' takes exactly one character and '*' any run, including none, so "a*" matches "a". A name
  // longer or shorter than a literal mask fails. KXMatchesMask has no dot rule: "*.*" matches
  // "abc".
  const Case cases[] = {
      {u"abc", u"a*", false, true},     {u"abc", u"*", false, true},     {u"abc", u"a?", false, false},
      {u"", u"*", false, true},         {u"ABC", u"a*c", true, true},    {u"ABC", u"a*c", false, false},
      {u"abc", u"a?c", false, true},    {u"abc", u"*.*", false, true},   {u"ab", u"*b*", false, true},
      {u"abc", u"abcd", false, false},  {u"abcd", u"abc", false, false}, {u"a", u"a*", false, true},
      {u"x.txt", u"*.txt", true, true}, {u"x.txt", u"*.xml", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KXMatchesMask(c.name, c.mask, c.ignoreCase), c.expected) << Utf8(c.name) << " / " << Utf8(c.mask);
}

TEST(ZipKXMatchesMask, ManyStarsStayFast) {
  // Twelve stars against 4000 equal characters, failing only at the final 'b'. The two-second
  // bound keeps the matcher from trying every placement of the stars.
  const UString name(4000, u'a');
  const UString mask = u"*a*a*a*a*a*a*a*a*a*a*a*a*b";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(KXMatchesMask(name, mask, true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The archiver's MatchesMask adds dot rules and ignores case. A trailing "." means "no extension",
// "*.*" also takes names without a dot, and an empty mask matches nothing.
TEST(ZipArchiverMatchesMask, DotRules) {
  TKarpex zip;
  EXPECT_TRUE(zip.MatchesMask(u"readme", u"*."));
  EXPECT_FALSE(zip.MatchesMask(u"readme.txt", u"*."));
  EXPECT_TRUE(zip.MatchesMask(u"readme.txt", u"*.*"));
  EXPECT_TRUE(zip.MatchesMask(u"readme", u"*.*"));
  EXPECT_TRUE(zip.MatchesMask(u"readme", u"readme."));
  EXPECT_FALSE(zip.MatchesMask(u"readme.txt", u"readme."));
  EXPECT_TRUE(zip.MatchesMask(u"INDEX.XML", u"index.xml"));
  EXPECT_FALSE(zip.MatchesMask(u"a", u""));
}

TEST(ZipStoredNames, EncodeAndDecode) {
  RawBytes bytes;
  // The result is true only when the name had to be stored as UTF-8. Here the name fits
  // Windows-1252, where ß is 0xDF and € is 0x80.
  EXPECT_FALSE(KXEncodeStoredName(U8("Straße €.txt"), bytes));  // fits Windows-1252
  EXPECT_EQ(bytes, "Stra\xDF" "e \x80.txt");
  EXPECT_TRUE(KXEncodeStoredName(U8("Łódź.txt"), bytes));
  EXPECT_EQ(bytes, "\xC5\x81\xC3\xB3\x64\xC5\xBA.txt");

  // UTF-8 is cut to 254 bytes at a character boundary.
  UString longName;
  // Each Ł is two UTF-8 bytes, so 200 of them make 400 bytes. Cut to 254 at a character boundary,
  // that leaves 127 characters.
  for (int i = 0; i < 200; ++i) longName += u"\u0141";
  EXPECT_TRUE(KXEncodeStoredName(longName, bytes));
  EXPECT_EQ(bytes.size(), 254u);
  UString back;
  EXPECT_TRUE(KXDecodeStoredName(bytes, back));
  EXPECT_EQ(back, longName.substr(0, 127));

  UString name;
  // Decoding returns true only for valid UTF-8 with non-ASCII bytes. Invalid UTF-8 returns false
  // and goes through the single-byte fallback, where 0xE9 gives é; plain ASCII also returns false.
  EXPECT_TRUE(KXDecodeStoredName("caf\xC3\xA9", name));
  EXPECT_EQ(name, U8("café"));
  EXPECT_FALSE(KXDecodeStoredName("caf\xE9", name));
  EXPECT_EQ(name, U8("café"));
  EXPECT_FALSE(KXDecodeStoredName("plain", name));
  EXPECT_EQ(name, u"plain");
  // Overlong and surrogate forms are not UTF-8.
  EXPECT_FALSE(KXIsNonAsciiUtf8("\xC0\xAF"));
  EXPECT_FALSE(KXIsNonAsciiUtf8("\xED\xA0\x80"));
  EXPECT_FALSE(KXIsNonAsciiUtf8("\xE2\x82"));
}

TEST(ZipStoredNames, OemCodePage850) {
  // Code page 850 puts the umlauts and ß at other bytes than 1252, so the same letters come from
  // different bytes here.
  EXPECT_EQ(KXOemToUnicode("Stra\xE1" "e \x8E\x99\x9A\x84\x94\x81"), U8("Straße ÄÖÜäöü"));
  EXPECT_EQ(KXOemToAnsi("\x81\xC9"), "\xFC?");  // ü, and a box corner that 1252 lacks
  EXPECT_EQ(KXAnsiToOem("\xDF\xE4"), "\xE1\x84");
  // Every byte survives 850 -> Unicode -> 850.
  RawBytes all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Code page 850 maps all 256 bytes to distinct characters, so the round trip gives back every
  // byte. The 1252 round trip must also report lossless.
  EXPECT_EQ(KXUnicodeToOem(KXOemToUnicode(all)), all);
  bool lossless = false;
  EXPECT_EQ(KXUnicodeToAnsi(KXAnsiToUnicode(all), &lossless), all);
  EXPECT_TRUE(lossless);
}

// Lookups ignore case, and among equal strings the one added later wins. Delete, Update and Clear
// must keep the hash in step with the list.
TEST(ZipHashedStringList, LookupsFollowAddsDeletesAndUpdates) {
  TKXHashedStringList list;
  list.Add(u"Docs/A.txt");
  list.Add(u"b.txt");
  list.Add(u"docs/a.TXT");
  EXPECT_EQ(list.IndexOf(u"DOCS/a.txt"), 2);  // among equal strings the later one
  EXPECT_EQ(list.IndexOf(u"missing"), -1);
  list.Delete(2);
  EXPECT_EQ(list.IndexOf(u"docs/a.txt"), 0);  // rebuilt after the delete
  list.Add(u"b.txt");                           // index 2, duplicate of index 1
  list.Update(1, u"c.txt");
  EXPECT_EQ(list.IndexOf(u"b.txt"), 2);
  EXPECT_EQ(list.IndexOf(u"c.txt"), 1);
  list.Update(2, u"d.txt");
  EXPECT_EQ(list.IndexOf(u"b.txt"), -1);
  list.Add(u"key=value");
  // IndexOfName compares only the part before '='.
  EXPECT_EQ(list.IndexOfName(u"KEY"), 3);
  list.Clear();
  EXPECT_EQ(list.IndexOf(u"c.txt"), -1);
}

TEST(ZipHashedStringList, ManyStringsStayIndexed) {
  TKXHashedStringList list;
  EXPECT_EQ(list.IndexOf(u"x"), -1);  // creates the hash with 1000 buckets
  // 20000 strings in 1000 buckets average 20 per chain. Every 997th one is looked up in upper
  // case.
  for (int i = 0; i < 20000; ++i) list.Add(u"entry" + IntToStr(i));
  for (int i = 0; i < 20000; i += 997) EXPECT_EQ(list.IndexOf(u"ENTRY" + IntToStr(i)), i);
}

TEST(ZipStringHash, ChainsAndRemoval) {
  // A key added twice chains both values, and ValueOf returns the later. Remove drops the latest,
  // and RemoveValue drops the pair with that value.
  TKXStringHash hash(7);
  hash.Add(u"a", 1);
  hash.Add(u"a", 2);
  hash.Add(u"b", 3);
  EXPECT_EQ(hash.ValueOf(u"a"), 2);
  hash.Remove(u"a");
  EXPECT_EQ(hash.ValueOf(u"a"), 1);
  hash.RemoveValue(u"a", 1);
  EXPECT_EQ(hash.ValueOf(u"a"), -1);
  EXPECT_EQ(hash.ValueOf(u"b"), 3);
  // Worked example: 0x61 << 2 is 0x184, and 0x184 ^ 0x62 is 0x1E6.
  EXPECT_EQ(TKXStringHash::HashOf(u"ab"), ((0x61u << 2) ^ 0x62u));
}

TEST(ZipCrc32, MatchesTheZipCrc) {
  const std::string check = "123456789";
  // KXUpdateCRC32 returns the register without the final inversion. Starting from 0xFFFFFFFF and
  // inverting at the end gives the standard CRC-32 check value for "123456789".
  EXPECT_EQ(KXUpdateCRC32(0xFFFFFFFFu, check.data(), check.size()) ^ 0xFFFFFFFFu, 0xCBF43926u);
  // Split updates at odd boundaries give the same register as one update.
  std::string data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7 + 3));
  const std::uint32_t whole = KXUpdateCRC32(0xFFFFFFFFu, data.data(), data.size());
  std::uint32_t parts = 0xFFFFFFFFu;
  // KXUpdateCRC updates the register in place; pieces of 3, 500 and 497 bytes must give the same
  // register as one call.
  KXUpdateCRC(data.data(), 3, parts);
  KXUpdateCRC(data.data() + 3, 500, parts);
  KXUpdateCRC(data.data() + 503, data.size() - 503, parts);
  EXPECT_EQ(parts, whole);
}

TEST(ZipCompressionHelpers, LevelsModesAndHeaders) {
  const std::pair<int, TKXCompressionLevel> levels[] = {{0, clNone},   {1, clFastest}, {3, clFastest}, {4, clNormal},
                                                         {6, clNormal}, {7, clMax},     {9, clMax},     {10, clNone}};
  // Modes 1–3 are fastest, 4–6 normal and 7–9 max; 0 and the out-of-range 10 both give clNone.
  for (const auto& [mode, level] : levels) EXPECT_EQ(KXModeToLevel(mode), level) << mode;
  EXPECT_EQ(KXLevelToMode(clNormal), 6);
  // The buffer size grows with the mode: 512 KiB at 2, 1 MiB at 5, 1.5 MiB at 8.
  EXPECT_EQ(KXCompressionBufferSize(2), 0x80000);
  EXPECT_EQ(KXCompressionBufferSize(8), 0x180000);
  EXPECT_EQ(KXCompressionBufferSize(5), 0x100000);
  // The first byte is always 0x78 and the second follows the level. A level outside the table
  // gives two zero bytes.
  EXPECT_EQ(KXZlibHeader(1), (std::array<Byte, 2>{0x78, 0x01}));
  EXPECT_EQ(KXZlibHeader(9), (std::array<Byte, 2>{0x78, 0xDA}));
  EXPECT_EQ(KXZlibHeader(4), (std::array<Byte, 2>{0x78, 0x5E}));
  EXPECT_EQ(KXZlibHeader(6), (std::array<Byte, 2>{0x78, 0x9C}));
  EXPECT_EQ(KXZlibHeader(12), (std::array<Byte, 2>{0x00, 0x00}));
}

TEST(ZipFileHelpers, NamesAndDirectoryTrees) {
  // Both separators split the path. The extension is taken only from the last name part, so a dot
  // in the directory does not count.
  EXPECT_EQ(KXExtractFileName(u"docs\\a.txt"), u"a.txt");
  EXPECT_EQ(KXExtractFilePath(u"docs/sub/a.txt"), u"docs/sub/");
  EXPECT_EQ(KXExtractFileExt(u"a.b/readme"), u"");
  EXPECT_EQ(KXExtractFileExt(u"x.tar.gz"), u".gz");
  EXPECT_EQ(KXExcludeTrailingBackslash(u"a\\"), u"a");
  // With the last argument false only the first match is replaced, with true all of them.
  EXPECT_EQ(KXStringReplace(u"a-b-c", u"-", u"+", false), u"a+b-c");
  EXPECT_EQ(KXStringReplace(u"a-b-c", u"-", u"+", true), u"a+b+c");
  EXPECT_TRUE(KXIsFloppyDrive(u"a:\\x.zip"));
  EXPECT_FALSE(KXIsRemovableDrive(u"/tmp/x.zip"));

  char tmpl[] = "/tmp/kxtree-XXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  const UString dir = Utf8ToUString(root) + u"/";
  ASSERT_TRUE(ForceDirectories(dir + u"a/b/c"));
  // KXRemoveDirTree deletes a tree that holds only directories, down to the root given.
  EXPECT_TRUE(KXRemoveDirTree(dir));
  EXPECT_FALSE(KXDirectoryExists(dir));

  // A tree with a file in it stays where the file is.
  ::mkdtemp(tmpl);
  const UString dir2 = Utf8ToUString(tmpl) + u"/";
  ASSERT_TRUE(ForceDirectories(dir2 + u"a"));
  TFileStream(dir2 + u"a/keep.txt", fmCreate);
  // A file in the tree makes the removal fail, and the file stays; once it is deleted the tree
  // goes.
  EXPECT_FALSE(KXRemoveDirTree(dir2));
  EXPECT_TRUE(KXFileExists(dir2 + u"a/keep.txt"));
  KXDeleteFile(dir2 + u"a/keep.txt");
  EXPECT_TRUE(KXRemoveDirTree(dir2));
}

}  // namespace
