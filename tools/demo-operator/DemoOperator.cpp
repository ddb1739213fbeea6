#include "demo-operator/DemoOperator.h"

#include "core/Base64.h"
#include "core/NSString_DES.h"
#include "demo-operator/AdNetworks.h"
#include "demo-operator/Artwork.h"
#include "demo-operator/MediaStore.h"
#include "demo-operator/Pages.h"
#include "demo-operator/SplashAds.h"
#include "demo-operator/Push.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <httplib.h>
#include <sys/socket.h>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

using demo::Fault;
using demo::RecordedRequest;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// Which of the two servers a request came in on: it picks the script table and the port put into
// generated addresses.
enum class Role { Config, Backend };

// Names accepted by setScenario and by /__control. The code here checks "review", "no-bases",
// "status-500", "no-ads" and "no-answer" by name; every scenario name is also passed to the splash
// ads.
const std::vector<std::string> kScenarios{"normal", "no-answer", "status-500", "adv-26",   "adv-28",
                                          "adv-59", "adv-69",    "review",     "no-bases", "no-ads"};

// What a script or file answers before any fault is applied.
struct Reply {
    // 302 makes write() answer with a redirect to `location` instead of a body.
    int status = 200;
    std::string type = "text/html; charset=UTF-8";
    // Shared so that cached pictures and the streaming lambda in write() can hold the same bytes;
    // the lambda keeps its own pointer, so the body outlives the Reply.
    std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
    bool media = false; // a media file or playlist: faults cut its body half way
    // Read only when `status` is 302.
    std::string location;

    static Reply text(int status, std::string body, std::string type = "text/html; charset=UTF-8") {
        Reply r;
        r.status = status;
        r.type = std::move(type);
        r.body = std::make_shared<const std::string>(std::move(body));
        return r;
    }
};

// -1 for anything that is not a hex digit, which makes percentDecode keep that "%" sequence as it
// is.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX sequences decoded; "+" becomes a blank only in form bodies.
std::string percentDecode(const std::string& s, bool plusIsSpace) {
    // Example: "a%26b+c" becomes "a&b c" in a form body and "a&b+c" elsewhere; a "%" without two
    // hex digits after it, such as a trailing "%4", stays literal.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else if (s[i] == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

std::multimap<std::string, std::string> parsePairs(const std::string& text, bool plusIsSpace) {
    // Splits on "&" and skips empty pieces; a piece without "=" gets an empty value, and repeated
    // keys are all kept. Example: "a=1&&b" gives a → "1" and b → "". Empty text gives no pairs.
    std::multimap<std::string, std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string key = pair.substr(0, eq);
            std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
            out.emplace(percentDecode(key, plusIsSpace), percentDecode(value, plusIsSpace));
        }
        start = end + 1;
    }
    return out;
}

// The raw value of a query parameter, undecoded (Base64 text keeps its "+").
std::optional<std::string> rawParam(const std::string& query, const std::string& key) {
    // Answers the first pair named `key`, undecoded; absent gives nothing, while "o=" gives an
    // empty value.
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(start, end - start);
        if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
        start = end + 1;
    }
    return std::nullopt;
}

std::string readFile(const fs::path& p) {
    // A file that cannot be opened yields an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Content types by extension; anything else goes out as raw bytes.
std::string mediaType(const std::string& path) {
    if (endsWith(path, ".m3u8")) return "application/vnd.apple.mpegurl";
    if (endsWith(path, ".ts")) return "video/mp2t";
    if (endsWith(path, ".mp4")) return "video/mp4";
    return "application/octet-stream";
}

// The body a NotBase64 fault sends in place of the sealed envelope.
constexpr const char* kNotBase64Body =
    "<br />\n<b>Warning</b>:  mysqli_connect(): (HY000/1040): Too many connections in "
    "<b>/var/www/api/db.php</b> on line <b>12</b><br />\n";
// The body of a ServerError fault.
constexpr const char* kServerErrorBody =
    "<html><head><title>500 Internal Server Error</title></head><body><h1>Internal Server Error</h1>"
    "</body></html>\n";

} // namespace

// All state behind DemoOperator; both servers' handlers call into this one object.
struct DemoOperator::Impl {
    Options options;
    demo::Catalogue catalogue;
    std::unique_ptr<demo::RequestLog> log;
    std::unique_ptr<demo::MediaStore> store;

    httplib::Server configServer;
    httplib::Server backendServer;
    std::thread configThread;
    std::thread backendThread;
    int configPort = -1;
    int backendPort = -1;
    bool started = false;

    // Guards `scenario`, `faults` and `pictures`, which handler threads and the public setters
    // share.
    mutable std::mutex mutex;
    std::string scenario;
    std::vector<Fault> faults;
    // Drawn PNGs by key ("poster/<id>", "ad/<name>"), kept until the operator is destroyed.
    std::map<std::string, std::shared_ptr<const std::string>> pictures;
    demo::SplashAds splashAds;
    demo::Push push;
    demo::AdNetworks ads;

    // pause() waits on these; stop() sets `stopping` and wakes every waiter, and start() clears it
    // again.
    std::mutex waitMutex;
    std::condition_variable waitCv;
    bool stopping = false;

