// The GDT network's splash ad: made for an application key and a placement, it covers the window
// with its background while it fetches (for at most the fetch delay), then shows the creative full
// screen until it is skipped, its time is up or it is tapped. Its delegate hears of it on the main
// queue, always after the call that caused it has returned.
#pragma once
#include <memory>
#include <string>

#include "platform/adsdk/SplashCreative.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace platform::adsdk {

class GDTSplashAd;

class GDTSplashAdDelegate {
  public:
    virtual ~GDTSplashAdDelegate() = default;
    virtual void splashAdSuccessPresentScreen(GDTSplashAd&) {}
    virtual void splashAdFailToPresent(GDTSplashAd&, const std::string& /*error*/) {}
    virtual void splashAdApplicationWillEnterBackground(GDTSplashAd&) {}
    virtual void splashAdClicked(GDTSplashAd&) {}
    virtual void splashAdClosed(GDTSplashAd&) {}
    virtual void splashAdWillPresentFullScreenModal(GDTSplashAd&) {}
    virtual void splashAdDidDismissFullScreenModal(GDTSplashAd&) {}
};

class GDTSplashAd : public std::enable_shared_from_this<GDTSplashAd> {
  public:
    static std::shared_ptr<GDTSplashAd> create(std::string appkey, std::string placementId);
    ~GDTSplashAd();

    const std::string& appkey() const { return appkey_; }
    const std::string& placementId() const { return placementId_; }
    void setBackgroundImage(std::shared_ptr<ui::Image> image) { background_ = std::move(image); }
    void setDelegate(std::weak_ptr<GDTSplashAdDelegate> d) { delegate_ = std::move(d); }
    double fetchDelay() const { return fetchDelay_; }
    void setFetchDelay(double seconds) { fetchDelay_ = seconds; }

    void loadAdAndShowInWindow(const std::shared_ptr<ui::Window>& window);
    // The cover over the window while it fetches or shows; nullptr once it has ended.
    ui::View* coverView() const { return cover_.get(); }

  private:
    GDTSplashAd(std::string appkey, std::string placementId);
    void tell(void (GDTSplashAdDelegate::*call)(GDTSplashAd&));
    void removeCover();
    std::string appkey_, placementId_;
    std::shared_ptr<ui::Image> background_;
    std::weak_ptr<GDTSplashAdDelegate> delegate_;
    double fetchDelay_ = 3;
    std::shared_ptr<ui::View> cover_;
    SplashAdRun run_;
};

} // namespace platform::adsdk
