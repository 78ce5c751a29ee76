// The manual that ships with Eignerbruecke: it opens as a help file, every page of its
// contents is in the archive and starts like a page, every section the contents lead to is
// marked on its page, and the keyword the main program sends leads to a page.
#include <gtest/gtest.h>

#include "helpviewer/helpfile.h"

namespace {

std::string EntryText(THelpFile& h, const UString& url) {
  TMemoryStream m;
  if (!ArchiveEntryRead(*h.obZip, ArchiveNameFromUrl(url), m)) return {};
  std::string s(static_cast<std::size_t>(m.GetSize()), '\0');
  m.ReadBuffer(s.data(), static_cast<std::int64_t>(s.size()));
  return s;
}

UString WithoutAnchor(const UString& url) { return url.substr(0, url.find(u'#')); }

TEST(Handbuch, OpensWithEveryPageAndTheProgramsKeyword) {
  THelpFile h;
  ASSERT_TRUE(h.LoadHelpFile(Utf8ToUString(QVT_APP_DIR "/Eignerbruecke.zpx"), UString(), false));
  EXPECT_EQ(h.sStartPage, u"einfuehrung.htm");
  ASSERT_TRUE(h.obDataList);
  EXPECT_GE(h.obDataList->size(), 8u);
  for (const auto& page : *h.obDataList) {
    const std::string text = EntryText(h, WithoutAnchor(page->FURL));
    EXPECT_EQ(text.rfind("<html>", 0), 0u) << UStringToUtf8(page->FURL);
    const std::size_t hash = page->FURL.find(u'#');
    if (hash != UString::npos) {
      const std::string mark = "<a name=\"" + UStringToUtf8(page->FURL.substr(hash + 1)) + "\">";
      EXPECT_NE(text.find(mark), std::string::npos) << UStringToUtf8(page->FURL);
    }
  }
  UString url;
  ASSERT_TRUE(h.PageUrlByKeyword(u"hlpTERAXALKIS_Eignerbruecke", url));
  EXPECT_FALSE(EntryText(h, WithoutAnchor(url)).empty());
  EXPECT_NE(EntryText(h, u"ablauf.png").find("PNG"), std::string::npos);
  // The contents tree: one top level, with the work pages grouped below "Arbeiten".
  THelpTreeNode* top = nullptr;
  ASSERT_TRUE(THelpFile::FindTopNode(h.tvInhalt.GetFirstNode(), top, U8("Eignerbrücke")));
  THelpTreeNode* arbeiten = nullptr;
  EXPECT_TRUE(THelpFile::FindChildNode(top, arbeiten, u"Arbeiten"));
}

}  // namespace
