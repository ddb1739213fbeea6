/*
 * Runs one ad placement: a source list fetched from the backend is walked in order, each source id
 * is mapped to a per-network loader, and the network objects' events are turned into calls on the
 * screen's AdHandleDelegate. The methods share the list, currentAdIndex_, the banner container and
 * close button, and the cancelled_ flag, which entry points check before doing anything. Methods
 * that call out to the screen first take a shared_from_this() copy, so the handler outlives a
 * screen that drops it mid-call. loads_ lets loadFailed see whether the screen loaded something
 * itself while being told. Two one-shot timers hold the delayed next load and the deferred
 * teardown.
 */
#include "ads/AdHandle.h"

#include <cstdio>
#include <unordered_map>

#include "core/CommonFunction.h"
#include "frame/WeakRequestDelegate.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"

using platform::ui::Button;
using platform::ui::LayoutConstraint;
using platform::ui::View;

namespace {

constexpr const char* kListKey = "adv_config";
constexpr const char* kClickKey = "ad_clicked";
// Delay passed to nextLoad_ before the next source after a click on a "banner" placement.
constexpr double kNextSourceDelay = 0.3;

using Loader = void (AdHandle::*)();

// Which loader serves each source id; ids not listed (splash ids among them) have none.
const std::unordered_map<std::uint64_t, Loader>& loaders() {
    // Built once, on the first call. Ids missing here make find return end(), so loadAd passes
    // over them: id 64 maps to loadInMobiNative, while id 1 has no loader.
    static const std::unordered_map<std::uint64_t, Loader> table = [] {
        std::unordered_map<std::uint64_t, Loader> t{
            {5, &AdHandle::loadGoogleBanner},
            {12, &AdHandle::loadInMobiBanner},
            {21, &AdHandle::loadGDTBanner},
            {50, &AdHandle::loadBaiduBanner},
        };
        for (std::uint64_t id : {11, 30, 39, 44})
            t[id] = &AdHandle::loadInMobiInterstitial;
        for (std::uint64_t id : {17, 29, 36, 41})
            t[id] = &AdHandle::loadGoogleInterstitial;
        for (std::uint64_t id : {22, 25, 38, 43})
            t[id] = &AdHandle::loadGDTChaping;
        for (std::uint64_t id : {51, 52, 53, 54})
            t[id] = &AdHandle::loadBaiduInterstitial;
        for (std::uint64_t id : {32, 33, 34, 35, 46, 47, 48, 49})
            t[id] = &AdHandle::loadGDTNative;
        for (std::uint64_t id : {55, 56, 57, 58, 65, 66, 67, 68})
            t[id] = &AdHandle::loadBaiduNative;
        for (std::uint64_t id : {60, 61, 62, 63, 64})
            t[id] = &AdHandle::loadInMobiNative;
        return t;
    }();
    return table;
}

// Only decides whether reportClick sets interstitialClick_.
bool isInterstitialPlacement(const std::string& adType) {
    return adType == "vod" || adType == "chaping" || adType == "vod_switch";
}

} // namespace

// The constructor is private, so make_shared cannot be used. prepare must run after the shared_ptr
// exists, because shared_from_this needs an owning shared_ptr.
std::shared_ptr<AdHandle> AdHandle::initWithConfig(std::string adType, unsigned long position) {
    auto handle = std::shared_ptr<AdHandle>(new AdHandle(std::move(adType), position));
    handle->prepare();
    return handle;
}

double AdHandle::bannerHeight() {
    return platform::Device::current().isPad() ? 90 : 50;
}

void AdHandle::prepare() {
    // The client holds its delegate strongly; the handler owns the client, so it is held weakly.
    comm_ = Communication::init(WeakRequestDelegate<AdHandle>::to(shared_from_this()));
}

