#include "app/ShownPlayerScreen.h"

#include "core/AppState.h"
#include "playback/PlayerViewController.h"

std::shared_ptr<ShownPlayerScreen> ShownPlayerScreen::install() {
    static auto screen = std::make_shared<ShownPlayerScreen>();
    ShownPlayer::install(screen);
    return screen;
}

void ShownPlayerScreen::playerDidBecomeActive() {
    // The player's own pause on activation follows the application's notification.
    if (AppState::shared().player()) ++activations_;
}

void ShownPlayerScreen::closePlayer() {
    held_.reset();
    if (auto player = AppState::shared().player()) player->event_touch_close();
}

void ShownPlayerScreen::holdPlayback() {
    auto player = AppState::shared().player();
    held_.reset();
    if (player && player->holdPlayback()) held_ = player;
}

void ShownPlayerScreen::resumePlayback() {
    auto held = held_.lock();
    held_.reset();
    if (held && held == AppState::shared().player()) held->resumeHeldPlayback();
}
