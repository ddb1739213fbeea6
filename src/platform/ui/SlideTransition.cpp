#include "platform/ui/SlideTransition.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/ui/View.h"

namespace platform::ui {

namespace {
constexpr double kFrameInterval = 1.0 / 60;

Rect between(Rect a, Rect b, double f) {
    return Rect(a.x() + (b.x() - a.x()) * f, a.y() + (b.y() - a.y()) * f,
                a.width() + (b.width() - a.width()) * f, a.height() + (b.height() - a.height()) * f);
}
} // namespace

void SlideTransition::start(std::vector<Move> moves, std::function<void()> done) {
    finish();
    moves_ = std::move(moves);
    done_ = std::move(done);
    start_ = Clock::now();
    for (auto& m : moves_)
        m.view->setFrame(m.from);
    frames_.start(kFrameInterval, [this] { step(); });
    end_.start(kDuration, [this] { finish(); });
}

void SlideTransition::step() {
    double t = std::clamp((Clock::now() - start_) / kDuration, 0.0, 1.0);
    double eased = 1 - std::pow(1 - t, 3);
    for (auto& m : moves_)
        m.view->setFrame(between(m.from, m.to, eased));
}

void SlideTransition::finish() {
    if (!done_) return;
    frames_.cancel();
    end_.cancel();
    auto moves = std::move(moves_);
    auto done = std::move(done_);
    moves_.clear();
    done_ = nullptr;
    for (auto& m : moves)
        m.view->setFrame(m.to);
    done();
}

} // namespace platform::ui
