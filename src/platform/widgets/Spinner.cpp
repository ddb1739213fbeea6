/*
 * Draws an activity wheel of twelve spokes whose brightest spoke advances on a repeating timer.
 * startAnimating schedules the timer and shows the view; stopAnimating cancels it and, by default,
 * hides the view again. The timer holds the view only weakly and invalidates itself once the view
 * is gone, and the destructor invalidates it too. Style chooses the default colour and the
 * intrinsic size, while setColor overrides the colour alone.
 */
#include "platform/widgets/Spinner.h"

#include <cairo.h>
#include <cmath>

namespace platform::widgets {

namespace {
ui::Color styleColor(SpinnerStyle s) {
    // The Gray style uses half-bright grey; both white styles use full white.
    return s == SpinnerStyle::Gray ? ui::Color::white(0.5) : ui::Color::white(1);
}
double styleSize(SpinnerStyle s) {
    return s == SpinnerStyle::WhiteLarge ? 37 : 20;
}
} // namespace

Spinner::Spinner(SpinnerStyle style) : style_(style), color_(styleColor(style)) {
    // The initial frame follows the style: 37 by 37 for WhiteLarge, 20 by 20 otherwise.
    setFrame(ui::Rect(0, 0, styleSize(style), styleSize(style)));
    setHidden(true);
    setUserInteractionEnabled(false);
}

Spinner::~Spinner() {
    if (timer_) timer_->invalidate();
}

void Spinner::setStyle(SpinnerStyle s) {
    style_ = s;
    color_ = styleColor(s);
    setNeedsDisplay();
}

void Spinner::setColor(ui::Color c) {
    color_ = c;
    setNeedsDisplay();
}

void Spinner::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    // While animating the view stays visible; the new setting only takes effect on the next stop.
    if (!animating_) setHidden(on);
}

void Spinner::startAnimating() {
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    // A weak reference keeps the repeating timer from holding the view alive.
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = Timer::scheduled(1.0 / 12, true, [weak](Timer& t) {
        auto self = std::static_pointer_cast<Spinner>(weak.lock());
        if (!self) return t.invalidate();
        // Twelve steps per second move the bright spoke once around the wheel each second.
        self->step_ = (self->step_ + 1) % 12;
        self->setNeedsDisplay();
    });
}

void Spinner::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (hidesWhenStopped_) setHidden(true);
}

ui::Size Spinner::intrinsicContentSize() const {
    return {styleSize(style_), styleSize(style_)};
}

void Spinner::draw(cairo_t* cr) {
    ui::Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    cairo_translate(cr, b.x() + b.width() / 2, b.y() + b.height() / 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The stroke scales with the radius but never drops below 1.5, for example 1.8 at radius 10.
    cairo_set_line_width(cr, std::max(1.5, r * 0.18));
    for (int i = 0; i < 12; ++i) {
        // Age counts steps since spoke i was brightest; age 0 is fully opaque and age 11 falls to
        // about 0.21 of the colour's alpha.
        int age = (step_ - i + 12) % 12;
        // Spoke 0 points straight up and the rest follow clockwise in 30-degree steps.
        double angle = i * M_PI / 6 - M_PI / 2;
        cairo_set_source_rgba(cr, color_.r, color_.g, color_.b, color_.a * (1 - age / 14.0));
        // Each spoke runs from half the radius to 0.9 of it, leaving the centre empty.
        cairo_move_to(cr, std::cos(angle) * r * 0.5, std::sin(angle) * r * 0.5);
        cairo_line_to(cr, std::cos(angle) * r * 0.9, std::sin(angle) * r * 0.9);
        cairo_stroke(cr);
    }
}

} // namespace platform::widgets