    explicit Impl(Options o) : options(std::move(o)), scenario(options.scenario) {
        fs::path logFile;
        // Without a data folder the log gets an empty path; a media folder comes from `mediaDir`,
        // else from the data folder, and with neither there is no store, so media paths answer
        // 503.
        if (!options.dataDir.empty()) logFile = options.dataDir / "requests.jsonl";
        log = std::make_unique<demo::RequestLog>(logFile);
        fs::path mediaDir = options.mediaDir;
        if (mediaDir.empty() && !options.dataDir.empty()) mediaDir = options.dataDir / "media";
        if (!mediaDir.empty()) store = std::make_unique<demo::MediaStore>(mediaDir);
    }

    // Uses the ports chosen by start(); before that both are -1.
    std::string origin(Role role) const {
        return "http://" + options.host + ":" +
               std::to_string(role == Role::Config ? configPort : backendPort);
    }

    demo::Addresses addresses() const { return {origin(Role::Config) + "/", origin(Role::Backend) + "/"}; }

    // Sleeps up to `seconds`, or less when the operator stops. False once it is stopping.
    bool pause(double seconds) {
        std::unique_lock lock(waitMutex);
        // Wakes early only when `stopping` is set, so callers drop their answer on false.
        waitCv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping; });
        return !stopping;
    }

    std::string seal(const json& envelope) const {
        auto sealed = NSString_DES::encryptUseDESWithkey(envelope.dump(), options.envelopeKey);
        // An empty body when the envelope cannot be sealed.
        return sealed.value_or("");
    }

    Reply envelope(int status, const json& data) const {
        // The HTTP status is always 200; `status` only sets the field inside the envelope. Under
        // "status-500", init answers HTTP 200 with status 500 inside.
        return Reply::text(200, seal(json{{"status", status}, {"data", data}}));
    }

    Reply failure(const std::string& why) const {
        // Unlike envelope(), a failure also sets HTTP 404.
        Reply r = envelope(404, why);
        r.status = 404;
        return r;
    }

    std::optional<Fault> takeFault(const std::string& path) {
        std::lock_guard lock(mutex);
        // Faults are tried in the order added, and the first whose `match` is empty or a substring
        // of the path applies. `times` 0 means used up (it stays in the list), a positive count
        // drops by one per use, and a negative count never runs out. Example: times 2 on
        // "/detail.php" hits the next two detail requests only.
        for (auto& f : faults) {
            if (f.times == 0) continue;
            if (!f.match.empty() && path.find(f.match) == std::string::npos) continue;
            if (f.times > 0) --f.times;
            return f;
        }
        return std::nullopt;
    }

    // ---- scripts ----

    Reply initScript() {
        // The scenario is read once so that every field of the answer follows the same one.
        const std::string s = scenarioName();
        const demo::Addresses a = addresses();
        json data{{"channels", catalogue.channels(a)},
                  {"inreview", s == "review" ? 1 : 0},
                  {"openurl_blacklists", json::array({"/pages/blocked/"})},
                  {"frontend_base", a.config},
                  {"backend_base", a.backend}};
        // "no-bases" drops both base addresses from the answer.
        if (s == "no-bases") {
            data.erase("frontend_base");
            data.erase("backend_base");
        }
        // Splash ads are added only when the splash ads give something for this scenario.
        if (auto adv = splashAds.adv(s, a)) data["adv"] = *adv;
        return envelope(s == "status-500" ? 500 : 200, data);
    }

    Reply splashFeed(Role role) {
        auto answer = demo::SplashAds::inmobiFeed(ads, origin(role) + "/");
        // Waits the feed's delay first; a stop during the wait answers 503 with no body.
        if (answer.delay > 0 && !pause(answer.delay)) return Reply::text(503, "");
        return Reply::text(answer.status, std::move(answer.body), answer.type);
    }

    // Answers plain JSON, not a sealed envelope: one section pointing at the shared MP4 with the
    // clip's length.
    Reply mp4Sections(const RecordedRequest& r) {
        const std::string id = r.param("sid");
        json body{{"status", 200},
                  {"data", json::array({{{"url", addresses().backend + "media/mp4/" + id + ".mp4"},
                                         {"duration", demo::MediaStore::kClipSeconds}}})}};
        return Reply::text(200, body.dump(), "application/json; charset=UTF-8");
    }

    Reply frontendScript(const std::string& name, const RecordedRequest& r) {
        const demo::Addresses a = addresses();
        // Scripts of the config port; any name not listed fails with 404.
        if (name == "init.php") return initScript();
        if (name == "home.php") return envelope(200, catalogue.home(a));
        if (name == "channel.php") {
            auto page = catalogue.channelPage(r.param("cid"), r.params, a);
            return page ? envelope(200, *page) : failure("no such channel");
        }
        if (name == "detail.php") {
            auto d = catalogue.detail(r.param("id"), a);
            return d ? envelope(200, *d) : failure("no such title");
        }
        if (name == "search.php") return envelope(200, catalogue.search(r.param("q"), a));
        if (name == "ac.php") return envelope(200, catalogue.suggestions(r.param("q")));
        if (name == "vnotice.php") return envelope(200, catalogue.notice(r.param("subid")));
        if (name == "adv_config_v3.php")
            return envelope(200, scenarioName() == "no-ads"
                                     ? json::array()
                                     : ads.sources(r.param("t"), r.param("p")));
        if (name == "inmobi_splash_request.php") return splashFeed(Role::Config);
        return failure("unknown script");
    }

    Reply backendScript(const std::string& name, const RecordedRequest& r) {
        if (name == "ad_clicked_pelodrin.php") {
            // The clicked ad is named by form field "i"; without it the ad networks get "".
            auto i = r.form.find("i");
            return envelope(200, ads.clickAnswer(i == r.form.end() ? "" : i->second));
        }
        // Registration records the device and then answers "ok" like the other two.
        if (name == "add_device_pelodrin.php") recordDevice(r);
        if (name == "movieview.php" || name == "add_device_pelodrin.php" || name == "add_fav_pelodrin.php")
            return envelope(200, "ok");
        if (name == "mp4section.php") return mp4Sections(r);
        return failure("unknown script");
    }

    // The device registration, its token text deciphered (nothing is recorded for a `dt` that
    // does not decipher).
    void recordDevice(const RecordedRequest& r) {
        auto field = [&r](const char* k) {
            auto it = r.form.find(k);
            return it == r.form.end() ? std::string() : it->second;
        };
        auto token = NSString_DES::decryptUseDESWithkey(field("dt"), options.envelopeKey);
        if (token) push.addDevice({*token, field("v"), field("bid")});
    }

    void servePush(const httplib::Request& req, httplib::Response& res) {
        demo::Push::Answer answer;
        // "/push/register" registers with `bid` and `device`; every other push path polls with
        // `token` and `after`.
        if (req.path == "/push/register")
            answer = push.registerDevice(req.get_param_value("bid"), req.get_param_value("device"));
        else
            answer = push.poll(req.get_param_value("token"), req.get_param_value("after"));
        res.status = answer.status;
        res.set_content(answer.body, "application/json");
    }

    // ---- files ----

    std::shared_ptr<const std::string> picture(const std::string& key,
                                               const std::function<std::string()>& draw) {
        {
            std::lock_guard lock(mutex);
            if (auto it = pictures.find(key); it != pictures.end()) return it->second;
        }
        auto png = std::make_shared<const std::string>(draw());
        std::lock_guard lock(mutex);
        return pictures.emplace(key, png).first->second;
    }

    // Every title's poster, captioned with its channel and year; the title the home page still
    // lists after it was taken down keeps its poster too, as a picture server would.
    Reply poster(int id) {
        std::string title, caption;
        // Known titles get their tab title and year as caption, the deleted title a bare poster,
        // any other id 404. The id also seeds the colours, so a poster is the same on every
        // request.
        if (const demo::Title* t = catalogue.find(id)) {
            title = t->title;
            caption =
                demo::Catalogue::channelTitle(t->channel).value_or("") + " · " + std::to_string(t->year);
        } else if (id == demo::Catalogue::kDeletedTitleId) {
            title = demo::Catalogue::kDeletedTitleName;
        } else {
            return Reply::text(404, "");
        }
        Reply r;
        r.type = "image/png";
        r.body = picture("poster/" + std::to_string(id),
                         [&] { return demo::drawPoster(title, caption, static_cast<unsigned>(id)); });
        return r;
    }

    Reply adPicture(const std::string& name) {
        struct Art {
            const char* text;
            int w, h;
        };
        // Pictures by name with their pixel sizes; other names answer 404.
        static const std::map<std::string, Art> kArt{{"splash", {"演示开屏广告", 640, 1136}},
                                                     {"banner", {"演示横幅广告", 640, 100}},
                                                     {"native", {"演示原生广告", 600, 300}},
                                                     {"interstitial", {"演示插屏广告", 600, 500}}};
        auto it = kArt.find(name);
        if (it == kArt.end()) return Reply::text(404, "");
        Reply r;
        r.type = "image/png";
        r.body = picture("ad/" + name, [&] {
            // The seed is 7 plus the name's length: "banner" gives 13.
            return demo::drawPoster(it->second.text, "广告", 7u + static_cast<unsigned>(name.size()),
                                    it->second.w, it->second.h);
        });
        return r;
    }

    std::optional<Reply> media(Role role, const std::string& path) {
        // Groups: 1 "long/", 2 episode id, 3 definition, 4 playlist or segment, 5 three-digit
        // segment number. Example: "/media/hls/ep/2001005/720/seg003.ts" asks for segment 3 of the
        // short clip in 720. The episode id only has to match; the files depend on clip,
        // definition and segment.
        static const std::regex kHls(
            R"(^/media/hls/(long/)?(?:ep/([0-9A-Za-z_-]+)/)?(?:master\.m3u8|(320|720|1080)/(index\.m3u8|seg(\d{3})\.ts))$)");
        static const std::regex kMp4(R"(^/media/mp4/[0-9A-Za-z_-]+\.mp4$)");
        std::smatch m;
        const bool hls = std::regex_match(path, m, kHls);
        // Nothing for paths that are not media, so route() tries its next handler.
        if (!hls && !std::regex_match(path, kMp4)) return std::nullopt;
        // Media paths answer 503 until the store has made its files.
        if (!store || !store->ready()) return Reply::text(503, "media are being made", "text/plain");

        Reply r;
        r.media = true;
        r.type = mediaType(path);
        if (!hls) {
            r.body = std::make_shared<const std::string>(readFile(store->mp4File()));
            return r;
        }
        // The folder of the request, such as "/media/hls/ep/2001005/", lets the playlists refer to
        // files next to it on the port that was asked.
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        const auto clip = m[1].matched ? demo::MediaStore::Clip::Long : demo::MediaStore::Clip::Short;
        // No definition group means the master playlist.
        if (!m[3].matched) {
            r.body =
                std::make_shared<const std::string>(demo::MediaStore::masterPlaylist(origin(role), folder));
        } else if (m[4] == "index.m3u8") {
            auto text = store->mediaPlaylist(m[3], origin(role), folder, clip);
            // A definition the store cannot list gives 404.
            if (!text) return Reply::text(404, "");
            r.body = std::make_shared<const std::string>(*text);
        } else {
            const fs::path file = store->segmentFile(m[3], std::stoi(m[5]), clip);
            std::error_code ec;
            if (!fs::exists(file, ec)) return Reply::text(404, "");
            r.body = std::make_shared<const std::string>(readFile(file));
        }
        return r;
    }

    // The playlist or file that the resolver stands in for: our own media under any of our ports.
    Reply resolver(Role role, const RecordedRequest& r) {
        // "o" is taken raw, so a "+" in the Base64 survives; only %XX is decoded before strict
        // Base64 decoding. A missing, undecodable or empty value gives 400.
        auto o = rawParam(r.query, "o");
        auto decoded = o ? Base64::decodeStrict(percentDecode(*o, false)) : std::nullopt;
        if (!decoded || decoded->empty()) return Reply::text(400, "");
        static const std::regex kOurs(R"(^https?://[^/]+(/media/[^?#]*)(?:[?#].*)?$)");
        std::smatch m;
        // Any host counts: only the "/media/" path of the decoded address is used, and it is
        // served from our own store.
        if (std::regex_match(*decoded, m, kOurs)) {
            if (auto reply = media(role, m[1])) {
                // Relative segment addresses would resolve against the resolver: make them absolute.
                if (endsWith(m[1], "index.m3u8") && reply->status == 200) {
                    // Example: for "/media/hls/ep/1/720/index.m3u8" a line "seg000.ts" becomes
                    // origin + "/media/hls/ep/1/720/seg000.ts"; lines starting with "/" get only
                    // the origin, and comments and absolute addresses stay as they are.
                    const std::string folder = std::string(m[1]).substr(0, std::string(m[1]).rfind('/') + 1);
                    std::string text = *reply->body;
                    std::string out;
                    std::istringstream in(text);
                    std::string line;
                    while (std::getline(in, line)) {
                        if (!line.empty() && line[0] != '#' && line.rfind("http", 0) != 0)
                            line = origin(role) + (line[0] == '/' ? line : folder + line);
                        out += line + "\n";
                    }
                    reply->body = std::make_shared<const std::string>(out);
                }
                return *reply;
            }
        }
        // Anything that is not our media, including an unknown /media/ path, is redirected to the
        // decoded address itself.
        Reply redirect;
        redirect.status = 302;
        redirect.location = *decoded;
        return redirect;
    }

    // The ad networks' creatives, their pictures and trackers (recorded like every request).
    std::optional<Reply> adNetwork(Role role, const std::string& path, const RecordedRequest& r) {
        static const std::regex kCreative(R"(^/adnet/([a-z]{1,16})/([a-z]{1,16})$)");
        static const std::regex kArt(R"(^/adnet/art/([a-z]{1,16}-[a-z]{1,16})\.png$)");
        std::smatch m;
        // Tracker hits answer 200 with no body; only their recording matters.
        if (path == "/adnet/track") return Reply::text(200, "", "text/plain");
        if (std::regex_match(path, m, kArt)) {
            auto png = ads.picture(m[1]);
            // Pictures the ad networks do not know answer 404.
            if (!png) return Reply::text(404, "");
            Reply reply;
            reply.type = "image/png";
            reply.body = std::make_shared<const std::string>(std::move(*png));
            return reply;
        }
        if (!std::regex_match(path, m, kCreative)) return std::nullopt;
        // Both lowercase path segments, the query and this port's origin go to the ad networks; a
        // stop during their delay answers 503.
        auto c = ads.creative(m[1], m[2], r.params, origin(role) + "/");
        if (c.delay > 0 && !pause(c.delay)) return Reply::text(503, "");
        return Reply::text(c.status, c.body, "application/json; charset=UTF-8");
    }

    std::optional<Reply> episodePage(const std::string& path, const RecordedRequest& r,
                                     const std::string& ua) {
        static const std::regex kPage(R"(^/pages/(delayed|site|never|blocked|plain|fetched)/(\d{1,12})\.html$)");
        std::smatch m;
        if (!std::regex_match(path, m, kPage)) return std::nullopt;
        const std::string kind = m[1];
        const std::string id = m[2];
        // The id splits as in Catalogue::episodeId: "2001005" is episode 5 of title 2001; an
        // unknown title uses a generic name.
        const long n = std::stol(id);
        const demo::Title* t = catalogue.find(static_cast<int>(n / 1000));
        const std::string title =
            (t ? t->title : std::string("视频")) + " 第" + std::to_string(n % 1000) + "集";
        // Every page points at the 720 playlist of the short clip on the backend, whatever site it
        // stands for.
        const std::string video = addresses().backend + "media/hls/ep/" + id + "/720/index.m3u8";
        if (kind == "delayed") {
            // A `delay` query of one to six digits replaces the default of 3000; anything else
            // keeps the default.
            int delay = 3000;
            if (auto d = r.param("delay");
                !d.empty() && d.size() < 7 &&
                std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; }))
                delay = std::stoi(d);
            return Reply::text(200, demo::delayedPage(title, video, delay));
        }
        if (kind == "site")
            return Reply::text(
                200, demo::sitePage(title, video, ua.find(demo::kSiteAgentToken) != std::string::npos));
        if (kind == "never") return Reply::text(200, demo::neverPage(title));
        if (kind == "fetched") return Reply::text(200, demo::fetchedPage(title, video));
        if (kind == "blocked") return Reply::text(200, demo::blockedPage(title, video));
        // "plain", the only kind left, gets a page without a video.
        return Reply::text(200, demo::plainPage(title, "本站仅提供网页播放，请在浏览器中观看。"));
    }

    Reply route(Role role, const httplib::Request& req, const RecordedRequest& r) {
        const std::string& path = req.path;
        // Scripts are names like "init.php"; the config port answers the frontend scripts, the
        // backend port the backend ones.
        static const std::regex kScript(R"(^/([A-Za-z0-9_]+\.php)$)");
        std::smatch m;
        if (std::regex_match(path, m, kScript))
            return role == Role::Config ? frontendScript(m[1], r) : backendScript(m[1], r);
        // The resolver lives only on the backend port.
        if (path == "/m3u8") return role == Role::Backend ? resolver(role, r) : Reply::text(404, "");
        // After scripts the order is ad networks, media, episode pages, then pictures, ad pages
        // and share pages; every non-script path answers on both ports.
        if (auto reply = adNetwork(role, path, r)) return *reply;
        if (auto reply = media(role, path)) return *reply;
        if (auto reply = episodePage(path, r, r.userAgent)) return *reply;

        // At most nine digits, so stoi cannot overflow.
        static const std::regex kPoster(R"(^/posters/(\d{1,9})\.png$)");
        static const std::regex kAd(R"(^/ads/([a-z]+)\.png$)");
        static const std::regex kShare(R"(^/share/(\d{1,9})\.html$)");
        if (std::regex_match(path, m, kPoster)) return poster(std::stoi(m[1]));
        if (std::regex_match(path, m, kAd)) return adPicture(m[1]);
        if (path == "/ads/landing.html")
            return Reply::text(200, demo::plainPage("演示广告", "这是一则由演示运营方提供的广告落地页。"));
        if (path == "/ads/track") return Reply::text(200, "");
        if (std::regex_match(path, m, kShare)) {
            const demo::Title* t = catalogue.find(std::stoi(m[1]));
            if (!t) return Reply::text(404, "");
            return Reply::text(200, demo::plainPage(t->title, t->intro));
        }
        return Reply::text(404, "Not Found", "text/plain");
    }

    // ---- answering ----

    // A 200 is left to the server, which turns it into 206 for a byte range.
    static void answerStatus(httplib::Response& res, int status) {
        // Example: a 200 reply to a request with a Range header goes out as 206.
        if (status != 200) res.status = status;
    }

    void write(httplib::Response& res, const Reply& reply, const std::optional<Fault>& fault) {
        // Redirects go out before any fault is looked at, so faults never change them.
        if (reply.status == 302) {
            res.set_redirect(reply.location);
            return;
        }
        if (!fault) {
            answerStatus(res, reply.status);
            if (reply.media) res.set_header("Accept-Ranges", "bytes");
            res.set_content(*reply.body, reply.type.c_str());
            return;
        }
        using K = Fault::Kind;
        switch (fault->kind) {
        // These four faults replace the whole answer; an empty body keeps the reply's own content
        // type.
        case K::EmptyBody:
            res.status = 200;
            res.set_content("", reply.type.c_str());
            return;
        case K::NotBase64:
            res.status = 200;
            res.set_content(kNotBase64Body, "text/html; charset=UTF-8");
            return;
        case K::ServerError:
            res.status = 500;
            res.set_content(kServerErrorBody, "text/html; charset=UTF-8");
            return;
        case K::NotFound:
            res.status = 404;
            res.set_content("", "text/html");
            return;
        default:
            break;
        }

        // Stall, drop and throttle shape how the body goes out.
        if (!reply.media && fault->kind == K::Stall) {
            if (!pause(fault->seconds)) return;
            answerStatus(res, reply.status);
            res.set_content(*reply.body, reply.type.c_str());
            return;
        }
        answerStatus(res, reply.status);
        if (reply.media) res.set_header("Accept-Ranges", "bytes");
        auto body = reply.body;
        const Fault f = *fault;
        // The cut point is half the body for media and 0 for anything else, so a Drop on a
        // non-media reply sends no body at all.
        const size_t half = reply.media ? body->size() / 2 : 0;
        auto interrupted = std::make_shared<bool>(false);
        res.set_content_provider(
            body->size(), reply.type,
            [this, body, f, half, interrupted](size_t offset, size_t length, httplib::DataSink& sink) {
                // Example: a Drop on a 1000-byte segment sends bytes 0 to 499 and then ends the
                // connection.
                if (f.kind == K::Drop && offset >= half) return false;
                // A Stall on media pauses once, when the first half has gone out; the shared flag
                // keeps later calls for the same answer from pausing again.
                if (f.kind == K::Stall && offset >= half && !*interrupted) {
                    *interrupted = true;
                    if (!pause(f.seconds)) return false;
                }
                // Chunks are at most 16 KiB, and outside Throttle none crosses the cut point, so a
                // Drop or Stall falls exactly at half.
                size_t chunk = std::min<size_t>(length, 16 * 1024);
                if (f.kind != K::Throttle && offset < half) chunk = std::min(chunk, half - offset);
                if (f.kind == K::Throttle) {
                    // A tenth of the rate per chunk, at least one byte, then a pause of chunk /
                    // rate seconds: at 50000 bytes per second, 5000-byte chunks go out every 0.1
                    // s.
                    chunk = std::max<size_t>(1, std::min(chunk, f.bytesPerSecond / 10));
                    if (!pause(static_cast<double>(chunk) / static_cast<double>(f.bytesPerSecond)))
                        return false;
                }
                // A false from the sink, or from any step above, ends the answer.
                return sink.write(body->data() + offset, chunk);
            });
    }

    RecordedRequest record(Role role, const httplib::Request& req) const {
        RecordedRequest r;
        r.server = role == Role::Config ? "config" : "backend";
        r.method = req.method;
        r.path = req.path;
        const size_t q = req.target.find('?');
        // The query is taken from the raw target, so `query` is undecoded while `params` decodes
        // it with "+" kept.
        r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
        r.params = parsePairs(r.query, false);
        const std::string contentType = req.get_header_value("Content-Type");
        // Form bodies decode "+" as a blank; a repeated key keeps the last value, and an uploaded
        // file replaces a field of the same name.
        if (contentType.find("application/x-www-form-urlencoded") != std::string::npos)
            for (const auto& [k, v] : parsePairs(req.body, true))
                r.form[k] = v;
        for (const auto& [k, file] : req.files)
            r.form[k] = file.content;
        r.userAgent = req.get_header_value("User-Agent");
        r.acceptEncoding = req.get_header_value("Accept-Encoding");
        r.range = req.get_header_value("Range");
        // Header names are lowered so lookups do not depend on the client's spelling.
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            for (auto& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" ||
                lower == "local_port")
                continue; // added by the server, not sent
            r.headers[lower] = value;
        }
        // Seconds since the epoch, with fractions.
        r.time = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        return r;
    }

    void handle(Role role, const httplib::Request& req, httplib::Response& res) {
        // Control, log listing and push bypass recording and faults.
        if (req.path == "/__control") return control(req, res);
        if (req.path == "/__requests") return listRequests(req, res);
        if (role == Role::Backend && demo::Push::handles(req.path)) return servePush(req, res);

        RecordedRequest r = record(role, req);
        Reply reply;
        try {
            // Routing comes first, including any delay it waits, and the fault is taken
            // afterwards, so a counted fault is used up only by requests that reached this point.
            reply = route(role, req, r);
        } catch (const std::exception& e) {
            // A bug of ours still answers, and shows in the recording.
            reply = Reply::text(500, std::string("demo operator error: ") + e.what(), "text/plain");
        }
        std::optional<Fault> fault = takeFault(req.path);
        // Under "no-answer" the config port's init is dropped, but only when no added fault
        // already matched.
        if (!fault && req.path == "/init.php" && role == Role::Config && scenarioName() == "no-answer") {
            fault = Fault();
            fault->kind = Fault::Kind::Drop;
        }
        // The recorded status is what the answer is planned to carry; a 200 on a range request
        // counts as 206 unless a fault replaced the body or dropped it.
        r.status = fault ? statusUnder(*fault, reply) : reply.status;
        if (r.status == 200 && !req.ranges.empty() &&
            (!fault || fault->kind == Fault::Kind::Throttle || fault->kind == Fault::Kind::Stall))
            r.status = 206;
        // Logged before writing, so even a dropped or stalled answer shows in the recording at
        // once.
        log->add(r);
        write(res, reply, fault);
    }

    // The status a fault makes the client see; Drop, Stall and Throttle keep the reply's own.
    static int statusUnder(const Fault& f, const Reply& reply) {
        switch (f.kind) {
        case Fault::Kind::EmptyBody:
        case Fault::Kind::NotBase64:
            return 200;
        case Fault::Kind::ServerError:
            return 500;
        case Fault::Kind::NotFound:
            return 404;
        default:
            return reply.status;
        }
    }

    std::string scenarioName() const {
        std::lock_guard lock(mutex);
        return scenario;
    }

    // One snapshot under the lock, so scenario, faults and ports belong together.
    json state() const {
        std::lock_guard lock(mutex);
        json fs = json::array();
        for (const auto& f : faults)
            fs.push_back(f.toJson());
        return {{"scenario", scenario},
                {"faults", fs},
                {"config_port", configPort},
                {"backend_port", backendPort},
                {"media_ready", store && store->ready()},
                {"splash", splashAds.state()}};
    }

    void control(const httplib::Request& req, httplib::Response& res) {
        std::map<std::string, std::string> params;
        // Each key keeps one value; for a repeated key the value seen last wins.
        for (const auto& [k, v] : req.params)
            params[k] = v;
        std::string error;
        // An unknown scenario sets the error, which keeps fault, splash, push and ad changes from
        // running; "clear=requests" still clears the log.
        if (auto it = params.find("scenario"); it != params.end()) {
            if (std::find(kScenarios.begin(), kScenarios.end(), it->second) == kScenarios.end())
                error = "unknown scenario";
            else {
                std::lock_guard lock(mutex);
                scenario = it->second;
            }
        }
        if (auto it = params.find("fault"); it != params.end() && error.empty()) {
            // "fault=none" removes every fault; any other value must make a Fault from the
            // parameters, which is added after the others.
            if (it->second == "none") {
                std::lock_guard lock(mutex);
                faults.clear();
            } else if (auto f = Fault::fromParams(params)) {
                std::lock_guard lock(mutex);
                faults.push_back(*f);
            } else {
                error = "unknown fault";
            }
        }
        if (error.empty()) splashAds.control(params, &error);
        if (params.count("clear") && params["clear"] == "requests") log->clear();
        int pushed = 0;
        if (auto it = params.find("push"); it != params.end() && error.empty())
            if (auto refused = push.queue(it->second, params["token"], pushed)) error = *refused;
        bool adsHandled = false;
        if (error.empty()) ads.control(params, adsHandled, error);
        // The answer always carries the state after the changes; `push_queued` appears only when a
        // push was asked, and any error makes it a 400.
        json body = state();
        body["ads"] = ads.state();
        if (params.count("push")) body["push_queued"] = pushed;
        if (!error.empty()) body["error"] = error;
        res.status = error.empty() ? 200 : 400;
        res.set_content(body.dump(), "application/json");
    }

    void listRequests(const httplib::Request& req, httplib::Response& res) {
        // Keeps recordings whose path contains the `path` parameter; an empty filter keeps all.
        const std::string filter = req.get_param_value("path");
        json list = json::array();
        for (const auto& r : log->all())
            if (filter.empty() || r.path.find(filter) != std::string::npos) list.push_back(r.toJson());
        // Invalid UTF-8 in recorded text is replaced instead of making the dump throw.
        res.set_content(list.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
    }
};

