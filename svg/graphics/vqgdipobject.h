// Base of the drawing wrapper objects: owner canvas and its registration, an interface
// reference count, and a native back-end object that is built when first asked for and
// dropped whenever it no longer matches the object's properties.
#pragma once

#include <atomic>
#include <utility>

#include "svg/graphics/vqgdiptypes.h"
#include "svg/graphics/vqpersistent.h"

class TVQGPCanvas;

enum TVQGPOperation { opInsert, opRemove };

class TVQGPGraphicsObject : public TVQPersistent {
 public:
  // Registers with the owner canvas when one is given; the canvas destroys the object
  // with itself at the latest.
  explicit TVQGPGraphicsObject(TVQGPCanvas* AOwner);
  ~TVQGPGraphicsObject() override;
  TVQGPGraphicsObject(const TVQGPGraphicsObject&) = delete;
  TVQGPGraphicsObject& operator=(const TVQGPGraphicsObject&) = delete;

  UString ClassName() const override { return u"TVQGPGraphicsObject"; }

  // The native object, built on demand by the subclasses.
  void* Handle() { return GetHandle(); }
  TVQGPCanvas* Owner() const { return FOwner; }

  virtual void* GetHandle() { return FHandle; }
  // Forgets the owner when it is that canvas.
  virtual void ReleaseOwner(TVQGPCanvas* canvas) {
    if (FOwner == canvas) FOwner = nullptr;
  }
  // A new object of the same class and owner holding a copy of this one; the caller owns it.
  virtual TVQGPGraphicsObject* Clone() const;
  // The object to hand to the back end for drawing the given bounds at the opacity.
  virtual TVQGPGraphicsObject* Prepare(const TRectF& aRect, float Opacity) { return this; }
  // Pushes every property onto the live native object.
  virtual void Update() {}
  virtual void DoChange();
  // Drops the native object.
  virtual void ReleaseHandle() {}
  // The virtual constructor that Clone uses.
  virtual TVQGPGraphicsObject* CreateNew(TVQGPCanvas* AOwner) const = 0;

  // Interface reference count: starts at 0; the last Release destroys the object.
  int AddRef() { return ++FRefCount; }
  int Release();
  int RefCount() const { return FRefCount.load(); }

  TNotifyEvent OnChange;
  TNotifyEvent& OnChanged = OnChange;

 protected:
  TVQGPCanvas* FOwner = nullptr;
  std::atomic<int> FRefCount{0};
  void* FHandle = nullptr;
};

// A counted reference to a graphics object (the interface reference of the design).
template <class T>
class TVQGPRef {
 public:
  TVQGPRef() = default;
  TVQGPRef(std::nullptr_t) {}
  explicit TVQGPRef(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  TVQGPRef(const TVQGPRef& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  TVQGPRef(TVQGPRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~TVQGPRef() { reset(); }
  TVQGPRef& operator=(TVQGPRef o) {
    std::swap(p_, o.p_);
    return *this;
  }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  friend bool operator==(const TVQGPRef& a, const TVQGPRef& b) { return a.p_ == b.p_; }

 private:
  T* p_ = nullptr;
};
