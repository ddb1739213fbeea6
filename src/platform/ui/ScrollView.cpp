#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/ui/Control.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"

namespace platform::ui {

ScrollView::ScrollView() {
    setClipsToBounds(true);
}

ScrollView::ScrollView(Rect frame) : View(frame) {
    setClipsToBounds(true);
}

void ScrollView::setContentSize(Size s) {
    if (s == contentSize_) return;
    const Point farEnd = maxContentOffset();
    contentSize_ = s;
    comeBackWithin(farEnd);
    setNeedsLayout();
    setNeedsDisplay();
    notify(ScrollViewEvent::ContentSizeChanged);
}

void ScrollView::setContentInset(EdgeInsets i) {
    if (i == contentInset_) return;
    const Point farEnd = maxContentOffset();
    contentInset_ = i;
    comeBackWithin(farEnd);
    setNeedsLayout();
    notify(ScrollViewEvent::ContentInsetChanged);
}

Subscription ScrollView::observe(Observer fn) {
    if (!fn) return {};
    int token = nextObserver_++;
    observers_.emplace_back(token, std::make_shared<Observer>(std::move(fn)));
    std::weak_ptr<View> weak = weak_from_this();
    return Subscription([weak, token] {
        if (auto self = std::static_pointer_cast<ScrollView>(weak.lock()))
            std::erase_if(self->observers_, [token](const auto& o) { return o.first == token; });
    });
}

void ScrollView::notify(ScrollViewEvent e) {
    if (observers_.empty()) return;
    auto keep = shared_from_this();
    // Observers may subscribe or unsubscribe while they run; one that left is not called.
    auto current = observers_;
    for (auto& [token, fn] : current) {
        bool still = std::any_of(observers_.begin(), observers_.end(),
                                 [t = token](const auto& o) { return o.first == t; });
        if (still) (*fn)(*this, e);
    }
}

void ScrollView::setBounds(Rect r) {
    bool moved = !(r.origin == bounds().origin);
    Rect before = frame();
    View::setBounds(r);
    // Scrolling keeps the frame exactly where it was (no drift through the centre's arithmetic).
    if (r.size == before.size && !(frame() == before)) View::setFrame(before);
    if (!moved) return;
    setNeedsLayout();
    setNeedsDisplay();
    if (dragging_ || decelerating_)
        flashIndicators();
    else if (indicators_ && indicators_->superview() == this)
        indicators_->setFrame(bounds());
    if (delegate_) delegate_->scrollViewDidScroll(*this);
    notify(ScrollViewEvent::DidScroll);
}

void ScrollView::setContentOffset(Point p, bool animated) {
    stopMotion();
    if (!animated || p == contentOffset()) return moveTo(p);
    animateTo(p, false);
}

void ScrollView::moveTo(Point p) {
    Rect b = bounds();
    b.origin = p;
    setBounds(b);
}

double ScrollView::rubberBandDistance(double distance, double size) {
    if (distance <= 0 || size <= 0) return 0;
    return size * distance * kRubberBand / (distance * kRubberBand + size);
}

namespace {
// The pull that gives a resisted distance `d` (the inverse of rubberBandDistance).
double unresisted(double d, double size) {
    if (d <= 0 || size <= 0) return 0;
    d = std::min(d, size * 0.999);
    return d * size / (ScrollView::kRubberBand * (size - d));
}

// Past an edge a coasting offset is pulled back by a critically damped spring of this stiffness.
constexpr double kSpring = 12;          // radians per second
constexpr double kStopVelocity = 10;    // points per second
constexpr double kSnapDistance = 0.5;   // points
constexpr double kVelocityWindow = 0.1; // seconds of finger motion that count at release
} // namespace

bool ScrollView::outOfRange() const {
    return !(clampToRange(contentOffset()) == contentOffset());
}

void ScrollView::stopMotion() {
    frames_.cancel();
    scrollAnimationEnd_.cancel();
    velocity_ = {};
    decelerating_ = false;
}

void ScrollView::animateTo(Point target, bool endsDeceleration) {
    animFrom_ = contentOffset();
    animTo_ = target;
    animStart_ = Clock::now();
    animEndsDeceleration_ = endsDeceleration;
    frames_.start(kFrameInterval, [this] { stepAnimation(); });
    // The end falls exactly on the duration, whatever the frames' rounding.
    scrollAnimationEnd_.start(kScrollAnimationDuration, [this] {
        frames_.cancel();
        auto keep = shared_from_this();
        moveTo(animTo_);
        if (animEndsDeceleration_) return finishDeceleration();
        if (delegate_) delegate_->scrollViewDidEndScrollingAnimation(*this);
        notify(ScrollViewEvent::DidEndScrollingAnimation);
    });
}

void ScrollView::stepAnimation() {
    double t = std::clamp((Clock::now() - animStart_) / kScrollAnimationDuration, 0.0, 1.0);
    double eased = 1 - std::pow(1 - t, 3); // fast at first, gentle at the end
    moveTo(
        {animFrom_.x + (animTo_.x - animFrom_.x) * eased, animFrom_.y + (animTo_.y - animFrom_.y) * eased});
}

void ScrollView::startDeceleration(Point velocity) {
    velocity_ = velocity;
    frames_.start(kFrameInterval, [this] { stepDeceleration(); });
}

void ScrollView::stepDeceleration() {
    const double dt = kFrameInterval;
    const double keep = std::pow(kDecelerationRate, dt * 1000);
    Point o = contentOffset();
    Point lo = minContentOffset(), hi = maxContentOffset();
    auto step = [&](double& x, double& v, double low, double high, bool can) {
        if (!can) {
            v = 0;
            return true;
        }
        if (x >= low && x <= high) {
            v *= keep;
            x += v * dt;
            if (!bounces_ && (x < low || x > high)) {
                x = std::clamp(x, low, high);
                v = 0;
            }
            if (std::abs(v) < kStopVelocity) v = 0;
            return v == 0 && x >= low && x <= high;
        }
        // Past the edge: the spring pulls it back without overshooting.
        double edge = std::clamp(x, low, high);
        double before = x - edge;
        v += (-kSpring * kSpring * before - 2 * kSpring * v) * dt;
        x += v * dt;
        double after = x - edge;
        if ((before > 0) != (after > 0) ||
            (std::abs(after) < kSnapDistance && std::abs(v) < kStopVelocity * 5)) {
            x = edge;
            v = 0;
            return true;
        }
        return false;
    };
    bool scrollsH = canScrollHorizontally() && scrollEnabled_;
    bool scrollsV = canScrollVertically() && scrollEnabled_;
    bool doneX = step(o.x, velocity_.x, lo.x, hi.x, scrollsH || o.x < lo.x || o.x > hi.x);
    bool doneY = step(o.y, velocity_.y, lo.y, hi.y, scrollsV || o.y < lo.y || o.y > hi.y);
    auto self = shared_from_this();
    moveTo(o);
    if (doneX && doneY && decelerating_) finishDeceleration();
}

void ScrollView::finishDeceleration() {
    frames_.cancel();
    velocity_ = {};
    if (!decelerating_) return;
    decelerating_ = false;
    if (delegate_) delegate_->scrollViewDidEndDecelerating(*this);
    notify(ScrollViewEvent::DidEndDecelerating);
}

Point ScrollView::minContentOffset() const {
    return {-contentInset_.left, -contentInset_.top};
}

Point ScrollView::maxContentOffset() const {
    Point lo = minContentOffset();
    double x = contentSize_.width + contentInset_.right - bounds().width();
    double y = contentSize_.height + contentInset_.bottom - bounds().height();
    return {std::max(lo.x, x), std::max(lo.y, y)};
}

void ScrollView::comeBackWithin(Point oldFarEnd) {
    // A finger, a coast or an animation under way brings the offset back by itself.
    if (tracking_ || dragging_ || decelerating_ || frames_.isActive()) return;
    // Only an offset that rested within the old range follows its far end: one set past the end
    // on purpose (before the content is known) stays, and so does any offset at or before the start
    // (a refresh header's pull keeps its negative offset).
    auto back = [](double at, double oldEnd, double end) { return at > end && at <= oldEnd ? end : at; };
    const Point at = contentOffset(), end = maxContentOffset();
    const Point to{back(at.x, oldFarEnd.x, end.x), back(at.y, oldFarEnd.y, end.y)};
    if (!(to == at)) moveTo(to);
}

Point ScrollView::clampToRange(Point p) const {
    Point lo = minContentOffset(), hi = maxContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void ScrollView::scrollBy(double dx, double dy) {
    if (!scrollEnabled_) return;
    Point o = contentOffset();
    Point target =
        clampToRange({canScrollHorizontally() ? o.x + dx : o.x, canScrollVertically() ? o.y + dy : o.y});
    if (paging_) {
        // A step moves a whole page.
        Rect b = bounds();
        auto page = [](double v, double d, double size) {
            if (d == 0 || size <= 0) return v;
            return (std::round(v / size) + (d > 0 ? 1 : -1)) * size;
        };
        target = clampToRange({page(o.x, dx, b.width()), page(o.y, dy, b.height())});
        if (!(target == o)) return setContentOffset(target, true);
    }
    setContentOffset(target);
}

void ScrollView::scrollRectToVisible(Rect r, bool animated) {
    Rect b = bounds();
    double visW = b.width() - contentInset_.left - contentInset_.right;
    double visH = b.height() - contentInset_.top - contentInset_.bottom;
    Point o = contentOffset();
    auto fit = [](double offset, double inset, double visible, double lo, double len) {
        // Visible span is [offset + inset, offset + inset + visible).
        if (lo < offset + inset) return lo - inset;
        if (lo + len > offset + inset + visible) return std::min(lo, lo + len - visible) - inset;
        return offset;
    };
    Point target{fit(o.x, contentInset_.left, visW, r.minX(), r.width()),
                 fit(o.y, contentInset_.top, visH, r.minY(), r.height())};
    setContentOffset(clampToRange(target), animated);
}

bool ScrollView::canScrollHorizontally() const {
    return alwaysBounceHorizontal_ ||
           contentSize_.width + contentInset_.left + contentInset_.right > bounds().width();
}

bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical_ ||
           contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height();
}

Point ScrollView::restingOffset(Point p) const {
    if (paging_) {
        // Nearest page (a half page rounds up), at most one page away from where the drag began.
        auto snap = [](double v, double page, double start) {
            if (page <= 0) return v;
            double startPage = std::floor(start / page + 0.5);
            double n = std::floor((v + page / 2) / page);
            return std::clamp(n, startPage - 1, startPage + 1) * page;
        };
        p = {snap(p.x, bounds().width(), offsetStart_.x), snap(p.y, bounds().height(), offsetStart_.y)};
    }
    return clampToRange(p);
}

void ScrollView::draw(cairo_t*) {}

// The scroll bars: thin grey bars along the right and bottom edges of the visible area, showing
// which part of the content is in view. Present only while a drag moves the content and shortly
// after.
class ScrollViewIndicators : public View {
  public:
    std::string className() const override { return "ScrollViewIndicators"; }
    static constexpr double kThickness = 2.5, kInset = 2, kMinLength = 12;

