// The four ad networks against the real demo operator on 127.0.0.1: fill, no fill, delay, clicks
// that open the landing address and ping trackers, and the delivery rule (callbacks on a later
// turn, none after the object was dropped or its delegate cleared).
#include "demo-operator/DemoOperator.h"
#include "platform/adsdk/Baidu.h"
#include "platform/adsdk/GDT.h"
#include "platform/adsdk/Google.h"
#include "platform/adsdk/InMobi.h"
#include "platform/foundation/MainLoop.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "support/TempDir.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::adsdk;
using json = platform::Json;

namespace {

// Every callback of every kind, written down in order.
struct Journal : GDTBannerViewDelegate,
                 GDTInterstitialDelegate,
                 GDTNativeAdDelegate,
                 GoogleBannerViewDelegate,
                 GoogleInterstitialDelegate,
                 InMobiBannerDelegate,
                 InMobiNativeDelegate,
                 BaiduBannerViewDelegate,
                 BaiduNativeDelegate {
    // Callback names in arrival order. waitFor matches a name anywhere in this list, so tests
    // clear it before waiting again for a name that already occurred.
    std::vector<std::string> events;
    // The last delivered native ads, kept so a test can attach, click or display them after the
    // load.
    std::vector<std::shared_ptr<GDTNativeAdData>> gdtAds;
    std::vector<std::shared_ptr<BaiduNativeAdObject>> baiduAds;
    // Code of the most recent failure; with several failures, only the last one is kept.
    int lastError = 0;
    void note(std::string e) { events.push_back(std::move(e)); }
    void fail(std::string e, const AdError& err) {
        lastError = err.code;
        note(std::move(e));
    }

    void bannerViewDidReceived(GDTBannerView&) override { note("gdt.received"); }
    void bannerViewFailToReceived(GDTBannerView&, const AdError& e) override { fail("gdt.failed", e); }
    void bannerViewClicked(GDTBannerView&) override { note("gdt.clicked"); }
    void bannerViewWillClose(GDTBannerView&) override { note("gdt.close"); }

    void interstitialSuccessToLoadAd(GDTInterstitial&) override { note("gdti.loaded"); }
    void interstitialFailToLoadAd(GDTInterstitial&, const AdError& e) override { fail("gdti.failed", e); }
    void interstitialClicked(GDTInterstitial&) override { note("gdti.clicked"); }
    void interstitialWillDismissScreen(GDTInterstitial&) override { note("gdti.willDismiss"); }
    void interstitialDidDismissScreen(GDTInterstitial&) override { note("gdti.dismissed"); }

    void nativeAdSuccessToLoad(GDTNativeAd&, const std::vector<std::shared_ptr<GDTNativeAdData>>& ads) override {
        gdtAds = ads;
        note("gdtn.loaded");
    }
    void nativeAdFailToLoad(GDTNativeAd&, const AdError& e) override { fail("gdtn.failed", e); }
    void nativeAdApplicationWillEnterBackground(GDTNativeAd&) override { note("gdtn.background"); }
    void nativeAdClosed(GDTNativeAd&) override { note("gdtn.closed"); }

    void adViewDidReceiveAd(GoogleBannerView&) override { note("google.received"); }
    void adViewDidFailToReceiveAd(GoogleBannerView&, const AdError& e) override { fail("google.failed", e); }
    void adViewWillPresentScreen(GoogleBannerView&) override { note("google.present"); }
    void adViewWillLeaveApplication(GoogleBannerView&) override { note("google.leave"); }

    void interstitialDidReceiveAd(GoogleInterstitial&) override { note("googlei.loaded"); }
    void interstitialDidFailToReceiveAd(GoogleInterstitial&, const AdError& e) override { fail("googlei.failed", e); }

    void bannerDidFinishLoading(InMobiBanner&) override { note("inmobi.loaded"); }
    void bannerDidFailToLoadWithError(InMobiBanner&, const AdError& e) override { fail("inmobi.failed", e); }
    void bannerDidInteractWithParams(InMobiBanner&, const json&) override { note("inmobi.interact"); }
    void userWillLeaveApplicationFromBanner(InMobiBanner&) override { note("inmobi.leave"); }

    void nativeDidFinishLoading(InMobiNative&) override { note("inmobin.loaded"); }
    void nativeDidFailToLoadWithError(InMobiNative&, const AdError& e) override { fail("inmobin.failed", e); }

    // BaiduBannerView and BaiduNative ask their delegate for these ids. The tests check that they
    // reach the operator as appkey and placeid.
    std::string publisherId() override { return "ccb60059"; }
    std::string apId() override { return "2058656"; }
    void failedDisplayAd(BaiduBannerView&, const AdError& e) override { fail("baidu.failed", e); }
    void didAdImpressed(BaiduBannerView&) override { note("baidu.impressed"); }
    void didAdClicked(BaiduBannerView&) override { note("baidu.clicked"); }
    void nativeAdObjectsSuccessLoad(BaiduNative&, const std::vector<std::shared_ptr<BaiduNativeAdObject>>& ads) override {
        baiduAds = ads;
        note("baidun.loaded");
    }
    void nativeAdsFailLoad(BaiduNative&, const AdError& e) override { fail("baidun.failed", e); }
    void nativeAdClicked(BaiduNative&, BaiduNativeAdView&) override { note("baidun.clicked"); }
    void nativeAdVideoAreaClick(BaiduNative&, BaiduNativeAdView&) override { note("baidun.videoClicked"); }
    void didDismissLandingPage(BaiduNative&, BaiduNativeAdView&) override { note("baidun.dismissed"); }
};

class AdNetworks : public ::testing::Test {
  protected:
    // One operator serves every test in the suite, on free ports from a temporary directory.
    // AdServer::setAddress points the ad classes at its config base.
    static void SetUpTestSuite() {
        dir = new support::TempDir("adsdk-op");
        op = new DemoOperator(DemoOperator::Options::onFreePorts(dir->path()));
        ASSERT_TRUE(op->start());
        AdServer::setAddress(op->configBase());
    }
    static void TearDownTestSuite() {
        // The operator is deleted before the directory it was started in, and the server address
        // is set back to empty.
        delete op;
        delete dir;
        AdServer::setAddress("");
    }
    void SetUp() override {
        // Each test starts from the operator's default scripts and an empty request record. It
        // also resets the shared application, whose opened URLs the tests count, and the
        // InMobiSdk, and gets a new key window whose root controller hosts banners and presents
        // interstitials.
        op->clearRequests();
        control("adnet=reset&adsources=reset&adclick=list");
        ui::Application::sharedApplication().reset();
        InMobiSdk::reset();
        window = ui::View::make<ui::Window>();
        window->makeKeyAndVisible();
        root = ui::ViewController::make();
        window->setRootViewController(root);
    }
    void TearDown() override { MainLoop::drain(); }

