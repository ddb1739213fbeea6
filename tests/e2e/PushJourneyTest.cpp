// Push notifications, network changes and activation on the real program, against the demo
// operator's push endpoint: the token and its registration, payloads while active, opened and at
// launch, and the mobile-data alert in the player.
#include "demo-operator/DemoOperator.h"
#include "support/AppDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

using json = platform::Json;
using support::AppDriver;
using support::ViewNode;

namespace {

class PushJourneyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto options = DemoOperator::Options::withSharedMedia(opDir.path());
        op = std::make_unique<DemoOperator>(options);
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
    }

    void startApp(std::vector<std::string> extraArgs = {}, bool tablet = false) {
        AppDriver::Options o;
        o.tablet = tablet;
        o.configHost = op->configBase();
        o.backendHost = op->backendBase();
        o.extraArgs = std::move(extraArgs);
        app = std::make_unique<AppDriver>(o);
        ASSERT_TRUE(app->start()) << app->lastError();
    }
    void waitForHome() {
        ASSERT_TRUE(app->waitFor([](const ViewNode& t) { return t.withClass("VideoCellSubItem") != nullptr; }))
            << app->lastError();
    }

    // Looks every tenth of a second (playback and long polls never let the program go idle).
    bool poll(const std::function<bool()>& pred, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    json info() { return app->request({{"cmd", "pushInfo"}}); }

    // What a person types: curl on the control endpoint.
    json queueByControl(const json& payload) {
        httplib::Client client("127.0.0.1", op->backendPort());
        auto res = client.Get("/__control", httplib::Params{{"push", payload.dump()}}, httplib::Headers{});
        return res ? json::parse(res->body, nullptr, false) : json();
    }
    void setActive(bool active) {
        // A window that never had the focus cannot lose it: give it first.
        if (!active) ASSERT_TRUE(app->ok({{"cmd", "active"}, {"active", true}})) << app->lastError();
        ASSERT_TRUE(app->ok({{"cmd", "active"}, {"active", active}})) << app->lastError();
    }
    void advance(double seconds) {
        ASSERT_TRUE(app->ok({{"cmd", "advance"}, {"seconds", seconds}})) << app->lastError();
    }
    // On the program's manual clock: moves it a little at a time, looking at the screen, until
    // `pred` holds (answers from the operator come in real time meanwhile).
    bool advanceUntil(const std::function<bool(const ViewNode&)>& pred, double seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (pred(app->dump())) return true;
            if (!app->ok({{"cmd", "advance"}, {"seconds", 0.1}})) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return false;
    }
    void adSources(const std::string& placement, const std::string& list) {
        bool handled = false;
        std::string error;
        ASSERT_TRUE(op->adNetworks().control({{"adsources", placement}, {"list", list}}, handled, error))
            << error;
    }

    // The launched-from-notification events the program logged, by their videoid.
    std::vector<json> pushEvents() {
        std::ifstream in(app->dataDir() + "/app/analytics.jsonl");
        std::vector<json> out;
        for (std::string line; std::getline(in, line);) {
            json entry = json::parse(line, nullptr, false);
            if (entry.is_object() && line.find("APP_DID_LAUNGHED_FROM_APS") != std::string::npos)
                out.push_back(entry);
        }
        return out;
    }
    std::vector<std::string> detailIds() {
        std::vector<std::string> out;
        for (const auto& r : op->requestsTo("detail.php"))
            out.push_back(r.param("id"));
        return out;
    }

    // The player's inputs for the first episode of 2001 on its first site, as the detail gives them.
    json playFirstEpisodeOf2001() {
        json detail = *op->catalogue().detail("2001", op->addresses());
        json page = detail["submovies"]["lanting"][0];
        page["submovies"] = json::array({page["submovies"][0]});
        detail["submovies"]["lanting"] = json::array({page});
        for (const char* big : {"intro", "sitetotitle", "siteskip", "sitejs", "siteua"})
            detail.erase(big);
        return {{"cmd", "play"},
                {"videoInfo", detail},
                {"siteInfo", {{"site", "lanting"}, {"siteSubMovies", json::array({page})}}},
                {"videoPlay", page["submovies"][0]}};
    }

    static std::string tokenText(const std::string& hex) {
        std::string text = "<";
        for (size_t i = 0; i < hex.size(); i += 2) {
            if (i > 0 && i % 8 == 0) text += ' ';
            text += hex.substr(i, 2);
        }
        return text + ">";
    }

    support::TempDir opDir{"tavex-op"};
    std::unique_ptr<DemoOperator> op;
    std::unique_ptr<AppDriver> app;
};

