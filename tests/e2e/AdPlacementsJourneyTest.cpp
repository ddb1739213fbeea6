// The ad placements of the home page, the detail screen, the search screen and the player, acted
// out on the real program against the demo operator and its scripted ad networks: what each
// placement shows for its sources, what a close and a click do, and that nothing is shown or
// reported once its screen has gone.
#include "demo-operator/DemoOperator.h"
#include "support/AppDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

using json = platform::Json;
using support::AppDriver;
using support::ViewNode;

namespace {

class AdPlacementsJourneyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto options = DemoOperator::Options::withSharedMedia(opDir.path());
        op = std::make_unique<DemoOperator>(options);
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
    }

    void script(std::map<std::string, std::string> form) {
        bool handled = false;
        std::string error;
        ASSERT_TRUE(op->adNetworks().control(form, handled, error)) << error;
        ASSERT_TRUE(handled);
    }
    // Only `ids` serve `placement` (at every position).
    void sources(const std::string& placement, const std::string& ids) {
        script({{"adsources", placement}, {"ids", ids}});
    }

    // The home page's footer shows nothing (its ads would be counted with the detail's).
    void noHomeFooter() { script({{"adsources", "native_index_below"}, {"list", "[]"}}); }

    void launch() {
        AppDriver::Options o;
        o.configHost = op->configBase();
        o.backendHost = op->backendBase();
        app = std::make_unique<AppDriver>(o);
        ASSERT_TRUE(app->start()) << app->lastError();
        ASSERT_TRUE(app->waitFor([](const ViewNode& t) { return t.withClass("VideoCellSubItem") != nullptr; }))
            << app->lastError();
    }

    // Looks at the screen every tenth of a second (an ad or playback may keep the program busy).
    bool poll(const std::function<bool(const ViewNode&)>& pred, double seconds = 15) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (pred(app->dump())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Scrolls the home list up until the view of `identifier` stands still well inside the screen
    // (a tap on a list that is still moving or settling back from its edge only stops it). What
    // happened on the way is kept in `trail` for the failure messages.
    bool reveal(const std::string& identifier) {
        std::optional<double> last;
        for (int i = 0; i < 20; ++i) {
            if (!app->waitIdle()) trail += "not idle: " + app->lastError() + "\n";
            const ViewNode tree = app->dump();
            const ViewNode* node = tree.withIdentifier(identifier);
            if (node && node->midY() > 80 && node->midY() < 480) {
                if (last && std::abs(*last - node->midY()) < 0.5) return true;
                last = node->midY();
                continue;
            }
            last.reset();
            app->drag(160, 460, 160, 160, 0.3);
        }
        return false;
    }
    // Taps the view of `identifier`, noting in `trail` what the tap reached.
    bool tap(const std::string& identifier) {
        const json answer = app->request({{"cmd", "tap"}, {"identifier", identifier}});
        trail += "tap " + identifier + ": " + answer.dump() + "\n";
        return answer.value("ok", false);
    }
    std::string trail;
    std::string tracked() {
        std::string out;
        for (const auto& r : op->requestsTo("adnet/track"))
            out += r.query + "\n";
        return out;
    }
    static void pause(double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }

    std::vector<std::string> clickReports() {
        std::vector<std::string> ids;
        for (const auto& r : op->requestsTo("ad_clicked_pelodrin.php"))
            ids.push_back(r.form.count("i") ? r.form.at("i") : r.param("i"));
        return ids;
    }
    size_t impressions(const std::string& net, const std::string& kind) {
        size_t n = 0;
        for (const auto& r : op->requestsTo("adnet/track"))
            if (r.param("e") == "impression" && r.param("net") == net && r.param("kind") == kind) ++n;
        return n;
    }
    size_t creativeRequests(const std::string& net, const std::string& kind) {
        return op->requestsTo("adnet/" + net + "/" + kind).size();
    }

    // The detail of title `id`, opened from its home tile.
    void openDetail(int id) {
        const json d = *op->catalogue().detail(std::to_string(id), op->addresses());
        ASSERT_TRUE(app->waitFor([&](const ViewNode& t) { return t.withText(d["title"].get<std::string>()); }));
        ASSERT_TRUE(app->tapText(d["title"].get<std::string>())) << app->lastError();
        ASSERT_TRUE(poll([](const ViewNode& t) { return t.withText("播放") && t.withText("下载"); }));
    }

    // The "play" request for episode `number` of title `id` on "lanting" (two episodes listed).
    json playRequest(const std::string& id, int number) {
        json detail = *op->catalogue().detail(id, op->addresses());
        json page = detail["submovies"]["lanting"][0];
        json kept = json::array();
        for (size_t i = 0; i < page["submovies"].size() && i < 2; ++i)
            kept.push_back(page["submovies"][i]);
        page["submovies"] = kept;
        detail["submovies"]["lanting"] = json::array({page});
        for (const char* big : {"intro", "sitetotitle", "siteskip", "sitejs", "siteua"})
            detail.erase(big);
        json episode;
        for (const auto& e : kept)
            if (e["number"] == number) episode = e;
        return {{"cmd", "play"},
                {"videoInfo", detail},
                {"siteInfo", {{"site", "lanting"}, {"siteSubMovies", detail["submovies"]["lanting"]}}},
                {"videoPlay", episode}};
    }
    bool playing() {
        return poll([](const ViewNode& t) {
            auto label = t.withIdentifier("lb_current");
            return label && label->text && *label->text >= "00:01" && *label->text != "--:--:--";
        });
    }
    bool tapImage(const std::string& image) {
        const ViewNode tree = app->dump();
        const ViewNode* node = tree.find([&](const ViewNode& n) { return n.image == image; });
        return node && app->tapAt(node->midX(), node->midY());
    }
    static const ViewNode* interstitial(const ViewNode& t) { return t.withIdentifier("ad.interstitial.close"); }
    static const ViewNode* overlay(const ViewNode& t) { return t.withClass("CustomInterstitial"); }

    support::TempDir opDir{"tavex-op"};
    std::unique_ptr<DemoOperator> op;
    std::unique_ptr<AppDriver> app;
};