    // Splits a form at '&' and each pair at its first '=', so
    // "adnet=all&answer=nofill&kind=banner" gives three entries. Values are not URL-decoded, and a
    // repeated key keeps its last value. The form goes straight to the operator's adNetworks
    // object rather than over HTTP, and a rejected form fails the test with the operator's error
    // text.
    static void control(const std::string& form) {
        std::map<std::string, std::string> params;
        for (size_t start = 0; start < form.size();) {
            size_t end = form.find('&', start);
            if (end == std::string::npos) end = form.size();
            const std::string pair = form.substr(start, end - start);
            params[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
            start = end + 1;
        }
        bool handled = false;
        std::string error;
        ASSERT_TRUE(op->adNetworks().control(params, handled, error)) << error;
    }
    // Runs the main loop until the named event appears in the journal or the timeout passes, and
    // returns whether it appeared.
    bool waitFor(const std::string& event, double seconds = 10) {
        return MainLoop::runUntil(
            [&] { return std::find(j.events.begin(), j.events.end(), event) != j.events.end(); }, seconds);
    }
    // Tracker pings that reached the operator with `e` = kind.
    std::size_t trackers(const std::string& kind) {
        // Counts the recorded requests to /adnet/track whose e parameter equals kind.
        std::size_t n = 0;
        for (const auto& r : op->requestsTo("/adnet/track"))
            if (r.param("e") == kind) ++n;
        return n;
    }
    // Waits for at least n pings. Tests that need exactly n check trackers() again after the wait.
    bool waitForTrackers(const std::string& kind, std::size_t n) {
        return MainLoop::runUntil([&] { return trackers(kind) >= n; }, 10);
    }
    const std::vector<std::string>& opened() { return ui::Application::sharedApplication().openedURLs(); }

    static support::TempDir* dir;
    static DemoOperator* op;
    Journal j;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
};
support::TempDir* AdNetworks::dir = nullptr;
DemoOperator* AdNetworks::op = nullptr;

TEST_F(AdNetworks, BannerFillsDrawsCountsTheImpressionAndATapLeavesTheApp) {
    auto banner = GDTBannerView::make({0, 0, 320, 50}, "1105344611", "9079537221");
    banner->setDelegate(&j);
    banner->setShowCloseBtn(false);
    root->view().addSubview(banner);
    banner->loadAdAndShow();
    EXPECT_TRUE(j.events.empty()); // never inside the call
    ASSERT_TRUE(waitFor("gdt.received"));
    ASSERT_TRUE(banner->creative());
    // The filled banner holds exactly one image view, and that view has a picture.
    auto pictures = banner->findAll([](const ui::View& v) { return v.className() == "ImageView"; });
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(std::static_pointer_cast<ui::ImageView>(pictures[0])->image());
    EXPECT_TRUE(waitForTrackers("impression", 1));
    // The single banner request carries the app key and placement id given to make.
    auto asked = op->requestsTo("/adnet/gdt/banner");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].param("appkey"), "1105344611");
    EXPECT_EQ(asked[0].param("placeid"), "9079537221");

