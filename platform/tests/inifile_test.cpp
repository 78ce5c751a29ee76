#include "platform/inifile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/exceptions.h"

namespace {

namespace fs = std::filesystem;

class IniFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qvt-ini-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  UString Pfad(const char* name) const { return Utf8ToUString((dir_ / name).string()); }
  void Schreiben(const char* name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string Lesen(const char* name) const {
    std::ifstream f(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(IniFileTest, ReadsLikeWindowsWithoutRegardToCase) {
  Schreiben("a.ini",
            "top=ignored\r\n"
            "; comment\n"
            "  [ Eignerbruecke ]  \n"
            "  Sortierung = 2  \n"
            "Text=a = b\n"
            "Leer=\n"
            "kaputt\n"
            "sortierung=9\n"
            "Hex=$1F\n"
            "Bool=abc\n"
            "[eignerbruecke]\n"
            "Nur=zweiter\n");
  TMemIniFile ini(Pfad("a.ini"));
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;
  } cases[] = {
      {u"EIGNERBRUECKE", u"sortierung", u"2"},  // first key counts, blanks trimmed
      {u"Eignerbruecke", u"Text", u"a = b"},     // only the first "=" separates
      {u"Eignerbruecke", u"Leer", u""},
      {u"Eignerbruecke", u"kaputt", u"def"},
      {u"Eignerbruecke", u"Nur", u"def"},  // the second equal section is not read
      {u"", u"top", u"def"},               // keys before any section belong to none
      {u"Fehlt", u"Sortierung", u"def"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, u"def"), c.expected) << UStringToUtf8(c.key);

  EXPECT_EQ(ini.ReadInteger(u"Eignerbruecke", u"Sortierung", 1), 2);
  EXPECT_EQ(ini.ReadInteger(u"Eignerbruecke", u"Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger(u"Eignerbruecke", u"Text", 7), 7);
  EXPECT_EQ(ini.ReadInteger(u"Eignerbruecke", u"Leer", 7), 7);
  EXPECT_TRUE(ini.ReadBool(u"Eignerbruecke", u"Sortierung", false));
  EXPECT_TRUE(ini.ReadBool(u"Eignerbruecke", u"Bool", true));
  EXPECT_FALSE(ini.ReadBool(u"Eignerbruecke", u"Bool", false));
  EXPECT_TRUE(ini.ValueExists(u"eignerBRUECKE", u"LEER"));
  EXPECT_FALSE(ini.SectionExists(u"Fehlt"));

  TStringList keys;
  ini.ReadSection(u"Eignerbruecke", keys);
  EXPECT_EQ(keys.GetCommaText(), u"Sortierung,Text,Leer,Hex,Bool");
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.GetCommaText(), u"Eignerbruecke");
}

TEST_F(IniFileTest, WritingKeepsCommentsOrderAndUnknownLines) {
  Schreiben("b.ini",
            "; Kopf\r\n"
            "[A]\r\n"
            "x=1\r\n"
            "krumm\r\n"
            "\r\n"
            "[B]\r\n"
            "y=2\r\n");
  TMemIniFile ini(Pfad("b.ini"));
  ini.WriteString(u"a", u"X", u"neu");  // existing key, other case: changed in place
  ini.WriteInteger(u"A", u"z", -5);     // new key after the section's last line
  ini.WriteBool(u"C", u"b", true);      // new section at the end
  ini.UpdateFile();
  EXPECT_EQ(Lesen("b.ini"),
            "; Kopf\r\n[A]\r\nx=neu\r\nkrumm\r\nz=-5\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nb=1\r\n");

  ini.DeleteKey(u"A", u"x");
  ini.EraseSection(u"b");
  ini.UpdateFile();
  EXPECT_EQ(Lesen("b.ini"), "; Kopf\r\n[A]\r\nkrumm\r\nz=-5\r\n\r\n[C]\r\nb=1\r\n");
}

TEST_F(IniFileTest, TextsRoundTripAsUtf8AndStayOneLine) {
  TMemIniFile ini(Pfad("neu.ini"));  // missing file: empty
  EXPECT_FALSE(ini.SectionExists(u"S"));
  ini.WriteString(u"S", u"T", U8("eingespielt durch Eignerbrücke"));
  ini.WriteString(u"S", u"Umbruch", u"a\r\nInjiziert=1\nb");
  ini.UpdateFile();
  EXPECT_EQ(Lesen("neu.ini"), "[S]\r\nT=eingespielt durch Eignerbr\xC3\xBC" "cke\r\nUmbruch=a Injiziert=1 b\r\n");

  TMemIniFile wieder(Pfad("neu.ini"));
  EXPECT_EQ(wieder.ReadString(u"S", u"T", u""), U8("eingespielt durch Eignerbrücke"));
  EXPECT_FALSE(wieder.ValueExists(u"S", u"Injiziert"));

  // Files of the Windows program: ANSI bytes, and UTF-8 with BOM.
  Schreiben("ansi.ini", "[S]\r\nT=Br\xFC" "cke\r\n");
  EXPECT_EQ(TMemIniFile(Pfad("ansi.ini")).ReadString(u"S", u"T", u""), U8("Brücke"));
  Schreiben("bom.ini", "\xEF\xBB\xBF[S]\nT=\xC3\xA4\n");
  EXPECT_EQ(TMemIniFile(Pfad("bom.ini")).ReadString(u"S", u"T", u""), U8("ä"));
}

// A file whose text begins with the character U+FEFF (here after a mark: two marks in a row)
// keeps it when written: bare at the start of the file it would read as a mark, and the
// first line would turn into a section header.
TEST_F(IniFileTest, LeadingMarkCharacterSurvivesWriting) {
  Schreiben("zwei.ini", "\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\nk=v\r\n[B]\r\nk=w\r\n");
  {
    TMemIniFile ini(Pfad("zwei.ini"));
    EXPECT_FALSE(ini.SectionExists(u"A"));
    ini.UpdateFile();
  }
  EXPECT_EQ(Lesen("zwei.ini"), "\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\nk=v\r\n[B]\r\nk=w\r\n");
  TMemIniFile wieder(Pfad("zwei.ini"));
  EXPECT_FALSE(wieder.SectionExists(u"A"));
  EXPECT_EQ(wieder.ReadString(u"B", u"k", u""), u"w");
}

TEST_F(IniFileTest, WriteThroughAndFailedWritesLoseNothing) {
  {
    TIniFile ini(Pfad("w.ini"));
    ini.WriteString(u"S", u"K", u"1");  // on disk at once
  }
  EXPECT_EQ(Lesen("w.ini"), "[S]\r\nK=1\r\n");

  // A write that breaks off (here: the file-size limit, which holds for root too) leaves
  // the old file whole and no half-written file beside it.
  TMemIniFile ini(Pfad("w.ini"));
  ini.WriteString(u"S", u"K", UString(200, u'x'));
  rlimit alt{};
  getrlimit(RLIMIT_FSIZE, &alt);
  auto* const altSignal = signal(SIGXFSZ, SIG_IGN);
  rlimit knapp = alt;
  knapp.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &knapp);
  bool fehler = false;
  UString meldung;
  try {
    ini.UpdateFile();
  } catch (const EStreamError& e) {
    fehler = true;
    meldung = e.Message();
  }
  setrlimit(RLIMIT_FSIZE, &alt);
  signal(SIGXFSZ, altSignal);
  EXPECT_TRUE(fehler);
  EXPECT_EQ(Lesen("w.ini"), "[S]\r\nK=1\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "w.ini.neu"));

  // A folder that does not exist: the message names the file.
  TMemIniFile woanders(Pfad("fehlt/x.ini"));
  woanders.WriteString(u"S", u"K", u"1");
  try {
    woanders.UpdateFile();
    ADD_FAILURE() << "no error";
  } catch (const EStreamError& e) {
    EXPECT_NE(e.Message().find(Pfad("fehlt/x.ini") + u"\""), UString::npos) << e.what();
  }
}

TEST_F(IniFileTest, UnreadableFileRaisesInsteadOfReadingEmpty) {
  fs::create_directories(dir_ / "ordner.ini");  // exists, but is no file: counts as missing
  EXPECT_NO_THROW(TMemIniFile(Pfad("ordner.ini")));
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  Schreiben("geheim.ini", "[S]\nK=1\n");
  fs::permissions(dir_ / "geheim.ini", fs::perms::none);
  EXPECT_THROW(TMemIniFile(Pfad("geheim.ini")), EFOpenError);
}

}  // namespace
