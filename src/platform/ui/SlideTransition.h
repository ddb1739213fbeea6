// The slide of a screen change (a push or pop across the screen, a presentation up or a dismissal
// down): a view animation (Animator.h) that eases out, so the views stand at their end for layout
// and touches at once and are drawn moving; `done` runs once at the end. A new screen change first
// finishes the running one, and any slide that one's `done` started, in order; the owner's end
// cancels it without `done`.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class View;

class SlideTransition {
  public:
    static constexpr double kDuration = 0.3;
    struct Move {
        std::shared_ptr<View> view;
        Rect from, to;
    };

    // Shows each view at its `from` frame now and moves it to `to` over kDuration.
    void start(std::vector<Move> moves, std::function<void()> done);
    // Puts the views where they end and runs `done` now; nothing when no slide runs.
    void finish();
    bool isRunning() const { return running_; }

  private:
    std::vector<Move> moves_;
    std::function<void()> done_;
    bool running_ = false;
    OneShotTimer end_;
};

} // namespace platform::ui
