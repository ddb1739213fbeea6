// What the ad tests share: a small operator that serves the source lists and takes click reports
// (enciphered envelopes, every request recorded) and whose ad networks never answer while a test
// runs, so the handler's own steps can be watched alone; and a screen that records what its
// handler tells it.
#pragma once
#include "ads/AdHandle.h"
#include "core/AppState.h"
#include "core/NSString_DES.h"
#include "platform/adsdk/AdNetwork.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Settings.h"
#include "support/LocalServer.h"

#include "platform/foundation/Json.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ads_test {

struct Asked {
    std::string path;
    std::map<std::string, std::string> params; // query or form fields
};

class AdServer {
  public:
    AdServer() {
        server_.server().Get(R"(/adnet/.*)", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_; });
            res.status = 500;
        });
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            Asked asked{req.path, {}};
            for (const auto& [k, v] : req.params)
                asked.params[k] = v;
            std::lock_guard lock(mutex_);
            asked_.push_back(asked);
            auto it = replies_.find(req.path);
            if (it == replies_.end()) {
                res.status = 500;
                return;
            }
            res.set_content(*NSString_DES::encryptUseDESWithkey(
                                platform::Json{{"status", 200}, {"data", it->second}}.dump(),
                                platform::Settings::envelopeKey()),
                            "text/plain");
        };
        server_.server().Get(R"(/.*)", answer);
        server_.server().Post(R"(/.*)", answer);
        server_.start();
        AppState::shared().setFrontend_base(server_.url("/front/"));
        AppState::shared().setBackend_base(server_.url("/back/"));
        platform::adsdk::AdServer::setAddress(server_.url("/"));
    }
    ~AdServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        platform::adsdk::AdServer::setAddress("");
        AppState::shared().setFrontend_base("");
        AppState::shared().setBackend_base("");
    }

    // The `data` of every answer to that path from now on.
    void reply(const std::string& path, platform::Json data) {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(data);
    }
    void replyList(platform::Json list) { reply("/front/adv_config_v3.php", std::move(list)); }
    std::vector<Asked> asked(const std::string& path) const {
        std::lock_guard lock(mutex_);
        std::vector<Asked> out;
        for (const auto& a : asked_)
            if (a.path == path) out.push_back(a);
        return out;
    }
    std::vector<Asked> listRequests() const { return asked("/front/adv_config_v3.php"); }
    std::vector<Asked> clickReports() const { return asked("/back/ad_clicked_pelodrin.php"); }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, platform::Json> replies_;
    std::vector<Asked> asked_;
    std::condition_variable released_;
    bool stopping_ = false;
    support::LocalServer server_; // last: it stops (and its handlers end) before the rest goes
};

// A source of a list: {"id": id} with the native flag when asked.
inline platform::Json source(int id, bool native = false, platform::Json extra = platform::Json::object()) {
    extra["id"] = id;
    extra["appkey"] = "key" + std::to_string(id);
    extra["placeid"] = std::to_string(1000 + id);
    if (native) extra["native"] = true;
    return extra;
}

// A screen that records what its handler tells it, in order.
class RecordingScreen : public AdHandleDelegate {
  public:
    explicit RecordingScreen(unsigned ops = AllOperations) : ops_(ops) {}
    unsigned implementedAdOperations() const override { return ops_; }

    void loadAdConfigCompleted(AdHandle& h, const std::optional<AdError>&) override {
        events.push_back("list");
        if (loadOnList) h.loadAd();
    }
    void loadAdCompleted(AdHandle&, const std::optional<AdError>& error) override {
        events.push_back(error ? "failed" : "loaded");
        if (error) errors.push_back(*error);
    }
    void adViewDidClose(AdHandle&) override { events.push_back("close"); }
    void adViewDidClick(AdHandle&) override { events.push_back("click"); }
    void loadNativeAdCompleted(AdHandle&, const NativeAdObject& object, const NativeAdData& data,
                               const std::optional<AdError>& error) override {
        events.push_back(error ? "native failed" : "native");
        if (error) errors.push_back(*error);
        nativeObject = object;
        nativeData = data;
    }

    std::vector<std::string> events;
    std::vector<AdError> errors;
    NativeAdObject nativeObject;
    NativeAdData nativeData;
    bool loadOnList = true;

  private:
    unsigned ops_;
};

inline bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    return platform::MainLoop::runUntil(done, seconds);
}

} // namespace ads_test
