// Pictures the demo operator draws itself: title posters and ad creatives, as PNG bytes.
#pragma once
#include <string>

namespace demo {

// A poster of `width` x `height` pixels: a colour field chosen by `seed`, the title in large type
// and a smaller caption under it.
std::string drawPoster(const std::string& title, const std::string& caption, unsigned seed, int width = 240,
                       int height = 320);

} // namespace demo
