/*
 * Entries sit in a map keyed by deadline and sequence number, so equal deadlines run in insertion
 * order. One GLib timeout source waits for the earliest deadline, and onSource runs what is due
 * through fireNext, then arms the next one. A timer keeps its own key in deadline_, seq_ and
 * queued_ so it can be found, and work runs outside the lock, so it may schedule or cancel.
 */
#include "platform/foundation/TimerQueue.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"

#include <cmath>
#include <glib.h>
#include <vector>

namespace platform {

namespace detail {
// Lets fireNext move the manual clock to the deadline of the entry it runs.
void setManualNow(double t);
} // namespace detail

namespace {
// Keeps a zero-interval repeating timer from spinning the loop (or an advance) forever.
constexpr double kMinRepeat = 1e-4;
} // namespace

TimerQueue& TimerQueue::instance() {
    static TimerQueue* queue = new TimerQueue; // lives for the process; timers may outlive statics
    return *queue;
}

// A new source is needed only when the entry becomes the earliest or none is armed. For example,
// with entries at 5 and 9, adding one at 7 keeps the source for 5.
void TimerQueue::insertLocked(double deadline, Entry e, uint64_t* seqOut) {
    uint64_t seq = nextSeq_++;
    if (seqOut) *seqOut = seq;
    bool earliest = entries_.empty() || Key{deadline, seq} < entries_.begin()->first;
    entries_.emplace(Key{deadline, seq}, std::move(e));
    if (earliest || !source_) rearmLocked();
}

void TimerQueue::schedule(double deadline, std::function<void()> fn, const void* target, std::string selector,
                          std::string argument) {
    std::lock_guard lock(mutex_);
    insertLocked(deadline, Entry{std::move(fn), nullptr, target, std::move(selector), std::move(argument)});
}

void TimerQueue::scheduleTimer(const std::shared_ptr<Timer>& timer, double deadline) {
    std::lock_guard lock(mutex_);
    // Rescheduling a queued timer drops its old key first, so the timer is queued once.
    if (timer->queued_) entries_.erase(Key{timer->deadline_, timer->seq_});
    timer->deadline_ = deadline;
    timer->queued_ = true;
    insertLocked(deadline, Entry{nullptr, timer, nullptr}, &timer->seq_);
}

void TimerQueue::removeTimer(Timer* timer) {
    // Declared before the lock guard, so it is destroyed after the guard unlocks.
    Entry removed;
    std::lock_guard lock(mutex_);
    if (!timer->queued_) return;
    timer->queued_ = false;
    auto it = entries_.find(Key{timer->deadline_, timer->seq_});
    if (it == entries_.end()) return;
    removed = std::move(it->second);
    entries_.erase(it);
    // `removed` (possibly the last owner of the timer) is released after the lock.
}

void TimerQueue::cancelTarget(const void* target, const std::optional<std::string>& selector,
                              const std::optional<std::string>& argument) {
    // A null target matches nothing, so untagged work cannot be cancelled here; timer entries
    // never match.
    if (!target) return;
    auto matches = [&](const Entry& e) {
        return !e.timer && e.target == target && (!selector || e.selector == *selector) &&
               (!argument || e.argument == *argument);
    };
    // As in removeTimer, the cancelled functions are destroyed after the lock is released.
    std::vector<Entry> removed;
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (matches(it->second)) {
            removed.push_back(std::move(it->second));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void TimerQueue::clear() {
    std::map<Key, Entry> removed;
    {
        std::lock_guard lock(mutex_);
        for (auto& [key, e] : entries_)
            if (e.timer) e.timer->queued_ = false;
        removed.swap(entries_);
        rearmLocked();
    }
}

bool TimerQueue::fireNext(double limit, bool atDeadline) {
    Entry entry;
    double deadline;
    {
        std::lock_guard lock(mutex_);
        if (entries_.empty() || entries_.begin()->first.first > limit) return false;
        auto it = entries_.begin();
        deadline = it->first.first;
        entry = std::move(it->second);
        entries_.erase(it);
        if (atDeadline) detail::setManualNow(deadline);
        if (entry.timer) {
            Timer& t = *entry.timer;
            t.queued_ = false;
            // A timer invalidated while it was queued is dropped here; true still reports that an
            // entry was consumed.
            if (!t.valid_) return true;
            if (t.repeats_) {
                // Rescheduled before the action runs, so the action may invalidate it.
                double next = deadline + std::max(t.interval_, kMinRepeat);
                double now = Clock::now();
                // In system time, a late loop skips missed firings. With interval 1, deadline 10
                // and now 12.5, next is 11, which is past, so it becomes 13.5. Manual time keeps
                // 11.
                if (next <= now && !Clock::isManual()) next = now + std::max(t.interval_, kMinRepeat);
                t.deadline_ = next;
                t.queued_ = true;
                insertLocked(next, Entry{nullptr, entry.timer, nullptr}, &t.seq_);
            }
        }
        // Armed before the work runs, so work that spins the loop itself still sees later deadlines.
        if (!source_) rearmLocked();
    }
    if (entry.timer) {
        Timer& t = *entry.timer;
        // A one-shot timer is spent before its action runs, so the action may start it again.
        if (!t.repeats_) t.valid_ = false;
        if (t.fn_) t.fn_(t);
    } else if (entry.fn) {
        entry.fn();
    }
    return true;
}

void TimerQueue::rearm() {
    std::lock_guard lock(mutex_);
    rearmLocked();
}

void TimerQueue::rearmLocked() {
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
        source_ = nullptr;
    }
    if (entries_.empty()) return;
    // The wait is rounded up to whole milliseconds so the source does not fire early, for example
    // 1.2 ms becomes 2. It is capped at one hour; a capped source finds nothing due and arms
    // again.
    double wait = entries_.begin()->first.first - Clock::now();
    if (Clock::isManual() && wait > 0) return; // only advance() moves manual time
    guint ms = wait <= 0 ? 0 : static_cast<guint>(std::min(std::ceil(wait * 1000.0), 3.6e6));
    source_ = g_timeout_source_new(ms);
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    g_source_set_callback(source_, &TimerQueue::onSource, this, nullptr);
    g_source_attach(source_, g_main_context_default());
}

int TimerQueue::onSource(void* data) {
    auto* self = static_cast<TimerQueue*>(data);
    {
        std::lock_guard lock(self->mutex_);
        // This source is spent; forget it so that work scheduled while firing arms a new one.
        if (self->source_ == g_main_current_source()) {
            g_source_unref(self->source_);
            self->source_ = nullptr;
        }
    }
    // The limit is read once, so entries added with later deadlines during this pass wait for the
    // next source.
    double limit = Clock::now();
    while (self->fireNext(limit, false)) {
    }
    self->rearm();
    // Each source fires once; rearm has already attached the next one.
    return G_SOURCE_REMOVE;
}

// Sequence numbers are kept, so ties keep their order. Each timer's deadline_ follows its key so
// it can still be removed, and no source is rearmed here.
void TimerQueue::shift(double delta) {
    std::lock_guard lock(mutex_);
    std::map<Key, Entry> shifted;
    for (auto& [key, e] : entries_) {
        Key k{key.first + delta, key.second};
        if (e.timer) e.timer->deadline_ = k.first;
        shifted.emplace(k, std::move(e));
    }
    entries_.swap(shifted);
}

size_t TimerQueue::countTarget(const void* target, const std::string& selector) {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& [key, e] : entries_)
        if (!e.timer && target && e.target == target && e.selector == selector) ++n;
    return n;
}

size_t TimerQueue::size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::optional<double> TimerQueue::nextDeadline() {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    return entries_.begin()->first.first;
}

} // namespace platform
