// Favourites: where the file lies, adding, listing, looking up and removing, files shared by
// help files of one name, and files that are damaged or cannot be written.
#include "helpviewer/favoriten.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zip/tests/ziptestutil.h"

using namespace ziptest;

namespace {

std::string U8S(const UString& s) { return UStringToUtf8(s); }

std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Names(const TFavoriten& f) {
  std::vector<std::string> names;
  for (const UString& n : f.FavoritesLoad()) names.push_back(U8S(n));
  return names;
}

struct FavoritenFixture : ::testing::Test {
  TempDir dir;
  TFavoriten fav;
  FavoritenFixture() {
    fav.sFavoritenDatei = dir.U("anna-ZPX-Favoriten.xml");
    fav.sHelpFile = dir.U("a/Eignerbruecke.zpx");
  }
};

}  // namespace

TEST(FavoritenDatei, FolderByWhatExistsAndCleanUserName) {
  TempDir dir;
  const UString docs = dir.U("Dokumente");
  EXPECT_EQ(U8S(FavoritenDateiName(dir.U("prog"), u"a/b:c", docs)), U8S(docs) + "/a_b_c-ZPX-Favoriten.xml");
  std::filesystem::create_directories(dir.path() / "prog" / "User");
  EXPECT_EQ(U8S(FavoritenDateiName(dir.U("prog"), u"anna", docs)), U8S(dir.U("prog/User/anna-ZPX-Favoriten.xml")));
  std::filesystem::create_directories(dir.path() / "prog" / "Benutzer");
  EXPECT_EQ(U8S(FavoritenDateiName(dir.U("prog/"), u"..", docs)), U8S(dir.U("prog/Benutzer/..-ZPX-Favoriten.xml")));
}

TEST_F(FavoritenFixture, AddListLookUpAndRemove) {
  // Nothing before the first favourite, which creates the file.
  EXPECT_TRUE(fav.FavoritesLoad().empty());
  EXPECT_FALSE(fav.FavoriteRemove(u"Start"));
  ASSERT_TRUE(fav.FavoriteAdd(u"Start", u"start.htm"));
  ASSERT_TRUE(fav.FavoriteAdd(U8("Größe"), u"eins.htm#ende"));
  ASSERT_TRUE(fav.FavoriteAdd(u"start", u"#unten"));
  ASSERT_TRUE(fav.FavoriteAdd(u"Leer", u""));  // not listed: it has no URL
  EXPECT_EQ(Names(fav), (std::vector<std::string>{"Start", "Größe", "start"}));
  UString url;
  ASSERT_TRUE(fav.FavoriteUrlGet(U8("Größe"), url));
  EXPECT_EQ(U8S(url), "eins.htm#ende");
  EXPECT_FALSE(fav.FavoriteUrlGet(u"Fehlt", url));
  EXPECT_TRUE(url.empty());
  // The file is UTF-8 and names the help file without its folder.
  const std::string text = FileText(dir.path() / "anna-ZPX-Favoriten.xml");
  EXPECT_NE(text.find("UTF-8"), std::string::npos);
  EXPECT_NE(text.find("<Hilfedatei Name=\"Eignerbruecke.zpx\">"), std::string::npos);
  EXPECT_NE(text.find("Größe"), std::string::npos);
  // Removing deletes the element; the others stay in order.
  ASSERT_TRUE(fav.FavoriteRemove(u"Start"));
  EXPECT_EQ(Names(fav), (std::vector<std::string>{"Größe", "start"}));
  EXPECT_EQ(FileText(dir.path() / "anna-ZPX-Favoriten.xml").find("<Favorit Name=\"Start\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "anna-ZPX-Favoriten.xml.neu"));
}

TEST_F(FavoritenFixture, HelpFilesOfOneNameShareTheirFavourites) {
  ASSERT_TRUE(fav.FavoriteAdd(u"Start", u"start.htm"));
  TFavoriten other = fav;
  other.sHelpFile = dir.U("b/Eignerbruecke.zpx");
  ASSERT_TRUE(other.FavoriteAdd(u"Zwei", u"zwei.htm"));
  TFavoriten third = fav;
  third.sHelpFile = dir.U("a/Anders.zpx");
  EXPECT_TRUE(third.FavoritesLoad().empty());
  EXPECT_EQ(Names(fav), (std::vector<std::string>{"Start", "Zwei"}));
  const std::string text = FileText(dir.path() / "anna-ZPX-Favoriten.xml");
  EXPECT_EQ(text.find("<Hilfedatei"), text.rfind("<Hilfedatei"));
}

TEST_F(FavoritenFixture, OldAnsiFileIsReadAndRewrittenAsUtf8) {
  WriteFile(dir.path() / "anna-ZPX-Favoriten.xml",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Favoriten><Hilfedatei Name=\"Eignerbruecke.zpx\">"
            "<Favorit Name=\"Gr\xF6\xDF" "e\">a.htm</Favorit></Hilfedatei></Favoriten>");
  EXPECT_EQ(Names(fav), (std::vector<std::string>{"Größe"}));
  ASSERT_TRUE(fav.FavoriteAdd(u"B", u"b.htm"));
  EXPECT_EQ(Names(fav), (std::vector<std::string>{"Größe", "B"}));
}

TEST_F(FavoritenFixture, DamagedOrUnwritableFileLosesNothing) {
  const std::string damaged =
      "<?xml version=\"1.0\"?><Favoriten><Hilfedatei Name=\"Eignerbruecke.zpx\"><Favorit Name=\"A\">a.htm</Favorit>"
      "</Hilfedatei><Hilfedatei Name=\"X";
  WriteFile(dir.path() / "anna-ZPX-Favoriten.xml", damaged);
  EXPECT_EQ(Names(fav), (std::vector<std::string>{"A"}));
  // A change keeps the damaged file beside the new one.
  ASSERT_TRUE(fav.FavoriteAdd(u"B", u"b.htm"));
  EXPECT_EQ(FileText(dir.path() / "anna-ZPX-Favoriten.xml.beschaedigt"), damaged);
  EXPECT_EQ(Names(fav), (std::vector<std::string>{"A", "B"}));
  // A folder that cannot be made (a file stands in its way): nothing is written, the result
  // says so. A folder that is merely missing is made.
  WriteFile(dir.path() / "datei", "x");
  TFavoriten nowhere = fav;
  nowhere.sFavoritenDatei = dir.U("datei/anna-ZPX-Favoriten.xml");
  EXPECT_FALSE(nowhere.FavoriteAdd(u"C", u"c.htm"));
  TFavoriten fresh = fav;
  fresh.sFavoritenDatei = dir.U("neu/Dokumente/anna-ZPX-Favoriten.xml");
  ASSERT_TRUE(fresh.FavoriteAdd(u"C", u"c.htm"));
  EXPECT_EQ(Names(fresh), (std::vector<std::string>{"C"}));
  TFavoriten off = fav;
  off.sFavoritenDatei.clear();
  EXPECT_FALSE(off.FavoriteAdd(u"C", u"c.htm"));
  EXPECT_TRUE(off.FavoritesLoad().empty());
}
