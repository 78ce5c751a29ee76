// The help viewer's window without a screen: pages, anchors and history, links, images from
// the help file, damaged and incomplete help files, queued help requests, the contents tree,
// index, title search, favourites and find in page.
#include "helpviewer/app/hilfefenster.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "base/qvtmessageblock.h"
#include "base/qvtstreams.h"
#include "helpviewer/helpbrowser.h"
#include "helpviewer/previewform.h"
#include "helpviewer/printactions.h"
#include "zip/tests/ziptestutil.h"
#include "components/tests/qtapp.h"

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

// A 40 x 30 picture of pure red as PNG.
std::string RedPng() {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

int PixelsOf(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == colour) ++n;
  return n;
}

int RedPixels(const QImage& image) { return PixelsOf(image, qRgb(255, 0, 0)); }

const char* const kIndex =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<Hilfe>\n"
    "<Page Name=\"start.htm\" Title=\"Start\"/>\n"
    "<Page Name=\"eins.htm\" Title=\"Kapitel:Eins\"><Anker Name=\"Ende\">#ende</Anker></Page>\n"
    "<Page Name=\"fehlt.htm\" Title=\"Kapitel:Fehlt\"/>\n"
    "<Page Name=\"mitbild.htm\" Title=\"Bilder\"/>\n"
    "<Keylist><Key Keyword=\"hlpEins\" URL=\"eins.htm#ende\"/><Key Keyword=\"hlpStart\" URL=\"start.htm\"/></Keylist>\n"
    "</Hilfe>\n";

Archive HelpArchive() {
  Archive a;
  a.entries.push_back({"index.xml", Scrambled(kIndex), 8});
  a.entries.push_back({"start.htm", Scrambled(LongPage("Startseite", "unten")), 8});
  a.entries.push_back({"eins.htm", Scrambled(LongPage("Eins", "ende")), 8});
  a.entries.push_back({"bild.png", Scrambled("kein echtes Bild"), 0});
  a.entries.push_back({"rot.png", Scrambled(RedPng()), 0});
  a.entries.push_back(
      {"mitbild.htm", Scrambled("<html><head><title>Bild</title></head><body><p>Oben</p><img src=\"rot.png\">"
                 "<p><img src=\"rot.png\" align=\"right\">Rechts daneben</p></body></html>"),
       8});
  a.comment = "start.htm";
  return a;
}

struct WindowFixture : ::testing::Test {
  TempDir dir;
  std::unique_ptr<TMoxtHilfeMain> w = std::make_unique<TMoxtHilfeMain>(true);
  WindowFixture() { w->SetFavoritenDatei(dir.U("test-ZPX-Favoriten.xml")); }

  UString Write(const std::string& name, const std::string& bytes) {
    WriteFile(dir.path() / name, bytes);
    return dir.U(name);
  }
  UString HelpFile() { return Write("hilfe.zpx", HelpArchive().Build()); }
  std::string Title() { return U8S(w->Browser()->DocumentTitle()); }
  // A help request for the keyword in sFile, as the main program sends it.
  void Request(const UString& sFile, const char16_t* keyword) {
    Byte block[512], reply[64];
    TQVTMessageBlockWrite m(block, sizeof block, 2);
    m.StringSet(UString(u"1.0"));
    m.StringSet(sFile);
    m.StringSet(UString(keyword));
    Cardinal replyLen = 0;
    w->PipeReceive(block, m.Length(), reply, sizeof reply, replyLen);
    EXPECT_EQ(replyLen, 8u);
  }
};

}  // namespace

TEST_F(WindowFixture, StartPageContentsAndIndex) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  EXPECT_EQ(Title(), "Startseite - Quendral");
  EXPECT_EQ(U8S(w->CurrentThema()), "Startseite");
  EXPECT_EQ(U8S(w->CurrentPage()), "start.htm");
  EXPECT_EQ(w->ContentsTree()->topLevelItemCount(), 3);
  EXPECT_EQ(w->IndexList()->count(), 5);  // Bilder, Ende, Kapitel:Eins, Kapitel:Fehlt, Start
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

