/*
 * Joins a Player to the layer tree. Each new video frame asks the key window to redraw, and
 * drawing asks the player for its picture, which marks the layer ready on the first success.
 */
#include "platform/media/PlayerLayer.h"

#include <cairo.h>

#include "platform/ui/Window.h"

namespace platform::media {

std::shared_ptr<PlayerLayer> PlayerLayer::create(std::shared_ptr<Player> player) {
    auto layer = std::shared_ptr<PlayerLayer>(new PlayerLayer());
    layer->setPlayer(std::move(player));
    return layer;
}

void PlayerLayer::setPlayer(std::shared_ptr<Player> player) {
    // The old player's frame subscription ends first, and readiness starts over for the new
    // player.
    frames_.cancel();
    player_ = std::move(player);
    readyForDisplay_ = false;
    if (!player_) return;
    frames_ = player_->observeVideoFrames([] {
        if (auto* w = ui::Window::keyWindow()) w->requestRedraw();
    });
}

void PlayerLayer::drawInContext(cairo_t* cr) {
    ui::Layer::drawInContext(cr);
    if (player_ && player_->drawVideo(cr, bounds().size)) readyForDisplay_ = true;
}

} // namespace platform::media
