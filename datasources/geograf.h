// The connection to the CAD GEOgraf over its interface protocol.
//
// Two message-mode pipes: the client pipe "MGGI_<job>" to GEOgraf, on which the program
// sends requests that GEOgraf answers at once, and a call-back pipe, whose name GEOgraf
// gives, on which a pipe server of the program receives GEOgraf's own messages (element
// records, results of selections, notifications). The receive handler `Empfangen` runs
// on that server's thread; the events of messages 10, 15, 17 and 37 are handed to the
// main thread synchronously while ThreadSynchronized() is set, all others run on the
// server thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/qvtansistringlist.h"
#include "base/qvtnamedpipe.h"
#include "datasources/bundland.h"
#include "datasources/geografrecords.h"
#include "platform/pipes.h"
#include "platform/ustring.h"

// What GEOgraf is doing for the program (flags of Status()).
enum TGGOliStatusTyp : unsigned {
  ggostInTransfer = 1,
  ggostInSelection = 2,
  ggostSelectArea = 4,
  ggostMenge = 8,
};

// Message ids of the protocol.
constexpr Cardinal cGGMsgVerbindung = 1;
constexpr Cardinal cGGMsgRueckrufPipe = 3;
constexpr Cardinal cGGMsgRueckrufPipeAktiv = 4;
constexpr Cardinal cGGMsgVersion = 5;
constexpr Cardinal cGGMsgFenster = 6;
constexpr Cardinal cGGMsgAuftrag = 7;
constexpr Cardinal cGGMsgAuftragLock = 8;
constexpr Cardinal cGGMsgUILocked = 10;
constexpr Cardinal cGGMsgEmbedded = 13;
constexpr Cardinal cGGMsgHostAnfrage = 15;
constexpr Cardinal cGGMsgSelectionFocus = 16;
constexpr Cardinal cGGMsgSelectionFocusInfo = 17;
constexpr Cardinal cGGMsgBeenden = 21;
constexpr Cardinal cGGMsgLoadStateDone = 0x25;
constexpr Cardinal cGGMsgExportASCII = 0x39;
constexpr Cardinal cGGMsgKlick = 0x1100;
constexpr Cardinal cGGMsgInfo = 0x1101;
constexpr Cardinal cGGMsgAttribut = 0x1102;
constexpr Cardinal cGGMsgElementinfo = 0x1103;
constexpr Cardinal cGGMsgMassenbearbeitung = 0x1201;
constexpr Cardinal cGGMsgInsertRequest = 0x1202;
constexpr Cardinal cGGMsgInsert = 0x1203;
constexpr Cardinal cGGMsgUpdateRequest = 0x1204;
constexpr Cardinal cGGMsgUpdate = 0x1205;
constexpr Cardinal cGGMsgDeleteRequest = 0x1206;
constexpr Cardinal cGGMsgDelete = 0x1207;
constexpr Cardinal cGGMsgDeleteDone = 0x1208;
constexpr Cardinal cGGMsgRenamePunktRequest = 0x1209;
constexpr Cardinal cGGMsgResetPunktFail = 0x2008;
constexpr Cardinal cGGMsgEnumPunkt = 0x200C;
constexpr Cardinal cGGMsgAuswahlObjekt = 0x8000;
constexpr Cardinal cGGMsgWerkzeug = 0xA000;
constexpr Cardinal cGGMsgOLIMakro = 0xA001;
constexpr Cardinal cGGMsgJobXML = 0xA002;
constexpr Cardinal cGGMsgTrafoBefore = 0xA003;
constexpr Cardinal cGGMsgTrafoDo = 0xA004;
constexpr Cardinal cGGMsgTrafoAfter = 0xA005;
constexpr Cardinal cGGMsgPlotvariablendatei = 0xA006;
constexpr Cardinal cGGMsgSetView = 0xA007;
constexpr Cardinal cGGMsgImportBefore = 0xA008;
// GEOgraf is busy: the request is to be sent again. Also the reply to a malformed block.
constexpr Cardinal cGGMsgBusy = 0xFFFFFFFFu;
// The protocol version the program speaks.
constexpr Cardinal cGGProtokollVersion = 26;

