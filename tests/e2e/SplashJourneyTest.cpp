// The launch splashes as a person meets them, on the real program against the demo operator:
// each shown splash reports its display once, the InMobi splash counts down (on the program's
// manual clock) and pings its trackers, a tap on it opens the landing page, a stalled feed gives
// the first screen back, and the alert splash reports only on its second button.
#include "demo-operator/DemoOperator.h"
#include "support/AppDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using json = platform::Json;
using support::AppDriver;
using support::ViewNode;

namespace {

class SplashJourneyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        op = std::make_unique<DemoOperator>(DemoOperator::Options::onFreePorts(opDir.path()));
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
    }

    AppDriver::Options options(bool manualClock) {
        AppDriver::Options o;
        o.configHost = op->configBase();
        o.backendHost = op->backendBase();
        if (manualClock) o.extraArgs = {"--manual-clock"};
        return o;
    }

    size_t reports() const { return op->requestsTo("ad_clicked_pelodrin.php").size(); }
    size_t trackerHits(const std::string& event, const std::string& network) const {
        size_t n = 0;
        for (const auto& r : op->requestsTo("/adnet/track"))
            if (r.param("e") == event && r.param("net") == network && r.param("kind") == "splash") ++n;
        return n;
    }
    // Looks at the screen until `pred` holds. On the program's manual clock the program is never
    // idle while a timer waits for the clock, so this looks without waiting for idleness.
    static bool poll(AppDriver& app, const std::function<bool(const ViewNode&)>& pred, double seconds = 15) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            if (pred(app.dump())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    // Until `done` holds for what the operator saw.
    static bool until(AppDriver& app, const std::function<bool()>& done) {
        return poll(app, [&](const ViewNode&) { return done(); });
    }
    // Moves the program's clock; its timers have run when the answer comes.
    static bool advance(AppDriver& app, double seconds) {
        return app.ok({{"cmd", "advance"}, {"seconds", seconds}});
    }
    static std::vector<std::string> openedURLs(AppDriver& app) {
        json answer = app.request({{"cmd", "openedURLs"}});
        return answer.value("urls", std::vector<std::string>{});
    }
    // The demo's landing page, whatever ad it names.
    bool isLanding(const std::vector<std::string>& urls) const {
        return urls.size() == 1 && urls[0].rfind(op->configBase() + "ads/landing.html", 0) == 0;
    }

    support::TempDir opDir{"tavex-op"};
    std::unique_ptr<DemoOperator> op;
};

TEST_F(SplashJourneyTest, EachShownSplashReportsItsDisplayOnce) {
    struct Case {
        const char* id;
        const char* shownAs; // the class of what shows the creative
        const char* network; // as the trackers name it
    };
    for (const Case& c : {Case{"26", "SplashAdView", "gdt"}, Case{"59", "SplashAdView", "baidu"},
                          Case{"69", "InMobiSplashViewController", "inmobi"}}) {
        SCOPED_TRACE(c.id);
        op->clearRequests();
        ASSERT_TRUE(op->setScenario(std::string("adv-") + c.id));
        AppDriver app(options(true));
        ASSERT_TRUE(app.start()) << app.lastError();
        ASSERT_TRUE(until(app, [&] { return reports() == 1; })) << app.output();
        const auto report = op->requestsTo("ad_clicked_pelodrin.php").front();
        EXPECT_EQ(report.method, "POST");
        EXPECT_EQ(report.form.at("i"), c.id);
        EXPECT_FALSE(report.form.at("v").empty());
        EXPECT_FALSE(report.form.at("d").empty());

        ASSERT_TRUE(poll(app, [&](const ViewNode& t) { return t.withText("跳过 5") != nullptr; }));
        const bool inmobi = std::string(c.id) == "69";
        if (inmobi) EXPECT_EQ(app.screen(), c.shownAs);
        else EXPECT_NE(app.dump().withClass(c.shownAs), nullptr);
        EXPECT_TRUE(until(app, [&] { return trackerHits("impression", c.network) == 1; }));
        for (int left = 4; left >= 0; --left) {
            ASSERT_TRUE(advance(app, 1.0)) << app.lastError();
            if (left > 0)
                EXPECT_NE(app.dump().withText("跳过 " + std::to_string(left)), nullptr) << left;
        }
        // Over at 0: the first screen is back, and nothing more was reported.
        ASSERT_TRUE(poll(app, [&](const ViewNode& t) { return !t.withClass(c.shownAs) && !t.withText("跳过 0"); }));
        EXPECT_EQ(app.screen(), "MainViewController");
        EXPECT_EQ(reports(), 1u);
        EXPECT_EQ(trackerHits("click", c.network), 0u);
        EXPECT_TRUE(openedURLs(app).empty());
    }
}

