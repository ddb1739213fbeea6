// The handler's side of the four ad networks: what each loader asks of its network, and how each
// network callback becomes one of the handler's events.
#include "ads/AdHandle.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "core/JsonReader.h"
#include "platform/adsdk/Baidu.h"
#include "platform/adsdk/GDT.h"
#include "platform/adsdk/Google.h"
#include "platform/adsdk/InMobi.h"
#include "platform/foundation/MainLoop.h"
#include "platform/ui/Application.h"

using namespace platform::adsdk;
using platform::ui::Rect;
using NetError = platform::adsdk::AdError;

namespace {

// Baidu clicks turn the device: a banner back to portrait, an interstitial to landscape.
constexpr int kOrientationPortrait = 1;
constexpr int kOrientationLandscapeRight = 4;

// InMobi placement ids are the text's leading decimal integer; anything else reads as 0.
std::int64_t placementNumber(const std::string& text) {
    // Only leading spaces are skipped. from_chars takes a leading minus but no plus, and it leaves
    // value at 0 when no digit is found or the number is beyond int64. Examples: " 42x" gives 42,
    // "+42" gives 0 and "abc" gives 0.
    std::int64_t value = 0;
    const char* begin = text.data();
    while (begin != text.data() + text.size() && *begin == ' ')
        ++begin;
    std::from_chars(begin, text.data() + text.size(), value);
    return value;
}

// The GDT, InMobi and Baidu banners use this frame: the full upright screen width at the origin,
// with the handler's banner height.
Rect bannerFrame() {
    return Rect(0, 0, platform::ui::Screen::mainScreen().uprightWidth(), AdHandle::bannerHeight());
}

} // namespace

