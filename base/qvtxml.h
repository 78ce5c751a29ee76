// The in-house XML document: a tree of elements with tagged byte-string values, the
// namespace registry that maps every namespace URI to the prefix the program registered
// for it, and the reader and writer of its text form.
//
// Element and attribute names are stored with the registered prefix, whatever prefix a
// file used: the reader maps the prefixes declared in the text onto the registered ones and
// the writer maps them back, both through TQVTXMLNamespaceStack. Comments inside elements
// are children named "!--".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/qvtbytestring.h"
#include "platform/classes.h"
#include "platform/streams.h"
#include "platform/ustring.h"

enum TQVTXMLEncoding { qvtxeISO_8859_1, qvtxeWindows_1252, qvtxeUTF8 };
enum TQVTXMLWhiteSpaces { qvtxwsDefault, qvtxwsPreserve, qvtxwsPreserveComplete };
// Output layout: one element per line, the same indented, or one single line.
enum TQVTXMLAusgabe { qvtxaKompakt, qvtxaEinrueckung, qvtxaKeinZeilenvorschub };

// The names written into the declaration and the only ones the reader accepts.
extern const char* const cQVTXMLEncodingName[3];

struct TQVTXMLFormatParameter {
  TQVTXMLEncoding Encoding = qvtxeISO_8859_1;
  TQVTXMLWhiteSpaces WhiteSpaces = qvtxwsDefault;
  TQVTXMLAusgabe Ausgabe = qvtxaKompakt;
  bool Kommentare = false;  // read and write comments
  // take the encoding from the XML declaration and refuse any other name
  bool ProcessingInstructionEncodingCheck = true;
};

// Called with the callback's data after every iWriteNodeCount written nodes.
using TQVTXMLWriteNodeCallback = std::function<void(void* pData)>;
// Called with the number of bytes read so far while a document is read.
using TQVTXMLReadblockCallback = std::function<void(std::int64_t liGelesen, void* pData)>;

// The name of an element or attribute. Every distinct name is stored once for the whole
// process and an element holds only a pointer to it: a document of millions of elements
// with a few hundred distinct names keeps no name text per element. The name reads as
// const RawBytes& and takes a new text by assignment; the shared texts are never changed
// or freed. Past a fixed budget of distinct names a name keeps a private copy instead, so
// that input with ever new names cannot make the shared store grow without bound.
class TQVTXMLName {
 public:
  TQVTXMLName() noexcept : p_(reinterpret_cast<std::uintptr_t>(&Leer())) {}
  TQVTXMLName(std::string_view s) : p_(Holen(s)) {}
  TQVTXMLName(const RawBytes& s) : p_(Holen(s)) {}
  TQVTXMLName(const char* s) : p_(Holen(s)) {}
  TQVTXMLName(const TQVTXMLName& o) : p_(o.Eigen() ? Kopie(o.str()) : o.p_) {}
  TQVTXMLName(TQVTXMLName&& o) noexcept : p_(o.p_) { o.p_ = reinterpret_cast<std::uintptr_t>(&Leer()); }
  ~TQVTXMLName() { Freigeben(); }
  TQVTXMLName& operator=(const TQVTXMLName& o) {
    if (this != &o) Setzen(o.Eigen() ? Kopie(o.str()) : o.p_);
    return *this;
  }
  TQVTXMLName& operator=(TQVTXMLName&& o) noexcept {
    if (this != &o) {
      Freigeben();
      p_ = o.p_;
      o.p_ = reinterpret_cast<std::uintptr_t>(&Leer());
    }
    return *this;
  }
  TQVTXMLName& operator=(std::string_view s) { Setzen(Holen(s)); return *this; }
  TQVTXMLName& operator=(const RawBytes& s) { Setzen(Holen(s)); return *this; }
  TQVTXMLName& operator=(const char* s) { Setzen(Holen(s)); return *this; }

