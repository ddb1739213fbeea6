/*
 * Timers are built here and handed to TimerQueue, whose entry owns them until they fire as
 * one-shot or are invalidated. invalidate and fire pin the timer across calls that may drop that
 * owner. DelayedCalls turns each request into plain queue work at now plus the clamped delay,
 * tagged for cancelling.
 */
#include "platform/foundation/Timer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/TimerQueue.h"

namespace platform {

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void(Timer&)> fn) {
    // Uses new rather than make_shared because the constructor is private.
    std::shared_ptr<Timer> t(new Timer);
    t->interval_ = interval < 0 ? 0 : interval;
    t->repeats_ = repeats;
    t->fn_ = std::move(fn);
    TimerQueue::instance().scheduleTimer(t, Clock::now() + t->interval_);
    return t;
}

void Timer::invalidate() {
    valid_ = false;
    // Without this, removeTimer could free the timer while invalidate still runs on it.
    auto keep = weak_from_this().lock(); // the queue may hold the last reference
    TimerQueue::instance().removeTimer(this);
}

bool Timer::isValid() const {
    return valid_;
}

double Timer::interval() const {
    return interval_;
}

void Timer::fire() {
    if (!valid_) return;
    auto keep = weak_from_this().lock();
    // A one-shot timer fired by hand also leaves the queue, so it does not fire again at its
    // deadline.
    if (!repeats_) invalidate();
    if (fn_) fn_(*this);
}

Timer::~Timer() = default;

void DelayedCalls::perform(const void* target, double delay, std::function<void()> fn) {
    TimerQueue::instance().schedule(Clock::now() + (delay < 0 ? 0 : delay), std::move(fn), target);
}

void DelayedCalls::perform(const void* target, std::string selector, double delay, std::function<void()> fn,
                           std::string argument) {
    TimerQueue::instance().schedule(Clock::now() + (delay < 0 ? 0 : delay), std::move(fn), target,
                                    std::move(selector), std::move(argument));
}

void DelayedCalls::cancelAll(const void* target) {
    TimerQueue::instance().cancelTarget(target);
}

void DelayedCalls::cancel(const void* target, const std::string& selector,
                          const std::optional<std::string>& argument) {
    TimerQueue::instance().cancelTarget(target, selector, argument);
}

size_t DelayedCalls::pending(const void* target, const std::string& selector) {
    return TimerQueue::instance().countTarget(target, selector);
}

} // namespace platform
