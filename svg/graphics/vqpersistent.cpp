/*
 * Implements the assignment handshake of the persistent base. Assign accepts only a persistent
 * source and asks it to copy itself through AssignTo; the default AssignTo refuses with
 * EConvertError, and any other source is refused at once. Also supplies the class names for those
 * messages and integer text.
 */
#include "svg/graphics/vqpersistent.h"

#include <charconv>

void TVQPersistent::Assign(const TObject* source) {
  if (auto* p = dynamic_cast<const TVQPersistent*>(source)) {
    p->AssignTo(this);
    return;
  }
  AssignError(source);
}

void TVQPersistent::AssignTo(TObject* dest) const {
  // A persistent destination raises its own error, naming this object as the source; the throw
  // below runs only for any other destination.
  if (auto* p = dynamic_cast<TVQPersistent*>(dest)) p->AssignError(this);
  throw EConvertError(VQClassName(this) + u" kann nicht zu " + VQClassName(dest) +
                      u" zugewiesen werden");
}

void TVQPersistent::AssignError(const TObject* source) const {
  throw EConvertError(VQClassName(source) + u" kann nicht zu " + ClassName() + u" zugewiesen werden");
}

UString VQClassName(const TObject* obj) {
  if (obj == nullptr) return u"nil";
  if (auto* p = dynamic_cast<const TVQPersistent*>(obj)) return p->ClassName();
  return u"TObject";
}

UString VQIntToText(long long value) {
  char buf[32];
  // 32 chars hold any long long with its sign, so the conversion cannot run short and res.ptr
  // marks the end.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return UString(buf, res.ptr);
}
