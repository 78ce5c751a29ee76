#include "platform/gui/guiplatform.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTranslator>
#include <mutex>

#include "platform/dispatch.h"

namespace {

bool gProgrammEndet = false;  // GUI thread only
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

bool GermanQtTextsInstall() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  // "qt_de" gathers the German catalogues of every Qt module; "qtbase_de" alone suffices
  // where the meta catalogue is missing.
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* name : {"qt_de", "qtbase_de"}) {
    auto* translator = new QTranslator(app);
    if (translator->load(QString::fromLatin1(name), folder) && QCoreApplication::installTranslator(translator))
      return true;
    delete translator;
  }
  return false;
}

void ProgrammEndeSetzen(bool oEndet) { gProgrammEndet = oEndet; }

bool ProgrammEndet() { return gProgrammEndet; }
