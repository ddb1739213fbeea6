// The application delegate after the launch: the push token and its registration with the
// backend, remote notifications, network changes (with the mobile-data alert in the player) and
// activation.
#include "frame/AppDelegate.h"

#include <algorithm>
#include <cctype>

#include "core/Communication.h"
#include "core/NSString_DES.h"
#include "download/DownloadControl.h"
#include "frame/Handovers.h"
#include "frame/ShownPlayer.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/push/PushService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Handover.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

using json = platform::Json;

namespace {

// The analytics event recorded when a notification is handled while the application is not active;
// the name is sent as it stands.
constexpr const char* kLaunchedFromPushEvent = "APP_DID_LAUNGHED_FROM_APS";
constexpr const char* kNetworkAlertTitle = "提示";
constexpr const char* kNetworkAlertMessage = "系统监测到您处于非WiFi状态，已经暂停播放/下载";
constexpr const char* kNetworkAlertQuit = "退出";
constexpr const char* kNetworkAlertGoOn = "继续播放";
// Longer id texts are treated as naming no title at all.
constexpr std::size_t kLongestVideoId = 256;
// How many handled payloads handled_ keeps: the oldest is dropped first, so its size stays at 16.
constexpr std::size_t kHandledKept = 16;

// A function-local static holds the strong reference, so the installed player stays alive until
// install replaces it, even after the screen showing it is gone.
std::shared_ptr<ShownPlayer>& installedPlayer() {
    static std::shared_ptr<ShownPlayer> player;
    return player;
}

// The id a notification names, as text ("0": none). Any text is an id: the request that loads the
// title escapes it; an empty one or one longer than any id names none.
std::string notificationVideoId(const json& payload) {
    // A number becomes its decimal text ({"videoid": 42} gives "42"), but only when unsigned: -1,
    // 4.5, a bool or an object all give "0", as does an empty or over-long text.
    auto it = payload.find("videoid");
    if (it == payload.end()) return "0";
    if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
    if (!it->is_string()) return "0";
    const std::string id = it->get<std::string>();
    return id.empty() || id.size() > kLongestVideoId ? "0" : id;
}

// "<" lowercase hexadecimal, a blank after every fourth byte, ">".
std::string tokenText(const std::string& tokenBytes) {
    // Each byte gives two digits, high nibble first: 0xAB gives "ab". Bytes 01 to 08 give
    // "<01020304 05060708>", and an empty token gives "<>".
    static const char* digits = "0123456789abcdef";
    std::string text = "<";
    for (size_t i = 0; i < tokenBytes.size(); ++i) {
        if (i > 0 && i % 4 == 0) text += ' ';
        const auto byte = static_cast<unsigned char>(tokenBytes[i]);
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text + ">";
}

// Opens the detail screen of `vid` on the window's root navigation.
void pushDetail(const std::weak_ptr<platform::ui::Window>& weakWindow, const std::string& vid) {
    auto window = weakWindow.lock();
    // Only a window whose root is a navigation controller can take the detail.
    auto* nav = window ? dynamic_cast<platform::ui::NavigationController*>(window->rootViewController().get())
                       : nullptr;
    auto board = platform::ui::Storyboard::storyboardWithName("Main");
    // Nothing is instantiated without both the storyboard and the navigation controller, so a
    // non-null receiver below also means nav is non-null.
    auto detail = board && nav ? board->instantiateViewControllerWithIdentifier("DetailView") : nullptr;
    auto* receiver = dynamic_cast<platform::ui::HandoverReceiver<DetailHandover>*>(detail.get());
    if (!receiver) return;
    receiver->receiveHandover(DetailHandover{vid});
    nav->pushViewController(detail, true);
}

} // namespace

void ShownPlayer::install(std::shared_ptr<ShownPlayer> player) {
    installedPlayer() = std::move(player);
}

// A raw pointer, valid only until the next install call.
ShownPlayer* ShownPlayer::installed() {
    return installedPlayer().get();
}

// Answers the mobile-data alert for the delegate; the alert goes when its answerer does.
class NetworkAlertAnswer : public platform::ui::AlertViewDelegate {
  public:
    explicit NetworkAlertAnswer(AppDelegate& delegate) : delegate_(delegate) {}
    // The alert holds this object only as a raw delegate pointer. Clearing it before the dismissal
    // keeps the dismissal from calling back into an answerer that is being destroyed.
    ~NetworkAlertAnswer() override {
        if (auto shown = alert.lock(); shown && shown->isVisible()) {
            shown->setDelegate(nullptr);
            shown->dismissWithClickedButtonIndex(shown->cancelButtonIndex(), false);
        }
    }
    void alertViewClickedButtonAtIndex(platform::ui::AlertView&, long buttonIndex) override {
        delegate_.networkAlertClicked(buttonIndex);
    }
    std::weak_ptr<platform::ui::AlertView> alert;