std::filesystem::path DemoOperator::Options::sharedMediaDir() {
    // The folder named by TAVEX_DEMO_MEDIA wins, then "demo-media" under TAVEX_BINARY_DIR, then
    // "demo-media" beside the running program, found through /proc/self/exe; an empty path when
    // none of these works.
    if (const char* dir = std::getenv("TAVEX_DEMO_MEDIA"); dir && *dir) return dir;
    if (const char* build = std::getenv("TAVEX_BINARY_DIR"); build && *build)
        return std::filesystem::path(build) / "demo-media";
    std::error_code ec;
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program.parent_path() / "demo-media";
}

DemoOperator::DemoOperator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

DemoOperator::~DemoOperator() {
    // Stops the servers and joins their threads before Impl, which the handlers use, is destroyed.
    stop();
}

bool DemoOperator::start(std::string* error) {
    Impl& d = *impl_;
    // A second start() while running does nothing and reports success.
    if (d.started) return true;
    // With `makeMedia` set, the media are made before any port is bound, and a failure there ends
    // start() with no server listening.
    if (d.options.makeMedia && !makeMedia(error)) return false;
    for (auto role : {Role::Config, Role::Backend}) {
        httplib::Server& s = role == Role::Config ? d.configServer : d.backendServer;
        // Stalled replies hold a thread each; leave room for the rest.
        s.new_task_queue = [] { return new httplib::ThreadPool(32); };
        // The library's listening socket would share a taken port with its holder (SO_REUSEPORT):
        // a second operator must fail to start instead of taking half the requests.
        s.set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        });
        s.set_keep_alive_max_count(100);
        // Idle kept-alive connections hold a server thread, and stop() waits for them: keep it short.
        s.set_keep_alive_timeout(1);
        auto handler = [this, role](const httplib::Request& req, httplib::Response& res) {
            impl_->handle(role, req, res);
        };
        // Every GET and POST path on either port goes to handle().
        s.Get(R"(/.*)", handler);
        s.Post(R"(/.*)", handler);
    }
    auto bind = [&](httplib::Server& s, int wanted) {
        // A wanted port of 0 binds any free port and returns it; otherwise the wanted port or -1.
        if (wanted == 0) return s.bind_to_any_port(d.options.host);
        return s.bind_to_port(d.options.host, wanted) ? wanted : -1;
    };
    d.configPort = bind(d.configServer, d.options.configPort);
    d.backendPort = bind(d.backendServer, d.options.backendPort);
    // Either port failing stops both servers; the message names the config port when that one
    // failed, else the backend one.
    if (d.configPort < 0 || d.backendPort < 0) {
        if (error)
            *error = "cannot listen on " + d.options.host + ":" +
                     std::to_string(d.configPort < 0 ? d.options.configPort : d.options.backendPort);
        d.configServer.stop();
        d.backendServer.stop();
        return false;
    }
    {
        // Cleared so that pauses after a previous stop() wait again.
        std::lock_guard lock(d.waitMutex);
        d.stopping = false;
    }
    d.push.start();
    // The threads capture Impl by reference; it lives until the destructor, which joins them
    // through stop().
    d.configThread = std::thread([&d] { d.configServer.listen_after_bind(); });
    d.backendThread = std::thread([&d] { d.backendServer.listen_after_bind(); });
    // Returns only once both servers accept requests, so callers can send at once.
    while (!d.configServer.is_running() || !d.backendServer.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    d.started = true;
    return true;
}

