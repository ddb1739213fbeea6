// A banner-sized strip of our own that shows an InMobi native ad (its picture, centred on grey),
// counts the impression with the network, and passes a tap on to the ad's landing page and to its
// delegate.
#pragma once
#include <memory>

#include "ads/CustomBannerDelegate.h"
#include "ads/NativeAd.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class CustomBanner : public platform::ui::View {
  public:
    // A prepared banner (CustomBanner::init()).
    static std::shared_ptr<CustomBanner> init();
    std::string className() const override { return "CustomBanner"; }

    // The screen's width by 50 points (90 on a tablet); a tap anywhere is a click.
    void prepare();
    // Keeps the ad and shows its picture ("screenshots" -> "url" of InMobi content); then the
    // network counts the impression.
    void createAdContent(NativeAdItem adData);
    // A tap: an InMobi ad opens its landing page and counts the click; the delegate is told.
    void nativeBannerDidClick();
    // Unbinds the ad from the network, forgets it and leaves the view tree.
    void bannerClose();

    const std::shared_ptr<platform::adsdk::InMobiNative>& imNative() const { return imNative_; }
    void setImNative(std::shared_ptr<platform::adsdk::InMobiNative> n) { imNative_ = std::move(n); }
    const NativeAdItem& nativeAdData() const { return nativeAdData_; }
    void setNativeAdData(NativeAdItem d) { nativeAdData_ = std::move(d); }
    long nativeAdType() const { return nativeAdType_; }
    void setNativeAdType(long t) { nativeAdType_ = t; }
    std::shared_ptr<CustomBannerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CustomBannerDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<platform::ui::ImageView>& img_ad() const { return img_ad_; }

  protected:
    CustomBanner() = default;
    friend class platform::ui::View;
    void didCreate() override { prepare(); }

  private:
    std::shared_ptr<platform::adsdk::InMobiNative> imNative_;
    NativeAdItem nativeAdData_;
    long nativeAdType_ = 0;
    std::weak_ptr<CustomBannerDelegate> delegate_;
    std::shared_ptr<platform::ui::ImageView> img_ad_;
};
