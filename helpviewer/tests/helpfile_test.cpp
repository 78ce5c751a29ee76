// Help files: opening, the contents tree built from the titles, anchors, index, keyword and
// title lookups, and the descrambling of entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/qvtstreams.h"
#include "helpviewer/helpfile.h"
#include "helpviewer/streamcrypter.h"
#include "zip/tests/ziptestutil.h"

using namespace ziptest;

namespace {

// Applies CryptByte to every byte, giving the bytes an entry holds inside a help file. The
// descrambled reads below must give back the plain text.
std::string Scrambled(const std::string& plain) {
  std::string s = plain;
  for (auto& c : s) c = static_cast<char>(CryptByte(static_cast<Byte>(c)));
  return s;
}

std::string U8S(const UString& s) { return UStringToUtf8(s); }

// A help file: every entry scrambled, index.xml first.
Archive HelpArchive(const std::string& indexXml, const std::string& comment = "start.htm") {
  Archive a;
  a.entries.push_back({"index.xml", Scrambled(indexXml), 8});
  a.entries.push_back({"start.htm", Scrambled("<html>Start</html>"), 8});
  a.entries.push_back({"bilder/logo.gif", Scrambled("GIF89a-logo"), 0});
  // The archive comment names the start page. EmptyCommentOpensWithoutStartPage passes an empty
  // comment to get none.
  a.comment = comment;
  return a;
}

// Each line exercises one rule. It holds a three-level title, the later page that fills level A,
// an escaped colon, an untitled page whose anchor X reaches neither tree nor index, and a Page
// with an empty Name. It also has two pages sharing a title, a non-Page element, keys with an
// empty or missing URL, and a Page inside Keylist that stays out of tree and index. The keyword
// holds a non-ASCII byte that the UTF-16 lookup below must match.
const char* const kIndex =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<Hilfe>\n"
    "<Page Name=\"a/b/c.htm\" Title=\"A:B:C\"><Anker Name=\"Abschnitt 1\">#s1</Anker>"
    "<Anker Name=\"\">#leer</Anker><Anker>#ohne</Anker></Page>\n"
    "<Page Name=\"a.htm\" Title=\"A\"/>\n"
    "<Page Name=\"b2.htm\" Title=\"A:B2\"/>\n"
    "<Page Name=\"zeit.htm\" Title=\"Uhrzeit 12%3A30\"/>\n"
    "<Page Name=\"zwei.htm\" Title=\"Zwei:Ebene 1%3A2\"/>\n"
    "<Page Name=\"ohnetitel.htm\"><Anker Name=\"X\">#x</Anker></Page>\n"
    "<Page Name=\"\" Title=\"Leer\"/>\n"
    "<Page Name=\"dup1.htm\" Title=\"Doppelt\"/>\n"
    "<Page Name=\"dup2.htm\" Title=\"Doppelt\"/>\n"
    "<Other Name=\"o.htm\" Title=\"O\"/>\n"
    "<Keylist><Key Keyword=\"Eigent\xFC" "mer\" URL=\"a.htm#e\"/><Key Keyword=\"leer\" URL=\"\"/>"
    "<Key Keyword=\"ohneurl\"/><Page Name=\"k.htm\" Title=\"InKeylist\"/></Keylist>\n"
    "</Hilfe>\n";

// Records each callback. OnBusy(true) adds one and OnBusy(false) subtracts one, so a busy count of
// 0 after a load means every busy start was matched by an end.
struct HelpFixture : ::testing::Test {
  TempDir dir;
  THelpFile help;
  std::vector<std::string> shown;
  std::vector<std::string> status;
  int busy = 0;
  int loaded = 0;
  int cleared = 0;

