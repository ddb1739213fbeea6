// What the application delegate asks of the player screen while it is shown (activation, the
// mobile-data alert's pause, resume and close) without knowing that screen. The shown player is
// one (the application state holds it weakly); the program installs the one that forwards to it at
// start, and the launch keeps that one.
#pragma once
#include <memory>

class ShownPlayer {
  public:
    virtual ~ShownPlayer() = default;

    // Each call acts on the player shown now, and does nothing when none is.
    virtual void playerDidBecomeActive() = 0;
    virtual void closePlayer() = 0;
    // Holds playback while the mobile-data alert is up; resume plays on only what the hold stopped.
    virtual void holdPlayback() = 0;
    virtual void resumePlayback() = 0;

    static void install(std::shared_ptr<ShownPlayer> player);
    // The installed implementation, or nothing (a delegate tested without the screens).
    static ShownPlayer* installed();
};