TEST_F(AdPlacementsJourneyTest, HomeFooterShowsEachNetworksAdAndItsCloseAndClick) {
    // GDT (33): a picture 0.56 of the width under the last section, seen once; the close button
    // removes it without a report.
    sources("native_index_below", "33");
    launch();
    ASSERT_TRUE(poll([](const ViewNode& t) { return t.withIdentifier("tb_footer_ad"); })) << app->output();
    const ViewNode tree = app->dump();
    const ViewNode* footer = tree.withIdentifier("tb_footer_ad");
    EXPECT_NEAR(footer->height, 320 * 0.56, 0.01);
    EXPECT_NEAR(footer->width, 320, 0.01);
    ASSERT_TRUE(poll([&](const ViewNode&) { return impressions("gdt", "native") == 1; })) << tracked();
    ASSERT_TRUE(reveal("btn_footer_close")) << trail;
    ASSERT_TRUE(tap("btn_footer_close")) << trail;
    ASSERT_TRUE(poll([](const ViewNode& t) { return !t.withIdentifier("tb_footer_ad"); })) << trail;
    pause(0.5);
    EXPECT_TRUE(clickReports().empty());

    // Baidu (56), after a fresh launch: drawn inside the network's own view, 0.67 of the width; a
    // tap on it reports the click with the source id and takes the footer away.
    app.reset();
    sources("native_index_below", "56");
    launch();
    ASSERT_TRUE(poll([](const ViewNode& t) { return t.withIdentifier("tb_footer_ad"); })) << app->output();
    const ViewNode baidu = app->dump();
    ASSERT_NE(baidu.withClass("BaiduNativeAdView"), nullptr);
    EXPECT_NEAR(baidu.withIdentifier("tb_footer_ad")->height, 320 * 0.67, 0.01);
    ASSERT_TRUE(reveal("adImage")) << trail;
    ASSERT_TRUE(tap("adImage")) << trail;
    ASSERT_TRUE(poll([](const ViewNode& t) { return !t.withIdentifier("tb_footer_ad"); })) << trail;
    ASSERT_TRUE(poll([&](const ViewNode&) { return !clickReports().empty(); }));
    EXPECT_EQ(clickReports(), std::vector<std::string>{"56"});
}

