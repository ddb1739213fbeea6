/*
 * The controller loads its root view on first use and runs its appearance states (Appearing,
 * Appeared, Disappearing, Disappeared), passing each change on to child controllers whose views
 * lie inside its own. It keeps a parent and child containment tree. It presents and dismisses
 * modal screens: the presenter's `presentation_` runs the slide, and a finish closure ends the
 * appearance transitions either at once or after the slide. When a presented screen needs another
 * orientation, the covered screen is hidden until the dismissal turns the interface back. Segues,
 * layout guides and touches the screen does not handle go through its containers and its view's
 * superview.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/foundation/Check.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace platform::ui {

ViewController::ViewController() = default;

// Each back-pointer to this controller is cleared: the guides are detached, since their lambdas
// capture `this`. The view's pointer is cleared only if it still names this controller, every
// child loses its parent, and the presented screen loses its presenter.
ViewController::~ViewController() {
    if (topGuide_) topGuide_->detach();
    if (bottomGuide_) bottomGuide_->detach();
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    for (auto& c : children_)
        c->parent_ = nullptr;
    if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
}

View& ViewController::view() {
    return *viewPtr();
}

// `viewDidLoad` runs once, the first time the view is asked for. If an overriding `loadView`
// leaves `view_` null, a plain View is set first so the result is never null.
std::shared_ptr<View> ViewController::viewPtr() {
    if (!view_) {
        loadView();
        if (!view_) setView(View::make<View>());
        viewDidLoad();
    }
    return view_;
}

// The old view is unhooked only when it still points here, so a view that has moved to another
// controller keeps that link.
void ViewController::setView(std::shared_ptr<View> v) {
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    view_ = std::move(v);
    if (view_) view_->setViewController(this);
}

// The default root view is white and fills the main screen's size.
void ViewController::loadView() {
    Size s{Screen::mainScreen().width(), Screen::mainScreen().height()};
    auto v = View::make<View>();
    v->setFrame(Rect(0, 0, s.width, s.height));
    v->setBackgroundColor(Color::white());
    setView(v);
}

// --- appearance

std::vector<ViewController*> ViewController::appearanceChildren() const {
    // Only children whose view is loaded and sits inside this controller's view tree take part in
    // forwarding; a child whose view lives elsewhere manages its own appearance.
    std::vector<ViewController*> out;
    for (auto& c : children_)
        if (c->view_ && view_ && c->view_->isDescendantOf(view_.get())) out.push_back(c.get());
    return out;
}

// A second begin in the same direction is ignored. `viewPtr()` loads the view before
// `viewWillAppear`. Children are begun after this controller, so the parent's callback always
// comes first.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        viewPtr();
        appearance_ = Appearance::Appearing;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
    for (auto* c : appearanceChildren())
        c->beginAppearanceTransition(appearing, animated);
}

// The did-callbacks always get `animated` false. With no transition pending it returns without
// touching the children.
void ViewController::endAppearanceTransition() {
    bool animated = false;
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(animated);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    for (auto* c : appearanceChildren())
        c->endAppearanceTransition();
}

// This only acts for child controllers. A child whose view enters a window while its parent is
// shown begins appearing; it finishes at once only if the parent has already Appeared, otherwise
// the parent's own end forwards to it. A view that leaves a window while Appeared disappears
// completely on the spot.
void viewMovedToWindow(View& v) {
    ViewController* vc = v.viewController();
    if (!vc || !vc->parent_) return;
    bool inWindow = v.window() != nullptr;
    auto parentState = vc->parent_->appearance_;
    bool parentShown = parentState == ViewController::Appearance::Appeared ||
                       parentState == ViewController::Appearance::Appearing;
    if (inWindow && parentShown && vc->appearance_ == ViewController::Appearance::Disappeared) {
        vc->beginAppearanceTransition(true, false);
        if (parentState == ViewController::Appearance::Appeared) vc->endAppearanceTransition();
    } else if (!inWindow && vc->appearance_ == ViewController::Appearance::Appeared) {
        vc->beginAppearanceTransition(false, false);
        vc->endAppearanceTransition();
    }
}

// --- title and navigation

void ViewController::setTitle(const std::string& t) {
    title_ = t;
    navigationItem().setTitle(t);
}

// The item is made lazily and takes the title set so far, so `setTitle` before first use is not
// lost.
NavigationItem& ViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = std::make_unique<NavigationItem>();
        navigationItem_->setTitle(title_);
    }
    return *navigationItem_;
}

NavigationController* ViewController::navigationController() const {
    // The search starts at the parent, so a NavigationController never finds itself.
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

// --- containment

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    // Null, self and the current parent are ignored. A child with another parent is detached
    // first. `willMoveToParentViewController` runs before `parent_` is set;
    // `didMoveToParentViewController` is not called here.
    if (!child || child.get() == this) return;
    if (child->parent_ == this) return;
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    ViewController* p = parent_;
    if (!p) return;
    // `shared_from_this` needs the controller to be owned by a shared_ptr. `self` also keeps it
    // alive while the parent's list drops its entry.
    auto self = shared_from_this();
    auto& list = p->children_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

// --- modal presentation

ViewController* ViewController::rootPresenter() {
    // The walk climbs to the outermost container, then follows presented screens down to the
    // topmost, so a present always stacks on what is already showing.
    ViewController* vc = this;
    while (vc->parent_)
        vc = vc->parent_;
    // A screen that presents already hands the new one to what it presents.
    while (vc->presented_)
        vc = vc->presented_.get();
    return vc;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc) return;
    ViewController* presenter = rootPresenter();
    // A running slide is completed first, so `presented_` reflects its final state before it is
    // checked.
    presenter->presentation_.finish();
    // A screen that is already presented somewhere, or that is the presenter itself, is not
    // presented again.
    if (vc->presenting_ || vc.get() == presenter) return;
    View* presenterView = presenter->view_.get();
    Window* window = presenterView ? presenterView->window() : nullptr;
    presenter->presented_ = vc;
    vc->presenting_ = presenter;
    // A screen that does not allow the orientation shown turns the interface as it arrives. The
    // covered screen leaves the screen first, so that it is neither laid out nor drawn turned; it
    // comes back once the dismissal's slide has ended and the interface has turned back.
    auto& app = Application::sharedApplication();
    if (window && presenterView &&
        !(vc->supportedInterfaceOrientations() & orientationMaskOf(app.statusBarOrientation()))) {
        presenterView->setHidden(true);
        presenter->hiddenForTurn_ = true;
        vc->orientationHold_ = app.holdOrientation(vc->preferredInterfaceOrientationForPresentation());
    }
    auto v = vc->viewPtr();
    if (window) v->setFrame(window->bounds());
    // The new screen begins appearing before the presenter begins disappearing. In `finish` the
    // presenter ends first.
    vc->beginAppearanceTransition(true, animated);
    presenter->beginAppearanceTransition(false, animated);
    if (window) window->addSubview(v);
    // The slide belongs to the presenter: the finish never outlives it.
    auto finish = [presenter, vc, completion = std::move(completion)] {
        presenter->endAppearanceTransition();
        vc->endAppearanceTransition();
        if (completion) completion();
    };
    // With no animation or no window, the transitions end at once.
    if (!animated || !window) return finish();
    Rect full = window->bounds();
    // The slide starts one screen height lower. In a 320×480 window it runs from (0,480,320,480)
    // to (0,0,320,480).
    Rect below(0, full.height(), full.width(), full.height());
    presenter->presentation_.start({{v, below, full}}, std::move(finish));
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    std::shared_ptr<ViewController> presented = presented_;
    ViewController* presenter = this;
    if (!presented) {
        // Asked of the presented screen itself (or of one inside it).
        ViewController* top = this;
        while (top->parent_)
            top = top->parent_;
        if (!top->presenting_) return;
        presenter = top->presenting_;
        presented = presenter->presented_;
    }
    if (!presented) return;
    presenter->presentation_.finish();
    // The earlier `finish()` may have run a dismissal's completion that already cleared
    // `presented_`; in that case there is nothing left to do.
    if (presenter->presented_ != presented) return; // a finished slide already took it away
    // Screens that the dismissed one presents go with it.
    if (presented->presented_) presented->dismissViewControllerAnimated(false);
    presented->beingDismissed_ = true;
    presented->beginAppearanceTransition(false, animated);
    // A screen off the screen for the turn appears again once the interface is back in its own
    // orientation: what it builds or lays out as it appears (a screen pushed meanwhile, fresh rows)
    // takes the screen's size upright, never the turned one.
    const bool afterTurn = presenter->hiddenForTurn_;
    if (!afterTurn) presenter->beginAppearanceTransition(true, animated);
    auto finish = [presenter, presented, afterTurn, animated, completion = std::move(completion)] {
        // The order matters. The view is removed, then the orientation hold is released and the
        // presenter returned from the turn. Only then does a turned presenter begin appearing, at
        // its upright size. The links are cleared last, after the callbacks.
        if (presented->view_) presented->view_->removeFromSuperview();
        presented->orientationHold_.reset();
        presenter->returnFromTurn();
        if (afterTurn) presenter->beginAppearanceTransition(true, animated);
        presented->endAppearanceTransition();
        presenter->endAppearanceTransition();
        presented->beingDismissed_ = false;
        presented->presenting_ = nullptr;
        presenter->presented_.reset();
        if (completion) completion();
    };
    View* v = presented->view_.get();
    if (!animated || !v || !v->superview()) return finish();
    Rect at = v->frame();
    // The view slides down by its own height: (0,0,320,480) ends at (0,480,320,480).
    Rect below(at.x(), at.y() + at.height(), at.width(), at.height());
    presenter->presentation_.start({{presented->view_, at, below}}, std::move(finish));
}

bool ViewController::isOffScreenForTurn() const {
    // True if this controller or any container above it was hidden for a turn.
    for (const ViewController* vc = this; vc; vc = vc->parent_)
        if (vc->hiddenForTurn_) return true;
    return false;
}

void ViewController::returnFromTurn() {
    // `std::exchange` clears the flag and returns its old value, so the body runs once per hide.
    // If the current orientation is still unsupported, the status bar is set to the preferred one.
    // The view then takes the window's bounds and is shown.
    if (!std::exchange(hiddenForTurn_, false)) return;
    auto& app = Application::sharedApplication();
    if (!(supportedInterfaceOrientations() & orientationMaskOf(app.statusBarOrientation())))
        app.setStatusBarOrientation(preferredInterfaceOrientationForPresentation());
    if (!view_) return;
    if (Window* window = view_->window()) view_->setFrame(window->bounds());
    view_->setHidden(false);
}

// --- storyboard

void ViewController::performSegue(const std::string& identifier, const AnyHandover* handover) {
    TAVEX_CHECK_MAIN_THREAD();
    if (!shouldPerformSegueWithIdentifier(identifier)) return;
    // The storyboard used is this controller's own, else that of the nearest container that has
    // one, else the one named "Main".
    std::shared_ptr<Storyboard> board = storyboard_;
    for (ViewController* p = parent_; !board && p; p = p->parent_)
        board = p->storyboard_;
    if (!board) board = Storyboard::storyboardWithName("Main");
    auto segue = board->segueFrom(*this, identifier);
    if (!segue) return;
    // The handover is delivered before `prepareForSegue`. A destination that refuses it is logged
    // with both class names before the check fails.
    if (handover) {
        const bool taken = handover->deliverTo(*segue->destinationViewController());
        if (!taken)
            std::fprintf(stderr, "segue \"%s\" from %s: the destination %s takes no %s\n", identifier.c_str(),
                         className().c_str(), segue->destinationViewController()->className().c_str(),
                         handover->typeName());
        TAVEX_CHECK(taken, "the segue's destination takes what the segue carries");
    }
    prepareForSegue(*segue);
    segue->perform();
}

// --- layout guides

double ViewController::topLayoutGuideLength() const {
    auto& app = Application::sharedApplication();
    double status = app.isStatusBarHidden() ? 0 : Application::kStatusBarHeight;
    // The nearest NavigationController among the containers decides. Its visible bar adds
    // `NavigationBar::kHeight` to the status bar height, which is 0 while the status bar is
    // hidden; a hidden bar adds nothing, and the search stops there.
    for (const ViewController* vc = this; vc; vc = vc->parent_) {
        if (auto* nav = dynamic_cast<const NavigationController*>(vc->parent_)) {
            if (!nav->isNavigationBarHidden()) return status + NavigationBar::kHeight;
            break;
        }
    }
    return status;
}

std::shared_ptr<LayoutGuide> ViewController::topLayoutGuide() {
    if (!topGuide_) {
        // The guide reads the view and length lazily through lambdas that capture `this`; the
        // destructor detaches it.
        topGuide_ = std::make_shared<LayoutGuide>([this] { return view_.get(); },
                                                  [this] { return topLayoutGuideLength(); });
    }
    return topGuide_;
}

std::shared_ptr<LayoutGuide> ViewController::bottomLayoutGuide() {
    if (!bottomGuide_) {
        // Nothing covers the bottom of a screen here: the guide has no length at the bottom edge.
        bottomGuide_ = std::make_shared<LayoutGuide>([this] { return view_.get(); }, [] { return 0.0; });
        bottomGuide_->setAtBottom(true);
    }
    return bottomGuide_;
}

// --- touches: what the screen does not handle goes on up the tree

void ViewController::touchesBegan(const std::vector<Touch>& t) {
    // Touches go straight to the view's superview, skipping the view itself, and are dropped when
    // the view has no superview.
    if (view_ && view_->superview()) view_->superview()->touchesBegan(t);
}
void ViewController::touchesMoved(const std::vector<Touch>& t) {
    if (view_ && view_->superview()) view_->superview()->touchesMoved(t);
}
void ViewController::touchesEnded(const std::vector<Touch>& t) {
    if (view_ && view_->superview()) view_->superview()->touchesEnded(t);
}
void ViewController::touchesCancelled(const std::vector<Touch>& t) {
    if (view_ && view_->superview()) view_->superview()->touchesCancelled(t);
}

} // namespace platform::ui
