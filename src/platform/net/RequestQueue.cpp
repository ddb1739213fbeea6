#include "platform/net/HttpRequest.h"
#include "platform/net/HttpRequestImpl.h"
#include "platform/net/NetworkThread.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace platform::net {

// Requests may be added from any thread. Each running request hands its place on to the next one
// on the network thread, as soon as its transfer has ended, so that the next request does not
// wait for the main thread to take the end report.
struct RequestQueue::Impl : std::enable_shared_from_this<RequestQueue::Impl> {
    std::mutex mutex;
    int maxConcurrent = 1;
    std::deque<std::shared_ptr<HttpRequest>> waiting;
    std::vector<std::shared_ptr<HttpRequest>> running;
    RequestSource source; // called with the mutex held

    // What the network thread must know of a request before it runs; the handlers are read here,
    // on the thread that made the request, and never on the network thread.
    void adopt(HttpRequest& req) {
        std::weak_ptr<Impl> weak = weak_from_this();
        HttpRequest* raw = &req;
        req.impl().wantHeaders = static_cast<bool>(req.onResponseHeaders);
        req.impl().wantProgress = static_cast<bool>(req.onProgress);
        req.impl().completionHook = [weak, raw] {
            if (auto queue = weak.lock()) queue->ended(raw);
        };
    }

    void pump() {
        std::vector<std::shared_ptr<HttpRequest>> toStart;
        {
            std::lock_guard lock(mutex);
            while (static_cast<int>(running.size()) < std::max(1, maxConcurrent)) {
                std::shared_ptr<HttpRequest> next;
                if (!waiting.empty()) {
                    next = std::move(waiting.front());
                    waiting.pop_front();
                } else if (source) {
                    next = source();
                    if (!next) {
                        source = nullptr; // it has no more
                        break;
                    }
                    if (next->impl().started) continue;
                    adopt(*next);
                } else {
                    break;
                }
                running.push_back(next);
                toStart.push_back(std::move(next));
            }
        }
        // Not startAsynchronous(): on the network thread the handlers must not be read (the main
        // thread may be clearing them); what they ask for was noted when the request was added.
        for (auto& req : toStart) {
            auto& impl = req->impl();
            if (impl.started.exchange(true)) continue;
            impl.onNetworkThread = true;
            NetworkThread::shared().start(req);
        }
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
    impl_->adopt(*req);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->waiting.push_back(std::move(req));
    }
    impl_->pump();
}

void RequestQueue::cancelAllRequests() {
    std::vector<std::shared_ptr<HttpRequest>> all;
    RequestSource source;
    {
        std::lock_guard lock(impl_->mutex);
        all.assign(impl_->running.begin(), impl_->running.end());
        all.insert(all.end(), impl_->waiting.begin(), impl_->waiting.end());
        impl_->running.clear();
        impl_->waiting.clear();
        source = std::move(impl_->source); // dropped outside the lock
    }
    // Their end reports still reach ended(), which finds nothing left to start.
    for (auto& req : all)
        req->clearDelegatesAndCancel();
}

void RequestQueue::setRequestSource(RequestSource next) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->source = std::move(next);
    }
    impl_->pump();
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
