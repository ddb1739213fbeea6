// The player's three ad placements against the demo operator's scripted ad networks, with the fake
// engine on the manual clock: the pre-roll waits for the first item, the pause interstitial shows
// only while paused, an episode change brings the switch placement's native overlay, a clicked
// Baidu overlay closes when the application comes back, and nothing outlives the player.
#include "PlayerFixture.h"

#include "demo-operator/DemoOperator.h"
#include "platform/adsdk/AdInterstitial.h"
#include "platform/adsdk/Baidu.h"
#include "platform/adsdk/AdNetwork.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "playback/PlayerAds.h"

using namespace platform::ui;
using namespace playertest;
using json = platform::Json;

namespace {

class PlayerAdsTest : public PlayerTest {
  public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(op.start(&error)) << error;
        PlayerTest::SetUp();
        AppState::shared().setFrontend_base(op.configBase());
        AppState::shared().setBackend_base(op.backendBase());
        platform::adsdk::AdServer::setAddress(op.configBase());
        Application::sharedApplication().urlOpener = [](const std::string&) { return true; };
    }
    void TearDown() override {
        PlayerTest::TearDown();
        platform::adsdk::AdServer::setAddress("");
        Application::sharedApplication().urlOpener = nullptr;
    }

    void sources(const std::string& placement, json list) {
        bool handled = false;
        std::string error;
        ASSERT_TRUE(op.adNetworks().control({{"adsources", placement}, {"list", list.dump()}}, handled, error))
            << error;
    }
    void network(std::map<std::string, std::string> form) {
        bool handled = false;
        std::string error;
        ASSERT_TRUE(op.adNetworks().control(form, handled, error)) << error;
    }
    static json source(int id, bool native = false, bool clickClose = false) {
        return {{"id", id},        {"appkey", "k"}, {"placeid", std::to_string(1000 + id)}, {"count", 1},
                {"native", native}, {"close_size", 0}, {"click_close", clickClose}};
    }

    // A series of three episodes, playing its first; the engine made and the lists asked for.
    void startSeries() {
        auto e1 = episode("e1", 1);
        e1->setM3u8("http://media.test/e1.m3u8");
        auto site = siteWithEpisodes(3);
        for (const auto& page : site->siteSubMovies().value_or(std::vector<std::shared_ptr<SiteSubMovie>>{}))
            for (const auto& e : page->subMovies().value_or(std::vector<std::shared_ptr<VideoPlay>>{}))
                e->setM3u8("http://media.test/" + e->vid().value_or("") + ".m3u8");
        present({title("v1", "剧", "teleplay"), site, e1, false, false, {}});
        settle(PlayerViewController::kPlayVideoDelay);
        ASSERT_NE(fake, nullptr);
        // Every placement with sources has its list before the test acts.
        ASSERT_TRUE(waitFor([&] {
            for (const auto& p : {player->ad(), player->adVod(), player->adSwitch()}) {
                auto h = handleOf(p);
                const json list = op.adNetworks().sources(h->adType(), "0");
                if (h->adConfigArr().size() != list.size()) return false;
            }
            return true;
        }));
    }
    std::shared_ptr<AdHandle> handleOf(const std::shared_ptr<PlayerAdPlacement>& p) {
        auto real = std::dynamic_pointer_cast<AdHandlePlacement>(p);
        return real ? real->handle() : nullptr;
    }
    std::shared_ptr<platform::adsdk::AdInterstitialViewController> shownInterstitial() {
        return std::dynamic_pointer_cast<platform::adsdk::AdInterstitialViewController>(
            player->presentedViewController());
    }
    // Runs the loop (network answers) and the clock (the networks' own steps) until `done`.
    bool runUntil(const std::function<bool()>& done, int rounds = 200) {
        for (int i = 0; i < rounds && !done(); ++i) {
            platform::MainLoop::runUntil(done, 0.05);
            settle(0.05);
        }
        return done();
    }
    size_t impressions(const std::string& net) {
        size_t n = 0;
        for (const auto& r : op.requestsTo("adnet/track"))
            if (r.param("e") == "impression" && r.param("net") == net) ++n;
        return n;
    }

    support::TempDir opDir{"tavex-op"};
    DemoOperator op{DemoOperator::Options::onFreePorts(opDir.path())};
};

