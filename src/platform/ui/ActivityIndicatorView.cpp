/*
 * Draws a spinner of twelve spokes, sized and coloured by style and hidden until started; while
 * animating, a timer advances the leading spoke one step each interval and requests a redraw.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <cairo.h>
#include <cmath>

#include "platform/foundation/Timer.h"

namespace platform::ui {

namespace {
constexpr int kSpokes = 12;
Color defaultColor(ActivityIndicatorViewStyle s) {
    return s == ActivityIndicatorViewStyle::Gray ? Color::rgb255(153, 153, 153) : Color::white();
}
Size sizeFor(ActivityIndicatorViewStyle s) {
    return s == ActivityIndicatorViewStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}
} // namespace

ActivityIndicatorView::ActivityIndicatorView() : ActivityIndicatorView(ActivityIndicatorViewStyle::White) {}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect{0, 0, sizeFor(style).width, sizeFor(style).height}), style_(style),
      color_(defaultColor(style)) {
    // Starts hidden and lets touches pass through; the default style is White.
    setHidden(true);
    setUserInteractionEnabled(false);
}

ActivityIndicatorView::~ActivityIndicatorView() = default;

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s) {
    style_ = s;
    color_ = defaultColor(s);
    Rect f = frame();
    Size size = sizeFor(s);
    // Keeps the centre while resizing, e.g. from 20x20 to 37x37 for WhiteLarge, and resets any
    // custom colour to the style's default.
    setFrame({f.midX() - size.width / 2, f.midY() - size.height / 2, size.width, size.height});
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(Color c) {
    color_ = c;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    // While animating the view stays shown; the setting applies at the next stop.
    if (!animating_) setHidden(on);
}

void ActivityIndicatorView::startAnimating() {
    // Shows the view on every call, but starts the timer only once.
    setHidden(false);
    if (animating_) return;
    animating_ = true;
    timer_.start(kStepInterval, [this] {
        phase_ = (phase_ + 1) % kSpokes;
        setNeedsDisplay();
    });
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    timer_.cancel();
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
}

Size ActivityIndicatorView::intrinsicContentSize() const {
    return sizeFor(style_);
}

void ActivityIndicatorView::draw(cairo_t* cr) {
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    double inner = r * 0.45, width = std::max(1.5, r * 0.18);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width);
    for (int i = 0; i < kSpokes; ++i) {
        // The brightest spoke leads; the ones behind it fade.
        int age = (phase_ - i + kSpokes) % kSpokes;
        double alpha = animating_ ? 1.0 - 0.75 * age / (kSpokes - 1) : 0.3 + 0.7 * (i == 0);
        // Spoke 0 points up; with y growing downward, higher spokes follow clockwise.
        double a = 2 * M_PI * i / kSpokes - M_PI / 2;
        double dx = std::cos(a), dy = std::sin(a);
        cairo_set_source_rgba(cr, color_.r, color_.g, color_.b, color_.a * alpha);
        cairo_move_to(cr, b.midX() + dx * inner, b.midY() + dy * inner);
        // Ends half a line width short of the radius so the round cap stays inside the bounds.
        cairo_line_to(cr, b.midX() + dx * (r - width / 2), b.midY() + dy * (r - width / 2));
        cairo_stroke(cr);
    }
}

} // namespace platform::ui
