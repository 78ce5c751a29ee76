// Heap-based structures of the SVG library: binary heaps of elements with integer
// priorities, ordered object lists (a queue) and the priority list that orders style
// rules by specificity.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/classes.h"
#include "platform/exceptions.h"
#include "platform/ustring.h"
#include "svg/graphics/vqpersistent.h"

// One element of a heap: the object carried (not owned) and its position in the heap.
class THeapElement : public TVQPersistent {
 public:
  TObject* FItem = nullptr;
  int FIndex = 0;

  // A new element of the same class.
  virtual std::unique_ptr<THeapElement> NewInstance() const { return std::make_unique<THeapElement>(); }
  std::unique_ptr<THeapElement> Clone() const;
  void Assign(const TObject* source) override;
  UString ClassName() const override { return u"THeapElement"; }
};

class TIntHeapElement : public THeapElement {
 public:
  static constexpr int kNoPriority = -2147483647;
  int FPriority = kNoPriority;

  void Clear() {
    FItem = nullptr;
    FIndex = 0;
    FPriority = kNoPriority;
  }
  std::unique_ptr<THeapElement> NewInstance() const override { return std::make_unique<TIntHeapElement>(); }
  void Assign(const TObject* source) override;
  UString ClassName() const override { return u"TIntHeapElement"; }
};

enum THeapOrder { hpIncreasing = 0, hpDecreasing = 1 };

// A binary heap of elements: element i has the children 2i+1 and 2i+2. The heap owns
// its elements, not the items they carry.
class TCustomHeap : public TVQPersistent {
 public:
  TCustomHeap() = default;
  ~TCustomHeap() override = default;
  TCustomHeap(const TCustomHeap&) = delete;
  TCustomHeap& operator=(const TCustomHeap&) = delete;

  virtual int GetCount() const { return HeapCount(); }
  int HeapCount() const { return static_cast<int>(FHeap.size()); }
  // The element at a heap position (EListError outside the heap).
  virtual THeapElement* GetItem(int index) const;
  THeapOrder GetOrder() const { return FOrder; }
  virtual void SetOrder(THeapOrder value);
  virtual int SiftUp(int index);
  virtual int SiftDown(int index);
  // Adds an element carrying item with the element class's default priority.
  virtual THeapElement* Add(TObject* item);
  // Position of the element carrying item, -1 when none.
  virtual int IndexOf(TObject* item) const;
  virtual void Clear();
  // Removes the element at index and returns the item it carried.
  virtual TObject* Delete(int index);
  // Moves the element to its place after a change of its priority; returns the place.
  virtual int ModifyPriority(THeapElement* element);
  void Assign(const TObject* source) override;
  UString ClassName() const override { return u"TCustomHeap"; }

 protected:
  // True when a comes strictly before b in the heap order.
  virtual bool Before(const THeapElement* a, const THeapElement* b) const = 0;
  virtual std::unique_ptr<THeapElement> NewElement() const = 0;
  void Exchange(int a, int b);
  THeapElement* Append(std::unique_ptr<THeapElement> element);

  THeapOrder FOrder = hpIncreasing;
  std::vector<std::unique_ptr<THeapElement>> FHeap;
};

class TIntHeap : public TCustomHeap {
 public:
  using TCustomHeap::Add;
  using TCustomHeap::IndexOf;
  using TCustomHeap::ModifyPriority;

  TIntHeapElement* Add(TObject* item, int priority);
  int ModifyPriority(TIntHeapElement* element, int newPriority);
  // First position (depth first, left before right) with this priority; -1 when none.
  int IndexOf(int priority) const;
  int IndexOf(TObject* item, int priority) const;
  TIntHeapElement* GetIntItem(int index) const { return static_cast<TIntHeapElement*>(GetItem(index)); }
  UString ClassName() const override { return u"TIntHeap"; }

 protected:
  bool Before(const THeapElement* a, const THeapElement* b) const override;
  std::unique_ptr<THeapElement> NewElement() const override { return std::make_unique<TIntHeapElement>(); }
  bool PriorityBefore(int a, int b) const { return FOrder == hpIncreasing ? a < b : a > b; }

 private:
  int Search(int index, TObject* item, bool matchItem, int priority) const;
};

// ---- Ordered lists ------------------------------------------------------------------------------

// A list of objects (not owned) taken in a fixed order by Pop. Items(0) is the item that
// Push added last; Pop takes the item that the order puts first.
class TVQObjectOrderedList : public TVQPersistent {
 public:
  virtual TObject* Pop() = 0;
  virtual TObject* Push(TObject* value) = 0;
  virtual TObject* Top() const = 0;
  virtual std::unique_ptr<TVQObjectOrderedList> NewInstance() const = 0;

  int Count() const { return static_cast<int>(FList.size()); }
  bool Empty() const { return FList.empty(); }
  TObject* Items(int index) const;
  // Takes the item at index out of the list.
  TObject* Extract(int index);
  // A new list of the same class with the same items.
  std::unique_ptr<TVQObjectOrderedList> Clone() const;
  // Only from another ordered list; EConvertError otherwise.
  void Assign(const TObject* source) override;
  UString ClassName() const override { return u"TVQObjectOrderedList"; }

 protected:
  std::vector<TObject*> FList;  // the last pushed item first
};

// First in, first out.
class TVQObjectQueue : public TVQObjectOrderedList {
 public:
  // Raise EListError "List is empty" on an empty queue.
  TObject* Pop() override;
  TObject* Top() const override;
  TObject* Push(TObject* value) override;
  std::unique_ptr<TVQObjectOrderedList> NewInstance() const override { return std::make_unique<TVQObjectQueue>(); }
  UString ClassName() const override { return u"TVQObjectQueue"; }
};

// ---- Priority list --------------------------------------------------------------------------------

// Items grouped by integer priority, one ordered list per priority. Items(i) counts the
// buckets in increasing priority and, inside a bucket, from its last-pushed item on.
class TPriorityList : public TIntHeap {
 public:
  using TOrderedListFactory = std::function<std::unique_ptr<TVQObjectOrderedList>()>;

  explicit TPriorityList(TOrderedListFactory orderedListClass = nullptr);
  ~TPriorityList() override;

  void Add(TObject* item, int priority);
  int GetCount() const override { return FCount; }
  int Count() const { return FCount; }
  // Raises Exception "Listenindex außerhalb des gültigen Bereichs (%d)" outside 0..Count-1.
  TObject* Items(int index);
  // Removes Items(index). Index 0 always returns the item; other indices free it and
  // return nil when FreeIfNoPop is set.
  TObject* Delete(int index) override;
  void Clear() override;
  void Assign(const TObject* source) override;
  UString ClassName() const override { return u"TPriorityList"; }

  bool FreeIfNoPop = false;

 private:
  // The bucket list and the position in it of item index; false outside the range.
  bool Locate(int index, int& heapIndex, int& listIndex);
  TVQObjectOrderedList* Bucket(int heapIndex) const;
  void RemoveBucket(int heapIndex);

  TOrderedListFactory FOrderedListClass;
  int FCount = 0;
  int FLastIndex = -1;
  TVQObjectOrderedList* FLastList = nullptr;
  int FLastListIndex = -1;
};
