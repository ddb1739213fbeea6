// The application delegate's side of the launch splash: the launch image behind it, the start of
// each kind (GDT 26, alert 28, Baidu 59, InMobi 69), the networks' callbacks and the display report.
#include "frame/AppDelegate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/AdConfig.h"
#include "core/Communication.h"
#include "frame/InMobiSplashScreen.h"
#include "platform/adsdk/BaiduSplashAd.h"
#include "platform/adsdk/GDTSplashAd.h"
#include "platform/adsdk/SplashCover.h"
#include "platform/foundation/Device.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

using json = platform::Json;
using namespace platform::ui;
using platform::adsdk::BaiduSplashAd;
using platform::adsdk::GDTSplashAd;

// What the splashes tell the application delegate: one object that the networks and the splash
// screen hold weakly, owned by the delegate.
class AppDelegateSplashCallbacks : public InMobiSplashViewControllerDelegate,
                                   public platform::adsdk::GDTSplashAdDelegate,
                                   public platform::adsdk::BaiduSplashAdDelegate,
                                   public AlertViewDelegate {
  public:
    // Holds its owner by reference, so it must not outlive the delegate, which owns it through
    // splashCallbacks_.
    explicit AppDelegateSplashCallbacks(AppDelegate& owner) : owner_(owner) {}

    void InMobiSplashViewControllerDidSplashAdLoad(ViewController& controller, bool loaded) override {
        owner_.InMobiSplashViewControllerDidSplashAdLoad(controller, loaded);
    }
    void InMobiSplashViewControllerDidSplashAdDismiss(ViewController& controller, bool byClick) override {
        owner_.InMobiSplashViewControllerDidSplashAdDismiss(controller, byClick);
    }

    // GDT
    void splashAdSuccessPresentScreen(GDTSplashAd&) override { owner_.reportAdClick(); }
    // The GDT failure, backgrounding, click and close callbacks only write a line to stderr; only
    // a successful presentation sends the display report.
    void splashAdFailToPresent(GDTSplashAd&, const std::string&) override { line("开屏广告展示失败"); }
    void splashAdApplicationWillEnterBackground(GDTSplashAd&) override { line("应用进入后台时回调"); }
    void splashAdClicked(GDTSplashAd&) override { line("开屏广告点击回调"); }
    void splashAdClosed(GDTSplashAd&) override { line("开屏广告关闭回调"); }

    // Baidu
    std::string publisherId() override {
        // With no usable configuration the publisher id is empty text.
        auto config = AdConfig::initWithDic(owner_.currentAdConfig_);
        return config ? config->appkey().value_or("") : "";
    }
    bool enableLocation() override { return false; }
    void splashSuccessPresentScreen(BaiduSplashAd&) override { owner_.reportAdClick(); }
    // A Baidu failure, click or dismissal only takes away the cover view; a successful
    // presentation reports the display.
    void splashlFailPresentScreen(BaiduSplashAd&, const std::string&) override { owner_.removeBaiduContainer(); }
    void splashDidClicked(BaiduSplashAd&) override { owner_.removeBaiduContainer(); }
    void splashDidDismissScreen(BaiduSplashAd&) override { owner_.removeBaiduContainer(); }

    // The alert splash (the notification alerts, tag 9, have a delegate of their own).
    void alertViewClickedButtonAtIndex(AlertView& alert, long index) override {
        // Tag 9 is kNetworkAlertTag. Such alerts are skipped here, so only the alert splash
        // reaches the delegate.
        if (alert.tag() != 9) owner_.splashAlertClickedButtonAtIndex(alert, index);
    }

  private:
    static void line(const char* text) { std::fprintf(stderr, "%s\n", text); }
    AppDelegate& owner_;
};

