// Turning the elements of a document into controls: which control class stands for which
// element, how an element hands its id, hint and presentation to its control, and where the
// control is placed. The matrix handed down maps element coordinates into the coordinates of
// the panel that receives the controls.
#pragma once

#include <functional>

#include <QWidget>

#include "svg/document/vqsvggraphic.h"

class TSVGMarker;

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
// leaves as the matrix for the element's children; aRect leaves as the element's extent. A line,
// polyline, polygon or path then gets the controls of the markers it names (onControl is told
// about each of them).
void PlaceSVGElementControl(TSVGElement* element, QWidget* control, TMatrix& aMatrix, TRectF& aRect,
                            const TSVGControlElementEvent& onControl = {});

// The controls of the marker's content placed at vertex p, turned by angle (radians), for a
// stroke of strokeWidth user units, under aMatrix (element coordinates into the panel's): where
// drawing puts the content. control is the referring shape's control; the new controls land in
// its container. A marker of no size, or one reached again from its own content, gets none.
void GenerateMarkerControls(TSVGMarker* marker, QWidget* control, TPointF p, const TSVGControlElementEvent& onControl,
                            const TRectF& aRect, const TMatrix& aMatrix, float strokeWidth, float angle);
// The marker controls of the element along path data or a point list, at the vertices where
// drawing puts markers. An automatic orientation without direction (a segment of no length)
// places the content unturned instead of leaving it out; a stroke width of 0 or less counts as 1.
void AddPathMarkersToPath(TSVGGraphicElement* element, QWidget* control, const TVQPathData& data,
                          const TSVGControlElementEvent& onControl, const TRectF& aRect, const TMatrix& aMatrix);
void AddPointsMarkersToPath(TSVGGraphicElement* element, QWidget* control, const TVQPoints& points,
                            const TSVGControlElementEvent& onControl, const TRectF& aRect, const TMatrix& aMatrix);

// Creates, fills and places the element's control, tells onControl about it, and does the same
// for every graphic child. The element's control; nullptr when none stands for it (its children
// are then skipped too).
QWidget* GenerateSVGElementControls(TSVGElement* element, QWidget* parent, const TMatrix& aMatrix,
                                    const TSVGControlElementEvent& onControl, const TRectF& aRect);
