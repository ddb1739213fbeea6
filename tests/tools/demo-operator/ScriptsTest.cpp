// The operator's scripts as the program sees them: enciphered envelopes, launch scenarios,
// recorded requests, misbehaviour on demand and the catalogue payloads.
#include "Fetch.h"
#include "core/NSString_DES.h"
#include "demo-operator/DemoOperator.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <set>

using fetchtest::fetch;
using nlohmann::json;

namespace {

// The key the operator's envelopes are enciphered with; openEnvelope fails on any reply not made
// with it.
constexpr const char* kKey = "k#w71!pz";
// The query the program sends with every script call. Callers append more parameters after it,
// each starting with '&'.
constexpr const char* kQuery = "?v=1.0&app=com.tavex.demo&deviceid=ABC&devicetype=0";

// The envelope of a reply body, deciphered with the shared key; nothing when it does not open.
std::optional<json> openEnvelope(const std::string& body) {
    // A body that does not decipher gives nothing or empty text. parse with exceptions off marks
    // bad JSON as discarded instead of throwing, so every kind of failure ends as nullopt.
    auto text = NSString_DES::decryptUseDESWithkey(body, kKey);
    if (!text || text->empty()) return std::nullopt;
    json j = json::parse(*text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

// Percent-escapes every byte that is not an ASCII letter or digit as %XX in upper-case hex, one
// escape per byte, so a multi-byte UTF-8 character becomes several escapes. Example: "a b" becomes
// "a%20b".
std::string escaped(const std::string& text) {
    std::string out;
    char buf[4];
    for (unsigned char c : text) {
        if (std::isalnum(c))
            out += static_cast<char>(c);
        else
            std::snprintf(buf, sizeof buf, "%%%02X", c), out += buf;
    }
    return out;
}

class OperatorScripts : public ::testing::Test {
  protected:
    // A fresh operator on free ports for each test, without the shared media. A failed start stops
    // the test with its error text.
    void SetUp() override {
        op = std::make_unique<DemoOperator>(DemoOperator::Options::onFreePorts(dir.path()));
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
    }

    // A script's envelope, asked in the program's request form.
    json script(const std::string& name, const std::string& params = "", bool backend = false) {
        // The name and the fixed query go straight after the base, so the name must not carry its
        // own '?'. On a failed open an empty json is returned, so the caller's field checks meet
        // nulls and fail instead of throwing.
        auto r = fetch((backend ? op->backendBase() : op->configBase()) + name + kQuery + params);
        EXPECT_TRUE(r.ok()) << name;
        auto env = openEnvelope(r.body);
        EXPECT_TRUE(env.has_value()) << name << " answered " << r.body.substr(0, 80);
        return env.value_or(json());
    }

    support::TempDir dir{"demo-operator"};
    std::unique_ptr<DemoOperator> op;
};

// The raw reply must be a single Base64 line; the configuration must point at the operator's two
// bases; and the request must be recorded both in memory and as the first line of the request log.
TEST_F(OperatorScripts, InitAnswersTheConfigurationPointingAtItsOwnPorts) {
    auto r = fetch(op->configBase() +
                       "init.php?v=1.0&app=com.tavex.demo&deviceid=ABC&devicetype=0&id=ABC&t=launch&p=0",
                   fetchtest::Request::with({"User-Agent: TavexTest/1"}, "gzip"));
    ASSERT_TRUE(r.ok());
    // One line of Base64, nothing around it.
    EXPECT_EQ(r.body.find_first_of(" \r\n"), std::string::npos);
    auto env = openEnvelope(r.body);
    ASSERT_TRUE(env);
    EXPECT_EQ((*env)["status"], 200);
    const json& data = (*env)["data"];
    EXPECT_EQ(data["frontend_base"], op->configBase());
    EXPECT_EQ(data["backend_base"], op->backendBase());
    EXPECT_EQ(data["openurl_blacklists"].size(), 1u);
    EXPECT_FALSE(data.contains("adv"));
    EXPECT_EQ(data["inreview"], 0);
    ASSERT_GE(data["channels"].size(), 4u);
    for (const auto& c : data["channels"]) {
        EXPECT_TRUE(c["title"].is_string());
        EXPECT_EQ(c["url"].get<std::string>().rfind(op->configBase(), 0), 0u) << c;
    }

    // Recorded in memory and in the JSON-lines file.
    auto seen = op->requestsTo("init.php");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].server, "config");
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].param("t"), "launch");
    EXPECT_EQ(seen[0].param("p"), "0");
    EXPECT_EQ(seen[0].param("id"), "ABC");
    EXPECT_EQ(seen[0].userAgent, "TavexTest/1");
    EXPECT_EQ(seen[0].acceptEncoding, "gzip");
    EXPECT_EQ(seen[0].header("user-agent"), "TavexTest/1");
    // Header lookup ignores case, as "user-agent" here and "User-Agent" on the file record both
    // find the value; Host must name the config port.
    EXPECT_EQ(seen[0].header("Host"), "127.0.0.1:" + std::to_string(op->configPort()));
    std::ifstream log(op->requestLogFile());
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    // The first log line is this request, because it is the only one made so far.
    auto fromFile = demo::RecordedRequest::fromJson(json::parse(line));
    EXPECT_EQ(fromFile.path, "/init.php");
    EXPECT_EQ(fromFile.userAgent, "TavexTest/1");
    EXPECT_EQ(fromFile.header("User-Agent"), "TavexTest/1");
}

