// A dimmed full-screen overlay of our own that shows a native ad of GDT, InMobi or Baidu as an
// interstitial: the ad's picture in a centred area with a close button, the impression and the
// click counted with the network, and both told to its delegate.
//
// Order of use: initWithRootViewController, setDelegate, setAdHandle, then prepare and
// setNativeAdType (prepare takes its proportions from the type set at that moment), the matching
// native object (setGdtNative, setImNative or setBaiduNative), createAdContent, presentAdView.
#pragma once
#include <memory>

#include "ads/CustomInterstitialDelegate.h"
#include "ads/NativeAd.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class AdHandle;
namespace platform::adsdk {
class BaiduNativeAdView;
}

class CustomInterstitial : public platform::ui::View {
  public:
    // An empty overlay for that screen; a close-button side of 0 means 20 points.
    static std::shared_ptr<CustomInterstitial>
    initWithRootViewController(const std::shared_ptr<platform::ui::ViewController>& rootViewController,
                               double btnSize);
    std::string className() const override { return "CustomInterstitial"; }

    // Builds the overlay over the root screen's bounds: the dimmed background, the ad area and
    // its close button.
    void prepare();
    // Fills the ad area from one ad of the type set.
    void createAdContent(NativeAdItem adData);
    // Pins the picture to fill the ad area.
    void adImageLayout();
    // Counts the impression with the network and shows the overlay on the root screen.
    void presentAdView();
    // Empties the ad area, leaves the view tree and lets go of the ad and the network object.
    void clearContent();
    // clearContent, then the delegate hears of the close. Also the close button's action.
    void closeInterstitial();
    // A tap on the ad area: the network counts the click; the delegate hears of it.
    void interstitialAdClick();

    double btnSize() const { return btnSize_; }
    void setBtnSize(double s) { btnSize_ = s; }
    const std::shared_ptr<platform::ui::View>& view_ad_content() const { return view_ad_content_; }
    const std::shared_ptr<platform::ui::Button>& btn_close() const { return btn_close_; }
    const std::shared_ptr<platform::ui::ImageView>& img_ad() const { return img_ad_; }
    std::shared_ptr<platform::ui::ViewController> rootViewController() const {
        return rootViewController_.lock();
    }
    void setRootViewController(std::weak_ptr<platform::ui::ViewController> vc) {
        rootViewController_ = std::move(vc);
    }
    const std::shared_ptr<platform::adsdk::GDTNativeAd>& gdtNative() const { return gdtNative_; }
    void setGdtNative(std::shared_ptr<platform::adsdk::GDTNativeAd> n) { gdtNative_ = std::move(n); }
    const std::shared_ptr<platform::adsdk::InMobiNative>& imNative() const { return imNative_; }
    void setImNative(std::shared_ptr<platform::adsdk::InMobiNative> n) { imNative_ = std::move(n); }
    const std::shared_ptr<platform::adsdk::BaiduNative>& baiduNative() const { return baiduNative_; }
    void setBaiduNative(std::shared_ptr<platform::adsdk::BaiduNative> n) { baiduNative_ = std::move(n); }
    const std::shared_ptr<AdHandle>& adHandle() const { return adHandle_; }
    void setAdHandle(std::shared_ptr<AdHandle> h) { adHandle_ = std::move(h); }
    const NativeAdItem& nativeAdData() const { return nativeAdData_; }
    void setNativeAdData(NativeAdItem d) { nativeAdData_ = std::move(d); }
    long nativeAdType() const { return nativeAdType_; }
    void setNativeAdType(long t) { nativeAdType_ = t; }
    std::shared_ptr<CustomInterstitialDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CustomInterstitialDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<platform::adsdk::BaiduNativeAdView>& baiduNativeAdView() const {
        return baiduNativeAdView_;
    }

    // The ad area's frame in the overlay for an overlay of `size`, a native type and the
    // interface's turn: portrait keeps 15 points each side, landscape takes the height less 30.
    static platform::ui::Rect contentFrame(platform::ui::Size size, long nativeAdType, bool portrait);

  protected:
    CustomInterstitial() = default;
    friend class platform::ui::View;

  private:
    std::shared_ptr<platform::adsdk::BaiduNativeAdObject> baiduAdData_;
    std::shared_ptr<platform::adsdk::BaiduNativeAdView> baiduNativeAdView_;
    double btnSize_ = 0;
    std::shared_ptr<platform::ui::View> view_ad_content_;
    std::shared_ptr<platform::ui::Button> btn_close_;
    std::shared_ptr<platform::ui::ImageView> img_ad_;
    std::weak_ptr<platform::ui::ViewController> rootViewController_;
    std::shared_ptr<platform::adsdk::GDTNativeAd> gdtNative_;
    std::shared_ptr<platform::adsdk::InMobiNative> imNative_;
    std::shared_ptr<platform::adsdk::BaiduNative> baiduNative_;
    std::shared_ptr<AdHandle> adHandle_;
    NativeAdItem nativeAdData_;
    long nativeAdType_ = 0;
    std::weak_ptr<CustomInterstitialDelegate> delegate_;
};
