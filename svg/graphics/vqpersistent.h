// Base of the SVG library's value objects: an object that can take over the state of
// another object through Assign, and that refuses sources it does not know with the
// run-time's assignment error.
#pragma once

#include "platform/classes.h"
#include "platform/exceptions.h"
#include "platform/ustring.h"

class TVQPersistent : public TObject {
 public:
  // Copies the state of source into this object. The default hands the job to the
  // source's AssignTo, which refuses it.
  virtual void Assign(const TObject* source);
  // Copies this object's state into dest; the default refuses it.
  virtual void AssignTo(TObject* dest) const;
  virtual UString ClassName() const { return u"TVQPersistent"; }

 protected:
  // Raises EConvertError "<source> kann nicht zu <this class> zugewiesen werden".
  [[noreturn]] void AssignError(const TObject* source) const;
};

// The class name of any object as the assignment error names it ("nil" for none).
UString VQClassName(const TObject* obj);

// Decimal text of an integer without going through any locale.
UString VQIntToText(long long value);