  const RawBytes& str() const { return *reinterpret_cast<const RawBytes*>(p_ & ~std::uintptr_t{1}); }
  operator const RawBytes&() const { return str(); }
  void clear() { Setzen(reinterpret_cast<std::uintptr_t>(&Leer())); }

  // The reading members of RawBytes.
  bool empty() const { return str().empty(); }
  std::size_t size() const { return str().size(); }
  const char* data() const { return str().data(); }
  const char* c_str() const { return str().c_str(); }
  template <class... A> std::size_t find(A&&... a) const { return str().find(std::forward<A>(a)...); }
  template <class... A> std::size_t rfind(A&&... a) const { return str().rfind(std::forward<A>(a)...); }
  template <class... A> RawBytes substr(A&&... a) const { return str().substr(std::forward<A>(a)...); }

  // Shared names are equal exactly when they are the same text.
  friend bool operator==(const TQVTXMLName& a, const TQVTXMLName& b) {
    return a.p_ == b.p_ || ((a.Eigen() || b.Eigen()) && a.str() == b.str());
  }
  friend bool operator==(const TQVTXMLName& a, const RawBytes& b) { return a.str() == b; }
  friend bool operator==(const TQVTXMLName& a, std::string_view b) { return std::string_view(a.str()) == b; }
  friend bool operator==(const TQVTXMLName& a, const char* b) { return a.str() == b; }
  friend RawBytes operator+(const RawBytes& a, const TQVTXMLName& b) { return a + b.str(); }
  friend RawBytes operator+(const TQVTXMLName& a, const RawBytes& b) { return a.str() + b; }
  friend RawBytes operator+(const char* a, const TQVTXMLName& b) { return a + b.str(); }
  friend RawBytes operator+(const TQVTXMLName& a, const char* b) { return a.str() + b; }
  friend std::ostream& operator<<(std::ostream& os, const TQVTXMLName& n);

 private:
  static const RawBytes& Leer();
  // The shared text, or a private copy (lowest bit set) once the budget is used up.
  static std::uintptr_t Holen(std::string_view s);
  static std::uintptr_t Kopie(const RawBytes& s);
  bool Eigen() const { return (p_ & 1) != 0; }
  void Freigeben() noexcept {
    if (Eigen()) delete reinterpret_cast<RawBytes*>(p_ & ~std::uintptr_t{1});
  }
  void Setzen(std::uintptr_t p) noexcept {
    Freigeben();
    p_ = p;
  }
  std::uintptr_t p_;
};

// Text of an element or attribute. Callers use the TQVTByteString operations of tValue.
class TQVTXMLValue : public TObject {
 public:
  TQVTByteString tValue;

  TQVTXMLValue() = default;
  // Stored with the given tag (qvtbeUTF8 or qvtbeAnsi).
  TQVTXMLValue(const RawBytes& _sValue, TQVTByteStringEncoding encoding);
  // Stored as UTF-8.
  explicit TQVTXMLValue(const UString& _sValue);
  // Copies the other value's bytes with their tag; nullptr gives an empty value.
  explicit TQVTXMLValue(const TQVTXMLValue* obValue);

  void ValueSet(const TQVTXMLValue* obValue);
  void ValueSetBoolean(bool oValue);  // "ja" / "nein"
  void ValueSetInteger(int iValue);
  // True for "ja", "yes" and "true" in any case, nothing around them.
  bool ValueGetBoolean() const;
  // 0 for an empty value or a text that is no signed 32-bit integer.
  int ValueGetInteger() const;
  // 0 for an empty value or a text that is no number in 0..4294967295.
  Cardinal ValueGetCardinal() const;
  // The number with decimal point "."; 1e30 for an empty value or a text that is no number.
  Extended ValueGetExtended() const;
};

class TQVTXMLAttribut : public TQVTXMLValue {
 public:
  TQVTXMLName sName;  // internal form (registered prefix)

