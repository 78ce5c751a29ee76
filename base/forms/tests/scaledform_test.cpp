/*
 * Tests density scaling, bringing a window to the front, and a synchronised pipe server running
 * under the Qt event loop. QtEnvironment creates one QApplication before the first test and
 * deletes it after the last. Each pipe test builds a TScaledForm first, so hand-over calls reach
 * the GUI thread. Those tests then stop the event loop either by a queued quit or by a five-second
 * timer that fails the test.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "base/forms/qvtscaledform.h"
#include "base/qvtnamedpipe.h"
#include "platform/dispatch.h"
#include "platform/gui/guiplatform.h"

namespace {

class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // Qt requires argc and argv to stay valid for the QApplication's whole lifetime, so they are
    // static rather than locals of SetUp.
    static int argc = 1;
    static char name[] = "scaledform_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};

// Registering during static initialisation makes gtest run SetUp before any test body, so every
// test finds a QApplication.
[[maybe_unused]] testing::Environment* const gQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The process id in the name keeps concurrent runs of this binary from opening the same pipe.
UString UniqueName(const char* what) {
  return Utf8ToUString("qvtformtest-" + std::to_string(getpid()) + "-" + what);
}

}  // namespace

TEST(ScaledForm, ScalesToTheScreenDensity) {
  const int dpi = ScreenPixelsPerInch();
  ASSERT_GT(dpi, 0);
  // Here the form density is 96, so the expected value is 96 * dpi / 96, which is dpi.
  EXPECT_EQ(ScaleByScreenDPI(96), dpi);
  TScaledForm form;
  EXPECT_EQ(form.PixelsPerInch(), 96);
  form.SetPixelsPerInch(dpi);
  EXPECT_EQ(form.ScaleDimension(37), 37);
  form.SetPixelsPerInch(dpi * 2);  // designed on a denser screen: half the size, halves rounded up
  // 37 * dpi / (2 * dpi) is 18.5. It rounds to 19, and -18.5 rounds to -19, so halves round away
  // from zero in both signs.
  EXPECT_EQ(form.ScaleDimension(37), 19);
  EXPECT_EQ(form.ScaleDimension(-37), -19);
  form.SetPixelsPerInch(0);  // ignored
  EXPECT_EQ(form.PixelsPerInch(), dpi * 2);
}

TEST(ScaledForm, ForegroundForceIsBestEffort) {
  EXPECT_FALSE(ForegroundForce(nullptr));
  TScaledForm form;
  // A form that has not been shown yet is not visible, so ForegroundForce returns false.
  EXPECT_FALSE(ForegroundForce(&form));  // hidden
  form.show();
  form.showMinimized();
  // ForegroundForce finds the form minimised, so it restores it with showNormal before raising it.
  EXPECT_TRUE(ForegroundForce(&form));
  EXPECT_FALSE(form.isMinimized());
}

// A synchronised pipe server inside the Qt event loop: requests of a client thread are
// answered on the GUI thread, and a client on the GUI thread gets its reply while Qt
// events go on being handled.
TEST(ScaledForm, SynchronisedPipeServerInTheEventLoop) {
  TScaledForm form;  // ties the hand-over to the event loop
  const UString name = UniqueName("sync");
  std::thread::id handlerThread;
  TQVTNamedPipeServer server;
  server.SetPipeName(name);
  server.SetReceiveSyncronized(true);
  // The handler echoes the request into the reply and records the thread that ran it.
  server.SetOnReceive([&](TQVTNamedPipeServer*, const void* d, Cardinal l, void* r, Cardinal, Cardinal& rl) {
    handlerThread = std::this_thread::get_id();
    std::memcpy(r, d, l);
    rl = l;
  });
  ASSERT_TRUE(server.Open());

  std::string threadReply;
  // The client blocks in Transaction until the GUI thread runs the handler. It then queues quit so
  // that exec returns 0.
  std::thread worker([&] {
    TQVTNamedPipeClient client;
    client.SetPipeName(name);
    char buf[64];
    Cardinal got = 0;
    if (client.Connect() && client.Transaction(true, "vom Thread", 10, buf, sizeof buf, got)) {
      threadReply.assign(buf, got);
    }
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  // If the handshake hangs, this timer ends the loop with code 1 and the EXPECT below fails
  // instead of blocking.
  QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  worker.join();
  EXPECT_EQ(threadReply, "vom Thread");
  // The handler ran on the test's own thread, which is the thread running exec.
  EXPECT_EQ(handlerThread, std::this_thread::get_id());

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(1);
  // Now the client sits on the GUI thread itself. The handler pumps MessageProcessOne until the 1
  // ms ticker has fired five times, with a 2 s limit, so the ticks count proves that timers kept
  // running during the synchronised call.
  server.SetOnReceive([&](TQVTNamedPipeServer*, const void*, Cardinal, void* r, Cardinal, Cardinal& rl) {
    const auto start = Clock::now();
    while (ticks < 5 && MsSince(start) < 2000) MessageProcessOne();  // timers run meanwhile
    std::memcpy(r, "ok", 2);
    rl = 2;
  });
  TQVTNamedPipeClient client;
  client.SetPipeName(name);
  ASSERT_TRUE(client.Connect());
  char buf[16];
  Cardinal got = 0;
  EXPECT_TRUE(client.Transaction(true, "x", 1, buf, sizeof buf, got));
  EXPECT_EQ(std::string(buf, got), "ok");
  EXPECT_GE(ticks, 5);
}

TEST(ScaledForm, CloseWhileASynchronisedRequestWaits) {
  TScaledForm form;
  const UString name = UniqueName("close");
  TQVTNamedPipeServer server;
  server.SetPipeName(name);
  server.SetReceiveSyncronized(true);
  // This handler only has to exist; the request is meant to be withdrawn by Close before the
  // handler runs.
  server.SetOnReceive([](TQVTNamedPipeServer*, const void*, Cardinal, void*, Cardinal, Cardinal& rl) { rl = 0; });
  ASSERT_TRUE(server.Open());
  std::atomic<int> outcome{-1};
  std::thread worker([&] {
    TQVTNamedPipeClient client;
    client.SetPipeName(name);
    char buf[16];
    Cardinal got = 0;
    // Outcome 1 means the transaction succeeded, 0 means it failed, and 2 means the client could
    // not connect.
    outcome = client.Connect() ? (client.Transaction(false, "x", 1, buf, sizeof buf, got) ? 1 : 0) : 2;
  });
  // The GUI thread is busy while the request arrives; then it closes the server.
  pollfd pending{DispatchWaitFd(), POLLIN, 0};
  // Readability of the dispatch descriptor shows that the request has been handed to the GUI
  // thread. No events are processed here, so it stays pending.
  ASSERT_EQ(poll(&pending, 1, 5000), 1);
  const auto start = Clock::now();
  EXPECT_TRUE(server.Close());
  // Close must return promptly even though a synchronised request is still waiting for the GUI
  // thread.
  EXPECT_LT(MsSince(start), 1000);
  worker.join();
  // The waiting client sees its transaction fail rather than hang.
  EXPECT_EQ(outcome, 0);
  QCoreApplication::processEvents();  // the withdrawn call left nothing to run
}
