// Turning the elements of a document into controls: which control class stands for which
// element, how an element hands its id, hint and presentation to its control, and where the
// control is placed. The matrix handed down maps element coordinates into the coordinates of
// the panel that receives the controls.
#pragma once

#include <functional>

#include <QWidget>

#include "svg/document/vqsvggraphic.h"

// Called for every control generated, with the element it stands for.
using TSVGControlElementEvent = std::function<void(TSVGElement* element, QWidget* control)>;

// The control for the element's type, or nullptr when no control stands for it. A container
// control (a panel) receives the new control; any other parent passes it on to its own parent.
QWidget* CreateSVGElementControl(TSVGElement* element, QWidget* parent);

// The element's id into the control's SVGID, the element into the control's tag, the
// description (or the title without one) into the tooltip, then the presentation (visibility,
// cursor, fill, stroke, opacity; the picture of an image; the copy of a text).
void AssignSVGElementToGeneratedControl(TSVGElement* element, QWidget* control);

// Sizes and places the control for the element. aMatrix comes in as the parent's matrix and
// leaves as the matrix for the element's children; aRect leaves as the element's extent.
void PlaceSVGElementControl(TSVGElement* element, QWidget* control, TMatrix& aMatrix, TRectF& aRect);

// Creates, fills and places the element's control, tells onControl about it, and does the same
// for every graphic child. The element's control; nullptr when none stands for it (its children
// are then skipped too).
QWidget* GenerateSVGElementControls(TSVGElement* element, QWidget* parent, const TMatrix& aMatrix,
                                    const TSVGControlElementEvent& onControl, const TRectF& aRect);
