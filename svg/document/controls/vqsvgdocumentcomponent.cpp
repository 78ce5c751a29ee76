/*
 * Links the owned document and the text lines to the component. A change of the document goes to
 * OnChanging, then to each registered viewer, then to OnChange, in that order. A change of the
 * lines drops the file name and the embedded flag and reloads from the lines. Setting a file name
 * empties the lines with their change event muted, so the file load is not followed by a reload of
 * empty text.
 */
#include "svg/document/controls/vqsvgdocumentcomponent.h"

#include <algorithm>

TVQSVGDocument::TVQSVGDocument() : FSVG(std::make_unique<TSVGDocument>()), FLines(std::make_unique<TStringList>()) {
  FSVG->OnChange = [this](TObject* sender) { DocumentChanged(sender); };
  FLines->OnChange = [this](TObject*) { LinesChanged(); };
}

TVQSVGDocument::~TVQSVGDocument() {
  // A viewer removes itself while it lets go: walk a copy.
  const std::vector<ISVGViewer*> viewers = FViewers;
  for (ISVGViewer* v : viewers) v->SVGDocumentFreed(this);
  FViewers.clear();
  FSVG->OnChange = nullptr;
  FLines->OnChange = nullptr;
}

void TVQSVGDocument::AddViewer(ISVGViewer* viewer) {
  if (viewer && std::find(FViewers.begin(), FViewers.end(), viewer) == FViewers.end()) FViewers.push_back(viewer);
}

void TVQSVGDocument::RemoveViewer(ISVGViewer* viewer) {
  FViewers.erase(std::remove(FViewers.begin(), FViewers.end(), viewer), FViewers.end());
}

bool SVGViewerSwitch(ISVGViewer* viewer, TVQSVGDocument*& current, TVQSVGDocument* value) {
  // Returns before either viewer list is touched, so switching to the document already shown adds
  // nothing and the caller can skip its repaint.
  if (value == current) return false;
  if (current) current->RemoveViewer(viewer);
  current = value;
  if (current) current->AddViewer(viewer);
  return true;
}

void TVQSVGDocument::DocumentChanged(TObject*) {
  if (OnChanging) OnChanging(this);
  // Walks a copy so that a viewer added or removed by a handler does not disturb the loop.
  const std::vector<ISVGViewer*> viewers = FViewers;
  for (ISVGViewer* v : viewers) v->SVGDocumentChanged(this);
  if (OnChange) OnChange(this);
}

void TVQSVGDocument::LinesChanged() {
  FFilename.clear();
  FEmbedSVGAsBinary = false;
  LoadSVGFromStrings(FLines.get());
}

void TVQSVGDocument::LoadSVGFromStrings(const TStringList* lines) {
  FSVG->Clear();
  if (lines && lines->Count() > 0) FSVG->LoadFromText(lines->GetText());
}

void TVQSVGDocument::SetFilename(const UString& value) {
  if (value == FFilename) return;
  FFilename = value;
  // The lines' change handler is held aside while they are emptied; otherwise LinesChanged would
  // clear the file name just set and reload from empty lines.
  TNotifyEvent saved = std::move(FLines->OnChange);
  FLines->OnChange = nullptr;
  FLines->Clear();
  FLines->OnChange = std::move(saved);
  FSVG->Clear();
  if (!FFilename.empty()) FSVG->LoadFromFile(FFilename);
}

void TVQSVGDocument::Loaded() {
  if (!FFilename.empty())
    FSVG->LoadFromFile(FFilename);
  else if (FEmbedSVGAsBinary && FSVG->OnLoaded)
    FSVG->OnLoaded(FSVG.get());
}
