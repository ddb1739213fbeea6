/*
 * Draws an on/off switch from three non-interactive subviews (track, white inside, knob) that
 * didCreate builds and showState positions and colours from on_, the tints and the enabled flag.
 * Each setter stores its value and redraws through showState, which dereferences the parts, so
 * didCreate must have run first. setOn animates only by wrapping showState in View::animate, and a
 * tap that ends near the switch flips it and sends ValueChanged.
 */
#include "platform/ui/Switch.h"

namespace platform::ui {

namespace {
constexpr double kBorder = 1.5;
constexpr double kThumbInset = 2;
const Color kShadow = Color::rgba(0, 0, 0, 1);
} // namespace

Switch::Switch() : Control(Rect{0, 0, kSize.width, kSize.height}) {}

// Only the origin of the given frame is used; the size is always kSize.
Switch::Switch(Rect frame) : Control(Rect{frame.x(), frame.y(), kSize.width, kSize.height}) {}

void Switch::didCreate() {
    Control::didCreate();
    // Parts ignore touches, so every tap lands on the switch itself.
    auto part = [this](double radius) {
        auto v = View::make<View>();
        v->setUserInteractionEnabled(false);
        v->layer().setCornerRadius(radius);
        addSubview(v);
        return v;
    };
    track_ = part(kSize.height / 2);
    inside_ = part(kSize.height / 2 - kBorder);
    thumb_ = part(kSize.height / 2 - kThumbInset);
    thumb_->layer().setShadowColor(kShadow);
    thumb_->layer().setShadowOpacity(0.25);
    thumb_->layer().setShadowOffset({0, 1.5});
    thumb_->layer().setShadowRadius(1.5);
    showState();
}

void Switch::showState() {
    const double w = kSize.width, h = kSize.height;
    track_->setFrame({0, 0, w, h});
    track_->setBackgroundColor(on_ ? onTint_ : tint_);
    // The white inside shrinks towards the right end's centre, under the knob's way.
    const Rect inside{kBorder, kBorder, w - 2 * kBorder, h - 2 * kBorder};
    // When on, the inside is a zero-size rect at (w - h/2, h/2), e.g. (35.5, 15.5) for 51×31, and
    // fades to alpha 0 as it shrinks.
    inside_->setFrame(on_ ? Rect{w - h / 2, h / 2, 0, 0} : inside);
    inside_->setBackgroundColor(Color::white());
    inside_->setAlpha(on_ ? 0 : 1);
    // Knob diameter 31 - 4 = 27; its x is 2 when off and 51 - 2 - 27 = 22 when on.
    const double d = h - 2 * kThumbInset;
    thumb_->setFrame({on_ ? w - kThumbInset - d : kThumbInset, kThumbInset, d, d});
    thumb_->setBackgroundColor(isEnabled() ? thumbTint_ : Color::white(0.95));
}

void Switch::setFrame(Rect r) {
    Control::setFrame({r.x(), r.y(), kSize.width, kSize.height});
}

void Switch::setOn(bool on, bool animated) {
    // An unchanged value returns early, so no redraw or animation starts.
    if (on_ == on) return;
    on_ = on;
    if (animated)
        View::animate(kToggleDuration, [this] { showState(); });
    else
        showState();
}

void Switch::setOnTintColor(Color c) {
    onTint_ = c;
    showState();
}

void Switch::setTintColor(Color c) {
    tint_ = c;
    showState();
}

void Switch::setThumbTintColor(Color c) {
    thumbTint_ = c;
    showState();
}

void Switch::setEnabled(bool on) {
    Control::setEnabled(on);
    // Only the knob's colour depends on enabled, so the other parts are left as they are.
    thumb_->setBackgroundColor(isEnabled() ? thumbTint_ : Color::white(0.95));
}

void Switch::touchesEnded(const std::vector<Touch>& touches) {
    // Read before the base call, which may end tracking.
    bool wasTracking = isTracking();
    Control::touchesEnded(touches);
    if (!wasTracking || touches.empty() || !isEnabled()) return;
    Point p = touches.front().locationIn(this);
    Rect b = bounds();
    // A finger lifted up to kTouchMargin outside the bounds still counts as a tap.
    bool inside = p.x >= b.minX() - kTouchMargin && p.x <= b.maxX() + kTouchMargin &&
                  p.y >= b.minY() - kTouchMargin && p.y <= b.maxY() + kTouchMargin;
    if (!inside) return;
    // The event is sent only here, so a change made through setOn sends none.
    setOn(!on_, true);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

} // namespace platform::ui
