// The SVG library's own containers: an open-addressing hash table with linear probing
// whose slot order is the enumeration order, its string-keyed variants, and a list with
// Assign.
//
// String keys hash with 32-bit FNV-1a over their UTF-16 code units (low byte first), so
// the hash, the probing and the growth rules together fix the order in which a table
// enumerates its entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/classes.h"
#include "platform/exceptions.h"
#include "platform/ustring.h"
#include "svg/graphics/vqpersistent.h"

QVT_EXCEPTION_CLASS(EGHashtableError, Exception)

// The collection notifications; the tables send cnAdded and cnRemoved.
enum class TVQCollectionNotification { cnAdding = 0, cnAdded = 1, cnExtracting = 2, cnExtracted = 3, cnDeleting = 4, cnRemoved = 5 };

inline const char16_t* kVQListIndexError = u"Listenindex au\u00DFerhalb des g\u00FCltigen Bereichs (";
inline const char16_t* kVQArgumentOutOfRange = u"Argument au\u00DFerhalb des Bereichs";
inline const char16_t* kVQDuplicates = u"Duplikate nicht zul\u00E4ssig";

// "Listenindex außerhalb des gültigen Bereichs (<index>)"
inline UString VQListIndexMessage(long long index) { return kVQListIndexError + VQIntToText(index) + u")"; }

// True when Bottom < Item <= TopInc on a circle of slots.
inline bool InCircularRange(int bottom, int item, int topInc) {
  // DoRemove calls this with the gap, an entry's home slot and that entry's own slot. The three
  // terms cover three cases: no wrap, a wrap between bottom and item, and a wrap between item and
  // topInc. With 8 slots, bottom 6, item 7 and topInc 1 is in range by the second term, so that
  // entry stays where it is. Item 6 matches no term, so that entry moves into the gap.
  return (bottom < item && item <= topInc) || (topInc < bottom && bottom < item) ||
         (item <= topInc && topInc < bottom);
}

// ---- Comparers --------------------------------------------------------------------------------

template <typename K>
class IVQEqualityComparer {
 public:
  virtual ~IVQEqualityComparer() = default;
  virtual bool Equals(const K& a, const K& b) const = 0;
  // Equal keys must give equal hash codes, because the dictionary calls Equals only on slots whose
  // stored hash already matches.
  virtual std::int32_t GetHashCode(const K& key) const = 0;
};

// 32-bit FNV-1a over the UTF-16LE bytes of a text.
inline std::uint32_t VQHashFNV1a(UStringView s) {
  // An empty text hashes to this starting value unchanged. Each code unit feeds its low byte and
  // then its high byte through one xor and one multiply, so the result does not depend on the
  // host's byte order.
  std::uint32_t h = 0x811C9DC5u;
  for (char16_t ch : s) {
    h ^= static_cast<std::uint8_t>(ch & 0xFF);
    h *= 16777619u;
    h ^= static_cast<std::uint8_t>(ch >> 8);
    h *= 16777619u;
  }
  return h;
}

template <typename K>
class TVQDefaultComparer : public IVQEqualityComparer<K> {
 public:
  bool Equals(const K& a, const K& b) const override { return a == b; }
  // Strings use FNV-1a so their hash, and with it the slot order, does not depend on the standard
  // library's std::hash. Other keys take std::hash truncated to 32 bits.
  std::int32_t GetHashCode(const K& key) const override {
    if constexpr (std::is_same_v<K, UString>)
      return static_cast<std::int32_t>(VQHashFNV1a(key));
    else
      return static_cast<std::int32_t>(std::hash<K>{}(key));
  }
};

// ---- Enumerable -------------------------------------------------------------------------------

template <typename T>
class TVQEnumerator {
 public:
  virtual ~TVQEnumerator() = default;
  virtual bool MoveNext() = 0;
  virtual T Current() const = 0;
};

