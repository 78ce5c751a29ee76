#include "helpviewer/app/signalende.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int aiSignalSocket[2] = {-1, -1};
volatile std::sig_atomic_t siSignalArrived = 0;

void SignalArrived(int) {
  const int iSavedErrno = errno;
  siSignalArrived = 1;
  const char c = 1;
  (void)!::write(aiSignalSocket[1], &c, 1);
  errno = iSavedErrno;
}

// On the GUI thread, inside whichever event loop runs: a modal dialog's or the main loop.
void EndNow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    if (dialog && dialog->isVisible() && dialog->isModal()) dialog->reject();
  }
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  // Every loop returns now, the nested ones of the dialogs as well as the main loop, and a
  // loop started later by a dialog returns at once.
  QCoreApplication::exit(0);
}

}  // namespace

bool SignalEndInstall() {
  if (aiSignalSocket[0] >= 0) return true;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, aiSignalSocket) != 0) return false;
  auto* notifier = new QSocketNotifier(aiSignalSocket[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char buffer[16];
    while (::read(aiSignalSocket[0], buffer, sizeof buffer) > 0) {
    }
    EndNow();
  });
  struct sigaction sa {};
  sa.sa_handler = SignalArrived;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
  return true;
}

bool SignalEndRequested() { return siSignalArrived != 0; }
