// The player's ad placements: the pre-roll ("vod") shown once the first item is ready, the pause
// interstitial ("chaping") and the episode-switch interstitial ("vod_switch"). A source is either
// a network's interstitial, which its handler presents, or a native ad that the player shows as
// an overlay of its own (CustomInterstitial). Only one interstitial or overlay is on screen at a
// time, and nothing is shown or reported once the player has closed.
#include "playback/PlayerViewController.h"

#include <cstdio>

#include "platform/adsdk/Baidu.h"
#include "platform/adsdk/GDT.h"
#include "platform/adsdk/InMobi.h"
#include "platform/ui/Application.h"
#include "playback/PlayerAds.h"

using namespace platform::ui;
namespace adsdk = platform::adsdk;

namespace {

enum NativeOverlayType : long { GDTOverlay = 1, InMobiOverlay = 2, BaiduOverlay = 3 };
constexpr int kLandscapeRight = 4;

bool currentIsNative(const AdHandle& handle) {
    return handle.currentAdConfig() && handle.currentAdConfig()->native();
}

} // namespace

std::shared_ptr<PlayerAdPlacement> PlayerViewController::adConfig(const std::string& placement) {
    return std::make_shared<AdHandlePlacement>(
        screenads::make(placement, 0, self(), screenads::AutoNext::Yes));
}

bool PlayerViewController::serves(const std::shared_ptr<PlayerAdPlacement>& placement, const AdHandle& handle) const {
    return placement && placement->servedBy(handle);
}

bool PlayerViewController::topBarHidden() const {
    return topViewCon_ && topViewCon_->constant() != 0;
}

void PlayerViewController::presentPlacement(PlayerAdPlacement& placement) {
    placement.presentInterstitial();
    showInterstitial_ = true;
}

void PlayerViewController::leaveAds() {
    // Every placement stops with the player, the switch placement too: nothing of it may be shown
    // over whatever screen comes next.
    for (auto* placement : {&ad_, &adVod_, &adSwitch_}) {
        if (*placement) (*placement)->cancelAll();
        placement->reset();
    }
    // An interstitial still on screen goes first: dismissing a screen that presents another only
    // takes that other one away, and the player would stay.
    if (presentedViewController()) dismissViewControllerAnimated(false);
    overlayTimer_.cancel();
    if (auto overlay = std::move(customAdView_)) {
        overlay->setDelegate({});
        overlay->clearContent();
        overlay->setAdHandle(nullptr);
    }
    showInterstitial_ = false;
}

void PlayerViewController::loadAdConfigCompleted(AdHandle& handle, const std::optional<AdError>& error) {
    if (closed_ || error || !serves(adVod_, handle)) return;
    // A list that comes while an ad is on screen (the answer to a click on it) restarts the
    // pre-roll only once that ad has closed.
    if (showInterstitial_) return adVod_->holdLoad();
    handle.loadAd();
}

void PlayerViewController::loadAdCompleted(AdHandle& handle, const std::optional<AdError>& error) {
    if (closed_) return;
    if (error) {
        std::fprintf(stderr, "%s\n", error->localizedDescription.c_str());
        return;
    }
    // An interstitial that loads while another is on screen waits for the engine.
    if (showInterstitial_) return;
    if (serves(adVod_, handle) && itemReady_)
        presentPlacement(*adVod_);
    else if (serves(ad_, handle) && !isPlaying_ && handle.interstitialFinish())
        presentPlacement(*ad_);
    else if (serves(adSwitch_, handle) && itemReady_ && handle.interstitialFinish())
        presentPlacement(*adSwitch_);
}

void PlayerViewController::adViewDidClose(AdHandle& handle) {
    if (closed_) return;
    if (topBarHidden()) Application::sharedApplication().setStatusBarHidden(true, false);
    showInterstitial_ = false;
    // The overlay knows the handle it shows; the handle's current source may already be another
    // one, when a click's answer replaced the list while the overlay was up.
    if (customAdView_ && (currentIsNative(handle) || customAdView_->adHandle().get() == &handle)) {
        auto overlay = customAdView_;
        overlay->closeInterstitial();
    }
    if (!closed_ && !showInterstitial_ && adVod_) adVod_->releaseHeldLoad();
}

