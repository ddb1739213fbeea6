#include "platform/adsdk/InMobi.h"

#include <algorithm>
#include <vector>

namespace platform::adsdk {

namespace {

std::string account;
bool initialised = false;
// Every native ad alive, so that unbinding a view finds what is bound to it.
std::vector<IMNative*> natives;

const AdError kNotInitialised{AdError::NotInitialised, "the InMobi SDK is not initialised"};

std::map<std::string, std::string> params(std::int64_t placementId) {
    return {{"appkey", account}, {"placeid", std::to_string(placementId)}};
}

} // namespace

void IMSdk::initWithAccountID(const std::string& accountID) {
    if (initialised) return;
    initialised = true;
    account = accountID;
}

bool IMSdk::isInitialised() {
    return initialised;
}

std::string IMSdk::accountID() {
    return account;
}

void IMSdk::reset() {
    initialised = false;
    account.clear();
}

void IMSdk::bind(IMNative& native, ui::View& view) {
    if (!native.creative_) return;
    native.bound_ = view.shared_from_this();
    if (native.impressed_) return;
    native.impressed_ = true;
    pingTrackers(native.creative_->impressionTrackers);
}

void IMSdk::unbind(ui::View& view) {
    for (IMNative* n : natives)
        if (n->bound_.lock().get() == &view) n->bound_.reset();
}

ui::View* IMSdk::boundView(const IMNative& native) {
    return native.bound_.lock().get();
}

// ---- banner

IMBanner::IMBanner(ui::Rect frame, std::int64_t placementId)
    : AdBannerView(Network::InMobi, frame), placementId_(placementId) {}

void IMBanner::load() {
    if (!IMSdk::isInitialised()) {
        stopLoading();
        gate_.post([this] {
            auto keep = shared_from_this();
            bannerDidFail(kNotInitialised);
        });
        return;
    }
    startLoading(params(placementId_));
}

void IMBanner::bannerDidShow() {
    if (auto* d = delegate_.get()) d->bannerDidFinishLoading(*this);
}
void IMBanner::bannerDidFail(const AdError& e) {
    if (auto* d = delegate_.get()) d->bannerDidFailToLoadWithError(*this, e);
}
void IMBanner::bannerDidClick() {
    if (auto* d = delegate_.get())
        d->bannerDidInteractWithParams(*this, {{"landingURL", creative() ? creative()->landing : ""}});
}
void IMBanner::bannerWillLeaveApplication() {
    if (auto* d = delegate_.get()) d->userWillLeaveApplicationFromBanner(*this);
}

// ---- interstitial

IMInterstitial::IMInterstitial(std::int64_t placementId)
    : AdInterstitial(Network::InMobi), placementId_(placementId) {}

void IMInterstitial::load() {
    if (!IMSdk::isInitialised()) {
        gate_.reset();
        gate_.post([this] {
            auto keep = shared_from_this();
            interstitialDidFail(kNotInitialised);
        });
        return;
    }
    startLoading(params(placementId_));
}

void IMInterstitial::interstitialDidLoad() {
    if (auto* d = delegate_.get()) d->interstitialDidFinishLoading(*this);
}
void IMInterstitial::interstitialDidFail(const AdError& e) {
    if (auto* d = delegate_.get()) d->interstitialDidFailToLoadWithError(*this, e);
}
void IMInterstitial::interstitialDidPresent() {
    if (auto* d = delegate_.get()) d->interstitialDidPresent(*this);
}
void IMInterstitial::interstitialDidClick() {
    if (auto* d = delegate_.get())
        d->interstitialDidInteractWithParams(*this, {{"landingURL", creative() ? creative()->landing : ""}});
}
void IMInterstitial::interstitialWillLeaveApplication() {
    if (auto* d = delegate_.get()) d->userWillLeaveApplicationFromInterstitial(*this);
}
void IMInterstitial::interstitialWillDismiss() {
    if (auto* d = delegate_.get()) d->interstitialWillDismiss(*this);
}
void IMInterstitial::interstitialDidDismiss() {
    if (auto* d = delegate_.get()) d->interstitialDidDismiss(*this);
}

// ---- native

IMNative::IMNative(std::int64_t placementId) : placementId_(placementId) {
    natives.push_back(this);
}

IMNative::~IMNative() {
    natives.erase(std::remove(natives.begin(), natives.end(), this), natives.end());
}

const std::string& IMNative::adContent() const {
    static const std::string none;
    return creative_ ? creative_->content : none;
}

void IMNative::load() {
    gate_.reset();
    creative_.reset();
    impressed_ = false;
    auto fail = [this](const AdError& e) {
        auto keep = shared_from_this();
        if (auto* d = delegate_.get()) d->nativeDidFailToLoadWithError(*this, e);
    };
    if (!IMSdk::isInitialised()) {
        request_.reset();
        gate_.post([fail] { fail(kNotInitialised); });
        return;
    }
    request_ = std::make_unique<CreativeRequest>(
        Network::InMobi, AdKind::Native, params(placementId_),
        [this, fail](std::vector<AdCreative> ads, std::optional<AdError> error) {
            auto keep = shared_from_this();
            request_.reset();
            if (error) return fail(*error);
            if (ads.front().content.empty()) return fail({AdError::BadContent, "the ad has no content"});
            creative_ = std::move(ads.front());
            if (auto* d = delegate_.get()) d->nativeDidFinishLoading(*this);
        });
}

void IMNative::reportAdClick(const nlohmann::json&) {
    if (creative_) pingTrackers(creative_->clickTrackers);
}

} // namespace platform::adsdk
