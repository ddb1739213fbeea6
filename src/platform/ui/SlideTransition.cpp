#include "platform/ui/SlideTransition.h"

#include "platform/ui/View.h"

namespace platform::ui {

void SlideTransition::start(std::vector<Move> moves, std::function<void()> done) {
    // The running slide's `done` may start another slide (a dismissal whose completion presents,
    // a pop that pushes): that one ends too, in its turn, before this one takes the transition.
    while (running_)
        finish();
    running_ = true;
    moves_ = std::move(moves);
    done_ = std::move(done);
    View::performWithoutAnimation([&] {
        for (auto& m : moves_)
            m.view->setFrame(m.from);
    });
    View::animate(AnimationOptions{kDuration, 0, AnimationCurve::EaseOut}, [&] {
        for (auto& m : moves_)
            m.view->setFrame(m.to);
    });
    // The end is a member timer, so that an owner gone before it takes `done` with it.
    end_.start(kDuration, [this] { finish(); });
}

void SlideTransition::finish() {
    if (!running_) return;
    running_ = false;
    end_.cancel();
    auto moves = std::move(moves_);
    auto done = std::move(done_);
    moves_.clear();
    done_ = nullptr;
    for (auto& m : moves) {
        View::performWithoutAnimation([&] { m.view->setFrame(m.to); });
        Animator::removeAnimations(*m.view);
    }
    if (done) done();
}

} // namespace platform::ui