TEST_F(PushJourneyTest, TokenFromTheEndpointIsRegisteredEnciphered) {
    startApp();
    ASSERT_TRUE(poll([&] { return !op->push().devices().empty(); })) << app->output();
    ASSERT_EQ(op->push().tokens().size(), 1u);
    const std::string expected = tokenText(op->push().tokens()[0]);
    auto device = op->push().devices()[0];
    EXPECT_EQ(device.token, expected);
    EXPECT_EQ(device.bundle, "com.tavex.video");
    EXPECT_FALSE(device.version.empty());
    EXPECT_EQ(info()["appToken"], expected);

    // Every token the platform reports is registered again, in its text form.
    ASSERT_TRUE(app->ok({{"cmd", "pushToken"}, {"token", "01ab00ff1020304050"}})) << app->lastError();
    ASSERT_TRUE(poll([&] { return op->push().devices().size() == 2; }));
    EXPECT_EQ(op->push().devices()[1].token, "<01ab00ff 10203040 50>");
    EXPECT_EQ(info()["appToken"], "<01ab00ff 10203040 50>");
}

TEST_F(PushJourneyTest, PayloadInTheBackgroundWaitsAndOneWhileActiveOnlyClearsTheBadge) {
    startApp();
    waitForHome();
    ASSERT_TRUE(poll([&] { return !op->push().devices().empty(); })) << app->output();

    // In the background: a desktop notification (none can show here) and the badge it names.
    setActive(false);
    json queued = queueByControl({{"aps", {{"alert", "新片上线"}, {"badge", 5}}}, {"videoid", "1001"}});
    EXPECT_EQ(queued["push_queued"], 1) << queued.dump();
    ASSERT_TRUE(poll([&] { return info()["badge"] == 5; })) << info().dump();
    EXPECT_EQ(info()["shownNotifications"], 1);

    // While active: the badge is cleared, and that is all.
    setActive(true);
    ASSERT_TRUE(app->ok({{"cmd", "clock"}, {"manual", true}}));
    queueByControl({{"aps", {{"alert", "又一部"}}}, {"videoid", "1002"}});
    ASSERT_TRUE(poll([&] { return info()["badge"] == 0; })) << info().dump();
    advance(1);
    EXPECT_EQ(app->screen(), "MainViewController");
    EXPECT_TRUE(pushEvents().empty());
    EXPECT_TRUE(detailIds().empty());
}

