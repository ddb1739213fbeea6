// The native renderings: the overlay's proportions and close button, its content for each
// network (with impressions and clicks counted through the networks of the demo operator), and
// the native banner's tap.
#include "OperatorFixture.h"

#include "ads/CustomInterstitial.h"
#include "platform/adsdk/Baidu.h"
#include "platform/adsdk/GDT.h"
#include "platform/adsdk/InMobi.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using json = platform::Json;
using namespace ads_test;
using platform::MainLoop;
namespace adsdk = platform::adsdk;
namespace ui = platform::ui;

namespace {

// Records every callback from both the overlay and the banner as a string, in call order, so a
// test can compare the whole sequence at once.
class RecordingOverlayOwner : public CustomInterstitialDelegate, public CustomBannerDelegate {
  public:
    void customInterstitialDidClose(CustomInterstitial&) override { events.push_back("close"); }
    void customInterstitialDidClick(CustomInterstitial&) override { events.push_back("click"); }
    void customBannerDidClick(CustomBanner&) override { events.push_back("banner click"); }
    std::vector<std::string> events;
};

class NativeRendering : public ::testing::Test {
  protected:
    void SetUp() override {
        // Resets the shared application both here and in TearDown, so the orientation and opened
        // URLs one test leaves behind are not seen by the next.
        ui::Application::sharedApplication().reset();
        root = ui::ViewController::make();
        // Portrait phone size, which the first OverlayAreaFollowsTheTypeAndTheTurn cases expect as
        // the overlay's frame.
        root->view().setFrame({0, 0, 375, 667});
        owner = std::make_shared<RecordingOverlayOwner>();
    }
    void TearDown() override { ui::Application::sharedApplication().reset(); }

