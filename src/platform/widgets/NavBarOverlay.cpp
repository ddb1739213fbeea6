/*
 * The bar's overlay is looked up among its subviews, made on first use and inserted at index 0
 * behind the bar's content; reset() takes it out again.
 */
#include "platform/widgets/NavBarOverlay.h"

namespace platform::widgets {

std::shared_ptr<NavBarOverlay> NavBarOverlay::find(ui::View& bar) {
    for (auto& s : bar.subviews())
        if (auto o = std::dynamic_pointer_cast<NavBarOverlay>(s)) return o;
    return nullptr;
}

std::shared_ptr<NavBarOverlay> NavBarOverlay::setBackgroundColor(ui::View& bar, ui::Color c) {
    auto overlay = find(bar);
    if (!overlay) {
        overlay = View::make<NavBarOverlay>();
        overlay->setUserInteractionEnabled(false);
        bar.insertSubview(overlay, 0);
    }
    ui::Rect b = bar.bounds();
    // Reset on every call so a resized bar stays covered; a 320x44 bar gets the frame (0, -20,
    // 320, 64).
    overlay->setFrame(ui::Rect(0, -kStatusBarHeight, b.width(), b.height() + kStatusBarHeight));
    overlay->View::setBackgroundColor(c);
    return overlay;
}

void NavBarOverlay::reset(ui::View& bar) {
    if (auto o = find(bar)) o->removeFromSuperview();
}

} // namespace platform::widgets