TEST_F(PushJourneyTest, OpenedPayloadLogsTheEventAndOpensTheDetailAFifthOfASecondLater) {
    startApp();
    waitForHome();
    ASSERT_TRUE(app->ok({{"cmd", "clock"}, {"manual", true}}));
    auto open = [&](const json& videoid) {
        json payload{{"aps", {{"alert", "x"}}}};
        if (!videoid.is_null()) payload["videoid"] = videoid;
        ASSERT_TRUE(app->ok({{"cmd", "push"}, {"payload", payload}, {"opened", true}})) << app->lastError();
    };

    // Ids that open nothing: none, "0", and one longer than any id. Only the first logs nothing.
    const std::string tooLong(257, '7');
    open(json());
    open("0");
    open(tooLong);
    advance(1);
    EXPECT_EQ(app->screen(), "MainViewController");
    auto events = pushEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].dump().find("\"videoid\":\"0\""), std::string::npos) << events[0].dump();
    EXPECT_NE(events[1].dump().find(tooLong), std::string::npos) << events[1].dump();

    // A payload without "aps" is not a remote notification.
    ASSERT_TRUE(app->ok({{"cmd", "push"}, {"payload", {{"videoid", "1001"}}}, {"opened", true}}));
    advance(1);
    EXPECT_EQ(pushEvents().size(), 2u);

    open("1001");
    EXPECT_EQ(pushEvents().size(), 3u);
    EXPECT_EQ(info()["active"], true); // opening brought the program forward
    advance(0.19);
    EXPECT_EQ(app->screen(), "MainViewController");
    advance(0.02);
    EXPECT_EQ(app->screen(), "DetailViewController");
    ASSERT_TRUE(app->ok({{"cmd", "clock"}, {"manual", false}}));
    ASSERT_TRUE(poll([&] { return !detailIds().empty(); }));
    EXPECT_EQ(detailIds(), std::vector<std::string>{"1001"});

    // An id is text: one that is not all digits opens its title too, reaching the operator as sent.
    open("12a&b=1 c");
    ASSERT_TRUE(poll([&] { return detailIds().size() == 2; })) << app->screen();
    EXPECT_EQ(detailIds()[1], "12a&b=1 c");
}

// The player holds the interface turned; a title opened from a notification meanwhile is shown once
// the player has gone, laid out as the same title opened with no player up: in the upright screen.
TEST_F(PushJourneyTest, ATitleOpenedUnderThePlayerIsLaidOutAsOneOpenedWithoutIt) {
    // The detail's own card, and no ad on the player or in front of the screens.
    for (const char* placement : {"banner", "chaping", "vod", "vod_switch", "native_index_below"})
        adSources(placement, "[]");
    adSources("native_detail", R"([{"id":35}])");
    const std::string playedTitle = (*op->catalogue().detail("2001", op->addresses()))["title"];
    // Where the download button, the actor line, the card, its close button and the first episode
    // are on the detail screen.
    using Frames = std::map<std::string, std::vector<double>>;
    auto framesOf = [](const ViewNode& t) {
        Frames out;
        auto put = [&](const char* name, const ViewNode* n) {
            if (n) out[name] = {n->x, n->y, n->width, n->height};
        };
        put("下载", t.withText("下载"));
        put("actors", t.find([](const ViewNode& n) { return n.text && n.text->rfind("主演:", 0) == 0; }));
        put("card", t.withIdentifier("view_native_ad"));
        put("close", t.withIdentifier("btn_ad_close"));
        put("episode", t.find([](const ViewNode& n) { return n.identifier == "DetailCellIdentifier"; }));
        return out;
    };
    auto detailDone = [&](const ViewNode& t) {
        return app->screen() == "DetailViewController" && framesOf(t).size() == 5 &&
               !t.withIdentifier("btn_ad_close")->hidden;
    };
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        const double width = tablet ? 768 : 320;
        startApp({"--manual-clock"}, tablet);
        ASSERT_TRUE(advanceUntil([&](const ViewNode& t) { return t.withText(playedTitle) != nullptr; }))
            << app->lastError() << app->output();
        auto openFromNotification = [&] {
            setActive(false);
            ASSERT_TRUE(app->ok({{"cmd", "push"},
                                 {"payload", {{"aps", {{"alert", "x"}}}, {"videoid", "1002"}}},
                                 {"opened", true}}))
                << app->lastError();
        };

        // An episode plays, the program goes to the back, and a notification for another title is
        // opened: its detail screen goes under the player.
        ASSERT_TRUE(app->ok(playFirstEpisodeOf2001())) << app->lastError();
        ASSERT_TRUE(advanceUntil([](const ViewNode& t) { return t.withIdentifier("btn_close") != nullptr; }));
        openFromNotification();
        advance(1); // past the fifth of a second after which the title's screen is pushed
        ASSERT_EQ(app->request({{"cmd", "info"}})["screen"][0], tablet ? 1024 : 568);

        // The player goes: the title is shown upright.
        ASSERT_TRUE(app->tapIdentifier("btn_close")) << app->lastError();
        ASSERT_TRUE(advanceUntil(detailDone)) << app->screen() << "\n" << app->output();
        const Frames underPlayer = framesOf(app->dump());
        if (const char* dir = std::getenv("TAVEX_SNAPSHOT_DIR"))
            app->ok({{"cmd", "snapshot"},
                     {"path", std::string(dir) + (tablet ? "/tablet" : "/phone") + "-under.png"}});

        // The same title opened with no player up.
        ASSERT_TRUE(app->back()) << app->lastError();
        ASSERT_TRUE(advanceUntil([&](const ViewNode&) { return app->screen() == "MainViewController"; }));
        openFromNotification();
        ASSERT_TRUE(advanceUntil(detailDone)) << app->screen();
        const Frames alone = framesOf(app->dump());
        if (const char* dir = std::getenv("TAVEX_SNAPSHOT_DIR"))
            app->ok({{"cmd", "snapshot"},
                     {"path", std::string(dir) + (tablet ? "/tablet" : "/phone") + "-alone.png"}});

        for (const auto& [name, frame] : alone) {
            SCOPED_TRACE(name);
            EXPECT_LE(frame[0] + frame[2], width + 0.5); // within the screen
            ASSERT_EQ(underPlayer.count(name), 1u);
            for (size_t i = 0; i < 4; ++i)
                EXPECT_NEAR(underPlayer.at(name)[i], frame[i], 0.5) << "frame value " << i;
        }
        app.reset();
    }
}