void PlayerViewController::adViewDidClick(AdHandle& handle) {
    if (closed_ || !currentIsNative(handle) || !customAdView_ || customAdView_->nativeAdType() != BaiduOverlay)
        return;
    Application::sharedApplication().setDeviceOrientation(kLandscapeRight);
    closeBaiduNativeInterstitial_ = handle.currentAdConfig()->click_close();
}

void PlayerViewController::loadNativeAdCompleted(AdHandle& handle, const NativeAdObject& adObject,
                                                 const NativeAdData& adData, const std::optional<AdError>& error) {
    if (closed_ || error || std::holds_alternative<std::monostate>(adObject)) return;
    // An overlay or interstitial already on screen is not joined by a second one.
    if (showInterstitial_) return;
    const double closeSize = handle.currentAdConfig() ? static_cast<double>(handle.currentAdConfig()->close_size()) : 0;
    if (customAdView_) {
        customAdView_->setDelegate({});
        customAdView_->clearContent();
    }
    auto overlay = CustomInterstitial::initWithRootViewController(self(), closeSize);
    customAdView_ = overlay;
    overlay->setDelegate(self());
    overlay->setAdHandle(std::static_pointer_cast<AdHandle>(handle.shared_from_this()));

    bool filled = false;
    if (auto gdt = std::get_if<std::shared_ptr<adsdk::GDTNativeAd>>(&adObject)) {
        // The type comes before prepare, which takes its proportions from it.
        overlay->setNativeAdType(GDTOverlay);
        overlay->prepare();
        auto ads = std::get_if<GDTNativeAdList>(&adData);
        if (ads && !ads->empty()) {
            overlay->setGdtNative(*gdt);
            overlay->createAdContent(ads->front());
            filled = true;
        }
    } else if (auto inmobi = std::get_if<std::shared_ptr<adsdk::InMobiNative>>(&adObject)) {
        overlay->prepare();
        overlay->setNativeAdType(InMobiOverlay);
        overlay->setImNative(*inmobi);
        overlay->createAdContent(std::holds_alternative<platform::Json>(adData) ? std::get<platform::Json>(adData)
                                                                                 : platform::Json());
        filled = true;
    } else if (auto baidu = std::get_if<std::shared_ptr<adsdk::BaiduNative>>(&adObject)) {
        auto ads = std::get_if<BaiduNativeAdList>(&adData);
        if (ads && !ads->empty() && ads->front() && !ads->front()->isExpired()) {
            overlay->prepare();
            overlay->setNativeAdType(BaiduOverlay);
            overlay->setBaiduNative(*baidu);
            overlay->createAdContent(ads->front());
            filled = true;
        }
    }
    if (!filled) return;
    showInterstitial_ = true;
    overlayTimer_.start(kOverlayDelay, [this] {
        if (closed_ || !customAdView_) return;
        customAdView_->presentAdView();
        view().bringSubviewToFront(customAdView_.get());
    });
}

void PlayerViewController::customInterstitialDidClick(CustomInterstitial& overlay) {
    if (closed_) return;
    auto handle = overlay.adHandle();
    if (!handle) return;
    handle->reportClick();
    if (overlay.nativeAdType() != InMobiOverlay) return;
    if (auto content = std::get_if<platform::Json>(&overlay.nativeAdData())) {
        auto landing = content->is_object() ? content->find("landingURL") : content->end();
        if (landing != content->end() && landing->is_string()) {
            auto& app = Application::sharedApplication();
            if (app.canOpenURL(landing->get<std::string>())) app.openURL(landing->get<std::string>());
        }
    }
    if (handle->currentAdConfig() && handle->currentAdConfig()->click_close()) overlay.closeInterstitial();
}

void PlayerViewController::customInterstitialDidClose(CustomInterstitial&) {
    overlayTimer_.cancel();
    showInterstitial_ = false;
    customAdView_.reset();
    // A clicked overlay that closed another way leaves nothing for the next activation to close.
    closeBaiduNativeInterstitial_ = false;
    if (!closed_ && adVod_) adVod_->releaseHeldLoad();
}

void PlayerViewController::playerDidBecomeActive() {
    if (closed_ || !showInterstitial_ || !closeBaiduNativeInterstitial_ || !customAdView_ ||
        customAdView_->nativeAdType() != BaiduOverlay)
        return;
    if (topBarHidden()) Application::sharedApplication().setStatusBarHidden(true, false);
    showInterstitial_ = false;
    auto overlay = customAdView_;
    overlay->closeInterstitial();
    closeBaiduNativeInterstitial_ = false;
}
