/*
 * Builds the close control: a custom button with a bold 16-point white cross on a translucent
 * black ground. The radius of 11 makes the 22-point frame the banner gives it a circle, and
 * onClose runs on touch-up inside.
 */
#include "platform/adsdk/AdCloseButton.h"

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"

namespace platform::adsdk {

std::shared_ptr<ui::Button> makeAdCloseButton(std::function<void()> onClose) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setTitle("×");
    button->setTitleColor(ui::Color::white());
    button->titleLabel().setFont(ui::Font::boldSystemFontOfSize(16));
    button->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.55));
    button->layer().setCornerRadius(11);
    button->addTarget(button.get(), [onClose = std::move(onClose)](ui::Control&) { onClose(); },
                      ui::ControlEvent::TouchUpInside);
    return button;
}

} // namespace platform::adsdk
