/*
 * Bridges GDT's banner, interstitial and native loader to the shared ad machinery. Banners and
 * interstitials pass the appkey and placeid to their base's startLoading and map the base's event
 * hooks onto their own delegate methods; each call is skipped when no delegate is set. The native
 * loader runs its own CreativeRequest and wraps each returned creative in a GDTNativeAdData. It
 * pings trackers itself: impressions once per data object in attachAd, and clicks on every call to
 * clickAd. After a click, the landing address opens and the close notice follows, each on a later
 * turn through its gate.
 */
#include "platform/adsdk/GDT.h"

namespace platform::adsdk {

// ---- banner

GDTBannerView::GDTBannerView(ui::Rect frame, std::string appkey, std::string placementId)
    : AdBannerView(Network::GDT, frame), appkey_(std::move(appkey)), placementId_(std::move(placementId)) {}

void GDTBannerView::setShowCloseBtn(bool on) {
    // The flag is recorded and also applied to the close control at once.
    showClose_ = on;
    setCloseControlShown(on);
}

void GDTBannerView::loadAdAndShow() {
    // The flag is reapplied at load, so the close control matches showClose_ (true by default)
    // even when setShowCloseBtn was never called.
    setCloseControlShown(showClose_);
    startLoading({{"appkey", appkey_}, {"placeid", placementId_}});
}

void GDTBannerView::bannerDidShow() {
    if (auto* d = delegate_.get()) d->bannerViewDidReceived(*this);
}
void GDTBannerView::bannerDidFail(const AdError& e) {
    if (auto* d = delegate_.get()) d->bannerViewFailToReceived(*this, e);
}
void GDTBannerView::bannerDidClick() {
    if (auto* d = delegate_.get()) d->bannerViewClicked(*this);
}
void GDTBannerView::bannerDidClose() {
    if (auto* d = delegate_.get()) d->bannerViewWillClose(*this);
}

// ---- interstitial

GDTInterstitial::GDTInterstitial(std::string appkey, std::string placementId)
    : AdInterstitial(Network::GDT), appkey_(std::move(appkey)), placementId_(std::move(placementId)) {}

void GDTInterstitial::loadAd() {
    startLoading({{"appkey", appkey_}, {"placeid", placementId_}});
}

void GDTInterstitial::interstitialDidLoad() {
    if (auto* d = delegate_.get()) d->interstitialSuccessToLoadAd(*this);
}
void GDTInterstitial::interstitialDidFail(const AdError& e) {
    if (auto* d = delegate_.get()) d->interstitialFailToLoadAd(*this, e);
}
void GDTInterstitial::interstitialDidPresent() {
    if (auto* d = delegate_.get()) d->interstitialDidPresentScreen(*this);
}
void GDTInterstitial::interstitialDidClick() {
    if (auto* d = delegate_.get()) d->interstitialClicked(*this);
}
void GDTInterstitial::interstitialWillDismiss() {
    if (auto* d = delegate_.get()) d->interstitialWillDismissScreen(*this);
}
void GDTInterstitial::interstitialDidDismiss() {
    if (auto* d = delegate_.get()) d->interstitialDidDismissScreen(*this);
}

// ---- native

GDTNativeAdData::GDTNativeAdData(AdCreative creative)
    : creative_(std::move(creative)),
      properties_({{"title", creative_.title},
                   {"desc", creative_.desc},
                   {"icon", creative_.icon},
                   {"img", creative_.img}}) {}

GDTNativeAd::GDTNativeAd(std::string appkey, std::string placementId)
    : appkey_(std::move(appkey)), placementId_(std::move(placementId)) {}

GDTNativeAd::~GDTNativeAd() = default;

void GDTNativeAd::loadAd(int count) {
    gate_.reset();
    // Counts below 1, such as 0 or -3, are sent as "1".
    if (count < 1) count = 1;
    // Assigning a new request destroys any previous one held in request_.
    request_ = std::make_unique<CreativeRequest>(
        Network::GDT, AdKind::Native,
        std::map<std::string, std::string>{{"appkey", appkey_}, {"placeid", placementId_}, {"count", std::to_string(count)}},
        [this](std::vector<AdCreative> ads, std::optional<AdError> error) {
            // Keeps the loader alive until the callback ends, because the delegate may drop its
            // last reference.
            auto keep = shared_from_this();
            // The finished request is released before the delegate runs, so a loadAd called from
            // inside the delegate stores its own request.
            request_.reset();
            auto* d = delegate_.get();
            if (!d) return;
            // On error no data is built. A success with no creatives still reaches
            // nativeAdSuccessToLoad, with an empty vector.
            if (error) return d->nativeAdFailToLoad(*this, *error);
            std::vector<std::shared_ptr<GDTNativeAdData>> data;
            for (auto& a : ads)
                data.push_back(std::make_shared<GDTNativeAdData>(std::move(a)));
            d->nativeAdSuccessToLoad(*this, data);
        });
}

void GDTNativeAd::attachAd(GDTNativeAdData& data, ui::View&) {
    // impressed_ lives on the data object, so showing the same data in two views pings once. Two
    // data objects from one load each ping.
    if (data.impressed_) return;
    data.impressed_ = true;
    pingTrackers(data.creative_.impressionTrackers);
}

void GDTNativeAd::clickAd(const GDTNativeAdData& data) {
    // Click trackers are pinged on every click, unlike impressions.
    pingTrackers(data.creative_.clickTrackers);
    // The landing address is copied because the data may be gone by the time the posted step runs.
    const std::string landing = data.creative_.landing;
    // The background notice and the opening happen on a later turn through gate_; the close
    // follows on a turn after that.
    gate_.post([this, landing] {
        auto keep = shared_from_this();
        if (auto* d = delegate_.get()) d->nativeAdApplicationWillEnterBackground(*this);
        openLanding(landing);
        // Back from the landing page: the ad is closed, on a turn of its own.
        gate_.post([this] {
            auto keep = shared_from_this();
            if (auto* d = delegate_.get()) d->nativeAdClosed(*this);
        });
    });
}

} // namespace platform::adsdk