  void SetUp() override {
    help.OnShowPage = [this](const UString& url) { shown.push_back(U8S(url)); };
    help.OnStatus = [this](const UString& s) { status.push_back(U8S(s)); };
    help.OnBusy = [this](bool on) { busy += on ? 1 : -1; };
    help.OnLoaded = [this]() { ++loaded; };
    help.OnClear = [this]() { ++cleared; };
  }
  UString Write(const std::string& name, const std::string& bytes) {
    WriteFile(dir.path() / name, bytes);
    return dir.U(name);
  }
  // Renders a node as its caption with its children in parentheses, e.g. A(B(C),B2). Tree joins
  // the top nodes with spaces and Index joins the entries with "|".
  static std::string Captions(const THelpTreeNode* node) {
    std::string s = U8S(node->Text);
    if (node->GetCount() == 0) return s;
    s += "(";
    for (int i = 0; i < node->GetCount(); ++i) s += (i ? "," : "") + Captions(node->GetItem(i));
    return s + ")";
  }
  std::string Tree() const {
    std::string s;
    for (int i = 0; i < help.tvInhalt.GetTopCount(); ++i) s += (i ? " " : "") + Captions(help.tvInhalt.GetTopItem(i));
    return s;
  }
  std::string Index() const {
    std::string s;
    for (int i = 0; i < help.lbIndex.Count(); ++i) s += (i ? "|" : "") + U8S(help.lbIndex[i]);
    return s;
  }
};

TEST_F(HelpFixture, LoadBuildsTreeAnchorsIndexAndShowsStartPage) {
  const UString file = Write("hilfe.zpx", HelpArchive(kIndex).Build());
  ASSERT_TRUE(help.LoadHelpFile(file, UString(), true));
  // The load turned the busy cursor on and off in pairs, and the first status message names the
  // file.
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(loaded, 1);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.front(), "Lade " + U8S(file));
  EXPECT_EQ(shown, std::vector<std::string>{"start.htm"});
  EXPECT_EQ(U8S(help.sStartPage), "start.htm");
  EXPECT_EQ(help.sHelpFile, file);

  // A:B:C made A and B; "A" later turned the top node A into a page node; B2 joined A;
  // anchors without a name were left out; a page without Title added nothing.
  EXPECT_EQ(Tree(), "A(B(C(Abschnitt 1)),B2) Uhrzeit 12:30 Zwei(Ebene 1:2) Doppelt");
  THelpTreeNode* a = help.tvInhalt.GetTopItem(0);
  ASSERT_NE(a->Data, nullptr);
  EXPECT_EQ(U8S(a->Data->FURL), "a.htm");
  THelpTreeNode* b = a->GetItem(0);
  // B exists only as a middle level of A:B:C, so it carries no page.
  EXPECT_EQ(b->Data, nullptr);
  THelpTreeNode* c = b->GetItem(0);
  ASSERT_NE(c->Data, nullptr);
  EXPECT_EQ(U8S(c->Data->FURL), "a/b/c.htm");
  EXPECT_EQ(U8S(c->Data->FName), "A:B:C");
  // An anchor node's URL is its page's URL followed by the anchor text, and its name comes from
  // the Anker Name attribute.
  THelpTreeNode* anchor = c->GetItem(0);
  ASSERT_NE(anchor->Data, nullptr);
  EXPECT_EQ(U8S(anchor->Data->FURL), "a/b/c.htm#s1");
  EXPECT_EQ(U8S(anchor->Data->FName), "Abschnitt 1");
  // The two pages named "Doppelt" share one node, which shows the later page.
  THelpTreeNode* dup = help.tvInhalt.GetTopItem(3);
  EXPECT_EQ(U8S(dup->Data->FURL), "dup2.htm");

  // The index: every title as written (multi-level ones with their colons and "%3A"),
  // every anchor name, sorted without regard to case, each once.
  EXPECT_EQ(Index(), "A|A:B2|A:B:C|Abschnitt 1|Doppelt|Uhrzeit 12:30|Zwei:Ebene 1%3A2");

