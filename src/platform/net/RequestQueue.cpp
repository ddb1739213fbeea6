#include "platform/net/HttpRequest.h"
#include "platform/net/HttpRequestImpl.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace platform::net {

// Requests may be added from any thread; each running request hands its place on to the next one
// from its end report on the main thread.
struct RequestQueue::Impl : std::enable_shared_from_this<RequestQueue::Impl> {
    std::mutex mutex;
    int maxConcurrent = 1;
    std::deque<std::shared_ptr<HttpRequest>> waiting;
    std::vector<std::shared_ptr<HttpRequest>> running;

    void pump() {
        std::vector<std::shared_ptr<HttpRequest>> toStart;
        {
            std::lock_guard lock(mutex);
            while (!waiting.empty() && static_cast<int>(running.size()) < std::max(1, maxConcurrent)) {
                running.push_back(waiting.front());
                toStart.push_back(waiting.front());
                waiting.pop_front();
            }
        }
        for (auto& req : toStart)
            req->startAsynchronous();
    }

    void ended(HttpRequest* req) {
        {
            std::lock_guard lock(mutex);
            std::erase_if(running, [req](const auto& r) { return r.get() == req; });
        }
        pump();
    }
};

RequestQueue::RequestQueue(int maxConcurrent) : impl_(std::make_shared<Impl>()) {
    impl_->maxConcurrent = maxConcurrent;
}

RequestQueue::~RequestQueue() {
    cancelAllRequests();
}

void RequestQueue::addRequest(std::shared_ptr<HttpRequest> req) {
    // One that already runs could never hand its place on.
    if (!req || req->impl().started) return;
    std::weak_ptr<Impl> weak = impl_;
    HttpRequest* raw = req.get();
    req->impl().completionHook = [weak, raw] {
        if (auto queue = weak.lock()) queue->ended(raw);
    };
    {
        std::lock_guard lock(impl_->mutex);
        impl_->waiting.push_back(std::move(req));
    }
    impl_->pump();
}

void RequestQueue::cancelAllRequests() {
    std::vector<std::shared_ptr<HttpRequest>> all;
    {
        std::lock_guard lock(impl_->mutex);
        all.assign(impl_->running.begin(), impl_->running.end());
        all.insert(all.end(), impl_->waiting.begin(), impl_->waiting.end());
        impl_->running.clear();
        impl_->waiting.clear();
    }
    // Their end reports still reach ended(), which finds nothing left to start.
    for (auto& req : all)
        req->clearDelegatesAndCancel();
}

int RequestQueue::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(impl_->waiting.size() + impl_->running.size());
}

void RequestQueue::setMaxConcurrent(int n) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->maxConcurrent = n;
    }
    impl_->pump();
}

} // namespace platform::net
