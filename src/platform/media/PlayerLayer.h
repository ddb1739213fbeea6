// The layer that shows a player's picture in the view tree: it draws the latest frame fitted into
// its bounds with black bars, and asks the window to redraw when a new frame arrives, so the screen
// and its snapshots show the video.
#pragma once
#include <memory>

#include "platform/foundation/Subscription.h"
#include "platform/media/Player.h"
#include "platform/ui/Layer.h"

namespace platform::media {

class PlayerLayer : public ui::Layer {
  public:
    static std::shared_ptr<PlayerLayer> create(std::shared_ptr<Player> player);

    const std::shared_ptr<Player>& player() const { return player_; }
    void setPlayer(std::shared_ptr<Player> player);
    // A frame has been drawn since the player was set.
    bool isReadyForDisplay() const { return readyForDisplay_; }

    void drawInContext(cairo_t* cr) override;

  private:
    PlayerLayer() = default;
    std::shared_ptr<Player> player_;
    Subscription frames_;
    bool readyForDisplay_ = false;
};

} // namespace platform::media
