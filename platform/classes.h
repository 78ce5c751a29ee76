// The run-time's object base and lists: TObject, the pointer list TList, the owning
// TObjectList and the UTF-16 TStringList. List errors raise EListError with the German
// texts of the run-time ("Listenindex außerhalb des gültigen Bereichs (%d)", ...).
#pragma once

#include <functional>
#include <vector>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/ustring.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// List of untyped pointers, as the run-time's TList.
class TList {
 public:
  virtual ~TList();
  int Add(void* item);
  void Insert(int index, void* item);
  virtual void Delete(int index);
  int Remove(void* item);  // index it had, -1 when absent
  void* Extract(void* item);
  int IndexOf(const void* item) const;
  void Exchange(int a, int b);
  void Move(int from, int to);
  void Pack();  // removes nil entries
  virtual void Clear();
  void Sort(const std::function<int(void*, void*)>& compare);  // stable order not promised
  int Count() const { return static_cast<int>(items_.size()); }
  void SetCount(int count);
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  void SetCapacity(int capacity);
  void* Get(int index) const;  // EListError on a bad index
  void Put(int index, void* item);
  void* operator[](int index) const { return Get(index); }
  void* First() const { return Get(0); }
  void* Last() const { return Get(Count() - 1); }
  void** List() { return items_.data(); }

 protected:
  // Called with lnDeleted when an item leaves the list by Delete/Remove/Clear.
  enum TListNotification { lnAdded, lnExtracted, lnDeleted };
  virtual void Notify(void* item, TListNotification action) {}
  static void Error(int index);  // raises the index error

 private:
  std::vector<void*> items_;
};

// A TList of TObject that frees its items when OwnsObjects is set.
class TObjectList : public TList {
 public:
  explicit TObjectList(bool ownsObjects = true) : OwnsObjects(ownsObjects) {}
  ~TObjectList() override;
  TObject* Items(int index) const { return static_cast<TObject*>(Get(index)); }
  int Add(TObject* item) { return TList::Add(item); }
  bool OwnsObjects;

 protected:
  void Notify(void* item, TListNotification action) override;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// List of UTF-16 texts with an object per line, as the run-time's TStringList.
class TStringList : public TObject {
 public:
  TStringList() = default;
  explicit TStringList(bool ownsObjects) : OwnsObjects(ownsObjects) {}
  ~TStringList() override;
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  virtual int Add(const UString& s);
  virtual int AddObject(const UString& s, TObject* obj);
  // AddObject of every line of `strings` with its object, in order (objects are shared).
  void AddStrings(const TStringList& strings);
  // Clear, take the Delimiter, QuoteChar, NameValueSeparator, LineBreak and StrictDelimiter
  // of `source`, then AddStrings(source).
  void Assign(const TStringList& source);
  void Insert(int index, const UString& s);
  virtual void InsertObject(int index, const UString& s, TObject* obj);
  virtual void Delete(int index);
  virtual void Clear();
  void Exchange(int a, int b);
  void Move(int from, int to);
  virtual int IndexOf(const UString& s) const;
  int IndexOfName(const UString& name) const;
  int IndexOfObject(const TObject* obj) const;
  // Sorted lists: binary search; True when found, index is the place either way.
  virtual bool Find(const UString& s, int& index) const;
  virtual void Sort();
  void CustomSort(const std::function<int(TStringList&, int, int)>& compare);

  int Count() const { return static_cast<int>(items_.size()); }
  const UString& Get(int index) const;  // EListError on a bad index
  virtual void Put(int index, const UString& s);
  const UString& operator[](int index) const { return Get(index); }
  TObject* GetObject(int index) const;
  void PutObject(int index, TObject* obj);

  bool GetSorted() const { return sorted_; }
  void SetSorted(bool value);
  bool GetCaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value);
  TDuplicates Duplicates = dupIgnore;
  bool OwnsObjects = false;

  // name=value lines
  char16_t NameValueSeparator = u'=';
  UString Names(int index) const;
  UString ValueFromIndex(int index) const;
  UString GetValue(const UString& name) const;
  void SetValue(const UString& name, const UString& value);  // empty value deletes the line

  // delimited and whole text
  char16_t Delimiter = u',';
  char16_t QuoteChar = u'"';
  bool StrictDelimiter = false;
  UString GetDelimitedText() const;
  void SetDelimitedText(const UString& text);
  UString GetCommaText() const;           // Delimiter "," and QuoteChar '"' for the read only
  void SetCommaText(const UString& text);  // sets Delimiter "," and QuoteChar '"' for good
  UString LineBreak = u"\r\n";
  UString GetText() const;           // every line followed by LineBreak
  void SetText(const UString& text);  // splits at CR LF, LF or CR

  // Files and streams in UTF-8 (a BOM is read when present and written when WriteBOM).
  bool WriteBOM = true;
  void LoadFromFile(const UString& fileName);
  void SaveToFile(const UString& fileName) const;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  // Compare of two texts as this list does it (case rule of CaseSensitive).
  virtual int CompareStrings(const UString& a, const UString& b) const;

 protected:
  void Changed();
  void Changing();
  virtual void InsertItem(int index, const UString& s, TObject* obj);

 private:
  struct Item {
    UString s;
    TObject* obj;
  };
  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  int updateCount_ = 0;
};