TEST_F(SplashJourneyTest, TappingTheInMobiSplashPingsItsClickTrackersAndOpensTheLandingPage) {
    ASSERT_TRUE(op->setScenario("adv-69"));
    // On the manual clock: the feed's time limit cannot run out on a busy machine before the
    // picture has arrived.
    AppDriver app(options(true));
    ASSERT_TRUE(app.start()) << app.lastError();
    ASSERT_TRUE(poll(app, [](const ViewNode& t) { return t.withIdentifier("inmobi-splash-picture") != nullptr; }, 60))
        << app.output();
    ASSERT_TRUE(app.tapIdentifier("inmobi-splash-picture")) << app.lastError();
    ASSERT_TRUE(until(app, [&] { return trackerHits("click", "inmobi") == 1; }));
    EXPECT_TRUE(isLanding(openedURLs(app)));
    // The splash leaves as the clock moves on, a short step at a time and well inside its
    // countdown, so that it is the tap and not the countdown that closes it.
    double moved = 0;
    ASSERT_TRUE(poll(app, [&](const ViewNode& t) {
        if (!t.withIdentifier("inmobi-splash-picture")) return true;
        if (moved < 3 && advance(app, 0.1)) moved += 0.1;
        return false;
    }));
    EXPECT_EQ(app.screen(), "MainViewController");
    EXPECT_EQ(reports(), 1u);
}

TEST_F(SplashJourneyTest, AStalledFeedGivesTheFirstScreenBackWithinItsTimeOut) {
    ASSERT_TRUE(op->setScenario("adv-69"));
    demo::Fault stall = demo::Fault::on("inmobi_splash_request.php", demo::Fault::Kind::Stall);
    stall.seconds = 60;
    op->setFault(stall);
    AppDriver app(options(true));
    ASSERT_TRUE(app.start()) << app.lastError();
    ASSERT_TRUE(until(app, [&] { return !op->requestsTo("inmobi_splash_request.php").empty(); }));
    ASSERT_TRUE(poll(app, [](const ViewNode& t) { return t.withIdentifier("inmobi-splash-placeholder"); }));
    ASSERT_TRUE(advance(app, 1.4));
    EXPECT_NE(app.dump().withIdentifier("inmobi-splash-placeholder"), nullptr);
    ASSERT_TRUE(advance(app, 0.1));
    EXPECT_TRUE(poll(app, [](const ViewNode& t) { return !t.withIdentifier("inmobi-splash-placeholder"); }));
    EXPECT_EQ(reports(), 0u);
    op->clearFaults();
}

TEST_F(SplashJourneyTest, TheAlertSplashReportsOnlyOnItsSecondButton) {
    ASSERT_TRUE(op->setScenario("adv-28"));
    {
        AppDriver app(options(false));
        ASSERT_TRUE(app.start()) << app.lastError();
        ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("以后再说") && t.withText("去看看"); }));
        ASSERT_TRUE(app.tapText("以后再说")) << app.lastError();
        ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return !t.withText("以后再说"); }));
        EXPECT_TRUE(openedURLs(app).empty());
        ASSERT_TRUE(app.ok({{"cmd", "quit"}}));
    }
    EXPECT_EQ(reports(), 0u);

    AppDriver app(options(false));
    ASSERT_TRUE(app.start()) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("去看看") != nullptr; }));
    ASSERT_TRUE(app.tapText("去看看")) << app.lastError();
    ASSERT_TRUE(until(app, [&] { return reports() == 1; }));
    EXPECT_EQ(op->requestsTo("ad_clicked_pelodrin.php").front().form.at("i"), "28");
    EXPECT_EQ(openedURLs(app), std::vector<std::string>{op->configBase() + "ads/landing.html"});
}

} // namespace
