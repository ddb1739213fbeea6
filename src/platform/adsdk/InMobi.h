// The InMobi network's banner, interstitial and native ad (the stand-in of its SDK). Every load
// needs InMobiSdk::initWithAccountID first (the first account id is kept). Placement ids are
// 64-bit integers. Callbacks follow the delivery rule of AdNetwork.h.
//
//   InMobiSdk::initWithAccountID(appkey);
//   auto native = InMobiNative::make(placementId); native->setDelegate(this); native->load();
//   ... nativeDidFinishLoading: parse native.adContent() (JSON text with "screenshots" {"url"}
//   and "landingURL"); InMobiSdk::bind(native, view) counts the impression;
//   native.reportAdClick() pings the click trackers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"

#include "platform/adsdk/AdBannerView.h"
#include "platform/adsdk/AdInterstitial.h"

namespace platform::adsdk {

class InMobiBanner;
class InMobiInterstitial;
class InMobiNative;

class InMobiSdk {
  public:
    // Keeps the first account id it is given; later calls change nothing.
    static void initWithAccountID(const std::string& accountID);
    static bool isInitialised();
    static std::string accountID();
    // Binds a native ad to the view that shows it: its impression is pinged once per ad.
    static void bind(InMobiNative& native, ui::View& view);
    static void unbind(ui::View& view);
    // The view a native ad is bound to now, or nullptr.
    static ui::View* boundView(const InMobiNative& native);
    // Forgets the account (for tests).
    static void reset();
};

// ---- banner

class InMobiBannerDelegate : public AdDelegate {
  public:
    virtual void bannerDidFinishLoading(InMobiBanner&) {}
    virtual void bannerDidFailToLoadWithError(InMobiBanner&, const AdError&) {}
    // A tap: the parameters hold "landingURL".
    virtual void bannerDidInteractWithParams(InMobiBanner&, const platform::Json&) {}
    virtual void userWillLeaveApplicationFromBanner(InMobiBanner&) {}
    virtual void bannerWillPresentScreen(InMobiBanner&) {}
    virtual void bannerDidPresentScreen(InMobiBanner&) {}
    virtual void bannerWillDismissScreen(InMobiBanner&) {}
    virtual void bannerDidDismissScreen(InMobiBanner&) {}
    virtual void bannerRewardActionCompleted(InMobiBanner&, const platform::Json&) {}
};

class InMobiBanner : public AdBannerView {
  public:
    std::string className() const override { return "InMobiBanner"; }
    static std::shared_ptr<InMobiBanner> make(ui::Rect frame, std::int64_t placementId) {
        return View::make<InMobiBanner>(frame, placementId);
    }
    std::int64_t placementId() const { return placementId_; }
    void setDelegate(InMobiBannerDelegate* d) { delegate_.set(d); }
    InMobiBannerDelegate* delegate() const { return delegate_.get(); }
    void load();

  protected:
    InMobiBanner(ui::Rect frame, std::int64_t placementId);
    friend class ui::View;
    void bannerDidShow() override;
    void bannerDidFail(const AdError& e) override;
    void bannerDidClick() override;
    void bannerWillLeaveApplication() override;

  private:
    DelegateRef<InMobiBannerDelegate> delegate_;
    std::int64_t placementId_;
};

// ---- interstitial

class InMobiInterstitialDelegate : public AdDelegate {
  public:
    virtual void interstitialDidFinishLoading(InMobiInterstitial&) {}
    virtual void interstitialDidFailToLoadWithError(InMobiInterstitial&, const AdError&) {}
    virtual void interstitialDidPresent(InMobiInterstitial&) {}
    virtual void interstitialDidInteractWithParams(InMobiInterstitial&, const platform::Json&) {}
    virtual void userWillLeaveApplicationFromInterstitial(InMobiInterstitial&) {}
    virtual void interstitialWillDismiss(InMobiInterstitial&) {}
    virtual void interstitialDidDismiss(InMobiInterstitial&) {}
};

class InMobiInterstitial : public AdInterstitial {
  public:
    static std::shared_ptr<InMobiInterstitial> make(std::int64_t placementId) {
        return std::shared_ptr<InMobiInterstitial>(new InMobiInterstitial(placementId));
    }
    std::int64_t placementId() const { return placementId_; }
    void setDelegate(InMobiInterstitialDelegate* d) { delegate_.set(d); }
    InMobiInterstitialDelegate* delegate() const { return delegate_.get(); }
    void load();
    bool isReady() const { return AdInterstitial::isReady(); }
    bool showFromViewController(ui::ViewController& root) { return presentFrom(root); }

  private:
    explicit InMobiInterstitial(std::int64_t placementId);
    void interstitialDidLoad() override;
    void interstitialDidFail(const AdError& e) override;
    void interstitialDidPresent() override;
    void interstitialDidClick() override;
    void interstitialWillLeaveApplication() override;
    void interstitialWillDismiss() override;
    void interstitialDidDismiss() override;
    DelegateRef<InMobiInterstitialDelegate> delegate_;
    std::int64_t placementId_;
};

// ---- native

class InMobiNativeDelegate : public AdDelegate {
  public:
    virtual void nativeDidFinishLoading(InMobiNative&) {}
    virtual void nativeDidFailToLoadWithError(InMobiNative&, const AdError&) {}
    virtual void nativeWillPresentScreen(InMobiNative&) {}
    virtual void nativeDidPresentScreen(InMobiNative&) {}
    virtual void nativeWillDismissScreen(InMobiNative&) {}
    virtual void nativeDidDismissScreen(InMobiNative&) {}
    virtual void userWillLeaveApplicationFromNative(InMobiNative&) {}
};

// A native ad whose content the application draws: adContent() is the ad's JSON text.
class InMobiNative : public std::enable_shared_from_this<InMobiNative> {
  public:
    static std::shared_ptr<InMobiNative> make(std::int64_t placementId) {
        return std::shared_ptr<InMobiNative>(new InMobiNative(placementId));
    }
    ~InMobiNative();
    std::int64_t placementId() const { return placementId_; }
    void setDelegate(InMobiNativeDelegate* d) { delegate_.set(d); }
    InMobiNativeDelegate* delegate() const { return delegate_.get(); }
    void load();
    // The ad content, JSON text; empty until loaded.
    const std::string& adContent() const;
    const std::optional<AdCreative>& creative() const { return creative_; }
    // The user clicked the ad (the application opened the landing address itself): click
    // trackers are pinged. `params` are the application's own and are not read.
    void reportAdClick(const platform::Json& params = nullptr);

  private:
    explicit InMobiNative(std::int64_t placementId);
    friend class InMobiSdk;
    DelegateRef<InMobiNativeDelegate> delegate_;
    std::int64_t placementId_;
    std::unique_ptr<CreativeRequest> request_;
    std::optional<AdCreative> creative_;
    std::weak_ptr<ui::View> bound_;
    bool impressed_ = false;
    CallbackGate gate_;
};

} // namespace platform::adsdk
