// One-shot and repeating timers on the main run loop (shared ones, and members that die with their
// owner), and delayed calls that can be cancelled per target ("cancel all for this object"). All
// read the Clock.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Timer : public std::enable_shared_from_this<Timer> {
  public:
    // Starts at once; fires on the main thread every `interval` seconds (once unless `repeats`).
    // The loop keeps the timer alive until it is invalidated or, when one-shot, has fired.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, std::function<void(Timer&)> fn);

    void invalidate();
    bool isValid() const;
    double interval() const;
    void fire(); // runs the action now; a one-shot timer is then invalid

    ~Timer();

  private:
    Timer() = default;
    friend class TimerQueue;
    double interval_ = 0;
    bool repeats_ = false;
    std::atomic<bool> valid_{true};
    // Position in the timer queue, guarded by the queue's lock.
    double deadline_ = 0;
    uint64_t seq_ = 0;
    bool queued_ = false;
    std::function<void(Timer&)> fn_;
};

// A timer held as a member: start() replaces whatever was pending, and the owner's destruction
// cancels it, so the action may capture `this` without any weak pointer. OneShotTimer runs its
// action once after the delay; RepeatingTimer runs it every interval until cancelled or restarted.
template <bool Repeats>
class MemberTimer {
  public:
    MemberTimer() = default;
    MemberTimer(const MemberTimer&) = delete;
    MemberTimer& operator=(const MemberTimer&) = delete;
    ~MemberTimer() { cancel(); }

    // Runs `fn` on the main thread after `seconds` on the Clock (and then every `seconds` when
    // repeating).
    void start(double seconds, std::function<void()> fn) {
        cancel();
        timer_ = Timer::scheduled(seconds, Repeats, [fn = std::move(fn)](Timer&) { fn(); });
    }
    void cancel() {
        if (auto t = std::move(timer_)) t->invalidate();
    }
    // Pending: started and neither spent nor cancelled (a one-shot timer is spent while its own
    // action runs, so the action may start it again).
    bool isActive() const { return timer_ && timer_->isValid(); }

  private:
    std::shared_ptr<Timer> timer_;
};

using OneShotTimer = MemberTimer<false>;
using RepeatingTimer = MemberTimer<true>;

// Work scheduled for a target object after a delay, cancellable all at once for that target, or
// only the requests of one named action (and, optionally, one argument) of it. A screen names its
// actions ("controlBarDisplay:") so that re-arming one of them leaves its other pending calls alone.
class DelayedCalls {
  public:
    static void perform(const void* target, double delay, std::function<void()> fn);
    static void perform(const void* target, std::string selector, double delay, std::function<void()> fn,
                        std::string argument = {});
    // Every pending request of the target, named or not.
    static void cancelAll(const void* target);
    // The target's pending requests of `selector`; with `argument`, only those made with it.
    static void cancel(const void* target, const std::string& selector,
                       const std::optional<std::string>& argument = std::nullopt);
    // How many requests of `selector` (any argument) the target has pending.
    static size_t pending(const void* target, const std::string& selector);
};

} // namespace platform