TEST_F(AdPlacementsJourneyTest, HomeFooterTapOnAGDTAdReportsOnceAndRemovesIt) {
    sources("native_index_below", "33");
    launch();
    ASSERT_TRUE(poll([](const ViewNode& t) { return t.withIdentifier("tb_footer_ad"); })) << app->output();
    ASSERT_TRUE(reveal("adImage")) << trail;
    ASSERT_TRUE(tap("adImage")) << trail;
    ASSERT_TRUE(poll([](const ViewNode& t) { return !t.withIdentifier("tb_footer_ad"); }))
        << trail << app->output();
    ASSERT_TRUE(poll([&](const ViewNode&) { return !clickReports().empty(); }));
    pause(0.5);
    EXPECT_EQ(clickReports(), std::vector<std::string>{"33"});
}

TEST_F(AdPlacementsJourneyTest, DetailCardAndBannerWithTheirCloseAndClick) {
    sources("native_detail", "35");
    sources("banner", "21,5");
    noHomeFooter();
    launch();
    openDetail(2001);

    // The GDT card: 70 high with its icon, title, description and close button; seen once.
    ASSERT_TRUE(poll([](const ViewNode& t) {
        auto title = t.withIdentifier("lb_ad_title");
        return title && title->text && !title->text->empty();
    })) << app->output();
    ViewNode tree = app->dump();
    EXPECT_NEAR(tree.withIdentifier("view_native_ad")->height, 70, 0.01);
    ASSERT_NE(tree.withIdentifier("btn_ad_close"), nullptr);
    EXPECT_NE(tree.withIdentifier("lb_ad_des"), nullptr);
    EXPECT_NE(tree.withIdentifier("img_adimg"), nullptr);

    // The banner: 50 high across the bottom of the screen.
    ASSERT_TRUE(poll([](const ViewNode& t) { return t.withIdentifier("view_ad_banner"); })) << app->output();
    tree = app->dump();
    const ViewNode* banner = tree.withIdentifier("view_ad_banner");
    EXPECT_NEAR(banner->height, 50, 0.01);
    EXPECT_NEAR(banner->width, 320, 0.01);
    EXPECT_NEAR(banner->y + banner->height, 568, 0.01);
    ASSERT_TRUE(poll([&](const ViewNode&) { return impressions("gdt", "native") == 1; })) << tracked();

    // The banner's own close button reports the GDT banner's click; the report's answer is the
    // placement's list again, which starts over at its first source.
    const size_t gdtBefore = creativeRequests("gdt", "banner");
    const ViewNode* close = banner->find([](const ViewNode& n) { return n.image == "ad_cancel"; });
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(app->tapAt(close->midX(), close->midY())) << app->lastError();
    ASSERT_TRUE(poll([&](const ViewNode&) { return clickReports() == std::vector<std::string>{"21"}; }));
    ASSERT_TRUE(poll([&](const ViewNode&) { return creativeRequests("gdt", "banner") > gdtBefore; }));
    ASSERT_TRUE(poll([](const ViewNode& t) { return t.withIdentifier("view_ad_banner"); }));

    // A tap on the card reports it and folds the card away; the answer holds no list, so the
    // card's placement stays empty.
    script({{"adclick", "ok"}});
    ASSERT_TRUE(app->tapIdentifier("lb_ad_title")) << app->lastError();
    ASSERT_TRUE(poll([&](const ViewNode&) { return clickReports().size() == 2; }));
    EXPECT_EQ(clickReports()[1], "35");
    ASSERT_TRUE(poll([](const ViewNode& t) { return !t.withIdentifier("lb_ad_title"); }));
}

TEST_F(AdPlacementsJourneyTest, DetailCardCloseButtonAndBaiduCard) {
    // Baidu (58): the card is drawn in the network's view; its close button folds it without a
    // report.
    sources("native_detail", "58");
    launch();
    openDetail(2001);
    ASSERT_TRUE(poll([](const ViewNode& t) { return t.withIdentifier("btn_ad_close"); })) << app->output();
    ViewNode tree = app->dump();
    EXPECT_NE(tree.withIdentifier("view_native_ad")->find([](const ViewNode& n) { return n.className == "BaiduNativeAdView"; }),
              nullptr);
    ASSERT_TRUE(app->tapIdentifier("btn_ad_close")) << app->lastError();
    ASSERT_TRUE(poll([](const ViewNode& t) { return !t.withIdentifier("btn_ad_close"); }));
    pause(0.5);
    EXPECT_TRUE(clickReports().empty());
}

