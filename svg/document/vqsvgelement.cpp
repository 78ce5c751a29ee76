/*
 * Implements the element-class registry, which maps each TSVGElementType to a class name and
 * factory, and the base TSVGElement with its id bookkeeping, owned child list, change forwarding,
 * tree relations, copying and its own part of XML reading and writing. An element whose owner is
 * another element registers its id in that owner's table and passes every DoChange up to it. An
 * element without such an owner uses SVGDefaultOptions and keeps its id only locally. AddItem,
 * ExtractItem and DeleteItem set or clear the child's parent and then report the change through
 * NotifyChildList. Reading runs DoParsingNode, ReadAttributes, LoadChildrenFromXML and
 * DoParsedNode inside one BeginUpdate/EndUpdate bracket, and writing mirrors that with the saving
 * hooks.
 */
#include "svg/document/vqsvgelement.h"

#include <array>

#include "platform/rtl.h"

// ---- Element-class table -------------------------------------------------------------------------------

namespace {

// A function-local static is built on first use, so a registration made during another unit's
// static initialisation finds the table ready. Slots that are never registered keep an empty
// ClassName.
std::array<TSVGElementClassInfo, kSVGElementTypeCount>& ClassTable() {
  static std::array<TSVGElementClassInfo, kSVGElementTypeCount> table;
  return table;
}

}  // namespace

// The type's numeric value is the index, so registering the same type again replaces the earlier
// entry.
void RegisterSVGElementClass(TSVGElementType type, const UString& className, TSVGElementFactory create) {
  ClassTable()[static_cast<std::size_t>(type)] = {className, std::move(create)};
}

const TSVGElementClassInfo& SVGElementClass(TSVGElementType type) {
  return ClassTable()[static_cast<std::size_t>(type)];
}

// Scans in type order and skips empty names, so an unregistered slot never matches.
const TSVGElementClassInfo* GetSVGElementClass(const UString& className) {
  for (const auto& info : ClassTable())
    if (!info.ClassName.empty() && info.ClassName == className) return &info;
  return nullptr;
}

const TSVGElementClassInfo& FindSVGElementClass(const UString& className) {
  const TSVGElementClassInfo* info = GetSVGElementClass(className);
  if (!info) throw EClassNotFound(Format(u"Klasse %s nicht gefunden", {className}));
  return *info;
}

// Relies on the enum order: every type whose value lies from etFont to etForeignObject inclusive
// counts.
bool IsUnsupportedSVGType(TSVGElementType type) { return type >= etFont && type <= etForeignObject; }

// Starts at 1, so the name at index 0 is never matched; a name found nowhere yields etNone.
TSVGElementType SVGTypeOfName(const UString& name) {
  for (int t = 1; t < kSVGElementTypeCount; ++t)
    if (SVGElementNames[static_cast<std::size_t>(t)] == name) return static_cast<TSVGElementType>(t);
  return etNone;
}

// ---- Element -------------------------------------------------------------------------------------------

TSVGElement::TSVGElement(TSVGElement* aOwner)
    : FOwner(aOwner),
      FDescription(std::make_unique<TStringList>()),
      FClasses(std::make_unique<TStringList>()),
      FSystemLanguages(std::make_unique<TStringList>()),
      FRequiredFeatures(std::make_unique<TStringList>()),
      FRequiredExtensions(std::make_unique<TStringList>()) {
  // Only RequiredFeatures gets an OnChange handler, so edits to the other lists raise no change
  // here.
  FRequiredFeatures->OnChange = [this](TObject*) { LengthChanged(); };
  if (FOwner && FOwner != this) {
    // The automatic id is "ID#" plus the current table count; for example, with 5 entries the
    // element asks for "ID#5", and SetID settles any clash.
    if (TSVGElementTable* table = FOwner->GetAllItems()) SetID(u"ID#" + IntToStr(table->Count()));
  }
}

