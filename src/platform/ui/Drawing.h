// Small Cairo drawing steps shared by the views that draw themselves and by the renderer.
#pragma once
#include <cairo.h>

#include "platform/ui/Geometry.h"

namespace platform::ui {

// Sets the source colour of `cr`.
void setSourceColor(cairo_t* cr, Color c);
// Adds a rectangle with rounded corners to the current path as a closed sub-path. The radius is
// kept between 0 and half the shorter side; with 0 the path is a plain rectangle.
void roundedRectPath(cairo_t* cr, Rect r, double radius);

} // namespace platform::ui
