// The application delegate: runs the launch (local files, database, download registry, analytics,
// the operator's configuration, reachability, launch splash choice, a launching notification) and
// holds the process-wide state that the other screens read (kept in AppState).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "core/AppState.h"
#include "platform/foundation/Subscription.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Window.h"

class Communication;
class ShownPlayer;
class AppDelegateSplashCallbacks;
namespace platform::ui {
class AlertView;
class Image;
class View;
class ViewController;
class AlertViewDelegate;
} // namespace platform::ui
namespace platform::adsdk {
class BaiduSplashAd;
class GDTSplashAd;
} // namespace platform::adsdk

class AppDelegate {
  public:
    // The launch option that carries a remote notification's payload.
    static constexpr const char* kLaunchOptionsRemoteNotificationKey =
        "UIApplicationLaunchOptionsRemoteNotificationKey";
    // The badge, sound and alert notification types.
    static constexpr unsigned kRemoteNotificationTypes = 7;
    // The launch waits at most this long in all for the configuration, even from a server that
    // keeps sending a byte now and then.
    static constexpr double kDefaultConfigTotalSeconds = 20;

    AppDelegate();
    ~AppDelegate();

    // The delegate of the running process (set by whoever starts the application).
    static std::shared_ptr<AppDelegate> current();
    static void setCurrent(std::shared_ptr<AppDelegate> delegate);

    // --- public state
    std::shared_ptr<platform::ui::Window> window() const { return window_; }
    void setWindow(std::shared_ptr<platform::ui::Window> w) { window_ = std::move(w); }
    bool inReview() const { return AppState::shared().inReview(); }
    void setInReview(bool on) { AppState::shared().setInReview(on); }
    std::optional<platform::Json> appChannels() const { return AppState::shared().appChannels(); }
    void setAppChannels(std::optional<platform::Json> c) { AppState::shared().setAppChannels(std::move(c)); }
    std::string appToken() const { return AppState::shared().appToken(); }
    void setAppToken(std::string t) { AppState::shared().setAppToken(std::move(t)); }
    std::string frontend_base() const { return AppState::shared().frontend_base(); }
    void setFrontend_base(std::string s) { AppState::shared().setFrontend_base(std::move(s)); }
    std::string backend_base() const { return AppState::shared().backend_base(); }
    void setBackend_base(std::string s) { AppState::shared().setBackend_base(std::move(s)); }
    std::optional<platform::Json> app_black_list() const { return AppState::shared().app_black_list(); }
    void setApp_black_list(std::optional<platform::Json> l) {
        AppState::shared().setApp_black_list(std::move(l));
    }
    bool inPlayer() const { return AppState::shared().inPlayer(); }
    // Also tells the application which orientations the window may take now.
    void setInPlayer(bool on);
    std::shared_ptr<ShownPlayer> player() const { return AppState::shared().player(); }
    void setPlayer(std::weak_ptr<ShownPlayer> p) { AppState::shared().setPlayer(std::move(p)); }

    // The default base addresses when the configuration names none.
    static std::string defaultFrontendBase();
    static std::string defaultBackendBase();
    static std::string configurationAddress(); // of "init.php"

