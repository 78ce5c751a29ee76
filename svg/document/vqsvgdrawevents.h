// The drawing events of a document as the elements raise them, the view matrix and viewport of
// a graphic element, and the wrapper that lets a document draw only the part of itself before
// or after one element.
#pragma once

#include "svg/document/vqsvgdocument.h"

// Thrown by the wrapper to stop a drawing once the element is reached; caught by
// TSVGDocument::DrawBeforeElement and never seen by its callers.
class ESVGDrawAbort : public EAbort {
 public:
  ESVGDrawAbort() : EAbort(UString()) {}
};

// Installs itself into a document's OnDrawing, OnDrawn and OnShouldDraw while it lives and
// gives the previous handlers back when reset or destroyed.
class TSVGDrawEventWrapper {
 public:
  enum TDrawEvent { deReset, deDrawBefore, deDraw, deDrawAfter };

  TSVGDrawEventWrapper(bool includeElement, TSVGGraphicElement* element, TSVGDocument* document,
                       TDrawEvent drawEvent);
  ~TSVGDrawEventWrapper();
  TSVGDrawEventWrapper(const TSVGDrawEventWrapper&) = delete;
  TSVGDrawEventWrapper& operator=(const TSVGDrawEventWrapper&) = delete;

  TDrawEvent GetDrawEvent() const { return FDrawEvent; }
  // Any mode but deReset saves the document's handlers and installs the mode's pair; deReset
  // restores them.
  void SetDrawEvent(TDrawEvent value);

  // ---- the handlers
  void DrawingElement(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect,
                      bool& doDraw);
  void DrawnElement(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  void ShouldDrawElement(TSVGElement* sender, bool& doDraw);
  void DrawingBeforeElement(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect,
                            bool& doDraw);
  void DrawnBeforeElement(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);
  void DrawingAfterElement(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect,
                           bool& doDraw);
  void DrawnAfterElement(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas, const TRectF& aRect);

 private:
  bool FIncludeElement;
  TSVGDrawingEvent FOldDrawn;
  TSVGDrawingQEvent FOldDrawing;
  bool FDoDrawAfter = false;
  TSVGGraphicElement* FElement;
  TSVGDocument* FDocument;
  TDrawEvent FDrawEvent = deReset;
  TSVGShouldDrawQEvent FOldShouldDraw;
  bool FFoundElement = false;
};