TSVGElement::~TSVGElement() {
  // When this element is a document, this flag makes ChildNotify skip the add and remove events
  // during the ClearItems below.
  FElementState.set(esDestroying);
  ClearItems();
  if (FParent) FParent->ExtractItem(this);
  NotifyListeners();
  // The entry is removed only while it still maps to this element, so an entry held by another
  // element under the same id survives.
  if (FOwner && FOwner != this && !FID.empty()) {
    TSVGElementTable* table = FOwner->GetAllItems();
    TSVGElement* found = nullptr;
    if (table && table->TryGetValue(FID, found) && found == this) table->Remove(FID);
  }
}

void TSVGElement::SetParent(TSVGElement* value) {
  if (value == this) throw EInvalidOperation(u"An svg element cannot have itself as its parent");
  FParent = value;
}

void TSVGElement::SetID(const UString& value) {
  if (value == FID) return;
  // Without a distinct owner, or when the owner has no table, the id is only stored.
  TSVGElementTable* table = FOwner && FOwner != this ? FOwner->GetAllItems() : nullptr;
  if (!table) {
    FID = value;
    return;
  }
  UString newID = value;
  if (GetOptions().test(soEnforceUniqueID)) {
    table->Add(value, this);  // a duplicate raises and leaves the id unchanged
  } else {
    TSVGElement* found = nullptr;
    if (table->TryGetValue(value, found) && found != this) newID = table->GetUniqueName(value, u"Copy");
    table->AddOrSetValue(newID, this);
  }
  TSVGElement* old = nullptr;
  // The old entry is dropped only after the new one is in, so an Add that raises leaves both the
  // table and FID unchanged.
  if (!FID.empty() && table->TryGetValue(FID, old) && old == this) table->Remove(FID);
  FID = newID;
}

int TSVGElement::AddItem(TSVGElement* child) {
  // The child is listed first and unlisted again if ChildAdded raises, so on failure the caller
  // still owns it.
  const int index = FItems.Add(child);
  try {
    ChildAdded(child);
  } catch (...) {
    FItems.Remove(child);
    throw;
  }
  NotifyChildList(child, TVQCollectionNotification::cnAdded);
  return index;
}

TSVGElement* TSVGElement::ExtractItem(TSVGElement* child) {
  // An unknown child gives nullptr, and no notification is sent.
  if (FItems.Remove(child) < 0) return nullptr;
  ChildExtracted(child);
  NotifyChildList(child, TVQCollectionNotification::cnExtracted);
  return child;
}

void TSVGElement::DeleteItem(int index) {
  // Freed also when a handler of the removal raises.
  std::unique_ptr<TSVGElement> child(FItems[index]);
  FItems.Delete(index);
  // The child is still whole, and still names its parent, while the document is told.
  NotifyChildList(child.get(), TVQCollectionNotification::cnRemoved);
  // Afterwards FParent is null, so the child's destructor skips ExtractItem when the unique_ptr
  // frees it at scope end.
  ChildExtracted(child.get());
}

// Deleting from the end means no index shifts between steps.
void TSVGElement::ClearItems() {
  while (FItems.Count() > 0) DeleteItem(FItems.Count() - 1);
}

void TSVGElement::ChildAdded(TSVGElement* child) {
  // Placeholders pass whatever the allowed set is; SetParent still raises when the child is this
  // element.
  if (ChildSVGTypes().test(static_cast<std::size_t>(child->GetSVGType())) || child->IsPlaceholder()) {
    child->SetParent(this);
    return;
  }
  throw ESVGException(Format(u"SVG element <%s> does not allow children of <%s> element type",
                             {SVGTypeName(), child->SVGTypeName()}));
}

void TSVGElement::ChildExtracted(TSVGElement* child) { child->FParent = nullptr; }

