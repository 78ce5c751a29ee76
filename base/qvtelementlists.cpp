/*
 * Stores named elements in a fixed number of hash slots, each holding a TNamedElementListH that is
 * created on first use with the outer list's Options. A name picks its slot through
 * ElementNameHash and SlotOf, and each slot's list searches linearly for the exact name. The
 * Options flags decide whether duplicate names are kept, whether a list frees its elements, and
 * whether nil holes still need packing. Deleting in place leaves such a hole, and DelNilPackAll
 * later packs the lists that have them.
 */
#include "base/qvtelementlists.h"

#include <cstdint>

// Adds each unsigned byte times its 1-based position and starts over at 0 whenever the sum passes
// 1000000, so the result lies in 0 to 1000000. Example: "ab" gives 1*97 + 2*98 = 293.
int ElementNameHash(const RawBytes& S) {
  std::int64_t h = 0;
  std::int64_t position = 1;
  for (char c : S) {
    h += position++ * static_cast<Byte>(c);
    if (h > 1000000) h = 0;
  }
  return static_cast<int>(h);
}

// ---- TNamedElementList ------------------------------------------------------------------------

TNamedElementList::~TNamedElementList() {
  // Only an owning list frees its items; deleting a nil hole does nothing, and each slot is set to
  // nullptr once its item is gone.
  if (Options & colAFreeOnDestroy) {
    for (int i = 0; i < Count(); ++i) {
      delete static_cast<TObject*>(Get(i));
      Put(i, nullptr);
    }
  }
}

// ---- TNamedElementListH -----------------------------------------------------------------------

THashNamedElement* TNamedElementListH::FindElementHIdx(const RawBytes& sAName, int& iIdx,
                                                       ContainerListenSearchMode SearchMode) const {
  iIdx = -1;
  if (sAName.empty()) return nullptr;
  const int n = Count();
  // Nil holes are skipped; a search mode other than forward or backward finds nothing.
  if (SearchMode == colsForward) {
    for (int i = 0; i < n; ++i) {
      THashNamedElement* e = Element(i);
      if (e && e->sName == sAName) {
        iIdx = i;
        return e;
      }
    }
  } else if (SearchMode == colsBackward) {
    for (int i = n - 1; i >= 0; --i) {
      THashNamedElement* e = Element(i);
      if (e && e->sName == sAName) {
        iIdx = i;
        return e;
      }
    }
  }
  return nullptr;
}

THashNamedElement* TNamedElementListH::FindElementH(const RawBytes& sAName, ContainerListenSearchMode SearchMode) const {
  int index = -1;
  return FindElementHIdx(sAName, index, SearchMode);
}

THashNamedElement* TNamedElementListH::PutElementH(THashNamedElement* Element, ContainerListenSearchMode SearchMode) {
  if (!Element) return nullptr;
  // Without duplicates, an element of the same name that is already present wins: the new one is
  // deleted and the existing one returned, so the caller may use only the returned pointer.
  if (!(Options & colADuplicates)) {
    THashNamedElement* found = FindElementH(Element->sName, SearchMode);
    if (found) {
      if (found != Element) delete Element;
      return found;
    }
  }
  Add(Element);
  return Element;
}

bool TNamedElementListH::AddElementH(THashNamedElement* Element, ContainerListenSearchMode SearchMode) {
  if (!Element) return false;
  if (!(Options & colADuplicates)) {
    THashNamedElement* found = FindElementH(Element->sName, SearchMode);
    // Same rule as PutElementH, reported as false; the passed element is gone unless it was the
    // one found.
    if (found) {
      if (found != Element) delete Element;
      return false;
    }
  }
  Add(Element);
  return true;
}

bool TNamedElementListH::DeleteElementH(const RawBytes& sAName, ContainerListenSearchMode SearchMode, bool oFree) {
  // Only an owning list removes an element. The slot becomes a nil hole, and with oFree false the
  // element passes to the caller.
  if (!(Options & colAFreeOnDestroy)) return false;
  int index = -1;
  THashNamedElement* found = FindElementHIdx(sAName, index, SearchMode);
  if (!found) return false;
  Put(index, nullptr);
  if (oFree) delete found;
  return true;
}

bool TNamedElementListH::DelNilElementH(const RawBytes& sAName, ContainerListenSearchMode SearchMode, bool oFree) {
  if (!DeleteElementH(sAName, SearchMode, oFree)) return false;
  // Marks the hole so that a later DelNilPackAll packs this list.
  Options |= colANeedPack;
  return true;
}

bool TNamedElementListH::DelNilPackAll() {
  if (!(Options & colANeedPack)) return false;
  Pack();
  Options &= ~static_cast<unsigned>(colANeedPack);
  return true;
}

// ---- THashElementList -------------------------------------------------------------------------

