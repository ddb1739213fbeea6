/*
 * Keeps a tree of views: each view owns its subviews through shared pointers and points back to
 * its superview with a raw pointer, which the destructor and removeFromSuperview clear. Geometry
 * changes update frame_, bounds_ and the layer together, report the old on-screen value to
 * Animator first, then hand a size change to LayoutEngine and the autoresizing masks before
 * marking layout and redraw. Layout is lazy: setNeedsLayout only sets a flag, and layoutIfNeeded
 * walks down from the highest flagged ancestor. Touches a view leaves go to its controller or
 * superview. The first responder lives in the window, or in a static weak slot while the view has
 * no window.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Check.h"
#include "platform/foundation/MainLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutEngine.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

// The first responder of views that are not (yet) in a window.
std::weak_ptr<View>& detachedFirstResponder() {
    // Held weakly, so a freed view never stays first responder; isFirstResponder compares against
    // the locked pointer.
    static std::weak_ptr<View> v;
    return v;
}

// Runs on attach and on detach: the view first, then its subviews depth-first.
void notifyMovedToWindow(View& v) {
    v.didMoveToWindow();
    viewMovedToWindow(v);
    // Iterates a copy so a didMoveToWindow override that changes the subviews cannot invalidate
    // the loop.
    for (auto& s : std::vector<std::shared_ptr<View>>(v.subviews()))
        notifyMovedToWindow(*s);
}

} // namespace

Point Touch::locationIn(const View* v) const {
    // With a view, location is treated as a root point; convertPointFrom with no source view then
    // subtracts this view's root origin.
    return v ? v->convertPointFrom(location, nullptr) : location;
}

View::View() : layer_(Layer::create()) {}

View::View(Rect frame) : View() {
    frame_ = frame;
    // Bounds start at origin zero with the frame's size.
    bounds_ = Rect(0, 0, frame.width(), frame.height());
    layer_->setFrame(frame);
}

View::~View() {
    Animator::viewDestroyed(this); // stops a view freed off the main thread
    // Subviews and recognizers can outlive this view through their own shared owners, so their
    // back pointers are cleared here.
    for (auto& s : subviews_)
        s->superview_ = nullptr;
    for (auto& g : gestures_)
        g->view_ = nullptr;
}

// --- geometry

Rect View::frame() const {
    return frame_;
}

void View::setFrame(Rect r) {
    if (r == frame_) return;
    // The old presentation value is recorded before the change, so an animation starts from what
    // is on screen.
    if (Animator::watching())
        Animator::willChange(*this, AnimatedProperty::Frame, animationValue(presentationFrame()));
    bool resized = r.size != frame_.size;
    // The old size is needed by resizeSubviews to work out each subview's trailing margin.
    Size old = frame_.size;
    frame_ = r;
    // Only the bounds size follows the frame; a scrolled bounds origin is kept.
    bounds_.size = r.size;
    layer_->setFrame(r);
    // Order matters: the layout engine learns of the resize, masks move the subviews, then a
    // layout pass is requested.
    if (resized) {
        LayoutEngine::viewResized(*this);
        resizeSubviews(old);
        setNeedsLayout();
    }
    // A moved or resized view changes the superview's drawn area, so the superview is asked to
    // redraw.
    if (superview_)
        superview_->setNeedsDisplay();
    else
        setNeedsDisplay();
}

Rect View::bounds() const {
    return bounds_;
}

void View::setBounds(Rect r) {
    if (r == bounds_) return;
    bool resized = r.size != bounds_.size;
    Size old = bounds_.size;
    // The frame is rebuilt around the old centre. Example: frame (0,0,100,50) has centre (50,25);
    // bounds of 60x20 give frame (20,15,60,20).
    Point c = center();
    if (Animator::watching()) {
        if (r.origin != bounds_.origin)
            Animator::willChange(*this, AnimatedProperty::BoundsOrigin,
                                 animationValue(presentationBounds().origin));
        if (resized)
            Animator::willChange(*this, AnimatedProperty::Frame, animationValue(presentationFrame()));
    }
    bounds_ = r;
    frame_ = Rect(c.x - r.width() / 2, c.y - r.height() / 2, r.width(), r.height());
    layer_->setFrame(frame_);
    if (resized) {
        LayoutEngine::viewResized(*this);
        resizeSubviews(old);
        setNeedsLayout();
    }
    setNeedsDisplay();
}

namespace {

// Shares `delta` among the flexible parts of one axis in proportion to their sizes (evenly
// when they are all empty); answers the new margin before and the new size.
std::pair<double, double> resizeAxis(double before, double size, double after, bool flexBefore, bool flexSize,
                                     bool flexAfter, double delta) {
    // Example: before 10, size 80, after 10, with size and after flexible, delta 20: total 90,
    // size grows by 20*80/90 ≈ 17.78 and after by ≈ 2.22, answering {10, 97.78}. Negative parts
    // weigh as zero.
    double parts[3] = {before, size, after};
    bool flex[3] = {flexBefore, flexSize, flexAfter};
    double total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i)
        if (flex[i]) {
            total += std::max(0.0, parts[i]);
            ++count;
        }
    // With no flexible part the view keeps its place and size; the trailing margin takes the whole
    // delta.
    if (count == 0) return {before, size};
    for (int i = 0; i < 3; ++i)
        if (flex[i]) parts[i] += total > 0 ? delta * std::max(0.0, parts[i]) / total : delta / count;
    return {parts[0], parts[1]};
}

} // namespace

void View::resizeSubviews(Size old) {
    Size now = bounds_.size;
    // A copy, because each subview's setFrame runs its own resize and redraw code while this loop
    // goes on.
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) {
        unsigned m = s->autoresizing_;
        // Subviews without a mask, or placed by constraints, are left to the layout engine.
        if (!m || !s->translatesMask_) continue;
        Rect f = s->frame_;
        // The trailing margin is measured against the old width, since the subview's frame was
        // placed in the old bounds.
        auto [x, w] = resizeAxis(f.x(), f.width(), old.width - f.maxX(), m & FlexibleLeftMargin,
                                 m & FlexibleWidth, m & FlexibleRightMargin, now.width - old.width);
        auto [y, h] = resizeAxis(f.y(), f.height(), old.height - f.maxY(), m & FlexibleTopMargin,
                                 m & FlexibleHeight, m & FlexibleBottomMargin, now.height - old.height);
        s->setFrame(Rect(x, y, w, h));
    }
}

Point View::center() const {
    return {frame_.midX(), frame_.midY()};
}

void View::setCenter(Point p) {
    setFrame(Rect(p.x - frame_.width() / 2, p.y - frame_.height() / 2, frame_.width(), frame_.height()));
}

Point View::convertToRoot(Point p) const {
    // Each step moves the point from a view's bounds into its superview's space. Example: (5,5) in
    // a view with frame origin (10,20) and bounds origin (0,30) becomes (15,-5) in the superview.
    for (const View* v = this; v; v = v->superview_) {
        p.x += v->frame_.x() - v->bounds_.x();
        p.y += v->frame_.y() - v->bounds_.y();
    }
    return p;
}

Point View::convertPoint(Point p, const View* to) const {
    Point root = convertToRoot(p);
    // With no target view the answer is a root point.
    if (!to) return root;
    Point origin = to->convertToRoot({0, 0});
    return {root.x - origin.x, root.y - origin.y};
}

Point View::convertPointFrom(Point p, const View* from) const {
    if (from) p = from->convertToRoot(p);
    Point origin = convertToRoot({0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

Rect View::convertRect(Rect r, const View* to) const {
    Point o = convertPoint(r.origin, to);
    // Only the origin is converted; sizes stay as they are, since this conversion knows offsets
    // only.
    return Rect(o.x, o.y, r.width(), r.height());
}

// --- appearance

void View::setHidden(bool h) {
    if (hidden_ == h) return;
    hidden_ = h;
    layer_->setHidden(h);
    // A hidden view cannot keep keyboard focus.
    if (h && isFirstResponder()) resignFirstResponder();
    setNeedsDisplay();
}

void View::setAlpha(double a) {
    // Clamped before the comparison, so 1.5 on a fully opaque view changes nothing.
    a = std::clamp(a, 0.0, 1.0);
    if (alpha_ == a) return;
    if (Animator::watching())
        Animator::willChange(*this, AnimatedProperty::Alpha, animationValue(presentationAlpha()));
    alpha_ = a;
    layer_->setOpacity(a);
    setNeedsDisplay();
}

void View::setBackgroundColor(Color c) {
    // The colour is always reapplied and redrawn; only a real change is reported to Animator.
    if (c != background_ && Animator::watching())
        Animator::willChange(*this, AnimatedProperty::BackgroundColor,
                             animationValue(presentationBackgroundColor()));
    background_ = c;
    layer_->setBackgroundColor(c);
    setNeedsDisplay();
}

void View::setClipsToBounds(bool on) {
    clips_ = on;
    layer_->setMasksToBounds(on);
    setNeedsDisplay();
}

void View::setContentMode(ContentMode m) {
    contentMode_ = m;
    setNeedsDisplay();
}

// --- tree

void View::insertSubview(std::shared_ptr<View> v, size_t index) {
    TAVEX_CHECK_MAIN_THREAD();
    // Null, the view itself and any of its ancestors are refused, so the tree never gets a cycle.
    if (!v || v.get() == this || isDescendantOf(v.get())) return;
    bool hadWindow = v->window() != nullptr;
    if (v->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), v);
        size_t old = size_t(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifts later entries down by one. Example: [A,B,C], moving A to index 2 gives
        // [B,A,C]; addSubview's index 3 becomes 2 and gives [B,C,A].
        if (index > old) --index;
    } else {
        v->removeFromSuperview();
        // removeFromSuperview has already sent any detach notice, so the view counts as windowless
        // and gets an attach notice below if this tree has a window.
        hadWindow = false;
    }
    // Indices past the end append, putting the view in front.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + long(index), v);
    // False for a reorder within this view, which sends no move notices.
    bool moved = v->superview_ != this;
    v->superview_ = this;
    if (moved) {
        v->didMoveToSuperview();
        if (!hadWindow && window()) notifyMovedToWindow(*v);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void View::addSubview(std::shared_ptr<View> v) {
    size_t n = subviews_.size();
    insertSubview(std::move(v), n);
}

void View::insertSubviewBelow(std::shared_ptr<View> v, const View* sibling) {
    // A sibling that is not found gives the end index, so the view is appended on top.
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    insertSubview(std::move(v), size_t(it - subviews_.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> v, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    size_t i = it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1;
    insertSubview(std::move(v), i);
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    // The superview's list may hold the last reference; this keeps the view alive until the method
    // returns.
    auto self = shared_from_this();
    bool hadWindow = window() != nullptr;
    if (Window* w = window()) {
        View* fr = w->firstResponder();
        // Focus anywhere inside the leaving subtree is resigned while window() still finds the
        // window.
        if (fr && (fr == this || fr->isDescendantOf(this))) fr->resignFirstResponder();
    }
    // Constraints that ancestors hold about this subtree go with it.
    for (View* a = parent; a; a = a->superview_) {
        std::vector<std::shared_ptr<LayoutConstraint>> gone;
        for (auto& c : a->constraints_) {
            for (const LayoutItem* item : {&c->firstItem(), &c->secondItem()}) {
                View* iv = item->viewPtr();
                if (iv && (iv == this || iv->isDescendantOf(this))) {
                    gone.push_back(c);
                    break;
                }
            }
        }
        // Removal happens after the scan, since removeConstraints changes the list being scanned.
        if (!gone.empty()) a->removeConstraints(gone);
    }
    // Called before erasing, so the superview still sees the view among its subviews.
    parent->willRemoveSubview(this);
    parent->setNeedsDisplay();
    auto& list = parent->subviews_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    superview_ = nullptr;
    didMoveToSuperview();
    // Here window() is already null, so the subtree's didMoveToWindow overrides see themselves
    // detached.
    if (hadWindow) notifyMovedToWindow(*this);
    parent->setNeedsLayout();
}

void View::bringSubviewToFront(const View* v) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == v; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    setNeedsDisplay();
}

void View::sendSubviewToBack(const View* v) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == v; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
    setNeedsDisplay();
}

Window* View::window() const {
    const View* v = this;
    while (v->superview_)
        v = v->superview_;
    // Only a tree whose root is a Window answers a window; otherwise null.
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Pre-order search: this view, then each subview's subtree in order; the first match wins.
    if (tag_ == tag) return shared_from_this();
    for (auto& s : subviews_)
        if (auto found = s->viewWithTag(tag)) return found;
    return nullptr;
}

bool View::isDescendantOf(const View* v) const {
    for (const View* p = this; p; p = p->superview_)
        if (p == v) return true;
    return false;
}

std::vector<std::shared_ptr<View>> View::findAll(const std::function<bool(const View&)>& pred) {
    std::vector<std::shared_ptr<View>> out;
    // A std::function so the lambda can call itself.
    std::function<void(View&)> walk = [&](View& v) {
        if (pred(v)) out.push_back(v.shared_from_this());
        for (auto& s : std::vector<std::shared_ptr<View>>(v.subviews_))
            walk(*s);
    };
    walk(*this);
    return out;
}

// --- layout

void View::layoutSubviews() {
    LayoutEngine::layoutDescendants(*this);
}

void View::setNeedsLayout() {
    // Only the first request after a pass asks for a redraw.
    if (!needsLayout_) {
        needsLayout_ = true;
        setNeedsDisplay();
    }
}

void View::layoutIfNeeded() {
    // Pending layout above us decides our own frame first.
    View* top = this;
    // The loop runs to the root, so top is the highest flagged ancestor, even with unflagged views
    // between.
    for (View* p = superview_; p; p = p->superview_)
        if (p->needsLayout_) top = p;
    LayoutEngine::PassScope pass(*top);
    top->layoutTree();
}

void View::layoutTree() {
    // A view on its way out (its owner is being destroyed) lays nothing out.
    auto keep = weak_from_this().lock();
    if (!keep) return;
    if (needsLayout_) {
        needsLayout_ = false;
        // Cleared before layoutSubviews, so a setNeedsLayout made during it stays pending instead
        // of being lost.
        layoutSubviews();
    }
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews_))
        s->layoutTree();
}

Size View::intrinsicContentSize() const {
    // The base view reports -1 for both dimensions; subclasses with content answer a real size.
    return {-1, -1};
}

double View::heightForWidth(double) const {
    return -1;
}

Size View::sizeThatFits(Size) const {
    return frame_.size;
}

void View::sizeToFit() {
    Size s = sizeThatFits(frame_.size);
    setFrame(Rect(frame_.x(), frame_.y(), s.width, s.height));
}

void View::invalidateIntrinsicContentSize() {
    LayoutEngine::invalidatePass(*this);
    setNeedsLayout();
    // Every ancestor is flagged, since its layout may depend on this view's size.
    for (View* p = superview_; p; p = p->superview_)
        p->setNeedsLayout();
}

void View::addConstraint(std::shared_ptr<LayoutConstraint> c) {
    if (!c) return;
    // A constraint already held is ignored, so it is never added twice.
    if (std::find(constraints_.begin(), constraints_.end(), c) != constraints_.end()) return;
    c->setHolder(this);
    constraints_.push_back(std::move(c));
    LayoutEngine::invalidatePass(*this);
    setNeedsLayout();
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& cs) {
    for (auto& c : cs)
        addConstraint(c);
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& c) {
    auto it = std::find(constraints_.begin(), constraints_.end(), c);
    if (it == constraints_.end()) return;
    (*it)->setHolder(nullptr);
    constraints_.erase(it);
    LayoutEngine::invalidatePass(*this);
    setNeedsLayout();
}

void View::removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& cs) {
    for (auto& c : cs)
        removeConstraint(c);
}

// --- drawing

void View::draw(cairo_t*) {}

void View::setNeedsDisplay() {
    // A view with no window has nothing to redraw, so the call does nothing.
    if (Window* w = window()) w->requestRedraw();
}

// --- events

std::shared_ptr<View> View::hitTest(Point p) {
    // Hidden, non-interactive, nearly invisible views (alpha below 0.01) and points outside the
    // bounds hit nothing, and neither do their subviews.
    if (hidden_ || !interaction_ || alpha_ < 0.01 || !pointInside(p)) return nullptr;
    // From the last subview down, since later subviews are drawn on top.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View& s = **it;
        // Moves the point from this view's bounds into the subview's bounds space.
        Point q{p.x - s.frame_.x() + s.bounds_.x(), p.y - s.frame_.y() + s.bounds_.y()};
        if (auto hit = s.hitTest(q)) return hit;
    }
    return shared_from_this();
}

bool View::pointInside(Point p) const {
    // Half-open: the right and bottom edges are outside.
    return p.x >= bounds_.x() && p.x < bounds_.x() + bounds_.width() && p.y >= bounds_.y() &&
           p.y < bounds_.y() + bounds_.height();
}

// Touches a view does not handle go up the responder chain: its controller, then its superview.
void View::touchesBegan(const std::vector<Touch>& t) {
    if (controller_)
        controller_->touchesBegan(t);
    else if (View* next = nextResponderView())
        next->touchesBegan(t);
}
void View::touchesMoved(const std::vector<Touch>& t) {
    if (controller_)
        controller_->touchesMoved(t);
    else if (View* next = nextResponderView())
        next->touchesMoved(t);
}
void View::touchesEnded(const std::vector<Touch>& t) {
    if (controller_)
        controller_->touchesEnded(t);
    else if (View* next = nextResponderView())
        next->touchesEnded(t);
}
void View::touchesCancelled(const std::vector<Touch>& t) {
    if (controller_)
        controller_->touchesCancelled(t);
    else if (View* next = nextResponderView())
        next->touchesCancelled(t);
}

View* View::nextResponderView() const {
    return superview_;
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> g) {
    if (!g) return;
    // A recognizer moves here from any other view, so it belongs to one view at a time.
    if (g->view_ && g->view_ != this) g->view_->removeGestureRecognizer(g.get());
    // Already attached here: not added a second time.
    if (g->view_ == this) return;
    g->view_ = this;
    gestures_.push_back(std::move(g));
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it = std::find_if(gestures_.begin(), gestures_.end(), [&](auto& x) { return x.get() == g; });
    if (it == gestures_.end()) return;
    (*it)->view_ = nullptr;
    gestures_.erase(it);
}

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    if (isFirstResponder()) return true;
    Window* w = window();
    View* current = w ? w->firstResponder() : detachedFirstResponder().lock().get();
    // If the current responder refuses to resign, it keeps focus and this call fails.
    if (current && !current->resignFirstResponder()) return false;
    if (w)
        w->setFirstResponder(shared_from_this());
    else
        detachedFirstResponder() = shared_from_this();
    return true;
}

bool View::resignFirstResponder() {
    // Both the window's slot and the detached slot are cleared, so resigning always succeeds.
    if (Window* w = window(); w && w->firstResponder() == this) w->setFirstResponder(nullptr);
    if (detachedFirstResponder().lock().get() == this) detachedFirstResponder().reset();
    return true;
}

bool View::isFirstResponder() const {
    if (Window* w = window()) return w->firstResponder() == this;
    return detachedFirstResponder().lock().get() == this;
}

// --- animation

void View::animate(double duration, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    // Defaults: no delay, ease-in-out.
    animate(AnimationOptions{duration, 0, AnimationCurve::EaseInOut}, changes, std::move(completion));
}

void View::animate(double duration, double delay, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    animate(AnimationOptions{duration, delay, AnimationCurve::EaseInOut}, changes, std::move(completion));
}

void View::animate(const AnimationOptions& options, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    Animator::animate(options, changes, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
    Animator::performWithoutAnimation(changes);
}

Rect View::presentationFrame() const {
    // The value on screen during an animation; otherwise the model frame.
    if (auto v = Animator::presented(*this, AnimatedProperty::Frame)) return animatedRect(*v);
    return frame_;
}

Rect View::presentationBounds() const {
    Rect f = presentationFrame();
    Point o = bounds_.origin;
    if (auto v = Animator::presented(*this, AnimatedProperty::BoundsOrigin)) o = animatedPoint(*v);
    // The size comes from the presentation frame, so an animated resize shows in the bounds too.
    return Rect(o.x, o.y, f.width(), f.height());
}

double View::presentationAlpha() const {
    if (auto v = Animator::presented(*this, AnimatedProperty::Alpha)) return (*v)[0];
    // Read from the layer's opacity rather than alpha_.
    return layer_->opacity();
}

Color View::presentationBackgroundColor() const {
    if (auto v = Animator::presented(*this, AnimatedProperty::BackgroundColor)) return animatedColor(*v);
    return background_;
}

} // namespace platform::ui
