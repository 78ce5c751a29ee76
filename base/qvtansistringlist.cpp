/*
 * Implements ANSI string lists, a bucket hash and number conversions on Windows-1252 bytes.
 * TAnsiStrings builds text, delimited-text, search, move and stream operations on a few virtual
 * storage calls: Get, GetCount, Insert, Delete and Clear. BeginUpdate and EndUpdate keep a nesting
 * count, and only its 0-to-1 and 1-to-0 steps reach SetUpdateState. TAnsiStringList stores items
 * in a vector with a separately tracked capacity, keeps sorted order through Find, and fires
 * OnChanging and OnChange only outside an update. Float parsing tries an exact fast path for plain
 * decimals before the general format-aware parser.
 */
#include "base/qvtansistringlist.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/qvtbytestring.h"

namespace {

// Keeps an update of the list open for its lifetime.
class UpdateScope {
 public:
  // EndUpdate runs in the destructor, so the update count is restored even when the operation
  // throws, for example IndexError.
  explicit UpdateScope(TAnsiStrings& list) : list_(list) { list_.BeginUpdate(); }
  ~UpdateScope() { list_.EndUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

 private:
  TAnsiStrings& list_;
};

UString IntText(std::int64_t value) {
  char buffer[24];
  // 24 bytes hold the longest int64 text: 19 digits plus a sign.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return UString(buffer, result.ptr);
}

bool IsControlOrBlank(char c) {
  const Byte b = static_cast<Byte>(c);
  // NUL is excluded because the callers treat NUL separately, as the end of the text.
  return b >= 1 && b <= 32;
}

}  // namespace

// ---- TAnsiStrings ----------------------------------------------------------------------------

void TAnsiStrings::IndexError(int Index) {
  throw EListError(u"Listenindex au\u00DFerhalb des g\u00FCltigen Bereichs (" + IntText(Index) + u")");
}

void TAnsiStrings::SortedError() { throw EListError(u"Operation f\u00FCr sortierte Listen nicht zul\u00E4ssig"); }

void TAnsiStrings::DuplicateError() {
  throw EListError(u"In der String-Liste sind Duplikate nicht zul\u00E4ssig");
}

void TAnsiStrings::Assign(const TAnsiStrings& Source) {
  // Without this guard, Clear would empty the source before AddStrings copied it.
  if (&Source == this) return;
  UpdateScope update(*this);
  Clear();
  // The given-flags are copied too, so the target reports the same settings as set.
  FDefined = Source.FDefined;
  FDelimiter = Source.FDelimiter;
  FQuoteChar = Source.FQuoteChar;
  FNameValueSeparator = Source.FNameValueSeparator;
  FLineBreak = Source.FLineBreak;
  FStrictDelimiter = Source.FStrictDelimiter;
  AddStrings(Source);
}

int TAnsiStrings::GetCapacity() const { return GetCount(); }

TObject* TAnsiStrings::GetObject(int Index) const { return nullptr; }

// Every entry, including the last, is followed by the line break. ["a","b"] with CRLF gives
// "a\r\nb\r\n".
RawBytes TAnsiStrings::GetTextStr() const {
  const RawBytes lineBreak = GetLineBreak();
  RawBytes r;
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    r += Get(i);
    r += lineBreak;
  }
  return r;
}

void TAnsiStrings::Put(int Index, const RawBytes& S) {
  // The object is read before Delete, because the entry is gone afterwards.
  TObject* object = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, object);
}

void TAnsiStrings::PutObject(int Index, TObject* AObject) {}

void TAnsiStrings::SetCapacity(int NewCapacity) {}

