// Path routines of the archiver's file operations.
#include "zip/kxpaths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/rtl.h"
#include "ziptestutil.h"

using namespace ziptest;

namespace {

std::string S(const UString& s) { return UStringToUtf8(s); }

TEST(KXStoredName, ByMode) {
  TempDir dir;
  const std::string base = dir.path().string();  // an existing folder, no trailing "/"
  std::filesystem::create_directories(dir.path() / "sub");
  const std::string baseRel = base.substr(1);     // without the leading "/"
  struct Case {
    std::string name;
    TKXStorePathMode mode;
    std::string expected;
  };
  const Case cases[] = {
      {"sub/a.txt", spRelativePath, "sub/a.txt"},
      {base + "/sub/a.txt", spRelativePath, "sub/a.txt"},
      {base + "\\sub\\a.txt", spRelativePath, "sub/a.txt"},
      {"sub/./x/../a.txt", spRelativePath, "sub/a.txt"},
      // Outside the base folder: the full name without its root.
      {"../elsewhere/b.txt", spRelativePath, std::filesystem::path(baseRel).parent_path().string() + "/elsewhere/b.txt"},
      {"sub/a.txt", spNoPath, "a.txt"},
      {"sub/a.txt", spFullPath, baseRel + "/sub/a.txt"},
      {"sub/a.txt", spFullPathWithDrive, base + "/sub/a.txt"},
      {"sub/folder/", spRelativePath, "sub/folder"},
      {"sub/name.", spRelativePath, "sub/name"},
      // Drives and servers are cut (except with the drive mode).
      {"C:\\data\\x.txt", spFullPath, "data/x.txt"},
      {"C:", spFullPath, ""},
      {"\\\\server\\share\\dir\\x.txt", spFullPath, "share/dir/x.txt"},
      {"//server", spFullPath, "server"},
      {"C:\\data\\x.txt", spFullPathWithDrive, "C:/data/x.txt"},
  };
  for (const auto& c : cases) {
    UString result = u"unchanged";
    KXStoredName(Utf8ToUString(c.name), Utf8ToUString(base), c.mode, result, UString());
    EXPECT_EQ(S(result), c.expected) << c.name << " mode " << c.mode;
  }
}

TEST(KXAbsolutePath, Cases) {
  TempDir dir;
  const UString base = Utf8ToUString(dir.path().string());
  const UString cwd = IncludeTrailingPathDelimiter(GetCurrentDir());
  EXPECT_EQ(KXAbsolutePath(base, u"a/../b.txt", UString()), base + u"/b.txt");
  EXPECT_EQ(KXAbsolutePath(base, u"/x/./y", UString()), u"/x/y");
  EXPECT_EQ(KXAbsolutePath(base, u"D:\\x", UString()), u"D:\\x");
  EXPECT_EQ(KXAbsolutePath(base, u"\\\\srv\\x", UString()), u"\\\\srv\\x");
  // The default folder stands in for an empty base; the current one for an empty default.
  EXPECT_EQ(KXAbsolutePath(UString(), u"c.txt", base), base + u"/c.txt");
  EXPECT_EQ(KXAbsolutePath(UString(), u"c.txt", UString()), cwd + u"c.txt");
  // An empty name gives the base folder: expanded when it exists, as given otherwise.
  EXPECT_EQ(KXAbsolutePath(base + u"/./", UString(), UString()), base + u"/");
  EXPECT_EQ(KXAbsolutePath(u"E:\\nicht", UString(), UString()), u"E:\\nicht");
  EXPECT_EQ(KXAbsolutePath(base + u"/fehlt", UString(), UString()), base + u"/fehlt");
  EXPECT_EQ(KXAbsolutePath(UString(), UString(), u"\\"), cwd);
}

TEST(KXDirOrDefault, FirstNonEmptyWithSeparator) {
  EXPECT_EQ(KXDirOrDefault(u"a", u"b"), u"a/");
  EXPECT_EQ(KXDirOrDefault(u"", u"b\\"), u"b\\");
  EXPECT_EQ(KXDirOrDefault(u"a/", u"b"), u"a/");
}

TEST(KXFileGetAttr, FilesFoldersAndMissing) {
  TempDir dir;
  WriteFile(dir.path() / "f.txt", "x");
  EXPECT_EQ(KXFileGetAttr(dir.U("f.txt")) & 0x30, 0x20);
  EXPECT_EQ(KXFileGetAttr(dir.U("")) & 0x10, 0x10);
  EXPECT_EQ(KXFileGetAttr(dir.U("fehlt")), -1);
  // A link to nothing exists, but its attributes cannot be read.
  ASSERT_EQ(::symlink((dir.path() / "nirgends").c_str(), (dir.path() / "link").c_str()), 0);
  EXPECT_EQ(KXFileGetAttr(dir.U("link")), 4);
}

}  // namespace
