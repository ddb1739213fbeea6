// A small operator for screen tests: answers every script with an enciphered envelope made by a
// handler the test gives, records what each request asked for (raw query included), and can hold
// a chosen request before it answers.
#pragma once
#include "core/NSString_DES.h"
#include "platform/foundation/Settings.h"
#include "support/LocalServer.h"

#include "platform/foundation/Json.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace browse_test {

struct Asked {
    std::string path;
    std::string target; // path and query as sent, escapes kept
    std::map<std::string, std::string> params;
};

class ScriptServer {
  public:
    // The reply's `data` for a request; nothing answers status 500.
    using Handler = std::function<std::optional<platform::Json>(const Asked&)>;

    ScriptServer() {
        server_.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Asked asked{req.path, req.target, {}};
            for (const auto& [k, v] : req.params)
                asked.params[k] = v;
            std::optional<platform::Json> data;
            double hold = 0;
            {
                std::lock_guard lock(mutex_);
                asked_.push_back(asked);
                if (handler_) data = handler_(asked);
                if (holdIf_ && holdIf_(asked)) hold = holdSeconds_;
            }
            if (hold > 0) std::this_thread::sleep_for(std::chrono::duration<double>(hold));
            if (!data) {
                res.status = 500;
            } else {
                res.set_content(*NSString_DES::encryptUseDESWithkey(
                                    platform::Json{{"status", 200}, {"data", *data}}.dump(),
                                    platform::Settings::envelopeKey()),
                                "text/plain");
            }
            ++answered_;
        });
        server_.start();
    }

    std::string url(const std::string& path) const { return server_.url(path); }
    std::string base() const { return server_.url("/"); }
    void setHandler(Handler h) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(h);
    }
    // Requests for which `when` holds answer `seconds` late.
    void holdWhen(std::function<bool(const Asked&)> when, double seconds) {
        std::lock_guard lock(mutex_);
        holdIf_ = std::move(when);
        holdSeconds_ = seconds;
    }
    std::vector<Asked> asked(const std::string& path = "") const {
        std::lock_guard lock(mutex_);
        std::vector<Asked> out;
        for (const auto& a : asked_)
            if (path.empty() || a.path == path) out.push_back(a);
        return out;
    }
    int answered() const { return answered_; }

  private:
    support::LocalServer server_;
    mutable std::mutex mutex_;
    Handler handler_;
    std::function<bool(const Asked&)> holdIf_;
    double holdSeconds_ = 0;
    std::vector<Asked> asked_;
    std::atomic<int> answered_{0};
};

} // namespace browse_test
