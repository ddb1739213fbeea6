/*
 * Launches the program. It resets the application state, then sets up notifications, the local
 * files, the database, downloads and analytics. It then fetches the configuration while turning
 * the main loop, and applies the answer: channels, the review flag, the blocked list, the
 * front-end and back-end bases, and a splash chosen from the first "adv" entry. Any exception from
 * applying falls back to review off and the default bases. configBoolReading and
 * configIntegerReading read JSON values loosely. The current delegate lives in a function-local
 * static that is set only through setCurrent.
 */
#include "frame/AppDelegate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/ApiResponse.h"
#include "core/Communication.h"
#include "core/NumberRange.h"
#include "core/PListHandle.h"
#include "core/RequestDelegate.h"
#include "core/SqliteHandle.h"
#include "download/DownloadControl.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

using json = platform::Json;

namespace {

// The usage-analytics application key of this program.
constexpr const char* kAnalyticsAppKey = "5f8407cf7b999991d994d43f";

std::shared_ptr<AppDelegate>& currentDelegate() {
    static std::shared_ptr<AppDelegate> delegate;
    return delegate;
}

// Marks the end of the configuration request, whatever its outcome.
class LaunchWaiter : public RequestDelegate {
  public:
    // The waiter sets this flag; fetchConfiguration's wait loop polls it.
    bool done = false;
    void apiRequestDidSucceed(std::shared_ptr<ApiResponse>, Communication&) override { done = true; }
    void apiRequestDidFailed(std::shared_ptr<ApiResponse>, Communication&) override { done = true; }
};

// Thrown when the configuration has the wrong shape. The launch catches it and falls back to the
// defaults.
struct ConfigurationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Leading white space, an optional sign, then what the reading looks at.
size_t skipBlanksAndSign(const std::string& s, bool* negative) {
    // Example: for "  -42" this sets negative to true and returns 3, the index of '4'.
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    if (negative) *negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (negative) *negative = s[i] == '-';
        ++i;
    }
    return i;
}

} // namespace

// Booleans read as themselves and numbers as non-zero. Strings are read by their first significant
// character. Objects, arrays and null have no reading.
std::optional<bool> configBoolReading(const json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<long long>() != 0;
    if (value.is_number()) return value.get<double>() != 0;
    if (!value.is_string()) return std::nullopt;
    // A text reads as true when its first significant character is Y, T or a digit 1 to 9
    // (leading zeros skipped).
    const std::string s = value.get<std::string>();
    size_t i = skipBlanksAndSign(s, nullptr);
    // Example: "007" reaches '7' and reads true. "000", "" and "-" read false. "-1" reads true
    // because the sign is skipped.
    while (i < s.size() && s[i] == '0')
        ++i;
    if (i >= s.size()) return false;
    const char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Numbers go through number_range::toInteger. Strings are read as their leading digits, so
// "123abc" gives 123 and "abc" gives 0.
std::optional<long> configIntegerReading(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) return number_range::toInteger<long>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return number_range::toInteger<long>(value.get<std::int64_t>());
    if (value.is_number()) return number_range::toInteger<long>(value.get<double>());
    if (!value.is_string()) return std::nullopt;
    // The leading decimal digits of a text, saturated at the ends of the range; 0 when there are none.
    const std::string s = value.get<std::string>();
    bool negative = false;
    size_t i = skipBlanksAndSign(s, &negative);
    constexpr std::uint64_t kBeyond = std::uint64_t{1} << 63; // past every long
    std::uint64_t n = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        n = n > kBeyond / 10 ? kBeyond : std::min(n * 10 + static_cast<std::uint64_t>(s[i] - '0'), kBeyond);
    if (!negative) return number_range::toInteger<long>(n);
    // A negative magnitude of kBeyond or more reads as the least long.
    return n >= kBeyond ? std::numeric_limits<long>::min() : -static_cast<long>(n);
}

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

std::shared_ptr<AppDelegate> AppDelegate::current() {
    return currentDelegate();
}

void AppDelegate::setCurrent(std::shared_ptr<AppDelegate> delegate) {
    currentDelegate() = std::move(delegate);
}

