// Elements that structure a document rather than draw a shape of their own: groups, defs,
// switch, link and use.
#pragma once

#include "svg/document/vqsvggraphic.h"

// A graphic element whose children are any of the document's element types.
class TSVGCustomGroup : public TSVGGraphicElement {
 public:
  explicit TSVGCustomGroup(TSVGElement* aOwner) : TSVGGraphicElement(aOwner) {}
  UString ClassName() const override { return u"TSVGCustomGroup"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGCustomGroup(aOwner); }
  TSVGElementType GetSVGType() const override { return etGroup; }
  TSVGElementTypes ChildSVGTypes() const override;

  void DoChange(TSVGElement* sender) override;
  void Reset() override;
  // The own rectangle united with the children's local bounds (their transforms not applied).
  TRectF GetLocalBoundsRect() const override;
  // Creates every element type that has a class; disallowed types raise the child-type error.
  int AddChildFromXML(const TSVGXMLNode* node) override;
  // A group itself is never hit.
  TSVGElement* HitTest(const TMatrix&, TVQGPCanvas*, const TSVGFindOptions&, const TRectF&, TPointF) override {
    return nullptr;
  }
  TSVGElement* FindElementAtPos(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                                const TRectF& aRect, TPointF pt) override;

 protected:
  mutable bool FCalcBR = true;
  mutable TRectF FBoundsRect{};
};

class TSVGGroup : public TSVGCustomGroup {
 public:
  explicit TSVGGroup(TSVGElement* aOwner) : TSVGCustomGroup(aOwner) {}
  UString ClassName() const override { return u"TSVGGroup"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGGroup(aOwner); }
  // Adds "x", "y", "width" and "height".
  void WriteAttributes(TSVGXMLNode* node) override;
};

// Definitions: never drawn where they stand.
class TSVGDefs : public TSVGCustomGroup {
 public:
  explicit TSVGDefs(TSVGElement* aOwner) : TSVGCustomGroup(aOwner) {}
  UString ClassName() const override { return u"TSVGDefs"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGDefs(aOwner); }
  TSVGElementType GetSVGType() const override { return etDefs; }
  bool PassesConditions() const override { return false; }
};

// Draws only its first graphic child that passes the conditional-processing tests.
class TSVGSwitch : public TSVGCustomGroup {
 public:
  explicit TSVGSwitch(TSVGElement* aOwner) : TSVGCustomGroup(aOwner) {}
  UString ClassName() const override { return u"TSVGSwitch"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGSwitch(aOwner); }
  TSVGElementType GetSVGType() const override { return etSwitch; }
  TSVGElementTypes ChildSVGTypes() const override;
  void DrawChildren(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
  // The child that would be drawn, or nil.
  TSVGGraphicElement* ActiveChild() const;
};

// The "a" element: drawn like a group, with a link reference.
class TSVGALinkElement : public TSVGCustomGroup {
 public:
  explicit TSVGALinkElement(TSVGElement* aOwner);
  UString ClassName() const override { return u"TSVGALinkElement"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGALinkElement(aOwner); }
  TSVGElementType GetSVGType() const override { return etALink; }
  const UString& GetReference() const { return FReference; }
  void SetReference(const UString& value) { FReference = value; }
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;

 private:
  UString FReference;
};

// A reference to another graphic element by id, resolved at every use.
class TSVGUse : public TSVGGraphicElement {
 public:
  explicit TSVGUse(TSVGElement* aOwner) : TSVGGraphicElement(aOwner) {}
  ~TSVGUse() override;
  UString ClassName() const override { return u"TSVGUse"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGUse(aOwner); }
  TSVGElementType GetSVGType() const override { return etUse; }
  TSVGElementTypes ChildSVGTypes() const override;

  const UString& GetReference() const { return FReference; }
  // Moves the listener registration from the old referenced element to the new one.
  void SetReference(const UString& value);
  // The graphic element named by the reference, or nil.
  TSVGGraphicElement* ReferencedElement() const;

  void ReferenceChanged(TSVGElement* sender) override;
  bool PassesConditions() const override;
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;
  // Reads its children with the leaf reader only.
  int AddChildFromXML(const TSVGXMLNode* node) override { return TSVGElement::AddChildFromXML(node); }
  bool DrawShape(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect) override;
  TVQGPPath* GetShape() override;
  TRectF GetLocalBoundsRect() const override;
  TSVGElement* HitTest(const TMatrix& aMatrix, TVQGPCanvas* canvas, const TSVGFindOptions& options,
                       const TRectF& aRect, TPointF pt) override;

 private:
  // The target can be drawn here without a loop.
  bool CanExpand(TSVGGraphicElement* r) const;
  UString FReference;
  bool FBusy = false;  // guards against a reference that leads back to this use
};

// A clip path: never drawn itself; the union of its children's shapes (each with its own
// transform and clip-rule) limits the elements that refer to it.
class TSVGClipPath : public TSVGCustomGroup {
 public:
  explicit TSVGClipPath(TSVGElement* aOwner) : TSVGCustomGroup(aOwner) {}
  UString ClassName() const override { return u"TSVGClipPath"; }
  TSVGElement* NewInstance(TSVGElement* aOwner) const override { return new TSVGClipPath(aOwner); }
  TSVGElementType GetSVGType() const override { return etClipPath; }
  TSVGElementTypes ChildSVGTypes() const override;
  void Draw(const TMatrix&, TVQGPCanvas*, const TRectF&) override {}
  TSVGElement* ElementAtPos(const TMatrix&, TVQGPCanvas*, const TSVGFindOptions&, const TRectF&, TPointF) override {
    return nullptr;
  }

  // clipPathUnits: the children in the referrer's user space, or in its bounding box.
  TSVGCoordinateSystemUnit GetUnits() const { return FUnits; }
  void SetUnits(TSVGCoordinateSystemUnit value);
  // Unites the clip area for `referrer` into region, under aMatrix (the referrer's user space); a
  // clip path reached again while its area is being built adds nothing.
  void AddClipRegionFor(const TSVGGraphicElement* referrer, TVQGPRegion* region, const TMatrix& aMatrix,
                        const TRectF& aRect);
  // True while its area is being built.
  bool IsBuilding() const { return FBusy; }
  void Clear() override;
  void AssignProperties(const TSVGElement* source) override;
  void ReadAttributes(const TSVGXMLNode* node) override;
  void WriteAttributes(TSVGXMLNode* node) override;

 private:
  TSVGCoordinateSystemUnit FUnits = csuUserSpaceOnUse;
  bool FBusy = false;
};

// Registers the structure element classes in the element-class table.
void RegisterSVGStructureClasses();