TEST_F(PlayerAdsTest, PreRollLoadedBeforeTheItemIsShownWhenItIsReadyAndOnlyOnce) {
    sources("vod", json::array({source(22)}));
    sources("chaping", json::array());
    sources("vod_switch", json::array());
    startSeries();
    auto vod = handleOf(player->adVod());
    ASSERT_TRUE(vod);
    ASSERT_TRUE(runUntil([&] { return vod->interstitialFinish(); })) << "the pre-roll never loaded";
    settle(0.5);
    EXPECT_EQ(shownInterstitial(), nullptr);
    EXPECT_FALSE(player->showInterstitial());

    fake->makeReady(600);
    settle(0.1);
    auto screen = shownInterstitial();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(player->showInterstitial());

    // Gestures wait while it shows; its close gives the player back.
    screen->close();
    ASSERT_TRUE(runUntil([&] { return !player->showInterstitial(); }));
    EXPECT_EQ(shownInterstitial(), nullptr);
    settle(2);
    EXPECT_EQ(shownInterstitial(), nullptr);
    EXPECT_EQ(op.requestsTo("adnet/gdt/interstitial").size(), 1u);
}

TEST_F(PlayerAdsTest, PauseInterstitialShowsWhilePausedAndNotAfterAResume) {
    sources("vod", json::array());
    sources("chaping", json::array({source(22), source(25)}));
    sources("vod_switch", json::array());
    startSeries();
    fake->makeReady(600);
    settle(0.1);
    ASSERT_TRUE(player->isPlaying());

    // Paused and resumed before the ad arrives: it is not shown when it loads.
    network({{"adnet", "gdt"}, {"kind", "interstitial"}, {"answer", "fill"}, {"delay", "0.5"}, {"times", "1"}});
    player->event_touch_vplay();
    player->event_touch_vplay();
    auto chaping = handleOf(player->ad());
    ASSERT_TRUE(runUntil([&] { return chaping->interstitialFinish(); }));
    settle(0.5);
    EXPECT_EQ(shownInterstitial(), nullptr);
    EXPECT_FALSE(player->showInterstitial());

    // Paused until it loads: shown.
    player->event_touch_vplay();
    ASSERT_TRUE(runUntil([&] { return shownInterstitial() != nullptr; }));
    EXPECT_TRUE(player->showInterstitial());
    // While it shows and playback is paused, the next-episode button does nothing.
    const auto before = player->currentVideoIndex();
    player->event_touch_next();
    EXPECT_EQ(player->currentVideoIndex(), before);
    shownInterstitial()->close();
    ASSERT_TRUE(runUntil([&] { return !player->showInterstitial(); }));
}

TEST_F(PlayerAdsTest, EpisodeChangeBringsTheSwitchOverlayThatAClickedBaiduAdClosesOnActivation) {
    sources("vod", json::array());
    sources("vod_switch", json::array({source(55, true, true)}));
    sources("chaping", json::array({source(22)}));
    startSeries();
    fake->makeReady(600);
    settle(0.1);
    const size_t asked = op.requestsTo("adnet/baidu/native").size();
    EXPECT_EQ(asked, 0u);

    player->event_touch_next();
    ASSERT_TRUE(runUntil([&] { return player->showInterstitial(); })) << "no overlay made";
    auto overlay = player->customAdView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->nativeAdType(), 3);
    EXPECT_EQ(overlay->superview(), nullptr); // shown 0.3 seconds after filling
    settle(PlayerViewController::kOverlayDelay);
    EXPECT_EQ(overlay->superview(), &player->view());
    EXPECT_EQ(player->view().subviews().back(), overlay);

    // A further episode change while it shows asks the switch placement for nothing.
    player->event_touch_next();
    ASSERT_TRUE(runUntil([&] { return op.requestsTo("adnet/baidu/native").size() >= 1; }));
    settle(1);
    EXPECT_EQ(op.requestsTo("adnet/baidu/native").size(), 1u);

    // Clicked: reported, and the landing page opens out of the app. Coming back to the app closes
    // the overlay, and the pause interstitial is not asked for.
    bool markedToClose = false, openWhileAway = false, closedOnReturn = false;
    Application::sharedApplication().urlOpener = [&](const std::string&) {
        markedToClose = player->closeBaiduNativeInterstitial();
        openWhileAway = player->customAdView() != nullptr;
        platform::dispatch::async([&] {
            platform::NotificationCenter::defaultCenter().post(PlayerViewController::kDidBecomeActiveNotification);
            closedOnReturn = player->customAdView() == nullptr;
        });
        return true;
    };
    auto adView = overlay->baiduNativeAdView();
    ASSERT_TRUE(adView);
    window->layoutIfNeeded();
    tapView(*adView);
    ASSERT_TRUE(runUntil([&] { return op.requestsTo("ad_clicked_pelodrin.php").size() == 1; }));
    EXPECT_EQ(op.requestsTo("ad_clicked_pelodrin.php")[0].form.at("i"), "55");
    EXPECT_TRUE(markedToClose);
    EXPECT_TRUE(openWhileAway);
    ASSERT_TRUE(runUntil([&] { return closedOnReturn; }));
    EXPECT_EQ(Application::sharedApplication().deviceOrientation(), 4);
    ASSERT_TRUE(runUntil([&] { return player->customAdView() == nullptr; }));
    EXPECT_FALSE(player->showInterstitial());
    EXPECT_FALSE(player->closeBaiduNativeInterstitial());
    EXPECT_EQ(overlay->superview(), nullptr);
    settle(1);
    EXPECT_TRUE(op.requestsTo("adnet/gdt/interstitial").empty());
}

