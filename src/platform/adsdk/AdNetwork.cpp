/*
 * Backs the shared ad machinery. A CreativeRequest builds a GET address from AdServer::address,
 * the network, the kind and the params. It routes success and failure alike to one handler that
 * parses the reply and posts the completion through the request's own gate. parse and the helpers
 * in the unnamed namespace read the JSON defensively: anything missing, mistyped or oversized
 * becomes empty text, zero or a dropped entry rather than an error. The server address is the only
 * process-wide state, kept under serverMutex.
 */
#include "platform/adsdk/AdNetwork.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/JsonNesting.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/UrlEscape.h"
#include "platform/ui/Application.h"

#include <mutex>

using json = platform::Json;

namespace platform::adsdk {

namespace {

std::mutex serverMutex;
std::string serverAddress;

constexpr int kMaxDepth = 8;
constexpr std::size_t kMaxTrackers = 8;
constexpr std::size_t kMaxText = 4096;

// A missing key, a non-string or text longer than 4096 bytes all give an empty string, which
// callers treat as absent.
std::string text(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return "";
    const auto& s = it->get_ref<const std::string&>();
    return s.size() > kMaxText ? "" : s;
}

int integer(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number_integer()) return 0;
    const auto v = it->get<std::int64_t>();
    // Accepts 0 to 100000 only: -5 and 100001 both read as 0, and so does 3.5, since it is not an
    // integer.
    return v < 0 || v > 100000 ? 0 : static_cast<int>(v);
}

// Only web addresses: a creative must not make us fetch files or other schemes.
bool isWebAddress(const std::string& s) {
    return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

std::string address(const json& o, const char* key) {
    std::string s = text(o, key);
    return isWebAddress(s) ? s : "";
}

std::vector<std::string> addresses(const json& o, const char* key) {
    std::vector<std::string> out;
    auto it = o.find(key);
    if (it == o.end() || !it->is_array()) return out;
    // Keeps at most 8 entries; non-strings, over-long entries and non-web addresses are skipped
    // and do not count toward the 8.
    for (const auto& u : *it)
        if (u.is_string() && out.size() < kMaxTrackers && u.get_ref<const std::string&>().size() <= kMaxText &&
            isWebAddress(u.get_ref<const std::string&>()))
            out.push_back(u.get<std::string>());
    return out;
}

AdCreative creativeOf(const json& o) {
    AdCreative c;
    c.title = text(o, "title");
    c.desc = text(o, "desc");
    c.icon = address(o, "icon");
    c.img = address(o, "img");
    c.landing = address(o, "landing");
    c.width = integer(o, "width");
    c.height = integer(o, "height");
    c.impressionTrackers = addresses(o, "impression");
    c.clickTrackers = addresses(o, "click");
    c.materialType = integer(o, "material_type");
    auto e = o.find("expired");
    // Only a JSON true marks the creative expired; a missing key or the string "true" leaves it
    // false.
    c.expired = e != o.end() && e->is_boolean() && e->get<bool>();
    auto content = o.find("content");
    // The content text gets four times the usual bound, 16384 bytes; anything longer leaves it
    // empty.
    if (content != o.end() && content->is_string() && content->get_ref<const std::string&>().size() <= kMaxText * 4)
        c.content = content->get<std::string>();
    return c;
}

} // namespace

const char* networkName(Network n) {
    switch (n) {
    case Network::GDT:
        return "gdt";
    case Network::Google:
        return "google";
    case Network::InMobi:
        return "inmobi";
    case Network::Baidu:
        return "baidu";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

const char* kindName(AdKind k) {
    switch (k) {
    case AdKind::Banner:
        return "banner";
    case AdKind::Interstitial:
        return "interstitial";
    case AdKind::Native:
        return "native";
    case AdKind::Splash:
        return "splash";
    }
    return "";
}

std::string AdServer::address() {
    {
        std::lock_guard lock(serverMutex);
        // A set address wins; the fallback to the configuration host is read outside the lock.
        if (!serverAddress.empty()) return serverAddress;
    }
    return Settings::configHost();
}

void AdServer::setAddress(std::string base) {
    // A base without its closing slash gets one, so "srv" is stored as "srv/" and paths can be
    // appended directly; an empty base stays empty, and address() then falls back to the
    // configuration host.
    if (!base.empty() && base.back() != '/') base += '/';
    std::lock_guard lock(serverMutex);
    serverAddress = std::move(base);
}

void CallbackGate::post(std::function<void()> fn) {
    // The token is captured weakly at post time, so a reset or the destruction of the gate before
    // the turn runs drops fn.
    std::weak_ptr<char> guard = token_;
    dispatch::async([guard, fn = std::move(fn)] {
        if (!guard.expired()) fn();
    });
}

std::vector<AdCreative> CreativeRequest::parse(const std::string& body, AdError& error) {
    // Set first, so every early return below reports BadReply.
    error = {AdError::BadReply, "the ad server's answer is no creative list"};
    if (body.empty() || body.size() > kMaxBodyBytes || !jsonNestsWithin(body, kMaxDepth)) return {};
    json reply = json::parse(body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) return {};
    auto fill = reply.find("fill");
    if (fill == reply.end() || !fill->is_boolean()) return {};
    if (!fill->get<bool>()) {
        const int code = integer(reply, "code");
        const std::string message = text(reply, "message");
        // A bare {"fill":false} becomes NoFill with "no ad to show"; a code of 0, or one outside 0
        // to 100000, also falls back to NoFill.
        error = {code ? code : AdError::NoFill, message.empty() ? "no ad to show" : message};
        return {};
    }
    std::vector<AdCreative> ads;
    auto list = reply.find("ads");
    if (list == reply.end() || !list->is_array()) return {};
    for (const auto& a : *list) {
        // At most kMaxAds (10) objects are read; entries that are not objects are skipped.
        if (ads.size() >= kMaxAds) break;
        if (a.is_object()) ads.push_back(creativeOf(a));
    }
    // An ads array with no objects counts as no fill rather than a bad reply.
    if (ads.empty()) error = {AdError::NoFill, "no ad to show"};
    return ads;
}

CreativeRequest::CreativeRequest(Network network, AdKind kind, std::map<std::string, std::string> params,
                                 Completion completion) {
    // Params come from a std::map, so they are appended in key order: appkey k and placeid 7 for a
    // banner give <address>adnet/<network>/banner?appkey=k&placeid=7, each key and value
    // percent-escaped.
    std::string url = AdServer::address() + "adnet/" + networkName(network) + "/" + kindName(kind);
    char sep = '?';
    for (const auto& [k, v] : params) {
        url += sep + net::percentEscape(k) + "=" + net::percentEscape(v);
        sep = '&';
    }
    request_ = net::HttpRequest::create(url);
    request_->setMaxBodyBytes(static_cast<std::int64_t>(kMaxBodyBytes));
    request_->setTotalTimeOutSeconds(20);
    auto finish = [this, completion](net::HttpRequest& r) {
        AdError error;
        std::vector<AdCreative> ads;
        // A transport error, or any status other than 200, becomes NetworkFailure; a 404 answer,
        // for example, reads "the ad server answered 404".
        if (r.error() || r.responseStatusCode() != 200)
            error = {AdError::NetworkFailure,
                     r.error() ? r.error()->message : "the ad server answered " + std::to_string(r.responseStatusCode())};
        else
            ads = parse(r.responseData(), error);
        // Always on a turn of its own, and never once this request is gone.
        gate_.post([completion, ads = std::move(ads), error]() mutable {
            // An empty list goes with the error that parse or the status check set; a non-empty
            // list goes with no error.
            if (ads.empty())
                completion({}, error);
            else
                completion(std::move(ads), std::nullopt);
        });
    };
    // Success and failure share one handler, which tells them apart by the request's own error and
    // status.
    request_->onFinished = finish;
    request_->onFailed = finish;
    request_->startAsynchronous();
}

CreativeRequest::~CreativeRequest() {
    // Clearing the delegates before cancelling keeps finish, which captures this, from running on
    // a destroyed request.
    if (request_) request_->clearDelegatesAndCancel();
}

void pingTrackers(const std::vector<std::string>& urls) {
    for (const auto& u : urls) {
        if (u.empty()) continue;
        auto r = net::HttpRequest::create(u);
        // Each ping reads at most 64 KiB of answer.
        r->setMaxBodyBytes(64 * 1024);
        r->startAsynchronous(); // the network thread keeps it until it ends
    }
}

bool openLanding(const std::string& url) {
    auto& app = ui::Application::sharedApplication();
    // An empty address, or one the application cannot open, returns false without trying.
    if (url.empty() || !app.canOpenURL(url)) return false;
    return app.openURL(url);
}

double bannerHeight() {
    return Device::current().isPad() ? 90 : 50;
}

} // namespace platform::adsdk
