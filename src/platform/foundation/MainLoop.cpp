#include "platform/foundation/MainLoop.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/TimerQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <glib.h>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

std::atomic<bool> initialized{false};
std::thread::id mainThread;
std::vector<GMainLoop*> runningLoops; // main thread only; nested run() calls stack up

// The main queue: one idle source runs what was posted, oldest first, one item at a time. The source
// may recurse, so work that spins the loop itself (runUntil) still sees the items queued behind it.
struct MainQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> work;
    GSource* source = nullptr; // armed while work waits
};

MainQueue& mainQueue() {
    static MainQueue* q = new MainQueue; // other threads may post during exit
    return *q;
}

gboolean runMainQueue(gpointer) {
    auto& q = mainQueue();
    size_t budget;
    {
        std::lock_guard lock(q.mutex);
        budget = q.work.size(); // later posts wait for the next turn of the loop
    }
    for (; budget > 0; --budget) {
        std::function<void()> fn;
        {
            std::lock_guard lock(q.mutex);
            if (q.work.empty()) break;
            fn = std::move(q.work.front());
            q.work.pop_front();
        }
        if (fn) fn();
    }
    std::lock_guard lock(q.mutex);
    if (!q.work.empty()) return G_SOURCE_CONTINUE;
    if (q.source == g_main_current_source()) {
        g_source_unref(q.source);
        q.source = nullptr;
    }
    return G_SOURCE_REMOVE;
}

} // namespace

namespace detail {
void runPostedWork() {
    auto& q = mainQueue();
    // Bounded, so work that keeps re-posting itself cannot hold the caller forever.
    for (int i = 0; i < 100000; ++i) {
        std::function<void()> fn;
        {
            std::lock_guard lock(q.mutex);
            if (q.work.empty()) return;
            fn = std::move(q.work.front());
            q.work.pop_front();
        }
        if (fn) fn();
    }
}
} // namespace detail

void MainLoop::init() {
    mainThread = std::this_thread::get_id();
    initialized = true;
}

bool MainLoop::isMainThread() {
    return initialized && std::this_thread::get_id() == mainThread;
}

bool MainLoop::isOtherThread() {
    return initialized && std::this_thread::get_id() != mainThread;
}

void MainLoop::run() {
    GMainLoop* loop = g_main_loop_new(g_main_context_default(), FALSE);
    runningLoops.push_back(loop);
    g_main_loop_run(loop);
    std::erase(runningLoops, loop);
    g_main_loop_unref(loop);
}

void MainLoop::quit() {
    auto stop = [] {
        if (!runningLoops.empty()) g_main_loop_quit(runningLoops.back());
    };
    if (isMainThread())
        stop();
    else
        dispatch::async(stop);
}

bool MainLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    GMainContext* ctx = g_main_context_default();
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * 1e6);
    // A short real-time tick so a blocking iteration comes back to check the deadline and done().
    GSource* guard = g_timeout_source_new(10);
    g_source_set_callback(
        guard, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(guard, ctx);
    bool ok = done();
    while (!ok && g_get_monotonic_time() < end) {
        g_main_context_iteration(ctx, TRUE);
        ok = done();
    }
    g_source_destroy(guard);
    g_source_unref(guard);
    return ok;
}

void MainLoop::drain() {
    GMainContext* ctx = g_main_context_default();
    // Bounded, so work that keeps re-posting itself cannot hold the caller forever.
    for (int i = 0; i < 1000 && g_main_context_pending(ctx); ++i)
        g_main_context_iteration(ctx, FALSE);
}

namespace dispatch {

void async(std::function<void()> fn) {
    auto& q = mainQueue();
    std::lock_guard lock(q.mutex);
    q.work.push_back(std::move(fn));
    if (!q.source) {
        q.source = g_idle_source_new();
        g_source_set_priority(q.source, G_PRIORITY_DEFAULT);
        g_source_set_can_recurse(q.source, TRUE);
        g_source_set_callback(q.source, runMainQueue, nullptr, nullptr);
        g_source_attach(q.source, g_main_context_default());
    }
}

void after(double seconds, std::function<void()> fn) {
    TimerQueue::instance().schedule(Clock::now() + (seconds < 0 ? 0 : seconds), std::move(fn));
}

void syncMain(const std::function<void()>& fn) {
    if (MainLoop::isMainThread()) {
        fn();
        return;
    }
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool finished = false;
    };
    auto state = std::make_shared<State>();
    async([state, &fn] {
        fn();
        std::lock_guard lock(state->mutex);
        state->finished = true;
        state->cv.notify_all();
    });
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [&] { return state->finished; });
}

void once(bool& token, const std::function<void()>& fn) {
    static std::recursive_mutex mutex;
    std::lock_guard lock(mutex);
    if (token) return;
    token = true;
    fn();
}

} // namespace dispatch

} // namespace platform
