/*
 * Builds the label and spinner in didCreate, sizes and centres the dark box in layoutSubviews, and
 * paints the box and the optional dim in draw. show() and hide() fade the alpha over
 * kFadeDuration. One timer carries a delayed hide and another the end of a fade-out. show() and
 * the one-argument hide() cancel both timers first, so a pending timer cannot undo a later call.
 */
#include "platform/widgets/ProgressHud.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "platform/ui/Drawing.h"
#include "platform/ui/TextMeasure.h"

namespace platform::widgets {

using ui::Rect;

namespace {
constexpr double kMargin = 20;
constexpr double kPadding = 4;
constexpr double kMinBox = 100;
} // namespace

ProgressHud::ProgressHud() = default;
ProgressHud::ProgressHud(Rect frame) : View(frame) {}
ProgressHud::~ProgressHud() = default;

void ProgressHud::didCreate() {
    setBackgroundColor(ui::Color::clear());
    // Starts invisible; show() fades the alpha up.
    setAlpha(0);
    label_ = View::make<ui::Label>();
    label_->setFont(ui::Font::boldSystemFontOfSize(16));
    label_->setTextColor(ui::Color::white());
    label_->setTextAlignment(ui::TextAlignment::Center);
    // Zero lines lets the label wrap onto as many lines as the measured text needs.
    label_->setNumberOfLines(0);
    addSubview(label_);
    spinner_ = View::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    addSubview(spinner_);
}

void ProgressHud::setMode(HudMode m) {
    mode_ = m;
    setNeedsLayout();
    layoutIfNeeded();
}

void ProgressHud::setLabelText(const std::string& text) {
    label_->setText(text);
    setNeedsLayout();
    layoutIfNeeded();
}

void ProgressHud::setDimBackground(bool on) {
    dim_ = on;
    setNeedsDisplay();
}

void ProgressHud::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    // Text wraps at the bounds' width minus four margins (80 points): a 320-wide overlay allows
    // text 240 wide. The result is kept at 0 or above for very narrow bounds.
    double maxText = std::max(0.0, b.width() - 4 * kMargin);
    ui::Size text = label_->text().empty()
                        ? ui::Size{0, 0}
                        : ui::TextMeasure::measure(label_->text(), label_->textStyle(), maxText);
    bool spin = mode_ == HudMode::Indeterminate;
    ui::Size sp = spin ? spinner_->intrinsicContentSize() : ui::Size{0, 0};
    double w = std::max(sp.width, text.width) + 2 * kMargin;
    // kPadding separates the spinner from the text only when both are present.
    double h = sp.height + text.height + (spin && text.height > 0 ? kPadding : 0) + 2 * kMargin;
    if (spin) {
        // If the spinner measured 37 with no text, the box would be 37 + 40 = 77 on each side,
        // raised here to 100.
        w = std::max(w, kMinBox);
        h = std::max(h, kMinBox);
    }
    box_ = Rect(b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h);
    // Centres the stack of spinner, padding and text vertically in the box; the minimum box size
    // splits its extra space above and below.
    double top = box_.y() + (h - sp.height - text.height - (spin && text.height > 0 ? kPadding : 0)) / 2;
    spinner_->setHidden(!spin);
    if (spin) {
        spinner_->setFrame(Rect(box_.midX() - sp.width / 2, top, sp.width, sp.height));
        top += sp.height + (text.height > 0 ? kPadding : 0);
        // Animates only while shown, so a layout pass while hidden does not start the spinner.
        if (showing_) spinner_->startAnimating();
    } else {
        spinner_->stopAnimating();
    }
    label_->setFrame(Rect(box_.midX() - text.width / 2, top, text.width, text.height));
}

void ProgressHud::draw(cairo_t* cr) {
    Rect b = bounds();
    if (dim_) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
        cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
        cairo_fill(cr);
    }
    platform::ui::roundedRectPath(cr, box_, 10);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_fill(cr);
}

void ProgressHud::show(bool animated) {
    // A pending delayed hide or fade end would otherwise hide the overlay again after this show.
    delayedHide_.cancel();
    fadeEnd_.cancel();
    showing_ = true;
    setHidden(false);
    setNeedsLayout();
    layoutIfNeeded();
    if (mode_ == HudMode::Indeterminate) spinner_->startAnimating();
    // A duration of 0 sets the alpha at once.
    View::animate(animated ? kFadeDuration : 0, [this] { setAlpha(1); });
}

void ProgressHud::hide(bool animated) {
    delayedHide_.cancel();
    fadeEnd_.cancel();
    showing_ = false;
    if (!animated) {
        setAlpha(0);
        finishHide();
        return;
    }
    // Touches pass through at once (alpha 0); it is drawn fading until it goes.
    View::animate(kFadeDuration, [this] { setAlpha(0); });
    // finishHide waits for the fade, so the overlay stays in its parent while it is drawn fading.
    fadeEnd_.start(kFadeDuration, [this] { finishHide(); });
}

void ProgressHud::hide(bool animated, double delay) {
    // When the timer fires, the one-argument hide runs and cancels this timer and any fade end.
    delayedHide_.start(delay, [this, animated] { hide(animated); });
}

void ProgressHud::finishHide() {
    // shared_from_this requires the overlay to be owned by a std::shared_ptr.
    auto keep = shared_from_this(); // removal may drop the last reference
    spinner_->stopAnimating();
    setHidden(true);
    if (removeOnHide_) removeFromSuperview();
}

} // namespace platform::widgets
