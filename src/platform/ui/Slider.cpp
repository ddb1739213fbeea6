/*
 * Holds a value clamped to [min_, max_] and maps it to and from a thumb position along a
 * horizontal or upright track. thumbRect and valueAtPoint are inverses over the thumb's travel,
 * which is the track length less the thumb's size. Touch handling keeps a grab offset so a held
 * thumb does not jump. trackTo turns each finger position into a value and, for continuous
 * sliders, sends ValueChanged. draw paints the two track halves split at the thumb's centre, then
 * either the thumb image or a drawn circle.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "platform/ui/Drawing.h"
#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

namespace {
// Thickness of the drawn track, which is centred across the slider.
constexpr double kTrackHeight = 2;
} // namespace

Slider::Slider() = default;

Slider::Slider(Rect frame) : Control(frame) {}

void Slider::setValue(float v, bool) {
    if (std::isnan(v)) return; // a value computed from an unknown length leaves the thumb alone
    // Clamping against max(min_, max_) keeps std::clamp's low bound from passing its high one. The
    // animated flag is ignored, and an unchanged value skips the redraw.
    float clamped = std::clamp(v, min_, std::max(min_, max_));
    if (clamped == value_) return;
    value_ = clamped;
    setNeedsDisplay();
}

void Slider::setMinimumValue(float v) {
    min_ = v;
    // Raising the minimum past the maximum drags the maximum with it, and then the value is
    // re-clamped: min 0, max 1, value 0.5 and setMinimumValue(2) leave min, max and value all at
    // 2.
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(float v) {
    max_ = v;
    // Mirror of setMinimumValue: the minimum follows a maximum lowered below it.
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

// A state with the highlighted bit sets the highlighted image, and any other state sets the normal
// one.
void Slider::setThumbImage(std::shared_ptr<Image> img, unsigned state) {
    (state & ControlStateHighlighted ? thumbImageHighlighted_ : thumbImage_) = std::move(img);
    setNeedsDisplay();
}

std::shared_ptr<Image> Slider::thumbImageForState(unsigned state) const {
    // While highlighted with no highlighted image, the normal image is used.
    if ((state & ControlStateHighlighted) && thumbImageHighlighted_) return thumbImageHighlighted_;
    return thumbImage_;
}

Size Slider::thumbSize() const {
    // The normal image's size sets the thumb size in every state.
    if (thumbImage_) return thumbImage_->size();
    return {kThumbSide, kThumbSide};
}

void Slider::setVertical(bool on) {
    vertical_ = on;
    setNeedsDisplay();
}

double Slider::trackLength() const {
    return vertical_ ? bounds().height() : bounds().width();
}

double Slider::along(Point p) const {
    Rect b = bounds();
    // Upright sliders measure up from the bottom edge, so larger values sit higher.
    return vertical_ ? b.maxY() - p.y : p.x - b.x();
}

Rect Slider::trackRect() const {
    Rect b = bounds();
    if (vertical_) return {b.x() + (b.width() - kTrackHeight) / 2, b.y(), kTrackHeight, b.height()};
    return {b.x(), b.y() + (b.height() - kTrackHeight) / 2, b.width(), kTrackHeight};
}

Rect Slider::thumbRect() const {
    Rect b = bounds();
    Size t = thumbSize();
    double thumbAlong = vertical_ ? t.height : t.width;
    // The travel is the track less the thumb, so the thumb never overhangs: a width of 200 with a
    // 28-point thumb gives 172, and a value of 0.5 in 0..1 puts the thumb's left edge at 86.
    double travel = std::max(0.0, trackLength() - thumbAlong);
    // A zero-width range puts the thumb at the start.
    double f = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    if (vertical_)
        return {b.x() + (b.width() - t.width) / 2, b.maxY() - t.height - travel * f, t.width, t.height};
    return {b.x() + travel * f, b.y() + (b.height() - t.height) / 2, t.width, t.height};
}

float Slider::valueAtPoint(Point p) const {
    double thumbAlong = vertical_ ? thumbSize().height : thumbSize().width;
    double travel = trackLength() - thumbAlong;
    // A slider too short for its thumb reads as the minimum.
    if (travel <= 0) return min_;
    // Half the thumb is subtracted so a finger on the thumb centre maps back to its value: x 100
    // on a 200-wide slider gives (100 − 14) / 172 = 0.5. Points beyond either end clamp.
    double f = std::clamp((along(p) - thumbAlong / 2) / travel, 0.0, 1.0);
    return static_cast<float>(min_ + f * (max_ - min_));
}

void Slider::trackTo(Point p) {
    float before = value_;
    // The grab offset is removed along the track. On an upright slider the distance grows as y
    // falls, so the offset is added to y.
    Point q = vertical_ ? Point{p.x, p.y + grabOffset_} : Point{p.x - grabOffset_, p.y};
    setValue(valueAtPoint(q));
    // Continuous sliders report each move that changes the value, and the others wait for
    // touchesEnded.
    if (continuous_ && value_ != before) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Slider::touchesBegan(const std::vector<Touch>& touches) {
    // A disabled slider ignores the touch without passing it to the control base.
    if (!isEnabled() || touches.empty()) return;
    Control::touchesBegan(touches); // TouchDown sees the value from before the touch
    sliding_ = true;
    Point p = touches.front().locationIn(this);
    Rect thumb = thumbRect();
    // A finger on the thumb drags it from where it holds it; elsewhere the thumb jumps under it.
    double centre = along({thumb.midX(), thumb.midY()});
    double finger = along(p);
    double half = (vertical_ ? thumb.height() : thumb.width()) / 2;
    // With the thumb centre at 100, a half-width of 14 and the finger at 108, the offset is 8, so
    // trackTo reads 100 and the value stays put. A finger at 150 gives an offset of 0, and the
    // thumb centres on it.
    grabOffset_ = std::abs(finger - centre) <= half ? finger - centre : 0;
    trackTo(p);
}

void Slider::touchesMoved(const std::vector<Touch>& touches) {
    Control::touchesMoved(touches);
    // Moves from a touch that did not start a slide reach the base but move nothing.
    if (!sliding_ || touches.empty()) return;
    setHighlighted(true); // the thumb stays held however far the finger wanders
    trackTo(touches.front().locationIn(this));
}

void Slider::touchesEnded(const std::vector<Touch>& touches) {
    // Touches that never started a slide just reach the base.
    if (!sliding_) return Control::touchesEnded(touches);
    sliding_ = false;
    // A non-continuous slider reports once on lift, whether or not the value changed, before the
    // base sees touch-up.
    if (!continuous_) sendActionsForControlEvents(ControlEvent::ValueChanged);
    Control::touchesEnded(touches);
}

void Slider::touchesCancelled(const std::vector<Touch>& touches) {
    // A cancelled drag keeps the value it reached and sends no ValueChanged from here.
    sliding_ = false;
    Control::touchesCancelled(touches);
}

bool Slider::blocksAncestorGesture(const GestureRecognizer& g) const {
    // Any pan recogniser of an ancestor is blocked, in addition to whatever the base blocks.
    return dynamic_cast<const PanGestureRecognizer*>(&g) || Control::blocksAncestorGesture(g);
}

void Slider::draw(cairo_t* cr) {
    Rect track = trackRect();
    Rect thumb = thumbRect();
    // The minimum track runs from the start of the track to the thumb's centre.
    Rect minPart =
        vertical_ ? Rect{track.x(), thumb.midY(), track.width(), std::max(0.0, track.maxY() - thumb.midY())}
                  : Rect{track.x(), track.y(), std::max(0.0, thumb.midX() - track.x()), track.height()};
    Rect maxPart =
        vertical_ ? Rect{track.x(), track.y(), track.width(), std::max(0.0, thumb.midY() - track.y())}
                  : Rect{thumb.midX(), track.y(), std::max(0.0, track.maxX() - thumb.midX()), track.height()};
    setSourceColor(cr, minTint_);
    cairo_rectangle(cr, minPart.x(), minPart.y(), minPart.width(), minPart.height());
    cairo_fill(cr);
    setSourceColor(cr, maxTint_);
    cairo_rectangle(cr, maxPart.x(), maxPart.y(), maxPart.width(), maxPart.height());
    cairo_fill(cr);
    // An image thumb, chosen by the current control state, replaces the drawn circle.
    if (auto img = thumbImageForState(state())) {
        img->drawInRect(cr, thumb);
        return;
    }
    // The circle's radius comes from the thumb width, and a soft shadow drawn one point lower goes
    // first.
    double r = thumb.width() / 2;
    cairo_arc(cr, thumb.midX(), thumb.midY() + 1, r - 0.5, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_fill(cr);
    cairo_arc(cr, thumb.midX(), thumb.midY(), r - 0.5, 0, 2 * M_PI);
    setSourceColor(cr, thumbTint_);
    // The preserved path is stroked with a faint hairline around the tinted thumb.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.1);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

} // namespace platform::ui
