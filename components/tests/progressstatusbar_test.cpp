#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QProgressBar>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/progressstatusbar.h"
#include "components/tests/qtapp.h"
#include "platform/gui/guiplatform.h"
#include "platform/rtl.h"

namespace {

std::string S(const UString& u) { return UStringToUtf8(u); }

class RecordingTaskbar : public TQVTTaskbar {
 public:
  explicit RecordingTaskbar(std::vector<std::string>& log) : log_(log) {}
  void InitMaximum(QWidget*) override { log_.push_back("normal"); }
  void InitIndeterminate(QWidget*) override { log_.push_back("indeterminate"); }
  void Progress(QWidget*, int v) override { log_.push_back(std::to_string(v)); }
  void Exit(QWidget*) override { log_.push_back("none"); }

 private:
  std::vector<std::string>& log_;
};

struct StatusbarFixture : testing::Test {
  QWidget window;
  TProgressStatusbar* bar = nullptr;
  std::vector<std::string> log;
  void SetUp() override {
    ASSERT_EQ(GlobalStatusbar(), nullptr);
    bar = new TProgressStatusbar(&window);
    bar->SetTaskbar(std::make_unique<RecordingTaskbar>(log));
  }
};

TEST_F(StatusbarFixture, FirstBarIsGlobalUntilDestroyed) {
  EXPECT_EQ(GlobalStatusbar(), bar);
  {
    TProgressStatusbar second(&window);
    EXPECT_EQ(GlobalStatusbar(), bar);
    StatusbarTextSet(u"an den ersten");
    EXPECT_EQ(S(bar->Text()), "an den ersten");
    EXPECT_EQ(S(second.Text()), "");
  }
  delete bar;
  EXPECT_EQ(GlobalStatusbar(), nullptr);
  StatusbarTextSet(u"niemand");  // only processes messages
}

TEST_F(StatusbarFixture, BeginnPositionEnde) {
  bar->SetDefaultText(u"Bereit");
  StatusbarProgressBeginn(u"ignoriert", 0);
  EXPECT_FALSE(bar->HasProgressBar);
  EXPECT_EQ(S(bar->Text()), "");

  StatusbarProgressBeginn(u"Lesen", 200);
  EXPECT_TRUE(bar->HasProgressBar);
  EXPECT_EQ(S(bar->Text()), "Lesen");
  EXPECT_EQ(bar->ProgressBar()->maximum(), 200);
  StatusbarProgressPosition(50);
  EXPECT_EQ(bar->PercentEnd, 25);
  EXPECT_EQ(bar->ProgressBar()->value(), 50);
  StatusbarProgressSchritt(-3);  // negative steps change nothing
  EXPECT_EQ(bar->ProgressPosition(), 50);
  StatusbarProgressPosition(-1);  // advances by one
  EXPECT_EQ(bar->ProgressPosition(), 51);
  StatusbarProgressPosition(300);
  EXPECT_EQ(bar->PercentEnd, 100);

  // A second maximum while the bar runs keeps the bar, only the percentage base changes.
  StatusbarProgressBeginn(u"Weiter", 1000);
  EXPECT_EQ(bar->ProgressBar()->maximum(), 200);
  StatusbarProgressSchritt(100);
  EXPECT_EQ(bar->PercentEnd, 10);

  StatusbarProgressEnde();
  EXPECT_FALSE(bar->HasProgressBar);
  EXPECT_TRUE(bar->ProgressBar()->isHidden());
  EXPECT_EQ(S(bar->Text()), "");
  EXPECT_EQ(S(bar->DefaultText()), "Bereit");
  EXPECT_EQ(log, (std::vector<std::string>{"normal", "25", "26", "100", "10", "none"}));
}

// A loop that names its step in the text, and a nested piece of work with a progress of its
// own at every step: the nested one must neither end the loop's bar nor take its text.
TEST_F(StatusbarFixture, StepTextKeepsItsBarThroughNestedProgress) {
  StatusbarProgressSchrittText(u"Zeile 1 von 10", 10, 0);
  EXPECT_TRUE(bar->HasProgressBar);
  EXPECT_EQ(bar->ProgressBar()->maximum(), 10);
  for (int i = 1; i < 10; ++i) {
    {
      const TStatusbarFortschrittBehalten behalten;
      StatusbarProgressBeginn(u"Lade Adressen...", 3);
      StatusbarProgressSchritt(2);
      StatusbarProgressEnde();
    }
    EXPECT_TRUE(bar->HasProgressBar);
    EXPECT_EQ(bar->ProgressPosition(), i - 1);
    StatusbarProgressSchrittText(u"Zeile " + IntToStr(i + 1) + u" von 10", 10, i);
  }
  EXPECT_EQ(S(bar->Text()), "Zeile 10 von 10");
  EXPECT_EQ(bar->ProgressPosition(), 9);
  StatusbarProgressEnde();
  EXPECT_FALSE(bar->HasProgressBar);
  EXPECT_EQ(S(bar->Text()), "");
}

TEST_F(StatusbarFixture, MarqueePausesAndResumes) {
  StatusbarProgressBeginn(u"Suchen", -1);
  EXPECT_EQ(bar->ProgressBar()->maximum(), 0);  // running by itself
  StatusbarProgressPosition(0);
  EXPECT_EQ(bar->ProgressBar()->maximum(), 100);  // paused
  EXPECT_EQ(bar->ProgressPosition(), -1);
  StatusbarProgressPosition(1);
  EXPECT_EQ(bar->ProgressBar()->maximum(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"indeterminate", "1", "indeterminate"}));
  // The self-drawn block wanders in steps of 5 and is at most 20 wide.
  for (int i = 0; i < 10; ++i) StatusbarProgressPosition(1);
  EXPECT_LE(bar->PercentEnd - bar->PercentStart, 20);
  EXPECT_EQ(bar->PercentEnd % 5, 0);
  for (int i = 0; i < 40; ++i) StatusbarProgressPosition(1);
  EXPECT_GE(bar->PercentStart, 0);
  EXPECT_LE(bar->PercentEnd, 100);
  StatusbarProgressEnde();
}

