#include "playback/PlayerSession.h"

#include "platform/ui/View.h"

struct PlayerSession::Engine {};

PlayerSession::PlayerSession(Events events) : events_(std::move(events)) {}

PlayerSession::~PlayerSession() {
    close();
}

bool PlayerSession::hasPlayer() const {
    return engine_ != nullptr;
}

bool PlayerSession::hasCurrentItem() const {
    return false;
}

void PlayerSession::createPlayer(const std::string&, bool) {}
void PlayerSession::replaceItem(const std::string&, bool) {}
void PlayerSession::dropItem() {}
void PlayerSession::play() {}
void PlayerSession::pause() {}

double PlayerSession::currentTime() const {
    return 0;
}

void PlayerSession::seekTo(double, std::function<void(bool)> done) {
    if (done) done(true);
}

std::shared_ptr<platform::ui::View> PlayerSession::videoView() const {
    return nullptr;
}

double PlayerSession::outputVolume() const {
    return 1.0;
}

bool PlayerSession::startLocalServer(const std::string&, int, std::string* error) {
    if (error) *error = "no local server";
    return false;
}

void PlayerSession::stopLocalServer() {}

bool PlayerSession::localServerRunning() const {
    return false;
}

void PlayerSession::startSync(std::function<void()> tick) {
    sync_.start(kSyncInterval, std::move(tick));
}

void PlayerSession::stopSync() {
    sync_.cancel();
}

void PlayerSession::close() {
    closed_ = true;
    sync_.cancel();
    stopLocalServer();
    engine_.reset();
}
