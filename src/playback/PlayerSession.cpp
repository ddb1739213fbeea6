/*
 * Wraps a media engine made on the first item, together with its picture view, a local HTTP server
 * and a repeating sync timer. Engine callbacks reach the screen through the Events functions.
 * Item-level status, duration, end and failure notices first check isCurrent, so an item that was
 * replaced or dropped stays silent. open swaps the item's subscriptions and resets the
 * once-per-item duration flag. close sets closed_, which makes later createPlayer,
 * startLocalServer and startSync calls return early, and releases everything.
 */
#include "playback/PlayerSession.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/server/HTTPServer.h"
#include "platform/ui/View.h"

using namespace platform;
using platform::media::LoadStatus;
using platform::media::PlayerItemStatus;

namespace {
// The screen-sized view that shows the picture: its player layer follows its bounds.
class VideoView : public ui::View {
  public:
    std::string className() const override { return "PlayerVideoView"; }
    // Points to the same layer as Engine::layer; makeEngine sets it, and it stays null until then.
    std::shared_ptr<media::PlayerLayer> videoLayer;
    void layoutSubviews() override {
        View::layoutSubviews();
        // Keeps the picture layer the size of the view on every layout pass.
        if (videoLayer) videoLayer->setFrame(bounds());
    }
};
} // namespace

// Owned only through engine_; makeEngine builds it once, and close moves it out before dismantling
// it.
struct PlayerSession::Engine {
    std::shared_ptr<media::Player> player;
    std::shared_ptr<media::PlayerLayer> layer;
    std::shared_ptr<VideoView> view;
    // Engine-wide observers that live as long as the engine; close clears each one by assigning an
    // empty Subscription.
    Subscription timeObserver, frames, ended, failedToEnd;
    // The current item and what is attached to it.
    std::shared_ptr<media::PlayerItem> item;
    // Per-item observers, cleared by open and dropItem before the item changes.
    Subscription status, duration;
    // Set by the first duration report for the current item so that later ones are ignored; open
    // resets it.
    bool durationTold = false;
};

PlayerSession::PlayerSession(Events events) : events_(std::move(events)) {}

PlayerSession::~PlayerSession() {
    // Teardown runs on destruction even without an explicit close; a second close finds engine_
    // and server_ already empty.
    close();
}

bool PlayerSession::hasPlayer() const {
    return engine_ != nullptr;
}

bool PlayerSession::hasCurrentItem() const {
    return engine_ && engine_->item;
}

void PlayerSession::createPlayer(const std::string& address, bool isFile) {
    if (closed_) return;
    // The engine is built only on the first call and reused afterwards; a factory returning
    // nothing is reported as an item failure.
    if (!engine_ && !makeEngine()) {
        // No engine can start: the same as an item that cannot be opened.
        if (events_.status) events_.status(ItemStatus::Failed);
        return;
    }
    open(address, isFile);
}

void PlayerSession::replaceItem(const std::string& address, bool isFile) {
    // Shares createPlayer's path: with an engine it only opens the new item, and without one it
    // makes the engine first.
    createPlayer(address, isFile);
}

bool PlayerSession::makeEngine() {
    // The installed factory wins; otherwise the platform default is asked, and either may return
    // null.
    auto player = factory_ ? factory_() : media::Player::create();
    if (!player) return false;
    media::AudioSession::sharedInstance().setCategory(media::AudioSession::Category::Playback);
    auto e = std::make_unique<Engine>();
    e->player = player;
    e->layer = media::PlayerLayer::create(player);
    e->view = ui::View::make<VideoView>();
    e->view->videoLayer = e->layer;
    // The picture view takes no touches, so the controls above it receive them.
    e->view->setUserInteractionEnabled(false);
    e->view->layer().addSublayer(e->layer);
    // Fires every kTimeInterval, 0.1 seconds, and passes elapsed seconds to Events::time.
    e->timeObserver = player->addPeriodicTimeObserver(kTimeInterval, [this](double seconds) {
        if (events_.time) events_.time(seconds);
    });
    e->frames = player->observeVideoFrames([this] {
        // firstFrameShown_ is set here and never cleared, so the handler runs at most once per
        // session, not once per item.
        if (!firstFrameShown_ && firstFrame_) {
            firstFrameShown_ = true;
            firstFrame_();
        }
    });
    auto& centre = NotificationCenter::defaultCenter();
    // Observes every sender (nullptr) and filters by isCurrent, so ends of replaced items are
    // ignored.
    e->ended = centre.observe(media::kPlayerItemDidPlayToEndTimeNotification, nullptr,
                              [this](const Notification& n) {
                                  if (isCurrent(n.sender) && events_.reachedEnd) events_.reachedEnd();
                              });
    e->failedToEnd = centre.observe(media::kPlayerItemFailedToPlayToEndTimeNotification, nullptr,
                                    [this](const Notification& n) {
                                        if (!isCurrent(n.sender) || !events_.failedToEnd) return;
                                        const auto error = n.userInfo.find("error");
                                        // Passes the notification's error text when it is a
                                        // string, otherwise a fixed description.
                                        events_.failedToEnd(error != n.userInfo.end() && error->is_string()
                                                                ? error->get<std::string>()
                                                                : "failed to play to the end");
                                    });
    engine_ = std::move(e);
    return true;
}

bool PlayerSession::isCurrent(const void* item) const {
    // Compares addresses only; after a replace or a drop, events carrying the old item's pointer
    // no longer match.
    return engine_ && engine_->item && engine_->item.get() == item;
}

