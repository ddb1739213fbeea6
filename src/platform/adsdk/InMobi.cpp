/*
 * Implements the InMobi banner, interstitial and native ad on top of process-wide SDK state: an
 * account id that is set once and a registry of the native ads that are alive. Each load first
 * checks that the SDK is initialised. When it is not, the load posts a NotInitialised failure
 * through the ad's gate, so the delegate hears of it after load returns. Banners and interstitials
 * hand loading to their base class with the account and the placement. Native ads run their own
 * CreativeRequest, keep the first creative, and ping their impression trackers when first bound to
 * a view.
 */
#include "platform/adsdk/InMobi.h"

#include <algorithm>
#include <vector>

namespace platform::adsdk {

namespace {

// This state is shared by every InMobi ad. params() reads the account at each load, not when the
// ad is made.
std::string account;
bool initialised = false;
// Every native ad alive, so that unbinding a view finds what is bound to it.
std::vector<InMobiNative*> natives;

// The one error every load reports when initWithAccountID has not been called.
const AdError kNotInitialised{AdError::NotInitialised, "the InMobi SDK is not initialised"};

std::map<std::string, std::string> params(std::int64_t placementId) {
    // The placement is sent as decimal text, so 123 becomes "123".
    return {{"appkey", account}, {"placeid", std::to_string(placementId)}};
}

} // namespace

void InMobiSdk::initWithAccountID(const std::string& accountID) {
    // Returning early keeps the first account id. Only reset() allows a new one.
    if (initialised) return;
    initialised = true;
    account = accountID;
}

bool InMobiSdk::isInitialised() {
    return initialised;
}

std::string InMobiSdk::accountID() {
    return account;
}

void InMobiSdk::reset() {
    initialised = false;
    account.clear();
}

void InMobiSdk::bind(InMobiNative& native, ui::View& view) {
    // An ad with no creative binds nothing and pings nothing.
    if (!native.creative_) return;
    native.bound_ = view.shared_from_this();
    // impressed_ limits the impression ping to once per loaded creative. Binding again or to
    // another view pings nothing, but load() clears the flag.
    if (native.impressed_) return;
    native.impressed_ = true;
    pingTrackers(native.creative_->impressionTrackers);
}

void InMobiSdk::unbind(ui::View& view) {
    // Scans the registry of live native ads, and clears each one bound to this view.
    for (InMobiNative* n : natives)
        if (n->bound_.lock().get() == &view) n->bound_.reset();
}

ui::View* InMobiSdk::boundView(const InMobiNative& native) {
    return native.bound_.lock().get();
}

// ---- banner

InMobiBanner::InMobiBanner(ui::Rect frame, std::int64_t placementId)
    : AdBannerView(Network::InMobi, frame), placementId_(placementId) {}

void InMobiBanner::load() {
    if (!InMobiSdk::isInitialised()) {
        stopLoading();
        // Posting through the gate delays the failure until load has returned. keep holds the
        // banner alive while the delegate runs.
        gate_.post([this] {
            auto keep = shared_from_this();
            bannerDidFail(kNotInitialised);
        });
        return;
    }
    startLoading(params(placementId_));
}

void InMobiBanner::bannerDidShow() {
    if (auto* d = delegate_.get()) d->bannerDidFinishLoading(*this);
}
void InMobiBanner::bannerDidFail(const AdError& e) {
    if (auto* d = delegate_.get()) d->bannerDidFailToLoadWithError(*this, e);
}
void InMobiBanner::bannerDidClick() {
    if (auto* d = delegate_.get())
        d->bannerDidInteractWithParams(*this, {{"landingURL", creative() ? creative()->landing : ""}});
}
void InMobiBanner::bannerWillLeaveApplication() {
    if (auto* d = delegate_.get()) d->userWillLeaveApplicationFromBanner(*this);
}

// ---- interstitial

InMobiInterstitial::InMobiInterstitial(std::int64_t placementId)
    : AdInterstitial(Network::InMobi), placementId_(placementId) {}

void InMobiInterstitial::load() {
    if (!InMobiSdk::isInitialised()) {
        gate_.reset();
        gate_.post([this] {
            auto keep = shared_from_this();
            interstitialDidFail(kNotInitialised);
        });
        return;
    }
    startLoading(params(placementId_));
}

void InMobiInterstitial::interstitialDidLoad() {
    if (auto* d = delegate_.get()) d->interstitialDidFinishLoading(*this);
}
void InMobiInterstitial::interstitialDidFail(const AdError& e) {
    if (auto* d = delegate_.get()) d->interstitialDidFailToLoadWithError(*this, e);
}
void InMobiInterstitial::interstitialDidPresent() {
    if (auto* d = delegate_.get()) d->interstitialDidPresent(*this);
}
void InMobiInterstitial::interstitialDidClick() {
    if (auto* d = delegate_.get())
        d->interstitialDidInteractWithParams(*this, {{"landingURL", creative() ? creative()->landing : ""}});
}
void InMobiInterstitial::interstitialWillLeaveApplication() {
    if (auto* d = delegate_.get()) d->userWillLeaveApplicationFromInterstitial(*this);
}
void InMobiInterstitial::interstitialWillDismiss() {
    if (auto* d = delegate_.get()) d->interstitialWillDismiss(*this);
}
void InMobiInterstitial::interstitialDidDismiss() {
    if (auto* d = delegate_.get()) d->interstitialDidDismiss(*this);
}

// ---- native

InMobiNative::InMobiNative(std::int64_t placementId) : placementId_(placementId) {
    // The constructor registers the ad and the destructor removes it, so unbind never reaches a
    // destroyed ad.
    natives.push_back(this);
}

InMobiNative::~InMobiNative() {
    natives.erase(std::remove(natives.begin(), natives.end(), this), natives.end());
}

const std::string& InMobiNative::adContent() const {
    // A static empty string keeps the returned reference valid when there is no creative.
    static const std::string none;
    return creative_ ? creative_->content : none;
}

void InMobiNative::load() {
    // Clears the previous load's creative and impression flag, so bind pings trackers for the new
    // ad.
    gate_.reset();
    creative_.reset();
    impressed_ = false;
    auto fail = [this](const AdError& e) {
        // Keeps the ad alive while the delegate runs, since the delegate may drop its last
        // reference.
        auto keep = shared_from_this();
        if (auto* d = delegate_.get()) d->nativeDidFailToLoadWithError(*this, e);
    };
    if (!InMobiSdk::isInitialised()) {
        // Drops any request still under way from an earlier load, so its answer never arrives.
        request_.reset();
        gate_.post([fail] { fail(kNotInitialised); });
        return;
    }
    request_ = std::make_unique<CreativeRequest>(
        Network::InMobi, AdKind::Native, params(placementId_),
        [this, fail](std::vector<AdCreative> ads, std::optional<AdError> error) {
            // keep must come before request_.reset(), because the reset destroys this lambda's
            // owner.
            auto keep = shared_from_this();
            request_.reset();
            if (error) return fail(*error);
            // A first ad whose content is empty fails with BadContent. Only the first ad is used.
            if (ads.front().content.empty()) return fail({AdError::BadContent, "the ad has no content"});
            creative_ = std::move(ads.front());
            if (auto* d = delegate_.get()) d->nativeDidFinishLoading(*this);
        });
}

void InMobiNative::reportAdClick(const platform::Json&) {
    // Does nothing before a creative has loaded.
    if (creative_) pingTrackers(creative_->clickTrackers);
}

} // namespace platform::adsdk
