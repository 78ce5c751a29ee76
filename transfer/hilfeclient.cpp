/*
 * Sends help requests to a separate viewer process over a named pipe and starts that viewer when
 * no server answers. The pipe name is built from the host and session. Anzeige first tries one
 * send without waiting, then starts the viewer and sends again with connection retries.
 * HilfeSenden packs version, help file and keyword into one message block and sends it again only
 * while the viewer rejects it. Waits let GUI events run, so ApplicationHelp blocks re-entry with a
 * static flag.
 */
#include "transfer/hilfeclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <thread>
#include <vector>

#include "base/qvtenvironment.h"
#include "base/qvtmessageblock.h"
#include "base/qvtnamedpipe.h"
#include "platform/environ.h"
#include "platform/process.h"
#include "platform/rtl.h"
#include "platform/streams.h"

namespace {

constexpr Cardinal cAnfragePuffer = 10240;
constexpr Cardinal cAntwortPuffer = 512;
constexpr int cSendungenMax = 3;
// 40 retries at 250 ms give the roughly ten seconds of waiting the header promises.
constexpr int cVerbindungsversucheMax = 40;  // after the first, 250 ms apart
constexpr std::size_t cComputernameMax = 15;

// Waits while the window goes on answering: the GUI thread processes its events meanwhile,
// so that waiting for the viewer never freezes the program.
void Pause(int ms) {
  // Without an application object, or off the application's thread, the wait is a plain sleep.
  if (QCoreApplication::instance() == nullptr || QCoreApplication::instance()->thread() != QThread::currentThread()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    // processEvents is limited to the remaining time; the sleep of at most 10 ms keeps the loop
    // from spinning. For example, with ms=250 and 245 elapsed, it sleeps only 5 ms.
    QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(ms - t.elapsed()));
    if (t.elapsed() < ms) std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(10, ms - t.elapsed())));
  }
}

}  // namespace

UString HilfePipeName(const UString& sComputername, const UString& sSitzung) {
  UString sName = u"QVTHILFE";
  const UString sComputer = Trim(sComputername);
  if (!sComputer.empty()) sName += u"-C" + FileNameClean(sComputer, UString());
  const UString sSession = Trim(sSitzung);
  // With an empty computer name and the session "console", the name stays just "QVTHILFE".
  if (!sSession.empty() && !AnsiSameText(sSession, u"Console")) sName += u"-S" + FileNameClean(sSession, UString());
  return sName;
}

UString HilfePipeName() {
  UString sSitzung;
  EnvironmentGet(u"SESSIONNAME", sSitzung);
  // A host name shorter than 15 characters is kept whole by substr.
  return HilfePipeName(EnvironHostName().substr(0, cComputernameMax), sSitzung);
}

TQVTHilfe::TQVTHilfe() { TProgrammverwaltung::Programmdatei(cHilfeProgramm, sAnwendung); }

bool TQVTHilfe::Anzeige(const UString& sThema) {
  if (sHilfedatei.empty()) return false;
  bool oResult = HilfeSenden(false, sThema);
  // Any failed first send, whether it got no connection or no confirmation, leads to a start
  // attempt and a waiting send.
  if (!oResult && HilfeStarten()) oResult = HilfeSenden(true, sThema);
  return oResult;
}

bool TQVTHilfe::HilfeStarten() {
  if (sAnwendung.empty() || !FileExists(sAnwendung)) return false;
  // The help file and the keyword follow over the pipe; "-p" keeps the viewer hidden
  // until a request comes.
  return ProcessStart(sAnwendung, {u"-p"});
}

bool TQVTHilfe::HilfeSenden(bool oWarten, const UString& sThema) {
  TQVTNamedPipeClient client;
  client.SetPipeName(HilfePipeName());
  // Without oWarten there is this single attempt, so a viewer that is not listening fails at once.
  client.Connect();
  if (oWarten) {
    // The viewer just started: give it time to open its server.
    for (int i = 0; i < cVerbindungsversucheMax && !client.Connected(); ++i) {
      Pause(250);
      client.Connect();
    }
  }
  if (!client.Connected()) return false;

  TQVTMessageBlockWrite anfrage(nullptr, cAnfragePuffer, cHilfeMsgThema);
  // The fields follow the order the protocol gives: version, help file, keyword.
  anfrage.StringSet(RawBytes("1.0"));
  anfrage.StringSet(sHilfedatei);
  anfrage.StringSet(sThema);
  bool oResult = false;
  if (anfrage.DataValid()) {
    std::vector<Byte> antwort(cAntwortPuffer);
    for (int iSendung = 0; iSendung < cSendungenMax; ++iSendung) {
      Cardinal uiAntwortID = 0;
      Cardinal uiEmpfangen = 0;
      // The reply id stays 0 when the transaction fails or returns no bytes, so an empty reply
      // counts as none.
      if (client.Transaction(true, anfrage.Data(), anfrage.Length(), antwort.data(), cAntwortPuffer, uiEmpfangen) &&
          uiEmpfangen > 0) {
        TQVTMessageBlockRead leser(antwort.data(), uiEmpfangen, false);
        uiAntwortID = leser.Msg();
      }
      // No reply also ends the loop below, because 0 is not 1001, but only after a 250 ms pause
      // that lets events through.
      if (uiAntwortID == 0) {
        for (int i = 0; i < 5; ++i) Pause(50);
      }
      oResult = uiAntwortID == cHilfeMsgErledigt;
      // Only a rejection repeats the send. Three rejections in a row leave the result False.
      if (uiAntwortID != cHilfeMsgAbgelehnt) break;
    }
  }
  client.Disconnect();
  return oResult;
}

bool ApplicationHelp(Word Command, const char16_t* Data, bool& CallHelp, bool oInstallationTERAX) {
  CallHelp = false;
  if (Command != HELP_COMMAND || Data == nullptr) return true;
  // The wait for the viewer lets events through: a second request meanwhile is dropped.
  static bool oLaeuft = false;
  // A request arriving while an earlier one still waits for the viewer is ignored.
  if (oLaeuft) return true;
  oLaeuft = true;
  // The destructor clears the flag on every return below, including the early ones.
  struct TEnde {
    ~TEnde() { oLaeuft = false; }
  } ende;
  const UString sThema = Trim(UString(Data));
  if (sThema.empty()) return true;
  UString sHilfedatei;
  const bool oGefunden = oInstallationTERAX
                             ? TProgrammverwaltung::Datendatei(u"..\\Hilfe\\Eignerbruecke.zpx", sHilfedatei, true)
                             : TProgrammverwaltung::Programmdatei(u"Eignerbruecke.zpx", sHilfedatei);
  if (!oGefunden) return true;
  TQVTHilfe hilfe;
  hilfe.SetHilfedatei(sHilfedatei);
  hilfe.Anzeige(sThema);  // an unreachable viewer shows nothing
  return true;
}