    // --- application delegate operations
    bool didFinishLaunchingWithOptions(const platform::Json& launchOptions);
    unsigned supportedInterfaceOrientationsForWindow() const;
    void applicationWillResignActive() {}
    void applicationDidEnterBackground() {}
    void applicationWillEnterForeground() {}
    void applicationWillTerminate() {}
    void didRegisterUserNotificationSettings() {}
    void didFailToRegisterForRemoteNotificationsWithError() {}
    void applicationDidBecomeActive();
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenBytes);
    void didReceiveRemoteNotification(const platform::Json& payload);
    void notificationsHandle(const platform::Json& payload, bool launchApp);
    // The title a notification's payload opens, as notificationsHandle reads it ("0" for none).
    static std::string notificationVideoIdOf(const platform::Json& payload);
    void reachabilityChanged();
    // The mobile-data alert's buttons: 0 "退出", 1 "继续播放".
    void networkAlertClicked(long buttonIndex);
    bool showNetworkAlert() const { return showNetworkAlert_; }
    // A notification opens its title's detail this long after it was handled.
    static constexpr double kDetailPushDelay = 0.2;
    static constexpr long kNetworkAlertTag = 9;

    // --- launch splash (AppDelegateSplash.cpp)
    std::shared_ptr<platform::ui::Image> launchImage() const;
    // "long side,short side,scale,system major version,l|p" of this device, and the launch image
    // named for such a key (nothing for a key without one).
    static std::string launchImageKey();
    static std::optional<std::string> launchImageName(const std::string& key);
    void loadGDTSplash();
    void customSplash();
    // The alert splash of an entry's "data": the title, then a cancel button for "cancelbtn" and
    // one other button for "okbtn", each only when its text is there; nothing without either.
    static std::shared_ptr<platform::ui::AlertView>
    makeSplashAlert(const platform::Json& data, platform::ui::AlertViewDelegate* delegate);
    void loadBaiduSplash();
    void loadInMobiSplash();
    // The display report of the launch splash to the backend.
    void reportAdClick();
    void InMobiSplashViewControllerDidSplashAdLoad(platform::ui::ViewController& controller, bool loaded);
    void InMobiSplashViewControllerDidSplashAdDismiss(platform::ui::ViewController& controller, bool byClick);
    // An InMobi splash that has neither loaded nor ended by then is given up and its placeholder
    // removed (the splash-ad cache itself answers within 1.5 seconds).
    static constexpr double kInMobiSplashAnswerSeconds = 2.0;

    // --- what the launch did (read by the splash and notification code)
    std::shared_ptr<Communication> comm() const { return comm_; }
    const std::optional<platform::Json>& currentAdConfig() const { return currentAdConfig_; }
    const std::optional<platform::Json>& adIdStr() const { return adIdStr_; }
    // The launch image that backs the splash screens.
    std::shared_ptr<platform::ui::Image> adBgColor() const { return adBgColor_; }

    double configTotalSeconds() const { return configTotalSeconds_; }
    void setConfigTotalSeconds(double s) { configTotalSeconds_ = s; }
    // Stops waiting for the configuration at once (the program is ending during its launch).
    void abandonLaunch() { launchAbandoned_ = true; }

  private:
    // Reads what the launch did: the splash it started, whether the splash step made the window
    // key, the notification types it asked for, the payloads handed on and whether the
    // configuration guard tripped.
    friend class AppDelegateTestPeer;
    friend class AppDelegateSplashCallbacks;

    void createLocalFiles();
    void fetchConfiguration();
    void applyConfiguration(); // throws on a value it cannot read
    void startSplash(const platform::Json& data);
    void registerForRemoteNotifications();

    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<Communication> comm_;
    platform::Subscription reachabilityObserver_;
    bool showNetworkAlert_ = false;
    std::shared_ptr<platform::ui::AlertViewDelegate> networkAlertDelegate_;
    std::optional<platform::Json> currentAdConfig_;
    std::shared_ptr<platform::ui::Image> adBgColor_;
    std::optional<platform::Json> adIdStr_;
    std::optional<long> launchedSplash_;
    // The launch splash's objects (AppDelegateSplash.cpp).
    std::shared_ptr<platform::adsdk::GDTSplashAd> gdt_splash_;
    std::shared_ptr<platform::adsdk::BaiduSplashAd> baidu_splash_;
    std::shared_ptr<platform::ui::View> baidu_customSplashView_;
    std::shared_ptr<platform::ui::ViewController> inmobiSplashVC_;
    std::shared_ptr<platform::ui::View> inmobi_splash_view_;
    std::shared_ptr<platform::ui::AlertView> splashAlert_;
    std::shared_ptr<AppDelegateSplashCallbacks> splashCallbacks_;
    platform::OneShotTimer inmobiAnswerTimer_;
    // Where the InMobi splash is: answers are heard while it waits (also from within its making)
    // and, once shown, its dismissal; nothing after it is over.
    enum class InMobiSplashState { Waiting, Shown, Over };
    InMobiSplashState inmobiState_ = InMobiSplashState::Over;
    std::shared_ptr<AppDelegateSplashCallbacks> splashCallbacks();
    void endInMobiSplash();
    bool isCurrentInMobiSplash(const platform::ui::ViewController& controller) const;
    void removeBaiduContainer();
    void splashAlertClickedButtonAtIndex(platform::ui::AlertView& alert, long buttonIndex);
    bool windowMadeKeyForSplash_ = false;
    unsigned requestedNotificationTypes_ = 0;
    std::vector<std::pair<platform::Json, bool>> handled_;
    bool configurationFailed_ = false;
    double configTotalSeconds_ = kDefaultConfigTotalSeconds;
    bool launchAbandoned_ = false;
};

// Boolean and integer readings of configuration values, as the operator sends them: numbers,
// booleans or texts. Nothing for a value that has no such reading (a list, an object, null).
std::optional<bool> configBoolReading(const platform::Json& value);
std::optional<long> configIntegerReading(const platform::Json& value);
