// A coloured overlay behind a navigation bar's content that also covers the status bar above
// it, so a screen can tint its bar (black at half opacity over a picture) and take the tint away
// when it leaves.
#pragma once
#include "platform/ui/View.h"

namespace platform::widgets {

class NavBarOverlay : public ui::View {
  public:
    std::string className() const override { return "NavBarOverlay"; }
    static constexpr double kStatusBarHeight = 20;

    // Puts the overlay (made on first use) at the back of `bar` and gives it the colour.
    static std::shared_ptr<NavBarOverlay> setBackgroundColor(ui::View& bar, ui::Color c);
    // The overlay of `bar`, or nullptr.
    static std::shared_ptr<NavBarOverlay> find(ui::View& bar);
    // Removes the overlay; the bar looks as before.
    static void reset(ui::View& bar);

  protected:
    NavBarOverlay() = default;
    friend class ui::View;
};

} // namespace platform::widgets
