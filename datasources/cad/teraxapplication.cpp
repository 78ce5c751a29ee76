/*
 * Wraps the CAD's application interface. Connect or ConnectTo obtains an ITERAX, Attach stores it
 * and advises a TEventSink on the same object's event source, and every forwarded method goes
 * through GetDefaultInterface, which connects on demand. The sink keeps a raw pointer back to the
 * wrapper and passes each event to the matching OnX handler when one is set. FIntf, FEventSource,
 * FEventSink and FEventCookie change together: Attach sets them, while Disconnect or a failed
 * Attach clears them.
 */
#include "datasources/cad/teraxapplication.h"

// Receives the CAD's events for one wrapper. The wrapper cuts the link when it detaches,
// so a CAD that still holds the sink reaches nothing afterwards.
class TTERAXApplication::TEventSink : public ITERAXEvents {
 public:
  // The pointer does not own the wrapper. It stays valid only because the wrapper's Disconnect
  // calls Detach before the wrapper goes away.
  explicit TEventSink(TTERAXApplication* obServer) : obServer_(obServer) {}
  // The CAD may keep its shared_ptr to the sink after Unadvise or after the wrapper is destroyed,
  // so the link is cut here rather than relying on the sink's lifetime.
  void Detach() { obServer_ = nullptr; }

  void OnShutdown() override {
    // Every event checks the link first and then the handler. An unset handler silently drops the
    // event.
    if (obServer_ && obServer_->OnShutdown) obServer_->OnShutdown(obServer_);
  }
  void OnClientMessage(const UString& Name, const UString& Msg, const UString& Param) override {
    if (obServer_ && obServer_->OnClientMessage) obServer_->OnClientMessage(obServer_, Name, Msg, Param);
  }
  void OnProjectChanged(int Change) override {
    if (obServer_ && obServer_->OnProjectChanged) obServer_->OnProjectChanged(obServer_, Change);
  }
  void OnReserve(bool Reserve) override {
    if (obServer_ && obServer_->OnReserve) obServer_->OnReserve(obServer_, Reserve);
  }
  void OnCADSelection(const UString& Elementtype, const UString& Params, const UString& Information, bool KeepFocus,
                      UString& Result) override {
    // Result is an out parameter. Without a handler it goes back to the CAD as the CAD passed it
    // in.
    if (obServer_ && obServer_->OnCADSelection)
      obServer_->OnCADSelection(obServer_, Elementtype, Params, Information, KeepFocus, Result);
  }
  void OnCADShow(const UString& Elementtype, const UString& Params) override {
    if (obServer_ && obServer_->OnCADShow) obServer_->OnCADShow(obServer_, Elementtype, Params);
  }
  void OnNotificationChange(const UString& Elementtype, const UString& Param) override {
    if (obServer_ && obServer_->OnNotificationChange) obServer_->OnNotificationChange(obServer_, Elementtype, Param);
  }
  void OnNotificationRename(const UString& Elementtype, const UString& NameOld, const UString& NameNew) override {
    if (obServer_ && obServer_->OnNotificationRename)
      obServer_->OnNotificationRename(obServer_, Elementtype, NameOld, NameNew);
  }
  void OnNotificationDelete(const UString& Elementtype, const UString& Param, bool Complete) override {
    if (obServer_ && obServer_->OnNotificationDelete)
      obServer_->OnNotificationDelete(obServer_, Elementtype, Param, Complete);
  }
  void OnClientQuestion(const UString& Name, const UString& Msg, const UString& Param, UString& Result) override {
    // As with OnCADSelection, Result stays untouched when no handler is set.
    if (obServer_ && obServer_->OnClientQuestion) obServer_->OnClientQuestion(obServer_, Name, Msg, Param, Result);
  }
  void OnProgramNotification(const UString& Batch, bool Trial) override {
    if (obServer_ && obServer_->OnProgramNotification) obServer_->OnProgramNotification(obServer_, Batch, Trial);
  }

 private:
  TTERAXApplication* obServer_;
};

TTERAXApplication::TTERAXApplication(TObject* AOwner) : FOwner(AOwner) {}

// Inside a destructor a virtual call cannot reach a derived override anyway. The qualification
// makes it plain that this class's Disconnect runs.
TTERAXApplication::~TTERAXApplication() { TTERAXApplication::Disconnect(); }

