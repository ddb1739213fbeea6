/*
 * Draws a horizontally scrolling row of titled segments and turns taps into a selection. Scrolling
 * works by moving the control's bounds origin, so segment rects, the indicator frame and touch
 * points all share one content coordinate space, and clipping shows only the visible window. Every
 * setter that changes geometry or selection first clamps the offset and then calls
 * refreshIndicator, which places the indicator subview over the selected segment. A touch sequence
 * either becomes a drag, once it passes the threshold and the content overflows, or a tap that
 * picks a segment and sends ValueChanged.
 */
#include "platform/widgets/SegmentedControl.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "platform/ui/TextMeasure.h"

namespace platform::widgets {

using ui::Rect;

namespace {
// A finger must move more than this many points sideways before a touch sequence counts as a drag
// rather than a tap.
constexpr double kDragThreshold = 8;
// Height of the arrow mark; its base is twice this, so the default arrow is 14 wide and 7 tall.
constexpr double kArrowHeight = 7;
// Space kept on each side of the widest title when equal segment widths are computed.
constexpr double kTitlePadding = 5;
} // namespace

// The selection mark, a view of its own so that it stands over everything drawn on the row,
// separator lines in the row's sublayers included.
class SegmentIndicatorView : public ui::View {
  public:
    std::string className() const override { return "SegmentIndicatorView"; }
    bool arrow = false;
    ui::Color color;

    // Fills either a triangle pointing up, with its base on the bottom edge, or the whole bounds
    // as a stripe, in the colour refreshIndicator last copied in.
    void draw(cairo_t* cr) override {
        Rect b = bounds();
        cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
        if (arrow) {
            cairo_move_to(cr, b.minX(), b.maxY());
            cairo_line_to(cr, b.midX(), b.minY());
            cairo_line_to(cr, b.maxX(), b.maxY());
            cairo_close_path(cr);
        } else {
            cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
        }
        cairo_fill(cr);
    }

