// The run-time's exception classes. Every exception carries a UTF-16 message;
// what() gives it in UTF-8 for diagnostics.
#pragma once

#include <exception>
#include <string>

#include "platform/ustring.h"

// The message is kept both as UTF-16 and as UTF-8 members, so the pointer from what() stays valid
// as long as the exception object exists.
class Exception : public std::exception {
 public:
  explicit Exception(UString message);
  const UString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  UString message_;
  std::string utf8_;
};

// Each generated class adds no members and inherits its base's constructors, so it is built from a
// UString message just like Exception.
#define QVT_EXCEPTION_CLASS(Name, Base) \
  class Name : public Base {            \
   public:                              \
    using Base::Base;                   \
  };

// Handlers follow this tree: EStreamError also catches EReadError, EWriteError, EFOpenError and
// EFCreateError, and EArgumentException also catches EArgumentOutOfRangeException.
QVT_EXCEPTION_CLASS(EConvertError, Exception)
QVT_EXCEPTION_CLASS(EListError, Exception)
QVT_EXCEPTION_CLASS(EArgumentException, Exception)
QVT_EXCEPTION_CLASS(EArgumentOutOfRangeException, EArgumentException)
QVT_EXCEPTION_CLASS(EOutOfMemory, Exception)
QVT_EXCEPTION_CLASS(EAbort, Exception)
QVT_EXCEPTION_CLASS(EOSError, Exception)
QVT_EXCEPTION_CLASS(EInvalidGraphicOperation, Exception)
QVT_EXCEPTION_CLASS(EInvalidOperation, Exception)
QVT_EXCEPTION_CLASS(EClassNotFound, Exception)
QVT_EXCEPTION_CLASS(EStreamError, Exception)
QVT_EXCEPTION_CLASS(EReadError, EStreamError)
QVT_EXCEPTION_CLASS(EWriteError, EStreamError)
QVT_EXCEPTION_CLASS(EFOpenError, EStreamError)
QVT_EXCEPTION_CLASS(EFCreateError, EStreamError)
