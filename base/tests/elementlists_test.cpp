#include "base/qvtelementlists.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// An element that counts how many of its kind are alive.
class CountedElement : public THashNamedElement {
 public:
  CountedElement(const RawBytes& name, const RawBytes& data = "") : THashNamedElement(name, data) { ++alive; }
  ~CountedElement() override { --alive; }
  static int alive;
};
int CountedElement::alive = 0;

class ElementLists : public testing::Test {
 protected:
  void SetUp() override { CountedElement::alive = 0; }
  void TearDown() override { EXPECT_EQ(CountedElement::alive, 0) << "elements leaked or freed twice"; }
};

TEST_F(ElementLists, NameHash) {
  EXPECT_EQ(ElementNameHash(""), 0);
  EXPECT_EQ(ElementNameHash("A"), 65);
  EXPECT_EQ(ElementNameHash("AB"), 197);
  EXPECT_EQ(THashNamedElement("AB", "").GetHashValue(), 197);
  EXPECT_EQ(THashElement().GetHashValue(), 0);
  // Restarts at 0 whenever the sum passes 1000000: 122 * (1 + ... + 127) = 991616, and the
  // 128th byte passes the bound.
  EXPECT_EQ(ElementNameHash(RawBytes(127, 'z')), 991616);
  EXPECT_EQ(ElementNameHash(RawBytes(128, 'z')), 0);
  EXPECT_EQ(ElementNameHash(RawBytes(129, 'z')), 129 * 122);
  const RawBytes huge(9000000, '\xFF');  // position times byte passes 32 bits
  const int h = ElementNameHash(huge);
  EXPECT_GE(h, 0);
  EXPECT_LE(h, 1000000);
}

TEST_F(ElementLists, AddAndPutWithoutDuplicates) {
  TNamedElementListH list(colAFreeOnDestroy);
  auto* first = new CountedElement("GML1", "first");
  EXPECT_TRUE(list.AddElementH(first, colsForward));
  // A second element of the same name is refused and freed.
  EXPECT_FALSE(list.AddElementH(new CountedElement("GML1", "second"), colsForward));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(CountedElement::alive, 1);
  // Adding the element that is already there keeps it.
  EXPECT_FALSE(list.AddElementH(first, colsForward));
  EXPECT_EQ(CountedElement::alive, 1);
  // Without a search the name is not checked.
  EXPECT_TRUE(list.AddElementH(new CountedElement("GML1", "third"), colsNoSearch));
  EXPECT_EQ(list.Count(), 2);

  EXPECT_EQ(list.PutElementH(new CountedElement("GML1", "fourth"), colsForward), first);
  auto* other = new CountedElement("GML2");
  EXPECT_EQ(list.PutElementH(other, colsForward), other);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(CountedElement::alive, 3);
  EXPECT_FALSE(list.AddElementH(nullptr, colsForward));
}

TEST_F(ElementLists, DuplicatesAndSearchModes) {
  TNamedElementListH list(colADuplicates | colAFreeOnDestroy);
  auto* a = new CountedElement("N", "a");
  auto* b = new CountedElement("N", "b");
  EXPECT_TRUE(list.AddElementH(a, colsForward));
  EXPECT_TRUE(list.AddElementH(b, colsForward));
  EXPECT_EQ(list.Count(), 2);

  int index = 99;
  EXPECT_EQ(list.FindElementHIdx("N", index, colsForward), a);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.FindElementHIdx("N", index, colsBackward), b);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.FindElementHIdx("N", index, colsMiddleCheck), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(list.FindElementHIdx("N", index, colsNoSearch), nullptr);
  EXPECT_EQ(list.FindElementHIdx("", index, colsForward), nullptr);
  EXPECT_EQ(list.FindElementH("n", colsForward), nullptr);  // exact names only

  // nil slots are skipped by the search.
  list.Insert(0, nullptr);
  EXPECT_EQ(list.FindElementHIdx("N", index, colsForward), a);
  EXPECT_EQ(index, 1);
}

