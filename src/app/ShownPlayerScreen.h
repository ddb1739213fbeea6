// The player screen behind the application delegate's ShownPlayer: passes each call to the player
// shown now (the handle the application state holds), and counts the activations that reached one.
#pragma once
#include <memory>

#include "frame/ShownPlayer.h"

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
};
