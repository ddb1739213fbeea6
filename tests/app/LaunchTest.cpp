// The whole program in this process, headless, against the demo operator on free ports: what it
// asks the operator, what it leaves on disk, and the root screen and home page it ends on.
#include "app/AppDelegateTestPeer.h"
#include "app/AppRunner.h"
#include "app/MainStoryboard.h"
#include "browse/HomeViewController.h"
#include "browse/MainViewController.h"
#include "demo-operator/DemoOperator.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "playback/DetailViewController.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using json = platform::Json;
using namespace platform::ui;

namespace {

// Each test has its own demo operator on free ports and its own app data folder.
class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        op = std::make_unique<DemoOperator>(DemoOperator::Options::onFreePorts(opDir.path()));
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
    }
    void TearDown() override {
        // The program goes first, so it is stopped before the operator it talks to. The shared
        // settings, the idiom and the forced network status are then put back for the next test.
        runner.reset();
        op->stop();
        platform::Settings::reset();
        platform::Device::current().setIdiom(platform::Idiom::Phone);
        platform::net::Reachability::shared().clearForcedStatus();
    }

    // Launches the program and waits for the home page's sections (or for the failure tip).
    void launch(const std::string& scenario, bool tablet = false, bool expectSections = true,
                bool headless = true) {
        // The scenario chooses the operator's answers. The options point the program at the
        // operator's config and backend hosts with Wi-Fi forced, and prepare must succeed before
        // launch.
        ASSERT_TRUE(op->setScenario(scenario));
        AppOptions options;
        options.dataDir = appDir.path();
        options.configHost = op->configBase();
        options.backendHost = op->backendBase();
        options.headless = headless;
        options.tablet = tablet;
        options.network = platform::net::NetworkStatus::ReachableViaWiFi;
        runner = std::make_unique<AppRunner>(options);
        std::string error;
        ASSERT_TRUE(runner->prepare(&error)) << error;
        ASSERT_TRUE(runner->launch(&error)) << error;
        if (expectSections) {
            // Waits up to 10 s for the home page's sections.
            ASSERT_TRUE(platform::MainLoop::runUntil([this] { return runner->homePageReady(); }, 10));
        } else {
            // Without sections, it waits up to 5 s for the home view to load, then runs the loop a
            // further 0.3 s so late work can settle; the always-false predicate just runs the loop
            // for that long.
            platform::MainLoop::runUntil([this] { return home() && home()->isViewLoaded(); }, 5);
            platform::MainLoop::runUntil([] { return false; }, 0.3);
        }
        // Lays the window out so the frames checked afterwards are final.
        runner->window()->layoutIfNeeded();
    }

    MainViewController* root() { return runner->mainViewController(); }
    // root() can be null before or without a home page, so home() checks it first.
    std::shared_ptr<HomeViewController> home() { return root() ? root()->homeVC() : nullptr; }

    std::vector<std::string> tabTitles() { return root()->seg_control()->sectionTitles(); }

    support::TempDir opDir{"tavex-op"};
    support::TempDir appDir{"tavex-app"};
    std::unique_ptr<DemoOperator> op;
    std::unique_ptr<AppRunner> runner;
};

