// The hashed name index of the archive component: a chained string hash and a string list
// that keeps a hash of its lower-cased strings for constant-time lookups.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/classes.h"
#include "platform/ustring.h"

class TKXStringHash {
 public:
  struct THashItem {
    THashItem* Next;
    UString Key;
    std::int32_t Value;
  };

  explicit TKXStringHash(std::uint32_t size);
  ~TKXStringHash();
  TKXStringHash(const TKXStringHash&) = delete;
  TKXStringHash& operator=(const TKXStringHash&) = delete;

  // New item at the head of its chain: among equal keys the last added is found first.
  void Add(const UString& key, std::int32_t value);
  // Unlinks the first item with that key.
  void Remove(const UString& key);
  // Unlinks the item with that key and that value (the entry of one list index).
  void RemoveValue(const UString& key, std::int32_t value);
  // Value of the first item with that key, -1 when absent.
  std::int32_t ValueOf(const UString& key) const;
  void Clear();
  std::uint32_t Size() const { return static_cast<std::uint32_t>(Buckets.size()); }

  static std::uint32_t HashOf(const UString& key);

 private:
  THashItem*& BucketOf(const UString& key) { return Buckets[HashOf(key) % Size()]; }
  std::vector<THashItem*> Buckets;
};

// Appending string list (duplicates allowed) with hashes from the lower-cased strings and
// from the lower-cased parts before "=" to their indexes.
class TKXHashedStringList : public TStringList {
 public:
  TKXHashedStringList();
  ~TKXHashedStringList() override;

  int Add(const UString& s) override;
  // Highest index of a string equal to s ignoring case, -1 when absent.
  int IndexOf(const UString& s) const override;
  int IndexOfName(const UString& name) const;
  // Replaces the string at index and keeps the value hash in step.
  void Update(int index, const UString& newValue);
  void Delete(int index) override;
  void Clear() override;

 private:
  void EnsureValueHash() const;
  mutable std::unique_ptr<TKXStringHash> FValueHash;
  mutable std::unique_ptr<TKXStringHash> FNameHash;
  mutable bool FValueHashValid = true;
  mutable bool FNameHashValid = false;
};
