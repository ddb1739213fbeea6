// The one thread that runs every asynchronous request, on a libcurl multi handle. Starts and
// cancels reach it through a queue and a wake-up of its poll.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <curl/curl.h>

namespace platform::net {

class HttpRequest;
class Transfer;

class NetworkThread {
  public:
    static NetworkThread& shared();

    void start(std::shared_ptr<HttpRequest> req);
    // A request was cancelled: the loop looks at its transfers again.
    void wake();

  private:
    NetworkThread();
    void run();
    void takeIncoming();
    void dropCancelled();
    void collectFinished();
    bool hasIncoming();

    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::vector<std::shared_ptr<HttpRequest>> incoming_;
    std::map<CURL*, std::unique_ptr<Transfer>> active_; // network thread only
    // Downloads whose temporary file another transfer still holds; network thread only.
    std::vector<std::unique_ptr<Transfer>> waitingForFile_;
    std::thread thread_;
    std::thread::id threadId_;
};

} // namespace platform::net
