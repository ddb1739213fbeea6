#include "app/AppRunner.h"

#include "app/PlayerAutomation.h"
#include "app/PushAutomation.h"
#include "app/ShownPlayerScreen.h"
#include "platform/media/AudioSession.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <glib-unix.h>
#include <utility>

#include "app/MainStoryboard.h"
#include "app/SplashScreens.h"
#include "browse/HomeViewController.h"
#include "browse/MainViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/adsdk/AdNetwork.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/TimerQueue.h"
#include "platform/net/HttpRequest.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Settings.h"
#include "platform/push/PushService.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

using namespace platform::ui;

namespace {

const auto processStart = std::chrono::steady_clock::now();

double secondsSinceStart() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count();
}

// The launch image over the whole screen, shown until the launch has finished.
class LaunchViewController : public ViewController {
  public:
    std::string className() const override { return "LaunchViewController"; }
    explicit LaunchViewController(std::shared_ptr<Image> image) : image_(std::move(image)) {}
    void viewDidLoad() override {
        auto imageView = View::make<ImageView>(view().bounds());
        imageView->setContentMode(ContentMode::ScaleAspectFill);
        imageView->setImage(image_);
        view().addSubview(imageView);
    }

  private:
    std::shared_ptr<Image> image_;
};

} // namespace

AppRunner::AppRunner(AppOptions options) : options_(std::move(options)) {}

AppRunner::~AppRunner() {
    platform::push::PushService::shared().stop();
    for (unsigned source : signalSources_)
        if (source) g_source_remove(source);
    if (snapshotSource_) g_source_remove(snapshotSource_);
    automation_.reset();
    // The screens go before the window, so that none of them outlives the tree it was shown in.
    if (window_) window_->setRootViewController(nullptr);
    if (AppDelegate::current() == delegate_) AppDelegate::setCurrent(nullptr);
}

bool AppRunner::prepare(std::string* error) {
    std::string reason;
    if (!platform::Paths::setDataDir(options_.dataDir, &reason)) {
        if (error) *error = "cannot use the data folder " + options_.dataDir + ": " + reason;
        return false;
    }
    if (options_.configHost) platform::Settings::setConfigHost(*options_.configHost);
    if (options_.backendHost) platform::Settings::setBackendHost(*options_.backendHost);
    if (options_.resolverHost) platform::Settings::setResolverHost(*options_.resolverHost);
    platform::adsdk::AdServer::setAddress(options_.adServer.value_or(""));
    platform::Device::current().setIdiom(options_.tablet ? platform::Idiom::Pad : platform::Idiom::Phone);
    if (options_.network)
        platform::net::Reachability::shared().forceStatus(*options_.network);
    else
        platform::net::Reachability::shared().clearForcedStatus();
    platform::render::Renderer::install();
    registerMainStoryboard();
    registerSplashScreens();
    if (options_.manualClock) platform::Clock::useManual();
    ShownPlayerScreen::install();
    return true;
}

