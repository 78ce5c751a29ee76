/*
 * Implements a list of raw pointers, a list that can own the objects it holds, and a list of
 * strings paired with objects. TList reports each pointer it gains or loses through Notify, and
 * TObjectList overrides Notify to delete owned objects, so removals that go through Delete, Put
 * and SetCount also free owned objects. TStringList calls Changing and Changed around each edit;
 * both are held back while an update count is open. When sorted, it keeps its order by inserting
 * at the position its binary search finds. It also converts its entries to and from delimited
 * text, line text, streams and files, and it reports bad indexes and counts as EListError.
 */
#include "platform/classes.h"

#include <algorithm>
#include <string_view>

#include "platform/rtl.h"

// rtltext.cpp: valid UTF-8 as UTF-8, other bytes as Windows-1252.

namespace {

// Formats the message with the offending value, for example index 7 in the index message, and
// throws EListError.
[[noreturn]] void ListError(const char* text, int index) {
  throw EListError(Format(U8(text), {index}));
}

[[noreturn]] void SortedListError() { throw EListError(U8("Operation für sortierte Listen nicht zulässig")); }

// Stable merge sort driven by a three-way compare; never reads outside the range, whatever
// the compare answers.
template <class T, class Compare>
void MergeSort(std::vector<T>& v, const Compare& compare) {
  // Scratch buffer of full size. Each pass writes every slot of it, so after the swap it is simply
  // reused as the next target.
  std::vector<T> tmp(v.size());
  // Bottom-up passes, each merging neighbouring runs of the current width. For five items the
  // widths are 1, 2 and 4, and a trailing run without a partner is copied through unchanged.
  for (std::size_t width = 1; width < v.size(); width *= 2) {
    for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, v.size());
      const std::size_t hi = std::min(lo + 2 * width, v.size());
      std::size_t a = lo, b = mid, k = lo;
      while (a < mid && b < hi) tmp[k++] = compare(v[b], v[a]) < 0 ? v[b++] : v[a++];
      while (a < mid) tmp[k++] = v[a++];
      while (b < hi) tmp[k++] = v[b++];
    }
    // The merged pass becomes v, and the old contents become the next scratch buffer.
    v.swap(tmp);
  }
}

}  // namespace

// ---- TList -----------------------------------------------------------------------------

TList::~TList() {
  // Notify no longer reaches derived lists here: lists that own their items clear
  // themselves in their own destructors.
  items_.clear();
}

// Shared by all TList index checks, so every range error carries the same message.
void TList::Error(int index) { ListError("Listenindex außerhalb des gültigen Bereichs (%d)", index); }

// Null pointers are stored but never announced, so Notify overrides never see a null added item.
int TList::Add(void* item) {
  items_.push_back(item);
  if (item) Notify(item, lnAdded);
  return Count() - 1;
}

void TList::Insert(int index, void* item) {
  if (index < 0 || index > Count()) Error(index);
  items_.insert(items_.begin() + index, item);
  if (item) Notify(item, lnAdded);
}

// The entry is erased before lnDeleted is sent. An owning derived list therefore frees an object
// that is already out of the list.
void TList::Delete(int index) {
  if (index < 0 || index >= Count()) Error(index);
  void* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  if (item) Notify(item, lnDeleted);
}

int TList::Remove(void* item) {
  const int i = IndexOf(item);
  if (i >= 0) Delete(i);
  return i;
}

// Unlike Remove, this takes the item out without lnDeleted and sends lnExtracted, so an owning
// list hands the object back instead of deleting it.
void* TList::Extract(void* item) {
  const int i = IndexOf(item);
  if (i < 0) return nullptr;
  void* found = items_[static_cast<std::size_t>(i)];
  items_.erase(items_.begin() + i);
  Notify(found, lnExtracted);
  return found;
}

int TList::IndexOf(const void* item) const {
  const auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Exchange(int a, int b) {
  if (a < 0 || a >= Count()) Error(a);
  if (b < 0 || b >= Count()) Error(b);
  std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
}

// Sends no notification. The target index refers to the list after removal, so [a,b,c] with
// Move(0,2) gives [b,c,a].
void TList::Move(int from, int to) {
  if (from == to) return;
  if (from < 0 || from >= Count()) Error(from);
  if (to < 0 || to >= Count()) Error(to);
  void* item = items_[static_cast<std::size_t>(from)];
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, item);
}

// Drops null entries only. These were never announced on adding, so none are announced on removal.
void TList::Pack() { items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end()); }