TEST_F(WindowFixture, ProgressBarShowsWhileAPageIsRead) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  w->show();
  // Watch the bar from inside the viewer's progress reports, after the window has handled them.
  struct TStep {
    ThtProgressStage stage;
    bool shown;
    int value;
  };
  std::vector<TStep> steps;
  auto handler = w->Browser()->OnProgress;
  w->Browser()->OnProgress = [&](TObject* sender, ThtProgressStage stage, int percent) {
    handler(sender, stage, percent);
    auto* bar = w->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    steps.push_back({stage, bar->isVisible(), bar->value()});
  };
  std::string page = "<html><body>";
  for (int i = 0; i < 400; ++i) page += "<p>Absatz " + std::to_string(i) + " mit etwas Text</p>";
  w->Browser()->LoadFromString(Utf8ToUString(page + "</body></html>"));
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps.front().stage, psStarting);
  EXPECT_TRUE(steps.front().shown);
  EXPECT_EQ(steps.front().value, 0);
  int last = 0;
  for (std::size_t i = 1; i + 1 < steps.size(); ++i) {
    EXPECT_EQ(steps[i].stage, psRunning);
    EXPECT_TRUE(steps[i].shown);
    EXPECT_GE(steps[i].value, last);
    last = steps[i].value;
  }
  EXPECT_EQ(steps.back().stage, psEnding);
  EXPECT_FALSE(steps.back().shown);
  EXPECT_EQ(steps.back().value, 100);
  // The next page uses the same bar.
  steps.clear();
  ASSERT_TRUE(w->ShowPage(u"eins.htm"));
  EXPECT_EQ(w->findChildren<QProgressBar*>().size(), 1);
  ASSERT_FALSE(steps.empty());
  EXPECT_FALSE(steps.back().shown);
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

TEST_F(WindowFixture, StartWithoutAFileEndsAndADamagedFileLeavesAWayToAnother) {
  // No parameter, and "No" to the question whether to choose a file: the program ends.
  EXPECT_FALSE(w->StartUp({}));
  EXPECT_TRUE(w->CloseRequested());

  // A damaged file: the window is shown with the message, also in the status line, and the
  // tool bar offers to open another file; a page shown before goes with its file.
  Archive noIndex = HelpArchive();
  noIndex.entries.erase(noIndex.entries.begin());
  const struct {
    std::string name, bytes;
  } damaged[] = {{"kaputt.zpx", "PK\x03\x04 das ist kein Archiv"}, {"ohneindex.zpx", noIndex.Build()}};
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    TMoxtHilfeMain other(true);
    ASSERT_TRUE(other.LoadHelpFile(HelpFile(), UString(), true));
    EXPECT_TRUE(other.StartUp({QString::fromStdU16String(Write(d.name, d.bytes))}));
    const std::string text = "Die Datei \"" + d.name + "\" ist keine lesbare Hilfedatei.";
    EXPECT_EQ(U8S(other.StatusText()), text);
    EXPECT_EQ(U8S(other.LastMessage()), text);
    EXPECT_FALSE(other.CloseRequested());
    EXPECT_TRUE(other.Browser()->DocumentSource().empty());
    EXPECT_EQ(other.windowTitle().toStdString(), "MOXT Hilfe");
    auto* bar = other.findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> tools = bar->actions();
    ASSERT_FALSE(tools.isEmpty());
    EXPECT_EQ(tools.front()->text().toStdString(), "Hilfedatei laden");
    EXPECT_FALSE(tools.front()->icon().isNull());
  }
}

TEST_F(WindowFixture, RequestsAreQueuedAndShownInOrder) {
  const UString file = HelpFile();
  for (const char16_t* keyword : {u"hlpEins", u"hlpStart", u"hlpUnbekannt"}) Request(file, keyword);
  w->PipeRequestsHandle();
  // All three were handled: the last known keyword's page stays, the unknown one is asked about.
  EXPECT_EQ(Title(), "Startseite - Quendral");
  EXPECT_EQ(w->History().Count(), 2);
  EXPECT_EQ(U8S(w->History().HistoryEntryGet(1)->FFileName), "eins.htm#ende");
  EXPECT_NE(U8S(w->LastMessage()).find("\"hlpUnbekannt\""), std::string::npos);
  EXPECT_FALSE(w->CloseRequested());
}

TEST_F(WindowFixture, KeywordWithAnAnchorSelectsAndExpandsItsPageNode) {
  // "hlpEins" leads to "eins.htm#ende": the page is positioned at the anchor, and the
  // contents show the page's node (found without the anchor), expanded.
  Request(HelpFile(), u"hlpEins");
  w->PipeRequestsHandle();
  EXPECT_EQ(Title(), "Eins - Quendral");
  EXPECT_GT(w->Browser()->GetVScrollBarPosition(), 50);
  QTreeWidgetItem* item = w->ContentsTree()->currentItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(0).toStdString(), "Eins");
  EXPECT_TRUE(item->isExpanded());
  // A keyword without an anchor keeps the node of its page.
  Request(HelpFile(), u"hlpStart");
  w->PipeRequestsHandle();
  ASSERT_NE(w->ContentsTree()->currentItem(), nullptr);
  EXPECT_EQ(w->ContentsTree()->currentItem()->text(0).toStdString(), "Start");
}