// Requires engine_ to exist; createPlayer ensures this before calling.
void PlayerSession::open(const std::string& address, bool isFile) {
    auto item = isFile ? media::PlayerItem::withFile(address) : media::PlayerItem::withUrl(address);
    Engine& e = *engine_;
    // The old item's observers are released and the duration flag reset before the new item
    // becomes current.
    e.status = {};
    e.duration = {};
    e.durationTold = false;
    e.item = item;
    // The length goes to the screen before the readiness, so that the ready reaction can take
    // positions as fractions of it.
    e.status = item->observeStatus([this, raw = item.get()](PlayerItemStatus s) {
        // raw is dereferenced at the next line only after isCurrent confirms engine_->item still
        // holds it.
        if (!isCurrent(raw)) return;
        if (s == PlayerItemStatus::ReadyToPlay) tellDuration(LoadStatus::Loaded, raw->duration());
        // Checked again because the duration callback may have dropped or replaced the item.
        if (!isCurrent(raw) || !events_.status) return;
        events_.status(s == PlayerItemStatus::ReadyToPlay ? ItemStatus::ReadyToPlay
                       : s == PlayerItemStatus::Failed    ? ItemStatus::Failed
                                                          : ItemStatus::Unknown);
    });
    e.duration = item->loadDuration([this, raw = item.get()](LoadStatus s, double seconds) {
        // Whichever of this load and the ready status comes first is the one tellDuration reports.
        if (isCurrent(raw)) tellDuration(s, seconds);
    });
    e.player->replaceCurrentItem(item);
}

void PlayerSession::tellDuration(LoadStatus status, double seconds) {
    // Example: a ready status reports 1800 seconds, and a later load callback for the same item is
    // ignored; a failed load first reports nothing (nullopt).
    if (!engine_ || engine_->durationTold) return;
    engine_->durationTold = true;
    if (events_.duration)
        events_.duration(status == LoadStatus::Loaded ? std::optional(seconds) : std::nullopt);
}

void PlayerSession::dropItem() {
    // The engine and its engine-wide observers stay; only the item and its subscriptions go.
    if (!engine_) return;
    engine_->status = {};
    engine_->duration = {};
    engine_->item.reset();
    engine_->player->replaceCurrentItem(nullptr);
}

void PlayerSession::play() {
    setRate(1.0);
}

void PlayerSession::pause() {
    setRate(0.0);
}

void PlayerSession::setRate(double rate) {
    if (!engine_) return;
    engine_->player->setRate(rate);
    // Reports the rate the engine actually has after the request, not the requested one.
    if (events_.rate) events_.rate(engine_->player->rate() > 0);
}

bool PlayerSession::isPlaying() const {
    return engine_ && engine_->player->rate() > 0;
}

double PlayerSession::currentTime() const {
    return engine_ ? engine_->player->currentTime() : 0;
}

void PlayerSession::seekTo(double seconds, std::function<void(bool)> done) {
    if (!engine_) {
        // Without an engine the completion still runs, with false.
        if (done) done(false);
        return;
    }
    engine_->player->seekTo(seconds, std::move(done));
}

std::shared_ptr<ui::View> PlayerSession::videoView() const {
    return engine_ ? engine_->view : nullptr;
}

std::shared_ptr<media::Player> PlayerSession::player() const {
    return engine_ ? engine_->player : nullptr;
}

double PlayerSession::outputVolume() const {
    return media::AudioSession::sharedInstance().outputVolume();
}

bool PlayerSession::startLocalServer(const std::string& root, int port, std::string* error) {
    // A closed session starts no server; any earlier server is stopped first.
    if (closed_) return false;
    // One server per playback: a new start replaces any earlier one.
    stopLocalServer();
    auto server = std::make_unique<server::HTTPServer>();
    server->setType("_http._tcp.");
    server->setDomain("local.");
    server->setName("");
    // The port is narrowed to 16 bits, so 65536 would become 0.
    server->setPort(static_cast<uint16_t>(port));
    server->setDocumentRoot(root);
    server::ServerError failure;
    if (!server->start(&failure)) {
        // The failure text is copied only when the caller passed somewhere to put it.
        if (error) *error = failure.description;
        return false;
    }
    server_ = std::move(server);
    return true;
}

void PlayerSession::stopLocalServer() {
    // server_ is emptied before stop runs, so localServerRunning reports false from then on.
    if (auto s = std::move(server_)) s->stop();
}

bool PlayerSession::localServerRunning() const {
    return server_ && server_->isRunning();
}

void PlayerSession::startSync(std::function<void()> tick) {
    if (closed_) return;
    // Ticks every kSyncInterval, 10 seconds; a closed session starts nothing.
    sync_.start(kSyncInterval, std::move(tick));
}

void PlayerSession::stopSync() {
    sync_.cancel();
}

void PlayerSession::close() {
    // Set first so that calls made during or after teardown return early.
    closed_ = true;
    sync_.cancel();
    stopLocalServer();
    // Moving the engine out empties engine_, so isCurrent fails for any event that still arrives,
    // and all subscriptions are cleared before the player is released.
    if (auto e = std::move(engine_)) {
        e->timeObserver = {};
        e->frames = {};
        e->ended = {};
        e->failedToEnd = {};
        e->status = {};
        e->duration = {};
        e->item.reset();
        e->player->replaceCurrentItem(nullptr);
        e->player->close();
        e->layer->setPlayer(nullptr);
        // The picture view leaves the screen last, after the layer has released the player.
        e->view->removeFromSuperview();
    }
}