// One object acts as the delegate of every network object and turns each callback into a call on
// h. It holds at most one object per network and ad format, and every loader retires the previous
// object before making the next.
struct AdHandle::Networks : GDTBannerViewDelegate,
                            GDTInterstitialDelegate,
                            GDTNativeAdDelegate,
                            GoogleBannerViewDelegate,
                            GoogleInterstitialDelegate,
                            InMobiBannerDelegate,
                            InMobiInterstitialDelegate,
                            InMobiNativeDelegate,
                            BaiduBannerViewDelegate,
                            BaiduInterstitialDelegate,
                            BaiduNativeDelegate {
    explicit Networks(AdHandle& handle) : h(handle) {}

    AdHandle& h; // the owner: the networks die with it
    std::shared_ptr<GDTBannerView> gdtBanner;
    std::shared_ptr<GoogleBannerView> googleBanner;
    std::shared_ptr<InMobiBanner> imBanner;
    std::shared_ptr<BaiduBannerView> baiduBanner;
    // Records which network's interstitial presentInterstitial should show. Each interstitial
    // loader overwrites it, so the most recent load wins, and retireAll sets it back to None.
    enum class Network { None, GDT, Google, InMobi, Baidu } interstitialVC = Network::None;
    std::shared_ptr<GDTInterstitial> gdtInterstitial;
    std::shared_ptr<GoogleInterstitial> googleInterstitial;
    std::shared_ptr<InMobiInterstitial> imInterstitial;
    std::shared_ptr<BaiduInterstitial> baiduInterstitial;
    std::shared_ptr<GDTNativeAd> gdtNative;
    std::shared_ptr<InMobiNative> imNative;
    std::shared_ptr<BaiduNative> baiduNative;

    // Both keys read as an empty string when there is no current config or the config lacks the
    // value.
    std::string appkey() const { return h.currentAdConfig_ ? h.currentAdConfig_->appkey().value_or("") : ""; }
    std::string placeid() const {
        return h.currentAdConfig_ ? h.currentAdConfig_->placeid().value_or("") : "";
    }

    // A network object is dropped while its own callback may still be running: it stays alive
    // (silenced, out of the view tree) until the main queue's next turn. A banner stops at once:
    // a drawing it had posted would otherwise still count an impression.
    template <class T> static void retire(std::shared_ptr<T>& object) {
        // Retiring an empty slot does nothing, so loaders and retireAll may call this on any slot.
        if (!object) return;
        if constexpr (std::is_base_of_v<platform::ui::View, T>) object->removeFromSuperview();
        if constexpr (std::is_base_of_v<platform::adsdk::AdBannerView, T>) object->stopLoading();
        // The delegate is cleared before the release is deferred, so a callback that arrives late
        // reaches no handler.
        object->setDelegate(nullptr);
        // The lambda takes the only reference held here. The object lives on until the main queue
        // runs the lambda and destroys it. After the move, object is already empty.
        platform::dispatch::async([kept = std::move(object)] {});
        object.reset();
    }
    void retireAll() {
        // The GDT banner's presenting view controller is cleared before it is retired.
        if (gdtBanner) gdtBanner->setCurrentViewController(nullptr);
        retire(gdtBanner);
        retire(googleBanner);
        retire(imBanner);
        retire(baiduBanner);
        // Cleared before the interstitials go, so presentInterstitial has nothing to show
        // afterwards.
        interstitialVC = Network::None;
        retire(gdtInterstitial);
        retire(googleInterstitial);
        retire(imInterstitial);
        retire(baiduInterstitial);
        retire(gdtNative);
        retire(imNative);
        retire(baiduNative);
    }

    // --- GDT
    void bannerViewDidReceived(GDTBannerView&) override { h.adLoaded(Kind::Banner); }
    void bannerViewFailToReceived(GDTBannerView&, const NetError&) override { h.adFailed(Kind::Banner); }
    void bannerViewClicked(GDTBannerView&) override { h.adClicked(); }
    // For the GDT banner, both a click and the banner closing reach the handler as adClicked.
    void bannerViewWillClose(GDTBannerView&) override { h.adClicked(); }
    void interstitialSuccessToLoadAd(GDTInterstitial&) override { h.adLoaded(Kind::Interstitial); }
    void interstitialFailToLoadAd(GDTInterstitial&, const NetError&) override {
        h.adFailed(Kind::Interstitial);
    }
    void interstitialClicked(GDTInterstitial&) override { h.adClicked(); }
    void interstitialDidDismissScreen(GDTInterstitial&) override { h.adDismissed(); }
    void nativeAdSuccessToLoad(GDTNativeAd&,
                               const std::vector<std::shared_ptr<GDTNativeAdData>>& ads) override {
        // The handler gets the slot's gdtNative, not the callback's parameter, together with the
        // ad list wrapped for it.
        h.nativeAdLoaded(gdtNative, GDTNativeAdList(ads));
    }
    void nativeAdFailToLoad(GDTNativeAd&, const NetError& error) override {
        std::fprintf(stderr, "%s\n", error.description.c_str());
        h.adFailed(Kind::Native);
    }
    void nativeAdWillPresentScreen(GDTNativeAd&) override {
        // Presenting a screen and leaving for the background are only logged here. The handler
        // hears nothing of them.
        std::fprintf(stderr, "nativeAdWillPresentScreen\n");
    }
    void nativeAdApplicationWillEnterBackground(GDTNativeAd&) override {
        std::fprintf(stderr, "nativeAdApplicationWillEnterBackground\n");
    }
    void nativeAdClosed(GDTNativeAd&) override { h.nativeAdClosed(); }

    // --- Google
    void adViewDidReceiveAd(GoogleBannerView&) override { h.adLoaded(Kind::Banner); }
    void adViewDidFailToReceiveAd(GoogleBannerView&, const NetError&) override { h.adFailed(Kind::Banner); }
    void adViewWillPresentScreen(GoogleBannerView&) override { h.adClicked(); }
    void adViewWillLeaveApplication(GoogleBannerView&) override { h.adClicked(); }
    void interstitialDidReceiveAd(GoogleInterstitial&) override { h.adLoaded(Kind::Interstitial); }
    void interstitialDidFailToReceiveAd(GoogleInterstitial&, const NetError&) override {
        h.adFailed(Kind::Interstitial);
    }
    void interstitialWillLeaveApplication(GoogleInterstitial&) override { h.adClicked(); }
    void interstitialWillDismissScreen(GoogleInterstitial&) override { h.adDismissed(); }

    // --- InMobi
    void bannerDidFinishLoading(InMobiBanner&) override { h.adLoaded(Kind::Banner); }
    void bannerDidFailToLoadWithError(InMobiBanner&, const NetError&) override { h.adFailed(Kind::Banner); }
    void bannerDidInteractWithParams(InMobiBanner&, const platform::Json&) override { h.adClicked(); }
    void userWillLeaveApplicationFromBanner(InMobiBanner&) override { h.adClicked(); }
    void interstitialDidFinishLoading(InMobiInterstitial&) override { h.adLoaded(Kind::Interstitial); }
    void interstitialDidFailToLoadWithError(InMobiInterstitial&, const NetError&) override {
        h.adFailed(Kind::Interstitial);
    }
    void interstitialDidInteractWithParams(InMobiInterstitial&, const platform::Json&) override {
        h.adClicked();
    }
    void interstitialWillDismiss(InMobiInterstitial&) override { h.adDismissed(); }
    // The InMobi native ad's content arrives as text, and inMobiNativeLoaded parses it and decides
    // between failure, the native path and the native banner.
    void nativeDidFinishLoading(InMobiNative& native) override { h.inMobiNativeLoaded(native.adContent()); }
    void nativeDidFailToLoadWithError(InMobiNative&, const NetError&) override { h.adFailed(Kind::Native); }
    // Leaving the app from an InMobi native ad reaches the handler as nativeAdClosed, not as a
    // click.
    void userWillLeaveApplicationFromNative(InMobiNative&) override { h.nativeAdClosed(); }

    // --- Baidu
    std::string publisherId() override { return appkey(); }
    std::string apId() override { return placeid(); }
    bool enableLocation() override { return false; }
    void failedDisplayAd(BaiduBannerView&, const NetError&) override { h.adFailed(Kind::Banner); }
    // A Baidu banner reports loaded when its impression happens. No other Baidu banner callback
    // here calls adLoaded.
    void didAdImpressed(BaiduBannerView&) override { h.adLoaded(Kind::Banner); }
    void didAdClicked(BaiduBannerView&) override {
        // The orientation is set before the handler hears of the click. A Baidu interstitial click
        // sets landscape in the same way.
        platform::ui::Application::sharedApplication().setDeviceOrientation(kOrientationPortrait);
        h.adClicked();
    }
    void interstitialSuccessToLoadAd(BaiduInterstitial&) override { h.adLoaded(Kind::Interstitial); }
    void interstitialFailToLoadAd(BaiduInterstitial&, const NetError&) override {
        h.adFailed(Kind::Interstitial);
    }
    void interstitialDidAdClicked(BaiduInterstitial&) override {
        platform::ui::Application::sharedApplication().setDeviceOrientation(kOrientationLandscapeRight);
        h.adClicked();
    }
    void interstitialDidDismissScreen(BaiduInterstitial&) override { h.adDismissed(); }
    void nativeAdObjectsSuccessLoad(BaiduNative&,
                                    const std::vector<std::shared_ptr<BaiduNativeAdObject>>& ads) override {
        h.nativeAdLoaded(baiduNative, BaiduNativeAdList(ads));
    }
    void nativeAdsFailLoad(BaiduNative&, const NetError&) override { h.adFailed(Kind::Native); }
    void nativeAdClicked(BaiduNative&, BaiduNativeAdView&) override { h.adClicked(); }
    void nativeAdVideoAreaClick(BaiduNative&, BaiduNativeAdView&) override { h.adClicked(); }
    void didDismissLandingPage(BaiduNative&, BaiduNativeAdView&) override { h.nativeAdClosed(); }
};