// GEOgraf's calculation parameters.
struct TGGRechenparameter {
  bool oValid = false;
  Bundesland BL = blUnknown;
  std::int32_t iProjektion = 0;
  std::int32_t iErdradius = 0;
  std::int32_t iReduktion = 0;
  Extended eRechtswert = 0;
  Extended eMaszstab = 1.0L;
  Extended eHoehe = 0;
  void Init() { *this = TGGRechenparameter(); }
};

// What the connection needs of the desktop around GEOgraf. The default one knows no
// mapping from GEOgraf's window handle to a process and brings no window to the front;
// a GUI layer that knows more installs its own (TGGOLI2::SetUmgebung).
class IGGOLIUmgebung {
 public:
  virtual ~IGGOLIUmgebung() = default;
  // The process that owns GEOgraf's window; 0 when it cannot be told.
  virtual Cardinal ProzessIdVonFenster(TGGWindowHandle hWindow) = 0;
  // True while the process runs.
  virtual bool ProzessLaeuft(Cardinal uiProzessId) = 0;
  // Ends the process at once.
  virtual void ProzessBeenden(Cardinal uiProzessId) = 0;
  // Brings GEOgraf's window to the front.
  virtual void FensterVordergrund(TGGWindowHandle hWindow) = 0;
  // Brings the program's main window to the front.
  virtual void HauptfensterVordergrund() = 0;
};

// A host application into which GEOgraf is embedded (message 15). This program has none.
class IGGOLIEmbedding {
 public:
  virtual ~IGGOLIEmbedding() = default;
  virtual void HostAnfrage() = 0;
};

// Events that hand over a record: the handler may take the record (leaving nil); the
// dispatcher frees whatever the reference still holds afterwards.
template <class T>
using TGGOliElementEvent = std::function<void(std::unique_ptr<T>& obElement)>;
template <class T>
using TGGOliElementRequestEvent = std::function<bool(std::unique_ptr<T>& obElement)>;
template <class T>
using TGGOliElementAttributEvent =
    std::function<bool(std::unique_ptr<T>& obElement, const RawBytes& sName, RawBytes& sWert)>;

class TGGOLI2 : public TObject {
 public:
  TGGOLI2();
  ~TGGOLI2() override;
  TGGOLI2(const TGGOLI2&) = delete;
  TGGOLI2& operator=(const TGGOLI2&) = delete;

  // The client pipe's name for a job: "MGGI_" and the job name without its extension,
  // every character other than an ASCII letter or digit or one of ÄÖÜßäöü made "_".
  static UString PipenameBilden(const UString& sGEOgrafAuftrag);

  // Opens the client pipe of the job and performs the handshake. False when GEOgraf does
  // not listen, speaks another protocol version, or does not connect to the call-back pipe.
  bool ClientConnect(const UString& sGEOgrafAuftrag);
  // Ends the conversation: releases the job lock and, with oClose, asks GEOgraf to close and
  // waits up to two minutes for its process to end before ending it.
  void ClientEnd(bool oClose);
  // True while a transfer runs; otherwise whether GEOgraf echoes message 7.
  bool CheckConnection();
  // The call-back server is open and the client pipe works.
  bool Connected() const;

  // ---- Sending ---------------------------------------------------------------------------
  // oApplicationProcessMessages: the main thread handles its messages while waiting.
  // A request is tried up to five times while GEOgraf answers "busy" (4294967295).