  // Title lookups find the first page of a name.
  EXPECT_EQ(U8S(help.PageUrlByName(u"Doppelt")), "dup1.htm");
  // The title lookup uses the unescaped text, so "Uhrzeit 12:30" finds the page whose Title holds
  // %3A. Anchor names give page#anchor URLs. The lookup is case-sensitive, so "doppelt" finds
  // nothing.
  EXPECT_EQ(U8S(help.PageUrlByName(u"Uhrzeit 12:30")), "zeit.htm");
  EXPECT_EQ(U8S(help.PageUrlByName(u"Abschnitt 1")), "a/b/c.htm#s1");
  EXPECT_EQ(help.PageUrlByName(u"doppelt"), UString());
  EXPECT_EQ(help.PageUrlByName(u"X"), UString());

  // Keywords: exact, case-sensitive; an empty URL counts as present.
  UString url = u"x";
  // url is preset to "x" to show that a miss clears it. "leer" counts as found with an empty URL.
  // "ohneurl", whose Key has no URL attribute, counts as missing, and a leading space is not
  // trimmed.
  EXPECT_TRUE(help.PageUrlByKeyword(U8("Eigentümer"), url));
  EXPECT_EQ(U8S(url), "a.htm#e");
  EXPECT_TRUE(help.PageUrlByKeyword(u"leer", url));
  EXPECT_EQ(url, UString());
  url = u"x";
  EXPECT_FALSE(help.PageUrlByKeyword(U8("eigentümer"), url));
  EXPECT_EQ(url, UString());
  EXPECT_FALSE(help.PageUrlByKeyword(u"ohneurl", url));
  EXPECT_FALSE(help.PageUrlByKeyword(U8(" Eigentümer"), url));
}

// Passing false shows nothing even though a page is given. Entries are found by the text after the
// last slash, and the stream comes back rewound to 0.
TEST_F(HelpFixture, EntriesAreReadDescrambledAlsoFromSubFolders) {
  const UString file = Write("hilfe.zpx", HelpArchive(kIndex).Build());
  ASSERT_TRUE(help.LoadHelpFile(file, u"a.htm", false));
  EXPECT_TRUE(shown.empty());
  TMemoryStream page;
  ASSERT_TRUE(ArchiveEntryRead(*help.obZip, ArchiveNameFromUrl(u"start.htm"), page));
  EXPECT_EQ(Content(page), "<html>Start</html>");
  EXPECT_EQ(page.GetPosition(), 0);
  TMemoryStream logo;
  // The lookup by bare name reaches the logo stored under bilder/, even from an http URL.
  ASSERT_TRUE(ArchiveEntryRead(*help.obZip, ArchiveNameFromUrl(u"http://x/bilder/logo.gif"), logo));
  EXPECT_EQ(Content(logo), "GIF89a-logo");
  TMemoryStream missing;
  // A missing entry fails and leaves the target stream empty.
  EXPECT_FALSE(ArchiveEntryRead(*help.obZip, u"fehlt.htm", missing));
  EXPECT_EQ(missing.GetSize(), 0);
}

// When showing is requested, a page given to LoadHelpFile replaces the start page.
TEST_F(HelpFixture, PageGivenIsShownInsteadOfStartPage) {
  const UString file = Write("hilfe.zpx", HelpArchive(kIndex).Build());
  ASSERT_TRUE(help.LoadHelpFile(file, u"a.htm#e", true));
  EXPECT_EQ(shown, std::vector<std::string>{"a.htm#e"});
}

// Without an archive comment there is no start page, but the index is still built.
TEST_F(HelpFixture, EmptyCommentOpensWithoutStartPage) {
  const UString file = Write("hilfe.zpx", HelpArchive(kIndex, "").Build());
  ASSERT_TRUE(help.LoadHelpFile(file, UString(), true));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(help.sStartPage, UString());
  EXPECT_GT(help.lbIndex.Count(), 0);
}