std::string AppDelegate::defaultFrontendBase() {
    return platform::Settings::configHost();
}

std::string AppDelegate::defaultBackendBase() {
    return platform::Settings::backendHost();
}

// The configuration lives at "init.php" under the configuration host.
std::string AppDelegate::configurationAddress() {
    return platform::Settings::configHost() + "init.php";
}

// Order matters: the configuration is fetched before the try, and applied inside it.
bool AppDelegate::didFinishLaunchingWithOptions(const json& launchOptions) {
    // Start from the values a fresh process has, so that a second launch in one process (tests)
    // sees nothing of the first.
    auto& state = AppState::shared();
    state.setInReview(false);
    state.setAppChannels(std::nullopt);
    state.setApp_black_list(std::nullopt);
    state.setFrontend_base("");
    state.setBackend_base("");
    configurationFailed_ = false;
    launchAbandoned_ = false;
    launchedSplash_.reset();
    windowMadeKeyForSplash_ = false;

    requestedNotificationTypes_ = kRemoteNotificationTypes;
    registerForRemoteNotifications();
    setAppToken("");
    platform::ui::Application::sharedApplication().setApplicationIconBadgeNumber(0);
    createLocalFiles();
    SqliteHandle::initDatabase();
    DownloadControl::sharedInstance();
    auto& analytics = platform::analytics::Analytics::shared();
    analytics.startWithAppKey(kAnalyticsAppKey);
    analytics.setAppVersion(platform::Device::current().shortVersion());

    // A failed or abandoned fetch leaves no answer, which applyConfiguration reads as every key
    // missing, giving the defaults.
    fetchConfiguration();

    try {
        // The observer is installed only once per delegate, so repeated launches do not stack
        // reachability handlers.
        if (!reachabilityObserver_.isActive()) {
            reachabilityObserver_ = platform::NotificationCenter::defaultCenter().observe(
                "kReachabilityChangedNotification", nullptr,
                [this](const platform::Notification&) { reachabilityChanged(); });
        }
        platform::net::Reachability::shared().startNotifier();
        applyConfiguration();
    } catch (const std::exception&) {
        // Values set before the throw, such as channels, stay set; only the review flag and the
        // two bases are reset.
        configurationFailed_ = true;
        setInReview(false);
        setBackend_base(defaultBackendBase());
        setFrontend_base(defaultFrontendBase());
    }

    // A launch from a remote notification hands that payload on, with true as the second argument.
    if (launchOptions.is_object() && launchOptions.contains(kLaunchOptionsRemoteNotificationKey))
        notificationsHandle(launchOptions[kLaunchOptionsRemoteNotificationKey], true);
    return true;
}

// Each file is created only when missing, so existing data survives a launch.
void AppDelegate::createLocalFiles() {
    if (!PListHandle::plistFileExist("SearchHistory.plist"))
        PListHandle::createPListFile("SearchHistory.plist", 1);
    if (!PListHandle::plistFileExist("Favorite.plist")) PListHandle::createPListFile("Favorite.plist", 1);
    if (!PListHandle::plistFileExist("Wifi3GConfig.plist"))
        PListHandle::createPListFileWithData("Wifi3GConfig.plist", 1, false);
    if (!PListHandle::plistFileExist("Downloadnums.plist"))
        PListHandle::createPListFileWithData("Downloadnums.plist", 1, 2);
}

void AppDelegate::fetchConfiguration() {
    // Each fetch uses a new client, and the client asks for its answer to be decrypted.
    comm_ = Communication::create();
    comm_->setNeedDecrypt(true);
    // The request runs on the network thread while this thread turns the main loop, so that the
    // window keeps drawing the launch image; the launch still goes no further until it ends.
    auto waiter = std::make_shared<LaunchWaiter>();
    comm_->setRequestDelegate(waiter);
    const auto& device = platform::Device::current();
    comm_->startRequestGet(configurationAddress(), std::nullopt,
                           json{{"id", device.identifierForVendor()}, {"t", "launch"}, {"p", "0"}});
    // The wait ends on an answer or a failure, on an abandoned launch, or after
    // configTotalSeconds_.
    platform::MainLoop::runUntil([this, &waiter] { return waiter->done || launchAbandoned_; },
                                 configTotalSeconds_);
    // On a timeout or an abandoned launch, the request is cancelled and any partial answer is
    // dropped, so that nothing half-received is applied.
    if (!waiter->done) {
        comm_->cancelRequest();
        comm_->setApiRes(nullptr);
    }
    // Detaching lets the waiter die with this call.
    comm_->setRequestDelegate(nullptr);
}

