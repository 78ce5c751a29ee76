/*
 * Implements the structural elements: groups that cache their bounds and build children from XML
 * through the element-class table, a switch that draws one child, links, use elements and
 * clip-path child rules. A use looks up its target by id in the owner's element table on every
 * call. Before it draws, hit-tests or measures the target, it checks for loops with CanExpand, its
 * FBusy flag and a document-wide expansion scope. While it draws or hit-tests, the target is
 * temporarily parented to the use. The classes are registered in the element-class table during
 * static initialization.
 */
#include "svg/document/vqsvgstructure.h"

#include <memory>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgutils.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// Zero or negative width or height counts as empty, so {0,0,0,10} is empty.
bool EmptyRect(const TRectF& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// An empty operand is ignored instead of stretching the result: Union({0,0,0,0}, {5,5,10,10})
// gives {5,5,10,10}, and Union({0,0,4,4}, {2,2,6,8}) gives {0,0,6,8}.
TRectF Union(const TRectF& a, const TRectF& b) {
  if (EmptyRect(a)) return b;
  if (EmptyRect(b)) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// Falls back to "0.###" when the owner is not a TSVGDocument, including when it is null.
UString NumberFormatOf(const TSVGElement* e) {
  if (const auto* doc = dynamic_cast<const TSVGDocument*>(e->GetOwner())) return doc->GetFormatStr();
  return u"0.###";
}

// Writes x, y, width and height in that order; under compact export, a length whose raw value is 0
// is left out.
void WriteGeometry(const TSVGGraphicElement* e, TSVGXMLNode* node) {
  const bool compact = e->GetOptions().test(soCompactExport);
  const std::pair<const char16_t*, TSVGLength*> lengths[] = {
      {u"x", e->Xu()}, {u"y", e->Yu()}, {u"width", e->WidthU()}, {u"height", e->HeightU()}};
  for (const auto& [name, length] : lengths) {
    if (length->GetRaw() == 0 && compact) continue;
    WriteAttribute(node, name, FormatSVGLengthValue(length, NumberFormatOf(e), 100, 0), false, true);
  }
}

// Makes `child` a child of `parent` for the lifetime of the guard, without touching child lists.
class TTemporaryParent {
 public:
  // The old parent is captured before the new one is set, so the destructor restores it even while
  // an exception unwinds.
  TTemporaryParent(TSVGElement* child, TSVGElement* parent) : FChild(child), FOld(child->GetParent()) {
    FChild->SetParent(parent);
  }
  ~TTemporaryParent() { FChild->SetParent(FOld); }

 private:
  TSVGElement* FChild;
  TSVGElement* FOld;
};

}  // namespace

// ---- groups ---------------------------------------------------------------------------------------------

TSVGElementTypes TSVGCustomGroup::ChildSVGTypes() const {
  return SVGElementTypes({etDesc, etTitle, etMetadata, etCircle, etEllipse, etRectangle, etLine, etPolyline,
                          etPolygon, etPath, etDoc, etGroup, etDefs, etUse, etSymbol, etALink, etLinearGradient,
                          etRadialGradient, etImage, etText, etSwitch, etStyle, etClipPath, etMarker, etScript,
                          etPattern});
}

// The cached bounds are marked stale before the base change handling runs, so anything that reads
// bounds during that handling recomputes them.
void TSVGCustomGroup::DoChange(TSVGElement* sender) {
  FCalcBR = true;
  TSVGGraphicElement::DoChange(sender);
}

void TSVGCustomGroup::Reset() {
  FCalcBR = true;
  TSVGGraphicElement::Reset();
}

TRectF TSVGCustomGroup::GetLocalBoundsRect() const {
  // FCalcBR and FBoundsRect are mutable, so this const method can fill the cache; DoChange and
  // Reset clear it.
  if (FCalcBR) {
    TRectF r = TSVGGraphicElement::GetLocalBoundsRect();
    // Children that are not graphic elements are skipped, and each child's local bounds is used
    // without its transform.
    for (int i = 0; i < ItemCount(); ++i)
      if (auto* child = dynamic_cast<const TSVGGraphicElement*>(Item(i))) r = Union(r, child->GetLocalBoundsRect());
    FBoundsRect = r;
    FCalcBR = false;
  }
  return FBoundsRect;
}

int TSVGCustomGroup::AddChildFromXML(const TSVGXMLNode* node) {
  // Non-element nodes, such as text, go to the base reader.
  if (!node->IsElement()) return TSVGGraphicElement::AddChildFromXML(node);
  const TSVGElementType type = SVGTypeOfName(node->LocalName());
  // A style element adds no child; -1 tells the caller that nothing was added.
  if (type == etStyle) {
    // Style sheets anywhere in the file belong to the whole file.
    if (auto* doc = dynamic_cast<TSVGDocument*>(GetOwner())) doc->RootDocument()->LoadStyleSheet(node);
    return -1;
  }
  // Unsupported types become placeholders unless unknown elements are errors (the leaf reader raises).
  if (type == etNone || (IsUnsupportedSVGType(type) && !GetOptions().test(soSkipUnknownXML)))
    return TSVGGraphicElement::AddChildFromXML(node);
  const TSVGElementClassInfo& info = SVGElementClass(type);
  // A registered type without a factory also falls back to the base reader.
  if (!info.Create) return TSVGGraphicElement::AddChildFromXML(node);
  // The child is created with the group's owner, not the group, as owner; the unique_ptr frees it
  // if AddItem throws and is released only after AddItem returns.
  std::unique_ptr<TSVGElement> child(info.Create(GetOwner()));
  const int index = AddItem(child.get());
  child.release();
  return index;
}

TSVGElement* TSVGCustomGroup::FindElementAtPos(const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                               const TSVGFindOptions& options, const TRectF& aRect, TPointF pt) {
  // With foFindGroups set, a hit on any descendant is reported through DoElementFound on the group
  // instead of as the child.
  TSVGElement* found = TSVGGraphicElement::FindElementAtPos(aMatrix, canvas, options, aRect, pt);
  if (found && options.test(foFindGroups)) return DoElementFound();
  return found;
}

void TSVGGroup::WriteAttributes(TSVGXMLNode* node) {
  TSVGCustomGroup::WriteAttributes(node);
  WriteGeometry(this, node);
}

// ---- switch ---------------------------------------------------------------------------------------------

TSVGElementTypes TSVGSwitch::ChildSVGTypes() const {
  return SVGElementTypes({etDesc, etTitle, etMetadata, etCircle, etEllipse, etRectangle, etLine, etPolyline,
                          etPolygon, etPath, etDoc, etGroup, etImage, etUse, etText, etSwitch});
}

// Children are checked in order; non-graphic children are skipped, and the first child that passes
// the features, extensions and languages tests wins.
TSVGGraphicElement* TSVGSwitch::ActiveChild() const {
  for (int i = 0; i < ItemCount(); ++i)
    if (auto* child = dynamic_cast<TSVGGraphicElement*>(Item(i)))
      if (child->HasFeatures() && child->HasExtensions() && child->HasLanguages()) return child;
  return nullptr;
}

void TSVGSwitch::DrawChildren(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  // When no child qualifies, nothing is drawn.
  if (TSVGGraphicElement* child = ActiveChild()) child->Draw(aMatrix, canvas, aRect);
}

// ---- link -----------------------------------------------------------------------------------------------

constexpr std::int16_t crHandPoint = -21;

// A link starts with the hand-point cursor; Clear restores it after the base Clear.
TSVGALinkElement::TSVGALinkElement(TSVGElement* aOwner) : TSVGCustomGroup(aOwner) { FCursor = crHandPoint; }

void TSVGALinkElement::Clear() {
  TSVGCustomGroup::Clear();
  FReference.clear();
  FCursor = crHandPoint;
}

void TSVGALinkElement::AssignProperties(const TSVGElement* source) {
  TSVGCustomGroup::AssignProperties(source);
  // The reference is copied only from another link; any other source supplies only the base
  // properties.
  if (const auto* link = dynamic_cast<const TSVGALinkElement*>(source)) FReference = link->FReference;
}

void TSVGALinkElement::ReadAttributes(const TSVGXMLNode* node) {
  TSVGCustomGroup::ReadAttributes(node);
  ReadReference(node, u"href", FReference, FReference, u"xlink");
}

void TSVGALinkElement::WriteAttributes(TSVGXMLNode* node) {
  TSVGCustomGroup::WriteAttributes(node);
  // The stored reference is a bare id, so "#" is prepended; an empty reference writes no href.
  if (!FReference.empty()) WriteAttribute(node, u"xlink:href", u"#" + FReference);
}

// ---- use ------------------------------------------------------------------------------------------------

TSVGUse::~TSVGUse() {
  // Unregisters from the current target so it no longer notifies this use after it is destroyed.
  if (TSVGGraphicElement* r = ReferencedElement()) r->RemoveChangeNotification(this);
}

TSVGElementTypes TSVGUse::ChildSVGTypes() const { return SVGElementTypes({etDesc, etTitle, etMetadata}); }

// Returns null when the reference is empty, there is no owner or table, the id is missing, or the
// element found is not a graphic element.
TSVGGraphicElement* TSVGUse::ReferencedElement() const {
  if (FReference.empty() || !GetOwner()) return nullptr;
  TSVGElementTable* table = GetOwner()->GetAllItems();
  TSVGElement* e = nullptr;
  if (!table || !table->TryGetValue(FReference, e)) return nullptr;
  return dynamic_cast<TSVGGraphicElement*>(e);
}

void TSVGUse::SetReference(const UString& value) {
  // Setting the same value changes nothing and sends no DoChange.
  if (value == FReference) return;
  // The old target must be unregistered before FReference changes, because ReferencedElement looks
  // it up by FReference.
  if (TSVGGraphicElement* old = ReferencedElement()) old->RemoveChangeNotification(this);
  FReference = value;
  if (TSVGGraphicElement* r = ReferencedElement()) r->ChangeNotification(this);
  DoChange(this);
}

void TSVGUse::ReferenceChanged(TSVGElement* sender) {
  DoChange(this);
  // Listeners are notified first; if the target is being destroyed, the reference is then cleared
  // so later lookups cannot reach it.
  if (sender && sender->FElementState.test(esDestroying)) FReference.clear();
}

// With no target, only the base conditions apply. If the target inherits visibility, the use's own
// visibility decides; otherwise the target's visibility decides.
bool TSVGUse::PassesConditions() const {
  if (!TSVGGraphicElement::PassesConditions()) return false;
  TSVGGraphicElement* r = ReferencedElement();
  if (!r) return true;
  if (r->IsStylePropertyInherited(ipVisibility)) return GetVisible();
  return r->GetVisible();
}

void TSVGUse::Clear() {
  TSVGGraphicElement::Clear();
  // Going through SetReference removes the listener registration on the old target.
  SetReference(UString());
}

void TSVGUse::AssignProperties(const TSVGElement* source) {
  TSVGGraphicElement::AssignProperties(source);
  // SetReference, not a plain copy, moves the listener registration to the new target.
  if (const auto* use = dynamic_cast<const TSVGUse*>(source)) SetReference(use->FReference);
}

void TSVGUse::ReadAttributes(const TSVGXMLNode* node) {
  TSVGGraphicElement::ReadAttributes(node);
  // The reference is assigned directly here, not through SetReference, so reading attributes
  // registers no listener.
  ReadReference(node, u"href", FReference, FReference, u"xlink");
}

void TSVGUse::WriteAttributes(TSVGXMLNode* node) {
  TSVGGraphicElement::WriteAttributes(node);
  WriteGeometry(this, node);
  if (!FReference.empty()) WriteAttribute(node, u"xlink:href", u"#" + FReference);
}

bool TSVGUse::CanExpand(TSVGGraphicElement* r) const {
  // A use cannot loop: the target may be neither this element, nor one of its ancestors (the parent
  // chain includes the use elements it is drawn through), nor contain this element.
  return r && !FBusy && r != this && !r->FElementState.test(esDestroying) && !HasAncestorInChain(r) &&
         !r->HasDescendant(this);
}

namespace {

// One expansion of a use; drawing, hit tests, bounds and shapes spend the document's one budget.
using TUseExpansion = TSVGExpansionScope<&TSVGDocument::EnterUseExpansion, &TSVGDocument::LeaveUseExpansion>;

}  // namespace

// The target is drawn under a translation by the use's x and y, applied before aMatrix. It is
// parented to this use for the duration, so nested expansions see the use in their ancestor chain.
// Returns false when expansion is refused.
bool TSVGUse::DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) {
  TSVGGraphicElement* r = ReferencedElement();
  if (!CanExpand(r)) return false;
  const TUseExpansion expansion(this);
  if (!expansion.Allowed()) return false;
  // FBusy is cleared both in the catch before the rethrow and after success, so an exception
  // cannot leave the use blocked.
  FBusy = true;
  try {
    TTemporaryParent parent(r, this);
    r->Draw(MatrixMultiply(CreateTranslationMatrix(GetX(), GetY()), aMatrix), canvas, aRect);
  } catch (...) {
    FBusy = false;
    throw;
  }
  FBusy = false;
  return true;
}