bool AppRunner::launch(std::string* error) {
    window_ = View::make<Window>();
    delegate_ = std::make_shared<AppDelegate>();
    delegate_->setWindow(window_);
    AppDelegate::setCurrent(delegate_);
    appWindow_ = std::make_unique<platform::shell::AppWindow>(window_);

    // Iconifying the window and bringing it back are the application resigning and regaining focus.
    std::weak_ptr<AppDelegate> weak = delegate_;
    appWindow_->onActiveChange = [weak](bool active) {
        auto delegate = weak.lock();
        if (!delegate) return;
        if (active)
            delegate->applicationDidBecomeActive();
        else
            delegate->applicationWillResignActive();
    };

    connectPushService(*this);

    // Closing the window ends the program, also while the launch still waits for the operator.
    appWindow_->onClose = [this] { end(); };

    // Without a window nobody listens: play silently, on the real clock.
    if (options_.headless) platform::media::AudioSession::sharedInstance().setAudioOutput("null");

    if (options_.automation) {
        automation_ = platform::automation::Automation::create(window_, *appWindow_);
        automation_->busyReason = [this]() -> std::optional<std::string> {
            if (launching_) return "the launch";
            return std::nullopt;
        };
        automation_->onQuit = [this] { end(); };
        registerPlayerAutomation(*automation_, *window_);
        registerSplashAutomation(*automation_);
        registerPushAutomation(*automation_, *this);
        std::string reason;
        if (!automation_->listen(*options_.automation, &reason)) {
            if (error) *error = "no automation socket: " + reason;
            return false;
        }
    }

    window_->setRootViewController(ViewController::make<LaunchViewController>(delegate_->launchImage()));
    window_->makeKeyAndVisible();
    if (!options_.headless) {
        std::string reason;
        if (!appWindow_->open(&reason)) {
            if (error) *error = "cannot open the window (" + reason + "); run with --headless";
            return false;
        }
    }

    // The application is inactive while it launches: a launching notification counts as opened.
    Application::sharedApplication().setApplicationState(ApplicationState::Inactive);
    platform::Json launchOptions = platform::Json::object();
    if (options_.launchNotification)
        launchOptions[AppDelegate::kLaunchOptionsRemoteNotificationKey] = *options_.launchNotification;
    launching_ = true;
    delegate_->didFinishLaunchingWithOptions(launchOptions);
    launching_ = false;
    if (ending_) return true;

    auto root = Storyboard::storyboardWithName("Main")->instantiateInitialViewController();
    window_->setRootViewController(root);
    window_->makeKeyAndVisible();
    Application::sharedApplication().setSupportedInterfaceOrientations(
        delegate_->supportedInterfaceOrientationsForWindow());
    Application::sharedApplication().setActive(true);
    delegate_->applicationDidBecomeActive();
    platform::push::PushService::shared().setReady(true);
    return true;
}

NavigationController* AppRunner::rootNavigation() const {
    return window_ ? dynamic_cast<NavigationController*>(window_->rootViewController().get()) : nullptr;
}

MainViewController* AppRunner::mainViewController() const {
    auto* nav = rootNavigation();
    if (!nav || nav->viewControllers().empty()) return nullptr;
    return dynamic_cast<MainViewController*>(nav->viewControllers().front().get());
}

bool AppRunner::homePageReady() const {
    auto* main = mainViewController();
    auto home = main ? main->homeVC() : nullptr;
    return home && home->isViewLoaded() && !home->dataArray().empty();
}

// With TAVEX_FIRST_FRAME_REPORT set, prints when the home page's first frame is drawn (seconds
// since the process started) and, when the value is "exit", ends the program there.
void AppRunner::watchFirstHomeFrame() {
    const char* report = std::getenv("TAVEX_FIRST_FRAME_REPORT");
    if (!report || !*report) return;
    const bool exitAfter = std::string(report) == "exit";
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, poll, exitAfter] {
        if (!homePageReady()) {
            platform::dispatch::after(0.005, *poll);
            return;
        }
        window_->layoutIfNeeded();
        auto frame = platform::render::Renderer::snapshot(*window_, platform::Device::current().scale());
        std::fprintf(stderr, "home page first frame: %.3f s\n", secondsSinceStart());
        if (exitAfter) {
            status_ = 0;
            platform::MainLoop::quit();
        }
    };
    platform::dispatch::async(*poll);
}

void AppRunner::end() {
    ending_ = true;
    if (snapshotSource_) g_source_remove(std::exchange(snapshotSource_, 0u));
    // The launch turns the main loop itself while it waits for the operator: it stops waiting.
    if (launching_ && delegate_) delegate_->abandonLaunch();
    platform::MainLoop::quit();
}

