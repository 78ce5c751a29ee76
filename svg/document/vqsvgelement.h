// The base element of the SVG object model: identity, owner document, parent and children,
// conditional-processing attributes, update counting, change notification and listeners, and
// the element's own part of reading and writing XML.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/classes.h"
#include "svg/document/vqsvgxmlutils.h"
#include "svg/graphics/vqcollections.h"
#include "svg/graphics/vqpersistent.h"
#include "svg/graphics/vqsvgtypes.h"

enum TSVGElementStateFlag { esReading, esWriting, esDestroying };
using TSVGElementState = std::bitset<3>;

// The options an element without owner answers: soSkipUnknownXML, soUseLocaleForLanguage,
// soApplyClipping, soCompactExport, soExportUnknownXML, soExportOptimizedBinaryStyleProperties,
// soFMXRadialGradientPatch.
inline const TSVGOptions SVGDefaultOptions{443};

class TSVGElement;
// Id to element of all elements of a document; does not own them.
class TSVGElementTable : public TVQStringObjectHashTable<TSVGElement*> {
 public:
  using TVQStringObjectHashTable<TSVGElement*>::TVQStringObjectHashTable;
  UString ClassName() const override { return u"TSVGElementTable"; }
};

// Creates an element of one class with the given owner document.
using TSVGElementFactory = std::function<TSVGElement*(TSVGElement* owner)>;
struct TSVGElementClassInfo {
  UString ClassName;  // empty: no class for this element type
  TSVGElementFactory Create;
};

// The element-class table, one entry per TSVGElementType; filled by the element units.
void RegisterSVGElementClass(TSVGElementType type, const UString& className, TSVGElementFactory create);
const TSVGElementClassInfo& SVGElementClass(TSVGElementType type);
// The first entry whose class name equals className exactly; nullptr when none.
const TSVGElementClassInfo* GetSVGElementClass(const UString& className);
// As GetSVGElementClass; raises EClassNotFound "Klasse %s nicht gefunden" when none.
const TSVGElementClassInfo& FindSVGElementClass(const UString& className);
// etFont .. etForeignObject: element types that are read only as placeholders.
bool IsUnsupportedSVGType(TSVGElementType type);
// The element type of an element name (exact), etNone when none.
TSVGElementType SVGTypeOfName(const UString& name);

class TSVGElement : public TVQPersistent {
 public:
  // aOwner is the owning document (not owned); an element with an owner gets an automatic id.
  explicit TSVGElement(TSVGElement* aOwner);
  ~TSVGElement() override;
  TSVGElement(const TSVGElement&) = delete;
  TSVGElement& operator=(const TSVGElement&) = delete;
  UString ClassName() const override { return u"TSVGElement"; }
  // A new element of the same class with that owner.
  virtual TSVGElement* NewInstance(TSVGElement* aOwner) const { return new TSVGElement(aOwner); }

  // ---- identity and tree
  TSVGElement* GetOwner() const { return FOwner; }
  TSVGElement* GetParent() const { return FParent; }
  // Raises EInvalidOperation "An svg element cannot have itself as its parent" for the element itself.
  virtual void SetParent(TSVGElement* value);
  const UString& GetID() const { return FID; }
  // Registers the id in the owner's element table (see the class comment of the document).
  void SetID(const UString& value);

  int ItemCount() const { return FItems.Count(); }
  TSVGElement* Item(int index) const { return FItems[index]; }
  int IndexOfItem(const TSVGElement* item) const { return FItems.IndexOf(const_cast<TSVGElement*>(item)); }
  // Appends and takes over the child; raises ESVGException (and hands the child back to the caller)
  // when this element does not allow children of its type.
  int AddItem(TSVGElement* child);
  // Takes the child out of the list without freeing it.
  TSVGElement* ExtractItem(TSVGElement* child);
  // Removes and frees the child.
  void DeleteItem(int index);
  void ClearItems();

  // ---- the element table and options of the owner document
  // The document's table of all its elements; nullptr for other elements.
  virtual TSVGElementTable* GetAllItems() { return nullptr; }
  virtual TSVGOptions GetOptions() const;

