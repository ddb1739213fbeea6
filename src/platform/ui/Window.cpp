/*
 * Keeps one process-wide list of live windows and one key window, sends one-finger touches from
 * the shell to the hit view and to the gesture recognizers of that view and its ancestors, and
 * installs the root screen's view as the window's rearmost subview. A touch down collects the
 * recognizers once. Each later phase passes through deliverToGestures before the view sees it.
 * Changes end in requestRedraw, which marks the window and calls the shell's callback.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Check.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

namespace {
// A function-local static, so there is one key window per process; the destructor clears it when
// it names the window being destroyed.
Window*& currentKeyWindow() {
    static Window* w = nullptr;
    return w;
}

// Live windows in the order they were made or last shown; levels sort them on reading.
std::vector<Window*>& liveWindows() {
    static std::vector<Window*> list;
    return list;
}

// Moving the window to the end puts it in front of every other window of its level, because
// windows() sorts stably by level only.
void raiseToTop(Window* w) {
    auto& list = liveWindows();
    std::erase(list, w);
    list.push_back(w);
}
} // namespace

Window::Window() : View(Rect(0, 0, Screen::mainScreen().width(), Screen::mainScreen().height())) {
    liveWindows().push_back(this);
}

// Width and height are compared swapped: a 320x568 window on a screen now reporting 568x320
// matches and grows to 568x320, while a window of any other frame is left alone.
void Window::fitToScreen() {
    const Rect old = frame();
    const Size full{Screen::mainScreen().width(), Screen::mainScreen().height()};
    // Only a window that covered the screen before the turn follows it.
    if (!(old == Rect(0, 0, full.height, full.width))) return;
    setFrame(Rect(0, 0, full.width, full.height));
    // A screen hidden while another one is shown turned (a presentation) keeps its own shape.
    for (auto& sub : subviews())
        if (sub->frame() == old && !sub->hidden()) sub->setFrame(bounds());
    setNeedsLayout();
    layoutIfNeeded();
    requestRedraw();
}

Window::Window(Rect frame) : View(frame) {
    liveWindows().push_back(this);
}

Window::~Window() {
    std::erase(liveWindows(), this);
    if (currentKeyWindow() == this) currentKeyWindow() = nullptr;
    // The screens go first, while the rest of the window still stands, and tell nobody.
    redrawCallback_ = nullptr;
    touchGestures_.clear();
    touchView_.reset();
    root_.reset();
}

void Window::makeKeyAndVisible() {
    currentKeyWindow() = this;
    raiseToTop(this);
    setHidden(false);
    requestRedraw();
}

bool Window::isKeyWindow() const {
    return currentKeyWindow() == this;
}

Window* Window::keyWindow() {
    return currentKeyWindow();
}

void Window::setWindowLevel(double level) {
    level_ = level;
    requestRedraw();
}

std::vector<Window*> Window::windows() {
    // Returns a sorted copy; the stable sort keeps make-or-show order within a level, so the last
    // window raised is frontmost among its equals.
    auto list = liveWindows();
    std::stable_sort(list.begin(), list.end(),
                     [](const Window* a, const Window* b) { return a->level_ < b->level_; });
    return list;
}

void Window::requestRedraw() {
    // The flag is set even with no callback or during a callback, so the shell can still poll
    // needsRedraw().
    needsRedraw_ = true;
    // A redraw callback that changes the tree must not call itself again.
    if (redrawCallback_ && !inRedraw_) {
        inRedraw_ = true;
        redrawCallback_();
        inRedraw_ = false;
    }
}

// Phase 0 is began, 1 moved, 2 ended, anything else cancelled. The loop runs over a copy so that
// recognizer callbacks and the erase below leave it intact.
void Window::deliverToGestures(int phase) {
    for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(touchGestures_)) {
        if (!g->isEnabled() || g->state() == GestureState::Failed || g->state() == GestureState::Cancelled)
            continue;
        switch (phase) {
        case 0:
            g->touchesBegan(touch_);
            break;
        case 1:
            g->touchesMoved(touch_);
            break;
        case 2:
            g->touchesEnded(touch_);
            break;
        default:
            g->touchesCancelled(touch_);
            break;
        }
        // The first recognizer to recognize takes the touch from the others.
        if (g->hasRecognized()) {
            for (auto& other : touchGestures_)
                if (other != g && other->state() == GestureState::Possible) other->reset();
            std::erase_if(touchGestures_,
                          [&](auto& o) { return o != g && o->state() == GestureState::Possible; });
            // The flag makes the view's cancel happen once per touch and keeps later phases from
            // reaching the view.
            if (g->cancelsTouchesInView() && touchView_ && !touchesCancelledByGesture_) {
                touchesCancelledByGesture_ = true;
                auto v = touchView_;
                v->touchesCancelled({touch_});
            }
            break;
        }
    }
}

void Window::touchDown(Point p) {
    // A new touch while one is tracked ends the old one as cancelled first.
    if (touchView_) touchCancel();
    // Layout runs first so the hit-test sees current frames.
    layoutIfNeeded();
    auto hit = hitTest(convertPointFrom(p, nullptr));
    if (!hit) return;
    touchView_ = hit;
    touchesCancelledByGesture_ = false;
    // A quick second touch at the same place continues the count (double taps).
    double now = platform::Clock::now();
    // Example: an up at 1.00 s and a down at 1.20 s, 4 points away, gives tapCount lastTapCount_ +
    // 1; lastUpTime_ of -1 means no earlier up.
    bool again = lastUpTime_ >= 0 && now - lastUpTime_ < 0.35 &&
                 std::hypot(p.x - lastUpPoint_.x, p.y - lastUpPoint_.y) < 10;
    touch_ = Touch{p, p, again ? lastTapCount_ + 1 : 1, hit};
    touchGestures_.clear();
    auto* control = dynamic_cast<Control*>(hit.get());
    bool hitControl = control && control->isEnabled();
    // Walking from the hit view up through its superviews lists the nearest recognizers first, so
    // they get each phase before those of ancestors.
    for (View* v = hit.get(); v; v = v->superview())
        for (auto& g : v->gestureRecognizers()) {
            if (!g->isEnabled()) continue;
            // A control's own tap wins over single taps recognized by its ancestors.
            if (hitControl && v != hit.get() && control->blocksAncestorGesture(*g)) continue;
            if (g->delegate() && !g->delegate()->gestureRecognizerShouldReceiveTouch(*g, touch_)) continue;
            touchGestures_.push_back(g);
        }
    deliverToGestures(0);
    if (!touchesCancelledByGesture_) hit->touchesBegan({touch_});
}

void Window::touchMove(Point p) {
    if (!touchView_) return;
    touch_.previousLocation = touch_.location;
    touch_.location = p;
    deliverToGestures(1);
    if (!touchesCancelledByGesture_) touchView_->touchesMoved({touch_});
}

void Window::touchUp(Point p) {
    if (!touchView_) return;
    // The local copy keeps the view alive even if its handlers drop touchView_.
    auto view = touchView_;
    touch_.previousLocation = touch_.location;
    touch_.location = p;
    deliverToGestures(2);
    if (!touchesCancelledByGesture_) view->touchesEnded({touch_});
    // Saved for the next touch down's double-tap test.
    lastUpTime_ = platform::Clock::now();
    lastUpPoint_ = p;
    lastTapCount_ = touch_.tapCount;
    for (auto& g : touchGestures_)
        g->reset();
    touchGestures_.clear();
    touchView_.reset();
}

void Window::touchCancel() {
    if (!touchView_) return;
    auto view = touchView_;
    deliverToGestures(3);
    if (!touchesCancelledByGesture_) view->touchesCancelled({touch_});
    for (auto& g : touchGestures_)
        g->reset();
    touchGestures_.clear();
    touchView_.reset();
}

void tapView(View& v) {
    Window* w = v.window();
    if (!w) return;
    Rect b = v.bounds();
    // The centre of the view is converted to window coordinates before it is sent as a touch.
    Point p = v.convertPoint({b.midX(), b.midY()}, nullptr);
    w->touchDown(p);
    w->touchUp(p);
}

} // namespace platform::ui

#include "platform/ui/ViewController.h"

namespace platform::ui {

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    TAVEX_CHECK_MAIN_THREAD();
    // Setting the same screen again does nothing; nullptr removes the current one.
    if (vc == root_) return;
    auto old = root_;
    // Both screens begin their transitions before the views change and end them after, so the
    // "will" calls come before the view swap and the "did" calls after it.
    if (old) old->beginAppearanceTransition(false, false);
    if (vc) vc->beginAppearanceTransition(true, false);
    if (old && old->isViewLoaded()) old->view().removeFromSuperview();
    root_ = vc;
    if (vc) {
        auto v = vc->viewPtr();
        v->setFrame(bounds());
        // Index 0 keeps the root view behind any other subviews of the window.
        insertSubview(v, 0);
    }
    if (old) old->endAppearanceTransition();
    if (vc) vc->endAppearanceTransition();
    requestRedraw();
}

} // namespace platform::ui