  TQVTXMLAttribut(TQVTXMLName _sName, const RawBytes& _sValue, TQVTByteStringEncoding encoding)
      : TQVTXMLValue(_sValue, encoding), sName(std::move(_sName)) {}
  TQVTXMLAttribut(TQVTXMLName _sName, const UString& _sValue) : TQVTXMLValue(_sValue), sName(std::move(_sName)) {}
  TQVTXMLAttribut(TQVTXMLName _sName, const TQVTXMLValue* obValue) : TQVTXMLValue(obValue), sName(std::move(_sName)) {}
  // Without value (the reader sets it).
  explicit TQVTXMLAttribut(TQVTXMLName _sName) : sName(std::move(_sName)) {}

  const RawBytes& GetName() const { return sName; }
  void SetName(const RawBytes& name) { sName = name; }
};

// One namespace: URI and prefix (empty while none has been given).
class TQVTXMLNamespace : public TObject {
 public:
  RawBytes sURI;
  RawBytes sName;

  TQVTXMLNamespace(const RawBytes& _sURI, const RawBytes& _sName) : sURI(_sURI), sName(_sName) {}
  const RawBytes& GetURI() const { return sURI; }
  const RawBytes& GetName() const { return sName; }
};

// A list of namespaces: a document's registry, or the declarations of one element.
class TQVTXMLNamespaceList : public TObject {
 public:
  TQVTXMLNamespaceList() = default;

  // The entry of the URI: an existing entry without prefix takes a non-empty sName; a new
  // entry gets sName unless it is empty or (without oNameDuplicates) already in use, in
  // which case it gets none and the list remembers to derive one. Never nullptr.
  TQVTXMLNamespace* Add(const RawBytes& sURI, const RawBytes& sName, bool oNameDuplicates);
  // Whether Add with these arguments would change the list (a new entry, or a prefix for an
  // entry without one).
  bool AddAendert(const RawBytes& sURI, const RawBytes& sName) const;
  // Adds every entry of the other list (duplicate prefixes allowed), then derives missing
  // prefixes. nullptr is ignored.
  void CopyFrom(const TQVTXMLNamespaceList* obListe);
  // Gives every entry without a prefix its URI with each byte other than 0-9, A-Z and a-z
  // replaced by "_". Does nothing unless an entry was entered without a usable prefix.
  void NamesDerive();

  TQVTXMLNamespace* ItemGet(int Idx) const;
  TQVTXMLNamespace* ItemURIGet(const RawBytes& sURI) const;
  TQVTXMLNamespace* ItemNameGet(const RawBytes& sName) const;
  int GetCount() const { return static_cast<int>(obNamespaceList.size()); }
  bool NameVerifyPending() const { return oNameVerify; }

 protected:
  std::vector<std::unique_ptr<TQVTXMLNamespace>> obNamespaceList;
  bool oNameVerify = false;
};

// The namespace declarations made on one element, with its default namespace.
class TQVTXMLElementNamespace : public TQVTXMLNamespaceList {
 public:
  TQVTXMLNamespace* GetNamespaceDefault() const { return obNamespaceDefault; }
  RawBytes GetNamespaceDefaultURI() const;
  void SetNamespaceDefaultURI(const RawBytes& sURI);
  void CopyFrom(const TQVTXMLElementNamespace* obListe);

 private:
  TQVTXMLNamespace* obNamespaceDefault = nullptr;  // an entry of the own list
};

// An owning array of objects in the space of one pointer: nothing when empty, the item
// itself (marked in the lowest bit) when it holds one, else a heap block that carries
// count and capacity. Documents of millions of elements, most of them with at most one
// child or attribute, keep their size down this way. With kBeigabe the block carries one
// more pointer besides the items (not owned by the array); the block is kept while it is
// set, so that what is rarely needed costs the elements without it no room.
template <class T, bool kBeigabe = false>
class TQVTXMLOwnedArray {
 public:
  TQVTXMLOwnedArray() = default;
  ~TQVTXMLOwnedArray() {
    clear();
    if (v_ != 0) std::free(B());
  }
  TQVTXMLOwnedArray(const TQVTXMLOwnedArray&) = delete;
  TQVTXMLOwnedArray& operator=(const TQVTXMLOwnedArray&) = delete;

