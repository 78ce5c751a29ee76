/*
 * Implements the process-wide lookup machinery: a running-object table whose monikers resolve
 * their cookie only when bound, per-class registries of active objects and factories behind
 * ActiveObjectGet and ComObjectCreate, the texts of result codes, and a command line that can be
 * overridden. Each registry is a function-local static with its own mutex. Cookies count up from 1
 * per registry.
 */
#include "datasources/cad/teraxautomation.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// A moniker holds the table and the cookie, not the object, so binding after Revoke fails. The
// table must outlive its monikers.
class TMoniker : public IMoniker {
 public:
  TMoniker(const TRunningObjectTable* obTable, int iCookie, UString sDisplayName)
      : obTable_(obTable), iCookie_(iCookie), sDisplayName_(std::move(sDisplayName)) {}
  UString GetDisplayName() const override { return sDisplayName_; }
  std::shared_ptr<IDispatch> BindToObject() const override {
    std::shared_ptr<IDispatch> obObject = obTable_->ObjectGet(iCookie_);
    if (obObject == nullptr) throw EOleSysError(cMK_E_UNAVAILABLE);
    return obObject;
  }

 private:
  const TRunningObjectTable* obTable_;
  int iCookie_;
  UString sDisplayName_;
};

// Registered objects or factories of a class, by cookie.
template <class T>
struct TClassRegistry {
  struct Entry {
    int iCookie;
    UString sKlasse;
    T tValue;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
  int iNextCookie = 1;

  // A class may be registered several times; each registration gets its own cookie.
  int Add(const UString& sKlasse, T tValue) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back({iNextCookie, sKlasse, std::move(tValue)});
    return iNextCookie++;
  }
  // An unknown cookie leaves the registry unchanged.
  void Remove(int iCookie) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.iCookie == iCookie; }),
                  entries.end());
  }
  // The latest registration of the class.
  std::optional<T> Find(const UString& sKlasse) {
    std::lock_guard<std::mutex> lock(mutex);
    // Searching from the back makes the latest registration win. For example, with cookies 1 and 3
    // for the same class, cookie 3's value is returned.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (it->sKlasse == sKlasse) return it->tValue;
    return std::nullopt;
  }
};

TClassRegistry<std::shared_ptr<IDispatch>>& ActiveObjects() {
  // A function-local static is initialised on first use, and that initialisation is thread-safe.
  static TClassRegistry<std::shared_ptr<IDispatch>> registry;
  return registry;
}

TClassRegistry<TClassFactory>& ClassFactories() {
  static TClassRegistry<TClassFactory> registry;
  return registry;
}

struct TCommandLine {
  std::mutex mutex;
  std::optional<std::vector<UString>> asOverride;
};

TCommandLine& CommandLine() {
  static TCommandLine commandLine;
  return commandLine;
}

// The process's arguments after the program name, from the kernel's copy of them.
std::vector<UString> ProcessParameters() {
  std::vector<UString> result;
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  // An unreadable file gives no parameters rather than an error.
  if (!file) return result;
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  bool first = true;
  // Arguments are separated by NUL bytes, and the first one, the program name, is skipped. For
  // "prog\0-a\0\0b\0" the result is {"-a", "", "b"}, because an empty argument is kept and the
  // trailing NUL ends the loop.
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (!first) result.push_back(Utf8ToUString(std::string_view(all).substr(start, end - start)));
    first = false;
    start = end + 1;
  }
  return result;
}

}  // namespace

// ---- Errors --------------------------------------------------------------------------------

UString OleSysErrorMessage(std::int32_t iErrorCode) {
  switch (iErrorCode) {
    case cE_NOTIMPL:
      return u"Nicht implementiert";
    case cE_NOINTERFACE:
      return u"Schnittstelle nicht unterst\u00FCtzt";
    case cE_INVALIDARG:
      return u"Falscher Parameter";
    case cMK_E_UNAVAILABLE:
      return u"Vorgang nicht verf\u00FCgbar";
    case cREGDB_E_CLASSNOTREG:
      return u"Klasse nicht registriert";
    case cCO_E_OBJNOTCONNECTED:
      return u"Das Objekt ist nicht mit dem Server verbunden";
    default:
      return u"Unbekannter Fehler";
  }
}