  // True when GEOgraf echoed the request's id; False when it stayed busy five times.
  bool Senden(const TMessageBlockWrite& obMsg, bool oApplicationProcessMessages);
  bool SendenLeer(Cardinal uiMsg, bool oApplicationProcessMessages);
  // As Senden, but the reply comes back, positioned at its first field; nil on failure.
  bool Anfrage(const TMessageBlockWrite& obMsg, std::unique_ptr<TMessageBlockRead>& obReply,
               bool oApplicationProcessMessages);
  bool AnfrageLeer(Cardinal uiMsg, std::unique_ptr<TMessageBlockRead>& obReply, bool oApplicationProcessMessages);
  // Sends a request that GEOgraf accepts at once (Boolean True) and answers later on the
  // call-back pipe with a message of the request's id; waits for that answer. uiCollectMsg
  // 0 collects only the answer. True when the answer came; obAnswer is a copy of it when it
  // carries fields. One such request at a time.
  bool AnfrageMitRueckmeldung(const TMessageBlockWrite& obMsg, std::unique_ptr<TMessageBlockRead>& obAnswer,
                              Cardinal uiCollectMsg);

  // ---- Requests --------------------------------------------------------------------------

  // GEOgraf's version from its version text ("10.2 1234"); 0 for what cannot be had.
  void Version(std::int32_t& iMajor, std::int32_t& iMinor, std::int32_t& iBuild);
  // Starts or ends the focus of a selection in GEOgraf (nothing during AuswahlObjekt).
  void SelectionFocus(bool oSelection);
  // Locks or releases GEOgraf's job.
  void AuftragLock(bool oState);
  // Lets the user pick one object in GEOgraf; nil when the selection was ended or failed,
  // or when GEOgraf's interface is locked or another selection runs.
  std::unique_ptr<TGGOLI2_Objekt> AuswahlObjekt(const RawBytes& sUserInfo, const RawBytes& sFilterArten,
                                                const RawBytes& sFilterEbenen);

  // ---- State -----------------------------------------------------------------------------

  void StatusReset();
  unsigned Status() const { return FStatus; }
  bool ThreadSynchronized() const { return oThreadSynchronized; }
  void SetThreadSynchronized(bool value) { oThreadSynchronized = value; }
  // GEOgraf's version numbers; asked for when not known yet.
  std::int32_t VersionMajor();
  std::int32_t VersionMinor();
  std::int32_t Build();
  bool Embedded() const { return oEmbedded; }
  bool AuftragAktiv() const { return oAuftragAktiv; }
  bool UILocked() const { return oUILocked; }
  bool OLILocked() const { return oOLILocked; }
  bool ClientPipeAktiv() const { return oClientPipeAktiv; }
  bool LoadStateDone() const { return oLoadStateDone; }
  bool DLLOK() const { return oDLLOK; }
  TGGWindowHandle GEOgrafWindow() const { return FGEOgrafWindow; }
  const TGGRechenparameter& Rechenparameter() const { return tRechenparameter; }
  const UString& GGPfad() const { return sGGPfad; }
  const std::vector<UString>& GGDateinamen() const { return asGGDateinamen; }
  // The pipes, for a look at their names and state.
  const TQVTNamedPipeClient& Client() const { return *obClient; }
  const TQVTNamedPipeServer& Server() const { return *obServer; }

  // The desktop functions in use; nil installs the default.
  void SetUmgebung(std::unique_ptr<IGGOLIUmgebung> value);
  void SetEmbeddingInterface(IGGOLIEmbedding* value) { IEmbeddingInterface = value; }

  // The receive handler of the call-back pipe (its server's thread).
  void Empfangen(const void* pReceiveData, Cardinal uiDataLength, void* pReplyData, Cardinal uiBufferLen,
                 Cardinal& uiReplyLen);

  // ---- Events (none is assigned by the program itself) -----------------------------------