TEST_F(LaunchTest, PhoneLaunchEndsOnTheHomePage) {
    launch("normal");

    // What the operator was asked: the configuration, then the first channel's list.
    auto init = op->requestsTo("init.php");
    // Exactly one configuration request per launch.
    ASSERT_EQ(init.size(), 1u);
    auto param = [&](const char* k) {
        auto it = init[0].params.find(k);
        return it == init[0].params.end() ? std::string("<absent>") : it->second;
    };
    EXPECT_EQ(param("id"), platform::Device::current().identifierForVendor());
    EXPECT_EQ(param("t"), "launch");
    EXPECT_EQ(param("p"), "0");
    EXPECT_EQ(param("deviceid"), platform::Device::current().identifierForVendor());
    EXPECT_EQ(param("devicetype"), "0");
    EXPECT_NE(param("v"), "<absent>");
    EXPECT_EQ(op->requestsTo("home.php").size(), 1u);
    std::vector<std::string> scripts; // in the order asked, posters aside
    // The push token's registration comes whenever the token does, and the home footer's ad list
    // follows the home page's reply.
    for (const auto& r : op->requests())
        if (r.path.ends_with(".php") && r.path != "/add_device_pelodrin.php" && r.path != "/adv_config_v3.php")
            scripts.push_back(r.path);
    EXPECT_EQ(scripts, (std::vector<std::string>{"/init.php", "/home.php"}));
    EXPECT_TRUE(op->requestsTo("channel.php").empty()); // channel pages wait for their first visit

    // What the launch left on disk.
    const std::string docs = appDir.path() + "/Documents/";
    EXPECT_EQ(platform::PropertyList::read(docs + "Wifi3GConfig.plist"), json::array({false}));
    EXPECT_EQ(platform::PropertyList::read(docs + "Downloadnums.plist"), json::array({2}));
    EXPECT_EQ(platform::PropertyList::read(docs + "SearchHistory.plist"), json::array());
    EXPECT_EQ(platform::PropertyList::read(docs + "Favorite.plist"), json::array());
    EXPECT_TRUE(std::filesystem::exists(docs + "database.sqlite3"));

    // Tabs from the configuration's channels.
    const json channels = op->catalogue().channels(op->addresses());
    std::vector<std::string> expected;
    for (const auto& c : channels)
        expected.push_back(c["title"]);
    EXPECT_EQ(tabTitles(), expected);
    EXPECT_EQ(root()->childViewControllers().size(), channels.size());
    EXPECT_EQ(root()->scrollview_main()->contentSize().width, 320.0 * channels.size());
    // The segment bar sits below the top 64 points. The scroll view starts at 64 + 40 = 104 and
    // takes the remaining 568 - 104 = 464.
    EXPECT_EQ(root()->seg_control()->frame(), Rect(0, 64, 320, 40));
    EXPECT_EQ(root()->scrollview_main()->frame(), Rect(0, 104, 320, 464));

    // Sections and rows as the catalogue gives them, 3 tiles a row.
    const json sections = op->catalogue().home(op->addresses());
    const json& shown = home()->dataArray();
    ASSERT_EQ(shown.size(), sections.size());
    for (size_t s = 0; s < sections.size(); ++s) {
        EXPECT_EQ(shown[s]["title"], sections[s]["title"]);
        // (n + 2) / 3 rounds up: seven tiles make three rows.
        EXPECT_EQ(shown[s]["data"].size(), (sections[s]["data"].size() + 2) / 3);
    }

    // Row and tile geometry for a 320-point screen.
    auto& table = *home()->tb_data();
    auto cell = std::dynamic_pointer_cast<VideoCell>(table.cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).height(), 160);
    EXPECT_EQ(table.rectForHeaderInSection(0).height(), 30);
    for (int i = 0; i < 3; ++i) {
        auto tile = cell->item(i);
        ASSERT_NE(tile, nullptr);
        // Tiles are 100 wide with a 5-point gap before each, so the x values are 5, 110 and 215.
        EXPECT_EQ(tile->frame(), Rect(5 + i * 105, 0, 100, 155));
        EXPECT_EQ(tile->img_poster()->frame(), Rect(0, 0, 100, 133));
        EXPECT_EQ(tile->lb_title()->frame(), Rect(3, 138, 97, 14));
        EXPECT_EQ(tile->lb_sub_title()->frame(), Rect(0, 109, 100, 24));
        EXPECT_EQ(tile->lb_title()->text(), sections[0]["data"][i]["title"]);
    }

    // A tile tap leads to the detail scene with the tile's id.
    auto tile = cell->item(1);
    // The tile's id as text, which must match the catalogue's numeric id.
    const std::string vid = tile->videoShow()->vid().value_or("");
    EXPECT_EQ(vid, std::to_string(sections[0]["data"][1]["id"].get<int>()));
    tapView(*tile);
    // Waits up to 2 s for the detail scene to be pushed over the root.
    platform::MainLoop::runUntil([this] { return runner->rootNavigation()->viewControllers().size() == 2; },
                                 2);
    auto* detail = dynamic_cast<DetailViewController*>(runner->rootNavigation()->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->vid(), vid);

    EXPECT_FALSE(peer(*runner->delegate()).launchedSplash().has_value());
}