TEST_F(AdPlacementsJourneyTest, NothingOfTheDetailsAdsIsShownOrCountedAfterItLeft) {
    // The networks answer late; the screen leaves before they do.
    sources("native_detail", "35");
    sources("banner", "21");
    script({{"adnet", "all"}, {"answer", "fill"}, {"delay", "2"}});
    noHomeFooter();
    launch();
    openDetail(2001);
    // Both lists have come (the creatives take two seconds more): the screen leaves now.
    ASSERT_TRUE(poll([&](const ViewNode&) { return op->requestsTo("adv_config_v3.php").size() >= 2; }, 10));
    pause(0.3);
    ASSERT_TRUE(app->back()) << app->lastError();
    ASSERT_TRUE(poll([](const ViewNode& t) { return !t.withText("下载"); }));
    pause(3);
    EXPECT_EQ(impressions("gdt", "native"), 0u);
    EXPECT_EQ(impressions("gdt", "banner"), 0u);
    EXPECT_TRUE(op->requestsTo("adnet/track").empty());
    const ViewNode tree = app->dump(true);
    EXPECT_EQ(tree.withIdentifier("view_ad_banner"), nullptr);
    EXPECT_EQ(tree.withIdentifier("lb_ad_title"), nullptr);
}

TEST_F(AdPlacementsJourneyTest, SearchBannerPushesTheListsDownAndCloses) {
    sources("banner", "21");
    script({{"adclick", "ok"}}); // the click's answer holds no new list
    launch();
    ASSERT_TRUE(tapImage("icon_search")) << app->lastError();
    ASSERT_TRUE(poll([](const ViewNode& t) { return t.withIdentifier("adView"); })) << app->output();
    app->waitIdle();
    ViewNode tree = app->dump();
    const ViewNode* banner = tree.withIdentifier("adView");
    EXPECT_NEAR(banner->height, 50, 0.01);
    EXPECT_NEAR(banner->width, 320, 0.01);
    const ViewNode* close = banner->find([](const ViewNode& n) { return n.image == "ad_cancel"; });
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(app->tapAt(close->midX(), close->midY())) << app->lastError();
    ASSERT_TRUE(poll([](const ViewNode& t) { return !t.withIdentifier("adView"); }));
    ASSERT_TRUE(poll([&](const ViewNode&) { return clickReports() == std::vector<std::string>{"21"}; }));
}

TEST_F(AdPlacementsJourneyTest, PlayerPreRollWhenReadyThenPauseInterstitial) {
    // The pre-roll (InMobi interstitial) shows once the first item is ready, and only once.
    sources("vod", "11");
    sources("chaping", "22");
    sources("vod_switch", "38");
    launch();
    ASSERT_TRUE(app->ok(playRequest("2001", 1))) << app->lastError();
    ASSERT_TRUE(poll(interstitial, 20)) << app->output();
    EXPECT_EQ(op->requestsTo("adnet/inmobi/interstitial").size(), 1u);
    ASSERT_TRUE(app->tapIdentifier("ad.interstitial.close")) << app->lastError();
    ASSERT_TRUE(poll([](const ViewNode& t) { return !interstitial(t) && t.withIdentifier("btn_play"); }));
    ASSERT_TRUE(playing()) << app->output();

    // Pausing loads the pause interstitial (GDT) and shows it while still paused.
    ASSERT_TRUE(poll([](const ViewNode& t) { return t.withIdentifier("btn_play"); }));
    if (!app->dump().withIdentifier("btn_play")) app->tapAt(240, 160);
    ASSERT_TRUE(app->tapIdentifier("btn_play")) << app->lastError();
    ASSERT_TRUE(poll(interstitial, 10)) << app->output();
    EXPECT_EQ(creativeRequests("gdt", "interstitial"), 1u);
    ASSERT_TRUE(app->tapIdentifier("ad.interstitial.close")) << app->lastError();
    ASSERT_TRUE(poll([](const ViewNode& t) { return !interstitial(t); }));

    // Closing the player: no interstitial of it comes after.
    ASSERT_TRUE(app->tapIdentifier("btn_close") || (app->tapAt(240, 160) && app->tapIdentifier("btn_close")));
    ASSERT_TRUE(poll([](const ViewNode& t) { return !t.withIdentifier("lb_current"); }));
    pause(1);
    EXPECT_EQ(interstitial(app->dump(true)), nullptr);
}

