// The few network calls the native renderings make, and what they read from the networks' ads,
// kept in one place so the views stay apart from the networks' facades.
#pragma once
#include <memory>
#include <string>

#include "ads/NativeAd.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace platform::adsdk {
class BaiduNativeAdView;
}

namespace nativeads {

// "screenshots" -> "url" and "landingURL" of InMobi content; empty when absent or not text.
std::string inMobiPictureURL(const NativeAdItem& item);
std::string inMobiLandingURL(const NativeAdItem& item);
// The picture address of a GDT ad ("img" of its properties); empty when absent.
std::string gdtPictureURL(const NativeAdItem& item);

// InMobi counts an impression while an ad is bound to a view, and a click when reported.
void bindInMobi(const std::shared_ptr<platform::adsdk::InMobiNative>& native, platform::ui::View& view);
void unbindInMobi(const std::shared_ptr<platform::adsdk::InMobiNative>& native, platform::ui::View& view);
void reportInMobiClick(const std::shared_ptr<platform::adsdk::InMobiNative>& native);

// GDT counts an impression when an ad is attached to the view that shows it, and opens the ad on
// a click.
void attachGDT(const std::shared_ptr<platform::adsdk::GDTNativeAd>& native, const NativeAdItem& item,
               platform::ui::View& view);
void clickGDT(const std::shared_ptr<platform::adsdk::GDTNativeAd>& native, const NativeAdItem& item);

// Baidu draws its ads in a view of its own: a plain picture ad (material type 0) gets one with
// `mainImage` as its picture; other ads get none.
std::shared_ptr<platform::adsdk::BaiduNativeAdView>
makeBaiduAdView(const std::shared_ptr<platform::adsdk::BaiduNativeAdObject>& ad,
                const std::shared_ptr<platform::ui::ImageView>& mainImage);
std::shared_ptr<platform::ui::View> asView(const std::shared_ptr<platform::adsdk::BaiduNativeAdView>& view);
void trackBaiduImpression(const std::shared_ptr<platform::adsdk::BaiduNativeAdView>& view,
                          const std::shared_ptr<platform::adsdk::BaiduNativeAdObject>& ad);
// Has the Baidu view load and show the ad, and counts the impression once it is shown (nothing
// when the view has gone by then).
void displayBaiduAd(const std::shared_ptr<platform::adsdk::BaiduNativeAdView>& view,
                    const std::shared_ptr<platform::adsdk::BaiduNativeAdObject>& ad);

} // namespace nativeads