  std::size_t size() const { return v_ == 0 ? 0 : Single() ? 1 : B()->count; }
  bool empty() const { return size() == 0; }
  std::size_t capacity() const { return v_ == 0 ? 0 : Single() ? 1 : B()->capacity; }
  T* operator[](std::size_t i) const { return Single() ? Item() : Items()[i]; }
  T* back() const { return (*this)[size() - 1]; }

  void push_back(std::unique_ptr<T> item) {
    if (v_ == 0) {
      v_ = reinterpret_cast<std::uintptr_t>(item.release()) | 1;
      return;
    }
    if (Single()) {
      ToBlock(2);
    } else if (B()->count == B()->capacity) {
      Resize(B()->capacity < 1 ? 2 : std::size_t{B()->capacity} * 2);
    }
    Items()[B()->count++] = item.release();
  }
  void reserve(std::size_t n) {
    if (n <= capacity() || n < 2) return;
    if (Single()) {
      ToBlock(n);
    } else {
      Resize(n);
    }
  }
  // Gives spare room back.
  void shrink_to_fit() {
    if (v_ == 0 || Single()) return;
    Block* b = B();
    if (b->count == 0 && Beigabe() == nullptr) {
      std::free(b);
      v_ = 0;
    } else if (b->count == 1 && Beigabe() == nullptr) {
      T* only = Items()[0];
      std::free(b);
      v_ = reinterpret_cast<std::uintptr_t>(only) | 1;
    } else if (b->capacity != b->count) {
      Resize(b->count);
    }
  }
  // Removes the item at i without freeing it.
  std::unique_ptr<T> extract(std::size_t i) {
    if (Single()) {
      T* item = Item();
      v_ = 0;
      return std::unique_ptr<T>(item);
    }
    Block* b = B();
    T** items = Items();
    T* item = items[i];
    std::memmove(items + i, items + i + 1, (b->count - i - 1) * sizeof(T*));
    --b->count;
    return std::unique_ptr<T>(item);
  }
  // Hands every item over to out; the array is empty afterwards.
  void MoveAllTo(std::vector<std::unique_ptr<T>>& out) {
    ReleaseAll([&out](T* item) { out.emplace_back(item); });
  }
  // Hands every item to release (which takes it over); the array is empty afterwards.
  template <class F>
  void ReleaseAll(F&& release) {
    const std::uintptr_t v = v_;
    if (v == 0) return;
    if ((v & 1) != 0) {
      v_ = 0;
      release(reinterpret_cast<T*>(v & ~std::uintptr_t{1}));
      return;
    }
    Block* b = B();
    if (Beigabe() == nullptr) v_ = 0;
    T** items = reinterpret_cast<T**>(reinterpret_cast<char*>(v) + sizeof(Block));
    const std::uint32_t n = b->count;
    b->count = 0;
    for (std::uint32_t i = 0; i < n; ++i) release(items[i]);
    if (v_ == 0) std::free(b);
  }
  void clear() {
    ReleaseAll([](T* item) { delete item; });
  }

  // The extra pointer; nullptr when none is set.
  void* Beigabe() const {
    if constexpr (kBeigabe) {
      return v_ == 0 || Single() ? nullptr : B()->beigabe;
    } else {
      return nullptr;
    }
  }
  void SetBeigabe(void* p) {
    static_assert(kBeigabe);
    if (p == nullptr && Beigabe() == nullptr) return;
    if (v_ == 0) {
      Resize(0);
    } else if (Single()) {
      ToBlock(1);
    }
    B()->beigabe = p;
    if (p == nullptr) shrink_to_fit();
  }

