// The playback engine: one current item at a time, play, pause and rate, the position and seeking,
// a periodic time observer on the run loop's clock, and the video picture for a PlayerLayer.
// Everything is called and answers on the main thread. Player::create() plays with libmpv;
// FakePlayer stands in for it in tests on the manual clock.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Subscription.h"
#include "platform/media/PlayerItem.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;

namespace platform::media {

class Player : public std::enable_shared_from_this<Player> {
  public:
    // The libmpv engine; null when libmpv cannot start.
    static std::shared_ptr<Player> create();
    virtual ~Player();

    // The item being played. One that plays to its end posts its end notification while still
    // current and then leaves, so the player has none until the next replaceCurrentItem().
    virtual std::shared_ptr<PlayerItem> currentItem() const = 0;
    // Drops the current item (its pending seeks finish unfinished; no end is posted for it) and
    // opens `item`, or nothing when null. Playing or paused stays as it was.
    virtual void replaceCurrentItem(std::shared_ptr<PlayerItem> item) = 0;

    void play() { setRate(1.0); }
    void pause() { setRate(0.0); }
    // 0 while paused; the speed while playing.
    virtual double rate() const = 0;
    virtual void setRate(double rate) = 0;

    // Seconds into the current item; 0 without one.
    virtual double currentTime() const = 0;
    // Moves to `seconds` (clamped to the item); `completion` runs once on the main thread, with
    // true when the seek has landed, false when another seek, a replaced or ended item cut it
    // short; never after close(). A seek asked for before the item is ready lands once it is.
    virtual void seekTo(double seconds, std::function<void(bool finished)> completion) = 0;

    // Calls `fn` with currentTime() every `interval` seconds on the Clock while the player plays
    // a ready item, and once after each finished seek. Ends with the subscription or the player.
    [[nodiscard]] Subscription addPeriodicTimeObserver(double interval,
                                                       std::function<void(double seconds)> fn);

    // Draws the latest picture fitted into (0, 0, size) with black bars, its shape kept; false
    // (and nothing drawn) before the current item has shown one.
    virtual bool drawVideo(cairo_t* cr, ui::Size size) = 0;
    // Called on the main thread whenever a new picture is ready to draw.
    [[nodiscard]] Subscription observeVideoFrames(std::function<void()> fn);

    // Stops playback and ends every thread, timer and callback of the engine; the player is inert
    // afterwards. The destructor does it too.
    virtual void close();

  protected:
    Player() = default;
    // Runs each periodic observer now (after a seek lands).
    void notifyTimeObservers();
    void notifyVideoFrame();
    bool ticking() const;

  private:
    struct TimeObserver;
    std::vector<std::weak_ptr<TimeObserver>> timeObservers_;
    std::vector<std::pair<int, std::shared_ptr<std::function<void()>>>> frameObservers_;
    int nextFrameObserver_ = 1;
};

using PlayerFactory = std::function<std::shared_ptr<Player>()>;

} // namespace platform::media
