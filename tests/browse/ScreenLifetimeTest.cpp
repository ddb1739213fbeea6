// A screen that leaves is freed: the window or navigation stack that lets go of it holds the last
// reference, whatever the screen started (requests in flight, delayed work, table callbacks).
#include "app/MainStoryboard.h"
#include "browse/HomeViewController.h"
#include "browse/MainViewController.h"
#include "core/AppState.h"
#include "core/NSString_DES.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "support/LocalServer.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using json = platform::Json;
using namespace platform::ui;

namespace {

// Serves one enciphered list at /home.php from a local server; `received` and `answered` let a
// test drop a screen while a request is still in flight.
class ScreenLifetimeTest : public support::ManualClockTest {
  protected:
    void SetUp() override {
        server.server().Get("/home.php", [this](const httplib::Request&, httplib::Response& res) {
            ++received;
            // The 300 ms sleep happens on the server's thread after `received` has counted the
            // request, which gives a test time to drop the page before any reply goes out.
            if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            json list = json::array({{{"title", "热播"}, {"data", json::array({{{"id", 1}, {"title", "片"}}})}}});
            // The reply is the status-200 envelope, enciphered with the settings' envelope key.
            res.set_content(*NSString_DES::encryptUseDESWithkey(json{{"status", 200}, {"data", list}}.dump(),
                                                                platform::Settings::envelopeKey()),
                            "text/plain");
            ++answered;
        });
        server.start();
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        AppState::shared().setAppChannels(std::nullopt);
    }
    void show(std::shared_ptr<ViewController> screen) {
        window->setRootViewController(NavigationController::create(std::move(screen)));
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void settle(double seconds = 1) {
        clock.advance(seconds);
        platform::MainLoop::drain();
    }
    // The page's frame is set to the root screen's paging area, 320 by 464.
    std::shared_ptr<HomeViewController> homePage() {
        auto page = ViewController::make<HomeViewController>();
        page->setApiUrl(server.url("/home.php"));
        page->setViewFrame(Rect(0, 0, 320, 464));
        return page;
    }

    support::LocalServer server;
    std::atomic<bool> slow{false};
    // Both counters are changed on the server's thread and read on the test's thread, so they are
    // atomic.
    std::atomic<int> received{0}, answered{0};
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 320, 568));
};

TEST_F(ScreenLifetimeTest, HomePageDroppedByItsWindowIsFreedAndItsTableForgetsIt) {
    auto page = homePage();
    std::weak_ptr<HomeViewController> weak = page;
    show(page);
    // Waits in real time, up to 5 seconds, for the list to arrive, so the table has been filled
    // and wired to the page.
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return !page->dataArray().empty(); }, 5));
    // The test keeps the table alive so it can check, after the page is gone, that the table no
    // longer points at it.
    auto table = page->tb_data(); // something that outlives the page
    // The test drops its own reference first, so the window's stack holds the last one.
    page.reset();
    window->setRootViewController(nullptr);
    settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(table->dataSource(), nullptr);
    EXPECT_EQ(table->delegate(), nullptr);
    // The data source and delegate are both null, so reloading can only show an empty table.
    table->reloadData(); // no call into the page that is gone
}

TEST_F(ScreenLifetimeTest, HomePageLeavingWhileItsListIsLoadingIsFreedAndTheReplyIsDropped) {
    slow = true;
    auto page = homePage();
    std::weak_ptr<HomeViewController> weak = page;
    show(page);
    // The server has the request and is still sleeping, so the reply is in flight while the page
    // is dropped.
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return received == 1; }, 5));
    page.reset();
    window->setRootViewController(nullptr);
    settle();
    EXPECT_TRUE(weak.expired());
    // The server still sends its reply after the page is gone.
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return answered == 1; }, 5));
    // Runs the loop for 0.2 s in real time so the reply is delivered; the test passes if nothing
    // reaches the freed page.
    platform::MainLoop::runUntil([] { return false; }, 0.2); // the reply reaches nobody
}

TEST_F(ScreenLifetimeTest, RootScreenAndEveryPageAreFreedWithTheWindowsStack) {
    AppState::shared().setAppChannels(json::array(
        {{{"title", "首页"}, {"url", server.url("/home.php")}}, {{"title", "电影"}, {"url", "http://x/1"}}}));
    struct Case {
        const char* name;
        double beforeDrop; // seconds on the test clock between showing and dropping
    };
    // A delay of 0 drops the screen before the tenth of a second in which its pages are made; 1
    // second drops it after, when it has two child pages.
    for (const Case& c : {Case{"before its pages are made", 0}, Case{"with its pages made", 1}}) {
        SCOPED_TRACE(c.name);
        auto root = ViewController::make<MainViewController>();
        show(root);
        settle(c.beforeDrop);
        std::vector<std::weak_ptr<ViewController>> screens{root};
        for (auto& child : root->childViewControllers())
            screens.push_back(child);
        // With its pages made, the list holds the root and its two children; before that, only the
        // root.
        EXPECT_EQ(screens.size(), c.beforeDrop > 0 ? 3u : 1u);
        root.reset();
        window->setRootViewController(nullptr);
        settle();
        for (auto& s : screens)
            EXPECT_TRUE(s.expired());
    }
}

TEST_F(ScreenLifetimeTest, PushedScreensArePoppedAndFreed) {
    registerMainStoryboard();
    auto root = ViewController::make<BaseViewController>();
    show(root);
    auto* nav = root->navigationController();
    // Each maker builds a different kind of screen; the home page one starts a real request to the
    // local server.
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<ViewController>()>>> screens{
        {"base screen", [] { return ViewController::make<BaseViewController>(); }},
        {"home page", [this] { return homePage(); }},
        {"root screen", [] { return ViewController::make<MainViewController>(); }},
        {"detail", [] { return Storyboard::storyboardWithName("Main")->instantiateViewControllerWithIdentifier(
                            "DetailView"); }},
    };
    for (const auto& [name, make] : screens) {
        SCOPED_TRACE(name);
        auto screen = make();
        ASSERT_TRUE(screen);
        std::weak_ptr<ViewController> weak = screen;
        // Pushing and popping without animation leaves the navigation stack as the only owner, so
        // each screen must be freed by the pop.
        nav->pushViewController(std::move(screen), false);
        settle();
        nav->popViewControllerAnimated(false);
        settle();
        EXPECT_TRUE(weak.expired());
    }
}

} // namespace