    ui::tapView(*banner);
    // The tap opens nothing at once. The click callback arrives on a later turn, with one URL
    // opened: the creative's landing address.
    EXPECT_TRUE(opened().empty());
    ASSERT_TRUE(waitFor("gdt.clicked"));
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], banner->creative()->landing);
    EXPECT_NE(opened()[0].find("/ads/landing.html?net=gdt&kind=banner"), std::string::npos);
    EXPECT_TRUE(waitForTrackers("click", 1));
}

TEST_F(AdNetworks, EachNetworkReportsNoFillAndItsOwnClickCallbacks) {
    // Every network answers banners with no fill. InMobiSdk is initialised first because,
    // uninitialised, it fails without asking the operator.
    control("adnet=all&answer=nofill&kind=banner");
    InMobiSdk::initWithAccountID("4028cb8b2c3a0b45012c3a0b45d30001");
    auto gdt = GDTBannerView::make({0, 0, 320, 50}, "k", "1");
    auto google = GoogleBannerView::make(GoogleAdSize::smartBannerPortrait());
    auto inmobi = InMobiBanner::make({0, 0, 320, 50}, 1447912324512);
    auto baidu = BaiduBannerView::make({0, 0, 320, 50});
    gdt->setDelegate(&j);
    google->setDelegate(&j);
    inmobi->setDelegate(&j);
    baidu->setDelegate(&j);
    gdt->loadAdAndShow();
    google->setAdUnitID("ca-app-pub-0000000000000000/0000000015");
    google->loadRequest();
    inmobi->load();
    baidu->setAdUnitTag("2058650");
    baidu->start();
    for (const char* e : {"gdt.failed", "google.failed", "inmobi.failed", "baidu.failed"})
        ASSERT_TRUE(waitFor(e)) << e;
    // All four networks were scripted to answer no fill; lastError holds the code of whichever
    // failure came last.
    EXPECT_EQ(j.lastError, AdError::NoFill);
    EXPECT_EQ(op->requestsTo("/adnet/baidu/banner").at(0).param("appkey"), "ccb60059"); // asked of the delegate

    // Filled, each network words a tap its own way.
    control("adnet=reset");
    // The GDT banner is not reloaded, so only three load events come before the clicks.
    j.events.clear();
    google->loadRequest();
    inmobi->load();
    baidu->start();
    for (const char* e : {"google.received", "inmobi.loaded", "baidu.impressed"})
        ASSERT_TRUE(waitFor(e)) << e;
    google->click();
    inmobi->click();
    baidu->click();
    ASSERT_TRUE(waitFor("baidu.clicked"));
    // The first three events are the three load events, in whatever order they came. The rest are
    // the click callbacks in click order: two per network, except one for the Baidu banner.
    std::vector<std::string> clicks(j.events.begin() + 3, j.events.end());
    EXPECT_EQ(clicks, (std::vector<std::string>{"google.present", "google.leave", "inmobi.interact", "inmobi.leave",
                                                "baidu.clicked"}));
    // Each of the three clicks opened one URL.
    EXPECT_EQ(opened().size(), 3u);
}

