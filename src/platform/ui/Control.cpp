/*
 * Keeps a control's enabled, selected and highlighted flags and its target-action entries, and
 * turns touches into control events. Touch tracking starts only on an enabled control:
 * touchesBegan sets tracking and highlight and sends TouchDown. Moves update the highlight from
 * the first touch's distance to the bounds, and the end or cancel of a touch clears both and sends
 * one closing event. Each state setter calls stateDidChange only on a real change.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

// Only single-tap recognizers are blocked, so double taps or pans on an ancestor still see the
// touches.
bool Control::blocksAncestorGesture(const GestureRecognizer& g) const {
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&g);
    return tap && tap->numberOfTapsRequired() == 1;
}

void Control::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Disabling also clears the highlight, yet stateDidChange runs only once for both changes.
    if (!on) highlighted_ = false;
    stateDidChange();
}

void Control::setSelected(bool on) {
    if (selected_ == on) return;
    selected_ = on;
    stateDidChange();
}

void Control::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    stateDidChange();
}

unsigned Control::state() const {
    // Bits combine: a highlighted, selected control gives 1 | 4 = 5.
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

void Control::addTarget(const void* target, Action action, ControlEvent event) {
    if (!action) return;
    entries_.push_back({target, std::move(action), event});
}

void Control::removeTarget(const void* target, std::optional<ControlEvent> event) {
    // An empty event matches every event and a null target matches every target, so
    // removeTarget(nullptr) clears all entries.
    std::erase_if(entries_, [&](const Entry& e) {
        return (!target || e.target == target) && (!event || e.event == *event);
    });
}

bool Control::hasActions(ControlEvent event) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.event == event; });
}

void Control::sendActionsForControlEvents(ControlEvent event) {
    // Holds a reference to the control so an action that drops the last other owner cannot destroy
    // it mid-loop; this requires the control to be owned by a shared_ptr.
    auto keep = shared_from_this();
    // Actions may add or remove targets while they run.
    std::vector<Action> actions;
    // Actions are copied first, so one removed during the pass still runs this time and one added
    // during it waits for the next event.
    for (auto& e : entries_)
        if (e.event == event) actions.push_back(e.action);
    for (auto& a : actions)
        a(*this);
}

bool Control::insideWithMargin(const Touch& t) const {
    Point p = t.locationIn(this);
    Rect b = bounds();
    // Inclusive edges widened by the margin: a control 100 wide counts a lift from x = -70 to x =
    // 170 as inside.
    return p.x >= b.minX() - kTouchMargin && p.x <= b.maxX() + kTouchMargin &&
           p.y >= b.minY() - kTouchMargin && p.y <= b.maxY() + kTouchMargin;
}

void Control::touchesBegan(const std::vector<Touch>& touches) {
    // A disabled control never starts tracking, so the later touch calls ignore its touches too.
    if (!enabled_ || touches.empty()) return;
    tracking_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvent::TouchDown);
}

void Control::touchesMoved(const std::vector<Touch>& touches) {
    if (!tracking_ || touches.empty()) return;
    // Only the first touch is checked; sliding back inside restores the highlight.
    setHighlighted(insideWithMargin(touches.front()));
}

void Control::touchesEnded(const std::vector<Touch>& touches) {
    if (!tracking_ || touches.empty()) return;
    tracking_ = false;
    // The highlight is cleared before the actions run, so they see the control unhighlighted.
    setHighlighted(false);
    bool inside = insideWithMargin(touches.front());
    sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const std::vector<Touch>&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

} // namespace platform::ui
