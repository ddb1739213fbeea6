/*
 * Serves fake ad networks for the demo operator. creative() checks the network and kind, takes the
 * matching script through take(), and builds a JSON answer whose pictures, landing page and
 * trackers all lie under base. picture() draws those pictures once with drawPoster and caches
 * them. sources() returns a placement's list from lists_, or the built-in defaultList when none is
 * set, and clickAnswer() searches those same lists. control() writes scripts_, lists_ and
 * clickAnswer_, state() reports them, and these members are read and written under mutex_.
 */
#include "demo-operator/AdNetworks.h"

#include "demo-operator/Artwork.h"
#include "platform/net/UrlEscape.h"

#include <algorithm>
#include <cstdlib>

using nlohmann::json;

namespace demo {

namespace {

// The only network names creative() and control() accept; adnet=all expands to these four in this
// order.
const std::vector<std::string> kNetworks{"gdt", "google", "inmobi", "baidu"};
// Kinds accepted by creative() and by kind= in control(); "icon" is absent, so only picture()
// serves icons.
const std::vector<std::string> kKinds{"banner", "interstitial", "native", "splash"};
// The answers control() accepts. "expired" and "bad-content" still fill, only with a flag or a
// broken content string.
const std::vector<std::string> kAnswers{"fill", "nofill", "expired", "bad-content", "error"};

// kindOfSource() scans these entries in order and returns the network and kind of the first one
// whose ids contain the id.
struct SourceKind {
    std::vector<int> ids;
    const char* network;
    const char* kind;
};
const std::vector<SourceKind> kSourceKinds{
    {{5}, "google", "banner"},
    {{12}, "inmobi", "banner"},
    {{21}, "gdt", "banner"},
    {{50}, "baidu", "banner"},
    {{11, 30, 39, 44}, "inmobi", "interstitial"},
    {{17, 29, 36, 41}, "google", "interstitial"},
    {{22, 25, 38, 43}, "gdt", "interstitial"},
    {{51, 52, 53, 54}, "baidu", "interstitial"},
    {{32, 33, 34, 35, 46, 47, 48, 49}, "gdt", "native"},
    {{55, 56, 57, 58, 65, 66, 67, 68}, "baidu", "native"},
    {{60, 61, 62, 63, 64}, "inmobi", "native"},
    {{26}, "gdt", "splash"},
    {{59}, "baidu", "splash"},
    {{69}, "inmobi", "splash"},
};

// picture() checks a network against these keys, and creative() calls .at() only after checking
// against kNetworks, which holds the same four names.
const std::map<std::string, std::string> kDisplayName{
    {"gdt", "GDT"}, {"google", "Google"}, {"inmobi", "InMobi"}, {"baidu", "Baidu"}};
// Has an "icon" entry so that picture() accepts "<network>-icon"; every kind in kKinds has a label
// here, so .at(kind) in creative() cannot throw.
const std::map<std::string, std::string> kKindText{{"banner", "横幅广告"},
                                                   {"interstitial", "插屏广告"},
                                                   {"native", "原生广告"},
                                                   {"splash", "开屏广告"},
                                                   {"icon", "图标"}};

// True only for 1 to maxDigits ASCII digits, with no sign, so "007" passes and "-1" or "" fail.
// Nine digits at most stay below INT_MAX, so atoi on a passing string cannot overflow.
bool isNumber(const std::string& s, std::size_t maxDigits = 9) {
    return !s.empty() && s.size() <= maxDigits &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns one value stored under key, or "" when the key is absent, so an absent parameter and an
// empty one look the same.
std::string param(const std::multimap<std::string, std::string>& params, const std::string& key) {
    auto it = params.find(key);
    return it == params.end() ? "" : it->second;
}

// Built-in source lists used when control() has set none; an unknown placement gets an empty
// array.
json defaultList(const std::string& placement, const std::string& position) {
    auto list = [](std::initializer_list<int> ids) {
        json out = json::array();
        for (int id : ids)
            out.push_back(AdNetworks::source(id));
        return out;
    };
    if (placement == "native_index_below") return list({33, 56});
    if (placement == "native_detail") return list({35, 58});
    // Position matters only for banners: "3" puts Google's source 5 first, and any other position,
    // "4" included, starts with gdt's 21.
    if (placement == "banner") return position == "3" ? list({5, 21, 50, 12}) : list({21, 5, 50, 12});
    if (placement == "chaping") return list({22, 17});
    if (placement == "vod") return list({11, 51});
    if (placement == "vod_switch") {
        // A native source the player draws as its own overlay, then a network interstitial.
        json l = list({46, 38});
        // Only the first entry, gdt native source 46, gets the close button size and
        // click-to-close; source() leaves both at 0.
        l[0]["close_size"] = 24;
        l[0]["click_close"] = 1;
        return l;
    }
    return json::array();
}

} // namespace

AdNetworks::AdNetworks() = default;

// An id in no entry yields two empty strings, and source() then builds an entry with an empty
// appkey and placeid.
std::pair<std::string, std::string> AdNetworks::kindOfSource(int id) {
    for (const auto& k : kSourceKinds)
        if (std::find(k.ids.begin(), k.ids.end(), id) != k.ids.end()) return {k.network, k.kind};
    return {"", ""};
}

// The placeid is the network's base number plus the id. For example, gdt id 21 gives 9079537221
// and baidu id 55 gives 2058655; the gdt and inmobi bases exceed int, hence the LL.
json AdNetworks::source(int id) {
    const auto [network, kind] = kindOfSource(id);
    std::string appkey, placeid;
    if (network == "gdt") {
        appkey = "1105344611";
        placeid = std::to_string(9079537200LL + id);
    } else if (network == "google") {
        // Google gets no appkey; its placeid ends in the decimal digits of 10 + id, so id 5 ends
        // in "15".
        placeid = "ca-app-pub-0000000000000000/00000000" + std::to_string(10 + id);
    } else if (network == "inmobi") {
        appkey = "40ee44b325c8419dcc30391eaec16a2d";
        placeid = std::to_string(1447912324500LL + id);
    } else if (network == "baidu") {
        appkey = "ccb60059";
        placeid = std::to_string(2058600 + id);
    }
    // Native kinds get native 1 and count 1, except id 64, which is listed as inmobi native but
    // gets 0 for both, like every other kind.
    const bool native = kind == "native" && id != 64;
    return json{{"id", id},          {"appkey", appkey},          {"placeid", placeid},
                {"count", native ? 1 : 0}, {"position", 0},      {"native", native ? 1 : 0},
                {"close_size", 0},   {"click_close", 0}};
}

AdNetworks::Script AdNetworks::take(const std::string& network, const std::string& kind) {
    std::lock_guard lock(mutex_);
    for (const std::string& key : {network + "/" + kind, network + "/*"}) {
        auto it = scripts_.find(key);
        if (it == scripts_.end()) continue;
        Script s = it->second;
        if (it->second.times > 0 && --it->second.times == 0) scripts_.erase(it);
        return s;
    }
    return Script{};
}

// Unknown names get 404 before take(), so they use up no scripted times. The script's delay
// applies to every other outcome, including error. An error answer is a 500 with a plain-text
// body, while nofill is a 200 with fill false and code 5004.
AdNetworks::Creative AdNetworks::creative(const std::string& network, const std::string& kind,
                                          const std::multimap<std::string, std::string>& params,
                                          const std::string& base) {
    Creative out;
    if (std::find(kNetworks.begin(), kNetworks.end(), network) == kNetworks.end() ||
        std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end()) {
        out.status = 404;
        out.body = json{{"fill", false}, {"code", 404}, {"message", "no such network or kind"}}.dump();
        return out;
    }
    const Script s = take(network, kind);
    out.delay = s.delay;
    if (s.answer == "error") {
        out.status = 500;
        out.body = "ad server error";
        return out;
    }
    if (s.answer == "nofill") {
        out.body = json{{"fill", false}, {"code", 5004}, {"message", "no ad to show"}}.dump();
        return out;
    }
    int count = 1;
    // Only a one- or two-digit count is read, clamped to 1..10. "25" gives 10, "0" gives 1, and
    // "100" or "x" leave the default 1.
    if (const std::string c = param(params, "count"); isNumber(c, 2)) count = std::clamp(std::atoi(c.c_str()), 1, 10);
    int serial;
    {
        std::lock_guard lock(mutex_);
        // Each filled answer gets the next serial, so the third fill with count 2 names its ads
        // "3-1" and "3-2".
        serial = ++served_;
    }
    const std::string name = kDisplayName.at(network);
    const std::string art = base + "adnet/art/" + network + "-";
    json ads = json::array();
    for (int i = 0; i < count; ++i) {
        const std::string ad = std::to_string(serial) + "-" + std::to_string(i + 1);
        // One query string is shared by the landing page and both trackers. placeid comes from the
        // request and is percent-escaped, while network and kind were already checked against
        // fixed lists.
        const std::string where = "net=" + network + "&kind=" + kind + "&ad=" + ad +
                                  "&placeid=" + platform::net::percentEscape(param(params, "placeid"));
        const std::string landing = base + "ads/landing.html?" + where;
        json a{{"title", name + " 演示" + kKindText.at(kind) + " " + std::to_string(i + 1)},
               {"desc", "这是一则由演示运营方提供的" + kKindText.at(kind) + "，点击查看详情。"},
               {"icon", art + "icon.png"},
               {"img", art + kind + ".png"},
               {"landing", landing},
               {"impression", {base + "adnet/track?e=impression&" + where}},
               {"click", {base + "adnet/track?e=click&" + where}},
               {"material_type", s.material},
               {"expired", s.answer == "expired"}};
        // Only inmobi native ads carry content, and it is a dumped JSON string, not an object;
        // bad-content swaps in a string that does not parse as JSON.
        if (network == "inmobi" && kind == "native") {
            json content{{"title", a["title"]},
                         {"description", a["desc"]},
                         {"icon", {{"url", art + "icon.png"}, {"width", 120}, {"height", 120}}},
                         {"screenshots", {{"url", art + "native.png"}, {"width", 600}, {"height", 336}}},
                         {"landingURL", landing}};
            a["content"] = s.answer == "bad-content" ? std::string("{\"screenshots\": not json") : content.dump();
        }
        ads.push_back(a);
    }
    out.body = json{{"fill", true}, {"ads", ads}}.dump();
    return out;
}

// The name is split at its first dash and both halves are checked, so "gdt-banner" becomes a
// 640x100 picture and "gdt" or "foo-banner" yield nothing. Drawing happens outside the lock, so
// two threads may draw the same name, but emplace keeps the first entry stored and both callers
// return it.
std::optional<std::string> AdNetworks::picture(const std::string& name) {
    const auto dash = name.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const std::string network = name.substr(0, dash), kind = name.substr(dash + 1);
    if (!kDisplayName.count(network) || !kKindText.count(kind)) return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        if (auto it = pictures_.find(name); it != pictures_.end()) return *it->second;
    }
    struct Size {
        int w, h;
    };
    static const std::map<std::string, Size> kSizes{{"banner", {640, 100}},    {"interstitial", {600, 500}},
                                                    {"native", {600, 336}},    {"splash", {640, 1136}},
                                                    {"icon", {120, 120}}};
    Size size = kSizes.at(kind);
    if (kind == "native" && network == "baidu") size.h = 402; // its pictures are 0.67 as high as wide
    // The seed depends only on the two names' lengths. gdt-banner gives 3*31 + 6*7 = 135, and
    // google and inmobi, both six letters, get the same seed for the same kind.
    const unsigned seed = static_cast<unsigned>(network.size() * 31 + kind.size() * 7);
    auto png = std::make_shared<const std::string>(
        drawPoster(kind == "icon" ? kDisplayName.at(network) : kDisplayName.at(network) + " " + kKindText.at(kind),
                   "演示广告", seed, size.w, size.h));
    std::lock_guard lock(mutex_);
    return *pictures_.emplace(name, png).first->second;
}

// A list set for the exact position wins over the placement's "*" list, and either one wins over
// the built-in list. A copy is returned.
json AdNetworks::sources(const std::string& placement, const std::string& position) const {
    {
        std::lock_guard lock(mutex_);
        for (const std::string& key : {placement + "/" + position, placement + "/*"})
            if (auto it = lists_.find(key); it != lists_.end()) return it->second;
    }
    return defaultList(placement, position);
}

// The mode is copied and the lock released before sources() is called, because sources() locks the
// same non-recursive mutex. "ok" returns the JSON string "ok", "empty" or a non-numeric id returns
// an empty array, and "list" returns the whole list that holds the id.
json AdNetworks::clickAnswer(const std::string& adId) const {
    std::string mode;
    {
        std::lock_guard lock(mutex_);
        mode = clickAnswer_;
    }
    if (mode == "ok") return "ok";
    if (mode == "empty" || !isNumber(adId)) return json::array();
    // The list of the first placement that holds the clicked source.
    const int id = std::atoi(adId.c_str());
    // Placements are searched in this fixed order, so a source in both banner lists returns
    // position "4"'s list, whether that list was set by control() or is built in.
    for (const auto& [placement, position] : std::vector<std::pair<std::string, std::string>>{
             {"banner", "4"}, {"banner", "3"}, {"native_index_below", "0"}, {"native_detail", "0"},
             {"chaping", "0"}, {"vod", "0"}, {"vod_switch", "0"}}) {
        json list = sources(placement, position);
        for (const auto& s : list)
            if (s.value("id", 0) == id) return list;
    }
    return json::array();
}

// handled depends only on which keys are present, even when a later check fails. The adnet,
// adsources and adclick sections run one after another, so one form can carry all three, and a
// failure in a later section leaves earlier sections already applied.
bool AdNetworks::control(const std::map<std::string, std::string>& params, bool& handled, std::string& error) {
    auto get = [&](const char* key) {
        auto it = params.find(key);
        return it == params.end() ? std::string() : it->second;
    };
    handled = params.count("adnet") || params.count("adsources") || params.count("adclick");
    if (auto network = get("adnet"); params.count("adnet")) {
        if (network == "reset") {
            std::lock_guard lock(mutex_);
            scripts_.clear();
        } else {
            const bool all = network == "all";
            if (!all && std::find(kNetworks.begin(), kNetworks.end(), network) == kNetworks.end())
                return error = "unknown ad network", false;
            Script s;
            // Without answer= the script fills, and without kind= it covers every kind of the
            // network.
            s.answer = params.count("answer") ? get("answer") : "fill";
            if (std::find(kAnswers.begin(), kAnswers.end(), s.answer) == kAnswers.end())
                return error = "unknown ad answer", false;
            const std::string kind = params.count("kind") ? get("kind") : "*";
            if (kind != "*" && std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end())
                return error = "unknown ad kind", false;
            if (auto d = get("delay"); !d.empty()) {
                char* end = nullptr;
                // strtod must consume the whole string and give 0..120 seconds, so "1.5" passes
                // while "5s" fails; "nan" also fails because both comparisons are false.
                s.delay = std::strtod(d.c_str(), &end);
                if (!end || *end || !(s.delay >= 0 && s.delay <= 120)) return error = "bad delay", false;
            }
            if (auto m = get("material"); !m.empty()) {
                if (!isNumber(m, 2)) return error = "bad material type", false;
                s.material = std::atoi(m.c_str());
            }
            if (auto t = get("times"); !t.empty()) {
                // times is one to six digits and not "0"; take() removes the script after that
                // many answers.
                if (!isNumber(t, 6) || t == "0") return error = "bad times", false;
                s.times = std::atoi(t.c_str());
            }
            std::lock_guard lock(mutex_);
            // For "*", a network's per-kind scripts are erased first, so the wildcard overrides
            // earlier ones. A per-kind script set afterwards is kept and wins over the wildcard in
            // take().
            for (const auto& n : all ? kNetworks : std::vector<std::string>{network}) {
                // A script for every kind replaces the kinds' own scripts of that network.
                if (kind == "*")
                    for (const auto& k : kKinds)
                        scripts_.erase(n + "/" + k);
                scripts_[n + "/" + kind] = s;
            }
        }
    }
    if (auto placement = get("adsources"); params.count("adsources")) {
        if (placement == "reset") {
            std::lock_guard lock(mutex_);
            lists_.clear();
        } else {
            // The placement name must be 1 to 64 characters.
            if (placement.empty() || placement.size() > 64) return error = "bad placement", false;
            json list = json::array();
            if (params.count("list")) {
                // Parsed with exceptions off, so bad JSON comes back as a discarded value; the
                // entries of a valid array are stored as given.
                list = json::parse(get("list"), nullptr, false);
                if (list.is_discarded() || !list.is_array()) return error = "list is no JSON array", false;
            } else {
                // Comma-separated ids of one to four digits each. An empty ids gives an empty
                // list, "33,,56" fails on the empty piece, and a trailing comma ends the loop and
                // is accepted.
                const std::string ids = get("ids");
                for (std::size_t start = 0; start < ids.size();) {
                    std::size_t end = ids.find(',', start);
                    if (end == std::string::npos) end = ids.size();
                    const std::string id = ids.substr(start, end - start);
                    if (!isNumber(id, 4)) return error = "bad source id", false;
                    list.push_back(source(std::atoi(id.c_str())));
                    start = end + 1;
                }
            }
            // Without p=, every position of the placement is removed first. The "placement/"
            // prefix match keeps "banner" from touching "banner2/..." keys.
            const std::string position = params.count("p") ? get("p") : "*";
            std::lock_guard lock(mutex_);
            if (position == "*")
                for (auto it = lists_.begin(); it != lists_.end();)
                    it = it->first.rfind(placement + "/", 0) == 0 ? lists_.erase(it) : std::next(it);
            lists_[placement + "/" + position] = list;
        }
    }
    if (auto answer = get("adclick"); params.count("adclick")) {
        if (answer != "list" && answer != "empty" && answer != "ok") return error = "unknown click answer", false;
        std::lock_guard lock(mutex_);
        clickAnswer_ = answer;
    }
    return true;
}

// A snapshot of the scripts, the source lists and the click mode, taken under the lock; pictures
// and the served count are not included.
json AdNetworks::state() const {
    std::lock_guard lock(mutex_);
    json scripts = json::object();
    for (const auto& [key, s] : scripts_)
        scripts[key] = {{"answer", s.answer}, {"delay", s.delay}, {"material", s.material}, {"times", s.times}};
    json lists = json::object();
    for (const auto& [key, l] : lists_)
        lists[key] = l;
    return {{"scripts", scripts}, {"sources", lists}, {"click_answer", clickAnswer_}};
}

} // namespace demo
