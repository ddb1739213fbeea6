/*
 * Runs queued functions on worker threads, at most maxConcurrent at a time. addOperation appends
 * to pending and starts threads up to the limit; each worker waits on wake, takes the oldest
 * function, runs it without the lock and counts it in running. Waiters sleep on finished until
 * pending is empty and nothing runs. Lowering the limit removes no thread: surplus workers just
 * keep waiting.
 */
#include "platform/foundation/OperationQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

struct OperationQueue::Impl {
    std::string name;
    int maxConcurrent = 1;
    mutable std::mutex mutex;
    std::condition_variable wake;     // workers: work or stop
    std::condition_variable finished; // waiters: queue empty and nothing running
    std::deque<std::function<void()>> pending;
    std::vector<std::thread> workers;
    int running = 0;
    bool stopping = false;

    // Caller holds the mutex; the pool only grows.
    void growLocked() {
        while (static_cast<int>(workers.size()) < maxConcurrent)
            workers.emplace_back([this] { work(); });
    }

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            // The running check keeps surplus workers idle after the limit is lowered.
            wake.wait(lock, [&] { return stopping || (!pending.empty() && running < maxConcurrent); });
            // Stopping wins over queued work, which the destructor has already cleared.
            if (stopping) return;
            auto fn = std::move(pending.front());
            pending.pop_front();
            ++running;
            lock.unlock();
            if (fn) fn();
            fn = nullptr; // captured state goes before the count drops
            lock.lock();
            --running;
            if (pending.empty() && running == 0) finished.notify_all();
            // This worker's slot is free again, so another waiting worker may take the next
            // function.
            wake.notify_all();
        }
    }
};

OperationQueue::OperationQueue(std::string name, int maxConcurrent) : impl_(std::make_unique<Impl>()) {
    impl_->name = std::move(name);
    impl_->maxConcurrent = maxConcurrent < 1 ? 1 : maxConcurrent;
}

OperationQueue::~OperationQueue() {
    {
        std::lock_guard lock(impl_->mutex);
        // Queued functions are dropped unrun; ones already running finish before join returns.
        impl_->pending.clear();
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    for (auto& t : impl_->workers)
        t.join();
}

void OperationQueue::addOperation(std::function<void()> fn) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->pending.push_back(std::move(fn));
        impl_->growLocked();
    }
    impl_->wake.notify_all();
}

void OperationQueue::cancelAllOperations() {
    // Destroyed after the lock_guard below, so captured state is released without the lock held.
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(impl_->mutex);
    dropped.swap(impl_->pending);
    if (impl_->running == 0) impl_->finished.notify_all();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(impl_->mutex);
    impl_->finished.wait(lock, [&] { return impl_->pending.empty() && impl_->running == 0; });
}

int OperationQueue::operationCount() const {
    std::lock_guard lock(impl_->mutex);
    // Queued plus running, so a running function still counts until it returns.
    return static_cast<int>(impl_->pending.size()) + impl_->running;
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int n) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->maxConcurrent = n < 1 ? 1 : n;
        impl_->growLocked();
    }
    impl_->wake.notify_all();
}

} // namespace platform