 private:
  struct BlockOhne {
    std::uint32_t count;
    std::uint32_t capacity;
  };
  struct BlockMit {
    std::uint32_t count;
    std::uint32_t capacity;
    void* beigabe;
  };
  // The block: this header, then the item pointers.
  using Block = std::conditional_t<kBeigabe, BlockMit, BlockOhne>;
  static_assert(sizeof(Block) % alignof(T*) == 0);
  bool Single() const { return (v_ & 1) != 0; }
  T* Item() const { return reinterpret_cast<T*>(v_ & ~std::uintptr_t{1}); }
  Block* B() const { return reinterpret_cast<Block*>(v_); }
  T** Items() const { return reinterpret_cast<T**>(reinterpret_cast<char*>(v_) + sizeof(Block)); }
  // The single item into a block of room n.
  void ToBlock(std::size_t n) {
    T* first = Item();
    v_ = 0;
    try {
      Resize(n);
    } catch (...) {
      v_ = reinterpret_cast<std::uintptr_t>(first) | 1;
      throw;
    }
    Items()[0] = first;
    B()->count = 1;
  }
  // Only for a block or nothing.
  void Resize(std::size_t n) {
    const std::size_t bytes = sizeof(Block) + n * sizeof(T*);
    Block* old = v_ == 0 ? nullptr : B();
    auto* b = static_cast<Block*>(std::realloc(old, bytes));
    if (b == nullptr) throw std::bad_alloc();
    if (old == nullptr) {
      b->count = 0;
      if constexpr (kBeigabe) b->beigabe = nullptr;
    }
    b->capacity = static_cast<std::uint32_t>(n);
    v_ = reinterpret_cast<std::uintptr_t>(b);
  }
  std::uintptr_t v_ = 0;
};

class TQVTXMLElement : public TQVTXMLValue {
 public:
  TQVTXMLName sElementName;  // internal form (registered prefix)

  explicit TQVTXMLElement(TQVTXMLName _sElementName = TQVTXMLName()) : sElementName(std::move(_sElementName)) {}
  ~TQVTXMLElement() override;
  TQVTXMLElement(const TQVTXMLElement&) = delete;
  TQVTXMLElement& operator=(const TQVTXMLElement&) = delete;

  const RawBytes& GetName() const { return sElementName; }
  void SetName(const RawBytes& name) { sElementName = name; }

  // Name and value emptied; attributes, children and declarations freed.
  void Clear();
  // Clear, then a deep copy of the source (declarations, name, value, attributes,
  // children). nullptr leaves the element cleared.
  void CopyFrom(const TQVTXMLElement* obSource);

  // ---- attributes (names compared exactly) ----
  bool AttributeExist(const RawBytes& sName) const;
  void AttributeSet(const RawBytes& sName, const RawBytes& sValue);  // ANSI value
  void AttributeSet(const RawBytes& sName, const UString& sValue);   // stored as UTF-8
  bool AttributeGet(const RawBytes& sName, RawBytes& sValue) const;  // ANSI value
  bool AttributeGet(const RawBytes& sName, UString& sValue) const;
  TQVTXMLAttribut* GetAttributeByName(const RawBytes& sName) const;
  TQVTXMLAttribut* GetAttribute(int Idx) const;
  int GetAttributeCount() const { return static_cast<int>(obAttribList.size()); }
  // Appends an attribute as it is (the reader and the copy use it).
  TQVTXMLAttribut* AttributeAppend(std::unique_ptr<TQVTXMLAttribut> obAttribut);

