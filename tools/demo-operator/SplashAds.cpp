/*
 * Builds the `adv` list for init.php from either a run-time choice or the scenario name, and
 * reshapes the ad networks' InMobi splash creative into the feed's JSON envelope. control and
 * setSplash write choice_ under the mutex; adv and state read it. An empty choice_ defers to the
 * scenario. "none" is not an id, so it yields no list.
 */
#include "demo-operator/SplashAds.h"

#include "core/Base64.h"

#include <algorithm>

using nlohmann::json;

namespace demo {

namespace {

bool isId(const std::string& s) {
    // One to six digits only. This rejects "none" and keeps the later std::stol far from overflow.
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
        return {{"id", 69}, {"appkey", "40ee44b325c8419dcc30391eaec16a2d"}, {"placeid", "1447912324501"}};
    case 28:
        return {{"id", 28},
                {"appkey", ""},
                {"placeid", ""},
                {"data",
                 {{"title", "新版本上线啦，快来体验更流畅的播放！"},
                  {"cancelbtn", "以后再说"},
                  {"okbtn", "去看看"},
                  {"url", a.config + "ads/landing.html"}}}};
    // Any other valid id gets an entry with an empty appkey and placeid.
    default:
        return {{"id", id}, {"appkey", ""}, {"placeid", ""}};
    }
}

std::optional<json> SplashAds::adv(const std::string& scenario, const Addresses& a) const {
    std::optional<std::string> choice;
    {
        std::lock_guard lock(mutex_);
        // The choice is copied under the lock so the JSON is built without holding it.
        choice = choice_;
    }
    // A run-time choice wins. Otherwise "adv-59" gives "59", and a scenario without the prefix
    // gives no splash.
    if (!choice && scenario.rfind("adv-", 0) == 0) choice = scenario.substr(4);
    if (!choice || !isId(*choice)) return std::nullopt;
    return json::array({entry(std::stol(*choice), a)});
}

SplashAnswer SplashAds::inmobiFeed(AdNetworks& networks, const std::string& base) {
    const AdNetworks::Creative creative = networks.creative("inmobi", "splash", {}, base);
    SplashAnswer out;
    out.delay = creative.delay;
    // Parsing with exceptions off marks bad JSON as discarded rather than throwing.
    json answer = json::parse(creative.body, nullptr, false);
    if (creative.status != 200 || answer.is_discarded()) {
        // Errors keep HTTP status 200 and report 500 inside the envelope. The creative's delay
        // still applies.
        out.body = json{{"status", 500}, {"data", "ad server error"}}.dump();
        return out;
    }
    json ads = json::array();
    // A missing "ads" field iterates an empty array, giving "data": [], the no-fill answer.
    for (const auto& ad : answer.value("ads", json::array())) {
        json content{{"screenshots", {{"url", ad.value("img", "")}, {"width", 640}, {"height", 1136}}},
                     {"landingURL", ad.value("landing", "")}};
        ads.push_back({{"pubContent", Base64::encode(content.dump())},
                       {"eventTracking",
                        {{"8", {{"urls", ad.value("click", json::array())}}},
                         {"18", {{"urls", ad.value("impression", json::array())}}}}}});
        break; // one splash ad per feed
    }
    out.body = json{{"status", 200}, {"data", ads}}.dump();
    return out;
}

bool SplashAds::control(const std::map<std::string, std::string>& params, std::string* error) {
    // The optional is nested: an empty outer value means no splash parameter, so choice_ stays as
    // it is. An outer value holding an empty inner one means go back to the scenario.
    std::optional<std::optional<std::string>> choice;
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
    std::lock_guard lock(mutex_);
    if (choice) choice_ = *choice;
    return true;
}

json SplashAds::state() const {
    std::lock_guard lock(mutex_);
    // Reports "scenario" when no run-time choice is set.
    return {{"splash", choice_ ? json(*choice_) : json("scenario")}};
}

void SplashAds::setSplash(std::optional<std::string> choice) {
    std::lock_guard lock(mutex_);
    choice_ = std::move(choice);
}

} // namespace demo