template <typename T>
class TVQEnumerable : public TVQPersistent {
 public:
  virtual std::unique_ptr<TVQEnumerator<T>> GetEnumerator() const = 0;
  std::vector<T> ToArray() const {
    std::vector<T> result;
    // Starts with room for ten items and trims the spare capacity once the enumerator is drained.
    result.reserve(10);
    auto e = GetEnumerator();
    while (e->MoveNext()) result.push_back(e->Current());
    result.shrink_to_fit();
    return result;
  }
  UString ClassName() const override { return u"TVQEnumerable"; }
};

template <typename K, typename V>
struct TVQPair {
  K Key;
  V Value;
};

// ---- Dictionary -------------------------------------------------------------------------------

template <typename K, typename V>
class TVQDictionary : public TVQEnumerable<TVQPair<K, V>> {
 public:
  using TComparer = std::shared_ptr<const IVQEqualityComparer<K>>;
  using TKeyNotifyEvent = std::function<void(TObject* sender, const K& item, TVQCollectionNotification action)>;
  using TValueNotifyEvent = std::function<void(TObject* sender, const V& item, TVQCollectionNotification action)>;

  struct TItem {
    std::int32_t HashCode = -1;  // -1: an empty slot
    K Key{};
    V Value{};
  };

  // A negative capacity raises EArgumentOutOfRangeException; no comparer means the
  // default (ordinal for strings).
  explicit TVQDictionary(int capacity = 0, TComparer comparer = nullptr)
      : FComparer(comparer ? std::move(comparer) : std::make_shared<TVQDefaultComparer<K>>()) {
    // A capacity of 0 leaves the table without slots; the first Add then grows it to four.
    if (capacity < 0) throw EArgumentOutOfRangeException(kVQArgumentOutOfRange);
    SetCapacity(capacity);
  }
  ~TVQDictionary() override {
    // The last clearing still reports every entry as removed.
    try {
      // During this base destructor a derived part is already gone, so DoClear reaches only the
      // TVQDictionary versions of KeyNotify and ValueNotify. An exception from a handler is
      // swallowed so destruction can finish.
      DoClear();
    } catch (...) {
    }
  }
  TVQDictionary(const TVQDictionary&) = delete;
  TVQDictionary& operator=(const TVQDictionary&) = delete;

  int Count() const { return FCount; }
  int Capacity() const { return static_cast<int>(FItems.size()); }
  int GrowThreshold() const { return FGrowThreshold; }
  const std::vector<TItem>& Slots() const { return FItems; }

  // Raises EListError "Duplikate nicht zulässig" when the key is present.
  void Add(const K& key, const V& value) {
    // Growing before the lookup keeps the load at or below three quarters and makes sure slots
    // exist. Find then returns a real free slot as ~index rather than the -1 of a slotless table.
    // Starting empty, the first Add grows the table to 4 slots with a threshold of 3.
    if (FCount >= FGrowThreshold) Grow();
    const std::int32_t hc = Hash(key);
    const int index = Find(key, hc);
    if (index >= 0) throw EListError(kVQDuplicates);
    // ~index turns Find's negative result back into the free slot where probing stopped.
    DoAdd(~index, hc, key, value);
    DoChanged();
  }

  // Adds the key, or replaces the value of a present key.
  void AddOrSetValue(const K& key, const V& value) {
    // The table grows even when the key turns out to be present, so a replacement made at the
    // threshold still doubles the slots.
    if (FCount >= FGrowThreshold) Grow();
    const std::int32_t hc = Hash(key);
    const int index = Find(key, hc);
    if (index >= 0) {
      // The key keeps its slot. Listeners see the old value removed and the new one added, but get
      // no key notification.
      V old = FItems[index].Value;
      FItems[index].Value = value;
      ValueNotify(old, TVQCollectionNotification::cnRemoved);
      ValueNotify(value, TVQCollectionNotification::cnAdded);
    } else {
      DoAdd(~index, hc, key, value);
    }
    DoChanged();
  }

