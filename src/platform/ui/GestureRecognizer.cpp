/*
 * Runs the state machines of tap, pan and long-press recognizers. Each subclass records the touch
 * through the base handlers, then moves its state with setState. setState notifies targets for
 * Began, Changed, Ended and Cancelled, and asks the delegate before leaving Possible. Each gesture
 * ends in Ended, Cancelled or Failed and stays there until reset puts it back to Possible.
 */
#include "platform/ui/GestureRecognizer.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"

namespace platform::ui {

namespace {
double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}
} // namespace

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(const void* target, Action action) {
    if (action) targets_.emplace_back(target, std::move(action));
}

void GestureRecognizer::removeTarget(const void* target) {
    std::erase_if(targets_, [&](auto& t) { return !target || t.first == target; });
}

void GestureRecognizer::setEnabled(bool on) {
    enabled_ = on;
    // Disabling an active recognizer cancels it, which notifies its targets.
    if (!on && isActive()) setState(GestureState::Cancelled);
}

Point GestureRecognizer::locationInView(const View* v) const {
    return touch_.locationIn(v);
}

void GestureRecognizer::touchesBegan(const Touch& t) {
    touch_ = t;
}
void GestureRecognizer::touchesMoved(const Touch& t) {
    touch_ = t;
}
void GestureRecognizer::touchesEnded(const Touch& t) {
    touch_ = t;
}
void GestureRecognizer::touchesCancelled(const Touch& t) {
    touch_ = t;
    // Only a recognizer that has begun reports Cancelled to its targets; one still possible fails
    // silently.
    if (isActive())
        setState(GestureState::Cancelled);
    else
        setState(GestureState::Failed);
}

void GestureRecognizer::reset() {
    // Sets the state directly, so no targets or delegate are called.
    state_ = GestureState::Possible;
}

void GestureRecognizer::setState(GestureState s) {
    // Only a move out of Possible consults the delegate; Ended after Changed skips the question.
    bool starting =
        state_ == GestureState::Possible && (s == GestureState::Began || s == GestureState::Ended);
    if (starting && delegate_ && !delegate_->gestureRecognizerShouldBegin(*this)) {
        state_ = GestureState::Failed;
        return;
    }
    state_ = s;
    if (s == GestureState::Possible || s == GestureState::Failed) return;
    // Holds the recognizer and copies the targets, so a target may remove itself or release the
    // recognizer while the loop runs.
    auto keep = shared_from_this();
    auto targets = targets_;
    for (auto& t : targets)
        t.second(*this);
}

// --- tap

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::create(const void* target, Action action) {
    auto g = std::shared_ptr<TapGestureRecognizer>(new TapGestureRecognizer());
    g->addTarget(target, std::move(action));
    return g;
}

void TapGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    start_ = t.location;
}

void TapGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    // Moving more than 10 points from where the touch began fails the tap.
    if (distance(start_, t.location) > kAllowableMovement) setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    // Once failed or recognized, later lifts are ignored until reset.
    if (state() != GestureState::Possible) return;
    if (distance(start_, t.location) > kAllowableMovement) {
        setState(GestureState::Failed);
        return;
    }
    double now = platform::Clock::now();
    // A lift within 0.35 s of the previous one extends the count: with two taps required, the
    // first lift counts 1 and a second lift 0.2 s later counts 2 and recognizes. A negative
    // lastUp_ means there was no earlier lift.
    count_ = (lastUp_ >= 0 && now - lastUp_ < 0.35) ? count_ + 1 : 1;
    lastUp_ = now;
    if (count_ >= taps_) {
        // The count starts again so the next tap sequence is counted from one.
        count_ = 0;
        setState(GestureState::Ended);
    }
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
}

// --- pan

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::create(const void* target, Action action) {
    auto g = std::shared_ptr<PanGestureRecognizer>(new PanGestureRecognizer());
    g->addTarget(target, std::move(action));
    return g;
}

Point PanGestureRecognizer::translationInView(const View*) const {
    // Current location minus start, in window terms; the view argument is not used.
    return {touch_.location.x - start_.x, touch_.location.y - start_.y};
}

void PanGestureRecognizer::setTranslation(Point t, const View*) {
    // Moves the start so that the translation right now equals t; setTranslation({0, 0}) makes
    // later movement relative to here.
    start_ = {touch_.location.x - t.x, touch_.location.y - t.y};
}

Point PanGestureRecognizer::velocityInView(const View*) const {
    return velocity_;
}

void PanGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    start_ = last_ = t.location;
    lastTime_ = platform::Clock::now();
    velocity_ = {};
}

void PanGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    double now = platform::Clock::now();
    double dt = now - lastTime_;
    // With no time elapsed, the previous velocity is kept rather than dividing by zero.
    if (dt > 0) velocity_ = {(t.location.x - last_.x) / dt, (t.location.y - last_.y) / dt};
    last_ = t.location;
    lastTime_ = now;
    if (state() == GestureState::Possible) {
        // The pan begins on the first move at least 10 points from the start; smaller moves only
        // update velocity.
        if (distance(start_, t.location) < kHysteresis) return;
        setState(GestureState::Began);
    } else if (isActive()) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    // A lift before the pan began fails it without notifying targets.
    if (isActive())
        setState(GestureState::Ended);
    else
        setState(GestureState::Failed);
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    velocity_ = {};
}

// --- long press

std::shared_ptr<LongPressGestureRecognizer> LongPressGestureRecognizer::create(const void* target,
                                                                               Action action) {
    auto g = std::shared_ptr<LongPressGestureRecognizer>(new LongPressGestureRecognizer());
    g->addTarget(target, std::move(action));
    return g;
}

LongPressGestureRecognizer::~LongPressGestureRecognizer() = default;

void LongPressGestureRecognizer::stopTimer() {
    timer_.cancel();
}

void LongPressGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    start_ = t.location;
    stopTimer();
    // The timer begins the gesture only if nothing failed it before the press duration passed; the
    // previous timer is stopped first so only one is pending.
    timer_.start(duration_, [this] {
        if (state() == GestureState::Possible) setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    if (state() == GestureState::Possible) {
        // Moving beyond the allowed distance before the timer fires fails the press and stops the
        // timer.
        if (distance(start_, t.location) > movement_) {
            stopTimer();
            setState(GestureState::Failed);
        }
    } else if (isActive()) {
        // After it began, every move is reported as Changed, with no distance limit.
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    stopTimer();
    // Lifting before the duration passed fails the press; lifting after it began ends it.
    if (isActive())
        setState(GestureState::Ended);
    else
        setState(GestureState::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const Touch& t) {
    // The timer is stopped first so it cannot begin the gesture after the cancellation.
    stopTimer();
    GestureRecognizer::touchesCancelled(t);
}

void LongPressGestureRecognizer::reset() {
    stopTimer();
    GestureRecognizer::reset();
}

} // namespace platform::ui