TEST_F(AdNetworks, InMobiLoadsNothingBeforeItsSdkIsInitialised) {
    auto native = InMobiNative::make(1447912324560);
    native->setDelegate(&j);
    // The failure comes on a later turn, carries NotInitialised, and no request is sent.
    native->load();
    EXPECT_TRUE(j.events.empty());
    ASSERT_TRUE(waitFor("inmobin.failed"));
    EXPECT_EQ(j.lastError, AdError::NotInitialised);
    EXPECT_TRUE(op->requestsTo("/adnet/inmobi/native").empty());

    // A second initialisation does not replace the first account id.
    InMobiSdk::initWithAccountID("first");
    InMobiSdk::initWithAccountID("second");
    EXPECT_EQ(InMobiSdk::accountID(), "first");
}

TEST_F(AdNetworks, NothingArrivesAfterTheObjectIsDroppedOrItsDelegateCleared) {
    // GDT answers after 0.3 seconds and the witness after 1 second. Once the witness has answered,
    // any GDT callback would already have been delivered.
    control("adnet=gdt&answer=fill&delay=0.3");
    auto dropped = GDTInterstitial::make("k", "1");
    auto cleared = GDTBannerView::make({0, 0, 320, 50}, "k", "2");
    Journal other;
    auto witness = GoogleInterstitial::make("w"); // answers after the two GDT loads
    dropped->setDelegate(&j);
    cleared->setDelegate(&j);
    witness->setDelegate(&other);
    dropped->loadAd();
    cleared->loadAdAndShow();
    // The interstitial is destroyed and the banner's delegate cleared while both requests are
    // still pending.
    dropped.reset();
    cleared->setDelegate(nullptr);
    control("adnet=google&answer=fill&delay=1");
    witness->loadRequest();
    // The witness reports to a separate journal, so this wait does not depend on j.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !other.events.empty(); }, 10));
    MainLoop::drain();
    EXPECT_TRUE(j.events.empty());

    // A delegate destroyed without clearing itself is not called either.
    auto banner = GDTBannerView::make({0, 0, 320, 50}, "k", "3");
    // This Journal is destroyed without being cleared from the banner. Once the witness answers,
    // the banner's delegate reads as null.
    auto gone = std::make_unique<Journal>();
    banner->setDelegate(gone.get());
    banner->loadAdAndShow();
    gone.reset();
    witness->loadRequest();
    // Clearing after loadRequest works because the witness never reports inside the call.
    other.events.clear();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !other.events.empty(); }, 10));
    EXPECT_EQ(banner->delegate(), nullptr);
}

