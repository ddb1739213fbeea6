// Placements served by the four ad networks against the real demo operator on 127.0.0.1: each
// source id loads through its network and kind, scripted no-fill falls over to the next source,
// clicks are reported and move the placement on, and a cancelled placement hears nothing more.
#include "OperatorFixture.h"

#include "platform/adsdk/Baidu.h"
#include "platform/adsdk/GDT.h"
#include "platform/adsdk/Google.h"
#include "platform/adsdk/InMobi.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using json = platform::Json;
using namespace ads_test;
using platform::MainLoop;
namespace adsdk = platform::adsdk;
namespace ui = platform::ui;

namespace {

// Adds shown() to the demo-operator fixture. The fixture itself supplies the placement, screen,
// root screen, window and the operator's request records.
class AdNetworkPlacement : public OperatorTest {
  protected:
    // Finds every view under the current ad view whose class name matches, or returns nothing when
    // there is no current view. The cast is unchecked, so `className` must name a view of type T.
    template <class T> std::vector<std::shared_ptr<T>> shown(const std::string& className) {
        std::vector<std::shared_ptr<T>> out;
        if (!handle->currentAdView()) return out;
        for (auto& v :
             handle->currentAdView()->findAll([&](const ui::View& v) { return v.className() == className; }))
            out.push_back(std::static_pointer_cast<T>(v));
        return out;
    }
};

TEST_F(AdNetworkPlacement, BannersLoadThroughTheirNetworks) {
    struct Case {
        json sources;
        const char* view;
        const char* fetched;
    };
    // In each case the list's last source is the one expected to load. In the first case 7 has no
    // loader and is passed over silently, so GDT source 21 loads.
    const std::vector<Case> cases{
        {json::array({src(7), src(21)}), "GDTBannerView", "/adnet/gdt/banner"},
        {json::array({src(5)}), "GoogleBannerView", "/adnet/google/banner"},
        {json::array({src(12)}), "InMobiBanner", "/adnet/inmobi/banner"},
        {json::array({src(50)}), "BaiduBannerView", "/adnet/baidu/banner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        // Clearing the records before each case makes requestsTo count only this case's fetch.
        op->clearRequests();
        start("banner", c.sources, true);
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_EQ(screen->events, (std::vector<std::string>{"list", "loaded"}))
            << "nothing for a source without a loader";
        const json& used = c.sources.back();
        EXPECT_EQ(handle->currentAdConfig()->adId(), used["id"].get<std::uint64_t>());
        auto banners = shown<adsdk::AdBannerView>(c.view);
        ASSERT_EQ(banners.size(), 1u);
        EXPECT_EQ(banners[0]->frame().height(), 50);
        const auto requests = op->requestsTo(c.fetched);
        ASSERT_EQ(requests.size(), 1u);
        // The network request carries the placeid that the list gave for the source actually used.
        EXPECT_EQ(requests[0].param("placeid"), used["placeid"].get<std::string>());
        auto container = handle->adView();
        EXPECT_TRUE(handle->btn_close()->superview() == container.get());
        // Cancelling before the next case keeps this placement's late callbacks out of the next
        // case's events.
        handle->cancelAll();
    }
}

TEST_F(AdNetworkPlacement, InterstitialsLoadAndPresentFromTheRootScreen) {
    for (int id : {22, 17, 11, 51}) {
        SCOPED_TRACE(id);
        start("chaping", json::array({src(id)}), true);
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_EQ(screen->events, (std::vector<std::string>{"list", "loaded"}));
        // An interstitial that has loaded marks the handler as finished and shows no view of its
        // own until presented.
        EXPECT_TRUE(handle->interstitialFinish());
        EXPECT_FALSE(handle->currentAdView());
        handle->presentInterstitial();
        ASSERT_TRUE(MainLoop::runUntil([&] { return root->presentedViewController() != nullptr; }, 5));
        auto presented =
            std::dynamic_pointer_cast<adsdk::AdInterstitialViewController>(root->presentedViewController());
        ASSERT_TRUE(presented);
        presented->close();
        ASSERT_TRUE(waitForEvents(3));
        EXPECT_EQ(screen->events.back(), "close");
        EXPECT_FALSE(handle->interstitialFinish());
        // Waiting for the dismissal to complete lets the next case present from a root screen that
        // is free again.
        MainLoop::runUntil([&] { return root->presentedViewController() == nullptr; }, 5);
        handle->cancelAll();
    }
}

TEST_F(AdNetworkPlacement, NativeSourcesAreHandedToTheScreen) {
    // Three copies of GDT source 33 that differ only in count. The requested count is sent as
    // given for 3 and 25, but 0 is sent as 1.
    json gdt3 = src(33);
    gdt3["count"] = 3;
    json gdt0 = src(33);
    gdt0["count"] = 0;
    json gdt25 = src(33);
    gdt25["count"] = 25;
    struct Case {
        const char* name;
        json source;
        std::function<void(const RecordingScreen&)> check;
    };
    const std::vector<Case> cases{
        {"GDT with count 3 asks for three", gdt3,
         [&](const RecordingScreen& s) {
             // The screen gets the network's loader as the native object and the network's list of
             // ads as the data.
             EXPECT_TRUE(std::holds_alternative<std::shared_ptr<adsdk::GDTNativeAd>>(s.nativeObject));
             EXPECT_FALSE(std::get<GDTNativeAdList>(s.nativeData).empty());
             EXPECT_EQ(op->requestsTo("/adnet/gdt/native").back().param("count"), "3");
         }},
        {"GDT with count 0 asks for one", gdt0,
         [&](const RecordingScreen&) {
             EXPECT_EQ(op->requestsTo("/adnet/gdt/native").back().param("count"), "1");
         }},
        {"GDT with count 25 asks for 25", gdt25,
         [&](const RecordingScreen&) {
             EXPECT_EQ(op->requestsTo("/adnet/gdt/native").back().param("count"), "25");
         }},
        {"Baidu", src(56),
         [](const RecordingScreen& s) {
             EXPECT_TRUE(std::holds_alternative<std::shared_ptr<adsdk::BaiduNative>>(s.nativeObject));
             EXPECT_FALSE(std::get<BaiduNativeAdList>(s.nativeData).empty());
         }},
        {"InMobi 60 gives its parsed content", src(60),
         [](const RecordingScreen& s) {
             EXPECT_TRUE(std::holds_alternative<std::shared_ptr<adsdk::InMobiNative>>(s.nativeObject));
             // For InMobi 60 the data is the ad's content parsed as JSON, not a list.
             const json& content = std::get<json>(s.nativeData);
             EXPECT_TRUE(content["screenshots"]["url"].is_string());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start("native_index_below", json::array({c.source}), false);
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_EQ(screen->events, (std::vector<std::string>{"list", "native"}));
        c.check(*screen);
        handle->cancelAll();
    }
}

// Sits between the Baidu loader and the handler's own delegate: notes which click the network
// reported and passes every call on.
struct BaiduClickNotes : adsdk::BaiduNativeDelegate {
    // The handler's own delegate, which every call is passed on to. It must be set before any
    // call, since it is used without a check.
    adsdk::BaiduNativeDelegate* handler = nullptr;
    std::vector<std::string> calls;
    void nativeAdClicked(adsdk::BaiduNative& l, adsdk::BaiduNativeAdView& v) override {
        calls.push_back("nativeAdClicked");
        handler->nativeAdClicked(l, v);
    }
    void nativeAdVideoAreaClick(adsdk::BaiduNative& l, adsdk::BaiduNativeAdView& v) override {
        calls.push_back("nativeAdVideoAreaClick");
        handler->nativeAdVideoAreaClick(l, v);
    }
    void didDismissLandingPage(adsdk::BaiduNative& l, adsdk::BaiduNativeAdView& v) override {
        calls.push_back("didDismissLandingPage");
        handler->didDismissLandingPage(l, v);
    }
};

// A picture creative's tap is a click on the ad, a video creative's one on its video area; the
// handler reports either as the placement's click.
TEST_F(AdNetworkPlacement, BaiduNativeClicksOfPictureAndVideoCreativesAreReported) {
    const struct {
        int material;
        const char* call;
    } cases[] = {{0, "nativeAdClicked"}, {1, "nativeAdVideoAreaClick"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        // Scripts the demo operator to fill Baidu native requests with a creative of the given
        // material type: 0 for a picture, 1 for a video.
        control({{"adnet", "baidu"},
                 {"kind", "native"},
                 {"answer", "fill"},
                 {"material", std::to_string(c.material)}});
        op->clearRequests();
        start("native_detail", json::array({src(58)}), false);
        ASSERT_TRUE(waitForEvents(2));
        auto ads = std::get<BaiduNativeAdList>(screen->nativeData);
        ASSERT_FALSE(ads.empty());
        ASSERT_EQ(ads[0]->materialType(), c.material);
        auto loader = std::get<std::shared_ptr<adsdk::BaiduNative>>(screen->nativeObject);
        BaiduClickNotes notes;
        // Takes the handler's delegate from the loader and puts the recorder in its place, so each
        // network callback is noted and still reaches the handler.
        notes.handler = loader->delegate();
        ASSERT_TRUE(notes.handler);
        loader->setDelegate(&notes);
        auto view = adsdk::BaiduNativeAdView::make({0, 0, 320, 70}, nullptr, nullptr, nullptr, nullptr);
        view->loadAndDisplayNativeAdWithObject(ads[0]);
        view->click();
        ASSERT_TRUE(waitForEvents(3));
        EXPECT_EQ(screen->events.back(), "click");
        // Two calls follow a tap: the kind of click that fits the creative, then the landing
        // page's dismissal.
        ASSERT_TRUE(MainLoop::runUntil([&] { return notes.calls.size() == 2; }, 10));
        EXPECT_EQ(notes.calls, (std::vector<std::string>{c.call, "didDismissLandingPage"}));
        // The handler is put back before `notes`, a loop local, goes out of scope, so the loader
        // never holds a pointer to a destroyed recorder.
        loader->setDelegate(notes.handler);
        ASSERT_TRUE(MainLoop::runUntil([&] { return !clickReports().empty(); }, 10));
        // The click report names source 58 in its form field `i`.
        EXPECT_EQ(clickReports()[0].form.at("i"), "58");
        handle->cancelAll();
    }
}

TEST_F(AdNetworkPlacement, InMobiSource64IsDrawnByTheHandler) {
    start("banner", json::array({src(64)}), true);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(screen->events, (std::vector<std::string>{"list", "loaded"}));
    auto banners = shown<CustomBanner>("CustomBanner");
    ASSERT_EQ(banners.size(), 1u);
    // Source 64 is drawn by the handler's own banner view. That view's native type is 2 and its
    // picture arrives asynchronously.
    EXPECT_EQ(banners[0]->nativeAdType(), 2);
    ASSERT_TRUE(banners[0]->img_ad());
    EXPECT_TRUE(MainLoop::runUntil([&] { return banners[0]->img_ad()->image() != nullptr; }, 10));
    // The InMobi native object is bound to this banner view, which is what lets a tap on the view
    // count as a click on the ad.
    EXPECT_EQ(adsdk::InMobiSdk::boundView(*banners[0]->imNative()), banners[0].get());

    // A tap opens the landing page and is reported; the banner goes.
    auto container = handle->adView();
    // The container is given a real frame and a window, so the tap below lands on the banner.
    container->setTranslatesAutoresizingMaskIntoConstraints(true);
    container->setFrame({0, 100, 320, 50});
    window->addSubview(container);
    ui::tapView(*banners[0]);
    // The tap is handled at once: "click" and "close" reach the screen, one URL is opened, the
    // handler drops its native banner and the container leaves the window.
    EXPECT_EQ(screen->events, (std::vector<std::string>{"list", "loaded", "click", "close"}));
    ASSERT_EQ(ui::Application::sharedApplication().openedURLs().size(), 1u);
    EXPECT_FALSE(handle->nativeBanner());
    EXPECT_FALSE(container->superview());
    ASSERT_TRUE(MainLoop::runUntil([&] { return !clickReports().empty(); }, 10));
    EXPECT_EQ(clickReports()[0].form.at("i"), "64");
}

TEST_F(AdNetworkPlacement, NoFillFallsOverToTheNextSource) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> script;
        const char* placement;
        json sources;
        bool autoNext;
        std::vector<std::string> events;
        int failing;
    };
    const std::vector<Case> cases{
        {"banner with autoNext",
         {{"adnet", "inmobi"}, {"kind", "banner"}, {"answer", "nofill"}},
         "banner",
         json::array({src(12), src(5)}),
         true,
         {"list", "failed", "loaded"},
         12},
        {"banner without autoNext",
         {{"adnet", "inmobi"}, {"kind", "banner"}, {"answer", "nofill"}},
         "banner",
         json::array({src(12), src(5)}),
         false,
         {"list", "failed"},
         12},
        {"GDT native",
         {{"adnet", "gdt"}, {"kind", "native"}, {"answer", "nofill"}},
         "native_index_below",
         json::array({src(33), src(56)}),
         true,
         {"list", "native failed", "native"},
         33},
        {"InMobi 64 with the native flag",
         {{"adnet", "inmobi"}, {"kind", "native"}, {"answer", "nofill"}},
         "banner",
         json::array({[] {
                          // Source 64 with the native flag set still fails through loadAdCompleted
                          // ("failed", not "native failed") and then falls over to Google 5.
                          json s = src(64);
                          s["native"] = 1;
                          return s;
                      }(),
                      src(5)}),
         true,
         {"list", "failed", "loaded"},
         64},
        {"InMobi content that is no JSON",
         {{"adnet", "inmobi"}, {"kind", "native"}, {"answer", "bad-content"}},
         "native_detail",
         json::array({src(60)}),
         true,
         {"list", "native failed"},
         60},
        {"an interstitial",
         {{"adnet", "gdt"}, {"kind", "interstitial"}, {"answer", "nofill"}},
         "vod",
         json::array({src(22), src(17)}),
         true,
         {"list", "failed", "loaded"},
         22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting first keeps one case's network script from carrying into the next.
        control({{"adnet", "reset"}});
        control(c.script);
        op->clearRequests();
        testing::internal::CaptureStderr();
        start(c.placement, c.sources, c.autoNext);
        // Whether the events arrived is only noted here and asserted after the capture ends,
        // because a failing ASSERT leaves the test and would otherwise leave stderr captured.
        const bool arrived = waitForEvents(c.events.size());
        // The extra 0.2 s gives any further event time to show up, so a second failure or load
        // would break the exact comparison below.
        MainLoop::runUntil([] { return false; }, 0.2); // nothing more follows
        const std::string console = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(arrived);
        EXPECT_EQ(screen->events, c.events);
        const std::string text = "load ad error! source id: " + std::to_string(c.failing);
        // Exactly one error in every case, even where the fallback source then loads.
        ASSERT_EQ(screen->errors.size(), 1u);
        EXPECT_EQ(screen->errors[0].code, 999);
        EXPECT_EQ(screen->errors[0].domain, "com.tavex.error");
        EXPECT_EQ(screen->errors[0].localizedDescription, text);
        EXPECT_NE(console.find(text), std::string::npos);
        if (!c.autoNext) {
            // Without autoNext the Google source 5 is never even fetched.
            EXPECT_EQ(asked("/adnet/google/banner"), 0u);
        }
        handle->cancelAll();
    }
}

TEST_F(AdNetworkPlacement, BannerTapIsReportedAndTheNextSourceFollows) {
    // Local to this test, so the next source's step after the click runs only when this clock is
    // advanced.
    support::ManualClock clock;
    start("banner", json::array({src(21), src(50)}), true);
    ASSERT_TRUE(waitForEvents(2));
    auto container = handle->adView();
    container->setTranslatesAutoresizingMaskIntoConstraints(true);
    container->setFrame({0, 100, 320, 50});
    window->addSubview(container);
    auto gdt = shown<adsdk::GDTBannerView>("GDTBannerView").at(0);
    gdt->click();
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(screen->events, (std::vector<std::string>{"list", "loaded", "click", "close"}));
    EXPECT_FALSE(container->superview());
    ASSERT_TRUE(MainLoop::runUntil([&] { return !clickReports().empty(); }, 10));
    const auto report = clickReports()[0];
    // The click report is a POST whose form names source 21.
    EXPECT_EQ(report.method, "POST");
    EXPECT_EQ(report.form.at("i"), "21");
    MainLoop::drain();
    EXPECT_FALSE(gdt->superview());
    // After the turn drains, the clicked banner is gone. Baidu source 50 has not been fetched,
    // because the next source waits for the clock.
    EXPECT_EQ(asked("/adnet/baidu/banner"), 0u);
    // The report's answer is the placement's list again: it starts over at its first source.
    ASSERT_TRUE(waitForEvents(5));
    EXPECT_EQ(screen->events[4], "list");
    // Advancing 0.3 s runs the step the click left. The test then expects the placement on 21, the
    // first source of the list that came back, not on 50.
    clock.advance(0.3);
    ASSERT_TRUE(waitForEvents(6));
    EXPECT_EQ(handle->currentAdConfig()->adId(), 21u);
}

TEST_F(AdNetworkPlacement, ClickAnswerWithoutAListEmptiesThePlacement) {
    // Two answers to the click report that carry no list. Either way the test expects the
    // placement's list to be emptied.
    for (const char* answer : {"ok", "empty"}) {
        SCOPED_TRACE(answer);
        support::ManualClock clock;
        control({{"adclick", answer}});
        op->clearRequests();
        start("banner", json::array({src(21), src(50)}), true);
        ASSERT_TRUE(waitForEvents(2));
        shown<adsdk::GDTBannerView>("GDTBannerView").at(0)->click();
        ASSERT_TRUE(MainLoop::runUntil([&] { return !clickReports().empty(); }, 10));
        ASSERT_TRUE(MainLoop::runUntil([&] { return handle->adConfigArr().empty(); }, 5))
            << "the answer is the list";
        EXPECT_EQ(handle->currentAdIndex(), 0u);
        // The next source the click asked for is gone with the old list: nothing more loads.
        clock.advance(1);
        MainLoop::runUntil([] { return false; }, 0.3);
        EXPECT_EQ(screen->events, (std::vector<std::string>{"list", "loaded", "click", "close"}));
        EXPECT_EQ(asked("/adnet/baidu/banner"), 0u);
        EXPECT_FALSE(handle->currentAdView());
        handle->cancelAll();
    }
}

TEST_F(AdNetworkPlacement, GoogleBannerTapReportsTwoClicks) {
    control({{"adclick", "ok"}});
    start("native_detail", json::array({src(5)}), false);
    ASSERT_TRUE(waitForEvents(2));
    // A single tap on a Google banner is expected to give two click reports and two "click"
    // events.
    shown<adsdk::GoogleBannerView>("GoogleBannerView").at(0)->click();
    ASSERT_TRUE(MainLoop::runUntil([&] { return clickReports().size() >= 2; }, 10));
    EXPECT_EQ(std::count(screen->events.begin(), screen->events.end(), "click"), 2);
}

TEST_F(AdNetworkPlacement, InterstitialClickMarksThePlacement) {
    control({{"adclick", "ok"}});
    start("vod", json::array({src(22)}), true);
    ASSERT_TRUE(waitForEvents(2));
    handle->presentInterstitial();
    ASSERT_TRUE(MainLoop::runUntil([&] { return root->presentedViewController() != nullptr; }, 5));
    std::dynamic_pointer_cast<adsdk::AdInterstitialViewController>(root->presentedViewController())->click();
    // The handler's interstitial-click mark is waited for, since the click arrives from the
    // presented screen asynchronously.
    ASSERT_TRUE(MainLoop::runUntil([&] { return handle->interstitialClick(); }, 10));
    EXPECT_EQ(screen->events.back(), "click");
    ASSERT_TRUE(MainLoop::runUntil([&] { return !clickReports().empty(); }, 10));
    EXPECT_EQ(clickReports()[0].form.at("i"), "22");
}

TEST_F(AdNetworkPlacement, LoadingAgainReplacesTheBannerShown) {
    start("banner", json::array({src(21)}), true);
    ASSERT_TRUE(waitForEvents(2));
    auto first = shown<adsdk::GDTBannerView>("GDTBannerView").at(0);
    auto firstContainer = handle->adView();
    window->addSubview(firstContainer);
    // A second load detaches the old banner and its container at once, before the new answer
    // arrives; the new banner is a different view.
    handle->loadAd();
    EXPECT_FALSE(first->superview());
    EXPECT_FALSE(firstContainer->superview());
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(shown<adsdk::GDTBannerView>("GDTBannerView").size(), 1u);
    EXPECT_NE(shown<adsdk::GDTBannerView>("GDTBannerView")[0], first);
}

TEST_F(AdNetworkPlacement, CancelledPlacementHearsNothingFromItsNetworks) {
    // Every network is scripted to answer after 0.3 s, so the answer arrives only after the cancel
    // below.
    control({{"adnet", "all"}, {"answer", "fill"}, {"delay", "0.3"}});
    start("banner", json::array({src(21)}), true);
    ASSERT_TRUE(MainLoop::runUntil([&] { return asked("/adnet/gdt/banner") > 0; }, 10));
    auto gdt = shown<adsdk::GDTBannerView>("GDTBannerView").at(0);
    handle->cancelAll();
    EXPECT_FALSE(gdt->superview());
    // Waiting 0.8 s, well past the 0.3 s delay, lets the late answer arrive; the screen must still
    // have heard only "list".
    MainLoop::runUntil([] { return false; }, 0.8);
    EXPECT_EQ(screen->events, (std::vector<std::string>{"list"}));
}

// A placement cancelled between its banner's answer and the banner's drawing (the picture already
// at hand, so the drawing follows on the next turn) reports no impression of a banner nobody sees.
TEST_F(AdNetworkPlacement, CancelledPlacementReportsNoImpressionOfTheAnswerItHad) {
    // A first banner brings the network's picture into memory.
    start("banner", json::array({src(21)}), true);
    // The first run only brings the network's picture into memory; its impression is waited for,
    // then everything is cleared.
    ASSERT_TRUE(waitForEvents(2));
    ASSERT_TRUE(waitForTrackers("impression", 1));
    handle->cancelAll();
    MainLoop::drain();
    op->clearRequests();

    start("banner", json::array({src(21)}), true);
    std::shared_ptr<adsdk::GDTBannerView> gdt;
    // Waits for the moment between the banner's answer and its drawing: the banner exists, is no
    // longer loading, and has no creative yet.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            if (!gdt)
                if (auto banners = shown<adsdk::GDTBannerView>("GDTBannerView"); !banners.empty())
                    gdt = banners[0];
            return gdt && !gdt->isLoading() && !gdt->creative();
        },
        20));
    handle->cancelAll();
    // Whatever was posted has run, and every request made has been answered.
    int quiet = 0;
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            quiet = platform::net::HttpRequest::pendingPageRequests() == 0 && !MainLoop::hasPostedWork()
                        ? quiet + 1
                        : 0;
            return quiet >= 10;
        },
        60));
    // The banner stays without a creative and no impression is reported after the cancel.
    EXPECT_FALSE(gdt->creative());
    EXPECT_EQ(trackers("impression"), 0u);
}

TEST_F(AdNetworkPlacement, BaiduClicksTurnTheDevice) {
    control({{"adclick", "ok"}});
    auto& app = ui::Application::sharedApplication();

    // The device orientation starts at 4. The Baidu banner's click is expected to set it to 1, and
    // the Baidu interstitial's click to set it back to 4.
    app.setDeviceOrientation(4);
    start("native_detail", json::array({src(50)}), false);
    ASSERT_TRUE(waitForEvents(2));
    shown<adsdk::BaiduBannerView>("BaiduBannerView").at(0)->click();
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(screen->events.back(), "click");
    EXPECT_EQ(app.deviceOrientation(), 1);
    handle->cancelAll();

    start("chaping", json::array({src(51)}), false);
    ASSERT_TRUE(waitForEvents(2));
    handle->presentInterstitial();
    ASSERT_TRUE(MainLoop::runUntil([&] { return root->presentedViewController() != nullptr; }, 5));
    std::dynamic_pointer_cast<adsdk::AdInterstitialViewController>(root->presentedViewController())->click();
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(screen->events.back(), "click");
    EXPECT_EQ(app.deviceOrientation(), 4);
}

} // namespace