TEST_F(WindowFixture, PictureFromTheHelpFileIsPainted) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  w->resize(900, 700);
  ASSERT_TRUE(w->ShowPage(u"mitbild.htm"));
  const QImage shown = w->Browser()->grab().toImage();
  // Inline below the first paragraph, and floating at the right edge.
  EXPECT_GE(RedPixels(shown), 2 * 40 * 30);
  EXPECT_GE(RedPixels(shown.copy(0, 0, 100, shown.height())), 40 * 30);
  EXPECT_GE(RedPixels(shown.copy(shown.width() - 100, 0, 100, shown.height())), 40 * 30);
}

TEST_F(WindowFixture, ContentsTreeOpensEachNodeOnce) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  QTreeWidget* tree = w->ContentsTree();
  QTreeWidgetItem* start = tree->topLevelItem(0);
  QTreeWidgetItem* kapitel = tree->topLevelItem(1);
  ASSERT_EQ(kapitel->text(0).toStdString(), "Kapitel");
  // The start page's node was selected with the page: clicking it again does nothing.
  w->ContentsOpen(start);
  EXPECT_EQ(w->History().Count(), 1);
  // A node without a page expands; a page node shows its page once.
  w->ContentsOpen(kapitel);
  EXPECT_TRUE(kapitel->isExpanded());
  w->ContentsOpen(kapitel->child(0));
  EXPECT_EQ(Title(), "Eins - Quendral");
  w->ContentsOpen(kapitel->child(0));
  EXPECT_EQ(w->History().Count(), 2);
  // Collapsing a node does not open or expand it again.
  kapitel->setExpanded(false);
  w->ContentsOpen(kapitel);
  EXPECT_FALSE(kapitel->isExpanded());
  w->ContentsExpandAll(true);
  EXPECT_TRUE(kapitel->child(0)->isExpanded());
  w->ContentsExpandAll(false);
  EXPECT_FALSE(kapitel->isExpanded());
}

TEST_F(WindowFixture, IndexSelectsByContainedTextAndSearchFindsTitles) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  w->IndexEdit()->setText("EINS");
  ASSERT_NE(w->IndexList()->currentItem(), nullptr);
  EXPECT_EQ(w->IndexList()->currentItem()->text().toStdString(), "Kapitel:Eins");
  w->IndexEdit()->setText("gibt es nicht");
  EXPECT_EQ(w->IndexList()->currentItem()->text().toStdString(), "Kapitel:Eins");
  w->IndexShowSelected();
  EXPECT_EQ(Title(), "Eins - Quendral");

  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"kapitel", {"Kapitel:Eins", "Kapitel:Fehlt"}},
      {"L:E", {"Kapitel:Eins"}},
      {"", {}},
      {"nichts", {}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    w->SearchEdit()->setText(text);
    w->SearchRun();
    std::vector<std::string> found;
    for (int i = 0; i < w->SearchList()->count(); ++i) found.push_back(w->SearchList()->item(i)->text().toStdString());
    EXPECT_EQ(found, expected);
  }
  // The search result shown is the one selected there, whatever the index selects.
  w->SearchEdit()->setText("start");
  w->SearchRun();
  w->SearchList()->setCurrentRow(0);
  w->SearchShowSelected();
  EXPECT_EQ(Title(), "Startseite - Quendral");
}

TEST_F(WindowFixture, BackspaceBelongsToTheTextFields) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  ASSERT_TRUE(w->ShowPage(u"eins.htm"));
  ASSERT_TRUE(w->BackAction()->isEnabled());
  QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
  QApplication::sendEvent(w->IndexEdit(), &in);
  EXPECT_FALSE(w->BackAction()->isEnabled());
  EXPECT_FALSE(w->ForwardAction()->isEnabled());
  QApplication::sendEvent(w->IndexEdit(), &out);
  EXPECT_TRUE(w->BackAction()->isEnabled());
}

