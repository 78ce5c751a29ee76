// The help viewer's window without a screen: pages, anchors and history, links, images from
// the help file, damaged and incomplete help files, and queued help requests.
#include "helpviewer/app/hilfefenster.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTreeWidget>

#include "base/qvtmessageblock.h"
#include "base/qvtstreams.h"
#include "helpviewer/app/helpbrowser.h"
#include "zip/tests/ziptestutil.h"

using namespace ziptest;

namespace {

std::string Scrambled(const std::string& plain) {
  std::string s = plain;
  for (auto& c : s) c = static_cast<char>(CryptByte(static_cast<Byte>(c)));
  return s;
}

std::string U8S(const UString& s) { return UStringToUtf8(s); }

std::string LongPage(const char* title, const char* anchor) {
  std::string s = std::string("<html><head><title>") + title + " - Quendral</title></head><body><h1>" + title + "</h1>";
  for (int i = 0; i < 60; ++i) s += "<p>Absatz " + std::to_string(i) + "</p>";
  return s + "<a name=\"" + anchor + "\"></a><p>Ziel</p></body></html>";
}

const char* const kIndex =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<Hilfe>\n"
    "<Page Name=\"start.htm\" Title=\"Start\"/>\n"
    "<Page Name=\"eins.htm\" Title=\"Kapitel:Eins\"><Anker Name=\"Ende\">#ende</Anker></Page>\n"
    "<Page Name=\"fehlt.htm\" Title=\"Kapitel:Fehlt\"/>\n"
    "<Keylist><Key Keyword=\"hlpEins\" URL=\"eins.htm#ende\"/><Key Keyword=\"hlpStart\" URL=\"start.htm\"/></Keylist>\n"
    "</Hilfe>\n";

Archive HelpArchive() {
  Archive a;
  a.entries.push_back({"index.xml", Scrambled(kIndex), 8});
  a.entries.push_back({"start.htm", Scrambled(LongPage("Startseite", "unten")), 8});
  a.entries.push_back({"eins.htm", Scrambled(LongPage("Eins", "ende")), 8});
  a.entries.push_back({"bild.png", Scrambled("kein echtes Bild"), 0});
  a.comment = "start.htm";
  return a;
}

class QtWidgetsEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "hilfefenster_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};
testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new QtWidgetsEnvironment);

struct WindowFixture : ::testing::Test {
  TempDir dir;
  std::unique_ptr<TMoxtHilfeMain> w = std::make_unique<TMoxtHilfeMain>(true);

  UString Write(const std::string& name, const std::string& bytes) {
    WriteFile(dir.path() / name, bytes);
    return dir.U(name);
  }
  UString HelpFile() { return Write("hilfe.zpx", HelpArchive().Build()); }
  std::string Title() { return U8S(w->Browser()->DocumentTitle()); }
};

}  // namespace

TEST_F(WindowFixture, StartPageContentsAndIndex) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  EXPECT_EQ(Title(), "Startseite - Quendral");
  EXPECT_EQ(U8S(w->CurrentThema()), "Startseite");
  EXPECT_EQ(U8S(w->CurrentPage()), "start.htm");
  EXPECT_EQ(w->ContentsTree()->topLevelItemCount(), 2);
  EXPECT_EQ(w->IndexList()->count(), 4);  // Ende, Kapitel:Eins, Kapitel:Fehlt, Start
  EXPECT_EQ(w->History().Count(), 1);
}

TEST_F(WindowFixture, AnchorsHistoryBackAndForward) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  ASSERT_TRUE(w->ShowPage(u"eins.htm#ende"));
  EXPECT_EQ(Title(), "Eins - Quendral");
  EXPECT_GT(w->Browser()->GetVScrollBarPosition(), 50);
  EXPECT_EQ(w->ContentsTree()->currentItem()->text(0).toStdString(), "Ende");
  // An anchor alone positions the page shown and is recorded with a copy of the page.
  ASSERT_TRUE(w->ShowPage(u"#ende"));
  EXPECT_EQ(U8S(w->CurrentPage()), "eins.htm#ende");
  EXPECT_EQ(w->History().Count(), 3);
  w->HistoryBack();
  w->HistoryBack();
  EXPECT_EQ(Title(), "Startseite - Quendral");
  EXPECT_EQ(U8S(w->CurrentPage()), "start.htm");
  w->HistoryForward();
  EXPECT_EQ(Title(), "Eins - Quendral");
  // A new page after going back drops the entries ahead.
  w->HistoryBack();
  ASSERT_TRUE(w->ShowPage(u"eins.htm"));
  EXPECT_EQ(w->History().Count(), 2);
  EXPECT_EQ(w->History().FiHistoryIndex, 0);
}