void TTERAXApplication::Connect() {
  // An existing connection is kept even if ConnectKind has changed since; call Disconnect first to
  // reconnect another way.
  if (FIntf != nullptr) return;
  std::shared_ptr<IDispatch> punk;
  switch (ConnectKind) {
    case ckRunningInstance:
      punk = ActiveObjectGet(cTERAXApplicationKlasse);
      break;
    case ckNewInstance:
      punk = ComObjectCreate(cTERAXApplicationKlasse);
      break;
    case ckRunningOrNew:
      // Only EOleSysError from the lookup, such as MK_E_UNAVAILABLE when no instance is
      // registered, falls back to creating one. Any other exception propagates.
      try {
        punk = ActiveObjectGet(cTERAXApplicationKlasse);
      } catch (const EOleSysError&) {
        punk = ComObjectCreate(cTERAXApplicationKlasse);
      }
      break;
    case ckAttachToInterface:
      // FIntf stays null here, so a later GetDefaultInterface raises CO_E_OBJNOTCONNECTED.
      return;
  }
  std::shared_ptr<ITERAX> intf = std::dynamic_pointer_cast<ITERAX>(punk);
  // An object that does not implement ITERAX is rejected before anything is stored.
  if (intf == nullptr) throw EOleSysError(cE_NOINTERFACE);
  Attach(std::move(intf));
}

void TTERAXApplication::ConnectTo(std::shared_ptr<ITERAX> svrIntf) {
  // Disconnect runs even for a null argument, so ConnectTo(nullptr) simply leaves the wrapper
  // unconnected.
  Disconnect();
  if (svrIntf != nullptr) Attach(std::move(svrIntf));
}

void TTERAXApplication::Attach(std::shared_ptr<ITERAX> intf) {
  // FIntf must be set first because ConnectEvents finds the event source by casting FIntf.
  FIntf = std::move(intf);
  try {
    ConnectEvents();
  } catch (...) {
    // A CAD that refuses the events is not half connected.
    DisconnectEvents();
    FIntf.reset();
    throw;
  }
}

void TTERAXApplication::Disconnect() {
  // This makes Disconnect a no-op when unconnected, so the destructor is harmless after a failed
  // Attach.
  if (FIntf == nullptr) return;
  DisconnectEvents();
  FIntf.reset();
}

void TTERAXApplication::ConnectEvents() {
  FEventSource = std::dynamic_pointer_cast<ITERAXEventSource>(FIntf);
  // A CAD without an event source stays connected, with no sink and cookie 0.
  if (FEventSource == nullptr) return;  // a CAD without events
  // A fresh sink per connection means an old, detached sink the CAD still holds can never reach
  // this wrapper again.
  FEventSink = std::make_shared<TEventSink>(this);
  FEventCookie = FEventSource->Advise(FEventSink);
}

void TTERAXApplication::DisconnectEvents() {
  // Detaching before Unadvise means an event arriving while unadvising finds no wrapper.
  if (FEventSink != nullptr) FEventSink->Detach();
  std::shared_ptr<ITERAXEventSource> source = std::move(FEventSource);
  FEventSource.reset();
  FEventSink.reset();
  // The members are cleared before calling into the CAD, so the wrapper holds no event state even
  // if Unadvise throws.
  const int cookie = FEventCookie;
  FEventCookie = 0;
  // The CAD may be gone already; detaching from it must not fail the disconnect.
  if (source != nullptr) {
    try {
      // Only exceptions derived from std::exception are swallowed here; any other still
      // propagates.
      source->Unadvise(cookie);
    } catch (const std::exception&) {
    }
  }
}

ITERAX* TTERAXApplication::GetDefaultInterface() {
  // Connect may throw, and with ckAttachToInterface it returns without connecting, which the next
  // check catches.
  if (FIntf == nullptr) Connect();
  if (FIntf == nullptr) throw EOleSysError(cCO_E_OBJNOTCONNECTED);
  return FIntf.get();
}

