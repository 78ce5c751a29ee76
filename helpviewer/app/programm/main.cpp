// MOXTHilfe: the help viewer. One viewer runs per user session: a second start hands its
// help file and page to the running one over its pipe and ends.
#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include "base/qvtnamedpipe.h"
#include "helpviewer/app/hilfefenster.h"
#include "helpviewer/app/signalende.h"
#include "helpviewer/helprequest.h"
#include "platform/gui/guiplatform.h"
#include "platform/rtl.h"
#include "platform/gui/qtext.h"

namespace {

// True when a running viewer took the command line.
bool HandOver(const UString& sPipeName, const QStringList& args) {
  TQVTNamedPipeClient client;
  client.SetPipeName(sPipeName);
  if (!client.Connect()) return false;
  UString sFile, sPage;
  if (!args.isEmpty() && args[0] != "-p") {
    sFile = FromQ(QFileInfo(QString::fromStdU16String(std::u16string(Unquote(FromQ(args[0]))))).absoluteFilePath());
    if (args.size() >= 2) sPage = Unquote(FromQ(args[1]));
  }
  Byte request[4096];
  Byte reply[64];
  Cardinal replyLen = 0;
  const Cardinal len = HelpOpenPageBlock(request, sizeof request, sFile, sPage);
  // A start with "-p" only needs to know that a viewer runs.
  if (len == 0) return true;
  client.Transaction(false, request, len, reply, sizeof reply, replyLen);
  client.Disconnect();
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("MOXTHilfe");
  GermanQtTextsInstall();
  // Requests on the pipe are handled by the GUI loop.
  PlatformGuiInit();
  QStringList args = QApplication::arguments();
  args.removeFirst();
  const UString sPipeName = HelpPipeName();
  if (HandOver(sPipeName, args)) return 0;

  // A kill or the end of the session closes the viewer as closing its window would, so the
  // window's temporary files and its pipe go with it; also while a start-up box is open.
  SignalEndInstall();
  TMoxtHilfeMain window;
  const QString sPageLog = qEnvironmentVariable("MOXTHILFE_SEITENPROTOKOLL");
  if (!sPageLog.isEmpty()) {
    QFile log(sPageLog);
    if (log.open(QIODevice::Append | QIODevice::Text))
      log.write("start " + QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    window.SetPageLog(sPageLog);
  }
  if (!window.PipeOpen(sPipeName)) return 1;
  const bool oShow = window.StartUp(args);
  if (window.CloseRequested() || SignalEndRequested()) return 0;
  // The window opens maximized, also when a request shows it later.
  window.setWindowState(window.windowState() | Qt::WindowMaximized);
  if (oShow) window.show();
  return QApplication::exec();
}
