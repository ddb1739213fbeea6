/*
 * Draws one dot per page, centred in the bounds, and keeps current_ within the page range whenever
 * either value is set. A finished tap moves one page toward the side of the current dot it landed
 * on.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace platform::ui {

PageControl::PageControl() = default;

PageControl::PageControl(Rect frame) : Control(frame) {}

void PageControl::updateVisibility() {
    // With the flag on, zero or one page hides the control.
    if (hidesForSinglePage_) setHidden(pages_ <= 1);
    setNeedsDisplay();
}

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    // Shrinking pulls the current page in: from 5 pages at page 4 to 3 pages leaves page 2. Zero
    // pages gives page 0.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    updateVisibility();
}

void PageControl::setCurrentPage(int page) {
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool on) {
    hidesForSinglePage_ = on;
    // Turning the flag off shows the control again, even if it was hidden for a single page.
    if (!on) setHidden(false);
    updateVisibility();
}

void PageControl::setPageIndicatorTintColor(Color c) {
    dotColor_ = c;
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(Color c) {
    currentColor_ = c;
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int n) const {
    if (n <= 0) return {0, 37};
    // For 3 pages the width is 3·7 + 2·9 = 39. The height is 37 for any count.
    return {n * kDotSize + (n - 1) * kDotSpacing, 37};
}

Rect PageControl::rectForDot(int page) const {
    Rect b = bounds();
    double total = sizeForNumberOfPages(pages_).width;
    // The row is centred: page i sits i·16 points right of the row's left edge.
    double x = b.midX() - total / 2 + page * (kDotSize + kDotSpacing);
    return {x, b.midY() - kDotSize / 2, kDotSize, kDotSize};
}

void PageControl::touchesEnded(const std::vector<Touch>& touches) {
    bool wasTracking = isTracking();
    Control::touchesEnded(touches);
    // Only a touch this control was tracking turns a page.
    if (!wasTracking || touches.empty() || pages_ == 0) return;
    Point p = touches.front().locationIn(this);
    if (!bounds().contains(p)) return;
    double mid = rectForDot(current_).midX();
    // At page 0 a tap left of the dot clamps to 0 and the early return sends nothing.
    int next = std::clamp(current_ + (p.x < mid ? -1 : 1), 0, pages_ - 1);
    if (next == current_) return;
    current_ = next;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void PageControl::draw(cairo_t* cr) {
    for (int i = 0; i < pages_; ++i) {
        Rect r = rectForDot(i);
        Color c = i == current_ ? currentColor_ : dotColor_;
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        cairo_arc(cr, r.midX(), r.midY(), kDotSize / 2, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

} // namespace platform::ui