// The scenarios are set in turn on the same operator, and init.php is read again after each. The
// table gives the expected status, ad entry id, review flag and whether both bases appear.
TEST_F(OperatorScripts, LaunchScenariosShapeTheConfiguration) {
    struct Case {
        std::string scenario;
        int status;
        std::optional<int> adv;
        int inreview;
        bool bases;
    };
    const std::vector<Case> cases{
        {"normal", 200, std::nullopt, 0, true}, {"status-500", 500, std::nullopt, 0, true},
        {"adv-26", 200, 26, 0, true},           {"adv-28", 200, 28, 0, true},
        {"adv-59", 200, 59, 0, true},           {"adv-69", 200, 69, 0, true},
        {"review", 200, std::nullopt, 1, true}, {"no-bases", 200, std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        ASSERT_TRUE(op->setScenario(c.scenario));
        json env = script("init.php", "&id=ABC&t=launch&p=0");
        EXPECT_EQ(env["status"], c.status);
        const json& data = env["data"];
        EXPECT_FALSE(data["channels"].empty()); // a status 500 still carries its data
        EXPECT_EQ(data["inreview"], c.inreview);
        EXPECT_EQ(data.contains("frontend_base"), c.bases);
        EXPECT_EQ(data.contains("backend_base"), c.bases);
        // An ASSERT here ends the whole loop, because the adv lookups below make no sense when the
        // presence of ads is already wrong.
        ASSERT_EQ(data.contains("adv"), c.adv.has_value());
        if (!c.adv) continue;
        const json& entry = data["adv"][0];
        EXPECT_EQ(entry["id"], *c.adv);
        EXPECT_TRUE(entry.contains("appkey") && entry.contains("placeid"));
        // Only id 28 must carry a data object with a title, two button texts and a url.
        if (*c.adv == 28) {
            for (const char* k : {"title", "cancelbtn", "okbtn", "url"})
                EXPECT_TRUE(entry["data"][k].is_string()) << k;
        }
    }
    // The rejected name leaves the last scenario set, no-bases, in force.
    EXPECT_FALSE(op->setScenario("no-such-scenario"));
    EXPECT_EQ(op->scenario(), "no-bases");
}

// In the no-answer scenario init.php gets a transport error and no body. The detail.php call shows
// that other scripts still answer.
TEST_F(OperatorScripts, NoAnswerScenarioBreaksTheConnection) {
    op->setScenario("no-answer");
    auto r = fetch(op->configBase() + "init.php" + kQuery);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.body.empty());
    // Only init.php is affected.
    EXPECT_EQ(script("detail.php", "&id=1001&mp=1")["status"], 200);
}

// An unknown name, detail.php asked on the backend, and movieview.php asked on the config port
// without parameters must each answer an envelope that opens but has a non-200 status.
// movieview.php on the backend with id and action answers 200.
TEST_F(OperatorScripts, UnknownOrMisplacedScriptsAnswerAFailureEnvelope) {
    for (auto [name, backend] : std::vector<std::pair<std::string, bool>>{
             {"nothing_here.php", false}, {"detail.php", true}, {"movieview.php", false}}) {
        SCOPED_TRACE(name);
        json env = script(name, "", backend);
        EXPECT_NE(env["status"], 200);
    }
    EXPECT_EQ(script("movieview.php", "&id=1001001&action=start", true)["status"], 200);
}