TEST_F(AdNetworks, InterstitialPresentsFullScreenAndClosesWithItsControl) {
    auto ad = GDTInterstitial::make("1105344611", "8575134060");
    ad->setDelegate(&j);
    // Presenting before any load fails.
    EXPECT_FALSE(ad->presentFromRootViewController(*root)); // nothing loaded yet
    ad->loadAd();
    ASSERT_TRUE(waitFor("gdti.loaded"));
    ASSERT_TRUE(ad->isReady());
    ASSERT_TRUE(ad->presentFromRootViewController(*root));
    // A loaded interstitial can be presented once; presenting consumes it.
    EXPECT_FALSE(ad->isReady()); // shown once
    auto screen = ad->presentedScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(root->presentedViewController(), screen);
    EXPECT_TRUE(waitForTrackers("impression", 1));

    // The picture and the close control are found by identifier in the presented screen's view
    // tree.
    auto picture = screen->view().findAll([](const ui::View& v) { return v.identifier() == "ad.interstitial.picture"; });
    ASSERT_EQ(picture.size(), 1u);
    ui::tapView(*picture[0]);
    ASSERT_TRUE(waitFor("gdti.clicked"));
    EXPECT_EQ(opened().size(), 1u);
    EXPECT_TRUE(waitForTrackers("click", 1));

    auto close = screen->view().findAll([](const ui::View& v) { return v.identifier() == "ad.interstitial.close"; });
    ASSERT_EQ(close.size(), 1u);
    ui::tapView(*close[0]);
    ASSERT_TRUE(waitFor("gdti.dismissed"));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Closing ends with the will-dismiss callback and then the did-dismiss callback, and the root
    // then presents nothing.
    std::vector<std::string> tail(j.events.end() - 2, j.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"gdti.willDismiss", "gdti.dismissed"}));
}

TEST_F(AdNetworks, DelayedCreativeArrivesLate) {
    // times=1 applies the scripted half-second delay to a single answer.
    control("adnet=google&answer=fill&kind=interstitial&delay=0.5&times=1");
    auto ad = GoogleInterstitial::make("ca-app-pub-0000000000000000/0000000027");
    ad->setDelegate(&j);
    const auto start = std::chrono::steady_clock::now();
    ad->loadRequest();
    ASSERT_TRUE(waitFor("googlei.loaded"));
    // The time measured on steady_clock from the request to the callback is at least the scripted
    // delay.
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
}

TEST_F(AdNetworks, GdtNativeGivesCountAdsCountsEachImpressionOnceAndClosesAfterAClick) {
    auto loader = GDTNativeAd::make("1105344611", "5030722633");
    loader->setDelegate(&j);
    // Asking for 3 native ads gives 3. The first one must carry a title, desc, icon and img.
    loader->loadAd(3);
    ASSERT_TRUE(waitFor("gdtn.loaded"));
    ASSERT_EQ(j.gdtAds.size(), 3u);
    const json& p = j.gdtAds[0]->properties();
    for (const char* key : {"title", "desc", "icon", "img"})
        EXPECT_FALSE(p.value(key, "").empty()) << key;
    auto view = ui::View::make<ui::View>();
    // Attaching the same ad to the same view twice must still count one impression, which is
    // checked after the waits below.
    loader->attachAd(*j.gdtAds[0], *view);
    loader->attachAd(*j.gdtAds[0], *view);
    // clickAd reports entering background and then closed, in that order, and opens one URL.
    loader->clickAd(*j.gdtAds[0]);
    ASSERT_TRUE(waitFor("gdtn.closed"));
    EXPECT_EQ(j.events, (std::vector<std::string>{"gdtn.loaded", "gdtn.background", "gdtn.closed"}));
    EXPECT_EQ(opened().size(), 1u);
    // Waiting for at least one ping and then checking for exactly one also catches a second
    // impression that has already arrived.
    ASSERT_TRUE(waitForTrackers("click", 1));
    ASSERT_TRUE(waitForTrackers("impression", 1));
    EXPECT_EQ(trackers("impression"), 1u);

    loader->loadAd(0); // at least one
    j.events.clear();
    ASSERT_TRUE(waitFor("gdtn.loaded"));
    EXPECT_EQ(j.gdtAds.size(), 1u);
}