TEST_F(AdPlacementsJourneyTest, PlayerStillTakesTapsAndClosesAfterAClickOnItsPreRoll) {
    // One InMobi pre-roll; the click's answer is its list again.
    sources("vod", "11");
    script({{"adsources", "chaping"}, {"list", "[]"}});
    script({{"adsources", "vod_switch"}, {"list", "[]"}});
    noHomeFooter();
    launch();
    ASSERT_TRUE(app->ok(playRequest("2001", 1))) << app->lastError();
    ASSERT_TRUE(poll(interstitial, 20)) << app->output();
    ASSERT_TRUE(tap("ad.interstitial.picture")) << trail;
    ASSERT_TRUE(poll([&](const ViewNode&) { return clickReports() == std::vector<std::string>{"11"}; }));
    pause(1); // the answer has come meanwhile
    EXPECT_EQ(creativeRequests("inmobi", "interstitial"), 1u) << "the pre-roll restarted under the shown one";

    // Closed, it gives the player back, and the pre-roll starts over on its own: shown once more.
    ASSERT_TRUE(tap("ad.interstitial.close")) << trail;
    ASSERT_TRUE(poll([&](const ViewNode&) { return creativeRequests("inmobi", "interstitial") == 2; }))
        << app->output();
    ASSERT_TRUE(poll(interstitial)) << app->output();
    ASSERT_TRUE(tap("ad.interstitial.close")) << trail;
    ASSERT_TRUE(poll([](const ViewNode& t) { return !interstitial(t); }));

    // The picture takes taps again (they show the bars) and the close button closes the player.
    ASSERT_TRUE(app->tapIdentifier("btn_close") || (app->tapAt(240, 160) && app->tapIdentifier("btn_close")))
        << app->lastError();
    ASSERT_TRUE(poll([](const ViewNode& t) { return !t.withIdentifier("lb_current"); })) << app->output();
    pause(1);
    EXPECT_EQ(interstitial(app->dump(true)), nullptr);
}

TEST_F(AdPlacementsJourneyTest, PlayerSwitchOverlayOnEpisodeChangeClosesOnActivationAfterItsClick) {
    // No pre-roll; the switch placement serves a Baidu native ad that closes after its click.
    script({{"adsources", "vod"}, {"list", "[]"}});
    script({{"adsources", "vod_switch"},
            {"list", json::array({{{"id", 55}, {"appkey", "ccb60059"}, {"placeid", "2058655"}, {"count", 1},
                                   {"native", 1}, {"close_size", 24}, {"click_close", 1}}})
                         .dump()}});
    launch();
    ASSERT_TRUE(app->ok(playRequest("2001", 1))) << app->lastError();
    ASSERT_TRUE(playing()) << app->output();
    EXPECT_EQ(overlay(app->dump()), nullptr);

    // The next episode asks the switch placement; its native ad shows as the player's overlay.
    if (!app->dump().withIdentifier("btn_next")) app->tapAt(240, 160);
    ASSERT_TRUE(app->tapIdentifier("btn_next")) << app->lastError();
    ASSERT_TRUE(poll([](const ViewNode& t) { return overlay(t) != nullptr; }, 15)) << app->output();
    ASSERT_TRUE(poll([&](const ViewNode&) { return impressions("baidu", "native") == 1; }));

    // Its click leaves the app for the landing page; once back, the overlay is gone.
    const ViewNode tree = app->dump();
    const ViewNode* content = overlay(tree)->find([](const ViewNode& n) { return n.className == "BaiduNativeAdView"; });
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(app->tapAt(content->midX(), content->midY())) << app->lastError();
    ASSERT_TRUE(poll([&](const ViewNode&) { return clickReports() == std::vector<std::string>{"55"}; }));
    ASSERT_TRUE(app->ok({{"cmd", "active"}, {"active", false}})) << app->lastError();
    ASSERT_TRUE(app->ok({{"cmd", "active"}, {"active", true}})) << app->lastError();
    ASSERT_TRUE(poll([](const ViewNode& t) { return overlay(t) == nullptr; })) << app->output();
}

} // namespace
