// An on/off switch: a tap flips it and sends ValueChanged; setting it from code sends nothing.
#pragma once
#include "platform/ui/Control.h"

namespace platform::ui {

class Switch : public Control {
  public:
    std::string className() const override { return "Switch"; }
    static constexpr Size kSize{51, 31};

    bool isOn() const { return on_; }
    void setOn(bool on) { setOn(on, false); }
    void setOn(bool on, bool animated);

    Color onTintColor() const { return onTint_; }
    void setOnTintColor(Color c);
    Color tintColor() const { return tint_; }
    void setTintColor(Color c);
    Color thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(Color c);

    // The switch keeps its own size wherever it is placed.
    void setFrame(Rect r) override;
    Size intrinsicContentSize() const override { return kSize; }
    Size sizeThatFits(Size) const override { return kSize; }
    void draw(cairo_t* cr) override;
    void touchesEnded(const std::vector<Touch>& touches) override;

  protected:
    Switch();
    explicit Switch(Rect frame);
    friend class View;

  private:
    bool on_ = false;
    Color onTint_ = Color::rgb255(76, 217, 100);
    Color tint_ = Color::rgb255(229, 229, 229);
    Color thumbTint_ = Color::white();
};

} // namespace platform::ui
