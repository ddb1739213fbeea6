// The Google network's banner and interstitial (the stand-in of its SDK). Callbacks follow the
// delivery rule of AdNetwork.h. A tap on a banner first presents the landing screen, then leaves
// the application: two callbacks.
//
//   auto banner = GoogleBannerView::make(GoogleAdSize::smartBannerPortrait());
//   banner->setAdUnitID(placeid); banner->setRootViewController(root);
//   banner->setDelegate(this); banner->loadRequest();
#pragma once
#include <memory>
#include <string>

#include "platform/adsdk/AdBannerView.h"
#include "platform/adsdk/AdInterstitial.h"

namespace platform::adsdk {

// Forward declarations let the delegate classes below name the ad types in their signatures.
class GoogleBannerView;
class GoogleInterstitial;

// Its size supplies the width and height of the banner's frame when the banner is made.
struct GoogleAdSize {
    ui::Size size;
    // The full width of the screen in portrait, 50 high (90 on a tablet).
    static GoogleAdSize smartBannerPortrait();
};

// Every method has an empty default body, so a delegate overrides only the events it cares about.
// The banner's base-class event overrides call these methods.
class GoogleBannerViewDelegate : public AdDelegate {
  public:
    virtual void adViewDidReceiveAd(GoogleBannerView&) {}
    virtual void adViewDidFailToReceiveAd(GoogleBannerView&, const AdError&) {}
    virtual void adViewWillPresentScreen(GoogleBannerView&) {}
    virtual void adViewWillLeaveApplication(GoogleBannerView&) {}
};

class GoogleBannerView : public AdBannerView {
  public:
    std::string className() const override { return "GoogleBannerView"; }
    // Construction goes through View::make, which is a friend (see below) because the constructor
    // is protected.
    static std::shared_ptr<GoogleBannerView> make(GoogleAdSize size) { return View::make<GoogleBannerView>(size); }
    void setAdUnitID(std::string id) { adUnitID_ = std::move(id); }
    const std::string& adUnitID() const { return adUnitID_; }
    // The root is held weakly, so the banner does not keep the view controller alive.
    // rootViewController() returns null once the controller is gone.
    void setRootViewController(const std::shared_ptr<ui::ViewController>& vc) { root_ = vc; }
    std::shared_ptr<ui::ViewController> rootViewController() const { return root_.lock(); }
    // Takes a raw pointer, so the caller chooses what is told about this banner's events.
    void setDelegate(GoogleBannerViewDelegate* d) { delegate_.set(d); }
    GoogleBannerViewDelegate* delegate() const { return delegate_.get(); }
    // Loads with a default request.
    void loadRequest();

  protected:
    // Protected, so the only way to build a banner is make, which returns a shared pointer.
    explicit GoogleBannerView(GoogleAdSize size);
    friend class ui::View;
    void bannerDidShow() override;
    void bannerDidFail(const AdError& e) override;
    void bannerDidClick() override;
    void bannerWillLeaveApplication() override;

  private:
    // Read by every event override, and checked for null before each call.
    DelegateRef<GoogleBannerViewDelegate> delegate_;
    std::weak_ptr<ui::ViewController> root_;
    std::string adUnitID_;
};

class GoogleInterstitialDelegate : public AdDelegate {
  public:
    virtual void interstitialDidReceiveAd(GoogleInterstitial&) {}
    virtual void interstitialDidFailToReceiveAd(GoogleInterstitial&, const AdError&) {}
    virtual void interstitialWillPresentScreen(GoogleInterstitial&) {}
    virtual void interstitialWillLeaveApplication(GoogleInterstitial&) {}
    virtual void interstitialWillDismissScreen(GoogleInterstitial&) {}
    virtual void interstitialDidDismissScreen(GoogleInterstitial&) {}
};

// The interstitial is not a View, so make builds it with new directly because the constructor is
// private.
class GoogleInterstitial : public AdInterstitial {
  public:
    // The id is fixed at construction, unlike the banner's id, which is set afterwards.
    static std::shared_ptr<GoogleInterstitial> make(std::string adUnitID) {
        return std::shared_ptr<GoogleInterstitial>(new GoogleInterstitial(std::move(adUnitID)));
    }
    const std::string& adUnitID() const { return adUnitID_; }
    void setDelegate(GoogleInterstitialDelegate* d) { delegate_.set(d); }
    GoogleInterstitialDelegate* delegate() const { return delegate_.get(); }
    void loadRequest();
    // Makes the base class's readiness check public under the interface's own name.
    bool isReady() const { return AdInterstitial::isReady(); }
    // Returns whatever presentFrom returns; a caller can test it to see whether the ad was shown.
    bool presentFromRootViewController(ui::ViewController& root) { return presentFrom(root); }

  private:
    explicit GoogleInterstitial(std::string adUnitID);
    void interstitialDidLoad() override;
    void interstitialDidFail(const AdError& e) override;
    void interstitialDidPresent() override;
    void interstitialWillLeaveApplication() override;
    void interstitialWillDismiss() override;
    void interstitialDidDismiss() override;
    // Every interstitial event override reads this and checks it for null before forwarding.
    DelegateRef<GoogleInterstitialDelegate> delegate_;
    std::string adUnitID_;
};

} // namespace platform::adsdk