  // Removes the key and returns its value; an absent key returns the empty value.
  virtual V Remove(const K& key) {
    // DoChanged runs even when the key was absent and nothing changed.
    V result = DoRemove(key);
    DoChanged();
    return result;
  }

  bool TryGetValue(const K& key, V& value) const {
    const int index = Find(key, Hash(key));
    if (index < 0) {
      // A miss also resets the out value to V{}.
      value = V{};
      return false;
    }
    value = FItems[index].Value;
    return true;
  }
  bool ContainsKey(const K& key) const { return Find(key, Hash(key)) >= 0; }

  virtual void Clear() { DoClear(); }

  // ---- enumeration in slot order
  class const_iterator {
   public:
    // Skipping in the constructor makes begin() land on the first occupied slot, while end() sits
    // on the end pointer.
    const_iterator(const TItem* p, const TItem* end) : p_(p), end_(end) { Skip(); }
    const TItem& operator*() const { return *p_; }
    const TItem* operator->() const { return p_; }
    const_iterator& operator++() {
      ++p_;
      Skip();
      return *this;
    }
    bool operator==(const const_iterator& o) const { return p_ == o.p_; }

   private:
    void Skip() {
      while (p_ != end_ && p_->HashCode == -1) ++p_;
    }
    const TItem* p_;
    const TItem* end_;
  };
  const_iterator begin() const { return {FItems.data(), FItems.data() + FItems.size()}; }
  const_iterator end() const { return {FItems.data() + FItems.size(), FItems.data() + FItems.size()}; }

  std::unique_ptr<TVQEnumerator<TVQPair<K, V>>> GetEnumerator() const override {
    // The enumerator reads the dictionary's slots at each step rather than a copy, so it sees the
    // table as it is when MoveNext runs.
    return std::make_unique<SlotEnumerator<TVQPair<K, V>>>(this, [](const TItem& it) { return TVQPair<K, V>{it.Key, it.Value}; });
  }

  // A view of the keys or the values, in slot order.
  template <typename T>
  class TView : public TVQEnumerable<T> {
   public:
    // pick_ is a plain function pointer, so only captureless lambdas, like those in Keys and
    // Values, can be passed.
    TView(const TVQDictionary* owner, T (*pick)(const TItem&)) : owner_(owner), pick_(pick) {}
    int Count() const { return owner_->Count(); }
    std::unique_ptr<TVQEnumerator<T>> GetEnumerator() const override {
      return std::make_unique<SlotEnumerator<T>>(owner_, pick_);
    }

   private:
    const TVQDictionary* owner_;
    T (*pick_)(const TItem&);
  };
  const TView<K>& Keys() const {
    // The view is created on first use and cached. The returned reference therefore stays valid as
    // long as the dictionary does, and it follows the dictionary's later changes.
    if (!FKeyCollection) FKeyCollection = std::make_unique<TView<K>>(this, [](const TItem& it) { return it.Key; });
    return *FKeyCollection;
  }
  const TView<V>& Values() const {
    if (!FValueCollection)
      FValueCollection = std::make_unique<TView<V>>(this, [](const TItem& it) { return it.Value; });
    return *FValueCollection;
  }

  // From a dictionary of the same types: clears and adds every pair in its slot order.
  void Assign(const TObject* source) override {
    if (auto* src = dynamic_cast<const TVQDictionary*>(source)) {
      // Self-assignment must return early, because Clear would empty the source before it is read.
      if (src == this) return;
      Clear();
      // Add reinserts each pair by its hash, so the copy's slot order can differ from the source's
      // when their capacities differ.
      for (const TItem& it : *src) Add(it.Key, it.Value);
      return;
    }
    TVQPersistent::Assign(source);
  }
  UString ClassName() const override { return u"TVQDictionary"; }

  TKeyNotifyEvent OnKeyNotify;
  TValueNotifyEvent OnValueNotify;

