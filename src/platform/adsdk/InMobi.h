// The InMobi network's banner, interstitial and native ad (the stand-in of its SDK). Every load
// needs IMSdk::initWithAccountID first (the first account id is kept). Placement ids are
// 64-bit integers. Callbacks follow the delivery rule of AdNetwork.h.
//
//   IMSdk::initWithAccountID(appkey);
//   auto native = IMNative::make(placementId); native->setDelegate(this); native->load();
//   ... nativeDidFinishLoading: parse native.adContent() (JSON text with "screenshots" {"url"}
//   and "landingURL"); IMSdk::bind(native, view) counts the impression;
//   native.reportAdClick() pings the click trackers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/adsdk/AdBannerView.h"
#include "platform/adsdk/AdInterstitial.h"

namespace platform::adsdk {

class IMBanner;
class IMInterstitial;
class IMNative;

class IMSdk {
  public:
    // Keeps the first account id it is given; later calls change nothing.
    static void initWithAccountID(const std::string& accountID);
    static bool isInitialised();
    static std::string accountID();
    // Binds a native ad to the view that shows it: its impression is pinged once per ad.
    static void bind(IMNative& native, ui::View& view);
    static void unbind(ui::View& view);
    // The view a native ad is bound to now, or nullptr.
    static ui::View* boundView(const IMNative& native);
    // Forgets the account (for tests).
    static void reset();
};

// ---- banner

class IMBannerDelegate : public AdDelegate {
  public:
    virtual void bannerDidFinishLoading(IMBanner&) {}
    virtual void bannerDidFailToLoadWithError(IMBanner&, const AdError&) {}
    // A tap: the parameters hold "landingURL".
    virtual void bannerDidInteractWithParams(IMBanner&, const nlohmann::json&) {}
    virtual void userWillLeaveApplicationFromBanner(IMBanner&) {}
    virtual void bannerWillPresentScreen(IMBanner&) {}
    virtual void bannerDidPresentScreen(IMBanner&) {}
    virtual void bannerWillDismissScreen(IMBanner&) {}
    virtual void bannerDidDismissScreen(IMBanner&) {}
    virtual void bannerRewardActionCompleted(IMBanner&, const nlohmann::json&) {}
};

class IMBanner : public AdBannerView {
  public:
    std::string className() const override { return "IMBanner"; }
    static std::shared_ptr<IMBanner> make(ui::Rect frame, std::int64_t placementId) {
        return View::make<IMBanner>(frame, placementId);
    }
    std::int64_t placementId() const { return placementId_; }
    void setDelegate(IMBannerDelegate* d) { delegate_.set(d); }
    IMBannerDelegate* delegate() const { return delegate_.get(); }
    void load();

  protected:
    IMBanner(ui::Rect frame, std::int64_t placementId);
    friend class ui::View;
    void bannerDidShow() override;
    void bannerDidFail(const AdError& e) override;
    void bannerDidClick() override;
    void bannerWillLeaveApplication() override;

  private:
    DelegateRef<IMBannerDelegate> delegate_;
    std::int64_t placementId_;
};

// ---- interstitial

class IMInterstitialDelegate : public AdDelegate {
  public:
    virtual void interstitialDidFinishLoading(IMInterstitial&) {}
    virtual void interstitialDidFailToLoadWithError(IMInterstitial&, const AdError&) {}
    virtual void interstitialDidPresent(IMInterstitial&) {}
    virtual void interstitialDidInteractWithParams(IMInterstitial&, const nlohmann::json&) {}
    virtual void userWillLeaveApplicationFromInterstitial(IMInterstitial&) {}
    virtual void interstitialWillDismiss(IMInterstitial&) {}
    virtual void interstitialDidDismiss(IMInterstitial&) {}
};

class IMInterstitial : public AdInterstitial {
  public:
    static std::shared_ptr<IMInterstitial> make(std::int64_t placementId) {
        return std::shared_ptr<IMInterstitial>(new IMInterstitial(placementId));
    }
    std::int64_t placementId() const { return placementId_; }
    void setDelegate(IMInterstitialDelegate* d) { delegate_.set(d); }
    IMInterstitialDelegate* delegate() const { return delegate_.get(); }
    void load();
    bool isReady() const { return AdInterstitial::isReady(); }
    bool showFromViewController(ui::ViewController& root) { return presentFrom(root); }

  private:
    explicit IMInterstitial(std::int64_t placementId);
    void interstitialDidLoad() override;
    void interstitialDidFail(const AdError& e) override;
    void interstitialDidPresent() override;
    void interstitialDidClick() override;
    void interstitialWillLeaveApplication() override;
    void interstitialWillDismiss() override;
    void interstitialDidDismiss() override;
    DelegateRef<IMInterstitialDelegate> delegate_;
    std::int64_t placementId_;
};

// ---- native

class IMNativeDelegate : public AdDelegate {
  public:
    virtual void nativeDidFinishLoading(IMNative&) {}
    virtual void nativeDidFailToLoadWithError(IMNative&, const AdError&) {}
    virtual void nativeWillPresentScreen(IMNative&) {}
    virtual void nativeDidPresentScreen(IMNative&) {}
    virtual void nativeWillDismissScreen(IMNative&) {}
    virtual void nativeDidDismissScreen(IMNative&) {}
    virtual void userWillLeaveApplicationFromNative(IMNative&) {}
};

// A native ad whose content the application draws: adContent() is the ad's JSON text.
class IMNative : public std::enable_shared_from_this<IMNative> {
  public:
    static std::shared_ptr<IMNative> make(std::int64_t placementId) {
        return std::shared_ptr<IMNative>(new IMNative(placementId));
    }
    ~IMNative();
    std::int64_t placementId() const { return placementId_; }
    void setDelegate(IMNativeDelegate* d) { delegate_.set(d); }
    IMNativeDelegate* delegate() const { return delegate_.get(); }
    void load();
    // The ad content, JSON text; empty until loaded.
    const std::string& adContent() const;
    const std::optional<AdCreative>& creative() const { return creative_; }
    // The user clicked the ad (the application opened the landing address itself): click
    // trackers are pinged. `params` are the application's own and are not read.
    void reportAdClick(const nlohmann::json& params = nullptr);

  private:
    explicit IMNative(std::int64_t placementId);
    friend class IMSdk;
    DelegateRef<IMNativeDelegate> delegate_;
    std::int64_t placementId_;
    std::unique_ptr<CreativeRequest> request_;
    std::optional<AdCreative> creative_;
    std::weak_ptr<ui::View> bound_;
    bool impressed_ = false;
    CallbackGate gate_;
};

} // namespace platform::adsdk
