// A screen of the app's storyboard in a navigation stack in a window, for screen tests; the
// player's scene is a stand-in that keeps what it was handed.
#pragma once
#include "app/MainStoryboard.h"
#include "frame/Handovers.h"
#include "platform/foundation/MainLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

#include <memory>

namespace browse_test {

class PlayerStandIn : public BaseViewController, public platform::ui::HandoverReceiver<PlayHandover> {
  public:
    std::string className() const override { return "PlayerStandIn"; }
    void receiveHandover(const PlayHandover& h) override { handover = h; }
    PlayHandover handover;
};

class ScreenHost {
  public:
    ScreenHost() {
        registerMainStoryboard();
        platform::ui::Storyboard::registerScene("Main", "PlayerViewController", [] {
            return platform::ui::ViewController::make<PlayerStandIn>();
        });
    }
    ~ScreenHost() {
        window->setRootViewController(nullptr);
        platform::MainLoop::drain();
    }

    // Makes the storyboard's scene and shows it as the only screen of a navigation stack.
    template <class T> std::shared_ptr<T> show(const std::string& scene) {
        auto vc = std::dynamic_pointer_cast<T>(
            platform::ui::Storyboard::storyboardWithName("Main")->instantiateViewControllerWithIdentifier(scene));
        nav = platform::ui::NavigationController::create(vc);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        settle();
        return vc;
    }
    // Lets pushes and appearances finish.
    void settle() {
        platform::MainLoop::runUntil([] { return false; }, 0.6);
        window->layoutIfNeeded();
    }
    platform::ui::ViewController* top() const { return nav ? nav->topViewController() : nullptr; }
    template <class T> T* topAs() const { return dynamic_cast<T*>(top()); }
    platform::ui::ViewController* presented() const {
        return nav ? nav->presentedViewController().get() : nullptr;
    }

    std::shared_ptr<platform::ui::Window> window =
        platform::ui::View::make<platform::ui::Window>(platform::ui::Rect(0, 0, 320, 568));
    std::shared_ptr<platform::ui::NavigationController> nav;
};

} // namespace browse_test