namespace {

// The text of a value of the configuration, as the alert shows it.
std::string textOf(const json& object, const char* key) {
    auto it = object.find(key);
    // Missing and null both read as "". Other non-text values become their JSON text, so 5 gives
    // "5" and true gives "true".
    if (it == object.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

} // namespace

std::shared_ptr<AppDelegateSplashCallbacks> AppDelegate::splashCallbacks() {
    // A single instance per delegate, so every network and the splash screen report to the same
    // object.
    if (!splashCallbacks_) splashCallbacks_ = std::make_shared<AppDelegateSplashCallbacks>(*this);
    return splashCallbacks_;
}

std::string AppDelegate::launchImageKey() {
    const Screen& screen = Screen::mainScreen();
    // The sides are taken by size rather than as width and height, so the same key results
    // whichever way the screen is turned.
    const auto longSide = static_cast<long>(std::max(screen.width(), screen.height()));
    const auto shortSide = static_cast<long>(std::min(screen.width(), screen.height()));
    const auto scale = static_cast<long>(screen.scale());
    const std::string version = platform::Device::current().systemVersion();
    // Only the text before the first dot counts: "9.3" gives 9 and "10.0" gives 10. Text that
    // starts with no digits gives 0.
    const long major = std::strtol(version.substr(0, version.find('.')).c_str(), nullptr, 10);
    const int orientation = Application::sharedApplication().deviceOrientation();
    // Only orientation values 3 and 4 give "l"; every other value, unknown ones included, gives
    // "p".
    const char* held = orientation == 3 || orientation == 4 ? "l" : "p";
    // A 320 by 568 screen at scale 2 on system 9.3, with "p", gives "568,320,2,9,p".
    return std::to_string(longSide) + "," + std::to_string(shortSide) + "," + std::to_string(scale) + "," +
           std::to_string(major) + "," + held;
}

std::optional<std::string> AppDelegate::launchImageName(const std::string& key) {
    static const std::map<std::string, std::string> kLaunchImages{
        {"568,320,2,7,p", "LaunchImage-700-568h@2x.png"},
        {"568,320,2,8,p", "LaunchImage-568h@2x.png"},
        {"568,320,2,9,p", "LaunchImage-568h@2x.png"},
        {"1024,768,2,7,p", "LaunchImage-700-Portrait@2x~ipad.png"},
        {"1024,768,1,7,p", "LaunchImage-700-Portrait~ipad.png"},
        {"480,320,2,7,p", "LaunchImage-700@2x.png"},
        {"1024,768,2,8,p", "LaunchImage-Portrait@2x~ipad.png"},
        {"1024,768,2,9,p", "LaunchImage-Portrait@2x~ipad.png"},
        {"1024,768,1,8,l", "LaunchImage-Portrait~ipad.png"},
        {"1024,768,1,9,l", "LaunchImage-Portrait~ipad.png"},
        {"480,320,2,8,p", "LaunchImage@2x.png"},
        {"480,320,2,9,p", "LaunchImage@2x.png"},
        {"667,375,2,8,p", "LaunchImage-800-667h@2x.png"},
        {"667,375,2,9,p", "LaunchImage-800-667h@2x.png"},
        {"736,414,3,8,p", "LaunchImage-800-Portrait-736h@3x.png"},
        {"736,414,3,9,p", "LaunchImage-800-Portrait-736h@3x.png"},
    };
    auto it = kLaunchImages.find(key);
    if (it == kLaunchImages.end()) return std::nullopt;
    return it->second;
}

// Without a row for the device there is no image: the splash backgrounds are then plain black.
std::shared_ptr<Image> AppDelegate::launchImage() const {
    auto name = launchImageName(launchImageKey());
    if (!name) return nullptr;
    const std::string root = Image::resourceDirectory();
    // The resource directory is searched first, then its "images" subfolder; the first file that
    // loads wins.
    for (const std::string& dir : {root, root + "/images"})
        if (auto image = Image::fromFile(dir + "/" + *name)) return image;
    return nullptr;
}

void AppDelegate::reportAdClick() {
    if (!comm_) comm_ = Communication::create();
    comm_->setIsSync(false);
    // Unlike the token registration, no request is made when the address cannot be built.
    auto address = Communication::buildUrl("ad_clicked_pelodrin.php", 1);
    if (!address) return;
    const auto& device = platform::Device::current();
    comm_->startRequestPost(*address, std::nullopt,
                            json{{"i", adIdStr_.value_or(json(""))},
                                 {"v", device.shortVersion()},
                                 {"d", device.identifierForVendor()}});
}

void AppDelegate::loadGDTSplash() {
    // Recorded first, so the kind counts as started even if the creation below goes wrong.
    launchedSplash_ = 26;
    auto config = AdConfig::initWithDic(currentAdConfig_);
    gdt_splash_ = GDTSplashAd::create(config->appkey().value_or(""), config->placeid().value_or(""));
    gdt_splash_->setBackgroundImage(adBgColor_);
    gdt_splash_->setDelegate(splashCallbacks());
    // The fetch delay is handed to the GDT splash as it stands.
    gdt_splash_->setFetchDelay(3);
    gdt_splash_->loadAdAndShowInWindow(window_);
}

void AppDelegate::loadBaiduSplash() {
    launchedSplash_ = 59;
    auto config = AdConfig::initWithDic(currentAdConfig_);
    baidu_customSplashView_ =
        platform::adsdk::makeSplashCover(window_ ? window_->frame() : Rect{}, adBgColor_);
    baidu_customSplashView_->setIdentifier("baidu-splash-container");
    if (window_) window_->addSubview(baidu_customSplashView_);
    baidu_splash_ = BaiduSplashAd::create();
    baidu_splash_->setDelegate(splashCallbacks());
    baidu_splash_->setAdUnitTag(config->placeid().value_or(""));
    baidu_splash_->setCanSplashClick(true);
    baidu_splash_->loadAndDisplayUsingContainerView(baidu_customSplashView_);
}

void AppDelegate::removeBaiduContainer() {
    if (baidu_customSplashView_) baidu_customSplashView_->removeFromSuperview();
}

void AppDelegate::loadInMobiSplash() {
    launchedSplash_ = 69;
    // The placeholder covers the first screen (which the program puts into the window right after
    // the launch) from above, and is there before the splash screen can answer at all.
    inmobi_splash_view_ = platform::adsdk::makeSplashCover(window_ ? window_->frame() : Rect{}, adBgColor_);
    inmobi_splash_view_->setIdentifier("inmobi-splash-placeholder");
    if (window_) window_->addSubview(inmobi_splash_view_);
    // Set before the timer starts and before the splash screen is made, so an answer given while
    // it is being made already passes the Waiting check.
    inmobiState_ = InMobiSplashState::Waiting;
    inmobiAnswerTimer_.start(kInMobiSplashAnswerSeconds, [this] {
        // After reset, isCurrentInMobiSplash accepts any controller, but the Over state set by
        // endInMobiSplash already turns every answer away.
        inmobiSplashVC_.reset(); // given up: a late answer has nobody to reach
        endInMobiSplash();
    });
    auto controller = InMobiSplashScreen::make(splashCallbacks());
    // An answer given while it was being made has been heard already: keep what it left.
    if (inmobiState_ != InMobiSplashState::Over) inmobiSplashVC_ = controller;
    // When no splash screen could be made, the placeholder goes at once rather than after the
    // timeout.
    if (!controller) endInMobiSplash();
}

void AppDelegate::endInMobiSplash() {
    // Safe to call again: the timer cancel and the view removal repeat harmlessly. The held
    // controller is not released here.
    inmobiState_ = InMobiSplashState::Over;
    inmobiAnswerTimer_.cancel();
    if (inmobi_splash_view_) inmobi_splash_view_->removeFromSuperview();
}

// Answers of a splash screen other than the one shown now (a given-up one) are not heard.
bool AppDelegate::isCurrentInMobiSplash(const ViewController& controller) const {
    // While no controller is held, any controller's answer counts.
    return !inmobiSplashVC_ || inmobiSplashVC_.get() == &controller;
}

void AppDelegate::InMobiSplashViewControllerDidSplashAdLoad(ViewController& controller, bool loaded) {
    if (inmobiState_ != InMobiSplashState::Waiting || !isCurrentInMobiSplash(controller)) return;
    // Any answer stops the timeout, even a failed load.
    inmobiAnswerTimer_.cancel();
    auto root = window_ ? window_->rootViewController() : nullptr;
    if (!loaded || !root) return endInMobiSplash();
    // The placeholder stays under the presented splash and is only removed when the splash is
    // dismissed.
    inmobiState_ = InMobiSplashState::Shown;
    inmobiSplashVC_ = controller.shared_from_this();
    root->presentViewController(inmobiSplashVC_, false);
    // This is the display report, sent once the InMobi splash is shown.
    reportAdClick();
}

void AppDelegate::InMobiSplashViewControllerDidSplashAdDismiss(ViewController& controller, bool) {
    // A dismissal while still Waiting also ends the splash and removes the placeholder.
    if (inmobiState_ == InMobiSplashState::Over || !isCurrentInMobiSplash(controller)) return;
    endInMobiSplash();
    // The dismissal is only requested when the controller is actually presented.
    if (controller.presentingViewController()) controller.dismissViewControllerAnimated(false);
}

void AppDelegate::customSplash() {
    launchedSplash_ = 28;
    // Both the configuration and its "data" must be objects; otherwise nothing is shown, though
    // the kind is still recorded.
    if (!currentAdConfig_ || !currentAdConfig_->is_object()) return;
    auto data = currentAdConfig_->find("data");
    if (data == currentAdConfig_->end() || !data->is_object()) return;
    // The alert keeps only a raw pointer to the callbacks, which stay alive in splashCallbacks_.
    splashAlert_ = makeSplashAlert(*data, splashCallbacks().get());
    if (splashAlert_) splashAlert_->show();
}

std::shared_ptr<AlertView> AppDelegate::makeSplashAlert(const json& data, AlertViewDelegate* delegate) {
    // A button text that is absent (or empty) gives no button rather than a blank one.
    auto buttonText = [&data](const char* key) -> std::optional<std::string> {
        std::string text = textOf(data, key);
        return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
    };
    const auto cancel = buttonText("cancelbtn");
    const auto ok = buttonText("okbtn");
    // An alert without any button could never be closed: then there is no splash at all.
    if (!cancel && !ok) return nullptr;
    std::vector<std::string> others;
    if (ok) others.push_back(*ok);
    // With data {"title": "Hi", "okbtn": "Go"} the result has title "Hi", no cancel button and one
    // other button, "Go".
    return AlertView::create(textOf(data, "title"), "", delegate, cancel, std::move(others));
}

void AppDelegate::splashAlertClickedButtonAtIndex(AlertView& alert, long buttonIndex) {
    // The cancel button does nothing. Any other button sends the display report and then opens the
    // entry's "url".
    if (buttonIndex == alert.cancelButtonIndex() || !currentAdConfig_) return;
    reportAdClick();
    auto data = currentAdConfig_->find("data");
    if (data == currentAdConfig_->end() || !data->is_object()) return;
    Application::sharedApplication().openURL(textOf(*data, "url"));
}