  private:
    AppDelegate& delegate_;
};

void AppDelegate::registerForRemoteNotifications() {
    platform::push::PushService::shared().registerForRemoteNotifications();
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenBytes) {
    // The readable form is both stored as the app token and, DES-encrypted, sent as "dt".
    const std::string text = tokenText(tokenBytes);
    setAppToken(text);
    // Created lazily and shared with the splash display report, so whichever runs first creates
    // it.
    if (!comm_) comm_ = Communication::create();
    const auto& device = platform::Device::current();
    // The post is made asynchronous, so the callback returns at once.
    comm_->setIsSync(false);
    comm_->startRequestPost(
        Communication::buildUrl("add_device_pelodrin.php", 1).value_or(""), std::nullopt,
        json{{"v", device.shortVersion()},
             {"dt", NSString_DES::encryptUseDESWithkey(text, platform::Settings::envelopeKey()).value_or("")},
             {"bid", device.bundleIdentifier()}});
}

void AppDelegate::didReceiveRemoteNotification(const json& payload) {
    // Payloads that are not objects or have no "aps" key are dropped without being recorded.
    if (payload.is_object() && payload.contains("aps")) notificationsHandle(payload, false);
}

void AppDelegate::notificationsHandle(const json& payload, bool launchApp) {
    // Erasing the oldest entry before appending keeps the last kHandledKept payloads in arrival
    // order.
    if (handled_.size() >= kHandledKept) handled_.erase(handled_.begin()); // a long life gets many
    handled_.emplace_back(payload, launchApp);
    auto& application = platform::ui::Application::sharedApplication();
    // The badge is cleared for every payload, even one that is not an object or arrives while the
    // application is active.
    application.setApplicationIconBadgeNumber(0);
    if (!payload.is_object()) return;
    const std::string vid = notificationVideoId(payload);
    // While active, nothing is logged or opened; only launches and taps from the background get
    // past here.
    if (application.applicationState() == platform::ui::ApplicationState::Active) return;

    // Refused (and so left out) when the payload names no id.
    auto raw = payload.find("videoid");
    platform::analytics::Analytics::shared().event(kLaunchedFromPushEvent,
                                                   json{{"videoid", raw == payload.end() ? json() : *raw}});
    if (vid == "0") return;
    std::weak_ptr<platform::ui::Window> window = window_;
    // Only a weak reference is captured: if the window is gone after 0.2 seconds, pushDetail does
    // nothing.
    platform::dispatch::after(kDetailPushDelay, [window, vid] { pushDetail(window, vid); });
}

void AppDelegate::reachabilityChanged() {
    using platform::net::NetworkStatus;
    // Any status other than WiFi, including no network at all, stops every download.
    if (platform::net::Reachability::shared().currentStatus() == NetworkStatus::ReachableViaWiFi) return;
    DownloadControl::sharedInstance().cancelAllDownloads();
    // At most one alert at a time: the flag stays set until networkAlertClicked clears it.
    if (!inPlayer() || showNetworkAlert_) return;

    auto answer = std::make_shared<NetworkAlertAnswer>(*this);
    auto alert = platform::ui::AlertView::create(kNetworkAlertTitle, kNetworkAlertMessage, answer.get(),
                                                 std::string(kNetworkAlertQuit), {kNetworkAlertGoOn});
    alert->setTag(static_cast<int>(kNetworkAlertTag));
    answer->alert = alert;
    // Owning the answerer here keeps the alert's delegate alive; replacing it dismisses the
    // previous alert through the answerer's destructor.
    networkAlertDelegate_ = answer;
    showNetworkAlert_ = true;
    // The alert says playback has stopped: it does, until "继续播放".
    if (auto* player = ShownPlayer::installed()) player->holdPlayback();
    alert->show();
}

void AppDelegate::networkAlertClicked(long buttonIndex) {
    // Cleared before the player check, so a later network change can alert again even when no
    // player is installed.
    showNetworkAlert_ = false;
    auto* player = ShownPlayer::installed();
    if (!player) return;
    // Index 0 is the cancel button, "退出".
    if (buttonIndex == 0)
        player->closePlayer();
    else
        player->resumePlayback();
}

void AppDelegate::applicationDidBecomeActive() {
    // Both must hold: the shared state's player, which is kept weakly, and the installed one.
    if (inPlayer() && this->player())
        if (auto* player = ShownPlayer::installed()) player->playerDidBecomeActive();
    // Posted on every activation, whether or not a player was told.
    platform::NotificationCenter::defaultCenter().post("appDidActive", nullptr);
}

std::string AppDelegate::notificationVideoIdOf(const json& payload) {
    return notificationVideoId(payload);
}
