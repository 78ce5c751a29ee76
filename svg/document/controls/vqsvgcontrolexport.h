// The presentation of a graphic element handed to a control: whether it shows, its cursor, and
// for a shape control its opacity, fill and stroke.
#pragma once

#include <QWidget>

#include "svg/document/vqsvggraphic.h"

// The platform cursor number of an element as a Qt cursor shape.
Qt::CursorShape SVGCursorShape(std::int16_t cursor);

// Visibility from ShouldDraw and the cursor; for a TVQGPShape also the opacity, no clipping of
// children, the fill from the resolved brush and the stroke from the resolved pen, each colour
// carrying the brush's or pen's opacity below 1 in its alpha.
void AssignSVGElementToControl(TSVGGraphicElement* element, QWidget* control);
