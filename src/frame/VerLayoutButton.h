// A button with its image centred at the top and its title beneath it, 8 points lower, across
// the full width.
#pragma once
#include "platform/ui/Button.h"

class VerLayoutButton : public platform::ui::Button {
  public:
    std::string className() const override { return "VerLayoutButton"; }
    void layoutSubviews() override;

  protected:
    VerLayoutButton() = default;
    explicit VerLayoutButton(platform::ui::Rect frame) : Button(frame) {}
    friend class platform::ui::View;
};
