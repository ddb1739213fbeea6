#include "platform/ui/Switch.h"

#include <cairo.h>
#include <cmath>

#include "platform/ui/Drawing.h"

namespace platform::ui {

Switch::Switch() : Control(Rect{0, 0, kSize.width, kSize.height}) {}

Switch::Switch(Rect frame) : Control(Rect{frame.x(), frame.y(), kSize.width, kSize.height}) {}

void Switch::setFrame(Rect r) {
    Control::setFrame({r.x(), r.y(), kSize.width, kSize.height});
}

void Switch::setOn(bool on, bool) {
    if (on_ == on) return;
    on_ = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(Color c) {
    onTint_ = c;
    setNeedsDisplay();
}

void Switch::setTintColor(Color c) {
    tint_ = c;
    setNeedsDisplay();
}

void Switch::setThumbTintColor(Color c) {
    thumbTint_ = c;
    setNeedsDisplay();
}

void Switch::touchesEnded(const std::vector<Touch>& touches) {
    bool wasTracking = isTracking();
    Control::touchesEnded(touches);
    if (!wasTracking || touches.empty() || !isEnabled()) return;
    Point p = touches.front().locationIn(this);
    Rect b = bounds();
    bool inside = p.x >= b.minX() - kTouchMargin && p.x <= b.maxX() + kTouchMargin &&
                  p.y >= b.minY() - kTouchMargin && p.y <= b.maxY() + kTouchMargin;
    if (!inside) return;
    setOn(!on_, true);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::draw(cairo_t* cr) {
    Rect b = bounds();
    Rect track{b.x() + 0.5, b.y() + 0.5, kSize.width - 1, kSize.height - 1};
    double radius = track.height() / 2;
    roundedRectPath(cr, track, radius);
    if (on_) {
        setSourceColor(cr, onTint_);
        cairo_fill(cr);
    } else {
        setSourceColor(cr, Color::white());
        cairo_fill_preserve(cr);
        setSourceColor(cr, tint_);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
    double knobR = radius - 1.5;
    double cx = on_ ? track.maxX() - radius : track.minX() + radius;
    cairo_arc(cr, cx, track.midY() + 0.5, knobR, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_fill(cr);
    cairo_arc(cr, cx, track.midY(), knobR, 0, 2 * M_PI);
    setSourceColor(cr, isEnabled() ? thumbTint_ : Color::white(0.95));
    cairo_fill(cr);
}

} // namespace platform::ui
