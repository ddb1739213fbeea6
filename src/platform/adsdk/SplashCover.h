// The view a splash covers its host with while it fetches: the host's size, filled with the
// background picture (or black without one).
#pragma once
#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::adsdk {

std::shared_ptr<ui::View> makeSplashCover(ui::Rect frame, const std::shared_ptr<ui::Image>& background);

} // namespace platform::adsdk
