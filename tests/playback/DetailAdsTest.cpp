// The detail screen's native card and bottom banner against the demo operator's scripted ad
// networks, on the manual clock: which ads build a card and how it looks, what a tap and the close
// button do, the banner strip and its failure, and that leaving the screen stops both placements
// while covering it with the player does not.
#include "DetailWorld.h"
#include "app/MainStoryboard.h"
#include "core/AppState.h"
#include "core/PListHandle.h"
#include "core/SqliteHandle.h"
#include "demo-operator/DemoOperator.h"
#include "platform/adsdk/AdNetwork.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Paths.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "playback/DetailViewController.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

using json = platform::Json;
using namespace platform::ui;

namespace {

class DetailAdsTest : public support::ManualClockTest {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(op.start(&error)) << error;
        AppState::shared().setInReview(false);
        platform::adsdk::AdServer::setAddress(op.configBase());
        support::openDetailWorld(op, data.path(), *window, root);
        Application::sharedApplication().urlOpener = [](const std::string&) { return true; };
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        platform::MainLoop::drain();
        platform::adsdk::AdServer::setAddress("");
        platform::net::Reachability::shared().clearForcedStatus();
        Application::sharedApplication().urlOpener = nullptr;
    }

    void control(std::map<std::string, std::string> form) {
        bool handled = false;
        std::string error;
        ASSERT_TRUE(op.adNetworks().control(form, handled, error)) << error;
    }
    void sources(const std::string& placement, const std::string& ids) {
        control({{"adsources", placement}, {"ids", ids}});
    }
    NavigationController& nav() { return *root->navigationController(); }
    void settle(double seconds) {
        clock.advance(seconds);
        platform::MainLoop::drain();
        window->layoutIfNeeded();
    }
    // Lets the operator answer (in real time) and the screen's timers run (the test clock moves a
    // little each round) until `done`; only a broken run reaches the bound.
    bool runUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) {
            platform::MainLoop::runUntil(done, 0.05);
            settle(0.05);
        }
        return done();
    }
    // Nothing of the program is under way: no page request, no posted work, over a few rounds (a
    // picture read from the disk cache leaves the main queue empty for a moment).
    bool runUntilQuiet() {
        int quiet = 0;
        return runUntil([&] {
            const bool now = platform::net::HttpRequest::pendingPageRequests() == 0 &&
                             !platform::MainLoop::hasPostedWork();
            quiet = now ? quiet + 1 : 0;
            return quiet >= 10;
        });
    }
    std::shared_ptr<DetailViewController> open() {
        auto detail = ViewController::make<DetailViewController>();
        detail->setVid("2001");
        nav().pushViewController(detail, false);
        EXPECT_TRUE(platform::MainLoop::runUntil([&] { return detail->videoInfo() != nullptr; }, 10));
        return detail;
    }
    // Lets the operator answer the native placement while the clock stands still, until its ad has
    // arrived and its card is due.
    bool nativeArrives(DetailViewController& d) {
        return platform::MainLoop::runUntil([&] { return d.nativeCardDue(); }, 60);
    }
    size_t clickReports() { return op.requestsTo("ad_clicked_pelodrin.php").size(); }
    // The native placement has had its answer from its network (or the network failed it).
    bool nativeAnswered(DetailViewController& d) {
        return d.nativeAd() && d.nativeAd()->currentAdConfig() &&
               op.requestsTo("adnet/" + std::string(d.nativeAd()->currentAdConfig()->adId() == 58 ? "baidu" : "gdt") +
                             "/native")
                       .size() == 1;
    }

    support::TempDir opDir{"tavex-op"};
    support::TempDir data{"tavex-detail-ads"};
    DemoOperator op{DemoOperator::Options::onFreePorts(opDir.path())};
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 320, 568));
    std::shared_ptr<BaseViewController> root;
};