void TAnsiStrings::SetTextStr(const RawBytes& Value) {
  UpdateScope update(*this);
  Clear();
  // A NUL byte ends the text.
  const std::size_t n = std::min(Value.find('\0'), Value.size());
  const RawBytes lineBreak = GetLineBreak();
  // In CRLF mode, CR, LF and CR LF each end a line. "a\rb\n\nc" gives "a","b","","c", and a
  // trailing break adds no empty entry.
  if (lineBreak == "\r\n") {
    std::size_t p = 0;
    while (p < n) {
      const std::size_t start = p;
      while (p < n && Value[p] != '\n' && Value[p] != '\r') ++p;
      Add(Value.substr(start, p - start));
      if (p < n && Value[p] == '\r') ++p;
      if (p < n && Value[p] == '\n') ++p;
    }
  } else if (lineBreak.empty()) {
    // An empty line break makes the whole text one entry; empty text gives no entry.
    if (n > 0) Add(Value.substr(0, n));
  } else {
    std::size_t p = 0;
    while (p < n) {
      std::size_t next = Value.find(lineBreak, p);
      // A break that would reach past the NUL cut counts as not found, so the rest becomes the
      // last entry.
      if (next == RawBytes::npos || next + lineBreak.size() > n) next = n;
      Add(Value.substr(p, next - p));
      // A break at the very end moves p to n, so no empty entry follows it.
      p = next < n ? next + lineBreak.size() : n;
    }
  }
}

int TAnsiStrings::CompareStrings(const RawBytes& S1, const RawBytes& S2) const { return AnsiTextCompare(S1, S2); }

int TAnsiStrings::Add(const RawBytes& S) {
  // Appending goes through Insert at Count, so a subclass's Insert rules also apply to Add.
  const int index = GetCount();
  Insert(index, S);
  return index;
}

int TAnsiStrings::AddObject(const RawBytes& S, TObject* AObject) {
  const int index = Add(S);
  // The base PutObject does nothing, so objects are kept only by lists that override it.
  PutObject(index, AObject);
  return index;
}

void TAnsiStrings::AddStrings(const TAnsiStrings& Strings) {
  UpdateScope update(*this);
  const int n = Strings.GetCount();
  for (int i = 0; i < n; ++i) AddObject(Strings.Get(i), Strings.GetObject(i));
}

void TAnsiStrings::Exchange(int Index1, int Index2) {
  UpdateScope update(*this);
  // Entry one's string and object are saved before the first Put overwrites them.
  const RawBytes s1 = Get(Index1);
  TObject* o1 = GetObject(Index1);
  Put(Index1, Get(Index2));
  PutObject(Index1, GetObject(Index2));
  Put(Index2, s1);
  PutObject(Index2, o1);
}

std::unique_ptr<char[]> TAnsiStrings::GetText() const {
  const RawBytes text = GetTextStr();
  // The +1 holds the terminator. A NUL inside the text would cut the result for C-string readers.
  auto r = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(r.get(), text.data(), text.size());
  r[text.size()] = '\0';
  return r;
}

int TAnsiStrings::IndexOf(const RawBytes& S) const {
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    // A linear search through CompareStrings, so the base version ignores case.
    if (CompareStrings(Get(i), S) == 0) return i;
  }
  return -1;
}

int TAnsiStrings::IndexOfName(const RawBytes& Name) const {
  const char separator = GetNameValueSeparator();
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    const RawBytes s = Get(i);
    // The name is only the part before the first separator; entries without a separator never
    // match.
    const std::size_t p = s.find(separator);
    if (p != RawBytes::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
  }
  return -1;
}

int TAnsiStrings::IndexOfObject(const TObject* AObject) const {
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    // Matches by pointer identity, so nullptr finds the first entry that has no object.
    if (GetObject(i) == AObject) return i;
  }
  return -1;
}