  std::function<void(bool oLocked)> OnUILocked;
  std::function<void(bool oStart)> OnSelectionFocus;
  std::function<void(const RawBytes& sName, bool oState)> OnSetView;
  std::function<void(std::int32_t iID, bool oAktiv)> OnWerkzeug;
  TGGOliElementEvent<TGGOLI2_Punkt> OnKlickPunkt;
  TGGOliElementEvent<TGGOLI2_Linie> OnKlickLinie;
  TGGOliElementEvent<TGGOLI2_Text> OnKlickText;
  TGGOliElementEvent<TGGOLI2_Objekt> OnKlickObjekt;
  TGGOliElementEvent<TGGOLI2_Punkt> OnInfoPunkt;
  TGGOliElementEvent<TGGOLI2_Linie> OnInfoLinie;
  TGGOliElementEvent<TGGOLI2_Text> OnInfoText;
  TGGOliElementEvent<TGGOLI2_Objekt> OnInfoObjekt;
  TGGOliElementEvent<TGGOLI2_Punkt> OnElementinfoPunkt;
  TGGOliElementEvent<TGGOLI2_Linie> OnElementinfoLinie;
  TGGOliElementEvent<TGGOLI2_Text> OnElementinfoText;
  TGGOliElementEvent<TGGOLI2_Objekt> OnElementinfoObjekt;
  TGGOliElementRequestEvent<TGGOLI2_Punkt> OnElementPunktInsertRequest;
  TGGOliElementEvent<TGGOLI2_Punkt> OnElementPunktInsert;
  TGGOliElementRequestEvent<TGGOLI2_Linie> OnElementLinieInsertRequest;
  TGGOliElementEvent<TGGOLI2_Linie> OnElementLinieInsert;
  TGGOliElementRequestEvent<TGGOLI2_Text> OnElementTextInsertRequest;
  TGGOliElementEvent<TGGOLI2_Text> OnElementTextInsert;
  TGGOliElementRequestEvent<TGGOLI2_Objekt> OnElementObjektInsertRequest;
  TGGOliElementEvent<TGGOLI2_Objekt> OnElementObjektInsert;
  TGGOliElementRequestEvent<TGGOLI2_Punkt> OnElementPunktUpdateRequest;
  TGGOliElementEvent<TGGOLI2_Punkt> OnElementPunktUpdate;
  TGGOliElementRequestEvent<TGGOLI2_Linie> OnElementLinieUpdateRequest;
  TGGOliElementEvent<TGGOLI2_Linie> OnElementLinieUpdate;
  TGGOliElementRequestEvent<TGGOLI2_Text> OnElementTextUpdateRequest;
  TGGOliElementEvent<TGGOLI2_Text> OnElementTextUpdate;
  TGGOliElementRequestEvent<TGGOLI2_Objekt> OnElementObjektUpdateRequest;
  TGGOliElementEvent<TGGOLI2_Objekt> OnElementObjektUpdate;
  TGGOliElementRequestEvent<TGGOLI2_Punkt> OnElementPunktDeleteRequest;
  TGGOliElementEvent<TGGOLI2_Punkt> OnElementPunktDelete;
  TGGOliElementEvent<TGGOLI2_Punkt> OnElementPunktDeleteDone;
  TGGOliElementRequestEvent<TGGOLI2_Linie> OnElementLinieDeleteRequest;
  TGGOliElementEvent<TGGOLI2_Linie> OnElementLinieDelete;
  TGGOliElementEvent<TGGOLI2_Linie> OnElementLinieDeleteDone;
  TGGOliElementRequestEvent<TGGOLI2_Text> OnElementTextDeleteRequest;
  TGGOliElementEvent<TGGOLI2_Text> OnElementTextDelete;
  TGGOliElementEvent<TGGOLI2_Text> OnElementTextDeleteDone;
  TGGOliElementRequestEvent<TGGOLI2_Objekt> OnElementObjektDeleteRequest;
  TGGOliElementEvent<TGGOLI2_Objekt> OnElementObjektDelete;
  TGGOliElementEvent<TGGOLI2_Objekt> OnElementObjektDeleteDone;
  TGGOliElementAttributEvent<TGGOLI2_Punkt> OnElementPunktAttribut;
  TGGOliElementAttributEvent<TGGOLI2_Linie> OnElementLinieAttribut;
  TGGOliElementAttributEvent<TGGOLI2_Text> OnElementTextAttribut;
  TGGOliElementAttributEvent<TGGOLI2_Objekt> OnElementObjektAttribut;
  std::function<void(bool oStatus)> OnElementMassenbearbeitung;
  std::function<bool(Cardinal ID, const RawBytes& sKennzeichenAlt, bool oKennzeichenEindeutigAlt,
                     const RawBytes& sKennzeichenNeu, bool oKennzeichenEindeutigNeu)>
      OnRenamePunktRequest;
  TGGOliElementEvent<TGGOLI2_Punkt> OnEnumPunkt;
  TGGOliElementEvent<TGGOLI2_Punkt> OnResetPunktFail;
  std::function<bool(const RawBytes& sXML, bool oTrial)> OnJobXML;
  std::function<bool(const RawBytes& sSystemDavor, const RawBytes& sSystemDanach, RawBytes& sFragetext)>
      OnTrafoBefore;
  std::function<void()> OnTrafoDo;
  std::function<void()> OnTrafoAfter;
  std::function<bool(const RawBytes& sMakro)> OnOLIMakro;
  std::function<bool(UString& sDatei)> OnPlotvariablendatei;
  std::function<void(const UString& sProgramm, const UString& sTemplate)> OnLoadStateDone;
  std::function<bool(const RawBytes& sFormat, RawBytes& sHinweistext)> OnImportBefore;