  // ---- properties
  const UString& GetTitle() const { return FTitle; }
  void SetTitle(const UString& value);
  const UString& GetLanguage() const { return FLanguage; }
  void SetLanguage(const UString& value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TStringList* Description() const { return FDescription.get(); }
  TStringList* Classes() const { return FClasses.get(); }
  TStringList* SystemLanguages() const { return FSystemLanguages.get(); }
  TStringList* RequiredFeatures() const { return FRequiredFeatures.get(); }
  TStringList* RequiredExtensions() const { return FRequiredExtensions.get(); }
  std::intptr_t Tag = 0;
  TSVGStyleProperties FAttributes;
  TSVGElementState FElementState;

  // ---- type
  virtual TSVGElementType GetSVGType() const { return etNone; }
  // The element name of the type, or the class name for etNone.
  UString SVGTypeName() const;
  // The child types this element accepts.
  virtual TSVGElementTypes ChildSVGTypes() const { return TSVGElementTypes().set(); }
  // Placeholders (elements of unsupported types) are accepted by every parent.
  virtual bool IsPlaceholder() const { return false; }

  // ---- updates and notification
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  void ChangeNotification(TSVGElement* listener);
  void RemoveChangeNotification(TSVGElement* listener);
  int ListenerCount() const { return FListeners.Count(); }
  virtual void NotifyListeners();
  virtual void ReferenceChanged(TSVGElement* sender) { DoChange(sender); }
  // Forwards to the owner document (the document itself fires its change event).
  virtual void DoChange(TSVGElement* sender);

  // ---- style rules
  // The priority with which the selector matches this element; -1 when it does not.
  virtual int Matches(const UString&) { return -1; }
  // The style rules for every child, in child order.
  virtual void ApplyStyles() {
    for (int i = 0; i < ItemCount(); ++i) Item(i)->ApplyStyles();
  }

  // ---- relations (used by the selector matcher)
  bool HasChild(const TSVGElement* element) const { return element && element->FParent == this; }
  bool HasDescendant(const TSVGElement* element) const;
  bool HasAncestor(const TSVGElement* element) const { return element && element->HasDescendant(this); }
  bool HasSibling(const TSVGElement* element) const { return FParent && FParent->HasChild(element); }
  bool HasPreceding(const TSVGElement* element) const;
  bool HasFollowing(const TSVGElement* element) const { return HasPreceding(element); }
  // True when element is met walking up the parent chain (temporary parents included).
  bool HasAncestorInChain(const TSVGElement* element) const;
  // Enabled here and in every ancestor.
  virtual bool IsEnabled() const;
  // True when one part of Language starts with aLanguage (ASCII case-insensitive).
  bool HasLanguage(const UString& aLanguage) const;

  // ---- conditional processing (answered with the owner document)
  virtual bool PassesConditions() const { return HasFeatures() && HasExtensions() && HasLanguages(); }
  bool HasFeatures() const;
  bool HasExtensions() const { return FRequiredExtensions->Count() == 0; }
  bool HasLanguages() const;

  // ---- state
  virtual void Clear();
  virtual void Reset();
  virtual void AssignProperties(const TSVGElement* source);
  void Assign(const TObject* source) override;
  virtual TSVGElement* Clone(TSVGElement* aOwner) const;
  // The element alone as indented XML text, its root named by its element type.
  UString ToString();

  // ---- XML
  virtual void LoadFromXML(const TSVGXMLNode* node);
  // False: the element was left out (disabled, or declined by the document's OnSavingElement) and
  // wrote nothing to node.
  virtual bool SaveToXML(TSVGXMLNode* node);
  virtual void ReadAttributes(const TSVGXMLNode* node);
  virtual void WriteAttributes(TSVGXMLNode* node);
  // The leaf factory: "desc" and "title" set the description and title, other names are skipped
  // or, without soSkipUnknownXML, raise. Containers create their children here. -1: no child.
  virtual int AddChildFromXML(const TSVGXMLNode* node);

 protected:
  virtual void ChildAdded(TSVGElement* child);
  virtual void ChildExtracted(TSVGElement* child);
  virtual void LengthChanged() { DoChange(this); }
  virtual void EnabledChanged() { DoChange(this); }
  // The reading and writing hooks raise the document's events (vqsvgelementevents.cpp).
  virtual void DoParsingNode(const TSVGXMLNode* node);
  virtual void DoParsedNode();
  // False skips the element while writing.
  virtual bool DoSavingElement(TSVGXMLNode* node);
  virtual void DoSavedElement(TSVGXMLNode* node);
  void LoadChildrenFromXML(const TSVGXMLNode* node);
  void SaveChildrenToXML(TSVGXMLNode* node);
  // The update counter of the document, for holding back change events.
  int FUpdateCount = 0;

 private:
  // Tells the owner document (or this element, when it is a document without owner) about a change
  // of the child list; another kind of owner only gets DoChange.
  void NotifyChildList(TSVGElement* child, TVQCollectionNotification action);
  UString FID;
  TSVGElement* FOwner;
  TVQAssignList<TSVGElement*> FItems;  // owns the children
  UString FTitle;
  std::unique_ptr<TStringList> FDescription;
  TSVGElement* FParent = nullptr;
  std::unique_ptr<TStringList> FClasses;
  UString FLanguage;
  std::unique_ptr<TStringList> FSystemLanguages;
  std::unique_ptr<TStringList> FRequiredFeatures;
  std::unique_ptr<TStringList> FRequiredExtensions;
  bool FEnabled = true;
  TVQAssignList<TSVGElement*> FListeners;  // not owned
};