// Each forwarded method may connect implicitly through GetDefaultInterface. Errors raised by the
// CAD reach the caller unchanged.
void TTERAXApplication::Init() { GetDefaultInterface()->Init(); }
void TTERAXApplication::InformationGet(const UString& Name, UString& Value) {
  GetDefaultInterface()->InformationGet(Name, Value);
}
void TTERAXApplication::InformationSet(const UString& Name, const UString& Value) {
  GetDefaultInterface()->InformationSet(Name, Value);
}
void TTERAXApplication::BringToTop() { GetDefaultInterface()->BringToTop(); }
void TTERAXApplication::Clientname(const UString& Name) { GetDefaultInterface()->Clientname(Name); }
void TTERAXApplication::ClientMessage(const UString& Clientname, const UString& Msg, const UString& Param) {
  GetDefaultInterface()->ClientMessage(Clientname, Msg, Param);
}
void TTERAXApplication::MenuAdd(const UString& Msg, const UString& MenuTitle, const UString& MenuName,
                                const UString& Hint, bool ProjectDepended) {
  GetDefaultInterface()->MenuAdd(Msg, MenuTitle, MenuName, Hint, ProjectDepended);
}
void TTERAXApplication::MenuRemove(const UString& Msg) { GetDefaultInterface()->MenuRemove(Msg); }
void TTERAXApplication::ProjectOpen(const UString& Project) { GetDefaultInterface()->ProjectOpen(Project); }
void TTERAXApplication::ProjectClose() { GetDefaultInterface()->ProjectClose(); }
void TTERAXApplication::HistoryHeader(const UString& Text, bool Bold, bool Warn) {
  GetDefaultInterface()->HistoryHeader(Text, Bold, Warn);
}
void TTERAXApplication::HistoryMessage(const UString& Text, bool Bold, bool Warn) {
  GetDefaultInterface()->HistoryMessage(Text, Bold, Warn);
}
void TTERAXApplication::BatchDialog(const UString& Batch) { GetDefaultInterface()->BatchDialog(Batch); }
void TTERAXApplication::BatchExecute(const UString& Batch, bool Wait) {
  GetDefaultInterface()->BatchExecute(Batch, Wait);
}
void TTERAXApplication::BatchTrial(const UString& Batch, const UString& Param, bool Wait) {
  GetDefaultInterface()->BatchTrial(Batch, Param, Wait);
}
void TTERAXApplication::CADServer(bool Active, const UString& Actions) {
  GetDefaultInterface()->CADServer(Active, Actions);
}
void TTERAXApplication::Notification(const UString& Elementtypes) {
  GetDefaultInterface()->Notification(Elementtypes);
}
bool TTERAXApplication::ElementGet(const UString& Elementtype, const UString& Name, const UString& Param,
                                   UString& Value) {
  return GetDefaultInterface()->ElementGet(Elementtype, Name, Param, Value);
}
std::shared_ptr<IDispatch> TTERAXApplication::InterfaceGet(const UString& Name) {
  return GetDefaultInterface()->InterfaceGet(Name);
}
void TTERAXApplication::ClientQuestion(const UString& Clientname, const UString& Msg, const UString& Param,
                                       UString& Result) {
  GetDefaultInterface()->ClientQuestion(Clientname, Msg, Param, Result);
}
bool TTERAXApplication::ElementSet(const UString& Elementtype, const UString& Name, const UString& Value) {
  return GetDefaultInterface()->ElementSet(Elementtype, Name, Value);
}
std::shared_ptr<IDispatch> TTERAXApplication::CoClassGet(const UString& Name) {
  return GetDefaultInterface()->CoClassGet(Name);
}
bool TTERAXApplication::ElementSearch(const UString& Objectregister, const UString& Name, UString& Value) {
  return GetDefaultInterface()->ElementSearch(Objectregister, Name, Value);
}
bool TTERAXApplication::ElementDirectSet(const UString& Elementtype, const UString& Name, const UString& Value) {
  return GetDefaultInterface()->ElementDirectSet(Elementtype, Name, Value);
}
void TTERAXApplication::ProgramNotification(bool State) { GetDefaultInterface()->ProgramNotification(State); }
bool TTERAXApplication::ElementDifferenceSet(const UString& Elementtype, const UString& Name,
                                             const UString& Value) {
  return GetDefaultInterface()->ElementDifferenceSet(Elementtype, Name, Value);
}
void TTERAXApplication::ProjectNew(const UString& Project, const UString& Template) {
  GetDefaultInterface()->ProjectNew(Project, Template);
}
bool TTERAXApplication::ElementExists(const UString& Elementtype, const UString& Name, const UString& Param) {
  return GetDefaultInterface()->ElementExists(Elementtype, Name, Param);
}
// Batch is in-out, and the CAD's result is passed straight through.
bool TTERAXApplication::BatchDialogEdit(UString& Batch) { return GetDefaultInterface()->BatchDialogEdit(Batch); }