  // ---- children ----
  TQVTXMLElement* GetChild(int Idx) const;
  int GetChildCount() const { return static_cast<int>(obChildList.size()); }
  void ChildClear();
  // Appends the element as the last child and takes it over; nullptr is ignored.
  void ChildAdd(std::unique_ptr<TQVTXMLElement> obChild);
  // Moves the children of obVon from index iAb on behind the own ones, in their order;
  // obVon keeps the ones before iAb.
  void ChildrenTakeOver(TQVTXMLElement& obVon, int iAb);
  // Removes the child at Idx without freeing it; nullptr for a bad index.
  std::unique_ptr<TQVTXMLElement> ChildExtract(int Idx);
  // Appends a new child; nullptr (nothing appended) for an empty name.
  TQVTXMLElement* ChildNew(const RawBytes& sName);
  // The first child of exactly this name; with oCreate a missing one is appended.
  TQVTXMLElement* ChildFind(const RawBytes& sName, bool oCreate);
  // The first child of that name, or nil; never creates one.
  const TQVTXMLElement* ChildFind(const RawBytes& sName) const;
  // Follows the names one step at a time; nullptr as soon as a step is missing or empty.
  TQVTXMLElement* ChildFind(const std::vector<RawBytes>& asPfad, bool oCreate);
  // ChildNew and ChildFind with a name taken once for many calls: a shared name is told
  // from the children's names by its place, without comparing the texts.
  TQVTXMLElement* ChildNewName(const TQVTXMLName& sName);
  TQVTXMLElement* ChildFindName(const TQVTXMLName& sName, bool oCreate);
  // The first child of this name whose value as UTF-16 equals sValue; with oCreate a
  // missing one is appended holding sValue.
  TQVTXMLElement* ChildFindValue(const RawBytes& sName, const UString& sValue, bool oCreate);

  bool ChildValueSet(const RawBytes& sName, const RawBytes& sValue);  // ANSI value
  bool ChildValueSet(const RawBytes& sName, const UString& sValue);   // stored as UTF-8
  bool ChildValueSet(const std::vector<RawBytes>& asPfad, const UString& sValue);
  bool ChildValueSetBoolean(const RawBytes& sName, bool oValue);
  bool ChildValueSetInteger(const RawBytes& sName, int iValue);
  bool ChildValueGet(const RawBytes& sName, RawBytes& sValue) const;  // ANSI value
  bool ChildValueGet(const RawBytes& sName, UString& sValue) const;
  bool ChildValueGet(const std::vector<RawBytes>& asPfad, RawBytes& sValue) const;  // ANSI value
  bool ChildValueGetBoolean(const RawBytes& sName, bool& oValue) const;
  bool ChildValueGetInteger(const RawBytes& sName, int& iValue) const;
  bool ChildValueGetExtended(const RawBytes& sName, Extended& eValue) const;

  // ---- namespaces ----
  // The element's default namespace URI, empty when it declares none.
  RawBytes GetNamespaceURI() const;
  void SetNamespaceURI(const RawBytes& sURI);
  // Declares a prefixed namespace on this element (no duplicate prefixes).
  void NamespaceAdd(const RawBytes& sURI, const RawBytes& sReplacement);
  TQVTXMLElementNamespace* GetNamespace() const {
    return static_cast<TQVTXMLElementNamespace*>(obAttribList.Beigabe());
  }

  // Gives the spare room of the child and attribute lists back (the reader calls it when
  // an element closes).
  void ListsTrim();

 private:
  // Frees the children and their subtrees, by recursion up to a fixed depth.
  static void KinderFreigeben(TQVTXMLOwnedArray<TQVTXMLElement>& obListe, int iTiefe);

  // Gives the element declarations of its own (owned; kept beside the attributes).
  TQVTXMLElementNamespace* NamespaceCreate();
  void NamespaceFree();

  // The attributes; the namespace declarations, where the element has any, ride along.
  TQVTXMLOwnedArray<TQVTXMLAttribut, true> obAttribList;
  TQVTXMLOwnedArray<TQVTXMLElement> obChildList;
};

// "a:b" gives "a" and "b"; a name without ":" has no prefix and is all local part.
RawBytes XMLNamePrefix(const RawBytes& name);
RawBytes XMLNameLocal(const RawBytes& name);