TEST_F(PlayerAdsTest, TheSwitchOverlayStaysAboveThePlayersControlsUntilItCloses) {
    sources("vod", json::array());
    sources("vod_switch", json::array({source(55, true)}));
    sources("chaping", json::array());
    startSeries();
    fake->makeReady(600);
    settle(0.1);
    player->event_touch_next();
    ASSERT_TRUE(runUntil([&] { return player->showInterstitial(); })) << "no overlay made";
    settle(PlayerViewController::kOverlayDelay);
    auto overlay = player->customAdView();
    ASSERT_TRUE(overlay && overlay->superview() == &player->view());
    auto onTop = [&] { return player->view().subviews().back() == overlay; };
    EXPECT_TRUE(onTop());

    // The next item loads and becomes ready under it; the loading overlay of whatever loads next
    // (another episode, a seek) brings the bars and panels forward, never over the ad.
    settle(PlayerViewController::kReplaceDelay);
    fake->makeReady(600);
    settle(0.1);
    EXPECT_TRUE(onTop());
    player->event_touch_next();
    ASSERT_TRUE(player->loadingView());
    EXPECT_TRUE(onTop()) << "the controls lie over the ad";
    window->layoutIfNeeded();
    const Rect box = overlay->frame();
    const auto front = window->hitTest({box.maxX() - 2, box.minY() + 2});
    EXPECT_TRUE(front && (front == overlay || front->isDescendantOf(overlay.get())))
        << "its corner is not the ad's";
}

TEST_F(PlayerAdsTest, AClickedPreRollStillClosesAndItsPlacementRestartsOnlyAfterwards) {
    // The click's answer is the pre-roll's list again: it arrives while the clicked ad shows.
    sources("vod", json::array({source(22)}));
    sources("chaping", json::array());
    sources("vod_switch", json::array());
    startSeries();
    auto vod = handleOf(player->adVod());
    ASSERT_TRUE(runUntil([&] { return vod->interstitialFinish(); }));
    fake->makeReady(600);
    settle(0.1);
    auto first = shownInterstitial();
    ASSERT_NE(first, nullptr);
    first->click();
    ASSERT_TRUE(runUntil(
        [&] { return op.requestsTo("ad_clicked_pelodrin.php").size() == 1 && vod->currentAdIndex() == 0; }));
    settle(0.5);
    EXPECT_EQ(shownInterstitial(), first);
    EXPECT_EQ(op.requestsTo("adnet/gdt/interstitial").size(), 1u)
        << "the pre-roll restarted under the shown one";

    // Its close gives the player back; then the pre-roll starts over and shows on its own.
    first->close();
    ASSERT_TRUE(runUntil([&] { return shownInterstitial() != first; }));
    ASSERT_TRUE(runUntil([&] { return shownInterstitial() != nullptr; }))
        << "the restarted pre-roll never showed";
    EXPECT_EQ(op.requestsTo("adnet/gdt/interstitial").size(), 2u);
    EXPECT_TRUE(player->showInterstitial());
    shownInterstitial()->close();
    ASSERT_TRUE(runUntil([&] { return !player->showInterstitial(); }));
}