// Does nothing after cancelAll, without a client, or when buildUrl gives no URL. The position goes
// as decimal text and devicetype is "1" on a tablet.
void AdHandle::loadAdConfig() {
    if (cancelled_ || !comm_) return;
    auto url = Communication::buildUrl("adv_config_v3.php", 0);
    if (!url) return;
    const auto& device = platform::Device::current();
    comm_->startRequestGet(*url, kListKey,
                           platform::Json{{"id", device.identifierForVendor()},
                                          {"t", adType_},
                                          {"p", std::to_string(position_)},
                                          {"devicetype", device.isPad() ? "1" : "0"}});
}

// Every successful answer goes to takeSourceList, the click POST's answer included, since the
// request key is not checked.
void AdHandle::apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication&) {
    if (cancelled_) return;
    takeSourceList(response);
}

// A failed request leaves the list, the index and any pending step as they were.
void AdHandle::apiRequestDidFailed(std::shared_ptr<ApiResponse>, Communication&) {}

// An answer with no data or no mappable list gives an empty list: the index becomes 0, the pending
// load is dropped and the screen is told nothing.
void AdHandle::takeSourceList(const std::shared_ptr<ApiResponse>& response) {
    auto self = shared_from_this();
    std::vector<std::shared_ptr<AdConfig>> list;
    if (response && response->data())
        if (auto mapped = AdConfig::arrayWithList(*response->data())) list = std::move(*mapped);
    // Whatever the answer holds is the placement's list from now on, also after a click: an
    // answer without a list leaves the placement empty, and a step pending for the old list is
    // void either way.
    currentAdIndex_ = 0;
    adConfigArr_ = std::move(list);
    nextLoad_.cancel();
    if (adConfigArr_.empty()) return;
    // Set here as well as in loadAd so a ListLoaded delegate can read the first source before it
    // calls loadAd.
    currentAdConfig_ = adConfigArr_.front();
    startPlacement();
}

void AdHandle::startPlacement() {
    if (auto d = delegateFor(AdHandleDelegate::ListLoaded)) {
        d->loadAdConfigCompleted(*this, std::nullopt);
        return;
    }
    // A delegate that does not take the list gets its first source loaded for it.
    loadAd();
}

// Null when cancelled, when the delegate is gone, or when the operation is not in
// implementedAdOperations().
std::shared_ptr<AdHandleDelegate> AdHandle::delegateFor(AdHandleDelegate::Operation op) const {
    if (cancelled_) return nullptr;
    auto d = delegate_.lock();
    return d && d->respondsTo(op) ? d : nullptr;
}

// The index only moves past ids without a loader. When a loader runs, the index stays on that
// source and loadFailed or reportClick advance it later. Example: for [1, 5], id 1 is skipped
// (loads_ still rises) and id 5 loads with the index at 1. Past the end, nothing happens and the
// screen is not told.
void AdHandle::loadAd() {
    if (cancelled_) return;
    auto self = shared_from_this();
    nextLoad_.cancel();
    deferredTeardown_.cancel();
    // Ids without a loader are passed over (in a loop: a long list of them must not recurse).
    while (currentAdIndex_ < adConfigArr_.size()) {
        currentAdConfig_ = adConfigArr_[currentAdIndex_];
        loadedAdConfig_ = currentAdConfig_;
        interstitialFinish_ = false;
        // Whatever the previous source left is torn down, so banners never stack.
        destroyAdView();
        ++loads_;
        auto it = loaders().find(currentAdConfig_->adId());
        if (it != loaders().end()) {
            (this->*(it->second))();
            return;
        }
        ++currentAdIndex_;
    }
}

// A failure carries code 999 and the source id. Native sources other than 64 go to NativeLoaded
// with an empty object and data. Source 64 and all non-native sources go to AdLoaded. Without the
// matching operation, nothing is sent.
void AdHandle::excuteDelegate(bool failed) {
    std::optional<AdError> error;
    if (failed) error = AdError::loadFailed(currentAdConfig_ ? currentAdConfig_->adId() : 0);
    if (currentAdConfig_ && currentAdConfig_->native() && currentAdConfig_->adId() != 64) {
        if (auto d = delegateFor(AdHandleDelegate::NativeLoaded))
            d->loadNativeAdCompleted(*this, {}, {}, error);
    } else if (auto d = delegateFor(AdHandleDelegate::AdLoaded)) {
        d->loadAdCompleted(*this, error);
    }
}