// Returns the target's own shape when expansion is allowed, otherwise the base shape.
TVQGPPath* TSVGUse::GetShape() {
  TSVGGraphicElement* r = ReferencedElement();
  if (CanExpand(r)) {
    const TUseExpansion expansion(this);
    if (expansion.Allowed()) return r->GetShape();
  }
  return TSVGGraphicElement::GetShape();
}

// The target's bounds are shifted by x and y: a target of {0,0,10,10} with x=5, y=2 gives
// {5,2,15,12}. When expansion is refused, the use's own rectangle is returned.
TRectF TSVGUse::GetLocalBoundsRect() const {
  const TRectF own = TSVGGraphicElement::GetLocalBoundsRect();
  TSVGGraphicElement* r = ReferencedElement();
  if (!CanExpand(r)) return own;
  const TUseExpansion expansion(this);
  if (!expansion.Allowed()) return own;
  const_cast<TSVGUse*>(this)->FBusy = true;
  TRectF b = r->GetLocalBoundsRect();
  const_cast<TSVGUse*>(this)->FBusy = false;
  return {b.Left + GetX(), b.Top + GetY(), b.Right + GetX(), b.Bottom + GetY()};
}

// A hit inside the target is reported through DoElementFound on the use, not as the inner element.
TSVGElement* TSVGUse::HitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                              const TRectF& aRect, TPointF pt) {
  TSVGGraphicElement* r = ReferencedElement();
  if (!CanExpand(r)) return nullptr;
  const TUseExpansion expansion(this);
  if (!expansion.Allowed()) return nullptr;
  FBusy = true;
  TSVGElement* found = nullptr;
  try {
    TTemporaryParent parent(r, this);
    found = r->ElementAtPos(MatrixMultiply(CreateTranslationMatrix(GetX(), GetY()), aMatrix), canvas, options,
                            aRect, pt);
  } catch (...) {
    FBusy = false;
    throw;
  }
  FBusy = false;
  return found ? DoElementFound() : nullptr;
}

