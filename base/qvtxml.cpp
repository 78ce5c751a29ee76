/*
 * Implements the XML tree: interned element names, values held as text, namespace lists, elements
 * that own their attributes and children, a prefix stack and the document that holds the root.
 * Names share one process-wide text under a mutex while the budget allows; other names get private
 * copies. Each document registers namespace URIs in one list, and NamesDerive names any entry left
 * without a prefix from its URI. While reading, the stack turns written prefixes into the list's
 * names, and while writing it turns them back. Deep trees are freed and copied without unbounded
 * recursion.
 */
#include "base/qvtxml.h"

#include <cstring>
#include <mutex>
#include <ostream>
#include <unordered_set>
#include <utility>

#include "base/qvtansistringlist.h"
#include "base/qvtnumbers.h"

const char* const cQVTXMLEncodingName[3] = {"ISO-8859-1", "Windows-1252", "UTF-8"};

// ---- TQVTXMLName ---------------------------------------------------------------------

namespace {

struct TNamenHash {
  using is_transparent = void;
  // is_transparent, together with std::equal_to<> in the set, lets find take a std::string_view
  // without building a RawBytes first.
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The shared names. The texts sit in the nodes of the set, which never move and are never
// freed, so a name may read its text without the lock.
struct TNamenSpeicher {
  std::mutex obSperre;
  std::unordered_set<RawBytes, TNamenHash, std::equal_to<>> obNamen;
  // The total bytes of all shared texts, checked against kNamenBytesMax.
  std::size_t iBytes = 0;
};

// The budget of shared names; names beyond it are kept privately.
constexpr std::size_t kNamenMax = std::size_t{1} << 16;
// At most 65536 shared names holding at most 4194304 bytes of text in all.
constexpr std::size_t kNamenBytesMax = std::size_t{4} << 20;

TNamenSpeicher& NamenSpeicher() {
  static auto* obSpeicher = new TNamenSpeicher;  // lives to the end, past every document
  return *obSpeicher;
}

}  // namespace

const RawBytes& TQVTXMLName::Leer() {
  // Every empty name points at this one text, so empty names need neither the set nor the lock.
  static const RawBytes sLeer;
  return sLeer;
}

std::uintptr_t TQVTXMLName::Holen(std::string_view s) {
  if (s.empty()) return reinterpret_cast<std::uintptr_t>(&Leer());
  TNamenSpeicher& speicher = NamenSpeicher();
  {
    std::lock_guard<std::mutex> sperre(speicher.obSperre);
    auto it = speicher.obNamen.find(s);
    // A new name is added only while both budgets have room; a name already there is found even
    // when they are full.
    if (it == speicher.obNamen.end() && speicher.obNamen.size() < kNamenMax &&
        speicher.iBytes + s.size() <= kNamenBytesMax) {
      it = speicher.obNamen.emplace(s).first;
      speicher.iBytes += s.size();
    }
    if (it != speicher.obNamen.end()) return reinterpret_cast<std::uintptr_t>(&*it);
  }
  // Over budget the name gets a private heap copy marked by its low bit, which the address of a
  // RawBytes leaves free; this keeps it apart from shared texts.
  return reinterpret_cast<std::uintptr_t>(new RawBytes(s)) | 1;
}

std::uintptr_t TQVTXMLName::Kopie(const RawBytes& s) { return reinterpret_cast<std::uintptr_t>(new RawBytes(s)) | 1; }

std::ostream& operator<<(std::ostream& os, const TQVTXMLName& n) { return os << n.str(); }

// ---- TQVTXMLValue --------------------------------------------------------------------

TQVTXMLValue::TQVTXMLValue(const RawBytes& _sValue, TQVTByteStringEncoding encoding) {
  // The encoding decides how the bytes are read: as UTF-8 or as ANSI text.
  if (encoding == qvtbeUTF8) {
    tValue.UTF8StringSet(_sValue);
  } else {
    tValue.AnsiStringSet(_sValue);
  }
}

TQVTXMLValue::TQVTXMLValue(const UString& _sValue) { tValue.StringSet(_sValue); }

TQVTXMLValue::TQVTXMLValue(const TQVTXMLValue* obValue) { ValueSet(obValue); }

void TQVTXMLValue::ValueSet(const TQVTXMLValue* obValue) {
  // A null source clears the value; assigning a value to itself does nothing.
  if (obValue == nullptr) {
    tValue.Clear();
  } else if (obValue != this) {
    tValue = obValue->tValue;
  }
}

// Stored as "ja" or "nein"; ValueGetBoolean reads these back and also "yes" and "true", in any
// case.
void TQVTXMLValue::ValueSetBoolean(bool oValue) { tValue.AnsiStringSet(oValue ? "ja" : "nein"); }

void TQVTXMLValue::ValueSetInteger(int iValue) { tValue.AnsiStringSet(AnsiIntToStr(iValue)); }

bool TQVTXMLValue::ValueGetBoolean() const {
  if (tValue.IsEmpty()) return false;
  const RawBytes s = AnsiLowerCopy(tValue.AnsiStringGet());
  return s == "ja" || s == "yes" || s == "true";
}

int TQVTXMLValue::ValueGetInteger() const {
  int v = 0;
  // Empty or non-numeric text gives 0, the same as a stored 0.
  if (tValue.IsEmpty() || !AnsiTryStrToInt(tValue.AnsiStringGet(), v)) return 0;
  return v;
}

Cardinal TQVTXMLValue::ValueGetCardinal() const {
  Cardinal v = 0;
  if (tValue.IsEmpty() || !AnsiTryStrToUInt(tValue.AnsiStringGet(), v)) return 0;
  return v;
}

Extended TQVTXMLValue::ValueGetExtended() const {
  if (tValue.IsEmpty()) return cUndefined;
  return AnsiToFloatOrUndefined(tValue.AnsiStringGet());
}

// ---- namespace lists -----------------------------------------------------------------

TQVTXMLNamespace* TQVTXMLNamespaceList::Add(const RawBytes& sURI, const RawBytes& sName, bool oNameDuplicates) {
  // A URI that is already listed is not added again; its entry only takes sName if it had no
  // prefix yet.
  if (TQVTXMLNamespace* found = ItemURIGet(sURI)) {
    if (found->sName.empty() && !sName.empty()) found->sName = sName;
    return found;
  }
  RawBytes prefix = sName;
  // An empty prefix, or one already taken when oNameDuplicates is off, is dropped, and oNameVerify
  // asks NamesDerive to name the entry. With "urn:a" listed as "x", adding "urn:b" as "x" stores
  // "urn:b" without a prefix.
  if (prefix.empty() || (!oNameDuplicates && ItemNameGet(prefix) != nullptr)) {
    prefix.clear();
    oNameVerify = true;
  }
  obNamespaceList.push_back(std::make_unique<TQVTXMLNamespace>(sURI, prefix));
  return obNamespaceList.back().get();
}

// Tells, without changing the list, whether Add would add an entry or fill an empty prefix.
bool TQVTXMLNamespaceList::AddAendert(const RawBytes& sURI, const RawBytes& sName) const {
  const TQVTXMLNamespace* found = ItemURIGet(sURI);
  return found == nullptr || (found->sName.empty() && !sName.empty());
}

void TQVTXMLNamespaceList::NamesDerive() {
  if (!oNameVerify) return;
  oNameVerify = false;
  for (auto& ns : obNamespaceList) {
    if (!ns->sName.empty()) continue;
    RawBytes name = ns->sURI;
    // Every byte that is not an ASCII letter or digit becomes '_': "urn:b" gives "urn_b".
    for (char& c : name) {
      const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (!keep) c = '_';
    }
    ns->sName = name;
  }
}

void TQVTXMLNamespaceList::CopyFrom(const TQVTXMLNamespaceList* obListe) {
  if (obListe == nullptr) return;
  // Duplicates are allowed so that the copy keeps the source's prefixes as they are; only entries
  // without one are named afterwards.
  for (const auto& ns : obListe->obNamespaceList) Add(ns->sURI, ns->sName, true);
  NamesDerive();
}

TQVTXMLNamespace* TQVTXMLNamespaceList::ItemGet(int Idx) const {
  if (Idx < 0 || Idx >= GetCount()) return nullptr;
  return obNamespaceList[static_cast<std::size_t>(Idx)].get();
}

TQVTXMLNamespace* TQVTXMLNamespaceList::ItemURIGet(const RawBytes& sURI) const {
  for (const auto& ns : obNamespaceList) {
    if (ns->sURI == sURI) return ns.get();
  }
  return nullptr;
}

TQVTXMLNamespace* TQVTXMLNamespaceList::ItemNameGet(const RawBytes& sName) const {
  for (const auto& ns : obNamespaceList) {
    if (ns->sName == sName) return ns.get();
  }
  return nullptr;
}

RawBytes TQVTXMLElementNamespace::GetNamespaceDefaultURI() const {
  return obNamespaceDefault == nullptr ? RawBytes() : obNamespaceDefault->sURI;
}

void TQVTXMLElementNamespace::SetNamespaceDefaultURI(const RawBytes& sURI) {
  obNamespaceDefault = Add(sURI, RawBytes(), false);
}

void TQVTXMLElementNamespace::CopyFrom(const TQVTXMLElementNamespace* obListe) {
  if (obListe == nullptr) return;
  TQVTXMLNamespaceList::CopyFrom(obListe);
  // The default is looked up again by URI so that it points into this list rather than into the
  // source.
  if (obListe->obNamespaceDefault != nullptr) obNamespaceDefault = ItemURIGet(obListe->obNamespaceDefault->sURI);
}

// ---- TQVTXMLElement ------------------------------------------------------------------

// Large documents hold millions of elements: besides its value an element holds no more
// than three pointers (name, attributes with the rare declarations, children).
static_assert(sizeof(TQVTXMLElement) == sizeof(TQVTXMLValue) + 3 * sizeof(void*));

namespace {

// Nesting depth up to which subtrees are freed by recursion; deeper ones go through a list
// of their own, so that deeply nested documents cannot exhaust the stack.
constexpr int kFreigabeTiefe = 64;

}  // namespace

void TQVTXMLElement::KinderFreigeben(TQVTXMLOwnedArray<TQVTXMLElement>& obListe, int iTiefe) {
  // Up to depth 64, each child's subtree is freed before the child, one recursion level per tree
  // level.
  if (iTiefe < kFreigabeTiefe) {
    obListe.ReleaseAll([iTiefe](TQVTXMLElement* e) {
      if (!e->obChildList.empty()) KinderFreigeben(e->obChildList, iTiefe + 1);
      delete e;  // without children now: its destructor does not descend
    });
    return;
  }
  // Deeper, the elements wait in one vector: each popped element hands its children to pending
  // before it is destroyed at the end of the iteration, so no destructor descends.
  std::vector<std::unique_ptr<TQVTXMLElement>> pending;
  obListe.MoveAllTo(pending);
  while (!pending.empty()) {
    std::unique_ptr<TQVTXMLElement> e = std::move(pending.back());
    pending.pop_back();
    e->obChildList.MoveAllTo(pending);
  }
}

TQVTXMLElement::~TQVTXMLElement() {
  // The element owns its namespace object, which is kept beside its attributes, and deletes it
  // after the children.
  if (!obChildList.empty()) KinderFreigeben(obChildList, 0);
  delete GetNamespace();
}

void TQVTXMLElement::Clear() {
  sElementName.clear();
  tValue.Clear();
  obAttribList.clear();
  ChildClear();
  NamespaceFree();
}

void TQVTXMLElement::CopyFrom(const TQVTXMLElement* obSource) {
  // The target is emptied before the check, so a null source leaves an empty element.
  Clear();
  if (obSource == nullptr || obSource == this) return;
  // Walks the source tree with an explicit stack (deep trees must not exhaust the stack).
  std::vector<std::pair<const TQVTXMLElement*, TQVTXMLElement*>> todo{{obSource, this}};
  while (!todo.empty()) {
    // Each entry pairs a source element with its empty copy. Copies of the children are created
    // empty, in source order, and filled when their own entry is popped.
    auto [src, dst] = todo.back();
    todo.pop_back();
    if (src->GetNamespace() != nullptr) dst->NamespaceCreate()->CopyFrom(src->GetNamespace());
    dst->sElementName = src->sElementName;
    dst->tValue = src->tValue;
    dst->obAttribList.reserve(src->obAttribList.size());
    for (std::size_t i = 0; i < src->obAttribList.size(); ++i) {
      const TQVTXMLAttribut* a = src->obAttribList[i];
      dst->obAttribList.push_back(std::make_unique<TQVTXMLAttribut>(a->sName, a));
    }
    dst->obChildList.reserve(src->obChildList.size());
    for (std::size_t i = 0; i < src->obChildList.size(); ++i) {
      const TQVTXMLElement* c = src->obChildList[i];
      dst->obChildList.push_back(std::make_unique<TQVTXMLElement>());
      todo.emplace_back(c, dst->obChildList.back());
    }
  }
}

bool TQVTXMLElement::AttributeExist(const RawBytes& sName) const { return GetAttributeByName(sName) != nullptr; }

TQVTXMLAttribut* TQVTXMLElement::GetAttributeByName(const RawBytes& sName) const {
  // An empty name matches nothing; otherwise the first attribute of that name in list order is
  // returned.
  if (sName.empty()) return nullptr;
  for (std::size_t i = 0; i < obAttribList.size(); ++i) {
    TQVTXMLAttribut* a = obAttribList[i];
    if (a->sName == sName) return a;
  }
  return nullptr;
}

void TQVTXMLElement::AttributeSet(const RawBytes& sName, const RawBytes& sValue) {
  // The first attribute of that name takes the value; only an unknown name appends a new one.
  if (TQVTXMLAttribut* a = GetAttributeByName(sName)) {
    a->tValue.AnsiStringSet(sValue);
  } else {
    obAttribList.push_back(std::make_unique<TQVTXMLAttribut>(sName, sValue, qvtbeAnsi));
  }
}

void TQVTXMLElement::AttributeSet(const RawBytes& sName, const UString& sValue) {
  if (TQVTXMLAttribut* a = GetAttributeByName(sName)) {
    a->tValue.StringSet(sValue);
  } else {
    obAttribList.push_back(std::make_unique<TQVTXMLAttribut>(sName, sValue));
  }
}

bool TQVTXMLElement::AttributeGet(const RawBytes& sName, RawBytes& sValue) const {
  const TQVTXMLAttribut* a = GetAttributeByName(sName);
  if (a == nullptr) {
    // A missing attribute empties sValue, so the caller never reads an old value after false.
    sValue.clear();
    return false;
  }
  a->tValue.AnsiStringGet(sValue);
  return true;
}

bool TQVTXMLElement::AttributeGet(const RawBytes& sName, UString& sValue) const {
  const TQVTXMLAttribut* a = GetAttributeByName(sName);
  if (a == nullptr) {
    sValue.clear();
    return false;
  }
  a->tValue.StringGet(sValue);
  return true;
}

TQVTXMLAttribut* TQVTXMLElement::GetAttribute(int Idx) const {
  if (Idx < 0 || Idx >= GetAttributeCount()) return nullptr;
  return obAttribList[static_cast<std::size_t>(Idx)];
}

TQVTXMLAttribut* TQVTXMLElement::AttributeAppend(std::unique_ptr<TQVTXMLAttribut> obAttribut) {
  if (!obAttribut) return nullptr;
  // No name check: a duplicate appended here stays hidden behind the earlier one in lookups by
  // name.
  obAttribList.push_back(std::move(obAttribut));
  return obAttribList.back();
}

TQVTXMLElement* TQVTXMLElement::GetChild(int Idx) const {
  if (Idx < 0 || Idx >= GetChildCount()) return nullptr;
  return obChildList[static_cast<std::size_t>(Idx)];
}

void TQVTXMLElement::ChildClear() { KinderFreigeben(obChildList, 0); }

void TQVTXMLElement::ChildAdd(std::unique_ptr<TQVTXMLElement> obChild) {
  if (!obChild) return;
  obChildList.push_back(std::move(obChild));
}

// Children of obVon from index iAb on move to the end of this list in order, and the first iAb
// stay. With A, B, C, D and iAb 1, obVon keeps A and this gains B, C and D.
void TQVTXMLElement::ChildrenTakeOver(TQVTXMLElement& obVon, int iAb) {
  if (&obVon == this) return;
  std::vector<TQVTXMLElement*> bleiben;
  int i = 0;
  // Reserving first keeps the pushes inside the callback from reallocating while obVon's children
  // are being released.
  obChildList.reserve(obChildList.size() + obVon.obChildList.size());
  obVon.obChildList.ReleaseAll([&](TQVTXMLElement* c) {
    if (i++ < iAb) {
      bleiben.push_back(c);
    } else {
      obChildList.push_back(std::unique_ptr<TQVTXMLElement>(c));
    }
  });
  for (TQVTXMLElement* c : bleiben) obVon.obChildList.push_back(std::unique_ptr<TQVTXMLElement>(c));
}

void TQVTXMLElement::ListsTrim() {
  obChildList.shrink_to_fit();
  obAttribList.shrink_to_fit();
}

std::unique_ptr<TQVTXMLElement> TQVTXMLElement::ChildExtract(int Idx) {
  if (Idx < 0 || Idx >= GetChildCount()) return nullptr;
  std::unique_ptr<TQVTXMLElement> child = obChildList.extract(static_cast<std::size_t>(Idx));
  // The list's storage is given back once its last child is gone.
  if (obChildList.empty()) obChildList.shrink_to_fit();
  return child;
}

TQVTXMLElement* TQVTXMLElement::ChildNew(const RawBytes& sName) {
  // An empty name creates no child and gives null, and the ChildFind and ChildValueSet calls pass
  // that on.
  if (sName.empty()) return nullptr;
  ChildAdd(std::make_unique<TQVTXMLElement>(sName));
  return obChildList.back();
}

TQVTXMLElement* TQVTXMLElement::ChildNewName(const TQVTXMLName& sName) {
  if (sName.empty()) return nullptr;
  ChildAdd(std::make_unique<TQVTXMLElement>(sName));
  return obChildList.back();
}

TQVTXMLElement* TQVTXMLElement::ChildFindName(const TQVTXMLName& sName, bool oCreate) {
  if (sName.empty()) return nullptr;
  for (std::size_t i = 0; i < obChildList.size(); ++i) {
    TQVTXMLElement* c = obChildList[i];
    if (c->sElementName == sName) return c;
  }
  return oCreate ? ChildNewName(sName) : nullptr;
}

const TQVTXMLElement* TQVTXMLElement::ChildFind(const RawBytes& sName) const {
  if (sName.empty()) return nullptr;
  for (std::size_t i = 0; i < obChildList.size(); ++i) {
    TQVTXMLElement* c = obChildList[i];
    if (c->sElementName == sName) return c;
  }
  return nullptr;
}

TQVTXMLElement* TQVTXMLElement::ChildFind(const RawBytes& sName, bool oCreate) {
  if (sName.empty()) return nullptr;
  // The const search is reused; the child belongs to this non-const element, so the cast only
  // drops the const added for the search.
  if (const TQVTXMLElement* c = std::as_const(*this).ChildFind(sName)) return const_cast<TQVTXMLElement*>(c);
  return oCreate ? ChildNew(sName) : nullptr;
}

// Each step finds the named child of the previous element, or creates it when oCreate is set. An
// empty path gives this element itself; a failing step gives null.
TQVTXMLElement* TQVTXMLElement::ChildFind(const std::vector<RawBytes>& asPfad, bool oCreate) {
  TQVTXMLElement* e = this;
  for (const RawBytes& step : asPfad) {
    e = e->ChildFind(step, oCreate);
    if (e == nullptr) return nullptr;
  }
  return e;
}

TQVTXMLElement* TQVTXMLElement::ChildFindValue(const RawBytes& sName, const UString& sValue, bool oCreate) {
  if (sName.empty()) return nullptr;
  for (std::size_t i = 0; i < obChildList.size(); ++i) {
    TQVTXMLElement* c = obChildList[i];
    // Name and text must both match; a child created with oCreate gets the value, so a repeated
    // call finds it.
    if (c->sElementName == sName && c->tValue.StringGet() == sValue) return c;
  }
  if (!oCreate) return nullptr;
  TQVTXMLElement* c = ChildNew(sName);
  c->tValue.StringSet(sValue);
  return c;
}

bool TQVTXMLElement::ChildValueSet(const RawBytes& sName, const RawBytes& sValue) {
  TQVTXMLElement* c = ChildFind(sName, true);
  if (c == nullptr) return false;
  c->tValue.AnsiStringSet(sValue);
  return true;
}

bool TQVTXMLElement::ChildValueSet(const RawBytes& sName, const UString& sValue) {
  TQVTXMLElement* c = ChildFind(sName, true);
  if (c == nullptr) return false;
  c->tValue.StringSet(sValue);
  return true;
}

bool TQVTXMLElement::ChildValueSet(const std::vector<RawBytes>& asPfad, const UString& sValue) {
  TQVTXMLElement* c = ChildFind(asPfad, true);
  // An empty path resolves to this element, which is not set; only a descendant counts.
  if (c == nullptr || c == this) return false;
  c->tValue.StringSet(sValue);
  return true;
}

bool TQVTXMLElement::ChildValueSetBoolean(const RawBytes& sName, bool oValue) {
  TQVTXMLElement* c = ChildFind(sName, true);
  if (c == nullptr) return false;
  c->ValueSetBoolean(oValue);
  return true;
}

bool TQVTXMLElement::ChildValueSetInteger(const RawBytes& sName, int iValue) {
  TQVTXMLElement* c = ChildFind(sName, true);
  if (c == nullptr) return false;
  c->ValueSetInteger(iValue);
  return true;
}

bool TQVTXMLElement::ChildValueGet(const RawBytes& sName, RawBytes& sValue) const {
  const TQVTXMLElement* c = ChildFind(sName);
  if (c == nullptr) {
    sValue.clear();
    return false;
  }
  c->tValue.AnsiStringGet(sValue);
  return true;
}

bool TQVTXMLElement::ChildValueGet(const RawBytes& sName, UString& sValue) const {
  const TQVTXMLElement* c = ChildFind(sName);
  if (c == nullptr) {
    sValue.clear();
    return false;
  }
  c->tValue.StringGet(sValue);
  return true;
}

bool TQVTXMLElement::ChildValueGet(const std::vector<RawBytes>& asPfad, RawBytes& sValue) const {
  const TQVTXMLElement* e = this;
  for (const RawBytes& step : asPfad) {
    e = e->ChildFind(step);
    if (e == nullptr) break;
  }
  // As in the setter, an empty path or a missing step gives false and an empty sValue.
  if (e == nullptr || e == this) {
    sValue.clear();
    return false;
  }
  e->tValue.AnsiStringGet(sValue);
  return true;
}

bool TQVTXMLElement::ChildValueGetBoolean(const RawBytes& sName, bool& oValue) const {
  const TQVTXMLElement* c = ChildFind(sName);
  // oValue is false both for a missing child and for an unrecognised value; the return value tells
  // the two apart.
  oValue = c != nullptr && c->ValueGetBoolean();
  return c != nullptr;
}

bool TQVTXMLElement::ChildValueGetInteger(const RawBytes& sName, int& iValue) const {
  const TQVTXMLElement* c = ChildFind(sName);
  iValue = c == nullptr ? 0 : c->ValueGetInteger();
  return c != nullptr;
}

bool TQVTXMLElement::ChildValueGetExtended(const RawBytes& sName, Extended& eValue) const {
  const TQVTXMLElement* c = ChildFind(sName);
  eValue = c == nullptr ? cUndefined : c->ValueGetExtended();
  return c != nullptr;
}

RawBytes TQVTXMLElement::GetNamespaceURI() const {
  const TQVTXMLElementNamespace* ns = GetNamespace();
  return ns != nullptr ? ns->GetNamespaceDefaultURI() : RawBytes();
}

void TQVTXMLElement::SetNamespaceURI(const RawBytes& sURI) {
  TQVTXMLElementNamespace* ns = GetNamespace();
  if (ns == nullptr) {
    // No namespace object is created just to store an empty URI.
    if (sURI.empty()) return;
    ns = NamespaceCreate();
  }
  ns->SetNamespaceDefaultURI(sURI);
}

void TQVTXMLElement::NamespaceAdd(const RawBytes& sURI, const RawBytes& sReplacement) {
  TQVTXMLElementNamespace* ns = GetNamespace();
  if (ns == nullptr) ns = NamespaceCreate();
  ns->Add(sURI, sReplacement, false);
}

TQVTXMLElementNamespace* TQVTXMLElement::NamespaceCreate() {
  if (TQVTXMLElementNamespace* ns = GetNamespace()) return ns;
  auto ns = std::make_unique<TQVTXMLElementNamespace>();
  // Kept beside the attributes, the object costs no pointer of its own in the element. It is
  // released only after SetBeigabe returned, and the element frees it in NamespaceFree and in its
  // destructor.
  obAttribList.SetBeigabe(ns.get());
  return ns.release();
}

void TQVTXMLElement::NamespaceFree() {
  TQVTXMLElementNamespace* ns = GetNamespace();
  if (ns == nullptr) return;
  // The pointer is detached from the attributes before the object is deleted.
  obAttribList.SetBeigabe(nullptr);
  delete ns;
}

RawBytes XMLNamePrefix(const RawBytes& name) {
  // Splits at the first ':': "gml:pos" gives the prefix "gml" and the local part "pos"; "pos"
  // gives an empty prefix and "pos".
  const std::size_t p = name.find(':');
  return p == RawBytes::npos ? RawBytes() : name.substr(0, p);
}

RawBytes XMLNameLocal(const RawBytes& name) {
  const std::size_t p = name.find(':');
  return p == RawBytes::npos ? name : name.substr(p + 1);
}

TQVTXMLElement* TQVTXMLElementStack::Pop() {
  if (obStack.empty()) return nullptr;
  TQVTXMLElement* e = obStack.back();
  obStack.pop_back();
  return e;
}

// ---- TQVTXMLNamespaceStack -----------------------------------------------------------

bool TQVTXMLNamespaceStack::ElementOpen(TQVTXMLElement* obElement) {
  if (obElement == nullptr) return false;
  // Slots above iCount are left from earlier elements and reused, so the vector grows only to the
  // deepest nesting so far; a reused slot is reset here.
  if (iCount == static_cast<int>(obNamespaceStack.size())) obNamespaceStack.emplace_back();
  TQVTXMLNamespaceStackItem& item = obNamespaceStack[static_cast<std::size_t>(iCount++)];
  item.obElement = obElement;
  item.obReplacementList.clear();
  item.obDefault = nullptr;
  return true;
}

bool TQVTXMLNamespaceStack::ElementClose(TQVTXMLElement* obElement) {
  if (obElement == nullptr || iCount == 0) return false;
  TQVTXMLNamespaceStackItem& top = obNamespaceStack[static_cast<std::size_t>(iCount - 1)];
  // Only the innermost open element can close; any other gives false and changes nothing.
  if (top.obElement != obElement) return false;
  const bool hadDefault = top.obDefault != nullptr;
  top.obElement = nullptr;
  top.obReplacementList.clear();
  top.obDefault = nullptr;
  --iCount;
  // aiDeklarationen and aiDefaults list, in ascending order, the levels that declared prefixes or
  // a default; a closing level can only be the last entry.
  if (!aiDeklarationen.empty() && aiDeklarationen.back() == iCount) aiDeklarationen.pop_back();
  if (!aiDefaults.empty() && aiDefaults.back() == iCount) aiDefaults.pop_back();
  if (hadDefault)
    obDefault = aiDefaults.empty() ? nullptr : obNamespaceStack[static_cast<std::size_t>(aiDefaults.back())].obDefault;
  return true;
}

void TQVTXMLNamespaceStack::ElementDefault(const RawBytes& sURI) {
  if (iCount == 0) return;
  TQVTXMLNamespace* ns = obNamespaceList->Add(sURI, RawBytes(), false);
  obNamespaceStack[static_cast<std::size_t>(iCount - 1)].obDefault = ns;
  // The level is recorded once, even if several defaults are set on it.
  if (aiDefaults.empty() || aiDefaults.back() != iCount - 1) aiDefaults.push_back(iCount - 1);
  obDefault = ns;
}

bool TQVTXMLNamespaceStack::ElementNamespace(const RawBytes& sURI, const RawBytes& sName) {
  // The URI is registered even when no element is open; only in that case is false returned.
  TQVTXMLNamespace* ns = obNamespaceList->Add(sURI, sName, false);
  if (iCount == 0) return false;
  // The prefix as written is kept together with the listed namespace, whose own name may differ.
  obNamespaceStack[static_cast<std::size_t>(iCount - 1)].obReplacementList.push_back({ns, sName});
  if (aiDeklarationen.empty() || aiDeklarationen.back() != iCount - 1) aiDeklarationen.push_back(iCount - 1);
  return true;
}

bool TQVTXMLNamespaceStack::ElementNamespaceName(TQVTXMLElementNamespace* obElementNamespace) {
  if (obElementNamespace == nullptr) return false;
  TQVTXMLNamespace* own = obElementNamespace->GetNamespaceDefault();
  // Only a default that has a URI and no prefix yet is named, and only if the list has a name for
  // that URI.
  if (own == nullptr || own->sURI.empty() || !own->sName.empty()) return false;
  const TQVTXMLNamespace* registered = obNamespaceList->ItemURIGet(own->sURI);
  if (registered == nullptr || registered->sName.empty()) return false;
  own->sName = registered->sName;
  return true;
}

void TQVTXMLNamespaceStack::ElementSettings(const TQVTXMLElementNamespace* obElementNamespace) {
  if (obElementNamespace == nullptr) return;
  for (int i = 0; i < obElementNamespace->GetCount(); ++i) {
    const TQVTXMLNamespace* ns = obElementNamespace->ItemGet(i);
    ElementNamespace(ns->sURI, ns->sName);
  }
  const TQVTXMLNamespace* def = obElementNamespace->GetNamespaceDefault();
  if (def != nullptr && !def->sURI.empty()) ElementDefault(def->sURI);
}

void TQVTXMLNamespaceStack::Nachbilden(const TQVTXMLNamespaceStack& obVorlage,
                                       const std::vector<TQVTXMLElement*>& obElemente) {
  obNamespaceList = obVorlage.obNamespaceList;
  // Only the open levels are copied; level i is bound to obElemente[i], or to null past its end,
  // and the namespace list is shared.
  obNamespaceStack.assign(obVorlage.obNamespaceStack.begin(), obVorlage.obNamespaceStack.begin() + obVorlage.iCount);
  for (std::size_t i = 0; i < obNamespaceStack.size(); ++i)
    obNamespaceStack[i].obElement = i < obElemente.size() ? obElemente[i] : nullptr;
  iCount = obVorlage.iCount;
  aiDeklarationen = obVorlage.aiDeklarationen;
  aiDefaults = obVorlage.aiDefaults;
  obDefault = obVorlage.obDefault;
}

const TQVTXMLNamespaceStackReplacement* TQVTXMLNamespaceStack::FindDeclared(const char* prefix,
                                                                            std::size_t len) const {
  // Searches from the innermost declaring level outwards, and from the latest declaration within a
  // level, so an inner declaration hides an outer one.
  for (auto i = aiDeklarationen.rbegin(); i != aiDeklarationen.rend(); ++i) {
    const auto& list = obNamespaceStack[static_cast<std::size_t>(*i)].obReplacementList;
    for (auto r = list.rbegin(); r != list.rend(); ++r) {
      if (r->sName.size() == len && std::memcmp(r->sName.data(), prefix, len) == 0) return &*r;
    }
  }
  return nullptr;
}

const TQVTXMLNamespaceStackReplacement* TQVTXMLNamespaceStack::FindRegistered(const char* prefix,
                                                                              std::size_t len) const {
  for (auto i = aiDeklarationen.rbegin(); i != aiDeklarationen.rend(); ++i) {
    const auto& list = obNamespaceStack[static_cast<std::size_t>(*i)].obReplacementList;
    for (auto r = list.rbegin(); r != list.rend(); ++r) {
      const RawBytes& reg = r->obNamespace->sName;
      // Matches the list's name rather than the written prefix, and skips entries with an empty
      // written prefix, which have none to give back.
      if (!r->sName.empty() && reg.size() == len && std::memcmp(reg.data(), prefix, len) == 0) return &*r;
    }
  }
  return nullptr;
}

RawBytes TQVTXMLNamespaceStack::NameIntern(const RawBytes& sNameExtern, bool oUseDefault) const {
  RawBytes r;
  NameInternTo(sNameExtern.data(), sNameExtern.size(), oUseDefault, r);
  return r;
}

void TQVTXMLNamespaceStack::NameInternTo(const char* p, std::size_t n, bool oUseDefault, RawBytes& out) const {
  const void* c = n == 0 ? nullptr : std::memchr(p, ':', n);
  if (c == nullptr) {
    // A name without a prefix gets the default's list name when oUseDefault is set and the default
    // has one.
    if (oUseDefault && obDefault != nullptr && !obDefault->sName.empty()) {
      out.assign(obDefault->sName).append(1, ':').append(p, n);
    } else {
      out.assign(p, n);
    }
    return;
  }
  const auto colon = static_cast<std::size_t>(static_cast<const char*>(c) - p);
  const TQVTXMLNamespaceStackReplacement* rep = FindDeclared(p, colon);
  // A prefix that was never declared is kept as written.
  if (rep == nullptr) {
    out.assign(p, n);
    return;
  }
  // With g declared for a URI that the list names "gml", "g:pos" becomes "gml:pos".
  out.assign(rep->obNamespace->sName).append(p + colon, n - colon);
}

RawBytes TQVTXMLNamespaceStack::NameExtern(const RawBytes& sNameIntern, bool oUseDefault) const {
  const std::size_t colon = sNameIntern.find(':');
  if (colon == RawBytes::npos) return sNameIntern;
  // With oUseDefault, the default's own prefix is dropped: with the default named "gml", "gml:pos"
  // becomes "pos".
  if (oUseDefault && obDefault != nullptr && obDefault->sName.size() == colon &&
      std::memcmp(obDefault->sName.data(), sNameIntern.data(), colon) == 0) {
    return sNameIntern.substr(colon + 1);
  }
  const TQVTXMLNamespaceStackReplacement* rep = FindRegistered(sNameIntern.data(), colon);
  // Otherwise "gml:pos" goes back to "g:pos" if g was declared; a name with no match stays
  // unchanged.
  if (rep == nullptr) return sNameIntern;
  RawBytes r;
  r.reserve(rep->sName.size() + sNameIntern.size() - colon);
  r.append(rep->sName).append(sNameIntern, colon, RawBytes::npos);
  return r;
}

// ---- TQVTXML -------------------------------------------------------------------------

TQVTXML::TQVTXML(TQVTXMLNamespaceList* _obNamespaceList) {
  // Without a list, the document creates and owns one; a list that is passed in is used but not
  // owned.
  if (_obNamespaceList == nullptr) {
    obNamespaceListOwned = std::make_unique<TQVTXMLNamespaceList>();
    obNamespaceList = obNamespaceListOwned.get();
  } else {
    obNamespaceList = _obNamespaceList;
  }
}

TQVTXML::~TQVTXML() = default;

TQVTXMLElement* TQVTXML::GetRoot() {
  // Created on first access, so GetRoot never returns null.
  if (!FRoot) FRoot = std::make_unique<TQVTXMLElement>();
  return FRoot.get();
}

// Afterwards FRoot is null, and the next GetRoot creates a new empty root.
std::unique_ptr<TQVTXMLElement> TQVTXML::RootExtract() { return std::move(FRoot); }

void TQVTXML::RootExchange(std::unique_ptr<TQVTXMLElement>& obRoot) { std::swap(FRoot, obRoot); }

bool TQVTXML::NamespaceAdd(const RawBytes& sURI, const RawBytes& sName, bool oNameDuplicates) {
  obNamespaceList->Add(sURI, sName, oNameDuplicates);
  return true;
}
