// The connection to GEOgraf: set-up and handshake, sending with retries, requests whose
// answer comes on the call-back pipe, and the end of the conversation.
#include "datasources/geograf.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/dispatch.h"
#include "platform/rtl.h"

namespace {

// Size of the reply buffer for every request, of the call-back server's buffer, and of requests
// that carry fields.
constexpr Cardinal cAnfragePuffer = 10240;  // requests and replies of the protocol
// Requests that consist of the message number alone need only this much.
constexpr Cardinal cLeerPuffer = 256;       // requests without fields
// A request is given up after this many tries while GEOgraf keeps answering busy.
constexpr int cVersuche = 5;

// Zero yields the time slice instead of sleeping; Verbindungsaufbau and ClientEnd use Sleep(0)
// between steps.
void Sleep(int ms) {
  if (ms <= 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

// No window handle of GEOgraf maps to a process on these desktops; processes are POSIX ones.
class TGGOLIUmgebungStandard : public IGGOLIUmgebung {
 public:
  // Returning 0 makes ClientEnd skip both the wait for GEOgraf to exit and the forced end.
  Cardinal ProzessIdVonFenster(TGGWindowHandle) override { return 0; }
  bool ProzessLaeuft(Cardinal uiProzessId) override {
    // Ids 0 and 1 are refused, since kill with 0 addresses the caller's own process group and 1 is
    // init. Signal 0 only tests whether the process exists; EPERM means it exists but may not be
    // signalled.
    if (uiProzessId <= 1) return false;
    return kill(static_cast<pid_t>(uiProzessId), 0) == 0 || errno == EPERM;
  }
  void ProzessBeenden(Cardinal uiProzessId) override {
    if (uiProzessId > 1) kill(static_cast<pid_t>(uiProzessId), SIGKILL);
  }
  void FensterVordergrund(TGGWindowHandle) override {}
  void HauptfensterVordergrund() override {}
};

// Allows ASCII letters, digits, the German umlauts and sharp s. Every other character, spaces and
// path separators included, is replaced in PipenameBilden.
bool PipenameZeichenErlaubt(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) return true;
  switch (c) {
    case u'\u00C4':  // Ä
    case u'\u00D6':  // Ö
    case u'\u00DC':  // Ü
    case u'\u00DF':  // ß
    case u'\u00E4':  // ä
    case u'\u00F6':  // ö
    case u'\u00FC':  // ü
      return true;
    default:
      return false;
  }
}

}  // namespace

TGGOLI2::TGGOLI2()
    : asGGDateinamen{u"ggwin.exe"},
      obClient(std::make_unique<TQVTNamedPipeClient>()),
      obServer(std::make_unique<TQVTNamedPipeServer>()),
      obUmgebung(std::make_unique<TGGOLIUmgebungStandard>()) {
  StatusReset();
  obServer->SetBufferSize(cAnfragePuffer);
  obServer->SetOnReceive([this](TQVTNamedPipeServer*, const void* pReceiveData, Cardinal uiDataLength,
                                void* pReplyData, Cardinal uiBufferLen, Cardinal& uiReplyLen) {
    Empfangen(pReceiveData, uiDataLength, pReplyData, uiBufferLen, uiReplyLen);
  });
}

TGGOLI2::~TGGOLI2() {
  ServerSchliessen();
  obServer.reset();
  obClient.reset();
  obJobXMLList.reset();
}

void TGGOLI2::SetUmgebung(std::unique_ptr<IGGOLIUmgebung> value) {
  obUmgebung = value ? std::move(value) : std::make_unique<TGGOLIUmgebungStandard>();
}

UString TGGOLI2::PipenameBilden(const UString& sGEOgrafAuftrag) {
  // Example: "Haus 1.ggp" loses its extension and becomes "MGGI_Haus 1", then the space is
  // replaced, giving "MGGI_Haus_1".
  UString sName = u"MGGI_" + ChangeFileExt(sGEOgrafAuftrag, UString());
  for (char16_t& c : sName) {
    if (!PipenameZeichenErlaubt(c)) c = u'_';
  }
  return sName;
}

void TGGOLI2::ApplicationProcessMessages() {
  // Only the main thread runs the message loop; called from another thread this does nothing. On
  // the main thread it handles every waiting message.
  if (!DispatchIsMainThread()) return;
  while (MessageProcessOne()) {
  }
}

void TGGOLI2::ServerSchliessen() {
  // The flag is raised only for the duration of Close. Hauptthread passes its address to
  // DispatchSynchronize.
  oServerStop = true;
  obServer->Close();
  oServerStop = false;
}

void TGGOLI2::Hauptthread(const std::function<void()>& fn) {
  auto run = [&fn] {
    try {
      fn();
    } catch (...) {
      // An event handler's exception has no one to go to on the call-back thread.
    }
  };
  // With oThreadSynchronized set, fn runs on the main thread through DispatchSynchronize;
  // otherwise it runs on the calling thread. In both cases exceptions from fn are swallowed.
  if (oThreadSynchronized) {
    DispatchSynchronize(run, &oServerStop);
  } else {
    run();
  }
}

void TGGOLI2::ReceiveListLeeren() {
  std::lock_guard<std::mutex> g(lockReceiveList);
  obReceiveList.clear();
}

void TGGOLI2::StatusReset() {
  FStatus = 0;
  iVersionMajor = 0;
  iVersionMinor = 0;
  iBuild = 0;
  oEmbedded = false;
  oUILocked = false;
  oOLILocked = false;
  oAuftragAktiv = false;
  oClientPipeAktiv = false;
  // oLoadStateDone starts true, while every other flag starts false.
  oLoadStateDone = true;
  FGEOgrafWindow = 0;
  {
    // The receive fields are changed only under lockReceiveList, as in AnfrageMitRueckmeldung.
    std::lock_guard<std::mutex> g(lockReceiveList);
    uiReceiveToListMsg = 0;
    uiReceiveToListEndMsg = 0;
    obReceiveList.clear();
    hEventReceiveList.Reset();
  }
  obExportASCIIList = nullptr;
}

bool TGGOLI2::Connected() const { return obServer->IsOpen() && obClient->Connected(); }

bool TGGOLI2::ClientConnect(const UString& sGEOgrafAuftrag) {
  // Resetting first drops any state left from an earlier conversation. The pipe name depends only
  // on the job file name; see PipenameBilden.
  StatusReset();
  obClient->SetPipeName(PipenameBilden(sGEOgrafAuftrag));
  if (!obClient->Connect()) return false;
  // oDLLOK records the handshake's outcome, so it is false when Connect worked but the handshake
  // failed.
  oDLLOK = Verbindungsaufbau();
  return oDLLOK;
}

bool TGGOLI2::Verbindungsaufbau() {
  std::unique_ptr<TMessageBlockRead> obReply;

  // 1. The protocol version.
  Cardinal uiVersion = 0;
  Cardinal uiZweite = 0;
  // The first value must equal cGGProtokollVersion exactly and the second must be at least 1. A
  // reply too short to read either value fails the handshake.
  if (!AnfrageLeer(cGGMsgVerbindung, obReply, false) || !obReply->UnsignedIntegerGet(uiVersion) ||
      uiVersion != cGGProtokollVersion || !obReply->UnsignedIntegerGet(uiZweite) || uiZweite < 1) {
    return false;
  }

  // 2. The call-back pipe under the name GEOgraf gives.
  UString sRueckruf;
  if (!AnfrageLeer(cGGMsgRueckrufPipe, obReply, false) || !obReply->StringGet(sRueckruf) || sRueckruf.empty()) {
    return false;
  }
  // Any earlier call-back server is closed before the pipe is opened under the name GEOgraf gave.
  ServerSchliessen();
  obServer->SetPipeName(sRueckruf);
  if (!obServer->Open()) return false;
  // The server is already open before GEOgraf is told its name; these pauses (yield, 50 ms, yield)
  // come in between.
  Sleep(0);
  Sleep(50);
  Sleep(0);
  {
    TMessageBlockWrite obMsg(nullptr, cAnfragePuffer, cGGMsgRueckrufPipeAktiv);
    obMsg.StringSet(sRueckruf);
    bool oAccepted = false;
    // GEOgraf must answer true, or the handshake fails.
    if (!obMsg.DataValid() || !Anfrage(obMsg, obReply, false) || !obReply->BooleanGet(oAccepted) || !oAccepted) {
      return false;
    }
  }

  // 3. GEOgraf reports that it has connected to the call-back pipe.
  for (int i = 0; i < 1000 && !oClientPipeAktiv && obClient->Connected(); ++i) Sleep(1);
  if (!oClientPipeAktiv) return false;

  // 4. GEOgraf's window and state; what is not answered stays as it is.
  TGGWindowHandle hWindow = 0;
  // These four queries are optional; a failed query leaves the value StatusReset set.
  if (AnfrageLeer(cGGMsgFenster, obReply, false) && obReply->HWNDGet(hWindow)) FGEOgrafWindow = hWindow;
  bool oValue = false;
  if (AnfrageLeer(cGGMsgEmbedded, obReply, false) && obReply->BooleanGet(oValue)) oEmbedded = oValue;
  if (AnfrageLeer(cGGMsgAuftrag, obReply, false) && obReply->BooleanGet(oValue)) oAuftragAktiv = oValue;
  if (AnfrageLeer(cGGMsgUILocked, obReply, false) && obReply->BooleanGet(oValue)) {
    oUILocked = oValue;
    // OnUILocked is called here only when GEOgraf reports a locked interface, never with false.
    if (oValue && OnUILocked) OnUILocked(true);
  }
  return true;
}

void TGGOLI2::ClientEnd(bool oClose) {
  ApplicationProcessMessages();
  AuftragLock(false);
  Cardinal uiProzessId = 0;
  if (oClose) {
    // The process id has to be read before StatusReset clears FGEOgrafWindow.
    uiProzessId = obUmgebung->ProzessIdVonFenster(FGEOgrafWindow);
    SendenLeer(cGGMsgBeenden, false);
  }
  StatusReset();
  Sleep(0);
  obClient->Disconnect();
  Sleep(0);
  ServerSchliessen();
  Sleep(0);
  if (oClose && uiProzessId != 0 && obUmgebung->ProzessLaeuft(uiProzessId)) {
    // Up to two minutes for GEOgraf to close, then it is ended.
    bool oLaeuft = true;
    // 1200 rounds of 100 ms make up the two minutes; the message loop keeps running throughout.
    for (int i = 0; i < 1200 && oLaeuft; ++i) {
      Sleep(100);
      ApplicationProcessMessages();
      oLaeuft = obUmgebung->ProzessLaeuft(uiProzessId);
    }
    if (oLaeuft) {
      obUmgebung->ProzessBeenden(uiProzessId);
      Sleep(100);
      ApplicationProcessMessages();
    }
  }
  // A second reset leaves the status cleared after the message handling done during the wait.
  StatusReset();
}

bool TGGOLI2::CheckConnection() {
  // During a transfer the connection counts as alive without sending a request.
  if ((FStatus & ggostInTransfer) != 0) return true;
  return SendenLeer(cGGMsgAuftrag, false);
}

// ---- Sending ---------------------------------------------------------------------------------

bool TGGOLI2::Senden(const TMessageBlockWrite& obMsg, bool oApplicationProcessMessages) {
  if (!obMsg.DataValid()) return false;
  std::vector<Byte> abReply(cAnfragePuffer);
  // Busy replies are retried up to cVersuche times. A failed transaction is retried once, and only
  // while the client is still connected.
  for (int iVersuch = 0; iVersuch < cVersuche; ++iVersuch) {
    Cardinal uiReceived = 0;
    if (obClient->Transaction(oApplicationProcessMessages, obMsg.Data(), obMsg.Length(), abReply.data(),
                              cAnfragePuffer, uiReceived)) {
      // MsgPeek reads only the message number. A reply counts as success only when it repeats the
      // request's number.
      const Cardinal uiMsg = TQVTMessageBlockRead::MsgPeek(abReply.data(), uiReceived);
      if (uiMsg == obMsg.Msg()) return true;
      if (uiMsg == cGGMsgBusy) continue;
      return false;
    }
    // No reply: one more try while the pipe still works.
    if (iVersuch > 0 || !obClient->Connected()) return false;
  }
  return false;  // busy every time: the request did not get through
}

bool TGGOLI2::SendenLeer(Cardinal uiMsg, bool oApplicationProcessMessages) {
  TMessageBlockWrite obMsg(nullptr, cLeerPuffer, uiMsg);
  return Senden(obMsg, oApplicationProcessMessages);
}

bool TGGOLI2::Anfrage(const TMessageBlockWrite& obMsg, std::unique_ptr<TMessageBlockRead>& obReply,
                      bool oApplicationProcessMessages) {
  // obReply is emptied first, so it is nullptr after every failure.
  obReply.reset();
  if (!obMsg.DataValid()) return false;
  for (int iVersuch = 0; iVersuch < cVersuche; ++iVersuch) {
    // A fresh block is used for each try, so a busy reply never ends up in obReply.
    auto obEmpfang = std::make_unique<TMessageBlockRead>(nullptr, cAnfragePuffer, false);
    Cardinal uiReceived = 0;
    if (obClient->Transaction(oApplicationProcessMessages, obMsg.Data(), obMsg.Length(), obEmpfang->Data(),
                              cAnfragePuffer, uiReceived)) {
      // A reply that Init cannot take ends the request at once, with no retry.
      if (!obEmpfang->Init(uiReceived)) return false;
      if (obEmpfang->Msg() == obMsg.Msg()) {
        obReply = std::move(obEmpfang);
        return true;
      }
      if (obEmpfang->Msg() == cGGMsgBusy) continue;
      return false;
    }
    if (iVersuch > 0 || !obClient->Connected()) return false;
  }
  return false;
}

bool TGGOLI2::AnfrageLeer(Cardinal uiMsg, std::unique_ptr<TMessageBlockRead>& obReply,
                          bool oApplicationProcessMessages) {
  TMessageBlockWrite obMsg(nullptr, cLeerPuffer, uiMsg);
  return Anfrage(obMsg, obReply, oApplicationProcessMessages);
}

bool TGGOLI2::AnfrageMitRueckmeldung(const TMessageBlockWrite& obMsg, std::unique_ptr<TMessageBlockRead>& obAnswer,
                                     Cardinal uiCollectMsg) {
  obAnswer.reset();
  // exchange sets the lock and reports whether it was already set, so an overlapping second
  // request fails at once instead of sharing the list.
  if (oOLILocked.exchange(true)) return false;
  const Cardinal uiMsg = obMsg.Msg();
  {
    std::lock_guard<std::mutex> g(lockReceiveList);
    obReceiveList.clear();
    hEventReceiveList.Reset();
    // With uiCollectMsg 0 only the request's own number is collected. Otherwise messages numbered
    // uiCollectMsg are gathered, and uiMsg marks the end.
    uiReceiveToListMsg = uiCollectMsg != 0 ? uiCollectMsg : uiMsg;
    uiReceiveToListEndMsg = uiMsg;
  }

  bool oResult = false;
  std::unique_ptr<TMessageBlockRead> obReply;
  bool oAccepted = false;
  // GEOgraf first accepts the request with a Boolean in the direct reply; the answer itself
  // arrives later on the call-back pipe.
  if (Anfrage(obMsg, obReply, false) && obReply->BooleanGet(oAccepted) && oAccepted) {
    auto angekommen = [&] {
      std::lock_guard<std::mutex> g(lockReceiveList);
      if (obReceiveList.empty()) return false;
      // When collecting, the answer is complete only once the last collected item carries the
      // request's number.
      return uiCollectMsg == 0 || obReceiveList.back()->Msg() == uiMsg;
    };
    // Wait for the answer on the call-back pipe; the main thread keeps its messages going.
    const bool oMain = DispatchIsMainThread();
    while (!angekommen() && obClient->Connected()) {
      pollfd p[2] = {{hEventReceiveList.Fd(), POLLIN, 0}, {DispatchWaitFd(), POLLIN, 0}};
      // Polls 1 ms at a time on the list's event and, on the main thread, also on the dispatcher's
      // queue. A signalled event, or a poll error other than EINTR, ends the wait.
      const int n = poll(p, oMain ? 2 : 1, 1);
      if (n < 0 && errno != EINTR) break;
      if (n > 0 && (p[0].revents & POLLIN) != 0) break;
      if (oMain) {
        while (!angekommen() && MessageProcessOne()) {
        }
      }
    }
    std::lock_guard<std::mutex> g(lockReceiveList);
    // The first item with the request's number makes the result true; its copy becomes obAnswer
    // only when it still has data to read.
    for (const auto& obItem : obReceiveList) {
      if (obItem->Msg() != uiMsg) continue;
      oResult = true;
      auto obCopy = std::make_unique<TMessageBlockRead>(obItem.get());
      if (obCopy->DataAvailable()) obAnswer = std::move(obCopy);
      break;
    }
  }

  obReply.reset();
  {
    std::lock_guard<std::mutex> g(lockReceiveList);
    uiReceiveToListMsg = 0;
    uiReceiveToListEndMsg = 0;
    // When collecting, the list and oOLILocked are left as they are so the caller can read the
    // gathered messages; without collecting, both are released here.
    if (uiCollectMsg == 0) obReceiveList.clear();
  }
  if (uiCollectMsg == 0) oOLILocked = false;
  return oResult;
}
