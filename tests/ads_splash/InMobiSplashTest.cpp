// The InMobi splash screen against the demo operator's feed: the countdown on the test clock, the
// trackers, a tap, no fill, a stalled feed, and reading the feed and its records.
#include "ads/splash/InMobiRequestHandler.h"
#include "ads/splash/InMobiSplashViewController.h"
#include "core/AppState.h"
#include "core/Base64.h"
#include "demo-operator/DemoOperator.h"
#include "platform/adsdk/InMobiSplashCache.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using json = platform::Json;
using namespace platform::ui;

namespace {

// Stores each callback as a name and its flag (loaded or by-click), in order.
struct RecordingDelegate : InMobiSplashViewControllerDelegate {
    std::vector<std::pair<std::string, bool>> events;
    void InMobiSplashViewControllerDidSplashAdLoad(ViewController&, bool loaded) override {
        events.emplace_back("load", loaded);
    }
    void InMobiSplashViewControllerDidSplashAdDismiss(ViewController&, bool byClick) override {
        events.emplace_back("dismiss", byClick);
    }
};

class InMobiSplashTest : public support::ManualClockTest {
  protected:
    void SetUp() override {
        // Each test gets its own operator on free ports in its own temp dir, so recorded requests
        // and fault settings start fresh.
        op = std::make_unique<DemoOperator>(DemoOperator::Options::onFreePorts(opDir.path()));
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
        AppState::shared().setFrontend_base(op->configBase());
        AppState::shared().setBackend_base(op->backendBase());
        // The splash cache is reset on both ends so a splash cached by one test is not shown in
        // the next.
        platform::adsdk::InMobiSplashCache::sharedInstance().reset();
        Application::sharedApplication().reset();
    }
    void TearDown() override {
        platform::adsdk::InMobiSplashCache::sharedInstance().reset();
        op->stop();
    }

    std::shared_ptr<InMobiSplashViewController> start() {
        return InMobiSplashViewController::create(delegate);
    }
    // Real time for the network; the test clock stands still meanwhile.
    bool waitFor(const std::function<bool()>& done) { return platform::MainLoop::runUntil(done, 10); }
    // Counts only InMobi splash pings of that event, ignoring other networks' trackers.
    size_t trackerHits(const std::string& event) {
        size_t n = 0;
        for (const auto& r : op->requestsTo("/adnet/track"))
            if (r.param("e") == event && r.param("net") == "inmobi" && r.param("kind") == "splash") ++n;
        return n;
    }
    void script(const std::string& answer) {
        bool handled = false;
        std::string error;
        ASSERT_TRUE(op->adNetworks().control({{"adnet", "inmobi"}, {"kind", "splash"}, {"answer", answer}},
                                             handled, error))
            << error;
    }

