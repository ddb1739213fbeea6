#include "platform/ui/ScrollView.h"

#include <cairo.h>
#include <algorithm>
#include <cmath>

#include "platform/foundation/MainLoop.h"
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
    contentSize_ = s;
    setNeedsLayout();
    setNeedsDisplay();
    notify(ScrollViewEvent::ContentSizeChanged);
}

void ScrollView::setContentInset(EdgeInsets i) {
    if (i == contentInset_) return;
    contentInset_ = i;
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
        bool still = std::any_of(observers_.begin(), observers_.end(), [t = token](const auto& o) { return o.first == t; });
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
    bool moved = !(p == contentOffset());
    Rect b = bounds();
    b.origin = p;
    setBounds(b);
    if (!animated || !moved) return;
    scrollAnimationEnd_.start(kScrollAnimationDuration, [this] {
        if (delegate_) delegate_->scrollViewDidEndScrollingAnimation(*this);
        notify(ScrollViewEvent::DidEndScrollingAnimation);
    });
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
    handedOffTo_ = nullptr;
    tracking_ = true;
    dragging_ = false;
    touchStart_ = touches.front().location;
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
    Point p = offsetStart_;
    if (canH) p.x -= dx;
    if (canV) p.y -= dy;
    if (!bounces_) p = clampToRange(p);
    setContentOffset(p);
}

void ScrollView::endDrag() {
    dragging_ = false;
    Point target = restingOffset(contentOffset());
    bool decelerate = !(target == contentOffset());
    if (delegate_) delegate_->scrollViewDidEndDragging(*this, decelerate);
    notify(ScrollViewEvent::DidEndDragging);
    if (!decelerate) return;
    decelerating_ = true;
    if (delegate_) delegate_->scrollViewWillBeginDecelerating(*this);
    notify(ScrollViewEvent::WillBeginDecelerating);
    // The delegate may have changed insets (a refresh header does): aim again.
    setContentOffset(restingOffset(contentOffset()));
    decelerating_ = false;
    if (delegate_) delegate_->scrollViewDidEndDecelerating(*this);
    notify(ScrollViewEvent::DidEndDecelerating);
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
