// What the player screen holds of the engine side: the media engine with its one current item,
// the periodic time observer, the local playback server and the playlist sync timer. It turns the
// engine's events into plain calls on the screen (on the main thread), drops events of items that
// are no longer current, and tears everything down in close(), which is safe at any moment.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/media/Player.h"

namespace platform::ui {
class View;
}
namespace platform::server {
class HTTPServer;
}

class PlayerSession {
  public:
    enum class ItemStatus { Unknown, ReadyToPlay, Failed };

    // What the screen is told; every call comes on the main thread.
    struct Events {
        std::function<void(ItemStatus)> status;
        // The item's length in seconds once known; nothing when it cannot be loaded.
        std::function<void(std::optional<double>)> duration;
        std::function<void(double elapsed)> time;
        std::function<void()> reachedEnd;
        std::function<void(const std::string& description)> failedToEnd;
        // The engine started (true) or stopped (false) playing, whoever asked it to.
        std::function<void(bool playing)> rate;
    };

    static constexpr double kTimeInterval = 3.0 / 30.0;
    static constexpr double kSyncInterval = 10.0;

    explicit PlayerSession(Events events);
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    // Where engines come from (the libmpv one unless set); set before the first item opens.
    void setPlayerFactory(platform::media::PlayerFactory f) { factory_ = std::move(f); }
    // Called once, when the engine first has a picture to draw.
    void setFirstFrameHandler(std::function<void()> fn) { firstFrame_ = std::move(fn); }

    // --- engine
    bool hasPlayer() const;
    std::shared_ptr<platform::media::Player> player() const;
    bool isPlaying() const;
    bool hasCurrentItem() const;
    // Makes the engine (once) and opens `address` (a file path when `isFile`) as its item, plays it
    // and starts the time observer.
    void createPlayer(const std::string& address, bool isFile);
    // Opens `address` as the new current item of the existing engine and plays it; without an
    // engine it makes one.
    void replaceItem(const std::string& address, bool isFile);
    // Forgets the current item: nothing more is reported for it.
    void dropItem();
    // Every start and stop of the engine goes through these two and is reported (Events::rate).
    void play();
    void pause();
    double currentTime() const;
    // Seeks to whole `seconds`; `done` gets false when a later seek interrupted this one.
    void seekTo(double seconds, std::function<void(bool finished)> done);
    // The view that draws the picture, once the engine exists.
    std::shared_ptr<platform::ui::View> videoView() const;
    // The device's output volume, 0 to 1.
    double outputVolume() const;

    // --- local playback server over `root`, on loopback
    [[nodiscard]] bool startLocalServer(const std::string& root, int port, std::string* error);
    void stopLocalServer();
    bool localServerRunning() const;

    // --- playlist sync
    void startSync(std::function<void()> tick);
    void stopSync();
    bool syncRunning() const { return sync_.isActive(); }

    // Removes the time observer, drops the item, stops the engine, the server and the sync.
    void close();
    bool closed() const { return closed_; }

  private:
    struct Engine;
    bool makeEngine();
    void open(const std::string& address, bool isFile);
    bool isCurrent(const void* item) const;
    void tellDuration(platform::media::LoadStatus status, double seconds);
    void setRate(double rate);

    Events events_;
    platform::media::PlayerFactory factory_;
    std::function<void()> firstFrame_;
    bool firstFrameShown_ = false;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<platform::server::HTTPServer> server_;
    platform::RepeatingTimer sync_;
    bool closed_ = false;
};