// With a real window, it waits up to 60 s for a first redraw, then sends a pointer down and up at
// the third tile's horizontal centre, 60 points down, converted to window coordinates.
TEST_F(LaunchTest, InAWindowAPointerTapOnATileOpensItsDetail) {
    launch("normal", false, true, false);
    ASSERT_TRUE(runner->appWindow().isOpen());
    EXPECT_TRUE(platform::MainLoop::runUntil([&] { return runner->appWindow().redrawCount() > 0; }, 60));
    auto cell = std::dynamic_pointer_cast<VideoCell>(home()->tb_data()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    auto tile = cell->item(2);
    const Point centre = tile->convertPoint({tile->bounds().width() / 2, 60}, nullptr);
    runner->appWindow().pointerDown(centre.x, centre.y);
    runner->appWindow().pointerUp(centre.x, centre.y);
    platform::MainLoop::runUntil([this] { return runner->rootNavigation()->viewControllers().size() == 2; },
                                 2);
    auto* detail = dynamic_cast<DetailViewController*>(runner->rootNavigation()->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->vid(), tile->videoShow()->vid());
}

// Runs the whole program from its command-line arguments and snapshots after 0 s. A 320 × 568
// phone screen at scale 2 gives 640 × 1136 pixels. Writing into a folder that does not exist must
// end with status 1.
TEST_F(LaunchTest, HeadlessSnapshotWritesTheScreenAndEnds) {
    const std::string png = appDir.file("screen.png");
    const int status = runTavex("tavex", {"--data-dir", appDir.path(), "--config-host", op->configBase(),
                                          "--backend-host", op->backendBase(), "--network", "wifi",
                                          "--headless", "--snapshot", png, "--after", "0"});
    EXPECT_EQ(status, 0);
    auto picture = Image::fromFile(png, 1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixelWidth(), 640); // the phone screen at its scale of 2
    EXPECT_EQ(picture->pixelHeight(), 1136);
    EXPECT_EQ(op->requestsTo("init.php").size(), 1u);

    const std::string unwritable = appDir.file("missing-folder/screen.png");
    EXPECT_EQ(runTavex("tavex", {"--data-dir", appDir.path(), "--config-host", op->configBase(), "--headless",
                                 "--snapshot", unwritable, "--after", "0"}),
              1);
}

// The configuration stalls for 15 s, and the window is closed 0.3 s in; run() must then return 0
// without waiting for the answer.
TEST_F(LaunchTest, ClosingTheWindowWhileTheConfigurationIsAwaitedEndsTheProgram) {
    // The operator would answer long after the person gave up: the program does not wait for it.
    demo::Fault stall = demo::Fault::on("init.php", demo::Fault::Kind::Stall, 1);
    stall.seconds = 15;
    op->setFault(stall);
    platform::dispatch::after(0.3, [this] {
        // What the window's close event does.
        runner->appWindow().close();
        runner->appWindow().onClose();
    });
    AppOptions options;
    options.dataDir = appDir.path();
    options.configHost = op->configBase();
    options.backendHost = op->backendBase();
    runner = std::make_unique<AppRunner>(options);
    std::string error;
    ASSERT_TRUE(runner->prepare(&error)) << error;
    ASSERT_TRUE(runner->launch(&error)) << error;
    // Stops a program left running without its window, well before the operator would answer;
    // it must not be needed.
    auto ran = std::make_shared<bool>(false);
    auto forced = std::make_shared<bool>(false);
    platform::dispatch::after(10, [ran, forced] {
        // ran is set once run() has returned, so a timer that fires later does nothing.
        if (*ran) return;
        *forced = true;
        platform::MainLoop::quit();
    });
    EXPECT_EQ(runner->run(), 0);
    *ran = true;
    EXPECT_FALSE(*forced) << "the program ended by itself, without waiting for the operator";
    EXPECT_EQ(runner->mainViewController(), nullptr); // no home page was built for nobody
}

// Five tiles per row, so (n + 4) / 5 rows. Six 5-point gaps and five 147.6-point tiles fill 768
// points. The last tile starts at 5 + 4 × 152.6 = 615.4. The request reports devicetype 1.
TEST_F(LaunchTest, TabletRowsHoldFiveTiles) {
    launch("normal", true);
    EXPECT_EQ(home()->show_col(), 5);
    const json sections = op->catalogue().home(op->addresses());
    EXPECT_EQ(home()->dataArray()[0]["data"].size(), (sections[0]["data"].size() + 4) / 5);
    auto& table = *home()->tb_data();
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).height(), 223);
    auto cell = std::dynamic_pointer_cast<VideoCell>(table.cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    auto last = cell->item(4);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->frame().x(), 5 + 4 * (147.6 + 5), 0.01);
    EXPECT_NEAR(last->frame().width(), 147.6, 0.01);
    EXPECT_EQ(last->img_poster()->frame().height(), 196);
    EXPECT_EQ(op->requestsTo("init.php")[0].params.find("devicetype")->second, "1");
}

