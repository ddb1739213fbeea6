#include "platform/net/NetworkThread.h"

#include "platform/net/Transfer.h"

namespace platform::net {

NetworkThread& NetworkThread::shared() {
    // Never destroyed: requests may still be running while the process exits.
    static NetworkThread* instance = new NetworkThread;
    return *instance;
}

NetworkThread::NetworkThread() {
    ensureCurl();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
    threadId_ = thread_.get_id();
    thread_.detach();
}

void NetworkThread::start(std::shared_ptr<HttpRequest> req) {
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(req));
    }
    // Started by the loop itself (a queue handing its place on): it looks before it waits again.
    if (std::this_thread::get_id() != threadId_) curl_multi_wakeup(multi_);
}

bool NetworkThread::hasIncoming() {
    std::lock_guard lock(mutex_);
    return !incoming_.empty();
}

void NetworkThread::wake() {
    curl_multi_wakeup(multi_);
}

void NetworkThread::run() {
    for (;;) {
        takeIncoming();
        dropCancelled();
        // A download that waited for its file may go now that cancelled transfers have let go.
        if (!waitingForFile_.empty()) takeIncoming();
        int running = 0;
        curl_multi_perform(multi_, &running);
        collectFinished();
        if (hasIncoming()) continue;
        curl_multi_poll(multi_, nullptr, 0, 250, nullptr); // short, so silence is noticed in time
    }
}

void NetworkThread::takeIncoming() {
    std::vector<std::shared_ptr<HttpRequest>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(incoming_);
    }
    // Those that waited for their file go first, in the order they came.
    std::vector<std::unique_ptr<Transfer>> transfers;
    transfers.swap(waitingForFile_);
    for (auto& req : batch)
        transfers.push_back(std::make_unique<Transfer>(std::move(req), Delivery::Async));
    for (auto& transfer : transfers) {
        if (transfer->impl().cancelled) {
            transfer->finish(CURLE_ABORTED_BY_CALLBACK);
            continue;
        }
        if (!transfer->tryClaimFile()) {
            waitingForFile_.push_back(std::move(transfer));
            continue;
        }
        if (!transfer->prepare()) {
            transfer->finish(CURLE_FAILED_INIT);
            continue;
        }
        CURL* easy = transfer->easy();
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
            transfer->finish(CURLE_FAILED_INIT);
            continue;
        }
        active_.emplace(easy, std::move(transfer));
    }
}

void NetworkThread::dropCancelled() {
    for (auto it = active_.begin(); it != active_.end();) {
        if (!it->second->impl().cancelled) {
            ++it;
            continue;
        }
        curl_multi_remove_handle(multi_, it->first);
        it->second->finish(CURLE_ABORTED_BY_CALLBACK);
        it = active_.erase(it);
    }
}

void NetworkThread::collectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode rc = msg->data.result;
        curl_multi_remove_handle(multi_, easy);
        auto it = active_.find(easy);
        if (it == active_.end()) continue;
        it->second->finish(rc);
        active_.erase(it);
    }
}

} // namespace platform::net