// Going through SetCount sends every removal through Notify, which lets owning lists free their
// objects before the storage is released.
void TList::Clear() {
  SetCount(0);
  items_.shrink_to_fit();
}

void TList::Sort(const std::function<int(void*, void*)>& compare) {
  if (Count() > 1) MergeSort(items_, compare);
}

void TList::SetCount(int count) {
  if (count < 0) ListError("Listenanzahl außerhalb des gültigen Bereichs (%d)", count);
  if (count > Count()) {
    items_.resize(static_cast<std::size_t>(count), nullptr);
  } else {
    // Deletes from the end, one entry at a time, so each removed item gets its own lnDeleted
    // without shifting the rest.
    for (int i = Count() - 1; i >= count; --i) Delete(i);
  }
}

void TList::SetCapacity(int capacity) {
  // Capacity may never drop below the current count.
  if (capacity < Count()) ListError("Listenkapazität außerhalb des gültigen Bereichs (%d)", capacity);
  if (capacity > Capacity()) {
    items_.reserve(static_cast<std::size_t>(capacity));
  } else if (capacity < Capacity()) {
    // Shrinking copies the items into a vector that has reserved only the requested capacity, then
    // swaps it in.
    std::vector<void*> shrunk;
    shrunk.reserve(static_cast<std::size_t>(capacity));
    shrunk.assign(items_.begin(), items_.end());
    items_.swap(shrunk);
  }
}

void* TList::Get(int index) const {
  if (index < 0 || index >= Count()) Error(index);
  return items_[static_cast<std::size_t>(index)];
}

// The new pointer is stored before the old one is announced as deleted, so an owning list frees
// the old object only once it is no longer reachable through the list. Storing the same pointer
// again does nothing.
void TList::Put(int index, void* item) {
  if (index < 0 || index >= Count()) Error(index);
  void* old = items_[static_cast<std::size_t>(index)];
  if (old == item) return;
  items_[static_cast<std::size_t>(index)] = item;
  if (old) Notify(old, lnDeleted);
  if (item) Notify(item, lnAdded);
}

// ---- TObjectList -----------------------------------------------------------------------

TObjectList::~TObjectList() { Clear(); }

// The object is deleted before the base Notify runs, and only on lnDeleted, so lnExtracted leaves
// it alive.
void TObjectList::Notify(void* item, TListNotification action) {
  if (OwnsObjects && action == lnDeleted) delete static_cast<TObject*>(item);
  TList::Notify(item, action);
}

// ---- TStringList -----------------------------------------------------------------------

TStringList::~TStringList() {
  // Clears the handlers so destruction fires no events. Owned objects are deleted directly rather
  // than through Clear, which would call Changing and Changed.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (OwnsObjects)
    for (auto& item : items_) delete item.obj;
}

