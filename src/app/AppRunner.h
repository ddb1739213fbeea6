// Starts the program: applies the command line to the platform, shows the launch image while the
// application delegate launches, puts the storyboard's root in the window and runs the main loop,
// in a desktop window or headless (writing a snapshot when asked).
#pragma once
#include <memory>
#include <string>

#include "app/AppOptions.h"
#include "frame/AppDelegate.h"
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

    std::shared_ptr<platform::ui::Window> window() const { return window_; }
    std::shared_ptr<AppDelegate> delegate() const { return delegate_; }
    platform::shell::AppWindow& appWindow() { return *appWindow_; }
    platform::ui::NavigationController* rootNavigation() const;
    MainViewController* mainViewController() const;
    // Whether the home page shows its sections (the first frame of the home page can be drawn).
    bool homePageReady() const;

  private:
    void watchFirstHomeFrame();
    AppOptions options_;
    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<AppDelegate> delegate_;
    std::unique_ptr<platform::shell::AppWindow> appWindow_;
    int status_ = 0;
    bool windowClosed_ = false;
};

// The whole program: the exit status for these arguments (without the program name).
int runTavex(const std::string& program, const std::vector<std::string>& args);
