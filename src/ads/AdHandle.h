// One ad placement of one screen (a named slot with a position). It asks the operator for the
// placement's ad source list, loads the sources in the operator's order through the four ad
// networks, moves on to the next source after a failure when the screen asks for it, reports every
// click to the backend, and tells the owning screen what happens through AdHandleDelegate. A
// banner arrives in a container view with a close button of the handler's own; an interstitial is
// presented on request; a native ad is handed to the screen to draw (source 64 the handler draws
// itself as a CustomBanner). Main thread only.
//
// Order of use for a screen: initWithConfig, setDelegate, setRootViewController, optionally
// setAutoNext(true), loadAdConfig; loadAd when the list has arrived; adView after a banner loaded;
// presentInterstitial after an interstitial loaded; cancelAll when the screen goes.
//
// Lifetime: the handler holds its delegate and its root screen weakly, so a screen that owns its
// handler is freed when it goes. After cancelAll the handler is inert: nothing is sent, no delayed
// step runs, no late network callback reaches the screen.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/AdHandleDelegate.h"
#include "ads/CustomBanner.h"
#include "core/AdConfig.h"
#include "core/Communication.h"
#include "core/RequestDelegate.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class AdHandle : public RequestDelegate,
                 public CustomBannerDelegate,
                 public std::enable_shared_from_this<AdHandle> {
  public:
    // A handler for the placement `adType` at `position`, with its API client made (prepare).
    static std::shared_ptr<AdHandle> initWithConfig(std::string adType, unsigned long position);
    ~AdHandle() override;
    AdHandle(const AdHandle&) = delete;
    AdHandle& operator=(const AdHandle&) = delete;

    // A new API client with the handler (held weakly) as its delegate.
    void prepare();
    // Asks "adv_config_v3.php" for the placement's source list.
    void loadAdConfig();
    // Loads the source at currentAdIndex, passing over sources without a loader. Whatever the
    // previous source left (a banner, an interstitial, a native loader) is torn down first.
    void loadAd();
    // The banner container with a fresh close button (left or right at random), or nothing.
    std::shared_ptr<platform::ui::View> adView();
    // Presents the loaded interstitial from the root screen when its network reports it ready.
    void presentInterstitial();
    // Reports a click (also the close button's action and what a screen calls when the user taps
    // a native ad it draws itself) and moves on to the next source.
    void reportClick();
    void closeInterstitial();
    void destroyAdView();
    void createAdView();
    void createNativeBanner(long type);
    void excuteDelegate(bool failed);
    void loadFailed();
    // Tears everything down and sends nothing more; delayed steps and late callbacks do nothing.
    void cancelAll();

    // The per-network loaders.
    void loadGoogleBanner();
    void loadInMobiBanner();
    void loadGDTBanner();
    void loadBaiduBanner();
    void loadInMobiInterstitial();
    void loadGoogleInterstitial();
    void loadGDTChaping();
    void loadBaiduInterstitial();
    void loadGDTNative();
    void loadBaiduNative();
    void loadInMobiNative();

    // The API client's reports.
    unsigned implementedOperations() const override { return DidSucceed | DidFailed; }
    void apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication& comm) override;
    void apiRequestDidFailed(std::shared_ptr<ApiResponse> response, Communication& comm) override;
    // The handler's own native banner was tapped.
    void customBannerDidClick(CustomBanner& banner) override;

    // --- properties
    const std::shared_ptr<AdConfig>& currentAdConfig() const { return currentAdConfig_; }
    void setCurrentAdConfig(std::shared_ptr<AdConfig> c) { currentAdConfig_ = std::move(c); }
    unsigned long position() const { return position_; }
    void setPosition(unsigned long p) { position_ = p; }
    const std::string& adType() const { return adType_; }
    void setAdType(std::string t) { adType_ = std::move(t); }
    std::shared_ptr<AdHandleDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AdHandleDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<platform::ui::ViewController> rootViewController() const {
        return rootViewController_.lock();
    }
    void setRootViewController(std::weak_ptr<platform::ui::ViewController> vc) {
        rootViewController_ = std::move(vc);
    }
    bool autoNext() const { return autoNext_; }
    void setAutoNext(bool on) { autoNext_ = on; }
    bool interstitialFinish() const { return interstitialFinish_; }
    void setInterstitialFinish(bool on) { interstitialFinish_ = on; }
    bool interstitialClick() const { return interstitialClick_; }
    void setInterstitialClick(bool on) { interstitialClick_ = on; }

    // --- state, for screens and tests
    const std::shared_ptr<Communication>& comm() const { return comm_; }
    const std::vector<std::shared_ptr<AdConfig>>& adConfigArr() const { return adConfigArr_; }
    size_t currentAdIndex() const { return currentAdIndex_; }
    const std::shared_ptr<platform::ui::View>& currentAdView() const { return currentAdView_; }
    const std::shared_ptr<platform::ui::Button>& btn_close() const { return btn_close_; }
    const std::shared_ptr<CustomBanner>& nativeBanner() const { return nativeBanner_; }
    bool isCancelled() const { return cancelled_; }

    // Banner height: 90 points on a tablet, else 50.
    static double bannerHeight();

  private:
    AdHandle(std::string adType, unsigned long position);

    // The network objects of the source in use, one slot per network and kind.
    struct Networks;
    friend struct Networks;
    enum class Kind { Banner, Interstitial, Native, NativeBanner };

    // What the network objects report (each network callback maps onto one of these).
    void adLoaded(Kind kind);
    void nativeAdLoaded(const NativeAdObject& adObject, const NativeAdData& adData);
    void adFailed(Kind kind);
    void adClicked();
    void adDismissed();
    void nativeAdClosed();
    void inMobiNativeLoaded(const std::string& content);

    void takeSourceList(const std::shared_ptr<ApiResponse>& response);
    void startPlacement();
    // Drops every network object (views leave the tree, delegates are cleared).
    void destroyNetworkObjects();
    std::shared_ptr<platform::adsdk::InMobiNative> inMobiNativeObject() const;
    std::shared_ptr<AdHandleDelegate> delegateFor(AdHandleDelegate::Operation op) const;

    std::shared_ptr<Communication> comm_;
    std::vector<std::shared_ptr<AdConfig>> adConfigArr_;
    size_t currentAdIndex_ = 0;
    std::shared_ptr<platform::ui::View> currentAdView_;
    std::shared_ptr<platform::ui::Button> btn_close_;
    std::unique_ptr<Networks> networks_;
    std::shared_ptr<CustomBanner> nativeBanner_;
    bool autoNext_ = false;
    bool interstitialFinish_ = false;
    bool interstitialClick_ = false;
    std::shared_ptr<AdConfig> currentAdConfig_;
    // The source whose ad was last loaded: a new list (a click's answer) replaces the current
    // source while that ad may still be on screen and report its close.
    std::shared_ptr<AdConfig> loadedAdConfig_;
    unsigned long position_ = 0;
    std::string adType_;
    std::weak_ptr<AdHandleDelegate> delegate_;
    std::weak_ptr<platform::ui::ViewController> rootViewController_;

    bool cancelled_ = false;
    // Counts loadAd runs, so a failure report can tell whether its screen already moved on.
    std::uint64_t loads_ = 0;
    // The delayed steps; both die with the handler and are stopped by cancelAll.
    platform::OneShotTimer nextLoad_;
    platform::OneShotTimer deferredTeardown_;
};
