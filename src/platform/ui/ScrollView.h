// A view whose bounds origin is the offset of a larger content: dragging with a finger moves the
// offset, a flick lets it coast to a stop, the edges resist a pull past them and spring back,
// paging snaps it to whole pages, and a delegate hears every step of a scroll. All motion runs on
// the Clock, frame by frame.
// Touches on the content belong to the scroll view until they turn out to be taps: then the button
// or the tap recognizers under the finger get them. Switches, sliders and nested scroll views
// follow the finger themselves.
#pragma once
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/foundation/Subscription.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ScrollView;
class Control;

// Every operation is optional (empty by default), as the pattern in TableView.h describes.
class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

enum class ScrollViewKeyboardDismissMode { None, OnDrag };

// What observers of a scroll view hear, after its delegate.
enum class ScrollViewEvent {
    DidScroll,
    WillBeginDragging,
    DidEndDragging,
    WillBeginDecelerating,
    DidEndDecelerating,
    DidEndScrollingAnimation,
    ContentSizeChanged,
    ContentInsetChanged,
};

class ScrollView : public View {
  public:
    std::string className() const override { return "ScrollView"; }

    // How long an animated offset change (and a page's snap) lasts.
    static constexpr double kScrollAnimationDuration = 0.3;
    // One frame of motion on the Clock: coasting and animated offsets step at 120 Hz.
    static constexpr double kFrameInterval = 1.0 / 120;
    // Share of a coasting speed kept after each millisecond.
    static constexpr double kDecelerationRate = 0.998;
    // Release speeds (points per second) below this do not coast.
    static constexpr double kMinFlickVelocity = 100;
    // How hard a pull past an edge is resisted: the content follows the finger less the further it
    // goes, never more than the view's size.
    static constexpr double kRubberBand = 0.55;
    // Finger travel (points) before a touch becomes a drag rather than a tap.
    static constexpr double kDragThreshold = 8;
    // How long the scroll bars stay after the content stops moving.
    static constexpr double kIndicatorLinger = 0.5;

    // Not retained: the owner keeps the delegate alive as long as the view may call it.
    ScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ScrollViewDelegate* d) { delegate_ = d; }

    // Watchers other than the delegate (a refresh header, a load-more footer) follow the scrolling
    // here, for as long as the subscription lives.
    using Observer = std::function<void(ScrollView&, ScrollViewEvent)>;
    [[nodiscard]] Subscription observe(Observer fn);

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point p) { setContentOffset(p, false); }
    // Animated: the offset eases to `p` over kScrollAnimationDuration on the Clock (with
    // scrollViewDidScroll each frame), then scrollViewDidEndScrollingAnimation, unless the offset
    // did not change. Any call stops a running animation or deceleration where it is.
    void setContentOffset(Point p, bool animated);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets i);
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(EdgeInsets i) { indicatorInsets_ = i; }

    // The range the offset rests in: from (-left, -top) inset to the content's far end plus insets.
    Point minContentOffset() const;
    Point maxContentOffset() const;
    // Moves the content by a wheel's or a key's step, kept within the resting range (no drag
    // callbacks: the delegate hears scrollViewDidScroll only).
    void scrollBy(double dx, double dy);
    // Scrolls as little as possible so that `r` (content coordinates) is inside the visible area.
    void scrollRectToVisible(Rect r, bool animated);

    bool pagingEnabled() const { return paging_; }
    void setPagingEnabled(bool on) { paging_ = on; }
    bool scrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsH_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsH_ = on; }
    bool showsVerticalScrollIndicator() const { return showsV_; }
    void setShowsVerticalScrollIndicator(bool on) { showsV_ = on; }
    // Shows the scroll bars for a moment (they show by themselves while a drag moves the content).
    void flashIndicators();
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    ScrollViewKeyboardDismissMode keyboardDismissMode() const { return dismissMode_; }
    void setKeyboardDismissMode(ScrollViewKeyboardDismissMode m) { dismissMode_ = m; }

    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    // Speed of the content offset while coasting, points per second.
    Point decelerationVelocity() const { return velocity_; }

    // How far the content moves for a pull of `distance` points past an edge of a view `size` long.
    static double rubberBandDistance(double distance, double size);

    void setBounds(Rect r) override;
    void draw(cairo_t* cr) override;
    std::shared_ptr<View> hitTest(Point p) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

  protected:
    ScrollView();
    explicit ScrollView(Rect frame);
    friend class View;

    // A touch that ended without dragging; `p` in content coordinates. The scroll view itself
    // hands it to the control it was deferred from, if any.
    virtual void handleTap(Point p, const Touch& t);
    // Touch-down and touch-up before a drag is known, for highlighting (content coordinates).
    virtual void trackingBegan(Point) {}
    virtual void trackingEnded() {}
    // Subclasses that add subviews of their own while scrolling keep the bars above them.
    void keepIndicatorsInFront();
    // Hands a tap to the button or tap recognizers it was deferred from; false when there are none.
    bool forwardTapToDeferredControl(const Touch& t);
    // Where the offset comes to rest after a drag ends at `p`: clamped, and snapped when paging.
    Point restingOffset(Point p) const;

  private:
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    Point clampToRange(Point p) const;
    // After the far end of the range came closer (less content, a smaller bottom or right inset):
    // an offset at rest past it, that was within `oldFarEnd`, moves back to it.
    void comeBackWithin(Point oldFarEnd);
    bool outOfRange() const;
    void moveTo(Point p);
    void stopMotion();
    void startDeceleration(Point velocity);
    void stepDeceleration();
    void animateTo(Point target, bool endsDeceleration);
    void stepAnimation();
    void finishDeceleration();
    Point releaseVelocity() const;
    Point pagingTarget(Point velocity) const;
    void beginDrag();
    void endDrag();
    void dismissKeyboard();
    void notify(ScrollViewEvent e);
    ScrollView* enclosingScrollView() const;

    ScrollViewDelegate* delegate_ = nullptr;
    std::vector<std::pair<int, std::shared_ptr<Observer>>> observers_;
    int nextObserver_ = 1;
    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets indicatorInsets_;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool showsH_ = true;
    bool showsV_ = true;
    bool scrollsToTop_ = true;
    ScrollViewKeyboardDismissMode dismissMode_ = ScrollViewKeyboardDismissMode::None;

    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    Point touchStart_;  // window coordinates
    Point offsetStart_; // content offset when the touch began
    // Finger positions (window coordinates) with their times, for the speed at release.
    struct Sample {
        double time;
        Point location;
    };
    std::vector<Sample> samples_;
    RepeatingTimer frames_; // coasting, springing back or easing, one step a frame
    Point velocity_;
    Point animFrom_, animTo_;
    double animStart_ = 0;
    bool animEndsDeceleration_ = false;
    OneShotTimer scrollAnimationEnd_;
    std::shared_ptr<View> indicators_;
    OneShotTimer indicatorHide_;
    // A control or recognizer-bearing view under the finger whose touch waits to see whether it
    // becomes a drag.
    std::weak_ptr<View> deferredControl_;
    // A drag along an axis this view cannot scroll goes to the enclosing scroll view.
    ScrollView* handedOffTo_ = nullptr;
};

} // namespace platform::ui
