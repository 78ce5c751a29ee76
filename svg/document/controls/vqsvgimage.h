// The transparent control that shows a document component's document, or one graphic element
// of it, fitted, stretched, tiled, centred or at its own size; buffered in a bitmap or drawn
// directly; with clicks and cursor tracking on the elements under the mouse.
#pragma once

#include <functional>
#include <memory>

#include "svg/document/controls/vqsvgdocumentcomponent.h"
#include "svg/graphics/controls/vqshapes.h"

class QMouseEvent;
class QResizeEvent;

// Sender: the control; element: the one clicked, nullptr when none.
using TSVGElementClickEvent = std::function<void(TObject* sender, TSVGElement* element)>;

class TVQSVGImage : public TVQCustomTransparentGraphicControl, public IVQGPControl, public ISVGViewer {
 public:
  explicit TVQSVGImage(QWidget* AOwner = nullptr);
  ~TVQSVGImage() override;

  // ---- IVQGPControl
  TMatrix GetMatrix() const override { return FTransform->Matrix(); }
  // The transform, then the parent's absolute matrix when the parent is a graphic control.
  TMatrix GetAbsoluteMatrix() const override;
  float GetOpacity() const override { return FOpacity; }
  // Clamped to 0..1; only repaints.
  void SetOpacity(float value) override;

  // ---- ISVGViewer
  TObject* GetViewerComponent() override { return this; }
  void SVGDocumentChanged(TObject* sender) override;
  void SVGDocumentFreed(TObject* sender) override;

  // ---- source
  TVQSVGDocument* GetSVGDocument() const { return FSVGDocument; }
  void SetSVGDocument(TVQSVGDocument* value);
  const UString& GetSVGRootID() const { return FSVGRootID; }
  void SetSVGRootID(const UString& value);
  // nullptr without a document; the document for an empty id; else the graphic element of the id.
  virtual TSVGGraphicElement* GetSVGRoot() const;
  TSVGGraphicElement* SVGRoot() const { return FSVGRoot; }

  // ---- picture settings
  TSVGImageWrapMode GetWrapMode() const { return FWrapMode; }
  void SetWrapMode(TSVGImageWrapMode value);
  float GetScaleOriginal() const { return FScaleOriginal; }
  // Not above 0 becomes 0.01, 100 or more becomes 100.
  void SetScaleOriginal(float value);
  int GetQuality() const { return FQuality; }
  // 1 .. 8: the bitmap is rendered this many times larger and drawn down.
  void SetQuality(int value);
  bool GetBuffered() const { return FBuffered; }
  void SetBuffered(bool value);
  bool GetDrawElementInPlace() const { return FDrawElementInPlace; }
  void SetDrawElementInPlace(bool value);
  TVQTransform* Transform() const { return FTransform.get(); }
  // Translucent or tiled pictures always go through the bitmap.
  bool IsBuffered() const;
  bool NeedsBitmapUpdate() const { return FNeedBitmapUpdate; }
  // The buffer, brought up to date first.
  TVQGPBitmap* Bitmap();
  virtual void UpdateBitmap();

  // ---- mouse
  TSVGFindOptions FindOptions;
  bool CursorTracking = false;
  TSVGElementClickEvent OnClickElement;
  // The element under the point (client coordinates) as a click finds it; nullptr when none.
  virtual TSVGElement* ElementAt(TPointF pt);
  virtual void ClickAt(TPointF pt);

 protected:
  void PaintControl() override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // Draws the root into the sized bitmap (cleared first).
  virtual void RenderBitmap(TVQGPBitmap* bitmap);
  // The picture changed: the root again when the source changed, the bitmap stale, a repaint.
  void PictureChanged(bool sourceChanged);
  // The rectangle the root takes in the control, and the point folded into the first tile.
  TRectF WrapRect() const;
  TPointF FoldIntoTile(TPointF pt, const TRectF& r) const;

  std::unique_ptr<TVQGPBitmap> FBitmap;
  UString FSVGRootID;
  TVQSVGDocument* FSVGDocument = nullptr;  // not owned
  TSVGImageWrapMode FWrapMode = iwFit;
  TSVGGraphicElement* FSVGRoot = nullptr;
  float FOpacity = 1;
  std::unique_ptr<TVQTransform> FTransform;
  float FScaleOriginal = 1;
  bool FBuffered = true;
  bool FNeedBitmapUpdate = true;
  int FQuality = 1;
  bool FDrawElementInPlace = false;
};