 protected:
  virtual void KeyNotify(const K& key, TVQCollectionNotification action) {
    if (OnKeyNotify) OnKeyNotify(this, key, action);
  }
  virtual void ValueNotify(const V& value, TVQCollectionNotification action) {
    if (OnValueNotify) OnValueNotify(this, value, action);
  }
  // Called after every add, value replacement and removal attempt.
  virtual void DoChanged() {}

  void DoClear() {
    std::vector<TItem> old;
    // The slots are swapped out before any notification, so handlers already see an empty table.
    // The threshold of 0 makes the next Add grow the table to 4 slots.
    old.swap(FItems);
    FCount = 0;
    FGrowThreshold = 0;
    for (const TItem& it : old) {
      if (it.HashCode == -1) continue;
      KeyNotify(it.Key, TVQCollectionNotification::cnRemoved);
      ValueNotify(it.Value, TVQCollectionNotification::cnRemoved);
    }
  }

  V DoRemove(const K& key) {
    const int found = Find(key, Hash(key));
    if (found < 0) return V{};
    const int mask = Capacity() - 1;
    // Removal shifts entries back instead of leaving a marker. Each later entry in the probe run
    // moves into the gap, unless its home slot lies cyclically in (gap, i]. Moving such an entry
    // would put it before its home, and Find could no longer reach it. The scan stops at the first
    // empty slot, which ends the run.
    TItem removed = std::move(FItems[found]);
    FItems[found].HashCode = -1;
    int gap = found;
    for (int i = (gap + 1) & mask; FItems[i].HashCode != -1; i = (i + 1) & mask) {
      const int home = FItems[i].HashCode & mask;
      if (InCircularRange(gap, home, i)) continue;
      FItems[gap] = std::move(FItems[i]);
      FItems[i].HashCode = -1;
      gap = i;
    }
    // The last gap is reset to a default item, which releases the moved-from key and value left
    // there.
    FItems[gap] = TItem{};
    --FCount;
    KeyNotify(removed.Key, TVQCollectionNotification::cnRemoved);
    ValueNotify(removed.Value, TVQCollectionNotification::cnRemoved);
    // Notifications go out only after the table is consistent again.
    return removed.Value;
  }

 private:
  template <typename T>
  class SlotEnumerator : public TVQEnumerator<T> {
   public:
    SlotEnumerator(const TVQDictionary* owner, std::function<T(const TItem&)> pick)
        : owner_(owner), pick_(std::move(pick)) {}
    bool MoveNext() override {
      const auto& items = owner_->FItems;
      // index_ starts at -1, so the first MoveNext checks slot 0.
      while (++index_ < static_cast<int>(items.size()))
        if (items[index_].HashCode != -1) return true;
      return false;
    }
    T Current() const override { return pick_(owner_->FItems[index_]); }

   private:
    const TVQDictionary* owner_;
    std::function<T(const TItem&)> pick_;
    int index_ = -1;
  };

  std::int32_t Hash(const K& key) const {
    // The result lies in 0..0x7FFFFFFF and so never equals -1, the empty-slot marker. A raw hash
    // of 0 gives 1, and a raw hash of 0x7FFFFFFF or 0xFFFFFFFF gives 0.
    const auto h = static_cast<std::uint32_t>(FComparer->GetHashCode(key));
    return static_cast<std::int32_t>(((h & 0x7FFFFFFFu) + 1) & 0x7FFFFFFFu);
  }

  // The slot of key, or ~(free slot) when absent; without slots -1 (absent, no slot).
  int Find(const K& key, std::int32_t hc) const {
    // -1 equals ~0, so callers cannot tell a slotless table from free slot 0. Add and
    // AddOrSetValue grow first, so they never reach this case.
    if (FItems.empty()) return -1;
    const int mask = Capacity() - 1;
    // The capacity is a power of two, so masking gives the home slot and wraps the probe. The loop
    // ends because the load threshold always leaves at least one empty slot.
    int i = hc & mask;
    while (FItems[i].HashCode != -1) {
      if (FItems[i].HashCode == hc && FComparer->Equals(FItems[i].Key, key)) return i;
      i = (i + 1) & mask;
    }
    return ~i;
  }

