/*
 * Tests TPriorityList, TIntHeap and TVQObjectQueue: the order of Items across priority buckets,
 * deletion with and without freeing items, assignment into separate buckets, heap invariants after
 * adds, deletes, priority changes and order switches, priority and item search, and
 * first-in-first-out behaviour with its error messages. Item counts live instances, so a test can
 * check which objects a list freed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "svg/graphics/datastructures.h"

namespace {

// An item that counts how many of its kind are alive.
class Item : public TObject {
 public:
  // A count of 0 at the end means every heap-allocated item was freed exactly once.
  explicit Item(std::string name) : name(std::move(name)) { ++alive; }
  ~Item() override { --alive; }
  std::string name;
  static int alive;
};
int Item::alive = 0;

std::string Name(TObject* o) { return o ? static_cast<Item*>(o)->name : "nil"; }

// Concatenates names in Items order; each Items call runs Locate.
std::string Order(TPriorityList& list) {
  std::string s;
  for (int i = 0; i < list.Count(); ++i) s += Name(list.Items(i));
  return s;
}

// Every parent comes before or ties with its children, and each element knows its place.
void ExpectHeap(const TIntHeap& heap) {
  for (int i = 0; i < heap.HeapCount(); ++i) {
    EXPECT_EQ(heap.GetIntItem(i)->FIndex, i);
    if (i > 0) {
      const int parent = heap.GetIntItem((i - 1) / 2)->FPriority, child = heap.GetIntItem(i)->FPriority;
      if (heap.GetOrder() == hpIncreasing)
        EXPECT_LE(parent, child);
      else
        EXPECT_GE(parent, child);
    }
  }
}

}  // namespace

TEST(VQPriorityList, OrdersByPriorityThenNewestFirst) {
  Item x("X"), y("Y"), z("Z"), w("W");
  TPriorityList list;
  // Priority 1 comes first, bucket 5 lists Z (pushed last) before X, and 999 comes last, giving
  // YZXW.
  list.Add(&x, 5);
  list.Add(&y, 1);
  list.Add(&z, 5);
  list.Add(&w, 999);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(Order(list), "YZXW");

  // Delete(0) removes exactly Items[0].
  EXPECT_EQ(Name(list.Delete(0)), "Y");
  EXPECT_EQ(Order(list), "ZXW");
  EXPECT_EQ(Name(list.Delete(0)), "Z");
  EXPECT_EQ(Order(list), "XW");
  // FreeIfNoPop is off, so a nonzero index also returns the item.
  EXPECT_EQ(Name(list.Delete(1)), "W");
  EXPECT_EQ(Order(list), "X");
  EXPECT_EQ(list.HeapCount(), 1);  // emptied buckets are gone

  for (int bad : {-1, 1}) {
    try {
      list.Items(bad);
      FAIL();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Listenindex au\u00DFerhalb des g\u00FCltigen Bereichs (" + VQIntToText(bad) + u")");
    }
  }
}

TEST(VQPriorityList, OwnershipAndAssign) {
  {
    TPriorityList list;
    list.FreeIfNoPop = true;
    // Items order is c(1), b(3), a(3), d(7), so index 2 is a.
    list.Add(new Item("a"), 3);
    list.Add(new Item("b"), 3);
    list.Add(new Item("c"), 1);
    list.Add(new Item("d"), 7);
    EXPECT_EQ(Item::alive, 4);
    EXPECT_EQ(list.Delete(2), nullptr);  // "a" freed
    EXPECT_EQ(Item::alive, 3);
    TObject* first = list.Delete(0);  // index 0 hands the item back
    EXPECT_EQ(Name(first), "c");
    delete first;

    // The copy shares b and d but has its own buckets and no FreeIfNoPop, so deleting from it
    // frees nothing, and only the original's destructor frees b and d.
    TPriorityList copy;
    copy.Assign(&list);
    EXPECT_EQ(Order(copy), Order(list));
    copy.Delete(0);  // copy's buckets are its own
    EXPECT_EQ(Order(list), "bd");
    EXPECT_EQ(Order(copy), "d");
  }
  EXPECT_EQ(Item::alive, 0);
}

TEST(VQHeap, SiftsAndSearches) {
  TIntHeap heap;
  Item a("a"), b("b"), c("c"), d("d");
  // After the four adds the array is d1, b3, c8, a5.
  heap.Add(&a, 5);
  heap.Add(&b, 3);
  heap.Add(&c, 8);
  TIntHeapElement* ed = heap.Add(&d, 1);
  EXPECT_EQ(heap.GetIntItem(0)->FItem, &d);
  EXPECT_EQ(ed->FIndex, 0);
  ExpectHeap(heap);

  EXPECT_EQ(heap.IndexOf(8), heap.IndexOf(&c));
  EXPECT_EQ(heap.IndexOf(4), -1);
  // c has priority 8, so an item search at priority 5 fails.
  EXPECT_EQ(heap.IndexOf(&c, 5), -1);
  EXPECT_EQ(heap.GetIntItem(heap.IndexOf(&a, 5))->FItem, &a);

  // a5 fills position 1, giving d1, a5, c8.
  heap.Delete(1);
  ExpectHeap(heap);
  EXPECT_EQ(heap.HeapCount(), 3);

  TIntHeapElement* top = heap.GetIntItem(0);
  // d rises to 100 and sinks past a5, ending at position 1.
  EXPECT_EQ(heap.ModifyPriority(top, 100), 1);
  ExpectHeap(heap);

  // The rebuild for decreasing order puts 100 at the root.
  heap.SetOrder(hpDecreasing);
  ExpectHeap(heap);
  EXPECT_EQ(heap.GetIntItem(0)->FPriority, 100);

  TIntHeap copy;
  copy.Assign(&heap);
  ASSERT_EQ(copy.HeapCount(), heap.HeapCount());
  EXPECT_EQ(copy.GetOrder(), hpDecreasing);
  for (int i = 0; i < copy.HeapCount(); ++i) {
    EXPECT_EQ(copy.GetIntItem(i)->FPriority, heap.GetIntItem(i)->FPriority);
    EXPECT_NE(copy.GetIntItem(i), heap.GetIntItem(i));
  }
  EXPECT_THROW(heap.Delete(5), EListError);
}

TEST(VQHeap, RandomOperationsKeepTheOrder) {
  TIntHeap heap;
  unsigned seed = 12345;
  // A fixed seed makes the sequence repeatable; values fall in 0..49.
  auto next = [&] { return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 50; };
  for (int round = 0; round < 300; ++round) {
    // An empty heap always gets an add, so Delete and GetIntItem receive a valid index.
    const int op = next() % 3;
    if (op < 2 || heap.HeapCount() == 0)
      heap.Add(nullptr, next());
    else if (next() % 2)
      heap.Delete(next() % heap.HeapCount());
    else
      heap.ModifyPriority(heap.GetIntItem(next() % heap.HeapCount()), next());
  }
  ExpectHeap(heap);
}

TEST(VQQueue, FirstInFirstOut) {
  Item a("a"), b("b");
  TVQObjectQueue q;
  q.Push(&a);
  q.Push(&b);
  EXPECT_EQ(q.Items(0), &b);  // the last pushed comes first in the list
  EXPECT_EQ(q.Top(), &a);
  // The clone is taken before the pops, so it still holds both items.
  auto clone = q.Clone();
  EXPECT_EQ(q.Pop(), &a);
  EXPECT_EQ(q.Pop(), &b);
  EXPECT_TRUE(q.Empty());
  try {
    q.Pop();
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"List is empty");
  }
  EXPECT_THROW(q.Top(), EListError);
  EXPECT_EQ(clone->Count(), 2);
  EXPECT_EQ(clone->Pop(), &a);

  // After its pop the clone holds only b.
  q.Assign(clone.get());
  EXPECT_EQ(q.Top(), &b);
  try {
    q.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"nil kann nicht zu TVQObjectQueue zugewiesen werden");
  }
}
