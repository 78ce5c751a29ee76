// The tree events of a document: an element being read or written, and a child list that changes.
// Every element raises them through the top document of its file.
#include "svg/document/vqsvgdocument.h"

TSVGDocument* SVGEventDocument(const TSVGElement* element) {
  TSVGElement* owner = element->GetOwner();
  if (owner && owner != element) {
    auto* doc = dynamic_cast<TSVGDocument*>(owner);
    return doc ? doc->RootDocument() : nullptr;
  }
  return dynamic_cast<TSVGDocument*>(const_cast<TSVGElement*>(element));
}

// ---- reading and writing ---------------------------------------------------------------------------------

void TSVGElement::DoParsingNode(const TSVGXMLNode* node) {
  FElementState.set(esReading);
  if (TSVGDocument* doc = SVGEventDocument(this); doc && doc->OnParsingNode) doc->OnParsingNode(this, node);
}

void TSVGElement::DoParsedNode() {
  if (TSVGDocument* doc = SVGEventDocument(this); doc && doc->OnParsedNode) doc->OnParsedNode(doc, this);
  FElementState.reset(esReading);
}

bool TSVGElement::DoSavingElement(TSVGXMLNode* node) {
  bool doSave = IsEnabled();
  if (FOwner && FOwner != this) {
    // A disabled element is left out unless disabled ones are exported; the document decides the rest.
    if (!doSave && !GetOptions().test(soExportDisabled)) return false;
    doSave = true;
    if (TSVGDocument* doc = SVGEventDocument(this); doc && doc->OnSavingElement)
      doc->OnSavingElement(doc, this, node, doSave);
  }
  if (doSave) FElementState.set(esWriting);
  return doSave;
}

void TSVGElement::DoSavedElement(TSVGXMLNode* node) {
  if (TSVGDocument* doc = SVGEventDocument(this); doc && doc->OnSavedElement) doc->OnSavedElement(doc, this, node);
  FElementState.reset(esWriting);
}

// ---- child lists -----------------------------------------------------------------------------------------

void TSVGElement::NotifyChildList(TSVGElement* child, TVQCollectionNotification action) {
  TSVGElement* owner = FOwner && FOwner != this ? FOwner : nullptr;
  if (auto* doc = dynamic_cast<TSVGDocument*>(owner ? owner : this))
    doc->ChildNotify(this, child, action);
  else if (owner)
    owner->DoChange(owner);
}

void TSVGDocument::ChildNotify(TSVGElement* sender, TSVGElement* child, TVQCollectionNotification action) {
  TSVGDocument* top = RootDocument();
  const bool quiet = UpdateCount() > 0 || top->UpdateCount() > 0 || FElementState.test(esDestroying) ||
                     top->FElementState.test(esDestroying);
  if (!quiet) {
    if (action == TVQCollectionNotification::cnRemoved && top->OnRemoveElement) top->OnRemoveElement(sender, child);
    if (action == TVQCollectionNotification::cnAdded && top->OnAddElement) top->OnAddElement(sender, child);
  }
  DoChange(this);
}
