/*
 * A chained hash from strings to integer values, and a string list that keeps two of these hashes
 * for case-insensitive lookups: lower-cased strings to indexes, and lower-cased parts before "="
 * to indexes. The hashes are rebuilt lazily. Add and Update keep the value hash in step, while
 * Delete and every change to the name part only mark a hash invalid, and the next lookup rebuilds
 * it from the whole list. New items go to the head of their chain and a rebuild adds them in index
 * order, so among duplicates the highest index is found.
 */
#include "zip/kxnamelist.h"

#include <algorithm>

#include "zip/kxutils.h"

// ---- TKXStringHash ----------------------------------------------------------------------

TKXStringHash::TKXStringHash(std::uint32_t size) : Buckets(std::max<std::uint32_t>(size, 1), nullptr) {}

TKXStringHash::~TKXStringHash() { Clear(); }

// Rotates the running value left by two bits, then XORs in each UTF-16 unit; for "ab": 0x61, then
// (0x61 << 2) ^ 0x62 = 0x184 ^ 0x62 = 0x1E6.
std::uint32_t TKXStringHash::HashOf(const UString& key) {
  std::uint32_t h = 0;
  for (char16_t c : key) h = ((h << 2) | (h >> 30)) ^ c;
  return h;
}

// No check for an equal key: a duplicate is pushed in front of the older item and hides it from
// ValueOf.
void TKXStringHash::Add(const UString& key, std::int32_t value) {
  THashItem*& head = BucketOf(key);
  head = new THashItem{head, key, value};
}

// Walks with a pointer to the link itself, so a chain head and an inner item are unlinked the same
// way.
void TKXStringHash::Remove(const UString& key) {
  for (THashItem** p = &BucketOf(key); *p != nullptr; p = &(*p)->Next) {
    if ((*p)->Key == key) {
      THashItem* item = *p;
      *p = item->Next;
      delete item;
      return;
    }
  }
}

// Matching the value as well means removing one list index leaves the entries of duplicate strings
// in place.
void TKXStringHash::RemoveValue(const UString& key, std::int32_t value) {
  for (THashItem** p = &BucketOf(key); *p != nullptr; p = &(*p)->Next) {
    if ((*p)->Key == key && (*p)->Value == value) {
      THashItem* item = *p;
      *p = item->Next;
      delete item;
      return;
    }
  }
}

std::int32_t TKXStringHash::ValueOf(const UString& key) const {
  for (const THashItem* p = Buckets[HashOf(key) % Size()]; p != nullptr; p = p->Next)
    if (p->Key == key) return p->Value;
  return -1;
}

// The bucket count stays; only the chains are freed and their heads set to null.
void TKXStringHash::Clear() {
  for (auto& head : Buckets) {
    while (head != nullptr) {
      THashItem* next = head->Next;
      delete head;
      head = next;
    }
  }
}

// ---- TKXHashedStringList ----------------------------------------------------------------

TKXHashedStringList::TKXHashedStringList() { Duplicates = dupAccept; }

TKXHashedStringList::~TKXHashedStringList() = default;

// The value hash is extended in place only while it is valid; otherwise the next lookup rebuilds
// it anyway.
int TKXHashedStringList::Add(const UString& s) {
  const int index = Count();
  TStringList::InsertObject(index, s, nullptr);
  if (FValueHash && FValueHashValid) FValueHash->Add(KXLowerCase(s), index);
  FNameHashValid = false;
  // More than five strings per bucket drops the hash, so the next lookup rebuilds it with at least
  // Count buckets; with 1000 buckets, the 5001st string does this.
  if (FValueHash && static_cast<std::uint64_t>(FValueHash->Size()) * 5 < static_cast<std::uint64_t>(Count())) {
    FValueHash.reset();
    FValueHashValid = false;
  }
  return index;
}

void TKXHashedStringList::EnsureValueHash() const {
  if (!FValueHash) {
    // At least 1000 buckets, or one per string for larger lists.
    FValueHash = std::make_unique<TKXStringHash>(static_cast<std::uint32_t>(std::max(1000, Count())));
    FValueHashValid = false;
  }
  if (!FValueHashValid) {
    FValueHash->Clear();
    for (int i = 0; i < Count(); ++i) FValueHash->Add(KXLowerCase(Get(i)), i);
    FValueHashValid = true;
  }
}

int TKXHashedStringList::IndexOf(const UString& s) const {
  EnsureValueHash();
  return FValueHash->ValueOf(KXLowerCase(s));
}

// Fixed at 256 buckets; strings without "=" are never entered, so their names are not found.
int TKXHashedStringList::IndexOfName(const UString& name) const {
  if (!FNameHash) {
    FNameHash = std::make_unique<TKXStringHash>(256);
    FNameHashValid = false;
  }
  if (!FNameHashValid) {
    FNameHash->Clear();
    for (int i = 0; i < Count(); ++i) {
      const UString& s = Get(i);
      const auto eq = s.find(u'=');
      if (eq != UString::npos) FNameHash->Add(KXLowerCase(s.substr(0, eq)), i);
    }
    FNameHashValid = true;
  }
  return FNameHash->ValueOf(KXLowerCase(name));
}

// The old entry is removed by key and index, so that another string equal to the old one keeps its
// entry.
void TKXHashedStringList::Update(int index, const UString& newValue) {
  EnsureValueHash();
  const UString old = Get(index);  // raises the list's index error when out of range
  FValueHash->RemoveValue(KXLowerCase(old), index);
  TStringList::Put(index, newValue);
  FValueHash->Add(KXLowerCase(newValue), index);
  FNameHashValid = false;
}

// Deleting shifts every later index down, so both hashes are rebuilt as a whole on the next
// lookup.
void TKXHashedStringList::Delete(int index) {
  TStringList::Delete(index);
  FValueHashValid = false;
  FNameHashValid = false;
}

// An emptied hash is a correct index of an empty list, so it stays marked valid.
void TKXHashedStringList::Clear() {
  TStringList::Clear();
  if (FValueHash) FValueHash->Clear();
  FValueHashValid = true;
  FNameHashValid = false;
}