    support::TempDir opDir{"tavex-op"};
    std::unique_ptr<DemoOperator> op;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(InMobiSplashTest, EachSplashCountsDownFromFiveToZeroAndPingsItsRenderTrackers) {
    // Requests are not cleared between passes, so the impression count is cumulative: 1 after the
    // first splash, 2 after the second.
    for (int splash = 1; splash <= 2; ++splash) {
        SCOPED_TRACE(splash);
        delegate->events.clear();
        auto vc = start();
        ASSERT_TRUE(waitFor([&] { return !delegate->events.empty(); }));
        EXPECT_EQ(delegate->events.front(), std::make_pair(std::string("load"), true));
        // Loading the view is what starts the countdown and the render trackers.
        vc->view(); // shown, as the launch presents it
        EXPECT_EQ(vc->btn_skip()->currentTitle(), "跳过 5");
        ASSERT_NE(vc->adImage()->image(), nullptr);
        EXPECT_TRUE(waitFor([&] { return trackerHits("impression") == size_t(splash); }));

        // Each second of test clock lowers the title by one, from 5 down to 1, with no dismiss
        // yet.
        for (long left = 4; left >= 1; --left) {
            clock.advance(1.0);
            EXPECT_EQ(vc->btn_skip()->currentTitle(), platform::format("跳过 %ld", left));
        }
        EXPECT_EQ(delegate->events.size(), 1u);
        // The fifth second reaches 0 and dismisses with byClick false.
        clock.advance(1.0);
        EXPECT_EQ(vc->btn_skip()->currentTitle(), "跳过 0");
        ASSERT_EQ(delegate->events.size(), 2u);
        EXPECT_EQ(delegate->events.back(), std::make_pair(std::string("dismiss"), false));
        // Further time changes neither the title nor the events, so the timer has stopped.
        clock.advance(5.0); // the countdown is over for good
        EXPECT_EQ(delegate->events.size(), 2u);
        EXPECT_EQ(vc->btn_skip()->currentTitle(), "跳过 0");
    }
    EXPECT_EQ(trackerHits("click"), 0u);
}

TEST_F(InMobiSplashTest, TapPingsClickTrackersOpensTheLandingPageAndEndsByClick) {
    auto vc = start();
    ASSERT_TRUE(waitFor([&] { return !delegate->events.empty(); }));
    // The controller is put in a visible window so tapView can reach its picture.
    auto window = View::make<Window>();
    window->setRootViewController(vc);
    window->makeKeyAndVisible();
    tapView(*vc->adImage());
    ASSERT_EQ(delegate->events.size(), 2u);
    EXPECT_EQ(delegate->events.back(), std::make_pair(std::string("dismiss"), true));
    ASSERT_EQ(Application::sharedApplication().openedURLs().size(), 1u);
    // A prefix check: the opened URL must begin with the operator's landing page, whatever query
    // follows.
    EXPECT_EQ(Application::sharedApplication().openedURLs()[0].rfind(op->configBase() + "ads/landing.html", 0), 0u);
    EXPECT_TRUE(waitFor([&] { return trackerHits("click") == 1; }));
    // Skipping afterwards ends nothing a second time.
    vc->skipSplash();
    // After the click-dismiss, skipping adds no second dismiss.
    EXPECT_EQ(delegate->events.size(), 2u);
    window->setRootViewController(nullptr);
}

TEST_F(InMobiSplashTest, RenderTrackersArePingedForAnyPictureBytesEvenOnesThatDoNotDecode) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t pings;
    };
    const Case cases[] = {{"bytes that are no picture", "not a picture", 1}, {"no bytes", "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op->clearRequests();
        auto vc = start();
        ASSERT_TRUE(waitFor([&] { return !delegate->events.empty(); }));
        // Replaces the fetched ad with hand-built data to control exactly which bytes are shown.
        auto data = std::make_shared<SplashScreenDataClass>();
        const std::string tracker = op->configBase() + "adnet/track?e=render-check&net=inmobi&kind=splash";
        data->setRender_trackers({tracker});
        data->setMainImageData(c.bytes);
        vc->setSplashData(data);
        vc->view();
        EXPECT_EQ(vc->adImage()->image(), nullptr);
        if (c.pings) {
            EXPECT_TRUE(waitFor([&] { return trackerHits("render-check") == c.pings; }));
        }
        // Runs 0.2 s more so a late duplicate ping would be counted before the exact check.
        platform::MainLoop::runUntil([] { return false; }, 0.2);
        EXPECT_EQ(trackerHits("render-check"), c.pings);
    }
}

TEST_F(InMobiSplashTest, NoFillEndsAtOnceAndAStalledFeedEndsAtTheTimeOut) {
    script("nofill");
    auto empty = start();
    ASSERT_TRUE(waitFor([&] { return !delegate->events.empty(); }));
    EXPECT_EQ(delegate->events, (std::vector<std::pair<std::string, bool>>{{"dismiss", false}}));

    delegate->events.clear();
    script("fill");
    // Holds the request to inmobi_splash_request.php for 30 s, well past the splash time-out.
    demo::Fault stall = demo::Fault::on("inmobi_splash_request.php", demo::Fault::Kind::Stall, 1);
    stall.seconds = 30;
    op->setFault(stall);
    auto stalled = start();
    // Waits in real time until the stalled request has reached the operator, then gives it 0.2 s
    // more before moving the test clock.
    ASSERT_TRUE(waitFor([&] { return !op->requestsTo("inmobi_splash_request.php").empty(); }));
    platform::MainLoop::runUntil([] { return false; }, 0.2);
    // At 1.4 s on the test clock nothing has ended; at 1.5 s the time-out dismisses with byClick
    // false.
    clock.advance(1.4);
    EXPECT_TRUE(delegate->events.empty());
    clock.advance(0.1);
    EXPECT_EQ(delegate->events, (std::vector<std::pair<std::string, bool>>{{"dismiss", false}}));
}

TEST(InMobiSplashFeed, ExtractReadsTheRecordAndRefusesContentThatDoesNotParse) {
    const std::map<std::string, std::string> pictures{{"http://a/p.png", "PNGBYTES"}};
    const json content{{"screenshots", {{"url", "http://a/p.png"}}}, {"landingURL", "http://a/land"}};
    // Event key "8" supplies the click trackers and "18" the render trackers, as the expectations
    // below show.
    const json tracking{{"8", {{"urls", {"http://a/c1", "http://a/c2"}}}}, {"18", {{"urls", {"http://a/r"}}}}};

    // pubContent is Base64 of the JSON content; the picture bytes are looked up in pictures by the
    // screenshot URL.
    auto ad = InMobiSplashViewController::extractSplashAd(
        json{{"pubContent", Base64::encode(content.dump())}, {"eventTracking", tracking}}, pictures);
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(ad->landingURL(), "http://a/land");
    EXPECT_EQ(ad->click_trackers(), (std::vector<std::string>{"http://a/c1", "http://a/c2"}));
    EXPECT_EQ(ad->render_trackers(), std::vector<std::string>{"http://a/r"});
    EXPECT_EQ(ad->mainImageData(), "PNGBYTES");

    // No trackers and no bytes for the picture: an ad that draws nothing and pings nothing.
    auto bare = InMobiSplashViewController::extractSplashAd(
        json{{"pubContent", Base64::encode(json{{"screenshots", {{"url", "http://b/q.png"}}}}.dump())},
             {"eventTracking", "not an object"}},
        pictures);
    // An unknown picture URL and a non-object eventTracking still give an ad, only with empty
    // bytes and no trackers.
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->click_trackers().empty());
    EXPECT_TRUE(bare->mainImageData().empty());

    // No ad for pubContent that is not Base64, not JSON, JSON that is no object, or not a string
    // at all.
    for (const json& pub : {json("%%%not base64"), json(Base64::encode("{not json")), json(Base64::encode("[1]")),
                            json(42)}) {
        SCOPED_TRACE(pub.dump());
        EXPECT_EQ(InMobiSplashViewController::extractSplashAd(json{{"pubContent", pub}}, pictures), nullptr);
    }
}

TEST(InMobiSplashFeed, OnlyAnEnvelopeWithStatus200HandsItsDataOver) {
    // Only an object whose status is 200 hands over its data; any other status, a missing status,
    // a body that does not parse, an empty body or a top-level array gives nullopt.
    EXPECT_EQ(InMobiRequestHandler::feedData(R"({"status":200,"data":[{"a":1}]})"), json::array({{{"a", 1}}}));
    for (const char* body : {R"({"status":500,"data":[{"a":1}]})", R"({"data":[{"a":1}]})", "not json", "",
                             R"([200])"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(InMobiRequestHandler::feedData(body), std::nullopt);
    }
}

} // namespace
