// Starts the program: applies the command line to the platform, shows the launch image while the
// application delegate launches, puts the storyboard's root in the window and runs the main loop,
// in a desktop window or headless (writing a snapshot when asked), with the automation socket when
// asked. Closing the window or a termination signal ends it at once, also during the launch.
#pragma once
#include <memory>
#include <string>

#include "app/AppOptions.h"
#include "frame/AppDelegate.h"
#include "platform/automation/Automation.h"
#include "platform/shell/AppWindow.h"
#include "platform/ui/Window.h"

class MainViewController;
namespace platform::ui {
class NavigationController;
}

class AppRunner {
  public:
    explicit AppRunner(AppOptions options);
    ~AppRunner();

    // Data folder, operator addresses, device and network state. False, with the reason, when
    // the data folder cannot be used.
    bool prepare(std::string* error);
    // The window with the launch image, the delegate's launch, then the storyboard's root.
    // With a window, it opens first so that the launch image shows during the launch.
    bool launch(std::string* error);
    // Runs the main loop until a snapshot has been written (or for ever); the exit status.
    int run();
    // Ends the program: stops waiting for the launch, and run() returns (or returns at once).
    void end();
    // SIGINT and SIGTERM end the program as closing its window does (for the program itself).
    void endOnSignals();

    std::shared_ptr<platform::ui::Window> window() const { return window_; }
    std::shared_ptr<AppDelegate> delegate() const { return delegate_; }
    platform::shell::AppWindow& appWindow() { return *appWindow_; }
    platform::automation::Automation* automation() const { return automation_.get(); }
    platform::ui::NavigationController* rootNavigation() const;
    MainViewController* mainViewController() const;
    // Whether the home page shows its sections (the first frame of the home page can be drawn).
    bool homePageReady() const;

    // The longest the snapshot waits, after its delay, for pages and pictures to arrive.
    static constexpr double kSnapshotSettleCap = 20;

  private:
    void watchFirstHomeFrame();
    bool screenSettled() const;
    void snapshotWhenSettled();
    void writeSnapshot();
    AppOptions options_;
    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<AppDelegate> delegate_;
    std::unique_ptr<platform::shell::AppWindow> appWindow_;
    std::shared_ptr<platform::automation::Automation> automation_;
    int status_ = 0;
    bool launching_ = false;
    bool ending_ = false;
    unsigned signalSources_[2] = {0, 0};
    unsigned snapshotSource_ = 0;
};

// The whole program: the exit status for these arguments (without the program name).
int runTavex(const std::string& program, const std::vector<std::string>& args);
