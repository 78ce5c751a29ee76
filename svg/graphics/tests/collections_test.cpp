/*
 * Tests the string hash table and two small container helpers: the default key hash and comparer,
 * capacity growth, slot placement with linear probing and backward-shift removal, notifications
 * with update batching, index access in slot order, unique names, and assignment to and from
 * string lists. FixedHashes lets a test choose each key's hash, pinning keys to known slots so the
 * slot order and the moves after a removal can be checked exactly. The last test covers list
 * assignment and InCircularRange.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "svg/graphics/vqcollections.h"

namespace {

using Table = TVQStringHashTable<int>;

// Keys whose hash codes the test chooses, to place them in known slots.
class FixedHashes : public IVQEqualityComparer<UString> {
 public:
  // std::map::at throws for a missing key, so every key a test hashes must be in the map.
  explicit FixedHashes(std::map<UString, std::int32_t> h) : h_(std::move(h)) {}
  bool Equals(const UString& a, const UString& b) const override { return a == b; }
  // The stored hash is (h & 0x7FFFFFFF) + 1, so h = slot - 1 puts a key home at slot.
  std::int32_t GetHashCode(const UString& key) const override { return h_.at(key); }

 private:
  std::map<UString, std::int32_t> h_;
};

// Collects keys in iteration order, which these tests show to be slot order.
std::vector<UString> KeysInOrder(const Table& t) {
  std::vector<UString> keys;
  for (const auto& it : t) keys.push_back(it.Key);
  return keys;
}

class Named : public TObject {
 public:
  explicit Named(int id) : id(id) {}
  int id;
};

}  // namespace

TEST(VQHashTable, DefaultHashIsFnv1aOverUtf16Units) {
  // The expected hashes are fixed values, covering the empty string and a non-ASCII unit; the
  // comparer is case-sensitive.
  TVQDefaultComparer<UString> c;
  EXPECT_EQ(static_cast<std::uint32_t>(c.GetHashCode(u"")), 0x811C9DC5u);
  EXPECT_EQ(static_cast<std::uint32_t>(c.GetHashCode(u"a")), 0x2B24D044u);
  EXPECT_EQ(static_cast<std::uint32_t>(c.GetHashCode(u"fill")), 0x16A8DDC2u);
  EXPECT_EQ(static_cast<std::uint32_t>(c.GetHashCode(u"\u00E4")), 0xB7E02C89u);
  EXPECT_FALSE(c.Equals(u"Fill", u"fill"));
}

TEST(VQHashTable, CapacityAndGrowth) {
  Table t(0);
  EXPECT_EQ(t.Capacity(), 0);
  int v = 7;
  // A miss returns false and resets the out value to 0.
  EXPECT_FALSE(t.TryGetValue(u"x", v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(t.ContainsKey(u"x"));
  using Dictionary = TVQDictionary<UString, int>;
  // The qualified call reaches the dictionary's own Remove, which returns 0 on this empty table;
  // the table's own Remove raises on an empty table at the end of the notification test.
  EXPECT_EQ(static_cast<Dictionary&>(t).Dictionary::Remove(u"x"), 0);

  std::vector<int> capacities;
  for (int i = 0; i < 4; ++i) {
    t.Add(UString(1, char16_t(u'a' + i)), i);
    capacities.push_back(t.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{4, 4, 4, 8}));  // 0, 4, 8: the fourth entry grows first

  Table big(64);
  // 48 entries are three quarters of 64 and still fit; the 49th doubles the capacity, and every
  // entry stays reachable after the rehash.
  for (int i = 0; i < 48; ++i) big.Add(u"k" + VQIntToText(i), i);
  EXPECT_EQ(big.Capacity(), 64);
  big.Add(u"k48", 48);
  EXPECT_EQ(big.Capacity(), 128);
  for (int i = 0; i <= 48; ++i) {
    ASSERT_TRUE(big.TryGetValue(u"k" + VQIntToText(i), v));
    EXPECT_EQ(v, i);
  }

  // A requested capacity is raised: 5 becomes 8 and 1 becomes 4.
  EXPECT_EQ(Table(5).Capacity(), 8);
  EXPECT_EQ(Table(1).Capacity(), 4);
  try {
    Table bad(-1);
    FAIL();
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), u"Argument au\u00DFerhalb des Bereichs");
  }
  // Clear releases the slots, so the capacity returns to 0.
  t.Clear();
  EXPECT_EQ(t.Capacity(), 0);
  EXPECT_EQ(t.Count(), 0);
}

TEST(VQHashTable, SlotOrderProbingAndBackwardShift) {
  // Capacity 4: A and B are at home in slot 3, C in slot 0.
  auto hashes = std::make_shared<FixedHashes>(std::map<UString, std::int32_t>{{u"A", 2}, {u"B", 2}, {u"C", -1}, {u"D", 1}});
  Table t(4, hashes);
  t.Add(u"A", 1);
  t.Add(u"B", 2);  // probes past A and wraps to slot 0
  t.Add(u"C", 3);  // home 0 is taken: slot 1
  // Iteration runs by slot: B in 0, C in 1, A in 3.
  EXPECT_EQ(KeysInOrder(t), (std::vector<UString>{u"B", u"C", u"A"}));
  EXPECT_EQ(t.Remove(u"A"), 1);  // B moves back home to 3, C to its home 0
  EXPECT_EQ(KeysInOrder(t), (std::vector<UString>{u"C", u"B"}));
  EXPECT_EQ(t.Slots()[0].Key, u"C");
  EXPECT_EQ(t.Slots()[3].Key, u"B");
  int v = 0;
  EXPECT_TRUE(t.TryGetValue(u"B", v));
  EXPECT_EQ(v, 2);
  // An absent key returns 0 and leaves Count unchanged.
  EXPECT_EQ(t.Remove(u"D"), 0);  // absent: nothing changes
  EXPECT_EQ(t.Count(), 2);

  // Same home bucket: insertion order; removing the first moves the next one home.
  Table s(8, hashes);
  // In eight slots D is at home in slot 2, while A and B share home 3, so B probes on to slot 4.
  s.Add(u"D", 1);
  s.Add(u"A", 2);
  s.Add(u"B", 3);
  EXPECT_EQ(KeysInOrder(s), (std::vector<UString>{u"D", u"A", u"B"}));
  s.Remove(u"A");
  EXPECT_EQ(s.Slots()[3].Key, u"B");
  // HashCode -1 marks slot 4 as empty after the shift.
  EXPECT_EQ(s.Slots()[4].HashCode, -1);
}

TEST(VQHashTable, AddReplaceRemoveAndNotifications) {
  Table t(0);
  std::vector<std::string> log;
  t.OnKeyNotify = [&](TObject*, const UString& k, TVQCollectionNotification a) {
    log.push_back("key " + UStringToUtf8(k) + (a == TVQCollectionNotification::cnAdded ? " added" : " removed"));
  };
  t.OnValueNotify = [&](TObject*, const int& v, TVQCollectionNotification a) {
    log.push_back("value " + std::to_string(v) + (a == TVQCollectionNotification::cnAdded ? " added" : " removed"));
  };
  int changes = 0;
  t.OnChange = [&](TObject*) { ++changes; };

  t.Add(u"x", 1);
  try {
    // A duplicate Add raises EListError and keeps the old value, so 1 is the value replaced next.
    t.Add(u"x", 2);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"Duplikate nicht zul\u00E4ssig");
  }
  // Replacing a value sends value removed and value added, but no key notice.
  t.AddOrSetValue(u"x", 3);
  EXPECT_EQ(t.Count(), 1);
  t.AddOrSetValue(u"y", 4);
  // An absent key sends no notice but still counts as a change.
  t.Remove(u"nope");
  EXPECT_EQ(t.Remove(u"x"), 3);
  EXPECT_EQ(changes, 5);  // add, replace, add, two removal attempts
  EXPECT_EQ(log, (std::vector<std::string>{"key x added", "value 1 added", "value 1 removed", "value 3 added",
                                           "key y added", "value 4 added", "key x removed", "value 3 removed"}));

  log.clear();
  // During an update neither Add nor Clear logs a notice, and OnChange fires once at EndUpdate.
  t.BeginUpdate();
  t.Add(u"z", 5);
  t.Clear();
  EXPECT_EQ(changes, 5);
  t.EndUpdate();
  EXPECT_EQ(changes, 6);
  EXPECT_TRUE(log.empty());

  t.Add(u"p", 1);
  t.Add(u"q", 2);
  log.clear();
  using Dictionary = TVQDictionary<UString, int>;
  static_cast<Dictionary&>(t).Dictionary::Clear();  // the plain clear notifies
  // Two entries give one key and one value notice each.
  EXPECT_EQ(log.size(), 4u);

  EXPECT_EQ(t.Count(), 0);
  // On an empty table this Remove raises EGHashtableError instead of returning 0.
  try {
    t.Remove(u"p");
    FAIL();
  } catch (const EGHashtableError& e) {
    EXPECT_EQ(e.Message(), u"Table is empty");
  }
}

TEST(VQHashTable, IndexAccessFollowsSlotOrder) {
  Table t(0);
  for (int i = 0; i < 20; ++i) t.Add(u"id" + VQIntToText(i), i);
  // ToArray, Keys and Values list entries in the same slot order, which the loops below compare
  // with index access.
  const auto pairs = t.ToArray();
  ASSERT_EQ(pairs.size(), 20u);
  const auto values = t.Values().ToArray();
  const auto keys = t.Keys().ToArray();
  ASSERT_EQ(values.size(), 20u);
  EXPECT_EQ(t.Keys().Count(), 20);
  std::vector<int> forward, backward, jumps;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(pairs[i].Value, values[i]);
    EXPECT_EQ(pairs[i].Key, keys[i]);
    forward.push_back(t.GetItemByIndex(i));
  }
  // Backward and jumping access must give the same values as forward access.
  for (int i = 19; i >= 0; --i) backward.insert(backward.begin(), t.GetItemByIndex(i));
  for (int i : {7, 3, 15, 0, 19, 18}) jumps.push_back(t.GetItemByIndex(i));
  EXPECT_EQ(forward, values);
  EXPECT_EQ(backward, values);
  EXPECT_EQ(jumps, (std::vector<int>{values[7], values[3], values[15], values[0], values[19], values[18]}));

  // A change restarts the walk.
  t.GetItemByIndex(5);
  t.Remove(keys[2]);
  EXPECT_EQ(t.GetItemByIndex(5), t.Values().ToArray()[5]);
  t.Add(u"new", 99);
  const auto after = t.Values().ToArray();
  for (int i = 0; i < t.Count(); ++i) EXPECT_EQ(t.GetItemByIndex(i), after[i]);

  // Both -1 and Count are out of range, and the message carries the index.
  for (int bad : {-1, t.Count()}) {
    try {
      t.GetItemByIndex(bad);
      FAIL();
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), u"Listenindex au\u00DFerhalb des g\u00FCltigen Bereichs (" + VQIntToText(bad) + u")");
    }
  }
}

TEST(VQHashTable, UniqueNames) {
  Table t(0);
  EXPECT_EQ(t.GetUniqueName(u"a", u"Copy"), u"a");
  t.Add(u"a", 0);
  // A taken name gets the suffix after a space; when that is taken too, a bracketed number
  // counting from 1 is tried until one is free.
  EXPECT_EQ(t.GetUniqueName(u"a", u"Copy"), u"a Copy");
  t.Add(u"a Copy", 0);
  t.Add(u"a Copy (1)", 0);
  EXPECT_EQ(t.GetUniqueName(u"a", u"Copy"), u"a Copy (2)");
  // A name already ending in the suffix leads to the same next name.
  EXPECT_EQ(t.GetUniqueName(u"a Copy", u"Copy"), u"a Copy (2)");
}

TEST(VQHashTable, AssignAndStringLists) {
  Table src(0);
  src.Add(u"one", 1);
  src.Add(u"two", 2);
  src.Add(u"three", 3);
  Table copy(0);
  copy.Add(u"old", 9);
  // Assign replaces existing entries: "old" is gone and the key order matches the source.
  copy.Assign(&src);
  EXPECT_EQ(KeysInOrder(copy), KeysInOrder(src));

  TStringList list;
  src.AssignTo(&list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(0), KeysInOrder(src)[0]);

  TStringList names;
  names.Add(u"b");
  names.Add(u"a");
  Table fromList(0);
  // The list's strings become keys, so a repeated string makes Assign raise EListError.
  fromList.Assign(&names);
  EXPECT_EQ(fromList.Count(), 2);
  EXPECT_TRUE(fromList.ContainsKey(u"a"));
  names.Add(u"a");
  EXPECT_THROW(fromList.Assign(&names), EListError);

  Named n1(1), n2(2);
  TStringList objs;
  objs.AddObject(u"first", &n1);
  objs.AddObject(u"second", &n2);
  TVQStringObjectHashTable<Named*> table(0);
  // Each list object becomes the value of its string, and AssignTo writes it back.
  table.Assign(&objs);
  Named* found = nullptr;
  ASSERT_TRUE(table.TryGetValue(u"second", found));
  EXPECT_EQ(found, &n2);
  TStringList back;
  table.AssignTo(&back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetObject(back.IndexOf(u"first")), &n1);

  try {
    // A null source raises EConvertError naming the table class.
    copy.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"nil kann nicht zu TVQStringHashTable zugewiesen werden");
  }
}

TEST(VQContainers, AssignListAndCircularRange) {
  TVQAssignList<int> a, b;
  a.Add(1);
  a.Add(2);
  b.Add(7);
  b.Assign(&a);
  EXPECT_EQ(std::vector<int>(b.begin(), b.end()), (std::vector<int>{1, 2}));
  // b holds two items, so index 2 is out of range.
  EXPECT_THROW(b[2], EListError);

  // Inside means after bottom and up to top, wrapping when bottom exceeds top: bottom itself is
  // outside, top is inside, and with bottom equal to top, item 1 is outside.
  struct Case {
    int bottom, item, top;
    bool expected;
  } cases[] = {{1, 2, 3, true}, {1, 1, 3, false}, {1, 3, 3, true}, {6, 7, 2, true},
               {6, 1, 2, true}, {6, 3, 2, false}, {6, 6, 2, false}, {2, 1, 2, false}};
  for (const Case& c : cases)
    EXPECT_EQ(InCircularRange(c.bottom, c.item, c.top), c.expected) << c.bottom << " " << c.item << " " << c.top;
}