void TAnsiStrings::InsertObject(int Index, const RawBytes& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

void TAnsiStrings::LoadFromFile(const UString& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TAnsiStrings::LoadFromStream(TStream& Stream) {
  UpdateScope update(*this);
  // Reads from the current position to the end. A negative remainder gives empty text.
  const std::int64_t size = Stream.GetSize() - Stream.GetPosition();
  RawBytes text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  // Read is not called for an empty buffer. A short read truncates the text to what arrived.
  const std::int64_t read = text.empty() ? 0 : Stream.Read(text.data(), static_cast<std::int64_t>(text.size()));
  text.resize(static_cast<std::size_t>(read > 0 ? read : 0));
  SetTextStr(text);
}

void TAnsiStrings::Move(int CurIndex, int NewIndex) {
  // Equal indexes return at once, even if they are out of range.
  if (CurIndex == NewIndex) return;
  // Both indexes are checked before anything changes, so that a bad target index cannot
  // lose the entry that was taken out.
  const int n = GetCount();
  if (CurIndex < 0 || CurIndex >= n) IndexError(CurIndex);
  if (NewIndex < 0 || NewIndex >= n) IndexError(NewIndex);
  // The update scope lets listeners see the delete and the insert as one change.
  UpdateScope update(*this);
  const RawBytes s = Get(CurIndex);
  TObject* object = GetObject(CurIndex);
  Delete(CurIndex);
  InsertObject(NewIndex, s, object);
}

void TAnsiStrings::SaveToFile(const UString& FileName) const {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
}

void TAnsiStrings::SaveToStream(TStream& Stream) const {
  const RawBytes text = GetTextStr();
  // Empty text writes nothing, so the file created by SaveToFile stays empty.
  if (!text.empty()) Stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TAnsiStrings::SetText(const char* Text) { SetTextStr(Text ? RawBytes(Text) : RawBytes()); }

void TAnsiStrings::BeginUpdate() {
  // Only the first BeginUpdate of a nested series calls SetUpdateState. The same holds for the
  // last EndUpdate.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TAnsiStrings::EndUpdate() {
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

char TAnsiStrings::GetDelimiter() const {
  // FDefined is mutable, so even a const read marks the setting as given.
  FDefined |= sdDelimiter;
  return FDelimiter;
}

void TAnsiStrings::SetDelimiter(char Value) {
  FDefined |= sdDelimiter;
  FDelimiter = Value;
}

RawBytes TAnsiStrings::GetLineBreak() const {
  FDefined |= sdLineBreak;
  return FLineBreak;
}

void TAnsiStrings::SetLineBreak(const RawBytes& Value) {
  FDefined |= sdLineBreak;
  FLineBreak = Value;
}

char TAnsiStrings::GetQuoteChar() const {
  FDefined |= sdQuoteChar;
  return FQuoteChar;
}

void TAnsiStrings::SetQuoteChar(char Value) {
  FDefined |= sdQuoteChar;
  FQuoteChar = Value;
}

char TAnsiStrings::GetNameValueSeparator() const {
  FDefined |= sdNameValueSeparator;
  return FNameValueSeparator;
}

void TAnsiStrings::SetNameValueSeparator(char Value) {
  FDefined |= sdNameValueSeparator;
  FNameValueSeparator = Value;
}

bool TAnsiStrings::GetStrictDelimiter() const {
  FDefined |= sdStrictDelimiter;
  return FStrictDelimiter;
}

void TAnsiStrings::SetStrictDelimiter(bool Value) {
  FDefined |= sdStrictDelimiter;
  FStrictDelimiter = Value;
}

namespace {

RawBytes DelimitedTextOf(const TAnsiStrings& list, char delimiter, char quote, bool strict) {
  const int n = list.GetCount();
  // A single empty entry is written as two quote characters so that it reads back as one entry
  // rather than none. An empty list gives empty text.
  if (n == 1 && list.Get(0).empty()) return RawBytes(2, quote);
  RawBytes r;
  for (int i = 0; i < n; ++i) {
    const RawBytes s = list.Get(i);
    bool quoted = false;
    for (char c : s) {
      // With the defaults, the entries a b and c give "\"a b\",c". A quote inside an entry is
      // doubled, so a"b becomes "a""b".
      if (c == '\0' || c == quote || c == delimiter || (!strict && IsControlOrBlank(c))) {
        quoted = true;
        break;
      }
    }
    if (i > 0) r.push_back(delimiter);
    if (quoted) {
      r.push_back(quote);
      for (char c : s) {
        if (c == quote) r.push_back(quote);
        r.push_back(c);
      }
      r.push_back(quote);
    } else {
      r += s;
    }
  }
  return r;
}

}  // namespace

RawBytes TAnsiStrings::GetDelimitedText() const {
  return DelimitedTextOf(*this, GetDelimiter(), GetQuoteChar(), GetStrictDelimiter());
}

void TAnsiStrings::SetDelimitedText(const RawBytes& Value) {
  // With the defaults, a, "b ""c""", parses to "a", "b \"c\"" and "". Doubled quotes become one
  // quote, and the trailing comma adds the empty last entry.
  UpdateScope update(*this);
  Clear();
  const char delimiter = GetDelimiter();
  const char quote = GetQuoteChar();
  const bool strict = GetStrictDelimiter();
  // A NUL byte ends the text.
  const std::size_t n = std::min(Value.find('\0'), Value.size());
  std::size_t p = 0;
  auto skipBlanks = [&] {
    if (strict) return;
    while (p < n && IsControlOrBlank(Value[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    RawBytes field;
    if (Value[p] == quote) {
      ++p;
      while (p < n) {
        if (Value[p] == quote) {
          if (p + 1 < n && Value[p + 1] == quote) {
            field.push_back(quote);
            p += 2;
          } else {
            ++p;
            break;
          }
        } else {
          field.push_back(Value[p++]);
        }
      }
    } else {
      const std::size_t start = p;
      while (p < n && Value[p] != delimiter && (strict || !IsControlOrBlank(Value[p]))) ++p;
      field = Value.substr(start, p - start);
    }
    Add(field);
    skipBlanks();
    if (p < n && Value[p] == delimiter) {
      // A delimiter as the last byte would otherwise end the loop without the empty field that
      // follows it.
      if (p == n - 1) Add(RawBytes());
      ++p;
      skipBlanks();
    }
  }
}

// Reads FStrictDelimiter directly, so, unlike GetDelimitedText, it marks no setting as given and
// leaves Delimiter and QuoteChar alone.
RawBytes TAnsiStrings::GetCommaText() const { return DelimitedTextOf(*this, ',', '"', FStrictDelimiter); }

void TAnsiStrings::SetCommaText(const RawBytes& Value) {
  // These two setter calls overwrite the list's Delimiter and QuoteChar settings before parsing.
  SetDelimiter(',');
  SetQuoteChar('"');
  SetDelimitedText(Value);
}

// ---- TAnsiStringList ---------------------------------------------------------------------------

TAnsiStringList::TAnsiStringList(TDuplicates _Duplicates, bool _Sorted, bool _CaseSensitive)
    : FSorted(_Sorted), FDuplicates(_Duplicates), FCaseSensitive(_CaseSensitive) {}

TAnsiStringList::~TAnsiStringList() {
  // No notification while dying.
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TAnsiStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= GetCount()) IndexError(Index);
}

RawBytes TAnsiStringList::Get(int Index) const {
  CheckIndex(Index);
  // Get returns a copy. Strings returns a reference that the next change to the list can
  // invalidate.
  return FList[static_cast<std::size_t>(Index)].FString;
}

const RawBytes& TAnsiStringList::Strings(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<std::size_t>(Index)].FString;
}

TObject* TAnsiStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<std::size_t>(Index)].FObject;
}

void TAnsiStringList::Put(int Index, const RawBytes& S) {
  // Replacing a string in place could break the order of a sorted list, so it is refused.
  if (FSorted) SortedError();
  CheckIndex(Index);
  Changing();
  FList[static_cast<std::size_t>(Index)].FString = S;
  Changed();
}

void TAnsiStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FList[static_cast<std::size_t>(Index)].FObject = AObject;
  Changed();
}

void TAnsiStringList::SetCapacity(int NewCapacity) {
  // FCapacity is the list's own capacity figure. Lowering it trims the vector with shrink_to_fit
  // and then reserves the new size.
  if (NewCapacity < GetCount() || NewCapacity == FCapacity) return;
  FCapacity = NewCapacity;
  if (static_cast<std::size_t>(NewCapacity) < FList.capacity()) {
    FList.shrink_to_fit();
  }
  FList.reserve(static_cast<std::size_t>(NewCapacity));
}

void TAnsiStringList::Grow() {
  // Growth steps: 4 while the capacity is at most 8, then 16 while at most 64, then a quarter.
  // From 0 this gives 4, 8, 12, 28, 44, 60, 76, 95.
  int delta = 4;
  if (FCapacity > 64) {
    delta = FCapacity / 4;
  } else if (FCapacity > 8) {
    delta = 16;
  }
  SetCapacity(FCapacity + delta);
}

int TAnsiStringList::CompareStrings(const RawBytes& S1, const RawBytes& S2) const {
  return FCaseSensitive ? AnsiStrCompare(S1, S2) : AnsiTextCompare(S1, S2);
}

int TAnsiStringList::Add(const RawBytes& S) { return AddObject(S, nullptr); }

int TAnsiStringList::AddObject(const RawBytes& S, TObject* AObject) {
  int index = GetCount();
  // On a sorted list, Find supplies the insert position. dupIgnore returns the existing index
  // without inserting, dupError throws, and dupAccept inserts at Find's position. An unsorted list
  // appends at Count.
  if (FSorted && Find(S, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) DuplicateError();
  }
  InsertItem(index, S, AObject);
  return index;
}

void TAnsiStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  // Swapping with an empty vector frees the storage, and FCapacity is reset so that Grow starts
  // again from 4.
  std::vector<TAnsiStringItem>().swap(FList);
  FCapacity = 0;
  Changed();
}

void TAnsiStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  FList.erase(FList.begin() + Index);
  Changed();
}

void TAnsiStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FList[static_cast<std::size_t>(Index1)], FList[static_cast<std::size_t>(Index2)]);
  Changed();
}

int TAnsiStringList::IndexOf(const RawBytes& S) const {
  // A sorted list uses bisection, which relies on its order and on CompareStrings.
  if (!FSorted) return TAnsiStrings::IndexOf(S);
  int index = -1;
  return Find(S, index) ? index : -1;
}

void TAnsiStringList::Insert(int Index, const RawBytes& S) { InsertObject(Index, S, nullptr); }

void TAnsiStringList::InsertObject(int Index, const RawBytes& S, TObject* AObject) {
  if (FSorted) SortedError();
  // Index may equal Count, which appends; anything beyond that throws.
  if (Index < 0 || Index > GetCount()) IndexError(Index);
  InsertItem(Index, S, AObject);
}

// InsertItem checks neither sorting nor range, so callers must already have validated Index. It
// grows when Count reaches FCapacity.
void TAnsiStringList::InsertItem(int Index, const RawBytes& S, TObject* AObject) {
  Changing();
  if (GetCount() == FCapacity) Grow();
  FList.insert(FList.begin() + Index, TAnsiStringItem{S, AObject});
  Changed();
}

void TAnsiStringList::Move(int CurIndex, int NewIndex) {
  // Taking an entry out and putting it back elsewhere is refused on a sorted list before
  // anything is taken out.
  if (CurIndex != NewIndex && FSorted) SortedError();
  TAnsiStrings::Move(CurIndex, NewIndex);
}