void DemoOperator::stop() {
    Impl& d = *impl_;
    if (!d.started) return;
    {
        // Setting `stopping` and waking the waiters first makes stalled, throttled and delayed
        // answers give up, so the servers can stop and the joins end.
        std::lock_guard lock(d.waitMutex);
        d.stopping = true;
    }
    d.waitCv.notify_all();
    d.push.stop();
    d.configServer.stop();
    d.backendServer.stop();
    if (d.configThread.joinable()) d.configThread.join();
    if (d.backendThread.joinable()) d.backendThread.join();
    // Cleared so that start() can run again.
    d.started = false;
}

int DemoOperator::configPort() const {
    return impl_->configPort;
}
int DemoOperator::backendPort() const {
    return impl_->backendPort;
}
std::string DemoOperator::configBase() const {
    return impl_->addresses().config;
}
std::string DemoOperator::backendBase() const {
    return impl_->addresses().backend;
}
std::string DemoOperator::resolverAddress() const {
    // Only the backend port answers "/m3u8".
    return backendBase() + "m3u8";
}
demo::Addresses DemoOperator::addresses() const {
    return impl_->addresses();
}

const std::vector<std::string>& DemoOperator::scenarios() {
    return kScenarios;
}

bool DemoOperator::setScenario(const std::string& name) {
    // The same name check as /__control; an unknown name leaves the scenario as it was.
    if (std::find(kScenarios.begin(), kScenarios.end(), name) == kScenarios.end()) return false;
    std::lock_guard lock(impl_->mutex);
    impl_->scenario = name;
    return true;
}