// The source's kind and loads_ are read before the delegate call, because the screen may change
// both during it.
void AdHandle::loadFailed() {
    if (cancelled_) return;
    auto self = shared_from_this();
    std::fprintf(stderr, "load ad error! source id: %llu\n",
                 static_cast<unsigned long long>(currentAdConfig_ ? currentAdConfig_->adId() : 0));
    const std::uint64_t loadsBefore = loads_;
    const bool native = currentAdConfig_ && currentAdConfig_->native();
    excuteDelegate(true);
    // The screen may have cancelled, or loaded another source itself, while it was told.
    if (cancelled_ || loads_ != loadsBefore) return;
    destroyAdView();
    ++currentAdIndex_;
    // Without autoNext the index has moved on, but nothing loads until the screen calls loadAd.
    if (!autoNext_) return;
    // A native failure loads the next source on a zero-delay timer; any other failure loads it at
    // once, inside this call.
    if (native)
        nextLoad_.start(0, [this] { loadAd(); });
    else
        loadAd();
}

// cancelled_ is checked again after adViewDidClick, because the screen may call cancelAll there.
void AdHandle::reportClick() {
    if (cancelled_) return;
    auto self = shared_from_this();
    if (auto d = delegateFor(AdHandleDelegate::AdClicked)) d->adViewDidClick(*this);
    if (cancelled_) return;
    const bool banner = adType_ == "banner";
    // The network object that reported the click is still on the stack: it goes on the next turn.
    if (banner) deferredTeardown_.start(0, [this] { destroyAdView(); });
    if (nativeBanner_) {
        nativeBanner_->bannerClose();
        nativeBanner_->setDelegate({});
        nativeBanner_.reset();
    }
    if (currentAdView_) {
        currentAdView_->removeFromSuperview();
        currentAdView_.reset();
        btn_close_.reset();
    }
    if (comm_) {
        // The click is posted with the current source's id. Its answer replaces the list through
        // takeSourceList, which also cancels the load scheduled below and starts the placement
        // anew.
        if (auto url = Communication::buildUrl("ad_clicked_pelodrin.php", 1)) {
            const auto& device = platform::Device::current();
            comm_->startRequestPost(
                *url, kClickKey,
                platform::Json{{"i", std::to_string(currentAdConfig_ ? currentAdConfig_->adId() : 0)},
                               {"v", device.shortVersion()},
                               {"d", device.identifierForVendor()}});
        }
    }
    ++currentAdIndex_;
    if (autoNext_ && banner) nextLoad_.start(kNextSourceDelay, [this] { loadAd(); });
    if (isInterstitialPlacement(adType_)) interstitialClick_ = true;
    if (banner)
        if (auto d = delegateFor(AdHandleDelegate::AdClosed)) d->adViewDidClose(*this);
}

void AdHandle::customBannerDidClick(CustomBanner&) {
    reportClick();
}

void AdHandle::closeInterstitial() {
    interstitialFinish_ = false;
    if (auto d = delegateFor(AdHandleDelegate::AdClosed)) d->adViewDidClose(*this);
}

void AdHandle::createAdView() {
    if (!currentAdView_) currentAdView_ = View::newAutoLayoutView<View>();
}