void TStringList::Changed() {
  // Suppressed while updateCount_ is above zero. EndUpdate then fires a single Changed when the
  // count returns to zero, but no matching Changing.
  if (updateCount_ == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (updateCount_ == 0 && OnChanging) OnChanging(this);
}

void TStringList::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

int TStringList::Add(const UString& s) { return AddObject(s, nullptr); }

// Starts at the end for unsorted lists. In sorted lists Find replaces index with the insertion
// point. With dupAccept, a duplicate is placed at the first equal entry.
int TStringList::AddObject(const UString& s, TObject* obj) {
  int index = Count();
  if (sorted_ && Find(s, index)) {
    if (Duplicates == dupIgnore) return index;
    if (Duplicates == dupError) throw EListError(U8("In der String-Liste sind Duplikate nicht zulässig"));
  }
  InsertItem(index, s, obj);
  return index;
}

void TStringList::AddStrings(const TStringList& strings) {
  // Adding a list to itself is skipped. Otherwise the loop would iterate over the vector it is
  // growing.
  if (&strings == this) return;
  BeginUpdate();
  try {
    // Entries go through AddObject, so this list's sorting and duplicate rules apply and the same
    // object pointers are stored here.
    for (const auto& item : strings.items_) AddObject(item.s, item.obj);
  } catch (...) {
    // Closes the update before rethrowing so the count stays balanced even when a duplicate raises
    // dupError.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStringList::Assign(const TStringList& source) {
  if (&source == this) return;
  BeginUpdate();
  try {
    // Only the text-format settings are copied. Sorted, Duplicates, case sensitivity and ownership
    // stay as they are in this list.
    Clear();
    Delimiter = source.Delimiter;
    QuoteChar = source.QuoteChar;
    NameValueSeparator = source.NameValueSeparator;
    LineBreak = source.LineBreak;
    StrictDelimiter = source.StrictDelimiter;
    AddStrings(source);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStringList::Insert(int index, const UString& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const UString& s, TObject* obj) {
  // Refused on sorted lists, because an explicit position could break the order.
  if (sorted_) SortedListError();
  if (index < 0 || index > Count()) ListError("Listenindex außerhalb des gültigen Bereichs (%d)", index);
  InsertItem(index, s, obj);
}

void TStringList::InsertItem(int index, const UString& s, TObject* obj) {
  Changing();
  items_.insert(items_.begin() + index, Item{s, obj});
  Changed();
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) ListError("Listenindex außerhalb des gültigen Bereichs (%d)", index);
  Changing();
  TObject* obj = items_[static_cast<std::size_t>(index)].obj;
  items_.erase(items_.begin() + index);
  // The object is deleted after the entry is erased and before Changed, so handlers never see a
  // dangling pointer.
  if (OwnsObjects) delete obj;
  Changed();
}

void TStringList::Clear() {
  // An empty list returns early, so clearing it fires no events.
  if (items_.empty()) return;
  Changing();
  std::vector<Item> old;
  // items_ is emptied before owned objects are deleted, so the list never holds pointers to freed
  // objects.
  old.swap(items_);
  if (OwnsObjects)
    for (auto& item : old) delete item.obj;
  Changed();
}

void TStringList::Exchange(int a, int b) {
  if (a < 0 || a >= Count()) ListError("Listenindex außerhalb des gültigen Bereichs (%d)", a);
  if (b < 0 || b >= Count()) ListError("Listenindex außerhalb des gültigen Bereichs (%d)", b);
  Changing();
  std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
  Changed();
}

void TStringList::Move(int from, int to) {
  if (from == to) return;
  if (sorted_) SortedListError();
  if (from < 0 || from >= Count()) ListError("Listenindex außerhalb des gültigen Bereichs (%d)", from);
  if (to < 0 || to >= Count()) ListError("Listenindex außerhalb des gültigen Bereichs (%d)", to);
  Changing();
  // The item is moved rather than copied, so its string is not duplicated during the move.
  Item item = std::move(items_[static_cast<std::size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(item));
  Changed();
}

int TStringList::IndexOf(const UString& s) const {
  // A sorted list uses binary search. With dupAccept this finds the first equal entry, otherwise
  // whichever equal entry the search lands on.
  if (sorted_) {
    int index;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[static_cast<std::size_t>(i)].s, s) == 0) return i;
  return -1;
}

int TStringList::IndexOfName(const UString& name) const {
  for (int i = 0; i < Count(); ++i) {
    const UString& s = items_[static_cast<std::size_t>(i)].s;
    // Only the first separator counts, so "a=b=c" has the name "a". Lines without a separator are
    // skipped.
    const std::size_t p = s.find(NameValueSeparator);
    if (p != UString::npos && CompareStrings(s.substr(0, p), name) == 0) return i;
  }
  return -1;
}

int TStringList::IndexOfObject(const TObject* obj) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<std::size_t>(i)].obj == obj) return i;
  return -1;
}