TEST_F(ElementLists, DeleteLeavesNilUntilPack) {
  // A list that does not own its elements deletes nothing.
  CountedElement kept("K");
  TNamedElementListH borrowed(0);
  borrowed.Add(&kept);
  EXPECT_FALSE(borrowed.DeleteElementH("K", colsForward, true));
  EXPECT_FALSE(borrowed.DelNilElementH("K", colsForward, true));
  EXPECT_EQ(borrowed.Element(0), &kept);

  TNamedElementListH list(colAFreeOnDestroy);
  for (const char* n : {"a", "b", "c"}) list.Add(new CountedElement(n));
  EXPECT_TRUE(list.DeleteElementH("b", colsForward, true));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(1), nullptr);
  EXPECT_EQ(CountedElement::alive, 3);  // two in the list, the one on the stack
  EXPECT_FALSE(list.DeleteElementH("b", colsForward, true));
  EXPECT_FALSE(list.DelNilPackAll());  // nothing marked for a pack

  // Taken out without being freed: the caller owns it now.
  auto* c = list.FindElementH("c", colsForward);
  EXPECT_TRUE(list.DelNilElementH("c", colsForward, false));
  EXPECT_TRUE(list.Options & colANeedPack);
  EXPECT_TRUE(list.DelNilPackAll());
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.Options & colANeedPack);
  delete c;
}

TEST_F(ElementLists, HashedListFindsEveryElement) {
  THashNamedElementList hash(colAFreeOnDestroy, 2003);
  EXPECT_EQ(hash.Count(), 2003);
  EXPECT_EQ(hash.HashSize(), 2003);
  for (int i = 0; i < 3000; ++i) {
    EXPECT_TRUE(hash.AddNamedElement(new CountedElement("DEBY" + std::to_string(i), std::to_string(i)), colsForward));
  }
  EXPECT_FALSE(hash.AddNamedElement(new CountedElement("DEBY17"), colsForward));
  EXPECT_EQ(CountedElement::alive, 3000);
  for (int i = 0; i < 3000; i += 7) {
    THashNamedElement* e = hash.FindElement("DEBY" + std::to_string(i), colsForward);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->sData, std::to_string(i));
  }
  EXPECT_EQ(hash.FindElement("missing", colsForward), nullptr);
  EXPECT_EQ(hash.FindElement("", colsForward), nullptr);
  EXPECT_EQ(hash.FindElementListFromName("DEBY5"), hash.FindElementList(hash.FindElement("DEBY5", colsForward)));

  THashNamedElement* existing = hash.FindElement("DEBY5", colsForward);
  EXPECT_EQ(hash.PutNamedElement(new CountedElement("DEBY5"), colsForward), existing);
  EXPECT_EQ(CountedElement::alive, 3000);

  // Delete marks for a pack on both levels; the pack removes the nil slot.
  CountedElement probe("DEBY5");
  EXPECT_TRUE(hash.DelNilNamedElement(&probe, colsForward, true));
  EXPECT_TRUE(hash.Options & colANeedPack);
  EXPECT_EQ(hash.FindElement("DEBY5", colsForward), nullptr);
  TNamedElementListH* sub = hash.FindElementListFromName("DEBY5");
  ASSERT_NE(sub, nullptr);
  const int before = sub->Count();
  EXPECT_TRUE(hash.DelNilPackAll());
  EXPECT_EQ(sub->Count(), before - 1);
  EXPECT_FALSE(hash.Options & colANeedPack);
  EXPECT_FALSE(hash.DelNilPackAll());

  EXPECT_FALSE(hash.DeleteNamedElement(&probe, colsForward, false));
  CountedElement six("DEBY6");
  EXPECT_TRUE(hash.DeleteNamedElement(&six, colsForward, true));

  // Clear frees sub-lists and elements and keeps the slots.
  hash.Clear();
  EXPECT_EQ(CountedElement::alive, 2);  // probe and six
  EXPECT_EQ(hash.Count(), 2003);
  EXPECT_EQ(hash.FindElement("DEBY1", colsForward), nullptr);
  EXPECT_TRUE(hash.AddNamedElement(new CountedElement("again"), colsForward));
}

TEST_F(ElementLists, HashSizesAndOwnership) {
  EXPECT_EQ(THashElementList(-5).Count(), 13);
  EXPECT_EQ(THashElementList(0).Count(), 13);
  EXPECT_EQ(THashElementList(1).Count(), 1);

  {
    // The sub-lists follow the options of the hashed list: without colAFreeOnDestroy the
    // elements stay alive.
    CountedElement a("a");
    CountedElement b("b");
    THashNamedElementList borrowed(0, 3);
    EXPECT_TRUE(borrowed.AddNamedElement(&a, colsForward));
    EXPECT_TRUE(borrowed.AddNamedElement(&b, colsForward));
    EXPECT_EQ(borrowed.FindElement("b", colsForward), &b);
  }
  EXPECT_EQ(CountedElement::alive, 0);
  {
    TNamedElementList owner(colAFreeOnDestroy);
    owner.Add(new CountedElement("x"));
    owner.Add(nullptr);
    owner.Add(new CountedElement("y"));
    EXPECT_EQ(CountedElement::alive, 2);
  }
}

}  // namespace
