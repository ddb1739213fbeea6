// The one queue of timed work (timers, delayed calls, dispatch::after), ordered by deadline on the
// Clock. In system time a GLib timeout is armed for the earliest deadline; in manual time only
// Clock::advance() (or work already due) makes anything fire.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

typedef struct _GSource GSource;

namespace platform {

class Timer;

namespace detail {
// Runs the work posted to the main queue so far (main thread): manual time passes the way a running
// loop would, with posted work done between one deadline and the next.
void runPostedWork();
} // namespace detail

class TimerQueue {
  public:
    static TimerQueue& instance();

    // Plain work at an absolute deadline, optionally tagged with a target (and the name of an
    // action and its argument) for cancelling.
    void schedule(double deadline, std::function<void()> fn, const void* target = nullptr,
                  std::string selector = {}, std::string argument = {});
    void scheduleTimer(const std::shared_ptr<Timer>& timer, double deadline);
    void removeTimer(Timer* timer);
    // Cancels the target's work: all of it, or only that of `selector` (and `argument`, when given).
    void cancelTarget(const void* target, const std::optional<std::string>& selector = std::nullopt,
                      const std::optional<std::string>& argument = std::nullopt);
    size_t countTarget(const void* target, const std::string& selector);
    // Drops everything pending; tests use it so that work left by one test cannot fire in the next.
    void clear();

    // Runs the earliest entry if its deadline is at or before `limit`; false when none is.
    // `atDeadline` moves the manual clock to the entry's deadline first.
    bool fireNext(double limit, bool atDeadline);
    // Re-arms the GLib source for the earliest deadline (after a change of mode or of the queue).
    void rearm();
    // Shifts every pending deadline by `delta` seconds (the clock changed scale).
    void shift(double delta);
    size_t size();
    // The earliest pending deadline, if anything is pending.
    std::optional<double> nextDeadline();

  private:
    TimerQueue() = default;
    using Key = std::pair<double, uint64_t>;
    struct Entry {
        std::function<void()> fn;
        std::shared_ptr<Timer> timer;
        const void* target = nullptr;
        std::string selector;
        std::string argument;
    };
    void insertLocked(double deadline, Entry e, uint64_t* seqOut = nullptr);
    void rearmLocked();
    static int onSource(void* data);

    std::recursive_mutex mutex_;
    std::map<Key, Entry> entries_;
    uint64_t nextSeq_ = 1;
    GSource* source_ = nullptr;
};

} // namespace platform