// Each call replaces the close button, so the container holds only one. The button's action holds
// the handler weakly, so the handler's own view cannot keep it alive. Returns null when no
// container exists.
std::shared_ptr<View> AdHandle::adView() {
    if (!currentAdView_) return nullptr;
    if (btn_close_) {
        btn_close_->removeFromSuperview();
        btn_close_.reset();
    }
    btn_close_ = View::newAutoLayoutView<Button>();
    btn_close_->setImage(platform::ui::Image::named("ad_cancel"), platform::ui::ControlStateNormal);
    std::weak_ptr<AdHandle> weak = weak_from_this();
    btn_close_->addTarget(
        this,
        [weak](platform::ui::Control&) {
            if (auto self = weak.lock()) self->reportClick();
        },
        platform::ui::ControlEvent::TouchUpInside);
    currentAdView_->addSubview(btn_close_);
    currentAdView_->bringSubviewToFront(btn_close_.get());

    // A 20×20 button, pinned to the left or right margin and centred vertically in the container.
    const platform::ui::LayoutViews views{{"btn_close", btn_close_}};
    const bool left = CommonFunction::randomNumber(1, 10) < 6;
    currentAdView_->addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        left ? "H:|-[btn_close(==20)]" : "H:[btn_close(==20)]-|", {}, {}, views));
    currentAdView_->addConstraints(
        LayoutConstraint::constraintsWithVisualFormat("V:[btn_close(==20)]", {}, {}, views));
    currentAdView_->addConstraint(LayoutConstraint::constraintWithItem(
        btn_close_, platform::ui::LayoutAttribute::CenterY, platform::ui::LayoutRelation::Equal,
        currentAdView_, platform::ui::LayoutAttribute::CenterY, 1, 0));
    return currentAdView_;
}

// The banner reports clicks back through customBannerDidClick and is given the InMobi native
// object.
void AdHandle::createNativeBanner(long type) {
    nativeBanner_ = CustomBanner::init();
    nativeBanner_->setNativeAdType(type);
    nativeBanner_->setDelegate(std::static_pointer_cast<CustomBannerDelegate>(shared_from_this()));
    nativeBanner_->setImNative(inMobiNativeObject());
}

// The banner's delegate is cleared before bannerClose, the reverse of the order in reportClick.
void AdHandle::destroyAdView() {
    if (currentAdView_) {
        currentAdView_->removeFromSuperview();
        currentAdView_.reset();
        btn_close_.reset();
    }
    destroyNetworkObjects();
    if (nativeBanner_) {
        nativeBanner_->setDelegate({});
        nativeBanner_->bannerClose();
        nativeBanner_.reset();
    }
}

// Runs once. cancelled_ is set first, so callbacks raised during the teardown return at their own
// checks.
void AdHandle::cancelAll() {
    if (cancelled_) return;
    auto self = shared_from_this();
    cancelled_ = true;
    nextLoad_.cancel();
    deferredTeardown_.cancel();
    destroyAdView();
    if (comm_) {
        comm_->cancelRequest();
        comm_->setRequestDelegate(nullptr);
        comm_.reset();
    }
    delegate_.reset();
    rootViewController_.reset();
}

// --- events of the network objects

void AdHandle::adLoaded(Kind kind) {
    if (cancelled_) return;
    auto self = shared_from_this();
    // Marks a loaded interstitial. closeInterstitial and an interstitial failure clear the mark.
    if (kind == Kind::Interstitial) interstitialFinish_ = true;
    excuteDelegate(false);
}

void AdHandle::nativeAdLoaded(const NativeAdObject& adObject, const NativeAdData& adData) {
    if (cancelled_) return;
    auto self = shared_from_this();
    if (auto d = delegateFor(AdHandleDelegate::NativeLoaded))
        d->loadNativeAdCompleted(*this, adObject, adData, std::nullopt);
}

// This takes no self copy, but loadFailed takes one.
void AdHandle::adFailed(Kind kind) {
    if (cancelled_) return;
    if (kind == Kind::Interstitial) interstitialFinish_ = false;
    loadFailed();
}

void AdHandle::adClicked() {
    reportClick();
}

void AdHandle::adDismissed() {
    if (cancelled_) return;
    auto self = shared_from_this();
    closeInterstitial();
}

void AdHandle::nativeAdClosed() {
    if (cancelled_) return;
    auto self = shared_from_this();
    // loadedAdConfig_ is checked rather than currentAdConfig_, because a new list may already have
    // replaced the source whose ad is closing. The interstitial is closed only for native sources
    // that have click_close set.
    if (loadedAdConfig_ && loadedAdConfig_->native() && loadedAdConfig_->click_close()) closeInterstitial();
}
