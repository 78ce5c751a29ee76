// The clip path's units and the building of its area for one referring element.
#include "svg/document/vqsvgstructure.h"
#include "svg/document/vqsvgutils.h"
#include "svg/document/vqsvgxmlutils.h"

// Assigning the value it already holds returns at once, so no change is flagged and no listener is
// notified; otherwise the clipping is marked changed before DoChange reports it.
void TSVGClipPath::SetUnits(TSVGCoordinateSystemUnit value) {
  if (value == FUnits) return;
  FUnits = value;
  FClippingChanged = true;
  DoChange(this);
}

void TSVGClipPath::Clear() {
  TSVGCustomGroup::Clear();
  FUnits = csuUserSpaceOnUse;
}

void TSVGClipPath::AssignProperties(const TSVGElement* source) {
  TSVGCustomGroup::AssignProperties(source);
  if (const auto* c = dynamic_cast<const TSVGClipPath*>(source)) FUnits = c->FUnits;
}

void TSVGClipPath::ReadAttributes(const TSVGXMLNode* node) {
  TSVGCustomGroup::ReadAttributes(node);
  FUnits = ParseCoordinateSystemUnit(ReadAttributeText(node, u"clipPathUnits"), FUnits);
}

void TSVGClipPath::WriteAttributes(TSVGXMLNode* node) {
  TSVGCustomGroup::WriteAttributes(node);
  WriteAttribute(node, u"clipPathUnits", UString(SVGCoordinateSystemUnitNames[FUnits]),
                 FUnits != csuObjectBoundingBox, true);
}

void TSVGClipPath::AddClipRegionFor(const TSVGGraphicElement* referrer, TVQGPRegion* region, const TMatrix& aMatrix,
                                    const TRectF& aRect) {
  // FBusy breaks recursion: a clip path whose content leads back to itself adds nothing on the
  // inner call instead of looping.
  if (FBusy) return;
  TMatrix m = aMatrix;
  if (FUnits == csuObjectBoundingBox && referrer) {
    // the unit box onto the referrer's bounds
    const TRectF b = referrer->GetLocalBoundsRect();
    // The unit square is scaled first, then translated, then taken through aMatrix; for bounds
    // (10,20)-(110,70) the unit point (0.5,0.5) lands at (60,45) before aMatrix applies.
    m = MatrixMultiply(MatrixMultiply(CreateScaleMatrix(b.Right - b.Left, b.Bottom - b.Top),
                                      CreateTranslationMatrix(b.Left, b.Top)),
                       aMatrix);
  }
  FBusy = true;
  try {
    AddToClipRegion(region, m, aRect);
  } catch (...) {
    FBusy = false;
    throw;
  }
  FBusy = false;
}
