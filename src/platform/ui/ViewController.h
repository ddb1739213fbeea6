// A screen: owns a root view made on first use, receives the appearance calls, sits in a
// navigation stack, presents other screens modally, holds child screens and performs the
// storyboard's segues.
#pragma once
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Handover.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/SlideTransition.h"
#include "platform/ui/View.h"

namespace platform::ui {

class NavigationController;
class NavigationItem;
class Storyboard;
class StoryboardSegue;

enum InterfaceOrientationMask : unsigned {
    OrientationMaskPortrait = 1u << 1,
    OrientationMaskPortraitUpsideDown = 1u << 2,
    OrientationMaskLandscapeRight = 1u << 3,
    OrientationMaskLandscapeLeft = 1u << 4,
    OrientationMaskLandscape = (1u << 3) | (1u << 4),
    OrientationMaskAll = 0x1e,
    OrientationMaskAllButUpsideDown = 0x1a,
};

class ViewController : public std::enable_shared_from_this<ViewController> {
  public:
    template <class T = ViewController, class... Args> static std::shared_ptr<T> make(Args&&... args) {
        return std::shared_ptr<T>(new T(std::forward<Args>(args)...));
    }
    ViewController();
    virtual ~ViewController();
    // The name segues are registered under.
    virtual std::string className() const { return "ViewController"; }

    // --- the view
    View& view();
    std::shared_ptr<View> viewPtr();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> v);
    // Makes the root view: a white view of the screen's size. Subclasses may build their own.
    virtual void loadView();

    // --- life cycle
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void didReceiveMemoryWarning() {}
    // Appearance transitions; containers call them for their children.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isVisible() const { return appearance_ == Appearance::Appeared; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // --- title and navigation
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    NavigationItem& navigationItem();
    NavigationController* navigationController() const;

    // --- containment
    ViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController*) {}
    virtual void didMoveToParentViewController(ViewController*) {}

    // --- modal presentation (full screen, over the window). Animated, the screen slides up from the
    // bottom (and down on dismissal) over 0.3 seconds on the Clock; the "did" appearance calls and
    // the completion come at the end of the slide.
    void presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                               std::function<void()> completion = nullptr);
    // Dismisses what this screen presents or, when it presents nothing, this screen itself.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    ViewController* presentingViewController() const { return presenting_; }
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }

    // --- storyboard
    Storyboard* storyboard() const { return storyboard_.get(); }
    void setStoryboard(std::shared_ptr<Storyboard> s) { storyboard_ = std::move(s); }
    // Performs a segue that carries nothing. An unknown identifier does nothing.
    void performSegueWithIdentifier(const std::string& identifier) { performSegue(identifier, nullptr); }
    // Performs a segue that hands `handover` to its destination, which must derive from
    // HandoverReceiver<H> (checked: anything else stops the program).
    template <class H> void performSegueWithIdentifier(const std::string& identifier, const H& handover) {
        static_assert(!std::is_same_v<H, std::any> && !std::is_pointer_v<H>,
                      "a segue carries a hand-over struct of its own");
        const TypedHandover<H> typed(handover);
        performSegue(identifier, &typed);
    }
    virtual bool shouldPerformSegueWithIdentifier(const std::string&) { return true; }
    // A last look at the segue before it shows; its destination has had its hand-over already.
    virtual void prepareForSegue(StoryboardSegue&) {}

    // --- layout guides: the top one ends under the status bar and a visible navigation bar.
    std::shared_ptr<LayoutGuide> topLayoutGuide();
    std::shared_ptr<LayoutGuide> bottomLayoutGuide();
    double topLayoutGuideLength() const;
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    // --- touches not handled by the views (the root view passes them here)
    virtual void touchesBegan(const std::vector<Touch>& t);
    virtual void touchesMoved(const std::vector<Touch>& t);
    virtual void touchesEnded(const std::vector<Touch>& t);
    virtual void touchesCancelled(const std::vector<Touch>& t);

    // --- orientation and status bar
    virtual unsigned supportedInterfaceOrientations() const { return OrientationMaskPortrait; }
    virtual bool shouldAutorotate() const { return false; }
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
        return InterfaceOrientation::Portrait;
    }

  protected:
    // The children whose appearance follows this controller's (default: those whose views are
    // inside this controller's view).
    virtual std::vector<ViewController*> appearanceChildren() const;
    // This screen, or one it is inside, is off the screen while a screen it presents holds the
    // interface turned to an orientation it does not allow.
    bool isOffScreenForTurn() const;
    friend class NavigationController;
    friend class Window;

  private:
    void performSegue(const std::string& identifier, const AnyHandover* handover);
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    friend void viewMovedToWindow(View&);
    ViewController* rootPresenter();

    std::shared_ptr<View> view_;
    std::string title_;
    std::unique_ptr<NavigationItem> navigationItem_;
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    ViewController* presenting_ = nullptr;
    std::shared_ptr<ViewController> presented_;
    std::shared_ptr<Storyboard> storyboard_;
    std::shared_ptr<LayoutGuide> topGuide_, bottomGuide_;
    Appearance appearance_ = Appearance::Disappeared;
    bool movingFromParent_ = false;
    bool movingToParent_ = false;
    bool beingDismissed_ = false;
    SlideTransition presentation_; // of the screen this one presents
    // The interface turned for the screen this one presents: this one is off the screen until it
    // has gone, and the presented one holds the turn.
    bool hiddenForTurn_ = false;
    std::shared_ptr<void> orientationHold_;
    void returnFromTurn();
};

// Called by the view tree when a controller's root view enters or leaves a window: a child whose
// parent is on screen appears and disappears with its view.
void viewMovedToWindow(View& v);

} // namespace platform::ui
