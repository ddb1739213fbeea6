// The running application: active state, icon badge, opening web addresses, status bar and the
// supported orientations. One per process.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class Window;

enum class ApplicationState { Active, Inactive, Background };
enum class StatusBarStyle { Default, LightContent };
enum class InterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// Posted by the application (as sender) when it became active again, when it is about to stop being
// active, and after the interface turned.
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";

// The one bit of an OrientationMask... value (ViewController.h) that stands for `o`.
unsigned orientationMaskOf(InterfaceOrientation o);

class Application {
  public:
    static Application& sharedApplication();
    static constexpr double kStatusBarHeight = 20;

    ApplicationState applicationState() const { return state_; }
    void setApplicationState(ApplicationState s) { state_ = s; }
    // Activation and its loss, as the desktop shell reports them (or a test): the state changes
    // and the matching notification goes out; nothing happens when the state is already so.
    void setActive(bool active);

    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long n) { badge_ = n < 0 ? 0 : n; }

    // http and https addresses open in the desktop's browser through `urlOpener`; store addresses
    // ("itms-apps://...") are accepted but only logged, as nothing here handles them. Every
    // opened address is kept in order for whoever wants to see them.
    static constexpr const char* kStoreScheme = "itms-apps";
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    std::function<bool(const std::string&)> urlOpener;
    const std::vector<std::string>& openedURLs() const { return opened_; }

    StatusBarStyle statusBarStyle() const { return statusStyle_; }
    void setStatusBarStyle(StatusBarStyle s, bool animated = false);
    bool isStatusBarHidden() const { return statusHidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    InterfaceOrientation statusBarOrientation() const { return orientation_; }
    void setStatusBarOrientation(InterfaceOrientation o);
    // The device's orientation value: 1 portrait, 2 upside down, 3 landscape left, 4 landscape
    // right (0 unknown). Setting it turns the interface the same way; the shell follows.
    int deviceOrientation() const { return deviceOrientation_; }
    void setDeviceOrientation(int value);
    std::function<void()> onOrientationChange;
    // Orientation mask the application allows (OrientationMask... values of ViewController.h). A
    // mask that excludes the current orientation turns the interface to the first one it allows
    // (portrait, landscape right, landscape left, upside down).
    unsigned supportedInterfaceOrientations() const { return orientations_; }
    void setSupportedInterfaceOrientations(unsigned mask);
    // Turns the interface to `o` and keeps it there while the returned hold lives (a presented
    // screen that allows only other orientations than the one it covers): masks set meanwhile
    // wait, and apply when the last hold goes.
    [[nodiscard]] std::shared_ptr<void> holdOrientation(InterfaceOrientation o);
    bool orientationHeld() const { return holds_ > 0; }
    bool isLandscape() const {
        return orientation_ == InterfaceOrientation::LandscapeLeft ||
               orientation_ == InterfaceOrientation::LandscapeRight;
    }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool on) { idleTimerDisabled_ = on; }

    Window* keyWindow() const;
    // Called when the status bar changes (the shell redraws).
    std::function<void()> onStatusBarChange;

    // Back to launch values (for tests).
    void reset();

  private:
    Application() = default;
    void releaseOrientation();
    void applyMask();
    ApplicationState state_ = ApplicationState::Active;
    long badge_ = 0;
    std::vector<std::string> opened_;
    StatusBarStyle statusStyle_ = StatusBarStyle::Default;
    bool statusHidden_ = false;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    int deviceOrientation_ = 1;
    unsigned orientations_ = 1u << 1;
    bool idleTimerDisabled_ = false;
    int holds_ = 0;
};

// The main screen: size in points as the interface is turned (the device's portrait size, its sides
// swapped while the interface is in landscape) and scale, from the device.
class Screen {
  public:
    static Screen& mainScreen();
    double width() const;
    double height() const;
    // The size of the upright interface however it is turned now. Screens that only stand upright
    // lay out with it: one of them can be built or filled while a landscape-only screen above it
    // holds the interface turned.
    double uprightWidth() const;
    double uprightHeight() const;
    double scale() const;
};

} // namespace platform::ui
