// The player screen behind the application delegate's ShownPlayer: acts on the player shown now
// (AppState's), and remembers whether the mobile-data alert's hold stopped it.
#pragma once
#include <memory>

#include "frame/ShownPlayer.h"

class PlayerViewController;

class ShownPlayerScreen : public ShownPlayer {
  public:
    // Installs one for the process (again: the same one) and returns it.
    static std::shared_ptr<ShownPlayerScreen> install();

    void playerDidBecomeActive() override;
    void closePlayer() override;
    void holdPlayback() override;
    void resumePlayback() override;

    // Activations that reached a shown player so far.
    int activations() const { return activations_; }

  private:
    int activations_ = 0;
    std::weak_ptr<PlayerViewController> held_; // the player the hold stopped
};
