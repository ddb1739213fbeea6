/*
 * Builds the cover a splash lays over its host while fetching: a black view of the given frame,
 * filled with the background image by aspect fill when one is given.
 */
#include "platform/adsdk/SplashCover.h"

#include "platform/ui/ImageView.h"

namespace platform::adsdk {

std::shared_ptr<ui::View> makeSplashCover(ui::Rect frame, const std::shared_ptr<ui::Image>& background) {
    auto cover = ui::View::make<ui::View>(frame);
    cover->setBackgroundColor(ui::Color::black());
    if (background) {
        // The picture's frame is in the cover's own coordinates, so it starts at 0,0 whatever the
        // frame's origin.
        auto picture = ui::View::make<ui::ImageView>(ui::Rect{0, 0, frame.size.width, frame.size.height});
        picture->setContentMode(ui::ContentMode::ScaleAspectFill);
        picture->setImage(background);
        cover->addSubview(picture);
    }
    return cover;
}

} // namespace platform::adsdk