EOleSysError::EOleSysError(std::int32_t iErrorCode, const UString& sMessage)
    : Exception(sMessage.empty() ? OleSysErrorMessage(iErrorCode) : sMessage), iErrorCode_(iErrorCode) {}

// ---- Running-object table ------------------------------------------------------------------

int TRunningObjectTable::Register(const UString& sDisplayName, std::shared_ptr<IDispatch> obObject) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back({iNextCookie_, sDisplayName, std::move(obObject)});
  return iNextCookie_++;
}

void TRunningObjectTable::Revoke(int iCookie) {
  // Declared before the lock, this is destroyed after the lock is released, so the object's
  // destructor never runs while holding the mutex.
  std::shared_ptr<IDispatch> obReleased;  // released outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->iCookie == iCookie) {
      obReleased = std::move(it->obObject);
      entries_.erase(it);
      // Only the first entry with the cookie is removed, and an unknown cookie does nothing.
      return;
    }
  }
}

std::vector<std::shared_ptr<IMoniker>> TRunningObjectTable::EnumRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::shared_ptr<IMoniker>> result;
  // The monikers capture names and cookies now. Binding them later looks the object up again.
  for (const Entry& e : entries_) result.push_back(std::make_shared<TMoniker>(this, e.iCookie, e.sDisplayName));
  return result;
}

std::shared_ptr<IDispatch> TRunningObjectTable::ObjectGet(int iCookie) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Entry& e : entries_)
    if (e.iCookie == iCookie) return e.obObject;
  return nullptr;
}

TRunningObjectTable& GetRunningObjectTable() {
  static TRunningObjectTable table;
  return table;
}

// ---- Application classes -------------------------------------------------------------------

int ActiveObjectRegister(const UString& sKlasse, std::shared_ptr<IDispatch> obObject) {
  return ActiveObjects().Add(sKlasse, std::move(obObject));
}

void ActiveObjectRevoke(int iCookie) { ActiveObjects().Remove(iCookie); }

std::shared_ptr<IDispatch> ActiveObjectGet(const UString& sKlasse) {
  std::optional<std::shared_ptr<IDispatch>> obObject = ActiveObjects().Find(sKlasse);
  // A null latest registration counts as none, even when an earlier registration of the class is
  // non-null.
  if (!obObject || *obObject == nullptr) throw EOleSysError(cMK_E_UNAVAILABLE);
  return *obObject;
}

int ClassFactoryRegister(const UString& sKlasse, TClassFactory pfFactory) {
  return ClassFactories().Add(sKlasse, std::move(pfFactory));
}

void ClassFactoryRevoke(int iCookie) { ClassFactories().Remove(iCookie); }

std::shared_ptr<IDispatch> ComObjectCreate(const UString& sKlasse) {
  std::optional<TClassFactory> pfFactory = ClassFactories().Find(sKlasse);
  // An empty function also counts as an unregistered class.
  if (!pfFactory || !*pfFactory) throw EOleSysError(cREGDB_E_CLASSNOTREG);
  std::shared_ptr<IDispatch> obObject = (*pfFactory)();
  // A factory that returns nullptr is reported as E_FAIL.
  if (obObject == nullptr) throw EOleSysError(cE_FAIL);
  return obObject;
}

// ---- Command line --------------------------------------------------------------------------

std::vector<UString> CommandLineParameters() {
  {
    // The override is copied under the lock, but the process's parameters are read after the lock
    // is released.
    std::lock_guard<std::mutex> lock(CommandLine().mutex);
    if (CommandLine().asOverride) return *CommandLine().asOverride;
  }
  return ProcessParameters();
}

void CommandLineParametersSet(const std::vector<UString>& asParameter) {
  std::lock_guard<std::mutex> lock(CommandLine().mutex);
  // An empty vector is still an override, so CommandLineParameters then gives no parameters until
  // Reset.
  CommandLine().asOverride = asParameter;
}

void CommandLineParametersReset() {
  std::lock_guard<std::mutex> lock(CommandLine().mutex);
  CommandLine().asOverride.reset();
}