TEST_F(PushJourneyTest, LaunchFromAPayloadOpensItsDetail) {
    startApp({"--launch-notification", R"({"aps":{"alert":"x"},"videoid":"12345"})"});
    ASSERT_TRUE(poll([&] { return app->screen() == "DetailViewController"; })) << app->output();
    auto events = pushEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].dump().find("\"videoid\":\"12345\""), std::string::npos) << events[0].dump();
    ASSERT_TRUE(poll([&] { return !detailIds().empty(); }));
    EXPECT_EQ(detailIds(), std::vector<std::string>{"12345"});
}

TEST_F(PushJourneyTest, MobileDataCancelsDownloadsAndAlertsOnceInThePlayer) {
    // A download that stays under way: its segments stall half way.
    op->setFault(demo::Fault::on("/2003001/720/seg", demo::Fault::Kind::Stall));
    startApp();
    waitForHome();
    // Downloads are allowed off Wi-Fi in the settings; leaving Wi-Fi cancels them all the same.
    {
        const ViewNode home = app->dump();
        const ViewNode* more = home.find([](const ViewNode& n) { return n.image == "icon_more"; });
        ASSERT_NE(more, nullptr);
        ASSERT_TRUE(app->tapAt(more->midX(), more->midY())) << app->lastError();
        ASSERT_TRUE(app->waitFor([](const ViewNode& t) { return t.withClass("Switch") != nullptr; }))
            << app->lastError();
        const ViewNode settings = app->dump();
        const ViewNode* toggle = settings.withClass("Switch");
        ASSERT_TRUE(app->tapAt(toggle->midX(), toggle->midY())) << app->lastError();
        json shown = app->request({{"cmd", "find"}, {"class", "Switch"}});
        ASSERT_EQ(shown["views"].size(), 1u) << shown;
        EXPECT_EQ(shown["views"][0]["on"], true) << shown;
        ASSERT_TRUE(app->back()) << app->lastError();
        ASSERT_TRUE(app->waitFor([&](const ViewNode&) { return app->screen() == "MainViewController"; }));
    }
    const std::string title = op->catalogue().find(2003)->title;
    ASSERT_TRUE(app->waitFor([&](const ViewNode& t) { return t.withText(title); })) << app->lastError();
    ASSERT_TRUE(app->tapText(title)) << app->lastError();
    ASSERT_TRUE(app->waitFor([](const ViewNode& t) { return t.withText("下载"); })) << app->lastError();
    ASSERT_TRUE(app->tapText("下载")) << app->lastError();
    ASSERT_TRUE(app->waitFor([](const ViewNode& t) {
        return !t.findAll([](const ViewNode& n) { return n.identifier == "DownloadCellIdentifier"; }).empty();
    })) << app->lastError();
    const ViewNode picker = app->dump();
    auto cell = picker.find([](const ViewNode& n) { return n.identifier == "DownloadCellIdentifier"; });
    ASSERT_TRUE(app->tapAt(cell->midX(), cell->midY())) << app->lastError();
    ASSERT_TRUE(poll([&] { return info()["downloads"] == 1; })) << info().dump();

    // Back home, then the player on another title.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(app->back()) << app->lastError();
    ASSERT_TRUE(app->waitFor([&](const ViewNode&) { return app->screen() == "MainViewController"; }));
    ASSERT_TRUE(app->ok(playFirstEpisodeOf2001())) << app->lastError();
    auto current = [&] {
        const ViewNode tree = app->dump();
        auto label = tree.withIdentifier("lb_current");
        return label && label->text ? *label->text : std::string();
    };
    auto playing = [&] {
        const std::string t = current();
        return !t.empty() && t != "--:--:--" && t >= "00:01";
    };
    ASSERT_TRUE(poll(playing)) << app->screen() << " " << current() << "\n" << app->output();
    auto alerts = [&] { return app->dump().allOfClass("AlertView").size(); };
    auto playImage = [&] {
        const ViewNode tree = app->dump();
        auto button = tree.withIdentifier("btn_play");
        return button && button->image ? *button->image : std::string();
    };

    // Mobile data: downloads cancelled, one alert, playback held.
    ASSERT_TRUE(app->ok({{"cmd", "network"}, {"state", "mobile"}}));
    EXPECT_EQ(info()["downloads"], 0);
    ViewNode tree = app->dump();
    EXPECT_TRUE(tree.withText("系统监测到您处于非WiFi状态，已经暂停播放/下载"));
    EXPECT_TRUE(tree.withText("提示"));
    EXPECT_EQ(alerts(), 1u);
    EXPECT_NE(playImage().find("play_nor"), std::string::npos) << playImage();
    const std::string held = current();
    ASSERT_TRUE(app->ok({{"cmd", "network"}, {"state", "none"}}));
    EXPECT_EQ(alerts(), 1u);

    // "继续播放" plays on.
    ASSERT_TRUE(app->tapText("继续播放")) << app->lastError();
    EXPECT_EQ(alerts(), 0u);
    EXPECT_NE(playImage().find("pause_nor"), std::string::npos) << playImage();
    EXPECT_TRUE(poll([&] { return current() > held; })) << held;

    // Activation reaches the shown player, and is announced.
    const int before = info()["playerActivations"];
    const int announced = info()["appDidActive"];
    setActive(false);
    setActive(true);
    EXPECT_EQ(info()["playerActivations"], before + 1);
    EXPECT_EQ(info()["appDidActive"], announced + 1);

    // Back on Wi-Fi nothing happens; leaving it again alerts again, and "退出" closes the player.
    ASSERT_TRUE(app->ok({{"cmd", "network"}, {"state", "wifi"}}));
    EXPECT_EQ(alerts(), 0u);
    ASSERT_TRUE(app->ok({{"cmd", "network"}, {"state", "mobile"}}));
    EXPECT_EQ(alerts(), 1u);
    ASSERT_TRUE(app->tapText("退出")) << app->lastError();
    EXPECT_TRUE(poll([&] { return app->dump().withIdentifier("btn_close") == nullptr; }));
    EXPECT_EQ(info()["showNetworkAlert"], false);

    // Without a player: no alert, and activation calls on no player.
    ASSERT_TRUE(app->ok({{"cmd", "network"}, {"state", "wifi"}}));
    ASSERT_TRUE(app->ok({{"cmd", "network"}, {"state", "mobile"}}));
    EXPECT_EQ(alerts(), 0u);
    setActive(false);
    setActive(true);
    EXPECT_EQ(info()["playerActivations"], before + 1);
    EXPECT_EQ(info()["appDidActive"], announced + 2);
}

} // namespace