 private:
  bool Verbindungsaufbau();
  // Closes the call-back server; a hand-over to the main thread that is still pending is
  // withdrawn first, so that closing never waits for the main thread.
  void ServerSchliessen();
  // Runs fn on the main thread (waiting for it) while oThreadSynchronized, else at once.
  void Hauptthread(const std::function<void()>& fn);
  // The main thread handles its pending messages; nothing on other threads.
  static void ApplicationProcessMessages();
  void ReceiveListLeeren();

  // Handlers of the call-back messages; each reads its fields and appends its reply fields.
  void ElementEmpfangen(Cardinal uiMsg, TMessageBlockRead& obMsg, TMessageBlockWrite& obReply);
  void AttributEmpfangen(TMessageBlockRead& obMsg, TMessageBlockWrite& obReply);
  void JobXMLEmpfangen(TMessageBlockRead& obMsg, TMessageBlockWrite& obReply);
  void RenamePunktEmpfangen(TMessageBlockRead& obMsg, TMessageBlockWrite& obReply);
  void ListeEmpfangen(TMessageBlockRead& obMsg);

  std::atomic<bool> oThreadSynchronized{true};
  UString sGGPfad;
  std::vector<UString> asGGDateinamen;
  unsigned FStatus = 0;
  std::int32_t iVersionMajor = 0;
  std::int32_t iVersionMinor = 0;
  std::int32_t iBuild = 0;
  std::atomic<bool> oEmbedded{false};
  std::unique_ptr<TQVTNamedPipeClient> obClient;
  std::unique_ptr<TQVTNamedPipeServer> obServer;
  bool oDLLOK = false;
  std::atomic<bool> oAuftragAktiv{false};
  std::atomic<bool> oClientPipeAktiv{false};
  std::atomic<bool> oUILocked{false};
  std::atomic<bool> oOLILocked{false};
  std::atomic<bool> oLoadStateDone{false};
  // Shared with the server thread under lockReceiveList.
  std::mutex lockReceiveList;
  Cardinal uiReceiveToListMsg = 0;
  Cardinal uiReceiveToListEndMsg = 0;
  std::vector<std::unique_ptr<TMessageBlockRead>> obReceiveList;
  // Set when the end message of AnfrageMitRueckmeldung arrived; reset by hand.
  TPipeEvent hEventReceiveList;
  TAnsiStringList* obExportASCIIList = nullptr;  // not owned; none in this program
  std::unique_ptr<TAnsiStringList> obJobXMLList;  // server thread only
  IGGOLIEmbedding* IEmbeddingInterface = nullptr;
  TGGRechenparameter tRechenparameter;
  std::atomic<TGGWindowHandle> FGEOgrafWindow{0};
  std::unique_ptr<IGGOLIUmgebung> obUmgebung;
  // Withdraws pending hand-overs to the main thread while the server closes.
  std::atomic<bool> oServerStop{false};
};
