// Picture helpers: a box blur, a one-colour picture and a picture of the whole screen.
#pragma once
#include <memory>

#include "platform/ui/Image.h"

// The side of the blur box for a level: 20 outside 0...1, else level × 40 truncated; always
// made odd (even sizes go up by one).
int blurBoxSize(double level);
// The picture convolved once with a box of blurBoxSize(level) (edges extended), as an opaque
// picture of the same size; the picture itself when it cannot be blurred.
std::shared_ptr<platform::ui::Image> blurredImage(const std::shared_ptr<platform::ui::Image>& image,
                                                  double level);
// A 1 × 1 point picture at scale 1 filled with the colour.
std::shared_ptr<platform::ui::Image> imageWithColor(platform::ui::Color color);
// Every window on the screen drawn back to front into a picture of the screen's size at the
// screen's scale (hidden ones draw nothing); nullptr without a window.
std::shared_ptr<platform::ui::Image> screenshot();
