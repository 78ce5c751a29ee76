// Lists and hashes of ANSI text (Windows-1252 bytes) and small number conversions on ANSI
// text. Every comparison is byte-wise through the fixed tables of qvtbytestring.h; nothing
// depends on the locale.
#pragma once

#include <cstdint>
#include <forward_list>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/classes.h"
#include "platform/rtl.h"
#include "platform/streams.h"
#include "platform/ustring.h"

// Abstract list of ANSI strings with an object reference per entry. The concrete list
// overrides the storage operations; everything else is built on them.
class TAnsiStrings : public TObject {
 public:
  TAnsiStrings() = default;
  ~TAnsiStrings() override = default;
  TAnsiStrings(const TAnsiStrings&) = delete;
  TAnsiStrings& operator=(const TAnsiStrings&) = delete;

  // Clear, then the five settings (with their given-flags) and every entry of Source.
  virtual void Assign(const TAnsiStrings& Source);

  virtual RawBytes Get(int Index) const = 0;
  virtual int GetCapacity() const;
  virtual int GetCount() const = 0;
  virtual TObject* GetObject(int Index) const;
  virtual RawBytes GetTextStr() const;
  virtual void Put(int Index, const RawBytes& S);
  virtual void PutObject(int Index, TObject* AObject);
  virtual void SetCapacity(int NewCapacity);
  virtual void SetTextStr(const RawBytes& Value);
  // Compare of two strings as this list does it; case-insensitive in the base.
  virtual int CompareStrings(const RawBytes& S1, const RawBytes& S2) const;
  virtual int Add(const RawBytes& S);
  virtual int AddObject(const RawBytes& S, TObject* AObject);
  virtual void AddStrings(const TAnsiStrings& Strings);
  virtual void Clear() = 0;
  virtual void Delete(int Index) = 0;
  virtual void Exchange(int Index1, int Index2);
  // A newly allocated NUL-terminated copy of the text.
  virtual std::unique_ptr<char[]> GetText() const;
  virtual int IndexOf(const RawBytes& S) const;
  virtual int IndexOfName(const RawBytes& Name) const;
  virtual int IndexOfObject(const TObject* AObject) const;
  virtual void Insert(int Index, const RawBytes& S) = 0;
  virtual void InsertObject(int Index, const RawBytes& S, TObject* AObject);
  virtual void LoadFromFile(const UString& FileName);
  virtual void LoadFromStream(TStream& Stream);
  virtual void Move(int CurIndex, int NewIndex);
  virtual void SaveToFile(const UString& FileName) const;
  virtual void SaveToStream(TStream& Stream) const;
  // The text up to its first NUL byte, as SetTextStr.
  virtual void SetText(const char* Text);

  int Count() const { return GetCount(); }
  RawBytes operator[](int Index) const { return Get(Index); }

  void BeginUpdate();
  void EndUpdate();

  // Settings; one read before it was set takes its default, which then counts as set.
  char GetDelimiter() const;
  void SetDelimiter(char Value);
  RawBytes GetLineBreak() const;
  void SetLineBreak(const RawBytes& Value);
  char GetQuoteChar() const;
  void SetQuoteChar(char Value);
  char GetNameValueSeparator() const;
  void SetNameValueSeparator(char Value);
  bool GetStrictDelimiter() const;
  void SetStrictDelimiter(bool Value);

  RawBytes GetDelimitedText() const;
  void SetDelimitedText(const RawBytes& Value);
  // DelimitedText with "," and the double quote; writing keeps these two settings.
  RawBytes GetCommaText() const;
  void SetCommaText(const RawBytes& Value);

 protected:
  virtual void SetUpdateState(bool Updating) {}
  int UpdateCount() const { return FUpdateCount; }
  // Raises the list error with the run-time's texts.
  [[noreturn]] static void IndexError(int Index);
  [[noreturn]] static void SortedError();
  [[noreturn]] static void DuplicateError();

 private:
  enum TDefined : unsigned {
    sdDelimiter = 1,
    sdQuoteChar = 2,
    sdNameValueSeparator = 4,
    sdLineBreak = 8,
    sdStrictDelimiter = 16
  };
  mutable unsigned FDefined = 0;
  char FDelimiter = ',';
  RawBytes FLineBreak = "\r\n";
  char FQuoteChar = '"';
  char FNameValueSeparator = '=';
  bool FStrictDelimiter = false;
  int FUpdateCount = 0;
};

struct TAnsiStringItem {
  RawBytes FString;
  TObject* FObject = nullptr;  // not owned
};

