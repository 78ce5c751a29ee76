/*
 * Tests the option set TOptionen and its dialog TfrmOptionen against an INI file in a temporary
 * folder of the test's own. Each test writes raw file bytes with Schreiben or reads them back with
 * Lesen, loads or saves through TOptionen, and then checks fields, the file's exact text and the
 * messages the code reports. SetUp diverts those messages into meldungen_ through
 * pfMeldungUmleiten. The global AktuellesBundesland decides whether the address origin is read and
 * shown, so tests set it and TearDown puts it back to blUnknown.
 */
#include "transfer/optionen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/inifile.h"
#include "transfer/meldungen.h"
#include "transfer/tests/meldungen_qtapp.h"

namespace {

namespace fs = std::filesystem;

class OptionenTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the process id and the test name, so no two tests share a file;
    // remove_all clears anything left by an earlier run with the same id.
    dir_ = fs::temp_directory_path() /
           ("qvt-optionen-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ini_ = Utf8ToUString((dir_ / "Benutzer_Eignerbruecke.ini").string());
    // Every message goes into meldungen_ instead of a box, so a test can count them: most tests
    // expect none, the failed save exactly one.
    pfMeldungUmleiten = [this](TMeldungsart a, const UString& s) { meldungen_.emplace_back(a, s); };
  }
  void TearDown() override {
    // Tests set this global, and the next test would otherwise load and show options under that
    // state.
    AktuellesBundesland = blUnknown;
    fs::remove_all(dir_);
  }
  // Binary mode passes the bytes through as given, so files with plain "\n" endings and chosen
  // spellings reach the loader unchanged.
  void Schreiben(const std::string& bytes) const {
    std::ofstream(UStringToUtf8(ini_), std::ios::binary) << bytes;
  }
  // Reads the whole file as bytes so a test can compare the written text exactly, "\r\n" endings
  // included.
  std::string Lesen() const {
    std::ifstream f(UStringToUtf8(ini_), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  MeldungenHooks hooks_;
  fs::path dir_;
  UString ini_;
  std::vector<std::pair<TMeldungsart, UString>> meldungen_;
};

// The folder is new, so there is no file yet: loading reports false and leaves the defaults, and
// the first save writes every key in a fixed order.
TEST_F(OptionenTest, FreshInstallationKeepsDefaultsAndFirstSaveWritesAllKeys) {
  TOptionen o;
  EXPECT_FALSE(o.LoadFromFile(ini_));
  EXPECT_EQ(o.sBemerkungText, U8("eingespielt durch Eignerbrücke am DD.MM.YYYY, HH:NN:SS"));
  EXPECT_EQ(o.AdresseHerkunft, ahGrundbuchUndKataster);

  ASSERT_TRUE(o.SaveToFile(ini_));
  // The UTF-8 bytes of "ü" are split off from "cke" because a hex escape would otherwise swallow
  // the following "c", which is itself a hex digit.
  EXPECT_EQ(Lesen(),
            "[Eignerbruecke]\r\n"
            "NeueEintraegeAnhaken=1\r\n"
            "BemerkungSchreiben=1\r\n"
            "BemerkungText=eingespielt durch Eignerbr\xC3\xBC" "cke am DD.MM.YYYY, HH:NN:SS\r\n"
            "Sortierung=1\r\n"
            "Flurstuecksinfo=<automatisch>\r\n"
            "FlurStellen=1\r\n"
            "AdresseHerkunft=GrundbuchUndKataster\r\n"
            "GeburtsdatumSchreiben=0\r\n"
            "GeburtsnameSchreiben=0\r\n"
            "FlurstuecksdatenSchreiben=1\r\n"
            "StandardAdresstypID=5\r\n"
            "UDL=\r\n");
  EXPECT_TRUE(meldungen_.empty());
}

// The section and key names here are lower case, so a pass shows that lookups ignore case;
// NASVerzeichnis is a key the options do not read.
TEST_F(OptionenTest, LoadTakesStoredValuesAndKeepsCurrentOnesForMissingOrBadKeys) {
  Schreiben(
      "[eignerbruecke]\n"
      "NASVerzeichnis=/daten/nas\n"
      "neueeintraegeanhaken=0\n"
      "BemerkungText=Import\n"
      "Sortierung=7\n"
      "FlurStellen=drei\n"
      "GeburtsdatumSchreiben=1\n"
      "UDL=/udl/GEObuero.udl\n"
      "AdresseHerkunft=Kataster\n");
  TOptionen o;
  // Set before loading so that "drei", which is no number, can be seen to leave 3 in place instead
  // of resetting the field.
  o.iFlurStellen = 3;
  ASSERT_TRUE(o.LoadFromFile(ini_));
  EXPECT_FALSE(o.oNeuAnhaken);
  EXPECT_TRUE(o.oBemerkungSchreiben);  // missing: kept
  EXPECT_EQ(o.sBemerkungText, u"Import");
  EXPECT_EQ(o.iSortierung, 7);
  EXPECT_EQ(o.iFlurStellen, 3);  // no number: kept
  EXPECT_TRUE(o.oGeburtsdatum);
  EXPECT_EQ(o.sUDL, u"/udl/GEObuero.udl");
  EXPECT_EQ(o.AdresseHerkunft, ahGrundbuchUndKataster) << "only read in Saxony";

  // Saving keeps the dialog's key that the options do not know.
  o.sUDL = u"/udl/neu.udl";
  // The file is rewritten from the options, yet the dialog's unknown key must survive and
  // AdresseHerkunft is written from memory, not from the file.
  ASSERT_TRUE(o.SaveToFile(ini_));
  const TMemIniFile ini(ini_);
  EXPECT_EQ(ini.ReadString(u"Eignerbruecke", u"NASVerzeichnis", u""), u"/daten/nas");
  EXPECT_EQ(ini.ReadString(u"Eignerbruecke", u"UDL", u""), u"/udl/neu.udl");
  EXPECT_EQ(ini.ReadString(u"Eignerbruecke", u"AdresseHerkunft", u""), u"GrundbuchUndKataster");

  // address type ids go into SQL text: anything but integers joined by "|" is not taken
  for (const auto& [text, erwartet] : std::vector<std::pair<std::string, UString>>{
           {"3|7", u"3|7"}, {"", u""}, {"5 OR 1=1", u"5"}, {"3||7", u"5"}, {"3|", u"5"}, {"x", u"5"}}) {
    // Each case loads into a fresh TOptionen, so a rejected value shows up as the default 5; "5 OR
    // 1=1", "3||7", "3|" and "x" all fall back, while an empty text is kept as empty.
    Schreiben("[Eignerbruecke]\nStandardAdresstypID=" + text + "\n");
    TOptionen t;
    ASSERT_TRUE(t.LoadFromFile(ini_));
    EXPECT_EQ(t.sStandardAdresstypID, erwartet) << text;
  }
}

// In Saxony only the exact spellings are taken; a value in other case or a missing line gives
// ahGrundbuchUndKataster, not the earlier value. Elsewhere the earlier value stays whatever the
// file says.
TEST_F(OptionenTest, AddressOriginIsReadOnlyInSaxonyAndExactly) {
  struct Case {
    Bundesland bl;
    const char* zeile;  // the AdresseHerkunft line, or nothing
    TAdresseHerkunft vorher, erwartet;
  } cases[] = {
      {blSN, "AdresseHerkunft=Kataster\n", ahGrundbuchUndKataster, ahKataster},
      {blSN, "AdresseHerkunft=Grundbuch\n", ahKataster, ahGrundbuch},
      {blSN, "AdresseHerkunft=grundbuch\n", ahKataster, ahGrundbuchUndKataster},
      {blSN, "", ahKataster, ahGrundbuchUndKataster},
      {blBY, "AdresseHerkunft=Grundbuch\n", ahKataster, ahKataster},
  };
  for (const Case& c : cases) {
    Schreiben(std::string("[Eignerbruecke]\n") + c.zeile);
    // Set before loading, since the loader consults it to decide whether to read the key at all.
    AktuellesBundesland = c.bl;
    TOptionen o;
    o.AdresseHerkunft = c.vorher;
    ASSERT_TRUE(o.LoadFromFile(ini_));
    EXPECT_EQ(o.AdresseHerkunft, c.erwartet) << c.zeile;
  }
  // Outside Saxony the value in memory is written all the same.
  TOptionen o;
  // AktuellesBundesland is still blBY from the last case, so this shows that saving ignores the
  // state.
  o.AdresseHerkunft = ahGrundbuch;
  ASSERT_TRUE(o.SaveToFile(ini_));
  EXPECT_EQ(TMemIniFile(ini_).ReadString(u"Eignerbruecke", u"AdresseHerkunft", u""), u"Grundbuch");
}

// The folder "fehlt" does not exist, so the save fails; the one error message must begin with the
// fixed text and name the path, and the options keep their values.
TEST_F(OptionenTest, FailedSaveIsReportedAndKeepsTheOptions) {
  TOptionen o;
  o.sUDL = u"x.udl";
  const UString woanders = Utf8ToUString((dir_ / "fehlt" / "a.ini").string());
  EXPECT_FALSE(o.SaveToFile(woanders));
  ASSERT_EQ(meldungen_.size(), 1u);
  EXPECT_EQ(meldungen_[0].first, maFehler);
  const UString anfang =
      u"Beim Speichern der Optionen ist ein Fehler aufgetreten.\r\n\r\nDie Fehlermeldung des Systems lautet:\r\n";
  EXPECT_EQ(meldungen_[0].second.substr(0, anfang.size()), anfang);
  EXPECT_NE(meldungen_[0].second.find(woanders), UString::npos);
  EXPECT_EQ(o.sUDL, u"x.udl");
}

TEST_F(OptionenTest, DialogShowsTheOptionsAndSavesWhatTheUserSet) {
  TOptionen o;
  o.iSortierung = 7;
  o.sFlurstuecksinfo = u"Gibt es nicht mehr";
  o.oBemerkungSchreiben = false;
  o.iFlurStellen = 2;
  o.AdresseHerkunft = ahGrundbuch;

  // Each pass builds the form anew: in both states the same values show, and only the address
  // origin combo and its label depend on Saxony.
  for (Bundesland bl : {blSN, blNW}) {
    AktuellesBundesland = bl;
    TfrmOptionen f(nullptr, o, ini_, {u"Grenzvermessung", u"Teilung"});
    // Another tab is selected first so the check below shows that FormShow returns to the first
    // page.
    f.PageControl1->setCurrentIndex(2);
    f.FormShow();
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    EXPECT_TRUE(f.rb3->isChecked());
    EXPECT_EQ(f.udFlurStellen->value(), 2);
    // "Gibt es nicht mehr" is not among the listed names, so the combo falls back to
    // "<automatisch>"; the list holds "<leer>" and three more items.
    EXPECT_EQ(f.cbFlurstuecksinfo->currentText(), QStringLiteral("<automatisch>"));
    EXPECT_EQ(f.cbFlurstuecksinfo->count(), 4);
    EXPECT_EQ(f.cbFlurstuecksinfo->itemText(0), QStringLiteral("<leer>"));
    EXPECT_EQ(f.cbAdresseHerkunft->currentIndex(), 2);
    EXPECT_EQ(!f.cbAdresseHerkunft->isHidden(), bl == blSN);
    EXPECT_EQ(!f.lblAdresseHerkunft->isHidden(), bl == blSN);
    // oBemerkungSchreiben is false, so the text edit starts disabled; ticking the box enables edit
    // and label together.
    EXPECT_FALSE(f.edBemerkungText->isEnabled());
    f.cbBemerkungSchreiben->click();
    EXPECT_TRUE(f.edBemerkungText->isEnabled() && f.lblBemerkungText->isEnabled());
  }

  // Shown modally: "Schließen" takes nothing over, "Speichern" takes all and writes the file.
  AktuellesBundesland = blSN;
  {
    TfrmOptionen f(nullptr, o, ini_, {u"Grenzvermessung"});
    // The hook runs while the form is shown modally, so the clicks inside it act on the open
    // dialog; o and f are captured by reference.
    pfModalAngezeigt = [&](QWidget*) {
      f.cbNeuAnhaken->setChecked(false);
      f.btnSchliessen->click();
    };
    ModalAnzeigen(&f);
    EXPECT_TRUE(o.oNeuAnhaken);
    EXPECT_FALSE(fs::exists(UStringToUtf8(ini_)));
  }
  {
    // With only "Grenzvermessung" listed, index 2 of the info combo is that name, and index 1 of
    // the origin combo is ahKataster, as the checks below show.
    TfrmOptionen f(nullptr, o, ini_, {u"Grenzvermessung"});
    pfModalAngezeigt = [&](QWidget*) {
      f.cbNeuAnhaken->setChecked(false);
      f.edBemerkungText->setText(QString::fromUtf8("übernommen"));
      f.cbFlurstuecksinfo->setCurrentIndex(2);
      f.udFlurStellen->setValue(4);
      f.cbAdresseHerkunft->setCurrentIndex(1);
      f.cbGeburtsname->setChecked(true);
      f.btnSpeichern->click();
    };
    ModalAnzeigen(&f);
    EXPECT_FALSE(f.isVisible());
  }
  // The form's fields were written back into o, and reloading the file gives the same values, so
  // Speichern both took them over and saved them.
  EXPECT_FALSE(o.oNeuAnhaken);
  EXPECT_EQ(o.iSortierung, 3);
  EXPECT_EQ(o.sBemerkungText, U8("übernommen"));
  EXPECT_EQ(o.sFlurstuecksinfo, u"Grenzvermessung");
  EXPECT_EQ(o.iFlurStellen, 4);
  EXPECT_EQ(o.AdresseHerkunft, ahKataster);
  EXPECT_TRUE(o.oGeburtsname);
  TOptionen gelesen;
  ASSERT_TRUE(gelesen.LoadFromFile(ini_));
  EXPECT_EQ(gelesen.iSortierung, 3);
  EXPECT_EQ(gelesen.sFlurstuecksinfo, u"Grenzvermessung");
  EXPECT_EQ(gelesen.sBemerkungText, U8("übernommen"));
  EXPECT_EQ(gelesen.AdresseHerkunft, ahKataster);
  EXPECT_TRUE(meldungen_.empty());
}

}  // namespace
