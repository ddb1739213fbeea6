/*
 * Holds process-wide settings behind one mutex. shared() makes the single instance on first use,
 * and every accessor locks the mutex. setInPlayer also changes the allowed orientations, and the
 * player is stored weakly.
 */
#include "core/AppState.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

AppState& AppState::shared() {
    static AppState* state = new AppState(); // never destroyed: read until the process ends
    return *state;
}

// Each getter returns a copy taken under the lock, so callers never keep a reference into state
// that another thread may change.
#define LOCKED_ACCESSORS(Type, getter, setter, member)                                                       \
    Type AppState::getter() const {                                                                          \
        std::lock_guard lock(mutex_);                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void AppState::setter(Type value) {                                                                      \
        std::lock_guard lock(mutex_);                                                                        \
        member = std::move(value);                                                                           \
    }

LOCKED_ACCESSORS(bool, inReview, setInReview, inReview_)
LOCKED_ACCESSORS(std::optional<platform::Json>, appChannels, setAppChannels, appChannels_)
LOCKED_ACCESSORS(std::string, appToken, setAppToken, appToken_)
LOCKED_ACCESSORS(std::string, frontend_base, setFrontend_base, frontend_base_)
LOCKED_ACCESSORS(std::string, backend_base, setBackend_base, backend_base_)
LOCKED_ACCESSORS(std::optional<platform::Json>, app_black_list, setApp_black_list, app_black_list_)
bool AppState::inPlayer() const {
    std::lock_guard lock(mutex_);
    return inPlayer_;
}
// The window follows the player: landscape right only while it is shown, portrait only otherwise.
void AppState::setInPlayer(bool on) {
    {
        std::lock_guard lock(mutex_);
        inPlayer_ = on;
    }
    // The orientation change is made after the lock is released, so the application call never
    // runs while the mutex is held.
    platform::ui::Application::sharedApplication().setSupportedInterfaceOrientations(
        on ? platform::ui::OrientationMaskLandscapeRight : platform::ui::OrientationMaskPortrait);
}
std::shared_ptr<ShownPlayer> AppState::player() const {
    std::lock_guard lock(mutex_);
    // Returns null once the player screen has been freed, even if setPlayer was never called
    // again.
    return player_.lock();
}
void AppState::setPlayer(std::weak_ptr<ShownPlayer> player) {
    std::lock_guard lock(mutex_);
    player_ = std::move(player);
}
