// One-shot and repeating timers on the main run loop (shared ones, and members that die with their
// owner), and delayed calls that can be cancelled per target ("cancel all for this object"). All
// read the Clock.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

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

// A one-shot timer held as a member: start() replaces whatever was pending, and the owner's
// destruction cancels it, so the action may capture `this` without any weak pointer.
class OneShotTimer {
  public:
    OneShotTimer() = default;
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;
    ~OneShotTimer();

    // Runs `fn` once on the main thread after `delay` seconds on the Clock.
    void start(double delay, std::function<void()> fn);
    void cancel();
    // Pending: started and neither fired nor cancelled (false while its own action runs).
    bool isActive() const;

  private:
    std::shared_ptr<Timer> timer_;
};

// A repeating timer held as a member, with the same rules as OneShotTimer.
class RepeatingTimer {
  public:
    RepeatingTimer() = default;
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;
    ~RepeatingTimer();

    // Runs `fn` every `interval` seconds on the Clock until cancelled or restarted.
    void start(double interval, std::function<void()> fn);
    void cancel();
    bool isActive() const;

  private:
    std::shared_ptr<Timer> timer_;
};

// performSelector:afterDelay: and cancelPreviousPerformRequestsWithTarget: of the phone platform.
class DelayedCalls {
  public:
    static void perform(const void* target, double delay, std::function<void()> fn);
    static void cancelAll(const void* target);
};

} // namespace platform
