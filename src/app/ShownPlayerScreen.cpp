/*
 * Forwards each ShownPlayer call to whatever player the application state holds at the moment of
 * the call, and does nothing when none is shown. install creates one process-wide instance and
 * registers it with ShownPlayer.
 */
#include "app/ShownPlayerScreen.h"

#include "core/AppState.h"

std::shared_ptr<ShownPlayerScreen> ShownPlayerScreen::install() {
    // A function-local static, so a repeated install registers and returns the same object again.
    static auto screen = std::make_shared<ShownPlayerScreen>();
    ShownPlayer::install(screen);
    return screen;
}

void ShownPlayerScreen::playerDidBecomeActive() {
    // The player's own pause on activation follows the application's notification.
    if (AppState::shared().player()) ++activations_;
}

void ShownPlayerScreen::closePlayer() {
    if (auto player = AppState::shared().player()) player->closePlayer();
}

void ShownPlayerScreen::holdPlayback() {
    if (auto player = AppState::shared().player()) player->holdPlayback();
}

void ShownPlayerScreen::resumePlayback() {
    if (auto player = AppState::shared().player()) player->resumePlayback();
}