  void DoAdd(int slot, std::int32_t hc, const K& key, const V& value) {
    FItems[slot].HashCode = hc;
    FItems[slot].Key = key;
    FItems[slot].Value = value;
    ++FCount;
    KeyNotify(key, TVQCollectionNotification::cnAdded);
    ValueNotify(value, TVQCollectionNotification::cnAdded);
  }

  void SetCapacity(int capacity) {
    if (capacity < FCount) throw EArgumentOutOfRangeException(kVQArgumentOutOfRange);
    // The capacity is rounded up to a power of two of at least 4: 5 gives 8, 4 gives 4, and 0
    // gives no slots.
    int n = 0;
    if (capacity > 0) {
      n = 4;
      while (n < capacity) n *= 2;
    }
    Resize(n);
  }

  // Doubling keeps the capacity a power of two, which the masks in Find, DoRemove and Resize rely
  // on.
  void Grow() { Resize(FItems.empty() ? 4 : 2 * Capacity()); }

  void Resize(int n) {
    if (n == Capacity()) return;
    std::vector<TItem> old(n);
    old.swap(FItems);
    // The threshold is three quarters of the slots: 4 slots allow 3 entries, and 8 allow 6.
    FGrowThreshold = n / 2 + n / 4;
    const int mask = n - 1;
    // Each entry is reinserted at its home slot for the new size, so growth changes the slot order
    // and with it the enumeration order.
    for (TItem& it : old) {
      if (it.HashCode == -1) continue;
      int i = it.HashCode & mask;
      while (FItems[i].HashCode != -1) i = (i + 1) & mask;
      FItems[i] = std::move(it);
    }
  }

  int FCount = 0;
  TComparer FComparer;
  int FGrowThreshold = 0;
  std::vector<TItem> FItems;
  mutable std::unique_ptr<TView<K>> FKeyCollection;
  mutable std::unique_ptr<TView<V>> FValueCollection;
};

// ---- Hash table with change notification and index access ----------------------------------

template <typename K, typename V>
class TVQHashTable : public TVQDictionary<K, V> {
  using Base = TVQDictionary<K, V>;

 public:
  using Base::Base;
  ~TVQHashTable() override {
    // Destruction sends no notifications.
    ++FUpdating;
    // The base destructor clears the table after this destructor has run, and at that point it
    // calls only the base KeyNotify and ValueNotify. Clearing the handlers here is what keeps that
    // final clearing silent.
    this->OnKeyNotify = nullptr;
    this->OnValueNotify = nullptr;
  }

  void BeginUpdate() { ++FUpdating; }
  void EndUpdate() {
    // Calls nest, and only the outermost EndUpdate fires OnChange. It fires once, even when
    // nothing changed.
    if (--FUpdating == 0) Notify();
  }

