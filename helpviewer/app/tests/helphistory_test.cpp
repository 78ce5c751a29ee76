// Link rules, URL decoding and the history list of the help viewer.
#include "helpviewer/app/helphistory.h"

#include <gtest/gtest.h>

namespace {
// Converts to UTF-8 so results compare with narrow literals and print readably on failure.
std::string U8S(const UString& s) { return UStringToUtf8(s); }
}  // namespace

// Page and image links keep the URL as written, other kinds get empty targets, and a help file
// link keeps only the file name, joined to the base folder, with any rest as the page:
// "/etc/Andere.ZPX/seite.htm#a" gives "/hilfe/Andere.ZPX" and "seite.htm#a".
TEST(HelpLinks, KindByUrl) {
  struct Case {
    const char16_t* src;
    THelpLinkKind kind;
    const char* target;
    const char* page;
  } cases[] = {
      {u"seite.htm", THelpLinkKind::hlkPage, "seite.htm", ""},
      {u"seite.HTML#a", THelpLinkKind::hlkPage, "seite.HTML#a", ""},
      {u"#unten", THelpLinkKind::hlkPage, "#unten", ""},
      {u"bild.PNG", THelpLinkKind::hlkImage, "bild.PNG", ""},
      {u"liesmich.txt", THelpLinkKind::hlkNothing, "", ""},
      {u"setup.exe", THelpLinkKind::hlkNothing, "", ""},
      {u"httpd.conf", THelpLinkKind::hlkNothing, "", ""},
      {u"file:///etc/passwd", THelpLinkKind::hlkNothing, "", ""},
      {u"https://example.org/", THelpLinkKind::hlkWeb, "https://example.org/", ""},
      {u"HTTP://example.org/x.htm", THelpLinkKind::hlkWeb, "HTTP://example.org/x.htm", ""},
      {u"Andere.zpx", THelpLinkKind::hlkHelpFile, "/hilfe/Andere.zpx", ""},
      {u"/etc/Andere.ZPX/seite.htm#a", THelpLinkKind::hlkHelpFile, "/hilfe/Andere.ZPX", "seite.htm#a"},
      {u"..\\..\\Andere.zpx", THelpLinkKind::hlkHelpFile, "/hilfe/Andere.zpx", ""},
      {u"*.zpx", THelpLinkKind::hlkNothing, "", ""},
      // The CAD's environment definitions have an HTML page of their own.
      {u"TERAX_Umgebungen_Definition.umg", THelpLinkKind::hlkPage, "TERAX_Umgebungen_Definition.umg.html", ""},
      {u"cad/terax_umgebungen_definition.UMG#Strasse", THelpLinkKind::hlkPage,
       "cad/TERAX_Umgebungen_Definition.umg.html#Strasse", ""},
      {u"Andere.umg", THelpLinkKind::hlkNothing, "", ""},
      {u"Andere.umg#a", THelpLinkKind::hlkPage, "Andere.umg#a", ""},
  };
  for (const auto& c : cases) {
    // Labels each failure with its source URL, so the failing row can be found.
    SCOPED_TRACE(U8S(c.src));
    const THelpLink link = HelpLinkResolve(c.src, u"/hilfe/");
    EXPECT_EQ(link.Kind, c.kind);
    EXPECT_EQ(U8S(link.sTarget), c.target);
    EXPECT_EQ(U8S(link.sPage), c.page);
  }
}

TEST(HelpLinks, UrlDecodeAndErrorPage) {
  // "%C4" becomes U+00C4 (UTF-8 C3 84), the malformed "%zz" vanishes and the short "%4" still
  // gives byte 04.
  EXPECT_EQ(U8S(UrlDecode(u"a%20b%C4%zz%4")), "a b\xC3\x84\x04");
  // A lone trailing percent sign is dropped.
  EXPECT_EQ(U8S(UrlDecode(u"ende%")), "ende");
  EXPECT_NE(U8S(ErrorPageText(u"<script>")).find("&lt;script&gt;"), std::string::npos);
}

TEST(HelpHistory, NewEntryDropsTheOnesAhead) {
  THistoryList h;
  for (const char16_t* name : {u"a.htm", u"b.htm", u"c.htm"})
    h.AddHistory(std::make_unique<THistory>(name, std::make_unique<TMemoryStream>(), 0, HTMLType, name));
  // A null entry is expected to leave the list at three.
  h.AddHistory(nullptr);
  EXPECT_EQ(h.Count(), 3);
  EXPECT_TRUE(h.CanBack());
  EXPECT_FALSE(h.CanForward());
  // Index 0 is the newest entry, so 2 is the oldest, a.htm.
  h.FiHistoryIndex = 2;  // back twice: a.htm
  EXPECT_FALSE(h.CanBack());
  h.AddHistory(std::make_unique<THistory>(u"d.htm", std::make_unique<TMemoryStream>(), 0, HTMLType, u"d"));
  // The new entry replaces b.htm and c.htm, which lay ahead, and becomes index 0.
  ASSERT_EQ(h.Count(), 2);
  EXPECT_EQ(U8S(h.HistoryEntryGet(0)->FFileName), "d.htm");
  EXPECT_EQ(U8S(h.HistoryEntryGet(1)->FFileName), "a.htm");
  // An index past the end gives nullptr.
  EXPECT_EQ(h.HistoryEntryGet(2), nullptr);
  // The lookup by file name is case-sensitive.
  EXPECT_EQ(h.FindByFileName(u"A.htm"), nullptr);
}