// Networks only stores the reference to *this, so building it during construction is enough.
AdHandle::AdHandle(std::string adType, unsigned long position)
    : networks_(std::make_unique<Networks>(*this)), position_(position), adType_(std::move(adType)) {}

AdHandle::~AdHandle() {
    // networks_ is destroyed after this body runs, so every network object drops its delegate
    // pointer while Networks still exists.
    networks_->retireAll();
}

// --- banners

void AdHandle::loadGDTBanner() {
    // createAdView runs first because the new banner is added to currentAdView_ at the end.
    createAdView();
    auto& n = *networks_;
    Networks::retire(n.gdtBanner);
    n.gdtBanner = GDTBannerView::make(bannerFrame(), n.appkey(), n.placeid());
    // The delegate is set before the load starts, so every callback of this load reaches the
    // handler.
    n.gdtBanner->setDelegate(&n);
    n.gdtBanner->setCurrentViewController(rootViewController());
    n.gdtBanner->setShowCloseBtn(false);
    n.gdtBanner->setIsGpsOn(false);
    n.gdtBanner->loadAdAndShow();
    currentAdView_->addSubview(n.gdtBanner);
}

void AdHandle::loadGoogleBanner() {
    createAdView();
    auto& n = *networks_;
    Networks::retire(n.googleBanner);
    // The Google banner takes the SDK's smart portrait size, not bannerFrame.
    n.googleBanner = GoogleBannerView::make(GoogleAdSize::smartBannerPortrait());
    n.googleBanner->setAdUnitID(n.placeid());
    n.googleBanner->setRootViewController(rootViewController());
    n.googleBanner->setDelegate(&n);
    n.googleBanner->loadRequest();
    currentAdView_->addSubview(n.googleBanner);
}

