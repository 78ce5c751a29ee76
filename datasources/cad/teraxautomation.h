// The automation interface of the CAD application TERAX and the machinery through which the
// program finds a running CAD: the application object ITERAX with its outgoing events, the
// element enumerator, the running-object table, the registry of running instances of an
// application class and the class factories that start a new one.
//
// Interfaces are reference counted through std::shared_ptr; a cast to another interface of
// the same object (std::dynamic_pointer_cast) stands for asking the object for it. Every
// method reports a failure by raising EOleSysError, as the automation wrapper turns a failed
// call into an exception. Texts are wide (UTF-16); flags are plain Booleans.
//
// The CAD's events arrive on the thread that made the call that caused them; the program
// makes every call on its GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/exceptions.h"
#include "platform/ustring.h"

// ---- Errors --------------------------------------------------------------------------------

// Result codes of the automation machinery.
inline constexpr std::int32_t cE_FAIL = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t cE_NOTIMPL = static_cast<std::int32_t>(0x80004001u);
inline constexpr std::int32_t cE_NOINTERFACE = static_cast<std::int32_t>(0x80004002u);
inline constexpr std::int32_t cE_INVALIDARG = static_cast<std::int32_t>(0x80070057u);
inline constexpr std::int32_t cMK_E_UNAVAILABLE = static_cast<std::int32_t>(0x800401E3u);
inline constexpr std::int32_t cREGDB_E_CLASSNOTREG = static_cast<std::int32_t>(0x80040154u);
inline constexpr std::int32_t cCO_E_OBJNOTCONNECTED = static_cast<std::int32_t>(0x800401FDu);

// A failed automation call: the result code with the system's text for it.
class EOleSysError : public Exception {
 public:
  // With an empty message the system's text of the code is taken.
  explicit EOleSysError(std::int32_t iErrorCode, const UString& sMessage = UString());
  std::int32_t ErrorCode() const noexcept { return iErrorCode_; }

 private:
  std::int32_t iErrorCode_;
};

// The system's text of a result code ("Unbekannter Fehler" for the ones it does not know).
UString OleSysErrorMessage(std::int32_t iErrorCode);

// ---- Interfaces ----------------------------------------------------------------------------

// The base of every automation interface.
class IDispatch {
 public:
  virtual ~IDispatch() = default;
};

// The CAD's element enumerator (InterfaceGet "ITERAXElementEnumerator").
class ITERAXElementEnumerator : public IDispatch {
 public:
  // The object type to enumerate, for example "moxtBasis:AX_Flurstueck".
  virtual void ElementtypeSet(const UString& Elementtype) = 0;
  // Starts a search with the mask XML (empty: every object of the type); Found tells
  // whether at least one object matches.
  virtual void SearchStart(const UString& Maske, bool& Found) = 0;
  // The next object: its name, its object XML and Delivered True; Delivered False once the
  // search has run out. Param is left empty by the program.
  virtual void SearchNext(UString& Name, const UString& Param, UString& Value, bool& Delivered) = 0;
  virtual void SearchEnd() = 0;
};

inline constexpr char16_t cITERAXElementEnumerator[] = u"ITERAXElementEnumerator";

// The CAD's application object.
class ITERAX : public IDispatch {
 public:
  virtual void Init() = 0;
  virtual void InformationGet(const UString& Name, UString& Value) = 0;
  virtual void InformationSet(const UString& Name, const UString& Value) = 0;
  virtual void BringToTop() = 0;
  virtual void Clientname(const UString& Name) = 0;
  virtual void ClientMessage(const UString& Clientname, const UString& Msg, const UString& Param) = 0;
  virtual void MenuAdd(const UString& Msg, const UString& MenuTitle, const UString& MenuName, const UString& Hint,
                       bool ProjectDepended) = 0;
  virtual void MenuRemove(const UString& Msg) = 0;
  virtual void ProjectOpen(const UString& Project) = 0;
  virtual void ProjectClose() = 0;
  virtual void HistoryHeader(const UString& Text, bool Bold, bool Warn) = 0;
  virtual void HistoryMessage(const UString& Text, bool Bold, bool Warn) = 0;
  virtual void BatchDialog(const UString& Batch) = 0;
  virtual void BatchExecute(const UString& Batch, bool Wait) = 0;
  virtual void BatchTrial(const UString& Batch, const UString& Param, bool Wait) = 0;
  virtual void CADServer(bool Active, const UString& Actions) = 0;
  virtual void Notification(const UString& Elementtypes) = 0;
  virtual bool ElementGet(const UString& Elementtype, const UString& Name, const UString& Param, UString& Value) = 0;
  // A further interface of the CAD by name; nullptr when the CAD has none of that name.
  virtual std::shared_ptr<IDispatch> InterfaceGet(const UString& Name) = 0;
  virtual void ClientQuestion(const UString& Clientname, const UString& Msg, const UString& Param,
                              UString& Result) = 0;
  virtual bool ElementSet(const UString& Elementtype, const UString& Name, const UString& Value) = 0;
  virtual std::shared_ptr<IDispatch> CoClassGet(const UString& Name) = 0;
  virtual bool ElementSearch(const UString& Objectregister, const UString& Name, UString& Value) = 0;
  virtual bool ElementDirectSet(const UString& Elementtype, const UString& Name, const UString& Value) = 0;
  virtual void ProgramNotification(bool State) = 0;
  virtual bool ElementDifferenceSet(const UString& Elementtype, const UString& Name, const UString& Value) = 0;
  virtual void ProjectNew(const UString& Project, const UString& Template) = 0;
  virtual bool ElementExists(const UString& Elementtype, const UString& Name, const UString& Param) = 0;
  virtual bool BatchDialogEdit(UString& Batch) = 0;
};

