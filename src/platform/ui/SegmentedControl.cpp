/*
 * Keeps an ordered list of titled segments along with a selected index and a pressed index, and
 * turns touches and state into a drawn row of equal-width segments. A touch presses a segment on
 * the way down, and touchesEnded makes it the selection and sends ValueChanged when the finger
 * lifts over the segment it went down on. The edit methods keep selected_ on the same segment
 * across inserts and removals. Each change to the look asks for a redraw.
 */
#include "platform/ui/SegmentedControl.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <utility>

#include "platform/ui/Drawing.h"
#include "platform/ui/TextMeasure.h"

namespace platform::ui {

namespace {
// Radius of the rounded outline, whose path both clips the fills and is stroked as the border.
constexpr double kCornerRadius = 4;
// Space on each side of the widest title in intrinsicContentSize.
constexpr double kTitlePadding = 12;

} // namespace

SegmentedControl::SegmentedControl() = default;

SegmentedControl::SegmentedControl(Rect frame) : Control(frame) {}

// Every segment from the list starts enabled, and none is selected.
SegmentedControl::SegmentedControl(const std::vector<std::string>& items) {
    for (const auto& t : items)
        segments_.push_back({t, true});
}

// The animated flag is ignored.
void SegmentedControl::insertSegmentWithTitle(const std::string& title, int index, bool) {
    // An index past either end is clamped, so -5 inserts at the front and 99 appends.
    index = std::clamp(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, {title, true});
    // A selection at or after the new segment moves up by one so it stays on the same title: with
    // 1 selected, inserting at 0 makes it 2. kNoSegment (-1) is below every clamped index and
    // stays as it is.
    if (selected_ >= index) ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeSegmentAtIndex(int index, bool) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_.erase(segments_.begin() + index);
    // Removing the selected segment clears the selection, and a selection after it shifts down to
    // keep the same title.
    if (selected_ == index)
        selected_ = kNoSegment;
    else if (selected_ > index)
        --selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
    setNeedsDisplay();
}

std::string SegmentedControl::titleForSegmentAtIndex(int index) const {
    if (index < 0 || index >= numberOfSegments()) return {};
    return segments_[index].title;
}

void SegmentedControl::setTitleForSegmentAtIndex(const std::string& title, int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_[index].title = title;
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int index) const {
    return index >= 0 && index < numberOfSegments() && segments_[index].enabled;
}

void SegmentedControl::setEnabledForSegmentAtIndex(bool on, int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_[index].enabled = on;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // Anything outside kNoSegment to count-1 becomes kNoSegment. No action is sent, and setting
    // the current value again skips the redraw.
    if (index < kNoSegment || index >= numberOfSegments()) index = kNoSegment;
    if (selected_ == index) return;
    selected_ = index;
    setNeedsDisplay();
}

void SegmentedControl::setTintColor(Color c) {
    tint_ = c;
    setNeedsDisplay();
}

void SegmentedControl::setTitleFont(const Font& f, unsigned state) {
    fonts_[state] = f;
    setNeedsDisplay();
}

void SegmentedControl::setTitleColor(Color c, unsigned state) {
    colors_[state] = c;
    setNeedsDisplay();
}

// Tries the exact state first, then the normal font, then the 13-point system font.
Font SegmentedControl::titleFontForState(unsigned state) const {
    if (auto it = fonts_.find(state); it != fonts_.end()) return it->second;
    if (auto it = fonts_.find(ControlStateNormal); it != fonts_.end()) return it->second;
    return Font::systemFontOfSize(13);
}

// An exact match wins. Otherwise a selected state gets white, which is drawn on the tinted fill,
// before the normal colour and finally the tint itself.
Color SegmentedControl::titleColorForState(unsigned state) const {
    if (auto it = colors_.find(state); it != colors_.end()) return it->second;
    if (state & ControlStateSelected) return Color::white();
    if (auto it = colors_.find(ControlStateNormal); it != colors_.end()) return it->second;
    return tint_;
}

Rect SegmentedControl::rectForSegment(int index) const {
    Rect b = bounds();
    int n = numberOfSegments();
    if (n == 0 || index < 0 || index >= n) return {};
    // Segments share the width equally: 300 points over 3 segments gives 100 each, with segment 2
    // starting at x 200.
    double w = b.width() / n;
    return {b.x() + w * index, b.y(), w, b.height()};
}

int SegmentedControl::segmentAtPoint(Point p) const {
    // Points outside the bounds, and every point of a control with no segments, give kNoSegment.
    if (!bounds().contains(p)) return kNoSegment;
    for (int i = 0; i < numberOfSegments(); ++i)
        if (rectForSegment(i).contains(p)) return i;
    return kNoSegment;
}

Size SegmentedControl::intrinsicContentSize() const {
    double widest = 0;
    for (const auto& s : segments_)
        widest = std::max(widest, TextMeasure::measure(s.title, titleFontForState(ControlStateNormal)).width);
    // Every segment is as wide as the widest normal-state title plus padding: a widest title of 40
    // with 3 segments gives (40 + 24) × 3 = 192 wide, at kHeight tall.
    return {(widest + 2 * kTitlePadding) * numberOfSegments(), kHeight};
}

void SegmentedControl::touchesBegan(const std::vector<Touch>& touches) {
    Control::touchesBegan(touches);
    if (!isEnabled() || touches.empty()) return;
    int i = segmentAtPoint(touches.front().locationIn(this));
    // A touch on a disabled segment, or outside every segment, presses nothing, so lifting it
    // selects nothing.
    pressed_ = isEnabledForSegmentAtIndex(i) ? i : kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::touchesEnded(const std::vector<Touch>& touches) {
    // The press is cleared before the redraw so the lifted segment loses its light fill.
    int pressed = std::exchange(pressed_, kNoSegment);
    // Read before Control::touchesEnded runs, so the check below sees whether this touch was being
    // tracked.
    bool wasTracking = isTracking();
    Control::touchesEnded(touches);
    setNeedsDisplay();
    if (!wasTracking || touches.empty() || pressed == kNoSegment) return;
    // The finger lifts where it went down.
    if (segmentAtPoint(touches.front().locationIn(this)) != pressed) return;
    // Tapping the selected segment again sends nothing, except in a momentary control, where each
    // tap reports.
    if (pressed == selected_ && !momentary_) return;
    selected_ = pressed;
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void SegmentedControl::touchesCancelled(const std::vector<Touch>& touches) {
    // A cancelled touch drops the press without changing the selection or sending anything.
    pressed_ = kNoSegment;
    Control::touchesCancelled(touches);
    setNeedsDisplay();
}

void SegmentedControl::draw(cairo_t* cr) {
    Rect b = bounds();
    // Inset by half a point so the one-point border falls on whole pixels.
    Rect outline{b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1};
    // A disabled control draws fills, dividers and border in the tint at 40% alpha.
    Color tint = isEnabled() ? tint_ : Color::rgba(tint_.r, tint_.g, tint_.b, 0.4);
    cairo_save(cr);
    roundedRectPath(cr, outline, kCornerRadius);
    // Clipping to the rounded outline rounds the fills of the end segments.
    cairo_clip(cr);
    // A momentary control highlights the segment under the finger, and any other control
    // highlights the selected one.
    int shown = momentary_ ? pressed_ : selected_;
    for (int i = 0; i < numberOfSegments(); ++i) {
        Rect r = rectForSegment(i);
        bool on = i == shown;
        // The shown segment gets a solid tint, and a pressed one that is not shown gets a 15% tint
        // wash.
        if (on || i == pressed_) {
            setSourceColor(cr, on ? tint : Color::rgba(tint.r, tint.g, tint.b, 0.15));
            cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
            cairo_fill(cr);
        }
        // One-point dividers are centred on each boundary between segments.
        if (i > 0) {
            setSourceColor(cr, tint);
            cairo_rectangle(cr, r.x() - 0.5, r.y(), 1, r.height());
            cairo_fill(cr);
        }
        TextStyle style;
        unsigned state = on ? ControlStateSelected : ControlStateNormal;
        style.font = titleFontForState(state);
        style.alignment = TextAlignment::Center;
        Color c = titleColorForState(state);
        // Titles of disabled segments fade to 40% of their colour's alpha.
        if (!segments_[i].enabled) c.a *= 0.4;
        // The title is centred in the segment, inset by 2 points each side and never given a
        // negative width.
        TextMeasure::draw(cr, segments_[i].title, style,
                          {r.x() + 2, r.y(), std::max(0.0, r.width() - 4), r.height()}, c);
    }
    // The border is stroked after the restore so the clip does not cut off its outer half.
    cairo_restore(cr);
    roundedRectPath(cr, outline, kCornerRadius);
    setSourceColor(cr, tint);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

} // namespace platform::ui
