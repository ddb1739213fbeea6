/*
 * Wraps the Cairo calls the views use to set a colour and to trace a rounded rectangle path.
 */
#include "platform/ui/Drawing.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

void setSourceColor(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void roundedRectPath(cairo_t* cr, Rect r, double radius) {
    // The upper bound is kept at least 0 so std::clamp stays valid for negative sizes; a 40 by 20
    // rectangle with radius 15 gets radius 10.
    radius = std::clamp(radius, 0.0, std::max(0.0, std::min(r.width(), r.height()) / 2));
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    // Starts a fresh sub-path so no line is drawn from the current point to the first arc.
    cairo_new_sub_path(cr);
    // Corners are traced clockwise on screen, starting at the top-right, each arc a quarter turn.
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

} // namespace platform::ui
