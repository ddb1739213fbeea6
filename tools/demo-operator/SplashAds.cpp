#include "demo-operator/SplashAds.h"

#include "core/Base64.h"

#include <algorithm>

using nlohmann::json;

namespace demo {

namespace {

bool isId(const std::string& s) {
    return !s.empty() && s.size() <= 6 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

json SplashAds::entry(long id, const Addresses& a) {
    switch (id) {
    case 26:
        return {{"id", 26}, {"appkey", "1105344611"}, {"placeid", "9040714184"}};
    case 59:
        return {{"id", 59}, {"appkey", "ccb60059"}, {"placeid", "2058492"}};
    case 69:
        return {{"id", 69}, {"appkey", "4028cb8b2c3a0b45012c3a0b45d30001"}, {"placeid", "1447912324501"}};
    case 28:
        return {{"id", 28},
                {"appkey", ""},
                {"placeid", ""},
                {"data",
                 {{"title", "新版本上线啦，快来体验更流畅的播放！"},
                  {"cancelbtn", "以后再说"},
                  {"okbtn", "去看看"},
                  {"url", a.config + "ads/landing.html"}}}};
    default:
        return {{"id", id}, {"appkey", ""}, {"placeid", ""}};
    }
}

std::optional<json> SplashAds::adv(const std::string& scenario, const Addresses& a) const {
    std::optional<std::string> choice;
    {
        std::lock_guard lock(mutex_);
        choice = choice_;
    }
    if (!choice && scenario.rfind("adv-", 0) == 0) choice = scenario.substr(4);
    if (!choice || !isId(*choice)) return std::nullopt;
    return json::array({entry(std::stol(*choice), a)});
}

SplashAnswer SplashAds::inmobiFeed(const Addresses& a) const {
    json ads = json::array();
    std::lock_guard lock(mutex_);
    if (fill_) {
        json content{{"screenshots", {{"url", a.config + "ads/splash.png"}, {"width", 640}, {"height", 1136}}},
                     {"landingURL", a.config + "ads/landing.html"}};
        ads.push_back({{"pubContent", Base64::encode(content.dump())},
                       {"eventTracking",
                        {{"8", {{"urls", {a.config + "ads/track?e=click&n=inmobi"}}}},
                         {"18", {{"urls", {a.config + "ads/track?e=render&n=inmobi"}}}}}}});
    }
    return {200, "application/json; charset=UTF-8", json{{"status", 200}, {"data", ads}}.dump()};
}

std::optional<SplashAnswer> SplashAds::route(const std::string& path, const std::string& network,
                                             const Addresses& a) const {
    if (path != "/adnet/splash") return std::nullopt;
    if (network != "gdt" && network != "baidu") return SplashAnswer{404, "application/json", R"({"fill":false})"};
    bool fill = false;
    {
        std::lock_guard lock(mutex_);
        fill = fill_;
    }
    if (!fill) return SplashAnswer{200, "application/json", R"({"fill":false,"code":5004})"};
    json creative{{"fill", true},
                  {"image", a.config + "ads/splash.png"},
                  {"landing", a.config + "ads/landing.html"},
                  {"impression", {a.config + "ads/track?e=impression&n=" + network}},
                  {"click", {a.config + "ads/track?e=click&n=" + network}},
                  {"seconds", 5}};
    return SplashAnswer{200, "application/json", creative.dump()};
}

bool SplashAds::control(const std::map<std::string, std::string>& params, std::string* error) {
    std::optional<std::optional<std::string>> choice;
    std::optional<bool> fill;
    if (auto it = params.find("splash"); it != params.end()) {
        if (it->second == "scenario")
            choice = std::optional<std::string>();
        else if (it->second == "none" || isId(it->second))
            choice = it->second;
        else {
            if (error) *error = "unknown splash";
            return false;
        }
    }
    if (auto it = params.find("splash_fill"); it != params.end()) {
        if (it->second != "0" && it->second != "1") {
            if (error) *error = "splash_fill must be 0 or 1";
            return false;
        }
        fill = it->second == "1";
    }
    std::lock_guard lock(mutex_);
    if (choice) choice_ = *choice;
    if (fill) fill_ = *fill;
    return true;
}

json SplashAds::state() const {
    std::lock_guard lock(mutex_);
    return {{"splash", choice_ ? json(*choice_) : json("scenario")}, {"splash_fill", fill_ ? 1 : 0}};
}

void SplashAds::setSplash(std::optional<std::string> choice) {
    std::lock_guard lock(mutex_);
    choice_ = std::move(choice);
}

void SplashAds::setFill(bool fill) {
    std::lock_guard lock(mutex_);
    fill_ = fill;
}

} // namespace demo
