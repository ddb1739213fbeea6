// The close control the networks draw on their own ads: a round dark button with a white cross.
#pragma once
#include <functional>
#include <memory>

namespace platform::ui {
class Button;
}

namespace platform::adsdk {

// `onClose` runs on touch-up inside.
std::shared_ptr<ui::Button> makeAdCloseButton(std::function<void()> onClose);

} // namespace platform::adsdk
