/*
 * Routes an element's drawing hooks to the events of the document that raises them for its file,
 * and lets that document draw one element or only the part of itself before or after one. The part
 * drawings run an ordinary full Draw while a TSVGDrawEventWrapper temporarily replaces the
 * document's OnDrawing, OnDrawn and OnShouldDraw handlers and chains to the saved ones. The
 * wrapper's handlers decide per element whether it draws, and for the part before, they throw
 * ESVGDrawAbort to stop at the element. The wrapper puts the saved handlers back when destroyed,
 * so it must live exactly as long as the drawing.
 */
#include "svg/document/vqsvgdrawevents.h"

// ---- the graphic element's hooks ----------------------------------------------------------------------

bool TSVGGraphicElement::ShouldDraw() const {
  // An element without an owner, or one that is its own owner, skips the event; otherwise the
  // event document's handler may overturn the value.
  bool doDraw = FDisplayed && PassesConditions();
  if (GetOwner() && GetOwner() != this)
    if (TSVGDocument* doc = SVGEventDocument(this); doc && doc->OnShouldDraw)
      doc->OnShouldDraw(const_cast<TSVGGraphicElement*>(this), doDraw);
  return doDraw;
}

TSVGElement* TSVGGraphicElement::DoElementFound() {
  TSVGElement* element = this;
  // Sender is the document here, not the element; a handler may replace the element found, and the
  // replacement is what is returned.
  if (TSVGDocument* doc = SVGEventDocument(this); doc && doc->OnElementFound) doc->OnElementFound(doc, element);
  return element;
}

bool TSVGGraphicElement::DoDrawing(const TMatrix& aMatrix, const TRectF& aRect, TVQGPCanvas* canvas) {
  bool doDraw = true;
  if (TSVGDocument* doc = SVGEventDocument(this); doc && doc->OnDrawing)
    doc->OnDrawing(this, aMatrix, canvas, aRect, doDraw);
  return doDraw;
}

void TSVGGraphicElement::DoDrawn(const TMatrix& aMatrix, const TRectF& aRect, TVQGPCanvas* canvas) {
  if (TSVGDocument* doc = SVGEventDocument(this); doc && doc->OnDrawn) doc->OnDrawn(this, aMatrix, canvas, aRect);
}

bool TSVGGraphicElement::DoDisableAppearance(TMatrix& aMatrix, TVQGPCanvas* canvas, TRectF& aRect) {
  bool doDefault = true;
  if (TSVGDocument* doc = SVGEventDocument(this); doc && doc->OnDisableAppearance)
    doc->OnDisableAppearance(this, aMatrix, canvas, aRect, doDefault);
  return doDefault;
}

// ---- view matrix and viewport --------------------------------------------------------------------------

TMatrix TSVGGraphicElement::GetViewMatrix(const TMatrix&, const TRectF& aRect) {
  // Fits the element's own untransformed bounds into aRect, so the element alone fills the target
  // rectangle.
  return FitRectToRect(aRect, GetBoundsRect(IdentityMatrix));
}

TRectF TSVGGraphicElement::GetNearestViewport(const TRectF& aRect) {
  // Falls back to aRect when there is no nearest view box or it is not a custom view box.
  if (auto* box = dynamic_cast<TSVGCustomViewBox*>(GetNearestViewBox())) return box->ViewBox()->GetRect();
  return aRect;
}

// ---- the document: one element, or the part before or after it ------------------------------------------

void TSVGDocument::DrawElement(TSVGGraphicElement* element, const TMatrix& aMatrix, const TRectF& aRect,
                               TVQGPCanvas* canvas) {
  if (!element || !ShouldDraw() || !element->GetVisible()) return;
  // Makes the use expansions under this element share one count, as they would in a whole-document
  // drawing.
  TExpansionBudgetScope budget(this);
  element->DrawElement(aMatrix, canvas, aRect);
}

void TSVGDocument::DrawElement(TSVGGraphicElement* element, TVQGPCanvas* canvas, const TRectF& aRect) {
  DrawElement(element, GetViewMatrix(aRect), aRect, canvas);
}

void TSVGDocument::DrawBeforeElement(TSVGGraphicElement* element, const TMatrix& aMatrix, bool includeElement,
                                     const TRectF& aRect, TVQGPCanvas* canvas) {
  // With the document itself as the element and not included, there is nothing to draw.
  if (!ShouldDraw() || (element == this && !includeElement)) return;
  // Declared outside the try, so its destructor puts back the saved handlers only after the abort
  // has been caught.
  TSVGDrawEventWrapper wrapper(includeElement, element, this, TSVGDrawEventWrapper::deDrawBefore);
  try {
    // Example: children A, B (the element) and C with includeElement false: A draws, B's drawing
    // event throws, and C is never reached.
    Draw(aMatrix, canvas, aRect);
  } catch (const ESVGDrawAbort&) {
    // The element was reached: everything before it is drawn.
  }
}

void TSVGDocument::DrawAfterElement(TSVGGraphicElement* element, const TMatrix& aMatrix, bool includeElement,
                                    const TRectF& aRect, TVQGPCanvas* canvas) {
  if (!ShouldDraw() || (element == this && !includeElement)) return;
  TSVGDrawEventWrapper wrapper(includeElement, element, this, TSVGDrawEventWrapper::deDrawAfter);
  // Runs to the end; DrawingAfterElement keeps doDraw off until the element has been met.
  Draw(aMatrix, canvas, aRect);
}

