// A window to host views under test and one-finger gestures in window coordinates.
#pragma once
#include <memory>

#include "platform/ui/Window.h"

namespace uitest {

using namespace platform::ui;

inline std::shared_ptr<Window> makeWindow(double w = 320, double h = 568) {
    return View::make<Window>(Rect{0, 0, w, h});
}

inline void tap(Window& w, Point p) {
    w.touchDown(p);
    w.touchUp(p);
}

// Down at `from`, `steps` even moves to `to`, up at `to`.
inline void drag(Window& w, Point from, Point to, int steps = 4) {
    w.touchDown(from);
    for (int i = 1; i <= steps; ++i)
        w.touchMove({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    w.touchUp(to);
}

} // namespace uitest