// The CAD's outgoing events (dispatch identifiers 201 to 211 in this order).
class ITERAXEvents {
 public:
  virtual ~ITERAXEvents() = default;
  virtual void OnShutdown() = 0;
  virtual void OnClientMessage(const UString& Name, const UString& Msg, const UString& Param) = 0;
  virtual void OnProjectChanged(int Change) = 0;
  virtual void OnReserve(bool Reserve) = 0;
  virtual void OnCADSelection(const UString& Elementtype, const UString& Params, const UString& Information,
                              bool KeepFocus, UString& Result) = 0;
  virtual void OnCADShow(const UString& Elementtype, const UString& Params) = 0;
  virtual void OnNotificationChange(const UString& Elementtype, const UString& Param) = 0;
  virtual void OnNotificationRename(const UString& Elementtype, const UString& NameOld, const UString& NameNew) = 0;
  virtual void OnNotificationDelete(const UString& Elementtype, const UString& Param, bool Complete) = 0;
  virtual void OnClientQuestion(const UString& Name, const UString& Msg, const UString& Param, UString& Result) = 0;
  virtual void OnProgramNotification(const UString& Batch, bool Trial) = 0;
};

// The connection point of an object that raises ITERAXEvents.
class ITERAXEventSource {
 public:
  virtual ~ITERAXEventSource() = default;
  // The sink receives the events until Unadvise with the returned cookie.
  virtual int Advise(std::shared_ptr<ITERAXEvents> obSink) = 0;
  virtual void Unadvise(int iCookie) = 0;
};

// What a running CAD registers in the running-object table: it hands out the application
// object.
class ITERAXRunningObject : public IDispatch {
 public:
  virtual std::shared_ptr<ITERAX> ApplicationGet() = 0;
};

// ---- Running-object table ------------------------------------------------------------------

// One entry of the running-object table as the enumeration gives it.
class IMoniker {
 public:
  virtual ~IMoniker() = default;
  virtual UString GetDisplayName() const = 0;
  // The registered object; raises EOleSysError (MK_E_UNAVAILABLE) when it has been revoked
  // since the enumeration.
  virtual std::shared_ptr<IDispatch> BindToObject() const = 0;
};

// The process's table of running objects, each under a display name. Thread-safe.
class TRunningObjectTable {
 public:
  // Registers the object under the name; the cookie revokes it.
  int Register(const UString& sDisplayName, std::shared_ptr<IDispatch> obObject);
  void Revoke(int iCookie);
  // Monikers of the registered objects in the order of registration.
  std::vector<std::shared_ptr<IMoniker>> EnumRunning() const;
  // The object of a cookie; nullptr once revoked.
  std::shared_ptr<IDispatch> ObjectGet(int iCookie) const;

 private:
  struct Entry {
    int iCookie;
    UString sDisplayName;
    std::shared_ptr<IDispatch> obObject;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  int iNextCookie_ = 1;
};

TRunningObjectTable& GetRunningObjectTable();

// ---- Application classes -------------------------------------------------------------------

// The CAD's application class.
inline constexpr char16_t cTERAXApplicationKlasse[] = u"TERAX.Application";

// The running instance of a class that answers the active-object lookup.
int ActiveObjectRegister(const UString& sKlasse, std::shared_ptr<IDispatch> obObject);
void ActiveObjectRevoke(int iCookie);
// Raises EOleSysError (MK_E_UNAVAILABLE) when no instance of the class is registered.
std::shared_ptr<IDispatch> ActiveObjectGet(const UString& sKlasse);

// The factory that starts a new instance of a class.
using TClassFactory = std::function<std::shared_ptr<IDispatch>()>;
int ClassFactoryRegister(const UString& sKlasse, TClassFactory pfFactory);
void ClassFactoryRevoke(int iCookie);
// A new instance; raises EOleSysError (REGDB_E_CLASSNOTREG) when the class has no factory,
// and lets the factory's own errors through.
std::shared_ptr<IDispatch> ComObjectCreate(const UString& sKlasse);

// ---- Command line --------------------------------------------------------------------------

// The program's command-line parameters after the program name (ParamStr(1) onwards): the
// process's own, unless CommandLineParametersSet has replaced them.
std::vector<UString> CommandLineParameters();
// Replaces the parameters that CommandLineParameters gives (for a host that starts the
// program's parts in-process); Reset returns to the process's own.
void CommandLineParametersSet(const std::vector<UString>& asParameter);
void CommandLineParametersReset();