void AdHandle::loadInMobiBanner() {
    createAdView();
    auto& n = *networks_;
    // The InMobi account is set up again before every InMobi banner, interstitial or native load.
    InMobiSdk::initWithAccountID(n.appkey());
    Networks::retire(n.imBanner);
    n.imBanner = InMobiBanner::make(bannerFrame(), placementNumber(n.placeid()));
    n.imBanner->setDelegate(&n);
    n.imBanner->load();
    currentAdView_->addSubview(n.imBanner);
}

void AdHandle::loadBaiduBanner() {
    createAdView();
    auto& n = *networks_;
    Networks::retire(n.baiduBanner);
    n.baiduBanner = BaiduBannerView::make();
    n.baiduBanner->setAdUnitTag(n.placeid());
    n.baiduBanner->setAdViewType(0);
    n.baiduBanner->setFrame(bannerFrame());
    n.baiduBanner->setDelegate(&n);
    n.baiduBanner->start();
    currentAdView_->addSubview(n.baiduBanner);
}

// --- interstitials

void AdHandle::loadGDTChaping() {
    auto& n = *networks_;
    Networks::retire(n.gdtInterstitial);
    n.gdtInterstitial = GDTInterstitial::make(n.appkey(), n.placeid());
    n.gdtInterstitial->setDelegate(&n);
    n.gdtInterstitial->setIsGpsOn(false);
    // GDT marks itself as the interstitial to show before loadAd. Google, InMobi and Baidu do so
    // only after their load has started.
    n.interstitialVC = Networks::Network::GDT;
    n.gdtInterstitial->loadAd();
}

void AdHandle::loadGoogleInterstitial() {
    auto& n = *networks_;
    Networks::retire(n.googleInterstitial);
    n.googleInterstitial = GoogleInterstitial::make(n.placeid());
    n.googleInterstitial->setDelegate(&n);
    n.googleInterstitial->loadRequest();
    n.interstitialVC = Networks::Network::Google;
}

void AdHandle::loadInMobiInterstitial() {
    auto& n = *networks_;
    InMobiSdk::initWithAccountID(n.appkey());
    Networks::retire(n.imInterstitial);
    n.imInterstitial = InMobiInterstitial::make(placementNumber(n.placeid()));
    n.imInterstitial->setDelegate(&n);
    n.imInterstitial->load();
    n.interstitialVC = Networks::Network::InMobi;
}

