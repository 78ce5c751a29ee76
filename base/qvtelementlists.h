// Lists of named elements and a hashed list of named elements. The elements are objects
// (derived from TObject); a list with colAFreeOnDestroy owns them. The NAS reader keeps its
// objects by GML id in such a hashed list.
#pragma once

#include "platform/classes.h"
#include "platform/ustring.h"

enum ContainerListenOption : unsigned {
  colADuplicates = 1,     // elements of equal names may stand side by side
  colAFreeOnDestroy = 2,  // the list owns its elements
  colANeedPack = 4,       // nil slots wait for a pack
};
using ContainerListenOptionsSet = unsigned;  // combination of ContainerListenOption

enum ContainerListenSearchMode { colsForward, colsBackward, colsMiddleCheck, colsNoSearch };

// h = sum of (1-based position times byte), restarting at 0 whenever it exceeds 1000000.
int ElementNameHash(const RawBytes& S);

class THashElement : public TObject {
 public:
  virtual int GetHashValue() const { return 0; }
};

class THashNamedElement : public THashElement {
 public:
  THashNamedElement(const RawBytes& sAName, const RawBytes& sAData) : sName(sAName), sData(sAData) {}
  int GetHashValue() const override { return ElementNameHash(sName); }

  RawBytes sName;
  RawBytes sData;
};

// A pointer list of elements; with colAFreeOnDestroy it frees its (non-nil) elements when
// destroyed. Deleting entries through the pointer list never frees them.
class TNamedElementList : public TList {
 public:
  explicit TNamedElementList(ContainerListenOptionsSet AOptions = 0) : Options(AOptions) {}
  ~TNamedElementList() override;
  TNamedElementList(const TNamedElementList&) = delete;
  TNamedElementList& operator=(const TNamedElementList&) = delete;

  ContainerListenOptionsSet Options;
};

// A list of THashNamedElement with search by name.
class TNamedElementListH : public TNamedElementList {
 public:
  using TNamedElementList::TNamedElementList;

  THashNamedElement* Element(int Index) const { return static_cast<THashNamedElement*>(Get(Index)); }

  // colsForward: the first element (nil slots skipped) of exactly this name; colsBackward:
  // the last. Other modes and an empty name find nothing. iIdx is its index or -1.
  THashNamedElement* FindElementHIdx(const RawBytes& sAName, int& iIdx, ContainerListenSearchMode SearchMode) const;
  THashNamedElement* FindElementH(const RawBytes& sAName, ContainerListenSearchMode SearchMode) const;
  // Appends Element and gives True. Without colADuplicates, an element of the same name
  // found by SearchMode refuses it: Element is freed (unless it is the one found) and the
  // result is False.
  bool AddElementH(THashNamedElement* Element, ContainerListenSearchMode SearchMode);
  // As AddElementH, but gives the element now in the list: the one found or Element.
  THashNamedElement* PutElementH(THashNamedElement* Element, ContainerListenSearchMode SearchMode);
  // Only in a list with colAFreeOnDestroy: the slot of the element found is set to nil (the
  // element freed first when oFree). True when that happened.
  bool DeleteElementH(const RawBytes& sAName, ContainerListenSearchMode SearchMode, bool oFree);
  // DeleteElementH; on success colANeedPack is set.
  bool DelNilElementH(const RawBytes& sAName, ContainerListenSearchMode SearchMode, bool oFree);
  // With colANeedPack: removes the nil slots and clears the flag; True when it packed.
  bool DelNilPackAll();
};

// A pointer list of FHashSize slots, each nil or a sub-list of the elements whose hash value
// falls on it. The hashed list owns its sub-lists.
class THashElementList : public TList {
 public:
  // A negative size gives 13 slots; so does 0, which would leave nothing to take a hash
  // value modulo.
  explicit THashElementList(int iAHashSize);
  ~THashElementList() override;
  THashElementList(const THashElementList&) = delete;
  THashElementList& operator=(const THashElementList&) = delete;

  // Frees every sub-list and sets every slot to nil; the slot count stays.
  void Clear() override;
  // Every sub-list whose capacity is at least iChangeOnMin and at least (count div 4) * 5
  // gets its capacity cut to its count.
  virtual void CapacityOptimize(int iChangeOnMin);

  int HashSize() const { return FHashSize; }
  // The sub-list of the slot of the element's hash value, or of the name's; nil when empty.
  TNamedElementListH* FindElementList(const THashElement* Element) const;
  TNamedElementListH* FindElementListFromName(const RawBytes& sAName) const;

 protected:
  int SlotOf(int HashValue) const;
  TNamedElementListH* SubList(int Slot) const { return static_cast<TNamedElementListH*>(Get(Slot)); }

  int FHashSize;
};

class THashNamedElementList : public THashElementList {
 public:
  THashNamedElementList(ContainerListenOptionsSet AOptions, int iAHashSize)
      : THashElementList(iAHashSize), Options(AOptions) {}

  // nil for an empty name; otherwise searched in the name's sub-list.
  THashNamedElement* FindElement(const RawBytes& sAName, ContainerListenSearchMode SearchMode) const;
  // AddElementH / PutElementH in the element's sub-list, created when needed.
  virtual bool AddNamedElement(THashNamedElement* Element, ContainerListenSearchMode SearchMode);
  virtual THashNamedElement* PutNamedElement(THashNamedElement* Element, ContainerListenSearchMode SearchMode);
  // DeleteElementH / DelNilElementH by the element's name in its sub-list.
  virtual bool DeleteNamedElement(const THashNamedElement* Element, ContainerListenSearchMode SearchMode, bool oFree);
  // On success colANeedPack is set in this list's options too.
  virtual bool DelNilNamedElement(const THashNamedElement* Element, ContainerListenSearchMode SearchMode, bool oFree);
  // With colANeedPack: packs every sub-list and clears the flag; True when a sub-list existed.
  virtual bool DelNilPackAll();

  ContainerListenOptionsSet Options;

 private:
  TNamedElementListH* SubListFor(const THashNamedElement* Element);
};