// dt is sent percent-escaped, and the record must hold it decoded: %2B, %2F and %3D come back as
// '+', '/' and '='.
TEST_F(OperatorScripts, FormPostsAreRecordedWithTheirFields) {
    fetchtest::Request post;
    post.form = "app=com.tavex.demo&v=1.0&dt=ab%2Bc%2Fd%3D%3D&a=add&id=1001&bid=com.tavex.demo";
    auto r = fetch(op->backendBase() + "add_fav_pelodrin.php", post);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(openEnvelope(r.body).value_or(json())["status"], 200);
    auto seen = op->requestsTo("add_fav_pelodrin.php");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].server, "backend");
    EXPECT_EQ(seen[0].form.at("dt"), "ab+c/d==");
    EXPECT_EQ(seen[0].form.at("a"), "add");
    EXPECT_EQ(seen[0].form.at("app"), "com.tavex.demo");
}

// Each fault is set for one detail.php request. The home.php call first shows that it does not
// reach other scripts. For Drop the client sees a transport error, yet the recorded status must
// still equal the table's 200.
TEST_F(OperatorScripts, FaultsMisbehaveAsToldAndWearOff) {
    using K = demo::Fault::Kind;
    struct Case {
        K kind;
        long status;
        bool transportError;
    };
    const std::vector<Case> cases{{K::EmptyBody, 200, false},
                                  {K::NotBase64, 200, false},
                                  {K::ServerError, 500, false},
                                  {K::Drop, 200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(demo::Fault::nameOf(c.kind));
        demo::Fault f;
        f.kind = c.kind;
        f.match = "detail.php";
        f.times = 1;
        op->setFault(f);
        // Another script is untouched.
        EXPECT_EQ(script("home.php")["status"], 200);
        auto r = fetch(op->configBase() + "detail.php" + kQuery + "&id=1001&mp=1");
        EXPECT_EQ(r.ok(), !c.transportError);
        if (!c.transportError) {
            EXPECT_EQ(r.status, c.status);
            // For the faults that do deliver a reply, the body must not open as an envelope.
            EXPECT_FALSE(openEnvelope(r.body).has_value());
        }
        EXPECT_EQ(op->requestsTo("detail.php").back().status, c.status);
        // Worn off after one request.
        EXPECT_EQ(script("detail.php", "&id=1001&mp=1")["status"], 200);
    }
}

// There are three phases. A 120 s stall against a 500 ms client times out; a 0.2 s stall still
// answers; then a stalled request is left open in a thread while stop() is called, and stop must
// return before that stall ends.
TEST_F(OperatorScripts, StalledReplyOutlastsTheClientAndDoesNotHoldUpStop) {
    demo::Fault f;
    f.kind = demo::Fault::Kind::Stall;
    f.match = "init.php";
    f.seconds = 120;
    op->setFault(f);
    fetchtest::Request quick;
    quick.timeoutMs = 500;
    auto r = fetch(op->configBase() + "init.php" + kQuery, quick);
    EXPECT_EQ(r.error, CURLE_OPERATION_TIMEDOUT);
    // A short stall delays the reply and then answers it.
    f.seconds = 0.2;
    op->setFault(f);
    EXPECT_EQ(script("init.php")["status"], 200);
    f.seconds = 120;
    op->setFault(f);
    // The thread's fetch uses the default 10000 ms timeout, so join waits at most about that long
    // even if the connection stays open.
    std::thread stalled([&] { fetch(op->configBase() + "init.php" + kQuery); });
    // Polls until the third init.php request is recorded (the two above plus the thread's), so
    // stop is called while that reply is stalled.
    while (op->requestsTo("init.php").size() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    op->stop(); // returns although a reply is stalled
    stalled.join();
}

TEST_F(OperatorScripts, ControlEndpointDrivesTheOperatorFromOutside) {
    // One control call sets a scenario and a one-time empty-body fault on home.php together. The
    // reply echoes the scenario, and bad scenario or fault names answer 400.
    auto set = fetch(op->backendBase() + "__control?scenario=adv-69&fault=empty&match=home.php&times=1");
    ASSERT_EQ(set.status, 200);
    EXPECT_EQ(json::parse(set.body)["scenario"], "adv-69");
    EXPECT_EQ(script("init.php")["data"]["adv"][0]["id"], 69);
    // The fault applies to the plain fetch here and then wears off.
    EXPECT_TRUE(fetch(op->configBase() + "home.php" + kQuery).body.empty());

    EXPECT_EQ(fetch(op->configBase() + "__control?scenario=bogus").status, 400);
    EXPECT_EQ(fetch(op->configBase() + "__control?fault=bogus").status, 400);

    auto listed = json::parse(fetch(op->configBase() + "__requests?path=init.php").body);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["path"], "/init.php");
    EXPECT_EQ(fetch(op->configBase() + "__control?clear=requests").status, 200);
    // The record is empty after clearing, which also shows that the __control and __requests calls
    // themselves were not recorded.
    EXPECT_TRUE(op->requests().empty()); // control requests themselves are not recorded
}

// The home page must have 4 to 6 sections of 7 to 12 tiles each, with at least one tile carrying
// update_to. Posters must be PNG, checked by the 8-byte PNG signature. Unknown ids answer 404,
// including one too large for an int.
TEST_F(OperatorScripts, HomePageHasSectionsOfTilesWithDrawnPosters) {
    json env = script("home.php");
    const json& sections = env["data"];
    ASSERT_GE(sections.size(), 4u);
    ASSERT_LE(sections.size(), 6u);
    int withUpdate = 0;
    for (const auto& s : sections) {
        EXPECT_TRUE(s["title"].is_string());
        EXPECT_GE(s["data"].size(), 7u);
        EXPECT_LE(s["data"].size(), 12u);
        for (const auto& t : s["data"]) {
            EXPECT_TRUE(t["id"].is_number() && t["title"].is_string() && t["poster"].is_string());
            withUpdate += t.contains("update_to");
        }
    }
    EXPECT_GT(withUpdate, 0);
    auto poster = fetch(sections[0]["data"][0]["poster"]);
    EXPECT_EQ(poster.status, 200);
    EXPECT_EQ(poster.header("content-type"), "image/png");
    EXPECT_EQ(poster.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(fetch(op->configBase() + "posters/99999.png").status, 404);
    EXPECT_EQ(fetch(op->configBase() + "posters/99999999999999999999.png").status, 404);
    EXPECT_EQ(op->requestsTo(".png").back().status, 404);
}

// Every picture the catalogue's replies name, on the home page, every page of every channel and
// every listed title's detail, is served as an image.
TEST_F(OperatorScripts, EveryPictureThePagesNameIsServed) {
    std::set<std::string> pictures;
    std::set<int> ids;
    // A value counts as a picture if it ends in an image extension with at least one character
    // before it, or if its key is a picture key, whatever the value.
    auto isPicture = [](const std::string& key, const std::string& value) {
        for (const char* end : {".png", ".jpg", ".jpeg", ".gif", ".webp"})
            if (value.size() > std::strlen(end) && value.ends_with(end)) return true;
        return key == "poster" || key == "pic" || key == "img" || key == "image" || key == "icon";
    };
    // Walks a JSON tree depth-first. An object with a poster and a numeric id adds that id. Array
    // elements inherit the array's key, so a list under "pic" is checked as pictures.
    // std::function lets the lambda call itself.
    std::function<void(const json&, const std::string&)> collect = [&](const json& j,
                                                                       const std::string& key) {
        if (j.is_object()) {
            if (j.contains("poster") && j.contains("id") && j["id"].is_number())
                ids.insert(j["id"].get<int>());
            for (const auto& [k, v] : j.items())
                collect(v, k);
        } else if (j.is_array()) {
            for (const auto& v : j)
                collect(v, key);
        } else if (j.is_string() && isPicture(key, j.get<std::string>())) {
            pictures.insert(j.get<std::string>());
        }
    };

    json channels = script("init.php")["data"]["channels"];
    ASSERT_TRUE(channels.is_array());
    ASSERT_FALSE(channels.empty());
    std::vector<std::string> named; // the channels' keys
    for (const auto& c : channels) {
        const std::string url = c["url"];
        SCOPED_TRACE(url);
        // A channel URL without a query is the home page and is read once; every other channel is
        // paged below.
        if (url.find('?') == std::string::npos) { // the home page
            json env = openEnvelope(fetch(url + kQuery).body).value_or(json());
            ASSERT_EQ(env["status"], 200);
            collect(env["data"], "");
            continue;
        }
        const auto cid = url.find("cid=");
        ASSERT_NE(cid, std::string::npos);
        // The cid value runs to the next '&'. When there is none, npos minus the start is huge and
        // substr clamps it to the end. Example: "...?cid=movie&x=1" gives "movie".
        named.push_back(url.substr(cid + 4, url.find('&', cid) - cid - 4));
        // Pages of 18 are read until a short page comes back; a last page of exactly 18 leads to
        // one more, empty, fetch. The 1000 bound stops a list that never gets shorter.
        for (int offset = 0;; offset += 18) {
            json env = openEnvelope(fetch(url + "&v=1.0&app=a&deviceid=d&devicetype=0&limit=18&offset=" +
                                          std::to_string(offset))
                                        .body)
                           .value_or(json());
            ASSERT_EQ(env["status"], 200);
            ASSERT_LT(offset, 1000);
            const json& page = env["data"]["data"];
            ASSERT_TRUE(page.is_array());
            if (offset == 0) EXPECT_FALSE(page.empty());
            collect(page, "");
            if (page.size() < 18) break;
        }
    }
    // Every title of a named channel is listed, and so reaches the detail below.
    ASSERT_FALSE(named.empty());
    // Every title of a named channel must have been seen in a listing, so the ids set covers all
    // titles whose detail is read below.
    for (const auto& channel : named)
        for (const auto* t : op->catalogue().channelTitles(channel))
            EXPECT_TRUE(ids.count(t->id)) << channel << " " << t->id << " not listed";
    for (int id : ids) {
        json env = script("detail.php", "&id=" + std::to_string(id) + "&mp=1");
        // Its status and pictures are skipped.
        if (id == demo::Catalogue::kDeletedTitleId) continue; // its detail answers that it is gone
        ASSERT_EQ(env["status"], 200) << id;
        collect(env["data"], "");
    }

    // pictures.size() > ids.size() - 1 is the same as at least as many distinct pictures as listed
    // ids.
    ASSERT_GT(pictures.size(), ids.size() - 1);
    for (const auto& url : pictures) {
        SCOPED_TRACE(url);
        auto r = fetch(url);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.header("content-type"), "image/png");
        EXPECT_EQ(r.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    }
}

// channels[1] must be a channel with a query, and its full listing must match the catalogue's
// movie titles.
TEST_F(OperatorScripts, ChannelListPagesByLimitAndOffset) {
    json channels = script("init.php")["data"]["channels"];
    const std::string movies = channels[1]["url"];
    ASSERT_NE(movies.find('?'), std::string::npos);
    // Returns the envelope's data object, or null when the reply does not open.
    auto page = [&](const std::string& params) {
        auto r = fetch(movies + "&v=1.0&app=a&deviceid=d&devicetype=0" + params);
        return openEnvelope(r.body).value_or(json())["data"];
    };
    json first = page("&limit=18&offset=0");
    json second = page("&limit=18&offset=18");
    // An offset past the end gives an empty list rather than a failure.
    json beyond = page("&limit=18&offset=500");
    EXPECT_EQ(first["data"].size(), 18u);
    EXPECT_GT(second["data"].size(), 0u);
    EXPECT_LT(second["data"].size(), 18u); // a short page is the last one
    EXPECT_TRUE(beyond["data"].empty());
    std::set<int> ids;
    for (const auto* p : {&first, &second})
        for (const auto& t : (*p)["data"])
            ids.insert(t["id"].get<int>());
    // The two pages share no id and together hold every movie title.
    EXPECT_EQ(ids.size(), first["data"].size() + second["data"].size());
    EXPECT_EQ(ids.size(), op->catalogue().channelTitles("movie").size());

    ASSERT_FALSE(first["filters"].empty());
    for (const auto& f : first["filters"])
        EXPECT_TRUE(f["key"].is_string() && f["title"].is_string() && f["data"].is_array());
    ASSERT_FALSE(first["orders"].empty());
    for (const auto& o : first["orders"])
        EXPECT_TRUE(o["title"].is_string() && o["title_key"].is_string());

    // A percent-escaped filter value narrows the list; the empty value does not.
    const std::string genre = first["filters"][0]["data"][0];
    json narrowed = page("&limit=100&offset=0&genre=" + escaped(genre));
    ASSERT_FALSE(narrowed["data"].empty());
    for (const auto& t : narrowed["data"])
        EXPECT_EQ(op->catalogue().find(t["id"])->genre, genre);
    // Empty genre and area values count as no filter and give back all movie titles.
    EXPECT_EQ(page("&limit=100&offset=0&genre=&area=")["data"].size(), ids.size());

    // Orders sort the same titles differently.
    json byRating = page("&limit=100&offset=0&order=rating");
    // The first rating must be at most 100, and each later one may not exceed the one before, so
    // the order is descending. An empty rating counts as 0.
    double last = 100;
    for (const auto& t : byRating["data"]) {
        const std::string r = op->catalogue().find(t["id"])->rating;
        double v = r.empty() ? 0 : std::stod(r);
        EXPECT_LE(v, last);
        last = v;
    }
}

// For every catalogue title, each page's min..max range must match its episode count (min 1 and
// max 5 give 5 episodes). Lanting episodes carry three play addresses, method 0 needs m3u8 and
// method 3 needs vodurl, and methods 0 to 4 must all occur across the catalogue.
TEST_F(OperatorScripts, DetailOfEveryTitleHasSitesPagesAndEpisodes) {
    std::set<int> methods;
    for (const auto& title : op->catalogue().titles()) {
        SCOPED_TRACE(title.id);
        json env = script("detail.php", "&id=" + std::to_string(title.id) + "&mp=1");
        ASSERT_EQ(env["status"], 200);
        const json& d = env["data"];
        EXPECT_EQ(d["id"], title.id);
        EXPECT_EQ(d["type"], title.channel);
        for (const char* k : {"title", "poster", "intro", "tags", "year", "area", "rating"})
            EXPECT_TRUE(d[k].is_string()) << k;
        for (const auto& site : d["sites"]) {
            const std::string key = site;
            EXPECT_TRUE(d["sitetotitle"][key].is_string()) << key;
            for (const auto& p : d["submovies"][key]) {
                EXPECT_LE(p["min"].get<int>(), p["max"].get<int>());
                ASSERT_EQ(p["submovies"].size(),
                          static_cast<size_t>(p["max"].get<int>() - p["min"].get<int>() + 1));
                for (const auto& e : p["submovies"]) {
                    const int m = e["vod_method"];
                    methods.insert(m);
                    if (key == "lanting") {
                        for (const char* def : {"320", "720", "1080"})
                            EXPECT_TRUE(e["play_urls"][def].is_string());
                    }
                    if (m == 0) {
                        EXPECT_FALSE(e["m3u8"].get<std::string>().empty());
                    }
                    if (m == 3) {
                        EXPECT_FALSE(e["vodurl"].get<std::string>().empty());
                    }
                }
            }
        }
    }
    EXPECT_EQ(methods, (std::set<int>{0, 1, 2, 3, 4}));
    // An unknown id and an id with trailing letters both answer a 404 envelope, so "1001x" must
    // not be read as 1001.
    EXPECT_EQ(script("detail.php", "&id=424242&mp=1")["status"], 404);
    EXPECT_EQ(script("detail.php", "&id=1001x&mp=1")["status"], 404);
}

// A search on the full escaped title must find only title 1002. Suggestions are asked with the
// title's first three bytes and must be a list of strings.
TEST_F(OperatorScripts, SearchAndSuggestionsMatchEscapedText) {
    const std::string name = op->catalogue().find(1002)->title;
    json results = script("search.php", "&q=" + escaped(name))["data"];
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["id"], 1002);
    EXPECT_TRUE(results[0]["poster"].is_string());
    json suggestions = script("ac.php", "&q=" + escaped(name.substr(0, 3)))["data"];
    ASSERT_FALSE(suggestions.empty());
    EXPECT_TRUE(suggestions[0].is_string());
    // An empty query answers an empty list.
    EXPECT_TRUE(script("search.php", "&q=")["data"].empty());
}

TEST_F(OperatorScripts, AdScriptsAnswerSourceListsAndThePlainSplashFeed) {
    // Each banner source needs a numeric id, an appkey and a placeid, and the no-ads scenario
    // empties the list.
    json banner = script("adv_config_v3.php", "&id=ABC&t=banner&p=4&devicetype=0")["data"];
    ASSERT_FALSE(banner.empty());
    for (const auto& s : banner)
        EXPECT_TRUE(s["id"].is_number() && s.contains("appkey") && s.contains("placeid"));
    op->setScenario("no-ads");
    EXPECT_TRUE(script("adv_config_v3.php", "&id=ABC&t=banner&p=4&devicetype=0")["data"].empty());

    auto feed = fetch(op->configBase() + "inmobi_splash_request.php" + kQuery + "&ifa=ABC");
    // The splash feed is parsed directly; if it were not plain JSON, this parse would throw and
    // fail the test.
    json plain = json::parse(feed.body); // not enciphered
    EXPECT_EQ(plain["status"], 200);
    ASSERT_FALSE(plain["data"].empty());
    EXPECT_TRUE(plain["data"][0]["pubContent"].is_string());
    EXPECT_TRUE(plain["data"][0]["eventTracking"]["8"]["urls"].is_array());
}

} // namespace
