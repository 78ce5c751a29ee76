// The document's lists of paint servers and markers, and its budget of opacity layers.
#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvggradient.h"
#include "svg/document/vqsvgmarker.h"
#include "svg/document/vqsvgpattern.h"

// The flag is cleared before the rebuild. An item must match both the type tag and the
// dynamic_cast to be listed, and null entries are skipped.
void TSVGDocument::UpdateResourceLists() {
  FAllItemsModified = false;
  FGradients.clear();
  FMarkers.clear();
  FPatterns.clear();
  for (const auto& item : FAllItems) {
    TSVGElement* e = item.Value;
    if (!e) continue;
    switch (e->GetSVGType()) {
      case etLinearGradient:
      case etRadialGradient:
        if (auto* g = dynamic_cast<TSVGCustomGradient*>(e)) FGradients.push_back(g);
        break;
      case etMarker:
        if (auto* m = dynamic_cast<TSVGMarker*>(e)) FMarkers.push_back(m);
        break;
      case etPattern:
        if (auto* p = dynamic_cast<TSVGPattern*>(e)) FPatterns.push_back(p);
        break;
      default:
        break;
    }
  }
}

const std::vector<TSVGCustomGradient*>& TSVGDocument::Gradients() {
  // The list is rebuilt only after FAllItems has changed; until then the returned reference stays
  // the same vector.
  if (FAllItemsModified) UpdateResourceLists();
  return FGradients;
}

const std::vector<TSVGMarker*>& TSVGDocument::Markers() {
  if (FAllItemsModified) UpdateResourceLists();
  return FMarkers;
}

const std::vector<TSVGPattern*>& TSVGDocument::Patterns() {
  if (FAllItemsModified) UpdateResourceLists();
  return FPatterns;
}

bool TSVGDocument::EnterOpacityLayer() {
  // The depth limit is checked first, so a refusal for depth counts nothing. The total counter is
  // incremented before its own check, so an attempt refused by that limit is still counted.
  if (FLayerDepth >= kMaxLayerDepth || ++FOpacityLayers > kMaxOpacityLayers) return false;
  ++FLayerDepth;
  return true;
}