TEST_F(AdNetworks, InMobiNativeContentCarriesPictureAndLandingAndBadContentStillArrives) {
    InMobiSdk::initWithAccountID("4028cb8b2c3a0b45012c3a0b45d30001");
    auto native = InMobiNative::make(1447912324560);
    native->setDelegate(&j);
    native->load();
    ASSERT_TRUE(waitFor("inmobin.loaded"));
    // adContent is a JSON string holding the picture address under screenshots.url and the landing
    // address under landingURL.
    json content = json::parse(native->adContent());
    EXPECT_NE(content["screenshots"]["url"].get<std::string>().find("/adnet/art/inmobi-native.png"), std::string::npos);
    EXPECT_NE(content["landingURL"].get<std::string>().find("/ads/landing.html"), std::string::npos);
    auto view = ui::View::make<ui::View>();
    // bind links the native ad to a view, boundView reads that link back, and unbind by view
    // clears it.
    InMobiSdk::bind(*native, *view);
    EXPECT_EQ(InMobiSdk::boundView(*native), view.get());
    InMobiSdk::unbind(*view);
    EXPECT_EQ(InMobiSdk::boundView(*native), nullptr);
    native->reportAdClick();
    EXPECT_TRUE(waitForTrackers("click", 1));
    ASSERT_TRUE(waitForTrackers("impression", 1));
    EXPECT_EQ(trackers("impression"), 1u);

    // Content that is no JSON is the application's to reject: it arrives as it is.
    control("adnet=inmobi&answer=bad-content");
    j.events.clear();
    native->load();
    ASSERT_TRUE(waitFor("inmobin.loaded"));
    // Parsing without exceptions gives a discarded value for text that is not JSON, which shows
    // the raw content was passed through unchanged.
    EXPECT_TRUE(json::parse(native->adContent(), nullptr, false).is_discarded());
}

TEST_F(AdNetworks, BaiduNativeMaterialTypeExpiryAndItsViewsClick) {
    // Only the first answer is an expired creative of material type 1; the next request gets the
    // default fill.
    control("adnet=baidu&answer=expired&material=1&kind=native&times=1");
    auto loader = BaiduNative::make();
    loader->setDelegate(&j);
    loader->requestNativeAds();
    ASSERT_TRUE(waitFor("baidun.loaded"));
    ASSERT_EQ(j.baiduAds.size(), 1u);
    EXPECT_TRUE(j.baiduAds[0]->isExpired());
    EXPECT_EQ(j.baiduAds[0]->materialType(), 1);
    // The native request carries apId() as placeid.
    EXPECT_EQ(op->requestsTo("/adnet/baidu/native").at(0).param("placeid"), "2058656");

    j.events.clear();
    loader->requestNativeAds();
    ASSERT_TRUE(waitFor("baidun.loaded"));
    auto object = j.baiduAds.at(0);
    EXPECT_FALSE(object->isExpired());
    EXPECT_EQ(object->materialType(), 0);
    auto title = ui::View::make<ui::Label>();
    auto picture = ui::View::make<ui::ImageView>();
    // The ad view gets a title label and a picture view, with the other two slots null.
    auto view = BaiduNativeAdView::make({0, 0, 320, 214}, title, nullptr, nullptr, picture);
    root->view().addSubview(view);
    // The outer optional says whether the completion ran, and the inner one holds its error. It
    // stays empty right after the call because display finishes on a later turn.
    std::optional<std::optional<AdError>> shown;
    view->loadAndDisplayNativeAdWithObject(object, [&](std::optional<AdError> e) { shown = e; });
    EXPECT_FALSE(shown);
    ASSERT_TRUE(MainLoop::runUntil([&] { return shown.has_value(); }, 10));
    EXPECT_FALSE(*shown);
    EXPECT_EQ(title->text(), object->title());
    EXPECT_TRUE(picture->image());
    // Two trackImpression calls count as one impression, as the tracker checks below show.
    view->trackImpression();
    view->trackImpression();
    ui::tapView(*view);
    ASSERT_TRUE(waitFor("baidun.dismissed"));
    EXPECT_EQ(j.events, (std::vector<std::string>{"baidun.loaded", "baidun.clicked", "baidun.dismissed"}));
    EXPECT_EQ(opened().size(), 1u);
    ASSERT_TRUE(waitForTrackers("click", 1));
    ASSERT_TRUE(waitForTrackers("impression", 1));
    EXPECT_EQ(trackers("impression"), 1u);

    // A video creative's tap lands on its video area, and is reported so.
    control("adnet=baidu&answer=fill&material=1&kind=native&times=1");
    j.events.clear();
    loader->requestNativeAds();
    ASSERT_TRUE(waitFor("baidun.loaded"));
    auto video = BaiduNativeAdView::make({0, 0, 320, 214}, nullptr, nullptr, nullptr, nullptr);
    // A material type 1 fill shown in a view with no subviews reports a click() as videoClicked
    // rather than clicked.
    video->loadAndDisplayNativeAdWithObject(j.baiduAds.at(0));
    video->click();
    ASSERT_TRUE(waitFor("baidun.dismissed"));
    EXPECT_EQ(j.events,
              (std::vector<std::string>{"baidun.loaded", "baidun.videoClicked", "baidun.dismissed"}));

    // Once its loader is gone, a tap still opens the ad but tells nobody.
    loader.reset();
    j.events.clear();
    // The wait is for the third URL opened. Draining the loop afterwards gives any late callback a
    // chance to land in j.events.
    view->click();
    MainLoop::runUntil([&] { return opened().size() == 3; }, 5);
    MainLoop::drain();
    EXPECT_TRUE(j.events.empty());
}

