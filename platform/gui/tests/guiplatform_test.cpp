/*
 * Tests the Qt binding of the dispatch layer and the German dialog texts against one QApplication,
 * which a global gtest environment creates before the first test and deletes after the last. The
 * dispatch tests run the real event loop through QCoreApplication::exec and arm a five-second
 * timer that exits with code 1, so a hang shows up as a failed expectation instead of a stuck run.
 * Worker calls must arrive on the test's own thread, and a wait loop built on DispatchProcessOne
 * must keep serving timers after quit has been requested.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/dispatch.h"
#include "platform/gui/guiplatform.h"

namespace {

class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // Static, because QApplication keeps referring to argc and argv for its whole life, which
    // lasts beyond SetUp.
    static int argc = 1;
    static char name[] = "guiplatform_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    // Comes after the QApplication exists, as PlatformGuiInit requires.
    PlatformGuiInit();
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};

[[maybe_unused]] testing::Environment* const gQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

TEST(GuiDispatch, WorkerCallsRunInTheEventLoop) {
  std::thread::id ranOn;
  std::atomic<bool> result{false};
  std::thread worker([&] {
    result = DispatchSynchronize([&] { ranOn = std::this_thread::get_id(); });
    // The quit also goes through the hand-over, so exec returns 0 only when the worker's posted
    // calls reach the event loop.
    DispatchSynchronize([] { QCoreApplication::quit(); });
  });
  QTimer guard;
  // Without delivery of the worker's calls, this timer ends exec with 1, and the expectation below
  // reports it.
  guard.singleShot(5000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // exec ran on this thread, which PlatformGuiInit made the main thread.
  EXPECT_TRUE(DispatchIsMainThread());
}

TEST(GuiDispatch, WaitLoopHandlesEventsAndLeavesQuitPending) {
  bool timerFired = false;
  bool waitFinished = false;
  QTimer::singleShot(0, [&] {
    // A wait on the GUI thread built on DispatchProcessOne, while the program is asked
    // to quit: the wait goes on, the main loop ends after it.
    QCoreApplication::quit();
    // exec is blocked inside this handler, so only DispatchProcessOne below can let this 30 ms
    // timer fire.
    QTimer::singleShot(30, [&] { timerFired = true; });
    const auto start = std::chrono::steady_clock::now();
    while (!timerFired && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
      // When no event was pending, the loop sleeps for 1 ms instead of spinning.
      if (!DispatchProcessOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waitFinished = true;
  });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
  // The quit requested inside the handler takes effect only once the handler returns, giving 0;
  // the guard would give 1.
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_TRUE(timerFired);
  EXPECT_TRUE(waitFinished);
}

TEST(GuiDispatch, ScreenDensity) { EXPECT_GT(ScreenPixelsPerInch(), 0); }

TEST(GermanQtTexts, StandardButtonsSpeakGerman) {
  ASSERT_TRUE(GermanQtTextsInstall()) << "Qt's German translations (qt6-translations-l10n) are missing";
  QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')).toStdString(), "Abbrechen");
  EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')).toStdString(), "Ja");
  EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove(QLatin1Char('&')).toStdString(), "Nein");
}