// ---- the wrapper ----------------------------------------------------------------------------------------

TSVGDrawEventWrapper::TSVGDrawEventWrapper(bool includeElement, TSVGGraphicElement* element, TSVGDocument* document,
                                           TDrawEvent drawEvent)
    : FIncludeElement(includeElement), FElement(element), FDocument(document) {
  SetDrawEvent(drawEvent);
}

TSVGDrawEventWrapper::~TSVGDrawEventWrapper() { SetDrawEvent(deReset); }

void TSVGDrawEventWrapper::SetDrawEvent(TDrawEvent value) {
  // Asking for the current state again keeps the handlers saved earlier; without a document
  // nothing is installed.
  if (value == FDrawEvent || !FDocument) return;
  // Puts back the handlers saved for the previous state before saving again, so a switch never
  // saves the wrapper's own handlers as the old ones.
  if (FDrawEvent != deReset) {
    FDocument->OnDrawing = FOldDrawing;
    FDocument->OnDrawn = FOldDrawn;
    FDocument->OnShouldDraw = FOldShouldDraw;
  }
  FDrawEvent = value;
  if (value == deReset) return;
  FOldDrawing = FDocument->OnDrawing;
  FOldDrawn = FDocument->OnDrawn;
  FOldShouldDraw = FDocument->OnShouldDraw;
  using namespace std::placeholders;
  // These handlers capture this, so they must be taken out (deReset) before the wrapper goes away.
  FDocument->OnShouldDraw = [this](TSVGElement* sender, bool& doDraw) { ShouldDrawElement(sender, doDraw); };
  switch (value) {
    case deDrawBefore:
      FDocument->OnDrawing = std::bind(&TSVGDrawEventWrapper::DrawingBeforeElement, this, _1, _2, _3, _4, _5);
      FDocument->OnDrawn = std::bind(&TSVGDrawEventWrapper::DrawnBeforeElement, this, _1, _2, _3, _4);
      break;
    case deDrawAfter:
      FDocument->OnDrawing = std::bind(&TSVGDrawEventWrapper::DrawingAfterElement, this, _1, _2, _3, _4, _5);
      FDocument->OnDrawn = std::bind(&TSVGDrawEventWrapper::DrawnAfterElement, this, _1, _2, _3, _4);
      break;
    default:
      FDocument->OnDrawing = std::bind(&TSVGDrawEventWrapper::DrawingElement, this, _1, _2, _3, _4, _5);
      FDocument->OnDrawn = std::bind(&TSVGDrawEventWrapper::DrawnElement, this, _1, _2, _3, _4);
      break;
  }
}

void TSVGDrawEventWrapper::DrawingElement(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                          const TRectF& aRect, bool& doDraw) {
  // Chains to the handler that was installed before the wrapper, which may still set doDraw false.
  if (FOldDrawing) FOldDrawing(sender, aMatrix, canvas, aRect, doDraw);
}

void TSVGDrawEventWrapper::DrawnElement(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                        const TRectF& aRect) {
  if (FOldDrawn) FOldDrawn(sender, aMatrix, canvas, aRect);
}

void TSVGDrawEventWrapper::ShouldDrawElement(TSVGElement* sender, bool& doDraw) {
  // The document's own veto still holds while a part is drawn.
  if (FOldShouldDraw) FOldShouldDraw(sender, doDraw);
  // A hidden or vetoed element raises no drawing events of its own: its place is noted here.
  if (sender == FElement) FFoundElement = !FElement->GetVisible() || !doDraw;
}

void TSVGDrawEventWrapper::DrawingBeforeElement(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                                const TRectF& aRect, bool& doDraw) {
  // Once the element has been found hidden or vetoed, the next event stops the drawing; otherwise
  // it stops as the element is about to draw, unless it is included.
  if (FFoundElement || (sender == FElement && !FIncludeElement)) throw ESVGDrawAbort();
  DrawingElement(sender, aMatrix, canvas, aRect, doDraw);
}

void TSVGDrawEventWrapper::DrawnBeforeElement(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                              const TRectF& aRect) {
  // With the element included, the drawing stops only after the element has been drawn.
  if (FFoundElement || (sender == FElement && FIncludeElement)) throw ESVGDrawAbort();
  DrawnElement(sender, aMatrix, canvas, aRect);
}

void TSVGDrawEventWrapper::DrawingAfterElement(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                               const TRectF& aRect, bool& doDraw) {
  // Elements before the target get doDraw false. Example with A, B (target), C and includeElement
  // true: A false; B sets FDoDrawAfter and draws; C true. The old handler runs afterwards and may
  // still veto.
  doDraw = FDoDrawAfter || FFoundElement;
  if (sender == FElement && FIncludeElement) FDoDrawAfter = doDraw = true;
  DrawingElement(sender, aMatrix, canvas, aRect, doDraw);
}

void TSVGDrawEventWrapper::DrawnAfterElement(TSVGElement* sender, const TMatrix& aMatrix, TVQGPCanvas* canvas,
                                             const TRectF& aRect) {
  // From the element's drawn event, or a noted hidden place, on, every later element is let
  // through.
  if (sender == FElement || FFoundElement) FDoDrawAfter = true;
  DrawnElement(sender, aMatrix, canvas, aRect);
}