TEST(AdCreativeReply, HostileOrEmptyAnswersAreFailures) {
    struct Case {
        std::string body;
        int code;
    };
    // Each body must parse to no ads and set the given code. Malformed, wrong-shaped, over-nested
    // or oversized replies give BadReply, an empty ad list gives NoFill, and a refusal passes its
    // own code through.
    const std::vector<Case> cases{
        {"", AdError::BadReply},
        {"[]", AdError::BadReply},
        {R"({"ads":[{"img":"x"}]})", AdError::BadReply},
        {R"({"fill":true,"ads":[]})", AdError::NoFill},
        {R"({"fill":true,"ads":"x"})", AdError::BadReply},
        {R"({"fill":false,"code":7,"message":"m"})", 7},
        {std::string(100, '[') + std::string(100, ']'), AdError::BadReply},
        {R"({"fill":true,"ads":[{"img":")" + std::string(CreativeRequest::kMaxBodyBytes, 'a') + "\"}]}",
         AdError::BadReply},
    };
    for (const auto& c : cases) {
        AdError e;
        EXPECT_TRUE(CreativeRequest::parse(c.body, e).empty()) << c.body.substr(0, 40);
        EXPECT_EQ(e.code, c.code) << c.body.substr(0, 40);
    }
    AdError e;
    // Builds a JSON array of twelve tracker addresses.
    std::string trackers = "[";
    for (int i = 0; i < 12; ++i)
        trackers += std::string(i ? "," : "") + "\"http://t/" + std::to_string(i) + "\"";
    std::string many = R"({"fill":true,"ads":[)";
    // Fifty ads, each with a negative material_type and the twelve impression trackers.
    for (int i = 0; i < 50; ++i)
        many += std::string(i ? "," : "") + R"({"title":"t","material_type":-3,"impression":)" + trackers + "]}";
    auto ads = CreativeRequest::parse(many + "]}", e);
    // The list is cut to kMaxAds, a negative material type becomes 0, and the impression trackers
    // are cut to 8.
    EXPECT_EQ(ads.size(), CreativeRequest::kMaxAds);
    EXPECT_EQ(ads[0].materialType, 0);
    EXPECT_EQ(ads[0].impressionTrackers.size(), 8u);

    // The file and javascript addresses become empty and the ftp click tracker is dropped, while
    // the https icon and the http tracker stay.
    ads = CreativeRequest::parse(
        R"({"fill":true,"ads":[{"img":"file:///etc/passwd","landing":"javascript:x","icon":"https://i/p.png",)"
        R"("click":["ftp://x","http://t/c"]}]})",
        e);
    ASSERT_EQ(ads.size(), 1u);
    EXPECT_EQ(ads[0].img, "");
    EXPECT_EQ(ads[0].landing, "");
    EXPECT_EQ(ads[0].icon, "https://i/p.png");
    EXPECT_EQ(ads[0].clickTrackers, std::vector<std::string>{"http://t/c"});
}

} // namespace