// Non-owning stack of elements; Pop of an empty stack gives nullptr.
class TQVTXMLElementStack : public TObject {
 public:
  void Push(TQVTXMLElement* obElement) { obStack.push_back(obElement); }
  TQVTXMLElement* Pop();
  int GetCount() const { return static_cast<int>(obStack.size()); }

 private:
  std::vector<TQVTXMLElement*> obStack;
};

struct TQVTXMLNamespaceStackReplacement {
  TQVTXMLNamespace* obNamespace = nullptr;  // registry entry
  RawBytes sName;                           // the prefix the text declares for it
};

struct TQVTXMLNamespaceStackItem {
  TQVTXMLElement* obElement = nullptr;
  std::vector<TQVTXMLNamespaceStackReplacement> obReplacementList;
  TQVTXMLNamespace* obDefault = nullptr;  // registry entry of the default this element declared
};

// The namespace scopes open while the reader or writer walks a tree, over a registry.
class TQVTXMLNamespaceStack : public TObject {
 public:
  explicit TQVTXMLNamespaceStack(TQVTXMLNamespaceList* _obNamespaceList) : obNamespaceList(_obNamespaceList) {}

  bool ElementOpen(TQVTXMLElement* obElement);
  // Pops the top item when it belongs to the element; False otherwise.
  bool ElementClose(TQVTXMLElement* obElement);
  void ElementDefault(const RawBytes& sURI);
  bool ElementNamespace(const RawBytes& sURI, const RawBytes& sName);
  // Gives an element's default-namespace entry the registered prefix of its URI.
  bool ElementNamespaceName(TQVTXMLElementNamespace* obElementNamespace);
  // Replays an element's declarations onto the top item.
  void ElementSettings(const TQVTXMLElementNamespace* obElementNamespace);
  // Takes over the scopes of the other stack, the open elements replaced one by one by
  // obElemente (as many as the other stack has open).
  void Nachbilden(const TQVTXMLNamespaceStack& obVorlage, const std::vector<TQVTXMLElement*>& obElemente);
  // Text name to internal name (reading).
  RawBytes NameIntern(const RawBytes& sNameExtern, bool oUseDefault) const;
  // NameIntern of the n bytes at p into out (the reader's form, without temporaries).
  void NameInternTo(const char* p, std::size_t n, bool oUseDefault, RawBytes& out) const;
  // Internal name to text name (writing).
  RawBytes NameExtern(const RawBytes& sNameIntern, bool oUseDefault) const;

  int GetCount() const { return iCount; }
  TQVTXMLNamespace* GetDefault() const { return obDefault; }

 private:
  const TQVTXMLNamespaceStackReplacement* FindDeclared(const char* prefix, std::size_t len) const;
  const TQVTXMLNamespaceStackReplacement* FindRegistered(const char* prefix, std::size_t len) const;

  TQVTXMLNamespaceList* obNamespaceList;  // not owned
  // Items 0..iCount-1 are in use; the ones above keep their storage for reuse.
  std::vector<TQVTXMLNamespaceStackItem> obNamespaceStack;
  int iCount = 0;
  // The items that declare prefixes resp. a default, bottom up: lookups skip the levels
  // that declare nothing, so a deep tree costs no more than a flat one.
  std::vector<int> aiDeklarationen;
  std::vector<int> aiDefaults;
  TQVTXMLNamespace* obDefault = nullptr;
};

class TQVTXML : public TObject {
 public:
  TQVTXMLFormatParameter tFormatParameter;
  // A file of at least twice this many bytes is read in pieces on several threads, one more
  // for every further twice this many, at most iTeileHoechstens of them (below 1: two per
  // processor); the document is the same as when read in one go. 0 reads every file in one go.
  std::int64_t liTeilenAb = std::int64_t{32} << 20;
  int iTeileHoechstens = 0;
  // The pieces beside the first that went into the document at the last read.
  int GetTeileGelesen() const { return iTeileGelesen; }
  // The number of pieces a file of that size is read in at most.
  int TeileFuer(std::int64_t liBytes) const;