void AppDelegate::applyConfiguration() {
    // No client or no answer means every key is missing.
    const auto response = comm_ ? comm_->apiRes() : nullptr;
    // Each key is read from the answer afresh; an answer that is not an object cannot be read.
    auto value = [&response](const char* key) -> std::optional<json> {
        // Data that is absent or null also counts as every key missing.
        if (!response || !response->data() || response->data()->is_null()) return std::nullopt;
        const json& data = *response->data();
        // Data that is not an object throws, so the whole configuration falls back.
        if (!data.is_object()) throw ConfigurationError("configuration is not an object");
        auto it = data.find(key);
        // A null value counts the same as an absent key.
        if (it == data.end() || it->is_null()) return std::nullopt;
        return *it;
    };
    auto base = [&value](const char* key, const std::string& fallback) {
        auto v = value(key);
        if (!v) return fallback;
        // A base that is present but not a text throws rather than being ignored.
        if (!v->is_string()) throw ConfigurationError(std::string(key) + " is not a text");
        return v->get<std::string>();
    };

    setAppChannels(value("channels"));
    // With inreview absent the flag is false. Otherwise "yes" gives true, "0" gives false, and an
    // object throws.
    if (auto review = value("inreview")) {
        auto reading = configBoolReading(*review);
        if (!reading) throw ConfigurationError("inreview has no boolean reading");
        setInReview(*reading);
    } else {
        setInReview(false);
    }
    setApp_black_list(value("openurl_blacklists"));
    setFrontend_base(base("frontend_base", defaultFrontendBase()));
    setBackend_base(base("backend_base", defaultBackendBase()));

    if (auto adv = value("adv")) startSplash(*adv);
}

void AppDelegate::startSplash(const json& adv) {
    // A value that is not a list throws. An empty list shows no splash and leaves the window
    // alone.
    if (!adv.is_array()) throw ConfigurationError("adv is not a list");
    if (adv.empty()) return;
    if (window_) window_->makeKeyAndVisible();
    windowMadeKeyForSplash_ = true;
    // The launch image becomes the ad's background.
    adBgColor_ = launchImage();
    const json& first = adv.front();
    if (!first.is_object()) throw ConfigurationError("adv entry is not an object");
    // Only the first entry is used; the others are ignored.
    currentAdConfig_ = first;
    auto id = first.find("id");
    adIdStr_ = id == first.end() ? std::nullopt : std::optional<json>(*id);
    long splash = 0;
    // A missing or null id leaves 0, so no splash runs. Example: the text "69" reads as 69 through
    // configIntegerReading.
    if (adIdStr_ && !adIdStr_->is_null()) {
        auto reading = configIntegerReading(*adIdStr_);
        if (!reading) throw ConfigurationError("adv id has no integer reading");
        splash = *reading;
    }
    // Ids 26, 28, 59 and 69 each select their own splash loader. Any other id loads nothing.
    switch (splash) {
    case 26:
        loadGDTSplash();
        break;
    case 28:
        customSplash();
        break;
    case 59:
        loadBaiduSplash();
        break;
    case 69:
        loadInMobiSplash();
        break;
    default:
        break;
    }
}

void AppDelegate::setInPlayer(bool on) {
    AppState::shared().setInPlayer(on);
}

unsigned AppDelegate::supportedInterfaceOrientationsForWindow() const {
    // Only landscape-right is allowed while the player is up; portrait is allowed otherwise.
    return inPlayer() ? platform::ui::OrientationMaskLandscapeRight : platform::ui::OrientationMaskPortrait;
}
