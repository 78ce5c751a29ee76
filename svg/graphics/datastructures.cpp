/*
 * Implements an array-backed binary heap whose elements carry non-owned items and record their own
 * array position, an integer-priority heap built on it, a first-in-first-out queue of object
 * pointers, and a priority list that keeps one queue per priority as heap items. Elements move
 * through Exchange, or through a direct store followed by an FIndex update, so an element pointer
 * returned by Add can later be passed to ModifyPriority. TPriorityList finds a bucket by priority
 * search and resolves a flat index by visiting buckets in heap order. Locate sets its cursor
 * fields, and Add, Delete and Clear reset them.
 */
#include "svg/graphics/datastructures.h"

#include <algorithm>

#include "svg/graphics/vqcollections.h"

// ---- elements ---------------------------------------------------------------------------------

std::unique_ptr<THeapElement> THeapElement::Clone() const {
  // NewInstance is virtual, so the clone has the source's own class, and the virtual Assign then
  // copies the fields; a TIntHeapElement clone therefore keeps its priority.
  auto e = NewInstance();
  e->Assign(this);
  return e;
}

void THeapElement::Assign(const TObject* source) {
  // A heap element source copies the item pointer (not the object) and the position; any other
  // source goes to the base class.
  if (auto* e = dynamic_cast<const THeapElement*>(source)) {
    FItem = e->FItem;
    FIndex = e->FIndex;
    return;
  }
  TVQPersistent::Assign(source);
}

void TIntHeapElement::Assign(const TObject* source) {
  THeapElement::Assign(source);
  // The base call has already copied item and position; the priority is copied only when the
  // source is also an integer element, so a plain element leaves FPriority unchanged.
  if (auto* e = dynamic_cast<const TIntHeapElement*>(source)) FPriority = e->FPriority;
}

// ---- TCustomHeap ------------------------------------------------------------------------------

THeapElement* TCustomHeap::GetItem(int index) const {
  if (index < 0 || index >= HeapCount()) throw EListError(VQListIndexMessage(index));
  return FHeap[index].get();
}

void TCustomHeap::SetOrder(THeapOrder value) {
  if (value == FOrder) return;
  // FOrder must change before the rebuild, because Before reads it; the loop sifts down from the
  // last parent, n/2-1 (1 for four elements), back to the root.
  FOrder = value;
  // A new order rebuilds the whole heap.
  for (int i = HeapCount() / 2 - 1; i >= 0; --i) SiftDown(i);
}

void TCustomHeap::Exchange(int a, int b) {
  // Swapping the owning pointers moves the elements; both must record their new positions, or
  // ModifyPriority would read a stale FIndex.
  std::swap(FHeap[a], FHeap[b]);
  FHeap[a]->FIndex = a;
  FHeap[b]->FIndex = b;
}

int TCustomHeap::SiftUp(int index) {
  while (index > 0) {
    // The parent of position i is (i-1)/2, so positions 3 and 4 both have parent 1.
    const int parent = (index - 1) / 2;
    // The loop stops once the element does not come strictly before its parent, so equal
    // priorities never swap.
    if (!Before(FHeap[index].get(), FHeap[parent].get())) break;
    Exchange(index, parent);
    index = parent;
  }
  // Records the final position even when no exchange was made.
  if (index >= 0 && index < HeapCount()) FHeap[index]->FIndex = index;
  return index;
}

int TCustomHeap::SiftDown(int index) {
  const int n = HeapCount();
  for (;;) {
    int c = 2 * index + 1;
    if (c >= n) break;
    // Picks the child that comes first; on a tie the left child 2i+1 is kept.
    if (c + 1 < n && Before(FHeap[c + 1].get(), FHeap[c].get())) ++c;
    // A tie with the chosen child stops the descent, so the element stays above equal priorities.
    if (!Before(FHeap[c].get(), FHeap[index].get())) break;
    Exchange(index, c);
    index = c;
  }
  if (index >= 0 && index < n) FHeap[index]->FIndex = index;
  return index;
}

THeapElement* TCustomHeap::Append(std::unique_ptr<THeapElement> element) {
  // The raw pointer is taken before the move so it stays usable after the vector takes ownership.
  THeapElement* e = element.get();
  FHeap.push_back(std::move(element));
  // The new element starts in the last slot; a single element has nothing to compare with.
  e->FIndex = HeapCount() - 1;
  if (HeapCount() >= 2) SiftUp(e->FIndex);
  return e;
}

THeapElement* TCustomHeap::Add(TObject* item) {
  // NewElement supplies the subclass's element type, so an integer heap gets a TIntHeapElement
  // with priority kNoPriority.
  auto e = NewElement();
  e->FItem = item;
  return Append(std::move(e));
}

// Linear scan in array order comparing pointers; the first match wins.
int TCustomHeap::IndexOf(TObject* item) const {
  for (int i = 0; i < HeapCount(); ++i)
    if (FHeap[i]->FItem == item) return i;
  return -1;
}

// Destroys the elements only; the items they carry are not deleted.
void TCustomHeap::Clear() { FHeap.clear(); }