  // With nullptr the document creates and owns its registry; a registry handed in is
  // shared and must outlive the document.
  explicit TQVTXML(TQVTXMLNamespaceList* _obNamespaceList = nullptr);
  ~TQVTXML() override;
  TQVTXML(const TQVTXML&) = delete;
  TQVTXML& operator=(const TQVTXML&) = delete;

  // The root; created with an empty name when there is none.
  TQVTXMLElement* GetRoot();
  bool HasRoot() const { return FRoot != nullptr; }
  std::unique_ptr<TQVTXMLElement> RootExtract();
  void RootExchange(std::unique_ptr<TQVTXMLElement>& obRoot);
  TQVTXMLNamespaceList* GetNamespaceList() const { return obNamespaceList; }
  bool NamespaceAdd(const RawBytes& sURI, const RawBytes& sName, bool oNameDuplicates);

  TQVTXMLEncoding GetEncoding() const { return tFormatParameter.Encoding; }
  void SetEncoding(TQVTXMLEncoding v) { tFormatParameter.Encoding = v; }
  TQVTXMLWhiteSpaces GetWhiteSpaces() const { return tFormatParameter.WhiteSpaces; }
  void SetWhiteSpaces(TQVTXMLWhiteSpaces v) { tFormatParameter.WhiteSpaces = v; }
  TQVTXMLAusgabe GetAusgabe() const { return tFormatParameter.Ausgabe; }
  void SetAusgabe(TQVTXMLAusgabe v) { tFormatParameter.Ausgabe = v; }
  bool GetKommentare() const { return tFormatParameter.Kommentare; }
  void SetKommentare(bool v) { tFormatParameter.Kommentare = v; }
  // The comments outside the root element, one per line (ANSI).
  const RawBytes& GetBeschreibung() const { return FBeschreibung; }
  void SetBeschreibung(const RawBytes& v) { FBeschreibung = v; }

  // Writes the document in its encoding, the declaration first when asked. False for a
  // nullptr stream or a short write (writing goes on to the end regardless).
  bool XMLToStream(TStream* obStream, bool oBeginProcessingInstruction,
                   const TQVTXMLWriteNodeCallback& pfWriteNode = nullptr, void* pfWriteNodeData = nullptr,
                   int iWriteNodeCount = 0);
  // Replaces the content by the text from the stream's position to its end. False for a
  // nullptr stream or malformed text; what was built until then stays in the document.
  bool XMLFromStream(TStream* obStream, const TQVTXMLReadblockCallback& pfReadblock = nullptr,
                     void* pfReadblockData = nullptr, int iReadblockCount = 0);
  // Switches the document to Windows-1252 and writes into ANSI text.
  bool XMLToString(RawBytes& sXML, bool oBeginProcessingInstruction,
                   const TQVTXMLWriteNodeCallback& pfWriteNode = nullptr, void* pfWriteNodeData = nullptr,
                   int iWriteNodeCount = 0);
  // ANSI text: the document becomes Windows-1252; the declaration's encoding is ignored.
  bool XMLFromString(const RawBytes& sXML);
  // UTF-16 text: read as UTF-8; the document becomes UTF-8; the declaration's encoding is ignored.
  bool XMLFromString(const UString& sXML);

 private:
  std::unique_ptr<TQVTXMLElement> FRoot;
  std::unique_ptr<TQVTXMLNamespaceList> obNamespaceListOwned;  // set when the document created it
  TQVTXMLNamespaceList* obNamespaceList;  // the registry in use
  RawBytes FBeschreibung;
  int iTeileGelesen = 0;

  friend class TQVTXMLReader;
  friend class TQVTXMLWriter;
};