void AdHandle::loadBaiduInterstitial() {
    auto& n = *networks_;
    Networks::retire(n.baiduInterstitial);
    n.baiduInterstitial = BaiduInterstitial::make();
    n.baiduInterstitial->setDelegate(&n);
    n.baiduInterstitial->setAdUnitTag(n.placeid());
    n.baiduInterstitial->setInterstitialType(5);
    n.baiduInterstitial->load();
    n.interstitialVC = Networks::Network::Baidu;
}

void AdHandle::presentInterstitial() {
    if (cancelled_) return;
    auto root = rootViewController();
    // Nothing is shown once the handler is cancelled or no root view controller is left.
    if (!root) return;
    auto& n = *networks_;
    switch (n.interstitialVC) {
    case Networks::Network::GDT:
        // An interstitial that is not ready yet is skipped without any event to the handler.
        if (n.gdtInterstitial->isReady()) n.gdtInterstitial->presentFromRootViewController(*root);
        break;
    case Networks::Network::Google:
        if (n.googleInterstitial->isReady()) n.googleInterstitial->presentFromRootViewController(*root);
        break;
    case Networks::Network::InMobi:
        if (n.imInterstitial->isReady()) n.imInterstitial->showFromViewController(*root);
        break;
    case Networks::Network::Baidu:
        if (n.baiduInterstitial->isReady()) n.baiduInterstitial->presentFromRootViewController(*root);
        break;
    case Networks::Network::None:
        break;
    }
}

// --- natives

void AdHandle::loadGDTNative() {
    auto& n = *networks_;
    Networks::retire(n.gdtNative);
    n.gdtNative = GDTNativeAd::make(n.appkey(), n.placeid());
    n.gdtNative->setControllerForPresentingModalView(rootViewController());
    n.gdtNative->setDelegate(&n);
    // As many ads as the source says (0 means one); only the SDK's own argument type bounds it.
    const std::int64_t count = currentAdConfig_->count();
    n.gdtNative->loadAd(
        static_cast<int>(std::clamp<std::int64_t>(count, 1, std::numeric_limits<int>::max())));
}

void AdHandle::loadBaiduNative() {
    auto& n = *networks_;
    Networks::retire(n.baiduNative);
    n.baiduNative = BaiduNative::make();
    n.baiduNative->setDelegate(&n);
    n.baiduNative->requestNativeAds();
}

void AdHandle::loadInMobiNative() {
    auto& n = *networks_;
    InMobiSdk::initWithAccountID(n.appkey());
    Networks::retire(n.imNative);
    n.imNative = InMobiNative::make(placementNumber(n.placeid()));
    n.imNative->setDelegate(&n);
    n.imNative->load();
}

void AdHandle::inMobiNativeLoaded(const std::string& content) {
    if (cancelled_) return;
    // Keeps the handler alive across adFailed and adLoaded, either of which may drop its owner's
    // reference.
    auto self = shared_from_this();
    // Content that is no JSON object is no ad: the source failed.
    auto parsed = JsonReader::parse(content);
    if (!parsed || !parsed->is_object()) {
        adFailed(Kind::Native);
        return;
    }
    // An ad id other than 64 hands the parsed object to the general native path with the stored
    // InMobi object. Only 64 shows it as a native banner.
    if (currentAdConfig_->adId() != 64) {
        nativeAdLoaded(networks_->imNative, *parsed);
        return;
    }
    createAdView();
    // The native banner is built, filled with the parsed content and added to the ad view before
    // NativeBanner is reported as loaded.
    createNativeBanner(2);
    nativeBanner_->createAdContent(*parsed);
    currentAdView_->addSubview(nativeBanner_);
    adLoaded(Kind::NativeBanner);
}

std::shared_ptr<InMobiNative> AdHandle::inMobiNativeObject() const {
    // This is null before any InMobi native load and after a retire.
    return networks_->imNative;
}

void AdHandle::destroyNetworkObjects() {
    // This releases every network object as the destructor does, but the handler stays usable:
    // later loads create fresh objects.
    networks_->retireAll();
}
