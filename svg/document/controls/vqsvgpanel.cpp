/*
 * Rebuilds the panel's child controls from the chosen root element whenever the document, root id,
 * wrap mode, scale or panel size changes. Each of these setters ends in SVGDocumentChanged, which
 * resolves the root again and, unless the panel is being destroyed, calls GenerateControls.
 * GenerateControls deletes the previously generated children and computes the layout rectangle and
 * placement matrix for the root. It then hands both to GenerateSVGElementControls, which routes
 * each new control through DoGenerateControl. Painting is suspended during the rebuild, and a
 * repaint is requested afterwards.
 */
#include "svg/document/controls/vqsvgpanel.h"

#include <algorithm>

#include <QResizeEvent>
#include <QVariant>

#include "svg/document/controls/vqsvgcontrolgen.h"
#include "svg/document/controls/vqsvggeneratedcontrols.h"
#include "svg/document/vqsvgviewbox.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// Switches the panel's updates off while controls are freed and made, and back on afterwards,
// also when an exception passes.
class TUpdatesOff {
 public:
  // Remembers the previous updates state so that a panel whose updates were already off is
  // restored to off, not forced on.
  explicit TUpdatesOff(QWidget* w) : FWidget(w), FWasEnabled(w->updatesEnabled()) { w->setUpdatesEnabled(false); }
  ~TUpdatesOff() { FWidget->setUpdatesEnabled(FWasEnabled); }
  TUpdatesOff(const TUpdatesOff&) = delete;
  TUpdatesOff& operator=(const TUpdatesOff&) = delete;

 private:
  QWidget* FWidget;
  bool FWasEnabled;
};

// The rectangle the root is laid out in, and the matrix that maps the root into it.
TRectF RootRect(const QWidget* panel, TSVGGraphicElement* root, TSVGImageWrapMode mode, float scale) {
  // The root's bounds with no transform give the content size, which RenderBitmapSize fits to the
  // panel according to the wrap mode and scale.
  const TRectF bounds = root->GetBoundsRect(IdentityMatrix);
  const TSizeF size = RenderBitmapSize(mode, static_cast<float>(panel->width()), static_cast<float>(panel->height()),
                                       bounds.Width(), bounds.Height(), scale);
  // The origin is always the panel's top-left corner; only the size depends on the mode.
  return {0, 0, size.cx, size.cy};
}

TMatrix RootMatrix(TSVGGraphicElement* root, const TRectF& r) {
  auto* doc = dynamic_cast<TSVGDocument*>(root);
  // A top-level document (no owner) is placed through its own view matrix fitted to r; any other
  // element, or a nested document, is mapped from its bounds onto r.
  if (doc && !doc->GetOwner()) return doc->GetViewMatrix(doc->FitToRect(r), r);
  return FitRectToRect(r, root->GetBoundsRect(IdentityMatrix));
}

}  // namespace

TSVGElement* SVGElementOfControl(const QWidget* control) {
  if (!control) return nullptr;
  // The element pointer is kept as an untyped property; a control without that property gives an
  // invalid QVariant, whose void* value is nullptr.
  return static_cast<TSVGElement*>(control->property("SVGElement").value<void*>());
}

TVQSVGPanel::TVQSVGPanel(QWidget* AOwner) : QWidget(AOwner) { resize(100, 100); }

TVQSVGPanel::~TVQSVGPanel() {
  // Set before detaching, so that SVGDocumentChanged, reached through SetSVGDocument(nullptr),
  // clears the root without generating controls on a widget being destroyed.
  FDestroying = true;
  SetSVGDocument(nullptr);
}

// ---- source ---------------------------------------------------------------------------------------------

void TVQSVGPanel::SVGDocumentChanged(TObject*) {
  FSVGRoot = GetSVGRoot();
  if (!FDestroying) GenerateControls();
}

void TVQSVGPanel::SVGDocumentFreed(TObject* sender) {
  // Only the document currently viewed counts; notifications from any other document are ignored.
  if (sender != FSVGDocument) return;
  FSVGDocument = nullptr;  // it is going away: no need to leave its viewer list
  SVGDocumentChanged(nullptr);
}

void TVQSVGPanel::SetSVGDocument(TVQSVGDocument* value) {
  // Resolves the root and rebuilds only when SVGViewerSwitch returns true.
  if (SVGViewerSwitch(this, FSVGDocument, value)) SVGDocumentChanged(nullptr);
}

void TVQSVGPanel::SetSVGRootID(const UString& value) {
  if (value == FSVGRootID) return;
  FSVGRootID = value;
  SVGDocumentChanged(nullptr);
}

void TVQSVGPanel::SetWrapMode(TSVGImageWrapMode value) {
  if (value == FWrapMode) return;
  FWrapMode = value;
  SVGDocumentChanged(nullptr);
}

void TVQSVGPanel::SetScaleOriginal(float value) {
  // Clamped before the comparison, so a value that clamps to the current scale causes no rebuild.
  value = ClampScaleFactor(value);
  if (value == FScaleOriginal) return;
  FScaleOriginal = value;
  SVGDocumentChanged(nullptr);
}

TSVGGraphicElement* TVQSVGPanel::GetSVGRoot() const {
  return SVGRootOf(FSVGDocument ? FSVGDocument->SVG() : nullptr, FSVGRootID);
}

void TVQSVGPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Without a root there is nothing to lay out; with one, every resize rebuilds all controls,
  // because the layout rectangle depends on the panel size.
  if (FSVGRoot) SVGDocumentChanged(nullptr);
}

// ---- generation -----------------------------------------------------------------------------------------

void TVQSVGPanel::DoGenerateControl(QWidget* control, TSVGElement* element) {
  if (OnGenerateControl) OnGenerateControl(this, control, element);
}

void TVQSVGPanel::FreeGeneratedControls() {
  // Works on a copy of the child list, because deleting a child removes it from children() during
  // the loop.
  const QObjectList children = this->children();
  // Walks from the last child to the first and deletes only children implementing ISVGIDControl,
  // so other children of the panel stay.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (dynamic_cast<ISVGIDControl*>(*it)) delete *it;
}

void TVQSVGPanel::GenerateControls() {
  {
    TUpdatesOff updatesOff(this);
    FreeGeneratedControls();
    if (FSVGRoot) {
      const TRectF r = RootRect(this, FSVGRoot, FWrapMode, FScaleOriginal);
      TSVGControlElementEvent onControl;
      // Without a handler onControl stays empty, and no per-control callback is made.
      if (OnGenerateControl) onControl = [this](TSVGElement* e, QWidget* c) { DoGenerateControl(c, e); };
      GenerateSVGElementControls(FSVGRoot, this, RootMatrix(FSVGRoot, r), onControl, r);
    }
  }
  // Runs after the inner scope has restored updates. Repaints the parent when there is one,
  // otherwise the panel itself.
  if (QWidget* parent = parentWidget())
    parent->update();
  else
    update();
}
