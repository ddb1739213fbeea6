// A launch splash that is cancelled or destroyed while its creative's answer already waits on the
// main queue: the answer must reach nothing (no picture asked for, no report, nothing run on the
// splash that is gone; the destroyed case is for the sanitizer build to judge).
#include "demo-operator/DemoOperator.h"
#include "platform/adsdk/GDTSplashAd.h"
#include "platform/adsdk/SplashCreative.h"
#include "platform/foundation/MainLoop.h"
#include "platform/ui/Window.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace platform;
using namespace platform::adsdk;

namespace {

class SplashFetchTest : public support::ManualClockTest {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(op.start(&error)) << error;
        AdServer::setAddress(op.configBase());
        // The answer comes a little after the request, so the test can stand by for it.
        bool handled = false;
        ASSERT_TRUE(op.adNetworks().control(
            {{"adnet", "gdt"}, {"kind", "splash"}, {"answer", "fill"}, {"delay", "0.3"}}, handled, error))
            << error;
    }
    void TearDown() override {
        MainLoop::drain();
        AdServer::setAddress("");
    }

    // Lets the loop stand still (after what is left of the start) until the answer's report waits
    // on the main queue, and puts `then` right behind it.
    void whenTheAnswerIsPosted(std::function<void()> then) {
        MainLoop::drain(); // the answer is still on its way: the operator holds it back a little
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!MainLoop::hasPostedWork() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(MainLoop::hasPostedWork()) << "the answer never came";
        ASSERT_EQ(op.requestsTo("/adnet/gdt/splash").size(), 1u);
        dispatch::async(std::move(then));
    }
    size_t picturesAsked() { return op.requestsTo("/adnet/art/gdt-splash.png").size(); }

    support::TempDir opDir{"tavex-op"};
    DemoOperator op{DemoOperator::Options::onFreePorts(opDir.path())};
};

TEST_F(SplashFetchTest, ACancelledFetchIgnoresAnAnswerAlreadyPosted) {
    SplashCreativeFetch fetch;
    bool told = false;
    fetch.start(Network::GDT, "k", "p", 30,
                [&](std::optional<SplashCreative>, const std::string&) { told = true; });
    whenTheAnswerIsPosted([&] { fetch.cancel(); });
    MainLoop::runUntil([] { return false; }, 0.5);
    EXPECT_FALSE(told);
    EXPECT_FALSE(fetch.isRunning());
    EXPECT_EQ(picturesAsked(), 0u) << "the answer went on to fetch the picture";
}

class SplashDelegate : public GDTSplashAdDelegate {
  public:
    void splashAdSuccessPresentScreen(GDTSplashAd&) override { ++told; }
    void splashAdFailToPresent(GDTSplashAd&, const std::string&) override { ++told; }
    int told = 0;
};

TEST_F(SplashFetchTest, ASplashDestroyedWithItsAnswerPostedHearsNothingOfIt) {
    auto window = ui::View::make<ui::Window>();
    window->makeKeyAndVisible();
    auto delegate = std::make_shared<SplashDelegate>();
    auto splash = GDTSplashAd::create("k", "p");
    splash->setDelegate(delegate);
    splash->loadAdAndShowInWindow(window);
    whenTheAnswerIsPosted([&] { splash.reset(); });
    MainLoop::runUntil([] { return false; }, 0.5);
    EXPECT_EQ(delegate->told, 0);
    EXPECT_EQ(picturesAsked(), 0u);
    EXPECT_TRUE(window->subviews().empty()) << "the splash's cover stayed";
}

} // namespace