  // The value of the index-th occupied slot. Walking forwards or backwards costs one
  // step per call. Raises EListError for an index outside 0..Count-1.
  V GetItemByIndex(int index) {
    if (index < 0 || index >= this->Count()) throw EListError(VQListIndexMessage(index));
    const auto& items = this->Slots();
    const int n = static_cast<int>(items.size());
    // FCachedIndex is the cached entry's ordinal among the occupied slots, and FCachedItemIndex is
    // its slot. A value of -1 marks the cache as invalid, and the first occupied slot is then
    // searched for again. Count is above 0 here, so that search always stops.
    if (FCachedIndex < 0) {
      FCachedIndex = 0;
      FCachedItemIndex = 0;
      while (items[FCachedItemIndex].HashCode == -1) ++FCachedItemIndex;
    }
    // Example: entries sit in slots 1 and 3, and the cache holds index 0 in slot 1. Asking for
    // index 1 steps forward over slot 2 to slot 3.
    if (index == FCachedIndex + 1) {
      do ++FCachedItemIndex;
      while (FCachedItemIndex < n && items[FCachedItemIndex].HashCode == -1);
      FCachedIndex = index;
    } else if (index == FCachedIndex - 1) {
      do --FCachedItemIndex;
      while (FCachedItemIndex >= 0 && items[FCachedItemIndex].HashCode == -1);
      FCachedIndex = index;
    } else if (index != FCachedIndex) {
      // Any other index is walked from the first occupied slot.
      FCachedItemIndex = 0;
      while (items[FCachedItemIndex].HashCode == -1) ++FCachedItemIndex;
      for (FCachedIndex = 0; FCachedIndex < index; ++FCachedIndex) {
        do ++FCachedItemIndex;
        while (items[FCachedItemIndex].HashCode == -1);
      }
    }
    return items[FCachedItemIndex].Value;
  }

  // Raises EGHashtableError "Table is empty" on a table without entries.
  V Remove(const K& key) override {
    // On a non-empty table, an absent key still returns V{} through the base.
    if (this->Count() == 0) throw EGHashtableError(u"Table is empty");
    return Base::Remove(key);
  }

  void Clear() override {
    // The update bracket suppresses the per-entry notifications of the clearing and sends a single
    // OnChange at the end.
    BeginUpdate();
    try {
      Base::Clear();
    } catch (...) {
      EndUpdate();
      throw;
    }
    FCachedIndex = -1;
    EndUpdate();
  }

  UString ClassName() const override { return u"TVQHashTable"; }

  TNotifyEvent OnChange;

 protected:
  void KeyNotify(const K& key, TVQCollectionNotification action) override {
    // Every added or removed key passes through here. The index cache is dropped even while an
    // update is open, because slots may have moved.
    FCachedIndex = -1;
    if (FUpdating <= 0) Base::KeyNotify(key, action);
  }
  void ValueNotify(const V& value, TVQCollectionNotification action) override {
    // Value notifications are held back while an update is open and are not replayed afterwards.
    if (FUpdating <= 0) Base::ValueNotify(value, action);
  }
  void DoChanged() override { Notify(); }
  void Notify() {
    if (FUpdating <= 0 && OnChange) OnChange(this);
  }

  int FUpdating = 0;
  int FCachedIndex = -1;
  int FCachedItemIndex = -1;
};

// ---- String-keyed tables ------------------------------------------------------------------------

template <typename V>
class TVQStringHashTable : public TVQHashTable<UString, V> {
  using Base = TVQHashTable<UString, V>;

 public:
  using Base::Base;

  // A key that the table does not hold yet: aName, then "aName Copy", "aName Copy (1)", ...
  UString GetUniqueName(const UString& aName, const UString& append) const {
    UString result = aName;
    int n = 0;
    // With aName "Rect" and append "Copy", the candidates run "Rect", "Rect Copy", "Rect Copy
    // (1)", "Rect Copy (2)" and so on. Once the append text is present, the text before it, minus
    // one trailing space, is rebuilt with the next counter.
    while (this->ContainsKey(result)) {
      // An empty append never matches, so each round only adds a space.
      const auto pos = append.empty() ? UString::npos : result.find(append);
      if (pos != UString::npos) {
        UString before = result.substr(0, pos);
        if (!before.empty() && before.back() == u' ') before.pop_back();
        result = before + u" " + append + u" (" + VQIntToText(n + 1) + u")";
        ++n;
      } else {
        result = result + u" " + append;
      }
    }
    return result;
  }