// The second load discards the first file's keys, tree and index rather than merging them.
TEST_F(HelpFixture, SecondFileReplacesFirst) {
  const UString first = Write("eins.zpx", HelpArchive(kIndex).Build());
  const UString second = Write(
      "zwei.zpx", HelpArchive("<H><Page Name=\"n.htm\" Title=\"Neu\"/><Keylist><Key Keyword=\"neu\" URL=\"n.htm\"/>"
                              "</Keylist></H>",
                              "n.htm")
                      .Build());
  ASSERT_TRUE(help.LoadHelpFile(first, UString(), false));
  ASSERT_TRUE(help.LoadHelpFile(second, UString(), false));
  UString url;
  EXPECT_FALSE(help.PageUrlByKeyword(U8("Eigentümer"), url));
  EXPECT_TRUE(help.PageUrlByKeyword(u"neu", url));
  EXPECT_EQ(Tree(), "Neu");
  EXPECT_EQ(Index(), "Neu");
  EXPECT_EQ(help.sHelpFile, second);
  EXPECT_EQ(U8S(help.sStartPage), "n.htm");
}

TEST_F(HelpFixture, UnusableFilesFailWithoutMessage) {
  // A missing file changes nothing.
  const UString good = Write("gut.zpx", HelpArchive(kIndex).Build());
  ASSERT_TRUE(help.LoadHelpFile(good, UString(), false));
  const int clearedBefore = cleared;
  // A file that does not exist fails before anything is cleared, so the earlier file stays loaded
  // and OnClear is not called.
  EXPECT_FALSE(help.LoadHelpFile(dir.U("fehlt.zpx"), UString(), true));
  EXPECT_EQ(cleared, clearedBefore);
  EXPECT_EQ(help.sHelpFile, good);
  EXPECT_GT(help.lbIndex.Count(), 0);

  // No archive: the lists are emptied, nothing is shown, the cursor is back.
  EXPECT_FALSE(help.LoadHelpFile(Write("kaputt.zpx", "kein Archiv, nur Text"), UString(), true));
  EXPECT_EQ(help.lbIndex.Count(), 0);
  EXPECT_EQ(help.tvInhalt.GetTopCount(), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(busy, 0);
  EXPECT_FALSE(help.obZip->GetActive());

  // An archive without index.xml stays open, with empty lists.
  Archive noIndex;
  noIndex.entries.push_back({"start.htm", Scrambled("x"), 0});
  // A missing index.xml fails the load, but the archive stays active and obDataList stays null.
  EXPECT_FALSE(help.LoadHelpFile(Write("ohne.zpx", noIndex.Build()), UString(), true));
  EXPECT_TRUE(help.obZip->GetActive());
  EXPECT_EQ(help.obDataList, nullptr);
  EXPECT_EQ(busy, 0);
}

TEST_F(HelpFixture, DamagedIndexGivesWhatWasRead) {
  const UString file = Write(
      "halb.zpx", HelpArchive("<H><Page Name=\"p.htm\" Title=\"P\"/><Page Name=\"q.htm\" Title=\"Q\"></Falsch>"
                              "<Page Name=\"r.htm\" Title=\"R\"/></H>")
                      .Build());
  // A damaged index still loads successfully, keeping whatever was read before the damage.
  ASSERT_TRUE(help.LoadHelpFile(file, UString(), false));
  // Everything up to the damage: P, and Q whose start tag was read; nothing after it.
  EXPECT_EQ(U8S(help.PageUrlByName(u"P")), "p.htm");
  EXPECT_EQ(U8S(help.PageUrlByName(u"Q")), "q.htm");
  EXPECT_EQ(help.PageUrlByName(u"R"), UString());
  EXPECT_EQ(Tree(), "P Q");
  EXPECT_EQ(Index(), "P|Q");
}

TEST_F(HelpFixture, ClearForgetsEverything) {
  const UString file = Write("hilfe.zpx", HelpArchive(kIndex).Build());
  ASSERT_TRUE(help.LoadHelpFile(file, UString(), false));
  help.obSelectedNode = help.tvInhalt.GetFirstNode();
  // A node is selected first so the test can show that ClearHelpFile resets it.
  help.ClearHelpFile();
  EXPECT_EQ(help.obZip, nullptr);
  EXPECT_EQ(help.obDataList, nullptr);
  EXPECT_EQ(help.obKeyList, nullptr);
  EXPECT_EQ(help.obSelectedNode, nullptr);
  EXPECT_EQ(help.tvInhalt.GetTopCount(), 0);
  EXPECT_EQ(help.lbIndex.Count(), 0);
  EXPECT_EQ(help.PageUrlByName(u"A"), UString());
  UString url;
  EXPECT_FALSE(help.PageUrlByKeyword(U8("Eigentümer"), url));
  // The file name and start page stay until the next file overwrites them.
  EXPECT_EQ(help.sHelpFile, file);
  EXPECT_EQ(U8S(help.sStartPage), "start.htm");
}

// Builds a help file with the external zip tool from pre-scrambled files, and skips the test when
// the tool is absent. The start page is set as the archive comment. The page text is large, and
// the picture, stored under bilder/, is read by its bare name.
TEST_F(HelpFixture, OpensAHelpFileMadeByInfoZip) {
  if (std::system("zip -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "Info-ZIP zip is not installed";
  std::filesystem::create_directories(dir.path() / "src" / "bilder");
  WriteFile(dir.path() / "src" / "index.xml",
            Scrambled("<H><Page Name=\"seite.htm\" Title=\"Seite\"/><Keylist><Key Keyword=\"k\" "
                      "URL=\"seite.htm#a\"/></Keylist></H>"));
  WriteFile(dir.path() / "src" / "seite.htm", Scrambled(SampleText(20000, 4)));
  WriteFile(dir.path() / "src" / "bilder" / "bild.gif", Scrambled("GIF89a"));
  const std::string zpx = (dir.path() / "info.zpx").string();
  // -X leaves out extra file attributes. printf adds no newline, so the comment is exactly
  // seite.htm.
  const std::string cmd = "cd '" + (dir.path() / "src").string() + "' && zip -q -r -X '" + zpx +
                          "' index.xml seite.htm bilder && printf 'seite.htm' | zip -q -z '" + zpx + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_TRUE(help.LoadHelpFile(Utf8ToUString(zpx), UString(), true));
  EXPECT_EQ(shown, std::vector<std::string>{"seite.htm"});
  UString url;
  EXPECT_TRUE(help.PageUrlByKeyword(u"k", url));
  EXPECT_EQ(U8S(url), "seite.htm#a");
  TMemoryStream page;
  ASSERT_TRUE(ArchiveEntryRead(*help.obZip, u"seite.htm", page));
  EXPECT_EQ(Content(page), SampleText(20000, 4));
  TMemoryStream picture;
  ASSERT_TRUE(ArchiveEntryRead(*help.obZip, u"bild.gif", picture));
  EXPECT_EQ(Content(picture), "GIF89a");
}

TEST(HelpTitle, Levels) {
  struct Case {
    const char* title;
    std::vector<std::string> levels;
    const char* name;
  };
  // Each case gives a title, the levels TitleLevels splits it into, and the name it returns.
  // Colons split levels, and only upper-case %3A becomes a colon. Spaces and empty levels are
  // kept. A double-quoted part keeps its colons, "" inside it gives one quote, and a closing quote
  // ends the level. An unclosed quote runs to the end. In every case the name is the title
  // unchanged.
  const Case cases[] = {
      {"Eins", {"Eins"}, "Eins"},
      {"a%3Ab%3ac", {"a:b%3ac"}, "a:b%3ac"},
      {"A:B:C", {"A", "B", "C"}, "A:B:C"},
      {" A : B ", {" A ", " B "}, " A : B "},
      {":A:", {"", "A", ""}, ":A:"},
      {"A:x%3Ay", {"A", "x:y"}, "A:x%3Ay"},
      {"\"a:b\":c", {"a:b", "c"}, "\"a:b\":c"},
      {"\"a\"\"b\"rest:c", {"a\"b", "rest", "c"}, "\"a\"\"b\"rest:c"},
      {"A:\"offen", {"A", "offen"}, "A:\"offen"},
      {"", {""}, ""},
  };
  for (const auto& c : cases) {
    UString name;
    const std::vector<UString> got = TitleLevels(Utf8ToUString(c.title), name);
    std::vector<std::string> levels;
    for (const auto& l : got) levels.push_back(U8S(l));
    EXPECT_EQ(levels, c.levels) << c.title;
    EXPECT_EQ(U8S(name), c.name) << c.title;
  }
}

// Only forward slashes count, so backslashes and %20 stay as written, and a trailing slash gives
// an empty name.
TEST(HelpUrl, ArchiveNameIsTextAfterLastSlash) {
  EXPECT_EQ(ArchiveNameFromUrl(u"http://host/dir/page.htm"), u"page.htm");
  EXPECT_EQ(ArchiveNameFromUrl(u"page.htm"), u"page.htm");
  EXPECT_EQ(ArchiveNameFromUrl(u"dir\\page%20x.htm"), u"dir\\page%20x.htm");
  EXPECT_EQ(ArchiveNameFromUrl(u"dir/"), u"");
}

// Null pages and keys are refused and create no list, and IndexFill without a list leaves the
// index empty. Of titles differing only in case, the first added (Alpha) is kept. Sorting ignores
// case, so Alpha precedes beta.
TEST(HelpLists, AddIgnoresNilAndCreatesListsOnFirstUse) {
  THelpFile help;
  EXPECT_EQ(help.AddHelpPage(nullptr), nullptr);
  EXPECT_EQ(help.obDataList, nullptr);
  help.IndexFill();
  EXPECT_EQ(help.lbIndex.Count(), 0);
  EXPECT_EQ(help.AddPageKey(nullptr), nullptr);
  EXPECT_EQ(help.obKeyList, nullptr);
  help.AddHelpPage(std::make_unique<THelpPage>(u"b.htm", u"beta"));
  help.AddHelpPage(std::make_unique<THelpPage>(u"a.htm", u"Alpha"));
  help.AddHelpPage(std::make_unique<THelpPage>(u"c.htm", u"ALPHA"));
  help.IndexFill();
  ASSERT_EQ(help.lbIndex.Count(), 2);
  EXPECT_EQ(help.lbIndex[0], u"Alpha");
  EXPECT_EQ(help.lbIndex[1], u"beta");
}

// All 256 byte values pass through the filter. After rewinding, a read asking for 300 bytes
// returns the 256 stored, and a read at the end returns 0.
TEST(StreamCrypt, ScramblesWritesAndDescramblesReads) {
  std::string plain;
  for (int i = 0; i < 256; ++i) plain.push_back(static_cast<char>(i));
  TMemoryStream target;
  TFileStreamCrypt crypt(&target);
  const std::string original = plain;
  EXPECT_EQ(crypt.Write(plain.data(), static_cast<std::int64_t>(plain.size())), 256);
  EXPECT_EQ(plain, original);  // the caller's buffer stays as it was
  EXPECT_EQ(Content(target), Scrambled(original));
  EXPECT_NE(Content(target), original);
  EXPECT_EQ(crypt.Seek(0, TSeekOrigin::soBeginning), 0);
  std::string back(300, '\0');
  EXPECT_EQ(crypt.Read(back.data(), 300), 256);
  back.resize(256);
  EXPECT_EQ(back, original);
  EXPECT_EQ(crypt.Read(back.data(), 10), 0);
}

}  // namespace
