// Helpers shared by the network tests: waiting on the main loop, and a handler that stalls until
// the test lets it go.
#pragma once
#include "platform/foundation/MainLoop.h"
#include "platform/net/HttpRequest.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace nettest {

inline bool waitFor(const std::function<bool()>& done, double seconds = 5) {
    return platform::MainLoop::runUntil(done, seconds);
}

// Blocks a server thread until `release` is set or `maxSeconds` pass.
inline void stall(const std::atomic<bool>& release, double maxSeconds = 5) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    while (!release && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Starts `req` asynchronously and runs the main loop until its end report has run.
inline bool runAsync(const std::shared_ptr<platform::net::HttpRequest>& req, double seconds = 5) {
    auto ended = std::make_shared<bool>(false);
    auto finished = req->onFinished;
    auto failed = req->onFailed;
    req->onFinished = [ended, finished](platform::net::HttpRequest& r) {
        if (finished) finished(r);
        *ended = true;
    };
    req->onFailed = [ended, failed](platform::net::HttpRequest& r) {
        if (failed) failed(r);
        *ended = true;
    };
    req->startAsynchronous();
    return waitFor([&] { return *ended; }, seconds);
}

} // namespace nettest