void AppRunner::endOnSignals() {
    auto onSignal = [](gpointer self) -> gboolean {
        static_cast<AppRunner*>(self)->end();
        return G_SOURCE_CONTINUE;
    };
    signalSources_[0] = g_unix_signal_add(SIGINT, onSignal, this);
    signalSources_[1] = g_unix_signal_add(SIGTERM, onSignal, this);
}

// Nothing to do soon: no launch, no work posted, no page or picture request under way and no
// timer due within half a second, for a tenth of a second on end.
bool AppRunner::screenSettled() const {
    if (launching_ || platform::MainLoop::hasPostedWork()) return false;
    if (platform::net::HttpRequest::pendingPageRequests() > 0) return false;
    // A manual clock moves only when told to: its timers wait for nobody.
    if (platform::Clock::isManual()) return true;
    auto due = platform::TimerQueue::instance().nextDeadline();
    return !due || *due - platform::Clock::now() > 0.5;
}

// Writes the snapshot once the screen has settled, or after kSnapshotSettleCap seconds whatever
// is still under way. Checked on real time from a GLib source of its own, which no timer of the
// program sees (a timer of ours would itself keep the screen from settling).
void AppRunner::snapshotWhenSettled() {
    struct Wait {
        AppRunner* self;
        gint64 deadline;
        gint64 quietSince = -1;
    };
    auto* wait = new Wait{this, g_get_monotonic_time() + gint64(kSnapshotSettleCap * 1e6)};
    auto check = [](gpointer data) -> gboolean {
        auto* w = static_cast<Wait*>(data);
        const gint64 now = g_get_monotonic_time();
        if (!w->self->screenSettled())
            w->quietSince = -1;
        else if (w->quietSince < 0)
            w->quietSince = now;
        const bool settled = w->quietSince >= 0 && now - w->quietSince >= 100000;
        if (!settled && now < w->deadline) return G_SOURCE_CONTINUE;
        w->self->snapshotSource_ = 0;
        if (!settled)
            std::fprintf(stderr, "tavex: the screen did not settle in %g s; writing it as it is\n",
                         kSnapshotSettleCap);
        w->self->writeSnapshot();
        return G_SOURCE_REMOVE;
    };
    snapshotSource_ = g_timeout_add_full(G_PRIORITY_DEFAULT, 10, check, wait,
                                         [](gpointer data) { delete static_cast<Wait*>(data); });
}

void AppRunner::writeSnapshot() {
    std::string error;
    window_->layoutIfNeeded();
    if (!appWindow_->snapshotToPng(*options_.snapshot, &error)) {
        std::fprintf(stderr, "tavex: cannot write %s: %s\n", options_.snapshot->c_str(), error.c_str());
        status_ = 1;
    }
    platform::MainLoop::quit();
}

int AppRunner::run() {
    if (ending_) return status_;
    watchFirstHomeFrame();
    if (options_.snapshot) {
        // Counted from the end of the launch, so that a slow operator still gives the home page;
        // then the screen is left to settle, so that a slow page or picture still shows.
        platform::dispatch::after(options_.after, [this] { snapshotWhenSettled(); });
    } else if (options_.headless && !std::getenv("TAVEX_FIRST_FRAME_REPORT")) {
        std::fprintf(stderr, "tavex: running headless; stop it with Ctrl-C\n");
    }
    platform::MainLoop::run();
    return status_;
}

int runTavex(const std::string& program, const std::vector<std::string>& args) {
    AppOptions options;
    std::string error;
    switch (AppOptions::parse(args, options, error)) {
    case AppOptions::Parse::Help:
        std::fputs(AppOptions::usage(program).c_str(), stdout);
        return 0;
    case AppOptions::Parse::Error:
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(),
                     AppOptions::usage(program).c_str());
        return 2;
    case AppOptions::Parse::Run:
        break;
    }
    platform::MainLoop::init();
    AppRunner runner(options);
    runner.endOnSignals();
    if (!runner.prepare(&error) || !runner.launch(&error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 2;
    }
    return runner.run();
}
