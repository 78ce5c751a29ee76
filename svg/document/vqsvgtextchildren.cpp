// Text content children: tspan and textPath share the parent's layout; tref takes the text of
// the element it names.
#include "svg/document/vqsvgtext.h"

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgutils.h"
#include "svg/document/vqsvgxmlutils.h"

// ---- content children ----------------------------------------------------------------------------------------

void TSVGCustomTextContentChild::AlignTextPath(TSVGCustomText* anchor, TVQGPPath* path, TPointF chunkOffset,
                                               const TRectF& bounds) {
  // A content child aligns its chunk with the rules of the text element that contains it. It uses
  // the base alignment only when there is no text parent.
  if (TSVGCustomText* p = TextParent())
    p->AlignTextPath(anchor, path, chunkOffset, bounds);
  else
    TSVGCustomText::AlignTextPath(anchor, path, chunkOffset, bounds);
}

// When there is a text parent, that parent decides the shift. A textPath parent, for example,
// supplies its own offset that centres each character on its path point.
TPointF TSVGCustomTextContentChild::GetBaselineShiftOffset(TSVGCustomText* element, char16_t ch) {
  if (TSVGCustomText* p = TextParent()) return p->GetBaselineShiftOffset(element, ch);
  return TSVGCustomText::GetBaselineShiftOffset(element, ch);
}

// The writing mode comes from any graphic parent, not only a text one. Without a parent, the
// element's own mode applies.
TSVGWritingMode TSVGCustomTextContentChild::GetWritingMode() const {
  if (const TSVGGraphicElement* p = GetGraphicParent()) return p->GetWritingMode();
  return TSVGCustomText::GetWritingMode();
}

// A tspan may nest further tspan and tref elements, besides the descriptive children.
TSVGElementTypes TSVGTextSpan::ChildSVGTypes() const {
  return SVGElementTypes({etTSpan, etTRef, etDesc, etTitle, etMetadata});
}

// ---- tref ----------------------------------------------------------------------------------------------------

namespace {

// Resolves an id through the owner's table of all items. It gives nullptr for an empty id, a
// missing owner or table, or an id that is not in the table.
TSVGElement* LookUp(const TSVGElement* e, const UString& id) {
  if (id.empty() || !e->GetOwner()) return nullptr;
  TSVGElementTable* table = e->GetOwner()->GetAllItems();
  TSVGElement* found = nullptr;
  if (!table || !table->TryGetValue(id, found)) return nullptr;
  return found;
}

}  // namespace

// Unregisters this element from the change notifications of the element it names, while FReference
// still resolves to it.
TSVGTextRef::~TSVGTextRef() {
  if (auto* r = dynamic_cast<TSVGGraphicElement*>(LookUp(this, FReference))) r->RemoveChangeNotification(this);
}

TSVGElementTypes TSVGTextRef::ChildSVGTypes() const { return SVGElementTypes({etDesc, etTitle, etMetadata}); }

// Shows the text of the named element only when that element is a TSVGText; any other target, or
// none, falls back to the element's own FText.
UString TSVGTextRef::GetText() const {
  if (const auto* t = dynamic_cast<const TSVGText*>(LookUp(this, FReference))) return t->GetText();
  return FText;
}

// The old target is found by looking up FReference, so it must be unregistered before FReference
// changes. DoChange runs even when the new id resolves to nothing.
void TSVGTextRef::SetReference(const UString& value) {
  if (value == FReference) return;
  if (auto* old = dynamic_cast<TSVGGraphicElement*>(LookUp(this, FReference))) old->RemoveChangeNotification(this);
  FReference = value;
  if (auto* r = dynamic_cast<TSVGGraphicElement*>(LookUp(this, FReference))) r->ChangeNotification(this);
  DoChange(this);
}

// The reference goes through SetReference so the notification is removed before the base state is
// cleared.
void TSVGTextRef::Clear() {
  SetReference(UString());
  TSVGCustomTextContentChild::Clear();
}

// Going through SetReference registers this element with the copied target, which a plain field
// copy would not.
void TSVGTextRef::AssignProperties(const TSVGElement* source) {
  TSVGCustomTextContentChild::AssignProperties(source);
  if (const auto* r = dynamic_cast<const TSVGTextRef*>(source)) SetReference(r->FReference);
}

// Sets FReference directly, with no registration and no DoChange. A node that is not an element
// leaves the reference empty.
void TSVGTextRef::ReadAttributes(const TSVGXMLNode* node) {
  TSVGCustomTextContentChild::ReadAttributes(node);
  UString reference;
  if (node->IsElement()) ReadReference(node, u"href", UString(), reference, u"xlink");
  FReference = reference;
}

// The reference is stored without the leading "#" and gets it back on writing. An empty reference
// writes no attribute.
void TSVGTextRef::WriteAttributes(TSVGXMLNode* node) {
  TSVGCustomTextContentChild::WriteAttributes(node);
  if (!FReference.empty()) WriteAttribute(node, u"xlink:href", u"#" + FReference);
}
