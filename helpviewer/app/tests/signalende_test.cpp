// Ending by a signal inside the process: a modal dialog that waits is closed and its loop
// returns, and a signal that comes before any loop runs ends the next one at once.
#include "helpviewer/app/signalende.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <csignal>

#include "components/tests/qtapp.h"

TEST(SignalEnd, ClosesTheWaitingDialogAndEndsTheLoopsStartedLater) {
  ASSERT_TRUE(SignalEndInstall());
  EXPECT_FALSE(SignalEndRequested());

  // The open dialog of the start-up waits for a file when the signal comes.
  QFileDialog dialog(nullptr, "Hilfedatei laden");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  QTimer::singleShot(100, [] { std::raise(SIGTERM); });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(SignalEndRequested());

  // A signal while no loop runs: known at once, and the main loop ends as soon as it starts
  // (with 0, not by the guard's 1).
  std::raise(SIGINT);
  EXPECT_TRUE(SignalEndRequested());
  QTimer::singleShot(3000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QApplication::exec(), 0);
}