// A GDT native pre-roll that closes after its click; the person comes back from the landing page
// only after the click's answer has arrived. The answer holds `answer` as the placement's list.
void clickNativePreRollAndComeBack(PlayerAdsTest& t, const json& answer) {
    t.sources("vod", json::array({PlayerAdsTest::source(46, true, true)}));
    t.sources("chaping", json::array());
    t.sources("vod_switch", json::array());
    t.startSeries();
    auto vod = t.handleOf(t.player->adVod());
    ASSERT_TRUE(t.runUntil([&] { return t.player->customAdView() != nullptr; }));
    auto overlay = t.player->customAdView();
    t.settle(PlayerViewController::kOverlayDelay);
    ASSERT_EQ(overlay->superview(), &t.player->view());
    t.sources("vod", answer);
    size_t nativesWhileAway = 0;
    Application::sharedApplication().urlOpener = [&](const std::string&) {
        platform::MainLoop::runUntil(
            [&] {
                return t.op.requestsTo("ad_clicked_pelodrin.php").size() == 1 &&
                       vod->adConfigArr().size() == answer.size() && vod->currentAdIndex() == 0;
            },
            5);
        nativesWhileAway = t.op.requestsTo("adnet/gdt/native").size();
        return true;
    };
    t.window->layoutIfNeeded();
    tapView(*overlay->view_ad_content());
    ASSERT_TRUE(t.runUntil([&] { return overlay->superview() == nullptr; })) << "the overlay never closed";
    EXPECT_EQ(nativesWhileAway, 1u);
    EXPECT_NE(t.player->customAdView(), overlay);
    EXPECT_FALSE(t.player->showInterstitial()) << "the player takes taps again";
}

TEST_F(PlayerAdsTest, AClickedNativePreRollStillHearsItsCloseFromTheNetwork) {
    clickNativePreRollAndComeBack(*this, json::array({source(46, true, true)}));
    // Closed, the placement starts over with a new overlay.
    ASSERT_TRUE(runUntil([&] { return player->customAdView() != nullptr; }));
    EXPECT_EQ(op.requestsTo("adnet/gdt/native").size(), 2u);
}

TEST_F(PlayerAdsTest, AClickedNativePreRollClosesWhenTheAnswerListsAnotherKindOfSource) {
    // The answer's first source is an interstitial, not a native ad: the overlay still closes.
    clickNativePreRollAndComeBack(*this, json::array({source(7), source(46, true, true)}));
}

TEST_F(PlayerAdsTest, NothingIsShownOrReportedAfterThePlayerClosedAndItIsFreed) {
    // Every network answers late; the player closes while all three placements wait.
    sources("vod", json::array({source(22)}));
    sources("chaping", json::array({source(38)}));
    sources("vod_switch", json::array({source(46, true)}));
    network({{"adnet", "all"}, {"answer", "fill"}, {"delay", "0.5"}});
    startSeries();
    fake->makeReady(600);
    settle(0.1);
    player->event_touch_vplay(); // pause: "chaping" loads
    player->event_touch_vplay();
    player->event_touch_next(); // switch: the native overlay loads
    ASSERT_TRUE(runUntil([&] { return op.requestsTo("adnet/gdt/native").size() == 1; }));
    auto handles = std::vector{handleOf(player->ad()), handleOf(player->adVod()), handleOf(player->adSwitch())};
    std::weak_ptr<PlayerViewController> weak = player;
    player->event_touch_close();
    player.reset();
    fake.reset();
    const size_t tracked = op.requestsTo("adnet/track").size();
    for (int i = 0; i < 20; ++i) {
        platform::MainLoop::runUntil([] { return false; }, 0.1);
        settle(0.2);
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
    EXPECT_EQ(op.requestsTo("adnet/track").size(), tracked);
    EXPECT_TRUE(op.requestsTo("ad_clicked_pelodrin.php").empty());
    for (const auto& h : handles) {
        ASSERT_TRUE(h);
        EXPECT_TRUE(h->isCancelled());
        EXPECT_EQ(h->delegate(), nullptr);
    }
}

} // namespace