bool TStringList::Find(const UString& s, int& index) const {
  // binary search; with accepted duplicates it goes on to the first equal entry
  bool found = false;
  // For ["a","b","d"] and "c": mid 1 gives "b" below "c", so lo becomes 2. Mid 2 gives "d" above
  // "c", so hi becomes 1. The result is index 2, not found, which is where AddObject inserts.
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = CompareStrings(items_[static_cast<std::size_t>(mid)].s, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Without dupAccept, the loop stops at this match because hi drops below lo, and lo keeps
        // the match.
        if (Duplicates != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  // A sorted list is already kept in order by AddObject, so nothing is done here.
  if (sorted_ || Count() < 2) return;
  Changing();
  MergeSort(items_, [this](const Item& a, const Item& b) { return CompareStrings(a.s, b.s); });
  Changed();
}

void TStringList::CustomSort(const std::function<int(TStringList&, int, int)>& compare) {
  if (sorted_ || Count() < 2) return;
  Changing();
  // Quicksort on indexes, as the compare reads the items through the list. The pivot
  // index follows its item through exchanges, so the scans stop at it whatever the
  // compare answers.
  std::function<void(int, int)> sort = [&](int lo, int hi) {
    while (lo < hi) {
      int i = lo, j = hi, p = lo + (hi - lo) / 2;
      do {
        while (i != p && compare(*this, i, p) < 0) ++i;
        while (j != p && compare(*this, j, p) > 0) --j;
        if (i <= j) {
          if (i != j) std::swap(items_[static_cast<std::size_t>(i)], items_[static_cast<std::size_t>(j)]);
          if (p == i)
            p = j;
          else if (p == j)
            p = i;
          ++i;
          --j;
        }
      } while (i <= j);
      // Recurses only into the smaller part and loops on the larger one, which keeps recursion
      // depth logarithmic.
      if (j - lo > hi - i) {
        if (i < hi) sort(i, hi);
        hi = j;
      } else {
        if (lo < j) sort(lo, j);
        lo = i;
      }
    }
  };
  sort(0, Count() - 1);
  Changed();
}

const UString& TStringList::Get(int index) const {
  if (index < 0 || index >= Count()) ListError("Listenindex außerhalb des gültigen Bereichs (%d)", index);
  return items_[static_cast<std::size_t>(index)].s;
}

void TStringList::Put(int index, const UString& s) {
  if (sorted_) SortedListError();
  if (index < 0 || index >= Count()) ListError("Listenindex außerhalb des gültigen Bereichs (%d)", index);
  Changing();
  items_[static_cast<std::size_t>(index)].s = s;
  Changed();
}

TObject* TStringList::GetObject(int index) const {
  if (index < 0 || index >= Count()) ListError("Listenindex außerhalb des gültigen Bereichs (%d)", index);
  return items_[static_cast<std::size_t>(index)].obj;
}

void TStringList::PutObject(int index, TObject* obj) {
  if (index < 0 || index >= Count()) ListError("Listenindex außerhalb des gültigen Bereichs (%d)", index);
  Changing();
  items_[static_cast<std::size_t>(index)].obj = obj;
  Changed();
}

void TStringList::SetSorted(bool value) {
  if (value == sorted_) return;
  // Sort runs while sorted_ is still false; otherwise it would return at once.
  if (value) Sort();
  sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == caseSensitive_) return;
  caseSensitive_ = value;
  // Sorted_ is dropped for a moment so Sort actually reorders under the new comparison.
  if (sorted_) {
    sorted_ = false;
    Sort();
    sorted_ = true;
  }
}

int TStringList::CompareStrings(const UString& a, const UString& b) const {
  return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

UString TStringList::Names(int index) const {
  const UString& s = Get(index);
  const std::size_t p = s.find(NameValueSeparator);
  // "key=val" gives "key". A line without a separator gives an empty name, and an out-of-range
  // index throws through Get.
  return p == UString::npos ? UString() : s.substr(0, p);
}

UString TStringList::ValueFromIndex(int index) const {
  const UString& s = Get(index);
  const std::size_t p = s.find(NameValueSeparator);
  return p == UString::npos ? UString() : s.substr(p + 1);
}

UString TStringList::GetValue(const UString& name) const {
  const int i = IndexOfName(name);
  return i < 0 ? UString() : ValueFromIndex(i);
}

// An empty value deletes the named line, for example SetValue("k", "") removes "k=1". A missing
// name with an empty value changes nothing.
void TStringList::SetValue(const UString& name, const UString& value) {
  const int i = IndexOfName(name);
  if (!value.empty()) {
    const UString line = name + NameValueSeparator + value;
    if (i < 0)
      Add(line);
    else
      Put(i, line);
  } else if (i >= 0) {
    Delete(i);
  }
}

UString TStringList::GetDelimitedText() const {
  // A single empty entry becomes two quote chars. Empty text would read back as no entries at all,
  // while the quoted form reads back as one empty entry.
  if (Count() == 1 && items_[0].s.empty()) return UString(2, QuoteChar);
  UString out;
  for (int i = 0; i < Count(); ++i) {
    const UString& s = items_[static_cast<std::size_t>(i)].s;
    bool quote = false;
    for (const char16_t c : s) {
      // An entry is quoted if it holds NUL, the quote char or the delimiter. When not strict, any
      // char up to space also forces quoting.
      if (c == 0 || c == QuoteChar || c == Delimiter || (!StrictDelimiter && c <= u' ')) {
        quote = true;
        break;
      }
    }
    if (i > 0) out += Delimiter;
    if (quote) {
      out += QuoteChar;
      for (const char16_t c : s) {
        out += c;
        // Quote chars inside an entry are doubled, so a"b becomes "a""b" with the default quote.
        if (c == QuoteChar) out += c;
      }
      out += QuoteChar;
    } else {
      out += s;
    }
  }
  return out;
}

void TStringList::SetDelimitedText(const UString& text) {
  BeginUpdate();
  try {
    Clear();
    const std::size_t n = text.size();
    std::size_t i = 0;
    // A blank is a char from 1 to space. When not strict, blanks are skipped around entries and
    // also separate them, so "a b" gives ["a","b"].
    auto blank = [&](std::size_t k) { return k < n && text[k] >= 1 && text[k] <= u' '; };
    if (!StrictDelimiter)
      while (blank(i)) ++i;
    while (i < n) {
      UString s;
      if (text[i] == QuoteChar) {
        // quoted: doubled quote chars stand for one; the closing quote ends it
        ++i;
        while (i < n) {
          if (text[i] == QuoteChar) {
            ++i;
            // A doubled quote stays in the entry as one char. A lone quote ends the entry. An
            // unclosed quote runs to the end of the text.
            if (i >= n || text[i] != QuoteChar) break;
          }
          s += text[i++];
        }
      } else {
        const std::size_t start = i;
        while (i < n && text[i] != Delimiter && (StrictDelimiter || text[i] > u' ')) ++i;
        s = text.substr(start, i - start);
      }
      Add(s);
      if (!StrictDelimiter)
        while (blank(i)) ++i;
      if (i < n && text[i] == Delimiter) {
        // A trailing delimiter adds a final empty entry, so "a," gives ["a",""], which matches
        // what GetDelimitedText writes.
        if (i + 1 >= n) Add(UString());
        do {
          ++i;
        } while (!StrictDelimiter && blank(i));
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

UString TStringList::GetCommaText() const {
  // Delimiter and quote are swapped to comma and double quote only for this call and restored
  // afterwards. SetCommaText, by contrast, keeps them.
  TStringList& self = const_cast<TStringList&>(*this);
  const char16_t delimiter = Delimiter, quote = QuoteChar;
  self.Delimiter = u',';
  self.QuoteChar = u'"';
  UString out = GetDelimitedText();
  self.Delimiter = delimiter;
  self.QuoteChar = quote;
  return out;
}

void TStringList::SetCommaText(const UString& text) {
  Delimiter = u',';
  QuoteChar = u'"';
  SetDelimitedText(text);
}

UString TStringList::GetText() const {
  UString out;
  for (const auto& item : items_) {
    out += item.s;
    // Every line, including the last, is followed by LineBreak. With CR LF as the break, ["a","b"]
    // gives "a\r\nb\r\n".
    out += LineBreak;
  }
  return out;
}

void TStringList::SetText(const UString& text) {
  BeginUpdate();
  try {
    Clear();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
      const std::size_t start = i;
      while (i < n && text[i] != u'\r' && text[i] != u'\n') ++i;
      Add(text.substr(start, i - start));
      // CR, LF and CR LF each end one line, and a final break adds no empty line. So "a\n\nb"
      // gives ["a","","b"], and LF followed by CR counts as two breaks.
      if (i < n && text[i] == u'\r') ++i;
      if (i < n && text[i] == u'\n') ++i;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStringList::LoadFromStream(TStream& stream) {
  // Reads only from the current position to the end. A negative remainder is clamped to zero, and
  // the buffer is cut back to what Read actually returned.
  const std::int64_t size = stream.GetSize() - stream.GetPosition();
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
  if (!bytes.empty()) bytes.resize(static_cast<std::size_t>(stream.Read(bytes.data(), size)));
  UString text;
  // A UTF-8 byte order mark is stripped before decoding.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = Utf8ToUString(std::string_view(bytes).substr(3));
  } else if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
    const bool little = bytes[0] == '\xFF';
    // UTF-16 is decoded in byte pairs after the mark, and a final odd byte is ignored. FF FE 41 00
    // is little-endian, so a=0x41 and b=0 give 'A'.
    for (std::size_t k = 2; k + 1 < bytes.size(); k += 2) {
      const unsigned char a = static_cast<unsigned char>(bytes[k]), b = static_cast<unsigned char>(bytes[k + 1]);
      text += static_cast<char16_t>(little ? (a | (b << 8)) : ((a << 8) | b));
    }
  } else {
    text = BytesToUString(bytes);
  }
  SetText(text);
}

void TStringList::SaveToStream(TStream& stream) const {
  // Output is always UTF-8, prefixed with the byte order mark only when WriteBOM is set.
  std::string bytes = WriteBOM ? "\xEF\xBB\xBF" : "";
  bytes += UStringToUtf8(GetText());
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TStringList::LoadFromFile(const UString& fileName) {
  // Opened for reading, with writes by others denied while the load runs.
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TStringList::SaveToFile(const UString& fileName) const {
  // fmCreate creates the file or replaces an existing one before the text is written.
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}