  // From a string list: every line as a key with an empty value, in list order.
  void Assign(const TObject* source) override {
    if (auto* list = dynamic_cast<const TStringList*>(source)) {
      this->BeginUpdate();
      try {
        // Base::Clear opens its own nested update, so no OnChange fires until the EndUpdate below.
        Base::Clear();
        // A repeated line makes Add raise EListError. The table then keeps the lines added before
        // it, and the update is closed before the exception is rethrown.
        for (int i = 0; i < list->Count(); ++i) this->Add(list->Get(i), ValueFromObject(list->GetObject(i)));
      } catch (...) {
        this->EndUpdate();
        throw;
      }
      this->EndUpdate();
      return;
    }
    Base::Assign(source);
  }

  // Into a string list: every key in slot order.
  void AssignTo(TObject* dest) const override {
    if (auto* list = dynamic_cast<TStringList*>(dest)) {
      list->BeginUpdate();
      try {
        list->Clear();
        // The objects come from ObjectFromValue, which yields nullptr unless a subclass overrides
        // it.
        for (const auto& it : *this) list->AddObject(it.Key, ObjectFromValue(it.Value));
      } catch (...) {
        list->EndUpdate();
        throw;
      }
      list->EndUpdate();
      return;
    }
    Base::AssignTo(dest);
  }
  UString ClassName() const override { return u"TVQStringHashTable"; }

 protected:
  // These hooks carry values through a string list's objects. The base table stores V{} and hands
  // out nullptr.
  virtual V ValueFromObject(TObject*) const { return V{}; }
  virtual TObject* ObjectFromValue(const V&) const { return nullptr; }
};

// A string-keyed table of object pointers (not owned); string lists carry the objects.
template <typename V>
class TVQStringObjectHashTable : public TVQStringHashTable<V> {
  static_assert(std::is_pointer_v<V>, "values are object pointers");

 public:
  using TVQStringHashTable<V>::TVQStringHashTable;
  UString ClassName() const override { return u"TVQStringObjectHashTable"; }

 protected:
  V ValueFromObject(TObject* obj) const override { return static_cast<V>(obj); }
  TObject* ObjectFromValue(const V& value) const override {
    return const_cast<TObject*>(static_cast<const TObject*>(value));
  }
};

// ---- List with Assign -----------------------------------------------------------------------

template <typename T>
class TVQAssignList : public TVQPersistent {
 public:
  int Add(const T& item) {
    FItems.push_back(item);
    // Returns the new item's index.
    return Count() - 1;
  }
  void Insert(int index, const T& item) {
    // Count itself is an allowed index, which appends the item.
    CheckIndex(index, Count());
    FItems.insert(FItems.begin() + index, item);
  }
  void Delete(int index) {
    // Delete and the index operators accept only 0..Count-1, so on an empty list every index
    // raises EListError.
    CheckIndex(index, Count() - 1);
    FItems.erase(FItems.begin() + index);
  }
  int Remove(const T& item) {
    const int i = IndexOf(item);
    if (i >= 0) Delete(i);
    // Returns the removed item's index, or -1 when the item is absent and nothing changed.
    return i;
  }
  int IndexOf(const T& item) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i] == item) return static_cast<int>(i);
    return -1;
  }
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const T& operator[](int index) const {
    CheckIndex(index, Count() - 1);
    return FItems[index];
  }
  T& operator[](int index) {
    CheckIndex(index, Count() - 1);
    return FItems[index];
  }
  const T& First() const { return (*this)[0]; }
  // On an empty list this asks for index -1 and so raises EListError, just as First does by asking
  // for index 0.
  const T& Last() const { return (*this)[Count() - 1]; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  // Clears the list and appends the source's items in order.
  void Assign(const TObject* source) override {
    if (auto* src = dynamic_cast<const TVQAssignList*>(source)) {
      if (src == this) return;
      // The vector copy replaces all current items.
      FItems = src->FItems;
      return;
    }
    TVQPersistent::Assign(source);
  }
  UString ClassName() const override { return u"TVQAssignList"; }

 private:
  static void CheckIndex(int index, int last) {
    if (index < 0 || index > last) throw EListError(VQListIndexMessage(index));
  }
  std::vector<T> FItems;
};
