// The base of every control: normal, highlighted, disabled and selected states, and target-action
// pairs per event. Touch tracking turns touches into TouchDown, TouchUpInside, TouchUpOutside and
// TouchCancel.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

// States combine as bits; Normal is the absence of all of them.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};

enum class ControlEvent {
    TouchDown,
    TouchUpInside,
    TouchUpOutside,
    TouchCancel,
    ValueChanged,
    EditingChanged,
    EditingDidBegin,
    EditingDidEnd,
};

class Control : public View {
  public:
    using Action = std::function<void(Control&)>;
    std::string className() const override { return "Control"; }

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool on);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on);
    unsigned state() const;

    void addTarget(const void* target, Action action, ControlEvent event);
    // Removes the target's actions for `event`, or for every event when `event` is empty;
    // nullptr as target removes every target.
    void removeTarget(const void* target, std::optional<ControlEvent> event = std::nullopt);
    bool hasActions(ControlEvent event) const;
    void sendActionsForControlEvents(ControlEvent event);

    // How far outside its bounds a lifted finger still counts as inside.
    static constexpr double kTouchMargin = 70;

    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    bool isTracking() const { return tracking_; }

    // Whether a recognizer on an ancestor must leave this control's touches alone: a control's
    // own tap wins over single taps; controls that are dragged (sliders) also claim pans.
    virtual bool blocksAncestorGesture(const GestureRecognizer& g) const;

  protected:
    Control() = default;
    explicit Control(Rect frame) : View(frame) {}
    // Called when the state bits change (for redrawing and re-laying out content).
    virtual void stateDidChange() { setNeedsDisplay(); }

  private:
    bool insideWithMargin(const Touch& t) const;
    struct Entry {
        const void* target;
        Action action;
        ControlEvent event;
    };
    std::vector<Entry> entries_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
};

} // namespace platform::ui
