// An on/off switch: a tap flips it and sends ValueChanged; setting it from code sends nothing.
// It is drawn with three parts: a rounded track whose colour turns from the tint to the on tint,
// a white inside that shrinks away as it turns on, and a round knob that slides to the side.
#pragma once
#include "platform/ui/Control.h"

namespace platform::ui {

class Switch : public Control {
  public:
    std::string className() const override { return "Switch"; }
    static constexpr Size kSize{51, 31};
    // How long a flip by a tap, or by setOn(on, true), takes.
    static constexpr double kToggleDuration = 0.25;

    bool isOn() const { return on_; }
    void setOn(bool on) { setOn(on, false); }
    void setOn(bool on, bool animated);

    Color onTintColor() const { return onTint_; }
    void setOnTintColor(Color c);
    Color tintColor() const { return tint_; }
    void setTintColor(Color c);
    Color thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(Color c);
    void setEnabled(bool on) override;

    // The parts it is drawn with (switch coordinates).
    const View& trackView() const { return *track_; }
    const View& thumbView() const { return *thumb_; }

    // The switch keeps its own size wherever it is placed.
    void setFrame(Rect r) override;
    Size intrinsicContentSize() const override { return kSize; }
    Size sizeThatFits(Size) const override { return kSize; }
    void touchesEnded(const std::vector<Touch>& touches) override;

  protected:
    Switch();
    explicit Switch(Rect frame);
    void didCreate() override;
    friend class View;

  private:
    // Puts the parts where and how the current state shows them.
    void showState();

    bool on_ = false;
    Color onTint_ = Color::rgb255(76, 217, 100);
    Color tint_ = Color::rgb255(229, 229, 229);
    Color thumbTint_ = Color::white();
    std::shared_ptr<View> track_, inside_, thumb_;
};

} // namespace platform::ui
