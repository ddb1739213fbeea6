#include "platform/ui/Slider.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace platform::ui {

namespace {
constexpr double kTrackHeight = 2;
void setColor(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}
} // namespace

Slider::Slider() = default;

Slider::Slider(Rect frame) : Control(frame) {}

void Slider::setValue(float v, bool) {
    float clamped = std::clamp(v, min_, std::max(min_, max_));
    if (clamped == value_) return;
    value_ = clamped;
    setNeedsDisplay();
}

void Slider::setMinimumValue(float v) {
    min_ = v;
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(float v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

void Slider::setMinimumTrackTintColor(Color c) {
    minTint_ = c;
    setNeedsDisplay();
}

void Slider::setMaximumTrackTintColor(Color c) {
    maxTint_ = c;
    setNeedsDisplay();
}

void Slider::setThumbTintColor(Color c) {
    thumbTint_ = c;
    setNeedsDisplay();
}

void Slider::setThumbImage(std::shared_ptr<Image> img, unsigned state) {
    (state & ControlStateHighlighted ? thumbImageHighlighted_ : thumbImage_) = std::move(img);
    setNeedsDisplay();
}

std::shared_ptr<Image> Slider::thumbImageForState(unsigned state) const {
    if ((state & ControlStateHighlighted) && thumbImageHighlighted_) return thumbImageHighlighted_;
    return thumbImage_;
}

Size Slider::thumbSize() const {
    if (thumbImage_) return thumbImage_->size();
    return {kThumbSide, kThumbSide};
}

Rect Slider::trackRect() const {
    Rect b = bounds();
    return {b.x(), b.y() + (b.height() - kTrackHeight) / 2, b.width(), kTrackHeight};
}

Rect Slider::thumbRect() const {
    Rect b = bounds();
    Size t = thumbSize();
    double travel = std::max(0.0, b.width() - t.width);
    double f = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    return {b.x() + travel * f, b.y() + (b.height() - t.height) / 2, t.width, t.height};
}

float Slider::valueAtX(double x) const {
    Rect b = bounds();
    double tw = thumbSize().width;
    double travel = b.width() - tw;
    if (travel <= 0) return min_;
    double f = std::clamp((x - b.x() - tw / 2) / travel, 0.0, 1.0);
    return static_cast<float>(min_ + f * (max_ - min_));
}

void Slider::trackTo(double x) {
    float before = value_;
    setValue(valueAtX(x - grabOffset_));
    if (continuous_ && value_ != before) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Slider::touchesBegan(const std::vector<Touch>& touches) {
    if (!isEnabled() || touches.empty()) return;
    Control::touchesBegan(touches); // TouchDown sees the value from before the touch
    sliding_ = true;
    double x = touches.front().locationIn(this).x;
    Rect thumb = thumbRect();
    // A finger on the thumb drags it from where it holds it; elsewhere the thumb jumps under it.
    grabOffset_ = x >= thumb.minX() && x <= thumb.maxX() ? x - thumb.midX() : 0;
    trackTo(x);
}

void Slider::touchesMoved(const std::vector<Touch>& touches) {
    Control::touchesMoved(touches);
    if (!sliding_ || touches.empty()) return;
    setHighlighted(true); // the thumb stays held however far the finger wanders
    trackTo(touches.front().locationIn(this).x);
}

void Slider::touchesEnded(const std::vector<Touch>& touches) {
    if (!sliding_) return Control::touchesEnded(touches);
    sliding_ = false;
    if (!continuous_) sendActionsForControlEvents(ControlEvent::ValueChanged);
    Control::touchesEnded(touches);
}

void Slider::touchesCancelled(const std::vector<Touch>& touches) {
    sliding_ = false;
    Control::touchesCancelled(touches);
}

void Slider::draw(cairo_t* cr) {
    Rect track = trackRect();
    Rect thumb = thumbRect();
    double split = thumb.midX();
    setColor(cr, minTint_);
    cairo_rectangle(cr, track.minX(), track.minY(), std::max(0.0, split - track.minX()), track.height());
    cairo_fill(cr);
    setColor(cr, maxTint_);
    cairo_rectangle(cr, split, track.minY(), std::max(0.0, track.maxX() - split), track.height());
    cairo_fill(cr);
    if (auto img = thumbImageForState(state())) {
        img->drawInRect(cr, thumb);
        return;
    }
    double r = thumb.width() / 2;
    cairo_arc(cr, thumb.midX(), thumb.midY() + 1, r - 0.5, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_fill(cr);
    cairo_arc(cr, thumb.midX(), thumb.midY(), r - 0.5, 0, 2 * M_PI);
    setColor(cr, thumbTint_);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.1);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

} // namespace platform::ui