THashElementList::THashElementList(int iAHashSize) : FHashSize(iAHashSize > 0 ? iAHashSize : 13) {
  // Creates all FHashSize slots up front, so every index from SlotOf is in range; a size of zero
  // or below gives 13.
  SetCount(FHashSize);
}

// Qualified so that this class's Clear is the one that runs.
THashElementList::~THashElementList() { THashElementList::Clear(); }

void THashElementList::Clear() {
  for (int i = 0; i < Count(); ++i) {
    TNamedElementListH* sub = SubList(i);
    if (sub) {
      // The slot is emptied before its list is deleted; the slots themselves stay, so Count keeps
      // FHashSize.
      Put(i, nullptr);
      delete sub;
    }
  }
}

void THashElementList::CapacityOptimize(int iChangeOnMin) {
  for (int i = 0; i < Count(); ++i) {
    TNamedElementListH* sub = SubList(i);
    // Shrinks a sublist whose capacity is at least iChangeOnMin and at least (Count / 4) * 5.
    // Example: with Count 8 and capacity 16, 16 is at least 10, so the capacity becomes 8.
    if (sub && sub->Capacity() >= iChangeOnMin && sub->Capacity() >= (sub->Count() / 4) * 5) {
      sub->SetCapacity(sub->Count());
    }
  }
}

// Example: hash 293 with 13 slots gives slot 7.
int THashElementList::SlotOf(int HashValue) const {
  // Hash values are not negative; the unsigned view keeps any other value on a slot.
  return static_cast<int>(static_cast<unsigned>(HashValue) % static_cast<unsigned>(FHashSize));
}

TNamedElementListH* THashElementList::FindElementList(const THashElement* Element) const {
  if (!Element) return nullptr;
  // Uses the element's own GetHashValue, which reaches the slot of its name only when that value
  // equals ElementNameHash of sName.
  return SubList(SlotOf(Element->GetHashValue()));
}

TNamedElementListH* THashElementList::FindElementListFromName(const RawBytes& sAName) const {
  return SubList(SlotOf(ElementNameHash(sAName)));
}

// ---- THashNamedElementList ----------------------------------------------------------------------

TNamedElementListH* THashNamedElementList::SubListFor(const THashNamedElement* Element) {
  const int slot = SlotOf(Element->GetHashValue());
  TNamedElementListH* sub = SubList(slot);
  if (!sub) {
    // A new sublist copies the Options of this moment, so flags set on the outer list later do not
    // reach it.
    sub = new TNamedElementListH(Options);
    Put(slot, sub);
  }
  return sub;
}

THashNamedElement* THashNamedElementList::FindElement(const RawBytes& sAName, ContainerListenSearchMode SearchMode) const {
  if (sAName.empty()) return nullptr;
  TNamedElementListH* sub = FindElementListFromName(sAName);
  return sub ? sub->FindElementH(sAName, SearchMode) : nullptr;
}

bool THashNamedElementList::AddNamedElement(THashNamedElement* Element, ContainerListenSearchMode SearchMode) {
  if (!Element) return false;
  return SubListFor(Element)->AddElementH(Element, SearchMode);
}

THashNamedElement* THashNamedElementList::PutNamedElement(THashNamedElement* Element,
                                                          ContainerListenSearchMode SearchMode) {
  if (!Element) return nullptr;
  return SubListFor(Element)->PutElementH(Element, SearchMode);
}

bool THashNamedElementList::DeleteNamedElement(const THashNamedElement* Element, ContainerListenSearchMode SearchMode,
                                               bool oFree) {
  TNamedElementListH* sub = FindElementList(Element);
  if (!sub) return false;
  const RawBytes name = Element->sName;  // the element may be freed on the way
  return sub->DeleteElementH(name, SearchMode, oFree);
}

bool THashNamedElementList::DelNilNamedElement(const THashNamedElement* Element, ContainerListenSearchMode SearchMode,
                                               bool oFree) {
  TNamedElementListH* sub = FindElementList(Element);
  if (!sub) return false;
  const RawBytes name = Element->sName;
  if (!sub->DelNilElementH(name, SearchMode, oFree)) return false;
  // Also marks the outer list, which DelNilPackAll checks before it visits any slot.
  Options |= colANeedPack;
  return true;
}

bool THashNamedElementList::DelNilPackAll() {
  if (!(Options & colANeedPack)) return false;
  bool any = false;
  for (int i = 0; i < Count(); ++i) {
    TNamedElementListH* sub = SubList(i);
    if (sub) {
      // Each sublist packs only if its own flag is set. The result is true when any sublist
      // exists, packed or not.
      sub->DelNilPackAll();
      any = true;
    }
  }
  Options &= ~static_cast<unsigned>(colANeedPack);
  return any;
}