  protected:
    // The mark takes no touches, so taps on the selected segment still reach the control
    // underneath.
    SegmentIndicatorView() { setUserInteractionEnabled(false); }
    friend class ui::View;
};

SegmentedControl::SegmentedControl() {
    setBackgroundColor(ui::Color::white());
    // Content scrolled outside the bounds must not show, because scrolling only shifts the bounds
    // origin.
    setClipsToBounds(true);
}

void SegmentedControl::didCreate() {
    Control::didCreate();
    // The indicator is made here rather than in the constructor because it is built through
    // View::make; until then refreshIndicator only marks the control for redraw.
    indicatorView_ = View::make<SegmentIndicatorView>();
    addSubview(indicatorView_);
    refreshIndicator();
}

void SegmentedControl::refreshIndicator() {
    // The control redraws every time, since style and selection changes alter the titles even when
    // the indicator stays put.
    setNeedsDisplay();
    if (!indicatorView_) return;
    Rect r = selectionIndicatorRect();
    // An empty rect, with no titles or with the None indicator, hides the mark instead of giving
    // it a zero frame.
    indicatorView_->setHidden(r.isEmpty());
    // The frame is in content coordinates, so the mark scrolls with the segments without being
    // moved again.
    indicatorView_->setFrame(r);
    indicatorView_->arrow = indicator_ == SelectionIndicator::Arrow;
    indicatorView_->color = indicatorColor_;
    indicatorView_->setNeedsDisplay();
    // Keeps the mark above any subview added after it.
    if (indicatorView_->superview() == this) bringSubviewToFront(indicatorView_.get());
}

void SegmentedControl::setSectionTitles(std::vector<std::string> titles) {
    titles_ = std::move(titles);
    // A selection beyond the new list falls back to the first segment, for example index 5 when
    // only three titles remain.
    if (selected_ >= static_cast<int>(titles_.size())) selected_ = 0;
    // Fewer or narrower titles can shrink the content, leaving the current offset past its new
    // maximum.
    clampScroll();
    refreshIndicator();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // Out-of-range indexes, including any index when there are no titles, are ignored and the
    // selection stays as it was.
    if (index < 0 || index >= static_cast<int>(titles_.size())) return;
    selected_ = index;
    Rect r = segmentRect(index);
    double x = scrollOffset();
    // Scrolls only as far as needed to show the whole segment: with a 100-wide control at offset 0
    // and a segment spanning 150 to 225, the offset becomes 125.
    if (r.minX() < x)
        x = r.minX();
    else if (r.maxX() > x + bounds().width())
        x = r.maxX() - bounds().width();
    setScrollOffset(x);
    refreshIndicator();
}

void SegmentedControl::setFixedSegmentWidth(double w) {
    fixedWidth_ = w;
    clampScroll();
    refreshIndicator();
}

double SegmentedControl::segmentWidth() const {
    // A positive fixed width wins; zero or a negative value selects the equal-width rule.
    if (fixedWidth_ > 0) return fixedWidth_;
    if (titles_.empty()) return 0;
    double widest = 0;
    // Both title styles are measured, so selecting a segment with a bolder or larger font never
    // changes the widths.
    for (auto& t : titles_)
        for (auto* st : {&titleStyle_, &selectedStyle_})
            widest = std::max(widest, ui::TextMeasure::measure(t, st->font).width);
    // For example, a 320-wide control with 4 titles whose widest measures 50 gives max(80, 60) =
    // 80; with 10 titles it gives 60 and a 600-wide row that scrolls.
    return std::max(bounds().width() / titles_.size(), widest + 2 * kTitlePadding);
}

Rect SegmentedControl::segmentRect(int index) const {
    // Segments sit edge to edge from x = 0 and fill the control's full height.
    return Rect(index * segmentWidth(), 0, segmentWidth(), bounds().height());
}

double SegmentedControl::contentWidth() const {
    return segmentWidth() * titles_.size();
}

void SegmentedControl::setScrollOffset(double x) {
    Rect b = bounds();
    // The offset stays between 0 and the amount the content overflows; when the content fits, the
    // upper bound is 0 and the row stays pinned at the left.
    b.origin.x = std::clamp(x, 0.0, std::max(0.0, contentWidth() - b.width()));
    setBounds(b);
    setNeedsDisplay();
}

void SegmentedControl::clampScroll() {
    setScrollOffset(scrollOffset());
}

void SegmentedControl::setFrame(Rect r) {
    // A new width changes both the equal segment width and the largest allowed offset, so both the
    // scroll and the indicator are redone.
    Control::setFrame(r);
    clampScroll();
    refreshIndicator();
}

void SegmentedControl::setTitleTextStyle(SegmentTextStyle s) {
    titleStyle_ = s;
    refreshIndicator();
}
void SegmentedControl::setSelectedTitleTextStyle(SegmentTextStyle s) {
    selectedStyle_ = s;
    refreshIndicator();
}
void SegmentedControl::setSelectionIndicator(SelectionIndicator i) {
    indicator_ = i;
    refreshIndicator();
}
void SegmentedControl::setSelectionIndicatorColor(ui::Color c) {
    indicatorColor_ = c;
    refreshIndicator();
}
void SegmentedControl::setSelectionIndicatorHeight(double h) {
    indicatorHeight_ = h;
    refreshIndicator();
}
void SegmentedControl::setSelectionIndicatorEdgeInsets(ui::EdgeInsets e) {
    indicatorInsets_ = e;
    refreshIndicator();
}
void SegmentedControl::setDividerColor(std::optional<ui::Color> c) {
    dividerColor_ = c;
    // Dividers are drawn by draw alone, so the indicator is not refreshed.
    setNeedsDisplay();
}

Rect SegmentedControl::selectionIndicatorRect() const {
    if (titles_.empty() || indicator_ == SelectionIndicator::None) return Rect();
    Rect seg = segmentRect(selected_);
    if (indicator_ == SelectionIndicator::Arrow)
        return Rect(seg.midX() - kArrowHeight, seg.maxY() - kArrowHeight, 2 * kArrowHeight, kArrowHeight);
    // With default zero insets the stripe spans the whole segment width and sits indicatorHeight_
    // above the bottom edge.
    double h = indicatorHeight_;
    return Rect(seg.minX() + indicatorInsets_.left,
                seg.maxY() - h - indicatorInsets_.bottom + indicatorInsets_.top,
                seg.width() - indicatorInsets_.left - indicatorInsets_.right, h);
}

void SegmentedControl::draw(cairo_t* cr) {
    // Each segment is drawn at its content position; the shifted bounds origin and clipping leave
    // only the visible part on screen.
    for (size_t i = 0; i < titles_.size(); ++i) {
        Rect seg = segmentRect(static_cast<int>(i));
        bool sel = static_cast<int>(i) == selected_;
        const SegmentTextStyle& st = sel ? selectedStyle_ : titleStyle_;
        ui::TextStyle ts;
        ts.font = st.font;
        ts.alignment = ui::TextAlignment::Center;
        ui::TextMeasure::draw(cr, titles_[i], ts, seg, st.color);
        if (dividerColor_) {
            cairo_set_source_rgba(cr, dividerColor_->r, dividerColor_->g, dividerColor_->b, dividerColor_->a);
            // A 1-point line centred on the segment's right edge, covering the middle half of its
            // height.
            cairo_rectangle(cr, seg.maxX() - 0.5, seg.minY() + seg.height() / 4, 1, seg.height() / 2);
            cairo_fill(cr);
        }
    }
}

void SegmentedControl::touchesBegan(const std::vector<ui::Touch>& touches) {
    Control::touchesBegan(touches);
    if (touches.empty()) return;
    // The start point and the starting offset are kept so that each move scrolls by the finger's
    // total travel instead of summing small steps.
    touchStartX_ = touches[0].location.x;
    offsetStartX_ = scrollOffset();
    dragging_ = false;
}

void SegmentedControl::touchesMoved(const std::vector<ui::Touch>& touches) {
    Control::touchesMoved(touches);
    if (touches.empty()) return;
    double dx = touches[0].location.x - touchStartX_;
    // Once a drag starts it lasts until the touch ends; a row that fits inside the control never
    // starts one.
    if (!dragging_ && std::fabs(dx) > kDragThreshold && contentWidth() > bounds().width()) dragging_ = true;
    // The content follows the finger: moving 20 points right lowers the offset by 20, clamped by
    // setScrollOffset.
    if (dragging_) setScrollOffset(offsetStartX_ - dx);
}

void SegmentedControl::touchesEnded(const std::vector<ui::Touch>& touches) {
    // The flag is read and cleared before the base class handles the end, so a drag never ends as
    // a tap.
    bool wasDrag = dragging_;
    dragging_ = false;
    Control::touchesEnded(touches);
    if (wasDrag || touches.empty() || !isEnabled()) return;
    ui::Point p = touches[0].locationIn(this); // content coordinates
    if (!bounds().contains(p) || segmentWidth() <= 0) return;
    // The segment is found by division, for example x 170 with 80-wide segments gives index 2.
    int index = static_cast<int>(p.x / segmentWidth());
    // Tapping the segment already selected sends no event.
    if (index < 0 || index >= static_cast<int>(titles_.size()) || index == selected_) return;
    setSelectedSegmentIndex(index);
    sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
}

} // namespace platform::widgets
