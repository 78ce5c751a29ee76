// The automation client of the CAD's application object: holds the ITERAX interface of a
// running CAD, forwards the calls to it and turns the CAD's events into OnX handlers.
// It never connects by itself on creation; Connect (or the first call that needs the
// interface) does.
#pragma once

#include <functional>
#include <memory>

#include "datasources/cad/teraxautomation.h"
#include "platform/classes.h"

// How Connect reaches the CAD.
enum TConnectKind {
  ckRunningOrNew,      // the running instance, else a new one
  ckNewInstance,       // always a new instance
  ckRunningInstance,   // only the running instance
  ckAttachToInterface  // only through ConnectTo
};

class TTERAXApplication : public TObject {
 public:
  using TClientMessageEvent =
      std::function<void(TObject* Sender, const UString& Name, const UString& Msg, const UString& Param)>;
  using TProjectChangedEvent = std::function<void(TObject* Sender, int Change)>;
  using TReserveEvent = std::function<void(TObject* Sender, bool Reserve)>;
  using TCADSelectionEvent = std::function<void(TObject* Sender, const UString& Elementtype, const UString& Params,
                                                const UString& Information, bool KeepFocus, UString& Result)>;
  using TCADShowEvent = std::function<void(TObject* Sender, const UString& Elementtype, const UString& Params)>;
  using TNotificationChangeEvent =
      std::function<void(TObject* Sender, const UString& Elementtype, const UString& Param)>;
  using TNotificationRenameEvent = std::function<void(TObject* Sender, const UString& Elementtype,
                                                      const UString& NameOld, const UString& NameNew)>;
  using TNotificationDeleteEvent =
      std::function<void(TObject* Sender, const UString& Elementtype, const UString& Param, bool Complete)>;
  using TClientQuestionEvent = std::function<void(TObject* Sender, const UString& Name, const UString& Msg,
                                                  const UString& Param, UString& Result)>;
  using TProgramNotificationEvent = std::function<void(TObject* Sender, const UString& Batch, bool Trial)>;

  // AOwner is kept for the owner's bookkeeping only; the wrapper is not connected.
  explicit TTERAXApplication(TObject* AOwner = nullptr);
  ~TTERAXApplication() override;
  TTERAXApplication(const TTERAXApplication&) = delete;
  TTERAXApplication& operator=(const TTERAXApplication&) = delete;

  // Connects by ConnectKind and attaches to the CAD's events; nothing when connected
  // already. Raises EOleSysError when the CAD cannot be reached.
  virtual void Connect();
  // Attaches to an interface handed over, events included; a previous one is released.
  // When the CAD refuses the events the wrapper stays unconnected and the error is raised.
  void ConnectTo(std::shared_ptr<ITERAX> svrIntf);
  // Detaches from the events and releases the interface.
  virtual void Disconnect();

  // The interface; an unconnected wrapper first calls Connect. Raises EOleSysError
  // (CO_E_OBJNOTCONNECTED) when it is still unconnected afterwards.
  ITERAX* GetDefaultInterface();
  // The interface as it is, without connecting; nullptr while unconnected.
  const std::shared_ptr<ITERAX>& Intf() const { return FIntf; }

  TConnectKind ConnectKind = ckRunningOrNew;
  TObject* Owner() const { return FOwner; }

  // ---- forwarded methods (each needs the interface, see GetDefaultInterface) ----
  void Init();
  void InformationGet(const UString& Name, UString& Value);
  void InformationSet(const UString& Name, const UString& Value);
  void BringToTop();
  void Clientname(const UString& Name);
  void ClientMessage(const UString& Clientname, const UString& Msg, const UString& Param);
  void MenuAdd(const UString& Msg, const UString& MenuTitle, const UString& MenuName, const UString& Hint,
               bool ProjectDepended);
  void MenuRemove(const UString& Msg);
  void ProjectOpen(const UString& Project);
  void ProjectClose();
  void HistoryHeader(const UString& Text, bool Bold, bool Warn);
  void HistoryMessage(const UString& Text, bool Bold, bool Warn);
  void BatchDialog(const UString& Batch);
  void BatchExecute(const UString& Batch, bool Wait);
  void BatchTrial(const UString& Batch, const UString& Param, bool Wait);
  void CADServer(bool Active, const UString& Actions);
  void Notification(const UString& Elementtypes);
  bool ElementGet(const UString& Elementtype, const UString& Name, const UString& Param, UString& Value);
  std::shared_ptr<IDispatch> InterfaceGet(const UString& Name);
  void ClientQuestion(const UString& Clientname, const UString& Msg, const UString& Param, UString& Result);
  bool ElementSet(const UString& Elementtype, const UString& Name, const UString& Value);
  std::shared_ptr<IDispatch> CoClassGet(const UString& Name);
  bool ElementSearch(const UString& Objectregister, const UString& Name, UString& Value);
  bool ElementDirectSet(const UString& Elementtype, const UString& Name, const UString& Value);
  void ProgramNotification(bool State);
  bool ElementDifferenceSet(const UString& Elementtype, const UString& Name, const UString& Value);
  void ProjectNew(const UString& Project, const UString& Template);
  bool ElementExists(const UString& Elementtype, const UString& Name, const UString& Param);
  bool BatchDialogEdit(UString& Batch);

  // ---- events (called with this wrapper as Sender when set) ----
  TNotifyEvent OnShutdown;
  TClientMessageEvent OnClientMessage;
  TProjectChangedEvent OnProjectChanged;
  TReserveEvent OnReserve;
  TCADSelectionEvent OnCADSelection;
  TCADShowEvent OnCADShow;
  TNotificationChangeEvent OnNotificationChange;
  TNotificationRenameEvent OnNotificationRename;
  TNotificationDeleteEvent OnNotificationDelete;
  TClientQuestionEvent OnClientQuestion;
  TProgramNotificationEvent OnProgramNotification;

 private:
  class TEventSink;
  void Attach(std::shared_ptr<ITERAX> intf);
  void ConnectEvents();
  void DisconnectEvents();

  TObject* FOwner;
  std::shared_ptr<ITERAX> FIntf;
  std::shared_ptr<TEventSink> FEventSink;
  std::shared_ptr<ITERAXEventSource> FEventSource;  // where the sink is advised
  int FEventCookie = 0;
};
