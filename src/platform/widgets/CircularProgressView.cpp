/*
 * Draws the ring with cairo. Each setter stores its value, clamped where needed, and asks for a
 * redraw. draw() strokes the full track circle first and then the progress arc over it. Both use
 * one radius, set in by half the line width, so the stroke stays inside the bounds.
 */
#include "platform/widgets/CircularProgressView.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace platform::widgets {

CircularProgressView::CircularProgressView() {
    setBackgroundColor(ui::Color::clear());
}

void CircularProgressView::setProgress(double p) {
    // NaN would pass through clamp unchanged, so it becomes 0 here; 1.4 becomes 1 and -0.2 becomes
    // 0.
    progress_ = std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}
void CircularProgressView::setTrackTintColor(ui::Color c) {
    track_ = c;
    setNeedsDisplay();
}
void CircularProgressView::setProgressTintColor(ui::Color c) {
    tint_ = c;
    setNeedsDisplay();
}
void CircularProgressView::setRoundedCorners(bool on) {
    rounded_ = on;
    setNeedsDisplay();
}
void CircularProgressView::setThicknessRatio(double r) {
    thickness_ = std::clamp(r, 0.0, 1.0);
    setNeedsDisplay();
}

void CircularProgressView::draw(cairo_t* cr) {
    ui::Rect b = bounds();
    double radius = std::min(b.width(), b.height()) / 2;
    double line = radius * thickness_;
    // A zero-sized view or a thickness ratio of 0 draws nothing, not even the track.
    if (radius <= 0 || line <= 0) return;
    // With 100x60 bounds, the radius is 30, the line is 9 at the default 0.3, and the stroke's
    // centre line runs at r = 25.5.
    double cx = b.midX(), cy = b.midY(), r = radius - line / 2;
    cairo_set_line_width(cr, line);
    cairo_set_source_rgba(cr, track_.r, track_.g, track_.b, track_.a);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_stroke(cr);
    if (progress_ <= 0) return;
    cairo_set_line_cap(cr, rounded_ ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_source_rgba(cr, tint_.r, tint_.g, tint_.b, tint_.a);
    // Angles start at -π/2 (twelve o'clock) and grow clockwise in cairo's y-down space, so
    // progress 0.25 ends at angle 0 (three o'clock).
    cairo_arc(cr, cx, cy, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * progress_);
    cairo_stroke(cr);
}

} // namespace platform::widgets