TEST_F(WindowFixture, MissingPagesAndMasksShowAnErrorAndAreNotShown) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  for (const char16_t* url : {u"fehlt.htm", u"*.htm", u"Start.htm", u"st?rt.htm", u"unter/../../etc/passwd.htm"}) {
    SCOPED_TRACE(U8S(url));
    EXPECT_FALSE(w->ShowPage(url));
    EXPECT_NE(U8S(w->Browser()->DocumentSource()).find("Fehler: Seite nicht gefunden"), std::string::npos);
    EXPECT_EQ(U8S(w->CurrentPage()), "start.htm");
    EXPECT_EQ(w->History().Count(), 1);
  }
}

TEST_F(WindowFixture, LinksByKind) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  w->LinkClick(u"notizen.txt");
  w->LinkClick(u"programm.exe");
  EXPECT_EQ(w->History().Count(), 1);
  w->LinkClick(u"eins.htm");
  EXPECT_EQ(Title(), "Eins - Quendral");
  // A help file that is not there: a message, the open file stays.
  w->LinkClick(u"../anderes/Fremd.zpx/seite.htm");
  EXPECT_NE(U8S(w->LastMessage()).find("\"Fremd.zpx\" wurde nicht gefunden"), std::string::npos);
  EXPECT_EQ(Title(), "Eins - Quendral");
  // Another help file in the same folder, by its name alone.
  Write("zweite.zpx", HelpArchive().Build());
  w->LinkClick(u"C:\\irgendwo\\zweite.zpx/eins.htm");
  EXPECT_EQ(U8S(w->HelpFile().HelpFileName()), U8S(dir.U("zweite.zpx")));
  EXPECT_EQ(U8S(w->CurrentPage()), "eins.htm");
}

TEST_F(WindowFixture, ImagePageEscapesItsNameAndComesBackFromHistory) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  w->LinkClick(u"bild.png");
  EXPECT_EQ(Title(), "bild.png - Quendral");
  EXPECT_EQ(w->History().Count(), 2);
  EXPECT_EQ(U8S(w->History().HistoryEntryGet(0)->FFileName), "bild.png");
  // Back to the page and forward again: the image page from its stored text.
  w->HistoryBack();
  EXPECT_EQ(Title(), "Startseite - Quendral");
  w->HistoryForward();
  EXPECT_EQ(Title(), "bild.png - Quendral");
  EXPECT_EQ(U8S(ImagePageText(u"a%22b<c>.png")),
            "<html>  <head><title>a%22b&lt;c&gt;.png - Quendral</title></head>  <body><img "
            "src=\"a&quot;b&lt;c&gt;.png\"></body></html>");
}

TEST_F(WindowFixture, DamagedAndIncompleteHelpFiles) {
  const UString garbage = Write("kaputt.zpx", "PK\x03\x04 das ist kein Archiv");
  EXPECT_FALSE(w->LoadHelpFile(garbage, UString(), true));
  Archive noIndex = HelpArchive();
  noIndex.entries.erase(noIndex.entries.begin());
  EXPECT_FALSE(w->LoadHelpFile(Write("ohneindex.zpx", noIndex.Build()), UString(), true));
  Archive badData = HelpArchive();
  badData.entries[1].crc = 1234;  // the start page fails its check
  ASSERT_TRUE(w->LoadHelpFile(Write("crc.zpx", badData.Build()), UString(), true));
  EXPECT_NE(U8S(w->Browser()->DocumentSource()).find("Fehler: Seite nicht gefunden"), std::string::npos);
  EXPECT_EQ(w->History().Count(), 0);
  // The viewer goes on with a sound file.
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  EXPECT_EQ(Title(), "Startseite - Quendral");
}

TEST_F(WindowFixture, RequestsAreQueuedAndShownInOrder) {
  const UString file = HelpFile();
  auto send = [&](const char16_t* keyword) {
    Byte block[512], reply[64];
    TQVTMessageBlockWrite m(block, sizeof block, 2);
    m.StringSet(UString(u"1.0"));
    m.StringSet(file);
    m.StringSet(UString(keyword));
    Cardinal replyLen = 0;
    w->PipeReceive(block, m.Length(), reply, sizeof reply, replyLen);
    EXPECT_EQ(replyLen, 8u);
  };
  send(u"hlpEins");
  send(u"hlpStart");
  send(u"hlpUnbekannt");
  w->PipeRequestsHandle();
  // All three were handled: the last known keyword's page stays, the unknown one is asked about.
  EXPECT_EQ(Title(), "Startseite - Quendral");
  EXPECT_EQ(w->History().Count(), 2);
  EXPECT_EQ(U8S(w->History().HistoryEntryGet(1)->FFileName), "eins.htm#ende");
  EXPECT_NE(U8S(w->LastMessage()).find("\"hlpUnbekannt\""), std::string::npos);
  EXPECT_FALSE(w->CloseRequested());
}