    void draw(cairo_t* cr) override {
        auto* scroll = dynamic_cast<ScrollView*>(superview());
        if (!scroll) return;
        Rect b = scroll->bounds();
        Size content = scroll->contentSize();
        EdgeInsets in = scroll->scrollIndicatorInsets();
        cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        // Drawn in our own coordinates, which cover the visible area.
        if (scroll->showsVerticalScrollIndicator() && content.height > b.height()) {
            double track = b.height() - in.top - in.bottom - 2 * kInset;
            double len = std::max(kMinLength, track * b.height() / content.height);
            double f = std::clamp(b.y() / (content.height - b.height()), 0.0, 1.0);
            double y = in.top + kInset + (track - len) * f;
            fillBar(cr, {b.width() - kThickness - kInset, y, kThickness, len});
        }
        if (scroll->showsHorizontalScrollIndicator() && content.width > b.width()) {
            double track = b.width() - in.left - in.right - 2 * kInset;
            double len = std::max(kMinLength, track * b.width() / content.width);
            double f = std::clamp(b.x() / (content.width - b.width()), 0.0, 1.0);
            double x = in.left + kInset + (track - len) * f;
            fillBar(cr, {x, b.height() - kThickness - kInset, len, kThickness});
        }
    }

  protected:
    ScrollViewIndicators() { setUserInteractionEnabled(false); }
    friend class View;