TObject* TCustomHeap::Delete(int index) {
  if (index < 0 || index >= HeapCount()) throw EListError(VQListIndexMessage(index));
  TObject* item = FHeap[index]->FItem;
  const int last = HeapCount() - 1;
  if (index == last) {
    FHeap.pop_back();
    return item;
  }
  // The last element fills the hole. It came from another subtree, so it may come before its new
  // parent or after its children, and one of the two sifts is chosen. Example, increasing heap
  // [1,3,8,5], Delete(1): 5 moves to position 1, does not come before 1, has no children, giving
  // [1,5,8].
  FHeap[index] = std::move(FHeap[last]);
  FHeap.pop_back();
  FHeap[index]->FIndex = index;
  if (index > 0 && Before(FHeap[index].get(), FHeap[(index - 1) / 2].get()))
    SiftUp(index);
  else
    SiftDown(index);
  return item;
}

int TCustomHeap::ModifyPriority(THeapElement* element) {
  // Reads FIndex, so the element must belong to this heap and already hold its new priority; it
  // moves up if it now comes before its parent, otherwise down.
  const int i = element->FIndex;
  if (i > 0 && Before(element, FHeap[(i - 1) / 2].get())) return SiftUp(i);
  return SiftDown(i);
}

void TCustomHeap::Assign(const TObject* source) {
  // Self-assignment returns first because Clear would empty the source.
  if (auto* src = dynamic_cast<const TCustomHeap*>(source)) {
    if (src == this) return;
    Clear();
    FOrder = src->FOrder;
    // Each clone keeps its position and FIndex, so the copy has the same valid layout; items are
    // shared, not copied.
    for (const auto& e : src->FHeap) FHeap.push_back(e->Clone());
    return;
  }
  TVQPersistent::Assign(source);
}

// ---- TIntHeap ---------------------------------------------------------------------------------

bool TIntHeap::Before(const THeapElement* a, const THeapElement* b) const {
  // The casts require every element of an integer heap to be a TIntHeapElement, as NewElement and
  // Add create them.
  return PriorityBefore(static_cast<const TIntHeapElement*>(a)->FPriority,
                        static_cast<const TIntHeapElement*>(b)->FPriority);
}

TIntHeapElement* TIntHeap::Add(TObject* item, int priority) {
  auto e = std::make_unique<TIntHeapElement>();
  e->FItem = item;
  e->FPriority = priority;
  return static_cast<TIntHeapElement*>(Append(std::move(e)));
}

int TIntHeap::ModifyPriority(TIntHeapElement* element, int newPriority) {
  // The priority is written first so the sift compares with the new value.
  element->FPriority = newPriority;
  return TCustomHeap::ModifyPriority(element);
}

int TIntHeap::Search(int index, TObject* item, bool matchItem, int priority) const {
  if (index >= HeapCount()) return -1;
  auto* e = static_cast<const TIntHeapElement*>(FHeap[index].get());
  // A priority search accepts the first equal priority; an item search also needs the same
  // pointer.
  if (e->FPriority == priority && (!matchItem || e->FItem == item)) return index;
  // Below an element only priorities that do not come before it: search on only when
  // this one comes before the wanted priority (or equals it, for an item search).
  if (!PriorityBefore(e->FPriority, priority) && !(matchItem && e->FPriority == priority)) return -1;
  // Left subtree first, so the result is the first match depth-first. Example, increasing heap
  // [1,3,8,5], IndexOf(8): visits 1, then 3 and its child 5 (all before 8), then finds 8 at
  // position 2.
  const int left = Search(2 * index + 1, item, matchItem, priority);
  if (left >= 0) return left;
  return Search(2 * index + 2, item, matchItem, priority);
}

int TIntHeap::IndexOf(int priority) const { return Search(0, nullptr, false, priority); }

int TIntHeap::IndexOf(TObject* item, int priority) const { return Search(0, item, true, priority); }

// ---- ordered lists ------------------------------------------------------------------------------

TObject* TVQObjectOrderedList::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(VQListIndexMessage(index));
  return FList[index];
}

TObject* TVQObjectOrderedList::Extract(int index) {
  // Items checks the index before the erase, so a bad index raises EListError and leaves the list
  // unchanged.
  TObject* item = Items(index);
  FList.erase(FList.begin() + index);
  return item;
}

std::unique_ptr<TVQObjectOrderedList> TVQObjectOrderedList::Clone() const {
  auto list = NewInstance();
  // Copies the pointers; both lists refer to the same items.
  list->FList = FList;
  return list;
}

void TVQObjectOrderedList::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TVQObjectOrderedList*>(source)) {
    if (src != this) FList = src->FList;
    return;
  }
  // Any other source, null included, goes to AssignError.
  AssignError(source);
}

TObject* TVQObjectQueue::Pop() {
  // Push stores the newest at the front, so the back holds the oldest and Pop and Top take it.
  if (FList.empty()) throw EListError(u"List is empty");
  TObject* item = FList.back();
  FList.pop_back();
  return item;
}

TObject* TVQObjectQueue::Top() const {
  if (FList.empty()) throw EListError(u"List is empty");
  return FList.back();
}

