/*
 * Adapts the Google banner and interstitial to the shared ad base classes. loadRequest passes the
 * base class a parameter map that holds the ad unit id under "placeid". Each base-class event
 * override forwards to the matching delegate method, and only when a delegate is set. A banner tap
 * is reported as adViewWillPresentScreen, and an interstitial that has presented is reported as
 * interstitialWillPresentScreen.
 */
#include "platform/adsdk/Google.h"

#include "platform/ui/Application.h"

namespace platform::adsdk {

GoogleAdSize GoogleAdSize::smartBannerPortrait() {
    // Taking the smaller side gives the portrait width in either orientation: a 1334 by 750
    // landscape screen yields 750.
    const ui::Screen& s = ui::Screen::mainScreen();
    return {{std::min(s.width(), s.height()), bannerHeight()}};
}

// The frame starts at the origin and is sized to the ad, so the caller positions the banner.
GoogleBannerView::GoogleBannerView(GoogleAdSize size)
    : AdBannerView(Network::Google, {0, 0, size.size.width, size.size.height}) {}

void GoogleBannerView::loadRequest() {
    // The id is read at call time, so setAdUnitID must come first. An unset id goes through as an
    // empty string.
    startLoading({{"placeid", adUnitID_}});
}

void GoogleBannerView::bannerDidShow() {
    // When no delegate is set, get() gives null and the event is dropped.
    if (auto* d = delegate_.get()) d->adViewDidReceiveAd(*this);
}
void GoogleBannerView::bannerDidFail(const AdError& e) {
    if (auto* d = delegate_.get()) d->adViewDidFailToReceiveAd(*this, e);
}
void GoogleBannerView::bannerDidClick() {
    // A tap is reported as the landing screen about to appear.
    if (auto* d = delegate_.get()) d->adViewWillPresentScreen(*this);
}
void GoogleBannerView::bannerWillLeaveApplication() {
    if (auto* d = delegate_.get()) d->adViewWillLeaveApplication(*this);
}

GoogleInterstitial::GoogleInterstitial(std::string adUnitID)
    : AdInterstitial(Network::Google), adUnitID_(std::move(adUnitID)) {}

void GoogleInterstitial::loadRequest() {
    // Uses the same "placeid" key as the banner, filled from the id given to make.
    startLoading({{"placeid", adUnitID_}});
}

void GoogleInterstitial::interstitialDidLoad() {
    if (auto* d = delegate_.get()) d->interstitialDidReceiveAd(*this);
}
void GoogleInterstitial::interstitialDidFail(const AdError& e) {
    if (auto* d = delegate_.get()) d->interstitialDidFailToReceiveAd(*this, e);
}
void GoogleInterstitial::interstitialDidPresent() {
    // The base class's "did present" event maps to the delegate's "will present" method.
    if (auto* d = delegate_.get()) d->interstitialWillPresentScreen(*this);
}
void GoogleInterstitial::interstitialWillLeaveApplication() {
    if (auto* d = delegate_.get()) d->interstitialWillLeaveApplication(*this);
}
void GoogleInterstitial::interstitialWillDismiss() {
    if (auto* d = delegate_.get()) d->interstitialWillDismissScreen(*this);
}
void GoogleInterstitial::interstitialDidDismiss() {
    if (auto* d = delegate_.get()) d->interstitialDidDismissScreen(*this);
}

} // namespace platform::adsdk
