// A panel that turns the elements of a document component's document (or of one graphic element
// of it) into child controls, fitted into the panel like a picture, and generates them again
// whenever the document, the root, the wrap mode, the scale or the panel's size changes.
#pragma once

#include <functional>

#include <QWidget>

#include "svg/document/controls/vqsvgdocumentcomponent.h"

class QResizeEvent;

// Sender: the panel; control: the one just generated for element.
using TSVGGenerateControlEvent = std::function<void(TObject* sender, QWidget* control, TSVGElement* element)>;

class TVQSVGPanel : public QWidget, public TObject, public ISVGViewer {
 public:
  explicit TVQSVGPanel(QWidget* AOwner = nullptr);
  ~TVQSVGPanel() override;

  // ---- ISVGViewer
  TObject* GetViewerComponent() override { return this; }
  void SVGDocumentChanged(TObject* sender) override;
  void SVGDocumentFreed(TObject* sender) override;

  TVQSVGDocument* GetSVGDocument() const { return FSVGDocument; }
  void SetSVGDocument(TVQSVGDocument* value);
  const UString& GetSVGRootID() const { return FSVGRootID; }
  void SetSVGRootID(const UString& value);
  TSVGImageWrapMode GetWrapMode() const { return FWrapMode; }
  void SetWrapMode(TSVGImageWrapMode value);
  float GetScaleOriginal() const { return FScaleOriginal; }
  // Not above 0 becomes 0.01, 100 or more becomes 100.
  void SetScaleOriginal(float value);
  // nullptr without a document; the document for an empty id; else the graphic element of the id.
  virtual TSVGGraphicElement* GetSVGRoot() const;
  TSVGGraphicElement* SVGRoot() const { return FSVGRoot; }

  // Frees the generated controls and generates them again for the root.
  void GenerateControls();
  TSVGGenerateControlEvent OnGenerateControl;

 protected:
  virtual void DoGenerateControl(QWidget* control, TSVGElement* element);
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FreeGeneratedControls();
  UString FSVGRootID;
  TVQSVGDocument* FSVGDocument = nullptr;  // not owned
  TSVGImageWrapMode FWrapMode = iwFit;
  TSVGGraphicElement* FSVGRoot = nullptr;
  float FScaleOriginal = 1;
  bool FDestroying = false;
};

// The element a generated control stands for; nullptr for other controls or after the panel
// generated its controls again.
TSVGElement* SVGElementOfControl(const QWidget* control);