class TAnsiStringList;
using TAnsiStringListSortCompare = std::function<int(TAnsiStringList& List, int Index1, int Index2)>;

// The array-backed list with sorting, duplicate rules and change events. It never owns the
// objects attached to its entries.
class TAnsiStringList : public TAnsiStrings {
 public:
  TAnsiStringList() = default;
  TAnsiStringList(TDuplicates _Duplicates, bool _Sorted, bool _CaseSensitive);
  ~TAnsiStringList() override;

  RawBytes Get(int Index) const override;
  int GetCapacity() const override { return FCapacity; }
  int GetCount() const override { return static_cast<int>(FList.size()); }
  TObject* GetObject(int Index) const override;
  void Put(int Index, const RawBytes& S) override;
  void PutObject(int Index, TObject* AObject) override;
  // Ignored below Count or when equal to the capacity.
  void SetCapacity(int NewCapacity) override;
  int CompareStrings(const RawBytes& S1, const RawBytes& S2) const override;
  int Add(const RawBytes& S) override;
  int AddObject(const RawBytes& S, TObject* AObject) override;
  void Clear() override;
  void Delete(int Index) override;
  void Exchange(int Index1, int Index2) override;
  int IndexOf(const RawBytes& S) const override;
  void Insert(int Index, const RawBytes& S) override;
  void InsertObject(int Index, const RawBytes& S, TObject* AObject) override;
  void Move(int CurIndex, int NewIndex) override;

  // Bisection search on a sorted list: True when S was met; Index is its place either way.
  virtual bool Find(const RawBytes& S, int& Index) const;
  virtual void Sort();
  // Quicksort with Compare; only for a list not flagged sorted with two entries or more.
  virtual void CustomSort(const TAnsiStringListSortCompare& Compare);

  // The entry's string without a copy.
  const RawBytes& Strings(int Index) const;

  TDuplicates GetDuplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value);
  bool GetCaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool Updating) override;
  virtual void Changed();
  virtual void Changing();
  virtual void InsertItem(int Index, const RawBytes& S, TObject* AObject);

 private:
  void Grow();
  void QuickSort(int L, int R, const TAnsiStringListSortCompare& Compare);
  void CheckIndex(int Index) const;

  std::vector<TAnsiStringItem> FList;
  int FCapacity = 0;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FCaseSensitive = false;
};

struct TAnsiHashItem {
  RawBytes Key;
  std::int32_t Value;
};

// Fixed-size bucket hash from ANSI keys to integers. Keys compare case-sensitively; there is
// no duplicate test, the newest entry of a key wins.
class TAnsiStringHash : public TObject {
 public:
  // Size buckets; 0 counts as 1.
  explicit TAnsiStringHash(Cardinal Size);
  ~TAnsiStringHash() override;

  void Add(const RawBytes& Key, std::int32_t Value);
  // The value of the newest entry with this key; -1 when there is none.
  std::int32_t ValueOf(const RawBytes& Key) const;
  void Clear();
  Cardinal Size() const { return static_cast<Cardinal>(Buckets.size()); }

  // Each byte XOR-ed into the value rotated left by 2 bits.
  virtual Cardinal HashOf(const RawBytes& Key) const;

 private:
  std::vector<std::forward_list<TAnsiHashItem>> Buckets;
};

// ---- Number conversions on ANSI text --------------------------------------------------------

RawBytes AnsiIntToStr(std::int32_t Value);
// Optional leading blanks, optional sign, decimal digits (or the platform's hexadecimal
// notation); nothing may follow. False outside the signed 32-bit range.
bool AnsiTryStrToInt(const RawBytes& Text, std::int32_t& Value);
// As AnsiTryStrToInt for 0..4294967295.
bool AnsiTryStrToUInt(const RawBytes& Text, Cardinal& Value);
// Number with the decimal separator of FormatSettings; blanks around and an exponent allowed.
bool AnsiTryStrToFloat(const RawBytes& Text, Extended& Value, const TFormatSettings& FormatSettings);
// A plain decimal text (optional sign, digits, at most one decimal separator, which must be
// ".", nothing around) read straight from its bytes, as AnsiTryStrToFloat reads it; False for
// any other text, which is left to AnsiTryStrToFloat.
bool AnsiTryStrToFloatEinfach(std::string_view Text, Extended& Value, const TFormatSettings& FormatSettings);
RawBytes AnsiFloatToStrF(Extended Value, TFloatFormat Format, int Precision, int Digits,
                         const TFormatSettings& FormatSettings);