TEST_F(DetailAdsTest, GDTCardIsBuiltHalfASecondAfterItsAdAndATapReportsAndFoldsIt) {
    sources("native_detail", "35");
    sources("banner", "21");
    auto d = open();
    EXPECT_EQ(d->nativeAdConstraint()->constant(), 0);
    ASSERT_TRUE(runUntil([&] { return op.requestsTo("adnet/gdt/native").size() == 1; }));
    // The ad arrives while the clock stands still; the card follows half a second later.
    ASSERT_TRUE(nativeArrives(*d));
    EXPECT_EQ(d->nativeAdConstraint()->constant(), 0);
    EXPECT_EQ(d->lb_ad_title(), nullptr);
    settle(DetailViewController::kNativeBuildDelay);
    ASSERT_NE(d->lb_ad_title(), nullptr);
    EXPECT_EQ(d->nativeAdConstraint()->constant(), 70);
    window->layoutIfNeeded();
    const Rect card = d->view_native_ad()->frame();
    const Rect close = d->btn_ad_close()->frame();
    EXPECT_FALSE(d->btn_ad_close()->hidden());
    EXPECT_NEAR(close.width(), 15, 0.01);
    EXPECT_NEAR(close.x() + close.width(), card.width() - 5, 0.01);
    EXPECT_NEAR(close.y(), 5, 0.01);
    EXPECT_FALSE(d->lb_ad_title()->text().empty());
    EXPECT_EQ(d->lb_ad_des()->numberOfLines(), 2);
    EXPECT_NEAR(d->lb_ad_title()->preferredMaxLayoutWidth(), 320 - 20 - 60 - 25, 0.01);

    // The banner lies over the bottom, 50 high across the width.
    ASSERT_TRUE(runUntil([&] { return d->view_ad_banner() && d->view_ad_banner()->superview(); }));
    window->layoutIfNeeded();
    const Rect strip = d->view_ad_banner()->frame();
    EXPECT_NEAR(strip.height(), 50, 0.01);
    EXPECT_NEAR(strip.width(), 320, 0.01);
    EXPECT_NEAR(strip.y() + strip.height(), d->view().bounds().height(), 0.01);

    tapView(*d->lb_ad_title());
    ASSERT_TRUE(runUntil([&] { return clickReports() == 1; }));
    EXPECT_EQ(op.requestsTo("ad_clicked_pelodrin.php")[0].form.at("i"), "35");
    EXPECT_EQ(d->nativeAdConstraint()->constant(), 0);
    EXPECT_TRUE(d->view_native_ad()->hidden());
}

// The banner strip lies over the bottom of the screen; the content scrolls clear of it, so that the
// last row of episodes shows whole above the strip.
TEST_F(DetailAdsTest, LastEpisodesScrollClearOfTheBanner) {
    sources("banner", "21");
    auto d = open();
    ASSERT_TRUE(runUntil([&] { return d->view_ad_banner() && d->view_ad_banner()->superview(); }));
    settle(0.2); // the grid's height follows 0.1 s after the strip
    ScrollView& scroll = *d->scroll_main();
    const double end = scroll.contentSize().height + scroll.contentInset().bottom - scroll.bounds().height();
    scroll.setContentOffset(Point(0, end)); // as far as it goes
    window->layoutIfNeeded();
    CollectionView& grid = *d->cv_submovies();
    const int last = grid.numberOfItemsInSection(0) - 1;
    ASSERT_GT(last, 0);
    auto cell = grid.cellForItemAtIndexPath({0, last});
    ASSERT_TRUE(cell);
    const Rect lastRow = cell->convertRect(cell->bounds(), nullptr);
    const Rect strip = d->view_ad_banner()->convertRect(d->view_ad_banner()->bounds(), nullptr);
    EXPECT_LE(lastRow.maxY(), strip.y());
}