// On a miss, Index is the position that keeps the order: searching b in [a,c] gives 1. With
// dupAccept a hit yields the leftmost match. Otherwise Index is one matching position, not
// necessarily the first: b in [b,b,b] gives 1.
bool TAnsiStringList::Find(const RawBytes& S, int& Index) const {
  bool found = false;
  int low = 0;
  int high = GetCount() - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = CompareStrings(FList[static_cast<std::size_t>(mid)].FString, S);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        if (FDuplicates != dupAccept) low = mid;
      }
    }
  }
  Index = low;
  return found;
}

void TAnsiStringList::Sort() {
  // CustomSort skips lists flagged sorted, so Sort does nothing on them.
  CustomSort([](TAnsiStringList& list, int a, int b) {
    return list.CompareStrings(list.FList[static_cast<std::size_t>(a)].FString,
                               list.FList[static_cast<std::size_t>(b)].FString);
  });
}

void TAnsiStringList::CustomSort(const TAnsiStringListSortCompare& Compare) {
  if (FSorted || GetCount() < 2) return;
  Changing();
  QuickSort(0, GetCount() - 1, Compare);
  Changed();
}

// Hoare partitioning around the middle element, followed by index. The left part recurses and the
// right part loops, which keeps the recursion shallower.
void TAnsiStringList::QuickSort(int L, int R, const TAnsiStringListSortCompare& Compare) {
  int I;
  do {
    I = L;
    int J = R;
    int P = (L + R) / 2;
    do {
      // The bounds keep an inconsistent comparison from running off the range.
      while (I < R && Compare(*this, I, P) < 0) ++I;
      while (J > L && Compare(*this, J, P) > 0) --J;
      if (I <= J) {
        if (I != J) std::swap(FList[static_cast<std::size_t>(I)], FList[static_cast<std::size_t>(J)]);
        // Follow the pivot through the exchange.
        if (P == I) {
          P = J;
        } else if (P == J) {
          P = I;
        }
        ++I;
        --J;
      }
    } while (I <= J);
    // After partitioning, L..J and I..R hold the two parts still to sort.
    if (L < J) QuickSort(L, J, Compare);
    L = I;
  } while (I < R);
}

void TAnsiStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Sorting happens before FSorted is set, because CustomSort refuses lists already flagged
  // sorted.
  if (Value) Sort();
  FSorted = Value;
}

void TAnsiStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  if (FSorted) {
    // FSorted is cleared only for the duration of Sort, so the list is re-sorted under the new
    // comparison.
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

void TAnsiStringList::SetUpdateState(bool Updating) {
  // BeginUpdate calls this before incrementing the count and EndUpdate after decrementing it, so
  // UpdateCount is 0 at both points. An update block therefore fires one OnChanging at its start
  // and one OnChange at its end.
  if (Updating) {
    Changing();
  } else {
    Changed();
  }
}

void TAnsiStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TAnsiStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

// ---- TAnsiStringHash ------------------------------------------------------------------------

TAnsiStringHash::TAnsiStringHash(Cardinal Size) : Buckets(Size == 0 ? 1 : Size) {}

TAnsiStringHash::~TAnsiStringHash() { Clear(); }

Cardinal TAnsiStringHash::HashOf(const RawBytes& Key) const {
  std::uint32_t h = 0;
  // For "ab": 0 ^ 0x61 = 0x61, then rotated left by 2 gives 0x184, and 0x184 ^ 0x62 = 0x1E6.
  for (char c : Key) h = ((h << 2) | (h >> 30)) ^ static_cast<Byte>(c);
  return h;
}

void TAnsiStringHash::Add(const RawBytes& Key, std::int32_t Value) {
  // push_front puts the newest entry first in its chain, and ValueOf returns the first match it
  // meets.
  Buckets[HashOf(Key) % Buckets.size()].push_front(TAnsiHashItem{Key, Value});
}

std::int32_t TAnsiStringHash::ValueOf(const RawBytes& Key) const {
  for (const TAnsiHashItem& item : Buckets[HashOf(Key) % Buckets.size()]) {
    if (item.Key == Key) return item.Value;
  }
  return -1;
}

void TAnsiStringHash::Clear() {
  for (auto& chain : Buckets) chain.clear();
}

// ---- Number conversions ----------------------------------------------------------------------

RawBytes AnsiIntToStr(std::int32_t Value) {
  char buffer[16];
  // 16 bytes hold "-2147483648", which is 11 characters.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value);
  return RawBytes(buffer, result.ptr);
}

namespace {

// The text as UTF-16 for the run-time's number parsers; false when it holds a NUL byte or
// ends in a blank or control byte (nothing may follow the number).
bool NumberText(const RawBytes& text, UString& wide) {
  if (text.empty() || text.find('\0') != RawBytes::npos) return false;
  if (static_cast<Byte>(text.back()) <= 32) return false;
  wide = Win1252ToUnicode(text);
  return true;
}

}  // namespace

bool AnsiTryStrToInt(const RawBytes& Text, std::int32_t& Value) {
  UString wide;
  int v = 0;
  if (!NumberText(Text, wide) || !TryStrToInt(wide, v)) return false;
  Value = v;
  return true;
}

bool AnsiTryStrToUInt(const RawBytes& Text, Cardinal& Value) {
  UString wide;
  std::int64_t v = 0;
  if (!NumberText(Text, wide) || !TryStrToInt64(wide, v)) return false;
  // The text is parsed as 64-bit and then range-checked, so negative values and values above
  // 2^32-1 are refused.
  if (v < 0 || v > 4294967295LL) return false;
  Value = static_cast<Cardinal>(v);
  return true;
}

namespace {

// A plain decimal text (sign, digits, at most one "." as the decimal separator, no
// exponent) read straight from its bytes, as the general reading would read it; False when
// the text is anything else or the number does not come out, so that the general road
// decides. Where the digits make a whole number m of at most 2^53 and there are k <= 22
// decimals, m and 10^k are exact doubles, so m / 10^k, divided once, is the double nearest to
// the text, as from_chars reads it (coordinates with millimetres are such texts); other texts
// go through from_chars.
bool EinfacheZahl(const char* p, std::size_t n, char16_t cTrenner, Extended& Value) {
  // Every power of ten up to 1e22 is exact as a double.
  static constexpr double kZehner[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::uint64_t kGanzMax = std::uint64_t{1} << 53;
  if (cTrenner != u'.') return false;
  const char* q = p;
  const char* ende = p + n;
  const bool oNegativ = q < ende && *q == '-';
  if (q < ende && (*q == '+' || *q == '-')) ++q;
  const char* zahl = q;
  // Checked and gathered in one pass.
  const char* punkt = nullptr;
  std::uint64_t m = 0;
  bool oGanz = true;  // m holds every digit and stays within 2^53
  for (; q < ende; ++q) {
    // Unsigned subtraction makes every non-digit wrap to a large value, so one comparison tests
    // for a digit.
    const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(*q)) - '0';
    if (d <= 9) {
      // Gathering stops before m could pass 2^53. The number then goes through from_chars.
      if (m > (kGanzMax - 9) / 10)
        oGanz = false;
      else
        m = m * 10 + d;
    } else if (*q == '.' && punkt == nullptr) {
      punkt = q;
    } else {
      return false;
    }
  }
  // At least one digit is required, so ".", "-" and "" are refused.
  if ((ende - zahl) - (punkt != nullptr ? 1 : 0) == 0) return false;
  const std::ptrdiff_t k = punkt != nullptr ? ende - punkt - 1 : 0;
  double v = 0;
  if (oGanz && k <= 22) {
    // For "12.345": m is 12345, k is 3, and 12345 / 1e3 gives 12.345.
    v = k == 0 ? static_cast<double>(m) : static_cast<double>(m) / kZehner[k];
  } else {
    const auto res = std::from_chars(zahl, ende, v);
    if (res.ec != std::errc() || res.ptr != ende) return false;
  }
  // The sign is applied after reading, so "-0" gives negative zero.
  Value = oNegativ ? -v : v;
  return true;
}

}  // namespace

bool AnsiTryStrToFloatEinfach(std::string_view Text, Extended& Value, const TFormatSettings& FormatSettings) {
  return EinfacheZahl(Text.data(), Text.size(), FormatSettings.DecimalSeparator, Value);
}

bool AnsiTryStrToFloat(const RawBytes& Text, Extended& Value, const TFormatSettings& FormatSettings) {
  // Only spaces are trimmed; tabs and other blanks reach the parsers.
  if (Text.find('\0') != RawBytes::npos) return false;
  std::size_t first = 0;
  std::size_t last = Text.size();
  while (first < last && Text[first] == ' ') ++first;
  while (last > first && Text[last - 1] == ' ') --last;
  if (first == last) return false;
  if (EinfacheZahl(Text.data() + first, last - first, FormatSettings.DecimalSeparator, Value)) return true;
  Extended v = 0;
  // The general parser gets the trimmed bytes as UTF-16 and applies the separators of
  // FormatSettings.
  if (!TryStrToFloat(Win1252ToUnicode(Text.substr(first, last - first)), v, FormatSettings)) return false;
  Value = v;
  return true;
}

RawBytes AnsiFloatToStrF(Extended Value, TFloatFormat Format, int Precision, int Digits,
                         const TFormatSettings& FormatSettings) {
  // Formats in UTF-16 and converts the result back to Windows-1252 bytes.
  return UnicodeToWin1252(FloatToStrF(Value, Format, Precision, Digits, FormatSettings));
}