namespace {

// What the operator's scripts answer, deciphered, over real HTTP.
class OperatorAds : public AdNetworks {
  protected:
    // Sends a GET and blocks until the answer is in.
    std::shared_ptr<net::HttpRequest> get(const std::string& url) {
        auto r = net::HttpRequest::create(url);
        r->startSynchronous();
        return r;
    }
    json data(const std::shared_ptr<net::HttpRequest>& r) {
        // op->open unpacks the operator's envelope, and the payload is its data member. A body
        // that does not open gives a null JSON value.
        auto envelope = op->open(r->responseData());
        return envelope ? json((*envelope)["data"]) : json();
    }
    // Fetches the ad source list for placement t and position p, and returns the source ids in the
    // order served.
    std::vector<int> ids(const std::string& t, const std::string& p) {
        json list = data(get(op->configBase() + "adv_config_v3.php?id=U&t=" + t + "&p=" + p + "&devicetype=0"));
        std::vector<int> out;
        for (const auto& s : list)
            out.push_back(s["id"].get<int>());
        return out;
    }
};

TEST_F(OperatorAds, SourceListsPerPlacementScriptedAtRunTime) {
    struct Case {
        const char *t, *p;
        std::vector<int> ids;
    };
    // The banner placement serves a different order for position 4 and position 3, and an unknown
    // placement gets an empty list.
    for (const Case& c : std::vector<Case>{{"native_index_below", "0", {33, 56}},
                                           {"native_detail", "0", {35, 58}},
                                           {"banner", "4", {21, 5, 50, 12}},
                                           {"banner", "3", {5, 21, 50, 12}},
                                           {"vod_switch", "0", {46, 38}},
                                           {"nothing", "0", {}}})
        EXPECT_EQ(ids(c.t, c.p), c.ids) << c.t << " " << c.p;
    // The vod_switch entry is flagged native, and its click_close flag is set.
    json overlay = data(get(op->configBase() + "adv_config_v3.php?t=vod_switch&p=0"))[0];
    EXPECT_EQ(overlay["native"], 1);
    EXPECT_EQ(overlay["click_close"], 1);

    // A control request over HTTP replaces only banner position 4's list; position 3 keeps its
    // default. SetUp's adsources=reset restores both for the next test.
    EXPECT_EQ(get(op->configBase() + "__control?adsources=banner&p=4&ids=12,5")->responseStatusCode(), 200);
    EXPECT_EQ(ids("banner", "4"), (std::vector<int>{12, 5}));
    EXPECT_EQ(ids("banner", "3"), (std::vector<int>{5, 21, 50, 12}));
    // An empty ids list with no p leaves position 4 with no sources.
    EXPECT_EQ(get(op->configBase() + "__control?adsources=banner&ids=")->responseStatusCode(), 200);
    EXPECT_TRUE(ids("banner", "4").empty());
    // An unknown network, an unknown answer, a non-numeric delay or id, a list value it rejects,
    // and an unknown click mode each get status 400.
    for (const char* bad : {"adnet=nope", "adnet=gdt&answer=maybe", "adnet=gdt&delay=x", "adsources=banner&ids=1,x",
                            "adsources=banner&list=%7B%7D", "adclick=later"})
        EXPECT_EQ(get(op->configBase() + "__control?" + bad)->responseStatusCode(), 400) << bad;
}

TEST_F(OperatorAds, ClickReportIsRecordedAndAnswersAsScripted) {
    // Posts a click report for source 21 to the backend and returns the unpacked data.
    auto post = [&] {
        auto r = net::HttpRequest::create(op->backendBase() + "ad_clicked_pelodrin.php");
        r->setPostValue("i", "21");
        r->setPostValue("v", "1.0");
        r->setPostValue("d", "UUID");
        r->startSynchronous();
        return data(r);
    };
    json list = post();
    ASSERT_TRUE(list.is_array());
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0]["id"], 21); // the list of the placement that holds source 21
    // The operator records the posted form fields, and the test reads them back.
    auto recorded = op->requestsTo("ad_clicked_pelodrin.php");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].form.at("i"), "21");
    EXPECT_EQ(recorded[0].form.at("d"), "UUID");
    // adclick=empty makes the answer an empty array, and adclick=ok makes it the string "ok".
    // SetUp's adclick=list restores the list answer for the next test.
    control("adclick=empty");
    EXPECT_EQ(post(), json::array());
    control("adclick=ok");
    EXPECT_EQ(post(), "ok");
}

} // namespace