// With no answer there are no tabs, and the home page stands alone without an API address, showing
// the failure tip as its table header. It asks for no home list, and both bases fall back to the
// operator's config and backend hosts.
TEST_F(LaunchTest, NoConfigurationMeansNoTabsAndTheTip) {
    launch("no-answer", false, false);
    ASSERT_NE(root(), nullptr);
    EXPECT_TRUE(tabTitles().empty());
    EXPECT_EQ(root()->scrollview_main()->contentSize().width, 0);
    EXPECT_EQ(root()->childViewControllers().size(), 1u); // the home page alone, without address
    ASSERT_NE(home(), nullptr);
    EXPECT_FALSE(home()->apiUrl().has_value());
    EXPECT_NE(home()->tb_data()->tableHeaderView(), nullptr); // the failure tip
    EXPECT_TRUE(home()->dataArray().empty());
    EXPECT_TRUE(op->requestsTo("home.php").empty());
    EXPECT_FALSE(peer(*runner->delegate()).launchedSplash().has_value());
    EXPECT_FALSE(AppState::shared().appChannels().has_value());
    EXPECT_EQ(AppState::shared().frontend_base(), op->configBase());
    EXPECT_EQ(AppState::shared().backend_base(), op->backendBase());
}

// The configuration stalls for 2 s. At 0.4 s the key window's root must be the launch controller,
// with an opaque, non-white pixel at (160, 284), the centre of a 320 × 568 screen. Once the launch
// is done, a navigation controller is the root.
TEST_F(LaunchTest, LaunchImageShowsWhileTheConfigurationIsAwaited) {
    demo::Fault stall = demo::Fault::on("init.php", demo::Fault::Kind::Stall, 1);
    stall.seconds = 2;
    op->setFault(stall);
    std::string rootDuringLaunch;
    Color middle;
    platform::dispatch::after(0.4, [&] {
        auto* window = Window::keyWindow();
        if (!window || !window->rootViewController()) return;
        rootDuringLaunch = window->rootViewController()->className();
        window->layoutIfNeeded();
        auto picture = platform::render::Renderer::snapshot(*window);
        middle = picture->pixel(160, 284);
    });
    launch("normal");
    EXPECT_EQ(rootDuringLaunch, "LaunchViewController");
    EXPECT_GT(middle.a, 0.99);
    EXPECT_NE(middle, Color::white()); // the drawn launch picture, not an empty screen
    EXPECT_EQ(runner->window()->rootViewController()->className(), "NavigationController");
}

// The runner is reset before each launch so every scenario starts a new program. status-500
// launches no splash and does not trip the guard, and the tabs come as usual.
TEST_F(LaunchTest, SplashChoiceFromTheConfiguration) {
    struct Case {
        const char* scenario;
        std::optional<long> splash;
    };
    for (const Case& c : {Case{"adv-26", 26}, Case{"adv-28", 28}, Case{"adv-59", 59}, Case{"adv-69", 69},
                          Case{"status-500", std::nullopt}}) {
        SCOPED_TRACE(c.scenario);
        runner.reset();
        launch(c.scenario);
        EXPECT_EQ(peer(*runner->delegate()).launchedSplash(), c.splash);
        EXPECT_FALSE(peer(*runner->delegate()).configurationFailed());
        // The launch goes on to the tabs and the home page whatever the answer's status.
        EXPECT_EQ(tabTitles().size(), op->catalogue().channels(op->addresses()).size());
    }
}

// Normally the bar's buttons, listed from the right edge inwards, carry tags 3, 2 and 1 with
// 20-point gaps. Review mode drops tag 2 and keeps one 20-point gap.
TEST_F(LaunchTest, ReviewModeLeavesTheLocalLibraryButtonOut) {
    // The buttons from the bar's right edge inwards, and the gaps between them as laid out.
    auto buttons = [this] {
        std::vector<std::shared_ptr<View>> views;
        for (auto& item : root()->navigationItem().rightBarButtonItems())
            if (!item->isFixedSpace()) views.push_back(item->customView());
        return views;
    };
    auto tags = [&] {
        std::vector<int> out;
        for (auto& v : buttons())
            out.push_back(v->tag());
        return out;
    };
    auto gaps = [&] {
        std::vector<double> out;
        auto views = buttons();
        for (size_t i = 1; i < views.size(); ++i)
            out.push_back(views[i - 1]->frame().x() - views[i]->frame().maxX());
        return out;
    };
    launch("normal");
    EXPECT_EQ(tags(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(gaps(), (std::vector<double>{20, 20}));
    runner.reset();
    launch("review");
    EXPECT_TRUE(AppState::shared().inReview());
    EXPECT_EQ(tags(), (std::vector<int>{3, 1}));
    EXPECT_EQ(gaps(), (std::vector<double>{20}));
}

} // namespace