// For example, an element that is its own owner answers SVGDefaultOptions.
TSVGOptions TSVGElement::GetOptions() const {
  return FOwner && FOwner != this ? FOwner->GetOptions() : SVGDefaultOptions;
}

void TSVGElement::SetTitle(const UString& value) {
  if (value == FTitle) return;
  FTitle = value;
  DoChange(this);
}

void TSVGElement::SetLanguage(const UString& value) {
  if (value == FLanguage) return;
  FLanguage = value;
  DoChange(this);
}

void TSVGElement::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  EnabledChanged();
}

UString TSVGElement::SVGTypeName() const {
  const TSVGElementType t = GetSVGType();
  return t == etNone ? ClassName() : UString(SVGElementNames[static_cast<std::size_t>(t)]);
}

void TSVGElement::EndUpdate() {
  // Only the step back to zero fires DoChange, with a nullptr sender, so nested brackets produce
  // one change.
  if (--FUpdateCount == 0) DoChange(nullptr);
}

void TSVGElement::ChangeNotification(TSVGElement* listener) {
  // Null and duplicate listeners are ignored, so each listener is told at most once per
  // notification.
  if (listener && FListeners.IndexOf(listener) < 0) FListeners.Add(listener);
}

void TSVGElement::RemoveChangeNotification(TSVGElement* listener) { FListeners.Remove(listener); }

void TSVGElement::NotifyListeners() {
  // A listener may unregister itself while it is told.
  const std::vector<TSVGElement*> listeners(FListeners.begin(), FListeners.end());
  for (TSVGElement* l : listeners)
    if (FListeners.IndexOf(l) >= 0) l->ReferenceChanged(this);
}

void TSVGElement::DoChange(TSVGElement* sender) {
  // Without a distinct owner the change stops here.
  if (FOwner && FOwner != this) FOwner->DoChange(sender);
}

bool TSVGElement::HasDescendant(const TSVGElement* element) const {
  // Depth-first over the whole subtree, so the cost grows with its size.
  if (HasChild(element)) return true;
  for (TSVGElement* c : FItems)
    if (c->HasDescendant(element)) return true;
  return false;
}

bool TSVGElement::HasPreceding(const TSVGElement* element) const {
  if (HasDescendant(element)) return true;
  // HasSibling guarantees FParent is set; the result is true when element stands before this one
  // in the parent's list.
  if (HasSibling(element)) return FParent->IndexOfItem(element) < FParent->IndexOfItem(this);
  return false;
}

bool TSVGElement::IsEnabled() const {
  // Bounded, so that a parent chain that a caller bent into a loop cannot hang the drawing.
  int depth = 0;
  for (const TSVGElement* e = this; e && depth < 100000; e = e->FParent, ++depth)
    if (!e->FEnabled) return false;
  return true;
}

bool TSVGElement::HasAncestorInChain(const TSVGElement* element) const {
  int depth = 0;
  // The same 100000-step bound applies; a longer chain reports false.
  for (const TSVGElement* e = FParent; e && depth < 100000; e = e->FParent, ++depth)
    if (e == element) return true;
  return false;
}

namespace {

// Splits on exactly ", ", trims each part and drops empty ones: "en-US, de" gives "en-US" and
// "de", while "en,de" stays one part.
std::vector<UString> LanguageParts(const UString& text) {
  std::vector<UString> parts;
  std::size_t p = 0;
  for (;;) {
    const auto q = text.find(u", ", p);
    UString part = Trim(text.substr(p, q == UString::npos ? UString::npos : q - p));
    if (!part.empty()) parts.push_back(std::move(part));
    if (q == UString::npos) break;
    p = q + 2;
  }
  return parts;
}

}  // namespace

bool TSVGElement::HasLanguage(const UString& aLanguage) const {
  for (const UString& part : LanguageParts(FLanguage))
    if (part.size() >= aLanguage.size() && SameText(part.substr(0, aLanguage.size()), aLanguage)) return true;
  return false;
}