TEST(ProgressStatusbar, WithoutParentNoTaskbarCalls) {
  std::vector<std::string> log;
  TProgressStatusbar bar;
  bar.SetTaskbar(std::make_unique<RecordingTaskbar>(log));
  bar.SetProgressMaximum(10);
  bar.SetProgressPosition(5);
  bar.SetProgressMaximum(0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(bar.PercentEnd, 0);
}

// Each round of message handling finds this object's event waiting again and pays for it,
// as a list view does that lays out all its rows anew after rows were added.
class TTeureRunde : public QObject {
 public:
  int iRunden = 0;
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    ++iRunden;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    return true;
  }
};

TEST(ProgressStatusbar, StepsLetMessagesThroughNowAndThenNotAtEveryStep) {
  PlatformGuiInit();  // as the programs start: messages are handled through the event loop
  TTeureRunde runde;
  QCoreApplication::postEvent(&runde, new QEvent(QEvent::User));
  StatusbarProgressBeginn(u"Lesen", 1000);
  EXPECT_GT(runde.iRunden, 0);
  // Many quick steps: a round at every step would make the loop quadratic in what the
  // rounds have to lay out.
  const int iVorher = runde.iRunden;
  for (int i = 0; i < 2000; ++i) StatusbarProgressSchritt(i);
  EXPECT_LT(runde.iRunden - iVorher, 20);
  // The same for steps that name themselves in the text.
  const int iText = runde.iRunden;
  for (int i = 0; i < 2000; ++i) StatusbarProgressSchrittText(u"Zeile " + IntToStr(i + 1), 2000, i);
  EXPECT_LT(runde.iRunden - iText, 20);
  // Steps that take their time still keep the window responsive.
  const int iMitte = runde.iRunden;
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    StatusbarProgressPosition(i);
  }
  EXPECT_GE(runde.iRunden - iMitte, 3);
  StatusbarProgressEnde();
}

}  // namespace