    // btnSize 0 asks for the overlay's own close-button side, which
    // CloseButtonSitsInATopCornerOfTheArea expects to be 20.
    std::shared_ptr<CustomInterstitial> overlay(long type, double btnSize = 0) {
        auto o = CustomInterstitial::initWithRootViewController(root, btnSize);
        o->setDelegate(owner);
        o->setNativeAdType(type);
        o->prepare();
        // Forces layout so the frames read right after creation already hold their computed
        // values.
        o->layoutIfNeeded();
        return o;
    }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<RecordingOverlayOwner> owner;
};

TEST_F(NativeRendering, OverlayAreaFollowsTheTypeAndTheTurn) {
    struct Case {
        const char* name;
        ui::Size screen;
        ui::InterfaceOrientation turn;
        long type;
        ui::Rect area;
    };
    // Expected areas, traced: width 345 is 375 less 15 on each side and stays 345 in landscape;
    // GDT and InMobi use height 345 × 0.56 = 193.2, Baidu 345 × 0.67 = 231.15; the area is
    // centred, e.g. y = (667 − 193.2) / 2 = 236.9 and landscape x = (667 − 345) / 2 = 161.
    const std::vector<Case> cases{
        {"portrait GDT", {375, 667}, ui::InterfaceOrientation::Portrait, 1, {15, 236.9, 345, 193.2}},
        {"portrait InMobi",
         {375, 667},
         ui::InterfaceOrientation::PortraitUpsideDown,
         2,
         {15, 236.9, 345, 193.2}},
        {"portrait Baidu", {375, 667}, ui::InterfaceOrientation::Portrait, 3, {15, 217.925, 345, 231.15}},
        {"landscape GDT", {667, 375}, ui::InterfaceOrientation::LandscapeRight, 1, {161, 90.9, 345, 193.2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The turn and frame are set before overlay() builds a new overlay, whose frame must then
        // equal the screen size of the case.
        ui::Application::sharedApplication().setStatusBarOrientation(c.turn);
        root->view().setFrame({0, 0, c.screen.width, c.screen.height});
        auto o = overlay(c.type);
        EXPECT_EQ(o->frame().size, c.screen);
        const ui::Rect area = o->view_ad_content()->frame();
        EXPECT_NEAR(area.x(), c.area.x(), 1e-3);
        EXPECT_NEAR(area.y(), c.area.y(), 1e-3);
        EXPECT_NEAR(area.width(), c.area.width(), 1e-3);
        EXPECT_NEAR(area.height(), c.area.height(), 1e-3);
        // Half-transparent black dims the screen around the area.
        EXPECT_EQ(o->backgroundColor(), ui::Color::rgba(0, 0, 0, 0.5));
    }
}

TEST_F(NativeRendering, CloseButtonSitsInATopCornerOfTheArea) {
    for (double side : {0.0, 30.0}) {
        int leading = 0, trailing = 0;
        // Either top corner is accepted, so the corner is sampled over 100 fresh overlays and
        // counted.
        for (int i = 0; i < 100; ++i) {
            auto o = overlay(1, side);
            const ui::Rect area = o->view_ad_content()->frame();
            const ui::Rect button = o->btn_close()->frame();
            const double expected = side == 0 ? 20 : side;
            ASSERT_EQ(button.size, (ui::Size{expected, expected}));
            EXPECT_NEAR(button.y(), area.y() + 5, 1e-6);
            if (std::abs(button.x() - (area.x() + 5)) < 1e-6)
                ++leading;
            else if (std::abs(button.maxX() - (area.maxX() - 5)) < 1e-6)
                ++trailing;
            else
                ADD_FAILURE() << "button at x " << button.x();
        }
        // Both corners must show up more than 20 times out of 100; a button that only ever sat in
        // one corner fails here.
        EXPECT_GT(leading, 20);
        EXPECT_GT(trailing, 20);
    }
}

TEST_F(NativeRendering, InMobiBannerTapOpensItsLandingPageWhenItHasOne) {
    struct Case {
        const char* name;
        json content;
        size_t opened;
    };
    // Only an object that carries landingURL leads to an opened URL; an array as content opens
    // nothing and must not break the tap.
    const std::vector<Case> cases{
        {"with a landing page",
         {{"screenshots", {{"url", ""}}}, {"landingURL", "http://127.0.0.1:1/landing"}},
         1},
        {"without one", {{"screenshots", {{"url", ""}}}}, 0},
        {"content that is no object", json::array({1}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Application::sharedApplication().reset();
        owner->events.clear();
        auto banner = CustomBanner::init();
        // Before any content, the banner already spans the screen width and is 50 tall.
        EXPECT_EQ(banner->frame().size, (ui::Size{ui::Screen::mainScreen().width(), 50}));
        banner->setNativeAdType(2);
        banner->setDelegate(owner);
        banner->createAdContent(c.content);
        banner->nativeBannerDidClick();
        EXPECT_EQ(ui::Application::sharedApplication().openedURLs().size(), c.opened);
        // The delegate hears the click in every case, whether or not a URL was opened.
        EXPECT_EQ(owner->events, (std::vector<std::string>{"banner click"}));
        // The banner is given a parent so that bannerClose's removal from it can be observed.
        auto parent = ui::View::make<ui::View>();
        parent->addSubview(banner);
        banner->bannerClose();
        EXPECT_FALSE(banner->superview());
        // Closing also drops the native data back to the empty alternative.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(banner->nativeAdData()));
    }
}

// Overlays filled from ads the networks delivered through a placement.
class NetworkOverlay : public OperatorTest {
  protected:
    void SetUp() override {
        OperatorTest::SetUp();
        // Must come after OperatorTest::SetUp, whose control resets would otherwise undo this
        // setting.
        control({{"adclick", "ok"}});
        owner = std::make_shared<RecordingOverlayOwner>();
    }

    // A native source loaded through the "vod_switch" placement.
    void load(json source) {
        // autoNext false keeps the handle on this single native source instead of moving on.
        start("vod_switch", json::array({source}), false);
        // The load is judged by the second recorded event, which must be "native" before
        // nativeData and nativeObject are read.
        ASSERT_TRUE(waitForEvents(2));
        ASSERT_EQ(screen->events.back(), "native");
    }
    // Unlike overlay(), this does not lay out; a test that taps must call layoutIfNeeded itself.
    std::shared_ptr<CustomInterstitial> overlayFor(long type) {
        auto o = CustomInterstitial::initWithRootViewController(root, 0);
        o->setDelegate(owner);
        o->setAdHandle(handle);
        o->setNativeAdType(type);
        o->prepare();
        return o;
    }

    std::shared_ptr<RecordingOverlayOwner> owner;
};

TEST_F(NetworkOverlay, GDTAdIsShownCountedClickedAndClosed) {
    load(src(46));
    auto o = overlayFor(1);
    auto ads = std::get<GDTNativeAdList>(screen->nativeData);
    o->setGdtNative(std::get<std::shared_ptr<adsdk::GDTNativeAd>>(screen->nativeObject));
    o->createAdContent(ads.at(0));
    ASSERT_TRUE(o->img_ad());
    EXPECT_EQ(o->img_ad()->superview(), o->view_ad_content().get());
    // The picture is fetched asynchronously, so the test waits up to 10 s for it.
    EXPECT_TRUE(MainLoop::runUntil([&] { return o->img_ad()->image() != nullptr; }, 10));
    o->presentAdView();
    EXPECT_EQ(o->superview(), &root->view());
    // Presenting puts the overlay last among the root view's subviews, i.e. on top.
    EXPECT_EQ(root->view().subviews().back(), o);
    EXPECT_TRUE(waitForTrackers("impression", 1));

    // Lays out first so the content area has a real frame for tapView to hit.
    o->layoutIfNeeded();
    ui::tapView(*o->view_ad_content());
    EXPECT_EQ(owner->events, (std::vector<std::string>{"click"}));
    EXPECT_TRUE(waitForTrackers("click", 1));
    // The landing page opens asynchronously after the click, so the test waits for it.
    EXPECT_TRUE(
        MainLoop::runUntil([] { return !ui::Application::sharedApplication().openedURLs().empty(); }, 10));

    o->btn_close()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(owner->events, (std::vector<std::string>{"click", "close"}));
    EXPECT_FALSE(o->superview());
    EXPECT_TRUE(o->view_ad_content()->subviews().empty());
    // Closing empties the area and releases the GDT object.
    EXPECT_FALSE(o->gdtNative());
}

TEST_F(NetworkOverlay, InMobiAdIsBoundWhileShownAndUnboundByItsClick) {
    load(src(60));
    auto native = std::get<std::shared_ptr<adsdk::InMobiNative>>(screen->nativeObject);
    auto o = overlayFor(2);
    o->setImNative(native);
    o->createAdContent(std::get<json>(screen->nativeData));
    EXPECT_TRUE(MainLoop::runUntil([&] { return o->img_ad()->image() != nullptr; }, 10));
    o->presentAdView();
    // While shown, the InMobi object is bound to this overlay.
    EXPECT_EQ(adsdk::InMobiSdk::boundView(*native), o.get());
    EXPECT_TRUE(waitForTrackers("impression", 1));
    o->interstitialAdClick();
    // The click alone unbinds it, with no close needed.
    EXPECT_EQ(adsdk::InMobiSdk::boundView(*native), nullptr);
    EXPECT_TRUE(waitForTrackers("click", 1));
    EXPECT_EQ(owner->events, (std::vector<std::string>{"click"}));
}

TEST_F(NetworkOverlay, BaiduPictureAdIsDrawnInItsOwnViewAndOthersLeaveTheAreaEmpty) {
    for (int material : {0, 1}) {
        SCOPED_TRACE(material);
        control({{"adnet", "baidu"},
                 {"kind", "native"},
                 {"answer", "fill"},
                 {"material", std::to_string(material)}});
        // Clears recorded requests so the impression count of 1 refers to this pass only, since
        // waitForTrackers counts with >=.
        op->clearRequests();
        load(src(56));
        auto o = overlayFor(3);
        o->setBaiduNative(std::get<std::shared_ptr<adsdk::BaiduNative>>(screen->nativeObject));
        o->createAdContent(std::get<BaiduNativeAdList>(screen->nativeData).at(0));
        o->presentAdView();
        EXPECT_EQ(o->superview(), &root->view());
        // The close button sits on the overlay itself, not inside the area, so it remains when the
        // area is left empty.
        EXPECT_EQ(o->btn_close()->superview(), o.get());
        if (material == 0) {
            ASSERT_TRUE(o->baiduNativeAdView());
            EXPECT_EQ(o->view_ad_content()->subviews().size(), 1u);
            EXPECT_EQ(o->img_ad()->superview(), o->baiduNativeAdView().get());
            EXPECT_TRUE(waitForTrackers("impression", 1));
        } else {
            EXPECT_FALSE(o->baiduNativeAdView());
            EXPECT_TRUE(o->view_ad_content()->subviews().empty());
        }
        o->closeInterstitial();
        EXPECT_FALSE(o->superview());
        EXPECT_FALSE(o->baiduNative());
        // Each pass starts a new handle; the old one is cancelled here because TearDown only
        // cancels the last.
        handle->cancelAll();
    }
}

} // namespace
