// The GDT network's banner, interstitial and native ads (the stand-in of its SDK). Callbacks follow
// the delivery rule of AdNetwork.h: later turn of the main queue, never after the object was
// dropped or its delegate cleared.
//
//   auto banner = GDTBannerView::make({0, 0, w, 50}, appkey, placeid);
//   banner->setDelegate(this); banner->setCurrentViewController(root);
//   banner->setShowCloseBtn(false); banner->setIsGpsOn(false); banner->loadAdAndShow();
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "platform/adsdk/AdBannerView.h"
#include "platform/adsdk/AdInterstitial.h"

namespace platform::ui {
class ViewController;
}

namespace platform::adsdk {

class GDTBannerView;
class GDTInterstitial;
class GDTNativeAd;

// ---- banner

class GDTBannerViewDelegate : public AdDelegate {
  public:
    virtual void bannerViewDidReceived(GDTBannerView&) {}
    virtual void bannerViewFailToReceived(GDTBannerView&, const AdError&) {}
    virtual void bannerViewClicked(GDTBannerView&) {}
    // The banner closes itself (its own close control).
    virtual void bannerViewWillClose(GDTBannerView&) {}
};

class GDTBannerView : public AdBannerView {
  public:
    std::string className() const override { return "GDTBannerView"; }
    static std::shared_ptr<GDTBannerView> make(ui::Rect frame, std::string appkey, std::string placementId) {
        return View::make<GDTBannerView>(frame, std::move(appkey), std::move(placementId));
    }
    void setDelegate(GDTBannerViewDelegate* d) { delegate_.set(d); }
    GDTBannerViewDelegate* delegate() const { return delegate_.get(); }
    // The screen a landing page would be presented from (not retained).
    void setCurrentViewController(const std::shared_ptr<ui::ViewController>& vc) { presenter_ = vc; }
    std::shared_ptr<ui::ViewController> currentViewController() const { return presenter_.lock(); }
    void setShowCloseBtn(bool on);
    bool showCloseBtn() const { return showClose_; }
    void setIsGpsOn(bool on) { gps_ = on; }
    bool isGpsOn() const { return gps_; }
    // Fetches a creative and shows it in this view.
    void loadAdAndShow();
    const std::string& appkey() const { return appkey_; }
    const std::string& placementId() const { return placementId_; }

  protected:
    GDTBannerView(ui::Rect frame, std::string appkey, std::string placementId);
    friend class ui::View;
    void bannerDidShow() override;
    void bannerDidFail(const AdError& e) override;
    void bannerDidClick() override;
    void bannerDidClose() override;

  private:
    DelegateRef<GDTBannerViewDelegate> delegate_;
    std::weak_ptr<ui::ViewController> presenter_;
    std::string appkey_, placementId_;
    bool showClose_ = true;
    bool gps_ = true;
};

// ---- interstitial

class GDTInterstitialDelegate : public AdDelegate {
  public:
    virtual void interstitialSuccessToLoadAd(GDTInterstitial&) {}
    virtual void interstitialFailToLoadAd(GDTInterstitial&, const AdError&) {}
    virtual void interstitialDidPresentScreen(GDTInterstitial&) {}
    virtual void interstitialClicked(GDTInterstitial&) {}
    virtual void interstitialWillDismissScreen(GDTInterstitial&) {}
    virtual void interstitialDidDismissScreen(GDTInterstitial&) {}
};

class GDTInterstitial : public AdInterstitial {
  public:
    static std::shared_ptr<GDTInterstitial> make(std::string appkey, std::string placementId) {
        return std::shared_ptr<GDTInterstitial>(new GDTInterstitial(std::move(appkey), std::move(placementId)));
    }
    void setDelegate(GDTInterstitialDelegate* d) { delegate_.set(d); }
    GDTInterstitialDelegate* delegate() const { return delegate_.get(); }
    void setIsGpsOn(bool on) { gps_ = on; }
    bool isGpsOn() const { return gps_; }
    void loadAd();
    bool isReady() const { return AdInterstitial::isReady(); }
    // Presents when ready; false otherwise.
    bool presentFromRootViewController(ui::ViewController& root) { return presentFrom(root); }

  private:
    GDTInterstitial(std::string appkey, std::string placementId);
    void interstitialDidLoad() override;
    void interstitialDidFail(const AdError& e) override;
    void interstitialDidPresent() override;
    void interstitialDidClick() override;
    void interstitialWillDismiss() override;
    void interstitialDidDismiss() override;
    DelegateRef<GDTInterstitialDelegate> delegate_;
    std::string appkey_, placementId_;
    bool gps_ = true;
};

// ---- native

// One native ad: its properties hold "title", "desc", "icon" and "img" (picture addresses).
class GDTNativeAdData {
  public:
    explicit GDTNativeAdData(AdCreative creative);
    const platform::Json& properties() const { return properties_; }
    const AdCreative& creative() const { return creative_; }

  private:
    friend class GDTNativeAd;
    AdCreative creative_;
    platform::Json properties_;
    bool impressed_ = false;
};

class GDTNativeAdDelegate : public AdDelegate {
  public:
    virtual void nativeAdSuccessToLoad(GDTNativeAd&, const std::vector<std::shared_ptr<GDTNativeAdData>>&) {}
    virtual void nativeAdFailToLoad(GDTNativeAd&, const AdError&) {}
    // After a click: the landing page is about to show, the application about to go to the
    // background (the landing address opens), and the ad closed (back from the landing page).
    virtual void nativeAdWillPresentScreen(GDTNativeAd&) {}
    virtual void nativeAdApplicationWillEnterBackground(GDTNativeAd&) {}
    virtual void nativeAdClosed(GDTNativeAd&) {}
};

// The native loader: fetches ad data that the application draws itself, counts the impression
// when told the data is shown in a view, and opens the ad when told of a click.
class GDTNativeAd : public std::enable_shared_from_this<GDTNativeAd> {
  public:
    static std::shared_ptr<GDTNativeAd> make(std::string appkey, std::string placementId) {
        return std::shared_ptr<GDTNativeAd>(new GDTNativeAd(std::move(appkey), std::move(placementId)));
    }
    ~GDTNativeAd();
    void setDelegate(GDTNativeAdDelegate* d) { delegate_.set(d); }
    GDTNativeAdDelegate* delegate() const { return delegate_.get(); }
    void setControllerForPresentingModalView(const std::shared_ptr<ui::ViewController>& vc) { presenter_ = vc; }
    std::shared_ptr<ui::ViewController> controllerForPresentingModalView() const { return presenter_.lock(); }
    // Asks for `count` ads (at least 1).
    void loadAd(int count);
    // The data is shown in `view`: its impression is pinged once.
    void attachAd(GDTNativeAdData& data, ui::View& view);
    // The user tapped the data's ad: click trackers pinged, landing address opened, delegate told.
    void clickAd(const GDTNativeAdData& data);

  private:
    GDTNativeAd(std::string appkey, std::string placementId);
    DelegateRef<GDTNativeAdDelegate> delegate_;
    std::weak_ptr<ui::ViewController> presenter_;
    std::string appkey_, placementId_;
    std::unique_ptr<CreativeRequest> request_;
    CallbackGate gate_;
};

} // namespace platform::adsdk
