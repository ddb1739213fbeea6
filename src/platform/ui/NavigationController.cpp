/*
 * Keeps a stack of child screens in children_, with the last one on top, and shows that top screen
 * under a NavigationBar that is made on first use and whose items mirror the stack. Push, the pops
 * and setViewControllers first rewrite the stack and the parent links, then hand over to
 * transition. transition builds the new top view, runs the appearance calls, refreshes the bar,
 * and either finishes at once or lets slide_ move the two views before finishing. Each of these
 * entry points calls slide_.finish() first, so a slide still running completes its callbacks
 * before the stack changes again.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"

namespace platform::ui {

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
    auto nav = std::shared_ptr<NavigationController>(new NavigationController());
    // A null root leaves the stack empty. A root goes through setViewControllers so that it gets
    // the same parent links and move calls as any stack that is set.
    if (root) nav->setViewControllers({std::move(root)}, false);
    return nav;
}

NavigationController::~NavigationController() {
    // bar_ is shared and may outlive this controller. Its onBack captures a raw this, so it is
    // cleared, and the bar drops its pointers into the children's navigation items without
    // redrawing.
    if (bar_) {
        bar_->onBack = nullptr;
        bar_->detachItems();
    }
}

void NavigationController::loadView() {
    Size s{Screen::mainScreen().width(), Screen::mainScreen().height()};
    auto v = View::make<View>();
    v->setFrame(Rect(0, 0, s.width, s.height));
    v->setBackgroundColor(Color::white());
    setView(v);
    // Called only to create bar_ so that it exists before it is added.
    navigationBar();
    v->addSubview(bar_);
    // The bar is added first because installTopView inserts the top screen's view directly below
    // it.
    installTopView();
    updateBar();
}

NavigationBar& NavigationController::navigationBar() {
    if (!bar_) {
        bar_ = View::make<NavigationBar>();
        // Captures a raw this; the destructor clears it.
        bar_->onBack = [this] { popViewControllerAnimated(true); };
        bar_->setFrame(Rect(0, Application::kStatusBarHeight, Screen::mainScreen().width(),
                            NavigationBar::kHeight));
    }
    return *bar_;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    // An unchanged value does nothing, so children are not laid out again. The animated flag is
    // ignored.
    if (barHidden_ == hidden) return;
    barHidden_ = hidden;
    if (bar_) bar_->setHidden(hidden);
    // Screens that hang off the top guide move with the bar.
    for (auto& c : childViewControllers())
        if (c->isViewLoaded()) c->view().setNeedsLayout();
}

ViewController* NavigationController::topViewController() const {
    auto& vcs = childViewControllers();
    return vcs.empty() ? nullptr : vcs.back().get();
}

ViewController* NavigationController::visibleViewController() const {
    ViewController* top = topViewController();
    // A presented controller wins over the top screen.
    if (presentedViewController()) return presentedViewController().get();
    return top;
}

std::vector<ViewController*> NavigationController::appearanceChildren() const {
    // Only a loaded top screen takes part in this controller's appearance calls.
    if (ViewController* top = topViewController(); top && top->isViewLoaded()) return {top};
    return {};
}

void NavigationController::viewWillAppear(bool) {
    // A top screen pushed while the stack was off the screen for a turn is built and put in place.
    installTopView();
}

unsigned NavigationController::supportedInterfaceOrientations() const {
    ViewController* top = topViewController();
    // With an empty stack, portrait only.
    return top ? top->supportedInterfaceOrientations() : OrientationMaskPortrait;
}

bool NavigationController::shouldAutorotate() const {
    ViewController* top = topViewController();
    return top ? top->shouldAutorotate() : false;
}

void NavigationController::installTopView() {
    // Before loadView there is no root to install into; viewWillAppear and loadView call this
    // again later.
    if (!isViewLoaded()) return;
    ViewController* top = topViewController();
    if (!top) return;
    View& root = view();
    auto v = top->viewPtr();
    // Screens extend under the translucent bar; the top layout guide tells where it ends.
    v->setFrame(Rect(0, 0, root.bounds().width(), root.bounds().height()));
    // A view already under the root only gets its frame reset, which keeps it below the bar.
    if (v->superview() != &root) root.insertSubviewBelow(v, bar_.get());
}

void NavigationController::updateBar() {
    // The bar gets raw pointers to each child's navigationItem, bottom first. The hidden state is
    // applied again after the items are set.
    if (!bar_) return;
    std::vector<NavigationItem*> items;
    for (auto& c : childViewControllers())
        items.push_back(&c->navigationItem());
    bar_->setItems(items);
    bar_->setHidden(barHidden_);
}

// The appearance order: from will disappear, to will appear, views swap, from did disappear,
// to did appear. Screens leave the stack before their will-disappear call.
void NavigationController::transition(ViewController* from, std::shared_ptr<ViewController> to, bool animated,
                                      const std::vector<std::shared_ptr<ViewController>>& removed,
                                      std::function<void()> after) {
    // A stack that is appearing counts as shown, so its screens get their appearance calls during
    // the appearance.
    bool shown = isVisible() || appearance_ == Appearance::Appearing;
    // Without a view there is nothing to swap or call: only the stack bookkeeping in after runs.
    if (!isViewLoaded()) {
        if (after) after();
        return;
    }
    // Under a screen that holds the interface turned, the new top screen is not built yet: it is
    // built as the stack appears again, upright, so that it takes the size it is shown in.
    const bool deferBuild = !shown && isOffScreenForTurn();
    // Asking for the view builds it, so the new screen loads before any will-disappear call.
    if (to && !deferBuild) to->viewPtr();
    // No swap when there was no top before (the first root) or when the top stays the same, as
    // setViewControllers can leave it; then no appearance calls are made.
    bool swap = from && from != to.get();
    if (shown && swap) from->beginAppearanceTransition(false, animated);
    if (shown && to && swap) to->beginAppearanceTransition(true, animated);
    // Taken before installTopView, while it still refers to the leaving screen's view.
    std::shared_ptr<View> fromView = swap && from->isViewLoaded() ? from->viewPtr() : nullptr;
    if (!deferBuild) installTopView();
    updateBar();
    // Keeps the leaving screen (and those popped with it) alive until the end.
    std::shared_ptr<ViewController> fromKeep = from ? from->shared_from_this() : nullptr;
    // Everything is captured by value because the leaving screens are already out of children_ and
    // this runs after the slide.
    auto finish = [this, fromKeep, fromView, to, removed, shown, swap, after = std::move(after)] {
        // Only a view still under the root is taken out. Its frame is reset because a slide leaves
        // it off to one side.
        if (fromView && fromView->superview() == &view()) {
            fromView->removeFromSuperview();
            fromView->setFrame(view().bounds());
        }
        if (shown && swap) fromKeep->endAppearanceTransition();
        // to only ends its transition once this controller itself has appeared.
        if (shown && to && swap && appearance_ == Appearance::Appeared) to->endAppearanceTransition();
        // Removed screens hear didMoveToParentViewController(nullptr) only once the swap is over.
        for (auto& r : removed) {
            r->movingFromParent_ = false;
            r->didMoveToParentViewController(nullptr);
        }
        if (after) after();
    };
    Window* window = view().window();
    // Unanimated, hidden, unwindowed, or without a view on both sides, the swap completes at once
    // with no slide.
    if (!animated || !shown || !fromView || !to || !window) return finish();
    Rect full = view().bounds();
    double w = full.width();
    // A pop is any change whose removed list holds the old top, including a setViewControllers
    // that drops it.
    bool pop = std::any_of(removed.begin(), removed.end(), [&](auto& r) { return r.get() == from; });
    auto toView = to->viewPtr();
    // For a width of 320, the left frame starts at x = -96, a 30% parallax, and the right frame
    // starts at 320, just off the screen.
    Rect left(-w * 0.3, 0, w, full.height()), right(w, 0, w, full.height());
    if (pop) {
        // On a pop the returning view goes under the leaving one so that the leaving view slides
        // off over it. On a push installTopView already put the new view above the old one, just
        // below the bar.
        view().insertSubviewBelow(toView, fromView.get());
        slide_.start({{fromView, full, right}, {toView, left, full}}, std::move(finish));
    } else {
        slide_.start({{fromView, full, left}, {toView, right, full}}, std::move(finish));
    }
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
    if (!vc) return;
    slide_.finish();
    auto& stack = children_;
    // A screen already in the stack is ignored.
    if (std::find(stack.begin(), stack.end(), vc) != stack.end()) return;
    ViewController* from = topViewController();
    // The screen is detached from any previous parent before it joins this stack.
    vc->removeFromParentViewController();
    vc->willMoveToParentViewController(this);
    vc->parent_ = this;
    vc->movingToParent_ = true;
    stack.push_back(vc);
    transition(from, vc, animated, {}, [this, vc] {
        vc->movingToParent_ = false;
        vc->didMoveToParentViewController(this);
    });
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // The root is never popped.
    if (children_.size() < 2) return nullptr;
    // Pops to the screen below the top; the last popped one is the old top.
    auto popped = popToViewController(children_[children_.size() - 2].get(), animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToRootViewControllerAnimated(bool animated) {
    // With a single screen popToViewController finds the target already on top and returns
    // nothing.
    if (children_.empty()) return {};
    return popToViewController(children_.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToViewController(const ViewController* target, bool animated) {
    slide_.finish();
    auto& stack = children_;
    auto it = std::find_if(stack.begin(), stack.end(), [&](auto& c) { return c.get() == target; });
    // An unknown target, or one already on top, changes nothing.
    if (it == stack.end() || it + 1 == stack.end()) return {};
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack.end());
    auto to = *it;
    ViewController* from = stack.back().get();
    // Parent links are cut before transition, so the screens leave the stack before their
    // will-disappear call.
    for (auto& r : removed) {
        r->willMoveToParentViewController(nullptr);
        r->movingFromParent_ = true;
        r->parent_ = nullptr;
    }
    stack.erase(it + 1, stack.end());
    transition(from, to, animated, removed, [to] { to->movingToParent_ = false; });
    return removed;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs,
                                              bool animated) {
    slide_.finish();
    ViewController* from = topViewController();
    // The old stack is kept so that the after callback can tell newcomers from those that stayed.
    auto old = children_;
    std::vector<std::shared_ptr<ViewController>> removed;
    for (auto& c : old)
        if (std::find(vcs.begin(), vcs.end(), c) == vcs.end()) {
            c->willMoveToParentViewController(nullptr);
            c->movingFromParent_ = true;
            c->parent_ = nullptr;
            removed.push_back(c);
        }
    for (auto& c : vcs)
        if (c->parent_ != this) {
            c->removeFromParentViewController();
            c->willMoveToParentViewController(this);
            c->parent_ = this;
        }
    children_ = vcs;
    // An empty list leaves no new top; the old top still disappears.
    auto to = vcs.empty() ? nullptr : vcs.back();
    transition(from, to, animated, removed, [this, vcs, old] {
        for (auto& c : vcs) {
            c->movingToParent_ = false;
            // Only newcomers hear didMoveToParentViewController; all of them have movingToParent_
            // cleared.
            if (std::find(old.begin(), old.end(), c) == old.end()) c->didMoveToParentViewController(this);
        }
    });
}

} // namespace platform::ui
