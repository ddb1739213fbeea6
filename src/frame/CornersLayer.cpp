/*
 * Fills the triangle path with the fill colour, sized to the layer's current frame each time it
 * draws.
 */
#include "frame/CornersLayer.h"

#include <cairo.h>

void CornersLayer::drawInContext(cairo_t* cr) {
    double w = frame().width(), h = frame().height();
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w / 2, h);
    cairo_line_to(cr, w, 0);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, fillColor_.r, fillColor_.g, fillColor_.b, fillColor_.a);
    cairo_fill(cr);
}