TEST_F(WindowFixture, BackAndForwardFollowTheHistoryAfterEveryKindOfStep) {
  QPushButton* searchButton = nullptr;
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == "Suchen") searchButton = b;
  ASSERT_NE(searchButton, nullptr);
  QAction* findAction = nullptr;
  for (QAction* a : w->actions())
    if (a->text() == "Suchen") findAction = a;
  ASSERT_NE(findAction, nullptr);
  // The user types into a text field and leaves it for a button.
  const auto typeInto = [](QLineEdit* edit, const char* text) {
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &in);
    edit->setText(text);
    QApplication::sendEvent(edit, &out);
  };
  const UString garbage = Write("kaputt.zpx", "PK\x03\x04 das ist kein Archiv");
  struct Step {
    const char* what;
    std::function<void()> act;
    bool back, forward;
  };
  const Step steps[] = {
      {"fresh viewer, search without hits",
       [&] {
         typeInto(w->SearchEdit(), "nichts");
         searchButton->click();
       },
       false, false},
      {"help file with its start page", [&] { ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true)); }, false,
       false},
      {"search without hits again",
       [&] {
         typeInto(w->SearchEdit(), "nichts");
         searchButton->click();
       },
       false, false},
      {"another page", [&] { ASSERT_TRUE(w->ShowPage(u"eins.htm")); }, true, false},
      {"back", [&] { w->HistoryBack(); }, false, true},
      {"search with hits, favourites' topic edited",
       [&] {
         typeInto(w->SearchEdit(), "kapitel");
         searchButton->click();
         typeInto(w->ThemaEdit(), "Thema");
       },
       false, true},
      {"forward", [&] { w->HistoryForward(); }, true, false},
      {"back again", [&] { w->HistoryBack(); }, false, true},
      {"anchor in the page shown drops what lay ahead", [&] { ASSERT_TRUE(w->ShowPage(u"#unten")); }, true, false},
      {"image page", [&] { w->LinkClick(u"rot.png"); }, true, false},
      {"reload", [&] { w->Reload(); }, true, false},
      {"find dialog open", [&] { findAction->trigger(); }, false, false},
      {"find dialog closed", [&] { w->findChild<QDialog*>()->close(); }, true, false},
      {"back to the first page",
       [&] {
         w->HistoryBack();
         w->HistoryBack();
       },
       false, true},
      {"a damaged help file takes the history with it", [&] { EXPECT_FALSE(w->LoadHelpFile(garbage, UString(), true)); },
       false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(w->BackAction()->isEnabled(), step.back);
    EXPECT_EQ(w->ForwardAction()->isEnabled(), step.forward);
    // An arrow that is enabled goes somewhere.
    EXPECT_EQ(w->History().CanBack() && step.back, step.back);
    EXPECT_EQ(w->History().CanForward() && step.forward, step.forward);
  }
}

TEST_F(WindowFixture, FavouritesAddShowRemoveAndPersist) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  ASSERT_TRUE(w->ShowPage(u"eins.htm#ende"));
  EXPECT_EQ(w->ThemaEdit()->text().toStdString(), "Eins");
  w->FavoriteAddClick();
  w->ThemaEdit()->setText("Anfang");
  ASSERT_TRUE(w->ShowPage(u"start.htm"));
  w->ThemaEdit()->setText("Eins");
  w->FavoriteAddClick();  // the same name again: refused with a message
  EXPECT_NE(U8S(w->LastMessage()).find("existiert bereits"), std::string::npos);
  w->ThemaEdit()->setText("eins");
  w->FavoriteAddClick();  // differs in case only: allowed
  ASSERT_EQ(w->FavoritesList()->count(), 2);

  // Another window on the same help file lists them and shows the page.
  auto other = std::make_unique<TMoxtHilfeMain>(true);
  other->SetFavoritenDatei(w->FavoritenDatei());
  ASSERT_TRUE(other->LoadHelpFile(dir.U("hilfe.zpx"), UString(), true));
  ASSERT_EQ(other->FavoritesList()->count(), 2);
  other->FavoritesList()->setCurrentRow(0);
  other->FavoriteShowClick();
  EXPECT_EQ(U8S(other->CurrentPage()), "eins.htm#ende");
  other->FavoriteRemoveClick();
  ASSERT_EQ(other->FavoritesList()->count(), 1);
  EXPECT_EQ(other->FavoritesList()->item(0)->text().toStdString(), "eins");

  // A file that cannot be written (a file stands where its folder would be): a message, and
  // the list does not pretend.
  w->SetFavoritenDatei(Write("datei", "x") + u"/ordner/fav.xml");
  w->ThemaEdit()->setText("Neu");
  w->FavoriteAddClick();
  EXPECT_NE(U8S(w->LastMessage()).find("nicht gespeichert"), std::string::npos);
  EXPECT_EQ(w->FavoritesList()->count(), 2);
}

// Sets environment variables for its life (nullptr: unset) and puts the old values back.
class EnvironmentScope {
 public:
  EnvironmentScope(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      FOld.push_back({name, old != nullptr, old ? old : ""});
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
  }
  ~EnvironmentScope() {
    for (const Old& o : FOld) {
      if (o.set)
        setenv(o.name, o.value.c_str(), 1);
      else
        unsetenv(o.name);
    }
  }