std::string DemoOperator::scenario() const {
    return impl_->scenarioName();
}

void DemoOperator::setFault(const Fault& fault) {
    std::lock_guard lock(impl_->mutex);
    // Replaces all faults with this one; addFault appends instead.
    impl_->faults = {fault};
}

void DemoOperator::addFault(const Fault& fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.push_back(fault);
}

void DemoOperator::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

std::vector<Fault> DemoOperator::faults() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->faults;
}

std::vector<RecordedRequest> DemoOperator::requests() const {
    return impl_->log->all();
}

std::vector<RecordedRequest> DemoOperator::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> out;
    // Matches the end of the path, unlike /__requests, which matches anywhere.
    for (auto& r : impl_->log->all())
        if (endsWith(r.path, path)) out.push_back(std::move(r));
    return out;
}

void DemoOperator::clearRequests() {
    impl_->log->clear();
}

std::filesystem::path DemoOperator::requestLogFile() const {
    return impl_->log->file();
}

bool DemoOperator::makeMedia(std::string* error) {
    // Without a media folder there is nothing to make, and it fails with a message.
    if (!impl_->store) {
        if (error) *error = "no data folder for the media";
        return false;
    }
    return impl_->store->make(error);
}

void DemoOperator::cancelMakeMedia() {
    if (impl_->store) impl_->store->cancel();
}

// False when there is no media folder at all.
bool DemoOperator::mediaReady() const {
    return impl_->store && impl_->store->ready();
}

demo::SplashAds& DemoOperator::splashAds() {
    return impl_->splashAds;
}

demo::Push& DemoOperator::push() const {
    return impl_->push;
}

demo::AdNetworks& DemoOperator::adNetworks() {
    return impl_->ads;
}

const demo::Catalogue& DemoOperator::catalogue() const {
    return impl_->catalogue;
}

std::string DemoOperator::seal(const json& envelope) const {
    return impl_->seal(envelope);
}

std::optional<json> DemoOperator::open(const std::string& body) const {
    // Reverses seal(): nothing when the body does not decipher or does not parse as JSON (parsing
    // is told not to throw).
    auto text = NSString_DES::decryptUseDESWithkey(body, impl_->options.envelopeKey);
    if (!text) return std::nullopt;
    json j = json::parse(*text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}
