#include "platform/gui/guiplatform.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <mutex>

#include "platform/dispatch.h"

namespace {

std::mutex gHookLock;
QPointer<QCoreApplication> gHookedApp;  // guarded by gHookLock

void WakeGuiLoop() {
  std::lock_guard<std::mutex> g(gHookLock);
  if (gHookedApp.isNull()) return;
  // Posting is thread-safe; the call runs in the GUI thread's event loop, or in the next
  // DispatchProcessOne of a wait on that thread.
  QMetaObject::invokeMethod(
      gHookedApp.data(),
      [] {
        while (DispatchRunOne()) {
        }
      },
      Qt::QueuedConnection);
}

bool ProcessGuiEvents() {
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(QThread::currentThread());
  return d != nullptr && d->processEvents(QEventLoop::AllEvents);
}

}  // namespace

void PlatformGuiInit() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) return;
  {
    std::lock_guard<std::mutex> g(gHookLock);
    if (gHookedApp.data() == app) return;
    gHookedApp = app;
  }
  DispatchSetMainThread();
  DispatchSetWakeHook(WakeGuiLoop);
  DispatchSetMessageHook(ProcessGuiEvents);
  QObject::connect(app, &QObject::destroyed, [] {
    {
      std::lock_guard<std::mutex> g(gHookLock);
      gHookedApp = nullptr;
    }
    DispatchSetWakeHook({});
    DispatchSetMessageHook({});
  });
  // Calls posted before the hooks were in place.
  WakeGuiLoop();
}

int ScreenPixelsPerInch() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return 96;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? qRound(screen->logicalDotsPerInch()) : 96;
}
