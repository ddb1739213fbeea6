// The Baidu network's splash: shown inside a container view that the app gives it, for the ad
// unit set on it; it asks its delegate for the publisher id and whether to use the location.
// A fetch that does not end within kFetchSeconds fails. The delegate hears of it on the main
// queue, always after the call that caused it has returned.
#pragma once
#include <memory>
#include <string>

#include "platform/adsdk/SplashCreative.h"
#include "platform/ui/View.h"

namespace platform::adsdk {

class BaiduSplashAd;

class BaiduSplashAdDelegate {
  public:
    virtual ~BaiduSplashAdDelegate() = default;
    virtual std::string publisherId() = 0;
    virtual bool enableLocation() { return false; }
    virtual void splashSuccessPresentScreen(BaiduSplashAd&) {}
    virtual void splashlFailPresentScreen(BaiduSplashAd&, const std::string& /*reason*/) {}
    virtual void splashDidClicked(BaiduSplashAd&) {}
    virtual void splashDidDismissScreen(BaiduSplashAd&) {}
};

class BaiduSplashAd : public std::enable_shared_from_this<BaiduSplashAd> {
  public:
    static constexpr double kFetchSeconds = 3;
    static std::shared_ptr<BaiduSplashAd> create();
    ~BaiduSplashAd();

    void setDelegate(std::weak_ptr<BaiduSplashAdDelegate> d) { delegate_ = std::move(d); }
    const std::string& adUnitTag() const { return adUnitTag_; }
    void setAdUnitTag(std::string tag) { adUnitTag_ = std::move(tag); }
    bool canSplashClick() const { return canSplashClick_; }
    void setCanSplashClick(bool on) { canSplashClick_ = on; }

    void loadAndDisplayUsingContainerView(const std::shared_ptr<ui::View>& container);
    SplashAdView* adView() const { return run_.view(); }

  private:
    BaiduSplashAd() = default;
    void tell(void (BaiduSplashAdDelegate::*call)(BaiduSplashAd&));
    std::weak_ptr<BaiduSplashAdDelegate> delegate_;
    std::string adUnitTag_;
    bool canSplashClick_ = false;
    SplashAdRun run_;
};

} // namespace platform::adsdk
