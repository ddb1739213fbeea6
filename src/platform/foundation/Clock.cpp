/*
 * Keeps program time as monotonic system seconds or as a manual value that only advance and
 * setManualNow move. Switching between the two shifts pending timers by the jump so each keeps its
 * remaining delay, then rearms the queue.
 */
#include "platform/foundation/Clock.h"

#include "platform/foundation/TimerQueue.h"

#include <atomic>
#include <glib.h>

namespace platform {

namespace {
std::atomic<bool> manual{false};
std::atomic<double> manualNow{1000.0};

double systemNow() {
    return static_cast<double>(g_get_monotonic_time()) / 1e6;
}
} // namespace

double Clock::now() {
    return manual.load() ? manualNow.load() : systemNow();
}

bool Clock::isManual() {
    return manual.load();
}

// For example, with system time at 5000, useManual(1000) shifts timers by -4000, so one due at
// 5002 becomes due at 1002.
void Clock::useManual(double start) {
    double before = now();
    manualNow.store(start);
    manual.store(true);
    // Pending work keeps its remaining delay on the new scale.
    TimerQueue::instance().shift(start - before);
    TimerQueue::instance().rearm();
}

void Clock::useSystem() {
    if (!manual.load()) return;
    double before = manualNow.load();
    manual.store(false);
    TimerQueue::instance().shift(systemNow() - before);
    TimerQueue::instance().rearm();
}

// Does nothing unless time is manual; negative seconds count as zero. Posted work runs first, then
// the timers due by the target fire one at a time, each followed by posted work, so work they
// schedule is also run. Time ends at the target unless it already stands past it.
void Clock::advance(double seconds) {
    if (!manual.load()) return;
    double target = manualNow.load() + (seconds > 0 ? seconds : 0);
    auto& queue = TimerQueue::instance();
    detail::runPostedWork();
    while (queue.fireNext(target, true))
        detail::runPostedWork();
    if (manualNow.load() < target) manualNow.store(target);
    queue.rearm();
}

namespace detail {
void setManualNow(double t) {
    manualNow.store(t);
}
} // namespace detail

} // namespace platform