  private:
    static void fillBar(cairo_t* cr, Rect r) {
        roundedRectPath(cr, r, std::min(r.width(), r.height()) / 2);
        cairo_fill(cr);
    }
};

void ScrollView::flashIndicators() {
    bool vertical = showsV_ && contentSize_.height > bounds().height();
    bool horizontal = showsH_ && contentSize_.width > bounds().width();
    if (!vertical && !horizontal) return;
    if (!indicators_) indicators_ = View::make<ScrollViewIndicators>();
    if (indicators_->superview() != this)
        addSubview(indicators_);
    else
        bringSubviewToFront(indicators_.get());
    indicators_->setFrame(bounds());
    indicators_->setNeedsDisplay();
    indicatorHide_.start(kIndicatorLinger, [this] {
        if (dragging_) return;
        if (indicators_ && indicators_->superview() == this) indicators_->removeFromSuperview();
    });
}

void ScrollView::keepIndicatorsInFront() {
    if (indicators_ && indicators_->superview() == this) bringSubviewToFront(indicators_.get());
}

std::shared_ptr<View> ScrollView::hitTest(Point p) {
    auto hit = View::hitTest(p);
    deferredControl_.reset();
    if (!hit || hit.get() == this) return hit;
    // Controls that follow a finger themselves and nested scroll views take the touch. A touch on
    // other content is ours, so that it can scroll; when it ends up a tap, the button or tap
    // recognizer under the finger gets it then.
    std::shared_ptr<View> deferred;
    for (View* v = hit.get(); v && v != this; v = v->superview()) {
        if (dynamic_cast<ScrollView*>(v) || dynamic_cast<Switch*>(v) || dynamic_cast<Slider*>(v)) return hit;
        if (!deferred && (dynamic_cast<Control*>(v) || !v->gestureRecognizers().empty()))
            deferred = v->shared_from_this();
    }
    deferredControl_ = deferred;
    return shared_from_this();
}

ScrollView* ScrollView::enclosingScrollView() const {
    for (View* v = superview(); v; v = v->superview())
        if (auto* s = dynamic_cast<ScrollView*>(v)) return s;
    return nullptr;
}

void ScrollView::touchesBegan(const std::vector<Touch>& touches) {
    if (touches.empty()) return;
    // A finger on moving content catches it where it is.
    stopMotion();
    handedOffTo_ = nullptr;
    tracking_ = true;
    dragging_ = false;
    touchStart_ = touches.front().location;
    samples_.assign(1, {Clock::now(), touchStart_});
    offsetStart_ = contentOffset();
    trackingBegan(touches.front().locationIn(this));
}

void ScrollView::beginDrag() {
    dragging_ = true;
    trackingEnded();
    if (dismissMode_ == ScrollViewKeyboardDismissMode::OnDrag) dismissKeyboard();
    if (delegate_) delegate_->scrollViewWillBeginDragging(*this);
    notify(ScrollViewEvent::WillBeginDragging);
}

void ScrollView::touchesMoved(const std::vector<Touch>& touches) {
    if (touches.empty()) return;
    if (handedOffTo_) return handedOffTo_->touchesMoved(touches);
    if (!tracking_) return;
    const Touch& t = touches.front();
    double dx = t.location.x - touchStart_.x, dy = t.location.y - touchStart_.y;
    bool canH = scrollEnabled_ && canScrollHorizontally();
    bool canV = scrollEnabled_ && canScrollVertically();
    if (!dragging_) {
        if (std::hypot(dx, dy) < kDragThreshold) return;
        bool horizontal = std::abs(dx) > std::abs(dy);
        if ((horizontal && !canH) || (!horizontal && !canV)) {
            // Not our direction: the scroll view around us (if any) takes over the whole touch.
            tracking_ = false;
            trackingEnded();
            deferredControl_.reset();
            if (auto* outer = enclosingScrollView()) {
                handedOffTo_ = outer;
                Touch start = t;
                start.location = start.previousLocation = touchStart_;
                outer->touchesBegan({start});
                outer->touchesMoved(touches);
            }
            return;
        }
        deferredControl_.reset();
        beginDrag();
    }
    samples_.push_back({Clock::now(), t.location});
    if (samples_.size() > 64) samples_.erase(samples_.begin(), samples_.begin() + 32);
    // The finger moves the unresisted offset; past an edge the content follows it less and less.
    Point lo = minContentOffset(), hi = maxContentOffset();
    Size size = bounds().size;
    auto follow = [&](double start, double delta, double low, double high, double length) {
        if (!bounces_) return std::clamp(start - delta, low, high);
        // A touch that caught the content past an edge starts from the pull that put it there.
        double free = start < low    ? low - unresisted(low - start, length)
                      : start > high ? high + unresisted(start - high, length)
                                     : start;
        double x = free - delta;
        if (x < low) return low - rubberBandDistance(low - x, length);
        if (x > high) return high + rubberBandDistance(x - high, length);
        return x;
    };
    Point p = contentOffset();
    if (canH) p.x = follow(offsetStart_.x, dx, lo.x, hi.x, size.width);
    if (canV) p.y = follow(offsetStart_.y, dy, lo.y, hi.y, size.height);
    moveTo(p);
}

Point ScrollView::releaseVelocity() const {
    // Over the last moments of the drag: a finger that stopped before lifting does not flick.
    if (samples_.size() < 2) return {};
    const Sample& last = samples_.back();
    double now = Clock::now();
    const Sample* first = &last;
    for (auto it = samples_.rbegin(); it != samples_.rend() && now - it->time <= kVelocityWindow; ++it)
        first = &*it;
    double dt = last.time - first->time;
    if (dt < 0.005) return {};
    Point v{-(last.location.x - first->location.x) / dt, -(last.location.y - first->location.y) / dt};
    if (!(scrollEnabled_ && canScrollHorizontally())) v.x = 0;
    if (!(scrollEnabled_ && canScrollVertically())) v.y = 0;
    return v;
}

Point ScrollView::pagingTarget(Point velocity) const {
    Point target = restingOffset(contentOffset());
    // A flick turns to the next page in its direction, one page at most from where the drag began.
    auto flick = [](double rest, double v, double page, double start) {
        if (page <= 0 || std::abs(v) < kMinFlickVelocity) return rest;
        double startPage = std::floor(start / page + 0.5) * page;
        double next = startPage + (v > 0 ? page : -page);
        return v > 0 ? std::max(rest, next) : std::min(rest, next);
    };
    return clampToRange({flick(target.x, velocity.x, bounds().width(), offsetStart_.x),
                         flick(target.y, velocity.y, bounds().height(), offsetStart_.y)});
}

void ScrollView::endDrag() {
    dragging_ = false;
    samples_.push_back({Clock::now(), samples_.empty() ? touchStart_ : samples_.back().location});
    Point velocity = releaseVelocity();
    samples_.clear();
    bool flick = std::hypot(velocity.x, velocity.y) >= kMinFlickVelocity;
    bool decelerate = outOfRange() || (paging_ ? !(pagingTarget(velocity) == contentOffset()) : flick);
    auto keep = shared_from_this();
    if (delegate_) delegate_->scrollViewDidEndDragging(*this, decelerate);
    notify(ScrollViewEvent::DidEndDragging);
    if (!decelerate) return;
    decelerating_ = true;
    if (delegate_) delegate_->scrollViewWillBeginDecelerating(*this);
    notify(ScrollViewEvent::WillBeginDecelerating);
    if (!decelerating_) return; // the delegate moved the content itself
    // The delegate may have changed insets (a refresh header does): the range is read as it goes.
    if (paging_) {
        Point target = pagingTarget(velocity);
        if (target == contentOffset()) return finishDeceleration();
        return animateTo(target, true);
    }
    startDeceleration(flick ? velocity : Point{});
}

void ScrollView::touchesEnded(const std::vector<Touch>& touches) {
    if (handedOffTo_) {
        auto* outer = handedOffTo_;
        handedOffTo_ = nullptr;
        return outer->touchesEnded(touches);
    }
    if (!tracking_) return;
    tracking_ = false;
    if (dragging_) return endDrag();
    trackingEnded();
    samples_.clear();
    // A touch that caught the content past an edge, or between pages, lets it settle.
    if (outOfRange() || (paging_ && !(restingOffset(contentOffset()) == contentOffset()))) {
        decelerating_ = true;
        if (paging_) {
            animateTo(restingOffset(contentOffset()), true);
        } else {
            startDeceleration({});
        }
        return;
    }
    if (!touches.empty()) handleTap(touches.front().locationIn(this), touches.front());
}

void ScrollView::touchesCancelled(const std::vector<Touch>& touches) {
    if (handedOffTo_) {
        auto* outer = handedOffTo_;
        handedOffTo_ = nullptr;
        return outer->touchesCancelled(touches);
    }
    bool wasDragging = dragging_;
    tracking_ = false;
    deferredControl_.reset();
    trackingEnded();
    if (wasDragging) endDrag();
}

void ScrollView::handleTap(Point, const Touch& t) {
    forwardTapToDeferredControl(t);
}

bool ScrollView::forwardTapToDeferredControl(const Touch& t) {
    auto target = deferredControl_.lock();
    deferredControl_.reset();
    if (!target) return false;
    Touch forwarded = t;
    forwarded.previousLocation = t.location;
    forwarded.view = target;
    if (dynamic_cast<Control*>(target.get())) {
        target->touchesBegan({forwarded});
        target->touchesEnded({forwarded});
        return true;
    }
    // Tap recognizers of the content, as the window would have fed them had the touch gone there.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    for (View* v = target.get(); v && v != this; v = v->superview())
        for (auto& g : v->gestureRecognizers()) {
            if (!g->isEnabled()) continue;
            if (g->delegate() && !g->delegate()->gestureRecognizerShouldReceiveTouch(*g, forwarded)) continue;
            recognizers.push_back(g);
        }
    for (auto& g : recognizers)
        g->touchesBegan(forwarded);
    for (auto& g : recognizers)
        g->touchesEnded(forwarded);
    for (auto& g : recognizers)
        g->reset();
    return true;
}

void ScrollView::dismissKeyboard() {
    View* root = this;
    while (root->superview())
        root = root->superview();
    for (auto& v : root->findAll([](const View& v) { return v.isFirstResponder(); }))
        v->resignFirstResponder();
}

} // namespace platform::ui