// ---- clip path ------------------------------------------------------------------------------------------

TSVGElementTypes TSVGClipPath::ChildSVGTypes() const {
  return SVGElementTypes({etDesc, etTitle, etMetadata, etCircle, etEllipse, etRectangle, etLine, etPolyline,
                          etPolygon, etPath, etText, etUse});
}

// ---- registration ---------------------------------------------------------------------------------------

void RegisterSVGStructureClasses() {
  // Each type id is mapped to a class name and a factory that creates the element for a given
  // owner.
  RegisterSVGElementClass(etGroup, u"TSVGGroup", [](TSVGElement* o) { return new TSVGGroup(o); });
  RegisterSVGElementClass(etDefs, u"TSVGDefs", [](TSVGElement* o) { return new TSVGDefs(o); });
  RegisterSVGElementClass(etSwitch, u"TSVGSwitch", [](TSVGElement* o) { return new TSVGSwitch(o); });
  RegisterSVGElementClass(etALink, u"TSVGALinkElement", [](TSVGElement* o) { return new TSVGALinkElement(o); });
  RegisterSVGElementClass(etUse, u"TSVGUse", [](TSVGElement* o) { return new TSVGUse(o); });
  RegisterSVGElementClass(etClipPath, u"TSVGClipPath", [](TSVGElement* o) { return new TSVGClipPath(o); });
}

extern const bool SVGStructureClassesRegistered;
// Runs the registration once during static initialization; the extern declaration gives this const
// variable external linkage.
const bool SVGStructureClassesRegistered = [] {
  RegisterSVGStructureClasses();
  return true;
}();
