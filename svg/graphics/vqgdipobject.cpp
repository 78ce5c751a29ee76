/*
 * Registers each graphics object with its owner canvas for as long as it lives, clones through the
 * subclass's virtual constructor, forwards change events, and deletes the object when its
 * reference count falls to zero.
 */
#include "svg/graphics/vqgdipobject.h"

#include "svg/graphics/vqcanvas.h"

TVQGPGraphicsObject::TVQGPGraphicsObject(TVQGPCanvas* AOwner) : FOwner(AOwner) {
  if (FOwner) FOwner->ObjectNotification(this, opInsert);
}

TVQGPGraphicsObject::~TVQGPGraphicsObject() {
  if (FOwner) FOwner->ObjectNotification(this, opRemove);
}

TVQGPGraphicsObject* TVQGPGraphicsObject::Clone() const {
  TVQGPGraphicsObject* obj = CreateNew(FOwner);
  try {
    obj->Assign(this);
  } catch (...) {
    // A failed Assign deletes the half-built copy before rethrowing, so nothing leaks.
    delete obj;
    throw;
  }
  return obj;
}

void TVQGPGraphicsObject::DoChange() {
  if (OnChange) OnChange(this);
}

int TVQGPGraphicsObject::Release() {
  const int n = --FRefCount;
  if (n == 0) delete this;
  return n;
}
