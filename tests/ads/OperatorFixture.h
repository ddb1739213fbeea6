// A test fixture over the real demo operator (started once per suite on free ports): the app's
// bases and the ad server point at it, every network fills at once, a window shows a root screen,
// and a placement can be started on a list of sources.
#pragma once
#include "AdFixtures.h"

#include "demo-operator/AdNetworks.h"
#include "demo-operator/DemoOperator.h"
#include "platform/adsdk/InMobi.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace ads_test {

class OperatorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new support::TempDir("ads-op");
        op = new DemoOperator(DemoOperator::Options::onFreePorts(dir->path()));
        ASSERT_TRUE(op->start());
    }
    static void TearDownTestSuite() {
        delete op;
        delete dir;
        op = nullptr;
        dir = nullptr;
    }
    void SetUp() override {
        AppState::shared().setFrontend_base(op->configBase());
        AppState::shared().setBackend_base(op->backendBase());
        platform::adsdk::AdServer::setAddress(op->configBase());
        control({{"adnet", "reset"}});
        control({{"adsources", "reset"}});
        control({{"adclick", "list"}});
        op->clearRequests();
        platform::ui::Application::sharedApplication().reset();
        platform::adsdk::InMobiSdk::reset();
        window = platform::ui::View::make<platform::ui::Window>();
        window->makeKeyAndVisible();
        root = platform::ui::ViewController::make();
        window->setRootViewController(root);
    }
    void TearDown() override {
        if (handle) handle->cancelAll();
        platform::MainLoop::drain();
        AppState::shared().setFrontend_base("");
        AppState::shared().setBackend_base("");
        platform::adsdk::AdServer::setAddress("");
        platform::ui::Application::sharedApplication().reset();
    }

    static void control(const std::map<std::string, std::string>& form) {
        bool handled = false;
        std::string error;
        ASSERT_TRUE(op->adNetworks().control(form, handled, error)) << error;
    }
    // The placement's list is `sources`; the screen loads on arrival.
    void start(const std::string& adType, platform::Json sources, bool autoNext) {
        control({{"adsources", adType}, {"list", sources.dump()}});
        screen = std::make_shared<RecordingScreen>();
        handle = AdHandle::initWithConfig(adType, 0);
        handle->setDelegate(screen);
        handle->setRootViewController(root);
        handle->setAutoNext(autoNext);
        handle->loadAdConfig();
    }
    bool waitForEvents(size_t n, double seconds = 10) {
        return platform::MainLoop::runUntil([&] { return screen->events.size() >= n; }, seconds);
    }
    static size_t asked(const std::string& path) { return op->requestsTo(path).size(); }
    static std::vector<demo::RecordedRequest> clickReports() {
        return op->requestsTo("/ad_clicked_pelodrin.php");
    }
    // Tracker pings of that kind ("impression", "click") that reached the operator.
    static size_t trackers(const std::string& kind) {
        size_t n = 0;
        for (const auto& r : op->requestsTo("/adnet/track"))
            n += r.param("e") == kind;
        return n;
    }
    static bool waitForTrackers(const std::string& kind, size_t n) {
        return platform::MainLoop::runUntil([&] { return trackers(kind) >= n; }, 10);
    }
    // A source entry with the demo keys of its network.
    static platform::Json src(int id) { return demo::AdNetworks::source(id); }

    static inline support::TempDir* dir = nullptr;
    static inline DemoOperator* op = nullptr;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::ViewController> root;
    std::shared_ptr<RecordingScreen> screen;
    std::shared_ptr<AdHandle> handle;
};

} // namespace ads_test
