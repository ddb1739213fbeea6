// A stack of screens under a navigation bar. Pushing and popping run the appearance calls in the
// platform's order: the new screen loads, the old one will disappear, the new one will appear,
// the old one did disappear, the new one did appear. Animated, the new screen slides in from the
// right (a pop slides the old one out to the right) over 0.3 seconds on the Clock, and the "did"
// calls come at the end of the slide.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/SlideTransition.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class NavigationController : public ViewController {
  public:
    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root);
    std::string className() const override { return "NavigationController"; }
    ~NavigationController() override;

    void pushViewController(std::shared_ptr<ViewController> vc, bool animated);
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* vc, bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const {
        return childViewControllers();
    }
    ViewController* topViewController() const;
    // The top screen, or what it presents.
    ViewController* visibleViewController() const;

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;

  protected:
    NavigationController() = default;
    friend class ViewController;
    std::vector<ViewController*> appearanceChildren() const override;

  private:
    // `after` runs once the new top screen is in place (at the end of an animated slide).
    void transition(ViewController* from, std::shared_ptr<ViewController> to, bool animated,
                    const std::vector<std::shared_ptr<ViewController>>& removed,
                    std::function<void()> after = {});
    void installTopView();
    void updateBar();
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    SlideTransition slide_;
};

} // namespace platform::ui