 private:
  struct Old {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Old> FOld;
};

TEST_F(WindowFixture, FirstFavouriteOfANewAccountMakesItsDocumentsFolder) {
  // A new account: a home folder with nothing in it, no "Documents", no "user-dirs.dirs".
  TempDir home;
  const EnvironmentScope env{{"HOME", home.path().c_str()}, {"XDG_CONFIG_HOME", nullptr}};
  TMoxtHilfeMain fresh(true);
  const std::string documents = (home.path() / "Documents").string() + "/";
  ASSERT_EQ(U8S(fresh.FavoritenDatei()).rfind(documents, 0), 0u) << U8S(fresh.FavoritenDatei());
  ASSERT_FALSE(std::filesystem::exists(home.path() / "Documents"));
  ASSERT_TRUE(fresh.LoadHelpFile(HelpFile(), UString(), true));
  fresh.FavoriteAddClick();
  EXPECT_EQ(U8S(fresh.LastMessage()), "");
  ASSERT_EQ(fresh.FavoritesList()->count(), 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(U8S(fresh.FavoritenDatei()))));
  // The next start lists it.
  TMoxtHilfeMain later(true);
  ASSERT_TRUE(later.LoadHelpFile(dir.U("hilfe.zpx"), UString(), true));
  ASSERT_EQ(later.FavoritesList()->count(), 1);
  EXPECT_EQ(later.FavoritesList()->item(0)->text().toStdString(), "Startseite");
}

TEST_F(WindowFixture, PrintPreviewTakesThePrintStyleSheetOfTheHelpFile) {
  // The page links "screen.css", which the preview replaces by "print.css". The help file's
  // print sheet paints the heading blue; a "print.css" in the working folder paints it green
  // and must not be read.
  Archive a = HelpArchive();
  a.entries.push_back({"druck.htm",
                       Scrambled("<html><head><title>Druck</title><link rel=\"stylesheet\" href=\"screen.css\"></head>"
                                 "<body><h1>Ueberschrift</h1><p>Text</p></body></html>"),
                       8});
  a.entries.push_back({"screen.css", Scrambled("h1 { background-color: #ff0000 }"), 8});
  a.entries.push_back({"print.css", Scrambled("h1 { background-color: #0000ff }"), 8});
  const UString file = Write("druck.zpx", a.Build());
  Write("print.css", "h1 { background-color: #00ff00 }");
  Write("screen.css", "h1 { background-color: #00ff00 }");
  struct TWorkingFolder {
    QString old = QDir::currentPath();
    explicit TWorkingFolder(const QString& folder) { QDir::setCurrent(folder); }
    ~TWorkingFolder() { QDir::setCurrent(old); }
  } workingFolder(QString::fromStdString(dir.path().string()));
  ASSERT_TRUE(w->LoadHelpFile(file, u"druck.htm", true));
  w->resize(900, 700);
  EXPECT_GE(PixelsOf(w->Browser()->grab().toImage(), qRgb(255, 0, 0)), 500);  // on screen: screen.css

  QPrinter& printer = PlatformPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setResolution(300);
  std::unique_ptr<THelpBrowser> hidden = PrintViewerCreate(*w->Browser());
  EXPECT_EQ(U8S(hidden->GetDefFontName()), "Times New Roman");
  bool abort = true;
  TPreviewForm form(nullptr, abort, hidden.get());
  ASSERT_FALSE(abort);
  form.resize(1024, 768);
  form.show();
  QApplication::processEvents();
  const QImage page = form.PB1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_GE(PixelsOf(page, qRgb(0, 0, 255)), 200);
  EXPECT_EQ(PixelsOf(page, qRgb(0, 255, 0)), 0);
  EXPECT_EQ(PixelsOf(page, qRgb(255, 0, 0)), 0);
}

TEST_F(WindowFixture, FindInPageForwardAndBackward) {
  ASSERT_TRUE(w->LoadHelpFile(HelpFile(), UString(), true));
  w->resize(900, 700);
  EXPECT_TRUE(w->FindInPage(u"Ziel", false, true));
  EXPECT_FALSE(w->FindInPage(u"Absatz 1", false, true));  // nothing after the last paragraph
  EXPECT_EQ(U8S(w->LastMessage()), "Text \"Absatz 1\" konnte nicht gefunden werden.");
  EXPECT_TRUE(w->FindInPage(u"absatz 1", false, false));
  EXPECT_GT(w->Browser()->GetVScrollBarPosition(), 0);
  EXPECT_FALSE(w->FindInPage(u"ABSATZ 0", true, false));
}