// Once the strip has gone, whatever took it away, the content reaches the bottom of the screen again:
// no blank band is left under the last row.
TEST_F(DetailAdsTest, NoBlankBandUnderTheLastRowOnceTheBannerHasGone) {
    struct Case {
        const char* what;
        const char* clickAnswer;
        bool click; // else the source is loaded again and fails
    } cases[] = {
        {"a click whose answer leaves the placement empty", "empty", true},
        {"the strip's source loaded again and failing", "ok", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        control({{"adnet", "reset"}});
        control({{"adclick", c.clickAnswer}});
        sources("banner", "21");
        control({{"adsources", "native_detail"}, {"list", "[]"}});
        op.clearRequests();
        auto d = open();
        ASSERT_TRUE(runUntil([&] { return d->view_ad_banner() && d->view_ad_banner()->superview(); }));
        settle(0.2);
        ScrollView& scroll = *d->scroll_main();
        ASSERT_NEAR(scroll.contentInset().bottom, 50, 0.01);
        // Scrolled as far as it goes over the strip.
        scroll.setContentOffset(scroll.maxContentOffset());
        ASSERT_GT(scroll.contentOffset().y, scroll.minContentOffset().y + 50);
        auto strip = d->view_ad_banner();
        if (c.click) {
            auto closers =
                strip->findAll([](const View& v) { return dynamic_cast<const Button*>(&v) != nullptr; });
            ASSERT_FALSE(closers.empty());
            tapView(*closers.back());
            // The click's answer has come: the placement has no source left.
            ASSERT_TRUE(
                runUntil([&] { return clickReports() == 1 && d->bannerAd()->adConfigArr().empty(); }));
        } else {
            control({{"adnet", "gdt"}, {"kind", "banner"}, {"answer", "nofill"}});
            d->bannerAd()->loadAd();
            // The network's failure has reached the placement, which has moved past its source.
            ASSERT_TRUE(runUntil([&] { return d->bannerAd()->currentAdIndex() == 1; }));
        }
        settle(1);
        ASSERT_EQ(strip->superview(), nullptr);
        ASSERT_FALSE(d->view_ad_banner() && d->view_ad_banner()->superview());

        EXPECT_EQ(scroll.contentInset().bottom, 0);
        // Back at the end of the shorter range, with no touch.
        const double end =
            scroll.contentSize().height + scroll.contentInset().bottom - scroll.bounds().height();
        EXPECT_EQ(scroll.contentOffset().y, end);
        window->layoutIfNeeded();
        CollectionView& grid = *d->cv_submovies();
        auto cell = grid.cellForItemAtIndexPath({0, grid.numberOfItemsInSection(0) - 1});
        ASSERT_TRUE(cell);
        const Rect lastRow = cell->convertRect(cell->bounds(), nullptr);
        // Under the last row: the grid's own bottom margin and the closing space, not a strip's height.
        EXPECT_GT(lastRow.maxY(), d->view().convertRect(d->view().bounds(), nullptr).maxY() - 50);
        nav().popViewControllerAnimated(false);
        settle(0.5);
    }
}

TEST_F(DetailAdsTest, AdsThatBuildNoCard) {
    struct Case {
        const char* what;
        const char* ids;
        std::map<std::string, std::string> script;
    } cases[] = {
        {"an expired Baidu ad", "58", {{"adnet", "baidu"}, {"kind", "native"}, {"answer", "expired"}}},
        {"a Baidu ad of another material", "58", {{"adnet", "baidu"}, {"kind", "native"}, {"answer", "fill"}, {"material", "1"}}},
        {"a native source of another id", "33", {{"adnet", "reset"}}},
        {"no fill", "35", {{"adnet", "gdt"}, {"kind", "native"}, {"answer", "nofill"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        control({{"adnet", "reset"}});
        control(c.script);
        sources("native_detail", c.ids);
        sources("banner", "21");
        op.clearRequests();
        auto d = open();
        ASSERT_TRUE(runUntil([&] { return nativeAnswered(*d); }));
        settle(1);
        EXPECT_EQ(d->nativeAdConstraint()->constant(), 0);
        EXPECT_EQ(d->lb_ad_title(), nullptr);
        nav().popViewControllerAnimated(false);
        settle(0.5);
    }
}

TEST_F(DetailAdsTest, BaiduCardAndAFailingBannerRemovesItsStrip) {
    sources("native_detail", "58");
    sources("banner", "50");
    auto d = open();
    ASSERT_TRUE(runUntil([&] { return d->lb_ad_title() != nullptr; }));
    EXPECT_EQ(d->nativeAdConstraint()->constant(), 70);
    EXPECT_EQ(d->lb_ad_title()->superview()->className(), "BaiduNativeAdView");
    ASSERT_TRUE(runUntil([&] { return !op.requestsTo("adnet/track").empty(); }));

    // The close button folds the card and reports nothing.
    tapView(*d->btn_ad_close());
    settle(0.5);
    EXPECT_EQ(d->nativeAdConstraint()->constant(), 0);
    EXPECT_EQ(clickReports(), 0u);

    // The banner loaded, then its next load fails: the strip goes.
    ASSERT_TRUE(runUntil([&] { return d->view_ad_banner() && d->view_ad_banner()->superview(); }));
    auto strip = d->view_ad_banner();
    control({{"adnet", "baidu"}, {"kind", "banner"}, {"answer", "nofill"}});
    d->bannerAd()->loadAd();
    ASSERT_TRUE(runUntil([&] { return strip->superview() == nullptr; }));
}

TEST_F(DetailAdsTest, CardThatOutlivesTheScreenReachesNothingWhenTapped) {
    sources("native_detail", "35");
    control({{"adsources", "banner"}, {"list", "[]"}});
    auto d = open();
    ASSERT_TRUE(runUntil([&] { return op.requestsTo("adnet/gdt/native").size() == 1; }));
    ASSERT_TRUE(nativeArrives(*d));
    settle(DetailViewController::kNativeBuildDelay);
    ASSERT_NE(d->lb_ad_title(), nullptr);

    // The screen's view tree is still held after the screen has gone: the card's tap and its
    // close button must not reach the screen.
    auto tree = d->view().shared_from_this();
    auto card = d->view_native_ad();
    auto close = d->btn_ad_close();
    std::weak_ptr<DetailViewController> weak = d;
    d.reset();
    nav().popViewControllerAnimated(false);
    settle(0.1);
    ASSERT_TRUE(weak.expired());
    window->addSubview(tree);
    window->layoutIfNeeded();
    tapView(*card);
    close->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle(1);
    EXPECT_EQ(clickReports(), 0u);
    EXPECT_FALSE(card->hidden());
}

// Leaving the screen cancels both placements: an answer of their networks that comes afterwards
// shows nothing and reports no impression. Covering the screen stops neither.
TEST_F(DetailAdsTest, LeavingStopsBothPlacementsAndFreesTheScreenButThePickerDoesNot) {
    sources("native_detail", "35");
    sources("banner", "21");
    // The networks answer a second after they are asked, normally once the screen has left.
    control({{"adnet", "all"}, {"answer", "fill"}, {"delay", "1"}});
    auto d = open();
    // Both placements have asked their networks.
    ASSERT_TRUE(
        runUntil([&] { return d->bannerAd()->currentAdConfig() && d->nativeAd()->currentAdConfig(); }));

    // Covered by another screen: the placements go on.
    auto cover = ViewController::make<ViewController>();
    nav().pushViewController(cover, false);
    settle(0.1);
    EXPECT_FALSE(d->nativeAd()->isCancelled());
    nav().popViewControllerAnimated(false);
    settle(0.1);

    // A machine slow enough may have had an answer, and shown it, before the screen left: its
    // impression is the only report allowed.
    std::multiset<std::string> allowed;
    if (d->view_ad_banner() && d->view_ad_banner()->superview()) allowed.insert("impression banner");
    if (d->lb_ad_title()) allowed.insert("impression native");
    auto banner = d->bannerAd(), native = d->nativeAd();
    std::weak_ptr<DetailViewController> weak = d;
    d.reset();
    nav().popViewControllerAnimated(false);
    // Whatever the program still had under way or due has run its course: its requests (a request
    // not cancelled would keep this waiting for the network's answer and what follows it), posted
    // work, and the timers of the next seconds.
    ASSERT_TRUE(runUntilQuiet());
    settle(5);
    ASSERT_TRUE(runUntilQuiet());
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(banner->isCancelled());
    EXPECT_TRUE(native->isCancelled());
    EXPECT_EQ(banner->delegate(), nullptr);
    std::multiset<std::string> reported;
    for (const auto& r : op.requestsTo("adnet/track"))
        reported.insert(r.param("e") + " " + r.param("kind"));
    EXPECT_EQ(reported, allowed);
}

} // namespace
