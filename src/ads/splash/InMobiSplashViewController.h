// The InMobi splash screen: a full-screen picture ad from the InMobi splash-ad cache with a skip
// button that counts down from five seconds. A tap on the picture pings the click trackers and
// opens the landing page; showing it pings the render trackers. Its delegate (the application
// delegate) presents it once the ad has loaded and takes it away when it is dismissed.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"

#include "ads/splash/InMobiRequestHandler.h"
#include "ads/splash/SplashScreenDataClass.h"
#include "frame/BaseViewController.h"
#include "frame/InMobiSplashScreen.h"
#include "platform/adsdk/InMobiSplashCache.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

class InMobiSplashViewController : public BaseViewController,
                                   public platform::adsdk::InMobiSplashCacheReceiver {
  public:
    static constexpr long kCountdownStart = 5;
    static constexpr int kImageCacheMB = 10;
    static constexpr int kCacheTimeoutMs = 1500;

    // A screen with its delegate that asks the splash-ad cache for an ad at once.
    static std::shared_ptr<InMobiSplashViewController>
    create(std::weak_ptr<InMobiSplashViewControllerDelegate> delegate);
    std::string className() const override { return "InMobiSplashViewController"; }

    void viewDidLoad() override;

    // --- the cache's answers
    void splashAdAvailable(const std::string& adRecord,
                           const std::map<std::string, std::string>& pictures) override;
    void splashAdNotAvailable() override;

    // The ad of a record and its pictures; nullptr when "pubContent" does not decode to an object.
    static std::shared_ptr<SplashScreenDataClass>
    extractSplashAd(const platform::Json& record, const std::map<std::string, std::string>& pictures);
    void renderAd(const std::shared_ptr<SplashScreenDataClass>& data);
    void OnSplashAdClicked();
    void splashStatus();
    void skipSplash();
    void dismissSplash(bool byClick);

    std::shared_ptr<platform::ui::ImageView> adImage() const { return adImage_; }
    std::shared_ptr<platform::ui::Button> btn_skip() const { return btn_skip_; }
    std::weak_ptr<InMobiSplashViewControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<InMobiSplashViewControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<platform::ui::Image> launchImage() const { return launchImage_; }
    void setLaunchImage(std::shared_ptr<platform::ui::Image> i) { launchImage_ = std::move(i); }
    std::shared_ptr<SplashScreenDataClass> splashData() const { return splashData_; }
    void setSplashData(std::shared_ptr<SplashScreenDataClass> d) { splashData_ = std::move(d); }
    long countdown() const { return countdown_; }

  protected:
    InMobiSplashViewController();
    friend class platform::ui::ViewController;

  private:
    std::shared_ptr<InMobiRequestHandler> inMobiRequestHandler_;
    platform::adsdk::InMobiSplashCache* splashCache_ = nullptr;
    platform::RepeatingTimer splashTimer_;
    std::shared_ptr<platform::ui::ImageView> adImage_;
    std::shared_ptr<platform::ui::Button> btn_skip_;
    std::weak_ptr<InMobiSplashViewControllerDelegate> delegate_;
    std::shared_ptr<platform::ui::Image> launchImage_;
    std::shared_ptr<SplashScreenDataClass> splashData_;
    // Each splash counts down from the start on its own.
    long countdown_ = kCountdownStart;
    bool dismissed_ = false;
};