void TSVGElement::Clear() {
  // The bracket collapses the single changes into one DoChange; the catch keeps the update count
  // balanced when a step raises.
  BeginUpdate();
  try {
    FTitle.clear();
    FLanguage.clear();
    FEnabled = true;
    FDescription->Clear();
    FClasses->Clear();
    FRequiredExtensions->Clear();
    FRequiredFeatures->Clear();
    FSystemLanguages->Clear();
    ClearItems();
    // Listeners are dropped without being told.
    FListeners.Clear();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSVGElement::Reset() {
  // The base only recurses into the children.
  for (TSVGElement* c : FItems) c->Reset();
}

void TSVGElement::AssignProperties(const TSVGElement* source) {
  if (!source) return;
  // The id goes through SetID, so a source in the same table causes a "Copy" rename, or a raise
  // under soEnforceUniqueID. The enabled flag and the children are not copied here.
  SetID(source->FID);
  FTitle = source->FTitle;
  FLanguage = source->FLanguage;
  FAttributes = source->FAttributes;
  FDescription->Assign(*source->FDescription);
  FClasses->Assign(*source->FClasses);
  FSystemLanguages->Assign(*source->FSystemLanguages);
  FRequiredFeatures->Assign(*source->FRequiredFeatures);
  FRequiredExtensions->Assign(*source->FRequiredExtensions);
}

void TSVGElement::Assign(const TObject* source) {
  const auto* src = dynamic_cast<const TSVGElement*>(source);
  if (!src) {
    TVQPersistent::Assign(source);
    return;
  }
  // Without this early return, Clear would destroy the children before they could be copied.
  if (src == this) return;
  BeginUpdate();
  try {
    Clear();
    AssignProperties(src);
    // A document's children get the document as their owner; otherwise they share this element's
    // owner.
    TSVGElement* childOwner = GetAllItems() ? this : FOwner;
    for (TSVGElement* c : src->FItems) {
      // The unique_ptr frees the clone if AddItem raises; release hands it to FItems only after
      // success.
      std::unique_ptr<TSVGElement> copy(c->Clone(childOwner));
      AddItem(copy.get());
      copy.release();
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TSVGElement* TSVGElement::Clone(TSVGElement* aOwner) const {
  // NewInstance keeps the dynamic class, and the unique_ptr frees a partly built copy on failure.
  std::unique_ptr<TSVGElement> copy(NewInstance(aOwner));
  copy->BeginUpdate();
  try {
    copy->AssignProperties(this);
    TSVGElement* childOwner = copy->GetAllItems() ? copy.get() : aOwner;
    for (TSVGElement* c : FItems) {
      std::unique_ptr<TSVGElement> child(c->Clone(childOwner));
      copy->AddItem(child.get());
      child.release();
    }
  } catch (...) {
    copy->EndUpdate();
    throw;
  }
  copy->EndUpdate();
  return copy.release();
}

// ---- XML -----------------------------------------------------------------------------------------------

void TSVGElement::LoadFromXML(const TSVGXMLNode* node) {
  BeginUpdate();
  try {
    // DoParsingNode sets esReading before the attributes and children are read, and DoParsedNode
    // clears it afterwards.
    DoParsingNode(node);
    ReadAttributes(node);
    LoadChildrenFromXML(node);
    DoParsedNode();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSVGElement::ReadAttributes(const TSVGXMLNode* node) {
  const TSVGXMLAttributeSource src(node);
  UString value;
  if (node->GetAttribute(u"id", value)) SetID(value);
  if (node->GetAttribute(u"lang", value)) SetLanguage(value);
  // A title child element wins over a title attribute.
  if (const TSVGXMLNode* title = node->FindChildElement(u"title"))
    SetTitle(title->Text());
  else if (node->GetAttribute(u"title", value))
    SetTitle(value);
  if (const TSVGXMLNode* desc = node->FindChildElement(u"desc")) FDescription->SetText(desc->Text());
  ReadStringList(src, u"class", FClasses.get(), u", ");
  ReadStringList(src, u"requiredFeatures", FRequiredFeatures.get(), u", ");
  ReadStringList(src, u"requiredExtensions", FRequiredExtensions.get(), u", ");
  ReadStringList(src, u"systemLanguage", FSystemLanguages.get(), u", ");
}

void TSVGElement::LoadChildrenFromXML(const TSVGXMLNode* node) {
  for (int i = 0; i < node->ChildCount(); ++i) {
    const TSVGXMLNode* child = node->Child(i);
    const int index = AddChildFromXML(child);
    // Only an index of 0 or more means a child was created; that child then reads its own node
    // recursively.
    if (index >= 0) Item(index)->LoadFromXML(child);
  }
}

int TSVGElement::AddChildFromXML(const TSVGXMLNode* node) {
  // Non-element nodes and elements without a name create nothing.
  if (!node->IsElement()) return -1;
  const UString name = node->LocalName();
  if (name.empty()) return -1;
  if (name == u"desc") {
    FDescription->SetText(node->Text());
  } else if (name == u"title") {
    SetTitle(node->Text());
  } else if (name != u"namedview" && name != u"perspective" && !GetOptions().test(soSkipUnknownXML)) {
    throw ESVGException(Format(u"Unknown SVG element <%s> in document: %s", {UString(u"ntElement"), name}));
  }
  return -1;
}

bool TSVGElement::SaveToXML(TSVGXMLNode* node) {
  // A disabled or declined element writes nothing and returns false, so the caller can remove the
  // node it prepared.
  if (!DoSavingElement(node)) return false;
  WriteAttributes(node);
  SaveChildrenToXML(node);
  DoSavedElement(node);
  return true;
}

void TSVGElement::SaveChildrenToXML(TSVGXMLNode* node) {
  for (TSVGElement* c : FItems) {
    // The child node takes its name from the SVGElementNames entry for the child's type.
    TSVGXMLNode* childNode =
        node->AddChildElement(UString(SVGElementNames[static_cast<std::size_t>(c->GetSVGType())]), SVGNamespaceURI);
    if (!c->SaveToXML(childNode)) node->RemoveChild(childNode);  // no empty stand-in for a skipped child
  }
}

namespace {

// Joins the items with single blanks, so "a" and "b" become "a b".
UString BlankList(const TStringList* list) {
  UString text;
  for (int i = 0; i < list->Count(); ++i) {
    if (i > 0) text += u' ';
    text += list->Get(i);
  }
  return text;
}

}  // namespace

void TSVGElement::WriteAttributes(TSVGXMLNode* node) {
  // The fourth argument is true for empty ids and for automatic ids starting with "ID#", such as
  // "ID#5", just as it is true for each empty value below.
  WriteAttribute(node, u"id", FID, FID.empty() || FID.rfind(u"ID#", 0) == 0, true);
  WriteAttribute(node, u"lang", FLanguage, FLanguage.empty(), true);
  WriteChildText(node, u"title", FTitle, FTitle.empty(), true);
  UString desc;
  for (int i = 0; i < FDescription->Count(); ++i) {
    // The description lines are joined with newlines into a single desc child.
    if (i > 0) desc += u"\n";
    desc += FDescription->Get(i);
  }
  WriteChildText(node, u"desc", desc, desc.empty(), true);
  const std::pair<const char16_t*, const TStringList*> lists[] = {{u"class", FClasses.get()},
                                                                  {u"requiredFeatures", FRequiredFeatures.get()},
                                                                  {u"requiredExtensions", FRequiredExtensions.get()},
                                                                  {u"systemLanguage", FSystemLanguages.get()}};
  for (const auto& [name, list] : lists) {
    const UString text = BlankList(list);
    WriteAttribute(node, name, text, text.empty(), true);
  }
}