TObject* TVQObjectQueue::Push(TObject* value) {
  // Inserting at the front shifts the whole vector, so Push takes time linear in Count.
  FList.insert(FList.begin(), value);
  return value;
}

// ---- TPriorityList --------------------------------------------------------------------------------

TPriorityList::TPriorityList(TOrderedListFactory orderedListClass)
    : FOrderedListClass(orderedListClass ? std::move(orderedListClass)
                                         : [] { return std::unique_ptr<TVQObjectOrderedList>(new TVQObjectQueue); }) {}

// Clear deletes every bucket list and, when FreeIfNoPop is set, their items.
TPriorityList::~TPriorityList() { Clear(); }

TVQObjectOrderedList* TPriorityList::Bucket(int heapIndex) const {
  // Heap items of a priority list are bucket lists created in Add or Assign.
  return static_cast<TVQObjectOrderedList*>(FHeap[heapIndex]->FItem);
}

void TPriorityList::RemoveBucket(int heapIndex) {
  // The list pointer is read first because Delete moves another element into heapIndex.
  TVQObjectOrderedList* list = Bucket(heapIndex);
  TCustomHeap::Delete(heapIndex);
  // Frees the list object only, not any items still in it.
  delete list;
}

void TPriorityList::Add(TObject* item, int priority) {
  // A missing priority gets a new bucket from the factory, which the heap then owns through
  // release.
  int index = TIntHeap::IndexOf(priority);
  TVQObjectOrderedList* list;
  if (index < 0) {
    auto owned = FOrderedListClass();
    list = owned.get();
    TIntHeap::Add(owned.release(), priority);
  } else {
    list = Bucket(index);
  }
  list->Push(item);
  // Flat indices shift after an add, so the lookup cursor is cleared.
  FLastList = nullptr;
  FLastIndex = -1;
  ++FCount;
}

bool TPriorityList::Locate(int index, int& heapIndex, int& listIndex) {
  if (index < 0 || index >= FCount) return false;
  // The buckets in increasing priority.
  std::vector<int> order(static_cast<std::size_t>(HeapCount()));
  for (int i = 0; i < HeapCount(); ++i) order[i] = i;
  // Sorts heap positions with Before, so buckets are walked in heap order: increasing priority
  // under hpIncreasing, decreasing under hpDecreasing. Each lookup pays for this sort.
  std::sort(order.begin(), order.end(), [this](int a, int b) { return Before(FHeap[a].get(), FHeap[b].get()); });
  int rest = index;
  // Subtracts bucket sizes until the rest falls inside one. Example: buckets 1:[Y], 5:[Z,X],
  // 999:[W], index 2: rest 2 minus 1 is 1, inside bucket 5 at position 1, which is X.
  for (int h : order) {
    const int n = Bucket(h)->Count();
    if (rest < n) {
      heapIndex = h;
      listIndex = rest;
      FLastIndex = index;
      FLastList = Bucket(h);
      FLastListIndex = rest;
      return true;
    }
    rest -= n;
  }
  return false;
}

TObject* TPriorityList::Items(int index) {
  int h, i;
  // A failed Locate raises Exception, not EListError.
  if (!Locate(index, h, i)) throw Exception(VQListIndexMessage(index));
  return Bucket(h)->Items(i);
}

TObject* TPriorityList::Delete(int index) {
  int h, i;
  if (!Locate(index, h, i)) throw Exception(VQListIndexMessage(index));
  TVQObjectOrderedList* list = Bucket(h);
  TObject* item = list->Extract(i);
  --FCount;
  FLastList = nullptr;
  FLastIndex = -1;
  // An emptied bucket leaves the heap and is deleted, so HeapCount stays equal to the number of
  // non-empty priorities.
  if (list->Empty()) RemoveBucket(h);
  if (index != 0 && FreeIfNoPop) {
    delete item;
    return nullptr;
  }
  return item;
}

void TPriorityList::Clear() {
  while (HeapCount() > 0) {
    // Always takes position 0; RemoveBucket restores the heap, which moves another bucket there.
    TVQObjectOrderedList* list = Bucket(0);
    while (!list->Empty()) {
      TObject* item = list->Pop();
      // Without FreeIfNoPop the items are only dropped from the list.
      if (FreeIfNoPop) delete item;
    }
    RemoveBucket(0);
  }
  FCount = 0;
  FLastList = nullptr;
  FLastIndex = -1;
}

void TPriorityList::Assign(const TObject* source) {
  if (auto* src = dynamic_cast<const TPriorityList*>(source)) {
    if (src == this) return;
    Clear();
    FOrder = src->FOrder;
    for (const auto& e : src->FHeap) {
      auto copy = e->Clone();
      // The clone still points at the source's bucket; it gets its own copy, so each list deletes
      // only its own buckets while the items are shared. FreeIfNoPop and the factory are not
      // copied.
      copy->FItem = static_cast<TVQObjectOrderedList*>(e->FItem)->Clone().release();
      FHeap.push_back(std::move(copy));
    }
    FCount = src->FCount;
    return;
  }
  TVQPersistent::Assign(source);
}
